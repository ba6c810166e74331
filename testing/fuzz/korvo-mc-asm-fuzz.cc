// libFuzzer target: Korvo assembly text through the guard pre-pass, LLVM's
// assembly parser and the Korvo target parser, into an object.
#include "KorvoTestSupport.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  korvotest::assemble(std::string((const char *)data, size));
  return 0;
}
