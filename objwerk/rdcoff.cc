// The COFF debug reader: file symbols start units, .bf/.ef markers make
// functions with their lines, .bb/.eb blocks, and every other debugging
// symbol a variable, parameter, typedef or tag whose type comes from the
// COFF type word and the symbol's auxiliary entry. The raw entries come
// from the support library's COFF reader, matched to the object library's
// symbols by their order in the table.
#define HAVE_DECL_BASENAME 1
#include "bucomm.h"
#include "coffsyms.h"
#include "debug.h"

#include <libiberty.h>

#include <cstring>
#include <vector>

namespace
{
  // Storage classes.
  enum
  {
    C_EFCN = 255,
    C_AUTO = 1,
    C_EXT = 2,
    C_STAT = 3,
    C_REG = 4,
    C_EXTDEF = 5,
    C_LABEL = 6,
    C_ULABEL = 7,
    C_MOS = 8,
    C_ARG = 9,
    C_STRTAG = 10,
    C_MOU = 11,
    C_UNTAG = 12,
    C_TPDEF = 13,
    C_USTATIC = 14,
    C_ENTAG = 15,
    C_MOE = 16,
    C_REGPARM = 17,
    C_FIELD = 18,
    C_BLOCK = 100,
    C_FCN = 101,
    C_EOS = 102,
    C_FILE = 103,
    C_LINE = 104,
    C_ALIAS = 105,
    C_HIDDEN = 106,
    C_WEAKEXT = 127
  };

  // Basic types and the layout of the type word.
  enum
  {
    // Values of the low four bits of the type word. The DT_ values further down are two-bit
    // derivation codes that sit above those bits, the outermost derivation lowest. For example
    // 0x94 is a pointer (1) to a function (2) returning basic type 4, int.
    T_STRUCT = 8,
    T_UNION = 9,
    T_ENUM = 10,
    N_BTMASK = 0xf,
    N_TMASK = 0x30,
    N_BTSHFT = 4,
    N_TSHIFT = 2,
    DT_PTR = 1,
    DT_FCN = 2,
    DT_ARY = 3
  };

  /// The type word with its first derived level removed.
  int decref(int ntype)
  {
    // Shifting by two drops the lowest derivation, and the mask clears the derivation bits that
    // slid into the basic type field before the old basic type is put back. So 0x94 becomes 0x24,
    // and 0x24 becomes 4.
    return ((ntype >> N_TSHIFT) & ~N_BTMASK) | (ntype & N_BTMASK);
  }

  unsigned aux_u32(const unsigned char *a, int off)
  {
    // The bytes are joined low byte first. The top byte is cast before its shift because moving a
    // value of 0x80 or more up by 24 would not fit in an int.
    return a[off] | a[off + 1] << 8 | a[off + 2] << 16
           | (unsigned)a[off + 3] << 24;
  }
  unsigned aux_u16(const unsigned char *a, int off)
  {
    return a[off] | a[off + 1] << 8;
  }

  // Fields of the first auxiliary entry of a symbol.
  struct coff_aux
  {
    // These fields are overlapping views of the same bytes, so which of them mean anything depends
    // on the symbol. fsize covers the bytes of lnno and size together, and endndx shares its bytes
    // with dimen[2] and dimen[3].
    long tagndx;
    unsigned lnno;
    unsigned size;
    unsigned fsize;
    long endndx;
    unsigned short dimen[4];
  };

  void decode_aux(const unsigned char *a, coff_aux &x)
  {
    // All views are filled in without looking at the storage class or type; the caller picks the
    // right one. The result is a private copy, so the array code may change dimen without touching
    // the raw entry.
    x.tagndx = (long)aux_u32(a, 0);
    x.lnno = aux_u16(a, 4);
    x.size = aux_u16(a, 6);
    x.fsize = aux_u32(a, 4);
    x.endndx = (long)aux_u32(a, 12);
    for (int i = 0; i < 4; i++)
      x.dimen[i] = aux_u16(a, 8 + 2 * i);
  }

  struct coff_symbols
  {
    // The cursor shared by the main loop and the struct and enum readers. symno counts symbols and
    // indexes both syms and raw, while coff_symno counts table entries including auxiliary ones.
    // Indexes stored in the file, such as tagndx and endndx, are of the second kind and must be
    // compared with coff_symno or raw_count, never with symno.
    asymbol **syms;
    long symcount;
    long symno;
    long coff_symno;
    const std::vector<coff_raw_symbol> *raw;
    long raw_count;
  };

