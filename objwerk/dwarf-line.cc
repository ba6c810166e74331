// Line-number programs: the raw dump of headers and opcodes and the
// decoded dump of the line table.
#include "dwarf-internal.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
  // One unit's line-program header as read_debug_line_header fills it. The opcode loops rely on
  // li_line_range and li_max_ops_per_insn being nonzero, which the reader guarantees by refusing
  // the header otherwise.
  struct DWARF2_Internal_LineInfo
  {
    dwarf_vma li_length;
    uint16_t li_version;
    // Shown by the raw dump only; both dumps reach the opcodes by walking the directory and file
    // tables.
    uint32_t li_prologue_length;
    uint8_t li_min_insn_length;
    // Present in the section from version 4 on; set to 1 for older headers so that advance_address
    // needs no version test.
    uint8_t li_max_ops_per_insn;
    uint8_t li_default_is_stmt;
    // Signed, because a special opcode may move the line backwards.
    int li_line_base;
    uint8_t li_line_range;
    // The first special opcode. Standard opcodes are 1 to li_opcode_base - 1, so the table of
    // operand counts has li_opcode_base - 1 bytes.
    uint8_t li_opcode_base;
  };

  // Registers of the line-number program, changed opcode by opcode. A row of the decoded dump is a
  // print of their current values.
  struct State_Machine_Registers
  {
    dwarf_vma address;
    // Counts from 1; 0 names no entry of the file table.
    unsigned int file;
    unsigned int line;
    unsigned int column;
    int is_stmt;
    int basic_block;
    // Operation within the instruction at address. It stays below li_max_ops_per_insn, and is 0
    // throughout when that is 1.
    unsigned char op_index;
    unsigned char end_sequence;
    // Number of the last file entry printed by the raw dump; the decoded dump numbers files by
    // their place in its own vector.
    unsigned int last_file_entry;
  };

  // A file table entry kept by the decoded dump. The name points into the section contents and may
  // lack a NUL before the section end, so it is read with a bounded length.
  struct File_Entry
  {
    const unsigned char *name;
    // 0 stands for the compilation directory; n > 0 is the nth entry of the directory table.
    unsigned int directory_index;
    unsigned int modification_date;
    unsigned int length;
  };
}

// One instance shared by both dumps and the helpers below, so it must be reset for each unit
// before any opcode is applied.
static State_Machine_Registers state_machine_regs;

// Sets the start values of a sequence. Called after each header and again at each end-of-sequence
// opcode, both times with the header's default is_stmt.
static void reset_state_machine(int is_stmt)
{
  state_machine_regs.address = 0;
  state_machine_regs.op_index = 0;
  state_machine_regs.file = 1;
  state_machine_regs.line = 1;
  state_machine_regs.column = 0;
  state_machine_regs.is_stmt = is_stmt;
  state_machine_regs.basic_block = 0;
  state_machine_regs.end_sequence = 0;
  state_machine_regs.last_file_entry = 0;
}

// Skips a NUL-terminated string; the position after it (bounded).
static const unsigned char *skip_string(const unsigned char *p,
                                        const unsigned char *end)
{
  size_t n = strnlen((const char *)p, end - p);
  // Without a NUL before the end there is no terminator to step over, and the result is end
  // itself; p must not be past end.
  return p + (n < (size_t)(end - p) ? n + 1 : n);
}

// Prints a string of the section, cut at the section end.
static void print_string(const char *fmt, const unsigned char *s,
                         const unsigned char *end)
{
  size_t n = strnlen((const char *)s, end - s);
  // The copy supplies the terminating NUL that printf needs when the string runs up to the section
  // end.
  std::string text((const char *)s, n);
  printf(fmt, text.c_str());
}

