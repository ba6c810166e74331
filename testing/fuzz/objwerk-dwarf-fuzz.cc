// Fuzz target of the DWARF display's readers: unit and abbreviation
// sections, package indexes and the symbol index, in both byte orders;
// line programs, call frames, location and range lists, address, name,
// range and macro tables.
//
// Input: one control byte (bit 0 big-endian, bits 1-2 which unit reader,
// bits 3-5 a later display instead, bit 6 interpreted frames, bit 7
// 4-byte addresses), a two-byte abbreviation size, the abbreviation
// bytes, then the rest. The list displays take a two-byte unit size, the
// units, then the lists.
#include "dwarf.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
  std::vector<unsigned char> section_bytes[max];

  void put(dwarf_section_display_enum id, const uint8_t *data, size_t size)
  {
    section_bytes[id].assign(data, data + size);
  }
}

int load_debug_section(enum dwarf_section_display_enum debug, void *)
{
  dwarf_section *s = &debug_displays[debug].section;
  if (s->start != NULL)
    return 1;
  if (section_bytes[debug].empty())
    return 0;
  s->name = s->uncompressed_name;
  s->size = section_bytes[debug].size();
  s->start = static_cast<unsigned char *>(malloc(s->size));
  memcpy(s->start, section_bytes[debug].data(), s->size);
  return 1;
}

int load_debug_section_by_index(enum dwarf_section_display_enum, unsigned int,
                                void *)
{
  return 0;
}

void free_debug_section(enum dwarf_section_display_enum debug)
{
  dwarf_section *s = &debug_displays[debug].section;
  free(s->start);
  s->start = NULL;
  s->size = 0;
  s->address = 0;
}

static void show(dwarf_section_display_enum id)
{
  dwarf_section_display &d = debug_displays[id];
  if (load_debug_section(id, NULL))
    d.display(&d.section, NULL);
}

// The displays after the unit readers; `kind` from the control byte.
static void run_later_display(int kind, const uint8_t *data, size_t size,
                              size_t abbrev_size)
{
  switch (kind)
  {
  case 1:
    put(line, data, size);
    put(line_dwo, data, size);
    do_debug_lines = 3;
    show(line);
    show(line_dwo);
    break;
  case 2:
    put(frame, data, size);
    put(eh_frame, data, size);
    show(frame);
    show(eh_frame);
    break;
  case 3:
  {
    put(abbrev, data, abbrev_size);
    data += abbrev_size;
    size -= abbrev_size;
    size_t info_size = size >= 2 ? (data[0] | data[1] << 8) : 0;
    data += size >= 2 ? 2 : size;
    size -= size >= 2 ? 2 : size;
    if (info_size > size)
      info_size = size;
    put(info, data, info_size);
    for (dwarf_section_display_enum id : {loc, loc_dwo, ranges, debug_addr})
      put(id, data + info_size, size - info_size);
    for (dwarf_section_display_enum id : {loc, loc_dwo, ranges, debug_addr})
      show(id);
    break;
  }
  default:
    for (dwarf_section_display_enum id :
         {aranges, pubnames, macinfo, macro, line, str})
      put(id, data, size);
    for (dwarf_section_display_enum id : {aranges, pubnames, macinfo, macro})
      show(id);
    break;
  }
  free_debug_memory();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  // The listings are not wanted; warnings go to standard error, where
  // the fuzzer reports too.
  static bool quiet = freopen("/dev/null", "w", stdout) != NULL;
  (void)quiet;
  program_name = "objwerk-dwarf-fuzz";
  if (size < 3)
    return 0;
  int control = data[0];
  size_t abbrev_size = data[1] | data[2] << 8;
  data += 3;
  size -= 3;
  if (abbrev_size > size)
    abbrev_size = size;
  byte_get = (control & 1) ? byte_get_big_endian : byte_get_little_endian;
  eh_addr_size = 8;
  for (auto &b : section_bytes)
    b.clear();
  if (int kind = (control >> 3) & 7)
  {
    dwarf_select_sections_all();
    do_debug_frames_interp = (control >> 6) & 1;
    eh_addr_size = (control & 0x80) ? 4 : 8;
    if (control & 0x80)
      init_dwarf_regnames_i386();
    else
      init_dwarf_regnames_x86_64();
    run_later_display(kind, data, size, abbrev_size);
    return 0;
  }

  dwarf_section_display_enum target;
  switch ((control >> 1) & 3)
  {
  case 0:
    target = info;
    put(abbrev, data, abbrev_size);
    break;
  case 1:
    target = types;
    put(abbrev, data, abbrev_size);
    break;
  case 2:
    // A package: its index precedes the units.
    target = info_dwo;
    put(abbrev_dwo, data, abbrev_size);
    put(dbgbundle_cu_index, data, abbrev_size);
    break;
  default:
    target = gdb_index;
    break;
  }
  put(target, data + abbrev_size, size - abbrev_size);
  put(str, data, size);

  dwarf_select_sections_all();
  dwarf_section_display &d = debug_displays[target];
  if (load_debug_section(target, NULL))
  {
    d.section.name = d.section.uncompressed_name;
    d.display(&d.section, NULL);
  }
  if (target == info_dwo && load_debug_section(dbgbundle_cu_index, NULL))
    debug_displays[dbgbundle_cu_index].display(
      &debug_displays[dbgbundle_cu_index].section, NULL);
  if (target != gdb_index && load_debug_section(abbrev, NULL))
    debug_displays[abbrev].display(&debug_displays[abbrev].section, NULL);
  // The records the later displays use.
  load_debug_info(NULL);
  free_debug_memory();
  return 0;
}
