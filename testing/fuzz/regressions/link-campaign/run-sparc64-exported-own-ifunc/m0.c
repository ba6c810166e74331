/*
 * Defines three hash functions, an indirect function, thread-local variables and a constructor-set
 * value. m0_report prints the hashes, checks that the library's indirect function has one address
 * everywhere, and changes thread-local variables both directly and through functions.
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
unsigned lib0_f1(unsigned);
unsigned m0_f0(unsigned x)
{
  unsigned h = 43301u ^ x;
  for (unsigned i = 0; i < 3u; i++) {
    h += (h >> 3) ^ (20652u * i);
  }
  h += lib0_f1(h % 28u);
  return h;
}
unsigned lib1_f1(unsigned);
unsigned m0_f1(unsigned x)
{
  unsigned h = 23446u ^ x;
  for (unsigned i = 0; i < 5u; i++) {
    h ^= (h << 5) + 2880u + i;
  }
  h += lib1_f1(h % 149u);
  return h;
}
unsigned lib1_f1(unsigned);
unsigned m0_f2(unsigned x)
{
  unsigned h = 44890u ^ x;
  for (unsigned i = 0; i < 5u; i++) {
    h += (h >> 3) ^ (61470u * i);
  }
  h += lib1_f1(h % 69u);
  return h;
}
static unsigned app_if_a(unsigned x) { return x + 11u; }
static unsigned app_if_b(unsigned x) { return x * 7u; }
/* Selects app_if_b, so app_if(5) is 35 in m2_report. */
static unsigned (*app_if_resolve(void))(unsigned) { return 1 ? app_if_b : app_if_a; }
unsigned app_if(unsigned) __attribute__((ifunc("app_if_resolve")));
void *app_if_addr_0(void) { return (void *)app_if; }
unsigned lib_if(unsigned);
void *lib_if_addr(void);
__thread unsigned app_tv = 14796u;
static __thread unsigned app_tv_local;
/* The increment accumulates: each call first grows app_tv_local, then adds the whole of it to
   app_tv. */
unsigned app_tv_bump(unsigned x) { app_tv_local += x; return app_tv += app_tv_local; }
extern __thread unsigned app_tv;
unsigned app_tv_bump(unsigned);
extern __thread unsigned lib_tv;
unsigned lib_tv_get(void);
static unsigned app_ctor_v;
__attribute__((constructor)) static void app_ctor(void) { app_ctor_v = 40268u; }
unsigned app_ctor_get(void) { return app_ctor_v; }
/* Also tentatively defined in m1.c; sharing one object depends on common symbols. */
unsigned com_v;
unsigned com_arr[7];
void m0_report(void)
{
  printf("m0_f0 %u\n", m0_f0(803u));
  printf("m0_f1 %u\n", m0_f1(11u));
  printf("m0_f2 %u\n", m0_f2(113u));
  printf("lib ifunc %u %d\n", lib_if(7u), lib_if_addr() == (void *)lib_if);
  /* On a thread's first run app_tv goes 14796, 14799, 14801 and then 14805, since the second bump
     adds 3 + 1. lib_tv is 23297 by then, so the library values are 23300 and 23301. */
  app_tv_bump(3u); app_tv += 2u; lib_tv += 5u;printf("tls %u %u %u\n", app_tv_bump(1u), lib_tv_get(), lib_tv_get());
  /* Reads 0 0 unless m1_report has already run. */
  printf("common %u %u\n", com_v, com_arr[6]);
}
