/*
 * Gives the instruction classes their disassembly, operand traces and usage counters, and many of
 * them their pipeline steps. The steps pass values on in the instruction_data_t record, so
 * print_operands shows sensible values only after they have run. An MW step that cannot finish
 * stalls SMW and is run again, so work that must happen once is guarded by MW_Initialized or
 * MW_Discard. Entering a method changes BASE and nPC only in a cycle without a stall, and the call
 * must be reported before that.
 */
#include "instructions.h"

#include "instr-cache.h"

#include <boost/format.hpp>

#include <algorithm>
#include <iostream>

namespace korvo
{
  // -------------------------------------------------------------------
  // Printing helpers.

  void i_pred_t::printPred(std::ostream &os, PRR_e p, bool bare)
  {
    // The low three bits are the register number and bit 3 means negated: 9 gives !p1 in bare form
    // and (!p1) as a prefix. For p0 six blanks are written, the width of the prefix, so that
    // mnemonics stay aligned.
    unsigned n = (unsigned)p & 7;
    bool neg = ((unsigned)p & 8) != 0;
    if (bare)
      os << (neg ? "!" : "") << "p" << n;
    else if (p == p0)
      os << "      ";
    else
      os << boost::format("(%1%p%2%) ") % (neg ? "!" : " ") % n;
  }

  void i_pred_t::printGPReg(std::ostream &os, const char *prefix, GPR_e r,
                            word_t v)
  {
    // The cast makes a negative value print as its bit pattern, so -1 appears as ffffffff.
    os << boost::format("%1%r%2$-2d = %3$08x") % prefix % (unsigned)r
          % (uword_t)v;
  }

  void i_pred_t::printSPReg(std::ostream &os, const char *prefix, SPR_e r,
                            word_t v)
  {
    os << boost::format("%1%s%2$-2d = %3$08x") % prefix % (unsigned)r
          % (uword_t)v;
  }

  void i_pred_t::printPPReg(std::ostream &os, const char *prefix, PRR_e p,
                            bool v)
  {
    os << boost::format("%1%p%2% = %3$1u") % prefix % (unsigned)p
          % (unsigned)v;
  }

  void i_pred_t::printSymbol(std::ostream &os, const char *prefix,
                             word_t value, const symbol_map_t &symbols)
  {
    // A value without a symbol prints nothing at all, not even the prefix.
    std::string s = symbols.find(value);
    if (!s.empty())
      os << prefix << ": " << s;
  }

  static void print_addr(std::ostream &os, word_t address,
                         const symbol_map_t &symbols)
  {
    os << boost::format(" addr: %1$08x ") % (uword_t)address;
    symbols.print(os, address, false);
  }

  // -------------------------------------------------------------------
  // ALU.

  void i_aluil_t::print_aluil(std::ostream &os, const instruction_data_t &ops,
                              const symbol_map_t &symbols,
                              const char *mnemonic) const
  {
    printPred(os, ops.Pred);
    os << boost::format("%1% r%2% = r%3%, %4%") % mnemonic
          % (unsigned)ops.OPS.ALUil.Rd % (unsigned)ops.OPS.ALUil.Rs1
          % ops.OPS.ALUil.Imm2;
    // The immediate may be an address, so it is also looked up as a symbol.
    symbols.print(os, ops.OPS.ALUil.Imm2, false);
  }

  void i_aluil_t::print_operands(const simulator_t &s, std::ostream &os,
                                 const instruction_data_t &ops,
                                 const symbol_map_t &symbols) const
  {
    // The result has to be zero as well, so an operation on r0 and 0 that yields something else is
    // still printed in full.
    if (ops.OPS.ALUil.Rd == r0 && ops.OPS.ALUil.Rs1 == r0 &&
        ops.EX_result == 0 && ops.OPS.ALUil.Imm2 == 0)
    {
      os << "nop";
      return;
    }
    printGPReg(os, "out: ", ops.OPS.ALUil.Rd, ops.EX_result);
    printGPReg(os, " in: ", ops.OPS.ALUil.Rs1, ops.DR_Rs1, s);
    printSymbol(os, " imm", ops.OPS.ALUil.Imm2, symbols);
  }

  void i_aluil_t::reset_stats()
  {
    cnt_short_imm = cnt_short_loads = cnt_nops = cnt_inplace_imm5 = 0;
    cnt_imm5_loads = cnt_inplace_imm4 = cnt_imm4_loads = cnt_zero = 0;
  }

  void i_aluil_t::collect_stats(const simulator_t &,
                                const instruction_data_t &ops)
  {
    GPR_e rd = ops.OPS.ALUil.Rd, rs1 = ops.OPS.ALUil.Rs1;
    word_t imm = ops.OPS.ALUil.Imm2;

    // The order of the tests decides the class, and the narrowest one comes first. Under p0, r3 =
    // r3, 10 counts as in-place Imm4, the same with 20 as in-place Imm5 and with 100 as a short
    // immediate, while r5 = r0, 20 is an Imm5 load. A nop is counted whatever its predicate, and
    // immediates above 4095 are not counted.
    if (rd == r0 && rs1 == r0 && imm == 0)
      cnt_nops++;
    else if (ops.Pred != p0)
    {
      // Predicated instructions are sorted only by load or non-load; the Imm4 and Imm5 classes are
      // kept for p0.
      if (imm <= 4095)
        (rs1 == r0 ? cnt_short_loads : cnt_short_imm)++;
    }
    else if (rs1 == r0 && imm <= 15)
      cnt_imm4_loads++;
    else if (rs1 == rd && imm <= 15)
      cnt_inplace_imm4++;
    else if (rs1 == r0)
    {
      if (imm <= 31)
        cnt_imm5_loads++;
      else if (imm <= 4095)
        cnt_short_loads++;
    }
    else if (rs1 == rd && imm <= 31)
      cnt_inplace_imm5++;
    else if (imm == 0)
      cnt_zero++;
    else if (imm <= 4095)
      cnt_short_imm++;
  }

