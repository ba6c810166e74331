// The DWARF display: registry, selection, helpers, debugging information
// and abbreviations, the symbol index and split-DWARF package indexes.
#define HAVE_DECL_BASENAME 1
#include "dwarf.h"
#include "dwarf-internal.h"

#include <libiberty.h>

#include <cinttypes>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" {
// libiberty's name tables; no header of it is installed.
const char *get_DW_TAG_name(unsigned int tag);
const char *get_DW_AT_name(unsigned int attr);
const char *get_DW_FORM_name(unsigned int form);
}

// Each selection flag is a plain int so that the registry at the end can point at it. Zero leaves
// a kind of section out, and the selection functions below set the flags. do_debug_lines alone
// holds bits, since the raw and the decoded line display can be wanted together.
int do_debug_info, do_debug_abbrevs, do_debug_lines;
int do_debug_pubnames, do_debug_pubtypes, do_debug_aranges;
int do_debug_ranges, do_debug_frames, do_debug_frames_interp;
int do_debug_macinfo, do_debug_str, do_debug_loc, do_gdb_index;
int do_trace_info, do_trace_abbrevs, do_trace_aranges;
int do_debug_addr, do_debug_cu_index;
// Depth limit for printed DIEs. -1 means no limit; otherwise a DIE is printed when its level is
// below the value, so 1 shows just the top DIE of each unit. DIEs below the limit are still
// parsed.
int dwarf_cutoff_level = -1;
// Section offset of the DIE where printing begins. Zero means print from the start; any other
// value also suppresses the section and unit headings and makes the walk return once it has left
// the sibling level of that DIE.
unsigned long dwarf_start_die;
int dwarf_check;
// Byte size that size_of_encoded_value gives for encodings without a fixed width. It has to be set
// before get_encoded_value meets such an encoding, because the value read depends on it.
unsigned int eh_addr_size;

// One record per unit, in section order, so that the unit counter of process_debug_info is also
// the index here. The first walk that needs location or range data fills it, and
// free_debug_information releases it.
debug_info *debug_information;
// Has three states: zero while nothing has been collected, DEBUG_INFO_UNAVAILABLE after
// load_debug_info failed, else the number of usable records. The tests for zero in this code mean
// that the current walk is the collecting one.
unsigned int num_debug_info_entries;
// Records allocated for the current input (their arrays are freed with
// them even when collecting did not finish).
static unsigned int alloc_num_debug_info_entries;

// Set once DW_AT_frame_base has been read and cleared at each subprogram or entry point DIE. It is
// stored beside each location list offset, and it decides whether an expression gets the note
// about a missing frame base.
static int have_frame_base;
// Nonzero while the attributes of a compile unit DIE are read, so that the DW_AT_low_pc of the
// unit, and not that of a function inside it, becomes the base address.
static int need_base_address;
// Stops the end-of-siblings warning after three messages. The count runs across units and sections
// and is not cleared by free_debug_memory.
static int bogus_eos_warnings;

// Null until one of the init functions chooses a table. An entry inside a table may be null too,
// and regname treats both cases as a register without a name.
const char *const *dwarf_regnames;
unsigned int dwarf_regnames_count;

// ------------------------------------------------------------- helpers

void *cmalloc(size_t nmemb, size_t size)
{
  // The limit is found by division because the product itself could wrap. For a size of 8 and a
  // 64-bit size_t, counts from 2^61 - 1 upwards are refused. Testing for size zero first keeps the
  // division valid.
  if (size == 0 || nmemb >= SIZE_MAX / size)
    return NULL;
  return malloc(nmemb * size);
}

// Differs from cmalloc in that xmalloc ends the program when memory runs out, so a null result
// means that the size was zero or the product too large.
void *xcmalloc(size_t nmemb, size_t size)
{
  if (size == 0 || nmemb >= SIZE_MAX / size)
    return NULL;
  return xmalloc(nmemb * size);
}

// A refused size gives null and leaves the old block allocated and unchanged. A block that was
// moved makes earlier pointers into it invalid.
void *xcrealloc(void *ptr, size_t nmemb, size_t size)
{
  if (size == 0 || nmemb >= SIZE_MAX / size)
    return NULL;
  return xrealloc(ptr, nmemb * size);
}

// Decodes a LEB128 number: seven value bits per byte, lowest group first, with the top bit set on
// each byte but the last. The bytes 0x80 0x01 give 0 + (1 << 7) = 128. Reading stops at end, so
// empty input yields 0 with a length of 0, and a cut number yields the bits present.
dwarf_vma read_leb128(const unsigned char *data, unsigned int *length_return,
                      bool sign, const unsigned char *end)
{
  dwarf_vma result = 0;
  unsigned int num_read = 0;
  unsigned int shift = 0;
  unsigned char byte = 0;
  while (data < end)
  {
    byte = *data++;
    num_read++;
    // Shifting a 64-bit value by 64 or more is undefined, so bits beyond the value are dropped.
    // Their bytes are still consumed, which leaves the caller positioned after the whole number
    // however long its encoding is.
    if (shift < 64)
      result |= ((dwarf_vma)(byte & 0x7f)) << shift;
    shift += 7;
    if ((byte & 0x80) == 0)
      break;
  }
  // Callers that need just the value, such as the DW_AT_import lookup, pass null here.
  if (length_return != NULL)
    *length_return = num_read;
  // Extends the sign from bit 6 of the last byte. The single byte 0x7f gives 0x7f with shift 7,
  // and or-ing in -(1 << 7) sets the bits above, which makes -1. With shift at 64 or more there
  // are no bits left to fill.
  if (sign && shift < 64 && num_read > 0 && (byte & 0x40))
    result |= -((dwarf_vma)1 << shift);
  return result;
}

dwarf_vma read_uleb128(const unsigned char *data, unsigned int *length_return,
                       const unsigned char *end)
{
  return read_leb128(data, length_return, false, end);
}

dwarf_signed_vma read_sleb128(const unsigned char *data,
                              unsigned int *length_return,
                              const unsigned char *end)
{
  return (dwarf_signed_vma)read_leb128(data, length_return, true, end);
}

// Reads a field in the byte order that byte_get stands for and moves p past it. If fewer bytes
// remain than asked for, the value comes from those and p ends at end, so a run of reads on cut
// data stops there and yields zeros afterwards.
dwarf_vma safe_byte_get(const unsigned char *&p, unsigned int amount,
                        const unsigned char *end)
{
  unsigned int avail = 0;
  if (p < end)
    avail = (size_t)(end - p) < amount ? (unsigned)(end - p) : amount;
  // Fields wider than a value keep their first eight bytes.
  dwarf_vma v = avail ? byte_get(p, avail > 8 ? 8 : avail) : 0;
  // The step is the number of bytes present, not the number decoded, so a field wider than eight
  // bytes is skipped in full although its tail does not reach the value.
  p += avail;
  return v;
}

// Formats into a ring of 16 static buffers, which lets one printf use several results at once. The
// text stays valid until 16 further calls have been made, so it must not be kept for longer.
const char *dwarf_vmatoa_1(const char *fmtch, dwarf_vma value,
                           unsigned num_bytes)
{
  static int buf_pos = 0;
  static struct
  {
    char place[64];
  } buf[16];
  char *ret = buf[buf_pos++].place;
  buf_pos %= 16;
  if (num_bytes)
  {
    // Sixteen digits are written and the pointer is moved past the unwanted leading ones. For
    // value 0x1234 and 4 bytes the text is 0000000000001234 and the result starts 16 - 8 = 8
    // digits in, giving 00001234. Digits above the wanted width are lost.
    if (num_bytes > 8)
      num_bytes = 8;
    snprintf(ret, 64, "%016" PRIx64, value);
    return ret + (16 - 2 * num_bytes);
  }
  // Builds the format from the conversion letters, so "x" becomes %lx. The eight bytes hold the
  // percent sign, the l, at most five characters of fmtch and the NUL.
  char fmt[8];
  snprintf(fmt, sizeof fmt, "%%l%s", fmtch);
  snprintf(ret, 64, fmt, value);
  return ret;
}

const char *dwarf_vmatoa(const char *fmtch, dwarf_vma value)
{
  return dwarf_vmatoa_1(fmtch, value, 0);
}

// Passes no conversion letters, so num_bytes must not be zero: the fixed-width branch is the one
// that does without them. A space follows the digits, which separates table columns.
void print_dwarf_vma(dwarf_vma value, unsigned num_bytes)
{
  printf("%s ", dwarf_vmatoa_1(NULL, value, num_bytes));
}

// Joins two 32-bit halves into one hexadecimal number. The low half is padded to eight digits when
// a high half precedes it: halves 0x1 and 0x2 give 100000002, where an unpadded low half would
// give 12. With a zero high half no leading zeros appear.
const char *dwarf_vmatoa64(dwarf_vma hvalue, dwarf_vma lvalue, char *buf,
                           unsigned int buf_len)
{
  if (hvalue == 0)
    snprintf(buf, buf_len, "%" PRIx64, lvalue);
  else
    snprintf(buf, buf_len, "%" PRIx64 "%08" PRIx64, hvalue, lvalue);
  return buf;
}

// Prints the length the data claims and then the bytes that exist before end, so the heading can
// show a larger count than the bytes that follow. The result is the position after the last byte
// printed.
const unsigned char *display_block(const unsigned char *data,
                                   dwarf_vma length, const unsigned char *end)
{
  printf(" %s byte block: ", dwarf_vmatoa("u", length));
  dwarf_vma maxlen = data < end ? (dwarf_vma)(end - data) : 0;
  if (length > maxlen)
    length = maxlen;
  while (length--)
    printf("%lx ", (unsigned long)*data++);
  return data;
}

// The low three bits of a DW_EH_PE encoding give the width: 2, 3 and 4 stand for two, four and
// eight bytes, and the rest falls back to eh_addr_size. The signed bit 0x08 is masked out, so 0x0b
// is four bytes wide like 0x03.
int size_of_encoded_value(int encoding)
{
  switch (encoding & 0x7)
  {
  case 2:
    return 2;
  case 3:
    return 4;
  case 4:
    return 8;
  default:
    return eh_addr_size;
  }
}

dwarf_vma get_encoded_value(const unsigned char *data, int encoding,
                            const dwarf_section *section,
                            const unsigned char *end)
{
  int size = size_of_encoded_value(encoding);
  // A value that does not fit before end reads as 0, which the caller cannot tell from a stored
  // zero. The position is the caller's to advance, by size_of_encoded_value.
  if (data >= end || (size_t)(end - data) < (size_t)size)
    return 0;
  dwarf_vma val;
  if (encoding & 0x08) // DW_EH_PE_signed
    val = byte_get_signed(data, size);
  else
    val = byte_get(data, size);
  // A pc-relative value counts from the address of the field itself, which is the section address
  // plus the field's offset. A field at offset 0x20 of a section at 0x1000 that holds -0x10 means
  // 0x1000 + 0x20 - 0x10 = 0x1010. Without a section the raw value is returned.
  if ((encoding & 0x70) == 0x10 && section != NULL) // DW_EH_PE_pcrel
    val += section->address + (data - section->start);
  return val;
}

// Gives the text at an offset of .debug_str, which has to be loaded before. Failures come back as
// a readable message and not as null, so the result can go straight to printf. A good result
// points into the section and lasts as long as its data.
const char *fetch_indirect_string(dwarf_vma offset)
{
  dwarf_section *section = &debug_displays[str].section;
  if (section->start == NULL)
    return _("<no .debug_str section>");
  // An offset below the section address wraps to a huge number here, so the single comparison with
  // the size catches both kinds of bad offset.
  offset -= section->address;
  if (offset >= section->size)
  {
    warn(_("DW_FORM_strp offset too big: %s\n"), dwarf_vmatoa("x", offset));
    return _("<offset is too big>");
  }
  const char *s = (const char *)section->start + offset;
  // The section need not end in a NUL.
  if (memchr(s, 0, section->size - offset) == NULL)
  {
    // Holds a terminated copy of an unterminated tail, cut to 255 characters. The buffer is
    // shared, so the next such string overwrites it.
    static char cut[256];
    size_t n = section->size - offset;
    if (n >= sizeof cut)
      n = sizeof cut - 1;
    memcpy(cut, s, n);
    cut[n] = 0;
    return cut;
  }
  return s;
}

// The library function takes an unsigned int, so a wider value is treated as unknown instead of
// being cut down to the number of some other tag.
const char *get_TAG_name(unsigned long tag)
{
  const char *name = tag <= UINT_MAX ? get_DW_TAG_name((unsigned)tag) : NULL;
  if (name == NULL)
  {
    // The text for an unknown value lives in a static buffer that the next unknown tag overwrites.
    // The attribute and form functions have buffers of their own, so one printf can show an
    // unknown attribute beside an unknown form.
    static char buffer[100];
    snprintf(buffer, sizeof buffer, _("Unknown TAG value: %lx"), tag);
    return buffer;
  }
  return name;
}

const char *get_AT_name(unsigned long attribute)
{
  // Zero is the attribute of the pair that closes an abbreviation's list, and display_debug_abbrev
  // prints that pair too, so it gets a text of its own.
  if (attribute == 0)
    return "DW_AT value: 0";
  // Two vendors use this number for different attributes, and the value alone cannot tell them
  // apart, so both names are shown.
  if (attribute == DW_AT_MIPS_fde)
    return "DW_AT_MIPS_fde or DW_AT_HP_unmodifiable";
  const char *name =
    attribute <= UINT_MAX ? get_DW_AT_name((unsigned)attribute) : NULL;
  if (name == NULL)
  {
    static char buffer[100];
    snprintf(buffer, sizeof buffer, _("Unknown AT value: %lx"), attribute);
    return buffer;
  }
  return name;
}

