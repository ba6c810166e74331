#include "pattern/PatternList.h"

namespace quarn {

// An explicit table: no pattern depends on static initialisation or on which
// archive members the linker happens to pick.
void RegisterAllPatterns() {
  static bool Done = false;
  if (Done)
    return;
  Done = true;
#define QUARN_PATTERN(Fn) Fn();
#include "pattern/PatternList.def"
#undef QUARN_PATTERN
}

} // namespace quarn
