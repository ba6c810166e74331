// libFuzzer target: relocatable output (-r) of one relocatable object of
// a linked machine (x86-64, i386, Korvo, SPARC, PowerPC, TILE-Gx, ARM)
// read from arbitrary bytes: groups, copied relocation sections and their
// rewritten records. The input may pick another link mode (see
// varn_fuzz::input_mode): an object as compilers write it links with -r.
#include "varn-elf-mutator.h"
#include "varn-link-in-memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  varn_fuzz::install_mode(
      varn_fuzz::input_mode(data, size, varn_fuzz::mode_relocatable));
  varn_fuzz::link_object(data, size);
  return 0;
}
