// The stabs reader: stab entries and their type strings into the model.
#define HAVE_DECL_BASENAME 1
#include "stabs-internal.h"

#include "elfcomm.h"

#include <libiberty.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

// Turns a sequence of stab entries into calls on the debugging model. start_stab makes the handle,
// parse_stab takes one entry at a time and finish_stab closes whatever is still open. Entries
// about files, includes, lines and blocks are handled in parse_stab's switch, while symbol entries
// go on to parse_string, which reads the type text through the recursive parse_type. Type numbers
// lead to slots in per-file trees, and a type used before its definition becomes an indirect type
// over a slot filled later, so those slots must keep their addresses. The handle carries state
// from entry to entry, so entries must arrive in their original order.
extern "C" int filename_cmp(const char *s1, const char *s2);

namespace
{
  // These are the fixed type codes of the stab format, so the values cannot be renumbered. Codes
  // listed here that have no case of their own in parse_stab's switch, such as N_GSYM or N_LSYM,
  // reach its default branch, where the string is parsed as a symbol.
  enum
  {
    N_GSYM = 0x20,
    N_FNAME = 0x22,
    N_FUN = 0x24,
    N_STSYM = 0x26,
    N_LCSYM = 0x28,
    N_OPT = 0x3c,
    N_RSYM = 0x40,
    N_SLINE = 0x44,
    N_SO = 0x64,
    N_LSYM = 0x80,
    N_BINCL = 0x82,
    N_SOL = 0x84,
    N_PSYM = 0xa0,
    N_EINCL = 0xa2,
    N_LBRAC = 0xc0,
    N_EXCL = 0xc2,
    N_RBRAC = 0xe0,
    N_BCOMM = 0xe2,
    N_ECOMM = 0xe4
  };

  // The types of one file number: a tree of STAB_TYPES_LEVELS levels with
  // STAB_TYPES_SLOTS branches each, made as far as the indexes used reach,
  // so that a few sparse, huge indexes cost a few nodes.
  const int STAB_TYPES_BITS = 4;
  const int STAB_TYPES_SLOTS = 1 << STAB_TYPES_BITS;
  // Six levels of four bits address 24 bits, so max_type_index is 1 << 24 = 16777216 and the
  // largest index accepted is 16777215.
  const int STAB_TYPES_LEVELS = 6;
  // No input holds this many types; larger indexes are refused.
  const long max_type_index = 1L << (STAB_TYPES_BITS * STAB_TYPES_LEVELS);
  // The size of the builtins table and of its cache in the handle; type numbers -1 to -34 map to
  // indexes 0 to 33.
  const int XCOFF_TYPE_COUNT = 34;
  // Stands for "end not known" in function_end, because 0 could be a real address.
  const bfd_vma vma_all_ones = (bfd_vma)-1;

  // find_slot makes the nodes zeroed and nothing here moves or frees them, since indirect types
  // keep pointers into the types array. A null entry in types means that number has no definition
  // yet.
  struct stab_types
  {
    // The nodes below; in the last level the types themselves.
    stab_types *next[STAB_TYPES_SLOTS];
    debug_type types[STAB_TYPES_SLOTS];
  };

  // One include file opened by N_BINCL. It sits on two lists at once: next links every include
  // seen so that N_EXCL can find it again, and next_stack links those still open so that N_EINCL
  // can return to the enclosing one.
  struct bincl_file
  {
    bincl_file *next;
    bincl_file *next_stack;
    const char *name;
    // The value of the N_BINCL entry. N_EXCL must match both this and the name, which tells apart
    // two inclusions of one header that gave different contents.
    bfd_vma hash;
    unsigned int file;
    // Null until N_EINCL stores the tree of this include's file number, from where a later N_EXCL
    // takes it.
    stab_types *file_types;
  };

  // A variable held back until the block it belongs to is known; record_variable adds it and
  // emit_pending_vars hands it to the model and frees it. The name is kept as a pointer, so it
  // must outlive the entry.
  struct stab_pending_var
  {
    stab_pending_var *next;
    const char *name;
    debug_type type;
    enum debug_var_kind kind;
    bfd_vma val;
  };

  // A tag that was referred to before being defined. type is an indirect type that looks through
  // slot, so storing the real type in slot resolves every earlier use at once. The tag must
  // therefore stay allocated even after it is unlinked from the list.
  struct stab_tag
  {
    stab_tag *next;
    const char *name;
    enum debug_type_kind kind;
    debug_type slot;
    debug_type type;
  };

  struct stab_handle
  {
    bfd *abfd;
    // Decides how addresses are formed. When set, function_start_offset follows each function and
    // file_start_offset stays 0; when clear, file_start_offset follows each source file and
    // function_start_offset stays 0. Code that adds both therefore works in either mode.
    bool sections;
    asymbol **syms;
    long symcount;
    // The source name collected from N_SO entries but not yet given to the model; null when none
    // is waiting. Consecutive entries may each supply a part of it.
    char *so_string;
    bfd_vma so_value;
    bfd_vma file_start_offset;
    bfd_vma function_start_offset;
    // 0 when no gcc marker has been seen in this source file, otherwise 1 or 2 according to the
    // N_OPT string. Together with n_opt_found it decides whether locals are held back.
    int gcc_compiled;
    bool n_opt_found;
    char *main_filename;
    bincl_file *bincl_stack;
    bincl_file *bincl_list;
    bool within_function;
    // The lowest address so far known to lie at or past the end of the open function, or
    // vma_all_ones when there is none.
    bfd_vma function_end;
    int block_depth;
    stab_pending_var *pending;
    // The number of entries in file_types, and so also the next file number to be given out. It
    // starts at 1 because number 0 is the main source file.
    unsigned int files;
    // One tree per file number. Two numbers may share a tree when N_EXCL refers back to an earlier
    // include, and an entry stays null until find_slot first needs it.
    stab_types **file_types;
    debug_type xcoff_types[XCOFF_TYPE_COUNT];
    stab_tag *tags;
    // Set by parse_type when a type turns out to be a cross reference to the very tag being
    // defined. Every parse_type call clears it on entry, so parse_string must read it before it
    // parses another type.
    bool self_crossref;
  };

  void bad_stab(const char *p)
  {
    fprintf(stderr, _("Bad stab: %s\n"), p);
  }

  void warn_stab(const char *p, const char *err)
  {
    fprintf(stderr, _("Warning: %s: %s\n"), err, p);
  }

  /// Passes over `c`, or reports the text as a bad stab.
  bool expect(const char **pp, char c, const char *orig)
  {
    if (**pp != c)
    {
      bad_stab(orig);
      return false;
    }
    ++*pp;
    return true;
  }

  /// An unsigned number with base detection; 0 and the overflow flag (or
  /// a warning) when it does not fit.
  bfd_vma parse_number(const char **pp, bool *poverflow, const char *pend)
  {
    if (poverflow != NULL)
      *poverflow = false;
    const char *orig = *pp;
    if (orig >= pend)
      return 0;
    // strtoull leaves errno alone on success, so an old ERANGE would otherwise look like an
    // overflow of this number.
    errno = 0;
    char *end;
    // Base 0 reads "010" as 8 and "0x10" as 16. A minus sign is accepted and the result wraps, so
    // "-1" comes back as all ones and turns into -1 again once the caller converts it to a signed
    // type; negative type numbers and range bounds rely on this.
    unsigned long long ul = strtoull(*pp, &end, 0);
    *pp = end;
    if (errno != ERANGE)
      return (bfd_vma)ul;
    if (poverflow != NULL)
      *poverflow = true;
    else
      warn_stab(orig, _("numeric overflow"));
    return 0;
  }

  // The parser proper: it holds nothing but the model and the handle, so a new one can be made for
  // each entry. It derives from stabs_tag_finder so that stab_argtypes can look up tags in the
  // same list while reading argument types.
  struct reader : stabs_tag_finder
  {
    void *dhandle;
    stab_handle *info;

    reader(void *d, stab_handle *i) : dhandle(d), info(i) {}
    debug_type find(const char *name, int len,
                    enum debug_type_kind kind) override
    {
      return find_tagged_type(name, len, kind);
    }

    bool parse_string(int type, int desc, bfd_vma value, const char *string);
    debug_type parse_type(const char *type_name, const char **pp,
                          debug_type **slotp, const char *pend);
    bool parse_type_number(const char **pp, int *typenums, const char *pend);
    debug_type parse_range(const char *type_name, const char **pp,
                           const int *typenums, const char *pend);
    debug_type parse_sun_builtin(const char **pp, const char *pend);
    debug_type parse_sun_float(const char **pp, const char *pend);
    debug_type parse_enum(const char **pp, const char *pend);
    debug_type parse_struct(const char *tagname, const char **pp,
                            bool structp, const int *typenums,
                            const char *pend);
    bool parse_baseclasses(const char **pp, debug_baseclass **ret,
                           const char *pend);
    bool parse_fields(const char **pp, debug_field **ret, bool *staticsp,
                      const char *pend);
    bool parse_cpp_abbrev(const char **pp, debug_field *ret,
                          const char *pend);
    bool parse_one_field(const char **pp, const char *p, debug_field *ret,
                         bool *staticsp, const char *pend);
    bool parse_members(const char *tagname, const char **pp,
                       const int *typenums, debug_method **retp,
                       const char *pend);
    bool parse_tilde(const char **pp, const int *typenums,
                     debug_type *retvptrbase, bool *retownvptr,
                     const char *pend);
    debug_type parse_array(const char **pp, bool stringp, const char *pend);
    debug_type find_type(const int *typenums);
    debug_type *find_slot(const int *typenums);
    debug_type xcoff_builtin(int typenum);
    debug_type find_tagged_type(const char *p, int len,
                                enum debug_type_kind kind);
    bool record_type(const int *typenums, debug_type type);
    bool record_variable(const char *name, debug_type type,
                         enum debug_var_kind kind, bfd_vma val);
    bool emit_pending_vars();
  };