  void i_aluil_t::print_stats(const simulator_t &, std::ostream &os,
                              const symbol_map_t &) const
  {
    if (cnt_nops)
      os << "NOPs: " << cnt_nops;
    // If one of these counters is set, the whole group is printed, zeros included; a class that
    // was never executed prints nothing.
    if (cnt_inplace_imm4 || cnt_imm4_loads || cnt_inplace_imm5 ||
        cnt_imm5_loads || cnt_short_loads || cnt_zero || cnt_short_imm)
    {
      if (cnt_nops)
        os << ", ";
      os << "Inplace Imm4: " << cnt_inplace_imm4
         << ", Load Imm4: " << cnt_imm4_loads
         << ", Inplace Imm5: " << cnt_inplace_imm5
         << ", Load Imm5: " << cnt_imm5_loads
         << ", Short Load Imm: " << cnt_short_loads
         << ", Zero Imm: " << cnt_zero
         << ", Short Imm: " << cnt_short_imm;
    }
  }

  void i_alur_t::print_alur(std::ostream &os,
                            const instruction_data_t &ops) const
  {
    printPred(os, ops.Pred);
    os << boost::format("%1% r%2% = r%3%, r%4%") % Name
          % (unsigned)ops.OPS.ALUr.Rd % (unsigned)ops.OPS.ALUr.Rs1
          % (unsigned)ops.OPS.ALUr.Rs2;
  }

  void i_alur_t::print_operands(const simulator_t &s, std::ostream &os,
                                const instruction_data_t &ops,
                                const symbol_map_t &) const
  {
    printGPReg(os, "out: ", ops.OPS.ALUr.Rd, ops.EX_result);
    printGPReg(os, " in: ", ops.OPS.ALUr.Rs1, ops.DR_Rs1, s);
    printGPReg(os, ", ", ops.OPS.ALUr.Rs2, ops.DR_Rs2, s);
  }

  void i_alur_t::collect_stats(const simulator_t &,
                               const instruction_data_t &ops)
  {
    // In-place means that the destination is also a source, on either side: r3 = r3, r4 and r3 =
    // r4, r3 both count, once each.
    if (ops.Pred == p0 && (ops.OPS.ALUr.Rd == ops.OPS.ALUr.Rs1 ||
                           ops.OPS.ALUr.Rd == ops.OPS.ALUr.Rs2))
      cnt_inplace++;
  }

  void i_alur_t::print_stats(const simulator_t &, std::ostream &os,
                             const symbol_map_t &) const
  {
    if (cnt_inplace)
      os << "Inplace: " << cnt_inplace;
  }

  // -------------------------------------------------------------------
  // Multiply, compare, predicate logic, bit copy.

  void i_alum_t::print(std::ostream &os, const instruction_data_t &ops,
                       const symbol_map_t &) const
  {
    printPred(os, ops.Pred);
    os << boost::format("%1% r%2%, r%3%") % Name
          % (unsigned)ops.OPS.ALUm.Rs1 % (unsigned)ops.OPS.ALUm.Rs2;
  }

  void i_alum_t::print_operands(const simulator_t &s, std::ostream &os,
                                const instruction_data_t &ops,
                                const symbol_map_t &) const
  {
    // The instruction has no destination operand, so the registers shown for its two results are
    // fixed as s2 and s3.
    printSPReg(os, "out: ", s2, ops.EX_mull);
    printSPReg(os, ", ", s3, ops.EX_mulh);
    printGPReg(os, " in: ", ops.OPS.ALUm.Rs1, ops.DR_Rs1, s);
    printGPReg(os, ", ", ops.OPS.ALUm.Rs2, ops.DR_Rs2, s);
  }

  void i_aluc_t::print(std::ostream &os, const instruction_data_t &ops,
                       const symbol_map_t &) const
  {
    printPred(os, ops.Pred);
    os << boost::format("%1% p%2% = r%3%, r%4%") % Name
          % (unsigned)ops.OPS.ALUc.Pd % (unsigned)ops.OPS.ALUc.Rs1
          % (unsigned)ops.OPS.ALUc.Rs2;
  }

  void i_aluc_t::print_operands(const simulator_t &s, std::ostream &os,
                                const instruction_data_t &ops,
                                const symbol_map_t &) const
  {
    printPPReg(os, "out: ", ops.OPS.ALUc.Pd, s);
    printGPReg(os, ", in: ", ops.OPS.ALUc.Rs1, ops.DR_Rs1, s);
    printGPReg(os, ", ", ops.OPS.ALUc.Rs2, ops.DR_Rs2, s);
  }

  void i_aluc_t::reset_stats()
  {
    cnt_cmp_r0 = cnt_cmp_zero = cnt_cmp_short_negimm = 0;
    cnt_cmp_short_imm = cnt_cmp_short_uimm = 0;
  }

  void i_aluc_t::count_cmp(word_t m)
  {
    // The classes do not overlap: -5 is a negative immediate, 5 a short one and 40 an unsigned
    // one. Values below -31 or above 63 are left out of the statistics.
    if (m == 0)
      cnt_cmp_zero++;
    else if (m >= -31 && m <= -1)
      cnt_cmp_short_negimm++;
    else if (m >= 1 && m <= 31)
      cnt_cmp_short_imm++;
    else if (m >= 32 && m <= 63)
      cnt_cmp_short_uimm++;
  }

