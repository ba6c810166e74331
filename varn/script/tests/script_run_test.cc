// Scripts through the varn program: --defsym errors, the script dump and
// scripts read as input files.

#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "korvo-run.h"
#include "link_helpers.h"
#include "program_fixture.h"

namespace
{

using Outcome = korvo::testing::run_result_t;

class Script_run : public varn_test::Varn_program_test
{
 protected:
  Script_run()
    : Varn_program_test("varn-script")
  { }

  std::string
  write(const std::string& name, const std::string& contents)
  { return this->dir_.write(name, contents); }

  Outcome
  varn(const std::vector<std::string>& args)
  { return this->run(args); }

  void
  mkdir(const std::string& name)
  { ::mkdir(this->dir_.file(name).c_str(), 0755); }
};

using varn_test::no_output;

} // End anonymous namespace.

// No word is a keyword in a --defsym expression.
TEST_F(Script_run, DefsymSyntaxError)
{
  Outcome r = this->varn({ "--defsym", "a=ALIGN(4)" });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("varn: error: command line:1:8: syntax error, "
			"unexpected '(', expecting $end\n", 0), 0u)
    << r.err;
}

TEST_F(Script_run, ScriptFileErrors)
{
  this->write("bad.ld", "SECTIONS {\n  .text : { *(.text) \n");
  Outcome r = this->varn({ "-T", "bad.ld" });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
	    "varn: error: bad.ld:3:1: syntax error, unexpected $end\n"
	    "varn: fatal error: unable to parse script file bad.ld\n");

  r = this->varn({ "--version-script", "missing.map" });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
	    "varn: error: cannot open missing.map: No such file or directory\n"
	    "varn: fatal error: unable to parse version script file "
	    "missing.map\n");
}

// --debug=script prints what the scripts and options said, in
// command-line order.
TEST_F(Script_run, Dump)
{
  this->write("t.ld", "SECTIONS { .text : { *(.text) } }\nstart = 0x10;\n");
  this->write("v.map", "V1 { global: f; local: *; };\n");
  this->write("in.o", "");
  Outcome r = this->varn({ "-T", "t.ld", "--version-script", "v.map",
			   "--defsym", "a=b+1", "--debug=script", "in.o" });
  const std::string dump =
    "varn: Dumping linker script\n"
    "start = 0x10\n"
    "a = (b + 0x1)\n"
    "SECTIONS {\n"
    "  .text : {\n"
    "    (.text)\n"
    "  }\n"
    "}\n"
    "VERSION {  V1 {\n"
    "    global :\n"
    "      f\n"
    "    local :\n"
    "      *\n"
    "  };\n"
    "}\n";
  EXPECT_NE(r.err.find(dump), std::string::npos) << r.err;
}

