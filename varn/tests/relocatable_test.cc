// Relocatable output (-r) and --emit-relocs on gcc objects: groups,
// rewritten relocations, and outputs that link and run.

#include <gelf.h>
#include <libelf.h>

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "elf-builder.h"
#include "elf_image.h"
#include "korvo-run.h"
#include "program_fixture.h"

namespace
{

using korvo::testing::run_result_t;

// Two C++ objects with one inline function each (a COMDAT group for the
// function and one for its static variable) and a string each.
const char* const first_source =
  "inline int shared_inline(int x) { static int calls; return x + ++calls; }\n"
  "int use1(int y) { return shared_inline(y); }\n"
  "static const char msg1[] = \"one\\n\";\n"
  "const char* name1() { return msg1; }\n";

const char* const second_source =
  "inline int shared_inline(int x) { static int calls; return x + ++calls; }\n"
  "int use2(int y) { return shared_inline(y) * 2; }\n"
  "int use1(int);\n"
  "const char* name1();\n"
  "static const char msg2[] = \"two\\n\";\n"
  "static void put(const char* s, long n)\n"
  "{\n"
  "  long r;\n"
  "  __asm__ volatile(\"syscall\" : \"=a\"(r) : \"a\"(1L), \"D\"(1L),\n"
  "                   \"S\"(s), \"d\"(n) : \"rcx\", \"r11\", \"memory\");\n"
  "}\n"
  "extern \"C\" void _start()\n"
  "{\n"
  "  int a = use1(10);\n"
  "  int b = use2(20);\n"
  "  put(name1(), 4);\n"
  "  put(msg2, 4);\n"
  "  __asm__ volatile(\"syscall\" : : \"a\"(60L), \"D\"((long) (a + b - 55))\n"
  "                   : \"rcx\", \"r11\", \"memory\");\n"
  "  for (;;) ;\n"
  "}\n";

struct Rela
{
  uint64_t offset;
  unsigned int type;
  std::string symbol;		// the name, or the section's for STT_SECTION
  bool section_symbol;
  int64_t addend;
};

struct Image
{
  std::map<std::string, GElf_Shdr> sections;
  std::vector<std::string> names;
  // The groups: signature and member section names.
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;
  std::map<std::string, std::vector<Rela>> relocs;
};

Image
read_image(const std::string& path)
{
  Image img;
  elf_version(EV_CURRENT);
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0)
    return img;
  Elf* elf = elf_begin(fd, ELF_C_READ, NULL);
  size_t shstrndx = 0;
  elf_getshdrstrndx(elf, &shstrndx);
  std::vector<GElf_Sym> syms;
  size_t strtab = 0;
  for (Elf_Scn* scn = elf_nextscn(elf, NULL); scn != NULL;
       scn = elf_nextscn(elf, scn))
    {
      GElf_Shdr sh;
      gelf_getshdr(scn, &sh);
      const char* n = elf_strptr(elf, shstrndx, sh.sh_name);
      img.names.push_back(n == NULL ? "?" : n);
      img.sections[img.names.back()] = sh;
      if (sh.sh_type == SHT_SYMTAB)
	{
	  Elf_Data* data = elf_getdata(scn, NULL);
	  for (size_t i = 0; i < sh.sh_size / sh.sh_entsize; ++i)
	    {
	      GElf_Sym s;
	      gelf_getsym(data, i, &s);
	      syms.push_back(s);
	    }
	  strtab = sh.sh_link;
	}
    }
  auto symname = [&](size_t i, bool* is_section) {
    *is_section = GELF_ST_TYPE(syms[i].st_info) == STT_SECTION;
    if (*is_section)
      return img.names[syms[i].st_shndx - 1];
    const char* s = elf_strptr(elf, strtab, syms[i].st_name);
    return std::string(s == NULL ? "?" : s);
  };
  size_t index = 0;
  for (Elf_Scn* scn = elf_nextscn(elf, NULL); scn != NULL;
       scn = elf_nextscn(elf, scn), ++index)
    {
      GElf_Shdr sh;
      gelf_getshdr(scn, &sh);
      Elf_Data* data = elf_getdata(scn, NULL);
      if (sh.sh_type == SHT_GROUP)
	{
	  const uint32_t* w = static_cast<const uint32_t*>(data->d_buf);
	  std::vector<std::string> members;
	  for (size_t i = 1; i < sh.sh_size / 4; ++i)
	    members.push_back(img.names[w[i] - 1]);
	  bool is_section;
	  img.groups.push_back({symname(sh.sh_info, &is_section), members});
	}
      else if (sh.sh_type == SHT_RELA)
	{
	  std::vector<Rela>& list(img.relocs[img.names[index]]);
	  for (size_t i = 0; i < sh.sh_size / sh.sh_entsize; ++i)
	    {
	      GElf_Rela r;
	      gelf_getrela(data, i, &r);
	      Rela rela;
	      rela.offset = r.r_offset;
	      rela.type = GELF_R_TYPE(r.r_info);
	      size_t sym = GELF_R_SYM(r.r_info);
	      rela.section_symbol = false;
	      if (sym != 0)
		rela.symbol = symname(sym, &rela.section_symbol);
	      rela.addend = r.r_addend;
	      list.push_back(rela);
	    }
	}
    }
  elf_end(elf);
  close(fd);
  return img;
}

