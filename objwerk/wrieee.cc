// The IEEE-695 writer: the model walked into debug records stored as a
// ".debug" section of an output object.
#define HAVE_DECL_BASENAME 1
#include "bucomm.h"
#include "debug.h"
#include "ieee.h"

#include <libiberty.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Turns a stream of debug callbacks into IEEE-695 records and stores the bytes as a section of the
// output object. debug_write drives the ieee_fns table; type callbacks push and pop entries on a
// stack in the shared ieee_handle, and later callbacks consume those entries as fields, parameters
// or variables. Types, variables, C++ records and line numbers collect in separate buffers, which
// finish_compilation_unit closes and joins into data when the next unit starts or the walk ends.
// Closing passes then add tags left undefined, put global types in front and add blocks for
// section space outside the units' ranges.
extern "C" int filename_cmp(const char *s1, const char *s2);

namespace
{
  // Doubles as a "no address" mark, which add_range refuses and finish_compilation_unit passes to
  // flush the last line record, and as the argument count of a function whose arguments are
  // unknown.
  const bfd_vma vma_all_ones = (bfd_vma)-1;
  // Passed to define_named_type to ask for a fresh type index instead of one reserved earlier by a
  // tag reference.
  const unsigned int no_index = (unsigned int)-1;

  enum : unsigned char
  {
    NN = 0xf0,
    ATN1 = 0xf1,
    TY = 0xf2,
    BB = 0xf8,
    BE = 0xf9,
    ASN1 = 0xe2,
    VAR_I = 0xce
  };

  const char translator[] = "Ostrel recast";

  /// A list of output bytes; lists are spliced into one another.
  struct ieee_buflist
  {
    std::string b;
    bool empty() const { return b.empty(); }
    void clear() { b.clear(); }
    // Moves the bytes over and leaves the source empty. Emptiness is also how start_block_if_empty
    // tells that a block is not open, so a list that has been appended elsewhere counts as
    // unopened afterwards.
    void append(ieee_buflist &other)
    {
      b += other.b;
      other.b.clear();
    }
  };

  void write_byte(ieee_buflist &l, int c) { l.b += (char)c; }
  void write_2bytes(ieee_buflist &l, int v)
  {
    write_byte(l, (v >> 8) & 0xff);
    write_byte(l, v & 0xff);
  }
  void write_number(ieee_buflist &l, bfd_vma v) { ieee_write_number(l.b, v); }
  // A null name is written as an empty one. A name the encoder refuses is reported here, so
  // callers just pass the failure up; calls that ignore the result write fixed text or names for
  // which no failure is expected at that point.
  bool write_id(ieee_buflist &l, const char *s)
  {
    if (!ieee_write_id(l.b, s != NULL ? s : ""))
    {
      fprintf(stderr, _("IEEE string length overflow: %u\n"),
              (unsigned int)strlen(s));
      return false;
    }
    return true;
  }
  // One call counts as one record in the total given to write_misc_head, and so does one call of
  // write_atn65. Code that adds such a call to a C++ record must raise the matching count.
  void write_asn(ieee_buflist &l, unsigned int indx, bfd_vma val)
  {
    write_byte(l, ASN1);
    write_byte(l, VAR_I);
    write_number(l, indx);
    write_number(l, val);
  }
  bool write_atn65(ieee_buflist &l, unsigned int indx, const char *s)
  {
    write_byte(l, ATN1);
    write_byte(l, VAR_I);
    write_number(l, indx);
    write_number(l, 0);
    write_number(l, 65);
    return write_id(l, s);
  }
  /// NN with an empty name and the ATN head of a C++ misc record.
  void write_misc_head(ieee_buflist &l, unsigned int indx, unsigned int count)
  {
    write_byte(l, NN);
    write_number(l, indx);
    write_id(l, "");
    write_byte(l, ATN1);
    write_byte(l, VAR_I);
    write_number(l, indx);
    write_number(l, 0);
    write_number(l, 62);
    write_number(l, 80);
    // The count is written before the records it covers, so it must equal the number of write_asn
    // and write_atn65 calls that follow for this name. Where the total is not known in advance, as
    // for classes, the records are gathered in a side buffer first.
    write_number(l, count);
  }

  // C++ side of one class while its members arrive. The records gather in pmiscbuf with pmisccount
  // kept in step, because their head needs the final count; ieee_end_class_type then writes head,
  // records and refs to the unit's cxx list.
  struct ieee_type_class
  {
    unsigned int indx = 0;
    ieee_buflist pmiscbuf;
    unsigned int pmisccount = 0;
    const char *vclass = NULL;
    bool ownvptr = false;
    // Largest virtual offset seen among the method variants; written in the closing 'z' record.
    bfd_vma voffset = 0;
    const char *method = NULL;
    // Complete records, heads included, for members of reference type. They are kept apart because
    // they are not part of the count in the class's own head.
    ieee_buflist refs;
  };

  // One entry of the type stack: the index by which records refer to the type, plus what the next
  // callback needs to know about it. Entries are also copied into the typedef and tag tables, so a
  // later reference by name pushes an equal entry.
  struct ieee_write_type
  {
    unsigned int indx = 0;
    unsigned int size = 0;
    const char *name = NULL;
    // A function type's record, held back until the type is used. pop_type writes it out, while
    // pop_unused_type drops it with the entry.
    ieee_buflist fndef;
    // The struct or union record under construction. It stays out of the type block until the end
    // callback because field types may write their own records to that block meanwhile, which
    // would otherwise land in the middle of this one.
    ieee_buflist strdef;
    // Points into ieee_handle::classes, which owns the object. Copies of the entry, such as the
    // one a typedef keeps, share the same class record.
    ieee_type_class *classdef = NULL;
    bool unsignedp = false;
    bool referencep = false;
    // Selects the unit's own type block instead of the global one. It is set when a name is
    // already taken globally by a different type, and it spreads to types built from a local one.
    bool localp = false;
    // Set for a repeated definition of a global tag. The entry is still pushed so that the
    // callbacks stay balanced, but its fields and its record are discarded.
    bool ignorep = false;
  };

  struct ieee_name_type
  {
    unsigned int id;
    ieee_write_type type;
    // DEBUG_KIND_ILLEGAL means the tag has been defined. Another value is the kind given when the
    // tag was merely referenced, and it makes write_undefined_tags emit an empty type if no
    // definition follows.
    enum debug_type_kind kind;
  };

  // An enum known by index, either defined or merely reserved by a reference. The tag, names and
  // vals pointers are stored as given, not copied, so the arrays have to stay alive until writing
  // ends.
  struct ieee_defined_enum
  {
    unsigned int indx;
    bool defined;
    const char *tag;
    const char **names;
    bfd_signed_vma *vals;
  };

  struct ieee_modified_array_type
  {
    unsigned int indx;
    bfd_signed_vma low, high;
  };

  // Types already derived from one base type, so that a second "pointer to T" or "const T" reuses
  // the first index instead of writing another record. Zero means none yet. Local types are
  // neither looked up nor stored here.
  struct ieee_modified_type
  {
    unsigned int pointer = 0;
    unsigned int function = 0;
    unsigned int const_qualified = 0;
    unsigned int volatile_qualified = 0;
    std::vector<ieee_modified_array_type> arrays;
  };

  struct ieee_pending_parm
  {
    const char *name;
    unsigned int type;
    bool referencep;
    enum debug_parm_kind kind;
    bfd_vma val;
  };

  struct ieee_range
  {
    bfd_vma low, high;
  };

  struct ieee_handle
  {
    bfd *abfd = NULL;
    bool error = false;
    const char *filename = NULL;
    std::string modname;
    ieee_buflist global_types, data, types, vars, cxx, linenos;
    std::list<ieee_range> ranges, global_ranges;
    // Start addresses of the open blocks, innermost last. ieee_end_block pops one and turns it
    // into a range.
    std::vector<bfd_vma> pending_ranges;
    // A deque keeps references to entries valid while others are pushed.
    std::deque<ieee_write_type> type_stack;
    // Next free type index. Starting at 256 keeps clear of the built-in indexes below 32 and of
    // their pointer types, which ieee_pointer_type forms by adding 32.
    unsigned int type_indx = 256;
    unsigned int name_indx = 32;
    // Newest entry last.
    std::map<std::string, std::vector<ieee_name_type>> typedefs, tags;
    std::vector<ieee_defined_enum> enums;
    std::vector<ieee_modified_type> modified;
    // Indexes of the complex types once written, or zero before that.
    unsigned int complex_float_index = 0, complex_double_index = 0;
    // Class records under construction, owned here.
    std::vector<std::unique_ptr<ieee_type_class>> classes;
    // Zero outside a function, 1 between the function's start and its body or after the body has
    // ended, and higher inside blocks. Parameters and the function's end are accepted at 1.
    unsigned int block_depth = 0;
    const char *fnname = NULL;
    ieee_buflist fntype, fnargs;
    unsigned int fnargcount = 0;
    // Parameters wait here because the function's block header is still lacking its address when
    // they arrive; ieee_start_block supplies it and then writes them as variables.
    std::vector<ieee_pending_parm> pending_parms;
    const char *lineno_filename = NULL;
    unsigned int lineno_name_indx = 0;
    // The latest line record, not yet written. ieee_lineno holds it until a record with another
    // address shows that it is final.
    const char *pending_lineno_filename = NULL;
    unsigned long pending_lineno = 0;
    bfd_vma pending_lineno_addr = 0;
    // Highest block end seen so far, one past the last address. It gives the extent of the
    // __XRYCPP block.
    bfd_vma highaddr = 0;
  };

