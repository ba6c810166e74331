/*
 * Checks how symbols bind between units: weak references, strong definitions over weak ones,
 * indirect functions and identical code. m1_report prints each result beside an address
 * comparison, so a call that works but has an inconsistent address is still noticed. The icf_
 * functions are defined in m2.c, while their addresses are taken here. The report changes bz_1,
 * dv_1 and com_v, so repeated calls print different values.
 */
#include <stdio.h>
#include <string.h>
unsigned lib0_f0(unsigned);
unsigned lib0_f1(unsigned);
unsigned lib1_f0(unsigned);
unsigned ar0_f0(unsigned);
unsigned ar1_f0(unsigned);
unsigned m0_f0(unsigned);
unsigned m0_f1(unsigned);
unsigned m1_f0(unsigned);
unsigned m2_f0(unsigned);
unsigned m2_f1(unsigned);
unsigned m2_f2(unsigned);
unsigned m1_f0(unsigned x)
{
  unsigned h = 54995u ^ x;
  for (unsigned i = 0; i < 2u; i++) {
    h += (h >> 3) ^ (52439u * i);
  }
  return h;
}
unsigned dv_1[5] __attribute__((aligned(4096))) = {65098u, 31441u, 726u, 43172u, 17337u};
const unsigned rv_1[10] = {24947u, 14253u, 54849u, 37881u, 51658u, 63154u, 25422u, 21798u, 59158u, 58270u};
static unsigned bz_1[3] __attribute__((aligned(4096)));
/* Following the report's writes, the targets add up to 727 + 63154 + 7 = 63888. */
unsigned *const dp_1[3] = {&dv_1[2], (unsigned *)&rv_1[5], &bz_1[2]};
/* An undefined weak symbol resolves to address null instead of failing the link, so only its
   address may be used until it is tested. */
extern unsigned nodef_fn(unsigned) __attribute__((weak));
extern unsigned nodef_data __attribute__((weak));
extern unsigned lib_wref(unsigned) __attribute__((weak));
unsigned wdef(unsigned x) { return x + 2u; }
/* Strong, so it overrides the weak lib_wk, also for the call made inside lib_call_wk. */
unsigned lib_wk(unsigned x) { return x + 300u; }
unsigned lib_call_wk(unsigned);
unsigned lib_wk2(unsigned);
static unsigned app_if_a(unsigned x) { return x + 11u; }
static unsigned app_if_b(unsigned x) { return x * 7u; }
/* The constant condition selects app_if_a, so app_if(5) is 16 and fp_if_1(6) is 17. */
static unsigned (*app_if_resolve(void))(unsigned) { return 0 ? app_if_b : app_if_a; }
unsigned app_if(unsigned) __attribute__((ifunc("app_if_resolve")));
void *app_if_addr_1(void) { return (void *)app_if; }
unsigned app_if(unsigned);
void *app_if_addr_1(void);
extern void *dlsym(void *, const char *) __attribute__((weak));
/* Initialised with the address of an indirect function, which must equal the address that code
   such as app_if_addr_1 obtains. */
unsigned (*volatile fp_if_1)(unsigned) = app_if;
unsigned lib_if(unsigned);
void *lib_if_addr(void);
unsigned com_v;
unsigned com_arr[7];
unsigned icf_impl_a(unsigned);
unsigned icf_impl_b(unsigned);
unsigned icf_a(unsigned);
unsigned icf_b(unsigned);
/* Identical apart from the call target, so merging the wrappers would be wrong: for 6 they return
   264637 and 64331. */
__attribute__((noinline)) unsigned icf_wrap_a(unsigned x) { return icf_impl_a(x); }
__attribute__((noinline)) unsigned icf_wrap_b(unsigned x) { return icf_impl_b(x); }
static const unsigned icf_ka[4] = {1u, 2u, 3u, 10721u};
static const unsigned icf_kb[4] = {1u, 2u, 3u, 10721u};
unsigned (*volatile icf_fp)(unsigned) = icf_b;
/* Volatile loads stop the compiler from deciding the address comparisons itself. */
void *volatile icf_pa = (void *)icf_a, *volatile icf_pb = (void *)icf_b;
void *volatile icf_pia = (void *)icf_impl_a, *volatile icf_pib = (void *)icf_impl_b;
__attribute__((noinline)) void *icf_code_a(void) { return (void *)icf_a; }
__attribute__((noinline)) void *icf_code_b(void) { return (void *)icf_b; }
/* A null handle makes dlsym search the default scope. The ifunc line's last field is also 1 when
   dlsym is absent or finds nothing, so only a differing address gives 0. */
void m1_report(void)
{
  printf("m1_f0 %u\n", m1_f0(100u));
  { volatile unsigned n = 5, m = 10, z = 3; unsigned s = 0, t = 0, o = 0; for (unsigned i = 0; i < n; i++) s = s * 3u + dv_1[i]; for (unsigned i = 0; i < m; i++) t = t * 5u + rv_1[i]; for (unsigned i = 0; i < z; i++) o |= bz_1[i]; bz_1[2] = 7u; dv_1[2] += 1u; printf("vals 1 %u %u %u %u\n", s, t, o, *dp_1[0] + *dp_1[1] + *dp_1[2]); }
  /* When lib_wref is linked the second line ends in 5 ^ 0x55 = 80. */
  printf("weak nodef %d %d\n", nodef_fn != 0, &nodef_data != 0);printf("weak lib %d %u\n", lib_wref != 0, lib_wref ? lib_wref(5u) : 0u);
  /* Prints 301 302 203 when the override reaches the library's own call; lib_wk2 keeps its weak
     body. */
  printf("lib_wk %u %u %u\n", lib_wk(1u), lib_call_wk(2u), lib_wk2(3u));
  { void *d = dlsym ? dlsym((void *)0, "app_if") : (void *)0; printf("ifunc %u %u %d %d\n", app_if(5u), fp_if_1(6u), (void *)fp_if_1 == app_if_addr_1(), !d || d == (void *)fp_if_1); }
  /* Expects 63 and 1: the address seen here must match the one the library returns for the same
     function. */
  printf("lib ifunc %u %d\n", lib_if(7u), lib_if_addr() == (void *)lib_if);
  com_v += 3u; com_arr[6] = com_v;
  printf("icf %u %u %u %u %u %u\n", icf_a(3u), icf_b(4u), icf_fp(5u), icf_wrap_a(6u), icf_wrap_b(6u), icf_ka[3] + icf_kb[3]);
  /* The first two comparisons give 0 while icf_a and icf_b are kept apart, whether the address
     comes from data or from code. */
  printf("icf-addr same %d\n", icf_pa == icf_pb);printf("icf-addr same-in-code %d\n", icf_code_a() == icf_code_b());printf("icf-addr distinct %d\n", icf_pia == icf_pib);
}