// Reads and checks the header at data. Returns the position just after the opcode base, where the
// operand counts of the standard opcodes start, and sets end_of_sequence to the end of the unit;
// on failure it warns, returns NULL and leaves end_of_sequence unset.
static const unsigned char *
read_debug_line_header(dwarf_section *section, const unsigned char *data,
                       const unsigned char *end,
                       DWARF2_Internal_LineInfo *linfo,
                       const unsigned char **end_of_sequence)
{
  const unsigned char *hdrptr = data;
  unsigned int offset_size = 4, initial_length_size = 4;
  linfo->li_length = safe_byte_get(hdrptr, 4, end);
  // This value is the escape for 64-bit DWARF: the real length follows in 8 bytes, making the
  // length field 12 bytes, and the prologue length is then 8 bytes wide too.
  if (linfo->li_length == 0xffffffff)
  {
    linfo->li_length = safe_byte_get(hdrptr, 8, end);
    offset_size = 8;
    initial_length_size = 12;
  }
  dwarf_vma available = end - data;
  // The first test must come first: the values are unsigned, so the subtraction would wrap if
  // fewer bytes than the length field were left.
  if (available < initial_length_size
      || linfo->li_length > available - initial_length_size)
  {
    // An unrelocated length field.
    if ((offset_size == 4 && linfo->li_length == 0xfffffffc)
        || (offset_size == 8 && linfo->li_length == 0xfffffff4))
      linfo->li_length = section->size - initial_length_size;
    else
    {
      warn(_("The line info appears to be corrupt - the section is too "
             "small\n"));
      return NULL;
    }
    // The substitute length counts from the section start, so it fits only a header standing
    // there. With a section of 0x100 bytes and a header at 0x40, it is 0xfc against 0xbc bytes
    // left, and the header is refused.
    if (linfo->li_length > available - initial_length_size)
    {
      warn(_("The line info appears to be corrupt - the section is too "
             "small\n"));
      return NULL;
    }
  }
  linfo->li_version = safe_byte_get(hdrptr, 2, end);
  if (linfo->li_version != 2 && linfo->li_version != 3
      && linfo->li_version != 4)
  {
    warn(_("Only DWARF version 2, 3 and 4 line info is currently "
           "supported.\n"));
    return NULL;
  }
  linfo->li_prologue_length = safe_byte_get(hdrptr, offset_size, end);
  linfo->li_min_insn_length = safe_byte_get(hdrptr, 1, end);
  if (linfo->li_version >= 4)
  {
    linfo->li_max_ops_per_insn = safe_byte_get(hdrptr, 1, end);
    // advance_address divides by this value and takes remainders of it.
    if (linfo->li_max_ops_per_insn == 0)
    {
      warn(_("Invalid maximum operations per insn.\n"));
      return NULL;
    }
  }
  else
    linfo->li_max_ops_per_insn = 1;
  linfo->li_default_is_stmt = safe_byte_get(hdrptr, 1, end);
  // The cast makes the byte signed: 0xfb becomes -5.
  linfo->li_line_base = (signed char)safe_byte_get(hdrptr, 1, end);
  linfo->li_line_range = safe_byte_get(hdrptr, 1, end);
  // Every special opcode divides by the line range.
  if (linfo->li_line_range == 0)
  {
    warn(_("Invalid line range of 0 in the line info.\n"));
    return NULL;
  }
  linfo->li_opcode_base = safe_byte_get(hdrptr, 1, end);
  *end_of_sequence = data + initial_length_size + linfo->li_length;
  return hdrptr;
}

// Applies an address advance of `advance` operations; the advance as
// printed (scaled when there is one operation per instruction).
static dwarf_vma advance_address(const DWARF2_Internal_LineInfo &li,
                                 dwarf_vma advance)
{
  // With one operation per instruction the advance is a plain count of instructions: 3 with a
  // minimum length of 4 moves the address by 12, and 12 is returned for printing.
  if (li.li_max_ops_per_insn == 1)
  {
    advance *= li.li_min_insn_length;
    state_machine_regs.address += advance;
    return advance;
  }
  // Otherwise whole instructions go to the address and the rest stays in op_index. With 4
  // operations per instruction, a minimum length of 16, op_index 3 and an advance of 6, there are
  // 9 operations: the address grows by 32 and op_index becomes 1. The unscaled 6 is returned.
  dwarf_vma ops = state_machine_regs.op_index + advance;
  state_machine_regs.address += (ops / li.li_max_ops_per_insn)
                                * li.li_min_insn_length;
  state_machine_regs.op_index = ops % li.li_max_ops_per_insn;
  return advance;
}

