// Tests of the script lexer, grammar, expressions, version scripts,
// script options and the SECTIONS dump.
#include <gtest/gtest.h>

#include <fnmatch.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "errors.h"
#include "options.h"
#include "output.h"
#include "parameters.h"
#include "script.h"
#include "yyscript.h"
#include "korvo-run.h"

namespace
{

using varn::Lex;
using varn::Script_options;
using varn::Token;

// Registered through AddGlobalTestEnvironment, so googletest runs SetUp() once before the first
// test and also owns the object. Without the Errors object set here, the code under test would
// have none of these tests' own making to report its diagnostics through.
class Script_environment : public ::testing::Environment
{
 public:
  void
  SetUp() override
  {
    // The name has to be set before the next statement, which passes it to the Errors constructor.
    // The expected diagnostics in the tables start with "varn: ", and dump() checks for the same
    // prefix.
    varn::program_name = "varn";
    varn::set_parameters_errors(new varn::Errors(varn::program_name));
  }
};

::testing::Environment* const script_env =
  ::testing::AddGlobalTestEnvironment(new Script_environment);

// False in death-test children, whose stderr the death test reads.
bool capture_stderr = true;

// googletest permits one stderr capture at a time, so each begin_capture() needs its end_capture()
// before another capture starts. parse() does the pair itself; a caller must therefore not hold a
// capture open around parse().
void
begin_capture()
{
  if (capture_stderr)
    testing::internal::CaptureStderr();
}

// With capturing switched off this returns an empty string, so a check that parse() gave no
// diagnostics still holds in the death-test child, while the real text flows on to the child's
// stderr, where EXPECT_EXIT matches it.
std::string
end_capture()
{
  return capture_stderr ? testing::internal::GetCapturedStderr() : "";
}

// Selects, in parse(), the file name shown in diagnostics ("t.ld", "v.map", "d.list" or "command
// line"), the grammar's start value and the lexer mode. These belong together: the expected
// messages in the tables contain the file name.
enum Language
{
  LINKER,
  VERSION,
  DYNAMIC,
  DEFSYM
};

// Parses TEXT in LANG into OPTIONS; returns the diagnostics and sets
// *OK to the parse's result.
std::string
parse(Language lang, const std::string& text, Script_options* options,
      bool* ok = nullptr)
{
  // The capture opens before the parse and closes in the return statement, so the returned string
  // holds exactly what this one parse wrote. Evaluation errors come later and need a capture of
  // their own.
  begin_capture();
  bool result = false;
  switch (lang)
    {
    case LINKER:
      result = varn::parse_script_text("t.ld", text, nullptr, options,
				       PARSING_LINKER_SCRIPT,
				       Lex::LINKER_SCRIPT);
      break;
    case VERSION:
      result = varn::parse_script_text("v.map", text, nullptr, options,
				       PARSING_VERSION_SCRIPT,
				       Lex::VERSION_SCRIPT);
      break;
    case DYNAMIC:
      result = varn::parse_script_text("d.list", text, nullptr, options,
				       PARSING_DYNAMIC_LIST,
				       Lex::DYNAMIC_LIST);
      break;
    case DEFSYM:
      // A --defsym text does not go through parse_script_text(): define_symbol() takes it as a C
      // string, and its errors are placed in "command line", as in "varn: error: command
      // line:1:8".
      result = options->define_symbol(text.c_str());
      break;
    }
  if (ok != nullptr)
    *ok = result;
  return end_capture();
}

// The script dump without its first line.
std::string
dump(const Script_options& options)
{
  char* buf = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&buf, &size);
  options.print(f);
  // open_memstream() brings buf and size up to date on a flush or close, so the stream must be
  // closed before the string is built from them. The buffer is malloc'ed by the C library and
  // belongs to the caller, hence the free().
  fclose(f);
  std::string text(buf, size);
  free(buf);
  EXPECT_EQ(text.rfind("varn: Dumping linker script\n", 0), 0u) << text;
  // The + 1 steps over the newline as well, so an options object whose dump has nothing after the
  // heading yields an empty string.
  return text.substr(text.find('\n') + 1);
}

// Lexer: token kinds, texts and positions.

struct Lexed
{
  // Line and column count from 1, as the first token of a text sits at 1:1. For TOKEN_EOF and
  // TOKEN_INVALID the text stays empty, and the position alone is compared.
  Token::Classification kind;
  std::string text;  // name text, integer text or operator character
  int line;
  int column;
};

// Returns the tokens up to and including the first end or invalid token, so an expected list must
// finish with one of these. The lexer first delivers a marker token that carries the start value
// given to the constructor, at position 0:0; it is checked here and left out of the result.
std::vector<Lexed>
lex_all(const std::string& text, Lex::Mode mode)
{
  Lex lex(text.c_str(), text.size(), PARSING_LINKER_SCRIPT);
  lex.set_mode(mode);
  std::vector<Lexed> out;
  const Token* t = lex.next_token();
  EXPECT_EQ(t->operator_value(), PARSING_LINKER_SCRIPT);
  EXPECT_EQ(t->lineno(), 0);
  EXPECT_EQ(t->charpos(), 0);
  // The bound keeps a lexer that never reports the end from looping for ever. The longest list in
  // the table has ten tokens, far below 100.
  for (int i = 0; i < 100; ++i)
    {
      t = lex.next_token();
      Lexed l{ t->classification(), "", t->lineno(), t->charpos() };
      size_t len;
      const char* s;
      switch (t->classification())
	{
	case Token::TOKEN_STRING:
	case Token::TOKEN_QUOTED_STRING:
	case Token::TOKEN_INTEGER:
	  // Integers are taken as written, not as numbers: "0x10M" stays "0x10M" here, and
	  // IntegerValues checks the conversion. For a quoted string the text comes without its
	  // quotes, so "q s" in quotes gives q s.
	  s = t->string_value(&len);
	  l.text.assign(s, len);
	  break;
	case Token::TOKEN_OPERATOR:
	  // Values below 256 are the character itself; larger ones are token numbers of the grammar
	  // for operators of several characters. These are written in decimal, so += appears as the
	  // digits of PLUSEQ.
	  l.text = (t->operator_value() < 256
		    ? std::string(1, static_cast<char>(t->operator_value()))
		    : std::to_string(t->operator_value()));
	  break;
	default:
	  break;
	}
      out.push_back(l);
      if (t->is_eof() || t->is_invalid())
	break;
    }
  return out;
}

const Token::Classification S = Token::TOKEN_STRING;
const Token::Classification Q = Token::TOKEN_QUOTED_STRING;
const Token::Classification O = Token::TOKEN_OPERATOR;
const Token::Classification N = Token::TOKEN_INTEGER;
const Token::Classification E = Token::TOKEN_EOF;
const Token::Classification X = Token::TOKEN_INVALID;

