/*
 * Turns big-endian instruction words into operation records and selects the functions that run
 * their DR, EX and MW stages. A static table pairs each instruction object with its binary format.
 * It is filled on first use, and a dispatch index is then built from it so that decoding tries few
 * formats. The bundle decoder calls the single-operation decoder for one or two slots and, for two
 * operations, rebinds slot 0 to run both. The section decoder walks a loaded section and hands
 * each bundle to a callback.
 */
#include "decoder.h"
#include "instructions.h"
#include "loader.h"
#include "symbol.h"

#include <boost/format.hpp>

#include <array>
#include <iostream>
#include <type_traits>

namespace korvo
{
  decoder_t::instructions_t decoder_t::Instructions;
  int decoder_t::NOP_ID = -1;

  namespace
  {
    // The stage operations of a leaf class, without the virtual call.
    template<class C> void stage_DR(simulator_t &s, instruction_data_t &ops)
    {
      // The qualified name C::DR suppresses virtual dispatch. The cast holds because KORVO_ENTRY
      // installs stage_DR<CLASS> on an object of exactly that CLASS; the EX and MW versions rely
      // on the same pairing.
      static_cast<const C *>(ops.I)->C::DR(s, ops);
    }
    template<class C> void stage_EX(simulator_t &s, instruction_data_t &ops)
    {
      static_cast<const C *>(ops.I)->C::EX(s, ops);
    }
    template<class C> void stage_MW(simulator_t &s, instruction_data_t &ops)
    {
      static_cast<const C *>(ops.I)->C::MW(s, ops);
    }

    // A bundle of two simple ALU operations: each stage runs both, inline.
    template<class C0, class C1>
    __attribute__((flatten)) void pair_DR(simulator_t &s,
                                          instruction_data_t &ops)
    {
      static_cast<const C0 *>(ops.I)->C0::DR(s, ops);
      // Slot 1 is reached from slot 0 by address, so ops must be the first element of an array of
      // at least two records. Slot 0 runs before slot 1 within each stage.
      static_cast<const C1 *>((&ops)[1].I)->C1::DR(s, (&ops)[1]);
    }
    template<class C0, class C1>
    __attribute__((flatten)) void pair_MW(simulator_t &s,
                                          instruction_data_t &ops)
    {
      static_cast<const C0 *>(ops.I)->C0::MW(s, ops);
      static_cast<const C1 *>((&ops)[1].I)->C1::MW(s, (&ops)[1]);
    }

    struct bundle_stages_t
    {
      stage_op_t DR, EX, MW;
    };

    /// The family whose DR and MW a simple ALU class inherits: the
    /// leaves differ in EX only.
    template<class C>
    using alu_family_t =
        typename std::conditional<std::is_base_of<i_aluil_t, C>::value,
                                  i_aluil_t, i_alur_t>::type;

    /// EX of a simple ALU class, reading as read_GPR_in_EX<Direct>.
    template<class C, bool Direct>
    void alu_EX(simulator_t &s, instruction_data_t &ops)
    {
      // The lambda calls C::compute by qualified name, so the family's shared EX code can inline
      // the leaf's arithmetic instead of making a virtual call per operation.
      const C &i = static_cast<const C &>(*ops.I);
      alu_family_t<C>::template EX_compute_from<Direct>(
          s, ops, [&i](word_t a, word_t b) { return i.C::compute(a, b); });
    }
    /// Whether a load in MW has written a register is read once for both.
    template<class C0, class C1>
    __attribute__((flatten)) void pair_EX(simulator_t &s,
                                          instruction_data_t &ops)
    {
      // One test selects the Direct argument for both slots: true when no load has written, which
      // the hint marks as the expected case.
      if (__builtin_expect(s.Load_wrote, false))
      {
        alu_EX<C0, false>(s, ops);
        alu_EX<C1, false>(s, (&ops)[1]);
      }
      else
      {
        alu_EX<C0, true>(s, ops);
        alu_EX<C1, true>(s, (&ops)[1]);
      }
    }

