// Location expressions, location and range lists, address tables and the
// string sections.
#include "dwarf-internal.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Reads a signed field of `amount` bytes (see safe_byte_get).
static dwarf_signed_vma safe_signed_get(const unsigned char *&p,
                                        unsigned int amount,
                                        const unsigned char *end)
{
  // Kept so that the bytes taken can be counted after the read. The sign is judged from that count
  // and not from `amount`.
  const unsigned char *start = p;
  dwarf_vma v = safe_byte_get(p, amount, end);
  unsigned int got = p - start;
  // The top bit of the bytes read is the sign. Two bytes giving 0xfffe have bit 15 set, so ones
  // are filled in from bit 16 up and the result is -2. A count of 0 has no sign bit, and 8 bytes
  // already fill the value, where a shift by 64 would be undefined.
  if (got > 0 && got < 8 && (v >> (8 * got - 1)) & 1)
    v |= ~(dwarf_vma)0 << (8 * got);
  return (dwarf_signed_vma)v;
}

// Name of an operation that has no operand bytes, or NULL. The decoder takes NULL to mean that the
// opcode belongs to a numbered range, has operands or is unknown. An operation with operands must
// not be added here, or its operands would be decoded as opcodes.
static const char *plain_op_name(unsigned int op)
{
  switch (op)
  {
  case 0x06: return "DW_OP_deref";
  case 0x12: return "DW_OP_dup";
  case 0x13: return "DW_OP_drop";
  case 0x14: return "DW_OP_over";
  case 0x16: return "DW_OP_swap";
  case 0x17: return "DW_OP_rot";
  case 0x18: return "DW_OP_xderef";
  case 0x19: return "DW_OP_abs";
  case 0x1a: return "DW_OP_and";
  case 0x1b: return "DW_OP_div";
  case 0x1c: return "DW_OP_minus";
  case 0x1d: return "DW_OP_mod";
  case 0x1e: return "DW_OP_mul";
  case 0x1f: return "DW_OP_neg";
  case 0x20: return "DW_OP_not";
  case 0x21: return "DW_OP_or";
  case 0x22: return "DW_OP_plus";
  case 0x24: return "DW_OP_shl";
  case 0x25: return "DW_OP_shr";
  case 0x26: return "DW_OP_shra";
  case 0x27: return "DW_OP_xor";
  case 0x29: return "DW_OP_eq";
  case 0x2a: return "DW_OP_ge";
  case 0x2b: return "DW_OP_gt";
  case 0x2c: return "DW_OP_le";
  case 0x2d: return "DW_OP_lt";
  case 0x2e: return "DW_OP_ne";
  case 0x96: return "DW_OP_nop";
  case 0x97: return "DW_OP_push_object_address";
  case 0x9b: return "DW_OP_form_tls_address";
  case 0x9c: return "DW_OP_call_frame_cfa";
  case 0x9f: return "DW_OP_stack_value";
  case 0xe0: return "DW_OP_GNU_push_tls_address or DW_OP_HP_unknown";
  case 0xe1: return "DW_OP_HP_is_value";
  case 0xe2: return "DW_OP_HP_fltconst4";
  case 0xe3: return "DW_OP_HP_fltconst8";
  case 0xe4: return "DW_OP_HP_mod_range";
  case 0xe5: return "DW_OP_HP_unmod_range";
  case 0xe6: return "DW_OP_HP_tls";
  case 0xf0: return "DW_OP_GNU_uninit";
  case 0xf8: return "DW_OP_PGI_omp_thread_num";
  default: return NULL;
  }
}

