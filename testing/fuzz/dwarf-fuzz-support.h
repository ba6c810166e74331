// What the DWARF readers' fuzz targets share: a relocatable x86-64 object
// built around fuzzed debug sections and opened from memory.
#ifndef TESTING_FUZZ_DWARF_FUZZ_SUPPORT_H
#define TESTING_FUZZ_DWARF_FUZZ_SUPPORT_H

#include "elf-builder.h"
#include "fileread.h"
#include "object.h"
#include "varn-fuzz-support.h"

#include <cstdint>
#include <string>
#include <vector>

namespace varn_fuzz
{
  // An object of DESCRIPTION held in memory with its sections read; the
  // caller deletes it and then its bytes.
  struct Built_object
  {
    std::vector<uint8_t> bytes;
    Fuzz_task task;
    varn::Input_file *input = nullptr;
    varn::Relobj *object = nullptr;

    explicit Built_object(const std::string &description)
    {
      bytes = korvo_test::build_elf_object(description);
      input = new varn::Input_file("fuzz.o");
      input->file().open(&task, "fuzz.o", bytes.data(), bytes.size());
      varn::Object *obj = varn::make_elf_object("fuzz.o", input, 0,
                                                bytes.data(), 64, nullptr);
      if (obj == nullptr || obj->is_dynamic())
        {
          delete obj;
          return;
        }
      varn::Read_symbols_data sd;
      obj->read_symbols(&sd);
      object = static_cast<varn::Relobj *>(obj);
    }

    ~Built_object()
    {
      delete object;
      input->file().unlock(&task);
      delete input;
    }
  };
}

#endif
