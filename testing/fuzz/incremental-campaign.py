#!/usr/bin/env python3
"""Damaged-base campaign against the built linker's incremental update.

Builds a small x86-64 program whose objects call functions of, and copy
data from, a shared library made by varn -shared, links it with
--incremental-full, then again and again flips 1 to 4 bytes of the base
(mostly in its incremental record sections) and runs varn --incremental
with the same command line, every other time with one object changed.
A run is flagged when it ends in an internal error, by a signal or by the
time limit, when it stops with status 2 but changed the base, or when a
full relink it fell back to gives a program that does not run as it must.

  testing/fuzz/incremental-campaign.py [--varn build/bin/varn] [--bases 20000]
      [--seed 1] [--jobs 4] [--keep DIR] [--gc-sections]

Flagged bases are kept in DIR (default build/incremental-campaign), each
in a directory with the inputs (their times kept) and the reason: the run
is repeated there by copying prog.base to prog and running the command
named in "why". The exit status is 1 when anything was flagged.
"""

import argparse
import collections
import concurrent.futures
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__))))

LIB = '''int libvar = 42;
extern int libalias __attribute__((weak, alias("libvar")));
int other = 5;
int lib_add(int x) { return x + other; }
int lib_mul(int x) { return x * 2; }
'''
MAIN = '''extern int libvar, libalias, other;
int two(void);
int lib_add(int);
void _start(void)
{
  int r = libvar + libalias + lib_add(other) + two();
  __asm__ volatile("syscall" : : "a"(60), "D"(r));
  for (;;) ;
}
'''
TWO = '''int lib_mul(int);
extern int other;
int pad[4] = {%d, 0, 0, 0};
int two(void) { return lib_mul(pad[0]) + other; }
'''
FLAGS = ['-O1', '-fno-pic', '-fno-asynchronous-unwind-tables',
         '-ffreestanding']
# The exit status of the program with two.o's pad[0] at 2 and at 3.
STATUS = {False: 42 + 42 + 10 + 4 + 5, True: 42 + 42 + 10 + 6 + 5}


def setup(varn, d, extra):
    """The program's files in D and its base; the link's arguments."""
    sources = {'lib.c': LIB, 'main.c': MAIN, 'two.c': TWO % 2,
               'two2.c': TWO % 3}
    for name, text in sources.items():
        with open(os.path.join(d, name), 'w') as f:
            f.write(text)
    run = lambda cmd: subprocess.run(cmd, cwd=d, check=True)
    run(['gcc', '-O1', '-fPIC', '-c', 'lib.c'])
    run(['gcc'] + FLAGS + ['-c', 'main.c', 'two.c', 'two2.c'])
    run([varn, '-shared', '-o', 'libv.so', '-soname', 'libv.so', 'lib.o'])
    shutil.copy2(os.path.join(d, 'two.o'), os.path.join(d, 'two1.o'))
    # Nothing on the command line names D: a kept base is repeated
    # elsewhere.
    args = extra + ['-o', 'prog', '--dynamic-linker',
                    '/lib64/ld-linux-x86-64.so.2', '-rpath', '$ORIGIN',
                    'main.o', 'two.o', 'libv.so']
    run([varn, '--incremental-full'] + args)
    with open(os.path.join(d, 'prog'), 'rb') as f:
        return args, f.read()


def record_ranges(image):
    """(offset, size) of the incremental record sections of IMAGE."""
    shoff, = struct.unpack_from('<Q', image, 0x28)
    shnum, shstrndx = struct.unpack_from('<HH', image, 0x3c)
    headers = [struct.unpack_from('<IIQQQQIIQQ', image, shoff + 64 * i)
               for i in range(shnum)]
    names = headers[shstrndx][4]
    ranges = []
    for h in headers:
        name = image[names + h[0]:image.index(b'\0', names + h[0])]
        if name.startswith(b'.gnu_incremental') and h[5] > 0:
            ranges.append((h[4], h[5]))
    return ranges