  void i_aluc_t::collect_stats(const simulator_t &s,
                               const instruction_data_t &ops)
  {
    if (ops.Pred != p0)
      return;
    // A comparison with r0 is counted as such before values are looked at. Otherwise the smaller
    // of the two register contents is classified, so 7 and 100 count as a short immediate. The
    // contents are read when the statistics are collected, not taken from the record.
    if (ops.OPS.ALUc.Rs1 == r0 || ops.OPS.ALUc.Rs2 == r0)
      cnt_cmp_r0++;
    else
      count_cmp(std::min(s.GPR.Content[ops.OPS.ALUc.Rs1],
                         s.GPR.Content[ops.OPS.ALUc.Rs2]));
  }

  void i_aluc_t::print_stats(const simulator_t &, std::ostream &os,
                             const symbol_map_t &) const
  {
    os << boost::format("r0: %d, zero: %d, negimm: %d, short imm: %d, "
                        "uimm: %d")
          % cnt_cmp_r0 % cnt_cmp_zero % cnt_cmp_short_negimm
          % cnt_cmp_short_imm % cnt_cmp_short_uimm;
  }

  void i_aluci_t::print(std::ostream &os, const instruction_data_t &ops,
                        const symbol_map_t &) const
  {
    printPred(os, ops.Pred);
    os << boost::format("%1% p%2% = r%3%, %4%") % Name
          % (unsigned)ops.OPS.ALUci.Pd % (unsigned)ops.OPS.ALUci.Rs1
          % ops.OPS.ALUci.Imm;
  }

  void i_aluci_t::print_operands(const simulator_t &s, std::ostream &os,
                                 const instruction_data_t &ops,
                                 const symbol_map_t &symbols) const
  {
    printPPReg(os, "out: ", ops.OPS.ALUci.Pd, s);
    printGPReg(os, ", in: ", ops.OPS.ALUci.Rs1, ops.DR_Rs1, s);
    printSymbol(os, " imm", ops.OPS.ALUci.Imm, symbols);
  }

  void i_aluci_t::collect_stats(const simulator_t &,
                                const instruction_data_t &ops)
  {
    if (ops.Pred != p0)
      return;
    // Uses the same counters and ranges as the register form, but classifies the immediate from
    // the encoding, so no register content is needed.
    if (ops.OPS.ALUci.Rs1 == r0)
      cnt_cmp_r0++;
    else
      count_cmp(ops.OPS.ALUci.Imm);
  }

  void i_alup_t::print(std::ostream &os, const instruction_data_t &ops,
                       const symbol_map_t &) const
  {
    printPred(os, ops.Pred);
    os << boost::format("%1% p%2% = ") % Name % (unsigned)ops.OPS.ALUp.Pd;
    // The sources may be negated, so they use the bare form, which writes p0 by name instead of as
    // blanks.
    printPred(os, ops.OPS.ALUp.Ps1, true);
    os << ", ";
    printPred(os, ops.OPS.ALUp.Ps2, true);
  }

  void i_alup_t::print_operands(const simulator_t &s, std::ostream &os,
                                const instruction_data_t &ops,
                                const symbol_map_t &) const
  {
    printPPReg(os, "out: ", ops.OPS.ALUp.Pd, s);
    printPPReg(os, ", in: ", ops.OPS.ALUp.Ps1, ops.DR_Ps1);
    printPPReg(os, ", ", ops.OPS.ALUp.Ps2, ops.DR_Ps2);
  }

  void i_bcopy_t::print(std::ostream &os, const instruction_data_t &ops,
                        const symbol_map_t &) const
  {
    printPred(os, ops.Pred);
    os << boost::format("bcopy r%1% = r%2%, %3%, %4%")
          % (unsigned)ops.OPS.ALUb.Rd % (unsigned)ops.OPS.ALUb.Rs1
          % ops.OPS.ALUb.Imm % (unsigned)ops.OPS.ALUb.Ps;
  }

  void i_alub_t::print_operands(const simulator_t &s, std::ostream &os,
                                const instruction_data_t &ops,
                                const symbol_map_t &symbols) const
  {
    printGPReg(os, "out: ", ops.OPS.ALUb.Rd, ops.EX_result);
    printGPReg(os, ", in: ", ops.OPS.ALUb.Rs1, ops.DR_Rs1, s);
    printSymbol(os, " imm", ops.OPS.ALUb.Imm, symbols);
    // The predicate is an input here, and its value was stored in DR_Ps1.
    printPPReg(os, ", ", ops.OPS.ALUb.Ps, ops.DR_Ps1);
  }

  // -------------------------------------------------------------------
  // Special-register moves.

  void i_spct_t::print(std::ostream &os, const instruction_data_t &ops,
                       const symbol_map_t &) const
  {
    printPred(os, ops.Pred);
    os << boost::format("mts s%1% = r%2%") % (unsigned)ops.OPS.SPCt.Sd
          % (unsigned)ops.OPS.SPCt.Rs1;
  }

  void i_spct_t::print_operands(const simulator_t &s, std::ostream &os,
                                const instruction_data_t &ops,
                                const symbol_map_t &) const
  {
    printGPReg(os, "in: ", ops.OPS.SPCt.Rs1, ops.DR_Rs1, s);
  }

  void i_spct_t::collect_stats(const simulator_t &,
                               const instruction_data_t &ops)
  {
    if (ops.Pred == p0)
      cnt_nopred++;
  }

  void i_spct_t::print_stats(const simulator_t &, std::ostream &os,
                             const symbol_map_t &) const
  {
    if (cnt_nopred)
      os << "Nopred: " << cnt_nopred;
  }

  void i_spct_t::EX(simulator_t &s, instruction_data_t &ops) const
  {
    // DR_Pred holds the predicate's value from DR; a false one leaves all registers untouched.
    if (!ops.DR_Pred)
      return;
    word_t v = read_GPR_EX(s, ops.DR_Rs1);
    // A write to s0 goes to the predicate registers, bit i to predicate i. The loop starts at 1,
    // so p0 cannot be changed. A value of 6 sets p1 and p2 and clears the others above p0.
    if (ops.OPS.SPCt.Sd != s0)
      s.SPR.Content[ops.OPS.SPCt.Sd] = v;
    else
      for (unsigned i = 1; i < NUM_PRR; i++)
        s.PRR.set((PRR_e)i, (((uword_t)v >> i) & 1) != 0);
  }

