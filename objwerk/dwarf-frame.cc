// Call-frame information: the raw entries and instructions, and the
// table of rules they make.
#include "dwarf-internal.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
  // Instruction opcodes, which double as column rules: col_type stores values such as
  // DW_CFA_offset or DW_CFA_undefined to say how a register is recovered. The last three use only
  // the top two bits of the byte and leave the low six for an operand, so the decoders mask the
  // byte before they switch on it.
  enum
  {
    DW_CFA_nop = 0x00,
    DW_CFA_set_loc = 0x01,
    DW_CFA_advance_loc1 = 0x02,
    DW_CFA_advance_loc2 = 0x03,
    DW_CFA_advance_loc4 = 0x04,
    DW_CFA_offset_extended = 0x05,
    DW_CFA_restore_extended = 0x06,
    DW_CFA_undefined = 0x07,
    DW_CFA_same_value = 0x08,
    DW_CFA_register = 0x09,
    DW_CFA_remember_state = 0x0a,
    DW_CFA_restore_state = 0x0b,
    DW_CFA_def_cfa = 0x0c,
    DW_CFA_def_cfa_register = 0x0d,
    DW_CFA_def_cfa_offset = 0x0e,
    DW_CFA_def_cfa_expression = 0x0f,
    DW_CFA_expression = 0x10,
    DW_CFA_offset_extended_sf = 0x11,
    DW_CFA_def_cfa_sf = 0x12,
    DW_CFA_def_cfa_offset_sf = 0x13,
    DW_CFA_val_offset = 0x14,
    DW_CFA_val_offset_sf = 0x15,
    DW_CFA_val_expression = 0x16,
    DW_CFA_MIPS_advance_loc8 = 0x1d,
    DW_CFA_GNU_window_save = 0x2d,
    DW_CFA_GNU_args_size = 0x2e,
    DW_CFA_GNU_negative_offset_extended = 0x2f,
    DW_CFA_advance_loc = 0x40,
    DW_CFA_offset = 0x80,
    DW_CFA_restore = 0xc0
  };

  // Columns grow to at most this many without a register table.
  const unsigned int max_untabled_regs = 1024;

  // The state of one entry while its instructions run. For a CIE it stays in the list of chunks
  // afterwards, holding the initial rules that its FDEs copy; for an FDE it lasts one turn of the
  // loop.
  struct Frame_Chunk
  {
    // Address of the entry's length field. An FDE finds its CIE by comparing this position, as a
    // section offset, with its own CIE pointer.
    const unsigned char *chunk_start = NULL;
    // Number of usable columns. It starts at 0 although both vectors start with one element, so
    // bounds checks must test ncols and not the vector sizes.
    unsigned int ncols = 0;
    // Rule per register, as a DW_CFA value, or -1 when no instruction has named the register,
    // which hides the column. A signed char could not hold both -1 and DW_CFA_offset (0x80).
    std::vector<short> col_type = std::vector<short>(1, -1);
    // Meaning depends on the rule in col_type: a scaled byte offset for the offset rules, a
    // register number for DW_CFA_register, and not read for the expression rules.
    std::vector<int> col_offset = std::vector<int>(1, 0);
    std::string augmentation;
    unsigned int code_factor = 0;
    int data_factor = 0;
    // pc_begin is also the running location: each advance moves it, so after the header is printed
    // it no longer holds the start of the range.
    dwarf_vma pc_begin = 0, pc_range = 0;
    int cfa_reg = 0, cfa_offset = 0;
    unsigned int ra = 0;
    // Pointer encoding of the FDE addresses, taken from the 'R' augmentation letter; 0 means plain
    // addresses.
    unsigned char fde_encoding = 0;
    // Nonzero when the CFA comes from an expression; the row then shows "exp" and ignores cfa_reg
    // and cfa_offset.
    unsigned char cfa_exp = 0;
    unsigned char ptr_size = 0, segment_size = 0;
  };

  // A remembered row: the CFA rule and every column's rule.
  struct Remembered_State
  {
    unsigned int ncols;
    std::vector<short> col_type;
    std::vector<int> col_offset;
    int cfa_reg, cfa_offset;
    unsigned char cfa_exp;
  };
}

