// Base class of all instructions and the per-instance instruction record.
#ifndef KORVO_INSTRUCTION_H
#define KORVO_INSTRUCTION_H

#include "basic-types.h"
#include "registers.h"

#include <ostream>

namespace korvo
{
  class simulator_t;
  class symbol_map_t;
  class instruction_data_t;

  /// A stage operation bound to its class, called by the cycle loop.
  typedef void (*stage_op_t)(simulator_t &s, instruction_data_t &ops);

  /// The stage operations of a bubble (nothing) and the ones that call the
  /// instruction's virtual operations.
  void stage_nothing(simulator_t &, instruction_data_t &);
  void stage_call_DR(simulator_t &s, instruction_data_t &ops);
  void stage_call_EX(simulator_t &s, instruction_data_t &ops);
  void stage_call_MW(simulator_t &s, instruction_data_t &ops);

  /// The stage operations of a bundle of two: those of slot 0, then those
  /// of slot 1 (ops is the record of slot 0, the next one that of slot 1).
  void stage_pair_DR(simulator_t &s, instruction_data_t &ops);
  void stage_pair_EX(simulator_t &s, instruction_data_t &ops);
  void stage_pair_MW(simulator_t &s, instruction_data_t &ops);

  /// Fetch and retirement counts of one instruction in one slot.
  struct instruction_stat_t
  {
    // 64-bit: long runs pass 2^32 bundles.
    udword_t Num_fetched = 0;
    /// Right before Num_retired: retirement picks one of the two by the
    /// guard's value.
    udword_t Num_discarded = 0;
    udword_t Num_retired = 0;

    void reset() { Num_fetched = Num_retired = Num_discarded = 0; }
  };

  /// One object per instruction-table entry; shared by all its instances.
  class instruction_t
  {
  public:
    /// Index in the instruction table; negative for internal
    /// pseudo-instructions.
    int ID;
    /// The mnemonic.
    const char *Name;
    /// is_load(), set by the decoder: the cycle loop reads it every cycle.
    bool Load = false;
    /// Set by the decoder for the stores of registers to memory.
    bool Store = false;
    /// Set by the decoder where DR and EX only compute the record's latches
    /// (and a comparison's predicate) from the record, the registers and
    /// the forwarding entries: running them again in a stalled cycle that
    /// repeats the last one changes nothing.
    bool Repeatable = false;
    /// DR, EX and MW as the cycle loop calls them; the decoder binds them
    /// to the leaf class, others call the virtual operations.
    stage_op_t Stage_DR = stage_call_DR;
    stage_op_t Stage_EX = stage_call_EX;
    stage_op_t Stage_MW = stage_call_MW;
    /// Row or column of the table of bundles whose two operations run
    /// each stage in one call; -1 for the others.
    int Pair_index = -1;

    instruction_t() : ID(0), Name("") {}
    virtual ~instruction_t() {}

    virtual void print(std::ostream &os, const instruction_data_t &ops,
                       const symbol_map_t &symbols) const = 0;

    virtual void print_operands(const simulator_t &s, std::ostream &os,
                                const instruction_data_t &ops,
                                const symbol_map_t &symbols) const = 0;

    virtual bool is_flow_control() const = 0;
    virtual bool is_call() const { return false; }
    virtual bool is_return() const { return false; }
    virtual bool is_load() const { return false; }
    virtual bool is_store() const { return false; }

    virtual unsigned get_delay_slots(const instruction_data_t &ops) const = 0;
    virtual unsigned get_intr_delay_slots(
        const instruction_data_t &ops) const = 0;

    virtual GPR_e get_dst_reg(const instruction_data_t &) const { return r0; }
    virtual GPR_e get_src1_reg(const instruction_data_t &) const { return r0; }
    virtual GPR_e get_src2_reg(const instruction_data_t &) const { return r0; }

    virtual void reset_stats() {}
    virtual void collect_stats(const simulator_t &,
                               const instruction_data_t &) {}
    virtual void print_stats(const simulator_t &, std::ostream &,
                             const symbol_map_t &) const {}

    virtual void DR(simulator_t &s, instruction_data_t &ops) const = 0;
    virtual void EX(simulator_t &s, instruction_data_t &ops) const = 0;
    virtual void MW(simulator_t &s, instruction_data_t &ops) const = 0;
  };

  /// One instruction instance, copied by value between pipeline stages.
  class instruction_data_t
  {
  public:
    /// The instruction; null for a bubble.
    const instruction_t *I;
    /// The stage operations the cycle loop calls on slot 0, for the whole
    /// bundle; stage_nothing for a bubble. Not read of slot 1: a fetch
    /// leaves Stage_EX and Stage_MW of slot 1 as they are.
    stage_op_t Stage_DR;
    stage_op_t Stage_EX;
    stage_op_t Stage_MW;
    /// The counts of the instruction in its slot; null for bubbles and
    /// internal pseudo-instructions.
    instruction_stat_t *Stat;
    /// Address of the bundle holding the instance.
    uword_t Address;
    /// Guard predicate.
    PRR_e Pred;