  void i_spcf_t::print(std::ostream &os, const instruction_data_t &ops,
                       const symbol_map_t &) const
  {
    printPred(os, ops.Pred);
    os << boost::format("mfs r%1% = s%2%") % (unsigned)ops.OPS.SPCf.Rd
          % (unsigned)ops.OPS.SPCf.Ss;
  }

  void i_spcf_t::print_operands(const simulator_t &, std::ostream &os,
                                const instruction_data_t &ops,
                                const symbol_map_t &) const
  {
    printGPReg(os, "out: ", ops.OPS.SPCf.Rd, ops.EX_result);
  }

  void i_spcf_t::reset_stats()
  {
    cnt_nopred = 0;
    // Clears all eight entries, the range that collect_stats and print_stats also use.
    std::fill(cnt_accesses, cnt_accesses + 8, 0);
  }

  void i_spcf_t::collect_stats(const simulator_t &,
                               const instruction_data_t &ops)
  {
    if (ops.Pred == p0)
      cnt_nopred++;
    // The bound keeps a higher register number from writing past the eight counters.
    if ((unsigned)ops.OPS.SPCf.Ss < 8)
      cnt_accesses[ops.OPS.SPCf.Ss]++;
  }

  void i_spcf_t::print_stats(const simulator_t &, std::ostream &os,
                             const symbol_map_t &) const
  {
    bool first = true;
    if (cnt_nopred)
    {
      os << "Nopred: " << cnt_nopred;
      first = false;
    }
    // All eight counters are printed, used or not; first only keeps a comma from leading the list
    // when the Nopred part is absent.
    for (unsigned i = 0; i < 8; i++)
    {
      if (!first)
        os << ", ";
      os << boost::format("s%d: %d") % i % cnt_accesses[i];
      first = false;
    }
  }

  void i_spcf_t::DR(simulator_t &s, instruction_data_t &ops) const
  {
    ops.DR_Pred = s.PRR.Content[ops.Pred];
    // The source is sampled here and passed on in DR_Ss, so a later write to the register does not
    // alter it.
    if (ops.OPS.SPCf.Ss != s0)
      ops.DR_Ss = s.SPR.Content[ops.OPS.SPCf.Ss];
    else
    {
      // Counterpart of the s0 case in i_spct_t::EX: s0 is put together from the predicate
      // registers. Here bit 0 is included, so p0 and p2 being true gives 5.
      uword_t v = 0;
      for (unsigned i = 0; i < NUM_PRR; i++)
        v |= (uword_t)s.PRR.Content[i] << i;
      ops.DR_Ss = (word_t)v;
    }
  }

  // -------------------------------------------------------------------
  // Loads and stores.

  void i_ldt_t::print(std::ostream &os, const instruction_data_t &ops,
                      const symbol_map_t &symbols) const
  {
    printPred(os, ops.Pred);
    os << boost::format("%1% r%2% = [r%3% + %4%]") % Name
          % (unsigned)ops.OPS.LDT.Rd % (unsigned)ops.OPS.LDT.Ra
          % ops.OPS.LDT.Imm;
    // The symbol belongs to EX_Address, so it fits the instruction only once the address has been
    // computed.
    symbols.print(os, ops.EX_Address, false);
  }

  void i_ldt_t::print_operands(const simulator_t &s, std::ostream &os,
                               const instruction_data_t &ops,
                               const symbol_map_t &symbols) const
  {
    // Shows what memory holds at the address when the trace is printed, not what the load
    // returned. peek takes a non-const simulator, hence the cast.
    printGPReg(os, "peek: ", ops.OPS.LDT.Rd,
               peek(const_cast<simulator_t &>(s), ops.EX_Address));
    printGPReg(os, " in: ", ops.OPS.LDT.Ra, ops.DR_Rs1, s);
    print_addr(os, ops.EX_Address, symbols);
  }

  void i_ldt_t::reset_stats()
  {
    cnt_zero_offset = cnt_imm5_offset = cnt_inplace_imm5 = 0;
  }

  void i_ldt_t::collect_stats(const simulator_t &,
                              const instruction_data_t &ops)
  {
    if (ops.Pred != p0)
      return;
    // Each load falls into one class at most, chosen by its base register first. A load r4 = [r4 +
    // 0] therefore counts as in-place Imm5 and not as a zero offset, while r4 = [r5 + 0] counts as
    // zero. Other offsets from a different base are not counted.
    if (ops.OPS.LDT.Ra == r0)
    {
      if (ops.OPS.LDT.Imm <= 31)
        cnt_imm5_offset++;
    }
    else if (ops.OPS.LDT.Ra == ops.OPS.LDT.Rd)
    {
      if (ops.OPS.LDT.Imm <= 31)
        cnt_inplace_imm5++;
    }
    else if (ops.OPS.LDT.Imm == 0)
      cnt_zero_offset++;
  }

  void i_ldt_t::print_stats(const simulator_t &, std::ostream &os,
                            const symbol_map_t &) const
  {
    os << boost::format("imm5: %d, inplace imm5: %d, zero: %d")
          % cnt_imm5_offset % cnt_inplace_imm5 % cnt_zero_offset;
  }

  // Watched data addresses: "[0x<address> <symbol>]", the stored value
  // when given, then the PC and cycle of the access.
  static bool is_watched(const simulator_t &s, word_t address)
  {
    // The test for an empty set comes first and spares the lookup on each access when nothing is
    // watched.
    return !s.Debug_mem_address.empty() &&
           s.Debug_mem_address.count((uword_t)address);
  }

