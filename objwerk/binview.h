// binview: state shared by the driver, the listings and the disassembler.
#ifndef OBJWERK_BINVIEW_H
#define OBJWERK_BINVIEW_H

#include "bucomm.h"

// Option state, process-wide.
extern int exit_status;
extern bool dump_section_contents, dump_section_headers, dump_file_header;
extern bool dump_symtab, dump_dynamic_symtab, dump_reloc_info;
extern bool dump_dynamic_reloc_info, dump_stab_section_info;
extern bool dump_dwarf_section_info, dump_debugging, dump_debugging_tags;
extern bool disassemble, disassemble_all, with_source_code, with_line_numbers;
extern bool disassemble_zeroes, prefix_addresses, wide_output, do_demangle;
extern bool dump_special_syms, display_file_offsets, file_start_context;
extern int show_raw_insn;
extern int insn_width;
extern bfd_vma start_address, stop_address;
extern const char *prefix;
extern int prefix_length, prefix_strip;
extern const char **include_paths;
extern int include_path_count;
extern const char *machine;
extern char *disassembler_options;
extern enum bfd_endian endian;

// Per-object symbol tables, filled by the driver.
extern asymbol **syms;
extern long symcount;
extern asymbol **dynsyms;
extern long dynsymcount;
extern asymbol *synthsyms;
extern long synthcount;

/// True when there is no -j list or the section is on it.
bool process_section_p(asection *section);
/// True when -j was given.
bool binview_only_list_given();

extern "C" int filename_cmp(const char *s1, const char *s2);

/// Printable ASCII, independent of the locale.
inline bool is_print(unsigned char c)
{
  return c >= 0x20 && c < 0x7f;
}

/// Demangling flags of every listing: ANSI qualifiers and parameters.
enum { binview_demangle_flags = 3 };

struct disassemble_info;
void binview_print_symname(bfd *abfd, struct disassemble_info *inf,
                           const char *name);

/// -d, -D, -S on one object.
void disassemble_data(bfd *abfd);

/// -g, -e on one object.
void dump_debugging_info(bfd *abfd);
/// Every DWARF display, when -g or -e finds nothing.
void dump_dwarf_fallback(bfd *abfd);

#endif
