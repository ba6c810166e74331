// Test helper: bytes in memory as the File type of the linker's ELF
// section-header reader.  Every view is bounds-checked (a view outside
// the bytes throws std::out_of_range) and reported errors are kept.
#ifndef KORVO_TEST_ELF_MEM_FILE_H
#define KORVO_TEST_ELF_MEM_FILE_H

#include <sys/types.h>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvo_test
{
  class elf_mem_file_t
  {
  public:
    struct Location
    {
      Location(off_t off, off_t size) : file_offset(off), data_size(size) {}
      off_t file_offset;
      off_t data_size;
    };

    class View
    {
    public:
      explicit View(const unsigned char *p) : P(p) {}
      const unsigned char *data() const { return P; }

    private:
      const unsigned char *P;
    };

    elf_mem_file_t(const uint8_t *data, size_t size) : Data(data), Size(size)
    {
    }

    View view(off_t off, off_t size)
    {
      if (off < 0 || size < 0 || static_cast<uint64_t>(off) > Size ||
          static_cast<uint64_t>(size) > Size - static_cast<uint64_t>(off))
        throw std::out_of_range("view outside the file");
      return View(Data + off);
    }

    void error(const char *format, ...)
    {
      char buf[512];
      va_list ap;
      va_start(ap, format);
      vsnprintf(buf, sizeof buf, format, ap);
      va_end(ap);
      errors.push_back(buf);
    }

    /// The messages reported so far.
    std::vector<std::string> errors;

  private:
    const uint8_t *Data;
    size_t Size;
  };
}

#endif // KORVO_TEST_ELF_MEM_FILE_H
