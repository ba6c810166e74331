// libFuzzer target: a whole static link of a fixed x86-64 object under a
// -T script read from arbitrary bytes. The script is the file fuzz.t of
// the working directory; its INCLUDEs reach itself, outer.t (which
// includes fuzz.t) and sections.t (a SECTIONS clause).
#include "elf-builder.h"
#include "options.h"
#include "script.h"
#include "varn-link-in-memory.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{

  // Writes TEXT as the file NAME; false when it cannot.
  bool write_file(const char *name, const uint8_t *text, size_t size)
  {
    FILE *f = fopen(name, "wb");
    if (f == nullptr)
      return false;
    bool ok = fwrite(text, 1, size, f) == size;
    return fclose(f) == 0 && ok;
  }

  bool write_file(const char *name, const char *text)
  {
    return write_file(name, reinterpret_cast<const uint8_t *>(text),
                      strlen(text));
  }

  // An object with code, data, a small-data section and a symbol in each.
  const std::vector<uint8_t> &object()
  {
    static const std::vector<uint8_t> obj = korvo_test::build_elf_object(
        "class 64\ndata lsb\nmachine 62\n"
        "section .text progbits flags=ax align=16 hex=e800000000c3\n"
        "section .data progbits flags=wa align=8 hex=0000000000000000\n"
        "section .sdata progbits flags=wa align=4 hex=01020304\n"
        "symbol _start section=.text bind=global\n"
        "symbol f section=.text value=5 bind=global type=func\n"
        "symbol d section=.data bind=global type=object size=8\n"
        "reloc .text 1 f 2 -4\nreloc .data 0 d 1\n");
    return obj;
  }

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  varn_fuzz::install("fuzz.o");
  static bool files = write_file("sections.t",
                                 "SECTIONS { .text : { *(.text) }\n"
                                 "  .data : { *(.data) *(.sdata) } }\n") &&
                      write_file("outer.t", "INCLUDE fuzz.t\n");
  // A script's OPTION ends the process on a bad option, as the command
  // line does.
  std::string text(reinterpret_cast<const char *>(data), size);
  if (!files || text.find("OPTION") != std::string::npos ||
      text.find('\0') != std::string::npos ||
      !write_file("fuzz.t", data, size))
    return 0;

  // Each input starts from no scripts (one command line lives in the
  // process: its options are registered once).
  varn::Command_line &cmdline = *varn_fuzz::installed_command_line();
  varn::Script_options &scripts = cmdline.script_options();
  scripts.~Script_options();
  new (&scripts) varn::Script_options();
  const int errors_before = varn::parameters->errors()->error_count();
  varn::fatal_error_hook = varn_fuzz::throw_fatal_error;
  bool read = false;
  try
    {
      read = varn::read_commandline_script("fuzz.t", &cmdline);
    }
  catch (const varn_fuzz::Fatal_error &)
    {
    }
  varn::fatal_error_hook = nullptr;
  if (!read || varn::parameters->errors()->error_count() > errors_before)
    return 0;
  const std::vector<uint8_t> &obj = object();
  varn_fuzz::link_object(obj.data(), obj.size(), &scripts);
  return 0;
}
