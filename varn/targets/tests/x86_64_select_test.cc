// Choosing the x86-64 and x32 targets: the NaCl note, the FreeBSD OS/ABI
// byte and the output-format names, and the code fill each variant
// writes.  Each case runs in a child, as a link chooses its target once.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "elf-builder.h"
#include "host_elf.h"
#include "korvo-run.h"
#include "link_helpers.h"
#include "target-select.h"

namespace
{

using namespace varn_test;

// The output-format name the selectors give for the link's target.
std::string
format_name()
{
  const Target* target = &parameters->target();
  for (Target_selector* p = target_selectors; p != NULL; p = p->next())
    {
      const char* name = p->target_bfd_name(target);
      if (name != NULL)
	return name;
    }
  return "";
}

// A note section holding NOTES (hex), as the first bytes of the section.
std::string
note_section(const std::string& notes)
{ return "section .note.nacl note flags=a align=4 hex=" + notes + "\n"; }

// namesz 5, descsz 7, type 1, "NaCl\0" and three bytes, then ABI and NUL.
const std::string nacl_x86_64 =
  "05000000" "07000000" "01000000" "4e61436c00000000" "7838362d363400" "00";
const std::string nacl_x86_32 =
  "05000000" "07000000" "01000000" "4e61436c00000000" "7838362d333200" "00";
const std::string gnu_note =
  "04000000" "00000000" "03000000" "474e5500";

TEST(X86_64_select, ByInput)
{
  struct Case
  {
    const char* name;
    std::string description;
    const char* format;
    uint64_t text;
    int osabi;
  };
  const std::vector<Case> cases = {
    {"plain", "", "elf64-x86-64", 0x400000, 0},
    {"freebsd", "osabi 9\n", "elf64-x86-64-freebsd", 0x400000, 9},
    {"nacl", note_section(nacl_x86_64), "elf64-x86-64-nacl", 0x20000, 0},
    {"nacl-other-abi", note_section(nacl_x86_32), "elf64-x86-64", 0x400000,
     0},
    {"nacl-second-note", note_section(gnu_note + nacl_x86_64),
     "elf64-x86-64", 0x400000, 0},
    {"nacl-short-section", note_section(nacl_x86_64.substr(0, 54)),
     "elf64-x86-64", 0x400000, 0},
    {"x32", "class 32\n", "elf32-x86-64", 0x400000, 0},
    {"x32-freebsd", "class 32\nosabi 9\n", "elf32-x86-64-freebsd", 0x400000,
     9},
    {"x32-nacl", "class 32\n" + note_section(nacl_x86_64),
     "elf32-x86-64-nacl", 0x20000, 0},
  };
  korvo::testing::TempDir dir("varn-x86-select");
  for (const Case& c : cases)
    {
      SCOPED_TRACE(c.name);
      std::string path = dir.file(std::string(c.name) + ".o");
      ASSERT_TRUE(korvo_test::write_elf_object(
	  path, c.description + "section .text progbits flags=ax hex=c3\n"));
      IN_LINK(({}), {
	Object* obj = object_of(path);
	ASSERT_NE(nullptr, obj);
	const Target& target = parameters->target();
	EXPECT_EQ(c.format, format_name());
	EXPECT_EQ(c.text, target.default_text_segment_address());
	EXPECT_EQ(c.osabi, static_cast<int>(target.osabi()));
	EXPECT_EQ(c.text == 0x20000, target.isolate_execinstr());
      });
    }
}

TEST(X86_64_select, ByOutputFormatName)
{
  struct Case
  {
    const char* name;
    int size;
    uint64_t text;
    int osabi;
  };
  const Case cases[] = {
    {"elf64-x86-64", 64, 0x400000, 0},
    {"elf64-x86-64-freebsd", 64, 0x400000, 9},
    {"elf64-x86-64-nacl", 64, 0x20000, 0},
    {"elf32-x86-64", 32, 0x400000, 0},
    {"elf32-x86-64-freebsd", 32, 0x400000, 9},
    {"elf32-x86-64-nacl", 32, 0x20000, 0},
  };
  for (const Case& c : cases)
    {
      SCOPED_TRACE(c.name);
      IN_LINK(({}), {
	Target* target = select_target_by_bfd_name(c.name);
	ASSERT_NE(nullptr, target);
	set_parameters_target(target);
	EXPECT_EQ(c.name, format_name());
	EXPECT_EQ(c.size, target->get_size());
	EXPECT_EQ(c.text, target->default_text_segment_address());
	EXPECT_EQ(c.osabi, static_cast<int>(target->osabi()));
      });
    }

  // Each selector offers its name, the FreeBSD name, then the NaCl one;
  // the emulations are the plain one, then the NaCl one.
  IN_LINK(({}), {
    std::vector<const char*> names, emulations;
    supported_target_names(&names);
    supported_emulation_names(&emulations);
    std::string all, ems;
    for (const char* n : names)
      all += std::string(n) + " ";
    for (const char* n : emulations)
      ems += std::string(n) + " ";
    EXPECT_NE(std::string::npos,
	      all.find("elf64-x86-64 elf64-x86-64-freebsd elf64-x86-64-nacl "))
      << all;
    EXPECT_NE(std::string::npos,
	      all.find("elf32-x86-64 elf32-x86-64-freebsd elf32-x86-64-nacl "))
      << all;
    EXPECT_NE(std::string::npos, ems.find("elf_x86_64 elf_x86_64_nacl "))
      << ems;
    EXPECT_NE(std::string::npos,
	      ems.find("elf32_x86_64 elf32_x86_64_nacl ")) << ems;
  });
}

// The fill of every length up to 16 and beyond; NaCl fills with 90.
TEST(X86_64_select, CodeFill)
{
  const char* const want[] = {
    "",
    "90",
    "6690",
    "0f1f00",
    "0f1f4000",
    "0f1f440000",
    "660f1f440000",
    "0f1f8000000000",
    "0f1f840000000000",
    "660f1f840000000000",
    "662e0f1f840000000000",
    "66662e0f1f840000000000",
    "6666662e0f1f840000000000",
    "666666662e0f1f840000000000",
    "66666666662e0f1f840000000000",
    "6666666666662e0f1f840000000000",
  };
  IN_LINK(({}), {
    Target* target = select_target_by_bfd_name("elf64-x86-64");
    ASSERT_NE(nullptr, target);
    for (int n = 0; n < 16; ++n)
      EXPECT_EQ(want[n], hex_of(target->code_fill(n))) << n;
    EXPECT_EQ("e90b000000" "9090909090909090909090",
	      hex_of(target->code_fill(16)));
    std::string fill = target->code_fill(100);
    EXPECT_EQ(100u, fill.size());
    EXPECT_EQ("e95f000000", hex_of(fill.substr(0, 5)));
    EXPECT_EQ(std::string(95, '\x90'), fill.substr(5));
  });
  IN_LINK(({}), {
    Target* target = select_target_by_bfd_name("elf32-x86-64-nacl");
    ASSERT_NE(nullptr, target);
    EXPECT_EQ(std::string(15, '\x90'), target->code_fill(15));
    EXPECT_EQ(std::string(16, '\x90'), target->code_fill(16));
  });
}

// An object whose split-stack code may say so.
class Split_relobj : public Test_relobj
{
 public:
  Split_relobj()
    : Test_relobj("split.o", NULL)
  { }