// Makes sure column `reg` exists. Returns 0 if it was there, 1 if the columns grew, and -1 if the
// register number is refused, in which case nothing changed and the caller must not index with it.
// Without a register table, 1023 is accepted and 1024 is refused.
static int frame_need_space(Frame_Chunk *fc, dwarf_vma reg)
{
  if (reg < fc->ncols)
    return 0;
  if (dwarf_regnames_count > 0 && reg > dwarf_regnames_count)
    return -1;
  // One ULEB128 must not grow the columns to a size of its choosing.
  if (dwarf_regnames_count == 0 && reg >= max_untabled_regs)
    return -1;
  // Both vectors must keep the length ncols, since they are indexed by the same register. Existing
  // rules survive the resize, and new columns start hidden.
  fc->ncols = reg + 1;
  fc->col_type.resize(fc->ncols, -1);
  fc->col_offset.resize(fc->ncols, 0);
  return 1;
}

// Prints the current rules as one table row, preceded by the headings the first time in an entry.
// Callers print the row before they move pc_begin, because it describes the code from that address
// up to the next location.
static void frame_display_row(Frame_Chunk *fc, int *need_col_headers,
                              unsigned int *max_regs)
{
  // Remembers the widest entry so far; later entries are widened to it before their instructions
  // run.
  if (*max_regs < fc->ncols)
    *max_regs = fc->ncols;
  if (*need_col_headers)
  {
    *need_col_headers = 0;
    printf("%-*s CFA      ", eh_addr_size * 2, "   LOC");
    // Headings and rows both skip columns of type -1. They line up only because
    // frame_reference_columns has already given a rule to the registers the entry will set, before
    // the first row is printed.
    for (unsigned int r = 0; r < *max_regs && r < fc->ncols; r++)
      if (fc->col_type[r] != -1)
      {
        if (r == fc->ra)
          printf("ra      ");
        else
          printf("%-5s ", regname(r, 1));
      }
    printf("\n");
  }
  print_dwarf_vma(fc->pc_begin, eh_addr_size);
  char tmp[100];
  if (fc->cfa_exp)
    strcpy(tmp, "exp");
  else
    snprintf(tmp, sizeof tmp, "%s%+d", regname(fc->cfa_reg, 1),
             fc->cfa_offset);
  printf("%-8s ", tmp);
  for (unsigned int r = 0; r < fc->ncols; r++)
  {
    if (fc->col_type[r] == -1)
      continue;
    switch (fc->col_type[r])
    {
    case DW_CFA_undefined:
      strcpy(tmp, "u");
      break;
    case DW_CFA_same_value:
      strcpy(tmp, "s");
      break;
    case DW_CFA_register:
      // For this rule the stored number is the register that holds the saved value, so it is
      // printed as a name and not as an offset.
      snprintf(tmp, sizeof tmp, "%s", regname(fc->col_offset[r], 0));
      break;
    case DW_CFA_offset:
      // "c" marks a value saved in memory at the CFA plus the offset, as in "c-16"; "v" below
      // marks a value that is itself the CFA plus the offset.
      snprintf(tmp, sizeof tmp, "c%+d", fc->col_offset[r]);
      break;
    case DW_CFA_val_offset:
      snprintf(tmp, sizeof tmp, "v%+d", fc->col_offset[r]);
      break;
    case DW_CFA_expression:
      strcpy(tmp, "exp");
      break;
    case DW_CFA_val_expression:
      strcpy(tmp, "vexp");
      break;
    default:
      strcpy(tmp, "n/a");
      break;
    }
    printf("%-5s ", tmp);
  }
  printf("\n");
}

// `value` times a data alignment factor, wrapping like the field does.
static dwarf_signed_vma scaled(dwarf_signed_vma value, int factor)
{
  // Multiplying as unsigned avoids signed overflow, which is undefined, while negative factors
  // still work: 2 times a factor of -8 gives -16.
  return (dwarf_signed_vma)((dwarf_vma)value * (dwarf_vma)(dwarf_signed_vma)factor);
}

// Advances `p` by `n` bytes, at most to `end`.
static void skip(const unsigned char *&p, dwarf_vma n, const unsigned char *end)
{
  // Compares `n` with the bytes left before moving, so a huge length read from the data cannot
  // carry the pointer past `end` or wrap it. `p` must not be beyond `end` on entry.
  p += n < (dwarf_vma)(end - p) ? n : (dwarf_vma)(end - p);
}

