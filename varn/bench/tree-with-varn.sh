#!/usr/bin/env bash
# Builds this project's own tree with varn as its linker and runs its
# tests there:
#   varn/bench/tree-with-varn.sh [BUILD_DIR] [TREE_DIR] [CTEST_ARGS...]
# BUILD_DIR (default build) has varn and binview built; the tree is
# configured in TREE_DIR (default build-varn) with the host compilers,
# whose drivers find a copy of varn as their `ld` through -B.  Every link
# also names -shared-libgcc, so that the C driver passes -lgcc_s plainly
# instead of inside --push-state/--pop-state, which varn does not take.
# A whole extra build of the project: JOBS (default 3) jobs.  Prints the
# build and test times and the ctest summary; the exit status is that of
# the build or, when it succeeds, of ctest.
set -euo pipefail
root=$(CDPATH= cd -- "$(dirname "$0")/../.." && pwd)
cd "$root"
build=$(CDPATH= cd -- "${1:-build}" && pwd)
tree=${2:-build-varn}
shift $(($# < 2 ? $# : 2))
jobs=${JOBS:-3}
for prog in varn binview; do
  [ -x "$build/bin/$prog" ] \
    || { echo "missing $build/bin/$prog (build it first)" >&2; exit 1; }
done

mkdir -p "$tree/varn-ld"
tree=$(CDPATH= cd -- "$tree" && pwd)
# A copy, so that the linker stays the same while BUILD_DIR changes.
cp "$build/bin/varn" "$tree/varn-ld/ld"
flags="-B$tree/varn-ld/ -shared-libgcc"

start=$(date +%s)
cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  "-DCMAKE_EXE_LINKER_FLAGS=$flags" "-DCMAKE_SHARED_LINKER_FLAGS=$flags" \
  "-DCMAKE_MODULE_LINKER_FLAGS=$flags" >/dev/null
status=0
cmake --build "$tree" -j "$jobs" > "$tree/varn-build.log" 2>&1 || status=$?
built=$(date +%s)
echo "build: status $status, $((built - start)) s (log: $tree/varn-build.log)"
if [ "$status" != 0 ]; then
  grep -E 'error|FAILED' "$tree/varn-build.log" | head -20 || true
  exit "$status"
fi

# Every program of the tree carries varn's version note.
unlinked=0
for exe in "$tree"/bin/*; do
  [ -f "$exe" ] && [ -x "$exe" ] || continue
  [ "$(head -c 4 "$exe" | tail -c 3)" = ELF ] || continue
  headers=$("$build/bin/binview" -h "$exe" 2>/dev/null || true)
  case $headers in
    *note.gnu.varn-version*) ;;
    *) echo "not linked by varn: $exe"; unlinked=$((unlinked + 1)) ;;
  esac
done
echo "programs not linked by varn: $unlinked"

status=0
ctest --test-dir "$tree" -j "$jobs" "$@" > "$tree/varn-ctest.log" 2>&1 \
  || status=$?
echo "tests: status $status, $(($(date +%s) - built)) s" \
  "(log: $tree/varn-ctest.log)"
grep -E 'tests passed|\*\*\*|\(Failed\)|Not Run' "$tree/varn-ctest.log" \
  | head -40 || true
[ "$unlinked" = 0 ] || exit 1
exit "$status"
