// The ARM exception-index table of a link: entries in the address order
// of their text, EXIDX_CANTUNWIND entries for text without unwinding
// information and at the end, merged entries with their relocations and
// symbols, the messages, and C++ programs that unwind across objects
// whose text is placed in another order.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cross-kit.h"
#include "cross_program_test.h"
#include "elf-builder.h"
#include "arm_test_sources.h"
#include "host_elf.h"

namespace
{

namespace cross = korvo::testing::cross;
using Result = korvo::testing::run_result_t;
using varn_test::Host_image;

// WORDS as hex bytes of either byte order.
std::string
hex_words(const std::vector<uint32_t>& words, bool big_endian)
{
  std::string s;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i)
      s += static_cast<char>(w >> (8 * (big_endian ? 3 - i : i)));
  return varn_test::hex_of(s);
}

// Text section NAME of 4 bytes with the global symbol T<suffix> at its
// start.
std::string
text(const std::string& suffix)
{
  return ("section .text." + suffix + " progbits flags=ax align=4 "
	  "hex=1eff2fe1\n"
	  "symbol t" + suffix + " size=4 type=func section=.text." + suffix
	  + " bind=global\n");
}

// EXIDX section of text SUFFIX with one entry per second word, whose
// first words are 0.
std::string
exidx(const std::string& suffix, const std::vector<uint32_t>& seconds,
      bool big_endian)
{
  std::vector<uint32_t> w;
  for (uint32_t s : seconds)
    {
      w.push_back(0);
      w.push_back(s);
    }
  return ("section .ARM.exidx." + suffix + " 0x70000001 flags=0x82 align=4 "
	  "link=.text." + suffix + " hex=" + hex_words(w, big_endian) + "\n");
}

class Arm_exidx : public varn_test::Cross_program_test
{
 protected:
  Arm_exidx()
    : Cross_program_test("varn-arm-exidx")
  { }

  std::string
  build(const std::string& name, const std::string& description,
	bool big_endian)
  {
    const std::string head = std::string("class 32\nmachine 40\ndata ")
			     + (big_endian ? "msb" : "lsb")
			     + "\nflags 0x05000000\n";
    EXPECT_TRUE(korvo_test::write_elf_object(this->path(name),
					     head + description));
    return name;
  }

  static uint32_t
  word(const Host_image& img, const std::string& s, size_t i)
  { return img.get(img.sections.at(s).offset + 4 * i, 4); }

  // The words of the output's EXIDX table.
  static std::vector<uint32_t>
  table(const Host_image& img)
  {
    std::vector<uint32_t> w;
    auto p = img.sections.find(".ARM.exidx");
    if (p == img.sections.end())
      return w;
    for (uint64_t i = 0; i < p->second.size / 4; ++i)
      w.push_back(word(img, ".ARM.exidx", i));
    return w;
  }

  // The PREL31 word of entry INDEX of IMG's table that reaches the end
  // of the 4-byte text at symbol SYM.
  static uint32_t
  to_end_of(Host_image& img, const std::string& sym, size_t index)
  {
    const uint64_t place = img.sections[".ARM.exidx"].addr + 8 * index;
    return static_cast<uint32_t>(img.symbols[sym] + 4 - place) & 0x7fffffff;
  }
};

// Second words: I an inline entry, N a table entry, C EXIDX_CANTUNWIND.
const uint32_t I = 0x80a8b0b0, I2 = 0x8100b0b0, N = 0x10, C = 1;

