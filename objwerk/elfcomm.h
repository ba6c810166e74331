// Support shared by every object-file utility that does not need the
// object library: the program name, the version banner, the Error/Warning
// diagnostics, byte-order routines and a plain-stream archive walker.
#ifndef OBJWERK_ELFCOMM_H
#define OBJWERK_ELFCOMM_H

#include <ar.h>
#include <cstdint>
#include <cstdio>
#include <libintl.h>

#define _(String) gettext(String)
#define N_(String) String

typedef uint64_t elf_vma;
typedef int64_t elf_svma;

/// The name the program was invoked by; set once at start-up.
extern const char *program_name;

/// Message locales and the "objwerk" catalogue.
void init_messages();
/// program_name, libiberty's allocation-failure name, "@FILE" expansion,
/// and a check at exit that standard output was written: when it was
/// not, "PROGRAM: error: cannot write standard output: REASON" and exit
/// status 1.
void init_program(int *argc, char ***argv);
/// fflush of standard output that keeps the reason of a failure for the
/// check at exit.
void flush_standard_output();

/// "Ostrel NAME (Ostrel Objwerk) 2.24", then exit 0.
[[noreturn]] void print_version(const char *name);
/// The version text of the package and of the header banner.
extern const char objwerk_version_text[];
/// The address shown by the help texts.
extern const char report_bugs_to[];

/// "PROGRAM: Error: " and the text (no newline added).
void error(const char *format, ...) __attribute__((format(printf, 1, 2)));
/// "PROGRAM: Warning: " and the text (no newline added).
void warn(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Byte order. byte_get and byte_put are set by the user for the file at
// hand; fields of other sizes are reported and read as 0 (written as
// nothing).
extern elf_vma (*byte_get)(const unsigned char *field, int size);
extern void (*byte_put)(unsigned char *field, elf_vma value, int size);
elf_vma byte_get_little_endian(const unsigned char *field, int size);
elf_vma byte_get_big_endian(const unsigned char *field, int size);
void byte_put_little_endian(unsigned char *field, elf_vma value, int size);
void byte_put_big_endian(unsigned char *field, elf_vma value, int size);
elf_vma byte_get_signed(const unsigned char *field, int size);
void byte_get_64(const unsigned char *field, elf_vma *high, elf_vma *low);

/// State of one Unix archive walked without the object library.
struct archive_info
{
  char *file_name;
  FILE *file;
  elf_vma index_num;
  elf_vma *index_array;
  char *sym_table;
  unsigned long sym_size;
  char *longnames;
  unsigned long longnames_size;
  unsigned long nested_member_origin;
  unsigned long next_arhdr_offset;
  bool is_thin_archive;
  bool uses_64bit_indicies;
  struct ar_hdr arhdr;
  // Set on a nested archive whose members are to be edited in place: it
  // is opened for reading and writing.
  bool open_for_update;
};

/// The decimal size field of a member header (0 when it holds no digits).
unsigned long archive_member_size(const struct ar_hdr *hdr);

int setup_archive(archive_info *arch, const char *file_name, FILE *file,
                  bool is_thin_archive, bool read_symbols);
bool process_archive_index_and_symbols(archive_info *arch,
                                       unsigned int entry_size,
                                       bool read_symbols);
void release_archive(archive_info *arch);
int setup_nested_archive(archive_info *nested_arch,
                         const char *member_file_name);
char *get_archive_member_name(archive_info *arch, archive_info *nested_arch);
char *get_archive_member_name_at(archive_info *arch, unsigned long offset,
                                 archive_info *nested_arch);
char *make_qualified_name(archive_info *arch, archive_info *nested_arch,
                          const char *member_name);
char *adjust_relative_path(const char *file_name, const char *name,
                           unsigned long name_len);

#endif