  ieee_handle *H(void *p) { return static_cast<ieee_handle *>(p); }

  // Used when callbacks arrive in an order the writer cannot represent, which is a programming
  // error and ends the program. Data that merely does not fit the format is reported by returning
  // false instead.
  [[noreturn]] void order_fault(const char *what)
  {
    fprintf(stderr, "IEEE writer: %s\n", what);
    abort();
  }
  void require(bool cond, const char *what)
  {
    if (!cond)
      order_fault(what);
  }

  ieee_write_type &top(ieee_handle *info)
  {
    require(!info->type_stack.empty(), "empty type stack");
    return info->type_stack.back();
  }

  // Opens a block lazily: an empty list means that the header has not been written, so repeated
  // calls add nothing. This holds as long as the first bytes put in such a list come from here.
  void start_block_if_empty(ieee_buflist &l, int kind, const char *name)
  {
    if (!l.empty())
      return;
    write_byte(l, BB);
    write_byte(l, kind);
    write_number(l, 0);
    write_id(l, name);
  }

  // Local types go to the module's own block of kind 1 and global ones to a shared block of kind
  // 2. The returned reference names a member of the handle, so it stays valid while types are
  // pushed and popped.
  ieee_buflist &type_block(ieee_handle *info, bool localp)
  {
    if (localp)
    {
      start_block_if_empty(info->types, 1, info->modname.c_str());
      return info->types;
    }
    start_block_if_empty(info->global_types, 2, "");
    return info->global_types;
  }

  void push_type(ieee_handle *info, unsigned int indx, unsigned int size,
                 bool unsignedp, bool localp)
  {
    ieee_write_type t;
    t.indx = indx;
    t.size = size;
    t.unsignedp = unsignedp;
    t.localp = localp;
    info->type_stack.push_back(std::move(t));
  }

  unsigned int pop_type_used(ieee_handle *info, bool used)
  {
    ieee_write_type &t = top(info);
    // Saved first, because popping destroys the entry that t refers to.
    unsigned int indx = t.indx;
    if (used && !t.fndef.empty())
      type_block(info, t.localp).append(t.fndef);
    info->type_stack.pop_back();
    return indx;
  }
  unsigned int pop_type(ieee_handle *info) { return pop_type_used(info, true); }
  void pop_unused_type(ieee_handle *info) { pop_type_used(info, false); }

  /// Starts a TY record for a new or reserved type index and pushes the
  /// type; the caller writes the type code and its operands into the
  /// returned list.
  ieee_buflist &define_named_type(ieee_handle *info, const char *name,
                                  unsigned int indx, unsigned int size,
                                  bool unsignedp, bool localp,
                                  ieee_buflist *list)
  {
    if (indx == no_index)
      indx = info->type_indx++;
    // The name index is taken even for an unnamed type, since the TY record refers back to the NN
    // record through it.
    unsigned int name_indx = info->name_indx++;
    // A caller passes its own list when the record must be held back, as for functions and
    // structs. In that case no type block is opened here.
    ieee_buflist &l = list != NULL ? *list : type_block(info, localp);
    push_type(info, indx, size, unsignedp, localp);
    write_byte(l, NN);
    write_number(l, name_indx);
    write_id(l, name);
    write_byte(l, TY);
    write_number(l, indx);
    write_byte(l, VAR_I);
    write_number(l, name_indx);
    return l;
  }

  ieee_buflist &define_type(ieee_handle *info, unsigned int size,
                            bool unsignedp, bool localp)
  {
    return define_named_type(info, NULL, no_index, size, unsignedp, localp,
                             NULL);
  }

  // Grows the table by doubling until the index fits: index 300 on an empty table goes through 16,
  // 32, 64, 128 and 256 to 512 entries. A growing call moves the entries, so the returned
  // reference must not be kept across another call.
  ieee_modified_type &modified_type(ieee_handle *info, unsigned int indx)
  {
    if (indx >= info->modified.size())
    {
      size_t n = info->modified.empty() ? 16 : info->modified.size();
      while (n <= indx)
        n *= 2;
      info->modified.resize(n);
    }
    return info->modified[indx];
  }

  // Address ranges.

  void add_range(ieee_handle *info, bool global, bfd_vma low, bfd_vma high)
  {
    // Empty ranges and ranges with an unknown end are dropped.
    if (low == high || low == vma_all_ones || high == vma_all_ones)
      return;
    std::list<ieee_range> &l = global ? info->global_ranges : info->ranges;
    for (auto it = l.begin(); it != l.end(); ++it)
    {
      // Skips ranges wholly below or above the new one. Ranges that merely touch pass this test
      // and are joined, so 0x100-0x200 and 0x200-0x280 become 0x100-0x280.
      if (it->high < low || it->low > high)
        continue;
      if (low < it->low)
        it->low = low;
      if (high > it->high)
        it->high = high;
      // The widened range may now reach its successors, so these are absorbed until a gap appears.
      // This keeps the list sorted and disjoint, which the loops over it rely on to stop early and
      // to look at the next range alone.
      auto next = std::next(it);
      while (next != l.end() && next->low <= it->high)
      {
        if (next->high > it->high)
          it->high = next->high;
        next = l.erase(next);
      }
      return;
    }
    auto it = l.begin();
    while (it != l.end() && it->low <= high)
      ++it;
    l.insert(it, ieee_range{low, high});
  }

  int section_type(asection *s)
  {
    if ((s->flags & SEC_CODE) != 0)
      return 1;
    if ((s->flags & SEC_READONLY) != 0)
      return 3;
    return 2;
  }

  void write_bb11(ieee_buflist &l, asection *s, bfd_vma low, bfd_vma high)
  {
    write_byte(l, BB);
    write_byte(l, 11);
    write_number(l, 0);
    write_id(l, "");
    write_number(l, section_type(s));
    write_number(l, s->index + 1);
    write_number(l, low);
    write_byte(l, BE);
    write_number(l, high - low);
  }

  // Takes the base name and cuts it at the last dot: "src/lex.tab.c" gives "lex.tab". A name
  // without a dot is kept whole.
  std::string module_name(const char *filename)
  {
    std::string m = lbasename(filename);
    size_t dot = m.rfind('.');
    if (dot != std::string::npos)
      m.erase(dot);
    return m;
  }

  void start_bb10(ieee_buflist &l, const std::string &name)
  {
    write_byte(l, BB);
    write_byte(l, 10);
    write_number(l, 0);
    write_id(l, name.c_str());
    write_id(l, "");
    write_number(l, 0);
    write_id(l, translator);
  }

  bool ieee_lineno(void *, const char *, unsigned long, bfd_vma);