const char *get_FORM_name(unsigned long form)
{
  // Reached for the closing pair of an abbreviation, whose form is zero like its attribute.
  if (form == 0)
    return "DW_FORM value: 0";
  const char *name = form <= UINT_MAX ? get_DW_FORM_name((unsigned)form) : NULL;
  if (name == NULL)
  {
    static char buffer[100];
    snprintf(buffer, sizeof buffer, _("Unknown FORM value: %lx"), form);
    return buffer;
  }
  return name;
}

// -------------------------------------------------------- register names

static const char *const dwarf_regnames_i386[] = {
  "eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi", // 0 - 7
  "eip", "eflags", NULL,                                  // 8 - 10
  "st0", "st1", "st2", "st3", "st4", "st5", "st6", "st7", // 11 - 18
  NULL, NULL,                                             // 19 - 20
  "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", // 21 - 28
  "mm0", "mm1", "mm2", "mm3", "mm4", "mm5", "mm6", "mm7",         // 29 - 36
  "fcw", "fsw", "mxcsr",                                          // 37 - 39
  "es", "cs", "ss", "ds", "fs", "gs", NULL, NULL,                 // 40 - 47
  "tr", "ldtr",                                                   // 48 - 49
  NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,                 // 50 - 57
  NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,                 // 58 - 65
  NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,                 // 66 - 73
  NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,                 // 74 - 81
  NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,                 // 82 - 89
  NULL, NULL, NULL,                                               // 90 - 92
  "k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7"                  // 93 - 100
};

// Indexed by DWARF register number. The order is not that of the i386 table: number 1 is rdx here
// but ecx there. The null runs keep later names at their numbers, for example k0 at 118.
static const char *const dwarf_regnames_x86_64[] = {
  "rax", "rdx", "rcx", "rbx", "rsi", "rdi", "rbp", "rsp",
  "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15",
  "rip",
  "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7",
  "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15",
  "st0", "st1", "st2", "st3", "st4", "st5", "st6", "st7",
  "mm0", "mm1", "mm2", "mm3", "mm4", "mm5", "mm6", "mm7",
  "rflags",
  "es", "cs", "ss", "ds", "fs", "gs", NULL, NULL,
  "fs.base", "gs.base", NULL, NULL,
  "tr", "ldtr",
  "mxcsr", "fcw", "fsw",
  "xmm16", "xmm17", "xmm18", "xmm19", "xmm20", "xmm21", "xmm22", "xmm23",
  "xmm24", "xmm25", "xmm26", "xmm27", "xmm28", "xmm29", "xmm30", "xmm31",
  NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, // 83 - 90
  NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, // 91 - 98
  NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, // 99 - 106
  NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, // 107 - 114
  NULL, NULL, NULL,                               // 115 - 117
  "k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7"  // 118 - 125
};

// A name added or lost in the middle would shift the names after it to wrong register numbers. The
// totals catch such a change at compile time, though not two names that were swapped.
static_assert(sizeof dwarf_regnames_i386 / sizeof(char *) == 101,
              "the i386 table has 101 entries");
static_assert(sizeof dwarf_regnames_x86_64 / sizeof(char *) == 126,
              "the x86-64 table has 126 entries");

void init_dwarf_regnames_i386()
{
  dwarf_regnames = dwarf_regnames_i386;
  dwarf_regnames_count = sizeof dwarf_regnames_i386 / sizeof(char *);
}

void init_dwarf_regnames_x86_64()
{
  dwarf_regnames = dwarf_regnames_x86_64;
  dwarf_regnames_count = sizeof dwarf_regnames_x86_64 / sizeof(char *);
}

// Picks the register names by the ELF machine number. For other machines nothing is changed, so a
// table chosen by an earlier call stays in force.
void init_dwarf_regnames(unsigned int e_machine)
{
  switch (e_machine)
  {
  case 3: // EM_386
  case 6: // EM_486
    init_dwarf_regnames_i386();
    break;
  case 62:  // EM_X86_64
  case 180: // EM_L1OM
  case 181: // EM_K1OM
    init_dwarf_regnames_x86_64();
    break;
  default:
    break;
  }
}

// With row set the bare name is returned, as column headings need it; otherwise number and name
// are combined, so x86-64 register 6 gives r6 (rbp). Registers without a name give r and the
// number in both cases. The combined text is static and lasts until the next call that formats
// one.
const char *regname(unsigned int regno, int row)
{
  static char reg[64];
  if (dwarf_regnames && regno < dwarf_regnames_count
      && dwarf_regnames[regno] != NULL)
  {
    if (row)
      return dwarf_regnames[regno];
    snprintf(reg, sizeof reg, "r%d (%s)", regno, dwarf_regnames[regno]);
  }
  else
    snprintf(reg, sizeof reg, "r%d", regno);
  return reg;
}

// ------------------------------------------------------------ selection

void dwarf_select_sections_by_names(const char *names)
{
  // Ties an option name to the flag it sets. The value is or-ed in, not assigned, so rawline and
  // decodedline in one list both take effect.
  struct debug_dump_long_opts
  {
    const char *option;
    int *variable;
    int val;
  };
  // Matching is case sensitive: "Ranges" selects .debug_ranges, while "ranges" is another spelling
  // of "aranges". The entry with a null option ends the table and marks the unknown name for the
  // code after the search.
  static const debug_dump_long_opts opts_table[] = {
    {"Ranges", &do_debug_ranges, 1},
    {"abbrev", &do_debug_abbrevs, 1},
    {"addr", &do_debug_addr, 1},
    {"aranges", &do_debug_aranges, 1},
    {"cu_index", &do_debug_cu_index, 1},
    {"decodedline", &do_debug_lines, FLAG_DEBUG_LINES_DECODED},
    {"frames", &do_debug_frames, 1},
    {"frames-interp", &do_debug_frames_interp, 1},
    {"gdb_index", &do_gdb_index, 1},
    {"info", &do_debug_info, 1},
    {"line", &do_debug_lines, FLAG_DEBUG_LINES_RAW},
    {"loc", &do_debug_loc, 1},
    {"macro", &do_debug_macinfo, 1},
    {"pubnames", &do_debug_pubnames, 1},
    {"pubtypes", &do_debug_pubtypes, 1},
    {"ranges", &do_debug_aranges, 1},
    {"rawline", &do_debug_lines, FLAG_DEBUG_LINES_RAW},
    {"str", &do_debug_str, 1},
    {"trace_abbrev", &do_trace_abbrevs, 1},
    {"trace_aranges", &do_trace_aranges, 1},
    {"trace_info", &do_trace_info, 1},
    {NULL, NULL, 0}};

  // Walks a comma-separated list such as "info,line". Each round handles one name and leaves p on
  // the comma or on the final NUL.
  const char *p = names;
  while (*p)
  {
    const debug_dump_long_opts *entry;
    for (entry = opts_table; entry->option; entry++)
    {
      // A name must be followed by a comma or the end of the list to match. Without that test
      // "frames-interp" would be taken for "frames", which comes first in the table.
      size_t len = strlen(entry->option);
      if (strncmp(p, entry->option, len) == 0
          && (p[len] == ',' || p[len] == '\0'))
      {
        *entry->variable |= entry->val;
        // The registry entries of the frame sections look at do_debug_frames alone, so asking for
        // the interpreted form has to turn that flag on as well.
        if (do_debug_frames_interp)
          do_debug_frames = 1;
        p += len;
        break;
      }
    }
    if (entry->option == NULL)
    {
      // An unknown name is reported and skipped up to the next comma, so the names after it still
      // count.
      warn(_("Unrecognized debug option '%s'\n"), p);
      p = strchr(p, ',');
      if (p == NULL)
        break;
    }
    if (*p == ',')
      p++;
  }
}

// The one-letter form of the selection. An unknown letter causes a warning and the rest of the
// string is still used. The index, address and trace sections have no letter and are reached by
// name or by selecting everything.
void dwarf_select_sections_by_letters(const char *letters)
{
  for (const char *l = letters; *l; l++)
    switch (*l)
    {
    case 'i':
      do_debug_info = 1;
      break;
    case 'a':
      do_debug_abbrevs = 1;
      break;
    case 'l':
      do_debug_lines |= FLAG_DEBUG_LINES_RAW;
      break;
    case 'L':
      do_debug_lines |= FLAG_DEBUG_LINES_DECODED;
      break;
    case 'p':
      do_debug_pubnames = 1;
      break;
    case 't':
      do_debug_pubtypes = 1;
      break;
    case 'r':
      do_debug_aranges = 1;
      break;
    case 'R':
      do_debug_ranges = 1;
      break;
    case 'F':
      do_debug_frames_interp = 1;
      do_debug_frames = 1;
      break;
    case 'f':
      do_debug_frames = 1;
      break;
    case 'm':
      do_debug_macinfo = 1;
      break;
    case 's':
      do_debug_str = 1;
      break;
    case 'o':
      do_debug_loc = 1;
      break;
    default:
      warn(_("Unrecognized debug option '%s'\n"), letters);
      break;
    }
}

// Assigns the line flag instead of or-ing it, so a decoded line display chosen earlier is dropped
// in favour of the raw one. do_debug_frames_interp keeps whatever value it had.
void dwarf_select_sections_all()
{
  do_debug_info = 1;
  do_debug_abbrevs = 1;
  do_debug_lines = FLAG_DEBUG_LINES_RAW;
  do_debug_pubnames = 1;
  do_debug_pubtypes = 1;
  do_debug_aranges = 1;
  do_debug_ranges = 1;
  do_debug_frames = 1;
  do_debug_macinfo = 1;
  do_debug_str = 1;
  do_debug_loc = 1;
  do_gdb_index = 1;
  do_trace_info = 1;
  do_trace_abbrevs = 1;
  do_trace_aranges = 1;
  do_debug_addr = 1;
  do_debug_cu_index = 1;
}

// -------------------------------------------------------- abbreviations

struct abbrev_attr
{
  // Attribute and form describe one value of a DIE. An attribute of zero marks the closing pair,
  // which is stored in the list as well.
  unsigned long attribute;
  unsigned long form;
  // The list keeps the order of the table. A DIE stores its values in that order without any tags
  // between them, so a changed order would make the values be read with the wrong forms.
  abbrev_attr *next;
};

// One abbreviation: the tag, the children flag and the attribute layout shared by the DIEs that
// name its number.
struct abbrev_entry
{
  // The number that DIEs use to refer to this record. It is never zero, since
  // process_abbrev_section takes zero as the end of the table before a record is made.
  unsigned long entry;
  unsigned long tag;
  int children;
  abbrev_attr *first_attr;
  // Lets add_abbrev_attr append without walking the list. It is meaningful once first_attr is set.
  abbrev_attr *last_attr;
  abbrev_entry *next;
};

// The abbreviation table now in use. Only one is held at a time, and both the abbreviation display
// and the DIE walk use it, so each of them empties the list before it reads another table.
static abbrev_entry *first_abbrev, *last_abbrev;

static void free_abbrevs()
{
  for (abbrev_entry *abbrv = first_abbrev; abbrv;)
  {
    // The link is fetched before the record is freed, because reading it afterwards would touch
    // released memory. The inner loop does the same for the attributes.
    abbrev_entry *next_abbrev = abbrv->next;
    for (abbrev_attr *attr = abbrv->first_attr; attr;)
    {
      abbrev_attr *next_attr = attr->next;
      free(attr);
      attr = next_attr;
    }
    free(abbrv);
    abbrv = next_abbrev;
  }
  // Both ends are cleared: add_abbrev looks at first_abbrev to see whether the list is empty, and
  // add_abbrev_attr looks at last_abbrev.
  last_abbrev = first_abbrev = NULL;
}

// Appends a record that has no attributes yet and makes it the last one, which is where
// add_abbrev_attr puts the pairs that follow.
static void add_abbrev(unsigned long number, unsigned long tag, int children)
{
  abbrev_entry *entry = static_cast<abbrev_entry *>(malloc(sizeof(*entry)));
  if (entry == NULL)
    return;
  entry->entry = number;
  entry->tag = tag;
  entry->children = children;
  entry->first_attr = NULL;
  entry->last_attr = NULL;
  entry->next = NULL;
  if (first_abbrev == NULL)
    first_abbrev = entry;
  else
    last_abbrev->next = entry;
  last_abbrev = entry;
}

// Adds a pair to the record added last, so it relies on being called right after the add_abbrev of
// the abbreviation being read.
static void add_abbrev_attr(unsigned long attribute, unsigned long form)
{
  if (last_abbrev == NULL)
    return;
  abbrev_attr *attr = static_cast<abbrev_attr *>(malloc(sizeof(*attr)));
  if (attr == NULL)
    return;
  attr->attribute = attribute;
  attr->form = form;
  attr->next = NULL;
  if (last_abbrev->first_attr == NULL)
    last_abbrev->first_attr = attr;
  else
    last_abbrev->last_attr->next = attr;
  last_abbrev->last_attr = attr;
}

