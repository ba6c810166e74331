#!/bin/sh
# Times varn's processing of a response file naming 100,000 inputs (with a
# few position-dependent options among them).  The trailing --version
# ends the run right after the last word was processed, before any input
# is read.  Usage: cmdline-bench.sh [BUILD_DIR] [COUNT]
set -e
build=${1:-build}
count=${2:-100000}
varn=$(cd "$build" && pwd)/bin/varn
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

awk -v n="$count" 'BEGIN {
  for (i = 0; i < n; i++) {
    if (i % 1000 == 0) print "--as-needed";
    if (i % 1000 == 500) print "--no-as-needed";
    if (i % 5000 == 0) print "-lm";
    printf "dir%d/object-file-%06d.o\n", i % 100, i;
  }
}' > "$work/inputs.rsp"

runs=5
best=""
for i in $(seq $runs); do
  start=$(date +%s%N)
  "$varn" "@$work/inputs.rsp" --version > /dev/null
  end=$(date +%s%N)
  ms=$(( (end - start) / 1000000 ))
  if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
done
echo "varn: $count inputs from a response file: best of $runs runs ${best} ms"
