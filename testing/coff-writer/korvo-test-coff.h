// A small writer of COFF relocatable objects for tests: symbols with any
// storage class, type word and auxiliary entries, and a line-number table
// for the code section, which the available assemblers do not write.
#ifndef KORVO_TEST_COFF_H
#define KORVO_TEST_COFF_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace korvo
{
  namespace testing
  {
    typedef std::array<uint8_t, 18> coff_aux_entry;

    struct coff_test_symbol
    {
      std::string name;
      uint32_t value = 0;
      /// 1 = .text, 2 = .data, 0 undefined, -1 absolute, -2 debugging.
      int16_t section = 0;
      uint16_t type = 0;
      uint8_t storage_class = 0;
      std::vector<coff_aux_entry> aux;
    };

    /// One line-number entry of .text: a function start (line 0, `addr`
    /// is the raw index of the function symbol) or a line at `addr`.
    struct coff_test_line
    {
      uint32_t addr;
      uint16_t line;
    };

    class coff_test_object
    {
    public:
      /// IMAGE_FILE_MACHINE_I386 by default.
      uint16_t machine = 0x14c;
      std::vector<uint8_t> text;
      std::vector<uint8_t> data;
      std::vector<coff_test_line> text_lines;

      /// Appends a symbol; returns its raw index.
      uint32_t add(const coff_test_symbol &symbol);
      /// The raw index the next symbol gets.
      uint32_t next_index() const { return next_index_; }
      /// Sets the value of a symbol already added.
      void set_value(uint32_t raw_index, uint32_t value);
      /// Sets a 32-bit field of an auxiliary entry already added.
      void patch_aux32(uint32_t raw_index, int offset, uint32_t value);

      std::vector<uint8_t> bytes() const;
      /// Writes bytes() to `path`; false on failure.
      bool write(const std::string &path) const;

    private:
      std::vector<coff_test_symbol> symbols_;
      uint32_t next_index_ = 0;
    };

    // Auxiliary entries.
    coff_aux_entry coff_aux_file(const std::string &name);
    /// A function: tag index (its .bf), size, line pointer, end index.
    coff_aux_entry coff_aux_function(uint32_t tagndx, uint32_t fsize,
                                     uint32_t lnnoptr, uint32_t endndx);
    /// .bf / .ef / .bb / .eb: the line number and end index.
    coff_aux_entry coff_aux_block(uint16_t lnno, uint32_t endndx);
    /// A tag (or a symbol of struct type): tag index, size, end index.
    coff_aux_entry coff_aux_tag(uint32_t tagndx, uint16_t size,
                                uint32_t endndx);
    /// An array: tag index, size and up to four dimensions.
    coff_aux_entry coff_aux_array(uint32_t tagndx, uint16_t size,
                                  std::vector<uint16_t> dims);
  }
}

#endif
