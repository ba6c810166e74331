// End-to-end links of freestanding host programs: the output runs and
// its headers, program headers and symbol tables read back with libelf.

#include <gelf.h>
#include <libelf.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvo-run.h"
#include "elf_image.h"
#include "program_fixture.h"

namespace
{

using Result = korvo::testing::run_result_t;
using varn_test::hi_source;


using varn_test::Elf_image;

// The image of an output, which never maps one page twice with
// different permissions.
Elf_image
read_elf(const std::string& path)
{
  Elf_image img = varn_test::read_elf_image(path);
  if (img.ok)
    EXPECT_EQ("", varn_test::shared_page_conflict(img)) << path;
  return img;
}

class Link_run : public ::testing::Test
{
 protected:
  std::string
  compile(const std::string& name, const std::string& source,
	  const std::vector<std::string>& flags = {})
  {
    std::string src = this->dir_.write(name + ".c", source);
    std::string obj = this->dir_.file(name + ".o");
    std::vector<std::string> args = {"-c", "-O1", "-ffreestanding",
				     "-fno-pic",
				     "-fno-asynchronous-unwind-tables",
				     "-fno-stack-protector"};
    args.insert(args.end(), flags.begin(), flags.end());
    args.insert(args.end(), {src, "-o", obj});
    Result r = korvo::testing::run_program("/usr/bin/gcc", args);
    EXPECT_EQ(0, r.status) << r.err;
    return obj;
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

  korvo::testing::TempDir dir_{"varn-link-run"};
};

// The freestanding program links, runs and prints; its headers are those
// of a static executable entered at _start.
TEST_F(Link_run, FreestandingProgramRuns)
{
  this->compile("t", hi_source);
  Result r = this->varn({"-o", "t", "t.o"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);

  Result run = korvo::testing::run_program(this->dir_.file("t"), {});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ("hi\n", run.out);

  Elf_image img = read_elf(this->dir_.file("t"));
  ASSERT_TRUE(img.ok);
  EXPECT_EQ(ET_EXEC, img.ehdr.e_type);
  EXPECT_EQ(EM_X86_64, img.ehdr.e_machine);
  ASSERT_TRUE(img.symbols.count("_start"));
  EXPECT_EQ(img.symbols["_start"].st_value, img.ehdr.e_entry);
  EXPECT_EQ(STB_GLOBAL, GELF_ST_BIND(img.symbols["_start"].st_info));

  // Static link: the loadable segments first (text from 0x400000 holding
  // the headers, then data), then the stack note; no PT_PHDR or
  // PT_INTERP.
  ASSERT_LE(2u, img.phdrs.size());
  EXPECT_EQ(PT_LOAD, img.phdrs[0].p_type);
  EXPECT_EQ(0u, img.phdrs[0].p_offset);
  EXPECT_EQ(0x400000u, img.phdrs[0].p_vaddr);
  EXPECT_EQ(PF_R | PF_X, img.phdrs[0].p_flags);
  for (const GElf_Phdr& ph : img.phdrs)
    {
      EXPECT_NE(PT_PHDR, ph.p_type);
      EXPECT_NE(PT_INTERP, ph.p_type);
      if (ph.p_type == PT_LOAD)
	EXPECT_EQ(ph.p_offset % 0x1000, ph.p_vaddr % 0x1000);
    }
  EXPECT_EQ(PT_GNU_STACK, img.phdrs.back().p_type);

  // The data symbol lies in .data, the section-name table comes last
  // among the sections, and the symbol table's locals precede the
  // globals.
  ASSERT_TRUE(img.sections.count(".data"));
  const GElf_Shdr& data = img.sections[".data"];
  ASSERT_TRUE(img.symbols.count("counter"));
  EXPECT_GE(img.symbols["counter"].st_value, data.sh_addr);
  EXPECT_LT(img.symbols["counter"].st_value, data.sh_addr + data.sh_size);
  EXPECT_EQ(".shstrtab", img.section_order.back());
  EXPECT_EQ(img.ehdr.e_shstrndx, img.section_order.size());
  ASSERT_TRUE(img.sections.count(".symtab"));
  ASSERT_TRUE(img.symbols.count("msg"));
  EXPECT_EQ(STB_LOCAL, GELF_ST_BIND(img.symbols["msg"].st_info));
  EXPECT_GT(img.symtab_locals, 1u);
}

// A static program whose only data read-only after relocation are its
// thread-local ones: under -z relro the relro segment covers them and
// ends on a page boundary; the program runs (x86-64 natively, i386 under
// the emulator).
TEST_F(Link_run, RelroOfThreadLocalDataOnly)
{
  const std::string source =
    "__thread int tv = 7;\n"
    "int counter = 3;\n"
    "void _start(void)\n"
    "{\n"
    "#ifdef __x86_64__\n"
    "  __asm__ volatile(\"syscall\" : : \"a\"(60L), \"D\"(counter + 40L)\n"
    "                   : \"rcx\", \"r11\", \"memory\");\n"
    "#else\n"
    "  __asm__ volatile(\"int $0x80\" : : \"a\"(1), \"b\"(counter + 40)\n"
    "                   : \"memory\");\n"
    "#endif\n"
    "  for (;;) ;\n"
    "}\n";
  const bool have_i386 = access("/usr/bin/qemu-i386", X_OK) == 0;
  for (const bool i386 : {false, true})
    {
      SCOPED_TRACE(i386 ? "i386" : "x86-64");
      if (i386 && !have_i386)
	continue;
      const std::string name = i386 ? "relro32" : "relro64";
      this->compile(name, source,
		    i386 ? std::vector<std::string>{"-m32"}
			 : std::vector<std::string>{});
      std::vector<std::string> args = {"-static", "-z", "relro", "-o", name,
				       name + ".o"};
      if (i386)
	args.insert(args.begin(), {"-m", "elf_i386"});
      Result r = this->varn(args);
      ASSERT_EQ(0, r.status) << r.err;
      EXPECT_EQ("", r.err);
      Elf_image img = read_elf(this->dir_.file(name));
      ASSERT_TRUE(img.ok);
      ASSERT_TRUE(img.sections.count(".tdata"));
      const GElf_Shdr& tdata = img.sections[".tdata"];
      const GElf_Phdr* relro = nullptr;
      for (const GElf_Phdr& ph : img.phdrs)
	if (ph.p_type == PT_GNU_RELRO)
	  relro = &ph;
      ASSERT_NE(nullptr, relro);
      EXPECT_EQ(tdata.sh_addr, relro->p_vaddr);
      EXPECT_LE(tdata.sh_addr + tdata.sh_size, relro->p_vaddr + relro->p_memsz);
      EXPECT_EQ(0u, (relro->p_vaddr + relro->p_memsz) % 0x1000);
      Result run = i386
	? korvo::testing::run_program("/usr/bin/qemu-i386",
				      {this->dir_.file(name)})
	: korvo::testing::run_program(this->dir_.file(name), {});
      EXPECT_EQ(43, run.status) << run.err;
    }
}

// String literals of two objects share one merged section: a section
// symbol plus addend reaches each string through the merge map, and a
// literal both objects use is stored once.
TEST_F(Link_run, MergedStringsOfTwoObjects)
{
  const char* put =
    "static void put(const char* s)\n"
    "{\n"
    "  long n = 0, r;\n"
    "  while (s[n]) n++;\n"
    "  __asm__ volatile(\"syscall\" : \"=a\"(r) : \"a\"(1L), \"D\"(1L),\n"
    "                   \"S\"(s), \"d\"(n) : \"rcx\", \"r11\", \"memory\");\n"
    "}\n";
  this->compile("a", std::string(put) +
		"const char* b1(void); const char* b2(void);\n"
		"void _start(void)\n"
		"{\n"
		"  put(\"shared literal\\n\"); put(b1()); put(b2());\n"
		"  __asm__ volatile(\"syscall\" : : \"a\"(60L), \"D\"(0L)\n"
		"                   : \"rcx\", \"r11\", \"memory\");\n"
		"  for (;;) ;\n"
		"}\n");
  this->compile("b", "const char* b1(void) { return \"beta\\n\"; }\n"
		"const char* b2(void) { return \"shared literal\\n\"; }\n");
  Result r = this->varn({"-o", "t", "a.o", "b.o"});
  ASSERT_EQ(0, r.status) << r.err;
  Result run = korvo::testing::run_program(this->dir_.file("t"), {});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ("shared literal\nbeta\nshared literal\n", run.out);
  std::string image = korvo::testing::read_file(this->dir_.file("t"));
  size_t first = image.find("shared literal\n");
  ASSERT_NE(std::string::npos, first);
  EXPECT_EQ(std::string::npos, image.find("shared literal\n", first + 1));
}

// --defsym gives a symbol the value of an expression over other symbols.
TEST_F(Link_run, DefsymExpressionValue)
{
  this->compile("t", hi_source);
  Result r = this->varn({"--defsym", "a=counter+1", "-o", "t", "t.o"});
  ASSERT_EQ(0, r.status) << r.err;
  Elf_image img = read_elf(this->dir_.file("t"));
  ASSERT_TRUE(img.ok);
  ASSERT_NE(~0ULL, img.value("counter"));
  EXPECT_EQ(img.value("counter") + 1, img.value("a"));
  EXPECT_EQ(0, korvo::testing::run_program(this->dir_.file("t"), {}).status);
}

// --strip-all leaves no symbol table; the program still runs.
TEST_F(Link_run, StripAll)
{
  this->compile("t", hi_source);
  Result r = this->varn({"--strip-all", "-o", "t", "t.o"});
  ASSERT_EQ(0, r.status) << r.err;
  Elf_image img = read_elf(this->dir_.file("t"));
  ASSERT_TRUE(img.ok);
  EXPECT_EQ(0u, img.sections.count(".symtab"));
  EXPECT_EQ(0u, img.sections.count(".strtab"));
  Result run = korvo::testing::run_program(this->dir_.file("t"), {});
  EXPECT_EQ("hi\n", run.out);
}

// Entry points: an address, a missing symbol, the default.
TEST_F(Link_run, EntryPoints)
{
  this->compile("t", hi_source);
  Result r = this->varn({"-e", "0x401234", "-o", "t", "t.o"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  EXPECT_EQ(0x401234u, read_elf(this->dir_.file("t")).ehdr.e_entry);

  r = this->varn({"-e", "nowhere", "-o", "t", "t.o"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("varn: warning: cannot find entry symbol 'nowhere'\n", r.err);
  EXPECT_EQ(0u, read_elf(this->dir_.file("t")).ehdr.e_entry);
}

// An undefined reference fails the link and leaves no output.
TEST_F(Link_run, UndefinedReference)
{
  this->compile("u", "extern int missing(void);\n"
		"void _start(void) { missing(); missing(); missing();\n"
		"  missing(); missing(); missing(); for (;;) ; }\n");
  Result r = this->varn({"-o", "u", "u.o"});
  EXPECT_EQ(1, r.status);
  // Four reports per symbol, each at the function holding the place.
  const std::string report =
    "u.o:u.c:function _start: error: undefined reference to 'missing'\n";
  int reports = 0;
  for (std::string::size_type p = r.err.find(report);
       p != std::string::npos; p = r.err.find(report, p + 1))
    ++reports;
  EXPECT_EQ(4, reports) << r.err;
  EXPECT_EQ(0u, r.err.find(report)) << r.err;
  EXPECT_NE(0, access(this->dir_.file("u").c_str(), F_OK));
}

// A relocation whose field runs past the end of its section is reported
// and not applied.
TEST_F(Link_run, RelocationPastTheSection)
{
  // The 8-byte field starts 4 bytes before the end of .data.
  std::string src = this->dir_.write("b.s",
    ".globl _start\n.text\n_start: ret\n"
    ".data\n.long 0\n.reloc 0, R_X86_64_64, _start\n");
  std::string obj = this->dir_.file("b.o");
  Result c = korvo::testing::run_program("/usr/bin/gcc",
					 {"-c", src, "-o", obj});
  ASSERT_EQ(0, c.status) << c.err;
  Result r = this->varn({"-o", "b", "b.o"});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.err.find("reloc has bad offset 0\n"))
    << r.err;
}

// --section-start moves the header segment down below the fixed address;
// a zero fill pads the headers up to the section.
TEST_F(Link_run, SectionStartKeepsHeadersBelow)
{
  this->compile("t", hi_source);
  Result r = this->varn({"--section-start", ".text=0x401000", "-o", "t",
			 "t.o"});
  ASSERT_EQ(0, r.status) << r.err;
  Elf_image img = read_elf(this->dir_.file("t"));
  ASSERT_TRUE(img.ok);
  EXPECT_EQ(0x401000u, img.sections[".text"].sh_addr);
  EXPECT_EQ(0x1000u, img.sections[".text"].sh_offset);
  ASSERT_FALSE(img.phdrs.empty());
  EXPECT_EQ(0x400000u, img.phdrs[0].p_vaddr);
  EXPECT_EQ(0u, img.phdrs[0].p_offset);
  Result run = korvo::testing::run_program(this->dir_.file("t"), {});
  EXPECT_EQ("hi\n", run.out);
}

// A data section that --section-start places puts its segment first, below
// or above the text: that segment starts at file offset 0 and carries the
// headers, on a page below the section. Without room below the address
// the headers are loaded by no segment.
TEST_F(Link_run, SectionStartOfDataTakesTheHeaders)
{
  this->compile("t", hi_source);
  const struct
  {
    const char* start;
    uint64_t data;
    bool loaded;
  } cases[] = {
    { ".data=0x200000", 0x200000, true },
    { ".data=0x600000", 0x600000, true },
    { ".data=0x40", 0x40, false },
  };
  for (const auto& c : cases)
    {
      Result r = this->varn({"--section-start", c.start, "-o", "t", "t.o"});
      ASSERT_EQ(0, r.status) << c.start << ": " << r.err;
      Elf_image img = read_elf(this->dir_.file("t"));
      ASSERT_TRUE(img.ok) << c.start;
      EXPECT_EQ(c.data, img.sections[".data"].sh_addr) << c.start;
      ASSERT_EQ(PT_LOAD, img.phdrs[0].p_type) << c.start;
      const GElf_Phdr& first = img.phdrs[0];
      EXPECT_EQ(PF_R | PF_W, first.p_flags) << c.start;
      if (!c.loaded)
	{
	  EXPECT_LE(img.ehdr.e_phoff + img.ehdr.e_phnum * sizeof(Elf64_Phdr),
		    first.p_offset) << c.start;
	  continue;
	}
      EXPECT_EQ(0u, first.p_offset) << c.start;
      EXPECT_EQ(c.data - 0x1000, first.p_vaddr) << c.start;
      EXPECT_LE(img.ehdr.e_phoff + img.ehdr.e_phnum * sizeof(Elf64_Phdr),
		first.p_filesz) << c.start;
      Result run = korvo::testing::run_program(this->dir_.file("t"), {});
      EXPECT_EQ(0, run.status) << c.start << ": " << run.err;
      EXPECT_EQ("hi\n", run.out) << c.start;
    }
}

// Raw binary output maps each load segment's physical address to the same
// file offset, zeros between.
TEST_F(Link_run, BinaryOutput)
{
  this->compile("t", hi_source);
  Result r = this->varn({"--oformat", "binary", "-Ttext", "0x1000",
			 "-Tdata", "0x3000", "-o", "t.bin", "t.o"});
  ASSERT_EQ(0, r.status) << r.err;
  std::string bin = korvo::testing::read_file(this->dir_.file("t.bin"));
  ASSERT_EQ(0x3004u, bin.size());
  EXPECT_EQ(std::string(0x1000, '\0'), bin.substr(0, 0x1000));
  // counter = 7 at the start of .data.
  EXPECT_EQ(std::string("\7\0\0\0", 4), bin.substr(0x3000));
}

// Load segments that overlap fail the link.
TEST_F(Link_run, OverlappingLoadSegments)
{
  this->compile("t", hi_source);
  Result r = this->varn({"-Tdata", "0x400010", "-o", "t", "t.o"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(0u, r.err.find("varn: error: load segment overlap [0x400000 -> "))
    << r.err;
}

// -Tbss on the page of the data's file bytes: the bss joins the data's
// load segment, so the loader maps no zero pages over the data, and the
// program reads its data; a bss that cannot join (other permissions, an
// alignment past the page) fails the link, naming what shares the page,
// with no output.
TEST_F(Link_run, BssOnThePageOfTheDataBytes)
{
  this->compile("d", varn_test::data_check_source);
  // A bss aligned past the page, which the data's segment cannot take.
  this->compile("big", "int counter = 1;\n"
		"__attribute__((aligned(8192))) int big[4];\n"
		"void _start(void) { for (;;) ; }\n");
  struct Case
  {
    std::vector<std::string> args;
    uint64_t bss;
    // The writable load segments.
    size_t writable;
    const char* message;
  };
  const Case cases[] = {
    { {"-Tdata=0x601000", "-Tbss=0x601040"}, 0x601040, 1, "" },
    { {"-Tdata=0x601000", "-Tbss=0x601fc0"}, 0x601fc0, 1, "" },
    // A second address pass starts from the segments as they were made.
    { {"-Tdata=0x601000", "-Tbss=0x601040", "--debug=relaxation"},
      0x601040, 1, "" },
    // The next page: a segment of its own.
    { {"-Tdata=0x601000", "-Tbss=0x602000"}, 0x602000, 2, "" },
    { {"-Tbss=0x400800"}, 0, 0,
      "varn: error: the file and program headers and .bss share the page "
      "at 0x400000 in load segments with different permissions or "
      "contents\n" },
    { {"-Tdata=0x601000", "-Tbss=0x601040", "big.o"}, 0, 0,
      "varn: error: .data and .bss share the page at 0x601000 in load "
      "segments with different permissions or contents\n" },
  };
  int n = 0;
  for (const Case& c : cases)
    {
      SCOPED_TRACE(c.args.back());
      const std::string out = "d" + std::to_string(n++);
      std::vector<std::string> args(c.args);
      if (args.back() != "big.o")
	args.push_back("d.o");
      args.insert(args.end(), {"-o", out});
      Result r = this->varn(args);
      EXPECT_EQ(c.message, r.err);
      if (c.writable == 0)
	{
	  EXPECT_EQ(1, r.status);
	  EXPECT_NE(0, access(this->dir_.file(out).c_str(), F_OK));
	  continue;
	}
      ASSERT_EQ(0, r.status) << r.err;
      Result run = korvo::testing::run_program(this->dir_.file(out), {});
      EXPECT_EQ(0, run.status) << run.err;

      Elf_image img = read_elf(this->dir_.file(out));
      ASSERT_TRUE(img.ok);
      EXPECT_EQ("", varn_test::zero_page_over_file_bytes(img));
      EXPECT_EQ(c.bss, img.addr(".bss"));
      std::vector<GElf_Phdr> writable;
      for (const GElf_Phdr& ph : img.phdrs)
	if (ph.p_type == PT_LOAD && (ph.p_flags & PF_W) != 0)
	  writable.push_back(ph);
      ASSERT_EQ(c.writable, writable.size());
      // The data's segment: its file bytes, then memory up to the end
      // of the bss when the bss joined it.
      const GElf_Shdr& bss = img.sections[".bss"];
      EXPECT_EQ(0x601000u, writable[0].p_vaddr);
      EXPECT_EQ(img.sections[".data"].sh_offset, writable[0].p_offset);
      if (c.writable == 1)
	EXPECT_EQ(bss.sh_addr + bss.sh_size,
		  writable[0].p_vaddr + writable[0].p_memsz);
    }
}

// "-o -" writes the executable to standard output.
TEST_F(Link_run, OutputToStandardOutput)
{
  this->compile("t", hi_source);
  Result r = this->varn({"-o", "-", "t.o"});
  ASSERT_EQ(0, r.status) << r.err;
  Result f = this->varn({"-o", "t", "t.o"});
  ASSERT_EQ(0, f.status) << f.err;
  EXPECT_EQ(korvo::testing::read_file(this->dir_.file("t")), r.out);
}

// The image written through a mapping of the output file and the one
// written from memory are the same bytes, also over an older, longer
// file of other bytes; the program runs.
TEST_F(Link_run, MappedAndWrittenOutputsAgree)
{
  this->compile("t", hi_source);
  for (const char* name : {"mapped", "written"})
    this->dir_.write(name, std::string(1 << 20, 'x'));
  Result m = this->varn({"-o", "mapped", "t.o"});
  ASSERT_EQ(0, m.status) << m.err;
  Result w = this->varn({"--no-mmap-output-file", "-o", "written", "t.o"});
  ASSERT_EQ(0, w.status) << w.err;
  const std::string mapped
    = korvo::testing::read_file(this->dir_.file("mapped"));
  EXPECT_LT(mapped.size(), size_t(1) << 20);
  EXPECT_EQ(korvo::testing::read_file(this->dir_.file("written")), mapped);

  Result run = korvo::testing::run_program(this->dir_.file("mapped"), {});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ("hi\n", run.out);
}

// A large old output is replaced whole: the program runs, and a second
// name of an old file keeps that file's bytes; no new file is left.
TEST_F(Link_run, LargeOldOutputsReplaced)
{
  this->compile("t", hi_source);
  const off_t big = off_t(32) << 20;
  for (const char* name : {"big", "shared"})
    ASSERT_EQ(0, ::truncate(this->dir_.write(name, "old").c_str(), big));
  ASSERT_EQ(0, ::link(this->dir_.file("shared").c_str(),
		      this->dir_.file("other-name").c_str()));
  for (const char* name : {"big", "shared"})
    {
      Result r = this->varn({"-o", name, "t.o"});
      ASSERT_EQ(0, r.status) << r.err;
      Result run = korvo::testing::run_program(this->dir_.file(name), {});
      EXPECT_EQ(0, run.status) << name << run.err;
      EXPECT_EQ("hi\n", run.out) << name;
    }
  const std::string other
    = korvo::testing::read_file(this->dir_.file("other-name"));
  ASSERT_EQ(static_cast<size_t>(big), other.size());
  EXPECT_EQ("old", other.substr(0, 3));
  std::vector<std::string> names;
  DIR* d = ::opendir(this->dir_.path().c_str());
  ASSERT_NE(nullptr, d);
  while (struct dirent* e = ::readdir(d))
    if (e->d_name[0] != '.')
      names.push_back(e->d_name);
  ::closedir(d);
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"big", "other-name", "shared", "t.c",
				      "t.o"}), names);
}

// Sections of one name meet whatever their flags: a flagless "tab" joins
// the allocated one whichever object comes first, so the program counts
// all three words between __start_tab and __stop_tab; a flagless
// "tls_tab" stays apart from the thread-local one. Thousands of flagless
// sections of distinct names keep their own output sections, in input
// order. Linked directly and through -r.
TEST_F(Link_run, FlaglessSectionsJoinByName)
{
  const std::string code =
    "__attribute__((section(\"tab\"), used)) static int one = 1;\n"
    "__asm__(\".section tls_tab,\\\"awT\\\",@progbits\\n.long 7\\n"
    ".previous\");\n"
    "extern int __start_tab[], __stop_tab[];\n"
    "void _start(void)\n"
    "{\n"
    "  long r = 0;\n"
    "  for (int* p = __start_tab; p != __stop_tab; ++p)\n"
    "    r += 10 + *p;\n"
    "  __asm__ volatile(\"syscall\" : : \"a\"(60L), \"D\"(r)\n"
    "                   : \"rcx\", \"r11\", \"memory\");\n"
    "  for (;;) ;\n"
    "}\n";
  const int many = 3000;
  std::string bare = "__asm__(\".section tab,\\\"\\\",@progbits\\n"
		     ".long 2\\n.long 3\\n"
		     ".section tls_tab,\\\"\\\",@progbits\\n.long 99\\n";
  for (int i = 0; i < many; ++i)
    bare += ".section meta." + std::to_string(i)
	    + ",\\\"\\\",@progbits\\n.long " + std::to_string(i) + "\\n";
  bare += ".previous\");\n";
  this->compile("code", code);
  this->compile("bare", bare);

  for (const bool bare_first : {false, true})
    for (const bool relocatable : {false, true})
      {
	SCOPED_TRACE(std::string(bare_first ? "flagless first" : "code first")
		     + (relocatable ? ", -r" : ""));
	std::vector<std::string> inputs = {"code.o", "bare.o"};
	if (bare_first)
	  std::swap(inputs[0], inputs[1]);
	if (relocatable)
	  {
	    std::vector<std::string> args = {"-r", "-o", "both.o"};
	    args.insert(args.end(), inputs.begin(), inputs.end());
	    Result r = this->varn(args);
	    ASSERT_EQ(0, r.status) << r.err;
	    inputs = {"both.o"};
	  }
	std::vector<std::string> args = {"-o", "t"};
	args.insert(args.end(), inputs.begin(), inputs.end());
	Result r = this->varn(args);
	ASSERT_EQ(0, r.status) << r.err;
	EXPECT_EQ("", r.err);
	Result run = korvo::testing::run_program(this->dir_.file("t"), {});
	EXPECT_EQ(36, run.status) << run.err;

	Elf_image img = read_elf(this->dir_.file("t"));
	ASSERT_TRUE(img.ok);
	std::vector<const GElf_Shdr*> tab, tls_tab;
	std::vector<std::string> meta;
	for (size_t i = 0; i < img.section_order.size(); ++i)
	  {
	    const std::string& name = img.section_order[i];
	    if (name == "tab")
	      tab.push_back(&img.headers[i]);
	    else if (name == "tls_tab")
	      tls_tab.push_back(&img.headers[i]);
	    else if (name.compare(0, 5, "meta.") == 0)
	      meta.push_back(name);
	  }
	ASSERT_EQ(1u, tab.size());
	EXPECT_EQ(12u, tab[0]->sh_size);
	EXPECT_NE(0u, tab[0]->sh_flags & SHF_ALLOC);
	ASSERT_EQ(2u, tls_tab.size());
	for (const GElf_Shdr* sh : tls_tab)
	  EXPECT_EQ(4u, sh->sh_size);
	EXPECT_NE(tls_tab[0]->sh_flags & SHF_TLS, tls_tab[1]->sh_flags & SHF_TLS);
	ASSERT_EQ(static_cast<size_t>(many), meta.size());
	for (int i = 0; i < many; ++i)
	  ASSERT_EQ("meta." + std::to_string(i), meta[i]);
	EXPECT_EQ(std::string("\x05\x00\x00\x00", 4), img.contents["meta.5"]);
      }
}

} // End anonymous namespace.
