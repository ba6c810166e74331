// Incremental links of real C and C++ programs through the host compiler
// driver: each output, full or updated, runs like the same program
// linked without incremental linking.

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "elfcpp.h"
#include "host_elf.h"
#include "korvo-run.h"
#include "link_helpers.h"
#include "program_fixture.h"

extern "C" void* sha1_buffer(const char* buffer, size_t len,
			     void* resblock);

namespace
{

using Result = korvo::testing::run_result_t;

// How a link with --incremental went.
enum Outcome
{
  IN_PLACE,	// the base was updated
  RELINKED,	// the update could not start: linked in full
  REFUSED,	// the update stopped with status 2, the base kept
  FAILED	// anything else
};

const char* const outcome_names[] = {"in place", "relinked in full",
				     "refused", "failed"};

class Incremental_program_test : public varn_test::Varn_program_test
{
 protected:
  Incremental_program_test()
    : Varn_program_test("varn-incr-prog")
  {
    // The compiler driver finds varn as its linker here.
    ::mkdir(this->path("ld-dir").c_str(), 0777);
    EXPECT_EQ(0, ::symlink(korvo::testing::bin_path("varn").c_str(),
			   this->path("ld-dir/ld").c_str()));
  }

  // Compiles FILE (C++ for a name ending in ".cc") into FILE's stem .o.
  void
  compile(const std::string& file, const std::string& source,
	  const std::vector<std::string>& flags)
  {
    const bool cxx = file.size() > 3
      && file.compare(file.size() - 3, 3, ".cc") == 0;
    const std::string stem = file.substr(0, file.rfind('.'));
    this->dir_.write(file, source);
    std::vector<std::string> args = {"-c", this->path(file), "-o",
				     this->path(stem + ".o")};
    args.insert(args.end(), flags.begin(), flags.end());
    Result r = korvo::testing::run_program(cxx ? "/usr/bin/g++"
					   : "/usr/bin/gcc", args);
    ASSERT_EQ(0, r.status) << file << "\n" << r.err;
  }

  // Links ARGS (objects and driver options) into OUT through the driver
  // (g++ unless set) with the incremental option MODE, or none when MODE
  // is empty.
  Result
  link(const std::string& mode, const std::vector<std::string>& args,
       const std::string& out = "prog")
  {
    std::vector<std::string> a = {"-B", this->path("ld-dir") + "/",
				  "-fno-use-linker-plugin", "-o", out};
    if (!mode.empty())
      a.push_back("-Wl," + mode);
    a.insert(a.end(), args.begin(), args.end());
    korvo::testing::run_options_t o;
    o.cwd = this->dir_.path();
    Result r = korvo::testing::run_program(this->driver_, a, "", o);
    EXPECT_EQ(std::string::npos, r.err.find("internal error")) << r.err;
    return r;
  }

  static Outcome
  outcome(const Result& r)
  {
    if (r.status == 0)
      return (r.err.find("linking with --incremental-full")
	      != std::string::npos ? RELINKED : IN_PLACE);
    if (r.err.find("ld returned 2 exit status") != std::string::npos)
      return REFUSED;
    return FAILED;
  }

  Result
  run(const std::string& prog = "prog")
  {
    if (this->emulator_.empty())
      return korvo::testing::run_program(this->path(prog), {});
    return korvo::testing::run_program(this->emulator_,
				       {"-L", "/", this->path(prog)});
  }

  // Links ARGS without incremental linking and expects the same run as
  // that of "prog".
  void
  expect_full_link_runs_alike(const std::vector<std::string>& args)
  {
    Result r = this->link("", args, "full");
    ASSERT_EQ(0, r.status) << r.err;
    Result want = this->run("full");
    Result got = this->run();
    EXPECT_EQ(want.status, got.status);
    EXPECT_EQ(want.out, got.out);
  }

  // Updates "prog" of ARGS after an edit and expects outcome WANT, noted
  // as KIND's line in TABLE; a refused update leaves the program that
  // printed LAST, and a full link follows.  The program then runs as a
  // full link's does, and what it prints, other than LAST, becomes LAST.
  // False where that full link fails.
  bool
  expect_update_after_edit(const std::string& kind, Outcome want,
			   const std::vector<std::string>& args,
			   std::string* table, std::string* last)
  {
    Result r = this->link("--incremental", args);
    const Outcome got = outcome(r);
    *table += kind + ": " + outcome_names[got] + "\n";
    EXPECT_EQ(want, got) << r.err;
    if (got == REFUSED)
      {
	EXPECT_EQ(*last, this->run().out);
	r = this->link("--incremental-full", args);
	EXPECT_EQ(0, r.status) << r.err;
	if (r.status != 0)
	  return false;
      }
    this->expect_full_link_runs_alike(args);
    const std::string out = this->run().out;
    EXPECT_NE(*last, out);
    *last = out;
    return true;
  }

