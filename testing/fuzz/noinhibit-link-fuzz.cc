// libFuzzer target: the whole link of one relocatable object of a linked
// machine read from arbitrary bytes, as link-one links it, but with
// --noinhibit-exec: errors do not stop the link, which lays out and
// writes its output all the same. The input picks the link mode and
// whether the output keeps its relocations (see varn_fuzz::input_mode
// and input_emit_relocs): an object as compilers write it links -pie.
#include "varn-elf-mutator.h"
#include "varn-link-in-memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  varn_fuzz::install_mode(
      varn_fuzz::input_mode(data, size, varn_fuzz::mode_pie), true,
      varn_fuzz::input_emit_relocs(data, size));
  varn_fuzz::link_object(data, size);
  return 0;
}
