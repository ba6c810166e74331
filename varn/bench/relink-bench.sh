#!/usr/bin/env bash
# Relinks the project's C++ programs from their objects as
# position-independent executables, as their builds link them: the
# linker itself (its driver and every object of its core library, with
# libz, libiberty and the host's C and C++ libraries), a generated C++
# program (NGEN units, default 300, compiled with -ffunction-sections)
# and, when its build is given, the compiler driver `clang` (its objects
# against the Korvo code-generation libraries, libclang-cpp.so.14 and
# libLLVM-14.so.1).  Each is linked plainly and with --gc-sections
# --icf=all, at 1x and at 2x input (every object a second time under
# -z muldefs); prints the best wall time of three links, the peak memory
# and the 2x/1x ratios, checks that the 1x programs run and that both
# modes print the same.
#   varn/bench/relink-bench.sh [BUILD_DIR] [COMPILER_TOOLS_BUILD_DIR]
# BUILD_DIR has varn built; the second directory (configured with
# KORVO_BUILD_COMPILER_TOOLS and KORVO_BUILD_MC, target clang_driver
# built) is optional.
set -euo pipefail
build=$(CDPATH= cd -- "${1:-build}" && pwd)
ct=""
if [ -n "${2:-}" ]; then ct=$(CDPATH= cd -- "$2" && pwd); fi
varn="$build/bin/varn"
[ -x "$varn" ] || { echo "missing $varn (build the tree first)" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
lib=/lib/x86_64-linux-gnu
f() { gcc -print-file-name="$1"; }

# Copies of the objects OBJS under DIR, for the second set of inputs.
copies() {
  local dir=$1; shift
  mkdir -p "$dir"
  local i=0 o
  for o in "$@"; do
    i=$((i + 1))
    cp "$o" "$dir/$i-$(basename "$o")"
    echo "$dir/$i-$(basename "$o")"
  done
}

# bench NAME OUT HEAD OBJS... -- TAIL...: links at 1x and 2x, plain and
# with --gc-sections --icf=all; prints one line each and the ratios.
bench() {
  local name=$1 out=$2; shift 2
  local -a head=() objs=() tail=()
  while [ "$1" != "--objs" ]; do head+=("$1"); shift; done; shift
  while [ "$1" != "--" ]; do objs+=("$1"); shift; done; shift
  tail=("$@")
  local -a twice
  mapfile -t twice < <(copies "$tmp/$name-2x" "${objs[@]}")
  local mode n best peak s kb
  declare -A t m
  for mode in plain gc-icf; do
    local -a extra=()
    [ "$mode" = gc-icf ] && extra=(--gc-sections --icf=all)
    for n in 1 2; do
      local -a in=("${objs[@]}")
      [ "$n" = 2 ] && in+=(-z muldefs "${twice[@]}")
      best="" peak=""
      for rep in 1 2 3; do
	local t0=$EPOCHREALTIME
	/usr/bin/time -f "%M" -o "$tmp/time" "$varn" "${extra[@]}" \
	  -o "$tmp/$name-$mode-$n" "${head[@]}" "${in[@]}" "${tail[@]}"
	s=$(awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')
	read -r kb < "$tmp/time"
	if [ -z "$best" ] || awk -v a="$s" -v b="$best" 'BEGIN { exit !(a < b) }'
	then best=$s; fi
	if [ -z "$peak" ] || [ "$kb" -gt "$peak" ]; then peak=$kb; fi
      done
      t[$mode$n]=$best m[$mode$n]=$peak
      printf '%-6s %-7s %dx (%d objects): %s s, peak %d KB, output %d bytes\n' \
	"$name" "$mode" "$n" $(( ${#objs[@]} * n )) "$best" "$peak" \
	"$(stat -c %s "$tmp/$name-$mode-$n")"
    done
    printf '%-6s %-7s ratio 2x/1x: time %.2f, peak memory %.2f\n' \
      "$name" "$mode" \
      "$(awk -v a="${t[${mode}2]}" -v b="${t[${mode}1]}" \
	   'BEGIN { print (b > 0 ? a / b : 0) }')" \
      "$(awk -v a="${m[${mode}2]}" -v b="${m[${mode}1]}" \
	   'BEGIN { print a / b }')"
    "$tmp/$name-$mode-1" --version | head -1 > "$tmp/$name-$mode.run"
    echo "$name $mode 1x runs: $(cat "$tmp/$name-$mode.run")"
  done
  cmp -s "$tmp/$name-plain.run" "$tmp/$name-gc-icf.run" ||
    { echo "$name: the collected and folded program prints otherwise" >&2
      exit 1; }
}

pie_head=(-pie --dynamic-linker=/lib64/ld-linux-x86-64.so.2 --eh-frame-hdr
	  "$(f Scrt1.o)" "$(f crti.o)" "$(f crtbeginS.o)")
cxx_tail=("$lib/libstdc++.so.6" "$lib/libm.so.6" "$lib/libgcc_s.so.1"
	  "$lib/libc.so.6" "$(f crtendS.o)" "$(f crtn.o)")

mapfile -t core < <(find "$build/varn" -regextype posix-extended -regex \
  '.*/CMakeFiles/varn_(base|targets|script|incremental|debug)\.dir/.*\.o' |
		      sort)
bench varn varn "${pie_head[@]}" --objs \
  "$build/varn/CMakeFiles/varn.dir/main.cc.o" "${core[@]}" -- \
  "$lib/libz.so.1" "$(f libiberty.a)" "${cxx_tail[@]}"

# A generated C++ program: NGEN units of forty functions each, of which
# many are identical across units and a quarter is never called.
ngen=${NGEN:-300}
mkdir -p "$tmp/gen"
for ((i = 0; i < ngen; i++)); do
  {
    printf '#include <string>\n#include <vector>\nnamespace u%d {\n' "$i"
    for ((j = 0; j < 40; j++)); do
      printf 'int f%d(const std::vector<std::string>& v)\n' "$j"
      printf '{ int s = %d; for (const auto& x : v) s += x.size() * %d;' \
	$((j % 8)) $((j % 5 + 1))
      printf ' return s + std::string(v.empty() ? "" : v[0]).size(); }\n'
    done
    printf '}\nint run%d(const std::vector<std::string>& v)\n{ return 0' "$i"
    for ((j = 0; j < 30; j++)); do printf ' + u%d::f%d(v)' "$i" "$j"; done
    printf '; }\n'
  } > "$tmp/gen/u$i.cc"
done
{
  printf '#include <cstdio>\n#include <string>\n#include <vector>\n'
  for ((i = 0; i < ngen; i++)); do
    printf 'int run%d(const std::vector<std::string>&);\n' "$i"
  done
  printf 'int main(int argc, char** argv)\n{\n'
  printf '  std::vector<std::string> v(argv + 1, argv + argc);\n  long s = 0;\n'
  for ((i = 0; i < ngen; i++)); do printf '  s += run%d(v);\n' "$i"; done
  printf '  if (argc > 1) std::printf("generated %%ld\\n", s);\n  return 0;\n}\n'
} > "$tmp/gen/main.cc"
ls "$tmp"/gen/*.cc | xargs -P 3 -I{} \
  g++ -c -O1 -fPIE -ffunction-sections -fdata-sections {} -o {}.o
mapfile -t genobjs < <(ls "$tmp"/gen/*.o | sort)
bench gen gen "${pie_head[@]}" --objs "${genobjs[@]}" -- "${cxx_tail[@]}"

if [ -n "$ct" ]; then
  [ -x "$ct/bin/clang" ] ||
    { echo "missing $ct/bin/clang (build clang_driver there)" >&2; exit 1; }
  mapfile -t drv < <(find "$ct/compiler-tools/clang/CMakeFiles/clang_driver.dir" \
		       -name '*.o' | sort)
  libs=()
  for l in KorvoCodeGen KorvoAsmParser KorvoDesc KorvoAsmPrinter KorvoInfo; do
    [ -e "$ct/lib/libLLVM$l.so" ] && libs+=("$ct/lib/libLLVM$l.so")
  done
  bench clang clang "${pie_head[@]}" \
    -rpath "$ct/lib:/usr/lib/llvm-14/lib" --objs "${drv[@]}" -- \
    "${libs[@]}" /usr/lib/llvm-14/lib/libclang-cpp.so.14 \
    /usr/lib/llvm-14/lib/libLLVM-14.so.1 "${cxx_tail[@]}"
fi
