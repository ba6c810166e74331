// The Korvo instruction classes: one leaf per instruction-table entry.
//
// Instruction objects are stateless apart from their statistics counters;
// everything about one instance lives in its instruction_data_t record.
#ifndef KORVO_INSTRUCTIONS_H
#define KORVO_INSTRUCTIONS_H

#include "basic-types.h"
#include "data-cache.h"
#include "exception.h"
#include "instruction.h"
#include "registers.h"
#include "simulation-core.h"
#include "stack-cache.h"
#include "symbol.h"

#include <ostream>

namespace korvo
{
  /// Base of every instruction: no flow control, no delay, empty EX and MW.
  class i_nop_t : public instruction_t
  {
  public:
    bool is_flow_control() const override { return false; }
    // The count depends on the instance because the branch classes below choose it from the D flag
    // in their operand record. Code that schedules delay slots must therefore ask with the decoded
    // ops, not once per class.
    unsigned get_delay_slots(const instruction_data_t &) const override
    {
      return 0;
    }
    // This count is independent of get_delay_slots. The call, branch and return classes give their
    // full count here even when D is clear and get_delay_slots gives 0, and a multiply gives 1
    // though it has no delay slots at all.
    unsigned get_intr_delay_slots(const instruction_data_t &) const override
    {
      return 0;
    }
    // The empty defaults are relied on: compares, predicate logic and plain branches finish in EX
    // and inherit this MW, while halt acts only in MW and inherits this EX.
    void EX(simulator_t &, instruction_data_t &) const override {}
    void MW(simulator_t &, instruction_data_t &) const override {}
  };

  /// Base of every instruction family: guard handling, forwarding and the
  /// printing helpers.
  class i_pred_t : public i_nop_t
  {
  public:
    /// Register read in EX, taking results forwarded from the MW stage
    /// (slot 1 wins over slot 0). An entry that is not active holds r0 and
    /// 0 (GPR_by_pass_t::clear), which is what r0 reads: the index alone
    /// decides.
    static word_t read_GPR_EX(const simulator_t &s, const GPR_op_t &op)
    {
      // The value read in DR is the fallback. If r5 was 1 in DR and slot 0 in MW forwards r5 = 7,
      // the result is 7; if slot 1 forwards r5 = 9 as well, the later test makes it 9. Loads do
      // not fill GPR_EX_Rd, so a value loaded in this same MW is not seen here and the old one is
      // returned.
      word_t v = op.Value;
      const GPR_by_pass_t &b0 = s.Pipeline[SMW][0].GPR_EX_Rd;
      const GPR_by_pass_t &b1 = s.Pipeline[SMW][1].GPR_EX_Rd;
      if (b0.Operand.Index == op.Index)
        v = b0.Operand.Value;
      if (b1.Operand.Index == op.Index)
        v = b1.Operand.Value;
      return v;
    }

    /// read_GPR_EX in EX; Direct: from the register file, which gives the
    /// same while no load in MW has written a register (Load_wrote): the
    /// results that the bundle in MW forwards it has written in this
    /// cycle's MW, which comes first, and between DR and EX nothing else
    /// writes a register.
    template<bool Direct>
    static word_t read_GPR_in_EX(const simulator_t &s, const GPR_op_t &op)
    {
      // The two paths differ only when a load has just written its register. If r5 was 1 in DR and
      // a load in MW writes 7 in this cycle, the register file already holds 7, but the
      // instruction in EX must still see 1, which only read_GPR_EX returns.
      return Direct ? s.GPR.Content[op.Index] : read_GPR_EX(s, op);
    }

    // Publishes an EX result so that the next bundle can read it before it is committed. With a
    // false guard the entry is left alone, so readers keep the older value. r0 is excluded because
    // the entry is matched by index alone: an entry of r0 = 5 would make later reads of r0 give 5.
    static void store_GPR_EX_result(simulator_t &, instruction_data_t &ops,
                                    GPR_e rd, word_t value)
    {
      if (ops.DR_Pred && rd != r0)
        ops.GPR_EX_Rd.set(rd, value);
    }

    // Commits a result to the register file. It applies the same two tests as store_GPR_EX_result,
    // so what was forwarded and what is committed always agree. Skipping r0 keeps its register at
    // the value it is expected to read as.
    static void store_GPR_MW_result(simulator_t &s,
                                    const instruction_data_t &ops,
                                    GPR_e rd, word_t value)
    {
      if (ops.DR_Pred && rd != r0)
        s.GPR.Content[rd] = value;
    }

    /// The guard: six characters wide unless bare.
    static void printPred(std::ostream &os, PRR_e p, bool bare = false);

    static void printGPReg(std::ostream &os, const char *prefix, GPR_e r,
                           word_t v);
    // Prints the operand as EX would see it, forwarding included. The text therefore depends on
    // which bundle is in MW when this is called, and op must already have been filled by DR.
    static void printGPReg(std::ostream &os, const char *prefix, GPR_e r,
                           const GPR_op_t &op, const simulator_t &s)
    {
      printGPReg(os, prefix, r, read_GPR_EX(s, op));
    }
    static void printSPReg(std::ostream &os, const char *prefix, SPR_e r,
                           word_t v);
    static void printPPReg(std::ostream &os, const char *prefix, PRR_e p,
                           bool v);
    // Reads the predicate register as it is at the time of printing, not the copy that DR put into
    // the instruction record. The two can differ once another instruction has written the
    // predicate.
    static void printPPReg(std::ostream &os, const char *prefix, PRR_e p,
                           const simulator_t &s)
    {
      printPPReg(os, prefix, p, s.PRR.Content[p]);
    }
    static void printSymbol(std::ostream &os, const char *prefix,
                            word_t value, const symbol_map_t &symbols);
  };

  // ---------------------------------------------------------------------
  // ALU: short and long immediate, register.

  class i_aluil_t : public i_pred_t
  {
  public:
    // The counters belong to the instruction object, so they add up over all its instances.
    // collect_stats is non-const for that reason, while the pipeline steps are const and may
    // change only the simulator and the instance record.
    udword_t cnt_short_imm = 0;
    udword_t cnt_short_loads = 0;
    udword_t cnt_nops = 0;
    udword_t cnt_inplace_imm5 = 0;
    udword_t cnt_imm5_loads = 0;
    udword_t cnt_inplace_imm4 = 0;
    udword_t cnt_imm4_loads = 0;
    udword_t cnt_zero = 0;

    void print_operands(const simulator_t &s, std::ostream &os,
                        const instruction_data_t &ops,
                        const symbol_map_t &symbols) const override;
    GPR_e get_dst_reg(const instruction_data_t &ops) const override
    {
      return ops.OPS.ALUil.Rd;
    }
    // There is no get_src2_reg here because the second operand is the immediate Imm2, which needs
    // no register read and no forwarding.
    GPR_e get_src1_reg(const instruction_data_t &ops) const override
    {
      return ops.OPS.ALUil.Rs1;
    }
    void reset_stats() override;
    void collect_stats(const simulator_t &s,
                       const instruction_data_t &ops) override;
    void print_stats(const simulator_t &s, std::ostream &os,
                     const symbol_map_t &symbols) const override;

    // The guard and the source are sampled once, here. EX and MW test DR_Pred and never look at
    // the predicate register again, so a predicate that changes after this point does not affect
    // an instruction already under way.
    void DR(simulator_t &s, instruction_data_t &ops) const override
    {
      ops.DR_Pred = s.PRR.Content[ops.Pred];
      ops.DR_Rs1 = s.GPR.get(ops.OPS.ALUil.Rs1);
    }
    // This general form reaches the operation through the virtual compute. The leaf classes
    // replace it with one that names their own compute, which saves the virtual call and lets the
    // operation be inlined.
    void EX(simulator_t &s, instruction_data_t &ops) const override
    {
      EX_compute(s, ops, [this](word_t a, word_t b) { return compute(a, b); });
    }
    // EX_result is filled even when the guard is false; the guard test in store_GPR_MW_result is
    // what keeps such a result out of the register file.
    void MW(simulator_t &s, instruction_data_t &ops) const override
    {
      store_GPR_MW_result(s, ops, ops.OPS.ALUil.Rd, ops.EX_result);
    }

    // Here value1 is the register operand and value2 the immediate. EX calls this before the guard
    // is tested, so an implementation must have no side effects and must accept any pair of
    // values.
    virtual word_t compute(word_t value1, word_t value2) const = 0;

    /// EX with the operation f, reading as read_GPR_in_EX<Direct>.
    template<bool Direct, typename F>
    static void EX_compute_from(simulator_t &s, instruction_data_t &ops, F f)
    {
      // The result is kept twice: EX_result carries it to this instruction's own MW, and GPR_EX_Rd
      // offers it to the bundle that will be in EX at that time. Dropping either one would lose
      // the commit or the forwarding.
      ops.EX_result =
          f(read_GPR_in_EX<Direct>(s, ops.DR_Rs1), ops.OPS.ALUil.Imm2);
      store_GPR_EX_result(s, ops, ops.OPS.ALUil.Rd, ops.EX_result);
    }

