// Scripts through the varn program: --defsym errors and the script dump.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvo-run.h"

namespace
{

using Outcome = korvo::testing::run_result_t;

class Script_run : public ::testing::Test
{
 protected:
  std::string
  write(const std::string& name, const std::string& contents)
  { return this->dir_.write(name, contents); }

  Outcome
  varn(const std::vector<std::string>& args)
  {
    korvo::testing::run_options_t o;
    o.argv0 = "varn";
    o.cwd = this->dir_.path();
    return korvo::testing::run_program(korvo::testing::bin_path("varn"),
				       args, "", o);
  }

  korvo::testing::TempDir dir_{"varn-script"};
};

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
