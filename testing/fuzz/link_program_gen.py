"""Generated C and C++ programs for the link campaign's differential mode.

A program is a main object, application objects, an archive, a shared
library (weak and versioned symbols, TLS, IFUNC, exceptions) and a
library the program refers to only weakly. It prints what it computes:
checksums of its work, results of calls across modules, whether weak
symbols are present, whether the addresses of one function agree in
every module. Its output must not depend on how it was linked, except
where a link option changes it by design (`adjusted`). The generator
also knows what each line must read (`expected`): it evaluates the
functions' bodies itself and knows the data, `.bss` and TLS contents,
the constructor order by priority, which weak references resolve and
which functions' addresses must differ, independently of any link.

Kit describes, per back end, how objects are compiled and programs
linked and run (the start files and C libraries of the host or of the
cross library packages, qemu-user for other machines).
"""

import os
import subprocess

import link_script_gen


def _gcc_dir(m32):
    out = subprocess.run(['gcc'] + (['-m32'] if m32 else []) +
                         ['-print-file-name=crtbegin.o'],
                         stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL).stdout.decode().strip()
    return os.path.dirname(out)


class Kit:
    """One back end: compiler, start files, libraries and runner."""

    def __init__(self, name, triple, libdir, gccdir, loader, emulator=None,
                 root=None, features=None, cflags=()):
        self.name = name
        self.cflags = list(cflags)
        self.triple = triple          # None: the host's gcc
        self.libdir = libdir
        self.gccdir = gccdir
        self.loader = loader
        self.emulator = emulator
        self.root = root              # emulator -L root; None: made
        self.features = features

    def compiler(self, clang, cxx):
        if self.triple is None:
            cc = ['g++' if cxx else 'gcc']
            if self.name == 'i386':
                cc.append('-m32')
            return cc
        cc = [clang, '--target=' + self.triple] + self.cflags
        if cxx:
            cc.append('--driver-mode=g++')
        return cc

    def missing(self, clang):
        need = [self.libdir + '/crt1.o', self.libdir + '/libc.so.6',
                self.gccdir + '/crtbegin.o']
        if self.triple is not None and clang:
            need.append(clang)
        if self.emulator:
            need.append(self.emulator)
        return [f for f in need if not os.path.exists(f)]

    def link_args(self, kind, output, objects, cxx, libs=()):
        """Arguments of a link of KIND (exec, pie, shared or static)."""
        lib, gcc = self.libdir, self.gccdir
        pic = kind in ('pie', 'shared')
        a = {'static': ['-static'], 'pie': ['-pie'],
             'shared': ['-shared']}.get(kind, [])
        a += ['-o', output, '--eh-frame-hdr']
        if kind in ('exec', 'pie'):
            a += ['--dynamic-linker', self.loader]
        if kind == 'pie':
            a.append(lib + '/Scrt1.o')
        elif kind != 'shared':
            a.append(lib + '/crt1.o')
        a.append(lib + '/crti.o')
        a.append(gcc + ('/crtbeginT.o' if kind == 'static' else
                        '/crtbeginS.o' if pic else '/crtbegin.o'))
        a += list(objects) + list(libs)
        a += ['-L' + gcc, '-L' + lib]
        if cxx:
            a += ['-lstdc++', '-lm']
        if kind == 'static':
            a += ['--start-group', '-lc', '-lgcc', '-lgcc_eh', '--end-group']
        else:
            a += ['-lc', '-lgcc', '--as-needed', '-lgcc_s', '--no-as-needed']
        a.append(gcc + ('/crtendS.o' if pic else '/crtend.o'))
        a.append(lib + '/crtn.o')
        return a

    def run_cmd(self, program, libpath, scratch):
        """The command and environment that run PROGRAM."""
        paths = [libpath] + ([self.libdir] if self.name == 'i386' else [])
        ld = 'LD_LIBRARY_PATH=' + ':'.join(paths)
        if not self.emulator:
            env = dict(os.environ)
            env['LD_LIBRARY_PATH'] = ld.split('=', 1)[1]
            return [program], env
        root = self.root
        if root is None:
            root = os.path.join(scratch, 'root-' + self.name)
            if not os.path.isdir(root):
                os.makedirs(root, exist_ok=True)
                try:
                    os.symlink(self.libdir, os.path.join(root, 'lib'))
                except FileExistsError:
                    pass
        return [self.emulator, '-L', root, '-E', ld, program], None


ALL = ['data', 'fptr', 'weak', 'weakonly', 'versioned', 'ifunc', 'tls',
       'cxx', 'icf', 'ctor', 'common', 'kvset']


def kits():
    g = '/usr/lib/gcc-cross/%s/12'
    x = _gcc_dir(False)
    i = _gcc_dir(True)
    return [
        Kit('x86-64', None, '/usr/lib/x86_64-linux-gnu', x,
            '/lib64/ld-linux-x86-64.so.2'),
        Kit('i386', None, '/usr/lib32', i, '/lib/ld-linux.so.2',
            '/usr/bin/qemu-i386', '/'),
        Kit('arm', 'armv7a-linux-gnueabihf', '/usr/arm-linux-gnueabihf/lib',
            g % 'arm-linux-gnueabihf', '/lib/ld-linux-armhf.so.3',
            '/usr/bin/qemu-arm', '/usr/arm-linux-gnueabihf'),
        Kit('ppc32', 'powerpc-linux-gnu', '/usr/powerpc-linux-gnu/lib',
            g % 'powerpc-linux-gnu', '/lib/ld.so.1', '/usr/bin/qemu-ppc',
            '/usr/powerpc-linux-gnu'),
        Kit('ppc64-elfv1', 'powerpc64-linux-gnu',
            '/usr/powerpc64-linux-gnu/lib', g % 'powerpc64-linux-gnu',
            '/lib64/ld64.so.1', '/usr/bin/qemu-ppc64',
            '/usr/powerpc64-linux-gnu'),
        Kit('ppc64-elfv2', 'powerpc64le-linux-gnu',
            '/usr/powerpc64le-linux-gnu/lib', g % 'powerpc64le-linux-gnu',
            '/lib64/ld64.so.2', '/usr/bin/qemu-ppc64le',
            '/usr/powerpc64le-linux-gnu'),
        Kit('sparc64', 'sparc64-linux-gnu', '/usr/sparc64-linux-gnu/lib',
            g % 'sparc64-linux-gnu', '/lib64/ld-linux.so.2',
            '/usr/bin/qemu-sparc64', '/usr/sparc64-linux-gnu'),
        # The 32-bit libraries are v8plus: qemu-sparc32plus runs them.
        Kit('sparc32', 'sparc-linux-gnu', '/usr/sparc64-linux-gnu/lib32',
            (g % 'sparc64-linux-gnu') + '/32', '/lib/ld-linux.so.2',
            '/usr/bin/qemu-sparc32plus', None),
    ]