  // Closes the unit's open blocks and appends them to data as types, variables, line numbers and
  // then the list of address ranges. A new unit or the final pass calls it while info->filename is
  // still set, and clearing that name marks the unit as done.
  bool finish_compilation_unit(ieee_handle *info)
  {
    if (!info->types.empty())
      write_byte(info->types, BE);
    // The C++ records go inside the variables block as the body of a made-up static function, so
    // this must happen before the BE that closes that block.
    if (!info->cxx.empty())
    {
      start_block_if_empty(info->vars, 3, info->modname.c_str());
      write_byte(info->vars, BB);
      write_byte(info->vars, 6);
      write_number(info->vars, 0);
      write_id(info->vars, "__XRYCPP");
      write_number(info->vars, 0);
      write_number(info->vars, 0);
      write_number(info->vars, info->highaddr - 1);
      info->vars.append(info->cxx);
      write_byte(info->vars, BE);
      write_number(info->vars, info->highaddr - 1);
    }
    if (!info->vars.empty())
      write_byte(info->vars, BE);
    // One line record may still be held back. Passing an address that differs from the pending one
    // makes ieee_lineno write it and leaves nothing pending.
    if (info->pending_lineno_filename != NULL
        && !ieee_lineno(info, NULL, 0, vma_all_ones))
      return false;
    if (!info->linenos.empty())
    {
      write_byte(info->linenos, BE);
      // When the last line record belongs to an included file, that file's nested block is open as
      // well as the unit's, so two BE bytes are needed.
      if (filename_cmp(info->lineno_filename, info->filename) != 0)
        write_byte(info->linenos, BE);
    }
    info->data.append(info->types);
    info->data.append(info->vars);
    info->data.append(info->linenos);

    start_bb10(info->data, info->modname);
    for (auto it = info->ranges.begin(); it != info->ranges.end(); ++it)
    {
      asection *s;
      // A range must lie wholly inside one section to be described; otherwise it is skipped.
      for (s = info->abfd->sections; s != NULL; s = s->next)
        if (s->vma <= it->low && it->high <= s->vma + bfd_section_size(s))
          break;
      if (s == NULL)
        continue;
      bfd_vma low = it->low, high = it->high;
      while (std::next(it) != info->ranges.end())
      {
        auto next = std::next(it);
        // Joins neighbours in the same section across gaps of up to 0x1000 bytes to keep the list
        // short. For instance 0x100-0x200 and 0x900-0xa00 are written as one block of 0x900 bytes
        // starting at 0x100.
        if (next->low > high + 0x1000
            || next->high > s->vma + bfd_section_size(s))
          break;
        high = next->high;
        it = next;
      }
      write_bb11(info->data, s, low, high);
      // The joined range is recorded, gaps included, so that add_bb11_blocks does not describe the
      // same space again.
      add_range(info, true, low, high);
    }
    write_byte(info->data, BE);
    info->filename = NULL;
    return true;
  }

  // Compilation units.

  bool ieee_start_compilation_unit(void *p, const char *filename)
  {
    ieee_handle *info = H(p);
    if (info->filename != NULL && !finish_compilation_unit(info))
      return false;
    info->filename = filename;
    info->modname = module_name(filename);
    info->types.clear();
    info->vars.clear();
    info->cxx.clear();
    info->linenos.clear();
    info->ranges.clear();
    info->lineno_filename = NULL;
    info->pending_lineno_filename = NULL;
    start_block_if_empty(info->types, 1, info->modname.c_str());
    ++info->name_indx;
    start_block_if_empty(info->vars, 3, info->modname.c_str());
    return true;
  }

  bool ieee_start_source(void *, const char *) { return true; }

  // Simple types.

  bool ieee_empty_type(void *p)
  {
    push_type(H(p), 0, 0, false, false);
    return true;
  }

  bool ieee_void_type(void *p)
  {
    push_type(H(p), 1, 0, false, false);
    return true;
  }

  // Integer types have fixed indexes and need no record. The signed index is even and the unsigned
  // one follows it, so an unsigned 4-byte integer is 6 + 1 = 7.
  bool ieee_int_type(void *p, unsigned int size, bool unsignedp)
  {
    unsigned int indx;
    switch (size)
    {
    case 1: indx = 2; break;
    case 2: indx = 4; break;
    case 4: indx = 6; break;
    case 8: indx = 8; break;
    default:
      fprintf(stderr, _("IEEE unsupported integer type size %u\n"), size);
      return false;
    }
    if (unsignedp)
      ++indx;
    push_type(H(p), indx, size, unsignedp, false);
    return true;
  }

  bool ieee_float_type(void *p, unsigned int size)
  {
    unsigned int indx;
    switch (size)
    {
    case 4: indx = 10; break;
    case 8: indx = 11; break;
    case 12: indx = 12; break;
    case 16: indx = 13; break;
    default:
      fprintf(stderr, _("IEEE unsupported float type size %u\n"), size);
      return false;
    }
    push_type(H(p), indx, size, false, false);
    return true;
  }

  // Complex types have no fixed index, so the first use writes a record and later uses push the
  // remembered index. Sizes 8, 12 and 16 share one record; the size is that of one part, hence the
  // doubling.
  bool ieee_complex_type(void *p, unsigned int size)
  {
    ieee_handle *info = H(p);
    unsigned int *cache;
    char code;
    switch (size)
    {
    case 4:
      cache = &info->complex_float_index;
      code = 'c';
      break;
    case 8:
    case 12:
    case 16:
      cache = &info->complex_double_index;
      code = 'd';
      break;
    default:
      fprintf(stderr, _("IEEE unsupported complex type size %u\n"), size);
      return false;
    }
    if (*cache != 0)
    {
      push_type(info, *cache, size * 2, false, false);
      return true;
    }
    ieee_buflist &l = define_named_type(info, NULL, no_index, size * 2, false,
                                        false, NULL);
    write_byte(l, code);
    write_id(l, "");
    *cache = top(info).indx;
    return true;
  }

  bool ieee_bool_type(void *p, unsigned int size)
  {
    return ieee_int_type(p, size, true);
  }

  // Compares names and values pairwise up to the null that ends the names. Both lists have to end
  // together, so a list that is a prefix of the other does not match.
  bool same_enum(const ieee_defined_enum &e, const char **names,
                 bfd_signed_vma *vals)
  {
    if (names == NULL || e.names == NULL)
      return names == NULL && e.names == NULL;
    size_t i = 0;
    for (; names[i] != NULL && e.names[i] != NULL; i++)
      if (strcmp(names[i], e.names[i]) != 0 || vals[i] != e.vals[i])
        return false;
    return names[i] == NULL && e.names[i] == NULL;
  }

  bool same_tag(const char *a, const char *b)
  {
    return a == NULL || b == NULL ? a == b : strcmp(a, b) == 0;
  }

  // Settles whether the enum is new. A reserved entry lends its index to this definition, an
  // identical earlier definition is reused without a record, and a named enum that differs from an
  // earlier one under the same tag becomes local.
  bool ieee_enum_type(void *p, const char *tag, const char **names,
                      bfd_signed_vma *vals)
  {
    ieee_handle *info = H(p);
    bool localp = false;
    unsigned int indx = no_index;
    ieee_defined_enum *reserved = NULL;
    for (ieee_defined_enum &e : info->enums)
    {
      if (!same_tag(tag, e.tag))
        continue;
      if (!e.defined)
      {
        reserved = &e;
        indx = e.indx;
        localp = false;
        break;
      }
      if (same_enum(e, names, vals))
      {
        push_type(info, e.indx, 0, true, false);
        return true;
      }
      if (tag != NULL)
        localp = true;
    }
    ieee_buflist &l = define_named_type(info, tag, indx, 0, true, localp,
                                        NULL);
    // The short 'E' form implies the values 0, 1, 2 and so on, so {A=0, B=1} can use it while
    // {A=1, B=2} needs the 'N' form with explicit values. Without names the flag stays true, which
    // keeps the 'N' loop from reading a null list.
    bool simple = true;
    if (names != NULL)
      for (size_t i = 0; names[i] != NULL; i++)
        if (vals[i] != (bfd_signed_vma)i)
        {
          simple = false;
          break;
        }
    if (simple)
    {
      write_byte(l, 'E');
      write_number(l, 4);
      if (names != NULL)
        for (size_t i = 0; names[i] != NULL; i++)
          if (!write_id(l, names[i]))
            return false;
    }
    else
    {
      write_byte(l, 'N');
      for (size_t i = 0; names[i] != NULL; i++)
      {
        if (!write_id(l, names[i]))
          return false;
        write_number(l, vals[i]);
      }
    }
    // Local enums are not remembered, so the table keeps describing the global definition of the
    // tag.
    if (!localp)
    {
      if (reserved == NULL)
      {
        info->enums.push_back(ieee_defined_enum{});
        reserved = &info->enums.back();
        reserved->tag = tag;
      }
      reserved->indx = top(info).indx;
      reserved->names = names;
      reserved->vals = vals;
      reserved->defined = true;
    }
    return true;
  }

  // Derived types.

  bool ieee_pointer_type(void *p)
  {
    ieee_handle *info = H(p);
    bool localp = top(info).localp;
    unsigned int indx = pop_type(info);
    // Built-in types have ready-made pointer types 32 places higher: pointer to void is 1 + 32 =
    // 33. No record is needed for them.
    if (indx < 32)
    {
      push_type(info, indx + 32, 0, true, false);
      return true;
    }
    if (!localp && modified_type(info, indx).pointer != 0)
    {
      push_type(info, modified_type(info, indx).pointer, 4, true, false);
      return true;
    }
    ieee_buflist &l = define_type(info, 4, true, localp);
    write_byte(l, 'P');
    write_number(l, indx);
    if (!localp)
      modified_type(info, indx).pointer = top(info).indx;
    return true;
  }

