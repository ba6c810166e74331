#!/bin/sh
# Time and peak resident memory (GNU time) of quarn on a loop-heavy mix at
# budgets 10^6, 10^7 and 10^8, generating only and with -quarn-execute. The
# predicted path keeps loops by their count, so both stay close to the
# figures at 10^6; the goal for 10^8 with -quarn-execute is under 200 MB.
# Usage: memory-bench.sh [BUILD_DIR] [SEED]
set -e
build=${1:-build}
seed=${2:-7}
quarn=$(cd "$build" && pwd)/bin/quarn
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
patterns="-pattern=SimpleLoop -pattern=TriangularLoop -pattern=DownsamplingLoop
-pattern=SimpleFloatLoop -pattern=Arithmetic -pattern=LocalAssignment"
status=0
for cost in 1000000 10000000 100000000; do
  for execute in "" -quarn-execute; do
    (cd "$work" && /usr/bin/time -f "%e %M" -o time.txt "$quarn" $patterns \
       -quarn-cost="$cost" -quarn-seed="$seed" $execute > out.txt 2> err.txt) ||
      { echo "quarn failed at cost $cost $execute:"; cat "$work/err.txt"; exit 1; }
    read secs kb < "$work/time.txt"
    echo "loop-heavy cost $cost seed $seed ${execute:-(generation only)}: ${secs} s, peak $((kb / 1024)) MB"
    if [ "$cost" = 100000000 ] && [ -n "$execute" ]; then
      if [ "$kb" -lt 204800 ]; then echo "goal (under 200 MB): met"
      else echo "goal (under 200 MB): missed"; status=1; fi
    fi
  done
done
exit $status
