// libFuzzer target: an .eh_frame section of arbitrary contents and
// relocations merged in a whole static link with --eh-frame-hdr, the
// header's table built from the written frames.
//
// Byte 0 gives the number of relocations (low three bits); each takes
// two bytes: the offset in the section (bits 0-13) and whether it names
// the function or the local section symbol (bit 15).  The rest is the
// section.
#include "elf-builder.h"
#include "layout.h"
#include "object.h"
#include "output.h"
#include "parameters.h"
#include "script.h"
#include "symtab.h"
#include "target.h"
#include "varn-fuzz-support.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{
  std::string hex(const uint8_t *data, size_t size)
  {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < size; ++i)
      {
        s += digits[data[i] >> 4];
        s += digits[data[i] & 15];
      }
    return s;
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static const char *args[] = {"--eh-frame-hdr", "fuzz.o"};
  varn_fuzz::install_args(2, args);
  if (size < 1 || size > 4096)
    return 0;
  unsigned nrelocs = data[0] & 7;
  if (size < 1 + 2 * nrelocs)
    return 0;
  const uint8_t *contents = data + 1 + 2 * nrelocs;
  size_t len = size - 1 - 2 * nrelocs;

  std::string description =
    "section .text progbits flags=ax align=16 hex=c3c3c3c3\n"
    "section .eh_frame progbits flags=a align=8 hex=" + hex(contents, len)
    + "\n"
    "symbol .text type=section section=.text bind=local\n"
    "symbol f type=func section=.text bind=global size=1\n"
    "symbol pers type=func section=.text bind=global value=2\n";
  for (unsigned i = 0; i < nrelocs; ++i)
    {
      unsigned word = data[1 + 2 * i] | (data[2 + 2 * i] << 8);
      unsigned offset = (word & 0x3fff) % (len + 1);
      const char *sym = (word & 0x8000) != 0 ? ".text"
                        : (word & 0x4000) != 0 ? "pers" : "f";
      description += "reloc .eh_frame " + std::to_string(offset) + " "
                     + sym + " 2\n";
    }
  std::vector<uint8_t> elf = korvo_test::build_elf_object(description);

  static bool static_set;
  if (!static_set)
    {
      varn::set_parameters_doing_static_link(true);
      static_set = true;
    }
  varn::parameters_clear_target();
  varn_fuzz::Fuzz_task task;
  varn::Input_file input("fuzz.o");
  input.file().open(&task, "fuzz.o", elf.data(), elf.size());
  varn::Object *obj = varn::make_elf_object("fuzz.o", &input, 0, elf.data(),
                                            elf.size(), nullptr);
  if (obj == nullptr)
    {
      input.file().unlock(&task);
      return 0;
    }

  // The layout and its output data live for the program, as in a link.
  varn::Script_options *so = new varn::Script_options();
  varn::Layout *layout = new varn::Layout(1, so);
  varn::Version_script_info *no_script = new varn::Version_script_info();
  varn::Symbol_table *symtab = new varn::Symbol_table(64, *no_script);
  varn::Input_objects *objects = new varn::Input_objects();
  {
    varn::Read_symbols_data sd;
    obj->read_symbols(&sd);
    obj->layout(symtab, layout, &sd);
    obj->add_symbols(symtab, &sd, layout);
  }
  objects->add_object(obj);
  input.file().unlock(&task);
  varn::Target *target = varn::parameters->sized_target<64, false>();
  layout->attach_sections_to_segments(target);
  off_t file_size = layout->finalize(objects, symtab, target, &task);

  varn::Output_file of("fuzz.out");
  of.set_is_temporary();
  of.open(file_size);
  layout->write_output_sections(&of);
  layout->write_data(symtab, &of);
  {
    varn::Task_lock_obj<varn::Object> tlo(&task, obj);
    static_cast<varn::Relobj *>(obj)->relocate(symtab, layout, &of);
  }
  layout->write_sections_after_input_sections(&of);
  of.close();
  return 0;
}
