#!/usr/bin/env bash
# Times an in-place incremental update against a full link: a generated
# static freestanding x86-64 program of NUNITS objects (default 2000,
# 20 functions each) is linked with --incremental-full, then one object
# is changed (same size, another constant) and relinked with
# --incremental; prints the best wall time of three of each and checks
# that the updated program exits with the new value.
#   varn/bench/incremental-bench.sh [BUILD_DIR] [NUNITS]
set -euo pipefail
build=$(CDPATH= cd -- "${1:-build}" && pwd)
n=${2:-2000}
varn="$build/bin/varn"
[ -x "$varn" ] || { echo "missing $varn (build the tree first)" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
flags=(-c -O1 -fno-pic -ffreestanding -fno-asynchronous-unwind-tables)

unit() {  # unit INDEX CONSTANT
  {
    for j in $(seq 0 19); do
      echo "int u$1_$j(int x) { return x * $((j + 3)) + $2; }"
    done
    echo "int u$1(int x) { return u$1_0(x) + u$1_19(x) - u$1_0(x) - u$1_19(x) + $2; }"
  } > "u$1.c"
  gcc "${flags[@]}" "u$1.c" -o "u$1.o"
}

for i in $(seq 0 $((n - 1))); do unit "$i" 1 & if (( i % 8 == 7 )); then wait; fi; done
wait
{
  for i in $(seq 0 $((n - 1))); do echo "int u$i(int);"; done
  echo "void _start(void) { int r = 0;"
  for i in $(seq 0 $((n - 1))); do echo "  r += u$i(0);"; done
  echo "  r = u0(0);"
  echo "  __asm__ volatile(\"syscall\" : : \"a\"(60), \"D\"(r)); for (;;) ; }"
} > main.c
gcc "${flags[@]}" main.c -o main.o
objs=(main.o $(for i in $(seq 0 $((n - 1))); do echo "u$i.o"; done))

now() { date +%s.%N; }
best() { sort -g | head -1; }

full=$(for k in 1 2 3; do
  rm -f prog
  s=$(now); "$varn" --incremental-full -o prog "${objs[@]}"; e=$(now)
  awk "BEGIN { print $e - $s }"
done | best)

upd=$(for k in 1 2 3; do
  unit 0 $((k + 1))
  s=$(now); "$varn" --incremental -o prog "${objs[@]}" 2>err; e=$(now)
  if grep -q "incremental-full" err; then cat err >&2; exit 1; fi
  set +e; ./prog; st=$?; set -e
  [ "$st" = $((k + 1)) ] || { echo "update gave $st, want $((k + 1))" >&2; exit 1; }
  awk "BEGIN { print $e - $s }"
done | best)

echo "units: $n objects + main.o"
echo "full link (--incremental-full): ${full}s"
echo "update after one object changed (--incremental): ${upd}s"
