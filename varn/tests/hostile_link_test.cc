// Damaged objects of every back end linked in every mode through the
// varn program: each is refused with status 1 and a message naming the
// object, never with a crash or an internal error, and leaves no output.
// Addresses from the command line that leave no room are refused alike.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "elf-builder.h"
#include "host_elf.h"
#include "korvo-run.h"
#include "program_fixture.h"

namespace
{

using korvo::testing::run_result_t;

// The link modes, as varn's options.
const std::vector<std::vector<std::string> > every_mode = {
  {}, {"-shared"}, {"-pie"}, {"-r"}, {"--gc-sections"}, {"--icf=all"},
};

const std::vector<std::vector<std::string> > dynamic_modes = {
  {"-shared"}, {"-pie"},
};

// A thread-local general-dynamic access to a local symbol becomes a
// local-exec one in an executable.
const std::vector<std::vector<std::string> > shared_mode = {{"-shared"}};

struct Case
{
  const char* name;
  // The object, for the ELF builder.
  std::string description;
  const std::vector<std::vector<std::string> >* modes;
  // What the diagnostics must say.
  const char* message;
};

// The ELF header lines of each back end.
const char* const x86_64 = "class 64\ndata lsb\nmachine 62\n";
const char* const i386 = "class 32\ndata lsb\nmachine 3\nrelkind rel\n";
const char* const arm =
  "class 32\ndata lsb\nmachine 40\nflags 0x05000000\nrelkind rel\n";
const char* const sparc32 = "class 32\ndata msb\nmachine 2\n";
const char* const sparc64 = "class 64\ndata msb\nmachine 43\n";
const char* const ppc32 = "class 32\ndata msb\nmachine 20\n";
const char* const ppc64 = "class 64\ndata msb\nmachine 21\nflags 1\n";
const char* const tilegx = "class 64\ndata lsb\nmachine 191\n";

// Code, data and a global function, then LINES.
std::string
elf_object(const char* header, const std::string& lines)
{
  return std::string(header)
    + "section .text progbits flags=ax align=8 hex=00000000000000000000000000000000\n"
      "section .data progbits flags=wa align=8 hex=00000000000000000000000000000000\n"
      "symbol f section=.text bind=global type=func size=16\n"
    + lines;
}

// A thread-local general-dynamic relocation of TYPE against symbol 0.
std::string
tls_gd_symbol_zero(const char* header, unsigned type)
{
  return elf_object(header, "section .tdata progbits flags=waT hex=00000000\n"
		    "reloc .text 4 - " + std::to_string(type) + "\n");
}

// A data relocation of TYPE against symbol 0.
std::string
data_symbol_zero(const char* header, unsigned type)
{
  return elf_object(header, "reloc .data 0 - " + std::to_string(type) + "\n");
}

class Hostile_link : public varn_test::Varn_program_test
{
 protected:
  Hostile_link()
    : Varn_program_test("varn-hostile-link")
  { }

