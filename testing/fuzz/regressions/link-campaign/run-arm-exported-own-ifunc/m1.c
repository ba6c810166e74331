/*
 * Exercises library data, strings, symbol versions and thread-locals from the main program, with
 * m1_report printing the results. It modifies the library's variables directly, so the sums show
 * whether both sides share one copy.
 */
#include <stdio.h>
#include <string.h>
unsigned lib0_f0(unsigned);
unsigned lib1_f0(unsigned);
unsigned ar0_f0(unsigned);
unsigned ar0_f1(unsigned);
unsigned m0_f0(unsigned);
unsigned m1_f0(unsigned);
unsigned m1_f0(unsigned x)
{
  unsigned h = 14728u ^ x;
  for (unsigned i = 0; i < 7u; i++) {
    h = h * 62118u + (x ^ i);
  }
  return h;
}
extern unsigned lib_tab[7];
extern unsigned lib_scalar;
unsigned lib_sum_tab(void);
const char *lib_name(void);
static unsigned app_var_1 = 29858u;
/* Static initializers holding addresses, one with an offset into lib_tab. */
unsigned *app_ptrs_1[] = {&lib_scalar, &lib_tab[1], &app_var_1};
static const char *const app_names_1[] = {"alpha", "beta", "libg"};
void *addr_in_0(void);
unsigned vfn(unsigned);
__thread unsigned app_tv = 30938u;
static __thread unsigned app_tv_local;
unsigned app_tv_bump(unsigned x) { app_tv_local += x; return app_tv += app_tv_local; }
extern __thread unsigned app_tv;
unsigned app_tv_bump(unsigned);
extern __thread unsigned lib_tv;
unsigned lib_tv_get(void);
void m1_report(void)
{
  printf("m1_f0 %u\n", m1_f0(414u));
  printf("ar0_f0 %u\n", ar0_f0(134u));
  /* The writes precede the sums: lib_scalar becomes 16431 ^ 3 = 16428, and the pointers total
     16428 + 33257 + 29858 = 79543. */
  lib_tab[0] += 46484u; lib_scalar ^= 3u;printf("data %u %u\n", lib_sum_tab(), *app_ptrs_1[0] + *app_ptrs_1[1] + *app_ptrs_1[2]);printf("names %d %d\n", (int)strlen(app_names_1[1]), strcmp(app_names_1[2], lib_name()) == 0);
  printf("fptr app %d\n", addr_in_0() == (void *)m0_f0);
  printf("vfn %u\n", vfn(4u));
  /* From its initial value app_tv goes 30941, 30943, then 30947. */
  app_tv_bump(3u); app_tv += 2u; lib_tv += 5u;printf("tls %u %u %u\n", app_tv_bump(1u), lib_tv_get(), lib_tv_get());
}
