#!/usr/bin/env bash
# Link benchmark: a generated freestanding program of N objects, then of
# 2N objects; prints time, peak memory, relocations per second and the
# 2N/N ratios.
#   varn/bench/link-bench.sh [BUILD_DIR] [N] [VARN_OPTIONS]
# Each object holds F functions in their own sections; each function calls
# C functions of other objects, so the link applies N*F*C relocations.
# With VARN_OPTIONS (e.g. "--gc-sections --icf=all") each object also
# holds D functions identical across objects, called from its first
# function, and D functions nothing calls.
# FRAMES=1 gives every function its exception frame and links with
# --eh-frame-hdr, so the frames are merged and indexed too.
set -euo pipefail
build=${1:-build}
n=${2:-200}
opts=${3:-}
funcs=100
calls=10
dups=0
[ -n "$opts" ] && dups=10
if [ "${FRAMES:-0}" = 1 ]; then
  unwind=-fasynchronous-unwind-tables
  hdr=--eh-frame-hdr
else
  unwind=-fno-asynchronous-unwind-tables
  hdr=
fi
varn="$build/bin/varn"
[ -x "$varn" ] || { echo "missing $varn (build the tree first)" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# gen COUNT DIR: writes and compiles COUNT objects into DIR.
gen() {
  local count=$1 dir=$2
  mkdir -p "$dir"
  for ((i = 0; i < count; i++)); do
    {
      for ((f = 0; f < funcs; f++)); do
        for ((c = 0; c < calls; c++)); do
          printf 'int f_%d_%d(int);\n' $(((i + c + 1) % count)) $(((f + c) % funcs))
        done
        printf 'int f_%d_%d(int x) { int r = x;' $i $f
        for ((c = 0; c < calls; c++)); do
          printf ' if (x > %d) r += f_%d_%d(x - 1);' $((c + 1)) \
            $(((i + c + 1) % count)) $(((f + c) % funcs))
        done
        printf ' return r; }\n'
      done
      for ((d = 0; d < dups; d++)); do
        printf '__attribute__((noinline)) int k_%d_%d(int x) { return x * 5 + %d; }\n' $i $d $d
        printf 'int u_%d_%d(int x) { return x * 9 + %d; }\n' $i $d $d
        printf '__attribute__((noinline)) int c_%d_%d(int x) { return k_%d_%d(x) + 1; }\n' $i $d $i $d
      done
      if ((dups > 0)); then
        printf 'int use_%d(int x) { int r = 0;' $i
        for ((d = 0; d < dups; d++)); do printf ' r += c_%d_%d(x);' $i $d; done
        printf ' return r + f_%d_0(x); }\n' $i
      fi
      if ((i == 0 && dups > 0)); then
        printf 'int use_%d(int);\n' $(seq 0 $((count - 1)))
        printf 'void _start(void) {'
        for ((j = 0; j < count; j++)); do printf ' use_%d(0);' $j; done
        printf ' for (;;) ; }\n'
      elif ((i == 0)); then
        printf 'void _start(void) { f_0_0(0); for (;;) ; }\n'
      fi
    } > "$dir/o$i.c"
  done
  ls "$dir"/*.c | xargs -P 4 -I{} gcc -c -O1 -ffreestanding -fno-pic \
    -ffunction-sections $unwind {} -o {}.o
}

# run DIR: links the objects of DIR; prints "seconds peak_kb".
run() {
  local dir=$1 best=
  for rep in 1 2 3; do
    # shellcheck disable=SC2086
    /usr/bin/time -f '%e %M' -o "$dir/time" "$varn" $opts $hdr -o "$dir/out" \
      "$dir"/*.o
    read -r secs kb < "$dir/time"
    if [ -z "$best" ] || (( $(echo "$secs < ${best% *}" | bc) )); then
      best="$secs $kb"
    fi
  done
  echo "$best"
}

gen "$n" "$tmp/a"
gen $((2 * n)) "$tmp/b"
read -r t1 m1 < <(run "$tmp/a")
read -r t2 m2 < <(run "$tmp/b")
r1=$((n * funcs * calls))
r2=$((2 * r1))
printf '%d objects (%d sections, %d relocations): %s s, %d KB peak, %.0f relocs/s\n' \
  "$n" $((n * funcs)) "$r1" "$t1" "$m1" "$(echo "$r1 / $t1" | bc -l)"
printf '%d objects (%d sections, %d relocations): %s s, %d KB peak, %.0f relocs/s\n' \
  $((2 * n)) $((2 * n * funcs)) "$r2" "$t2" "$m2" "$(echo "$r2 / $t2" | bc -l)"
printf 'ratio 2N/N: time %.2f, peak memory %.2f (goal: time <= 2.2)\n' \
  "$(echo "$t2 / $t1" | bc -l)" "$(echo "$m2 / $m1" | bc -l)"