  std::string driver_ = "/usr/bin/g++";
  // What runs the outputs when this kernel cannot.
  std::string emulator_;
};

bool
has_segment(const varn_test::Host_image& img, uint32_t type)
{
  for (const varn_test::Host_phdr& ph : img.phdrs)
    if (ph.type == type)
      return true;
  return false;
}

const char* const thrower_main =
  "#include <cstdio>\n"
  "#include <stdexcept>\n"
  "int work(int);\n"
  "int main(int argc, char**)\n"
  "{\n"
  "  try { work(argc); }\n"
  "  catch (const std::exception& e) { std::printf(\"caught %s\\n\", "
  "e.what()); }\n"
  "  return 0;\n"
  "}\n";

// A C++ program throws and catches across objects when linked with
// --incremental-full, as a position-dependent or position-independent
// program with the search header and as a static one whose start files
// register the frames; after an update that adds functions with frames of
// their own it still does, and the position-independent one, linked in
// full again, too.
TEST_F(Incremental_program_test, ExceptionsSurviveFullLinksAndUpdates)
{
  const struct
  {
    const char* mode;
    const char* code;
    Outcome update;
  } cases[] = {
    {"-no-pie", "-fno-pie", IN_PLACE},
    {"-static", "-fno-pie", IN_PLACE},
    {"-pie", "-fPIE", RELINKED},
  };
  for (const auto& c : cases)
    {
      SCOPED_TRACE(c.mode);
      const std::vector<std::string> flags = {"-O1", c.code};
      this->compile("main.cc", thrower_main, flags);
      this->compile("work.cc",
		    "#include <stdexcept>\n"
		    "int work(int x)\n"
		    "{ if (x > 0) throw std::runtime_error(\"one\"); "
		    "return x; }\n", flags);
      const std::vector<std::string> args = {c.mode, "main.o", "work.o"};
      Result r = this->link("--incremental-full",
			    {c.mode, "-Wl,--incremental-patch=100", "main.o",
			     "work.o"});
      ASSERT_EQ(0, r.status) << r.err;
      EXPECT_EQ("caught one\n", this->run().out);
      if (std::string(c.mode) != "-static")
	EXPECT_TRUE(has_segment(varn_test::Host_image(this->path("prog")),
				elfcpp::PT_GNU_EH_FRAME));

      this->compile("work.cc",
		    "#include <stdexcept>\n"
		    "__attribute__((noinline)) int inner(int x)\n"
		    "{ if (x == 1) throw std::runtime_error(\"inner\"); "
		    "return x; }\n"
		    "__attribute__((noinline)) int middle(int x)\n"
		    "{ try { return inner(x); }\n"
		    "  catch (const std::runtime_error&) { return -1; } }\n"
		    "int work(int x)\n"
		    "{ if (middle(x) < 0) throw std::runtime_error(\"two\"); "
		    "return x; }\n", flags);
      r = this->link("--incremental", args);
      EXPECT_EQ(c.update, outcome(r)) << r.err;
      EXPECT_EQ("caught two\n", this->run().out);
      this->expect_full_link_runs_alike(args);
    }
}

// The sources of a program whose objects a.o and b.o each add entries
// to a list that the program walks at start: constructors, or function
// pointers in a section bounded by __start_ and __stop_ symbols (ten words,
// enough for the 10% of patch space that such a section must not get).
// The full link sorts constructors of a priority before the others.
struct List_program
{
  const char* kind;
  const char* array;		// the output section of the list
  std::string main;
  std::string entries_a;	// a.o's entries
  std::string entry_b;		// b.o's
};

std::vector<List_program>
list_programs()
{
  std::vector<List_program> v;
  v.push_back({"constructors", ".init_array",
	       "#include <stdio.h>\n"
	       "int main(void) { puts(\"main\"); return 0; }\n",
	       "#include <stdio.h>\n"
	       "__attribute__((constructor)) static void a(void)"
	       " { puts(\"a\"); }\n",
	       "#include <stdio.h>\n"
	       "__attribute__((constructor)) static void b(void)"
	       " { puts(\"b\"); }\n"});
  // a.o's, of a priority, run first, before those of the start files.
  v.push_back({"prioritized constructors", ".init_array",
	       v[0].main,
	       "#include <stdio.h>\n"
	       "__attribute__((constructor(101))) static void a(void)"
	       " { puts(\"a\"); }\n",
	       v[0].entry_b});
  std::string a = "#include <stdio.h>\n";
  for (int i = 0; i < 9; ++i)
    a += "static void a" + std::to_string(i) + "(void) { puts(\"a"
      + std::to_string(i) + "\"); }\n"
      "static void (*const pa" + std::to_string(i) + ")(void)"
      " __attribute__((section(\"hooks\"), used)) = a" + std::to_string(i)
      + ";\n";
  v.push_back({"hooks", "hooks",
	       "#include <stdio.h>\n"
	       "extern void (*const __start_hooks[])(void);\n"
	       "extern void (*const __stop_hooks[])(void);\n"
	       "int main(void)\n"
	       "{\n"
	       "  for (void (*const* p)(void) = __start_hooks;"
	       " p < __stop_hooks; ++p)\n"
	       "    (*p)();\n"
	       "  puts(\"main\");\n"
	       "  return 0;\n"
	       "}\n",
	       a,
	       "#include <stdio.h>\n"
	       "static void b(void) { puts(\"b\"); }\n"
	       "static void (*const pb)(void)"
	       " __attribute__((section(\"hooks\"), used)) = b;\n"});
  return v;
}

// A list keeps exactly the entries of the present objects in their
// order: an update may drop b.o's entries, the last ones, and the list
// is cut to what is left; entries that would need room the list has not,
// or leave a hole in it, stop the update and the base stays.
TEST_F(Incremental_program_test, ListsKeepExactlyTheEntriesOfTheInputs)
{
  const std::vector<std::string> flags = {"-O1", "-fno-pie"};
  const std::vector<std::string> args = {"-no-pie", "main.o", "a.o", "b.o"};
  for (const List_program& p : list_programs())
    {
      SCOPED_TRACE(p.kind);
      this->compile("main.c", p.main, flags);
      this->compile("a.c", p.entries_a, flags);
      this->compile("b.c", p.entry_b, flags);
      Result r = this->link("--incremental-full", args);
      ASSERT_EQ(0, r.status) << r.err;
      this->expect_full_link_runs_alike(args);
      const std::string full_out = this->run().out;
      EXPECT_NE(std::string::npos, full_out.find("b\nmain\n")) << full_out;

      // b.o's entries go.
      this->compile("b.c", "int b_gone(void) { return 0; }\n", flags);
      r = this->link("--incremental", args);
      EXPECT_EQ(IN_PLACE, outcome(r)) << r.err;
      Result run = this->run();
      EXPECT_EQ(0, run.status);
      EXPECT_EQ(std::string::npos, run.out.find("b\n")) << run.out;
      this->expect_full_link_runs_alike(args);
      EXPECT_EQ(varn_test::Host_image(this->path("full")).sections[p.array]
		.size,
		varn_test::Host_image(this->path("prog")).sections[p.array]
		.size);

      // ... and come back: no room.
      const std::string base = korvo::testing::read_file(this->path("prog"));
      this->compile("b.c", p.entry_b, flags);
      r = this->link("--incremental", args);
      EXPECT_EQ(REFUSED, outcome(r)) << r.err;
      EXPECT_NE(std::string::npos,
		r.err.find(std::string("out of patch space in section ")
			   + p.array)) << r.err;
      EXPECT_TRUE(base == korvo::testing::read_file(this->path("prog")));

      // a.o's entries, before b.o's, go: a hole.
      r = this->link("--incremental-full", args);
      ASSERT_EQ(0, r.status) << r.err;
      const std::string base2 = korvo::testing::read_file(this->path("prog"));
      this->compile("a.c", "int a_gone(void) { return 0; }\n", flags);
      r = this->link("--incremental", args);
      EXPECT_EQ(REFUSED, outcome(r)) << r.err;
      EXPECT_NE(std::string::npos,
		r.err.find(std::string(p.array) + ": entries cannot be "
			   "updated in place; relink with --incremental-full"))
	<< r.err;
      EXPECT_TRUE(base2 == korvo::testing::read_file(this->path("prog")));
      EXPECT_EQ(full_out, this->run().out);
    }
}

// An update binds the program's references to its shared libraries to
// the versions the full link bound them to: regexec of the C library has
// an old version that ignores REG_STARTEND.
TEST_F(Incremental_program_test, UpdatesKeepSymbolVersions)
{
  const std::vector<std::string> flags = {"-O1", "-fno-pie"};
  this->compile("main.c",
		"#include <regex.h>\n"
		"#include <stdio.h>\n"
		"int other(void);\n"
		"int main(void)\n"
		"{\n"
		"  regex_t re;\n"
		"  regmatch_t m[1];\n"
		"  regcomp(&re, \"abc\", 0);\n"
		"  m[0].rm_so = 3;\n"
		"  m[0].rm_eo = 7;\n"
		"  int r = regexec(&re, \"xxabcyy\", 1, m, REG_STARTEND);\n"
		"  printf(\"%d %d %d %d\\n\", r, (int) m[0].rm_so,"
		" (int) m[0].rm_eo, other());\n"
		"  return 0;\n"
		"}\n", flags);
  this->compile("other.c", "int other(void) { return 1; }\n", flags);
  const std::vector<std::string> args = {"-no-pie", "main.o", "other.o"};
  Result r = this->link("--incremental-full", args);
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("1 3 7 1\n", this->run().out);

  this->compile("other.c", "int other(void) { return 2; }\n", flags);
  r = this->link("--incremental", args);
  EXPECT_EQ(IN_PLACE, outcome(r)) << r.err;
  EXPECT_EQ("1 3 7 2\n", this->run().out);
  this->expect_full_link_runs_alike(args);
  varn_test::Host_image full(this->path("full")), upd(this->path("prog"));
  for (const char* name : {".gnu.version", ".gnu.version_r"})
    {
      EXPECT_EQ(1U, upd.sections.count(name)) << name;
      EXPECT_EQ(full.sections[name].size, upd.sections[name].size) << name;
    }

  // A shared library keeps the versions its script gives its exports for
  // the objects carried over too: a program bound to them still loads it.
  this->compile("a.c", "int lib_a(int x) { return x + 1; }\n",
		{"-O1", "-fPIC"});
  this->compile("b.c", "int lib_b(int x) { return x * 2; }\n",
		{"-O1", "-fPIC"});
  this->dir_.write("v.map", "V1 { global: lib_a; lib_b; local: *; };\n");
  const std::vector<std::string> lib = {"-shared", "--version-script",
					"v.map", "-o", "libv.so", "a.o",
					"b.o"};
  std::vector<std::string> lib_full = lib;
  lib_full.insert(lib_full.begin(), "--incremental-full");
  r = Varn_program_test::run(lib_full);
  ASSERT_EQ(0, r.status) << r.err;
  const std::string versions
    = varn_test::Host_image(this->path("libv.so")).contents(".gnu.version");
  EXPECT_NE("", versions);
  this->compile("use.c",
		"#include <stdio.h>\n"
		"int lib_a(int); int lib_b(int);\n"
		"int main(void)"
		" { printf(\"%d %d\\n\", lib_a(1), lib_b(3)); return 0; }\n",
		flags);
  r = this->link("", {"-no-pie", "use.o", "-L.", "-lv",
		      "-Wl,-rpath," + this->dir_.path()}, "use");
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("2 6\n", this->run("use").out);
  this->compile("b.c", "int lib_b(int x) { return x * 3; }\n",
		{"-O1", "-fPIC"});
  std::vector<std::string> lib_update = lib;
  lib_update.insert(lib_update.begin(), "--incremental");
  r = Varn_program_test::run(lib_update);
  EXPECT_EQ(IN_PLACE, outcome(r)) << r.err;
  Result use = this->run("use");
  EXPECT_EQ(0, use.status) << use.err;
  EXPECT_EQ("2 9\n", use.out);
  EXPECT_EQ(versions, varn_test::Host_image(this->path("libv.so"))
	    .contents(".gnu.version"));
}

// An update writes a new file beside its base: a file system without room
// for it refuses the update before anything is written, naming the
// output, and the base stays.
TEST_F(Incremental_program_test, FullDiskRefusesAnUpdateFirst)
{
  const std::vector<std::string> flags = {"-O1", "-fno-pie"};
  this->compile("main.c",
		"#include <stdio.h>\n"
		"int f(void);\n"
		"int main(void) { printf(\"%d\\n\", f()); return 0; }\n",
		flags);
  this->compile("f.c", "int f(void) { return 1; }\n", flags);
  Result r = this->link("--incremental-full",
			{"-no-pie", "main.o", "f.o"}, "probe");
  ASSERT_EQ(0, r.status) << r.err;
  struct stat st;
  ASSERT_EQ(0, ::stat(this->path("probe").c_str(), &st));
  // Room for the base and half of it again, in a file system of its own
  // that goes with the mount namespace.
  const long room = (st.st_size * 3 / 2 + 4095) / 4096 * 4096;
  const std::string script =
    "set -e\n"
    "mkdir -p mnt\n"
    "mount -t tmpfs -o size=" + std::to_string(room) + " none mnt\n"
    "link() { g++ -B ld-dir/ -fno-use-linker-plugin -o mnt/prog -Wl,$1"
    " -no-pie main.o f.o; }\n"
    "link --incremental-full\n"
    "mnt/prog > out1\n"
    "cp mnt/prog base\n"
    "touch f.o\n"
    "if link --incremental 2> err; then echo updated; fi\n"
    "cmp base mnt/prog\n"
    "mnt/prog > out2\n"
    "ls -A mnt > left\n";
  korvo::testing::run_options_t o;
  o.cwd = this->dir_.path();
  r = korvo::testing::run_program("/usr/bin/unshare",
				  {"-m", "/bin/sh", "-c", script}, "", o);
  if (r.status != 0
      && (r.err.find("unshare") != std::string::npos
	  || r.err.find("mount") != std::string::npos))
    GTEST_SKIP() << "no private tmpfs: " << r.err;
  ASSERT_EQ(0, r.status) << r.out << r.err;
  EXPECT_EQ("", r.out);
  const std::string err = korvo::testing::read_file(this->path("err"));
  EXPECT_NE(std::string::npos,
	    err.find("fatal error: mnt/prog: No space left on device"))
    << err;
  EXPECT_EQ(std::string::npos, err.find(".tmp")) << err;
  EXPECT_EQ("1\n", korvo::testing::read_file(this->path("out2")));
  EXPECT_EQ("prog\n", korvo::testing::read_file(this->path("left")));
}

// A program whose sections a script's SECTIONS clause places links with
// --incremental-full and runs; an edit then relinks it in full, and an
// explicit update is refused with the base kept.
TEST_F(Incremental_program_test, SectionsClauseIsLinkedInFull)
{
  const std::vector<std::string> flags = {"-O1", "-fno-pie"};
  this->compile("main.c",
		"#include <stdio.h>\n"
		"int f(void);\n"
		"int main(void) { printf(\"f %d\\n\", f()); return 0; }\n",
		flags);
  this->compile("f.c", "int f(void) { return 1; }\n", flags);
  this->dir_.write("s.t", "SECTIONS\n{\n"
		   "  . = 0x400000 + SIZEOF_HEADERS;\n"
		   "  .interp : { *(.interp) }\n"
		   "  .text : { *(.text .text.*) }\n"
		   "  . = ALIGN(0x1000);\n"
		   "  .data : { *(.data .data.*) }\n}\n");
  const std::vector<std::string> args = {"-no-pie", "-Wl,-T,s.t", "main.o",
					 "f.o"};
  Result r = this->link("--incremental-full", args);
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("f 1\n", this->run().out);
  this->compile("f.c", "int f(void) { return 22; }\n", flags);
  r = this->link("--incremental", args);
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(RELINKED, outcome(r)) << r.err;
  EXPECT_NE(std::string::npos,
	    r.err.find("a linker script's SECTIONS clause places the sections"))
    << r.err;
  EXPECT_EQ("f 22\n", this->run().out);
  const std::string base = korvo::testing::read_file(this->path("prog"));
  this->compile("f.c", "int f(void) { return 3; }\n", flags);
  r = this->link("--incremental-update", args);
  EXPECT_EQ(REFUSED, outcome(r)) << r.err;
  EXPECT_TRUE(korvo::testing::read_file(this->path("prog")) == base);
}

// The shapes of the edit loop: a class with virtual functions.
const char* const shapes =
     "struct Shape\n"
     "{ virtual ~Shape() {} virtual int area() const = 0;\n"
     "  virtual const char* name() const = 0; };\n"
     "struct Square : Shape\n"
     "{ int s; Square(int x) : s(x) {}\n"
     "  int area() const override { return s * s; }\n"
     "  const char* name() const override { return \"square\"; } };\n";

// The edit-compile-link loop of a small program of C and C++ files, an
// archive and the C and C++ libraries: after each edit the changed files
// are compiled and the program linked with --incremental on the same
// command line; it must run like the full link of the same objects, and
// each edit must go the way the table says.
TEST_F(Incremental_program_test, EditCompileLinkLoop)
{
  const std::vector<std::string> flags = {"-O1", "-fno-pie"};
  std::map<std::string, std::string> files = {
    {"util.h",
     "#define FACTOR 3\n"
     "static inline int scaled(int x) { return x * FACTOR; }\n"},
    {"main.cc",
     "#include <cstdio>\n"
     "#include <regex.h>\n"
     "#include <stdexcept>\n"
     "#include \"util.h\"\n"
     "extern \"C\" {\n"
     "int calc(int); const char* greeting(void); int counter_value(void);\n"
     "int registered(void); int extra(int); int more(int);\n"
     "}\n"
     "struct Shape\n"
     "{ virtual ~Shape() {} virtual int area() const = 0;\n"
     "  virtual const char* name() const = 0; };\n"
     "Shape* make_shape(int);\n"
     "int check(int);\n"
     "int main()\n"
     "{\n"
     "  std::printf(\"calc %d\\n\", calc(4));\n"
     "  std::printf(\"greeting %s\\n\", greeting());\n"
     "  std::printf(\"counter %d registered %d\\n\", counter_value(),"
     " registered());\n"
     "  for (int i = 0; i < 3; ++i)\n"
     "    { Shape* s = make_shape(i);\n"
     "      std::printf(\"%s %d\\n\", s->name(), s->area()); delete s; }\n"
     "  try { check(scaled(2)); std::puts(\"checked\"); }\n"
     "  catch (const std::exception& e)"
     " { std::printf(\"caught %s\\n\", e.what()); }\n"
     "  regex_t re;\n"
     "  regmatch_t m[1];\n"
     "  regcomp(&re, \"b+\", REG_EXTENDED);\n"
     "  m[0].rm_so = 3;\n"
     "  m[0].rm_eo = 6;\n"
     "  int r = regexec(&re, \"aabbcc\", 1, m, REG_STARTEND);\n"
     "  std::printf(\"regexec %d %d %d\\n\", r, (int) m[0].rm_so,"
     " (int) m[0].rm_eo);\n"
     "  std::printf(\"extra %d\\n\", extra(5));\n"
     "  // more\n"
     "  return 0;\n"
     "}\n"},
    {"shapes.cc",
     std::string(shapes)
     + "Shape* make_shape(int i) { return new Square(i + 1); }\n"},
    {"calc.c",
     "#include \"util.h\"\n"
     "__attribute__((noinline)) int helper(int x) { return x + 1; }\n"
     "int calc(int x) { return scaled(helper(x)); }\n"},
    {"text.c",
     "int counter = 5;\n"
     "const char* greeting(void) { return \"hello\"; }\n"
     "int counter_value(void) { return counter; }\n"},
    {"ctor.c",
     "static int reg;\n"
     "__attribute__((constructor)) static void init(void) { reg = 42; }\n"
     "int registered(void) { return reg; }\n"},
    {"checks.cc",
     "#include <stdexcept>\n"
     "int check(int x)\n"
     "{ if (x > 7) throw std::runtime_error(\"too big\"); return x; }\n"},
    {"extra.c", "int extra(int x) { return x + 100; }\n"},
    {"other.c", "int extra(int x) { return x + 200; }\n"},
  };
  auto build = [&](const std::string& file) {
    if (file.size() > 2 && file.compare(file.size() - 2, 2, ".h") == 0)
      this->dir_.write(file, files[file]);
    else
      this->compile(file, files[file], flags);
  };
  auto archive = [&](const char* name, const char* member) {
    varn_test::write_archive(
	this->path(name),
	{{std::string(member) + ".o/",
	  korvo::testing::read_file(this->path(std::string(member) + ".o")),
	  {"extra"}}});
  };
  this->dir_.write("util.h", files["util.h"]);
  for (const auto& f : files)
    build(f.first);
  archive("libextra.a", "extra");
  archive("libother.a", "other");
  // A program this small keeps little room at 10%.
  std::vector<std::string> args = {
    "-no-pie", "-Wl,--incremental-patch=100", "main.o", "shapes.o",
    "calc.o", "text.o", "ctor.o", "checks.o", "libextra.a", "libother.a"};
  Result r = this->link("--incremental-full", args);
  ASSERT_EQ(0, r.status) << r.err;
  this->expect_full_link_runs_alike(args);
  std::string last = this->run().out;

  const struct
  {
    const char* kind;
    std::vector<std::pair<std::string, std::string>> changes;
    Outcome want;
  } edits[] = {
    {"function body", {{"calc.c",
       "#include \"util.h\"\n"
       "__attribute__((noinline)) int helper(int x) { return x + 2; }\n"
       "int calc(int x) { return scaled(helper(x)); }\n"}}, IN_PLACE},
    {"new function", {{"calc.c",
       "#include \"util.h\"\n"
       "__attribute__((noinline)) int helper(int x) { return x + 2; }\n"
       "__attribute__((noinline)) int twice(int x)"
       " { return helper(x) * 2; }\n"
       "int calc(int x) { return scaled(twice(x)); }\n"}}, IN_PLACE},
    {"removed function", {{"calc.c",
       "#include \"util.h\"\n"
       "__attribute__((noinline)) int twice(int x) { return x * 2; }\n"
       "int calc(int x) { return scaled(twice(x)); }\n"}}, IN_PLACE},
    {"globals with initializers", {{"text.c",
       "int counter = 8;\n"
       "int bonus = 2;\n"
       "const char* greeting(void) { return \"hello\"; }\n"
       "int counter_value(void) { return counter + bonus; }\n"}}, IN_PLACE},
    {"string constant", {{"text.c",
       "int counter = 8;\n"
       "int bonus = 2;\n"
       "const char* greeting(void) { return \"hello, world\"; }\n"
       "int counter_value(void) { return counter + bonus; }\n"}}, IN_PLACE},
    {"class with virtual functions", {{"shapes.cc",
       std::string(shapes)
       + "struct Triangle : Shape\n"
       "{ int b, h; Triangle(int x, int y) : b(x), h(y) {}\n"
       "  int area() const override { return b * h / 2; }\n"
       "  const char* name() const override { return \"triangle\"; } };\n"
       "Shape* make_shape(int i)\n"
       "{ if (i == 2) return new Triangle(4, 3);"
       " return new Square(i + 1); }\n"}}, IN_PLACE},
    {"header of many files", {{"util.h",
       "#define FACTOR 4\n"
       "static inline int scaled(int x) { return x * FACTOR; }\n"},
       {"main.cc", ""}, {"calc.c", ""}}, IN_PLACE},
    {"removed constructor", {{"ctor.c",
       "static int reg = 7;\n"
       "int registered(void) { return reg; }\n"}}, IN_PLACE},
    {"new source file", {{"more.c", "int more(int x) { return x * 3; }\n"},
			 {"main.cc", ""}}, RELINKED},
    {"removed object", {{"main.cc", ""}}, RELINKED},
    {"changed library order", {}, RELINKED},
  };
  std::string table;
  for (const auto& e : edits)
    {
      SCOPED_TRACE(e.kind);
      const std::string kind = e.kind;
      const std::string call = "  std::printf(\"more %d\\n\", more(2));\n";
      std::string& main_cc = files["main.cc"];
      if (kind == "new source file")
	main_cc.replace(main_cc.find("  // more\n"), 10, call);
      else if (kind == "removed object")
	main_cc.replace(main_cc.find(call), call.size(), "  // more\n");
      for (const auto& c : e.changes)
	{
	  if (!c.second.empty())
	    files[c.first] = c.second;
	  build(c.first);
	}
      if (kind == "new source file")
	args.insert(args.begin() + 7, "more.o");
      else if (kind == "removed object")
	args.erase(args.begin() + 7);
      else if (kind == "changed library order")
	std::swap(args[args.size() - 1], args[args.size() - 2]);
      if (!this->expect_update_after_edit(e.kind, e.want, args, &table,
					  &last))
	return;
    }
  std::printf("%s", table.c_str());
  EXPECT_NE(std::string::npos, last.find("caught too big")) << last;
  EXPECT_NE(std::string::npos, last.find("regexec 0 3 4")) << last;
  EXPECT_NE(std::string::npos, last.find("extra 205")) << last;
}

// The build ID in the note of the output PATH and the file with the ID
// bytes zero.
std::string
build_id_of(const std::string& path, std::string* zeroed)
{
  varn_test::Host_image img(path);
  const varn_test::Host_section& note = img.sections[".note.gnu.build-id"];
  // The note's header and "GNU" take 16 bytes; SHA-1 gives 20.
  EXPECT_EQ(36U, note.size);
  *zeroed = img.data;
  if (note.size != 36)
    return "";
  zeroed->replace(note.offset + 16, 20, 20, '\0');
  return img.data.substr(note.offset + 16, 20);
}

// The edit-compile-link loop of a C program that the C driver links with
// its start files, once exporting its symbols (-E) and once static (the
// C library in a group with libgcc and libgcc_eh): each edit adds data
// the way the table says, and the program runs like the full link of the
// same objects.  Updates without a change give the same file, whose build
// ID is the SHA-1 of the file with the ID zero, as a full link's is.
TEST_F(Incremental_program_test, CEditLoopOfExportingAndStaticPrograms)
{
  this->driver_ = "/usr/bin/gcc";
  const std::vector<std::string> flags = {"-O1", "-fno-pie"};
  const std::map<std::string, std::string> sources = {
    {"main.c",
     "#include <stdio.h>\n"
     "int calc(int); int counter_value(void); int tls_value(void);\n"
     "int tagged_value(void);\n"
     "int main(void)\n"
     "{\n"
     "  printf(\"calc %d counter %d\\n\", calc(4), counter_value());\n"
     "  printf(\"tls %d tagged %d\\n\", tls_value(), tagged_value());\n"
     "  return 0;\n"
     "}\n"},
    {"calc.c",
     "__attribute__((noinline)) int helper(int x) { return x + 1; }\n"
     "int calc(int x) { return helper(x) * 3; }\n"},
    {"text.c",
     "int counter = 5;\n"
     "int reads;\n"
     "int counter_value(void) { return counter + reads++; }\n"},
    {"tls.c",
     "__thread int depth = 1;\n"
     "int tls_value(void) { return depth; }\n"},
    {"tag.c", "int tagged_value(void) { return 0; }\n"},
  };
  const struct
  {
    const char* kind;
    const char* file;
    const char* source;
    Outcome exporting, static_link;
  } edits[] = {
    {"function body", "calc.c",
     "__attribute__((noinline)) int helper(int x) { return x + 2; }\n"
     "int calc(int x) { return helper(x) * 3; }\n", IN_PLACE, IN_PLACE},
    {"global variable with initializer", "text.c",
     "int counter = 5;\n"
     "int reads;\n"
     "int bonus = 2;\n"
     "int counter_value(void) { return counter + reads++ + bonus; }\n",
     IN_PLACE, IN_PLACE},
    {"counter in an existing file", "text.c",
     "int counter = 5;\n"
     "int reads;\n"
     "int bonus = 2;\n"
     "int calls;\n"
     "int counter_value(void)"
     " { return counter + reads++ + bonus + ++calls; }\n",
     IN_PLACE, IN_PLACE},
    {"thread-local variable", "tls.c",
     "__thread int depth = 1;\n"
     "__thread int extra_depth = 5;\n"
     "int tls_value(void) { return depth + extra_depth; }\n",
     IN_PLACE, IN_PLACE},
    // Only the static program's base has .tbss (the C library's): a new
    // one would move the thread-local data of the others.
    {"zero thread-local variable", "tls.c",
     "__thread int depth = 1;\n"
     "__thread int extra_depth = 5;\n"
     "__thread int scratch;\n"
     "int tls_value(void) { return depth + extra_depth + (scratch += 3); }\n",
     REFUSED, IN_PLACE},
    // Its offset is the one the base gave it.
    {"thread-local variable of another file", "calc.c",
     "extern __thread int scratch;\n"
     "__attribute__((noinline)) int helper(int x) { return x + 2; }\n"
     "int calc(int x) { scratch += 100; return helper(x) * 3 + scratch; }\n",
     IN_PLACE, IN_PLACE},
    {"variable in a new section", "tag.c",
     "int tagged __attribute__((section(\".data.tagged\"))) = 9;\n"
     "int tagged_value(void) { return tagged; }\n", IN_PLACE, IN_PLACE},
  };
  for (const bool exporting : {true, false})
    {
      SCOPED_TRACE(exporting ? "-E" : "-static");
      for (const auto& f : sources)
	this->compile(f.first, f.second, flags);
      std::vector<std::string> args = {"-Wl,--build-id",
				       "-Wl,--incremental-patch=100"};
      if (exporting)
	args.insert(args.end(), {"-no-pie", "-rdynamic", "-shared-libgcc"});
      else
	args.push_back("-static");
      args.insert(args.end(), {"main.o", "calc.o", "text.o", "tls.o",
			       "tag.o"});
      Result r = this->link("--incremental-full", args);
      ASSERT_EQ(0, r.status) << r.err;
      this->expect_full_link_runs_alike(args);
      std::string last = this->run().out;

      std::string table;
      for (const auto& e : edits)
	{
	  SCOPED_TRACE(e.kind);
	  this->compile(e.file, e.source, flags);
	  if (!this->expect_update_after_edit(
		  e.kind, exporting ? e.exporting : e.static_link, args,
		  &table, &last))
	    return;
	}
      std::printf("%s:\n%s", exporting ? "-E" : "-static", table.c_str());
      EXPECT_EQ("calc 118 counter 8\ntls 109 tagged 9\n", last);

      // Two updates without a change.
      r = this->link("--incremental", args);
      EXPECT_EQ(IN_PLACE, outcome(r)) << r.err;
      const std::string first = korvo::testing::read_file(this->path("prog"));
      r = this->link("--incremental", args);
      EXPECT_EQ(IN_PLACE, outcome(r)) << r.err;
      EXPECT_TRUE(first == korvo::testing::read_file(this->path("prog")));
      std::string zeroed;
      const std::string id = build_id_of(this->path("prog"), &zeroed);
      unsigned char digest[20];
      sha1_buffer(zeroed.data(), zeroed.size(), digest);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(digest), 20), id);
      EXPECT_EQ(last, this->run().out);
      // The sections read from no input keep what a full incremental link
      // gives them.
      r = this->link("--incremental-full", args, "full-inc");
      ASSERT_EQ(0, r.status) << r.err;
      varn_test::Host_image full(this->path("full-inc"));
      varn_test::Host_image upd(this->path("prog"));
      for (const auto& sec : full.sections)
	if (upd.sections.count(sec.first))
	  {
	    EXPECT_EQ(sec.second.type, upd.sections[sec.first].type)
	      << sec.first;
	    EXPECT_EQ(sec.second.flags, upd.sections[sec.first].flags)
	      << sec.first;
	    EXPECT_EQ(sec.second.entsize, upd.sections[sec.first].entsize)
	      << sec.first;
	  }
    }
}

