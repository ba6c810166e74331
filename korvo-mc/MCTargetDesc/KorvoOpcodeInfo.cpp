//===- KorvoOpcodeInfo.cpp - Per-opcode facts of the target description --===//
#include "KorvoOpcodeInfo.h"
#include "KorvoMCTargetDesc.h"
#include "llvm/Support/ErrorHandling.h"
#include <algorithm>

using namespace llvm;

namespace llvm {
namespace Korvo {

#define GET_KorvoOpcodeTable_IMPL
#include "KorvoGenOpcodeTable.inc"

namespace {

using F = KorvoField;
// These helpers fix the width by kind of field, and the layouts below are built from them. R(3,
// 12) says that descriptor operand 3 is a 5-bit register number in bits 16-12.
constexpr F R(unsigned Op, unsigned Pos) { return {F::Reg, uint8_t(Op), uint8_t(Pos), 5}; }
constexpr F S(unsigned Op, unsigned Pos) { return {F::Special, uint8_t(Op), uint8_t(Pos), 4}; }
constexpr F P(unsigned Op, unsigned Pos) { return {F::PredReg, uint8_t(Op), uint8_t(Pos), 3}; }
// Covers two descriptor operands, the register and its negation flag, so the operand after G(1,
// 27) has index 3. The flag is the top bit of the four: !$p3 is 8 + 3 = 11.
constexpr F G(unsigned Op, unsigned Pos) { return {F::Pred, uint8_t(Op), uint8_t(Pos), 4}; }
constexpr F I(unsigned Op, unsigned Pos, unsigned W) {
  return {F::Imm, uint8_t(Op), uint8_t(Pos), uint8_t(W)};
}

// Only the first NumFields entries of Fields count; the rest are zero-filled and look like real
// fields, so the number must match the list.
struct GroupLayout {
  KorvoFieldGroupKind Group;
  F Fields[5];
  unsigned NumFields;
};

// By group, each group's fields in descriptor operand order. The guard
// stands after the definitions at bits 30-27 (62-59 of a pair).
constexpr GroupLayout Layouts[] = {
    {KG_ALUc, {P(0, 17), G(1, 27), R(3, 12), R(4, 7)}, 4},
    {KG_ALUc1, {P(0, 17), G(1, 27), R(3, 12)}, 3},
    {KG_ALUci, {P(0, 17), G(1, 27), R(3, 12), I(4, 7, 5)}, 4},
    {KG_ALUi, {R(0, 17), G(1, 27), R(3, 12), I(4, 0, 12)}, 4},
    {KG_ALUl, {R(0, 49), G(1, 59), R(3, 44), I(4, 0, 32)}, 4},
    {KG_ALUr, {R(0, 17), G(1, 27), R(3, 12), R(4, 7)}, 4},
    {KG_BCOPY, {R(0, 17), G(1, 27), R(3, 12), I(4, 7, 5), G(5, 0)}, 5},
    {KG_CFLi, {G(0, 27), I(2, 0, 22)}, 2},
    {KG_CLR, {R(0, 17), G(1, 27)}, 2},
    {KG_CMOV, {R(0, 17), G(1, 27), R(4, 12)}, 3},
    {KG_GuardOnly, {G(0, 27)}, 1},
    {KG_LI, {R(0, 17), G(1, 27), I(3, 0, 12)}, 3},
    {KG_LIl, {R(0, 49), G(1, 59), I(3, 0, 32)}, 3},
    {KG_Load, {R(0, 17), G(1, 27), R(3, 12), I(4, 0, 7)}, 4},
    {KG_MFS, {R(0, 17), G(1, 27), S(3, 0)}, 3},
    {KG_MOV, {R(0, 17), G(1, 27), R(3, 12)}, 3},
    {KG_MOVpr, {R(0, 17), G(1, 27), G(3, 0)}, 3},
    {KG_MTS, {S(0, 0), G(1, 27), R(3, 12)}, 3},
    {KG_MUL, {G(0, 27), R(2, 12), R(3, 7)}, 3},
    {KG_NEG, {R(0, 17), G(1, 27), R(3, 7)}, 3},
    {KG_None, {}, 0},
    {KG_PCMOV, {P(0, 17), G(1, 27), G(5, 12)}, 3},
    {KG_PCMOV2, {P(0, 17), G(1, 27), G(4, 12)}, 3},
    {KG_PLogic, {P(0, 17), G(1, 27), G(3, 12), G(5, 7)}, 4},
    {KG_PSet, {P(0, 17), G(1, 27)}, 2},
    {KG_PUnary, {P(0, 17), G(1, 27), G(3, 12)}, 3},
    {KG_RegOp2, {G(0, 27), R(2, 12)}, 2},
    {KG_STCi, {G(0, 27), I(2, 0, 18)}, 2},
    {KG_Store, {G(0, 27), R(2, 12), I(3, 0, 7), R(4, 7)}, 4},
};

// korvoGroupFields uses the group's enum value as the index, so a row out of place would hand one
// group another group's fields. A row missing at the end passes here and is caught by the range
// check there.
constexpr bool layoutsInGroupOrder() {
  for (unsigned I = 0; I < sizeof(Layouts) / sizeof(Layouts[0]); ++I)
    if (unsigned(Layouts[I].Group) != I)
      return false;
  return true;
}
static_assert(layoutsInGroupOrder(), "one layout per group, in enum order");

} // namespace

ArrayRef<KorvoOpcodeInfo> korvoOpcodeInfos() {
  return makeArrayRef(KorvoOpcodeTable);
}

ArrayRef<KorvoField> korvoGroupFields(KorvoFieldGroupKind Grp) {
  if (unsigned(Grp) >= sizeof(Layouts) / sizeof(Layouts[0]))
    report_fatal_error("Korvo field group without a layout");
  const GroupLayout &L = Layouts[Grp];
  // The view points into the constant table, so it stays valid for the whole run.
  return makeArrayRef(L.Fields, L.NumFields);
}

// Starts with all the encoding's bits and clears those of each field. For KG_PSet, 0x7FFFFFFF
// loses bits 19-17 and 30-27, which leaves 0x07F1FFFF.
uint64_t korvoFixedMask(const KorvoOpcodeInfo &Info) {
  uint64_t Mask = Info.size() == 8 ? ~0ULL : 0x7FFFFFFFULL;
  // The shift is done in 64 bits because a pair has a 32-bit wide immediate and a guard that
  // reaches bit 62.
  for (const KorvoField &Fld : korvoGroupFields(Info.Group))
    Mask &= ~(((1ULL << Fld.Width) - 1) << Fld.Pos);
  return Mask;
}

} // namespace Korvo
} // namespace llvm