class Program:
    """The sources of one program and how they group into modules."""

    def __init__(self):
        self.files = {}       # name -> text
        self.main = []        # sources of the main object
        self.app = []         # application objects
        self.archive = []     # members of libar.a
        self.lib = []         # objects of libg.so
        self.weaklib = []     # objects of libw.so
        self.version_script = None
        self.pic = False
        self.cxx = False
        self.flags = []
        self.features = set()
        # Option families that change a line by design: family ->
        # [(line of the plain link's output, line expected instead)].
        self.adjusted = {}
        # The lines the program must print, in order, as (text, unless):
        # UNLESS names an option under which the line is not checked
        # ('--icf=all': functions of one body may share an address).
        self.expected = []
        self.status = 0


M32 = 0xffffffff


def fold(values, k):
    """The 32-bit fold of VALUES by K that the generated programs compute."""
    s = 0
    for v in values:
        s = (s * k + v) & M32
    return s


class Program_gen:
    """Writes one program from RNG for the features FEATURES."""

    def __init__(self, rng, features):
        self.rng = rng
        self.features = features
        self.p = Program()
        self.funcs = []       # (rank, name, module) callable functions
        self.defs = {}        # name -> what its body computes
        self.rank = 0

    def k(self):
        return self.rng.randrange(1, 1 << 16)

    # Functions: an arithmetic body and calls to functions of lower
    # rank, so that calls never recur.

    OPS = ['h = h * %uu + (x ^ i);', 'h ^= (h << 5) + %uu + i;',
           'h += (h >> 3) ^ (%uu * i);', 'h = (h ^ %uu) * 33u;']

    def body(self, callees, name=None):
        r = self.rng
        k = self.k()
        lines = ['  unsigned h = %uu ^ x;' % k]
        n = r.randrange(1, 9)
        lines.append('  for (unsigned i = 0; i < %du; i++) {' % n)
        op = r.randrange(len(self.OPS))
        opk = self.k()
        lines.append('    ' + self.OPS[op] % opk)
        lines.append('  }')
        calls = []
        for c in callees:
            m = r.randrange(3, 200)
            calls.append((c, m))
            lines.append('  h += %s(h %% %du);' % (c, m))
        lines.append('  return h;')
        if name:
            self.defs[name] = (k, n, op, opk, calls)
        return '\n'.join(lines)

    def value(self, name, x):
        """What the generated function NAME returns for X."""
        k, n, op, opk, calls = self.defs[name]
        h = (k ^ x) & M32
        for i in range(n):
            if op == 0:
                h = (h * opk + (x ^ i)) & M32
            elif op == 1:
                h ^= ((h << 5) + opk + i) & M32
            elif op == 2:
                h = (h + ((h >> 3) ^ ((opk * i) & M32))) & M32
            else:
                h = ((h ^ opk) * 33) & M32
        for c, m in calls:
            h = (h + self.value(c, h % m)) & M32
        return h

    fold = staticmethod(fold)

    def rep(self, j, stmt, *lines):
        """Report STMT of application object J and the lines it prints
        (a text, or (text, unless))."""
        self.reports[j].append(stmt)
        self.expect[j] += [l if isinstance(l, tuple) else (l, None)
                           for l in lines]

    def pick_callees(self, modules, most=2):
        cands = [f for f in self.funcs if f[2] in modules]
        n = min(len(cands), self.rng.randrange(most + 1))
        return [f[1] for f in self.rng.sample(cands, n)]

    def function(self, name, module, callable_from, attrs='', callees=None):
        if callees is None:
            callees = self.pick_callees(callable_from)
        text = ''.join('unsigned %s(unsigned);\n' % c for c in callees)
        text += '%sunsigned %s(unsigned x)\n{\n%s\n}\n' % (
            attrs, name, self.body(callees, name))
        self.funcs.append((self.rank, name, module))
        self.rank += 1
        return text

    def generate(self, kit_name, pic):
        r = self.rng
        p = self.p
        f = self.features
        p.features = set(f)
        p.pic = pic
        p.cxx = 'cxx' in f
        p.flags = ['-O2']
        if r.random() < 0.6:
            p.flags += ['-ffunction-sections', '-fdata-sections']
        p.flags.append('-fPIC' if p.pic else '-fno-pic')
        if kit_name in ('x86-64', 'i386') and not p.pic:
            p.flags.append('-fno-pie')
        if 'common' in f:
            p.flags.append('-fcommon')
        n_lib = r.randrange(1, 3)
        n_ar = r.randrange(1, 4)
        n_app = r.randrange(2, 4)
        decl = '#include <stdio.h>\n#include <string.h>\n'

        # The shared library: plain functions, data, TLS, weak and
        # versioned definitions, IFUNC, address reports.
        lib = ['%s' % decl for _ in range(n_lib)]
        lib_exports = []
        for j in range(n_lib):
            for q in range(r.randrange(1, 4)):
                name = 'lib%d_f%d' % (j, q)
                lib[j] += self.function(name, 'lib', ['lib'])
                lib_exports.append(name)
        lib[0] += ('void *lib_addr_of_%s(void) { return (void *)%s; }\n' %
                   (lib_exports[0], lib_exports[0]))
        # Archive members: each defines functions; the last one is
        # never referenced and must stay out.
        ar = [decl for _ in range(n_ar + 1)]
        ar_exports = []
        for j in range(n_ar):
            for q in range(r.randrange(1, 3)):
                name = 'ar%d_f%d' % (j, q)
                ar[j] += self.function(name, 'ar', ['lib', 'ar'])
                ar_exports.append(name)
        ar[n_ar] += ('unsigned ar_unused_k = 77;\n'
                     'unsigned ar_unused(unsigned x) { return x + 1; }\n')
        app = [decl for _ in range(n_app)]
        # Statements printing lines, and the lines, by object.
        self.reports = reports = [[] for _ in range(n_app)]
        self.expect = [[] for _ in range(n_app)]
        val = self.value
        app_exports = []
        for j in range(n_app):
            for q in range(r.randrange(1, 4)):
                name = 'm%d_f%d' % (j, q)
                body = self.function(name, 'app%d' % j,
                                     ['lib', 'ar'] + ['app%d' % i
                                                      for i in range(j)])
                app[j] += body
                app_exports.append(name)
                x = r.randrange(1000)
                self.rep(j, 'printf("%s %%u\\n", %s(%du));' % (
                    name, name, x), '%s %u' % (name, val(name, x)))
        # Every archive member but the unused one is called.
        for name in ar_exports:
            j = r.randrange(n_app)
            x = r.randrange(1000)
            self.rep(j, 'printf("%s %%u\\n", %s(%du));' % (
                name, name, x), '%s %u' % (name, val(name, x)))

        # Data, read-only data and .bss of application objects and of the
        # library, with pointers between them: the contents are known.
        aligns = ['', '', ' __attribute__((aligned(16)))',
                  ' __attribute__((aligned(64)))',
                  ' __attribute__((aligned(4096)))']
        for j in range(n_app):
            if j and r.random() < 0.4:
                continue
            dv = [self.k() for _ in range(r.randrange(1, 12))]
            rv = [self.k() for _ in range(r.randrange(1, 12))]
            nz = r.choice([1, 3, 64, 1000, 5000])
            di, ri, zi = (r.randrange(len(dv)), r.randrange(len(rv)),
                          r.randrange(nz))
            app[j] += ('unsigned dv_%d[%d]%s = {%s};\n'
                       'const unsigned rv_%d[%d]%s = {%s};\n'
                       'static unsigned bz_%d[%d]%s;\n'
                       'unsigned *const dp_%d[3] = {&dv_%d[%d], (unsigned *)'
                       '&rv_%d[%d], &bz_%d[%d]};\n' % (
                           j, len(dv), r.choice(aligns),
                           ', '.join('%du' % v for v in dv),
                           j, len(rv), r.choice(aligns),
                           ', '.join('%du' % v for v in rv),
                           j, nz, r.choice(aligns), j, j, di, j, ri, j, zi))
            self.rep(j,
                     '{ volatile unsigned n = %d, m = %d, z = %d; unsigned s '
                     '= 0, t = 0, o = 0; for (unsigned i = 0; i < n; i++) s '
                     '= s * 3u + dv_%d[i]; for (unsigned i = 0; i < m; i++) '
                     't = t * 5u + rv_%d[i]; for (unsigned i = 0; i < z; i++)'
                     ' o |= bz_%d[i]; bz_%d[%d] = 7u; dv_%d[%d] += 1u; '
                     'printf("vals %d %%u %%u %%u %%u\\n", s, t, o, *dp_%d[0] '
                     '+ *dp_%d[1] + *dp_%d[2]); }' % (
                         len(dv), len(rv), nz, j, j, j, j, zi, j, di, j, j, j,
                         j),
                     'vals %d %u %u 0 %u' % (
                         j, self.fold(dv, 3), self.fold(rv, 5),
                         (dv[di] + 1 + rv[ri] + 7) & M32))
        ld = [self.k() for _ in range(r.randrange(1, 9))]
        lz = r.choice([2, 40, 3000])
        zi = r.randrange(lz)
        lib[0] += ('unsigned lib_dv[%d] = {%s};\nunsigned lib_bz[%d];\n'
                   'unsigned lib_dv_sum(void) { unsigned s = 0; for (int i = '
                   '0; i < %d; i++) s = s * 3u + lib_dv[i]; return s; }\n'
                   'unsigned lib_bz_get(unsigned i) { return lib_bz[i]; }\n'
                   % (len(ld), ', '.join('%du' % v for v in ld), lz, len(ld)))
        c = r.randrange(n_app)
        app[c] += ('extern unsigned lib_dv[%d], lib_bz[%d];\nunsigned '
                   'lib_dv_sum(void);\nunsigned lib_bz_get(unsigned);\n' % (
                       len(ld), lz))
        self.rep(c,
                 '{ unsigned s = 0, o = 0; for (int i = 0; i < %d; i++) s = '
                 's * 3u + lib_dv[i]; for (int i = 0; i < %d; i++) o |= '
                 'lib_bz[i]; lib_bz[%d] = 5u; lib_dv[0] += 2u; printf('
                 '"lib-vals %%u %%u %%u %%u\\n", s, o, lib_bz_get(%du), '
                 'lib_dv_sum()); }' % (len(ld), lz, zi, zi),
                 'lib-vals %u 0 5 %u' % (self.fold(ld, 3), self.fold(
                     [(ld[0] + 2) & M32] + ld[1:], 3)))

        if 'data' in f:
            n = r.randrange(2, 9)
            tab = [self.k() for _ in range(n)]
            vals = ', '.join('%du' % v for v in tab)
            scalar = self.k()
            lib[0] += ('unsigned lib_tab[%d] = {%s};\nunsigned lib_scalar = '
                       '%du;\nunsigned lib_sum_tab(void) { unsigned s = '
                       'lib_scalar; for (int i = 0; i < %d; i++) s = s * 3u'
                       ' + lib_tab[i]; return s; }\n'
                       'const char *lib_name(void) { return "libg"; }\n'
                       % (n, vals, scalar, n))
            j = r.randrange(n_app)
            app_var = self.k()
            app[j] += ('extern unsigned lib_tab[%d];\nextern unsigned '
                       'lib_scalar;\nunsigned lib_sum_tab(void);\n'
                       'const char *lib_name(void);\n'
                       'static unsigned app_var_%d = %du;\n'
                       'unsigned *app_ptrs_%d[] = {&lib_scalar, &lib_tab[1],'
                       ' &app_var_%d};\n'
                       'static const char *const app_names_%d[] = '
                       '{"alpha", "beta", "libg"};\n'
                       % (n, j, app_var, j, j, j))
            idx, add = r.randrange(n), self.k()
            tab[idx] = (tab[idx] + add) & M32
            scalar ^= 3
            s = scalar
            for v in tab:
                s = (s * 3 + v) & M32
            self.rep(j,
                     'lib_tab[%d] += %du; lib_scalar ^= 3u;'
                     'printf("data %%u %%u\\n", lib_sum_tab(), *app_ptrs_%d[0] + '
                     '*app_ptrs_%d[1] + *app_ptrs_%d[2]);'
                     'printf("names %%d %%d\\n", (int)strlen(app_names_%d[1]), '
                     'strcmp(app_names_%d[2], lib_name()) == 0);'
                     % (idx, add, j, j, j, j, j),
                     'data %u %u' % (s, (scalar + tab[1] + app_var) & M32),
                     'names 4 1')

        if 'fptr' in f:
            # One function's address as every module sees it.
            j, i = r.randrange(n_app), r.randrange(n_app)
            target = lib_exports[0]
            app[j] += ('unsigned (*volatile fp_lib_%d)(unsigned) = %s;\n'
                       'void *lib_addr_of_%s(void);\n' % (j, target, target))
            self.rep(j,
                     'printf("fptr lib %%d %%u\\n", (void *)fp_lib_%d == '
                     'lib_addr_of_%s(), fp_lib_%d(9u));' % (j, target, j),
                     'fptr lib 1 %u' % val(target, 9))
            # The application's callback as the library sees it.
            app[i] += ('unsigned app_cb(unsigned x) { return x * 13u + 1u; '
                       '}\nvoid *lib_addr_of_cb(void);\n'
                       'unsigned lib_call_cb(unsigned);\n')
            lib[0] += ('unsigned app_cb(unsigned);\nvoid *lib_addr_of_cb'
                       '(void) { return (void *)app_cb; }\nunsigned '
                       'lib_call_cb(unsigned x) { return app_cb(x) + 1u; }\n')
            self.rep(i,
                     'printf("fptr cb %d %u\\n", lib_addr_of_cb() == (void *)'
                     'app_cb, lib_call_cb(4u));', 'fptr cb 1 54')
            # A table of functions of every module, called.
            names = r.sample(app_exports[:1] + lib_exports + ar_exports,
                             min(3, len(lib_exports + ar_exports)))
            k = r.randrange(n_app)
            app[k] += ''.join('unsigned %s(unsigned);\n' % c for c in names)
            app[k] += ('unsigned (*const fp_tab_%d[])(unsigned) = {%s};\n' %
                       (k, ', '.join(names)))
            self.rep(k,
                     '{ unsigned s = 0; for (unsigned i = 0; i < %d; i++) '
                     's += fp_tab_%d[i](i); printf("fptab %%u\\n", s); }' %
                     (len(names), k), 'fptab %u' % (sum(
                         val(c, i) for i, c in enumerate(names)) & M32))
            if n_app > 1:
                # One application function's address in two objects.
                a, b = 0, n_app - 1
                fa = 'm%d_f0' % a
                app[a] += ('void *addr_in_%d(void) { return (void *)%s; }\n'
                           % (a, fa))
                app[b] += 'void *addr_in_%d(void);\n' % a
                self.rep(b, 'printf("fptr app %%d\\n", addr_in_%d() '
                         '== (void *)%s);' % (a, fa), 'fptr app 1')

        if 'weak' in f:
            j = r.randrange(n_app)
            app[j] += ('extern unsigned nodef_fn(unsigned) '
                       '__attribute__((weak));\nextern unsigned nodef_data '
                       '__attribute__((weak));\n'
                       'extern unsigned lib_wref(unsigned) '
                       '__attribute__((weak));\n')
            lib[0] += 'unsigned lib_wref(unsigned x) { return x ^ 0x55u; }\n'
            self.rep(j,
                     'printf("weak nodef %d %d\\n", nodef_fn != 0, '
                     '&nodef_data != 0);printf("weak lib %d %u\\n", '
                     'lib_wref != 0, lib_wref ? lib_wref(5u) : 0u);',
                     'weak nodef 0 0', 'weak lib 1 80')
            # A weak definition and a strong one in two objects.
            if n_app > 1:
                app[0] += ('__attribute__((weak)) unsigned wdef(unsigned x) '
                           '{ return x + 1u; }\n')
                app[1] += ('unsigned wdef(unsigned x) { return x + 2u; }\n')
                self.rep(0, 'printf("wdef %u\\n", wdef(5u));', 'wdef 7')
            # A weak definition in the library that the application's
            # strong one interposes; one the application leaves alone.
            lib[0] += ('__attribute__((weak)) unsigned lib_wk(unsigned x) '
                       '{ return x + 100u; }\nunsigned lib_call_wk(unsigned '
                       'x) { return lib_wk(x); }\n__attribute__((weak)) '
                       'unsigned lib_wk2(unsigned x) { return x + 200u; }\n')
            app[j] += ('unsigned lib_wk(unsigned x) { return x + 300u; }\n'
                       'unsigned lib_call_wk(unsigned);\n'
                       'unsigned lib_wk2(unsigned);\n')
            self.rep(j, 'printf("lib_wk %u %u %u\\n", lib_wk(1u), '
                     'lib_call_wk(2u), lib_wk2(3u));', 'lib_wk 301 302 203')

        if 'weakonly' in f:
            # A library the program names but refers to only weakly:
            # --as-needed leaves it out and the reference reads 0.
            p.weaklib = ['w0.c']
            p.files['w0.c'] = ('unsigned wo_fn(unsigned x) { return x * 7u '
                               '+ 3u; }\nunsigned wo_data = 55u;\n')
            j = r.randrange(n_app)
            app[j] += ('extern unsigned wo_fn(unsigned) __attribute__((weak)'
                       ');\n')
            self.rep(j, 'printf("weak-only %s %u\\n", wo_fn ? '
                     '"present" : "absent", wo_fn ? wo_fn(3u) : 0u);',
                     'weak-only present 24')
            p.adjusted['as-needed'] = [('weak-only present 24',
                                        'weak-only absent 0')]

        if 'versioned' in f:
            lib[0] += ('unsigned vfn_1(unsigned x) { return x * 3u + 1u; }\n'
                       'unsigned vfn_2(unsigned x) { return x * 5u + 2u; }\n'
                       '__asm__(".symver vfn_1,vfn@VER_1");\n'
                       '__asm__(".symver vfn_2,vfn@@VER_2");\n')
            p.version_script = ('VER_1 { global: *; };\n'
                                'VER_2 { global: vfn; } VER_1;\n')
            j = r.randrange(n_app)
            app[j] += 'unsigned vfn(unsigned);\n'
            self.rep(j, 'printf("vfn %u\\n", vfn(4u));', 'vfn 22')

        if 'ifunc' in f:
            # The program's own IFUNC, its address in two objects and
            # as the dynamic loader gives it; one of the library.
            sel = r.randrange(2)
            a, b = r.randrange(n_app), r.randrange(n_app)
            app[a] += ('static unsigned app_if_a(unsigned x) { return x + '
                       '11u; }\nstatic unsigned app_if_b(unsigned x) { '
                       'return x * 7u; }\nstatic unsigned (*app_if_resolve'
                       '(void))(unsigned) { return %d ? app_if_b : app_if_a;'
                       ' }\nunsigned app_if(unsigned) __attribute__((ifunc('
                       '"app_if_resolve")));\nvoid *app_if_addr_%d(void) { '
                       'return (void *)app_if; }\n' % (sel, a))
            app[b] += ('unsigned app_if(unsigned);\nvoid *app_if_addr_%d('
                       'void);\nextern void *dlsym(void *, const char *) '
                       '__attribute__((weak));\n'
                       'unsigned (*volatile fp_if_%d)(unsigned) = app_if;\n'
                       % (a, b))
            self.rep(b,
                     '{ void *d = dlsym ? dlsym((void *)0, "app_if") : (void '
                     '*)0; printf("ifunc %%u %%u %%d %%d\\n", app_if(5u), '
                     'fp_if_%d(6u), (void *)fp_if_%d == app_if_addr_%d(), !d '
                     '|| d == (void *)fp_if_%d); }' % (b, b, a, b),
                     'ifunc %d %d 1 1' % ((35, 42) if sel else (16, 17)))
            lib[0] += ('static unsigned lib_if_a(unsigned x) { return x + '
                       '21u; }\nstatic unsigned lib_if_b(unsigned x) { '
                       'return x * 9u; }\nstatic unsigned (*lib_if_resolve'
                       '(void))(unsigned) { return %d ? lib_if_b : lib_if_a;'
                       ' }\nunsigned lib_if(unsigned) __attribute__((ifunc('
                       '"lib_if_resolve")));\nvoid *lib_if_addr(void) { '
                       'return (void *)lib_if; }\n' % (1 - sel))
            c = r.randrange(n_app)
            app[c] += 'unsigned lib_if(unsigned);\nvoid *lib_if_addr(void);\n'
            self.rep(c, 'printf("lib ifunc %u %d\\n", lib_if(7u), '
                     'lib_if_addr() == (void *)lib_if);',
                     'lib ifunc %d 1' % (28 if sel else 63))

        if 'tls' in f:
            a, b = r.randrange(n_app), r.randrange(n_app)
            atv, ltv = self.k(), self.k()
            app[a] += ('__thread unsigned app_tv = %du;\nstatic __thread '
                       'unsigned app_tv_local;\nunsigned app_tv_bump(unsigned'
                       ' x) { app_tv_local += x; return app_tv += '
                       'app_tv_local; }\n' % atv)
            app[b] += ('extern __thread unsigned app_tv;\nunsigned '
                       'app_tv_bump(unsigned);\nextern __thread unsigned '
                       'lib_tv;\nunsigned lib_tv_get(void);\n')
            lib[0] += ('__thread unsigned lib_tv = %du;\nstatic __thread '
                       'unsigned lib_tv_local = 3u;\nunsigned lib_tv_get(void)'
                       ' { return lib_tv + lib_tv_local++; }\n' % ltv)
            self.rep(b,
                     'app_tv_bump(3u); app_tv += 2u; lib_tv += 5u;'
                     '{ unsigned t0 = app_tv_bump(1u); unsigned t1 = '
                     'lib_tv_get(); unsigned t2 = lib_tv_get(); '
                     'printf("tls %u %u %u\\n", t0, t1, t2); }',
                     'tls %u %u %u' % (atv + 9, ltv + 8, ltv + 9))
            # Initialized and zero TLS arrays of the program and of the
            # library, read from another object than their own.
            na, nl = r.randrange(1, 6), r.randrange(1, 6)
            ta = [self.k() for _ in range(na)]
            tl = [self.k() for _ in range(nl)]
            zb, zl = r.randrange(1, 40), r.randrange(1, 40)
            c = r.randrange(n_app)
            app[a] += ('__thread unsigned app_ta[%d] = {%s};\n'
                       '__thread unsigned app_tz[%d];\n' % (
                           na, ', '.join('%du' % v for v in ta), zb))
            lib[-1] += ('__thread unsigned lib_ta[%d] = {%s};\n'
                        '__thread unsigned lib_tz[%d];\n'
                        'unsigned lib_tz_sum(void) { unsigned s = 0; for '
                        '(int i = 0; i < %d; i++) s |= lib_tz[i]; return s; '
                        '}\n' % (nl, ', '.join('%du' % v for v in tl), zl,
                                 zl))
            app[c] += ('extern __thread unsigned app_ta[%d], app_tz[%d], '
                       'lib_ta[%d], lib_tz[%d];\nunsigned lib_tz_sum(void);'
                       '\n' % (na, zb, nl, zl))
            ia, il = r.randrange(na), r.randrange(nl)
            self.rep(c,
                     '{ unsigned s = 0, z = 0, w = 0; for (int i = 0; i < '
                     '%d; i++) s = s * 5u + app_ta[i]; for (int i = 0; i < '
                     '%d; i++) { z |= app_tz[i]; w = w * 7u + lib_ta[i %% '
                     '%d]; } app_tz[%d] = 9u; lib_tz[%d] = 4u; lib_ta[%d] += '
                     '1u; printf("tls-data %%u %%u %%u %%u %%u %%u\\n", s, z, '
                     'w, lib_tz_sum(), app_tz[%d] + lib_tz[%d], lib_ta[%d]);'
                     ' }' % (na, zb, nl, zb - 1, zl - 1, il, zb - 1, zl - 1,
                            il),
                     'tls-data %u 0 %u 4 13 %u' % (
                         self.fold(ta, 5), self.fold(
                             [tl[i % nl] for i in range(zb)], 7),
                         (tl[il] + 1) & M32))

        if 'ctor' in f:
            ctor_v = []
            for mod, name in ((lib, 'lib'), (app, 'app')):
                ctor_v.append(self.k())
                mod[0] += ('static unsigned %s_ctor_v;\n__attribute__(('
                           'constructor)) static void %s_ctor(void) { '
                           '%s_ctor_v = %du; }\nunsigned %s_ctor_get(void) { '
                           'return %s_ctor_v; }\n' %
                           (name, name, name, ctor_v[-1], name, name))
            j = r.randrange(n_app)
            app[j] += ('unsigned lib_ctor_get(void);\n'
                       'unsigned app_ctor_get(void);\n')
            self.rep(j, 'printf("ctor %u %u\\n", lib_ctor_get(), '
                     'app_ctor_get());', 'ctor %u %u' % tuple(ctor_v))
            # Constructors of distinct priorities in several objects of
            # each module log themselves: they run by priority.
            for mod, name in ((lib, 'lib'), (app, 'app')):
                mod[0] += ('unsigned %s_clog[16], %s_clog_n;\n' %
                           (name, name))
                prios = r.sample(range(101, 65535), r.randrange(2, 7))
                for q, prio in enumerate(prios):
                    o = r.randrange(len(mod))
                    mod[o] += ('extern unsigned %s_clog[16], %s_clog_n;\n'
                               '__attribute__((constructor(%d))) static void '
                               '%s_pc_%d(void) { %s_clog[%s_clog_n++ %% 16u]'
                               ' = %du; }\n' % (name, name, prio, name, q,
                                                name, name, q))
                order = [q for _, q in sorted(zip(prios, range(len(prios))))]
                if name == 'lib':
                    lib[0] += ('void lib_clog_print(void) { printf('
                               '"ctor-order lib"); for (unsigned i = 0; i < '
                               'lib_clog_n; i++) printf(" %u", lib_clog[i]);'
                               ' printf("\\n"); }\n')
                    app[j] += 'void lib_clog_print(void);\n'
                    self.rep(j, 'lib_clog_print();', 'ctor-order lib ' +
                             ' '.join(str(q) for q in order))
                else:
                    app[j] += 'extern unsigned app_clog[16], app_clog_n;\n'
                    self.rep(j, 'printf("ctor-order app"); for (unsigned i '
                             '= 0; i < app_clog_n; i++) printf(" %u", '
                             'app_clog[i]); printf("\\n");',
                             'ctor-order app ' + ' '.join(str(q)
                                                          for q in order))

        if 'common' in f and n_app > 1:
            app[0] += 'unsigned com_v;\nunsigned com_arr[7];\n'
            app[1] += 'unsigned com_v;\nunsigned com_arr[7];\n'
            self.rep(1, 'com_v += 3u; com_arr[6] = com_v;')
            self.rep(0, 'printf("common %u %u\\n", com_v, com_arr[6]);',
                     'common 0 0')

        if 'icf' in f:
            # Identical functions, identical constant tables, and
            # wrappers that tail-call different functions: only the
            # identical ones may fold.
            j = r.randrange(n_app)
            i = r.randrange(n_app)
            k1, k2 = self.k(), self.k()
            ident = ('unsigned h = x ^ %du; for (unsigned i = 0; i < 5u; '
                     'i++) h = h * 31u + i; return h;' % k1)
            app[j] += ('__attribute__((noinline)) unsigned icf_a(unsigned x) '
                       '{ %s }\n__attribute__((noinline)) unsigned icf_b('
                       'unsigned x) { %s }\n' % (ident, ident))
            app[j] += ('__attribute__((noinline)) unsigned icf_impl_a('
                       'unsigned x) { return x * %du + 1u; }\n'
                       '__attribute__((noinline)) unsigned icf_impl_b('
                       'unsigned x) { return x * %du + 5u; }\n' % (k1, k2))
            app[i] += ('unsigned icf_impl_a(unsigned);\nunsigned icf_impl_b('
                       'unsigned);\nunsigned icf_a(unsigned);\nunsigned icf_b('
                       'unsigned);\n__attribute__((noinline)) unsigned '
                       'icf_wrap_a(unsigned x) { return icf_impl_a(x); }\n'
                       '__attribute__((noinline)) unsigned icf_wrap_b('
                       'unsigned x) { return icf_impl_b(x); }\n'
                       'static const unsigned icf_ka[4] = {1u, 2u, 3u, %du};\n'
                       'static const unsigned icf_kb[4] = {1u, 2u, 3u, %du};\n'
                       'unsigned (*volatile icf_fp)(unsigned) = icf_b;\n'
                       % (k2, k2))
            kb = r.randrange(4)

            def ident_v(x):
                h = x ^ k1
                for q in range(5):
                    h = (h * 31 + q) & M32
                return h
            self.rep(i,
                     'printf("icf %%u %%u %%u %%u %%u %%u\\n", icf_a(3u), '
                     'icf_b(4u), icf_fp(5u), icf_wrap_a(6u), icf_wrap_b(6u), '
                     'icf_ka[3] + icf_kb[%d]);' % kb,
                     'icf %u %u %u %u %u %u' % (
                         ident_v(3), ident_v(4), ident_v(5),
                         (6 * k1 + 1) & M32, (6 * k2 + 5) & M32,
                         k2 + [1, 2, 3, k2][kb]))
            # Functions whose addresses are taken compare unequal but
            # where --icf=all may fold them (the same body).
            # The addresses are taken in data and in code.
            app[i] += ('void *volatile icf_pa = (void *)icf_a, *volatile '
                       'icf_pb = (void *)icf_b;\nvoid *volatile icf_pia = '
                       '(void *)icf_impl_a, *volatile icf_pib = (void *)'
                       'icf_impl_b;\n__attribute__((noinline)) void *'
                       'icf_code_a(void) { return (void *)icf_a; }\n'
                       '__attribute__((noinline)) void *icf_code_b(void) { '
                       'return (void *)icf_b; }\n')
            self.rep(i, 'printf("icf-addr same %d\\n", icf_pa == icf_pb);'
                     'printf("icf-addr same-in-code %d\\n", icf_code_a() '
                     '== icf_code_b());'
                     'printf("icf-addr distinct %d\\n", icf_pia == '
                     'icf_pib);', ('icf-addr same 0', '--icf=all'),
                     ('icf-addr same-in-code 0', '--icf=all'),
                     'icf-addr distinct 0')

        if 'kvset' in f:
            # Entries of one named section in several objects, walked
            # by its start and stop symbols.
            kvs = []
            for j in range(n_app):
                if j == 0 or r.random() < 0.5:
                    kvs.append(self.k())
                    app[j] += ('__attribute__((section("kvset"), used)) '
                               'static const unsigned kv_%d = %du;\n'
                               % (j, kvs[-1]))
            app[0] += ('extern const unsigned __start_kvset[], '
                       '__stop_kvset[];\n')
            self.rep(0,
                     '{ unsigned s = 0, n = 0; for (const unsigned *q = '
                     '__start_kvset; q < __stop_kvset; q++) { s += *q; n++; '
                     '} printf("kvset %u %u\\n", n, s); }',
                     'kvset %d %d' % (len(kvs), sum(kvs)))

        if p.cxx:
            # Exceptions out of the library into the application and
            # out of an application callback through the library.
            init_v, rounds = self.k(), r.randrange(4, 12)
            cs = 0
            for q in range(rounds):
                cs += 100 * q if q % 3 == 0 else 2 * q if q % 3 == 1 else q
                cs += 1007 if q & 1 else 2000 + q if q & 2 else q + 1
            p.files['lx.cc'] = (
                '#include <stdexcept>\n#include <string>\n'
                'struct Base { virtual ~Base() {} virtual unsigned v() const '
                '{ return 1u; } };\nstruct Lib_error : std::runtime_error { '
                'unsigned code; Lib_error(unsigned c) : std::runtime_error('
                '"lib error"), code(c) {} };\n'
                'extern "C" unsigned lib_throw(unsigned x) { if (x %% 3u == 0)'
                ' throw Lib_error(x); if (x %% 3u == 1) throw x * 2u; '
                'return x; }\n'
                'extern "C" unsigned lib_guard(unsigned (*cb)(unsigned), '
                'unsigned x) { try { return cb(x); } catch (const std::'
                'exception &e) { return 1000u + (unsigned)std::string(e.what'
                '()).size(); } catch (unsigned v) { return 2000u + v; } }\n'
                'static struct Lib_init { unsigned v; Lib_init() : v(%du) {} '
                '} lib_init;\nextern "C" unsigned lib_init_v(void) { return '
                'lib_init.v; }\n' % init_v)
            p.files['x.cc'] = (
                '#include <cstdio>\n#include <stdexcept>\n'
                'struct Lib_error : std::runtime_error { unsigned code; '
                'Lib_error(unsigned c) : std::runtime_error("lib error"), '
                'code(c) {} };\n'
                'extern "C" unsigned lib_throw(unsigned);\n'
                'extern "C" unsigned lib_guard(unsigned (*)(unsigned), '
                'unsigned);\nextern "C" unsigned lib_init_v(void);\n'
                'static unsigned app_thrower(unsigned x) { if (x & 1u) throw '
                'std::logic_error("odd one"); if (x & 2u) throw x; return '
                'x + 1u; }\n'
                'extern "C" void x_report(void) { unsigned s = 0; for '
                '(unsigned i = 0; i < %du; i++) { try { s += lib_throw(i); } '
                'catch (const Lib_error &e) { s += 100u * e.code; } catch '
                '(unsigned v) { s += v; } s += lib_guard(app_thrower, i); } '
                'std::printf("cxx %%u %%u\\n", s, lib_init_v()); }\n'
                % rounds)
            p.app.append('x.cc')
            p.lib.append('lx.cc')
            self.rep(r.randrange(n_app), 'x_report();',
                     'cxx %u %u' % (cs, init_v))
            app[0] += 'void x_report(void);\n'

        # Each application object reports what it computed; main calls
        # the reports and returns a checksum of its own.
        every = ''.join('unsigned %s(unsigned);\n' % c[1]
                        for c in self.funcs)
        for j in range(n_app):
            app[j] = decl + every + app[j][len(decl):]
            app[j] += 'void m%d_report(void)\n{\n  %s\n}\n' % (
                j, '\n  '.join(reports[j]))
        if 'cxx' in f:
            # x_report is declared once, before any use.
            for j in range(n_app):
                if 'x_report();' in app[j] and j != 0:
                    app[j] = app[j].replace(
                        'void m%d_report(void)' % j,
                        'void x_report(void);\nvoid m%d_report(void)' % j)
        main = decl + ''.join('void m%d_report(void);\n' % j
                              for j in range(n_app))
        h = self.k()
        main += ('int main(void)\n{\n  unsigned h = %du;\n'
                 '  setvbuf(stdout, 0, _IONBF, 0);\n' % h)
        for j in range(n_app):
            main += '  m%d_report();\n  h = h * 7u + %du;\n' % (j, j)
            h = (h * 7 + j) & M32
            p.expected += self.expect[j]
        p.expected.append(('end %u' % h, None))
        p.status = h % 61
        main += '  printf("end %u\\n", h);\n  return (int)(h % 61u);\n}\n'
        p.files['main.c'] = main
        p.main = ['main.c']
        for j in range(n_app):
            p.files['m%d.c' % j] = app[j]
        p.app = ['m%d.c' % j for j in range(n_app)] + p.app
        for j in range(n_ar + 1):
            p.files['a%d.c' % j] = ar[j]
        p.archive = ['a%d.c' % j for j in range(n_ar + 1)]
        for j in range(n_lib):
            p.files['l%d.c' % j] = lib[j]
        p.lib = ['l%d.c' % j for j in range(n_lib)] + p.lib
        return p


