/*
 * Hashes that call into a0.c and l0.c, and a report that writes to the library's data and reads it
 * back by several routes. Function results, direct access and stored pointers must agree on one
 * copy of each variable. The report's changes to lib_tab, lib_scalar and com_v persist, so a
 * second run prints other numbers.
 */
#include <stdio.h>
#include <string.h>
unsigned lib0_f0(unsigned);
unsigned lib0_f1(unsigned);
unsigned ar0_f0(unsigned);
unsigned ar0_f1(unsigned);
unsigned m0_f0(unsigned);
unsigned m0_f1(unsigned);
unsigned m1_f0(unsigned);
unsigned m1_f1(unsigned);
unsigned ar0_f0(unsigned);
unsigned m1_f0(unsigned x)
{
  unsigned h = 10991u ^ x;
  for (unsigned i = 0; i < 2u; i++) {
    h = h * 16182u + (x ^ i);
  }
  h += ar0_f0(h % 75u);
  return h;
}
unsigned lib0_f1(unsigned);
unsigned ar0_f1(unsigned);
unsigned m1_f1(unsigned x)
{
  unsigned h = 24772u ^ x;
  for (unsigned i = 0; i < 4u; i++) {
    h = h * 52402u + (x ^ i);
  }
  h += lib0_f1(h % 197u);
  h += ar0_f1(h % 16u);
  return h;
}
extern unsigned lib_tab[8];
extern unsigned lib_scalar;
unsigned lib_sum_tab(void);
const char *lib_name(void);
static unsigned app_var_1 = 15123u;
unsigned *app_ptrs_1[] = {&lib_scalar, &lib_tab[1], &app_var_1};
static const char *const app_names_1[] = {"alpha", "beta", "libg"};
unsigned wdef(unsigned x) { return x + 2u; }
unsigned lib_if(unsigned);
void *lib_if_addr(void);
__thread unsigned app_tv = 27950u;
static __thread unsigned app_tv_local;
/* app_tv_local keeps the running total of x, so bumps of 3 and 1 add 3 and then 4. */
unsigned app_tv_bump(unsigned x) { app_tv_local += x; return app_tv += app_tv_local; }
unsigned com_v;
unsigned com_arr[7];
__attribute__((section("kvset"), used)) static const unsigned kv_1 = 57149u;
void m1_report(void)
{
  printf("m1_f0 %u\n", m1_f0(635u));
  printf("m1_f1 %u\n", m1_f1(737u));
  /* On a first run lib_scalar becomes 24607, and the pointer sum is 24607 + 12916 + 15123 = 52646. */
  lib_tab[4] += 64671u; lib_scalar ^= 3u;printf("data %u %u\n", lib_sum_tab(), *app_ptrs_1[0] + *app_ptrs_1[1] + *app_ptrs_1[2]);printf("names %d %d\n", (int)strlen(app_names_1[1]), strcmp(app_names_1[2], lib_name()) == 0);
  /* Gives 28 by lib_if_a; the address taken in l0.c must equal the one taken here. */
  printf("lib ifunc %u %d\n", lib_if(7u), lib_if_addr() == (void *)lib_if);
  com_v += 3u; com_arr[6] = com_v;
}
