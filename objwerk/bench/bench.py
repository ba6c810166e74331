#!/usr/bin/env python3
"""Times the object-file utilities on large host inputs.

Usage: bench.py [--bin DIR] [--runs N] SUITE...
Suites: symlist (symlist -D -C on libLLVM, symlist on libclangSema.a) and
tools (size, strings, strings -a). Each case is run N times with its
output thrown away; the best wall time and the peak resident memory of
the runs are printed.
"""
import argparse
import os
import sys
import time

LLVM_SO = "/usr/lib/x86_64-linux-gnu/libLLVM-14.so.1"
SEMA_A = "/usr/lib/llvm-14/lib/libclangSema.a"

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
}


def run_once(path, args):
    """Runs one command with its output discarded; returns the wall time in
    seconds, the peak resident memory in KiB and the exit status."""
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 1)
        os.dup2(devnull, 2)
        try:
            os.execv(path, [os.path.basename(path)] + args)
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    return time.perf_counter() - start, usage.ru_maxrss, os.waitstatus_to_exitcode(status)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", default=os.path.join(here, "..", "..", "build", "bin"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("suites", nargs="+", choices=sorted(SUITES))
    opts = parser.parse_args()

    print("%-40s %10s %12s %6s" % ("command", "best s", "peak MiB", "exit"))
    for suite in opts.suites:
        for program, args in SUITES[suite]:
            path = os.path.join(opts.bin, program)
            if not all(os.path.exists(a) for a in args if a.startswith("/")):
                print("%-40s skipped (input missing)" % program)
                continue
            times, peak, status = [], 0, 0
            for _ in range(opts.runs):
                t, rss, status = run_once(path, args)
                times.append(t)
                peak = max(peak, rss)
            label = " ".join([program] + [os.path.basename(a) for a in args])
            print("%-40s %10.3f %12.1f %6d" % (label, min(times), peak / 1024.0, status))
    return 0


if __name__ == "__main__":
    sys.exit(main())
