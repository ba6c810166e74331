// The stabs writer: the model walked into the contents of a ".stab"
// section and its ".stabstr" string section.
#define HAVE_DECL_BASENAME 1
#include "bucomm.h"
#include "debug.h"

#include <libiberty.h>

#include <cinttypes>
#include <cstdarg>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

// Callbacks in one table turn a debug model into stabs: debug_write drives them, and each type
// callback leaves its text on a stack for a later callback to pop and build into a larger type or
// a symbol. Symbols go out as 12-byte records that refer to a deduplicated string table by offset.
// All state sits in one handle, which also numbers types so that a type is spelled out once and
// then named by number. Operands must be pushed before the callback that consumes them, and some
// addresses are filled in only when the first block opens. The entry function frames the run with
// header and end symbols and copies out both sections.
extern "C" int filename_cmp(const char *s1, const char *s2);

namespace
{
  // Type codes for the fifth byte of a symbol record. The stabs format fixes these values, so they
  // can't be renumbered.
  enum
  {
    N_UNDF = 0,
    N_GSYM = 0x20,
    N_FUN = 0x24,
    N_STSYM = 0x26,
    N_RSYM = 0x40,
    N_SLINE = 0x44,
    N_SO = 0x64,
    N_LSYM = 0x80,
    N_SOL = 0x84,
    N_PSYM = 0xa0,
    N_LBRAC = 0xc0,
    N_RBRAC = 0xe0
  };

  // Marks "no bracket waiting" in pending_lbrac. Zero can't serve, because a block may start at
  // offset 0 of its function.
  const bfd_vma vma_all_ones = (bfd_vma)-1;

  // One type being built, or finished and waiting for its consumer. A struct or class stays on the
  // stack while its members are pushed above it and folded into it one at a time.
  struct stab_type_stack
  {
    std::string string;
    // Positive for a numbered type, negative for a built-in one, and 0 for a type that exists only
    // as text and can't be referred to again.
    long index;
    // Set when the text holds a "number=" definition that has not reached a symbol yet. Whoever
    // pops such an entry must pass the text on, or later references would name a number that
    // nothing defines.
    bool definition;
    // Size in bytes, used to work out array sizes and field widths; 0 when not known.
    unsigned int size;
    // Structures and classes under construction.
    std::string fields;
    // One finished text per base class, kept apart because the number of bases has to be written
    // before the first of them.
    std::vector<std::string> baseclasses;
    bool has_methods = false;
    std::string methods;
    bool has_vtable = false;
    std::string vtable;
  };

  // What is known of a struct by its model id. An index of 0 means that no number has been given
  // out yet.
  struct struct_entry
  {
    long index = 0;
    const char *tag = NULL;
    enum debug_type_kind kind = DEBUG_KIND_ILLEGAL;
    unsigned int size = 0;
  };

  // Number and size of a written typedef, so that a use by name needs only the number.
  struct typedef_entry
  {
    long index;
    unsigned int size;
  };

  // State shared by the callbacks during one run. The caches hold type numbers, with 0 for "not
  // seen", which works because numbering starts at 1.
  struct stab_write_handle
  {
    bfd *abfd;
    std::vector<bfd_byte> symbols;
    // Distinct strings in the order of their offsets; the final copy relies on this order.
    std::vector<std::string> strings;
    // Offset that the next new string will get, counting the terminating zeros and the empty
    // string at offset 0.
    bfd_size_type strings_size;
    std::unordered_map<std::string, bfd_size_type> strhash;
    std::vector<stab_type_stack> type_stack;
    long type_index;
    long void_type;
    // Indexed by signedness, then by size minus one: an unsigned 4-byte integer is at [1][3].
    long int_types[2][8];
    long float_types[16];
    // Each maps the number of a target type to the number of the type derived from it.
    std::map<long, long> pointer_types, function_types, reference_types;
    std::vector<struct_entry> struct_types;
    std::unordered_map<std::string, typedef_entry> typedef_hash;
    // Enumerations have no model identifier: their numbers go by tag.
    std::unordered_map<std::string, long> enum_tags;
    // Byte offset of the symbol whose address is still to be filled in, or -1 when none is
    // waiting. An offset stays valid when the symbol vector reallocates; a pointer would not.
    long so_offset;
    long fun_offset;
    bfd_vma last_text_address;
    // Number of open blocks. The outermost one stands for the function body and gets no brackets
    // of its own.
    unsigned int nesting;
    // Start of the current function. Line and bracket symbols hold offsets from it, not addresses.
    bfd_vma fnaddr;
    // Offset of a block that has been opened but whose N_LBRAC is not written yet.
    bfd_vma pending_lbrac;
    // File that line numbers currently refer to; a different one calls for a new N_SOL first.
    std::string lineno_filename;
  };

  stab_write_handle *W(void *p) { return static_cast<stab_write_handle *>(p); }

  std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
  // Formats into a string of any length. If vasprintf fails, the pointer has no defined value, so
  // it is reset to NULL, and the result is an empty string.
  std::string format(const char *fmt, ...)
  {
    va_list ap;
    va_start(ap, fmt);
    char *s = NULL;
    if (vasprintf(&s, fmt, ap) < 0)
      s = NULL;
    va_end(ap);
    std::string r = s != NULL ? s : "";
    free(s);
    return r;
  }