// Prints the operations in the `length` bytes at `data` and returns 1 if a DW_OP_fbreg was met,
// also inside a nested entry value, so that the caller can check for a frame base. The caller must
// have made sure that `length` bytes are there. A `dwarf_version` of -1 stands for frame info,
// where no unit tells how wide a reference is.
int decode_location_expression(const unsigned char *data,
                               unsigned int pointer_size,
                               unsigned int offset_size, int dwarf_version,
                               dwarf_vma length, dwarf_vma cu_offset,
                               dwarf_section *section)
{
  // The bound for operand reads is the end of this expression and not of the section, as what
  // follows belongs to something else, such as the next list entry.
  const unsigned char *end = data + length;
  int need_frame_base = 0;
  while (data < end)
  {
    unsigned int op = *data++;
    dwarf_vma uvalue, uvalue2;
    dwarf_signed_vma svalue;
    // Opcodes without operands come first, then the ranges that carry a number in the opcode
    // itself, and the switch gets the rest. Opcode 0x53 is register 3, from 0x53 - 0x50.
    if (const char *name = plain_op_name(op))
      printf("%s", name);
    else if (op >= 0x30 && op <= 0x4f)
      printf("DW_OP_lit%d", op - 0x30);
    else if (op >= 0x50 && op <= 0x6f)
      printf("DW_OP_reg%d (%s)", op - 0x50, regname(op - 0x50, 1));
    else if (op >= 0x70 && op <= 0x8f)
    {
      svalue = get_sleb(data, end);
      printf("DW_OP_breg%d (%s): %s", op - 0x70, regname(op - 0x70, 1),
             dwarf_vmatoa("d", svalue));
    }
    else
      switch (op)
      {
      case 0x03:
        uvalue = safe_byte_get(data, pointer_size, end);
        printf("DW_OP_addr: %s", dwarf_vmatoa("x", uvalue));
        break;
      case 0x08:
      case 0x09:
      case 0x0a:
      case 0x0b:
      case 0x0c:
      case 0x0d:
      {
        // const1u to const4s: sizes 1, 2, 4, unsigned then signed.
        static const char *const names[] = {"1u", "1s", "2u", "2s", "4u", "4s"};
        // The opcodes come in pairs of one size: 0x0a gives 1 << (2 / 2), 2 bytes, and 0x0d gives
        // 1 << (5 / 2), 4 bytes. The odd opcode of a pair is the signed one.
        unsigned int size = 1u << ((op - 0x08) / 2);
        if (op & 1)
          printf("DW_OP_const%s: %ld", names[op - 0x08],
                 (long)safe_signed_get(data, size, end));
        else
          printf("DW_OP_const%s: %lu", names[op - 0x08],
                 (unsigned long)safe_byte_get(data, size, end));
        break;
      }
      case 0x0e:
        // The constant is shown as two 4-byte halves in the order of the bytes, not as one number.
        // A little-endian 1 appears as "1 0".
        uvalue = safe_byte_get(data, 4, end);
        printf("DW_OP_const8u: %lu ", (unsigned long)uvalue);
        printf("%lu", (unsigned long)safe_byte_get(data, 4, end));
        break;
      case 0x0f:
        svalue = safe_signed_get(data, 4, end);
        printf("DW_OP_const8s: %ld ", (long)svalue);
        printf("%ld", (long)safe_signed_get(data, 4, end));
        break;
      case 0x10:
        printf("DW_OP_constu: %s", dwarf_vmatoa("u", get_uleb(data, end)));
        break;
      case 0x11:
        printf("DW_OP_consts: %s", dwarf_vmatoa("d", get_sleb(data, end)));
        break;
      case 0x15:
        printf("DW_OP_pick: %ld", (long)safe_byte_get(data, 1, end));
        break;
      case 0x23:
        printf("DW_OP_plus_uconst: %s", dwarf_vmatoa("u", get_uleb(data, end)));
        break;
      case 0x28:
        // The distance is signed because a branch may go backwards. It is printed and not
        // followed, so decoding stays linear.
        printf("DW_OP_bra: %ld", (long)safe_signed_get(data, 2, end));
        break;
      case 0x2f:
        printf("DW_OP_skip: %ld", (long)safe_signed_get(data, 2, end));
        break;
      case 0x90:
        uvalue = get_uleb(data, end);
        printf("DW_OP_regx: %s (%s)", dwarf_vmatoa("u", uvalue),
               regname(uvalue, 1));
        break;
      case 0x91:
        // The operand is an offset from the frame base, which DW_AT_frame_base supplies. The flag
        // lets the caller say so when that attribute is missing.
        need_frame_base = 1;
        printf("DW_OP_fbreg: %s", dwarf_vmatoa("d", get_sleb(data, end)));
        break;
      case 0x92:
        // Both reads move `data`, so each is a statement of its own. As printf arguments they
        // could be evaluated in either order, and register and offset could be swapped.
        uvalue = get_uleb(data, end);
        svalue = get_sleb(data, end);
        printf("DW_OP_bregx: %s (%s) %s", dwarf_vmatoa("u", uvalue),
               regname(uvalue, 1), dwarf_vmatoa("d", svalue));
        break;
      case 0x93:
        printf("DW_OP_piece: %s", dwarf_vmatoa("u", get_uleb(data, end)));
        break;
      case 0x94:
        printf("DW_OP_deref_size: %ld", (long)safe_byte_get(data, 1, end));
        break;
      case 0x95:
        printf("DW_OP_xderef_size: %ld", (long)safe_byte_get(data, 1, end));
        break;
      case 0x98:
        svalue = safe_signed_get(data, 2, end);
        // The operand counts from the start of the unit, and adding `cu_offset` makes it a section
        // offset: 0x40 in a unit at 0x100 prints as 0x140.
        printf("DW_OP_call2: <0x%s>", dwarf_vmatoa("x", svalue + cu_offset));
        break;
      case 0x99:
        svalue = safe_signed_get(data, 4, end);
        printf("DW_OP_call4: <0x%s>", dwarf_vmatoa("x", svalue + cu_offset));
        break;
      case 0x9a:
        // The width of the operand depends on the DWARF version, which frame info does not give.
        // Without it the next opcode cannot be found, so the rest of the expression is left out.
        if (dwarf_version == -1)
        {
          printf(_("(DW_OP_call_ref in frame info)"));
          return need_frame_base;
        }
        // In DWARF 2 a reference into another unit is as wide as an address. Later versions made
        // it as wide as a section offset.
        uvalue = safe_byte_get(data, dwarf_version == 2 ? pointer_size
                                                        : offset_size, end);
        printf("DW_OP_call_ref: <0x%s>", dwarf_vmatoa("x", uvalue));
        break;
      case 0x9d:
        printf("DW_OP_bit_piece: ");
        uvalue = get_uleb(data, end);
        uvalue2 = get_uleb(data, end);
        printf(_("size: %s "), dwarf_vmatoa("u", uvalue));
        printf(_("offset: %s "), dwarf_vmatoa("u", uvalue2));
        break;
      case 0x9e:
        uvalue = get_uleb(data, end);
        printf("DW_OP_implicit_value");
        // The block is data and not operations. The position that display_block hands back is
        // where the next opcode is read.
        data = display_block(data, uvalue, end);
        break;
      case 0xf1:
      {
        int encoding = safe_byte_get(data, 1, end);
        dwarf_vma addr = get_encoded_value(data, encoding, section, end);
        int size = size_of_encoded_value(encoding);
        // Steps over the encoded value, but no further than `end`, so that `data` remains a valid
        // position when the value is cut short.
        data += (size_t)(end - data) < (size_t)size ? end - data : size;
        printf("DW_OP_GNU_encoded_addr: fmt:%02x addr:", encoding);
        print_dwarf_vma(addr, pointer_size);
        break;
      }
      case 0xf2:
        if (dwarf_version == -1)
        {
          printf(_("(DW_OP_GNU_implicit_pointer in frame info)"));
          return need_frame_base;
        }
        uvalue = safe_byte_get(data, dwarf_version == 2 ? pointer_size
                                                        : offset_size, end);
        svalue = get_sleb(data, end);
        printf("DW_OP_GNU_implicit_pointer: <0x%s> %s",
               dwarf_vmatoa("x", uvalue), dwarf_vmatoa("d", svalue));
        break;
      case 0xf3:
        uvalue = get_uleb(data, end);
        // The nested expression must lie inside this one, so a length that is too large is cut to
        // the bytes left. This also meets the precondition of the recursive call.
        if (uvalue > (dwarf_vma)(end - data))
          uvalue = end - data;
        printf("DW_OP_GNU_entry_value: (");
        // The call works on its own copy of `data`. The outer cursor is moved over the whole
        // nested block afterwards, which keeps it right even if the nested decoding stopped at an
        // unknown opcode.
        if (decode_location_expression(data, pointer_size, offset_size,
                                       dwarf_version, uvalue, cu_offset,
                                       section))
          need_frame_base = 1;
        putchar(')');
        data += uvalue;
        break;
      case 0xf4:
        uvalue = get_uleb(data, end);
        printf("DW_OP_GNU_const_type: <0x%s> ",
               dwarf_vmatoa("x", cu_offset + uvalue));
        // A one-byte size stands between the type offset and the constant's bytes.
        uvalue = safe_byte_get(data, 1, end);
        data = display_block(data, uvalue, end);
        break;
      case 0xf5:
        uvalue = get_uleb(data, end);
        uvalue2 = get_uleb(data, end);
        printf("DW_OP_GNU_regval_type: %s (%s)", dwarf_vmatoa("u", uvalue),
               regname(uvalue, 1));
        printf(" <0x%s>", dwarf_vmatoa("x", cu_offset + uvalue2));
        break;
      case 0xf6:
        uvalue = safe_byte_get(data, 1, end);
        printf("DW_OP_GNU_deref_type: %ld", (long)uvalue);
        uvalue = get_uleb(data, end);
        printf(" <0x%s>", dwarf_vmatoa("x", cu_offset + uvalue));
        break;
      case 0xf7:
      case 0xf9:
        uvalue = get_uleb(data, end);
        // Zero stands for the generic type and not for an entry of the unit, so it must stay zero.
        // Any other value is made a section offset.
        if (uvalue)
          uvalue += cu_offset;
        printf(op == 0xf7 ? "DW_OP_GNU_convert <0x%s>"
                          : "DW_OP_GNU_reinterpret <0x%s>",
               dwarf_vmatoa("x", uvalue));
        break;
      case 0xfa:
        uvalue = safe_byte_get(data, 4, end);
        printf("DW_OP_GNU_parameter_ref: <0x%s>",
               dwarf_vmatoa("x", cu_offset + uvalue));
        break;
      case 0xfb:
        // The index is printed as it stands and not looked up in the address table.
        printf("DW_OP_GNU_addr_index <0x%s>",
               dwarf_vmatoa("x", get_uleb(data, end)));
        break;
      case 0xfc:
        printf("DW_OP_GNU_const_index <0x%s>",
               dwarf_vmatoa("x", get_uleb(data, end)));
        break;
      default:
        // The operands of an unknown opcode have an unknown length, so there is no way to find the
        // next one and decoding ends. Opcodes from 0xe0 up are the range set aside for vendors.
        if (op >= 0xe0)
          printf(_("(User defined location op)"));
        else
          printf(_("(Unknown location op)"));
        return need_frame_base;
      }
    // Printed between operations and not after the last one.
    if (data < end)
      printf("; ");
  }
  return need_frame_base;
}

