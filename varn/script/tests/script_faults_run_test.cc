// Scripts and fills that once ended in an internal error or a signal:
// each either links a host program that runs or ends with an error
// naming what it refuses, status 1 and no output.

#include <gelf.h>
#include <libelf.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "elf_image.h"
#include "elf_sections.h"
#include "exception_sources.h"
#include "host_elf.h"
#include "korvo-run.h"
#include "program_fixture.h"

// An address-space limit leaves no room for a sanitizer's shadow memory.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SCRIPT_FAULTS_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(SCRIPT_FAULTS_ASAN)
#define SCRIPT_FAULTS_ASAN 1
#endif
#ifndef SCRIPT_FAULTS_ASAN
#define SCRIPT_FAULTS_ASAN 0
#endif

namespace
{

using Result = korvo::testing::run_result_t;

// A second object with code, data and frames of its own.
const char* const twice_source =
  "int twice(int x) { return 2 * x; }\n"
  "int table[4] = { 1, 2, 3, 4 };\n";

class Script_faults : public varn_test::Varn_program_test
{
 protected:
  Script_faults()
    : Varn_program_test("varn-script-faults")
  { }

  void
  SetUp() override
  {
    // Frames in both objects, code that runs at any address.
    const std::vector<std::string> flags = {
      "-O1", "-fPIC", "-fno-stack-protector", "-fasynchronous-unwind-tables"};
    this->object("hi", varn_test::hi_source, flags);
    this->object("twice", twice_source, flags);
  }

  // Links with SCRIPT as t.ld and ARGS before the objects.
  Result
  link(const std::string& script, const std::vector<std::string>& args,
       const std::vector<std::string>& objects = {"hi.o", "twice.o"})
  {
    this->dir_.write("t.ld", script);
    ::unlink(this->path("out").c_str());
    std::vector<std::string> all = {"-o", "out", "-T", "t.ld"};
    all.insert(all.end(), args.begin(), args.end());
    all.insert(all.end(), objects.begin(), objects.end());
    return this->run(all);
  }

  // The link succeeded and its program prints "hi".
  void
  expect_runs(const Result& r)
  {
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("error")) << r.err;
    Result run = korvo::testing::run_program(this->path("out"), {});
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ("hi\n", run.out);
  }

  // The link failed with MESSAGE and left no output.
  void
  expect_refused(const Result& r, const std::string& message)
  {
    EXPECT_EQ(1, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.err.find(message)) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("internal error")) << r.err;
    struct stat st;
    EXPECT_NE(0, ::stat(this->path("out").c_str(), &st));
  }
};

const char* const at_text_address = ". = 0x400000 + SIZEOF_HEADERS;\n";

} // End anonymous namespace.

