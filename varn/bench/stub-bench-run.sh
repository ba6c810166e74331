# Sourced by the stub benchmarks: times the static links of the objects
# that gen made for COUNT, best of 3. Reads bin, work, pad, insn_bytes
# (bytes of code beside the padding in each object) and extra (more link
# options); prints the figures of the link to stderr and the best time in
# milliseconds.
run() {
  count=$1
  dir=$work/$count
  best=""
  for r in 1 2 3; do
    /usr/bin/time -f '%e %M' -o "$work/time" \
      "$bin/varn" --stats -static $extra -o "$work/out" "$dir"/*.o \
      2> "$work/stats"
    set -- $(cat "$work/time")
    ms=$(echo "$1" | awk '{ printf "%d", $1 * 1000 }')
    kb=$2
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; mem=$kb; fi
  done
  passes=$(sed -n 's/.*relaxation passes: //p' "$work/stats")
  stubs=$(sed -n 's/.*: stub tables: /stub tables: /p' "$work/stats")
  text=$(( count * (pad + insn_bytes) / 1048576 ))
  echo "varn: $count objects, ${text} MiB of text: best of 3 ${best} ms," \
    "peak ${mem} KiB, $passes relaxation passes, $stubs" >&2
  echo "$best"
}

# Runs the links of N and 2N objects and prints the time ratio.
run_both() {
  gen "$n"
  gen $((2 * n))
  t1=$(run "$n")
  t2=$(run $((2 * n)))
  echo "varn: 2N/N time ratio $(echo "$t2 $t1" | awk '{ printf "%.2f", $1 / $2 }')"
}