// Reads one abbreviation table; the position after it, or null at the end
// of the data or on error.
static const unsigned char *process_abbrev_section(const unsigned char *start,
                                                   const unsigned char *end)
{
  // Records of two tables must not mix, as their numbers overlap. A list that was not emptied with
  // free_abbrevs therefore makes the call fail without reading.
  if (first_abbrev != NULL)
    return NULL;
  while (start < end)
  {
    unsigned int bytes_read;
    unsigned long entry = read_uleb128(start, &bytes_read, end);
    start += bytes_read;
    // The closing zero of the last table in a section is its final byte, so this return is the
    // normal quiet end. The records read so far stay in the list for the caller, although the
    // result is null.
    if (start == end)
      return NULL;
    // The position after the zero is where the next table of the section begins, and
    // display_debug_abbrev continues from it.
    if (entry == 0)
      return start;
    unsigned long tag = read_uleb128(start, &bytes_read, end);
    start += bytes_read;
    if (start == end)
      return NULL;
    // The byte after the tag tells whether DIEs of this kind are followed by children. It is kept
    // as read, and users treat any nonzero value as yes.
    int children = *start++;
    add_abbrev(entry, tag, children);
    unsigned long attribute;
    do
    {
      attribute = read_uleb128(start, &bytes_read, end);
      start += bytes_read;
      if (start == end)
        break;
      unsigned long form = read_uleb128(start, &bytes_read, end);
      start += bytes_read;
      if (start == end)
        break;
      // A newer form that carries its value in the table: skip the value
      // so the rest of the table is not misread.
      if (form == DW_FORM_implicit_const)
      {
        read_sleb128(start, &bytes_read, end);
        start += bytes_read;
        if (start == end)
          break;
      }
      // The closing pair of zeros is added before the loop condition ends the list.
      // display_debug_abbrev prints it, while process_debug_info stops at it.
      add_abbrev_attr(attribute, form);
    } while (attribute != 0);
    if (start == end)
      break;
  }
  error(_(".debug_abbrev section not zero terminated\n"));
  return NULL;
}

// Shows a whole section of tables, one after the other. Each round empties the shared list, reads
// one table into it and prints it, until process_abbrev_section returns null.
static int display_debug_abbrev(dwarf_section *section, void *)
{
  const unsigned char *start = section->start;
  const unsigned char *end = start + section->size;
  printf(_("Contents of the %s section:\n\n"), section->name);
  do
  {
    free_abbrevs();
    // Keeps the start of the table, because start is moved by the read. The printed offset is the
    // one that unit headers use as their abbreviation offset.
    const unsigned char *table = start;
    start = process_abbrev_section(start, end);
    // An empty table consists of a lone zero and gives no records. The continue goes to the loop
    // condition, so the next table is tried if there is one and the loop ends if the position is
    // null.
    if (first_abbrev == NULL)
      continue;
    printf(_("  Number TAG (0x%lx)\n"), (unsigned long)(table - section->start));
    for (abbrev_entry *entry = first_abbrev; entry; entry = entry->next)
    {
      printf("   %ld      %s    [%s]\n", entry->entry, get_TAG_name(entry->tag),
             entry->children ? _("has children") : _("no children"));
      for (abbrev_attr *attr = entry->first_attr; attr; attr = attr->next)
        printf("    %-18s %s\n", get_AT_name(attr->attribute),
               get_FORM_name(attr->form));
    }
  } while (start);
  printf("\n");
  free_abbrevs();
  return 1;
}

// Linear search in which the first record wins if a number occurs twice. Null means that the DIE
// cannot be decoded, since the layout of its values is unknown.
static const abbrev_entry *find_abbrev(unsigned long code)
{
  for (abbrev_entry *entry = first_abbrev; entry; entry = entry->next)
    if (entry->entry == code)
      return entry;
  return NULL;
}

// ------------------------------------------------------- package indexes

static int cu_tu_indexes_read;
// The section sets of version 1 indexes, stored one behind the other, each ended by a zero. The
// sets 3 5 and 7 9 are held as 3 5 0 7 9 0.
static unsigned int *shndx_pool;
static unsigned int shndx_pool_size;
static unsigned int shndx_pool_used;
// The sets of version 2 indexes, one record for each used row, with offset and size by section
// kind. Units and type units have separate arrays because a set is looked up by the unit's offset
// in its own kind of section.
static cu_tu_set *cu_sets;
static unsigned int cu_count;
static cu_tu_set *tu_sets;
static unsigned int tu_count;

// Column headings for the version 2 tables. Unknown kinds appear as their number in a static
// buffer, so each result has to be printed before the next call.
static const char *get_DW_SECT_short_name(unsigned int dw_sect)
{
  static char buf[16];
  switch (dw_sect)
  {
  case DW_SECT_INFO:
    return "info";
  case DW_SECT_TYPES:
    return "types";
  case DW_SECT_ABBREV:
    return "abbrev";
  case DW_SECT_LINE:
    return "line";
  case DW_SECT_LOC:
    return "loc";
  case DW_SECT_STR_OFFSETS:
    return "str_off";
  case DW_SECT_MACINFO:
    return "macinfo";
  case DW_SECT_MACRO:
    return "macro";
  default:
    break;
  }
  snprintf(buf, sizeof buf, "%d", dw_sect);
  return buf;
}

// Makes room for nshndx more numbers. When the pool already holds the sets of one index, the new
// capacity counts from the used part: with 12 used and 20 to come it is 32. A request for at least
// one element keeps the pool from being null when the count is zero.
static void prealloc_cu_tu_list(unsigned int nshndx)
{
  if (shndx_pool == NULL)
  {
    shndx_pool_size = nshndx;
    shndx_pool_used = 0;
    shndx_pool = static_cast<unsigned int *>(
      xcmalloc(shndx_pool_size ? shndx_pool_size : 1, sizeof(unsigned int)));
  }
  else
  {
    shndx_pool_size = shndx_pool_used + nshndx;
    shndx_pool = static_cast<unsigned int *>(
      xcrealloc(shndx_pool, shndx_pool_size ? shndx_pool_size : 1,
                sizeof(unsigned int)));
  }
}

// The capacity counts the words of the section's pool, but several slots may name the same list,
// so the numbers added can exceed it. Hence the check on each one.
static void add_shndx_to_cu_tu_entry(unsigned int shndx)
{
  if (shndx_pool_used >= shndx_pool_size)
  {
    error(_("Internal error: out of space in the shndx pool.\n"));
    return;
  }
  shndx_pool[shndx_pool_used++] = shndx;
}

// Section number zero ends a set. find_cu_tu_set finds both ends of a set by these zeros.
static void end_cu_tu_entry()
{
  add_shndx_to_cu_tu_entry(0);
}

// Handles a package index in two modes: with do_display it prints, without it the sets are stored
// for find_cu_tu_set and find_cu_tu_set_v2. The layout is a 16-byte header, nslots signatures of 8
// bytes, nslots index words of 4 bytes and then the pool. Returns 0 when the tables do not fit the
// section.
static int process_cu_tu_index(dwarf_section *section, int do_display)
{
  unsigned char *phdr = section->start;
  unsigned char *limit = phdr + section->size;
  bool is_tu_index = strcmp(section->name, ".debug_tu_index") == 0;

  if (section->size < 16)
  {
    warn(_("Section %s too small for %d hash table entries\n"), section->name,
         0);
    return 0;
  }
  unsigned int version = byte_get(phdr, 4);
  // The second header word is taken as a column count from version 2 on, so for version 1 the
  // count stays zero.
  unsigned int ncols = 0;
  if (version >= 2)
    ncols = byte_get(phdr + 4, 4);
  unsigned int nused = byte_get(phdr + 8, 4);
  unsigned int nslots = byte_get(phdr + 12, 4);
  unsigned char *phash = phdr + 16;

  if (do_display)
  {
    printf(_("Contents of the %s section:\n\n"), section->name);
    printf(_("  Version:                 %d\n"), version);
    if (version >= 2)
      printf(_("  Number of columns:       %d\n"), ncols);
    printf(_("  Number of used entries:  %d\n"), nused);
    printf(_("  Number of slots:         %d\n\n"), nslots);
  }

  // The product is formed in the wider type, because 12 bytes per slot can exceed 32 bits:
  // 0x20000000 slots need 0x180000000 bytes. The pointers computed below rely on this test.
  if ((dwarf_size_type)nslots * 12 > (dwarf_size_type)(limit - phash))
  {
    warn(_("Section %s too small for %d hash table entries\n"), section->name,
         nslots);
    return 0;
  }
  // Every used entry has a slot; more would size the sets beyond the
  // section.
  if (nused > nslots)
  {
    warn(_("Section %s has more used entries (%u) than slots (%u)\n"),
         section->name, nused, nslots);
    return 0;
  }
  // The index words run parallel to the signatures. With 4 slots the signatures take bytes 16 to
  // 47, the index words start at 48 and the pool at 64.
  unsigned char *pindex = phash + (size_t)nslots * 8;
  unsigned char *ppool = pindex + (size_t)nslots * 4;

  if (version == 1)
  {
    // Counts each word behind the index table as a possible number, zeros included, since the
    // stored sets keep their zeros.
    if (!do_display)
      prealloc_cu_tu_list((limit - ppool) / 4);
    for (unsigned int i = 0; i < nslots; i++)
    {
      dwarf_vma signature_high, signature_low;
      byte_get_64(phash, &signature_high, &signature_low);
      // A signature of zero marks an unused slot of the hash table.
      if (signature_high != 0 || signature_low != 0)
      {
        // The index word counts 4-byte words from the start of the pool, and it is checked before
        // the list is read.
        unsigned int j = byte_get(pindex, 4);
        unsigned char *shndx_list = ppool + (size_t)j * 4;
        if (j >= (size_t)(limit - ppool) / 4)
        {
          warn(_("Section %s too small for shndx pool\n"), section->name);
          return 0;
        }
        if (do_display)
        {
          char buf[64];
          printf(_("  [%3d] Signature:  0x%s  Sections: "), i,
                 dwarf_vmatoa64(signature_high, signature_low, buf,
                                sizeof buf));
        }
        for (;;)
        {
          // A list ends with a zero word. If that is missing the walk would leave the section, so
          // each word is checked before it is read.
          if (shndx_list + 4 > limit)
          {
            warn(_("Section %s too small for shndx pool\n"), section->name);
            return 0;
          }
          unsigned int shndx = byte_get(shndx_list, 4);
          if (shndx == 0)
            break;
          if (do_display)
            printf(" %d", shndx);
          else
            add_shndx_to_cu_tu_entry(shndx);
          shndx_list += 4;
        }
        if (do_display)
          printf("\n");
        else
          end_cu_tu_entry();
      }
      phash += 8;
      pindex += 4;
    }
  }
  else if (version == 2)
  {
    // Separate cursors are used for the walk over the slots, because phash and pindex are needed
    // again for the size table.
    unsigned char *ph = phash;
    unsigned char *pi = pindex;
    // The pool begins with one section kind per column, then come the offsets and then the sizes,
    // each with nused rows of ncols words. For 3 columns and 2 rows that is 12 + 24 + 24 bytes.
    unsigned char *poffsets = ppool + (size_t)ncols * 4;
    unsigned char *psizes = poffsets + (dwarf_size_type)nused * ncols * 4;
    unsigned char *pend = psizes + (dwarf_size_type)nused * ncols * 4;
    // First the column headings have to fit, then both tables, at 8 bytes per cell for offset and
    // size together. The order matters, because the subtraction in the second test would wrap if
    // the first had not passed.
    if ((dwarf_size_type)ncols * 4 > (dwarf_size_type)(limit - ppool)
        || (dwarf_size_type)nused * ncols * 8
             > (dwarf_size_type)(limit - ppool) - (dwarf_size_type)ncols * 4
        || pend > limit)
    {
      warn(_("Section %s too small for offset and size tables\n"),
           section->name);
      return 0;
    }

    if (do_display)
    {
      printf(_("  Offset table\n"));
      printf("  slot  %-16s  ", is_tu_index ? _("signature") : _("dwo_id"));
    }
    else
    {
      if (is_tu_index)
      {
        // An array from an earlier index of the same kind is replaced. At least one zeroed record
        // is allocated, so the pointer is set even when no row is in use.
        free(tu_sets);
        tu_count = nused;
        tu_sets = static_cast<cu_tu_set *>(
          xcmalloc(nused ? nused : 1, sizeof(cu_tu_set)));
        // Zeroing makes kinds without a column read as offset 0 and size 0, since the loop below
        // fills just the kinds that the section lists.
        memset(tu_sets, 0, (nused ? nused : 1) * sizeof(cu_tu_set));
      }
      else
      {
        free(cu_sets);
        cu_count = nused;
        cu_sets = static_cast<cu_tu_set *>(
          xcmalloc(nused ? nused : 1, sizeof(cu_tu_set)));
        memset(cu_sets, 0, (nused ? nused : 1) * sizeof(cu_tu_set));
      }
    }

    if (do_display)
    {
      for (unsigned int j = 0; j < ncols; j++)
        printf(" %8s", get_DW_SECT_short_name(byte_get(ppool + j * 4, 4)));
      printf("\n");
    }

    for (unsigned int i = 0; i < nslots; i++)
    {
      dwarf_vma signature_high, signature_low;
      byte_get_64(ph, &signature_high, &signature_low);
      // Row numbers start at 1 and zero marks an unused slot, so the tables are addressed with row
      // - 1.
      unsigned int row = byte_get(pi, 4);
      if (row != 0)
      {
        if (row > nused)
        {
          warn(_("Section %s too small for offset and size tables\n"),
               section->name);
          return 0;
        }
        if (!do_display)
        {
          cu_tu_set *this_set = is_tu_index ? &tu_sets[row - 1]
                                            : &cu_sets[row - 1];
          // The halves are joined into one 64-bit signature, while the display branch keeps them
          // apart for dwarf_vmatoa64.
          this_set->signature = signature_high << 32 | signature_low;
          for (unsigned int j = 0; j < ncols; j++)
          {
            unsigned int dw_sect = byte_get(ppool + j * 4, 4);
            // The kind is used as an index into the arrays of the set, so a column with a number
            // outside the known range is skipped.
            if (dw_sect < 1 || dw_sect > DW_SECT_MAX)
              continue;
            // Cells are stored row by row. For row 2, column 1 of a table with 3 columns this is
            // cell 1 * 3 + 1 = 4, at byte 16.
            this_set->section_offsets[dw_sect] =
              byte_get(poffsets + ((size_t)(row - 1) * ncols + j) * 4, 4);
            this_set->section_sizes[dw_sect] =
              byte_get(psizes + ((size_t)(row - 1) * ncols + j) * 4, 4);
          }
        }
        else
        {
          char buf[64];
          printf(_("  [%3d] 0x%s"), i,
                 dwarf_vmatoa64(signature_high, signature_low, buf,
                                sizeof buf));
          for (unsigned int j = 0; j < ncols; j++)
            printf(" %8d",
                   (int)byte_get(poffsets + ((size_t)(row - 1) * ncols + j) * 4,
                                 4));
          printf("\n");
        }
      }
      ph += 8;
      pi += 4;
    }

    if (do_display)
    {
      printf("\n");
      printf(_("  Size table\n"));
      printf("  slot  %-16s  ", is_tu_index ? _("signature") : _("dwo_id"));
      for (unsigned int j = 0; j < ncols; j++)
        printf(" %8s", get_DW_SECT_short_name(byte_get(ppool + j * 4, 4)));
      printf("\n");
      // The size table is printed by a second walk over the same slots, so both cursors go back to
      // the start. Only the table that the cells are read from differs.
      ph = phash;
      pi = pindex;
      for (unsigned int i = 0; i < nslots; i++)
      {
        dwarf_vma signature_high, signature_low;
        byte_get_64(ph, &signature_high, &signature_low);
        unsigned int row = byte_get(pi, 4);
        if (row != 0)
        {
          char buf[64];
          printf(_("  [%3d] 0x%s"), i,
                 dwarf_vmatoa64(signature_high, signature_low, buf,
                                sizeof buf));
          for (unsigned int j = 0; j < ncols; j++)
            printf(" %8d",
                   (int)byte_get(psizes + ((size_t)(row - 1) * ncols + j) * 4,
                                 4));
          printf("\n");
        }
        ph += 8;
        pi += 4;
      }
    }
  }
  else if (do_display)
    printf(_("  Unsupported version\n"));

  if (do_display)
    printf("\n");
  return 1;
}

