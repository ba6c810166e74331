/*
 * Supplies hash functions that chain from lib0_f2 through lib0_f1 to lib0_f0, along with writable
 * tables, accessors and startup state. Callers change the exported arrays directly, and the sum
 * functions then work on the changed values. Constructors fill lib_ctor_v and lib_clog before
 * main, so the getter and lib_clog_print report what startup left behind.
 */
#include <stdio.h>
#include <string.h>
unsigned lib0_f0(unsigned x)
{
  unsigned h = 65120u ^ x;
  for (unsigned i = 0; i < 4u; i++) {
    h = h * 62739u + (x ^ i);
  }
  return h;
}
unsigned lib0_f0(unsigned);
unsigned lib0_f1(unsigned x)
{
  unsigned h = 2873u ^ x;
  for (unsigned i = 0; i < 2u; i++) {
    h = h * 29237u + (x ^ i);
  }
  h += lib0_f0(h % 194u);
  return h;
}
unsigned lib0_f1(unsigned);
unsigned lib0_f2(unsigned x)
{
  unsigned h = 13703u ^ x;
  for (unsigned i = 0; i < 8u; i++) {
    h = (h ^ 41164u) * 33u;
  }
  h += lib0_f1(h % 133u);
  return h;
}
void *lib_addr_of_lib0_f0(void) { return (void *)lib0_f0; }
unsigned lib_dv[8] = {39335u, 37285u, 12100u, 44536u, 31257u, 8052u, 43942u, 38287u};
unsigned lib_bz[3000];
/* Order matters: lib_dv[0] ends up with weight 3^7 = 2187, so adding 2 to it raises the sum by
   4374, modulo 2^32. */
unsigned lib_dv_sum(void) { unsigned s = 0; for (int i = 0; i < 8; i++) s = s * 3u + lib_dv[i]; return s; }
/* The index is not checked, so i must be below 3000. */
unsigned lib_bz_get(unsigned i) { return lib_bz[i]; }
unsigned lib_tab[3] = {44179u, 52481u, 54014u};
unsigned lib_scalar = 1699u;
/* Once m1_report has set lib_scalar to 1696 and lib_tab[0] to 51816, this returns 723593. */
unsigned lib_sum_tab(void) { unsigned s = lib_scalar; for (int i = 0; i < 3; i++) s = s * 3u + lib_tab[i]; return s; }
const char *lib_name(void) { return "libg"; }
static unsigned lib_ctor_v;
__attribute__((constructor)) static void lib_ctor(void) { lib_ctor_v = 30564u; }
unsigned lib_ctor_get(void) { return lib_ctor_v; }
unsigned lib_clog[16], lib_clog_n;
extern unsigned lib_clog[16], lib_clog_n;
/* Lower priority numbers run first, so the six constructors of this group log 5 4 2 0 1 3. */
__attribute__((constructor(24534))) static void lib_pc_0(void) { lib_clog[lib_clog_n++ % 16u] = 0u; }
extern unsigned lib_clog[16], lib_clog_n;
__attribute__((constructor(47275))) static void lib_pc_1(void) { lib_clog[lib_clog_n++ % 16u] = 1u; }
extern unsigned lib_clog[16], lib_clog_n;
__attribute__((constructor(23213))) static void lib_pc_2(void) { lib_clog[lib_clog_n++ % 16u] = 2u; }
extern unsigned lib_clog[16], lib_clog_n;
__attribute__((constructor(47375))) static void lib_pc_3(void) { lib_clog[lib_clog_n++ % 16u] = 3u; }
extern unsigned lib_clog[16], lib_clog_n;
__attribute__((constructor(18913))) static void lib_pc_4(void) { lib_clog[lib_clog_n++ % 16u] = 4u; }
extern unsigned lib_clog[16], lib_clog_n;
__attribute__((constructor(17383))) static void lib_pc_5(void) { lib_clog[lib_clog_n++ % 16u] = 5u; }
/* The writers wrap their slot at 16 but this loop does not, so the count must stay at or below 16. */
void lib_clog_print(void) { printf("ctor-order lib"); for (unsigned i = 0; i < lib_clog_n; i++) printf(" %u", lib_clog[i]); printf("\n"); }
