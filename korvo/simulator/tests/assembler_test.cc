// Line assembler: operand syntax of every format, statements, bundles,
// labels and relocations.

#include "assembler.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace korvo;

namespace
{
  typedef std::vector<word_t> words_t;

  struct line_case_t
  {
    const char *line;
    words_t words;      // expected code, when the line assembles
    const char *error;  // expected message, when it fails
    int column;
  };

  void check_lines(const std::vector<line_case_t> &cases)
  {
    for (const line_case_t &c : cases)
    {
      SCOPED_TRACE(c.line);
      line_assembler_t assembler;
      bool ok = assembler.parse_line(c.line);
      if (!c.error)
      {
        EXPECT_TRUE(ok) << assembler.get_error_msg();
        EXPECT_EQ(assembler.get_code(), c.words);
      }
      else
      {
        EXPECT_FALSE(ok);
        EXPECT_EQ(assembler.get_error_msg(), c.error);
        EXPECT_EQ(assembler.get_error_pos(), c.column);
      }
    }
  }

  words_t w(std::initializer_list<uword_t> l)
  {
    words_t r;
    for (uword_t u : l)
      r.push_back(word_t(u));
    return r;
  }

  const char *const LARGE = "immediate value too large.";
  const char *const PAREN = "parenthesis required for expressions.";

  TEST(LineAssembler, OperandsOfEachFormat)
  {
    check_lines({
      // ALUi: 12-bit unsigned immediate.
      {"addi r1 = r2, 4095", w({0x00022fff}), nullptr, 0},
      {"andi r31 = r0, 0x10", w({0x01fe0010}), nullptr, 0},
      {"addi r1 = r2, 4096", {}, LARGE, 18},
      {"addi r1 = r2, -1 ;", {}, LARGE, 17},
      {"addi r1 = r2, r3", {}, "immediate value expected.", 14},
      // ALUl: any 32-bit value, symbols as well.
      {"addl r1 = r2, 0xffffffff", w({0x87c22000, 0xffffffff}), nullptr, 0},
      {"shadd2l r3 = r4, -7", w({0x87c6400d, 0xfffffff9}), nullptr, 0},
      {"addl r1 = r2, 0x100000000", {}, LARGE, 14},
      // Register forms and the long form under the same mnemonic.
      {"add r1 = r2, r3", w({0x02022180}), nullptr, 0},
      {"add r1 = r2, 5", w({0x87c22000, 5}), nullptr, 0},
      {"nor r1 = r2, 0", w({0x87c2200b, 0}), nullptr, 0},
      {"add r1 = r2, r99", w({0x87c22000, 0}), nullptr, 0},
      {"add r1 = r2 r3", {}, "expected token ','", 12},
      {"mul r1, r2", w({0x02001120}), nullptr, 0},
      {"cmplt p2 = r3, r4", w({0x02043232}), nullptr, 0},
      {"cmplt !p2 = r3, r4", {}, "predicate can not be negated here.", 6},
      // ALUci and ALUb: 5-bit immediates, numbers only.
      {"cmpieq p1 = r2, 31", w({0x02022fe0}), nullptr, 0},
      {"cmpieq p1 = r2, 32", {}, LARGE, 18},
      {"cmpieq p1 = r2, -1", {}, LARGE, 18},
      {"btesti p1 = r2, lab", {}, "symbolic value not allowed here.", 16},
      {"bcopy r1 = r2, 31, !p3", w({0x02022fdb}), nullptr, 0},
      {"bcopy r1 = r2, 32, p1", {}, LARGE, 17},
      {"bcopy r1 = r2, lab, p1", {}, "symbolic value not allowed here.",
       15},
      {"por p1 = !p2, p3", w({0x0202a1c6}), nullptr, 0},
      {"pxor p7 = p0, !p0", w({0x020e044a}), nullptr, 0},
      {"mts sl = r3", w({0x02403022}), nullptr, 0},
      {"mfs r1 = sxo", w({0x0242003a}), nullptr, 0},
      {"mfs r1 = sp", {}, "invalid SPR register name.", 9},
      // Loads and stores: unsigned offsets in access units.
      {"lwc r1 = [r2 + 127]", w({0x0282217f}), nullptr, 0},
      {"lwc r1 = [r2 + 128]", {}, LARGE, 19},
      {"lws r1 = [r2 - 1]", {}, LARGE, 17},
      {"lws r1 = [r2 - 200]", {}, LARGE, 19},
      {"lws r1 = [r2 + -4]", {}, LARGE, 18},
      {"lws r1 = [r2 - 0]", w({0x02822000}), nullptr, 0},
      {"lws r1 = [r2]", w({0x02822000}), nullptr, 0},
      {"lbum r1 = [8]", w({0x02820988}), nullptr, 0},
      {"lws r1 = [lab]", {}, "invalid GPR register name.", 10},
      {"lws r1 = [r2 - lab]", {}, LARGE, 15},
      {"lws r1 = [r2 + lab - 4]", {}, PAREN, 19},
      {"lws r1 = [r2 5]", {}, "expected token ']'", 13},
      {"swc [r3 + 2] = r4", w({0x02c43202}), nullptr, 0},
      {"sbm [r3 + 128] = r4", {}, LARGE, 19},
      // Stack control and control flow.
      {"sres 262143", w({0x0303ffff}), nullptr, 0},
      {"sfree 262144", {}, LARGE, 12},
      {"sres lab - 4", {}, PAREN, 9},
      {"sensr r5", w({0x03145000}), nullptr, 0},
      {"call 2097151", w({0x045fffff}), nullptr, 0},
      {"call -2097152", w({0x04600000}), nullptr, 0},
      {"call 2097152", {}, LARGE, 12},
      {"brnd -1", w({0x04bfffff}), nullptr, 0},
      {"trap 5", w({0x05800005}), nullptr, 0},
      {"br lab - 4", {}, PAREN, 7},
      {"ret", w({0x06400000}), nullptr, 0},
      {"xretnd", w({0x06000001}), nullptr, 0},
      {"callr r3", w({0x06403004}), nullptr, 0},
      {"brrnd r3", w({0x06003005}), nullptr, 0},
      {"brcfr r1, r2", w({0x0640110a}), nullptr, 0},
      {"brcfrnd r1, r2", w({0x0600110a}), nullptr, 0},
    });
  }