// The first pass: every register an instruction sets a rule for gets a
// column.
static void frame_reference_columns(Frame_Chunk *fc, const unsigned char *p,
                                    const unsigned char *end,
                                    unsigned int encoded_ptr_size)
{
  // Operands must be stepped over exactly as the main loop of display_debug_frames reads them; a
  // new opcode needs a case in both places, or this pass would take operand bytes for
  // instructions.
  while (p < end)
  {
    unsigned int op = *p++;
    unsigned int opa = op & 0x3f;
    // Splits a packed opcode: 0x86 becomes DW_CFA_offset with operand 6, while 0x0e has neither
    // top bit set and stays whole.
    if (op & 0xc0)
      op &= 0xc0;
    // All ones means that the instruction names no register, so no column is made for it.
    dwarf_vma reg = (dwarf_vma)-1;
    switch (op)
    {
    case DW_CFA_advance_loc:
      break;
    case DW_CFA_offset:
      get_uleb(p, end);
      reg = opa;
      break;
    case DW_CFA_restore:
      reg = opa;
      break;
    case DW_CFA_set_loc:
      skip(p, encoded_ptr_size, end);
      break;
    case DW_CFA_advance_loc1:
      skip(p, 1, end);
      break;
    case DW_CFA_advance_loc2:
      skip(p, 2, end);
      break;
    case DW_CFA_advance_loc4:
      skip(p, 4, end);
      break;
    case DW_CFA_MIPS_advance_loc8:
      skip(p, 8, end);
      break;
    case DW_CFA_offset_extended:
    case DW_CFA_val_offset:
    case DW_CFA_offset_extended_sf:
    case DW_CFA_val_offset_sf:
    case DW_CFA_GNU_negative_offset_extended:
    case DW_CFA_register:
      reg = get_uleb(p, end);
      get_uleb(p, end);
      break;
    case DW_CFA_restore_extended:
    case DW_CFA_undefined:
    case DW_CFA_same_value:
      reg = get_uleb(p, end);
      break;
    case DW_CFA_def_cfa:
    case DW_CFA_def_cfa_sf:
      get_uleb(p, end);
      get_uleb(p, end);
      break;
    case DW_CFA_def_cfa_register:
    case DW_CFA_def_cfa_offset:
    case DW_CFA_def_cfa_offset_sf:
    case DW_CFA_GNU_args_size:
      get_uleb(p, end);
      break;
    case DW_CFA_def_cfa_expression:
      // skip takes `p` by reference, so it starts from the position after the length that get_uleb
      // has just consumed.
      skip(p, get_uleb(p, end), end);
      break;
    case DW_CFA_expression:
    case DW_CFA_val_expression:
      reg = get_uleb(p, end);
      skip(p, get_uleb(p, end), end);
      break;
    case DW_CFA_nop:
    case DW_CFA_remember_state:
    case DW_CFA_restore_state:
    case DW_CFA_GNU_window_save:
      break;
    default:
      // Unknown instructions end the entry.
      return;
    }
    // A column with a rule from the CIE shows it until the entry's own
    // rule.
    if (reg != (dwarf_vma)-1 && frame_need_space(fc, reg) >= 0
        && fc->col_type[reg] == -1)
      fc->col_type[reg] = DW_CFA_undefined;
  }
}

// Prints `count` augmentation bytes.
static void print_augmentation_data(const unsigned char *data, dwarf_vma len)
{
  printf(_("  Augmentation data:    "));
  for (dwarf_vma i = 0; i < len; i++)
    printf(" %02x", data[i]);
  putchar('\n');
  putchar('\n');
}

