// Section sums from ELF section headers, and archive members from their
// headers. Only the common, well-formed cases are taken; everything else
// goes to the library.
#include "elf-sizes.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
  enum : uint32_t
  {
    sht_null = 0, sht_progbits = 1, sht_symtab = 2, sht_strtab = 3,
    sht_rela = 4, sht_note = 7, sht_nobits = 8, sht_rel = 9,
    sht_init_array = 14, sht_fini_array = 15, sht_preinit_array = 16,
    sht_group = 17, sht_symtab_shndx = 18,
    sht_gnu_attributes = 0x6ffffff5,
    // Sections of the LLVM tools (address-significance tables and the like).
    sht_llvm_first = 0x6fff4c00, sht_llvm_last = 0x6fff4cff,
    // Unwind tables on x86-64.
    sht_x86_64_unwind = 0x70000001,
  };
  const unsigned em_x86_64 = 62;
  const uint64_t shf_write = 0x1, shf_alloc = 0x2, shf_execinstr = 0x4,
                 shf_info_link = 0x40, shf_link_order = 0x80, shf_os_nonconforming = 0x100,
                 shf_group = 0x200, shf_compressed = 0x800;

  using shdr = elf_sizes_scratch::section;

  // The generic flags, SHF_GNU_RETAIN, SHF_EXCLUDE and x86-64's SHF_LARGE.
  const uint64_t known_flags = 0xfff | 0x200000 | 0x80000000 | 0x10000000;

  // Reads integers in the file's byte order. `swap` is set when that order differs from the
  // host's; a little-endian object on a little-endian host leaves it false.
  struct decoder
  {
    bool swap;
    // Reads 2 or 4 bytes for those values of `n` and 8 for any other, so callers pass only 2, 4 or
    // 8. The memcpy lets `p` be unaligned, and `p` must have `n` readable bytes.
    uint64_t get(const unsigned char *p, int n) const
    {
      switch (n)
      {
      case 2:
      {
        uint16_t v;
        memcpy(&v, p, 2);
        return swap ? __builtin_bswap16(v) : v;
      }
      case 4:
      {
        uint32_t v;
        memcpy(&v, p, 4);
        return swap ? __builtin_bswap32(v) : v;
      }
      default:
      {
        uint64_t v;
        memcpy(&v, p, 8);
        return swap ? __builtin_bswap64(v) : v;
      }
      }
    }
  };

  // Tests the range without computing offset + len, which could wrap. With size 200 and offset
  // 100, a huge len is compared with the 100 bytes left and fails; the subtraction is reached only
  // once offset <= size holds.
  bool within(uint64_t offset, uint64_t len, uint64_t size)
  {
    return offset <= size && len <= size - offset;
  }

  // Decides whether a section's type is one whose rules are understood here. The unwind number
  // lies in the processor-specific range, so it counts only on x86-64. A null type is not
  // accepted, which matters because the caller skips only section 0.
  bool known_type(const shdr &s, unsigned machine)
  {
    if (s.type == sht_x86_64_unwind)
      return machine == em_x86_64;
    switch (s.type)
    {
    case sht_progbits:
    case sht_symtab:
    case sht_strtab:
    case sht_rela:
    case sht_note:
    case sht_nobits:
    case sht_rel:
    case sht_init_array:
    case sht_fini_array:
    case sht_preinit_array:
    case sht_group:
    case sht_symtab_shndx:
      return true;
    default:
      return (s.type == sht_gnu_attributes
              || (s.type >= sht_llvm_first && s.type <= sht_llvm_last))
             && (s.flags & (shf_alloc | shf_os_nonconforming)) == 0;
    }
  }

  // Sections that relocations may apply to.
  bool relocatable_type(uint32_t type)
  {
    // Also judges the targets of flagged links and infos. Section 0 is of type null, so a flagged
    // info of 0 is refused here without a test of its own.
    switch (type)
    {
    case sht_null:
    case sht_symtab:
    case sht_strtab:
    case sht_rela:
    case sht_rel:
    case sht_group:
    case sht_symtab_shndx:
      return false;
    default:
      return true;
    }
  }

  bool alloc_type(uint32_t type)
  {
    return type == sht_progbits || type == sht_x86_64_unwind || type == sht_nobits || type == sht_note
           || type == sht_init_array || type == sht_fini_array
           || type == sht_preinit_array;
  }
}