TEST(ScriptLexTest, TokensAndPositions)
{
  struct Case
  {
    // The mode decides where names end. In EXPRESSION mode "a-b" is three tokens, while in
    // LINKER_SCRIPT mode "a.o,b.o" is one name, because a comma may be part of a name there.
    Lex::Mode mode;
    std::string text;
    std::vector<Lexed> tokens;
  };
  // Built with the same std::to_string() as in lex_all(), so the table does not depend on the
  // number the grammar gives to PLUSEQ.
  const std::string eq = std::to_string(PLUSEQ);
  const std::vector<Case> cases = {
    { Lex::LINKER_SCRIPT, "", { { E, "", 1, 1 } } },
    // Names join '=' in script mode; a blank separates them.
    { Lex::LINKER_SCRIPT, "a=1 a = 1",
      { { S, "a=1", 1, 1 }, { S, "a", 1, 5 }, { O, "=", 1, 7 },
	{ N, "1", 1, 9 }, { E, "", 1, 10 } } },
    { Lex::LINKER_SCRIPT, "*(.text*) a.o,b.o .text:",
      { { O, "*", 1, 1 }, { O, "(", 1, 2 }, { S, ".text*", 1, 3 },
	{ O, ")", 1, 9 }, { S, "a.o,b.o", 1, 11 }, { S, ".text:", 1, 19 },
	{ E, "", 1, 25 } } },
    { Lex::LINKER_SCRIPT, "x += 1; ~/a *=",
      { { S, "x", 1, 1 }, { O, eq, 1, 3 }, { N, "1", 1, 6 },
	{ O, ";", 1, 7 }, { S, "~/a", 1, 9 }, { S, "*=", 1, 13 },
	{ E, "", 1, 15 } } },
    { Lex::EXPRESSION, "a-b 1K 0x10M 2m 010 0xg",
      { { S, "a", 1, 1 }, { O, "-", 1, 2 }, { S, "b", 1, 3 },
	{ N, "1K", 1, 5 }, { N, "0x10M", 1, 8 }, { N, "2m", 1, 14 },
	{ N, "010", 1, 17 }, { N, "0", 1, 21 }, { S, "xg", 1, 22 },
	{ E, "", 1, 24 } } },
    { Lex::VERSION_SCRIPT, "ns::f*[ab]; a:b",
      { { S, "ns::f*[ab]", 1, 1 }, { O, ";", 1, 11 }, { S, "a", 1, 13 },
	{ O, ":", 1, 14 }, { S, "b", 1, 15 }, { E, "", 1, 16 } } },
    // Comments, carriage returns and line counting.
    { Lex::LINKER_SCRIPT, "a\r\n/* x\n y */ b # c\n\"q s\"",
      { { S, "a", 1, 1 }, { S, "b", 3, 7 }, { Q, "q s", 4, 1 },
	{ E, "", 4, 6 } } },
    { Lex::LINKER_SCRIPT, "a # last", { { S, "a", 1, 1 }, { E, "", 1, 3 } } },
    // Unterminated comments and strings, stray characters.
    { Lex::LINKER_SCRIPT, "a\n  /* x", { { S, "a", 1, 1 }, { X, "", 2, 3 } } },
    { Lex::LINKER_SCRIPT, "  \"abc\nd", { { X, "", 1, 3 } } },
    { Lex::EXPRESSION, "a @", { { S, "a", 1, 1 }, { X, "", 1, 3 } } },
    { Lex::LINKER_SCRIPT, "a\fb", { { S, "a", 1, 1 }, { X, "", 1, 2 } } },
    { Lex::LINKER_SCRIPT, std::string("a\0b", 3),
      { { S, "a", 1, 1 }, { X, "", 1, 2 } } },
  };
  for (const Case& c : cases)
    {
      std::vector<Lexed> got = lex_all(c.text, c.mode);
      // The sizes must agree before the loop, which uses the same index for both vectors. ASSERT
      // leaves the test here rather than read past the end of the shorter one.
      ASSERT_EQ(got.size(), c.tokens.size()) << c.text;
      for (size_t i = 0; i < got.size(); ++i)
	{
	  EXPECT_EQ(got[i].kind, c.tokens[i].kind) << c.text << " #" << i;
	  EXPECT_EQ(got[i].text, c.tokens[i].text) << c.text << " #" << i;
	  EXPECT_EQ(got[i].line, c.tokens[i].line) << c.text << " #" << i;
	  EXPECT_EQ(got[i].column, c.tokens[i].column) << c.text << " #" << i;
	}
    }
}

// Conversion happens in integer_value(), after lexing. "08" is therefore still one TOKEN_INTEGER,
// and the bad octal digit shows up only as ok being false.
TEST(ScriptLexTest, IntegerValues)
{
  struct Case
  {
    const char* text;
    // Compared only when ok is true. Too many digits saturate to the largest 64-bit value and are
    // still accepted; a suffix then multiplies with wrap-around, so the long number with K gives
    // ~0 * 1024 = 0xfffffffffffffc00.
    uint64_t value;
    bool ok;
  };
  const Case cases[] = {
    { "1K", 1024, true },
    { "0x10M", 16777216, true },
    { "2m", 2097152, true },
    { "010", 8, true },
    { "0X1f", 31, true },
    { "99999999999999999999999", ~0ULL, true },
    { "99999999999999999999999K", ~0ULL * 1024, true },
    { "08", 0, false },
  };
  for (const Case& c : cases)
    {
      std::string text = c.text;
      // With a start value of 0 no marker token comes first, unlike in lex_all(): the first
      // next_token() is already the number.
      Lex lex(text.c_str(), text.size(), 0);
      lex.set_mode(Lex::EXPRESSION);
      const Token* t = lex.next_token();
      ASSERT_EQ(t->classification(), Token::TOKEN_INTEGER) << c.text;
      bool ok;
      uint64_t v = t->integer_value(&ok);
      EXPECT_EQ(ok, c.ok) << c.text;
      if (c.ok)
	EXPECT_EQ(v, c.value) << c.text;
    }
}

// Grammar: what parses and the exact syntax errors.

