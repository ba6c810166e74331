// not: runs a command and inverts its success; with --crash, succeeds
// only when the command dies of a signal.
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/Program.h"
#include "llvm/Support/raw_ostream.h"

#include <string>

using namespace llvm;

int main(int argc, const char **argv) {
  bool ExpectCrash = false;

  ++argv;
  --argc;

  if (argc > 0 && StringRef(argv[0]) == "--crash") {
    ++argv;
    --argc;
    ExpectCrash = true;
  }

  if (argc == 0)
    return 1;

  // A name that is not found is run as given: the start then fails with
  // the library's message.
  std::string Program = argv[0];
  if (ErrorOr<std::string> Found = sys::findProgramByName(argv[0]))
    Program = *Found;

  SmallVector<StringRef, 8> Args;
  for (int I = 0; I < argc; ++I)
    Args.push_back(argv[I]);

  std::string ErrMsg;
  int Result = sys::ExecuteAndWait(Program, Args, /*Env=*/None,
                                   /*Redirects=*/{}, /*SecondsToWait=*/0,
                                   /*MemoryLimit=*/0, &ErrMsg);
  if (Result < 0) {
    errs() << "Error: " << ErrMsg << "\n";
    if (ExpectCrash)
      return 0;
    return 1;
  }

  if (ExpectCrash)
    return 1;

  return Result == 0;
}