// ------------------------------------------------------ location lists

static bool no_unit_records(dwarf_section *section, void *file)
{
  // Zero means that no unit records are at hand. The lists cannot be read without them, since
  // pointer size, base address and list offsets come from the units. The result is true on
  // failure, so that callers can join it to the empty test with ||.
  if (load_debug_info(file) != 0)
    return false;
  warn(_("Unable to load/parse the .debug_info section, so cannot interpret "
         "the %s section.\n"),
       section->name);
  return true;
}

// Prints the message itself and returns true for an empty section. Callers test this first, so the
// unit records are not loaded for a section with nothing to show.
static bool empty_section(dwarf_section *section)
{
  if (section->size != 0)
    return false;
  printf(_("\nThe %s section is empty.\n"), section->name);
  return true;
}

// Prints the expression of a list entry: its 2-byte length and bytes.
// False when they cross the section end.
static bool list_entry_expression(dwarf_section *section,
                                  const unsigned char *&start,
                                  const unsigned char *section_end,
                                  const debug_info *unit, int has_frame_base)
{
  // byte_get is given no end, so the two bytes must be known to be there before the call.
  if (section_end - start < 2)
    return false;
  unsigned int length = byte_get(start, 2);
  start += 2;
  // The decoder relies on its length being within the data. On this failure `start` has already
  // moved past the length field.
  if ((size_t)(section_end - start) < length)
    return false;
  putchar('(');
  int need_frame_base =
    decode_location_expression(start, unit->pointer_size, unit->offset_size,
                               unit->dwarf_version, length, unit->cu_offset,
                               section);
  putchar(')');
  // An offset from the frame base has no meaning without one, so the entry is marked.
  if (need_frame_base && !has_frame_base)
    printf(_(" [without DW_AT_frame_base]"));
  // Moves by the stated length and not by what was decoded. An expression given up halfway thus
  // does not disturb the entries after it.
  start += length;
  return true;
}