  protected:
    void print_aluil(std::ostream &os, const instruction_data_t &ops,
                     const symbol_map_t &symbols, const char *mnemonic) const;
    /// EX with the operation f; the leaves pass their own, inline.
    template<typename F>
    static void EX_compute(simulator_t &s, instruction_data_t &ops, F f)
    {
      // Chooses the way to read operands once per instruction. The forwarding path is right in
      // both cases; the register-file path is a shortcut that holds only while Load_wrote is
      // false, which is the case marked as likely.
      if (__builtin_expect(s.Load_wrote, false))
        EX_compute_from<false>(s, ops, f);
      else
        EX_compute_from<true>(s, ops, f);
    }
  };

  // The register form of the ALU operations. It follows the same path as the immediate form, but
  // both operands come from registers, so both must be read in DR and both may be replaced by
  // forwarded results in EX.
  class i_alur_t : public i_pred_t
  {
  public:
    udword_t cnt_inplace = 0;

    void print_operands(const simulator_t &s, std::ostream &os,
                        const instruction_data_t &ops,
                        const symbol_map_t &symbols) const override;
    GPR_e get_dst_reg(const instruction_data_t &ops) const override
    {
      return ops.OPS.ALUr.Rd;
    }
    GPR_e get_src1_reg(const instruction_data_t &ops) const override
    {
      return ops.OPS.ALUr.Rs1;
    }
    GPR_e get_src2_reg(const instruction_data_t &ops) const override
    {
      return ops.OPS.ALUr.Rs2;
    }
    void reset_stats() override { cnt_inplace = 0; }
    void collect_stats(const simulator_t &s,
                       const instruction_data_t &ops) override;
    void print_stats(const simulator_t &s, std::ostream &os,
                     const symbol_map_t &symbols) const override;

    void DR(simulator_t &s, instruction_data_t &ops) const override
    {
      ops.DR_Pred = s.PRR.Content[ops.Pred];
      ops.DR_Rs1 = s.GPR.get(ops.OPS.ALUr.Rs1);
      ops.DR_Rs2 = s.GPR.get(ops.OPS.ALUr.Rs2);
    }
    void EX(simulator_t &s, instruction_data_t &ops) const override
    {
      EX_compute(s, ops, [this](word_t a, word_t b) { return compute(a, b); });
    }
    void MW(simulator_t &s, instruction_data_t &ops) const override
    {
      store_GPR_MW_result(s, ops, ops.OPS.ALUr.Rd, ops.EX_result);
    }

    // The order of the operands matters: value1 is Rs1 and value2 is Rs2, so a subtraction gives
    // Rs1 - Rs2 and a shift moves Rs1 by Rs2. As in the immediate form, it runs before the guard
    // is tested.
    virtual word_t compute(word_t value1, word_t value2) const = 0;

    /// EX with the operation f, reading as read_GPR_in_EX<Direct>.
    template<bool Direct, typename F>
    static void EX_compute_from(simulator_t &s, instruction_data_t &ops, F f)
    {
      // Both operands use the same Direct choice, because Load_wrote says only that some load has
      // written, not which register it wrote.
      ops.EX_result = f(read_GPR_in_EX<Direct>(s, ops.DR_Rs1),
                        read_GPR_in_EX<Direct>(s, ops.DR_Rs2));
      store_GPR_EX_result(s, ops, ops.OPS.ALUr.Rd, ops.EX_result);
    }

  protected:
    void print_alur(std::ostream &os, const instruction_data_t &ops) const;
    /// EX with the operation f; the leaves pass their own, inline.
    template<typename F>
    static void EX_compute(simulator_t &s, instruction_data_t &ops, F f)
    {
      if (__builtin_expect(s.Load_wrote, false))
        EX_compute_from<false>(s, ops, f);
      else
        EX_compute_from<true>(s, ops, f);
    }
  };

/// The operation of a leaf class: compute gives EXPR of a and b (ua and ub
/// unsigned), and EX hands it to HELPER to be inlined there.
#define KORVO_LEAF_OPERATION(CLASS, TYPE, EXPR, HELPER)                      \
  TYPE compute(word_t a, word_t b) const override                            \
  {                                                                          \
    uword_t ua = (uword_t)a, ub = (uword_t)b;                                \
    (void)ua; (void)ub;                                                      \
    return (TYPE)(EXPR);                                                     \
  }                                                                          \
  void EX(simulator_t &s, instruction_data_t &ops) const override            \
  {                                                                          \
    HELPER(s, ops,                                                           \
           [this](word_t a, word_t b) { return CLASS::compute(a, b); });     \
  }

// Makes the immediate class and the register class from one expression, so the two forms cannot
// drift apart. EXPR may use a and b as signed and ua and ub as unsigned values. MNEMONIC reaches
// only the immediate class; the register class prints through print_alur without it.
#define KORVO_ALU_LEAVES(IL, R, MNEMONIC, EXPR)                              \
  class IL : public i_aluil_t                                                \
  {                                                                          \
  public:                                                                    \
    void print(std::ostream &os, const instruction_data_t &ops,              \
               const symbol_map_t &symbols) const override                   \
    {                                                                        \
      print_aluil(os, ops, symbols, MNEMONIC);                               \
    }                                                                        \
    KORVO_LEAF_OPERATION(IL, word_t, EXPR, EX_compute)                       \
  };                                                                         \
  class R : public i_alur_t                                                  \
  {                                                                          \
  public:                                                                    \
    void print(std::ostream &os, const instruction_data_t &ops,              \
               const symbol_map_t &) const override                          \
    {                                                                        \
      print_alur(os, ops);                                                   \
    }                                                                        \
    KORVO_LEAF_OPERATION(R, word_t, EXPR, EX_compute)                        \
  };

  // Sums and differences use the unsigned operands so that they wrap: 0x7fffffff + 1 gives
  // 0x80000000 with no signed overflow. Shift counts are masked to 0..31, so a count of 33 shifts
  // by 1. Only srail uses the signed a: -8 shifted by 1 gives -4, while sril gives 0x7ffffffc.
  // With a = 3 and b = 5, shaddl gives 11 and shadd2l gives 17.
  KORVO_ALU_LEAVES(i_addil_t, i_add_t, "addil", ua + ub)
  KORVO_ALU_LEAVES(i_subil_t, i_sub_t, "subil", ua - ub)
  KORVO_ALU_LEAVES(i_xoril_t, i_xor_t, "xoril", ua ^ ub)
  KORVO_ALU_LEAVES(i_slil_t, i_sl_t, "slil", ua << (ub & 31))
  KORVO_ALU_LEAVES(i_sril_t, i_sr_t, "sril", ua >> (ub & 31))
  KORVO_ALU_LEAVES(i_srail_t, i_sra_t, "srail", a >> (ub & 31))
  KORVO_ALU_LEAVES(i_oril_t, i_or_t, "oril", ua | ub)
  KORVO_ALU_LEAVES(i_andil_t, i_and_t, "andil", ua & ub)
  KORVO_ALU_LEAVES(i_norl_t, i_nor_t, "norl", ~(ua | ub))
  KORVO_ALU_LEAVES(i_shaddl_t, i_shadd_t, "shaddl", (ua << 1) + ub)
  KORVO_ALU_LEAVES(i_shadd2l_t, i_shadd2_t, "shadd2l", (ua << 2) + ub)
#undef KORVO_ALU_LEAVES

  // ---------------------------------------------------------------------
  // Multiply, compare, predicate logic, bit copy.

  class i_alum_t : public i_pred_t
  {
  public:
    void print(std::ostream &os, const instruction_data_t &ops,
               const symbol_map_t &symbols) const override;
    void print_operands(const simulator_t &s, std::ostream &os,
                        const instruction_data_t &ops,
                        const symbol_map_t &symbols) const override;
    // This is 1 although get_delay_slots stays 0. The product reaches sl and sh only in MW and is
    // not entered in GPR_EX_Rd, so it is not forwarded to the bundle behind it.
    unsigned get_intr_delay_slots(const instruction_data_t &) const override
    {
      return 1;
    }
    GPR_e get_src1_reg(const instruction_data_t &ops) const override
    {
      return ops.OPS.ALUm.Rs1;
    }
    GPR_e get_src2_reg(const instruction_data_t &ops) const override
    {
      return ops.OPS.ALUm.Rs2;
    }
    void DR(simulator_t &s, instruction_data_t &ops) const override
    {
      ops.DR_Pred = s.PRR.Content[ops.Pred];
      ops.DR_Rs1 = s.GPR.get(ops.OPS.ALUm.Rs1);
      ops.DR_Rs2 = s.GPR.get(ops.OPS.ALUm.Rs2);
    }
    void EX(simulator_t &s, instruction_data_t &ops) const override
    {
      // The product is computed whatever the guard says, and MW decides whether it counts. The
      // operands always go through read_GPR_EX, which is right whether or not a load has just
      // written, so no Load_wrote test is needed.
      dword_t p = compute(read_GPR_EX(s, ops.DR_Rs1),
                          read_GPR_EX(s, ops.DR_Rs2));
      // Splits the 64-bit product into two words, going through unsigned types so that the shift
      // brings in zeros. A product of -2 is 0xfffffffffffffffe, which gives 0xfffffffe in the low
      // word and 0xffffffff in the high word.
      ops.EX_mull = (word_t)(uword_t)(udword_t)p;
      ops.EX_mulh = (word_t)(uword_t)((udword_t)p >> 32);
    }
    void MW(simulator_t &s, instruction_data_t &ops) const override
    {
      // Both halves are written under one guard test, so sl and sh always belong to the same
      // product. They are special registers, which is why this class reports no destination
      // through get_dst_reg.
      if (ops.DR_Pred)
      {
        s.SPR.Content[sl] = ops.EX_mull;
        s.SPR.Content[sh] = ops.EX_mulh;
      }
    }