  // Appends one record: string offset (4 bytes), type (1), a zero byte, desc (2) and value (4), in
  // the byte order of the BFD. A NULL string uses offset 0, where the table holds an empty string.
  bool write_symbol(stab_write_handle *info, int type, int desc, bfd_vma value,
                    const char *string)
  {
    bfd_size_type strx = 0;
    if (string != NULL)
    {
      // Equal strings share one offset. Starting from an empty table, "int" goes to offset 1 and
      // the next new string to 5, that is 1 plus three letters and the terminator.
      auto it = info->strhash.find(string);
      if (it != info->strhash.end())
        strx = it->second;
      else
      {
        strx = info->strings_size;
        info->strhash.emplace(string, strx);
        info->strings.push_back(string);
        info->strings_size += strlen(string) + 1;
      }
    }
    bfd_byte sym[12];
    bfd_put_32(info->abfd, strx, sym);
    bfd_put_8(info->abfd, type, sym + 4);
    bfd_put_8(info->abfd, 0, sym + 5);
    bfd_put_16(info->abfd, desc, sym + 6);
    bfd_put_32(info->abfd, value, sym + 8);
    info->symbols.insert(info->symbols.end(), sym, sym + 12);
    return true;
  }

  // Overwrites the value of a symbol written earlier; the value is the last field, 8 bytes into
  // the record.
  void set_symbol_value(stab_write_handle *info, long offset, bfd_vma value)
  {
    bfd_put_32(info->abfd, value, info->symbols.data() + offset + 8);
  }

  // Where the next symbol will start. Take it before calling write_symbol if the symbol has to be
  // patched later.
  long symbol_offset(stab_write_handle *info)
  {
    return (long)info->symbols.size();
  }

  bool push_string(stab_write_handle *info, const std::string &s, long index,
                   bool definition, unsigned int size)
  {
    stab_type_stack t;
    t.string = s;
    t.index = index;
    t.definition = definition;
    t.size = size;
    info->type_stack.push_back(std::move(t));
    return true;
  }

  // Pushes a bare reference such as "5". The definition flag is false because the text defines
  // nothing.
  bool push_defined_type(stab_write_handle *info, long index,
                         unsigned int size)
  {
    return push_string(info, format("%ld", index), index, false, size);
  }

  /// Pops the top type string; an empty stack gives an empty string.
  std::string pop_type(stab_write_handle *info)
  {
    // The empty result looks like an empty type text, so callers that need an operand check the
    // stack first.
    if (info->type_stack.empty())
      return "";
    std::string s = std::move(info->type_stack.back().string);
    info->type_stack.pop_back();
    return s;
  }

  // Writes N_SOL rather than N_SO, since the entry function has already opened the unit with its
  // own N_SO. Remembering the name keeps stab_lineno from repeating the N_SOL for the first line
  // in this file.
  bool stab_start_compilation_unit(void *p, const char *filename)
  {
    stab_write_handle *info = W(p);
    info->lineno_filename = filename;
    return write_symbol(info, N_SOL, 0, 0, filename);
  }

  bool stab_start_source(void *p, const char *filename)
  {
    return stab_start_compilation_unit(p, filename);
  }

  bool stab_empty_type(void *p)
  {
    stab_write_handle *info = W(p);
    if (info->void_type != 0)
      return push_defined_type(info, info->void_type, 0);
    long index = info->type_index++;
    // A type defined as itself, such as "3=3", is how stabs spells void.
    return push_string(info, format("%ld=%ld", index, index), index, false, 0);
  }

  bool stab_void_type(void *p)
  {
    stab_write_handle *info = W(p);
    if (info->void_type != 0)
      return push_defined_type(info, info->void_type, 0);
    long index = info->type_index++;
    // Recorded at once, so that later void and empty types become plain references to this number.
    info->void_type = index;
    return push_string(info, format("%ld=%ld", index, index), index, true, 0);
  }

  // Defines an integer as a range over itself. A signed 4-byte integer that gets number 1 becomes
  // "1=r1;-2147483648;2147483647;", and the next request for it is just "1".
  bool stab_int_type(void *p, unsigned int size, bool unsignedp)
  {
    stab_write_handle *info = W(p);
    if (size == 0 || size > 8)
    {
      non_fatal(_("stab_int_type: bad size %u"), size);
      return false;
    }
    long *cache = &info->int_types[unsignedp][size - 1];
    if (*cache != 0)
      return push_defined_type(info, *cache, size);
    long index = info->type_index++;
    *cache = index;
    std::string s = format("%ld=r%ld;", index, index);
    if (unsignedp)
    {
      // Shifting a 64-bit value by 64 bits is undefined, so the full unsigned range is written
      // with -1 as its upper bound.
      if (size == 8)
        s += "0;-1;";
      else
        s += format("0;%" PRIu64 ";", ((uint64_t)1 << (size * 8)) - 1);
    }
    else
    {
      // The lower bound is taken from the upper one: for size 1, hi is 127 and -hi - 1 gives -128.
      // This form also reaches the 64-bit minimum without overflow.
      int64_t hi = (int64_t)(((uint64_t)1 << (size * 8 - 1)) - 1);
      s += format("%" PRId64 ";%" PRId64 ";", -hi - 1, hi);
    }
    return push_string(info, s, index, true, size);
  }

