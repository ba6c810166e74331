// The IEEE-695 debug-record reader: blocks, names, types and attributes
// of a ".debug" section's bytes into the model.
#define HAVE_DECL_BASENAME 1
#include "ieee.h"

#include "elfcomm.h"

#include <libiberty.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
  // Bytes up to 0x88 begin a number, so one comparison with the repeat-end code tells operands
  // from operators and records. A value above 0xff is a two-byte code held as first << 8 | second:
  // 0xf1ce is the byte 0xf1 followed by 0xce.
  enum
  {
    ieee_number_end_enum = 0x7f,
    ieee_number_repeat_start_enum = 0x80,
    ieee_number_repeat_end_enum = 0x88,
    ieee_comma = 0x90,
    ieee_function_plus_enum = 0xa5,
    ieee_function_minus_enum = 0xa6,
    ieee_variable_R_enum = 0xd2,
    ieee_extension_length_1_enum = 0xde,
    ieee_extension_length_2_enum = 0xdf,
    ieee_asn_record_enum = 0xe2ce,
    ieee_nn_record = 0xf0,
    ieee_atn_record_enum = 0xf1ce,
    ieee_ty_record_enum = 0xf2,
    ieee_bb_record_enum = 0xf8,
    ieee_be_record_enum = 0xf9
  };

  // Size of the cache of made built-in types, indexed by built-in number.
  const int BUILTIN_TYPE_COUNT = 60;
  // Deepest nesting of blocks that parse_bb accepts before it reports an overflow.
  const int BLOCKSTACK_SIZE = 16;
  // Marks a block whose function type has no entry in the type table, so there are no parameter
  // slots to patch for it.
  const unsigned int no_function = (unsigned int)-1;

  // How a name was last declared. read_reference matches this against the scope a C++ reference
  // record asks for, so the TY and ATN handlers must set it as they meet each variable.
  enum ieee_var_kind
  {
    IEEE_UNKNOWN,
    IEEE_EXTERNAL,
    IEEE_GLOBAL,
    IEEE_STATIC,
    IEEE_LOCAL,
    IEEE_FUNCTION
  };

  // One open block. parse_bb pushes it once the block's header has been read, and parse_be uses it
  // to choose the operands to read and the debug call that closes it.
  struct ieee_block
  {
    // The BB number, except that an unnamed BB6 is held as 0x86 because it opens a lexical block
    // and not a function.
    int kind;
    // Set for kind 5 and NULL otherwise; parse_be needs it to return to an enclosing source file.
    const char *filename;
    // Type-table index of the function's type, through which read_cxx_defaults finds the
    // parameters, or no_function.
    unsigned int fnindx;
    // Set for a BB6 named __XRYCPP. No function was started for it, so parse_be must not end one.
    bool skip;
  };

  // A name-table entry, indexed by the stream's variable number less 32.
  struct ieee_var
  {
    // Points into the section's bytes and is not NUL-terminated, so it goes with namlen. NULL
    // marks an entry that no record has named yet.
    const char *name;
    unsigned long namlen;
    debug_type type;
    // Cell holding the variable's pointer type, or the function's pointer return type. The type
    // given to the debug model is an indirect one over this cell, so read_reference can turn the
    // pointer into a reference afterwards by rewriting the cell.
    debug_type *pslot;
    ieee_var_kind kind;
  };

  // A type-table entry, indexed by the stream's type number less 256.
  struct ieee_type
  {
    debug_type type;
    // Cell behind the indirect type handed out while the entry was still undefined; parse_ty fills
    // it when the definition arrives. NULL if nothing used the type early.
    debug_type *pslot;
    // For a function with pointer parameters, one cell per parameter, NULL at the positions that
    // are not pointers. read_cxx_defaults rewrites a cell to make that parameter a reference.
    debug_type *arg_slots;
    // Width given by a 'g' record and 0 for other types. A struct member of nonzero width has its
    // offset taken in bits.
    unsigned long bitsize;
  };

  // A struct or union tag in a linked list. The nodes are allocated one by one, because indirect
  // types hold the address of their slot.
  struct ieee_tag
  {
    ieee_tag *next;
    const char *name;
    // The tagged type that users of the struct refer to. It reaches the real definition through
    // slot.
    debug_type type;
    // The current definition: first the plain struct from the TY record, then the C++ class that
    // read_cxx_class builds from it.
    debug_type slot;
    // Cells for the pointer members of a C++ class, NULL until read_cxx_class meets the first one.
    // read_reference rewrites a cell to make the member a reference.
    debug_type *fslots;
  };

  // The state of one parse, shared by the record handlers. The slots that types point to are
  // allocated outside it, since the types handed to dhandle outlive this object.
  struct ieee_info
  {
    void *dhandle;
    bfd *abfd;
    const bfd_byte *bytes;
    // One past the last byte; readers compare their cursor with it before they take a byte.
    const bfd_byte *pend;
    ieee_block stack[BLOCKSTACK_SIZE];
    // Number of open blocks; the innermost is stack[bsp - 1].
    int bsp;
    // Lets the first block that carries a usable name supply the unit's file name, and stops later
    // source blocks from replacing it.
    bool saw_filename;
    std::vector<ieee_var> vars;
    // Set with the snapshot that parse_be takes at the end of a BB2 block. read_reference searches
    // global_vars as its second choice only when this is set.
    bool has_global_vars;
    std::vector<ieee_var> global_vars;
    std::vector<ieee_type> types;
    debug_type builtins[BUILTIN_TYPE_COUNT];
    // Set with the snapshot of the types; parse_bb then starts each BB1 unit from global_types
    // instead of from an empty table.
    bool has_global_types;
    std::vector<ieee_type> global_types;
    ieee_tag *tags;
  };

  const char *file_name(ieee_info *info)
  {
    // The bfd may be NULL, in which case messages carry an empty file name.
    return info->abfd != NULL ? bfd_get_filename(info->abfd) : "";
  }

  void ieee_error(ieee_info *info, const bfd_byte *p, const char *s)
  {
    // Pass NULL for p when no position applies. The offset printed is relative to the start of the
    // section's bytes, and a p at the end prints 0 as the byte instead of reading beyond the data.
    if (p != NULL)
      fprintf(stderr, "%s: 0x%lx: %s (0x%x)\n", file_name(info),
              (unsigned long)(p - info->bytes), s, p < info->pend ? *p : 0);
    else
      fprintf(stderr, "%s: %s\n", file_name(info), s);
  }

  void ieee_eof(ieee_info *info)
  {
    ieee_error(info, NULL, _("unexpected end of debugging information"));
  }

  // Names in the stream have a length and no terminator, while the debug model takes C strings.
  // The copy comes from xmalloc, which ends the program when memory runs out, so the result is not
  // NULL. Nothing here frees it.
  char *savestring(const char *start, unsigned long len)
  {
    char *ret = static_cast<char *>(xmalloc(len + 1));
    memcpy(ret, start, len);
    ret[len] = '\0';
    return ret;
  }

  // Reads a number at the cursor. With ppresent, a byte that cannot start a number, or the end of
  // the data, is reported as absent with the cursor unmoved and a true result. With ppresent NULL
  // both are errors. A number cut short by the end of the data is an error either way.
  bool read_optional_number(ieee_info *info, const bfd_byte **pp, bfd_vma *pv,
                            bool *ppresent)
  {
    if (*pp >= info->pend)
    {
      if (ppresent != NULL)
      {
        *ppresent = false;
        return true;
      }
      ieee_eof(info);
      return false;
    }
    int b = **pp;
    if (b <= ieee_number_end_enum)
    {
      *pv = b;
      ++*pp;
      if (ppresent != NULL)
        *ppresent = true;
      return true;
    }
    // The low part of the code gives the count of big-endian bytes that follow. The bytes 0x82
    // 0x01 0x00 give n = 2 and the value 256, and move the cursor by three. A lone 0x80 has n = 0
    // and reads as the value 0.
    if (b >= ieee_number_repeat_start_enum && b <= ieee_number_repeat_end_enum)
    {
      unsigned int n = b - ieee_number_repeat_start_enum;
      // The count includes the code byte itself and must be checked before the loop indexes the
      // bytes after it.
      if ((size_t)(info->pend - *pp) < n + 1)
      {
        ieee_eof(info);
        return false;
      }
      bfd_vma v = 0;
      for (unsigned int i = 1; i <= n; i++)
        v = (v << 8) | (*pp)[i];
      *pv = v;
      *pp += n + 1;
      if (ppresent != NULL)
        *ppresent = true;
      return true;
    }
    if (ppresent != NULL)
    {
      *ppresent = false;
      return true;
    }
    ieee_error(info, *pp, _("invalid number"));
    return false;
  }

  bool read_number(ieee_info *info, const bfd_byte **pp, bfd_vma *pv)
  {
    return read_optional_number(info, pp, pv, NULL);
  }

  // Reads a length-prefixed name. A first byte up to 0x7f is the length itself, 0xde puts the
  // length in one more byte and 0xdf in two. The result points into the section's bytes, so
  // callers copy it with savestring before passing it on as a C string.
  bool read_optional_id(ieee_info *info, const bfd_byte **pp,
                        const char **pname, unsigned long *pnamlen,
                        bool *ppresent)
  {
    // Unlike an optional number, an optional name at the end of the data is an error even with
    // ppresent. A list of names therefore has to be closed by some further byte that cannot start
    // a name.
    if (*pp >= info->pend)
    {
      ieee_eof(info);
      return false;
    }
    const bfd_byte *start = *pp;
    int b = **pp;
    unsigned long len;
    ++*pp;
    if (b <= 0x7f)
      len = b;
    else if (b == ieee_extension_length_1_enum)
    {
      if (*pp >= info->pend)
      {
        ieee_eof(info);
        return false;
      }
      len = **pp;
      ++*pp;
    }
    else if (b == ieee_extension_length_2_enum)
    {
      if (*pp + 2 > info->pend)
      {
        ieee_eof(info);
        return false;
      }
      // Big-endian: the bytes 0x01 0x2c give a length of 300.
      len = ((*pp)[0] << 8) | (*pp)[1];
      *pp += 2;
    }
    else
    {
      *pp = start;
      // The cursor is back on the byte that was not a length, so the caller can read it as the
      // start of the next record.
      if (ppresent != NULL)
      {
        *ppresent = false;
        return true;
      }
      ieee_error(info, start, _("invalid string length"));
      return false;
    }
    // Checked before the pointer is handed out, so that a caller may read namlen bytes from it.
    if ((unsigned long)(info->pend - *pp) < len)
    {
      ieee_eof(info);
      return false;
    }
    *pname = reinterpret_cast<const char *>(*pp);
    *pnamlen = len;
    *pp += len;
    if (ppresent != NULL)
      *ppresent = true;
    return true;
  }

  bool read_id(ieee_info *info, const bfd_byte **pp, const char **pname,
               unsigned long *pnamlen)
  {
    return read_optional_id(info, pp, pname, pnamlen, NULL);
  }

  // Evaluates a postfix expression on a small stack. Numbers and section addresses are pushed, and
  // an operator replaces the top two values with its result. A comma or the start of another
  // record ends it, and exactly one value must then be left.
  bool read_expression(ieee_info *info, const bfd_byte **pp, bfd_vma *pv)
  {
    const int EXPR_STACK_SIZE = 10;
    bfd_vma stack[EXPR_STACK_SIZE];
    int esp = 0;
    const bfd_byte *expr_start = *pp;
    for (;;)
    {
      if (*pp >= info->pend)
      {
        ieee_eof(info);
        return false;
      }
      const bfd_byte *start = *pp;
      int c = **pp;
      // Codes from 0xe0 upward belong to the record that follows, so the byte stays unread for the
      // caller.
      if (c >= 0xe0)
        break;
      // A comma is part of the expression and is consumed, which lets one record hold several
      // expressions in a row.
      if (c == ieee_comma)
      {
        ++*pp;
        break;
      }
      if (c <= ieee_number_repeat_end_enum)
      {
        bfd_vma val;
        if (!read_number(info, pp, &val))
          return false;
        if (esp >= EXPR_STACK_SIZE)
        {
          ieee_error(info, start, _("expression stack overflow"));
          return false;
        }
        stack[esp++] = val;
        continue;
      }
      ++*pp;
      switch (c)
      {
      case ieee_variable_R_enum:
      {
        bfd_vma indx;
        if (!read_number(info, pp, &indx))
          return false;
        // The operand is matched against target_index, not against a position in the section list.
        // Without a bfd there are no sections to search, and the lookup fails.
        asection *s = NULL;
        if (info->abfd != NULL)
          for (s = info->abfd->sections; s != NULL; s = s->next)
            if ((bfd_vma)s->target_index == indx)
              break;
        if (s == NULL)
        {
          ieee_error(info, start, _("unknown section"));
          return false;
        }
        if (esp >= EXPR_STACK_SIZE)
        {
          ieee_error(info, start, _("expression stack overflow"));
          return false;
        }
        stack[esp++] = bfd_section_vma(s);
        break;
      }
      case ieee_function_plus_enum:
      case ieee_function_minus_enum:
      {
        if (esp < 2)
        {
          ieee_error(info, start, _("expression stack underflow"));
          return false;
        }
        // The value pushed last is the right-hand operand. For 5, 3 and minus, v1 is 3 and v2 is
        // 5, so v2 - v1 leaves 2.
        bfd_vma v1 = stack[--esp];
        bfd_vma v2 = stack[--esp];
        stack[esp++] = c == ieee_function_plus_enum ? v1 + v2 : v2 - v1;
        break;
      }
      default:
        ieee_error(info, start, _("unsupported IEEE expression operator"));
        break;
      }
    }
    // An empty expression fails here too, with esp at 0. The position reported is the start of the
    // expression and not the place where it ended.
    if (esp != 1)
    {
      ieee_error(info, expr_start, _("expression stack mismatch"));
      return false;
    }
    *pv = stack[0];
    return true;
  }

  /// The type table's entry for `indx`, grown as needed (doubling from 4);
  /// with `ref` an undefined entry gets an indirect type over a new slot.
  bool alloc_type(ieee_info *info, unsigned int indx, bool ref)
  {
    // Growing the vector moves its entries, so a reference into types must not be kept across a
    // call that can get here, read_type_index among them. Index 9 in an empty table tries 4 and 8
    // and settles on 16 entries.
    if (indx >= info->types.size())
    {
      size_t nalloc = info->types.empty() ? 4 : info->types.size();
      while (indx >= nalloc)
        nalloc *= 2;
      info->types.resize(nalloc, ieee_type{NULL, NULL, NULL, 0});
    }
    ieee_type &t = info->types[indx];
    if (t.type == NULL && ref)
    {
      // The cell lives outside the table so that its address stays valid when the table grows.
      // parse_ty stores the real type in it later, and everyone who holds the indirect type then
      // sees the definition.
      t.pslot = debug_xzalloc<debug_type>();
      t.type = debug_make_indirect_type(info->dhandle, t.pslot, NULL);
      if (t.type == NULL)
        return false;
    }
    return true;
  }

  // Makes sure that vars[indx] exists. New entries have a NULL name, which later records read as
  // undefined. Growth moves the entries, so take references after the call and not before it.
  bool alloc_var(ieee_info *info, unsigned int indx)
  {
    if (indx >= info->vars.size())
    {
      size_t nalloc = info->vars.empty() ? 4 : info->vars.size();
      while (indx >= nalloc)
        nalloc *= 2;
      info->vars.resize(nalloc, ieee_var{NULL, 0, NULL, NULL, IEEE_UNKNOWN});
    }
    return true;
  }

  /// Whether an index's table position can stand for an entry: a record
  /// stream of n bytes defines fewer than n entries.
  bool position_fits(ieee_info *info, bfd_vma position)
  {
    // Callers check this before alloc_type or alloc_var, so a corrupt index cannot ask for a huge
    // table. In a stream of 100 bytes, position 99 passes and position 100 is refused.
    return position < (bfd_vma)(info->pend - info->bytes);
  }

  // Makes the built-in type with this number on first use and caches it, so later uses share one
  // type. Failures are not cached, so a bad number gives its message each time it is used. The
  // position p serves the error messages.
  debug_type builtin_type(ieee_info *info, const bfd_byte *p,
                          unsigned int indx)
  {
    if (indx < BUILTIN_TYPE_COUNT && info->builtins[indx] != NULL)
      return info->builtins[indx];
    void *dh = info->dhandle;
    debug_type type = NULL;
    const char *name = NULL;
    if (indx >= 32 && indx < 64)
    {
      // Pointers to built-in types; 60 to 63 lie beyond the cache and are
      // made anew on each use.
      debug_type target = builtin_type(info, p, indx - 32);
      // Index 51 gives a pointer to built-in 19, char. Index 57 would point to built-in 25, which
      // has no type, so it fails with that type's message.
      if (target == NULL)
        return NULL;
      type = debug_make_pointer_type(dh, target);
      if (indx < BUILTIN_TYPE_COUNT)
        info->builtins[indx] = type;
      return type;
    }
    switch (indx)
    {
    case 0:
      type = debug_make_void_type(dh);
      break;
    case 1:
      type = debug_make_void_type(dh);
      name = "void";
      break;
    case 2:
      type = debug_make_int_type(dh, 1, false);
      name = "signed char";
      break;
    case 3:
      type = debug_make_int_type(dh, 1, true);
      name = "unsigned char";
      break;
    case 4:
      type = debug_make_int_type(dh, 2, false);
      name = "signed short int";
      break;
    case 5:
      type = debug_make_int_type(dh, 2, true);
      name = "unsigned short int";
      break;
    case 6:
      type = debug_make_int_type(dh, 4, false);
      name = "signed long";
      break;
    case 7:
      type = debug_make_int_type(dh, 4, true);
      name = "unsigned long";
      break;
    case 8:
      type = debug_make_int_type(dh, 8, false);
      name = "signed long long";
      break;
    case 9:
      type = debug_make_int_type(dh, 8, true);
      name = "unsigned long long";
      break;
    case 10:
      type = debug_make_float_type(dh, 4);
      name = "float";
      break;
    case 11:
      type = debug_make_float_type(dh, 8);
      name = "double";
      break;
    case 12:
      type = debug_make_float_type(dh, 12);
      name = "long double";
      break;
    case 13:
      type = debug_make_float_type(dh, 16);
      name = "long long double";
      break;
    case 14:
    {
      // A string is an array of built-in 19, char, indexed by built-in 16, int. Both come from the
      // cache or are made by this recursion. The bounds 0 and -1 state no length, and the last
      // argument marks the array as a string.
      debug_type element = builtin_type(info, p, 19);
      debug_type index = builtin_type(info, p, 16);
      if (element == NULL || index == NULL)
        return NULL;
      type = debug_make_array_type(dh, element, index, 0, -1, true);
      name = "QUOTED STRING";
      break;
    }
    case 15:
      type = debug_make_int_type(dh, 4, true);
      name = "instruction address";
      break;
    case 16:
      type = debug_make_int_type(dh, 4, false);
      name = "int";
      break;
    case 17:
      type = debug_make_int_type(dh, 4, true);
      name = "unsigned";
      break;
    case 18:
      type = debug_make_int_type(dh, 4, true);
      name = "unsigned int";
      break;
    case 19:
      type = debug_make_int_type(dh, 1, false);
      name = "char";
      break;
    case 20:
      type = debug_make_int_type(dh, 4, false);
      name = "long";
      break;
    case 21:
      type = debug_make_int_type(dh, 2, false);
      name = "short";
      break;
    case 22:
      type = debug_make_int_type(dh, 2, true);
      name = "unsigned short";
      break;
    case 23:
      type = debug_make_int_type(dh, 2, false);
      name = "short int";
      break;
    case 24:
      type = debug_make_int_type(dh, 2, false);
      name = "signed short";
      break;
    case 25:
      ieee_error(info, p, _("BCD float type not supported"));
      return NULL;
    default:
      ieee_error(info, p, _("unknown builtin type"));
      return NULL;
    }
    // Built-in 0 has no name and stays a bare void, while built-in 1 is a void type named "void".
    if (name != NULL)
      type = debug_name_type(dh, name, type);
    if (type != NULL)
      info->builtins[indx] = type;
    return type;
  }

  // Resolves a type number to a type. Numbers below 256 are built-ins, and the others index the
  // type table from 256 on, so 260 is entry 4. A table type may be used before its definition: the
  // caller then gets an indirect type that parse_ty completes.
  bool read_type_index(ieee_info *info, const bfd_byte **pp, debug_type *ptype)
  {
    const bfd_byte *start = *pp;
    bfd_vma indx;
    if (!read_number(info, pp, &indx))
      return false;
    if (indx >= 256)
    {
      indx -= 256;
      if (!position_fits(info, indx))
      {
        ieee_error(info, start, _("illegal type index"));
        return false;
      }
      if (!alloc_type(info, indx, true))
        return false;
      *ptype = info->types[indx].type;
      return true;
    }
    *ptype = builtin_type(info, start, indx);
    return *ptype != NULL;
  }

  // Reads an ASN record: the bytes 0xe2 0xce, an index that is read past and not compared with
  // anything, and the expression whose value is returned. C++ data is carried as a series of these
  // and of ATN65 records, so a missing one is an error.
  bool require_asn(ieee_info *info, const bfd_byte **pp, bfd_vma *pv)
  {
    const bfd_byte *start = *pp;
    if (*pp + 2 > info->pend || (*pp)[0] != 0xe2 || (*pp)[1] != 0xce)
    {
      if (*pp >= info->pend)
        ieee_eof(info);
      else
        ieee_error(info, start, _("missing required ASN"));
      return false;
    }
    *pp += 2;
    bfd_vma indx;
    return read_number(info, pp, &indx) && read_expression(info, pp, pv);
  }

  // Reads an ATN65 record, which carries a string for the C++ readers. The type index must be 0
  // and the attribute code 65; the name index is read but not checked. The string points into the
  // section's bytes.
  bool require_atn65(ieee_info *info, const bfd_byte **pp, const char **pname,
                     unsigned long *pnamlen)
  {
    const bfd_byte *start = *pp;
    if (*pp + 2 > info->pend || (*pp)[0] != 0xf1 || (*pp)[1] != 0xce)
    {
      if (*pp >= info->pend)
        ieee_eof(info);
      else
        ieee_error(info, start, _("missing required ATN65"));
      return false;
    }
    *pp += 2;
    bfd_vma name_indx, type_indx, atn_code;
    if (!read_number(info, pp, &name_indx) || !read_number(info, pp, &type_indx)
        || !read_number(info, pp, &atn_code))
      return false;
    if (type_indx != 0 || atn_code != 65)
    {
      ieee_error(info, start, _("bad ATN65 record"));
      return false;
    }
    return read_id(info, pp, pname, pnamlen);
  }

  /// The return type of a BB4 or BB6 function: a function type index
  /// gives its return type.
  bool block_return_type(ieee_info *info, const bfd_byte **pp,
                         const bfd_byte *block_start, debug_type *prettype,
                         unsigned int *pfnindx)
  {
    const bfd_byte *start = *pp;
    bfd_vma typindx;
    if (!read_number(info, pp, &typindx))
      return false;
    *pfnindx = no_function;
    // A built-in number is the return type itself. It leaves pfnindx at no_function, so
    // read_cxx_defaults will refuse to patch parameters in this block.
    if (typindx < 256)
    {
      *prettype = builtin_type(info, block_start, typindx);
      return *prettype != NULL;
    }
    typindx -= 256;
    if (!position_fits(info, typindx))
    {
      ieee_error(info, start, _("illegal type index"));
      return false;
    }
    if (!alloc_type(info, typindx, true))
      return false;
    *pfnindx = typindx;
    debug_type t = info->types[typindx].type;
    if (debug_get_type_kind(info->dhandle, t) == DEBUG_KIND_FUNCTION)
      t = debug_get_return_type(info->dhandle, t);
    *prettype = t;
    return t != NULL;
  }

  // Opens a block. The header holds a size, which is not used, and a name; what follows depends on
  // the block number. The debug calls come first and the push last, so a block that fails is not
  // put on the stack.
  bool parse_bb(ieee_info *info, const bfd_byte **pp)
  {
    const bfd_byte *block_start = *pp;
    if (*pp >= info->pend)
    {
      ieee_eof(info);
      return false;
    }
    int b = **pp;
    ++*pp;
    bfd_vma size;
    const char *name;
    unsigned long namlen;
    if (!read_number(info, pp, &size) || !read_id(info, pp, &name, &namlen))
      return false;

    unsigned int fnindx = no_function;
    bool skip = false;
    char *namcopy = NULL;
    void *dh = info->dhandle;
    switch (b)
    {
    // A BB1 unit numbers its own names and types. The name table starts empty, and the type table
    // starts from the snapshot taken at the end of the last BB2 block, if there was one. Global
    // names stay reachable through global_vars.
    case 1:
      namcopy = savestring(name, namlen);
      if (!debug_set_filename(dh, namcopy))
        return false;
      info->saw_filename = true;
      info->vars.clear();
      if (info->has_global_types)
        info->types = info->global_types;
      else
        info->types.clear();
      break;
    case 2:
      if (!debug_set_filename(dh, "*global*"))
        return false;
      info->saw_filename = true;
      break;
    case 3:
      break;
    case 4:
    case 6:
    {
      // The stack space is read to keep the cursor in step and is otherwise unused. The return
      // type must be read before the offset, since that is their order in the stream.
      bfd_vma stackspace, offset;
      debug_type rettype;
      if (!read_number(info, pp, &stackspace)
          || !block_return_type(info, pp, block_start, &rettype, &fnindx)
          || !read_expression(info, pp, &offset))
        return false;
      if (b == 4)
      {
        namcopy = savestring(name, namlen);
        if (!debug_record_function(dh, namcopy, rettype, true, offset))
          return false;
      }
      else if (namlen == 0)
      {
        // A BB6 without a name is a scope inside a function, so a block is started instead of a
        // function.
        if (!debug_start_block(dh, offset))
          return false;
        // The changed kind makes parse_be call debug_end_block for it, and lets
        // innermost_is_function look through it to the function outside.
        b = 0x86;
      }
      else if (namlen == 8 && strncmp(name, "__XRYCPP", 8) == 0)
        skip = true;
      else
      {
        namcopy = savestring(name, namlen);
        if (!debug_record_function(dh, namcopy, rettype, false, offset))
          return false;
      }
      break;
    }
    case 5:
    {
      bool present = true;
      // Up to six numbers may follow. They are skipped, and the first one that is absent ends the
      // run with the cursor on the next record.
      for (int i = 0; i < 6 && present; i++)
      {
        bfd_vma ignore;
        if (!read_optional_number(info, pp, &ignore, &present))
          return false;
      }
      namcopy = savestring(name, namlen);
      // If no earlier block set a file name, the first source file stands in for it.
      if (!info->saw_filename)
      {
        if (!debug_set_filename(dh, namcopy))
          return false;
        info->saw_filename = true;
      }
      if (!debug_start_source(dh, namcopy))
        return false;
      break;
    }
    case 10:
    {
      const char *inam, *vstr;
      unsigned long inamlen, vstrlen;
      bfd_vma tool_type;
      bool present;
      if (!read_id(info, pp, &inam, &inamlen)
          || !read_number(info, pp, &tool_type)
          || !read_optional_id(info, pp, &vstr, &vstrlen, &present))
        return false;
      // The flag still holds whether the version string was there. It is reset because the numbers
      // that follow are optional on their own account.
      present = true;
      for (int i = 0; i < 6 && present; i++)
      {
        bfd_vma ignore;
        if (!read_optional_number(info, pp, &ignore, &present))
          return false;
      }
      if (!info->saw_filename)
      {
        namcopy = savestring(name, namlen);
        if (!debug_set_filename(dh, namcopy))
          return false;
        info->saw_filename = true;
      }
      break;
    }
    case 11:
    {
      // These operands are read past only; the matching end record has one more expression, which
      // parse_be skips for kind 11.
      bfd_vma sectype, secindx, offset, extra;
      bool present;
      if (!read_number(info, pp, &sectype) || !read_number(info, pp, &secindx)
          || !read_expression(info, pp, &offset)
          || !read_optional_number(info, pp, &extra, &present))
        return false;
      break;
    }
    default:
      ieee_error(info, block_start, _("unknown BB type"));
      return false;
    }

    // Sixteen blocks may be open at once, and the seventeenth fails. The array has no spare entry,
    // so this test must come before the push.
    if (info->bsp >= BLOCKSTACK_SIZE)
    {
      ieee_error(info, NULL, _("stack overflow"));
      return false;
    }
    ieee_block &blk = info->stack[info->bsp++];
    blk.kind = b;
    blk.filename = b == 5 ? namcopy : NULL;
    blk.fnindx = fnindx;
    blk.skip = skip;
    return true;
  }

  // Closes the innermost block. An end record does not say what it closes, so the kind saved by
  // parse_bb decides whether an address follows and which debug call is made.
  bool parse_be(ieee_info *info, const bfd_byte **pp)
  {
    // An end record with no open block would otherwise read below the start of the stack.
    if (info->bsp <= 0)
    {
      ieee_error(info, *pp, _("stack underflow"));
      return false;
    }
    ieee_block blk = info->stack[--info->bsp];
    bfd_vma offset;
    switch (blk.kind)
    {
    case 2:
      // The tables as they stand at the end of a BB2 block become the global ones. They are
      // copied, so later units can clear and change their own tables without touching these.
      info->has_global_vars = true;
      info->global_vars = info->vars;
      info->has_global_types = true;
      info->global_types = info->types;
      break;
    case 4:
    case 6:
      if (!read_expression(info, pp, &offset))
        return false;
      // The debug model is given the address after the one in the record: an end offset of 0x1f is
      // passed as 0x20.
      if (!blk.skip && !debug_end_function(info->dhandle, offset + 1))
        return false;
      break;
    case 0x86:
      if (!read_expression(info, pp, &offset))
        return false;
      if (!debug_end_block(info->dhandle, offset + 1))
        return false;
      break;
    case 5:
      // After an included file ends, the lines that follow belong to the file around it. The
      // search goes outward from the innermost open block and passes over other kinds; if no
      // source block is left, the current source is not changed.
      for (int i = info->bsp - 1; i >= 0; i--)
        if (info->stack[i].kind == 5)
        {
          if (!debug_start_source(info->dhandle, info->stack[i].filename))
            return false;
          break;
        }
      break;
    case 11:
      if (!read_expression(info, pp, &offset))
        return false;
      break;
    default:
      break;
    }
    return true;
  }

  // Gives a name to a variable number. Numbers start at 32, so 32 is entry 0. TY and ATN records
  // refer to names by this number, which is why the NN record has to come first.
  bool parse_nn(ieee_info *info, const bfd_byte **pp)
  {
    const bfd_byte *nn_start = *pp;
    bfd_vma varindx;
    const char *name;
    unsigned long namlen;
    if (!read_number(info, pp, &varindx) || !read_id(info, pp, &name, &namlen))
      return false;
    if (varindx < 32 || !position_fits(info, varindx - 32))
    {
      ieee_error(info, nn_start, _("illegal variable index"));
      return false;
    }
    varindx -= 32;
    // The entry must exist before the reference is taken, because growth would move it.
    alloc_var(info, varindx);
    ieee_var &v = info->vars[varindx];
    // A repeated number replaces the name and keeps the entry's type, slot and kind.
    v.name = name;
    v.namlen = namlen;
    return true;
  }

  // Reads a type definition: a type number, the variable number that names it, a type code, and
  // operands that depend on the code. Each case leaves its result in type, and the shared tail
  // tags it if needed, stores it in the table and completes earlier forward references.
  bool parse_ty(ieee_info *info, const bfd_byte **pp)
  {
    const bfd_byte *ty_start = *pp;
    bfd_vma typeindx;
    if (!read_number(info, pp, &typeindx))
      return false;
    if (typeindx < 256 || !position_fits(info, typeindx - 256))
    {
      ieee_error(info, ty_start, _("illegal type index"));
      return false;
    }
    typeindx -= 256;
    // No indirect type is made for the entry being defined. One exists already if an earlier
    // record, or an operand of this one, refers to it.
    if (!alloc_type(info, typeindx, false))
      return false;

    if (*pp >= info->pend || **pp != 0xce)
    {
      ieee_error(info, *pp, _("unknown TY code"));
      return false;
    }
    ++*pp;

    const bfd_byte *ty_var_start = *pp;
    bfd_vma varindx;
    if (!read_number(info, pp, &varindx))
      return false;
    if (varindx < 32 || !position_fits(info, varindx - 32))
    {
      ieee_error(info, ty_var_start, _("illegal variable index"));
      return false;
    }
    varindx -= 32;
    // The test on the size comes first because the stream may use a number that is in range but
    // that the table has not grown to.
    if (varindx >= info->vars.size() || info->vars[varindx].name == NULL)
    {
      ieee_error(info, ty_var_start, _("undefined variable in TY"));
      return false;
    }
    const char *name = info->vars[varindx].name;
    unsigned long namlen = info->vars[varindx].namlen;
    void *dh = info->dhandle;

    const bfd_byte *ty_code_start = *pp;
    bfd_vma tc;
    if (!read_number(info, pp, &tc))
      return false;

    // The results the cases share: the type, whether it needs a tag, the parameter cells of an 'x'
    // function, and the width of a 'g' type. The last two go into the table entry for later
    // records to use.
    debug_type type = NULL;
    bool tag = false;
    debug_type *arg_slots = NULL;
    unsigned long type_bitsize = 0;

    switch (tc)
    {
    default:
      ieee_error(info, ty_code_start, _("unknown TY code"));
      return false;

    case '!':
    {
      bfd_vma size;
      if (!read_number(info, pp, &size))
        return false;
      type = debug_make_int_type(dh, size, false);
      break;
    }

    case 'A':
    case 'a':
    {
      debug_type eletype;
      bfd_vma lower, upper;
      if (!read_type_index(info, pp, &eletype)
          || !read_number(info, pp, &lower) || !read_number(info, pp, &upper))
        return false;
      type = debug_make_array_type(
        dh, eletype, builtin_type(info, ty_code_start, 16), lower, upper,
        false);
      break;
    }

    case 'E':
    {
      bfd_vma size;
      if (!read_number(info, pp, &size))
        return false;
      std::vector<const char *> names;
      std::vector<bfd_signed_vma> vals;
      // The list has no count. It ends at the first byte that cannot start a name, and that byte
      // is left unread.
      for (;;)
      {
        const char *nm;
        unsigned long nmlen;
        bool present;
        if (!read_optional_id(info, pp, &nm, &nmlen, &present))
          return false;
        if (!present)
          break;
        names.push_back(savestring(nm, nmlen));
        // Values follow from the order alone, since size() is taken before the push: three names
        // get 0, 1 and 2.
        vals.push_back((bfd_signed_vma)vals.size());
      }
      type = debug_make_enum_type(dh, debug_terminated_array(names),
                                  debug_terminated_array(vals));
      tag = true;
      break;
    }

    case 'G':
    {
      bfd_vma size;
      if (!read_number(info, pp, &size))
        return false;
      std::vector<debug_field> fields;
      for (;;)
      {
        const char *nm;
        unsigned long nmlen;
        bool present;
        debug_type ftype;
        bfd_vma bitpos, bitsize;
        if (!read_optional_id(info, pp, &nm, &nmlen, &present))
          return false;
        if (!present)
          break;
        // Here each member states its own bit position and width, so neither has to be worked out
        // from the member's type.
        if (!read_type_index(info, pp, &ftype)
            || !read_number(info, pp, &bitpos)
            || !read_number(info, pp, &bitsize))
          return false;
        fields.push_back(debug_make_field(dh, savestring(nm, nmlen), ftype,
                                          bitpos, bitsize,
                                          DEBUG_VISIBILITY_PUBLIC));
      }
      type = debug_make_struct_type(dh, true, size,
                                    debug_terminated_array(fields));
      tag = true;
      break;
    }

    case 'N':
    {
      std::vector<const char *> names;
      std::vector<bfd_signed_vma> vals;
      for (;;)
      {
        const char *nm;
        unsigned long nmlen;
        bool present;
        bfd_vma val;
        if (!read_optional_id(info, pp, &nm, &nmlen, &present))
          return false;
        if (!present)
          break;
        if (!read_number(info, pp, &val))
          return false;
        // The value has to be read before this test, or the cursor would stop on it. An entry with
        // an empty name is then dropped from the enum.
        if (nmlen == 0)
          continue;
        names.push_back(savestring(nm, nmlen));
        vals.push_back(val);
      }
      type = debug_make_enum_type(dh, debug_terminated_array(names),
                                  debug_terminated_array(vals));
      tag = true;
      break;
    }

    case 'O':
    case 'P':
    {
      debug_type t;
      if (!read_type_index(info, pp, &t))
        return false;
      type = debug_make_pointer_type(dh, t);
      break;
    }

    case 'R':
    {
      bfd_vma low, high, signedp, size;
      if (!read_number(info, pp, &low) || !read_number(info, pp, &high)
          || !read_number(info, pp, &signedp) || !read_number(info, pp, &size))
        return false;
      // The range rests on an integer of the given size. debug_make_int_type takes an unsigned
      // flag, hence the negation.
      type = debug_make_range_type(
        dh, debug_make_int_type(dh, size, !signedp), low, high);
      break;
    }

    case 'S':
    case 'U':
    {
      bfd_vma size;
      if (!read_number(info, pp, &size))
        return false;
      std::vector<debug_field> fields;
      for (;;)
      {
        const char *nm;
        unsigned long nmlen;
        bool present;
        bfd_vma tindx, offset;
        if (!read_optional_id(info, pp, &nm, &nmlen, &present))
          return false;
        if (!present)
          break;
        if (!read_number(info, pp, &tindx) || !read_number(info, pp, &offset))
          return false;
        debug_type ftype;
        bfd_vma bitpos, bitsize;
        // A built-in cannot be a bitfield, so its offset counts bytes: offset 6 becomes bit 48. A
        // width of 0 means that none was given.
        if (tindx < 256)
        {
          ftype = builtin_type(info, ty_code_start, tindx);
          bitsize = 0;
          bitpos = offset * 8;
        }
        else
        {
          tindx -= 256;
          if (!position_fits(info, tindx))
          {
            ieee_error(info, ty_code_start, _("illegal type index"));
            return false;
          }
          if (!alloc_type(info, tindx, true))
            return false;
          ftype = info->types[tindx].type;
          // The width comes from the member type's table entry, so a 'g' type has to be defined
          // before the struct that uses it. While it is undefined its width is 0, and the offset
          // would count as bytes.
          bitsize = info->types[tindx].bitsize;
          // With a 3-bit type, offset 17 is bit 17 as it stands. With an ordinary type, offset 17
          // means byte 17, which is bit 136.
          bitpos = bitsize == 0 ? offset * 8 : offset;
        }
        if (ftype == NULL)
          return false;
        fields.push_back(debug_make_field(dh, savestring(nm, nmlen), ftype,
                                          bitpos, bitsize,
                                          DEBUG_VISIBILITY_PUBLIC));
      }
      type = debug_make_struct_type(dh, tc == 'S', size,
                                    debug_terminated_array(fields));
      tag = true;
      break;
    }

    case 'T':
      if (!read_type_index(info, pp, &type))
        return false;
      // A name makes this a typedef; without one the entry is just another number for the same
      // type.
      if (namlen > 0)
        type = debug_name_type(dh, savestring(name, namlen), type);
      break;

    case 'V':
    case 'v':
      type = debug_make_void_type(dh);
      break;

    case 'X':
    {
      bfd_vma attr, nargs;
      debug_type rtype;
      if (!read_number(info, pp, &attr) || !read_type_index(info, pp, &rtype)
          || !read_number(info, pp, &nargs))
        return false;
      // The argument names are skipped up to the first byte that cannot start one. No parameter
      // types are known here, so the function type is made with NULL for them.
      for (;;)
      {
        const char *nm;
        unsigned long nmlen;
        bool present;
        if (!read_optional_id(info, pp, &nm, &nmlen, &present))
          return false;
        if (!present)
          break;
      }
      // A reference return type is written as a pointer and marked by a later C++ record. The
      // indirect type over pslot lets read_reference make that change without rebuilding the
      // function type.
      if (namlen > 0 && debug_get_type_kind(dh, rtype) == DEBUG_KIND_POINTER)
      {
        debug_type *pslot = debug_xzalloc<debug_type>();
        *pslot = rtype;
        info->vars[varindx].pslot = pslot;
        rtype = debug_make_indirect_type(dh, pslot, NULL);
      }
      type = debug_make_function_type(dh, rtype, NULL, false);
      info->vars[varindx].kind = IEEE_EXTERNAL;
      break;
    }

    case 'Z':
    {
      debug_type eletype;
      bfd_vma high;
      if (!read_type_index(info, pp, &eletype) || !read_number(info, pp, &high))
        return false;
      // Same as 'A', but the record gives only the upper bound and the lower one is 0.
      type = debug_make_array_type(
        dh, eletype, builtin_type(info, ty_code_start, 16), 0, high, false);
      break;
    }

    case 'c':
    case 'd':
    {
      const char *nm;
      unsigned long nmlen;
      if (!read_id(info, pp, &nm, &nmlen))
        return false;
      // The code alone settles the size, 4 for 'c' and 8 for 'd'; the name in the record is read
      // past.
      type = debug_make_complex_type(dh, tc == 'c' ? 4 : 8);
      break;
    }

    case 'f':
      ieee_error(info, ty_code_start, _("Pascal file name not supported"));
      return false;

    case 'g':
    {
      bfd_vma signedp, bitsize, dummy;
      bool present;
      if (!read_number(info, pp, &signedp) || !read_number(info, pp, &bitsize))
        return false;
      // Whether a base type is given can be learned only by trying to read a number. When one is
      // there, the cursor goes back so that read_type_index reads the same number as a type.
      // Otherwise a 4-byte integer of the stated signedness is used.
      const bfd_byte *hold = *pp;
      if (!read_optional_number(info, pp, &dummy, &present))
        return false;
      if (present)
      {
        *pp = hold;
        if (!read_type_index(info, pp, &type))
          return false;
      }
      else
        type = debug_make_int_type(dh, 4, !signedp);
      type_bitsize = bitsize;
      break;
    }

    case 'n':
    {
      bfd_vma kind;
      debug_type t;
      if (!read_number(info, pp, &kind) || !read_type_index(info, pp, &t))
        return false;
      switch (kind)
      {
      case 1:
        type = debug_make_const_type(dh, t);
        break;
      case 2:
        type = debug_make_volatile_type(dh, t);
        break;
      default:
        ieee_error(info, ty_start, _("unsupported qualifier"));
        return false;
      }
      break;
    }

    case 's':
    {
      bfd_vma size;
      debug_type etype;
      if (!read_number(info, pp, &size) || !read_type_index(info, pp, &etype))
        return false;
      type = debug_make_set_type(dh, etype, false);
      break;
    }

    case 'x':
    {
      bfd_vma attr, frame_type, push_mask, nargs, level, father;
      debug_type rtype;
      bool present, varargs = false;
      debug_type *arg_types = NULL;
      if (!read_number(info, pp, &attr) || !read_number(info, pp, &frame_type)
          || !read_number(info, pp, &push_mask)
          || !read_type_index(info, pp, &rtype)
          || !read_number(info, pp, &nargs))
        return false;
      // A count of all ones means that the parameters are not described. arg_types then stays
      // NULL, which read_cxx_class treats as missing type information.
      if (nargs != (bfd_vma)-1)
      {
        // Each argument takes at least one byte, so a count larger than the bytes left cannot be
        // met. Testing it here avoids a long loop on a corrupt count.
        if (nargs > (bfd_vma)(info->pend - *pp))
        {
          ieee_eof(info);
          return false;
        }
        std::vector<debug_type> args;
        for (bfd_vma i = 0; i < nargs; i++)
        {
          debug_type a;
          if (!read_type_index(info, pp, &a))
            return false;
          args.push_back(a);
        }
        // A last parameter of type void * stands for variable arguments. It is removed from the
        // list and becomes the varargs flag.
        if (!args.empty())
        {
          debug_type last = args.back();
          if (debug_get_type_kind(dh, last) == DEBUG_KIND_POINTER
              && debug_get_type_kind(dh, debug_get_target_type(dh, last))
                   == DEBUG_KIND_VOID)
          {
            args.pop_back();
            varargs = true;
          }
        }
        for (size_t i = 0; i < args.size(); i++)
          if (debug_get_type_kind(dh, args[i]) == DEBUG_KIND_POINTER)
          {
            if (arg_slots == NULL)
            {
              // One zeroed array for all parameters, made at the first pointer. The indirect types
              // keep the addresses of its elements, so it must be neither moved nor freed while
              // those types are in use.
              arg_slots = static_cast<debug_type *>(
                xcalloc(args.size() + 1, sizeof(debug_type)));
            }
            arg_slots[i] = args[i];
            args[i] = debug_make_indirect_type(dh, &arg_slots[i], NULL);
          }
        arg_types = debug_terminated_array(args);
      }
      if (!read_number(info, pp, &level)
          || !read_optional_number(info, pp, &father, &present))
        return false;
      // As for 'X', a pointer return type goes behind a cell so that read_reference can turn it
      // into a reference.
      if (namlen > 0 && debug_get_type_kind(dh, rtype) == DEBUG_KIND_POINTER)
      {
        debug_type *pslot = debug_xzalloc<debug_type>();
        *pslot = rtype;
        info->vars[varindx].pslot = pslot;
        rtype = debug_make_indirect_type(dh, pslot, NULL);
      }
      type = debug_make_function_type(dh, rtype, arg_types, varargs);
      info->vars[varindx].kind = IEEE_FUNCTION;
      break;
    }
    }

    if (type == NULL)
      return false;
    // The variable gets the type before any tag is put on it, while the table entry below gets the
    // tagged one.
    info->vars[varindx].type = type;

    // Enums are tagged as they are. A struct or union gets an indirect type over its tag's slot,
    // so that read_cxx_class can later swap in a class and every earlier use of the type follows.
    if (tag && namlen > 0)
    {
      const char *tagname = savestring(name, namlen);
      if (tc == 'N' || tc == 'E')
        type = debug_tag_type(dh, tagname, type);
      else
      {
        ieee_tag *it = debug_xzalloc<ieee_tag>();
        it->next = info->tags;
        info->tags = it;
        it->name = tagname;
        it->slot = type;
        type = debug_make_indirect_type(dh, &it->slot, tagname);
        type = debug_tag_type(dh, tagname, type);
        it->type = type;
      }
      if (type == NULL)
        return false;
    }

    // Looked up only now, because reading the operands may have grown the table and moved its
    // entries.
    ieee_type &entry = info->types[typeindx];
    entry.type = type;
    entry.arg_slots = arg_slots;
    entry.bitsize = type_bitsize;
    // Completes the indirect type that was given out before this definition. Without this store
    // those earlier users would stay undefined.
    if (entry.pslot != NULL)
      *entry.pslot = type;
    return true;
  }

  // ------------------------------------------------------ C++ records

  bool same_name(const char *a, unsigned long alen, const char *b,
                 unsigned long blen)
  {
    // The lengths are compared first, so memcmp reads no more than either name holds. Names from
    // the stream have no terminator, which rules out strcmp.
    return alen == blen && memcmp(a, b, alen) == 0;
  }

  // parse_ty puts new tags at the head of the list, so with duplicate names the latest definition
  // is found.
  ieee_tag *find_tag(ieee_info *info, const char *name, unsigned long len)
  {
    for (ieee_tag *t = info->tags; t != NULL; t = t->next)
      if (same_name(t->name, strlen(t->name), name, len))
        return t;
    return NULL;
  }

  /// The index of the field named `name` in `fields`, or -1.
  long find_field(void *dh, const debug_field *fields, const char *name,
                  unsigned long len)
  {
    if (fields == NULL)
      return -1;
    for (long i = 0; fields[i] != NULL; i++)
    {
      const char *fname = debug_get_field_name(dh, fields[i]);
      if (fname != NULL && same_name(fname, strlen(fname), name, len))
        return i;
    }
    return -1;
  }

  // The low two bits of the flags hold the visibility. The higher bits are masked off here and
  // tested by the callers.
  bool cxx_visibility(ieee_info *info, const bfd_byte *start, bfd_vma flags,
                      enum debug_visibility *out)
  {
    switch (flags & 3)
    {
    case 0:
      *out = DEBUG_VISIBILITY_PUBLIC;
      return true;
    case 1:
      *out = DEBUG_VISIBILITY_PRIVATE;
      return true;
    case 2:
      *out = DEBUG_VISIBILITY_PROTECTED;
      return true;
    default:
      ieee_error(info, start, _("unknown C++ visibility"));
      return false;
    }
  }

  /// The first name-table entry of the current table named `name`.
  ieee_var *find_var(ieee_info *info, const char *name, unsigned long len)
  {
    for (ieee_var &v : info->vars)
      if (v.name != NULL && same_name(v.name, v.namlen, name, len))
        return &v;
    return NULL;
  }

  // One method name with its overloads. read_cxx_class collects them here first, because the debug
  // model wants all variants of a name together while the records list them one by one.
  struct cxx_method
  {
    const char *name;
    unsigned long namlen;
    std::vector<debug_method_variant> variants;
  };

  // Upgrades a struct already defined by a TY record to a C++ class. Members, bases, methods and
  // vtable data are collected from the specs, combined with the positions in the plain struct, and
  // made into an object type that replaces the struct in the tag's slot.
  bool read_cxx_class(ieee_info *info, const bfd_byte **pp, long count)
  {
    const bfd_byte *start = *pp;
    void *dh = info->dhandle;
    bfd_vma cls;
    const char *tag;
    unsigned long taglen;
    if (!require_asn(info, pp, &cls) || !require_atn65(info, pp, &tag, &taglen))
      return false;
    // count covers the category, class and tag records, which are already read. A count of 7
    // leaves r = 4, enough for one 'd' spec: its letter, the flags and two names.
    long r = count - 3;
    ieee_tag *it = find_tag(info, tag, taglen);
    if (it == NULL)
    {
      ieee_error(info, start, _("undefined C++ object"));
      return false;
    }
    const debug_field *structfields = debug_get_fields(dh, it->type);
    // The number of members in the plain struct, used to size the array of member cells.
    size_t nfields = 0;
    if (structfields != NULL)
      while (structfields[nfields] != NULL)
        ++nfields;

    std::vector<debug_field> fields;
    std::vector<debug_baseclass> baseclasses;
    std::vector<cxx_method> methods;
    debug_type vptrbase = NULL;
    bool ownvptr = false;

    while (r > 0)
    {
      const bfd_byte *spec_start = *pp;
      bfd_vma id;
      if (!require_asn(info, pp, &id))
        return false;
      --r;
      switch (id)
      {
      case 'b':
      {
        bfd_vma flags, cinline;
        const char *basename, *fieldname;
        unsigned long baselen, fieldlen;
        if (!require_asn(info, pp, &flags)
            || !require_atn65(info, pp, &basename, &baselen)
            || !require_asn(info, pp, &cinline)
            || !require_atn65(info, pp, &fieldname, &fieldlen))
          return false;
        // r must drop by exactly the number of records read, or the loop would run into the next
        // record or stop too early.
        r -= 4;
        // The operands have been read by now, so leaving here skips this base and keeps the cursor
        // in step.
        if ((flags & 0x10) != 0)
          break;
        // Exactly one of the two must be given: a field name that locates the base, or a nonzero
        // second value. Both or neither is an error.
        if ((fieldlen > 0) == (cinline != 0))
        {
          ieee_error(info, start, _("unsupported C++ object type"));
          return false;
        }
        debug_type basetype = debug_find_tagged_type(
          dh, savestring(basename, baselen), DEBUG_KIND_ILLEGAL);
        if (basetype == NULL)
        {
          ieee_error(info, start, _("C++ base class not defined"));
          return false;
        }
        bfd_vma bitpos = 0;
        // The field that stands for the base in the plain struct gives its position. A base
        // without a field name is recorded at bit 0.
        if (fieldlen > 0)
        {
          if (structfields == NULL)
          {
            ieee_error(info, start, _("C++ object has no fields"));
            return false;
          }
          long f = find_field(dh, structfields, fieldname, fieldlen);
          if (f < 0)
          {
            ieee_error(info, start, _("C++ base class not found in container"));
            return false;
          }
          bitpos = debug_get_field_bitpos(dh, structfields[f]);
        }
        baseclasses.push_back(debug_make_baseclass(
          dh, basetype, bitpos, (flags & 2) != 0,
          (flags & 1) != 0 ? DEBUG_VISIBILITY_PRIVATE
                           : DEBUG_VISIBILITY_PUBLIC));
        break;
      }

      case 'd':
      {
        bfd_vma flags;
        const char *fieldname, *physname;
        unsigned long fieldlen, physlen;
        if (!require_asn(info, pp, &flags)
            || !require_atn65(info, pp, &fieldname, &fieldlen)
            || !require_atn65(info, pp, &physname, &physlen))
          return false;
        r -= 3;
        // A static member has no place in the struct, so its type comes from the variable of that
        // name. Other members are looked up among the struct's fields.
        bool staticp = (flags & 4) != 0;
        debug_type ftype;
        long f = -1;
        if (staticp)
        {
          ieee_var *v = find_var(info, physname, physlen);
          if (v != NULL)
          {
            ftype = v->type;
            if (ftype == NULL)
              return false;
          }
          else
          {
            // A static member whose variable is unknown is kept with type void, so that the rest
            // of the class can still be recorded.
            ftype = builtin_type(info, start, 1);
            if (ftype == NULL)
              return false;
          }
        }
        else
        {
          if (structfields == NULL)
          {
            ieee_error(info, start, _("C++ object has no fields"));
            return false;
          }
          // The lookup goes by the second name, as that is how the plain struct lists the member;
          // the first name is the one recorded in the class.
          f = find_field(dh, structfields, physname, physlen);
          if (f < 0)
          {
            ieee_error(info, start, _("C++ data member not found in container"));
            return false;
          }
          ftype = debug_get_field_type(dh, structfields[f]);
          if (ftype == NULL)
            return false;
          // A pointer member may later prove to be a reference, so it too goes behind a cell. The
          // array is allocated once for all members, because the indirect types hold addresses
          // inside it.
          if (debug_get_type_kind(dh, ftype) == DEBUG_KIND_POINTER)
          {
            if (it->fslots == NULL)
              it->fslots = static_cast<debug_type *>(
                xcalloc(nfields + 1, sizeof(debug_type)));
            it->fslots[f] = ftype;
            ftype = debug_make_indirect_type(dh, &it->fslots[f], NULL);
          }
        }
        enum debug_visibility visibility;
        if (!cxx_visibility(info, start, flags, &visibility))
          return false;
        char *name = savestring(fieldname, fieldlen);
        if (staticp)
          fields.push_back(debug_make_static_member(
            dh, name, ftype, savestring(physname, physlen), visibility));
        else
        {
          // The C++ record has no layout of its own; position and width are taken from the plain
          // struct.
          bfd_vma bitpos = debug_get_field_bitpos(dh, structfields[f]);
          bfd_vma bitsize = debug_get_field_bitsize(dh, structfields[f]);
          if (bitpos == (bfd_vma)-1 || bitsize == (bfd_vma)-1)
          {
            ieee_error(info, start, _("bad C++ field bit pos or size"));
            return false;
          }
          fields.push_back(
            debug_make_field(dh, name, ftype, bitpos, bitsize, visibility));
        }
        break;
      }

      case 'm':
      case 'v':
      {
        bfd_vma flags, voffset = 0, control;
        const char *name, *mangled;
        unsigned long namlen, mangledlen;
        if (!require_asn(info, pp, &flags)
            || !require_atn65(info, pp, &name, &namlen)
            || !require_atn65(info, pp, &mangled, &mangledlen))
          return false;
        r -= 3;
        // A virtual method has one more record, the vtable offset, between the names and the
        // control value. For 'm' the offset stays 0.
        if (id == 'v')
        {
          if (!require_asn(info, pp, &voffset))
            return false;
          --r;
        }
        if (!require_asn(info, pp, &control))
          return false;
        --r;
        // Tested after all operands are read, so a skipped method does not upset the count.
        if ((flags & 0x10) != 0)
          break;
        debug_type type;
        ieee_var *v = find_var(info, mangled, mangledlen);
        if (v != NULL)
        {
          if (debug_get_type_kind(dh, v->type) != DEBUG_KIND_FUNCTION)
          {
            ieee_error(info, start, _("bad type for C++ method function"));
            return false;
          }
          bool varargs = false;
          debug_type rtype = debug_get_return_type(dh, v->type);
          const debug_type *args
            = debug_get_parameter_types(dh, v->type, &varargs);
          // A function known without its parameter types, as from an 'X' record, cannot be turned
          // into a method type.
          if (rtype == NULL || args == NULL)
          {
            ieee_error(info, start,
                       _("no type information for C++ method function"));
            return false;
          }
          type = debug_make_method_type(dh, rtype, it->type,
                                        const_cast<debug_type *>(args),
                                        varargs);
        }
        else
        {
          // With no entry for the mangled name, the method is still listed, with a plain void
          // function type and no parameter information.
          debug_type void_type = builtin_type(info, start, 1);
          if (void_type == NULL)
            return false;
          type = debug_make_function_type(dh, void_type, NULL, false);
        }
        if (type == NULL)
          return false;
        enum debug_visibility visibility;
        if (!cxx_visibility(info, start, flags, &visibility))
          return false;
        bool staticp = (flags & 4) != 0, constp = (flags & 0x20) != 0,
             volatilep = (flags & 0x40) != 0;
        const char *physname = savestring(mangled, mangledlen);
        debug_method_variant mv;
        if (staticp)
        {
          if (id == 'v')
          {
            ieee_error(info, start, _("C++ static virtual method"));
            return false;
          }
          mv = debug_make_static_method_variant(dh, physname, type, visibility,
                                                constp, volatilep);
        }
        else
          mv = debug_make_method_variant(dh, physname, type, visibility,
                                         constp, volatilep, voffset,
                                         id == 'v' ? it->type : NULL);
        // Overloads share one entry under the plain name, in the order in which the names first
        // appear. The pointer is taken anew for each spec, since push_back may move the entries.
        cxx_method *m = NULL;
        for (cxx_method &c : methods)
          if (same_name(c.name, c.namlen, name, namlen))
            m = &c;
        if (m == NULL)
        {
          methods.push_back(cxx_method{name, namlen, {}});
          m = &methods.back();
        }
        m->variants.push_back(mv);
        break;
      }

      case 'o':
      {
        bfd_vma flags;
        if (!require_asn(info, pp, &flags))
          return false;
        --r;
        const char *s1;
        unsigned long l1;
        bfd_vma v1;
        // This spec adds nothing to the class. It is decoded just far enough to know how many
        // records to pass over: two for flag 4, one for flag 8.
        if ((flags & 4) != 0)
        {
          if (!require_atn65(info, pp, &s1, &l1) || !require_asn(info, pp, &v1))
            return false;
          r -= 2;
        }
        else if ((flags & 8) != 0)
        {
          if (!require_atn65(info, pp, &s1, &l1))
            return false;
          --r;
        }
        else
        {
          ieee_error(info, start, _("unrecognized C++ object overhead spec"));
          return false;
        }
        break;
      }

      case 'z':
      {
        const char *vname, *basename;
        unsigned long vnamelen, baselen;
        bfd_vma size, control;
        if (!require_atn65(info, pp, &vname, &vnamelen)
            || !require_asn(info, pp, &size)
            || !require_atn65(info, pp, &basename, &baselen)
            || !require_asn(info, pp, &control))
          return false;
        r -= 4;
        // An empty name means that the class has its own vtable pointer. Otherwise the named
        // class, which must already be tagged, supplies it.
        if (baselen == 0)
          ownvptr = true;
        else
        {
          vptrbase = debug_find_tagged_type(dh, savestring(basename, baselen),
                                            DEBUG_KIND_ILLEGAL);
          if (vptrbase == NULL)
          {
            ieee_error(info, start, _("undefined C++ vtable"));
            return false;
          }
        }
        break;
      }

      default:
        ieee_error(info, spec_start, _("unrecognized C++ object spec"));
        return false;
      }
    }

    std::vector<debug_method> dmethods;
    for (cxx_method &m : methods)
      dmethods.push_back(debug_make_method(
        dh, savestring(m.name, m.namlen),
        debug_terminated_array(m.variants)));
    // The size is taken from the slot, which still holds the plain struct at this point. Empty
    // lists are passed as NULL, and only the class code 'u' makes the result a union.
    debug_type t = debug_make_object_type(
      dh, cls != 'u', debug_get_type_size(dh, it->slot),
      fields.empty() ? NULL : debug_terminated_array(fields),
      baseclasses.empty() ? NULL : debug_terminated_array(baseclasses),
      dmethods.empty() ? NULL : debug_terminated_array(dmethods), vptrbase,
      ownvptr);
    if (t == NULL)
      return false;
    // Replacing the slot turns every existing use of the tag into the class, since those uses go
    // through the indirect type that parse_ty made.
    it->slot = t;
    return true;
  }

  // Reads the default arguments of the current function and then its reference parameters. The
  // defaults are checked and dropped; the parameters named at the end are changed from pointers to
  // references.
  bool read_cxx_defaults(ieee_info *info, const bfd_byte **pp, long count)
  {
    const bfd_byte *start = *pp;
    void *dh = info->dhandle;
    // The parameters are reached through the type index saved for the innermost block, so the
    // record must come directly inside a function whose type is in the table.
    if (info->bsp <= 0 || info->stack[info->bsp - 1].fnindx == no_function)
    {
      ieee_error(info, start, _("C++ default values not in a function"));
      return false;
    }
    const char *fname;
    unsigned long fnamelen;
    bfd_vma defcount;
    if (!require_atn65(info, pp, &fname, &fnamelen)
        || !require_asn(info, pp, &defcount))
      return false;
    // The category, name and count records are read. With a count of 6 and one default of kind 1,
    // r goes from 3 to 1, and that last record is a parameter number.
    long r = count - 3;
    for (bfd_vma i = 0; i < defcount; i++)
    {
      bfd_vma kind, val;
      const char *s;
      unsigned long slen;
      if (!require_asn(info, pp, &kind))
        return false;
      --r;
      // The kind tells what follows: nothing for 0 and 4, a number for 1 and 2, a string for 3 and
      // 7.
      switch (kind)
      {
      case 0:
      case 4:
        break;
      case 1:
      case 2:
        if (!require_asn(info, pp, &val))
          return false;
        --r;
        break;
      case 3:
      case 7:
        if (!require_atn65(info, pp, &s, &slen))
          return false;
        --r;
        break;
      default:
        ieee_error(info, start, _("unrecognized C++ default type"));
        return false;
      }
    }
    unsigned int fnindx = info->stack[info->bsp - 1].fnindx;
    // Whatever the defaults left over are parameter numbers, one per record.
    while (r-- > 0)
    {
      bfd_vma argnum;
      if (!require_asn(info, pp, &argnum))
        return false;
      ieee_type *t = fnindx < info->types.size() ? &info->types[fnindx] : NULL;
      bool varargs;
      const debug_type *params
        = t != NULL ? debug_get_parameter_types(dh, t->type, &varargs) : NULL;
      bfd_vma nparams = 0;
      if (params != NULL)
        while (params[nparams] != NULL)
          ++nparams;
      // Parameters are numbered from 1, so number 1 is cell 0. The bound matters because arg_slots
      // has no length of its own; the function type's parameter list supplies it.
      debug_type *slot = t != NULL && t->arg_slots != NULL && argnum >= 1
                             && argnum <= nparams
                           ? &t->arg_slots[argnum - 1]
                           : NULL;
      if (slot == NULL || *slot == NULL
          || debug_get_type_kind(dh, *slot) != DEBUG_KIND_POINTER)
      {
        ieee_error(info, start, _("reference parameter is not a pointer"));
        return false;
      }
      *slot = debug_make_reference_type(dh, debug_get_target_type(dh, *slot));
      if (*slot == NULL)
        return false;
    }
    return true;
  }

  // Marks a variable, a function's return type or a class member as a C++ reference. It finds the
  // cell behind the pointer type and replaces the content, so whatever was built on that cell
  // changes with it. The record must therefore follow the declaration.
  bool read_reference(ieee_info *info, const bfd_byte **pp)
  {
    const bfd_byte *start = *pp;
    void *dh = info->dhandle;
    bfd_vma kind;
    const char *classname = NULL, *name;
    unsigned long classlen = 0, namlen;
    if (!require_asn(info, pp, &kind))
      return false;
    if (kind == 3 && !require_atn65(info, pp, &classname, &classlen))
      return false;
    if (!require_atn65(info, pp, &name, &namlen))
      return false;

    debug_type *slot = NULL;
    if (kind == 3)
    {
      ieee_tag *it = find_tag(info, classname, classlen);
      if (it != NULL && it->fslots != NULL)
      {
        const debug_field *fields = debug_get_fields(dh, it->type);
        if (fields == NULL)
        {
          ieee_error(info, start, "C++ reference in class with no fields");
          return false;
        }
        long f = find_field(dh, fields, name, namlen);
        if (f >= 0)
          slot = &it->fslots[f];
      }
    }
    else
    {
      // The current unit is searched first and the global snapshot second, so a local declaration
      // hides a global one of the same name.
      for (int pass = 0; pass < 2 && slot == NULL; pass++)
      {
        std::vector<ieee_var> &vars
          = pass == 0 ? info->vars : info->global_vars;
        if (pass == 1 && !info->has_global_vars)
          break;
        // From the end, so that among equal names the one with the highest number wins.
        for (size_t i = vars.size(); i-- > 0;)
        {
          ieee_var &v = vars[i];
          // Without a slot the entry had no pointer type, so there is nothing that could be made a
          // reference.
          if (v.pslot == NULL || v.name == NULL
              || !same_name(v.name, v.namlen, name, namlen))
            continue;
          bool fits;
          // Functions suit both kind 0 and kind 1, since their entry does not tell the two apart.
          // Kind 2 accepts locals only.
          switch (kind)
          {
          case 0:
            fits = v.kind == IEEE_EXTERNAL || v.kind == IEEE_GLOBAL
                   || v.kind == IEEE_FUNCTION;
            break;
          case 1:
            fits = v.kind == IEEE_STATIC || v.kind == IEEE_FUNCTION;
            break;
          case 2:
            fits = v.kind == IEEE_LOCAL;
            break;
          default:
            ieee_error(info, start, _("unrecognized C++ reference type"));
            return false;
          }
          if (fits)
          {
            slot = v.pslot;
            break;
          }
        }
      }
    }
    if (slot == NULL)
    {
      ieee_error(info, start, _("C++ reference not found"));
      return false;
    }
    // A cell that was changed before now holds a reference, so a second record for the same cell
    // fails here.
    if (debug_get_type_kind(dh, *slot) != DEBUG_KIND_POINTER)
    {
      ieee_error(info, start, _("C++ reference is not pointer"));
      return false;
    }
    *slot = debug_make_reference_type(dh, debug_get_target_type(dh, *slot));
    return *slot != NULL;
  }

  // Reads the C++ data carried in a misc record. The first ASN holds a letter that picks the
  // reader, and that record is included in count.
  bool read_cxx_misc(ieee_info *info, const bfd_byte **pp, bfd_vma count)
  {
    const bfd_byte *start = *pp;
    bfd_vma category;
    if (!require_asn(info, pp, &category))
      return false;
    // A count beyond the size of the stream cannot be met, so it is cut down to that size. This
    // also keeps the conversion to long from turning a huge count negative.
    long k = count > (bfd_vma)(info->pend - info->bytes)
               ? (long)(info->pend - info->bytes)
               : (long)count;
    switch (category)
    {
    case 'T':
      return read_cxx_class(info, pp, k);
    case 'B':
      return read_cxx_defaults(info, pp, k);
    case 'R':
      return read_reference(info, pp);
    case 'M':
    {
      bfd_vma v;
      const char *s;
      unsigned long l;
      if (!require_asn(info, pp, &v))
        return false;
      // The string is there only when the count leaves room for a third record after the category
      // and the value.
      if (k > 2 && !require_atn65(info, pp, &s, &l))
        return false;
      return true;
    }
    case 'z':
    {
      bfd_vma v;
      const char *s;
      unsigned long l;
      for (int i = 0; i < 3; i++)
        if (!require_atn65(info, pp, &s, &l))
          return false;
      return require_asn(info, pp, &v);
    }
    default:
      ieee_error(info, start, _("unrecognized C++ misc record"));
      return false;
    }
  }

  // Shifts m68k register numbers from 16 upward by two: 15 stays 15 and 16 becomes 18. Other
  // architectures, and a parse without a bfd, keep the number.
  unsigned long regno_to_genreg(bfd *abfd, unsigned long r)
  {
    if (abfd != NULL && bfd_get_arch(abfd) == bfd_arch_m68k && r >= 16)
      r += 2;
    return r;
  }

  // Tells whether the current position is inside a function, looking outward through unnamed
  // blocks. A block of another kind ends the search, so a source file opened inside a function
  // does not count as being in it.
  bool innermost_is_function(ieee_info *info)
  {
    for (int i = info->bsp - 1; i >= 0; i--)
    {
      int k = info->stack[i].kind;
      if (k == 4 || k == 6)
        return true;
      if (k != 0x86)
        return false;
    }
    return false;
  }

  // Reads an attribute of a variable: its number, its type, an attribute code, and operands that
  // depend on the code. This is where variables and line numbers reach the debug model, and where
  // the kind and slot are set that read_reference searches by.
  bool parse_atn(ieee_info *info, const bfd_byte **pp)
  {
    const bfd_byte *atn_start = *pp;
    bfd_vma varindx;
    debug_type type;
    const bfd_byte *atn_code_start;
    bfd_vma atn_code;
    if (!read_number(info, pp, &varindx) || !read_type_index(info, pp, &type))
      return false;
    atn_code_start = *pp;
    if (!read_number(info, pp, &atn_code))
      return false;

    ieee_var *pvar = NULL;
    const char *name = "";
    unsigned long namlen = 0;
    // Number 0 means that the attribute belongs to no variable, so pvar stays NULL and the name
    // empty.
    if (varindx == 0)
      ;
    else if (varindx < 32)
    {
      if (atn_code == 9)
      {
        bfd_vma v;
        return read_number(info, pp, &v);
      }
      ieee_error(info, atn_start, _("illegal variable index"));
      return false;
    }
    else
    {
      varindx -= 32;
      if (!position_fits(info, varindx))
      {
        ieee_error(info, atn_start, _("illegal variable index"));
        return false;
      }
      // Code 62 may use a number that no NN record has named; the other codes need the name.
      if ((varindx >= info->vars.size() || info->vars[varindx].name == NULL)
          && atn_code != 62)
      {
        ieee_error(info, atn_start, _("undefined variable in ATN"));
        return false;
      }
      alloc_var(info, varindx);
      pvar = &info->vars[varindx];
      // From here on the entry counts as defined, with an empty name.
      if (pvar->name == NULL)
      {
        pvar->name = "";
        pvar->namlen = 0;
      }
      name = pvar->name;
      namlen = pvar->namlen;
    }

    if (pvar != NULL)
    {
      pvar->type = type;
      // Only codes that declare a variable get a cell. The variable is recorded with the indirect
      // type, so that a later read_reference can change what the debug model sees.
      if (type != NULL
          && debug_get_type_kind(info->dhandle, type) == DEBUG_KIND_POINTER
          && (atn_code == 1 || atn_code == 2 || atn_code == 3 || atn_code == 5
              || atn_code == 8 || atn_code == 10))
      {
        pvar->pslot = debug_xzalloc<debug_type>();
        *pvar->pslot = type;
        type = debug_make_indirect_type(info->dhandle, pvar->pslot, NULL);
        pvar->type = type;
      }
    }
    if (type == NULL)
      type = debug_make_void_type(info->dhandle);
    void *dh = info->dhandle;

    bfd_vma v, v2, v3;
    bool present;
    switch (atn_code)
    {
    case 1:
      if (!read_number(info, pp, &v))
        return false;
      if (pvar != NULL)
        pvar->kind = IEEE_LOCAL;
      return debug_record_variable(dh, savestring(name, namlen), type,
                                   DEBUG_LOCAL, v);
    case 2:
      if (!read_number(info, pp, &v))
        return false;
      if (pvar != NULL)
        pvar->kind = IEEE_LOCAL;
      return debug_record_variable(dh, savestring(name, namlen), type,
                                   DEBUG_REGISTER,
                                   regno_to_genreg(info->abfd, v));
    case 3:
      if (!require_asn(info, pp, &v))
        return false;
      // The same code serves statics in a function and in a file. The open blocks decide which it
      // is, so the block stack must be up to date at this point.
      if (innermost_is_function(info))
      {
        if (pvar != NULL)
          pvar->kind = IEEE_LOCAL;
        return debug_record_variable(dh, savestring(name, namlen), type,
                                     DEBUG_LOCAL_STATIC, v);
      }
      if (pvar != NULL)
        pvar->kind = IEEE_STATIC;
      return debug_record_variable(dh, savestring(name, namlen), type,
                                   DEBUG_STATIC, v);
    case 4:
    case 5:
      // Nothing is recorded for these codes; the kind is kept so that a reference record can find
      // the entry.
      if (pvar != NULL)
        pvar->kind = IEEE_EXTERNAL;
      return true;
    case 7:
      if (!read_number(info, pp, &v) || !read_number(info, pp, &v2)
          || !read_optional_number(info, pp, &v3, &present))
        return false;
      // A second optional number is tried only if the first was there. Both are overwritten, since
      // v3 goes on to hold the address from the ASN record, which follows in either case.
      if (present && !read_optional_number(info, pp, &v3, &present))
        return false;
      if (!require_asn(info, pp, &v3))
        return false;
      return debug_record_line(dh, v, v3);
    case 8:
      if (!require_asn(info, pp, &v))
        return false;
      if (pvar != NULL)
        pvar->kind = IEEE_GLOBAL;
      return debug_record_variable(dh, savestring(name, namlen), type,
                                   DEBUG_GLOBAL, v);
    case 9:
      return read_number(info, pp, &v);
    case 10:
      if (!read_number(info, pp, &v)
          || !read_optional_number(info, pp, &v2, &present))
        return false;
      if (pvar != NULL)
        pvar->kind = IEEE_LOCAL;
      return debug_record_variable(dh, savestring(name, namlen), type,
                                   DEBUG_REGISTER, v);
    case 11:
      ieee_error(info, atn_code_start, _("unsupported ATN11"));
      return true;
    case 12:
    {
      if (!read_number(info, pp, &v) || !read_number(info, pp, &v2))
        return false;
      present = true;
      for (int i = 0; i < 3 && present; i++)
        if (!read_optional_number(info, pp, &v3, &present))
          return false;
      // The operands are passed over first, so the parse can go on after the message with the next
      // record.
      ieee_error(info, atn_code_start, _("unsupported ATN12"));
      return true;
    }
    case 16:
    {
      if (!read_number(info, pp, &v)
          || !read_optional_number(info, pp, &v2, &present))
        return false;
      if (present)
      {
        if (!read_optional_number(info, pp, &v2, &present))
          return false;
        if (present)
        {
          const char *s;
          unsigned long slen;
          if (!read_optional_id(info, pp, &s, &slen, &present))
            return false;
        }
      }
      // Looks ahead for an ASN record without taking a byte. Two bytes must be left for the test
      // to hold; otherwise the record ends here.
      if (*pp + 1 < info->pend && **pp == 0xe2 && !require_asn(info, pp, &v))
        return false;
      return true;
    }
    case 19:
    {
      bfd_vma linkage = 0;
      if (!read_number(info, pp, &v)
          || !read_optional_number(info, pp, &linkage, &present))
        return false;
      // A linkage that is left out counts as 0, which makes the variable static.
      if (!present)
        linkage = 0;
      if (!require_asn(info, pp, &v))
        return false;
      return debug_record_variable(dh, savestring(name, namlen),
                                   debug_make_void_type(dh),
                                   linkage == 0 ? DEBUG_STATIC : DEBUG_GLOBAL,
                                   v);
    }
    case 62:
    case 63:
    case 64:
    {
      bfd_vma misc_type, count;
      const char *s;
      unsigned long slen;
      if (!read_number(info, pp, &misc_type) || !read_number(info, pp, &count)
          || !read_optional_id(info, pp, &s, &slen, &present))
        return false;
      // Type 80 under code 62 carries C++ data. Other misc records are read past one by one.
      if (atn_code == 62 && misc_type == 80)
      {
        if (present)
        {
          ieee_error(info, atn_code_start, _("unexpected string in C++ misc"));
          return false;
        }
        return read_cxx_misc(info, pp, count);
      }
      for (bfd_vma i = 0; i < count; i++)
      {
        // Each item must be an ASN or an ATN65 record, told apart by its first two bytes.
        // Something else cannot be passed over, since its length is unknown.
        if (*pp + 1 < info->pend && (*pp)[0] == 0xe2 && (*pp)[1] == 0xce)
        {
          if (!require_asn(info, pp, &v))
            return false;
        }
        else if (*pp + 1 < info->pend && (*pp)[0] == 0xf1 && (*pp)[1] == 0xce)
        {
          if (!require_atn65(info, pp, &s, &slen))
            return false;
        }
        else
        {
          ieee_error(info, *pp, _("bad misc record"));
          return false;
        }
      }
      return true;
    }
    default:
      ieee_error(info, atn_code_start, _("unknown ATN type"));
      return false;
    }
  }
}