    // Must return the full 64-bit product, since EX takes the upper word from it. Like the ALU
    // operations, it is called even when the guard is false.
    virtual dword_t compute(word_t value1, word_t value2) const = 0;
  };

  // Signed product: both operands are widened with their sign before multiplying. For a = -1 and b
  // = 2 the result is -2, so the high word is 0xffffffff and the low word 0xfffffffe.
  class i_mul_t : public i_alum_t
  {
  public:
    dword_t compute(word_t a, word_t b) const override
    {
      return (dword_t)a * (dword_t)b;
    }
  };

  // Unsigned product. Each operand is cast to uword_t before it is widened; widening the signed
  // value directly would copy its sign into the upper word. For a = -1 and b = 2 this gives
  // 0xffffffff * 2 = 0x1fffffffe, so the high word is 1, where i_mul_t gives 0xffffffff.
  class i_mulu_t : public i_alum_t
  {
  public:
    dword_t compute(word_t a, word_t b) const override
    {
      return (dword_t)((udword_t)(uword_t)a * (udword_t)(uword_t)b);
    }
  };

  // Compares two registers and writes a predicate. The work ends in EX: the result goes straight
  // to the predicate registers, with no forwarding entry and no MW step.
  class i_aluc_t : public i_pred_t
  {
  public:
    udword_t cnt_cmp_r0 = 0;
    udword_t cnt_cmp_zero = 0;
    udword_t cnt_cmp_short_negimm = 0;
    udword_t cnt_cmp_short_imm = 0;
    udword_t cnt_cmp_short_uimm = 0;

    void print(std::ostream &os, const instruction_data_t &ops,
               const symbol_map_t &symbols) const override;
    void print_operands(const simulator_t &s, std::ostream &os,
                        const instruction_data_t &ops,
                        const symbol_map_t &symbols) const override;
    GPR_e get_src1_reg(const instruction_data_t &ops) const override
    {
      return ops.OPS.ALUc.Rs1;
    }
    GPR_e get_src2_reg(const instruction_data_t &ops) const override
    {
      return ops.OPS.ALUc.Rs2;
    }
    // The counters, this reset and print_stats are inherited by the immediate compares, which
    // replace only collect_stats. A change to the counters here therefore affects both forms.
    void reset_stats() override;
    void collect_stats(const simulator_t &s,
                       const instruction_data_t &ops) override;
    void print_stats(const simulator_t &s, std::ostream &os,
                     const symbol_map_t &symbols) const override;
    void DR(simulator_t &s, instruction_data_t &ops) const override
    {
      ops.DR_Pred = s.PRR.Content[ops.Pred];
      ops.DR_Rs1 = s.GPR.get(ops.OPS.ALUc.Rs1);
      ops.DR_Rs2 = s.GPR.get(ops.OPS.ALUc.Rs2);
    }
    void EX(simulator_t &s, instruction_data_t &ops) const override
    {
      EX_compare(s, ops, [this](word_t a, word_t b) { return compute(a, b); });
    }

    // Called only when the guard is true, unlike the compute of the ALU classes, because
    // EX_compare tests DR_Pred first.
    virtual bit_t compute(word_t value1, word_t value2) const = 0;

  protected:
    void count_cmp(word_t m);
    /// EX with the comparison f; the leaves pass their own, inline.
    template<typename F>
    static void EX_compare(simulator_t &s, instruction_data_t &ops, F f)
    {
      // The guard must be tested before the write, since PRR.set changes the predicate register at
      // once and no later stage could drop the result. A false guard leaves Pd as it was.
      if (ops.DR_Pred)
        s.PRR.set(ops.OPS.ALUc.Pd, f(read_GPR_EX(s, ops.DR_Rs1),
                                     read_GPR_EX(s, ops.DR_Rs2)));
    }
  };

  // Compares a register with an immediate. It shares the counters and compute of i_aluc_t but
  // keeps its operands in ALUci instead of ALUc, so every inherited method that reads ALUc has to
  // be replaced here; one left out would read fields of the wrong record.
  class i_aluci_t : public i_aluc_t
  {
  public:
    void print(std::ostream &os, const instruction_data_t &ops,
               const symbol_map_t &symbols) const override;
    void print_operands(const simulator_t &s, std::ostream &os,
                        const instruction_data_t &ops,
                        const symbol_map_t &symbols) const override;
    GPR_e get_src1_reg(const instruction_data_t &ops) const override
    {
      return ops.OPS.ALUci.Rs1;
    }
    // There is no second source register. Without this override the inherited method would take
    // Rs2 from ALUc and report a register the instruction does not use.
    GPR_e get_src2_reg(const instruction_data_t &) const override
    {
      return r0;
    }
    void collect_stats(const simulator_t &s,
                       const instruction_data_t &ops) override;
    // Only one register is read, so DR_Rs2 is not set for this form and EX must not use it.
    void DR(simulator_t &s, instruction_data_t &ops) const override
    {
      ops.DR_Pred = s.PRR.Content[ops.Pred];
      ops.DR_Rs1 = s.GPR.get(ops.OPS.ALUci.Rs1);
    }
    // The same text as in i_aluc_t, but not redundant: EX_compare is static and is looked up in
    // the class where it is named, so the inherited EX would call the version that reads ALUc.
    void EX(simulator_t &s, instruction_data_t &ops) const override
    {
      EX_compare(s, ops, [this](word_t a, word_t b) { return compute(a, b); });
    }

  protected:
    // Hides the function of the same name in i_aluc_t. The leaves name EX_compare without a class,
    // so those derived from this class get the immediate version and the others the register
    // version.
    template<typename F>
    static void EX_compare(simulator_t &s, instruction_data_t &ops, F f)
    {
      if (ops.DR_Pred)
        s.PRR.set(ops.OPS.ALUci.Pd,
                  f(read_GPR_EX(s, ops.DR_Rs1), ops.OPS.ALUci.Imm));
    }
  };

// Makes the register and the immediate compare from one expression. Both pass the same helper
// name, EX_compare, and the base class of each leaf decides which operand record it reads.
#define KORVO_CMP_LEAVES(C, CI, EXPR)                                        \
  class C : public i_aluc_t                                                  \
  {                                                                          \
  public:                                                                    \
    KORVO_LEAF_OPERATION(C, bit_t, EXPR, EX_compare)                         \
  };                                                                         \
  class CI : public i_aluci_t                                                \
  {                                                                          \
  public:                                                                    \
    KORVO_LEAF_OPERATION(CI, bit_t, EXPR, EX_compare)                        \
  };

  // The signed compares use a and b, the unsigned ones ua and ub. For a = -1 and b = 1, cmplt is
  // true but cmpult is false, because ua is 0xffffffff. btest takes the bit number modulo 32: a =
  // 8 with b = 3 gives 1, and so does b = 35.
  KORVO_CMP_LEAVES(i_cmpeq_t, i_cmpieq_t, a == b)
  KORVO_CMP_LEAVES(i_cmpneq_t, i_cmpineq_t, a != b)
  KORVO_CMP_LEAVES(i_cmplt_t, i_cmpilt_t, a < b)
  KORVO_CMP_LEAVES(i_cmple_t, i_cmpile_t, a <= b)
  KORVO_CMP_LEAVES(i_cmpult_t, i_cmpiult_t, ua < ub)
  KORVO_CMP_LEAVES(i_cmpule_t, i_cmpiule_t, ua <= ub)
  KORVO_CMP_LEAVES(i_btest_t, i_btesti_t, ((ua >> (ub & 31)) & 1) != 0)
#undef KORVO_CMP_LEAVES
#undef KORVO_LEAF_OPERATION

  class i_alup_t : public i_pred_t
  {
  public:
    void print(std::ostream &os, const instruction_data_t &ops,
               const symbol_map_t &symbols) const override;
    void print_operands(const simulator_t &s, std::ostream &os,
                        const instruction_data_t &ops,
                        const symbol_map_t &symbols) const override;
    // Both source predicates are sampled together with the guard. EX uses these copies, so Pd may
    // name one of the sources without disturbing the operation.
    void DR(simulator_t &s, instruction_data_t &ops) const override
    {
      ops.DR_Pred = s.PRR.Content[ops.Pred];
      ops.DR_Ps1 = s.PRR.Content[ops.OPS.ALUp.Ps1];
      ops.DR_Ps2 = s.PRR.Content[ops.OPS.ALUp.Ps2];
    }
    // As with compares, the result goes directly to the predicate register in EX, so the guard is
    // tested before anything is computed or written.
    void EX(simulator_t &s, instruction_data_t &ops) const override
    {
      if (ops.DR_Pred)
        s.PRR.set(ops.OPS.ALUp.Pd, compute(ops.DR_Ps1, ops.DR_Ps2));
    }

