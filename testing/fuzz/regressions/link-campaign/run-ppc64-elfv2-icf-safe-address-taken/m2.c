/*
 * Defines three hash functions that call other units, a pointer table into library data, and the
 * icf_ functions whose addresses m1.c takes. m2_report prints the hashes, then changes the
 * library's table and scalar and reads them back by two routes.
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
unsigned m0_f0(unsigned);
unsigned m2_f0(unsigned x)
{
  unsigned h = 46126u ^ x;
  for (unsigned i = 0; i < 2u; i++) {
    h = h * 18365u + (x ^ i);
  }
  h += m0_f0(h % 45u);
  return h;
}
unsigned lib1_f0(unsigned);
unsigned lib0_f1(unsigned);
unsigned m2_f1(unsigned x)
{
  unsigned h = 32341u ^ x;
  for (unsigned i = 0; i < 6u; i++) {
    h = h * 18954u + (x ^ i);
  }
  h += lib1_f0(h % 99u);
  h += lib0_f1(h % 33u);
  return h;
}
unsigned m0_f1(unsigned);
unsigned lib0_f1(unsigned);
/* Each call takes its input from the h already updated by the call before it, so swapping the last
   two additions changes the result. */
unsigned m2_f2(unsigned x)
{
  unsigned h = 13180u ^ x;
  for (unsigned i = 0; i < 5u; i++) {
    h += (h >> 3) ^ (41699u * i);
  }
  h += m0_f1(h % 159u);
  h += lib0_f1(h % 23u);
  return h;
}
extern unsigned lib_tab[4];
extern unsigned lib_scalar;
unsigned lib_sum_tab(void);
const char *lib_name(void);
static unsigned app_var_2 = 42597u;
/* Two entries point at storage owned by the library, so writes made there by name must show up
   here. */
unsigned *app_ptrs_2[] = {&lib_scalar, &lib_tab[1], &app_var_2};
static const char *const app_names_2[] = {"alpha", "beta", "libg"};
/* Deliberately the same body as icf_b, so the pair can be folded; m1.c compares their addresses
   and so needs them distinct. */
__attribute__((noinline)) unsigned icf_a(unsigned x) { unsigned h = x ^ 44106u; for (unsigned i = 0; i < 5u; i++) h = h * 31u + i; return h; }
__attribute__((noinline)) unsigned icf_b(unsigned x) { unsigned h = x ^ 44106u; for (unsigned i = 0; i < 5u; i++) h = h * 31u + i; return h; }
/* Differs from icf_impl_b in its constants, so these two can never share code. */
__attribute__((noinline)) unsigned icf_impl_a(unsigned x) { return x * 44106u + 1u; }
__attribute__((noinline)) unsigned icf_impl_b(unsigned x) { return x * 10721u + 5u; }
void m2_report(void)
{
  printf("m2_f0 %u\n", m2_f0(387u));
  printf("m2_f1 %u\n", m2_f1(259u));
  printf("m2_f2 %u\n", m2_f2(694u));
  printf("ar0_f0 %u\n", ar0_f0(185u));
  /* lib_scalar becomes 10758 and lib_tab[3] becomes 83903, so the sum is 2495438 and the pointer
     total 10758 + 26340 + 42597 = 79695. The names line reads 4 1. */
  lib_tab[3] += 29513u; lib_scalar ^= 3u;printf("data %u %u\n", lib_sum_tab(), *app_ptrs_2[0] + *app_ptrs_2[1] + *app_ptrs_2[2]);printf("names %d %d\n", (int)strlen(app_names_2[1]), strcmp(app_names_2[2], lib_name()) == 0);
}