  static void print_watched(const simulator_t &s, word_t address,
                            const word_t *stored = nullptr)
  {
    std::ostream &os = std::cerr;
    // Hex is switched off again before the stored value and the cycle, which are printed in
    // decimal on the shared stream.
    os << "[0x" << std::hex << (uword_t)address << std::dec << " ";
    s.Symbols.print(os, address, false);
    os << "]";
    if (stored)
      os << " = " << *stored;
    os << " (PC: 0x" << std::hex << s.PC << std::dec << ", cycle: "
       << s.Cycle << ")" << std::endl;
  }

  void i_ldt_t::print_load(const simulator_t &s, word_t address, word_t v)
  {
    if (is_watched(s, address))
    {
      // The loaded value goes before the location here, while a store passes its value to
      // print_watched and gets it after the location.
      std::cerr << "*** Load: " << v << " = ";
      print_watched(s, address);
    }
  }

  void i_ldt_t::MW(simulator_t &s, instruction_data_t &ops) const
  {
    // MW_load does the work common to loads; the lambda gives it the access of this particular
    // class.
    MW_load(s, ops, [this](simulator_t &s, word_t address, word_t &v) {
      return load(s, address, v);
    });
  }

  void i_stt_t::print(std::ostream &os, const instruction_data_t &ops,
                      const symbol_map_t &symbols) const
  {
    printPred(os, ops.Pred);
    os << boost::format("%1% [r%2% + %3%] = r%4%") % Name
          % (unsigned)ops.OPS.STT.Ra % ops.OPS.STT.Imm2
          % (unsigned)ops.OPS.STT.Rs1;
    symbols.print(os, ops.EX_Address, false);
  }

  void i_stt_t::print_operands(const simulator_t &s, std::ostream &os,
                               const instruction_data_t &ops,
                               const symbol_map_t &symbols) const
  {
    printGPReg(os, "in: ", ops.OPS.STT.Ra, ops.DR_Rs1, s);
    // Takes the stored value from EX_Rs, which is what the EX step left in the record, not from
    // the register file.
    printGPReg(os, ", ", ops.OPS.STT.Rs1, ops.EX_Rs);
    print_addr(os, ops.EX_Address, symbols);
  }

  void i_stt_t::reset_stats()
  {
    cnt_zero_offset = cnt_imm5_offset = 0;
  }

  void i_stt_t::collect_stats(const simulator_t &,
                              const instruction_data_t &ops)
  {
    if (ops.Pred != p0)
      return;
    // A store has no destination register, so there is no in-place class as for loads. With base
    // r0 the offset itself is the address and is tested against 31; with another base only offset
    // 0 is counted.
    if (ops.OPS.STT.Ra != r0)
    {
      if (ops.OPS.STT.Imm2 == 0)
        cnt_zero_offset++;
    }
    else if (ops.OPS.STT.Imm2 <= 31)
      cnt_imm5_offset++;
  }

  void i_stt_t::print_stats(const simulator_t &, std::ostream &os,
                            const symbol_map_t &) const
  {
    os << boost::format("imm5: %d, zero: %d") % cnt_imm5_offset
          % cnt_zero_offset;
  }

  void i_stt_t::print_store(const simulator_t &s, word_t address, word_t v)
  {
    if (is_watched(s, address))
    {
      std::cerr << "*** Store: ";
      print_watched(s, address, &v);
    }
  }

  void i_stt_t::MW(simulator_t &s, instruction_data_t &ops) const
  {
    // Same arrangement as for loads: MW_store holds the common part and the lambda supplies the
    // width-specific store.
    MW_store(s, ops, [this](simulator_t &s, word_t address, word_t v) {
      return store(s, address, v);
    });
  }

  // -------------------------------------------------------------------
  // Stack control.

  void i_stc_t::EX(simulator_t &s, instruction_data_t &ops) const
  {
    if (!ops.DR_Pred)
      return;
    uword_t size = read_size_EX(s, ops);
    // The size is kept in the record because MW needs it again, possibly in several cycles.
    ops.EX_Rs = (word_t)size;
    // The pointers start from the values read in DR and not from the registers written below, so
    // running EX again begins from the same state.
    uword_t spill = (uword_t)ops.DR_Ss, top = (uword_t)ops.DR_St;
    ops.EX_result = EX_cache(s, size, spill, top);
    ops.EX_Ss = (word_t)spill;
    ops.EX_St = (word_t)top;
    // Both special registers are updated already in EX, ahead of the memory work in MW, so a
    // following instruction can see the new pointers while that work is still going on.
    s.SPR.Content[ss] = (word_t)spill;
    s.SPR.Content[st] = (word_t)top;
  }

  void i_stc_t::MW(simulator_t &s, instruction_data_t &ops) const
  {
    // MW_Discard marks work that is already finished. Without this test, another run of MW would
    // repeat the stack cache operation.
    if (!ops.DR_Pred || ops.MW_Discard)
      return;
    // MW_cache returns false while it needs more cycles; the stall brings the same record back
    // with its sizes and pointers unchanged.
    if (MW_cache(s, (uword_t)ops.EX_Rs, ops.EX_result, (uword_t)ops.EX_Ss,
                 (uword_t)ops.EX_St))
      ops.MW_Discard = 1;
    else
      s.pipeline_stall(SMW);
  }

  void i_stci_t::print(std::ostream &os, const instruction_data_t &ops,
                       const symbol_map_t &) const
  {
    printPred(os, ops.Pred);
    os << Name << " " << ops.OPS.STCi.Imm;
  }

  static void print_stack_size(const simulator_t &s, std::ostream &os)
  {
    // This is the size of the stack cache when the line is printed, not a value from the record.
    os << ", size: " << s.Stack_cache.size();
  }

