// libFuzzer target: the DWARF line reader over an arbitrary .debug_line,
// with and without a relocation placing its first address.
#include "dwarf_reader.h"
#include "dwarf-fuzz-support.h"

#include <cstdint>
#include <string>

// Builds an object whose line section is the input after two control bytes, then looks up a fixed
// grid of addresses in it, first through one reader, then through the cached one-shot lookup.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  varn_fuzz::install("fuzz.o");
  if (size < 2)
    return 0;
  bool relocated = (data[0] & 1) != 0;
  unsigned reloc_at = data[1];
  data += 2;
  size -= 2;
  std::string description =
      "section .text progbits flags=ax size=0x100 hex=00\n"
      "section .debug_line progbits hex=" + varn_fuzz::hex(data, size) + "\n"
      "symbol t type=section section=.text\n";
  // The relocated field takes 8 bytes and must fit: with 20 bytes, offsets 0 to 12 qualify.
  // Testing the size first keeps the subtraction from wrapping.
  if (relocated && size >= 8 && reloc_at <= size - 8)
    description += "reloc .debug_line " + std::to_string(reloc_at) +
                   " t 1 0x10\n";
  varn_fuzz::Built_object built(description);
  if (built.object == nullptr)
    return 0;
  varn::Sized_dwarf_line_info<64, false> info(built.object);
  std::vector<std::string> others;
  for (off_t offset : {0, 1, 0x10, 0x20, 0x100, 0x1000})
    for (unsigned shndx : {1u, 2u})
      info.addr2line(shndx, offset, &others);
  varn::Dwarf_line_info::one_pc2src(built.object, 1, 0x10, 1, &others);
  // Keeps cached entries from outliving this input's object.
  varn::Dwarf_line_info::clear_pc2src_cache();
  return 0;
}
