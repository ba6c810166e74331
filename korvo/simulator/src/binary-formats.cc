/*
 * Converts instruction words to operand records and back, with one class per word layout. Each
 * constructor hands the base class a mask and an opcode value: the mask selects the bits that
 * identify the instruction, and the remaining ones hold the guard and operands. decode_operands()
 * cuts the fields out of a word, and encode() ORs them into the word supplied by base_word(). Both
 * directions must use the same bit positions. Most encoders do not mask their operands, so values
 * have to be in range beforehand, as the operand parsers ensure.
 */
#include "binary-formats.h"

namespace korvo
{
  typedef instruction_data_t data_t;

  // The unsigned cast keeps the right shift from copying the sign bit down. Five bits select one
  // of 32 registers.
  static GPR_e gpr(word_t iw, unsigned lo)
  {
    return (GPR_e)(((uword_t)iw >> lo) & 0x1f);
  }

  // `width` is 3 for a destination and 4 for a source: (1 << 3) - 1 masks with 7, (1 << 4) - 1
  // with 15.
  static PRR_e prr(word_t iw, unsigned lo, unsigned width)
  {
    return (PRR_e)(((uword_t)iw >> lo) & ((1u << width) - 1));
  }

  // The special register number sits in the lowest four bits in both SPCt and SPCf, so no position
  // is passed.
  static SPR_e spr(word_t iw)
  {
    return (SPR_e)((uword_t)iw & 0xf);
  }

  // Widens from an unsigned type, so the upper half is zero even when bit 31 is set.
  static udword_t w(uword_t word) { return (udword_t)word; }

  // ALUi: Rd 21-17, Rs1 16-12, Imm 11-0.
  alui_format_t::alui_format_t(const instruction_t &i, unsigned func)
    : binary_format_t(i, 0x07c00000, (word_t)(func << 22), 3) {}

  // The second word is ignored, as the immediate is part of this one. It is read as unsigned,
  // 0..4095.
  data_t alui_format_t::decode_operands(word_t iw, word_t) const
  {
    return data_t::mk_ALUil(Instruction, guard(iw), gpr(iw, 17), gpr(iw, 12),
                            (word_t)field(iw, 0, 12));
  }

  // For Rd = 1, Rs1 = 2 and Imm2 = 5 the fields add 0x20000, 0x2000 and 5, together 0x22005. An
  // Imm2 above 4095 would spill into Rs1.
  udword_t alui_format_t::encode(const std::string &, const data_t &o) const
  {
    return w(base_word(o) | ((uword_t)o.OPS.ALUil.Rd << 17) |
             ((uword_t)o.OPS.ALUil.Rs1 << 12) | (uword_t)o.OPS.ALUil.Imm2);
  }

  // ALUl: as ALUi with the immediate in the next word.
  alul_format_t::alul_format_t(const instruction_t &i, unsigned func)
    : binary_format_t(i, (word_t)0x87c0007f, (word_t)(0x87c00000u | func), 1,
                      true) {}

  // The immediate is the following word unchanged, which the caller has to supply as `longimm`.
  data_t alul_format_t::decode_operands(word_t iw, word_t longimm) const
  {
    return data_t::mk_ALUil(Instruction, guard(iw), gpr(iw, 17), gpr(iw, 12),
                            longimm);
  }

  // The opcode word goes into the upper half and the immediate into the lower, the order in which
  // parse_line emits them. Imm2 is made unsigned before widening; otherwise -1 would fill the
  // opcode half with ones.
  udword_t alul_format_t::encode(const std::string &, const data_t &o) const
  {
    uword_t word = base_word(o) | ((uword_t)o.OPS.ALUil.Rd << 17) |
                   ((uword_t)o.OPS.ALUil.Rs1 << 12);
    return (w(word) << 32) | w((uword_t)o.OPS.ALUil.Imm2);
  }

