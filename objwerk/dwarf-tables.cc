// Name tables, address-range tables and macro information.
#include "dwarf-internal.h"

#include <cstring>
#include <string>

// The NUL-terminated string at `p`, cut at `end`; `p` moves past it.
static std::string get_string(const unsigned char *&p,
                              const unsigned char *end)
{
  // At the end the result is empty and `p` stays where it is.
  if (p >= end)
    return std::string();
  size_t n = strnlen((const char *)p, end - p);
  std::string s((const char *)p, n);
  // The NUL is stepped over only if it was found. "ab" with its NUL moves `p` by 3; without one
  // before `end`, `p` moves by 2 and stops at `end`.
  p += n < (size_t)(end - p) ? n + 1 : n;
  return s;
}

// The common start of a name or range set.
struct set_header
{
  // The length as stored, which does not count the length field itself and may be more than the
  // section holds. Use `end` for bounds.
  dwarf_vma length;
  // 4 or 8, the width of the section offsets in this set.
  unsigned int offset_size;
  unsigned int version;
  dwarf_vma info_offset;
  // The end of the set, cut to the section end.
  const unsigned char *end;
};

// Reads the header start at `p` (moved past it) and checks its unit
// offset against the `units` records.
static set_header read_set_header(const unsigned char *&p,
                                  const unsigned char *end,
                                  dwarf_section *section, unsigned int units)
{
  set_header h;
  h.length = safe_byte_get(p, 4, end);
  h.offset_size = 4;
  // This value is the mark of 64-bit DWARF, and the real length follows in 8 bytes.
  if (h.length == 0xffffffff)
  {
    h.length = safe_byte_get(p, 8, end);
    h.offset_size = 8;
  }
  // Worked out after the length field has been read, because the length counts from there. A
  // length of 0 therefore still gives an end beyond that field, and callers that go on from
  // `h.end` make progress.
  dwarf_vma avail = end - p;
  h.end = h.length > avail ? end : p + h.length;
  h.version = safe_byte_get(p, 2, end);
  h.info_offset = safe_byte_get(p, h.offset_size, end);
  // Without unit records there is nothing to compare with, and a warning for each set would say
  // nothing.
  if (units == 0)
    return h;
  for (unsigned int i = 0; i < units; i++)
    if (debug_information[i].cu_offset == h.info_offset)
      return h;
  // The mismatch is reported but not fatal; the caller gets the header and prints the set.
  warn(_(".debug_info offset of 0x%lx in %s section does not point to a CU "
         "header.\n"),
       (unsigned long)h.info_offset, section->name);
  return h;
}

int display_debug_pubnames(dwarf_section *section, void *file)
{
  // Static, so the warning appears once in a run, however many sets or files have another version.
  static bool version_warned;
  const unsigned char *start = section->start;
  const unsigned char *end = start + section->size;
  unsigned int units = load_debug_info(file);
  printf(_("Contents of the %s section:\n\n"), section->name);
  while (start < end)
  {
    const unsigned char *data = start;
    // `data` walks through the set while `start` stays at its beginning until the whole set is
    // done.
    set_header h = read_set_header(data, end, section, units);
    dwarf_vma length = h.length, info_offset = h.info_offset;
    unsigned int offset_size = h.offset_size, version = h.version;
    const unsigned char *set_end = h.end;
    dwarf_vma info_size = safe_byte_get(data, offset_size, end);
    if (version != 2 && version != 3)
    {
      if (!version_warned)
      {
        version_warned = true;
        warn(_("Only DWARF 2 and 3 pubnames are currently supported\n"));
      }
      // The length is enough to step over a set of unknown layout, so later sets are still
      // printed.
      start = set_end;
      continue;
    }
    printf(_("  Length:                              %ld\n"), (long)length);
    printf(_("  Version:                             %d\n"), version);
    printf(_("  Offset into .debug_info section:     0x%lx\n"),
           (unsigned long)info_offset);
    printf(_("  Size of area in .debug_info section: %ld\n"),
           (long)info_size);
    printf(_("\n    Offset\tName\n"));
    while (data < end)
    {
      dwarf_vma offset = safe_byte_get(data, offset_size, end);
      // An offset of 0 ends the list and has no name after it.
      if (offset == 0)
        break;
      std::string name = get_string(data, end);
      printf("    %-6lx\t%s\n", (unsigned long)offset, name.c_str());
    }
    // Goes on from the end given by the header and not from where the reading stopped, so padding
    // after the last name does no harm.
    start = set_end;
  }
  printf("\n");
  return 1;
}