TEST(ScriptParseTest, SyntaxErrors)
{
  struct Case
  {
    Language lang;
    std::string text;
    std::string errors;  // empty: accepted without diagnostics
  };
  // Many of these errors follow from how names are lexed. In "SECTIONS { .text: { } }" the colon
  // joins the name, so the grammar meets '{' at column 19 where it still wants a colon. In "MEMORY
  // { ram (l)" a lone l is the LENGTH keyword, while rxl is a plain name. A bad number such as 08
  // is followed by a second error at the same column, because the parser then sees the end of
  // input.
  const std::vector<Case> cases = {
    { LINKER, "", "" },
    { LINKER, ";;;", "" },
    { LINKER, "a = 1; b += a; OUTPUT_ARCH(x) "
      "OUTPUT_FORMAT(\"a\", \"b\", \"c\") OUTPUT_FORMAT(a,b,c)", "" },
    { LINKER, "MEMORY { ram (rxl) : o = 0, l = 1 }", "" },
    { LINKER, "MEMORY { ram (l) : ORIGIN = 0, LENGTH = 1 }",
      "varn: error: t.ld:1:15: syntax error, unexpected LENGTH, "
      "expecting STRING or QUOTED_STRING or '!'\n" },
    { LINKER, "MEMORY { , r : ORIGIN = 0, LENGTH = 1,, s : o = 1 l = 2 }",
      "" },
    // A stray token inside MEMORY ends the parse.
    { LINKER, "MEMORY { r : ORIGIN = 0, LENGTH = 1 PHDRS",
      "varn: error: t.ld:1:37: syntax error, unexpected PHDRS\n" },
    { LINKER, "/* open",
      "varn: error: t.ld:1:1: invalid character\n" },
    { LINKER, "a = 08;",
      "varn: error: t.ld:1:5: invalid number\n"
      "varn: error: t.ld:1:5: syntax error, unexpected $end\n" },
    { LINKER, "NEXT",
      "varn: error: t.ld:1:1: syntax error, unexpected NEXT, "
      "expecting $end\n" },
    { LINKER, "SECTIONS { .text: { } }",
      "varn: error: t.ld:1:19: syntax error, unexpected '{'\n" },
    { LINKER, "VERSION { { extern \"C++\" { f; }; }; }",
      "varn: error: t.ld:1:20: syntax error, unexpected QUOTED_STRING, "
      "expecting ';'\n" },
    { LINKER, "ENTRY(",
      "varn: error: t.ld:1:7: syntax error, unexpected $end, "
      "expecting STRING or QUOTED_STRING\n" },
    { LINKER, "SECTIONS { .t : { *(.x) } > nowhere }",
      "varn: error: t.ld:1:29: MEMORY region 'nowhere' not declared\n" },
    { LINKER, "SECTIONS { .t (DSECT) : { } }",
      "varn: error: t.ld:1:16: DSECT section type is unsupported\n" },
    { LINKER, "PHDRS { text PT_LOAD FILEHDR BOGUS; }",
      "varn: error: t.ld:1:35: PHDRS syntax error\n" },
    { LINKER, "PHDRS { text PT_WHAT; }",
      "varn: error: t.ld:1:14: unknown PHDR type (try integer)\n" },
    { LINKER, "x = DATA_SEGMENT_ALIGN(1, 1);",
      "varn: error: t.ld:1:28: DATA_SEGMENT_ALIGN not in SECTIONS clause\n" },
    { VERSION, "V1 { global: a; local: *; };", "" },
    { VERSION, "{ extern \"C++\" { ns::f*; }; };", "" },
    { VERSION, "V1 { global: a }",
      "varn: error: v.map:1:16: syntax error, unexpected '}', "
      "expecting ';'\n" },
    { VERSION, "{ extern \"Cobol\" { a; }; };",
      "varn: error: v.map:1:18: unrecognized version script language "
      "'Cobol'\n" },
    { DYNAMIC, "{ foo; bar*; };", "" },
    { DYNAMIC, "{ foo; }",
      "varn: error: d.list:1:9: syntax error, unexpected $end, "
      "expecting ';'\n" },
    { DEFSYM, "a=b+1", "" },
    { DEFSYM, "a=" + std::string(10000, '(') + "1",
      "varn: error: command line:1:9997: memory exhausted\n" },
    { DEFSYM, "a=ALIGN(4)",
      "varn: error: command line:1:8: syntax error, unexpected '(', "
      "expecting $end\n" },
  };
  for (const Case& c : cases)
    {
      // A new object per case keeps regions, sections and symbols of one script from changing the
      // result of the next.
      Script_options options;
      bool ok;
      std::string errors = parse(c.lang, c.text, &options, &ok);
      // The whole text is compared, so an additional or missing diagnostic fails the case. For the
      // 10000 parentheses, column 9997 is the 9995th '(' after "a=": the parser runs out of stack
      // and says so before it has read the whole input.
      EXPECT_EQ(errors, c.errors) << c.text;
      // The parse result is asserted just for accepted scripts; a case with diagnostics pins their
      // text and nothing about the result.
      if (c.errors.empty())
	EXPECT_TRUE(ok) << c.text;
    }
}

// Precedence and print forms, through the dump.

TEST(ScriptParseTest, PrecedenceAndPrintForms)
{
  struct Case
  {
    std::string text;
    std::string printed;
  };
  // The dump puts parentheses around each binary operation, which makes the parse tree visible: "2
  // + 3 * 4" prints as (0x2 + (0x3 * 0x4)). Some forms do not print as written: "x += 1" becomes
  // an assignment of (x + 0x1), a unary plus vanishes, BLOCK(4) and ALIGN(4) both print as
  // ALIGN(., 0x4), and DATA_SEGMENT_END(.) prints as its operand.
  const Case cases[] = {
    { "x = a ? b : c ? d : e;", "x = (a ? b : (c ? d : e))\n" },
    { "x = 1 - 2 - 3;", "x = ((0x1 - 0x2) - 0x3)\n" },
    { "x = 2 + 3 * 4;", "x = (0x2 + (0x3 * 0x4))\n" },
    { "x = - 2 * 3;", "x = ((- 0x2) * 0x3)\n" },
    { "x = !a || ~b && c | d ^ e & f;",
      "x = ((! a) || ((~ b) && (c | (d ^ (e & f)))))\n" },
    { "x = a == b < c << d;", "x = (a == (b < (c << d)))\n" },
    { "x = a != b >= c >> d <= e > f % g / h;",
      "x = (a != (((b >= (c >> d)) <= e) > ((f % g) / h)))\n" },
    { "x += 1;", "x = (x + 0x1)\n" },
    { "x <<= 2; y |= 4; z &= 8; w >>= 1; v -= 3;",
      "x = (x << 0x2)\ny = (y | 0x4)\nz = (z & 0x8)\nw = (w >> 0x1)\n"
      "v = (v - 0x3)\n" },
    { "PROVIDE(p = ABSOLUTE(+ 1)); PROVIDE_HIDDEN(h = ALIGN(8));",
      "PROVIDE(p = ABSOLUTE(0x1))\nPROVIDE_HIDDEN(h = ALIGN(., 0x8))\n" },
    { "x = MAX(ADDR(.a), MIN(SIZEOF(.b), ALIGNOF(.c))) + LOADADDR(.d);",
      "x = (MAX(ADDR(.a), MIN(SIZEOF(.b), ALIGNOF(.c))) + LOADADDR(.d))\n" },
    { "x = DEFINED(y) + SIZEOF_HEADERS + CONSTANT(COMMONPAGESIZE) "
      "+ SEGMENT_START(\"text\", 0x400000) + BLOCK(4) + "
      "DATA_SEGMENT_END(.) + ASSERT(1, oops);",
      "x = ((((((DEFINED(y) + SIZEOF_HEADERS) + CONSTANT(COMMONPAGESIZE)) + "
      "SEGMENT_START(\"text\", 0x400000)) + ALIGN(., 0x4)) + .) + "
      "ASSERT(0x1, oops))\n" },
    { "ASSERT(x, \"too big\")", "ASSERT(x, \"too big\")\n" },
  };
  for (const Case& c : cases)
    {
      Script_options options;
      bool ok;
      EXPECT_EQ(parse(LINKER, c.text, &options, &ok), "") << c.text;
      EXPECT_TRUE(ok);
      EXPECT_EQ(dump(options), c.printed) << c.text;
    }
}

// Expression values and diagnostics (no symbol table, no layout).

