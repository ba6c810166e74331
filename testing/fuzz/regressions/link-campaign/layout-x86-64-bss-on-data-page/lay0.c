/* A freestanding program that checks how its own sections were placed and filled, reporting
   through the exit status. Control goes from _start to cmain, whose result is passed to sys_exit.
   cmain hashes each initialized array, confirms the zero arrays start clear, then writes to them
   and reads back. After that it compares addresses with boundary symbols. Each failed check
   returns its own code from 11 to 34, and 0 means all passed, so the code identifies the first
   failure. */
extern unsigned d0_0[38], zd0_0[5];
extern const unsigned rd0_0[30];
extern unsigned d0_1[9], zd0_1[3000];
extern const unsigned rd0_1[32];
extern unsigned d0_2[4], zd0_2[100];
extern const unsigned rd0_2[18];
extern unsigned *const ptab[2];
extern const unsigned *dtab[1];
extern const char lstr[];
extern const unsigned lro[3];
extern unsigned lrw[2];
extern unsigned lni[8];
unsigned d0_0[38] = {26676u, 10427u, 1184u, 59190u, 16231u, 13750u, 37010u, 20225u, 54781u, 14955u, 50492u, 64070u, 30224u, 59198u, 20085u, 64232u, 21804u, 51251u, 45530u, 52563u, 5594u, 33534u, 48435u, 5097u, 35472u, 28702u, 15670u, 18841u, 55210u, 24453u, 13809u, 21196u, 14531u, 18512u, 60437u, 28351u, 56005u, 17154u};
const unsigned rd0_0[30] __attribute__((aligned(256))) = {64509u, 27968u, 56111u, 32750u, 35167u, 53310u, 13688u, 36831u, 61376u, 25806u, 27076u, 45291u, 50747u, 34542u, 5263u, 31931u, 48719u, 28780u, 6069u, 52317u, 46197u, 57879u, 58767u, 28546u, 22u, 55672u, 51606u, 33061u, 4283u, 18510u};
unsigned zd0_0[5] __attribute__((aligned(32)));
unsigned d0_1[9] __attribute__((aligned(256))) = {55987u, 21085u, 64647u, 62708u, 40277u, 23453u, 56289u, 24515u, 7462u};
const unsigned rd0_1[32] __attribute__((aligned(32))) = {33263u, 21060u, 52146u, 25711u, 31048u, 40275u, 63272u, 42949u, 38024u, 43898u, 32803u, 22927u, 65351u, 19580u, 34802u, 45883u, 53278u, 49877u, 19184u, 7541u, 60981u, 1777u, 2502u, 45338u, 51276u, 17591u, 36325u, 55667u, 57568u, 45206u, 51399u, 48232u};
unsigned zd0_1[3000] __attribute__((aligned(32)));
unsigned d0_2[4] __attribute__((aligned(8))) = {37736u, 51623u, 31892u, 44024u};
const unsigned rd0_2[18] __attribute__((aligned(256))) = {3464u, 46599u, 45180u, 21574u, 16705u, 41298u, 13089u, 1898u, 52319u, 4103u, 38158u, 10039u, 40913u, 7162u, 18403u, 36612u, 36118u, 54309u};
unsigned zd0_2[100] __attribute__((aligned(256)));
unsigned *const ptab[2] = {d0_0 + 0, zd0_0 + 0};
const unsigned *dtab[1] = {rd0_0 + 0};
const char lstr[] = "noload";
__attribute__((section(".lay.ro"))) const unsigned lro[3] = {32957u, 13043u, 41042u};
__attribute__((section(".lay.rw"))) unsigned lrw[2] = {36903u, 21688u};
__attribute__((section(".lay.noinit"))) unsigned lni[8];
/* Order-sensitive hash modulo 2^32: each step multiplies by k and adds the next word. The volatile
   pointer forces real loads, so contents come from memory and not from the initializers. With n of
   1 it returns the word itself. For lrw with k 7, 36903 * 7 + 21688 = 280009. */
