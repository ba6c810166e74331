// libFuzzer target: the two readers of 64-bit PowerPC function
// descriptor tables (.opd) from arbitrary bytes: a relocatable object's,
// built from its .opd relocations in a whole link (in the mode the
// input picks, see varn_fuzz::input_mode), and a shared
// object's, matched word by word against its code sections, with every
// descriptor looked up as the linker's line lookup and code folding do.
#include "dynobj.h"
#include "elf-sections-fuzz.h"
#include "elfcpp.h"
#include "object.h"
#include "symtab.h"
#include "target.h"
#include "varn-elf-mutator.h"
#include "varn-link-in-memory.h"

#include <cstdint>
#include <memory>
#include <string>

namespace
{

  // Reads shared object DATA and looks up the code behind each 8-byte
  // step of its .opd section.
  void read_shared(const uint8_t *data, size_t size)
  {
    varn_fuzz::clear_target();
    varn_fuzz::Fuzz_task task;
    varn::Input_file input("fuzz.so");
    input.file().open(&task, "fuzz.so", data, size);
    varn_fuzz::until_fatal(&task, &input, [&]() {
      varn::Object *obj = varn::make_elf_object("fuzz.so", &input, 0, data,
                                                64, nullptr);
      std::unique_ptr<varn::Object> owner(obj);
      if (obj == nullptr || !obj->is_dynamic())
        return;
      varn::Version_script_info no_script;
      no_script.finalize();
      varn::Symbol_table symtab(64, no_script);
      varn::Read_symbols_data sd;
      obj->read_symbols(&sd);
      obj->layout(&symtab, nullptr, &sd);
      obj->add_symbols(&symtab, &sd, nullptr);
      const unsigned shnum = obj->shnum();
      for (unsigned i = 1; i < shnum && i < 64; ++i)
        {
          if (obj->section_name(i) != ".opd")
            continue;
          const uint64_t addr = obj->section_address(i);
          const uint64_t len = obj->section_size(i);
          for (uint64_t off = 0; off < len && off < 4096; off += 8)
            {
              varn::Symbol_location loc = {obj, i,
                                           static_cast<off_t>(addr + off)};
              varn::parameters->target().function_location(&loc);
            }
        }
    });
  }

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  int elf_size = 0;
  bool big_endian = false;
  if (!varn_fuzz::readable_elf(data, size, &elf_size, &big_endian) ||
      elf_size != 64)
    return 0;
  const unsigned machine = big_endian ? (data[18] << 8 | data[19])
                                      : (data[19] << 8 | data[18]);
  if (machine != elfcpp::EM_PPC64)
    return 0;
  const unsigned e_type = big_endian ? (data[16] << 8 | data[17])
                                     : (data[17] << 8 | data[16]);
  varn_fuzz::install_mode(
      varn_fuzz::input_mode(data, size, varn_fuzz::mode_plain));
  if (e_type == elfcpp::ET_DYN)
    read_shared(data, size);
  else
    varn_fuzz::link_object(data, size);
  return 0;
}
