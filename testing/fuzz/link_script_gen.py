"""Grammar-aware generation of linker scripts and option sets for the
link campaign (testing/fuzz/link-campaign.py).

A generated script is built from the script grammar: SECTIONS with
output-section statements (addresses, section types, AT, ALIGN,
SUBALIGN, constraints, regions, segment lists, fills), input section
specifications (file and section patterns, EXCLUDE_FILE, SORT_BY_NAME,
SORT_BY_ALIGNMENT, KEEP), data, FILL, assignments and "." moves,
MEMORY, PHDRS (every segment type, FILEHDR, PHDRS, AT, FLAGS),
expressions with every function, ASSERT, INCLUDE of further generated
files and VERSION nodes, naming the sections and symbols of the objects
it is linked with. An option set is a few options read from the
linker's --help with values of the kind each one takes.
"""

import re
import struct

PT_TYPES = ['PT_NULL', 'PT_LOAD', 'PT_DYNAMIC', 'PT_INTERP', 'PT_NOTE',
            'PT_SHLIB', 'PT_PHDR', 'PT_TLS', 'PT_GNU_EH_FRAME',
            'PT_GNU_STACK', 'PT_GNU_RELRO']

# Output sections a script often names, beside the inputs' own names.
KNOWN_SECTIONS = [
    '.text', '.rodata', '.data', '.bss', '.tdata', '.tbss', '.eh_frame',
    '.eh_frame_hdr', '.gcc_except_table', '.init_array', '.fini_array',
    '.ctors', '.dtors', '.got', '.got.plt', '.plt', '.dynamic', '.dynsym',
    '.dynstr', '.hash', '.gnu.hash', '.rela.dyn', '.rel.dyn', '.rela.plt',
    '.interp', '.note.gnu.build-id', '.comment', '.debug_info',
    '.debug_line', '.debug_abbrev', '.debug_str', '.symtab', '.strtab',
    '.shstrtab', '.ARM.exidx', '.ARM.extab', '.ARM.attributes', '.toc',
    '.opd', '.sdata', '.sbss', '.stack', '.heap', '.gnu.version',
    '.gdb_index', '.note.GNU-stack', '.init', '.fini', '.jcr', '.tm_clone_table',
]

KNOWN_SYMBOLS = ['_start', 'main', '_end', 'end', '_etext', 'etext',
                 '_edata', 'edata', '__bss_start', '_GLOBAL_OFFSET_TABLE_',
                 '__ehdr_start', '_DYNAMIC', '__executable_start']

SEGMENT_NAMES = ['text-segment', 'data-segment', 'bss-segment',
                 'rodata-segment', 'unknown-segment']


