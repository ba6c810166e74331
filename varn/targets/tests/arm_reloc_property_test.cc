// The ARM relocation property table: every row builds from its
// operation, prints it back, and has the derived sizes, bases and flags
// and message names its code calls for.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "arm-reloc-property.h"

namespace
{

using varn::Arm_reloc_property;
using varn::Arm_reloc_property_table;
// The block in RowsAndOperations declares an expression object that is also called P. It hides
// this alias until the block ends; after that P::Tree_node can be read as the class's type again.
typedef Arm_reloc_property P;

// Code, name and operation of every row, as the ABI writes them.
struct Row
{
  // Both the argument of get_reloc_property and the index into the built strings, so it must stay
  // below 131.
  unsigned int code;
  const char* name;
  // Prefix form with one blank between tokens. The text is compared exactly with what s_expression
  // prints, so "( + S A )" matches where "(+ S A)" would not. A row without an operation holds the
  // bare leaf NONE.
  const char* operation;
};

// Keep one entry for each code from 0 to 130: the loop in RowsAndOperations looks up just the
// codes listed here and asserts their count.
const Row rows[] =
{
  { 0, "R_ARM_NONE", "NONE" },
  { 1, "R_ARM_PC24", "( - ( | ( + S A ) T ) P )" },
  { 2, "R_ARM_ABS32", "( | ( + S A ) T )" },
  { 3, "R_ARM_REL32", "( - ( | ( + S A ) T ) P )" },
  { 4, "R_ARM_LDR_PC_G0", "( - ( + S A ) P )" },
  { 5, "R_ARM_ABS16", "( + S A )" },
  { 6, "R_ARM_ABS12", "( + S A )" },
  { 7, "R_ARM_THM_ABS5", "( + S A )" },
  { 8, "R_ARM_ABS8", "( + S A )" },
  { 9, "R_ARM_SBREL32", "( - ( | ( + S A ) T ) ( B S ) )" },
  { 10, "R_ARM_THM_CALL", "( - ( | ( + S A ) T ) P )" },
  { 11, "R_ARM_THM_PC8", "( - ( + S A ) Pa )" },
  { 12, "R_ARM_BREL_ADJ", "( + ( DELTA_B S ) A )" },
  { 13, "R_ARM_TLS_DESC", "NONE" },
  { 14, "R_ARM_THM_SWI8", "NONE" },
  { 15, "R_ARM_XPC25", "NONE" },
  { 16, "R_ARM_THM_XPC22", "NONE" },
  { 17, "R_ARM_TLS_DTPMOD32", "( Module S )" },
  { 18, "R_ARM_TLS_DTPOFF32", "( - ( + S A ) TLS )" },
  { 19, "R_ARM_TLS_TPOFF32", "( - ( + S A ) tp )" },
  { 20, "R_ARM_COPY", "NONE" },
  { 21, "R_ARM_GLOB_DAT", "( | ( + S A ) T )" },
  { 22, "R_ARM_JUMP_SLOT", "( | ( + S A ) T )" },
  { 23, "R_ARM_RELATIVE", "( + ( B S ) A )" },
  { 24, "R_ARM_GOTOFF32", "( - ( | ( + S A ) T ) GOT_ORG )" },
  { 25, "R_ARM_BASE_PREL", "( - ( + ( B S ) A ) P )" },
  { 26, "R_ARM_GOT_BREL", "( - ( + ( GOT S ) A ) GOT_ORG )" },
  { 27, "R_ARM_PLT32", "( - ( | ( + S A ) T ) P )" },
  { 28, "R_ARM_CALL", "( - ( | ( + S A ) T ) P )" },
  { 29, "R_ARM_JUMP24", "( - ( | ( + S A ) T ) P )" },
  { 30, "R_ARM_THM_JUMP24", "( - ( | ( + S A ) T ) P )" },
  { 31, "R_ARM_BASE_ABS", "( + ( B S ) A )" },
  { 32, "R_ARM_ALU_PCREL_7_0", "NONE" },
  { 33, "R_ARM_ALU_PCREL_15_8", "NONE" },
  { 34, "R_ARM_ALU_PCREL_23_15", "NONE" },
  { 35, "R_ARM_LDR_SBREL_11_0_NC", "( - ( + S A ) ( B S ) )" },
  { 36, "R_ARM_ALU_SBREL_19_12_NC", "( - ( + S A ) ( B S ) )" },
  { 37, "R_ARM_ALU_SBREL_27_20_CK", "( - ( + S A ) ( B S ) )" },
  { 38, "R_ARM_TARGET1", "NONE" },
  { 39, "R_ARM_SBREL31", "( - ( | ( + S A ) T ) ( B S ) )" },
  { 40, "R_ARM_V4BX", "NONE" },
  { 41, "R_ARM_TARGET2", "NONE" },
  { 42, "R_ARM_PREL31", "( - ( | ( + S A ) T ) P )" },
  { 43, "R_ARM_MOVW_ABS_NC", "( | ( + S A ) T )" },
  { 44, "R_ARM_MOVT_ABS", "( + S A )" },
  { 45, "R_ARM_MOVW_PREL_NC", "( - ( | ( + S A ) T ) P )" },
  { 46, "R_ARM_MOVT_PREL", "( - ( + S A ) P )" },
  { 47, "R_ARM_THM_MOVW_ABS_NC", "( | ( + S A ) T )" },
  { 48, "R_ARM_THM_MOVT_ABS", "( + S A )" },
  { 49, "R_ARM_THM_MOVW_PREL_NC", "( - ( | ( + S A ) T ) P )" },
  { 50, "R_ARM_THM_MOVT_PREL", "( - ( + S A ) P )" },
  { 51, "R_ARM_THM_JUMP19", "( - ( | ( + S A ) T ) P )" },
  { 52, "R_ARM_THM_JUMP6", "( - ( + S A ) P )" },
  { 53, "R_ARM_THM_ALU_PREL_11_0", "( - ( | ( + S A ) T ) Pa )" },
  { 54, "R_ARM_THM_PC12", "( - ( + S A ) Pa )" },
  { 55, "R_ARM_ABS32_NOI", "( + S A )" },
  { 56, "R_ARM_REL32_NOI", "( - ( + S A ) P )" },
  { 57, "R_ARM_ALU_PC_G0_NC", "( - ( | ( + S A ) T ) P )" },
  { 58, "R_ARM_ALU_PC_G0", "( - ( | ( + S A ) T ) P )" },
  { 59, "R_ARM_ALU_PC_G1_NC", "( - ( | ( + S A ) T ) P )" },
  { 60, "R_ARM_ALU_PC_G1", "( - ( | ( + S A ) T ) P )" },
  { 61, "R_ARM_ALU_PC_G2", "( - ( | ( + S A ) T ) P )" },
  { 62, "R_ARM_LDR_PC_G1", "( - ( + S A ) P )" },
  { 63, "R_ARM_LDR_PC_G2", "( - ( + S A ) P )" },
  { 64, "R_ARM_LDRS_PC_G0", "( - ( + S A ) P )" },
  { 65, "R_ARM_LDRS_PC_G1", "( - ( + S A ) P )" },
  { 66, "R_ARM_LDRS_PC_G2", "( - ( + S A ) P )" },
  { 67, "R_ARM_LDC_PC_G0", "( - ( + S A ) P )" },
  { 68, "R_ARM_LDC_PC_G1", "( - ( + S A ) P )" },
  { 69, "R_ARM_LDC_PC_G2", "( - ( + S A ) P )" },
  { 70, "R_ARM_ALU_SB_G0_NC", "( - ( | ( + S A ) T ) ( B S ) )" },
  { 71, "R_ARM_ALU_SB_G0", "( - ( | ( + S A ) T ) ( B S ) )" },
  { 72, "R_ARM_ALU_SB_G1_NC", "( - ( | ( + S A ) T ) ( B S ) )" },
  { 73, "R_ARM_ALU_SB_G1", "( - ( | ( + S A ) T ) ( B S ) )" },
  { 74, "R_ARM_ALU_SB_G2", "( - ( | ( + S A ) T ) ( B S ) )" },
  { 75, "R_ARM_LDR_SB_G0", "( - ( + S A ) ( B S ) )" },
  { 76, "R_ARM_LDR_SB_G1", "( - ( + S A ) ( B S ) )" },
  { 77, "R_ARM_LDR_SB_G2", "( - ( + S A ) ( B S ) )" },
  { 78, "R_ARM_LDRS_SB_G0", "( - ( + S A ) ( B S ) )" },
  { 79, "R_ARM_LDRS_SB_G1", "( - ( + S A ) ( B S ) )" },
  { 80, "R_ARM_LDRS_SB_G2", "( - ( + S A ) ( B S ) )" },
  { 81, "R_ARM_LDC_SB_G0", "( - ( + S A ) ( B S ) )" },
  { 82, "R_ARM_LDC_SB_G1", "( - ( + S A ) ( B S ) )" },
  { 83, "R_ARM_LDC_SB_G2", "( - ( + S A ) ( B S ) )" },
  { 84, "R_ARM_MOVW_BREL_NC", "( - ( | ( + S A ) T ) ( B S ) )" },
  { 85, "R_ARM_MOVT_BREL", "( - ( + S A ) ( B S ) )" },
  { 86, "R_ARM_MOVW_BREL", "( - ( | ( + S A ) T ) ( B S ) )" },
  { 87, "R_ARM_THM_MOVW_BREL_NC", "( - ( | ( + S A ) T ) ( B S ) )" },
  { 88, "R_ARM_THM_MOVT_BREL", "( - ( + S A ) ( B S ) )" },
  { 89, "R_ARM_THM_MOVW_BREL", "( - ( | ( + S A ) T ) ( B S ) )" },
  { 90, "R_ARM_TLS_GOTDESC", "NONE" },
  { 91, "R_ARM_TLS_CALL", "NONE" },
  { 92, "R_ARM_TLS_DESCSEQ", "NONE" },
  { 93, "R_ARM_THM_TLS_CALL", "NONE" },
  { 94, "R_ARM_PLT32_ABS", "( + ( PLT S ) A )" },
  { 95, "R_ARM_GOT_ABS", "( + ( GOT S ) A )" },
  { 96, "R_ARM_GOT_PREL", "( - ( + ( GOT S ) A ) P )" },
  { 97, "R_ARM_GOT_BREL12", "( - ( + ( GOT S ) A ) GOT_ORG )" },
  { 98, "R_ARM_GOTOFF12", "( - ( + S A ) GOT_ORG )" },
  { 99, "R_ARM_GOTRELAX", "NONE" },
  { 100, "R_ARM_GNU_VTENTRY", "NONE" },
  { 101, "R_ARM_GNU_VTINHERIT", "NONE" },
  { 102, "R_ARM_THM_JUMP11", "( - ( + S A ) P )" },
  { 103, "R_ARM_THM_JUMP8", "( - ( + S A ) P )" },
  { 104, "R_ARM_TLS_GD32", "( - ( + ( GOT S ) A ) P )" },
  { 105, "R_ARM_TLS_LDM32", "( - ( + ( GOT S ) A ) P )" },
  { 106, "R_ARM_TLS_LDO32", "( - ( + S A ) TLS )" },
  { 107, "R_ARM_TLS_IE32", "( - ( + ( GOT S ) A ) P )" },
  { 108, "R_ARM_TLS_LE32", "( - ( + S A ) tp )" },
  { 109, "R_ARM_TLS_LDO12", "( - ( + S A ) TLS )" },
  { 110, "R_ARM_TLS_LE12", "( - ( + S A ) tp )" },
  { 111, "R_ARM_TLS_IE12GP", "( - ( + ( GOT S ) A ) GOT_ORG )" },
  { 112, "R_ARM_PRIVATE_0", "NONE" },
  { 113, "R_ARM_PRIVATE_1", "NONE" },
  { 114, "R_ARM_PRIVATE_2", "NONE" },
  { 115, "R_ARM_PRIVATE_3", "NONE" },
  { 116, "R_ARM_PRIVATE_4", "NONE" },
  { 117, "R_ARM_PRIVATE_5", "NONE" },
  { 118, "R_ARM_PRIVATE_6", "NONE" },
  { 119, "R_ARM_PRIVATE_7", "NONE" },
  { 120, "R_ARM_PRIVATE_8", "NONE" },
  { 121, "R_ARM_PRIVATE_9", "NONE" },
  { 122, "R_ARM_PRIVATE_10", "NONE" },
  { 123, "R_ARM_PRIVATE_11", "NONE" },
  { 124, "R_ARM_PRIVATE_12", "NONE" },
  { 125, "R_ARM_PRIVATE_13", "NONE" },
  { 126, "R_ARM_PRIVATE_14", "NONE" },
  { 127, "R_ARM_PRIVATE_15", "NONE" },
  { 128, "R_ARM_ME_TOO", "NONE" },
  { 129, "R_ARM_THM_TLS_DESCSEQ16", "NONE" },
  { 130, "R_ARM_THM_TLS_DESCSEQ32", "NONE" },
};

// Checks each operation along two paths: the expressions in arm-reloc.def are evaluated and
// printed into built, and the text in rows is parsed by make_tree and printed again. Both must
// give the string in rows.
TEST(ArmRelocProperty, RowsAndOperations)
{
  // The operations the table is built from print as the ABI writes them.
  std::vector<std::string> built(131);
  {
    // The op column of arm-reloc.def is C++ that combines these objects, so each object needs the
    // exact name used there. The block keeps these short names out of the rest of the test.
    typedef Arm_reloc_property_table::Parse_expression E;
    const E A("A"), GOT_ORG("GOT_ORG"), NONE("NONE"), P("P"), Pa("Pa");
    const E S("S"), T("T"), TLS("TLS"), tp("tp");
// Each RD entry becomes one assignment. Just code and op are used; the other seven arguments
// vanish in the expansion, so names inside them need no declaration here. The vector's operator[]
// does not check its index, so a code above 130 needs a larger built.
#define RD(code, name, type, deprecated, cls, implemented, group, ovf, op) \
    built[code] = (op).s_expression();
#include "arm-reloc.def"
#undef RD
  }

  Arm_reloc_property_table table;
  // 131 is also the size of built and the start of the loop over unused codes, so a new row has to
  // change all three.
  ASSERT_EQ(131u, sizeof rows / sizeof rows[0]);
  for (const Row& row : rows)
    {
      SCOPED_TRACE(row.name);
      const Arm_reloc_property* p = table.get_reloc_property(row.code);
      // ASSERT leaves the test on a null result, because the checks below go through p.
      ASSERT_NE(nullptr, p);
      EXPECT_EQ(row.code, p->code());
      EXPECT_EQ(row.name, p->name());
      EXPECT_EQ(row.operation, built[row.code]);
      // The unique_ptr takes over the raw pointer from make_tree and frees the tree at the end of
      // each pass.
      std::unique_ptr<P::Tree_node> tree(
	  P::Tree_node::make_tree(row.operation));
      EXPECT_EQ(row.operation, tree->s_expression());
      // This holds even for rows that subtract GOT_ORG, such as 24 and 26. There the origin is
      // reported as the relative address base RAB_GOT_ORG, which DerivedValues checks, and not by
      // this flag.
      EXPECT_FALSE(p->uses_got_origin());
    }
  // An ELF32 relocation keeps its type in eight bits, so 255 is the highest code an object can
  // hold.
  for (unsigned int code = 131; code < 256; ++code)
    EXPECT_EQ(nullptr, table.get_reloc_property(code));
}

// The expected bases and flags follow from the operations in rows. The operand subtracted by the
// outer minus is the relative base, and the flags tell whether a symbol, Thumb bit, symbol base or
// GOT entry takes part. Row 1, ( - ( | ( + S A ) T ) P ), thus gives RAB_P with the symbol and
// Thumb flags set.
TEST(ArmRelocProperty, DerivedValues)
{
  Arm_reloc_property_table table;
  // The result is dereferenced below without a check, so each code passed in must have a row.
  auto row = [&](unsigned int code) { return table.get_reloc_property(code); };

  // R_ARM_PC24.
  EXPECT_EQ(4u, row(1)->size());
  EXPECT_EQ(4u, row(1)->align());
  EXPECT_EQ(P::RAB_P, row(1)->relative_address_base());
  EXPECT_TRUE(row(1)->uses_symbol() && row(1)->uses_thumb_bit());
  EXPECT_TRUE(row(1)->is_deprecated() && row(1)->checks_overflow());
  // R_ARM_ABS8, R_ARM_ABS16, R_ARM_ABS32.
  for (auto c : { std::make_pair(8u, 1u), std::make_pair(5u, 2u),
		  std::make_pair(2u, 4u) })
    {
      EXPECT_EQ(c.second, row(c.first)->size()) << c.first;
      // The alignment stays 1 whatever the size, so these data fields may sit at any address.
      EXPECT_EQ(1u, row(c.first)->align()) << c.first;
    }
  EXPECT_EQ(P::RAB_NONE, row(5)->relative_address_base());
  EXPECT_FALSE(row(5)->uses_thumb_bit());
  // R_ARM_SBREL32: the symbol base through its relative base.
  EXPECT_EQ(P::RAB_B_S, row(9)->relative_address_base());
  EXPECT_TRUE(row(9)->uses_symbol_base());
  // R_ARM_GOT_BREL and R_ARM_GOTOFF32.
  EXPECT_EQ(P::RAB_GOT_ORG, row(26)->relative_address_base());
  // ( GOT S ) inside the sum sets the entry flag, while GOT_ORG is the base. Row 24 subtracts the
  // same base but adds plain S, so its flag stays false.
  EXPECT_TRUE(row(26)->uses_got_entry());
  EXPECT_EQ(P::RAB_GOT_ORG, row(24)->relative_address_base());
  EXPECT_FALSE(row(24)->uses_got_entry());
  // R_ARM_BASE_ABS: the base inside the sum.
  EXPECT_EQ(P::RAB_NONE, row(31)->relative_address_base());
  EXPECT_TRUE(row(31)->uses_symbol_base());
  // R_ARM_BREL_ADJ and R_ARM_TLS_DTPMOD32.
  EXPECT_TRUE(row(12)->uses_symbol());
  // DELTA_B does not count as B, though its operand S still counts as a use of the symbol.
  EXPECT_FALSE(row(12)->uses_symbol_base() || row(12)->uses_thumb_bit());
  EXPECT_TRUE(row(17)->uses_symbol());
  EXPECT_EQ(P::RAB_NONE, row(17)->relative_address_base());
  // R_ARM_TLS_DTPOFF32 and R_ARM_TLS_LE32.
  EXPECT_EQ(P::RAB_TLS, row(18)->relative_address_base());
  EXPECT_EQ(P::RAB_tp, row(108)->relative_address_base());
  EXPECT_EQ(P::RAB_Pa, row(11)->relative_address_base());
  // R_ARM_COPY, the other dynamic rows, R_ARM_V4BX.
  EXPECT_EQ(0u, row(20)->size());
  // A row without a field has size 0 but alignment 1, not 0.
  EXPECT_EQ(1u, row(20)->align());
  EXPECT_EQ(4u, row(21)->size());
  EXPECT_EQ(4u, row(22)->align());
  // R_ARM_V4BX has the operation NONE and still covers a whole instruction, so the size cannot be
  // read off the operation.
  EXPECT_EQ(4u, row(40)->size());
  EXPECT_EQ(4u, row(40)->align());
  EXPECT_FALSE(row(40)->uses_symbol());
  // Thumb fields.
  EXPECT_EQ(4u, row(10)->size());
  // A 32-bit Thumb instruction is a pair of halfwords, so 2-byte alignment is enough for its 4
  // bytes.
  EXPECT_EQ(2u, row(10)->align());
  EXPECT_EQ(2u, row(102)->size());
  EXPECT_EQ(2u, row(102)->align());
  // Group relocations.
  EXPECT_EQ(0, row(4)->group_index());
  EXPECT_EQ(2, row(83)->group_index());
  // -1 marks a row outside the groups, because 0 is a real index, as R_ARM_LDR_PC_G0 shows.
  EXPECT_EQ(-1, row(2)->group_index());
  // Private and obsolete rows have no field.
  EXPECT_EQ(0u, row(113)->size());
  EXPECT_EQ(P::RT_PRIVATE, row(113)->reloc_type());
  EXPECT_EQ(P::RC_NONE, row(128)->reloc_class());
}

TEST(ArmRelocProperty, LookupsAndMessageNames)
{
  Arm_reloc_property_table table;
  EXPECT_EQ("reloc R_ARM_ABS32", table.reloc_name_in_error_message(2));
  // Row 9 has a full operation and a base, so the prefix reflects its implementation state and not
  // a lack of data.
  EXPECT_EQ("unimplemented reloc R_ARM_SBREL32",
	    table.reloc_name_in_error_message(9));
  EXPECT_EQ("obsolete reloc R_ARM_THM_SWI8",
	    table.reloc_name_in_error_message(14));
  EXPECT_EQ("private reloc R_ARM_PRIVATE_1",
	    table.reloc_name_in_error_message(113));
  EXPECT_EQ("dynamic reloc R_ARM_GLOB_DAT",
	    table.reloc_name_in_error_message(21));
  // Without a row there is no name to print, so the message falls back to the number.
  EXPECT_EQ("invalid reloc 200", table.reloc_name_in_error_message(200));

  // Each code is refused for a different reason: 20 is dynamic, 9 unimplemented, 128 obsolete, and
  // 131 has no row.
  for (unsigned int code : { 20u, 9u, 128u, 131u })
    EXPECT_EQ(nullptr, table.get_implemented_static_reloc_property(code))
      << code;
  // These rows have the operation NONE but still count as implemented static relocations.
  for (unsigned int code : { 0u, 38u, 41u, 40u })
    EXPECT_NE(nullptr, table.get_implemented_static_reloc_property(code))
      << code;
}

TEST(ArmRelocProperty, ParseTrees)
{
  typedef Arm_reloc_property_table::Parse_expression E;
  const E S("S"), A("A"), T("T");
  EXPECT_EQ("( | ( + S A ) T )", ((S + A) | T).s_expression());
  EXPECT_EQ("( PLT S )", E::PLT(S).s_expression());
  // Extra blanks are skipped; children print in order.
  std::unique_ptr<P::Tree_node> tree(
      P::Tree_node::make_tree("(  -  ( B S )   P )"));
  EXPECT_EQ("( - ( B S ) P )", tree->s_expression());
  // The operator is a child like its operands: child 0 is "-", child 1 the nested ( B S ) and
  // child 2 P.
  ASSERT_EQ(3u, tree->number_of_children());
  EXPECT_EQ("-", tree->child(0)->name());
  EXPECT_FALSE(tree->child(1)->is_leaf());
  // Index 0 of the nested node is its operator B, so the operand S is at index 1.
  EXPECT_EQ("S", tree->child(1)->child(1)->name());
}

} // End anonymous namespace.
