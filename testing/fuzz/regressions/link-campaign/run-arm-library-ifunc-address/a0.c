/*
 * Two mixers that add library results in sequence: each second call takes its argument from the
 * hash already changed by the first, so call order affects the result.
 */
#include <stdio.h>
#include <string.h>
unsigned lib0_f1(unsigned);
unsigned lib1_f0(unsigned);
unsigned ar0_f0(unsigned x)
{
  unsigned h = 38854u ^ x;
  for (unsigned i = 0; i < 5u; i++) {
    h += (h >> 3) ^ (17108u * i);
  }
  h += lib0_f1(h % 91u);
  h += lib1_f0(h % 135u);
  return h;
}
unsigned lib0_f1(unsigned);
unsigned lib0_f2(unsigned);
unsigned ar0_f1(unsigned x)
{
  unsigned h = 40763u ^ x;
  for (unsigned i = 0; i < 4u; i++) {
    h = h * 14722u + (x ^ i);
  }
  h += lib0_f1(h % 50u);
  h += lib0_f2(h % 13u);
  return h;
}
