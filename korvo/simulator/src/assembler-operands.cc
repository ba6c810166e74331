// Operand syntax of the instruction-word formats.

#include "assembler.h"
#include "binary-formats.h"
#include "instruction.h"

#include <typeinfo>

namespace korvo
{
  namespace
  {
    // Shared by the unsigned range checks, the branch range check and the refusal of a negated
    // symbol, so a negative value is reported with this text as well.
    const char *const TOO_LARGE = "immediate value too large.";

    typedef line_parser_t parser_t;
    typedef instruction_data_t data_t;

    /// True when no bit above bit `top` is set.
    bool fits(word_t value, unsigned top)
    {
      // The unsigned conversion makes a negative value look huge, so one test covers both ends of
      // the range. With top = 11, 4095 >> 12 is 0 and passes, while 4096 gives 1 and -1 gives
      // 0xfffff. `top` must stay below 31, because a shift by the full word width is undefined.
      return (uword_t(value) >> (top + 1)) == 0;
    }

    bool ends_with(const std::string &s, const char *suffix)
    {
      std::string t(suffix);
      // The size test has to come first: for a string shorter than the suffix the unsigned
      // subtraction would wrap to a huge start position.
      return s.size() >= t.size() &&
             s.compare(s.size() - t.size(), t.size(), t) == 0;
    }

    /// D of a control-flow mnemonic: 0 for the "nd" forms.
    word_t delayed(const std::string &mnemonic)
    {
      // Judged by spelling alone: "brnd" gives 0 and "br" gives 1. Mnemonics whose D does not
      // follow their ending need a special case in the caller, as "trap" has in parse_cfli.
      return ends_with(mnemonic, "nd") ? 0 : 1;
    }

    /// Range check at the first token not yet consumed.
    bool check_range(parser_t &p, word_t value, unsigned top)
    {
      if (fits(value, top))
        return true;
      // The value has been consumed by now, so the error mark lands on the token behind it.
      p.set_error(TOO_LARGE);
      return false;
    }

    /// An immediate that must be a number: a symbol would be resolved
    /// into a field that takes no relocation.
    bool parse_literal(parser_t &p, word_t &value)
    {
      // The position is taken before parsing so that the message can point at the start of the
      // expression.
      size_t at = p.get_lexer().pos();
      // A local relocation keeps a refused symbol out of the caller's reloc, which parse_line
      // would otherwise record for write_program.
      reloc_info_t reloc;
      if (!p.parse_expression(value, reloc, true))
        return false;
      if (!reloc.SymA.empty())
      {
        p.set_error(at, "symbolic value not allowed here.");
        return false;
      }
      return true;
    }

    /// Rd "=" Rs1 "," expr; refuses a register as the last operand so that
    /// the register form under the same mnemonic can take the line.
    bool parse_alu_imm(parser_t &p, data_t &d, reloc_info_t &reloc,
                       bool is_long)
    {
      // Operands are gathered in locals and stored in `d` after the whole form has matched, so a
      // failed attempt leaves d.OPS untouched for the next candidate format.
      GPR_e rd, rs1, probe;
      if (!p.parse_GPR(rd) || !p.match_token("=") || !p.parse_GPR(rs1) ||
          !p.match_token(","))
        return false;
      size_t at = p.get_lexer().pos();
      // Consuming the register here does no harm, since parse_instruction pushes the tokens of a
      // failed candidate back before it tries the next one.
      if (p.parse_GPR(probe))
      {
        p.set_error(at, "immediate value expected.");
        return false;
      }
      // The field width must be known before the expression is parsed, as a symbol in it is
      // resolved much later from this description. The long form fills a whole word, the short
      // form 12 bits, both unscaled.
      reloc.set_format(is_long ? 32 : 12, 0, 0, false);
      word_t imm = 0;
      if (!p.parse_expression(imm, reloc, true))
        return false;
      // A short immediate must lie in 0..4095. The long one has a word to itself, so no value of
      // word_t is refused.
      if (!is_long && !check_range(p, imm, 11))
        return false;
      // Both widths share the ALUil operands; the chosen format's encode() decides where Imm2
      // goes.
      d.OPS.ALUil.Rd = rd;
      d.OPS.ALUil.Rs1 = rs1;
      d.OPS.ALUil.Imm2 = imm;
      return true;
    }

    // Binds the 12-bit width, so that the function has the signature the parser table needs.
    bool parse_alui(parser_t &p, const std::string &, data_t &d,
                    reloc_info_t &reloc)
    {
      return parse_alu_imm(p, d, reloc, false);
    }

