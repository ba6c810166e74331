// Section garbage collection, identical code folding and merged string
// literals, run through varn on freestanding gcc and g++ programs.

#include <cstring>
#include <string>
#include <vector>

#include <elf.h>

#include <gtest/gtest.h>

#include "elf-builder.h"
#include "host_elf.h"
#include "korvo-run.h"
#include "program_fixture.h"

namespace
{

using Result = korvo::testing::run_result_t;
using korvo::testing::read_file;

const char* const sys_source =
  "static void sys_exit(long c)\n"
  "{\n"
  "  __asm__ volatile(\"syscall\" : : \"a\"(60L), \"D\"(c)\n"
  "                   : \"rcx\", \"r11\", \"memory\");\n"
  "  for (;;) ;\n"
  "}\n"
  "static void put(const char* s, long n)\n"
  "{\n"
  "  long r;\n"
  "  __asm__ volatile(\"syscall\" : \"=a\"(r) : \"a\"(1L), \"D\"(1L),\n"
  "                   \"S\"(s), \"d\"(n) : \"rcx\", \"r11\", \"memory\");\n"
  "}\n";

// An unused function, a function and a string reached from _start, and
// a section reached only through its __start_ and __stop_ symbols.
const char* const main_source =
  "int unused_function(int x) { return x * 3 + 1; }\n"
  "__attribute__((noinline)) int used_function(int x) { return x + 1; }\n"
  "__attribute__((noinline)) const char* greet(void)\n"
  "{ return \"hello\\n\"; }\n"
  "__attribute__((used, section(\"keepme\")))\n"
  "static const int table[2] = { 5, 6 };\n"
  "extern const int __start_keepme[], __stop_keepme[];\n"
  "void _start(void)\n"
  "{\n"
  "  long n = __stop_keepme - __start_keepme;\n"
  "  put(greet(), 6);\n"
  "  sys_exit(used_function(n == 2 && __start_keepme[1] == 6 ? 41 : 0));\n"
  "}\n";

// The same string literal in a second object.
const char* const other_source =
  "const char* other(void) { return \"hello\\n\"; }\n"
  "int dead_data = 4;\n";

// Identical functions f1 and f2, callers g1 and g2 that differ only in
// which of them they call, two classes with identical constructors, and
// a function whose address is stored.
const char* const fold_source =
  "__attribute__((noinline)) int f1(int x) { return x * 7 + 3; }\n"
  "__attribute__((noinline)) int f2(int x) { return x * 7 + 3; }\n"
  "__attribute__((noinline)) int g1(int x) { return f1(x) + 1; }\n"
  "__attribute__((noinline)) int g2(int x) { return f2(x) + 1; }\n"
  "struct A { int v; A(int x); };\n"
  "struct B { int v; B(int x); };\n"
  "A::A(int x) : v(x * 3) { }\n"
  "B::B(int x) : v(x * 3) { }\n"
  "int (*volatile fp)(int);\n"
  "extern \"C\" void _start()\n"
  "{\n"
  "  fp = f2;\n"
  "  void* volatile p1 = (void*) &f1;\n"
  "  void* volatile p2 = (void*) &f2;\n"
  "  A a(1);\n"
  "  B b(2);\n"
  "  long same = p1 == p2;\n"
  "  sys_exit(g1(1) + g2(1) + fp(0) + a.v + b.v + same * 100);\n"
  "}\n";

// Three identical functions; only the third one's address is taken.
const char* const safe_source =
  "__attribute__((noipa)) int k1(int x) { return x * 5 + 2; }\n"
  "__attribute__((noipa)) int k2(int x) { return x * 5 + 2; }\n"
  "__attribute__((noipa)) int k3(int x) { return x * 5 + 2; }\n"
  "int (*volatile kp)(int);\n"
  "extern \"C\" void _start()\n"
  "{\n"
  "  kp = k3;\n"
  "  sys_exit(k1(1) + k2(2) + kp(3));\n"
  "}\n";

const int safe_status = 7 + 12 + 17;

// Exit status of the folding program: 11 + 11 + 3 + 3 + 6, plus 100
// when f1 and f2 share an address.
const int fold_status = 34;

class Gc_icf_test : public varn_test::Varn_program_test
{
 protected:
  Gc_icf_test()
    : Varn_program_test("varn-gc-icf")
  { }