TEST(ScriptExpressionTest, ValuesAndErrors)
{
  struct Case
  {
    std::string exp;
    // Arithmetic is on unsigned 64-bit values. "5 - 7" wraps to 2^64 - 2, and "-1 >> 60" shifts in
    // zeros and leaves the top four bits, 15.
    uint64_t value;
    std::string errors;
  };
  // An operand that fails counts as 0 and evaluation goes on after the message. "10 / 0 + 1" is
  // thus 1, and ". + 1" outside SECTIONS is 1 as well. ALIGN takes a boundary that is no power of
  // two, ALIGN(5, 3) being 6, and a boundary of 0 or 1 leaves the value as it is, so the sum of
  // the two ALIGN(7, ...) calls is 14.
  const Case cases[] = {
    { "5 - 7", 0xfffffffffffffffeULL, "" },
    { "-1 >> 60", 15, "" },
    { "1 << 64", 1, "" },
    { "1 || 0", 1, "" },
    { "2 && 3", 1, "" },
    { "0 && 3", 0, "" },
    { "~0 / 2", 0x7fffffffffffffffULL, "" },
    { "10 % 4 ^ 1", 3, "" },
    { "(1 ? 2 : 3) + (0 ? 2 : 3)", 5, "" },
    { "ALIGN(0x1001, 0x1000)", 0x2000, "" },
    { "ALIGN(5, 3)", 6, "" },
    { "ALIGN(7, 0) + ALIGN(7, 1)", 14, "" },
    { "MAX(3, 9) - MIN(3, 9)", 6, "" },
    { "3 <= 3 && 2 >= 3 || 1 != 1 || 1 == 1", 1, "" },
    { "SEGMENT_START(\"text\", 0x400000)", 0x400000, "" },
    { "DEFINED(missing)", 0, "" },
    { "10 / 0 + 1", 1, "varn: error: div by zero\n" },
    { "10 % 0", 0, "varn: error: mod by zero\n" },
    { "missing || 1", 1,
      "varn: error: undefined symbol 'missing' referenced in expression\n" },
    { ". + 1", 1,
      "varn: error: invalid reference to dot symbol outside of SECTIONS "
      "clause\n" },
    { "ASSERT(0, \"too small\") + 4", 4, "varn: error: too small\n" },
    { "SIZEOF(.nowhere)", 0,
      "varn: error: SIZEOF called on nonexistent output section "
      "'.nowhere'\n" },
  };
  for (const Case& c : cases)
    {
      Script_options options;
      EXPECT_EQ(parse(LINKER, "x = " + c.exp + ";", &options), "") << c.exp;
      // The expression is parsed as the value of one assignment to x. The count is asserted first
      // because the next line indexes element 0.
      ASSERT_EQ(options.symbol_assignments().size(), 1u) << c.exp;
      varn::Expression* e = options.symbol_assignments()[0]->value();
      // parse() has already closed its own capture, so this one holds what evaluation alone
      // reports. The table's errors belong to eval(), and the parse must have been silent.
      testing::internal::CaptureStderr();
      uint64_t v = e->eval(nullptr, nullptr, true);
      EXPECT_EQ(testing::internal::GetCapturedStderr(), c.errors) << c.exp;
      EXPECT_EQ(v, c.value) << c.exp;
    }
}

// Here "." comes from the caller as an argument, which is why the same kind of expression that
// fails in ValuesAndErrors gives a value.
TEST(ScriptExpressionTest, DotAndAlignment)
{
  Script_options options;
  EXPECT_EQ(parse(LINKER, "x = ALIGN(24); y = . + 4;", &options), "");
  ASSERT_EQ(options.symbol_assignments().size(), 2u);

  // The implied alignment is the largest power of two not above 24.
  uint64_t alignment = 4;
  varn::Output_section* section = nullptr;
  // ALIGN with one argument aligns ".". 0x1001 is 4097, and the next multiple of 24 is 171 * 24 =
  // 4104, or 0x1008. The alignment variable starts at 4 and has to be raised to 16; section stays
  // null since no section was passed for ".".
  uint64_t v = options.symbol_assignments()[0]->value()->eval_with_dot(
      nullptr, nullptr, false, 0x1001, nullptr, &section, &alignment, false);
  EXPECT_EQ(v, 0x1008u);
  EXPECT_EQ(alignment, 16u);
  EXPECT_EQ(section, nullptr);

  // The alignment argument may be null when the caller does not want it.
  v = options.symbol_assignments()[1]->value()->eval_with_dot(
      nullptr, nullptr, false, 0x20, nullptr, &section, nullptr, false);
  EXPECT_EQ(v, 0x24u);
}

// Section-relative values: which side a result stays relative to, and
// the warnings of a relocatable link.

struct Relative_case
{
  // The values assume "." at 0x1004 in a section at 0x1000. relative says whether the result still
  // belongs to that section: ". + 4" does, while ". - ." cancels to a plain 0 and ". + ." has no
  // meaning as an offset, so it is a plain 0x2008.
  const char* exp;
  uint64_t value;
  bool relative;
  const char* warning;  // under -r
};

// The order matters: the death test joins the non-null warnings in table order into the stderr
// text it expects. A null warning means that the operation is silent under -r too, as with
// ABSOLUTE(.) or a sum with one plain operand.
const Relative_case relative_cases[] = {
  { ". + 4", 0x1008, true, nullptr },
  { "4 + .", 0x1008, true, nullptr },
  { ". - .", 0, false, nullptr },
  { ". & 0xff0", 0, true, nullptr },
  { "ALIGN(., 0x10)", 0x1010, true, nullptr },
  { "(1 ? . : 2)", 0x1004, true, nullptr },
  { "ABSOLUTE(.)", 0x1004, false, nullptr },
  { ". + .", 0x2008, false, "binary add applied to section relative value" },
  { "8 - .", 8 - 0x1004ULL, false,
    "binary sub applied to section relative value" },
  { ". * 2", 0x2008, false, "binary mult applied to section relative value" },
  { ". == 0x1004", 1, false, "binary eq applied to section relative value" },
  { ". || 0", 1, false,
    "binary logical_or applied to section relative value" },
  { "-.", -0x1004ULL, false, "unary minus applied to section relative value" },
  { "~.", ~0x1004ULL, false,
    "unary bitwise_not applied to section relative value" },
  { "MAX(., 1)", 0x1004, false, "max applied to section relative value" },
  { "ALIGN(8, .)", 0x1004, false, "aligning to section relative value" },
};

// Evaluates every case with "." at 0x1004 in a section at 0x1000.
void
eval_relative_cases(bool check_warnings)
{
  // One section serves all cases and must live through them, since results are compared with its
  // address. The value passed for "." is the full address 0x1004, not the offset 4.
  varn::Output_section os(".text", elfcpp::SHT_PROGBITS, elfcpp::SHF_ALLOC);
  os.set_address(0x1000);
  for (const Relative_case& c : relative_cases)
    {
      Script_options options;
      EXPECT_EQ(parse(LINKER, std::string("x = ") + c.exp + ";", &options),
		"") << c.exp;
      ASSERT_EQ(options.symbol_assignments().size(), 1u) << c.exp;
      // Set to null again for each case, so that a section stored by an earlier relative result
      // cannot pass for this one's.
      varn::Output_section* section = nullptr;
      // Uses the switchable pair instead of calling googletest directly: in the death-test child
      // the warnings have to reach the real stderr.
      begin_capture();
      uint64_t v = options.symbol_assignments()[0]->value()->eval_with_dot(
	  nullptr, nullptr, false, 0x1004, &os, &section, nullptr, false);
      std::string warnings = end_capture();
      EXPECT_EQ(v, c.value) << c.exp;
      EXPECT_EQ(section, c.relative ? &os : nullptr) << c.exp;
      std::string expected;
      // In the child nothing is captured, so the expected text must be empty there as well; the
      // parent checks the warnings by its pattern instead. In an ordinary run check_warnings is
      // false, and an empty text then means that no operation warned.
      if (check_warnings && capture_stderr && c.warning != nullptr)
	expected = std::string("varn: warning: ") + c.warning + "\n";
      EXPECT_EQ(warnings, expected) << c.exp;
    }

  // A plain number assigned to "." inside a section is an offset in it.
  Script_options options;
  EXPECT_EQ(parse(LINKER, "x = 0x10;", &options), "");
  varn::Output_section* section = nullptr;
  // The last argument is true here and false in the loop above. With it the plain 0x10 becomes the
  // section's address plus 0x10, 0x1010, and the result belongs to the section.
  uint64_t v = options.symbol_assignments()[0]->value()->eval_with_dot(
      nullptr, nullptr, false, 0x1004, &os, &section, nullptr, true);
  EXPECT_EQ(v, 0x1010u);
  EXPECT_EQ(section, &os);
}

