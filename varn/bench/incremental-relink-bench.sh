#!/usr/bin/env bash
# Times an in-place incremental update of a large program of the project,
# the linker itself, against a full link: its objects (the driver and
# every object of its core library, as the build made them) are linked
# statically with the host's C and C++ archives with --incremental-full;
# then one object is touched (OBJECT, default mapfile.cc.o) and the
# program relinked with --incremental.  (Linked against the shared C++
# library the objects' data would need dynamic relocations of their own,
# which an update cannot carry over: that link is always redone in full.)
# Prints the best wall time and peak memory of three of each (and of a
# plain full link for reference) and checks that the updated linker still
# links a program that runs.
#   varn/bench/incremental-relink-bench.sh [BUILD_DIR] [OBJECT]
set -euo pipefail
build=$(CDPATH= cd -- "${1:-build}" && pwd)
changed=${2:-mapfile.cc.o}
varn="$build/bin/varn"
[ -x "$varn" ] || { echo "missing $varn (build the tree first)" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
lib=/lib/x86_64-linux-gnu
f() { gcc -print-file-name="$1"; }

# Copies, so that touching one does not disturb the build.
mkdir "$tmp/objs"
# The objects the build links into the linker (a build directory can hold
# stale objects of removed sources, so they are not searched for).
ninja -C "$build" -t inputs varn | grep '\.o$' | while read -r o; do
  cp "$build/$o" "$tmp/objs/"
done
[ -e "$tmp/objs/$changed" ] || { echo "no object $changed" >&2; exit 1; }
mapfile -t objs < <(ls "$tmp"/objs/*.o | sort)
args=(-o "$tmp/linker" -static "$(f crt1.o)" "$(f crti.o)" "$(f crtbeginT.o)"
      "${objs[@]}" --start-group "$build/lib/libkorvo_output_file.a"
      "$lib/libcrypto.a" "$(f libstdc++.a)" "$(f libm.a)"
      "$lib/libz.a" "$(f libiberty.a)" "$(f libgcc.a)" "$(f libgcc_eh.a)"
      "$(f libc.a)" --end-group "$(f crtend.o)" "$(f crtn.o)")

# time3 MODE [PREP]: the best wall time and the peak memory of three links.
time3() {
  local best="" peak="" s kb
  for _ in 1 2 3; do
    $2
    /usr/bin/time -f "%e %M" -o "$tmp/time" "$varn" "$1" "${args[@]}" \
      2> "$tmp/err"
    if grep -q "incremental-full" "$tmp/err"; then
      cat "$tmp/err" >&2; exit 1
    fi
    read -r s kb < "$tmp/time"
    if [ -z "$best" ] || awk -v a="$s" -v b="$best" 'BEGIN { exit !(a < b) }'
    then best=$s; fi
    if [ -z "$peak" ] || [ "$kb" -gt "$peak" ]; then peak=$kb; fi
  done
  echo "$best s, peak $peak KB"
}

fresh() { rm -f "$tmp/linker"; }
touch_one() { touch "$tmp/objs/$changed"; }
plain=$(time3 --no-incremental fresh)
full=$(time3 --incremental-full fresh)
upd=$(time3 --incremental touch_one)

# The updated linker links and the program it makes runs.
printf 'int main(void) { return 7; }\n' > "$tmp/m.c"
gcc -c -O1 -fno-pie "$tmp/m.c" -o "$tmp/m.o"
"$tmp/linker" -o "$tmp/m" --dynamic-linker=/lib64/ld-linux-x86-64.so.2 \
  "$(f crt1.o)" "$(f crti.o)" "$tmp/m.o" "$lib/libc.so.6" "$(f crtn.o)"
set +e; "$tmp/m"; st=$?; set -e
[ "$st" = 7 ] || { echo "the updated linker's program gave $st" >&2; exit 1; }

echo "program: the linker, ${#objs[@]} objects, $(stat -c %s "$tmp/linker") bytes"
echo "full link without the record: $plain"
echo "full link (--incremental-full): $full"
echo "update after $changed changed (--incremental): $upd"