// Prints one list of address pairs with their expressions. `start` must be inside the section, and
// it is left after the last byte used, from which the caller works out holes and overlaps between
// lists.
static void display_loc_list(dwarf_section *section,
                             const unsigned char *&start,
                             const debug_info *unit, int has_frame_base)
{
  const unsigned char *section_start = section->start;
  const unsigned char *section_end = section_start + section->size;
  unsigned long list_offset = start - section_start;
  unsigned int ps = unit->pointer_size;
  dwarf_vma base = unit->base_address;
  // A first address with this value marks an entry that sets a new base address.
  dwarf_vma ones = all_ones(ps);
  for (;;)
  {
    // An entry needs two addresses. A pointer size of 0 has to be caught on its own, because the
    // length test would then compare with 0 and pass without a byte to read.
    if (ps == 0 || (size_t)(section_end - start) < 2 * (size_t)ps)
    {
      warn(_("Location list starting at offset 0x%lx is not terminated.\n"),
           list_offset);
      return;
    }
    printf("    %8.8lx ", (unsigned long)(start - section_start));
    dwarf_vma begin = safe_byte_get(start, ps, section_end);
    dwarf_vma end = safe_byte_get(start, ps, section_end);
    // The raw values are tested, before the base is added: the end is marked by two zeros whatever
    // the base is.
    if (begin == 0 && end == 0)
    {
      printf(_("<End of list>\n"));
      return;
    }
    // The second value replaces the base for the entries that follow and is not added to the old
    // one. Such an entry has no expression, so the loop goes straight on.
    if (begin == ones && end != ones)
    {
      print_dwarf_vma(begin, ps);
      print_dwarf_vma(end, ps);
      printf(_("(base address)\n"));
      base = end;
      continue;
    }
    // The pair is relative to the base: with a base of 0x1000, the values 0x10 and 0x24 print as
    // 0x1010 and 0x1024.
    print_dwarf_vma(begin + base, ps);
    print_dwarf_vma(end + base, ps);
    if (!list_entry_expression(section, start, section_end, unit,
                               has_frame_base))
    {
      putchar('\n');
      warn(_("Location list starting at offset 0x%lx is not terminated.\n"),
           list_offset);
      return;
    }
    // Comparing the raw values is enough, as both get the same base. An equal pair covers no
    // address.
    if (begin == end)
      fputs(_(" (start == end)"), stdout);
    else if (begin > end)
      fputs(_(" (start > end)"), stdout);
    putchar('\n');
  }
}

