#!/usr/bin/env bash
# Large C++ link benchmark: relinks the compiler driver `clang` from the
# objects of BUILD_DIR (driver, Korvo machine-code libraries, Korvo code
# generator, tool support) against every lib{clang,LLVM}*.a archive of the
# installed LLVM 14 in one group, as a position-independent executable
# with the host compiler's usual options.  Links with a saved baseline
# varn and the current one in turn (RUNS each, default 5), prints the
# median wall time and user+system CPU time of each, how many times
# faster the current linker is by each (baseline / current; on a loaded
# machine the CPU times are the steadier) and the peak memory, checks
# that the program runs (--version, one Korvo assembly compared byte for
# byte with BUILD_DIR's clang) and whether both linkers wrote the same
# bytes.
#   varn/bench/static-clang-bench.sh BUILD_DIR [BASELINE_VARN]
# BASELINE_VARN defaults to $VARN_BASELINE, else BUILD_DIR/bin/varn; the
# current linker is $VARN, else BUILD_DIR/bin/varn.
# Each link starts PAUSE seconds (default 3) after the one before, as a
# user's links do: a virtual machine hands the memory an ended link freed
# back to its host within a few seconds, and the next link pays for
# getting it again.  PAUSE=0 runs the links back to back, each finding
# the memory of the one before still at hand.
# THP_SETTINGS="always madvise never" repeats the comparison under each
# of these transparent-huge-page settings (root only: it writes
# /sys/kernel/mm/transparent_hugepage/enabled and puts back the setting
# it found when it ends, also on a failure or an interrupt).  Without it
# the system's setting is left alone.
# VARIANTS=1 also links with --gc-sections, --icf=all, --build-id=sha1
# and, when DEBUG_BUILD names a build directory configured with
# CMAKE_BUILD_TYPE=Debug (the same objects built there), its link with
# and without --gdb-index.  Configure that build with
# CMAKE_CXX_FLAGS=-gdwarf-4: the index is built from DWARF 4 units only,
# and gcc 12 writes DWARF 5 by default.
set -euo pipefail
build=$(CDPATH= cd -- "${1:?usage: $0 BUILD_DIR [BASELINE_VARN]}" && pwd)
cur=${VARN:-$build/bin/varn}
base=${2:-${VARN_BASELINE:-$cur}}
runs=${RUNS:-5}
pause=${PAUSE:-3}
[ -x "$cur" ] || { echo "missing $cur (build varn first)" >&2; exit 1; }
[ -x "$base" ] || { echo "missing baseline $base" >&2; exit 1; }
[ -x "$build/bin/clang" ] || { echo "missing $build/bin/clang" >&2; exit 1; }
src=$(CDPATH= cd -- "$(dirname "$0")/../.." && pwd)
llvm=/usr/lib/llvm-14/lib
gcclib=$(dirname "$(gcc -print-libgcc-file-name)")
lib=/usr/lib/x86_64-linux-gnu
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
trap 'exit 130' INT TERM HUP

# The transparent-huge-page settings to measure under; "" is the system's.
thp=/sys/kernel/mm/transparent_hugepage/enabled
settings=("")
if [ -n "${THP_SETTINGS:-}" ]; then
  [ -w "$thp" ] || { echo "THP_SETTINGS needs root and $thp" >&2; exit 1; }
  thp_found=$(sed 's/.*\[\(.*\)\].*/\1/' "$thp")
  trap 'echo "$thp_found" > "$thp"; rm -rf "$tmp"' EXIT
  read -r -a settings <<< "$THP_SETTINGS"
  for t in "${settings[@]}"; do
    case " $(tr -d '[]' < "$thp") " in
      *" $t "*) ;;
      *) echo "unknown transparent-huge-page setting $t" >&2; exit 1 ;;
    esac
  done
fi

# The system libraries the archives need, as shared libraries.
need=""
for pair in xml2:libxml2-dev z3:libz3-dev z:zlib1g-dev tinfo:libncurses-dev \
            ffi:libffi-dev; do
  [ -e "$lib/lib${pair%%:*}.so" ] || need="$need ${pair#*:}"
done
if [ -n "$need" ]; then
  echo "installing$need" >&2
  apt-get install -y -qq $need >&2
fi

# The archives call an optional pass-plugin hook that is not part of them.
cat > "$tmp/hook.cc" <<'EOF'
struct PassPluginInfo { unsigned api; const char *name, *version; void (*reg)(void *); };
PassPluginInfo getPollyPluginInfo() { return {1, "none", "0", [](void *) {}}; }
EOF
g++ -O2 -fPIC -c "$tmp/hook.cc" -o "$tmp/hook.o"

