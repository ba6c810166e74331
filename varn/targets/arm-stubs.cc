// arm-stubs.cc -- the instruction words of the ARM stub kinds.

#include "arm-stubs.h"

namespace varn
{

namespace arm_stubs
{

namespace
{

// The instruction words of every stub kind.

typedef Insn_template It;

const Insn_template elf32_arm_stub_long_branch_any_any[] =
{
  It::arm_insn(0xe51ff004),			// ldr pc, [pc, #-4]
  It::data_word(0, R_ARM_ABS32, 0),
};

const Insn_template elf32_arm_stub_long_branch_v4t_arm_thumb[] =
{
  It::arm_insn(0xe59fc000),			// ldr ip, [pc]
  It::arm_insn(0xe12fff1c),			// bx ip
  It::data_word(0, R_ARM_ABS32, 0),
};

const Insn_template elf32_arm_stub_long_branch_thumb_only[] =
{
  It::thumb16_insn(0xb401),			// push {r0}
  It::thumb16_insn(0x4802),			// ldr r0, [pc, #8]
  It::thumb16_insn(0x4684),			// mov ip, r0
  It::thumb16_insn(0xbc01),			// pop {r0}
  It::thumb16_insn(0x4760),			// bx ip
  It::thumb16_insn(0xbf00),			// nop
  It::data_word(0, R_ARM_ABS32, 0),
};

const Insn_template elf32_arm_stub_long_branch_v4t_thumb_thumb[] =
{
  It::thumb16_insn(0x4778),			// bx pc
  It::thumb16_insn(0x46c0),			// nop
  It::arm_insn(0xe59fc000),			// ldr ip, [pc]
  It::arm_insn(0xe12fff1c),			// bx ip
  It::data_word(0, R_ARM_ABS32, 0),
};

const Insn_template elf32_arm_stub_long_branch_v4t_thumb_arm[] =
{
  It::thumb16_insn(0x4778),			// bx pc
  It::thumb16_insn(0x46c0),			// nop
  It::arm_insn(0xe51ff004),			// ldr pc, [pc, #-4]
  It::data_word(0, R_ARM_ABS32, 0),
};

const Insn_template elf32_arm_stub_short_branch_v4t_thumb_arm[] =
{
  It::thumb16_insn(0x4778),			// bx pc
  It::thumb16_insn(0x46c0),			// nop
  It::arm_rel_insn(0xea000000, -8),		// b
};

const Insn_template elf32_arm_stub_long_branch_any_arm_pic[] =
{
  It::arm_insn(0xe59fc000),			// ldr ip, [pc]
  It::arm_insn(0xe08ff00c),			// add pc, pc, ip
  It::data_word(0, R_ARM_REL32, -4),
};

const Insn_template elf32_arm_stub_long_branch_any_thumb_pic[] =
{
  It::arm_insn(0xe59fc004),			// ldr ip, [pc, #4]
  It::arm_insn(0xe08fc00c),			// add ip, pc, ip
  It::arm_insn(0xe12fff1c),			// bx ip
  It::data_word(0, R_ARM_REL32, 0),
};

const Insn_template elf32_arm_stub_long_branch_v4t_thumb_thumb_pic[] =
{
  It::thumb16_insn(0x4778),			// bx pc
  It::thumb16_insn(0x46c0),			// nop
  It::arm_insn(0xe59fc004),			// ldr ip, [pc, #4]
  It::arm_insn(0xe08fc00c),			// add ip, pc, ip
  It::arm_insn(0xe12fff1c),			// bx ip
  It::data_word(0, R_ARM_REL32, 0),
};

const Insn_template elf32_arm_stub_long_branch_v4t_arm_thumb_pic[] =
{
  It::arm_insn(0xe59fc004),			// ldr ip, [pc, #4]
  It::arm_insn(0xe08fc00c),			// add ip, pc, ip
  It::arm_insn(0xe12fff1c),			// bx ip
  It::data_word(0, R_ARM_REL32, 0),
};

const Insn_template elf32_arm_stub_long_branch_v4t_thumb_arm_pic[] =
{
  It::thumb16_insn(0x4778),			// bx pc
  It::thumb16_insn(0x46c0),			// nop
  It::arm_insn(0xe59fc000),			// ldr ip, [pc]
  It::arm_insn(0xe08cf00f),			// add pc, ip, pc
  It::data_word(0, R_ARM_REL32, -4),
};

const Insn_template elf32_arm_stub_long_branch_thumb_only_pic[] =
{
  It::thumb16_insn(0xb401),			// push {r0}
  It::thumb16_insn(0x4802),			// ldr r0, [pc, #8]
  It::thumb16_insn(0x46fc),			// mov ip, pc
  It::thumb16_insn(0x4484),			// add ip, r0
  It::thumb16_insn(0xbc01),			// pop {r0}
  It::thumb16_insn(0x4760),			// bx ip
  It::data_word(0, R_ARM_REL32, 4),
};

const Insn_template elf32_arm_stub_a8_veneer_b_cond[] =
{
  It::thumb16_bcond_insn(0xd001),		// b<cond> over the next
  It::thumb32_b_insn(0xf000b800, -4),		// b.w back after the branch
  It::thumb32_b_insn(0xf000b800, -4),		// b.w to the destination
};

const Insn_template elf32_arm_stub_a8_veneer_b[] =
{
  It::thumb32_b_insn(0xf000b800, -4),		// b.w
};

const Insn_template elf32_arm_stub_a8_veneer_bl[] =
{
  It::thumb32_b_insn(0xf000b800, -4),		// b.w
};

const Insn_template elf32_arm_stub_a8_veneer_blx[] =
{
  It::arm_rel_insn(0xea000000, -8),		// b
};

const Insn_template elf32_arm_stub_v4_veneer_bx[] =
{
  It::arm_insn(0xe3100001),			// tst rN, #1
  It::arm_insn(0x01a0f000),			// moveq pc, rN
  It::arm_insn(0xe12fff10),			// bx rN
};

} // End anonymous namespace.

const Stub_template*
stub_template(Stub_type type)
{
  static const Stub_template* const* const templates = []()
  {
    static const Stub_template* t[arm_stub_type_last + 1];
    t[arm_stub_none] = new Stub_template(arm_stub_none, NULL, 0);
#define ARM_STUB(kind)							\
    t[arm_stub_##kind]							\
      = new Stub_template(arm_stub_##kind, elf32_arm_stub_##kind,	\
			  (sizeof(elf32_arm_stub_##kind)		\
			   / sizeof(elf32_arm_stub_##kind[0])))
    ARM_STUB(long_branch_any_any);
    ARM_STUB(long_branch_v4t_arm_thumb);
    ARM_STUB(long_branch_thumb_only);
    ARM_STUB(long_branch_v4t_thumb_thumb);
    ARM_STUB(long_branch_v4t_thumb_arm);
    ARM_STUB(short_branch_v4t_thumb_arm);
    ARM_STUB(long_branch_any_arm_pic);
    ARM_STUB(long_branch_any_thumb_pic);
    ARM_STUB(long_branch_v4t_thumb_thumb_pic);
    ARM_STUB(long_branch_v4t_arm_thumb_pic);
    ARM_STUB(long_branch_v4t_thumb_arm_pic);
    ARM_STUB(long_branch_thumb_only_pic);
    ARM_STUB(a8_veneer_b_cond);
    ARM_STUB(a8_veneer_b);
    ARM_STUB(a8_veneer_bl);
    ARM_STUB(a8_veneer_blx);
    ARM_STUB(v4_veneer_bx);
#undef ARM_STUB
    return t;
  }();
  varn_assert(type >= arm_stub_none && type <= arm_stub_type_last);
  return templates[type];
}

} // End namespace arm_stubs.

} // End namespace varn.
