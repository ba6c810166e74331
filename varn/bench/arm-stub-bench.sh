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

triple=armv7a-linux-gnueabihf
emit() {
  if [ $(($1 % 2)) -eq 0 ]; then mode=arm; else mode=thumb; fi
  printf '\t.syntax unified\n\t.arch armv7-a\n'
  printf '\t.section .text.f%d,"ax",%%progbits\n\t.%s\n' $1 $mode
  printf '\t.globl f%d\n\t.type f%d,%%function\nf%d:\n' $1 $1 $1
  if [ $1 -eq 0 ]; then printf '\t.globl _start\n_start:\n'; fi
  printf '\tpush {r4, lr}\n'
  printf '\tbl f%d\n\tbl f%d\n\tbl f%d\n\tbl f%d\n' $2 $3 $4 $5
  printf '\tpop {r4, pc}\n'
  printf '\t.space %d\n' "$pad"
}

insn_bytes=24
. "$(dirname "$0")/stub-bench-run.sh"
run_both
