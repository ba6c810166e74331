// Runs of the quarn program, each in a fresh directory of its own.
#ifndef QUARN_TESTS_PROGRAMSUPPORT_H
#define QUARN_TESTS_PROGRAMSUPPORT_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace quarn {
namespace test {

struct Result {
  int Status = -1;
  std::string Out, Err;
};

inline std::string ReadFile(const std::string &Path) {
  std::ifstream In(Path, std::ios::binary);
  std::stringstream SS;
  SS << In.rdbuf();
  return SS.str();
}

inline bool Exists(const std::string &Path) { return access(Path.c_str(), F_OK) == 0; }

// Each test runs quarn in a fresh directory of its own.
class QuarnProgram : public testing::Test {
protected:
  std::string Dir;

  void SetUp() override {
    char Templ[] = "/tmp/quarn-test-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(Templ));
    Dir = Templ;
  }
  void TearDown() override { std::system(("rm -rf '" + Dir + "'").c_str()); }

  Result quarn(const std::string &Args) {
    const char *Bin = std::getenv("KORVO_BIN_DIR");
    std::string Cmd = "cd '" + Dir + "' && '" + std::string(Bin ? Bin : ".") +
                      "/quarn' " + Args + " >out.txt 2>err.txt";
    Result R;
    int S = std::system(Cmd.c_str());
    R.Status = WIFEXITED(S) ? WEXITSTATUS(S) : -1;
    R.Out = ReadFile(Dir + "/out.txt");
    R.Err = ReadFile(Dir + "/err.txt");
    std::remove((Dir + "/out.txt").c_str());
    std::remove((Dir + "/err.txt").c_str());
    return R;
  }
  std::string file(const std::string &Name) { return ReadFile(Dir + "/" + Name); }
  bool has(const std::string &Name) { return Exists(Dir + "/" + Name); }
};

} // namespace test
} // namespace quarn

#endif