  // Hands the held variables to the model, which takes them into whatever function or block is
  // open at that moment. Callers must therefore call this after opening a block but before closing
  // a block or a function. The list is built by pushing at the front, so the variables come out in
  // the reverse of the order they were read.
  bool reader::emit_pending_vars()
  {
    stab_pending_var *v = info->pending;
    while (v != NULL)
    {
      if (!debug_record_variable(dhandle, v->name, v->type, v->kind, v->val))
        return false;
      stab_pending_var *next = v->next;
      free(v);
      v = next;
    }
    info->pending = NULL;
    return true;
  }

  // Passes a variable on at once or holds it back. Globals, file statics and anything outside a
  // function do not depend on a block, so they go straight through. Other variables wait, because
  // gcc writes them ahead of the N_LBRAC of their block; the exception is a file with an N_OPT
  // entry but no gcc marker, whose variables are recorded in the block already open.
  bool reader::record_variable(const char *name, debug_type type,
                               enum debug_var_kind kind, bfd_vma val)
  {
    if (kind == DEBUG_GLOBAL || kind == DEBUG_STATIC || !info->within_function
        || (info->gcc_compiled == 0 && info->n_opt_found))
      return debug_record_variable(dhandle, name, type, kind, val);
    stab_pending_var *v = debug_xzalloc<stab_pending_var>();
    v->next = info->pending;
    v->name = name;
    v->type = type;
    v->kind = kind;
    v->val = val;
    info->pending = v;
    return true;
  }

  // Finds the place where a type number's type is kept, making tree nodes on the way. The address
  // stays valid when file_types is reallocated, because only the array of roots moves. Returns
  // null, after a message, for a file number not yet given out or an index outside 0 to
  // max_type_index - 1.
  debug_type *reader::find_slot(const int *typenums)
  {
    int filenum = typenums[0];
    long tindex = typenums[1];
    if (filenum < 0 || (unsigned)filenum >= info->files)
    {
      fprintf(stderr, _("Type file number %d out of range\n"), filenum);
      return NULL;
    }
    if (tindex < 0 || tindex >= max_type_index)
    {
      fprintf(stderr, _("Type index number %d out of range\n"), (int)tindex);
      return NULL;
    }
    stab_types **ps = &info->file_types[filenum];
    for (int level = STAB_TYPES_LEVELS - 1;; --level)
    {
      if (*ps == NULL)
        *ps = debug_xzalloc<stab_types>();
      // Takes four bits of the index for each level, highest first. Index 300 is 0x12c, so levels
      // 5 to 3 take branch 0, level 2 takes 1, level 1 takes 2, and level 0 ends at types[12].
      long branch
        = (tindex >> (level * STAB_TYPES_BITS)) & (STAB_TYPES_SLOTS - 1);
      if (level == 0)
        return (*ps)->types + branch;
      ps = &(*ps)->next[branch];
    }
  }

  // Negative type numbers name built-in types that need no definition in the input. Each is made
  // on first use and cached, so that repeated uses share one type. Number -16 gives index 15,
  // "boolean" with 4 bytes. Numbers outside -1 to -34 give a message and null.
  debug_type reader::xcoff_builtin(int typenum)
  {
    if (typenum >= 0 || typenum < -XCOFF_TYPE_COUNT)
    {
      fprintf(stderr, _("Unrecognized XCOFF type %d\n"), typenum);
      return NULL;
    }
    int idx = -typenum - 1;
    if (info->xcoff_types[idx] != NULL)
      return info->xcoff_types[idx];
    // Built-in types by -number: name, kind (i integer, u unsigned, f
    // float, b boolean, c complex, v void, 0 none), size.
    static const struct
    {
      const char *name;
      char kind;
      unsigned int size;
    } builtins[XCOFF_TYPE_COUNT] = {
      {"int", 'i', 4},          {"char", 'i', 1},
      {"short", 'i', 2},        {"long", 'i', 4},
      {"unsigned char", 'u', 1}, {"signed char", 'i', 1},
      {"unsigned short", 'u', 2}, {"unsigned int", 'u', 4},
      {"unsigned long", 'u', 4}, {"unsigned long", 'u', 4},
      {"void", 'v', 0},         {"float", 'f', 4},
      {"double", 'f', 8},       {"long double", 'f', 8},
      {"integer", 'i', 4},      {"boolean", 'b', 4},
      {"short real", 'f', 4},   {"real", 'f', 8},
      {"stringptr", '0', 0},    {"character", 'u', 1},
      {"logical*1", 'b', 1},    {"logical*2", 'b', 2},
      {"logical*4", 'b', 4},    {"logical", 'b', 4},
      {"complex", 'c', 8},      {"double complex", 'c', 16},
      {"integer*1", 'i', 1},    {"integer*2", 'i', 2},
      {"integer*4", 'i', 4},    {"wchar", 'i', 2},
      {"long long", 'i', 8},    {"unsigned long long", 'u', 8},
      {"logical*8", 'b', 8},    {"integer*8", 'i', 8},
    };
    const auto &b = builtins[idx];
    const char *name = b.name;
    debug_type rettype;
    switch (b.kind)
    {
    case 'i':
    case 'u':
      rettype = debug_make_int_type(dhandle, b.size, b.kind == 'u');
      break;
    case 'f':
      rettype = debug_make_float_type(dhandle, b.size);
      break;
    case 'b':
      rettype = debug_make_bool_type(dhandle, b.size);
      break;
    case 'c':
      rettype = debug_make_complex_type(dhandle, b.size);
      break;
    case 'v':
      rettype = debug_make_void_type(dhandle);
      break;
    // Kind '0', used by "stringptr", has no counterpart here, so a reference to it fails like an
    // unknown type.
    default:
      return NULL;
    }
    rettype = debug_name_type(dhandle, name, rettype);
    info->xcoff_types[idx] = rettype;
    return rettype;
  }

  // Resolves a type number that is used rather than defined. When the slot is still empty the
  // caller gets an indirect type bound to the slot, which becomes the real type once record_type
  // fills it. This is what lets types refer to themselves and to later ones.
  debug_type reader::find_type(const int *typenums)
  {
    if (typenums[0] == 0 && typenums[1] < 0)
      return xcoff_builtin(typenums[1]);
    debug_type *slot = find_slot(typenums);
    if (slot == NULL)
      return NULL;
    if (*slot == NULL)
      return debug_make_indirect_type(dhandle, slot, NULL);
    return *slot;
  }

  bool reader::record_type(const int *typenums, debug_type type)
  {
    debug_type *slot = find_slot(typenums);
    if (slot == NULL)
      return false;
    *slot = type;
    return true;
  }

  // Looks for a tag in the model first, then among the tags still waiting, and at last adds a
  // waiting one. The copied name is freed on the first two paths and kept by the new tag on the
  // third. Asking twice for the same undefined tag thus gives the same indirect type.
  debug_type reader::find_tagged_type(const char *p, int len,
                                      enum debug_type_kind kind)
  {
    char *name = xstrndup(p, len);
    debug_type dtype = debug_find_tagged_type(dhandle, name, DEBUG_KIND_ILLEGAL);
    if (dtype != NULL)
    {
      free(name);
      return dtype;
    }
    for (stab_tag *st = info->tags; st != NULL; st = st->next)
      if (st->name[0] == name[0] && strcmp(st->name, name) == 0)
      {
        // A tag first seen without a known kind takes the kind of a later, more exact reference,
        // which finish_stab uses if no definition arrives.
        if (st->kind == DEBUG_KIND_ILLEGAL)
          st->kind = kind;
        free(name);
        return st->type;
      }
    stab_tag *st = debug_xzalloc<stab_tag>();
    st->next = info->tags;
    st->name = name;
    st->kind = kind;
    st->slot = NULL;
    // The indirect type watches st->slot; parse_string fills it when the tag is defined, or else
    // finish_stab does.
    st->type = debug_make_indirect_type(dhandle, &st->slot, name);
    info->tags = st;
    return st->type;
  }

  // Reads either a plain number or a pair in parentheses. "7" becomes file 0, index 7, while
  // "(2,7)" becomes file 2, index 7. Range checks are left to find_slot and xcoff_builtin.
  bool reader::parse_type_number(const char **pp, int *typenums,
                                 const char *pend)
  {
    if (*pp >= pend)
      return false;
    const char *orig = *pp;
    if (**pp != '(')
    {
      typenums[0] = 0;
      typenums[1] = (int)parse_number(pp, NULL, pend);
      return true;
    }
    ++*pp;
    typenums[0] = (int)parse_number(pp, NULL, pend);
    if (!expect(pp, ',', orig))
      return false;
    typenums[1] = (int)parse_number(pp, NULL, pend);
    if (!expect(pp, ')', orig))
      return false;
    return true;
  }

  /// A visibility digit: 0 private, 1 protected, 2 public; another
  /// character warns and counts as public; the end of the text is a bad
  /// stab.
  bool parse_visibility(const char **pp, const char *orig,
                        const char *warning, enum debug_visibility *out)
  {
    switch (**pp)
    {
    case '0':
      *out = DEBUG_VISIBILITY_PRIVATE;
      break;
    case '1':
      *out = DEBUG_VISIBILITY_PROTECTED;
      break;
    case '2':
      *out = DEBUG_VISIBILITY_PUBLIC;
      break;
    case '\0':
      bad_stab(orig);
      return false;
    default:
      warn_stab(orig, warning);
      *out = DEBUG_VISIBILITY_PUBLIC;
      break;
    }
    ++*pp;
    return true;
  }