    // Same syntax with a 32-bit immediate, which also turns off the range check.
    bool parse_alul(parser_t &p, const std::string &, data_t &d,
                    reloc_info_t &reloc)
    {
      return parse_alu_imm(p, d, reloc, true);
    }

    // Takes three registers and no expression, so the relocation parameter stays unnamed and
    // untouched.
    bool parse_alur(parser_t &p, const std::string &, data_t &d,
                    reloc_info_t &)
    {
      GPR_e rd, rs1, rs2;
      if (!p.parse_GPR(rd) || !p.match_token("=") || !p.parse_GPR(rs1) ||
          !p.match_token(",") || !p.parse_GPR(rs2))
        return false;
      d.OPS.ALUr.Rd = rd;
      d.OPS.ALUr.Rs1 = rs1;
      d.OPS.ALUr.Rs2 = rs2;
      return true;
    }

    // There is no "=" in this form, because the instruction word has no destination field.
    bool parse_alum(parser_t &p, const std::string &, data_t &d,
                    reloc_info_t &)
    {
      GPR_e rs1, rs2;
      if (!p.parse_GPR(rs1) || !p.match_token(",") || !p.parse_GPR(rs2))
        return false;
      d.OPS.ALUm.Rs1 = rs1;
      d.OPS.ALUm.Rs2 = rs2;
      return true;
    }

    // The flag to parse_PRR is false for a destination and true for a source, matching the 3-bit
    // Pd and 4-bit Ps fields in binary-formats.cc.
    bool parse_aluc(parser_t &p, const std::string &, data_t &d,
                    reloc_info_t &)
    {
      PRR_e pd;
      GPR_e rs1, rs2;
      if (!p.parse_PRR(pd, false) || !p.match_token("=") ||
          !p.parse_GPR(rs1) || !p.match_token(",") || !p.parse_GPR(rs2))
        return false;
      d.OPS.ALUc.Pd = pd;
      d.OPS.ALUc.Rs1 = rs1;
      d.OPS.ALUc.Rs2 = rs2;
      return true;
    }

    // The immediate has five bits, so 0..31 is accepted and 32 is refused. It goes through
    // parse_literal because no relocation is set up for this field.
    bool parse_aluci(parser_t &p, const std::string &, data_t &d,
                     reloc_info_t &)
    {
      PRR_e pd;
      GPR_e rs1;
      word_t imm = 0;
      if (!p.parse_PRR(pd, false) || !p.match_token("=") ||
          !p.parse_GPR(rs1) || !p.match_token(",") || !parse_literal(p, imm) ||
          !check_range(p, imm, 4))
        return false;
      d.OPS.ALUci.Pd = pd;
      d.OPS.ALUci.Rs1 = rs1;
      d.OPS.ALUci.Imm = imm;
      return true;
    }

    // Combines two predicate sources into a predicate; no general register or immediate is
    // involved.
    bool parse_alup(parser_t &p, const std::string &, data_t &d,
                    reloc_info_t &)
    {
      PRR_e pd, ps1, ps2;
      if (!p.parse_PRR(pd, false) || !p.match_token("=") ||
          !p.parse_PRR(ps1, true) || !p.match_token(",") ||
          !p.parse_PRR(ps2, true))
        return false;
      d.OPS.ALUp.Pd = pd;
      d.OPS.ALUp.Ps1 = ps1;
      d.OPS.ALUp.Ps2 = ps2;
      return true;
    }

    // The range check stands before the second comma, so that a value such as 32 is reported next
    // to the immediate and not after the predicate.
    bool parse_alub(parser_t &p, const std::string &, data_t &d,
                    reloc_info_t &)
    {
      GPR_e rd, rs1;
      PRR_e ps;
      word_t imm = 0;
      if (!p.parse_GPR(rd) || !p.match_token("=") || !p.parse_GPR(rs1) ||
          !p.match_token(",") || !parse_literal(p, imm) ||
          !check_range(p, imm, 4) || !p.match_token(",") ||
          !p.parse_PRR(ps, true))
        return false;
      d.OPS.ALUb.Rd = rd;
      d.OPS.ALUb.Rs1 = rs1;
      d.OPS.ALUb.Imm = imm;
      d.OPS.ALUb.Ps = ps;
      return true;
    }

    // Special register on the left, general register on the right; parse_spcf is the mirror image.
    bool parse_spct(parser_t &p, const std::string &, data_t &d,
                    reloc_info_t &)
    {
      SPR_e sd;
      GPR_e rs1;
      if (!p.parse_SPR(sd) || !p.match_token("=") || !p.parse_GPR(rs1))
        return false;
      d.OPS.SPCt.Sd = sd;
      d.OPS.SPCt.Rs1 = rs1;
      return true;
    }