// Runs through the records in order and passes each to its handler, which leaves p on the next
// one. The order matters, since names, types and blocks are used by the records after them. False
// means that a message was printed; what was recorded in dhandle before that stays there. The
// bytes must stay in place during the call.
bool parse_ieee(void *dhandle, bfd *abfd, const bfd_byte *bytes,
                bfd_size_type len)
{
  ieee_info info;
  info.dhandle = dhandle;
  info.abfd = abfd;
  info.bytes = bytes;
  info.pend = bytes + len;
  info.bsp = 0;
  info.saw_filename = false;
  info.has_global_vars = false;
  info.has_global_types = false;
  memset(info.builtins, 0, sizeof info.builtins);
  info.tags = NULL;

  const bfd_byte *p = bytes;
  while (p < info.pend)
  {
    const bfd_byte *record_start = p;
    int c = *p++;
    // Attribute records have a two-byte code, so the second byte is joined to the first: 0xf1 0xce
    // gives 0xf1ce. An 0xf1 as the very last byte is an error.
    if (c == 0xf1)
    {
      if (p >= info.pend)
      {
        ieee_eof(&info);
        return false;
      }
      c = (c << 8) | *p++;
    }
    // A number at this point means that the last handler stopped short of its operands or that the
    // data is damaged, as records start with higher codes.
    if (c <= ieee_number_repeat_end_enum)
    {
      ieee_error(&info, record_start, _("unexpected number"));
      return false;
    }
    bool ok;
    switch (c)
    {
    case ieee_bb_record_enum:
      ok = parse_bb(&info, &p);
      break;
    case ieee_be_record_enum:
      ok = parse_be(&info, &p);
      break;
    case ieee_nn_record:
      ok = parse_nn(&info, &p);
      break;
    case ieee_ty_record_enum:
      ok = parse_ty(&info, &p);
      break;
    case ieee_atn_record_enum:
      ok = parse_atn(&info, &p);
      break;
    default:
      ieee_error(&info, record_start, _("unexpected record type"));
      return false;
    }
    if (!ok)
      return false;
  }
  // Records may end only between blocks. Without this test, a stream cut at a record boundary
  // inside a block would pass as complete.
  if (info.bsp != 0)
  {
    ieee_error(&info, NULL, _("blocks left on stack at end"));
    return false;
  }
  return true;
}