  // Written as a plain pointer. The flag on the stack entry is what later makes fields, variables
  // and functions add the 'R' record that marks a reference.
  bool ieee_reference_type(void *p)
  {
    if (!ieee_pointer_type(p))
      return false;
    top(H(p)).referencep = true;
    return true;
  }

  // Pops the arguments and then the return type, and pushes a function type whose record stays in
  // the entry until it is used. A negative argcount means that the arguments are unknown.
  bool function_type(ieee_handle *info, int argcount, bool varargs)
  {
    bool localp = false;
    std::vector<unsigned int> args;
    if (argcount > 0)
    {
      args.resize(argcount);
      // The last argument is on top of the stack, so the list is filled from the end to restore
      // the declared order.
      for (int i = argcount - 1; i >= 0; i--)
      {
        localp |= top(info).localp;
        args[i] = pop_type(info);
      }
    }
    else if (argcount < 0)
      varargs = false;
    localp |= top(info).localp;
    unsigned int retindx = pop_type(info);
    // The cache is keyed by return type alone, so it can serve just the functions whose arguments
    // are unknown; known argument lists would make different types look equal.
    if (argcount < 0 && !localp
        && modified_type(info, retindx).function != 0)
    {
      push_type(info, modified_type(info, retindx).function, 0, true, false);
      return true;
    }
    ieee_buflist fndef;
    define_named_type(info, NULL, no_index, 0, true, localp, &fndef);
    write_byte(fndef, 'x');
    write_number(fndef, 65);
    write_number(fndef, 0);
    write_number(fndef, 0);
    write_number(fndef, retindx);
    if (argcount < 0)
      write_number(fndef, vma_all_ones);
    else
      write_number(fndef, (bfd_vma)argcount + (varargs ? 1 : 0));
    for (unsigned int a : args)
      write_number(fndef, a);
    // A variable argument list appears as one more argument, of type 33 (pointer to void), and is
    // included in the count above: two named arguments and "..." give 3.
    if (varargs)
      write_number(fndef, 33);
    write_number(fndef, 0);
    top(info).fndef = std::move(fndef);
    if (argcount < 0 && !localp)
      modified_type(info, retindx).function = top(info).indx;
    return true;
  }

  bool ieee_function_type(void *p, int argcount, bool varargs)
  {
    return function_type(H(p), argcount, varargs);
  }

  bool ieee_range_type(void *p, bfd_signed_vma low, bfd_signed_vma high)
  {
    ieee_handle *info = H(p);
    ieee_write_type &b = top(info);
    // These values are copied because the pop ends the life of the entry b refers to. The base
    // type's index is not needed, as the range record holds bounds, signedness and size.
    unsigned int size = b.size;
    bool unsignedp = b.unsignedp, localp = b.localp;
    pop_unused_type(info);
    ieee_buflist &l = define_type(info, size, unsignedp, localp);
    write_byte(l, 'R');
    write_number(l, low);
    write_number(l, high);
    write_number(l, unsignedp ? 0 : 1);
    write_number(l, size);
    return true;
  }

  // The index type is on top and is discarded; the element type lies below it.
  bool ieee_array_type(void *p, bfd_signed_vma low, bfd_signed_vma high,
                       bool)
  {
    ieee_handle *info = H(p);
    pop_unused_type(info);
    unsigned int elsize = top(info).size;
    bool localp = top(info).localp;
    unsigned int eleindx = pop_type(info);
    // Bounds 0 to 9 over 4-byte elements give 4 * 10 = 40 bytes. When low is not below high, the
    // size of one element is used.
    unsigned int size =
      low < high ? elsize * (unsigned int)(high - low + 1) : elsize;
    if (!localp)
      for (const ieee_modified_array_type &a :
           modified_type(info, eleindx).arrays)
        if (a.low == low && a.high == high)
        {
          push_type(info, a.indx, size, false, false);
          return true;
        }
    ieee_buflist &l = define_type(info, size, false, localp);
    // Arrays that start at zero use a shorter record that holds the element count, so bounds 0 to
    // 9 store 10.
    if (low == 0)
    {
      write_byte(l, 'Z');
      write_number(l, eleindx);
      write_number(l, high + 1);
    }
    else
    {
      write_byte(l, 'C');
      write_number(l, eleindx);
      write_number(l, low);
      write_number(l, high + 1);
    }
    if (!localp)
      modified_type(info, eleindx)
        .arrays.push_back({top(info).indx, low, high});
    return true;
  }

  bool ieee_set_type(void *p, bool)
  {
    ieee_handle *info = H(p);
    bool localp = top(info).localp;
    unsigned int eleindx = pop_type(info);
    ieee_buflist &l = define_type(info, 0, true, localp);
    write_byte(l, 's');
    write_number(l, 4);
    write_number(l, eleindx);
    return true;
  }

  // An offset into a class has no record of its own here; both operand types are dropped and an
  // unsigned 4-byte integer stands for it.
  bool ieee_offset_type(void *p)
  {
    ieee_handle *info = H(p);
    pop_unused_type(info);
    pop_unused_type(info);
    return ieee_int_type(p, 4, true);
  }

  // The class the method belongs to is dropped, which leaves an ordinary function type over the
  // same arguments.
  bool ieee_method_type(void *p, bool domainp, int argcount, bool varargs)
  {
    ieee_handle *info = H(p);
    if (domainp)
      pop_unused_type(info);
    return function_type(info, argcount, varargs);
  }

  // Shared by const and volatile: slot picks the cache field for the qualifier and qualifier is
  // the code put in the record. Size and signedness carry over to the new type so that arrays and
  // bit fields built on it still compute correctly.
  bool qualified_type(ieee_handle *info, unsigned int ieee_modified_type::*slot,
                      int qualifier)
  {
    ieee_write_type &t = top(info);
    unsigned int size = t.size;
    bool unsignedp = t.unsignedp, localp = t.localp;
    unsigned int indx = pop_type(info);
    if (!localp && modified_type(info, indx).*slot != 0)
    {
      push_type(info, modified_type(info, indx).*slot, size, unsignedp, false);
      return true;
    }
    ieee_buflist &l = define_type(info, size, unsignedp, localp);
    write_byte(l, 'n');
    write_number(l, qualifier);
    write_number(l, indx);
    if (!localp)
      modified_type(info, indx).*slot = top(info).indx;
    return true;
  }

  bool ieee_const_type(void *p)
  {
    return qualified_type(H(p), &ieee_modified_type::const_qualified, 1);
  }

  bool ieee_volatile_type(void *p)
  {
    return qualified_type(H(p), &ieee_modified_type::volatile_qualified, 2);
  }

  // Structs and classes.

  std::string tag_key(const char *tag, unsigned int id)
  {
    if (tag != NULL)
      return tag;
    char buf[32];
    snprintf(buf, sizeof buf, "__anon%u", id);
    return buf;
  }

  unsigned int vis_flags(enum debug_visibility v)
  {
    switch (v)
    {
    case DEBUG_VISIBILITY_PRIVATE:
      return 1;
    case DEBUG_VISIBILITY_PROTECTED:
      return 2;
    default:
      // Members without a visibility are written as public.
      return 0;
    }
  }

  bool ieee_start_struct_type(void *p, const char *tag, unsigned int id,
                              bool structp, unsigned int size)
  {
    ieee_handle *info = H(p);
    std::vector<ieee_name_type> &entries = info->tags[tag_key(tag, id)];
    bool localp = false, ignorep = false;
    ieee_name_type *found = NULL;
    // The same id means the same type, seen before. A different id that already holds the tag
    // globally forces this one into the local block, so that two global types do not share a name.
    for (ieee_name_type &nt : entries)
    {
      if (nt.id == id)
        found = &nt;
      else if (!nt.type.localp)
        localp = true;
    }
    if (found != NULL)
    {
      // The kind shows that this id was already defined globally, so the new definition is read
      // and thrown away. If it was merely referenced, the index reserved then is used for the
      // definition, which keeps earlier records correct.
      if (found->kind == DEBUG_KIND_ILLEGAL && !found->type.localp)
        ignorep = true;
    }
    else
    {
      entries.push_back(ieee_name_type{id, ieee_write_type(),
                                       DEBUG_KIND_ILLEGAL});
      found = &entries.back();
      found->type.indx = info->type_indx++;
    }
    found->kind = DEBUG_KIND_ILLEGAL;
    unsigned int indx = found->type.indx;
    ieee_buflist strdef;
    // The record goes to a local buffer that moves into the stack entry below;
    // ieee_end_struct_type places it in the type block.
    define_named_type(info, tag, indx, size, true, localp, &strdef);
    write_byte(strdef, structp ? 'S' : 'U');
    write_number(strdef, size);
    ieee_write_type &t = top(info);
    t.name = tag;
    t.ignorep = ignorep;
    if (!ignorep)
    {
      found->type.indx = indx;
      found->type.size = size;
      found->type.unsignedp = true;
      found->type.localp = localp;
      found->type.name = tag;
    }
    t.strdef = std::move(strdef);
    return true;
  }

