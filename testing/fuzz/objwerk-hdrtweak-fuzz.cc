// libFuzzer target: the ELF header editor over arbitrary files, plain or
// normal archives, through its per-file entry point (byte-order routines,
// header checks, archive walk and in-place writes into a scratch copy).
#include "elfcomm.h"
#include "hdrtweak.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  program_name = "hdrtweak";
  // Thin archives name other files: those are left to the walker's own
  // target, so that no file outside the scratch copy is written.
  if (size >= 8 && memcmp(data, "!<thin>\n", 8) == 0)
    return 0;
  char path[] = "/tmp/objwerk-hdrtweak-fuzzXXXXXX";
  int fd = mkstemp(path);
  if (fd < 0)
    return 0;
  if (write(fd, data, size) == (ssize_t)size)
  {
    hdrtweak = hdrtweak_options();
    hdrtweak.input_elf_type = size > 0 && (data[0] & 1) ? 1 : -1;
    hdrtweak.output_elf_osabi = 9;
    hdrtweak.output_elf_type = 3;
    hdrtweak_file(path);
  }
  close(fd);
  unlink(path);
  return 0;
}
