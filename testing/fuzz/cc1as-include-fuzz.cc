// libFuzzer target: "clang -cc1as" on the input as the source file main.s,
// which may .include itself or its copy inc.s; the first byte chooses the
// target. A fatal error ends only the assembler's thread.
#include "AsmLimits.h"
#include "Driver.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <pthread.h>
#include <string>
#include <unistd.h>
#include <vector>

static const std::string &workDir();

static void removeWorkDir() {
  const std::string &Dir = workDir();
  for (const char *Name : {"/main.s", "/inc.s", "/out.o"})
    unlink((Dir + Name).c_str());
  rmdir(Dir.c_str());
}

// A private directory, removed at exit; its name is never destroyed.
static const std::string &workDir() {
  static const std::string *Dir = [] {
    const char *T = std::getenv("TMPDIR");
    std::string D = std::string(T && *T ? T : "/tmp") + "/korvo-cc1as-XXXXXX";
    if (!mkdtemp(&D[0]))
      std::abort();
    std::atexit(removeWorkDir);
    return new std::string(D);
  }();
  return *Dir;
}

static void endWork(int Status) {
  if (korvo_clang::inStackWork())
    pthread_exit(nullptr);
  std::exit(Status);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size == 0)
    return 0;
  static const char *const Triples[] = {"korvo-unknown-elf",
                                        "x86_64-unknown-linux-gnu",
                                        "armv7-none-eabi"};
  const char *Triple = Triples[Data[0] % 3];
  std::string Source(reinterpret_cast<const char *>(Data) + 1, Size - 1);
  const std::string &Dir = workDir();
  for (const char *Name : {"/main.s", "/inc.s"})
    std::ofstream(Dir + Name, std::ios::binary | std::ios::trunc) << Source;

  korvo_clang::FatalErrorExit = endWork;
  std::string Main = Dir + "/main.s", Out = Dir + "/out.o";
  std::vector<const char *> Args = {"-triple", Triple,      "-filetype",
                                    "obj",     "-I",        Dir.c_str(),
                                    "-o",      Out.c_str(), Main.c_str()};
  cc1as_main(Args, "clang", nullptr);
  return 0;
}
