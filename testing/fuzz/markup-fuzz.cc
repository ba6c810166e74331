// Fuzz target: the machine-code markup parser over arbitrary text.
#include "MarkupParser.h"

#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/raw_ostream.h"

#include <cstddef>
#include <cstdint>

namespace {

// Feeds the input to the markup parser as an in-memory source buffer, with a handler that just
// counts tag depth and text sizes.
class Sink : public markupdump::MarkupHandler {
public:
  size_t Depth = 0, Text = 0;
  void startTag(const markupdump::MarkupTag &T) override {
    ++Depth;
    Text += T.Name.size() + T.Modifiers.size();
  }
  void endTag(const markupdump::MarkupTag &) override { --Depth; }
  void text(char) override { ++Text; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  llvm::SourceMgr SM;
  // Diagnostics go nowhere.
  SM.setDiagHandler([](const llvm::SMDiagnostic &, void *) {});
  // The copy puts a null byte after the text, which the fuzzer's own data need not have. SM owns
  // the buffer and frees it on return.
  unsigned ID = SM.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy(
          llvm::StringRef(reinterpret_cast<const char *>(Data), Size),
          "fuzz"),
      llvm::SMLoc());
  Sink S;
  markupdump::parseMarkup(SM, ID, S);
  return 0;
}
