// What the fuzz targets of the linker's ELF readers share: the test
// that keeps inputs with ranges outside the file away from the readers
// (such a range ends the link by design).
#ifndef TESTING_FUZZ_ELF_SECTIONS_FUZZ_H
#define TESTING_FUZZ_ELF_SECTIONS_FUZZ_H

#include "elfcpp.h"
#include "elfcpp_file.h"
#include "elf-mem-file.h"
#include "target-select.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace varn_fuzz
{
  // True when every header, name table and section of the ELF file DATA
  // lies in the file and a back end takes the machine.
  template <int size, bool big_endian>
  bool elf_sections_in_file(const uint8_t *data, size_t len)
  {
    typedef korvo_test::elf_mem_file_t Bounded_file;
    Bounded_file file(data, len);
    try
      {
        elfcpp::Ehdr<size, big_endian> ehdr(data);
        elfcpp::Elf_file<size, big_endian, Bounded_file> ef(&file, ehdr);
        unsigned shnum = ef.shnum();
        if (shnum > 4096)
          return false;
        file.view(ef.shoff(), static_cast<off_t>(shnum) *
                                  elfcpp::Elf_sizes<size>::shdr_size);
        for (unsigned i = 0; i < shnum; ++i)
          if (ef.section_type(i) != elfcpp::SHT_NOBITS)
            {
              typename Bounded_file::Location loc = ef.section_contents(i);
              file.view(loc.file_offset, loc.data_size);
            }
        // A name table index past the sections is the reader's to report.
        if (ef.shstrndx() < shnum)
          ef.section_name(0);
        return varn::select_target(nullptr, 0, ehdr.get_e_machine(), size,
                                   big_endian, data[elfcpp::EI_OSABI],
                                   data[elfcpp::EI_ABIVERSION]) != nullptr;
      }
    catch (const std::out_of_range &)
      {
        return false;
      }
  }

  // True when DATA is an ELF file whose headers and sections lie in it
  // and whose machine a back end takes; *ELF_SIZE and *BIG_ENDIAN tell
  // its class and byte order.
  inline bool readable_elf(const uint8_t *data, size_t size, int *elf_size,
                           bool *big_endian)
  {
    std::string error;
    if (size < 64 || !elfcpp::Elf_recognizer::is_elf_file(data, 4) ||
        !elfcpp::Elf_recognizer::is_valid_header(data, size, elf_size,
                                                 big_endian, &error))
      return false;
    return (*elf_size == 32
            ? (*big_endian ? elf_sections_in_file<32, true>(data, size)
                           : elf_sections_in_file<32, false>(data, size))
            : (*big_endian ? elf_sections_in_file<64, true>(data, size)
                           : elf_sections_in_file<64, false>(data, size)));
  }
}

#endif