TEST_F(Arm_exidx, TableFollowsTextWithCantunwindAndMergedEntries)
{
  struct Case
  {
    const char* what;
    // Built per byte order from the helpers above.
    std::string (*description)(bool big_endian);
    std::vector<std::string> options;
    // Entries: second words, with 0 as the first word, except that
    // a cantunwind made by the link is given as the symbol whose text
    // end it reaches.
    std::vector<std::pair<uint32_t, const char*> > entries;
  };
  const Case cases[] =
  {
    { "a table entry is followed by a final cantunwind",
      [](bool be) { return text("a") + exidx("a", {N}, be); }, {},
      {{N, NULL}, {C, "ta"}} },
    { "text without EXIDX gets a cantunwind for the text before it",
      [](bool be) { return (text("a") + text("b") + text("c")
			    + exidx("a", {N}, be) + exidx("c", {N + 8}, be)); },
      {}, {{N, NULL}, {C, "ta"}, {N + 8, NULL}, {C, "tc"}} },
    { "a leading cantunwind after a cantunwind is dropped",
      [](bool be) { return (text("a") + text("b") + exidx("a", {C}, be)
			    + exidx("b", {C, N}, be)); },
      {}, {{C, NULL}, {N, NULL}, {C, "tb"}} },
    { "equal inline entries merge, a whole section among them",
      [](bool be) { return (text("a") + text("b") + text("c")
			    + exidx("a", {I, I}, be) + exidx("b", {I}, be)
			    + exidx("c", {I, I2, I2}, be)); },
      {}, {{I, NULL}, {I2, NULL}, {C, "tc"}} },
    { "--no-merge-exidx-entries keeps inline entries",
      [](bool be) { return (text("a") + text("b") + exidx("a", {I}, be)
			    + exidx("b", {I, C, C}, be)); },
      {"--no-merge-exidx-entries"}, {{I, NULL}, {I, NULL}, {C, NULL}} },
    { "entries follow the address order of their text",
      [](bool be) { return (text("a") + text("b") + exidx("b", {N + 8}, be)
			    + exidx("a", {N}, be)); },
      {}, {{N, NULL}, {N + 8, NULL}, {C, "tb"}} },
  };
  for (bool be : {false, true})
    for (const Case& c : cases)
      {
	SCOPED_TRACE(std::string(c.what) + (be ? ", big-endian" : ""));
	this->build("x.o", c.description(be), be);
	std::vector<std::string> args = c.options;
	args.insert(args.end(), {"-o", "x", "-e", "ta", "x.o"});
	Result r = this->run(args);
	ASSERT_EQ(0, r.status) << r.err;
	EXPECT_EQ("", r.err);
	Host_image img(this->path("x"));
	ASSERT_TRUE(img.ok());
	std::vector<uint32_t> expected;
	for (size_t i = 0; i < c.entries.size(); ++i)
	  {
	    expected.push_back(c.entries[i].second == NULL
			       ? 0 : to_end_of(img, c.entries[i].second, i));
	    expected.push_back(c.entries[i].first);
	  }
	EXPECT_EQ(expected, table(img));
	EXPECT_EQ(8u, img.sections[".ARM.exidx"].entsize);
      }
}

// A partly merged section moves its relocations and symbols with its
// kept entries; the dropped parts lose theirs, and so does a wholly
// merged section.
TEST_F(Arm_exidx, MergedSectionsMoveRelocationsAndSymbols)
{
  for (bool be : {false, true})
    {
      SCOPED_TRACE(be ? "big-endian" : "little-endian");
      this->build("m.o",
		  text("a") + text("b") + text("c")
		  + exidx("a", {C}, be) + exidx("b", {C, N, C}, be)
		  + exidx("c", {C}, be)
		  + "symbol .text.b type=section section=.text.b bind=local\n"
		  "symbol b0 value=0 section=.ARM.exidx.b bind=local\n"
		  "symbol b8 value=8 section=.ARM.exidx.b bind=local\n"
		  "symbol b16 value=16 section=.ARM.exidx.b bind=local\n"
		  "symbol c0 value=0 section=.ARM.exidx.c bind=local\n"
		  "symbol a0 value=0 section=.ARM.exidx.a bind=local\n"
		  "relkind rel\n"
		  "reloc .ARM.exidx.b 0 .text.b 42\n"
		  "reloc .ARM.exidx.b 8 .text.b 42\n", be);
      Result r = this->run({"-o", "m", "-e", "ta", "m.o"});
      ASSERT_EQ(0, r.status) << r.err;
      Host_image img(this->path("m"));
      const uint64_t base = img.sections[".ARM.exidx"].addr;
      // b's second entry, at output offset 8, reaches .text.b.
      const uint32_t prel = (img.symbols["tb"] - (base + 8)) & 0x7fffffff;
      EXPECT_EQ((std::vector<uint32_t>{0, C, prel, N, 0, C}), table(img));
      EXPECT_EQ(base, img.symbols["a0"]);
      EXPECT_EQ(base, img.symbols["b8"] - 8);
      EXPECT_EQ(base + 16, img.symbols["b16"]);
      EXPECT_EQ(0u, img.symbols.count("b0"));
      EXPECT_EQ(0u, img.symbols.count("c0"));

      // Kept records follow their entries; a dropped entry's record is
      // left empty.
      r = this->run({"-o", "m", "-e", "ta", "--emit-relocs", "m.o"});
      ASSERT_EQ(0, r.status) << r.err;
      Host_image e(this->path("m"));
      const std::vector<varn_test::Host_rela> rels =
	varn_test::host_relas(e, ".rel.ARM.exidx");
      ASSERT_EQ(2u, rels.size());
      EXPECT_EQ(0u, rels[0].type);
      EXPECT_EQ(42u, rels[1].type);
      EXPECT_EQ(e.sections[".ARM.exidx"].addr + 8, rels[1].offset);
      EXPECT_EQ(table(img), table(e));
    }
}

