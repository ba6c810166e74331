/*
 * Prints checks on library data, weak and versioned symbols, an ifunc, constructors and look-alike
 * functions. m1_report writes to the library's data before summing it, and strong wdef and lib_wk
 * definitions here replace weak ones elsewhere.
 */
#include <stdio.h>
#include <string.h>
unsigned lib0_f0(unsigned);
unsigned lib0_f1(unsigned);
unsigned lib0_f2(unsigned);
unsigned ar0_f0(unsigned);
unsigned ar0_f1(unsigned);
unsigned m0_f0(unsigned);
unsigned m1_f0(unsigned);
unsigned m1_f1(unsigned);
unsigned m1_f0(unsigned x)
{
  unsigned h = 29071u ^ x;
  for (unsigned i = 0; i < 7u; i++) {
    h += (h >> 3) ^ (23233u * i);
  }
  return h;
}
unsigned lib0_f2(unsigned);
unsigned m1_f1(unsigned x)
{
  unsigned h = 7879u ^ x;
  for (unsigned i = 0; i < 5u; i++) {
    h ^= (h << 5) + 43077u + i;
  }
  h += lib0_f2(h % 39u);
  return h;
}
extern unsigned lib_tab[7];
extern unsigned lib_scalar;
unsigned lib_sum_tab(void);
const char *lib_name(void);
static unsigned app_var_1 = 29101u;
unsigned *app_ptrs_1[] = {&lib_scalar, &lib_tab[1], &app_var_1};
static const char *const app_names_1[] = {"alpha", "beta", "libg"};
/* With no definition linked these have null addresses, so they are tested and never called or
   read. */
extern unsigned nodef_fn(unsigned) __attribute__((weak));
extern unsigned nodef_data __attribute__((weak));
extern unsigned lib_wref(unsigned) __attribute__((weak));
unsigned wdef(unsigned x) { return x + 2u; }
/* Replaces the library's weak version; lib_call_wk(2) then gives 302. */
unsigned lib_wk(unsigned x) { return x + 300u; }
unsigned lib_call_wk(unsigned);
unsigned lib_wk2(unsigned);
unsigned vfn(unsigned);
unsigned lib_if(unsigned);
void *lib_if_addr(void);
unsigned lib_ctor_get(void);
unsigned app_ctor_get(void);
__attribute__((noinline)) unsigned icf_a(unsigned x) { unsigned h = x ^ 26571u; for (unsigned i = 0; i < 5u; i++) h = h * 31u + i; return h; }
/* Same body as icf_a, so a linker may fold the two; results must be the same either way. */
__attribute__((noinline)) unsigned icf_b(unsigned x) { unsigned h = x ^ 26571u; for (unsigned i = 0; i < 5u; i++) h = h * 31u + i; return h; }
__attribute__((noinline)) unsigned icf_impl_a(unsigned x) { return x * 26571u + 1u; }
__attribute__((noinline)) unsigned icf_impl_b(unsigned x) { return x * 50643u + 5u; }
unsigned icf_impl_a(unsigned);
unsigned icf_impl_b(unsigned);
unsigned icf_a(unsigned);
unsigned icf_b(unsigned);
/* The wrappers differ only in their call target, so folding them together would be wrong:
   icf_wrap_a(6) is 159427 and icf_wrap_b(6) is 303863. */
__attribute__((noinline)) unsigned icf_wrap_a(unsigned x) { return icf_impl_a(x); }
__attribute__((noinline)) unsigned icf_wrap_b(unsigned x) { return icf_impl_b(x); }
static const unsigned icf_ka[4] = {1u, 2u, 3u, 50643u};
static const unsigned icf_kb[4] = {1u, 2u, 3u, 50643u};
unsigned (*volatile icf_fp)(unsigned) = icf_b;
void m1_report(void)
{
  printf("m1_f0 %u\n", m1_f0(674u));
  printf("m1_f1 %u\n", m1_f1(693u));
  printf("ar0_f1 %u\n", ar0_f1(662u));
  /* lib_scalar becomes 12639 ^ 3 = 12636, so the pointers total 12636 + 24245 + 29101 = 65982; the
     change to lib_tab[3] shows only in lib_sum_tab. */
  lib_tab[3] += 52436u; lib_scalar ^= 3u;printf("data %u %u\n", lib_sum_tab(), *app_ptrs_1[0] + *app_ptrs_1[1] + *app_ptrs_1[2]);printf("names %d %d\n", (int)strlen(app_names_1[1]), strcmp(app_names_1[2], lib_name()) == 0);
  printf("weak nodef %d %d\n", nodef_fn != 0, &nodef_data != 0);printf("weak lib %d %u\n", lib_wref != 0, lib_wref ? lib_wref(5u) : 0u);
  printf("lib_wk %u %u %u\n", lib_wk(1u), lib_call_wk(2u), lib_wk2(3u));
  printf("vfn %u\n", vfn(4u));
  printf("lib ifunc %u %d\n", lib_if(7u), lib_if_addr() == (void *)lib_if);
  /* Both constructors must already have run, giving 44749 and 2262. */
  printf("ctor %u %u\n", lib_ctor_get(), app_ctor_get());
  /* The last value reads both constant tables: 50643 + 1 = 50644. */
  printf("icf %u %u %u %u %u %u\n", icf_a(3u), icf_b(4u), icf_fp(5u), icf_wrap_a(6u), icf_wrap_b(6u), icf_ka[3] + icf_kb[0]);
}