  // The field's type is on top of the stack with its struct directly below. The type is popped,
  // C++ data is added if the struct is a class, and the name, type index and offset go to the
  // struct's pending record.
  bool ieee_struct_field(void *p, const char *name, bfd_vma bitpos,
                         bfd_vma bitsize, enum debug_visibility visibility)
  {
    ieee_handle *info = H(p);
    require(info->type_stack.size() >= 2, "struct field outside a struct");
    ieee_write_type &ft = top(info);
    ieee_write_type &st = info->type_stack[info->type_stack.size() - 2];
    if (st.ignorep)
    {
      pop_unused_type(info);
      return true;
    }
    unsigned int size = ft.size;
    bool unsignedp = ft.unsignedp, localp = ft.localp,
         referencep = ft.referencep;
    unsigned int indx = pop_type(info);
    ieee_write_type &s = top(info);
    // A global struct cannot refer to a type in one unit's block, so one local field makes the
    // whole struct local. The block is chosen at the end of the struct, so a late change still
    // takes effect.
    if (localp)
      s.localp = true;
    if (s.classdef != NULL)
    {
      ieee_type_class *c = s.classdef;
      write_asn(c->pmiscbuf, c->indx, 'd');
      write_asn(c->pmiscbuf, c->indx, vis_flags(visibility));
      if (!write_atn65(c->pmiscbuf, c->indx, name)
          || !write_atn65(c->pmiscbuf, c->indx, name))
        return false;
      // Two numbers and two strings were added above, the name being given twice because a plain
      // field has no separate linkage name.
      c->pmisccount += 4;
      if (referencep)
      {
        unsigned int m = info->name_indx++;
        write_misc_head(c->refs, m, 4);
        write_asn(c->refs, m, 'R');
        write_asn(c->refs, m, 3);
        if (!write_atn65(c->refs, m, s.name) || !write_atn65(c->refs, m, name))
          return false;
      }
    }
    bfd_vma offset;
    // A width that differs from the full type marks a bit field: 3 bits of a 4-byte int (3 against
    // 32) get a 'g' type of their own. Such a field keeps its offset in bits, while other fields
    // use bytes, so bitpos 40 becomes 5.
    if (size != 0 && bitsize != 0 && bitsize != (bfd_vma)size * 8)
    {
      ieee_buflist &l = define_type(info, 0, unsignedp, s.localp);
      write_byte(l, 'g');
      write_number(l, unsignedp ? 0 : 1);
      write_number(l, bitsize);
      write_number(l, indx);
      indx = pop_type(info);
      offset = bitpos;
    }
    else
      offset = bitpos / 8;
    ieee_write_type &s2 = top(info);
    if (!write_id(s2.strdef, name))
      return false;
    write_number(s2.strdef, indx);
    write_number(s2.strdef, offset);
    return true;
  }

  // The entry stays on the stack, because the finished type may still be used by whatever callback
  // comes next.
  bool ieee_end_struct_type(void *p)
  {
    ieee_handle *info = H(p);
    ieee_write_type &t = top(info);
    if (!t.ignorep)
      type_block(info, t.localp).append(t.strdef);
    t.strdef.clear();
    return true;
  }

  bool ieee_start_class_type(void *p, const char *tag, unsigned int id,
                             bool structp, unsigned int size, bool vptr,
                             bool ownvptr)
  {
    ieee_handle *info = H(p);
    // The tag is kept by pointer in the stack entry and the tag table, so the generated name is
    // copied to storage that outlives this call.
    if (tag == NULL)
      tag = xstrdup(tag_key(NULL, id).c_str());
    const char *vclass = NULL;
    // When another class supplies the virtual table, its type is on top of the stack. It must be
    // popped before the struct is started, and its name is read first because the entry goes away.
    if (vptr && !ownvptr)
    {
      vclass = top(info).name;
      require(vclass != NULL, "virtual-table holder without a name");
      pop_type(info);
    }
    if (!ieee_start_struct_type(p, tag, id, structp, size))
      return false;
    info->classes.push_back(std::make_unique<ieee_type_class>());
    ieee_type_class *c = info->classes.back().get();
    c->indx = info->name_indx++;
    write_asn(c->pmiscbuf, c->indx, 'T');
    write_asn(c->pmiscbuf, c->indx, structp ? 'o' : 'u');
    if (!write_atn65(c->pmiscbuf, c->indx, tag))
      return false;
    // Kind, struct-or-union letter and tag. Member callbacks add their own numbers to this total.
    c->pmisccount = 3;
    c->vclass = vclass;
    c->ownvptr = ownvptr;
    top(info).classdef = c;
    return true;
  }

  // For callbacks whose member or base type is on top of the stack with the class just beneath.
  // Method callbacks find the class on top once their own types are popped.
  ieee_type_class *class_below_top(ieee_handle *info)
  {
    require(info->type_stack.size() >= 2, "member outside a class");
    ieee_type_class *c =
      info->type_stack[info->type_stack.size() - 2].classdef;
    require(c != NULL, "member outside a class");
    return c;
  }

  bool ieee_class_static_member(void *p, const char *name,
                                const char *physname,
                                enum debug_visibility visibility)
  {
    ieee_handle *info = H(p);
    ieee_type_class *c = class_below_top(info);
    pop_unused_type(info);
    write_asn(c->pmiscbuf, c->indx, 'd');
    // Bit 4 marks the member as static, so a protected static member gets 2 | 4 = 6. The static
    // member is not added to the struct record, since it takes no room in the object.
    write_asn(c->pmiscbuf, c->indx, vis_flags(visibility) | 4);
    if (!write_atn65(c->pmiscbuf, c->indx, name)
        || !write_atn65(c->pmiscbuf, c->indx, physname))
      return false;
    c->pmisccount += 4;
    return true;
  }

  bool ieee_class_baseclass(void *p, bfd_vma bitpos, bool is_virtual,
                            enum debug_visibility visibility)
  {
    ieee_handle *info = H(p);
    ieee_type_class *c = class_below_top(info);
    const char *bname = top(info).name;
    require(bname != NULL, "base class without a name");
    bool localp = top(info).localp;
    unsigned int bindx = pop_type(info);
    ieee_write_type &s = top(info);
    std::string fname;
    unsigned int flags;
    // A virtual base gets just the C++ record. A plain base is also stored as a field of the
    // struct: base Shape at bit 64 becomes a field named "_b$Shape" at byte 8.
    if (is_virtual)
    {
      fname = std::string("_vb$") + bname;
      flags = 2;
    }
    else
    {
      fname = std::string("_b$") + bname;
      flags = 0;
      if (localp)
        s.localp = true;
      if (!write_id(s.strdef, fname.c_str()))
        return false;
      write_number(s.strdef, bindx);
      write_number(s.strdef, bitpos / 8);
    }
    if (visibility == DEBUG_VISIBILITY_PRIVATE)
      flags |= 1;
    write_asn(c->pmiscbuf, c->indx, 'b');
    write_asn(c->pmiscbuf, c->indx, flags);
    if (!write_atn65(c->pmiscbuf, c->indx, bname))
      return false;
    write_asn(c->pmiscbuf, c->indx, 0);
    if (!write_atn65(c->pmiscbuf, c->indx, fname.c_str()))
      return false;
    c->pmisccount += 5;
    return true;
  }

  bool ieee_class_start_method(void *p, const char *name)
  {
    ieee_handle *info = H(p);
    ieee_type_class *c = top(info).classdef;
    require(c != NULL && c->method == NULL, "method outside a class");
    c->method = name;
    return true;
  }

  // Handles static and ordinary variants alike. The function type, and the context type if there
  // is one, are dropped, because the record identifies the method by name and physical name.
  bool method_variant(ieee_handle *info, const char *physname,
                      enum debug_visibility visibility, bool staticp,
                      bool constp, bool volatilep, bfd_vma voffset,
                      bool context)
  {
    pop_unused_type(info);
    if (context)
      pop_unused_type(info);
    ieee_type_class *c = top(info).classdef;
    require(c != NULL && c->method != NULL, "method variant outside a method");
    // Either a context class or a nonzero offset makes the variant virtual. A virtual method in
    // slot 0 is therefore recognised through its context.
    bool virt = context || voffset > 0;
    // The qualifiers are separate bits on top of the visibility: a private const method gets 1 |
    // 0x20 = 0x21.
    unsigned int flags = vis_flags(visibility);
    if (staticp)
      flags |= 4;
    if (constp)
      flags |= 0x20;
    if (volatilep)
      flags |= 0x40;
    write_asn(c->pmiscbuf, c->indx, virt ? 'v' : 'm');
    write_asn(c->pmiscbuf, c->indx, flags);
    if (!write_atn65(c->pmiscbuf, c->indx, c->method)
        || !write_atn65(c->pmiscbuf, c->indx, physname))
      return false;
    if (virt)
    {
      write_asn(c->pmiscbuf, c->indx, voffset);
      if (voffset > c->voffset)
        c->voffset = voffset;
    }
    write_asn(c->pmiscbuf, c->indx, 0);
    // The virtual form has one more record, the offset written above.
    c->pmisccount += virt ? 6 : 5;
    return true;
  }

