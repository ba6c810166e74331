// Tokenizer and operand recognisers of the line assembler.

#include "lexer.h"
#include "assembler.h"

#include <cctype>

namespace korvo
{
  namespace
  {
    bool is_space(char c)
    {
      return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
             c == '\r';
    }

    bool is_word_char(char c)
    {
      // The cast is needed because std::isalnum is undefined for most negative values, which a
      // plain char can hold.
      return std::isalnum(static_cast<unsigned char>(c)) || c == '.' ||
             c == '_';
    }

    bool is_decimal(char c) { return c >= '0' && c <= '9'; }

    int digit_value(char c)
    {
      if (c >= '0' && c <= '9')
        return c - '0';
      if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
      if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
      // 99 exceeds the bases in use, so the digit check in convert() refuses such a character
      // without a separate test.
      return 99;
    }
  }

  lexer_t::lexer_t(const std::string &line) : Line(line)
  {
    reset();
  }

  // Positions is a stack of token starts: its last entry is where the next token begins, the one
  // before it where the current token began. After a reset only the next start exists, so there is
  // no current token until next() runs.
  void lexer_t::reset()
  {
    Positions.clear();
    Positions.push_back(skip_space(0));
    Token.clear();
  }

  size_t lexer_t::skip_space(size_t position) const
  {
    while (position < Line.size() && is_space(Line[position]))
      position++;
    return position < Line.size() ? position : Line.size();
  }

  // At the end of the line this clears Token and pushes END once; further calls return false
  // without growing the stack, which keeps pos() and push_back() in step.
  bool lexer_t::next()
  {
    size_t start = Positions.back();
    if (start == END)
      return false;
    if (start >= Line.size())
    {
      Token.clear();
      Positions.push_back(END);
      return false;
    }

    // A token is a run of word characters, the pair ||, or any other single character: a||-b gives
    // a, ||, - and b.
    size_t end = start + 1;
    if (is_word_char(Line[start]))
    {
      while (end < Line.size() && is_word_char(Line[end]))
        end++;
    }
    else if (Line[start] == '|' && end < Line.size() && Line[end] == '|')
      end++;

    Token = Line.substr(start, end - start);
    Positions.push_back(skip_space(end));
    return true;
  }

  // Goes back count tokens by dropping count + 1 entries and reading one token again. After three
  // tokens the stack holds four starts; push_back(1) leaves two, and next() then makes the second
  // token current. Going back past the first token returns to the state before any was read.
  bool lexer_t::push_back(unsigned count)
  {
    if (Positions.size() <= size_t(count) + 1)
    {
      reset();
      return true;
    }
    Positions.resize(Positions.size() - count - 1);
    next();
    return true;
  }

  size_t lexer_t::pos() const
  {
    return Positions.size() < 2 ? 0 : Positions[Positions.size() - 2];
  }

  bool lexer_t::is_name() const
  {
    if (Token.empty())
      return false;
    char c = Token[0];
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' ||
           c == '.';
  }

  bool lexer_t::is_digit() const
  {
    return !Token.empty() && is_decimal(Token[0]);
  }

  // Converts the whole token or nothing: value is written only for NUMBER. A sign is a separate
  // token, so the caller passes it as negate.
  lexer_t::conversion_t lexer_t::convert(word_t &value, bool negate) const
  {
    if (!is_digit())
      return NOT_A_NUMBER;

    // Base as strtol with base 0 picks it.
    size_t i = 0;
    unsigned base = 10;
    // A bare 0x fails the hex test and falls into base 8, where the x is refused. A lone 0 is read
    // in base 8 as 0, and 08 is not a number.
    if (Token[0] == '0')
    {
      if (Token.size() > 2 && (Token[1] == 'x' || Token[1] == 'X') &&
          digit_value(Token[2]) < 16)
      {
        base = 16;
        i = 2;
      }
      else
        base = 8;
    }

    udword_t v = 0;
    bool too_large = false;
    for (; i < Token.size(); i++)
    {
      int d = digit_value(Token[i]);
      if (d >= int(base))
        return NOT_A_NUMBER;
      v = v * base + d;
      // Pinning v just above 32 bits keeps v * base from overflowing on long input. The loop still
      // runs on, so a bad digit further right gives NOT_A_NUMBER rather than TOO_LARGE.
      if (v > 0xffffffffull)
      {
        too_large = true;
        v = 0x100000000ull;
      }
    }

    // The number must fit in 32 bits: as an unsigned or, negated, as a
    // signed value.
    if (too_large || (negate && v > 0x80000000ull))
      return TOO_LARGE;
    // Negating in the wider type lets 0x80000000 become the lowest 32-bit value. Without negate,
    // 0xffffffff is accepted and stored as -1.
    value = negate ? word_t(-dword_t(v)) : word_t(uword_t(v));
    return NUMBER;
  }

  bool lexer_t::get_value(word_t &value, bool negate) const
  {
    return convert(value, negate) == NUMBER;
  }

  line_parser_t::line_parser_t(line_assembler_t &assembler,
                               const std::string &line)
    : Lexer(line), Assembler(assembler)
  {
  }

  void line_parser_t::set_error(const std::string &message)
  {
    Assembler.set_error(Lexer.pos(), message);
  }

  void line_parser_t::set_error(size_t position, const std::string &message)
  {
    Assembler.set_error(position, message);
  }

  // Accepts one or two decimal digits after the first character, which the caller has to check. A
  // leading zero is allowed, as in r07; regno stays unchanged on failure.
  bool line_parser_t::parse_register_number(const std::string &name,
                                            unsigned maxregs,
                                            unsigned &regno) const
  {
    if (name.size() < 2 || name.size() > 3 || !is_decimal(name[1]))
      return false;
    unsigned n = name[1] - '0';
    if (name.size() == 3)
    {
      if (!is_decimal(name[2]))
        return false;
      n = n * 10 + (name[2] - '0');
    }
    if (n >= maxregs)
      return false;
    regno = n;
    return true;
  }