// Stores the sets of both indexes once per input. The flag is set even if neither section exists
// or one is damaged, so later calls cost nothing; free_debug_memory clears it for the next input.
static void load_cu_tu_indexes(void *file)
{
  if (cu_tu_indexes_read)
    return;
  if (load_debug_section(dbgbundle_cu_index, file))
    process_cu_tu_index(&debug_displays[dbgbundle_cu_index].section, 0);
  if (load_debug_section(dbgbundle_tu_index, file))
    process_cu_tu_index(&debug_displays[dbgbundle_tu_index].section, 0);
  cu_tu_indexes_read = 1;
}

// Returns the zero-ended set that contains a section number, or null. The pointer goes into the
// pool, so it is valid until free_debug_memory releases that.
const unsigned int *find_cu_tu_set(void *file, unsigned int shndx)
{
  load_cu_tu_indexes(file);
  for (unsigned int i = 0; i < shndx_pool_used; i++)
    if (shndx_pool[i] == shndx)
    {
      // Steps back from the match to the first number of the set. In 3 5 0 7 9 0 a search for 9
      // matches at index 4 and ends at index 3, because index 2 holds the zero of the set before.
      while (i > 0 && shndx_pool[i - 1] != 0)
        i--;
      return shndx_pool + i;
    }
  return NULL;
}

// Finds the set whose share of the unit section begins at cu_offset. It does not load the indexes
// itself, so load_cu_tu_indexes has to run first. Null is the usual result for input that is not a
// version 2 package.
static cu_tu_set *find_cu_tu_set_v2(dwarf_vma cu_offset, int do_types)
{
  cu_tu_set *p = do_types ? tu_sets : cu_sets;
  unsigned int nsets = do_types ? tu_count : cu_count;
  unsigned int dw_sect = do_types ? DW_SECT_TYPES : DW_SECT_INFO;
  if (p == NULL)
    return NULL;
  for (unsigned int i = 0; i < nsets; i++)
    if (p[i].section_offsets[dw_sect] == cu_offset)
      return &p[i];
  return NULL;
}

static int display_cu_index(dwarf_section *section, void *)
{
  return process_cu_tu_index(section, 1);
}

// Version 1 packages keep each unit's sections apart: before a unit
// section is walked, the entries of the other kinds are pointed at the
// sections of its own set.
static void select_v1_set(dwarf_section *section, void *file)
{
  // Without a section number there is nothing to look up in the sets.
  if (section->section_index == 0)
    return;
  const unsigned int *set = find_cu_tu_set(file, section->section_index);
  if (set == NULL)
    return;
  static const dwarf_section_display_enum kinds[] = {
    abbrev_dwo, line_dwo, loc_dwo, str_index_dwo, macinfo_dwo, macro_dwo};
  for (const unsigned int *p = set; *p != 0; p++)
  {
    // The unit section is a member of its own set and is already in use, so it is passed over.
    if (*p == section->section_index)
      continue;
    // The set gives numbers but not kinds, so each number is offered to the listed kinds in turn
    // until one load succeeds.
    for (dwarf_section_display_enum k : kinds)
      if (load_debug_section_by_index(k, *p, file))
        break;
  }
}

// --------------------------------------------------- debugging information

static const char *fetch_indexed_string(dwarf_vma idx, cu_tu_set *this_set,
                                        dwarf_vma offset_size, int dwo)
{
  // Strings and their offset table come as a pair, either both from the .dwo sections or both from
  // the plain ones. Mixing them would give offsets into the wrong string section.
  dwarf_section_display_enum str_sec_idx = dwo ? str_dwo : str;
  dwarf_section_display_enum idx_sec_idx = dwo ? str_index_dwo : str_index;
  dwarf_section *index_section = &debug_displays[idx_sec_idx].section;
  dwarf_section *str_section = &debug_displays[str_sec_idx].section;

  if (index_section->start == NULL)
    return dwo ? _("<no .debug_str_offsets.dwo section>")
               : _("<no .debug_str_offsets section>");

  // The lookup has two steps: the index selects an entry of the offset table, and that entry is an
  // offset into the string section. With 4-byte offsets, index 3 is the entry at byte 12.
  dwarf_vma index_offset = idx * offset_size;
  // In a version 2 package the index counts from this unit's share of the merged offset table, so
  // the start of that share is added.
  if (this_set != NULL)
    index_offset += this_set->section_offsets[DW_SECT_STR_OFFSETS];
  index_offset -= index_section->address;
  // The entry has to fit in full. Comparing with the space left instead of adding the sizes avoids
  // a sum that could wrap.
  if (index_offset >= index_section->size
      || offset_size > index_section->size - index_offset)
  {
    warn(_("DW_FORM_GNU_str_index offset too big: %s\n"),
         dwarf_vmatoa("x", index_offset));
    return _("<index offset is too big>");
  }

  if (str_section->start == NULL)
    return dwo ? _("<no .debug_str.dwo section>")
               : _("<no .debug_str section>");

  dwarf_vma str_offset =
    byte_get(index_section->start + index_offset, offset_size);
  str_offset -= str_section->address;
  if (str_offset >= str_section->size)
  {
    warn(_("DW_FORM_GNU_str_index indirect offset too big: %s\n"),
         dwarf_vmatoa("x", str_offset));
    return _("<indirect index offset is too big>");
  }
  const char *s = (const char *)str_section->start + str_offset;
  // The text is printed as a C string, so it must end within the section.
  if (memchr(s, 0, str_section->size - str_offset) == NULL)
    return _("<indirect index offset is too big>");
  return s;
}

// Reads one address from .debug_addr and returns it as hexadecimal text, or a message in its
// place. The offset is in bytes, so the caller multiplies the index by the pointer size. The text
// comes from the ring of dwarf_vmatoa_1.
static const char *fetch_indexed_value(dwarf_vma offset, dwarf_vma bytes)
{
  dwarf_section *section = &debug_displays[debug_addr].section;
  if (section->start == NULL)
    return _("<no .debug_addr section>");
  if (offset >= section->size || bytes > section->size - offset)
  {
    warn(_("Offset into section %s too big: %s\n"), section->name,
         dwarf_vmatoa("x", offset));
    return "<offset too big>";
  }
  return dwarf_vmatoa("x", byte_get(section->start + offset, bytes));
}

// Lists the attributes whose value can be a location expression or list. The collecting switch in
// read_and_display_attr_value names the same ones, so an attribute added here belongs there too.
static bool is_location_attribute(unsigned long attribute)
{
  switch (attribute)
  {
  case DW_AT_location:
  case DW_AT_string_length:
  case DW_AT_return_addr:
  case DW_AT_data_member_location:
  case DW_AT_vtable_elem_location:
  case DW_AT_segment:
  case DW_AT_static_link:
  case DW_AT_use_location:
  case DW_AT_GNU_call_site_value:
  case DW_AT_GNU_call_site_data_value:
  case DW_AT_GNU_call_site_target:
  case DW_AT_GNU_call_site_target_clobbered:
  case DW_AT_frame_base:
    return true;
  default:
    return false;
  }
}

// Tells whether a value is an offset into a list section. Before version 4 plain 4 and 8 byte data
// served for this; from version 4 on those are ordinary constants and DW_FORM_sec_offset is the
// form to look for.
static bool is_list_form(unsigned long form, int dwarf_version)
{
  return ((form == DW_FORM_data4 || form == DW_FORM_data8)
          && dwarf_version < 4)
         || form == DW_FORM_sec_offset;
}

// Records an offset together with the frame base state at this moment. The two arrays share one
// count and one capacity, so they must grow together.
static void add_loc_offset(debug_info *di, dwarf_vma value)
{
  if (di->num_loc_offsets >= di->max_loc_offsets)
  {
    di->max_loc_offsets += 1024;
    di->loc_offsets = static_cast<dwarf_vma *>(
      xcrealloc(di->loc_offsets, di->max_loc_offsets, sizeof(dwarf_vma)));
    di->have_frame_base = static_cast<int *>(
      xcrealloc(di->have_frame_base, di->max_loc_offsets, sizeof(int)));
  }
  di->loc_offsets[di->num_loc_offsets] = value;
  di->have_frame_base[di->num_loc_offsets] = have_frame_base;
  di->num_loc_offsets++;
}

// Collects the offsets of range lists in the order in which the DIEs are read, growing the array
// by 1024 entries at a time.
static void add_range_list(debug_info *di, dwarf_vma value)
{
  if (di->num_range_lists >= di->max_range_lists)
  {
    di->max_range_lists += 1024;
    di->range_lists = static_cast<dwarf_vma *>(
      xcrealloc(di->range_lists, di->max_range_lists, sizeof(dwarf_vma)));
  }
  di->range_lists[di->num_range_lists++] = value;
}

// The texts of the attribute values that have names.
struct value_name
{
  dwarf_vma value;
  // A null text ends a table. The value cannot serve for that, since zero is a real value in
  // several tables.
  const char *text;
};

static const value_name inline_names[] = {
  {0, "(not inlined)"},
  {1, "(inlined)"},
  {2, "(declared as inline but ignored)"},
  {3, "(declared as inline and inlined)"},
  {0, NULL}};
// The numbers have gaps, such as 0x0015, and a value from a gap is reported as unknown. 0x8001 and
// 0x8765 lie in the vendor range and are found here before the caller tests for that range.
static const value_name language_names[] = {
  {0x0001, "(ANSI C)"}, {0x0002, "(non-ANSI C)"}, {0x0003, "(Ada)"},
  {0x0004, "(C++)"}, {0x0005, "(Cobol 74)"}, {0x0006, "(Cobol 85)"},
  {0x0007, "(FORTRAN 77)"}, {0x0008, "(Fortran 90)"},
  {0x0009, "(ANSI Pascal)"}, {0x000a, "(Modula 2)"}, {0x000b, "(Java)"},
  {0x000c, "(ANSI C99)"}, {0x000d, "(ADA 95)"}, {0x000e, "(Fortran 95)"},
  {0x000f, "(PLI)"}, {0x0010, "(Objective C)"}, {0x0011, "(Objective C++)"},
  {0x0012, "(Unified Parallel C)"}, {0x0013, "(D)"}, {0x0014, "(Python)"},
  {0x0016, "(Go)"}, {0x8001, "(MIPS assembler)"},
  {0x8765, "(Unified Parallel C)"}, {0, NULL}};