TEST(ScriptExpressionTest, SectionRelativeValues)
{
  eval_relative_cases(false);
}

// Sets up a relocatable link and checks the warnings; exits with 0 when
// every expectation held.
void
relocatable_child()
{
  // The list has no program name in front: process() reads options from the first element on.
  std::vector<const char*> args = { "-r", "x.o" };
  varn::Command_line cmdline;
  cmdline.process(static_cast<int>(args.size()), args.data());
  // The parameters refer to the options inside the local cmdline, so it must stay alive during the
  // evaluation. exit() below ends the process without destroying locals.
  varn::set_parameters_options(&cmdline.options());
  // Must come before the evaluation, or the warnings would be captured instead of reaching the
  // parent. The change stays in the child process.
  capture_stderr = false;
  eval_relative_cases(true);
  // Failed expectations in the child are not counted by the parent, so they are turned into the
  // exit status. An ASSERT that leaves eval_relative_cases() early is recorded as a failure too
  // and ends in status 1.
  exit(::testing::Test::HasFailure() ? 1 : 0);
}

// googletest runs suites whose names end in DeathTest before the others. The parent never sets the
// -r options itself, so the remaining tests still evaluate without them.
TEST(ScriptExpressionDeathTest, SectionRelativeWarningsUnderRelocatable)
{
  // The option set is process-wide: the relocatable link runs in a child.
  std::string pattern = "^";
  // Joins the warnings in table order between "^" and "$", so a warning that is missing,
  // additional or out of order makes the match fail.
  for (const Relative_case& c : relative_cases)
    if (c.warning != nullptr)
      pattern += std::string("varn: warning: ") + c.warning + "\n";
  // Parentheses are special in a regular expression and get a backslash. After the insertion the
  // parenthesis sits at p + 1, so the search resumes at p + 2; from p + 1 it would find the same
  // one without end. No warning in the table has one at present.
  for (const char* special : { "(", ")" })
    for (size_t p = pattern.find(special); p != std::string::npos;
	 p = pattern.find(special, p + 2))
      pattern.insert(p, "\\");
  EXPECT_EXIT(relocatable_child(), ::testing::ExitedWithCode(0),
	      pattern + "$");
}

TEST(ScriptExpressionTest, UnknownConstant)
{
  Script_options options;
  EXPECT_EQ(parse(LINKER, "x = CONSTANT(maxpagesize);", &options),
	    "varn: error: unknown constant maxpagesize\n");
  // The error does not drop the assignment: the unknown name is replaced by MAXPAGESIZE, and the
  // dump shows that replacement.
  EXPECT_EQ(dump(options), "x = CONSTANT(MAXPAGESIZE)\n");
}

// Script options: definitions and references.

TEST(ScriptOptionsTest, DefinitionsAndReferences)
{
  // The outcome depends on statement order. "r = early" references early until "early = 1" defines
  // it; "q = r" comes after r was assigned, so r is not counted as referenced; later is assigned
  // nowhere and remains a reference.
  Script_options options;
  EXPECT_EQ(parse(LINKER,
		  "EXTERN(e1 e2, e3) r = early; early = 1; PROVIDE(p = 1);"
		  " q = r; x += 1; late = later;",
		  &options), "");
  EXPECT_TRUE(options.is_referenced("e1"));
  EXPECT_TRUE(options.is_referenced("e3"));
  // An assignment cancels an earlier reference and stops later ones.
  EXPECT_FALSE(options.is_referenced("early"));
  EXPECT_FALSE(options.is_referenced("r"));
  EXPECT_TRUE(options.is_referenced("later"));
  // x += 1 does not reference x; PROVIDE defines nothing.
  EXPECT_FALSE(options.is_referenced("x"));
  EXPECT_TRUE(options.is_defined("x"));
  EXPECT_FALSE(options.is_defined("p"));
  // A pending assignment is a name that the script assigns. A name listed in EXTERN is referenced
  // without being one.
  EXPECT_TRUE(options.is_pending_assignment("q"));
  EXPECT_FALSE(options.is_pending_assignment("e1"));

  Script_options defsym;
  EXPECT_EQ(parse(DEFSYM, "a=b+1", &defsym), "");
  ASSERT_EQ(defsym.symbol_assignments().size(), 1u);
  EXPECT_TRUE(defsym.symbol_assignments()[0]->is_defsym());
  EXPECT_TRUE(defsym.is_referenced("b"));
  EXPECT_EQ(dump(defsym), "a = (b + 0x1)\n");

  Script_options dot;
  // The misuse is reported, but the assignment survives as an ordinary one. An assignment to "."
  // creates a SECTIONS clause even when none was written, which the next two checks show.
  EXPECT_EQ(parse(LINKER, "PROVIDE(. = 0x10000);", &dot),
	    "varn: error: invalid use of PROVIDE for dot symbol\n");
  EXPECT_TRUE(dot.saw_sections_clause());
  EXPECT_EQ(dump(dot), "SECTIONS {\n  . = 0x10000\n}\n");
}

// Version scripts: precedence of exact names, wildcards and "*".

TEST(VersionScriptTest, Precedence)
{
  struct Query
  {
    const char* name;
    bool found;
    // version and is_global are compared only when found is true; the values in rows with found
    // false are placeholders.
    const char* version;
    bool is_global;
    std::string diagnostics;
  };
  struct Case
  {
    std::string script;
    // Conflicts are reported at two moments: those between wildcards and within one version by
    // finalize(), and an exact name present in two versions at the lookup of that name. Hence this
    // field and the diagnostics in Query.
    std::string build_diagnostics;
    std::vector<Query> queries;
  };
  // An exact name beats a wildcard: foo_bar goes to V2 although V1 has foo*. Among equal wildcards
  // the later version wins, so fa goes to V2, but inside one version global beats local, as for
  // gx. A duplicated exact name stays with the first version, A. Patterns in extern "C++" are
  // tried on the demangled name: _ZN2ns3fooEv is ns::foo().
  const std::vector<Case> cases = {
    { "V1 { global: foo*; }; V2 { global: foo_bar; } V1;", "",
      { { "foo_bar", true, "V2", true, "" },
	{ "foo_baz", true, "V1", true, "" },
	{ "bar", false, "", false, "" } } },
    { "A { global: x; }; B { global: x; };", "",
      { { "x", true, "A", true,
	  "varn: warning: using 'A' as version for 'x' which is also named "
	  "in version 'B' in script\n" } } },
    { "{ global: a; local: *; };", "",
      { { "a", true, "", true, "" }, { "zz", true, "", false, "" } } },
    // Quoted patterns are exact; a quoted "*" is the default.
    { "V { global: \"c*\"; }; W { local: \"*\"; };", "",
      { { "c*", true, "V", true, "" }, { "cx", true, "W", false, "" } } },
    { "V1 { global: f*; }; V2 { local: f*; };", "",
      { { "fa", true, "V2", false, "" } } },
    { "V { global: g*; local: g*; };", "",
      { { "gx", true, "V", true, "" } } },
    { "{ extern \"C++\" { ns::f*; }; };", "",
      { { "_ZN2ns3fooEv", true, "", true, "" },
	{ "ns_f", false, "", false, "" } } },
    { "V1 { global: *; }; V2 { local: *; };",
      "varn: warning: wildcard match appears in both version 'V1' and 'V2' "
      "in script\n",
      { { "any", true, "V2", false, "" } } },
    { "V { global: *; local: *; };",
      "varn: error: wildcard match appears as both global and local in "
      "version 'V' in script\n", {} },
    { "V { global: d; local: d; };",
      "varn: error: 'd' appears as both a global and a local symbol for "
      "version 'V' in script\n", {} },
  };
  for (const Case& c : cases)
    {
      Script_options options;
      bool ok;
      EXPECT_EQ(parse(VERSION, c.script, &options, &ok), "") << c.script;
      EXPECT_TRUE(ok) << c.script;
      varn::Version_script_info* info = options.version_script_info();
      testing::internal::CaptureStderr();
      // Has to run after the parse and before the lookups below. The parse itself must have been
      // silent, so the conflicts seen here come from this call.
      info->finalize();
      EXPECT_EQ(testing::internal::GetCapturedStderr(), c.build_diagnostics)
	<< c.script;
      for (const Query& q : c.queries)
	{
	  // A start value that no row expects, so a lookup that reports a match without storing the
	  // version fails the comparison below.
	  std::string version = "unset";
	  bool is_global = false;
	  testing::internal::CaptureStderr();
	  bool found = info->get_symbol_version(q.name, &version, &is_global);
	  EXPECT_EQ(testing::internal::GetCapturedStderr(), q.diagnostics)
	    << c.script << " / " << q.name;
	  EXPECT_EQ(found, q.found) << c.script << " / " << q.name;
	  if (q.found)
	    {
	      EXPECT_EQ(version, q.version) << c.script << " / " << q.name;
	      EXPECT_EQ(is_global, q.is_global) << c.script << " / " << q.name;
	    }
	}
    }
}