  bool ieee_class_method_variant(void *p, const char *physname,
                                 enum debug_visibility visibility, bool constp,
                                 bool volatilep, bfd_vma voffset, bool context)
  {
    return method_variant(H(p), physname, visibility, false, constp,
                          volatilep, voffset, context);
  }

  bool ieee_class_static_method_variant(void *p, const char *physname,
                                        enum debug_visibility visibility,
                                        bool constp, bool volatilep)
  {
    return method_variant(H(p), physname, visibility, true, constp, volatilep,
                          0, false);
  }

  bool ieee_class_end_method(void *p)
  {
    ieee_type_class *c = top(H(p)).classdef;
    require(c != NULL && c->method != NULL, "method end outside a method");
    c->method = NULL;
    return true;
  }

  bool ieee_end_class_type(void *p)
  {
    ieee_handle *info = H(p);
    ieee_write_type &t = top(info);
    ieee_type_class *c = t.classdef;
    require(c != NULL, "class end without a class");
    // The repeated class contributes neither type nor C++ records; its entry remains on the stack
    // to be popped like any other.
    if (t.ignorep)
      return true;
    // Classes with a virtual table get a closing record that names the class holding the table.
    // The name is left empty when the class holds its own.
    if (c->vclass != NULL || c->ownvptr)
    {
      write_asn(c->pmiscbuf, c->indx, 'z');
      if (!write_atn65(c->pmiscbuf, c->indx, ""))
        return false;
      write_asn(c->pmiscbuf, c->indx, c->voffset);
      if (!write_atn65(c->pmiscbuf, c->indx, c->ownvptr ? "" : c->vclass))
        return false;
      write_asn(c->pmiscbuf, c->indx, 0);
      c->pmisccount += 5;
    }
    // Only now is the count final, so the head can precede the gathered records. The reference
    // records follow with heads of their own.
    write_misc_head(info->cxx, c->indx, c->pmisccount);
    info->cxx.append(c->pmiscbuf);
    info->cxx.append(c->refs);
    return ieee_end_struct_type(p);
  }

  // Typedefs and tags.

  struct builtin_names
  {
    unsigned int targets[4];
    struct
    {
      const char *name;
      unsigned int indx;
    } names[4];
  };

  // Groups of built-in indexes that stand for one underlying type, with the names known for them.
  // The debug model has just sizes, so "int" arrives as index 6 and its name moves it to 16, while
  // "long int" moves it to 20. Unused slots are zero or null and are skipped by the lookup.
  const builtin_names builtin_typedefs[] = {
    {{1}, {{"void", 1}}},
    {{2, 19}, {{"signed char", 2}, {"char", 19}}},
    {{3}, {{"unsigned char", 3}}},
    {{4, 21, 23, 24},
     {{"signed short int", 4},
      {"short", 21},
      {"short int", 23},
      {"signed short", 24}}},
    {{5, 22},
     {{"unsigned short int", 5},
      {"short unsigned int", 5},
      {"unsigned short", 22}}},
    {{6, 16, 20},
     {{"signed long", 6}, {"int", 16}, {"long", 20}, {"long int", 20}}},
    {{7, 17, 18},
     {{"unsigned long", 7},
      {"long unsigned int", 7},
      {"unsigned", 17},
      {"unsigned int", 18}}},
    {{8}, {{"signed long long", 8}, {"long long int", 8}}},
    {{9}, {{"unsigned long long", 9}, {"long long unsigned int", 9}}},
    {{10}, {{"float", 10}}},
    {{11}, {{"double", 11}}},
    {{12}, {{"long double", 12}}},
    {{13}, {{"long long double", 13}}},
  };

  /// The built-in index a typedef of `indx` named `name` stands for, or 0.
  unsigned int builtin_typedef(unsigned int indx, const char *name)
  {
    if (indx == 0 || indx >= 25)
      return 0;
    for (const builtin_names &b : builtin_typedefs)
    {
      bool hit = false;
      for (unsigned int t : b.targets)
        hit |= t != 0 && t == indx;
      if (!hit)
        continue;
      for (const auto &n : b.names)
        if (n.name != NULL && strcmp(n.name, name) == 0)
          return n.indx;
    }
    return 0;
  }

  bool ieee_typdef(void *p, const char *name)
  {
    ieee_handle *info = H(p);
    ieee_write_type &t = top(info);
    unsigned int builtin = builtin_typedef(t.indx, name);
    unsigned int indx = builtin != 0 ? builtin : t.indx;
    std::vector<ieee_name_type> &entries = info->typedefs[name];
    bool localp = t.localp;
    // The same name for the same target is dropped if a global entry exists. A different target
    // under this name makes the new typedef local.
    for (const ieee_name_type &nt : entries)
    {
      if (nt.id == indx)
      {
        if (!nt.type.localp)
        {
          pop_unused_type(info);
          return true;
        }
      }
      else
        localp = true;
    }
    ieee_name_type nt;
    nt.id = indx;
    nt.kind = DEBUG_KIND_ILLEGAL;
    // References by name resolve to the target's index, not to the index of the 'T' record written
    // below.
    nt.type.indx = indx;
    nt.type.size = t.size;
    nt.type.unsignedp = t.unsignedp;
    nt.type.referencep = t.referencep;
    nt.type.classdef = t.classdef;
    nt.type.name = name;
    nt.type.localp = localp;
    // A built-in name needs no record. The table entry alone lets ieee_typedef_type find it.
    if (builtin != 0)
    {
      entries.push_back(std::move(nt));
      pop_unused_type(info);
      return true;
    }
    entries.push_back(std::move(nt));
    // Copied because t refers to the entry that pop_type removes. pop_type also writes out a
    // function type held in that entry, which must happen since the 'T' record refers to it.
    unsigned int size = t.size;
    bool unsignedp = t.unsignedp;
    unsigned int target = pop_type(info);
    ieee_buflist &l = define_named_type(info, name, no_index, size, unsignedp,
                                        localp, NULL);
    write_byte(l, 'T');
    write_number(l, target);
    pop_type(info);
    return true;
  }

  bool ieee_typedef_type(void *p, const char *name)
  {
    ieee_handle *info = H(p);
    auto it = info->typedefs.find(name);
    require(it != info->typedefs.end() && !it->second.empty(),
            "typedef reference to an undefined name");
    // When a name has several meanings, the one recorded last is taken.
    info->type_stack.push_back(it->second.back().type);
    return true;
  }

  // Handles a reference by tag, possibly ahead of the definition. An unknown tag gets an index
  // now, so records can refer to it; the definition adopts that index later, or
  // write_undefined_tags fills it with an empty type.
  bool ieee_tag_type(void *p, const char *name, unsigned int id,
                     enum debug_type_kind kind)
  {
    ieee_handle *info = H(p);
    if (kind == DEBUG_KIND_ENUM)
    {
      for (const ieee_defined_enum &e : info->enums)
        if (same_tag(name, e.tag))
        {
          push_type(info, e.indx, 0, true, false);
          return true;
        }
      info->enums.push_back(
        ieee_defined_enum{info->type_indx++, false, name, NULL, NULL});
      push_type(info, info->enums.back().indx, 0, true, false);
      return true;
    }
    std::string key = tag_key(name, id);
    std::vector<ieee_name_type> &entries = info->tags[key];
    bool localp = false;
    for (const ieee_name_type &nt : entries)
    {
      if (nt.id == id)
      {
        info->type_stack.push_back(nt.type);
        return true;
      }
      if (!nt.type.localp)
        localp = true;
    }
    // The key is a local string, so a generated name is copied before its pointer is stored in the
    // entry.
    const char *tag = name != NULL ? name : xstrdup(key.c_str());
    ieee_name_type nt;
    nt.id = id;
    nt.kind = kind;
    nt.type.indx = info->type_indx++;
    nt.type.localp = localp;
    nt.type.name = tag;
    entries.push_back(nt);
    push_type(info, nt.type.indx, 0, false, localp);
    top(info).name = tag;
    return true;
  }