  // A float is a range over the 4-byte integer, with its byte size as lower bound and 0 as upper
  // bound. With int already number 1, an 8-byte float numbered 2 reads "2=r1;8;0;".
  bool stab_float_type(void *p, unsigned int size)
  {
    stab_write_handle *info = W(p);
    if (size > 0 && size - 1 < 16 && info->float_types[size - 1] != 0)
      return push_defined_type(info, info->float_types[size - 1], size);
    // May define int on the spot. That definition then travels inside the text of the float, so
    // the float must be marked as a definition too.
    if (!stab_int_type(p, 4, false))
      return false;
    std::string int_type = pop_type(info);
    long index = info->type_index++;
    // Sizes outside 1 to 16 have no cache slot and get a new number on each request.
    if (size > 0 && size - 1 < 16)
      info->float_types[size - 1] = index;
    return push_string(info,
                       format("%ld=r%s;%u;0;", index, int_type.c_str(), size),
                       index, true, size);
  }

  // Takes the size of one component: the text carries that size, while the stack entry records
  // twice as much for the two parts.
  bool stab_complex_type(void *p, unsigned int size)
  {
    stab_write_handle *info = W(p);
    long index = info->type_index++;
    return push_string(info, format("%ld=r%ld;%u;0;", index, index, size),
                       index, true, size * 2);
  }

  // Uses negative, built-in type numbers, which need no definition. As they are not positive,
  // pointers to them and typedefs of them take the paths for unnumbered types.
  bool stab_bool_type(void *p, unsigned int size)
  {
    long index;
    switch (size)
    {
    case 1:
      index = -21;
      break;
    case 2:
      index = -22;
      break;
    case 8:
      index = -33;
      break;
    default:
      index = -16;
      break;
    }
    return push_defined_type(W(p), index, size);
  }

  bool stab_enum_type(void *p, const char *tag, const char **names,
                      bfd_signed_vma *values)
  {
    stab_write_handle *info = W(p);
    // With no list of names the enum is only declared, and "xe" writes a cross-reference by tag.
    if (names == NULL)
      return push_string(info, format("xe%s:", tag != NULL ? tag : ""), 0,
                         false, 4);
    std::string members;
    for (int i = 0; names[i] != NULL; i++)
      members += format("%s:%" PRId64 ",", names[i], (int64_t)values[i]);
    members += ";";
    if (tag == NULL)
      return push_string(info, "e" + members, 0, false, 4);
    // A reference through stab_tag_type may have given this tag its number already; using the same
    // entry makes the definition fit those references.
    long &known = info->enum_tags[tag];
    if (known == 0)
      known = info->type_index++;
    long index = known;
    // A tagged enum gets its own symbol at once, for instance "color:T5=ered:0,green:1,;". What
    // stays on the stack is only the reference "5".
    std::string s = format("%s:T%ld=e", tag, index) + members;
    if (!write_symbol(info, N_LSYM, 0, 0, s.c_str()))
      return false;
    return push_defined_type(info, index, 4);
  }

  // Wraps the top type in a one-letter prefix. With int as number 1, the first pointer to it
  // becomes "2=*1" and later ones become "2".
  bool stab_modify_type(stab_write_handle *info, char mod, unsigned int size,
                        std::map<long, long> *cache)
  {
    if (info->type_stack.empty())
      return false;
    stab_type_stack &t = info->type_stack.back();
    long targindex = t.index;
    bool definition = t.definition;
    // Without a positive target number there is no key for the cache, so the prefix is added in
    // place and the result stays unnumbered: "-16" becomes "*-16".
    if (targindex <= 0 || cache == NULL)
    {
      t.string = std::string(1, mod) + t.string;
      t.index = 0;
      t.size = size;
      return true;
    }
    auto it = cache->find(targindex);
    // The cached number is used only when the target text is a mere reference. A target that still
    // carries its definition must be kept, so it gets a new derived type around it.
    if (it != cache->end() && !definition)
    {
      pop_type(info);
      return push_defined_type(info, it->second, size);
    }
    std::string target = pop_type(info);
    long index = info->type_index++;
    (*cache)[targindex] = index;
    return push_string(info, format("%ld=%c", index, mod) + target, index,
                       true, size);
  }

  bool stab_pointer_type(void *p)
  {
    stab_write_handle *info = W(p);
    return stab_modify_type(info, '*', 4, &info->pointer_types);
  }

  // The function type records only its return type, so the arguments have to be popped to reach
  // it.
  bool stab_function_type(void *p, int argcount, bool)
  {
    stab_write_handle *info = W(p);
    for (int i = 0; i < argcount; i++)
    {
      if (info->type_stack.empty())
        return false;
      bool definition = info->type_stack.back().definition;
      std::string s = pop_type(info);
      // Dropping an argument would lose any definition inside it, so that text goes out as a
      // typedef with an empty name, such as ":t3=*1".
      if (definition
          && !write_symbol(info, N_LSYM, 0, 0, (":t" + s).c_str()))
        return false;
    }
    return stab_modify_type(info, 'f', 0, &info->function_types);
  }

  bool stab_reference_type(void *p)
  {
    stab_write_handle *info = W(p);
    return stab_modify_type(info, '&', 4, &info->reference_types);
  }

  bool stab_const_type(void *p)
  {
    stab_write_handle *info = W(p);
    if (info->type_stack.empty())
      return false;
    // No cache is passed, so a const type has no number of its own: "1" turns into "k1", and the
    // size stays that of the target.
    return stab_modify_type(info, 'k', info->type_stack.back().size, NULL);
  }

  bool stab_volatile_type(void *p)
  {
    stab_write_handle *info = W(p);
    if (info->type_stack.empty())
      return false;
    return stab_modify_type(info, 'B', info->type_stack.back().size, NULL);
  }