def generate(rng, kit):
    feats = [x for x in ALL if kit.features is None or x in kit.features]
    chosen = {x for x in feats if rng.random() < 0.45}
    pic = rng.random() < 0.5
    # 64-bit ELFv1 code without PIC takes a function's address relative
    # to the TOC, which an IFUNC cannot have.
    if kit.name == 'ppc64-elfv1' and not pic:
        chosen.discard('ifunc')
    return Program_gen(rng, chosen).generate(kit.name, pic)


def write_archive(path, members):
    """Writes an archive of MEMBERS (paths) with a symbol index."""
    import struct
    datas = []
    for m in members:
        with open(m, 'rb') as f:
            datas.append(f.read())
    syms = [(i, s) for i, d in enumerate(datas)
            for s in link_script_gen.section_and_symbol_names(d)[1]]

    def header(name, size):
        return ('%-16s%-12d%-6d%-6d%-8o%-10d`\n' % (name, 0, 0, 0, 0o644,
                                                   size)).encode()
    names = b''.join(s.encode() + b'\0' for _, s in syms)
    index_size = 4 + 4 * len(syms) + len(names)
    pad = index_size & 1
    offsets = []
    pos = 8 + 60 + index_size + pad
    for d in datas:
        offsets.append(pos)
        pos += 60 + len(d) + (len(d) & 1)
    out = [b'!<arch>\n', header('/', index_size),
           struct.pack('>I', len(syms)),
           b''.join(struct.pack('>I', offsets[i]) for i, _ in syms),
           names, b'\n' * pad]
    for m, d in zip(members, datas):
        out += [header(os.path.basename(m) + '/', len(d)), d,
                b'\n' * (len(d) & 1)]
    with open(path, 'wb') as f:
        f.write(b''.join(out))


