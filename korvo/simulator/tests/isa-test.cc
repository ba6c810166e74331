// Registers, instruction printing, word formats, the instruction table and
// the bundle and section decoders.
#include "core-test-util.h"
#include "binary-formats.h"
#include "decoder.h"
#include "instructions.h"
#include "loader.h"
#include "registers.h"
#include "symbol.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

using namespace korvo;

namespace
{
  // One expected row of the instruction table, written out by hand so that the tests compare the
  // decoder with independent values instead of with its own data.
  struct entry_t
  {
    // Must equal the row's position in the decoder's table, because tests pass it straight to
    // get_format and get_instruction.
    int ID;
    const char *Name;
    uword_t Opcode;
    // A set bit marks a position that must equal the one in Opcode; a clear bit is free. The guard
    // in bits 27 to 30 is free in every row. Bit 31 is fixed only for the ALUl rows, as elsewhere
    // it is the flag that joins two words into a bundle.
    uword_t Mask;
    // Bit set of permitted slots: 3 allows slot 0 and slot 1, 1 allows slot 0 only.
    unsigned Slots;
    // Only "ALUl" is ever compared, to tell the long-immediate rows from the rest; the other
    // strings just label the group.
    const char *Format;
  };

  // A new instruction needs a row here as well as new counts in the tests that expect 107.
  // Patterns must stay disjoint: lwc, for example, has 0x100 in bits 7 to 11, which is load type
  // 2, and no other load may use that value.
  const entry_t table[] = {
    {0, "addi", 0x00000000, 0x07c00000, 3, "ALUi"},
    {1, "subi", 0x00400000, 0x07c00000, 3, "ALUi"},
    {2, "xori", 0x00800000, 0x07c00000, 3, "ALUi"},
    {3, "sli", 0x00c00000, 0x07c00000, 3, "ALUi"},
    {4, "sri", 0x01000000, 0x07c00000, 3, "ALUi"},
    {5, "srai", 0x01400000, 0x07c00000, 3, "ALUi"},
    {6, "ori", 0x01800000, 0x07c00000, 3, "ALUi"},
    {7, "andi", 0x01c00000, 0x07c00000, 3, "ALUi"},
    {8, "addl", 0x87c00000, 0x87c0007f, 1, "ALUl"},
    {9, "subl", 0x87c00001, 0x87c0007f, 1, "ALUl"},
    {10, "xorl", 0x87c00002, 0x87c0007f, 1, "ALUl"},
    {11, "sll", 0x87c00003, 0x87c0007f, 1, "ALUl"},
    {12, "srl", 0x87c00004, 0x87c0007f, 1, "ALUl"},
    {13, "sral", 0x87c00005, 0x87c0007f, 1, "ALUl"},
    {14, "orl", 0x87c00006, 0x87c0007f, 1, "ALUl"},
    {15, "andl", 0x87c00007, 0x87c0007f, 1, "ALUl"},
    {16, "norl", 0x87c0000b, 0x87c0007f, 1, "ALUl"},
    {17, "shaddl", 0x87c0000c, 0x87c0007f, 1, "ALUl"},
    {18, "shadd2l", 0x87c0000d, 0x87c0007f, 1, "ALUl"},
    {19, "add", 0x02000000, 0x07c0007f, 3, "ALUr"},
    {20, "sub", 0x02000001, 0x07c0007f, 3, "ALUr"},
    {21, "xor", 0x02000002, 0x07c0007f, 3, "ALUr"},
    {22, "sl", 0x02000003, 0x07c0007f, 3, "ALUr"},
    {23, "sr", 0x02000004, 0x07c0007f, 3, "ALUr"},
    {24, "sra", 0x02000005, 0x07c0007f, 3, "ALUr"},
    {25, "or", 0x02000006, 0x07c0007f, 3, "ALUr"},
    {26, "and", 0x02000007, 0x07c0007f, 3, "ALUr"},
    {27, "nor", 0x0200000b, 0x07c0007f, 3, "ALUr"},
    {28, "shadd", 0x0200000c, 0x07c0007f, 3, "ALUr"},
    {29, "shadd2", 0x0200000d, 0x07c0007f, 3, "ALUr"},
    {30, "mul", 0x02000020, 0x07c0007f, 3, "ALUm"},
    {31, "mulu", 0x02000021, 0x07c0007f, 3, "ALUm"},
    {32, "cmpeq", 0x02000030, 0x07c0007f, 3, "ALUc"},
    {33, "cmpneq", 0x02000031, 0x07c0007f, 3, "ALUc"},
    {34, "cmplt", 0x02000032, 0x07c0007f, 3, "ALUc"},
    {35, "cmple", 0x02000033, 0x07c0007f, 3, "ALUc"},
    {36, "cmpult", 0x02000034, 0x07c0007f, 3, "ALUc"},
    {37, "cmpule", 0x02000035, 0x07c0007f, 3, "ALUc"},
    {38, "btest", 0x02000036, 0x07c0007f, 3, "ALUc"},
    {39, "cmpieq", 0x02000060, 0x07c0007f, 3, "ALUci"},
    {40, "cmpineq", 0x02000061, 0x07c0007f, 3, "ALUci"},
    {41, "cmpilt", 0x02000062, 0x07c0007f, 3, "ALUci"},
    {42, "cmpile", 0x02000063, 0x07c0007f, 3, "ALUci"},
    {43, "cmpiult", 0x02000064, 0x07c0007f, 3, "ALUci"},
    {44, "cmpiule", 0x02000065, 0x07c0007f, 3, "ALUci"},
    {45, "btesti", 0x02000066, 0x07c0007f, 3, "ALUci"},
    {46, "por", 0x02000046, 0x07c0007f, 3, "ALUp"},
    {47, "pand", 0x02000047, 0x07c0007f, 3, "ALUp"},
    {48, "pxor", 0x0200004a, 0x07c0007f, 3, "ALUp"},
    {49, "bcopy", 0x02000050, 0x07c00070, 3, "ALUb"},
    {50, "mts", 0x02400020, 0x07c00070, 3, "SPCt"},
    {51, "mfs", 0x02400030, 0x07c00070, 3, "SPCf"},
    {52, "lws", 0x02800000, 0x07c00f80, 3, "LDT"},
    {53, "lwl", 0x02800080, 0x07c00f80, 1, "LDT"},
    {54, "lwc", 0x02800100, 0x07c00f80, 1, "LDT"},
    {55, "lwm", 0x02800180, 0x07c00f80, 1, "LDT"},
    {56, "lhs", 0x02800200, 0x07c00f80, 3, "LDT"},
    {57, "lhl", 0x02800280, 0x07c00f80, 1, "LDT"},
    {58, "lhc", 0x02800300, 0x07c00f80, 1, "LDT"},
    {59, "lhm", 0x02800380, 0x07c00f80, 1, "LDT"},
    {60, "lbs", 0x02800400, 0x07c00f80, 3, "LDT"},
    {61, "lbl", 0x02800480, 0x07c00f80, 1, "LDT"},
    {62, "lbc", 0x02800500, 0x07c00f80, 1, "LDT"},
    {63, "lbm", 0x02800580, 0x07c00f80, 1, "LDT"},
    {64, "lhus", 0x02800600, 0x07c00f80, 3, "LDT"},
    {65, "lhul", 0x02800680, 0x07c00f80, 1, "LDT"},
    {66, "lhuc", 0x02800700, 0x07c00f80, 1, "LDT"},
    {67, "lhum", 0x02800780, 0x07c00f80, 1, "LDT"},
    {68, "lbus", 0x02800800, 0x07c00f80, 3, "LDT"},
    {69, "lbul", 0x02800880, 0x07c00f80, 1, "LDT"},
    {70, "lbuc", 0x02800900, 0x07c00f80, 1, "LDT"},
    {71, "lbum", 0x02800980, 0x07c00f80, 1, "LDT"},
    {72, "sws", 0x02c00000, 0x07fe0000, 3, "STT"},
    {73, "swl", 0x02c20000, 0x07fe0000, 1, "STT"},
    {74, "swc", 0x02c40000, 0x07fe0000, 1, "STT"},
    {75, "swm", 0x02c60000, 0x07fe0000, 1, "STT"},
    {76, "shs", 0x02c80000, 0x07fe0000, 3, "STT"},
    {77, "shl", 0x02ca0000, 0x07fe0000, 1, "STT"},
    {78, "shc", 0x02cc0000, 0x07fe0000, 1, "STT"},
    {79, "shm", 0x02ce0000, 0x07fe0000, 1, "STT"},
    {80, "sbs", 0x02d00000, 0x07fe0000, 3, "STT"},
    {81, "sbl", 0x02d20000, 0x07fe0000, 1, "STT"},
    {82, "sbc", 0x02d40000, 0x07fe0000, 1, "STT"},
    {83, "sbm", 0x02d60000, 0x07fe0000, 1, "STT"},
    {84, "sres", 0x03000000, 0x07fc0000, 1, "STCi"},
    {85, "sens", 0x03100000, 0x07fc0000, 1, "STCi"},
    {86, "sfree", 0x03200000, 0x07fc0000, 1, "STCi"},
    {87, "sspill", 0x03300000, 0x07fc0000, 1, "STCi"},
    {88, "sensr", 0x03140000, 0x07fc0000, 1, "STCr"},
    {89, "sspillr", 0x03340000, 0x07fc0000, 1, "STCr"},
    {90, "callnd", 0x04000000, 0x07c00000, 1, "CFLi"},
    {91, "brnd", 0x04800000, 0x07c00000, 1, "CFLi"},
    {92, "brcfnd", 0x05000000, 0x07c00000, 1, "CFLi"},
    {93, "trap", 0x05800000, 0x07c00000, 1, "CFLi"},
    {94, "call", 0x04400000, 0x07c00000, 1, "CFLi"},
    {95, "br", 0x04c00000, 0x07c00000, 1, "CFLi"},
    {96, "brcf", 0x05400000, 0x07c00000, 1, "CFLi"},
    {97, "retnd", 0x06000000, 0x07c0000f, 1, "CFLri"},
    {98, "ret", 0x06400000, 0x07c0000f, 1, "CFLri"},
    {99, "xretnd", 0x06000001, 0x07c0000f, 1, "CFLri"},
    {100, "xret", 0x06400001, 0x07c0000f, 1, "CFLri"},
    {101, "callrnd", 0x06000004, 0x07c0000f, 1, "CFLrs"},
    {102, "brrnd", 0x06000005, 0x07c0000f, 1, "CFLrs"},
    {103, "callr", 0x06400004, 0x07c0000f, 1, "CFLrs"},
    {104, "brr", 0x06400005, 0x07c0000f, 1, "CFLrs"},
    {105, "brcfrnd", 0x0600000a, 0x07c0000f, 1, "CFLrt"},
    {106, "brcfr", 0x0640000a, 0x07c0000f, 1, "CFLrt"},
  };