    /// Decoded operands, one group per format.
    union
    {
      struct { GPR_e Rd; GPR_e Rs1; word_t Imm2; } ALUil;
      struct { GPR_e Rd; GPR_e Rs1; GPR_e Rs2; } ALUr;
      struct { GPR_e Rs1; GPR_e Rs2; } ALUm;
      struct { PRR_e Pd; GPR_e Rs1; GPR_e Rs2; } ALUc;
      struct { PRR_e Pd; GPR_e Rs1; word_t Imm; } ALUci;
      struct { PRR_e Pd; PRR_e Ps1; PRR_e Ps2; } ALUp;
      struct { GPR_e Rd; GPR_e Rs1; word_t Imm; PRR_e Ps; } ALUb;
      struct { word_t Imm; } SPCn;
      struct { SPR_e Sd; GPR_e Rs1; } SPCt;
      struct { GPR_e Rd; SPR_e Ss; } SPCf;
      struct { GPR_e Rd; GPR_e Ra; word_t Imm; } LDT;
      struct { GPR_e Ra; GPR_e Rs1; word_t Imm2; } STT;
      struct { word_t Imm; } STCi;
      struct { GPR_e Rs; } STCr;
      struct { word_t D; word_t Imm; uword_t UImm; } CFLi;
      struct { word_t D; } CFLri;
      struct { word_t D; GPR_e Rs; } CFLrs;
      struct { word_t D; GPR_e Rs1; GPR_e Rs2; } CFLrt;
    } OPS;

    // Latches that each instruction writes before it reads them: a fetch
    // leaves them as they are.
    word_t DR_Imm;
    word_t DR_Ss;
    word_t DR_St;
    GPR_op_t DR_Rs1;
    GPR_op_t DR_Rs2;
    GPR_op_t DR_Base;
    GPR_op_t DR_Offset;

    word_t EX_result;
    word_t EX_mull;
    word_t EX_mulh;
    word_t EX_Ss;
    word_t EX_St;
    word_t EX_Rs;
    word_t EX_Base;
    word_t EX_Offset;

    // Latches read before the stages write them (by the printing, the
    // forwarding and the second run of MW): a fetch sets them to zero.
    bit_t DR_Ps1;
    bit_t DR_Ps2;
    bit_t DR_Pred;
    GPR_by_pass_t GPR_EX_Rd;
    word_t EX_Address;

    word_t MW_Discard;
    word_t MW_Initialized;

    /// A bubble.
    instruction_data_t();

    /// An instruction without operands.
    instruction_data_t(const instruction_t &i, PRR_e pred);

    static instruction_data_t mk_ALUil(const instruction_t &i, PRR_e pred,
                                       GPR_e rd, GPR_e rs1, word_t imm2);
    static instruction_data_t mk_ALUr(const instruction_t &i, PRR_e pred,
                                      GPR_e rd, GPR_e rs1, GPR_e rs2);
    static instruction_data_t mk_ALUm(const instruction_t &i, PRR_e pred,
                                      GPR_e rs1, GPR_e rs2);
    static instruction_data_t mk_ALUc(const instruction_t &i, PRR_e pred,
                                      PRR_e pd, GPR_e rs1, GPR_e rs2);
    static instruction_data_t mk_ALUci(const instruction_t &i, PRR_e pred,
                                       PRR_e pd, GPR_e rs1, uword_t imm);
    static instruction_data_t mk_ALUp(const instruction_t &i, PRR_e pred,
                                      PRR_e pd, PRR_e ps1, PRR_e ps2);
    static instruction_data_t mk_ALUb(const instruction_t &i, PRR_e pred,
                                      GPR_e rd, GPR_e rs1, uword_t imm,
                                      PRR_e ps);
    static instruction_data_t mk_SPCn(const instruction_t &i, PRR_e pred,
                                      word_t imm);
    static instruction_data_t mk_SPCt(const instruction_t &i, PRR_e pred,
                                      SPR_e sd, GPR_e rs1);
    static instruction_data_t mk_SPCf(const instruction_t &i, PRR_e pred,
                                      GPR_e rd, SPR_e ss);
    static instruction_data_t mk_LDT(const instruction_t &i, PRR_e pred,
                                     GPR_e rd, GPR_e ra, word_t imm);
    static instruction_data_t mk_STT(const instruction_t &i, PRR_e pred,
                                     GPR_e ra, GPR_e rs1, word_t imm2);
    static instruction_data_t mk_STCi(const instruction_t &i, PRR_e pred,
                                      word_t imm);
    static instruction_data_t mk_STCr(const instruction_t &i, PRR_e pred,
                                      GPR_e rs);
    static instruction_data_t mk_CFLi(const instruction_t &i, PRR_e pred,
                                      word_t d, word_t imm, uword_t uimm);
    static instruction_data_t mk_CFLri(const instruction_t &i, PRR_e pred,
                                       word_t d);
    static instruction_data_t mk_CFLrs(const instruction_t &i, PRR_e pred,
                                       word_t d, GPR_e rs);
    static instruction_data_t mk_CFLrt(const instruction_t &i, PRR_e pred,
                                       word_t d, GPR_e rs1, GPR_e rs2);
    static instruction_data_t mk_HLT(const instruction_t &i);

    void DR(simulator_t &s)
    {
      if (I)
        I->DR(s, *this);
    }

    void EX(simulator_t &s)
    {
      if (I)
        I->EX(s, *this);
    }

    void MW(simulator_t &s)
    {
      if (I)
        I->MW(s, *this);
    }

    void print(std::ostream &os, const symbol_map_t &symbols) const
    {
      if (I)
        I->print(os, *this, symbols);
    }

    void print_operands(const simulator_t &s, std::ostream &os,
                        const symbol_map_t &symbols) const
    {
      if (I)
        I->print_operands(s, os, *this, symbols);
    }
  };
}

#endif // KORVO_INSTRUCTION_H