class Relocatable : public varn_test::Varn_program_test
{
 protected:
  Relocatable()
    : Varn_program_test("varn-reloc")
  { }

  void
  SetUp() override
  {
    this->cxx("f1", first_source);
    this->cxx("f2", second_source);
  }

  void
  cxx(const std::string& name, const std::string& source)
  {
    std::string src = this->dir_.write(name + ".cc", source);
    run_result_t r = korvo::testing::run_program(
      "/usr/bin/g++", {"-c", "-O1", "-ffreestanding", "-fno-pic",
		       "-fno-exceptions", "-fno-asynchronous-unwind-tables",
		       "-fno-stack-protector", "-fno-inline", src, "-o",
		       this->path(name + ".o")});
    ASSERT_EQ(0, r.status) << r.err;
  }

  void
  expect_runs(const std::string& prog)
  {
    run_result_t r = korvo::testing::run_program(this->path(prog), {});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("one\ntwo\n", r.out);
  }
};

// The relocation against f2's ".rodata" section symbol.
const Rela*
find_msg2_reloc(const std::vector<Rela>& relocs, int64_t* count)
{
  const Rela* last = NULL;
  *count = 0;
  for (const Rela& r : relocs)
    if (r.section_symbol && r.symbol == ".rodata")
      {
	last = &r;
	++*count;
      }
  return last;
}