// Validates a relocatable ELF object step by step (file header, section table, names, symbol
// table, each section, then groups) and adds up its allocated sections. False means the object is
// not taken, and `*sums` is then untouched. `*kind` is filled as soon as the header is recognised,
// so it may be set even when the result is false.
bool elf_alloc_sizes(elf_reader read, void *context, uint64_t size,
                     elf_sizes_scratch *scratch, alloc_sizes *sums,
                     elf_kind *kind)
{
  unsigned char eh[64];
  // A 32-bit header has 52 bytes and a 64-bit one 64, so a file of 52 to 63 bytes can still be
  // 32-bit. For such a file the end of `eh` stays unset; the class test below turns away a 64-bit
  // claim before those bytes are used.
  if (size < 52 || !read(context, 0, size < 64 ? 52 : 64, eh)
      || memcmp(eh, "\177ELF", 4) != 0)
    return false;
  bool is64 = eh[4] == 2;
  if ((eh[4] != 1 && !is64) || (eh[5] != 1 && eh[5] != 2) || eh[6] != 1
      || (is64 && size < 64))
    return false;
  decoder d{(eh[5] == 2) != (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__)};
  if (d.get(eh + 16, 2) != 1 /* ET_REL */ || d.get(eh + 20, 4) != 1)
    return false;
  kind->elf_class = eh[4];
  kind->data = eh[5];
  kind->osabi = eh[7];
  kind->abiversion = eh[8];
  kind->machine = d.get(eh + 18, 2);
  uint64_t shoff = is64 ? d.get(eh + 40, 8) : d.get(eh + 32, 4);
  // From the flags word on, both classes have the same layout, so one base pointer serves the
  // remaining fields. Offset 6, the program header entry size, is skipped.
  const unsigned char *tail = eh + (is64 ? 48 : 36);
  kind->flags = d.get(tail, 4);
  unsigned ehsize = d.get(tail + 4, 2);
  unsigned phnum = d.get(tail + 8, 2);
  unsigned shentsize = d.get(tail + 10, 2);
  unsigned shnum = d.get(tail + 12, 2);
  unsigned shstrndx = d.get(tail + 14, 2);
  unsigned entry = is64 ? 64 : 40;
  // A count of 0 or one from 0xff00 up belongs to ELF's extended numbering, which is not handled
  // here. The limit also keeps the table small: at most 65279 entries of 64 bytes, about 4 MB.
  if (ehsize != (is64 ? 64u : 52u) || phnum != 0 || shentsize != entry
      || shnum == 0 || shnum >= 0xff00 || shstrndx == 0 || shstrndx >= shnum
      || shoff < ehsize || !within(shoff, (uint64_t)shnum * entry, size))
    return false;

  // Raw headers go into a scratch buffer that the group step reuses, so they must be fully decoded
  // into `sh` before then.
  std::vector<unsigned char> &table = scratch->bytes;
  table.resize((size_t)shnum * entry);
  if (!read(context, shoff, table.size(), table.data()))
    return false;
  // Where the fields of a section header lie, by class.
  struct field_offsets
  {
    int word, offset, size, link, addralign;
  };
  // `word` is both the offset of the flags and the width of the class-sized fields. The entry size
  // follows the alignment directly: 48 + 8 = 56 for 64-bit, 32 + 4 = 36 for 32-bit.
  const field_offsets at = is64 ? field_offsets{8, 24, 32, 40, 48}
                                : field_offsets{4, 16, 20, 24, 32};
  std::vector<shdr> &sh = scratch->sections;
  sh.resize(shnum);
  for (unsigned i = 0; i < shnum; i++)
  {
    const unsigned char *p = table.data() + (size_t)i * entry;
    shdr &s = sh[i];
    s.name = d.get(p, 4);
    s.type = d.get(p + 4, 4);
    s.flags = d.get(p + 8, at.word);
    s.offset = d.get(p + at.offset, at.word);
    s.size = d.get(p + at.size, at.word);
    s.link = d.get(p + at.link, 4);
    s.info = d.get(p + at.link + 4, 4);
    s.addralign = d.get(p + at.addralign, at.word);
    s.entsize = d.get(p + at.addralign + at.word, at.word);
  }
  // Under extended numbering, section 0 carries the real counts in its size and link fields, so
  // nonzero values there are refused.
  const shdr &null_section = sh[0];
  if (null_section.type != sht_null || null_section.size != 0
      || null_section.link != 0 || null_section.info != 0
      || sh[shstrndx].type != sht_strtab)
    return false;

  // Names must lie inside a string table that ends in a null byte.
  auto table_ends_well = [&](const shdr &t) {
    // Callers check first that the table lies within the file. The size is tested before the read
    // because size - 1 would wrap for an empty table.
    unsigned char last;
    return t.type == sht_strtab && t.size != 0
           && read(context, t.offset + t.size - 1, 1, &last) && last == 0;
  };
  if (!within(sh[shstrndx].offset, sh[shstrndx].size, size)
      || !table_ends_well(sh[shstrndx]))
    return false;
  // As the table ends in a null byte, a name that starts inside it also ends inside it.
  for (unsigned i = 1; i < shnum; i++)
    if (sh[i].name >= sh[shstrndx].size)
      return false;

  // Index 0 is the null section, so 0 can stand for "no symbol table". A second symbol table is
  // refused, since the later checks compare links with this single index.
  unsigned symtab = 0;
  for (unsigned i = 1; i < shnum; i++)
    if (sh[i].type == sht_symtab)
    {
      if (symtab != 0)
        return false;
      symtab = i;
    }
  uint64_t symbol_count = 0;
  if (symtab != 0)
  {
    const shdr &s = sh[symtab];
    if (s.entsize != (is64 ? 24u : 16u) || s.size % s.entsize != 0
        || s.link == 0 || s.link >= shnum || sh[s.link].type != sht_strtab)
      return false;
    // The division is exact after the test above: 240 bytes of 24-byte entries give 10 symbols,
    // with valid indexes 0 to 9.
    symbol_count = s.size / s.entsize;
    // The index of the first global symbol.
    if (s.info > symbol_count)
      return false;
  }

  // Sums build up in a local and are copied out only after the last check, so a late refusal
  // leaves the caller's totals alone.
  alloc_sizes out;
  std::vector<unsigned> &groups = scratch->groups;
  groups.clear();
  for (unsigned i = 1; i < shnum; i++)
  {
    const shdr &s = sh[i];
    if (!known_type(s, kind->machine))
      return false;
    // A nobits section takes no space in the file, so its offset and size are not bounded by the
    // file size.
    if (s.type != sht_nobits && !within(s.offset, s.size, size))
      return false;
    // Flags the library knows, for every machine taken here.
    if ((s.flags & ~known_flags) != 0)
      return false;
    // Alignments are powers of two, and not absurdly large.
    if ((s.addralign & (s.addralign - 1)) != 0 || s.addralign > (1u << 30))
      return false;
    // Flagged links and infos name ordinary sections.
    if (s.link >= shnum
        || ((s.flags & shf_info_link) != 0
            && (s.info >= shnum || !relocatable_type(sh[s.info].type)))
        || ((s.flags & shf_link_order) != 0
            && (s.link == 0 || !relocatable_type(sh[s.link].type))))
      return false;
    switch (s.type)
    {
    case sht_rel:
    case sht_rela:
      // The separate symtab == 0 test is needed because a link of 0 would otherwise match an
      // absent symbol table. The info field names the section that the relocations apply to.
      if ((s.flags & ~(shf_info_link | shf_group)) != 0
          || s.entsize != (s.type == sht_rel ? (is64 ? 16u : 8u)
                                             : (is64 ? 24u : 12u))
          || s.link != symtab || symtab == 0 || s.info == 0 || s.info >= shnum
          || !relocatable_type(sh[s.info].type))
        return false;
      break;
    case sht_group:
      // The library refuses a group without members.
      if (s.flags != 0 || s.entsize != 4 || s.size < 8 || s.size % 4 != 0 || s.link != symtab
          || symtab == 0 || s.info == 0 || s.info >= symbol_count)
        return false;
      // Contents are examined after this loop, when every section header has passed its checks and
      // the group records can be read together.
      groups.push_back(i);
      break;
    case sht_symtab_shndx:
      // The table holds one 4-byte section index for each symbol.
      if (s.flags != 0 || s.link != symtab || symtab == 0 || s.entsize != 4
          || s.size != symbol_count * 4)
        return false;
      break;
    case sht_symtab:
      if (s.flags != 0)
        return false;
      break;
    case sht_strtab:
      if (s.flags != 0 || s.link != 0 || s.info != 0)
        return false;
      break;
    default:
      // Other sections link only where their flags say so (the LLVM
      // tables to the symbol table).
      if ((s.link != 0 && (s.flags & shf_link_order) == 0
           && !(s.type >= sht_llvm_first && s.type <= sht_llvm_last
                && s.link == symtab))
          || (s.info != 0 && (s.flags & shf_info_link) == 0))
        return false;
      break;
    }
    // Sections that are not allocated are still validated above; they just add nothing to the
    // sums.
    if ((s.flags & shf_alloc) == 0)
      continue;
    if (!alloc_type(s.type) || (s.flags & shf_compressed) != 0)
      return false;
    // The order of the tests decides the sum. Code and anything read-only is text, even a
    // read-only nobits section; of the writable rest, sections with file contents are data and
    // nobits ones are bss.
    if ((s.flags & shf_execinstr) != 0 || (s.flags & shf_write) == 0)
      out.text += s.size;
    else if (s.type != sht_nobits)
      out.data += s.size;
    else
      out.bss += s.size;
  }

  // Every grouped section belongs to exactly one group, and groups list
  // only grouped sections; each signature is a named symbol.
  std::vector<unsigned char> &member_of = scratch->grouped;
  // The scratch vector may hold marks from an earlier object, so all are reset. A mark of 1 means
  // some group has already claimed that section.
  member_of.assign(shnum, 0);
  if (!groups.empty())
  {
    // A group is accepted above only when there is a symbol table, so `symtab` is not 0 here and
    // its link has been checked.
    const shdr &symbols = sh[symtab];
    const shdr &names = sh[symbols.link];
    if (!within(names.offset, names.size, size) || !table_ends_well(names))
      return false;
    // The group records, and the symbols from the first signature to the
    // last, each in one read.
    uint64_t first = sh[groups[0]].offset, end = first;
    uint64_t low = sh[groups[0]].info, high = low;
    // Widens both ranges over all groups. The end sum cannot wrap because each group was found to
    // lie within the file.
    for (unsigned g : groups)
    {
      first = std::min(first, sh[g].offset);
      end = std::max(end, sh[g].offset + sh[g].size);
      low = std::min<uint64_t>(low, sh[g].info);
      high = std::max<uint64_t>(high, sh[g].info);
    }
    std::vector<unsigned char> &records = scratch->bytes;
    std::vector<unsigned char> &syms = scratch->more_bytes;
    // Groups or signatures may lie far apart in a large file, so a span over 64 MB is refused
    // instead of being read whole.
    if (end - first > (64u << 20)
        || (high - low + 1) * symbols.entsize > (64u << 20))
      return false;
    // With 24-byte symbols and signatures 5 to 9, `syms` holds 5 * 24 = 120 bytes starting at
    // symbol 5, and signature 7 is found at (7 - 5) * 24 = 48. This resize also overwrites the raw
    // header table, which is no longer needed.
    records.resize(end - first);
    syms.resize((high - low + 1) * symbols.entsize);
    if (!read(context, first, records.size(), records.data())
        || !read(context, symbols.offset + low * symbols.entsize, syms.size(),
                 syms.data()))
      return false;
    for (unsigned g : groups)
    {
      const unsigned char *sym =
        syms.data() + (sh[g].info - low) * symbols.entsize;
      uint64_t st_name = d.get(sym, 4);
      // The section index lies at byte 6 of a 64-bit symbol and at byte 14 of a 32-bit one, while
      // the name offset comes first in both.
      unsigned shndx = d.get(sym + (is64 ? 6 : 14), 2);
      if (st_name == 0 || st_name >= names.size
          || (shndx >= shnum && shndx != 0xfff1 /* SHN_ABS */
              && shndx != 0xfff2 /* SHN_COMMON */))
        return false;
      const unsigned char *p = records.data() + (sh[g].offset - first);
      if (d.get(p, 4) > 1 /* only GRP_COMDAT */)
        return false;
      // Starts past the flag word. The size is a multiple of 4, so each step reads a whole index;
      // the mark catches a section listed twice, whether in one group or in two.
      for (uint64_t k = 4; k < sh[g].size; k += 4)
      {
        uint64_t index = d.get(p + k, 4);
        if (index == 0 || index >= shnum || member_of[index]
            || (sh[index].flags & shf_group) == 0 || sh[index].type == sht_group)
          return false;
        member_of[index] = 1;
      }
    }
  }
  // Covers the opposite direction: a section flagged as grouped that no group lists. It runs
  // without groups too, and then any such flag is a refusal.
  for (unsigned i = 1; i < shnum; i++)
    if ((sh[i].flags & shf_group) != 0 && !member_of[i])
      return false;
  *sums = out;
  return true;
}

