// Tokenizer and operand recognisers of the line assembler.

#include "assembler.h"
#include "lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace korvo;

namespace
{
  // Drains the lexer with next() until it returns false and collects each token on the way. The
  // end state is checked here too, so every line passed in also proves that end() holds once
  // next() has failed.
  std::vector<std::string> tokens(const std::string &line)
  {
    lexer_t lexer(line);
    std::vector<std::string> result;
    while (lexer.next())
      result.push_back(lexer.tok());
    EXPECT_TRUE(lexer.end());
    EXPECT_EQ(lexer.tok(), "");
    return result;
  }

  typedef std::vector<std::string> strings_t;

  TEST(Lexer, Tokens)
  {
    EXPECT_EQ(tokens(""), strings_t());
    EXPECT_EQ(tokens(" \t\r\n "), strings_t());
    EXPECT_EQ(tokens("a||b"), strings_t({"a", "||", "b"}));
    EXPECT_EQ(tokens("a|b"), strings_t({"a", "|", "b"}));
    // The longest operator wins from the left: the first two bars form "||" and the third is left
    // as a single "|".
    EXPECT_EQ(tokens("|||"), strings_t({"||", "|"}));
    EXPECT_EQ(tokens("r1,r2"), strings_t({"r1", ",", "r2"}));
    // A leading dot, digits and underscores stay inside a word, while ";", ":" and "$" are split
    // off even with no blanks around them.
    EXPECT_EQ(tokens("  .word 0x1f;loop_3: $r1"),
              strings_t({".word", "0x1f", ";", "loop_3", ":", "$", "r1"}));
    // The text stays one token, so a later conversion rejects it as a whole instead of accepting
    // the 1 and leaving the rest behind.
    EXPECT_EQ(tokens("1.5"), strings_t({"1.5"}));
  }

  TEST(Lexer, PositionsAndPushBack)
  {
    lexer_t lexer("  add r1 ");
    EXPECT_EQ(lexer.pos(), 0u);
    ASSERT_TRUE(lexer.next());
    EXPECT_EQ(lexer.tok(), "add");
    // Positions count characters from 0 in the unstripped line: two blanks put "add" at 2, and its
    // three letters plus a blank put "r1" at 6.
    EXPECT_EQ(lexer.pos(), 2u);
    ASSERT_TRUE(lexer.next());
    EXPECT_EQ(lexer.pos(), 6u);
    EXPECT_FALSE(lexer.next());
    EXPECT_TRUE(lexer.end());
    EXPECT_EQ(lexer.pos(), 9u);  // where the end was found
    // Asking again at the end must change nothing. The push_back(1) that follows still lands on
    // "r1", so the repeated call has not added a step to undo.
    EXPECT_FALSE(lexer.next());

    // Un-reading from the end makes the last token current again.
    lexer.push_back(1);
    EXPECT_FALSE(lexer.end());
    EXPECT_EQ(lexer.tok(), "r1");
    lexer.push_back(1);
    EXPECT_EQ(lexer.tok(), "add");

    // Past the first token: back to the state after reset.
    lexer.push_back(1);
    EXPECT_EQ(lexer.tok(), "");
    EXPECT_EQ(lexer.pos(), 0u);
    // Pushed-back tokens are delivered again by next(), starting with the first one.
    ASSERT_TRUE(lexer.next());
    EXPECT_EQ(lexer.tok(), "add");
  }

  TEST(Lexer, Numbers)
  {
    // The sign is not part of the text but is passed as a flag. Without it the full unsigned
    // 32-bit range is accepted, so 0xffffffff wraps to -1; with it the magnitude may reach
    // 2147483648 and no further. A leading 0 selects octal, which makes "010" 8 and "08" no
    // number.
    struct case_t
    {
      const char *text;
      bool negate;
      lexer_t::conversion_t result;
      word_t value;
    } cases[] = {
      {"5", false, lexer_t::NUMBER, 5},
      {"5", true, lexer_t::NUMBER, -5},
      {"0x10", false, lexer_t::NUMBER, 16},
      {"0X1f", false, lexer_t::NUMBER, 31},
      {"010", false, lexer_t::NUMBER, 8},
      {"0", false, lexer_t::NUMBER, 0},
      {"0xffffffff", false, lexer_t::NUMBER, -1},
      {"2147483648", true, lexer_t::NUMBER, word_t(0x80000000u)},
      {"08", false, lexer_t::NOT_A_NUMBER, 0},
      {"0x", false, lexer_t::NOT_A_NUMBER, 0},
      {"1.5", false, lexer_t::NOT_A_NUMBER, 0},
      {"12ab", false, lexer_t::NOT_A_NUMBER, 0},
      {"abc", false, lexer_t::NOT_A_NUMBER, 0},
      {"0x100000000", false, lexer_t::TOO_LARGE, 0},
      {"99999999999999999999999", false, lexer_t::TOO_LARGE, 0},
      {"2147483649", true, lexer_t::TOO_LARGE, 0},
    };
    for (const case_t &c : cases)
    {
      SCOPED_TRACE(c.text);
      lexer_t lexer(c.text);
      // Conversion works on the current token, so one has to be read first.
      lexer.next();
      word_t v = 0;
      EXPECT_EQ(lexer.convert(v, c.negate), c.result);
      // get_value() must agree with convert(), but folds both kinds of failure into false.
      EXPECT_EQ(lexer.get_value(v, c.negate), c.result == lexer_t::NUMBER);
      // The output is compared only after success; its content after a failure is left open.
      if (c.result == lexer_t::NUMBER)
        EXPECT_EQ(v, c.value);
    }
  }

