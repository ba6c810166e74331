#!/usr/bin/env bash
# Times an in-place incremental update at large program sizes against a
# plain link of the same objects, for a baseline linker and the new one in
# alternating runs. The program: K C objects, each with 10 global
# functions that call functions of the next two objects, and a main
# object, linked statically and freestanding for x86-64. Each linker
# makes its base with --incremental-full; then object 0 is changed (same
# size, another constant, compiled from a file of the same name, as an
# edit leaves it) and each linker updates a fresh copy of its base with
# --incremental-update. Prints, per size, the median processor
# times (user + system, in seconds; a loaded machine sways them less than
# wall times), the update/plain ratio of each linker, the new/baseline
# ratio of the update and, for the new linker, the growth of the update
# against the smallest size. Checks that every update runs as the plain
# link does.
#   varn/bench/incremental-update-bench.sh [BUILD_DIR] [BASELINE_VARN] [SIZES]
# BASELINE_VARN defaults to /work/baseline-main/bin/varn; SIZES to
# "4000 16000 32000"; REPS (default 7) alternating runs of each link.
# INPUTS names a directory that keeps the generated objects between runs
# (default: a temporary one). NEW_VARN names the new linker (default
# BUILD_DIR/bin/varn).
set -euo pipefail
build=${1:-build}
base=${2:-/work/baseline-main/bin/varn}
sizes=${3:-4000 16000 32000}
reps=${REPS:-7}
new=${NEW_VARN:-$build/bin/varn}
for p in "$new" "$base"; do
  [ -x "$p" ] || { echo "missing $p" >&2; exit 1; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Copies, so that a rebuild during the run changes nothing.
cp "$new" "$tmp/varn-new"
cp "$base" "$tmp/varn-base"
inputs=${INPUTS:-$tmp/inputs}
mkdir -p "$inputs"
inputs=$(CDPATH= cd -- "$inputs" && pwd)
flags=(-c -O1 -fno-pic -ffreestanding -fno-asynchronous-unwind-tables)

# unit K I CONSTANT: the source of object I of a program of K objects.
unit() {
  awk -v k="$1" -v i="$2" -v c="$3" 'BEGIN {
    a = (i + 1) % k; b = (i + 2) % k;
    for (j = 0; j < 10; j++)
      printf "int f%d_%d(int);\nint f%d_%d(int);\n", a, j, b, j;
    for (j = 0; j < 10; j++)
      printf "int f%d_%d(int x) { if (x <= 0) return %d; " \
             "return f%d_%d(x - 1) + f%d_%d(x - 2); }\n", \
             i, j, j + c, a, j, b, (j + 1) % 10;
  }'
}

# gen K: the objects of a program of K objects in $inputs/K (kept).
gen() {
  local d="$inputs/$1"
  [ -e "$d/done" ] && return
  mkdir -p "$d"
  for ((i = 0; i < $1; i++)); do unit "$1" "$i" 1 > "$d/u$i.c"; done
  printf '%s\n' 'int f0_0(int);' \
    'void _start(void) { int r = f0_0(7) & 0xff;' \
    '  __asm__ volatile("syscall" : : "a"(60), "D"(r)); for (;;) ; }' \
    > "$d/main.c"
  (cd "$d" && ls ./*.c | xargs -P 6 -n 64 gcc "${flags[@]}")
  touch "$d/done"
}

# changed K: object 0 of a program of K objects after an edit, compiled
# from a file of the same name, as an edit in place leaves it.
changed() {
  local d="$inputs/$1"
  [ -e "$d/changed/u0.o" ] && return
  mkdir -p "$d/changed"
  unit "$1" 0 2 > "$d/changed/u0.c"
  (cd "$d/changed" && gcc "${flags[@]}" u0.c -o u0.o)
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# run LINKER OUT ARGS...: the processor time (user + system) of one link.
run() {
  local l=$1 o=$2 t
  shift 2
  t=$( { TIMEFORMAT='%3U %3S'; time "$l" -static -o "$o" "$@" 2> "$tmp/err"; } \
       2>&1 ) || { cat "$tmp/err" >&2; exit 1; }
  if grep -q "incremental" "$tmp/err"; then cat "$tmp/err" >&2; exit 1; fi
  echo "$t" | awk '{ print $1 + $2 }'
}
status() { set +e; "$1"; echo $?; set -e; }

# Every size is made ready first; then each round times every size, so
# that the growth compares sizes timed under the same load.
for k in $sizes; do
  gen "$k"
  changed "$k"
  d="$inputs/$k"
  w="$tmp/w$k"
  mkdir -p "$w"
  cp "$d"/*.o "$w/"
  objs=("$w/main.o")
  for ((i = 0; i < k; i++)); do objs+=("$w/u$i.o"); done
  for l in base new; do
    run "$tmp/varn-$l" "$w/prog" --incremental-full "${objs[@]}" > /dev/null
    mv "$w/prog" "$w/$l.base"
  done
  # The changed object, newer than both bases.
  sleep 1
  cp "$d/changed/u0.o" "$w/u0.o"
  touch "$w/u0.o"
  run "$tmp/varn-new" "$w/prog" "${objs[@]}" > /dev/null
  status "$w/prog" > "$w/want"
  : > "$w/times"
done
for ((r = 0; r < reps; r++)); do
  for k in $sizes; do
    w="$tmp/w$k"
    objs=("$w/main.o")
    for ((i = 0; i < k; i++)); do objs+=("$w/u$i.o"); done
    for l in base new; do
      p=$(run "$tmp/varn-$l" "$w/prog" "${objs[@]}")
      cp "$w/$l.base" "$w/prog"
      u=$(run "$tmp/varn-$l" "$w/prog" --incremental-update "${objs[@]}")
      got=$(status "$w/prog")
      [ "$got" = "$(cat "$w/want")" ] || {
        echo "$l update of $k objects exits $got, want $(cat "$w/want")" >&2
        exit 1; }
      echo "$l $p $u" >> "$w/times"
    done
  done
done

printf '%8s %9s %9s %9s %9s %8s %8s %8s %8s\n' objects plain-old upd-old \
  plain-new upd-new old-u/p new-u/p new/old growth
first=""
for k in $sizes; do
  t="$tmp/w$k/times"
  po=$(awk '$1 == "base" { print $2 }' "$t" | median)
  uo=$(awk '$1 == "base" { print $3 }' "$t" | median)
  pn=$(awk '$1 == "new" { print $2 }' "$t" | median)
  un=$(awk '$1 == "new" { print $3 }' "$t" | median)
  [ -n "$first" ] || first=$un
  awk -v k="$k" -v po="$po" -v uo="$uo" -v pn="$pn" -v un="$un" \
      -v f="$first" 'BEGIN {
    printf "%8d %9.4f %9.4f %9.4f %9.4f %8.2f %8.2f %8.2f %8.2f\n",
           k, po, uo, pn, un, uo / po, un / pn, un / uo, un / f }'
done
