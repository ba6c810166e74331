#!/usr/bin/env bash
# Orphan placement benchmark: ARM and x86-64 objects of N function
# sections, each function with a word of read-only data in a section of
# its own, linked with -r and as programs, without a script and with a
# SECTIONS clause that names only the merged code. Under the script the
# data sections (and, with -r, ARM's exception-index sections) are
# orphans, one output section each. Times a baseline linker against the
# new one in alternating runs and prints medians, whether both wrote the
# same bytes, and the new linker's scripted/unscripted time ratio.
#   varn/bench/orphan-bench.sh [BUILD_DIR] [BASELINE_VARN] [SIZES]
# BASELINE_VARN defaults to /tmp/orphan-bench/varn-main (a copy of the
# linker to compare with); SIZES to "4000 16000 65000"; REPS (default 3) runs of each
# linker per link. A baseline run past LIMIT seconds (default 120) is cut
# off, shown as ">LIMIT" and not repeated. NEW_VARN names the new linker
# (default BUILD_DIR/bin/varn).
set -euo pipefail
build=${1:-build}
base=${2:-/tmp/orphan-bench/varn-main}
sizes=${3:-4000 16000 65000}
reps=${REPS:-3}
limit=${LIMIT:-120}
new=${NEW_VARN:-$build/bin/varn}
clang="$build/bin/clang"
for p in "$new" "$base" "$clang"; do
  [ -x "$p" ] || { echo "missing $p" >&2; exit 1; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# A copy, so that a rebuild during the run changes nothing.
cp "$new" "$tmp/varn-new"
new="$tmp/varn-new"

# gen ARCH N: assembly of N functions f<i> in .text.f<i>, each loading
# the word t<i> of .rodata.f<i>.
gen() {
  awk -v arch="$1" -v n="$2" 'BEGIN {
    if (arch == "arm")
      printf "\t.syntax unified\n\t.arch armv7-a\n";
    for (i = 0; i < n; i++) {
      if (arch == "arm") {
        printf "\t.section .text.f%d,\"ax\",%%progbits\n", i;
        printf "\t.globl f%d\n\t.type f%d,%%function\nf%d:\n", i, i, i;
        printf "\t.fnstart\n\t.cantunwind\n\tldr r0, .Lt%d\n\tldr r0, [r0]\n", i;
        printf "\tbx lr\n.Lt%d:\n\t.word t%d\n\t.fnend\n", i, i;
        printf "\t.section .rodata.f%d,\"a\",%%progbits\nt%d:\n\t.word %d\n", i, i, i;
      } else {
        printf "\t.section .text.f%d,\"ax\",@progbits\n", i;
        printf "\t.globl f%d\n\t.type f%d,@function\nf%d:\n", i, i, i;
        printf "\tmovl t%d(%%rip), %%eax\n\tret\n", i;
        printf "\t.section .rodata.f%d,\"a\",@progbits\nt%d:\n\t.long %d\n", i, i, i;
      }
    }
    if (arch == "x86")
      printf "\t.section .note.GNU-stack,\"\",@progbits\n";
  }'
}

echo 'SECTIONS { .text.merged : { *(.text.f*) } }' > "$tmp/r.ld"
cp "$tmp/r.ld" "$tmp/x86.ld"
# A program keeps one exception-index table.
echo 'SECTIONS { .text.merged : { *(.text.f*) } .ARM.exidx : { *(.ARM.exidx*) } }' \
  > "$tmp/arm.ld"

for n in $sizes; do
  gen arm "$n" > "$tmp/arm$n.s"
  gen x86 "$n" > "$tmp/x86$n.s"
  "$clang" --target=armv7a-linux-gnueabihf -c "$tmp/arm$n.s" -o "$tmp/arm$n.o" &
  arm_pid=$!
  gcc -c "$tmp/x86$n.s" -o "$tmp/x86$n.o" &
  # Each wait returns its assembler's status.
  wait "$arm_pid"
  wait $!
  rm -f "$tmp/arm$n.s" "$tmp/x86$n.s"
done

. "$(dirname "$0")/alternating-links.sh"

printf '%-4s %6s %-5s %-6s %10s %10s %5s %12s\n' arch sections link script \
  main/s new/s same new/noscript
for n in $sizes; do
  for arch in arm x86; do
    for mode in r exe; do
      if [ "$mode" = r ]; then
        opts=(-r)
        ld="$tmp/r.ld"
      else
        opts=(-e f0)
        ld="$tmp/$arch.ld"
      fi
      plain_new=
      for script in no yes; do
        args=("${opts[@]}")
        [ "$script" = yes ] && args+=(-T "$ld")
        args+=("$tmp/$arch$n.o")
        compare_links "${args[@]}"
        ratio=
        if [ "$script" = no ]; then
          plain_new=$nm
        else
          ratio=$(printf '%.2f' "$(echo "scale=3; $nm / $plain_new" | bc)")
        fi
        printf '%-4s %6s %-5s %-6s %10s %10s %5s %12s\n' "$arch" "$n" \
          "$mode" "$script" "$bm" "$nm" "$same" "$ratio"
      done
    done
  done
done
