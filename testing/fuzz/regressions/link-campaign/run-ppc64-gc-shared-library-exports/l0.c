/*
 * Provides two independent hash functions, a function-address getter and a value set at startup.
 */
#include <stdio.h>
#include <string.h>
unsigned lib0_f0(unsigned x)
{
  unsigned h = 57255u ^ x;
  for (unsigned i = 0; i < 7u; i++) {
    h += (h >> 3) ^ (6845u * i);
  }
  return h;
}
unsigned lib0_f1(unsigned x)
{
  unsigned h = 12629u ^ x;
  for (unsigned i = 0; i < 5u; i++) {
    h = h * 8570u + (x ^ i);
  }
  return h;
}
void *lib_addr_of_lib0_f0(void) { return (void *)lib0_f0; }
static unsigned lib_ctor_v;
/* Runs before main, so lib_ctor_get returns 5793 by then; without it the value would be 0. */
__attribute__((constructor)) static void lib_ctor(void) { lib_ctor_v = 5793u; }
unsigned lib_ctor_get(void) { return lib_ctor_v; }
