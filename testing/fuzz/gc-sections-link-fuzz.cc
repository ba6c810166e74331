// libFuzzer target: a whole link with --gc-sections of one relocatable
// object of a linked machine read from arbitrary bytes: the first layout
// pass, collection from the entry symbol, the second pass, then the rest
// of the link with the output image kept in memory. The input may pick
// another link mode (see varn_fuzz::input_mode): an object as compilers
// write it links with --gc-sections.
#include "varn-elf-mutator.h"
#include "varn-link-in-memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  varn_fuzz::install_mode(
      varn_fuzz::input_mode(data, size, varn_fuzz::mode_gc_sections));
  varn_fuzz::link_object(data, size);
  return 0;
}