  // With the default empty map no address resolves to a symbol, so two instructions can be
  // compared by their operands alone.
  std::string print(const instruction_data_t &d,
                    const symbol_map_t &m = symbol_map_t())
  {
    std::ostringstream os;
    d.print(os, m);
    return os.str();
  }

  /// Decode one word for slot 0 (long immediate 0x12345678).
  instruction_data_t decode1(uword_t w, unsigned *n = nullptr,
                             unsigned slot = 0)
  {
    // An instance is built before the static decode call. Building one again keeps the existing
    // table, and the decoded data still refers to table entries after this local object is gone,
    // which the callers depend on.
    decoder_t decoder;
    instruction_data_t d;
    // The result is the number of words used: 0 when nothing matches in this slot, 1 for a normal
    // instruction, 2 when the long immediate was taken as well.
    unsigned k = decoder_t::decode((word_t)w, 0x12345678, slot, d);
    if (n)
      *n = k;
    return d;
  }

  /// Two words as stored in memory.
  void store_be(word_t *out, uword_t w0, uword_t w1)
  {
    // The most significant byte goes first whatever the host's byte order. For example, 0x00400000
    // becomes the bytes 00 40 00 00.
    unsigned char b[8] = {(unsigned char)(w0 >> 24), (unsigned char)(w0 >> 16),
                          (unsigned char)(w0 >> 8), (unsigned char)w0,
                          (unsigned char)(w1 >> 24), (unsigned char)(w1 >> 16),
                          (unsigned char)(w1 >> 8), (unsigned char)w1};
    // Copying raw bytes keeps the memory layout, so on a little-endian host out[0] reads as
    // 0x00004000. The bundle decoder is expected to undo this itself.
    __builtin_memcpy(out, b, 8);
  }
}

// Pins the two hardwired registers and the pairing of predicates: r0 stays 0, p0 stays true, and a
// predicate and its complement, eight indices higher, always hold opposite values.
TEST(Registers, WriteRules)
{
  GPR_t gpr;
  gpr.set(r0, 5);
  gpr.set(r1, 5);
  EXPECT_EQ(0, gpr.get(r0).get());
  EXPECT_EQ(5, gpr.get(r1).get());

  PRR_t prr;
  EXPECT_TRUE(prr.Content[p0]);
  EXPECT_FALSE(prr.Content[pn0]);
  for (unsigned i = 1; i < 8; i++)
  {
    EXPECT_FALSE(prr.Content[i]);
    EXPECT_TRUE(prr.Content[i + 8]);
  }
  // Both writes try to break the constant pair p0 and pn0 and must be ignored; unguarded
  // instructions rely on p0 being true.
  prr.set(p0, false);
  prr.set(pn0, true);
  EXPECT_TRUE(prr.Content[p0]);
  EXPECT_FALSE(prr.Content[pn0]);
  // A write through the complement has to update both halves: pn3 = true clears p3, and the later
  // write of p3 = true clears pn3 again.
  prr.set(pn3, true);
  EXPECT_FALSE(prr.Content[p3]);
  EXPECT_TRUE(prr.Content[pn3]);
  prr.set(register_operand_t<PRR_e, bit_t>(p3, true));
  EXPECT_TRUE(prr.Content[p3]);
  EXPECT_FALSE(prr.Content[pn3]);

  SPR_t spr;
  spr.set(s0, 7);
  EXPECT_EQ(7, spr.get(s0).get());
  // Two names for the same register must share one index, or code using the alias would reach a
  // different register.
  EXPECT_EQ(s9, sxb);
  EXPECT_EQ(r29, rsp);
}

