/*
 * Prints mixer results and checks that function and ifunc addresses taken here equal those the
 * library reports. It also supplies the weak wdef and the address of m0_f0 for other units to
 * compare.
 */
#include <stdio.h>
#include <string.h>
unsigned lib0_f0(unsigned);
unsigned lib0_f1(unsigned);
unsigned lib0_f2(unsigned);
unsigned lib1_f0(unsigned);
unsigned lib1_f1(unsigned);
unsigned lib1_f2(unsigned);
unsigned ar0_f0(unsigned);
unsigned ar1_f0(unsigned);
unsigned ar1_f1(unsigned);
unsigned m0_f0(unsigned);
unsigned m0_f1(unsigned);
unsigned m1_f0(unsigned);
unsigned m2_f0(unsigned);
unsigned m2_f1(unsigned);
unsigned lib1_f2(unsigned);
unsigned ar1_f1(unsigned);
unsigned m0_f0(unsigned x)
{
  unsigned h = 185u ^ x;
  for (unsigned i = 0; i < 2u; i++) {
    h += (h >> 3) ^ (58980u * i);
  }
  h += lib1_f2(h % 104u);
  h += ar1_f1(h % 195u);
  return h;
}
unsigned m0_f1(unsigned x)
{
  unsigned h = 25515u ^ x;
  for (unsigned i = 0; i < 7u; i++) {
    h = (h ^ 33525u) * 33u;
  }
  return h;
}
/* Volatile makes the call and comparison use the pointer stored in memory. */
unsigned (*volatile fp_lib_0)(unsigned) = lib0_f0;
void *lib_addr_of_lib0_f0(void);
void *addr_in_0(void) { return (void *)m0_f0; }
/* Weak fallback: the strong wdef in m1.c takes precedence when both are linked, so wdef(5) prints
   7 and not 6. */
__attribute__((weak)) unsigned wdef(unsigned x) { return x + 1u; }
unsigned lib_if(unsigned);
void *lib_if_addr(void);
void m0_report(void)
{
  printf("m0_f0 %u\n", m0_f0(586u));
  printf("m0_f1 %u\n", m0_f1(912u));
  printf("ar0_f0 %u\n", ar0_f0(971u));
  printf("fptr lib %d %u\n", (void *)fp_lib_0 == lib_addr_of_lib0_f0(), fp_lib_0(9u));
  printf("wdef %u\n", wdef(5u));
  printf("lib ifunc %u %d\n", lib_if(7u), lib_if_addr() == (void *)lib_if);
}