// Lists every entry of a .debug_frame or .eh_frame section. Each entry is parsed as a CIE or an
// FDE, its registers are given columns by a first pass, and then its instructions run. With
// do_debug_frames_interp set, the rules are printed as table rows; otherwise each instruction is
// printed as it is read. Rules are tracked in both modes. Damaged entries give warnings, and the
// result is 1 regardless.
int display_debug_frames(dwarf_section *section, void *)
{
  const unsigned char *section_start = section->start;
  const unsigned char *start = section_start;
  const unsigned char *end = start + section->size;
  // The two section kinds differ in how they mark a CIE and in how an FDE points to one.
  bool is_eh = strcmp(section->name, ".eh_frame") == 0;
  // Owns each CIE until the function returns, so that later FDEs can look it up. FDEs are not
  // kept.
  std::vector<std::unique_ptr<Frame_Chunk>> chunks;
  std::vector<Remembered_State> remembered;
  unsigned int max_regs = 0;
  const char *bad_reg = _("bad register: ");
  // A CIE may change the global eh_addr_size for its own entry and those of its FDEs; this copy
  // puts it back at the end of each turn.
  unsigned int saved_eh_addr_size = eh_addr_size;

  printf(_("Contents of the %s section:\n"), section->name);

  while (start < end)
  {
    const unsigned char *saved_start = start;
    unsigned long entry_offset = saved_start - section_start;
    int need_col_headers = 1;
    unsigned int encoded_ptr_size = saved_eh_addr_size;

    dwarf_vma length = safe_byte_get(start, 4, end);
    // A zero length ends a run of entries, not the listing: the loop goes on with the bytes after
    // it, so entries that follow a terminator are still shown.
    if (length == 0)
    {
      printf("\n%08lx ZERO terminator\n\n", entry_offset);
      continue;
    }
    unsigned int offset_size = 4, initial_length_size = 4;
    // This value is the escape for the 64-bit format: the real length follows in 8 bytes, which
    // makes the length field 12 bytes in all and the CIE id 8 bytes wide.
    if (length == 0xffffffff)
    {
      length = safe_byte_get(start, 8, end);
      offset_size = 8;
      initial_length_size = 12;
    }
    const unsigned char *block_end;
    dwarf_vma avail = end - saved_start;
    // The length does not count its own field: 0x14 in the 32-bit format at offset 0 ends the
    // entry at 0x18. Testing `avail` first keeps the subtraction from wrapping. An invalid length
    // makes the rest of the section one entry, which is still decoded.
    if (avail < initial_length_size || length > avail - initial_length_size)
    {
      warn(_("Invalid length 0x%s in FDE at %#08lx\n"),
           dwarf_vmatoa_1(NULL, length, offset_size), entry_offset);
      block_end = end;
    }
    else
      block_end = saved_start + length + initial_length_size;

    const unsigned char *id_field = start;
    dwarf_vma cie_id = safe_byte_get(start, offset_size, block_end);
    bool is_cie = is_eh ? cie_id == 0 : cie_id == all_ones(offset_size);

    Frame_Chunk fde;
    Frame_Chunk *fc;
    const Frame_Chunk *cie;
    // Stands in for a CIE that was not found. It has no columns, so a restore instruction reports
    // its register as bad instead of reading a missing rule.
    static const Frame_Chunk empty_cie;
    if (is_cie)
    {
      chunks.emplace_back(new Frame_Chunk);
      fc = chunks.back().get();
      // Starts with as many columns as the widest earlier entry.
      if (max_regs > 0)
        frame_need_space(fc, max_regs - 1);
      fc->chunk_start = saved_start;
      unsigned int version = safe_byte_get(start, 1, block_end);
      size_t n = strnlen((const char *)start, block_end - start);
      fc->augmentation.assign((const char *)start, n);
      skip(start, n + 1, block_end);
      // This augmentation puts one address-sized value before the alignment factors, which would
      // be misread if it were not skipped.
      if (fc->augmentation == "eh")
        skip(start, eh_addr_size, block_end);
      if (version >= 4)
      {
        fc->ptr_size = safe_byte_get(start, 1, block_end);
        fc->segment_size = safe_byte_get(start, 1, block_end);
        eh_addr_size = fc->ptr_size;
      }
      else
      {
        fc->ptr_size = eh_addr_size;
        fc->segment_size = 0;
      }
      fc->code_factor = get_uleb(start, block_end);
      fc->data_factor = get_sleb(start, block_end);
      // Version 1 stores the return address column as a single byte; later versions use a ULEB128.
      fc->ra = version == 1 ? safe_byte_get(start, 1, block_end)
                            : get_uleb(start, block_end);
      const unsigned char *aug_data = NULL;
      dwarf_vma aug_len = 0;
      if (fc->augmentation[0] == 'z')
      {
        aug_len = get_uleb(start, block_end);
        // Limits the augmentation length to the entry, since it is used below both to read the
        // bytes and to move `start`.
        if (aug_len > (dwarf_vma)(block_end - start))
          aug_len = block_end - start;
        aug_data = start;
        start += aug_len;
      }

      printf("\n%08lx ", entry_offset);
      print_dwarf_vma(length, fc->ptr_size);
      print_dwarf_vma(cie_id, offset_size);
      if (do_debug_frames_interp)
        printf("CIE \"%s\" cf=%d df=%d ra=%d\n", fc->augmentation.c_str(),
               fc->code_factor, fc->data_factor, fc->ra);
      else
      {
        printf("CIE\n");
        printf("  Version:               %d\n", version);
        printf("  Augmentation:          \"%s\"\n", fc->augmentation.c_str());
        if (version >= 4)
        {
          printf("  Pointer Size:          %u\n", fc->ptr_size);
          printf("  Segment Size:          %u\n", fc->segment_size);
        }
        printf("  Code alignment factor: %u\n", fc->code_factor);
        printf("  Data alignment factor: %d\n", fc->data_factor);
        printf("  Return address column: %d\n", fc->ra);
        if (aug_len)
        {
          printf(_("  Augmentation data:    "));
          for (dwarf_vma i = 0; i < aug_len; i++)
            printf(" %02x", aug_data[i]);
          putchar('\n');
        }
        putchar('\n');
      }

      if (aug_len)
      {
        const unsigned char *q = aug_data;
        const unsigned char *qend = aug_data + aug_len;
        // The letters after 'z' say in which order the augmentation bytes come. 'L' takes one
        // byte, 'P' an encoding byte and a pointer of that encoding, 'R' the FDE encoding, and 'S'
        // nothing. Any other letter stops the walk, because the size of its data is unknown. For
        // "zR" the single data byte becomes fde_encoding.
        for (size_t i = 1; i < fc->augmentation.size() && q < qend; i++)
        {
          char c = fc->augmentation[i];
          if (c == 'L')
            q++;
          else if (c == 'P')
          {
            int enc = *q++;
            skip(q, size_of_encoded_value(enc), qend);
          }
          else if (c == 'R')
            fc->fde_encoding = *q++;
          else if (c != 'S')
            break;
        }
      }
      // Gives the return address a column even if no instruction names it; the column stays hidden
      // until it gets a rule.
      frame_need_space(fc, fc->ra);
      // A restore inside a CIE thus refers to the CIE's own current rules.
      cie = fc;
    }
    else
    {
      fc = &fde;
      // In .eh_frame the id is a distance back from the id field itself: a field at 0x1c holding
      // 0x1c refers to the CIE at offset 0. In .debug_frame the id is already a section offset.
      dwarf_vma look_for = is_eh ? (id_field - section_start) - cie_id
                                 : cie_id;
      cie = NULL;
      // Only CIEs already read are searched, so a CIE placed after its FDE is not found and the
      // fallback below is used.
      for (const auto &c : chunks)
        if ((dwarf_vma)(c->chunk_start - section_start) == look_for)
        {
          cie = c.get();
          break;
        }
      if (cie == NULL)
      {
        warn(_("Invalid CIE pointer 0x%s in FDE at %#08lx\n"),
             dwarf_vmatoa_1(NULL, cie_id, offset_size), entry_offset);
        fc->ptr_size = eh_addr_size;
        cie = &empty_cie;
      }
      else
      {
        // The CIE's instructions have run by now, so these are the initial rules. They are copied,
        // which lets the FDE change its row while `cie` keeps the values that restore instructions
        // need.
        fc->ncols = cie->ncols;
        fc->col_type = cie->col_type;
        fc->col_offset = cie->col_offset;
        fc->augmentation = cie->augmentation;
        fc->ptr_size = cie->ptr_size;
        eh_addr_size = cie->ptr_size;
        fc->segment_size = cie->segment_size;
        fc->code_factor = cie->code_factor;
        fc->data_factor = cie->data_factor;
        fc->cfa_reg = cie->cfa_reg;
        fc->cfa_offset = cie->cfa_offset;
        fc->ra = cie->ra;
        fc->fde_encoding = cie->fde_encoding;
      }
      if (max_regs > 0)
        frame_need_space(fc, max_regs - 1);
      // With encoding 0 the width stays the section's address size; otherwise the encoding sets
      // the width of the start address, of the range and of DW_CFA_set_loc operands.
      if (fc->fde_encoding)
        encoded_ptr_size = size_of_encoded_value(fc->fde_encoding);

      dwarf_vma segment_selector = 0;
      if (fc->segment_size)
        segment_selector = safe_byte_get(start, fc->segment_size, block_end);
      fc->pc_begin =
        get_encoded_value(start, fc->fde_encoding, section, block_end);
      skip(start, encoded_ptr_size, block_end);
      // The range is a plain byte count of the same width as the start address, so it is read
      // directly and not decoded as a pointer.
      fc->pc_range = safe_byte_get(start, encoded_ptr_size, block_end);
      const unsigned char *aug_data = NULL;
      dwarf_vma aug_len = 0;
      if (!fc->augmentation.empty() && fc->augmentation[0] == 'z')
      {
        aug_len = get_uleb(start, block_end);
        if (aug_len > (dwarf_vma)(block_end - start))
          aug_len = block_end - start;
        aug_data = start;
        start += aug_len;
      }
      printf("\n%08lx %s %s FDE cie=%08lx pc=", entry_offset,
             dwarf_vmatoa_1(NULL, length, fc->ptr_size),
             dwarf_vmatoa_1(NULL, cie_id, offset_size),
             (unsigned long)look_for);
      if (fc->segment_size)
        printf("%04lx:", (unsigned long)segment_selector);
      printf("%s..%s\n", dwarf_vmatoa_1(NULL, fc->pc_begin, fc->ptr_size),
             dwarf_vmatoa_1(NULL, fc->pc_begin + fc->pc_range, fc->ptr_size));
      if (!do_debug_frames_interp && aug_len)
        print_augmentation_data(aug_data, aug_len);
    }

    // `start` is passed by value, so the instructions are still unread when the main loop begins.
    // The pass must come first because several cases below only test ncols and do not add columns.
    frame_reference_columns(fc, start, block_end, encoded_ptr_size);

    // The instructions.
    while (start < block_end)
    {
      unsigned int op = *start++;
      unsigned int opa = op & 0x3f;
      if (op & 0xc0)
        op &= 0xc0;
      const char *reg_prefix = "";
      dwarf_vma reg, reg2;
      dwarf_signed_vma ofs;
      dwarf_vma delta;
      const char *adv_fmt = NULL;
      bool show = false;

      switch (op)
      {
      // The row is printed for the old location and only then does the location move: from 0x1000,
      // an operand of 4 with a code factor of 1 prints the row at 0x1000 and continues at 0x1004.
      case DW_CFA_advance_loc:
        if (do_debug_frames_interp)
          frame_display_row(fc, &need_col_headers, &max_regs);
        else
          printf("  DW_CFA_advance_loc: %d to %s\n", opa * fc->code_factor,
                 dwarf_vmatoa_1(NULL, fc->pc_begin + opa * fc->code_factor,
                                fc->ptr_size));
        fc->pc_begin += opa * fc->code_factor;
        break;

      case DW_CFA_offset:
      case DW_CFA_offset_extended:
      case DW_CFA_offset_extended_sf:
      case DW_CFA_GNU_negative_offset_extended:
      case DW_CFA_val_offset:
      case DW_CFA_val_offset_sf:
      {
        const char *name;
        reg = op == DW_CFA_offset ? opa : get_uleb(start, block_end);
        bool sf = op == DW_CFA_offset_extended_sf || op == DW_CFA_val_offset_sf;
        ofs = sf ? get_sleb(start, block_end)
                 : (dwarf_signed_vma)get_uleb(start, block_end);
        if (op == DW_CFA_GNU_negative_offset_extended)
          ofs = (dwarf_signed_vma)(0 - (dwarf_vma)ofs);
        // Stored offsets are multiples of the data alignment factor: an operand of 2 with a factor
        // of -8 means the CFA minus 16, shown as "c-16" in the table.
        ofs = scaled(ofs, fc->data_factor);
        bool bad = sf || op == DW_CFA_GNU_negative_offset_extended
                     ? frame_need_space(fc, reg) < 0
                     : reg >= fc->ncols;
        if (bad)
          reg_prefix = bad_reg;
        switch (op)
        {
        case DW_CFA_offset: name = "DW_CFA_offset"; break;
        case DW_CFA_offset_extended: name = "DW_CFA_offset_extended"; break;
        case DW_CFA_offset_extended_sf: name = "DW_CFA_offset_extended_sf"; break;
        case DW_CFA_GNU_negative_offset_extended:
          name = "DW_CFA_GNU_negative_offset_extended";
          break;
        case DW_CFA_val_offset: name = "DW_CFA_val_offset"; break;
        default: name = "DW_CFA_val_offset_sf"; break;
        }
        // A bad register is reported even in table mode, since its rule is then dropped and would
        // otherwise vanish silently.
        if (!do_debug_frames_interp || bad)
          printf("  %s: %s%s at cfa%+ld\n", name, reg_prefix, regname(reg, 0),
                 (long)ofs);
        if (!bad)
        {
          // Six opcodes reduce to two stored rules; how the operand was encoded no longer matters
          // once the offset is scaled.
          fc->col_type[reg] = op == DW_CFA_val_offset
                                  || op == DW_CFA_val_offset_sf
                                ? DW_CFA_val_offset
                                : DW_CFA_offset;
          fc->col_offset[reg] = ofs;
        }
        break;
      }

      case DW_CFA_restore:
      case DW_CFA_restore_extended:
      {
        reg = op == DW_CFA_restore ? opa : get_uleb(start, block_end);
        // The rule is read from the CIE and written to this entry, so the register needs a column
        // in both.
        bool bad = reg >= cie->ncols || reg >= fc->ncols;
        if (bad)
          reg_prefix = bad_reg;
        if (!do_debug_frames_interp || bad)
          printf("  %s: %s%s\n",
                 op == DW_CFA_restore ? "DW_CFA_restore"
                                      : "DW_CFA_restore_extended",
                 reg_prefix, regname(reg, 0));
        if (!bad)
        {
          fc->col_type[reg] = cie->col_type[reg];
          fc->col_offset[reg] = cie->col_offset[reg];
          if (do_debug_frames_interp && op == DW_CFA_restore
              && fc->col_type[reg] == -1)
            fc->col_type[reg] = DW_CFA_undefined;
        }
        break;
      }

      case DW_CFA_set_loc:
      {
        // The operand is a complete address, so it replaces pc_begin instead of being scaled and
        // added.
        dwarf_vma vma =
          get_encoded_value(start, fc->fde_encoding, section, block_end);
        skip(start, encoded_ptr_size, block_end);
        if (do_debug_frames_interp)
          frame_display_row(fc, &need_col_headers, &max_regs);
        else
          printf("  DW_CFA_set_loc: %s\n",
                 dwarf_vmatoa_1(NULL, vma, fc->ptr_size));
        fc->pc_begin = vma;
        break;
      }

      case DW_CFA_advance_loc1:
        adv_fmt = "  DW_CFA_advance_loc1: %ld to %s\n";
        delta = safe_byte_get(start, 1, block_end);
        goto advance;
      case DW_CFA_advance_loc2:
        adv_fmt = "  DW_CFA_advance_loc2: %ld to %s\n";
        delta = safe_byte_get(start, 2, block_end);
        goto advance;
      case DW_CFA_advance_loc4:
        adv_fmt = "  DW_CFA_advance_loc4: %ld to %s\n";
        delta = safe_byte_get(start, 4, block_end);
        goto advance;
      case DW_CFA_MIPS_advance_loc8:
        adv_fmt = "  DW_CFA_MIPS_advance_loc8: %ld to %s\n";
        delta = safe_byte_get(start, 8, block_end);
      advance:
        // Shared end of the fixed-width advances. The operand counts code alignment units: 2 with
        // a factor of 4 moves the location by 8 bytes.
        delta *= fc->code_factor;
        if (do_debug_frames_interp)
          frame_display_row(fc, &need_col_headers, &max_regs);
        else
          printf(adv_fmt, (long)delta,
                 dwarf_vmatoa_1(NULL, fc->pc_begin + delta, fc->ptr_size));
        fc->pc_begin += delta;
        break;

      case DW_CFA_undefined:
      case DW_CFA_same_value:
        reg = get_uleb(start, block_end);
        show = reg >= fc->ncols;
        if (show)
          reg_prefix = bad_reg;
        if (!do_debug_frames_interp || show)
          printf("  %s: %s%s\n",
                 op == DW_CFA_undefined ? "DW_CFA_undefined"
                                        : "DW_CFA_same_value",
                 reg_prefix, regname(reg, 0));
        if (!show)
        {
          fc->col_type[reg] = op;
          fc->col_offset[reg] = 0;
        }
        break;

      case DW_CFA_register:
        reg = get_uleb(start, block_end);
        reg2 = get_uleb(start, block_end);
        show = reg >= fc->ncols;
        if (show)
          reg_prefix = bad_reg;
        if (!do_debug_frames_interp || show)
        {
          printf("  DW_CFA_register: %s%s in ", reg_prefix, regname(reg, 0));
          printf("%s\n", regname(reg2, 0));
        }
        if (!show)
        {
          fc->col_type[reg] = DW_CFA_register;
          fc->col_offset[reg] = reg2;
        }
        break;

      case DW_CFA_expression:
      case DW_CFA_val_expression:
      {
        reg = get_uleb(start, block_end);
        dwarf_vma ul = get_uleb(start, block_end);
        // Keeps both the decoding of the expression and the step over it inside the entry when the
        // stated length is too large.
        if (ul > (dwarf_vma)(block_end - start))
          ul = block_end - start;
        show = reg >= fc->ncols;
        if (show)
          reg_prefix = bad_reg;
        if (!do_debug_frames_interp || show)
        {
          printf("  %s: %s%s (",
                 op == DW_CFA_expression ? "DW_CFA_expression"
                                         : "DW_CFA_val_expression",
                 reg_prefix, regname(reg, 0));
          decode_location_expression(start, eh_addr_size, 0, -1, ul, 0,
                                     section);
          printf(")\n");
        }
        if (!show)
          fc->col_type[reg] = op;
        start += ul;
        break;
      }

      case DW_CFA_def_cfa:
      case DW_CFA_def_cfa_sf:
        // The plain form takes the offset in bytes, the _sf form in data alignment units: -2 with
        // a factor of -8 gives 16. Both replace an earlier CFA expression, hence the cleared
        // cfa_exp.
        fc->cfa_reg = get_uleb(start, block_end);
        if (op == DW_CFA_def_cfa)
          fc->cfa_offset = get_uleb(start, block_end);
        else
          fc->cfa_offset = scaled(get_sleb(start, block_end), fc->data_factor);
        fc->cfa_exp = 0;
        if (!do_debug_frames_interp)
          printf("  %s: %s ofs %d\n",
                 op == DW_CFA_def_cfa ? "DW_CFA_def_cfa" : "DW_CFA_def_cfa_sf",
                 regname(fc->cfa_reg, 0), fc->cfa_offset);
        break;

      case DW_CFA_def_cfa_register:
        // Changes the register and keeps the offset; DW_CFA_def_cfa_offset does the reverse.
        fc->cfa_reg = get_uleb(start, block_end);
        fc->cfa_exp = 0;
        if (!do_debug_frames_interp)
          printf("  DW_CFA_def_cfa_register: %s\n", regname(fc->cfa_reg, 0));
        break;

      case DW_CFA_def_cfa_offset:
        fc->cfa_offset = get_uleb(start, block_end);
        if (!do_debug_frames_interp)
          printf("  DW_CFA_def_cfa_offset: %d\n", fc->cfa_offset);
        break;

      case DW_CFA_def_cfa_offset_sf:
        fc->cfa_offset = scaled(get_sleb(start, block_end), fc->data_factor);
        if (!do_debug_frames_interp)
          printf("  DW_CFA_def_cfa_offset_sf: %d\n", fc->cfa_offset);
        break;

      case DW_CFA_def_cfa_expression:
      {
        dwarf_vma ul = get_uleb(start, block_end);
        if (ul > (dwarf_vma)(block_end - start))
          ul = block_end - start;
        if (!do_debug_frames_interp)
        {
          printf("  DW_CFA_def_cfa_expression (");
          decode_location_expression(start, eh_addr_size, 0, -1, ul, 0,
                                     section);
          printf(")\n");
        }
        fc->cfa_exp = 1;
        start += ul;
        break;
      }

      case DW_CFA_remember_state:
        if (!do_debug_frames_interp)
          printf("  DW_CFA_remember_state\n");
        // Saves a full copy of the row on a stack, so nested pairs of remember and restore match
        // innermost first. The location is not part of the state and is left alone by a restore.
        remembered.push_back({fc->ncols, fc->col_type, fc->col_offset,
                              fc->cfa_reg, fc->cfa_offset, fc->cfa_exp});
        break;

      case DW_CFA_restore_state:
        if (!do_debug_frames_interp)
          printf("  DW_CFA_restore_state\n");
        if (!remembered.empty())
        {
          Remembered_State &rs = remembered.back();
          if (rs.ncols > 0)
            frame_need_space(fc, rs.ncols - 1);
          for (unsigned int r = 0; r < rs.ncols && r < fc->ncols; r++)
          {
            fc->col_type[r] = rs.col_type[r];
            fc->col_offset[r] = rs.col_offset[r];
          }
          fc->cfa_reg = rs.cfa_reg;
          fc->cfa_offset = rs.cfa_offset;
          fc->cfa_exp = rs.cfa_exp;
          remembered.pop_back();
        }
        else if (do_debug_frames_interp)
          printf("Mismatched DW_CFA_restore_state\n");
        break;

      case DW_CFA_nop:
        // The opcode has no operand and changes no rule; it commonly pads an entry to its aligned
        // length.
        if (!do_debug_frames_interp)
          printf("  DW_CFA_nop\n");
        break;

      case DW_CFA_GNU_window_save:
        if (!do_debug_frames_interp)
          printf("  DW_CFA_GNU_window_save\n");
        break;

      case DW_CFA_GNU_args_size:
      {
        // The operand has to be consumed in table mode too, or its bytes would be run as
        // instructions.
        dwarf_vma ul = get_uleb(start, block_end);
        if (!do_debug_frames_interp)
          printf("  DW_CFA_GNU_args_size: %ld\n", (long)ul);
        break;
      }

      default:
        if (op >= 0x1c && op <= 0x3f)
          printf(_("  DW_CFA_??? (User defined call frame op: %#x)\n"), op);
        else
          warn(_("unsupported or unknown Dwarf Call Frame Instruction "
                 "number: %#x\n"),
               op);
        // The operand size of an unknown opcode cannot be told, so the next instruction cannot be
        // found and the rest of the entry is dropped. The first pass stops at the same place.
        start = block_end;
        break;
      }
    }
    // Rows are otherwise printed only when the location moves, so the rules set after the last
    // advance need this final one.
    if (do_debug_frames_interp)
      frame_display_row(fc, &need_col_headers, &max_regs);
    // The next entry begins where the length field says, however much of this one was decoded.
    start = block_end;
    eh_addr_size = saved_eh_addr_size;
  }
  return 1;
}