def campaign(varn, work, count, seed, extra, keep):
    """COUNT damaged bases in WORK; the flagged ones and the outcomes."""
    args, base = setup(varn, work, extra)
    ranges = record_ranges(base)
    rng = random.Random(seed)
    prog = os.path.join(work, 'prog')
    flagged = []
    outcomes = collections.Counter()
    for i in range(count):
        image = bytearray(base)
        for _ in range(rng.randint(1, 4)):
            if rng.random() < 0.8:
                off, size = rng.choice(ranges)
                at = off + rng.randrange(size)
            else:
                at = rng.randrange(len(image))
            image[at] ^= rng.choice([1 << rng.randrange(8),
                                     rng.randrange(1, 256)])
        with open(prog, 'wb') as f:
            f.write(image)
        changed = i % 2 == 1
        two = os.path.join(work, 'two.o')
        shutil.copy2(os.path.join(work, 'two2.o' if changed else 'two1.o'),
                     two)
        if changed:
            os.utime(two, (2000000000 + i, 2000000000 + i))
        cmd = [varn, '--incremental'] + args
        try:
            r = subprocess.run(cmd, cwd=work, capture_output=True, timeout=30)
            status, err = r.returncode, r.stderr.decode(errors='replace')
        except subprocess.TimeoutExpired:
            status, err = 'timeout', ''
        after = None
        if os.path.exists(prog):
            with open(prog, 'rb') as f:
                after = f.read()
        why = None
        if status == 'timeout' or status < 0:
            why = 'signal or time limit (%s)' % status
        elif 'internal error' in err:
            why = 'internal error'
        elif status == 2 and after != bytes(image):
            why = 'status 2 but the base changed'
        elif status == 0 and 'linking with --incremental-full' in err:
            try:
                ran = subprocess.run([prog], capture_output=True,
                                     timeout=10).returncode
            except (OSError, subprocess.TimeoutExpired) as e:
                ran = str(e)
            if ran != STATUS[changed]:
                why = 'the full relink gives a program that exits %s' % ran
        outcomes['status %s' % status] += 1
        if why is None:
            continue
        kept = os.path.join(keep, '%d-%d' % (seed, i))
        os.makedirs(kept, exist_ok=True)
        with open(os.path.join(kept, 'prog.base'), 'wb') as f:
            f.write(image)
        for name in ('main.o', 'two.o', 'libv.so'):
            shutil.copy2(os.path.join(work, name), kept)
        with open(os.path.join(kept, 'why'), 'w') as f:
            f.write('%s\ntwo.o %s\nvarn --incremental %s\n%s\n' % (
                why, 'changed' if changed else 'unchanged',
                ' '.join("'%s'" % w for w in args), err))
        flagged.append('%s: %s' % (kept, why))
    return flagged, outcomes


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[1])
    ap.add_argument('--varn', default=os.path.join(ROOT, 'build/bin/varn'))
    ap.add_argument('--bases', type=int, default=20000)
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--jobs', type=int, default=4)
    ap.add_argument('--keep',
                    default=os.path.join(ROOT, 'build/incremental-campaign'))
    ap.add_argument('--gc-sections', action='store_true')
    a = ap.parse_args()
    # The linker is copied, so that a rebuild during the run does not
    # stop it.
    scratch = tempfile.mkdtemp(prefix='incremental-campaign.')
    varn = os.path.join(scratch, 'varn')
    shutil.copy2(a.varn, varn)
    extra = ['--gc-sections'] if a.gc_sections else []
    per = -(-a.bases // a.jobs)
    flagged = []
    outcomes = collections.Counter()
    try:
        with concurrent.futures.ProcessPoolExecutor(a.jobs) as ex:
            futures = []
            for j in range(a.jobs):
                work = os.path.join(scratch, 'w%d' % j)
                os.makedirs(work)
                n = min(per, a.bases - j * per)
                futures.append(ex.submit(campaign, varn, work, n,
                                         a.seed * 1000 + j, extra, a.keep))
            for f in futures:
                fl, out = f.result()
                flagged += fl
                outcomes.update(out)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    for name, n in sorted(outcomes.items()):
        print('%-12s %d' % (name, n))
    for line in flagged:
        print('flagged', line)
    print('%d damaged bases, %d flagged' % (sum(outcomes.values()),
                                            len(flagged)))
    return 1 if flagged else 0


if __name__ == '__main__':
    sys.exit(main())
