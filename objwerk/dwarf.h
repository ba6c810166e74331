// The DWARF display of binview: the registry of known debugging
// sections, display selection, shared decoding helpers and the displays.
// It knows nothing of object files; the driver feeds it sections through
// load_debug_section and free_debug_section.
#ifndef OBJWERK_DWARF_H
#define OBJWERK_DWARF_H

#include "elfcomm.h"

#include <cstddef>

typedef elf_vma dwarf_vma;
typedef elf_svma dwarf_signed_vma;
typedef elf_vma dwarf_size_type;

struct dwarf_section
{
  const char *uncompressed_name;
  const char *compressed_name;
  const char *name;
  unsigned char *start;
  dwarf_vma address;
  dwarf_size_type size;
  /// Registry entry of the abbreviations of a unit-bearing section.
  int abbrev_sec;
  /// The ELF section number of the loaded section (0 when unknown).
  unsigned int section_index;
};

enum dwarf_section_display_enum
{
  abbrev = 0,
  aranges,
  frame,
  info,
  line,
  pubnames,
  eh_frame,
  macinfo,
  macro,
  str,
  loc,
  pubtypes,
  ranges,
  static_func,
  static_vars,
  types,
  weaknames,
  gdb_index,
  trace_info,
  trace_abbrev,
  trace_aranges,
  info_dwo,
  abbrev_dwo,
  types_dwo,
  line_dwo,
  loc_dwo,
  macro_dwo,
  macinfo_dwo,
  str_dwo,
  str_index,
  str_index_dwo,
  debug_addr,
  dbgbundle_cu_index,
  dbgbundle_tu_index,
  max
};

struct dwarf_section_display
{
  dwarf_section section;
  int (*display)(dwarf_section *, void *);
  int *enabled;
  unsigned int relocate : 1;
};

extern dwarf_section_display debug_displays[];

// Selection flags and settings.
extern int do_debug_info, do_debug_abbrevs, do_debug_lines;
extern int do_debug_pubnames, do_debug_pubtypes, do_debug_aranges;
extern int do_debug_ranges, do_debug_frames, do_debug_frames_interp;
extern int do_debug_macinfo, do_debug_str, do_debug_loc, do_gdb_index;
extern int do_trace_info, do_trace_abbrevs, do_trace_aranges;
extern int do_debug_addr, do_debug_cu_index;
extern int dwarf_cutoff_level;
extern unsigned long dwarf_start_die;
extern int dwarf_check;
extern unsigned int eh_addr_size;

void dwarf_select_sections_by_names(const char *names);
void dwarf_select_sections_by_letters(const char *letters);
void dwarf_select_sections_all();

void init_dwarf_regnames(unsigned int e_machine);
void init_dwarf_regnames_i386();
void init_dwarf_regnames_x86_64();
const char *regname(unsigned int regno, int row);

void free_debug_memory();

// Helpers shared by the displays.
dwarf_vma read_leb128(const unsigned char *data, unsigned int *length_return,
                      bool sign, const unsigned char *end);
const char *dwarf_vmatoa_1(const char *fmtch, dwarf_vma value,
                           unsigned num_bytes);
const char *dwarf_vmatoa(const char *fmtch, dwarf_vma value);
void print_dwarf_vma(dwarf_vma value, unsigned num_bytes);
const char *dwarf_vmatoa64(dwarf_vma hvalue, dwarf_vma lvalue, char *buf,
                           unsigned int buf_len);
const unsigned char *display_block(const unsigned char *data,
                                   dwarf_vma length,
                                   const unsigned char *end);
int size_of_encoded_value(int encoding);
dwarf_vma get_encoded_value(const unsigned char *data, int encoding,
                            const dwarf_section *section,
                            const unsigned char *end);
const char *fetch_indirect_string(dwarf_vma offset);
const char *get_TAG_name(unsigned long tag);
const char *get_AT_name(unsigned long attribute);
const char *get_FORM_name(unsigned long form);
void *cmalloc(size_t nmemb, size_t size);
void *xcmalloc(size_t nmemb, size_t size);
void *xcrealloc(void *ptr, size_t nmemb, size_t size);

/// Reads the unit records for the displays that need them; the count, or
/// 0 when none can be had.
unsigned int load_debug_info(void *file);

// Package sets.
struct cu_tu_set
{
  dwarf_vma signature;
  dwarf_vma section_offsets[9];
  size_t section_sizes[9];
};
enum
{
  DW_SECT_INFO = 1,
  DW_SECT_TYPES,
  DW_SECT_ABBREV,
  DW_SECT_LINE,
  DW_SECT_LOC,
  DW_SECT_STR_OFFSETS,
  DW_SECT_MACINFO,
  DW_SECT_MACRO,
  DW_SECT_MAX = DW_SECT_MACRO
};
/// The section-number list of a version 1 package set containing
/// `shndx`, from its first entry; null when there is none.
const unsigned int *find_cu_tu_set(void *file, unsigned int shndx);

// Hooks the driver provides.
int load_debug_section(enum dwarf_section_display_enum debug, void *file);
/// Loads the section with ELF section number `shndx` as entry `debug`,
/// replacing what that entry held.
int load_debug_section_by_index(enum dwarf_section_display_enum debug,
                                unsigned int shndx, void *file);
void free_debug_section(enum dwarf_section_display_enum debug);

#endif
