// libFuzzer target: the middle phase of a link with --gc-sections and
// --icf=all over one x86-64 or Korvo relocatable object read from
// arbitrary bytes: the first layout pass, the relocation walk of section
// collection and code folding, the closure from the entry symbol and
// every section, the folding passes and the second layout pass.
#include "elfcpp.h"
#include "errors.h"
#include "fileread.h"
#include "gc.h"
#include "icf.h"
#include "layout.h"
#include "object.h"
#include "options.h"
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
#include <string>

namespace
{

  void collect_and_fold_input(varn_fuzz::Fuzz_task &task,
                              varn::Input_file &input, const uint8_t *data,
                              size_t len)
  {
    varn::Object *obj = varn::make_elf_object("fuzz.o", &input, 0, data,
                                              len < 64 ? len : 64, nullptr);
    if (obj == nullptr || obj->is_dynamic())
      {
        delete obj;
        return;
      }
    // The object goes after the link's state, which refers to it.
    varn_fuzz::Object_owner owner(&task, &input, obj);

    varn_fuzz::Link_state state;
    varn::Layout *layout = &state.layout;
    varn::Symbol_table *symtab = &state.symtab;
    varn::Input_objects *objects = &state.objects;
    varn::Garbage_collection the_gc;
    varn::Garbage_collection *gc = &the_gc;
    varn::Icf the_icf;
    varn::Icf *icf = &the_icf;
    symtab->set_gc(gc);
    symtab->set_icf(icf);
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
      relobj->gc_process_relocs(symtab, layout, &rd);
    }
    input.file().unlock(&task);

    for (unsigned int i = 1; i < relobj->shnum(); i += 2)
      gc->worklist().push(varn::Section_id(relobj, i));
    gc->do_transitive_closure();
    icf->find_identical_sections(objects, symtab);
    {
      varn::Task_lock_obj<varn::Object> tlo(&task, obj);
      relobj->layout(symtab, layout, nullptr);
    }
  }

  void collect_and_fold(const uint8_t *data, size_t len)
  {
    varn_fuzz::clear_target();
    varn_fuzz::Fuzz_task task;
    varn::Input_file input("fuzz.o");
    input.file().open(&task, "fuzz.o", data, len);
    varn_fuzz::until_fatal(&task, &input, [&]() {
      collect_and_fold_input(task, input, data, len);
    });
  }

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static const char *args[] = {"--gc-sections", "--icf=all", "fuzz.o"};
  varn_fuzz::install_args(3, args);
  int elf_size = 0;
  bool big_endian = false;
  std::string error;
  if (size < 64 || !elfcpp::Elf_recognizer::is_elf_file(data, 4) ||
      !elfcpp::Elf_recognizer::is_valid_header(data, size, &elf_size,
                                               &big_endian, &error))
    return 0;
  if ((elf_size == 64 && !big_endian &&
       varn_fuzz::linkable<64, false>(data, size, elfcpp::EM_X86_64)) ||
      (elf_size == 32 && big_endian &&
       varn_fuzz::linkable<32, true>(data, size, elfcpp::EM_KORVO)))
    collect_and_fold(data, size);
  return 0;
}