int display_debug_aranges(dwarf_section *section, void *file)
{
  const unsigned char *start = section->start;
  const unsigned char *end = start + section->size;
  printf(_("Contents of the %s section:\n\n"), section->name);
  unsigned int units = load_debug_info(file);
  while (start < end)
  {
    const unsigned char *data = start;
    set_header h = read_set_header(data, end, section, units);
    dwarf_vma length = h.length, info_offset = h.info_offset;
    unsigned int version = h.version;
    const unsigned char *set_end = h.end;
    unsigned int address_size = safe_byte_get(data, 1, end);
    unsigned int segment_size = safe_byte_get(data, 1, end);
    if (version != 2 && version != 3)
    {
      warn(_("Only DWARF 2 and 3 aranges are currently supported.\n"));
      // Another version ends the whole section here, unlike in display_debug_pubnames, where just
      // the set is skipped.
      break;
    }
    printf(_("  Length:                   %ld\n"), (long)length);
    printf(_("  Version:                  %d\n"), version);
    printf(_("  Offset into .debug_info:  0x%lx\n"),
           (unsigned long)info_offset);
    printf(_("  Pointer Size:             %d\n"), address_size);
    printf(_("  Segment Size:             %d\n"), segment_size);
    // The width of each of the two columns read below.
    unsigned int t = address_size + segment_size;
    // Has to be caught before the rounding below, which divides by 2 * t. The power of two test
    // would let 0 through.
    if (t == 0)
    {
      error(_("Invalid address size in %s section!\n"), section->name);
      break;
    }
    // A power of two has a single bit set, so t & (t - 1) is 0: 8 & 7 is 0, but 12 & 11 is 8.
    if (t & (t - 1))
    {
      warn(_("Pointer size + Segment size is not a power of two.\n"));
      break;
    }
    printf(t > 4 ? _("\n    Address            Length\n")
                 : _("\n    Address    Length\n"));
    dwarf_vma header = data - start;
    // The pairs start at a multiple of their own size, counted from the start of the set. A
    // 12-byte header with t = 8 gives (12 + 15) / 16 * 16 = 16, so 4 bytes of padding are skipped.
    dwarf_vma first = (header + 2 * t - 1) / (2 * t) * (2 * t);
    // Rounding up can lead past the end of a short set. The test keeps the subtraction in the loop
    // from going negative.
    if (first < (dwarf_vma)(set_end - start))
    {
      const unsigned char *p = start + first;
      // Runs to the end of the set, so the closing pair of zeros is printed like the others.
      while ((size_t)(set_end - p) >= 2 * (size_t)t)
      {
        dwarf_vma address = safe_byte_get(p, t, set_end);
        dwarf_vma len = safe_byte_get(p, t, set_end);
        printf("    ");
        print_dwarf_vma(address, t);
        print_dwarf_vma(len, t);
        printf("\n");
      }
    }
    start = set_end;
  }
  printf("\n");
  return 1;
}

