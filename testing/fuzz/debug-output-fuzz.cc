// libFuzzer target: a whole link under --strip-debug-non-line and
// --gdb-index of an object whose .debug_info and .debug_abbrev are
// arbitrary bytes: the reduced debug sections and the index builder.
#include "dwarf-fuzz-support.h"
#include "varn-link-in-memory.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static const char *args[] = {"--strip-debug-non-line", "--gdb-index",
                               "fuzz.o"};
  varn_fuzz::install_args(3, args);
  if (size < 2)
    return 0;
  size_t abbrev_size = data[0] | (data[1] << 8);
  data += 2;
  size -= 2;
  if (abbrev_size > size)
    abbrev_size = size;
  std::string abbrev = varn_fuzz::hex(data, abbrev_size);
  std::string info = varn_fuzz::hex(data + abbrev_size, size - abbrev_size);
  std::vector<uint8_t> object = korvo_test::build_elf_object(
      "section .text progbits flags=ax hex=ebfe\n"
      "section .debug_info progbits hex=" + info + "\n"
      "section .debug_abbrev progbits hex=" + abbrev + "\n"
      "section .debug_str progbits hex=" + abbrev + "\n"
      "symbol _start bind=global type=func section=.text\n");
  varn_fuzz::link_object(object.data(), object.size());
  return 0;
}
