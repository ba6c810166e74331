// Runs a built program and captures what it prints, for end-to-end tests.
#pragma once

#include "korvo-run.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace cctest {

struct RunResult {
  int Status = -1;     // exit status, or -1 when killed by a signal
  int Signal = 0;      // 1 when a signal ended it
  std::string Out;
  std::string Err;
};

// Runs Program with Args (argv[0] is Argv0, or Program when empty) in Dir,
// with the environment changes in Env (an empty value unsets the variable).
RunResult run(const std::string &Program, const std::vector<std::string> &Args,
              const std::map<std::string, std::string> &Env = {},
              const std::string &Dir = "", const std::string &Argv0 = "");

std::string binDir();
std::string clangPath();
std::string sourceDir();

// A fresh directory under the system temporary directory, removed with its
// contents by the destructor.
using TempDir = korvo::testing::TempDir;

std::string readFile(const std::string &Path);
bool exists(const std::string &Path);

// The parts of an ELF relocatable object the tests look at.
struct ElfInfo {
  bool Valid = false;
  int Class = 0;  // 1 = 32-bit, 2 = 64-bit
  int Data = 0;   // 1 = little-endian, 2 = big-endian
  unsigned Type = 0;
  unsigned Machine = 0;
  // Section name -> contents (32-bit files only).
  std::map<std::string, std::string> Sections;
};
ElfInfo readElf(const std::string &Bytes);

// Big-endian 32-bit words of a byte string.
std::vector<uint32_t> beWords(const std::string &Bytes);

} // namespace cctest
