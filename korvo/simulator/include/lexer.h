// Tokenizer and operand recognisers of the line assembler.
#ifndef KORVO_LEXER_H
#define KORVO_LEXER_H

#include "basic-types.h"
#include "registers.h"
#include "symbol.h"

#include <cstddef>
#include <string>
#include <vector>

namespace korvo
{
  class line_assembler_t;

  /// Cuts one source line into tokens and remembers where each starts.
  class lexer_t
  {
  public:
    /// Marks the end of the line in the position list.
    static constexpr size_t END = static_cast<size_t>(-1);

  private:
    std::string Line;
    /// Start column of every token read so far, then the start of the next
    /// token (or END once the end has been read).
    std::vector<size_t> Positions;
    std::string Token;

  public:
    explicit lexer_t(const std::string &line);

    /// Go back before the first token.
    void reset();

    /// First column at or after `position` that is not white space.
    size_t skip_space(size_t position) const;

    /// Read the next token; false at the end of the line.
    bool next();

    /// Un-read `count` tokens.
    bool push_back(unsigned count);

    /// Start column of the current token.
    size_t pos() const;

    bool end() const { return !Positions.empty() && Positions.back() == END; }

    std::string tok() const { return Token; }
    const std::string &token() const { return Token; }

    /// Number of tokens read so far, for un-reading back to a mark.
    size_t count() const { return Positions.size() - 1; }

    bool is_name() const;
    bool is_digit() const;

    /// The current token as a number (decimal, 0x hex, 0 octal).
    bool get_value(word_t &value, bool negate) const;

    enum conversion_t { NUMBER, NOT_A_NUMBER, TOO_LARGE };

    /// As get_value, but tells a malformed token from one that does not
    /// fit in 32 bits.
    conversion_t convert(word_t &value, bool negate) const;
  };

  /// The recognisers that operand parsers are built from. Failures are
  /// recorded in the owning assembler.
  class line_parser_t
  {
    lexer_t Lexer;
    line_assembler_t &Assembler;

  public:
    line_parser_t(line_assembler_t &assembler, const std::string &line);

    lexer_t &get_lexer() { return Lexer; }

    void set_error(const std::string &message);
    void set_error(size_t position, const std::string &message);

    bool parse_register_number(const std::string &name, unsigned maxregs,
                               unsigned &regno) const;

    bool parse_GPR(GPR_e &reg);
    bool parse_SPR(SPR_e &reg);
    bool parse_PRR(PRR_e &pred, bool may_negate);

    bool parse_expression(word_t &value, reloc_info_t &reloc,
                          bool require_paren);

    bool match_token(const std::string &expected);
    bool match_stmt_end();

  private:
    /// Consumes a register token, or records the error.
    bool accept_register(bool ok, const char *message);

    /// Reads a number token, optionally negated; records the error.
    bool parse_number(word_t &value, bool negate);
  };
}

#endif // KORVO_LEXER_H