    virtual bit_t compute(word_t value1, word_t value2) const = 0;
  };

  class i_por_t : public i_alup_t
  {
  public:
    // The operands arrive as words although they come from predicates. Comparing with 0 turns the
    // word result back into a single truth value; the two classes below do the same.
    bit_t compute(word_t a, word_t b) const override { return (a | b) != 0; }
  };

  class i_pand_t : public i_alup_t
  {
  public:
    bit_t compute(word_t a, word_t b) const override { return (a & b) != 0; }
  };

  class i_pxor_t : public i_alup_t
  {
  public:
    bit_t compute(word_t a, word_t b) const override { return (a ^ b) != 0; }
  };

  class i_alub_t : public i_pred_t
  {
  public:
    void print_operands(const simulator_t &s, std::ostream &os,
                        const instruction_data_t &ops,
                        const symbol_map_t &symbols) const override;
    GPR_e get_dst_reg(const instruction_data_t &ops) const override
    {
      return ops.OPS.ALUb.Rd;
    }
    GPR_e get_src1_reg(const instruction_data_t &ops) const override
    {
      return ops.OPS.ALUb.Rs1;
    }
    void DR(simulator_t &s, instruction_data_t &ops) const override
    {
      ops.DR_Pred = s.PRR.Content[ops.Pred];
      ops.DR_Rs1 = s.GPR.get(ops.OPS.ALUb.Rs1);
      ops.DR_Ps1 = s.PRR.Content[ops.OPS.ALUb.Ps];
    }
    // With a false guard this returns early and leaves EX_result as it was. MW still runs and
    // passes that value on, but store_GPR_MW_result tests the same DR_Pred and drops it.
    void EX(simulator_t &s, instruction_data_t &ops) const override
    {
      if (!ops.DR_Pred)
        return;
      // The register operand may be a forwarded result, while the predicate is the copy taken in
      // DR.
      ops.EX_result = compute(read_GPR_EX(s, ops.DR_Rs1), ops.OPS.ALUb.Imm,
                              ops.DR_Ps1);
      store_GPR_EX_result(s, ops, ops.OPS.ALUb.Rd, ops.EX_result);
    }
    void MW(simulator_t &s, instruction_data_t &ops) const override
    {
      store_GPR_MW_result(s, ops, ops.OPS.ALUb.Rd, ops.EX_result);
    }

    // The first argument is the word to change, the second the immediate that selects the bit, and
    // the third the new value of that bit.
    virtual word_t compute(word_t value1, word_t value2, bit_t bit) const = 0;
  };

  class i_bcopy_t : public i_alub_t
  {
  public:
    void print(std::ostream &os, const instruction_data_t &ops,
               const symbol_map_t &symbols) const override;
    // Replaces one bit of a and keeps the other 31. With a = 15 and b = 2, v = 0 clears bit 2 and
    // gives 11, while v = 1 gives 15 again. The bit number is taken modulo 32, so b = 34 also
    // means bit 2, and the unsigned types let bit 31 be set without a signed shift.
    word_t compute(word_t a, word_t b, bit_t v) const override
    {
      uword_t n = (uword_t)b & 31;
      return (word_t)(((uword_t)a & ~(1u << n)) | ((uword_t)v << n));
    }
  };

  // ---------------------------------------------------------------------
  // Special-register moves.

  class i_spct_t : public i_pred_t
  {
  public:
    udword_t cnt_nopred = 0;

    void print(std::ostream &os, const instruction_data_t &ops,
               const symbol_map_t &symbols) const override;
    void print_operands(const simulator_t &s, std::ostream &os,
                        const instruction_data_t &ops,
                        const symbol_map_t &symbols) const override;
    GPR_e get_src1_reg(const instruction_data_t &ops) const override
    {
      return ops.OPS.SPCt.Rs1;
    }
    void reset_stats() override { cnt_nopred = 0; }
    void collect_stats(const simulator_t &s,
                       const instruction_data_t &ops) override;
    void print_stats(const simulator_t &s, std::ostream &os,
                     const symbol_map_t &symbols) const override;
    // Only the general register is read here. EX must still go through read_GPR_EX to pick up a
    // result that the bundle in front has not yet committed.
    void DR(simulator_t &s, instruction_data_t &ops) const override
    {
      ops.DR_Pred = s.PRR.Content[ops.Pred];
      ops.DR_Rs1 = s.GPR.get(ops.OPS.SPCt.Rs1);
    }
    void EX(simulator_t &s, instruction_data_t &ops) const override;
  };

  class i_spcf_t : public i_pred_t
  {
  public:
    udword_t cnt_nopred = 0;
    // Eight entries, so an index into this array must stay within 0..7.
    udword_t cnt_accesses[8] = {0, 0, 0, 0, 0, 0, 0, 0};

    void print(std::ostream &os, const instruction_data_t &ops,
               const symbol_map_t &symbols) const override;
    void print_operands(const simulator_t &s, std::ostream &os,
                        const instruction_data_t &ops,
                        const symbol_map_t &symbols) const override;
    GPR_e get_dst_reg(const instruction_data_t &ops) const override
    {
      return ops.OPS.SPCf.Rd;
    }
    void reset_stats() override;
    void collect_stats(const simulator_t &s,
                       const instruction_data_t &ops) override;
    void print_stats(const simulator_t &s, std::ostream &os,
                     const symbol_map_t &symbols) const override;
    // Has to leave the guard in DR_Pred and the value of the special register in DR_Ss: EX copies
    // DR_Ss, and both store helpers test DR_Pred.
    void DR(simulator_t &s, instruction_data_t &ops) const override;
    void EX(simulator_t &s, instruction_data_t &ops) const override
    {
      // The value was already read in DR, so EX only moves it to where MW and the forwarding path
      // expect a result. From here on the instruction behaves like an ALU operation, and the next
      // bundle can use Rd at once.
      ops.EX_result = ops.DR_Ss;
      store_GPR_EX_result(s, ops, ops.OPS.SPCf.Rd, ops.EX_result);
    }
    void MW(simulator_t &s, instruction_data_t &ops) const override
    {
      store_GPR_MW_result(s, ops, ops.OPS.SPCf.Rd, ops.EX_result);
    }
  };

  // ---------------------------------------------------------------------
  // Loads and stores. The memory each kind reaches.

  enum memory_kind_e
  {
    MEM_STACK,   ///< stack cache (suffix s)
    MEM_LOCAL,   ///< local memory (suffix l)
    MEM_DCACHE,  ///< data cache (suffix c)
    MEM_MAIN     ///< main memory (suffix m)
  };

  /// The memory a load or store of kind M reaches.
  template<memory_kind_e M>
  inline memory_t &memory_of(simulator_t &s)
  {
    // M is a template constant, so each instance comes down to a single return. All four are
    // returned as memory_t, so callers that need something special to the data cache have to reach
    // for s.Data_cache themselves. The default case stands for MEM_MAIN; a new kind needs its own
    // case or it would reach main memory.
    switch (M)
    {
      case MEM_STACK: return s.Stack_cache;
      case MEM_LOCAL: return s.Local_memory;
      case MEM_DCACHE: return s.Data_cache;
      default: return s.Memory;
    }
  }

  // The address is formed in EX and the access made in MW. The loaded value goes only to the
  // register file and never to GPR_EX_Rd, so an instruction that is in EX during that MW still
  // works with the old register value. Load_wrote tells the ALU classes to take care of this.
  class i_ldt_t : public i_pred_t
  {
  public:
    udword_t cnt_zero_offset = 0;
    udword_t cnt_imm5_offset = 0;
    udword_t cnt_inplace_imm5 = 0;

    void print(std::ostream &os, const instruction_data_t &ops,
               const symbol_map_t &symbols) const override;
    void print_operands(const simulator_t &s, std::ostream &os,
                        const instruction_data_t &ops,
                        const symbol_map_t &symbols) const override;
    bool is_load() const override { return true; }
    GPR_e get_dst_reg(const instruction_data_t &ops) const override
    {
      return ops.OPS.LDT.Rd;
    }
    GPR_e get_src1_reg(const instruction_data_t &ops) const override
    {
      return ops.OPS.LDT.Ra;
    }
    void reset_stats() override;
    void collect_stats(const simulator_t &s,
                       const instruction_data_t &ops) override;
    void print_stats(const simulator_t &s, std::ostream &os,
                     const symbol_map_t &symbols) const override;
    void DR(simulator_t &s, instruction_data_t &ops) const override
    {
      ops.DR_Pred = s.PRR.Content[ops.Pred];
      ops.DR_Rs1 = s.GPR.get(ops.OPS.LDT.Ra);
      // MW_Discard marks the access as done. It has to start at 0, or MW_load would return at once
      // and the register would never be loaded.
      ops.MW_Discard = 0;
    }
    void MW(simulator_t &s, instruction_data_t &ops) const override;

    // Returns false when the data is not there yet. The value is then not to be used, and the same
    // address is tried again.
    virtual bool load(simulator_t &s, word_t address, word_t &value) const = 0;
    // Reads through read_peek and returns the value alone, so there is no way to report that data
    // is not ready and no stall follows from it.
    virtual word_t peek(simulator_t &s, word_t address) const = 0;

