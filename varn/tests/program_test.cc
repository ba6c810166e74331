// The varn program end to end: output-format printing, exit codes, the
// phases and their reports. (Version, help and usage failures are tested
// with the command line.)

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "korvo-run.h"

// An address-space limit leaves no room for a sanitizer's shadow memory;
// clang tells of the address sanitizer through __has_feature only.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PROGRAM_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(PROGRAM_TEST_ASAN)
#define PROGRAM_TEST_ASAN 1
#endif
#ifndef PROGRAM_TEST_ASAN
#define PROGRAM_TEST_ASAN 0
#endif

namespace
{

using Result = korvo::testing::run_result_t;
using korvo::testing::read_file;

// A scratch directory for one test, removed afterwards.
class Program_test : public ::testing::Test
{
 protected:
  std::string
  path(const std::string& name) const
  { return this->dir_.file(name); }

  void
  write(const std::string& name, const std::string& text) const
  { this->dir_.write(name, text); }

  // Runs varn (named "varn" in argv[0]) in the scratch directory.
  Result
  run(const std::vector<std::string>& args,
      const std::vector<std::string>& env = {}) const
  {
    korvo::testing::run_options_t o;
    o.argv0 = "varn";
    o.cwd = this->dir_.path();
    o.env = env;
    return korvo::testing::run_program(korvo::testing::bin_path("varn"),
				       args, "", o);
  }