// The table is rebuilt in the first relaxation pass, which asks for a
// second one even when no stub is needed.
TEST_F(Arm_exidx, TableTakesASecondRelaxationPass)
{
  this->build("p.o", text("a") + exidx("a", {N}, false), false);
  Result r = this->run({"--stats", "-o", "p", "-e", "ta", "p.o"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("relaxation passes: 2\n")) << r.err;
}

TEST_F(Arm_exidx, Messages)
{
  // A 12-byte section is kept whole and reported.
  this->build("u.o",
	      text("a") + "section .ARM.exidx.a 0x70000001 flags=0x82 "
	      "link=.text.a hex=000000000100000001000000\n", false);
  Result r = this->run({"-o", "u", "-e", "ta", "u.o"});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos,
	    r.err.find("error: uneven .ARM.exidx section size in u.o "
		       "section 2")) << r.err;

  // A table more than 1 GiB from its text.
  this->build("f.o", text("a") + exidx("a", {N}, false), false);
  this->dir_.write("far.t",
		   "SECTIONS { .text 0x10000 : { *(.text.*) }\n"
		   "  .ARM.exidx 0x90000000 : { *(.ARM.exidx*) } }\n");
  r = this->run({"-o", "f", "-e", "ta", "-T", "far.t", "f.o"});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos,
	    r.err.find("error: PREL31 overflow in EXIDX_CANTUNWIND entry"))
    << r.err;

  // A script that discards an EXIDX section of kept text: a warning, and
  // the text is marked as unable to unwind.
  const std::string two = (text("a") + text("b") + exidx("a", {N}, false)
			   + exidx("b", {N + 8}, false));
  this->build("s.o", two, false);
  this->dir_.write("discard.t",
		   "SECTIONS { .text : { *(.text.*) }\n"
		   "  .ARM.exidx : { *(.ARM.exidx.a) }\n"
		   "  /DISCARD/ : { *(.ARM.exidx.b) } }\n");
  r = this->run({"-o", "s", "-e", "ta", "-T", "discard.t", "s.o"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos,
	    r.err.find("warning: unwinding may not work because EXIDX input "
		       "section 4 of s.o is not in EXIDX output section"))
    << r.err;
  Host_image img(this->path("s"));
  EXPECT_EQ((std::vector<uint32_t>{0, N, to_end_of(img, "ta", 1), C}),
	    table(img));

  // A script that puts the text in another order than the EXIDX
  // sections.
  this->dir_.write("order.t",
		   "SECTIONS { .text : { *(.text.b) *(.text.a) }\n"
		   "  .ARM.exidx : { *(.ARM.exidx.*) } }\n");
  r = this->run({"-o", "o", "-e", "ta", "-T", "order.t", "s.o"});
  ASSERT_EQ(0, r.status) << r.err;
  Host_image o(this->path("o"));
  EXPECT_EQ((std::vector<uint32_t>{0, N + 8, 0, N, to_end_of(o, "ta", 2), C}),
	    table(o));

  // Other pieces in the EXIDX output section.
  this->dir_.write("mixed.t",
		   "SECTIONS { .text : { *(.text.*) }\n"
		   "  .ARM.exidx : { *(.ARM.exidx.*) LONG(0) } }\n");
  r = this->run({"-o", "s", "-e", "ta", "-T", "mixed.t", "s.o"});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos,
	    r.err.find("error: Found non-EXIDX input sections in EXIDX output "
		       "section")) << r.err;

  // Two EXIDX output sections.
  this->dir_.write("two.t",
		   "SECTIONS { .text : { *(.text.*) }\n"
		   "  .ARM.exidx : { *(.ARM.exidx.a) }\n"
		   "  .exidx2 : { *(.ARM.exidx.b) } }\n");
  r = this->run({"-o", "s", "-e", "ta", "-T", "two.t", "s.o"});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos,
	    r.err.find("error: multiple SHT_ARM_EXIDX sections .ARM.exidx and "
		       ".exidx2 in a non-relocatable link")) << r.err;
}

