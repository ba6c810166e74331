/*
 * Defines two hash functions, a weak function and arrays of initialised, constant and zeroed data.
 * m0_report prints the hashes, sums the arrays, modifies them, and reads them back through dp_0 or
 * the library accessors, so both routes must reach the same storage.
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
unsigned lib0_f1(unsigned);
unsigned m0_f0(unsigned x)
{
  unsigned h = 999u ^ x;
  for (unsigned i = 0; i < 3u; i++) {
    h = (h ^ 17455u) * 33u;
  }
  h += lib0_f1(h % 147u);
  return h;
}
unsigned m0_f1(unsigned x)
{
  unsigned h = 26726u ^ x;
  for (unsigned i = 0; i < 3u; i++) {
    h = (h ^ 48097u) * 33u;
  }
  return h;
}
unsigned dv_0[11] __attribute__((aligned(16))) = {45078u, 38947u, 41519u, 16735u, 38228u, 40620u, 50942u, 31655u, 5416u, 21284u, 30067u};
const unsigned rv_0[1] = {10085u};
static unsigned bz_0[5000] __attribute__((aligned(16)));
/* The middle target is const and may only be read. After the report's writes the targets add up to
   16736 + 10085 + 7 = 26828. */
unsigned *const dp_0[3] = {&dv_0[3], (unsigned *)&rv_0[0], &bz_0[3687]};
extern unsigned lib_dv[8], lib_bz[40];
unsigned lib_dv_sum(void);
unsigned lib_bz_get(unsigned);
/* Gives way to the strong wdef in m1.c, so with both linked wdef(5) is 7 rather than 6. */
__attribute__((weak)) unsigned wdef(unsigned x) { return x + 1u; }
unsigned com_v;
unsigned com_arr[7];
/* Volatile bounds force the array loops to run. Adding 2 to lib_dv[0] raises lib_dv_sum by 2 * 3^7
   = 4374, and lib_bz_get(0) must return the 5 just stored. */
void m0_report(void)
{
  printf("m0_f0 %u\n", m0_f0(483u));
  printf("m0_f1 %u\n", m0_f1(989u));
  printf("ar1_f0 %u\n", ar1_f0(899u));
  { volatile unsigned n = 11, m = 1, z = 5000; unsigned s = 0, t = 0, o = 0; for (unsigned i = 0; i < n; i++) s = s * 3u + dv_0[i]; for (unsigned i = 0; i < m; i++) t = t * 5u + rv_0[i]; for (unsigned i = 0; i < z; i++) o |= bz_0[i]; bz_0[3687] = 7u; dv_0[3] += 1u; printf("vals 0 %u %u %u %u\n", s, t, o, *dp_0[0] + *dp_0[1] + *dp_0[2]); }
  { unsigned s = 0, o = 0; for (int i = 0; i < 8; i++) s = s * 3u + lib_dv[i]; for (int i = 0; i < 40; i++) o |= lib_bz[i]; lib_bz[0] = 5u; lib_dv[0] += 2u; printf("lib-vals %u %u %u %u\n", s, o, lib_bz_get(0u), lib_dv_sum()); }
  printf("wdef %u\n", wdef(5u));
  /* Shows 0 0 if called before m1_report, which is what writes the pair. */
  printf("common %u %u\n", com_v, com_arr[6]);
}
