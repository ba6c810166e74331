// A scratch directory for links run through the varn program on host
// objects.

#ifndef VARN_TESTS_PROGRAM_FIXTURE_H
#define VARN_TESTS_PROGRAM_FIXTURE_H

#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "korvo-run.h"

namespace varn_test
{

class Varn_program_test : public ::testing::Test
{
 protected:
  explicit Varn_program_test(const char* dir_prefix)
    : dir_(dir_prefix)
  { }

  // Compiles SOURCE (C) into NAME.o in the scratch directory; its bytes.
  std::string
  object(const std::string& name, const std::string& source,
	 const std::vector<std::string>& flags = {})
  {
    std::string c = this->dir_.write(name + ".c", source);
    std::string o = this->dir_.file(name + ".o");
    std::vector<std::string> args = {"-c", c, "-o", o};
    args.insert(args.end(), flags.begin(), flags.end());
    korvo::testing::run_result_t r =
      korvo::testing::run_program("/usr/bin/gcc", args);
    EXPECT_EQ(0, r.status) << r.err;
    return korvo::testing::read_file(o);
  }

  // Runs varn with ARGS in the scratch directory.
  korvo::testing::run_result_t
  run(const std::vector<std::string>& args)
  {
    korvo::testing::run_options_t o;
    o.argv0 = "varn";
    o.cwd = this->dir_.path();
    return korvo::testing::run_program(korvo::testing::bin_path("varn"),
				       args, "", o);
  }

  std::string
  path(const std::string& name) const
  { return this->dir_.file(name); }

  // Makes ldbin/ld in the scratch directory a link to varn, so that a
  // compiler driver given "-B ldbin" links through it.
  bool
  make_ld_dir()
  {
    mkdir(this->path("ldbin").c_str(), 0755);
    unlink(this->path("ldbin/ld").c_str());
    return symlink(korvo::testing::bin_path("varn").c_str(),
		   this->path("ldbin/ld").c_str()) == 0;
  }

  // Runs DRIVER (gcc or g++) with ARGS in the scratch directory, linking
  // through varn as users do; libgcc is linked statically.
  korvo::testing::run_result_t
  driver_link(const std::vector<std::string>& args,
	      const char* driver = "/usr/bin/gcc")
  {
    EXPECT_TRUE(this->make_ld_dir());
    std::vector<std::string> all = {"-B", this->path("ldbin"),
				    "-static-libgcc"};
    all.insert(all.end(), args.begin(), args.end());
    korvo::testing::run_options_t o;
    o.cwd = this->dir_.path();
    return korvo::testing::run_program(driver, all, "", o);
  }

  korvo::testing::TempDir dir_;
};

// A freestanding x86-64 program that prints "hi" and exits with 0.
inline const char* const hi_source =
  "static const char msg[] = \"hi\\n\";\n"
  "int counter = 7;\n"
  "static void put(void)\n"
  "{\n"
  "  long r;\n"
  "  __asm__ volatile(\"syscall\" : \"=a\"(r) : \"a\"(1L), \"D\"(1L),\n"
  "                   \"S\"(msg), \"d\"(3L) : \"rcx\", \"r11\", \"memory\");\n"
  "}\n"
  "void _start(void)\n"
  "{\n"
  "  put();\n"
  "  __asm__ volatile(\"syscall\" : : \"a\"(60L), \"D\"((long) counter - 7)\n"
  "                   : \"rcx\", \"r11\", \"memory\");\n"
  "  for (;;) ;\n"
  "}\n";

// A freestanding x86-64 program that exits 0 when its initialised data,
// its read-only data and its bss (aligned past the data's length) read
// as they must, 1 otherwise.
inline const char* const data_check_source =
  "int counter = 42;\n"
  "const volatile int seven = 7;\n"
  "__attribute__((aligned(64))) int zeroed[16];\n"
  "void _start(void)\n"
  "{\n"
  "  long bad = (counter != 42) + (seven != 7);\n"
  "  for (int i = 0; i < 16; ++i)\n"
  "    bad += zeroed[i] != 0;\n"
  "  __asm__ volatile(\"syscall\" : : \"a\"(60L), \"D\"((long) (bad != 0))\n"
  "                   : \"rcx\", \"r11\", \"memory\");\n"
  "  for (;;) ;\n"
  "}\n";

// What a successful link adds to the diagnostics.
const std::string no_output = "";

} // End namespace varn_test.

#endif // !defined(VARN_TESTS_PROGRAM_FIXTURE_H)
