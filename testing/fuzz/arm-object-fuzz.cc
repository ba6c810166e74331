// libFuzzer target: a 32-bit ELF file read by the ARM back end from
// arbitrary bytes (its machine made ARM): the header flags, the build
// attributes, EXIDX sections registered at once or found through their
// relocations, mapping symbols and Thumb functions of the local symbols,
// and a shared object's flags and attributes; then the object linked in
// memory, which merges its flags and attributes and writes the header,
// in the link mode the input picks (see varn_fuzz::input_mode).
#include "elfcpp.h"
#include "errors.h"
#include "fileread.h"
#include "object.h"
#include "options.h"
#include "parameters.h"
#include "stringpool.h"
#include "symtab.h"
#include "target-select.h"
#include "token.h"
#include "elf-sections-fuzz.h"
#include "varn-fuzz-support.h"
#include "varn-elf-mutator.h"
#include "varn-link-in-memory.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{

  // Reads the object as a link would, up to its local symbols.
  void read(const std::vector<uint8_t> &bytes)
  {
    varn_fuzz::clear_target();
    const int errors_before = varn::parameters->errors()->error_count();
    varn_fuzz::Fuzz_task task;
    varn::Input_file input("fuzz.o");
    input.file().open(&task, "fuzz.o", bytes.data(), bytes.size());
    varn_fuzz::until_fatal(&task, &input, [&]() {
      std::unique_ptr<varn::Object> obj(varn::make_elf_object(
          "fuzz.o", &input, 0, bytes.data(), 64, nullptr));
      if (obj == nullptr)
        return;
      varn::Read_symbols_data sd;
      obj->read_symbols(&sd);
      if (obj->is_dynamic())
        return;
      varn::Relobj *relobj = static_cast<varn::Relobj *>(obj.get());
      const unsigned shnum = obj->shnum();
      relobj->output_sections().assign(shnum, nullptr);
      // As in a link, errors found while reading stop it before the local
      // symbols are counted.
      if (varn::parameters->errors()->error_count() == errors_before)
        {
          varn::Stringpool pool;
          varn::Stringpool dynpool;
          relobj->count_local_symbols(&pool, &dynpool);
        }
      varn::Version_script_info no_script;
      no_script.finalize();
      varn::Symbol_table symtab(64, no_script);
      obj->add_symbols(&symtab, &sd, nullptr);
    });
  }

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  int elf_size = 0;
  bool big_endian = false;
  if (!varn_fuzz::readable_elf(data, size, &elf_size, &big_endian) ||
      elf_size != 32)
    return 0;

  varn_fuzz::install_mode(
      varn_fuzz::input_mode(data, size, varn_fuzz::mode_plain));
  std::vector<uint8_t> bytes(data, data + size);
  bytes[18] = big_endian ? 0 : elfcpp::EM_ARM;
  bytes[19] = big_endian ? elfcpp::EM_ARM : 0;
  read(bytes);

  if (big_endian)
    {
      if (varn_fuzz::linkable<32, true>(bytes.data(), size, elfcpp::EM_ARM))
        varn_fuzz::link<32, true>(bytes.data(), size);
    }
  else if (varn_fuzz::linkable<32, false>(bytes.data(), size,
                                          elfcpp::EM_ARM))
    varn_fuzz::link<32, false>(bytes.data(), size);
  return 0;
}