  bool is_digit(char c) { return c >= '0' && c <= '9'; }

  // Characters that set compiler-made names apart from source names; either may appear, depending
  // on what the target's assembler accepts.
  bool is_cplus_marker(char c) { return c == '$' || c == '.'; }

  // True where a type begins with a number instead of a descriptor letter. '-' belongs here
  // because built-in types have negative numbers.
  bool is_type_start(char c)
  {
    return is_digit(c) || c == '(' || c == '-';
  }

  // Reads one type and leaves *pp just behind it. A number without '=' is a reference and goes to
  // find_type; a number with '=' is a definition, whose result is also stored in that number's
  // slot; without a number the descriptor alone gives an anonymous type. slotp, when given,
  // receives the slot of a definition or null, so that the caller can replace the stored type with
  // a named one. type_name matters to cross references, ranges and structures.
  debug_type reader::parse_type(const char *type_name, const char **pp,
                                debug_type **slotp, const char *pend)
  {
    if (slotp != NULL)
      *slotp = NULL;
    if (*pp >= pend)
      return NULL;
    const char *orig = *pp;
    bool size_p = false, stringp = false;
    unsigned int size = 0;
    int typenums[2];

    info->self_crossref = false;

    if (!is_type_start(**pp))
    {
      // Marks an anonymous type, which has no slot to be recorded in. parse_range and parse_struct
      // also receive these numbers.
      typenums[0] = typenums[1] = -1;
    }
    else
    {
      if (!parse_type_number(pp, typenums, pend))
        return NULL;
      if (**pp != '=')
        return find_type(typenums);
      // Built-in types with negative numbers have no slot, so they are left out here.
      if (slotp != NULL && typenums[0] >= 0 && typenums[1] >= 0)
      {
        *slotp = find_slot(typenums);
        if (*slotp == NULL)
          return NULL;
      }
      ++*pp;
      // Attributes stand between '=' and the descriptor, each one '@', a letter and text up to
      // ';'. "@s64;" gives a size of 64 / 8 = 8 bytes and "@S;" marks a string or bit string.
      // Attributes with other letters are passed over.
      while (**pp == '@')
      {
        const char *p = *pp + 1;
        // An '@' directly before a type number is no attribute but the descriptor of a member
        // pointer, so it is left for the switch below.
        if (is_type_start(*p))
          break;
        if (*p == 'S')
          stringp = true;
        else if (*p == 's')
        {
          ++p;
          long bits = strtol(p, NULL, 10);
          if (bits >= 1)
          {
            size = bits / 8;
            size_p = true;
          }
        }
        const char *semi = strchr(p, ';');
        if (semi == NULL)
        {
          bad_stab(orig);
          return NULL;
        }
        *pp = semi + 1;
      }
    }

    char descriptor = **pp;
    ++*pp;
    debug_type dtype = NULL;

    switch (descriptor)
    {
    case 'x':
    {
      enum debug_type_kind code;
      switch (**pp)
      {
      case 's':
        code = DEBUG_KIND_STRUCT;
        break;
      case 'u':
        code = DEBUG_KIND_UNION;
        break;
      case 'e':
        code = DEBUG_KIND_ENUM;
        break;
      default:
        warn_stab(orig, _("unrecognized cross reference type"));
        code = DEBUG_KIND_STRUCT;
        break;
      }
      ++*pp;
      const char *q1 = strchr(*pp, '<');
      const char *p = strchr(*pp, ':');
      if (p == NULL)
      {
        bad_stab(orig);
        return NULL;
      }
      // The first ':' may belong to a "::" inside template arguments. For "xsA<B::C>:" the scan
      // starts at '<', counts nesting, and stops at the ':' behind the closing '>', so that the
      // tag is "A<B::C>".
      if (q1 != NULL && p > q1 && p[1] == ':')
      {
        int nest = 0;
        const char *q2;
        for (q2 = q1; *q2 != '\0'; ++q2)
        {
          if (*q2 == '<')
            ++nest;
          else if (*q2 == '>')
            --nest;
          else if (*q2 == ':' && nest == 0)
            break;
        }
        p = q2;
        if (*p != ':')
        {
          bad_stab(orig);
          return NULL;
        }
      }
      // The comparison covers the whole name: the first p - *pp characters must agree and
      // type_name must end there. A match means the tag refers to itself, and parse_string must
      // then not take the result as its definition.
      if (type_name != NULL && strncmp(type_name, *pp, p - *pp) == 0
          && type_name[p - *pp] == '\0')
        info->self_crossref = true;
      dtype = find_tagged_type(*pp, p - *pp, code);
      *pp = p + 1;
      break;
    }

    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
    case '(':
    {
      // The descriptor was really the first character of another type number, so it is put back
      // before parsing.
      --*pp;
      int xtypenums[2];
      const char *p = *pp;
      if (!parse_type_number(pp, xtypenums, pend))
        return NULL;
      // A type defined as itself, as in "1=1", is the stab way of writing void. Otherwise the
      // number is read again by parse_type, because it may carry a definition of its own, as in
      // "1=2=*3".
      if (typenums[0] == xtypenums[0] && typenums[1] == xtypenums[1])
        dtype = debug_make_void_type(dhandle);
      else
      {
        *pp = p;
        dtype = parse_type(NULL, pp, NULL, pend);
      }
      if (dtype == NULL)
        return NULL;
      break;
    }

    case '*':
      dtype = debug_make_pointer_type(dhandle,
                                      parse_type(NULL, pp, NULL, pend));
      break;
    case '&':
      dtype = debug_make_reference_type(dhandle,
                                        parse_type(NULL, pp, NULL, pend));
      break;
    case 'f':
      dtype = debug_make_function_type(
        dhandle, parse_type(NULL, pp, NULL, pend), NULL, false);
      break;
    case 'k':
      dtype = debug_make_const_type(dhandle, parse_type(NULL, pp, NULL, pend));
      break;
    case 'B':
      dtype = debug_make_volatile_type(dhandle,
                                       parse_type(NULL, pp, NULL, pend));
      break;

    case '@':
    {
      debug_type domain = parse_type(NULL, pp, NULL, pend);
      if (domain == NULL)
        return NULL;
      if (!expect(pp, ',', orig))
        return NULL;
      debug_type memtype = parse_type(NULL, pp, NULL, pend);
      if (memtype == NULL)
        return NULL;
      dtype = debug_make_offset_type(dhandle, domain, memtype);
      break;
    }

    case '#':
      if (**pp == '#')
      {
        // "##" gives a method type with a return type alone. Its argument list stays null, and
        // parse_members takes that as the sign to get the arguments from the physical name.
        ++*pp;
        debug_type return_type = parse_type(NULL, pp, NULL, pend);
        if (return_type == NULL)
          return NULL;
        if (!expect(pp, ';', orig))
          return NULL;
        dtype = debug_make_method_type(dhandle, return_type, NULL, NULL,
                                       false);
      }
      else
      {
        debug_type domain = parse_type(NULL, pp, NULL, pend);
        if (domain == NULL)
          return NULL;
        if (!expect(pp, ',', orig))
          return NULL;
        debug_type return_type = parse_type(NULL, pp, NULL, pend);
        if (return_type == NULL)
          return NULL;
        size_t alloc = 10, n = 0;
        debug_type *args
          = static_cast<debug_type *>(xmalloc(alloc * sizeof *args));
        // Each argument is a ',' followed by a type, up to the final ';'. Growing the array when n
        // + 1 reaches alloc keeps one place free for the null at the end.
        while (**pp != ';')
        {
          if (**pp != ',')
          {
            bad_stab(orig);
            free(args);
            return NULL;
          }
          ++*pp;
          if (n + 1 >= alloc)
          {
            alloc += 10;
            args = static_cast<debug_type *>(
              xrealloc(args, alloc * sizeof *args));
          }
          args[n] = parse_type(NULL, pp, NULL, pend);
          if (args[n] == NULL)
          {
            free(args);
            return NULL;
          }
          ++n;
        }
        ++*pp;
        bool varargs;
        // A last argument of type void closes a fixed list and is dropped. If type 3 is void,
        // "#5,1,2,3;" has class 5, return type 1 and the one argument 2. Without that closing
        // void, or with no arguments at all, the method counts as taking variable arguments.
        if (n == 0 || debug_get_type_kind(dhandle, args[n - 1]) != DEBUG_KIND_VOID)
          varargs = true;
        else
        {
          --n;
          varargs = false;
        }
        args[n] = NULL;
        dtype = debug_make_method_type(dhandle, return_type, domain, args,
                                       varargs);
      }
      break;

    case 'r':
      dtype = parse_range(type_name, pp, typenums, pend);
      break;
    case 'b':
      dtype = parse_sun_builtin(pp, pend);
      break;
    case 'R':
      dtype = parse_sun_float(pp, pend);
      break;
    case 'e':
      dtype = parse_enum(pp, pend);
      break;
    case 's':
    case 'u':
      dtype = parse_struct(type_name, pp, descriptor == 's', typenums, pend);
      break;
    case 'a':
      if (!expect(pp, 'r', orig))
        return NULL;
      dtype = parse_array(pp, stringp, pend);
      break;
    case 'S':
      dtype = debug_make_set_type(dhandle, parse_type(NULL, pp, NULL, pend),
                                  stringp);
      break;
    default:
      bad_stab(orig);
      return NULL;
    }

    if (dtype == NULL)
      return NULL;
    // Storing the type completes any indirect types made while it was being read. In
    // "1=s8next:2=*1,0,64;;" the inner 1 is met while slot 1 is still empty, and it resolves once
    // the structure is stored here.
    if (typenums[0] != -1 && !record_type(typenums, dtype))
      return NULL;
    if (size_p && !debug_record_type_size(dhandle, dtype, size))
      return NULL;
    return dtype;
  }

