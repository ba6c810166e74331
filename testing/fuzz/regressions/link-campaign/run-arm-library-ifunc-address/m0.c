/*
 * Prints mixer results, compares the library's ifunc address with the one seen here, and sums a
 * section gathered by the linker.
 */
#include <stdio.h>
#include <string.h>
unsigned lib0_f0(unsigned);
unsigned lib0_f1(unsigned);
unsigned lib0_f2(unsigned);
unsigned lib1_f0(unsigned);
unsigned ar0_f0(unsigned);
unsigned ar0_f1(unsigned);
unsigned m0_f0(unsigned);
unsigned m1_f0(unsigned);
unsigned m2_f0(unsigned);
unsigned m0_f0(unsigned x)
{
  unsigned h = 57424u ^ x;
  for (unsigned i = 0; i < 4u; i++) {
    h += (h >> 3) ^ (44810u * i);
  }
  return h;
}
unsigned lib_if(unsigned);
void *lib_if_addr(void);
static unsigned app_ctor_v;
__attribute__((constructor)) static void app_ctor(void) { app_ctor_v = 18147u; }
unsigned app_ctor_get(void) { return app_ctor_v; }
/* Nothing refers to kv_0 by name, so the used attribute keeps the compiler from dropping it. */
__attribute__((section("kvset"), used)) static const unsigned kv_0 = 4257u;
/* The linker defines these bounds because kvset is a valid C identifier. */
extern const unsigned __start_kvset[], __stop_kvset[];
void m0_report(void)
{
  printf("m0_f0 %u\n", m0_f0(179u));
  printf("ar0_f0 %u\n", ar0_f0(943u));
  printf("lib ifunc %u %d\n", lib_if(7u), lib_if_addr() == (void *)lib_if);
  { unsigned s = 0, n = 0; for (const unsigned *q = __start_kvset; q < __stop_kvset; q++) { s += *q; n++; } printf("kvset %u %u\n", n, s); }
}