// The frames of one object sent to an output section of the script, of
// the same name or another one; the other object's frames are merged as
// usual.
TEST_F(Script_faults, FramesOfOneObjectWhereTheScriptSays)
{
  for (const char* place : {".eh_frame", ".frames"})
    for (const std::vector<std::string>& mode :
	   { std::vector<std::string>{}, {"--gc-sections"},
	     {"--eh-frame-hdr"} })
      {
	SCOPED_TRACE(std::string(place) + (mode.empty() ? "" : " ")
		     + (mode.empty() ? "" : mode[0]));
	this->expect_runs(this->link(
	    std::string("SECTIONS { ") + at_text_address + place
	    + " : { hi.o(.eh_frame) } }\n", mode));
      }
  // The whole object in a data section, frames and all.
  Result r = this->link(std::string("SECTIONS { ") + at_text_address
			+ ".data.rel.local : ALIGN(0x40) { \"hi.o\" } }\n",
			{"-pie"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(std::string::npos, r.err.find("internal error")) << r.err;
}

// A static C++ program whose catching object's frames the script places:
// the start files' frames and the thrower's, left to orphan placement,
// join them, and the exception is caught.
TEST_F(Script_faults, CxxFramesOfOneObject)
{
  for (const auto& src : { std::make_pair("thrower", varn_test::myerr_thrower),
			   std::make_pair("catcher", varn_test::myerr_catcher) })
    {
      std::string file = this->dir_.write(std::string(src.first) + ".cc",
					  src.second);
      Result c = korvo::testing::run_program(
	  "/usr/bin/g++", {"-c", "-O1", "-fno-pie", file, "-o",
			   this->path(std::string(src.first) + ".o")});
      ASSERT_EQ(0, c.status) << c.err;
    }
  using varn_test::gcc_file_name;
  const std::vector<std::string> inputs = {
    "-static", gcc_file_name("crt1.o"), gcc_file_name("crti.o"),
    gcc_file_name("crtbeginT.o"), "catcher.o", "thrower.o", "--start-group",
    gcc_file_name("libstdc++.a"), gcc_file_name("libm.a"),
    gcc_file_name("libgcc.a"), gcc_file_name("libgcc_eh.a"),
    gcc_file_name("libc.a"), "--end-group", gcc_file_name("crtend.o"),
    gcc_file_name("crtn.o")};
  std::vector<std::string> args = {"--eh-frame-hdr"};
  args.insert(args.end(), inputs.begin(), inputs.end());
  Result r = this->link(
      "ENTRY(_start)\n"
      "SECTIONS {\n"
      "  . = 0x600000 + SIZEOF_HEADERS;\n"
      "  .text : { *(.text .text.*) }\n"
      "  .rodata : { *(.rodata .rodata.*) }\n"
      "  .eh_frame : { KEEP(catcher.o(.eh_frame)) }\n"
      "  . = ALIGN(0x1000) + (. & (0x1000 - 1));\n"
      "  .tdata : { *(.tdata .tdata.*) }\n"
      "  .tbss : { *(.tbss .tbss.*) }\n"
      "  .init_array : {\n"
      "    PROVIDE_HIDDEN(__init_array_start = .);\n"
      "    KEEP(*(SORT_BY_NAME(.init_array.*))) KEEP(*(.init_array))\n"
      "    PROVIDE_HIDDEN(__init_array_end = .); }\n"
      "  .fini_array : {\n"
      "    PROVIDE_HIDDEN(__fini_array_start = .); KEEP(*(.fini_array))\n"
      "    PROVIDE_HIDDEN(__fini_array_end = .); }\n"
      "  .data : { *(.data .data.*) }\n"
      "  .bss : { *(.bss .bss.*) *(COMMON) }\n"
      "}\n", args, {});
  ASSERT_EQ(0, r.status) << r.err;
  Result run = korvo::testing::run_program(this->path("out"), {});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ(varn_test::myerr_caught, run.out);
}

// Code in an output section named for something else, beside merged
// strings of that name.
TEST_F(Script_faults, CodeInTheCommentSection)
{
  this->expect_runs(this->link(std::string("SECTIONS { ") + at_text_address
			       + ".comment : { *(.text*) } }\n", {}));
}

// A program has one program header segment and one interpreter.
TEST_F(Script_faults, SecondHeaderOrInterpreterSegment)
{
  const std::string sections =
    std::string("SECTIONS { ") + at_text_address
    + ".text : { *(.text) } :text .data : { *(.data) } }\n";
  this->expect_refused(
      this->link("PHDRS { a PT_PHDR PHDRS; b PT_PHDR PHDRS;\n"
		 "  text PT_LOAD FILEHDR PHDRS; }\n" + sections, {}),
      "varn: error: t.ld:1:41: PHDRS has a second PT_PHDR segment");
  this->expect_refused(
      this->link("PHDRS { i PT_INTERP; text PT_LOAD FILEHDR PHDRS;\n"
		 "  j PT_INTERP; }\n" + sections, {}),
      "varn: error: t.ld:2:14: PHDRS has a second PT_INTERP segment");
}

// Tables the linker makes keep output sections of their own.
TEST_F(Script_faults, LinkerTablesOfTheirOwn)
{
  // Everything without a file, the tables among it, in one section.
  this->expect_refused(
      this->link("SECTIONS { .all : { *(*) } }\n", {"-shared"}),
      "varn: error: linker script puts the linker's ");
  // Data of the script's own in the dynamic symbol table.
  this->expect_refused(
      this->link("SECTIONS { .dynsym : { *(.dynsym) LONG(0) } }\n",
		 {"-shared"}),
      "varn: error: linker script adds data to output section .dynsym, "
      "which holds the linker's .dynsym");
  // A region that takes every section, and no input for .text.
  Result r = this->link(
      "MEMORY { ram : ORIGIN = 0, LENGTH = 1M } SECTIONS { .text : {} }\n",
      {"-shared"});
  EXPECT_EQ(std::string::npos, r.err.find("internal error")) << r.err;
  // The tables alone in their sections make a library a program uses.
  r = this->link(std::string("SECTIONS { . = SIZEOF_HEADERS;\n")
		 + "  .dynsym : { *(.dynsym) } .dynstr : { *(.dynstr) }\n"
		   "  .hash : { *(.hash) } .text : { *(.text) }\n"
		   "  .dynamic : { *(.dynamic) } }\n",
		 {"-shared"}, {"twice.o"});
  ASSERT_EQ(0, r.status) << r.err;
  ::rename(this->path("out").c_str(), this->path("libtwice.so").c_str());
  this->object("main", "int twice(int);\n"
		       "int main(void) { return twice(21) == 42 ? 0 : 1; }\n");
  Result p = korvo::testing::run_program(
      "/usr/bin/gcc", {this->path("main.o"), this->path("libtwice.so"),
		       "-Wl,-rpath," + this->dir_.path(), "-o",
		       this->path("main")});
  ASSERT_EQ(0, p.status) << p.err;
  EXPECT_EQ(0, korvo::testing::run_program(this->path("main"), {}).status);
}

// A fill is written piece by piece: over a gap of any length its pattern
// runs on in phase, and a gap past what the output can hold is refused.
TEST_F(Script_faults, FillsOverLargeGaps)
{
  Result r = this->link(std::string("SECTIONS { ") + at_text_address
			+ ".text : { *(.text) }\n"
			  "  .f : { BYTE(0xaa) FILL(0x11223344);"
			  " . = . + 0x30001; BYTE(0xbb) } }\n", {});
  this->expect_runs(r);
  varn_test::Elf_image img = varn_test::read_elf_image(this->path("out"));
  ASSERT_TRUE(img.ok);
  const std::string& f = img.contents.at(".f");
  ASSERT_EQ(0x30003u, f.size());
  EXPECT_EQ('\xaa', f[0]);
  EXPECT_EQ('\xbb', f[0x30002]);
  const std::string pattern = "\x11\x22\x33\x44";
  for (size_t i = 1; i < 0x30002; ++i)
    if (f[i] != pattern[(i - 1) % 4])
      {
	ADD_FAILURE() << "fill byte " << i;
	break;
      }

  // A gap as long as the addresses, in a relocatable output.
  ::unlink(this->path("out").c_str());
  this->dir_.write("t.ld", "SECTIONS { .debug_info : { FILL(0x90909090);"
			   " . = ~(1); } }\n");
  this->expect_refused(this->run({"-r", "-o", "out", "-T", "t.ld", "hi.o"}),
		       "varn: error: output section .debug_info: a gap of "
		       "0xfffffffffffffffe bytes at 0 is more than the output "
		       "can hold");

  // A gap of 2 GiB under a 1 GiB address space, in an output held to
  // 16 MiB: the file's limit ends the link, not the memory.
  if (SCRIPT_FAULTS_ASAN)
    GTEST_SKIP() << "no address-space limit under the address sanitizer";
  this->dir_.write("t.ld", std::string("SECTIONS { ") + at_text_address
			   + ".text : { *(.text) }\n"
			     "  .data : { *(.data) . = . + 0x7fffffff; }"
			     " = 0x90909090 }\n");
  korvo::testing::run_options_t o;
  o.cwd = this->dir_.path();
  ::unlink(this->path("out").c_str());
  o.file_size_limit = 16 << 20;
  r = korvo::testing::run_program(
      "/bin/sh", {"-c", "ulimit -v 1048576 && exec \"$0\" -o out -T t.ld hi.o",
		  korvo::testing::bin_path("varn")}, "", o);
  this->expect_refused(r, "out: File too large");
}

// Contents and zeroed data in one output section, the zeroed data met
// first: the section keeps the contents, in a program and in -r.
TEST_F(Script_faults, ContentsBesideZeroedDataInOneSection)
{
  this->object("zeroed", "int zeroed[8];\n",
	       {"-O1", "-fPIC", "-fno-common"});
  const std::string script =
    std::string("SECTIONS { ") + at_text_address
    + ".text : { *(.text*) } .data : { *(.data*) }\n"
      "  .x : { *(.bss*) *(.comment*) . = . + 0x1000; } }\n";
  for (const std::vector<std::string>& mode :
       {std::vector<std::string>{}, std::vector<std::string>{"-r"}})
    {
      SCOPED_TRACE(mode.empty() ? "program" : "-r");
      Result r = this->link(script, mode, {"hi.o", "twice.o", "zeroed.o"});
      if (mode.empty())
	this->expect_runs(r);
      else
	ASSERT_EQ(0, r.status) << r.err;
      varn_test::Elf_image img = varn_test::read_elf_image(this->path("out"));
      ASSERT_TRUE(img.ok);
      ASSERT_EQ(1u, img.sections.count(".x"));
      EXPECT_EQ(static_cast<GElf_Word>(SHT_PROGBITS),
		img.sections.at(".x").sh_type);
      ASSERT_EQ(1u, img.contents.count(".x"));
      EXPECT_NE(std::string::npos, img.contents.at(".x").find("GCC:"));
    }
}

// Symbols named on the command line or in a script are roots of garbage
// collection; when an input fails, the link ends with that error alone,
// with no objects read or beside ones that were.
TEST_F(Script_faults, NamedRootsAfterAFailedInput)
{
  this->dir_.write("m.ld", "INCLUDE i.ld\n");
  this->dir_.write("i.ld", "GROUP(lib.a)SECTIONS{.text(a");
  struct Case
  {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
    {{"-u", "f", "nosuch.o"}, "varn: error: cannot open nosuch.o"},
    {{"--defsym", "t=f", "nosuch.o"}, "varn: error: cannot open nosuch.o"},
    {{"-T", "m.ld"}, "varn: error: i.ld:1:29: syntax error"},
    {{"-u", "main", "hi.o", "nosuch.o"}, "varn: error: cannot open nosuch.o"},
    {{"--defsym", "t=main", "-T", "m.ld", "hi.o"},
     "varn: error: i.ld:1:29: syntax error"},
  };
  for (const char* mode : {"--gc-sections", "--icf=all"})
    for (const Case& c : cases)
      {
	std::vector<std::string> args = {mode, "-o", "out"};
	args.insert(args.end(), c.args.begin(), c.args.end());
	SCOPED_TRACE(std::string(mode) + " " + c.args[0] + " "
		     + c.args.back());
	::unlink(this->path("out").c_str());
	this->expect_refused(this->run(args), c.message);
      }
}
