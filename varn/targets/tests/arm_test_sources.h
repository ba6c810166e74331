// Programs of the ARM tests: ARMv4T calls between ARM and Thumb code; a
// C++ main program whose call of middle(int), defined elsewhere, throws
// (it prints "caught " and the exception's text); and a freestanding
// one with its own unwinder.

#ifndef VARN_TARGETS_TESTS_ARM_TEST_SOURCES_H
#define VARN_TARGETS_TESTS_ARM_TEST_SOURCES_H

namespace varn_test
{

// ARMv4T code whose ARM and Thumb functions call each other; exits with 7.
inline const char* const v4t_calls_s =
  "\t.syntax unified\n"
  "\t.arch armv4t\n"
  "\t.eabi_attribute 6, 2\n"
  "\t.text\n"
  "\t.arm\n"
  "\t.globl _start, afunc, tfunc\n"
  "\t.type _start, %function\n"
  "_start:\n"
  "\tmov r0, #1\n"
  "\tbl tfunc\n"
  "\tmov r7, #1\n"
  "\tsvc #0\n"
  "\t.type afunc, %function\n"
  "afunc:\n"
  "\tadd r0, r0, #4\n"
  "\tbx lr\n"
  "\t.thumb\n"
  "\t.type tfunc, %function\n"
  "tfunc:\n"
  "\tpush {lr}\n"
  "\tadds r0, r0, #2\n"
  "\tbl afunc\n"
  "\tpop {r1}\n"
  "\tbx r1\n";

inline const char* const catching_main_cc =
  "#include <cstdio>\n"
  "#include <stdexcept>\n"
  "int middle(int);\n"
  "int main() {\n"
  "  try { middle(3); } catch (const std::exception& e) {\n"
  "    std::printf(\"caught %s\\n\", e.what()); return 0; }\n"
  "  return 1;\n"
  "}\n";

// A freestanding ARM program that unwinds by its own exception-index
// table: throw_value saves the callee-saved registers and the return
// address and enters unwind, which looks each frame's function up in the
// table between __exidx_start and __exidx_end (whose entries must come in
// address order), undoes the frame by its compact unwinding opcodes, and
// at catcher's frame restores the registers and returns VALUE as the
// result of catcher's call. Exits 31 when the value thrown from two
// frames down is caught; 90 and up when the table fails it.
inline const char* const unwind_runtime_s = R"(
	.syntax unified
	.arm
	.text
	.globl throw_value, resume, _start
	.type throw_value, %function
throw_value:
	ldr r1, =vrs
	add r2, r1, #16
	stm r2, {r4-r11}
	str sp, [r1, #52]
	str lr, [r1, #56]
	str lr, [r1, #60]
	b unwind
	.type resume, %function
resume:
	ldr r1, =vrs
	add r2, r1, #16
	ldm r2, {r4-r11}
	ldr sp, [r1, #52]
	ldr lr, [r1, #60]
	bx lr
	.type _start, %function
_start:
	bl main
	mov r7, #1
	svc #0
	@ The compact models' personality routines, never called here.
	.globl __aeabi_unwind_cpp_pr0, __aeabi_unwind_cpp_pr1
	.type __aeabi_unwind_cpp_pr0, %function
__aeabi_unwind_cpp_pr0:
__aeabi_unwind_cpp_pr1:
	mov r0, #9
	bx lr
	.ltorg
)";

inline const char* const unwinder_c = R"(
typedef unsigned int u32;
extern const u32 __exidx_start[], __exidx_end[];
u32 vrs[16];
int catcher(int);
int middle(int);
void resume(int) __attribute__((noreturn));

static void __attribute__((noreturn)) leave(int status)
{
  register int r0 __asm__("r0") = status;
  register int r7 __asm__("r7") = 1;
  __asm__ volatile("svc #0" : : "r"(r0), "r"(r7));
  __builtin_unreachable();
}

static u32 prel31(const u32 *p)
{ return (u32)p + (u32)((int)(*p << 1) >> 1); }

/* The last entry at or below PC. */
static const u32 *find(u32 pc)
{
  const u32 *found = 0;
  u32 last = 0;
  for (const u32 *e = __exidx_start; e < __exidx_end; e += 2)
    {
      u32 fn = prel31(e);
      if (e != __exidx_start && fn < last)
        leave(92);
      last = fn;
      if (fn <= pc)
        found = e;
    }
  return found;
}

static u32 pop(u32 *vsp)
{
  u32 v = *(const u32 *)*vsp;
  *vsp += 4;
  return v;
}

/* Undoes one frame by the compact unwinding opcodes of ENTRY. */
static int step(const u32 *entry)
{
  if (entry[1] == 1)
    return 1;
  const u32 *tab = entry[1] & 0x80000000u ? &entry[1]
                   : (const u32 *)prel31(&entry[1]);
  unsigned char ops[64];
  unsigned n = 0, i, r;
  u32 h = tab[0];
  if (!(h & 0x80000000u))
    return 2;
  switch ((h >> 24) & 0xf)
    {
    case 0:
      ops[n++] = h >> 16;
      ops[n++] = h >> 8;
      ops[n++] = h;
      break;
    case 1:
    case 2:
      ops[n++] = h >> 8;
      ops[n++] = h;
      for (i = 1; i <= ((h >> 16) & 0xff) && n + 4 <= sizeof ops; ++i)
        for (r = 0; r < 4; ++r)
          ops[n++] = tab[i] >> (24 - 8 * r);
      break;
    default:
      return 3;
    }
  u32 vsp = vrs[13];
  int pc_set = 0;
  for (i = 0; i < n;)
    {
      unsigned op = ops[i++];
      if ((op & 0xc0) == 0x00)
        vsp += ((op & 0x3f) << 2) + 4;
      else if ((op & 0xc0) == 0x40)
        vsp -= ((op & 0x3f) << 2) + 4;
      else if ((op & 0xf0) == 0x80)
        {
          unsigned mask = ((op & 0xf) << 8) | ops[i++];
          if (mask == 0 || (mask & (1u << 9)))
            return 4;
          for (r = 4; r <= 15; ++r)
            if (mask & (1u << (r - 4)))
              vrs[r] = pop(&vsp);
          pc_set = (mask & (1u << 11)) != 0;
        }
      else if ((op & 0xf0) == 0x90)
        {
          if ((op & 0xf) == 13 || (op & 0xf) == 15)
            return 5;
          vsp = vrs[op & 0xf];
        }
      else if ((op & 0xf0) == 0xa0)
        {
          for (r = 4; r <= 4 + (op & 7); ++r)
            vrs[r] = pop(&vsp);
          if (op & 8)
            vrs[14] = pop(&vsp);
        }
      else if (op == 0xb0)
        break;
      else if (op == 0xb1)
        {
          unsigned mask = ops[i++];
          if (mask == 0 || (mask & 0xf0))
            return 6;
          for (r = 0; r < 4; ++r)
            if (mask & (1u << r))
              vrs[r] = pop(&vsp);
        }
      else if (op == 0xb2)
        {
          u32 v = 0, shift = 0;
          while (i < n)
            {
              v |= (u32)(ops[i] & 0x7f) << shift;
              shift += 7;
              if (!(ops[i++] & 0x80))
                break;
            }
          vsp += 0x204 + (v << 2);
        }
      else
        return 7;
    }
  vrs[13] = vsp;
  if (!pc_set)
    vrs[15] = vrs[14];
  return 0;
}

void unwind(int value)
{
  for (int depth = 0; depth < 16; ++depth)
    {
      const u32 *e = find((vrs[15] & ~1u) - 2);
      if (!e)
        leave(90);
      if (prel31(e) == ((u32)&catcher & ~1u))
        resume(value);
      int err = step(e);
      if (err)
        leave(100 + err);
    }
  leave(91);
}

/* k lives in a callee-saved register across the call. */
__attribute__((noinline)) int catcher(int n)
{
  int k = n * 5;
  int r = middle(n);
  return r + k;
}

int main(void) { return catcher(2); }
)";

// The two frames below catcher, in a text section of their own; the
// value thrown is 21.
inline const char* const unwind_thrower_c = R"(
void throw_value(int);
__attribute__((section("zz_text"), noinline))
int thrower(int n) { if (n > 0) throw_value(n * 7); return n + 1; }
__attribute__((section("zz_text"), noinline))
int middle(int n) { int r = thrower(n + 1); return r * 3 + n; }
)";

} // End namespace varn_test.

#endif // !defined(VARN_TARGETS_TESTS_ARM_TEST_SOURCES_H)