  struct coff_types
  {
    // One slot per raw table entry, indexed by the table index of a tag symbol; NULL means that
    // tag has not been defined yet.
    debug_type *slots;
    long slot_count;
    // Cache of the basic types, indexed by type code 0 to 16. Struct, union and enum codes are
    // never stored here, since each definition is a type of its own.
    debug_type basic[17];
  };

  /// The raw entry of the next symbol; false with a message when there
  /// is none.
  bool next_raw(coff_symbols *symbols, const coff_raw_symbol *&raw)
  {
    if (symbols->symno >= (long)symbols->raw->size())
    {
      non_fatal(_("bfd_coff_get_syment failed: %s"),
                bfd_errmsg(bfd_error_invalid_operation));
      return false;
    }
    raw = &(*symbols->raw)[symbols->symno];
    ++symbols->symno;
    // Steps over the symbol and its auxiliary entries: a symbol at index 5 with one auxiliary
    // entry leaves coff_symno at 7.
    symbols->coff_symno = raw->index + 1 + raw->aux_count;
    return true;
  }

  debug_type *coff_get_slot(coff_types *types, long indx)
  {
    // No range check is made here, so an index read from the file has to pass index_ok first.
    return &types->slots[indx];
  }

  bool index_ok(coff_types *types, long indx, long coff_symno)
  {
    if (indx >= 0 && indx < types->slot_count)
      return true;
    non_fatal(_("%ld: symbol index %ld out of range"), coff_symno, indx);
    return false;
  }

  debug_type parse_coff_type(bfd *, coff_symbols *, coff_types *, long, int,
                             coff_aux *, bool, void *);

  debug_type parse_coff_struct_type(bfd *abfd, coff_symbols *symbols,
                                    coff_types *types, int ntype,
                                    coff_aux *pauxent, void *dhandle)
  {
    // The members follow the tag in the symbol table, and endndx is the table index just past
    // them. Reading them through next_raw moves the shared cursor, so the main loop resumes after
    // the definition and does not see the members as symbols of their own.
    long symend = pauxent->endndx;
    if (symend > symbols->raw_count)
    {
      non_fatal(_("%ld: end index %ld out of range"), symbols->coff_symno,
                symend);
      return NULL;
    }
    size_t alloc = 10, count = 0;
    debug_field *fields
      = static_cast<debug_field *>(xmalloc(alloc * sizeof *fields));
    bool done = false;
    // The walk ends at the C_EOS symbol, at endndx or at the end of the symbols, whichever comes
    // first.
    while (!done && symbols->coff_symno < symend
           && symbols->symno < symbols->symcount)
    {
      asymbol *sym = symbols->syms[symbols->symno];
      const coff_raw_symbol *raw;
      if (!next_raw(symbols, raw))
        return NULL;
      long this_coff_symno = raw->index;
      coff_aux aux;
      coff_aux *psubaux = NULL;
      if (raw->aux_count > 0)
      {
        decode_aux(raw->aux, aux);
        psubaux = &aux;
      }
      bfd_vma bitpos = 0, bitsize = 0;
      switch (raw->storage_class)
      {
      case C_MOS:
      case C_MOU:
        // A plain member's value is a byte offset, so offset 4 becomes bit 32. Its bitsize stays
        // 0.
        bitpos = 8 * bfd_asymbol_value(sym);
        break;
      case C_FIELD:
        // A bit field's value is already in bits, and its width comes from the size field of its
        // auxiliary entry.
        bitpos = bfd_asymbol_value(sym);
        bitsize = psubaux != NULL ? psubaux->size : 0;
        break;
      case C_EOS:
        done = true;
        break;
      }
      if (!done)
      {
        // A member whose type names another tag is resolved through the slots. A member that
        // points to the struct being read finds that slot still empty and gets an indirect type.
        debug_type ftype = parse_coff_type(abfd, symbols, types,
                                           this_coff_symno, raw->type,
                                           psubaux, true, dhandle);
        if (ftype == NULL)
          return NULL;
        debug_field f = debug_make_field(dhandle, bfd_asymbol_name(sym), ftype,
                                         bitpos, bitsize,
                                         DEBUG_VISIBILITY_PUBLIC);
        // Keeps one element free for the closing NULL: with 10 allocated, the array grows to 20
        // before the tenth field is stored.
        if (count + 1 >= alloc)
        {
          alloc += 10;
          fields = static_cast<debug_field *>(
            xrealloc(fields, alloc * sizeof *fields));
        }
        fields[count++] = f;
      }
    }
    fields[count] = NULL;
    return debug_make_struct_type(dhandle, ntype == T_STRUCT, pauxent->size,
                                  fields);
  }