  // Stabs describe basic types as ranges, so the bounds decide what is made: integer, float,
  // complex, void, or a real range. The guesses apply when the index type is just a number; an
  // index type defined in place gives a range.
  debug_type reader::parse_range(const char *type_name, const char **pp,
                                 const int *typenums, const char *pend)
  {
    const char *orig = *pp;
    if (*pp >= pend)
      return NULL;
    int rangenums[2];
    if (!parse_type_number(pp, rangenums, pend))
      return NULL;
    // A range over its own number has no real index type, which marks it as a basic type being
    // introduced.
    bool self_subrange
      = rangenums[0] == typenums[0] && rangenums[1] == typenums[1];
    debug_type index_type = NULL;
    // The index type is defined right here, so the text is read again from its number to let
    // parse_type record the definition.
    if (**pp == '=')
    {
      *pp = orig;
      index_type = parse_type(NULL, pp, NULL, pend);
      if (index_type == NULL)
        return NULL;
    }
    if (**pp == ';')
      ++*pp;

    const char *s2 = *pp;
    bool ov2, ov3;
    bfd_signed_vma n2 = parse_number(pp, &ov2, pend);
    if (!expect(pp, ';', orig))
      return NULL;
    const char *s3 = *pp;
    bfd_signed_vma n3 = parse_number(pp, &ov3, pend);
    if (!expect(pp, ';', orig))
      return NULL;

    if (ov2 || ov3)
    {
      if (index_type == NULL)
      {
        if (strncmp(s2, "01000000000000000000000;", 24) == 0
            && strncmp(s3, "0777777777777777777777;", 23) == 0)
          return debug_make_int_type(dhandle, 8, false);
        if (!ov2 && n2 == 0
            && strncmp(s3, "01777777777777777777777;", 24) == 0)
          return debug_make_int_type(dhandle, 8, true);
      }
      warn_stab(orig, _("numeric overflow"));
    }

    if (index_type == NULL)
    {
      // "1=r1;0;0;" is void. With an upper bound of 0 and a positive lower one, the lower bound is
      // a size in bytes: a self range gives a complex type and another range a float, so "r1;8;0;"
      // is an 8-byte float. The self test must come first, since the float test would match both.
      if (self_subrange && n2 == 0 && n3 == 0)
        return debug_make_void_type(dhandle);
      if (self_subrange && n3 == 0 && n2 > 0)
        return debug_make_complex_type(dhandle, n2);
      if (n3 == 0 && n2 > 0)
        return debug_make_float_type(dhandle, n2);
      // Bounds 0 and -1 stand for an unsigned type whose upper limit was not written out. The
      // width cannot be seen from them, so the two long long names are checked and everything else
      // becomes 4 bytes.
      if (n2 == 0 && n3 == -1)
      {
        if (type_name != NULL && strcmp(type_name, "long long int") == 0)
          return debug_make_int_type(dhandle, 8, false);
        if (type_name != NULL
            && strcmp(type_name, "long long unsigned int") == 0)
          return debug_make_int_type(dhandle, 8, true);
        return debug_make_int_type(dhandle, 4, true);
      }
      // A self range from 0 to 127 is plain char, made as a signed integer of 1 byte.
      if (self_subrange && n2 == 0 && n3 == 127)
        return debug_make_int_type(dhandle, 1, false);
      if (n2 == 0)
      {
        // A negative upper bound other than the -1 handled above gives the size in bytes, so
        // "0;-8;" is an unsigned integer of 8 bytes.
        if (n3 < 0)
          return debug_make_int_type(dhandle, 0 - (bfd_vma)n3, true);
        if (n3 == 0xff)
          return debug_make_int_type(dhandle, 1, true);
        if (n3 == 0xffff)
          return debug_make_int_type(dhandle, 2, true);
        if (n3 == (bfd_signed_vma)0xffffffff)
          return debug_make_int_type(dhandle, 4, true);
      }
      else if (n3 == 0 && n2 < 0 && (self_subrange || n2 == -8))
        return debug_make_int_type(dhandle, 0 - (bfd_vma)n2, true);
      // Compared unsigned: the bounds may be the extreme values.
      else if ((bfd_vma)n2 == ~(bfd_vma)n3 || (bfd_vma)n2 == (bfd_vma)n3 + 1)
      {
        // For "-128;127;" the complement of 127 is -128, so the bounds match and the result is a
        // signed integer of 1 byte. Matching bounds of another width fall through and become an
        // ordinary range.
        if (n3 == 0x7f)
          return debug_make_int_type(dhandle, 1, false);
        if (n3 == 0x7fff)
          return debug_make_int_type(dhandle, 2, false);
        if (n3 == 0x7fffffff)
          return debug_make_int_type(dhandle, 4, false);
        if (n3 == (bfd_signed_vma)0x7fffffffffffffffLL)
          return debug_make_int_type(dhandle, 8, false);
      }
    }

    // No basic type matched, and a range cannot use itself as its index type, so the text is
    // rejected.
    if (self_subrange)
    {
      bad_stab(orig);
      return NULL;
    }
    if (index_type == NULL)
    {
      index_type = find_type(rangenums);
      if (index_type == NULL)
      {
        warn_stab(orig, _("missing index type"));
        index_type = debug_make_int_type(dhandle, 4, false);
      }
    }
    return debug_make_range_type(dhandle, index_type, n2, n3);
  }

  // Reads a sign letter, an optional 'c', 'b' or 'v', and three numbers, of which the last, a
  // count of bits, sets the size. In "bs4;0;32;" the first two are read only to get past them and
  // 32 / 8 gives a signed integer of 4 bytes. A count of 0 bits means void.
  debug_type reader::parse_sun_builtin(const char **pp, const char *pend)
  {
    const char *orig = *pp;
    if (*pp >= pend)
      return NULL;
    bool unsignedp;
    switch (**pp)
    {
    case 's':
      unsignedp = false;
      break;
    case 'u':
      unsignedp = true;
      break;
    default:
      bad_stab(orig);
      return NULL;
    }
    ++*pp;
    if (**pp == 'c' || **pp == 'b' || **pp == 'v')
      ++*pp;
    parse_number(pp, NULL, pend);
    if (!expect(pp, ';', orig))
      return NULL;
    parse_number(pp, NULL, pend);
    if (!expect(pp, ';', orig))
      return NULL;
    bfd_vma bits = parse_number(pp, NULL, pend);
    if (**pp == ';')
      ++*pp;
    if (bits == 0)
      return debug_make_void_type(dhandle);
    return debug_make_int_type(dhandle, bits / 8, unsignedp);
  }

  // Reads a format number and a size in bytes. "R1;4;" gives a 4-byte float, while formats 3, 4
  // and 5 give complex types of the stated size.
  debug_type reader::parse_sun_float(const char **pp, const char *pend)
  {
    const char *orig = *pp;
    if (*pp >= pend)
      return NULL;
    bfd_vma details = parse_number(pp, NULL, pend);
    if (!expect(pp, ';', orig))
      return NULL;
    bfd_vma bytes = parse_number(pp, NULL, pend);
    if (!expect(pp, ';', orig))
      return NULL;
    if (details == 3 || details == 4 || details == 5)
      return debug_make_complex_type(dhandle, bytes);
    return debug_make_float_type(dhandle, bytes);
  }

  // Reads "name:value," pairs up to ';'. In "red:0,green:1,;" the names are red and green with
  // values 0 and 1. The arrays grow together, and both get a closing entry, which the check on n +
  // 1 keeps room for. On success they are handed to the model and not freed here.
  debug_type reader::parse_enum(const char **pp, const char *pend)
  {
    const char *orig = *pp;
    if (*pp >= pend)
      return NULL;
    // An optional leading type, as in "e-1:".
    if (**pp == '-')
    {
      while (**pp != ':')
      {
        if (**pp == '\0')
        {
          bad_stab(orig);
          return NULL;
        }
        ++*pp;
      }
      ++*pp;
    }
    size_t alloc = 10, n = 0;
    const char **names
      = static_cast<const char **>(xmalloc(alloc * sizeof *names));
    bfd_signed_vma *values
      = static_cast<bfd_signed_vma *>(xmalloc(alloc * sizeof *values));
    while (**pp != '\0' && **pp != ';' && **pp != ',')
    {
      const char *p = *pp;
      while (*p != ':')
      {
        if (*p == '\0')
        {
          bad_stab(orig);
          free(names);
          free(values);
          return NULL;
        }
        ++p;
      }
      char *name = xstrndup(*pp, p - *pp);
      *pp = p + 1;
      bfd_signed_vma val = parse_number(pp, NULL, pend);
      if (**pp != ',')
      {
        bad_stab(orig);
        free(name);
        free(names);
        free(values);
        return NULL;
      }
      ++*pp;
      if (n + 1 >= alloc)
      {
        alloc += 10;
        names = static_cast<const char **>(
          xrealloc(names, alloc * sizeof *names));
        values = static_cast<bfd_signed_vma *>(
          xrealloc(values, alloc * sizeof *values));
      }
      names[n] = name;
      values[n] = val;
      ++n;
    }
    names[n] = NULL;
    values[n] = 0;
    if (**pp == ';')
      ++*pp;
    return debug_make_enum_type(dhandle, names, values);
  }

