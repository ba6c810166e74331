#!/usr/bin/env bash
# Workqueue and command-line benchmarks of the linker.
#   varn/bench/run-bench.sh [BUILD_DIR]
# 1. 10^6 trivial tasks chained by blocker tokens through the workqueue.
# 2. varn with a response file of 100,000 inputs: the whole command line
#    is parsed and one reading task per input runs in chain order.
set -euo pipefail
build=${1:-build}
bench="$build/bench/varn_workqueue_bench"
varn="$build/bin/varn"
[ -x "$bench" ] || { echo "missing $bench (build the tree first)" >&2; exit 1; }

# Creating the tasks dominates: about 130 MB of task objects are touched
# for the first time. The second run lets the allocator use huge pages,
# which shows the cost of the page faults alone.
"$bench" 1000000
printf 'with a huge-page heap: '
GLIBC_TUNABLES=glibc.malloc.hugetlb=1 "$bench" 1000000

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
seq -f "input%g.o" 1 100000 > "$tmp/inputs.rsp"
start=$(date +%s.%N)
status=0
# Until input reading exists every input is one counted error; the
# diagnostics go to /dev/null so that the terminal's speed is not timed.
"$varn" "@$tmp/inputs.rsp" -o "$tmp/out" >/dev/null 2>/dev/null || status=$?
end=$(date +%s.%N)
printf '100000-input response file: %.3f s (exit %d)\n' \
  "$(echo "$end - $start" | bc)" "$status"
