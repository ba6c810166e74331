// Archives and groups as the linker reads them: the program runs on
// host objects and on archives written by the tests.

#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "korvo-run.h"
#include "link_helpers.h"
#include "program_fixture.h"

using namespace varn_test;

namespace
{

// Small C sources are compiled, packed into archives with write_archive and linked in a scratch
// directory, and the linker's error stream is then checked. object() returns the object's bytes
// for packing and also leaves NAME.o in that directory, so a run can name it directly. The -y
// options report where a symbol is referenced or defined, and the order of those lines shows which
// members were taken and when. A traced member that was not taken leaves no line.
class Archive_test : public Varn_program_test
{
 protected:
  Archive_test()
    : Varn_program_test("varn-archive")
  { }
};

// The chain is main to h to g. While only h is wanted, g.o is passed over; loading h.o is what
// makes g wanted. Nothing refers to f, so f.o must stay out although it is first in the archive.
TEST_F(Archive_test, IndexPullsInOnlyNeededMembers)
{
  std::string f = this->object("f", "int f(void) { return 1; }\n");
  std::string g = this->object("g", "int g(void) { return 2; }\n");
  std::string h = this->object("h", "int g(void); int h(void) "
			       "{ return g(); }\n");
  this->object("main", "int h(void); int main(void) { return h(); }\n");
  // h.o is found after g.o in the index: a second pass takes g.o.
  write_archive(this->path("libx.a"),
		{ {"f.o/", f, {"f"}}, {"g.o/", g, {"g"}},
		  {"h.o/", h, {"h"}} });
  korvo::testing::run_result_t r =
    this->run({"main.o", "libx.a", "-y", "f", "-y", "g", "-y", "h"});
  EXPECT_EQ(0, r.status);
  // Tracing f proves the negative: if f.o were loaded, a definition line for f would break this
  // exact comparison.
  EXPECT_EQ("main.o: reference to h\n"
	    "libx.a(h.o): definition of h\n"
	    "libx.a(h.o): reference to g\n"
	    "libx.a(g.o): definition of g\n" + std::string(no_output),
	    r.err);

  // An archive of the magic alone adds nothing and says nothing.
  write_archive(this->path("empty.a"), {}, false);
  // h stays undefined.
  r = this->run({"main.o", "empty.a"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("main.o:main.c:function main: error: undefined reference to "
	    "'h'\n", r.err);
}

// An archive read before any object (no target yet) asks about the entry
// symbol through --entry only, one read after an object asks the target's
// entry too; script references pull members in as well.
TEST_F(Archive_test, ArchiveBeforeAnyObject)
{
  std::string k = this->object("k", "int k(void) { return 1; }\n");
  std::string s = this->object("s", "void _start(void) { }\n");
  this->object("a", "int main(void) { return 0; }\n");
  write_archive(this->path("libx.a"), { {"k.o/", k, {"k"}} });
  write_archive(this->path("liby.a"), { {"k.o/", k, {"k"}} });
  // k.o stands before s.o so that the last case can show that members are chosen by the wanted
  // symbol, not by position.
  write_archive(this->path("libs.a"), { {"k.o/", k, {"k"}},
					{"s.o/", s, {"_start"}} });
  struct Case
  {
    std::vector<std::string> args;
    std::string err;
  };
  // In the first case nothing asks for k, and the unresolved zz from -u draws no error. With -e k
  // the entry name is the request; with --defsym q=k it is the right-hand side. In the last case
  // a.o comes first, so _start is wanted and s.o is taken, while k.o is not.
  const Case cases[] = {
    { {"-u", "zz", "--start-group", "libx.a", "liby.a", "--end-group",
       "a.o"}, no_output },
    { {"-e", "k", "libx.a", "a.o", "-y", "k"},
      "libx.a(k.o): definition of k\n" + no_output },
    { {"--defsym", "q=k", "libx.a", "a.o", "-y", "k"},
      "libx.a(k.o): definition of k\n" + no_output },
    { {"a.o", "libs.a", "-y", "_start", "-y", "k"},
      "libs.a(s.o): definition of _start\n" + no_output },
  };
  for (const Case& c : cases)
    {
      korvo::testing::run_result_t r = this->run(c.args);
      // The first argument differs from case to case, so it is enough to identify a failing one.
      EXPECT_EQ(0, r.status) << c.args[0];
      EXPECT_EQ(c.err, r.err) << c.args[0];
    }
}

TEST_F(Archive_test, WithoutIndexAndWholeArchive)
{
  std::string f = this->object("f", "int f(void) { return 1; }\n");
  std::string g = this->object("g", "int g(void) { return 2; }\n");
  // The false leaves out the symbol index, although the archive has members.
  write_archive(this->path("noidx.a"), { {"f.o/", f, {}}, {"g.o/", g, {}} },
		false);
  // A normal search needs the index to find the member that defines a symbol, so an archive with
  // members and no index is an error.
  korvo::testing::run_result_t r = this->run({"noidx.a"});
  EXPECT_EQ("varn: error: noidx.a: no archive symbol table (run "
	    "shelfindex)\n", r.err);
  // --whole-archive takes members without looking up symbols, so the missing index does not matter
  // and both are loaded in stored order.
  r = this->run({"--whole-archive", "noidx.a", "-y", "f", "-y", "g"});
  EXPECT_EQ("noidx.a(f.o): definition of f\n"
	    "noidx.a(g.o): definition of g\n" + std::string(no_output),
	    r.err);
}

TEST_F(Archive_test, MalformedHeadersAndNames)
{
  std::string f = this->object("f", "int f(void) { return 1; }\n");
  struct Case
  {
    std::string name_field;
    std::string extended;
    std::string message;
  };
  // Offsets: the magic, then the extended table (18 bytes) and its
  // header: the member header starts at 8 + 60 + 18 = 86.
  const std::string table = "abc/\nlong_name.o/\n";
  // A name field of "/N" is an offset into the table. Offset 5 is just past "abc/\n" and starts
  // long_name.o; offset 4 hits the newline that ends the first entry; offset 40 is beyond the 18
  // bytes. The last name fills the 16-byte field and has no slash to end it.
  const Case cases[] =
  {
    { "/5", table, "noidx.a(long_name.o): definition of f\n" },
    { "/4", table, "varn: error: noidx.a: bad extended name entry at "
      "header 86\n" },
    { "/40", table, "varn: error: noidx.a: bad extended name index at "
      "86\n" },
    { "noslashhere12345", table, "varn: error: noidx.a: malformed archive "
      "header name at 86\n" },
  };
  // Nothing is read when the only member is bad.
  for (const Case& c : cases)
    {
      write_archive(this->path("noidx.a"), { {c.name_field, f, {}} }, false,
		    c.extended);
      korvo::testing::run_result_t r =
	this->run({"--whole-archive", "noidx.a", "-y", "f"});
      // The expected text decides the outcome: a message without "error" means the member was
      // loaded, so no_output must follow and the status is 0.
      bool read = c.message.find("error") == std::string::npos;
      EXPECT_EQ(c.message + (read ? no_output : ""), r.err)
	<< c.name_field;
      EXPECT_EQ(read ? 0 : 1, r.status) << c.name_field;
    }

  // A size field that is not a decimal number.
  write_archive(this->path("bad.a"), { {"f.o/", f, {}} }, false);
  std::string bytes = korvo::testing::read_file(this->path("bad.a"));
  // The size field starts 48 bytes into the member header, which follows the 8-byte magic. The
  // replacement is padded to the field's 10 bytes so that the rest of the archive does not move.
  bytes.replace(8 + 48, 10, "123abc    ");
  this->dir_.write("bad.a", bytes);
  korvo::testing::run_result_t r = this->run({"--whole-archive", "bad.a"});
  // The message may come more than once, so the check asks for at least one. The header is at 8
  // because this archive has neither index nor extended table.
  EXPECT_LE(1, count_of(r.err, "varn: error: bad.a: malformed archive "
			"header size at 8\n"));
  EXPECT_EQ(1, r.status);

  // An index whose count needs more offsets than the member holds.
  write_archive(this->path("idx.a"), { {"f.o/", f, {"f"}} });
  bytes = korvo::testing::read_file(this->path("idx.a"));
  // The index data starts at 8 + 60 = 68 with a big-endian count, set here to 0x1000. That asks
  // for 4096 offsets of 4 bytes, 16384 bytes in all, from an index made for one symbol. The
  // explicit length 4 is needed: without it the string would end at the first zero byte and the
  // replace would delete the count.
  bytes.replace(68, 4, std::string("\x00\x00\x10\x00", 4));
  this->dir_.write("idx.a", bytes);
  r = this->run({"idx.a"});
  EXPECT_EQ("varn: error: idx.a: bad archive symbol table names\n", r.err);
}

TEST_F(Archive_test, ThinArchiveMembersLieBesideIt)
{
  std::string f = this->object("f", "int f(void) { return 1; }\n");
  this->object("main", "int f(void); int main(void) { return f(); }\n");
  // mkdir makes one level at a time, so lib has to exist before lib/sub.
  mkdir(this->path("lib").c_str(), 0755);
  mkdir(this->path("lib/sub").c_str(), 0755);
  this->dir_.write("lib/sub/y.o", f);
  // The last argument makes the archive thin: it names its member instead of holding it. "/0"
  // selects "sub/y.o" in the table, and the linker resolves that against the archive's own
  // directory, giving lib/sub/y.o and not sub/y.o in the working directory.
  write_archive(this->path("lib/x.a"), { {"/0", f, {"f"}} }, true,
		"sub/y.o/\n", true);
  korvo::testing::run_result_t r = this->run({"main.o", "lib/x.a", "-y", "f"});
  EXPECT_EQ("main.o: reference to f\n"
	    "lib/x.a(lib/sub/y.o): definition of f\n"
	    + std::string(no_output), r.err);
}

TEST_F(Archive_test, IncompatibleLibraryIsSkipped)
{
  std::string f32 = this->object("f32", "int f(void) { return 1; }\n",
				 {"-m32"});
  std::string f64 = this->object("f64", "int f(void) { return 1; }\n");
  this->object("main", "int f(void); int main(void) { return f(); }\n");
  mkdir(this->path("d32").c_str(), 0755);
  mkdir(this->path("d64").c_str(), 0755);
  write_archive(this->path("d32/libf.a"), { {"f.o/", f32, {"f"}} });
  write_archive(this->path("d64/libf.a"), { {"f.o/", f64, {"f"}} });
  // -Ld32 comes first, so the search for -lf meets the 32-bit library before the usable one. A
  // mismatch there must not end the search: it goes on to d64, and --warn-search-mismatch makes
  // the skip visible.
  korvo::testing::run_result_t r =
    this->run({"--warn-search-mismatch", "main.o", "-Ld32", "-Ld64", "-lf",
	       "-y", "f"});
  EXPECT_EQ("main.o: reference to f\n"
	    "varn: warning: skipping incompatible d32/libf.a while "
	    "searching for f\n"
	    "d64/libf.a(f.o): definition of f\n" + std::string(no_output),
	    r.err);
}

TEST_F(Archive_test, GroupsRescanTheirArchives)
{
  // The needs run main, c, a, b, while the archives are listed as b, a, c, the worst order for a
  // single pass.
  std::string a = this->object("a", "int b(void); int a(void) "
			       "{ return b(); }\n");
  std::string b = this->object("b", "int b(void) { return 2; }\n");
  std::string c = this->object("c", "int a(void); int c(void) "
			       "{ return a(); }\n");
  this->object("main", "int c(void); int main(void) { return c(); }\n");
  write_archive(this->path("libb.a"), { {"b.o/", b, {"b"}} });
  write_archive(this->path("liba.a"), { {"a.o/", a, {"a"}} });
  write_archive(this->path("libc.a"), { {"c.o/", c, {"c"}} });
  korvo::testing::run_result_t r =
    this->run({"main.o", "--start-group", "libb.a", "liba.a", "libc.a",
	       "--end-group", "-y", "b"});
  // Pass one takes only c.o, pass two takes a.o for it, and pass three takes b.o. A group that
  // stopped after one repeat would leave b undefined.
  EXPECT_EQ("liba.a(a.o): reference to b\n"
	    "libb.a(b.o): definition of b\n" + std::string(no_output), r.err);
  // Without the group each archive is read once: a.o is never taken.
  r = this->run({"main.o", "libb.a", "liba.a", "libc.a", "-y", "b"});
  // Only a is reported: b is referenced by a.o alone, and that was not loaded.
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("libc.a(c.o):c.c:function c: error: undefined reference to "
	    "'a'\n", r.err);
}

// Objects between --start-lib and --end-lib act like archive members without an archive. q.o is
// listed before p.o but is wanted only once p.o is in, so its definition must come after p.o's
// lines, and z.o is left out.
TEST_F(Archive_test, LibGroupsIncludeMembersOnDemand)
{
  this->object("p", "int q(void); int p(void) { return q(); }\n");
  this->object("q", "int q(void) { return 3; }\n");
  this->object("z", "int z(void) { return 4; }\n");
  this->object("main", "int p(void); int main(void) { return p(); }\n");
  korvo::testing::run_result_t r =
    this->run({"main.o", "--start-lib", "z.o", "q.o", "p.o", "--end-lib",
	       "-y", "p", "-y", "q", "-y", "z"});
  EXPECT_EQ("main.o: reference to p\n"
	    "p.o: definition of p\n"
	    "p.o: reference to q\n"
	    "q.o: definition of q\n" + std::string(no_output), r.err);

  // An archive among the members is refused once; the link goes on.
  std::string f = this->object("f", "int f(void) { return 1; }\n");
  write_archive(this->path("libf.a"), { {"f.o/", f, {"f"}} });
  r = this->run({"--start-lib", "libf.a", "--end-lib", "main.o"});
  // The refusal counts as an error and sets the status, yet no_output still ends the text because
  // main.o is linked afterwards.
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("varn: error: libf.a: only object files may stand between "
	    "--start-lib and --end-lib\n" + std::string(no_output), r.err);

  // An empty group under --whole-archive: the inputs after it are added.
  r = this->run({"--whole-archive", "--start-lib", "--end-lib", "main.o",
		 "-y", "p"});
  // Finding the text at position 0 checks only the start of the output; whatever follows is
  // accepted.
  EXPECT_EQ(0u, r.err.find("main.o: reference to p\n"
			   "main.o:main.c:function main: error: undefined "
			   "reference to 'p'\n")) << r.err;
}

} // End anonymous namespace.