# Lines of a program's output whose flags must hold however it is
# linked: (first words, index of the flag, value it must have).
INVARIANTS = [
    (('fptr', 'lib'), 2, '1'), (('fptr', 'cb'), 2, '1'),
    (('fptr', 'app'), 2, '1'), (('ifunc',), 3, '1'), (('ifunc',), 4, '1'),
    (('lib', 'ifunc'), 3, '1'), (('weak', 'nodef'), 2, '0'),
    (('weak', 'nodef'), 3, '0'), (('weak', 'lib'), 2, '1'),
    (('names',), 2, '1'),
]


def broken(out):
    """The lines of OUT that break a flag that must hold."""
    bad = []
    for line in out.split('\n'):
        w = line.split()
        for head, i, want in INVARIANTS:
            if tuple(w[:len(head)]) == head and len(w) > i and w[i] != want:
                bad.append(line)
                break
    return bad


def unexpected(expected, status, adjusted, options, got_status, out):
    """What in a run (GOT_STATUS, OUT) differs from the lines EXPECTED
    ((text, unless) pairs, ADJUSTED as the link's family changes them)
    and the exit status STATUS when linked with OPTIONS; '' when
    nothing does."""
    got = out.split('\n')
    if got and got[-1] == '':
        got.pop()
    for i, (text, unless) in enumerate(expected):
        for old, new in adjusted:
            if text == old:
                text = new
        if i >= len(got):
            return 'did not print "%s"' % text
        if unless and unless in options:
            # Only the words before the value are known.
            if got[i].split()[:-1] != text.split()[:-1]:
                return 'printed "%s" for "%s"' % (got[i], text)
        elif got[i] != text:
            return 'printed "%s", must print "%s"' % (got[i], text)
    if len(got) > len(expected):
        return 'printed "%s" past its last line' % got[len(expected)]
    if got_status != str(status):
        return 'exit status %s, must be %d' % (got_status, status)
    return ''


def masked(expected, options, out):
    """OUT with the lines whose value OPTIONS leave open blanked, for a
    comparison with another link's output."""
    lines = out.split('\n')
    for i, (_, unless) in enumerate(expected):
        if unless and unless in options and i < len(lines):
            lines[i] = lines[i].rsplit(' ', 1)[0] + ' ?'
    return '\n'.join(lines)