  void i_stci_t::print_operands(const simulator_t &s, std::ostream &os,
                                const instruction_data_t &ops,
                                const symbol_map_t &) const
  {
    // The pointers after the operation come from EX and those before it from DR, so one line shows
    // the change.
    printSPReg(os, "out: ", s5, ops.EX_Ss);
    printSPReg(os, ", ", s6, ops.EX_St);
    printSPReg(os, " in: ", s5, ops.DR_Ss);
    printSPReg(os, ", ", s6, ops.DR_St);
    print_stack_size(s, os);
  }

  void i_stci_t::collect_stats(const simulator_t &,
                               const instruction_data_t &ops)
  {
    // Counts unpredicated operations whose immediate is at most 255.
    if (ops.Pred == p0 && ops.OPS.STCi.Imm <= 255)
      cnt_imm8_offset++;
  }

  void i_stci_t::print_stats(const simulator_t &, std::ostream &os,
                             const symbol_map_t &) const
  {
    os << boost::format("imm8: %d") % cnt_imm8_offset;
  }

  void i_stcr_t::print(std::ostream &os, const instruction_data_t &ops,
                       const symbol_map_t &) const
  {
    printPred(os, ops.Pred);
    os << Name << " r" << (unsigned)ops.OPS.STCr.Rs;
  }

  void i_stcr_t::print_operands(const simulator_t &s, std::ostream &os,
                                const instruction_data_t &ops,
                                const symbol_map_t &) const
  {
    printSPReg(os, "out: ", s5, ops.EX_Ss);
    printSPReg(os, ", ", s6, ops.EX_St);
    // The register's value is the one EX stored as size, so it also reflects what read_size_EX
    // returned.
    printGPReg(os, " in: ", ops.OPS.STCr.Rs, ops.EX_Rs);
    printSPReg(os, ", ", s5, ops.DR_Ss);
    printSPReg(os, ", ", s6, ops.DR_St);
    print_stack_size(s, os);
  }

  // -------------------------------------------------------------------
  // Control flow.

  void i_cfl_t::print_mnemonic(std::ostream &os,
                               const instruction_data_t &ops,
                               const char *name, word_t d, const char *sep)
  {
    printPred(os, ops.Pred);
    // A zero d gets the suffix nd, so br becomes brnd. The separator comes from the caller since
    // register forms need an r in front of the number and returns need nothing.
    os << name << (d ? "" : "nd") << sep;
  }

  void i_cfl_t::print_operands(const simulator_t &, std::ostream &os,
                               const instruction_data_t &ops,
                               const symbol_map_t &symbols) const
  {
    printSymbol(os, "PC", ops.EX_Address, symbols);
  }

  void i_cflrs_t::print_operands(const simulator_t &, std::ostream &os,
                                 const instruction_data_t &ops,
                                 const symbol_map_t &symbols) const
  {
    // The register value equals the target here, so EX_Address stands for both.
    printGPReg(os, "in: ", ops.OPS.CFLrs.Rs, ops.EX_Address);
    os << " ";
    symbols.print(os, ops.EX_Address, false);
  }

  void i_cflrt_t::print_operands(const simulator_t &, std::ostream &os,
                                 const instruction_data_t &ops,
                                 const symbol_map_t &symbols) const
  {
    // Two registers give the base of the method and the target part, so both are shown next to the
    // resulting address.
    printGPReg(os, "in: ", ops.OPS.CFLrt.Rs1, ops.EX_Base);
    printGPReg(os, ", ", ops.OPS.CFLrt.Rs2, ops.EX_Offset);
    print_addr(os, ops.EX_Address, symbols);
  }

  void i_cflri_t::print_return_operands(std::ostream &os,
                                        const instruction_data_t &ops,
                                        const symbol_map_t &symbols,
                                        SPR_e base, SPR_e offset)
  {
    // Base and offset come from a pair of special registers, which differs between the two returns
    // and is therefore passed in.
    printSPReg(os, "in: ", base, ops.EX_Base);
    printSPReg(os, ", ", offset, ops.EX_Offset);
    print_addr(os, ops.EX_Address, symbols);
  }

  void i_call_t::print(std::ostream &os, const instruction_data_t &ops,
                       const symbol_map_t &symbols) const
  {
    print_mnemonic(os, ops, "call", ops.OPS.CFLi.D, " ");
    os << ops.OPS.CFLi.UImm;
    // The immediate counts words and is absolute, so it is multiplied by 4 for the lookup: 256
    // stands for address 0x400.
    symbols.print(os, (word_t)(ops.OPS.CFLi.UImm * 4), false);
  }

  static void collect_imm8_jump(udword_t &counter,
                                const instruction_data_t &ops)
  {
    // The counter is passed by reference so that both branch classes can share this test while
    // keeping separate counts.
    if (ops.Pred == p0 && ops.OPS.CFLi.UImm <= 255)
      counter++;
  }

  static void print_imm8_jump(std::ostream &os, udword_t counter)
  {
    os << boost::format("imm8 jump: %d") % counter;
  }

  void i_br_t::print(std::ostream &os, const instruction_data_t &ops,
                     const symbol_map_t &symbols) const
  {
    print_mnemonic(os, ops, "br", ops.OPS.CFLi.D, " ");
    os << ops.OPS.CFLi.Imm;
    // The target is relative to the branch itself. The unsigned arithmetic wraps for backward
    // branches: from 0x100 with -2 the result is 0xF8.
    symbols.print(os, (word_t)(ops.Address + (uword_t)ops.OPS.CFLi.Imm * 4),
                  false);
  }

  void i_br_t::collect_stats(const simulator_t &,
                             const instruction_data_t &ops)
  {
    collect_imm8_jump(cnt_imm8_jump, ops);
  }

