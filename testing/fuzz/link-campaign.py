#!/usr/bin/env python3
"""Mutation and generation campaign against the built linker.

Mutates relocatable objects of every back end (header, section headers,
symbols, relocations, sizes and raw bytes), links each mutant in every
link mode and flags any run that ends in an internal error, by a signal,
by the time limit, or that fails and leaves an output file behind.
With --scripts and --option-sets it also links the unchanged objects of
every back end, in every link mode, under generated linker scripts
(link_script_gen.py) and under random sets of the options --help lists.

  testing/fuzz/link-campaign.py [--varn build/bin/varn] [--mutants 300]
      [--scripts N] [--option-sets N] [--seed 1] [--jobs 3] [--keep DIR]
      [--only TARGET,...] [--leave-out OPTION,...] [--address-limit MIB]
      [--differential N] [--clang build/bin/clang] [--replay DIR]
      [SEEDS...]

SEEDS are objects or directories of them (default: the link targets'
corpora under testing/fuzz/corpus). --mutants defaults to 0 when
--scripts or --option-sets is given; --leave-out drops options from
the option sets (a -z keyword as -zKEYWORD). Flagged mutants are kept in DIR
(default build/link-campaign) with the command that failed; a flagged
script or option-set link keeps a directory of its own there, with its
objects, scripts and the command line (cmd) run inside it. --replay DIR
runs the kept directories under DIR again (a directory that holds a cmd
file, or directories of them): the saved cases under
testing/fuzz/regressions/link-campaign are replayed so by ctest. Each
link runs with 2 GiB of address space (--address-limit) and 64 MiB of
file. The exit status is 1 when anything was flagged.

--differential N runs what it links: N generated C and C++ programs
(link_program_gen.py: objects, an archive, a shared library with weak,
versioned, IFUNC and TLS symbols and exceptions, a library referred to
only weakly), program I for back end I modulo the back ends (x86-64
natively; i386, ARM, PowerPC 32, ELFv1 and ELFv2, SPARC 64 and 32 under
qemu-user, with the cross C libraries). Each program is compiled once
and linked plainly and in every option family (--as-needed,
--gc-sections, --icf=all and safe, -pie, its objects in a shared
library, -z now/relro, --hash-style, -E, --rosegment, -static with -N,
-r then a final link, and a mix of several of them); each link runs,
and its stdout and exit status must equal the plain link's (--as-needed
alone may drop the weakly referred library). A plain run must also keep
the flags that hold in
any link (one function's address in every module, weak symbols no one
defines read 0), and every run must print the lines and return the
status its generator knows without any link (the values of its
functions, data, .bss and TLS, constructor order by priority, weak
references, distinct functions at distinct addresses; under --icf=all
functions of one body may share one): the table's "expected" column
counts the runs that did not. Each program index also makes a layout
case (link_layout_gen.py: a freestanding program placed by a random
script or address options, which checks its own data, read-only data
and .bss at run time; the link may refuse it, but a run must pass) and
a misuse case (local-exec TLS against a library's variable, a copy
relocation or canonical PLT entry against a protected symbol, local-exec
TLS code in a shared library on PowerPC: the link must end with status
1 and no output); a second table counts them, and the refusals are
listed by message. A case that differs is kept in DIR with its sources,
objects and links (case.json); --replay links, runs and compares such a
case again, and skips it where its back end's kit is missing.
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import random
import resource
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import link_layout_gen  # noqa: E402
import link_program_gen  # noqa: E402
import link_script_gen  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__))))

EM_386, EM_SPARC, EM_SPARC32PLUS, EM_PPC, EM_PPC64 = 3, 2, 18, 20, 21
EM_SPARCV9, EM_ARM, EM_X86_64, EM_TILEGX, EM_KORVO = 43, 40, 62, 191, 0xBEEB
SHT_SYMTAB, SHT_RELA, SHT_REL = 2, 4, 9

TARGETS = ['x86-64', 'i386', 'korvo', 'sparc32', 'sparc64', 'ppc32',
           'ppc64-elfv1', 'ppc64-elfv2', 'arm', 'thumb', 'armeb', 'tilegx']

MODES = [('plain', []), ('gc-sections', ['--gc-sections']),
         ('icf', ['--gc-sections', '--icf=all']), ('r', ['-r']),
         ('shared', ['-shared']), ('pie', ['-pie'])]

SEED_DIRS = ['link-one', 'relocatable-one', 'gc-sections-link',
             'gc-icf-link', 'arm-object', 'powerpc-opd', 'relobj-read']


class Elf:
    """The parts of a relocatable object the mutator writes."""

    def __init__(self, data):
        self.data = data
        self.is64 = data[4] == 2
        self.end = '<' if data[5] == 1 else '>'
        w = 'Q' if self.is64 else 'I'
        self.word = w
        if self.is64:
            hdr = struct.unpack_from(self.end + 'HHIQQQIHHHHHH', data, 16)
        else:
            hdr = struct.unpack_from(self.end + 'HHIIIIIHHHHHH', data, 16)
        (self.e_type, self.e_machine, _, _, _, self.e_shoff, self.e_flags,
         _, _, _, self.e_shentsize, self.e_shnum, self.e_shstrndx) = hdr
        self.sections = []
        shsize = 64 if self.is64 else 40
        for i in range(self.e_shnum):
            off = self.e_shoff + i * shsize
            if off + shsize > len(data):
                break
            if self.is64:
                f = struct.unpack_from(self.end + 'IIQQQQIIQQ', data, off)
            else:
                f = struct.unpack_from(self.end + 'IIIIIIIIII', data, off)
            self.sections.append((off, f))

    def machine_class(self, name):
        m = self.e_machine
        if m == EM_X86_64:
            return 'x86-64'
        if m == EM_386:
            return 'i386'
        if m == EM_KORVO:
            return 'korvo'
        if m in (EM_SPARC, EM_SPARC32PLUS):
            return 'sparc32'
        if m == EM_SPARCV9:
            return 'sparc64'
        if m == EM_PPC:
            return 'ppc32'
        if m == EM_PPC64:
            v2 = self.end == '<' or (self.e_flags & 3) == 2
            return 'ppc64-elfv2' if v2 else 'ppc64-elfv1'
        if m == EM_ARM:
            if self.end == '>':
                return 'armeb'
            return 'thumb' if 'thumb' in name else 'arm'
        if m == EM_TILEGX:
            return 'tilegx'
        return None

    # Fields as (offset, size in bytes).

    def header_fields(self):
        # e_type, e_shoff, e_flags, e_shentsize, e_shnum, e_shstrndx.
        if self.is64:
            return [(16, 2), (40, 8), (48, 4), (58, 2), (60, 2), (62, 2)]
        return [(16, 2), (32, 4), (36, 4), (46, 2), (48, 2), (50, 2)]

    def section_fields(self, off):
        if self.is64:
            sizes = [4, 4, 8, 8, 8, 8, 4, 4, 8, 8]
        else:
            sizes = [4] * 10
        fields, pos = [], off
        for s in sizes:
            fields.append((pos, s))
            pos += s
        return fields

    def entries(self, types):
        """(section index, offset, entry size, count) of the sections of
        TYPES whose entries lie in the file."""
        out = []
        for i, (_, f) in enumerate(self.sections):
            sh_type, sh_offset, sh_size, sh_entsize = f[1], f[4], f[5], f[9]
            if sh_type in types and sh_entsize and sh_offset < len(self.data):
                count = min(sh_size, len(self.data) - sh_offset) // sh_entsize
                if count:
                    out.append((i, sh_offset, sh_entsize, count))
        return out

    def symbol_count(self):
        syms = self.entries((SHT_SYMTAB,))
        return syms[0][3] if syms else 0


def interesting(rng, width, counts):
    top = (1 << (8 * width)) - 1
    choice = rng.randrange(7)
    if choice == 0:
        return rng.choice([0, 1, 2, 3, 4, 7, 8, 16, top, top >> 1])
    if choice == 1:
        return (1 << rng.randrange(8 * width)) & top
    if choice == 2:
        c = rng.choice(counts) if counts else 0
        return (c + rng.choice([-1, 0, 1])) & top
    if choice == 3:
        return rng.randrange(top + 1)
    if choice == 4:
        return rng.choice([0x7fffffff, 0x80000000, 0xffffffff,
                           0xfffffff0]) & top
    return None  # A change of the current value.


def write_field(rng, buf, end, off, width, counts):
    if off + width > len(buf):
        return
    fmt = end + {1: 'B', 2: 'H', 4: 'I', 8: 'Q'}[width]
    value = interesting(rng, width, counts)
    if value is None:
        cur = struct.unpack_from(fmt, buf, off)[0]
        if rng.randrange(2):
            value = cur ^ (1 << rng.randrange(8 * width))
        else:
            value = (cur + rng.choice([-16, -8, -4, -1, 1, 4, 8, 16])) % (
                1 << (8 * width))
    struct.pack_into(fmt, buf, off, value)


def mutate_once(rng, elf, buf):
    end = elf.end
    nsyms = elf.symbol_count()
    counts = [nsyms, len(elf.sections), elf.e_shnum]
    kind = rng.randrange(11)
    if kind == 0:
        off, width = rng.choice(elf.header_fields())
        write_field(rng, buf, end, off, width, counts)
    elif kind == 10 and len(elf.sections) > 1:
        # A section of a new shape: code with mergeable strings of one
        # byte, or any other section an init, fini or preinit array with
        # its flags unchanged.
        off, f = rng.choice(elf.sections[1:])
        fields = elf.section_fields(off)
        fmt = end + elf.word
        flags_off, entsize_off = fields[2][0], fields[9][0]
        if f[2] & 4 and rng.randrange(2):
            struct.pack_into(fmt, buf, flags_off, f[2] | 0x30)
            if f[9] == 0:
                struct.pack_into(fmt, buf, entsize_off, 1)
        else:
            struct.pack_into(end + 'I', buf, fields[1][0],
                             rng.choice([14, 15, 16]))
    elif kind in (1, 2, 3) and elf.sections:
        off, _ = rng.choice(elf.sections)
        # Type, flags, offset, size, link, info and alignment most often.
        fields = elf.section_fields(off)
        pick = rng.choice([1, 2, 4, 5, 5, 6, 7, 7, 8, 8, 9, 0, 3])
        write_field(rng, buf, end, fields[pick][0], fields[pick][1], counts)
    elif kind in (4, 5):
        syms = elf.entries((SHT_SYMTAB,))
        if not syms:
            return
        _, base, esize, count = rng.choice(syms)
        entry = base + esize * rng.randrange(count)
        if elf.is64:
            fields = [(0, 4), (4, 1), (5, 1), (6, 2), (8, 8), (16, 8)]
        else:
            fields = [(0, 4), (4, 4), (8, 4), (12, 1), (13, 1), (14, 2)]
        off, width = rng.choice(fields)
        if width == 1 and rng.randrange(2):
            # st_info: a type or a binding of the other kinds.
            if off + entry < len(buf):
                b = buf[entry + off]
                if rng.randrange(2):
                    b = (b & 0xf0) | rng.randrange(16)
                else:
                    b = (b & 0x0f) | (rng.randrange(16) << 4)
                buf[entry + off] = b
            return
        write_field(rng, buf, end, entry + off, width, counts)
    elif kind in (6, 7):
        rels = elf.entries((SHT_REL, SHT_RELA))
        if not rels:
            return
        _, base, esize, count = rng.choice(rels)
        entry = base + esize * rng.randrange(count)
        w = 8 if elf.is64 else 4
        what = rng.randrange(4)
        if what == 0:
            write_field(rng, buf, end, entry, w, counts)
        elif what == 3 and esize >= 3 * w:
            write_field(rng, buf, end, entry + 2 * w, w, counts)
        else:
            # The symbol index or the type inside r_info.
            fmt = end + ('Q' if elf.is64 else 'I')
            if entry + 2 * w > len(buf):
                return
            info = struct.unpack_from(fmt, buf, entry + w)[0]
            shift, tmask = (32, 0xffffffff) if elf.is64 else (8, 0xff)
            sym, typ = info >> shift, info & tmask
            if what == 1:
                sym = rng.choice([0, 1, nsyms - 1, nsyms, nsyms + 1,
                                  rng.randrange(max(nsyms, 1)),
                                  (1 << (64 - shift if elf.is64 else 24)) - 1])
                sym &= (1 << (32 if elf.is64 else 24)) - 1
            else:
                typ = rng.choice([0, rng.randrange(256), rng.randrange(64),
                                  rng.randrange(tmask + 1)]) & tmask
            struct.pack_into(fmt, buf, entry + w, (sym << shift) | typ)
    elif kind == 8 and len(buf) > 64:
        pos = rng.randrange(64, len(buf))
        buf[pos] ^= 1 << rng.randrange(8)
    else:
        pos = rng.randrange(len(buf))
        buf[pos] = rng.randrange(256)


def mutant(rng, elf):
    buf = bytearray(elf.data)
    for _ in range(rng.choice([1, 1, 2, 2, 3, 4])):
        mutate_once(rng, elf, buf)
    if rng.randrange(40) == 0:
        del buf[rng.randrange(len(buf) + 1):]
    return bytes(buf)


# The address space of one link, in MiB (0 for no limit: a sanitized
# linker reserves more for its shadow memory).
ADDRESS_LIMIT_MB = 2048


def limits():
    # A hostile layout must not take the machine: 2 GB of address space,
    # 64 MB of file (the seeds' outputs are tiny); core dumps off.
    if ADDRESS_LIMIT_MB:
        limit = ADDRESS_LIMIT_MB << 20
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    run_limits()


def run_link(cmd, workdir, timeout, out):
    """Runs CMD in WORKDIR and classifies it: ok, error, internal,
    signal NAME, timeout or output-left (OUT stayed after a failure)."""
    if os.path.lexists(out):
        os.unlink(out)
    try:
        p = subprocess.run(cmd, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                           timeout=timeout, preexec_fn=limits, cwd=workdir)
    except subprocess.TimeoutExpired:
        return 'timeout', ''
    err = p.stderr.decode('utf-8', 'replace')
    left = os.path.lexists(out)
    if left:
        os.unlink(out)
    if 'internal error' in err:
        return 'internal', err
    if p.returncode < 0:
        return 'signal ' + signal.Signals(-p.returncode).name, err
    if p.returncode != 0 and left:
        return 'output-left', err
    return ('ok' if p.returncode == 0 else 'error'), err


def link(varn, obj, mode_args, extra, workdir, timeout):
    out = os.path.join(workdir, 'out')
    cmd = [varn, '-o', out] + mode_args + extra + [obj]
    result, err = run_link(cmd, workdir, timeout, out)
    return result, cmd, err


def run_target(args, target, seeds):
    rng = random.Random('%s:%s' % (args.seed, target))
    parsed = []
    for name, data in seeds:
        try:
            parsed.append(Elf(data))
        except struct.error:
            pass
    counts = {}
    flagged = []
    workdir = tempfile.mkdtemp(prefix='link-campaign-')
    try:
        for i in range(args.mutants):
            elf = rng.choice(parsed)
            data = mutant(rng, elf)
            obj = os.path.join(workdir, 'in.o')
            with open(obj, 'wb') as f:
                f.write(data)
            # Half the links allow undefined symbols and so go further.
            extra = ['--unresolved-symbols=ignore-all'] if i % 2 else []
            for mode, mode_args in MODES:
                result, cmd, err = link(args.varn, obj, mode_args, extra,
                                        workdir, args.timeout)
                key = result.split()[0]
                counts[key] = counts.get(key, 0) + 1
                if key in ('ok', 'error'):
                    continue
                digest = hashlib.sha1(data).hexdigest()[:12]
                keep = os.path.join(args.keep, target)
                os.makedirs(keep, exist_ok=True)
                path = os.path.join(keep, '%s-%s.o' % (digest, mode))
                with open(path, 'wb') as f:
                    f.write(data)
                line = [l for l in err.splitlines()
                        if 'internal error' in l] or err.splitlines()[-1:]
                flagged.append((target, mode, result, path,
                                line[0] if line else ''))
                with open(path + '.cmd', 'w') as f:
                    f.write(' '.join(cmd[:-1] + [path]) + '\n' + err)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    return target, counts, flagged


def load_seeds(paths):
    seeds = {t: [] for t in TARGETS}
    seen = set()
    files = []
    for p in paths:
        if os.path.isdir(p):
            for d, _, names in sorted(os.walk(p)):
                files += [os.path.join(d, n) for n in sorted(names)]
        else:
            files.append(p)
    for f in files:
        with open(f, 'rb') as fh:
            data = fh.read()
        if len(data) < 64 or data[:4] != b'\x7fELF' or data[4] not in (1, 2):
            continue
        digest = hashlib.sha1(data).digest()
        if digest in seen:
            continue
        try:
            elf = Elf(data)
        except struct.error:
            continue
        if elf.e_type != 1 or not elf.sections:
            continue
        t = elf.machine_class(os.path.basename(f))
        if t is not None:
            seen.add(digest)
            seeds[t].append((f, data))
    return seeds


def flagged_line(err):
    """The line of ERR that tells what went wrong."""
    line = [l for l in err.splitlines()
            if 'internal error' in l] or err.splitlines()[-1:]
    return line[0] if line else ''


def clear(workdir):
    for name in os.listdir(workdir):
        path = os.path.join(workdir, name)
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path, ignore_errors=True)
        else:
            os.unlink(path)


# What a link may write beside its output (a map, symbol counts): a
# failed link may leave them, they are removed before the next one.
SIDE_OUTPUTS = ['map.out']


def generated_case(args, kind, index, target, seeds, help_opts, emuls,
                   workdir):
    """Links the objects of one generated script or option set of TARGET
    in every mode; the results by mode and the flagged links."""
    rng = random.Random('%s:%s:%d' % (args.seed, kind, index))
    clear(workdir)
    objects = []
    # Objects of one machine, class and byte order.
    first = rng.choice(seeds)[1]
    alike = [s for s in seeds if s[1][4:6] == first[4:6] and
             s[1][18:20] == first[18:20]]
    for path, data in rng.sample(alike, min(len(alike),
                                            rng.choice([1, 1, 2, 2, 3]))):
        name = os.path.basename(path)
        while any(name == n for n, _ in objects):
            name = 'x' + name
        with open(os.path.join(workdir, name), 'wb') as f:
            f.write(data)
        objects.append((name, data))
    gen = link_script_gen.Script_gen(rng, objects)
    files = {}
    extra = []
    wrap = None
    if kind == 'script':
        files['fuzz.t'] = gen.script()
        files.update(gen.includes)
        # Most scripts come through -T, some as input files.
        k = rng.randrange(8)
        if 'VERSION' in files['fuzz.t'] or 'INCLUDE' in files['fuzz.t']:
            k = 0
        extra = (['-T', 'fuzz.t'] if k < 5 else
                 ['--script=fuzz.t'] if k < 6 else ['fuzz.t'])
    else:
        og = link_script_gen.Option_gen(rng, help_opts, emuls, gen)
        extra = og.option_set()
        if rng.random() < 0.2:
            extra += ['-T', og.file_arg('-T')]
        files.update(og.files)
        wrap = og.wrap
    for name, text in files.items():
        with open(os.path.join(workdir, name), 'w') as f:
            f.write(text)
    # Half the links allow undefined symbols and so go further.
    undefined = ['--unresolved-symbols=ignore-all'] if rng.randrange(2) \
        else []
    inputs = [n for n, _ in objects]
    if wrap:
        inputs = [wrap[0]] + inputs + [wrap[1]]
    results = []
    flagged = []
    for mode, mode_args in MODES:
        cmd = ['varn', '-o', 'out'] + mode_args + undefined + extra + inputs
        result, err = run_link([args.varn] + cmd[1:], workdir, args.timeout,
                               os.path.join(workdir, 'out'))
        for n in SIDE_OUTPUTS:
            if os.path.lexists(os.path.join(workdir, n)):
                os.unlink(os.path.join(workdir, n))
        results.append((mode, result.split()[0]))
        if result in ('ok', 'error'):
            continue
        keep = os.path.join(args.keep, '%s-%s-%d-%s' % (kind, target, index,
                                                        mode))
        shutil.rmtree(keep, ignore_errors=True)
        shutil.copytree(workdir, keep, symlinks=True)
        with open(os.path.join(keep, 'cmd'), 'w') as f:
            f.write(shlex.join(cmd) + '\n')
        with open(os.path.join(keep, 'stderr'), 'w') as f:
            f.write(err)
        flagged.append((target, mode, result, keep, flagged_line(err)))
    return results, flagged


def run_cases(case, indices):
    """Runs CASE(index, workdir) for INDICES in one scratch directory:
    the counts of its results by mode and what it flagged."""
    counts = {}
    flagged = []
    workdir = tempfile.mkdtemp(prefix='link-campaign-')
    try:
        for i in indices:
            results, f = case(i, workdir)
            for mode, key in results:
                c = counts.setdefault(mode, {})
                c[key] = c.get(key, 0) + 1
            flagged += f
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    return counts, flagged


def run_generated(args, kind, target, indices, seeds, help_opts, emuls):
    counts, flagged = run_cases(
        lambda i, workdir: generated_case(args, kind, i, target, seeds,
                                          help_opts, emuls, workdir),
        indices)
    return kind, target, len(indices), counts, flagged


def replay(args):
    """Runs every kept case under args.replay again; 1 when any is still
    flagged."""
    cases = []
    for d, _, names in sorted(os.walk(args.replay)):
        if 'cmd' in names or 'case.json' in names:
            cases.append(d)
    if not cases:
        print('no cases under ' + args.replay, file=sys.stderr)
        return 1
    bad = 0
    for case in cases:
        if not os.path.exists(os.path.join(case, 'cmd')):
            result = replay_differential(args, case)
            if result != 'same' and not result.startswith('skipped'):
                bad += 1
            print('%-12s %s' % (result, case))
            continue
        with open(os.path.join(case, 'cmd')) as f:
            cmd = shlex.split(f.read())
        work = tempfile.mkdtemp(prefix='link-campaign-replay-')
        try:
            for name in os.listdir(case):
                if name not in ('cmd', 'stderr'):
                    shutil.copy2(os.path.join(case, name), work)
            result, err = run_link([args.varn] + cmd[1:], work, args.timeout,
                                   os.path.join(work, 'out'))
        finally:
            shutil.rmtree(work, ignore_errors=True)
        if result not in ('ok', 'error'):
            bad += 1
        print('%-12s %s: %s' % (result, case, flagged_line(err)
                                if result not in ('ok', 'error') else ''))
    print('%d cases, %d flagged' % (len(cases), bad))
    return 1 if bad else 0


# The differential mode: generated programs linked plainly and with
# the option sets users choose, run, and their outputs compared.

# Family -> variants; a variant is (arguments of every link, arguments
# of the program's link only, how the program is made).
DIFF_FAMILIES = [
    ('as-needed', [(['--as-needed'], [], 'exec')]),
    ('gc-sections', [(['--gc-sections'], [], 'exec')]),
    ('icf=all', [(['--icf=all'], [], 'exec'),
                 (['--icf=all', '--gc-sections'], [], 'exec')]),
    ('icf=safe', [(['--icf=safe'], [], 'exec'),
                  (['--icf=safe', '--gc-sections'], [], 'exec')]),
    ('pie', [([], [], 'pie'), (['-z', 'now'], [], 'pie')]),
    ('shared', [([], [], 'shared-app')]),
    ('z now/relro', [(['-z', 'now'], [], 'exec'),
                     (['-z', 'relro'], [], 'exec'),
                     (['-z', 'now', '-z', 'relro'], [], 'exec'),
                     (['-z', 'norelro'], [], 'exec')]),
    ('hash-style', [(['--hash-style=sysv'], [], 'exec'),
                    (['--hash-style=gnu'], [], 'exec'),
                    (['--hash-style=both'], [], 'exec')]),
    ('-E', [([], ['-E'], 'exec')]),
    ('rosegment', [(['--rosegment'], [], 'exec')]),
    ('static', [([], [], 'static'), ([], ['-N'], 'static'),
                ([], ['--rosegment'], 'static'),
                ([], ['-N', '--rosegment', '-Ttext=0x10000000'], 'static')]),
    ('-r', [([], [], 'r')]),
    # Several of the options above at once (diff_mixed).
    ('mixed', []),
]


def diff_mixed(rng, pic):
    """A variant of two to four of the options of the families above."""
    picks = [['--as-needed'], ['--gc-sections'],
             [rng.choice(['--icf=all', '--icf=safe'])], ['-z', 'now'],
             ['-z', rng.choice(['relro', 'norelro'])],
             ['--hash-style=' + rng.choice(['sysv', 'gnu', 'both'])],
             ['--rosegment'], ['-E']]
    every, own = [], []
    for o in rng.sample(picks, rng.randrange(2, 5)):
        (own if o == ['-E'] else every).extend(o)
    return every, own, rng.choice(['exec', 'pie']) if pic else 'exec'


def run_limits():
    # The limits of a link but the address space: qemu reserves the
    # whole 32-bit space for a 32-bit guest.
    resource.setrlimit(resource.RLIMIT_FSIZE, (64 << 20, 64 << 20))
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def diff_run(cmd, env, cwd, timeout):
    """Runs a generated program: (status, stdout, stderr); the status
    is 'timeout' or 'signal NAME' when it did not exit."""
    try:
        p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           stdin=subprocess.DEVNULL, timeout=timeout, env=env,
                           cwd=cwd, preexec_fn=run_limits)
    except subprocess.TimeoutExpired:
        return 'timeout', '', ''
    out = p.stdout.decode('utf-8', 'replace')
    err = p.stderr.decode('utf-8', 'replace')
    if p.returncode < 0:
        return 'signal ' + signal.Signals(-p.returncode).name, out, err
    return str(p.returncode), out, err


def diff_steps(kit, prog, objs, kind, every, own):
    """The links (argument lists without the linker, run inside the
    option set's directory) that make the program 'prog' and its
    libraries; objects are in the directory above."""
    up = ['../' + o for o in objs['main'] + objs['app']]
    libs_of = []
    steps = []
    if kind != 'static':
        script = ['--version-script=../lib.map'] if prog.version_script \
            else []
        steps.append(every + kit.link_args(
            'shared', 'libg.so', ['-soname=libg.so'] + script +
            ['../' + o for o in objs['lib']], prog.cxx))
        libs_of = ['libg.so']
        if objs['weaklib']:
            steps.append(every + kit.link_args(
                'shared', 'libw.so', ['-soname=libw.so'] +
                ['../' + o for o in objs['weaklib']], False))
            libs_of.append('libw.so')
    if kind == 'static':
        steps.append(every + own + kit.link_args(
            'static', 'prog', up + ['../libar.a'] +
            ['../' + o for o in objs['lib'] + objs['weaklib']], prog.cxx))
    elif kind == 'shared-app':
        app = ['../' + o for o in objs['app']]
        steps.append(every + kit.link_args(
            'shared', 'libapp.so', ['-soname=libapp.so'] + app +
            ['../libar.a'] + libs_of, prog.cxx))
        steps.append(every + own + kit.link_args(
            'pie', 'prog', ['../' + o for o in objs['main']] +
            ['libapp.so'] + libs_of, prog.cxx))
    elif kind == 'r':
        steps.append(every + ['-r', '-o', 'all.o'] + up)
        steps.append(own + kit.link_args(
            'exec', 'prog', ['all.o', '../libar.a'] + libs_of, prog.cxx))
    else:
        steps.append(own + every + kit.link_args(
            kind, 'prog', up + ['../libar.a'] + libs_of, prog.cxx))
    return steps


def varn_step(varn, args, cwd, timeout):
    """One link of a generated case in CWD, under the run limits: the
    finished process, or None past TIMEOUT."""
    try:
        return subprocess.run([varn] + args, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE,
                              stdin=subprocess.DEVNULL, timeout=timeout,
                              preexec_fn=limits, cwd=cwd)
    except subprocess.TimeoutExpired:
        return None


def diff_link_and_run(varn, kit, steps, cwd, scratch, timeout):
    """Runs STEPS in CWD and then the program: ('link', stderr) when a
    link fails, else (status, stdout, stderr) of the run."""
    os.makedirs(cwd, exist_ok=True)
    for st in steps:
        p = varn_step(varn, st, cwd, timeout)
        if p is None:
            return ('link timeout', ' '.join(st), '')
        err = p.stderr.decode('utf-8', 'replace')
        if p.returncode != 0 or 'internal error' in err:
            return ('link %s' % p.returncode, flagged_line(err) or err[-300:],
                    '')
    cmd, env = kit.run_cmd(os.path.join(cwd, 'prog'), cwd, scratch)
    return diff_run(cmd, env, cwd, timeout)


def diff_ran(result):
    """Whether a program ran to its end: it returns a number below 61
    after its last line."""
    status, out = result[0], result[1]
    return status.isdigit() and int(status) < 61 and out.startswith(
        'm0_') and '\nend ' in out


def diff_expected(adjusted, ref_out):
    """REF_OUT with the lines ADJUSTED ((old, new) pairs) replaced."""
    lines = ref_out.split('\n')
    for old, new in adjusted:
        lines = [new if l == old else l for l in lines]
    return '\n'.join(lines)


def compile_retrying(cmd, cwd, attempts):
    """Runs the compile CMD in CWD: None when it succeeds, else the
    command and its error. The compiler may be rebuilt under a long run,
    so a failure is tried again, ATTEMPTS times in all."""
    for attempt in range(attempts):
        if attempt:
            time.sleep(20)
        try:
            p = subprocess.run(cmd, cwd=cwd, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
            err = p.stderr.decode('utf-8', 'replace')
            if p.returncode == 0:
                return None
        except OSError as e:
            err = str(e)
    return ' '.join(cmd) + '\n' + err[-2000:]


def diff_compile(args, kit, prog, work):
    """Compiles the program's sources in WORK once; the objects by
    module, or None with the error."""
    objs = {'main': [], 'app': [], 'archive': [], 'lib': [], 'weaklib': []}
    # The libraries' objects are always position-independent.
    lib_flags = [f for f in prog.flags if f not in ('-fno-pic', '-fno-pie')]
    if '-fPIC' not in lib_flags:
        lib_flags.append('-fPIC')
    for group in ('main', 'app', 'archive', 'lib', 'weaklib'):
        for src in getattr(prog, group):
            cxx = src.endswith('.cc')
            obj = src.rsplit('.', 1)[0] + '.o'
            flags = lib_flags if group in ('lib', 'weaklib') else prog.flags
            cmd = kit.compiler(args.clang, cxx) + ['-c'] + flags + [
                '-w', src, '-o', obj]
            err = compile_retrying(cmd, work, 6)
            if err is not None:
                return None, err
            objs[group].append(obj)
    link_program_gen.write_archive(os.path.join(work, 'libar.a'),
                                   [os.path.join(work, o)
                                    for o in objs['archive']])
    if prog.version_script:
        with open(os.path.join(work, 'lib.map'), 'w') as f:
            f.write(prog.version_script)
    return objs, ''


def diff_save(args, kit, work, case_name, ref, var, family, ref_result,
              var_result, adjusted=(), prog=None):
    """Keeps a differing case: its sources, objects, the links of the
    plain and the other option set, and what each run gave."""
    keep = os.path.join(args.keep, case_name)
    shutil.rmtree(keep, ignore_errors=True)
    os.makedirs(keep)
    for name in os.listdir(work):
        path = os.path.join(work, name)
        if os.path.isfile(path):
            shutil.copy2(path, keep)
    case = {'target': kit.name, 'family': family,
            'adjusted': [list(x) for x in adjusted],
            'plain': ref, 'variant': var,
            'plain-result': list(ref_result), 'variant-result':
            list(var_result)}
    if prog is not None:
        # What the program must print however it is linked.
        case['expected'] = [list(x) for x in prog.expected]
        case['status'] = prog.status
    with open(os.path.join(keep, 'case.json'), 'w') as f:
        json.dump(case, f, indent=1)
    return keep


def diff_program(args, kit, index, work):
    """One generated program of KIT in every option family: rows of
    (family, result) and the cases kept."""
    rng = random.Random('%s:diff:%s:%d' % (args.seed, kit.name, index))
    clear(work)
    prog = link_program_gen.generate(rng, kit)
    for name, text in prog.files.items():
        with open(os.path.join(work, name), 'w') as f:
            f.write(text)
    objs, err = diff_compile(args, kit, prog, work)
    if objs is None:
        # The sources are kept; the work directory is reused.
        keep = os.path.join(args.keep, 'diff-%s-%d-compile' % (kit.name,
                                                               index))
        shutil.rmtree(keep, ignore_errors=True)
        shutil.copytree(work, keep, symlinks=True)
        return [('plain', 'compile')], [(kit.name, 'compile', 'compile', keep,
                                         err.splitlines()[-1])]
    ref_steps = diff_steps(kit, prog, objs, 'exec', [], [])
    ref = diff_link_and_run(args.varn, kit, ref_steps,
                            os.path.join(work, 'plain'), work, args.timeout)
    if not diff_ran(ref):
        # The reference itself does not run.
        res, result, line = 'ref-failed', ref[0], ref[1][-200:]
    else:
        # It runs, but perhaps not as it must.
        bad = link_program_gen.broken(ref[1])
        res = result = 'invariant' if bad else 'same'
        line = bad[0] if bad else ''
        if not bad:
            line = link_program_gen.unexpected(prog.expected, prog.status,
                                               [], [], ref[0], ref[1])
            res = result = 'expected' if line else 'same'
    rows = [('plain', res)]
    kept = []
    if res != 'same':
        path = diff_save(args, kit, work, 'diff-%s-%d-plain' % (kit.name,
                                                                index),
                         ref_steps, [], 'plain', ref, ('', '', ''),
                         prog=prog)
        kept.append((kit.name, 'plain', result, path, line))
        if res == 'ref-failed':
            return rows, kept
    for family, variants in DIFF_FAMILIES:
        every, own, kind = (rng.choice(variants) if variants else
                            diff_mixed(rng, prog.pic))
        if kind in ('pie', 'shared-app') and not prog.pic:
            continue
        steps = diff_steps(kit, prog, objs, kind, every, own)
        # --as-needed may drop the library referred to only weakly.
        adjust = 'as-needed' if '--as-needed' in every else family
        d = os.path.join(work, 'v-' + family.replace('/', '-'))
        got = diff_link_and_run(args.varn, kit, steps, d, work, args.timeout)
        adjusted = prog.adjusted.get(adjust, [])
        want = diff_expected(adjusted, ref[1])
        wrong = ''
        if got[0].startswith('link'):
            res = 'link-failed'
        else:
            wrong = link_program_gen.unexpected(
                prog.expected, prog.status, adjusted, every + own, got[0],
                got[1])
            opts = every + own
            res = ('expected' if wrong else 'same' if
                   (got[0], link_program_gen.masked(prog.expected, opts,
                                                    got[1])) ==
                   (ref[0], link_program_gen.masked(prog.expected, opts,
                                                    want)) else 'differ')
        rows.append((family, res))
        if res != 'same':
            name = 'diff-%s-%d-%s' % (kit.name, index,
                                      family.replace('/', '-').strip('-'))
            path = diff_save(args, kit, work, name, ref_steps, steps, family,
                             ref, got, adjusted, prog)
            if res == 'link-failed':
                line = got[1][-200:]
            elif wrong:
                line = wrong
            else:
                new = [l for l in got[1].split('\n')
                       if l not in want.split('\n')]
                line = ('printed "%s"' % new[0] if new else
                        'status %s, plain %s' % (got[0], ref[0]))
                line += (' ' + got[2][-120:]) if got[2] else ''
            kept.append((kit.name, family, res + ' ' + got[0], path, line))
        shutil.rmtree(d, ignore_errors=True)
    return rows, kept


# The families of freestanding programs placed by scripts and
# options, and of links that must fail; their results.
CHECK_FAMILIES = ['layout', 'misuse']
CHECK_COLS = ['refused', 'ran', 'wrong', 'linked', 'fault']


def check_compile(args, kit, work, sources):
    """Compiles SOURCES ((name, flags) in WORK): the objects, or None
    with the error."""
    objs = []
    for src, flags in sources:
        obj = src.rsplit('.', 1)[0] + '.o'
        cmd = kit.compiler(args.clang, False) + flags + ['-c', src, '-o',
                                                          obj]
        err = compile_retrying(cmd, work, 3)
        if err is not None:
            return None, err
        objs.append(obj)
    return objs, ''


def load_segments(path):
    """The (address, memory size, file size) of each PT_LOAD of the
    program at PATH."""
    with open(path, 'rb') as f:
        d = f.read()
    is64, end = d[4] == 2, '<' if d[5] == 1 else '>'
    if is64:
        phoff = struct.unpack_from(end + 'Q', d, 32)[0]
        phentsize, phnum = struct.unpack_from(end + 'HH', d, 54)
    else:
        phoff = struct.unpack_from(end + 'I', d, 28)[0]
        phentsize, phnum = struct.unpack_from(end + 'HH', d, 42)
    segs = []
    for i in range(phnum):
        o = phoff + i * phentsize
        if is64:
            t, _, _, va, _, fs, ms = struct.unpack_from(end + 'IIQQQQQ', d,
                                                        o)
        else:
            t, _, va, _, fs, ms = struct.unpack_from(end + 'IIIIII', d, o)
        if t == 1 and ms:
            segs.append((va, ms, fs))
    return segs


def shared_page(path, page):
    """Two load segments of PATH that meet on one PAGE, as a text, or
    ''. The loader maps each whole page of a segment: the later one
    takes the page."""
    try:
        segs = sorted(load_segments(path))
    except (OSError, struct.error):
        return ''
    shared = [(f != 0, a, n, b, m, f)
              for (a, n, _), (b, m, f) in zip(segs, segs[1:])
              if (a + n - 1) // page == b // page]
    if not shared:
        return ''
    # Zero-filled memory on the page of another segment first.
    _, a, n, b, m, f = min(shared)
    return 'segments [0x%x, 0x%x) and [0x%x, 0x%x)%s share a page' % (
        a, a + n, b, b + m, '' if f else ' (no file contents)')


def check_links(varn, kit, c, work, timeout):
    """Links and runs a layout or misuse case C (as case.json holds it)
    in WORK: (result, what happened); the result is one of CHECK_COLS."""
    last = len(c['steps']) - 1
    for i, st in enumerate(c['steps']):
        out = os.path.join(work, st[st.index('-o') + 1])
        if os.path.lexists(out):
            os.unlink(out)
        p = varn_step(varn, st, work, timeout)
        if p is None:
            return 'fault', 'link timeout'
        err = p.stderr.decode('utf-8', 'replace')
        line = flagged_line(err)
        if 'internal error' in err or p.returncode < 0:
            return 'fault', 'link status %d: %s' % (p.returncode, line)
        if p.returncode and os.path.lexists(out):
            return 'fault', 'output left by a failed link: ' + line
        if p.returncode and (i < last or p.returncode != 1):
            return 'fault', 'link status %d: %s' % (p.returncode, line)
        if p.returncode:
            # A layout may be refused; a misuse must be.
            return 'refused', line
    if c['family'] == 'misuse' and c.get('shared-only'):
        return 'linked', 'the shared library linked with status 0'
    cmd, env = kit.run_cmd(os.path.join(work, 'prog'), work, work)
    if c['family'] == 'layout' and kit.emulator:
        cmd, env = [kit.emulator, os.path.join(work, 'prog')], None
    status, out, err = diff_run(cmd, env, work, timeout)
    if c['family'] == 'misuse':
        return 'linked', 'linked with status 0, ran: status %s' % status
    if status == '0':
        return 'ran', ''
    check = int(status) - link_layout_gen.CHECK_BASE - 1 \
        if status.isdigit() else -1
    page = shared_page(os.path.join(work, 'prog'),
                       8192 if kit.name.startswith('sparc') else 4096)
    page = ' (%s)' % page if page else ''
    if 0 <= check < len(c['checks']):
        return 'wrong', 'check %d failed: %s%s' % (
            check + 1, c['checks'][check], page)
    return 'fault', 'ran: status %s %s%s' % (status, err[-200:], page)


def check_case(args, kit, index, work, family):
    """One layout or misuse case of KIT: its row and what was kept."""
    rng = random.Random('%s:%s:%s:%d' % (args.seed, family, kit.name, index))
    d = os.path.join(work, family)
    os.makedirs(d)
    if family == 'layout':
        case = link_layout_gen.layout_case(rng, kit)
        flags = link_layout_gen.cflags(kit)
        sources = [(src, flags) for src in case.sources]
    else:
        case = link_layout_gen.misuse_case(rng, kit)
        sources = [(src, ['-O2', '-w'] + f) for src, f in case.lib + case.app]
    for name, text in case.files.items():
        with open(os.path.join(d, name), 'w') as f:
            f.write(text)
    objs, err = check_compile(args, kit, d, sources)
    if objs is None:
        keep = os.path.join(args.keep, '%s-%s-%d-compile' % (
            family, kit.name, index))
        shutil.rmtree(keep, ignore_errors=True)
        shutil.copytree(d, keep)
        return [(family, 'fault')], [(kit.name, family, 'compile', keep,
                                      err.splitlines()[-1])]
    c = {'target': kit.name, 'family': family, 'kind': case.kind}
    if family == 'layout':
        c['steps'] = [['-static', '-o', 'prog'] + case.args + objs]
        c['checks'] = case.checks
    else:
        every = rng.choice([[], ['-z', 'now'], ['--gc-sections'],
                            ['--as-needed'], ['-E'], ['--hash-style=gnu'],
                            ['--icf=safe']])
        lib_objs = objs[:len(case.lib)]
        c['steps'] = [every + kit.link_args(
            'shared', 'libmu.so', ['-soname=libmu.so'] + lib_objs[:1],
            False)]
        if case.shared_only:
            c['steps'].append(every + kit.link_args(
                'shared', 'libmt.so', ['-soname=libmt.so'] + lib_objs[1:],
                False))
            c['shared-only'] = True
        else:
            c['steps'].append(every + kit.link_args(
                'exec', 'prog', objs[len(case.lib):] + ['libmu.so'], False))
    result, line = check_links(args.varn, kit, c, d, args.timeout)
    kept = []
    if result in ('wrong', 'linked', 'fault'):
        keep = os.path.join(args.keep, '%s-%s-%d' % (family, kit.name,
                                                     index))
        shutil.rmtree(keep, ignore_errors=True)
        os.makedirs(keep)
        for name in os.listdir(d):
            path = os.path.join(d, name)
            if os.path.isfile(path) and name not in ('prog', 'libmu.so',
                                                     'libmt.so'):
                shutil.copy2(path, keep)
        c['result'] = [result, line]
        with open(os.path.join(keep, 'case.json'), 'w') as f:
            json.dump(c, f, indent=1)
        kept.append((kit.name, family, '%s (%s)' % (result, case.kind),
                     keep, line))
    shutil.rmtree(d, ignore_errors=True)
    rows = [(family, result)]
    if result == 'refused':
        # The message without its numbers, counted apart.
        words = [w for w in line.split() if not any(ch.isdigit()
                                                    for ch in w)]
        rows.append((family + ' refusal', ' '.join(words)[:110]))
    return rows, kept


def run_differential(args, kit, indices):
    def one(i, work):
        try:
            rows, kept = diff_program(args, kit, i, work)
        except OSError as e:
            rows, kept = [('plain', 'compile')], [(kit.name, 'plain', 'error',
                                                   work, str(e))]
        for family in CHECK_FAMILIES:
            try:
                r, k = check_case(args, kit, i, work, family)
            except OSError as e:
                r, k = [(family, 'fault')], [(kit.name, family, 'error',
                                              work, str(e))]
            rows += r
            kept += k
        return rows, kept
    counts, kept = run_cases(one, indices)
    return kit.name, counts, kept


def differential(args):
    kits = [k for k in link_program_gen.kits()
            if not args.only or k.name in args.only.split(',')]
    usable = []
    for k in kits:
        miss = k.missing(args.clang)
        if miss:
            print('%s left out: no %s' % (k.name, ', '.join(miss)),
                  file=sys.stderr)
        else:
            usable.append(k)
    results = []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = []
        # Program I goes to back end I modulo the number of back ends,
        # in chunks so that every job has work to the end.
        for j, k in enumerate(usable):
            indices = list(range(j, args.differential, len(usable)))
            for c in range(0, len(indices), 4):
                futures.append(pool.submit(run_differential, args, k,
                                           indices[c:c + 4]))
        for fut in concurrent.futures.as_completed(futures):
            results.append(fut.result())
    by = {}
    kept = []
    for name, counts, k in results:
        kept += k
        for family, c in counts.items():
            g = by.setdefault((name, family), {})
            for res, v in c.items():
                g[res] = g.get(res, 0) + v
    cols = ['same', 'differ', 'expected', 'link-failed']
    rows = []
    total = {}
    families = ['plain'] + [f for f, _ in DIFF_FAMILIES]
    for k in usable:
        for family in families:
            g = by.get((k.name, family))
            if not g:
                continue
            links = sum(g.get(c, 0) for c in cols)
            runs = g.get('same', 0) + g.get('differ', 0) + g.get(
                'expected', 0)
            bad = g.get('ref-failed', 0) + g.get('compile', 0)
            row = [links + bad + g.get('invariant', 0),
                   runs + g.get('invariant', 0), g.get('same', 0),
                   g.get('differ', 0) + g.get('invariant', 0),
                   g.get('expected', 0), g.get('link-failed', 0) + bad]
            rows.append(['%s %s' % (k.name, family)] + row)
            for i, v in enumerate(row):
                total[i] = total.get(i, 0) + v
    rows.append(['all'] + [total.get(i, 0) for i in range(6)])
    table('Differential: generated programs by back end and option family '
          '(runs compared with the plain link; expected: a run that printed '
          'or returned what the program must not)',
          ['back end, family', 'links', 'runs', 'same', 'differ', 'expected',
           'failed'], rows)
    rows = []
    total = {}
    for k in usable:
        for family in CHECK_FAMILIES:
            g = by.get((k.name, family))
            if not g:
                continue
            row = [sum(g.values())] + [g.get(c, 0) for c in CHECK_COLS]
            rows.append(['%s %s' % (k.name, family)] + row)
            for i, v in enumerate(row):
                total[i] = total.get(i, 0) + v
    rows.append(['all'] + [total.get(i, 0) for i in range(6)])
    table('Layout and misuse families (layout: a run must pass its own '
          'checks or the link refuse; misuse: the link must be refused; '
          'wrong: a check failed at run time, linked: a misuse linked, '
          'fault: an internal error, a crash or a bad status)',
          ['back end, family', 'cases'] + CHECK_COLS, rows)
    for family in CHECK_FAMILIES:
        msgs = {}
        for (name, fam), g in by.items():
            if fam == family + ' refusal':
                for m, v in g.items():
                    msgs[m] = msgs.get(m, 0) + v
        if msgs:
            print('%s refusals by message:' % family)
            for m, v in sorted(msgs.items(), key=lambda x: -x[1])[:8]:
                print('  %5d %s' % (v, m))
    # The kept cases by back end and family: how many, and the first
    # three.
    groups = {}
    for target, family, result, path, line in kept:
        groups.setdefault((target, family), []).append((result, path, line))
    for (target, family), cases in groups.items():
        print('%s %s: %d kept' % (target, family, len(cases)))
        for result, path, line in cases[:3]:
            print('  %s: %s\n    %s' % (result, line.strip().replace(
                '\n', ' | '), path))
    return 1 if kept else 0


def replay_differential(args, case):
    """Links a kept differential case plainly and with its option set,
    runs both and compares; 'same', 'skipped ...' or what differed."""
    with open(os.path.join(case, 'case.json')) as f:
        c = json.load(f)
    kit = [k for k in link_program_gen.kits() if k.name == c['target']][0]
    if c['family'] in CHECK_FAMILIES:
        return replay_check(args, kit, c, case)
    # The case holds its objects: no compiler is needed, only the start
    # files its links name.
    miss = kit.missing(None) + sorted({
        a for st in c['plain'] + c['variant'] for a in st
        if a.startswith('/') and a.endswith('.o') and not os.path.exists(a)})
    if miss:
        return 'skipped (no %s)' % ', '.join(miss)
    work = tempfile.mkdtemp(prefix='link-campaign-replay-')
    try:
        for name in os.listdir(case):
            shutil.copy2(os.path.join(case, name), work)
        ref = diff_link_and_run(args.varn, kit, c['plain'],
                                os.path.join(work, 'plain'), work,
                                args.timeout)
        # A plain link that fails or does not run is flagged even when
        # the variant fails alike.
        if not diff_ran(ref):
            return 'plain: %s %s' % (ref[0], ref[1][-200:] if
                                     ref[0].startswith('link') else '')
        bad = link_program_gen.broken(ref[1])
        if bad:
            return 'plain: ' + bad[0]
        expected = [tuple(x) for x in c.get('expected', [])]
        if expected:
            wrong = link_program_gen.unexpected(expected, c['status'], [],
                                                [], ref[0], ref[1])
            if wrong:
                return 'plain: ' + wrong
        if not c['variant']:
            return 'same'
        got = diff_link_and_run(args.varn, kit, c['variant'],
                                os.path.join(work, 'variant'), work,
                                args.timeout)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    opts = [a for st in c['variant'] for a in st]
    if expected and not got[0].startswith('link'):
        wrong = link_program_gen.unexpected(
            expected, c['status'], c['adjusted'], opts, got[0], got[1])
        if wrong:
            return 'differ: %s %s' % (c['family'], wrong)
    want = diff_expected(c['adjusted'], ref[1])
    if (got[0], link_program_gen.masked(expected, opts, got[1])) == (
            ref[0], link_program_gen.masked(expected, opts, want)):
        return 'same'
    return 'differ: plain %s, %s %s %s' % (ref[0], c['family'], got[0],
                                           got[1][-200:] if
                                           got[0].startswith('link') else '')


def replay_check(args, kit, c, case):
    """A kept layout or misuse case linked and run again."""
    miss = kit.missing(None) if c['family'] == 'misuse' else [
        f for f in [kit.emulator] if f and not os.path.exists(f)]
    if miss:
        return 'skipped (no %s)' % ', '.join(miss)
    work = tempfile.mkdtemp(prefix='link-campaign-replay-')
    try:
        for name in os.listdir(case):
            shutil.copy2(os.path.join(case, name), work)
        result, line = check_links(args.varn, kit, c, work, args.timeout)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if result in ('ran', 'refused'):
        return 'same'
    return '%s: %s' % (result, line)


COLS = ['ok', 'error', 'internal', 'signal', 'timeout', 'output-left']


def table(title, head, rows):
    """Prints ROWS (lists: a name, then numbers) under HEAD."""
    widths = [max(len(str(r[i])) for r in [head] + rows)
              for i in range(len(head))]
    print(title)
    for r in [head] + rows:
        print(' '.join(str(v).ljust(w) if i == 0 else str(v).rjust(w)
                       for i, (v, w) in enumerate(zip(r, widths))))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[1])
    ap.add_argument('--varn', default=os.path.join(ROOT, 'build/bin/varn'))
    ap.add_argument('--mutants', type=int, default=None)
    ap.add_argument('--scripts', type=int, default=0)
    ap.add_argument('--option-sets', type=int, default=0)
    ap.add_argument('--differential', type=int, default=0)
    ap.add_argument('--clang', default=os.path.join(ROOT, 'build/bin/clang'))
    ap.add_argument('--seed', default='1')
    ap.add_argument('--jobs', type=int, default=3)
    ap.add_argument('--timeout', type=float, default=30)
    ap.add_argument('--keep', default=os.path.join(ROOT,
                                                   'build/link-campaign'))
    ap.add_argument('--only', default='')
    ap.add_argument('--replay', default='')
    ap.add_argument('--address-limit', type=int, default=2048,
                    help='address space of one link in MiB, 0 for none')
    ap.add_argument('--leave-out', default='',
                    help='options left out of the option sets, by name '
                    '(-z keywords as -zKEYWORD), comma-separated')
    ap.add_argument('seeds', nargs='*')
    args = ap.parse_args()
    # Compiles and links run in scratch directories.
    args.varn = os.path.abspath(args.varn)
    args.clang = os.path.abspath(args.clang)
    global ADDRESS_LIMIT_MB
    ADDRESS_LIMIT_MB = args.address_limit
    if args.replay:
        return replay(args)
    # A copy of the linker, so that a rebuild during the run changes
    # nothing.
    bindir = tempfile.mkdtemp(prefix='link-campaign-bin-')
    try:
        shutil.copy2(args.varn, os.path.join(bindir, 'varn'))
        args.varn = os.path.join(bindir, 'varn')
        return differential(args) if args.differential else campaign(args)
    finally:
        shutil.rmtree(bindir, ignore_errors=True)


def campaign(args):
    """The mutants and the generated scripts and option sets."""
    if args.mutants is None:
        args.mutants = 0 if args.scripts or args.option_sets else 300
    paths = args.seeds or [os.path.join(ROOT, 'testing/fuzz/corpus', d)
                           for d in SEED_DIRS]
    seeds = load_seeds(paths)
    help_text = subprocess.run([args.varn, '--help'],
                               stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT).stdout.decode()
    help_opts = link_script_gen.parse_help(help_text)
    left_out = [o for o in args.leave_out.split(',') if o]
    help_opts = [(names, arg) for names, arg in help_opts
                 if not any(n in left_out for n in names) and
                 not (names == ['-z'] and
                      '-z' + arg.split('=')[0] in left_out)]
    emuls = link_script_gen.emulations(help_text)
    targets = [t for t in TARGETS
               if not args.only or t in args.only.split(',')]
    missing = [t for t in targets if not seeds[t]]
    if missing:
        print('no seeds for: ' + ', '.join(missing), file=sys.stderr)
        targets = [t for t in targets if seeds[t]]
    results = {}
    generated = []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = []
        for kind, n in (('script', args.scripts),
                        ('options', args.option_sets)):
            # Case I goes to target I modulo the number of targets.
            for j, t in enumerate(targets):
                indices = list(range(j, n, len(targets)))
                if indices:
                    futures.append(pool.submit(
                        run_generated, args, kind, t, indices, seeds[t],
                        help_opts, emuls))
        if args.mutants:
            futures += [pool.submit(run_target, args, t, seeds[t])
                        for t in targets]
        for fut in concurrent.futures.as_completed(futures):
            r = fut.result()
            if len(r) == 3:
                results[r[0]] = (r[1], r[2])
            else:
                generated.append(r)
    all_flagged = []
    if args.mutants:
        rows = []
        total = {c: 0 for c in COLS + ['links']}
        for t in targets:
            counts, flagged = results[t]
            links = sum(counts.values())
            total['links'] += links
            for c in COLS:
                total[c] += counts.get(c, 0)
            rows.append([t, len(seeds[t]), args.mutants, links] +
                        [counts.get(c, 0) for c in COLS])
            all_flagged += flagged
        rows.append(['all', '', args.mutants * len(targets),
                     total['links']] + [total[c] for c in COLS])
        table('Mutants', ['target', 'seeds', 'mutants', 'links'] + COLS,
              rows)
    if generated:
        by_target, by_mode = {}, {}
        for kind, t, n, counts, flagged in generated:
            all_flagged += flagged
            for key, group in ((t, by_target), ):
                g = group.setdefault(key, {'script': 0, 'options': 0})
                g[kind] += n
            for mode, c in counts.items():
                g = by_mode.setdefault(mode, {'script': 0, 'options': 0})
                g[kind] += n
                for key, group in ((t, by_target), (mode, by_mode)):
                    for col, v in c.items():
                        group[key][col] = group[key].get(col, 0) + v
        head = ['scripts', 'option sets', 'links'] + COLS

        def rows_of(group, order):
            rows = []
            total = {}
            for key in order:
                if key not in group:
                    continue
                g = group[key]
                links = sum(g.get(c, 0) for c in COLS)
                row = [g['script'], g['options'], links] + [
                    g.get(c, 0) for c in COLS]
                rows.append([key] + row)
                for i, v in enumerate(row):
                    total[i] = total.get(i, 0) + v
            return rows, total

        rows, total = rows_of(by_target, targets)
        rows.append(['all'] + [total[i] for i in range(len(head))])
        table('Generated scripts and option sets, by back end',
              ['target'] + head, rows)
        rows, total = rows_of(by_mode, [m for m, _ in MODES])
        # Each case is linked in every mode.
        rows.append(['all', rows[0][1], rows[0][2]] +
                    [total[i] for i in range(2, len(head))])
        table('By link mode (each script and option set in every mode)',
              ['mode'] + head, rows)
    for target, mode, result, path, line in all_flagged:
        print('%s %s: %s: %s\n  %s' % (target, mode, result, line, path))
    return 1 if all_flagged else 0


if __name__ == '__main__':
    sys.exit(main())
