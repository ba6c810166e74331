// Line assembler: lines, statements, bundles, labels and the image.

#include "assembler.h"
#include "binary-formats.h"
#include "decoder.h"
#include "instruction.h"

#include <boost/format.hpp>

#include <iostream>
#include <unordered_map>
#include <sstream>
#include <stdexcept>

namespace korvo
{
  // Error_pos = -1 means that no error is recorded; print_error tests for it.
  line_assembler_t::line_assembler_t()
    : NOP_ID(0), Error_pos(-1), Undefined(0)
  {
    SymTab.sort();
    initialize();
  }

  line_assembler_t::~line_assembler_t()
  {
    // Frees just the long-immediate formats allocated in initialize(). The entries in Instructions
    // that point to the decoder's formats are not owned here.
    for (const binary_format_t *f : Owned_formats)
      delete f;
  }

  void line_assembler_t::initialize()
  {
    // A second call must not list the mnemonics again, as duplicates would be tried as extra
    // candidates.
    if (!Instructions.empty())
      return;

    // The decoder's table, in its order, with the long-immediate forms
    // also listed under the register-form mnemonics just before those, so
    // that "add r1 = r2, 5" takes the long form and "add r1 = r2, r3" the
    // register form.
    decoder_t decoder;
    const unsigned n = decoder_t::get_num_instructions();
    auto insert = [this](const std::string &name,
                         const binary_format_t *format) {
      Instructions.insert(std::make_pair(
          name, assembler_entry_t{format, get_operand_parser(*format)}));
      if (name == "subi")
        NOP_ID = unsigned(Instructions.size() - 1);
    };
    // ALUl and ALUr opcodes both keep the function code in their lowest bits, so four bits are
    // enough to pair them: 0x87c00001 and 0x02000001 both give 1.
    auto alu_function = [](const binary_format_t &f) {
      return unsigned(f.Opcode) & 0xf;
    };

    bool long_forms_added = false;
    for (unsigned id = 0; id < n; id++)
    {
      const binary_format_t &format = decoder_t::get_format(id);
      // Triggered once, at the first register form, so that the extra long forms are inserted
      // ahead of the register forms of the same name.
      if (!long_forms_added && dynamic_cast<const alur_format_t *>(&format))
      {
        long_forms_added = true;
        for (unsigned r = id; r < n; r++)
        {
          const binary_format_t &reg = decoder_t::get_format(r);
          if (!dynamic_cast<const alur_format_t *>(&reg))
            continue;
          // Searches just the entries before the first register form, so the decoder's table must
          // list the ALUl forms ahead of the ALUr forms. A register form without a partner gets no
          // long entry.
          for (unsigned l = 0; l < id; l++)
          {
            const binary_format_t &lng = decoder_t::get_format(l);
            if (!dynamic_cast<const alul_format_t *>(&lng) ||
                alu_function(lng) != alu_function(reg))
              continue;
            binary_format_t *f =
                new alul_format_t(lng.Instruction, alu_function(reg));
            // Recorded as owned before it is inserted, since Instructions merely holds a pointer
            // to it.
            Owned_formats.push_back(f);
            insert(decoder_t::get_instruction(r).Name, f);
          }
        }
      }
      insert(decoder_t::get_instruction(id).Name, &format);
    }
  }

  void line_assembler_t::add_relocation(unsigned index,
                                        const reloc_info_t &reloc)
  {
    // An expression without a symbol is already complete in the code word and needs no entry.
    // `index` counts words, not bytes.
    if (!reloc.SymA.empty())
      Relocations.push_back(std::make_pair(index, reloc));
  }