TEST(VersionScriptTest, VersionsDependenciesAndDynamicList)
{
  Script_options options;
  EXPECT_EQ(parse(VERSION, "V1 { a; }; { b; }; V2 { c; } V1 V0;", &options),
	    "");
  varn::Version_script_info* info = options.version_script_info();
  info->finalize();
  // The nameless block is left out of the list. Dependencies come back in script order and need
  // not be defined: V0 appears for V2 although no block has that name.
  EXPECT_EQ(info->get_versions(), (std::vector<std::string>{ "V1", "V2" }));
  EXPECT_EQ(info->get_dependencies("V2"),
	    (std::vector<std::string>{ "V1", "V0" }));
  EXPECT_TRUE(info->get_dependencies("V1").empty());

  Script_options unnamed;
  EXPECT_EQ(parse(VERSION, "{ global: a; };", &unnamed), "");
  EXPECT_TRUE(unnamed.version_script_info()->get_versions().empty());

  Script_options list;
  // "extern" followed by a language string opens a block, but "extern;" alone is an ordinary
  // symbol name, which the check on "extern" below relies on.
  EXPECT_EQ(parse(DYNAMIC, "{ foo; bar*; extern \"C++\" { \"ns::g()\"; }; "
		  "extern; };", &list), "");
  varn::Version_script_info* dl = list.version_script_info();
  dl->finalize();
  // The names of a dynamic list are looked up as local patterns, so true here means "in the list".
  // The quoted "ns::g()" must equal the full demangled name of _ZN2ns1gEv, and "fo" shows that an
  // unquoted name is no prefix match.
  EXPECT_TRUE(dl->symbol_is_local("foo"));
  EXPECT_TRUE(dl->symbol_is_local("barx"));
  EXPECT_TRUE(dl->symbol_is_local("extern"));
  EXPECT_TRUE(dl->symbol_is_local("_ZN2ns1gEv"));
  EXPECT_FALSE(dl->symbol_is_local("fo"));
}

TEST(VersionScriptTest, Dump)
{
  Script_options options;
  EXPECT_EQ(parse(VERSION,
		  "V1 { global: a; \"q\"; extern \"C++\" { ns::f; }; "
		  "local: *; }; V2 { b; } V1 V0;",
		  &options), "");
  // Quotes around a pattern are kept, since a quoted pattern is exact and an unquoted one may be a
  // wildcard. The dependencies follow the closing brace of their version.
  EXPECT_EQ(dump(options),
	    "VERSION {  V1 {\n"
	    "    global :\n"
	    "      a\n"
	    "      \"q\"\n"
	    "      extern \"C++\" {\n"
	    "        ns::f\n"
	    "      }\n"
	    "    local :\n"
	    "      *\n"
	    "  };\n"
	    "  V2 {\n"
	    "    global :\n"
	    "      b\n"
	    "  }\n"
	    "    V1    V0;\n"
	    "}\n");
}

// The SECTIONS, MEMORY and PHDRS dump.

TEST(ScriptSectionsTest, Dump)
{
  Script_options options;
  EXPECT_EQ(parse(LINKER,
		  "PHDRS { text PT_LOAD FILEHDR PHDRS FLAGS(5) AT(0x100);"
		  " data 1; }\n"
		  "MEMORY { rom (rx) : ORIGIN = 0, LENGTH = 64K\n"
		  "         ram (!w) : org = ORIGIN(rom) + 0x100, len = 1M }\n"
		  "SECTIONS {\n"
		  "  /DISCARD/ : { *(.comment) }\n"
		  "  . = 0x1000;\n"
		  "  start = .;\n"
		  "  .text 0x2000 (NOLOAD) : AT(0x10) ALIGN(16) SUBALIGN(4)"
		  " { KEEP(*(.init)) SORT(lib*.o)(.text .text.*) x = .;"
		  " . = ALIGN(8); BYTE(1) SHORT(2) LONG(3) QUAD(4) SQUAD(5)"
		  " FILL(0x90) ASSERT(1, \"m\") foo.o"
		  " *(EXCLUDE_FILE(*crtend.o a.o) .ctors)"
		  " *(SORT(SORT_BY_ALIGNMENT(.a*)) SORT_BY_ALIGNMENT(SORT(.b*))"
		  " SORT_BY_ALIGNMENT(.c) SORT_BY_NAME(.d)) }"
		  " > rom AT > ram :text :data = 0xff\n"
		  "  ASSERT(1, \"top\")\n"
		  "}\n",
		  &options), "");
  // The dump is normalized, not a copy. 64K prints as 0x10000, ORIGIN(rom) as that region's
  // origin, attributes rx in the fixed order xr, and !w as the other attributes. SORT prints as
  // SORT_BY_NAME, a file pattern of "*" is left out, and the regions after '>' do not appear, so
  // this test does not cover them.
  EXPECT_EQ(dump(options),
	    "PHDRS {\n"
	    "  text 0x1 FILEHDR PHDRS FLAGS(5) AT(0x100);\n"
	    "  data 0x1;\n"
	    "}\n"
	    "MEMORY {\n"
	    "  rom (xr) : origin = 0x0, length = 0x10000\n"
	    "  ram (xai) : origin = (0x0 + 0x100), length = 0x100000\n"
	    "}\n"
	    "SECTIONS {\n"
	    "  /DISCARD/ : {\n"
	    "    (.comment)\n"
	    "  }\n"
	    "  . = 0x1000\n"
	    "  start = .\n"
	    "  .text 0x2000 (NOLOAD) : AT(0x10) ALIGN(0x10) SUBALIGN(0x4) {\n"
	    "    KEEP((.init))\n"
	    "    SORT_BY_NAME(lib*.o)(.text .text.*)\n"
	    "    x = .\n"
	    "    . = ALIGN(., 0x8)\n"
	    "    BYTE(0x1)\n"
	    "    SHORT(0x2)\n"
	    "    LONG(0x3)\n"
	    "    QUAD(0x4)\n"
	    "    SQUAD(0x5)\n"
	    "    FILL(0x90)\n"
	    "    ASSERT(0x1, \"m\")\n"
	    "    foo.o\n"
	    "    (EXCLUDE_FILE(*crtend.o, a.o) .ctors)\n"
	    "    (SORT_BY_NAME(SORT_BY_ALIGNMENT(.a*)) "
	    "SORT_BY_ALIGNMENT(SORT_BY_NAME(.b*)) SORT_BY_ALIGNMENT(.c) "
	    "SORT_BY_NAME(.d))\n"
	    "  } = 0xff :text :data\n"
	    "  ASSERT(0x1, \"top\")\n"
	    "}\n");
}

