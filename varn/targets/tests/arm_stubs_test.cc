// The ARM stub templates: every kind's instruction words and the layout
// that follows from them: size, alignment, entry state and the offsets
// and relocation types of the instructions that are patched.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "arm-stubs.h"

namespace
{

using namespace varn::arm_stubs;

typedef Insn_template It;

// One instruction as the template holds it.
struct Insn
{
  It::Type type;
  uint32_t data;
  // 0 means the instruction has no relocation.
  unsigned int r_type;
  int32_t addend;
};

// A relocated instruction: its index and byte offset in the stub.
struct Reloc
{
  size_t index;
  // The sum of the sizes of the instructions before it. With six 16-bit instructions in front,
  // index 6 is at offset 12.
  size_t offset;
};

struct Kind
{
  Stub_type type;
  size_t size;
  unsigned int alignment;
  // Follows from the first instruction: true if it is Thumb, even when ARM code comes after it.
  bool thumb_entry;
  std::vector<Insn> insns;
  std::vector<Reloc> relocs;
};

const It::Type T16 = It::THUMB16_TYPE, T16S = It::THUMB16_SPECIAL_TYPE;
const It::Type T32 = It::THUMB32_TYPE, ARM = It::ARM_TYPE;
const It::Type DATA = It::DATA_TYPE;

// The entries must stand in the order of the Stub_type values, as the test compares each index
// with its type. Literal words are 4-byte aligned, so the 0xbf00 in the Thumb-only stub fills
// offset 10 and puts the literal at 12. In the position-independent stubs the addend makes up for
// where pc is read. In any_arm_pic the add at offset 4 reads pc as 12 and the literal is at 8, so
// -4 is needed; in thumb_only_pic pc reads as 8 and the literal is at 12, so 4.
const Kind kinds[] =
{
  { arm_stub_none, 0, 1, false, {}, {} },
  { arm_stub_long_branch_any_any, 8, 4, false,
    {{ARM, 0xe51ff004, 0, 0}, {DATA, 0, R_ARM_ABS32, 0}}, {{1, 4}} },
  { arm_stub_long_branch_v4t_arm_thumb, 12, 4, false,
    {{ARM, 0xe59fc000, 0, 0}, {ARM, 0xe12fff1c, 0, 0},
     {DATA, 0, R_ARM_ABS32, 0}}, {{2, 8}} },
  { arm_stub_long_branch_thumb_only, 16, 4, true,
    {{T16, 0xb401, 0, 0}, {T16, 0x4802, 0, 0}, {T16, 0x4684, 0, 0},
     {T16, 0xbc01, 0, 0}, {T16, 0x4760, 0, 0}, {T16, 0xbf00, 0, 0},
     {DATA, 0, R_ARM_ABS32, 0}}, {{6, 12}} },
  { arm_stub_long_branch_v4t_thumb_thumb, 16, 4, true,
    {{T16, 0x4778, 0, 0}, {T16, 0x46c0, 0, 0}, {ARM, 0xe59fc000, 0, 0},
     {ARM, 0xe12fff1c, 0, 0}, {DATA, 0, R_ARM_ABS32, 0}}, {{4, 12}} },
  { arm_stub_long_branch_v4t_thumb_arm, 12, 4, true,
    {{T16, 0x4778, 0, 0}, {T16, 0x46c0, 0, 0}, {ARM, 0xe51ff004, 0, 0},
     {DATA, 0, R_ARM_ABS32, 0}}, {{3, 8}} },
  { arm_stub_short_branch_v4t_thumb_arm, 8, 4, true,
    {{T16, 0x4778, 0, 0}, {T16, 0x46c0, 0, 0},
     {ARM, 0xea000000, R_ARM_JUMP24, -8}}, {{2, 4}} },
  { arm_stub_long_branch_any_arm_pic, 12, 4, false,
    {{ARM, 0xe59fc000, 0, 0}, {ARM, 0xe08ff00c, 0, 0},
     {DATA, 0, R_ARM_REL32, -4}}, {{2, 8}} },
  { arm_stub_long_branch_any_thumb_pic, 16, 4, false,
    {{ARM, 0xe59fc004, 0, 0}, {ARM, 0xe08fc00c, 0, 0},
     {ARM, 0xe12fff1c, 0, 0}, {DATA, 0, R_ARM_REL32, 0}}, {{3, 12}} },
  { arm_stub_long_branch_v4t_thumb_thumb_pic, 20, 4, true,
    {{T16, 0x4778, 0, 0}, {T16, 0x46c0, 0, 0}, {ARM, 0xe59fc004, 0, 0},
     {ARM, 0xe08fc00c, 0, 0}, {ARM, 0xe12fff1c, 0, 0},
     {DATA, 0, R_ARM_REL32, 0}}, {{5, 16}} },
  { arm_stub_long_branch_v4t_arm_thumb_pic, 16, 4, false,
    {{ARM, 0xe59fc004, 0, 0}, {ARM, 0xe08fc00c, 0, 0},
     {ARM, 0xe12fff1c, 0, 0}, {DATA, 0, R_ARM_REL32, 0}}, {{3, 12}} },
  { arm_stub_long_branch_v4t_thumb_arm_pic, 16, 4, true,
    {{T16, 0x4778, 0, 0}, {T16, 0x46c0, 0, 0}, {ARM, 0xe59fc000, 0, 0},
     {ARM, 0xe08cf00f, 0, 0}, {DATA, 0, R_ARM_REL32, -4}}, {{4, 12}} },
  { arm_stub_long_branch_thumb_only_pic, 16, 4, true,
    {{T16, 0xb401, 0, 0}, {T16, 0x4802, 0, 0}, {T16, 0x46fc, 0, 0},
     {T16, 0x4484, 0, 0}, {T16, 0xbc01, 0, 0}, {T16, 0x4760, 0, 0},
     {DATA, 0, R_ARM_REL32, 4}}, {{6, 12}} },
  // The b<cond> carries addend 1 but no relocation.
  { arm_stub_a8_veneer_b_cond, 10, 2, true,
    {{T16S, 0xd001, 0, 1}, {T32, 0xf000b800, R_ARM_THM_JUMP24, -4},
     {T32, 0xf000b800, R_ARM_THM_JUMP24, -4}}, {{1, 2}, {2, 6}} },
  { arm_stub_a8_veneer_b, 4, 2, true,
    {{T32, 0xf000b800, R_ARM_THM_JUMP24, -4}}, {{0, 0}} },
  { arm_stub_a8_veneer_bl, 4, 2, true,
    {{T32, 0xf000b800, R_ARM_THM_JUMP24, -4}}, {{0, 0}} },
  { arm_stub_a8_veneer_blx, 4, 4, false,
    {{ARM, 0xea000000, R_ARM_JUMP24, -8}}, {{0, 0}} },
  { arm_stub_v4_veneer_bx, 12, 4, false,
    {{ARM, 0xe3100001, 0, 0}, {ARM, 0x01a0f000, 0, 0},
     {ARM, 0xe12fff10, 0, 0}}, {} },
};

TEST(ArmStubTemplates, EveryKindAsTabled)
{
  // The last enumerator is a real kind and arm_stub_none is 0, so the number of kinds is one more
  // than its value.
  ASSERT_EQ(static_cast<size_t>(arm_stub_type_last) + 1,
	    sizeof(kinds) / sizeof(kinds[0]));
  for (size_t k = 0; k < sizeof(kinds) / sizeof(kinds[0]); ++k)
    {
      const Kind& want = kinds[k];
      SCOPED_TRACE("kind " + std::to_string(want.type));
      // Guards the order of the table; a misplaced entry ends the test here.
      ASSERT_EQ(k, static_cast<size_t>(want.type));
      const Stub_template* t = stub_template(want.type);
      ASSERT_NE(nullptr, t);
      // Made once: the same template every time.
      EXPECT_EQ(t, stub_template(want.type));
      EXPECT_EQ(want.type, t->type());
      EXPECT_EQ(want.size, t->size());
      EXPECT_EQ(want.alignment, t->alignment());
      EXPECT_EQ(want.thumb_entry, t->entry_in_thumb_mode());
      ASSERT_EQ(want.insns.size(), t->insn_count());
      // Adds up the sizes again, independently of the template's own total, to check alignment on
      // the way and the size at the end. For the b<cond> veneer that is 2 + 4 + 4 = 10.
      size_t offset = 0;
      for (size_t i = 0; i < want.insns.size(); ++i)
	{
	  const Insn_template& insn = t->insns()[i];
	  SCOPED_TRACE("instruction " + std::to_string(i));
	  EXPECT_EQ(want.insns[i].type, insn.type());
	  EXPECT_EQ(want.insns[i].data, insn.data());
	  EXPECT_EQ(want.insns[i].r_type, insn.r_type());
	  EXPECT_EQ(want.insns[i].addend, insn.reloc_addend());
	  // Every instruction starts on its own alignment.
	  EXPECT_EQ(0u, offset % insn.alignment());
	  offset += insn.size();
	}
      EXPECT_EQ(want.size, offset);
      // ASSERT, so that the loop does not ask the template for relocations it does not have.
      ASSERT_EQ(want.relocs.size(), t->reloc_count());
      for (size_t i = 0; i < want.relocs.size(); ++i)
	{
	  EXPECT_EQ(want.relocs[i].index, t->reloc_insn_index(i));
	  EXPECT_EQ(want.relocs[i].offset, t->reloc_offset(i));
	}
    }
}

// A 32-bit Thumb instruction without a relocation starts a Thumb stub
// but is not relocated; 16-bit instructions pack two to a word.
TEST(ArmStubTemplates, ConstructionRule)
{
  static const Insn_template insns[] = {
    It::thumb32_insn(0xf3af8000), It::thumb16_insn(0x4778),
    It::thumb16_insn(0x46c0), It::arm_insn(0xe1a00000),
    It::data_word(0, R_ARM_ABS32, 0),
  };
  // The type given here is tabled with an ARM entry, yet the result below is a Thumb entry: the
  // layout comes from the instructions and not from the type.
  const Stub_template t(arm_stub_long_branch_any_any, insns, 5);
  // 4 + 2 + 2 + 4 + 4 bytes.
  EXPECT_EQ(16u, t.size());
  // The largest alignment among the instructions, here that of the ARM instruction and the data
  // word.
  EXPECT_EQ(4u, t.alignment());
  EXPECT_TRUE(t.entry_in_thumb_mode());
  ASSERT_EQ(1u, t.reloc_count());
  EXPECT_EQ(4u, t.reloc_insn_index(0));
  // The data word follows 4 + 2 + 2 + 4 bytes.
  EXPECT_EQ(12u, t.reloc_offset(0));
}

} // End anonymous namespace.
