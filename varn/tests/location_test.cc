// Places in input sections as diagnostics name them (the source line,
// else the enclosing symbol with its source file, else the section and
// offset), the warning sections reported at references and the
// one-definition checks, through the varn program.

#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "elf-builder.h"
#include "korvo-run.h"
#include "link_helpers.h"
#include "program_fixture.h"
#include "reloc.h"

using namespace varn_test;

namespace
{

class Location_test : public Varn_program_test
{
 protected:
  Location_test()
    : Varn_program_test("varn-location")
  { }

  // Writes NAME from the builder description BODY.
  std::string
  built(const std::string& name, const std::string& body)
  {
    std::string path = this->path(name);
    korvo_test::write_elf_object(path, "class 64\n" + body);
    return path;
  }
};

// .text (section 1) of 0x40 bytes, .data (section 2) of 0x10.
const std::string sections =
  "section .text progbits flags=ax hex="
  + std::string(128, '0') + "\n"
  "section .data progbits flags=wa hex=" + std::string(32, '0') + "\n";

// The location of OFFSET in section SHNDX of the object at PATH.
std::string
location_in(const std::string& path, unsigned int shndx, off_t offset)
{
  Object* obj = object_of(path);
  EXPECT_NE(nullptr, obj);
  Read_symbols_data sd;
  obj->read_symbols(&sd);
  Sized_relobj_file<64, false>* relobj =
    static_cast<Sized_relobj<64, false>*>(obj)->sized_relobj();
  static const unsigned char some_header[64] = {};
  Relocate_info<64, false> relinfo = { NULL, NULL, relobj, 0, NULL, shndx,
				       some_header };
  return relinfo.location(0, offset);
}

TEST_F(Location_test, EnclosingSymbolOrSectionAndOffset)
{
  std::string x = this->built("x.o", sections
    + "symbol a.c type=file bind=local section=abs\n"
    + "symbol empty value=0x30 size=0 section=.text type=func\n"
    + "symbol absolute value=0x30 size=16 section=abs type=func\n"
    + "symbol f value=0x20 size=16 section=.text type=func\n"
    + "symbol v value=0x8 size=8 section=.data type=object\n");
  std::string y = this->built("y.o", sections
    + "symbol f value=0x20 size=16 section=.text type=func\n"
    + "symbol _Z3fooi value=0 size=8 section=.data type=func\n"
    + "symbol _Zbad value=8 size=8 section=.data type=func\n");
  struct Case
  {
    std::string path;
    unsigned int shndx;
    off_t offset;
    const char* expected;
  };
  const Case cases[] = {
    { x, 1, 0x24, "x.o:a.c:function f" },
    { x, 1, 0x20, "x.o:a.c:function f" },
    { x, 1, 0x30, "x.o(.text+0x30)" },
    { x, 1, 0x1f, "x.o(.text+0x1f)" },
    { x, 2, 0xa, "x.o:a.c:v" },
    { y, 1, 0x2f, "y.o:function f" },
    // Without demangling the name stays as written.
    { y, 2, 0x4, "y.o:function _Z3fooi" },
  };
  IN_LINK(({"--no-demangle", "x.o"}), {
    for (const Case& c : cases)
      EXPECT_EQ(this->path(c.expected), location_in(c.path, c.shndx,
						    c.offset))
	<< c.expected;
  });
  IN_LINK(({"--demangle", "x.o"}), {
    EXPECT_EQ(this->path("y.o:function foo(int)"), location_in(y, 2, 0x4));
    EXPECT_EQ(this->path("y.o:function _Zbad"), location_in(y, 2, 0xc));
  });
}

// A warning section of the defining object is printed at each reference
// from another object, at the function holding it; references inside the
// defining object print nothing.
TEST_F(Location_test, WarningAtReferences)
{
  const std::vector<std::string> flags = {
    "-O1", "-ffreestanding", "-fno-pic", "-fno-asynchronous-unwind-tables",
    "-fno-stack-protector"
  };
  this->object("old",
	       "static const char w[] __attribute__((used, "
	       "section(\".gnu.warning.oldfn\"))) = \"oldfn is obsolete\";\n"
	       "__attribute__((noinline)) int oldfn(void) { return 3; }\n"
	       "int again(void) { return oldfn() + 1; }\n", flags);
  this->object("use",
	       "extern int oldfn(void);\n"
	       "__attribute__((noinline)) int main(void) { return oldfn(); }\n"
	       "void _start(void)\n"
	       "{\n"
	       "  __asm__ volatile(\"syscall\" : : \"a\"(60L), "
	       "\"D\"((long) main()) : \"rcx\", \"r11\", \"memory\");\n"
	       "  for (;;) ;\n"
	       "}\n", flags);
  korvo::testing::run_result_t r = this->run({"-o", "prog", "use.o",
					      "old.o"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("use.o:use.c:function main: warning: oldfn is obsolete\n",
	    r.err);
  EXPECT_EQ(3, korvo::testing::run_program(this->path("prog"), {}).status);

  // The text lives in no output section.
  r = this->run({"-o", "prog2", "old.o", "use.o", "--fatal-warnings"});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos,
	    r.err.find("use.o:use.c:function main: warning: oldfn is "
		       "obsolete\n"))
    << r.err;
}

const std::vector<std::string> freestanding = {
  "-O0", "-ffreestanding", "-fno-pic", "-fno-asynchronous-unwind-tables",
  "-fno-stack-protector"
};

// With line information the place is the source line alone.
TEST_F(Location_test, SourceLineForm)
{
  std::vector<std::string> flags = freestanding;
  flags.push_back("-gdwarf-4");
  this->object("u", "extern int missing(void);\n"
	       "void _start(void)\n"
	       "{\n"
	       "  missing();\n"
	       "  for (;;) ;\n"
	       "}\n", flags);
  korvo::testing::run_result_t r = this->run({"-o", "u", "u.o"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(this->path("u.c:4: error: undefined reference to 'missing'\n"),
	    r.err);
}

class Odr_test : public Location_test
{
 protected:
  // Compiles C++ SOURCE into NAME.o with line tables, from the scratch
  // directory, with the compiler flags EXTRA.
  void
  cxx(const std::string& name, const std::string& source,
      const std::vector<std::string>& extra = {})
  {
    this->dir_.write(name + ".cc", source);
    std::vector<std::string> args = freestanding;
    args.insert(args.end(), {"-gdwarf-4", "-c", name + ".cc", "-o",
			     name + ".o"});
    args.insert(args.end(), extra.begin(), extra.end());
    korvo::testing::run_options_t o;
    o.cwd = this->dir_.path();
    korvo::testing::run_result_t r =
      korvo::testing::run_program("/usr/bin/g++", args, "", o);
    EXPECT_EQ(0, r.status) << r.err;
  }

  korvo::testing::run_result_t
  link(const std::vector<std::string>& objects)
  {
    std::vector<std::string> args = {"--detect-odr-violations", "-e",
				     "gx", "-o", "prog"};
    args.insert(args.end(), objects.begin(), objects.end());
    return this->run(args);
  }
};

// Differing inline definitions from lines 3 and 8 of one header: the
// warning names the output and the demangled symbol, then one line per
// definition.
TEST_F(Odr_test, DifferentLinesAreReported)
{
  this->dir_.write("a.h",
		   "#ifdef VARIANT\n"
		   "inline int f(int x)\n"
		   "{\n"
		   "  return x * 3 + 1;\n"
		   "}\n"
		   "#else\n"
		   "inline int f(int x)\n"
		   "{\n"
		   "  return x;\n"
		   "}\n"
		   "#endif\n");
  this->cxx("x", "#define VARIANT\n#include \"a.h\"\n"
	    "extern \"C\" int gx(int y) { return f(y); }\n");
  this->cxx("y", "#include \"a.h\"\n"
	    "extern \"C\" int gy(int y) { return f(y); }\n");
  korvo::testing::run_result_t r = this->link({"x.o", "y.o"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(0u, r.err.find("varn: warning: while linking prog: symbol "
			   "'f(int)' defined in multiple places (possible "
			   "ODR violation):\n"))
    << r.err;
  EXPECT_NE(std::string::npos,
	    r.err.find("  a.h:3 from x.o\n"))
    << r.err;
  EXPECT_NE(std::string::npos,
	    r.err.find("  a.h:8 from y.o\n"))
    << r.err;
  EXPECT_EQ(3, count_of(r.err, "\n"));

  // Without the option, or without line tables, nothing is said.
  r = this->run({"-e", "gx", "-o", "prog", "x.o", "y.o"});
  EXPECT_EQ("", r.err);
  this->object("xc", "int gx(int y) { return y; }\n"
	       "__attribute__((weak)) int _Z1fi(int x) { return x * 5 + 2; }\n",
	       freestanding);
  r = this->run({"--detect-odr-violations", "-e", "gx", "-o", "prog",
		 "xc.o", "y.o"});
  EXPECT_EQ("", r.err);
}

// Lines compare by the file name from its last '/': src/a.h:2 and
// lib/a.h:2 are one line, a.h:2 and src/a.h:2 are not.
TEST_F(Odr_test, LinesCompareByTheirLastPathPart)
{
  mkdir(this->path("src").c_str(), 0755);
  mkdir(this->path("lib").c_str(), 0755);
  const std::string one = "inline int f(int x)\n{\n  return x;\n}\n";
  const std::string two = "inline int f(int x)\n{\n  return x * 3 + 1;\n}\n";
  this->dir_.write("src/a.h", one);
  this->dir_.write("lib/a.h", two);
  this->dir_.write("a.h", two);
  this->cxx("x", "#include <a.h>\n"
	    "extern \"C\" int gx(int y) { return f(y); }\n", {"-Isrc"});
  this->cxx("y", "#include <a.h>\n"
	    "extern \"C\" int gy(int y) { return f(y); }\n", {"-Ilib"});
  this->cxx("z", "#include \"a.h\"\n"
	    "extern \"C\" int gz(int y) { return f(y); }\n");
  korvo::testing::run_result_t r = this->link({"x.o", "y.o"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  r = this->link({"x.o", "z.o"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("  src/a.h:2 from x.o\n"))
    << r.err;
  EXPECT_NE(std::string::npos, r.err.find("  a.h:2 from z.o\n")) << r.err;
  // Equal sizes are never candidates.
  r = this->run({"--detect-odr-violations", "-e", "gy", "-o", "prog",
		 "y.o", "z.o"});
  EXPECT_EQ("", r.err);
}

} // End anonymous namespace.