  protected:
    /// MW with the load f; the leaves pass their own, inline.
    template<typename F>
    static void MW_load(simulator_t &s, instruction_data_t &ops, F f)
    {
      // MW can run again for the same instance while the stage is stalled. Once MW_Discard is set,
      // such a repeat must neither read memory again nor write the register a second time, since a
      // younger value could be there by then.
      if (!ops.DR_Pred || ops.MW_Discard)
        return;
      word_t v = 0;
      if (!f(s, ops.EX_Address, v))
      {
        // MW_Discard stays 0 on this path, so the next MW step repeats the load with the same
        // EX_Address. Nothing has been printed or written yet.
        s.pipeline_stall(SMW);
        return;
      }
      // Reached only when the access has completed, so a load that stalled for several cycles is
      // still reported once.
      if (!s.Debug_mem_address.empty())
        print_load(s, ops.EX_Address, v);
      store_GPR_MW_result(s, ops, ops.OPS.LDT.Rd, v);
      // Makes the bundle now in EX read its operands through read_GPR_EX, because the register
      // file is already ahead of what it may see. The flag is set even when Rd is r0, which costs
      // only the slower read.
      s.Load_wrote = true;
      ops.MW_Discard = 1;
    }
    /// The line of a watched address.
    static void print_load(const simulator_t &s, word_t address, word_t v);
  };

  /// A load of Size bytes (sign- or zero-extended) from memory M.
  template<unsigned Size, bool Signed, memory_kind_e M>
  class i_ldt_kind_t : public i_ldt_t
  {
  public:
    // The immediate counts elements, not bytes: with base 0x100 and Imm 3, a word load gives
    // 0x10c, a halfword load 0x106 and a byte load 0x103. The unsigned sum wraps around at the end
    // of the address range. It is formed even under a false guard, which does no harm as the
    // address is not checked before MW.
    void EX(simulator_t &s, instruction_data_t &ops) const override
    {
      ops.EX_Address = (word_t)((uword_t)read_GPR_EX(s, ops.DR_Rs1) +
                                (uword_t)ops.OPS.LDT.Imm * Size);
    }

    // The qualified call to load avoids virtual dispatch, so the access for this size and memory
    // can be inlined into MW_load.
    void MW(simulator_t &s, instruction_data_t &ops) const override
    {
      MW_load(s, ops, [this](simulator_t &s, word_t address, word_t &v) {
        return i_ldt_kind_t::load(s, address, v);
      });
    }

    bool load(simulator_t &s, word_t address, word_t &value) const override
    {
      // Checked before any memory is touched. MW_load gets here only with a true guard, so a
      // skipped load with a bad address is not reported. Address 0x102 fails for a word (0x102 % 4
      // = 2) but passes for a halfword, and bytes always pass.
      if ((uword_t)address % Size != 0)
        simulation_exception_t::unaligned(address);
      byte_t buf[Size] = {};
      // A shortcut for data-cache loads: when Direct is set and peek_plain accepts the access, the
      // bytes are already in buf and the load is complete. Otherwise the ordinary read below is
      // made. For other memories the constant M removes this test.
      if (M == MEM_DCACHE && s.Data_cache.Direct &&
          s.Data_cache.Direct->peek_plain((uword_t)address, buf, Size))
      {
        value = assemble(buf);
        return true;
      }
      bool ok = memory_of<M>(s).read(s, (uword_t)address, buf, Size, false);
      // The value is assembled even when the read did not succeed, which is why buf starts out as
      // zeros. The caller must look at the result before using it, as MW_load does.
      value = assemble(buf);
      return ok;
    }

    // Unlike load, this makes no alignment check and does not use the data-cache shortcut; it only
    // widens the bytes in the same way.
    word_t peek(simulator_t &s, word_t address) const override
    {
      byte_t buf[Size] = {};
      memory_of<M>(s).read_peek(s, (uword_t)address, buf, Size, false);
      return assemble(buf);
    }

  private:
    /// Big-endian bytes, sign- or zero-extended.
    static word_t assemble(const byte_t *buf)
    {
      // The first byte ends up highest: 0x12 followed by 0x34 gives 0x1234.
      uword_t v = 0;
#pragma GCC unroll 4
      for (unsigned i = 0; i < Size; i++)
        v = (v << 8) | (ubyte_t)buf[i];
      if (Signed && Size < 4)
      {
        // Moves the top bit of the loaded value to bit 31 and shifts back with the sign. For one
        // byte the shift is 24: 0x80 becomes 0x80000000 and then 0xffffff80, which is -128. The
        // unsigned kinds skip this and return 128.
        const unsigned shift = 32 - 8 * Size;
        return (word_t)(v << shift) >> shift;
      }
      return (word_t)v;
    }
  };

  // The first template argument is the size in bytes and the second selects sign extension.
  // Zero-extending kinds exist only for halfwords and bytes, because a full word leaves no upper
  // bits to fill.
  class i_lws_t : public i_ldt_kind_t<4, true, MEM_STACK> {};
  class i_lwl_t : public i_ldt_kind_t<4, true, MEM_LOCAL> {};
  class i_lwc_t : public i_ldt_kind_t<4, true, MEM_DCACHE> {};
  class i_lwm_t : public i_ldt_kind_t<4, true, MEM_MAIN> {};
  class i_lhs_t : public i_ldt_kind_t<2, true, MEM_STACK> {};
  class i_lhl_t : public i_ldt_kind_t<2, true, MEM_LOCAL> {};
  class i_lhc_t : public i_ldt_kind_t<2, true, MEM_DCACHE> {};
  class i_lhm_t : public i_ldt_kind_t<2, true, MEM_MAIN> {};
  class i_lbs_t : public i_ldt_kind_t<1, true, MEM_STACK> {};
  class i_lbl_t : public i_ldt_kind_t<1, true, MEM_LOCAL> {};
  class i_lbc_t : public i_ldt_kind_t<1, true, MEM_DCACHE> {};
  class i_lbm_t : public i_ldt_kind_t<1, true, MEM_MAIN> {};
  class i_lhus_t : public i_ldt_kind_t<2, false, MEM_STACK> {};
  class i_lhul_t : public i_ldt_kind_t<2, false, MEM_LOCAL> {};
  class i_lhuc_t : public i_ldt_kind_t<2, false, MEM_DCACHE> {};
  class i_lhum_t : public i_ldt_kind_t<2, false, MEM_MAIN> {};
  class i_lbus_t : public i_ldt_kind_t<1, false, MEM_STACK> {};
  class i_lbul_t : public i_ldt_kind_t<1, false, MEM_LOCAL> {};
  class i_lbuc_t : public i_ldt_kind_t<1, false, MEM_DCACHE> {};
  class i_lbum_t : public i_ldt_kind_t<1, false, MEM_MAIN> {};

  // The address is formed and the value picked up in EX; MW writes them. Operand naming needs
  // care: the address register Ra travels as the first source (DR_Rs1), and the value register,
  // called Rs1 in the record, travels as the second (DR_Rs2).
  class i_stt_t : public i_pred_t
  {
  public:
    udword_t cnt_zero_offset = 0;
    udword_t cnt_imm5_offset = 0;

    void print(std::ostream &os, const instruction_data_t &ops,
               const symbol_map_t &symbols) const override;
    void print_operands(const simulator_t &s, std::ostream &os,
                        const instruction_data_t &ops,
                        const symbol_map_t &symbols) const override;
    bool is_store() const override { return true; }
    GPR_e get_src1_reg(const instruction_data_t &ops) const override
    {
      return ops.OPS.STT.Ra;
    }
    GPR_e get_src2_reg(const instruction_data_t &ops) const override
    {
      return ops.OPS.STT.Rs1;
    }
    void reset_stats() override;
    void collect_stats(const simulator_t &s,
                       const instruction_data_t &ops) override;
    void print_stats(const simulator_t &s, std::ostream &os,
                     const symbol_map_t &symbols) const override;
    void DR(simulator_t &s, instruction_data_t &ops) const override
    {
      ops.DR_Pred = s.PRR.Content[ops.Pred];
      ops.DR_Rs1 = s.GPR.get(ops.OPS.STT.Ra);
      ops.DR_Rs2 = s.GPR.get(ops.OPS.STT.Rs1);
      // Has to be cleared before MW runs; with a 1 left in it, MW_store would take the store as
      // already done and skip it.
      ops.MW_Discard = 0;
    }
    void MW(simulator_t &s, instruction_data_t &ops) const override;

    // Returns false when the memory has not taken the value. The caller must then repeat the call
    // with the same arguments.
    virtual bool store(simulator_t &s, word_t address, word_t value) const = 0;
    /// The memory that store writes to, and the bytes it writes.
    virtual memory_t &store_memory(simulator_t &s) const = 0;
    virtual unsigned store_size() const = 0;

