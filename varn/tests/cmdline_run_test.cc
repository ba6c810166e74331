// The varn program's command line end to end: usage failures, fatal
// finalisation errors, version and help output, response files.

#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "korvo-run.h"

namespace
{

using Outcome = korvo::testing::run_result_t;
using korvo::testing::read_file;

// A scratch directory in which varn runs, named "varn" in argv[0] so that
// its messages name it so.
class Varn_run : public ::testing::Test
{
 protected:
  // Puts a file in the directory varn runs in, so that arguments and response files can name it
  // without a path.
  std::string
  write(const std::string& name, const std::string& contents)
  { return this->dir_.write(name, contents); }

  // Runs the built program with ARGS and hands back its status, output and error text. Relative
  // names in ARGS resolve in the scratch directory; an input such as a.o that a test does not
  // write does not exist there.
  Outcome
  varn(const std::vector<std::string>& args)
  {
    korvo::testing::run_options_t o;
    o.argv0 = "varn";
    o.cwd = this->dir_.path();
    return korvo::testing::run_program(korvo::testing::bin_path("varn"),
				       args, "", o);
  }

  // The framework builds a new fixture for each test, so files are shared by the runs within one
  // test but not between tests.
  korvo::testing::TempDir dir_{"varn-run"};
};

// This is an array and not a pointer so that sizeof gives its length. sizeof counts the final zero
// byte, hence the "- 1" where the text is compared as a prefix.
const char version_line[] = "Ostrel varn (Ostrel Objwerk 2.24) 1.11\n";
// Ends the error text after a usage failure; fatal errors come without it.
const char help_pointer[] =
  "varn: use the --help option for usage information\n";

} // End anonymous namespace.

TEST_F(Varn_run, NoInputFiles)
{
  Outcome r = this->varn({});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // The exact comparison also shows that an empty command line is a fatal error and not a usage
  // failure, since no help pointer follows.
  EXPECT_EQ(r.err, "varn: fatal error: no input files\n");
}

TEST_F(Varn_run, VersionForms)
{
  Outcome r = this->varn({ "-v" });
  // -v without inputs is a success; the "no input files" error must not appear.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, version_line);
  EXPECT_EQ(r.err, "");

  // Through a response file, nested once.
  this->write("inner.rsp", "-v\n");
  // The inner name is looked up from the working directory, and both files must be expanded before
  // the options are parsed.
  this->write("outer.rsp", "@inner.rsp\n");
  r = this->varn({ "@outer.rsp" });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, version_line);

  // --version prints the long form and stops at once; so does a cluster
  // whose word does not begin with "-v".
  for (const char* word : { "--version", "-sv" })
    {
      r = this->varn({ word, "--bogus" });
      // Status 0 and an empty error stream show that --bogus, which comes after the version
      // request, was not examined.
      EXPECT_EQ(r.status, 0) << word;
      EXPECT_EQ(r.out.compare(0, sizeof version_line - 1, version_line), 0)
	<< word;
      // The long form starts with the same line, so the prefix check alone would accept the short
      // form too. sizeof is one more than the line's length, so at least two more characters are
      // required.
      EXPECT_GT(r.out.size(), sizeof version_line) << word;
      EXPECT_EQ(r.err, "") << word;
    }

  // -version is the short form: the link goes on to its inputs.
  r = this->varn({ "-version", "missing.o" });
  // missing.o is never written, so an error naming it proves that the run went past the version
  // line to its inputs.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, version_line);
  EXPECT_NE(r.err.find("missing.o"), std::string::npos);

  // -V adds the targets and emulations and the link goes on.
  r = this->varn({ "-V" });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.compare(0, sizeof version_line - 1, version_line), 0);
  // Heading and name are searched as one string, so elf32-korvo has to be the first target listed.
  // The emulation below may stand anywhere.
  EXPECT_NE(r.out.find("  Supported targets:\n   elf32-korvo\n"),
	    std::string::npos);
  EXPECT_NE(r.out.find("  Supported emulations:\n"), std::string::npos);
  EXPECT_NE(r.out.find("   elf_i386\n"), std::string::npos);
}

