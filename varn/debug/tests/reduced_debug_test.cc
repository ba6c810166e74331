// --strip-debug-non-line: one DIE per unit with renumbered abbreviations,
// the line tables still read by our line reader, and the cases that
// leave both sections unreduced.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dwarf_bytes.h"
#include "dwarf_reader.h"
#include "elf-builder.h"
#include "elf_sections.h"
#include "korvo-run.h"
#include "link_helpers.h"

namespace
{

using namespace varn;
using korvo::testing::run_program;
using Result = korvo::testing::run_result_t;
using varn_test::Dwarf_bytes;
using varn_test::elf_sections;

// Checks what --strip-debug-non-line leaves of the debug sections, on objects compiled with gcc
// and on sections written byte by byte. One test links the same gcc objects with and without the
// option, wraps the debug sections of both outputs in small objects and compares what the linker's
// own readers see there. The table-driven test builds units and abbreviation tables, links each
// case as a single object and compares the output as hex text, which keeps failures readable.
// Every linking test works in the temporary directory of its fixture, so inputs must be written
// there before the link and outputs read after it.
std::string
hex_of(const std::string& bytes)
{
  Dwarf_bytes b;
  b.b.assign(bytes.begin(), bytes.end());
  return b.hex();
}

// The roots of every unit of a .debug_info, as our reader sees them.
struct Root
{
  std::string name;
  // Comes from the abbreviation the DIE uses, so it shows whether the renumbered abbreviation was
  // rewritten as childless.
  bool has_children;
};

// Collects one Root for each compilation unit that the base class visits during parse(). It never
// descends from the root, so a root whose children were removed is read the same way as a full
// one.
class Root_reader : public Dwarf_info_reader
{
 public:
  using Dwarf_info_reader::Dwarf_info_reader;

  std::vector<Root> roots;

 protected:
  void
  visit_compilation_unit(off_t, off_t, Dwarf_die* root)
  {
    // A root without a name gives NULL, and building a std::string from NULL is undefined, so a
    // visible placeholder is stored instead.
    const char* name = root->name();
    this->roots.push_back({name == NULL ? "(null)" : name,
			   root->has_children()});
  }
};

class Reduced_debug : public ::testing::Test
{
 protected:
  // Returns void because the ASSERT macros return from the function they stand in. A failed
  // compile therefore ends only this helper; the calling test goes on and fails at its link.
  void
  compile(const std::string& name, const std::string& source)
  {
    this->dir_.write(name + ".c", source);
    korvo::testing::run_options_t o;
    // Running gcc inside the directory lets it take the bare file name, which then becomes the
    // unit name the tests expect, such as "s.c".
    o.cwd = this->dir_.path();
    Result r = run_program("/usr/bin/gcc",
			   {"-c", "-O0", "-gdwarf-4", "-ffreestanding",
			    "-fno-pic", "-fno-asynchronous-unwind-tables",
			    "-fno-stack-protector", name + ".c", "-o",
			    name + ".o"},
			   "", o);
    ASSERT_EQ(0, r.status) << r.err;
  }

  Result
  varn(const std::vector<std::string>& args)
  {
    return varn_test::run_varn(this->dir_, args);
  }

  // An object (no relocations) holding the debug sections of OUTPUT, for
  // our readers.
  std::string
  debug_object(const std::string& output)
  {
    // The sections are taken from a linked output, where addresses and offsets are already final;
    // that is why the wrapper object can do without relocations. Its .text is only a placeholder,
    // and the line tables keep the addresses of the real link.
    auto s = elf_sections(this->dir_.file(output));
    std::string desc = "section .text progbits flags=ax size=0x10 hex=00\n";
    for (const char* n : {".debug_info", ".debug_abbrev", ".debug_line",
			  ".debug_str"})
      if (s.count(n))
	desc += std::string("section ") + n + " progbits hex="
		+ hex_of(s[n]) + "\n";
    std::string path = this->dir_.file(output + "-debug.o");
    // EXPECT rather than ASSERT, since this function returns a value and ASSERT can only be used
    // where the function returns void.
    EXPECT_TRUE(korvo_test::write_elf_object(path, desc));
    return path;
  }