TEST_F(Relocatable, KeepsOneComdatGroupAndLinks)
{
  run_result_t r = this->run({"-r", "-o", "r.o", "f1.o", "f2.o"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);

  Image in1 = read_image(this->path("f1.o"));
  Image in2 = read_image(this->path("f2.o"));
  Image out = read_image(this->path("r.o"));
  ASSERT_EQ(2u, in1.groups.size());
  ASSERT_EQ(2u, in2.groups.size());

  // One group per signature, members and their relocations with it.
  std::map<std::string, std::vector<std::string>> groups;
  for (const auto& g : out.groups)
    EXPECT_TRUE(groups.insert(g).second) << "twice: " << g.first;
  EXPECT_EQ(2u, groups.size());
  EXPECT_EQ(std::vector<std::string>({".text._Z13shared_inlinei",
				      ".rela.text._Z13shared_inlinei"}),
	    groups["_Z13shared_inlinei"]);
  EXPECT_EQ(std::vector<std::string>({".bss._ZZ13shared_inlineiE5calls"}),
	    groups["_ZZ13shared_inlineiE5calls"]);
  for (const auto& g : out.groups)
    for (const std::string& m : g.second)
      EXPECT_NE(0u, out.sections[m].sh_flags & SHF_GROUP) << m;
  EXPECT_EQ(0u, out.sections.count(".note.gnu.varn-version"));

  // f2's ".rodata" lies behind f1's: the section-symbol addend grows by
  // f1's size, the data is left as it was.
  int64_t n_in, n_out;
  const Rela* in_reloc = find_msg2_reloc(in2.relocs[".rela.text"], &n_in);
  ASSERT_NE(nullptr, in_reloc);
  const Rela* out_reloc = find_msg2_reloc(out.relocs[".rela.text"], &n_out);
  ASSERT_NE(nullptr, out_reloc);
  EXPECT_EQ(2, n_out);
  int64_t shift = in1.sections[".rodata"].sh_size;
  ASSERT_GT(shift, 0);
  EXPECT_EQ(in_reloc->addend + shift, out_reloc->addend);
  EXPECT_EQ(in_reloc->type, out_reloc->type);
  // Its place moved with f2's ".text".
  EXPECT_EQ(in_reloc->offset + in1.sections[".text"].sh_size,
	    out_reloc->offset);
  // Relocations of the discarded group member are gone.
  EXPECT_EQ(in1.relocs[".rela.text"].size() + in2.relocs[".rela.text"].size(),
	    out.relocs[".rela.text"].size());
  EXPECT_EQ(in1.relocs[".rela.text._Z13shared_inlinei"].size(),
	    out.relocs[".rela.text._Z13shared_inlinei"].size());

  // The relocatable output links and runs, alone and again through -r.
  r = this->run({"-o", "prog", "r.o"});
  ASSERT_EQ(0, r.status) << r.err;
  this->expect_runs("prog");
  r = this->run({"-r", "-o", "rr.o", "r.o"});
  ASSERT_EQ(0, r.status) << r.err;
  r = this->run({"-o", "prog2", "rr.o"});
  ASSERT_EQ(0, r.status) << r.err;
  this->expect_runs("prog2");
}

TEST_F(Relocatable, EmitRelocsLeavesOutputAddresses)
{
  run_result_t r = this->run({"--emit-relocs", "-o", "prog", "f1.o",
			      "f2.o"});
  ASSERT_EQ(0, r.status) << r.err;
  this->expect_runs("prog");

  Image in2 = read_image(this->path("f2.o"));
  Image out = read_image(this->path("prog"));
  const GElf_Shdr& text = out.sections[".text"];
  const GElf_Shdr& rodata = out.sections[".rodata"];
  ASSERT_EQ(1u, out.relocs.count(".rela.text"));
  // Every place is an output address inside ".text" (the group's member
  // joined it).
  for (const Rela& rel : out.relocs[".rela.text"])
    {
      EXPECT_GE(rel.offset, text.sh_addr);
      EXPECT_LT(rel.offset, text.sh_addr + text.sh_size);
    }
  // A section-symbol relocation's addend is the offset of the input
  // section in its output section plus the input addend: the section
  // symbol's value plus the addend is the target.
  int64_t n;
  const Rela* in_reloc = find_msg2_reloc(in2.relocs[".rela.text"], &n);
  const Rela* out_reloc = find_msg2_reloc(out.relocs[".rela.text"], &n);
  ASSERT_NE(nullptr, in_reloc);
  ASSERT_NE(nullptr, out_reloc);
  Image in1 = read_image(this->path("f1.o"));
  EXPECT_EQ(static_cast<int64_t>(in1.sections[".rodata"].sh_size)
	    + in_reloc->addend,
	    out_reloc->addend);
  EXPECT_LE(in1.sections[".rodata"].sh_size, rodata.sh_size);
}

// A null relocation against the null symbol is dropped by -r and kept by
// --emit-relocs; a section-symbol relocation moves to the output
// section's symbol.
TEST_F(Relocatable, NullRelocation)
{
  ASSERT_TRUE(korvo_test::write_elf_object(this->path("n.o"),
    "section .text progbits flags=ax hex=c3000000000000000000000000000000\n"
    "section .data progbits flags=wa hex=0000000000000000\n"
    "symbol dsec bind=local type=section section=.data\n"
    "symbol _start bind=global type=func section=.text\n"
    "symbol d bind=global type=object section=.data value=4\n"
    "reloc .text 4 - 0\n"
    "reloc .text 8 d 10 0\n"
    "reloc .text 12 dsec 10 2\n"));

  // An object before it with 8 bytes of code and data.
  ASSERT_TRUE(korvo_test::write_elf_object(this->path("d.o"),
    "section .text progbits flags=ax hex=9090909090909090\n"
    "section .data progbits flags=wa hex=0102030405060708\n"));
  run_result_t r = this->run({"-r", "-o", "r.o", "d.o", "n.o"});
  ASSERT_EQ(0, r.status) << r.err;
  Image in1 = read_image(this->path("d.o"));
  Image out = read_image(this->path("r.o"));
  ASSERT_EQ(2u, out.relocs[".rela.text"].size());
  std::vector<Rela> tail(out.relocs[".rela.text"]);
  uint64_t text1 = in1.sections[".text"].sh_size;
  ASSERT_EQ(8u, text1);
  ASSERT_EQ(8u, in1.sections[".data"].sh_size);
  EXPECT_EQ(text1 + 8, tail[0].offset);
  EXPECT_EQ("d", tail[0].symbol);
  EXPECT_EQ(text1 + 12, tail[1].offset);
  EXPECT_TRUE(tail[1].section_symbol);
  EXPECT_EQ(".data", tail[1].symbol);
  EXPECT_EQ(static_cast<int64_t>(in1.sections[".data"].sh_size) + 2,
	    tail[1].addend);

  r = this->run({"--emit-relocs", "-o", "e", "n.o"});
  ASSERT_EQ(0, r.status) << r.err;
  out = read_image(this->path("e"));
  const std::vector<Rela>& relocs(out.relocs[".rela.text"]);
  ASSERT_EQ(3u, relocs.size());
  uint64_t text = out.sections[".text"].sh_addr;
  EXPECT_EQ(text + 4, relocs[0].offset);
  EXPECT_EQ(0u, relocs[0].type);
  EXPECT_EQ("", relocs[0].symbol);
  EXPECT_EQ(text + 12, relocs[2].offset);
  EXPECT_EQ(2, relocs[2].addend);
}

// --emit-relocs of pointer tables into strings merged across two
// objects: each record against the output section's symbol has the
// string's offset in its section as addend, so that the section's
// address plus the addend is the word the link wrote.
TEST_F(Relocatable, EmitRelocsIntoMergedStrings)
{
  for (const char* n : {"1", "2"})
    {
      std::string src = this->dir_.write(
	  std::string("m") + n + ".c",
	  std::string("const char *tab") + n + "[] = {\"shared\", \"only-"
	  + n + "\", \"x" + n + "\"};\n"
	  + (n[0] == '1' ? "void _start(void) { }\n" : ""));
      run_result_t r = korvo::testing::run_program(
	  "/usr/bin/gcc", {"-c", "-O1", "-fno-pic", src, "-o",
			   this->path(std::string("m") + n + ".o")});
      ASSERT_EQ(0, r.status) << r.err;
    }
  run_result_t r = this->run({"--emit-relocs", "-o", "e", "m1.o", "m2.o"});
  ASSERT_EQ(0, r.status) << r.err;
  Image out = read_image(this->path("e"));
  std::string file = korvo::testing::read_file(this->path("e"));
  const GElf_Shdr& data = out.sections[".data"];
  const std::vector<Rela>& relocs = out.relocs[".rela.data"];
  ASSERT_EQ(6u, relocs.size());
  std::vector<std::string> strings;
  for (const Rela& rel : relocs)
    {
      ASSERT_TRUE(rel.section_symbol);
      ASSERT_EQ(1u, rel.type);	// R_X86_64_64
      const GElf_Shdr& target = out.sections[rel.symbol];
      ASSERT_LE(data.sh_addr, rel.offset);
      uint64_t word = 0;
      for (int i = 7; i >= 0; --i)
	word = (word << 8) | static_cast<unsigned char>(
	    file[data.sh_offset + (rel.offset - data.sh_addr) + i]);
      EXPECT_EQ(word, target.sh_addr + rel.addend);
      ASSERT_LT(static_cast<uint64_t>(rel.addend), target.sh_size);
      strings.push_back(file.c_str() + target.sh_offset + rel.addend);
    }
  EXPECT_EQ((std::vector<std::string>{"shared", "only-1", "x1", "shared",
				      "only-2", "x2"}),
	    strings);
}

// x86-64 relocations come in RELA sections: a REL section is reported,
// once, by an ordinary link and by -r alike (no output, status 1).
TEST_F(Relocatable, X86_64RelSectionIsReported)
{
  ASSERT_TRUE(korvo_test::write_elf_object(this->path("rel.o"),
    "relkind rel\n"
    "section .text progbits flags=ax hex=c3000000000000000000000000000000\n"
    "symbol _start bind=global type=func section=.text\n"
    "symbol d bind=global type=object section=.text value=8\n"
    "reloc .text 4 d 10\n"));
  for (const std::vector<std::string>& args :
	 {std::vector<std::string>{"-o", "out", "rel.o"},
	  std::vector<std::string>{"-r", "-o", "out", "rel.o"}})
    {
      SCOPED_TRACE(args[0]);
      run_result_t r = this->run(args);
      EXPECT_EQ(1, r.status) << r.err;
      EXPECT_NE(std::string::npos,
		r.err.find("rel.o: unsupported REL reloc section")) << r.err;
      EXPECT_EQ(std::string::npos, r.err.find("internal error")) << r.err;
      EXPECT_NE(0, access(this->path("out").c_str(), F_OK));
    }
}

// REL input (Korvo): a data word against a section symbol is adjusted in
// place by the offset of its input section; a copied record keeps it.
TEST_F(Relocatable, RelFieldsAdjustedInPlace)
{
  ASSERT_TRUE(korvo_test::write_elf_object(this->path("k1.o"),
    "class 32\ndata msb\nmachine 0xBEEB\n"
    "section .text progbits flags=ax hex=0000000000000000\n"
    "section .data progbits flags=wa hex=000000000000000c\n"
    "symbol dsec bind=local type=section section=.data\n"
    "relkind rel\n"
    "reloc .data 4 dsec 10\n"));
  ASSERT_TRUE(korvo_test::write_elf_object(this->path("k2.o"),
    "class 32\ndata msb\nmachine 0xBEEB\n"
    "section .text progbits flags=ax hex=00000000\n"
    "section .data progbits flags=wa hex=0000000400000000\n"
    "symbol dsec bind=local type=section section=.data\n"
    "symbol g bind=global type=object section=.data value=4\n"
    "relkind rel\n"
    "reloc .data 0 dsec 10\n"
    "reloc .data 4 g 10\n"));
  run_result_t r = this->run({"-r", "-o", "kr.o", "k1.o", "k2.o"});
  ASSERT_EQ(0, r.status) << r.err;

  std::string file = korvo::testing::read_file(this->path("kr.o"));
  Image out = read_image(this->path("kr.o"));
  const GElf_Shdr& data = out.sections[".data"];
  ASSERT_EQ(16u, data.sh_size);
  // k1's word: 0 + 12; k2's first word: 8 + 4; the word of the copied
  // record against g is untouched.
  EXPECT_EQ(std::string("\0\0\0\0\0\0\0\x0c\0\0\0\x0c\0\0\0\0", 16),
	    file.substr(data.sh_offset, 16));
  const GElf_Shdr& rel = out.sections[".rel.data"];
  ASSERT_EQ(SHT_REL, rel.sh_type);
  ASSERT_EQ(24u, rel.sh_size);
  const unsigned char* p
    = reinterpret_cast<const unsigned char*>(file.data() + rel.sh_offset);
  auto word = [&](size_t i) {
    return (uint32_t(p[i]) << 24) | (p[i + 1] << 16) | (p[i + 2] << 8)
	   | p[i + 3];
  };
  EXPECT_EQ(4u, word(0));
  EXPECT_EQ(8u, word(8));
  EXPECT_EQ(word(4), word(12));		// both against the section symbol
  EXPECT_EQ(10u, word(4) & 0xff);
  EXPECT_EQ(12u, word(16));
  EXPECT_NE(word(4) >> 8, word(20) >> 8);

  // --emit-relocs on REL: the words hold the applied values, the records
  // name output addresses.
  r = this->run({"--emit-relocs", "-o", "ke", "k1.o", "k2.o"});
  ASSERT_EQ(0, r.status) << r.err;
  file = korvo::testing::read_file(this->path("ke"));
  out = read_image(this->path("ke"));
  const GElf_Shdr& edata = out.sections[".data"];
  const GElf_Shdr& erel = out.sections[".rel.data"];
  ASSERT_EQ(24u, erel.sh_size);
  p = reinterpret_cast<const unsigned char*>(file.data() + erel.sh_offset);
  EXPECT_EQ(edata.sh_addr + 4, word(0));
  EXPECT_EQ(edata.sh_addr + 8, word(8));
  EXPECT_EQ(edata.sh_addr + 12, word(16));
  p = reinterpret_cast<const unsigned char*>(file.data() + edata.sh_offset);
  EXPECT_EQ(edata.sh_addr + 12, word(4));
  EXPECT_EQ(edata.sh_addr + 12, word(8));
}

// Symbol versions survive -r: foo@VER_1 and foo@@VER_2 keep their
// names, so that a shared library linked from the output exports both.
TEST_F(Relocatable, VersionedNamesSurvive)
{
  std::string src = this->dir_.write(
    "ver.c",
    "int foo_v1(void) { return 1; }\n"
    "int foo_v2(void) { return 2; }\n"
    "__asm__(\".symver foo_v1,foo@VER_1\");\n"
    "__asm__(\".symver foo_v2,foo@@VER_2\");\n");
  run_result_t c = korvo::testing::run_program(
    "/usr/bin/gcc", {"-c", "-fPIC", src, "-o", this->path("ver.o")});
  ASSERT_EQ(0, c.status) << c.err;
  run_result_t r = this->run({"-r", "-o", "ver_r.o", "ver.o"});
  ASSERT_EQ(0, r.status) << r.err;
  varn_test::Elf_image img = varn_test::read_elf_image(this->path("ver_r.o"));
  ASSERT_TRUE(img.ok);
  EXPECT_EQ(1u, img.symbols.count("foo@VER_1"));
  EXPECT_EQ(1u, img.symbols.count("foo@@VER_2"));
  EXPECT_EQ(0u, img.symbols.count("foo"));
  EXPECT_EQ(img.value("foo_v1"), img.value("foo@VER_1"));
  EXPECT_EQ(img.value("foo_v2"), img.value("foo@@VER_2"));

  // A later link sees two versions, not two definitions of foo.
  this->dir_.write("ver.map", "VER_1 { };\nVER_2 { } VER_1;\n");
  r = this->run({"-shared", "--version-script", "ver.map", "-o", "libver.so",
		 "ver_r.o"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
}

// A script that discards the relocation section under -r drops the
// records; the code is still written.
TEST_F(Relocatable, ScriptDiscardsRelocationSection)
{
  this->dir_.write("d.t", "SECTIONS { /DISCARD/ : { *(.rela.text) } }\n");
  run_result_t r = this->run({"-r", "-T", "d.t", "-o", "d.o", "f1.o"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  Image out = read_image(this->path("d.o"));
  EXPECT_EQ(0u, out.sections.count(".rela.text"));
  ASSERT_EQ(1u, out.sections.count(".text"));
  EXPECT_NE(0u, out.sections[".text"].sh_size);
}

// Two output sections of one name (one is thread-local) keep their
// relocations apart: one ".rela.d" for each, naming it in sh_info.
TEST_F(Relocatable, SameNameSectionsKeepTheirOwnRelocations)
{
  ASSERT_TRUE(korvo_test::write_elf_object(this->path("w.o"),
    "section .d progbits flags=wa hex=0000000000000000\n"
    "symbol x bind=global type=object section=.d\n"
    "reloc .d 0 x 1 0\n"));
  ASSERT_TRUE(korvo_test::write_elf_object(this->path("r.o"),
    "section .d progbits flags=waT hex=00000000000000000000000000000000\n"
    "symbol y bind=global type=object section=.d\n"
    "reloc .d 0 y 1 0\n"
    "reloc .d 8 y 1 4\n"));
  run_result_t r = this->run({"-r", "-o", "out.o", "w.o", "r.o"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(std::string::npos, r.err.find("internal error")) << r.err;

  // Each relocation section's target: thread-local or not, and the
  // number of records.
  std::map<uint64_t, size_t> counts;
  varn_test::Elf_image out = varn_test::read_elf_image(this->path("out.o"));
  ASSERT_TRUE(out.ok);
  for (size_t i = 0; i < out.headers.size(); ++i)
    {
      const GElf_Shdr& sh = out.headers[i];
      if (sh.sh_type != SHT_RELA)
	continue;
      EXPECT_EQ(".rela.d", out.section_order[i]);
      ASSERT_GE(sh.sh_info, 1u);
      ASSERT_LE(sh.sh_info, out.headers.size());
      EXPECT_EQ(".d", out.section_order[sh.sh_info - 1]);
      counts[out.headers[sh.sh_info - 1].sh_flags & SHF_TLS]
	+= sh.sh_size / sh.sh_entsize;
    }
  EXPECT_EQ((std::map<uint64_t, size_t>{{0, 1}, {SHF_TLS, 2}}), counts);
}

// -r with a SECTIONS clause runs the address pass: symbols assigned
// inside an output section are relative to it.
TEST_F(Relocatable, ScriptSymbolsSectionRelative)
{
  this->dir_.write("s.t",
		   "SECTIONS {\n"
		   "  .text : { start_t = .; *(.text) mid = .; *(.text.*) }\n"
		   "  .data : { *(.data) data_start = .; }\n"
		   "}\n");
  run_result_t r = this->run({"-r", "-T", "s.t", "-o", "s.o", "f1.o",
			      "f2.o"});
  ASSERT_EQ(0, r.status) << r.err;
  varn_test::Elf_image img = varn_test::read_elf_image(this->path("s.o"));
  ASSERT_TRUE(img.ok);
  ASSERT_EQ(1u, img.sections.count(".text"));
  const unsigned int text_index = [&] {
    for (size_t i = 0; i < img.section_order.size(); ++i)
      if (img.section_order[i] == ".text")
	return static_cast<unsigned int>(i + 1);
    return 0u;
  }();
  ASSERT_EQ(1u, img.symbols.count("start_t"));
  ASSERT_EQ(1u, img.symbols.count("mid"));
  EXPECT_EQ(text_index, img.symbols["start_t"].st_shndx);
  EXPECT_EQ(text_index, img.symbols["mid"].st_shndx);
  EXPECT_EQ(0u, img.symbols["start_t"].st_value);
  // mid follows both objects' .text sections (at least one byte each).
  EXPECT_GT(img.symbols["mid"].st_value, 1u);
  EXPECT_LE(img.symbols["mid"].st_value, img.sections[".text"].sh_size);
  EXPECT_NE(SHN_ABS, img.symbols["data_start"].st_shndx);

  // The output links and runs like its inputs.
  r = this->run({"-o", "sp", "s.o"});
  ASSERT_EQ(0, r.status) << r.err;
  this->expect_runs("sp");
}

} // End anonymous namespace.
