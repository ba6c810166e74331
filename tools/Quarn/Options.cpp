/*
 * Defines the command-line options as global objects that register themselves with LLVM's
 * command-line library during static initialisation, so they exist before main parses its
 * arguments. Two custom parsers reject values that the standard ones would accept, and
 * HideOtherOptions trims the help listing to this program's own category.
 */
#include "Options.h"

using namespace llvm;

namespace quarn {
namespace opt {

// Membership here keeps an option in the -help listing, so a new option needs
// cl::cat(QuarnCategory) to stay visible.
cl::OptionCategory QuarnCategory("Quarn options");

// Has to run before the command line is parsed, because -help prints and exits during parsing.
void HideOtherOptions() {
  // This marks unrelated options as hidden from -help and -help-hidden alike. The loop below must
  // come after it: it lowers two of them to cl::Hidden, so -help-hidden lists them again.
  cl::HideUnrelatedOptions(QuarnCategory);
  auto &Opts = cl::getRegisteredOptions();
  for (const char *Name : {"interpreter-print-volatile", "cfg-dot-filename-prefix"}) {
    auto It = Opts.find(Name);
    // An option is registered only if the library that defines it is linked in, so a missing name
    // is skipped.
    if (It != Opts.end())
      It->second->setHiddenFlag(cl::Hidden);
  }
}

// LLVM parsers return true on failure, and O.error() prints the message and returns true. The
// default given by cl::init does not pass through here.
bool PositiveParser::parse(cl::Option &O, StringRef ArgName, StringRef Arg,
                           unsigned &Val) {
  if (cl::parser<unsigned>::parse(O, ArgName, Arg, Val))
    return true;
  if (Val == 0)
    return O.error("'" + Arg + "' value invalid: the factor must be at least 1");
  return false;
}

bool NameParser::parse(cl::Option &O, StringRef ArgName, StringRef Arg,
                       std::string &Val) {
  // Catches an explicit empty value, as in -quarn-mainfn= with nothing after the sign, which the
  // standard string parser takes without complaint.
  if (Arg.empty())
    return O.error("'' value invalid: the name must not be empty");
  return cl::parser<std::string>::parse(O, ArgName, Arg, Val);
}

cl::opt<unsigned, false, PositiveParser> OverweightFactor(
    "quarn-overweight-factor",
    cl::desc("Quarn: overweight factor for feasible/unfeasible paths (default: 25)"),
    cl::init(25), cl::cat(QuarnCategory));

cl::opt<std::string>
    Arch("march", cl::desc("Architecture to generate code for (default: korvo)"),
         cl::init("korvo"), cl::cat(QuarnCategory));

cl::opt<std::string, false, NameParser> MainFn(
    "quarn-mainfn",
    cl::desc("Quarn: Name of the global quarn main function (default: `quarn_main`)"),
    cl::init("quarn_main"), cl::cat(QuarnCategory));

cl::opt<bool>
    MemBound("quarn-mem-bound",
             cl::desc("Quarn: Generate strictly memory bound code (default: false)"),
             cl::init(false), cl::cat(QuarnCategory));

cl::opt<bool>
    CpuBound("quarn-cpu-bound",
             cl::desc("Quarn: Generate strictly CPU bound code (default: false)"),
             cl::init(false), cl::cat(QuarnCategory));

cl::opt<std::string>
    LLOutputFilename("ll", cl::desc("LLVM IR output filename (default: Quarn.ll)"),
                     cl::value_desc("LLVM filename"), cl::init("Quarn.ll"), cl::cat(QuarnCategory));

// Repeat the option to name several patterns; commas are not split, so -pattern=A,B is one name.
// InitializePattern enables them in the order given.
cl::list<std::string> Pattern("pattern",
                              cl::desc("List of pattern to use (default: none)"), cl::cat(QuarnCategory));

// Also serves as the worst-case value of the input variable, which is why InitializePattern
// refuses 0 for patterns that choose their worst-case side from its bits.
cl::opt<unsigned> Seed("quarn-seed",
                       cl::desc("Quarn: Seed used for randomness (default: 85)"),
                       cl::init(85), cl::cat(QuarnCategory));

cl::opt<unsigned>
    Cost("quarn-cost",
         cl::desc("Quarn: The maximum distributable cost (default: 50)"),
         cl::init(50), cl::cat(QuarnCategory));

cl::opt<bool>
    NoVerify("quarn-no-verify",
             cl::desc("Quarn: Disable verification of the generated module"),
             cl::init(false), cl::cat(QuarnCategory));

cl::opt<bool> DotCFG(
    "quarn-dot-cfg",
    cl::desc("Quarn: Print CFG of function to 'dot' file (with function bodies)"),
    cl::init(false), cl::cat(QuarnCategory));

cl::opt<bool> DotCFGOnly(
    "quarn-dot-cfg-only",
    cl::desc("Quarn: Print CFG of function to 'dot' file (with no function bodies)"),
    cl::init(false), cl::cat(QuarnCategory));

cl::opt<bool> DotPattern("quarn-dot-pattern",
                         cl::desc("Quarn: Print tree of used pattern to file"),
                         cl::init(false), cl::cat(QuarnCategory));

cl::opt<bool>
    ExecuteModule("quarn-execute",
                  cl::desc("Quarn: Execute the generated module (default: false)"),
                  cl::init(false), cl::cat(QuarnCategory));

// Uses the standard string parser, so NameParser's check for an empty name does not apply. Without
// an equals sign, the next argument is taken as the value.
cl::opt<std::string>
    InsertMain("quarn-insert-main",
               cl::desc("Quarn: Insert a main function wrapper (default: `main`)"),
               cl::ValueRequired, cl::init("main"), cl::cat(QuarnCategory));

// Names the 32-bit global that QrnMainFunction creates to hold the input.
cl::opt<std::string, false, NameParser> GlobInputName(
    "quarn-glob-input-name",
    cl::desc("Quarn: Name of the global input variable (default: "
             "quarn_glob_input_variable)"),
    cl::init("quarn_glob_input_variable"), cl::cat(QuarnCategory));

cl::opt<bool> Version("v", cl::desc("output version"), cl::init(false), cl::cat(QuarnCategory));

} // namespace opt
} // namespace quarn
