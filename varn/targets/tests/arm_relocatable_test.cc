// ARM relocations in relocatable output: a relocation against a local
// section symbol moves to the output section's symbol and its field's
// addend grows by the input section's offset; the fields that cannot be
// adjusted are reported; and the output links into running programs.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cross-kit.h"
#include "cross_program_test.h"
#include "elf-builder.h"
#include "arm_test_sources.h"
#include "host_elf.h"
#include "korvo-run.h"

namespace
{

namespace cross = korvo::testing::cross;
using Result = korvo::testing::run_result_t;
using varn_test::Host_image;
using varn_test::Host_rela;

// Gives the low N bytes of V in the byte order asked for. For 0xf7ff and N = 2, big-endian shifts
// by 8 and then 0 and gives f7 ff; little-endian gives ff f7. N must not exceed 4, as a shift by
// 32 or more is undefined for a uint32_t.
std::string
bytes(uint32_t v, int n, bool big_endian)
{
  std::string s;
  for (int i = 0; i < n; ++i)
    s += static_cast<char>(v >> (8 * (big_endian ? n - 1 - i : i)));
  return s;
}

// ARM words (w) and Thumb halfword pairs (t) as hex bytes.
std::string
code(const std::vector<std::pair<char, uint32_t> >& items, bool big_endian)
{
  // A Thumb pair is stored as two separate halfwords, the first taken from the high 16 bits.
  // Little-endian 0xf000f800 thus becomes 00 f0 00 f8 as a pair, but 00 f8 00 f0 as a word. Any
  // letter other than w is treated as a pair.
  std::string s;
  for (const auto& i : items)
    if (i.first == 'w')
      s += bytes(i.second, 4, big_endian);
    else
      s += bytes(i.second >> 16, 2, big_endian)
	   + bytes(i.second & 0xffff, 2, big_endian);
  return varn_test::hex_of(s);
}

// Adds an ELF object writer and two symbol table helpers to the common program fixture. The
// helpers read raw ELF32 structures, so their constants are field offsets and entry sizes of that
// format.
class Arm_relocatable : public varn_test::Cross_program_test
{
 protected:
  Arm_relocatable()
    : Cross_program_test("varn-arm-r")
  { }

  // Puts a common ELF header description before DESCRIPTION, so callers give just sections,
  // symbols and relocations. BIG_ENDIAN sets the byte order of the header; hex contents must
  // already be in that order, which is why callers pass the same flag to code.
  void
  build(const std::string& name, const std::string& description,
	bool big_endian)
  {
    const std::string head = std::string("class 32\nmachine 40\ndata ")
			     + (big_endian ? "msb" : "lsb")
			     + "\nflags 0x05000000\n";
    ASSERT_TRUE(korvo_test::write_elf_object(this->path(name),
					     head + description));
  }

  // The index of section NAME of IMG.
  static unsigned
  section_index(const Host_image& img, const std::string& name)
  {
    // 0x20 and 0x30 are the places of the section table offset and the section count in an ELF32
    // header.
    const uint64_t shoff = img.get(0x20, 4);
    const unsigned shnum = img.get(0x30, 2);
    const varn_test::Host_section& s = img.sections.at(name);
    // Entry 0 is the reserved null section, so the search starts at 1. An entry is 40 bytes, with
    // the type at 4 and the file offset at 16. Both are compared because sections without file
    // contents can share an offset with another section.
    for (unsigned i = 1; i < shnum; ++i)
      if (img.get(shoff + i * 40 + 16, 4) == s.offset
	  && img.get(shoff + i * 40 + 4, 4) == s.type)
	return i;
    // 0 means not found, since no real section has that index.
    return 0;
  }