  korvo::testing::TempDir dir_{"varn-program"};
};

TEST_F(Program_test, PrintOutputFormat)
{
  struct Case
  {
    std::vector<std::string> args;
    const char* out;
  };
  const Case cases[] =
  {
    { {"--print-output-format"}, "elf64-x86-64\n" },
    { {"--print-output-format", "--oformat=elf32-korvo"}, "elf32-korvo\n" },
    { {"--print-output-format", "-m", "elf32ppc"}, "elf32-powerpc\n" },
  };
  for (const Case& c : cases)
    {
      Result r = this->run(c.args);
      EXPECT_EQ(0, r.status) << c.out;
      EXPECT_EQ(c.out, r.out);
      EXPECT_EQ("", r.err);
    }

  // An unknown --oformat is a counted error, so the run fails.
  Result r = this->run({"--print-output-format", "--oformat=elf64-bogus"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("varn: error: unrecognized output format elf64-bogus\n",
	    r.err);
}

// Every missing or empty input is reported in one run; the chain goes on
// past each of them and the link fails without an output.
TEST_F(Program_test, MissingInputsAreAllReported)
{
  this->write("empty.o", "");
  // Searched inputs are read once the search path is known.
  Result r = this->run({"a.o", "empty.o", "b.o", "-lnosuchlib"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("varn: error: cannot open a.o: No such file or directory\n"
	    "varn: error: empty.o: file is empty\n"
	    "varn: error: cannot open b.o: No such file or directory\n"
	    "varn: error: cannot find -lnosuchlib\n",
	    r.err);
  struct stat st;
  EXPECT_NE(0, stat(this->path("a.out").c_str(), &st));

  // A text file that is not a script: the parser's error, then the
  // reader's.
  this->write("notes.txt", "abc");
  r = this->run({"notes.txt"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("varn: error: notes.txt:1:4: syntax error, unexpected $end\n"
	    "varn: error: notes.txt: not an object or archive\n", r.err);
}

// Two g++ objects defining ns::f(int): the clash is reported with the
// demangled name unless demangling is off.
TEST_F(Program_test, MultipleDefinitionOfHostObjects)
{
  for (const char* n : {"m1", "m2"})
    {
      std::string src = this->path(std::string(n) + ".cc");
      this->write(std::string(n) + ".cc",
		  "namespace ns { int f(int x) { return x; } }\n");
      korvo::testing::run_result_t c = korvo::testing::run_program(
	"/usr/bin/g++", {"-c", src, "-o", this->path(std::string(n) + ".o")});
      ASSERT_EQ(0, c.status) << c.err;
    }
  const std::string tail = "";
  Result r = this->run({"m1.o", "m2.o"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("varn: error: m2.o: multiple definition of 'ns::f(int)'\n"
	    "varn: m1.o: previous definition here\n" + tail, r.err);
  r = this->run({"--no-demangle", "m1.o", "m2.o"});
  EXPECT_EQ("varn: error: m2.o: multiple definition of '_ZN2ns1fEi'\n"
	    "varn: m1.o: previous definition here\n" + tail, r.err);
  r = this->run({"m1.o", "m2.o"}, {"COLLECT_NO_DEMANGLE=1"});
  EXPECT_EQ("varn: error: m2.o: multiple definition of '_ZN2ns1fEi'\n"
	    "varn: m1.o: previous definition here\n" + tail, r.err);
  r = this->run({"-z", "muldefs", "m1.o", "m2.o"});
  EXPECT_EQ(tail, r.err);
}

// A failed link leaves a file it did not open for output alone.
TEST_F(Program_test, FailedLinkKeepsForeignOutput)
{
  this->write("a.out", "precious");
  Result r = this->run({"a.o"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("precious", read_file(this->path("a.out")));
}

// The phases queue their tasks in chain order; the closing task runs
// last.
TEST_F(Program_test, PhaseOrder)
{
  for (const char* n : {"a", "b"})
    {
      std::string src = this->path(std::string(n) + ".c");
      this->write(std::string(n) + ".c",
		  "int " + std::string(n) + "(void) { return 1; }\n");
      Result c = korvo::testing::run_program(
	"/usr/bin/gcc", {"-c", src, "-o", this->path(std::string(n) + ".o")});
      ASSERT_EQ(0, c.status) << c.err;
    }
  Result r = this->run({"--debug=task", "-L", "libs", "a.o", "b.o"});
  EXPECT_EQ(0, r.status) << r.err;
  std::vector<std::string> running;
  std::istringstream lines(r.err);
  std::string line;
  const std::string mark = "varn:   0 running   task ";
  while (std::getline(lines, line))
    if (line.compare(0, mark.size(), mark) == 0)
      running.push_back(line.substr(mark.size()));
  const std::vector<std::string> expected =
  {
    "Dir_cache_task libs",
    "Dir_cache_task /lib",
    "Dir_cache_task /usr/lib",
    "Read_symbols a.o",
    "Add_symbols a.o",
    "Read_symbols b.o",
    "Add_symbols b.o",
    "Task_function Middle_runner",
    "Allocate_commons_task",
    "Read_relocs a.o",
    "Scan_relocs a.o",
    "Read_relocs b.o",
    "Scan_relocs b.o",
    "Task_function Layout_task_runner",
    "Write_symbols_task",
    "Write_sections_task",
    "Write_data_task",
    "Relocate_task a.o",
    "Relocate_task b.o",
    "Write_after_input_sections_task",
    "Task_function Close_task_runner",
  };
  EXPECT_EQ(expected, running);

  // With collection the relocation pass comes first; -r turns commons
  // off and cannot be mixed with it.
  r = this->run({"--debug=task", "--gc-sections", "-r", "--nostdlib",
		 "a.o"});
  EXPECT_NE(std::string::npos,
	    r.err.find("varn: error: cannot mix -r with --gc-sections or "
		       "--icf\n"));
  EXPECT_NE(std::string::npos,
	    r.err.find("running   task Task_function Gc_runner\n"));
  EXPECT_EQ(std::string::npos, r.err.find("Allocate_commons_task"));
}

TEST_F(Program_test, Statistics)
{
  Result r = this->run({"--stats", "a.o"});
  EXPECT_EQ(1, r.status);
  const char* const lines[] =
  {
    "varn: initial tasks run time: (user: ",
    "varn: middle tasks run time: (user: ",
    "varn: final tasks run time: (user: ",
    "varn: total run time: (user: ",
    "varn: total space allocated by malloc: ",
    // Nothing was laid out: the size is still unknown.
    "varn: output file size: -1 bytes\n",
  };
  std::string::size_type at = 0;
  for (const char* l : lines)
    {
      std::string::size_type p = r.err.find(l, at);
      ASSERT_NE(std::string::npos, p) << l;
      at = p;
    }
  r = this->run({"a.o"});
  EXPECT_EQ(std::string::npos, r.err.find("run time"));
}

// The host compiler's path of a start file.
std::string
gcc_file(const std::string& name)
{
  Result r = korvo::testing::run_program("/usr/bin/gcc",
					 {"-print-file-name=" + name});
  return r.out.substr(0, r.out.find('\n'));
}

// A hello-world program against the host's C library links under an
// address-space limit of 300 and 500 MiB as without one, and runs; the
// memory --stats reports in use for it is a few MiB, not the heap's
// reserve.
TEST_F(Program_test, SmallLinkUnderAnAddressSpaceLimit)
{
  if (PROGRAM_TEST_ASAN)
    GTEST_SKIP() << "no address-space limit under the address sanitizer";
  this->write("hello.c",
	      "#include <stdio.h>\n"
	      "int main(void) { printf(\"hello\\n\"); return 0; }\n");
  Result c = korvo::testing::run_program(
      "/usr/bin/gcc", {"-c", "-O1", "-fPIE", this->path("hello.c"), "-o",
		       this->path("hello.o")});
  ASSERT_EQ(0, c.status) << c.err;
  const std::vector<std::string> link = {
    "-pie", "--dynamic-linker", "/lib64/ld-linux-x86-64.so.2", "-o",
    "hello", gcc_file("Scrt1.o"), gcc_file("crti.o"),
    gcc_file("crtbeginS.o"), "hello.o", "/lib/x86_64-linux-gnu/libc.so.6",
    gcc_file("crtendS.o"), gcc_file("crtn.o")};
  for (const char* limit : {"307200", "512000", "unlimited"})
    {
      SCOPED_TRACE(limit);
      ::unlink(this->path("hello").c_str());
      std::string cmd = std::string("ulimit -v ") + limit + " && exec \"$0\"";
      for (size_t i = 0; i < link.size(); ++i)
	cmd += " \"${" + std::to_string(i + 1) + "}\"";
      std::vector<std::string> args = {"-c", cmd,
				       korvo::testing::bin_path("varn")};
      args.insert(args.end(), link.begin(), link.end());
      korvo::testing::run_options_t o;
      o.cwd = this->dir_.path();
      Result r = korvo::testing::run_program("/bin/sh", args, "", o);
      ASSERT_EQ(0, r.status) << r.err;
      EXPECT_EQ("", r.err);
      Result run = korvo::testing::run_program(this->path("hello"), {});
      EXPECT_EQ(0, run.status) << run.err;
      EXPECT_EQ("hello\n", run.out);
    }

  std::vector<std::string> args = link;
  args.push_back("--stats");
  Result r = this->run(args);
  ASSERT_EQ(0, r.status) << r.err;
  const std::string mark = "varn: total space allocated by malloc: ";
  const std::string::size_type at = r.err.find(mark);
  ASSERT_NE(std::string::npos, at) << r.err;
  const long long bytes = std::atoll(r.err.c_str() + at + mark.size());
  EXPECT_LT(0, bytes);
  EXPECT_GT(64LL << 20, bytes);
}

TEST_F(Program_test, UnreadableSectionOrderingFile)
{
  Result r = this->run({"--section-ordering-file", "/nonexistent", "a.o"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("varn: fatal error: unable to open --section-ordering-file "
	    "file /nonexistent: No such file or directory\n", r.err);
}

TEST_F(Program_test, MapFile)
{
  Result r = this->run({"-Map", "no-such-dir/out.map", "a.o"});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos,
	    r.err.find("varn: error: cannot open map file no-such-dir/out.map: "
		       "No such file or directory\n"));
  r = this->run({"-Map", "out.map", "--noinhibit-exec", "a.o"});
  EXPECT_EQ(0, r.status);
  struct stat st;
  EXPECT_EQ(0, stat(this->path("out.map").c_str(), &st));
}

TEST_F(Program_test, IncrementalWithoutBase)
{
  Result r = this->run({"--incremental", "a.o"});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.err.find("linking with --incremental-full\n"));

  r = this->run({"--incremental-update", "a.o"});
  EXPECT_EQ(2, r.status);
  EXPECT_NE(std::string::npos,
	    r.err.find("varn: fatal error: restart link with "
		       "--incremental-full\n"));
}

} // End anonymous namespace.
