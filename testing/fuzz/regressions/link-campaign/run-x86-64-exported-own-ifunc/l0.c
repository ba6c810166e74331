/*
 * Small functions and data whose results reveal how symbols were bound. m0.c and m1.c call the
 * getters, and also change lib_tab, lib_scalar and lib_tv directly. Both sides must therefore
 * reach the same storage.
 */
#include <stdio.h>
#include <string.h>
unsigned lib0_f0(unsigned x)
{
  unsigned h = 56538u ^ x;
  for (unsigned i = 0; i < 1u; i++) {
    h = (h ^ 9476u) * 33u;
  }
  return h;
}
unsigned lib0_f1(unsigned x)
{
  unsigned h = 55495u ^ x;
  for (unsigned i = 0; i < 5u; i++) {
    h ^= (h << 5) + 14151u + i;
  }
  return h;
}
void *lib_addr_of_lib0_f0(void) { return (void *)lib0_f0; }
unsigned lib_tab[8] = {50254u, 12916u, 10725u, 38984u, 54916u, 31805u, 10477u, 60820u};
unsigned lib_scalar = 24604u;
unsigned lib_sum_tab(void) { unsigned s = lib_scalar; for (int i = 0; i < 8; i++) s = s * 3u + lib_tab[i]; return s; }
const char *lib_name(void) { return "libg"; }
unsigned lib_wref(unsigned x) { return x ^ 0x55u; }
__attribute__((weak)) unsigned lib_wk(unsigned x) { return x + 100u; }
/* Gives 302 for 2 when bound to lib_wk of m0.c, 102 when bound to the weak one above. */
unsigned lib_call_wk(unsigned x) { return lib_wk(x); }
__attribute__((weak)) unsigned lib_wk2(unsigned x) { return x + 200u; }
static unsigned lib_if_a(unsigned x) { return x + 21u; }
static unsigned lib_if_b(unsigned x) { return x * 9u; }
/* The constant 0 picks lib_if_a, so lib_if(7) is 28, not 63. */
static unsigned (*lib_if_resolve(void))(unsigned) { return 0 ? lib_if_b : lib_if_a; }
unsigned lib_if(unsigned) __attribute__((ifunc("lib_if_resolve")));
void *lib_if_addr(void) { return (void *)lib_if; }
__thread unsigned lib_tv = 1476u;
static __thread unsigned lib_tv_local = 3u;
/* The post-increment makes a thread's calls return 1479, 1480 and so on while lib_tv stays 1476. */
unsigned lib_tv_get(void) { return lib_tv + lib_tv_local++; }
static unsigned lib_ctor_v;
__attribute__((constructor)) static void lib_ctor(void) { lib_ctor_v = 13599u; }
unsigned lib_ctor_get(void) { return lib_ctor_v; }
