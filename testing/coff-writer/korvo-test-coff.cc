// Test-only COFF object writer.
#include "korvo-test-coff.h"

#include <cstdio>
#include <cstring>

namespace korvo
{
  namespace testing
  {
    namespace
    {
      // Builds a little-endian COFF object in memory from section bytes, line entries and symbols,
      // and can save it to disk. Symbols are added first; the raw index returned for each lets
      // later steps point at it, and values that depend on later symbols are filled in before
      // bytes() lays out the result in one pass. A raw index counts auxiliary entries as well as
      // symbols, so next_index_ also serves as the entry count in the file header.
      void put16(uint8_t *p, uint16_t v)
      {
        p[0] = v & 0xff;
        p[1] = v >> 8;
      }
      void put32(uint8_t *p, uint32_t v)
      {
        for (int i = 0; i < 4; i++)
          p[i] = (v >> (8 * i)) & 0xff;
      }
      void append(std::vector<uint8_t> &out, const uint8_t *p, size_t n)
      {
        out.insert(out.end(), p, p + n);
      }
    }

    // With next_index_ at 5, a symbol with two auxiliary entries gets 5 and the next one gets 8.
    uint32_t coff_test_object::add(const coff_test_symbol &symbol)
    {
      uint32_t index = next_index_;
      symbols_.push_back(symbol);
      next_index_ += 1 + symbol.aux.size();
      return index;
    }

    // Walks the symbols, rebuilding each raw index from the auxiliary counts. An index that lands
    // on an auxiliary entry or past the end changes nothing.
    void coff_test_object::set_value(uint32_t raw_index, uint32_t value)
    {
      uint32_t index = 0;
      for (coff_test_symbol &s : symbols_)
      {
        if (index == raw_index)
        {
          s.value = value;
          return;
        }
        index += 1 + s.aux.size();
      }
    }

    // Reaches only the symbol's first auxiliary entry. The offset is in bytes and must be 0 to 14,
    // since four bytes are written; 12 is the end index in a function entry.
    void coff_test_object::patch_aux32(uint32_t raw_index, int offset,
                                       uint32_t value)
    {
      uint32_t index = 0;
      for (coff_test_symbol &s : symbols_)
      {
        if (index == raw_index && !s.aux.empty())
        {
          put32(s.aux[0].data() + offset, value);
          return;
        }
        index += 1 + s.aux.size();
      }
    }

    std::vector<uint8_t> coff_test_object::bytes() const
    {
      const size_t file_header = 20, section_header = 40;
      // Offsets are fixed before anything is written, so the appends below must keep this order.
      // With 10 bytes of text, 4 of data and two lines, they are 100, 110, 114 and 126.
      size_t text_at = file_header + 2 * section_header;
      size_t data_at = text_at + text.size();
      size_t lines_at = data_at + data.size();
      size_t symbols_at = lines_at + 6 * text_lines.size();

      std::vector<uint8_t> out;
      uint8_t fh[20] = {};
      put16(fh, machine);
      put16(fh + 2, 2);
      put32(fh + 8, symbols_at);
      put32(fh + 12, next_index_);
      append(out, fh, sizeof fh);

      uint8_t sh[40] = {};
      memcpy(sh, ".text", 5);
      put32(sh + 16, text.size());
      put32(sh + 20, text.empty() ? 0 : text_at);
      put32(sh + 28, text_lines.empty() ? 0 : lines_at);
      put16(sh + 34, text_lines.size());
      put32(sh + 36, 0x60500020);
      append(out, sh, sizeof sh);
      // Clears the line pointer and count of .text, which would otherwise carry over into the
      // .data header.
      memset(sh, 0, sizeof sh);
      memcpy(sh, ".data", 5);
      put32(sh + 16, data.size());
      put32(sh + 20, data.empty() ? 0 : data_at);
      put32(sh + 36, 0xc0300040);
      append(out, sh, sizeof sh);

      out.insert(out.end(), text.begin(), text.end());
      out.insert(out.end(), data.begin(), data.end());
      for (const coff_test_line &l : text_lines)
      {
        uint8_t e[6];
        put32(e, l.addr);
        put16(e + 4, l.line);
        append(out, e, sizeof e);
      }

      // The first four bytes are kept for the table's size, so the first long name is at offset 4.
      std::string strtab(4, '\0');
      for (const coff_test_symbol &s : symbols_)
      {
        uint8_t e[18] = {};
        // A name of exactly 8 bytes fills the field without a terminator. A longer one leaves four
        // zero bytes, then its string table offset.
        if (s.name.size() <= 8)
          memcpy(e, s.name.data(), s.name.size());
        else
        {
          put32(e + 4, strtab.size());
          strtab += s.name;
          strtab += '\0';
        }
        put32(e + 8, s.value);
        put16(e + 12, (uint16_t)s.section);
        put16(e + 14, s.type);
        e[16] = s.storage_class;
        e[17] = s.aux.size();
        append(out, e, sizeof e);
        for (const coff_aux_entry &a : s.aux)
          append(out, a.data(), a.size());
      }
      // The size counts its own four bytes, so it is 4 when no name is long.
      put32(reinterpret_cast<uint8_t *>(&strtab[0]), strtab.size());
      out.insert(out.end(), strtab.begin(), strtab.end());
      return out;
    }

    bool coff_test_object::write(const std::string &path) const
    {
      std::vector<uint8_t> b = bytes();
      FILE *f = fopen(path.c_str(), "wb");
      if (f == NULL)
        return false;
      bool ok = fwrite(b.data(), 1, b.size(), f) == b.size();
      // Closes the file even after a short write, and counts a failed close because buffered bytes
      // may only be written then.
      return fclose(f) == 0 && ok;
    }

    coff_aux_entry coff_aux_file(const std::string &name)
    {
      coff_aux_entry a = {};
      memcpy(a.data(), name.data(), name.size() < 18 ? name.size() : 18);
      return a;
    }

    coff_aux_entry coff_aux_function(uint32_t tagndx, uint32_t fsize,
                                     uint32_t lnnoptr, uint32_t endndx)
    {
      coff_aux_entry a = {};
      put32(a.data(), tagndx);
      put32(a.data() + 4, fsize);
      put32(a.data() + 8, lnnoptr);
      put32(a.data() + 12, endndx);
      return a;
    }

    coff_aux_entry coff_aux_block(uint16_t lnno, uint32_t endndx)
    {
      coff_aux_entry a = {};
      put16(a.data() + 4, lnno);
      put32(a.data() + 12, endndx);
      return a;
    }

    coff_aux_entry coff_aux_tag(uint32_t tagndx, uint16_t size,
                                uint32_t endndx)
    {
      coff_aux_entry a = {};
      put32(a.data(), tagndx);
      put16(a.data() + 6, size);
      put32(a.data() + 12, endndx);
      return a;
    }

    // Dimensions past the fourth are dropped and unused slots stay zero: {3, 5} puts 3 at byte 8
    // and 5 at byte 10.
    coff_aux_entry coff_aux_array(uint32_t tagndx, uint16_t size,
                                  std::vector<uint16_t> dims)
    {
      coff_aux_entry a = {};
      put32(a.data(), tagndx);
      put16(a.data() + 6, size);
      for (size_t i = 0; i < dims.size() && i < 4; i++)
        put16(a.data() + 8 + 2 * i, dims[i]);
      return a;
    }
  }
}
