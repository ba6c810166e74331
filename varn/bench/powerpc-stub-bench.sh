#!/bin/sh
# Times static PowerPC links of N and 2N generated objects whose text
# spans the 32 MiB branch reach several times, each object's function
# calling four others across the span, so that the links need
# long-branch stubs in several stub groups (on 64-bit targets loading
# their destinations from the branch lookup table). Prints time, peak
# memory, relaxation passes and stubs of each link and the 2N/N time
# ratio.
# Usage: powerpc-stub-bench.sh [BUILD_DIR] [N] [PAD_BYTES] [TRIPLE]
# TRIPLE: powerpc-linux-gnu (default), powerpc64le-linux-gnu (ELFv2) or
# powerpc64-linux-gnu (ELFv1).
set -e
build=${1:-build}
n=${2:-400}
pad=${3:-262144}
triple=${4:-powerpc-linux-gnu}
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
    {
      printf '\t.section .text.f%d,"ax",@progbits\n' $i
      printf '\t.globl f%d\n\t.type f%d,@function\nf%d:\n' $i $i $i
      if [ $i -eq 0 ]; then printf '\t.globl _start\n_start:\n'; fi
      printf '\tbl f%d\n\tbl f%d\n\tbl f%d\n\tbl f%d\n\tblr\n' $a $b $c $d
      printf '\t.space %d\n' "$pad"
    } > "$dir/f$i.s"
    i=$((i + 1))
  done
  ls "$dir"/*.s | xargs -P 4 -I{} sh -c \
    "'$bin/clang' --target=$triple -c {} -o \$(echo {} | sed 's/\.s\$/.o/')"
}

run() {
  count=$1
  dir=$work/$count
  best=""
  for r in 1 2 3; do
    /usr/bin/time -f '%e %M' -o "$work/time" \
      "$bin/varn" --stats -static -o "$work/out" "$dir"/*.o \
      2> "$work/stats"
    set -- $(cat "$work/time")
    ms=$(echo "$1" | awk '{ printf "%d", $1 * 1000 }')
    kb=$2
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; mem=$kb; fi
  done
  passes=$(sed -n 's/.*relaxation passes: //p' "$work/stats")
  stubs=$(sed -n 's/.*: stub tables: /stub tables: /p' "$work/stats")
  text=$(( count * (pad + 20) / 1048576 ))
  echo "varn: $count objects, ${text} MiB of text: best of 3 ${best} ms," \
    "peak ${mem} KiB, $passes relaxation passes, $stubs" >&2
  echo "$best"
}

gen "$n"
gen $((2 * n))
t1=$(run "$n")
t2=$(run $((2 * n)))
echo "varn: 2N/N time ratio $(echo "$t2 $t1" | awk '{ printf "%.2f", $1 / $2 }')"