// The brackets are put into a buffer first so that the width of 8 covers them too. Index 5 becomes
// five spaces and "[5]", which lines up with the 8-digit hex columns.
static void print_addr_index(dwarf_vma idx)
{
  char buf[32];
  snprintf(buf, sizeof buf, "[%d]", (int)idx);
  printf("%8s ", buf);
}

// Prints one list of the split-debug form, where a leading byte tells how the two address fields
// of an entry are stored. Address indexes are shown in brackets and not resolved. `start` is moved
// as in display_loc_list.
static void display_loc_list_dwo(dwarf_section *section,
                                 const unsigned char *&start,
                                 const debug_info *unit, int has_frame_base)
{
  const unsigned char *section_start = section->start;
  const unsigned char *section_end = section_start + section->size;
  unsigned long list_offset = start - section_start;
  for (;;)
  {
    printf("    %8.8lx ", (unsigned long)(start - section_start));
    // Tested before the kind byte is read, since the entry before may have ended exactly at the
    // section end.
    if (start >= section_end)
    {
      warn(_("Location list starting at offset 0x%lx is not terminated.\n"),
           list_offset);
      return;
    }
    unsigned int kind = *start++;
    switch (kind)
    {
    case 0:
      printf(_("<End of list>\n"));
      return;
    case 1:
      print_addr_index(get_uleb(start, section_end));
      printf(_("         (base address selection entry)\n"));
      // This kind has no expression, so it must skip the code after the switch and go to the next
      // entry.
      continue;
    case 2:
      print_addr_index(get_uleb(start, section_end));
      print_addr_index(get_uleb(start, section_end));
      break;
    // A start index with a 4-byte length, whereas kind 4 has two 4-byte offsets.
    case 3:
      print_addr_index(get_uleb(start, section_end));
      printf("%08x ", (unsigned)safe_byte_get(start, 4, section_end));
      break;
    case 4:
      printf("%08x ", (unsigned)safe_byte_get(start, 4, section_end));
      printf("%08x ", (unsigned)safe_byte_get(start, 4, section_end));
      break;
    default:
      // Without knowing the kind, the size of the entry is unknown too, so the rest of the list
      // cannot be read.
      warn(_("Unknown location list entry type 0x%x.\n"), kind);
      return;
    }
    if (!list_entry_expression(section, start, section_end, unit,
                               has_frame_base))
    {
      putchar('\n');
      warn(_("Location list starting at offset 0x%lx is not terminated.\n"),
           list_offset);
      return;
    }
    putchar('\n');
  }
}

