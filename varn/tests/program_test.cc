// The varn program end to end: version, help, usage failures, fatal
// option combinations, exit codes, the phases and their reports.

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace
{

struct Result
{
  int status;
  std::string out;
  std::string err;
};

std::string
read_file(const std::string& path)
{
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A scratch directory for one test, removed afterwards.
class Program_test : public ::testing::Test
{
 protected:
  void
  SetUp() override
  {
    char tmpl[] = "/tmp/varn-program-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    this->dir_ = tmpl;
    const char* bin = getenv("KORVO_BIN_DIR");
    ASSERT_NE(nullptr, bin) << "KORVO_BIN_DIR is not set";
    this->varn_ = std::string(bin) + "/varn";
  }

  void
  TearDown() override
  {
    std::string cmd = "rm -rf '" + this->dir_ + "'";
    EXPECT_EQ(0, system(cmd.c_str()));
  }

  std::string
  path(const std::string& name) const
  { return this->dir_ + "/" + name; }

  void
  write(const std::string& name, const std::string& text) const
  {
    std::ofstream out(this->path(name));
    out << text;
  }

  // Runs varn (named "varn" in argv[0]) in the scratch directory.
  Result
  run(const std::vector<std::string>& args,
      const std::vector<std::string>& env = {}) const
  {
    std::string out_file = this->path(".stdout");
    std::string err_file = this->path(".stderr");
    pid_t pid = fork();
    if (pid == 0)
      {
	if (chdir(this->dir_.c_str()) != 0)
	  _exit(99);
	int fo = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
	int fe = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
	dup2(fo, 1);
	dup2(fe, 2);
	std::vector<char*> argv;
	argv.push_back(const_cast<char*>("varn"));
	for (const std::string& a : args)
	  argv.push_back(const_cast<char*>(a.c_str()));
	argv.push_back(nullptr);
	for (const std::string& e : env)
	  putenv(const_cast<char*>(e.c_str()));
	execv(this->varn_.c_str(), argv.data());
	_exit(98);
      }
    int status = 0;
    waitpid(pid, &status, 0);
    Result r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = read_file(out_file);
    r.err = read_file(err_file);
    return r;
  }

  std::string dir_;
  std::string varn_;
};

const char* const version_line = "Ostrel varn (Ostrel Objwerk 2.24) 1.11\n";
const char* const usage_hint =
  "varn: use the --help option for usage information\n";

TEST_F(Program_test, NoInputFiles)
{
  Result r = this->run({});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("varn: fatal error: no input files\n", r.err);
  EXPECT_EQ("", r.out);
}

TEST_F(Program_test, VersionDirectAndThroughResponseFile)
{
  Result r = this->run({"-v"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(version_line, r.out);
  EXPECT_EQ("", r.err);

  this->write("args", "-v\n");
  r = this->run({"@args"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(version_line, r.out);
  EXPECT_EQ("", r.err);

  // The long form adds the notice and ends the run at once.
  r = this->run({"--version", "missing.o"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(0u, r.out.find(version_line));
  EXPECT_GT(r.out.size(), strlen(version_line));
  EXPECT_EQ("", r.err);
}

TEST_F(Program_test, ThreadOptionsWarnAndVersionPrints)
{
  Result r = this->run({"--threads", "--thread-count=2", "-v"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(version_line, r.out);
  EXPECT_EQ("varn: warning: ignoring --threads: varn was compiled without "
	    "thread support\n"
	    "varn: warning: ignoring --thread-count: varn was compiled "
	    "without thread support\n",
	    r.err);
}

// Errors counted before an early exit make it a failure.
TEST_F(Program_test, ErrorsBeforeEarlyExitFail)
{
  Result r = this->run({"-v", "--oformat=bogus"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(version_line, r.out);
  EXPECT_NE(std::string::npos, r.err.find("format 'bogus' not supported"));

  r = this->run({"--print-output-format", "--oformat=elf64-bogus"});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos,
	    r.err.find("varn: error: unrecognized output format "
		       "elf64-bogus\n"));
}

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
}

TEST_F(Program_test, Help)
{
  Result r = this->run({"--help"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(0u, r.out.find("Usage: varn [options] file...\nOptions:\n"));
  EXPECT_NE(std::string::npos,
	    r.out.find("\n  -z common-page-size=SIZE    "
		       "Set common page size to SIZE\n"));
  EXPECT_NE(std::string::npos,
	    r.out.find("\n  -z combreloc                Sort dynamic relocs\n"));
  EXPECT_NE(std::string::npos,
	    r.out.find("\nvarn: supported targets: elf32-korvo "));
  EXPECT_NE(std::string::npos,
	    r.out.find("\nvarn: supported emulations:  elf32tilegx_be "));
}

TEST_F(Program_test, TargetList)
{
  Result r = this->run({"-V"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(0u, r.out.find(std::string(version_line)
			   + "  Supported targets:\n"
			   + "   elf32-korvo\n"));
  EXPECT_NE(std::string::npos,
	    r.out.find("   elf32-i386\n  Supported emulations:\n   \n"));
  EXPECT_EQ("", r.err);
}

TEST_F(Program_test, UsageFailures)
{
  struct Case
  {
    std::vector<std::string> args;
    const char* first_line;
  };
  const Case cases[] =
  {
    { {"--frobnicate", "a.o"}, "varn: --frobnicate: unknown option\n" },
    { {"-z", "frobnicate", "a.o"},
      "varn: frobnicate: unknown -z option\n" },
    { {"a.o", "-o"}, "varn: -o: missing argument\n" },
    { {"--strip-all=yes", "a.o"},
      "varn: --strip-all=yes: unexpected argument\n" },
    { {"--start-group", "a.o"}, "varn: missing group end\n" },
  };
  for (const Case& c : cases)
    {
      Result r = this->run(c.args);
      EXPECT_EQ(1, r.status) << c.first_line;
      EXPECT_EQ(std::string(c.first_line) + usage_hint, r.err);
      EXPECT_EQ("", r.out);
    }
}

TEST_F(Program_test, FatalOptionCombinations)
{
  struct Case
  {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] =
  {
    { {"-shared", "-static", "-pie", "a.o"},
      "-shared and -static are incompatible" },
    { {"--hash-bucket-empty-fraction=1.0", "a.o"},
      "--hash-bucket-empty-fraction value 1 out of range [0.0, 1.0)" },
    { {"--plugin-opt=x", "a.o"}, "--plugin-opt requires --plugin." },
    { {"--retain-symbols-file=absent.txt", "a.o"},
      "unable to open -retain-symbols-file file absent.txt: "
      "No such file or directory" },
    { {"--oformat=binary", "-shared", "a.o"},
      "binary output format not compatible with -shared or -pie or -r" },
  };
  for (const Case& c : cases)
    {
      Result r = this->run(c.args);
      EXPECT_EQ(1, r.status) << c.message;
      EXPECT_EQ(std::string("varn: fatal error: ") + c.message + "\n",
		r.err);
    }
}

// Input reading does not exist yet: each input is a counted error, the
// phases still run to the end, and no output is written.
TEST_F(Program_test, LinkStopsWithCountedErrors)
{
  Result r = this->run({"a.o", "-lm"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("varn: error: a.o: cannot read input: reading input files is "
	    "not supported yet\n"
	    "varn: error: -lm: cannot read input: reading input files is "
	    "not supported yet\n",
	    r.err);
  struct stat st;
  EXPECT_NE(0, stat(this->path("a.out").c_str(), &st));

  r = this->run({"--noinhibit-exec", "a.o"});
  EXPECT_EQ(0, r.status);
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
  Result r = this->run({"--debug=task", "-L", "libs", "a.o", "b.o"});
  EXPECT_EQ(1, r.status);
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
    "Read_symbols b.o",
    "Task_function Middle_runner",
    "Allocate_commons_task",
    "Task_function Layout_task_runner",
    "Write_symbols_task",
    "Write_sections_task",
    "Write_data_task",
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
    "varn: output file size: 0 bytes\n",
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