  protected:
    /// MW with the store f; the leaves pass their own, inline.
    template<typename F>
    static void MW_store(simulator_t &s, instruction_data_t &ops, F f)
    {
      // Keeps a repeated MW step from writing twice. That matters when the stage is held after
      // this store has already completed.
      if (!ops.DR_Pred || ops.MW_Discard)
        return;
      // Address and value both come from the record filled in EX, so a repeated attempt writes the
      // same data even if the registers have changed since. On failure MW_Discard stays 0 and the
      // stall brings the store back.
      if (!f(s, ops.EX_Address, ops.EX_Rs))
      {
        s.pipeline_stall(SMW);
        return;
      }
      if (!s.Debug_mem_address.empty())
        print_store(s, ops.EX_Address, ops.EX_Rs);
      ops.MW_Discard = 1;
    }
    /// The line of a watched address.
    static void print_store(const simulator_t &s, word_t address, word_t v);
  };

  /// A store of the low Size bytes of a register to memory M.
  template<unsigned Size, memory_kind_e M>
  class i_stt_kind_t : public i_stt_t
  {
  public:
    void EX(simulator_t &s, instruction_data_t &ops) const override
    {
      // Imm2 counts elements of Size bytes, as in loads: base 0x200 with Imm2 5 gives 0x20a for a
      // halfword store.
      ops.EX_Address = (word_t)((uword_t)read_GPR_EX(s, ops.DR_Rs1) +
                                (uword_t)ops.OPS.STT.Imm2 * Size);
      // The value is also read with forwarding, so a store right behind an ALU instruction writes
      // the new result. Right behind a load of the same register it writes the old value.
      ops.EX_Rs = read_GPR_EX(s, ops.DR_Rs2);
    }

    void MW(simulator_t &s, instruction_data_t &ops) const override
    {
      MW_store(s, ops, [this](simulator_t &s, word_t address, word_t v) {
        return i_stt_kind_t::store(s, address, v);
      });
    }

    bool store(simulator_t &s, word_t address, word_t value) const override
    {
      // As in load, alignment is checked first, so a misaligned address is reported before any
      // memory is asked or changed.
      if ((uword_t)address % Size != 0)
        simulation_exception_t::unaligned(address);
      memory_t &m = memory_of<M>(s);
      // Asks whether the write would have to wait before preparing it. This must come before the
      // data-cache shortcut too, which would otherwise write past the wait. Waited is set on each
      // path here that returns false.
      if (m.write_waits((uword_t)address, Size))
      {
        s.Waited = true;
        return false;
      }
      // The bytes are laid out with the highest first, matching how loads assemble them. For a
      // halfword store of 0x11223344 the shifts are 8 and 0, so buf holds 0x33 and 0x44 and the
      // upper half is dropped.
      byte_t buf[Size];
#pragma GCC unroll 4
      for (unsigned i = 0; i < Size; i++)
        buf[i] = (byte_t)((uword_t)value >> (8 * (Size - 1 - i)));
      // The counterpart of the shortcut in load. A true result from poke_plain means that the
      // store is complete, so the ordinary write must not follow; a false one falls through to it.
      if (M == MEM_DCACHE && s.Data_cache.Direct &&
          s.Data_cache.Direct->poke_plain((uword_t)address, buf, Size))
        return true;
      if (m.write(s, (uword_t)address, buf, Size))
        return true;
      s.Waited = true;
      return false;
    }
    // Together with store_size this tells a caller which memory, and how many bytes, a store will
    // touch without carrying it out. It must name the same memory that store uses, so both go
    // through memory_of<M>.
    memory_t &store_memory(simulator_t &s) const override
    {
      return memory_of<M>(s);
    }
    unsigned store_size() const override { return Size; }
  };

  // Stores need no signed and unsigned variants as loads do, because they only cut the register
  // down to its low bytes.
  class i_sws_t : public i_stt_kind_t<4, MEM_STACK> {};
  class i_swl_t : public i_stt_kind_t<4, MEM_LOCAL> {};
  class i_swc_t : public i_stt_kind_t<4, MEM_DCACHE> {};
  class i_swm_t : public i_stt_kind_t<4, MEM_MAIN> {};
  class i_shs_t : public i_stt_kind_t<2, MEM_STACK> {};
  class i_shl_t : public i_stt_kind_t<2, MEM_LOCAL> {};
  class i_shc_t : public i_stt_kind_t<2, MEM_DCACHE> {};
  class i_shm_t : public i_stt_kind_t<2, MEM_MAIN> {};
  class i_sbs_t : public i_stt_kind_t<1, MEM_STACK> {};
  class i_sbl_t : public i_stt_kind_t<1, MEM_LOCAL> {};
  class i_sbc_t : public i_stt_kind_t<1, MEM_DCACHE> {};
  class i_sbm_t : public i_stt_kind_t<1, MEM_MAIN> {};

  // ---------------------------------------------------------------------
  // Stack control.

  class i_stc_t : public i_pred_t
  {
  public:
    void EX(simulator_t &s, instruction_data_t &ops) const override;
    void MW(simulator_t &s, instruction_data_t &ops) const override;

    // The EX half of a stack-control operation. Besides its return value it hands back two results
    // through stack_spill and stack_top, so the caller has to keep all three.
    virtual word_t EX_cache(simulator_t &s, uword_t size,
                            uword_t &stack_spill,
                            uword_t &stack_top) const = 0;
    // The MW half, which carries out the operation on the stack cache. Its delta, new_spill and
    // new_top arguments are passed on to the cache unchanged.
    virtual bool MW_cache(simulator_t &s, uword_t size, word_t delta,
                          uword_t new_spill, uword_t new_top) const = 0;
    // Gives the size in bytes. The two operand forms differ in scaling, so this is the single
    // place where an immediate and a register size become the same unit.
    virtual uword_t read_size_EX(simulator_t &s,
                                 instruction_data_t &ops) const = 0;
  };

  class i_stci_t : public i_stc_t
  {
  public:
    udword_t cnt_imm8_offset = 0;

    void print(std::ostream &os, const instruction_data_t &ops,
               const symbol_map_t &symbols) const override;
    void print_operands(const simulator_t &s, std::ostream &os,
                        const instruction_data_t &ops,
                        const symbol_map_t &symbols) const override;
    void reset_stats() override { cnt_imm8_offset = 0; }
    void collect_stats(const simulator_t &s,
                       const instruction_data_t &ops) override;
    void print_stats(const simulator_t &s, std::ostream &os,
                     const symbol_map_t &symbols) const override;
    void DR(simulator_t &s, instruction_data_t &ops) const override
    {
      ops.DR_Pred = s.PRR.Content[ops.Pred];
      // ss and st are copied into the record together in DR, so the later steps have a matching
      // pair from one point in time.
      ops.DR_Ss = s.SPR.Content[ss];
      ops.DR_St = s.SPR.Content[st];
      ops.MW_Discard = 0;
    }
    uword_t read_size_EX(simulator_t &,
                         instruction_data_t &ops) const override
    {
      // The immediate counts words: Imm 3 means 12 bytes. The register form below takes its value
      // as it stands, so the same size needs 12 in the register.
      return (uword_t)ops.OPS.STCi.Imm * 4;
    }
  };

  class i_stcr_t : public i_stc_t
  {
  public:
    void print(std::ostream &os, const instruction_data_t &ops,
               const symbol_map_t &symbols) const override;
    void print_operands(const simulator_t &s, std::ostream &os,
                        const instruction_data_t &ops,
                        const symbol_map_t &symbols) const override;
    GPR_e get_src1_reg(const instruction_data_t &ops) const override
    {
      return ops.OPS.STCr.Rs;
    }
    void DR(simulator_t &s, instruction_data_t &ops) const override
    {
      ops.DR_Pred = s.PRR.Content[ops.Pred];
      ops.DR_Ss = s.SPR.Content[ss];
      ops.DR_St = s.SPR.Content[st];
      ops.MW_Discard = 0;
      ops.DR_Rs1 = s.GPR.get(ops.OPS.STCr.Rs);
    }
    uword_t read_size_EX(simulator_t &s,
                         instruction_data_t &ops) const override
    {
      // Read with forwarding, so a size computed by the bundle directly in front is already seen.
      // It is not multiplied by 4, unlike the immediate.
      return (uword_t)read_GPR_EX(s, ops.DR_Rs1);
    }
  };

  /// Which stack-cache operation a stack-control instruction performs.
  enum stack_op_e
  {
    STC_RESERVE,
    STC_ENSURE,
    STC_FREE,
    STC_SPILL
  };

  /// The stack-cache steps of one operation.
  template<typename Base, stack_op_e Op>
  class i_stc_op_t : public Base
  {
  public:
    // Op is a template constant, so only one branch remains in each instance. The default case is
    // the spill operation; a new enumerator needs a case of its own both here and in MW_cache, or
    // it would be treated as a spill.
    word_t EX_cache(simulator_t &s, uword_t size, uword_t &stack_spill,
                    uword_t &stack_top) const override
    {
      stack_cache_t &c = s.Stack_cache;
      switch (Op)
      {
        case STC_RESERVE:
          return c.prepare_reserve(s, size, stack_spill, stack_top);
        case STC_ENSURE:
          return c.prepare_ensure(s, size, stack_spill, stack_top);
        case STC_FREE:
          return c.prepare_free(s, size, stack_spill, stack_top);
        default:
          return c.prepare_spill(s, size, stack_spill, stack_top);
      }
    }
    // Must select the same operation as EX_cache, since its arguments are the values prepared for
    // that operation.
    bool MW_cache(simulator_t &s, uword_t size, word_t delta,
                  uword_t new_spill, uword_t new_top) const override
    {
      stack_cache_t &c = s.Stack_cache;
      switch (Op)
      {
        case STC_RESERVE: return c.reserve(s, size, delta, new_spill, new_top);
        case STC_ENSURE: return c.ensure(s, size, delta, new_spill, new_top);
        case STC_FREE: return c.free(s, size, delta, new_spill, new_top);
        default: return c.spill(s, size, delta, new_spill, new_top);
      }
    }
  };

