// The COMDAT entries of a COFF object opened through the object library.
#include "coffsyms.h"

#include <vector>

coff_comdat_table *bfd_read_coff_comdats(bfd *abfd)
{
  if (bfd_get_flavour(abfd) != bfd_target_coff_flavour)
    return NULL;
  ufile_ptr size = bfd_get_size(abfd);
  if (size == 0)
    return NULL;
  std::vector<unsigned char> bytes(size);
  file_ptr saved = bfd_tell(abfd);
  bool ok = bfd_seek(abfd, 0, SEEK_SET) == 0
            && bfd_bread(bytes.data(), size, abfd) == size;
  bfd_seek(abfd, saved, SEEK_SET);
  if (!ok)
    return NULL;
  coff_comdat_table *table = new coff_comdat_table;
  read_coff_comdats(bytes.data(), bytes.size(), *table);
  if (table->empty())
  {
    delete table;
    return NULL;
  }
  return table;
}
