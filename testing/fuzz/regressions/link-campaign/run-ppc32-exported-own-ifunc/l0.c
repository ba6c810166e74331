/*
 * Library side of the checks: mixers, writable data, weak and versioned functions, an ifunc and a
 * constructor. lib0_f2 calls lib0_f1 and lib0_f0, and lib0_f1 calls lib0_f0, so the chain always
 * ends.
 */
#include <stdio.h>
#include <string.h>
unsigned lib0_f0(unsigned x)
{
  unsigned h = 49039u ^ x;
  for (unsigned i = 0; i < 6u; i++) {
    h = h * 49035u + (x ^ i);
  }
  return h;
}
unsigned lib0_f0(unsigned);
unsigned lib0_f1(unsigned x)
{
  unsigned h = 48321u ^ x;
  for (unsigned i = 0; i < 5u; i++) {
    h += (h >> 3) ^ (13466u * i);
  }
  h += lib0_f0(h % 66u);
  return h;
}
unsigned lib0_f1(unsigned);
unsigned lib0_f0(unsigned);
unsigned lib0_f2(unsigned x)
{
  unsigned h = 57629u ^ x;
  for (unsigned i = 0; i < 6u; i++) {
    h = h * 64893u + (x ^ i);
  }
  h += lib0_f1(h % 52u);
  h += lib0_f0(h % 132u);
  return h;
}
void *lib_addr_of_lib0_f0(void) { return (void *)lib0_f0; }
unsigned lib_tab[7] = {46170u, 24245u, 29450u, 47507u, 38510u, 11318u, 9255u};
unsigned lib_scalar = 12639u;
/* Reads the live data, so writes by the application to lib_tab or lib_scalar change the result. */
unsigned lib_sum_tab(void) { unsigned s = lib_scalar; for (int i = 0; i < 7; i++) s = s * 3u + lib_tab[i]; return s; }
const char *lib_name(void) { return "libg"; }
unsigned lib_wref(unsigned x) { return x ^ 0x55u; }
__attribute__((weak)) unsigned lib_wk(unsigned x) { return x + 100u; }
/* Goes through the symbol lib_wk, which a strong definition in the application can replace. */
unsigned lib_call_wk(unsigned x) { return lib_wk(x); }
__attribute__((weak)) unsigned lib_wk2(unsigned x) { return x + 200u; }
unsigned vfn_1(unsigned x) { return x * 3u + 1u; }
unsigned vfn_2(unsigned x) { return x * 5u + 2u; }
__asm__(".symver vfn_1,vfn@VER_1");
/* The default version, which unversioned references to vfn bind to; the VER_1 form needs an
   explicit version. */
__asm__(".symver vfn_2,vfn@@VER_2");
static unsigned lib_if_a(unsigned x) { return x + 21u; }
static unsigned lib_if_b(unsigned x) { return x * 9u; }
/* Selects lib_if_b, so lib_if(7) is 63. */
static unsigned (*lib_if_resolve(void))(unsigned) { return 1 ? lib_if_b : lib_if_a; }
unsigned lib_if(unsigned) __attribute__((ifunc("lib_if_resolve")));
void *lib_if_addr(void) { return (void *)lib_if; }
static unsigned lib_ctor_v;
/* Sets the value at initialization; until then lib_ctor_get returns 0. */
__attribute__((constructor)) static void lib_ctor(void) { lib_ctor_v = 44749u; }
unsigned lib_ctor_get(void) { return lib_ctor_v; }