TEST(Registers, BypassTakesOnlyTheMatchingRegister)
{
  GPR_by_pass_t b;
  // The operand carries a register index and the value already read for it. The bypass replaces
  // that value only if it holds an entry for the same index, so an empty bypass gives back 1, and
  // a lookup of r4 is not affected by the entry for r3.
  GPR_op_t op(r3, 1);
  EXPECT_EQ(1, b.get(op).get());
  b.set(r3, 9);
  EXPECT_EQ(9, b.get(op).get());
  EXPECT_EQ(1, b.get(GPR_op_t(r4, 1)).get());
}

TEST(Printing, GuardAndRegisterHelpers)
{
  // The non-bare form is always six characters wide so that mnemonics line up, and the always-true
  // p0 shows as six blanks. pn0 is still printed, since it disables the instruction. The bare form
  // is for predicates used as operands and has no padding.
  struct { PRR_e P; bool Bare; const char *Text; } guards[] = {
    {p0, false, "      "}, {pn0, false, "(!p0) "}, {p3, false, "( p3) "},
    {pn7, false, "(!p7) "}, {p1, true, "p1"}, {pn1, true, "!p1"},
  };
  for (const auto &g : guards)
  {
    std::ostringstream os;
    i_pred_t::printPred(os, g.P, g.Bare);
    EXPECT_EQ(g.Text, os.str());
  }

  std::ostringstream os;
  i_pred_t::printGPReg(os, "out: ", r5, -1);
  i_pred_t::printGPReg(os, ", ", r17, 0x1234);
  i_pred_t::printSPReg(os, " ", s10, 16);
  // This helper prints the raw index, so pn1 appears as p9 (1 + 8), whereas printPred writes the
  // same predicate as !p1.
  i_pred_t::printPPReg(os, " ", pn1, true);
  EXPECT_EQ("out: r5  = ffffffff, r17 = 00001234 s10 = 00000010 p9 = 1",
            os.str());

  symbol_map_t m;
  // The symbol covers 0x100 to 0x10f. Address 0x104 therefore resolves to f + 0x4, while 0x200
  // lies outside and adds no text at all, not even the " imm" prefix.
  m.add(symbol_info_t(0x100, 0x10, true, "f"));
  m.sort();
  std::ostringstream sym;
  i_pred_t::printSymbol(sym, " imm", 0x104, m);
  i_pred_t::printSymbol(sym, " imm", 0x200, m);
  EXPECT_EQ(" imm: <f + 0x4>", sym.str());
}

TEST(InstructionTable, EntriesAndPatterns)
{
  decoder_t decoder;
  ASSERT_EQ(107u, decoder_t::get_num_instructions());
  // Entry 1 is subi, the instruction that is_NOP looks for.
  EXPECT_EQ(1u, decoder_t::get_noop_id());
  for (const entry_t &e : table)
  {
    SCOPED_TRACE(e.Name);
    const binary_format_t &f = decoder_t::get_format(e.ID);
    EXPECT_EQ(e.ID, decoder_t::get_instruction(e.ID).ID);
    EXPECT_STREQ(e.Name, decoder_t::get_instruction(e.ID).Name);
    EXPECT_EQ(e.Opcode, (uword_t)f.Opcode);
    EXPECT_EQ(e.Mask, (uword_t)f.Bit_mask);
    EXPECT_EQ(e.Slots, f.Slots);
    EXPECT_EQ(std::string(e.Format) == "ALUl", f.is_long());
    // Compares addresses, not contents: the format must refer to the very object in the table,
    // because statistics are kept on that object.
    EXPECT_EQ(&decoder_t::get_instruction(e.ID), &f.Instruction);
  }

  // A second decoder keeps the table.
  instruction_t *first = &decoder_t::get_instruction(0);
  // Construction must not register the entries again. The count stays 107 and entry 0 keeps its
  // address, so pointers taken earlier remain valid.
  decoder_t again;
  EXPECT_EQ(107u, decoder_t::get_num_instructions());
  EXPECT_EQ(first, &decoder_t::get_instruction(0));
}

TEST(InstructionTable, EveryPatternDecodesToItsEntryInItsSlots)
{
  for (const entry_t &e : table)
  {
    SCOPED_TRACE(e.Name);
    unsigned n;
    // The bare opcode leaves the free fields at zero, which means guard p0 and register 0, and
    // this must already be enough to select the entry.
    instruction_data_t d = decode1(e.Opcode, &n, 0);
    ASSERT_NE(0u, n);
    EXPECT_EQ(e.ID, d.I->ID);
    EXPECT_EQ(std::string(e.Format) == "ALUl" ? 2u : 1u, n);

    // The same word in slot 1 is accepted only for rows with Slots 3. The long-immediate rows have
    // Slots 1, so they are refused there and a count of 2 can't occur.
    decode1(e.Opcode, &n, 1);
    EXPECT_EQ(e.Slots == 3 ? 1u : 0u, n);
  }
}

// Checks a round trip on 50 random words per row. The result is not compared with the input word,
// since that may have random bits in positions the format does not use; instead the fixed bits,
// the printed text and a second encoding have to agree.
TEST(InstructionTable, EncodeInvertsDecode)
{
  decoder_t decoder;
  // The fixed seed makes a failure repeatable.
  std::mt19937 rng(7);
  for (const entry_t &e : table)
  {
    SCOPED_TRACE(e.Name);
    const binary_format_t &f = decoder_t::get_format(e.ID);
    for (int k = 0; k < 50; k++)
    {
      // Random bits go only where the mask is clear, so the word must still decode to the same
      // row. The last mask keeps the random part out of bit 31, which then comes from Opcode
      // alone: set for ALUl, clear otherwise.
      uword_t w = e.Opcode | (rng() & ~e.Mask & 0x7fffffffu);
      instruction_data_t d = decode1(w);
      ASSERT_EQ(e.ID, d.I->ID);
      udword_t enc = f.encode(e.Name, d);
      // A long instruction is encoded with its own word in the upper 32 bits and the immediate in
      // the lower 32. A short one sits in the lower half and must leave the upper half zero.
      uword_t word = f.is_long() ? (uword_t)(enc >> 32) : (uword_t)enc;
      if (f.is_long())
        EXPECT_EQ(0x12345678u, (uword_t)enc);
      else
        EXPECT_EQ(0u, (uword_t)(enc >> 32));
      EXPECT_EQ(e.Opcode, word & e.Mask);
      instruction_data_t again = decode1(word);
      ASSERT_EQ(e.ID, again.I->ID);
      EXPECT_EQ(print(d), print(again));
      // Encoding must be stable: once a word has passed through decode and encode, doing so again
      // changes nothing.
      EXPECT_EQ(enc, f.encode(e.Name, again));
    }
  }
}

