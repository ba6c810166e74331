// A small reader of raw COFF symbol tables: the COMDAT symbol of each
// COMDAT section (the first symbol after the section's definition symbol
// that lies in the same section).
#ifndef OBJWERK_COFFSYMS_H
#define OBJWERK_COFFSYMS_H

#include <bfd.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

struct coff_comdat_entry
{
  std::string name;
  /// Index of the COMDAT symbol in the raw table (auxiliary entries count).
  long symbol;
  /// The selection number of the section's auxiliary entry.
  int selection;
};

/// COMDAT entries keyed by 1-based section number.
typedef std::map<int, coff_comdat_entry> coff_comdat_table;

/// Reads the COMDAT entries of a COFF object or PE image held in `data`.
/// Returns false when the bytes are not a COFF file this reader knows or
/// the symbol table is cut short; `out` then holds what was read safely.
bool read_coff_comdats(const unsigned char *data, size_t size,
                       coff_comdat_table &out);

/// The COMDAT entries of an open COFF object (also an archive member);
/// null when it has none or cannot be read. The caller deletes the table.
coff_comdat_table *bfd_read_coff_comdats(bfd *abfd);

#endif