    /// The table of the pairs of simple ALU classes C, by Pair_index.
    template<class... C> struct pair_table_t
    {
      static constexpr unsigned N = sizeof...(C);
      // Builds the row for a fixed slot 0 class, with one entry for each slot 1 class in pack
      // order. DR and MW are instantiated by family and EX by leaf, so the 22 listed classes need
      // 484 versions of EX but at most four each of DR and MW.
      template<class C0>
      static constexpr std::array<bundle_stages_t, N> row()
      {
        return {{bundle_stages_t{
            pair_DR<alu_family_t<C0>, alu_family_t<C>>, pair_EX<C0, C>,
            pair_MW<alu_family_t<C0>, alu_family_t<C>>}...}};
      }
      // Computed at compile time. The first subscript is the class in slot 0, the second the class
      // in slot 1.
      static constexpr std::array<std::array<bundle_stages_t, N>, N> Table =
          {{row<C>()...}};
      /// Index of X in C, -1 if not there.
      template<class X> static constexpr int index()
      {
        // The comma fold visits the classes from left to right while i counts positions. In the
        // list below i_subil_t gives 1, and i_mul_t, which is not listed, gives -1.
        int i = 0, found = -1;
        ((std::is_same<X, C>::value ? found = i : 0, ++i), ...);
        return found;
      }
    };

    // The order here defines Pair_index for both subscripts of the table. Only classes of the
    // i_aluil_t and i_alur_t families belong in it, since alu_family_t treats whatever is not
    // derived from the first as the second. Each added class adds a full row and a full column of
    // EX instantiations.
    typedef pair_table_t<
        i_addil_t, i_subil_t, i_xoril_t, i_slil_t, i_sril_t, i_srail_t,
        i_oril_t, i_andil_t, i_norl_t, i_shaddl_t, i_shadd2l_t, i_add_t,
        i_sub_t, i_xor_t, i_sl_t, i_sr_t, i_sra_t, i_or_t, i_and_t, i_nor_t,
        i_shadd_t, i_shadd2_t>
        alu_pairs_t;

    /// Bind the stage operations of slot 0 to the whole bundle.
    void bind_bundle(instruction_data_t *r)
    {
      // A specialised pair needs both classes in the list: i_addil_t with i_sub_t selects
      // Table[0][12]. If either index is -1, as for i_mul_t, the general stage_pair functions stay
      // in place.
      int a = r[0].I->Pair_index, b = r[1].I->Pair_index;
      bundle_stages_t p{stage_pair_DR, stage_pair_EX, stage_pair_MW};
      if (a >= 0 && b >= 0)
        p = alu_pairs_t::Table[a][b];
      // Only slot 0 is rebound. Its stages now cover the second operation as well, so calling
      // those of slot 1 too would execute that operation twice.
      r[0].Stage_DR = p.DR;
      r[0].Stage_EX = p.EX;
      r[0].Stage_MW = p.MW;
    }

    // Decode dispatch: the major opcode (bits 26-22) selects a group; a
    // group whose entries differ in further bits selects a bucket of
    // candidate entries by those bits. Built once from the table.
    struct group_t
    {
      unsigned Shift = 0;
      uword_t Mask = 0;
      unsigned First_bucket = 0;
    };

    // A half-open range [Begin, End) in Candidates; it is empty when no format fits the bucket.
    struct bucket_t
    {
      unsigned Begin = 0;
      unsigned End = 0;
    };

    // Indexed by the five bits of the major opcode, hence 32 entries.
    group_t Groups[32];
    std::vector<bucket_t> Buckets;
    std::vector<const binary_format_t *> Candidates;

    const uword_t MAJOR_MASK = 0x07c00000;