  // Replaces the top type by an unnumbered range over it, so the bounds 0 and 9 on type 1 give
  // "r1;0;9;".
  bool stab_range_type(void *p, bfd_signed_vma low, bfd_signed_vma high)
  {
    stab_write_handle *info = W(p);
    if (info->type_stack.empty())
      return false;
    bool definition = info->type_stack.back().definition;
    unsigned int size = info->type_stack.back().size;
    std::string s = pop_type(info);
    return push_string(info,
                       format("r%s;%" PRId64 ";%" PRId64 ";", s.c_str(),
                              (int64_t)low, (int64_t)high),
                       0, definition, size);
  }

  // Expects the index type on top and the element type beneath it. Index type 1, bounds 0 to 9 and
  // a 4-byte element of type 2 give "ar1;0;9;2" and a size of 40.
  bool stab_array_type(void *p, bfd_signed_vma low, bfd_signed_vma high,
                       bool stringp)
  {
    stab_write_handle *info = W(p);
    if (info->type_stack.size() < 2)
      return false;
    bool definition = info->type_stack.back().definition;
    std::string range = pop_type(info);
    definition = definition || info->type_stack.back().definition;
    unsigned int element_size = info->type_stack.back().size;
    std::string element = pop_type(info);
    std::string s;
    long index = 0;
    if (stringp)
    {
      // The string attribute "@S;" is written after a "number=", so a string array takes a number
      // even though other arrays stay unnumbered.
      index = info->type_index++;
      definition = true;
      s = format("%ld=@S;", index);
    }
    s += format("ar%s;%" PRId64 ";%" PRId64 ";%s", range.c_str(), (int64_t)low,
                (int64_t)high, element.c_str());
    // An upper bound below the lower one means no elements, so the size is 0 instead of a wrapped
    // product.
    unsigned int size = high < low ? 0 : element_size * (high - low + 1);
    return push_string(info, s, index, definition, size);
  }

  // A set is "S" before its element type. As with arrays, the bit string form needs a number to
  // carry "@S;".
  bool stab_set_type(void *p, bool bitstringp)
  {
    stab_write_handle *info = W(p);
    if (info->type_stack.empty())
      return false;
    bool definition = info->type_stack.back().definition;
    std::string s = pop_type(info);
    std::string r;
    long index = 0;
    if (bitstringp)
    {
      index = info->type_index++;
      definition = true;
      r = format("%ld=@S;", index);
    }
    return push_string(info, r + "S" + s, index, definition, 0);
  }

  // The target type is on top and the class it belongs to lies below; the text names them in the
  // opposite order, "@class,target".
  bool stab_offset_type(void *p)
  {
    stab_write_handle *info = W(p);
    if (info->type_stack.size() < 2)
      return false;
    bool definition = info->type_stack.back().definition;
    std::string target = pop_type(info);
    definition = definition || info->type_stack.back().definition;
    std::string base = pop_type(info);
    return push_string(info, "@" + base + "," + target, 0, definition, 0);
  }

  // Pops the domain, then the arguments from last to first, then the return type. Domain 4, return
  // type 1 and one argument of type 2 give "#4,1,2,3;" when void is 3.
  bool stab_method_type(void *p, bool domainp, int argcount, bool varargs)
  {
    stab_write_handle *info = W(p);
    bool definition = false;
    std::string domain;
    if (!domainp)
    {
      // With no domain given, an empty type is pushed in its place, so that the code below can pop
      // one in either case.
      if (!stab_empty_type(p))
        return false;
    }
    if (info->type_stack.empty())
      return false;
    definition = info->type_stack.back().definition;
    domain = pop_type(info);
    std::vector<std::string> args;
    int n = argcount < 0 ? 0 : argcount;
    for (int i = 0; i < n; i++)
    {
      if (info->type_stack.empty())
        return false;
      definition = definition || info->type_stack.back().definition;
      // The last argument comes off the stack first, so inserting at the front restores the
      // declared order.
      args.insert(args.begin(), pop_type(info));
    }
    // A closing void marks a fixed argument list. It is left out for varargs, and also for a
    // negative argcount, where the arguments are not known.
    if (argcount >= 0 && !varargs)
    {
      if (!stab_empty_type(p))
        return false;
      definition = definition || info->type_stack.back().definition;
      args.push_back(pop_type(info));
    }
    if (info->type_stack.empty())
      return false;
    definition = definition || info->type_stack.back().definition;
    std::string ret = pop_type(info);
    std::string s = "#" + domain + "," + ret;
    for (const std::string &a : args)
      s += "," + a;
    s += ";";
    return push_string(info, s, 0, definition, 0);
  }

  /// The number of a structure by its model identifier.
  long get_struct_index(stab_write_handle *info, const char *tag,
                        unsigned int id, enum debug_type_kind kind,
                        unsigned int *psize)
  {
    if (id >= info->struct_types.size())
    {
      size_t alloc = info->struct_types.empty() ? 10 : info->struct_types.size();
      // Doubles until the id fits: for id 25 an empty table goes from 10 through 20 to 40.
      // Existing entries keep their place, since the id is the position.
      while (alloc <= id)
        alloc *= 2;
      info->struct_types.resize(alloc);
    }
    struct_entry &e = info->struct_types[id];
    // The first mention, whether a reference or the definition, fixes the number, so a pointer to
    // a struct can be written before the struct itself.
    if (e.index == 0)
    {
      e.index = info->type_index++;
      e.tag = tag;
      e.kind = kind;
    }
    // DEBUG_KIND_ILLEGAL is passed by the definition, which stores its size. Any other kind is a
    // reference and reads the size back, which is 0 until the definition has been seen.
    if (kind == DEBUG_KIND_ILLEGAL)
      e.size = *psize;
    else
      *psize = e.size;
    return e.index;
  }