  namespace
  {
    struct register_alias_t
    {
      const char *name;
      unsigned number;
    };

    const register_alias_t gpr_aliases[] = {
      {"rtr", 29}, {"rfp", 30}, {"rsp", 31}};

    const register_alias_t spr_aliases[] = {
      {"sl", 2},  {"sh", 3},  {"ss", 5},  {"st", 6},
      {"srb", 7}, {"sro", 8}, {"sxb", 9}, {"sxo", 10}};

    /// A register name: the prefix letter and an alias, or the prefix and
    /// a number below maxregs.
    template<size_t N>
    bool lookup_register(const line_parser_t &parser, const std::string &t,
                         char prefix, const register_alias_t (&aliases)[N],
                         unsigned maxregs, unsigned &n)
    {
      if (t.size() < 2 || t[0] != prefix)
        return false;
      for (const register_alias_t &a : aliases)
        if (t == a.name)
        {
          n = a.number;
          return true;
        }
      return parser.parse_register_number(t, maxregs, n);
    }
  }

  // Shared tail of the register parsers: the token is consumed only when it named a register, so a
  // failure is reported at the bad token.
  bool line_parser_t::accept_register(bool ok, const char *message)
  {
    if (!ok)
    {
      set_error(message);
      return false;
    }
    Lexer.next();
    return true;
  }

  bool line_parser_t::parse_GPR(GPR_e &reg)
  {
    unsigned n = 0;
    bool ok = lookup_register(*this, Lexer.token(), 'r', gpr_aliases, 32, n);
    if (ok)
      reg = GPR_e(n);
    return accept_register(ok, "invalid GPR register name.");
  }

  bool line_parser_t::parse_SPR(SPR_e &reg)
  {
    unsigned n = 0;
    bool ok = lookup_register(*this, Lexer.token(), 's', spr_aliases, 16, n);
    if (ok)
      reg = SPR_e(n);
    return accept_register(ok, "invalid SPR register name.");
  }

  // Encodes a predicate as its number 0 to 7, plus 8 when negated, so !p3 gives 11.
  bool line_parser_t::parse_PRR(PRR_e &pred, bool may_negate)
  {
    bool negate = false;
    if (may_negate && Lexer.token() == "!")
    {
      negate = true;
      if (!Lexer.next())
      {
        set_error("predicate name expected.");
        return false;
      }
    }

    const std::string &t = Lexer.token();
    if (t.size() == 2 && t[0] == 'p' && t[1] >= '0' && t[1] <= '7')
    {
      pred = PRR_e((t[1] - '0') + (negate ? 8 : 0));
      Lexer.next();
      return true;
    }
    if (t == "!")
      set_error("predicate can not be negated here.");
    else
      set_error("Invalid predicate name.");
    return false;
  }

  bool line_parser_t::parse_number(word_t &value, bool negate)
  {
    switch (Lexer.convert(value, negate))
    {
    case lexer_t::NUMBER:
      return true;
    case lexer_t::TOO_LARGE:
      set_error("immediate value too large.");
      return false;
    default:
      set_error("Error parsing number.");
      return false;
    }
  }

  // Parses a number, a symbol, or a symbol minus a symbol or number, optionally in parentheses. A
  // symbol leaves value at 0 and fills reloc: (a-4) gives SymA a and Addend -4, while (a-b) sets
  // SymB. Fields without a part in the expression are not written, so reloc should come in
  // initialised. On success the current token is the first one after the expression.
  bool line_parser_t::parse_expression(word_t &value, reloc_info_t &reloc,
                                       bool require_paren)
  {
    bool paren = false;
    if (Lexer.token() == "(")
    {
      paren = true;
      if (!Lexer.next())
      {
        set_error("missing expression.");
        return false;
      }
    }

    bool symbol = Lexer.is_name();
    if (symbol)
    {
      reloc.SymA = Lexer.token();
      value = 0;
    }
    else
    {
      bool negate = match_token("-");
      if (!parse_number(value, negate))
        return false;
    }

    // At the end of the line the expression is complete unless a
    // parenthesis is still open.
    auto complete_at_end = [&]() {
      if (paren)
        set_error("missing ')'.");
      return !paren;
    };

    if (!Lexer.next())
      return complete_at_end();

    if (symbol && Lexer.token() == "-")
    {
      if (require_paren && !paren)
      {
        set_error("parenthesis required for expressions.");
        return false;
      }
      if (!Lexer.next())
      {
        set_error("missing symbol or value.");
        return false;
      }
      // The minus is already consumed, so a number is converted negated and lands in Addend with
      // its sign.
      if (Lexer.is_name())
        reloc.SymB = Lexer.token();
      else if (!parse_number(reloc.Addend, true))
        return false;

      if (!Lexer.next())
        return complete_at_end();
    }

    if (!paren)
      return true;
    if (Lexer.token() != ")")
    {
      set_error("missing ')'.");
      return false;
    }
    Lexer.next();
    return true;
  }

  bool line_parser_t::match_token(const std::string &expected)
  {
    if (Lexer.token() == expected)
    {
      Lexer.next();
      return true;
    }
    set_error("expected token '" + expected + "'");
    return false;
  }

  // A semicolon is consumed, so a following statement starts at the current token; the end of the
  // line also closes a statement.
  bool line_parser_t::match_stmt_end()
  {
    if (Lexer.token() == ";")
    {
      Lexer.next();
      return true;
    }
    if (Lexer.end())
      return true;
    set_error("end of statement expected.");
    return false;
  }
}