  debug_type parse_coff_enum_type(coff_symbols *symbols, coff_aux *pauxent,
                                  void *dhandle)
  {
    // Uses the shared cursor the same way as the struct reader, but enumerators need no type
    // parsing: the name and value of each C_MOE symbol are enough. Other classes before C_EOS are
    // passed over.
    long symend = pauxent->endndx;
    if (symend > symbols->raw_count)
    {
      non_fatal(_("%ld: end index %ld out of range"), symbols->coff_symno,
                symend);
      return NULL;
    }
    size_t alloc = 10, count = 0;
    const char **names
      = static_cast<const char **>(xmalloc(alloc * sizeof *names));
    bfd_signed_vma *vals
      = static_cast<bfd_signed_vma *>(xmalloc(alloc * sizeof *vals));
    bool done = false;
    while (!done && symbols->coff_symno < symend
           && symbols->symno < symbols->symcount)
    {
      asymbol *sym = symbols->syms[symbols->symno];
      const coff_raw_symbol *raw;
      if (!next_raw(symbols, raw))
        return NULL;
      switch (raw->storage_class)
      {
      case C_MOE:
        // Both arrays grow together so that one index serves both. The spare element is needed for
        // the NULL that ends names; vals has no terminator, and its length follows from names.
        if (count + 1 >= alloc)
        {
          alloc += 10;
          names = static_cast<const char **>(
            xrealloc(names, alloc * sizeof *names));
          vals = static_cast<bfd_signed_vma *>(
            xrealloc(vals, alloc * sizeof *vals));
        }
        names[count] = bfd_asymbol_name(sym);
        vals[count] = bfd_asymbol_value(sym);
        ++count;
        break;
      case C_EOS:
        done = true;
        break;
      }
    }
    names[count] = NULL;
    return debug_make_enum_type(dhandle, names, vals);
  }

  debug_type parse_coff_base_type(bfd *abfd, coff_symbols *symbols,
                                  coff_types *types, long coff_symno,
                                  int ntype, coff_aux *pauxent, void *dhandle)
  {
    // The range test guards the 17-element cache. A hit returns the type already built, so all
    // symbols of type int share one named type.
    if (ntype >= 0 && ntype <= 16 && types->basic[ntype] != NULL)
      return types->basic[ntype];
    debug_type ret;
    const char *name = NULL;
    switch (ntype)
    {
    case 0:
    case 1:
      ret = debug_make_void_type(dhandle);
      name = "void";
      break;
    case 2:
      ret = debug_make_int_type(dhandle, 1, false);
      name = "char";
      break;
    case 3:
      ret = debug_make_int_type(dhandle, 2, false);
      name = "short";
      break;
    case 4:
      ret = debug_make_int_type(dhandle, 4, false);
      name = "int";
      break;
    case 5:
      // Both int and long are 4 bytes wide in this reader, but they keep separate cache entries
      // and names.
      ret = debug_make_int_type(dhandle, 4, false);
      name = "long";
      break;
    case 6:
      ret = debug_make_float_type(dhandle, 4);
      name = "float";
      break;
    case 7:
      ret = debug_make_float_type(dhandle, 8);
      name = "double";
      break;
    case T_STRUCT:
    case T_UNION:
      // Without an auxiliary entry there is no size and no member range, so the result is an empty
      // struct or union and the cursor does not move.
      if (pauxent == NULL)
        ret = debug_make_struct_type(dhandle, ntype == T_STRUCT, 0, NULL);
      else
        ret = parse_coff_struct_type(abfd, symbols, types, ntype, pauxent,
                                     dhandle);
      // Records the definition under the index of the symbol being parsed, so later symbols whose
      // tagndx names it can find it. Returning here also keeps it out of the basic type cache.
      if (ret != NULL)
        *coff_get_slot(types, coff_symno) = ret;
      return ret;
    case T_ENUM:
      if (pauxent == NULL)
        ret = debug_make_enum_type(dhandle, NULL, NULL);
      else
        ret = parse_coff_enum_type(symbols, pauxent, dhandle);
      if (ret != NULL)
        *coff_get_slot(types, coff_symno) = ret;
      return ret;
    case 12:
      ret = debug_make_int_type(dhandle, 1, true);
      name = "unsigned char";
      break;
    case 13:
      ret = debug_make_int_type(dhandle, 2, true);
      name = "unsigned short";
      break;
    case 14:
      ret = debug_make_int_type(dhandle, 4, true);
      name = "unsigned int";
      break;
    case 15:
      ret = debug_make_int_type(dhandle, 4, true);
      name = "unsigned long";
      break;
    case 16:
      ret = debug_make_float_type(dhandle, 12);
      name = "long double";
      break;
    default:
      // Codes without a case, such as 11, become a void type with no name, which is still cached
      // if the code is within range.
      ret = debug_make_void_type(dhandle);
      break;
    }
    if (name != NULL)
      ret = debug_name_type(dhandle, name, ret);
    if (ret != NULL && ntype >= 0 && ntype <= 16)
      types->basic[ntype] = ret;
    return ret;
  }