  // Reserve and free exist only with an immediate size, while ensure and spill also have a
  // register form. The base argument chooses where the size comes from, the second argument what
  // is done with it.
  class i_sres_t : public i_stc_op_t<i_stci_t, STC_RESERVE> {};
  class i_sens_t : public i_stc_op_t<i_stci_t, STC_ENSURE> {};
  class i_sfree_t : public i_stc_op_t<i_stci_t, STC_FREE> {};
  class i_sspill_t : public i_stc_op_t<i_stci_t, STC_SPILL> {};
  class i_sensr_t : public i_stc_op_t<i_stcr_t, STC_ENSURE> {};
  class i_sspillr_t : public i_stc_op_t<i_stcr_t, STC_SPILL> {};

  // ---------------------------------------------------------------------
  // Control flow.

  class i_cfl_t : public i_pred_t
  {
  public:
    void print_operands(const simulator_t &s, std::ostream &os,
                        const instruction_data_t &ops,
                        const symbol_map_t &symbols) const override;
    bool is_flow_control() const override { return true; }
    void DR(simulator_t &s, instruction_data_t &ops) const override
    {
      ops.DR_Pred = s.PRR.Content[ops.Pred];
      // Marks a call or return as not yet reported. push_dbgstack tests it, so a value left over
      // from before would keep the call out of the shadow stack and the profile.
      ops.MW_Initialized = 0;
    }

    // Offsets are in bytes from the start of a method, and get_PC is the inverse: base 0x1000 and
    // pc 0x1010 give offset 0x10, and adding the base gives 0x1010 back.
    static uword_t get_offset(uword_t base, uword_t pc) { return pc - base; }
    static uword_t get_PC(uword_t base, uword_t offset)
    {
      return base + offset;
    }

    /// Return point r into the base and offset registers, unless MW stalls.
    static void store_return_address(simulator_t &s, uword_t r, SPR_e base,
                                     SPR_e offset)
    {
      // A stalled MW runs again, so the registers are written only on the pass that goes through.
      if (s.is_stalling(SMW))
        return;
      // r is expressed relative to the current BASE, so this has to happen while BASE still names
      // the method that contains r, before control moves to the target.
      s.SPR.Content[base] = (word_t)s.BASE;
      s.SPR.Content[offset] = (word_t)get_offset(s.BASE, r);
    }
    /// Report the call to the shadow stack and the profile, once.
    static void push_dbgstack(simulator_t &s, instruction_data_t &ops,
                              uword_t r, uword_t target)
    {
      // Two reasons to do nothing: the call was reported on an earlier pass, or MW is stalled and
      // will come back. The test is kept apart from report_call so that repeated passes stay
      // cheap.
      if (ops.MW_Initialized || s.is_stalling(SMW))
        return;
      report_call(s, ops, r, target);
    }
    /// Report the return to the profile and the shadow stack, once; false
    /// when it had been reported already.
    static bool pop_dbgstack(simulator_t &s, instruction_data_t &ops);
    /// Enter the method at base from the given offset, or stall.
    static void fetch_and_dispatch(simulator_t &s, uword_t base,
                                   uword_t address);

  protected:
    /// The part of push_dbgstack that runs once per call.
    static void report_call(simulator_t &s, instruction_data_t &ops,
                            uword_t r, uword_t target);
    /// Mnemonic with the "nd" suffix for the non-delayed form, then sep.
    static void print_mnemonic(std::ostream &os, const instruction_data_t &ops,
                               const char *name, word_t d, const char *sep);
  };

  class i_cflri_t : public i_cfl_t
  {
  public:
    void DR(simulator_t &s, instruction_data_t &ops) const override
    {
      ops.DR_Pred = s.PRR.Content[ops.Pred];
      ops.MW_Initialized = 0;
    }

  protected:
    static void print_return_operands(std::ostream &os,
                                      const instruction_data_t &ops,
                                      const symbol_map_t &symbols,
                                      SPR_e base, SPR_e offset);
  };

  class i_cflrs_t : public i_cfl_t
  {
  public:
    void print_operands(const simulator_t &s, std::ostream &os,
                        const instruction_data_t &ops,
                        const symbol_map_t &symbols) const override;
    GPR_e get_src1_reg(const instruction_data_t &ops) const override
    {
      return ops.OPS.CFLrs.Rs;
    }
    // Replaces the inherited DR, so it has to repeat the guard and MW_Initialized steps before
    // adding the read of the target register.
    void DR(simulator_t &s, instruction_data_t &ops) const override
    {
      ops.DR_Pred = s.PRR.Content[ops.Pred];
      ops.MW_Initialized = 0;
      ops.DR_Rs1 = s.GPR.get(ops.OPS.CFLrs.Rs);
    }
  };

  class i_cflrt_t : public i_cfl_t
  {
  public:
    void print_operands(const simulator_t &s, std::ostream &os,
                        const instruction_data_t &ops,
                        const symbol_map_t &symbols) const override;
    GPR_e get_src1_reg(const instruction_data_t &ops) const override
    {
      return ops.OPS.CFLrt.Rs1;
    }
    GPR_e get_src2_reg(const instruction_data_t &ops) const override
    {
      return ops.OPS.CFLrt.Rs2;
    }
    void DR(simulator_t &s, instruction_data_t &ops) const override
    {
      ops.DR_Pred = s.PRR.Content[ops.Pred];
      ops.MW_Initialized = 0;
      // For the branch built on this class, the first register is the method base and the second
      // the offset within it; EX adds them.
      ops.DR_Rs1 = s.GPR.get(ops.OPS.CFLrt.Rs1);
      ops.DR_Rs2 = s.GPR.get(ops.OPS.CFLrt.Rs2);
    }
  };

  // The MW steps of calls, returns, cache-fill branches, traps and
  // interrupts need the instruction cache, the exception unit, the debug
  // stack and the profile; they come with the core.

  class i_call_t : public i_cfl_t
  {
  public:
    void print(std::ostream &os, const instruction_data_t &ops,
               const symbol_map_t &symbols) const override;
    bool is_call() const override { return true; }
    // Calls redirect the fetch in MW, which gives three slots in the delayed form; branches that
    // redirect in EX have two. With D clear, no following bundle counts as a delay slot.
    unsigned get_delay_slots(const instruction_data_t &ops) const override
    {
      return ops.OPS.CFLi.D ? 3 : 0;
    }
    unsigned get_intr_delay_slots(const instruction_data_t &) const override
    {
      return 3;
    }
    void EX(simulator_t &, instruction_data_t &ops) const override
    {
      // The immediate is an absolute address in words: 0x400 means byte address 0x1000. It is not
      // relative to the address of the call.
      ops.EX_Address = (word_t)(ops.OPS.CFLi.UImm * 4);
    }
    void MW(simulator_t &s, instruction_data_t &ops) const override
    {
      // D is passed as an argument because the two call forms keep it in different records, CFLi
      // here and CFLrs in i_callr_t. do_call must therefore not look for it in ops itself.
      do_call(s, ops, ops.OPS.CFLi.D);
    }

    /// The MW step of both call forms.
    static void do_call(simulator_t &s, instruction_data_t &ops, word_t d);
  };

  class i_br_t : public i_cfl_t
  {
  public:
    udword_t cnt_imm8_jump = 0;

    void print(std::ostream &os, const instruction_data_t &ops,
               const symbol_map_t &symbols) const override;
    unsigned get_delay_slots(const instruction_data_t &ops) const override
    {
      return ops.OPS.CFLi.D ? 2 : 0;
    }
    unsigned get_intr_delay_slots(const instruction_data_t &) const override
    {
      return 2;
    }
    void reset_stats() override { cnt_imm8_jump = 0; }
    void collect_stats(const simulator_t &s,
                       const instruction_data_t &ops) override;
    void print_stats(const simulator_t &s, std::ostream &os,
                     const symbol_map_t &symbols) const override;
    void EX(simulator_t &s, instruction_data_t &ops) const override
    {
      // The target is relative to the address of the branch itself, in words: at 0x1000 an Imm of
      // -2 gives 0xff8, the unsigned sum wrapping as needed.
      ops.EX_Address = (word_t)(ops.Address + (uword_t)ops.OPS.CFLi.Imm * 4);
      if (ops.DR_Pred)
      {
        // Only nPC changes. BASE stays as it is, so this branch moves within the current method
        // and does not go through fetch_and_dispatch.
        s.nPC = (uword_t)ops.EX_Address;
        // In the delayed form the bundles already fetched behind the branch are its delay slots
        // and must run. In the other form they must not take effect, so they are flushed.
        if (!ops.OPS.CFLi.D)
          s.pipeline_flush(SEX);
      }
    }
  };

  class i_brcf_t : public i_cfl_t
  {
  public:
    udword_t cnt_imm8_jump = 0;

