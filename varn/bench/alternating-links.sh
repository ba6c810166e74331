# Sourced by the link benchmarks: alternating timed links of a baseline
# linker and the new one. Uses the caller's $tmp (scratch directory),
# $limit (seconds before a link is cut off), $reps, $base and $new.

# once LINKER OUT ARGS...: seconds of one link, "" past the limit, or
# "failed".
once() {
  local linker=$1 out=$2 t0 t1 status=0
  shift 2
  t0=$(date +%s%N)
  timeout "$limit" "$linker" -o "$out" "$@" >/dev/null 2>"$tmp/err" || status=$?
  if [ "$status" = 124 ]; then
    echo ""
    return
  elif [ "$status" != 0 ]; then
    head -3 "$tmp/err" >&2
    echo failed
    return
  fi
  t1=$(date +%s%N)
  printf '%.3f\n' "$(echo "scale=3; ($t1 - $t0) / 1000000000" | bc)"
}

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# compare_links ARGS...: $reps alternating links of $base and $new with
# ARGS; sets bm (the baseline's median, or ">LIMIT" once a run was cut
# off, not repeated), nm (the new linker's median) and same (whether
# both wrote the same bytes: yes, NO, or - without a baseline output).
# Exits the script when a link fails.
compare_links() {
  local bt=() nt=() base_out=yes i t
  for ((i = 0; i < reps; i++)); do
    if [ "$base_out" = yes ]; then
      t=$(once "$base" "$tmp/base.out" "$@")
      [ "$t" = failed ] && exit 1
      if [ -z "$t" ]; then
        base_out=no
        bt=(">$limit")
      else
        bt+=("$t")
      fi
    fi
    t=$(once "$new" "$tmp/new.out" "$@")
    [ -n "$t" ] && [ "$t" != failed ] || exit 1
    nt+=("$t")
  done
  if [ "$base_out" = yes ]; then
    bm=$(median "${bt[@]}")
    if cmp -s "$tmp/base.out" "$tmp/new.out"; then same=yes; else same=NO; fi
  else
    bm=${bt[0]}
    same=-
  fi
  nm=$(median "${nt[@]}")
  rm -f "$tmp/base.out" "$tmp/new.out"
}
