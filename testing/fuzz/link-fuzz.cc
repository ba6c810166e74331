// libFuzzer target: a whole static link of one x86-64 or Korvo
// relocatable object read from arbitrary bytes: layout, reading and
// scanning the relocations, finalisation, the headers and symbol tables,
// copying the sections into the image and applying their relocations, all
// in an output image kept in memory.
#include "elfcpp.h"
#include "elfcpp_file.h"
#include "elf-mem-file.h"
#include "errors.h"
#include "fileread.h"
#include "layout.h"
#include "object.h"
#include "options.h"
#include "output.h"
#include "parameters.h"
#include "reloc.h"
#include "script.h"
#include "symtab.h"
#include "target.h"
#include "target-select.h"
#include "token.h"
#include "varn-fuzz-support.h"
#include "varn-link-fuzz.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace
{

  typedef korvo_test::elf_mem_file_t Bounded_file;

  // True when every header, name table and section lies in the file, the
  // sections are small enough for an image in memory, and the machine is
  // MACHINE.
  template <int size, bool big_endian>
  bool linkable(const uint8_t *data, size_t len, int machine)
  {
    Bounded_file file(data, len);
    try
      {
        elfcpp::Ehdr<size, big_endian> ehdr(data);
        if (ehdr.get_e_machine() != machine ||
            ehdr.get_e_type() != elfcpp::ET_REL)
          return false;
        elfcpp::Elf_file<size, big_endian, Bounded_file> ef(&file, ehdr);
        unsigned shnum = ef.shnum();
        if (shnum > 256 || ef.shstrndx() >= shnum)
          return false;
        file.view(ef.shoff(), static_cast<off_t>(shnum) *
                                  elfcpp::Elf_sizes<64>::shdr_size);
        uint64_t total = 0;
        for (unsigned i = 0; i < shnum; ++i)
          {
            Bounded_file::Location loc = ef.section_contents(i);
            total += loc.data_size;
            if (total > (1 << 20))
              return false;
            if (ef.section_type(i) != elfcpp::SHT_NOBITS)
              file.view(loc.file_offset, loc.data_size);
            if (ef.section_addralign(i) > 4096)
              return false;
          }
        ef.section_name(0);
        return true;
      }
    catch (const std::out_of_range &)
      {
        return false;
      }
  }

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  varn_fuzz::install("fuzz.o");
  int elf_size = 0;
  bool big_endian = false;
  std::string error;
  if (size < 64 || !elfcpp::Elf_recognizer::is_elf_file(data, 4) ||
      !elfcpp::Elf_recognizer::is_valid_header(data, size, &elf_size,
                                               &big_endian, &error))
    return 0;
  if (elf_size == 64 && !big_endian &&
      linkable<64, false>(data, size, elfcpp::EM_X86_64))
    varn_fuzz::link_in_memory<64, false>(data, size);
  else if (elf_size == 32 && big_endian &&
           linkable<32, true>(data, size, elfcpp::EM_KORVO))
    varn_fuzz::link_in_memory<32, true>(data, size);
  return 0;
}
