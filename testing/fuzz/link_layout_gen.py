"""Layout and misuse cases for the link campaign's differential mode.

A layout case is a freestanding program (no C library: `_start` calls
the checks and exits by a system call with their result) placed by a
random linker script or by address options (MEMORY regions with AT>,
-Ttext, -Tdata, -Tbss, --section-start, ALIGN, gaps, NOLOAD). It checks
its own data, read-only data and zero-initialized data, and where they
lie, at run time: it exits 0 when all is well, else with CHECK_BASE plus
the index of the first check that failed (`Layout_case.checks` names
them). Its
segments never share a page with one another, so that a correct linker
makes every layout run (or refuses it with an error).

A misuse case is a program and a shared library that no correct link
can join: local-exec TLS against the library's variable, a copy
relocation or a canonical PLT entry against a protected symbol of the
library, or local-exec TLS code in a shared library (PowerPC). Its link
must fail with status 1 and leave no output.
"""

import link_program_gen

M32 = link_program_gen.M32

# The exit status of check 1 (a failure to load exits with less).
CHECK_BASE = 10

# The system call that ends the program, by back end.
EXIT = {
    'x86-64': 'asm volatile("syscall" : : "a"(60), "D"(c));',
    'i386': 'asm volatile("int $0x80" : : "a"(1), "b"(c));',
    'arm': 'register int r0 asm("r0") = c; register int r7 asm("r7") = 1; '
           'asm volatile("svc #0" : : "r"(r0), "r"(r7));',
    'ppc32': 'register long r0 asm("r0") = 1; register long r3 asm("r3") '
             '= c; asm volatile("sc" : : "r"(r0), "r"(r3));',
    'sparc32': 'register long g1 asm("g1") = 1; register long o0 asm("o0")'
               ' = c; asm volatile("ta 0x10" : : "r"(g1), "r"(o0));',
    'sparc64': 'register long g1 asm("g1") = 1; register long o0 asm("o0")'
               ' = c; asm volatile("ta 0x6d" : : "r"(g1), "r"(o0));',
}
EXIT['ppc64-elfv1'] = EXIT['ppc64-elfv2'] = EXIT['ppc32']

# Sections of the back end's own that a script places beside data.
EXTRA_DATA = {
    'ppc64-elfv1': [('.opd', '*(.opd)'), ('.got', '*(.got) *(.toc)')],
    'ppc64-elfv2': [('.got', '*(.got) *(.toc)')],
}


def cflags(kit):
    f = ['-c', '-O2', '-ffreestanding', '-fno-builtin', '-fno-pic',
         '-fno-stack-protector', '-fno-asynchronous-unwind-tables',
         '-fno-unwind-tables', '-fno-common', '-w']
    if kit.triple is None:
        f += ['-fno-pie', '-fcf-protection=none']
    return f


class Layout_case:
    """One freestanding program and the link that places it."""

    def __init__(self):
        self.files = {}       # name -> text
        self.sources = []     # C sources, compiled with cflags
        self.args = []        # link arguments after the output
        self.checks = []      # check number - 1 -> what it checks
        self.kind = ''        # script or options