// Values from 0x80 on belong to vendors. The ones named here take precedence over the general text
// for user defined types.
static const value_name encoding_names[] = {
  {0x0, "(void)"}, {0x1, "(machine address)"}, {0x2, "(boolean)"},
  {0x3, "(complex float)"}, {0x4, "(float)"}, {0x5, "(signed)"},
  {0x6, "(signed char)"}, {0x7, "(unsigned)"}, {0x8, "(unsigned char)"},
  {0x9, "(imaginary float)"}, {0xa, "(packed_decimal)"},
  {0xb, "(numeric_string)"}, {0xc, "(edited)"}, {0xd, "(signed_fixed)"},
  {0xe, "(unsigned_fixed)"}, {0xf, "(decimal float)"},
  {0x80, "(HP_float80)"}, {0x81, "(HP_complex_float80)"},
  {0x82, "(HP_float128)"}, {0x83, "(HP_complex_float128)"},
  {0x84, "(HP_floathpintel)"}, {0x85, "(HP_imaginary_float80)"},
  {0x86, "(HP_imaginary_float128)"}, {0, NULL}};
static const value_name accessibility_names[] = {
  {1, "(public)"}, {2, "(protected)"}, {3, "(private)"}, {0, NULL}};
static const value_name visibility_names[] = {
  {1, "(local)"}, {2, "(exported)"}, {3, "(qualified)"}, {0, NULL}};
static const value_name virtuality_names[] = {
  {0, "(none)"}, {1, "(virtual)"}, {2, "(pure_virtual)"}, {0, NULL}};
static const value_name case_names[] = {
  {0, "(case_sensitive)"}, {1, "(up_case)"}, {2, "(down_case)"},
  {3, "(case_insensitive)"}, {0, NULL}};
static const value_name convention_names[] = {
  {1, "(normal)"}, {2, "(program)"}, {3, "(nocall)"}, {0, NULL}};

/// Prints the text of `value` from `names`; false when it has none.
static bool print_value_name(dwarf_vma value, const value_name *names)
{
  for (; names->text != NULL; names++)
    if (names->value == value)
    {
      printf("%s", _(names->text));
      return true;
    }
  return false;
}

// Handles one attribute value in four steps: read it by its form, print it by its form, record it
// in debug_info_p during the collecting walk, and print what it means for the attribute. With
// do_loc set nothing is printed, but the position still advances. Returns the position after the
// value.
const unsigned char *
read_and_display_attr_value(unsigned long attribute, unsigned long form,
                            const unsigned char *data,
                            const unsigned char *end, dwarf_vma cu_offset,
                            dwarf_vma pointer_size, dwarf_vma offset_size,
                            int dwarf_version, debug_info *debug_info_p,
                            int do_loc, dwarf_section *section,
                            cu_tu_set *this_set)
{
  dwarf_vma uvalue = 0;
  const unsigned char *block_start = NULL;
  const unsigned char *orig_data = data;
  unsigned int bytes_read;

  if (data >= end)
  {
    warn(_("corrupt attribute\n"));
    return data;
  }
  // The form is given with the value (read in a loop: a run of indirect
  // forms must not nest calls).
  while (form == DW_FORM_indirect)
  {
    // The real form precedes the value. It replaces the form for the rest of the function, so the
    // later tests see what was actually stored.
    form = read_uleb128(data, &bytes_read, end);
    data += bytes_read;
    if (!do_loc)
      printf(" %s", get_FORM_name(form));
    if (data >= end)
    {
      warn(_("corrupt attribute\n"));
      return data;
    }
  }

  // This first switch reads values that fit into uvalue. Eight-byte values, strings and blocks are
  // left to the second switch, which needs the position of their bytes.
  switch (form)
  {
  default:
    break;
  case DW_FORM_ref_addr:
    // This form changed its width between versions: it is as wide as an address in version 2 and
    // as wide as a section offset in versions 3 and 4.
    if (dwarf_version == 2)
      uvalue = safe_byte_get(data, pointer_size, end);
    else if (dwarf_version == 3 || dwarf_version == 4)
      uvalue = safe_byte_get(data, offset_size, end);
    else
      error(_("Internal error: DWARF version is not 2, 3 or 4.\n"));
    break;
  case DW_FORM_addr:
    uvalue = safe_byte_get(data, pointer_size, end);
    break;
  case DW_FORM_strp:
  case DW_FORM_sec_offset:
  case DW_FORM_GNU_ref_alt:
  case DW_FORM_GNU_strp_alt:
    uvalue = safe_byte_get(data, offset_size, end);
    break;
  case DW_FORM_flag_present:
    // This form takes no bytes in the DIE, as its presence alone means true.
    uvalue = 1;
    break;
  case DW_FORM_ref1:
  case DW_FORM_flag:
  case DW_FORM_data1:
    uvalue = safe_byte_get(data, 1, end);
    break;
  case DW_FORM_ref2:
  case DW_FORM_data2:
    uvalue = safe_byte_get(data, 2, end);
    break;
  case DW_FORM_ref4:
  case DW_FORM_data4:
    uvalue = safe_byte_get(data, 4, end);
    break;
  case DW_FORM_sdata:
    uvalue = read_sleb128(data, &bytes_read, end);
    data += bytes_read;
    break;
  case DW_FORM_GNU_str_index:
    uvalue = read_uleb128(data, &bytes_read, end);
    data += bytes_read;
    break;
  case DW_FORM_ref_udata:
  case DW_FORM_udata:
    uvalue = read_uleb128(data, &bytes_read, end);
    data += bytes_read;
    break;
  case DW_FORM_GNU_addr_index:
    uvalue = read_uleb128(data, &bytes_read, end);
    data += bytes_read;
    break;
  }

  switch (form)
  {
  case DW_FORM_ref_addr:
    if (!do_loc)
      printf(" <0x%s>", dwarf_vmatoa("x", uvalue));
    break;
  case DW_FORM_GNU_ref_alt:
    if (!do_loc)
      printf(" <alt 0x%s>", dwarf_vmatoa("x", uvalue));
    break;
  case DW_FORM_ref1:
  case DW_FORM_ref2:
  case DW_FORM_ref4:
  case DW_FORM_ref_udata:
    // These references count from the start of the unit. Adding its offset gives the section
    // offset that is shown in front of each DIE: 0x2d in a unit at 0x100 is printed as 0x12d.
    if (!do_loc)
      printf(" <0x%s>", dwarf_vmatoa("x", uvalue + cu_offset));
    break;
  case DW_FORM_data4:
  case DW_FORM_addr:
  case DW_FORM_sec_offset:
    if (!do_loc)
      printf(" 0x%s", dwarf_vmatoa("x", uvalue));
    break;
  case DW_FORM_flag_present:
  case DW_FORM_flag:
  case DW_FORM_data1:
  case DW_FORM_data2:
  case DW_FORM_sdata:
  case DW_FORM_udata:
    if (!do_loc)
      printf(" %s", dwarf_vmatoa("d", uvalue));
    break;
  case DW_FORM_ref8:
  case DW_FORM_data8:
    if (!do_loc)
    {
      dwarf_vma high_bits = 0, low_bits = 0;
      char buf[100];
      if (data < end && (size_t)(end - data) >= 8)
        byte_get_64(data, &high_bits, &low_bits);
      if (form == DW_FORM_ref8)
      {
        // Adds the unit offset to the low half and carries into the high one. A low half of
        // 0xfffffff0 and a unit at 0x20 sum to 0x100000010, so the high half grows by 1 and the
        // low half becomes 0x10.
        dwarf_vma sum = low_bits + cu_offset;
        if (sum > 0xffffffffULL)
          high_bits += sum >> 32;
        low_bits = sum & 0xffffffffULL;
        if (data >= end || (size_t)(end - data) < 8)
        {
          high_bits = cu_offset >> 32;
          low_bits = cu_offset & 0xffffffffULL;
        }
      }
      printf(" 0x%s", dwarf_vmatoa64(high_bits, low_bits, buf, sizeof buf));
    }
    // While collecting, an 8-byte value may be a list offset that is recorded further down, so it
    // is needed in uvalue in addition to the two halves used for printing.
    if ((do_loc || do_debug_loc || do_debug_ranges) && num_debug_info_entries == 0)
      uvalue = data < end && (size_t)(end - data) >= 8 ? byte_get(data, 8) : 0;
    data += data < end && (size_t)(end - data) >= 8 ? 8 : end - data;
    break;
  case DW_FORM_string:
  {
    size_t maxlen = end - data;
    // The string may lack its NUL, so the search stops at the end of the data and the text is
    // printed with an explicit length.
    size_t len = strnlen((const char *)data, maxlen);
    if (!do_loc)
      printf(" %.*s", (int)len, data);
    // The NUL is skipped if there was one; otherwise the position is already at the end.
    data += len < maxlen ? len + 1 : len;
    break;
  }
  case DW_FORM_block:
  case DW_FORM_exprloc:
    uvalue = read_uleb128(data, &bytes_read, end);
    // Remembers where the block's bytes begin, because data is moved past them and a location
    // expression is decoded from here at the end. A null block_start means that the value is not a
    // block.
    block_start = data + bytes_read;
    goto block;
  case DW_FORM_block1:
  case DW_FORM_block2:
  case DW_FORM_block4:
  {
    unsigned int n = form == DW_FORM_block1 ? 1 : form == DW_FORM_block2 ? 2 : 4;
    const unsigned char *p = data;
    uvalue = safe_byte_get(p, n, end);
    block_start = p;
  }
  block:
    if (block_start >= end || uvalue > (dwarf_vma)(end - block_start))
    {
      // The block runs past the data: show what there is.
      if (block_start > end)
        block_start = end;
    }
    if (do_loc)
    {
      // The silent walk skips the block without printing it, by its length or by what is left,
      // whichever is smaller.
      dwarf_vma avail = end - block_start;
      data = block_start + (uvalue < avail ? uvalue : avail);
    }
    else
      data = display_block(block_start, uvalue, end);
    break;
  case DW_FORM_strp:
    if (!do_loc)
      printf(_(" (indirect string, offset: 0x%s): %s"),
             dwarf_vmatoa("x", uvalue), fetch_indirect_string(uvalue));
    break;
  case DW_FORM_GNU_str_index:
    if (!do_loc)
    {
      // The section name tells which string sections belong to the unit: a name ending in .dwo
      // uses the split ones.
      const char *suffix = section ? strrchr(section->name, '.') : NULL;
      int dwo = suffix && strcmp(suffix, ".dwo") == 0;
      printf(_(" (indexed string: 0x%s): %s"), dwarf_vmatoa("x", uvalue),
             fetch_indexed_string(uvalue, this_set, offset_size, dwo));
    }
    break;
  case DW_FORM_GNU_strp_alt:
    if (!do_loc)
      printf(_(" (alt indirect string, offset: 0x%s)"),
             dwarf_vmatoa("x", uvalue));
    break;
  case DW_FORM_indirect:
    // Handled above.
    break;
  case DW_FORM_ref_sig8:
    if (!do_loc)
    {
      dwarf_vma high_bits = 0, low_bits = 0;
      char buf[64];
      if (data < end && (size_t)(end - data) >= 8)
        byte_get_64(data, &high_bits, &low_bits);
      printf(" signature: 0x%s",
             dwarf_vmatoa64(high_bits, low_bits, buf, sizeof buf));
    }
    data += data < end && (size_t)(end - data) >= 8 ? 8 : end - data;
    break;
  case DW_FORM_GNU_addr_index:
    if (!do_loc)
      printf(_(" (addr_index: 0x%s): %s"), dwarf_vmatoa("x", uvalue),
             fetch_indexed_value(uvalue * pointer_size, pointer_size));
    break;
  default:
    warn(_("Unrecognized form: %lu\n"), form);
    break;
  }

  // Runs during the first walk only, while the number of records is still zero, and only if the
  // caller supplied a record. Later walks print from the same data but add nothing.
  if ((do_loc || do_debug_loc || do_debug_ranges) && num_debug_info_entries == 0
      && debug_info_p != NULL)
  {
    switch (attribute)
    {
    case DW_AT_frame_base:
      // Set before the shared code below, so that a frame base given as a location list is itself
      // stored with the frame base marked as present.
      have_frame_base = 1;
      // Fall through.
    case DW_AT_location:
    case DW_AT_string_length:
    case DW_AT_return_addr:
    case DW_AT_data_member_location:
    case DW_AT_vtable_elem_location:
    case DW_AT_segment:
    case DW_AT_static_link:
    case DW_AT_use_location:
    case DW_AT_GNU_call_site_value:
    case DW_AT_GNU_call_site_data_value:
    case DW_AT_GNU_call_site_target:
    case DW_AT_GNU_call_site_target_clobbered:
      // A list offset is recorded but an expression held in a block is not. In a package the
      // offset counts from the unit's share of the location section, so the start of that share is
      // added.
      if (is_list_form(form, dwarf_version))
        add_loc_offset(debug_info_p,
                       uvalue
                         + (this_set ? this_set->section_offsets[DW_SECT_LOC]
                                     : 0));
      break;
    case DW_AT_low_pc:
      // Functions and blocks have a low pc too, and theirs must not replace the base address of
      // the unit.
      if (need_base_address)
        debug_info_p->base_address = uvalue;
      break;
    case DW_AT_GNU_addr_base:
      debug_info_p->addr_base = uvalue;
      break;
    case DW_AT_GNU_ranges_base:
      debug_info_p->ranges_base = uvalue;
      break;
    case DW_AT_ranges:
      if (is_list_form(form, dwarf_version))
        add_range_list(debug_info_p, uvalue);
      break;
    default:
      break;
    }
  }
  else if (attribute == DW_AT_frame_base)
    have_frame_base = 1;

  // From here on only the meaning of the value is printed. Attribute zero has none, so a caller
  // can pass it to show the bare value.
  if (do_loc || attribute == 0)
    return data;

  printf("\t");
  switch (attribute)
  {
  case DW_AT_inline:
    if (!print_value_name(uvalue, inline_names))
      printf(_("  (Unknown inline attribute value: %s)"),
             dwarf_vmatoa("x", uvalue));
    break;
  case DW_AT_language:
    if (print_value_name(uvalue, language_names))
      break;
    // The range from 0x8000 to 0xffff is set aside for vendors, so a value there is reported as
    // such and not as unknown.
    if (uvalue >= 0x8000 && uvalue <= 0xffff)
      printf(_("(implementation defined: %s)"), dwarf_vmatoa("x", uvalue));
    else
      printf(_("(Unknown: %s)"), dwarf_vmatoa("x", uvalue));
    break;
  case DW_AT_encoding:
    if (print_value_name(uvalue, encoding_names))
      break;
    if (uvalue >= 0x80 && uvalue <= 0xff)
      printf(_("(user defined type)"));
    else
      printf(_("(unknown type)"));
    break;
  case DW_AT_accessibility:
    if (!print_value_name(uvalue, accessibility_names))
      printf(_("(unknown accessibility)"));
    break;
  case DW_AT_visibility:
    if (!print_value_name(uvalue, visibility_names))
      printf(_("(unknown visibility)"));
    break;
  case DW_AT_virtuality:
    if (!print_value_name(uvalue, virtuality_names))
      printf(_("(unknown virtuality)"));
    break;
  case DW_AT_identifier_case:
    if (!print_value_name(uvalue, case_names))
      printf(_("(unknown case)"));
    break;
  case DW_AT_calling_convention:
    if (print_value_name(uvalue, convention_names))
      break;
    if (uvalue >= 0x40 && uvalue <= 0xff)
      printf(_("(user defined)"));
    else
      printf(_("(unknown convention)"));
    break;
  case DW_AT_ordering:
    switch (uvalue)
    {
    // Matches a value whose 64 bits are all set, as a signed form gives for -1. A one-byte 0xff
    // reads as 255 and prints nothing.
    case (dwarf_vma)-1: printf(_("(undefined)")); break;
    case 0: printf(_("(row major)")); break;
    case 1: printf(_("(column major)")); break;
    default: break;
    }
    break;
  case DW_AT_import:
  {
    // A type signature and a reference into the alternate file do not give an offset in this
    // section, so there is no DIE here to look at.
    if (form == DW_FORM_ref_sig8 || form == DW_FORM_GNU_ref_alt)
      break;
    // Turns a reference relative to the unit into a section offset, so that it can be compared
    // with the section size and used to find the DIE.
    if (form == DW_FORM_ref1 || form == DW_FORM_ref2 || form == DW_FORM_ref4
        || form == DW_FORM_ref_udata)
      uvalue += cu_offset;
    if (uvalue >= section->size)
      warn(_("Offset %s used as value for DW_AT_import attribute of DIE at "
             "offset %lx is too big.\n"),
           dwarf_vmatoa("x", uvalue),
           (unsigned long)(orig_data - section->start));
    else
    {
      // A DIE begins with its abbreviation number, so reading one number at the target is enough
      // to tell what is imported.
      unsigned long abbrev_number =
        read_uleb128(section->start + uvalue, NULL, section->start + section->size);
      printf(_("[Abbrev Number: %ld"), abbrev_number);
      // DW_FORM_ref_addr can lead into another unit with its own abbreviation table. The list
      // holds the table of the current unit, so the number could name a wrong tag there and is
      // shown alone.
      if (form != DW_FORM_ref_addr)
        if (const abbrev_entry *entry = find_abbrev(abbrev_number))
          printf(" (%s)", get_TAG_name(entry->tag));
      printf("]");
    }
    break;
  }
  default:
    // The value is only an offset in this case; the list itself is shown with its own section.
    if (is_location_attribute(attribute) && is_list_form(form, dwarf_version))
      printf(_("(location list)"));
    if (is_location_attribute(attribute) && block_start != NULL)
    {
      // The stated block length may exceed the data, so the decoder is given the smaller of the
      // two.
      dwarf_vma avail = block_start < end ? end - block_start : 0;
      printf("(");
      int fb = decode_location_expression(block_start, pointer_size,
                                          offset_size, dwarf_version,
                                          uvalue < avail ? uvalue : avail,
                                          cu_offset, section);
      printf(")");
      // The decoder's result reports whether the expression needs a frame base. The note is added
      // if none has been seen since the last subprogram or entry point.
      if (fb && !have_frame_base)
        printf(_(" [without DW_AT_frame_base]"));
    }
    break;
  }
  return data;
}

