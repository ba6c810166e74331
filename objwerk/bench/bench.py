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
"""
import argparse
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


def run_once(path, args, cwd=None):
    """Runs one command with its output discarded; returns the wall time in
    seconds, the peak resident memory in KiB and the exit status."""
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 1)
        os.dup2(devnull, 2)
        try:
            if cwd:
                os.chdir(cwd)
            os.execv(path, [os.path.basename(path)] + args)
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    return time.perf_counter() - start, usage.ru_maxrss, os.waitstatus_to_exitcode(status)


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


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", default=os.path.join(here, "..", "..", "build", "bin"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("suites", nargs="+", choices=sorted(SUITES) + ["shelver"])
    opts = parser.parse_args()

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
