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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  varn_fuzz::install("x.a");
  if (size < 8 || (memcmp(data, "!<arch>\n", 8) != 0
                   && memcmp(data, "!<thin>\n", 8) != 0))
    return 0;
  bool thin = data[2] == 't';
  varn_fuzz::Fuzz_task task;
  varn::Input_file input("fuzz.a");
  input.file().open(&task, "fuzz.a", data, size);
  varn_fuzz::until_fatal(&task, &input, [&]() {
    varn::Archive archive("fuzz.a", &input, thin, nullptr, &task);
    archive.setup();
    archive.count_members();
  });
  return 0;
}