  // ALUr: Rd 21-17, Rs1 16-12, Rs2 11-7.
  alur_format_t::alur_format_t(const instruction_t &i, unsigned func)
    : binary_format_t(i, 0x07c0007f, (word_t)(0x02000000u | func), 3) {}

  // Differs from ALUi in the third operand: a register in bits 11-7, which leaves bits 6-0 for the
  // function code.
  data_t alur_format_t::decode_operands(word_t iw, word_t) const
  {
    return data_t::mk_ALUr(Instruction, guard(iw), gpr(iw, 17), gpr(iw, 12),
                           gpr(iw, 7));
  }

  // Rd = 1, Rs1 = 2 and Rs2 = 3 add 0x20000, 0x2000 and 0x180, together 0x22180.
  udword_t alur_format_t::encode(const std::string &, const data_t &o) const
  {
    return w(base_word(o) | ((uword_t)o.OPS.ALUr.Rd << 17) |
             ((uword_t)o.OPS.ALUr.Rs1 << 12) | ((uword_t)o.OPS.ALUr.Rs2 << 7));
  }

  // ALUm: Rs1 16-12, Rs2 11-7.
  alum_format_t::alum_format_t(const instruction_t &i, unsigned func)
    : binary_format_t(i, 0x07c0007f, (word_t)(0x02000020u | func), 3) {}

  // The sources sit where ALUr has them, but no destination is read from bits 21-17.
  data_t alum_format_t::decode_operands(word_t iw, word_t) const
  {
    return data_t::mk_ALUm(Instruction, guard(iw), gpr(iw, 12), gpr(iw, 7));
  }

  // Bits 21-17 are left as base_word() delivers them, since the form names no destination.
  udword_t alum_format_t::encode(const std::string &, const data_t &o) const
  {
    return w(base_word(o) | ((uword_t)o.OPS.ALUm.Rs1 << 12) |
             ((uword_t)o.OPS.ALUm.Rs2 << 7));
  }

  // ALUc: Pd 19-17, Rs1 16-12, Rs2 11-7.
  aluc_format_t::aluc_format_t(const instruction_t &i, unsigned func)
    : binary_format_t(i, 0x07c0007f, (word_t)(0x02000030u | func), 3) {}

  // Pd takes three bits at the low end of what is Rd in ALUr, so just eight predicates can be a
  // destination.
  data_t aluc_format_t::decode_operands(word_t iw, word_t) const
  {
    return data_t::mk_ALUc(Instruction, guard(iw), prr(iw, 17, 3),
                           gpr(iw, 12), gpr(iw, 7));
  }

  // A Pd above 7 would run into bits 21-20, outside the field that decode_operands reads back.
  udword_t aluc_format_t::encode(const std::string &, const data_t &o) const
  {
    return w(base_word(o) | ((uword_t)o.OPS.ALUc.Pd << 17) |
             ((uword_t)o.OPS.ALUc.Rs1 << 12) | ((uword_t)o.OPS.ALUc.Rs2 << 7));
  }

  // ALUci: Pd 19-17, Rs1 16-12, Imm 11-7.
  aluci_format_t::aluci_format_t(const instruction_t &i, unsigned func)
    : binary_format_t(i, 0x07c0007f, (word_t)(0x02000060u | func), 3) {}

  // The immediate occupies the place of Rs2 in ALUc and is unsigned, 0..31.
  data_t aluci_format_t::decode_operands(word_t iw, word_t) const
  {
    return data_t::mk_ALUci(Instruction, guard(iw), prr(iw, 17, 3),
                            gpr(iw, 12), field(iw, 7, 5));
  }

  // The largest immediate, 31, becomes 0xf80 and just fills bits 11-7; 32 would change Rs1.
  udword_t aluci_format_t::encode(const std::string &, const data_t &o) const
  {
    return w(base_word(o) | ((uword_t)o.OPS.ALUci.Pd << 17) |
             ((uword_t)o.OPS.ALUci.Rs1 << 12) |
             ((uword_t)o.OPS.ALUci.Imm << 7));
  }