TEST_F(Varn_run, ThreadWarningsWithVersion)
{
  Outcome r = this->varn({ "--threads", "--thread-count=2", "-v" });
  // Warnings do not affect the status. They go to the error stream, one for each option and in
  // command line order, and leave the version line alone on the output.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, version_line);
  EXPECT_EQ(r.err,
	    "varn: warning: ignoring --threads: varn was compiled without "
	    "thread support\n"
	    "varn: warning: ignoring --thread-count: varn was compiled "
	    "without thread support\n");
}

// Errors counted before an early exit make it fail.
TEST_F(Varn_run, ErrorsBeforeEarlyExit)
{
  // The unknown format is an error that is not fatal: varn falls back to elf and still prints the
  // version, but the counted error turns the exit status from 0 to 1.
  Outcome r = this->varn({ "-v", "--oformat=bogus" });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, version_line);
  EXPECT_EQ(r.err,
	    "varn: error: format 'bogus' not supported; treating as elf "
	    "(supported formats: elf, binary)\n");

  // The value has a section name but no address. The error is met before --version stops the run,
  // so the early exit must still report failure.
  r = this->varn({ "--section-start=.text", "--version" });
  EXPECT_EQ(r.status, 1);

  r = this->varn({ "--section-start=.text", "--help" });
  EXPECT_EQ(r.status, 1);
}

TEST_F(Varn_run, Help)
{
  Outcome r = this->varn({ "--help" });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const std::string head =
    "Usage: varn [options] file...\n"
    "Options:\n"
    "  --help                      Report usage information\n"
    "  -v, --version               Report version information\n"
    "  -V                          Report version and target information\n"
    "  --add-needed                Not supported\n";
  // Only the start is compared, and a failure prints the first 400 characters instead of the whole
  // help text.
  EXPECT_EQ(r.out.compare(0, head.size(), head), 0) << r.out.substr(0, 400);
  // The leading newline ties each entry to the start of a line. Descriptions begin at column 30; "
  // -l LIBNAME, --library LIBNAME" is 31 characters long, so its description moves to the next
  // line.
  for (const char* line : {
	 "\n  -z combreloc                Sort dynamic relocs\n",
	 "\n  -z nocombreloc              Do not sort dynamic relocs\n",
	 "\n  -z common-page-size=SIZE    Set common page size to SIZE\n",
	 "\n  -l LIBNAME, --library LIBNAME\n"
	 "                              Search for library LIBNAME\n",
	 "\n  -(, --start-group           Start a library search group\n",
	 "\n  --plt-align [=P2ALIGN]      (PowerPC64 only) Align PLT call stubs "
	 "to fit cache lines\n",
	 "\nvarn: supported targets: elf32-korvo ",
       })
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
  EXPECT_EQ(r.out.find("\n  -z copyreloc "), std::string::npos);
  // This checks that the text is present: if it is absent, rfind returns npos and compare throws,
  // which fails the test.
  EXPECT_EQ(r.out.compare(r.out.rfind("Report bugs to "), 15,
			  "Report bugs to "), 0);
}

TEST_F(Varn_run, UsageFailures)
{
  struct Case
  {
    std::vector<std::string> args;
    const char* first_line;
  };
  // Each message names the word as the user typed it, except for the -z keyword, which stands
  // alone, and the open group, which names no option. No a.o exists, so these failures must come
  // before any input is opened.
  const Case cases[] = {
    { { "--frobnicate", "a.o" }, "varn: --frobnicate: unknown option\n" },
    { { "-z", "frobnicate" }, "varn: frobnicate: unknown -z option\n" },
    { { "a.o", "--output" }, "varn: --output: missing argument\n" },
    { { "--strip-all=yes" }, "varn: --strip-all=yes: unexpected argument\n" },
    { { "-(", "a.o" }, "varn: missing group end\n" },
  };
  for (const Case& c : cases)
    {
      Outcome r = this->varn(c.args);
      EXPECT_EQ(r.status, 1) << c.first_line;
      // The pointer to --help must be the second and last line.
      EXPECT_EQ(r.err, std::string(c.first_line) + help_pointer);
    }
}