// Prints the result of advance_address, which must have run already as the new address is taken
// from the registers. fmt1 has two string conversions; fmtn takes op_index as a third argument.
static void print_address_step(const char *fmt1, const char *fmtn,
                               const DWARF2_Internal_LineInfo &li,
                               dwarf_vma shown)
{
  if (li.li_max_ops_per_insn == 1)
    printf(fmt1, dwarf_vmatoa("u", shown),
           dwarf_vmatoa("x", state_machine_regs.address));
  else
    printf(fmtn, dwarf_vmatoa("u", shown),
           dwarf_vmatoa("x", state_machine_regs.address),
           state_machine_regs.op_index);
}

// Handles a standard opcode this code has no case for. The header gives its number of ULEB128
// operands, so they can be printed and stepped over, leaving data at the next opcode.
static void print_unknown_opcode(int op_code, const unsigned char *&data,
                                 const unsigned char *end,
                                 const unsigned char *standard_opcodes,
                                 const unsigned char *section_end)
{
  printf(_("  Unknown opcode %d with operands: "), op_code);
  // The counts start with opcode 1, so opcode 13 has its count at offset 12. They lie in the
  // header and are bounded by the section end, while the operands are bounded by the end of the
  // program.
  const unsigned char *count = standard_opcodes + op_code - 1;
  for (int i = safe_byte_get(count, 1, section_end); i > 0; --i)
  {
    printf("0x%s%s", dwarf_vmatoa("x", get_uleb(data, end)),
           i == 1 ? "" : ", ");
  }
  putchar('\n');
}

// Names an HP extended opcode; NULL sends the caller on to print the operand bytes in hex.
static const char *hp_op_name(unsigned int op)
{
  switch (op)
  {
  case 0x11: return "DW_LNE_HP_negate_is_UV_update";
  case 0x12: return "DW_LNE_HP_push_context";
  case 0x13: return "DW_LNE_HP_pop_context";
  case 0x14: return "DW_LNE_HP_set_file_line_column";
  case 0x15: return "DW_LNE_HP_set_routine_name";
  case 0x16: return "DW_LNE_HP_set_sequence";
  case 0x17: return "DW_LNE_HP_negate_post_semantics";
  case 0x18: return "DW_LNE_HP_negate_function_exit";
  case 0x19: return "DW_LNE_HP_negate_front_end_logical";
  case 0x20: return "DW_LNE_HP_define_proc";
  default: return NULL;
  }
}