  void i_br_t::print_stats(const simulator_t &, std::ostream &os,
                           const symbol_map_t &) const
  {
    print_imm8_jump(os, cnt_imm8_jump);
  }

  void i_brcf_t::print(std::ostream &os, const instruction_data_t &ops,
                       const symbol_map_t &symbols) const
  {
    print_mnemonic(os, ops, "brcf", ops.OPS.CFLi.D, " ");
    os << ops.OPS.CFLi.Imm;
    // Unlike br, the target is absolute, so the address of the instruction is not added.
    symbols.print(os, (word_t)(ops.OPS.CFLi.UImm * 4), false);
  }

  void i_brcf_t::collect_stats(const simulator_t &,
                               const instruction_data_t &ops)
  {
    collect_imm8_jump(cnt_imm8_jump, ops);
  }

  void i_brcf_t::print_stats(const simulator_t &, std::ostream &os,
                             const symbol_map_t &) const
  {
    print_imm8_jump(os, cnt_imm8_jump);
  }

  void i_trap_t::print(std::ostream &os, const instruction_data_t &ops,
                       const symbol_map_t &) const
  {
    printPred(os, ops.Pred);
    os << "trap " << ops.OPS.CFLi.UImm;
  }

  void i_ret_t::print(std::ostream &os, const instruction_data_t &ops,
                      const symbol_map_t &) const
  {
    print_mnemonic(os, ops, "ret", ops.OPS.CFLri.D, "");
  }


  void i_xret_t::print(std::ostream &os, const instruction_data_t &ops,
                       const symbol_map_t &) const
  {
    print_mnemonic(os, ops, "xret", ops.OPS.CFLri.D, "");
  }


  void i_callr_t::print(std::ostream &os, const instruction_data_t &ops,
                        const symbol_map_t &) const
  {
    print_mnemonic(os, ops, "callr", ops.OPS.CFLrs.D, " r");
    os << (unsigned)ops.OPS.CFLrs.Rs;
  }

  void i_brr_t::print(std::ostream &os, const instruction_data_t &ops,
                      const symbol_map_t &) const
  {
    print_mnemonic(os, ops, "brr", ops.OPS.CFLrs.D, " r");
    os << (unsigned)ops.OPS.CFLrs.Rs;
  }

  void i_brcfr_t::print(std::ostream &os, const instruction_data_t &ops,
                        const symbol_map_t &) const
  {
    print_mnemonic(os, ops, "brcfr", ops.OPS.CFLrt.D, " r");
    os << (unsigned)ops.OPS.CFLrt.Rs1 << ", r" << (unsigned)ops.OPS.CFLrt.Rs2;
  }

  void i_halt_t::print(std::ostream &os, const instruction_data_t &ops,
                       const symbol_map_t &) const
  {
    printPred(os, ops.Pred);
    os << "halt";
  }

  void i_intr_t::print(std::ostream &os, const instruction_data_t &ops,
                       const symbol_map_t &symbols) const
  {
    printPred(os, ops.Pred);
    os << "intr " << ops.OPS.CFLi.UImm;
    // The immediate is already a byte address here and is not multiplied by 4 as it is for call.
    symbols.print(os, (word_t)ops.OPS.CFLi.UImm, false);
  }

  // -------------------------------------------------------------------
  // Control flow: the MW steps.


  void i_cfl_t::report_call(simulator_t &s, instruction_data_t &ops,
                            uword_t r, uword_t target)
  {
    // Marks the call as reported, so that retries of MW during a miss do not push a second frame.
    ops.MW_Initialized = 1;
    // s.BASE must still be the base of the caller here, so this has to run before
    // fetch_and_dispatch replaces it.
    s.Dbg_stack.push(s.BASE, get_offset(s.BASE, r), target);
    s.Profiling.enter(target, s.Cycle);
  }

  bool i_cfl_t::pop_dbgstack(simulator_t &s, instruction_data_t &ops)
  {
    // Does its work in the first run of MW that is not stalled. Later retries return false, and so
    // does a stalled run, which leaves the flag clear for the next try.
    if (ops.MW_Initialized || s.is_stalling(SMW))
      return false;
    ops.MW_Initialized = 1;
    s.Profiling.leave(s.Cycle);
    // EX_Base and EX_Offset name the place returned to, so the debug stack can match the frame to
    // leave.
    s.Dbg_stack.pop((uword_t)ops.EX_Base, (uword_t)ops.EX_Offset);
    return true;
  }

  // Retried in every cycle of a method-cache miss: inlined into the
  // instructions that enter methods.
  inline __attribute__((always_inline)) void
  i_cfl_t::fetch_and_dispatch(simulator_t &s, uword_t base,
                                   uword_t address)
  {
    // A retry while the method's transfer is in flight only waits.
    if (s.Instr_cache.load_waits(base))
    {
      // The stall brings the instruction back next cycle, and Waited records that this cycle did
      // nothing but wait.
      s.pipeline_stall(SMW);
      s.Waited = true;
    }
    else if (s.Instr_cache.load_method(s, base, (word_t)(address - base)))
    {
      // The method can be available while SMW stalls for another reason. BASE and nPC then stay as
      // they are, and the instruction tries again in the next cycle.
      if (!s.is_stalling(SMW))
      {
        // Both change together, since an address is only meaningful relative to the method it lies
        // in. For a call they are equal; a return lands at base plus offset.
        s.BASE = base;
        s.nPC = address;
      }
    }
    else
      s.pipeline_stall(SMW);
  }

  // The fetch of this cycle ran before MW: while it has not delivered the
  // last delay slot (a miss stalls MW), the halt must wait, or the next
  // fetch would replace that bundle with the halt record.
  static void halt_after_delay_slots(simulator_t &s)
  {
    // When SMW is stalling nothing is recorded; the caller's MW runs again and asks once more.
    if (!s.is_stalling(SMW))
      s.halt();
  }