  // Reads the byte size and then the four parts in their fixed order: base classes, fields,
  // methods and the virtual table note. Each part leaves *pp where the next expects it. For
  // "s4a:1,0,32;;" the size is 4 and the single field a has type 1, bit position 0 and 32 bits.
  debug_type reader::parse_struct(const char *tagname, const char **pp,
                                  bool structp, const int *typenums,
                                  const char *pend)
  {
    if (*pp >= pend)
      return NULL;
    bfd_vma size = parse_number(pp, NULL, pend);
    debug_baseclass *baseclasses = NULL;
    debug_field *fields = NULL;
    bool statics = false;
    debug_method *methods = NULL;
    debug_type vptrbase = NULL;
    bool ownvptr = false;
    if (!parse_baseclasses(pp, &baseclasses, pend)
        || !parse_fields(pp, &fields, &statics, pend)
        || !parse_members(tagname, pp, typenums, &methods, pend)
        || !parse_tilde(pp, typenums, &vptrbase, &ownvptr, pend))
      return NULL;
    // Without static members, bases, methods or a virtual table the plain structure type is
    // enough; any one of these needs the object type, which can carry them.
    if (!statics && baseclasses == NULL && methods == NULL && vptrbase == NULL
        && !ownvptr)
      return debug_make_struct_type(dhandle, structp, size, fields);
    return debug_make_object_type(dhandle, structp, size, fields, baseclasses,
                                  methods, vptrbase, ownvptr);
  }

  // Reads the optional part "!count," followed by one entry per base. An entry such as "020,5;"
  // means not virtual, public, bit offset 0 and type 5. Without '!' nothing is consumed and *retp
  // stays null, which parse_struct takes as no bases.
  bool reader::parse_baseclasses(const char **pp, debug_baseclass **retp,
                                 const char *pend)
  {
    *retp = NULL;
    const char *orig = *pp;
    if (*pp >= pend)
      return false;
    if (**pp != '!')
      return true;
    ++*pp;
    unsigned c = (unsigned)parse_number(pp, NULL, pend);
    if (!expect(pp, ',', orig))
      return false;
    // The count comes from the input and sets the size of the allocation. Each base takes at least
    // one character, so a count larger than the text that remains cannot be right and is refused
    // before allocating.
    if (c > (unsigned)(pend - *pp))
    {
      bad_stab(orig);
      return false;
    }
    debug_baseclass *classes
      = static_cast<debug_baseclass *>(xmalloc((c + 1) * sizeof *classes));
    for (unsigned i = 0; i < c; i++)
    {
      bool is_virtual;
      switch (**pp)
      {
      case '0':
        is_virtual = false;
        break;
      case '1':
        is_virtual = true;
        break;
      case '\0':
        bad_stab(orig);
        return false;
      default:
        warn_stab(orig, _("unknown virtual character for baseclass"));
        is_virtual = false;
        break;
      }
      ++*pp;
      enum debug_visibility visibility;
      if (!parse_visibility(pp, orig,
                            _("unknown visibility character for baseclass"),
                            &visibility))
        return false;
      bfd_vma bitpos = parse_number(pp, NULL, pend);
      if (!expect(pp, ',', orig))
        return false;
      debug_type type = parse_type(NULL, pp, NULL, pend);
      if (type == NULL)
        return false;
      classes[i] = debug_make_baseclass(dhandle, type, bitpos, is_virtual,
                                        visibility);
      if (**pp != ';')
        return false;
      ++*pp;
    }
    classes[c] = NULL;
    *retp = classes;
    return true;
  }

  // Collects fields until ';' or until a name followed by "::", which starts the methods. Neither
  // is consumed: parse_members sees the ';' or the method name itself. The array is closed with
  // null even when it is empty.
  bool reader::parse_fields(const char **pp, debug_field **retp,
                            bool *staticsp, const char *pend)
  {
    *retp = NULL;
    *staticsp = false;
    size_t alloc = 10, c = 0;
    debug_field *fields
      = static_cast<debug_field *>(xmalloc(alloc * sizeof *fields));
    while (**pp != ';')
    {
      if (*pp >= pend)
        return false;
      const char *p = *pp;
      if (c + 1 >= alloc)
      {
        alloc += 10;
        fields = static_cast<debug_field *>(
          xrealloc(fields, alloc * sizeof *fields));
      }
      // A marker followed by '_' belongs to an ordinary field name; with another character behind
      // it, it starts an abbreviated field for a virtual table or base pointer.
      if ((*p == '$' || *p == '.') && p[1] != '_')
      {
        ++*pp;
        if (!parse_cpp_abbrev(pp, fields + c, pend))
          return false;
        ++c;
        continue;
      }
      // A "::" ends the fields: the methods follow.
      while (*p != ':')
      {
        if (*p == '\0')
        {
          bad_stab(*pp);
          return false;
        }
        ++p;
      }
      if (p[1] == ':')
        break;
      if (!parse_one_field(pp, p, fields + c, staticsp, pend))
        return false;
      ++c;
    }
    fields[c] = NULL;
    *retp = fields;
    return true;
  }

  // Reads the rest of an abbreviated field, the marker being passed already. In "vf5:6,0;" the 'f'
  // names the field "_vptr$", 5 is the class it belongs to, 6 its type and 0 its bit position.
  // With 'b' the name is built from the class type, as "_vb$" plus its name.
  bool reader::parse_cpp_abbrev(const char **pp, debug_field *retp,
                                const char *pend)
  {
    *retp = NULL;
    const char *orig = *pp;
    if (**pp != 'v')
    {
      bad_stab(*pp);
      return false;
    }
    ++*pp;
    char cpp_abbrev = **pp;
    if (cpp_abbrev == '\0')
    {
      bad_stab(orig);
      return false;
    }
    ++*pp;
    debug_type context = parse_type(NULL, pp, NULL, pend);
    if (context == NULL)
      return false;
    const char *name;
    switch (cpp_abbrev)
    {
    case 'f':
      name = "_vptr$";
      break;
    case 'b':
    {
      const char *type_name = debug_get_type_name(dhandle, context);
      if (type_name == NULL)
      {
        warn_stab(orig, _("unnamed $vb type"));
        type_name = "FOO";
      }
      name = concat("_vb$", type_name, (const char *)NULL);
      break;
    }
    default:
      warn_stab(orig, _("unrecognized C++ abbreviation"));
      name = "INVALID_CPLUSPLUS_ABBREV";
      break;
    }
    if (!expect(pp, ':', orig))
      return false;
    debug_type type = parse_type(NULL, pp, NULL, pend);
    if (!expect(pp, ',', orig))
      return false;
    bfd_vma bitpos = parse_number(pp, NULL, pend);
    if (!expect(pp, ';', orig))
      return false;
    *retp = debug_make_field(dhandle, name, type, bitpos, 0,
                             DEBUG_VISIBILITY_PRIVATE);
    return *retp != NULL && type != NULL;
  }

  // Reads one field whose name ends at p. An ordinary field continues with a type, a bit position
  // and a bit size, as in "a:1,32,16;". A ':' after the type marks a static member instead, and
  // the text up to ';' is the name of the variable that holds it. A "/" and a digit before the
  // type give the visibility, which is otherwise public.
  bool reader::parse_one_field(const char **pp, const char *p,
                               debug_field *retp, bool *staticsp,
                               const char *pend)
  {
    const char *orig = *pp;
    *retp = NULL;
    char *name = xstrndup(*pp, p - *pp);
    *pp = p + 1;
    enum debug_visibility visibility = DEBUG_VISIBILITY_PUBLIC;
    if (**pp == '/')
    {
      ++*pp;
      if (!parse_visibility(pp, orig,
                            _("unknown visibility character for field"),
                            &visibility))
        return false;
    }
    debug_type type = parse_type(NULL, pp, NULL, pend);
    if (type == NULL)
    {
      free(name);
      return false;
    }
    if (**pp == ':')
    {
      ++*pp;
      p = strchr(*pp, ';');
      if (p == NULL)
      {
        bad_stab(orig);
        free(name);
        return false;
      }
      char *varname = xstrndup(*pp, p - *pp);
      *pp = p + 1;
      *retp = debug_make_static_member(dhandle, name, type, varname,
                                       visibility);
      *staticsp = true;
      return true;
    }
    if (**pp != ',')
    {
      bad_stab(orig);
      free(name);
      return false;
    }
    ++*pp;
    bfd_vma bitpos = parse_number(pp, NULL, pend);
    if (**pp != ',')
    {
      bad_stab(orig);
      free(name);
      return false;
    }
    ++*pp;
    bfd_vma bitsize = parse_number(pp, NULL, pend);
    if (**pp != ';')
    {
      bad_stab(orig);
      free(name);
      return false;
    }
    ++*pp;
    // A field without position or size takes up no room in the object, so it is marked to be
    // ignored whatever visibility was given.
    if (bitpos == 0 && bitsize == 0)
      visibility = DEBUG_VISIBILITY_IGNORE;
    *retp = debug_make_field(dhandle, name, type, bitpos, bitsize, visibility);
    return true;
  }