TEST(Formats, DecodeEdgeCases)
{
  // The all-zero word is a valid instruction, addi r0 = r0, 0, and not a NOP encoding of its own
  // or an error. Zero-filled memory therefore decodes.
  instruction_data_t d = decode1(0x00000000);
  EXPECT_STREQ("addi", d.I->Name);
  EXPECT_EQ(p0, d.Pred);
  EXPECT_EQ(r0, d.OPS.ALUil.Rd);
  EXPECT_EQ(0, d.OPS.ALUil.Imm2);

  d = decode1(0x00400000);
  EXPECT_STREQ("subi", d.I->Name);
  EXPECT_TRUE(decoder_t::is_NOP(&d));
  // Any subi into r0 counts as NOP; a subi into r1 does not.
  d = decode1(0x40400000 | (3 << 12) | 7);
  // Here the guard field is 8 (bit 30), so the guard is pn0, the source is r3 and the immediate is
  // 7. None of that matters, only the instruction and its destination r0.
  EXPECT_TRUE(decoder_t::is_NOP(&d));
  d = decode1(0x00400000 | (1 << 17));
  EXPECT_FALSE(decoder_t::is_NOP(&d));
  // A null pointer is accepted and answers false, so callers need not check first.
  EXPECT_FALSE(decoder_t::is_NOP(nullptr));

  // These immediates are zero-extended. All ones in 12 bits give 4095, and in the 7-bit load and
  // store offsets 127, never -1.
  EXPECT_EQ(4095, decode1(0x00000fff).OPS.ALUil.Imm2);
  EXPECT_EQ(127, decode1(0x0280007f).OPS.LDT.Imm);
  EXPECT_EQ(127, decode1(0x02c0007f).OPS.STT.Imm2);

  d = decode1(0x04ffffff);
  EXPECT_STREQ("br", d.I->Name);
  // The low 22 bits are all ones and are kept in two readings: sign-extended to -1 for relative
  // targets, and unsigned as 2^22 - 1 = 4194303 for absolute ones.
  EXPECT_EQ(-1, d.OPS.CFLi.Imm);
  EXPECT_EQ(4194303u, d.OPS.CFLi.UImm);
  EXPECT_EQ(1, d.OPS.CFLi.D);

  d = decode1(0x00000000 | (0xf << 27));
  // The guard field holds 15 and thus selects index 7 + 8, the complement of p7.
  EXPECT_EQ(pn7, d.Pred);
}

// Most rows sit just past a defined range: loads use types 0 to 19 and stores 0 to 11, so 20 and
// 12 must fail. The two slot 1 rows hold words that are valid in slot 0 and are refused only for
// their position.
TEST(Formats, WordsThatMatchNothing)
{
  struct { uword_t Word; unsigned Slot; } unknown[] = {
    {0x07c00000, 0},              // long-immediate pattern without bit 31
    {0x03400000, 0},              // unused major opcode
    {0x03800000, 0}, {0x03c00000, 0}, {0x06800000, 0}, {0x07800000, 0},
    {0x05c00000, 0},              // CFLi op 3 delayed
    {0x02800000 | (20 << 7), 0},  // load type 20
    {0x02c00000 | (12 << 17), 0}, // store type 12
    {0x02000008, 0},              // unused ALUr function
    {0x02000048, 0},              // unused ALUp function
    {0x03040000, 0},              // STCr op 0
    {0x0600000c, 0},              // CFL register format 3
    {0x04400000, 1},              // call in slot 1
    {0x02800080, 1},              // lwl in slot 1
  };
  for (const auto &u : unknown)
  {
    unsigned n;
    decode1(u.Word, &n, u.Slot);
    EXPECT_EQ(0u, n) << std::hex << u.Word;
  }
}

// Builds the instruction directly instead of decoding it, so an error shared by decode and encode
// can't hide. Destination 3 goes to bit 17 and source 4 to bit 12, giving 0x87c64000 in the upper
// half, with the full immediate below it.
TEST(Formats, LongImmediateEncoding)
{
  decoder_t decoder;
  const binary_format_t &f = decoder_t::get_format(8);  // addl
  instruction_data_t d = instruction_data_t::mk_ALUil(
      decoder_t::get_instruction(8), p0, r3, r4, 0x12345678);
  udword_t enc = f.encode("addl", d);
  EXPECT_EQ(0x12345678u, (uword_t)enc);
  EXPECT_EQ(0x87c00000u | (3 << 17) | (4 << 12), (uword_t)(enc >> 32));
}