    // Rebuilds all three dispatch arrays from the table. They keep pointers to the formats, which
    // therefore have to outlive them.
    void build_dispatch(const decoder_t::instructions_t &table)
    {
      Buckets.clear();
      Candidates.clear();
      for (unsigned g = 0; g < 32; g++)
      {
        std::vector<const binary_format_t *> members;
        uword_t extra = 0;
        for (const auto &e : table)
        {
          const binary_format_t *f = e.second;
          // A format joins a group only if it fixes all five major opcode bits, because with an
          // open bit it would belong to more than one group.
          if ((((uword_t)f->Opcode & MAJOR_MASK) >> 22) == g &&
              ((uword_t)f->Bit_mask & MAJOR_MASK) == MAJOR_MASK)
          {
            members.push_back(f);
            // Collects the further bits that members of the group test. Bit 31 is left out: it
            // tells whether a second operation follows, not which operation this is.
            extra |= (uword_t)f->Bit_mask & ~MAJOR_MASK & 0x7fffffffu;
          }
        }

        group_t &grp = Groups[g];
        grp.Shift = 0;
        grp.Mask = 0;
        if (extra)
        {
          // The field spans from the lowest to the highest collected bit: 0x70 gives Shift 4, Mask
          // 7 and 8 buckets. A span above 10 bits would need more than 1024 buckets, so the group
          // then keeps one bucket with all its members. The zero test above is needed because both
          // builtins are undefined for 0.
          unsigned lo = __builtin_ctz(extra);
          unsigned hi = 31 - __builtin_clz(extra);
          if (hi - lo + 1 <= 10)
          {
            grp.Shift = lo;
            grp.Mask = (1u << (hi - lo + 1)) - 1;
          }
        }

        // Taken before the group's buckets are appended. They lie next to each other, so decode()
        // can add the field value to this index.
        grp.First_bucket = Buckets.size();
        uword_t field = grp.Mask << grp.Shift;
        // The inclusive bound gives a group with Mask 0 its one bucket.
        for (uword_t k = 0; k <= grp.Mask; k++)
        {
          bucket_t b;
          b.Begin = Candidates.size();
          for (const binary_format_t *f : members)
          {
            // Only bits that the format tests have to agree, so one format can land in several
            // buckets. With Mask 7, a format that requires 01 in the two low bits of the field
            // goes into buckets 1 and 5. Members are added in table order, which is also the order
            // in which decode() tries them.
            uword_t m = (uword_t)f->Bit_mask & field;
            if (((k << grp.Shift) & m) == ((uword_t)f->Opcode & m))
              Candidates.push_back(f);
          }
          b.End = Candidates.size();
          Buckets.push_back(b);
        }
      }
    }

    // Reads the stored bytes one by one, so the result does not depend on the host's byte order:
    // bytes 12 34 56 78 give 0x12345678.
    uword_t from_big_endian(word_t stored)
    {
      const unsigned char *b = (const unsigned char *)&stored;
      return ((uword_t)b[0] << 24) | ((uword_t)b[1] << 16) |
             ((uword_t)b[2] << 8) | (uword_t)b[3];
    }
  }

  // The table is static and shared, so decoders constructed later find it filled and reuse it.
  decoder_t::decoder_t()
  {
    if (Instructions.empty())
      initialize_instructions();
  }

  namespace
  {
    /// The families whose DR and EX write nothing but the record, the
    /// forwarding entry and, for comparisons, a predicate.
    bool is_repeatable(const instruction_t &i)
    {
      // dynamic_cast also accepts derived classes, so naming a family's base covers its leaves. An
      // instruction of no listed family gets Repeatable false.
      return dynamic_cast<const i_aluil_t *>(&i) ||
             dynamic_cast<const i_alur_t *>(&i) ||
             dynamic_cast<const i_alum_t *>(&i) ||
             dynamic_cast<const i_aluc_t *>(&i) ||
             dynamic_cast<const i_alup_t *>(&i) ||
             dynamic_cast<const i_alub_t *>(&i) ||
             dynamic_cast<const i_spcf_t *>(&i) ||
             dynamic_cast<const i_ldt_t *>(&i) ||
             dynamic_cast<const i_stt_t *>(&i);
    }
  }

