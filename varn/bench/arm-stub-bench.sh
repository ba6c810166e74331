#!/bin/sh
# Times static ARM links of N and 2N generated objects whose text spans
# the branch reach (32 MiB for ARM, 16 MiB for Thumb-2) several times.
# Each object's function, ARM and Thumb in turn, calls four others across
# the span, so that the links need long-branch and interworking stubs in
# many stub groups. Prints time, peak memory, relaxation passes, stub
# tables and stubs of each link and the 2N/N time ratio.
# Usage: arm-stub-bench.sh [BUILD_DIR] [N] [PAD_BYTES] [EXTRA_LINK_OPTIONS]
set -e
build=${1:-build}
n=${2:-400}
pad=${3:-262144}
extra=${4:-}
bin=$(cd "$build" && pwd)/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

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
    if [ $((i % 2)) -eq 0 ]; then mode=arm; else mode=thumb; fi
    {
      printf '\t.syntax unified\n\t.arch armv7-a\n'
      printf '\t.section .text.f%d,"ax",%%progbits\n\t.%s\n' $i $mode
      printf '\t.globl f%d\n\t.type f%d,%%function\nf%d:\n' $i $i $i
      if [ $i -eq 0 ]; then printf '\t.globl _start\n_start:\n'; fi
      printf '\tpush {r4, lr}\n'
      printf '\tbl f%d\n\tbl f%d\n\tbl f%d\n\tbl f%d\n' $a $b $c $d
      printf '\tpop {r4, pc}\n'
      printf '\t.space %d\n' "$pad"
    } > "$dir/f$i.s"
    i=$((i + 1))
  done
  ls "$dir"/*.s | xargs -P 4 -I{} sh -c \
    "'$bin/clang' --target=armv7a-linux-gnueabihf -c {} -o \$(echo {} | sed 's/\.s\$/.o/')"
}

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
  text=$(( count * (pad + 24) / 1048576 ))
  echo "varn: $count objects, ${text} MiB of text: best of 3 ${best} ms," \
    "peak ${mem} KiB, $passes relaxation passes, $stubs" >&2
  echo "$best"
}

gen "$n"
gen $((2 * n))
t1=$(run "$n")
t2=$(run $((2 * n)))
echo "varn: 2N/N time ratio $(echo "$t2 $t1" | awk '{ printf "%.2f", $1 / $2 }')"
