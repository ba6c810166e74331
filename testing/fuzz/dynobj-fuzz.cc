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
#include "elf-sections-fuzz.h"
#include "varn-fuzz-support.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  varn_fuzz::install("x.so");
  int elf_size = 0;
  bool big_endian = false;
  if (!varn_fuzz::readable_elf(data, size, &elf_size, &big_endian))
    return 0;
  // e_type is at the same place in both classes.
  unsigned e_type = big_endian ? (data[16] << 8 | data[17])
                               : (data[17] << 8 | data[16]);
  if (e_type != elfcpp::ET_DYN)
    return 0;

  varn_fuzz::clear_target();
  varn_fuzz::Fuzz_task task;
  varn::Input_file input("fuzz.so");
  input.file().open(&task, "fuzz.so", data, size);
  varn_fuzz::until_fatal(&task, &input, [&]() {
    varn::Object *obj = varn::make_elf_object("fuzz.so", &input, 0, data, 64,
                                              nullptr);
    std::unique_ptr<varn::Object> owner(obj);
    if (obj != nullptr && obj->is_dynamic())
      {
        varn::Version_script_info no_script;
        no_script.finalize();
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
  });
  return 0;
}