  // Links C's object in each of its modes, expecting the refusal, and in
  // every other mode, expecting a clean result or a clean failure.
  void
  expect_refused(const Case& c)
  {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes =
      korvo_test::build_elf_object(c.description);
    this->dir_.write("bad.o", std::string(bytes.begin(), bytes.end()));
    for (const std::vector<std::string>& mode : every_mode)
      {
	const bool refused = std::find(c.modes->begin(), c.modes->end(),
				       mode) != c.modes->end();
	std::vector<std::string> args = mode;
	args.insert(args.end(), {"-o", "out", "bad.o"});
	SCOPED_TRACE(mode.empty() ? "plain" : mode.front());
	unlink(this->path("out").c_str());
	run_result_t r = this->run(args);
	EXPECT_EQ(std::string::npos, r.err.find("internal error")) << r.err;
	if (refused)
	  {
	    EXPECT_EQ(1, r.status) << r.err;
	    EXPECT_NE(std::string::npos, r.err.find("bad.o")) << r.err;
	    EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
	  }
	else
	  EXPECT_TRUE(r.status == 0 || r.status == 1) << r.err;
	if (r.status != 0)
	  EXPECT_NE(0, access(this->path("out").c_str(), F_OK));
      }
  }
};

// Relocations that need a dynamic relocation of, or a GOT entry for,
// symbol 0 in position-independent output.
TEST_F(Hostile_link, SymbolZeroInDynamicOutput)
{
  const char* const tls = "thread-local relocation refers to local symbol 0";
  const char* const data = "refers to symbol 0 in position-independent output";
  const Case cases[] = {
    {"x86-64 TLSGD", tls_gd_symbol_zero(x86_64, 19), &shared_mode, tls},
    {"i386 TLS_GD", tls_gd_symbol_zero(i386, 18), &shared_mode, tls},
    {"ARM TLS_GD32", tls_gd_symbol_zero(arm, 104), &shared_mode, tls},
    {"SPARC TLS_GD_HI22", tls_gd_symbol_zero(sparc32, 56), &shared_mode,
     tls},
    {"SPARC64 TLS_GD_HI22", tls_gd_symbol_zero(sparc64, 56), &shared_mode,
     tls},
    {"TILE-Gx TLS_GD", tls_gd_symbol_zero(tilegx, 78), &shared_mode, tls},
    {"x86-64 64", data_symbol_zero(x86_64, 1), &dynamic_modes, data},
    {"PowerPC ADDR32", data_symbol_zero(ppc32, 1), &dynamic_modes, data},
    {"PowerPC64 ADDR64", data_symbol_zero(ppc64, 38), &dynamic_modes, data},
    {"SPARC 32", data_symbol_zero(sparc32, 3), &dynamic_modes, data},
    {"SPARC64 64", data_symbol_zero(sparc64, 32), &dynamic_modes, data},
    {"TILE-Gx 64", data_symbol_zero(tilegx, 1), &dynamic_modes, data},
  };
  for (const Case& c : cases)
    this->expect_refused(c);
}

// A 64-bit SPARC relocation type whose upper bits (the type's own data)
// are set, copied by the back end into a dynamic relocation.
TEST_F(Hostile_link, WideRelocationType)
{
  const Case c = {
    "SPARC64 64 with data bits",
    elf_object(sparc64, "symbol g bind=global\n"
	       "reloc .data 0 g 0x28eb8a20\n"),
    &shared_mode, "relocation type 686524960 is out of range"};
  this->expect_refused(c);
}

// Relocations against a symbol index past the symbols, or against a
// section symbol of no section, in every mode.
TEST_F(Hostile_link, BadRelocationSymbols)
{
  const std::vector<std::vector<std::string> > none;
  const Case cases[] = {
    {"index past the symbols",
     elf_object(x86_64, "symbol .data type=section section=.data\n"
		"reloc .data 0 @3 1\n"),
     &every_mode, "refers to symbol index 3, beyond the symbol table"},
    {"section symbol of section 0",
     elf_object(x86_64, "symbol .data type=section section=undef\n"
		"reloc .data 0 .data 1\nreloc .text 0 .data 2\n"),
     &none, ""},
  };
  for (const Case& c : cases)
    this->expect_refused(c);
}

// ARM sections that point at the wrong sections: an unwinding table
// linked to itself, relocations applying to relocations.
TEST_F(Hostile_link, ArmSectionLinks)
{
  const std::vector<std::vector<std::string> > none;
  const std::string text_relocs =
    "symbol g bind=global\nreloc .text 0 g 2\nreloc .data 0 g 2\n";
  const Case cases[] = {
    {"EXIDX linked to itself",
     elf_object(arm, "section .ARM.exidx 0x70000001 flags=0x82 align=4 "
		"link=.ARM.exidx hex=0000000001000000\n"),
     &every_mode, "links to invalid section"},
    // The table goes with its excluded code, after the symbol in it was
    // exported.
    {"global symbol in the table of excluded code",
     std::string(arm)
       + "section .text progbits flags=axE align=4 hex=00000000\n"
	 "section .ARM.exidx 0x70000001 flags=0x82 align=4 link=.text "
	 "hex=0000000001000000\n"
	 "symbol t section=.ARM.exidx bind=global\n",
     &shared_mode, "symbol 't' is exported from a section the link "
     "discarded"},
    {"relocations applying to relocations",
     elf_object(arm, text_relocs
		+ "section .rel.x 9 entsize=8 link=.symtab info=.rel.text "
		  "hex=0000000002040000\n"),
     &none, ""},
    {"relocations applying to themselves",
     elf_object(arm, text_relocs
		+ "section .rel.x 9 entsize=8 link=.symtab info=.rel.x "
		  "hex=0000000002040000\n"),
     &none, ""},
  };
  for (const Case& c : cases)
    this->expect_refused(c);
}

// A common symbol's value is its alignment: one past the limit of a
// section's is refused in every mode, whether the symbol is in the common
// section or only typed common; the limit itself links.
TEST_F(Hostile_link, CommonAlignment)
{
  const Case cases[] = {
    {"typed common in a section",
     elf_object(tilegx, "symbol gd section=.data bind=global type=common "
		"value=0x4000000000 size=8\n"),
     &every_mode, "common symbol gd: alignment 0x4000000000 is too large"},
    {"common section",
     elf_object(x86_64, "symbol c section=common bind=global type=object "
		"value=0x80000000 size=4\n"),
     &every_mode, "common symbol c: alignment 0x80000000 is too large"},
    {"32-bit common section",
     elf_object(i386, "symbol c section=common bind=global type=object "
		"value=0x20000000 size=4\n"),
     &every_mode, "common symbol c: alignment 0x20000000 is too large"},
  };
  for (const Case& c : cases)
    this->expect_refused(c);

  std::vector<uint8_t> bytes = korvo_test::build_elf_object(
      elf_object(x86_64, "symbol c section=common bind=global type=object "
		 "value=0x10000000 size=4\n"
		 "symbol _start section=.text bind=global type=func\n"));
  this->dir_.write("ok.o", std::string(bytes.begin(), bytes.end()));
  run_result_t r = this->run({"-o", "out", "ok.o"});
  EXPECT_EQ(0, r.status) << r.err;
}

// A section whose size leaves no room for the file offsets after it
// ends a link that places it with an error naming it (a relocatable link
// does not place it, and collection drops it).
TEST_F(Hostile_link, SectionSizeAtTheOffsetLimit)
{
  const std::vector<std::vector<std::string> > placing = {
    {}, {"-shared"}, {"-pie"}, {"--icf=all"},
  };
  const Case cases[] = {
    {"x86-64 .bss",
     elf_object(x86_64, "section .bss nobits flags=wa align=8 "
		"size=0x7fffffffffffffff\n"),
     &placing, "past the file offsets"},
    {"PowerPC64 .bss",
     elf_object(ppc64, "section .bss nobits flags=wa align=8 "
		"size=0x7fffffffffffffff\n"),
     &placing, "past the file offsets"},
  };
  for (const Case& c : cases)
    this->expect_refused(c);
}

// A dynamic relocation against a local symbol that is not in the output,
// from a PowerPC64 text relocation in position-independent output to the
// descriptor of left-out code, is refused; with --noinhibit-exec the
// output is written all the same.
TEST_F(Hostile_link, RefusedDynamicLocalUnderNoinhibitExec)
{
  std::vector<uint8_t> bytes = korvo_test::build_elf_object(
      elf_object(ppc64, "section .gone progbits flags=axE align=4 "
		 "hex=4e800020\n"
		 "section .opd progbits flags=wa align=8 hex="
		 + std::string(48, '0') + "\n"
		 "symbol desc bind=local type=func section=.opd\n"
		 "symbol gone bind=local type=func section=.gone\n"
		 "reloc .opd 0 gone 38\n"
		 "reloc .text 2 desc 6\n"));
  this->dir_.write("bad.o", std::string(bytes.begin(), bytes.end()));
  for (const std::vector<std::string>& mode : dynamic_modes)
    for (bool noinhibit : {false, true})
      {
	std::vector<std::string> args = mode;
	if (noinhibit)
	  args.push_back("--noinhibit-exec");
	args.insert(args.end(), {"-o", "out", "bad.o"});
	SCOPED_TRACE(args.front() + (noinhibit ? " --noinhibit-exec" : ""));
	unlink(this->path("out").c_str());
	run_result_t r = this->run(args);
	EXPECT_EQ(std::string::npos, r.err.find("internal error")) << r.err;
	EXPECT_NE(std::string::npos,
		  r.err.find("bad.o: dynamic relocation refers to local "
			     "symbol 1, which is not in the output")) << r.err;
	EXPECT_EQ(noinhibit ? 0 : 1, r.status) << r.err;
	EXPECT_EQ(noinhibit, access(this->path("out").c_str(), F_OK) == 0);
      }
}

// Sections of damaged 64-bit SPARC objects whose shape no compiler
// writes: a debug section typed as an array of functions (the loader
// would be told to run it), and code with SHF_MERGE|SHF_STRINGS under
// folding, whose merged strings have no place a folded copy could take.
TEST_F(Hostile_link, SectionShapesOfDamagedObjects)
{
  const std::vector<std::vector<std::string> > icf = {{"--icf=all"}};
  const std::string merged_code =
    "section .text.a progbits flags=axMS entsize=1 align=8 hex=6162630000\n"
    "section .text.b progbits flags=axMS entsize=1 align=8 hex=6162630000\n"
    "symbol la section=.text.a bind=local type=func size=4\n"
    "symbol lb section=.text.b bind=local type=func size=4\n"
    "reloc .data 0 la 32\nreloc .data 8 lb 32\n";
  const Case cases[] = {
    {"debug section as a fini array",
     elf_object(sparc64, "section .debug_abbrev 15 align=1 hex=0011\n"),
     &every_mode,
     "section .debug_abbrev: array of functions (type 15) without "
     "SHF_ALLOC"},
    {"mergeable code", elf_object(sparc64, merged_code), &icf,
     "section .text.a: a section with SHF_MERGE cannot be folded"},
  };
  for (const Case& c : cases)
    this->expect_refused(c);

  // The debug section stripped from a position-independent program that
  // keeps its relocations and uses a library.
  std::vector<uint8_t> lib = korvo_test::build_elf_object(elf_object(sparc64,
								""));
  this->dir_.write("lib.o", std::string(lib.begin(), lib.end()));
  ASSERT_EQ(0, this->run({"-shared", "-o", "lib.so", "lib.o"}).status);
  std::vector<uint8_t> bytes = korvo_test::build_elf_object(
      elf_object(sparc64, "section .debug_abbrev 15 align=1 hex=0011\n"
		 "section .debug_info progbits align=1 hex=00000000\n"
		 "symbol g bind=global\n"
		 "reloc .debug_info 0 g 3\n"));
  this->dir_.write("bad.o", std::string(bytes.begin(), bytes.end()));
  unlink(this->path("out").c_str());
  run_result_t r = this->run({"-pie", "--emit-relocs", "--strip-debug", "-o",
			      "out", "bad.o", "lib.so"});
  EXPECT_EQ(1, r.status) << r.err;
  EXPECT_NE(std::string::npos,
	    r.err.find("bad.o: section .debug_abbrev: array of functions"))
    << r.err;
  EXPECT_EQ(std::string::npos, r.err.find("internal error")) << r.err;
  EXPECT_NE(0, access(this->path("out").c_str(), F_OK));
}

// Addresses near the top of a 64-bit or 32-bit address space from -Ttext,
// -Ttext-segment, -Tdata, -Tbss or a script's AT, in ELF and binary
// output: a layout that would wrap past the end, or a binary file past
// the largest file offset, is refused naming the section; one that fits
// links with its segment where it was asked for.
TEST_F(Hostile_link, AddressesAtTheTopOfTheAddressSpace)
{
  struct Address_case
  {
    int bits;
    std::vector<std::string> args;
    // What the diagnostics say, or null when the link succeeds ...
    const char* message;
    // ... with a load segment at this address (binary output: 0).
    uint64_t load;
  };
  const Address_case cases[] = {
    {64, {"-Tdata", "0xffffffffffffffff"},
     "output section .data: placed at 0xffffffffffffffff + 0x1 with size "
     "0x10, it runs past the 64-bit address space of the output", 0},
    {64, {"-Tdata", "0xffffffffffffffff", "--oformat=binary"},
     "output section .data: placed at 0xffffffffffffffff + 0x1 with size "
     "0x10, it runs past the 64-bit address space of the output", 0},
    {64, {"-Tdata", "0xfffffffffffffff0"},
     "output section .bss: placed at 0xfffffffffffffff0 + 0x10 with size "
     "0x10, it runs past the 64-bit address space", 0},
    {64, {"-Ttext", "0xfffffffffffff000"},
     "output section .data: placed after 0xfffffffffffff", 0},
    {64, {"-Ttext-segment", "0xfffffffffffff000", "--oformat=binary"},
     "output section .data: placed after 0xfffffffffffff", 0},
    {64, {"-Tdata", "0xffffffffffff0000", "--oformat=binary"},
     "load segment of output section .data: loaded at 0xffffffffffff0000 "
     "with 0x10 bytes of contents, it runs past the file offsets of a "
     "binary output", 0},
    {64, {"-T", "at.ld"},
     "load segment of output section .data: placed at 0x800000, loaded at "
     "0xfffffffffffffffe, with size 0x20, it runs past the 64-bit", 0},
    {64, {"-Tdata", "0xffffffffffff0000"}, NULL, 0xffffffffffff0000ULL},
    {64, {"-Tbss", "0xfffffffffffffff0"}, NULL, 0xfffffffffffffff0ULL},
    {64, {"-Tbss", "0xfffffffffffffff0", "--oformat=binary"}, NULL, 0},
    {32, {"-Tdata", "0xffffffffffffffff"},
     "output section .data: placed at 0xffffffffffffffff + 0x1 with size "
     "0x10, it runs past the 32-bit address space of the output", 0},
    {32, {"-Tdata", "0xfffffff0"},
     "bad.o: section .bss: placed at 0x100000000 with size 0x10, it runs "
     "past the 32-bit address space", 0},
    {32, {"-Ttext", "0xfffff000", "--oformat=binary"},
     "bad.o: section .data: placed at 0x1000", 0},
    {32, {"-T", "at.ld"},
     "load segment of output section .data: placed at 0x800000, loaded "
     "at 0xfffffffe, with size 0x20, it runs past the 32-bit", 0},
    {32, {"-Tbss", "0xfffffff0"}, NULL, 0xfffffff0},
    {32, {"-Tbss", "0xfffffff0", "--oformat=binary"}, NULL, 0},
  };
  struct Address_target
  {
    const char* name;
    const char* header;
    int bits;
  };
  const Address_target targets[] = {
    {"x86-64", x86_64, 64}, {"TILE-Gx", tilegx, 64}, {"i386", i386, 32},
    {"SPARC", sparc32, 32},
  };
  for (const Address_target& t : targets)
    {
      std::vector<uint8_t> bytes = korvo_test::build_elf_object(
	  elf_object(t.header, "section .bss nobits flags=wa align=8 "
		     "size=16\n"));
      this->dir_.write("bad.o", std::string(bytes.begin(), bytes.end()));
      this->dir_.write("at.ld", std::string("SECTIONS { .text 0x100000 : "
					    "{ *(.text) } .data 0x800000 : AT(")
		       + (t.bits == 64 ? "0xfffffffffffffffe" : "0xfffffffe")
		       + ") { *(.data) *(.bss) } }\n");
      for (const Address_case& c : cases)
	{
	  if (c.bits != t.bits)
	    continue;
	  std::vector<std::string> args = c.args;
	  args.insert(args.end(), {"-o", "out", "bad.o"});
	  SCOPED_TRACE(std::string(t.name) + " " + c.args[0] + " " + c.args[1]
		       + (c.args.size() > 2 ? " " + c.args[2] : ""));
	  unlink(this->path("out").c_str());
	  run_result_t r = this->run(args);
	  EXPECT_EQ(std::string::npos, r.err.find("internal error")) << r.err;
	  if (c.message != NULL)
	    {
	      EXPECT_EQ(1, r.status) << r.err;
	      EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
	      EXPECT_NE(0, access(this->path("out").c_str(), F_OK));
	      continue;
	    }
	  ASSERT_EQ(0, r.status) << r.err;
	  const varn_test::Host_image img(this->path("out"));
	  if (c.load == 0)
	    {
	      // Only the code and data, from address 0.
	      EXPECT_GT(img.data.size(), 0u);
	      EXPECT_LT(img.data.size(), 1u << 28);
	      continue;
	    }
	  // Ascending segments, none wrapping, one where it was asked for.
	  const uint64_t last = t.bits == 64 ? ~0ULL : 0xffffffffULL;
	  bool found = false;
	  uint64_t prev_end = 0;
	  for (const varn_test::Host_phdr& l : img.phdrs)
	    {
	      if (l.type != 1)
		continue;
	      EXPECT_LE(prev_end, l.vaddr);
	      if (l.memsz > 0)
		EXPECT_LE(l.memsz - 1, last - l.vaddr);
	      prev_end = l.vaddr + l.memsz;
	      found = found || (l.vaddr == c.load && l.memsz > 0);
	    }
	  EXPECT_TRUE(found);
	}
    }
}

// An empty file, in every mode.
TEST_F(Hostile_link, EmptyObject)
{
  this->dir_.write("bad.o", "");
  for (const std::vector<std::string>& mode : every_mode)
    {
      std::vector<std::string> args = mode;
      args.insert(args.end(), {"-o", "out", "bad.o"});
      SCOPED_TRACE(mode.empty() ? "plain" : mode.front());
      run_result_t r = this->run(args);
      EXPECT_EQ(1, r.status) << r.err;
      EXPECT_NE(std::string::npos, r.err.find("bad.o: file is empty"))
	<< r.err;
      EXPECT_EQ(std::string::npos, r.err.find("internal error")) << r.err;
      EXPECT_NE(0, access(this->path("out").c_str(), F_OK));
    }
}

} // End anonymous namespace.