  korvo::testing::TempDir dir_{"varn-reduced"};
};

// Two units of a program: each keeps its top DIE only (no children),
// abbreviations renumbered 1 and 2; the line tables map every address
// of .text to the same line as in the full link; the program runs.
TEST_F(Reduced_debug, HostProgram)
{
  // The program checks itself: two(3) is one(3) * 2 = 8, so r - 8 is 0, and system call 60, exit
  // on x86-64 Linux, ends it with status 0. There is no C library to return to, hence the direct
  // system call.
  this->compile("s",
		"extern int two(int);\n"
		"void _start(void)\n"
		"{\n"
		"  int r = two(3);\n"
		"  __asm__ volatile(\"syscall\" : : \"a\"(60L),\n"
		"                   \"D\"((long) r - 8) : \"rcx\", \"r11\");\n"
		"  for (;;) ;\n"
		"}\n");
  this->compile("h",
		"int g;\n"
		"int one(int x)\n"
		"{\n"
		"  return x + 1;\n"
		"}\n"
		"int two(int x)\n"
		"{\n"
		"  g = x;\n"
		"  return one(x) * 2;\n"
		"}\n");
  Result full = this->varn({"-o", "full", "s.o", "h.o"});
  ASSERT_EQ(0, full.status) << full.err;
  Result r = this->varn({"--strip-debug-non-line", "-o", "red", "s.o",
			 "h.o"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  EXPECT_EQ(0, run_program(this->dir_.file("red"), {}).status);

  std::map<std::string, uint64_t> addrs;
  auto sections = elf_sections(this->dir_.file("red"), &addrs);
  EXPECT_EQ(0u, sections.count(".debug_aranges"));
  // Reduced abbreviations: codes 1 and 2, compile units without
  // children, one table.
  const std::string& abbrev = sections[".debug_abbrev"];
  // Ensures that the substr and back calls below have bytes to look at: three for the start of the
  // first entry and one for the closing zero.
  ASSERT_LE(4u, abbrev.size());
  // Code 1, tag 0x11 (compile unit), no children. The explicit length is needed because the
  // literal holds a zero byte that would otherwise end the string.
  EXPECT_EQ(std::string("\x01\x11\x00", 3), abbrev.substr(0, 3));
  // The two leading zeros end the attribute list of the first entry; code 2, the same tag and "no
  // children" must follow directly.
  size_t second = abbrev.find(std::string("\x00\x00\x02\x11\x00", 5));
  EXPECT_NE(std::string::npos, second);
  EXPECT_EQ('\0', abbrev.back());
  EXPECT_GT(elf_sections(this->dir_.file("full"))[".debug_info"].size(),
	    sections[".debug_info"].size());

  IN_LINK(({}), {
    Object* red = varn_test::object_of(this->debug_object("red"));
    Object* whole = varn_test::object_of(this->debug_object("full"));
    ASSERT_NE(nullptr, red);
    ASSERT_NE(nullptr, whole);
    Read_symbols_data sd1, sd2;
    red->read_symbols(&sd1);
    whole->read_symbols(&sd2);
    Relobj* rel = static_cast<Relobj*>(red);
    Root_reader roots(false, rel, NULL, 0, 2, 0, 0);
    roots.parse();
    ASSERT_EQ(2u, roots.roots.size());
    EXPECT_EQ("s.c", roots.roots[0].name);
    EXPECT_EQ("h.c", roots.roots[1].name);
    for (const Root& root : roots.roots)
      EXPECT_FALSE(root.has_children);

    Sized_dwarf_line_info<64, false> red_lines(red);
    Sized_dwarf_line_info<64, false> full_lines(whole);
    uint64_t text = addrs[".text"];
    size_t text_size = sections.count(".text") ? sections[".text"].size()
					       : 0;
    ASSERT_LT(0u, text_size);
    int answered = 0;
    for (uint64_t a = text; a < text + text_size; ++a)
      {
	std::string line = red_lines.addr2line(0, a, NULL);
	EXPECT_EQ(full_lines.addr2line(0, a, NULL), line) << std::hex << a;
	// Two empty answers also compare equal. Counting the non-empty ones keeps the loop from
	// passing when neither table yields anything; more than half of the bytes must have a line.
	if (!line.empty())
	  ++answered;
      }
    EXPECT_EQ("s.c:3", red_lines.addr2line(0, text, NULL));
    EXPECT_LT(static_cast<int>(text_size) / 2, answered);
    delete red;
    delete whole;
  });
}

// DWARF 5 line tables name their files and folders in .debug_line_str:
// the section stays, with the line tables that point into it.
TEST_F(Reduced_debug, Dwarf5LineStringsStay)
{
  this->dir_.write("f.c", "int f(int x)\n{\n  return x + 1;\n}\n");
  korvo::testing::run_options_t o;
  o.cwd = this->dir_.path();
  // Calls gcc directly because compile() fixes the debug format at DWARF 4.
  Result cc = run_program("/usr/bin/gcc",
			  {"-c", "-O0", "-gdwarf-5", "f.c", "-o", "f.o"}, "",
			  o);
  ASSERT_EQ(0, cc.status) << cc.err;
  for (const char* option : {"--strip-debug-non-line", "--strip-debug-gdb"})
    {
      SCOPED_TRACE(option);
      Result r = this->varn({option, "-r", "-o", "red.o", "f.o"});
      ASSERT_EQ(0, r.status) << r.err;
      auto in = elf_sections(this->dir_.file("f.o"));
      auto out = elf_sections(this->dir_.file("red.o"));
      // Makes sure that gcc really emitted the section; otherwise the comparison below would have
      // nothing to compare.
      ASSERT_EQ(1u, in.count(".debug_line_str"));
      ASSERT_EQ(1u, out.count(".debug_line_str"));
      // A merged string section: each string once.
      const std::string& strs = in[".debug_line_str"];
      // Steps from the start of one string to the start of the next: for "ab", NUL, "c", NUL, p is
      // 0, then 3, then 5, which ends the loop. This relies on the section ending in a NUL. The
      // search ignores order and offsets, since merging may change both.
      for (size_t p = 0; p < strs.size(); p = strs.find('\0', p) + 1)
	EXPECT_NE(std::string::npos,
		  out[".debug_line_str"].find(strs.c_str() + p));
      EXPECT_EQ(1u, out.count(".debug_line"));
    }
}

// Hand-made debug sections in one object; each case links it with
// --strip-debug-non-line and looks at the two sections.
struct Unit_spec
{
  int version;
  // Selects the 64-bit DWARF layout: an escape word before an 8-byte length, and an 8-byte
  // abbreviation offset.
  bool dwarf64;
  uint32_t abbrev_offset;
  // The raw bytes after the header, which may hold the root, its children and their terminator;
  // nothing checks them against an abbreviation table.
  Dwarf_bytes die;
};

Dwarf_bytes
make_unit(const Unit_spec& u)
{
  Dwarf_bytes out;
  // The length field does not count itself. It covers the version (2), the abbreviation offset (4
  // or 8), the address size (1) and the DIE bytes. For root_die("a.c") these are 10 bytes, so the
  // length is 17 and the whole 32-bit unit takes 21.
  size_t rest = 2 + (u.dwarf64 ? 8 : 4) + 1 + u.die.size();
  if (u.dwarf64)
    out.u32(0xffffffff).u64(rest);
  else
    out.u32(rest);
  // The fields follow the order of DWARF 2 to 4 whatever the version says, so a unit marked
  // version 5 serves only to test the version check.
  out.u16(u.version).fixed(u.abbrev_offset, u.dwarf64 ? 8 : 4).u8(8)
    .append(u.die);
  return out;
}

// Abbreviation table: 1 = compile unit with children (name string,
// language data1), 2 = variable (name string), and with INDIRECT 3 =
// compile unit whose language is DW_FORM_indirect.
Dwarf_bytes
abbrev_table(bool indirect = false)
{
  using namespace elfcpp;
  Dwarf_bytes a;
  // The children flag is 1 here, and the reduced entry must have 0 in its place.
  a.uleb(1).uleb(DW_TAG_compile_unit).u8(1)
    .uleb(DW_AT_name).uleb(DW_FORM_string)
    .uleb(DW_AT_language).uleb(DW_FORM_data1).uleb(0).uleb(0);
  a.uleb(2).uleb(DW_TAG_variable).u8(0)
    .uleb(DW_AT_name).uleb(DW_FORM_string).uleb(0).uleb(0);
  if (indirect)
    a.uleb(3).uleb(DW_TAG_compile_unit).u8(0)
      .uleb(DW_AT_name).uleb(DW_FORM_string)
      .uleb(DW_AT_language).uleb(DW_FORM_indirect).uleb(0).uleb(0);
  a.uleb(0);
  return a;
}

Dwarf_bytes
root_die(const std::string& name)
{
  Dwarf_bytes d;
  // Uses abbreviation 1 for the unit and 2 for one variable "v"; the last zero ends the list of
  // children. A reduction must cut everything from the variable on.
  d.uleb(1).str(name).u8(0x0c).uleb(2).str("v").uleb(0);
  return d;
}

struct Reduce_case
{
  const char* label;
  Dwarf_bytes info;
  Dwarf_bytes abbrev;
  const char* warning;			// "" when the reduction succeeds
  // Read only when warning is empty. In the other cases the output has to equal the input, so both
  // expected values stay unset.
  Dwarf_bytes want_info;
  Dwarf_bytes want_abbrev;
};

TEST_F(Reduced_debug, Cases)
{
  const Dwarf_bytes abbrevs = abbrev_table();
  // The same table twice: at offset 0 and after the first.
  Dwarf_bytes two_tables = abbrevs;
  two_tables.append(abbrevs);
  // The table takes 9 + 7 + 1 = 17 bytes, so the second copy starts at offset 17.
  const uint32_t second = abbrevs.size();

  // The reduced table of one compile-unit abbreviation with code CODE.
  auto reduced_entry = [](uint64_t code) {
    Dwarf_bytes e;
    // The same attributes as abbreviation 1 of the input, but with a new code and the children
    // flag cleared.
    e.uleb(code).uleb(0x11).u8(0)
      .uleb(elfcpp::DW_AT_name).uleb(elfcpp::DW_FORM_string)
      .uleb(elfcpp::DW_AT_language).uleb(elfcpp::DW_FORM_data1)
      .uleb(0).uleb(0);
    return e;
  };
  // A reduced unit: header, new code, name and language.
  auto reduced_unit = [](bool dwarf64, uint64_t code,
			 const std::string& name) {
    Dwarf_bytes die;
    die.uleb(code).str(name).u8(0x0c);
    // The abbreviation offset is 0 for every reduced unit, because the output has a single table
    // in which the codes tell the entries apart.
    Unit_spec u = {4, dwarf64, 0, die};
    return make_unit(u);
  };

  std::vector<Reduce_case> cases;
  {
    // Two units sharing a table share a code; a unit of another table
    // gets another, though the abbreviation is the same.
    Reduce_case c;
    c.label = "shared and separate tables";
    c.info = make_unit({4, false, 0, root_die("a.c")});
    c.info.append(make_unit({4, false, 0, root_die("b.c")}));
    c.info.append(make_unit({4, false, second, root_die("c.c")}));
    c.abbrev = two_tables;
    c.warning = "";
    c.want_info = reduced_unit(false, 1, "a.c");
    c.want_info.append(reduced_unit(false, 1, "b.c"));
    c.want_info.append(reduced_unit(false, 2, "c.c"));
    c.want_abbrev = reduced_entry(1);
    // One zero closes the table after both entries: 9 + 9 + 1 = 19 bytes.
    c.want_abbrev.append(reduced_entry(2)).u8(0);
    cases.push_back(c);
  }
  {
    Reduce_case c;
    c.label = "64-bit unit";
    c.info = make_unit({4, true, 0, root_die("w.c")});
    c.abbrev = abbrevs;
    c.warning = "";
    c.want_info = reduced_unit(true, 1, "w.c");
    c.want_abbrev = reduced_entry(1);
    c.want_abbrev.u8(0);
    cases.push_back(c);
  }
  {
    Reduce_case c;
    c.label = "indirect form";
    Dwarf_bytes die;
    // With DW_FORM_indirect the real form stands in the DIE itself, so DW_FORM_data1 comes before
    // the language byte.
    die.uleb(3).str("i.c").uleb(elfcpp::DW_FORM_data1).u8(0x0c);
    c.info = make_unit({4, false, 0, die});
    c.abbrev = abbrev_table(true);
    c.warning = "Invalid DIE in debug info; failed to reduce debug info";
    cases.push_back(c);
  }
  {
    Reduce_case c;
    c.label = "header ends at the section end";
    // The length 7 is exactly version, offset and address size (2 + 4 + 1). The 11-byte section
    // thus ends where the root DIE would begin.
    c.info.u32(7).u16(4).u32(0).u8(8);
    c.abbrev = abbrevs;
    c.warning = "Debug info extends beyond .debug_info section; failed to "
		"reduce debug info";
    cases.push_back(c);
  }
  {
    Reduce_case c;
    c.label = "64-bit header ends at the section end";
    // The same boundary in the 64-bit layout: the length is 2 + 8 + 1 = 11, after 4 + 8 bytes of
    // escape and length.
    c.info.u32(0xffffffff).u64(11).u16(4).u64(0).u8(8);
    c.abbrev = abbrevs;
    c.warning = "Debug info extends beyond .debug_info section;failed to "
		"reduce debug info";
    cases.push_back(c);
  }
  {
    Reduce_case c;
    c.label = "version 5 unit";
    c.info = make_unit({5, false, 0, root_die("f.c")});
    c.abbrev = abbrevs;
    c.warning = "DWARF version 5 in .debug_info is not supported";
    cases.push_back(c);
  }
  {
    Reduce_case c;
    c.label = "abbreviations past the section";
    c.info = make_unit({4, false, 0, root_die("a.c")});
    c.abbrev = abbrevs;
    // Removes the table's final zero and the two zeros that end the attributes of abbreviation 2,
    // so a reader runs off the end inside that entry.
    c.abbrev.b.resize(c.abbrev.size() - 3);
    c.warning = "Debug abbreviations extend beyond .debug_abbrev section; "
		"failed to reduce debug abbreviations";
    cases.push_back(c);
  }
  {
    Reduce_case c;
    c.label = "last attribute past the section";
    c.info = make_unit({4, false, 0, root_die("a.c")});
    // Keeps the 11-byte header, the code and "a.c" with its NUL: 16 bytes, ending just before the
    // language byte. The length is then patched to 16 - 4 = 12, so that the header agrees with the
    // section and only the DIE is short.
    c.info.b.resize(11 + 1 + 4);
    c.info.patch(0, c.info.size() - 4, 4);
    c.abbrev = abbrevs;
    c.warning = "Invalid DIE in debug info; failed to reduce debug info";
    cases.push_back(c);
  }

  int n = 0;
  for (const Reduce_case& c : cases)
    {
      SCOPED_TRACE(c.label);
      std::string obj = "r" + std::to_string(n++) + ".o";
      std::string desc =
	"section .text progbits flags=ax hex=ebfe\n"
	"section .debug_info progbits hex=" + c.info.hex() + "\n"
	"section .debug_abbrev progbits hex=" + c.abbrev.hex() + "\n"
	"section .debug_ranges progbits hex=00000000\n"
	"symbol _start bind=global type=func section=.text\n";
      ASSERT_TRUE(korvo_test::write_elf_object(this->dir_.file(obj), desc));
      Result r = this->varn({"--strip-debug-non-line", "-o", "out", obj});
      ASSERT_EQ(0, r.status) << r.err;
      auto s = elf_sections(this->dir_.file("out"));
      // Holds for the failing cases too: dropping the other debug sections does not depend on the
      // reduction.
      EXPECT_EQ(0u, s.count(".debug_ranges"));
      std::string info = s[".debug_info"];
      std::string abbrev = s[".debug_abbrev"];
      if (*c.warning == '\0')
	{
	  EXPECT_EQ("", r.err);
	  EXPECT_EQ(c.want_info.hex(), hex_of(info));
	  EXPECT_EQ(c.want_abbrev.hex(), hex_of(abbrev));
	}
      else
	{
	  // Exactly one warning, so a failure that affects both sections must not be reported twice.
	  // The link itself still succeeds.
	  EXPECT_EQ(1, varn_test::count_of(r.err, "warning")) << r.err;
	  EXPECT_NE(std::string::npos, r.err.find(c.warning)) << r.err;
	  EXPECT_EQ(c.info.hex(), hex_of(info));
	  EXPECT_EQ(c.abbrev.hex(), hex_of(abbrev));
	}
    }
}

// A table without compile units contributes nothing: alone, the reduced
// table is one zero byte.
TEST_F(Reduced_debug, AbbreviationsWithoutUnits)
{
  // The only entry is a variable, so no compile-unit abbreviation is left to keep. No .debug_info
  // is needed for the table to be processed.
  Dwarf_bytes a;
  a.uleb(2).uleb(elfcpp::DW_TAG_variable).u8(0)
    .uleb(elfcpp::DW_AT_name).uleb(elfcpp::DW_FORM_string).uleb(0).uleb(0)
    .uleb(0);
  std::string desc =
    "section .text progbits flags=ax hex=ebfe\n"
    "section .debug_abbrev progbits hex=" + a.hex() + "\n"
    "symbol _start bind=global type=func section=.text\n";
  ASSERT_TRUE(korvo_test::write_elf_object(this->dir_.file("a.o"), desc));
  Result r = this->varn({"--strip-debug-non-line", "-o", "out", "a.o"});
  ASSERT_EQ(0, r.status) << r.err;
  // The length is given explicitly because a plain "\0" literal would convert to an empty string.
  EXPECT_EQ(std::string(1, '\0'),
	    elf_sections(this->dir_.file("out"))[".debug_abbrev"]);
}

} // End anonymous namespace.