// The counterpart of read_number, using the shortest form. Values up to 0x7f, zero included, take
// one byte. Larger ones take a count code and big-endian bytes: 0x1234 is written as 0x82 0x12
// 0x34.
void ieee_write_number(std::string &out, bfd_vma v)
{
  if (v <= ieee_number_end_enum)
  {
    out += (char)v;
    return;
  }
  int n = 0;
  // Counts the significant bytes. The value is at least 0x80 here, so n is at least 1.
  for (bfd_vma t = v; t != 0; t >>= 8)
    ++n;
  out += (char)(ieee_number_repeat_start_enum + n);
  for (int i = n - 1; i >= 0; i--)
    out += (char)((v >> (8 * i)) & 0xff);
}

// Writes a name in the forms read_optional_id accepts. A name of 65536 bytes or more does not fit
// a two-byte length; the result is then false, and out has not been changed.
bool ieee_write_id(std::string &out, const std::string &id)
{
  size_t len = id.size();
  if (len <= 0x7f)
    out += (char)len;
  else if (len < 0x100)
  {
    out += (char)ieee_extension_length_1_enum;
    out += (char)len;
  }
  else if (len < 0x10000)
  {
    // A length of 300 is written as 0xdf 0x01 0x2c, high byte first.
    out += (char)ieee_extension_length_2_enum;
    out += (char)(len >> 8);
    out += (char)(len & 0xff);
  }
  else
    return false;
  out += id;
  return true;
}
