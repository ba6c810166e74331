// What the whole-link fuzz targets share: a link of one x86-64, Korvo,
// SPARC or TILE-Gx relocatable object read from arbitrary bytes, under the options already
// installed (a final or a relocatable link): layout, reading and scanning
// the relocations, finalisation, the headers and symbol tables, copying
// the sections into the image and applying or copying their relocations,
// with the output image kept in memory.
#ifndef TESTING_FUZZ_VARN_LINK_IN_MEMORY_H
#define TESTING_FUZZ_VARN_LINK_IN_MEMORY_H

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
#include "varn-fuzz-link.h"
#include "varn-fuzz-support.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace varn_fuzz
{

  template <int size, bool big_endian>
  inline void link(const uint8_t *data, size_t len)
  {
    varn::parameters_clear_target();
    const int errors_before = varn::parameters->errors()->error_count();
    varn_fuzz::Fuzz_task task;
    varn::Input_file input("fuzz.o");
    input.file().open(&task, "fuzz.o", data, len);
    varn::Object *obj = varn::make_elf_object("fuzz.o", &input, 0, data,
                                              len < 64 ? len : 64, nullptr);
    if (obj == nullptr || obj->is_dynamic())
      {
        delete obj;
        input.file().unlock(&task);
        return;
      }
    // The object goes after the link's state, which refers to it.
    std::unique_ptr<varn::Object> owner(obj);

    Link_state state;
    varn::Layout *layout = &state.layout;
    varn::Symbol_table *symtab = &state.symtab;
    varn::Input_objects *objects = &state.objects;
    {
      varn::Read_symbols_data sd;
      obj->read_symbols(&sd);
      obj->layout(symtab, layout, &sd);
      obj->add_symbols(symtab, &sd, layout);
    }
    objects->add_object(obj);
    varn::Relobj *relobj = static_cast<varn::Relobj *>(obj);
    // As in a final link, the target defines its symbols before scanning.
    if (!varn::parameters->options().relocatable())
      varn::parameters->sized_target<size, big_endian>()
          ->define_standard_symbols(symtab, layout);
    {
      varn::Read_relocs_data rd;
      relobj->read_relocs(&rd);
      relobj->scan_relocs(symtab, layout, &rd);
    }
    // As in a link, the later phases lock the object themselves.
    input.file().unlock(&task);
    // As in a link, errors found while reading stop it before the output
    // is laid out.
    if (varn::parameters->errors()->error_count() > errors_before)
      return;
    varn::Target *target = varn::parameters->sized_target<size, big_endian>();
    layout->attach_sections_to_segments(target);
    off_t file_size = layout->finalize(objects, symtab, target, &task);

    varn::Output_file of("fuzz.out");
    of.set_is_temporary();
    of.open(file_size);
    layout->write_output_sections(&of);
    layout->write_data(symtab, &of);
    symtab->write_globals(layout->sympool(), layout->dynpool(),
                          layout->symtab_xindex(), layout->dynsym_xindex(),
                          &of);
    {
      varn::Task_lock_obj<varn::Object> tlo(&task, obj);
      relobj->relocate(symtab, layout, &of);
    }
    layout->write_sections_after_input_sections(&of);
    of.close();
  }

  // Links the object DATA of SIZE bytes when it is a linkable x86-64,
  // Korvo, SPARC or TILE-Gx relocatable object; anything else is ignored.
  inline void link_object(const uint8_t *data, size_t size)
  {
    int elf_size = 0;
    bool big_endian = false;
    std::string error;
    if (size < 64 || !elfcpp::Elf_recognizer::is_elf_file(data, 4) ||
        !elfcpp::Elf_recognizer::is_valid_header(data, size, &elf_size,
                                                 &big_endian, &error))
      return;
    // Set once for the process, whichever kind of object comes first.
    static bool static_set;
    if (!static_set)
      {
        varn::set_parameters_doing_static_link(true);
        static_set = true;
      }
    if (elf_size == 64 && !big_endian &&
        (linkable<64, false>(data, size, elfcpp::EM_X86_64) ||
         linkable<64, false>(data, size, elfcpp::EM_TILEGX)))
      link<64, false>(data, size);
    else if (elf_size == 32 && !big_endian &&
             linkable<32, false>(data, size, elfcpp::EM_TILEGX))
      link<32, false>(data, size);
    else if (elf_size == 32 && big_endian &&
             (linkable<32, true>(data, size, elfcpp::EM_KORVO) ||
              linkable<32, true>(data, size, elfcpp::EM_SPARC) ||
              linkable<32, true>(data, size, elfcpp::EM_SPARC32PLUS) ||
              linkable<32, true>(data, size, elfcpp::EM_TILEGX)))
      link<32, true>(data, size);
    else if (elf_size == 64 && big_endian &&
             (linkable<64, true>(data, size, elfcpp::EM_SPARCV9) ||
              linkable<64, true>(data, size, elfcpp::EM_TILEGX)))
      link<64, true>(data, size);
  }
}

#endif