TEST(ScriptSectionsTest, MatchingAndRegions)
{
  Script_options options;
  std::string errors = parse(LINKER,
			     "MEMORY { r : ORIGIN = 1, LENGTH = 2 "
			     "r : ORIGIN = 3, LENGTH = 4 }\n"
			     "SECTIONS { .text : { *(.text .text.*) }"
			     " .hot : { *(.text.hot) }"
			     " .data : { foo.o(.data) }"
			     " .all : { bar.o }"
			     " /DISCARD/ : { *(.comment) }"
			     " .late : { *(.comment) } }"
			     "x = ORIGIN(r) + LENGTH(r) + ORIGIN(none);",
			     &options);
  EXPECT_EQ(errors,
	    "varn: error: region 'r' already defined\n"
	    "varn: error: undefined memory region 'none' referenced in ORIGIN "
	    "expression\n");
  // The first region of a name wins.
  ASSERT_EQ(options.symbol_assignments().size(), 1u);
  // The sum is 1 + 2 + 0: the second definition of r is reported and ignored, and the undefined
  // region counts as 0.
  EXPECT_EQ(options.symbol_assignments()[0]->value()->eval(nullptr, nullptr,
							   false), 3u);

  varn::Script_sections* ss = options.script_sections();
  struct Case
  {
    const char* file;
    const char* section;
    const char* output;
  };
  // The first matching statement in script order wins. .text.hot is taken by .text.* before .hot
  // is tried, and .comment is discarded although .late would also match. "bar.o" without a section
  // list takes the file's .data, while baz.o's .data matches nothing and keeps its own name.
  const Case cases[] = {
    { "foo.o", ".text.hot", ".text" },
    { nullptr, ".text", ".text" },
    { "foo.o", ".data", ".data" },
    { "bar.o", ".data", ".all" },
    { "baz.o", ".data", ".data" },
    { "baz.o", ".comment", nullptr },
  };
  for (const Case& c : cases)
    {
      varn::Output_section** slot = nullptr;
      varn::Script_sections::Section_type type;
      // Starts as true so that the check for false proves that the call stored a value; the script
      // has no KEEP.
      bool keep = true;
      const char* name = ss->output_section_name(c.file, c.section, &slot,
						 &type, &keep);
      // A null name is how a section sent to /DISCARD/ is reported, as distinct from an unmatched
      // one, which gets a name.
      if (c.output == nullptr)
	EXPECT_EQ(name, nullptr) << c.section;
      else
	{
	  ASSERT_NE(name, nullptr) << c.section;
	  EXPECT_STREQ(name, c.output) << c.file << " " << c.section;
	}
      EXPECT_FALSE(keep);
    }
}

// A section pattern takes exactly the names fnmatch gives it, whether
// it is plain text and a final "*" or any other wildcard.
TEST(ScriptSectionsTest, SectionPatternsMatchAsFnmatch)
{
  const char* const patterns[] = {
    ".text.*", ".te*", "*", ".text", ".t?xt*", "[.]text*", ".text*.*",
    "*.f1", ".text.f[0-9]*", ".*",
  };
  // The literal before "a" is split on purpose: a hex escape takes every hex digit that follows,
  // so "\xa9a" would be read as one escape. The list also has an empty name, a literal "*" and
  // bytes above 0x7f, where a shortcut for "prefix*" could differ from fnmatch.
  const char* const names[] = {
    ".text", ".text.f1", ".te", ".t", "", ".textx", ".text*", ".\xc3\xa9",
    ".\xc3\xa9" "a", ".e", "\xff\xfe", ".text.fx", ".TEXT.f1",
  };
  for (const char* pattern : patterns)
    {
      Script_options options;
      ASSERT_EQ(parse(LINKER,
		      std::string("SECTIONS { .out : { *(") + pattern + ") } }",
		      &options),
		"")
	  << pattern;
      varn::Script_sections* ss = options.script_sections();
      for (const char* name : names)
	{
	  varn::Output_section** slot = nullptr;
	  varn::Script_sections::Section_type type;
	  bool keep = false;
	  const char* out = ss->output_section_name("a.o", name, &slot, &type,
						    &keep);
	  // With flags 0 a leading dot and a slash are ordinary characters, so "*" must also take
	  // ".text". The real fnmatch() supplies the expected result, which means new patterns or
	  // names need no table of answers.
	  const bool expected = fnmatch(pattern, name, 0) == 0;
	  // A section that no pattern takes still gets a name, its own, so a non-null result is not
	  // enough. None of the names may be ".out", or this test could not tell the two apart.
	  EXPECT_EQ(expected, out != nullptr && strcmp(out, ".out") == 0)
	      << pattern << " " << name;
	}
    }
}

TEST(ScriptSectionsTest, RelroRange)
{
  struct Case
  {
    std::string script;
    std::vector<bool> relro;
    std::string errors;
  };
  // The flags follow the statements one for one. In the first script they stand for .text, the
  // DATA_SEGMENT_ALIGN assignment, .a, the DATA_SEGMENT_RELRO_END assignment and .b; only .a,
  // strictly between the two assignments, is in the range.
  const std::vector<Case> cases = {
    { "SECTIONS { .text : {} . = DATA_SEGMENT_ALIGN(0x1000, 0x1000);"
      " .a : {} . = DATA_SEGMENT_RELRO_END(0, .); .b : {} }",
      { false, false, true, false, false }, "" },
    // DATA_SEGMENT_ALIGN first: the range starts at the first statement.
    { "SECTIONS { . = DATA_SEGMENT_ALIGN(0x1000, 0x1000); .a : {}"
      " . = DATA_SEGMENT_RELRO_END(0, .); .b : {} }",
      { false, true, false, false }, "" },
    { "SECTIONS { .a : {} . = DATA_SEGMENT_RELRO_END(0, .); }",
      { false, false },
      "varn: error: DATA_SEGMENT_RELRO_END must follow DATA_SEGMENT_ALIGN\n" },
  };
  for (const Case& c : cases)
    {
      Script_options options;
      // The misplaced DATA_SEGMENT_RELRO_END is reported during the parse, and the elements are
      // still built, so their flags can be checked in that case too.
      EXPECT_EQ(parse(LINKER, c.script, &options), c.errors) << c.script;
      const varn::Script_sections::Sections_elements* elements =
	options.script_sections()->sections_elements();
      ASSERT_NE(elements, nullptr);
      std::vector<bool> relro;
      for (const varn::Sections_element* e : *elements)
	relro.push_back(e->is_relro());
      EXPECT_EQ(relro, c.relro) << c.script;
    }
}