  // ALUp: Pd 19-17, Ps1 15-12, Ps2 10-7.
  alup_format_t::alup_format_t(const instruction_t &i, unsigned func)
    : binary_format_t(i, 0x07c0007f, (word_t)(0x02000040u | func), 3) {}

  // The sources are four bits wide, one more than the destination. Bit 11 lies between them and
  // belongs to neither.
  data_t alup_format_t::decode_operands(word_t iw, word_t) const
  {
    return data_t::mk_ALUp(Instruction, guard(iw), prr(iw, 17, 3),
                           prr(iw, 12, 4), prr(iw, 7, 4));
  }

  // A Ps1 of 9 becomes 0x9000 and a Ps2 of 9 becomes 0x480, so the two fields do not touch.
  udword_t alup_format_t::encode(const std::string &, const data_t &o) const
  {
    return w(base_word(o) | ((uword_t)o.OPS.ALUp.Pd << 17) |
             ((uword_t)o.OPS.ALUp.Ps1 << 12) | ((uword_t)o.OPS.ALUp.Ps2 << 7));
  }

  // ALUb: Rd 21-17, Rs1 16-12, Imm 11-7, Ps 3-0.
  alub_format_t::alub_format_t(const instruction_t &i, unsigned)
    : binary_format_t(i, 0x07c00070, 0x02000050, 3) {}

  // Ps uses the low four bits, where other ALU forms keep the function code. That is why the mask
  // for this form ends in 0x70 and the constructor ignores its function argument.
  data_t alub_format_t::decode_operands(word_t iw, word_t) const
  {
    return data_t::mk_ALUb(Instruction, guard(iw), gpr(iw, 17), gpr(iw, 12),
                           field(iw, 7, 5), prr(iw, 0, 4));
  }

  // Four operands share the word. Ps needs no shift, and an Imm above 31 would run into Rs1.
  udword_t alub_format_t::encode(const std::string &, const data_t &o) const
  {
    return w(base_word(o) | ((uword_t)o.OPS.ALUb.Rd << 17) |
             ((uword_t)o.OPS.ALUb.Rs1 << 12) | ((uword_t)o.OPS.ALUb.Imm << 7) |
             (uword_t)o.OPS.ALUb.Ps);
  }

  // SPCt: Rs1 16-12, Sd 3-0.
  spct_format_t::spct_format_t(const instruction_t &i, unsigned)
    : binary_format_t(i, 0x07c00070, 0x02400020, 3) {}

  // The destination is the special register in the low bits, and the source is read from the usual
  // Rs1 position.
  data_t spct_format_t::decode_operands(word_t iw, word_t) const
  {
    return data_t::mk_SPCt(Instruction, guard(iw), spr(iw), gpr(iw, 12));
  }

  // Sd must stay below 16, because bits 6-4 above it belong to the opcode.
  udword_t spct_format_t::encode(const std::string &, const data_t &o) const
  {
    return w(base_word(o) | ((uword_t)o.OPS.SPCt.Rs1 << 12) |
             (uword_t)o.OPS.SPCt.Sd);
  }

  // SPCf: Rd 21-17, Ss 3-0.
  spcf_format_t::spcf_format_t(const instruction_t &i, unsigned)
    : binary_format_t(i, 0x07c00070, 0x02400030, 3) {}

  // Reverse direction of SPCt: the low bits now name the source and bits 21-17 the general
  // destination.
  data_t spcf_format_t::decode_operands(word_t iw, word_t) const
  {
    return data_t::mk_SPCf(Instruction, guard(iw), gpr(iw, 17), spr(iw));
  }

  // Bits 16-7 receive no operand here.
  udword_t spcf_format_t::encode(const std::string &, const data_t &o) const
  {
    return w(base_word(o) | ((uword_t)o.OPS.SPCf.Rd << 17) |
             (uword_t)o.OPS.SPCf.Ss);
  }

