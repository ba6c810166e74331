// Fuzz-target helpers: bytes in memory opened through the object library
// (reads only), and a note of any complaint the library makes.
#ifndef KORVO_FUZZ_OBJWERK_MEMORY_BFD_H
#define KORVO_FUZZ_OBJWERK_MEMORY_BFD_H

#include <bfd.h>

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>

namespace objwerk_fuzz
{
  struct bytes
  {
    const uint8_t *data;
    size_t size;
  };

  /// The reader of the header readers under test.
  inline bool read_bytes(void *context, uint64_t offset, size_t len, void *buf)
  {
    const bytes *b = (const bytes *)context;
    if (offset > b->size || len > b->size - offset)
      return false;
    memcpy(buf, b->data + offset, len);
    return true;
  }

  inline bool &complained()
  {
    static bool flag;
    return flag;
  }

  /// bfd_init, with complaints noted instead of printed; once.
  inline void init_library()
  {
    static bool ready = [] {
      bfd_init();
      bfd_set_error_handler([](const char *, va_list) { complained() = true; });
      return true;
    }();
    (void)ready;
  }

  /// `input` (which must outlive it) as a file named `name`.
  inline bfd *open_bytes(const char *name, bytes *input)
  {
    auto open = [](bfd *, void *closure) { return closure; };
    auto pread = [](bfd *, void *stream, void *buf, file_ptr nbytes,
                    file_ptr offset) -> file_ptr {
      const bytes *b = (const bytes *)stream;
      if (offset < 0 || (uint64_t)offset >= b->size)
        return 0;
      size_t n = b->size - offset < (uint64_t)nbytes ? b->size - offset : nbytes;
      memcpy(buf, b->data + offset, n);
      return n;
    };
    auto close = [](bfd *, void *) { return 0; };
    auto stat = [](bfd *, void *stream, struct stat *sb) {
      memset(sb, 0, sizeof *sb);
      sb->st_size = ((const bytes *)stream)->size;
      sb->st_mode = S_IFREG | 0644;
      return 0;
    };
    return bfd_openr_iovec(name, NULL, open, input, pread, close, stat);
  }
}

#endif
