// The Korvo back end through varn: the relocation types patched into
// big-endian words, the values measured from the enclosing function or
// code block, the errors, the output's headers and the code fill; and the
// whole road: assembled by clang -cc1as, linked, run in korvosim.

#include <gelf.h>
#include <libelf.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "elf-builder.h"
#include "korvo-run.h"

namespace
{

using Result = korvo::testing::run_result_t;

// Words as the hex bytes of a big-endian section.
std::string
hex_words(const std::vector<uint32_t>& words)
{
  std::string s;
  char buf[9];
  for (uint32_t w : words)
    {
      snprintf(buf, sizeof buf, "%08x", w);
      s += buf;
    }
  return s;
}

const char* const korvo_header =
  "class 32\ndata msb\nmachine 48875\nrelkind rel\n";

// What libelf reads of a Korvo output.
struct Korvo_image
{
  GElf_Ehdr ehdr;
  std::vector<GElf_Phdr> phdrs;
  uint64_t text_addr = 0;
  std::vector<unsigned char> text;
  std::map<std::string, uint64_t> symbols;
  std::map<std::string, std::vector<uint32_t>> words;
  // Each section's address and bytes.
  std::map<std::string, std::pair<uint64_t, std::string>> sections;
  bool ok = false;

  uint32_t
  word(size_t offset) const
  {
    return ((uint32_t(text.at(offset)) << 24)
	    | (uint32_t(text.at(offset + 1)) << 16)
	    | (uint32_t(text.at(offset + 2)) << 8)
	    | uint32_t(text.at(offset + 3)));
  }
};

Korvo_image
read_korvo(const std::string& path)
{
  Korvo_image img;
  elf_version(EV_CURRENT);
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0)
    return img;
  Elf* elf = elf_begin(fd, ELF_C_READ, NULL);
  if (elf != NULL && gelf_getehdr(elf, &img.ehdr) != NULL)
    {
      size_t phnum = 0, shstrndx = 0;
      elf_getphdrnum(elf, &phnum);
      for (size_t i = 0; i < phnum; ++i)
	{
	  GElf_Phdr ph;
	  gelf_getphdr(elf, i, &ph);
	  img.phdrs.push_back(ph);
	}
      elf_getshdrstrndx(elf, &shstrndx);
      for (Elf_Scn* scn = elf_nextscn(elf, NULL); scn != NULL;
	   scn = elf_nextscn(elf, scn))
	{
	  GElf_Shdr sh;
	  gelf_getshdr(scn, &sh);
	  const char* name = elf_strptr(elf, shstrndx, sh.sh_name);
	  Elf_Data* data = elf_rawdata(scn, NULL);
	  if (name != NULL && data != NULL && sh.sh_type != SHT_NOBITS)
	    {
	      const unsigned char* p
		= static_cast<const unsigned char*>(data->d_buf);
	      img.sections[name] = {sh.sh_addr,
				    std::string(reinterpret_cast<const char*>(p),
						data->d_size)};
	      std::vector<uint32_t>& w = img.words[name];
	      for (size_t i = 0; i + 4 <= data->d_size; i += 4)
		w.push_back((uint32_t(p[i]) << 24) | (uint32_t(p[i + 1]) << 16)
			    | (uint32_t(p[i + 2]) << 8) | uint32_t(p[i + 3]));
	    }
	  if (name != NULL && std::string(name) == ".text" && data != NULL)
	    {
	      img.text_addr = sh.sh_addr;
	      const unsigned char* p
		= static_cast<const unsigned char*>(data->d_buf);
	      img.text.assign(p, p + data->d_size);
	    }
	  if (sh.sh_type == SHT_SYMTAB)
	    {
	      Elf_Data* sd = elf_getdata(scn, NULL);
	      for (size_t i = 1; i < sh.sh_size / sh.sh_entsize; ++i)
		{
		  GElf_Sym sym;
		  gelf_getsym(sd, i, &sym);
		  const char* sn = elf_strptr(elf, sh.sh_link, sym.st_name);
		  if (sn != NULL && *sn != '\0')
		    img.symbols[sn] = sym.st_value;
		}
	    }
	}
      img.ok = true;
    }
  if (elf != NULL)
    elf_end(elf);
  close(fd);
  return img;
}

