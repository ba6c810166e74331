// libFuzzer target: whole assembly sources through the line assembler.
#include "assembler.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  unsigned errors = 0;
  std::string messages;
  korvo::assemble_text(std::string((const char *)data, size), &errors,
                       &messages);
  return 0;
}