static unsigned fold(const volatile unsigned *p, unsigned n, unsigned k) { unsigned s = 0; for (unsigned i = 0; i < n; i++) s = s * k + p[i]; return s; }
/* ORs all words together, so the result is 0 only if every word is 0. */
static unsigned any(const volatile unsigned *p, unsigned n) { unsigned s = 0; for (unsigned i = 0; i < n; i++) s |= p[i]; return s; }
/* Only the addresses of these symbols are used, as region bounds; their bytes are never read. */
extern char __d_lo[];
extern char __d_hi[];
extern char __ro_lo[];
extern char __ro_hi[];
extern char __b_lo[];
extern char __b_hi[];
extern char __d_load[];
void _start(void);
static int cmain(void)
{
  if (!(fold(d0_0, 38, 3u) == 707565281u)) return 11;
  if (!(fold(rd0_0, 30, 5u) == 3002752802u)) return 12;
  if (!(any(zd0_0, 5) == 0)) return 13;
  /* Must follow the zero and hash checks above, since it changes both arrays; 20225 becomes 20226. */
  zd0_0[2] = 77u; d0_0[7] += 1u;
  if (!(fold(zd0_0 + 2, 1, 1u) == 77u && fold(d0_0 + 7, 1, 1u) == 20226u)) return 14;
  if (!(fold(d0_1, 9, 3u) == 480292585u)) return 15;
  if (!(fold(rd0_1, 32, 5u) == 1361364446u)) return 16;
  if (!(any(zd0_1, 3000) == 0)) return 17;
  zd0_1[1524] = 77u; d0_1[4] += 1u;
  if (!(fold(zd0_1 + 1524, 1, 1u) == 77u && fold(d0_1 + 4, 1, 1u) == 40278u)) return 18;
  if (!(fold(d0_2, 4, 3u) == 1623179u)) return 19;
  if (!(fold(rd0_2, 18, 5u) == 755810755u)) return 20;
  if (!(any(zd0_2, 100) == 0)) return 21;
  zd0_2[36] = 77u; d0_2[3] += 1u;
  if (!(fold(zd0_2 + 36, 1, 1u) == 77u && fold(d0_2 + 3, 1, 1u) == 44025u)) return 22;
  /* The volatile casts make the stored pointers load from memory, testing the addresses actually
     written there. */
  if (!(((unsigned *const volatile *)ptab)[0] == d0_0 && ((unsigned *const volatile *)ptab)[1] == zd0_0 && ((const unsigned *volatile *)dtab)[0] == rd0_0)) return 23;
  if (!(((const volatile char *)lstr)[5] == 'd')) return 24;
  if (!(fold(lro, 3, 7u) == 1747236u && fold(lrw, 2, 7u) == 280009u)) return 25;
  /* Filled before being hashed, so the check does not depend on what lni holds at startup. */
  for (unsigned i = 0; i < 8u; i++) ((volatile unsigned *)lni)[i] = 41307u + i;
  if (!(fold(lni, 8, 3u) == 135488596u)) return 26;
  /* Unsigned subtraction wraps for lower addresses, so one comparison checks both ends of the
     0x1000-byte range. */
  if (!((unsigned long)__d_lo - 0x2b130f80ul < 0x1000ul)) return 27;
  if (!((unsigned long)d0_0 >= (unsigned long)__d_lo && (unsigned long)d0_0 < (unsigned long)__d_hi)) return 28;
  if (!((const char *)rd0_0 >= __ro_lo && (unsigned long)__ro_lo % 256 == 0)) return 29;
  if (!((const char *)rd0_0 < __ro_hi)) return 30;
  if (!((char *)zd0_0 >= __b_lo && (unsigned long)__b_lo % 64 == 0)) return 31;
  /* Zero data must begin at or after the end of initialized data. */
  if (!((char *)zd0_0 < __b_hi && __b_lo >= __d_hi)) return 32;
  if (!((unsigned long)__d_load >= 0x2a730000ul && (unsigned long)__d_load < 0x2ab30000ul)) return 33;
  if (!((unsigned long)_start >= 0x2a730000ul && (unsigned long)_start < 0x2ab30000ul)) return 34;
  return 0;
}
/* Syscall 60 is exit on x86-64 Linux; the loop upholds noreturn. */
__attribute__((noreturn)) static void sys_exit(int c) { asm volatile("syscall" : : "a"(60), "D"(c)); for (;;) {} }
/* Process entry has no return address on the stack, so alignment is restored before calling C
   code. */
__attribute__((force_align_arg_pointer)) void _start(void) { sys_exit(cmain()); }
