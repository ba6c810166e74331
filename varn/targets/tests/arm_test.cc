// The ARM back end, either byte order: a freestanding ARM and Thumb
// program run under the emulators, the header flags and the merged build
// attributes, exception-index sections and their segment, the NaCl
// variant, the input objects' checks and messages, and the kit's real
// objects and libraries; C and C++ programs and a thread-local library
// run against the kit's libraries, the GOT and both PLTs, what scanning
// makes, the field and branch operations and the relocation reports.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cross-kit.h"
#include "cross_program_test.h"
#include "arm_test_sources.h"
#include "elf-builder.h"
#include "host_elf.h"
#include "ifunc_export_sources.h"
#include "korvo-run.h"
#include "program_fixture.h"

namespace
{

namespace cross = korvo::testing::cross;
using Result = korvo::testing::run_result_t;
using varn_test::Host_image;
using varn_test::Host_section;
using varn_test::hex_of;
using varn_test::count_type;
using Rela = varn_test::Host_rela;

const cross::Target&
armhf()
{ return *cross::find("armhf"); }

const cross::Target&
armeb()
{ return *cross::find("armeb"); }

// ARM code that enters Thumb code, which exits with the word at "value".
const char* const start_s =
  "\t.syntax unified\n"
  "\t.text\n"
  "\t.arm\n"
  "\t.globl _start\n"
  "\t.type _start, %function\n"
  "_start:\n"
  "\tadr r0, thumb_part + 1\n"
  "\tbx r0\n"
  "\t.thumb\n"
  "\t.type thumb_part, %function\n"
  "thumb_part:\n"
  "\tadr r1, value\n"
  "\tldr r0, [r1]\n"
  "\tmovs r7, #1\n"
  "\tsvc #0\n"
  "\t.align 2\n"
  "value:\n"
  "\t.word 42\n";

// A second object that passes floating-point arguments in registers.
const char* const vfp_s =
  "\t.syntax unified\n"
  "\t.eabi_attribute 28, 1\n"
  "\t.text\n"
  "\t.thumb\n"
  "\t.globl helper\n"
  "\t.type helper, %function\n"
  "helper:\n"
  "\tbx lr\n";

std::string
u32(uint32_t v, bool big_endian)
{
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i)
    s[big_endian ? 3 - i : i] = static_cast<char>(v >> (8 * i));
  return s;
}

// A build-attributes section of the "aeabi" vendor with one file
// subsection holding BODY (tags and values already encoded).
std::string
attributes_section(const std::string& body, bool big_endian = false)
{
  const uint32_t file_len = 1 + 4 + body.size();
  const uint32_t vendor_len = 4 + 6 + file_len;
  return ("A" + u32(vendor_len, big_endian) + std::string("aeabi\0", 6)
	  + "\x01" + u32(file_len, big_endian) + body);
}

// The body of the first file subsection of an attributes section.
std::string
attributes_body(const std::string& section, bool big_endian = false)
{
  if (section.size() < 16 || section[0] != 'A')
    return "<none>";
  const uint64_t len = (big_endian ? varn_test::get_be(section, 12, 4)
			: varn_test::get_le(section, 12, 4));
  return section.substr(16, len - 5);
}

// The tags of an ARM attributes body: integers as decimal text, strings
// as themselves.
std::map<int, std::string>
parse_body(const std::string& body)
{
  std::map<int, std::string> tags;
  size_t i = 0;
  auto uleb = [&]() {
    unsigned v = 0, shift = 0;
    while (i < body.size())
      {
	unsigned char c = body[i++];
	v |= (c & 0x7f) << shift;
	shift += 7;
	if ((c & 0x80) == 0)
	  break;
      }
    return v;
  };
  auto str = [&]() {
    size_t e = body.find('\0', i);
    std::string s = body.substr(i, e - i);
    i = e + 1;
    return s;
  };
  while (i < body.size())
    {
      int tag = uleb();
      if (tag == 4 || tag == 5 || (tag > 32 && (tag & 1) != 0))
	tags[tag] = str();
      else if (tag == 32)
	{
	  std::string v = std::to_string(uleb());
	  tags[tag] = v + ":" + str();
	}
      else
	tags[tag] = std::to_string(uleb());
    }
  return tags;
}

// WORDS as the bytes of a section of either byte order.
std::string
words(const std::vector<uint32_t>& words, bool big_endian)
{
  std::string s;
  for (uint32_t w : words)
    s += u32(w, big_endian);
  return hex_of(s);
}

// One tag with a small integer value.
std::string
tag(int t, unsigned v)
{ return std::string(1, static_cast<char>(t)) + static_cast<char>(v); }

class Arm : public varn_test::Cross_program_test
{
 protected:
  Arm()
    : Cross_program_test("varn-arm")
  { }

  // Assembles SOURCE for T into NAME.o.
  std::string
  as(const cross::Target& t, const std::string& name,
     const std::string& source)
  {
    const std::string src = this->dir_.write(name + ".s", source);
    const std::string obj = name + ".o";
    Result r = cross::compile(t, src, this->path(obj), false,
			      {"-ffreestanding", "-nostdlib",
			       "-Wno-unused-command-line-argument"});
    EXPECT_EQ(0, r.status) << name << ": " << r.err;
    return obj;
  }

  // An object of the ELF builder from DESCRIPTION (32-bit ARM lines
  // first), as NAME.
  std::string
  build(const std::string& name, const std::string& description,
	bool big_endian = false)
  {
    std::string head = std::string("class 32\nmachine 40\ndata ")
		       + (big_endian ? "msb" : "lsb") + "\n";
    EXPECT_TRUE(korvo_test::write_elf_object(this->path(name),
					     head + description));
    return name;
  }

  // An object with code and the build attributes of BODY.
  std::string
  with_attributes(const std::string& name, const std::string& body,
		  const std::string& flags = "0x05000000")
  {
    return this->build(name,
		       "flags " + flags + "\n"
		       "section .text progbits flags=ax align=4 "
		       "hex=00f020e3\n"
		       "section .ARM.attributes 0x70000003 hex="
		       + hex_of(attributes_section(body)) + "\n"
		       "symbol " + name + "_sym type=func section=.text "
		       "bind=global\n");
  }

  Result
  link(const std::vector<std::string>& args)
  { return this->run(args); }

  // Links, expecting success without diagnostics.
  void
  link_ok(const std::vector<std::string>& args)
  { this->Cross_program_test::link(args); }

  // An object of BODY with build attributes naming architecture ARCH.
  std::string
  arch_object(const std::string& name, int arch, const std::string& body,
	      bool big_endian = false)
  {
    return this->build(name,
		       "flags 0x05000000\n"
		       "section .ARM.attributes 0x70000003 hex="
		       + hex_of(attributes_section(tag(6, arch), big_endian))
		       + "\nrelkind rel\n" + body, big_endian);
  }

  // The merged attributes body of output OUT.
  std::string
  merged(const std::string& out)
  {
    Host_image img(this->path(out));
    return attributes_body(img.contents(".ARM.attributes"),
			   img.big_endian);
  }

  // The name of section INDEX of IMG.
  static std::string
  section_name(const Host_image& img, uint32_t index)
  {
    const uint64_t shoff = img.get(0x20, 4);
    const uint64_t strtab = img.get(shoff + img.get(0x32, 2) * 40 + 16, 4);
    return img.data.c_str() + strtab + img.get(shoff + index * 40, 4);
  }
};

TEST_F(Arm, FreestandingProgramRunsInBothByteOrders)
{
  NEED_CLANG();
  // Little-endian: two objects, the second with VFP register arguments.
  const std::string start_le = this->as(armhf(), "start-le", start_s);
  const std::string vfp_le = this->as(armhf(), "vfp-le", vfp_s);
  Result r = this->link({"-o", "le", start_le, vfp_le});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  // Big-endian: one soft-float object.
  const std::string start_be = this->as(armeb(), "start-be", start_s);
  r = this->link({"-o", "be", start_be});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);

  Host_image le(this->path("le"));
  Host_image be(this->path("be"));
  ASSERT_TRUE(le.ok() && be.ok());
  EXPECT_FALSE(le.big_endian);
  EXPECT_TRUE(be.big_endian);
  EXPECT_EQ(40u, le.machine);
  EXPECT_EQ(0x05000400u, le.flags);
  EXPECT_EQ(0x05000200u, be.flags);
  EXPECT_EQ(0, le.data[7]);
  EXPECT_EQ(0, be.data[7]);

  // A single input's attributes come out unchanged; the second input
  // adds its VFP tag and the architecture's name.
  Host_image le_in(this->path(start_le));
  Host_image be_in(this->path(start_be));
  EXPECT_EQ(hex_of(be_in.contents(".ARM.attributes")),
	    hex_of(be.contents(".ARM.attributes")));
  std::string body = attributes_body(le_in.contents(".ARM.attributes"));
  std::map<int, std::string> in_tags = parse_body(body);
  ASSERT_EQ("10", in_tags[6]);
  ASSERT_EQ(0u, in_tags.count(28));
  std::string expected = std::string("\x05" "ARM v7", 8) + body;
  // Tag_ABI_VFP_args (28) goes before Tag_CPU_unaligned_access (34).
  const size_t at34 = expected.rfind('\x22');
  expected.insert(at34, tag(28, 1));
  EXPECT_EQ(hex_of(attributes_section(expected)),
	    hex_of(le.contents(".ARM.attributes")));

  NEED_RUN(armhf());
  Result run = cross::run(armhf(), this->path("le"), this->dir_.path());
  EXPECT_EQ(42, run.status) << run.err;
  NEED_RUN(armeb());
  run = cross::run(armeb(), this->path("be"), this->dir_.path());
  EXPECT_EQ(42, run.status) << run.err;
}

// A freestanding program that exits 0 when its initialised data, its
// read-only data and its bss (aligned past the data's length) read as
// they must, 1 otherwise.
const char* const data_check_c =
  "int counter = 42;\n"
  "const volatile int seven = 7;\n"
  "__attribute__((aligned(64))) int zeroed[16];\n"
  "void _start(void)\n"
  "{\n"
  "  int bad = (counter != 42) + (seven != 7);\n"
  "  for (int i = 0; i < 16; ++i)\n"
  "    bad += zeroed[i] != 0;\n"
  "  register int r0 __asm__(\"r0\") = bad != 0;\n"
  "  register int r7 __asm__(\"r7\") = 1;\n"
  "  __asm__ volatile(\"svc #0\" : : \"r\"(r0), \"r\"(r7) : \"memory\");\n"
  "  for (;;) ;\n"
  "}\n";

// A bss on the page of the data's file bytes, by a script (load
// addresses apart from the data's) or by -Tbss, joins the data's load
// segment: the loader maps no zero pages over the data, and the program
// reads its data under the emulator.
TEST_F(Arm, BssOnThePageOfTheDataBytes)
{
  NEED_CLANG();
  const std::string obj = this->cc(armhf(), "d.c", data_check_c, false,
				   {"-ffreestanding"});
  const std::string head =
    "ENTRY(_start)\n"
    "MEMORY { rom : ORIGIN = 0x10000, LENGTH = 1M\n"
    "         ram (rw) : ORIGIN = 0x200000, LENGTH = 1M\n"
    "         lma : ORIGIN = 0x300000, LENGTH = 1M }\n"
    "SECTIONS {\n"
    "  .text 0x10000 + SIZEOF_HEADERS : { *(.text) }\n"
    "  .rodata : { *(.rodata*) }\n"
    "  .data : { *(.data) } > ram AT> lma\n";
  this->dir_.write("lma.ld", head + "  .bss : { *(.bss) } > ram AT> lma\n}\n");
  this->dir_.write("run.ld", head + "  .bss : { *(.bss) } > ram\n}\n");
  const std::vector<std::vector<std::string>> cases = {
    {"-T", "lma.ld"},
    {"-T", "run.ld"},
    {"-Tdata=0x200000", "-Tbss=0x200040"},
  };
  int n = 0;
  for (const std::vector<std::string>& c : cases)
    {
      SCOPED_TRACE(c.back());
      const std::string out = "d" + std::to_string(n++);
      std::vector<std::string> args(c);
      args.insert(args.end(), {"-static", "-o", out, obj});
      Result r = this->link(args);
      ASSERT_EQ(0, r.status) << r.err;
      EXPECT_EQ("", r.err);
      Host_image img(this->path(out));
      ASSERT_TRUE(img.ok());
      const Host_section& bss = img.sections[".bss"];
      EXPECT_EQ(0x200000u, img.sections[".data"].addr);
      EXPECT_EQ(0x200040u, bss.addr);
      int writable = 0;
      for (const auto& ph : img.phdrs)
	if (ph.type == 1 && (ph.flags & 2) != 0)
	  {
	    ++writable;
	    EXPECT_EQ(0x200000u, ph.vaddr);
	    EXPECT_EQ(bss.addr + bss.size, ph.vaddr + ph.memsz);
	  }
      EXPECT_EQ(1, writable);
      NEED_RUN(armhf());
      Result run = cross::run(armhf(), this->path(out), this->dir_.path());
      EXPECT_EQ(0, run.status) << run.err;
    }
}

