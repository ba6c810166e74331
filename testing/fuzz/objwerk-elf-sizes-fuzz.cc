// libFuzzer target: size's section-header reader over arbitrary bytes.
// Whatever it takes of an x86 object must be an object to the library
// too, with the same sums and without a complaint from the library.
#include "elf-sizes.h"

#include "objwerk-memory-bfd.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace objwerk_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  init_library();

  bytes input = {data, size};
  static elf_sizes_scratch scratch;
  alloc_sizes ours;
  elf_kind kind;
  if (!elf_alloc_sizes(read_bytes, &input, size, &scratch, &ours, &kind))
    return 0;
  // Kinds the library surely knows; others are checked by size at run time.
  bool x86 = kind.osabi == 0 && kind.flags == 0
             && ((kind.machine == 62 && kind.elf_class == 2)
                 || (kind.machine == 3 && kind.elf_class == 1))
             && kind.data == 1;
  if (!x86)
    return 0;

  complained() = false;
  bfd *abfd = open_bytes("fuzz.o", &input);
  if (abfd == NULL)
    abort();
  if (!bfd_check_format(abfd, bfd_object))
    abort();
  alloc_sizes theirs;
  for (asection *sec = abfd->sections; sec != NULL; sec = sec->next)
  {
    flagword flags = bfd_section_flags(sec);
    if ((flags & SEC_ALLOC) == 0)
      continue;
    if ((flags & (SEC_CODE | SEC_READONLY)) != 0)
      theirs.text += bfd_section_size(sec);
    else if ((flags & SEC_HAS_CONTENTS) != 0)
      theirs.data += bfd_section_size(sec);
    else
      theirs.bss += bfd_section_size(sec);
  }
  if (!(theirs == ours) || complained())
    abort();
  bfd_close(abfd);
  return 0;
}
