"""Generated C and C++ programs for the link campaign's differential mode.

A program is a main object, application objects, an archive, a shared
library (weak and versioned symbols, TLS, IFUNC, exceptions) and a
library the program refers to only weakly. It prints what it computes:
checksums of its work, results of calls across modules, whether weak
symbols are present, whether the addresses of one function agree in
every module. Its output must not depend on how it was linked, except
where a link option changes it by design (`adjusted`).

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


class Program_gen:
    """Writes one program from RNG for the features FEATURES."""

    def __init__(self, rng, features):
        self.rng = rng
        self.features = features
        self.p = Program()
        self.funcs = []       # (rank, name, module) callable functions
        self.rank = 0

    def k(self):
        return self.rng.randrange(1, 1 << 16)

    # Functions: an arithmetic body and calls to functions of lower
    # rank, so that calls never recur.

    def body(self, callees):
        r = self.rng
        lines = ['  unsigned h = %uu ^ x;' % self.k()]
        n = r.randrange(1, 9)
        lines.append('  for (unsigned i = 0; i < %du; i++) {' % n)
        op = r.choice(['h = h * %uu + (x ^ i);', 'h ^= (h << 5) + %uu + i;',
                       'h += (h >> 3) ^ (%uu * i);', 'h = (h ^ %uu) * 33u;'])
        lines.append('    ' + op % self.k())
        lines.append('  }')
        for c in callees:
            lines.append('  h += %s(h %% %du);' % (c, r.randrange(3, 200)))
        lines.append('  return h;')
        return '\n'.join(lines)

    def pick_callees(self, modules, most=2):
        cands = [f for f in self.funcs if f[2] in modules]
        n = min(len(cands), self.rng.randrange(most + 1))
        return [f[1] for f in self.rng.sample(cands, n)]

    def function(self, name, module, callable_from, attrs='', callees=None):
        if callees is None:
            callees = self.pick_callees(callable_from)
        text = ''.join('unsigned %s(unsigned);\n' % c for c in callees)
        text += '%sunsigned %s(unsigned x)\n{\n%s\n}\n' % (
            attrs, name, self.body(callees))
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
        reports = [[] for _ in range(n_app)]  # statements printing lines
        app_exports = []
        for j in range(n_app):
            for q in range(r.randrange(1, 4)):
                name = 'm%d_f%d' % (j, q)
                body = self.function(name, 'app%d' % j,
                                     ['lib', 'ar'] + ['app%d' % i
                                                      for i in range(j)])
                app[j] += body
                app_exports.append(name)
                reports[j].append('printf("%s %%u\\n", %s(%du));' % (
                    name, name, r.randrange(1000)))
        # Every archive member but the unused one is called.
        for name in ar_exports:
            j = r.randrange(n_app)
            reports[j].append('printf("%s %%u\\n", %s(%du));' % (
                name, name, r.randrange(1000)))

        if 'data' in f:
            n = r.randrange(2, 9)
            vals = ', '.join('%du' % self.k() for _ in range(n))
            lib[0] += ('unsigned lib_tab[%d] = {%s};\nunsigned lib_scalar = '
                       '%du;\nunsigned lib_sum_tab(void) { unsigned s = '
                       'lib_scalar; for (int i = 0; i < %d; i++) s = s * 3u'
                       ' + lib_tab[i]; return s; }\n'
                       'const char *lib_name(void) { return "libg"; }\n'
                       % (n, vals, self.k(), n))
            j = r.randrange(n_app)
            app[j] += ('extern unsigned lib_tab[%d];\nextern unsigned '
                       'lib_scalar;\nunsigned lib_sum_tab(void);\n'
                       'const char *lib_name(void);\n'
                       'static unsigned app_var_%d = %du;\n'
                       'unsigned *app_ptrs_%d[] = {&lib_scalar, &lib_tab[1],'
                       ' &app_var_%d};\n'
                       'static const char *const app_names_%d[] = '
                       '{"alpha", "beta", "libg"};\n'
                       % (n, j, self.k(), j, j, j))
            reports[j].append(
                'lib_tab[%d] += %du; lib_scalar ^= 3u;'
                'printf("data %%u %%u\\n", lib_sum_tab(), *app_ptrs_%d[0] + '
                '*app_ptrs_%d[1] + *app_ptrs_%d[2]);'
                'printf("names %%d %%d\\n", (int)strlen(app_names_%d[1]), '
                'strcmp(app_names_%d[2], lib_name()) == 0);'
                % (r.randrange(n), self.k(), j, j, j, j, j))

        if 'fptr' in f:
            # One function's address as every module sees it.
            j, i = r.randrange(n_app), r.randrange(n_app)
            target = lib_exports[0]
            app[j] += ('unsigned (*volatile fp_lib_%d)(unsigned) = %s;\n'
                       'void *lib_addr_of_%s(void);\n' % (j, target, target))
            reports[j].append(
                'printf("fptr lib %%d %%u\\n", (void *)fp_lib_%d == '
                'lib_addr_of_%s(), fp_lib_%d(9u));' % (j, target, j))
            # The application's callback as the library sees it.
            app[i] += ('unsigned app_cb(unsigned x) { return x * 13u + 1u; '
                       '}\nvoid *lib_addr_of_cb(void);\n'
                       'unsigned lib_call_cb(unsigned);\n')
            lib[0] += ('unsigned app_cb(unsigned);\nvoid *lib_addr_of_cb'
                       '(void) { return (void *)app_cb; }\nunsigned '
                       'lib_call_cb(unsigned x) { return app_cb(x) + 1u; }\n')
            reports[i].append(
                'printf("fptr cb %d %u\\n", lib_addr_of_cb() == (void *)'
                'app_cb, lib_call_cb(4u));')
            # A table of functions of every module, called.
            names = r.sample(app_exports[:1] + lib_exports + ar_exports,
                             min(3, len(lib_exports + ar_exports)))
            k = r.randrange(n_app)
            app[k] += ''.join('unsigned %s(unsigned);\n' % c for c in names)
            app[k] += ('unsigned (*const fp_tab_%d[])(unsigned) = {%s};\n' %
                       (k, ', '.join(names)))
            reports[k].append(
                '{ unsigned s = 0; for (unsigned i = 0; i < %d; i++) s += '
                'fp_tab_%d[i](i); printf("fptab %%u\\n", s); }' %
                (len(names), k))
            if n_app > 1:
                # One application function's address in two objects.
                a, b = 0, n_app - 1
                fa = 'm%d_f0' % a
                app[a] += ('void *addr_in_%d(void) { return (void *)%s; }\n'
                           % (a, fa))
                app[b] += 'void *addr_in_%d(void);\n' % a
                reports[b].append('printf("fptr app %%d\\n", addr_in_%d() '
                                  '== (void *)%s);' % (a, fa))

        if 'weak' in f:
            j = r.randrange(n_app)
            app[j] += ('extern unsigned nodef_fn(unsigned) '
                       '__attribute__((weak));\nextern unsigned nodef_data '
                       '__attribute__((weak));\n'
                       'extern unsigned lib_wref(unsigned) '
                       '__attribute__((weak));\n')
            lib[0] += 'unsigned lib_wref(unsigned x) { return x ^ 0x55u; }\n'
            reports[j].append(
                'printf("weak nodef %d %d\\n", nodef_fn != 0, &nodef_data'
                ' != 0);printf("weak lib %d %u\\n", lib_wref != 0, '
                'lib_wref ? lib_wref(5u) : 0u);')
            # A weak definition and a strong one in two objects.
            if n_app > 1:
                app[0] += ('__attribute__((weak)) unsigned wdef(unsigned x) '
                           '{ return x + 1u; }\n')
                app[1] += ('unsigned wdef(unsigned x) { return x + 2u; }\n')
                reports[0].append('printf("wdef %u\\n", wdef(5u));')
            # A weak definition in the library that the application's
            # strong one interposes; one the application leaves alone.
            lib[0] += ('__attribute__((weak)) unsigned lib_wk(unsigned x) '
                       '{ return x + 100u; }\nunsigned lib_call_wk(unsigned '
                       'x) { return lib_wk(x); }\n__attribute__((weak)) '
                       'unsigned lib_wk2(unsigned x) { return x + 200u; }\n')
            app[j] += ('unsigned lib_wk(unsigned x) { return x + 300u; }\n'
                       'unsigned lib_call_wk(unsigned);\n'
                       'unsigned lib_wk2(unsigned);\n')
            reports[j].append('printf("lib_wk %u %u %u\\n", lib_wk(1u), '
                              'lib_call_wk(2u), lib_wk2(3u));')

        if 'weakonly' in f:
            # A library the program names but refers to only weakly:
            # --as-needed leaves it out and the reference reads 0.
            p.weaklib = ['w0.c']
            p.files['w0.c'] = ('unsigned wo_fn(unsigned x) { return x * 7u '
                               '+ 3u; }\nunsigned wo_data = 55u;\n')
            j = r.randrange(n_app)
            app[j] += ('extern unsigned wo_fn(unsigned) __attribute__((weak)'
                       ');\n')
            reports[j].append('printf("weak-only %s %u\\n", wo_fn ? '
                              '"present" : "absent", wo_fn ? wo_fn(3u) : '
                              '0u);')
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
            reports[j].append('printf("vfn %u\\n", vfn(4u));')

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
            reports[b].append(
                '{ void *d = dlsym ? dlsym((void *)0, "app_if") : (void *)0;'
                ' printf("ifunc %%u %%u %%d %%d\\n", app_if(5u), fp_if_%d(6u)'
                ', (void *)fp_if_%d == app_if_addr_%d(), !d || d == (void *)'
                'fp_if_%d); }' % (b, b, a, b))
            lib[0] += ('static unsigned lib_if_a(unsigned x) { return x + '
                       '21u; }\nstatic unsigned lib_if_b(unsigned x) { '
                       'return x * 9u; }\nstatic unsigned (*lib_if_resolve'
                       '(void))(unsigned) { return %d ? lib_if_b : lib_if_a;'
                       ' }\nunsigned lib_if(unsigned) __attribute__((ifunc('
                       '"lib_if_resolve")));\nvoid *lib_if_addr(void) { '
                       'return (void *)lib_if; }\n' % (1 - sel))
            c = r.randrange(n_app)
            app[c] += 'unsigned lib_if(unsigned);\nvoid *lib_if_addr(void);\n'
            reports[c].append('printf("lib ifunc %u %d\\n", lib_if(7u), '
                              'lib_if_addr() == (void *)lib_if);')

        if 'tls' in f:
            a, b = r.randrange(n_app), r.randrange(n_app)
            app[a] += ('__thread unsigned app_tv = %du;\nstatic __thread '
                       'unsigned app_tv_local;\nunsigned app_tv_bump(unsigned'
                       ' x) { app_tv_local += x; return app_tv += '
                       'app_tv_local; }\n' % self.k())
            app[b] += ('extern __thread unsigned app_tv;\nunsigned '
                       'app_tv_bump(unsigned);\nextern __thread unsigned '
                       'lib_tv;\nunsigned lib_tv_get(void);\n')
            lib[0] += ('__thread unsigned lib_tv = %du;\nstatic __thread '
                       'unsigned lib_tv_local = 3u;\nunsigned lib_tv_get(void)'
                       ' { return lib_tv + lib_tv_local++; }\n' % self.k())
            reports[b].append(
                'app_tv_bump(3u); app_tv += 2u; lib_tv += 5u;'
                'printf("tls %u %u %u\\n", app_tv_bump(1u), lib_tv_get(), '
                'lib_tv_get());')

        if 'ctor' in f:
            for mod, name in ((lib, 'lib'), (app, 'app')):
                mod[0] += ('static unsigned %s_ctor_v;\n__attribute__(('
                           'constructor)) static void %s_ctor(void) { '
                           '%s_ctor_v = %du; }\nunsigned %s_ctor_get(void) { '
                           'return %s_ctor_v; }\n' %
                           (name, name, name, self.k(), name, name))
            j = r.randrange(n_app)
            app[j] += ('unsigned lib_ctor_get(void);\n'
                       'unsigned app_ctor_get(void);\n')
            reports[j].append('printf("ctor %u %u\\n", lib_ctor_get(), '
                              'app_ctor_get());')

        if 'common' in f and n_app > 1:
            app[0] += 'unsigned com_v;\nunsigned com_arr[7];\n'
            app[1] += 'unsigned com_v;\nunsigned com_arr[7];\n'
            reports[1].append('com_v += 3u; com_arr[6] = com_v;')
            reports[0].append('printf("common %u %u\\n", com_v, com_arr[6]);')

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
            reports[i].append(
                'printf("icf %%u %%u %%u %%u %%u %%u\\n", icf_a(3u), '
                'icf_b(4u), icf_fp(5u), icf_wrap_a(6u), icf_wrap_b(6u), '
                'icf_ka[3] + icf_kb[%d]);' % r.randrange(4))

        if 'kvset' in f:
            # Entries of one named section in several objects, walked
            # by its start and stop symbols.
            for j in range(n_app):
                if j == 0 or r.random() < 0.5:
                    app[j] += ('__attribute__((section("kvset"), used)) '
                               'static const unsigned kv_%d = %du;\n'
                               % (j, self.k()))
            app[0] += ('extern const unsigned __start_kvset[], '
                       '__stop_kvset[];\n')
            reports[0].append(
                '{ unsigned s = 0, n = 0; for (const unsigned *q = '
                '__start_kvset; q < __stop_kvset; q++) { s += *q; n++; } '
                'printf("kvset %u %u\\n", n, s); }')

        if p.cxx:
            # Exceptions out of the library into the application and
            # out of an application callback through the library.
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
                'lib_init.v; }\n' % self.k())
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
                % r.randrange(4, 12))
            p.app.append('x.cc')
            p.lib.append('lx.cc')
            reports[r.randrange(n_app)].append('x_report();')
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
        main += ('int main(void)\n{\n  unsigned h = %du;\n'
                 '  setvbuf(stdout, 0, _IONBF, 0);\n' % self.k())
        for j in range(n_app):
            main += '  m%d_report();\n  h = h * 7u + %du;\n' % (j, j)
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
