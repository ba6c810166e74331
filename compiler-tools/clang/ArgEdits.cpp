/*
 * Rewrites a compiler argument vector in place from a string of space-separated edits. Edits run
 * left to right, so each one sees the vector as the earlier ones left it, and its first character
 * picks the operation. Element 0 is never matched, replaced or deleted. Text added to the vector
 * lives in the caller's string set, which must outlive the vector's use of it.
 */
#include "Driver.h"

#include "llvm/Support/Regex.h"

using namespace llvm;

namespace korvo_clang {

// Set nodes don't move on later inserts, so the pointer stays valid while the set keeps the
// string; a duplicate yields the pointer already stored.
const char *SaveStringInSet(std::set<std::string> &SavedStrings,
                            StringRef Text) {
  return SavedStrings.insert(std::string(Text)).first->c_str();
}

namespace {

// "-O" alone, or "-O" followed by one of s, z or a digit.
bool isOptimizationLevel(StringRef A) {
  if (!A.startswith("-O"))
    return false;
  if (A.size() == 2)
    return true;
  if (A.size() != 3)
    return false;
  char C = A[2];
  return C == 's' || C == 'z' || (C >= '0' && C <= '9');
}

void deleteMatching(raw_ostream &OS, ArgVector &Args, StringRef Match,
                    bool WithNext) {
  for (size_t I = 1; I < Args.size();) {
    if (Match != Args[I]) {
      ++I;
      continue;
    }
    OS << "### Deleting argument " << Args[I] << '\n';
    Args.erase(Args.begin() + I);
    if (!WithNext)
      continue;
    if (I == Args.size()) {
      OS << "### Invalid X edit, end of command line!\n";
      break;
    }
    OS << "### Deleting argument " << Args[I] << '\n';
    Args.erase(Args.begin() + I);
  }
}

} // namespace

void ApplyOneQAOverride(raw_ostream &OS, ArgVector &Args, StringRef Edit,
                        std::set<std::string> &SavedStrings) {
  if (Edit.empty())
    return;

  if (Edit[0] == '^') {
    const char *Str = SaveStringInSet(SavedStrings, Edit.substr(1));
    OS << "### Adding argument " << Str << " at beginning\n";
    // Needs at least one element in Args, since the insertion point is just past element 0.
    Args.insert(Args.begin() + 1, Str);
    return;
  }
  if (Edit[0] == '+') {
    const char *Str = SaveStringInSet(SavedStrings, Edit.substr(1));
    OS << "### Adding argument " << Str << " at end\n";
    Args.push_back(Str);
    return;
  }
  if (Edit.size() >= 3 && Edit.startswith("s/") && Edit.endswith("/")) {
    // For "s/a/b/" Body is "a/b", giving pattern "a" and replacement "b". "s/a/" has no inner
    // slash and ends up reported as unrecognized.
    StringRef Body = Edit.slice(2, Edit.size() - 1);
    size_t Slash = Body.find('/');
    if (Slash != StringRef::npos) {
      StringRef MatchPattern = Body.substr(0, Slash);
      StringRef ReplPattern = Body.substr(Slash + 1);
      Regex R(MatchPattern);
      for (size_t I = 1; I < Args.size(); ++I) {
        std::string Repl = R.sub(ReplPattern, Args[I]);
        if (Repl != Args[I]) {
          OS << "### Replacing '" << Args[I] << "' with '" << Repl << "'\n";
          Args[I] = SaveStringInSet(SavedStrings, Repl);
        }
      }
      return;
    }
  }
  if (Edit[0] == 'x' || Edit[0] == 'X') {
    deleteMatching(OS, Args, Edit.substr(1), Edit[0] == 'X');
    return;
  }
  // "O2" removes "-O", "-O0" or "-Os", then appends "-O2"; "-Ofast" is too long to match and
  // stays.
  if (Edit[0] == 'O') {
    for (size_t I = 1; I < Args.size();) {
      if (isOptimizationLevel(Args[I])) {
        OS << "### Deleting argument " << Args[I] << '\n';
        Args.erase(Args.begin() + I);
      } else {
        ++I;
      }
    }
    OS << "### Adding argument " << Edit << " at end\n";
    Args.push_back(SaveStringInSet(SavedStrings, "-" + Edit.str()));
    return;
  }
  OS << "### Unrecognized edit: " << Edit << "\n";
}

void ApplyQAOverride(ArgVector &Args, const char *OverrideStr,
                     std::set<std::string> &SavedStrings) {
  raw_ostream *OS = &errs();
  StringRef Value(OverrideStr);
  // A leading '#' silences the log but still applies the edits.
  if (Value.startswith("#")) {
    Value = Value.drop_front();
    OS = &nulls();
  }
  *OS << "### QA_OVERRIDE_GCC3_OPTIONS: " << Value << "\n";

  while (!Value.empty()) {
    std::pair<StringRef, StringRef> Split = Value.split(' ');
    // Consecutive spaces give empty pieces, skipped here.
    if (!Split.first.empty())
      ApplyOneQAOverride(*OS, Args, Split.first, SavedStrings);
    Value = Split.second;
  }
}

} // namespace korvo_clang
