// Fuzz target of the raw COFF symbol-table reader.
#include "coffsyms.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  coff_comdat_table table;
  read_coff_comdats(data, size, table);
  for (const auto &entry : table)
    if (entry.second.name.size() > size)
      __builtin_trap();
  return 0;
}