// Prints one extended opcode and applies it to the registers. data stands after the introducing 0
// byte, at the ULEB128 length; the result is the number of bytes the caller must skip from there.
static int process_extended_line_op(const unsigned char *data, int is_stmt,
                                    const unsigned char *end)
{
  unsigned int bytes_read;
  dwarf_vma len = read_uleb128(data, &bytes_read, end);
  data += bytes_read;
  // The length counts the opcode byte as well, so 0 is malformed. For a malformed length only the
  // length field itself is reported as consumed.
  if (len == 0 || data >= end || len > (dwarf_vma)(end - data))
  {
    warn(_("badly formed extended line op encountered!\n"));
    return bytes_read;
  }
  const unsigned char *op_end = data + len;
  unsigned int op_code = *data++;
  printf(_("  Extended opcode %d: "), op_code);
  switch (op_code)
  {
  case 1:
    printf(_("End of Sequence\n\n"));
    reset_state_machine(is_stmt);
    break;
  case 2:
  {
    // The operand fills the op after its opcode byte, so the length gives the address size: a
    // length of 9 means an 8-byte address.
    dwarf_vma adr = safe_byte_get(data, len - 1, op_end);
    printf(_("set Address to 0x%s\n"), dwarf_vmatoa("x", adr));
    state_machine_regs.address = adr;
    state_machine_regs.op_index = 0;
    break;
  }
  case 3:
  {
    printf(_("define new File Table entry\n"));
    printf(_("  Entry\tDir\tTime\tSize\tName\n"));
    printf("   %d\t", ++state_machine_regs.last_file_entry);
    // The name comes first in the data but last in the printed columns, so its start is kept until
    // the numbers have been read.
    const unsigned char *name = data;
    data = skip_string(data, end);
    printf("%s\t", dwarf_vmatoa("u", get_uleb(data, end)));
    printf("%s\t", dwarf_vmatoa("u", get_uleb(data, end)));
    printf("%s\t", dwarf_vmatoa("u", get_uleb(data, end)));
    print_string("%s\n\n", name, end);
    if (data != op_end || data >= end)
      warn(_("DW_LNE_define_file: Bad opcode length\n"));
    break;
  }
  case 4:
    printf(_("set Discriminator to %s\n"),
           dwarf_vmatoa("u", get_uleb(data, op_end)));
    break;
  case 0x80:
    printf("DW_LNE_HP_source_file_correlation\n");
    while (data < op_end)
    {
      unsigned int sub = get_uleb(data, op_end);
      if (sub == 1)
        printf("    DW_LNE_HP_SFC_formfeed\n");
      else if (sub == 2)
        printf("    DW_LNE_HP_SFC_set_listing_line (%s)\n",
               dwarf_vmatoa("u", get_uleb(data, op_end)));
      else if (sub == 3)
      {
        printf("    DW_LNE_HP_SFC_associate ");
        // One call per operand: each get_uleb moves data, and the order in which arguments of a
        // single call are evaluated is not specified.
        printf("(%s", dwarf_vmatoa("u", get_uleb(data, op_end)));
        printf(",%s", dwarf_vmatoa("u", get_uleb(data, op_end)));
        printf(",%s)\n", dwarf_vmatoa("u", get_uleb(data, op_end)));
      }
      else
      {
        printf("    UNKNOWN DW_LNE_HP_SFC opcode (%u)\n", sub);
        // Leaves the loop, since the operands of an unknown sub-opcode cannot be told from further
        // sub-opcodes.
        break;
      }
    }
    break;
  default:
    if (const char *name = hp_op_name(op_code))
    {
      printf("%s\n", name);
      break;
    }
    printf(op_code >= 0x80 ? _("user defined: ") : _("UNKNOWN: "));
    printf(_("length %d ["), (int)(len - 1));
    for (; data < op_end; data++)
      printf(" %02x", *data);
    printf("]");
    break;
  }
  // Taken from the stated length, not from what the cases consumed, so the caller lands on the
  // next opcode even after an op shown only in part.
  return bytes_read + len;
}

