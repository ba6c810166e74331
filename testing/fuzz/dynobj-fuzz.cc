// libFuzzer target: a shared library read by the linker from arbitrary
// bytes: section headers, the dynamic symbol table, version sections,
// the dynamic section, and adding its symbols.
#include "dynobj.h"
#include "elfcpp.h"
#include "elfcpp_file.h"
#include "elf-mem-file.h"
#include "fileread.h"
#include "object.h"
#include "script.h"
#include "symtab.h"
#include "target-select.h"
#include "varn-fuzz-support.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace
{

  typedef korvo_test::elf_mem_file_t Bounded_file;

  // True when every header and section lies in the file and a back end
  // takes the machine (a range outside the file ends the link by
  // design).
  template <int size, bool big_endian>
  bool readable(const uint8_t *data, size_t len)
  {
    Bounded_file file(data, len);
    try
      {
        elfcpp::Ehdr<size, big_endian> ehdr(data);
        if (ehdr.get_e_type() != elfcpp::ET_DYN)
          return false;
        elfcpp::Elf_file<size, big_endian, Bounded_file> ef(&file, ehdr);
        unsigned shnum = ef.shnum();
        if (shnum > 4096 || (shnum > 0 && ef.shstrndx() >= shnum))
          return false;
        file.view(ef.shoff(), static_cast<off_t>(shnum) *
                                  elfcpp::Elf_sizes<size>::shdr_size);
        for (unsigned i = 0; i < shnum; ++i)
          if (ef.section_type(i) != elfcpp::SHT_NOBITS)
            {
              Bounded_file::Location loc = ef.section_contents(i);
              file.view(loc.file_offset, loc.data_size);
            }
        return varn::select_target(nullptr, 0, ehdr.get_e_machine(), size,
                                   big_endian, data[elfcpp::EI_OSABI],
                                   data[elfcpp::EI_ABIVERSION]) != nullptr;
      }
    catch (const std::out_of_range &)
      {
        return false;
      }
  }

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  varn_fuzz::install("x.so");
  int elf_size = 0;
  bool big_endian = false;
  std::string error;
  if (size < 64 || !elfcpp::Elf_recognizer::is_elf_file(data, 4) ||
      !elfcpp::Elf_recognizer::is_valid_header(data, size, &elf_size,
                                               &big_endian, &error))
    return 0;
  bool ok = (elf_size == 32
             ? (big_endian ? readable<32, true>(data, size)
                           : readable<32, false>(data, size))
             : (big_endian ? readable<64, true>(data, size)
                           : readable<64, false>(data, size)));
  if (!ok)
    return 0;

  varn::parameters_clear_target();
  varn_fuzz::Fuzz_task task;
  varn::Input_file input("fuzz.so");
  input.file().open(&task, "fuzz.so", data, size);
  varn::Object *obj = varn::make_elf_object("fuzz.so", &input, 0, data, 64,
                                            nullptr);
  if (obj != nullptr && obj->is_dynamic())
    {
      varn::Version_script_info no_script;
      varn::Symbol_table symtab(64, no_script);
      varn::Read_symbols_data sd;
      obj->read_symbols(&sd);
      obj->layout(&symtab, nullptr, &sd);
      obj->add_symbols(&symtab, &sd, nullptr);
      varn::Dynobj *dynobj = obj->dynobj();
      for (const std::string &name : dynobj->needed())
        (void) name.size();
      (void) dynobj->soname();
    }
  delete obj;
  input.file().unlock(&task);
  return 0;
}