  TEST(LineAssembler, StatementsGuardsAndBuiltIns)
  {
    check_lines({
      {"", {}, nullptr, 0},
      {"   ", {}, nullptr, 0},
      {"nop", w({0x00400000}), nullptr, 0},
      {"(p1) nop", w({0x08400000}), nullptr, 0},
      {"( !p2 ) add r1 = r2, r3", w({0x52022180}), nullptr, 0},
      {"halt", w({0x05400000}), nullptr, 0},
      {"nop; nop ;", w({0x00400000, 0x00400000}), nullptr, 0},
      {"add r1 = r2, r3 || add r4 = r5, r6",
       w({0x82022180, 0x02085300}), nullptr, 0},
      {"nop || nop || nop", w({0x80400000, 0x80400000, 0x00400000}),
       nullptr, 0},
      {".word 1", w({1}), nullptr, 0},
      {".word -5; nop", w({0xfffffffb, 0x00400000}), nullptr, 0},
      {"add r1 = r2, 5 || nop", {}, "ALUl instruction cannot be bundled.",
       15},
      {"nop nop", {}, "end of statement expected.", 4},
      {"nop ;; nop", {}, "expect instruction opcode.", 5},
      {"foo", {}, "unknown opcode.", 0},
      {"  foo r1", {}, "unknown opcode.", 2},
      {"(", {}, "missing guard name.", 1},
      {"(p1 nop", {}, "missing ')'.", 4},
      {"(p1)", {}, "instruction expected.", 4},
      {"(p9) nop", {}, "Invalid predicate name.", 1},
      {"5", {}, "expect instruction opcode.", 0},
      {".word", {}, "missing value.", 5},
      {".word 1 2", {}, "end of statement expected.", 8},
      {"nop; .word 1", {}, "unknown opcode.", 5},
      {"$r1", {}, "expect instruction opcode.", 0},
    });
  }

