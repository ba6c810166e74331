/*
 * Turns the name the program was started under into driver arguments. ParseProgName matches the
 * end of the name against a suffix table for a mode flag, takes the text before it as a target
 * prefix and uses that only if isKnownTarget accepts it. Inserted strings live in the caller's
 * set, because the argument vector holds bare pointers.
 */
#include "Driver.h"
#include "Targets.h"

#include "llvm/MC/TargetRegistry.h"
#include "llvm/Support/Path.h"

using namespace llvm;

namespace korvo_clang {

namespace {

struct SuffixMode {
  const char *Suffix;
  const char *ModeFlag;
};

// The first match wins, so a longer suffix must precede its own ending: clang-cpp before cpp.
const SuffixMode SuffixModes[] = {
    {"clang", nullptr},
    {"clang++", "--driver-mode=g++"},
    {"clang-c++", "--driver-mode=g++"},
    {"clang-cc", nullptr},
    {"clang-cpp", "--driver-mode=cpp"},
    {"clang-g++", "--driver-mode=g++"},
    {"clang-gcc", nullptr},
    {"clang-cl", "--driver-mode=cl"},
    {"cc", nullptr},
    {"cpp", "--driver-mode=cpp"},
    {"cl", "--driver-mode=cl"},
    {"++", "--driver-mode=g++"},
};

// The registry knows the prefix as a target. An unknown architecture only
// counts when it is Korvo's, since the Korvo target matches any of them.
bool isKnownTarget(const std::string &Prefix) {
  std::string Error;
  const Target *T = TargetRegistry::lookupTarget(Prefix, Error);
  if (!T)
    return false;
  if (StringRef(T->getName()) == "korvo")
    return isKorvoTriple(Prefix);
  return true;
}

} // namespace

void ParseProgName(ArgVector &Args, std::set<std::string> &SavedStrings,
                   clang::driver::Driver &) {
  std::string Name = sys::path::stem(Args[0]).lower();
  StringRef ProgName(Name);
  StringRef Prefix;

  for (int Pass = 0; Pass < 2; ++Pass) {
    const SuffixMode *Found = nullptr;
    for (const SuffixMode &Row : SuffixModes) {
      if (ProgName.endswith(Row.Suffix)) {
        Found = &Row;
        break;
      }
    }
    if (Found) {
      if (Found->ModeFlag)
        Args.insert(Args.begin() + 1,
                    SaveStringInSet(SavedStrings, Found->ModeFlag));
      size_t SuffixStart = ProgName.size() - strlen(Found->Suffix);
      // The search runs backwards from just before the suffix: for arm-linux-clang, SuffixStart is
      // 10, Dash is 9 and Prefix is arm-linux.
      size_t Dash = ProgName.rfind('-', SuffixStart);
      if (Dash != StringRef::npos)
        Prefix = ProgName.slice(0, Dash);
      break;
    }
    size_t LastDash = ProgName.rfind('-');
    if (LastDash == StringRef::npos)
      break;
    // Drops a tail for the second pass: clang-14 becomes clang.
    ProgName = ProgName.slice(0, LastDash);
  }

  if (Prefix.empty())
    return;
  std::string PrefixStr = Prefix.str();
  if (!isKnownTarget(PrefixStr))
    return;
  // Inserting at the front reverses the order: the result reads -target, prefix, mode flag.
  Args.insert(Args.begin() + 1, SaveStringInSet(SavedStrings, PrefixStr));
  Args.insert(Args.begin() + 1, SaveStringInSet(SavedStrings, "-target"));
}

} // namespace korvo_clang