  // Reads methods up to ';', each a name, "::" and one or more overloaded variants. In
  // "foo::2=##1;:_foo__Fi;2A.;;" the variant has type 2, argument string "_foo__Fi", public
  // visibility, no const or volatile, and '.' for an ordinary member. The first ';' after it ends
  // the variants of foo and the second ends the methods. *retp stays null when there are none.
  bool reader::parse_members(const char *tagname, const char **pp,
                             const int *typenums, debug_method **retp,
                             const char *pend)
  {
    *retp = NULL;
    const char *orig = *pp;
    debug_method *methods = NULL;
    size_t c = 0, alloc = 0;
    while (**pp != ';')
    {
      if (*pp >= pend)
        return false;
      const char *p = strchr(*pp, ':');
      if (p == NULL || p[1] != ':')
        break;
      char *name;
      // Operators are written "op$::" followed by the operator text and a '.', so the name is
      // taken from behind the "::". For "op$::+." it is "+".
      if ((*pp)[0] == 'o' && (*pp)[1] == 'p' && is_cplus_marker((*pp)[2]))
      {
        *pp = p + 2;
        for (p = *pp; *p != '.' && *p != '\0'; p++)
          ;
        if (*p != '.')
        {
          bad_stab(orig);
          return false;
        }
        name = xstrndup(*pp, p - *pp);
        *pp = p + 1;
      }
      else
      {
        name = xstrndup(*pp, p - *pp);
        *pp = p + 2;
      }

      size_t valloc = 10, cvars = 0;
      debug_method_variant *variants = static_cast<debug_method_variant *>(
        xmalloc(valloc * sizeof *variants));
      // Holds a type that was read as the context of one virtual variant but proved to be the type
      // of the next one.
      debug_type look_ahead_type = NULL;
      do
      {
        debug_type type;
        if (look_ahead_type != NULL)
        {
          type = look_ahead_type;
          look_ahead_type = NULL;
        }
        else
        {
          type = parse_type(NULL, pp, NULL, pend);
          if (type == NULL)
            return false;
          if (**pp != ':')
          {
            bad_stab(orig);
            return false;
          }
        }
        // Steps over the ':' behind the method type. The look-ahead path also stops on that ':',
        // so both paths agree here.
        ++*pp;
        p = strchr(*pp, ';');
        if (p == NULL)
        {
          bad_stab(orig);
          return false;
        }
        char *argtypes = xstrndup(*pp, p - *pp);
        *pp = p + 1;
        enum debug_visibility visibility;
        switch (**pp)
        {
        case '0':
          visibility = DEBUG_VISIBILITY_PRIVATE;
          break;
        case '1':
          visibility = DEBUG_VISIBILITY_PROTECTED;
          break;
        case '\0':
          bad_stab(orig);
          return false;
        default:
          visibility = DEBUG_VISIBILITY_PUBLIC;
          break;
        }
        ++*pp;
        bool constp = false, volatilep = false;
        switch (**pp)
        {
        case 'A':
          ++*pp;
          break;
        case 'B':
          constp = true;
          ++*pp;
          break;
        case 'C':
          volatilep = true;
          ++*pp;
          break;
        case 'D':
          constp = volatilep = true;
          ++*pp;
          break;
        // The const/volatile letter may be left out; these characters already belong to the next
        // field, so nothing is consumed.
        case '*':
        case '?':
        case '.':
          break;
        default:
          warn_stab(orig, _("const/volatile indicator missing"));
          break;
        }
        bool staticp = false;
        bfd_vma voffset = 0;
        debug_type context = NULL;
        switch (**pp)
        {
        case '*':
          ++*pp;
          voffset = parse_number(pp, NULL, pend);
          if (!expect(pp, ';', orig))
            return false;
          // Clears the top bit of a 32-bit value, leaving only the offset in the virtual table.
          voffset &= 0x7fffffff;
          if (**pp == ';' || **pp == '\0')
            context = NULL;
          else
          {
            context = parse_type(NULL, pp, NULL, pend);
            if (context == NULL)
              return false;
            // The context is optional, and only what follows tells it from the next variant's
            // method type. A ':' means the type belongs to the next variant, so it is kept and the
            // loop goes round again; a ';' confirms the context and is passed over.
            if (**pp == ':')
            {
              look_ahead_type = context;
              context = NULL;
            }
            else if (**pp != ';')
            {
              bad_stab(orig);
              return false;
            }
            else
              ++*pp;
          }
          break;
        case '?':
          staticp = true;
          voffset = 0;
          context = NULL;
          ++*pp;
          break;
        case '.':
          ++*pp;
          break;
        default:
          warn_stab(orig, _("member function type missing"));
          break;
        }
        // A method type without argument types, or a static variant
        // whose argument string does not start with the method's name, is
        // a stub: its argument types come from the physical name.
        bool stub = false;
        bool ignored_varargs;
        if (debug_get_type_kind(dhandle, type) == DEBUG_KIND_METHOD
            && debug_get_parameter_types(dhandle, type, &ignored_varargs)
                 == NULL)
          stub = true;
        if (staticp && strncmp(argtypes, name, strlen(name)) != 0)
          stub = true;
        if (stub)
        {
          // The class type may still be incomplete at this point, in which case find_type gives an
          // indirect type that resolves once the whole structure is stored.
          debug_type class_type = find_type(typenums);
          if (class_type == NULL)
            return false;
          debug_type return_type = debug_get_return_type(dhandle, type);
          if (return_type == NULL)
          {
            bad_stab(orig);
            return false;
          }
          const char *physname = argtypes;
          type = stab_argtypes(dhandle, this, class_type, name, tagname,
                               return_type, argtypes, constp, volatilep,
                               &physname);
          if (type == NULL)
            return false;
          // stab_argtypes may have built a full physical name in place of the argument string, and
          // the variant must be recorded under that name.
          argtypes = const_cast<char *>(physname);
        }
        // Keeps one place free for the null that closes the variants.
        if (cvars + 1 >= valloc)
        {
          valloc += 10;
          variants = static_cast<debug_method_variant *>(
            xrealloc(variants, valloc * sizeof *variants));
        }
        if (!staticp)
          variants[cvars] = debug_make_method_variant(
            dhandle, argtypes, type, visibility, constp, volatilep, voffset,
            context);
        else
          variants[cvars] = debug_make_static_method_variant(
            dhandle, argtypes, type, visibility, constp, volatilep);
        ++cvars;
      } while (**pp != ';' && **pp != '\0');
      variants[cvars] = NULL;
      if (**pp != '\0')
        ++*pp;
      if (c + 1 >= alloc)
      {
        alloc += 10;
        methods = static_cast<debug_method *>(
          xrealloc(methods, alloc * sizeof *methods));
      }
      methods[c++] = debug_make_method(dhandle, name, variants);
    }
    if (methods != NULL)
      methods[c] = NULL;
    *retp = methods;
    return true;
  }

  // Reads the optional note on the virtual table behind the methods: '~', perhaps '=', '+' or '-',
  // then '%' and a type number. If that number is the class's own, the class holds its own table
  // pointer; otherwise the type named is the base that holds it. Anything short of '%' leaves both
  // results unset and still succeeds.
  bool reader::parse_tilde(const char **pp, const int *typenums,
                           debug_type *retvptrbase, bool *retownvptr,
                           const char *pend)
  {
    *retvptrbase = NULL;
    *retownvptr = false;
    const char *orig = *pp;
    if (*pp >= pend)
      return false;
    if (**pp == ';')
      ++*pp;
    if (**pp != '~')
      return true;
    ++*pp;
    if (**pp == '=' || **pp == '+' || **pp == '-')
      ++*pp;
    if (**pp != '%')
      return true;
    ++*pp;
    const char *hold = *pp;
    int vtypenums[2];
    if (!parse_type_number(pp, vtypenums, pend))
      return false;
    if (vtypenums[0] == typenums[0] && vtypenums[1] == typenums[1])
      *retownvptr = true;
    else
    {
      *pp = hold;
      debug_type vtype = parse_type(NULL, pp, NULL, pend);
      const char *p = strchr(*pp, ';');
      if (p == NULL)
      {
        bad_stab(orig);
        return false;
      }
      *retvptrbase = vtype;
      *pp = p + 1;
    }
    return true;
  }

  // Reads an index type, two bounds and the element type. "ar1;0;9;2" reaches this method as
  // "1;0;9;2" and gives elements of type 2 indexed from 0 to 9 by type 1.
  debug_type reader::parse_array(const char **pp, bool stringp,
                                 const char *pend)
  {
    const char *orig = *pp;
    if (*pp >= pend)
      return NULL;
    int typenums[2];
    const char *p = *pp;
    // Looks ahead through a copy of the position, because the text must be parsed again from the
    // start unless the index type is a bare 0.
    if (!parse_type_number(&p, typenums, pend))
      return NULL;
    debug_type index_type;
    // A bare type 0 stands for int here: the named type is used if the model has one, otherwise a
    // signed 4-byte integer is made.
    if (typenums[0] == 0 && typenums[1] == 0 && *p != '=')
    {
      index_type = debug_find_named_type(dhandle, "int");
      if (index_type == NULL)
      {
        index_type = debug_make_int_type(dhandle, 4, false);
        if (index_type == NULL)
          return NULL;
      }
      *pp = p;
    }
    else
      index_type = parse_type(NULL, pp, NULL, pend);
    if (!expect(pp, ';', orig))
      return NULL;
    bool adjustable = false;
    // A letter before a bound means that it is not a constant but something found at run time. The
    // letter is skipped, and the bounds become 0 and -1, an array of unknown length.
    if (!is_digit(**pp) && **pp != '-' && **pp != '\0')
    {
      ++*pp;
      adjustable = true;
    }
    bfd_signed_vma lower = parse_number(pp, NULL, pend);
    if (!expect(pp, ';', orig))
      return NULL;
    if (!is_digit(**pp) && **pp != '-' && **pp != '\0')
    {
      ++*pp;
      adjustable = true;
    }
    bfd_signed_vma upper = parse_number(pp, NULL, pend);
    if (!expect(pp, ';', orig))
      return NULL;
    debug_type element_type = parse_type(NULL, pp, NULL, pend);
    if (element_type == NULL)
      return NULL;
    if (adjustable)
    {
      lower = 0;
      upper = -1;
    }
    return debug_make_array_type(dhandle, element_type, index_type, lower,
                                 upper, stringp);
  }