// EABI version 0 marks the header with the ARM OS/ABI; a relocatable
// output gets no float bit.
TEST_F(Arm, HeaderOfOtherEabiVersionsAndRelocatableOutput)
{
  this->build("v0.o", "flags 0\n"
	      "section .text progbits flags=ax hex=00f020e3\n"
	      "symbol _start type=func section=.text bind=global\n");
  Result r = this->link({"-o", "v0", "v0.o"});
  ASSERT_EQ(0, r.status) << r.err;
  Host_image v0(this->path("v0"));
  EXPECT_EQ(97, v0.data[7]);
  EXPECT_EQ(0u, v0.flags);

  this->with_attributes("r.o", tag(28, 1));
  r = this->link({"-r", "-o", "r-out.o", "r.o"});
  ASSERT_EQ(0, r.status) << r.err;
  Host_image ro(this->path("r-out.o"));
  EXPECT_EQ(0x05000000u, ro.flags);
  EXPECT_EQ(0, ro.data[7]);

  // Flags of 0 leave the output's unset: the next object's version wins.
  this->build("zero.o", "flags 0\n"
	      "section .data progbits flags=aw hex=01000000\n"
	      "symbol z type=object section=.data bind=global\n");
  this->build("v4.o", "flags 0x04000000\n"
	      "section .text progbits flags=ax hex=00f020e3\n"
	      "symbol _start type=func section=.text bind=global\n");
  r = this->link({"-o", "v4", "zero.o", "v4.o"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(0x04000000u, Host_image(this->path("v4")).flags);
}

TEST_F(Arm, EabiVersionMismatch)
{
  this->with_attributes("a.o", "", "0x05000000");
  this->with_attributes("b.o", "", "0x02000000");
  this->with_attributes("c.o", "", "0x04000000");
  Result r = this->link({"-o", "x", "-e", "a.o_sym", "a.o", "c.o", "b.o"});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos,
	    r.err.find("error: Source object b.o has EABI version 2 but "
		       "output has EABI version 5."))
    << r.err;
  EXPECT_EQ(std::string::npos, r.err.find("c.o")) << r.err;
  r = this->link({"-o", "x", "-e", "a.o_sym", "--no-warn-mismatch", "a.o",
		  "b.o"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
}

// Attribute merges: the output's attributes after the first object, then
// the second; the messages of each case.
TEST_F(Arm, AttributeMerges)
{
  struct Case
  {
    const char* what;
    std::string out, in;
    std::map<int, std::string> expect;
    const char* message;
  };
  const std::string aw7 = tag(6, 10) + std::string("\x05" "Cortex-A9", 11);
  const Case cases[] =
  {
    { "v5TE into v7", aw7, tag(6, 4),
      { {6, "10"}, {5, "Cortex-A9"} }, nullptr },
    { "v6KZ with v6T2", tag(6, 7), tag(6, 8),
      { {6, "10"}, {5, "ARM v7"} }, nullptr },
    { "v6-M with v4", tag(6, 11), tag(6, 1), {},
      "error: b.o: conflicting CPU architectures 11/1" },
    { "v6-M with v4T", tag(6, 11), tag(6, 2),
      { {6, "9"}, {5, "ARM v6K"} }, nullptr },
    { "v4T+v6-M pair", tag(6, 2) + std::string("\x41\x06\x0b\x00", 4),
      tag(6, 11) + std::string("\x41\x06\x02\x00", 4),
      { {6, "2"}, {65, "\x06\x0b"} }, nullptr },
    { "profiles S+A", tag(7, 'S'), tag(7, 'A'), { {7, "65"} }, nullptr },
    { "profiles A+M", tag(7, 'A'), tag(7, 'M'), { {7, "65"} },
      "error: conflicting architecture profiles M/A" },
    { "FP 3 with 6", tag(10, 3), tag(10, 6), { {10, "5"} }, nullptr },
    { "FP above the table", tag(10, 9), tag(10, 2), { {10, "9"} },
      nullptr },
    { "GOT_use 2 into 1", tag(17, 1), tag(17, 2), { {17, "1"} }, nullptr },
    { "GOT_use 1 into 2", tag(17, 2), tag(17, 1), { {17, "1"} }, nullptr },
    { "HardFP 1+2", tag(27, 1), tag(27, 2), { {27, "3"} }, nullptr },
    { "VFP args, output has a number model", tag(23, 1), tag(28, 1),
      { {28, ""} }, nullptr },
    { "VFP args, output without number model", tag(8, 1), tag(28, 1),
      { {28, "1"} }, nullptr },
    { "VFP args conflict", tag(23, 1), tag(28, 1) + tag(23, 1), {},
      "error: b.o uses VFP register arguments, output does not" },
    { "unknown tag 40", tag(8, 1), tag(40, 1), {},
      "error: b.o: unknown mandatory EABI object attribute 40" },
    { "unknown tag 69", tag(8, 1), std::string("\x45" "x\0", 3), {},
      "warning: b.o: unknown EABI object attribute 69" },
    { "R9 use", tag(14, 0), tag(14, 1), {},
      "error: b.o: conflicting use of R9" },
    { "wchar_t", tag(18, 4), tag(18, 2), {},
      "warning: b.o uses 2-byte wchar_t yet the output is to use 4-byte "
      "wchar_t; use of wchar_t values across objects may fail" },
    { "enum size", tag(26, 2), tag(26, 1), {},
      "warning: b.o uses variable-size enums yet the output is to use "
      "32-bit enums; use of enum values across objects may fail" },
    { "legacy MP extension", tag(8, 1), tag(42, 1) + tag(70, 2), {},
      "error: b.o has has both the current and legacy Tag_MPextension_use "
      "attributes" },
  };
  for (const Case& c : cases)
    {
      SCOPED_TRACE(c.what);
      this->with_attributes("a.o", c.out);
      this->with_attributes("b.o", c.in);
      Result r = this->link({"-o", "x", "-e", "a.o_sym", "a.o", "b.o"});
      if (c.message != nullptr)
	{
	  EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
	  const bool is_error = std::string(c.message).rfind("error", 0) == 0;
	  EXPECT_EQ(is_error ? 1 : 0, r.status) << r.err;
	}
      else
	{
	  ASSERT_EQ(0, r.status) << r.err;
	  EXPECT_EQ("", r.err);
	}
      if (r.status != 0)
	continue;
      std::map<int, std::string> tags = parse_body(this->merged("x"));
      for (const auto& e : c.expect)
	EXPECT_EQ(e.second, tags[e.first]) << "tag " << e.first;
      // Messages of mismatches need --no-warn-mismatch off.
      if (c.message != nullptr)
	{
	  r = this->link({"-o", "x", "-e", "a.o_sym", "--no-warn-mismatch",
			  "a.o", "b.o"});
	  if (std::string(c.what) == "legacy MP extension")
	    EXPECT_EQ(1, r.status);
	  else
	    {
	      EXPECT_EQ(0, r.status) << r.err;
	      EXPECT_EQ("", r.err);
	    }
	}
    }

  // A third object meets the conflict's result as an unknown
  // architecture.
  this->with_attributes("a.o", tag(6, 11));
  this->with_attributes("b.o", tag(6, 1));
  this->with_attributes("c.o", tag(6, 10));
  Result r3 = this->link({"-o", "x", "-e", "a.o_sym", "a.o", "b.o", "c.o"});
  EXPECT_EQ(1, r3.status);
  EXPECT_NE(std::string::npos, r3.err.find("c.o: unknown CPU architecture"))
    << r3.err;

  // The architecture errors are reported whatever --no-warn-mismatch.
  this->with_attributes("a.o", tag(6, 11));
  this->with_attributes("b.o", tag(6, 1));
  Result r = this->link({"-o", "x", "-e", "a.o_sym", "--no-warn-mismatch",
			 "a.o", "b.o"});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.err.find("conflicting CPU architectures"));

  // V4BX interworking needs BX: v4T or later.
  for (unsigned arch : {1u, 2u})
    {
      this->with_attributes("a.o", tag(6, arch));
      r = this->link({"-o", "x", "-e", "a.o_sym", "--fix-v4bx-interworking",
		      "a.o"});
      EXPECT_EQ(arch == 1 ? 1 : 0, r.status) << r.err;
      EXPECT_EQ(arch == 1,
		r.err.find("error: unable to provide V4BX reloc interworking "
			   "fix up; the target profile does not support BX "
			   "instruction") != std::string::npos)
	<< r.err;
    }

  // The output's order: Tag_conformance, Tag_nodefaults, the others.
  this->with_attributes("a.o", tag(8, 1) + std::string("\x40\x00", 2)
			+ std::string("\x43" "2.09\0", 6));
  this->with_attributes("b.o", tag(8, 1) + std::string("\x43" "2.09\0", 6));
  r = this->link({"-o", "x", "-e", "a.o_sym", "a.o", "b.o"});
  ASSERT_EQ(0, r.status) << r.err;
  // Tag_CPU_arch 0 is named too.
  EXPECT_EQ(hex_of(std::string("\x43" "2.09\0" "\x40\x00", 8)
		+ std::string("\x05" "Pre v4\0", 8) + tag(8, 1)),
	    hex_of(this->merged("x")));
}

// An EXIDX section: its segment, its link, the symbols at its ends.
TEST_F(Arm, ExidxSegmentLinkAndSymbols)
{
  const char* const exidx_obj =
    "flags 0x05000000\n"
    "section .text progbits flags=ax align=4 hex=00f020e31eff2fe1\n"
    "section .ARM.exidx 0x70000001 flags=0x82 align=4 link=.text "
    "hex=0000000001000000\n"
    "symbol _start type=func section=.text bind=global\n"
    "symbol __exidx_start bind=global section=undef\n"
    "symbol __exidx_end bind=global section=undef\n";
  for (bool big_endian : {false, true})
    {
      SCOPED_TRACE(big_endian ? "big-endian" : "little-endian");
      this->build("e.o", exidx_obj, big_endian);
      Result r = this->link({"-o", "e", "e.o"});
      ASSERT_EQ(0, r.status) << r.err;
      EXPECT_EQ("", r.err);
      Host_image img(this->path("e"));
      auto ex = img.sections.find(".ARM.exidx");
      ASSERT_NE(img.sections.end(), ex);
      EXPECT_EQ(0x70000001u, ex->second.type);
      EXPECT_EQ(0x82u, ex->second.flags);
      EXPECT_EQ(".text", section_name(img, ex->second.link));
      int segments = 0;
      for (const auto& ph : img.phdrs)
	if (ph.type == 0x70000001)
	  {
	    ++segments;
	    EXPECT_EQ(ex->second.addr, ph.vaddr);
	    EXPECT_EQ(ex->second.offset, ph.offset);
	    // Big-endian, the entry reads as a table entry: an
	    // EXIDX_CANTUNWIND entry ends the table.
	    EXPECT_EQ(big_endian ? 16u : 8u, ph.filesz);
	    EXPECT_EQ(4u, ph.flags);
	  }
      EXPECT_EQ(1, segments);
      EXPECT_EQ(ex->second.addr, img.symbols["__exidx_start"]);
      EXPECT_EQ(ex->second.addr + ex->second.size,
		img.symbols["__exidx_end"]);
    }

  // A PHDRS clause makes the segments itself.
  this->dir_.write("phdrs.t",
		   "PHDRS { text PT_LOAD FILEHDR PHDRS; }\n"
		   "SECTIONS { . = 0x10000 + SIZEOF_HEADERS;\n"
		   "  .text : { *(.text) } :text\n"
		   "  .ARM.exidx : { *(.ARM.exidx) } :text }\n");
  this->build("e.o", exidx_obj);
  Result r = this->link({"-o", "p", "-T", "phdrs.t", "e.o"});
  ASSERT_EQ(0, r.status) << r.err;
  Host_image p(this->path("p"));
  ASSERT_TRUE(p.ok());
  for (const auto& ph : p.phdrs)
    EXPECT_NE(0x70000001u, ph.type);

  // Without an EXIDX section the two symbols are 0.
  this->build("n.o",
	      "section .text progbits flags=ax hex=00f020e3\n"
	      "symbol _start type=func section=.text bind=global\n"
	      "symbol __exidx_start bind=global section=undef\n"
	      "symbol __exidx_end bind=global section=undef\n");
  r = this->link({"-o", "n", "n.o"});
  ASSERT_EQ(0, r.status) << r.err;
  Host_image n(this->path("n"));
  EXPECT_EQ(1u, n.symbols.count("__exidx_start"));
  EXPECT_EQ(0u, n.symbols["__exidx_start"]);
  EXPECT_EQ(0u, n.symbols["__exidx_end"]);
}

// With --gc-sections an EXIDX section lives exactly as long as its text.
TEST_F(Arm, GcKeepsExidxWithItsText)
{
  this->build("g.o",
	      "flags 0x05000000\n"
	      "section .text.keep progbits flags=ax align=4 hex=00f020e3\n"
	      "section .text.drop progbits flags=ax align=4 hex=00f020e3\n"
	      "section .ARM.exidx.keep 0x70000001 flags=0x82 align=4 "
	      "link=.text.keep hex=0000000001000000\n"
	      "section .ARM.exidx.drop 0x70000001 flags=0x82 align=4 "
	      "link=.text.drop hex=0000000002000000\n"
	      "symbol _start type=func section=.text.keep bind=global\n");
  Result r = this->link({"-o", "g", "--gc-sections", "g.o"});
  ASSERT_EQ(0, r.status) << r.err;
  Host_image img(this->path("g"));
  EXPECT_EQ(hex_of(std::string("\0\0\0\0\1\0\0\0", 8)),
	    hex_of(img.contents(".ARM.exidx")));
}

// The NaCl variant, by output format or by an input's note.
TEST_F(Arm, NaclVariant)
{
  const std::string bare =
    "flags 0x05000000\n"
    "section .text progbits flags=ax align=4 hex=00f020e3\n";
  const std::string obj =
    bare + "symbol _start type=func section=.text bind=global\n";
  // The note: namesz 5, descsz 4, type 1, "NaCl", "arm".
  const std::string note =
    "section .note.NaCl.ABI.arm note flags=a align=4 "
    "hex=0500000004000000010000004e61436c0000000061726d00\n";
  this->build("plain.o", obj);
  this->build("nacl.o", obj + note);
  this->build("plain-bare.o", bare);
  this->build("nacl-bare.o", bare + note);

  struct Case
  {
    std::vector<std::string> args;
    uint64_t text_base, page;
  };
  const Case cases[] =
  {
    { {"plain.o"}, 0x8000, 0x1000 },
    { {"--oformat", "elf32-littlearm", "plain.o"}, 0x8000, 0x1000 },
    { {"--oformat", "elf32-littlearm-nacl", "plain.o"}, 0x20000, 0x10000 },
    { {"nacl.o"}, 0x20000, 0x10000 },
    // The first input chooses; a later note changes nothing.
    { {"plain.o", "nacl-bare.o"}, 0x8000, 0x1000 },
    { {"nacl.o", "plain-bare.o"}, 0x20000, 0x10000 },
  };
  for (const Case& c : cases)
    {
      SCOPED_TRACE(c.args.back() + " " + c.args.front());
      std::vector<std::string> args = {"-o", "out"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      Result r = this->link(args);
      ASSERT_EQ(0, r.status) << r.err;
      Host_image img(this->path("out"));
      ASSERT_FALSE(img.phdrs.empty());
      uint64_t first_load = 0;
      for (const auto& ph : img.phdrs)
	if (ph.type == 1)
	  {
	    first_load = ph.vaddr;
	    break;
	  }
      EXPECT_EQ(c.text_base, first_load);
      const uint64_t phoff = img.get(0x1c, 4);
      for (size_t i = 0; i < img.phdrs.size(); ++i)
	if (img.phdrs[i].type == 1)
	  EXPECT_EQ(c.page, img.get(phoff + i * 32 + 28, 4));
    }

  // The format named is the one chosen first, by an input or by name.
  struct Named
  {
    std::vector<std::string> args;
    const char* format;
  };
  const Named named[] =
  {
    { {"plain.o", "nacl-bare.o"}, "elf32-littlearm\n" },
    { {"nacl.o", "plain-bare.o"}, "elf32-littlearm-nacl\n" },
    { {"--oformat", "elf32-littlearm-nacl", "plain.o"},
      "elf32-littlearm-nacl\n" },
  };
  for (const Named& c : named)
    {
      SCOPED_TRACE(c.args.front() + " " + c.args.back());
      std::vector<std::string> args = {"--print-output-format", "-o", "out"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      Result r = this->link(args);
      ASSERT_EQ(0, r.status) << r.err;
      EXPECT_EQ(c.format, r.out);
    }

  // The note check reads the input's headers and reports bad sizes.
  for (const char* h : {"e_shentsize=32", "e_ehsize=40"})
    {
      this->build("bad.o", bare + "header " + h + "\n");
      const char* message = (h[2] == 's'
			     ? "error: bad.o: bad e_shentsize (32 != 40)"
			     : "error: bad.o: bad e_ehsize (40 != 52)");
      // Also after the target is chosen, when the note is not looked for.
      for (bool after_plain : {false, true})
	{
	  std::vector<std::string> args = {"-o", "out", "bad.o"};
	  if (after_plain)
	    args.insert(args.begin() + 2, "plain.o");
	  Result r = this->link(args);
	  EXPECT_EQ(1, r.status);
	  EXPECT_NE(std::string::npos, r.err.find(message)) << r.err;
	}
    }

  // The NaCl dynamic linker, named in a dynamic program.
  this->build("lib.o",
	      "flags 0x05000000\n"
	      "section .text progbits flags=ax align=4 hex=1eff2fe1\n"
	      "symbol f type=func section=.text bind=global\n");
  Result r = this->link({"-shared", "-o", "libf.so", "lib.o"});
  ASSERT_EQ(0, r.status) << r.err;
  r = this->link({"--oformat", "elf32-littlearm-nacl", "-o", "dyn",
		  "plain.o", "libf.so"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(std::string("/lib/ld-nacl-arm.so.1\0", 22),
	    Host_image(this->path("dyn")).contents(".interp"));

  r = this->link({"-V"});
  for (const char* name : {"elf32-littlearm", "elf32-bigarm",
			   "elf32-littlearm-nacl", "elf32-bigarm-nacl",
			   "armelf", "armelfb", "armelf_nacl",
			   "armelfb_nacl"})
    EXPECT_NE(std::string::npos, r.out.find(std::string("   ") + name + "\n"))
      << name;
  // The output-format names choose; the NaCl emulations name no target.
  r = this->link({"--oformat", "elf32-bigarm-nacl", "--print-output-format"});
  EXPECT_EQ("elf32-bigarm-nacl\n", r.out);
  r = this->link({"-m", "armelfb", "--print-output-format"});
  EXPECT_EQ("elf32-bigarm\n", r.out);
  r = this->link({"-m", "armelf_nacl", "--print-output-format"});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos,
	    r.err.find("unrecognized emulation armelf_nacl")) << r.err;
}

// Which inputs become objects, and which take part in the merge.
TEST_F(Arm, InputObjectKinds)
{
  this->build("main.o", "flags 0x05000000\n"
	      "section .text progbits flags=ax align=4 hex=00f020e3\n"
	      "symbol _start type=func section=.text bind=global\n");
  struct Case
  {
    const char* type;
    bool just_symbols;
    const char* message;
  };
  const Case cases[] =
  {
    { "2", false, "error: e.o: unsupported ELF file type 2" },
    { "4", false, "error: e.o: unsupported ELF file type 4" },
    { "2", true, nullptr },
  };
  for (const Case& c : cases)
    {
      SCOPED_TRACE(c.type);
      this->build("e.o", std::string("type ") + c.type + "\n"
		  "flags 0x05000000\n"
		  "section .data progbits flags=aw addr=0x40000 "
		  "hex=01000000\n"
		  "symbol ext type=object section=.data value=0x40000 "
		  "bind=global\n");
      std::vector<std::string> args = {"-o", "x", "main.o"};
      args.push_back(c.just_symbols ? "--just-symbols=e.o" : "e.o");
      Result r = this->link(args);
      if (c.message == nullptr)
	EXPECT_EQ(0, r.status) << r.err;
      else
	{
	  EXPECT_EQ(1, r.status);
	  EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
	}
    }

  // An object with only string tables and an empty symbol table is left
  // out of the merge; with one symbol it takes part.
  this->build("empty.o", "flags 0x02000000\nnosymtab\n");
  Result r = this->link({"-o", "x", "empty.o", "main.o"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(0x05000000u, Host_image(this->path("x")).flags & 0xff000000);
  this->build("one.o", "flags 0x02000000\n"
	      "symbol one value=1 section=abs bind=global\n");
  r = this->link({"-o", "x", "one.o", "main.o"});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos,
	    r.err.find("Source object main.o has EABI version 5 but output "
		       "has EABI version 2."))
    << r.err;

  // A shared object's attributes come from its last attributes section.
  const std::string v1 = hex_of(attributes_section(tag(6, 1)));
  const std::string v7 = hex_of(attributes_section(tag(6, 10)));
  for (bool last_is_v4 : {true, false})
    {
      this->with_attributes("m.o", tag(6, 11));
      this->build("two.so", "type 3\nflags 0x05000000\n"
		  "section .ARM.attributes 0x70000003 hex="
		  + (last_is_v4 ? v7 : v1) + "\n"
		  "section .ARM.attributes 0x70000003 hex="
		  + (last_is_v4 ? v1 : v7) + "\n");
      r = this->link({"-o", "x", "-e", "m.o_sym", "m.o", "two.so"});
      EXPECT_EQ(last_is_v4 ? 1 : 0, r.status) << r.err;
      EXPECT_EQ(last_is_v4,
		r.err.find("two.so: conflicting CPU architectures 11/1")
		!= std::string::npos)
	<< r.err;
    }

  // Two attributes sections: the first is kept, the second reported.
  this->build("two.o", "flags 0x05000000\n"
	      "section .text progbits flags=ax hex=00f020e3\n"
	      "section .ARM.attributes 0x70000003 hex="
	      + hex_of(attributes_section(tag(6, 10))) + "\n"
	      "section .ARM.attributes 0x70000003 hex="
	      + hex_of(attributes_section(tag(6, 1))) + "\n");
  r = this->link({"-o", "x", "main.o", "two.o"});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.err.find("error: two.o: more than one "
					  "attributes section"))
    << r.err;
}

// Local Thumb functions reach the output with bit 0 set; other functions
// keep their values.
TEST_F(Arm, LocalThumbFunctions)
{
  this->build("t.o", "flags 0x05000000\n"
	      "section .text progbits flags=ax align=4 "
	      "hex=00f020e300f020e300f020e300f020e3\n"
	      "symbol tfunc type=13 value=4 section=.text bind=local\n"
	      "symbol even type=func value=8 section=.text bind=local\n"
	      "symbol odd type=func value=13 section=.text bind=local\n"
	      "symbol $d value=12 section=.text bind=local\n"
	      "symbol $d.foo value=12 section=.text bind=local\n"
	      "symbol $data value=12 section=.text bind=local\n"
	      "symbol $x value=12 section=.text bind=local\n"
	      "symbol _start type=func section=.text bind=global\n");
  Result r = this->link({"-o", "t", "t.o"});
  ASSERT_EQ(0, r.status) << r.err;
  Host_image img(this->path("t"));
  const uint64_t text = img.sections[".text"].addr;
  EXPECT_EQ(text + 5, img.symbols["tfunc"]);
  EXPECT_EQ(text + 8, img.symbols["even"]);
  EXPECT_EQ(text + 13, img.symbols["odd"]);
}

// The registration of EXIDX sections and its messages.
TEST_F(Arm, ExidxRegistrationMessages)
{
  struct Case
  {
    const char* what;
    std::string description;
    const char* message;
    int status;
  };
  const std::string text =
    "flags 0x05000000\n"
    "section .text progbits flags=ax align=4 hex=00f020e3\n";
  const std::string start =
    "symbol _start type=func section=.text bind=global\n";
  const Case cases[] =
  {
    { "invalid link",
      text + "section .ARM.exidx 0x70000001 flags=0x82 link=99 "
      "hex=0000000001000000\n" + start,
      "error: EXIDX section .ARM.exidx(2) links to invalid section 99 in "
      "x.o", 1 },
    { "two sections, one text",
      text + "section .ARM.exidx 0x70000001 flags=0x82 link=.text "
      "hex=0000000001000000\n"
      "section .ARM.exidx.b 0x70000001 flags=0x82 link=.text "
      "hex=0000000001000000\n" + start,
      "error: EXIDX sections .ARM.exidx.b(3) and .ARM.exidx(2) both link "
      "to text section.text(1) in x.o", 1 },
    { "non-allocated text",
      text + "section .note.x progbits hex=00\n"
      "section .ARM.exidx 0x70000001 flags=0x82 link=.note.x "
      "hex=0000000001000000\n" + start,
      "error: EXIDX section .ARM.exidx(3) links to non-allocated section "
      ".note.x(2)  in x.o", 1 },
    { "non-executable text",
      text + "section .rodata progbits flags=a hex=00000000\n"
      "section .ARM.exidx 0x70000001 flags=0x82 link=.rodata "
      "hex=0000000001000000\n" + start,
      "warning: EXIDX section .ARM.exidx(3) links to non-executable "
      "section .rodata(2) in x.o", 0 },
    { "no SHF_LINK_ORDER",
      text + "section .ARM.exidx 0x70000001 flags=a link=.text "
      "hex=0000000001000000\n" + start,
      "warning: SHF_LINK_ORDER not set in EXIDX section .ARM.exidx of x.o",
      0 },
    // Linked through its first PREL31 relocation: to section 5.
    { "deferred",
      "flags 0x05000000\nfill 3\n"
      "section .text progbits flags=ax align=4 hex=00f020e3\n"
      "section .rodata progbits flags=a hex=00000000\n"
      "section .ARM.exidx 0x70000001 flags=0x82 hex=0000000001000000\n"
      "symbol .rodata type=section section=.rodata bind=local\n"
      "symbol .text type=section section=.text bind=local\n"
      "relkind rel\n"
      "reloc .ARM.exidx 4 .text 42\n"
      "reloc .ARM.exidx 0 - 42\n"
      "reloc .ARM.exidx 0 .rodata 42\n"
      "reloc .ARM.exidx 0 .text 42\n" + start,
      "warning: EXIDX section .ARM.exidx(6) links to non-executable "
      "section .rodata(5) in x.o", 0 },
    { "deferred without a relocation",
      text + "section .ARM.exidx 0x70000001 flags=0x82 "
      "hex=0000000001000000\n" + start,
      "error: EXIDX section .ARM.exidx(2) links to invalid section 0 in "
      "x.o", 1 },
  };
  for (const Case& c : cases)
    {
      SCOPED_TRACE(c.what);
      this->build("x.o", c.description);
      Result r = this->link({"-o", "x", "x.o"});
      EXPECT_EQ(c.status, r.status) << r.err;
      EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
    }
}

// The kit's objects, start files and libraries read cleanly: a program
// linked against the C and C++ libraries, the start files given for
// their symbols.
TEST_F(Arm, KitInputsReadCleanly)
{
  NEED_CLANG();
  const cross::Target& t = armhf();
  const std::string lib = t.libdir;
  if (korvo::testing::read_file(lib + "/libc.so.6").empty())
    GTEST_SKIP() << "no " << lib << "/libc.so.6";
  const std::string start = this->as(t, "start", start_s);
  std::vector<std::string> args = {"-o", "dyn", start};
  for (const char* f : {"crt1.o", "crti.o", "crtn.o"})
    args.push_back("--just-symbols=" + lib + "/" + f);
  args.push_back(lib + "/libc.so.6");
  args.push_back(lib + "/libstdc++.so.6");
  Result r = this->link(args);
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  Host_image img(this->path("dyn"));
  EXPECT_EQ(0x05000400u, img.flags);
  std::map<int, std::string> tags =
    parse_body(attributes_body(img.contents(".ARM.attributes")));
  EXPECT_EQ("1", tags[28]);
}

// C programs of ARM and of Thumb objects, and C++ programs of either
// that throw and catch, link dynamic and PIE against the kit's libraries and run;
// their calls go through the standard PLT, whose GOT words all hold the
// PLT's address.
TEST_F(Arm, ProgramsRun)
{
  const cross::Target& t = armhf();
  NEED_RUN(t);
  const std::string a = this->cc(t, "hello.c", varn_test::hello_c);
  const std::string ap = this->cc(t, "hello-pie.c", varn_test::hello_c,
				  false, {"-fpie"});
  const std::string th = this->cc(t, "hello-t.c", varn_test::hello_c, false,
				  {"--target=thumbv7-linux-gnueabihf",
				   "-fno-optimize-sibling-calls", "-fpie"});
  struct
  {
    cross::Link kind;
    const char* name;
    std::string obj;
  } links[] = {
    {cross::Link::dynamic, "arm-dynamic", a},
    {cross::Link::pie, "arm-pie", ap},
    {cross::Link::dynamic, "thumb-dynamic", th},
    {cross::Link::pie, "thumb-pie", th},
  };
  for (const auto& l : links)
    {
      SCOPED_TRACE(l.name);
      this->link_ok(cross::link_args(t, l.kind, l.name, {l.obj}));
      Result r = this->exec(t, l.name);
      EXPECT_EQ(3, r.status) << r.err;
      EXPECT_EQ("one 21 ok\n", r.out);

      Host_image img(this->path(l.name));
      const Host_section& plt = img.sections[".plt"];
      const std::vector<Rela> slots = relocs(img, ".rel.plt");
      ASSERT_FALSE(slots.empty());
      EXPECT_EQ(20 + 12 * slots.size(), plt.size);
      EXPECT_EQ(0xe52de004u, word_at(img, plt.addr));
      for (const Rela& s : slots)
	{
	  EXPECT_EQ(22u, s.type);
	  EXPECT_EQ(plt.addr, word_at(img, s.offset));
	}
      // _GLOBAL_OFFSET_TABLE_ is the first reserved word, after the GOT
      // entries inside ".got".
      const Host_section& got = img.sections[".got"];
      EXPECT_EQ(slots.front().offset - 12,
		img.symbols["_GLOBAL_OFFSET_TABLE_"]);
      EXPECT_LT(got.addr, slots.front().offset);
      EXPECT_EQ(got.addr + got.size, slots.back().offset + 4);
    }

  const std::string x = this->cc(t, "throw.cc", varn_test::throw_cc, true,
				 {"-fpie"});
  const std::string xt = this->cc(t, "throw-t.cc", varn_test::throw_cc, true,
				  {"--target=thumbv7-linux-gnueabihf",
				   "-fno-optimize-sibling-calls", "-fpie"});
  for (const std::string& o : {x, xt})
    for (cross::Link kind : {cross::Link::dynamic, cross::Link::pie})
      {
	this->link_ok(cross::link_args(t, kind, "throw", {o}, true));
	Result r = this->exec(t, "throw");
	EXPECT_EQ(0, r.status) << r.err;
	EXPECT_EQ("caught deep 3\n", r.out);
      }
}

// Static C programs, whose C library calls its IFUNCs, and a program's
// own IFUNC, called and address-taken, in static and dynamic links: calls
// and addresses go to the IFUNC entry, whose GOT word an IRELATIVE
// relocation fills.
TEST_F(Arm, IfuncProgramsRun)
{
  const cross::Target& t = armhf();
  NEED_RUN(t);
  // The IFUNC and its user are separate objects, so that the assembler
  // keeps every reference to the symbol.
  const char* const own_ifunc =
    "static int five(void) { return 5; }\n"
    "static int (*pick(void))(void) { return five; }\n"
    "int get(void) __attribute__((ifunc(\"pick\")));\n";
  const char* const use_ifunc =
    "#include <stdio.h>\n"
    "#include <string.h>\n"
    "extern int get(void);\n"
    "int (*volatile fp)(void) = get;\n"
    "int main(void)\n"
    "{\n"
    "  char b[16];\n"
    "  memcpy(b, \"abc\", 4);\n"
    "  printf(\"%d %d %d\\n\", get(), fp(), (int)strlen(b));\n"
    "  return fp == get ? 0 : 1;\n"
    "}\n";
  const std::vector<std::string> thumb = {
    "--target=thumbv7-linux-gnueabihf", "-fno-optimize-sibling-calls"};
  const std::string a = this->cc(t, "hello.c", varn_test::hello_c);
  const std::string th = this->cc(t, "hello-t.c", varn_test::hello_c, false,
				  thumb);
  const std::string f = this->cc(t, "own.c", own_ifunc);
  const std::string ft = this->cc(t, "own-t.c", own_ifunc, false, thumb);
  const std::string u = this->cc(t, "use.c", use_ifunc);
  const std::string ut = this->cc(t, "use-t.c", use_ifunc, false, thumb);
  struct
  {
    cross::Link kind;
    const char* name;
    std::vector<std::string> objs;
    const char* out;
    int status;
  } links[] = {
    {cross::Link::static_, "arm-static", {a}, "one 21 ok\n", 3},
    {cross::Link::static_, "thumb-static", {th}, "one 21 ok\n", 3},
    {cross::Link::static_, "own-static", {u, f}, "5 5 3\n", 0},
    {cross::Link::static_, "own-thumb-static", {ut, ft}, "5 5 3\n", 0},
    {cross::Link::dynamic, "own-dynamic", {u, f}, "5 5 3\n", 0},
    {cross::Link::dynamic, "own-thumb-dynamic", {ut, ft}, "5 5 3\n", 0},
    {cross::Link::pie, "own-pie", {u, f}, "5 5 3\n", 0},
  };
  for (const auto& l : links)
    {
      SCOPED_TRACE(l.name);
      this->link_ok(cross::link_args(t, l.kind, l.name, l.objs));
      Result r = this->exec(t, l.name);
      EXPECT_EQ(l.status, r.status) << r.err;
      EXPECT_EQ(l.out, r.out);

      // Each entry's GOT word is the target of one IRELATIVE relocation
      // and holds the resolver's address until it runs.
      Host_image img(this->path(l.name));
      const bool is_static = l.kind == cross::Link::static_;
      const std::vector<Rela> irel = relocs(img, is_static ? ".rel.iplt"
					    : ".rel.dyn");
      const Host_section& iplt = img.sections[".iplt"];
      size_t count = 0;
      for (const Rela& x : irel)
	if (x.type == 160)
	  {
	    ++count;
	    EXPECT_NE(0u, word_at(img, x.offset));
	  }
      EXPECT_EQ(12 * count, iplt.size);
      EXPECT_LT(0u, count);
      if (is_static)
	{
	  EXPECT_EQ(irel.size(), count);
	  const Host_section& rel = img.sections[".rel.iplt"];
	  EXPECT_EQ(rel.addr, img.symbols["__rel_iplt_start"]);
	  EXPECT_EQ(rel.addr + rel.size, img.symbols["__rel_iplt_end"]);
	}
    }

  // A local IFUNC has no entry: its reference is refused, not bound to
  // the resolver.
  const std::string local = this->as(
      t, "local",
      "\t.syntax unified\n"
      "\t.text\n"
      "\t.arm\n"
      "\t.type pick, %function\n"
      "pick:\n"
      "\tbx lr\n"
      "\t.type get, %gnu_indirect_function\n"
      "get:\n"
      "\tbx lr\n"
      "\t.globl _start\n"
      "\t.type _start, %function\n"
      "_start:\n"
      "\tbl get\n"
      "\tsvc #0\n");
  this->expect_error({"-static", "-o", "local", local},
		     "reference to local IFUNC symbol", "local");
}

// A shared library's IFUNC whose address a program without PIC takes is
// a function of another module to the program: its PLT entry is the one
// address, which the library sees too.
TEST_F(Arm, LibraryIfuncAddressRuns)
{
  const cross::Target& t = armhf();
  NEED_RUN(t);
  const std::string lib = this->cc(
      t, "iflib.c",
      "static unsigned a(unsigned x) { return x + 21u; }\n"
      "static unsigned (*res(void))(unsigned) { return a; }\n"
      "unsigned lib_if(unsigned) __attribute__((ifunc(\"res\")));\n"
      "void *lib_if_addr(void) { return (void *)lib_if; }\n",
      false, {"-fPIC"});
  const char* const user =
    "#include <stdio.h>\n"
    "unsigned lib_if(unsigned); void *lib_if_addr(void);\n"
    "int main(void)\n"
    "{\n"
    "  printf(\"%u %d\\n\", lib_if(7u), lib_if_addr() == (void *)lib_if);\n"
    "  return 0;\n"
    "}\n";
  this->link_ok(cross::link_args(t, cross::Link::shared, "libif.so", {lib}));
  const std::vector<std::string> thumb = {"--target=thumbv7-linux-gnueabihf"};
  struct
  {
    const char* name;
    std::vector<std::string> flags;
  } users[] = {{"ifuser", {"-fno-pic"}}, {"ifuser-thumb", thumb}};
  for (const auto& u : users)
    {
      SCOPED_TRACE(u.name);
      const std::string o = this->cc(t, std::string(u.name) + ".c", user,
				     false, u.flags);
      this->link_ok(cross::link_args(t, cross::Link::dynamic, u.name,
				     {o, "libif.so", "-rpath",
				      this->dir_.path()}));
      Result r = this->exec(t, u.name);
      EXPECT_EQ(0, r.status) << r.err;
      EXPECT_EQ("28 1\n", r.out);
    }
}

// A program's own IFUNC whose address it takes, exported by -E or
// because a library it links refers to it: the program, the library
// and dlsym see the one address, its IFUNC entry.
TEST_F(Arm, ExportedOwnIfuncHasOneAddress)
{
  const cross::Target& t = armhf();
  NEED_RUN(t);
  this->expect_exported_ifunc_runs(
      t, varn_test::ifunc_lib_c, {"-fPIC"}, varn_test::ifunc_address_c,
      {{"fexe", cross::Link::dynamic, {"-fno-pic"}, false},
       {"fexe-lib", cross::Link::dynamic, {"-fno-pic", "-DWITH_LIB"}, true},
       {"fpie", cross::Link::pie, {"-fPIE"}, false},
       {"fpie-lib", cross::Link::pie, {"-fPIE", "-DWITH_LIB"}, true}});
}

// A varn-built shared library with general-dynamic, local-dynamic and
// initial-exec accesses, and a PIE with its own thread-local variables
// that uses the library's.
TEST_F(Arm, ThreadLocalLibraryRuns)
{
  const cross::Target& t = armhf();
  NEED_RUN(t);
  const std::string lib = this->cc(
      t, "tlib.c",
      "__thread int gd_var = 5;\n"
      "static __thread int ld_var = 7;\n"
      "__thread int ie_var __attribute__((tls_model(\"initial-exec\")))"
      " = 9;\n"
      "static __thread int ie_local\n"
      "  __attribute__((tls_model(\"initial-exec\"))) = 11;\n"
      "int lib_get(void) { return gd_var + ld_var++; }\n"
      "int lib_ie(void) { return ie_var + ie_local; }\n",
      false, {"-fpic"});
  const std::string user = this->cc(
      t, "tuser.c",
      "#include <stdio.h>\n"
      "extern __thread int gd_var;\n"
      "__thread int own = 40;\n"
      "static __thread int own_local = 2;\n"
      "int lib_get(void); int lib_ie(void);\n"
      "int main(void)\n"
      "{\n"
      "  gd_var += 1;\n"
      "  int a = lib_get();\n"
      "  printf(\"%d %d %d %d %d\\n\", gd_var, a, lib_get(), lib_ie(),\n"
      "         own + own_local++);\n"
      "  return 0;\n"
      "}\n",
      false, {"-fpie"});
  this->link_ok(cross::link_args(t, cross::Link::shared, "libt.so", {lib}));
  this->link_ok(cross::link_args(t, cross::Link::pie, "tuser",
				 {user, "libt.so", "-rpath",
				  this->dir_.path()}));
  Result r = this->exec(t, "tuser");
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("6 13 14 20 42\n", r.out);

  Host_image so(this->path("libt.so"));
  const std::vector<Rela> dyn = relocs(so, ".rel.dyn");
  // The pair of gd_var, the module of the local-dynamic block, and the
  // offsets of both initial-exec variables.
  EXPECT_EQ(2, count_type(dyn, 17));
  EXPECT_EQ(1, count_type(dyn, 18));
  EXPECT_LE(1, count_type(dyn, 19));
}

// Field and branch operations, one relocation each at .text + OFFSET of
// a link with .text at 0x10000, against "f" (absolute unless said): the
// bytes written or the message.
TEST_F(Arm, FieldAndBranchOperations)
{
  struct Case
  {
    const char* what;
    int arch;
    const char* text;
    unsigned offset;
    unsigned type;
    const char* symbol;
    std::vector<std::string> args;
    const char* bytes;
    const char* message;
  };
  const char* const abs = "section=abs type=object";
  const char* const arm_fn = "section=abs type=func value=0x10100";
  const Case cases[] =
  {
    { "ABS8 255", 10, "00000000", 0, 8, "value=0xff", {}, "ff000000", "" },
    { "ABS8 -128", 10, "00000000", 0, 8, "value=0xffffff80", {}, "80000000",
      "" },
    { "ABS8 256", 10, "00000000", 0, 8, "value=0x100", {}, "",
      "relocation overflow in R_ARM_ABS8" },
    { "ABS8 -129", 10, "00000000", 0, 8, "value=0xffffff7f", {}, "",
      "relocation overflow in R_ARM_ABS8" },
    { "THM_ABS5 keeps bit 5", 10, "28680000", 0, 7, "value=4", {},
      "28690000", "" },
    { "THM_JUMP8 addend -256", 10, "80d00000", 0, 103, "value=0x10010", {},
      "88d00000", "" },
    { "THM_JUMP11 addend -2048", 10, "00e40000", 0, 102, "value=0x10010", {},
      "08e40000", "" },
    { "THM_JUMP6", 10, "00b10000", 0, 52, "value=0x10044", {}, "10b30000",
      "" },
    { "THM_JUMP6 0x10004", 10, "00b10000", 0, 52, "value=0x20004", {}, "",
      "relocation overflow in R_ARM_THM_JUMP6" },
    { "THM_PC8", 10, "00480000", 0, 11, "value=0x10040", {}, "10480000", "" },
    { "THM_PC8 0x10004", 10, "00480000", 0, 11, "value=0x20004", {}, "",
      "relocation overflow in R_ARM_THM_PC8" },
    { "MOVW_ABS_NC", 10, "000000e3", 0, 43, "value=0x12345678", {},
      "780605e3", "" },
    { "MOVT_ABS", 10, "000040e3", 0, 44, "value=0x12345678", {}, "340241e3",
      "" },
    { "MOVW_BREL 0x8000", 10, "000000e3", 0, 86, "value=0x8000", {}, "",
      "relocation overflow in R_ARM_MOVW_BREL" },
    { "MOVW_BREL_NC 0x8000", 10, "000000e3", 0, 84, "value=0x8000", {},
      "000008e3", "" },
    { "JUMP19 0xffffe", 10, "00f00080", 0, 51,
      "section=abs type=func value=0x10ffff", {}, "3ff0ffaf", "" },
    { "JUMP19 0x100000", 10, "00f00080", 0, 51,
      "section=abs type=func value=0x110001", {}, "",
      "relocation overflow in R_ARM_THM_JUMP19" },
    { "JUMP19 -0x100000", 10, "00f00080", 0, 51,
      "section=abs type=func value=0xfff10001", {}, "00f40080", "" },
    { "JUMP19 -0x100002", 10, "00f00080", 0, 51,
      "section=abs type=func value=0xfff0ffff", {}, "",
      "relocation overflow in R_ARM_THM_JUMP19" },
    { "JUMP19 to ARM code", 10, "00f00080", 0, 51, arm_fn, {}, "",
      "conditional branch to PLT in THUMB-2 not supported yet." },
    { "JUMP19 to ARM code, opcode", 10, "00f00080", 0, 51, arm_fn, {}, "",
      "unexpected opcode while processing relocation R_ARM_THM_JUMP19" },
    { "CALL to Thumb: BLX", 10, "feffffeb", 0, 28,
      "section=abs type=func value=0x10101", {}, "3e0000fa", "" },
    { "CALL to Thumb: BLX with H", 10, "feffffeb", 0, 28,
      "section=abs type=func value=0x10103", {}, "3e0000fb", "" },
    { "CALL to Thumb on v5TE, through a stub", 4, "feffffeb", 0, 28,
      "section=abs type=func value=0x10101", {},
      "ffffffeb00c09fe51cff2fe101010100", "" },
    { "CALL to Thumb on v5TE without the ARM1176 fix", 4, "feffffeb", 0, 28,
      "section=abs type=func value=0x10101", {"--no-fix-arm1176"},
      "3e0000fa", "" },
    { "THM_CALL to ARM: BLX, bit 1 from the place", 10, "0000fff7feff0000",
      2, 10, arm_fn, {}, "000000f07ee80000", "" },
    { "JUMP24 on a BLX", 10, "000000fa", 0, 29, arm_fn, {}, "",
      "unexpected opcode while processing relocation R_ARM_JUMP24" },
    { "THM_JUMP24 with bit 12 clear", 10, "00f000c0", 0, 30,
      "section=abs type=func value=0x10101", {}, "",
      "unexpected opcode while processing relocation R_ARM_THM_JUMP24" },
    { "weak undefined ARM call, v7", 10, "feffffeb", 0, 28, "bind=weak",
      {"-static"}, "00f020e3", "" },
    { "weak undefined ARM call, v4T", 2, "feffffeb", 0, 28, "bind=weak",
      {"-static"}, "0000a0e1", "" },
    { "weak undefined Thumb call, v7", 10, "fff7feff", 0, 10, "bind=weak",
      {"-static"}, "aff30080", "" },
    { "weak undefined Thumb call, v4T", 2, "fff7feff", 0, 10, "bind=weak",
      {"-static"}, "00e000bf", "" },
    { "ALU_PC_G0 0x1234", 10, "00008fe2", 0, 58, "value=0x11234", {}, "",
      "relocation overflow in R_ARM_ALU_PC_G0" },
    { "ALU_PC_G0_NC 0x1234", 10, "00008fe2", 0, 57, "value=0x11234", {},
      "480d8fe2", "" },
    { "ALU_PC_G1 0x1234", 10, "00008fe2", 0, 60, "value=0x11234", {},
      "34008fe2", "" },
    { "ALU_PC_G0 on a MOV", 10, "0000a0e3", 0, 58, "value=0x10010", {}, "",
      "unexpected opcode while processing relocation R_ARM_ALU_PC_G0" },
    { "V4BX ignored", 10, "13ff2fe1", 0, 40, "value=0", {}, "13ff2fe1", "" },
    { "V4BX BX r3", 10, "13ff2fe1", 0, 40, "value=0", {"--fix-v4bx"},
      "03f0a0e1", "" },
    { "V4BX BX pc", 10, "1fff2fe1", 0, 40, "value=0", {"--fix-v4bx"},
      "0ff0a0e1", "" },
    { "ABS32 to a Thumb function", 10, "00000000", 0, 2,
      "section=abs type=13 value=0x10100", {}, "01010100", "" },
    { "TARGET1 as ABS32", 10, "00000000", 0, 38,
      "section=abs type=13 value=0x10100", {}, "01010100", "" },
    { "ABS32_NOI", 10, "00000000", 0, 55,
      "section=abs type=13 value=0x10100", {}, "00010100", "" },
    { "COPY, scanned", 10, "00000000", 0, 20, "value=0", {}, "",
      "x.o: unexpected reloc 20 in object file" },
    { "SBREL32", 10, "00000000", 0, 9, "value=0", {}, "",
      "cannot relocate unimplemented reloc R_ARM_SBREL32 in object file" },
  };
  for (const Case& c : cases)
    {
      SCOPED_TRACE(c.what);
      std::string symbol = c.symbol;
      if (symbol.find("section=") == std::string::npos
	  && symbol.find("bind=") == std::string::npos)
	symbol = std::string(abs) + " " + symbol;
      if (symbol.find("bind=") == std::string::npos)
	symbol += " bind=global";
      this->arch_object(
	  "x.o", c.arch,
	  std::string("section .text progbits flags=ax align=4 hex=") + c.text
	  + "\nsymbol _start type=func section=.text bind=global\n"
	  "symbol f " + symbol + "\n"
	  "reloc .text " + std::to_string(c.offset) + " f "
	  + std::to_string(c.type) + "\n");
      std::vector<std::string> args = {"-o", "out", "--section-start",
				       ".text=0x10000"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      args.push_back("x.o");
      Result r = this->link(args);
      if (*c.message != '\0')
	{
	  EXPECT_EQ(1, r.status);
	  EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
	  continue;
	}
      ASSERT_EQ(0, r.status) << r.err;
      EXPECT_EQ("", r.err);
      Host_image img(this->path("out"));
      EXPECT_EQ(0x10000u, img.sections[".text"].addr);
      EXPECT_EQ(c.bytes, hex_of(img.contents(".text")));
    }
}

// What scanning makes: GOT entries, PLT entries, relative, GLOB_DAT and
// COPY relocations, in both byte orders; and the standard PLT's words.
TEST_F(Arm, DynamicRelocationsAndPlt)
{
  for (bool be : {false, true})
    {
      SCOPED_TRACE(be ? "big-endian" : "little-endian");
      this->arch_object(
	  "lib.o", 10,
	  "section .text progbits flags=ax align=4 hex="
	  + words({0xe12fff1e}, be) + "\n"
	  "section .data progbits flags=wa align=4 hex=07000000\n"
	  "symbol g type=func section=.text bind=global\n"
	  "symbol d type=object size=4 section=.data bind=global\n", be);
      ASSERT_EQ(0, this->link({"-shared", "-o", "lib.so", "lib.o"}).status);
      // A call to g and to the hidden h, two GOT loads of g through
      // GOT_PREL and TARGET2, the address of d in read-only code; the
      // addresses of a local and of g in data.
      this->arch_object(
	  "x.o", 10,
	  "section .text progbits flags=ax align=4 hex="
	  + words({0xebfffffe, 0xebfffffe, 0, 0, 0}, be) + "\n"
	  "section .data progbits flags=wa align=4 hex=0000000000000000\n"
	  "symbol _start type=func section=.text bind=global\n"
	  "symbol h type=func section=.text value=4 bind=global other=2\n"
	  "symbol l type=object section=.data bind=local\n"
	  "symbol g type=func bind=global\n"
	  "symbol d type=object bind=global\n"
	  "reloc .text 0 g 28\n"
	  "reloc .text 4 h 28\n"
	  "reloc .text 8 g 96\n"
	  "reloc .text 12 g 41\n"
	  "reloc .text 16 d 2\n"
	  "reloc .data 0 l 2\n"
	  "reloc .data 4 g 2\n", be);
      for (bool pie : {false, true})
	{
	  SCOPED_TRACE(pie ? "PIE" : "executable");
	  std::vector<std::string> args = {"-o", "x", "--dynamic-linker",
					   "/lib/ld-linux-armhf.so.3", "x.o",
					   "lib.so"};
	  if (pie)
	    args.insert(args.begin(), "-pie");
	  Result r = this->link(args);
	  ASSERT_EQ(0, r.status) << r.err;
	  EXPECT_EQ("", r.err);
	  Host_image img(this->path("x"));
	  const std::vector<Rela> dyn = relocs(img, ".rel.dyn");
	  const std::vector<Rela> plt = relocs(img, ".rel.plt");
	  // One PLT entry, for g; none for the hidden h.
	  ASSERT_EQ(1u, plt.size());
	  EXPECT_EQ(22u, plt[0].type);
	  // One GOT entry for both GOT loads.
	  EXPECT_EQ(1, count_type(dyn, 21));
	  // d is copied into the executable; a PIE refers to it and to g.
	  EXPECT_EQ(pie ? 0 : 1, count_type(dyn, 20));
	  EXPECT_EQ(pie ? 2 : 0, count_type(dyn, 2));
	  // The local address is relative only in a PIE.
	  EXPECT_EQ(pie ? 1 : 0, count_type(dyn, 23));

	  // A 32-byte PLT; the GOT's PLT part is 16 bytes and its fourth
	  // word holds the PLT's address.
	  const Host_section& pltsec = img.sections[".plt"];
	  EXPECT_EQ(32u, pltsec.size);
	  const uint64_t gotplt = img.symbols["_GLOBAL_OFFSET_TABLE_"];
	  EXPECT_EQ(gotplt + 12, plt[0].offset);
	  EXPECT_EQ(pltsec.addr, word_at(img, gotplt + 12));
	  const uint32_t first[] = {0xe52de004, 0xe59fe004, 0xe08fe00e,
				    0xe5bef008};
	  for (int i = 0; i < 4; ++i)
	    EXPECT_EQ(first[i], word_at(img, pltsec.addr + 4 * i));
	  EXPECT_EQ(gotplt - (pltsec.addr + 16),
		    word_at(img, pltsec.addr + 16));
	  const uint32_t off = gotplt + 12 - (pltsec.addr + 20 + 8);
	  EXPECT_EQ(0xe28fc600 | ((off >> 20) & 0xff),
		    word_at(img, pltsec.addr + 20));
	  EXPECT_EQ(0xe28cca00 | ((off >> 12) & 0xff),
		    word_at(img, pltsec.addr + 24));
	  EXPECT_EQ(0xe5bcf000 | (off & 0xfff), word_at(img, pltsec.addr + 28));
	  // The call to g is a BL to its PLT entry; the call to h reaches h.
	  const uint64_t text = img.sections[".text"].addr;
	  EXPECT_EQ(0xeb000000 | (((pltsec.addr + 20 - text - 8) >> 2)
				  & 0xffffff), word_at(img, text));
	  EXPECT_EQ(0xebfffffeu, word_at(img, text + 4));
	  // GOT_PREL and TARGET2 name the same entry.
	  EXPECT_EQ(word_at(img, text + 8) + text + 8,
		    word_at(img, text + 12) + text + 12);
	}
    }

  // With -z now the whole ".got" is read-only after relocation.
  this->link_ok({"-z", "now", "-z", "relro", "-o", "x",
		 "--dynamic-linker", "/lib/ld-linux-armhf.so.3", "x.o",
		 "lib.so"});
  Host_image img(this->path("x"));
  const Host_section& got = img.sections[".got"];
  bool covered = false;
  for (const auto& ph : img.phdrs)
    if (ph.type == 0x6474e552)
      covered = (ph.vaddr <= got.addr
		 && got.addr + got.size <= ph.vaddr + ph.memsz);
  EXPECT_TRUE(covered);
}

// The NaCl PLT: a 64-byte first entry and 16-byte entries that branch to
// its common tail at byte 44.
TEST_F(Arm, NaclPlt)
{
  this->arch_object(
      "lib.o", 10,
      "section .text progbits flags=ax align=4 hex=1eff2fe1\n"
      "symbol g type=func section=.text bind=global\n");
  ASSERT_EQ(0, this->link({"-shared", "-o", "lib.so", "lib.o"}).status);
  this->arch_object(
      "x.o", 10,
      "section .text progbits flags=ax align=4 hex=feffffeb\n"
      "symbol _start type=func section=.text bind=global\n"
      "symbol g type=func bind=global\n"
      "reloc .text 0 g 28\n");
  this->link_ok({"--oformat", "elf32-littlearm-nacl", "-o", "x",
		 "--dynamic-linker", "/lib/ld-nacl-arm.so.1", "x.o",
		 "lib.so"});
  Host_image img(this->path("x"));
  const Host_section& plt = img.sections[".plt"];
  EXPECT_EQ(80u, plt.size);
  EXPECT_EQ(0u, plt.addr % 16);
  EXPECT_EQ(0xe08cc00fu, word_at(img, plt.addr + 8));
  EXPECT_EQ(0xe50dc004u, word_at(img, plt.addr + 44));
  // b to byte 44: 64 + 12 + 8 - 40.
  EXPECT_EQ(0xeafffff6u, word_at(img, plt.addr + 76));
  const uint64_t gotplt = img.symbols["_GLOBAL_OFFSET_TABLE_"];
  EXPECT_EQ(plt.addr, word_at(img, gotplt + 12));
}

// Thread-local relocations: a static link fills the GOT itself (module 1,
// offsets past the TCB rounded up to the segment's alignment) and local
// exec adds the same; a shared object leaves local exec to its dynamic
// relocation.
TEST_F(Arm, ThreadLocalWords)
{
  for (int align : {16, 4})
    {
      SCOPED_TRACE(align);
      this->arch_object(
	  "t.o", 10,
	  "section .text progbits flags=ax align=4 hex=000000000000000000000000\n"
	  "section .tdata progbits flags=waT align=" + std::to_string(align)
	  + " hex=0000000000000000000000000000000000000000000000000000000000000000"
	  "000000000000000000000000\n"
	  "symbol _start type=func section=.text bind=global\n"
	  "symbol tv type=tls section=.tdata value=0x20 size=4 bind=global\n"
	  "reloc .text 0 tv 107\n"
	  "reloc .text 4 tv 104\n"
	  "reloc .text 8 tv 108\n");
      this->link_ok({"-static", "-o", "t", "t.o"});
      Host_image img(this->path("t"));
      EXPECT_TRUE(relocs(img, ".rel.dyn").empty());
      const uint64_t text = img.sections[".text"].addr;
      const uint32_t tcb = align == 16 ? 16 : 8;
      const uint64_t ie = word_at(img, text) + text;
      EXPECT_EQ(0x20 + tcb, word_at(img, ie));
      const uint64_t gd = word_at(img, text + 4) + text + 4;
      EXPECT_EQ(1u, word_at(img, gd));
      EXPECT_EQ(0x20u, word_at(img, gd + 4));
      EXPECT_EQ(0x20 + tcb, word_at(img, text + 8));
    }

  this->link_ok({"-shared", "-o", "t.so", "t.o"});
  Host_image so(this->path("t.so"));
  EXPECT_EQ(0u, word_at(so, so.sections[".text"].addr + 8));
  EXPECT_EQ(2, count_type(relocs(so, ".rel.dyn"), 19));
}

// GOT-relative values and sections outside the image: BASE_ABS of
// symbol 0 and GOTOFF32 measure from the GOT's PLT part; in a shared
// object an ABS32 against a preemptible symbol is left to its dynamic
// relocation, while a non-allocated section's is applied.
TEST_F(Arm, GotRelativeAndUnallocated)
{
  this->arch_object(
      "x.o", 10,
      "section .text progbits flags=ax align=4 hex=1000000020000000\n"
      "section .data progbits flags=wa align=4 hex=00000000\n"
      "section .note.x progbits hex=00000000\n"
      "symbol _start type=func section=.text bind=global\n"
      "symbol p type=object section=.data bind=global size=4\n"
      "reloc .text 0 - 31\n"
      "reloc .text 4 p 24\n");
  this->link_ok({"-o", "x", "x.o"});
  Host_image img(this->path("x"));
  const uint64_t got_org = img.symbols["_GLOBAL_OFFSET_TABLE_"];
  const uint64_t text = img.sections[".text"].addr;
  EXPECT_EQ(got_org + 0x10, word_at(img, text));
  EXPECT_EQ(img.symbols["p"] + 0x20 - got_org, word_at(img, text + 4));

  this->arch_object(
      "s.o", 10,
      "section .data progbits flags=wa align=4 hex=00000000\n"
      "section .note.x progbits hex=00000000\n"
      "symbol p type=object section=.data bind=global size=4\n"
      "reloc .data 0 p 2\n"
      "reloc .note.x 0 p 2\n");
  this->link_ok({"-shared", "-o", "x.so", "s.o"});
  Host_image so(this->path("x.so"));
  EXPECT_EQ(0u, word_at(so, so.sections[".data"].addr));
  EXPECT_EQ(so.symbols["p"], so.get(so.sections[".note.x"].offset, 4));
}

// Scanning's and application's reports.
TEST_F(Arm, RelocationMessages)
{
  struct Case
  {
    const char* what;
    std::string body;
    std::vector<std::string> args;
    const char* message;
  };
  const std::string text =
    "section .text progbits flags=ax align=4 hex=000000e3000000e3\n"
    "section .note.x progbits hex=00000000\n"
    "symbol _start type=func section=.text bind=global\n"
    "symbol l type=object section=.text bind=local\n"
    "symbol f type=object section=.text bind=global\n";
  const Case cases[] =
  {
    { "local GOT_ABS", text + "reloc .text 0 l 95\n", {},
      "error: x.o: unsupported reloc 95 against local symbol" },
    { "global TLS_DESC", text + "reloc .text 0 f 13\n", {},
      "error: x.o: unsupported reloc 13 against global symbol f" },
    { "global PC24", text + "reloc .text 0 f 1\n", {},
      "error: x.o: unsupported reloc 1 against global symbol f" },
    { "GLOB_DAT", text + "reloc .text 0 f 21\n", {},
      "error: x.o: unexpected reloc 21 in object file" },
    { "COPY outside the image", text + "reloc .note.x 0 f 20\n", {},
      "error: cannot relocate dynamic reloc R_ARM_COPY in object file" },
    { "PC24 outside the image", text + "reloc .note.x 0 f 1\n", {},
      "error: cannot relocate reloc R_ARM_PC24 in object file" },
    { "GOT_PREL outside the image, no GOT", text + "reloc .note.x 0 f 96\n",
      {}, "error: cannot relocate reloc R_ARM_GOT_PREL in object file" },
    { "bad offset", text + "reloc .text 8 f 2\n", {},
      "error: reloc has bad offset 8" },
    { "MOVW_ABS_NC in a shared object, once per section",
      text + "reloc .text 0 f 43\nreloc .text 4 f 43\n", {"-shared"},
      "error: x.o: requires unsupported dynamic reloc R_ARM_MOVW_ABS_NC; "
      "recompile with -fPIC" },
    { "RELA in relocatable output", "relkind rela\n" + text
      + "reloc .text 0 f 2\n", {"-r"},
      "error: x.o: unsupported RELA reloc section" },
    { "RELA", "relkind rela\n" + text + "reloc .text 0 f 2\n", {},
      "error: x.o: unsupported RELA reloc section" },
    { "RELA outside the image", "relkind rela\n" + text
      + "reloc .note.x 0 f 2\n", {},
      "error: x.o: unsupported RELA reloc section" },
  };
  for (const Case& c : cases)
    {
      SCOPED_TRACE(c.what);
      this->arch_object("x.o", 10, c.body);
      std::vector<std::string> args = {"-o", "out"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      args.push_back("x.o");
      Result r = this->link(args);
      EXPECT_EQ(1, r.status);
      const size_t at = r.err.find(c.message);
      EXPECT_NE(std::string::npos, at) << r.err;
      EXPECT_EQ(std::string::npos, r.err.find(c.message, at + 1)) << r.err;
      EXPECT_TRUE(korvo::testing::read_file(this->path("out")).empty());
    }
}

// ARM and Thumb code calling each other through BL turned BLX, and
// calling a weak undefined function, which runs as a NOP: static and
// freestanding, in both byte orders.
TEST_F(Arm, InterworkingAndWeakUndefinedCallsRun)
{
  const char* const source =
    "\t.syntax unified\n"
    "\t.weak missing\n"
    "\t.text\n"
    "\t.arm\n"
    "\t.globl _start\n"
    "\t.type _start, %function\n"
    "_start:\n"
    "\tmov r0, #5\n"
    "\tbl missing\n"
    "\tbl thumb_part\n"
    "\tmov r7, #1\n"
    "\tsvc #0\n"
    "\t.type arm_part, %function\n"
    "arm_part:\n"
    "\tadd r0, r0, #10\n"
    "\tbx lr\n"
    "\t.thumb\n"
    "\t.type thumb_part, %function\n"
    "thumb_part:\n"
    "\tpush {r4, lr}\n"
    "\tadds r0, r0, #2\n"
    "\tbl missing\n"
    "\tbl arm_part\n"
    "\tpop {r4, pc}\n";
  for (const cross::Target* t : {&armhf(), &armeb()})
    {
      SCOPED_TRACE(t->name);
      NEED_RUN(*t);
      const std::string o = this->as(*t, std::string("calls-") + t->name,
				     source);
      this->link_ok({"-static", "-o", "calls", o});
      Result r = this->exec(*t, "calls");
      EXPECT_EQ(17, r.status) << r.err;
    }
}

// Where an ARM B or BL at ADDR of IMG goes.
uint64_t
arm_branch_target(const Host_image& img, uint64_t addr)
{
  const uint32_t insn = img.get_in(img.bytes_at(addr, 4), 0, 4);
  const int32_t off = static_cast<int32_t>(insn << 8) >> 6;
  return addr + 8 + off + (((insn >> 28) == 0xf) ? ((insn >> 23) & 2) : 0);
}

// Where a Thumb-2 BL, BLX or B.W at ADDR of IMG goes.
uint64_t
thumb_branch_target(const Host_image& img, uint64_t addr)
{
  const std::string b = img.bytes_at(addr, 4);
  const uint32_t upper = img.get_in(b, 0, 2), lower = img.get_in(b, 2, 2);
  const uint32_t s = (upper >> 10) & 1;
  const uint32_t i1 = ~((lower >> 13) ^ s) & 1;
  const uint32_t i2 = ~((lower >> 11) ^ s) & 1;
  const uint32_t v = ((s << 24) | (i1 << 23) | (i2 << 22)
		      | ((upper & 0x3ff) << 12) | ((lower & 0x7ff) << 1));
  const int32_t off = static_cast<int32_t>(v << 7) >> 7;
  // A BLX lands on a word.
  if ((lower & 0x1000) == 0)
    return ((addr + 4) & ~3ULL) + off;
  return addr + 4 + off;
}


// Branches that cannot switch instruction set or reach their target go
// through stubs behind their section: the programs run, and each stub
// holds the words of its kind aimed at the branch's target.
TEST_F(Arm, StubsCompleteBranches)
{
  // v4T: neither ARM nor Thumb calls may switch state.
  const char* const v4t = varn_test::v4t_calls_s;
  // v7: jumps cannot switch state, and a call 16 MiB away is too far.
  const char* const v7 =
    "\t.syntax unified\n"
    "\t.arch armv7-a\n"
    "\t.text\n"
    "\t.arm\n"
    "\t.globl _start, helper, afunc, tfunc, farfunc\n"
    "\t.type _start, %function\n"
    "_start:\n"
    "\tmov r0, #1\n"
    "\tbl helper\n"
    "\tmov r7, #1\n"
    "\tsvc #0\n"
    "\t.type helper, %function\n"
    "helper:\n"
    "\tb tfunc\n"
    "\t.type afunc, %function\n"
    "afunc:\n"
    "\tadd r0, r0, #8\n"
    "\tbx lr\n"
    "\t.thumb\n"
    "\t.type tfunc, %function\n"
    "tfunc:\n"
    "\tpush {r4, lr}\n"
    "\tadds r0, r0, #2\n"
    "\tbl farfunc\n"
    "\tpop {r4, lr}\n"
    "\tb.w afunc\n"
    "\t.section .text.far, \"ax\", %progbits\n"
    "\t.space 0x1000400\n"
    "\t.thumb\n"
    "\t.type farfunc, %function\n"
    "farfunc:\n"
    "\tadds r0, r0, #4\n"
    "\tbx lr\n";
  for (const cross::Target* t : {&armhf(), &armeb()})
    {
      SCOPED_TRACE(t->name);
      NEED_RUN(*t);
      const std::string n = t->name;
      this->link_ok({"-static", "-o", "v4t-" + n,
		     this->as(*t, "v4t-" + n, v4t)});
      Result r = this->exec(*t, "v4t-" + n);
      EXPECT_EQ(7, r.status) << r.err;
      Host_image a(this->path("v4t-" + n));
      const uint64_t start = a.symbols["_start"], tfunc = a.symbols["tfunc"];
      const uint64_t afunc = a.symbols["afunc"];
      // ARM to Thumb: ldr ip, [pc]; bx ip; the Thumb address.
      const uint64_t s1 = arm_branch_target(a, start + 4);
      EXPECT_EQ(0, s1 & 3);
      EXPECT_EQ(0xe59fc000u, word_at(a, s1));
      EXPECT_EQ(0xe12fff1cu, word_at(a, s1 + 4));
      EXPECT_EQ(tfunc, word_at(a, s1 + 8));
      // Thumb to ARM near by: bx pc; nop; b afunc.
      const uint64_t s2 = thumb_branch_target(a, (tfunc & ~1ULL) + 4);
      EXPECT_EQ(a.big_endian ? "477846c0" : "7847c046",
		hex_of(a.bytes_at(s2, 4)));
      EXPECT_EQ(afunc, arm_branch_target(a, s2 + 4));

      this->link_ok({"-static", "-o", "v7-" + n,
		     this->as(*t, "v7-" + n, v7)});
      r = this->exec(*t, "v7-" + n);
      EXPECT_EQ(15, r.status) << r.err;
      Host_image b(this->path("v7-" + n));
      // ARM jump to Thumb and Thumb call out of reach: ldr pc, [pc, #-4]
      // and the target's address.
      const uint64_t s3 = arm_branch_target(b, b.symbols["helper"]);
      EXPECT_EQ(0xe51ff004u, word_at(b, s3));
      const uint64_t tf = b.symbols["tfunc"] & ~1ULL;
      EXPECT_EQ(tf | 1, word_at(b, s3 + 4));
      const uint64_t s4 = thumb_branch_target(b, tf + 4);
      EXPECT_EQ(0xe51ff004u, word_at(b, s4));
      EXPECT_EQ(b.symbols["farfunc"], word_at(b, s4 + 4));
      // A Thumb jump to ARM code uses the short Thumb-to-ARM stub.
      const uint64_t s5 = thumb_branch_target(b, tf + 12);
      EXPECT_EQ(b.symbols["afunc"], arm_branch_target(b, s5 + 4));
    }
}

// With interworking veneers a BX becomes a branch to its register's
// veneer, shared by the BXs of the group; BX PC stays MOV PC, PC.
TEST_F(Arm, V4bxInterworkingVeneers)
{
  // mov r0, #7; add r3, pc, #4; bx r3 (to the MOV below); bx pc (never
  // run); mov r7, #1; svc #0.
  const std::string text = "0700a0e304308fe213ff2fe11fff2fe10170a0e3000000ef";
  const cross::Target& t = armhf();
  this->arch_object(
      "v.o", 2,
      "section .text progbits flags=ax align=4 hex=" + text
      + "\nsymbol _start type=func section=.text bind=global\n"
      "reloc .text 8 _start 40\nreloc .text 12 _start 40\n");
  this->link_ok({"-static", "-o", "v", "--fix-v4bx-interworking", "v.o"});
  Host_image img(this->path("v"));
  const uint64_t start = img.symbols["_start"];
  const uint64_t veneer = arm_branch_target(img, start + 8);
  EXPECT_EQ(0xeau, word_at(img, start + 8) >> 24);
  EXPECT_EQ(0xe3130001u, word_at(img, veneer));
  EXPECT_EQ(0x01a0f003u, word_at(img, veneer + 4));
  EXPECT_EQ(0xe12fff13u, word_at(img, veneer + 8));
  EXPECT_EQ(0xe1a0f00fu, word_at(img, start + 12));
  NEED_RUN(t);
  Result r = this->exec(t, "v");
  EXPECT_EQ(7, r.status) << r.err;
}

// The two halfwords of a Thumb-2 B.W (BASE 0x9000), BL (0xd000) or BLX
// (0xc000) going OFF bytes from its address plus 4.
std::vector<uint16_t>
thumb_branch(uint16_t base, int32_t off)
{
  const uint32_t s = off < 0 ? 1 : 0;
  const uint32_t j1 = ((off >> 23) & 1) ^ s ^ 1;
  const uint32_t j2 = ((off >> 22) & 1) ^ s ^ 1;
  return {static_cast<uint16_t>(0xf000 | (s << 10) | ((off >> 12) & 0x3ff)),
	  static_cast<uint16_t>(base | (j1 << 13) | (j2 << 11)
				| ((off >> 1) & 0x7ff))};
}

// A B<COND>.W going OFF bytes from its address plus 4.
std::vector<uint16_t>
thumb_bcond(uint32_t cond, int32_t off)
{
  const uint32_t s = off < 0 ? 1 : 0;
  return {static_cast<uint16_t>(0xf000 | (s << 10) | (cond << 6)
				| ((off >> 12) & 0x3f)),
	  static_cast<uint16_t>(0x8000 | (((off >> 18) & 1) << 13)
				| (((off >> 19) & 1) << 11)
				| ((off >> 1) & 0x7ff))};
}

// SIZE bytes of Thumb NOPs with the halfwords of AT at their offsets, in
// hex of the byte order.
std::string
thumb_code(uint32_t size, const std::map<uint32_t, std::vector<uint16_t>>& at,
	   bool big_endian)
{
  std::vector<uint16_t> h(size / 2, 0xbf00);
  for (const auto& p : at)
    for (size_t i = 0; i < p.second.size(); ++i)
      h[p.first / 2 + i] = p.second[i];
  std::string bytes;
  for (uint16_t v : h)
    {
      const char lo = static_cast<char>(v & 0xff);
      const char hi = static_cast<char>(v >> 8);
      bytes += big_endian ? std::string{hi, lo} : std::string{lo, hi};
    }
  return hex_of(bytes);
}

// Thumb-2 branches whose first halfword ends a page, after a 32-bit
// instruction that is no branch and with a target in that page, go
// through Cortex-A8 veneers; the others stay. The section starts a page,
// so offsets are page offsets.
TEST_F(Arm, CortexA8BranchesAtPageEnds)
{
  const std::vector<uint16_t> add_w = {0xf100, 0x0001};
  const std::vector<uint16_t> nops = {0xbf00, 0xbf00};
  struct Case
  {
    const char* name;
    std::vector<uint16_t> before;	// at 0xffa
    std::vector<uint16_t> branch;	// at 0xffe
    std::string symbols;		// beside $t at 0 and _start
    std::string relocs;
    enum { none, b, bl, blx, bcond, reloc_stub, nop } veneer;
    uint32_t cond_halfword;		// the b_cond veneer's first
  };
  const Case cases[] = {
    {"bl after add.w", add_w, thumb_branch(0xd000, 0x800 - 0x1002), "",
     "", Case::bl, 0},
    {"b.w after add.w", add_w, thumb_branch(0x9000, 0x800 - 0x1002), "",
     "", Case::b, 0},
    {"after a 16-bit instruction", nops, thumb_branch(0xd000, -0x802), "",
     "", Case::none, 0},
    {"after a branch", thumb_branch(0x9000, 0),
     thumb_branch(0xd000, -0x802), "", "", Case::none, 0},
    {"target in the next page", add_w, thumb_branch(0xd000, 0x10), "", "",
     Case::none, 0},
    {"bne.w", add_w, thumb_bcond(1, -0x802), "", "", Case::bcond, 0xd101},
    {"blt.w", add_w, thumb_bcond(0xb, -0x802), "", "", Case::bcond, 0xdb01},
    {"arm span", add_w, thumb_branch(0xd000, -0x802), "$a", "", Case::none,
     0},
    {"$d", add_w, thumb_branch(0xd000, -0x802), "$d", "", Case::none, 0},
    {"$d.foo", add_w, thumb_branch(0xd000, -0x802), "$d.foo", "",
     Case::none, 0},
    {"$data", add_w, thumb_branch(0xd000, -0x802), "$data", "", Case::bl,
     0},
    {"$x", add_w, thumb_branch(0xd000, -0x802), "$x", "", Case::bl, 0},
    // A B.W to ARM code needs a relocation stub, which already moves it.
    {"relocation stub", add_w, thumb_branch(0x9000, -4), "",
     "reloc .text 0xffe afunc 30\n", Case::reloc_stub, 0},
    // A BL to ARM code becomes a BLX to an ARM veneer.
    {"blx switch", add_w, thumb_branch(0xd000, -4), "",
     "reloc .text 0xffe afunc 10\n", Case::blx, 0},
    // A call of an undefined weak symbol becomes a NOP and stays one.
    {"weak undefined", add_w, thumb_branch(0xd000, -4), "",
     "symbol w bind=weak section=undef\nreloc .text 0xffe w 10\n",
     Case::nop, 0},
  };
  for (bool big_endian : {false, true})
    for (const Case& c : cases)
      {
	SCOPED_TRACE(std::string(c.name) + (big_endian ? " msb" : " lsb"));
	std::string body
	  = ("section .text progbits flags=ax align=4096 hex="
	     + thumb_code(0x1010, {{0xffa, c.before}, {0xffe, c.branch}},
			  big_endian)
	     + "\nsymbol $t section=.text value=0 bind=local\n"
	     "symbol _start type=func section=.text value=1 bind=global\n"
	     "symbol afunc type=func section=.text value=0x802 "
	     "bind=global\n");
	const std::string mark = c.symbols;
	if (mark == "$a")
	  body = ("section .text progbits flags=ax align=4096 hex="
		  + thumb_code(0x1010, {{0xffa, c.before}, {0xffe, c.branch}},
			       big_endian)
		  + "\nsymbol $a section=.text value=0 bind=local\n"
		  "symbol _start type=func section=.text value=1 "
		  "bind=global\n");
	else if (!mark.empty())
	  body += "symbol " + mark + " section=.text value=0xf00 bind=local\n";
	body += c.relocs;
	const std::string n = std::string("a8-") + (big_endian ? "b" : "l");
	this->arch_object(n + ".o", 10, body, big_endian);
	this->link_ok({"-static", "--fix-cortex-a8", "-o", n, n + ".o"});
	Host_image img(this->path(n));
	const uint64_t base = img.symbols["_start"] & ~1ULL;
	ASSERT_EQ(0u, base & 0xfff);
	const uint64_t at = base + 0xffe;
	const uint64_t to = thumb_branch_target(img, at);
	const std::string b = img.bytes_at(at, 4);
	const uint32_t upper = img.get_in(b, 0, 2);
	const uint32_t lower = img.get_in(b, 2, 2);
	switch (c.veneer)
	  {
	  case Case::none:
	    EXPECT_EQ(hex_of(img.bytes_at(at, 4)),
		      thumb_code(4, {{0, c.branch}}, big_endian));
	    break;
	  case Case::b:
	  case Case::bl:
	    // The branch keeps its kind and reaches a B.W to the target.
	    EXPECT_EQ(c.branch[1] & 0xd000, lower & 0xd000);
	    EXPECT_GE(to, base + 0x1010);
	    EXPECT_EQ(0x9000u, img.get_in(img.bytes_at(to, 4), 2, 2) & 0xd000);
	    EXPECT_EQ(base + 0x800, thumb_branch_target(img, to));
	    break;
	  case Case::bcond:
	    {
	      // A B.W to b<cond> +2; b.w back; b.w to the target.
	      EXPECT_EQ(0xf000u, upper & 0xf800);
	      EXPECT_EQ(0x9000u, lower & 0xd000);
	      EXPECT_GE(to, base + 0x1010);
	      EXPECT_EQ(c.cond_halfword,
			img.get_in(img.bytes_at(to, 2), 0, 2));
	      EXPECT_EQ(base + 0x1002, thumb_branch_target(img, to + 2));
	      EXPECT_EQ(base + 0x800, thumb_branch_target(img, to + 6));
	      break;
	    }
	  case Case::blx:
	    {
	      EXPECT_EQ(0xc000u, lower & 0xd000);
	      EXPECT_EQ(0u, to & 3);
	      EXPECT_GE(to, base + 0x1010);
	      EXPECT_EQ(base + 0x800, arm_branch_target(img, to));
	      break;
	    }
	  case Case::nop:
	    EXPECT_EQ(thumb_code(4, {{0, {0xf3af, 0x8000}}}, big_endian),
		      hex_of(b));
	    break;
	  case Case::reloc_stub:
	    // bx pc; nop; b afunc.
	    EXPECT_EQ(0x4778u, img.get_in(img.bytes_at(to, 2), 0, 2));
	    EXPECT_EQ(base + 0x800, arm_branch_target(img, to + 4));
	    break;
	  }
      }

  // The 10 bytes of a conditional veneer, then a BX veneer on a word.
  this->arch_object(
      "a8bx.o", 10,
      "section .text progbits flags=ax align=4096 hex="
      + thumb_code(0x1010, {{0xffa, add_w}, {0xffe, thumb_bcond(1, -0x802)}},
		   false)
      + "\nsection .text.arm progbits flags=ax align=4 hex=13ff2fe1\n"
      "symbol $t section=.text value=0 bind=local\n"
      "symbol $a section=.text.arm value=0 bind=local\n"
      "symbol _start type=func section=.text value=1 bind=global\n"
      "symbol bx3 type=func section=.text.arm value=0 bind=global\n"
      "reloc .text.arm 0 _start 40\n");
  this->link_ok({"-static", "--fix-cortex-a8", "--fix-v4bx-interworking",
		 "-o", "a8bx", "a8bx.o"});
  Host_image img(this->path("a8bx"));
  const uint64_t veneer
    = thumb_branch_target(img, (img.symbols["_start"] & ~1ULL) + 0xffe);
  EXPECT_EQ(veneer + 12, arm_branch_target(img, img.symbols["bx3"]));
  EXPECT_EQ(0xe3130001u, word_at(img, veneer + 12));
}

// Code that the veneers serve runs: a BL at a page end returns behind
// itself, and a BNE.W at the next page end reaches both ways.
TEST_F(Arm, CortexA8VeneersRun)
{
  const std::string head =
    "\t.syntax unified\n"
    "\t.arch armv7-a\n"
    "\t.text\n"
    "\t.thumb\n"
    "\t.p2align 12\n"
    "\t.globl _start\n"
    "\t.type _start, %function\n"
    "_start:\n"
    "\tmovs r0, #0\n"
    "\tb.w 1f\n"
    "\t.type func, %function\n"
    "func:\n"
    "\tadds r0, r0, #3\n"
    "\tbx lr\n"
    "\t.org 0xffa\n"
    "1:\n"
    "\tadd.w r0, r0, #1\n"
    "\tbl func\n"
    "\tb.w 2f\n"
    "back:\n"
    "\tadds r0, r0, #16\n"
    "\tmovs r7, #1\n"
    "\tsvc #0\n"
    "\t.org 0x1ff6\n"
    "2:\n";
  // r0 is 4 here: 36 + 16 when the branch falls through, 20 when taken.
  const struct
  {
    const char* cmp;
    int status;
  } runs[] = {{"\tcmp.w r0, #4\n", 52}, {"\tcmp.w r0, #5\n", 20}};
  for (const cross::Target* t : {&armhf(), &armeb()})
    for (const auto& run : runs)
      {
	SCOPED_TRACE(std::string(t->name) + run.cmp);
	NEED_RUN(*t);
	const std::string n = std::string("a8run-") + t->name
			      + std::to_string(run.status);
	const std::string src = head + run.cmp
				+ "\tnop.w\n"
				  "\tbne.w back\n"
				  "\tadds r0, r0, #32\n"
				  "\tb.w back\n";
	const std::string obj = this->as(*t, n, src);
	this->link_ok({"-static", "--fix-cortex-a8", "-o", n, obj});
	Result r = this->exec(*t, n);
	EXPECT_EQ(run.status, r.status) << r.err;
	Host_image img(this->path(n));
	const uint64_t base = img.symbols["_start"] & ~1ULL;
	const uint64_t bl = thumb_branch_target(img, base + 0xffe);
	EXPECT_EQ(img.symbols["func"] & ~1ULL, thumb_branch_target(img, bl));
	const uint64_t bne = thumb_branch_target(img, base + 0x1ffe);
	EXPECT_EQ(0xd101u, img.get_in(img.bytes_at(bne, 2), 0, 2));
	// The veneers in branch order: the BL's four bytes first.
	EXPECT_EQ(bl + 4, bne);
	// Without the fix the branches stay where they are.
	this->link_ok({"-static", "--no-fix-cortex-a8", "-o", n + "-no", obj});
	Host_image plain(this->path(n + "-no"));
	EXPECT_EQ(plain.symbols["func"] & ~1ULL,
		  thumb_branch_target(plain, base + 0xffe));
      }
}

// An executable section that crosses a page without mapping symbols
// cannot be scanned; the link says so and goes on.
TEST_F(Arm, CortexA8SectionWithoutMappingSymbols)
{
  this->arch_object(
      "nomap.o", 10,
      "section .text progbits flags=ax align=4096 hex="
      + thumb_code(0x1010, {{0xffa, {0xf100, 0x0001}},
			    {0xffe, thumb_branch(0xd000, -0x802)}}, false)
      + "\nsymbol _start type=func section=.text value=1 bind=global\n");
  Result r = this->link({"-static", "--fix-cortex-a8", "-o", "nomap",
			 "nomap.o"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos,
	    r.err.find("cannot scan executable section 2 of nomap.o for "
		       "Cortex-A8 erratum because it has no mapping "
		       "symbols.")) << r.err;
  Host_image img(this->path("nomap"));
  const uint64_t base = img.symbols["_start"] & ~1ULL;
  EXPECT_EQ(base + 0x800, thumb_branch_target(img, base + 0xffe));
}

// What the stub scan makes of unusual targets: a branch into a discarded
// COMDAT copy goes through the kept copy from a debugging-named section
// and to 0 from others; a branch to a section of merged strings is an
// error; a PLT entry is ARM code.
TEST_F(Arm, StubScanTargets)
{
  // The group of signature "sig" with the Thumb function f; sections 2
  // and 3 after the attributes.
  const std::string group =
    "section .group group link=.symtab info=SIG hex=0100000003000000\n"
    "section .text.f progbits flags=axG align=4 hex=70470000\n"
    "symbol f type=func section=.text.f value=1 bind=local\n";
  auto with_sig = [&](const std::string& index)
  {
    std::string g = group;
    g.replace(g.find("SIG"), 3, index);
    return g;
  };
  // ARM v4T: BLs to Thumb code need stubs.
  this->arch_object("kept.o", 2,
		    with_sig("3")
		    + "section .text progbits flags=ax align=4 "
		      "hex=0700a0e30170a0e3000000ef\n"
		      "symbol _start type=func section=.text bind=global\n"
		      "symbol sig section=.text.f bind=global\n");
  this->arch_object("dropped.o", 2,
		    with_sig("2")
		    + "section .stab.code progbits flags=ax align=4 "
		      "hex=feffffeb\n"
		      "section .text.b progbits flags=ax align=4 "
		      "hex=feffffeb\n"
		      "symbol sig section=.text.f bind=global\n"
		      "reloc .stab.code 0 f 28\nreloc .text.b 0 f 28\n");
  Result r = this->link({"-static", "-o", "comdat", "kept.o", "dropped.o"});
  EXPECT_EQ(0, r.status) << r.err;
  const std::string warning = "warning: relocation refers to discarded "
			      "section";
  const size_t w = r.err.find(warning);
  EXPECT_NE(std::string::npos, w) << r.err;
  EXPECT_EQ(std::string::npos, r.err.find(warning, w + 1)) << r.err;
  Host_image img(this->path("comdat"));
  const uint64_t kept_f = img.sections[".text"].addr;
  // ldr ip, [pc]; bx ip; the kept f, then the same to 0.
  const uint64_t s1 = arm_branch_target(img, img.sections[".stab.code"].addr);
  EXPECT_EQ(0xe59fc000u, word_at(img, s1));
  EXPECT_EQ(kept_f | 1, word_at(img, s1 + 8));
  const uint64_t s2 = arm_branch_target(img, kept_f + 16);
  EXPECT_EQ(0xe59fc000u, word_at(img, s2));
  EXPECT_EQ(1u, word_at(img, s2 + 8));

  this->arch_object(
      "merged.o", 2,
      "section .text progbits flags=ax align=4 hex=feffffeb\n"
      "section .rodata.str progbits flags=aMS entsize=1 hex=6162630000\n"
      "symbol l type=section section=.rodata.str bind=local\n"
      "symbol _start type=func section=.text bind=global\n"
      "reloc .text 0 l 28\n");
  this->expect_error({"-static", "-o", "merged", "merged.o"},
		     "error: merged.o: cannot handle branch to local 1 in a "
		     "merged section .rodata.str", "merged");

  // A Thumb BL to a library function reaches its PLT entry through a
  // Thumb-to-ARM stub.
  this->arch_object("lib.o", 2,
		    "section .text progbits flags=ax align=4 hex=1eff2fe1\n"
		    "symbol libf type=func section=.text bind=global\n");
  this->link_ok({"-shared", "-o", "lib.so", "lib.o"});
  this->arch_object(
      "caller.o", 2,
      "section .text progbits flags=ax align=4 hex=fff7feff7047\n"
      "symbol _start type=func section=.text value=1 bind=global\n"
      "symbol libf type=func bind=global section=undef\n"
      "reloc .text 0 libf 10\n");
  this->link_ok({"-o", "caller", "caller.o", "lib.so"});
  Host_image c(this->path("caller"));
  const uint64_t stub = thumb_branch_target(c, c.symbols["_start"] & ~1ULL);
  EXPECT_EQ("7847c046", hex_of(c.bytes_at(stub, 4)));
  const Host_section plt = c.sections[".plt"];
  const uint64_t entry = arm_branch_target(c, stub + 4);
  EXPECT_GE(entry, plt.addr + 20);
  EXPECT_LT(entry, plt.addr + plt.size);
}

// Callers and callees more than 32 MiB (ARM) and 16 MiB (Thumb-2) apart,
// both ways, run through long-branch stubs: absolute ones in a static
// program, position-independent ones in a PIE.
TEST_F(Arm, LongBranchStubsRun)
{
  const char* const far_s =
    "\t.syntax unified\n"
    "\t.arch armv7-a\n"
    "\t.text\n"
    "\t.arm\n"
    "\t.globl _start\n"
    "\t.type _start, %function\n"
    "_start:\n"
    "\tmov r0, #0\n"
    "\tbl far_arm\n"
    "\tbl thumb_caller\n"
    "\tmov r7, #1\n"
    "\tsvc #0\n"
    "\t.type near_arm, %function\n"
    "near_arm:\n"
    "\tadd r0, r0, #2\n"
    "\tbx lr\n"
    "\t.thumb\n"
    "\t.type thumb_caller, %function\n"
    "thumb_caller:\n"
    "\tpush {r4, lr}\n"
    "\tbl far_thumb\n"
    "\tpop {r4, pc}\n"
    "\t.type near_thumb, %function\n"
    "near_thumb:\n"
    "\tadds r0, r0, #8\n"
    "\tbx lr\n"
    "\t.section .text.pad, \"ax\", %progbits\n"
    "\tnop\n"
    "\t.space 0x2000100\n"
    "\t.section .text.far, \"ax\", %progbits\n"
    "\t.arm\n"
    "\t.type far_arm, %function\n"
    "far_arm:\n"
    "\tpush {r4, lr}\n"
    "\tadd r0, r0, #1\n"
    "\tbl near_arm\n"
    "\tpop {r4, pc}\n"
    "\t.thumb\n"
    "\t.type far_thumb, %function\n"
    "far_thumb:\n"
    "\tpush {r4, lr}\n"
    "\tadds r0, r0, #4\n"
    "\tbl near_thumb\n"
    "\tpop {r4, pc}\n";
  struct Link
  {
    const cross::Target* t;
    bool pie;
  };
  for (const Link& l : {Link{&armhf(), false}, Link{&armeb(), false},
			Link{&armhf(), true}})
    {
      const std::string n = std::string("far-") + l.t->name
			    + (l.pie ? "-pie" : "");
      SCOPED_TRACE(n);
      NEED_RUN(*l.t);
      const std::string obj = this->as(*l.t, n, far_s);
      if (l.pie)
	this->link_ok({"-pie", "--dynamic-linker", l.t->dynamic_linker, "-o",
		       n, obj});
      else
	this->link_ok({"-static", "-o", n, obj});
      Result r = this->exec(*l.t, n);
      EXPECT_EQ(15, r.status) << r.err;
      Host_image img(this->path(n));
      const uint64_t start = img.symbols["_start"];
      const uint64_t far_arm = img.symbols["far_arm"];
      const uint64_t far_thumb = img.symbols["far_thumb"] & ~1ULL;
      const uint64_t near_arm = img.symbols["near_arm"];
      ASSERT_GT(far_arm - start, 0x2000000u);
      // ARM to ARM, forwards and backwards.
      for (const uint64_t bl : {start + 4, far_arm + 8})
	{
	  const uint64_t stub = arm_branch_target(img, bl);
	  const uint64_t to = bl == start + 4 ? far_arm : near_arm;
	  if (l.pie)
	    {
	      // ldr ip, [pc]; add pc, pc, ip; the distance from the add.
	      EXPECT_EQ(0xe59fc000u, word_at(img, stub));
	      EXPECT_EQ(0xe08ff00cu, word_at(img, stub + 4));
	      EXPECT_EQ(to, (stub + 12 + word_at(img, stub + 8)) & 0xffffffff);
	    }
	  else
	    {
	      EXPECT_EQ(0xe51ff004u, word_at(img, stub));
	      EXPECT_EQ(to, word_at(img, stub + 4));
	    }
	}
      // Thumb to Thumb: the BL becomes a BLX to an ARM stub.
      const uint64_t caller = img.symbols["thumb_caller"] & ~1ULL;
      for (const uint64_t bl : {caller + 2, far_thumb + 4})
	{
	  const uint64_t stub = thumb_branch_target(img, bl);
	  const uint64_t to = (bl == caller + 2
			       ? far_thumb : img.symbols["near_thumb"] & ~1ULL);
	  EXPECT_EQ(0u, stub & 3);
	  if (l.pie)
	    {
	      // ldr ip, [pc, #4]; add ip, pc, ip; bx ip; the distance.
	      EXPECT_EQ(0xe59fc004u, word_at(img, stub));
	      EXPECT_EQ(0xe12fff1cu, word_at(img, stub + 8));
	      EXPECT_EQ(to | 1,
			(stub + 12 + word_at(img, stub + 12)) & 0xffffffff);
	    }
	  else
	    {
	      EXPECT_EQ(0xe51ff004u, word_at(img, stub));
	      EXPECT_EQ(to | 1, word_at(img, stub + 4));
	    }
	}
    }
}

// An ARMv4T PIE with ARM and Thumb calls runs through the
// position-independent v4T stubs.
TEST_F(Arm, V4tPieStubsRun)
{
  const char* const v4t = varn_test::v4t_calls_s;
  const cross::Target& t = armhf();
  NEED_RUN(t);
  this->link_ok({"-pie", "--dynamic-linker", t.dynamic_linker, "-o",
		 "v4t-pie", this->as(t, "v4t-pie", v4t)});
  Result r = this->exec(t, "v4t-pie");
  EXPECT_EQ(7, r.status) << r.err;
  Host_image img(this->path("v4t-pie"));
  const uint64_t tfunc = img.symbols["tfunc"] & ~1ULL;
  // ARM to Thumb: ldr ip, [pc, #4]; add ip, pc, ip; bx ip; the distance.
  const uint64_t s1 = arm_branch_target(img, img.symbols["_start"] + 4);
  EXPECT_EQ(0xe59fc004u, word_at(img, s1));
  EXPECT_EQ(0xe08fc00cu, word_at(img, s1 + 4));
  EXPECT_EQ(tfunc | 1, (s1 + 12 + word_at(img, s1 + 12)) & 0xffffffff);
  // Thumb to ARM: bx pc; nop; ldr ip, [pc]; add pc, ip, pc; the distance.
  const uint64_t s2 = thumb_branch_target(img, tfunc + 4);
  EXPECT_EQ("7847c046", hex_of(img.bytes_at(s2, 4)));
  EXPECT_EQ(0xe59fc000u, word_at(img, s2 + 4));
  EXPECT_EQ(0xe08cf00fu, word_at(img, s2 + 8));
  EXPECT_EQ(img.symbols["afunc"],
	    (s2 + 16 + word_at(img, s2 + 12)) & 0xffffffff);
}

// Seven 1 MiB code sections, each with an ARM call to Thumb code that
// needs a v4T stub: every call reaches the one stub of its group's table,
// which follows the group's owner.
TEST_F(Arm, StubGroups)
{
  std::string src =
    "\t.syntax unified\n"
    "\t.arch armv4t\n"
    "\t.eabi_attribute 6, 2\n";
  for (int i = 1; i <= 7; ++i)
    {
      const std::string n = std::to_string(i);
      src += "\t.section .text.s" + n + ", \"ax\", %progbits\n"
	     "\t.arm\n\t.globl s" + n + "\n\t.type s" + n + ", %function\n"
	     "s" + n + ":\n\tbl tfunc\n";
      if (i == 1)
	src += "\t.thumb\n\t.globl tfunc\n\t.type tfunc, %function\n"
	       "tfunc:\n\tbx lr\n";
      src += "\t.org 0x100000\n";
    }
  const struct
  {
    std::vector<std::string> args;
    std::vector<int> owners;	// of s1 to s7
  } cases[] = {
    {{}, {3, 3, 3, 3, 3, 3, 7}},
    {{"--stub-group-size=-1"}, {3, 3, 3, 6, 6, 6, 7}},
    {{"--fix-cortex-a8"}, {3, 3, 3, 6, 6, 6, 7}},
    {{"--fix-cortex-a8", "--stub-group-size=65536"}, {1, 2, 3, 4, 5, 6, 7}},
  };
  const std::string obj = this->as(armhf(), "groups", src);
  for (const auto& c : cases)
    {
      std::vector<std::string> args = {"--stats", "-static", "-e", "s1",
				       "-o", "g", obj};
      args.insert(args.end(), c.args.begin(), c.args.end());
      SCOPED_TRACE(c.args.empty() ? "default" : c.args.back());
      Result r = this->link(args);
      EXPECT_EQ(0, r.status) << r.err;
      // A pass publishes only the first table that grew.
      const size_t tables
	= std::set<int>(c.owners.begin(), c.owners.end()).size();
      EXPECT_NE(std::string::npos,
		r.err.find("relaxation passes: " + std::to_string(tables + 1)
			   + "\n")) << r.err;
      Host_image img(this->path("g"));
      for (int i = 1; i <= 7; ++i)
	{
	  const uint64_t owner = img.symbols["s" + std::to_string(c.owners[i - 1])];
	  const uint64_t stub
	    = arm_branch_target(img, img.symbols["s" + std::to_string(i)]);
	  EXPECT_EQ(owner + 0x100000, stub) << "s" << i;
	  EXPECT_EQ(0xe59fc000u, word_at(img, stub));
	}
    }
}

// The stubs of one table: relocation stubs take their offsets as they
// are added (12, 8 and 8 bytes at 0, 12 and 20), then the Cortex-A8
// veneer (10 bytes, at 28) and the BX veneer on the next word (40); the
// table of 52 bytes starts at the owner's end rounded up to its
// alignment. An owner of 6 bytes aligned on 2 gets the table's
// alignment, the table at +8 and 24 bytes in all.
TEST_F(Arm, StubTableLayout)
{
  auto arm = [](uint32_t w, bool be) {
    return be ? std::vector<uint16_t>{static_cast<uint16_t>(w >> 16),
				      static_cast<uint16_t>(w)}
	      : std::vector<uint16_t>{static_cast<uint16_t>(w),
				      static_cast<uint16_t>(w >> 16)};
  };
  const std::vector<uint16_t> bl = {0xf7ff, 0xfffe}, b_w = {0xf7ff, 0xbffe};
  for (bool be : {false, true})
    {
      SCOPED_TRACE(be ? "msb" : "lsb");
      // ARM: bl tfunc; afunc: bx lr; afunc2: bx lr; bx r3. Thumb at 0x10:
      // bl afunc; b.w afunc2; a BNE.W at a page end.
      this->arch_object(
	  "t.o", 2,
	  "section .text progbits flags=ax align=4096 hex="
	  + thumb_code(0x1010, {{0, arm(0xebfffffe, be)},
				{4, arm(0xe12fff1e, be)},
				{8, arm(0xe12fff1e, be)},
				{12, arm(0xe12fff13, be)},
				{0x10, bl}, {0x14, b_w},
				{0xffa, {0xf100, 0x0001}},
				{0xffe, thumb_bcond(1, -0x802)}}, be)
	  + "\nsymbol $a section=.text value=0 bind=local\n"
	  "symbol $t section=.text value=0x10 bind=local\n"
	  "symbol _start type=func section=.text value=0 bind=global\n"
	  "symbol afunc type=func section=.text value=4 bind=global\n"
	  "symbol afunc2 type=func section=.text value=8 bind=global\n"
	  "symbol tfunc type=func section=.text value=0x11 bind=global\n"
	  "reloc .text 0 tfunc 28\nreloc .text 12 _start 40\n"
	  "reloc .text 0x10 afunc 10\nreloc .text 0x14 afunc2 30\n", be);
      this->link_ok({"-static", "--fix-cortex-a8", "--fix-v4bx-interworking",
		     "-o", "t", "t.o"});
      Host_image img(this->path("t"));
      const Host_section text = img.sections[".text"];
      const uint64_t table = text.addr + 0x1010;
      EXPECT_EQ(0x1010u + 52, text.size);
      EXPECT_EQ(table, arm_branch_target(img, text.addr));
      EXPECT_EQ(0xe59fc000u, word_at(img, table));
      EXPECT_EQ(table + 12, thumb_branch_target(img, text.addr + 0x10));
      EXPECT_EQ(table + 20, thumb_branch_target(img, text.addr + 0x14));
      EXPECT_EQ(0x4778u, img.get_in(img.bytes_at(table + 20, 2), 0, 2));
      EXPECT_EQ(table + 28, thumb_branch_target(img, text.addr + 0xffe));
      EXPECT_EQ(0xd101u, img.get_in(img.bytes_at(table + 28, 2), 0, 2));
      EXPECT_EQ(table + 40, arm_branch_target(img, text.addr + 12));
      EXPECT_EQ(0xe3130001u, word_at(img, table + 40));

      // Thumb: bl afunc; b.w afunc2; bx lr (10 bytes); then the owner:
      // bx lr; two nops.
      this->arch_object(
	  "o.o", 2,
	  "section .text.a progbits flags=ax align=4 hex="
	  + thumb_code(8, {{0, arm(0xe12fff1e, be)}, {4, arm(0xe12fff1e, be)}},
		       be)
	  + "\nsection .text.t progbits flags=ax align=2 hex="
	  + thumb_code(10, {{0, bl}, {4, b_w}, {8, {0x4770}}}, be)
	  + "\nsection .text.o progbits flags=ax align=2 hex="
	  + thumb_code(6, {{0, {0x4770}}}, be)
	  + "\nsymbol afunc type=func section=.text.a value=0 bind=global\n"
	  "symbol afunc2 type=func section=.text.a value=4 bind=global\n"
	  "symbol _start type=func section=.text.t value=1 bind=global\n"
	  "symbol owner type=func section=.text.o value=1 bind=global\n"
	  "reloc .text.t 0 afunc 10\nreloc .text.t 4 afunc2 30\n", be);
      this->link_ok({"-static", "-o", "o", "o.o"});
      Host_image o(this->path("o"));
      const uint64_t owner = o.symbols["owner"] & ~1ULL;
      const Host_section otext = o.sections[".text"];
      EXPECT_EQ(0u, owner & 3);
      EXPECT_EQ(otext.addr + otext.size, owner + 24);
      const uint64_t start = o.symbols["_start"] & ~1ULL;
      EXPECT_EQ(owner + 8, thumb_branch_target(o, start));
      EXPECT_EQ(owner + 16, thumb_branch_target(o, start + 4));
    }
}

// Without stubs relaxation takes one pass. Empty sections open no group:
// an output section of empty code sections has no stub table.
TEST_F(Arm, RelaxationPassWithoutStubs)
{
  const std::string plain = this->arch_object(
      "plain.o", 2,
      "section .text progbits flags=ax align=4 hex=0700a0e30170a0e3000000ef\n"
      "section .empty progbits flags=ax align=4\n"
      "section .empty.b progbits flags=ax align=4\n"
      "section .text.e progbits flags=ax align=4\n"
      "symbol _start type=func section=.text bind=global\n");
  Result r = this->link({"--stats", "-static", "-o", "plain", plain});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("relaxation passes: 1\n"))
    << r.err;
  EXPECT_NE(std::string::npos,
	    r.err.find("stub tables: 1, relocation stubs: 0, "
		       "Cortex-A8 stubs: 0\n")) << r.err;
}

// Branches to local labels (as clang writes them) and to section symbols
// (as other assemblers do) take the instruction set of the mapping
// symbols at their target: an ARM BL to Thumb code becomes a BLX, a
// Thumb BL to Thumb code stays a BL. The programs run, linked directly
// and after a relocatable link.
TEST_F(Arm, BranchesToLabelsAndSectionsRun)
{
  // _start: bl 40 (Thumb); switch to Thumb; bl 2 (Thumb); exit 42.
  const char* const source =
    "\t.syntax unified\n"
    "\t.section .text.a, \"ax\", %progbits\n"
    "\t.arm\n"
    "\t.globl _start\n"
    "\t.type _start, %function\n"
    "_start:\n"
    "\tbl .Lt40\n"
    "\tmov r4, r0\n"
    "\tadr r1, tpart + 1\n"
    "\tbx r1\n"
    "\t.thumb\n"
    "\t.type tpart, %function\n"
    "tpart:\n"
    "\tbl .Lt2\n"
    "\tadds r0, r0, r4\n"
    "\tmovs r7, #1\n"
    "\tsvc #0\n"
    "\t.section .text.b, \"ax\", %progbits\n"
    "\t.thumb\n"
    "\tnop\n"
    "\tnop\n"
    ".Lt40:\tmovs r0, #40\n"
    "\tbx lr\n"
    ".Lt2:\tmovs r0, #2\n"
    "\tbx lr\n";
  // The same program with relocations against the section symbol of
  // .text.b, whose offsets the instructions hold; MAPPED: with the
  // mapping symbol of .text.b.
  auto sections = [&](const std::string& name, bool mapped)
  {
    return this->arch_object(
	name, 10,
	"section .text.a progbits flags=ax align=4 hex="
	+ words({0xebffffff, 0xe1a04000, 0xe28f1001, 0xe12fff11}, false)
	+ thumb_code(12, {{0, thumb_branch(0xd000, 4)},
			  {4, {0x1900, 0x2701, 0xdf00}}}, false) + "\n"
	"section .text.b progbits flags=ax align=4 hex="
	+ thumb_code(12, {{4, {0x2028, 0x4770, 0x2002, 0x4770}}}, false)
	+ "\n"
	"symbol .text.b type=section section=.text.b bind=local\n"
	"symbol $a section=.text.a value=0 bind=local\n"
	"symbol $t section=.text.a value=16 bind=local\n"
	+ (mapped ? "symbol $t section=.text.b value=0 bind=local\n" : "")
	+ "symbol _start type=func section=.text.a value=0 bind=global\n"
	"reloc .text.a 0 .text.b 28\n"
	"reloc .text.a 16 .text.b 10\n");
  };
  struct Input
  {
    const cross::Target* t;
    std::string obj;
  };
  std::vector<Input> inputs;
  for (const cross::Target* t : {&armhf(), &armeb()})
    if (korvo::testing::cross::missing(*t).empty())
      inputs.push_back({t, this->as(*t, std::string("labels-") + t->name,
				    source)});
  if (korvo::testing::cross::missing(armhf()).empty())
    inputs.push_back({&armhf(), sections("sections.o", true)});
  if (inputs.empty())
    GTEST_SKIP() << korvo::testing::cross::missing(armhf());
  for (const Input& in : inputs)
    {
      SCOPED_TRACE(in.obj);
      this->link_ok({"-static", "-o", "direct", in.obj});
      this->link_ok({"-r", "-o", "partial.o", in.obj});
      this->link_ok({"-static", "-o", "after-r", "partial.o"});
      for (const char* out : {"direct", "after-r"})
	{
	  SCOPED_TRACE(out);
	  Result r = this->exec(*in.t, out);
	  EXPECT_EQ(42, r.status) << r.err;
	  if (in.t->big_endian)
	    continue;
	  Host_image img(this->path(out));
	  const uint64_t start = img.symbols["_start"];
	  // BLX (H takes bit 1 of the target).
	  EXPECT_EQ(0x7du, img.get_in(img.bytes_at(start, 4), 0, 4) >> 25);
	  EXPECT_EQ(0xd000u,
		    img.get_in(img.bytes_at(start + 18, 2), 0, 2) & 0xd000);
	}
    }

  // Without a mapping symbol at the target, a branch to a section keeps
  // its instruction.
  this->link_ok({"-static", "-o", "unmapped", sections("unmapped.o", false)});
  Host_image img(this->path("unmapped"));
  const uint64_t start = img.symbols["_start"];
  EXPECT_EQ(0xebu, img.get_in(img.bytes_at(start, 4), 0, 4) >> 24);
  EXPECT_EQ(0xd000u, img.get_in(img.bytes_at(start + 18, 2), 0, 2) & 0xd000);
  // .text.b follows the 28 bytes of .text.a.
  EXPECT_EQ(start + 28 + 8, thumb_branch_target(img, start + 16));
}

// Weak references into a library given under --as-needed that nothing
// else needs read 0, in ARM and Thumb code, position-dependent and in a
// PIE; kept or needed, the library's definitions are reached.
TEST_F(Arm, WeakReferencesIntoDroppedLibrary)
{
  const cross::Target& t = *cross::find("armhf");
  NEED_RUN(t);
  const std::string thumb = "--target=thumbv7-linux-gnueabihf";
  this->expect_weak_import_runs(
      t, {{"arm", cross::Link::dynamic, {"-fno-pic"}},
	  {"arm-pie", cross::Link::pie, {"-fPIE"}},
	  {"thumb", cross::Link::dynamic, {"-fno-pic", thumb}},
	  {"thumb-pie", cross::Link::pie, {"-fPIE", thumb}}});
}

// Position-dependent ARM and Thumb code reaching a library's protected
// data or taking a protected function's address, and local-exec code
// reaching its thread-local variable, fail to link; the other forms run.
TEST_F(Arm, ProtectedAndThreadLocalImports)
{
  for (const char* name : {"armhf", "thumb"})
    {
      const cross::Target& t = *cross::find(name);
      NEED_RUN(t);
      this->expect_protected_import_runs(t, "R_ARM_TLS_LE32");
    }
}

} // End anonymous namespace.
