#!/usr/bin/env python3
"""Mutates a Korvo executable (truncations, byte and word overwrites, random
bytes) and runs korvodis, korvocheck and loadbypass on every variant.
Reports runs that die of a signal, hang, or trip a sanitizer.

usage: fuzz-elf.py BIN_DIR SEED_ELF [MAX_VARIANTS]"""
import os, random, shutil, subprocess, sys, tempfile

bindir, seed = sys.argv[1], open(sys.argv[2], 'rb').read()
limit = int(sys.argv[3]) if len(sys.argv) > 3 else 10**9
random.seed(1)
work = tempfile.mkdtemp(prefix='korvo-fuzz-elf-')
env = dict(os.environ, ASAN_OPTIONS='detect_leaks=0')


def variants():
    n = len(seed)
    for i in range(n):
        yield 'trunc%d' % i, seed[:i]
    for i in range(n):
        for v in (0x00, 0xff, 0x80, 0x7f, 0x01):
            b = bytearray(seed)
            b[i] = v
            yield 'b%d=%x' % (i, v), bytes(b)
    for i in range(0, n - 3, 2):
        for v in (b'\xff\xff\xff\xff', b'\x7f\xff\xff\xfc',
                  b'\x80\x00\x00\x00', b'\x00\x00\x10\x00'):
            b = bytearray(seed)
            b[i:i + 4] = v
            yield 'w%d=%s' % (i, v.hex()), bytes(b)
    for k in range(3000):
        b = bytearray(seed)
        for _ in range(random.randint(1, 8)):
            b[random.randrange(n)] = random.randrange(256)
        yield 'rnd%d' % k, bytes(b)


bad = count = 0
path = os.path.join(work, 'in.elf')
for name, data in variants():
    count += 1
    if count > limit:
        break
    runs = [([bindir + '/korvodis', path, '-'], b''),
            ([bindir + '/korvocheck', path], b''),
            ([bindir + '/loadbypass', path], b'0x100\n0x104\n0x108\n')]
    for cmd, stdin in runs:
        with open(path, 'wb') as f:  # loadbypass patches in place
            f.write(data)
        keep = os.path.join(work, '%s-%s' % (os.path.basename(cmd[0]), name))
        try:
            p = subprocess.run(cmd, input=stdin, capture_output=True,
                               timeout=10, env=env)
        except subprocess.TimeoutExpired:
            print('HANG', name, cmd[0], flush=True)
            shutil.copy(path, keep)
            bad += 1
            continue
        err = p.stderr.decode('latin1')
        if p.returncode < 0 or 'Sanitizer' in err or 'runtime error' in err:
            print('CRASH', name, cmd[0], p.returncode, err[:300], flush=True)
            shutil.copy(path, keep)
            bad += 1
print('variants', min(count, limit), 'bad', bad, 'kept in', work)