  /// The address of the object's symbol named `name` (without the
  /// target's leading character), or `value` when there is none.
  bfd_vma global_address(stab_handle *info, const char *name, bfd_vma value)
  {
    if (info->abfd == NULL)
      return value;
    char leading = bfd_get_symbol_leading_char(info->abfd);
    for (long i = 0; i < info->symcount; i++)
    {
      const char *n = bfd_asymbol_name(info->syms[i]);
      if (leading != '\0' && *n == leading)
        ++n;
      if (*n == *name && strcmp(n, name) == 0)
        return bfd_asymbol_value(info->syms[i]);
    }
    return value;
  }

  // Parses one symbol of the form "name:letter type". The letter selects what is recorded, and the
  // entry's value becomes the address, offset or register. A string without ':' describes no
  // symbol and is accepted without effect.
  bool reader::parse_string(int stabtype, int desc, bfd_vma value,
                            const char *string)
  {
    (void)desc;
    const char *pend = string + strlen(string);
    const char *p = strchr(string, ':');
    if (p == NULL)
      return true;
    // Passes over "::" in qualified names. For "A::b:G1" the search stops at the second separator,
    // so that the name is "A::b" and the letter 'G'.
    while (p[1] == ':')
    {
      p += 2;
      p = strchr(p, ':');
      if (p == NULL)
      {
        bad_stab(string);
        return false;
      }
    }

    const char *name;
    if (*string == '$')
    {
      switch (string[1])
      {
      case 't':
        name = "this";
        break;
      case 'v':
        name = NULL;
        break;
      case 'e':
        name = "eh_throw";
        break;
      case '_':
        name = NULL;
        break;
      case 'X':
        name = NULL;
        break;
      default:
        warn_stab(string, _("unknown C++ encoded name"));
        name = NULL;
        break;
      }
      if (name == NULL)
        name = xstrndup(string, p - string);
    }
    else if (p == string || (string[0] == ' ' && p == string + 1))
      name = NULL;
    else
      name = xstrndup(string, p - string);

    ++p;
    char type;
    // Without a letter the type follows directly, as in "i:1", which means a local variable.
    if (is_type_start(*p))
      type = 'l';
    else if (*p == '\0')
    {
      bad_stab(string);
      return false;
    }
    else
      type = *p++;

    debug_type dtype;
    debug_type *slot;
    switch (type)
    {
    case 'c':
      if (*p != '=')
      {
        bad_stab(string);
        return false;
      }
      ++p;
      switch (*p++)
      {
      case 'r':
        if (!debug_record_float_const(dhandle, name, strtod(p, NULL)))
          return false;
        break;
      case 'i':
        if (!debug_record_int_const(dhandle, name, atoi(p)))
          return false;
        break;
      case 'e':
        dtype = parse_type(NULL, &p, NULL, pend);
        if (dtype == NULL)
          return false;
        if (*p != ',')
        {
          bad_stab(string);
          return false;
        }
        if (!debug_record_typed_const(dhandle, name, dtype, atoi(p + 1)))
          return false;
        break;
      default:
        bad_stab(string);
        return false;
      }
      break;

    case 'C':
      dtype = parse_type(NULL, &p, NULL, pend);
      if (dtype == NULL)
        return false;
      if (!debug_record_label(dhandle, name, dtype, value))
        return false;
      break;

    case 'f':
    case 'F':
      dtype = parse_type(NULL, &p, NULL, pend);
      if (dtype == NULL)
        return false;
      if (!debug_record_function(dhandle, name, dtype, type == 'F', value))
        return false;
      // The types behind the return type belong to enclosing scope or argument information. Their
      // results are dropped, but parsing them still records the type numbers they define, which
      // later entries may use.
      while (*p == ';')
      {
        ++p;
        if (parse_type(NULL, &p, NULL, pend) == NULL)
          return false;
      }
      break;

    case 'G':
      dtype = parse_type(NULL, &p, NULL, pend);
      if (dtype == NULL)
        return false;
      // The address of a global is looked up by name in the object's symbol table; the entry's own
      // value serves when there is no such symbol.
      if (!record_variable(name, dtype, DEBUG_GLOBAL,
                           name != NULL ? global_address(info, name, value)
                                        : value))
        return false;
      break;

    case 'p':
      // "pF" is a function passed as a parameter; the type read is its return type, and the
      // parameter becomes a pointer to that function.
      if (*p == 'F')
      {
        ++p;
        dtype = parse_type(NULL, &p, NULL, pend);
        if (dtype == NULL)
          return false;
        dtype = debug_make_pointer_type(
          dhandle, debug_make_function_type(dhandle, dtype, NULL, false));
      }
      else
        dtype = parse_type(NULL, &p, NULL, pend);
      if (dtype == NULL)
        return false;
      if (!debug_record_parameter(dhandle, name, dtype, DEBUG_PARM_STACK,
                                  value))
        return false;
      break;

    case 'P':
      if (stabtype == N_FUN)
      {
        // A prototype: only its argument types are parsed.
        while (*p == ';')
        {
          ++p;
          if (parse_type(NULL, &p, NULL, pend) == NULL)
            return false;
        }
        break;
      }
      /* Fall through. */
    case 'R':
      dtype = parse_type(NULL, &p, NULL, pend);
      if (dtype == NULL)
        return false;
      if (!debug_record_parameter(dhandle, name, dtype, DEBUG_PARM_REG, value))
        return false;
      break;

    case 'r':
      dtype = parse_type(NULL, &p, NULL, pend);
      if (dtype == NULL)
        return false;
      if (!record_variable(name, dtype, DEBUG_REGISTER, value))
        return false;
      break;

    case 'S':
      dtype = parse_type(NULL, &p, NULL, pend);
      if (dtype == NULL)
        return false;
      if (!record_variable(name, dtype, DEBUG_STATIC, value))
        return false;
      break;

    case 't':
      // The name is passed down because parse_range tells the long long types apart by it, and the
      // slot comes back so that the named type can replace the unnamed one.
      dtype = parse_type(name, &p, &slot, pend);
      if (dtype == NULL)
        return false;
      if (name == NULL)
        return true;
      dtype = debug_name_type(dhandle, name, dtype);
      if (dtype == NULL)
        return false;
      // From here on, references by number give the named type. Without this they would still
      // reach the unnamed type that parse_type stored.
      if (slot != NULL)
        *slot = dtype;
      break;

    case 'T':
    {
      bool synonym = false;
      if (*p == 't')
      {
        synonym = true;
        ++p;
      }
      dtype = parse_type(name, &p, &slot, pend);
      if (dtype == NULL)
        return false;
      if (name == NULL)
        return true;
      // Copied before anything else can parse a type and clear the flag.
      bool self_crossref = info->self_crossref;
      dtype = debug_tag_type(dhandle, name, dtype);
      if (dtype == NULL)
        return false;
      if (slot != NULL)
        *slot = dtype;
      // A real definition fills the slot of a waiting tag, which resolves all earlier uses, and
      // unlinks it so that finish_stab does not declare it undefined. A tag that merely refers to
      // itself defines nothing, and storing it would make the indirect type point at itself.
      if (!self_crossref)
      {
        for (stab_tag **pst = &info->tags; *pst != NULL; pst = &(*pst)->next)
          if ((*pst)->name[0] == name[0] && strcmp((*pst)->name, name) == 0)
          {
            (*pst)->slot = dtype;
            *pst = (*pst)->next;
            break;
          }
      }
      // "Tt" defines a tag and a typedef of the same name at once, so the slot is replaced a
      // second time, now with the typedef.
      if (synonym)
      {
        dtype = debug_name_type(dhandle, name, dtype);
        if (dtype == NULL)
          return false;
        if (slot != NULL)
          *slot = dtype;
      }
      break;
    }

    case 'V':
      dtype = parse_type(NULL, &p, NULL, pend);
      if (dtype == NULL)
        return false;
      if (!record_variable(name, dtype, DEBUG_LOCAL_STATIC, value))
        return false;
      break;

    case 'v':
      dtype = parse_type(NULL, &p, NULL, pend);
      if (dtype == NULL)
        return false;
      if (!debug_record_parameter(dhandle, name, dtype, DEBUG_PARM_REFERENCE,
                                  value))
        return false;
      break;

    case 'a':
      dtype = parse_type(NULL, &p, NULL, pend);
      if (dtype == NULL)
        return false;
      if (!debug_record_parameter(dhandle, name, dtype, DEBUG_PARM_REF_REG,
                                  value))
        return false;
      break;

    case 'X':
    case 'l':
    case 's':
      dtype = parse_type(NULL, &p, NULL, pend);
      if (dtype == NULL)
        return false;
      if (!record_variable(name, dtype, DEBUG_LOCAL, value))
        return false;
      break;

    case 'Y':
      if (*p != ';' && p[0] != '\0' && p[1] == 'n' && p[2] == '0')
      {
        const char *semi = strchr(p, ';');
        p = semi != NULL ? semi + 1 : p + strlen(p);
        break;
      }
      bad_stab(string);
      return false;

    default:
      bad_stab(string);
      return false;
    }
    return true;
  }