  debug_type parse_coff_type(bfd *abfd, coff_symbols *symbols,
                             coff_types *types, long coff_symno, int ntype,
                             coff_aux *pauxent, bool useaux, void *dhandle)
  {
    // Peels one derivation per call, outermost first, and builds the type on the way back. For
    // 0x94 the pointer level calls itself with 0x24, the function level calls itself with 4, and
    // int is then wrapped in a function type and that in a pointer type.
    if ((ntype & ~N_BTMASK) != 0)
    {
      int newtype = decref(ntype);
      int derived = ntype & N_TMASK;
      if (derived == DT_PTR << N_BTSHFT)
      {
        debug_type t = parse_coff_type(abfd, symbols, types, coff_symno,
                                       newtype, pauxent, useaux, dhandle);
        return debug_make_pointer_type(dhandle, t);
      }
      if (derived == DT_FCN << N_BTSHFT)
      {
        debug_type t = parse_coff_type(abfd, symbols, types, coff_symno,
                                       newtype, pauxent, useaux, dhandle);
        return debug_make_function_type(dhandle, t, NULL, false);
      }
      if (derived == DT_ARY << N_BTSHFT)
      {
        int n;
        if (pauxent == NULL)
          n = 0;
        else
        {
          unsigned short *dim = pauxent->dimen;
          // Takes the outermost dimension, then shifts the rest down in the caller's copy so the
          // recursive call finds its own at the front. For int a[2][3], dimen 2,3,0,0 gives n = 2
          // here and leaves 3,0,0,0 for the inner array. At most three shifts are made, so dim[1]
          // stays inside the four elements.
          n = dim[0];
          // Inner levels see the next dimension.
          int i;
          for (i = 0; *dim != 0 && i < 3; i++, dim++)
            *dim = dim[1];
          *dim = 0;
        }
        // useaux is false from here down, because the dimensions occupy the bytes that would
        // otherwise hold endndx. An element struct is found by its tagndx or, without one, is made
        // empty.
        debug_type base = parse_coff_type(abfd, symbols, types, coff_symno,
                                          newtype, pauxent, false, dhandle);
        // The index type of the array is int. It goes into the same cache slot that basic type 4
        // uses, so it is built once whichever path comes first.
        if (types->basic[4] == NULL)
          types->basic[4] = debug_name_type(
            dhandle, "int", debug_make_int_type(dhandle, 4, false));
        // Bounds are inclusive: 2 elements give 0 to 1, and an unknown size gives an upper bound
        // of -1.
        return debug_make_array_type(dhandle, base, types->basic[4], 0, n - 1,
                                     false);
      }
      non_fatal(_("parse_coff_type: Bad type code 0x%x"), ntype);
      return NULL;
    }

    // A tag index takes priority over the basic type code, and index 0 counts as no tag.
    if (pauxent != NULL && pauxent->tagndx > 0)
    {
      if (!index_ok(types, pauxent->tagndx, coff_symno))
        return NULL;
      debug_type *slot = coff_get_slot(types, pauxent->tagndx);
      if (*slot != NULL)
        return *slot;
      // The tag comes later in the table or is still being read. The indirect type is given the
      // address of the slot, which is filled in when the tag is defined, so the slot array must
      // not be moved.
      return debug_make_indirect_type(dhandle, slot, NULL);
    }

    if (!useaux)
      pauxent = NULL;
    return parse_coff_base_type(abfd, symbols, types, coff_symno, ntype,
                                pauxent, dhandle);
  }