int display_debug_macinfo(dwarf_section *section, void *)
{
  const unsigned char *p = section->start;
  const unsigned char *end = p + section->size;
  printf(_("Contents of the %s section:\n\n"), section->name);
  while (p < end)
  {
    unsigned int type = *p++;
    unsigned int line, file;
    std::string text;
    switch (type)
    {
    case 1:
    case 2:
      // The line number is stored before the text, and both calls move `p`, so their order
      // matters.
      line = get_uleb(p, end);
      text = get_string(p, end);
      printf(type == 1 ? _(" DW_MACINFO_define - lineno : %d macro : %s\n")
                       : _(" DW_MACINFO_undef - lineno : %d macro : %s\n"),
             line, text.c_str());
      break;
    case 3:
      line = get_uleb(p, end);
      file = get_uleb(p, end);
      printf(_(" DW_MACINFO_start_file - lineno: %d filenum: %d\n"), line,
             file);
      break;
    case 4:
      printf(_(" DW_MACINFO_end_file\n"));
      break;
    case 0xff:
      line = get_uleb(p, end);
      text = get_string(p, end);
      printf(_(" DW_MACINFO_vendor_ext - constant : %d string : %s\n"), line,
             text.c_str());
      break;
    // The zero byte that ends the entries of one unit also comes here. Nothing is printed, and the
    // next byte is taken as the type of a new entry.
    default:
      break;
    }
  }
  return 1;
}

// The directory and name of file `fileidx` of the line program at
// `offset` of .debug_line; false when they cannot be found.
static bool get_line_filename_and_dirname(dwarf_vma offset, dwarf_vma fileidx,
                                          std::string *dir, std::string *name)
{
  // Works on the section already in memory, so display_debug_macro has to load .debug_line before.
  // Files are numbered from 1, and 0 is turned down.
  dwarf_section *section = &debug_displays[line].section;
  if (section->start == NULL || offset >= section->size || fileidx == 0)
    return false;
  const unsigned char *end = section->start + section->size;
  const unsigned char *hdrptr = section->start + offset;
  dwarf_vma length = safe_byte_get(hdrptr, 4, end);
  unsigned int offset_size = 4;
  if (length == 0xffffffff)
  {
    length = safe_byte_get(hdrptr, 8, end);
    offset_size = 8;
  }
  if (length > (dwarf_vma)(end - hdrptr))
    return false;
  unsigned int version = safe_byte_get(hdrptr, 2, end);
  // The fields read below are laid out as in these versions.
  if (version != 2 && version != 3 && version != 4)
    return false;
  safe_byte_get(hdrptr, offset_size, end); // header length
  // Four one-byte fields are skipped. Version 4 has a fifth, the maximum number of operations per
  // instruction.
  hdrptr += version >= 4 ? 5 : 4;          // up to the line range
  if (hdrptr >= end)
    return false;
  unsigned int opcode_base = *hdrptr++;
  // The opcode length table has one byte for each standard opcode, `opcode_base` - 1 in all: 13
  // means 12 bytes. The case of 0 is kept apart because the unsigned subtraction would wrap.
  if (opcode_base > 0 && (dwarf_vma)(end - hdrptr) < opcode_base - 1)
    return false;
  hdrptr += opcode_base ? opcode_base - 1 : 0;
  // The directory number is not known until the file entry is read, so the start of the table is
  // kept for a second walk.
  const unsigned char *dirtable = hdrptr;
  while (hdrptr < end && *hdrptr != 0)
    get_string(hdrptr, end);
  if (hdrptr >= end)
    return false;
  // Steps over the empty string that ends the directory table. The file table follows.
  hdrptr++;
  // Entries have no fixed size, so those before the wanted one must be read: a name, then
  // directory, time and length as LEB128 numbers. File 3 means passing over two.
  for (dwarf_vma i = 1; i < fileidx; i++)
  {
    // An empty name ends the table, so the number was too high.
    if (hdrptr >= end || *hdrptr == 0)
      return false;
    get_string(hdrptr, end);
    get_uleb(hdrptr, end);
    get_uleb(hdrptr, end);
    get_uleb(hdrptr, end);
  }
  if (hdrptr >= end || *hdrptr == 0)
    return false;
  *name = get_string(hdrptr, end);
  dwarf_vma diridx = get_uleb(hdrptr, end);
  // Directory 0 is the one of the compilation and is not in the table. The empty result makes the
  // caller print the name alone.
  if (diridx == 0)
  {
    dir->clear();
    return true;
  }
  // `name` is already set at this point, so it may have changed even if the result is false.
  for (dwarf_vma i = 1; i < diridx; i++)
  {
    if (dirtable >= end || *dirtable == 0)
      return false;
    get_string(dirtable, end);
  }
  if (dirtable >= end || *dirtable == 0)
    return false;
  *dir = get_string(dirtable, end);
  return true;
}