  // Leaves an open entry such as "3=s8" for a struct of 8 bytes; members are added until the end
  // callback. An id of 0 gives an unnumbered type that can't be referred to later.
  bool stab_start_struct_type(void *p, const char *tag, unsigned int id,
                              bool structp, unsigned int size)
  {
    stab_write_handle *info = W(p);
    std::string s;
    long index = 0;
    bool definition = false;
    if (id != 0)
    {
      index = get_struct_index(info, tag, id, DEBUG_KIND_ILLEGAL, &size);
      s = format("%ld=", index);
      definition = true;
    }
    s += format("%c%u", structp ? 's' : 'u', size);
    return push_string(info, s, index, definition, size);
  }

  // Field prefix. Public fields get none, as that is the default in the text.
  const char *visibility_text(enum debug_visibility v)
  {
    switch (v)
    {
    case DEBUG_VISIBILITY_PROTECTED:
      return "/1";
    case DEBUG_VISIBILITY_PRIVATE:
      return "/0";
    default:
      return "";
    }
  }

  // Digit used for methods and base classes, where visibility is always written out, with 2 for
  // public.
  char visibility_digit(enum debug_visibility v)
  {
    switch (v)
    {
    case DEBUG_VISIBILITY_PRIVATE:
      return '0';
    case DEBUG_VISIBILITY_PROTECTED:
      return '1';
    default:
      return '2';
    }
  }

  // Moves the field type from the top of the stack into the struct beneath it. A private field x
  // of type 1 at bit 0 with 32 bits is stored as "x:/01,0,32;".
  bool stab_struct_field(void *p, const char *name, bfd_vma bitpos,
                         bfd_vma bitsize, enum debug_visibility visibility)
  {
    stab_write_handle *info = W(p);
    if (info->type_stack.size() < 2)
      return false;
    bool definition = info->type_stack.back().definition;
    unsigned int size = info->type_stack.back().size;
    std::string s = pop_type(info);
    // Taken only after the pop, when the struct has become the top entry.
    stab_type_stack &st = info->type_stack.back();
    // A width of 0 means the whole type, so it is derived from the byte size: 4 bytes give 32
    // bits. If that is unknown too, the field is still written, with a warning.
    if (bitsize == 0)
    {
      bitsize = size * 8;
      if (bitsize == 0)
        non_fatal(_("%s: warning: unknown size for field `%s' in struct"),
                  bfd_get_filename(info->abfd), name);
    }
    st.fields += format("%s:%s%s,%" PRId64 ",%" PRId64 ";", name,
                        visibility_text(visibility), s.c_str(),
                        (int64_t)bitpos, (int64_t)bitsize);
    // The struct text now includes the field's text, so a definition inside the field makes the
    // struct a carrier of definitions as well.
    st.definition = st.definition || definition;
    return true;
  }

  // Closes the text but leaves the entry on the stack for the callback that names or uses the
  // type. The result looks like "3=s8x:1,0,32;y:1,32,32;;".
  bool stab_end_struct_type(void *p)
  {
    stab_write_handle *info = W(p);
    if (info->type_stack.empty())
      return false;
    stab_type_stack &st = info->type_stack.back();
    st.string += st.fields + ";";
    st.fields.clear();
    return true;
  }

  bool stab_start_class_type(void *p, const char *tag, unsigned int id,
                             bool structp, unsigned int size, bool vptr,
                             bool ownvptr)
  {
    stab_write_handle *info = W(p);
    std::string vstring;
    bool definition = false;
    // The class that owns the virtual table pointer was pushed first and must be popped before the
    // new class goes on top of it.
    if (vptr && !ownvptr)
    {
      if (info->type_stack.empty())
        return false;
      definition = info->type_stack.back().definition;
      vstring = pop_type(info);
    }
    if (!stab_start_struct_type(p, tag, id, structp, size))
      return false;
    stab_type_stack &st = info->type_stack.back();
    st.definition = st.definition || definition;
    if (vptr)
    {
      st.has_vtable = true;
      // Closed by ";", which the reader needs after a base's number.
      if (ownvptr)
        st.vtable = format("~%%%ld;", st.index);
      else
        st.vtable = "~%" + vstring + ";";
    }
    return true;
  }

  bool stab_class_static_member(void *p, const char *name,
                                const char *physname,
                                enum debug_visibility visibility)
  {
    stab_write_handle *info = W(p);
    if (info->type_stack.size() < 2)
      return false;
    bool definition = info->type_stack.back().definition;
    std::string s = pop_type(info);
    stab_type_stack &st = info->type_stack.back();
    // The physical name takes the place of position and width, because a static member has no
    // offset in the object.
    st.fields += format("%s:%s%s:%s;", name, visibility_text(visibility),
                        s.c_str(), physname);
    st.definition = st.definition || definition;
    return true;
  }

  bool stab_class_baseclass(void *p, bfd_vma bitpos, bool is_virtual,
                            enum debug_visibility visibility)
  {
    stab_write_handle *info = W(p);
    if (info->type_stack.size() < 2)
      return false;
    bool definition = info->type_stack.back().definition;
    std::string s = pop_type(info);
    stab_type_stack &st = info->type_stack.back();
    // Virtual flag, visibility digit, bit position, then type: a public, non-virtual base of type
    // 4 at bit 0 gives "020,4;".
    st.baseclasses.push_back(
      format("%c%c%" PRId64 ",%s;", is_virtual ? '1' : '0',
             visibility_digit(visibility), (int64_t)bitpos, s.c_str()));
    st.definition = st.definition || definition;
    return true;
  }