  // Compiles SOURCE (after the system calls) into NAME.o, as C or as
  // freestanding C++.
  void
  compile(const std::string& name, const std::string& source, bool cxx,
	  const std::vector<std::string>& flags = {})
  {
    std::vector<std::string> args =
      { "-O2", "-ffunction-sections", "-fdata-sections" };
    args.insert(args.end(), flags.begin(), flags.end());
    if (!cxx)
      {
	this->object(name, std::string(sys_source) + source, args);
	return;
      }
    std::string src = this->dir_.write(name + ".cc",
				       std::string(sys_source) + source);
    args.insert(args.end(), { "-fno-exceptions", "-fno-rtti", "-nostdlib",
			      "-c", src, "-o", this->path(name + ".o") });
    Result r = korvo::testing::run_program("/usr/bin/g++", args);
    ASSERT_EQ(0, r.status) << r.err;
  }

  Result
  varn(const std::vector<std::string>& args)
  { return this->run(args); }

  Result
  run_output(const std::string& name)
  { return korvo::testing::run_program(this->path(name), {}); }

  static size_t
  count(const std::string& text, const std::string& what)
  {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos;
	 p = text.find(what, p + 1))
      ++n;
    return n;
  }
};

TEST_F(Gc_icf_test, GcSectionsRemovesUnusedAndKeepsStartStopSections)
{
  this->compile("main", main_source, false);
  this->compile("other", other_source, false);
  Result r = this->varn({"--gc-sections", "--print-gc-sections", "-o", "t",
			 "main.o", "other.o"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos,
	    r.err.find("varn: removing unused section from "
		       "'.text.unused_function' in file 'main.o'\n"))
    << r.err;
  EXPECT_NE(std::string::npos,
	    r.err.find("removing unused section from '.text.other' in file "
		       "'other.o'"));
  EXPECT_NE(std::string::npos,
	    r.err.find("removing unused section from '.data.dead_data' in "
		       "file 'other.o'"));
  for (const char* kept : {"'.text.used_function'", "'.text.greet'",
			   "'.text._start'", "'keepme'", "'.eh_frame'"})
    EXPECT_EQ(std::string::npos, r.err.find(kept)) << kept;

  Result p = this->run_output("t");
  EXPECT_EQ(42, p.status);
  EXPECT_EQ("hello\n", p.out);

  // Without collection everything stays and the program still runs.
  r = this->varn({"--print-gc-sections", "-o", "u", "main.o", "other.o"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  EXPECT_EQ(42, this->run_output("u").status);
}

// A static C library program: the unused function and unused sections
// of libc.a's members go, a section reached only through __start_ and
// __stop_ stays, the program prints through the library.
TEST_F(Gc_icf_test, GcSectionsOnStaticLibcProgram)
{
  std::string src = this->dir_.write(
    "lc.c",
    "#include <stdio.h>\n"
    "int unused_function(int x) { return x * 3 + 1; }\n"
    "__attribute__((section(\"keepme\"), used))\n"
    "static const int kept[2] = {5, 6};\n"
    "extern const int __start_keepme[], __stop_keepme[];\n"
    "int main(void)\n"
    "{\n"
    "  printf(\"gc %d %d\\n\", (int) (__stop_keepme - __start_keepme),\n"
    "         __start_keepme[1]);\n"
    "  return 0;\n"
    "}\n");
  Result r = korvo::testing::run_program(
    "/usr/bin/gcc", {"-O1", "-fno-pie", "-ffunction-sections",
		     "-fdata-sections", "-c", src, "-o", this->path("lc.o")});
  ASSERT_EQ(0, r.status) << r.err;
  std::vector<std::string> args = {"--gc-sections", "--print-gc-sections",
				   "-o", "lc"};
  std::vector<std::string> inputs =
    varn_test::static_c_program_inputs({"lc.o"});
  args.insert(args.end(), inputs.begin(), inputs.end());
  r = this->varn(args);
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.out);
  EXPECT_NE(std::string::npos,
	    r.err.find("varn: removing unused section from "
		       "'.text.unused_function' in file 'lc.o'\n"))
    << r.err.substr(0, 2000);
  EXPECT_EQ(std::string::npos, r.err.find("'keepme'"));
  EXPECT_EQ(std::string::npos, r.err.find("'.text.main'"));
  // Members of the C library are collected too.
  EXPECT_NE(std::string::npos, r.err.find("libc.a("));
  Result p = this->run_output("lc");
  EXPECT_EQ(0, p.status) << p.err;
  EXPECT_EQ("gc 2 6\n", p.out);

  // The collected program is smaller than the whole one.
  std::vector<std::string> all = {"-o", "lc-all"};
  all.insert(all.end(), inputs.begin(), inputs.end());
  r = this->varn(all);
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_LT(read_file(this->path("lc")).size(),
	    read_file(this->path("lc-all")).size());
  EXPECT_EQ("gc 2 6\n", this->run_output("lc-all").out);
}

// The x32 back end walks the same relocations (this kernel runs no x32
// program, so only the link is checked).
TEST_F(Gc_icf_test, X32GcSectionsAndFolding)
{
  this->compile("main", main_source, false, {"-mx32"});
  Result r = this->varn({"--gc-sections", "--print-gc-sections",
			 "--icf=all", "--print-icf-sections", "-o", "t",
			 "main.o"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos,
	    r.err.find("removing unused section from '.text.unused_function' "
		       "in file 'main.o'"))
    << r.err;
  EXPECT_EQ(std::string::npos, r.err.find("'.text.greet'")) << r.err;
  EXPECT_NE(std::string::npos,
	    r.err.find("varn: ICF Converged after 1 iteration(s)\n"));
}

TEST_F(Gc_icf_test, SharedStringLiteralIsWrittenOnce)
{
  this->compile("main", main_source, false);
  this->compile("other", other_source, false);
  Result r = this->varn({"-o", "t", "main.o", "other.o"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(2u, count(read_file(this->dir_.file("main.o"))
		      + read_file(this->dir_.file("other.o")), "hello\n"));
  EXPECT_EQ(1u, count(read_file(this->dir_.file("t")), "hello\n"));
  Result p = this->run_output("t");
  EXPECT_EQ(42, p.status);
  EXPECT_EQ("hello\n", p.out);
}

TEST_F(Gc_icf_test, RelocatableOutputRefusesCollectionAndFolding)
{
  this->compile("main", main_source, false);
  for (const char* opt : {"--gc-sections", "--icf=all", "--icf=safe"})
    {
      Result r = this->varn({"-r", opt, "-o", "r.o", "main.o"});
      EXPECT_EQ(1, r.status) << opt;
      EXPECT_NE(std::string::npos,
		r.err.find("cannot mix -r with --gc-sections or --icf"))
	<< r.err;
      EXPECT_EQ(std::string::npos, r.err.find("internal error")) << r.err;
    }
}

TEST_F(Gc_icf_test, IcfAllFoldsIdenticalFunctions)
{
  this->compile("fold", fold_source, true);
  Result r = this->varn({"--icf=all", "--print-icf-sections", "-o", "t",
			 "fold.o"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos,
	    r.err.find("varn: ICF Converged after 2 iteration(s)\n"))
    << r.err;
  // One of each identical pair folds into the other.
  EXPECT_EQ(1u, count(r.err, "ICF folding section '.text._Z2f")) << r.err;
  EXPECT_EQ(1u, count(r.err, "ICF folding section '.text._Z2g")) << r.err;
  EXPECT_EQ(1u, count(r.err, "ICF folding section '.text._ZN1")) << r.err;
  EXPECT_NE(std::string::npos,
	    r.err.find("in file 'fold.o'into '.text._Z2f")) << r.err;
  EXPECT_EQ(fold_status + 100, this->run_output("t").status);

  // A single pass that folds something has not converged.
  r = this->varn({"--icf=all", "--icf-iterations=1", "--print-icf-sections",
		  "-o", "t1", "fold.o"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos,
	    r.err.find("varn: ICF stopped after 1 iteration(s)\n"))
    << r.err;
  EXPECT_EQ(fold_status + 100, this->run_output("t1").status);

  // Without folding the two functions keep their addresses.
  r = this->varn({"-o", "t2", "fold.o"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(fold_status, this->run_output("t2").status);
}

// Identical functions in two members of one archive fold: the members
// share the archive's file while both are read.
TEST_F(Gc_icf_test, IcfFoldsAcrossMembersOfOneArchive)
{
  this->compile("m1", "__attribute__((noinline)) int h1(int x)"
		" { return x * 9 + 4; }\n", false);
  this->compile("m2", "__attribute__((noinline)) int h2(int x)"
		" { return x * 9 + 4; }\n", false);
  this->compile("hmain", "int h1(int); int h2(int);\n"
		"void _start(void) { sys_exit(h1(1) + h2(2)); }\n", false);
  Result r = korvo::testing::run_program(
    korvo::testing::bin_path("shelver"),
    { "rcs", this->path("libh.a"), this->path("m1.o"), this->path("m2.o") });
  ASSERT_EQ(0, r.status) << r.err;
  r = this->varn({"--icf=all", "--print-icf-sections", "-o", "t", "hmain.o",
		  "libh.a"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(1u, count(r.err, "ICF folding section '.text.h")) << r.err;
  EXPECT_EQ(13 + 22, this->run_output("t").status);
}

// Static functions are reached through local symbols; the folded one
// takes the kept one's address.
TEST_F(Gc_icf_test, IcfFoldsLocalFunctions)
{
  this->compile("local",
		"__attribute__((noinline)) static int h1(int x)\n"
		"{ return x * 11 + 2; }\n"
		"__attribute__((noinline)) static int h2(int x)\n"
		"{ return x * 11 + 2; }\n"
		"int (*volatile p1)(int);\n"
		"int (*volatile p2)(int);\n"
		"void _start(void)\n"
		"{\n"
		"  p1 = h1;\n"
		"  p2 = h2;\n"
		"  sys_exit(p1(1) + p2(2) + (p1 == p2) * 100);\n"
		"}\n",
		false);
  Result r = this->varn({"--icf=all", "--print-icf-sections", "-o", "t",
			 "local.o"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos,
	    r.err.find("ICF folding section '.text.h2' in file 'local.o'into "
		       "'.text.h1' in file 'local.o'\n"))
    << r.err;
  EXPECT_EQ(137, this->run_output("t").status);
  r = this->varn({"-o", "u", "local.o"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(37, this->run_output("u").status);
}

TEST_F(Gc_icf_test, IcfWithGcSectionsAndKeepUnique)
{
  this->compile("fold", fold_source, true);
  Result r = this->varn({"--icf=all", "--gc-sections", "--print-icf-sections",
			 "--keep-unique=_Z2f1i", "--keep-unique=_Z2f2i",
			 "--keep-unique=nosuch",
			 "-o", "t", "fold.o"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos,
	    r.err.find("warning: Could not find symbol nosuch to unfold\n"))
    << r.err;
  // Neither f1 nor f2 folds; the folding message is printed in the
  // layout pass, after the sections were unfolded.
  EXPECT_EQ(0u, count(r.err, "ICF folding section '.text._Z2f")) << r.err;
  EXPECT_EQ(fold_status, this->run_output("t").status);
}

TEST_F(Gc_icf_test, IcfSafeFoldsConstructors)
{
  this->compile("fold", fold_source, true);
  Result r = this->varn({"--icf=safe", "--print-icf-sections", "-o", "t",
			 "fold.o"});
  ASSERT_EQ(0, r.status) << r.err;
  // The constructors fold; f1 and f2, whose addresses are taken, stay.
  EXPECT_EQ(1u, count(r.err, "ICF folding section '.text._ZN1")) << r.err;
  EXPECT_EQ(0u, count(r.err, "ICF folding section '.text._Z2")) << r.err;
  EXPECT_EQ(fold_status, this->run_output("t").status);

  // Of three identical functions the one whose address is stored stays,
  // however the code takes it (an absolute word, a lea or a GOT load);
  // the two only called fold. A position-independent executable gives
  // no answers about function pointers, so nothing but constructors
  // folds there.
  struct Case
  {
    const char* name;
    const char* flag;
    bool pie;
  };
  const Case cases[] = {
    {"nopie", "-fno-pie", false},
    {"pie-code", "-fpie", false},
    {"pic-code", "-fPIC", false},
    {"pie-link", "-fpie", true},
  };
  for (const Case& c : cases)
    {
      SCOPED_TRACE(c.name);
      const std::string n = c.name;
      this->compile(n, safe_source, true, {c.flag, "-fno-ipa-icf"});
      std::vector<std::string> args = {"--icf=safe", "--print-icf-sections",
				       "-o", n, n + ".o"};
      if (c.pie)
	args.insert(args.begin(), "-pie");
      r = this->varn(args);
      ASSERT_EQ(0, r.status) << r.err;
      EXPECT_EQ(std::string::npos, r.err.find("_Z2k3i")) << r.err;
      EXPECT_EQ(c.pie ? 0u : 1u,
		count(r.err, "ICF folding section '.text._Z2k")) << r.err;
      varn_test::Host_image img(this->dir_.file(n));
      ASSERT_TRUE(img.ok());
      EXPECT_EQ(!c.pie, img.symbols["_Z2k1i"] == img.symbols["_Z2k2i"]);
      EXPECT_NE(img.symbols["_Z2k1i"], img.symbols["_Z2k3i"]);
      // A position-independent program without a loader does not run.
      if (!c.pie)
	EXPECT_EQ(safe_status, this->run_output(n).status);
    }
}

// Folded global functions keep their definitions in ".dynsym": at the
// kept copy in a shared library (with and without a version script,
// under either mode) and in an executable that exports its symbols;
// programs that call both names run.
TEST_F(Gc_icf_test, FoldedSymbolsStayDefinedInDynsym)
{
  this->object("pair",
	       "int pa(int x) { return x * 7 + 3; }\n"
	       "int pb(int x) { return x * 7 + 3; }\n",
	       {"-O2", "-fno-ipa-icf", "-ffunction-sections", "-fPIC"});
  const std::string main_source =
    "#include <stdio.h>\n"
    "int pa(int); int pb(int);\n"
    "int main(void) { printf(\"%d %d\\n\", pa(1), pb(2)); return 0; }\n";
  this->dir_.write("use.c", main_source);
  this->dir_.write("pair.map", "V1 { global: pa; pb; local: *; };\n");
  this->dir_.write("exe.c", main_source
		   + "int pa(int x) { return x * 7 + 3; }\n"
		     "int pb(int x) { return x * 7 + 3; }\n");

  struct Case
  {
    const char* name;
    std::vector<std::string> flags;
    bool shared;
  };
  const Case cases[] = {
    {"all", {"-Wl,--icf=all"}, true},
    {"safe", {"-Wl,--icf=safe"}, true},
    {"script", {"-Wl,--icf=all", "-Wl,--version-script=pair.map"}, true},
    {"exported", {"-Wl,--icf=all", "-Wl,-E", "-ffunction-sections"}, false},
  };
  for (const Case& c : cases)
    {
      SCOPED_TRACE(c.name);
      const std::string n = c.name;
      const std::string out = c.shared ? "lib" + n + ".so" : n;
      std::vector<std::string> args = c.flags;
      if (c.shared)
	args.insert(args.end(), {"-shared", "pair.o"});
      else
	args.insert(args.end(), {"-O2", "-fno-ipa-icf", "exe.c"});
      args.insert(args.end(), {"-Wl,--print-icf-sections", "-o", out});
      Result r = this->driver_link(args);
      ASSERT_EQ(0, r.status) << r.err;
      EXPECT_EQ(1u, count(r.err, "ICF folding section '.text.pb'")) << r.err;

      varn_test::Host_image img(this->path(out));
      ASSERT_TRUE(img.ok());
      const varn_test::Host_symbol pa = img.dynsyms["pa"];
      const varn_test::Host_symbol pb = img.dynsyms["pb"];
      EXPECT_NE(0u, pa.shndx);
      EXPECT_EQ(pa.shndx, pb.shndx);
      EXPECT_NE(0u, pa.value);
      EXPECT_EQ(pa.value, pb.value);
      EXPECT_EQ(img.symbols["pa"], pa.value);
      EXPECT_EQ(img.symbols["pb"], pb.value);

      std::string prog = n;
      if (c.shared)
	{
	  prog = "use-" + n;
	  r = this->driver_link({"-O2", "use.c", "-o", prog, "-L.",
				 "-l" + n, "-Wl,-rpath," + this->dir_.path()});
	  ASSERT_EQ(0, r.status) << r.err;
	}
      Result p = this->run_output(prog);
      EXPECT_EQ(0, p.status) << p.err;
      EXPECT_EQ("10 17\n", p.out);
    }
}

// Rewrites the symbol index of the first RELA record of an ELF64 object.
std::string
with_bad_symbol_index(std::string obj, unsigned int index)
{
  Elf64_Ehdr eh;
  memcpy(&eh, obj.data(), sizeof eh);
  for (unsigned int i = 0; i < eh.e_shnum; ++i)
    {
      Elf64_Shdr sh;
      memcpy(&sh, obj.data() + eh.e_shoff + i * sizeof sh, sizeof sh);
      if (sh.sh_type != SHT_RELA || sh.sh_size == 0)
	continue;
      Elf64_Rela rela;
      memcpy(&rela, obj.data() + sh.sh_offset, sizeof rela);
      rela.r_info = ELF64_R_INFO(index, ELF64_R_TYPE(rela.r_info));
      memcpy(&obj[sh.sh_offset], &rela, sizeof rela);
      break;
    }
  return obj;
}

TEST_F(Gc_icf_test, RelocationSymbolBeyondSymbolTable)
{
  this->compile("main", main_source, false);
  this->dir_.write("bad.o",
		   with_bad_symbol_index(read_file(this->dir_.file("main.o")),
					 9999));
  for (const char* opt : {"--no-gc-sections", "--gc-sections", "--icf=all"})
    {
      Result r = this->varn({opt, "-o", "t", "bad.o"});
      EXPECT_EQ(1, r.status) << opt;
      EXPECT_EQ(1u, count(r.err, "error: bad.o: relocation in section "))
	<< opt << ": " << r.err;
      EXPECT_NE(std::string::npos,
		r.err.find("refers to symbol index 9999, beyond the symbol "
			   "table"))
	<< r.err;
      EXPECT_EQ(std::string::npos, r.err.find("internal error")) << r.err;
    }
}

// Rewrites the section index of global symbol NAME of an ELF64 object.
std::string
with_bad_symbol_section(std::string obj, const std::string& name,
			unsigned int shndx)
{
  Elf64_Ehdr eh;
  memcpy(&eh, obj.data(), sizeof eh);
  for (unsigned int i = 0; i < eh.e_shnum; ++i)
    {
      Elf64_Shdr sh;
      memcpy(&sh, obj.data() + eh.e_shoff + i * sizeof sh, sizeof sh);
      if (sh.sh_type != SHT_SYMTAB)
	continue;
      Elf64_Shdr strtab;
      memcpy(&strtab, obj.data() + eh.e_shoff + sh.sh_link * sizeof sh,
	     sizeof strtab);
      for (size_t off = sh.sh_offset; off + sizeof(Elf64_Sym)
	     <= sh.sh_offset + sh.sh_size; off += sizeof(Elf64_Sym))
	{
	  Elf64_Sym sym;
	  memcpy(&sym, obj.data() + off, sizeof sym);
	  if (name == obj.c_str() + strtab.sh_offset + sym.st_name)
	    {
	      sym.st_shndx = shndx;
	      memcpy(&obj[off], &sym, sizeof sym);
	    }
	}
    }
  return obj;
}

// A global symbol of a section the object does not have is an error
// naming it; relocations against it are skipped, never an internal error.
TEST_F(Gc_icf_test, GlobalSymbolOfAMissingSection)
{
  this->compile("main", main_source, false);
  this->dir_.write("bad.o",
		   with_bad_symbol_section(read_file(this->dir_.file("main.o")),
					   "used_function", 999));
  for (const char* opt : {"--no-gc-sections", "--gc-sections", "--icf=all"})
    {
      Result r = this->varn({opt, "-o", "t", "bad.o"});
      EXPECT_EQ(1, r.status) << opt;
      EXPECT_NE(std::string::npos,
		r.err.find("bad.o: bad section index 999 for global symbol"))
	<< opt << ": " << r.err;
      EXPECT_EQ(std::string::npos, r.err.find("internal error")) << r.err;
      EXPECT_NE(0, access(this->dir_.file("t").c_str(), F_OK));
    }
}

// Korvo folds references to mergeable strings by the strings' bytes: two
// code sections that reach equal strings in different sections fold;
// other strings, unterminated strings, string sections of an unusual
// entry size and constants that end past the section do not, and are
// never read out of bounds.
TEST_F(Gc_icf_test, KorvoFoldsByMergedStrings)
{
  struct Case
  {
    const char* s2;	// the second string section
    unsigned int value;	// the second symbol's value
    bool folds;
  };
  const Case cases[] =
  {
    { "flags=aMS entsize=1 str=xyabc\\0", 2, true },
    { "flags=aMS entsize=1 str=xyabc\\0", 3, false },
    { "flags=aMS entsize=1 str=xyabc", 2, false },
    { "flags=aMS entsize=3 str=xyabc\\0", 2, false },
    { "flags=aM entsize=4 hex=0000000061626300", 6, false },
  };
  for (const Case& c : cases)
    {
      std::string description =
	"class 32\ndata msb\nmachine 0xBEEB\nrelkind rel\n"
	"section .text.a progbits flags=ax align=4 hex=00000000\n"
	"section .text.b progbits flags=ax align=4 hex=00000000\n"
	"section .rodata.s1 progbits flags=aMS entsize=1 str=abc\\0\n"
	"section .rodata.s2 progbits " + std::string(c.s2) + "\n"
	"symbol _start section=.text.a bind=global type=func\n"
	"symbol other section=.text.b bind=global type=func\n"
	"symbol s1 section=.rodata.s1 bind=local\n"
	"symbol s2 section=.rodata.s2 value=" + std::to_string(c.value)
	+ " bind=local\n"
	"reloc .text.a 0 s1 10\n"
	"reloc .text.b 0 s2 10\n";
      ASSERT_TRUE(korvo_test::write_elf_object(this->dir_.file("k.o"),
					       description));
      Result r = this->varn({"--icf=all", "--print-icf-sections", "-o", "k",
			     "k.o"});
      EXPECT_EQ(std::string::npos, r.err.find("internal error")) << r.err;
      EXPECT_EQ(c.folds ? 1u : 0u,
		count(r.err, "ICF folding section '.text.b' in file 'k.o'into "
			     "'.text.a' in file 'k.o'"))
	<< c.s2 << " " << c.value << ": " << r.err;
    }
}

// A section whose relocations come in two relocation sections is compared
// by all of them, in the order of the sections: f1 (second call in one
// section, first in another) folds with f2, which has both in one; f3,
// which calls a different function second, does not fold. g2 folds into
// g1 first, so f1 and f2 reach the same kept function.
TEST_F(Gc_icf_test, IcfComparesRelocationsOfEverySectionOfOneCode)
{
  // Symbols are numbered in this order from 1: g2 is 2. The symbol
  // table is section 12: after seven code sections, the extra relocation
  // section and one for each section named by a reloc line.
  const std::string description =
    "section .text.g1 progbits flags=ax hex=b801000000c3\n"
    "section .text.g2 progbits flags=ax hex=b801000000c3\n"
    "section .text.g3 progbits flags=ax hex=b802000000c3\n"
    "section .text.f1 progbits flags=ax hex=e800000000e800000000c3\n"
    "section .text.f2 progbits flags=ax hex=e800000000e800000000c3\n"
    "section .text.f3 progbits flags=ax hex=e800000000e800000000c3\n"
    "section .text._start progbits flags=ax hex=c3\n"
    "section .rela.more 4 flags=0x40 align=8 entsize=24 link=12"
    " info=.text.f1"
    " hex=0600000000000000" "0400000002000000" "fcffffffffffffff\n"
    "symbol g1 section=.text.g1 bind=global type=func\n"
    "symbol g2 section=.text.g2 bind=global type=func\n"
    "symbol g3 section=.text.g3 bind=global type=func\n"
    "symbol f1 section=.text.f1 bind=global type=func\n"
    "symbol f2 section=.text.f2 bind=global type=func\n"
    "symbol f3 section=.text.f3 bind=global type=func\n"
    "symbol _start section=.text._start bind=global type=func\n"
    "reloc .text.f1 1 g1 4 -4\n"
    "reloc .text.f2 6 g2 4 -4\n"
    "reloc .text.f2 1 g1 4 -4\n"
    "reloc .text.f3 6 g3 4 -4\n"
    "reloc .text.f3 1 g1 4 -4\n";
  ASSERT_TRUE(korvo_test::write_elf_object(this->dir_.file("two.o"),
					   description));
  Result r = this->varn({"--icf=all", "--print-icf-sections", "-o", "two",
			 "two.o"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(1u, count(r.err, "ICF folding section '.text.g2' in file "
			     "'two.o'into '.text.g1'")) << r.err;
  EXPECT_EQ(1u, count(r.err, "ICF folding section '.text.f2' in file "
			     "'two.o'into '.text.f1'")) << r.err;
  EXPECT_EQ(2u, count(r.err, "ICF folding section")) << r.err;
}

} // End anonymous namespace.
