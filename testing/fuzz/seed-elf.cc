// Writes a small Korvo executable with code, data, segments and symbols:
// the seed that fuzz-elf.py mutates.
#include "korvo-test-elf.h"

int main(int argc, char **argv)
{
  if (argc != 2)
    return 2;
  korvo_test::elf_writer_t w;
  w.Entry = 0x100;
  w.add_code(".text", 0xf0,
             {0x04400040, 0x00020104, 0x04c00002, 0x00400000});
  w.add_code(".text.main", 0x100,
             {0x06400000, 0x02820100, 0x87c00000, 0x1234, 0x80400000,
              0x02000001});
  w.add_section(".data", 1, 3, 0x400, {1, 2, 3, 4});
  w.add_segment(0x100, korvo_test::words({0x06400000, 0x02820100}), 0x20);
  w.add_segment(0x400, {1, 2, 3, 4}, 8);
  w.add_symbol("main", 0x100, 8, 2);
  w.add_symbol("loop", 0xf8, 0, 0);
  w.add_symbol("data", 0x400, 4, 1);
  return w.write(argv[1]) ? 0 : 1;
}