// Unwinding crosses objects whose text lies in another order than their
// EXIDX sections come in: the thrower's text goes to its own output
// section, after ".text".
TEST_F(Arm_exidx, CxxProgramUnwindsAcrossReorderedText)
{
  const cross::Target& t = *cross::find("armhf");
  NEED_RUN(t);
  const char* const thrower_cc =
    "#include <stdexcept>\n"
    "__attribute__((section(\"zz_text\"), noinline))\n"
    "void thrower(int n) { if (n > 0) throw std::runtime_error(\"deep\"); }\n"
    "__attribute__((section(\"zz_text\"), noinline))\n"
    "int middle(int n) { thrower(n); return n; }\n";
  for (const char* target : {"", "--target=thumbv7-linux-gnueabihf"})
    {
      SCOPED_TRACE(*target ? target : "arm");
      std::vector<std::string> flags = {"-O1"};
      if (*target)
	flags.push_back(target);
      const std::string a = this->cc(t, "thrower.cc", thrower_cc, true, flags);
      const std::string m = this->cc(t, "main.cc",
				     varn_test::catching_main_cc, true, flags);
      for (cross::Link kind : {cross::Link::dynamic, cross::Link::static_})
	{
	  this->link(cross::link_args(t, kind, "x", {a, m}, true));
	  Result r = this->exec(t, "x");
	  EXPECT_EQ(0, r.status) << r.err;
	  EXPECT_EQ("caught deep\n", r.out);
	  Host_image img(this->path("x"));
	  ASSERT_LT(img.sections[".text"].addr, img.sections["zz_text"].addr);
	  // The table links to the first text it covers, not to that of
	  // its first input.
	  const uint64_t shoff = img.get(0x20, 4);
	  const uint64_t link = img.sections[".ARM.exidx"].link;
	  EXPECT_EQ(img.sections[".text"].offset,
		    img.get(shoff + link * 40 + 16, 4));
	}
    }
}

// Big-endian ARM has no C++ runtime here: a freestanding program unwinds
// by its own reading of the table, across a thrower whose text lies after
// the catcher's while its object comes first. The table must be in
// address order, its words in the output's byte order, and each entry
// must belong to its function.
TEST_F(Arm_exidx, BigEndianProgramUnwindsByItsTable)
{
  const cross::Target& t = *cross::find("armeb");
  NEED_RUN(t);
  const std::string rt = this->cc(t, "rt.s", varn_test::unwind_runtime_s);
  for (const char* mode : {"-marm", "-mthumb"})
    {
      SCOPED_TRACE(mode);
      const std::vector<std::string> flags = {"-funwind-tables", mode};
      const std::string m = std::string(mode + 2) + "-";
      const std::string u = this->cc(t, m + "unwind.c",
				     varn_test::unwinder_c, false, flags);
      const std::string x = this->cc(t, m + "thrower.c",
				     varn_test::unwind_thrower_c, false,
				     flags);
      this->link({"-static", "-o", m + "prog", rt, x, u});
      Result r = this->exec(t, m + "prog");
      EXPECT_EQ(31, r.status) << r.err;
      Host_image img(this->path(m + "prog"));
      ASSERT_TRUE(img.big_endian);
      ASSERT_LT(img.sections[".text"].addr, img.sections["zz_text"].addr);
    }
}

} // End anonymous namespace.
