//===- Options.h - The generator's command-line options ---------*- C++ -*-===//
#ifndef QUARN_OPTIONS_H
#define QUARN_OPTIONS_H

#include "llvm/Support/CommandLine.h"

#include <string>

namespace quarn {
namespace opt {

// An unsigned option value that must be at least 1.
class PositiveParser : public llvm::cl::parser<unsigned> {
public:
  using llvm::cl::parser<unsigned>::parser;
  bool parse(llvm::cl::Option &O, llvm::StringRef ArgName, llvm::StringRef Arg,
             unsigned &Val);
};

// A name in the module (of the main function, of the input variable): an
// empty one would leave the value unnamed.
class NameParser : public llvm::cl::parser<std::string> {
public:
  using llvm::cl::parser<std::string>::parser;
  bool parse(llvm::cl::Option &O, llvm::StringRef ArgName, llvm::StringRef Arg,
             std::string &Val);
};

extern llvm::cl::OptionCategory QuarnCategory;

// Shows only the generator's options (and the library's generic ones) in
// -help; the checking interpreter's option stays in -help-hidden.
void HideOtherOptions();

extern llvm::cl::opt<unsigned, false, PositiveParser> OverweightFactor;
extern llvm::cl::opt<std::string> Arch;
extern llvm::cl::opt<std::string, false, NameParser> MainFn;
extern llvm::cl::opt<bool> MemBound;
extern llvm::cl::opt<bool> CpuBound;
extern llvm::cl::opt<std::string> LLOutputFilename;
extern llvm::cl::list<std::string> Pattern;
extern llvm::cl::opt<unsigned> Seed;
extern llvm::cl::opt<unsigned> Cost;
extern llvm::cl::opt<bool> NoVerify;
extern llvm::cl::opt<bool> DotCFG;
extern llvm::cl::opt<bool> DotCFGOnly;
extern llvm::cl::opt<bool> DotPattern;
extern llvm::cl::opt<bool> ExecuteModule;
extern llvm::cl::opt<std::string> InsertMain;
extern llvm::cl::opt<std::string, false, NameParser> GlobInputName;
extern llvm::cl::opt<bool> Version;

} // namespace opt
} // namespace quarn

#endif
