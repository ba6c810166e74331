// hdrtweak: the header editing of ELF files, plain or archived.
#ifndef OBJWERK_HDRTWEAK_H
#define OBJWERK_HDRTWEAK_H

/// The conditions and changes; -1 when not given.
struct hdrtweak_options
{
  int input_elf_machine = -1;
  int input_elf_class = -1;
  int input_elf_type = -1;
  int input_elf_osabi = -1;
  int output_elf_machine = -1;
  int output_elf_type = -1;
  int output_elf_osabi = -1;
};

extern hdrtweak_options hdrtweak;

/// Name lookups: the value, or -1 after an error message.
int elf_machine(const char *name);
int elf_class(int machine);
int elf_type(const char *name);
int elf_osabi(const char *name);

/// Edits one operand (an ELF file or an archive) in place: 0 on success,
/// 1 when it or any member failed.
int hdrtweak_file(const char *file_name);

#endif
