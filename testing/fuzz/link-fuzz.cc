// libFuzzer target: a whole link of one x86-64, i386, Korvo, SPARC,
// PowerPC, ARM or TILE-Gx relocatable object read from arbitrary bytes,
// with the output image kept in memory. The input picks the link mode
// (plain, -shared, -pie, -r, --gc-sections or --icf=all; see
// varn_fuzz::input_mode) and whether --emit-relocs is on (see
// input_emit_relocs): an object as compilers write it links plain.
#include "varn-elf-mutator.h"
#include "varn-link-in-memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  varn_fuzz::install_mode(
      varn_fuzz::input_mode(data, size, varn_fuzz::mode_plain), false,
      varn_fuzz::input_emit_relocs(data, size));
  varn_fuzz::link_object(data, size);
  return 0;
}
