/*
 * Lays out an ELF32 executable in memory and writes it to a file. The add functions only append to
 * lists; build() first computes every file offset, then emits the bytes in the same order: ELF
 * header, program headers, segment data, section data, section headers. Both passes must round to
 * 4 bytes at the same places, or the offsets in the headers miss their data. build() also stores
 * the section header table's offset, which section_header_offset() needs afterwards.
 */
#include "korvo-test-elf.h"

#include <fstream>

namespace korvo_test
{
  namespace
  {
    // A growing byte buffer whose multi-byte writers follow the byte order fixed at construction.
    // Wider values are made of narrower ones, so both widths agree on the order.
    class image_t
    {
      bool Little;

    public:
      std::vector<uint8_t> Bytes;

      explicit image_t(bool little) : Little(little) {}

      void u8(uint8_t v) { Bytes.push_back(v); }

      void u16(uint16_t v)
      {
        if (Little)
          u8(v), u8(v >> 8);
        else
          u8(v >> 8), u8(v);
      }

      void u32(uint32_t v)
      {
        // For 0x01020304, little-endian gives 04 03 02 01 and big-endian 01 02 03 04; the
        // narrowing to uint16_t drops the upper half.
        if (Little)
          u16(v), u16(v >> 16);
        else
          u16(v >> 16), u16(v);
      }

      void bytes(const std::vector<uint8_t> &b)
      {
        Bytes.insert(Bytes.end(), b.begin(), b.end());
      }

      // Pads with zero bytes up to a multiple of n, which must not be 0; an aligned buffer is left
      // as it is.
      void align(unsigned n)
      {
        while (Bytes.size() % n)
          u8(0);
      }

      uint32_t size() const { return Bytes.size(); }
    };

    // These must equal the byte counts that build() emits field by field, since offsets are
    // computed from them.
    const uint32_t EHDR_SIZE = 52, PHDR_SIZE = 32, SHDR_SIZE = 40,
                   SYM_SIZE = 16;

    // Appends s with its terminating zero and returns where it starts. In a table holding just the
    // initial zero byte, ".text" gets offset 1 and the next name 7. Repeated names are stored
    // again.
    uint32_t add_string(std::vector<uint8_t> &table, const std::string &s)
    {
      uint32_t offset = table.size();
      table.insert(table.end(), s.begin(), s.end());
      table.push_back(0);
      return offset;
    }
  }

  // The order is big-endian whatever Little_endian says, so code added through add_code() keeps it
  // too.
  std::vector<uint8_t> words(const std::vector<uint32_t> &w)
  {
    std::vector<uint8_t> b;
    for (uint32_t x : w)
    {
      b.push_back(x >> 24);
      b.push_back(x >> 16);
      b.push_back(x >> 8);
      b.push_back(x);
    }
    return b;
  }

  unsigned elf_writer_t::add_section(const std::string &name, uint32_t type,
                                     uint32_t flags, uint32_t addr,
                                     const std::vector<uint8_t> &data)
  {
    Sections.push_back(section_t{name, type, flags, addr, data, 0, 0});
    // The size after the push is the index, because header 0 is the null section: the first
    // section added gets 1.
    return Sections.size();
  }

  unsigned elf_writer_t::add_code(const std::string &name, uint32_t addr,
                                  const std::vector<uint32_t> &code)
  {
    return add_section(name, 1 /* SHT_PROGBITS */, 0x2 | 0x4, addr,
                       words(code));
  }

  // memsz is written as given and may exceed data.size(), which describes a zero-filled tail.
  void elf_writer_t::add_segment(uint32_t addr,
                                 const std::vector<uint8_t> &data,
                                 uint32_t memsz)
  {
    Segments.push_back(segment_t{1 /* PT_LOAD */, addr, data, memsz});
  }

  void elf_writer_t::add_symbol(const std::string &name, uint32_t value,
                                uint32_t size, uint8_t type)
  {
    Symbols.push_back(symbol_t{name, value, size, type});
  }

  // Needs an earlier build(), since Shoff is 0 until then. Index 0 is the null header.
  uint32_t elf_writer_t::section_header_offset(unsigned i) const
  {
    return Shoff + i * SHDR_SIZE;
  }

  uint32_t elf_writer_t::program_header_offset(unsigned i) const
  {
    return EHDR_SIZE + i * PHDR_SIZE;
  }