TEST_F(Varn_run, FatalFinalisationErrors)
{
  struct Case
  {
    std::vector<std::string> args;
    const char* message;
  };
  // These options parse well one by one and fail only when checked together or for their values.
  // The fraction's range is half open, so 1.0 would be refused as well as 1.5. missing.txt is
  // never written, which gives the system's error text.
  const Case cases[] = {
    { { "-shared", "-static", "a.o" },
      "-shared and -static are incompatible" },
    { { "--hash-bucket-empty-fraction=1.5", "a.o" },
      "--hash-bucket-empty-fraction value 1.5 out of range [0.0, 1.0)" },
    { { "--plugin-opt=x", "a.o" }, "--plugin-opt requires --plugin." },
    { { "--retain-symbols-file=missing.txt", "a.o" },
      "unable to open -retain-symbols-file file missing.txt: No such file "
      "or directory" },
    { { "--oformat=binary", "-shared", "a.o" },
      "binary output format not compatible with -shared or -pie or -r" },
  };
  for (const Case& c : cases)
    {
      Outcome r = this->varn(c.args);
      EXPECT_EQ(r.status, 1) << c.message;
      EXPECT_EQ(r.err, std::string("varn: fatal error: ") + c.message + "\n");
      EXPECT_EQ(r.out, "");
    }
}

// A fatal error never removes a file this run did not write.
TEST_F(Varn_run, FatalErrorKeepsExistingOutput)
{
  this->write("out", "precious");
  // -shared with -pie is a conflict found before the output is written, so the old file must
  // survive. Its contents are compared because a truncated file would still exist.
  Outcome r = this->varn({ "-o", "out", "-shared", "-pie", "a.o" });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_file(this->dir_.file("out")), "precious");
}

// Response files that loop, are empty, huge, missing, a directory or
// binary junk end with a diagnostic and status 1, never a crash or a hang.
TEST_F(Varn_run, OddResponseFiles)
{
  // One file includes itself and two include each other, so a check for direct self-inclusion
  // would not be enough.
  this->write("self.rsp", "@self.rsp\n");
  this->write("a.rsp", "@b.rsp\n");
  this->write("b.rsp", "@a.rsp\n");
  this->write("empty.rsp", "");
  std::string junk;
  // The result of % 255 plus 1 lies between 1 and 255, so the junk has no zero byte that could cut
  // it short. Adding i / 7 shifts the pattern, which would otherwise repeat every 255 bytes.
  for (int i = 0; i < 4096; ++i)
    junk += char(1 + (i * 97 + i / 7) % 255);
  this->write("junk.rsp", junk);
  std::string huge;
  // Each word takes 28 bytes with its space, about 2.8 million bytes on a single line.
  for (int i = 0; i < 100000; ++i)
    huge += "--bogus-option-that-is-long ";
  this->write("huge.rsp", huge);
  // An assertion, because the dir.rsp case means nothing if the directory was not made.
  ASSERT_EQ(mkdir(this->dir_.file("dir.rsp").c_str(), 0700), 0);

  struct Case
  {
    const char* arg;
    const char* message;
  } cases[] = {
    { "@self.rsp", "too many @-files encountered" },
    { "@a.rsp", "too many @-files encountered" },
    { "@empty.rsp", "no input files" },
    { "@missing.rsp", "@missing.rsp" },
    { "@dir.rsp", "@-file refers to a directory" },
    { "@junk.rsp", "varn: " },
    { "@huge.rsp", "--bogus-option-that-is-long: unknown option" },
  };
  for (const Case& c : cases)
    {
      Outcome r = this->varn({ c.arg });
      EXPECT_EQ(r.status, 1) << c.arg;
      // A search instead of an exact match: the junk's complaint depends on how its bytes split
      // into words, so only the "varn: " prefix is asked for there.
      EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arg << "\n"
							 << r.err;
      EXPECT_EQ(r.out, "") << c.arg;
    }
}
