// libFuzzer target: size's reader of archive member headers over arbitrary
// bytes. Whatever it takes must be an archive to the library too, whose
// walk gives the same members, and without a complaint from the library.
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
  std::vector<archive_entry> entries;
  if (!read_archive_entries(read_bytes, &input, size, &entries))
    return 0;

  complained = false;
  bfd *arch = bfd_openr_iovec("fuzz.a", NULL, open_bytes, &input, pread_bytes,
                              close_bytes, stat_bytes);
  if (arch == NULL || !bfd_check_format(arch, bfd_archive))
    abort();
  bfd *member = NULL, *last = NULL;
  size_t i = 0;
  for (;;)
  {
    bfd_set_error(bfd_error_no_error);
    member = bfd_openr_next_archived_file(arch, member);
    if (member == NULL)
      break;
    struct stat st;
    if (i >= entries.size() || strcmp(bfd_get_filename(member), entries[i].name.c_str()) != 0
        || member->origin != entries[i].origin
        || bfd_stat_arch_elt(member, &st) != 0
        || (uint64_t)st.st_size != entries[i].size)
      abort();
    i++;
    if (last != NULL)
      bfd_close(last);
    last = member;
  }
  if (bfd_get_error() != bfd_error_no_more_archived_files || i != entries.size()
      || complained)
    abort();
  if (last != NULL)
    bfd_close(last);
  bfd_close(arch);
  return 0;
}
