/*
 * Builds the records that carry a decoded instruction through the simulated pipeline and supplies
 * the functions that run on them. A mk_ function fills in the instruction, its predicate and the
 * operands of one format, while the constructor copies the stage functions from the instruction.
 * Calling a stage_call_ function leads on to the instruction's own DR, EX or MW, which exchange
 * their values through the record.
 */
#include "instruction.h"

#include <cstring>

namespace korvo
{
  // Default for an empty record, so that a stage can be called without first testing for an
  // instruction.
  void stage_nothing(simulator_t &, instruction_data_t &) {}

  void stage_call_DR(simulator_t &s, instruction_data_t &ops)
  {
    ops.I->DR(s, ops);
  }

  void stage_call_EX(simulator_t &s, instruction_data_t &ops)
  {
    ops.I->EX(s, ops);
  }

  void stage_call_MW(simulator_t &s, instruction_data_t &ops)
  {
    ops.I->MW(s, ops);
  }

  void stage_pair_DR(simulator_t &s, instruction_data_t &ops)
  {
    ops.I->Stage_DR(s, ops);
    if ((&ops)[1].I)
      (&ops)[1].I->Stage_DR(s, (&ops)[1]);
  }

  void stage_pair_EX(simulator_t &s, instruction_data_t &ops)
  {
    ops.I->Stage_EX(s, ops);
    if ((&ops)[1].I)
      (&ops)[1].I->Stage_EX(s, (&ops)[1]);
  }

  void stage_pair_MW(simulator_t &s, instruction_data_t &ops)
  {
    ops.I->Stage_MW(s, ops);
    if ((&ops)[1].I)
      (&ops)[1].I->Stage_MW(s, (&ops)[1]);
  }

  // An empty record: its stages do nothing and DR_Pred is false. MW_Discard and MW_Initialized
  // must start at zero, since repeated steps use them to do one-time work only once.
  instruction_data_t::instruction_data_t()
    : I(nullptr), Stage_DR(stage_nothing), Stage_EX(stage_nothing),
      Stage_MW(stage_nothing), Stat(nullptr), Address(0), Pred(pn0), DR_Imm(0), DR_Ss(0), DR_St(0),
      DR_Rs1(r0, 0), DR_Rs2(r0, 0), DR_Base(r0, 0), DR_Offset(r0, 0),
      EX_result(0), EX_mull(0), EX_mulh(0), EX_Ss(0), EX_St(0), EX_Rs(0),
      EX_Base(0), EX_Offset(0), DR_Ps1(false), DR_Ps2(false),
      DR_Pred(false), EX_Address(0), MW_Discard(0), MW_Initialized(0)
  {
    // Clears the whole operand storage, so a field that a mk_ function leaves unset in its format
    // reads as zero.
    std::memset(&OPS, 0, sizeof(OPS));
  }

  // Keeps a pointer to i, not a copy, so the instruction must outlive each record made from it.
  // Address stays 0 here and has to be set separately.
  instruction_data_t::instruction_data_t(const instruction_t &i, PRR_e pred)
    : instruction_data_t()
  {
    I = &i;
    Stage_DR = i.Stage_DR;
    Stage_EX = i.Stage_EX;
    Stage_MW = i.Stage_MW;
    Pred = pred;
  }

  instruction_data_t instruction_data_t::mk_ALUil(const instruction_t &i,
      PRR_e pred, GPR_e rd, GPR_e rs1, word_t imm2)
  {
    instruction_data_t r(i, pred);
    r.OPS.ALUil.Rd = rd;
    r.OPS.ALUil.Rs1 = rs1;
    r.OPS.ALUil.Imm2 = imm2;
    return r;
  }

  instruction_data_t instruction_data_t::mk_ALUr(const instruction_t &i,
      PRR_e pred, GPR_e rd, GPR_e rs1, GPR_e rs2)
  {
    instruction_data_t r(i, pred);
    r.OPS.ALUr.Rd = rd;
    r.OPS.ALUr.Rs1 = rs1;
    r.OPS.ALUr.Rs2 = rs2;
    return r;
  }

  // There is no destination operand; the printing code shows the two results under s2 and s3.
  instruction_data_t instruction_data_t::mk_ALUm(const instruction_t &i,
      PRR_e pred, GPR_e rs1, GPR_e rs2)
  {
    instruction_data_t r(i, pred);
    r.OPS.ALUm.Rs1 = rs1;
    r.OPS.ALUm.Rs2 = rs2;
    return r;
  }

  instruction_data_t instruction_data_t::mk_ALUc(const instruction_t &i,
      PRR_e pred, PRR_e pd, GPR_e rs1, GPR_e rs2)
  {
    instruction_data_t r(i, pred);
    r.OPS.ALUc.Pd = pd;
    r.OPS.ALUc.Rs1 = rs1;
    r.OPS.ALUc.Rs2 = rs2;
    return r;
  }