    bool parse_spcf(parser_t &p, const std::string &, data_t &d,
                    reloc_info_t &)
    {
      GPR_e rd;
      SPR_e ss;
      if (!p.parse_GPR(rd) || !p.match_token("=") || !p.parse_SPR(ss))
        return false;
      d.OPS.SPCf.Rd = rd;
      d.OPS.SPCf.Ss = ss;
      return true;
    }

    /// "[" [Ra] ["+"] ["-"] [expr] "]"; the offset counts access units,
    /// the access size being the second letter of the mnemonic. A negative
    /// offset cannot be encoded: it is left in `imm` for the range check.
    bool parse_address(parser_t &p, const std::string &mnemonic, GPR_e &ra,
                       word_t &imm, reloc_info_t &reloc)
    {
      lexer_t &lexer = p.get_lexer();
      if (!p.match_token("["))
        return false;

      // With no register given, as in "[5]", the base is r0 and the expression alone supplies the
      // offset.
      ra = r0;
      bool have_register = false;
      if (lexer.is_name())
      {
        // A name directly after "[" must be a register. A symbol therefore needs a sign or a
        // register in front of it, as in "[+ label]".
        if (!p.parse_GPR(ra))
          return false;
        have_register = true;
      }
      bool plus = lexer.tok() == "+";
      if (plus)
        lexer.next();
      bool minus = lexer.tok() == "-";
      if (minus)
        lexer.next();

      imm = 0;
      // "[r5]" skips the expression and keeps offset 0. Without a register the expression is
      // mandatory, so "[]" is not accepted as an address.
      if (plus || minus || !have_register)
      {
        char size = mnemonic.size() > 1 ? mnemonic[1] : 0;
        // The scale tells the relocation the access unit: four bytes for 'w', two for 'h',
        // otherwise one. A mnemonic of a single letter counts as byte access.
        unsigned shift = size == 'w' ? 2 : size == 'h' ? 1 : 0;
        reloc.set_format(7, 0, shift, false);
        size_t at = lexer.pos();
        if (!p.parse_expression(imm, reloc, true))
          return false;
        if (minus)
        {
          // The relocation cannot negate a symbol's address.
          if (!reloc.SymA.empty())
          {
            p.set_error(at, TOO_LARGE);
            return false;
          }
          // Negating as unsigned avoids signed overflow on the smallest word. An offset of 4
          // becomes 0xfffffffc, which the caller's 7-bit check refuses, while "- 0" stays 0 and is
          // accepted.
          imm = word_t(0u - uword_t(imm));
        }
      }
      return p.match_token("]");
    }

    // The mnemonic is handed on because parse_address reads the access size from it. The offset
    // must fit in seven bits, 0..127.
    bool parse_ldt(parser_t &p, const std::string &mnemonic, data_t &d,
                   reloc_info_t &reloc)
    {
      GPR_e rd, ra;
      word_t imm;
      if (!p.parse_GPR(rd) || !p.match_token("=") ||
          !parse_address(p, mnemonic, ra, imm, reloc) ||
          !check_range(p, imm, 6))
        return false;
      d.OPS.LDT.Rd = rd;
      d.OPS.LDT.Ra = ra;
      d.OPS.LDT.Imm = imm;
      return true;
    }

    // The address comes first here, and the range check runs after the source register, so a bad
    // offset is reported behind the whole operand list.
    bool parse_stt(parser_t &p, const std::string &mnemonic, data_t &d,
                   reloc_info_t &reloc)
    {
      GPR_e ra, rs;
      word_t imm;
      if (!parse_address(p, mnemonic, ra, imm, reloc) ||
          !p.match_token("=") || !p.parse_GPR(rs) || !check_range(p, imm, 6))
        return false;
      d.OPS.STT.Ra = ra;
      d.OPS.STT.Rs1 = rs;
      d.OPS.STT.Imm2 = imm;
      return true;
    }

    bool parse_stci(parser_t &p, const std::string &, data_t &d,
                    reloc_info_t &reloc)
    {
      // Symbols are scaled to words by the shift of 2. The 18-bit field takes 0..262143, which is
      // the limit checked with top = 17.
      reloc.set_format(18, 0, 2, false);
      word_t imm = 0;
      if (!p.parse_expression(imm, reloc, true) || !check_range(p, imm, 17))
        return false;
      d.OPS.STCi.Imm = imm;
      return true;
    }

