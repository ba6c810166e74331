# Sourced by the stub benchmarks, which set bin, work, pad, triple,
# insn_bytes (bytes of code beside the padding in each object), extra
# (more link options) and emit (prints the source of object I calling
# A, B, C and D).

# Assembles the COUNT objects of a link, each calling four others across
# the span.
gen() {
  count=$1
  dir=$work/$count
  mkdir -p "$dir"
  i=0
  while [ $i -lt "$count" ]; do
    a=$(( (i + 1) % count ))
    b=$(( (i + count / 2) % count ))
    c=$(( (i + count / 3) % count ))
    d=$(( (i + count - 1) % count ))
    emit $i $a $b $c $d > "$dir/f$i.s"
    i=$((i + 1))
  done
  ls "$dir"/*.s | xargs -P 4 -I{} sh -c \
    "'$bin/clang' --target=$triple -c {} -o \$(echo {} | sed 's/\.s\$/.o/')"
}

# Times the static links of the objects of COUNT, best of 3; prints the
# figures of the link to stderr and the best time in milliseconds.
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