  // Whether symbol SYM of IMG is the section symbol of section NAME.
  static bool
  is_section_symbol(const Host_image& img, uint32_t sym,
		    const std::string& name)
  {
    // A symbol entry is 16 bytes. The low four bits of byte 12 are the type, where 3 is a section
    // symbol, and the halfword at 14 is the index of its section.
    const uint64_t at = img.sections.at(".symtab").offset + 16 * sym;
    return ((img.data[at + 12] & 0xf) == 3
	    && img.get(at + 14, 2) == section_index(img, name));
  }
};

// a.o puts 0x100 bytes of text and 0x40 of data before those of b.o.
TEST_F(Arm_relocatable, SectionSymbolAddendsGrowByTheSectionOffset)
{
  // Both byte orders run, since the linker has to read and rewrite the fields in the order of the
  // target.
  for (bool be : {false, true})
    {
      SCOPED_TRACE(be ? "big-endian" : "little-endian");
      // Two hex digits make a byte, so 0x200 digits are 0x100 bytes and 0x80 digits are 0x40.
      this->build("a.o",
		  "section .text progbits flags=ax align=4 hex="
		  + std::string(0x200, '0') + "\n"
		  "section .data progbits flags=wa align=4 hex="
		  + std::string(0x80, '0') + "\n"
		  "symbol g value=0 section=.data bind=global\n", be);
      // With "relkind rel" the addends live in the instruction and data fields, so moving a
      // section means rewriting those fields. Each relocation line gives section, offset, symbol
      // and type. Offset 0 of .data has two records, one against the section symbol and one
      // against l.
      this->build("b.o",
		  "section .text progbits flags=ax align=4 hex="
		  + code({{'w', 0xeb000000},	// bl
			  {'w', 0xfa000000},	// blx
			  {'w', 0xe3000004},	// movw r0, #4
			  {'t', 0xf000f800},	// bl (Thumb)
			  {'t', 0xf7ffeffe},	// blx -4 (Thumb)
			  {'w', 0xe12fff10},	// bx r0
			  {'t', 0xf000b800},	// b.w (Thumb)
			  {'t', 0xf0008000}},	// beq.w (Thumb)
			 be) + "\n"
		  "section .data progbits flags=wa align=4 hex="
		  + code({{'w', 0x10}, {'w', 0x20}}, be) + "\n"
		  "symbol .text type=section section=.text bind=local\n"
		  "symbol .data type=section section=.data bind=local\n"
		  "symbol l value=4 section=.data bind=local\n"
		  "symbol g bind=global section=undef\n"
		  "relkind rel\n"
		  "reloc .text 0 .text 28\n"
		  "reloc .text 4 .text 28\n"
		  "reloc .text 8 .data 43\n"
		  "reloc .text 12 .text 10\n"
		  "reloc .text 16 .text 10\n"
		  "reloc .text 20 .text 40\n"
		  "reloc .text 24 .text 30\n"
		  "reloc .text 28 .text 51\n"
		  "reloc .data 0 .data 2\n"
		  "reloc .data 4 g 2\n"
		  "reloc .data 0 l 2\n", be);
      // a.o must come first: its sections push those of b.o to the offsets the expected values are
      // built on.
      Result r = this->run({"-r", "-o", "r.o", "a.o", "b.o"});
      ASSERT_EQ(0, r.status) << r.err;
      EXPECT_EQ("", r.err);
      Host_image img(this->path("r.o"));
      ASSERT_TRUE(img.ok());
      const uint64_t text = img.sections[".text"].offset + 0x100;
      std::vector<uint32_t> got;
      // Items 0, 1, 2 and 5 are ARM words; the others are read as two halfwords, as code wrote
      // them. ARM branches count words, so 0x100 adds 0x40. Thumb branches count halfwords, so
      // f800 becomes f880. The Thumb blx goes from -4 to 0xfc, encoded as e87e. The bx has no
      // addend and stays as it is.
      for (int i = 0; i < 8; ++i)
	got.push_back(i == 0 || i == 1 || i == 2 || i == 5
		      ? img.get(text + 4 * i, 4)
		      : (img.get(text + 4 * i, 2) << 16
			 | img.get(text + 4 * i + 2, 2)));
      // Branches keep their instruction and move by 0x100; the MOVW
      // immediate becomes 4 + 0x40.
      EXPECT_EQ((std::vector<uint32_t>{0xeb000040, 0xfa000040, 0xe3000044,
				       0xf000f880, 0xf000e87e, 0xe12fff10,
				       0xf000b880, 0xf0008080}),
		got);
      const uint64_t data = img.sections[".data"].offset + 0x40;
      // 0x10 + 0x40. The field grows once although two records point at it, because the one
      // against l adds nothing.
      EXPECT_EQ(0x50u, img.get(data, 4));
      // The record is against the global g, so the 0x20 in the field stays.
      EXPECT_EQ(0x20u, img.get(data + 4, 4));

      const std::vector<Host_rela> tr = varn_test::host_relas(img,
							      ".rel.text");
      ASSERT_EQ(8u, tr.size());
      // The types in the order b.o lists its records, which the output has to keep.
      const uint32_t types[] = {28, 28, 43, 10, 10, 40, 30, 51};
      for (size_t i = 0; i < tr.size(); ++i)
	{
	  SCOPED_TRACE(i);
	  EXPECT_EQ(0x100 + 4 * i, tr[i].offset);
	  EXPECT_EQ(types[i], tr[i].type);
	  // Record 2 is the MOVW, which refers to .data; the others refer to .text.
	  EXPECT_TRUE(is_section_symbol(img, tr[i].sym,
					i == 2 ? ".data" : ".text"));
	}
      const std::vector<Host_rela> dr = varn_test::host_relas(img,
							      ".rel.data");
      ASSERT_EQ(3u, dr.size());
      EXPECT_EQ(0x40u, dr[0].offset);
      EXPECT_TRUE(is_section_symbol(img, dr[0].sym, ".data"));
      // Against a global and a plain local: copied, fields untouched.
      EXPECT_EQ(0x44u, dr[1].offset);
      EXPECT_FALSE(is_section_symbol(img, dr[1].sym, ".data"));
      // The same field as record 0. A named local carries its move in its own value, so this
      // record leaves the addend alone.
      EXPECT_EQ(0x40u, dr[2].offset);
      EXPECT_FALSE(is_section_symbol(img, dr[2].sym, ".data"));
    }
}

TEST_F(Arm_relocatable, FieldsThatCannotBeAdjusted)
{
  // One ARM instruction with one relocation against the section symbol, and a part of the message
  // expected for it.
  struct Case
  {
    const char* what;
    uint32_t insn;
    unsigned type;
    const char* message;
  };
  // Most cases fail on the type alone, whatever the instruction. The last two use type 28, which
  // can be adjusted. 0xeb7fffff holds the largest forward distance, 0x7fffff words or 0x1fffffc
  // bytes; adding 4 gives 0x2000000, one step past the range. 0xe3000000 is a MOVW, so it has no
  // branch field to change.
  const Case cases[] =
  {
    { "MOVT", 0xe3400000, 44,
      "error: cannot handle R_ARM_MOVT_ABS in a relocatable link" },
    { "group relocation", 0xe2800000, 58,
      "error: cannot handle R_ARM_ALU_PC_G0 in a relocatable link" },
    { "PC24", 0xeb000000, 1,
      "error: cannot handle R_ARM_PC24 in a relocatable link" },
    { "obsolete", 0xeb000000, 14,
      "error: cannot handle obsolete reloc R_ARM_THM_SWI8 in a relocatable "
      "link" },
    { "a branch out of reach", 0xeb7fffff, 28,
      "relocation overflow in R_ARM_CALL" },
    { "not a branch", 0xe3000000, 28,
      "unexpected opcode while processing relocation R_ARM_CALL" },
  };
  for (const Case& c : cases)
    {
      SCOPED_TRACE(c.what);
      // y.o's text lands 4 bytes into the output's.
      this->build("x.o",
		  "section .text progbits flags=ax align=4 hex=00000000\n",
		  false);
      this->build("y.o",
		  "section .text progbits flags=ax align=4 hex="
		  + code({{'w', c.insn}}, false) + "\n"
		  "symbol .text type=section section=.text bind=local\n"
		  "relkind rel\n"
		  "reloc .text 0 .text " + std::to_string(c.type) + "\n",
		  false);
      // x.o must come first. Its 4 bytes give y.o a nonzero offset, without which the branch at
      // the limit would still fit.
      Result r = this->run({"-r", "-o", "xy.o", "x.o", "y.o"});
      EXPECT_EQ(1, r.status);
      EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
    }
}

// A relocatable link makes no stubs, though its branches cannot switch
// state or reach their targets: the text keeps its size and bytes and
// the branches their relocations. The final link of the output makes
// the stubs, and the program runs.
TEST_F(Arm_relocatable, NoStubsInARelocatableLink)
{
  // The calls are assembled from source, so this test needs a compiler where the ones above write
  // their objects directly.
  NEED_CLANG();
  // Calls from more than 32 MiB away, one of them to Thumb code.
  const std::string calls_s = std::string(varn_test::v4t_calls_s) +
    "\t.section .text.pad, \"ax\", %progbits\n"
    "\t.space 0x2000100\n"
    "\t.section .text.far, \"ax\", %progbits\n"
    "\t.arm\n"
    "\t.type far_arm, %function\n"
    "far_arm:\n"
    "\tbl afunc\n"
    "\tbl tfunc\n";
  for (const char* name : {"armhf", "armeb"})
    {
      SCOPED_TRACE(name);
      const cross::Target& t = *cross::find(name);
      const std::string obj = this->cc(t, std::string(name) + "-calls.s",
				       calls_s);
      const std::string out = std::string(name) + "-r.o";
      Result r = this->run({"--stats", "-r", "-o", out, obj});
      ASSERT_EQ(0, r.status) << r.err;
      // --stats reports stub tables when there are some, so the missing text shows that none were
      // made.
      EXPECT_EQ(std::string::npos, r.err.find("stub tables")) << r.err;
      Host_image in(this->path(obj)), img(this->path(out));
      ASSERT_TRUE(img.ok());
      // The offsets and types of the branch records expected in each section. Type 28 is an ARM
      // call and 10 a Thumb call.
      const struct
      {
	const char* section;
	std::vector<uint64_t> offsets;
	std::vector<uint32_t> types;
      } sections[] = {
	// bl tfunc; the Thumb bl afunc.
	{".text", {4, 28}, {28, 10}},
	{".text.far", {0, 4}, {28, 28}},
      };
      for (const auto& sec : sections)
	{
	  SCOPED_TRACE(sec.section);
	  const varn_test::Host_section& a = in.sections[sec.section];
	  const varn_test::Host_section& b = img.sections[sec.section];
	  // The object is the single input, so its sections start at offset 0 in the output and no
	  // addend has to grow. The bytes can therefore be compared as they are.
	  ASSERT_EQ(a.size, b.size);
	  EXPECT_EQ(in.data.substr(a.offset, a.size),
		    img.data.substr(b.offset, b.size));
	  const std::vector<Host_rela> rels
	    = varn_test::host_relas(img, std::string(".rel") + sec.section);
	  std::vector<uint64_t> offsets;
	  std::vector<uint32_t> types;
	  for (const Host_rela& rel : rels)
	    {
	      offsets.push_back(rel.offset);
	      types.push_back(rel.type);
	    }
	  EXPECT_EQ(sec.offsets, offsets);
	  EXPECT_EQ(sec.types, types);
	}

      const std::string prog = std::string(name) + "-calls";
      this->link({"-static", "-o", prog, out});
      Host_image linked(this->path(prog));
      EXPECT_LT(img.sections[".text"].size, linked.sections[".text"].size);
      // Placed after the checks that just read files, because what follows has to execute the
      // program.
      NEED_RUN(t);
      Result run = this->exec(t, prog);
      EXPECT_EQ(7, run.status) << run.err;
    }
}

// Code folding asks for the width of each REL addend.
TEST_F(Arm_relocatable, AddendWidthOfAnUnknownType)
{
  // Type 200 has no row in the property table, so no width can be found for its addend. The link
  // must report it under the same name that reloc_name_in_error_message gives, "invalid reloc
  // 200".
  this->build("z.o",
	      "section .text progbits flags=ax align=4 hex=00000000\n"
	      "symbol _start type=func section=.text bind=global\n"
	      "symbol .text type=section section=.text bind=local\n"
	      "relkind rel\n"
	      "reloc .text 0 .text 200\n", false);
  Result r = this->run({"--icf=all", "-o", "z", "z.o"});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos,
	    r.err.find("error: z.o: unexpected invalid reloc 200 in object "
		       "file")) << r.err;
}