  bool stab_class_start_method(void *p, const char *name)
  {
    stab_write_handle *info = W(p);
    if (info->type_stack.empty())
      return false;
    stab_type_stack &st = info->type_stack.back();
    st.has_methods = true;
    // Opens a group for one method name. The variants follow it, and stab_class_end_method closes
    // it with ";".
    st.methods += format("%s::", name);
    return true;
  }

  // Shared by static and ordinary variants. The stack must hold the method type on top, then the
  // context type if contextp is set, then the class.
  bool class_method_var(stab_write_handle *info, const char *physname,
                        enum debug_visibility visibility, bool staticp,
                        bool constp, bool volatilep, bfd_vma voffset,
                        bool contextp)
  {
    if (info->type_stack.empty())
      return false;
    bool definition = info->type_stack.back().definition;
    std::string type = pop_type(info);
    std::string context;
    if (contextp)
    {
      if (info->type_stack.empty())
        return false;
      definition = definition || info->type_stack.back().definition;
      context = pop_type(info);
    }
    if (info->type_stack.empty())
      return false;
    stab_type_stack &st = info->type_stack.back();
    // Letters A to D stand for plain, const, volatile and both. The mark after them is "?" for
    // static, "*" for a variant with a context and "." otherwise.
    char qualifier = constp ? (volatilep ? 'D' : 'B') : (volatilep ? 'C' : 'A');
    char kind = staticp ? '?' : (contextp ? '*' : '.');
    st.methods += format("%s:%s;%c%c%c", type.c_str(), physname,
                         visibility_digit(visibility), qualifier, kind);
    // Only the "*" form is followed by a table offset and the context class, for example "2A*3;4;"
    // for a public method at offset 3 with context 4.
    if (contextp)
      st.methods += format("%" PRId64 ";%s;", (int64_t)voffset,
                           context.c_str());
    st.definition = st.definition || definition;
    return true;
  }

  bool stab_class_method_variant(void *p, const char *physname,
                                 enum debug_visibility visibility, bool constp,
                                 bool volatilep, bfd_vma voffset,
                                 bool contextp)
  {
    return class_method_var(W(p), physname, visibility, false, constp,
                            volatilep, voffset, contextp);
  }

  bool stab_class_static_method_variant(void *p, const char *physname,
                                        enum debug_visibility visibility,
                                        bool constp, bool volatilep)
  {
    return class_method_var(W(p), physname, visibility, true, constp,
                            volatilep, 0, false);
  }

  bool stab_class_end_method(void *p)
  {
    stab_write_handle *info = W(p);
    if (info->type_stack.empty())
      return false;
    info->type_stack.back().methods += ";";
    return true;
  }

  // Joins the parts in the order the format needs: size, base classes, fields, methods, the
  // closing ";" and last the virtual table note. They are collected apart so that this order
  // doesn't depend on the order of the calls.
  bool stab_end_class_type(void *p)
  {
    stab_write_handle *info = W(p);
    if (info->type_stack.empty())
      return false;
    stab_type_stack &st = info->type_stack.back();
    std::string s = st.string;
    if (!st.baseclasses.empty())
    {
      // The count comes before the bases, so one base gives "!1,020,4;".
      s += format("!%u,", (unsigned)st.baseclasses.size());
      for (const std::string &b : st.baseclasses)
        s += b;
    }
    s += st.fields;
    if (st.has_methods)
      s += st.methods;
    s += ";";
    if (st.has_vtable)
      s += st.vtable;
    st.string = s;
    // The parts are now in the string. Clearing them leaves the entry a plain finished type.
    st.fields.clear();
    st.baseclasses.clear();
    st.methods.clear();
    st.has_methods = false;
    st.has_vtable = false;
    return true;
  }

  // Works only for a name that stab_typdef has already written; an unknown name fails.
  bool stab_typedef_type(void *p, const char *name)
  {
    stab_write_handle *info = W(p);
    auto it = info->typedef_hash.find(name);
    if (it == info->typedef_hash.end())
      return false;
    return push_defined_type(info, it->second.index, it->second.size);
  }

  // Refers to a type by tag, before or after its definition. Structs are found by id, enums by
  // name.
  bool stab_tag_type(void *p, const char *name, unsigned int id,
                     enum debug_type_kind kind)
  {
    stab_write_handle *info = W(p);
    if (kind == DEBUG_KIND_ENUM && name != NULL)
    {
      // A reference by tag gets the number its definition writes.
      long &known = info->enum_tags[name];
      if (known == 0)
        known = info->type_index++;
      return push_defined_type(info, known, 4);
    }
    unsigned int size = 0;
    long index = get_struct_index(info, name, id, kind, &size);
    return push_defined_type(info, index, size);
  }

  bool stab_typdef(void *p, const char *name)
  {
    stab_write_handle *info = W(p);
    if (info->type_stack.empty())
      return false;
    long index = info->type_stack.back().index;
    unsigned int size = info->type_stack.back().size;
    std::string s = pop_type(info);
    std::string buf;
    // A numbered type shares its number with the typedef. One without a positive number gets one
    // here, so "-16" becomes "flag:t7=-16" and later uses can say "7".
    if (index > 0)
      buf = format("%s:t%s", name, s.c_str());
    else
    {
      index = info->type_index++;
      buf = format("%s:t%ld=%s", name, index, s.c_str());
    }
    if (!write_symbol(info, N_LSYM, 0, 0, buf.c_str()))
      return false;
    // Entered only once the symbol is written; a second typedef of the same name replaces the
    // first.
    info->typedef_hash[name] = typedef_entry{index, size};
    return true;
  }