class Layout_gen:
    def __init__(self, rng, kit):
        self.rng = rng
        self.kit = kit
        self.c = Layout_case()
        self.body = []        # statements of cmain
        self.defs = []        # definitions by object

    def k(self):
        return self.rng.randrange(1, 1 << 16)

    def check(self, cond, what):
        self.c.checks.append(what)
        self.body.append('  if (!(%s)) return %d;' % (
            cond, CHECK_BASE + len(self.c.checks)))

    fold = staticmethod(link_program_gen.fold)

    def base(self, lo, hi):
        """An address in [LO, HI) MiB, 64 KiB aligned, plus an offset
        inside its page at times."""
        r = self.rng
        a = r.randrange(lo << 4, hi << 4) << 16
        if r.random() < 0.5:
            a += r.randrange(0, 0x1000, 16)
        return a

    def generate(self):
        r = self.rng
        kit = self.kit
        c = self.c
        aligns = ['', ' __attribute__((aligned(8)))',
                  ' __attribute__((aligned(32)))',
                  ' __attribute__((aligned(256)))']
        n_obj = r.randrange(1, 3)
        objs = [[] for _ in range(n_obj)]
        fold_fn = ('static unsigned fold(const volatile unsigned *p, '
                   'unsigned n, unsigned k) { unsigned s = 0; for (unsigned '
                   'i = 0; i < n; i++) s = s * k + p[i]; return s; }\n'
                   'static unsigned any(const volatile unsigned *p, unsigned '
                   'n) { unsigned s = 0; for (unsigned i = 0; i < n; i++) s '
                   '|= p[i]; return s; }\n')
        ext = []
        # Arrays of data, read-only data and zero data in each object.
        for o in range(n_obj):
            for q in range(r.randrange(1, 4)):
                name = 'd%d_%d' % (o, q)
                dv = [self.k() for _ in range(r.randrange(1, 40))]
                rv = [self.k() for _ in range(r.randrange(1, 40))]
                nz = r.choice([1, 5, 100, 3000, 20000])
                objs[o].append('unsigned %s[%d]%s = {%s};\n' % (
                    name, len(dv), r.choice(aligns),
                    ', '.join('%du' % v for v in dv)))
                objs[o].append('const unsigned r%s[%d]%s = {%s};\n' % (
                    name, len(rv), r.choice(aligns),
                    ', '.join('%du' % v for v in rv)))
                objs[o].append('unsigned z%s[%d]%s;\n' % (
                    name, nz, r.choice(aligns)))
                ext.append('extern unsigned %s[%d], z%s[%d];\nextern const '
                           'unsigned r%s[%d];\n' % (name, len(dv), name, nz,
                                                     name, len(rv)))
                self.check('fold(%s, %d, 3u) == %du' % (
                    name, len(dv), self.fold(dv, 3)), 'data of ' + name)
                self.check('fold(r%s, %d, 5u) == %du' % (
                    name, len(rv), self.fold(rv, 5)), 'read-only ' + name)
                self.check('any(z%s, %d) == 0' % (name, nz), 'zero ' + name)
                zi, di = r.randrange(nz), r.randrange(len(dv))
                self.body.append('  z%s[%d] = 77u; %s[%d] += 1u;' % (
                    name, zi, name, di))
                self.check('fold(z%s + %d, 1, 1u) == 77u && fold(%s + %d, 1,'
                           ' 1u) == %du' % (name, zi, name, di,
                                            (dv[di] + 1) & M32),
                           'written ' + name)
        # Pointers in data and in read-only data to all three, read
        # from memory.
        objs[-1].append('unsigned *const ptab[2] = {d0_0 + 0, zd0_0 + 0};\n'
                        'const unsigned *dtab[1] = {rd0_0 + 0};\n')
        ext.append('extern unsigned *const ptab[2];\nextern const unsigned '
                   '*dtab[1];\n')
        self.check('((unsigned *const volatile *)ptab)[0] == d0_0 && '
                   '((unsigned *const volatile *)ptab)[1] == zd0_0 && '
                   '((const unsigned *volatile *)dtab)[0] == rd0_0',
                   'pointers to d0_0')
        # A string in read-only data.
        word = r.choice(['layout', 'segment', 'region', 'noload'])
        objs[0].append('const char lstr[] = "%s";\n' % word)
        ext.append('extern const char lstr[];\n')
        self.check('((const volatile char *)lstr)[%d] == \'%s\'' % (
            len(word) - 1, word[-1]), 'string')
        # Sections of their own, for --section-start.
        vals = [self.k() for _ in range(5)]
        objs[0].append('__attribute__((section(".lay.ro"))) const unsigned '
                       'lro[3] = {%du, %du, %du};\n'
                       '__attribute__((section(".lay.rw"))) unsigned lrw[2] '
                       '= {%du, %du};\n' % tuple(vals))
        ext.append('extern const unsigned lro[3];\nextern unsigned lrw[2];\n')
        self.check('fold(lro, 3, 7u) == %du && fold(lrw, 2, 7u) == %du' % (
            self.fold(vals[:3], 7), self.fold(vals[3:], 7)), 'own sections')
        # Memory a script may leave unloaded: written, then read.
        objs[-1].append('__attribute__((section(".lay.noinit"))) unsigned '
                        'lni[8];\n')
        ext.append('extern unsigned lni[8];\n')
        ni = self.k()
        self.body.append('  for (unsigned i = 0; i < 8u; i++) ((volatile '
                         'unsigned *)lni)[i] = %du + i;' % ni)
        self.check('fold(lni, 8, 3u) == %du' % self.fold(
            [ni + i for i in range(8)], 3), 'unloaded memory written')
        if r.random() < 0.5:
            self.layout_script(objs)
        else:
            self.layout_options()
        # The program: _start in the first object.
        exit_code = EXIT[kit.name]
        attr = ('__attribute__((force_align_arg_pointer)) '
                if kit.name in ('x86-64', 'i386') else '')
        ext_text = ''.join(ext)
        main = (fold_fn + ''.join(self.defs) +
                'static int cmain(void)\n{\n' + '\n'.join(self.body) +
                '\n  return 0;\n}\n'
                '__attribute__((noreturn)) static void sys_exit(int c) { %s '
                'for (;;) {} }\n%svoid _start(void) { sys_exit(cmain()); }\n'
                % (exit_code, attr))
        for o in range(n_obj):
            text = ext_text + ''.join(objs[o])
            if o == 0:
                text += main
            c.files['lay%d.c' % o] = text
            c.sources.append('lay%d.c' % o)
        return c

    def code_addr(self):
        # The address of _start's code (64-bit ELFv1: the first word of
        # its descriptor).
        if self.kit.name == 'ppc64-elfv1':
            return '*(const volatile unsigned long *)_start'
        return '(unsigned long)_start'

    def symbol_check(self, sym, cond, what):
        self.defs.append('extern char %s[];\n' % sym)
        self.check(cond, what)

    def layout_script(self, objs):
        """A script: MEMORY regions with AT> or addresses, ALIGN, gaps
        and NOLOAD."""
        r = self.rng
        c = self.c
        c.kind = 'script'
        t = self.base(512, 768)
        d = t + (r.randrange(2, 64) << 20) + r.randrange(0, 0x1000, 16)
        memory = r.random() < 0.5
        extra = EXTRA_DATA.get(self.kit.name, [])
        lines = []
        ra = r.choice([0, 0, 16, 256, 4096, 0x10000])
        gap = r.choice([0, 0, 16, 0x1000, 0x3000, 0x20000])
        noload = r.random() < 0.4
        # In regions: data loaded from ROM or not; read-only data in ROM
        # or beside the data in RAM.
        at_rom = memory and r.random() < 0.7
        ro_in_ram = memory and r.random() < 0.25
        if memory:
            lines.append('MEMORY\n{\n  ROM (rx) : ORIGIN = 0x%x, LENGTH = '
                         '0x%x\n  RAM (rwx) : ORIGIN = 0x%x, LENGTH = 0x%x\n}'
                         % (t, 0x400000, d, 0x800000))
            rom = ' > ROM'
            ram = ' > RAM AT> ROM' if at_rom else ' > RAM'
            bss_to = ' > RAM'
        else:
            rom = ram = bss_to = ''
        lines.append('SECTIONS\n{')
        if not memory:
            lines.append('  . = 0x%x;' % t)
        lines.append('  .text : { *(.text .text.*) }' + rom)
        # An address of its own takes a section out of its region's
        # sequence: in a region, alignment goes after the colon.
        if not ra:
            head = ' :'
        elif memory or r.random() < 0.5:
            head = ' : ALIGN(0x%x)' % ra
        else:
            head = ' ALIGN(0x%x) :' % ra
        rodata = ('  .rodata%s { __ro_lo = .; *(.rodata .rodata.*) '
                  '*(.lay.ro) __ro_hi = .; }%s' % (
                      head, ' > RAM AT> ROM' if ro_in_ram else rom))
        if not ro_in_ram:
            lines.append(rodata)
        if not memory:
            lines.append('  . = 0x%x;' % d)
            if r.random() < 0.4:
                lines.append('  . = ALIGN(0x%x);' % r.choice([16, 256,
                                                              0x1000]))
        if ro_in_ram:
            lines.append(rodata)
        inner = ' . += 0x%x;' % gap if gap and r.random() < 0.5 else ''
        # Read-only data and data on pages of their own.
        lines.append('  .data :%s { __d_lo = .; *(.data .data.*) *(.lay.rw)%s '
                     '__d_hi = .; }%s' % (' ALIGN(0x10000)' if ro_in_ram else
                                          '', inner, ram))
        for e, pats in extra:
            lines.append('  %s : { %s }%s' % (e, pats, ram))
        lines.append('  __d_load = LOADADDR(.data);')
        if gap and not inner:
            lines.append('  . += 0x%x;' % gap)
        ba = r.choice([0, 0, 64, 4096])
        lines.append('  .bss%s :%s { __b_lo = .; *(.bss .bss.*) *(COMMON) '
                     '__b_hi = .; }%s' % (' (NOLOAD)' if noload else '',
                                          ' ALIGN(0x%x)' % ba if ba else '',
                                          bss_to))
        if r.random() < 0.5:
            if noload and not memory:
                # A NOLOAD section takes no room in the sequence.
                lines.append('  . = ADDR(.bss) + SIZEOF(.bss);')
            lines.append('  .lay.noinit%s : { *(.lay.noinit) }%s' % (
                ' (NOLOAD)' if r.random() < 0.7 else '', bss_to))
        lines.append('  /DISCARD/ : { *(.comment) *(.note.*) '
                     '*(.eh_frame) }')
        lines.append('}')
        c.files['lay.t'] = '\n'.join(lines) + '\n'
        c.args = ['-T', 'lay.t']
        what = 'script%s%s%s%s%s%s' % (' memory' if memory else '',
                                       ' at-rom' if at_rom else '',
                                       ' ro-in-ram' if ro_in_ram else '',
                                       ' noload' if noload else '',
                                       ' gap' if gap else '',
                                       ' align' if ra or ba else '')
        c.kind = what
        if ro_in_ram:
            self.defs.append('extern char __d_lo[];\n')
            self.symbol_check('__ro_lo', '(unsigned long)__ro_lo - 0x%xul < '
                              '0x10000ul' % d, '.rodata at its address')
        else:
            self.symbol_check('__d_lo', '(unsigned long)__d_lo - 0x%xul < '
                              '0x1000ul' % d, '.data at its address')
        self.symbol_check('__d_hi', '(unsigned long)d0_0 >= (unsigned long)__d_lo && (unsigned long)d0_0'
                          ' < (unsigned long)__d_hi', 'data inside .data')
        self.symbol_check('__ro_lo', '(const char *)rd0_0 >= __ro_lo && '
                          '(unsigned long)__ro_lo %% %d == 0' % max(ra, 1),
                          '.rodata aligned, holding read-only data')
        self.symbol_check('__ro_hi', '(const char *)rd0_0 < __ro_hi',
                          'read-only data inside .rodata')
        self.symbol_check('__b_lo', '(char *)zd0_0 >= __b_lo && (unsigned '
                          'long)__b_lo %% %d == 0' % max(ba, 1),
                          '.bss aligned, holding zero data')
        self.symbol_check('__b_hi', '(char *)zd0_0 < __b_hi && __b_lo >= '
                          '__d_hi', 'zero data inside .bss, past .data')
        if at_rom:
            self.symbol_check('__d_load', '(unsigned long)__d_load >= 0x%xul '
                              '&& (unsigned long)__d_load < 0x%xul' % (
                                  t, t + 0x400000), '.data loaded in ROM')
        else:
            self.symbol_check('__d_load', '__d_load == __d_lo',
                              '.data loaded where it runs')
        self.check('%s >= 0x%xul && %s < 0x%xul' % (
            self.code_addr(), t, self.code_addr(), t + 0x400000),
            'code at its address')
        self.defs.append('void _start(void);\n')

    def layout_options(self):
        """-Ttext, -Tdata, -Tbss and --section-start on the default
        layout. A section given a start address leads its segment, so
        that the segment's -T address no longer holds. -N and -n only
        with -Ttext at a page."""
        r = self.rng
        c = self.c
        t = self.base(512, 768)
        d = t + (r.randrange(2, 64) << 20) + r.randrange(0, 0x1000, 16)
        b = d + (r.randrange(8, 32) << 20) + r.randrange(0, 0x1000, 16)
        sro = d + (r.randrange(40, 60) << 20) + r.randrange(0, 0x1000, 16)
        srw = d + (r.randrange(64, 80) << 20) + r.randrange(0, 0x1000, 16)
        want = {w: r.random() < p for w, p in (
            ('text', 0.7), ('data', 0.7), ('bss', 0.5), ('ro', 0.6),
            ('rw', 0.6), ('magic', 0.3), ('rosegment', 0.25))}
        own_bss = r.random() < 0.3
        a = []
        what = []
        magic = r.choice(['-N', '-n', '--no-omagic']) if want['magic'] \
            else ''
        if magic in ('-N', '-n'):
            # Without page alignment only a segment that starts on a
            # page and at the file's start has its offset congruent to
            # its address, as the loader needs.
            t &= ~0xffff
            for w in ('data', 'bss', 'ro', 'rw', 'rosegment'):
                want[w] = False
        if want['rosegment']:
            # Code isolated: -Ttext no longer names the first segment.
            a.append('--rosegment')
            what.append('rosegment')
            if r.random() < 0.5:
                a.append('-Trodata-segment=0x%x' % (
                    d + (r.randrange(84, 96) << 20)))
                what.append('rodata-segment')
        self.defs.append('void _start(void);\n')
        if want['text']:
            form = r.randrange(3)
            a += (['-Ttext=0x%x' % t], ['-Ttext', '0x%x' % t],
                  ['--section-start=.text=0x%x' % t])[form]
            what.append(('text', 'text', '.text')[form])
            # A segment with a start address comes first; -Ttext is
            # the address of the first segment only.
            lo = t
            if form < 2 and want['ro']:
                lo = sro
            elif form < 2 and want['rw']:
                lo = None
            if want['rosegment'] and form < 2:
                lo = None
            if lo is not None:
                self.check('%s >= 0x%xul && %s < 0x%xul' % (
                    self.code_addr(), lo, self.code_addr(), lo + 0x100000),
                    'code at its address')
        if want['data']:
            own = r.random() < 0.3
            a.append(('--section-start=.data=0x%x' if own else '-Tdata=0x%x')
                     % d)
            what.append('.data' if own else 'data')
            lo = srw if want['rw'] and not own else d
            # .bss given an address of its own leads the data's segment.
            if magic != '-N' and not (own_bss and want['bss'] and not own):
                self.check('(unsigned long)d0_0 >= 0x%xul && (unsigned long)'
                           'd0_0 < 0x%xul' % (lo, lo + 0x100000),
                           'data at its address')
        if want['bss']:
            a.append(('--section-start=.bss=0x%x' if own_bss else
                      '-Tbss=0x%x') % b)
            what.append('.bss' if own_bss else 'bss')
            if magic != '-N':
                self.check('(unsigned long)zd0_0 >= 0x%xul && (unsigned long)'
                           'zd0_0 < 0x%xul' % (b, b + 0x1000000),
                           'zero data at its address')
        if want['ro']:
            a.append('--section-start=.lay.ro=0x%x' % sro)
            what.append('section-start ro')
            self.check('(unsigned long)lro == 0x%xul' % sro,
                       '.lay.ro at its address')
        if want['rw']:
            a.append('--section-start=.lay.rw=0x%x' % srw)
            what.append('section-start rw')
            self.check('(unsigned long)lrw == 0x%xul' % srw,
                       '.lay.rw at its address')
        if magic:
            a.append(magic)
            what.append(magic)
        c.args = a
        c.kind = 'options ' + ' '.join(what)


