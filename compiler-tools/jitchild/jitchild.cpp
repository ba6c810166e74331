// jitchild: the child of remote execution; its parent talks to it over
// standard input and output.
#include "JitchildTarget.h"

#include <cstdio>

int main() {
  jitchild::JitchildTarget Target;
  Target.initialize();
  for (;;) {
    int MsgType = Target.waitForIncomingMessage();
    if (MsgType == -1)
      break;
    jitchild::JitchildTarget::Outcome O = Target.handleMessage(MsgType);
    if (O == jitchild::JitchildTarget::Fault) {
      fprintf(stderr, "jitchild: %s\n", Target.faultMessage().c_str());
      return 1;
    }
    if (O == jitchild::JitchildTarget::Finished)
      break;
  }
  return 0;
}
