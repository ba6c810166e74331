// libFuzzer target: the plain-stream archive walker over arbitrary bytes,
// as a normal and as a thin archive, with the symbol index read.
#include "elfcomm.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
  // Writes the input to a temporary file and walks it twice, as a normal and as a thin archive.
  // Each step reads the header at next_arhdr_offset, looks up the member's name and moves on,
  // until a read or a name fails.
  void walk(const char *path, bool thin)
  {
    FILE *f = fopen(path, "rb");
    if (f == NULL)
      return;
    archive_info arch, nested = {};
    if (setup_archive(&arch, path, f, thin, true) == 0)
    {
      for (;;)
      {
        if (fseek(f, arch.next_arhdr_offset, SEEK_SET) != 0
            || fread(&arch.arhdr, sizeof arch.arhdr, 1, f) != 1)
          break;
        arch.next_arhdr_offset += sizeof arch.arhdr;
        unsigned long size = archive_member_size(&arch.arhdr);
        char *name = get_archive_member_name(&arch, &nested);
        if (name == NULL)
          break;
        free(make_qualified_name(&arch, &nested, name));
        // A thin archive holds no member contents, so its next header follows at once. Otherwise
        // contents are padded to an even length: a size of 5 skips 6 bytes.
        if (!thin)
          arch.next_arhdr_offset += size + (size & 1);
      }
    }
    if (nested.file != NULL)
      fclose(nested.file);
    release_archive(&nested);
    release_archive(&arch);
    fclose(f);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  program_name = "objwerk-archive-fuzz";
  char path[] = "/tmp/objwerk-archive-fuzzXXXXXX";
  int fd = mkstemp(path);
  if (fd < 0)
    return 0;
  if (write(fd, data, size) == (ssize_t)size)
  {
    walk(path, false);
    walk(path, true);
  }
  close(fd);
  unlink(path);
  return 0;
}