// Walks the member headers in file order and appends a name, data offset and size for each
// ordinary member; the symbol map and the long-name table are only checked or read. Entries are
// added as they are found and `*entries` is not cleared, so after a false result it may hold part
// of the list.
bool read_archive_entries(elf_reader read, void *context, uint64_t file_size,
                          std::vector<archive_entry> *entries)
{
  char magic[8];
  if (!read(context, 0, 8, magic) || memcmp(magic, "!<arch>\n", 8) != 0)
    return false;
  std::string long_names;
  bool mapped = false;
  uint64_t pos = 8;
  for (unsigned index = 0; pos < file_size; index++)
  {
    char h[60];
    if (file_size - pos < 60 || !read(context, pos, 60, h)
        || memcmp(h + 58, "`\n", 2) != 0)
      return false;
    // The size is up to ten decimal digits padded with blanks, which cannot overflow 64 bits. At
    // least one digit is required, and nothing but blanks may follow.
    uint64_t size = 0;
    int k = 48;
    for (; k < 58 && h[k] >= '0' && h[k] <= '9'; k++)
      size = size * 10 + (h[k] - '0');
    if (k == 48)
      return false;
    for (; k < 58; k++)
      if (h[k] != ' ')
        return false;
    uint64_t origin = pos + 60;
    // The header was found to fit, so `origin` is at most `file_size` and the subtraction cannot
    // wrap.
    if (size > file_size - origin)
      return false;
    std::string field(h, 16);
    // A member's date, owner and group are numbers, its mode octal.
    bool numbers = h[40] >= '0' && h[40] <= '7';
    // Only the first character of each field is tested. The special members are matched by name
    // before the result is used, so they are exempt from it.
    for (int field_start : {16, 28, 34})
      numbers &= h[field_start] >= '0' && h[field_start] <= '9';
    if (field == "/               " || field == "/SYM64/         ")
    {
      // The symbol map: a count, that many offsets, then the names.
      unsigned word = field[1] == 'S' ? 8 : 4;
      // The count is big-endian, hence the byte-by-byte loop below. A map of 20 bytes with 4-byte
      // words has room for 20 / 4 - 1 = 4 offsets after the count, so a larger count is refused.
      unsigned char count[8];
      if (index != 0 || size < word || !read(context, origin, word, count))
        return false;
      mapped = true;
      uint64_t n = 0;
      for (unsigned b = 0; b < word; b++)
        n = n << 8 | count[b];
      if (n > size / word - 1)
        return false;
    }
    else if (field == "//              ")
    {
      // The table comes first, or right after the symbol map.
      if (index != (mapped ? 1u : 0u))
        return false;
      long_names.resize(size);
      if (!read(context, origin, size, &long_names[0]))
        return false;
      // Entries end in "/\n" or "\n".
      for (size_t i = 0; i < long_names.size(); i++)
        if (long_names[i] == '\n')
        {
          // Turns "a.o/\n" into "a.o" and two null bytes, so each name can be taken as a C string
          // from its offset.
          if (i > 0 && long_names[i - 1] == '/')
            long_names[i - 1] = '\0';
          long_names[i] = '\0';
        }
        else if (long_names[i] == '\\')
          return false;
    }
    else if (!numbers)
      return false;
    else if (field[0] == '/')
    {
      // A name such as "/12" is a decimal offset into the long-name table. Without a table its
      // size is 0, so every offset is refused.
      uint64_t offset = 0;
      int i = 1;
      for (; i < 16 && field[i] >= '0' && field[i] <= '9'; i++)
        offset = offset * 10 + (field[i] - '0');
      if (i == 1 || offset >= long_names.size())
        return false;
      for (; i < 16; i++)
        if (field[i] != ' ')
          return false;
      entries->push_back({long_names.c_str() + offset, origin, size});
    }
    else if (field[0] == '#' || field[0] == ' '
             || field.compare(0, 9, "__.SYMDEF") == 0
             || field.compare(0, 12, "ARFILENAMES/") == 0)
      return false;
    else
    {
      // A short name ends at '/', else at a blank, within its first 15
      // characters, and holds no null byte.
      if (field.find('\0') != std::string::npos)
        return false;
      std::string name = field.substr(0, 15);
      // For "foo.o/" the slash at 5 gives "foo.o". With neither slash nor blank, `end` is npos and
      // all 15 characters are kept.
      size_t end = name.find('/');
      if (end == std::string::npos)
        end = name.find(' ');
      entries->push_back({name.substr(0, end), origin, size});
    }
    // Members start at even offsets: 5 bytes of data at 68 put the next header at 74. After a last
    // member of odd size without padding, `pos` is one past the file size and the loop ends.
    pos = origin + size + (size & 1);
  }
  // Only the padding byte of the last member may be missing.
  return pos <= file_size + 1;
}
