// Cross-reference table and symbol counts, printed by the program at
// the end of a link of host objects and archives.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvo-run.h"
#include "link_helpers.h"
#include "program_fixture.h"

using namespace varn_test;

namespace
{

// Links small compiled C objects and archives, then compares the exit status, error text and exact
// report text with what is expected. Inputs are built through the fixture before each run, since
// the command lines name the resulting files, such as a.o or libx.a. The cases cover the
// cross-reference table, the symbol counts on standard output or in a file, and count files that
// cannot be opened or written.
class Cref_test : public Varn_program_test
{
 protected:
  Cref_test()
    : Varn_program_test("varn-cref")
  { }
};

std::string
row(const std::string& symbol, const std::string& file)
{
  std::string r = symbol;
  // Pads the name to column 50, so "f" gets 49 spaces and an empty name, used for further
  // references, gets 50. A name of 50 characters or more still gets one space.
  r.append(symbol.size() < 50 ? 50 - symbol.size() : 1, ' ');
  return r + file + "\n";
}

TEST_F(Cref_test, TableListsDefinerFirstThenReferences)
{
  const std::string long_name(52, 'z');
  this->object("a", "int f(void) { return 1; }\nint g(void) { return 2; }\n");
  this->object("b", "int f(void);\nint main(void) { return f(); }\n");
  this->object("l", "int " + long_name + "(void) { return 0; }\n");
  // No object refers to k, so -u k is what loads this member. Its call to g then adds the second
  // row for g.
  std::string k = this->object("k", "int g(void);\n"
			       "int k(void) { return g(); }\n");
  // Nothing needs h, so this member stays out of the link and the table.
  std::string h = this->object("h", "int h(void) { return 3; }\n");
  write_archive(this->path("libx.a"),
		{ {"k.o/", k, {"k"}}, {"h.o/", h, {"h"}} });

  // The reference from b.o comes first; the definer still leads.
  korvo::testing::run_result_t r =
    this->run({"--cref", "b.o", "a.o", "l.o", "-u", "k", "libx.a"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(no_output, r.err);
  EXPECT_EQ("\nCross Reference Table\n\n"
	    + row("Symbol", "File")
	    + row("f", "a.o") + row("", "b.o")
	    + row("g", "a.o") + row("", "libx.a(k.o)")
	    + row("k", "libx.a(k.o)")
	    + row("main", "b.o")
	    + long_name + " l.o\n",
	    r.out);

  // --no-cref prints nothing.
  r = this->run({"--cref", "--no-cref", "a.o"});
  EXPECT_EQ("", r.out);
}

TEST_F(Cref_test, SymbolCountsPerObjectAndArchive)
{
  this->object("a", "int f(void) { return 1; }\nint g(void) { return 2; }\n");
  this->object("b", "int f(void);\nint main(void) { return f(); }\n");
  // Loading goes round the group: -u p1 loads p1.o, which needs q1 from libq.a, and q1.o needs p2
  // from libp.a again.
  std::string p1 = this->object("p1", "int q1(void);\n"
				"int p1(void) { return q1(); }\n");
  std::string p2 = this->object("p2", "int p2(void) { return 0; }\n");
  std::string p3 = this->object("p3", "int p3(void) { return 0; }\n");
  std::string q1 = this->object("q1", "int p2(void);\n"
				"int q1(void) { return p2(); }\n");
  write_archive(this->path("libp.a"),
		{ {"p1.o/", p1, {"p1"}}, {"p2.o/", p2, {"p2"}},
		  {"p3.o/", p3, {"p3"}} });
  write_archive(this->path("libq.a"), { {"q1.o/", q1, {"q1"}} });

  // libp.a is searched twice in the group and loads one member each
  // time: one "archive" line lists both.
  korvo::testing::run_result_t r =
    this->run({"--print-symbol-counts", "-", "b.o", "a.o", "-u", "p1",
	       "--start-group", "libp.a", "libq.a", "--end-group"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(no_output, r.err);
  // An object line gives symbols defined, then definitions used; b.o counts main but not its
  // reference to f. An archive line gives members, then members loaded: p3.o is not needed, hence
  // 3 2.
  EXPECT_EQ("symbols b.o 1 1\n"
	    "symbols a.o 2 2\n"
	    "archive libp.a 3 2\n"
	    "symbols libp.a(p1.o) 1 1\n"
	    "symbols libp.a(p2.o) 1 1\n"
	    "archive libq.a 1 1\n"
	    "symbols libq.a(q1.o) 1 1\n",
	    r.out);

  // A file path: the lines go to the file.  The weak f of w.o is
  // defined but not the definition used.
  this->object("w", "__attribute__((weak)) int f(void) { return 9; }\n"
	       "int p2(void) { return 0; }\n");
  // Nothing refers to q1, so --whole-archive is what loads q1.o. Its reference to p2 is met by
  // w.o.
  r = this->run({"--print-symbol-counts", "counts", "a.o", "w.o",
		 "--whole-archive", "libq.a"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.out);
  EXPECT_EQ("symbols a.o 2 2\n"
	    "symbols w.o 2 1\n"
	    "archive libq.a 1 1\n"
	    "symbols libq.a(q1.o) 1 1\n",
	    korvo::testing::read_file(this->path("counts")));
}

TEST_F(Cref_test, SymbolCountFileErrorsFailTheLink)
{
  this->object("a", "int f(void) { return 1; }\n");
  struct Case
  {
    std::string file;
    std::string message;
  };
  // The first path fails at open because its directory is missing. /dev/full opens normally but
  // fails on write, which reaches the second message.
  std::vector<Case> cases = {
    {this->path("missing/counts"),
     "varn: error: cannot open symbol count file " + this->path("missing/counts")
     + ": No such file or directory\n"},
    {"/dev/full",
     "varn: error: cannot write symbol count file /dev/full: No space left "
     "on device\n"},
  };
  for (const Case& c : cases)
    {
      korvo::testing::run_result_t r =
	this->run({"--print-symbol-counts", c.file, "a.o"});
      EXPECT_EQ(1, r.status);
      EXPECT_EQ(std::string(no_output) + c.message, r.err);
    }
}

} // End anonymous namespace.