  // Gives the type on the stack its tag, and with it writes out any definitions inside the text.
  bool stab_tag(void *p, const char *tag)
  {
    stab_write_handle *info = W(p);
    if (info->type_stack.empty())
      return false;
    std::string s = pop_type(info);
    return write_symbol(info, N_LSYM, 0, 0,
                        format("%s:T%s", tag, s.c_str()).c_str());
  }

  bool stab_int_constant(void *p, const char *name, bfd_vma val)
  {
    return write_symbol(W(p), N_LSYM, 0, 0,
                        format("%s:c=i%" PRId64, name, (int64_t)val).c_str());
  }

  bool stab_float_constant(void *p, const char *name, double val)
  {
    return write_symbol(W(p), N_LSYM, 0, 0,
                        format("%s:c=r%g", name, val).c_str());
  }

  // Needs the constant's type on the stack. The value 2 of type 5 is written as "name:c=e5,2".
  bool stab_typed_constant(void *p, const char *name, bfd_vma val)
  {
    stab_write_handle *info = W(p);
    if (info->type_stack.empty())
      return false;
    std::string s = pop_type(info);
    return write_symbol(
      info, N_LSYM, 0, 0,
      format("%s:c=e%s,%" PRId64, name, s.c_str(), (int64_t)val).c_str());
  }

  // Pops the type, then picks symbol type and letter from the kind. An unknown kind fails after
  // the type has been popped.
  bool stab_variable(void *p, const char *name, enum debug_var_kind kind,
                     bfd_vma val)
  {
    stab_write_handle *info = W(p);
    if (info->type_stack.empty())
      return false;
    std::string s = pop_type(info);
    int stab_type;
    const char *kindstr;
    switch (kind)
    {
    case DEBUG_GLOBAL:
      stab_type = N_GSYM;
      kindstr = "G";
      break;
    case DEBUG_STATIC:
      stab_type = N_STSYM;
      kindstr = "S";
      break;
    case DEBUG_LOCAL_STATIC:
      stab_type = N_STSYM;
      kindstr = "V";
      break;
    case DEBUG_LOCAL:
      stab_type = N_LSYM;
      kindstr = "";
      // A local's type must start with a number.
      if (s.empty() || !(s[0] >= '0' && s[0] <= '9'))
        s = format("%ld=", info->type_index++) + s;
      break;
    case DEBUG_REGISTER:
      stab_type = N_RSYM;
      kindstr = "r";
      break;
    default:
      return false;
    }
    return write_symbol(info, stab_type, 0, val,
                        format("%s:%s%s", name, kindstr, s.c_str()).c_str());
  }

  // The return type is on the stack. The address isn't known yet, so the symbol's offset is kept
  // for the next stab_start_block to fill in.
  bool stab_start_function(void *p, const char *name, bool globalp)
  {
    stab_write_handle *info = W(p);
    if (info->type_stack.empty())
      return false;
    std::string s = pop_type(info);
    info->fun_offset = symbol_offset(info);
    return write_symbol(
      info, N_FUN, 0, 0,
      format("%s:%c%s", name, globalp ? 'F' : 'f', s.c_str()).c_str());
  }

  // The letter tells how the argument is passed and the symbol type where it lives: N_PSYM for the
  // stack, N_RSYM for a register.
  bool stab_function_parameter(void *p, const char *name,
                               enum debug_parm_kind kind, bfd_vma val)
  {
    stab_write_handle *info = W(p);
    if (info->type_stack.empty())
      return false;
    std::string s = pop_type(info);
    int stab_type;
    char kindc;
    switch (kind)
    {
    case DEBUG_PARM_STACK:
      stab_type = N_PSYM;
      kindc = 'p';
      break;
    case DEBUG_PARM_REG:
      stab_type = N_RSYM;
      kindc = 'P';
      break;
    case DEBUG_PARM_REFERENCE:
      stab_type = N_PSYM;
      kindc = 'v';
      break;
    case DEBUG_PARM_REF_REG:
      stab_type = N_RSYM;
      kindc = 'a';
      break;
    default:
      return false;
    }
    return write_symbol(info, stab_type, 0, val,
                        format("%s:%c%s", name, kindc, s.c_str()).c_str());
  }

  bool stab_start_block(void *p, bfd_vma addr)
  {
    stab_write_handle *info = W(p);
    // Only the first block of the whole run does this, giving the opening N_SO its start address.
    if (info->so_offset != -1)
    {
      set_symbol_value(info, info->so_offset, addr);
      info->so_offset = -1;
    }
    if (info->fun_offset != -1)
    {
      set_symbol_value(info, info->fun_offset, addr);
      info->fun_offset = -1;
    }
    ++info->nesting;
    // The outermost block sets the base for later offsets and writes no bracket.
    if (info->nesting == 1)
    {
      info->fnaddr = addr;
      return true;
    }
    // A nested block opens while its parent's bracket still waits, so the parent's goes out first
    // to keep the nesting order.
    if (info->pending_lbrac != vma_all_ones)
    {
      if (!write_symbol(info, N_LBRAC, 0, info->pending_lbrac, NULL))
        return false;
    }
    // The bracket is held back so that variables declared in the block come before its N_LBRAC. A
    // block at 0x1010 in a function at 0x1000 is stored as 0x10.
    info->pending_lbrac = addr - info->fnaddr;
    return true;
  }

