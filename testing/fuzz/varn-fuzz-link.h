// What the linker's fuzz targets that link one object share: the test
// that an arbitrary object can be linked in memory.
#ifndef TESTING_FUZZ_VARN_FUZZ_LINK_H
#define TESTING_FUZZ_VARN_FUZZ_LINK_H

#include "elfcpp.h"
#include "elfcpp_file.h"
#include "elf-mem-file.h"
#include "layout.h"
#include "object.h"
#include "script.h"
#include "symtab.h"

#include <cstdint>
#include <set>
#include <stdexcept>

namespace varn_fuzz
{
  typedef korvo_test::elf_mem_file_t Bounded_file;

  // Whether a link frees its output sections, their data and its segments
  // at its end. A linker keeps them until it exits, and so does the link
  // of one input by default: the back end, made once for the process,
  // may hold data it put in them. A target whose links make no back-end
  // sections (no GOT, PLT or dynamic relocations) sets this, so that its
  // memory stays flat over a long run.
  inline bool free_link_output = false;

  // The layout, symbol table and input list of the link of one input; the
  // output sections the layout makes live for the program, as in a link,
  // unless free_link_output is set.
  struct Link_state
  {
    // SCRIPT, when given, holds the link's scripts in place of the
    // state's own empty options.
    explicit Link_state(varn::Script_options *script = nullptr)
        : layout(1, script != nullptr ? script : &script_options)
    {
      // As a link's, ready for the lookups of dynamic output.
      no_script.finalize();
      layout.script_options()->version_script_info()->finalize();
    }

    ~Link_state()
    {
      if (!free_link_output)
        return;
      // The layout frees the data of its own lists itself.
      std::set<varn::Output_data *> kept(layout.relax_output_list().begin(),
                                         layout.relax_output_list().end());
      std::set<varn::Output_section_data *> data;
      for (varn::Output_section *os : layout.section_list())
        for (const varn::Output_section::Input_section &is :
             os->input_sections())
          if (is.is_data() && kept.count(is.data()) == 0)
            data.insert(is.data());
      for (varn::Output_section_data *d : data)
        delete d;
      for (varn::Output_section *os : layout.section_list())
        delete os;
      for (varn::Output_segment *seg : layout.segment_list())
        delete seg;
    }

    Link_state(const Link_state &) = delete;
    Link_state &operator=(const Link_state &) = delete;

    varn::Script_options script_options;
    varn::Layout layout;
    varn::Version_script_info no_script;
    varn::Symbol_table symtab{64, no_script};
    varn::Input_objects objects;
  };

  // True when the object is a relocatable object of MACHINE small enough
  // for an image in memory: few sections, little content and moderate
  // alignments. Headers or sections outside the file are the reader's to
  // report, as in a link.
  template <int size, bool big_endian>
  bool linkable(const uint8_t *data, size_t len, int machine)
  {
    Bounded_file file(data, len);
    elfcpp::Ehdr<size, big_endian> ehdr(data);
    if (ehdr.get_e_machine() != machine ||
        ehdr.get_e_type() != elfcpp::ET_REL)
      return false;
    elfcpp::Elf_file<size, big_endian, Bounded_file> ef(&file, ehdr);
    unsigned shnum;
    try
      {
        shnum = ef.shnum();
        if (shnum > 256)
          return false;
        file.view(ef.shoff(), static_cast<off_t>(shnum) *
                                  elfcpp::Elf_sizes<size>::shdr_size);
      }
    catch (const std::out_of_range &)
      {
        return true;
      }
    uint64_t total = 0;
    try
      {
        for (unsigned i = 0; i < shnum; ++i)
          {
            Bounded_file::Location loc = ef.section_contents(i);
            bool in_file = loc.file_offset >= 0 &&
                           static_cast<uint64_t>(loc.file_offset) <= len &&
                           loc.data_size <= len - loc.file_offset;
            if (ef.section_type(i) == elfcpp::SHT_NOBITS || in_file)
              total += loc.data_size;
            if (total > (1 << 20) || ef.section_addralign(i) > 4096)
              return false;
          }
      }
    catch (const std::out_of_range &)
      {
      }
    return true;
  }
}

#endif
