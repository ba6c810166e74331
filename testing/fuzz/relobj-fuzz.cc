// libFuzzer target: a relocatable object read by the linker from
// arbitrary bytes: object creation, section headers and names, the
// symbol table, extended indexes, compressed sections and the enclosing
// symbols that name places in diagnostics.
#include "elfcpp.h"
#include "elfcpp_file.h"
#include "elf-mem-file.h"
#include "errors.h"
#include "fileread.h"
#include "object.h"
#include "options.h"
#include "parameters.h"
#include "options-neighbours.h"
#include "reloc.h"
#include "symtab.h"
#include "target-select.h"
#include "token.h"
#include "elf-sections-fuzz.h"
#include "varn-fuzz-support.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

  // Diagnostic locations at a few offsets of every section: the symbol
  // table walked for an enclosing symbol.
  template <int size, bool big_endian>
  void locations(varn::Object *obj)
  {
    auto *relobj = static_cast<varn::Sized_relobj<size, big_endian> *>(obj)
                       ->sized_relobj();
    for (unsigned i = 1; i < obj->shnum() && i < 64; ++i)
      for (off_t offset : {off_t(0), off_t(1), off_t(0x40)})
        varn::relocation_location(relobj, i, offset, true);
  }

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  varn_fuzz::install("x.o");
  int elf_size = 0;
  bool big_endian = false;
  if (!varn_fuzz::readable_elf(data, size, &elf_size, &big_endian))
    return 0;

  varn_fuzz::clear_target();
  varn_fuzz::Fuzz_task task;
  varn::Input_file input("fuzz.o");
  input.file().open(&task, "fuzz.o", data, size);
  varn_fuzz::until_fatal(&task, &input, [&]() {
    varn::Object *obj = varn::make_elf_object("fuzz.o", &input, 0, data, 64,
                                              nullptr);
    std::unique_ptr<varn::Object> owner(obj);
    if (obj != nullptr && !obj->is_dynamic())
      {
        {
          varn::Read_symbols_data sd;
          obj->read_symbols(&sd);
          unsigned shnum = obj->shnum();
          for (unsigned i = 1; i < shnum && i < 64; ++i)
            {
              obj->section_name(i);
              obj->section_flags(i);
              if (obj->section_type(i) == elfcpp::SHT_NOBITS)
                continue;
              varn::section_size_type len;
              bool is_new = false;
              const unsigned char *p =
                  obj->decompressed_section_contents(i, &len, &is_new);
              if (is_new)
                delete[] p;
            }
          if (sd.symbols != nullptr)
            {
              // Each symbol's own section index, extended ones included.
              size_t sym_size = elf_size == 32 ? 16 : 24;
              size_t shndx_at = elf_size == 32 ? 14 : 6;
              // Without the locals the view starts at the first global.
              size_t first = sd.external_symbols_offset == 0
                                 ? static_cast<varn::Relobj *>(obj)
                                       ->local_symbol_count()
                                 : 0;
              size_t count = sd.symbols_size / sym_size;
              const unsigned char *syms = sd.symbols->data();
              for (size_t i = 0; i < count && i < 256; ++i)
                {
                  const unsigned char *p = syms + i * sym_size + shndx_at;
                  unsigned shndx = big_endian ? (p[0] << 8 | p[1])
                                              : (p[1] << 8 | p[0]);
                  bool ordinary;
                  obj->adjust_sym_shndx(static_cast<unsigned>(first + i), shndx,
                                        &ordinary);
                }
            }
          if (elf_size == 32)
            big_endian ? locations<32, true>(obj) : locations<32, false>(obj);
          else
            big_endian ? locations<64, true>(obj) : locations<64, false>(obj);
          // Every section counts as left out: definitions become
          // undefined references, as after a discarded group.
          varn::Relobj *relobj = static_cast<varn::Relobj *>(obj);
          relobj->output_sections().assign(shnum, nullptr);
          varn::Version_script_info no_script;
          no_script.finalize();
          varn::Symbol_table symtab(64, no_script);
          obj->add_symbols(&symtab, &sd, nullptr);
        }
        obj->discard_decompressed_sections();
      }
  });
  return 0;
}