  // LDT: Rd 21-17, Ra 16-12, type 11-7, Imm 6-0.
  ldt_format_t::ldt_format_t(const instruction_t &i, unsigned type,
                             bool stack)
    : binary_format_t(i, 0x07c00f80, (word_t)(0x02800000u | (type << 7)),
                      stack ? 3 : 1) {}

  // The access type in bits 11-7 is covered by the mask and so already known from the instruction.
  // The offset is returned in the units in which it is stored, without scaling.
  data_t ldt_format_t::decode_operands(word_t iw, word_t) const
  {
    return data_t::mk_LDT(Instruction, guard(iw), gpr(iw, 17), gpr(iw, 12),
                          (word_t)field(iw, 0, 7));
  }

  // Imm must be at most 127: a value of 128 would set bit 7 and turn the word into another access
  // type.
  udword_t ldt_format_t::encode(const std::string &, const data_t &o) const
  {
    return w(base_word(o) | ((uword_t)o.OPS.LDT.Rd << 17) |
             ((uword_t)o.OPS.LDT.Ra << 12) | (uword_t)o.OPS.LDT.Imm);
  }

  // STT: type 21-17, Ra 16-12, Rs 11-7, Imm 6-0.
  stt_format_t::stt_format_t(const instruction_t &i, unsigned type,
                             bool stack)
    : binary_format_t(i, 0x07fe0000, (word_t)(0x02c00000u | (type << 17)),
                      stack ? 3 : 1) {}

  // A store has no destination, so the type moves up to bits 21-17 and the source register takes
  // bits 11-7.
  data_t stt_format_t::decode_operands(word_t iw, word_t) const
  {
    return data_t::mk_STT(Instruction, guard(iw), gpr(iw, 12), gpr(iw, 7),
                          (word_t)field(iw, 0, 7));
  }

  // An offset of 128 would alter the lowest bit of the source register here, not the type as in
  // LDT.
  udword_t stt_format_t::encode(const std::string &, const data_t &o) const
  {
    return w(base_word(o) | ((uword_t)o.OPS.STT.Ra << 12) |
             ((uword_t)o.OPS.STT.Rs1 << 7) | (uword_t)o.OPS.STT.Imm2);
  }

  // STCi: op 21-20, Imm 17-0.
  stci_format_t::stci_format_t(const instruction_t &i, unsigned op)
    : binary_format_t(i, 0x07fc0000, (word_t)(0x03000000u | (op << 20)), 1) {}

  // Eighteen unsigned bits. Bit 18 above them is part of the mask and tells this form (0) from
  // STCr (1).
  data_t stci_format_t::decode_operands(word_t iw, word_t) const
  {
    return data_t::mk_STCi(Instruction, guard(iw), (word_t)field(iw, 0, 18));
  }

  // An immediate of 262144 would set bit 18 and produce an STCr word.
  udword_t stci_format_t::encode(const std::string &, const data_t &o) const
  {
    return w(base_word(o) | (uword_t)o.OPS.STCi.Imm);
  }

  // STCr: op 21-20, Rs 16-12.
  stcr_format_t::stcr_format_t(const instruction_t &i, unsigned op)
    : binary_format_t(i, 0x07fc0000, (word_t)(0x03040000u | (op << 20)), 1) {}

  // Shares its mask with STCi but reads a register from bits 16-12 instead of the immediate.
  data_t stcr_format_t::decode_operands(word_t iw, word_t) const
  {
    return data_t::mk_STCr(Instruction, guard(iw), gpr(iw, 12));
  }

  // The remaining low bits carry no operand and stay as base_word() delivers them.
  udword_t stcr_format_t::encode(const std::string &, const data_t &o) const
  {
    return w(base_word(o) | ((uword_t)o.OPS.STCr.Rs << 12));
  }