// Input files named by scripts.

TEST(ScriptInputsTest, InputScript)
{
  Script_options options;
  varn::Input_arguments* inputs = nullptr;
  bool incompatible;
  testing::internal::CaptureStderr();
  bool ok = varn::parse_input_script_text(
      "dir/libx.so", "INPUT(a.o b.o, c.o /abs.o -lm -xq) "
      "GROUP(AS_NEEDED(d.o)) INCLUDE other.ld OPTION(\"-z\") SEARCH_DIR(/x)",
      &options, varn::Position_dependent_options(), false, false, false,
      &inputs, nullptr, &incompatible);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
	    "varn: error: library name must be prefixed with -l\n"
	    "varn: warning: dir/libx.so:1:66: ignoring INCLUDE; INCLUDE is only "
	    "valid for scripts specified via -T/--script\n"
	    "varn: warning: dir/libx.so:1:86: ignoring command OPTION; OPTION "
	    "is only valid for scripts specified via -T/--script\n"
	    "varn: warning: dir/libx.so:1:101: ignoring SEARCH_DIR; SEARCH_DIR "
	    "is only valid for scripts specified via -T/--script\n");
  // None of the diagnostics above makes the parse fail. The ignored commands are skipped, and
  // "-xq" stays in the list as the library q after its error.
  EXPECT_TRUE(ok);
  EXPECT_FALSE(incompatible);
  ASSERT_NE(inputs, nullptr);
  std::vector<std::string> names;
  std::vector<std::string> dirs;
  for (const varn::Input_argument& arg : *inputs)
    {
      // GROUP forms a single entry that is not a file, so its d.o does not show up and arg.file()
      // must not be used on it. That is why names has seven entries and dirs six.
      if (!arg.is_file())
	{
	  names.push_back("group");
	  continue;
	}
      names.push_back(std::string(arg.file().is_lib() ? "-l" : "")
		      + arg.file().name());
      const char* d = arg.file().extra_search_path();
      // A library has no extra directory, and the null pointer is mapped to "" because a
      // std::string cannot be built from null. Relative names get the script's own directory
      // "dir/", and the absolute name gets ".".
      dirs.push_back(d == nullptr ? "" : d);
    }
  // "b.o," keeps its comma because the lexer lets a comma be part of a name; the comma separates
  // only where a blank stands before it.
  EXPECT_EQ(names, (std::vector<std::string>{ "a.o", "b.o,", "c.o", "/abs.o",
					       "-lm", "-lq", "group" }));
  EXPECT_EQ(dirs, (std::vector<std::string>{ "dir/", "dir/", "dir/", ".", "",
					      "" }));
}

// A -T script names its files where the option stands.

TEST(ScriptInputsTest, CommandLineScript)
{
  korvo::testing::TempDir dir;
  std::string script = dir.write("link.ld",
				 "INPUT(a.o) GROUP(b.o c.o) ENTRY(go)\n"
				 "SECTIONS { .text : { *(.text) } }\n"
				 "INCLUDE inc.ld\n");
  // INCLUDE finds its file along the -L directories.
  dir.write("inc.ld", "INPUT(i.o) included = 1;\n");
  std::string vscript = dir.write("v.map", "V1 { global: f; };\n");
  // An INCLUDE inside an output section may open SECTIONS again.
  std::string nested = dir.write("nested.ld",
				 "SECTIONS { .a : { *(.a) INCLUDE inner.ld"
				 " *(.a2) } .b : { *(.b) } }\n");
  dir.write("inner.ld", "SECTIONS { .in : { *(.in) } }\n");
  std::string ldir = "-L" + dir.path();
  // The vector holds pointers into the strings above, which therefore have to stay alive and
  // unchanged while the command line is in use.
  std::vector<const char*> args = { "first.o", ldir.c_str(), "-T",
				    script.c_str(),
				    "--version-script", vscript.c_str(),
				    "-T", nested.c_str(),
				    "last.o" };
  varn::Command_line cmdline;
  cmdline.process(static_cast<int>(args.size()), args.data());
  std::vector<std::string> names;
  for (const varn::Input_argument& arg : cmdline)
    names.push_back(arg.is_file() ? arg.file().name() : "group");
  // Files from a script take the place of its -T option: a.o, the group and the included i.o stand
  // between first.o and last.o. The version script and nested.ld add no inputs.
  EXPECT_EQ(names, (std::vector<std::string>{ "first.o", "a.o", "group",
					       "i.o", "last.o" }));
  EXPECT_TRUE(cmdline.script_options().is_defined("included"));
  // script_options() gives a const object, but script_sections() is needed on a non-const one for
  // the lookups below.
  varn::Script_sections* ss =
    const_cast<Script_options&>(cmdline.script_options()).script_sections();
  // The inner SECTIONS closes while the outer one is still open, so the state must nest. A value
  // left over from either clause would show here.
  EXPECT_FALSE(ss->in_sections_clause());
  struct Mapping
  {
    const char* section;
    const char* output;
  };
  // .a2 stands after the INCLUDE inside .a, so its mapping shows that the outer section goes on
  // where it stopped. .in comes from the inner clause and .b from the rest of the outer one.
  for (const Mapping& m : { Mapping{ ".a2", ".a" }, Mapping{ ".in", ".in" },
			    Mapping{ ".b", ".b" } })
    {
      varn::Output_section** slot;
      varn::Script_sections::Section_type type;
      bool keep;
      EXPECT_STREQ(ss->output_section_name("x.o", m.section, &slot, &type,
					   &keep), m.output);
    }
  EXPECT_STREQ(cmdline.options().entry(), "go");
  EXPECT_TRUE(cmdline.script_options().saw_sections_clause());
  EXPECT_EQ(cmdline.version_script()->get_versions(),
	    (std::vector<std::string>{ "V1" }));
}

} // End anonymous namespace.

// OUTPUT_FORMAT rejects a searched script only before its first
// effective statement.
TEST(ScriptInputsTest, IncompatibleOutputFormat)
{
  struct Case
  {
    std::string text;
    // Passed on as the sixth argument. When false, the unknown format is accepted, as in the third
    // case; when true, a refused script must both return false and set incompatible.
    bool skip;
    bool ok;
  };
  // INPUT does not count as an effective statement, so the format after it still rejects the
  // script. An assignment or SEARCH_DIR does count, and the same format after one of them is
  // accepted.
  const Case cases[] = {
    { "OUTPUT_FORMAT(\"no-such-format\") INPUT(a.o)", true, false },
    { "INPUT(a.o) OUTPUT_FORMAT(\"no-such-format\")", true, false },
    { "OUTPUT_FORMAT(\"no-such-format\")", false, true },
    { "x = 1; OUTPUT_FORMAT(\"no-such-format\")", true, true },
    { "SEARCH_DIR(/x) OUTPUT_FORMAT(\"no-such-format\")", true, true },
  };
  for (const Case& c : cases)
    {
      Script_options options;
      varn::Input_arguments* inputs = nullptr;
      bool incompatible = false;
      begin_capture();
      bool ok = varn::parse_input_script_text(
	  "libz.so", c.text, &options, varn::Position_dependent_options(),
	  false, c.skip, false, &inputs, nullptr, &incompatible);
      // The text is dropped on purpose, since only the two results matter here, but the call is
      // still needed to close the capture before the next round opens one.
      end_capture();
      EXPECT_EQ(ok, c.ok) << c.text;
      EXPECT_EQ(incompatible, !c.ok) << c.text;
    }
}
