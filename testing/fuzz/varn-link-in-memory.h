// What the whole-link fuzz targets share: a link of one x86-64, Korvo,
// SPARC, PowerPC or TILE-Gx relocatable object read from
// arbitrary bytes, under the options already installed (a final or a
// relocatable link, with or without section collection): layout, reading
// and scanning the relocations, finalisation, the headers and symbol
// tables, copying the sections into the image and applying or copying
// their relocations, with the output image kept in memory.
#ifndef TESTING_FUZZ_VARN_LINK_IN_MEMORY_H
#define TESTING_FUZZ_VARN_LINK_IN_MEMORY_H

#include "elfcpp.h"
#include "elfcpp_file.h"
#include "elf-mem-file.h"
#include "errors.h"
#include "fileread.h"
#include "gc.h"
#include "icf.h"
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

  // The link of INPUT, opened and locked with TASK, holding DATA, under
  // the scripts SCRIPT when given.
  template <int size, bool big_endian>
  inline void link_input(Fuzz_task &task, varn::Input_file &input,
                         const uint8_t *data, size_t len,
                         varn::Script_options *script)
  {
    const int errors_before = varn::parameters->errors()->error_count();
    varn::Object *obj = varn::make_elf_object("fuzz.o", &input, 0, data,
                                              len < 64 ? len : 64, nullptr);
    if (obj == nullptr || obj->is_dynamic())
      {
        delete obj;
        return;
      }
    // The object goes after the link's state, which refers to it.
    Object_owner owner(&task, &input, obj);

    Link_state state(script);
    varn::Layout *layout = &state.layout;
    varn::Symbol_table *symtab = &state.symtab;
    varn::Input_objects *objects = &state.objects;
    const varn::General_options &options = varn::parameters->options();
    const bool gc_sections = options.gc_sections();
    const bool icf = options.icf_enabled();
    const bool collecting = gc_sections || icf;
    varn::Garbage_collection gc;
    varn::Icf the_icf;
    if (gc_sections)
      symtab->set_gc(&gc);
    if (icf)
      symtab->set_icf(&the_icf);
    {
      varn::Read_symbols_data sd;
      obj->read_symbols(&sd);
      obj->layout(symtab, layout, &sd);
      obj->add_symbols(symtab, &sd, layout);
    }
    objects->add_object(obj);
    varn::Relobj *relobj = static_cast<varn::Relobj *>(obj);
    // The relocations' views go while the object is locked.
    Relocs_owner rd(&task, &input);
    relobj->read_relocs(rd.get());
    if (collecting)
      {
        // Collection from the entry symbol and the undefined ones, the
        // folding passes, then the second layout pass, as in a link.
        relobj->gc_process_relocs(symtab, layout, rd.get());
        input.file().unlock(&task);
        if (gc_sections)
          {
            varn::Symbol *entry = symtab->lookup(varn::parameters->entry());
            if (entry != nullptr)
              symtab->gc_mark_symbol(entry);
            symtab->gc_mark_undef_symbols(layout);
            gc.do_transitive_closure();
          }
        if (icf)
          the_icf.find_identical_sections(objects, symtab);
        varn::Task_lock_obj<varn::Object> tlo(&task, obj);
        relobj->layout(symtab, layout, nullptr);
        for (varn::Section_relocs &sr : rd->relocs)
          {
            sr.output_section = relobj->output_section(sr.data_shndx);
            sr.needs_special_offset_handling =
                relobj->is_output_section_offset_invalid(sr.data_shndx);
          }
      }
    // As in a link, the scripts' sections and symbols once every symbol
    // was read, then the dynamic sections, the segments and the standard
    // symbols of a final link, before scanning.
    if (script != nullptr)
      {
        script->create_script_sections(layout);
        script->add_symbols_to_table(symtab);
      }
    varn::Target *target = varn::parameters->sized_target<size, big_endian>();
    layout->create_initial_dynamic_sections(symtab);
    layout->attach_sections_to_segments(target);
    if (!options.relocatable())
      {
        varn::define_standard_symbols(symtab, layout);
        layout->define_section_symbols(symtab);
        target->define_standard_symbols(symtab, layout);
      }
    layout->define_group_signatures(symtab);
    if (options.define_common())
      symtab->allocate_commons(layout, nullptr);
    {
      if (!input.file().is_locked())
        input.file().lock(&task);
      relobj->scan_relocs(symtab, layout, rd.get());
      rd.reset();
    }
    // As in a link, the later phases lock the object themselves.
    if (input.file().is_locked())
      input.file().unlock(&task);
    // As in a link, errors found while reading stop it before the output
    // is laid out, unless --noinhibit-exec wants the output all the same.
    const bool stop_on_errors = !options.noinhibit_exec();
    if (stop_on_errors &&
        varn::parameters->errors()->error_count() > errors_before)
      return;
    off_t file_size = layout->finalize(objects, symtab, target, &task);
    // Nor is an output written when laying out failed; a layout that
    // stopped at its errors is never written.
    if (layout->layout_failed() ||
        (stop_on_errors &&
         varn::parameters->errors()->error_count() > errors_before))
      return;

    varn::Output_file of("fuzz.out");
    of.set_is_temporary();
    of.open(file_size);
    // The image goes whether the link ends or a fatal error stops it.
    try
      {
        layout->write_output_sections(&of);
        layout->write_data(symtab, &of);
        symtab->write_globals(layout->sympool(), layout->dynpool(),
                              layout->symtab_xindex(),
                              layout->dynsym_xindex(), layout, &of);
        {
          varn::Task_lock_obj<varn::Object> tlo(&task, obj);
          relobj->relocate(symtab, layout, &of);
        }
        layout->write_sections_after_input_sections(&of);
      }
    catch (const Fatal_error &)
      {
        close_output(&of);
        throw;
      }
    close_output(&of);
  }

  template <int size, bool big_endian>
  inline void link(const uint8_t *data, size_t len,
                   varn::Script_options *script = nullptr)
  {
    varn_fuzz::clear_target();
    Fuzz_task task;
    varn::Input_file input("fuzz.o");
    input.file().open(&task, "fuzz.o", data, len);
    until_fatal(&task, &input, [&]() {
      link_input<size, big_endian>(task, input, data, len, script);
    });
  }

  // The machines linked, each with its class and byte order.
  struct Linked_machine
  {
    int size;
    bool big_endian;
    int machine;
  };
  inline const Linked_machine linked_machines[] = {
    {64, false, elfcpp::EM_X86_64},
    {32, false, elfcpp::EM_386},
    {32, true, elfcpp::EM_KORVO},
    {32, true, elfcpp::EM_SPARC},
    {32, true, elfcpp::EM_SPARC32PLUS},
    {64, true, elfcpp::EM_SPARCV9},
    {32, true, elfcpp::EM_PPC},
    {32, false, elfcpp::EM_PPC},
    {64, true, elfcpp::EM_PPC64},
    {64, false, elfcpp::EM_PPC64},
    {64, false, elfcpp::EM_TILEGX},
    {32, false, elfcpp::EM_TILEGX},
    {64, true, elfcpp::EM_TILEGX},
    {32, true, elfcpp::EM_TILEGX},
    {32, false, elfcpp::EM_ARM},
    {32, true, elfcpp::EM_ARM},
  };

  template <int size, bool big_endian>
  inline void link_if_linked(const uint8_t *data, size_t len,
                             varn::Script_options *script)
  {
    for (const Linked_machine &m : linked_machines)
      if (m.size == size && m.big_endian == big_endian &&
          linkable<size, big_endian>(data, len, m.machine))
        {
          link<size, big_endian>(data, len, script);
          return;
        }
  }

  // Links the object DATA of SIZE bytes when it is a linkable relocatable
  // object of one of the machines above, under the scripts SCRIPT when
  // given; anything else is ignored.
  inline void link_object(const uint8_t *data, size_t size,
                          varn::Script_options *script = nullptr)
  {
    int elf_size = 0;
    bool big_endian = false;
    std::string error;
    if (size < 64 || !elfcpp::Elf_recognizer::is_elf_file(data, 4) ||
        !elfcpp::Elf_recognizer::is_valid_header(data, size, &elf_size,
                                                 &big_endian, &error))
      return;
    // Set once for the process, whichever kind of object comes first,
    // unless the link's mode decided it.
    if (!static_link_decided)
      {
        varn::set_parameters_doing_static_link(true);
        static_link_decided = true;
      }
    if (elf_size == 64 && !big_endian)
      link_if_linked<64, false>(data, size, script);
    else if (elf_size == 64)
      link_if_linked<64, true>(data, size, script);
    else if (!big_endian)
      link_if_linked<32, false>(data, size, script);
    else
      link_if_linked<32, true>(data, size, script);
  }
}

#endif