# objects DIR: the input objects of the driver built in DIR.
objects() {
  local d=$1
  ls "$d"/compiler-tools/clang/CMakeFiles/clang_driver.dir/*.o
  find "$d"/korvo-mc/CMakeFiles -path '*LLVMKorvo*' -name '*.o' | sort
  ls "$d"/compiler-tools/KorvoCodeGen/CMakeFiles/LLVMKorvoCodeGen.dir/*.o
  echo "$tmp/hook.o" "$d/lib/libkorvo_llvm_tool_support.a"
}

# linkline DIR OUT EXTRA...: the link line, without the linker.
linkline() {
  local d=$1 out=$2
  shift 2
  local bid=--build-id
  case " $* " in *" --build-id="*) bid= ;; esac
  # shellcheck disable=SC2046
  echo $bid --eh-frame-hdr -m elf_x86_64 --hash-style=gnu --as-needed \
    -dynamic-linker /lib64/ld-linux-x86-64.so.2 -pie "$@" -o "$out" \
    $lib/Scrt1.o $lib/crti.o "$gcclib/crtbeginS.o" -L"$gcclib" -L$lib \
    $(objects "$d") --start-group $llvm/lib{clang,LLVM}*.a --end-group \
    -lxml2 -lz3 -lz -ltinfo -lffi -lstdc++ -lm -lgcc_s -lgcc -lc -lgcc_s -lgcc \
    "$gcclib/crtendS.o" $lib/crtn.o
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# bench NAME DIR EXTRA...: RUNS links by each linker in turn; prints two
# lines and leaves the median wall times in $med_base / $med_cur.
bench() {
  local name=$1 d=$2
  shift 2
  local line
  line=$(linkline "$d" "$tmp/out" "$@")
  : > "$tmp/t.base"
  : > "$tmp/t.cur"
  for ((r = 0; r < runs; r++)); do
    for who in base cur; do
      local ld=$base
      [ $who = cur ] && ld=$cur
      sleep "$pause"
      # shellcheck disable=SC2086
      /usr/bin/time -f '%e %M %U %S' -o "$tmp/time" "$ld" ${line/"$tmp/out"/"$tmp/out.$who"}
      cat "$tmp/time" >> "$tmp/t.$who"
    done
  done
  med_base=$(cut -d' ' -f1 "$tmp/t.base" | median)
  med_cur=$(cut -d' ' -f1 "$tmp/t.cur" | median)
  local mb mc cb cc same=no
  cb=$(awk '{ print $3 + $4 }' "$tmp/t.base" | median)
  cc=$(awk '{ print $3 + $4 }' "$tmp/t.cur" | median)
  mb=$(cut -d' ' -f2 "$tmp/t.base" | sort -n | tail -1)
  mc=$(cut -d' ' -f2 "$tmp/t.cur" | sort -n | tail -1)
  cmp -s "$tmp/out.base" "$tmp/out.cur" && same=yes
  printf '%-22s wall: baseline %6.2fs  current %6.2fs  %5.2fx faster   peak memory: baseline %d MiB  current %d MiB\n' \
    "$name" "$med_base" "$med_cur" "$(echo "$med_base / $med_cur" | bc -l)" \
    $((mb / 1024)) $((mc / 1024))
  printf '%-22s user+sys CPU: baseline %6.2fs  current %6.2fs  %5.2fx faster   size %d MiB  same bytes: %s\n' \
    "" "$cb" "$cc" "$(echo "$cb / $cc" | bc -l)" \
    $(($(stat -c %s "$tmp/out.cur") / 1048576)) $same
}

# check: the current output runs and assembles Korvo code as BUILD_DIR's clang.
check() {
  local bin=$tmp/out.cur ex=$src/compiler-tools/examples/bundle.s
  "$bin" --version > /dev/null
  "$bin" -target korvo-unknown-elf -c "$ex" -o "$tmp/a.o"
  "$build/bin/clang" -target korvo-unknown-elf -c "$ex" -o "$tmp/b.o"
  if cmp -s "$tmp/a.o" "$tmp/b.o"; then
    echo "  output runs; Korvo object identical"
  else
    echo "  output runs; Korvo object DIFFERS" >&2
    exit 1
  fi
}

echo "baseline: $base"
echo "current:  $cur"
echo "median of $runs links each, alternating, each $pause s after the one before;" \
  "peak memory is the largest"
for setting in "${settings[@]}"; do
  if [ -n "$setting" ]; then
    echo "$setting" > "$thp"
    echo "transparent huge pages: $setting"
  else
    echo "transparent huge pages: $(sed 's/.*\[\(.*\)\].*/\1/' "$thp" 2>/dev/null || echo unknown) (the system's)"
  fi
  bench plain "$build"
  check
  plain_base=$med_base plain_cur=$med_cur
  if [ "${VARIANTS:-0}" = 1 ]; then
    rel() { printf '  cost against the plain link: baseline x%.2f  current x%.2f\n' \
      "$(echo "$med_base / $plain_base" | bc -l)" "$(echo "$med_cur / $plain_cur" | bc -l)"; }
    bench --gc-sections "$build" --gc-sections; rel
    bench --icf=all "$build" --icf=all; rel
    bench --build-id=sha1 "$build" --build-id=sha1; rel
    if [ -n "${DEBUG_BUILD:-}" ]; then
      dbg=$(CDPATH= cd -- "$DEBUG_BUILD" && pwd)
      grep -q '^CMAKE_CXX_FLAGS:STRING=.*-gdwarf-4' "$dbg/CMakeCache.txt" ||
        echo "warning: $dbg is not built with -gdwarf-4; --gdb-index indexes" \
          "no DWARF 5 unit" >&2
      bench debug "$dbg"
      dbg_base=$med_base dbg_cur=$med_cur
      bench "debug --gdb-index" "$dbg" --gdb-index
      printf '  cost against the debug link: baseline x%.2f  current x%.2f\n' \
        "$(echo "$med_base / $dbg_base" | bc -l)" "$(echo "$med_cur / $dbg_cur" | bc -l)"
    fi
  fi
done
