/*
 * Exercises cross-unit data, a weak reference, constructor ordering and functions with identical
 * bodies. m1_report changes the library's table and scalar, then reads them both through
 * lib_sum_tab and through app_ptrs_1, which must agree on the same storage. The icf_ group calls
 * twin functions directly, through a pointer and through wrappers, then compares their addresses.
 * Calling the report twice changes its output, since it updates lib_tab, lib_scalar and com_v in
 * place.
 */
#include <stdio.h>
#include <string.h>
unsigned lib0_f0(unsigned);
unsigned lib0_f1(unsigned);
unsigned lib0_f2(unsigned);
unsigned ar0_f0(unsigned);
unsigned ar1_f0(unsigned);
unsigned m0_f0(unsigned);
unsigned m0_f1(unsigned);
unsigned m0_f2(unsigned);
unsigned m1_f0(unsigned);
unsigned m1_f1(unsigned);
unsigned m0_f0(unsigned);
unsigned m0_f1(unsigned);
unsigned m1_f0(unsigned x)
{
  unsigned h = 27169u ^ x;
  for (unsigned i = 0; i < 7u; i++) {
    h = h * 49004u + (x ^ i);
  }
  h += m0_f0(h % 44u);
  h += m0_f1(h % 159u);
  return h;
}
/* The right side is computed from the old h before the xor. For x = 851, h starts at 62353 and
   2007810 ^ 62353 gives 1986707. */
unsigned m1_f1(unsigned x)
{
  unsigned h = 61634u ^ x;
  for (unsigned i = 0; i < 1u; i++) {
    h ^= (h << 5) + 12514u + i;
  }
  return h;
}
extern unsigned lib_tab[3];
extern unsigned lib_scalar;
unsigned lib_sum_tab(void);
const char *lib_name(void);
static unsigned app_var_1 = 25502u;
unsigned *app_ptrs_1[] = {&lib_scalar, &lib_tab[1], &app_var_1};
static const char *const app_names_1[] = {"alpha", "beta", "libg"};
/* With no definition in the link, the weak symbol has a null address, so it must be tested before
   it is called. */
extern unsigned wo_fn(unsigned) __attribute__((weak));
extern unsigned app_clog[16], app_clog_n;
/* The lowest priority number in the app_clog group, so this entry is logged first. */
__attribute__((constructor(7789))) static void app_pc_0(void) { app_clog[app_clog_n++ % 16u] = 0u; }
extern unsigned app_clog[16], app_clog_n;
__attribute__((constructor(51628))) static void app_pc_2(void) { app_clog[app_clog_n++ % 16u] = 2u; }
extern unsigned app_clog[16], app_clog_n;
__attribute__((constructor(15920))) static void app_pc_4(void) { app_clog[app_clog_n++ % 16u] = 4u; }
extern unsigned app_clog[16], app_clog_n;
__attribute__((constructor(64263))) static void app_pc_5(void) { app_clog[app_clog_n++ % 16u] = 5u; }
unsigned com_v;
unsigned com_arr[7];
/* Same body as icf_b, which makes the two candidates for identical code folding; noinline keeps
   the calls real. */
__attribute__((noinline)) unsigned icf_a(unsigned x) { unsigned h = x ^ 16996u; for (unsigned i = 0; i < 5u; i++) h = h * 31u + i; return h; }
__attribute__((noinline)) unsigned icf_b(unsigned x) { unsigned h = x ^ 16996u; for (unsigned i = 0; i < 5u; i++) h = h * 31u + i; return h; }
__attribute__((noinline)) unsigned icf_impl_a(unsigned x) { return x * 16996u + 1u; }
__attribute__((noinline)) unsigned icf_impl_b(unsigned x) { return x * 43417u + 5u; }
unsigned icf_impl_a(unsigned);
unsigned icf_impl_b(unsigned);
unsigned icf_a(unsigned);
unsigned icf_b(unsigned);
/* The wrappers differ only in their call target, so they may not be merged: for 6 they return
   101977 and 260507. */
__attribute__((noinline)) unsigned icf_wrap_a(unsigned x) { return icf_impl_a(x); }
__attribute__((noinline)) unsigned icf_wrap_b(unsigned x) { return icf_impl_b(x); }
static const unsigned icf_ka[4] = {1u, 2u, 3u, 43417u};
static const unsigned icf_kb[4] = {1u, 2u, 3u, 43417u};
unsigned (*volatile icf_fp)(unsigned) = icf_b;
/* Volatile makes the program load both addresses at run time, so the compiler cannot settle the
   comparison beforehand. */
void *volatile icf_pa = (void *)icf_a, *volatile icf_pb = (void *)icf_b;
void *volatile icf_pia = (void *)icf_impl_a, *volatile icf_pib = (void *)icf_impl_b;
/* Takes the address from an instruction sequence rather than from a data relocation, the other way
   an address can escape. */
__attribute__((noinline)) void *icf_code_a(void) { return (void *)icf_a; }
__attribute__((noinline)) void *icf_code_b(void) { return (void *)icf_b; }
void m1_report(void)
{
  printf("m1_f0 %u\n", m1_f0(388u));
  printf("m1_f1 %u\n", m1_f1(851u));
  printf("ar0_f0 %u\n", ar0_f0(908u));
  printf("ar1_f0 %u\n", ar1_f0(459u));
  /* The direct writes must be visible through the pointers: the sum is 723593 and the pointer
     total is 1696 + 52481 + 25502 = 79679. The names are compared by content, giving 4 1. */
  lib_tab[0] += 7637u; lib_scalar ^= 3u;printf("data %u %u\n", lib_sum_tab(), *app_ptrs_1[0] + *app_ptrs_1[1] + *app_ptrs_1[2]);printf("names %d %d\n", (int)strlen(app_names_1[1]), strcmp(app_names_1[2], lib_name()) == 0);
  /* With the wo_fn from w0.c linked in, the value is 3 * 7 + 3 = 24; otherwise it is 0. */
  printf("weak-only %s %u\n", wo_fn ? "present" : "absent", wo_fn ? wo_fn(3u) : 0u);
  com_v += 3u; com_arr[6] = com_v;
  printf("icf %u %u %u %u %u %u\n", icf_a(3u), icf_b(4u), icf_fp(5u), icf_wrap_a(6u), icf_wrap_b(6u), icf_ka[3] + icf_kb[1]);
  /* Distinct functions have distinct addresses in C, so the first two lines print 0 as long as
     icf_a and icf_b are kept apart. The last pair has different bodies. */
  printf("icf-addr same %d\n", icf_pa == icf_pb);printf("icf-addr same-in-code %d\n", icf_code_a() == icf_code_b());printf("icf-addr distinct %d\n", icf_pia == icf_pib);
}
