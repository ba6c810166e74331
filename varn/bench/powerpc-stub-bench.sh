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

emit() {
  printf '\t.section .text.f%d,"ax",@progbits\n' $1
  printf '\t.globl f%d\n\t.type f%d,@function\nf%d:\n' $1 $1 $1
  if [ $1 -eq 0 ]; then printf '\t.globl _start\n_start:\n'; fi
  printf '\tbl f%d\n\tbl f%d\n\tbl f%d\n\tbl f%d\n\tblr\n' $2 $3 $4 $5
  printf '\t.space %d\n' "$pad"
}

insn_bytes=20
. "$(dirname "$0")/stub-bench-run.sh"
run_both
