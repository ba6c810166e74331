// What the linker's whole-link fuzz targets share: a static link of one
// x86-64 object into an output image kept in memory.
#ifndef TESTING_FUZZ_VARN_LINK_FUZZ_H
#define TESTING_FUZZ_VARN_LINK_FUZZ_H

#include "fileread.h"
#include "layout.h"
#include "object.h"
#include "output.h"
#include "parameters.h"
#include "reloc.h"
#include "script.h"
#include "symtab.h"
#include "target.h"
#include "token.h"
#include "varn-fuzz-support.h"

#include <cstdint>
#include <cstddef>

namespace varn_fuzz
{
  // Links the ELF object in DATA: layout, reading and scanning the
  // relocations, finalisation, the headers and symbol tables, the
  // sections with their relocations, and the sections written after them.
  // Shared objects and unreadable inputs are left.
  template <int size, bool big_endian>
  void link_in_memory(const uint8_t *data, size_t len)
  {
    static bool static_set;
    if (!static_set)
      {
        varn::set_parameters_doing_static_link(true);
        static_set = true;
      }

    varn::parameters_clear_target();
    Fuzz_task task;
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

    // The layout and its output data live for the program, as in a link.
    varn::Script_options *so = new varn::Script_options();
    varn::Layout *layout = new varn::Layout(1, so);
    varn::Version_script_info *no_script = new varn::Version_script_info();
    varn::Symbol_table *symtab = new varn::Symbol_table(64, *no_script);
    varn::Input_objects input_objects;
    varn::Input_objects *objects = &input_objects;
    {
      varn::Read_symbols_data sd;
      obj->read_symbols(&sd);
      obj->layout(symtab, layout, &sd);
      obj->add_symbols(symtab, &sd, layout);
    }
    objects->add_object(obj);
    varn::Relobj *relobj = static_cast<varn::Relobj *>(obj);
    {
      varn::Read_relocs_data rd;
      relobj->read_relocs(&rd);
      relobj->scan_relocs(symtab, layout, &rd);
    }
    // As in a link, the later phases lock the object themselves.
    input.file().unlock(&task);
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

}

#endif