  // Words are appended to Code instruction by instruction, so when a later part of the line fails,
  // those already appended stay in place.
  bool line_assembler_t::parse_line(const std::string &line, dword_t &)
  {
    line_parser_t parser(*this, line);
    lexer_t &lexer = parser.get_lexer();
    lexer.next();

    // A name followed by ":" is a label. A name alone on its line is an
    // instruction such as "ret".
    if (lexer.is_name())
    {
      std::string name = lexer.tok();
      // Telling a label from a mnemonic takes one token of lookahead; push_back(1) returns to the
      // name if no ":" follows.
      if (lexer.next() && parser.match_token(":"))
      {
        // A label stands for the byte address of the next word to be emitted: with three words in
        // Code it is 12. It is added before the rest of the line is parsed, so code behind the ":"
        // starts at that address.
        SymTab.add(symbol_info_t(word_t(4 * Code.size()), 0, false, name));
        if (lexer.end())
          return true;
      }
      else
        lexer.push_back(1);
    }

    if (lexer.tok() == ".word")
    {
      if (!lexer.next())
      {
        parser.set_error("missing value.");
        return false;
      }
      reloc_info_t reloc;
      // A data word takes a full 32-bit absolute value, unscaled.
      reloc.set_format(32, 0, 0, false);
      word_t value = 0;
      if (!parser.parse_expression(value, reloc, false))
        return false;
      // Must precede the push_back, because Code.size() is at this point the index the new word
      // will get.
      add_relocation(unsigned(Code.size()), reloc);
      Code.push_back(value);
      if (!parser.match_stmt_end())
        return false;
    }

    while (!lexer.end())
    {
      reloc_info_t reloc;
      bool is_long = false;
      udword_t encoded = 0;
      if (!parse_instruction(parser, encoded, reloc, is_long))
        return false;

      if (lexer.tok() == "||")
      {
        // The low half of a long instruction is its immediate, so setting bit 31 below would alter
        // the operand. In the ALUl opcode that bit is already set.
        if (is_long)
        {
          parser.set_error("ALUl instruction cannot be bundled.");
          return false;
        }
        // Bit 31 marks a word whose bundle continues with the next word; the loop then parses the
        // second instruction.
        encoded |= 0x80000000u;
        lexer.next();
      }
      else if (!parser.match_stmt_end())
        return false;

      // The opcode word goes first. The relocation recorded afterwards then refers to the
      // immediate word: with five words in Code the opcode gets index 5 and the relocation index
      // 6.
      if (is_long)
        Code.push_back(word_t(uword_t(encoded >> 32)));
      add_relocation(unsigned(Code.size()), reloc);
      Code.push_back(word_t(uword_t(encoded)));
    }
    return true;
  }

  bool line_assembler_t::parse_instruction(line_parser_t &parser,
                                           udword_t &encoded,
                                           reloc_info_t &reloc,
                                           bool &is_long)
  {
    lexer_t &lexer = parser.get_lexer();
    instruction_data_t data;
    // Without a "(...)" prefix the instruction is guarded by p0.
    data.Pred = p0;
    data.Address = uword_t(4 * Code.size());

    if (lexer.tok() == "(")
    {
      if (!lexer.next())
      {
        parser.set_error("missing guard name.");
        return false;
      }
      if (!parser.parse_PRR(data.Pred, true))
        return false;
      if (lexer.tok() != ")")
      {
        parser.set_error("missing ')'.");
        return false;
      }
      if (!lexer.next())
      {
        parser.set_error("instruction expected.");
        return false;
      }
    }

    if (!lexer.is_name())
    {
      parser.set_error("expect instruction opcode.");
      return false;
    }

    // nop and halt are built in: subi r0 = r0, 0 and a delayed brcf to 0.
    std::string mnemonic = lexer.tok();
    // `name` selects the table entry and is passed to encode(), while `mnemonic` keeps the
    // spelling in the source for the operand parsers.
    bool is_nop = mnemonic == "nop";
    bool is_halt = mnemonic == "halt";
    std::string name = is_nop ? "subi" : is_halt ? "brcf" : mnemonic;

    auto range = Instructions.equal_range(name);
    if (range.first == range.second)
    {
      parser.set_error("unknown opcode.");
      return false;
    }
    lexer.next();

    const binary_format_t *format = nullptr;
    if (is_nop || is_halt)
    {
      // The aliases bypass the operand parsers, so the operands are filled in by hand for the
      // first entry under the name.
      format = range.first->second.Format;
      data.I = &format->Instruction;
      if (is_nop)
      {
        data.OPS.ALUil.Rd = r0;
        data.OPS.ALUil.Rs1 = r0;
        data.OPS.ALUil.Imm2 = 0;
      }
      else
      {
        data.OPS.CFLi.D = 1;
        data.OPS.CFLi.Imm = 0;
        data.OPS.CFLi.UImm = 0;
      }
    }
    else
    {
      // Taken after the mnemonic, so that each candidate starts at the first operand. If a parser
      // fails four tokens later, exactly four are pushed back.
      size_t mark = lexer.count();
      for (auto it = range.first; it != range.second; ++it)
      {
        // Set for each candidate, as the instruction has to match the format that finally encodes
        // it.
        data.I = &it->second.Format->Instruction;
        if (it->second.Parse(parser, mnemonic, data, reloc))
        {
          format = it->second.Format;
          break;
        }
        lexer.push_back(unsigned(lexer.count() - mark));
      }
      // The failed parsers have set the message, so none is added here.
      if (!format)
        return false;
    }

    is_long = format->is_long();
    encoded = format->encode(name, data);
    return true;
  }

