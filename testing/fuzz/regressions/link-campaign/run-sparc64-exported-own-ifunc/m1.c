/*
 * Defines a hash function that calls two other units and writes the shared com_ variables.
 * m1_report prints two hashes and leaves the new values for another unit to read.
 */
#include <stdio.h>
#include <string.h>
unsigned lib0_f0(unsigned);
unsigned lib0_f1(unsigned);
unsigned lib0_f2(unsigned);
unsigned lib1_f0(unsigned);
unsigned lib1_f1(unsigned);
unsigned ar0_f0(unsigned);
unsigned m0_f0(unsigned);
unsigned m0_f1(unsigned);
unsigned m0_f2(unsigned);
unsigned m1_f0(unsigned);
unsigned m2_f0(unsigned);
unsigned m2_f1(unsigned);
unsigned lib0_f0(unsigned);
unsigned m0_f1(unsigned);
unsigned m1_f0(unsigned x)
{
  unsigned h = 53037u ^ x;
  for (unsigned i = 0; i < 2u; i++) {
    h += (h >> 3) ^ (62379u * i);
  }
  h += lib0_f0(h % 122u);
  h += m0_f1(h % 70u);
  return h;
}
unsigned com_v;
unsigned com_arr[7];
void m1_report(void)
{
  printf("m1_f0 %u\n", m1_f0(562u));
  printf("ar0_f0 %u\n", ar0_f0(313u));
  /* Each call adds 3 and copies the total to the last element, so both stay equal; m0_report
     prints the pair. */
  com_v += 3u; com_arr[6] = com_v;
}
