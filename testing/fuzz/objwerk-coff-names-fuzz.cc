// libFuzzer target: the readers that recast runs over COFF and PE files and
// over the archives it writes, on arbitrary bytes: the long-name check of
// an input, the section-name and checksum rewriting of an output, and the
// member renaming of an archive.
#include "recast-fixup.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
  // The functions work on files by name: the input goes to an in-memory
  // file, named through /proc.
  std::string put(const char *name, const uint8_t *data, size_t size)
  {
    static int fds[2] = {memfd_create("coff", 0), memfd_create("archive", 0)};
    int fd = fds[name[0] == 'a'];
    if (fd < 0 || ftruncate(fd, 0) != 0
        || pwrite(fd, data, size, 0) != (ssize_t)size)
      return "";
    return "/proc/self/fd/" + std::to_string(fd);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  std::vector<unsigned char> bytes(data, data + size);
  bool long_names = recast_coff_uses_long_names(bytes);

  std::string err;
  const std::vector<std::string> names = {".text", ".debug_info",
                                          ".mylongsection", ".debug_abbrev"};
  std::string coff = put("coff", data, size);
  if (!coff.empty())
  {
    recast_set_coff_long_names(coff.c_str(), !long_names, names, &err);
    recast_update_pe_checksum(coff.c_str(), &err);
  }
  std::string archive = put("archive", data, size);
  if (!archive.empty())
    recast_set_member_names(archive.c_str(),
                            {"sub/dir/member-one.o", "two.o"}, &err);
  return 0;
}