// Prints every unit in the order of its bytes: header, operand counts, directory table, file
// table, then each opcode with its effect on the registers. Returns 0 at the first header that
// cannot be read, without trying the units after it.
static int display_debug_lines_raw(dwarf_section *section,
                                   const unsigned char *data,
                                   const unsigned char *end)
{
  const unsigned char *start = section->start;
  printf(_("Raw dump of debug contents of section %s:\n\n"), section->name);
  while (data < end)
  {
    DWARF2_Internal_LineInfo li;
    const unsigned char *end_of_sequence;
    const unsigned char *hdrptr =
      read_debug_line_header(section, data, end, &li, &end_of_sequence);
    if (hdrptr == NULL)
      return 0;
    printf(_("  Offset:                      0x%lx\n"),
           (unsigned long)(data - start));
    printf(_("  Length:                      %ld\n"), (long)li.li_length);
    printf(_("  DWARF Version:               %d\n"), li.li_version);
    printf(_("  Prologue Length:             %d\n"), (int)li.li_prologue_length);
    printf(_("  Minimum Instruction Length:  %d\n"), li.li_min_insn_length);
    if (li.li_version >= 4)
      printf(_("  Maximum Ops per Instruction: %d\n"), li.li_max_ops_per_insn);
    printf(_("  Initial value of 'is_stmt':  %d\n"), li.li_default_is_stmt);
    printf(_("  Line Base:                   %d\n"), li.li_line_base);
    printf(_("  Line Range:                  %d\n"), li.li_line_range);
    printf(_("  Opcode Base:                 %d\n"), li.li_opcode_base);

    reset_state_machine(li.li_default_is_stmt);
    const unsigned char *standard_opcodes = hdrptr;
    // The program's opcodes and tables, within the section.
    const unsigned char *prog_end = end_of_sequence;
    printf(_("\n Opcodes:\n"));
    for (int i = 1; i < li.li_opcode_base; i++)
    {
      // A separate pointer, because safe_byte_get advances the one it is given.
      const unsigned char *p = standard_opcodes + i - 1;
      printf(_("  Opcode %d has %d args\n"), i,
             (int)safe_byte_get(p, 1, end));
    }
    // An opcode base of 13 skips 12 count bytes. A base of 0 has no counts and skips nothing,
    // where a plain subtraction would step backwards.
    data = standard_opcodes + (li.li_opcode_base ? li.li_opcode_base - 1 : 0);
    // The counts may claim more bytes than the section has; the table loops below expect data to
    // be at most end.
    if (data > end)
      data = end;

    if (data < end && *data == 0)
      printf(_("\n The Directory Table is empty.\n"));
    else if (data < end)
    {
      printf(_("\n The Directory Table (offset 0x%lx):\n"),
             (unsigned long)(data - start));
      int n = 1;
      while (data < end && *data != 0)
      {
        printf("  %d\t", n++);
        print_string("%s\n", data, end);
        data = skip_string(data, end);
      }
    }
    // Steps over the empty string that closes the directory table, unless the section ended first.
    if (data < end)
      data++;

    if (data < end && *data == 0)
      printf(_("\n The File Name Table is empty.\n"));
    else if (data < end)
    {
      printf(_("\n The File Name Table (offset 0x%lx):\n"),
             (unsigned long)(data - start));
      printf(_("  Entry\tDir\tTime\tSize\tName\n"));
      while (data < end && *data != 0)
      {
        printf("  %d\t", ++state_machine_regs.last_file_entry);
        const unsigned char *name = data;
        data = skip_string(data, end);
        printf("%s\t", dwarf_vmatoa("u", get_uleb(data, end)));
        printf("%s\t", dwarf_vmatoa("u", get_uleb(data, end)));
        printf("%s\t", dwarf_vmatoa("u", get_uleb(data, end)));
        print_string("%s\n", name, end);
        if (data == end)
        {
          warn(_("Corrupt file name table entry\n"));
          break;
        }
      }
    }
    if (data < end)
      data++;
    putchar('\n');

    // The tables are read up to the section end, not the unit end, so data may already be past
    // prog_end here.
    if (data >= prog_end)
      printf(_(" No Line Number Statements.\n"));
    else
    {
      printf(_(" Line Number Statements:\n"));
      while (data < prog_end)
      {
        printf("  [0x%08lx]", (unsigned long)(data - start));
        unsigned int op_code = *data++;
        // The header's base decides, not a fixed number: with a base of 10, opcode 10 is special
        // opcode 0 and not the standard opcode handled below.
        if (op_code >= li.li_opcode_base)
        {
          // One byte encodes both an address and a line step. With base 13, line base -5 and line
          // range 14, byte 75 becomes 62: 62 / 14 = 4 operations forward, and 62 % 14 - 5 = 1 line
          // down.
          op_code -= li.li_opcode_base;
          dwarf_vma adv = advance_address(li, op_code / li.li_line_range);
          if (li.li_max_ops_per_insn == 1)
            printf(_("  Special opcode %d: advance Address by %s to 0x%s"),
                   op_code, dwarf_vmatoa("u", adv),
                   dwarf_vmatoa("x", state_machine_regs.address));
          else
            printf(_("  Special opcode %d: advance Address by %s to "
                     "0x%s[%d]"),
                   op_code, dwarf_vmatoa("u", adv),
                   dwarf_vmatoa("x", state_machine_regs.address),
                   state_machine_regs.op_index);
          int line_adv = (op_code % li.li_line_range) + li.li_line_base;
          // The register is unsigned, and adding a negative step wraps round to the right smaller
          // line.
          state_machine_regs.line += line_adv;
          printf(_(" and Line by %s to %d\n"), dwarf_vmatoa("d", line_adv),
                 state_machine_regs.line);
          continue;
        }
        switch (op_code)
        {
        case 0:
          data += process_extended_line_op(data, li.li_default_is_stmt,
                                           prog_end);
          break;
        case 1:
          printf(_("  Copy\n"));
          break;
        case 2:
        {
          dwarf_vma adv = advance_address(li, get_uleb(data, prog_end));
          print_address_step(_("  Advance PC by %s to 0x%s\n"),
                             _("  Advance PC by %s to 0x%s[%d]\n"), li, adv);
          break;
        }
        case 3:
        {
          unsigned int n;
          dwarf_signed_vma adv = read_sleb128(data, &n, prog_end);
          data += n;
          state_machine_regs.line += adv;
          printf(_("  Advance Line by %s to %d\n"), dwarf_vmatoa("d", adv),
                 state_machine_regs.line);
          break;
        }
        case 4:
        {
          dwarf_vma file = get_uleb(data, prog_end);
          printf(_("  Set File Name to entry %s in the File Name Table\n"),
                 dwarf_vmatoa("u", file));
          state_machine_regs.file = file;
          break;
        }
        case 5:
        {
          dwarf_vma col = get_uleb(data, prog_end);
          printf(_("  Set column to %s\n"), dwarf_vmatoa("u", col));
          state_machine_regs.column = col;
          break;
        }
        case 6:
          state_machine_regs.is_stmt = !state_machine_regs.is_stmt;
          printf(_("  Set is_stmt to %s\n"),
                 dwarf_vmatoa("d", state_machine_regs.is_stmt));
          break;
        case 7:
          printf(_("  Set basic block\n"));
          state_machine_regs.basic_block = 1;
          break;
        case 8:
        {
          // Advances the address as special opcode 255 would, but leaves the line alone: with base
          // 13 and range 14 that is 242 / 14 = 17 operations.
          dwarf_vma adv =
            advance_address(li, (255 - li.li_opcode_base) / li.li_line_range);
          print_address_step(_("  Advance PC by constant %s to 0x%s\n"),
                             _("  Advance PC by constant %s to 0x%s[%d]\n"),
                             li, adv);
          break;
        }
        case 9:
        {
          // A 2-byte operand added as it stands, without scaling by the minimum instruction
          // length; op_index starts over.
          dwarf_vma adv = safe_byte_get(data, 2, prog_end);
          state_machine_regs.address += adv;
          state_machine_regs.op_index = 0;
          printf(_("  Advance PC by fixed size amount %s to 0x%s\n"),
                 dwarf_vmatoa("u", adv),
                 dwarf_vmatoa("x", state_machine_regs.address));
          break;
        }
        case 10:
          printf(_("  Set prologue_end to true\n"));
          break;
        case 11:
          printf(_("  Set epilogue_begin to true\n"));
          break;
        case 12:
          printf(_("  Set ISA to %s\n"),
                 dwarf_vmatoa("u", get_uleb(data, prog_end)));
          break;
        default:
          print_unknown_opcode(op_code, data, prog_end, standard_opcodes,
                               end);
          break;
        }
      }
      putchar('\n');
    }
    // The next header follows the stated length of this unit, wherever the tables and opcodes
    // stopped.
    data = prog_end;
  }
  return 1;
}

