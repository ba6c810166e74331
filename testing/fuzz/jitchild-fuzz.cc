// Fuzz target: the remote-execution child's message reader. The input is
// the parent's side of the conversation; nothing loaded is ever run.
#include "JitchildTarget.h"

#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

namespace {

class NoRunTarget : public jitchild::JitchildTarget {
public:
  NoRunTarget(int In, int Out) : JitchildTarget(In, Out) {}
  ~NoRunTarget() override { handleMessage(jitchild::Terminate); }

protected:
  int32_t runFunction(uint64_t) override { return 0; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  // The whole input must fit into the pipe before the child reads it.
  if (Size > 32768)
    return 0;
  int In[2];
  if (pipe(In) != 0)
    return 0;
  int Out = open("/dev/null", O_WRONLY);
  size_t Done = 0;
  while (Done < Size) {
    ssize_t N = write(In[1], Data + Done, Size - Done);
    if (N <= 0)
      break;
    Done += N;
  }
  close(In[1]);
  {
    NoRunTarget Target(In[0], Out);
    Target.initialize();
    for (;;) {
      int Type = Target.waitForIncomingMessage();
      if (Type == -1 ||
          Target.handleMessage(Type) != jitchild::JitchildTarget::Continue)
        break;
    }
  }
  close(In[0]);
  close(Out);
  return 0;
}