  // Runs one recogniser on a line and reports what it left behind.
  struct probe_t
  {
    // Declared before the parser because members are initialised in this order and the parser's
    // constructor is handed the assembler. Errors raised by the parser are read back from here.
    line_assembler_t assembler;
    line_parser_t parser;
    explicit probe_t(const std::string &line) : parser(assembler, line)
    {
      // The recognisers look at the current token, so the first one is loaded before a test calls
      // them.
      parser.get_lexer().next();
    }
    std::string error() const { return assembler.get_error_msg(); }
    int error_pos() const { return assembler.get_error_pos(); }
  };

  // Numbers may carry leading zeros ("r05" is 5) but must stay within 0 to 31. The aliases rtr,
  // rfp and rsp map to 29, 30 and 31, and matching is case sensitive.
  TEST(LineParser, Registers)
  {
    struct case_t
    {
      const char *text;
      int gpr;  // -1: rejected
    } gprs[] = {{"r0", 0},   {"r9", 9},   {"r00", 0},  {"r05", 5},
                {"r31", 31}, {"rtr", 29}, {"rfp", 30}, {"rsp", 31},
                {"r32", -1}, {"r100", -1}, {"r", -1},  {"R1", -1},
                {"rfb", -1}, {"x1", -1},  {"r1a", -1}, {",", -1}};
    for (const case_t &c : gprs)
    {
      SCOPED_TRACE(c.text);
      // The extra comma shows how far the parser went: it becomes the current token only if the
      // register name was consumed.
      probe_t p(std::string(c.text) + " ,");
      GPR_e r = r0;
      // The assertion ends the test on a mismatch, so the branches below can rely on the parser's
      // answer agreeing with the table.
      ASSERT_EQ(p.parser.parse_GPR(r), c.gpr >= 0);
      if (c.gpr >= 0)
      {
        EXPECT_EQ(r, c.gpr);
        EXPECT_EQ(p.parser.get_lexer().tok(), ",");
      }
      else
      {
        EXPECT_EQ(p.error(), "invalid GPR register name.");
        // A rejected name is not consumed, which leaves the caller free to try another recogniser
        // on it.
        EXPECT_EQ(p.parser.get_lexer().tok(), c.text);
      }
    }

    // The same struct is reused, so the gpr field holds the expected SPR number here. Plain names
    // run from s0 to s15, and an alias gives the same number as its plain name: "sl" is 2.
    struct case_t sprs[] = {{"s0", 0},   {"s15", 15}, {"sl", 2},   {"sh", 3},
                            {"ss", 5},   {"st", 6},   {"srb", 7},  {"sro", 8},
                            {"sxb", 9},  {"sxo", 10}, {"s16", -1}, {"sp", -1},
                            {"s", -1},   {"r1", -1}};
    for (const case_t &c : sprs)
    {
      SCOPED_TRACE(c.text);
      probe_t p(c.text);
      SPR_e s = SPR_e(0);
      ASSERT_EQ(p.parser.parse_SPR(s), c.gpr >= 0);
      if (c.gpr >= 0)
        EXPECT_EQ(s, c.gpr);
      else
        EXPECT_EQ(p.error(), "invalid SPR register name.");
    }
  }

  // A negated predicate is encoded as its number plus 8, so "! p3" gives 3 + 8 = 11 and "!p0"
  // gives 8. Only one "!" is accepted: in "!!p3" the error points at the second one, position 1.
  TEST(LineParser, Predicates)
  {
    struct case_t
    {
      const char *text;
      bool may_negate;
      int value;  // -1: rejected
      const char *error;
      int error_pos;
    } cases[] = {
      {"p0", false, 0, "", -1},
      {"p7", true, 7, "", -1},
      {"! p3", true, 11, "", -1},
      {"!p0", true, 8, "", -1},
      {"!!p3", true, -1, "predicate can not be negated here.", 1},
      {"!p3", false, -1, "predicate can not be negated here.", 0},
      {"!", true, -1, "predicate name expected.", 1},
      {"p8", true, -1, "Invalid predicate name.", 0},
      {"P1", true, -1, "Invalid predicate name.", 0},
      {"!r1", true, -1, "Invalid predicate name.", 1},
    };
    for (const case_t &c : cases)
    {
      SCOPED_TRACE(c.text);
      probe_t p(c.text);
      PRR_e pred = p0;
      ASSERT_EQ(p.parser.parse_PRR(pred, c.may_negate), c.value >= 0);
      if (c.value >= 0)
      {
        EXPECT_EQ(pred, c.value);
        // The negation mark and the name must both be consumed, leaving nothing on the line.
        EXPECT_TRUE(p.parser.get_lexer().end());
      }
      else
      {
        EXPECT_EQ(p.error(), c.error);
        EXPECT_EQ(p.error_pos(), c.error_pos);
      }
    }
  }

