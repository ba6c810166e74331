// What the fuzz targets of the linker's ELF readers share: the test that
// a back end takes the file's machine.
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
  // True when a back end takes the machine of the ELF file DATA, which
  // has few enough sections to read them all quickly. Headers or sections
  // outside the file are the reader's to report.
  template <int size, bool big_endian>
  bool elf_sections_in_file(const uint8_t *data, size_t len)
  {
    typedef korvo_test::elf_mem_file_t Bounded_file;
    Bounded_file file(data, len);
    elfcpp::Ehdr<size, big_endian> ehdr(data);
    try
      {
        elfcpp::Elf_file<size, big_endian, Bounded_file> ef(&file, ehdr);
        if (ef.shnum() > 4096)
          return false;
      }
    catch (const std::out_of_range &)
      {
      }
    return varn::select_target(nullptr, 0, ehdr.get_e_machine(), size,
                               big_endian, data[elfcpp::EI_OSABI],
                               data[elfcpp::EI_ABIVERSION]) != nullptr;
  }

  // True when DATA is an ELF file whose machine a back end takes; *ELF_SIZE and *BIG_ENDIAN tell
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