// A C program with an IFUNC of its own, which it calls and whose address
// it takes in two objects, and that the exporting programs give out by
// name: linked with --incremental-full it runs like a full link, and an
// edit of another function updates it in place where that can be done.
// A local IFUNC's entry cannot be carried over; i386 relinks in full.
TEST_F(Incremental_program_test, OwnIfuncThroughFullLinksAndUpdates)
{
  this->driver_ = "/usr/bin/gcc";
  const char* const main_c =
    "#include <dlfcn.h>\n"
    "#include <stdio.h>\n"
    "int other(int);\n"
    "int twice(int);\n"
    "int (*twice_address(void))(int);\n"
    "int thrice(int);\n"
    "int main(void)\n"
    "{\n"
    "  int (*p)(int) = twice;\n"
    "  void* d = dlsym(RTLD_DEFAULT, \"twice\");\n"
    "  printf(\"twice %d %d same %d named %d other %d\\n\", twice(3), p(4),\n"
    "         p == twice_address(), d == (void*) p, other(1));\n"
    "#ifdef LOCAL\n"
    "  printf(\"thrice %d\\n\", thrice(2));\n"
    "#endif\n"
    "  return 0;\n"
    "}\n";
  const char* const ifunc_c =
    "static int twice_impl(int x) { return 2 * x; }\n"
    "static int (*resolve_twice(void))(int) { return twice_impl; }\n"
    "int twice(int) __attribute__((ifunc(\"resolve_twice\")));\n"
    "int (*twice_address(void))(int) { return twice; }\n";
  const char* const local_c =
    "static int thrice_impl(int x) { return 3 * x; }\n"
    "static int (*resolve_thrice(void))(int) { return thrice_impl; }\n"
    "static int local_thrice(int) __attribute__((ifunc(\"resolve_thrice\")));\n"
    "int (*volatile thrice_ptr)(int) = local_thrice;\n"
    "int thrice(int x) { return local_thrice(x) + thrice_ptr(x); }\n";
  const bool have_qemu = access("/usr/bin/qemu-i386", X_OK) == 0;
  const struct
  {
    std::vector<std::string> mode;
    const char* code;
    bool local;
    Outcome update;
    const char* named;
  } cases[] = {
    {{"-no-pie", "-shared-libgcc"}, "-fno-pie", false, IN_PLACE, "0"},
    {{"-no-pie", "-rdynamic", "-shared-libgcc"}, "-fno-pie", false,
     IN_PLACE, "1"},
    {{"-static"}, "-fno-pie", false, IN_PLACE, "0"},
    {{"-pie", "-rdynamic", "-shared-libgcc"}, "-fPIE", false, RELINKED,
     "1"},
    {{"-no-pie", "-shared-libgcc"}, "-fno-pie", true, REFUSED, "0"},
    {{"-static"}, "-fno-pie", true, REFUSED, "0"},
    {{"-m32", "-no-pie", "-shared-libgcc"}, "-fno-pie", false, RELINKED,
     "0"},
    {{"-m32", "-pie", "-rdynamic", "-shared-libgcc"}, "-fPIE", false,
     RELINKED, "1"},
  };
  for (const auto& c : cases)
    {
      std::string name;
      for (const std::string& m : c.mode)
	name += m + " ";
      name += c.local ? "local" : "";
      SCOPED_TRACE(name);
      const bool m32 = c.mode[0] == "-m32";
      if (m32 && !have_qemu)
	continue;
      this->emulator_ = m32 ? "/usr/bin/qemu-i386" : "";
      std::vector<std::string> flags = {"-O1", c.code};
      if (m32)
	flags.push_back("-m32");
      std::vector<std::string> args = c.mode;
      args.insert(args.end(), {"main.o", "ifunc.o", "other.o"});
      std::vector<std::string> main_flags = flags;
      if (c.local)
	{
	  main_flags.push_back("-DLOCAL");
	  this->compile("local.c", local_c, flags);
	  args.push_back("local.o");
	}
      this->compile("main.c", main_c, main_flags);
      this->compile("ifunc.c", ifunc_c, flags);
      this->compile("other.c", "int other(int x) { return x + 10; }\n",
		    flags);
      const std::string thrice = c.local ? "thrice 12\n" : "";
      Result r = this->link("--incremental-full", args);
      ASSERT_EQ(0, r.status) << r.err;
      const std::string before = std::string("twice 6 8 same 1 named ")
	+ c.named + " other 11\n" + thrice;
      EXPECT_EQ(before, this->run().out);
      this->expect_full_link_runs_alike(args);

      this->compile("other.c", "int other(int x) { return x + 20; }\n",
		    flags);
      r = this->link("--incremental", args);
      EXPECT_EQ(c.update, outcome(r)) << r.err;
      if (outcome(r) == REFUSED)
	{
	  EXPECT_NE(std::string::npos,
		    r.err.find("relink with --incremental-full")) << r.err;
	  EXPECT_EQ(before, this->run().out);
	  r = this->link("--incremental-full", args);
	  ASSERT_EQ(0, r.status) << r.err;
	}
      EXPECT_EQ(std::string("twice 6 8 same 1 named ") + c.named
		+ " other 21\n" + thrice, this->run().out);
      this->expect_full_link_runs_alike(args);
    }
}

}  // End anonymous namespace.
