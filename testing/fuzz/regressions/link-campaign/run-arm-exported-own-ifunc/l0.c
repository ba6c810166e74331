/*
 * Library side of the checks: it exports a mixer, writable data, versioned functions, an ifunc and
 * thread-locals, and returns its own view of function addresses for callers to compare.
 */
#include <stdio.h>
#include <string.h>
unsigned lib0_f0(unsigned x)
{
  unsigned h = 41160u ^ x;
  for (unsigned i = 0; i < 5u; i++) {
    h += (h >> 3) ^ (34177u * i);
  }
  return h;
}
void *lib_addr_of_lib0_f0(void) { return (void *)lib0_f0; }
unsigned lib_tab[7] = {49096u, 33257u, 20344u, 55797u, 7811u, 19173u, 23139u};
unsigned lib_scalar = 16431u;
unsigned lib_sum_tab(void) { unsigned s = lib_scalar; for (int i = 0; i < 7; i++) s = s * 3u + lib_tab[i]; return s; }
const char *lib_name(void) { return "libg"; }
unsigned app_cb(unsigned);
void *lib_addr_of_cb(void) { return (void *)app_cb; }
unsigned lib_call_cb(unsigned x) { return app_cb(x) + 1u; }
unsigned vfn_1(unsigned x) { return x * 3u + 1u; }
unsigned vfn_2(unsigned x) { return x * 5u + 2u; }
__asm__(".symver vfn_1,vfn@VER_1");
/* The double @ marks the default version, so an unversioned vfn(4) binds here and gives 22, not
   13. */
__asm__(".symver vfn_2,vfn@@VER_2");
static unsigned lib_if_a(unsigned x) { return x + 21u; }
static unsigned lib_if_b(unsigned x) { return x * 9u; }
/* Selects lib_if_b, so lib_if(7) is 63. */
static unsigned (*lib_if_resolve(void))(unsigned) { return 1 ? lib_if_b : lib_if_a; }
unsigned lib_if(unsigned) __attribute__((ifunc("lib_if_resolve")));
void *lib_if_addr(void) { return (void *)lib_if; }
__thread unsigned lib_tv = 9822u;
static __thread unsigned lib_tv_local = 3u;
/* The private counter advances per thread, so successive results rise by one. */
unsigned lib_tv_get(void) { return lib_tv + lib_tv_local++; }
