/*
 * Library side of the checks: mixers, shared data, a callback into the application, weak
 * functions, versioned symbols and an ifunc. The address getters return what this side sees, for
 * comparison by the caller.
 */
#include <stdio.h>
#include <string.h>
unsigned lib0_f0(unsigned x)
{
  unsigned h = 22528u ^ x;
  for (unsigned i = 0; i < 5u; i++) {
    h = h * 48305u + (x ^ i);
  }
  return h;
}
unsigned lib0_f0(unsigned);
unsigned lib0_f1(unsigned x)
{
  unsigned h = 10454u ^ x;
  for (unsigned i = 0; i < 8u; i++) {
    h ^= (h << 5) + 32530u + i;
  }
  h += lib0_f0(h % 169u);
  return h;
}
unsigned lib0_f2(unsigned x)
{
  unsigned h = 20850u ^ x;
  /* A single round with i at 0, so only h >> 3 is added: x of 0 gives 20850 + 2606 = 23456. */
  for (unsigned i = 0; i < 1u; i++) {
    h += (h >> 3) ^ (34965u * i);
  }
  return h;
}
void *lib_addr_of_lib0_f0(void) { return (void *)lib0_f0; }
unsigned lib_tab[2] = {9352u, 21994u};
unsigned lib_scalar = 8837u;
/* With the initial data this gives (8837 * 3 + 9352) * 3 + 21994 = 129583. */
unsigned lib_sum_tab(void) { unsigned s = lib_scalar; for (int i = 0; i < 2; i++) s = s * 3u + lib_tab[i]; return s; }
const char *lib_name(void) { return "libg"; }
unsigned app_cb(unsigned);
void *lib_addr_of_cb(void) { return (void *)app_cb; }
unsigned lib_call_cb(unsigned x) { return app_cb(x) + 1u; }
unsigned lib_wref(unsigned x) { return x ^ 0x55u; }
__attribute__((weak)) unsigned lib_wk(unsigned x) { return x + 100u; }
/* Calls by name, so a strong lib_wk elsewhere can replace the weak one and change this result. */
unsigned lib_call_wk(unsigned x) { return lib_wk(x); }
__attribute__((weak)) unsigned lib_wk2(unsigned x) { return x + 200u; }
unsigned vfn_1(unsigned x) { return x * 3u + 1u; }
unsigned vfn_2(unsigned x) { return x * 5u + 2u; }
__asm__(".symver vfn_1,vfn@VER_1");
__asm__(".symver vfn_2,vfn@@VER_2");
static unsigned lib_if_a(unsigned x) { return x + 21u; }
static unsigned lib_if_b(unsigned x) { return x * 9u; }
/* Selects lib_if_a, so lib_if(7) is 28. */
static unsigned (*lib_if_resolve(void))(unsigned) { return 0 ? lib_if_b : lib_if_a; }
unsigned lib_if(unsigned) __attribute__((ifunc("lib_if_resolve")));
void *lib_if_addr(void) { return (void *)lib_if; }
