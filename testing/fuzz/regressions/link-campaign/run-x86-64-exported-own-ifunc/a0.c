/*
 * Two mixing hashes form a call chain: ar0_f1 adds ar0_f0 of a reduced value, and ar0_f0 adds
 * lib0_f0 and lib0_f1, so each callee affects the result.
 */
#include <stdio.h>
#include <string.h>
unsigned lib0_f0(unsigned);
unsigned lib0_f1(unsigned);
unsigned ar0_f0(unsigned x)
{
  unsigned h = 54037u ^ x;
  for (unsigned i = 0; i < 5u; i++) {
    h += (h >> 3) ^ (40583u * i);
  }
  h += lib0_f0(h % 12u);
  h += lib0_f1(h % 114u);
  return h;
}
unsigned ar0_f0(unsigned);
unsigned ar0_f1(unsigned x)
{
  unsigned h = 64367u ^ x;
  for (unsigned i = 0; i < 1u; i++) {
    h = h * 16478u + (x ^ i);
  }
  h += ar0_f0(h % 86u);
  return h;
}
