// libFuzzer target: an .eh_frame section of arbitrary contents and
// relocations merged in a whole static link with --eh-frame-hdr, the
// header's table built from the written frames.
//
// Byte 0 gives the number of relocations (low three bits); each takes
// two bytes: the offset in the section (bits 0-13) and the symbol it
// names (bit 15: the local section symbol, else bit 14: the personality
// routine, else the function).  The rest is the section.
#include "elf-builder.h"
#include "varn-link-in-memory.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static const char *args[] = {"--eh-frame-hdr", "fuzz.o"};
  varn_fuzz::install_args(2, args);
  // Its relocations refer to defined functions: the back end adds no
  // sections of its own.
  varn_fuzz::free_link_output = true;
  if (size < 1 || size > 4096)
    return 0;
  unsigned nrelocs = data[0] & 7;
  if (size < 1 + 2 * nrelocs)
    return 0;
  const uint8_t *contents = data + 1 + 2 * nrelocs;
  size_t len = size - 1 - 2 * nrelocs;

  std::string description =
    "section .text progbits flags=ax align=16 hex=c3c3c3c3\n"
    "section .eh_frame progbits flags=a align=8 hex=" + varn_fuzz::hex(contents, len)
    + "\n"
    "symbol .text type=section section=.text bind=local\n"
    "symbol f type=func section=.text bind=global size=1\n"
    "symbol pers type=func section=.text bind=global value=2\n";
  for (unsigned i = 0; i < nrelocs; ++i)
    {
      unsigned word = data[1 + 2 * i] | (data[2 + 2 * i] << 8);
      unsigned offset = (word & 0x3fff) % (len + 1);
      const char *sym = (word & 0x8000) != 0 ? ".text"
                        : (word & 0x4000) != 0 ? "pers" : "f";
      description += "reloc .eh_frame " + std::to_string(offset) + " "
                     + sym + " 2\n";
    }
  std::vector<uint8_t> elf = korvo_test::build_elf_object(description);

  varn_fuzz::link_object(elf.data(), elf.size());
  return 0;
}