  // Although const, this updates the mutable Shoff. The object's own lists stay untouched, so it
  // can be called again after more additions.
  std::vector<uint8_t> elf_writer_t::build() const
  {
    // The sections written: null, the user's, then .symtab, .strtab and
    // .shstrtab.
    std::vector<section_t> all = Sections;
    // Both tables start with a zero byte, so that name offset 0 means the empty string.
    std::vector<uint8_t> shstrtab(1, 0), strtab(1, 0);

    if (With_symtab)
    {
      image_t sym(Little_endian);
      // Symbol 0 is the reserved null entry: four zero words, 16 bytes.
      for (unsigned k = 0; k < 4; k++)
        sym.u32(0);
      for (const symbol_t &s : Symbols)
      {
        sym.u32(add_string(strtab, s.Name));
        sym.u32(s.Value);
        sym.u32(s.Size);
        sym.u8((1 << 4) | s.Type);  // global binding
        sym.u8(0);
        sym.u16(0xfff1);             // absolute
      }
      // .symtab is pushed next and takes index size + 1 after the null header, so .strtab follows
      // at size + 2. With two user sections they are 3 and 4.
      unsigned strtab_index = all.size() + 2;
      all.push_back(section_t{".symtab", 2 /* SHT_SYMTAB */, 0, 0,
                              sym.Bytes, SYM_SIZE, strtab_index});
      all.push_back(section_t{".strtab", 3 /* SHT_STRTAB */, 0, 0, strtab,
                              0, 0});
    }
    // Pushed without contents first, so that its own name enters the table too; the data is filled
    // in once all names are added.
    all.push_back(section_t{".shstrtab", 3, 0, 0, {}, 0, 0});
    std::vector<uint32_t> names;
    for (const section_t &s : all)
      names.push_back(add_string(shstrtab, s.Name));
    all.back().Data = shstrtab;

    image_t img(Little_endian);
    uint32_t phoff = Segments.empty() ? 0 : EHDR_SIZE;
    uint32_t data_start = EHDR_SIZE + PHDR_SIZE * Segments.size();

    // File layout of the contents.
    std::vector<uint32_t> seg_off, sec_off;
    uint32_t off = data_start;
    for (const segment_t &s : Segments)
    {
      // Rounds up to a multiple of 4. With one 5-byte segment, data_start is 84, the segment sits
      // at 84 and ends at 89, and the first section goes to 92.
      off = (off + 3) & ~3u;
      seg_off.push_back(off);
      off += s.Data.size();
    }
    for (const section_t &s : all)
    {
      off = (off + 3) & ~3u;
      sec_off.push_back(off);
      off += s.Data.size();
    }
    Shoff = (off + 3) & ~3u;

    // ELF header.
    img.u8(0x7f), img.u8('E'), img.u8('L'), img.u8('F');
    img.u8(Class);
    // The data encoding byte: 1 is little-endian, 2 big-endian. It must match the order img was
    // built with.
    img.u8(Little_endian ? 1 : 2);
    img.u8(1);
    for (unsigned k = 7; k < 16; k++)
      img.u8(0);
    img.u16(2);                       // ET_EXEC
    img.u16(Machine);
    img.u32(1);
    img.u32(Entry);
    img.u32(phoff);
    img.u32(Shoff);
    img.u32(0);
    img.u16(EHDR_SIZE);
    img.u16(PHDR_SIZE);
    img.u16(Segments.size());
    img.u16(SHDR_SIZE);
    // One more than all.size() for the null header, which also makes all.size() the index of the
    // last section.
    img.u16(all.size() + 1);
    img.u16(all.size());              // .shstrtab is last

    for (unsigned i = 0; i < Segments.size(); i++)
    {
      const segment_t &s = Segments[i];
      img.u32(s.Type);
      img.u32(seg_off[i]);
      // The virtual and the physical address are the same.
      img.u32(s.Addr);
      img.u32(s.Addr);
      img.u32(s.Data.size());
      img.u32(s.Memsz);
      // Readable, writable and executable.
      img.u32(7);
      img.u32(4);
    }

    // The image is data_start bytes long here, so these alignments reproduce the offsets computed
    // above.
    for (unsigned i = 0; i < Segments.size(); i++)
    {
      img.align(4);
      img.bytes(Segments[i].Data);
    }
    for (unsigned i = 0; i < all.size(); i++)
    {
      img.align(4);
      img.bytes(all[i].Data);
    }
    img.align(4);

    // The null section header, ten zero words, at file offset Shoff.
    for (unsigned k = 0; k < 10; k++)
      img.u32(0);
    for (unsigned i = 0; i < all.size(); i++)
    {
      const section_t &s = all[i];
      img.u32(names[i]);
      img.u32(s.Type);
      img.u32(s.Flags);
      img.u32(s.Addr);
      img.u32(sec_off[i]);
      img.u32(s.Data.size());
      img.u32(s.Link);
      img.u32(0);
      img.u32(4);
      img.u32(s.Entsize);
    }
    return img.Bytes;
  }

  bool elf_writer_t::write(const std::string &path) const
  {
    std::vector<uint8_t> b = build();
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write((const char *)b.data(), b.size());
    return (bool)f;
  }
}
