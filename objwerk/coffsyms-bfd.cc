// The COMDAT entries of a COFF object opened through the object library.
#include "coffsyms.h"

#include <vector>

/// The whole file of a COFF object; false when it cannot be read.
static bool read_whole_coff(bfd *abfd, std::vector<unsigned char> &bytes)
{
  if (bfd_get_flavour(abfd) != bfd_target_coff_flavour)
    return false;
  ufile_ptr size = bfd_get_size(abfd);
  if (size == 0)
    return false;
  bytes.resize(size);
  file_ptr saved = bfd_tell(abfd);
  bool ok = bfd_seek(abfd, 0, SEEK_SET) == 0
            && bfd_bread(bytes.data(), size, abfd) == size;
  bfd_seek(abfd, saved, SEEK_SET);
  return ok;
}

bool bfd_read_coff_raw_symbols(bfd *abfd, std::vector<coff_raw_symbol> &out,
                               long &raw_count)
{
  std::vector<unsigned char> bytes;
  raw_count = 0;
  if (!read_whole_coff(abfd, bytes))
    return false;
  return read_coff_raw_symbols(bytes.data(), bytes.size(), out, raw_count);
}

coff_comdat_table *bfd_read_coff_comdats(bfd *abfd)
{
  std::vector<unsigned char> bytes;
  if (!read_whole_coff(abfd, bytes))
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
