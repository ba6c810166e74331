// libFuzzer target: size's section-header reader over arbitrary bytes.
// Whatever it takes of an x86 object must be an object to the library
// too, with the same sums and without a complaint from the library.
#include "elf-sizes.h"

#include <bfd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace
{
  struct bytes
  {
    const uint8_t *data;
    size_t size;
  };

  bool read_bytes(void *context, uint64_t offset, size_t len, void *buf)
  {
    const bytes *b = (const bytes *)context;
    if (offset > b->size || len > b->size - offset)
      return false;
    memcpy(buf, b->data + offset, len);
    return true;
  }

  void *open_bytes(bfd *, void *closure) { return closure; }

  file_ptr pread_bytes(bfd *, void *stream, void *buf, file_ptr nbytes,
                       file_ptr offset)
  {
    const bytes *b = (const bytes *)stream;
    if (offset < 0 || (uint64_t)offset >= b->size)
      return 0;
    size_t n = b->size - offset < (uint64_t)nbytes ? b->size - offset : nbytes;
    memcpy(buf, b->data + offset, n);
    return n;
  }

  int close_bytes(bfd *, void *) { return 0; }

  int stat_bytes(bfd *, void *stream, struct stat *sb)
  {
    memset(sb, 0, sizeof *sb);
    sb->st_size = ((const bytes *)stream)->size;
    sb->st_mode = S_IFREG | 0644;
    return 0;
  }

  bool complained;
  void note_complaint(const char *, va_list) { complained = true; }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = [] {
    bfd_init();
    bfd_set_error_handler(note_complaint);
    return true;
  }();
  (void)ready;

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

  complained = false;
  bfd *abfd = bfd_openr_iovec("fuzz.o", NULL, open_bytes, &input, pread_bytes,
                              close_bytes, stat_bytes);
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
  if (!(theirs == ours) || complained)
    abort();
  bfd_close(abfd);
  return 0;
}
