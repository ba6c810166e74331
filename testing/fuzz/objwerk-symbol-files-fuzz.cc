// libFuzzer target: the symbol-list and symbol-rename file readers of
// recast and strip over arbitrary bytes.
#include "recast.h"

#include "elfcomm.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  program_name = "fuzz";
  // The static initialiser redirects standard error once per process, not once per input.
  static FILE *quiet = freopen("/dev/null", "w", stderr);
  (void)quiet;

  std::vector<char> buffer(data, data + size);
  // The scanner is given no length, so the mutable copy ends the last line and then the string:
  // input ab becomes ab, newline, NUL.
  buffer.push_back('\n');
  buffer.push_back('\0');
  size_t names = 0;
  scan_symbol_list(
    "list", buffer.data(),
    [](const char *name, void *count) {
      if (*name != '\0')
        ++*(size_t *)count;
    },
    &names);

  // This reader gets the raw bytes and their size, with no terminator added.
  size_t pairs = 0;
  std::string err = parse_redefine_text(
    "renames", (const char *)data, size,
    [](const char *source, const char *target, void *count) {
      if (*source != '\0' && *target != '\0')
        ++*(size_t *)count;
    },
    &pairs);
  (void)err;
  return 0;
}