// A script longer than one read piece is read whole; an empty one is a
// valid script.
TEST_F(Script_run, LongAndEmptyScripts)
{
  std::string text;
  std::string dump;
  for (int i = 0; i < 1000; ++i)
    {
      std::string n = std::to_string(i);
      text += "sym_" + n + " = " + n + ";\n";
    }
  this->write("long.ld", text);
  this->write("empty.ld", "");
  this->write("in.o", "");
  Outcome r = this->varn({ "-T", "long.ld", "-T", "empty.ld",
			   "--debug=script", "in.o" });
  EXPECT_NE(r.err.find("sym_0 = 0x0\nsym_1 = 0x1\n"), std::string::npos)
    << r.err;
  EXPECT_NE(r.err.find("sym_999 = 0x3e7\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("unable to parse"), std::string::npos) << r.err;
}

// Symbols named by -u or referenced by a script, in a link where no input
// object chose a target, end the link with its errors, never an internal
// error.
TEST_F(Script_run, ReferencesWithoutAnyObject)
{
  this->write("in.o", "");
  for (const std::vector<std::string>& args :
	 { std::vector<std::string>{ "-u", "foo", "in.o" },
	   std::vector<std::string>{ "--defsym", "a=b+1", "in.o" } })
    {
      Outcome r = this->varn(args);
      EXPECT_EQ(r.status, 1) << args[0];
      EXPECT_EQ(r.err.find("internal error"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("in.o: file is empty"), std::string::npos)
	<< r.err;
    }
}

// Scripts read as input files.

// The files a script names are read where the script stands, beside the
// script, with the groups and archives they make.
TEST_F(Script_run, InputScriptAddsItsFilesInPlace)
{
  this->mkdir("sub");
  this->object("main", "int f(void); int g(void); int z(void);\n"
	       "int main(void) { return f() + g() + z(); }\n");
  this->object("sub/f", "int f(void) { return 1; }\n");
  std::string g = this->object("g", "int g(void) { return 2; }\n");
  varn_test::write_archive(this->path("sub/libg.a"), { {"g.o/", g, {"g"}} });
  this->object("z", "int f(void); int z(void) { return f(); }\n");
  this->write("sub/inputs.txt", "/* inputs */\nINPUT(f.o)\nGROUP(libg.a)\n");
  Outcome r = this->varn({ "main.o", "sub/inputs.txt", "z.o", "-y", "f",
			   "-y", "g", "-y", "z" });
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("main.o: reference to f\n"
	    "main.o: reference to g\n"
	    "main.o: reference to z\n"
	    "sub/f.o: definition of f\n"
	    "sub/libg.a(g.o): definition of g\n"
	    "z.o: definition of z\n"
	    "z.o: reference to f\n" + no_output, r.err);

  // A script that names nothing passes its place on.
  this->write("empty.txt", "/* nothing */\n");
  r = this->varn({ "main.o", "empty.txt", "z.o", "-y", "z",
		   "--unresolved-symbols=ignore-all" });
  EXPECT_EQ("main.o: reference to z\n"
	    "z.o: definition of z\n" + no_output, r.err);

  // Text that does not parse is no script.
  this->write("notes.txt", "hello, world\n");
  r = this->varn({ "notes.txt", "main.o", "-y", "z" });
  EXPECT_EQ("varn: error: notes.txt:1:8: syntax error, unexpected "
	    "STRING\n"
	    "varn: error: notes.txt: not an object or archive\n"
	    "main.o: reference to z\n" + no_output, r.err);
}

// A -l search that first finds a script for another target warns and
// searches on; a script named directly is read whatever its format.
TEST_F(Script_run, SearchSkipsScriptsForOtherTargets)
{
  this->mkdir("d1");
  this->mkdir("d2");
  this->object("main", "int foo(void); int main(void) { return foo(); }\n");
  this->object("d1/foo", "int foo(void) { return 1; }\n");
  this->object("d2/foo", "int foo(void) { return 2; }\n");
  this->write("d2/libfoo.so", "OUTPUT_FORMAT(elf64-x86-64)\nINPUT(foo.o)\n");
  const std::string skipped =
    "varn: warning: skipping incompatible d1/libfoo.so while searching "
    "for foo\n";
  struct Case
  {
    std::string first;
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
    { "OUTPUT_FORMAT(elf32-i386)\nINPUT(foo.o)\n", {},
      skipped + "d2/foo.o: definition of foo\n" },
    { "OUTPUT_FORMAT(\"no-such-format\")\nINPUT(foo.o)\n", {},
      "varn: warning: skipping incompatible d1/libfoo.so while searching "
      "for foo\n" "d2/foo.o: definition of foo\n" },
    { "OUTPUT_FORMAT(elf32-i386)\nINPUT(foo.o)\n",
      { "--no-warn-search-mismatch" }, "d2/foo.o: definition of foo\n" },
    // The format is checked only before the first effective statement.
    { "foo_seen = 1;\nOUTPUT_FORMAT(elf32-i386)\nINPUT(foo.o)\n", {},
      "d1/foo.o: definition of foo\n" },
    { "OUTPUT_FORMAT(elf64-x86-64)\nINPUT(foo.o)\n", {},
      "d1/foo.o: definition of foo\n" },
    // Named directly, the script is read.
    { "OUTPUT_FORMAT(elf32-i386)\nINPUT(foo.o)\n", { "d1/libfoo.so" },
      "d1/foo.o: definition of foo\n" },
  };
  for (const Case& c : cases)
    {
      this->write("d1/libfoo.so", c.first);
      std::vector<std::string> args = { "main.o", "-Ld1", "-Ld2", "-y",
					 "foo" };
      args.insert(args.end(), c.args.begin(), c.args.end());
      if (c.args.empty() || c.args[0][0] == '-')
	args.push_back("-lfoo");
      Outcome r = this->varn(args);
      EXPECT_EQ("main.o: reference to foo\n" + c.err + no_output, r.err)
	<< c.first;
    }

  // No other candidate: the search fails after the warning.
  this->write("d1/libfoo.so", "OUTPUT_FORMAT(elf32-i386)\nINPUT(foo.o)\n");
  Outcome r = this->varn({ "main.o", "-Ld1", "-lfoo" });
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(skipped + "varn: error: cannot find -lfoo\n" + no_output,
	    r.err);
}

// The files a script names inherit the options in force where the script
// stands: -Bstatic, the sysroot of a script found there, the group around
// it.
TEST_F(Script_run, ScriptInputsKeepTheirContext)
{
  this->mkdir("lib");
  this->object("main", "int q(void); int main(void) { return q(); }\n");
  std::string q = this->object("q", "int q(void) { return 3; }\n");
  varn_test::write_archive(this->path("lib/libq.a"), { {"q.o/", q, {"q"}} });
  this->write("lib/libq.so", "not a library\n");
  this->write("useq.txt", "INPUT(-lq)\n");
  Outcome r = this->varn({ "main.o", "-Llib", "-Bstatic", "useq.txt", "-y",
			   "q" });
  EXPECT_EQ("main.o: reference to q\n"
	    "lib/libq.a(q.o): definition of q\n" + no_output, r.err);
  r = this->varn({ "main.o", "-Llib", "useq.txt", "-y", "q" });
  EXPECT_NE(r.err.find("varn: error: lib/libq.so: not an object or "
		       "archive\n"), std::string::npos) << r.err;

  // Absolute names of a script found in the sysroot lie in the sysroot.
  this->mkdir("sr");
  this->mkdir("sr/lib");
  this->object("sr/lib/q", "int q(void) { return 4; }\n");
  this->write("sr/lib/libsq.so", "GROUP(/lib/q.o)\n");
  std::string sysroot = "--sysroot=" + this->path("sr");
  r = this->varn({ "main.o", sysroot, "-L=/lib", "-lsq", "-y", "q" });
  EXPECT_EQ("main.o: reference to q\n" + this->path("sr/lib/q.o")
	    + ": definition of q\n" + no_output, r.err);
  r = this->varn({ "main.o", sysroot, "sr/lib/libsq.so" });
  EXPECT_EQ("varn: error: cannot open /lib/q.o: No such file or "
	    "directory\n" + no_output, r.err);

  // Inside a group the script's archives are rescanned with the group.
  // (A file named by a script outside any directory is looked for in
  // "." first.)
  std::string a = this->object("a", "int b(void); int a(void) "
			       "{ return b(); }\n");
  std::string b = this->object("b", "int b(void) { return 2; }\n");
  std::string c = this->object("c", "int a(void); int c(void) "
			       "{ return a(); }\n");
  this->object("cmain", "int c(void); int main(void) { return c(); }\n");
  varn_test::write_archive(this->path("libb.a"), { {"b.o/", b, {"b"}} });
  varn_test::write_archive(this->path("liba.a"), { {"a.o/", a, {"a"}} });
  varn_test::write_archive(this->path("libc.a"), { {"c.o/", c, {"c"}} });
  this->write("b.txt", "GROUP(libb.a)\n");
  r = this->varn({ "cmain.o", "--start-group", "b.txt", "liba.a", "libc.a",
		   "--end-group", "-y", "b" });
  EXPECT_EQ("liba.a(a.o): reference to b\n"
	    "./libb.a(b.o): definition of b\n" + no_output, r.err);
}

// A SECTIONS clause belongs before the inputs whose sections it places.
TEST_F(Script_run, SectionsInAnInputScript)
{
  this->object("main", "int main(void) { return 0; }\n");
  this->write("s.txt", "SECTIONS { .text : { *(.text) } }\n");
  Outcome r = this->varn({ "main.o", "s.txt" });
  EXPECT_EQ("varn: error: s.txt: SECTIONS seen after other input files; "
	    "try -T/--script\n" + no_output, r.err);
  r = this->varn({ "s.txt", "main.o" });
  EXPECT_EQ(0, r.status) << r.err;
}

// The host's C library is a GROUP script naming the shared library, the
// static part and the dynamic linker (AS_NEEDED); named or searched, its
// files are read.
TEST_F(Script_run, HostLibcScript)
{
  const std::string dir = "/usr/lib/x86_64-linux-gnu";
  struct stat st;
  if (stat((dir + "/libc.so").c_str(), &st) != 0)
    GTEST_SKIP() << "no " << dir << "/libc.so";
  this->object("main", "int main(void) { return 0; }\n");
  for (const std::vector<std::string>& args :
	 { std::vector<std::string>{ "main.o", dir + "/libc.so" },
	   std::vector<std::string>{ "main.o", "-L" + dir, "-lc" } })
    {
      Outcome r = this->varn(args);
      EXPECT_EQ(r.err.find("not an object or archive"), std::string::npos)
	<< r.err;
      EXPECT_EQ(r.err.find("syntax error"), std::string::npos) << r.err;
      // The shared library the script names is read and linked.
      EXPECT_EQ(0, r.status) << r.err;
      EXPECT_EQ(r.err.find("skipping incompatible"), std::string::npos)
	<< r.err;
    }
}