def section_and_symbol_names(data):
    """The section names and the defined and undefined global symbol
    names of the ELF object DATA; empty lists where it cannot be read."""
    try:
        is64 = data[4] == 2
        end = '<' if data[5] == 1 else '>'
        if is64:
            shoff, = struct.unpack_from(end + 'Q', data, 40)
            shentsize, shnum, shstrndx = struct.unpack_from(end + 'HHH',
                                                            data, 58)
            fmt = end + 'IIQQQQIIQQ'
        else:
            shoff, = struct.unpack_from(end + 'I', data, 32)
            shentsize, shnum, shstrndx = struct.unpack_from(end + 'HHH',
                                                            data, 46)
            fmt = end + 'IIIIIIIIII'
        shdrs = [struct.unpack_from(fmt, data, shoff + i * shentsize)
                 for i in range(shnum)]

        def cstr(off):
            e = data.index(b'\0', off)
            return data[off:e].decode('latin-1')

        stroff = shdrs[shstrndx][4]
        sections = [(cstr(stroff + h[0]), h[1], h[2]) for h in shdrs[1:]]
        defined, undefined = [], []
        for h in shdrs:
            if h[1] != 2:  # SHT_SYMTAB
                continue
            strtab = shdrs[h[6]][4]
            esize = h[9] or (24 if is64 else 16)
            for i in range(1, h[5] // esize):
                off = h[4] + i * esize
                if is64:
                    name, info, _, shndx = struct.unpack_from(end + 'IBBH',
                                                              data, off)
                else:
                    name, _, _, info, _, shndx = struct.unpack_from(
                        end + 'IIIBBH', data, off)
                if info >> 4 == 0 or name == 0:
                    continue
                n = cstr(strtab + name)
                (undefined if shndx == 0 else defined).append(n)
        return sections, defined, undefined
    except (struct.error, IndexError, ValueError):
        return [], [], []


class Script_gen:
    """Scripts for one link: OBJECTS are (file name, bytes) pairs."""

    def __init__(self, rng, objects):
        self.rng = rng
        self.files = [name for name, _ in objects]
        self.sections, self.symbols, self.undefined = [], [], []
        for _, data in objects:
            secs, defined, undefined = section_and_symbol_names(data)
            self.sections += [s for s, t, _ in secs
                              if s and t not in (2, 3) and s not in
                              self.sections]
            self.symbols += defined
            self.undefined += undefined
        self.out_names = []
        self.regions = []
        self.phdrs = []
        self.assigned = []
        self.includes = {}
        self.including = False
        self.big = False
        self.saw_dsa = False
        self.in_sections = False

    # Leaves.

    def pick(self, *choices):
        return self.rng.choice(choices)

    def chance(self, p):
        return self.rng.random() < p

    def integer(self):
        r = self.rng
        k = r.randrange(12)
        if k < 4:
            v = r.choice([0, 1, 2, 4, 8, 16, 32, 64, 0x100, 0x1000])
        elif k < 6:
            v = r.choice([0x10000, 0x20000, 0x400000, 0x8000000, 0x100000,
                          0x200000, 0x60000000])
        elif k < 8:
            v = r.randrange(0x10000)
        elif k == 8:
            v = 1 << r.randrange(64)
        elif k == 9 and self.big:
            v = r.choice([0x7fffffff, 0x80000000, 0xffffffff, 0x100000000,
                          0x7fffffffffffffff, 0xffffffffffffffff,
                          0xfffffffffffff000, 0x40000000, 0xfffffff0])
        else:
            v = r.randrange(0x100)
        form = r.randrange(10)
        if form == 0 and v and v % 1024 == 0 and v < (1 << 40):
            return '%dK' % (v // 1024) if v % (1 << 20) else '%dM' % (
                v >> 20)
        if form < 4:
            return str(v)
        if form == 4 and v:
            return '0%o' % v
        return hex(v)

    def symbol(self):
        if self.chance(0.03):
            return 'undefined_%d' % self.rng.randrange(4)
        pool = self.symbols + self.assigned
        if not pool or self.chance(0.2):
            pool = self.undefined + KNOWN_SYMBOLS
        return self.rng.choice(pool)

    def section_name(self, for_output=False):
        r = self.rng
        k = r.randrange(10)
        if k < 5 and self.sections:
            return r.choice(self.sections)
        if k < 8:
            return r.choice(KNOWN_SECTIONS)
        if not for_output and self.out_names:
            return r.choice(self.out_names)
        return '.s%d' % r.randrange(6)

    def quoted_or_plain(self, name):
        # A name the lexer would split is quoted.
        if name == '/DISCARD/' or (
                re.fullmatch(r'[A-Za-z_.$][A-Za-z0-9_.$]*', name) and
                name != '.'):
            return name
        return '"%s"' % name.replace('"', '')

    def ref_section(self):
        names = self.out_names + self.sections
        if not names or self.chance(0.1):
            return self.section_name()
        return self.rng.choice(names)

    def region_name(self):
        if self.regions and not self.chance(0.02):
            return self.rng.choice(self.regions)
        return 'noregion'

    # Expressions.

    def exp(self, depth=0, dot=True):
        r = self.rng
        if depth > 3 or r.randrange(3 + depth * 2) > 1:
            return self.leaf(dot)
        k = r.randrange(22)
        e = lambda: self.exp(depth + 1, dot)
        if k < 2:
            return '%s(%s)' % (r.choice(['-', '!', '~', '+']), e())
        if k < 9:
            op = r.choice(['*', '/', '%', '+', '-', '<<', '>>', '==', '!=',
                           '<=', '>=', '<', '>', '&', '^', '|', '&&', '||',
                           '+', '-', '+', '&'])
            return '(%s %s %s)' % (e(), op, e())
        if k == 9:
            return '(%s ? %s : %s)' % (e(), e(), e())
        if k == 10:
            return '%s(%s, %s)' % (r.choice(['MAX', 'MIN']), e(), e())
        if k == 11:
            return 'ABSOLUTE(%s)' % e()
        if k == 12 and self.in_sections:
            return 'ALIGN(%s)' % self.alignment()
        if k == 13:
            return 'ALIGN(%s, %s)' % (e(), self.alignment())
        if k == 14 and self.in_sections:
            return 'BLOCK(%s)' % self.alignment()
        if k == 15 and self.in_sections and (not self.saw_dsa or
                                             self.chance(0.1)):
            self.saw_dsa = True
            return 'DATA_SEGMENT_ALIGN(%s, %s)' % (
                r.choice(['CONSTANT(MAXPAGESIZE)', '0x1000', e()]),
                r.choice(['CONSTANT(COMMONPAGESIZE)', '0x1000', e()]))
        if k == 16 and self.saw_dsa and self.in_sections:
            return 'DATA_SEGMENT_RELRO_END(%s, %s)' % (
                r.choice(['0', '24', e()]), r.choice(['.', e()]))
        if k == 17 and self.in_sections:
            return 'DATA_SEGMENT_END(%s)' % r.choice(['.', e()])
        if k == 18:
            return 'SEGMENT_START("%s", %s)' % (r.choice(SEGMENT_NAMES), e())
        if k == 19:
            return 'ASSERT(%s, "assertion %d")' % (e(), r.randrange(100))
        return '(%s)' % e()

    def leaf(self, dot=True):
        r = self.rng
        k = r.randrange(20)
        if k < 7:
            return self.integer()
        if k < 9:
            return self.quoted_or_plain(self.symbol())
        if k < 11 and dot and self.in_sections:
            return '.'
        if k == 11:
            return 'SIZEOF_HEADERS'
        if k == 12:
            return 'CONSTANT(%s)' % r.choice(['MAXPAGESIZE'] * 10 + [
                'COMMONPAGESIZE'] * 10 + ['OTHER'])
        if k == 13:
            return 'DEFINED(%s)' % self.quoted_or_plain(self.symbol())
        if k == 14:
            return '%s(%s)' % (r.choice(['SIZEOF', 'ADDR', 'LOADADDR',
                                         'ALIGNOF']),
                               self.quoted_or_plain(self.ref_section()))
        if k == 15 and self.regions:
            return '%s(%s)' % (r.choice(['ORIGIN', 'LENGTH']),
                               self.region_name())
        return self.integer()

    def truth(self):
        """An assertion's condition, most often one that holds."""
        if self.chance(0.7):
            return '(%s) || 1' % self.exp(1)
        return self.exp()

    def alignment(self):
        if self.chance(0.85):
            return hex(1 << self.rng.randrange(0, 17 if not self.big else 40))
        return self.exp(2)

    def fill(self):
        r = self.rng
        return r.choice(['0x90', '0x90909090', '0xdeadbeef', '0', '0xff',
                         '0x1122334455667788', '0x12345', self.integer(),
                         '0xcc', self.exp(2)])

    # Statements.

    def assignment(self, in_section=False):
        r = self.rng
        if self.chance(0.35):
            return '. = %s;' % self.dot_value(in_section)
        name = r.choice(['sym_%d' % r.randrange(8), self.symbol(),
                         '__start_x', '__stop_x', '_end'])
        self.assigned.append(name)
        qname = self.quoted_or_plain(name)
        k = r.randrange(10)
        if k < 5:
            return '%s = %s;' % (qname, self.exp())
        if k < 7:
            return '%s %s %s;' % (qname, r.choice(['+=', '-=', '+=', '-=',
                                                   '<<=', '>>=', '&=',
                                                   '|=']), self.exp())
        return '%s(%s = %s);' % (r.choice(['PROVIDE', 'PROVIDE_HIDDEN']),
                                 qname, self.exp())

    def dot_value(self, in_section=False):
        r = self.rng
        if not self.in_sections:
            # "." may only be read inside SECTIONS.
            return r.choice([self.integer(), '0x400000', '0x10000'])
        k = r.randrange(12)
        if k < 3:
            return 'ALIGN(%s)' % self.alignment()
        if k < 5:
            return '. + %s' % r.choice(['0x10', '8', '1', '0x100', '0x1000',
                                        self.integer()])
        if k == 5 and not in_section:
            return '%s + SIZEOF_HEADERS' % r.choice(['0x400000', '0x10000',
                                                     '0x8048000', '0',
                                                     self.integer()])
        if k == 6 and not in_section and not self.saw_dsa:
            self.saw_dsa = True
            return 'DATA_SEGMENT_ALIGN(CONSTANT(MAXPAGESIZE), ' \
                   'CONSTANT(COMMONPAGESIZE))'
        if k == 7 and self.big:
            return r.choice(['. + 0x7fffffff', '~(1)', '. + 0x40000000',
                             '. - 1', '0', '. + 0xffffffff',
                             '0xffffffffffff0000', '. + 0x80000000'])
        if k == 8 and not in_section:
            return self.integer()
        return self.exp()

    def input_spec(self):
        r = self.rng
        files = ['*'] * 4 + self.files + ['*.o', 'h*.o', 'nothere.o',
                                          '*crt*']
        f = r.choice(files)
        if self.chance(0.1):
            f = 'SORT_BY_NAME(%s)' % f
        if self.chance(0.05):
            # A file name alone names a whole file.
            return self.quoted_or_plain(r.choice(self.files or ['x.o']))
        pats = []
        for _ in range(r.choice([1, 1, 1, 2, 3])):
            p = self.section_name()
            k = r.randrange(10)
            if k == 0:
                p = p + '*'
            elif k == 1:
                p = '*'
            elif k == 2:
                p = p[:2] + '?' + p[3:] if len(p) > 3 else p
            elif k == 3:
                p = '.[dt]*'
            p = self.quoted_or_plain(p) if '*' not in p and '?' not in p \
                and '[' not in p else p
            s = r.randrange(12)
            if s == 0:
                p = 'SORT_BY_NAME(%s)' % p
            elif s == 1:
                p = 'SORT_BY_ALIGNMENT(%s)' % p
            elif s == 2:
                p = 'SORT_BY_NAME(SORT_BY_ALIGNMENT(%s))' % p
            elif s == 3:
                p = 'SORT_BY_ALIGNMENT(SORT_BY_NAME(%s))' % p
            pats.append(p)
        if self.chance(0.1):
            ex = 'EXCLUDE_FILE(%s)' % ' '.join(
                r.choice(self.files + ['*crt*.o', 'z.o'])
                for _ in range(r.choice([1, 2])))
            if self.chance(0.5):
                pats.insert(0, ex)
            else:
                pats.append(ex)
        spec = '%s(%s)' % (f, r.choice([' ', ', ']).join(pats))
        if self.chance(0.15):
            spec = 'KEEP(%s)' % spec
        return spec

    def section_cmd(self):
        r = self.rng
        k = r.randrange(20)
        if k < 9:
            return self.input_spec()
        if k < 12:
            return self.assignment(in_section=True)
        if k == 12:
            return '%s(%s)' % (r.choice(['BYTE', 'SHORT', 'LONG', 'QUAD',
                                         'SQUAD']), self.exp())
        if k == 13:
            return 'FILL(%s)' % self.fill()
        if k == 14:
            return 'ASSERT(%s, "in section")' % self.truth()
        if k == 15:
            return r.choice(['CONSTRUCTORS', 'SORT_BY_NAME(CONSTRUCTORS)',
                             ';'])
        if k == 16 and not self.including:
            return 'INCLUDE %s' % self.include(self.included)
        return self.input_spec()

    def output_section(self, plausible):
        r = self.rng
        if plausible and self.sections and self.chance(0.6):
            name = r.choice(self.sections + ['.text', '.data', '.bss',
                                             '.rodata'])
        elif self.chance(0.07):
            name = '/DISCARD/'
        else:
            name = self.section_name(for_output=True)
        self.out_names.append(name)
        head = [self.quoted_or_plain(name)]
        if self.chance(0.25):
            head.append(self.exp() if not plausible else
                        r.choice([self.integer(), 'ALIGN(0x1000)',
                                  '. + 0x100', self.exp()]))
        if self.chance(0.1):
            head.append('(%s)' % r.choice(['NOLOAD'] * 40 + [
                'DSECT', 'COPY', 'INFO', 'OVERLAY']))
        elif self.chance(0.03):
            head.append('()')
        head.append(':')
        if self.chance(0.1):
            head.append('AT(%s)' % self.exp())
        if self.chance(0.1):
            head.append('ALIGN(%s)' % self.alignment())
        if self.chance(0.1):
            head.append('SUBALIGN(%s)' % self.alignment())
        if self.chance(0.06):
            head.append(r.choice(['ONLY_IF_RO', 'ONLY_IF_RW'] * 4 +
                                 ['SPECIAL']))
        body = []
        if plausible and name != '/DISCARD/' and self.chance(0.8):
            body.append('*(%s%s)' % (self.quoted_or_plain(name),
                                     r.choice(['', ' %s.*' % name])
                                     if name.startswith('.') and
                                     '"' not in name else ''))
        for _ in range(r.choice([0, 1, 1, 2, 2, 3, 4, 6])):
            body.append(self.section_cmd())
        tail = []
        if self.regions and self.chance(0.45):
            tail.append('> %s' % self.region_name())
        if self.regions and self.chance(0.1):
            tail.append('AT > %s' % self.region_name())
        if self.phdrs and self.chance(0.6):
            for _ in range(r.choice([1, 1, 1, 2, 3])):
                tail.append(':%s' % (r.choice(self.phdrs)
                                     if not self.chance(0.04) else 'nophdr'))
        if self.chance(0.15):
            tail.append('= %s' % self.fill())
        if self.chance(0.1):
            tail.append(',')
        return '%s {\n    %s\n  } %s' % (' '.join(head),
                                        '\n    '.join(body), ' '.join(tail))

    def sections_cmd(self, plausible):
        r = self.rng
        k = r.randrange(20)
        if k < 13:
            return self.output_section(plausible)
        if k < 17:
            return self.assignment()
        if k == 17:
            return 'ASSERT(%s, "top assertion")' % self.truth()
        if k == 18 or self.including:
            return 'ENTRY(%s)' % self.quoted_or_plain(self.symbol())
        return 'INCLUDE %s' % self.include(self.included)

    def sections_clause(self, plausible):
        r = self.rng
        outer = self.in_sections
        self.in_sections = True
        items = []
        if plausible and self.chance(0.5):
            items.append('. = %s + SIZEOF_HEADERS;' % r.choice(
                ['0x400000', '0x10000', '0x8048000', '0x20000',
                 'SEGMENT_START("text-segment", 0x400000)']))
        n = r.choice([0, 1, 2, 3, 4, 5, 6, 8, 10]) if not plausible else \
            r.choice([2, 3, 4, 5, 6, 8])
        for i in range(n):
            items.append(self.sections_cmd(plausible))
            if plausible and i == n // 2 and self.chance(0.3):
                items.append('. = ALIGN(CONSTANT(MAXPAGESIZE)) + '
                             '(. & (CONSTANT(MAXPAGESIZE) - 1));')
        if self.chance(0.2):
            items.append('/DISCARD/ : { *(%s) }' % r.choice(
                ['.comment', '.note.GNU-stack', '.eh_frame', '*',
                 '.debug*', '.text.unlikely']))
        self.in_sections = outer
        return 'SECTIONS\n{\n  %s\n}\n' % '\n  '.join(items)

    def memory(self):
        r = self.rng
        defs = []
        for i in range(r.choice([1, 1, 2, 2, 3])):
            name = r.choice(['ram', 'rom', 'flash', 'm'])
            if name in self.regions and not self.chance(0.05):
                name += str(len(self.regions))
            self.regions.append(name)
            attr = ''
            if self.chance(0.7):
                attr = '(%s%s)' % ('!' if self.chance(0.15) else '',
                                   ''.join(r.sample('rwxai', r.randrange(
                                       1, 4))))
            origin = r.choice(['0', '0x400000', '0x10000', '0x20000000',
                               '0x8000000', self.integer(),
                               self.exp(2, False)])
            length = r.choice(['1M', '64K', '0x100000', '0x10000000', '16M',
                               '0', self.integer(), self.exp(2, False)])
            defs.append('%s %s : %s = %s, %s = %s' % (
                name, attr, r.choice(['ORIGIN', 'org', 'o']), origin,
                r.choice(['LENGTH', 'len', 'l']), length))
        if self.chance(0.05):
            defs.append('INCLUDE %s' % self.include(
                lambda: 'MEMORY { extra : ORIGIN = 0x900000, LENGTH = 4K }'))
            self.regions.append('extra')
        return 'MEMORY\n{\n  %s\n}\n' % '\n  '.join(defs)

    def phdrs_clause(self):
        r = self.rng
        defs = []
        plain = self.chance(0.5)
        if plain:
            table = [('headers', 'PT_PHDR', 'PHDRS'),
                     ('interp', 'PT_INTERP', ''),
                     ('text', 'PT_LOAD', 'FILEHDR PHDRS'),
                     ('data', 'PT_LOAD', ''), ('dynamic', 'PT_DYNAMIC', ''),
                     ('tls', 'PT_TLS', ''), ('note', 'PT_NOTE', ''),
                     ('stack', 'PT_GNU_STACK', 'FLAGS(6)'),
                     ('relro', 'PT_GNU_RELRO', ''),
                     ('ehhdr', 'PT_GNU_EH_FRAME', '')]
            for name, typ, extra in table:
                if name in ('text', 'data') or self.chance(0.5):
                    defs.append('%s %s %s;' % (name, typ, extra))
                    self.phdrs.append(name)
        for i in range(r.choice([0, 1, 2, 3, 4] if plain else
                                [1, 2, 3, 4, 5])):
            name = r.choice(['p%d' % i, 'text', 'data', 'seg', 'p0'])
            self.phdrs.append(name)
            typ = r.choice(PT_TYPES + PT_TYPES[1:2] * 4 +
                           [str(r.randrange(16)), hex(0x60000000 + r.randrange(
                               16))] + ['PT_BOGUS'] * self.chance(0.1))
            info = []
            if self.chance(0.2):
                info.append('FILEHDR')
            if self.chance(0.2):
                info.append('PHDRS')
            if self.chance(0.15):
                info.append('AT(%s)' % self.exp(1, False))
            if self.chance(0.2):
                info.append('FLAGS(%d)' % r.choice([0, 4, 5, 6, 7, 0x10,
                                                    r.randrange(1 << 31)]))
            r.shuffle(info)
            defs.append('%s %s %s;' % (name, typ, ' '.join(info)))
        return 'PHDRS\n{\n  %s\n}\n' % '\n  '.join(defs)

    def version(self):
        r = self.rng
        nodes = []
        names = []
        for i in range(r.choice([1, 1, 2, 3])):
            glob = [self.quoted_or_plain(self.symbol())
                    for _ in range(r.randrange(0, 3))]
            if self.chance(0.2):
                glob.append('extern "C++" { "ns::f()"; *x*; }')
            if self.chance(0.2):
                glob.append('"quoted*"')
            tag = []
            if glob:
                tag.append('global: %s;' % '; '.join(glob))
            if self.chance(0.5):
                tag.append('local: %s;' % r.choice(['*', self.symbol(), 'x*']))
            name = r.choice(['V%d' % i, 'VERS_%d.%d' % (i, r.randrange(3))])
            dep = ' '.join(r.sample(names, r.randrange(len(names) + 1))) \
                if names else ''
            if i == 0 and self.chance(0.1):
                nodes.append('{ %s };' % ' '.join(tag))
            else:
                nodes.append('%s { %s } %s;' % (name, ' '.join(tag), dep))
            names.append(name)
        return ' '.join(nodes)

    def included(self):
        """An included file: a whole script, read wherever the INCLUDE
        stands, so mostly assignments and assertions."""
        r = self.rng
        items = []
        for _ in range(r.randrange(1, 4)):
            k = r.randrange(10)
            if k < 6:
                items.append(self.assignment(in_section=True))
            elif k == 6:
                items.append('ASSERT(%s, "included")' % self.truth())
            elif k == 7:
                items.append('ENTRY(%s)' % self.quoted_or_plain(
                    self.symbol()))
            elif k == 8 and not self.in_sections:
                items.append(self.sections_clause(True))
            else:
                items.append(';')
        return '\n'.join(items) + '\n'

    def include(self, body):
        # A missing file or the script itself now and then.
        if self.chance(0.02):
            return self.rng.choice(['nothere.t', 'fuzz.t'])
        name = 'inc%d.t' % len(self.includes)
        self.includes[name] = ''
        self.including = True
        self.includes[name] = body()
        self.including = False
        return name

    def script(self, plausible=None):
        """The text of a script; included files are in self.includes."""
        r = self.rng
        if plausible is None:
            plausible = self.chance(0.55)
        self.big = self.chance(0.15)
        parts = []
        if self.chance(0.35):
            parts.append(self.memory())
        if self.chance(0.3):
            parts.append(self.phdrs_clause())
        tops = []
        if self.chance(0.5):
            tops.append('ENTRY(%s)' % self.quoted_or_plain(self.symbol()))
        for _ in range(r.choice([0, 0, 1, 2])):
            k = r.randrange(14)
            if k < 4:
                tops.append(self.assignment())
            elif k == 4:
                tops.append('ASSERT(%s, "file assertion")' % self.truth())
            elif k == 5:
                tops.append('EXTERN(%s)' % ' '.join(
                    self.symbol() for _ in range(r.randrange(1, 3))))
            elif k == 6:
                tops.append(r.choice(['FORCE_COMMON_ALLOCATION',
                                      'INHIBIT_COMMON_ALLOCATION']))
            elif k == 7:
                tops.append('OUTPUT_ARCH(%s)' % r.choice(['i386:x86-64',
                                                          'arm', 'x']))
            elif k == 8:
                tops.append('SEARCH_DIR(%s)' % r.choice(['.', '/nothere']))
            elif k == 9:
                tops.append('OUTPUT_FORMAT(%s)' % r.choice(
                    ['"elf64-x86-64"', '"elf32-i386"', '"elf32-bigarm", '
                     '"elf32-bigarm", "elf32-littlearm"', '"binary"',
                     '"elf64-powerpc"', '"elf32-korvo"', '"nothing"']))
            elif k == 10:
                tops.append('VERSION { %s }' % self.version())
            elif k == 11:
                tops.append('INCLUDE %s' % self.include(self.included))
            elif k == 12:
                tops.append('TARGET(%s)' % r.choice(['elf64-x86-64',
                                                     'binary', 'nothing']))
            else:
                tops.append(';')
        parts += tops
        parts.append(self.sections_clause(plausible))
        if self.chance(0.1):
            parts.append(self.sections_clause(plausible))
        if self.chance(0.15):
            parts.append('VERSION { %s }' % self.version())
        if self.chance(0.1):
            parts.append(self.assignment())
        text = '\n'.join(parts) + '\n'
        if self.chance(0.03):
            # Text cut short or with a stray token: a syntax error.
            cut = r.randrange(len(text))
            text = text[:cut] + r.choice(['', '}', '{', ';', '(', '"'])
        return text


# Option sets.

# An option's name and the placeholder of its argument in --help.
HELP_NAME = re.compile(r'-[^\s,]+')
HELP_ARG = re.compile(r' (\[[^\]]*\](?:\[[^\]]*\])?|[A-Z][A-Z_=]+\b(?![a-z])|'
                      r'lib,lib \.\.\.|[a-z-]+(?:,[a-z-]+)+)')

# Options an option set leaves out: those that print and exit, those
# the harness sets itself, and those that need inputs it lacks (plugins,
# an incremental base).
LEFT_OUT = {'--help', '-v', '--version', '-V', '-o', '--output', '--plugin',
            '--plugin-opt', '--incremental', '--incremental-update',
            '--incremental-base', '--incremental-changed',
            '--incremental-unchanged', '--incremental-unknown',
            '--incremental-startup-unchanged', '-fuse-ld'}


def parse_help(text):
    """(names, argument) pairs from the linker's --help text; the
    argument is None for a flag."""
    opts = []
    for line in text.splitlines():
        if line.startswith('  -z '):
            opts.append((['-z'], line.split()[1]))
            continue
        if not line.startswith('  -'):
            continue
        rest, names, arg = line[2:], [], None
        while True:
            m = HELP_NAME.match(rest)
            if not m:
                break
            names.append(m.group(0))
            rest = rest[m.end():]
            a = HELP_ARG.match(rest)
            if a:
                arg = a.group(1)
                rest = rest[a.end():]
            if not rest.startswith(', -'):
                break
            rest = rest[2:]
        if names and not any(n in LEFT_OUT for n in names):
            opts.append((names, arg))
    return opts


def emulations(text):
    for line in text.splitlines():
        if 'supported emulations:' in line:
            return line.split(':', 2)[2].split()
    return []


class Option_gen:
    def __init__(self, rng, options, emulations, scripts):
        self.rng = rng
        self.options = options
        self.emulations = emulations or ['elf_x86_64']
        self.scripts = scripts  # A Script_gen for names and files.
        self.files = {}
        # The options that open and close a group or a library around
        # the inputs, when the set has one.
        self.wrap = None

    def number(self):
        r = self.rng
        return r.choice(['0', '1', '2', '4', '16', '64', '0x1000', '0x10000',
                         '0x200000', '0x400000', '0x7fffffff', '0xffffffff',
                         '0x100000000', '0xffffffffffffffff', '-1', '3',
                         '0x12345', str(r.randrange(1 << 20)), 'x12',
                         '1e3', '', '0x8000000000000000', '100'])

    def write(self, text):
        name = 'opt%d' % len(self.files)
        self.files[name] = text
        return name

    def symbol(self):
        return self.scripts.symbol()

    def file_arg(self, name):
        r = self.rng
        g = self.scripts
        if name in ('--dynamic-list',):
            return self.write('{ %s; };\n' % '; '.join(
                g.symbol() for _ in range(r.randrange(1, 4))))
        if name in ('--version-script',):
            return self.write(g.version() + '\n')
        if name in ('--retain-symbols-file',):
            return self.write('\n'.join(g.symbol()
                                        for _ in range(r.randrange(4))))
        if name in ('--section-ordering-file',):
            return self.write('\n'.join(g.section_name() + r.choice(
                ['', '*', '.*']) for _ in range(r.randrange(1, 5))) + '\n')
        if name in ('-T', '--script'):
            sg = Script_gen(r, [])
            sg.files, sg.sections, sg.symbols = g.files, g.sections, \
                g.symbols
            text = sg.script()
            for inc, body in sg.includes.items():
                self.files[inc] = body
            return self.write(text)
        if name == '--just-symbols':
            return r.choice(g.files or ['nothere.o'])
        if name in ('-Map', '--print-symbol-counts'):
            return 'map.out'
        return r.choice(g.files + ['nothere', 'opt-empty'])

    def value(self, names, arg):
        r = self.rng
        name = names[-1]
        if arg is None:
            return None
        if names == ['-z']:
            if '=' in arg:
                return arg.split('=')[0] + '=' + self.number()
            return arg
        a = arg.strip()
        optional = a.startswith('[=')
        if optional:
            if self.chance(0.4):
                return ''
            styles = {'--build-id': ['md5', 'sha1', 'tree', 'uuid', 'none',
                                     '0xdeadbeef', '0x', '0xg1'],
                      '--demangle': ['auto', 'gnu-v3', 'none'],
                      '--plt-align': ['0', '1', '5', '6', '7', '40'],
                      '--sort-common': ['ascending', 'descending', 'x']}
            return '=' + r.choice(styles.get(name, ['1', 'x']))
        m = re.match(r'\[([^\]]*)\](.*)', a)
        if m and m.group(1) != 'ignored':
            choices = m.group(1).split(',')
            if m.group(2):
                return ','.join(r.sample(choices, r.randrange(
                    1, len(choices) + 1)))
            return r.choice(choices) if not self.chance(0.05) else 'bogus'
        if m:
            return 'definitions'
        if re.fullmatch(r'[\w-]+(,[\w-]+)+', a):
            return r.choice(a.split(','))
        if a in ('SIZE', 'COUNT', 'OFFSET', 'LEVEL', 'ADDRESS', 'PERCENT',
                 'FRACTION'):
            if a == 'FRACTION':
                return r.choice(['0', '0.5', '1', '1.5', '-1', 'x'])
            return self.number()
        if a == 'SYMBOL':
            return self.symbol()
        if a == 'SYMBOL=EXPRESSION':
            return '%s=%s' % (r.choice(['sym_a', self.symbol()]),
                              self.scripts.exp(1, False).replace(' ', ''))
        if a == 'SECTION=ADDRESS':
            return '%s=%s' % (self.scripts.section_name(), self.number())
        if name in ('-h', '-soname'):
            return r.choice(['libx.so.1', '', 'a/b'])
        if a in ('FILE', 'FILENAME', 'MAPFILENAME'):
            return self.file_arg(name)
        if a in ('DIR', 'PATH'):
            return r.choice(['.', '/nothere', '/usr/lib'])
        if a == 'PROGRAM':
            return r.choice(['/lib/ld.so.1', '/lib64/ld-linux-x86-64.so.2'])
        if a == 'LIBNAME':
            return r.choice(['c', 'm', 'nothere', ':x.a'])
        if a == 'SHLIB':
            return 'libaux.so'
        if a == 'EMULATION':
            return r.choice(self.emulations + ['bogus'])
        if a.startswith('lib,lib'):
            return r.choice(['ALL', 'libc.a', 'libc.a,libm.a'])
        if a == 'OPTION':
            return 'x'
        return self.number()

    def chance(self, p):
        return self.rng.random() < p

    def option_set(self):
        """A list of arguments: a few options with their values."""
        r = self.rng
        args = []
        for _ in range(r.choice([1, 2, 3, 4, 5, 6, 8])):
            names, arg = r.choice(self.options)
            name = r.choice(names)
            pairs = {'--start-group': '--end-group', '-(': '-)',
                     '--start-lib': '--end-lib'}
            if name in pairs:
                if not self.chance(0.1):
                    self.wrap = (name, pairs[name])
                    continue
            elif name in pairs.values() and not self.chance(0.1):
                continue
            if names == ['-z']:
                args += ['-z', self.value(names, arg)]
                continue
            value = self.value(names, arg)
            if value is None:
                args.append(name)
            elif arg.strip().startswith('[='):
                args.append(name + value)
            elif name.startswith('--') and self.chance(0.5):
                args.append('%s=%s' % (name, value))
            else:
                args += [name, value]
        return args
