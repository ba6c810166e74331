#!/usr/bin/env bash
# Relinks the linker itself, the project's largest C++ program, from its
# objects as a position-independent executable against the host's C and
# C++ libraries; prints the best time of three links and the peak memory,
# then checks that the relinked linker runs.
#   varn/bench/relink-bench.sh [BUILD_DIR]
set -euo pipefail
build=$(CDPATH= cd -- "${1:-build}" && pwd)
varn="$build/bin/varn"
[ -x "$varn" ] || { echo "missing $varn (build the tree first)" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
lib=/lib/x86_64-linux-gnu
f() { gcc -print-file-name="$1"; }

args=(-pie -o "$tmp/varn" --dynamic-linker=/lib64/ld-linux-x86-64.so.2
      --eh-frame-hdr "$(f Scrt1.o)" "$(f crti.o)" "$(f crtbeginS.o)"
      "$build/varn/CMakeFiles/varn.dir/main.cc.o" "$build/lib/libvarn_core.a"
      "$lib/libz.so.1" "$(f libiberty.a)" "$lib/libstdc++.so.6"
      "$lib/libm.so.6" "$lib/libgcc_s.so.1" "$lib/libc.so.6"
      "$(f crtendS.o)" "$(f crtn.o)")

best="" peak=""
for i in 1 2 3; do
  /usr/bin/time -f "%e %M" -o "$tmp/time" "$varn" "${args[@]}"
  read -r s kb < "$tmp/time"
  if [ -z "$best" ] || awk -v a="$s" -v b="$best" 'BEGIN { exit !(a < b) }'
  then best=$s; fi
  if [ -z "$peak" ] || [ "$kb" -gt "$peak" ]; then peak=$kb; fi
done
size=$(stat -c %s "$tmp/varn")
echo "relink of varn: ${best} s, peak ${peak} KB, output ${size} bytes"
"$tmp/varn" --version | head -1