// Goes over the units twice: first to see whether the list offsets ascend and which unit has the
// first one, then to print the lists. Between lists it compares the end of the last with the start
// of the next and reports gaps and overlaps.
int display_debug_loc(dwarf_section *section, void *file)
{
  if (empty_section(section) || no_unit_records(section, file))
    return 0;
  const unsigned char *section_start = section->start;
  dwarf_vma size = section->size;
  // The name must be longer than the suffix, which keeps the subtraction in range.
  bool dwo = strlen(section->name) > 4
             && strcmp(section->name + strlen(section->name) - 4, ".dwo") == 0;

  // The number of units serves as "none found yet", as no valid index can equal it.
  unsigned int first = num_debug_info_entries;
  bool ascending = true;
  dwarf_vma last = 0;
  bool seen = false;
  for (unsigned int i = 0; i < num_debug_info_entries; i++)
  {
    const debug_info &u = debug_information[i];
    for (unsigned int j = 0; j < u.num_loc_offsets; j++)
    {
      // `last` is carried from unit to unit, so a step back between two units also counts as not
      // ascending.
      if (seen && u.loc_offsets[j] < last)
        ascending = false;
      last = u.loc_offsets[j];
      seen = true;
    }
    if (u.num_loc_offsets && first == num_debug_info_entries)
      first = i;
  }
  // Without any list the work goes on to the headings, but the printing loop starts at its own
  // limit and does nothing.
  if (first == num_debug_info_entries)
    error(_("No location lists in .debug_info section!\n"));
  else if (debug_information[first].loc_offsets[0] != section->address)
    warn(_("Location lists in %s section start at 0x%s\n"), section->name,
         dwarf_vmatoa("x", debug_information[first].loc_offsets[0]));

  printf(_("Contents of the %s section:\n\n"), section->name);
  printf(_("    Offset   Begin    End      Expression\n"));

  bool any = false;
  dwarf_vma last_end = 0;
  std::vector<unsigned int> order;
  for (unsigned int i = first; i < num_debug_info_entries; i++)
  {
    const debug_info &u = debug_information[i];
    // Positions are sorted instead of offsets, because `have_frame_base` runs parallel to
    // `loc_offsets` and the same index has to fit both. The sort stays within one unit; the units
    // keep their order.
    order.resize(u.num_loc_offsets);
    for (unsigned int j = 0; j < u.num_loc_offsets; j++)
      order[j] = j;
    if (!ascending)
      std::stable_sort(order.begin(), order.end(),
                       [&u](unsigned int a, unsigned int b)
                       { return u.loc_offsets[a] < u.loc_offsets[b]; });
    bool have_prev = false;
    dwarf_vma prev = 0;
    for (unsigned int k : order)
    {
      dwarf_vma raw = u.loc_offsets[k];
      // Several attributes of a unit may name the same list. After sorting they are neighbours, so
      // comparing with the one before is enough to print it once.
      if (have_prev && raw == prev)
        continue;
      have_prev = true;
      prev = raw;
      // The recorded offsets include the section address, while the section data is indexed from
      // 0.
      dwarf_vma offset = raw - section->address;
      // If the last list ended at 0x40, a start at 0x48 is a hole [0x40 - 0x48] and a start at
      // 0x38 is an overlap. The first list printed has nothing to be compared with.
      if (any && offset > last_end)
        warn(_("There is a hole [0x%lx - 0x%lx] in .debug_loc section.\n"),
             (unsigned long)last_end, (unsigned long)offset);
      else if (any && offset < last_end)
        warn(_("There is an overlap [0x%lx - 0x%lx] in .debug_loc "
               "section.\n"),
             (unsigned long)last_end, (unsigned long)offset);
      // The list is passed over with `last_end` unchanged, so the next one is compared with the
      // last list that was printed.
      if (offset >= size)
      {
        warn(_("Offset 0x%lx is bigger than .debug_loc section size.\n"),
             (unsigned long)offset);
        continue;
      }
      const unsigned char *start = section_start + offset;
      if (dwo)
        display_loc_list_dwo(section, start, &u, u.have_frame_base[k]);
      else
        display_loc_list(section, start, &u, u.have_frame_base[k]);
      // The call above moved `start` to the end of the list.
      last_end = start - section_start;
      any = true;
    }
  }
  if (any && last_end < size)
    warn(_("There are %ld unused bytes at the end of section %s\n"),
         (long)(size - last_end), section->name);
  putchar('\n');
  return 1;
}

