/*
 * Runs programs and takes apart the objects they write. A test passes a file's bytes to readElf,
 * which yields header fields and section contents by name, and beWords then splits a section into
 * comparable words. The ELF reader reports no errors: unusable input leaves default fields or an
 * empty section map.
 */
#include "ToolRun.h"

#include <sys/stat.h>

namespace cctest {

// The build tree's programs and the source tree, fixed when the tests are
// built, so that a test binary also runs on its own.
std::string binDir() { return KORVO_CC_BIN_DIR; }
std::string clangPath() { return binDir() + "/clang"; }
std::string sourceDir() { return KORVO_CC_SOURCE_DIR; }

RunResult run(const std::string &Program, const std::vector<std::string> &Args,
              const std::map<std::string, std::string> &Env,
              const std::string &Dir, const std::string &Argv0) {
  korvo::testing::run_options_t Options;
  Options.argv0 = Argv0;
  Options.cwd = Dir;
  // An empty value is passed as the bare name: {"A", ""} becomes "A", {"A", "1"} becomes "A=1".
  for (const auto &E : Env)
    Options.env.push_back(E.second.empty() ? E.first
                                           : E.first + "=" + E.second);
  korvo::testing::run_result_t R =
      korvo::testing::run_program(Program, Args, "", Options);
  RunResult Result;
  Result.Status = R.status;
  Result.Signal = R.status == -1;
  Result.Out = std::move(R.out);
  Result.Err = std::move(R.err);
  return Result;
}

std::string readFile(const std::string &Path) {
  return korvo::testing::read_file(Path);
}

bool exists(const std::string &Path) {
  struct stat St;
  return stat(Path.c_str(), &St) == 0;
}

ElfInfo readElf(const std::string &B) {
  ElfInfo E;
  // 52 bytes is the ELF32 header, so the fixed header offsets below lie inside the data.
  if (B.size() < 52 || B.compare(0, 4, "\x7f" "ELF") != 0)
    return E;
  E.Class = B[4];
  E.Data = B[5];
  bool Big = E.Data == 2;
  // Takes the most significant byte first in either order: 34 12 in a little-endian file gives
  // 0x1234. Reads past the end give 0.
  auto get = [&](size_t Off, int Size) -> uint64_t {
    uint64_t V = 0;
    if (Off + Size > B.size())
      return 0;
    for (int I = 0; I < Size; ++I) {
      uint8_t Byte = B[Off + (Big ? I : Size - 1 - I)];
      V = (V << 8) | Byte;
    }
    return V;
  };
  E.Type = get(16, 2);
  E.Machine = get(18, 2);
  // Set before the section checks, so a valid result can still have no sections.
  E.Valid = true;
  if (E.Class != 1)
    return E;
  uint32_t ShOff = get(32, 4);
  unsigned ShEntSize = get(46, 2), ShNum = get(48, 2), ShStrNdx = get(50, 2);
  if (ShEntSize != 40 || ShStrNdx >= ShNum)
    return E;
  auto sh = [&](unsigned I, unsigned Field) {
    return get(ShOff + I * 40 + Field, 4);
  };
  uint32_t StrOff = sh(ShStrNdx, 16);
  // Entry 0 is ELF's reserved null section.
  for (unsigned I = 1; I < ShNum; ++I) {
    std::string Name = B.c_str() + std::min<size_t>(StrOff + sh(I, 0), B.size());
    uint32_t Type = sh(I, 4), Off = sh(I, 16), Size = sh(I, 20);
    std::string Contents;
    if (Type != 8 /*NOBITS*/ && Off + Size <= B.size())
      Contents = B.substr(Off, Size);
    E.Sections[Name] = Contents;
  }
  return E;
}

std::vector<uint32_t> beWords(const std::string &Bytes) {
  std::vector<uint32_t> W;
  // A tail shorter than four bytes is dropped: 10 bytes give two words.
  for (size_t I = 0; I + 4 <= Bytes.size(); I += 4)
    W.push_back((uint32_t(uint8_t(Bytes[I])) << 24) |
                (uint32_t(uint8_t(Bytes[I + 1])) << 16) |
                (uint32_t(uint8_t(Bytes[I + 2])) << 8) |
                uint32_t(uint8_t(Bytes[I + 3])));
  return W;
}

} // namespace cctest