  void i_call_t::do_call(simulator_t &s, instruction_data_t &ops, word_t d)
  {
    // With delay slots the return goes to the next address to be fetched. Without them it goes to
    // the instruction right behind the call, which is now in the first EX slot.
    uword_t r = d ? s.nPC : s.Pipeline[SEX][0].Address;
    if (!ops.DR_Pred)
      return;
    uword_t t = (uword_t)ops.EX_Address;
    // The return address and the debug frame have to be stored while BASE still belongs to the
    // caller, so both steps come before the dispatch.
    store_return_address(s, r, srb, sro);
    push_dbgstack(s, ops, r, t);
    fetch_and_dispatch(s, t, t);
    // The flush waits until the stall is over, because each retry reads the return address from
    // the EX slot again and needs that slot intact.
    if (!d && !s.is_stalling(SMW))
      s.pipeline_flush(SMW);
  }

  void i_brcf_t::do_brcf(simulator_t &s, instruction_data_t &ops, word_t d)
  {
    if (!ops.DR_Pred)
      return;
    // A branch to base 0 ends the program.
    if (ops.EX_Base == 0)
    {
      halt_after_delay_slots(s);
      return;
    }
    fetch_and_dispatch(s, (uword_t)ops.EX_Base, (uword_t)ops.EX_Address);
    // No return address is taken from the pipeline here, so the younger instructions can be
    // dropped even while the method is still loading.
    if (!d)
      s.pipeline_flush(SMW);
  }

  void i_trap_t::EX(simulator_t &s, instruction_data_t &ops) const
  {
    if (!ops.DR_Pred)
    {
      // MW tests EX_result and not the predicate, so it has to be zero for a trap that is not
      // taken.
      ops.EX_result = 0;
      ops.EX_Base = ops.EX_Address = ops.EX_Offset = 0;
      return;
    }
    // EX runs again while MW stalls: enter the handler's mode only once.
    if (ops.MW_Discard)
      return;
    exception_t e;
    // Each call pushes an entry on the Status stack, and a second one would be left over after the
    // handler's xret. MW of this class does not look at MW_Discard, so the flag is free to
    // remember that the call was made.
    bool taken = s.Exception_handler.trap(ops.OPS.CFLi.UImm, e);
    ops.MW_Discard = 1;
    ops.EX_result = taken ? 1 : 0;
    // The handler is entered at its first instruction, so base and address are the same and the
    // offset is zero.
    ops.EX_Base = ops.EX_Address = taken ? (word_t)e.Address : 0;
    ops.EX_Offset = 0;
  }

  void i_trap_t::MW(simulator_t &s, instruction_data_t &ops) const
  {
    if (!ops.EX_result)
      return;
    // The instruction behind the trap is the one to resume at, so its address is read from the EX
    // slot. As in do_call, the slot must stay intact until the handler is loaded, and the flush
    // below waits for the end of the stall.
    uword_t r = s.Pipeline[SEX][0].Address;
    uword_t t = (uword_t)ops.EX_Address;
    // Traps use sxb and sxo instead of srb and sro, so the return address of the interrupted
    // function is not overwritten.
    store_return_address(s, r, sxb, sxo);
    push_dbgstack(s, ops, r, t);
    fetch_and_dispatch(s, t, t);
    if (!s.is_stalling(SMW))
      s.pipeline_flush(SMW);
  }

  // Both returns after their own first step.
  static void finish_return(simulator_t &s, instruction_data_t &ops)
  {
    i_cfl_t::fetch_and_dispatch(s, (uword_t)ops.EX_Base,
                                (uword_t)ops.EX_Address);
    // Flushes even during a stall: the target is in the record, and nothing is read from the
    // younger slots on a retry.
    if (!ops.OPS.CFLri.D)
      s.pipeline_flush(SMW);
  }

  void i_ret_t::MW(simulator_t &s, instruction_data_t &ops) const
  {
    if (!ops.DR_Pred)
      return;
    // Returning from the outermost function ends the program.
    if (ops.EX_Base == 0)
    {
      halt_after_delay_slots(s);
      return;
    }
    // The result is not needed, since an ordinary return has no exception state to restore.
    pop_dbgstack(s, ops);
    finish_return(s, ops);
  }

  void i_xret_t::MW(simulator_t &s, instruction_data_t &ops) const
  {
    if (!ops.DR_Pred)
      return;
    // Address 0 is an error for xret and not a program end as for ret. It is thrown directly,
    // without a chance for a handler of the simulated program, and before the debug stack is
    // touched.
    if (ops.EX_Address == 0)
      simulation_exception_t::illegal_pc("Returning from xret to address 0!");
    // pop_dbgstack returns true only once per instruction, which ties resume to it: a retry during
    // a miss must not shift Status a second time.
    if (pop_dbgstack(s, ops))
      s.Exception_handler.resume();
    finish_return(s, ops);
  }

  void i_intr_t::MW(simulator_t &s, instruction_data_t &ops) const
  {
    if (!ops.DR_Pred)
      return;
    // The return address is that of the record itself and not of its successor, unlike for a trap.
    // Code interrupted at 0x200 continues at 0x200.
    uword_t r = ops.Address;
    uword_t t = (uword_t)ops.EX_Address;
    store_return_address(s, r, sxb, sxo);
    push_dbgstack(s, ops, r, t);
    // The handler is entered at offset 0. A false result stalls, and the retry repeats the steps
    // above with the same values.
    if (s.Instr_cache.load_method(s, t, 0))
    {
      if (!s.is_stalling(SMW))
      {
        s.BASE = s.nPC = t;
        // Drops the younger instructions only when the handler is really entered, in the same
        // cycle in which BASE and nPC change.
        s.pipeline_flush(SMW);
      }
    }
    else
      s.pipeline_stall(SMW);
  }
}