    void print(std::ostream &os, const instruction_data_t &ops,
               const symbol_map_t &symbols) const override;
    unsigned get_delay_slots(const instruction_data_t &ops) const override
    {
      return ops.OPS.CFLi.D ? 3 : 0;
    }
    unsigned get_intr_delay_slots(const instruction_data_t &) const override
    {
      return 3;
    }
    void reset_stats() override { cnt_imm8_jump = 0; }
    void collect_stats(const simulator_t &s,
                       const instruction_data_t &ops) override;
    void print_stats(const simulator_t &s, std::ostream &os,
                     const symbol_map_t &symbols) const override;
    void EX(simulator_t &, instruction_data_t &ops) const override
    {
      // The target is the start of a method, so base and address are the same and the offset is 0.
      // The immediate is an absolute word address, as in a call.
      ops.EX_Base = ops.EX_Address = (word_t)(ops.OPS.CFLi.UImm * 4);
      ops.EX_Offset = 0;
    }
    void MW(simulator_t &s, instruction_data_t &ops) const override
    {
      // Shared with i_brcfr_t, which keeps its D flag in CFLrt; hence the separate argument.
      do_brcf(s, ops, ops.OPS.CFLi.D);
    }

    /// The MW step of both cache-fill branch forms.
    static void do_brcf(simulator_t &s, instruction_data_t &ops, word_t d);
  };

  class i_trap_t : public i_cfl_t
  {
  public:
    void print(std::ostream &os, const instruction_data_t &ops,
               const symbol_map_t &symbols) const override;
    unsigned get_delay_slots(const instruction_data_t &) const override
    {
      return 0;
    }
    unsigned get_intr_delay_slots(const instruction_data_t &) const override
    {
      return 3;
    }
    void DR(simulator_t &s, instruction_data_t &ops) const override
    {
      ops.DR_Pred = s.PRR.Content[ops.Pred];
      ops.MW_Initialized = 0;
      // Set once the exception unit has entered the handler's mode.
      ops.MW_Discard = 0;
    }
    void EX(simulator_t &s, instruction_data_t &ops) const override;
    void MW(simulator_t &s, instruction_data_t &ops) const override;
  };

  /// Returns through a base and an offset special register.
  template<SPR_e Base, SPR_e Offset>
  class i_return_t : public i_cflri_t
  {
  public:
    void print_operands(const simulator_t &, std::ostream &os,
                        const instruction_data_t &ops,
                        const symbol_map_t &symbols) const override
    {
      print_return_operands(os, ops, symbols, Base, Offset);
    }
    bool is_return() const override { return true; }
    unsigned get_delay_slots(const instruction_data_t &ops) const override
    {
      return ops.OPS.CFLri.D ? 3 : 0;
    }
    unsigned get_intr_delay_slots(const instruction_data_t &) const override
    {
      return 3;
    }
    void EX(simulator_t &s, instruction_data_t &ops) const override
    {
      // The special registers are read here and not in DR, and nothing is forwarded: the return
      // uses what they hold when it reaches EX. Base and offset are kept apart as well as summed,
      // so that MW has the method base and not just the final address. Base 0x1000 with offset
      // 0x10 gives 0x1010.
      ops.EX_Base = s.SPR.Content[Base];
      ops.EX_Offset = s.SPR.Content[Offset];
      ops.EX_Address = (word_t)((uword_t)ops.EX_Base + (uword_t)ops.EX_Offset);
    }
  };

  // Returns through srb and sro, the other return class through sxb and sxo. Delay slots and EX
  // are common to both; the registers, the printed form and the MW step differ.
  class i_ret_t : public i_return_t<srb, sro>
  {
  public:
    void print(std::ostream &os, const instruction_data_t &ops,
               const symbol_map_t &symbols) const override;
    void MW(simulator_t &s, instruction_data_t &ops) const override;
  };

  class i_xret_t : public i_return_t<sxb, sxo>
  {
  public:
    void print(std::ostream &os, const instruction_data_t &ops,
               const symbol_map_t &symbols) const override;
    void MW(simulator_t &s, instruction_data_t &ops) const override;
  };

  class i_callr_t : public i_cflrs_t
  {
  public:
    void print(std::ostream &os, const instruction_data_t &ops,
               const symbol_map_t &symbols) const override;
    bool is_call() const override { return true; }
    unsigned get_delay_slots(const instruction_data_t &ops) const override
    {
      return ops.OPS.CFLrs.D ? 3 : 0;
    }
    unsigned get_intr_delay_slots(const instruction_data_t &) const override
    {
      return 3;
    }
    void EX(simulator_t &s, instruction_data_t &ops) const override
    {
      // The register holds a byte address and is used as it stands, unlike the immediate of
      // i_call_t, which is multiplied by 4. Forwarding lets the address come from the bundle
      // directly in front.
      ops.EX_Address = read_GPR_EX(s, ops.DR_Rs1);
    }
    void MW(simulator_t &s, instruction_data_t &ops) const override
    {
      i_call_t::do_call(s, ops, ops.OPS.CFLrs.D);
    }
  };

  class i_brr_t : public i_cflrs_t
  {
  public:
    void print(std::ostream &os, const instruction_data_t &ops,
               const symbol_map_t &symbols) const override;
    unsigned get_delay_slots(const instruction_data_t &ops) const override
    {
      return ops.OPS.CFLrs.D ? 2 : 0;
    }
    unsigned get_intr_delay_slots(const instruction_data_t &) const override
    {
      return 2;
    }
    void EX(simulator_t &s, instruction_data_t &ops) const override
    {
      // The register gives an absolute byte address, neither scaled nor relative to the branch,
      // unlike the immediate form. The rest matches i_br_t: the guard decides whether nPC changes,
      // and only the non-delayed form flushes.
      ops.EX_Address = read_GPR_EX(s, ops.DR_Rs1);
      if (ops.DR_Pred)
      {
        s.nPC = (uword_t)ops.EX_Address;
        if (!ops.OPS.CFLrs.D)
          s.pipeline_flush(SEX);
      }
    }
  };

  class i_brcfr_t : public i_cflrt_t
  {
  public:
    void print(std::ostream &os, const instruction_data_t &ops,
               const symbol_map_t &symbols) const override;
    unsigned get_delay_slots(const instruction_data_t &ops) const override
    {
      return ops.OPS.CFLrt.D ? 3 : 0;
    }
    unsigned get_intr_delay_slots(const instruction_data_t &) const override
    {
      return 3;
    }
    void EX(simulator_t &s, instruction_data_t &ops) const override
    {
      // Base and offset come from two registers, so this form can enter a method at a point other
      // than its start, where the immediate form always uses offset 0. Both are byte values and
      // are read with forwarding.
      ops.EX_Base = read_GPR_EX(s, ops.DR_Rs1);
      ops.EX_Offset = read_GPR_EX(s, ops.DR_Rs2);
      ops.EX_Address = (word_t)((uword_t)ops.EX_Base + (uword_t)ops.EX_Offset);
    }
    void MW(simulator_t &s, instruction_data_t &ops) const override
    {
      i_brcf_t::do_brcf(s, ops, ops.OPS.CFLrt.D);
    }
  };

  /// Pseudo-instruction that ends the simulation with r1 as exit code.
  class i_halt_t : public i_cfl_t
  {
  public:
    // Sets its own ID and Name, as it is a pseudo-instruction. Its ID is negative and differs from
    // the -1 of i_intr_t, so the two can be told apart.
    i_halt_t()
    {
      ID = -2;
      Name = "halt";
    }
    void print(std::ostream &os, const instruction_data_t &ops,
               const symbol_map_t &symbols) const override;
    // Fixed at 3, because this class reads no D flag.
    unsigned get_delay_slots(const instruction_data_t &) const override
    {
      return 3;
    }
    unsigned get_intr_delay_slots(const instruction_data_t &) const override
    {
      return 3;
    }
    void MW(simulator_t &s, instruction_data_t &) const override
    {
      // Ends the run in MW and not earlier, so that r1 holds what the bundles in front have
      // committed. The guard is not tested: once a halt reaches MW it takes effect.
      simulation_exception_t::halt((uword_t)s.GPR.Content[r1]);
    }
  };

  /// Pseudo-instruction that enters an interrupt handler.
  class i_intr_t : public i_cfl_t
  {
  public:
    i_intr_t()
    {
      ID = -1;
      Name = "intr";
    }
    void print(std::ostream &os, const instruction_data_t &ops,
               const symbol_map_t &symbols) const override;
    unsigned get_delay_slots(const instruction_data_t &) const override
    {
      return 0;
    }
    unsigned get_intr_delay_slots(const instruction_data_t &) const override
    {
      return 3;
    }
    void EX(simulator_t &, instruction_data_t &ops) const override
    {
      // Here UImm is already a byte address and is not multiplied by 4, unlike in calls and
      // cache-fill branches, although the same CFLi record is used. Whoever builds this
      // instruction has to fill it accordingly.
      ops.EX_Address = (word_t)ops.OPS.CFLi.UImm;
      ops.MW_Initialized = 0;
    }
    void MW(simulator_t &s, instruction_data_t &ops) const override;
  };
}

#endif // KORVO_INSTRUCTIONS_H
