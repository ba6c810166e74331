// Runs of the quarn program, each in a fresh directory of its own.
#ifndef QUARN_TESTS_PROGRAMSUPPORT_H
#define QUARN_TESTS_PROGRAMSUPPORT_H

#include <gtest/gtest.h>

#include "korvo-run.h"

#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace quarn {
namespace test {

struct Result {
  int Status = -1;
  std::string Out, Err;
};

inline std::string ReadFile(const std::string &Path) {
  return korvo::testing::read_file(Path);
}

inline bool Exists(const std::string &Path) { return access(Path.c_str(), F_OK) == 0; }

// Each test runs quarn in a fresh directory of its own.
class QuarnProgram : public testing::Test {
protected:
  std::unique_ptr<korvo::testing::TempDir> Scratch;
  std::string Dir;

  void SetUp() override {
    Scratch.reset(new korvo::testing::TempDir("quarn-test"));
    Dir = Scratch->path();
  }
  void TearDown() override { Scratch.reset(); }

  // Runs quarn with ARGS, words separated by blanks, in the test's directory;
  // standard output and error go where Options say.
  Result quarn(const std::string &Args,
               korvo::testing::run_options_t Options = korvo::testing::run_options_t()) {
    std::vector<std::string> Words;
    std::istringstream In(Args);
    for (std::string W; In >> W;)
      Words.push_back(W);
    Options.cwd = Dir;
    korvo::testing::run_result_t R = korvo::testing::run_program(
        korvo::testing::bin_path("quarn"), Words, "", Options);
    return Result{R.status, R.out, R.err};
  }
  std::string file(const std::string &Name) { return ReadFile(Dir + "/" + Name); }
  bool has(const std::string &Name) { return Exists(Dir + "/" + Name); }
};

} // namespace test
} // namespace quarn

#endif