int display_debug_macro(dwarf_section *section, void *file)
{
  const unsigned char *start = section->start;
  const unsigned char *end = start + section->size;
  // The strings are needed for the indirect define and undef entries, the line table for the file
  // names.
  load_debug_section(str, file);
  load_debug_section(line, file);
  printf(_("Contents of the %s section:\n\n"), section->name);
  if (section->size == 0)
    return 1;
  const unsigned char *curr = start;
  while (curr < end)
  {
    unsigned long unit_offset = curr - start;
    unsigned int version = safe_byte_get(curr, 2, end);
    if (version != 4)
    {
      error(_("Only Ostrel extension to DWARF 4 of %s is currently "
              "supported.\n"),
            section->name);
      return 0;
    }
    unsigned int flags = safe_byte_get(curr, 1, end);
    // Bit 0 of the flags selects 8-byte offsets, bit 1 says that a line table offset follows, and
    // bit 2 that a table of extra opcodes does.
    unsigned int offset_size = (flags & 1) ? 8 : 4;
    printf(_("  Offset:                      0x%lx\n"), unit_offset);
    printf(_("  Version:                     %d\n"), version);
    printf(_("  Offset size:                 %d\n"), offset_size);
    bool have_line = flags & 2;
    dwarf_vma line_offset = 0;
    if (have_line)
    {
      line_offset = safe_byte_get(curr, offset_size, end);
      printf(_("  Offset into .debug_line:     0x%lx\n"),
             (unsigned long)line_offset);
    }
    // For each opcode described by this unit, the place of its description. It is set up afresh
    // for each unit, and since an opcode is one byte, 256 entries cover every index.
    const unsigned char *extended_ops[256] = {};
    if (flags & 4)
    {
      if (curr >= end)
      {
        error(_(".debug_macro section not zero terminated\n"));
        return 0;
      }
      unsigned int count = *curr++;
      if (count)
      {
        printf(_("  Extension opcode arguments:\n"));
        for (unsigned int i = 0; i < count; i++)
        {
          unsigned int op = safe_byte_get(curr, 1, end);
          // Stored before the argument count is read, so that later use can read count and forms
          // again from the start.
          extended_ops[op] = curr;
          dwarf_vma nargs = get_uleb(curr, end);
          if (nargs == 0)
          {
            printf(_("    DW_MACRO_GNU_%02x has no arguments\n"), op);
            continue;
          }
          printf(_("    DW_MACRO_GNU_%02x arguments: "), op);
          for (dwarf_vma n = 0; n < nargs; n++)
          {
            unsigned int form = safe_byte_get(curr, 1, end);
            printf("%s", get_FORM_name(form));
            // An operand whose form is not accepted here could not be stepped over later, so the
            // dump ends.
            if (!((form >= DW_FORM_block2 && form <= DW_FORM_udata)
                  || form == DW_FORM_sec_offset))
            {
              error(_("Invalid extension opcode form %s\n"),
                    get_FORM_name(form));
              return 0;
            }
            printf(n + 1 < nargs ? ", " : "\n");
          }
        }
      }
    }
    printf("\n");
    // The loop below reads its opcode without a test. This check covers the first round, and the
    // one at the end of the loop covers the others.
    if (curr >= end)
    {
      error(_(".debug_macro section not zero terminated\n"));
      return 0;
    }
    for (;;)
    {
      unsigned int op = *curr++;
      if (op == 0)
        break;
      unsigned int lineno, fileidx;
      std::string text;
      dwarf_vma offset;
      switch (op)
      {
      case 1:
      case 2:
        lineno = get_uleb(curr, end);
        text = get_string(curr, end);
        printf(op == 1
                 ? _(" DW_MACRO_GNU_define - lineno : %d macro : %s\n")
                 : _(" DW_MACRO_GNU_undef - lineno : %d macro : %s\n"),
               lineno, text.c_str());
        break;
      case 3:
      {
        lineno = get_uleb(curr, end);
        fileidx = get_uleb(curr, end);
        std::string dir, name;
        if (!have_line)
          error(_("DW_MACRO_GNU_start_file used, but no .debug_line offset "
                  "provided.\n"));
        // Without a line table offset, or if the file is not found, the bare file number is
        // printed.
        if (have_line
            && get_line_filename_and_dirname(line_offset, fileidx, &dir,
                                             &name))
          printf(_(" DW_MACRO_GNU_start_file - lineno: %d filenum: %d "
                   "filename: %s%s%s\n"),
                 lineno, fileidx, dir.c_str(), dir.empty() ? "" : "/",
                 name.c_str());
        else
          printf(_(" DW_MACRO_GNU_start_file - lineno: %d filenum: %d\n"),
                 lineno, fileidx);
        break;
      }
      case 4:
        printf(_(" DW_MACRO_GNU_end_file\n"));
        break;
      case 5:
      case 6:
        lineno = get_uleb(curr, end);
        offset = safe_byte_get(curr, offset_size, end);
        printf(op == 5 ? _(" DW_MACRO_GNU_define_indirect - lineno : %d "
                           "macro : %s\n")
                       : _(" DW_MACRO_GNU_undef_indirect - lineno : %d "
                           "macro : %s\n"),
               lineno, fetch_indirect_string(offset));
        break;
      // The included unit is named by its offset and not followed.
      case 7:
        offset = safe_byte_get(curr, offset_size, end);
        printf(_(" DW_MACRO_GNU_transparent_include - offset : 0x%lx\n"),
               (unsigned long)offset);
        break;
      // The string is in a different, supplementary file, so its offset is printed instead of the
      // text.
      case 8:
      case 9:
        lineno = get_uleb(curr, end);
        offset = safe_byte_get(curr, offset_size, end);
        printf(op == 8 ? _(" DW_MACRO_GNU_define_indirect_alt - lineno : %d "
                           "macro offset : 0x%lx\n")
                       : _(" DW_MACRO_GNU_undef_indirect_alt - lineno : %d "
                           "macro offset : 0x%lx\n"),
               lineno, (unsigned long)offset);
        break;
      case 10:
        offset = safe_byte_get(curr, offset_size, end);
        printf(_(" DW_MACRO_GNU_transparent_include_alt - offset : 0x%lx\n"),
               (unsigned long)offset);
        break;
      default:
      {
        // An opcode that is neither built in nor described by the unit has an unknown length, so
        // nothing after it can be read.
        if (extended_ops[op] == NULL)
        {
          error(_(" Unknown macro opcode %02x seen\n"), op);
          return 0;
        }
        // Two cursors run side by side: `desc` over the forms in the description and `curr` over
        // the operand values of this entry.
        const unsigned char *desc = extended_ops[op];
        dwarf_vma nargs = get_uleb(desc, end);
        if (nargs == 0)
        {
          printf(_(" DW_MACRO_GNU_%02x\n"), op);
          break;
        }
        printf(_(" DW_MACRO_GNU_%02x -"), op);
        for (dwarf_vma n = 0; n < nargs; n++)
        {
          unsigned int form = safe_byte_get(desc, 1, end);
          curr = read_and_display_attr_value(0, form, curr, end, 0, 0,
                                             offset_size, 4, NULL, 0, NULL,
                                             NULL);
          if (n + 1 < nargs)
            printf(",");
        }
        printf("\n");
        break;
      }
      }
      if (curr >= end)
      {
        error(_(".debug_macro section not zero terminated\n"));
        return 0;
      }
    }
    // A terminator as the very last byte ends the dump normally. Otherwise another unit with its
    // own header follows.
    if (curr >= end)
      break;
    printf("\n");
  }
  printf("\n");
  return 1;
}