// Relocatable outputs of C and C++ objects (with exception tables)
// link into programs that run.
TEST_F(Arm_relocatable, OutputLinksIntoRunningPrograms)
{
  const cross::Target& t = *cross::find("armhf");
  NEED_RUN(t);
  // counter starts at 3, so the first call returns 2 * 3 = 6 and the second 2 * 4 = 8. These are
  // the numbers in the expected output.
  const char* const a_c =
    "static int counter = 3;\n"
    "static int twice(int x) { return 2 * x; }\n"
    "int next(void) { return twice(counter++); }\n";
  // The two calls are separate statements because C leaves the order of evaluation of arguments
  // open; inside printf they could give "8 6". The words array holds addresses of local strings,
  // which need relocated data.
  const char* const b_c =
    "#include <stdio.h>\n"
    "int next(void);\n"
    "static const char* const words[] = { \"zero\", \"one\" };\n"
    "int main(void) { int a = next(); int b = next();\n"
    "  printf(\"%d %d %s\\n\", a, b, words[1]); return 0; }\n";
  // noinline keeps deep as a function of its own, so the exception has to unwind through middle as
  // well.
  const char* const thrower_cc =
    "#include <stdexcept>\n"
    "__attribute__((noinline)) static void deep(int n) {\n"
    "  if (n > 0) throw std::runtime_error(\"deep\"); }\n"
    "int middle(int n) { deep(n); return n; }\n";
  // The empty string adds no flag and compiles ARM code; the other target compiles the same
  // sources as Thumb.
  for (const char* target : {"", "--target=thumbv7-linux-gnueabihf"})
    {
      SCOPED_TRACE(*target ? target : "arm");
      std::vector<std::string> flags = {"-O1", "-ffunction-sections"};
      if (*target)
	flags.push_back(target);
      const std::string a = this->cc(t, "a.c", a_c, false, flags);
      const std::string b = this->cc(t, "b.c", b_c, false, flags);
      // b goes before a, so whatever a adds to a section they share lands behind b's part and has
      // to be adjusted.
      this->link({"-r", "-o", "ab.o", b, a});
      this->link(cross::link_args(t, cross::Link::dynamic, "ab", {"ab.o"}));
      Result r = this->exec(t, "ab");
      EXPECT_EQ(0, r.status) << r.err;
      EXPECT_EQ("6 8 one\n", r.out);

      // --emit-relocs keeps the records beside the applied fields.
      std::vector<std::string> args =
	cross::link_args(t, cross::Link::dynamic, "ab-e", {a, b});
      args.push_back("--emit-relocs");
      this->link(args);
      r = this->exec(t, "ab-e");
      EXPECT_EQ("6 8 one\n", r.out);
      Host_image e(this->path("ab-e"));
      // The sum covers both passes: ARM code has calls of type 28 and Thumb code of type 10.
      EXPECT_LT(0, varn_test::count_type(
		       varn_test::host_relas(e, ".rel.text"), 28)
		    + varn_test::count_type(
		       varn_test::host_relas(e, ".rel.text"), 10));

      const std::string x = this->cc(t, "thrower.cc", thrower_cc, true,
				     flags);
      const std::string m = this->cc(t, "main.cc",
				     varn_test::catching_main_cc, true, flags);
      // The exception tables of both objects pass through the relocatable link too. If their
      // references were adjusted wrongly, the throw would not reach its handler.
      this->link({"-r", "-o", "xm.o", m, x});
      this->link(cross::link_args(t, cross::Link::dynamic, "xm", {"xm.o"},
				  true));
      r = this->exec(t, "xm");
      EXPECT_EQ(0, r.status) << r.err;
      EXPECT_EQ("caught deep\n", r.out);
    }
}

} // End anonymous namespace.
