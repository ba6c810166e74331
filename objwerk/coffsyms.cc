// Raw COFF symbol-table reader for COMDAT sections.
#include "coffsyms.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
  // Sizes of the packed on-disk records. They are spelled out instead of taken from sizeof, since
  // no struct here mirrors the file layout.
  const size_t file_header_size = 20;
  const size_t symbol_size = 18;
  const int storage_class_static = 3;

  uint32_t get32(const unsigned char *p)
  {
    // The bytes promote to int, so the top one is made unsigned first: 0x80 << 24 would not fit a
    // 32-bit int.
    return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
  }
  uint16_t get16(const unsigned char *p) { return p[0] | p[1] << 8; }

  struct raw_symbol
  {
    std::string name;
    int section;
    int storage_class;
    int aux_count;
    const unsigned char *aux;
  };
}

namespace
{
  /// Where the symbol table and the string table of a COFF file lie.
  struct coff_tables
  {
    // Null when the file has no symbols, which locate_tables still reports as success.
    const unsigned char *table;
    uint32_t nsyms;
    const char *strtab;
    size_t strtab_size;
  };

  // Fills t with pointers into data, so the buffer must outlive it.
  bool locate_tables(const unsigned char *data, size_t size, coff_tables &t)
  {
    t = coff_tables{NULL, 0, NULL, 0};
    size_t header = 0;
    // A PE image: the COFF header follows the "PE\0\0" signature.
    if (size >= 0x40 && data[0] == 'M' && data[1] == 'Z')
    {
      uint32_t pe = get32(data + 0x3c);
      // The first test keeps size - pe from wrapping; then 24 bytes must remain, 4 of signature
      // and 20 of header, before memcmp may read.
      if (pe > size || size - pe < 4 + file_header_size
          || memcmp(data + pe, "PE\0\0", 4) != 0)
        return false;
      header = pe + 4;
    }
    if (size < header + file_header_size)
      return false;
    const unsigned char *fh = data + header;
    // The big-object variant starts with a zero machine and 0xffff
    // sections.
    if (get16(fh) == 0 && get16(fh + 2) == 0xffff)
      return false;
    uint32_t symptr = get32(fh + 8);
    uint32_t nsyms = get32(fh + 12);
    if (symptr == 0 || nsyms == 0)
      return true;
    // Dividing the space left avoids an overflowing product: 40 bytes hold 40 / 18 = 2 entries, so
    // a count of 3 is refused.
    if (symptr > size || (size - symptr) / symbol_size < nsyms)
      return false;
    t.table = data + symptr;
    t.nsyms = nsyms;
    size_t strtab_at = symptr + (size_t)nsyms * symbol_size;
    if (size - strtab_at >= 4)
    {
      t.strtab_size = get32(data + strtab_at);
      // A size word larger than the file is cut to the bytes present, which keeps name lookups
      // inside the buffer.
      if (t.strtab_size > size - strtab_at)
        t.strtab_size = size - strtab_at;
      t.strtab = reinterpret_cast<const char *>(data + strtab_at);
    }
    return true;
  }
}

bool read_coff_raw_symbols(const unsigned char *data, size_t size,
                           std::vector<coff_raw_symbol> &out,
                           long &raw_count)
{
  coff_tables t;
  raw_count = 0;
  if (!locate_tables(data, size, t))
    return false;
  raw_count = t.nsyms;
  for (uint32_t i = 0; i < t.nsyms;)
  {
    const unsigned char *e = t.table + (size_t)i * symbol_size;
    coff_raw_symbol s;
    s.index = i;
    s.value = get32(e + 8);
    s.section = (int16_t)get16(e + 12);
    s.type = get16(e + 14);
    s.storage_class = e[16];
    s.aux_count = e[17];
    memset(s.aux, 0, sizeof s.aux);
    uint32_t aux = s.aux_count;
    // i is below nsyms, so this cannot wrap. With 5 entries and i = 3 one auxiliary entry fits; a
    // count of 2 stops here, leaving the earlier symbols in out.
    if (aux > t.nsyms - 1 - i)
      return false;
    if (aux > 0)
      memcpy(s.aux, e + symbol_size, symbol_size);
    out.push_back(s);
    i += 1 + aux;
  }
  return true;
}

bool read_coff_comdats(const unsigned char *data, size_t size,
                       coff_comdat_table &out)
{
  coff_tables t;
  if (!locate_tables(data, size, t))
    return false;
  if (t.table == NULL)
    return true;
  const unsigned char *table = t.table;
  uint32_t nsyms = t.nsyms;
  const char *strtab = t.strtab;
  size_t strtab_size = t.strtab_size;

  auto symbol_at = [&](uint32_t i) {
    const unsigned char *e = table + (size_t)i * symbol_size;
    raw_symbol s;
    // A zero first word means the name is in the string table; otherwise up to eight bytes lie
    // inline, with no terminator when all eight are used.
    if (get32(e) == 0)
    {
      uint32_t off = get32(e + 4);
      // Offsets below 4 would land in the table's own size word. A bad offset leaves the name
      // empty.
      if (strtab != NULL && off >= 4 && off < strtab_size)
        s.name.assign(strtab + off, strnlen(strtab + off, strtab_size - off));
    }
    else
      s.name.assign(reinterpret_cast<const char *>(e),
                    strnlen(reinterpret_cast<const char *>(e), 8));
    s.section = (int16_t)get16(e + 12);
    s.storage_class = e[16];
    s.aux_count = e[17];
    s.aux = e + symbol_size;
    return s;
  };

  // Section number -> selection of a section definition waiting for its
  // COMDAT symbol.
  std::map<int, int> pending;
  for (uint32_t i = 0; i < nsyms;)
  {
    raw_symbol s = symbol_at(i);
    uint32_t aux = s.aux_count;
    // An overlong count is cut to the table's end here, where read_coff_raw_symbols gives up.
    if (aux > nsyms - 1 - i)
      aux = nsyms - 1 - i;
    if (s.section > 0)
    {
      auto p = pending.find(s.section);
      if (s.storage_class == storage_class_static && aux >= 1
          && p == pending.end() && out.count(s.section) == 0)
      {
        // Section definition: the selection is byte 14 of the aux entry.
        int selection = s.aux[14];
        if (selection != 0)
          pending[s.section] = selection;
      }
      else if (p != pending.end())
      {
        // Auxiliary entries count: after a definition at 0 with one of them, the next symbol is
        // recorded as 2. Once stored, the section takes no second definition.
        out[s.section] = coff_comdat_entry{s.name, (long)i, p->second};
        pending.erase(p);
      }
    }
    i += 1 + aux;
  }
  return true;
}
