// DWARF codes and the per-unit records shared by the DWARF displays.
#ifndef OBJWERK_DWARF_INTERNAL_H
#define OBJWERK_DWARF_INTERNAL_H

#include "dwarf.h"

enum
{
  FLAG_DEBUG_LINES_RAW = 1,
  FLAG_DEBUG_LINES_DECODED = 2
};

/// num_debug_info_entries once collecting failed for the current input.
const unsigned int DEBUG_INFO_UNAVAILABLE = 0xffffffffu;

enum dwarf_tag_code
{
  DW_TAG_entry_point = 0x03,
  DW_TAG_compile_unit = 0x11,
  DW_TAG_subprogram = 0x2e
};

enum dwarf_at_code
{
  DW_AT_location = 0x02,
  DW_AT_ordering = 0x09,
  DW_AT_low_pc = 0x11,
  DW_AT_language = 0x13,
  DW_AT_visibility = 0x17,
  DW_AT_import = 0x18,
  DW_AT_string_length = 0x19,
  DW_AT_inline = 0x20,
  DW_AT_lower_bound = 0x22,
  DW_AT_return_addr = 0x2a,
  DW_AT_upper_bound = 0x2f,
  DW_AT_accessibility = 0x32,
  DW_AT_calling_convention = 0x36,
  DW_AT_data_member_location = 0x38,
  DW_AT_encoding = 0x3e,
  DW_AT_frame_base = 0x40,
  DW_AT_identifier_case = 0x42,
  DW_AT_segment = 0x46,
  DW_AT_static_link = 0x48,
  DW_AT_use_location = 0x4a,
  DW_AT_virtuality = 0x4c,
  DW_AT_vtable_elem_location = 0x4d,
  DW_AT_allocated = 0x4e,
  DW_AT_associated = 0x4f,
  DW_AT_data_location = 0x50,
  DW_AT_byte_stride = 0x51,
  DW_AT_ranges = 0x55,
  DW_AT_MIPS_fde = 0x2001,
  DW_AT_GNU_call_site_value = 0x2111,
  DW_AT_GNU_call_site_data_value = 0x2112,
  DW_AT_GNU_call_site_target = 0x2113,
  DW_AT_GNU_call_site_target_clobbered = 0x2114,
  DW_AT_GNU_ranges_base = 0x2132,
  DW_AT_GNU_addr_base = 0x2133
};

enum dwarf_form
{
  DW_FORM_addr = 0x01,
  DW_FORM_block2 = 0x03,
  DW_FORM_block4 = 0x04,
  DW_FORM_data2 = 0x05,
  DW_FORM_data4 = 0x06,
  DW_FORM_data8 = 0x07,
  DW_FORM_string = 0x08,
  DW_FORM_block = 0x09,
  DW_FORM_block1 = 0x0a,
  DW_FORM_data1 = 0x0b,
  DW_FORM_flag = 0x0c,
  DW_FORM_sdata = 0x0d,
  DW_FORM_strp = 0x0e,
  DW_FORM_udata = 0x0f,
  DW_FORM_ref_addr = 0x10,
  DW_FORM_ref1 = 0x11,
  DW_FORM_ref2 = 0x12,
  DW_FORM_ref4 = 0x13,
  DW_FORM_ref8 = 0x14,
  DW_FORM_ref_udata = 0x15,
  DW_FORM_indirect = 0x16,
  DW_FORM_sec_offset = 0x17,
  DW_FORM_exprloc = 0x18,
  DW_FORM_flag_present = 0x19,
  DW_FORM_ref_sig8 = 0x20,
  DW_FORM_implicit_const = 0x21,
  DW_FORM_GNU_addr_index = 0x1f01,
  DW_FORM_GNU_str_index = 0x1f02,
  DW_FORM_GNU_ref_alt = 0x1f20,
  DW_FORM_GNU_strp_alt = 0x1f21
};

/// What the location, range, address and name displays need of a
/// compilation unit.
struct debug_info
{
  unsigned int pointer_size;
  unsigned int offset_size;
  int dwarf_version;
  dwarf_vma cu_offset;
  dwarf_vma base_address;
  dwarf_vma addr_base;
  dwarf_vma ranges_base;
  dwarf_vma *loc_offsets;
  int *have_frame_base;
  unsigned int num_loc_offsets;
  unsigned int max_loc_offsets;
  dwarf_vma *range_lists;
  unsigned int num_range_lists;
  unsigned int max_range_lists;
};

extern debug_info *debug_information;
extern unsigned int num_debug_info_entries;

dwarf_vma read_uleb128(const unsigned char *data, unsigned int *length_return,
                       const unsigned char *end);
dwarf_signed_vma read_sleb128(const unsigned char *data,
                              unsigned int *length_return,
                              const unsigned char *end);
/// Reads `amount` bytes at `p` and advances past them; a field that would
/// cross `end` reads what is left (0 when nothing is).
dwarf_vma safe_byte_get(const unsigned char *&p, unsigned int amount,
                        const unsigned char *end);

/// Reads a ULEB128 (SLEB128) value at `p`, bounded by `end`, and moves
/// past it.
inline dwarf_vma get_uleb(const unsigned char *&p, const unsigned char *end)
{
  unsigned int n;
  dwarf_vma v = read_uleb128(p, &n, end);
  p += n;
  return v;
}
inline dwarf_signed_vma get_sleb(const unsigned char *&p,
                                 const unsigned char *end)
{
  unsigned int n;
  dwarf_signed_vma v = read_sleb128(p, &n, end);
  p += n;
  return v;
}

/// The register-name table chosen for the input (null when none is).
extern const char *const *dwarf_regnames;
extern unsigned int dwarf_regnames_count;

const unsigned char *
read_and_display_attr_value(unsigned long attribute, unsigned long form,
                            const unsigned char *data,
                            const unsigned char *end, dwarf_vma cu_offset,
                            dwarf_vma pointer_size, dwarf_vma offset_size,
                            int dwarf_version, debug_info *debug_info_p,
                            int do_loc, dwarf_section *section,
                            cu_tu_set *this_set);

/// Prints the location expression of `length` bytes at `data`; 1 when it
/// uses DW_OP_fbreg. A version of -1 means call-frame information.
int decode_location_expression(const unsigned char *data,
                               unsigned int pointer_size,
                               unsigned int offset_size, int dwarf_version,
                               dwarf_vma length, dwarf_vma cu_offset,
                               dwarf_section *section);

/// All ones in `size` bytes.
inline dwarf_vma all_ones(unsigned int size)
{
  return size >= 8 ? ~(dwarf_vma)0 : ((dwarf_vma)1 << (8 * size)) - 1;
}

// The displays of the other sections.
int display_debug_loc(dwarf_section *section, void *file);
int display_debug_ranges(dwarf_section *section, void *file);
int display_debug_addr(dwarf_section *section, void *file);
int display_debug_str(dwarf_section *section, void *file);
int display_debug_str_offsets(dwarf_section *section, void *file);
int display_debug_lines(dwarf_section *section, void *file);
int display_debug_frames(dwarf_section *section, void *file);
int display_debug_pubnames(dwarf_section *section, void *file);
int display_debug_aranges(dwarf_section *section, void *file);
int display_debug_macinfo(dwarf_section *section, void *file);
int display_debug_macro(dwarf_section *section, void *file);

#endif