  void decoder_t::initialize_instructions()
  {
    if (!Instructions.empty())
      return;

    auto add = [](instruction_t *i, const char *name,
                  const binary_format_t *f) {
      // The ID is taken before the entry is appended, so it equals the entry's position in
      // Instructions.
      i->ID = Instructions.size();
      i->Name = name;
      Instructions.push_back(std::make_pair(i, f));
    };

// Creates a separate object for each mnemonic, even where the class repeats: addi and addl are
// both i_addil_t but differ in name, format and ID. Flags, stage functions and Pair_index are
// derived from the concrete class here, so a new instruction needs only its table line, plus a
// place in alu_pairs_t if it is to be paired inline.
#define KORVO_ENTRY(NAME, CLASS, FORMAT, ...)                                \
    {                                                                        \
      instruction_t *i = new CLASS();                                        \
      i->Load = i->is_load();                                                \
      i->Store = dynamic_cast<i_stt_t *>(i) != nullptr;                      \
      i->Repeatable = is_repeatable(*i);                                     \
      i->Stage_DR = stage_DR<CLASS>;                                         \
      i->Stage_EX = stage_EX<CLASS>;                                         \
      i->Stage_MW = stage_MW<CLASS>;                                         \
      i->Pair_index = alu_pairs_t::index<CLASS>();                           \
      add(i, NAME, new FORMAT(*i, __VA_ARGS__));                             \
    }

    // NOP_ID takes the index of the last entry added, which is subi at position 1. An entry placed
    // between the two would change what is_NOP() recognises.
    KORVO_ENTRY("addi", i_addil_t, alui_format_t, 0)
    KORVO_ENTRY("subi", i_subil_t, alui_format_t, 1)
    NOP_ID = Instructions.size() - 1;
    // The number after the format selects the operation within that format and is independent of
    // the table position.
    KORVO_ENTRY("xori", i_xoril_t, alui_format_t, 2)
    KORVO_ENTRY("sli", i_slil_t, alui_format_t, 3)
    KORVO_ENTRY("sri", i_sril_t, alui_format_t, 4)
    KORVO_ENTRY("srai", i_srail_t, alui_format_t, 5)
    KORVO_ENTRY("ori", i_oril_t, alui_format_t, 6)
    KORVO_ENTRY("andi", i_andil_t, alui_format_t, 7)

    KORVO_ENTRY("addl", i_addil_t, alul_format_t, 0)
    KORVO_ENTRY("subl", i_subil_t, alul_format_t, 1)
    KORVO_ENTRY("xorl", i_xoril_t, alul_format_t, 2)
    KORVO_ENTRY("sll", i_slil_t, alul_format_t, 3)
    KORVO_ENTRY("srl", i_sril_t, alul_format_t, 4)
    KORVO_ENTRY("sral", i_srail_t, alul_format_t, 5)
    KORVO_ENTRY("orl", i_oril_t, alul_format_t, 6)
    KORVO_ENTRY("andl", i_andil_t, alul_format_t, 7)
    KORVO_ENTRY("norl", i_norl_t, alul_format_t, 11)
    KORVO_ENTRY("shaddl", i_shaddl_t, alul_format_t, 12)
    KORVO_ENTRY("shadd2l", i_shadd2l_t, alul_format_t, 13)

    KORVO_ENTRY("add", i_add_t, alur_format_t, 0)
    KORVO_ENTRY("sub", i_sub_t, alur_format_t, 1)
    KORVO_ENTRY("xor", i_xor_t, alur_format_t, 2)
    KORVO_ENTRY("sl", i_sl_t, alur_format_t, 3)
    KORVO_ENTRY("sr", i_sr_t, alur_format_t, 4)
    KORVO_ENTRY("sra", i_sra_t, alur_format_t, 5)
    KORVO_ENTRY("or", i_or_t, alur_format_t, 6)
    KORVO_ENTRY("and", i_and_t, alur_format_t, 7)
    KORVO_ENTRY("nor", i_nor_t, alur_format_t, 11)
    KORVO_ENTRY("shadd", i_shadd_t, alur_format_t, 12)
    KORVO_ENTRY("shadd2", i_shadd2_t, alur_format_t, 13)

    KORVO_ENTRY("mul", i_mul_t, alum_format_t, 0)
    KORVO_ENTRY("mulu", i_mulu_t, alum_format_t, 1)

    KORVO_ENTRY("cmpeq", i_cmpeq_t, aluc_format_t, 0)
    KORVO_ENTRY("cmpneq", i_cmpneq_t, aluc_format_t, 1)
    KORVO_ENTRY("cmplt", i_cmplt_t, aluc_format_t, 2)
    KORVO_ENTRY("cmple", i_cmple_t, aluc_format_t, 3)
    KORVO_ENTRY("cmpult", i_cmpult_t, aluc_format_t, 4)
    KORVO_ENTRY("cmpule", i_cmpule_t, aluc_format_t, 5)
    KORVO_ENTRY("btest", i_btest_t, aluc_format_t, 6)

    KORVO_ENTRY("cmpieq", i_cmpieq_t, aluci_format_t, 0)
    KORVO_ENTRY("cmpineq", i_cmpineq_t, aluci_format_t, 1)
    KORVO_ENTRY("cmpilt", i_cmpilt_t, aluci_format_t, 2)
    KORVO_ENTRY("cmpile", i_cmpile_t, aluci_format_t, 3)
    KORVO_ENTRY("cmpiult", i_cmpiult_t, aluci_format_t, 4)
    KORVO_ENTRY("cmpiule", i_cmpiule_t, aluci_format_t, 5)
    KORVO_ENTRY("btesti", i_btesti_t, aluci_format_t, 6)

    KORVO_ENTRY("por", i_por_t, alup_format_t, 6)
    KORVO_ENTRY("pand", i_pand_t, alup_format_t, 7)
    KORVO_ENTRY("pxor", i_pxor_t, alup_format_t, 10)

    KORVO_ENTRY("bcopy", i_bcopy_t, alub_format_t, 0)
    KORVO_ENTRY("mts", i_spct_t, spct_format_t, 0)
    KORVO_ENTRY("mfs", i_spcf_t, spcf_format_t, 0)

    KORVO_ENTRY("lws", i_lws_t, ldt_format_t, 0, true)
    KORVO_ENTRY("lwl", i_lwl_t, ldt_format_t, 1, false)
    KORVO_ENTRY("lwc", i_lwc_t, ldt_format_t, 2, false)
    KORVO_ENTRY("lwm", i_lwm_t, ldt_format_t, 3, false)
    KORVO_ENTRY("lhs", i_lhs_t, ldt_format_t, 4, true)
    KORVO_ENTRY("lhl", i_lhl_t, ldt_format_t, 5, false)
    KORVO_ENTRY("lhc", i_lhc_t, ldt_format_t, 6, false)
    KORVO_ENTRY("lhm", i_lhm_t, ldt_format_t, 7, false)
    KORVO_ENTRY("lbs", i_lbs_t, ldt_format_t, 8, true)
    KORVO_ENTRY("lbl", i_lbl_t, ldt_format_t, 9, false)
    KORVO_ENTRY("lbc", i_lbc_t, ldt_format_t, 10, false)
    KORVO_ENTRY("lbm", i_lbm_t, ldt_format_t, 11, false)
    KORVO_ENTRY("lhus", i_lhus_t, ldt_format_t, 12, true)
    KORVO_ENTRY("lhul", i_lhul_t, ldt_format_t, 13, false)
    KORVO_ENTRY("lhuc", i_lhuc_t, ldt_format_t, 14, false)
    KORVO_ENTRY("lhum", i_lhum_t, ldt_format_t, 15, false)
    KORVO_ENTRY("lbus", i_lbus_t, ldt_format_t, 16, true)
    KORVO_ENTRY("lbul", i_lbul_t, ldt_format_t, 17, false)
    KORVO_ENTRY("lbuc", i_lbuc_t, ldt_format_t, 18, false)
    KORVO_ENTRY("lbum", i_lbum_t, ldt_format_t, 19, false)

    KORVO_ENTRY("sws", i_sws_t, stt_format_t, 0, true)
    KORVO_ENTRY("swl", i_swl_t, stt_format_t, 1, false)
    KORVO_ENTRY("swc", i_swc_t, stt_format_t, 2, false)
    KORVO_ENTRY("swm", i_swm_t, stt_format_t, 3, false)
    KORVO_ENTRY("shs", i_shs_t, stt_format_t, 4, true)
    KORVO_ENTRY("shl", i_shl_t, stt_format_t, 5, false)
    KORVO_ENTRY("shc", i_shc_t, stt_format_t, 6, false)
    KORVO_ENTRY("shm", i_shm_t, stt_format_t, 7, false)
    KORVO_ENTRY("sbs", i_sbs_t, stt_format_t, 8, true)
    KORVO_ENTRY("sbl", i_sbl_t, stt_format_t, 9, false)
    KORVO_ENTRY("sbc", i_sbc_t, stt_format_t, 10, false)
    KORVO_ENTRY("sbm", i_sbm_t, stt_format_t, 11, false)

    KORVO_ENTRY("sres", i_sres_t, stci_format_t, 0)
    KORVO_ENTRY("sens", i_sens_t, stci_format_t, 1)
    KORVO_ENTRY("sfree", i_sfree_t, stci_format_t, 2)
    KORVO_ENTRY("sspill", i_sspill_t, stci_format_t, 3)
    KORVO_ENTRY("sensr", i_sensr_t, stcr_format_t, 1)
    KORVO_ENTRY("sspillr", i_sspillr_t, stcr_format_t, 3)

    KORVO_ENTRY("callnd", i_call_t, cfli_format_t, 0, 0)
    KORVO_ENTRY("brnd", i_br_t, cfli_format_t, 1, 0)
    KORVO_ENTRY("brcfnd", i_brcf_t, cfli_format_t, 2, 0)
    KORVO_ENTRY("trap", i_trap_t, cfli_format_t, 3, 0)
    KORVO_ENTRY("call", i_call_t, cfli_format_t, 0, 1)
    KORVO_ENTRY("br", i_br_t, cfli_format_t, 1, 1)
    KORVO_ENTRY("brcf", i_brcf_t, cfli_format_t, 2, 1)

    KORVO_ENTRY("retnd", i_ret_t, cflri_format_t, 0, 0)
    KORVO_ENTRY("ret", i_ret_t, cflri_format_t, 0, 1)
    KORVO_ENTRY("xretnd", i_xret_t, cflri_format_t, 1, 0)
    KORVO_ENTRY("xret", i_xret_t, cflri_format_t, 1, 1)

    KORVO_ENTRY("callrnd", i_callr_t, cflrs_format_t, 0, 0)
    KORVO_ENTRY("brrnd", i_brr_t, cflrs_format_t, 1, 0)
    KORVO_ENTRY("callr", i_callr_t, cflrs_format_t, 0, 1)
    KORVO_ENTRY("brr", i_brr_t, cflrs_format_t, 1, 1)

    KORVO_ENTRY("brcfrnd", i_brcfr_t, cflrt_format_t, 2, 0)
    KORVO_ENTRY("brcfr", i_brcfr_t, cflrt_format_t, 2, 1)
#undef KORVO_ENTRY

    build_dispatch(Instructions);
  }