    // Register counterpart of parse_stci; the count comes from Rs, so there is nothing to
    // range-check.
    bool parse_stcr(parser_t &p, const std::string &, data_t &d,
                    reloc_info_t &)
    {
      GPR_e rs;
      if (!p.parse_GPR(rs))
        return false;
      d.OPS.STCr.Rs = rs;
      return true;
    }

    bool parse_cfli(parser_t &p, const std::string &mnemonic, data_t &d,
                    reloc_info_t &reloc)
    {
      // For these two mnemonics a symbol resolves relative to the address of the instruction; the
      // others use its absolute address. In both cases the unit is a word.
      bool relative = mnemonic == "br" || mnemonic == "brnd";
      reloc.set_format(22, 0, 2, relative);
      word_t imm = 0;
      if (!p.parse_expression(imm, reloc, true))
        return false;
      // The value must survive sign extension from 22 bits.
      if (imm < -2097152 || imm > 2097151)
      {
        p.set_error(TOO_LARGE);
        return false;
      }
      // "trap" does not end in "nd", so delayed() would give 1 for it. The encoded bit 22 comes
      // from the opcode constant of the format, and encode() does not read this field.
      d.OPS.CFLi.D = mnemonic == "trap" ? 0 : delayed(mnemonic);
      d.OPS.CFLi.Imm = imm;
      // Imm keeps the sign and UImm the raw 22 bits: -1 is stored as -1 and as 0x3fffff.
      d.OPS.CFLi.UImm = uword_t(imm) & 0x3fffff;
      return true;
    }

    // Succeeds without touching the parser, since the form has no operands. Leftover tokens are
    // caught by the statement-end check in parse_line.
    bool parse_cflri(parser_t &, const std::string &mnemonic, data_t &d,
                     reloc_info_t &)
    {
      d.OPS.CFLri.D = delayed(mnemonic);
      return true;
    }

    // One register holds the target, so neither a relocation nor a range check is needed.
    bool parse_cflrs(parser_t &p, const std::string &mnemonic, data_t &d,
                     reloc_info_t &)
    {
      GPR_e rs;
      if (!p.parse_GPR(rs))
        return false;
      d.OPS.CFLrs.D = delayed(mnemonic);
      d.OPS.CFLrs.Rs = rs;
      return true;
    }

    // Two registers separated by a comma; D again follows the spelling of the mnemonic.
    bool parse_cflrt(parser_t &p, const std::string &mnemonic, data_t &d,
                     reloc_info_t &)
    {
      GPR_e rs1, rs2;
      if (!p.parse_GPR(rs1) || !p.match_token(",") || !p.parse_GPR(rs2))
        return false;
      d.OPS.CFLrt.D = delayed(mnemonic);
      d.OPS.CFLrt.Rs1 = rs1;
      d.OPS.CFLrt.Rs2 = rs2;
      return true;
    }

    // Returned for a format type with no entry in the table, so that callers can call the result
    // without a null test.
    bool refuse(parser_t &p, const std::string &, data_t &, reloc_info_t &)
    {
      p.set_error("unknown opcode.");
      return false;
    }
  }

  operand_parser_t get_operand_parser(const binary_format_t &format)
  {
    static const struct
    {
      // Held by reference because std::type_info cannot be copied; the objects live until the
      // program ends.
      const std::type_info &type;
      operand_parser_t parse;
    } parsers[] = {
      {typeid(alui_format_t), parse_alui},
      {typeid(alul_format_t), parse_alul},
      {typeid(alur_format_t), parse_alur},
      {typeid(alum_format_t), parse_alum},
      {typeid(aluc_format_t), parse_aluc},
      {typeid(aluci_format_t), parse_aluci},
      {typeid(alup_format_t), parse_alup},
      {typeid(alub_format_t), parse_alub},
      {typeid(spct_format_t), parse_spct},
      {typeid(spcf_format_t), parse_spcf},
      {typeid(ldt_format_t), parse_ldt},
      {typeid(stt_format_t), parse_stt},
      {typeid(stci_format_t), parse_stci},
      {typeid(stcr_format_t), parse_stcr},
      {typeid(cfli_format_t), parse_cfli},
      {typeid(cflri_format_t), parse_cflri},
      {typeid(cflrs_format_t), parse_cflrs},
      {typeid(cflrt_format_t), parse_cflrt},
    };
    // typeid on a reference to a polymorphic class yields the dynamic type, and the match is
    // exact: a class derived from a listed format would need its own entry.
    for (const auto &entry : parsers)
      if (entry.type == typeid(format))
        return entry.parse;
    return refuse;
  }
}
