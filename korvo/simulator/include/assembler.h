// Line assembler: Korvo assembly text, one line at a time, to a flat image.
#ifndef KORVO_ASSEMBLER_H
#define KORVO_ASSEMBLER_H

#include "basic-types.h"
#include "lexer.h"
#include "symbol.h"

#include <cstddef>
#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace korvo
{
  class binary_format_t;
  class instruction_data_t;

  /// Reads the operands of one format after its mnemonic into a record
  /// and, for a symbolic operand, a relocation.
  typedef bool (*operand_parser_t)(line_parser_t &parser,
                                   const std::string &mnemonic,
                                   instruction_data_t &data,
                                   reloc_info_t &reloc);

  /// The operand parser of a word format.
  operand_parser_t get_operand_parser(const binary_format_t &format);

  /// One entry of the assembler's table.
  struct assembler_entry_t
  {
    const binary_format_t *Format;
    operand_parser_t Parse;
  };

  class line_assembler_t
  {
  public:
    /// Mnemonic to entry; equal mnemonics keep their insertion order.
    typedef std::multimap<std::string, assembler_entry_t> instructions_t;
    /// (index of the word in Code, the symbolic operand placed into it)
    typedef std::vector<std::pair<unsigned, reloc_info_t> > relocations_t;

  private:
    instructions_t Instructions;
    unsigned NOP_ID;
    relocations_t Relocations;
    symbol_map_t SymTab;
    std::vector<word_t> Code;
    int Error_pos;
    std::string Error_msg;
    /// Labels reported as undefined by write_program.
    unsigned Undefined;

    /// The long-immediate formats under register-form mnemonics; the
    /// other entries are the decoder's.
    std::vector<const binary_format_t *> Owned_formats;

    line_assembler_t(const line_assembler_t &) = delete;
    line_assembler_t &operator=(const line_assembler_t &) = delete;

  public:
    line_assembler_t();
    ~line_assembler_t();

    /// Build the table of mnemonics; does nothing when already built.
    void initialize();

    /// Assemble one line; false with an error recorded when it fails.
    /// `iw` is not used.
    bool parse_line(const std::string &line, dword_t &iw);
    bool parse_line(const std::string &line)
    {
      dword_t iw = 0;
      return parse_line(line, iw);
    }

    /// Assemble one instruction at the parser's current token.
    bool parse_instruction(line_parser_t &parser, udword_t &encoded,
                           reloc_info_t &reloc, bool &is_long);

    void add_relocation(unsigned index, const reloc_info_t &reloc);

    /// Resolve the label references and write the image, big-endian.
    /// Undefined labels are reported on `undefined`; the result is false
    /// when there was one.
    bool write_program(std::ostream &out, unsigned &size,
                       std::ostream &undefined);
    bool write_program(std::ostream &out, unsigned &size);

    /// The caret line of the last error, `offset` columns in.
    void print_error(std::ostream &out, unsigned offset) const;

    void set_error(size_t position, const std::string &message)
    {
      Error_pos = int(position);
      Error_msg = message;
    }
    bool has_error() const { return Error_pos >= 0; }
    int get_error_pos() const { return Error_pos; }
    const std::string &get_error_msg() const { return Error_msg; }

    /// Number of labels found undefined by the last write_program.
    unsigned get_undefined_count() const { return Undefined; }

    const std::vector<word_t> &get_code() const { return Code; }
    const symbol_map_t &get_symbols() const { return SymTab; }
    const instructions_t &get_instructions() const { return Instructions; }
    unsigned get_noop_id() const { return NOP_ID; }
  };

  /// Assembles a whole source as korvoasm does: comments cut, tabs
  /// expanded, bad lines reported on `err` with a caret, the image written
  /// to `image`, undefined labels reported on `out` and the summary on
  /// `err`. Returns the number of errors; a stream that cannot be read or
  /// written raises std::runtime_error.
  unsigned assemble_source(std::istream &in, std::ostream &image,
                           std::ostream &out, std::ostream &err);

  /// Assembles a source text to its words; errors are counted in `errors`
  /// and their messages appended to `messages`.
  std::vector<word_t> assemble_text(const std::string &text,
                                    unsigned *errors = nullptr,
                                    std::string *messages = nullptr);
}

#endif // KORVO_ASSEMBLER_H