  instruction_data_t instruction_data_t::mk_ALUci(const instruction_t &i,
      PRR_e pred, PRR_e pd, GPR_e rs1, uword_t imm)
  {
    instruction_data_t r(i, pred);
    r.OPS.ALUci.Pd = pd;
    r.OPS.ALUci.Rs1 = rs1;
    // The cast keeps the bits, so 0xFFFFFFFF is stored as -1.
    r.OPS.ALUci.Imm = (word_t)imm;
    return r;
  }

  instruction_data_t instruction_data_t::mk_ALUp(const instruction_t &i,
      PRR_e pred, PRR_e pd, PRR_e ps1, PRR_e ps2)
  {
    instruction_data_t r(i, pred);
    r.OPS.ALUp.Pd = pd;
    r.OPS.ALUp.Ps1 = ps1;
    r.OPS.ALUp.Ps2 = ps2;
    return r;
  }

  instruction_data_t instruction_data_t::mk_ALUb(const instruction_t &i,
      PRR_e pred, GPR_e rd, GPR_e rs1, uword_t imm, PRR_e ps)
  {
    instruction_data_t r(i, pred);
    r.OPS.ALUb.Rd = rd;
    r.OPS.ALUb.Rs1 = rs1;
    r.OPS.ALUb.Imm = (word_t)imm;
    r.OPS.ALUb.Ps = ps;
    return r;
  }

  instruction_data_t instruction_data_t::mk_SPCn(const instruction_t &i,
      PRR_e pred, word_t imm)
  {
    instruction_data_t r(i, pred);
    r.OPS.SPCn.Imm = imm;
    return r;
  }

  instruction_data_t instruction_data_t::mk_SPCt(const instruction_t &i,
      PRR_e pred, SPR_e sd, GPR_e rs1)
  {
    instruction_data_t r(i, pred);
    r.OPS.SPCt.Sd = sd;
    r.OPS.SPCt.Rs1 = rs1;
    return r;
  }

  instruction_data_t instruction_data_t::mk_SPCf(const instruction_t &i,
      PRR_e pred, GPR_e rd, SPR_e ss)
  {
    instruction_data_t r(i, pred);
    r.OPS.SPCf.Rd = rd;
    r.OPS.SPCf.Ss = ss;
    return r;
  }

  instruction_data_t instruction_data_t::mk_LDT(const instruction_t &i,
      PRR_e pred, GPR_e rd, GPR_e ra, word_t imm)
  {
    instruction_data_t r(i, pred);
    r.OPS.LDT.Rd = rd;
    r.OPS.LDT.Ra = ra;
    r.OPS.LDT.Imm = imm;
    return r;
  }

  instruction_data_t instruction_data_t::mk_STT(const instruction_t &i,
      PRR_e pred, GPR_e ra, GPR_e rs1, word_t imm2)
  {
    instruction_data_t r(i, pred);
    r.OPS.STT.Ra = ra;
    r.OPS.STT.Rs1 = rs1;
    r.OPS.STT.Imm2 = imm2;
    return r;
  }

  instruction_data_t instruction_data_t::mk_STCi(const instruction_t &i,
      PRR_e pred, word_t imm)
  {
    instruction_data_t r(i, pred);
    r.OPS.STCi.Imm = imm;
    return r;
  }

  instruction_data_t instruction_data_t::mk_STCr(const instruction_t &i,
      PRR_e pred, GPR_e rs)
  {
    instruction_data_t r(i, pred);
    r.OPS.STCr.Rs = rs;
    return r;
  }

  // Stores the immediate in both signed and unsigned form: a relative branch prints Imm, an
  // absolute call UImm. A d of zero selects the form that is printed with nd and flushes the
  // pipeline.
  instruction_data_t instruction_data_t::mk_CFLi(const instruction_t &i,
      PRR_e pred, word_t d, word_t imm, uword_t uimm)
  {
    instruction_data_t r(i, pred);
    r.OPS.CFLi.D = d;
    r.OPS.CFLi.Imm = imm;
    r.OPS.CFLi.UImm = uimm;
    return r;
  }

  // The format holds no target; the returns that use it jump to what is in EX_Base and EX_Address.
  instruction_data_t instruction_data_t::mk_CFLri(const instruction_t &i,
      PRR_e pred, word_t d)
  {
    instruction_data_t r(i, pred);
    r.OPS.CFLri.D = d;
    return r;
  }

  instruction_data_t instruction_data_t::mk_CFLrs(const instruction_t &i,
      PRR_e pred, word_t d, GPR_e rs)
  {
    instruction_data_t r(i, pred);
    r.OPS.CFLrs.D = d;
    r.OPS.CFLrs.Rs = rs;
    return r;
  }

  instruction_data_t instruction_data_t::mk_CFLrt(const instruction_t &i,
      PRR_e pred, word_t d, GPR_e rs1, GPR_e rs2)
  {
    instruction_data_t r(i, pred);
    r.OPS.CFLrt.D = d;
    r.OPS.CFLrt.Rs1 = rs1;
    r.OPS.CFLrt.Rs2 = rs2;
    return r;
  }

  instruction_data_t instruction_data_t::mk_HLT(const instruction_t &i)
  {
    return instruction_data_t(i, p0);
  }
}
