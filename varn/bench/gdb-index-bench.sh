#!/usr/bin/env bash
# --gdb-index benchmark: the linker's own sources compiled with
# g++ -gdwarf-4 -O0 are linked once (1x) and twice over (2x, every object
# a second time under -z muldefs), each with and without --gdb-index;
# prints time, peak memory, output size and the 2x/1x ratios.
#   varn/bench/gdb-index-bench.sh [BUILD_DIR] [SOURCE_DIR]
# The outputs do not run: the driver is left out and library references
# stay unresolved.
set -euo pipefail
build=${1:-build}
src=${2:-.}
varn="$build/bin/varn"
[ -x "$varn" ] || { echo "missing $varn (build the tree first)" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

mkdir -p "$tmp/one" "$tmp/two"
find "$src/varn" -name '*.cc' -not -path '*/tests/*' -not -path '*/bench/*' \
  -not -path '*/dbgbundle/*' -not -name main.cc | xargs -P 4 -I{} sh -c \
  'inc=; for d in "" /targets /script /incremental /debug; do
     inc="$inc -I$1/varn$d"; done
   g++ -c -O0 -gdwarf-4 -std=c++17 -fno-pic -w $inc -I"$2/varn/script" \
     -I"$1/elfcpp" "$3" -o "$4/$(basename "$3").o"' _ "$src" "$build" {} \
  "$tmp/one"
for f in "$tmp"/one/*.o; do cp "$f" "$tmp/two/copy-$(basename "$f")"; done
printf 'void* __dso_handle = 0;\n' > "$tmp/dso.c"
gcc -c "$tmp/dso.c" -o "$tmp/dso.o"

# run ARGS...: best of three links; prints "seconds peak_kb out_bytes".
run() {
  local best=
  for rep in 1 2 3; do
    /usr/bin/time -f '%e %M' -o "$tmp/time" "$varn" \
      --unresolved-symbols=ignore-all -z muldefs -o "$tmp/out" "$@"
    read -r secs kb < "$tmp/time"
    if [ -z "$best" ] || (( $(echo "$secs < ${best% *}" | bc) )); then
      best="$secs $kb"
    fi
  done
  echo "$best $(stat -c %s "$tmp/out")"
}

objs1=("$tmp/dso.o" "$tmp"/one/*.o)
objs2=("${objs1[@]}" "$tmp"/two/*.o)
read -r p1 q1 s1 < <(run "${objs1[@]}")
read -r p2 q2 s2 < <(run "${objs2[@]}")
read -r t1 m1 i1 < <(run --gdb-index "${objs1[@]}")
read -r t2 m2 i2 < <(run --gdb-index "${objs2[@]}")
"$varn" --gdb-index --stats --unresolved-symbols=ignore-all -z muldefs \
  -o "$tmp/out" "${objs2[@]}" 2>&1 | grep 'DWARF CUs:' || true
fmt='%s (%d objects): without the index %s s, %d KB, %d bytes;'
fmt="$fmt with it %s s, %d KB, %d bytes\n"
printf "$fmt" 1x $((${#objs1[@]})) "$p1" "$q1" "$s1" "$t1" "$m1" "$i1"
printf "$fmt" 2x $((${#objs2[@]})) "$p2" "$q2" "$s2" "$t2" "$m2" "$i2"
printf 'ratio 2x/1x with --gdb-index: time %.2f, peak memory %.2f\n' \
  "$(echo "$t2 / $t1" | bc -l)" "$(echo "$m2 / $m1" | bc -l)"
