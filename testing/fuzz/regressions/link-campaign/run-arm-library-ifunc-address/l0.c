/*
 * Library side with chained mixers, an ifunc and a constructor. lib0_f1 adds a lib0_f0 result,
 * while the other two mixers call nothing.
 */
#include <stdio.h>
#include <string.h>
unsigned lib0_f0(unsigned x)
{
  unsigned h = 56303u ^ x;
  for (unsigned i = 0; i < 7u; i++) {
    h = h * 29093u + (x ^ i);
  }
  return h;
}
unsigned lib0_f0(unsigned);
unsigned lib0_f1(unsigned x)
{
  unsigned h = 11644u ^ x;
  for (unsigned i = 0; i < 7u; i++) {
    h = (h ^ 58662u) * 33u;
  }
  h += lib0_f0(h % 95u);
  return h;
}
unsigned lib0_f2(unsigned x)
{
  unsigned h = 36403u ^ x;
  for (unsigned i = 0; i < 6u; i++) {
    h = (h ^ 45576u) * 33u;
  }
  return h;
}
void *lib_addr_of_lib0_f0(void) { return (void *)lib0_f0; }
static unsigned lib_if_a(unsigned x) { return x + 21u; }
static unsigned lib_if_b(unsigned x) { return x * 9u; }
/* Selects lib_if_a, so lib_if(7) is 28. */
static unsigned (*lib_if_resolve(void))(unsigned) { return 0 ? lib_if_b : lib_if_a; }
unsigned lib_if(unsigned) __attribute__((ifunc("lib_if_resolve")));
void *lib_if_addr(void) { return (void *)lib_if; }
static unsigned lib_ctor_v;
/* Runs when the library is initialized; lib_ctor_get returns 0 before that and 4151 afterwards. */
__attribute__((constructor)) static void lib_ctor(void) { lib_ctor_v = 4151u; }
unsigned lib_ctor_get(void) { return lib_ctor_v; }
