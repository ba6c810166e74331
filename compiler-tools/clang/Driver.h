// Pieces of the clang driver program shared by its entry points.
#pragma once

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/raw_ostream.h"

#include <set>
#include <string>

namespace clang {
namespace driver {
class Driver;
}
} // namespace clang

namespace korvo_clang {

using ArgVector = llvm::SmallVectorImpl<const char *>;

// Inserts Text into the set unless present and returns the set's copy, which
// stays valid as long as the set lives.
const char *SaveStringInSet(std::set<std::string> &SavedStrings,
                            llvm::StringRef Text);

// The argument-edit language of QA_OVERRIDE_GCC3_OPTIONS.
void ApplyOneQAOverride(llvm::raw_ostream &OS, ArgVector &Args,
                        llvm::StringRef Edit,
                        std::set<std::string> &SavedStrings);
void ApplyQAOverride(ArgVector &Args, const char *OverrideStr,
                     std::set<std::string> &SavedStrings);

// Mode and target arguments derived from the program's own name.
void ParseProgName(ArgVector &ArgVector, std::set<std::string> &SavedStrings,
                   clang::driver::Driver &TheDriver);

// A fatal error's text, with LLVM's report of a failed write to an output
// stream naming the file instead: "cannot write " + Output + ": " + reason.
// An empty Output (the stream may be one of several) leaves it as it is.
inline std::string fatalErrorText(llvm::StringRef Message,
                                  llvm::StringRef Output) {
  llvm::StringRef Reason = Message;
  if (Output.empty() || !Reason.consume_front("IO failure on output stream: "))
    return Message.str();
  return "cannot write " +
         (Output == "-" ? std::string("standard output") : Output.str()) +
         ": " + Reason.str();
}

} // namespace korvo_clang

int cc1_main(llvm::ArrayRef<const char *> Argv, const char *Argv0,
             void *MainAddr);
int cc1as_main(llvm::ArrayRef<const char *> Argv, const char *Argv0,
               void *MainAddr);
