// libFuzzer target: the COFF debug reader and both printers over an
// arbitrary object opened from memory.
#define HAVE_DECL_BASENAME 1
#include "debug.h"

#include <bfd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool initialised = (bfd_init(), true);
  (void)initialised;
  if (size == 0)
    return 0;
  // The reader takes the raw table from the file, so the input goes
  // through one scratch file.
  static char scratch[] = "/tmp/objwerk-coffdbg-XXXXXX";
  static int fd = mkstemp(scratch);
  static std::string path
    = (unlink(scratch), "/proc/self/fd/" + std::to_string(fd));
  if (fd < 0 || ftruncate(fd, 0) != 0
      || pwrite(fd, data, size, 0) != (ssize_t)size)
    return 0;
  bfd *abfd = bfd_openr(path.c_str(), "pe-i386");
  if (abfd == NULL)
    return 0;
  if (bfd_check_format(abfd, bfd_object)
      && (bfd_get_file_flags(abfd) & HAS_SYMS) != 0)
  {
    long storage = bfd_get_symtab_upper_bound(abfd);
    if (storage > 0)
    {
      asymbol **syms = static_cast<asymbol **>(malloc(storage));
      long count = bfd_canonicalize_symtab(abfd, syms);
      if (count > 0)
      {
        void *dhandle = debug_init();
        if (parse_coff(abfd, syms, count, dhandle))
        {
          FILE *out = fopen("/dev/null", "w");
          if (out != NULL)
          {
            print_debugging_info(out, dhandle, abfd, syms, NULL, false);
            print_debugging_info(out, dhandle, abfd, syms, NULL, true);
            fclose(out);
          }
        }
      }
      free(syms);
    }
  }
  bfd_close(abfd);
  return 0;
}
