#!/bin/sh
# Times quarn generating a benchmark of a large budget from the loop, branch,
# assignment and init-once patterns, for a few seeds, and reports the wall
# time and peak resident memory of each run (GNU time).
# Usage: generate-bench.sh [BUILD_DIR] [COST] [SEEDS...]
set -e
build=${1:-build}
cost=${2:-100000}
[ $# -gt 2 ] && shift 2 && seeds="$*"
seeds=${seeds:-1 7 85}
quarn=$(cd "$build" && pwd)/bin/quarn
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The loop, branch, assignment and init-once patterns; the second mix calls
# init-once functions again most often.
mixes="SimpleLoop,SimpleFloatLoop,DownsamplingLoop,TriangularLoop,Branch,LocalAssignment,Arithmetic,InitOncePath
InitOncePath,Branch,Arithmetic"

for mix in $mixes; do
  patterns=$(echo "$mix" | sed 's/^/-pattern=/; s/,/ -pattern=/g')
  for seed in $seeds; do
    (cd "$work" && /usr/bin/time -f "%e %M" -o time.txt "$quarn" $patterns \
       -quarn-cost="$cost" -quarn-seed="$seed" > out.txt 2> err.txt) ||
      { echo "quarn failed for $mix, seed $seed:"; cat "$work/err.txt"; exit 1; }
    read secs kb < "$work/time.txt"
    size=$(wc -c < "$work/Quarn.ll")
    echo "quarn: $mix cost $cost seed $seed: ${secs} s, peak ${kb} KB, Quarn.ll $size bytes"
  done
done