// Puts the attribute name before the value and a line end after it. With do_loc set it just passes
// the position through.
static const unsigned char *
read_and_display_attr(unsigned long attribute, unsigned long form,
                      const unsigned char *data, const unsigned char *end,
                      dwarf_vma cu_offset, dwarf_vma pointer_size,
                      dwarf_vma offset_size, int dwarf_version,
                      debug_info *debug_info_p, int do_loc,
                      dwarf_section *section, cu_tu_set *this_set)
{
  if (!do_loc)
    printf("   %-18s:", get_AT_name(attribute));
  data = read_and_display_attr_value(attribute, form, data, end, cu_offset,
                                     pointer_size, offset_size, dwarf_version,
                                     debug_info_p, do_loc, section, this_set);
  if (!do_loc)
    printf("\n");
  return data;
}

// Reads a unit's initial length: the unit size with the length field, the
// offset size and the length field's size. False on reserved values.
static bool read_initial_length(const unsigned char *&hdrptr,
                                const unsigned char *end, dwarf_vma &length,
                                unsigned int &offset_size,
                                unsigned int &initial_length_size)
{
  length = safe_byte_get(hdrptr, 4, end);
  // The value 0xffffffff is the escape for 64-bit DWARF: the true length follows in 8 bytes, so
  // the field takes 12 bytes in all. The length does not count the field itself, which is why the
  // callers add initial_length_size to reach the next unit.
  if (length == 0xffffffff)
  {
    length = safe_byte_get(hdrptr, 8, end);
    offset_size = 8;
    initial_length_size = 12;
  }
  else
  {
    offset_size = 4;
    initial_length_size = 4;
  }
  return true;
}

// Loops over the number of records allocated, because num_debug_info_entries stays zero or says
// unavailable when a walk broke off. That count is left for the caller to reset.
static void free_debug_information()
{
  if (debug_information == NULL)
    return;
  for (unsigned int i = 0; i < alloc_num_debug_info_entries; i++)
  {
    free(debug_information[i].have_frame_base);
    free(debug_information[i].loc_offsets);
    free(debug_information[i].range_lists);
  }
  free(debug_information);
  debug_information = NULL;
  alloc_num_debug_info_entries = 0;
}

