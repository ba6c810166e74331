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
#include <vector>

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

/// One entry of a raw COFF symbol table (not an auxiliary entry).
struct coff_raw_symbol
{
  /// Index in the raw table (auxiliary entries count).
  long index;
  uint32_t value;
  int section;
  unsigned type;
  int storage_class;
  int aux_count;
  /// The first auxiliary entry, when aux_count > 0.
  unsigned char aux[18];
};

/// The raw symbols of a COFF object held in `data`, in table order, and
/// the number of raw entries. False when the bytes are not a COFF file
/// this reader knows or the table is cut short.
bool read_coff_raw_symbols(const unsigned char *data, size_t size,
                           std::vector<coff_raw_symbol> &out,
                           long &raw_count);

/// The same for an open COFF object (also an archive member).
bool bfd_read_coff_raw_symbols(bfd *abfd, std::vector<coff_raw_symbol> &out,
                               long &raw_count);

/// The COMDAT entries of an open COFF object (also an archive member);
/// null when it has none or cannot be read. The caller deletes the table.
coff_comdat_table *bfd_read_coff_comdats(bfd *abfd);

#endif