  // CFLi: op 24-23, D 22, immediate 21-0.
  cfli_format_t::cfli_format_t(const instruction_t &i, unsigned op,
                               unsigned delayed)
    : binary_format_t(i, 0x07c00000,
                      (word_t)(0x04000000u | (op << 23) | (delayed << 22)),
                      1) {}

  data_t cfli_format_t::decode_operands(word_t iw, word_t) const
  {
    uword_t imm = field(iw, 0, 22);
    // Moves bit 21 into the sign position and back to extend the sign: 0x3fffff becomes -1 and
    // 0x200000 becomes -2097152. The raw value is passed along too, for uses that need it
    // unsigned.
    word_t simm = (word_t)(imm << 10) >> 10;
    return data_t::mk_CFLi(Instruction, guard(iw), (word_t)field(iw, 22, 1),
                           simm, imm);
  }

  udword_t cfli_format_t::encode(const std::string &, const data_t &o) const
  {
    // The mask is essential for negative displacements: -1 must become 0x3fffff, or its upper ones
    // would overwrite the opcode and guard. D is not encoded from the operands, as the opcode
    // value already contains bit 22.
    return w(base_word(o) | ((uword_t)o.OPS.CFLi.Imm & 0x3fffff));
  }

  // CFLri: D 22, op 1-0.
  cflri_format_t::cflri_format_t(const instruction_t &i, unsigned op,
                                 unsigned delayed)
    : binary_format_t(i, 0x07c0000f,
                      (word_t)(0x06000000u | op | (delayed << 22)), 1) {}

  // D is read from the word although the mask covers it, so that the operand record is complete on
  // its own.
  data_t cflri_format_t::decode_operands(word_t iw, word_t) const
  {
    return data_t::mk_CFLri(Instruction, guard(iw), (word_t)field(iw, 22, 1));
  }

  // There are no operand fields, so the base word is the whole instruction.
  udword_t cflri_format_t::encode(const std::string &, const data_t &o) const
  {
    return w(base_word(o));
  }

  // CFLrs: D 22, Rs 16-12, op 1-0.
  cflrs_format_t::cflrs_format_t(const instruction_t &i, unsigned op,
                                 unsigned delayed)
    : binary_format_t(i, 0x07c0000f,
                      (word_t)(0x06000004u | op | (delayed << 22)), 1) {}

  // The opcode constants of the three register forms differ in bits 3-2 (0, 4 and 8), which the
  // shared mask tests; here 4 announces one register.
  data_t cflrs_format_t::decode_operands(word_t iw, word_t) const
  {
    return data_t::mk_CFLrs(Instruction, guard(iw), (word_t)field(iw, 22, 1),
                            gpr(iw, 12));
  }

  // Rs = 31 becomes 0x1f000, which fills bits 16-12 exactly.
  udword_t cflrs_format_t::encode(const std::string &, const data_t &o) const
  {
    return w(base_word(o) | ((uword_t)o.OPS.CFLrs.Rs << 12));
  }

  // CFLrt: D 22, Rs1 16-12, Rs2 11-7, op 1-0.
  cflrt_format_t::cflrt_format_t(const instruction_t &i, unsigned op,
                                 unsigned delayed)
    : binary_format_t(i, 0x07c0000f,
                      (word_t)(0x06000008u | op | (delayed << 22)), 1) {}

  // Both registers use the same positions as the sources of ALUr.
  data_t cflrt_format_t::decode_operands(word_t iw, word_t) const
  {
    return data_t::mk_CFLrt(Instruction, guard(iw), (word_t)field(iw, 22, 1),
                            gpr(iw, 12), gpr(iw, 7));
  }

  // Rs1 = 2 and Rs2 = 3 add 0x2000 and 0x180. As in the other control-flow forms, D comes from the
  // opcode value and not from the operands.
  udword_t cflrt_format_t::encode(const std::string &, const data_t &o) const
  {
    return w(base_word(o) | ((uword_t)o.OPS.CFLrt.Rs1 << 12) |
             ((uword_t)o.OPS.CFLrt.Rs2 << 7));
  }
}