  // A NOP is a subi whose destination is r0, whatever its other operands. The ID is compared, not
  // the class, so subl does not count although it shares i_subil_t. A null pointer gives false.
  bool decoder_t::is_NOP(const instruction_data_t *data)
  {
    return data && data->I->ID == NOP_ID && data->OPS.ALUil.Rd == r0;
  }

  // Decodes one operation and returns the number of words it takes: 2 with a long immediate, 1
  // without, 0 if no format matches. In the last case result is left as it was.
  unsigned decoder_t::decode(word_t iw, word_t longimm, unsigned slot,
                             instruction_data_t &result)
  {
    if (Instructions.empty())
      initialize_instructions();
    // The major opcode picks the group, then the group's field picks the bucket. A word of
    // 0x00400000 selects group 1; with Mask 0 the sum is just First_bucket.
    const group_t &g = Groups[((uword_t)iw & MAJOR_MASK) >> 22];
    const bucket_t &b =
        Buckets[g.First_bucket + (((uword_t)iw >> g.Shift) & g.Mask)];
    for (unsigned c = b.Begin; c != b.End; c++)
    {
      const binary_format_t *f = Candidates[c];
      // The bucket only narrows the choice. The full test, including whether the operation may
      // stand in this slot, is made here, and the first match wins.
      if (f->matches(iw, slot))
      {
        result = f->decode_operands(iw, longimm);
        return f->is_long() ? 2 : 1;
      }
    }
    return 0;
  }

