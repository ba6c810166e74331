// Test helper: builds an ELF relocatable object of any class, byte order
// and machine from a short text description, for tests of readers that
// need inputs the host compiler cannot make (other classes and byte
// orders, unusual machines, malformed headers).
//
// One statement per line; '#' starts a comment.  Numbers are decimal or
// 0x-hex.
//
//   class 32|64                       (default 64)
//   data lsb|msb                      (default lsb)
//   machine N                         (default 62)
//   type N  osabi N  flags N          (e_type 1, osabi 0, e_flags 0)
//   section NAME TYPE [key=value...]  a section; TYPE is a name (progbits,
//       nobits, note, strtab, group, init_array, ...) or a number.  Keys:
//       flags=letters (w a x M S G T C E for write, alloc, execinstr,
//       merge, strings, group, tls, compressed, exclude) or a number,
//       align=N addr=N entsize=N size=N (nobits) link=NAME|N info=NAME|N
//       hex=BYTES str=TEXT (C escapes \0 \n \t \\; with both, the hex bytes
//       come first)
//   fill N [NAME]                     N empty progbits sections (name .f)
//   symbol NAME [value=N] [size=N] [bind=local|global|weak|N]
//       [type=notype|object|func|section|file|common|tls|N]
//       [section=NAME|undef|abs|common|N] [other=N]
//   reloc SECTION OFFSET SYMBOL TYPE [ADDEND]  an entry of .rela/.rel
//       SECTION (the symbol "-" is index 0, "@N" is index N)
//   relkind rel|rela                  (default rela)
//   nosymtab                          no .symtab/.strtab
//   header FIELD=N ...                overrides after layout: e_ehsize,
//       e_shentsize, e_shnum, e_shstrndx, e_shoff, ei_class, ei_data,
//       ei_version, e_version, sh0_size, sh0_link
//
// Locals are placed before the other symbols.  With 0xff00 sections or
// more the header uses extended numbering, and symbols of such sections
// get an SHT_SYMTAB_SHNDX table.
#ifndef KORVO_TEST_ELF_BUILDER_H
#define KORVO_TEST_ELF_BUILDER_H

#include <cstdint>
#include <string>
#include <vector>

namespace korvo_test
{
  /// The object described by `description`; throws std::runtime_error
  /// naming the line for a bad description.
  std::vector<uint8_t> build_elf_object(const std::string &description);

  /// The same, written to `path`; false when the file cannot be written.
  bool write_elf_object(const std::string &path,
                        const std::string &description);
}

#endif // KORVO_TEST_ELF_BUILDER_H