  using Test_relobj::set_has_no_split_stack;
};

// A split-stack function calling code without split stack: its prologue
// asks for more stack, and __morestack becomes __morestack_non_split.
TEST(X86_64_select, SplitStackPrologues)
{
  struct Case
  {
    const char* name;
    std::string prologue;
    size_t fnsize;
    const char* want;
    bool renamed;
  };
  const std::string compare("\x64\x48\x3b\x24\x25\x70\x00\x00\x00", 9);
  const std::vector<Case> cases = {
    // cmp %fs:0x70,%rsp becomes stc and an 8-byte no-op.
    {"compare", compare, 20, "f90f1f840000000000", true},
    {"compare-short", compare, 9, "64483b242570000000", false},
    // lea -0x100(%rsp),%r10 / %r11: the displacement drops by 0x4000.
    {"lea-r10", std::string("\x4c\x8d\x94\x24\x00\xff\xff\xff", 8), 20,
     "4c8d942400bfffff", true},
    {"lea-r11", std::string("\x4c\x8d\x9c\x24\x00\xff\xff\xff", 8), 20,
     "4c8d9c2400bfffff", true},
    {"other", std::string("\x55\x48\x89\xe5\x90\x90\x90\x90\x90", 9),
     20, "554889e59090909090", false},
  };
  for (const Case& c : cases)
    {
      SCOPED_TRACE(c.name);
      IN_LINK(({"x.o"}), {
	Target* target = select_target_by_bfd_name("elf64-x86-64");
	ASSERT_NE(nullptr, target);
	set_parameters_target(target);
	Split_relobj obj;
	std::string view = c.prologue + std::string(16, '\xcc');
	std::string from, to;
	Stderr_capture capture;
	target->calls_non_split(&obj, 3, 0, c.fnsize,
				reinterpret_cast<unsigned char*>(&view[0]),
				view.size(), &from, &to);
	EXPECT_EQ(c.want, hex_of(view.substr(0, c.prologue.size())));
	EXPECT_EQ(c.renamed ? "__morestack" : "", from);
	EXPECT_EQ(c.renamed ? "__morestack_non_split" : "", to);
	std::string err = capture.text();
	if (c.renamed)
	  EXPECT_EQ("", err);
	else
	  EXPECT_EQ("varn: error: split.o: failed to match split-stack "
		    "sequence at section 3 offset 0\n", err);

	// An object marked as free of split-stack code says nothing.
	if (!c.renamed)
	  {
	    obj.set_has_no_split_stack(true);
	    Stderr_capture quiet;
	    target->calls_non_split(&obj, 3, 0, c.fnsize,
				    reinterpret_cast<unsigned char*>(&view[0]),
				    view.size(), &from, &to);
	    EXPECT_EQ("", quiet.text());
	  }
      });
    }
}

} // End anonymous namespace.
