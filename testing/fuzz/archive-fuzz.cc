// libFuzzer target: an archive read by the linker from arbitrary bytes:
// the member headers, the symbol index and the extended name table.
#include "archive.h"
#include "errors.h"
#include "fileread.h"
#include "options.h"
#include "parameters.h"
#include "token.h"
#include "varn-fuzz-support.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{


  // The decimal size field of the header at OFF, or -1.
  long header_size(const uint8_t *data, size_t size, size_t off)
  {
    if (size < off + 60)
      return -1;
    const char *p = reinterpret_cast<const char *>(data) + off + 48;
    long v = 0;
    for (int i = 0; i < 10 && p[i] >= '0' && p[i] <= '9'; ++i)
      v = v * 10 + (p[i] - '0');
    return v;
  }

  // True when the views the setup takes lie inside the data (a view
  // outside the file ends the link by design).
  bool views_inside(const uint8_t *data, size_t size)
  {
    size_t off = 8;
    long n = header_size(data, size, off);
    if (n < 0)
      return true;
    if (data[off] == '/' && data[off + 1] == ' ')
      {
        if (off + 60 + static_cast<size_t>(n) > size)
          return false;
        off += 60 + n;
        off += off & 1;
      }
    n = header_size(data, size, off);
    if (n >= 0 && data[off] == '/' && data[off + 1] == '/'
        && off + 60 + static_cast<size_t>(n) > size)
      return false;
    return true;
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  varn_fuzz::install("x.a");
  if (size < 8 || (memcmp(data, "!<arch>\n", 8) != 0
                   && memcmp(data, "!<thin>\n", 8) != 0))
    return 0;
  if (!views_inside(data, size))
    return 0;
  bool thin = data[2] == 't';
  varn_fuzz::Fuzz_task task;
  varn::Input_file input("fuzz.a");
  input.file().open(&task, "fuzz.a", data, size);
  varn::Archive archive("fuzz.a", &input, thin, nullptr, &task);
  archive.setup();
  archive.count_members();
  input.file().unlock(&task);
  return 0;
}