class Korvo_link : public ::testing::Test
{
 protected:
  std::string
  object(const std::string& name, const std::string& body)
  {
    std::string path = this->dir_.file(name + ".o");
    korvo_test::write_elf_object(path, korvo_header + body);
    return path;
  }

  Result
  varn(const std::vector<std::string>& args)
  {
    korvo::testing::run_options_t o;
    o.argv0 = "varn";
    o.cwd = this->dir_.path();
    return korvo::testing::run_program(korvo::testing::bin_path("varn"),
				       args, "", o);
  }

  korvo::testing::TempDir dir_{"varn-korvo"};
};

// Every type against S = 0x12345678 (from --defsym) or a local label;
// bits outside each field keep their value.
TEST_F(Korvo_link, RelocationTypesPatchTheirFields)
{
  std::vector<uint32_t> words(17, 0);
  words[0] = 0xffc00000;	// 1: the opcode bits stay
  words[1] = 0xaaaaa000;	// 3
  words[2] = 0x87654321;	// 5: first word untouched
  words[4] = 0x00000f80;	// 7
  words[7] = 0x00000010;	// 10: addend
  words[8] = 0xf0000000;	// 10: wraps
  words[10] = 0xdeadbeef;	// 0: untouched
  this->object("t", std::string(
    "section .text progbits flags=ax align=4 hex=") + hex_words(words) + "\n"
    "symbol back section=.text value=0 bind=local\n"
    "symbol fwd section=.text value=64 bind=local\n"
    "symbol _start section=.text value=0 type=func\n"
    "symbol target section=undef\n"
    "reloc .text 0 target 1\n"
    "reloc .text 4 target 3\n"
    "reloc .text 8 target 5\n"
    "reloc .text 16 target 7\n"
    "reloc .text 20 target 8\n"
    "reloc .text 24 target 9\n"
    "reloc .text 28 target 10\n"
    "reloc .text 32 target 10\n"
    "reloc .text 36 back 12\n"
    "reloc .text 40 target 0\n"
    "reloc .text 44 fwd 12\n");
  Result r = this->varn({"--defsym", "target=0x12345678", "-o", "t",
			 "t.o"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  Korvo_image img = read_korvo(this->dir_.file("t"));
  ASSERT_TRUE(img.ok);
  ASSERT_EQ(68u, img.text.size());

  struct Want { size_t offset; uint32_t word; };
  const Want wants[] = {
    {0, 0xffc00000 | 0x0d159e},	// S >> 2, 22 bits
    {4, 0xaaaaa678},		// S, 12 bits
    {8, 0x87654321},
    {12, 0x12345678},		// the long immediate word
    {16, 0x00000f80 | 0x78},	// S, 7 bits
    {20, 0x3c},			// S >> 1, 7 bits: the low bit dropped
    {24, 0x1e},			// S >> 2, 7 bits
    {28, 0x12345688},		// word + S
    {32, 0x02345678},		// modulo 2^32
    {36, 0x3ffff7},		// (S - P) >> 2 for S 36 below P
    {40, 0xdeadbeef},
    {44, 5},			// 20 bytes ahead
  };
  for (const Want& w : wants)
    EXPECT_EQ(w.word, img.word(w.offset)) << "offset " << w.offset;

  // An ELF32 big-endian Korvo executable entered at _start, its first
  // load segment at 0x20000.
  EXPECT_EQ(ELFCLASS32, img.ehdr.e_ident[EI_CLASS]);
  EXPECT_EQ(ELFDATA2MSB, img.ehdr.e_ident[EI_DATA]);
  EXPECT_EQ(ET_EXEC, img.ehdr.e_type);
  EXPECT_EQ(0xbeeb, img.ehdr.e_machine);
  ASSERT_TRUE(img.symbols.count("_start"));
  EXPECT_EQ(img.symbols["_start"], img.ehdr.e_entry);
  EXPECT_EQ(img.text_addr, img.ehdr.e_entry);
  ASSERT_FALSE(img.phdrs.empty());
  EXPECT_EQ(PT_LOAD, img.phdrs[0].p_type);
  EXPECT_EQ(0x20000u, img.phdrs[0].p_vaddr);

  Result f = this->varn({"--print-output-format", "-o", "t2", "t.o",
			 "--defsym", "target=0"});
  EXPECT_EQ(0, f.status) << f.err;
  EXPECT_EQ("elf32-korvo\n", f.out);
  // The output format chooses the back end before any input is read.
  Result g = this->varn({"--oformat", "elf32-korvo",
			 "--print-output-format"});
  EXPECT_EQ("elf32-korvo\n", g.out);
}

// Function-relative values: measured from the covering function or code
// block of the same object and section.
TEST_F(Korvo_link, FunctionRelativeValues)
{
  std::vector<uint32_t> words(0x300 / 4, 0);
  words[0x124 / 4] = 0x1000;	// the addend of type 11
  this->object("a", std::string(
    "section .text progbits flags=ax align=4 hex=") + hex_words(words) + "\n"
    "symbol _start section=.text value=0 type=func size=4\n"
    "symbol blk section=.text value=0x20 size=0x20 type=func bind=local\n"
    "symbol lbl section=.text value=0x40 bind=local\n"
    "symbol b10 section=.text value=0x10 size=0x100 type=13 bind=local\n"
    "symbol b30 section=.text value=0x48 size=0x20 type=func bind=local\n"
    "symbol l2 section=.text value=0x50 bind=local\n"
    "symbol bF0 section=.text value=0xF0 size=0x40 type=13 bind=local\n"
    "symbol b200 section=.text value=0x200 size=0x10 type=func bind=local\n"
    "reloc .text 0x0 lbl 4\n"	// end of blk counts as inside: 0x20
    "reloc .text 0x4 blk 4\n"	// a block covers itself: 0
    "reloc .text 0x8 l2 4\n"	// the largest start wins: 0x50 - 0x48
    "reloc .text 0x100 b200 2\n"	// from outside: 0x200 - 0xF0
    "reloc .text 0x108 lbl 6\n"
    "reloc .text 0x124 l2 11\n"
    "reloc .text 0x60 l2 2\n");	// inside b30: 0x50 - 0x48
  // The same offset and section index in another object: its own value.
  this->object("b",
    "section .text progbits flags=ax align=4 hex=0000000000000000000000000000000000000000\n"
    "symbol f section=.text value=0 size=0x10 type=func bind=local\n"
    "symbol m section=.text value=8 bind=local\n"
    "reloc .text 0 m 4\n");
  Result r = this->varn({"-o", "t", "a.o", "b.o"});
  ASSERT_EQ(0, r.status) << r.err;
  Korvo_image img = read_korvo(this->dir_.file("t"));
  ASSERT_TRUE(img.ok);
  ASSERT_EQ(0x300u + 20, img.text.size());
  EXPECT_EQ(0x20u, img.word(0x0));
  EXPECT_EQ(0x0u, img.word(0x4));
  EXPECT_EQ(0x8u, img.word(0x8));
  EXPECT_EQ(0x110u >> 2, img.word(0x100));
  EXPECT_EQ(0x0u, img.word(0x108));
  EXPECT_EQ(0x20u, img.word(0x10c));
  EXPECT_EQ(0x1008u, img.word(0x124));
  EXPECT_EQ(0x8u >> 2, img.word(0x60));
  EXPECT_EQ(8u, img.word(0x300));
}

// Refused relocations: each link reports and fails without output.
TEST_F(Korvo_link, Errors)
{
  struct Case
  {
    const char* body;
    std::vector<std::string> messages;
  };
  const char* text = "section .text progbits flags=ax align=4 hex=0000000000000000\n"
		     "symbol _start section=.text type=func size=8\n";
  const Case cases[] = {
    // An addend kept in an instruction field.
    {"section .text progbits flags=ax align=4 hex=0000000100000000\n"
     "symbol _start section=.text type=func size=8\n"
     "reloc .text 0 _start 1\n",
     {"t.o:function _start: error: reloc 1: the instruction field is not "
      "zero"}},
    // Types above 12 (reported by the scan; the link stops before
    // relocating).
    {"reloc .text 4 _start 13\n",
     {"t.o: unsupported reloc 13 against global symbol _start"}},
    {"symbol loc section=.text bind=local\nreloc .text 0 loc 200\n",
     {"t.o: unsupported reloc 200 against local symbol"}},
    // The long immediate's word lies past the section.
    {"reloc .text 4 _start 5\n", {"t.o:function _start: error: reloc has "
				  "bad offset 4"}},
    {"reloc .text 8 _start 10\n", {"reloc has bad offset 8"}},
    // Function-relative types need a local symbol with a covering block.
    {"reloc .text 0 _start 2\n",
     {"t.o: unsupported reloc 2 against global symbol _start"}},
    {"symbol far section=.text value=0x40 bind=local\n"
     "reloc .text 0 far 4\n",
     {"t.o: function-relative reloc 4 at .text+0x0: no enclosing "
      "function or code block"}},
    // A branch from outside a block must target its start.
    {"symbol blk section=.text value=0x10 size=0x10 type=func bind=local\n"
     "symbol mid section=.text value=0x14 bind=local\n"
     "reloc .text 4 mid 2\n",
     {"function-relative reloc 2 at .text+0x4"}},
  };
  for (const Case& c : cases)
    {
      std::string body = c.body;
      this->object("t", body.compare(0, 8, "section ") == 0
			  ? body : text + body);
      std::remove(this->dir_.file("out").c_str());
      Result r = this->varn({"-o", "out", "t.o"});
      EXPECT_EQ(1, r.status) << c.body;
      for (const std::string& m : c.messages)
	EXPECT_NE(std::string::npos, r.err.find(m)) << m << "\n" << r.err;
      EXPECT_NE(0, access(this->dir_.file("out").c_str(), F_OK)) << c.body;
    }

  // A RELA section is refused; so are shared and position-independent
  // output.
  korvo_test::write_elf_object(this->dir_.file("rela.o"),
    "class 32\ndata msb\nmachine 48875\nrelkind rela\n"
    "section .text progbits flags=ax hex=00000000\n"
    "section .data progbits flags=wa hex=0000000000000000\n"
    "symbol dsec section=.data type=section bind=local\n"
    "symbol _start section=.text type=func\n"
    "reloc .text 0 _start 10 0\n"
    "reloc .data 4 dsec 10 4\n");
  // In every mode that writes relocations too; --noinhibit-exec keeps an
  // output whose refused records are empty ones.
  const std::vector<std::vector<std::string>> rela_modes = {
    {}, {"-r"}, {"--emit-relocs"}, {"--gc-sections"},
    {"--noinhibit-exec"}, {"-r", "--noinhibit-exec"},
    {"--emit-relocs", "--noinhibit-exec"},
  };
  for (const std::vector<std::string>& mode : rela_modes)
    {
      std::string trace;
      for (const std::string& m : mode)
	trace += m + " ";
      SCOPED_TRACE(trace);
      std::remove(this->dir_.file("out").c_str());
      std::vector<std::string> args = mode;
      args.insert(args.end(), {"-o", "out", "rela.o"});
      Result rela = this->varn(args);
      const bool kept = trace.find("--noinhibit-exec") != std::string::npos;
      EXPECT_EQ(kept ? 0 : 1, rela.status) << rela.err;
      EXPECT_NE(std::string::npos,
		rela.err.find("rela.o: unsupported RELA reloc section"))
	<< rela.err;
      EXPECT_EQ(std::string::npos, rela.err.find("internal error"))
	<< rela.err;
      EXPECT_EQ(kept, access(this->dir_.file("out").c_str(), F_OK) == 0);
      if (!kept)
	continue;
      Korvo_image img = read_korvo(this->dir_.file("out"));
      ASSERT_TRUE(img.ok);
      EXPECT_EQ(hex_words({0}), hex_words(img.words[".text"]));
      EXPECT_EQ(hex_words({0, 0}), hex_words(img.words[".data"]));
      for (const char* name : {".rela.text", ".rela.data"})
	if (img.sections.count(name) != 0)
	  EXPECT_EQ(std::string(img.sections[name].second.size(), '\0'),
		    img.sections[name].second) << name;
    }
  // Relocations of a section without SHF_ALLOC are never scanned: their
  // RELA section is refused when it would be applied.
  korvo_test::write_elf_object(this->dir_.file("debug-rela.o"),
    "class 32\ndata msb\nmachine 48875\nrelkind rela\n"
    "section .text progbits flags=ax hex=00000000\n"
    "section .debug_info progbits hex=0000000000000000\n"
    "symbol _start section=.text type=func size=4\n"
    "reloc .debug_info 4 _start 10 0\n");
  for (const char* mode : {"-o", "--emit-relocs"})
    {
      std::remove(this->dir_.file("out").c_str());
      std::vector<std::string> args = {"-o", "out", "debug-rela.o"};
      if (std::string(mode) != "-o")
	args.insert(args.begin(), mode);
      Result r = this->varn(args);
      EXPECT_EQ(1, r.status) << mode << r.err;
      EXPECT_NE(std::string::npos,
		r.err.find("debug-rela.o: unsupported RELA reloc section"))
	<< mode << r.err;
      EXPECT_NE(0, access(this->dir_.file("out").c_str(), F_OK)) << mode;
    }
  this->object("ok", text);
  for (const char* opt : {"-shared", "-pie"})
    {
      Result r = this->varn({opt, "-o", "out", "ok.o"});
      EXPECT_EQ(1, r.status) << opt;
      EXPECT_NE(std::string::npos,
		r.err.find(std::string(opt) + " is not supported for Korvo "
			   "output")) << r.err;
    }
}

// Constructor and destructor lists of more than one word placed in
// .init_array/.fini_array are reversed after relocation, so relocated
// words move with them; a list of one word stays.
TEST_F(Korvo_link, CtorsReversedInInitArray)
{
  this->object("a",
    "section .text progbits flags=ax align=4 hex=00000000\n"
    "section .ctors progbits flags=aw align=4 hex=000000000000000200000003\n"
    "section .dtors progbits flags=aw align=4 hex=00000009\n"
    "symbol _start section=.text type=func\n"
    "reloc .ctors 0 _start 10\n");
  Result r = this->varn({"-o", "t", "a.o"});
  ASSERT_EQ(0, r.status) << r.err;
  Korvo_image img = read_korvo(this->dir_.file("t"));
  ASSERT_TRUE(img.ok);
  uint32_t start = static_cast<uint32_t>(img.symbols["_start"]);
  EXPECT_EQ((std::vector<uint32_t>{3, 2, start}), img.words[".init_array"]);
  EXPECT_EQ((std::vector<uint32_t>{9}), img.words[".fini_array"]);
}

// Data words against the section symbols of merged string sections of
// two objects: each word's addend is an input offset, mapped to where
// its string went.
TEST_F(Korvo_link, MergedStringAddends)
{
  for (const char* n : {"1", "2"})
    this->object(std::string("m") + n, std::string(
      "section .text progbits flags=ax align=4 hex=00000000\n"
      "section .rodata.str1.1 progbits flags=aMS entsize=1 str=shared\\0"
      "only-") + n + "\\0x" + n + "\\0\n"
      "section .data progbits flags=aw align=4 hex=000000070000000e\n"
      "symbol str section=.rodata.str1.1 type=section bind=local\n"
      "symbol " + (n[0] == '1' ? "_start" : "f") +
      " section=.text type=func\n"
      "reloc .data 0 str 10\n"
      "reloc .data 4 str 10\n");
  Result r = this->varn({"-o", "t", "m1.o", "m2.o"});
  ASSERT_EQ(0, r.status) << r.err;
  Korvo_image img = read_korvo(this->dir_.file("t"));
  ASSERT_TRUE(img.ok);
  ASSERT_EQ(1u, img.sections.count(".rodata"));
  const std::pair<uint64_t, std::string>& ro = img.sections[".rodata"];
  auto string_at = [&](uint32_t addr) -> std::string
  {
    if (addr < ro.first || addr - ro.first >= ro.second.size())
      return "<outside>";
    return ro.second.c_str() + (addr - ro.first);
  };
  const std::vector<uint32_t>& d = img.words[".data"];
  ASSERT_EQ(4u, d.size());
  EXPECT_EQ("only-1", string_at(d[0]));
  EXPECT_EQ("x1", string_at(d[1]));
  EXPECT_EQ("only-2", string_at(d[2]));
  EXPECT_EQ("x2", string_at(d[3]));
}

// Gaps in code get zero bytes.
TEST_F(Korvo_link, CodeFillIsZero)
{
  this->object("a",
    "section .text progbits flags=ax align=4 hex=ffffffff\n"
    "section .text.b progbits flags=ax align=16 hex=eeeeeeee\n"
    "symbol _start section=.text type=func\n");
  Result r = this->varn({"-o", "t", "a.o"});
  ASSERT_EQ(0, r.status) << r.err;
  Korvo_image img = read_korvo(this->dir_.file("t"));
  ASSERT_TRUE(img.ok);
  ASSERT_EQ(20u, img.text.size());
  EXPECT_EQ(0xffffffffu, img.word(0));
  for (size_t off = 4; off < 16; off += 4)
    EXPECT_EQ(0u, img.word(off));
  EXPECT_EQ(0xeeeeeeeeu, img.word(16));
}

// The tools of the road; the tests of it are skipped in a build without
// them.
bool
have_tools()
{
  for (const char* p : {"clang", "korvosim"})
    if (access(korvo::testing::bin_path(p).c_str(), X_OK) != 0)
      return false;
  return true;
}

class Korvo_road : public Korvo_link
{
 protected:
  // Assembles SOURCE (a path) into NAME.o.
  void
  assemble(const std::string& source, const std::string& name)
  {
    Result r = korvo::testing::run_program(
      korvo::testing::bin_path("clang"),
      {"-cc1as", "-triple", "korvo-unknown-elf", "-filetype", "obj",
       "-o", this->dir_.file(name + ".o"), source});
    ASSERT_EQ(0, r.status) << r.err;
  }

  static std::string
  example(const std::string& name)
  {
    const char* src = getenv("KORVO_SOURCE_DIR");
    return std::string(src == NULL ? "." : src) + "/varn/examples/" + name;
  }
};

// The shipped example: _start calls puts in another object, which prints
// through the UART; the program halts with the status it leaves in r1.
TEST_F(Korvo_road, TwoObjectsLinkAndRun)
{
  if (!have_tools())
    GTEST_SKIP() << "clang or korvosim is not built";
  this->assemble(example("hello-start.s"), "start");
  this->assemble(example("hello-puts.s"), "puts");
  Result r = this->varn({"-o", "hello", "start.o", "puts.o"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);

  Result run = korvo::testing::run_program(
    korvo::testing::bin_path("korvosim"), {"-v", this->dir_.file("hello")});
  EXPECT_EQ(42, run.status) << run.err;
  EXPECT_EQ(0u, run.out.find("Hello from two Korvo objects!\n")) << run.out;
  // The statistics go to standard error.
  EXPECT_NE(std::string::npos, run.err.find("Cycles:")) << run.err;
}

// A call to an address given on the command line: bits 21..0 of the call
// get S >> 2, its opcode bits stay.
TEST_F(Korvo_road, CallToDefsymAddress)
{
  if (!have_tools())
    GTEST_SKIP() << "clang or korvosim is not built";
  std::string src = this->dir_.write("c.s",
    "        .text\n"
    "        .globl _start\n"
    "_start: call target\n"
    "        nop\n");
  this->assemble(src, "c");
  Result r = this->varn({"--defsym", "target=0x12345678", "-o", "c",
			 "c.o"});
  ASSERT_EQ(0, r.status) << r.err;
  Korvo_image img = read_korvo(this->dir_.file("c"));
  ASSERT_TRUE(img.ok);
  ASSERT_LE(4u, img.text.size());
  EXPECT_EQ(0x0d159eu, img.word(0) & 0x3fffff);
  EXPECT_EQ(0x04400000u, img.word(0) & ~0x3fffffu);
  EXPECT_EQ(img.text_addr, img.ehdr.e_entry);

  // An addend the assembler kept in the call's field is refused at the
  // relocation's place.
  std::string addend = this->dir_.write("d.s",
    "        .text\n"
    "        .globl _start\n"
    "_start: call target+8\n"
    "        nop\n");
  this->assemble(addend, "d");
  Result d = this->varn({"--defsym", "target=0x12345678", "-o", "d",
			 "d.o"});
  EXPECT_EQ(1, d.status);
  EXPECT_NE(std::string::npos,
	    d.err.find("d.o(.text+0x0): error: reloc 1: the instruction "
		       "field is not zero")) << d.err;
  EXPECT_NE(0, access(this->dir_.file("d").c_str(), F_OK));
}

} // End anonymous namespace.