def layout_case(rng, kit):
    return Layout_gen(rng, kit).generate()


class Misuse_case:
    """A library and a program whose link must fail."""

    def __init__(self, kind):
        self.kind = kind
        self.files = {}
        self.lib = []         # (source, extra flags) of the library
        self.app = []         # (source, flags) of the program
        self.shared_only = False   # the library's link is the misuse


def misuse_kinds(kit):
    kinds = ['local-exec against a library']
    # 64-bit PowerPC code reaches data and functions through the TOC:
    # it never needs a copy relocation or a canonical PLT entry.
    if not kit.name.startswith('ppc64'):
        kinds += ['copy of protected data', 'address of protected function']
    if kit.name.startswith('ppc'):
        kinds.append('local-exec in a shared library')
    return kinds


def misuse_case(rng, kit):
    kind = rng.choice(misuse_kinds(kit))
    m = Misuse_case(kind)
    k = rng.randrange(1, 1 << 16)
    nopic = ['-fno-pic'] + (['-fno-pie'] if kit.triple is None else [])
    m.files['ml.c'] = (
        '__thread unsigned lib_tls = %du;\n'
        '__attribute__((visibility("protected"))) unsigned prot_data = %du;\n'
        '__attribute__((visibility("protected"))) unsigned prot_fn(unsigned '
        'x) { return x + %du; }\n'
        'unsigned lib_get(void) { return prot_data + lib_tls; }\n'
        % (k, k + 1, k + 2))
    m.lib.append(('ml.c', ['-fPIC']))
    if kind == 'local-exec against a library':
        m.files['mp.c'] = ('extern __thread unsigned lib_tls;\nint main(void)'
                           ' { lib_tls += 1u; return lib_tls == %du ? 0 : 1;'
                           ' }\n' % (k + 1))
        m.app.append(('mp.c', rng.choice([nopic, ['-fPIE']]) +
                      ['-ftls-model=local-exec']))
    elif kind == 'copy of protected data':
        m.files['mp.c'] = ('extern unsigned prot_data;\nunsigned lib_get('
                           'void);\nint main(void) { prot_data = 9u; return '
                           'lib_get() == 9u + %du ? 0 : 1; }\n' % k)
        m.app.append(('mp.c', nopic))
    elif kind == 'address of protected function':
        m.files['mp.c'] = ('extern unsigned prot_fn(unsigned);\nint main('
                           'void) { unsigned (*volatile p)(unsigned) = '
                           'prot_fn; return p(1u) == %du ? 0 : 1; }\n'
                           % (k + 3))
        m.app.append(('mp.c', nopic))
    else:
        m.files['mt.c'] = ('__thread unsigned t_le = %du;\nunsigned '
                           'get_le(void) { return t_le++; }\n' % k)
        m.lib.append(('mt.c', ['-fPIE', '-ftls-model=local-exec']))
        m.files['mp.c'] = ('unsigned get_le(void);\nint main(void) { '
                           'return get_le() == %du ? 0 : 1; }\n' % k)
        m.app.append(('mp.c', ['-fPIE']))
        m.shared_only = True
    return m
