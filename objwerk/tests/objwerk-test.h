// Fixture of the utilities' end-to-end tests: inputs compiled by the
// host's gcc and g++ (or by the project's own clang) in a scratch
// directory, and runs of the built utilities.
#ifndef OBJWERK_TESTS_OBJWERK_TEST_H
#define OBJWERK_TESTS_OBJWERK_TEST_H

#include "korvo-run.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace objwerk_test
{
  using korvo::testing::run_result_t;

  const char libc_a[] = "/usr/lib/x86_64-linux-gnu/libc.a";
  const char libc_so[] = "/usr/lib/x86_64-linux-gnu/libc.so.6";

  /// The lines of `text`, without their newlines.
  inline std::vector<std::string> lines(const std::string &text)
  {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
      out.push_back(line);
    return out;
  }

  inline bool file_exists(const std::string &path)
  {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
  }

  /// A small C program with data, a static array, a loop and a call.
  const char c_source[] = "int printf(const char *, ...);\n"
                          "int counter = 3;\n"
                          "static int hidden[10];\n"
                          "int func(int x)\n"
                          "{\n"
                          "  int s = 0;\n"
                          "  for (int i = 0; i < x; i++)\n"
                          "    s += hidden[i] * counter;\n"
                          "  return s + x;\n"
                          "}\n"
                          "int main(void)\n"
                          "{\n"
                          "  printf(\"%d\\n\", func(1));\n"
                          "  return 0;\n"
                          "}\n";

  class Utility : public ::testing::Test
  {
  protected:
    korvo::testing::TempDir dir{"objwerk-test"};

    /// Compiles `source` (C, or C++ when `cxx`) with `flags` into NAME.o.
    std::string compile(const std::string &name, const std::string &source,
                        const std::vector<std::string> &flags = {},
                        bool cxx = false)
    {
      std::string src = dir.write(name + (cxx ? ".cc" : ".c"), source);
      std::string obj = dir.file(name + ".o");
      std::vector<std::string> args = flags;
      args.insert(args.end(), {"-c", src, "-o", obj});
      run_result_t r = korvo::testing::run_program(
        cxx ? "/usr/bin/g++" : "/usr/bin/gcc", args);
      EXPECT_EQ(r.status, 0) << r.err;
      return obj;
    }

    /// Assembles `text` with gcc into NAME.o; returns "NAME.o".
    std::string assemble(const std::string &name, const std::string &text,
                         std::vector<std::string> flags = {})
    {
      dir.write(name + ".s", text);
      flags.insert(flags.end(),
                   {"-c", dir.file(name + ".s"), "-o", dir.file(name + ".o")});
      run_result_t r = korvo::testing::run_program("/usr/bin/gcc", flags);
      EXPECT_EQ(r.status, 0) << r.err;
      return name + ".o";
    }

    /// Our clang: compiles C for `triple` into NAME.o; empty when the
    /// compiler tools are not part of this build.
    std::string cross_compile(const std::string &name,
                              const std::string &source,
                              const std::string &triple)
    {
      std::string clang = korvo::testing::bin_path("clang");
      if (!file_exists(clang))
        return "";
      std::string src = dir.write(name + ".c", source);
      std::string obj = dir.file(name + ".o");
      run_result_t r = korvo::testing::run_program(
        clang, {"--target=" + triple, "-c", src, "-o", obj});
      EXPECT_EQ(r.status, 0) << r.err;
      return obj;
    }

    /// The names in the scratch directory, sorted.
    std::vector<std::string> listing() const
    {
      return lines(korvo::testing::run_program("/bin/ls", {"-A", dir.path()}).out);
    }

    run_result_t run(const std::string &program,
                     const std::vector<std::string> &args,
                     const std::string &input = "")
    {
      korvo::testing::run_options_t options;
      options.cwd = dir.path();
      options.argv0 = program;
      options.env = {"LC_ALL=C"};
      return korvo::testing::run_program(korvo::testing::bin_path(program),
                                         args, input, options);
    }
  };
}

#endif
