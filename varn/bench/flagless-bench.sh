#!/usr/bin/env bash
# Flagless section benchmark: one object of N code sections and N data
# sections of distinct names, the data sections either without flags or
# allocated ("a"), for x86-64 and ARM, linked as programs and with -r.
# Times a baseline linker against the new one in alternating runs and
# prints medians, whether both wrote the same bytes, and each linker's
# flagless/allocated time ratio.
#   varn/bench/flagless-bench.sh [BUILD_DIR] [BASELINE_VARN] [SIZES]
# BASELINE_VARN defaults to /work/baseline-main/bin/varn; SIZES to
# "16384 65536"; REPS (default 3) runs of each linker per link. A
# baseline run past LIMIT seconds (default 120) is cut off, shown as
# ">LIMIT" and not repeated. NEW_VARN names the new linker (default
# BUILD_DIR/bin/varn).
set -euo pipefail
build=${1:-build}
base=${2:-/work/baseline-main/bin/varn}
sizes=${3:-16384 65536}
reps=${REPS:-3}
limit=${LIMIT:-120}
new=${NEW_VARN:-$build/bin/varn}
clang="$build/bin/clang"
[ -x "$clang" ] || clang=$(dirname "$base")/clang
for p in "$new" "$base" "$clang"; do
  [ -x "$p" ] || { echo "missing $p" >&2; exit 1; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Copies, so that a rebuild during the run changes nothing.
cp "$new" "$tmp/varn-new"
new="$tmp/varn-new"
cp "$base" "$tmp/varn-base"
base="$tmp/varn-base"

# gen ARCH N FLAGS: assembly of N functions f<i> in .text.f<i>, each with
# a word in .meta.f<i> of section flags FLAGS.
gen() {
  awk -v arch="$1" -v n="$2" -v fl="$3" 'BEGIN {
    pb = arch == "arm" ? "%progbits" : "@progbits";
    if (arch == "arm")
      printf "\t.syntax unified\n\t.arch armv7-a\n";
    for (i = 0; i < n; i++) {
      printf "\t.section .text.f%d,\"ax\",%s\n\t.globl f%d\nf%d:\n", i, pb, i, i;
      printf (arch == "arm" ? "\tbx lr\n" : "\tret\n");
      printf "\t.section .meta.f%d,\"%s\",%s\n\t.long %d\n", i, fl, pb, i;
    }
  }'
}

for n in $sizes; do
  for kind in bare alloc; do
    fl=
    [ "$kind" = alloc ] && fl=a
    gen arm "$n" "$fl" > "$tmp/arm-$kind$n.s"
    gen x86 "$n" "$fl" > "$tmp/x86-$kind$n.s"
    "$clang" --target=armv7a-linux-gnueabihf -c "$tmp/arm-$kind$n.s" \
      -o "$tmp/arm-$kind$n.o" &
    arm_pid=$!
    gcc -c "$tmp/x86-$kind$n.s" -o "$tmp/x86-$kind$n.o" &
    # Each wait returns its assembler's status.
    wait "$arm_pid"
    wait $!
    rm -f "$tmp/arm-$kind$n.s" "$tmp/x86-$kind$n.s"
  done
done

. "$(dirname "$0")/alternating-links.sh"
ratio() {
  case "$1$2" in
    *'>'*) echo - ;;
    *) printf '%.2f\n' "$(echo "scale=3; $1 / $2" | bc)" ;;
  esac
}

printf '%-4s %6s %-5s %10s %10s %5s %10s %10s %5s %11s %11s\n' arch sections \
  link main-bare/s new-bare/s same main-a/s new-a/s same main-bare/a \
  new-bare/a
for n in $sizes; do
  for arch in x86 arm; do
    for mode in exe r; do
      if [ "$mode" = r ]; then opts=(-r); else opts=(-e f0); fi
      row=()
      for kind in bare alloc; do
        args=("${opts[@]}" "$tmp/$arch-$kind$n.o")
        compare_links "${args[@]}"
        row+=("$bm" "$nm" "$same")
      done
      printf '%-4s %6s %-5s %10s %10s %5s %10s %10s %5s %11s %11s\n' "$arch" \
        "$n" "$mode" "${row[@]}" "$(ratio "${row[0]}" "${row[3]}")" \
        "$(ratio "${row[1]}" "${row[4]}")"
    done
  done
done