  bool parse_coff_symbol(coff_types *types, asymbol *sym, long coff_symno,
                         int storage_class, debug_type type,
                         bool within_function, void *dhandle)
  {
    const char *name = bfd_asymbol_name(sym);
    bfd_vma value = bfd_asymbol_value(sym);
    switch (storage_class)
    {
    // The class decides what is recorded. For automatic variables and stack parameters the value
    // passed on is a stack offset, for register classes a register number, and for external and
    // static ones an address.
    case C_AUTO:
      return debug_record_variable(dhandle, name, type, DEBUG_LOCAL, value);
    case C_WEAKEXT:
    case C_EXT:
      return debug_record_variable(dhandle, name, type, DEBUG_GLOBAL, value);
    case C_STAT:
      return debug_record_variable(dhandle, name, type,
                                   within_function ? DEBUG_LOCAL_STATIC
                                                   : DEBUG_STATIC,
                                   value);
    case C_REG:
      return debug_record_variable(dhandle, name, type, DEBUG_REGISTER, value);
    case C_ARG:
      return debug_record_parameter(dhandle, name, type, DEBUG_PARM_STACK,
                                    value);
    case C_REGPARM:
      return debug_record_parameter(dhandle, name, type, DEBUG_PARM_REG,
                                    value);
    case C_TPDEF:
      return debug_name_type(dhandle, name, type) != NULL;
    case C_STRTAG:
    case C_UNTAG:
    case C_ENTAG:
    {
      // The slot already holds the bare type stored by parse_coff_base_type. It is replaced by the
      // tagged one so that later references carry the tag's name.
      debug_type t = debug_tag_type(dhandle, name, type);
      if (t == NULL)
        return false;
      *coff_get_slot(types, coff_symno) = t;
      return true;
    }
    default:
      // Classes with nothing to record, such as labels, count as success so that the main loop
      // goes on.
      return true;
    }
  }

  bool external_coff_symbol_p(int sym_class)
  {
    return sym_class == C_EXT || sym_class == C_WEAKEXT;
  }
}

