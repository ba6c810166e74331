#!/usr/bin/env python3
"""Times the object-file utilities on large host inputs.

Usage: bench.py [--bin DIR] [--runs N] SUITE...
Suites: symlist (symlist -D -C on libLLVM, symlist on libclangSema.a),
tools (size, strings, strings -a), strip (strip -g on a copy of
libclangSema.a, strip on a copy of libLLVM; the copy is made afresh before
each run and not timed), shelver (on a copy of libclangSema.a: x of all
members, rcs rebuilding the archive from them, t, s; each step timed on
its own, its inputs prepared untimed), binview (binview -d on the C library,
binview -t -T -R on libLLVM) and dwarf (binview --dwarf=info,abbrev and
binview --dwarf=rawline,decodedline,loc,Ranges,frames-interp on objects
compiled with g++ -gdwarf-4 -O2 -c from the project's largest C++ sources,
and binview -WF on libLLVM). Each case is run N times with its
output thrown away; the best wall time and the peak resident memory of
the runs are printed.

Usage: bench.py --baseline BUILD [--runs N] [--work DIR] compare [CASE...]
compares the programs of another build (BUILD/bin, e.g. today's main built
in a second tree) with this one's: size over every lib{LLVM,clang}*.a of
LLVM 14, shelver rcs creating archives of 2,000, 4,000 and 16,000 small
generated members, strings on libLLVM and on a clang linked statically
against the LLVM archives (made once with g++ into the work directory),
and strip -g -o on a copy of libstdc++.a. Cases: size, shelver, strings,
strip. The two programs run in turn, N times each (default 5); the
medians of wall and of user+system time and the speed-up (baseline time
over current) are printed, and each case first checks that both write
the same bytes (archives made with the deterministic modifier).
"""
import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

LLVM_SO = "/usr/lib/x86_64-linux-gnu/libLLVM-14.so.1"
SEMA_A = "/usr/lib/llvm-14/lib/libclangSema.a"
LIBC_SO = "/usr/lib/x86_64-linux-gnu/libc.so.6"

class Copy:
    """An operand that is a fresh scratch copy of a file for every run."""

    def __init__(self, path):
        self.path = path


SUITES = {
    "symlist": [
        ("symlist", ["-D", "-C", LLVM_SO]),
        ("symlist", [SEMA_A]),
    ],
    "tools": [
        ("size", [SEMA_A]),
        ("strings", [LLVM_SO]),
        ("strings", ["-a", LLVM_SO]),
    ],
    "strip": [
        ("strip", ["-g", Copy(SEMA_A)]),
        ("strip", [Copy(LLVM_SO)]),
    ],
    "binview": [
        ("binview", ["-d", LIBC_SO]),
        ("binview", ["-t", "-T", "-R", LLVM_SO]),
    ],
    "dwarf": [],
}

# The line, list and frame displays on each object.
DWARF_LATER = "--dwarf=rawline,decodedline,loc,Ranges,frames-interp"


def source_of(arg):
    return arg.path if isinstance(arg, Copy) else arg


def prepare(args, scratch):
    """The arguments with every Copy made into a scratch file."""
    out = []
    for a in args:
        if isinstance(a, Copy):
            dest = os.path.join(scratch, os.path.basename(a.path))
            shutil.copyfile(a.path, dest)
            out.append(dest)
        else:
            out.append(a)
    return out


# The largest C++ sources of the project that build without generated
# headers; their objects are made in a scratch directory.
DWARF_SOURCES = [
    "objwerk/dwarf.cc",
    "objwerk/binview.cc",
    "objwerk/binview-disasm.cc",
    "objwerk/symlist.cc",
    "korvo/simulator/src/instructions.cc",
    "korvo/simulator/src/stack-cache.cc",
]