// Walks the units of a section and the DIEs in each. With do_loc it is silent and just fills
// debug_information; a display walk fills it as well if location or range output is selected and
// nothing was collected yet. Type units carry a signature and a type offset in the header and get
// no records. Returns 0 if the walk cannot go on.
static int process_debug_info(dwarf_section *section, void *file,
                              dwarf_section_display_enum abbrev_sec,
                              int do_loc, int do_types)
{
  const unsigned char *start = section->start;
  const unsigned char *section_begin = start;
  const unsigned char *end = start + section->size;
  unsigned int unit;
  unsigned int num_units = 0;

  if ((do_loc || do_debug_loc || do_debug_ranges)
      && num_debug_info_entries == 0 && !do_types)
  {
    // Count the units first.
    dwarf_vma length;
    // Steps from unit to unit by length field and length, as the main loop does. A 32-bit unit at
    // 0 with length 0x2c takes 0x30 bytes, so the next one starts at 0x30.
    for (const unsigned char *p = section_begin; p < end;)
    {
      const unsigned char *q = p;
      length = safe_byte_get(q, 4, end);
      unsigned int initial = 4;
      if (length == 0xffffffff)
      {
        length = safe_byte_get(q, 8, end);
        initial = 12;
      }
      else if (length >= 0xfffffff0)
      {
        // The lengths from 0xfffffff0 to 0xfffffffe are reserved, so the size of such a unit is
        // unknown and the following ones cannot be found.
        warn(_("Reserved length value (0x%s) found in section %s\n"),
             dwarf_vmatoa("x", length), section->name);
        return 0;
      }
      // Catches a length of zero and one with the top bit set. The latter would move the position
      // backwards.
      if ((dwarf_signed_vma)length <= 0)
      {
        warn(_("Corrupt unit length (0x%s) found in section %s\n"),
             dwarf_vmatoa("x", length), section->name);
        return 0;
      }
      // A unit that runs past the section is still counted. The main loop finds it again, stops
      // there and lowers the count.
      num_units++;
      if (length >= (dwarf_vma)(end - p))
        break;
      p += length + initial;
    }
    if (num_units == 0)
    {
      error(_("No comp units in %s section ?"), section->name);
      return 0;
    }
    free_debug_information();
    debug_information =
      static_cast<debug_info *>(cmalloc(num_units, sizeof(debug_info)));
    if (debug_information == NULL)
    {
      error(_("Not enough memory for a debug info array of %u entries"),
            num_units);
      return 0;
    }
    // Null pointers and zero counts let free_debug_information run even if the walk ends before a
    // record has been filled.
    memset(debug_information, 0, num_units * sizeof(debug_info));
    alloc_num_debug_info_entries = num_units;
  }

  if (!do_loc && dwarf_start_die == 0)
    printf(_("Contents of the %s section:\n\n"), section->name);

  // Strings and indexed addresses are only looked up for printing, so the silent walk does without
  // these sections.
  if (!do_loc)
  {
    load_debug_section(str, file);
    load_debug_section(str_dwo, file);
    load_debug_section(str_index, file);
    load_debug_section(str_index_dwo, file);
    load_debug_section(debug_addr, file);
    // Compares the last four characters of the name, or the whole name if it is shorter, so that
    // the pointer does not go before its start.
    if (strcmp(section->name + strlen(section->name)
                 - (strlen(section->name) >= 4 ? 4 : 0),
               ".dwo")
        == 0)
      select_v1_set(section, file);
  }

  // The loop asks find_cu_tu_set_v2 for each unit, and that function expects the indexes to be
  // stored already.
  load_cu_tu_indexes(file);
  if (!load_debug_section(abbrev_sec, file))
  {
    warn(_("Unable to locate %s section!\n"),
         debug_displays[abbrev_sec].section.uncompressed_name);
    return 0;
  }

  // Level of the DIE named by dwarf_start_die, or -1 until the walk has met it.
  int saved_level = -1;
  for (unit = 0; start < end; unit++)
  {
    // hdrptr reads through the header while start stays on the unit, because the next unit is
    // found by adding the length to start.
    const unsigned char *hdrptr = start;
    dwarf_vma cu_offset = start - section_begin;
    dwarf_vma compunit_length;
    unsigned int offset_size, initial_length_size;
    dwarf_vma signature_high = 0, signature_low = 0, type_offset = 0;

    read_initial_length(hdrptr, end, compunit_length, offset_size,
                        initial_length_size);
    int version = safe_byte_get(hdrptr, 2, end);

    cu_tu_set *this_set = find_cu_tu_set_v2(cu_offset, do_types);

    // Only versions 2 to 4 are read; a newer unit is reported and
    // skipped without reading the rest of its header.
    bool supported = version >= 2 && version <= 4;
    dwarf_vma abbrev_offset = 0;
    unsigned int pointer_size = 0;
    if (supported)
    {
      abbrev_offset = safe_byte_get(hdrptr, offset_size, end);
      pointer_size = safe_byte_get(hdrptr, 1, end);
      if (do_types)
      {
        signature_high = safe_byte_get(hdrptr, 4, end);
        signature_low = safe_byte_get(hdrptr, 4, end);
        // The signature is read as two 4-byte words in the byte order of the input. With
        // little-endian data the first word is the low half, so the words trade places. The bytes
        // 01 to 08 then print as 0807060504030201.
        if (byte_get == byte_get_little_endian)
        {
          dwarf_vma t = signature_high;
          signature_high = signature_low;
          signature_low = t;
        }
        type_offset = safe_byte_get(hdrptr, offset_size, end);
      }
    }

    // Outside a package the table offset counts from the start of the section. In a package it
    // counts from the share of this unit's set, whose start and size replace these defaults.
    dwarf_vma abbrev_base = 0;
    dwarf_vma abbrev_size = debug_displays[abbrev_sec].section.size;
    if (this_set != NULL)
    {
      abbrev_base = this_set->section_offsets[DW_SECT_ABBREV];
      abbrev_size = this_set->section_sizes[DW_SECT_ABBREV];
    }

    if ((do_loc || do_debug_loc || do_debug_ranges)
        && num_debug_info_entries == 0 && !do_types && unit < num_units)
    {
      // A record is set up even for a unit of an unsupported version, which keeps the indexes in
      // step with the units. Its pointer size is then 0.
      debug_info &d = debug_information[unit];
      d.pointer_size = pointer_size;
      d.offset_size = offset_size;
      d.dwarf_version = version;
      d.cu_offset = cu_offset;
      d.base_address = 0;
      // Stays at this value if the unit has no DW_AT_GNU_addr_base, which sets it apart from a
      // real base of 0. The ranges base works the same way.
      d.addr_base = 0xffffffff;
      d.ranges_base = 0xffffffff;
      d.loc_offsets = NULL;
      d.have_frame_base = NULL;
      d.max_loc_offsets = 0;
      d.num_loc_offsets = 0;
      d.range_lists = NULL;
      d.max_range_lists = 0;
      d.num_range_lists = 0;
    }

    if (!do_loc && dwarf_start_die == 0 && supported)
    {
      printf(_("  Compilation Unit @ offset 0x%s:\n"),
             dwarf_vmatoa("x", cu_offset));
      printf(_("   Length:        0x%s (%s)\n"),
             dwarf_vmatoa("x", compunit_length),
             offset_size == 8 ? "64-bit" : "32-bit");
      printf(_("   Version:       %d\n"), version);
      printf(_("   Abbrev Offset: 0x%s\n"), dwarf_vmatoa("x", abbrev_offset));
      printf(_("   Pointer Size:  %d\n"), pointer_size);
      if (do_types)
      {
        char buf[64];
        printf(_("   Signature:     0x%s\n"),
               dwarf_vmatoa64(signature_high, signature_low, buf, sizeof buf));
        printf(_("   Type Offset:   0x%s\n"), dwarf_vmatoa("x", type_offset));
      }
      if (this_set != NULL)
      {
        dwarf_vma *offsets = this_set->section_offsets;
        size_t *sizes = this_set->section_sizes;
        printf(_("   Section contributions:\n"));
        printf(_("    .debug_abbrev.dwo:       0x%s  0x%s\n"),
               dwarf_vmatoa("x", offsets[DW_SECT_ABBREV]),
               dwarf_vmatoa("x", sizes[DW_SECT_ABBREV]));
        printf(_("    .debug_line.dwo:         0x%s  0x%s\n"),
               dwarf_vmatoa("x", offsets[DW_SECT_LINE]),
               dwarf_vmatoa("x", sizes[DW_SECT_LINE]));
        printf(_("    .debug_loc.dwo:          0x%s  0x%s\n"),
               dwarf_vmatoa("x", offsets[DW_SECT_LOC]),
               dwarf_vmatoa("x", sizes[DW_SECT_LOC]));
        printf(_("    .debug_str_offsets.dwo:  0x%s  0x%s\n"),
               dwarf_vmatoa("x", offsets[DW_SECT_STR_OFFSETS]),
               dwarf_vmatoa("x", sizes[DW_SECT_STR_OFFSETS]));
      }
    }

    // The first comparison finds a sum that wrapped, the second a unit that is longer than the
    // section. Both must pass before the length is added to start.
    if (cu_offset + compunit_length + initial_length_size < cu_offset
        || cu_offset + compunit_length + initial_length_size > section->size)
    {
      warn(_("Debug info is corrupted, length of CU at %s extends beyond end "
             "of section (length = %s)\n"),
           dwarf_vmatoa("x", cu_offset), dwarf_vmatoa("x", compunit_length));
      // Leaves out the broken unit and those after it, so that the count published at the end
      // covers the units walked before this point.
      num_units = unit;
      break;
    }
    // The DIEs begin right after the header. start is moved to the next unit already here, so it
    // serves as the end of the DIE loop below, and the continue for unsupported versions lands on
    // the next unit.
    const unsigned char *tags = hdrptr;
    start += compunit_length + initial_length_size;

    if (!supported)
    {
      warn(_("CU at offset %s contains corrupt or unsupported version number: "
             "%d.\n"),
           dwarf_vmatoa("x", cu_offset), version);
      continue;
    }

    free_abbrevs();
    // The offset is compared with the size of the unit's own share, not with the whole section, so
    // that a table of another unit is not picked up in a package.
    if (abbrev_offset >= abbrev_size)
      warn(_("Debug info is corrupted, abbrev offset (%lx) is larger than "
             "abbrev section size (%lx)\n"),
           (unsigned long)abbrev_offset, (unsigned long)abbrev_size);
    else
    {
      const unsigned char *abase =
        debug_displays[abbrev_sec].section.start + abbrev_base;
      dwarf_vma asec_size = debug_displays[abbrev_sec].section.size;
      // The share has to lie within the loaded section. If it does not, the list stays empty and
      // the first DIE with a nonzero number ends the walk.
      if (abbrev_base <= asec_size && abbrev_size <= asec_size - abbrev_base)
        process_abbrev_section(abase + abbrev_offset, abase + abbrev_size);
    }

    int level = 0;
    // Level of the last DIE looked at. It makes the "..." line appear once per hidden subtree:
    // with a cutoff of 2, the first DIE at level 2 follows one at level 1 and prints it, while the
    // next hidden one finds last_level at 2 and stays silent.
    int last_level = level;
    while (tags < start)
    {
      unsigned int bytes_read;
      // Offset in the section, taken before the number is read. It is the number shown in angle
      // brackets and the one compared with dwarf_start_die.
      dwarf_vma die_offset = tags - section_begin;
      unsigned long abbrev_number = read_uleb128(tags, &bytes_read, start);
      tags += bytes_read;

      if (abbrev_number == 0)
      {
        // A trailing run of zeros after the last unit is padding.
        if (level == 0 && start == end)
        {
          const unsigned char *chk = tags;
          while (chk < start && *chk == 0)
            chk++;
          if (chk == start)
            break;
        }
        if (!do_loc && die_offset >= dwarf_start_die
            && (dwarf_cutoff_level == -1 || level < dwarf_cutoff_level))
          printf(_(" <%d><%lx>: Abbrev Number: 0\n"), level,
                 (unsigned long)die_offset);
        // A zero number closes a list of siblings, so the next DIE belongs one level higher. A
        // level below zero means that there were more such marks than open lists.
        --level;
        if (level < 0)
        {
          if (bogus_eos_warnings < 3)
          {
            warn(_("Bogus end-of-siblings marker detected at offset %lx in "
                   "%s section\n"),
                 (unsigned long)die_offset, section->name);
            if (++bogus_eos_warnings == 3)
              warn(_("Further warnings about bogus end-of-sibling markers "
                     "suppressed\n"));
          }
        }
        // The level fell below that of the start DIE, so its subtree and the siblings after it
        // have been shown. With a start DIE at level 2 this happens at the mark that closes level
        // 2.
        if (dwarf_start_die != 0 && level < saved_level)
          return 1;
        continue;
      }

      bool do_printing = false;
      if (!do_loc)
      {
        if (dwarf_start_die != 0 && die_offset < dwarf_start_die)
          do_printing = false;
        else
        {
          // Remembers the depth of the start DIE so that the test at the end-of-siblings mark
          // knows when to stop.
          if (dwarf_start_die != 0 && die_offset == dwarf_start_die)
            saved_level = level;
          do_printing = dwarf_cutoff_level == -1 || level < dwarf_cutoff_level;
          if (do_printing)
            printf(_(" <%d><%lx>: Abbrev Number: %lu"), level,
                   (unsigned long)die_offset, abbrev_number);
          else if (dwarf_cutoff_level == -1 || last_level < dwarf_cutoff_level)
            printf(_(" <%d><%lx>: ...\n"), level, (unsigned long)die_offset);
          last_level = level;
        }
      }

      const abbrev_entry *entry = find_abbrev(abbrev_number);
      if (entry == NULL)
      {
        if (!do_loc && do_printing)
        {
          printf("\n");
          // The line for this DIE is still in the output buffer. Flushing puts it ahead of the
          // warning.
          flush_standard_output();
        }
        warn(_("DIE at offset %lx refers to abbreviation number %lu which "
               "does not exist\n"),
             (unsigned long)die_offset, abbrev_number);
        // Without the abbreviation the number and size of the values are unknown, so the next DIE
        // cannot be found and the walk is given up.
        return 0;
      }
      if (!do_loc && do_printing)
        printf(" (%s)\n", get_TAG_name(entry->tag));

      // Sets the state that the attribute reader uses for this DIE. A new function has no frame
      // base until its own attribute is read; other tags, such as variables, keep that of the
      // function around them.
      switch (entry->tag)
      {
      default:
        need_base_address = 0;
        break;
      case DW_TAG_compile_unit:
        need_base_address = 1;
        break;
      case DW_TAG_entry_point:
      case DW_TAG_subprogram:
        need_base_address = 0;
        have_frame_base = 0;
        break;
      }

      // A null record tells the attribute reader to collect nothing. That holds for type units and
      // for walks made after the records are complete.
      debug_info *arg = NULL;
      if (debug_information != NULL && !do_types && unit < num_units
          && num_debug_info_entries == 0)
        arg = debug_information + unit;
      // The stored closing pair has attribute zero and no value in the DIE, so the loop has to
      // stop before it.
      for (const abbrev_attr *attr = entry->first_attr;
           attr && attr->attribute; attr = attr->next)
      {
        if (!do_loc && do_printing)
          printf("    <%lx>", (unsigned long)(tags - section_begin));
        // A DIE that is not printed must still be read, since its size is only known by going
        // through its values. The silent mode does that, and start keeps the reads inside the
        // unit.
        tags = read_and_display_attr(attr->attribute, attr->form, tags, start,
                                     cu_offset, pointer_size, offset_size,
                                     version, arg, do_loc || !do_printing,
                                     section, this_set);
      }
      // The DIE that follows is a child of this one, up to the matching end-of-siblings mark.
      if (entry->children)
        ++level;
    }
  }

  if ((do_loc || do_debug_loc || do_debug_ranges)
      && num_debug_info_entries == 0 && !do_types)
  {
    // Fewer units may have been walked than were counted, and records beyond them must not be
    // offered to users.
    if (num_units > unit)
      num_units = unit;
    // Set last, because a nonzero count ends the collecting: the tests in this function and in the
    // attribute reader take zero as the sign that records are still being filled.
    num_debug_info_entries = num_units;
  }
  if (!do_loc)
    printf("\n");
  return 1;
}

// Makes debug_information ready for displays that need unit data and returns the number of
// records, or 0. The work is done once per input: success leaves a count and failure leaves
// DEBUG_INFO_UNAVAILABLE, and both are recognised on the next call.
unsigned int load_debug_info(void *file)
{
  if (num_debug_info_entries == DEBUG_INFO_UNAVAILABLE)
    return 0;
  if (num_debug_info_entries > 0)
    return num_debug_info_entries;

  load_cu_tu_indexes(file);
  // The plain section is tried before the split one, each with its own abbreviations. The
  // arguments 1 and 0 ask for the silent walk over ordinary units.
  if (load_debug_section(info, file)
      && process_debug_info(&debug_displays[info].section, file, abbrev, 1, 0))
    return num_debug_info_entries;
  if (load_debug_section(info_dwo, file)
      && process_debug_info(&debug_displays[info_dwo].section, file,
                            abbrev_dwo, 1, 0))
    return num_debug_info_entries;
  num_debug_info_entries = DEBUG_INFO_UNAVAILABLE;
  return 0;
}

// The registry entry names the abbreviation section that belongs to this unit section, so one
// function serves both .debug_info and .debug_info.dwo.
static int display_debug_info(dwarf_section *section, void *file)
{
  return process_debug_info(
    section, file, (dwarf_section_display_enum)section->abbrev_sec, 0, 0);
}

// The last argument makes the walk read the signature and type offset from each header and search
// the type unit sets.
static int display_debug_types(dwarf_section *section, void *file)
{
  return process_debug_info(
    section, file, (dwarf_section_display_enum)section->abbrev_sec, 0, 1);
}

static int display_trace_info(dwarf_section *section, void *file)
{
  return process_debug_info(
    section, file, (dwarf_section_display_enum)section->abbrev_sec, 0, 0);
}

// ------------------------------------------------------------ gdb index

