/*
 * Prints hash results, then values that show how weak symbols, an ifunc, thread-local data,
 * constructors, common symbols and a section array were linked. Part of the state lives in m1.c,
 * which defines app_tv and a second wdef. Its m1_report changes com_v and com_arr, so the order of
 * the two reports matters.
 */
#include <stdio.h>
#include <string.h>
unsigned lib0_f0(unsigned);
unsigned lib0_f1(unsigned);
unsigned ar0_f0(unsigned);
unsigned ar0_f1(unsigned);
unsigned m0_f0(unsigned);
unsigned m0_f1(unsigned);
unsigned m1_f0(unsigned);
unsigned m1_f1(unsigned);
unsigned m0_f0(unsigned x)
{
  unsigned h = 34244u ^ x;
  for (unsigned i = 0; i < 4u; i++) {
    h = (h ^ 11257u) * 33u;
  }
  return h;
}
unsigned m0_f1(unsigned x)
{
  unsigned h = 43185u ^ x;
  for (unsigned i = 0; i < 2u; i++) {
    h ^= (h << 5) + 38288u + i;
  }
  return h;
}
extern unsigned nodef_fn(unsigned) __attribute__((weak));
extern unsigned nodef_data __attribute__((weak));
extern unsigned lib_wref(unsigned) __attribute__((weak));
__attribute__((weak)) unsigned wdef(unsigned x) { return x + 1u; }
unsigned lib_wk(unsigned x) { return x + 300u; }
unsigned lib_call_wk(unsigned);
unsigned lib_wk2(unsigned);
static unsigned app_if_a(unsigned x) { return x + 11u; }
static unsigned app_if_b(unsigned x) { return x * 7u; }
static unsigned (*app_if_resolve(void))(unsigned) { return 1 ? app_if_b : app_if_a; }
unsigned app_if(unsigned) __attribute__((ifunc("app_if_resolve")));
void *app_if_addr_0(void) { return (void *)app_if; }
unsigned app_if(unsigned);
void *app_if_addr_0(void);
extern void *dlsym(void *, const char *) __attribute__((weak));
/* Volatile forces a load of the stored address, so this call depends on the pointer's own
   relocation. */
unsigned (*volatile fp_if_0)(unsigned) = app_if;
extern __thread unsigned app_tv;
unsigned app_tv_bump(unsigned);
extern __thread unsigned lib_tv;
unsigned lib_tv_get(void);
static unsigned app_ctor_v;
__attribute__((constructor)) static void app_ctor(void) { app_ctor_v = 50651u; }
unsigned app_ctor_get(void) { return app_ctor_v; }
unsigned lib_ctor_get(void);
unsigned app_ctor_get(void);
/* Tentatively defined in m1.c too, so the two must merge into one object: the report shows 3 3
   after one m1_report, 0 0 before it. */
unsigned com_v;
unsigned com_arr[7];
/* Nothing refers to it by name, hence the used attribute; together with kv_1 the walk counts 2
   entries summing to 96029. */
__attribute__((section("kvset"), used)) static const unsigned kv_0 = 38880u;
extern const unsigned __start_kvset[], __stop_kvset[];
void m0_report(void)
{
  printf("m0_f0 %u\n", m0_f0(6u));
  printf("m0_f1 %u\n", m0_f1(623u));
  printf("ar0_f0 %u\n", ar0_f0(310u));
  printf("ar0_f1 %u\n", ar0_f1(306u));
  /* An unresolved weak symbol has address 0, so lib_wref is tested before the call; when present
     it gives 80. */
  printf("weak nodef %d %d\n", nodef_fn != 0, &nodef_data != 0);printf("weak lib %d %u\n", lib_wref != 0, lib_wref ? lib_wref(5u) : 0u);
  /* 7 when the strong wdef of m1.c wins, 6 for the weak one. */
  printf("wdef %u\n", wdef(5u));
  printf("lib_wk %u %u %u\n", lib_wk(1u), lib_call_wk(2u), lib_wk2(3u));
  { void *d = dlsym ? dlsym((void *)0, "app_if") : (void *)0; printf("ifunc %u %u %d %d\n", app_if(5u), fp_if_0(6u), (void *)fp_if_0 == app_if_addr_0(), !d || d == (void *)fp_if_0); }
  /* On a fresh thread app_tv goes 27953, 27955, 27959: the second bump adds the accumulated 4. */
  app_tv_bump(3u); app_tv += 2u; lib_tv += 5u;printf("tls %u %u %u\n", app_tv_bump(1u), lib_tv_get(), lib_tv_get());
  printf("ctor %u %u\n", lib_ctor_get(), app_ctor_get());
  printf("common %u %u\n", com_v, com_arr[6]);
  { unsigned s = 0, n = 0; for (const unsigned *q = __start_kvset; q < __stop_kvset; q++) { s += *q; n++; } printf("kvset %u %u\n", n, s); }
}
