// libFuzzer target: size's reader of archive member headers over arbitrary
// bytes. Whatever it takes must be an archive to the library too, whose
// walk gives the same members, and without a complaint from the library.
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
  std::vector<archive_entry> entries;
  if (!read_archive_entries(read_bytes, &input, size, &entries))
    return 0;

  complained() = false;
  bfd *arch = open_bytes("fuzz.a", &input);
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
    if (i >= entries.size()
        || strcmp(bfd_get_filename(member), entries[i].name.c_str()) != 0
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
      || complained())
    abort();
  if (last != NULL)
    bfd_close(last);
  bfd_close(arch);
  return 0;
}
