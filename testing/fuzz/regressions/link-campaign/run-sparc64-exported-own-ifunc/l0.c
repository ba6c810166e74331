/*
 * Supplies hash functions, an indirect function, thread-local counters and a startup value.
 * Thread-local state starts afresh in each thread, while lib_ctor_v is shared by the process.
 */
#include <stdio.h>
#include <string.h>
unsigned lib0_f0(unsigned x)
{
  unsigned h = 10444u ^ x;
  for (unsigned i = 0; i < 3u; i++) {
    h ^= (h << 5) + 2087u + i;
  }
  return h;
}
unsigned lib0_f1(unsigned x)
{
  unsigned h = 47991u ^ x;
  for (unsigned i = 0; i < 2u; i++) {
    h += (h >> 3) ^ (38262u * i);
  }
  return h;
}
unsigned lib0_f0(unsigned);
unsigned lib0_f2(unsigned x)
{
  unsigned h = 44442u ^ x;
  for (unsigned i = 0; i < 5u; i++) {
    h += (h >> 3) ^ (43879u * i);
  }
  h += lib0_f0(h % 103u);
  return h;
}
void *lib_addr_of_lib0_f0(void) { return (void *)lib0_f0; }
static unsigned lib_if_a(unsigned x) { return x + 21u; }
static unsigned lib_if_b(unsigned x) { return x * 9u; }
/* Selects lib_if_a, so lib_if(7) is 28. It runs during relocation, before ordinary startup code. */
static unsigned (*lib_if_resolve(void))(unsigned) { return 0 ? lib_if_b : lib_if_a; }
unsigned lib_if(unsigned) __attribute__((ifunc("lib_if_resolve")));
void *lib_if_addr(void) { return (void *)lib_if; }
__thread unsigned lib_tv = 23292u;
static __thread unsigned lib_tv_local = 3u;
/* Adds the old lib_tv_local and then increments it, so successive calls on one thread differ by
   one while lib_tv is unchanged. */
unsigned lib_tv_get(void) { return lib_tv + lib_tv_local++; }
static unsigned lib_ctor_v;
__attribute__((constructor)) static void lib_ctor(void) { lib_ctor_v = 28049u; }
unsigned lib_ctor_get(void) { return lib_ctor_v; }