  bool ieee_tag(void *p, const char *)
  {
    pop_type(H(p));
    return true;
  }

  bool ieee_int_constant(void *, const char *, bfd_vma) { return true; }
  bool ieee_float_constant(void *, const char *, double) { return true; }
  bool ieee_typed_constant(void *p, const char *, bfd_vma)
  {
    pop_unused_type(H(p));
    return true;
  }

  // Variables, functions and blocks.

  bfd_vma genreg_to_regno(ieee_handle *info, bfd_vma r)
  {
    if (bfd_get_arch(info->abfd) == bfd_arch_m68k && r >= 18)
      r -= 2;
    return r;
  }

  /// The 'R' record of a name whose pointer type is a reference.
  bool write_reference(ieee_handle *info, ieee_buflist &l, unsigned int kind,
                       const char *name)
  {
    unsigned int m = info->name_indx++;
    write_misc_head(l, m, 3);
    write_asn(l, m, 'R');
    write_asn(l, m, kind);
    return write_atn65(l, m, name);
  }

  // Writes the name, its type and a storage code, followed by an address for static storage or by
  // an offset or register number otherwise. The type on top of the stack is consumed.
  bool ieee_variable(void *p, const char *name, enum debug_var_kind kind,
                     bfd_vma val)
  {
    ieee_handle *info = H(p);
    unsigned int size = top(info).size;
    bool referencep = top(info).referencep;
    unsigned int type = pop_type(info);
    require(!info->vars.empty(), "variable outside a module");
    unsigned int n = info->name_indx++;
    ieee_buflist &v = info->vars;
    write_byte(v, NN);
    write_number(v, n);
    if (!write_id(v, name))
      return false;
    write_byte(v, ATN1);
    write_byte(v, VAR_I);
    write_number(v, n);
    write_number(v, type);
    bool range = false;
    unsigned int refkind = 2;
    bool refcxx = false;
    switch (kind)
    {
    case DEBUG_GLOBAL:
    case DEBUG_STATIC:
      write_number(v, kind == DEBUG_GLOBAL ? 8 : 3);
      write_asn(v, n, val);
      range = true;
      refkind = kind == DEBUG_GLOBAL ? 0 : 1;
      refcxx = true;
      break;
    case DEBUG_LOCAL_STATIC:
      write_number(v, 3);
      write_asn(v, n, val);
      range = true;
      break;
    case DEBUG_LOCAL:
      write_number(v, 1);
      write_number(v, val);
      break;
    case DEBUG_REGISTER:
      write_number(v, 2);
      write_number(v, genreg_to_regno(info, val));
      break;
    default:
      order_fault("illegal variable kind");
    }
    // Data with a fixed address counts as covered space of the unit, from val up to val + size. A
    // type of unknown size adds nothing.
    if (range && size != 0)
      add_range(info, false, val, val + size);
    // Globals and file statics put their reference record in the C++ block, with code 0 or 1.
    // Names inside functions keep it in the variables block next to them, with code 2.
    if (referencep
        && !write_reference(info, refcxx ? info->cxx : info->vars, refkind,
                            name))
      return false;
    return true;
  }

  // Opens the function's block but leaves two things unfinished: the start address, which
  // ieee_start_block adds, and the type record in fntype, whose argument count is known at
  // ieee_end_function.
  bool ieee_start_function(void *p, const char *name, bool global)
  {
    ieee_handle *info = H(p);
    require(info->fnname == NULL, "function inside a function");
    require(!info->vars.empty(), "function outside a module");
    bool referencep = top(info).referencep;
    unsigned int retindx = pop_type(info);
    info->fntype.clear();
    define_named_type(info, name, no_index, 0, false, true, &info->fntype);
    write_byte(info->fntype, 'x');
    write_number(info->fntype, 64);
    write_number(info->fntype, 0);
    write_number(info->fntype, 0);
    write_number(info->fntype, retindx);
    unsigned int indx = pop_type(info);
    info->fnargs.clear();
    info->fnargcount = 0;
    if (referencep
        && !write_reference(info, info->cxx, global ? 0 : 1, name))
      return false;
    info->fnname = name;
    ieee_buflist &v = info->vars;
    write_byte(v, BB);
    // Global functions open a block of kind 4 and static ones a block of kind 6.
    write_byte(v, global ? 4 : 6);
    write_number(v, 0);
    if (!write_id(v, name))
      return false;
    write_number(v, 0);
    write_number(v, indx);
    info->block_depth = 1;
    return true;
  }

  bool ieee_function_parameter(void *p, const char *name,
                               enum debug_parm_kind kind, bfd_vma val)
  {
    ieee_handle *info = H(p);
    require(info->block_depth == 1, "parameter outside a function");
    ieee_pending_parm parm;
    parm.name = name;
    parm.referencep = top(info).referencep;
    // The type is popped now, so just its index survives in the queue; ieee_start_block pushes a
    // bare entry for it again when it calls ieee_variable.
    parm.type = pop_type(info);
    parm.kind = kind;
    parm.val = val;
    info->pending_parms.push_back(parm);
    write_number(info->fnargs, parm.type);
    ++info->fnargcount;
    return true;
  }

  bool ieee_start_block(void *p, bfd_vma addr)
  {
    ieee_handle *info = H(p);
    ieee_buflist &v = info->vars;
    // Depth 1 means that this block is the function's body. Its header was already opened by
    // ieee_start_function, so the address completes it and the queued parameters follow.
    if (info->block_depth == 1)
    {
      write_number(v, addr);
      std::vector<unsigned int> refs;
      unsigned int pos = 0;
      for (const ieee_pending_parm &parm : info->pending_parms)
      {
        ++pos;
        push_type(info, parm.type, 0, false, false);
        top(info).referencep = parm.referencep;
        enum debug_var_kind kind =
          parm.kind == DEBUG_PARM_REG || parm.kind == DEBUG_PARM_REF_REG
            ? DEBUG_REGISTER
            : DEBUG_LOCAL;
        if (!ieee_variable(p, parm.name, kind, parm.val))
          return false;
        if (parm.referencep)
          refs.push_back(pos);
      }
      if (!refs.empty())
      {
        unsigned int m = info->name_indx++;
        // Lists which parameters are references by position, counted from 1. For f(int a, int &b,
        // int &c) the positions are 2 and 3, and the count is 3 + 2 = 5.
        write_misc_head(v, m, 3 + refs.size());
        write_asn(v, m, 'B');
        if (!write_atn65(v, m, info->fnname))
          return false;
        write_asn(v, m, 0);
        for (unsigned int r : refs)
          write_asn(v, m, r);
      }
      info->pending_parms.clear();
    }
    else
    {
      write_byte(v, BB);
      write_byte(v, 6);
      write_number(v, 0);
      write_id(v, "");
      write_number(v, 0);
      write_number(v, 0);
      write_number(v, addr);
    }
    info->pending_ranges.push_back(addr);
    ++info->block_depth;
    return true;
  }

  bool ieee_end_block(void *p, bfd_vma addr)
  {
    ieee_handle *info = H(p);
    require(!info->pending_ranges.empty() && info->block_depth > 1,
            "block end without a start");
    write_byte(info->vars, BE);
    // The record holds the last address inside the block, while the range list uses the end
    // itself. A block from 0x100 to 0x180 writes 0x17f and adds 0x100-0x180.
    write_number(info->vars, addr - 1);
    bfd_vma low = info->pending_ranges.back();
    info->pending_ranges.pop_back();
    add_range(info, false, low, addr);
    --info->block_depth;
    if (addr > info->highaddr)
      info->highaddr = addr;
    return true;
  }

  bool ieee_end_function(void *p)
  {
    ieee_handle *info = H(p);
    require(info->block_depth == 1, "function end inside a block");
    // Completes the held type record in order: argument count, argument types, closing zero. It
    // always goes to the unit's own type block, matching the local type made in
    // ieee_start_function.
    write_number(info->fntype, info->fnargcount);
    write_number(info->fnargs, 0);
    ieee_buflist &types = type_block(info, true);
    types.append(info->fntype);
    types.append(info->fnargs);
    info->block_depth = 0;
    info->fnname = NULL;
    info->fnargcount = 0;
    info->pending_parms.clear();
    return true;
  }

  // Line numbers.

