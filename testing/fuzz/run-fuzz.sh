#!/bin/sh
# Bounded robustness runs over the simulator tools.
#   run-fuzz.sh SOURCE_DIR BUILD_DIR [SECONDS]
# BUILD_DIR is a configured and built tree (a build with
# -fsanitize=address,undefined -fno-sanitize=vptr finds more). The line
# assembler target is built with clang-14's libFuzzer against BUILD_DIR's
# korvo_sim library and runs for SECONDS (default 120). FUZZ_ELF_MAX bounds
# the number of ELF variants.
set -e
src=$1 build=$2 secs=${3:-120}
out=$(mktemp -d /tmp/korvo-fuzz-XXXXXX)
sim=$src/korvo/simulator

c++ -std=c++17 -I"$src/testing/korvo-elf" "$src/testing/fuzz/seed-elf.cc" \
  "$src/testing/korvo-elf/korvo-test-elf.cc" -o "$out/seed-elf"
"$out/seed-elf" "$out/seed.elf"
python3 "$src/testing/fuzz/fuzz-elf.py" "$build/bin" "$out/seed.elf" $FUZZ_ELF_MAX

clang++-14 -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined \
  -fno-sanitize=vptr -I"$sim/include" "$src/testing/fuzz/asm-fuzz.cc" \
  "$sim/src/lexer.cc" "$sim/src/assembler.cc" \
  "$sim/src/assembler-operands.cc" "$build/lib/libkorvo_sim.a" \
  -lboost_program_options -o "$out/asm-fuzz"
mkdir -p "$out/corpus"
cp "$sim"/examples/*.s "$out/corpus/"
# The instruction table lives for the whole process: no leak reports.
ASAN_OPTIONS=detect_leaks=0 "$out/asm-fuzz" -max_total_time="$secs" \
  -max_len=4096 -timeout=10 "$out/corpus"
echo "work files in $out"