bool parse_coff(bfd *abfd, asymbol **syms, long symcount, void *dhandle)
{
  std::vector<coff_raw_symbol> raw_symbols;
  long raw_count = 0;
  // An empty symbol table skips the read, and the function then succeeds without recording
  // anything.
  if (symcount > 0 && !bfd_read_coff_raw_symbols(abfd, raw_symbols, raw_count))
  {
    non_fatal(_("bfd_coff_get_syment failed: %s"),
              bfd_errmsg(bfd_error_wrong_format));
    return false;
  }

  coff_symbols symbols;
  symbols.syms = syms;
  symbols.symcount = symcount;
  symbols.symno = 0;
  symbols.coff_symno = 0;
  symbols.raw = &raw_symbols;
  symbols.raw_count = raw_count;

  coff_types types;
  // Clears the basic type cache, where NULL means not built yet.
  memset(&types, 0, sizeof types);
  types.slot_count = raw_count;
  // Sized once for every table index, so slot addresses stay fixed while indirect types refer to
  // them. The zero fill marks every tag as undefined.
  types.slots = static_cast<debug_type *>(
    xcalloc(raw_count > 0 ? raw_count : 1, sizeof(debug_type)));

  // A function is spread over several symbols. Its own symbol sets these variables, .bf uses them
  // to open the function and clears all but fnend, and .ef uses fnend to close it.
  const char *fnname = NULL;
  int fntype = 0;
  int fnclass = 0;
  alent *fnlinenos = NULL;
  bfd_vma fnend = 0;
  bool within_function = false;
  long next_c_file = -1;

  while (symbols.symno < symcount)
  {
    asymbol *sym = syms[symbols.symno];
    const coff_raw_symbol *raw;
    if (!next_raw(&symbols, raw))
      return false;
    long this_coff_symno = raw->index;
    coff_aux aux;
    coff_aux *paux = NULL;
    if (raw->aux_count > 0)
    {
      decode_aux(raw->aux, aux);
      paux = &aux;
    }

    // The value of a C_FILE symbol is the table index of the next one, or of the first global
    // symbol after the last file. Arriving at that index with another class means the globals have
    // begun, so they go into a unit of their own and not into the last source file.
    if (this_coff_symno == next_c_file && raw->storage_class != C_FILE)
      if (!debug_set_filename(dhandle, "*globals*"))
        return false;

    const char *name = bfd_asymbol_name(sym);
    switch (raw->storage_class)
    {
    case C_FILE:
      next_c_file = raw->value;
      if (!debug_set_filename(dhandle, name))
        return false;
      break;

    case C_STAT:
      // Section symbols.
      if (raw->type == 0)
        break;
      /* Fall through. */
    case C_WEAKEXT:
    case C_EXT:
      // Only symbols whose outermost derivation is a function are held back for .bf. A pointer to
      // a function, such as 0x94, is an ordinary variable.
      if ((raw->type & N_TMASK) == DT_FCN << N_BTSHFT)
      {
        fnname = name;
        fntype = raw->type;
        fnclass = raw->storage_class;
        if (paux == NULL)
          fnend = 0;
        else
          fnend = bfd_asymbol_value(sym) + paux->fsize;
        // The line table hangs on the function symbol, not on .bf, so it has to be fetched now.
        fnlinenos = BFD_SEND(abfd, _get_lineno, (abfd, sym));
        break;
      }
      goto ordinary;

    case C_FCN:
      if (strcmp(name, ".bf") == 0)
      {
        if (fnname == NULL)
        {
          non_fatal(_("%ld: .bf without preceding function"),
                    this_coff_symno);
          return false;
        }
        // fntype still has its function level; decref removes it, since debug_record_function
        // wants the return type.
        debug_type type = parse_coff_type(abfd, &symbols, &types,
                                          this_coff_symno, decref(fntype), paux,
                                          false, dhandle);
        if (type == NULL)
          return false;
        if (!debug_record_function(dhandle, fnname, type,
                                   external_coff_symbol_p(fnclass),
                                   bfd_asymbol_value(sym)))
          return false;
        if (fnlinenos != NULL)
        {
          long base = paux != NULL ? (long)paux->lnno - 1 : 0;
          bfd_vma addr = bfd_section_vma(bfd_asymbol_section(sym));
          // The first element identifies the function and has line number 0, so the loop starts
          // after it; another 0 ends the table.
          for (alent *l = fnlinenos + 1; l->line_number != 0; l++)
            if (!debug_record_line(dhandle, base + l->line_number,
                                   addr + l->u.offset))
              return false;
        }
        // Cleared so that a second .bf without a new function symbol is reported and does not
        // reuse old data.
        fnname = NULL;
        fnlinenos = NULL;
        fnclass = 0;
        fntype = 0;
        // From here until .ef, C_STAT variables are recorded as local statics.
        within_function = true;
      }
      else if (strcmp(name, ".ef") == 0)
      {
        if (!within_function)
        {
          non_fatal(_("%ld: unexpected .ef\n"), this_coff_symno);
          return false;
        }
        bfd_vma endaddr = bfd_asymbol_value(sym);
        // The later of the two addresses wins. A function at 0x100 with fsize 0x40 ends at 0x140
        // even if .ef says 0x13c; with no auxiliary entry fnend is 0 and .ef decides.
        if (endaddr < fnend)
          endaddr = fnend;
        if (!debug_end_function(dhandle, endaddr))
          return false;
        within_function = false;
      }
      break;

    case C_BLOCK:
      if (strcmp(name, ".bb") == 0)
      {
        if (!debug_start_block(dhandle, bfd_asymbol_value(sym)))
          return false;
      }
      else if (strcmp(name, ".eb") == 0)
      {
        if (!debug_end_block(dhandle, bfd_asymbol_value(sym)))
          return false;
      }
      break;

    case C_EXTDEF:
    case C_ULABEL:
    case C_USTATIC:
    case C_LINE:
    case C_ALIAS:
    case C_HIDDEN:
    case C_EFCN:
      break;

    default:
    ordinary:
    {
      // For a tag this call also consumes the member symbols and moves the cursor past them.
      // this_coff_symno and raw still describe the tag itself, which is why they are used below
      // and not the cursor.
      debug_type type = parse_coff_type(abfd, &symbols, &types,
                                        this_coff_symno, raw->type, paux,
                                        true, dhandle);
      if (type == NULL)
        return false;
      if (!parse_coff_symbol(&types, sym, this_coff_symno, raw->storage_class,
                             type, within_function, dhandle))
        return false;
      break;
    }
    }
  }
  return true;
}