  bool line_assembler_t::write_program(std::ostream &out, unsigned &size,
                                       std::ostream &undefined)
  {
    // Labels by name, first definition first: a lookup in the whole table
    // per reference would make large sources quadratic.
    std::unordered_map<std::string, word_t> labels;
    for (const symbol_info_t &s : SymTab.symbols())
      labels.emplace(s.Name, s.Address);

    // Counted anew on each call. Repeating the call is harmless to Code, since OR-ing the same
    // values in again changes nothing.
    Undefined = 0;
    for (const auto &r : Relocations)
    {
      symbol_map_t operands;
      bool defined = true;
      // An expression may refer to two symbols; an empty name means that the operand is absent.
      for (const std::string *name : {&r.second.SymA, &r.second.SymB})
      {
        if (name->empty())
          continue;
        auto it = labels.find(*name);
        if (it != labels.end())
          operands.add(symbol_info_t(it->second, 0, false, *name));
        else
        {
          undefined << "Undefined Label: " << *name << "\n";
          Undefined++;
          defined = false;
        }
      }
      // An undefined label leaves the field zero.
      word_t value = 0;
      // The value is OR-ed in, which relies on the field being zero in the encoded word. The word
      // index is turned into a byte address for relative relocations.
      if (defined &&
          r.second.get_value(operands, value, word_t(4 * r.first)))
        Code[r.first] |= value;
    }

    std::string bytes;
    bytes.reserve(4 * Code.size());
    // Words are stored most significant byte first whatever the host's order: 0x87c00001 becomes
    // 87 c0 00 01.
    for (word_t w : Code)
    {
      uword_t u = uword_t(w);
      bytes.push_back(char(u >> 24));
      bytes.push_back(char(u >> 16));
      bytes.push_back(char(u >> 8));
      bytes.push_back(char(u));
    }
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.flush();
    // The size is in words; assemble_source multiplies it by four for its report. The image is
    // written even when labels are undefined.
    size = unsigned(Code.size());
    return Undefined == 0;
  }

  bool line_assembler_t::write_program(std::ostream &out, unsigned &size)
  {
    return write_program(out, size, std::cout);
  }

  void line_assembler_t::print_error(std::ostream &out,
                                     unsigned offset) const
  {
    if (Error_pos < 0)
      return;
    // `offset` is the width of whatever the caller printed before the source text.
    out << std::string(offset + Error_pos, ' ') << "^ " << Error_msg << "\n";
  }

  unsigned assemble_source(std::istream &in, std::ostream &image,
                           std::ostream &out, std::ostream &err)
  {
    line_assembler_t assembler;
    unsigned errors = 0;
    unsigned line_number = 0;
    std::string line;
    // A last line without a newline sets eof but is still processed, because the test comes before
    // the read.
    while (!in.eof())
    {
      std::getline(in, line);
      if (in.bad())
        throw std::runtime_error("Failed to read input");
      // Blank and comment lines count too, so that the number matches the source.
      line_number++;

      if (line.empty() || line[0] == '#')
        continue;
      size_t comment = line.find('#');
      if (comment != std::string::npos)
        line.erase(comment);
      // A tab becomes eight blanks wherever it stands, so that one character is one column and the
      // error mark lines up with the echoed line.
      std::string expanded;
      expanded.reserve(line.size());
      for (char c : line)
      {
        if (c == '\t')
          expanded.append(8, ' ');
        else
          expanded.push_back(c);
      }

      if (!assembler.parse_line(expanded))
      {
        err << boost::format("Invalid Korvo assembly line:\n%1$5d: '%2%'\n") %
                   line_number % expanded;
        // Eight columns precede the text in the message above: five for the line number and three
        // for the colon, blank and quote. Changing that format means changing this offset.
        assembler.print_error(err, 8);
        errors++;
      }
    }

    unsigned size = 0;
    // Each reference to an undefined label counts as an error, not each label. Their names go to
    // `out`, the other messages to `err`.
    if (!assembler.write_program(image, size, out))
      errors += assembler.get_undefined_count();
    if (!image)
      throw std::runtime_error("Failed to write output");
    err << boost::format("Emitted: %1% bytes\nErrors : %2%\n") % (4 * size) %
               errors;
    return errors;
  }

  std::vector<word_t> assemble_text(const std::string &text,
                                    unsigned *errors, std::string *messages)
  {
    std::istringstream in(text);
    std::ostringstream image, out, err;
    unsigned n = assemble_source(in, image, out, err);
    // Both result pointers are optional.
    if (errors)
      *errors = n;
    if (messages)
      *messages = out.str() + err.str();

    std::vector<word_t> words;
    const std::string bytes = image.str();
    // Writing the test as i + 3 < size avoids an unsigned wrap on an empty image. The unsigned
    // char casts keep a byte such as 0x87 from being sign-extended over the higher bits.
    for (size_t i = 0; i + 3 < bytes.size(); i += 4)
      words.push_back(word_t(uword_t((unsigned char)bytes[i]) << 24 |
                             uword_t((unsigned char)bytes[i + 1]) << 16 |
                             uword_t((unsigned char)bytes[i + 2]) << 8 |
                             uword_t((unsigned char)bytes[i + 3])));
    return words;
  }
}
