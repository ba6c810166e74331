// Repairs of a copied object made after the object library has written
// it: relocation types of machines the library does not know, PE
// optional-header settings and the ELF machine number.
#ifndef OBJWERK_RECAST_FIXUP_H
#define OBJWERK_RECAST_FIXUP_H

#include <bfd.h>

#include <string>
#include <utility>
#include <vector>

/// True when copying `ibfd` into `obfd` loses the machine and relocation
/// types: ELF to ELF, a machine the library does not know.
bool recast_fixup_needs_input(bfd *ibfd, bfd *obfd);
/// The bytes of `ibfd` (an archive member's own bytes for a member).
bool recast_fixup_read_input(bfd *ibfd, std::vector<unsigned char> *bytes);
/// Restores the machine fields of the ELF header and gives each relocation of the ELF file `output` the type of the input
/// relocation at the same offset of the same section (`section_names`
/// pairs output and input section names). Nothing is written unless every
/// relocation is matched; false with `err` set otherwise.
bool recast_fixup_relocations(
  const char *output, const std::vector<unsigned char> &input,
  const std::vector<std::pair<std::string, std::string>> &section_names,
  std::string *err);

/// Whether every unallocated relocation section of the written file
/// `output` applies to a section that is not a relocation section and,
/// when it holds entries, links to a symbol table and names only symbols
/// it holds. False, with the first faulty section's name in `section` and
/// the fault in `fault`, otherwise; a file that is not ELF passes.
bool recast_relocations_sound(const char *output, std::string *section,
                              std::string *fault);
/// The same for the written file held in `bytes`.
bool recast_relocations_sound(const std::vector<char> &bytes,
                              std::string *section, std::string *fault);

/// PE optional-header values; all ones (or -1) = leave alone.
struct pe_header_settings
{
  bfd_vma file_alignment, section_alignment;
  bfd_vma heap_commit, heap_reserve, stack_commit, stack_reserve;
  bfd_vma image_base;
  short subsystem = -1, major_subsystem_version = -1,
        minor_subsystem_version = -1;
};
bool recast_write_pe_settings(const char *output, const pe_header_settings &s,
                              std::string *err);
/// Reads back the same fields (for checks); false when not a PE image.
bool recast_read_pe_settings(const char *file, pe_header_settings *s);

/// Gives the members of the archive `path` (a normal archive as the
/// library writes it) the names `names`, in member order, through the
/// long-name table; the symbol map's member offsets follow. False with
/// `err` set, and the file unchanged, when the archive does not have the
/// expected shape.
bool recast_set_member_names(const char *path,
                             const std::vector<std::string> &names,
                             std::string *err);

/// True when the COFF or PE file `bytes` has a section name kept in its
/// string table.
bool recast_coff_uses_long_names(const std::vector<unsigned char> &bytes);
/// Writes the section names of the COFF or PE file `output` the long way
/// (`enable`: every name longer than 8 characters, through the string
/// table) or the short way (truncated to 8 characters). `names` are the
/// full section names in header order.
bool recast_set_coff_long_names(const char *output, bool enable,
                                const std::vector<std::string> &names,
                                std::string *err);
/// Recomputes the checksum of the PE image `output`.
bool recast_update_pe_checksum(const char *output, std::string *err);

/// Stores `machine` into the ELF header of `output`.
bool recast_set_elf_machine(const char *output, unsigned long machine,
                            std::string *err);

#endif