  // Decodes a bundle and returns its length in words, 0 on failure. Both input words are read in
  // every case, so iw must point to two readable words even when the bundle has one.
  unsigned decoder_t::decode(const word_t *iw, instruction_data_t *result)
  {
    word_t w0 = (word_t)from_big_endian(iw[0]);
    word_t w1 = (word_t)from_big_endian(iw[1]);

    unsigned n = decode(w0, w1, 0, result[0]);
    if (n == 0)
      return 0;
    if (n == 2)
    {
      // The second word was the immediate, so slot 1 is reset to keep an operation from an earlier
      // bundle from lingering there.
      result[1] = instruction_data_t();
      return 2;
    }
    // Bit 31 of the first word announces a second operation. That one has no word left for a long
    // immediate, so a length of 2 is rejected just like an unknown word. result[0] has already
    // been overwritten when this fails.
    if ((uword_t)w0 & 0x80000000u)
    {
      if (decode(w1, 0, 1, result[1]) != 1)
        return 0;
      // Has to follow both decodes, since it looks at the instructions of both slots.
      bind_bundle(result);
      return 2;
    }

    result[1] = instruction_data_t();
    return 1;
  }

  int decoder_t::decode(loader_t &loader, const section_info_t &section,
                        symbol_map_t &symbols, decoder_callback_t &cb)
  {
    instruction_data_t data[2];
    // Positions are kept in udword_t so that offset plus size cannot wrap at the 32-bit limit and
    // end the walk early.
    udword_t p = section.offset;
    udword_t end = (udword_t)section.offset + section.size;
    uword_t a = section.addr;
    int result = 0;

    while (p < end)
    {
      word_t window[2];
      window[0] = loader.read_word((uword_t)p);
      // The last word of the section has no successor, so 0 stands in for it and nothing beyond
      // the section is read.
      window[1] = p + 4 < end ? loader.read_word((uword_t)(p + 4)) : 0;

      unsigned n = decode(window, data);
      if (n == 0)
        std::cerr << boost::format("Unknown instruction in bundle: "
                                   "0x%1$08x: 0x%2$08x\n")
                     % a % from_big_endian(window[0]);
      else
        data[0].Address = data[1].Address = a;

      // The callback also runs when n is 0. The records may then be left over from an earlier
      // bundle, so it has to check n before using them. A nonzero result does not stop the walk;
      // the last one is returned.
      int r = cb.process_bundle(a, data, n, symbols);
      if (r)
        result = r;

      // After an unknown word the walk moves on by a single word, so it makes progress and can
      // pick up decoding again. Otherwise offset and address advance together by 4 or 8 bytes.
      unsigned k = n ? n : 1;
      p += 4 * k;
      a += 4 * k;
    }
    return result;
  }
}
