// libFuzzer target: the ELF identification check and the section-header
// view over arbitrary bytes.
#include "elfcpp.h"
#include "elfcpp_file.h"
#include "elf-mem-file.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace
{
  // Bytes of the input as a File type: every view is bounds-checked.
  typedef korvo_test::elf_mem_file_t Fuzz_file;

  // Checks the identification and header of the input, then reads its section headers through a
  // view that throws std::out_of_range for bytes outside the file. The entry point picks the
  // instance of this template by class and byte order. An exception from the file-wide reads here
  // ends the walk in the caller's handler, while one from a single section is caught inside the
  // loop.
  template <int size, bool big_endian> void walk(Fuzz_file *file)
  {
    elfcpp::Elf_file<size, big_endian, Fuzz_file> ef(file);
    unsigned shnum = ef.shnum();
    ef.shstrndx();
    ef.large_shndx_offset();
    ef.find_section_by_type(elfcpp::SHT_SYMTAB);
    for (unsigned i = 0; i < shnum && i < 512; ++i)
      {
        // Caught per section, so one section with a bad name or bad bounds does not keep the later
        // ones from being read.
        try
          {
            std::string name = ef.section_name(i);
            typename Fuzz_file::Location loc = ef.section_contents(i);
            ef.section_flags(i);
            ef.section_link(i);
            ef.section_info(i);
            if (ef.section_type(i) == elfcpp::SHT_STRTAB)
              {
                // The view checks the whole table's range before the string table is given a raw
                // pointer to it.
                Fuzz_file::View v = file->view(loc.file_offset, loc.data_size);
                elfcpp::Elf_strtab strtab(v.data(), loc.data_size);
                const char *s = strtab.get_c_string(1);
                // Offset 1 may yield no string, for instance in an empty table, so null is tested
                // before the copy.
                if (s != nullptr)
                  (void)std::string(s);
              }
          }
        catch (const std::out_of_range &)
          {
          }
      }
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (!elfcpp::Elf_recognizer::is_elf_file(data, static_cast<int>(size)))
    return 0;
  int elf_size = 0;
  bool big_endian = false;
  std::string error;
  if (!elfcpp::Elf_recognizer::is_valid_header(data, size, &elf_size,
                                               &big_endian, &error))
    return 0;
  Fuzz_file file(data, size);
  try
    {
      if (elf_size == 32)
        big_endian ? walk<32, true>(&file) : walk<32, false>(&file);
      else
        big_endian ? walk<64, true>(&file) : walk<64, false>(&file);
    }
  catch (const std::out_of_range &)
    {
    }
  return 0;
}