// --------------------------------------------------------- range lists

int display_debug_ranges(dwarf_section *section, void *file)
{
  if (empty_section(section) || no_unit_records(section, file))
    return 0;
  const unsigned char *section_start = section->start;
  const unsigned char *finish = section_start + section->size;

  // The lists of all units are put in one sorted sequence, so each has to keep a link to its unit
  // for the pointer size and base address.
  struct range_entry
  {
    dwarf_vma offset;
    const debug_info *unit;
  };
  std::vector<range_entry> lists;
  for (unsigned int i = 0; i < num_debug_info_entries; i++)
  {
    const debug_info &u = debug_information[i];
    for (unsigned int j = 0; j < u.num_range_lists; j++)
      lists.push_back({u.range_lists[j], &u});
  }
  if (lists.empty())
  {
    printf(_("No range lists in .debug_info section.\n"));
    return 1;
  }
  // A stable sort keeps lists with equal offsets in unit order.
  std::stable_sort(lists.begin(), lists.end(),
                   [](const range_entry &a, const range_entry &b)
                   { return a.offset < b.offset; });
  if (dwarf_check && lists[0].offset != section->address)
    warn(_("Range lists in %s section start at 0x%lx\n"), section->name,
         (unsigned long)lists[0].offset);

  printf(_("Contents of the %s section:\n\n"), section->name);
  printf(_("    Offset   Begin    End\n"));

  dwarf_vma last_end = 0;
  dwarf_vma last_offset = 0;
  for (size_t i = 0; i < lists.size(); i++)
  {
    const debug_info *u = lists[i].unit;
    unsigned int ps = u->pointer_size;
    dwarf_vma base = u->base_address;
    dwarf_vma offset = lists[i].offset - section->address;
    if (dwarf_check && i > 0)
    {
      if (offset > last_end)
        warn(_("There is a hole [0x%lx - 0x%lx] in %s section.\n"),
             (unsigned long)last_end, (unsigned long)offset, section->name);
      else if (offset < last_end)
      {
        // Several units or entries may share one list. Here it is skipped as a repeat and not
        // reported as an overlap with itself.
        if (offset == last_offset)
          continue;
        warn(_("There is an overlap [0x%lx - 0x%lx] in %s section.\n"),
             (unsigned long)last_end, (unsigned long)offset, section->name);
      }
    }
    last_offset = offset;
    if (offset >= section->size || ps == 0)
    {
      // Nothing was read, so the next list is compared with this offset.
      last_end = offset;
      continue;
    }
    const unsigned char *start = section_start + offset;
    dwarf_vma ones = all_ones(ps);
    while ((size_t)(finish - start) >= ps)
    {
      dwarf_vma begin = safe_byte_get(start, ps, finish);
      dwarf_vma end = safe_signed_get(start, ps, finish);
      // The offset is that of the list, so it is the same on each of its lines.
      printf("    %8.8lx ", (unsigned long)offset);
      if (begin == 0 && end == 0)
      {
        printf(_("<End of list>\n"));
        break;
      }
      // `end` was read with sign extension, so a 4-byte 0xffffffff has ones in the upper half as
      // well. The mask brings it back to pointer width before the comparison.
      if (begin == ones && (end & ones) != ones)
      {
        print_dwarf_vma(begin, ps);
        print_dwarf_vma(end, ps);
        printf("(base address)\n");
        base = end;
        continue;
      }
      print_dwarf_vma(begin + base, ps);
      print_dwarf_vma(end + base, ps);
      if (begin == end)
        fputs(_("(start == end)"), stdout);
      else if (end < begin)
        fputs(_("(start > end)"), stdout);
      putchar('\n');
    }
    last_end = start - section_start;
  }
  putchar('\n');
  return 1;
}