// Runs the same programs as the raw dump but keeps the tables in memory and prints a row of file,
// line and address for each special opcode and each copy. Returns 0 at the first unreadable
// header.
static int display_debug_lines_decoded(dwarf_section *section,
                                       const unsigned char *data,
                                       const unsigned char *end)
{
  printf(_("Decoded dump of debug contents of section %s:\n\n"),
         section->name);
  while (data < end)
  {
    DWARF2_Internal_LineInfo li;
    const unsigned char *end_of_sequence;
    const unsigned char *hdrptr =
      read_debug_line_header(section, data, end, &li, &end_of_sequence);
    if (hdrptr == NULL)
      return 0;
    reset_state_machine(li.li_default_is_stmt);
    const unsigned char *standard_opcodes = hdrptr;
    const unsigned char *prog_end = end_of_sequence;
    data = standard_opcodes + (li.li_opcode_base ? li.li_opcode_base - 1 : 0);
    if (data > end)
      data = end;

    // The entries keep their order, so directory n of the table is dirs[n - 1].
    std::vector<const unsigned char *> dirs;
    while (data < end && *data != 0)
    {
      dirs.push_back(data);
      data = skip_string(data, end);
    }
    if (data < end)
      data++;
    std::vector<File_Entry> files;
    while (data < end && *data != 0)
    {
      File_Entry f;
      f.name = data;
      data = skip_string(data, end);
      f.directory_index = get_uleb(data, end);
      f.modification_date = get_uleb(data, end);
      f.length = get_uleb(data, end);
      files.push_back(f);
    }
    if (data < end)
      data++;

    // Texts of the section, cut at its end.
    auto text = [end](const unsigned char *s)
    { return std::string((const char *)s, strnlen((const char *)s, end - s)); };

    // The first file serves as the unit's heading; a unit with an empty file table gets neither
    // this nor the column titles.
    if (!files.empty())
    {
      const File_Entry &f = files[0];
      std::string name = text(f.name);
      if (dirs.empty())
        printf(_("CU: %s:\n"), name.c_str());
      else if (f.directory_index == 0)
        printf(_("CU: %s/%s:\n"), ".", name.c_str());
      else if (f.directory_index > dirs.size())
        printf(_("CU: %s:\n"), name.c_str());
      else
      {
        std::string dir = text(dirs[f.directory_index - 1]);
        // A directory of 76 characters or more is left out to keep the heading short.
        if (dir.size() >= 76)
          printf("%s:\n", name.c_str());
        else
          printf(_("CU: %s/%s:\n"), dir.c_str(), name.c_str());
      }
      printf(_("File name                            Line number    "
               "Starting address\n"));
    }

    while (data < prog_end)
    {
      unsigned int op_code = *data++;
      // Set by the opcodes that add a row to the line table; the others only change registers and
      // skip the printing below.
      bool row = false;
      bool blank = false;
      if (op_code >= li.li_opcode_base)
      {
        op_code -= li.li_opcode_base;
        advance_address(li, op_code / li.li_line_range);
        state_machine_regs.line +=
          (op_code % li.li_line_range) + li.li_line_base;
        row = true;
        blank = op_code == 1;
      }
      else
        switch (op_code)
        {
        case 0:
        {
          unsigned int bytes_read;
          dwarf_vma len = read_uleb128(data, &bytes_read, prog_end);
          const unsigned char *op = data + bytes_read;
          if (len == 0)
          {
            warn(_("badly formed extended line op encountered!\n"));
            break;
          }
          // With a length running past the program there is no telling where the next opcode
          // starts, so the rest of the unit is dropped.
          if (op >= prog_end || len > (dwarf_vma)(prog_end - op))
          {
            warn(_("badly formed extended line op encountered!\n"));
            data = prog_end;
            break;
          }
          const unsigned char *op_end = op + len;
          unsigned int sub = *op++;
          switch (sub)
          {
          case 1:
            // The registers start over for the next sequence; no row is printed for the end
            // itself.
            reset_state_machine(li.li_default_is_stmt);
            break;
          case 2:
            state_machine_regs.address = safe_byte_get(op, len - 1, op_end);
            state_machine_regs.op_index = 0;
            break;
          case 3:
          {
            // Appended to the table read from the header, so later opcodes and rows can refer to
            // the file by the next number.
            File_Entry f;
            f.name = op;
            op = skip_string(op, op_end);
            f.directory_index = get_uleb(op, op_end);
            f.modification_date = get_uleb(op, op_end);
            f.length = get_uleb(op, op_end);
            files.push_back(f);
            break;
          }
          case 4:
          case 0x16:
            break;
          default:
            printf(_("UNKNOWN (%u): length %d\n"), sub, (int)(len - 1));
            break;
          }
          // Skips whatever operands the case did not read, such as those of a discriminator.
          data = op_end;
          break;
        }
        case 1:
          row = true;
          blank = true;
          break;
        case 2:
          advance_address(li, get_uleb(data, prog_end));
          break;
        case 3:
        {
          unsigned int n;
          state_machine_regs.line += read_sleb128(data, &n, prog_end);
          data += n;
          break;
        }
        case 4:
        {
          state_machine_regs.file = get_uleb(data, prog_end);
          unsigned int file = state_machine_regs.file;
          // File numbers count from 1, so both 0 and anything above the table size have no name to
          // show; the message gives the number less one.
          if (files.empty() || file == 0 || file > files.size())
            printf(_("\n [Use file table entry %d]\n"), file - 1);
          else
          {
            const File_Entry &f = files[file - 1];
            std::string name = text(f.name);
            if (f.directory_index == 0)
              printf("\n./%s:[++]\n", name.c_str());
            else if (f.directory_index <= dirs.size())
              printf("\n%s/%s:\n", text(dirs[f.directory_index - 1]).c_str(),
                     name.c_str());
            else
              printf(_("\n [Use directory table entry %d]\n"),
                     f.directory_index - 1);
          }
          break;
        }
        case 5:
          state_machine_regs.column = get_uleb(data, prog_end);
          break;
        case 6:
          state_machine_regs.is_stmt = !state_machine_regs.is_stmt;
          break;
        case 7:
          state_machine_regs.basic_block = 1;
          break;
        case 8:
          advance_address(li, (255 - li.li_opcode_base) / li.li_line_range);
          break;
        case 9:
          state_machine_regs.address += safe_byte_get(data, 2, prog_end);
          state_machine_regs.op_index = 0;
          break;
        case 10:
        case 11:
          break;
        case 12:
          printf(_("  Set ISA to %lu\n"),
                 (unsigned long)get_uleb(data, prog_end));
          break;
        default:
          print_unknown_opcode(op_code, data, prog_end, standard_opcodes,
                               end);
          break;
        }
      if (!row)
        continue;
      // Rows naming no file of the table say so.
      std::string name = "<unknown>";
      // Looked up again for each row, since the register starts at 1 and a row may come before any
      // opcode that sets the file.
      unsigned int file = state_machine_regs.file;
      if (file != 0 && file <= files.size())
      {
        name = text(files[file - 1].name);
        // Keeps the last 35 characters, the width of the column, so the end of the name survives:
        // a name of 40 characters loses its first 5.
        if (name.size() >= 36)
          name = name.substr(name.size() - 35);
      }
      if (li.li_max_ops_per_insn == 1)
        printf("%-35s  %11d  %#18llx\n", name.c_str(),
               state_machine_regs.line,
               (unsigned long long)state_machine_regs.address);
      else
        printf("%-35s  %11d  %#18llx[%d]\n", name.c_str(),
               state_machine_regs.line,
               (unsigned long long)state_machine_regs.address,
               state_machine_regs.op_index);
      if (blank)
        putchar('\n');
    }
    putchar('\n');
    data = prog_end;
  }
  return 1;
}

// Runs the dumps chosen in do_debug_lines, each from the start of the section, so with both flags
// the whole raw dump precedes the decoded one.
int display_debug_lines(dwarf_section *section, void *)
{
  const unsigned char *data = section->start;
  const unsigned char *end = data + section->size;
  // A dump that was not asked for counts as successful.
  int raw = 1, decoded = 1;
  if (do_debug_lines & FLAG_DEBUG_LINES_RAW)
    raw = display_debug_lines_raw(section, data, end);
  if (do_debug_lines & FLAG_DEBUG_LINES_DECODED)
    decoded = display_debug_lines_decoded(section, data, end);
  // The decoded dump has run even if the raw one failed; the result is 0 when either of them did.
  return raw && decoded;
}