  // A plain number ends up in the value. A symbol goes to SymA with value 0, and what is
  // subtracted from it goes to SymB if it is a symbol or, negated, to Addend: "(lab - 4)" gives
  // Addend -4.
  TEST(LineParser, Expressions)
  {
    struct case_t
    {
      const char *text;
      // When set, a symbol difference must be in parentheses, so "lab - 4" fails at the "-",
      // position 4. A leading number ends the expression in either case of interest here: "5 - 3"
      // yields 5 and leaves "-" current.
      bool require_paren;
      bool ok;
      word_t value;
      const char *syma, *symb;
      word_t addend;
      const char *rest;   // current token afterwards (on success)
      const char *error;  // on failure
      // Points at the offending token, or at the end of the line if input ran out: "( 5" lacks its
      // parenthesis at position 3.
      int error_pos;
    } cases[] = {
      {"-5", true, true, -5, "", "", 0, "", "", 0},
      {"0x10 ,", true, true, 16, "", "", 0, ",", "", 0},
      {"010", true, true, 8, "", "", 0, "", "", 0},
      {"(7) ]", true, true, 7, "", "", 0, "]", "", 0},
      {"(-7)", true, true, -7, "", "", 0, "", "", 0},
      {"5 - 3", true, true, 5, "", "", 0, "-", "", 0},
      {"lab", true, true, 0, "lab", "", 0, "", "", 0},
      {"lab ]", true, true, 0, "lab", "", 0, "]", "", 0},
      {"(lab - 4)", true, true, 0, "lab", "", -4, "", "", 0},
      {"(a - b) ;", true, true, 0, "a", "b", 0, ";", "", 0},
      {"lab - 4", false, true, 0, "lab", "", -4, "", "", 0},
      {"a - b", false, true, 0, "a", "b", 0, "", "", 0},
      {"lab - 4", true, false, 0, "", "", 0, "",
       "parenthesis required for expressions.", 4},
      {"- lab", true, false, 0, "", "", 0, "", "Error parsing number.", 2},
      {"(", true, false, 0, "", "", 0, "", "missing expression.", 1},
      {"( 5", true, false, 0, "", "", 0, "", "missing ')'.", 3},
      {"(5 ,", true, false, 0, "", "", 0, "", "missing ')'.", 3},
      {"(lab - 4", true, false, 0, "", "", 0, "", "missing ')'.", 8},
      {"lab -", false, false, 0, "", "", 0, "", "missing symbol or value.",
       5},
      {"lab - ,", false, false, 0, "", "", 0, "", "Error parsing number.",
       6},
      {"08", true, false, 0, "", "", 0, "", "Error parsing number.", 0},
      {"0x1ffffffff", true, false, 0, "", "", 0, "",
       "immediate value too large.", 0},
      {", 5", true, false, 0, "", "", 0, "", "Error parsing number.", 0},
    };
    for (const case_t &c : cases)
    {
      SCOPED_TRACE(c.text);
      probe_t p(c.text);
      // Starts at a value that no case expects, so the symbol cases, which expect 0, prove that
      // the parser really writes the result.
      word_t value = 99;
      reloc_info_t reloc;
      ASSERT_EQ(p.parser.parse_expression(value, reloc, c.require_paren),
                c.ok) << p.error();
      if (c.ok)
      {
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(reloc.SymA, c.syma);
        EXPECT_EQ(reloc.SymB, c.symb);
        EXPECT_EQ(reloc.Addend, c.addend);
        EXPECT_EQ(p.parser.get_lexer().tok(), c.rest);
      }
      else
      {
        EXPECT_EQ(p.error(), c.error);
        EXPECT_EQ(p.error_pos(), c.error_pos);
      }
    }
  }

  TEST(LineParser, PunctuationAndStatementEnd)
  {
    probe_t p(", ; x");
    // A failed match reports the token it wanted but consumes nothing, so the comma can still be
    // matched next.
    EXPECT_FALSE(p.parser.match_token("="));
    EXPECT_EQ(p.error(), "expected token '='");
    EXPECT_TRUE(p.parser.match_token(","));
    // The ";" is consumed as the statement end, which makes "x" current and lets the next call
    // fail.
    EXPECT_TRUE(p.parser.match_stmt_end());
    EXPECT_FALSE(p.parser.match_stmt_end());
    // The newer message has replaced the one about '='.
    EXPECT_EQ(p.error(), "end of statement expected.");
    EXPECT_EQ(p.error_pos(), 4);
    // Steps over "x" so that the parser stands at the end of the line.
    p.parser.get_lexer().next();
    EXPECT_TRUE(p.parser.match_stmt_end());  // the end of the line
  }
}