// ------------------------------------------------------- address tables

int display_debug_addr(dwarf_section *section, void *file)
{
  if (empty_section(section) || no_unit_records(section, file))
    return 0;
  printf(_("Contents of the %s section:\n\n"), section->name);
  std::vector<const debug_info *> units;
  // An `addr_base` of 0xffffffff marks a unit without an address table.
  for (unsigned int i = 0; i < num_debug_info_entries; i++)
    if (debug_information[i].addr_base != 0xffffffffu)
      units.push_back(&debug_information[i]);
  std::stable_sort(units.begin(), units.end(),
                   [](const debug_info *a, const debug_info *b)
                   { return a->addr_base < b->addr_base; });
  const unsigned char *section_end = section->start + section->size;
  for (size_t i = 0; i < units.size(); i++)
  {
    const debug_info *u = units[i];
    // No table length is read here. A table is taken to run up to the next unit's base, which is
    // why the units are sorted, or to the section end. With bases 0 and 0x20 and 8-byte addresses,
    // the first unit gets 0x20 / 8 = 4 rows.
    dwarf_vma limit = i + 1 < units.size() ? units[i + 1]->addr_base
                                           : section->size;
    if (limit > section->size)
      limit = section->size;
    printf(_("  For compilation unit at offset 0x%s:\n"),
           dwarf_vmatoa("x", u->cu_offset));
    printf(_("\tIndex\tAddress\n"));
    unsigned int ps = u->pointer_size;
    // With a step of 0 the loop below would not advance.
    if (ps == 0)
      continue;
    int idx = 0;
    // `pos < limit` has to come first, as the unsigned difference would wrap round otherwise.
    // Leftover bytes too few for an address are not printed.
    for (dwarf_vma pos = u->addr_base; pos < limit && limit - pos >= ps;
         pos += ps)
    {
      const unsigned char *p = section->start + pos;
      printf("\t%d:\t", idx++);
      print_dwarf_vma(safe_byte_get(p, ps, section_end), ps);
      putchar('\n');
    }
  }
  putchar('\n');
  return 1;
}

// ----------------------------------------------------- string sections

int display_debug_str(dwarf_section *section, void *)
{
  if (empty_section(section))
    return 0;
  printf(_("Contents of the %s section:\n\n"), section->name);
  const unsigned char *start = section->start;
  dwarf_vma bytes = section->size;
  // The address column starts at the section address and not at 0.
  dwarf_vma addr = section->address;
  while (bytes)
  {
    // The last row may be shorter: 20 bytes give rows of 16 and 4.
    unsigned int lbytes = bytes > 16 ? 16 : bytes;
    printf("  0x%8.8lx ", (unsigned long)addr);
    for (unsigned int j = 0; j < 16; j++)
    {
      // Missing bytes are filled with blanks of the same width, so the text column of a short row
      // stays in line.
      if (j < lbytes)
        printf("%2.2x", start[j]);
      else
        printf("  ");
      if ((j & 3) == 3)
        putchar(' ');
    }
    for (unsigned int j = 0; j < lbytes; j++)
    {
      unsigned char c = start[j];
      // Bytes outside 0x20 to 0x7f, such as the NUL after each string, show as a dot.
      putchar(c >= ' ' && c <= 0x7f ? c : '.');
    }
    putchar('\n');
    start += lbytes;
    addr += lbytes;
    bytes -= lbytes;
  }
  putchar('\n');
  return 1;
}

int display_debug_str_offsets(dwarf_section *section, void *)
{
  if (empty_section(section))
    return 0;
  return 1;
}
