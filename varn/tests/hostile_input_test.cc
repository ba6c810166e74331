// Damaged inputs and failing outputs through the varn program: each is
// reported with status 1, never a crash, and leaves no output.

#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "elf-builder.h"
#include "korvo-run.h"
#include "program_fixture.h"

namespace
{

using korvo::testing::run_result_t;

class Hostile_input : public varn_test::Varn_program_test
{
 protected:
  Hostile_input()
    : Varn_program_test("varn-hostile")
  { }

  // A gcc object of a few sections, its section headers patched by EDIT
  // (given the bytes, the header table's offset and the section count).
  template<typename Edit>
  void
  patched(const std::string& name, Edit edit)
  {
    std::string bytes = this->object(
	"src", "int x = 1;\nint f(void) { return x; }\n"
	"int _start(void) { return f(); }\n",
	{"-O1", "-ffunction-sections", "-fdata-sections"});
    ASSERT_GT(bytes.size(), 64u);
    uint64_t shoff;
    uint16_t shnum;
    memcpy(&shoff, &bytes[0x28], 8);
    memcpy(&shnum, &bytes[0x3c], 2);
    edit(&bytes, shoff, shnum);
    this->dir_.write(name, bytes);
  }

  // Runs each of ARGS_LIST and expects status 1, MESSAGE, no crash and no
  // output file.
  void
  expect_reported(const std::vector<std::vector<std::string> >& args_list,
		  const std::string& message)
  {
    for (const std::vector<std::string>& args : args_list)
      {
	SCOPED_TRACE(args.front() + " " + args.back());
	unlink(this->path("out").c_str());
	run_result_t r = this->run(args);
	EXPECT_EQ(1, r.status) << r.err;
	EXPECT_NE(std::string::npos, r.err.find(message)) << r.err;
	EXPECT_EQ(std::string::npos, r.err.find("internal error")) << r.err;
	EXPECT_NE(0, access(this->path("out").c_str(), F_OK));
      }
  }
};

const std::vector<std::vector<std::string> > every_pass = {
  {"-o", "out", "bad.o"},
  {"-r", "-o", "out", "bad.o"},
  {"--gc-sections", "-o", "out", "bad.o"},
  {"--gc-sections", "--icf=all", "-o", "out", "bad.o"},
};

// An index of the section-name table past the last section: the object
// is read as one without sections.
TEST_F(Hostile_input, SectionNameTableIndexOutOfRange)
{
  this->patched("bad.o", [](std::string* b, uint64_t, uint16_t shnum) {
    uint16_t bad = shnum + 3;
    memcpy(&(*b)[0x3e], &bad, 2);
  });
  expect_reported(every_pass, "bad.o: bad shstrndx: ");
  // Said once, though more than one reader looks at the header.
  run_result_t r = this->run({"-o", "out", "bad.o"});
  EXPECT_EQ(r.err.find("bad shstrndx"), r.err.rfind("bad shstrndx"))
    << r.err;
}

// A bad name of any section but the first, and a name without its NUL:
// reported before any section is placed, whatever pass comes next.
TEST_F(Hostile_input, BadSectionNames)
{
  for (unsigned int victim : {2u, 5u, 7u})
    {
      SCOPED_TRACE(victim);
      this->patched("bad.o", [victim](std::string* b, uint64_t shoff,
				      uint16_t shnum) {
	ASSERT_LT(victim, shnum);
	uint32_t bad = 0x7fffffff;
	memcpy(&(*b)[shoff + victim * 64], &bad, 4);
      });
      expect_reported(every_pass, "bad section name offset for section");
    }

  // The name table's last byte made a letter: the last name runs past it.
  this->patched("bad.o", [](std::string* b, uint64_t shoff, uint16_t) {
    uint16_t shstrndx;
    memcpy(&shstrndx, &(*b)[0x3e], 2);
    uint64_t off, size;
    memcpy(&off, &(*b)[shoff + shstrndx * 64 + 0x18], 8);
    memcpy(&size, &(*b)[shoff + shstrndx * 64 + 0x20], 8);
    (*b)[off + size - 1] = 'x';
  });
  expect_reported(every_pass, "missing null terminator for name of section");
}

// Section contents that a huge offset or size places past the end of the
// file, whatever sum overflows: reported before anything is placed.
TEST_F(Hostile_input, SectionPastTheEndOfTheFile)
{
  for (uint32_t type : {1u /* progbits */, 2u /* symtab */, 4u /* rela */})
    for (unsigned int field : {0x18u /* sh_offset */, 0x20u /* sh_size */})
      for (uint64_t value : {0xfffffffffffffff0ull, 0x7ffffffffffffff0ull,
			     0x8000000000000000ull, 0x100000000ull})
	{
	  SCOPED_TRACE(std::to_string(type) + " " + std::to_string(field)
		       + " " + std::to_string(value));
	  unsigned int victim = 0;
	  this->patched("bad.o", [&](std::string* b, uint64_t shoff,
				     uint16_t shnum) {
	    for (unsigned int i = 1; i < shnum && victim == 0; ++i)
	      {
		uint32_t t;
		memcpy(&t, &(*b)[shoff + i * 64 + 4], 4);
		if (t == type)
		  victim = i;
	      }
	    ASSERT_NE(0u, victim);
	    memcpy(&(*b)[shoff + victim * 64 + field], &value, 8);
	  });
	  expect_reported(every_pass,
			  "bad.o: section " + std::to_string(victim)
			  + " extends past the end of the file");
	}
}

// A relocation section that names itself, or a section without
// relocatable contents (the symbol table), as the one it applies to.
TEST_F(Hostile_input, RelocationSectionAppliesToNothing)
{
  for (const char* target : {"itself", "symtab"})
    {
      SCOPED_TRACE(target);
      this->patched("bad.o", [target](std::string* b, uint64_t shoff,
				      uint16_t shnum) {
	uint32_t symtab = 0;
	for (uint32_t i = 1; i < shnum; ++i)
	  {
	    uint32_t type;
	    memcpy(&type, &(*b)[shoff + i * 64 + 4], 4);
	    if (type == 2)
	      symtab = i;
	  }
	for (uint32_t i = 1; i < shnum; ++i)
	  {
	    uint32_t type;
	    memcpy(&type, &(*b)[shoff + i * 64 + 4], 4);
	    if (type != 4)
	      continue;
	    uint32_t info = strcmp(target, "itself") == 0 ? i : symtab;
	    memcpy(&(*b)[shoff + i * 64 + 0x2c], &info, 4);
	    return;
	  }
	FAIL() << "no RELA section";
      });
      expect_reported(every_pass, "bad.o: relocation section ");
    }
}

// A script that INCLUDEs itself, directly or through another.
TEST_F(Hostile_input, ScriptIncludeCycle)
{
  this->object("a", varn_test::hi_source, {"-O1", "-fno-pic"});
  this->dir_.write("self.t", "INCLUDE self.t\n");
  this->dir_.write("one.t", "SECTIONS { .text : { *(.text) } }\n"
		   "INCLUDE two.t\n");
  this->dir_.write("two.t", "INCLUDE one.t\n");
  expect_reported({{"-T", "self.t", "-o", "out", "a.o"}},
		  "self.t: script includes itself");
  expect_reported({{"-T", "one.t", "-o", "out", "a.o"}},
		  "one.t: script includes itself");
  // Including one file twice, one after the other, is no cycle.
  this->dir_.write("sec.t", "SECTIONS { .text : { *(.text) } }\n");
  this->dir_.write("twice.t", "INCLUDE sec.t\nINCLUDE sec.t\n");
  run_result_t r = this->run({"-T", "twice.t", "-o", "out", "a.o"});
  EXPECT_EQ(std::string::npos, r.err.find("includes itself")) << r.err;
}

// An input script whose GROUP names the script itself, directly or
// through another script, and a -T script doing so.
TEST_F(Hostile_input, ScriptGroupCycle)
{
  this->object("a", varn_test::hi_source, {"-O1", "-fno-pic"});
  this->dir_.write("self.t", "GROUP(self.t)\n");
  this->dir_.write("one.t", "GROUP(two.t)\n");
  this->dir_.write("two.t", "INPUT(one.t)\n");
  this->dir_.write("t.t", "SECTIONS { .text : { *(.text) } }\n"
		   "GROUP(t.t)\n");
  expect_reported({{"-o", "out", "a.o", "self.t"}},
		  "self.t: script includes itself");
  expect_reported({{"-o", "out", "a.o", "one.t"}},
		  "one.t: script includes itself");
  expect_reported({{"-o", "out", "-T", "t.t", "a.o"}},
		  "t.t: script includes itself");
  // One script named twice, one after the other, is no cycle.
  this->dir_.write("lib.t", "GROUP(a.o)\n");
  this->dir_.write("twice.t", "INPUT(lib.t)\nINPUT(lib.t)\n");
  run_result_t r = this->run({"-o", "out", "twice.t"});
  EXPECT_EQ(std::string::npos, r.err.find("includes itself")) << r.err;
}

// The back ends' object formats: class, byte order and machine.
struct Target_format
{
  const char* name;
  int elfclass;
  const char* data;
  unsigned int machine;
};
const Target_format target_formats[] =
{
  { "x86-64", 64, "lsb", 62 },
  { "i386", 32, "lsb", 3 },
  { "arm", 32, "lsb", 40 },
  { "armbe", 32, "msb", 40 },
  { "powerpc", 32, "msb", 20 },
  { "powerpc64", 64, "msb", 21 },
  { "sparc", 32, "msb", 2 },
  { "sparc64", 64, "msb", 43 },
  { "tilegx", 64, "lsb", 191 },
  { "korvo", 32, "msb", 0xbeeb },
};

// An alignment whose padding would take gigabytes of memory, file or
// address space, or one past the address size, is refused before
// anything is placed, in every link mode and for every back end; an
// existing output stays as it was.
TEST_F(Hostile_input, HugeAlignmentIsRefused)
{
  struct Case
  {
    int elfclass;		// 0: both
    const char* section;
    const char* alignment;
  };
  const Case cases[] =
  {
    { 0, "section .text.big progbits flags=ax align=0x80000000 "
	 "hex=00000000", "0x80000000" },
    { 64, "section .tbss nobits flags=awT align=0x10000000000 size=8",
      "0x10000000000" },
    { 64, "section .comment progbits flags=0 align=0x8000000000000000 "
	  "str=x", "0x8000000000000000" },
    { 32, "section .comment progbits flags=0 align=0x80000000 str=x",
      "0x80000000" },
    { 0, "section .data.big progbits flags=aw align=0x20000000 hex=01",
      "0x20000000" },
  };
  const std::vector<std::vector<std::string> > modes = {
    {}, {"-r"}, {"--gc-sections"}, {"--icf=all"}, {"-shared"}, {"-pie"},
    {"--no-mmap-output-file"},
  };
  for (const Target_format& t : target_formats)
    for (const Case& c : cases)
      {
	if (c.elfclass != 0 && c.elfclass != t.elfclass)
	  continue;
	SCOPED_TRACE(std::string(t.name) + ": " + c.section);
	const std::string description =
	  "class " + std::to_string(t.elfclass) + "\ndata " + t.data
	  + "\nmachine " + std::to_string(t.machine) + "\n"
	  "section .text progbits flags=ax align=4 hex=00000000\n"
	  + c.section + "\n"
	  "symbol _start section=.text bind=global type=func\n";
	ASSERT_TRUE(korvo_test::write_elf_object(this->path("big.o"),
						 description));
	const std::string name = (std::string(c.section).substr(8, 10));
	for (const std::vector<std::string>& mode : modes)
	  {
	    SCOPED_TRACE(mode.empty() ? "plain" : mode[0]);
	    this->dir_.write("out", "old output");
	    std::vector<std::string> args = mode;
	    args.insert(args.end(), {"-o", "out", "big.o"});
	    run_result_t r = this->run(args);
	    EXPECT_EQ(1, r.status) << r.err;
	    EXPECT_NE(std::string::npos,
		      r.err.find("big.o: section ")) << r.err;
	    EXPECT_NE(std::string::npos,
		      r.err.find(std::string(": alignment ") + c.alignment
				 + " is too large (at most 0x10000000)"))
	      << r.err;
	    EXPECT_EQ(std::string::npos, r.err.find("internal error"))
	      << r.err;
	    EXPECT_EQ("old output",
		      korvo::testing::read_file(this->path("out")));
	  }
      }

  // The largest alignment allowed still links.
  ASSERT_TRUE(korvo_test::write_elf_object(this->path("ok.o"),
    "section .text progbits flags=ax align=4 hex=c3\n"
    "section .data.big progbits flags=aw align=0x10000000 hex=01\n"
    "symbol _start section=.text bind=global type=func\n"));
  run_result_t r = this->run({"-o", "ok", "ok.o"});
  EXPECT_EQ(0, r.status) << r.err;
}

// Sections that run past a 32-bit address space, or past the offsets of
// their output section, are refused before the output is opened.
TEST_F(Hostile_input, SectionsPastTheAddressSpace)
{
  struct Case
  {
    const char* sections;
    std::vector<std::string> mode;
    const char* message;
  };
  const Case cases[] =
  {
    { "section .bss nobits flags=aw align=4 size=0xffffffff\n",
      {}, "big.o: section .bss: placed at 0x" },
    { "section .bss nobits flags=aw align=4 size=0xffffffff\n",
      {"-shared"}, "big.o: section .bss: placed at 0x" },
    { "section .bss nobits flags=aw align=4 size=0xffffffff\n"
      "section .bss nobits flags=aw align=4 size=0x10\n",
      {"-r"}, "big.o: section .bss: size 0x10 at offset 0x100000000 of "
	      "output section .bss runs past the 32-bit address space" },
  };
  for (const Target_format& t : target_formats)
    for (const Case& c : cases)
      {
	if (t.elfclass != 32
	    || (t.machine == 0xbeeb && !c.mode.empty()
		&& c.mode[0] == "-shared"))
	  continue;
	SCOPED_TRACE(std::string(t.name) + ": " + c.message);
	ASSERT_TRUE(korvo_test::write_elf_object(this->path("big.o"),
	  "class 32\ndata " + std::string(t.data) + "\nmachine "
	  + std::to_string(t.machine) + "\n"
	  "section .text progbits flags=ax align=4 hex=00000000\n"
	  + c.sections
	  + "symbol _start section=.text bind=global type=func\n"));
	this->dir_.write("out", "old output");
	std::vector<std::string> args = c.mode;
	args.insert(args.end(), {"-o", "out", "big.o"});
	run_result_t r = this->run(args);
	EXPECT_EQ(1, r.status) << r.err;
	EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
	EXPECT_EQ(std::string::npos, r.err.find("internal error")) << r.err;
	EXPECT_EQ("old output", korvo::testing::read_file(this->path("out")));
      }
}

// Under a file-size limit a link reports the failed write in every
// output mode instead of dying by SIGXFSZ; an old output stays as it was
// and nothing else is left beside it.
TEST_F(Hostile_input, FileSizeLimitLeavesTheOldOutput)
{
  this->object("big", "char big[1 << 16] = { 1 };\n"
	       "int _start(void) { return big[0]; }\n", {"-O1", "-fno-pic"});
  const std::vector<std::vector<std::string> > modes = {
    {}, {"--no-mmap-output-file"}, {"-r"}, {"--no-posix-fallocate"},
  };
  for (const std::vector<std::string>& mode : modes)
    {
      SCOPED_TRACE(mode.empty() ? "plain" : mode[0]);
      this->dir_.write("out", "old output");
      std::vector<std::string> args = mode;
      args.insert(args.end(), {"-o", "out", "big.o"});
      korvo::testing::run_options_t o;
      o.cwd = this->dir_.path();
      o.file_size_limit = 16384;
      run_result_t r = korvo::testing::run_program(
	  korvo::testing::bin_path("varn"), args, "", o);
      EXPECT_EQ(1, r.status) << r.err;
      EXPECT_NE(std::string::npos, r.err.find("out: ")) << r.err;
      EXPECT_NE(std::string::npos, r.err.find("File too large")) << r.err;
      EXPECT_EQ("old output", korvo::testing::read_file(this->path("out")));
      run_result_t ls = korvo::testing::run_program(
	  "/bin/ls", {"-A", this->dir_.path()});
      EXPECT_EQ("big.c\nbig.o\nout\n", ls.out);
      // Without the limit the same link replaces it.
      r = this->run(args);
      EXPECT_EQ(0, r.status) << r.err;
      EXPECT_NE("old output", korvo::testing::read_file(this->path("out")));
    }
}

// A link that fails leaves an old link map as it was, also when the map
// itself is cut short by the file-size limit; a link that succeeds
// replaces it.
TEST_F(Hostile_input, FailedLinksKeepTheOldMap)
{
  // The map and the symbol counts, like the output, take their names only
  // when the whole run succeeds.
  std::string source = "int _start(void) { return 0; }\n";
  for (int i = 0; i < 3000; ++i)
    source += "int unused_function_" + std::to_string(i) + "(void) { return "
	      + std::to_string(i) + "; }\n";
  // Discarded sections make a map far bigger than the program.
  this->object("many", source, {"-O1", "-fno-pic", "-ffunction-sections"});
  // A warning that relocating reports: the link fails at its very end.
  this->object("warned", "int f(void) { return 1; }\n"
	       "static const char w[] __attribute__((used, "
	       "section(\".gnu.warning.f\"))) = \"f is old\";\n",
	       {"-O1", "-fno-pic"});
  this->object("caller", "int f(void);\nint _start(void) { return f(); }\n",
	       {"-O1", "-fno-pic"});
  const struct
  {
    std::vector<std::string> args;
    unsigned long file_size_limit;
    const char* message;
  } cases[] = {
    {{"--gc-sections", "-Map", "out.map", "-o", "out", "many.o", "nosuch.o"},
     0, "cannot open nosuch.o"},
    // The map fails after the output is written: the output takes its
    // name only at the end of a successful run.
    {{"--gc-sections", "-Map", "out.map", "-o", "out", "many.o"}, 65536,
     "cannot write map file out.map: File too large"},
    {{"--fatal-warnings", "-Map", "out.map", "-o", "out", "caller.o",
      "warned.o"}, 0, "treating warnings as errors"},
  };
  for (const auto& c : cases)
    {
      SCOPED_TRACE(c.message);
      this->dir_.write("out", "old output");
      this->dir_.write("out.map", "old map");
      this->dir_.write("out.counts", "old counts");
      korvo::testing::run_options_t o;
      o.cwd = this->dir_.path();
      o.file_size_limit = c.file_size_limit;
      std::vector<std::string> args = c.args;
      args.insert(args.begin(), {"--print-symbol-counts", "out.counts"});
      run_result_t r = korvo::testing::run_program(
	  korvo::testing::bin_path("varn"), args, "", o);
      EXPECT_EQ(1, r.status) << r.err;
      EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
      EXPECT_TRUE(korvo::testing::read_file(this->path("out.map")) == "old map");
      EXPECT_EQ("old output", korvo::testing::read_file(this->path("out")));
      EXPECT_EQ("old counts",
		korvo::testing::read_file(this->path("out.counts")));
      EXPECT_EQ((std::vector<std::string>{"caller.c", "caller.o", "many.c",
					   "many.o", "out", "out.counts",
					   "out.map", "warned.c", "warned.o"}),
		korvo::testing::list_directory(this->dir_.path()));
    }
  run_result_t r = this->run({"--gc-sections", "-Map", "out.map", "-o", "out",
			      "many.o"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos,
	    korvo::testing::read_file(this->path("out.map"))
	      .find("Discarded input sections"));
}

// SIGINT, SIGTERM or SIGHUP during a link: varn dies by the signal and
// leaves the old output and map as they were, and no new file, in both
// output modes and in an incremental update.
TEST_F(Hostile_input, InterruptedLinksLeaveNoNewFiles)
{
  this->object("big", "char big[64 << 20] = { 1 };\n"
	       "int _start(void) { return big[0]; }\n", {"-O1", "-fno-pic"});
  run_result_t r = this->run({"--incremental-full", "-o", "base", "big.o"});
  ASSERT_EQ(0, r.status) << r.err;
  const std::string base = korvo::testing::read_file(this->path("base"));
  const struct
  {
    std::vector<std::string> args;
    const char* output;
    size_t new_files;
  } cases[] = {
    {{"-Map", "out.map", "-o", "out", "big.o"}, "out", 2},
    {{"--no-mmap-output-file", "-Map", "out.map", "-o", "out", "big.o"},
     "out", 2},
    {{"--incremental-update", "-Map", "out.map", "-o", "base", "big.o"},
     "base", 2},
  };
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
  for (int sig : signals)
    for (const auto& c : cases)
      {
	SCOPED_TRACE(std::string(strsignal(sig)) + " " + c.args[0]);
	const std::string output = this->path(c.output);
	const std::string old = (std::string(c.output) == "base"
				 ? base : std::string("old output"));
	korvo::testing::write_file(output, old);
	this->dir_.write("out.map", "old map");
	const std::vector<std::string> before
	  = korvo::testing::list_directory(this->dir_.path());
	korvo::testing::run_options_t o;
	o.cwd = this->dir_.path();
	o.send_signal = sig;
	o.signal_when = [&] {
	  return (korvo::testing::list_directory(this->dir_.path()).size()
		  >= before.size() + c.new_files);
	};
	r = korvo::testing::run_program(korvo::testing::bin_path("varn"),
					c.args, "", o);
	ASSERT_TRUE(r.signal_sent) << r.status << r.err;
	EXPECT_EQ(sig, r.signal) << r.err;
	EXPECT_EQ(before, korvo::testing::list_directory(this->dir_.path()));
	EXPECT_TRUE(korvo::testing::read_file(output) == old);
	EXPECT_TRUE(korvo::testing::read_file(this->path("out.map")) == "old map");
      }
}

// Links that write one output at the same time, in either output mode,
// always leave one link's whole output, never a mixture.
TEST_F(Hostile_input, SimultaneousLinksToOnePath)
{
  const int links = 8;
  std::vector<std::string> refs;
  for (int i = 0; i < links; ++i)
    {
      const std::string n = std::to_string(i);
      this->object("p" + n, "char big[1 << 15] = { " + n + " };\n"
		   "int x" + n + " = " + n + ";\n"
		   "int _start(void) { return big[0] + x" + n + "; }\n",
		   {"-O1", "-fno-pic"});
      run_result_t r = this->run({"-o", "ref" + n, "p" + n + ".o"});
      ASSERT_EQ(0, r.status) << r.err;
      refs.push_back(korvo::testing::read_file(this->path("ref" + n)));
      ASSERT_TRUE(r.status == 0 && !refs.back().empty());
    }
  for (const char* mode : {"--no-mmap-output-file", "--mmap-output-file"})
    for (int round = 0; round < 5; ++round)
      {
	SCOPED_TRACE(std::string(mode) + " " + std::to_string(round));
	run_result_t r = korvo::testing::run_program(
	    "/bin/sh",
	    {"-c", "i=0; while [ $i -lt 8 ]; do \"$0\" " + std::string(mode)
		   + " -o out p$i.o & pids=\"$pids $!\"; i=$((i+1)); done; "
		   "s=0; for p in $pids; do wait $p || s=1; done; exit $s",
	     korvo::testing::bin_path("varn")},
	    "", [this] {
	      korvo::testing::run_options_t o;
	      o.cwd = this->dir_.path();
	      return o;
	    }());
	EXPECT_EQ(0, r.status) << r.err;
	const std::string out = korvo::testing::read_file(this->path("out"));
	bool whole = false;
	for (const std::string& ref : refs)
	  whole = whole || out == ref;
	EXPECT_TRUE(whole) << out.size() << " bytes";
      }
  run_result_t ls = korvo::testing::run_program("/bin/sh",
      {"-c", "ls -A | grep -c tmp"}, "", [this] {
	korvo::testing::run_options_t o;
	o.cwd = this->dir_.path();
	return o;
      }());
  EXPECT_EQ("0\n", ls.out);
}

// Help and version text that cannot be written is a failure.
TEST_F(Hostile_input, FullStandardOutput)
{
  if (access("/dev/full", W_OK) != 0)
    GTEST_SKIP() << "no /dev/full";
  for (const char* cmd : {"varn --help", "varn --version", "varn -v",
			  "dbgbundle --help", "dbgbundle -V"})
    {
      SCOPED_TRACE(cmd);
      const std::string prog(cmd, strchr(cmd, ' '));
      run_result_t r = korvo::testing::run_program(
	  "/bin/sh", {"-c", "\"$0\" $1 >/dev/full",
		      korvo::testing::bin_path(prog), strchr(cmd, ' ') + 1});
      EXPECT_EQ(1, r.status) << r.err;
      EXPECT_NE(std::string::npos,
		r.err.find("error: cannot write standard output: "
			   "No space left on device")) << r.err;
    }
}

} // End anonymous namespace.