def dwarf_objects(root, scratch):
    """Compiles DWARF_SOURCES; returns the objects that built."""
    includes = ["objwerk", "korvo/simulator/include", "korvo/simulator/src",
                "testing/support"]
    flags = ["-std=c++17", "-gdwarf-4", "-O2", "-c",
             "-I/usr/include/libiberty"]
    flags += ["-I" + os.path.join(root, d) for d in includes]
    objects = []
    for source in DWARF_SOURCES:
        obj = os.path.join(scratch, os.path.basename(source) + ".o")
        r = subprocess.run(["g++"] + flags + [os.path.join(root, source),
                                               "-o", obj],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if r.returncode == 0:
            objects.append(obj)
    return objects


def spawn(path, args, cwd=None, stdout=None):
    """Runs one command, its standard output to the file stdout (else
    discarded) and its errors discarded; returns the wall time in seconds,
    its resource usage and its exit status."""
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        try:
            out = os.open(stdout or os.devnull, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
            os.dup2(out, 1)
            os.dup2(os.open(os.devnull, os.O_WRONLY), 2)
            if cwd:
                os.chdir(cwd)
            os.execv(path, [os.path.basename(path)] + args)
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    return time.perf_counter() - start, usage, os.waitstatus_to_exitcode(status)


def run_once(path, args, cwd=None):
    """Runs one command with its output discarded; returns the wall time in
    seconds, the peak resident memory in KiB and the exit status."""
    wall, usage, status = spawn(path, args, cwd)
    return wall, usage.ru_maxrss, status


def member_names(archive):
    """Member names of a normal archive, in order (long names resolved)."""
    names, longnames = [], b""
    with open(archive, "rb") as f:
        data = f.read()
    pos = 8
    while pos + 60 <= len(data):
        name = data[pos:pos + 16].rstrip(b" ")
        size = int(data[pos + 48:pos + 58])
        body = data[pos + 60:pos + 60 + size]
        if name == b"//":
            longnames = body
        elif name not in (b"/", b"/SYM64/"):
            if name.startswith(b"/"):
                off = int(name[1:])
                name = longnames[off:longnames.index(b"\n", off)]
            names.append(name.rstrip(b"/").decode())
        pos += 60 + size + (size & 1)
    return names


def bench_shelver(bindir, runs, report):
    path = os.path.join(os.path.abspath(bindir), "shelver")
    if not os.path.exists(SEMA_A):
        print("%-40s skipped (input missing)" % "shelver")
        return
    members = member_names(SEMA_A)
    steps = [
        ("shelver x libclangSema.a", lambda d: ["x", os.path.join(d, "lib.a")], False),
        ("shelver rcs new.a <members>", lambda d: ["rcs", "new.a"] + members, True),
        ("shelver t libclangSema.a", lambda d: ["t", os.path.join(d, "lib.a")], False),
        ("shelver s libclangSema.a", lambda d: ["s", os.path.join(d, "lib.a")], False),
    ]
    for label, make_args, needs_members in steps:
        times, peak, status = [], 0, 0
        for _ in range(runs):
            with tempfile.TemporaryDirectory(prefix="objwerk-bench") as scratch:
                shutil.copyfile(SEMA_A, os.path.join(scratch, "lib.a"))
                if needs_members:
                    run_once(path, ["x", "lib.a"], cwd=scratch)
                t, rss, status = run_once(path, make_args(scratch), cwd=scratch)
            times.append(t)
            peak = max(peak, rss)
        report(label, min(times), peak, status)


# ------------------------------------------------------------ comparisons

LLVM_LIB = "/usr/lib/llvm-14/lib"


def timed(path, args, cwd=None, stdout=None):
    """Runs one command; returns (wall s, user+sys s, exit status)."""
    wall, usage, status = spawn(path, args, cwd, stdout)
    return wall, usage.ru_utime + usage.ru_stime, status


def median(values):
    v = sorted(values)
    n = len(v)
    return v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2


class Comparison:
    def __init__(self, base_bin, cur_bin, runs):
        self.bins = {"baseline": base_bin, "current": cur_bin}
        self.runs = runs
        self.failed = False

    def same(self, label, produce):
        """produce(who) -> bytes written by that side; both must agree."""
        a, b = produce("baseline"), produce("current")
        ok = a == b
        print("%-34s same output: %s (%d bytes)" % (label, "yes" if ok else "NO", len(b)))
        if not ok:
            self.failed = True
        return ok

    def time(self, label, program, make_args, prepare=None, cwd=None, per=None):
        """Alternating runs; make_args(who) gives the arguments, prepare(who)
        runs untimed before each run. Returns the current side's medians."""
        result = {"baseline": ([], []), "current": ([], [])}
        for _ in range(self.runs):
            for who in ("baseline", "current"):
                if prepare:
                    prepare(who)
                wall, cpu, status = timed(os.path.join(self.bins[who], program),
                                          make_args(who), cwd=cwd)
                if status != 0:
                    print("%-34s %s exit status %d" % (label, who, status))
                    self.failed = True
                result[who][0].append(wall)
                result[who][1].append(cpu)
        bw, bc = median(result["baseline"][0]), median(result["baseline"][1])
        cw, cc = median(result["current"][0]), median(result["current"][1])
        print("%-34s baseline %8.3fs cpu %8.3fs   current %8.3fs cpu %8.3fs   "
              "speed-up wall %5.2fx cpu %5.2fx" % (label, bw, bc, cw, cc,
                                                   bw / cw, bc / cc))
        if per:
            print("%-34s per member: baseline %6.1f us   current %6.1f us (cpu)"
                  % ("", bc / per * 1e6, cc / per * 1e6))
        return cw, cc


def read_output(path, args, cwd=None):
    with tempfile.NamedTemporaryFile(prefix="objwerk-bench-out") as f:
        timed(path, args, cwd=cwd, stdout=f.name)
        return open(f.name, "rb").read()


def compare_size(c, work):
    archives = sorted(glob.glob(os.path.join(LLVM_LIB, "libLLVM*.a"))
                      + glob.glob(os.path.join(LLVM_LIB, "libclang*.a")))
    label = "size (%d archives)" % len(archives)
    c.same(label, lambda who: read_output(os.path.join(c.bins[who], "size"), archives))
    c.time(label, "size", lambda who: archives)


def small_members(work, count):
    """count small distinct objects in work/members (made once)."""
    d = os.path.join(work, "members")
    os.makedirs(d, exist_ok=True)
    names = ["m%05d.o" % i for i in range(count)]
    if all(os.path.exists(os.path.join(d, n)) for n in names):
        return d, names
    src = os.path.join(work, "member.c")
    with open(src, "w") as f:
        f.write("int sym_00000_v = 1;\nint sym_00000_f(void) { return sym_00000_v + 2; }\n")
    obj = os.path.join(work, "member.o")
    subprocess.run(["gcc", "-O2", "-c", src, "-o", obj], check=True)
    data = open(obj, "rb").read()
    for i, n in enumerate(names):
        with open(os.path.join(d, n), "wb") as f:
            f.write(data.replace(b"sym_00000", b"sym_%05d" % i))
    return d, names


def compare_shelver(c, work):
    d, names = small_members(work, 16000)
    out = {"baseline": os.path.join(work, "base.a"), "current": os.path.join(work, "cur.a")}

    def remove(who):
        if os.path.exists(out[who]):
            os.unlink(out[who])

    per_member = {}
    for n in (2000, 4000, 16000):
        label = "shelver rcs (%d members)" % n
        files = names[:n]

        def produce(who):
            remove(who)
            timed(os.path.join(c.bins[who], "shelver"), ["rcsD", out[who]] + files, cwd=d)
            return open(out[who], "rb").read()
        c.same(label, produce)
        _, cpu = c.time(label, "shelver", lambda who: ["rcs", out[who]] + files,
                        prepare=remove, cwd=d, per=n)
        per_member[n] = cpu / n
    print("%-34s current time per member at 16,000 over that at 2,000: %.2f"
          % ("", per_member[16000] / per_member[2000]))


def static_clang(work, build):
    """clang linked by g++ against the static LLVM archives (made once)."""
    out = os.path.join(work, "clang-static")
    if os.path.exists(out):
        return out
    objs = sorted(glob.glob(os.path.join(build, "compiler-tools/clang/CMakeFiles/clang_driver.dir/*.o")))
    for root, _, files in os.walk(os.path.join(build, "korvo-mc/CMakeFiles")):
        if "LLVMKorvo" in root:
            objs += sorted(os.path.join(root, f) for f in files if f.endswith(".o"))
    objs += sorted(glob.glob(os.path.join(build, "compiler-tools/KorvoCodeGen/CMakeFiles/LLVMKorvoCodeGen.dir/*.o")))
    hook = os.path.join(work, "hook.cc")
    with open(hook, "w") as f:
        f.write("struct PassPluginInfo { unsigned api; const char *name, *version; void (*reg)(void *); };\n"
                "PassPluginInfo getPollyPluginInfo() { return {1, \"none\", \"0\", [](void *) {}}; }\n")
    archives = sorted(glob.glob(os.path.join(LLVM_LIB, "libclang*.a"))
                      + glob.glob(os.path.join(LLVM_LIB, "libLLVM*.a")))
    cmd = (["g++", "-O2", "-o", out + ".tmp", hook] + objs
           + [os.path.join(build, "lib/libkorvo_llvm_tool_support.a"), "-Wl,--start-group"]
           + archives + ["-Wl,--end-group", "-lxml2", "-lz3", "-lz", "-ltinfo", "-lffi",
                         "-lpthread", "-ldl"])
    print("linking a static clang into %s" % out)
    if subprocess.run(cmd).returncode != 0:
        return None
    os.rename(out + ".tmp", out)
    return out


def compare_strings(c, work, build):
    inputs = [LLVM_SO]
    big = static_clang(work, build)
    if big:
        inputs.append(big)
    for path in inputs:
        label = "strings %s (%d MiB)" % (os.path.basename(path), os.path.getsize(path) >> 20)
        c.same(label, lambda who: read_output(os.path.join(c.bins[who], "strings"), [path]))
        c.time(label, "strings", lambda who: [path])


def compare_strip(c, work):
    lib = subprocess.run(["g++", "-print-file-name=libstdc++.a"], capture_output=True,
                         text=True).stdout.strip()
    copy = os.path.join(work, "libstdc++.a")
    shutil.copyfile(lib, copy)
    out = {"baseline": os.path.join(work, "base-stripped.a"),
           "current": os.path.join(work, "cur-stripped.a")}
    label = "strip -g -o out.a libstdc++.a"

    def produce(who):
        timed(os.path.join(c.bins[who], "strip"), ["-D", "-g", "-o", out[who], copy])
        return open(out[who], "rb").read()
    c.same(label, produce)
    c.time(label, "strip", lambda who: ["-g", "-o", out[who], copy])


def compare(opts, here):
    cur_build = os.path.abspath(os.path.join(opts.bin, ".."))
    base_bin = os.path.join(os.path.abspath(opts.baseline), "bin")
    cases = opts.suites[1:] or ["size", "shelver", "strings", "strip"]
    work = opts.work or tempfile.mkdtemp(prefix="objwerk-compare-")
    os.makedirs(work, exist_ok=True)
    c = Comparison(base_bin, os.path.abspath(opts.bin), opts.runs)
    print("baseline: %s\ncurrent:  %s\nmedians of %d alternating runs each; "
          "speed-up = baseline / current" % (base_bin, os.path.abspath(opts.bin), opts.runs))
    for case in cases:
        if case == "size":
            compare_size(c, work)
        elif case == "shelver":
            compare_shelver(c, work)
        elif case == "strings":
            compare_strings(c, work, cur_build)
        elif case == "strip":
            compare_strip(c, work)
        else:
            print("unknown case %s" % case)
            c.failed = True
    return 1 if c.failed else 0


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", default=os.path.join(here, "..", "..", "build", "bin"))
    parser.add_argument("--runs", type=int, default=None)
    parser.add_argument("--baseline", help="build directory of the programs to compare with")
    parser.add_argument("--work", help="directory for generated inputs (kept)")
    parser.add_argument("suites", nargs="+")
    opts = parser.parse_args()
    if opts.suites[0] == "compare":
        if not opts.baseline:
            parser.error("compare needs --baseline BUILD")
        opts.runs = opts.runs or 5
        return compare(opts, here)
    opts.runs = opts.runs or 3
    for suite in opts.suites:
        if suite not in SUITES and suite != "shelver":
            parser.error("unknown suite %s" % suite)

    root = os.path.join(here, "..", "..")
    objdir = tempfile.TemporaryDirectory(prefix="objwerk-bench-")
    if "dwarf" in opts.suites:
        objects = dwarf_objects(root, objdir.name)
        SUITES["dwarf"] = [("binview", ["--dwarf=info,abbrev", obj])
                           for obj in objects]
        SUITES["dwarf"] += [("binview", [DWARF_LATER, obj]) for obj in objects]
        SUITES["dwarf"].append(("binview", ["-WF", LLVM_SO]))

    print("%-40s %10s %12s %6s" % ("command", "best s", "peak MiB", "exit"))
    def report(label, best, peak, status):
        print("%-40s %10.3f %12.1f %6d" % (label, best, peak / 1024.0, status))

    for suite in opts.suites:
        if suite == "shelver":
            bench_shelver(opts.bin, opts.runs, report)
            continue
        for program, args in SUITES[suite]:
            path = os.path.join(opts.bin, program)
            paths = [source_of(a) for a in args]
            if not all(os.path.exists(a) for a in paths if a.startswith("/")):
                print("%-40s skipped (input missing)" % program)
                continue
            times, peak, status = [], 0, 0
            for _ in range(opts.runs):
                with tempfile.TemporaryDirectory(prefix="objwerk-bench") as scratch:
                    t, rss, status = run_once(path, prepare(args, scratch))
                times.append(t)
                peak = max(peak, rss)
            label = " ".join([program] + [os.path.basename(a) for a in paths])
            size = ""
            if suite == "dwarf":
                size = "  (%d KiB object)" % (os.path.getsize(paths[-1]) // 1024)
            print("%-40s %10.3f %12.1f %6d%s" % (label, min(times), peak / 1024.0, status, size))
    return 0


if __name__ == "__main__":
    sys.exit(main())