  TEST(LineAssembler, LabelsAndRelocations)
  {
    line_assembler_t a;
    const char *lines[] = {
      "start:",                    // 0
      "start: nop",                // a second definition: the first counts
      "  call func ; br start",    // 4, 8
      "back: (p1) br back",        // 12: 0
      "brnd (back - 2)",           // 16: (12 - 16) / 4 - 2 = -3
      ".word end",                 // 20
      ".word end - 4 ; nop",       // 24, 28
      "ldata: .word (end - start)",// 32
      "lhc r1 = [r0 + half]",      // 36
      "swc [r0 + ldata] = r1",     // 40
      "sres (ldata - 1)",          // 44
      "addl r1 = r0, (end - back)",// 48, 52
      "   .word 0",                // 56
      "half: .word 0",             // 60
      "func:",                     // 64
      "end: nop",                  // 64
    };
    for (const char *l : lines)
      EXPECT_TRUE(a.parse_line(l)) << l << ": " << a.get_error_msg();

    std::ostringstream image, undefined;
    unsigned size = 0;
    EXPECT_TRUE(a.write_program(image, size, undefined));
    EXPECT_EQ(size, 17u);
    EXPECT_EQ(undefined.str(), "");
    EXPECT_EQ(a.get_code(), w({0x00400000, 0x04400010, 0x04fffffe,
                               0x0cc00000, 0x04bffffd, 64, 60, 0x00400000,
                               64, 0x0282031e, 0x02c40088, 0x03000007,
                               0x87c20000, 52, 0, 0, 0x00400000}));
    std::string bytes = image.str();
    ASSERT_EQ(bytes.size(), 68u);
    EXPECT_EQ(bytes.substr(4, 4), std::string("\x04\x40\x00\x10", 4));
  }

  TEST(LineAssembler, UndefinedLabels)
  {
    line_assembler_t a;
    EXPECT_TRUE(a.parse_line("call nowhere"));
    EXPECT_TRUE(a.parse_line(".word (here - gone)"));
    EXPECT_TRUE(a.parse_line("here: nop"));
    std::ostringstream image, undefined;
    unsigned size = 0;
    EXPECT_FALSE(a.write_program(image, size, undefined));
    EXPECT_EQ(undefined.str(),
              "Undefined Label: nowhere\nUndefined Label: gone\n");
    EXPECT_EQ(a.get_undefined_count(), 2u);
    EXPECT_EQ(a.get_code(), w({0x04400000, 0, 0x00400000}));
    EXPECT_EQ(image.str().size(), 12u);
  }

  TEST(LineAssembler, FailedLinesKeepEarlierStatements)
  {
    line_assembler_t a;
    EXPECT_FALSE(a.parse_line("lab: nop; nop; bogus"));
    EXPECT_EQ(a.get_code(), w({0x00400000, 0x00400000}));
    EXPECT_EQ(a.get_symbols().find(std::string("lab")), 0);
    // The error persists until another replaces it.
    EXPECT_TRUE(a.parse_line("nop"));
    EXPECT_TRUE(a.has_error());
    std::ostringstream caret;
    a.print_error(caret, 8);
    EXPECT_EQ(caret.str(), std::string(8 + 15, ' ') + "^ unknown opcode.\n");

    line_assembler_t fresh;
    std::ostringstream none;
    fresh.print_error(none, 8);
    EXPECT_EQ(none.str(), "");
    EXPECT_FALSE(fresh.has_error());
  }

  TEST(LineAssembler, Table)
  {
    line_assembler_t a;
    EXPECT_EQ(a.get_instructions().size(), 118u);
    EXPECT_EQ(a.get_noop_id(), 1u);
    EXPECT_EQ(a.get_instructions().count("add"), 2u);
    EXPECT_EQ(a.get_instructions().count("addl"), 1u);
    // A second initialisation keeps the table as it is.
    a.initialize();
    EXPECT_EQ(a.get_instructions().size(), 118u);
  }
}

namespace
{
  TEST(AssembleText, WordsErrorsAndMessages)
  {
    unsigned errors = 99;
    std::string messages;
    EXPECT_EQ(assemble_text("x: .word x\nnop # c\n", &errors, &messages),
              w({0, 0x00400000}));
    EXPECT_EQ(errors, 0u);
    EXPECT_EQ(messages, "Emitted: 8 bytes\nErrors : 0\n");

    EXPECT_EQ(assemble_text("nop\nbr away\nfoo\n", &errors, &messages),
              w({0x00400000, 0x04c00000}));
    EXPECT_EQ(errors, 2u);
    EXPECT_EQ(messages, "Undefined Label: away\n"
                        "Invalid Korvo assembly line:\n"
                        "    3: 'foo'\n"
                        "        ^ unknown opcode.\n"
                        "Emitted: 8 bytes\nErrors : 2\n");
  }
}
