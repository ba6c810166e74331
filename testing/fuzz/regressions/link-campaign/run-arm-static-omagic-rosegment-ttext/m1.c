/*
 * Checks shared data, pointer tables, weak references, versioned symbols and an ifunc, printing
 * each from m1_report. Library variables are changed first, then read through both lib_sum_tab and
 * app_ptrs_1.
 */
#include <stdio.h>
#include <string.h>
unsigned lib0_f0(unsigned);
unsigned lib0_f1(unsigned);
unsigned lib0_f2(unsigned);
unsigned lib1_f0(unsigned);
unsigned lib1_f1(unsigned);
unsigned lib1_f2(unsigned);
unsigned ar0_f0(unsigned);
unsigned ar1_f0(unsigned);
unsigned ar1_f1(unsigned);
unsigned m0_f0(unsigned);
unsigned m0_f1(unsigned);
unsigned m1_f0(unsigned);
unsigned m2_f0(unsigned);
unsigned m2_f1(unsigned);
unsigned m1_f0(unsigned x)
{
  unsigned h = 57059u ^ x;
  for (unsigned i = 0; i < 6u; i++) {
    h = (h ^ 1433u) * 33u;
  }
  return h;
}
extern unsigned lib_tab[2];
extern unsigned lib_scalar;
unsigned lib_sum_tab(void);
const char *lib_name(void);
static unsigned app_var_1 = 38496u;
unsigned *app_ptrs_1[] = {&lib_scalar, &lib_tab[1], &app_var_1};
static const char *const app_names_1[] = {"alpha", "beta", "libg"};
unsigned lib1_f0(unsigned);
unsigned ar1_f0(unsigned);
unsigned lib1_f2(unsigned);
/* Constant table of functions defined in other units; m1_report calls entry i with i as argument. */
unsigned (*const fp_tab_1[])(unsigned) = {lib1_f0, ar1_f0, lib1_f2};
/* Strong definition that overrides the weak one in m0.c. */
unsigned wdef(unsigned x) { return x + 2u; }
/* Resolves to null if no definition is linked, so the report tests it before calling. */
extern unsigned wo_fn(unsigned) __attribute__((weak));
unsigned vfn(unsigned);
unsigned app_if(unsigned);
void *app_if_addr_2(void);
extern void *dlsym(void *, const char *) __attribute__((weak));
/* Volatile, so the ifunc is reached through the stored address. */
unsigned (*volatile fp_if_1)(unsigned) = app_if;
void m1_report(void)
{
  printf("m1_f0 %u\n", m1_f0(452u));
  printf("ar1_f0 %u\n", ar1_f0(703u));
  printf("ar1_f1 %u\n", ar1_f1(44u));
  /* After the writes lib_scalar is 8838 and lib_tab[0] is 68292, so lib_sum_tab gives 306412 and
     the pointers total 8838 + 21994 + 38496 = 69328. */
  lib_tab[0] += 58940u; lib_scalar ^= 3u;printf("data %u %u\n", lib_sum_tab(), *app_ptrs_1[0] + *app_ptrs_1[1] + *app_ptrs_1[2]);printf("names %d %d\n", (int)strlen(app_names_1[1]), strcmp(app_names_1[2], lib_name()) == 0);
  { unsigned s = 0; for (unsigned i = 0; i < 3; i++) s += fp_tab_1[i](i); printf("fptab %u\n", s); }
  printf("weak-only %s %u\n", wo_fn ? "present" : "absent", wo_fn ? wo_fn(3u) : 0u);
  printf("vfn %u\n", vfn(4u));
  { void *d = dlsym ? dlsym((void *)0, "app_if") : (void *)0; printf("ifunc %u %u %d %d\n", app_if(5u), fp_if_1(6u), (void *)fp_if_1 == app_if_addr_2(), !d || d == (void *)fp_if_1); }
}
