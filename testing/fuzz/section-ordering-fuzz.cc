// libFuzzer target: a section-ordering file read by the linker layout,
// then looked up with its own lines and a few section names.
#include "layout.h"
#include "varn-fuzz-support.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace
{
  // The file the options name; rewritten for every input.
  std::string path()
  {
    static const std::string p =
        "/tmp/varn-ordering-fuzz-" + std::to_string(getpid());
    return p;
  }

  void install()
  {
    static std::string file = path();
    static const char *args[] = {"--section-ordering-file", file.c_str(),
                                 "x.o"};
    varn_fuzz::install_args(3, args);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  install();
  FILE *f = fopen(path().c_str(), "wb");
  if (f == nullptr)
    return 0;
  if (size > 0)
    fwrite(data, 1, size, f);
  fclose(f);

  varn::Script_options script_options;
  varn::Layout layout(1, &script_options);
  layout.read_layout_from_file();

  std::string text(reinterpret_cast<const char *>(data), size);
  size_t start = 0;
  while (start <= text.size())
    {
      size_t end = text.find('\n', start);
      if (end == std::string::npos)
        end = text.size();
      layout.find_section_order_index(text.substr(start, end - start));
      start = end + 1;
    }
  static const char *const names[] = {".text", ".text.hot.f", ".data.x",
                                      ""};
  for (const char *name : names)
    layout.find_section_order_index(name);
  unlink(path().c_str());
  return 0;
}
