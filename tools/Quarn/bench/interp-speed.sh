#!/bin/sh
# Speed of the checking interpreter on loop-heavy benchmarks: checked IR
# instructions per second of `quarn -quarn-execute`, per seed and in total.
#   tools/Quarn/bench/interp-speed.sh [bin-dir] [cost]
# bin-dir defaults to $KORVO_BIN_DIR; the target is 2 million per second.
set -eu
BIN=${1:-${KORVO_BIN_DIR:?give the bin directory or set KORVO_BIN_DIR}}
COST=${2:-400000}
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
cd "$DIR"
PATTERNS="-pattern=SimpleLoop -pattern=TriangularLoop -pattern=DownsamplingLoop \
-pattern=SimpleFloatLoop -pattern=Arithmetic -pattern=LocalAssignment"
TOTAL_N=0
TOTAL_S=0
for SEED in 7 127 255 1023 4095; do
  QUARN_INTERP_STATS=1 "$BIN/quarn" $PATTERNS -quarn-cost="$COST" \
    -quarn-seed="$SEED" -quarn-execute >/dev/null 2>stats.txt
  LINE=$(grep '^\[InterpStats\]' stats.txt)
  N=$(echo "$LINE" | awk '{print $2}')
  S=$(echo "$LINE" | awk '{print $5}')
  echo "seed $SEED: $N instructions in $S s"
  TOTAL_N=$((TOTAL_N + N))
  TOTAL_S=$(echo "$TOTAL_S + $S" | bc -l)
done
RATE=$(echo "$TOTAL_N / $TOTAL_S" | bc)
echo "total: $TOTAL_N checked instructions in $TOTAL_S s = $RATE per second"
if [ "$RATE" -ge 2000000 ]; then echo "target (2000000 per second): met"; else
  echo "target (2000000 per second): missed"; exit 1; fi