  bool stab_end_block(void *p, bfd_vma addr)
  {
    stab_write_handle *info = W(p);
    if (addr > info->last_text_address)
      info->last_text_address = addr;
    // If no inner block has written it, the bracket of this block is still waiting and must go out
    // before its N_RBRAC.
    if (info->pending_lbrac != vma_all_ones)
    {
      if (!write_symbol(info, N_LBRAC, 0, info->pending_lbrac, NULL))
        return false;
      info->pending_lbrac = vma_all_ones;
    }
    if (info->nesting == 0)
      return false;
    --info->nesting;
    // The outermost block had no N_LBRAC, so it gets no N_RBRAC either.
    if (info->nesting == 0)
      return true;
    return write_symbol(info, N_RBRAC, 0, addr - info->fnaddr, NULL);
  }

  // Nothing is left to write, as stab_end_block has already closed the body.
  bool stab_end_function(void *) { return true; }

  bool stab_lineno(void *p, const char *file, unsigned long lineno,
                   bfd_vma addr)
  {
    stab_write_handle *info = W(p);
    if (addr > info->last_text_address)
      info->last_text_address = addr;
    // N_SLINE holds no file name, so a change of file has to be announced before the line.
    if (filename_cmp(file, info->lineno_filename.c_str()) != 0)
    {
      if (!write_symbol(info, N_SOL, 0, addr, file))
        return false;
      info->lineno_filename = file;
    }
    // The line number goes in the 16-bit desc field, and the value is the offset from the
    // function's start.
    return write_symbol(info, N_SLINE, lineno, addr - info->fnaddr, NULL);
  }

  // Filled by position, so the order must match the members of debug_write_fns.
  const debug_write_fns stab_fns = {
    stab_start_compilation_unit,
    stab_start_source,
    stab_empty_type,
    stab_void_type,
    stab_int_type,
    stab_float_type,
    stab_complex_type,
    stab_bool_type,
    stab_enum_type,
    stab_pointer_type,
    stab_function_type,
    stab_reference_type,
    stab_range_type,
    stab_array_type,
    stab_set_type,
    stab_offset_type,
    stab_method_type,
    stab_const_type,
    stab_volatile_type,
    stab_start_struct_type,
    stab_struct_field,
    stab_end_struct_type,
    stab_start_class_type,
    stab_class_static_member,
    stab_class_baseclass,
    stab_class_start_method,
    stab_class_method_variant,
    stab_class_static_method_variant,
    stab_class_end_method,
    stab_end_class_type,
    stab_typedef_type,
    stab_tag_type,
    stab_typdef,
    stab_tag,
    stab_int_constant,
    stab_float_constant,
    stab_typed_constant,
    stab_variable,
    stab_start_function,
    stab_function_parameter,
    stab_start_block,
    stab_end_block,
    stab_end_function,
    stab_lineno,
  };
}

// Returns the two section contents in buffers from xmalloc, which the caller owns. The output
// pointers are cleared first, so after a failure both are NULL. Without a unit_name the file name
// of the BFD is used.
bool write_stabs_in_sections_debugging_info(bfd *abfd, void *dhandle,
                                            bfd_byte **psyms,
                                            bfd_size_type *psymsize,
                                            bfd_byte **pstrings,
                                            bfd_size_type *pstringsize,
                                            const char *unit_name)
{
  stab_write_handle info;
  info.abfd = abfd;
  info.symbols.reserve(500);
  // Offset 0 is taken by the single zero byte that stands for the empty string.
  info.strings_size = 1;
  info.type_index = 1;
  info.void_type = 0;
  memset(info.int_types, 0, sizeof info.int_types);
  memset(info.float_types, 0, sizeof info.float_types);
  info.so_offset = -1;
  info.fun_offset = -1;
  info.last_text_address = 0;
  info.nesting = 0;
  info.fnaddr = 0;
  info.pending_lbrac = vma_all_ones;

  *psyms = NULL;
  *pstrings = NULL;
  // This header must be the first record, because its value is filled in at a fixed place at the
  // end.
  if (!write_symbol(&info, N_UNDF, 0, 0, NULL))
    return false;
  info.so_offset = symbol_offset(&info);
  if (!write_symbol(&info, N_SO, 0, 0,
                    unit_name != nullptr ? unit_name : bfd_get_filename(abfd)))
    return false;
  if (!debug_write(dhandle, &stab_fns, &info))
    return false;
  // An N_SO without a name ends the unit, at the highest address seen in a line or at the end of a
  // block.
  if (!write_symbol(&info, N_SO, 0, info.last_text_address, NULL))
    return false;
  // The header's value becomes the size of the string table, which is final only now that the last
  // symbol is written.
  bfd_put_32(abfd, info.strings_size, info.symbols.data() + 8);

  *psymsize = info.symbols.size();
  *psyms = static_cast<bfd_byte *>(xmalloc(*psymsize));
  memcpy(*psyms, info.symbols.data(), *psymsize);
  *pstringsize = info.strings_size;
  *pstrings = static_cast<bfd_byte *>(xmalloc(info.strings_size));
  bfd_byte *q = *pstrings;
  *q++ = 0;
  // Copies the strings in the order they were added, each with its terminator, so they land at the
  // offsets write_symbol has put in the records.
  for (const std::string &s : info.strings)
  {
    memcpy(q, s.c_str(), s.size() + 1);
    q += s.size() + 1;
  }
  return true;
}
