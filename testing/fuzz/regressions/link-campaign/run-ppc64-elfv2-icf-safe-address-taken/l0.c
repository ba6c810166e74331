/*
 * Supplies two self-contained hash functions, writable tables with accessors, overridable weak
 * functions and an indirect function. Callers write to the exported arrays directly, and the sum
 * functions pick up those changes.
 */
#include <stdio.h>
#include <string.h>
unsigned lib0_f0(unsigned x)
{
  unsigned h = 30502u ^ x;
  for (unsigned i = 0; i < 7u; i++) {
    h ^= (h << 5) + 17533u + i;
  }
  return h;
}
unsigned lib0_f1(unsigned x)
{
  unsigned h = 21996u ^ x;
  for (unsigned i = 0; i < 4u; i++) {
    h = h * 24227u + (x ^ i);
  }
  return h;
}
void *lib_addr_of_lib0_f0(void) { return (void *)lib0_f0; }
unsigned lib_dv[8] = {1807u, 39470u, 28798u, 7905u, 13339u, 28687u, 47687u, 15013u};
unsigned lib_bz[40];
unsigned lib_dv_sum(void) { unsigned s = 0; for (int i = 0; i < 8; i++) s = s * 3u + lib_dv[i]; return s; }
/* The index is not checked, so i must be below 40. */
unsigned lib_bz_get(unsigned i) { return lib_bz[i]; }
unsigned lib_tab[4] = {44802u, 26340u, 31141u, 54390u};
unsigned lib_scalar = 10757u;
unsigned lib_sum_tab(void) { unsigned s = lib_scalar; for (int i = 0; i < 4; i++) s = s * 3u + lib_tab[i]; return s; }
const char *lib_name(void) { return "libg"; }
unsigned lib_wref(unsigned x) { return x ^ 0x55u; }
/* A strong definition elsewhere takes precedence. With the one in m1.c, lib_call_wk(2) returns 302
   instead of 102. */
__attribute__((weak)) unsigned lib_wk(unsigned x) { return x + 100u; }
unsigned lib_call_wk(unsigned x) { return lib_wk(x); }
__attribute__((weak)) unsigned lib_wk2(unsigned x) { return x + 200u; }
static unsigned lib_if_a(unsigned x) { return x + 21u; }
static unsigned lib_if_b(unsigned x) { return x * 9u; }
/* Runs while relocations are being processed, so it should not depend on other symbols being
   bound. It picks lib_if_b, hence lib_if(7) is 63. */
static unsigned (*lib_if_resolve(void))(unsigned) { return 1 ? lib_if_b : lib_if_a; }
unsigned lib_if(unsigned) __attribute__((ifunc("lib_if_resolve")));
void *lib_if_addr(void) { return (void *)lib_if; }