  // Makes room for file number 0 alone with no types yet, so the caller must have files set to 1
  // alongside it.
  stab_types **fresh_type_map()
  {
    return static_cast<stab_types **>(xcalloc(1, sizeof(stab_types *)));
  }

  /// Takes the next file number, with `chain` as its types.
  void add_file_number(stab_handle *info, stab_types *chain)
  {
    // The array may move, which does no harm: indirect types point into the tree nodes and not
    // into this array.
    info->file_types = static_cast<stab_types **>(
      xrealloc(info->file_types, (info->files + 1) * sizeof(stab_types *)));
    info->file_types[info->files] = chain;
    ++info->files;
  }

  // Closes the open function. Held variables go out first, while the function can still take them,
  // and the end address is then marked unknown for the next function.
  bool end_function(reader &r, bfd_vma addr)
  {
    if (!r.emit_pending_vars() || !debug_end_function(r.dhandle, addr))
      return false;
    r.info->within_function = false;
    r.info->function_end = vma_all_ones;
    return true;
  }
}

// Makes the handle that later calls need. The symbol array is kept by pointer, so the caller must
// keep it alive while entries are parsed. function_end has to be set by hand because its "unknown"
// value is not zero.
void *start_stab(void *, bfd *abfd, bool sections, asymbol **syms,
                 long symcount)
{
  stab_handle *ret = debug_xzalloc<stab_handle>();
  ret->abfd = abfd;
  ret->sections = sections;
  ret->syms = syms;
  ret->symcount = symcount;
  ret->files = 1;
  ret->file_types = fresh_type_map();
  ret->function_end = vma_all_ones;
  return ret;
}

// To be called once after the last entry. A function still open is closed at the best known end,
// which may be vma_all_ones. Tags that no entry defined then get an undefined type of their kind,
// or a structure when the kind was not known, so that indirect types referring to them resolve.
bool finish_stab(void *dhandle, void *handle)
{
  stab_handle *info = static_cast<stab_handle *>(handle);
  reader r{dhandle, info};
  if (info->within_function && !end_function(r, info->function_end))
    return false;
  for (stab_tag *st = info->tags; st != NULL; st = st->next)
  {
    enum debug_type_kind kind = st->kind;
    if (kind == DEBUG_KIND_ILLEGAL)
      kind = DEBUG_KIND_STRUCT;
    st->slot = debug_make_undefined_tagged_type(dhandle, st->name, kind);
    if (st->slot == NULL)
      return false;
  }
  return true;
}

bool parse_stab(void *dhandle, void *handle, int type, int desc, bfd_vma value,
                const char *string)
{
  stab_handle *info = static_cast<stab_handle *>(handle);
  reader r{dhandle, info};

  // A source name may be spread over several N_SO entries with the same value, such as a directory
  // and then a file. It is complete once another kind of entry, an empty N_SO or another value
  // arrives; only then is the model told, and the state of the previous source file reset.
  if (info->so_string != NULL
      && (type != N_SO || *string == '\0' || value != info->so_value))
  {
    if (!debug_set_filename(dhandle, info->so_string))
      return false;
    info->main_filename = info->so_string;
    info->gcc_compiled = 0;
    info->n_opt_found = false;
    if (!info->sections)
      info->file_start_offset = info->so_value;
    // The old map stays: indirect types point into it.
    info->files = 1;
    info->file_types = fresh_type_map();
    info->so_string = NULL;
  }

  switch (type)
  {
  case 0x0c:
  case 0x1e:
  case 0x1f:
  case 0x2a:
  case 0x38:
  case 0x62:
    break;

  case N_LBRAC:
  case N_RBRAC:
  {
    // In files that carry an N_OPT entry without being a gcc marker, blocks with a desc of 1 are
    // an extra outer level and are left out at both ends.
    if (info->n_opt_found && desc == 1)
      break;
    if (!info->within_function)
    {
      fprintf(stderr, _("N_LBRAC not within function\n"));
      return false;
    }
    bfd_vma addr = value + info->file_start_offset
                   + info->function_start_offset;
    if (type == N_LBRAC)
    {
      // The block is opened first, so that the variables written ahead of it are recorded inside
      // it.
      if (!debug_start_block(dhandle, addr) || !r.emit_pending_vars())
        return false;
      ++info->block_depth;
    }
    else
    {
      // The depth is checked first: the model would otherwise refuse to
      // close the function's own block and the count never go below 0.
      if (!r.emit_pending_vars())
        return false;
      --info->block_depth;
      if (info->block_depth < 0)
      {
        fprintf(stderr, _("Too many N_RBRACs\n"));
        return false;
      }
      if (!debug_end_block(dhandle, addr))
        return false;
    }
    break;
  }

  case N_SO:
    if (info->within_function)
    {
      // The function ends at this entry's address, unless an earlier symbol after its start gave a
      // lower end. An empty name marks the end of the source file, and its value is taken as it
      // is.
      bfd_vma endval = value;
      if (*string != '\0' && info->function_end != vma_all_ones
          && info->function_end < endval)
        endval = info->function_end;
      if (!end_function(r, endval))
        return false;
    }
    if (*string == '\0')
      return true;
    if (info->so_string == NULL)
      info->so_string = xstrdup(string);
    else if (*string == '/')
      info->so_string = xstrdup(string);
    else
      info->so_string = concat(info->so_string, string, (const char *)NULL);
    info->so_value = value;
    break;

  case N_SOL:
    if (!debug_start_source(dhandle, xstrdup(string)))
      return false;
    break;

  case N_BINCL:
  {
    bincl_file *n = debug_xzalloc<bincl_file>();
    n->next = info->bincl_list;
    n->next_stack = info->bincl_stack;
    n->name = xstrdup(string);
    n->hash = value;
    // The include takes the next free file number, which add_file_number hands out just below;
    // type numbers such as "(1,5)" count includes in this order.
    n->file = info->files;
    info->bincl_list = n;
    info->bincl_stack = n;
    add_file_number(info, NULL);
    if (!debug_start_source(dhandle, n->name))
      return false;
    break;
  }

  case N_EINCL:
  {
    bincl_file *o = info->bincl_stack;
    // An include opened before a new source file began has no types left.
    if (o == NULL || o->file >= info->files)
      return false;
    // Keeps the tree for a later N_EXCL of the same header. The source then goes back to the
    // enclosing include, or to the main file when none is open.
    o->file_types = info->file_types[o->file];
    info->bincl_stack = o->next_stack;
    const char *name = info->bincl_stack != NULL ? info->bincl_stack->name
                                                 : info->main_filename;
    if (!debug_start_source(dhandle, name))
      return false;
    break;
  }

  // An include whose types were written out earlier and are left out here. It still uses up a file
  // number, or all later ones would be off by one, and that number shares the earlier tree. When
  // no match is found a warning is given and the number starts with no types.
  case N_EXCL:
  {
    stab_types *chain = NULL;
    bool found = false;
    for (bincl_file *l = info->bincl_list; l != NULL; l = l->next)
      if (l->hash == value && strcmp(l->name, string) == 0)
      {
        chain = l->file_types;
        found = true;
        break;
      }
    if (!found)
      warn_stab(string, _("Undefined N_EXCL"));
    add_file_number(info, chain);
    break;
  }

  case N_SLINE:
    if (!debug_record_line(dhandle, desc,
                           value + (info->within_function
                                      ? info->function_start_offset
                                      : 0)))
      return false;
    break;

  case N_BCOMM:
    if (!debug_start_common_block(dhandle, string))
      return false;
    break;

  case N_ECOMM:
    if (!debug_end_common_block(dhandle, string))
      return false;
    break;

  case N_FUN:
    // An empty N_FUN marks the end of a function. With sections set, its value is the function's
    // length, so the start is added: start 0x100 and value 0x20 end the function at 0x120.
    if (*string == '\0')
    {
      if (info->within_function)
      {
        if (info->sections)
          value += info->function_start_offset;
        if (!end_function(r, value))
          return false;
      }
      break;
    }
    // A named N_FUN may be a new function or some other symbol in the code, so it cannot close the
    // open one yet. Its address is kept as a possible end, the lowest one winning, and closing is
    // left to the code below and to later entries.
    if (info->within_function
        && (info->function_end == vma_all_ones || value < info->function_end))
      info->function_end = value;
    /* Fall through. */
  default:
  {
    const char *colon = strchr(string, ':');
    // Letter 'f' or 'F' starts a new function, so one still open is closed first, at the lower of
    // this address and the end already known.
    if (colon != NULL && (colon[1] == 'f' || colon[1] == 'F'))
    {
      if (info->within_function)
      {
        bfd_vma endval = value;
        if (info->function_end != vma_all_ones && info->function_end < endval)
          endval = info->function_end;
        if (!end_function(r, endval))
          return false;
      }
      if (info->sections)
        info->function_start_offset = value;
      // Must be set before parse_string runs, so that later locals of this function are held back
      // for their blocks.
      info->within_function = true;
    }
    if (!r.parse_string(type, desc, value, string))
      return false;
    break;
  }

  case N_OPT:
    // The two gcc markers set gcc_compiled, and any other string only notes that some other
    // compiler left an option entry. Both are cleared when the next source file begins.
    if (strcmp(string, "gcc2_compiled.") == 0)
      info->gcc_compiled = 2;
    else if (strcmp(string, "gcc_compiled.") == 0)
      info->gcc_compiled = 1;
    else
      info->n_opt_found = true;
    break;
  }
  return true;
}
