#!/bin/sh
# Speed of the checking interpreter: checked IR instructions per second of
# `quarn -quarn-execute`, per seed and in total, for two mixes:
#  - loop-heavy (loops, arithmetic, assignments) at COST, target 2 million/s;
#  - reuse-heavy (InitOncePath, Branch, Arithmetic) at budget 100000, whose
#    modules hold about as many instructions as the run executes, so that
#    preparing functions counts; target 10 million/s.
#   tools/Quarn/bench/interp-speed.sh [bin-dir] [cost]
# bin-dir defaults to $KORVO_BIN_DIR. Exits 1 when a target is missed.
set -eu
BIN=${1:-${KORVO_BIN_DIR:?give the bin directory or set KORVO_BIN_DIR}}
BIN=$(cd "$BIN" && pwd) # the runs happen in a scratch directory
COST=${2:-400000}
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
cd "$DIR"
STATUS=0

# mix name, patterns, cost, target
measure() {
  NAME=$1 PATTERNS=$2 BUDGET=$3 TARGET=$4
  TOTAL_N=0
  TOTAL_S=0
  for SEED in 7 127 255 1023 4095; do
    /usr/bin/time -o time.txt -f "%e %M" env QUARN_INTERP_STATS=1 \
      "$BIN/quarn" $PATTERNS -quarn-cost="$BUDGET" -quarn-seed="$SEED" \
      -quarn-execute >/dev/null 2>stats.txt
    LINE=$(grep '^\[InterpStats\]' stats.txt)
    N=$(echo "$LINE" | awk '{print $2}')
    S=$(echo "$LINE" | awk '{print $5}')
    WHOLE=$(awk '{print $1}' time.txt)
    PEAK=$(awk '{print int($2 / 1024)}' time.txt)
    echo "$NAME, cost $BUDGET, seed $SEED: $N instructions in $S s" \
      "(whole process $WHOLE s, peak $PEAK MB)"
    TOTAL_N=$((TOTAL_N + N))
    TOTAL_S=$(echo "$TOTAL_S + $S" | bc -l)
  done
  RATE=$(echo "$TOTAL_N / $TOTAL_S" | bc)
  echo "$NAME total: $TOTAL_N checked instructions in $TOTAL_S s = $RATE per second"
  if [ "$RATE" -ge "$TARGET" ]; then echo "$NAME target ($TARGET per second): met"
  else echo "$NAME target ($TARGET per second): missed"; STATUS=1; fi
}

measure loop-heavy "-pattern=SimpleLoop -pattern=TriangularLoop \
-pattern=DownsamplingLoop -pattern=SimpleFloatLoop -pattern=Arithmetic \
-pattern=LocalAssignment" "$COST" 2000000
measure reuse-heavy "-pattern=InitOncePath -pattern=Branch -pattern=Arithmetic" \
  100000 10000000
exit $STATUS