TEST(Printing, FamiliesPrintTheirForms)
{
  symbol_map_t m;
  // The symbol spans 0x100 to 0x13f. An addi immediate is looked up as it is, so 256 is main.
  // Calls count in words, so call 64 means byte address 64 * 4 = 256, also main.
  m.add(symbol_info_t(0x100, 0x40, true, "main"));
  m.sort();

  // Each word is an opcode from the table combined with its fields: guard at bit 27, destination
  // at 17, first source at 12 and second source at 7. The norl row prints 305419896 because
  // decode1 supplies 0x12345678 as the long immediate.
  struct { uword_t Word; const char *Text; } cases[] = {
    {0x00400000, "      subil r0 = r0, 0"},
    {0x00000000 | (1 << 17) | 0x100, "      addil r1 = r0, 256<main>"},
    {0x87c00000 | (3 << 17) | (4 << 12) | 11, "      norl r3 = r4, 305419896"},
    {0x02000000 | (9u << 27) | (1 << 17) | (2 << 12) | (3 << 7),
     "(!p1) add r1 = r2, r3"},
    {0x02000021 | (5 << 12) | (6 << 7), "      mulu r5, r6"},
    {0x02000032 | (2 << 17) | (1 << 12) | (2 << 7), "      cmplt p2 = r1, r2"},
    {0x02000066 | (2 << 17) | (1 << 12) | (31 << 7),
     "      btesti p2 = r1, 31"},
    {0x02000046 | (1 << 17) | (1 << 12) | (9 << 7),
     "      por p1 = p1, !p1"},
    {0x02000050 | (3 << 17) | (4 << 12) | (31 << 7) | 11,
     "      bcopy r3 = r4, 31, 11"},
    {0x02400020 | (7 << 12) | 2, "      mts s2 = r7"},
    {0x02400030 | (7 << 17) | 9, "      mfs r7 = s9"},
    {0x02800000 | (1 << 17) | (29 << 12) | (2 << 7) | 3,
     "      lwc r1 = [r29 + 3]"},
    {0x02c00000 | (8 << 17) | (29 << 12) | (4 << 7) | 5,
     "      sbs [r29 + 5] = r4"},
    {0x03000000 | 4, "      sres 4"},
    {0x03340000 | (3 << 12), "      sspillr r3"},
    {0x04400040, "      call 64<main>"},
    {0x04000040, "      callnd 64<main>"},
    {0x05000005, "      brcfnd 5"},
    {0x04fffffe, "      br -2"},
    {0x05800007, "      trap 7"},
    {0x06400000, "      ret"},
    {0x06000001 | (2 << 27), "( p2) xretnd"},
    {0x06400004 | (3 << 12), "      callr r3"},
    {0x06000005 | (3 << 12), "      brrnd r3"},
    {0x0640000a | (3 << 12) | (4 << 7), "      brcfr r3, r4"},
    {0x0600000a | (3 << 12) | (4 << 7), "      brcfrnd r3, r4"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.Text, print(decode1(c.Word), m)) << std::hex << c.Word;

  // A branch prints its target relative to the bundle's address.
  instruction_data_t br = decode1(0x04c00002);
  // The offset counts words from the bundle's address: 0x100 + 2 * 4 = 0x108, which is main + 0x8.
  br.Address = 0x100;
  EXPECT_EQ("      br 2<main + 0x8>", print(br, m));

  i_halt_t halt;
  i_intr_t intr;
  EXPECT_EQ("      halt", print(instruction_data_t::mk_HLT(halt), m));
  // Unlike call, intr looks its value up as a byte address: 256 is main, while 256 * 4 would fall
  // outside the symbol.
  EXPECT_EQ("      intr 256<main>",
            print(instruction_data_t::mk_CFLi(intr, p0, 0, 256, 256), m));
  // These two are not in the decoder's table. Their negative IDs keep them apart from the table's
  // 0 to 106.
  EXPECT_EQ(-2, halt.ID);
  EXPECT_EQ(-1, intr.ID);
  // Data without an instruction, as in an empty slot, must print nothing, not even the guard
  // padding.
  EXPECT_EQ("", print(instruction_data_t()));
}

TEST(Queries, DelaySlotsAndKinds)
{
  struct
  {
    const char *Name;
    // Delay is what the program sees and is 0 for the forms ending in nd. Intr keeps the full
    // distance for these too: brnd has 0 and 2, callnd 0 and 3. The multiplies need 1 although
    // they do not change control flow.
    unsigned Delay, Intr;
    bool Flow, Call, Return, Load, Store;
  } cases[] = {
    {"call", 3, 3, true, true, false, false, false},
    {"callnd", 0, 3, true, true, false, false, false},
    {"callr", 3, 3, true, true, false, false, false},
    {"callrnd", 0, 3, true, true, false, false, false},
    {"br", 2, 2, true, false, false, false, false},
    {"brnd", 0, 2, true, false, false, false, false},
    {"brr", 2, 2, true, false, false, false, false},
    {"brcf", 3, 3, true, false, false, false, false},
    {"brcfrnd", 0, 3, true, false, false, false, false},
    {"ret", 3, 3, true, false, true, false, false},
    {"xretnd", 0, 3, true, false, true, false, false},
    {"trap", 0, 3, true, false, false, false, false},
    {"mul", 0, 1, false, false, false, false, false},
    {"mulu", 0, 1, false, false, false, false, false},
    {"addl", 0, 0, false, false, false, false, false},
    {"lbuc", 0, 0, false, false, false, true, false},
    {"shm", 0, 0, false, false, false, false, true},
    {"sres", 0, 0, false, false, false, false, false},
  };
  for (const auto &c : cases)
  {
    SCOPED_TRACE(c.Name);
    const entry_t *e = nullptr;
    // Finding the opcode by name avoids repeating it in the cases. The assertion after the loop
    // stops on a misspelled name before the pointer is used.
    for (const entry_t &t : table)
      if (std::string(t.Name) == c.Name)
        e = &t;
    ASSERT_TRUE(e);
    instruction_data_t d = decode1(e->Opcode);
    EXPECT_EQ(c.Delay, d.I->get_delay_slots(d));
    EXPECT_EQ(c.Intr, d.I->get_intr_delay_slots(d));
    EXPECT_EQ(c.Flow, d.I->is_flow_control());
    EXPECT_EQ(c.Call, d.I->is_call());
    EXPECT_EQ(c.Return, d.I->is_return());
    EXPECT_EQ(c.Load, d.I->is_load());
    EXPECT_EQ(c.Store, d.I->is_store());
  }

  i_halt_t halt;
  i_intr_t intr;
  instruction_data_t h = instruction_data_t::mk_HLT(halt);
  EXPECT_EQ(3u, halt.get_delay_slots(h));
  EXPECT_EQ(3u, halt.get_intr_delay_slots(h));
  // The halt data is passed to intr as well; the answers 0 and 3 belong to intr and not to the
  // data.
  EXPECT_EQ(0u, intr.get_delay_slots(h));
  EXPECT_EQ(3u, intr.get_intr_delay_slots(h));
}

// r0 stands for "no register" here, so an instruction must report it for operands it lacks. In
// cmpieq the bits at position 7 are an immediate, and the 5 there must not be reported as r5. For
// stores the address register comes first and the stored register second.
TEST(Queries, RegistersReadAndWritten)
{
  struct { uword_t Word; GPR_e Dst, Src1, Src2; } cases[] = {
    {0x00000000 | (1 << 17) | (2 << 12), r1, r2, r0},       // addi
    {0x02000000 | (1 << 17) | (2 << 12) | (3 << 7), r1, r2, r3},  // add
    {0x02000020 | (5 << 12) | (6 << 7), r0, r5, r6},        // mul
    {0x02000030 | (2 << 17) | (4 << 12) | (5 << 7), r0, r4, r5},  // cmpeq
    {0x02000060 | (2 << 17) | (4 << 12) | (5 << 7), r0, r4, r0},  // cmpieq
    {0x02000050 | (3 << 17) | (4 << 12), r3, r4, r0},       // bcopy
    {0x02400020 | (7 << 12) | 2, r0, r7, r0},               // mts
    {0x02400030 | (7 << 17) | 2, r7, r0, r0},               // mfs
    {0x02800100 | (1 << 17) | (2 << 12), r1, r2, r0},       // lwc
    {0x02c40000 | (2 << 12) | (3 << 7), r0, r2, r3},        // swc
    {0x03140000 | (9 << 12), r0, r9, r0},                   // sensr
    {0x06400004 | (3 << 12), r0, r3, r0},                   // callr
    {0x0640000a | (3 << 12) | (4 << 7), r0, r3, r4},        // brcfr
  };
  for (const auto &c : cases)
  {
    instruction_data_t d = decode1(c.Word);
    EXPECT_EQ(c.Dst, d.I->get_dst_reg(d)) << d.I->Name;
    EXPECT_EQ(c.Src1, d.I->get_src1_reg(d)) << d.I->Name;
    EXPECT_EQ(c.Src2, d.I->get_src2_reg(d)) << d.I->Name;
  }
}

TEST(Compute, OperationRules)
{
  decoder_t decoder;
  // Searches the table by name and returns a reference to the entry itself. An unknown name
  // throws, and so does the reference cast if the entry is not a register ALU operation.
  auto alu = [](const char *name) -> const i_alur_t & {
    for (unsigned i = 0; i < decoder_t::get_num_instructions(); i++)
      if (std::string(decoder_t::get_instruction(i).Name) == name)
        return dynamic_cast<const i_alur_t &>(decoder_t::get_instruction(i));
    throw std::runtime_error(name);
  };
  // Shift amounts use only their low five bits: 33 acts as 1, so 1 becomes 2. The next two lines
  // separate the right shifts: on -2, sra copies the sign and gives -1, while sr shifts in a zero
  // and gives 0x7fffffff.
  EXPECT_EQ(2, alu("sl").compute(1, 33));
  EXPECT_EQ(-1, alu("sra").compute(-2, 1));
  EXPECT_EQ(0x7fffffff, alu("sr").compute(-2, 1));
  EXPECT_EQ(~(5 | 2), alu("nor").compute(5, 2));
  EXPECT_EQ(2 * 3 + 4, alu("shadd").compute(3, 4));
  EXPECT_EQ(4 * 3 + 4, alu("shadd2").compute(3, 4));
  // Addition must wrap around in 32 bits rather than saturate.
  EXPECT_EQ(INT32_MIN, alu("add").compute(INT32_MAX, 1));

  i_mul_t mul;
  i_mulu_t mulu;
  // The product is 64 bits wide. The same bit patterns give 1 when signed, but 0xffffffff squared,
  // 0xfffffffe00000001, when unsigned.
  EXPECT_EQ(1, mul.compute(-1, -1));
  EXPECT_EQ((dword_t)0xfffffffe00000001ull, mulu.compute(-1, -1));
  EXPECT_EQ(-((dword_t)1 << 32), mul.compute(INT32_MIN, 2));

  i_cmplt_t lt;
  i_cmpult_t ult;
  // As unsigned, -1 is 0xffffffff and thus the larger operand, so the two comparisons must
  // disagree.
  EXPECT_TRUE(lt.compute(-1, 1));
  EXPECT_FALSE(ult.compute(-1, 1));
  i_btest_t bt;
  // The bit number wraps like a shift amount: 63 selects bit 31, the only one set.
  EXPECT_TRUE(bt.compute(0x80000000, 63));

  i_bcopy_t bc;
  // The flag is written into the chosen bit and the others are kept: setting bit 31 of 0 gives
  // INT32_MIN, clearing it in -1 gives 0x7fffffff.
  EXPECT_EQ(INT32_MIN, bc.compute(0, 31, true));
  EXPECT_EQ(0x7fffffff, bc.compute(-1, 31, false));
}

TEST(BundleDecode, SlotsAndLongImmediates)
{
  decoder_t decoder;
  instruction_data_t out[2];
  word_t w[2];

  // Bit 31 of the first word is clear, so the bundle is one word long and the second word must not
  // be looked at. The unused slot still has to be reset, with guard pn0, which is constantly
  // false, so that data from an earlier bundle can't linger.
  store_be(w, 0x00400000, 0xdeadbeef);
  EXPECT_EQ(1u, decoder_t::decode(w, out));
  EXPECT_TRUE(decoder_t::is_NOP(&out[0]));
  EXPECT_EQ(nullptr, out[1].I);
  EXPECT_EQ(pn0, out[1].Pred);

  // A control-flow instruction cannot be the second word.
  store_be(w, 0x80400000, 0x04400000);
  EXPECT_EQ(0u, decoder_t::decode(w, out));

  // An unknown second word makes the bundle unknown.
  store_be(w, 0x80400000, 0x03400000);
  EXPECT_EQ(0u, decoder_t::decode(w, out));

  // After a long-immediate opcode the second word is plain data. Its own bit 31 means nothing and
  // must survive in the immediate. The count is 2 words although only one instruction results.
  store_be(w, 0x87c00000 | (1 << 17), 0x80000001);
  EXPECT_EQ(2u, decoder_t::decode(w, out));
  EXPECT_STREQ("addl", out[0].I->Name);
  EXPECT_EQ((word_t)0x80000001, out[0].OPS.ALUil.Imm2);
  EXPECT_EQ(nullptr, out[1].I);

  // Bit 31 only marks the pair and is no part of the addi, which still matches its pattern.
  store_be(w, 0x80000000 | (1 << 17), 0x02000000 | (2 << 17));
  EXPECT_EQ(2u, decoder_t::decode(w, out));
  EXPECT_STREQ("addi", out[0].I->Name);
  EXPECT_STREQ("add", out[1].I->Name);

  store_be(w, 0x03400000, 0);
  EXPECT_EQ(0u, decoder_t::decode(w, out));
}

namespace
{
  // Collects what the section decoder reports, in order, so a test can check addresses and sizes
  // afterwards.
  struct recorder_t : public decoder_callback_t
  {
    struct call_t
    {
      uword_t Address;
      // Size of the bundle in words, or 0 for a word that could not be decoded.
      unsigned Slots;
      std::string Text;
    };
    std::vector<call_t> Calls;
    // Returned only for undecodable words, so a test can see whether the section decoder passes a
    // callback's result on.
    int Result = 0;

    int process_bundle(uword_t address, instruction_data_t *data,
                       unsigned slots, symbol_map_t &symbols) override
    {
      std::string text;
      // For an unknown word the instruction data is not read, as it describes nothing. Otherwise
      // the decoder must have stored the address in the data before calling.
      if (slots)
      {
        std::ostringstream os;
        data[0].print(os, symbols);
        text = os.str();
        EXPECT_EQ(address, data[0].Address);
      }
      Calls.push_back(call_t{address, slots, text});
      return slots ? 0 : Result;
    }
  };

  // Builds the bytes of a section, most significant byte first, matching store_be.
  std::string image(const std::vector<uword_t> &words)
  {
    std::string s;
    for (uword_t w : words)
    {
      s.push_back((char)(w >> 24));
      s.push_back((char)(w >> 16));
      s.push_back((char)(w >> 8));
      s.push_back((char)w);
    }
    return s;
  }
}

TEST(SectionDecode, WalksBundlesAndResynchronises)
{
  decoder_t decoder;
  symbol_map_t m;

  std::istringstream empty("");
  bin_loader_t l0(empty);
  recorder_t r0;
  // A section of size zero succeeds without a single callback.
  EXPECT_EQ(0, decoder_t::decode(l0, section_info_t(0, 0, 0), m, r0));
  EXPECT_TRUE(r0.Calls.empty());

  // Three single words at 0x400: the last one looks ahead at zero.
  std::istringstream three(image({0x00400000, 0x00400000, 0x80400000}));
  bin_loader_t l3(three);
  recorder_t r3;
  testing::internal::CaptureStderr();
  // The size is in bytes, so 12 covers three words. The third has bit 31 set but no successor; the
  // missing word is taken as zero, which decodes as addi, so two slots are reported and nothing
  // goes to stderr.
  EXPECT_EQ(0, decoder_t::decode(l3, section_info_t(0, 0x400, 12), m, r3));
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
  ASSERT_EQ(3u, r3.Calls.size());
  EXPECT_EQ(0x400u, r3.Calls[0].Address);
  EXPECT_EQ(0x404u, r3.Calls[1].Address);
  EXPECT_EQ(0x408u, r3.Calls[2].Address);
  // The bundle bit of the last word pairs it with the zero look-ahead.
  EXPECT_EQ(2u, r3.Calls[2].Slots);

  // A two-word bundle ends the section; an unknown word is reported once
  // and decoding goes on with the next word.
  std::istringstream mixed(image({0x00400000, 0x03400000, 0x80400000,
                                  0x00400000, 0x11111111}));
  bin_loader_t lm(mixed);
  recorder_t rm;
  rm.Result = 5;
  testing::internal::CaptureStderr();
  // The 16 bytes cover four words, and the fifth in the stream must stay untouched. The steps are
  // 0x10, the unknown word at 0x14, then a pair at 0x18 that ends exactly at 0x20. The result 5
  // comes from the second callback and must outlast the 0 returned by the third.
  EXPECT_EQ(5, decoder_t::decode(lm, section_info_t(0, 0x10, 16), m, rm));
  EXPECT_EQ("Unknown instruction in bundle: 0x00000014: 0x03400000\n",
            testing::internal::GetCapturedStderr());
  ASSERT_EQ(3u, rm.Calls.size());
  EXPECT_EQ(0x14u, rm.Calls[1].Address);
  EXPECT_EQ(0u, rm.Calls[1].Slots);
  EXPECT_EQ(0x18u, rm.Calls[2].Address);
  EXPECT_EQ(2u, rm.Calls[2].Slots);
}

TEST(Pipeline, BubblesDoNothingAndForwardingPrefersSlot1)
{
  korvo_test::machine_t machine;
  simulator_t &s = *machine.Sim;
  // Default data represents an empty slot. The calls below must accept it, and its guard must read
  // as false.
  instruction_data_t bubble;
  bubble.DR(s);
  bubble.EX(s);
  bubble.MW(s);
  EXPECT_FALSE(s.PRR.Content[bubble.Pred]);
  std::ostringstream os;
  bubble.print_operands(s, os, symbol_map_t());
  EXPECT_EQ("", os.str());

  GPR_op_t op(r4, 1);
  EXPECT_EQ(1, i_pred_t::read_GPR_EX(s, op));
  // Operands already carry a value, here 1, and forwarding may replace it. SMW slot 0 is used
  // first, then slot 1 wins over it. The entry set in SEX must be ignored, so the answer stays 20
  // and not 30.
  s.Pipeline[SMW][0].GPR_EX_Rd.set(r4, 10);
  EXPECT_EQ(10, i_pred_t::read_GPR_EX(s, op));
  s.Pipeline[SMW][1].GPR_EX_Rd.set(r4, 20);
  EXPECT_EQ(20, i_pred_t::read_GPR_EX(s, op));
  s.Pipeline[SEX][1].GPR_EX_Rd.set(r4, 30);
  EXPECT_EQ(20, i_pred_t::read_GPR_EX(s, op));
  EXPECT_EQ(7, i_pred_t::read_GPR_EX(s, GPR_op_t(r5, 7)));
  // A cleared entry (a stall, a bubble) forwards nothing, r0 included.
  s.Pipeline[SMW][1].GPR_EX_Rd.clear();
  // Clearing slot 1 uncovers slot 0 again with 10; clearing that too leaves the operand's own
  // value.
  EXPECT_EQ(10, i_pred_t::read_GPR_EX(s, op));
  s.Pipeline[SMW][0].GPR_EX_Rd.clear();
  EXPECT_EQ(1, i_pred_t::read_GPR_EX(s, op));
  EXPECT_EQ(0, i_pred_t::read_GPR_EX(s, GPR_op_t(r0, 0)));
}

TEST(Statistics, ImmediateAluCounters)
{
  decoder_t decoder;
  korvo_test::machine_t machine;
  simulator_t &s = *machine.Sim;
  // Shows which one counter an instruction falls into. With equal source and destination, 15 is
  // still Imm4 and 16 moves to Imm5. Source r0 counts as a load of a constant, and a result in r0
  // as a NOP. An immediate of 5000 fits no group, so nothing is printed. The ori row is counted
  // although its guard p1 is false.
  struct { const char *Name; PRR_e Pred; GPR_e Rd, Rs1; word_t Imm;
           const char *Stats; } cases[] = {
    {"subi", p0, r0, r0, 0, "NOPs: 1"},
    {"addi", p2, r0, r0, 0, "NOPs: 1"},
    {"addi", p0, r1, r1, 15, "Inplace Imm4: 1, Load Imm4: 0, Inplace Imm5: 0,"
     " Load Imm5: 0, Short Load Imm: 0, Zero Imm: 0, Short Imm: 0"},
    {"addi", p0, r1, r1, 16, "Inplace Imm4: 0, Load Imm4: 0, Inplace Imm5: 1,"
     " Load Imm5: 0, Short Load Imm: 0, Zero Imm: 0, Short Imm: 0"},
    {"addi", p0, r1, r2, 0, "Inplace Imm4: 0, Load Imm4: 0, Inplace Imm5: 0,"
     " Load Imm5: 0, Short Load Imm: 0, Zero Imm: 1, Short Imm: 0"},
    {"addl", p0, r1, r2, 5000, ""},
    {"addl", p0, r1, r0, -5, "Inplace Imm4: 0, Load Imm4: 1, Inplace Imm5: 0,"
     " Load Imm5: 0, Short Load Imm: 0, Zero Imm: 0, Short Imm: 0"},
    {"addl", p0, r1, r0, 100, "Inplace Imm4: 0, Load Imm4: 0, Inplace Imm5: 0,"
     " Load Imm5: 0, Short Load Imm: 1, Zero Imm: 0, Short Imm: 0"},
    {"ori", p1, r1, r2, 100, "Inplace Imm4: 0, Load Imm4: 0, Inplace Imm5: 0,"
     " Load Imm5: 0, Short Load Imm: 0, Zero Imm: 0, Short Imm: 1"},
  };
  for (const auto &c : cases)
  {
    instruction_t *in = nullptr;
    for (unsigned i = 0; i < decoder_t::get_num_instructions(); i++)
      if (std::string(decoder_t::get_instruction(i).Name) == c.Name)
        in = &decoder_t::get_instruction(i);
    ASSERT_TRUE(in);
    // The counters belong to the shared table entry, and addi serves four rows. Without the reset
    // before and after, counts would carry over into later rows and tests.
    in->reset_stats();
    in->collect_stats(s, instruction_data_t::mk_ALUil(*in, c.Pred, c.Rd,
                                                      c.Rs1, c.Imm));
    std::ostringstream os;
    in->print_stats(s, os, symbol_map_t());
    EXPECT_EQ(c.Stats, os.str()) << c.Name << " " << c.Imm;
    in->reset_stats();
  }
}

TEST(Statistics, OtherFamilies)
{
  korvo_test::machine_t machine;
  simulator_t &s = *machine.Sim;
  symbol_map_t m;
  auto stats = [&](instruction_t &i) {
    std::ostringstream os;
    i.print_stats(s, os, m);
    return os.str();
  };

  // This test uses local instruction objects, so the counters start at zero and the shared table
  // is not touched.
  i_cmpeq_t cmp;
  s.GPR.set(r5, -3);
  s.GPR.set(r6, 40);
  cmp.collect_stats(s, instruction_data_t::mk_ALUc(cmp, p0, p1, r5, r0));
  cmp.collect_stats(s, instruction_data_t::mk_ALUc(cmp, p0, p1, r5, r6));
  // Repeats the previous comparison under p1, which is false in a fresh machine, and must add
  // nothing: negimm stays 1.
  cmp.collect_stats(s, instruction_data_t::mk_ALUc(cmp, p1, p1, r5, r6));
  EXPECT_EQ("r0: 1, zero: 0, negimm: 1, short imm: 0, uimm: 0", stats(cmp));

  i_spcf_t mfs;
  mfs.collect_stats(s, instruction_data_t::mk_SPCf(mfs, p0, r1, s2));
  // s9 has no counter of its own, and the guard p1 keeps it out of Nopred, so this call leaves no
  // trace. Nopred is printed only if it is not zero, as the next check shows. Unlike the compare
  // above, a false guard does not stop the count.
  mfs.collect_stats(s, instruction_data_t::mk_SPCf(mfs, p1, r1, s9));
  EXPECT_EQ("Nopred: 1, s0: 0, s1: 0, s2: 1, s3: 0, s4: 0, s5: 0, s6: 0, "
            "s7: 0", stats(mfs));
  mfs.reset_stats();
  mfs.collect_stats(s, instruction_data_t::mk_SPCf(mfs, p1, r1, s0));
  EXPECT_EQ("s0: 1, s1: 0, s2: 0, s3: 0, s4: 0, s5: 0, s6: 0, s7: 0",
            stats(mfs));

  i_sres_t sres;
  // 255 is the largest value that fits in eight bits, so only this call counts: 256 is too large
  // and the third has a false guard.
  sres.collect_stats(s, instruction_data_t::mk_STCi(sres, p0, 255));
  sres.collect_stats(s, instruction_data_t::mk_STCi(sres, p0, 256));
  sres.collect_stats(s, instruction_data_t::mk_STCi(sres, p1, 1));
  EXPECT_EQ("imm8: 1", stats(sres));

  i_br_t br;
  br.collect_stats(s, instruction_data_t::mk_CFLi(br, p0, 1, 5, 5));
  // A backward jump is not counted as short, even by two words; 0x3ffffe is -2 in the 22-bit
  // field.
  br.collect_stats(s, instruction_data_t::mk_CFLi(br, p0, 1, -2, 0x3ffffe));
  EXPECT_EQ("imm8 jump: 1", stats(br));

  i_lwc_t lwc;
  // One call per group: base r0 with a small offset, base equal to the destination, and offset
  // zero. The fourth repeats the third under a false guard and is not counted.
  lwc.collect_stats(s, instruction_data_t::mk_LDT(lwc, p0, r1, r0, 3));
  lwc.collect_stats(s, instruction_data_t::mk_LDT(lwc, p0, r1, r1, 3));
  lwc.collect_stats(s, instruction_data_t::mk_LDT(lwc, p0, r1, r2, 0));
  lwc.collect_stats(s, instruction_data_t::mk_LDT(lwc, p3, r1, r2, 0));
  EXPECT_EQ("imm5: 1, inplace imm5: 1, zero: 1", stats(lwc));

  i_swm_t swm;
  swm.collect_stats(s, instruction_data_t::mk_STT(swm, p0, r0, r1, 31));
  swm.collect_stats(s, instruction_data_t::mk_STT(swm, p0, r2, r1, 0));
  EXPECT_EQ("imm5: 1, zero: 1", stats(swm));

  i_add_t add;
  EXPECT_EQ("", stats(add));
  // The destination matches the second source here, which is enough to count as in place.
  add.collect_stats(s, instruction_data_t::mk_ALUr(add, p0, r1, r2, r1));
  EXPECT_EQ("Inplace: 1", stats(add));
}

TEST(Printing, OperandTrace)
{
  decoder_t decoder;
  korvo_test::machine_t machine;
  simulator_t &s = *machine.Sim;
  symbol_map_t m;
  auto trace = [&](const instruction_data_t &d) {
    std::ostringstream os;
    d.print_operands(s, os, m);
    return os.str();
  };

  instruction_data_t nop = decode1(0x00400000);
  EXPECT_EQ("nop", trace(nop));

  instruction_data_t add = decode1(0x02000000 | (1 << 17) | (2 << 12) |
                                   (3 << 7));
  // The registers must be set before the two calls below, because the trace prints the operand
  // values that were picked up then: 5 + 6 = 11, shown as 0000000b.
  s.GPR.set(r2, 5);
  s.GPR.set(r3, 6);
  add.DR(s);
  add.EX(s);
  EXPECT_EQ(11, add.EX_result);
  EXPECT_EQ("out: r1  = 0000000b in: r2  = 00000005, r3  = 00000006",
            trace(add));

  // Compares r2, still 5 from above, with the immediate 6, so p1 becomes true and its complement
  // false. The trace lists only the register operand, not the immediate.
  instruction_data_t cmp = decode1(0x02000062 | (1 << 17) | (2 << 12) |
                                   (6 << 7));
  cmp.DR(s);
  cmp.EX(s);
  EXPECT_TRUE(s.PRR.Content[p1]);
  EXPECT_FALSE(s.PRR.Content[pn1]);
  EXPECT_EQ("out: p1 = 1, in: r2  = 00000005", trace(cmp));
}

// Checks the decoder's lookup against the simplest possible one, trying each format in turn, so
// the lookup can be reorganised without changing what a word means.
TEST(InstructionTable, DispatchAgreesWithALinearScan)
{
  decoder_t decoder;
  std::mt19937 rng(11);
  const unsigned n = decoder_t::get_num_instructions();
  for (int k = 0; k < 200000; k++)
  {
    uword_t w = rng();
    if (k % 2)
    {
      // Near a table pattern: its fixed bits, random elsewhere, and now
      // and then one fixed bit flipped.
      const binary_format_t &f = decoder_t::get_format(rng() % n);
      w = (uword_t)f.Opcode | (w & ~(uword_t)f.Bit_mask);
      if (k % 3 == 0)
        w ^= 1u << (rng() % 32);
    }
    for (unsigned slot = 0; slot < 2; slot++)
    {
      int expected = -1;
      for (unsigned i = 0; i < n; i++)
        if (decoder_t::get_format(i).matches((word_t)w, slot))
        {
          // No word may match two formats in the same slot; otherwise the result would depend on
          // the order of the table.
          ASSERT_EQ(-1, expected) << std::hex << w;
          expected = i;
        }
      instruction_data_t d;
      unsigned got = decoder_t::decode((word_t)w, 0, slot, d);
      // Words that match nothing are checked too: the decoder must report 0 and not settle for a
      // similar pattern.
      if (expected < 0)
        EXPECT_EQ(0u, got) << std::hex << w;
      else
      {
        ASSERT_NE(0u, got) << std::hex << w;
        EXPECT_EQ(expected, d.I->ID) << std::hex << w;
      }
    }
  }
}
