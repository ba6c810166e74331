/*
 * Defines three hash functions that call into the lib0 and ar0 code, plus initialised, constant
 * and zeroed arrays reached both directly and through a pointer table. m0_report prints the
 * hashes, then reads the arrays, modifies them and reads them again by the other route, so a wrong
 * address shows up as a wrong number. It also prints the constructor logs and ends by calling
 * x_report.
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
unsigned lib0_f1(unsigned);
unsigned m0_f0(unsigned x)
{
  unsigned h = 24018u ^ x;
  for (unsigned i = 0; i < 5u; i++) {
    h += (h >> 3) ^ (56078u * i);
  }
  h += lib0_f1(h % 185u);
  return h;
}
unsigned ar0_f0(unsigned);
unsigned lib0_f2(unsigned);
unsigned m0_f1(unsigned x)
{
  unsigned h = 53148u ^ x;
  for (unsigned i = 0; i < 5u; i++) {
    h += (h >> 3) ^ (6862u * i);
  }
  h += ar0_f0(h % 105u);
  h += lib0_f2(h % 118u);
  return h;
}
unsigned ar0_f0(unsigned);
/* For x = 887 the single round gives 5764 * 33 = 190212; the remainder modulo 7 is 1, so ar0_f0(1)
   is added. */
unsigned m0_f2(unsigned x)
{
  unsigned h = 6340u ^ x;
  for (unsigned i = 0; i < 1u; i++) {
    h = (h ^ 3383u) * 33u;
  }
  h += ar0_f0(h % 7u);
  return h;
}
unsigned dv_0[5] __attribute__((aligned(4096))) = {40902u, 54935u, 29980u, 8201u, 56924u};
const unsigned rv_0[5] = {45779u, 14494u, 35248u, 29399u, 57051u};
static unsigned bz_0[64];
/* The middle target is const, so it may only be read through this table. After m0_report bumps
   dv_0[2] and stores 7 in bz_0[13], the three targets add up to 29981 + 35248 + 7 = 65236. */
unsigned *const dp_0[3] = {&dv_0[2], (unsigned *)&rv_0[2], &bz_0[13]};
extern unsigned lib_dv[8], lib_bz[3000];
unsigned lib_dv_sum(void);
unsigned lib_bz_get(unsigned);
static unsigned app_ctor_v;
__attribute__((constructor)) static void app_ctor(void) { app_ctor_v = 29542u; }
unsigned app_ctor_get(void) { return app_ctor_v; }
unsigned lib_ctor_get(void);
unsigned app_ctor_get(void);
void lib_clog_print(void);
unsigned app_clog[16], app_clog_n;
extern unsigned app_clog[16], app_clog_n;
/* This log is shared with the constructors in m1.c. Sorted by priority over both units, the order
   is 0 4 3 1 2 5. */
__attribute__((constructor(49351))) static void app_pc_1(void) { app_clog[app_clog_n++ % 16u] = 1u; }
extern unsigned app_clog[16], app_clog_n;
__attribute__((constructor(26683))) static void app_pc_3(void) { app_clog[app_clog_n++ % 16u] = 3u; }
extern unsigned app_clog[16], app_clog_n;
/* Tentative definitions repeated in m1.c; the two units share one object only when these are
   emitted as common symbols. */
unsigned com_v;
unsigned com_arr[7];
void x_report(void);
/* The volatile loop bounds keep the compiler from working out the array sums in advance. The sums
   are taken before the writes, so a second call would print different values. */
void m0_report(void)
{
  printf("m0_f0 %u\n", m0_f0(11u));
  printf("m0_f1 %u\n", m0_f1(400u));
  printf("m0_f2 %u\n", m0_f2(887u));
  { volatile unsigned n = 5, m = 5, z = 64; unsigned s = 0, t = 0, o = 0; for (unsigned i = 0; i < n; i++) s = s * 3u + dv_0[i]; for (unsigned i = 0; i < m; i++) t = t * 5u + rv_0[i]; for (unsigned i = 0; i < z; i++) o |= bz_0[i]; bz_0[13] = 7u; dv_0[2] += 1u; printf("vals 0 %u %u %u %u\n", s, t, o, *dp_0[0] + *dp_0[1] + *dp_0[2]); }
  { unsigned s = 0, o = 0; for (int i = 0; i < 8; i++) s = s * 3u + lib_dv[i]; for (int i = 0; i < 3000; i++) o |= lib_bz[i]; lib_bz[1735] = 5u; lib_dv[0] += 2u; printf("lib-vals %u %u %u %u\n", s, o, lib_bz_get(1735u), lib_dv_sum()); }
  printf("ctor %u %u\n", lib_ctor_get(), app_ctor_get());
  lib_clog_print();
  printf("ctor-order app"); for (unsigned i = 0; i < app_clog_n; i++) printf(" %u", app_clog[i]); printf("\n");
  /* Prints 0 0, because main calls this report before m1_report writes the pair. */
  printf("common %u %u\n", com_v, com_arr[6]);
  x_report();
}