static int display_gdb_index(dwarf_section *section, void *)
{
  const unsigned char *start = section->start;
  dwarf_size_type size = section->size;

  printf(_("Contents of the %s section:\n"), section->name);
  // The header is six 4-byte words: the version and five offsets.
  if (size < 6 * 4)
  {
    warn(_("Truncated header in the %s section.\n"), section->name);
    return 0;
  }
  // The index is little-endian whatever the byte order of the input, so it is read with the fixed
  // function and not through byte_get.
  uint32_t version = byte_get_little_endian(start, 4);
  printf(_("Version %ld\n"), (long)version);
  if (version < 3 || version > 8)
  {
    warn(_("Unsupported version %lu.\n"), (unsigned long)version);
    return 0;
  }
  // The notes add up for older versions: version 3 prints all four, version 6 just the last.
  if (version < 4)
    warn(_("The address table data in version 3 may be wrong.\n"));
  if (version < 5)
    warn(_("Version 4 does not support case insensitive lookups.\n"));
  if (version < 6)
    warn(_("Version 5 does not include inlined functions.\n"));
  if (version < 7)
    warn(_("Version 6 does not include symbol attributes.\n"));

  uint32_t cu_list_offset = byte_get_little_endian(start + 4, 4);
  uint32_t tu_list_offset = byte_get_little_endian(start + 8, 4);
  uint32_t address_table_offset = byte_get_little_endian(start + 12, 4);
  uint32_t symbol_table_offset = byte_get_little_endian(start + 16, 4);
  uint32_t constant_pool_offset = byte_get_little_endian(start + 20, 4);

  // The offsets must lie in the section and follow each other in this order. The table sizes below
  // are differences of neighbouring offsets and would wrap to huge values otherwise.
  if (cu_list_offset > size || tu_list_offset > size
      || address_table_offset > size || symbol_table_offset > size
      || constant_pool_offset > size || tu_list_offset < cu_list_offset
      || address_table_offset < tu_list_offset
      || symbol_table_offset < address_table_offset
      || constant_pool_offset < symbol_table_offset)
  {
    warn(_("Corrupt header in the %s section.\n"), section->name);
    return 0;
  }

  // Counts 8-byte words, not units. A unit takes two words, offset and length, so a table of 48
  // bytes has 6 words for 3 units. A type unit takes three.
  uint32_t cu_list_elements = (tu_list_offset - cu_list_offset) / 8;
  uint32_t tu_list_elements = (address_table_offset - tu_list_offset) / 8;
  uint32_t address_table_size = symbol_table_offset - address_table_offset;
  // A slot is a pair of 4-byte offsets, one for the name and one for the unit vector.
  uint32_t symbol_table_slots =
    (constant_pool_offset - symbol_table_offset) / 8;
  const unsigned char *cu_list = start + cu_list_offset;
  const unsigned char *tu_list = start + tu_list_offset;
  const unsigned char *address_table = start + address_table_offset;
  const unsigned char *symbol_table = start + symbol_table_offset;
  const unsigned char *constant_pool = start + constant_pool_offset;
  // Names and vectors are addressed from the start of the pool, so their checks use the bytes that
  // remain there and not the section size.
  dwarf_size_type pool_size = size - constant_pool_offset;

  printf(_("\nCU table:\n"));
  // The condition needs both words of a pair, so a leftover word at the end of the table is
  // ignored.
  for (uint32_t i = 0; i + 1 < cu_list_elements; i += 2)
  {
    uint64_t cu_offset = byte_get_little_endian(cu_list + i * 8, 8);
    uint64_t cu_length = byte_get_little_endian(cu_list + i * 8 + 8, 8);
    // The last byte is shown, not the one after it: offset 0x40 with length 0x30 prints as 0x40 -
    // 0x6f.
    printf(_("[%3u] 0x%lx - 0x%lx\n"), i / 2, (unsigned long)cu_offset,
           (unsigned long)(cu_offset + cu_length - 1));
  }

  printf(_("\nTU table:\n"));
  for (uint32_t i = 0; i + 2 < tu_list_elements; i += 3)
  {
    uint64_t tu_offset = byte_get_little_endian(tu_list + i * 8, 8);
    uint64_t type_offset = byte_get_little_endian(tu_list + i * 8 + 8, 8);
    uint64_t signature = byte_get_little_endian(tu_list + i * 8 + 16, 8);
    printf(_("[%3u] 0x%lx 0x%lx "), i / 3, (unsigned long)tu_offset,
           (unsigned long)type_offset);
    print_dwarf_vma(signature, 8);
    printf("\n");
  }

  printf(_("\nAddress table:\n"));
  // An entry is 20 bytes long: two 8-byte addresses and a 4-byte unit number. An incomplete entry
  // at the end is left out.
  for (uint32_t i = 0; i + 20 <= address_table_size; i += 20)
  {
    uint64_t low = byte_get_little_endian(address_table + i, 8);
    uint64_t high = byte_get_little_endian(address_table + i + 8, 8);
    uint32_t cu_index = byte_get_little_endian(address_table + i + 16, 4);
    print_dwarf_vma(low, 8);
    print_dwarf_vma(high, 8);
    printf("%lu\n", (unsigned long)cu_index);
  }

  // Vectors number the units of both tables in one sequence, so this is also the number of the
  // first type unit.
  uint32_t num_cus = cu_list_elements / 2;
  printf(_("\nSymbol table:\n"));
  for (uint32_t i = 0; i < symbol_table_slots; ++i)
  {
    uint32_t name_offset = byte_get_little_endian(symbol_table + i * 8, 4);
    uint32_t cu_vector_offset =
      byte_get_little_endian(symbol_table + i * 8 + 4, 4);
    // A slot with two zero offsets is an empty place in the hash table.
    if (name_offset == 0 && cu_vector_offset == 0)
      continue;
    // Names and vectors outside the constant pool are warned about, not
    // read.
    if (name_offset >= pool_size
        || memchr(constant_pool + name_offset, 0, pool_size - name_offset)
             == NULL)
    {
      warn(_("Invalid symbol table entry %u in the %s section.\n"), i,
           section->name);
      continue;
    }
    // The vector starts with its length in 4 bytes, which must fit before it can be read.
    if (cu_vector_offset >= pool_size || pool_size - cu_vector_offset < 4)
    {
      warn(_("Invalid CU vector offset %lx in the %s section.\n"),
           (unsigned long)cu_vector_offset, section->name);
      continue;
    }
    printf("[%3u] %s:", i, constant_pool + name_offset);
    uint32_t num_cvs =
      byte_get_little_endian(constant_pool + cu_vector_offset, 4);
    // The 4 bytes of the length are taken off and the rest is divided by 4, which gives the number
    // of entries that fit. Multiplying num_cvs instead could wrap.
    if ((dwarf_size_type)num_cvs > (pool_size - cu_vector_offset - 4) / 4)
    {
      printf("\n");
      warn(_("Invalid CU vector offset %lx in the %s section.\n"),
           (unsigned long)cu_vector_offset, section->name);
      continue;
    }
    // A single unit is printed on the line of the name; several are put on lines of their own,
    // each after a tab.
    if (num_cvs > 1)
      printf("\n");
    for (uint32_t j = 0; j < num_cvs; ++j)
    {
      uint32_t cu = byte_get_little_endian(
        constant_pool + cu_vector_offset + 4 + j * 4, 4);
      // One word packs three fields: bit 31 is the static flag, bits 28 to 30 the kind and the low
      // 24 bits the unit number. 0xb0000002 is static, kind 3, unit 2, and prints as 2 [static
      // function].
      int is_static = (cu >> 31) & 1;
      int kind = (cu >> 28) & 7;
      cu &= 0xffffff;
      if (num_cvs > 1)
        printf("\t");
      else
        printf(" ");
      // Numbers past the compilation units mean type units and are shown with a T, counted from
      // zero again. With 5 units, number 7 prints as T2.
      if (cu < num_cus)
        printf("%lu", (unsigned long)cu);
      else
        printf("T%lu", (unsigned long)(cu - num_cus));
      switch (kind)
      {
      case 0:
        printf(_(" [no symbol information]"));
        break;
      case 1:
        printf(is_static ? _(" [static type]") : _(" [global type]"));
        break;
      case 2:
        printf(is_static ? _(" [static variable]") : _(" [global variable]"));
        break;
      case 3:
        printf(is_static ? _(" [static function]") : _(" [global function]"));
        break;
      case 4:
        printf(is_static ? _(" [static other]") : _(" [global other]"));
        break;
      default:
        printf(is_static ? _(" [static unknown: %d]")
                         : _(" [global unknown: %d]"),
               kind);
        break;
      }
      if (num_cvs > 1)
        printf("\n");
    }
    if (num_cvs <= 1)
      printf("\n");
  }
  return 1;
}

// ------------------------------------------------------------- registry

static int display_debug_not_supported(dwarf_section *section, void *)
{
  printf(_("Displaying the debug contents of section %s is not yet "
           "supported.\n"),
         section->name);
  return 1;
}

// Fills the section part of a registry entry: the two names, empty data fields until the section
// is loaded, and in ab the kind of the abbreviation section that goes with a unit section.
#define SEC(n, z, ab)                                                         \
  {                                                                           \
    n, z, NULL, NULL, 0, 0, ab, 0                                             \
  }
// The code indexes this table by section kind, as in debug_displays[str], so the order has to
// match dwarf_section_display_enum. Kinds shown by the same option share a flag, for example
// .debug_types with .debug_info. A null flag means that no option selects the section.
dwarf_section_display debug_displays[] = {
  {SEC(".debug_abbrev", ".zdebug_abbrev", 0), display_debug_abbrev, &do_debug_abbrevs, 0},
  {SEC(".debug_aranges", ".zdebug_aranges", 0), display_debug_aranges, &do_debug_aranges, 1},
  {SEC(".debug_frame", ".zdebug_frame", 0), display_debug_frames, &do_debug_frames, 1},
  {SEC(".debug_info", ".zdebug_info", abbrev), display_debug_info, &do_debug_info, 1},
  {SEC(".debug_line", ".zdebug_line", 0), display_debug_lines, &do_debug_lines, 1},
  {SEC(".debug_pubnames", ".zdebug_pubnames", 0), display_debug_pubnames, &do_debug_pubnames, 0},
  {SEC(".eh_frame", "", 0), display_debug_frames, &do_debug_frames, 1},
  {SEC(".debug_macinfo", ".zdebug_macinfo", 0), display_debug_macinfo, &do_debug_macinfo, 0},
  {SEC(".debug_macro", ".zdebug_macro", 0), display_debug_macro, &do_debug_macinfo, 1},
  {SEC(".debug_str", ".zdebug_str", 0), display_debug_str, &do_debug_str, 0},
  {SEC(".debug_loc", ".zdebug_loc", 0), display_debug_loc, &do_debug_loc, 1},
  {SEC(".debug_pubtypes", ".zdebug_pubtypes", 0), display_debug_pubnames, &do_debug_pubtypes, 0},
  {SEC(".debug_ranges", ".zdebug_ranges", 0), display_debug_ranges, &do_debug_ranges, 1},
  {SEC(".debug_static_func", ".zdebug_static_func", 0), display_debug_not_supported, NULL, 0},
  {SEC(".debug_static_vars", ".zdebug_static_vars", 0), display_debug_not_supported, NULL, 0},
  {SEC(".debug_types", ".zdebug_types", abbrev), display_debug_types, &do_debug_info, 1},
  {SEC(".debug_weaknames", ".zdebug_weaknames", 0), display_debug_not_supported, NULL, 0},
  {SEC(".gdb_index", "", 0), display_gdb_index, &do_gdb_index, 0},
  {SEC(".trace_info", "", trace_abbrev), display_trace_info, &do_trace_info, 1},
  {SEC(".trace_abbrev", "", 0), display_debug_abbrev, &do_trace_abbrevs, 0},
  {SEC(".trace_aranges", "", 0), display_debug_aranges, &do_trace_aranges, 0},
  {SEC(".debug_info.dwo", ".zdebug_info.dwo", abbrev_dwo), display_debug_info, &do_debug_info, 1},
  {SEC(".debug_abbrev.dwo", ".zdebug_abbrev.dwo", 0), display_debug_abbrev, &do_debug_abbrevs, 0},
  {SEC(".debug_types.dwo", ".zdebug_types.dwo", abbrev_dwo), display_debug_types, &do_debug_info, 1},
  {SEC(".debug_line.dwo", ".zdebug_line.dwo", 0), display_debug_lines, &do_debug_lines, 1},
  {SEC(".debug_loc.dwo", ".zdebug_loc.dwo", 0), display_debug_loc, &do_debug_loc, 1},
  {SEC(".debug_macro.dwo", ".zdebug_macro.dwo", 0), display_debug_macro, &do_debug_macinfo, 1},
  {SEC(".debug_macinfo.dwo", ".zdebug_macinfo.dwo", 0), display_debug_macinfo, &do_debug_macinfo, 0},
  {SEC(".debug_str.dwo", ".zdebug_str.dwo", 0), display_debug_str, &do_debug_str, 1},
  {SEC(".debug_str_offsets", ".zdebug_str_offsets", 0), display_debug_str_offsets, NULL, 0},
  {SEC(".debug_str_offsets.dwo", ".zdebug_str_offsets.dwo", 0), display_debug_str_offsets, NULL, 0},
  {SEC(".debug_addr", ".zdebug_addr", 0), display_debug_addr, &do_debug_addr, 1},
  {SEC(".debug_cu_index", "", 0), display_cu_index, &do_debug_cu_index, 0},
  {SEC(".debug_tu_index", "", 0), display_cu_index, &do_debug_cu_index, 0},
};
// Catches an entry that was added to or left out of just one of the two lists. It compares the
// counts, so two entries in the wrong order still compile.
static_assert(sizeof debug_displays / sizeof debug_displays[0] == max,
              "one registry entry per section kind");

// Releases what was read from one input and puts the shared state back, so that the next input
// starts afresh. Strings and sets obtained earlier from the sections or the pool are invalid after
// this.
void free_debug_memory()
{
  free_abbrevs();
  for (int i = 0; i < max; i++)
    free_debug_section((dwarf_section_display_enum)i);

  free_debug_information();
  // Zero means not collected yet. An old count would make load_debug_info report records that have
  // just been freed, and an old unavailable mark would keep it from trying the next input.
  num_debug_info_entries = 0;

  // Package indexes belong to one input.
  free(shndx_pool);
  // prealloc_cu_tu_list decides by the null pointer whether to start a new pool, and
  // find_cu_tu_set searches up to the used count, so pointer and counts are reset together.
  shndx_pool = NULL;
  shndx_pool_size = shndx_pool_used = 0;
  free(cu_sets);
  // A null array makes find_cu_tu_set_v2 report that there is no set, which is right for input
  // without package indexes.
  cu_sets = NULL;
  cu_count = 0;
  free(tu_sets);
  tu_sets = NULL;
  tu_count = 0;
  // Lets load_cu_tu_indexes read the index sections again for the next input.
  cu_tu_indexes_read = 0;
}