  bool ieee_lineno(void *p, const char *filename, unsigned long lineno,
                   bfd_vma addr)
  {
    ieee_handle *info = H(p);
    require(info->filename != NULL, "line record outside a unit");
    if (info->pending_lineno_filename != NULL
        && addr != info->pending_lineno_addr)
    {
      ieee_buflist &l = info->linenos;
      // The first record of a unit opens a block for the unit's main file, even if the record
      // itself belongs to an included file.
      if (l.empty())
      {
        info->lineno_name_indx = info->name_indx++;
        write_byte(l, BB);
        write_byte(l, 5);
        write_number(l, 0);
        if (!write_id(l, info->filename))
          return false;
        write_byte(l, NN);
        write_number(l, info->lineno_name_indx);
        write_id(l, "");
        info->lineno_filename = info->filename;
      }
      // On a change of file, an included file's block is closed and another is opened unless the
      // new file is the main one, whose block is still open. For a.c, b.h, a.c this gives: open
      // a.c, open b.h, close b.h. Included files thus nest one level deep at most, which
      // finish_compilation_unit relies on.
      if (filename_cmp(info->pending_lineno_filename, info->lineno_filename)
          != 0)
      {
        if (filename_cmp(info->lineno_filename, info->filename) != 0)
          write_byte(l, BE);
        info->lineno_name_indx = info->name_indx++;
        if (filename_cmp(info->pending_lineno_filename, info->filename) != 0)
        {
          write_byte(l, BB);
          write_byte(l, 5);
          write_number(l, 0);
          if (!write_id(l, info->pending_lineno_filename))
            return false;
        }
        write_byte(l, NN);
        write_number(l, info->lineno_name_indx);
        write_id(l, "");
        info->lineno_filename = info->pending_lineno_filename;
      }
      write_byte(l, ATN1);
      write_byte(l, VAR_I);
      write_number(l, info->lineno_name_indx);
      write_number(l, 0);
      write_number(l, 7);
      write_number(l, info->pending_lineno);
      write_number(l, 0);
      write_asn(l, info->lineno_name_indx, info->pending_lineno_addr);
    }
    info->pending_lineno_filename = filename;
    info->pending_lineno = lineno;
    info->pending_lineno_addr = addr;
    return true;
  }

  // Closing passes.

  void write_empty_tag(ieee_handle *info, const char *name, unsigned int indx,
                       char code)
  {
    ieee_buflist &g = type_block(info, false);
    unsigned int n = info->name_indx++;
    write_byte(g, NN);
    write_number(g, n);
    // There is no return value, so failure is left in info->error, which write_undefined_tags
    // checks after the call.
    if (!write_id(g, name))
      info->error = true;
    write_byte(g, TY);
    write_number(g, indx);
    write_byte(g, VAR_I);
    write_number(g, n);
    write_byte(g, code);
    write_number(g, 0);
  }

  /// Empty types for tags referenced and never defined.
  bool write_undefined_tags(ieee_handle *info)
  {
    for (auto &entry : info->tags)
      for (ieee_name_type &nt : entry.second)
      {
        char code;
        switch (nt.kind)
        {
        case DEBUG_KIND_ILLEGAL:
          // Already defined, so its record exists.
          continue;
        case DEBUG_KIND_UNION:
        case DEBUG_KIND_UNION_CLASS:
          code = 'U';
          break;
        case DEBUG_KIND_ENUM:
          code = 'E';
          break;
        default:
          // Structs, classes and any other referenced kind.
          code = 'S';
          break;
        }
        write_empty_tag(info, entry.first.c_str(), nt.type.indx, code);
        if (info->error)
          return false;
      }
    for (const ieee_defined_enum &e : info->enums)
      if (!e.defined)
      {
        write_empty_tag(info, e.tag, e.indx, 'E');
        if (info->error)
          return false;
      }
    return true;
  }

  // Describes the parts of one section that no unit's range covers, walking the sorted global
  // ranges with low as the first address not yet accounted for. The blocks share one BB10 wrapper
  // built in info->vars, opened at the first need and closed by the caller after the last section.
  void add_bb11_blocks(ieee_handle *info, asection *s)
  {
    bfd_vma low = s->vma, high = s->vma + bfd_section_size(s);
    std::string name = module_name(bfd_get_filename(info->abfd));
    auto bb11 = [&](bfd_vma lo, bfd_vma hi) {
      if (info->vars.empty())
        start_bb10(info->vars, name);
      write_bb11(info->vars, s, lo, hi);
    };
    for (const ieee_range &r : info->global_ranges)
    {
      if (r.high <= low)
        continue;
      if (r.low >= high)
        break;
      // Gaps of 256 bytes or less between ranges are ignored. In a section 0x1000-0x2000 with
      // ranges 0x1080-0x1200 and 0x1400-0x1800, the first gap of 128 is dropped, the 512 bytes at
      // 0x1200 get a block, and so does the remainder from 0x1800, whatever its size.
      if (r.low > low && r.low - low > 256)
        bb11(low, r.low);
      if (r.high > low)
        low = r.high;
    }
    if (low < high)
      bb11(low, high);
  }

  bool section_error(ieee_handle *info, const char *op)
  {
    fprintf(stderr, "%s: %s: %s\n", bfd_get_filename(info->abfd), op,
            bfd_errmsg(bfd_get_error()));
    return false;
  }

  // Filled by position, so the order must follow the members of debug_write_fns. Several
  // neighbours have the same signature, for instance the empty and void type callbacks, and the
  // compiler would accept them swapped.
  const debug_write_fns ieee_fns = {
    ieee_start_compilation_unit,
    ieee_start_source,
    ieee_empty_type,
    ieee_void_type,
    ieee_int_type,
    ieee_float_type,
    ieee_complex_type,
    ieee_bool_type,
    ieee_enum_type,
    ieee_pointer_type,
    ieee_function_type,
    ieee_reference_type,
    ieee_range_type,
    ieee_array_type,
    ieee_set_type,
    ieee_offset_type,
    ieee_method_type,
    ieee_const_type,
    ieee_volatile_type,
    ieee_start_struct_type,
    ieee_struct_field,
    ieee_end_struct_type,
    ieee_start_class_type,
    ieee_class_static_member,
    ieee_class_baseclass,
    ieee_class_start_method,
    ieee_class_method_variant,
    ieee_class_static_method_variant,
    ieee_class_end_method,
    ieee_end_class_type,
    ieee_typedef_type,
    ieee_tag_type,
    ieee_typdef,
    ieee_tag,
    ieee_int_constant,
    ieee_float_constant,
    ieee_typed_constant,
    ieee_variable,
    ieee_start_function,
    ieee_function_parameter,
    ieee_start_block,
    ieee_end_block,
    ieee_end_function,
    ieee_lineno,
  };
}

bool write_ieee_debugging_info(bfd *abfd, void *dhandle)
{
  ieee_handle h;
  ieee_handle *info = &h;
  info->abfd = abfd;
  if (!debug_write(dhandle, &ieee_fns, info))
    return false;
  // The last unit has no successor to close it, so it is closed here. The undefined tags come next
  // because they may add to, or even open, the global type block that is finished below.
  if (info->filename != NULL && !finish_compilation_unit(info))
    return false;
  if (!write_undefined_tags(info))
    return false;

  if (!info->global_types.empty())
  {
    ieee_buflist &g = info->global_types;
    write_byte(g, NN);
    // The closing entry uses the next free name and type indexes without advancing the counters,
    // as nothing after this point allocates another.
    write_number(g, info->name_indx);
    write_id(g, "");
    write_byte(g, TY);
    write_number(g, info->type_indx);
    write_byte(g, VAR_I);
    write_number(g, info->name_indx);
    write_byte(g, 'P');
    write_number(g, 33);
    write_byte(g, BE);
    // The units' data is appended to the global types and the result moved back, which puts the
    // global block ahead of the units that refer to it. The clear then gives the moved-from string
    // a definite empty state.
    g.append(info->data);
    info->data.b = std::move(g.b);
    g.clear();
  }

  // The list is reused as the buffer for the extra section blocks, and add_bb11_blocks takes an
  // empty list to mean that the wrapper is not open yet.
  info->vars.clear();
  for (asection *s = abfd->sections; s != NULL; s = s->next)
    add_bb11_blocks(info, s);
  if (!info->vars.empty())
  {
    write_byte(info->vars, BE);
    info->data.append(info->vars);
  }

  // With nothing to describe, the object gets no debug section and the call still succeeds.
  if (info->data.empty())
    return true;

  asection *s = bfd_make_section_with_flags(abfd, ".debug",
                                            SEC_HAS_CONTENTS | SEC_DEBUGGING);
  if (s == NULL)
    return section_error(info, "bfd_make_section");
  // BFD needs the size before the contents, as the write is checked against it.
  if (!bfd_set_section_size(s, info->data.b.size()))
    return section_error(info, "bfd_set_section_size");
  if (!bfd_set_section_contents(abfd, s, info->data.b.data(), 0,
                                info->data.b.size()))
    return section_error(info, "bfd_set_section_contents");
  return true;
}
