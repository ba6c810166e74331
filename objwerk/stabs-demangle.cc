// Argument types of stub methods in stabs: the physical name is built
// when the stab gives only the argument part, and the argument list comes
// from the demangler's components for "_Z" names or from a small
// demangler of the old mangling of its own.
#define HAVE_DECL_BASENAME 1
#include "stabs-internal.h"

#include "elfcomm.h"

#include <demangle.h>
#include <libiberty.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
  // Both uses in the _Z half add DMGL_PARAMS to this; the old-style demangler takes no flags.
  const int demangle_flags = DMGL_ANSI;

  // Only reports. The caller must still return false or null itself.
  void stab_bad_demangle(const char *s)
  {
    fprintf(stderr, _("bad mangled name `%s'\n"), s);
  }

  // Tests the range directly, so a negative char is harmless here and the locale plays no part.
  bool is_digit(char c) { return c >= '0' && c <= '9'; }

  /// The old-ABI operator codes of the operator method names op$NAME.
  const struct
  {
    const char *name;
    const char *code;
  } operator_codes[] = {
    {"new", "nw"},      {"delete", "dl"},   {"new []", "vn"},
    {"delete []", "vd"}, {"=", "as"},       {"!=", "ne"},
    {"==", "eq"},       {">=", "ge"},       {">", "gt"},
    {"<=", "le"},       {"<", "lt"},        {"+", "pl"},
    {"+=", "apl"},      {"-", "mi"},        {"-=", "ami"},
    {"*", "ml"},        {"*=", "aml"},      {"/", "dv"},
    {"/=", "adv"},      {"%", "md"},        {"%=", "amd"},
    {"&&", "aa"},       {"&", "ad"},        {"&=", "aad"},
    {"||", "oo"},       {"|", "or"},        {"|=", "aor"},
    {"^", "er"},        {"^=", "aer"},      {"!", "nt"},
    {"~", "co"},        {"<<", "ls"},       {"<<=", "als"},
    {">>", "rs"},       {">>=", "ars"},     {"->", "rf"},
    {"->*", "rm"},      {"()", "cl"},       {"[]", "vc"},
    {"++", "pp"},       {"--", "mm"},       {",", "cm"},
    {"?", "cn"},        {"max", "mx"},      {"min", "mn"},
    {"sizeof", "sz"},
  };

  // Looks for an exact match of the operator text after "op$", so "+=" gives "apl" and does not
  // stop at "+". Null means the operator has no old mangling, and stab_argtypes then gives up on
  // the method.
  const char *mangle_opname(const char *name)
  {
    for (const auto &op : operator_codes)
      if (strcmp(op.name, name) == 0)
        return op.code;
    return NULL;
  }

  // ------------------------------------------------- old-style demangler

  struct demangle_info
  {
    void *dhandle;
    stabs_tag_finder *tags;
    debug_type *args;
    bool has_args;
    bool varargs;
    // The source text of each argument and class name read so far, in order. Back references index
    // this list, and the text is parsed again rather than a finished type being reused, so the
    // order and number of entries must follow the mangling exactly.
    std::vector<std::string> typestrings;
  };

  // Declared early because qualified names, function types and argument lists all lead back to a
  // type.
  bool demangle_type(demangle_info *, const char **, debug_type *);

  // Takes all digits at the cursor. With no digit it returns 0 and leaves the cursor where it was.
  unsigned int demangle_count(const char **pp)
  {
    unsigned int count = 0;
    while (is_digit(**pp))
    {
      count = count * 10 + (**pp - '0');
      ++*pp;
    }
    return count;
  }

  // Reads a count written as one digit, or as several digits closed by "_". "12_" gives 12 and
  // moves past the underscore, while "12x" gives 1 and leaves the cursor at "2x", since the second
  // digit belongs to what follows. Without a leading digit it fails and changes nothing.
  bool demangle_get_count(const char **pp, unsigned int *pi)
  {
    if (!is_digit(**pp))
      return false;
    *pi = **pp - '0';
    ++*pp;
    if (is_digit(**pp))
    {
      unsigned int count = *pi;
      const char *p = *pp;
      do
      {
        count = count * 10 + (*p - '0');
        ++p;
      } while (is_digit(*p));
      if (*p == '_')
      {
        *pp = p + 1;
        *pi = count;
      }
    }
    return true;
  }

  // Steps over a length-prefixed name: for "3Fooi" *pstart points at "Foo" and the cursor ends at
  // "i". The name is not terminated, so the caller takes its length from the two pointers. A null
  // pstart just skips the name.
  bool demangle_class(const char **pp, const char **pstart)
  {
    const char *orig = *pp;
    unsigned int n = demangle_count(pp);
    // The length comes from the input, so it is checked against the remaining text before the
    // cursor moves by it.
    if (strlen(*pp) < n)
    {
      stab_bad_demangle(orig);
      return false;
    }
    if (pstart != NULL)
      *pstart = *pp;
    *pp += n;
    return true;
  }

  // Reads a nested name starting at its Q: "Q23Foo3Bar" has two parts, Foo and then Bar inside it.
  // With a null ptype the text is walked and checked but nothing is looked up, so unknown names do
  // not fail.
  bool demangle_qualified(demangle_info *minfo, const char **pp,
                          debug_type *ptype)
  {
    const char *orig = *pp;
    unsigned int qualifiers;
    switch ((*pp)[1])
    {
    // More than nine parts are written between underscores, as in "Q_10_". A leading zero is
    // refused, so the count is at least 1.
    case '_':
    {
      const char *p = *pp + 2;
      if (!is_digit(*p) || *p == '0')
      {
        stab_bad_demangle(orig);
        return false;
      }
      qualifiers = atoi(p);
      while (is_digit(*p))
        ++p;
      if (*p != '_')
      {
        stab_bad_demangle(orig);
        return false;
      }
      *pp = p + 1;
      break;
    }
    case '1': case '2': case '3': case '4': case '5':
    case '6': case '7': case '8': case '9':
      qualifiers = (*pp)[1] - '0';
      // An underscore may separate the one-digit count from the first length; it is skipped with
      // the count.
      if ((*pp)[2] == '_')
        ++*pp;
      *pp += 2;
      break;
    default:
      stab_bad_demangle(orig);
      return false;
    }

    debug_type context = NULL;
    // The decrement comes with the test, so inside the body qualifiers is the number of parts
    // still to come, and 0 marks the innermost name.
    while (qualifiers-- > 0)
    {
      if (**pp == '_')
        ++*pp;
      if (**pp == 't')
      {
        // Template names are not printed by this demangler.
        stab_bad_demangle(orig);
        return false;
      }
      unsigned int len = demangle_count(pp);
      if (strlen(*pp) < len)
      {
        stab_bad_demangle(orig);
        return false;
      }
      if (ptype != NULL)
      {
        // A part after the first is sought among the fields of the class found before it, by the
        // name of each field's type. If that finds nothing, the lookups below try the name without
        // its enclosing class.
        const debug_field *fields = NULL;
        if (context != NULL)
          fields = debug_get_fields(minfo->dhandle, context);
        context = NULL;
        if (fields != NULL)
        {
          std::string name(*pp, len);
          for (; *fields != NULL; fields++)
          {
            debug_type ft = debug_get_field_type(minfo->dhandle, *fields);
            if (ft == NULL)
              return false;
            const char *dn = debug_get_type_name(minfo->dhandle, ft);
            if (dn != NULL && name == dn)
            {
              context = ft;
              break;
            }
          }
        }
        if (context == NULL)
        {
          // Only the innermost name is tried among the named types of the model. The copy is
          // needed because the name in the mangled text has no terminator.
          if (qualifiers == 0)
            context = debug_find_named_type(
              minfo->dhandle, xstrndup(*pp, len));
          if (context == NULL)
          {
            // An outer part must be a class because it encloses the next one. For the last part
            // the text does not tell the kind, so none is given.
            context = minfo->tags->find(
              *pp, len,
              qualifiers == 0 ? DEBUG_KIND_ILLEGAL : DEBUG_KIND_CLASS);
            if (context == NULL)
              return false;
          }
        }
      }
      *pp += len;
    }
    if (ptype != NULL)
      *ptype = context;
    return true;
  }

  /// A built-in type by name, made when the model has none of that name.
  debug_type named_or(demangle_info *minfo, const char *name, debug_type made)
  {
    // The made type is an argument and so has already been built when this lookup runs, even if
    // the model's own type is then returned.
    debug_type t = debug_find_named_type(minfo->dhandle, name);
    return t != NULL ? t : made;
  }

  // Reads modifiers and then one built-in code or class name: "Us" gives "short unsigned int".
  // Unlike the other readers, it looks up and builds the type even when ptype is null, so an
  // unknown class name fails in that case too.
  bool demangle_fund_type(demangle_info *minfo, const char **pp,
                          debug_type *ptype)
  {
    const char *orig = *pp;
    bool constp = false, volatilep = false, unsignedp = false, signedp = false;
    // Modifiers may come in any order and may repeat. The signed flag matters only for char, where
    // plain, signed and unsigned are three different types.
    for (bool done = false; !done;)
      switch (**pp)
      {
      case 'C':
        constp = true;
        ++*pp;
        break;
      case 'U':
        unsignedp = true;
        ++*pp;
        break;
      case 'S':
        signedp = true;
        ++*pp;
        break;
      case 'V':
        volatilep = true;
        ++*pp;
        break;
      default:
        done = true;
        break;
      }

    void *dh = minfo->dhandle;
    debug_type t = NULL;
    switch (**pp)
    {
    case 'v':
      t = named_or(minfo, "void", debug_make_void_type(dh));
      ++*pp;
      break;
    case 'x':
      t = named_or(minfo,
                   unsignedp ? "long long unsigned int" : "long long int",
                   debug_make_int_type(dh, 8, unsignedp));
      ++*pp;
      break;
    case 'l':
      // The byte sizes in these cases count only when the model has no type of that name;
      // otherwise its own definition decides the size.
      t = named_or(minfo, unsignedp ? "long unsigned int" : "long int",
                   debug_make_int_type(dh, 4, unsignedp));
      ++*pp;
      break;
    case 'i':
      t = named_or(minfo, unsignedp ? "unsigned int" : "int",
                   debug_make_int_type(dh, 4, unsignedp));
      ++*pp;
      break;
    case 's':
      t = named_or(minfo, unsignedp ? "short unsigned int" : "short int",
                   debug_make_int_type(dh, 2, unsignedp));
      ++*pp;
      break;
    case 'b':
      t = named_or(minfo, "bool", debug_make_bool_type(dh, 4));
      ++*pp;
      break;
    case 'c':
      t = named_or(minfo,
                   unsignedp ? "unsigned char"
                             : (signedp ? "signed char" : "char"),
                   debug_make_int_type(dh, 1, unsignedp));
      ++*pp;
      break;
    case 'w':
      t = named_or(minfo, "__wchar_t", debug_make_int_type(dh, 2, true));
      ++*pp;
      break;
    case 'r':
      t = named_or(minfo, "long double", debug_make_float_type(dh, 8));
      ++*pp;
      break;
    case 'd':
      t = named_or(minfo, "double", debug_make_float_type(dh, 8));
      ++*pp;
      break;
    case 'f':
      t = named_or(minfo, "float", debug_make_float_type(dh, 4));
      ++*pp;
      break;
    // G must be followed by a length-prefixed name, which is then read like one without the G.
    case 'G':
      ++*pp;
      if (!is_digit(**pp))
      {
        stab_bad_demangle(orig);
        return false;
      }
      /* Fall through. */
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
    {
      const char *hold;
      if (!demangle_class(pp, &hold))
        return false;
      // Types already named in the model come first; the tag finder is asked only after that, with
      // no kind given because the text does not tell it.
      t = debug_find_named_type(dh, xstrndup(hold, *pp - hold));
      if (t == NULL)
        t = minfo->tags->find(hold, *pp - hold, DEBUG_KIND_ILLEGAL);
      if (t == NULL)
        return false;
      break;
    }
    default:
      // The end of the text, "_", or a code this demangler does not know
      // (templates among them).
      stab_bad_demangle(orig);
      return false;
    }
    // With both modifiers the const type is made first and the volatile one wraps it.
    if (constp)
      t = debug_make_const_type(dh, t);
    if (volatilep)
      t = debug_make_volatile_type(dh, t);
    if (ptype != NULL)
      *ptype = t;
    return true;
  }

  bool demangle_args(demangle_info *minfo, const char **pp,
                     std::vector<debug_type> *pargs, bool *pvarargs);

  // Reads one type by recursive descent and leaves the cursor after it. Prefix codes wrap what
  // follows: "PCc" reads P, then C, then c, and returns a pointer to const char. With a null ptype
  // the derived types are not built. On failure the cursor may stand in the middle of the text.
  bool demangle_type(demangle_info *minfo, const char **pp, debug_type *ptype)
  {
    const char *orig = *pp;
    void *dh = minfo->dhandle;
    switch (**pp)
    {
    case 'P':
    case 'p':
    case 'R':
    {
      bool ref = **pp == 'R';
      ++*pp;
      // The inner type is read into *ptype first and is then replaced there by the type that wraps
      // it.
      if (!demangle_type(minfo, pp, ptype))
        return false;
      if (ptype != NULL)
        *ptype = ref ? debug_make_reference_type(dh, *ptype)
                     : debug_make_pointer_type(dh, *ptype);
      return true;
    }
    // An array is written as a number, "_" and the element type. "A9_i" makes an array of int with
    // the bounds 0 and 9.
    case 'A':
    {
      ++*pp;
      unsigned long high = 0;
      while (**pp != '\0' && **pp != '_')
      {
        if (!is_digit(**pp))
        {
          stab_bad_demangle(orig);
          return false;
        }
        high = high * 10 + (**pp - '0');
        ++*pp;
      }
      if (**pp != '_')
      {
        stab_bad_demangle(orig);
        return false;
      }
      ++*pp;
      if (!demangle_type(minfo, pp, ptype))
        return false;
      if (ptype != NULL)
      {
        debug_type int_type = named_or(minfo, "int",
                                       debug_make_int_type(dh, 4, false));
        *ptype = debug_make_array_type(dh, *ptype, int_type, 0, high, false);
      }
      return true;
    }
    case 'T':
    {
      ++*pp;
      unsigned int i;
      // The index counts from 0 and may only name an entry already read, which also keeps a
      // reference from pointing at the type it is part of.
      if (!demangle_get_count(pp, &i) || i >= minfo->typestrings.size())
      {
        stab_bad_demangle(orig);
        return false;
      }
      // A copy is needed: parsing a function type adds to typestrings, and when the vector grows,
      // a pointer into one of its strings would dangle.
      std::string remembered = minfo->typestrings[i];
      const char *p = remembered.c_str();
      return demangle_type(minfo, &p, ptype);
    }
    // A function type is its arguments, "_" and the return type: "Fic_v" takes int and char and
    // returns void. The underscore is what stops demangle_args, and the nested arguments join
    // typestrings like outer ones.
    case 'F':
    {
      ++*pp;
      std::vector<debug_type> args;
      bool varargs = false;
      if (!demangle_args(minfo, pp, ptype != NULL ? &args : NULL, &varargs))
        return false;
      if (**pp != '_')
      {
        stab_bad_demangle(orig);
        return false;
      }
      ++*pp;
      if (!demangle_type(minfo, pp, ptype))
        return false;
      if (ptype != NULL)
      {
        debug_type *a = debug_terminated_array(args);
        *ptype = debug_make_function_type(dh, *ptype, a, varargs);
      }
      return true;
    }
    // M is a pointer-to-member function's method type, O the offset of a data member. "M3FooFi_v"
    // is a method of Foo taking int and returning void; "O3Foo_i" is the offset of an int in Foo.
    case 'M':
    case 'O':
    {
      bool memberp = **pp == 'M';
      ++*pp;
      debug_type class_type = NULL;
      if (is_digit(**pp))
      {
        unsigned int n = demangle_count(pp);
        if (strlen(*pp) < n)
        {
          stab_bad_demangle(orig);
          return false;
        }
        if (ptype != NULL)
        {
          class_type = minfo->tags->find(*pp, n, DEBUG_KIND_CLASS);
          if (class_type == NULL)
            return false;
        }
        *pp += n;
      }
      else if (**pp == 'Q')
      {
        if (!demangle_qualified(minfo, pp, ptype != NULL ? &class_type : NULL))
          return false;
      }
      else
      {
        stab_bad_demangle(orig);
        return false;
      }
      std::vector<debug_type> args;
      bool varargs = false;
      if (memberp)
      {
        // One const or volatile mark of the method is accepted and dropped; the method type made
        // below does not record it.
        if (**pp == 'C' || **pp == 'V')
          ++*pp;
        if (**pp != 'F')
        {
          stab_bad_demangle(orig);
          return false;
        }
        ++*pp;
        if (!demangle_args(minfo, pp, ptype != NULL ? &args : NULL, &varargs))
          return false;
      }
      if (**pp != '_')
      {
        stab_bad_demangle(orig);
        return false;
      }
      ++*pp;
      if (!demangle_type(minfo, pp, ptype))
        return false;
      if (ptype != NULL)
      {
        // At this point *ptype holds the member's type for O and the return type for M.
        if (!memberp)
          *ptype = debug_make_offset_type(dh, class_type, *ptype);
        else
        {
          debug_type *a = debug_terminated_array(args);
          *ptype = debug_make_method_type(dh, *ptype, class_type, a, varargs);
        }
      }
      return true;
    }
    // The G adds nothing to the type, so it is skipped and the type after it is returned.
    case 'G':
      ++*pp;
      return demangle_type(minfo, pp, ptype);
    // Const is handled here and not left to demangle_fund_type so that it can also apply to
    // pointers and other derived types, as in "CPc", a const pointer to char.
    case 'C':
      ++*pp;
      if (!demangle_type(minfo, pp, ptype))
        return false;
      if (ptype != NULL)
        *ptype = debug_make_const_type(dh, *ptype);
      return true;
    case 'Q':
      return demangle_qualified(minfo, pp, ptype);
    default:
      return demangle_fund_type(minfo, pp, ptype);
    }
  }

  /// One argument; its text is remembered for back references.
  bool demangle_arg(demangle_info *minfo, const char **pp,
                    std::vector<debug_type> *pargs)
  {
    const char *start = *pp;
    debug_type type = NULL;
    if (!demangle_type(minfo, pp, pargs != NULL ? &type : NULL))
      return false;
    // The text is added after the type is parsed, so arguments nested in it get lower indexes:
    // "PFi_v" first adds "i" and then "PFi_v". It is added even when no types are collected, to
    // keep the numbering right.
    minfo->typestrings.emplace_back(start, *pp - start);
    if (pargs != NULL)
    {
      // A null entry would end the finished list early, so it is refused here.
      if (type == NULL)
        return false;
      pargs->push_back(type);
    }
    return true;
  }

  // Reads arguments until "_", "e" or the end of the text and leaves the "_" for the caller. With
  // null pargs the text is still parsed and remembered, but no types are collected.
  bool demangle_args(demangle_info *minfo, const char **pp,
                     std::vector<debug_type> *pargs, bool *pvarargs)
  {
    const char *orig = *pp;
    while (**pp != '_' && **pp != '\0' && **pp != 'e')
    {
      // T repeats an earlier argument once, N a given number of times: "N21" at the end of the
      // text adds entry 1 twice. Each repeat goes through demangle_arg and so gets an index of its
      // own.
      if (**pp == 'N' || **pp == 'T')
      {
        char temptype = **pp;
        ++*pp;
        unsigned int r, t;
        if (temptype == 'T')
          r = 1;
        else if (!demangle_get_count(pp, &r))
        {
          stab_bad_demangle(orig);
          return false;
        }
        if (!demangle_get_count(pp, &t) || t >= minfo->typestrings.size())
        {
          stab_bad_demangle(orig);
          return false;
        }
        // A repeat count larger than the text could hold is corrupt.
        if (r > strlen(orig) + 1)
        {
          stab_bad_demangle(orig);
          return false;
        }
        while (r-- > 0)
        {
          // Copied on each turn because demangle_arg appends to typestrings and may move its
          // strings. The index checked above stays valid, as the list only grows.
          std::string remembered = minfo->typestrings[t];
          const char *tem = remembered.c_str();
          if (!demangle_arg(minfo, &tem, pargs))
            return false;
        }
      }
      else if (!demangle_arg(minfo, pp, pargs))
        return false;
    }
    // The ellipsis sets a flag only; it takes no place in the argument list and no back reference
    // index.
    if (**pp == 'e')
    {
      if (pvarargs != NULL)
        *pvarargs = true;
      ++*pp;
    }
    return true;
  }

  // Moves the cursor past the "__" at scan, to the start of the signature. The function name
  // itself is not kept, as only the argument types are wanted.
  bool demangle_function_name(demangle_info *minfo, const char **pp,
                              const char *scan)
  {
    const char *name = *pp;
    *pp = scan + 2;
    const char *tem = NULL;
    if (*pp - name >= 5 && strncmp(name, "type", 4) == 0
        && (name[4] == '$' || name[4] == '.'))
      tem = name + 5;
    else if (name[0] == '_' && name[1] == '_' && name[2] == 'o'
             && name[3] == 'p')
      tem = name + 4;
    // A conversion operator: its type is read and dropped.
    if (tem != NULL && !demangle_type(minfo, &tem, NULL))
      return false;
    return true;
  }

  // Finds the "__" between the function name and the signature and leaves the cursor after it. A
  // nonzero physname_len gives its place exactly, which matters when the name itself contains
  // "__"; zero means it must be searched for.
  bool demangle_prefix(demangle_info *minfo, const char **pp,
                       unsigned int physname_len)
  {
    const char *scan;
    if (physname_len != 0)
      scan = *pp + physname_len;
    else
    {
      scan = *pp;
      // Stops at the second of two adjacent underscores, hence the step back below. Single
      // underscores, as in "a_b__3Foo", are passed over.
      do
        scan = strchr(scan, '_');
      while (scan != NULL && *++scan != '_');
      if (scan == NULL)
      {
        stab_bad_demangle(*pp);
        return false;
      }
      --scan;
      // In a longer run the last two underscores are the separator and the others belong to the
      // name: "foo___3Bar" splits into "foo_" and "3Bar".
      size_t i = strspn(scan, "_");
      if (i > 2)
        scan += i - 2;
    }
    if (scan == *pp && (is_digit(scan[2]) || scan[2] == 'Q' || scan[2] == 't'))
    {
      // A constructor.
      *pp = scan + 2;
      return true;
    }
    // The name itself begins with underscores, as in "__ls__3Fooi". They are skipped and the next
    // "__" is taken, which leaves "3Fooi" as the signature.
    if (scan == *pp && !is_digit(scan[2]) && scan[2] != 't')
    {
      while (*scan == '_')
        ++scan;
      scan = strstr(scan, "__");
      if (scan == NULL || scan[2] == '\0')
      {
        stab_bad_demangle(*pp);
        return false;
      }
      return demangle_function_name(minfo, pp, scan);
    }
    // A separator with nothing after it gives no signature to read and is refused.
    if (scan[2] != '\0')
      return demangle_function_name(minfo, pp, scan);
    stab_bad_demangle(*pp);
    return false;
  }

  // Reads what follows the separator until the text is used up: marks, the class, then the
  // arguments. For "C3Fooi" it skips C, remembers "3Foo" and reads one int argument.
  bool demangle_signature(demangle_info *minfo, const char **pp,
                          std::vector<debug_type> *args)
  {
    const char *orig = *pp;
    bool func_done = false;
    while (**pp != '\0')
    {
      bool expect_func = false;
      switch (**pp)
      {
      case 'Q':
      {
        const char *hold = *pp;
        // Null ptype: the class is only stepped over, since stab_argtypes has been given the class
        // type by its caller.
        if (!demangle_qualified(minfo, pp, NULL))
          return false;
        minfo->typestrings.emplace_back(hold, *pp - hold);
        expect_func = true;
        break;
      }
      case 'S':
      case 'C':
        ++*pp;
        break;
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9':
      {
        const char *hold = *pp;
        if (!demangle_class(pp, NULL))
          return false;
        // The class is remembered ahead of the arguments and so takes index 0; "T0" then means the
        // class and "T1" the first argument.
        minfo->typestrings.emplace_back(hold, *pp - hold);
        expect_func = true;
        break;
      }
      case 'F':
        func_done = true;
        ++*pp;
        minfo->has_args = true;
        if (!demangle_args(minfo, pp, args, &minfo->varargs))
          return false;
        break;
      // demangle_args stops at an underscore, so one left over at this level comes here and ends
      // the loop with an error.
      case '_':
        stab_bad_demangle(orig);
        return false;
      default:
        func_done = true;
        minfo->has_args = true;
        if (!demangle_args(minfo, pp, args, &minfo->varargs))
          return false;
        break;
      }
      if (expect_func)
      {
        // The arguments follow the class without any mark. If the text ends there, the result is a
        // valid empty list.
        func_done = true;
        minfo->has_args = true;
        if (!demangle_args(minfo, pp, args, &minfo->varargs))
          return false;
      }
    }
    // Reached when the text held nothing but S or C marks. The call then reads nothing and the
    // method counts as having no arguments.
    if (!func_done)
    {
      minfo->has_args = true;
      if (!demangle_args(minfo, pp, args, &minfo->varargs))
        return false;
    }
    return true;
  }

  // Gets the arguments of an old-style name in two steps, the prefix and then the signature, which
  // share one cursor and one demangle_info. Returns null on failure, and *pvarargs is written only
  // on success.
  debug_type *old_argtypes(void *dhandle, stabs_tag_finder *tags,
                           const char *physname, bool *pvarargs,
                           unsigned int physname_len)
  {
    demangle_info minfo;
    minfo.dhandle = dhandle;
    minfo.tags = tags;
    minfo.args = NULL;
    minfo.has_args = false;
    minfo.varargs = false;
    std::vector<debug_type> args;
    const char *p = physname;
    if (!demangle_prefix(&minfo, &p, physname_len))
      return NULL;
    if (*p != '\0' && !demangle_signature(&minfo, &p, &args))
      return NULL;
    if (!minfo.has_args)
    {
      fprintf(stderr, _("no argument types in mangled string\n"));
      return NULL;
    }
    *pvarargs = minfo.varargs;
    debug_type *a = debug_terminated_array(args);
    return a;
  }

  // --------------------------------------------- components of _Z names

  debug_type *v3_arglist(void *, stabs_tag_finder *, demangle_component *,
                         bool *);

  // Turns one node of the demangler's tree into a type. The context is the class in which a plain
  // name is looked up first. A null result is a failure unless *pvarargs was set, which marks an
  // ellipsis; callers that pass a null pvarargs do not expect one.
  debug_type v3_arg(void *dhandle, stabs_tag_finder *tags,
                    demangle_component *dc, debug_type context,
                    bool *pvarargs)
  {
    switch (dc->type)
    {
    case DEMANGLE_COMPONENT_NAME:
      if (context != NULL)
      {
        const debug_field *fields = debug_get_fields(dhandle, context);
        if (fields != NULL)
          for (; *fields != NULL; fields++)
          {
            debug_type ft = debug_get_field_type(dhandle, *fields);
            if (ft == NULL)
              return NULL;
            const char *dn = debug_get_type_name(dhandle, ft);
            // The component's name is a pointer and a length without a terminator, so the lengths
            // are compared before the text.
            if (dn != NULL && (int)strlen(dn) == dc->u.s_name.len
                && strncmp(dn, dc->u.s_name.s, dc->u.s_name.len) == 0)
              return ft;
          }
      }
      return tags->find(dc->u.s_name.s, dc->u.s_name.len, DEBUG_KIND_ILLEGAL);

    case DEMANGLE_COMPONENT_QUAL_NAME:
      // The left side is resolved first and becomes the context of the right: for A::B, B is
      // sought among the fields of A.
      context = v3_arg(dhandle, tags, dc->u.s_binary.left, context, NULL);
      if (context == NULL)
        return NULL;
      return v3_arg(dhandle, tags, dc->u.s_binary.right, context, NULL);

    case DEMANGLE_COMPONENT_TEMPLATE:
    {
      size_t alc;
      // A template is looked up by its printed form, arguments included, such as "Foo<int>". The
      // printed text is allocated by the demangler and must be freed here.
      char *p = cplus_demangle_print(DMGL_PARAMS | demangle_flags, dc, 20,
                                     &alc);
      if (p == NULL)
      {
        fprintf(stderr, _("Failed to print demangled template\n"));
        return NULL;
      }
      debug_type dt = tags->find(p, strlen(p), DEBUG_KIND_CLASS);
      free(p);
      return dt;
    }

    case DEMANGLE_COMPONENT_SUB_STD:
      return tags->find(dc->u.s_string.string, dc->u.s_string.len,
                        DEBUG_KIND_ILLEGAL);

    case DEMANGLE_COMPONENT_RESTRICT:
    case DEMANGLE_COMPONENT_VOLATILE:
    case DEMANGLE_COMPONENT_CONST:
    case DEMANGLE_COMPONENT_POINTER:
    case DEMANGLE_COMPONENT_REFERENCE:
    {
      debug_type dt = v3_arg(dhandle, tags, dc->u.s_binary.left, NULL, NULL);
      if (dt == NULL)
        return NULL;
      switch (dc->type)
      {
      case DEMANGLE_COMPONENT_VOLATILE:
        return debug_make_volatile_type(dhandle, dt);
      case DEMANGLE_COMPONENT_CONST:
        return debug_make_const_type(dhandle, dt);
      case DEMANGLE_COMPONENT_POINTER:
        return debug_make_pointer_type(dhandle, dt);
      case DEMANGLE_COMPONENT_REFERENCE:
        return debug_make_reference_type(dhandle, dt);
      // Restrict ends here: the type is returned without it.
      default:
        return dt;
      }
    }

    case DEMANGLE_COMPONENT_FUNCTION_TYPE:
    {
      debug_type dt;
      // The tree need not hold a return type for a function; void is used then.
      if (dc->u.s_binary.left == NULL)
        dt = debug_make_void_type(dhandle);
      else
        dt = v3_arg(dhandle, tags, dc->u.s_binary.left, NULL, NULL);
      if (dt == NULL)
        return NULL;
      bool varargs;
      debug_type *pargs
        = v3_arglist(dhandle, tags, dc->u.s_binary.right, &varargs);
      if (pargs == NULL)
        return NULL;
      return debug_make_function_type(dhandle, dt, pargs, varargs);
    }

    case DEMANGLE_COMPONENT_BUILTIN_TYPE:
    {
      size_t alc;
      char *p = cplus_demangle_print(DMGL_PARAMS | demangle_flags, dc, 20,
                                     &alc);
      if (p == NULL)
      {
        fprintf(stderr, _("Couldn't get demangled builtin type\n"));
        return NULL;
      }
      // Keyed by the text the demangler prints, which must match exactly. The sizes are fixed by
      // this table and not taken from the model: "unsigned long" becomes a 4-byte unsigned
      // integer.
      static const struct
      {
        const char *name;
        char kind;
        unsigned int size;
        bool unsignedp;
      } builtins[] = {
        {"signed char", 'i', 1, false},   {"bool", 'b', 1, false},
        {"char", 'i', 1, false},          {"double", 'f', 8, false},
        {"long double", 'f', 8, false},   {"float", 'f', 4, false},
        {"__float128", 'f', 16, false},   {"unsigned char", 'i', 1, true},
        {"int", 'i', 4, false},           {"unsigned int", 'i', 4, true},
        {"long", 'i', 4, false},          {"unsigned long", 'i', 4, true},
        {"__int128", 'i', 16, false},     {"unsigned __int128", 'i', 16, true},
        {"short", 'i', 2, false},         {"unsigned short", 'i', 2, true},
        {"void", 'v', 0, false},          {"wchar_t", 'i', 4, true},
        {"long long", 'i', 8, false},     {"unsigned long long", 'i', 8, true},
      };
      debug_type ret = NULL;
      bool found = false;
      for (const auto &b : builtins)
        if (strcmp(p, b.name) == 0)
        {
          found = true;
          if (b.kind == 'i')
            ret = debug_make_int_type(dhandle, b.size, b.unsignedp);
          else if (b.kind == 'f')
            ret = debug_make_float_type(dhandle, b.size);
          else if (b.kind == 'b')
            ret = debug_make_bool_type(dhandle, b.size);
          else
            ret = debug_make_void_type(dhandle);
          break;
        }
      if (!found)
      {
        // The ellipsis arrives as a built-in type as well. The result stays null and the flag
        // tells v3_arglist that this is no error.
        if (strcmp(p, "...") == 0)
        {
          if (pvarargs == NULL)
            fprintf(stderr, _("Unexpected demangled varargs\n"));
          else
            *pvarargs = true;
        }
        else
          fprintf(stderr, _("Unrecognized demangled builtin type\n"));
      }
      free(p);
      return ret;
    }

    default:
      fprintf(stderr, _("Unrecognized demangle component %d\n"),
              (int)dc->type);
      return NULL;
    }
  }

  // Walks the chain of argument nodes, each with its argument on the left and the rest on the
  // right. Returns a terminated list, or null on failure. *pvarargs is cleared first, so it is set
  // on every path.
  debug_type *v3_arglist(void *dhandle, stabs_tag_finder *tags,
                         demangle_component *arglist, bool *pvarargs)
  {
    *pvarargs = false;
    std::vector<debug_type> args;
    for (demangle_component *dc = arglist; dc != NULL;
         dc = dc->u.s_binary.right)
    {
      if (dc->type != DEMANGLE_COMPONENT_ARGLIST)
      {
        fprintf(stderr, _("Unexpected type in v3 arglist demangling\n"));
        return NULL;
      }
      // A function without arguments has one node with an empty left side, which gives an empty
      // list, not null.
      if (dc->u.s_binary.left == NULL)
        break;
      bool varargs = false;
      debug_type arg = v3_arg(dhandle, tags, dc->u.s_binary.left, NULL,
                              &varargs);
      if (arg == NULL)
      {
        if (varargs)
        {
          *pvarargs = true;
          continue;
        }
        return NULL;
      }
      args.push_back(arg);
    }
    debug_type *a = debug_terminated_array(args);
    return a;
  }

  // Takes a full _Z name. The demangler puts the whole tree in the block at mem, so that is freed
  // only after the argument types have been made.
  debug_type *v3_argtypes(void *dhandle, stabs_tag_finder *tags,
                          const char *physname, bool *pvarargs)
  {
    void *mem;
    demangle_component *dc = cplus_demangle_v3_components(
      physname, DMGL_PARAMS | demangle_flags, &mem);
    if (dc == NULL)
    {
      stab_bad_demangle(physname);
      return NULL;
    }
    // A function's tree has its name on the left and its function type on the right. Anything
    // else, such as a variable, has no argument list.
    if (dc->type != DEMANGLE_COMPONENT_TYPED_NAME
        || dc->u.s_binary.right->type != DEMANGLE_COMPONENT_FUNCTION_TYPE)
    {
      fprintf(stderr, _("Demangled name is not a function\n"));
      free(mem);
      return NULL;
    }
    // Only the argument list is used; the return type comes from the stab through stab_argtypes.
    debug_type *pargs = v3_arglist(
      dhandle, tags, dc->u.s_binary.right->u.s_binary.right, pvarargs);
    free(mem);
    return pargs;
  }
}

// Makes the method type of a stub method. argtypes is either a full physical name or just the
// argument part; in the second case the name is built and stored in *pphysname. In the first,
// *pphysname is left alone but read below, so the caller must have set it to the full name
// already. Returns null when the arguments cannot be found.
debug_type stab_argtypes(void *dhandle, stabs_tag_finder *tags,
                         debug_type class_type, const char *fieldname,
                         const char *tagname, debug_type return_type,
                         const char *argtypes, bool constp, bool volatilep,
                         const char **pphysname)
{
  // Recognizes names such as "__3Foo" and "__Q23Foo3Bar", which already hold the class and so must
  // not get a second prefix.
  bool is_full_physname_constructor
    = (argtypes[0] == '_' && argtypes[1] == '_'
       && (is_digit(argtypes[2]) || argtypes[2] == 'Q' || argtypes[2] == 't'))
      || strncmp(argtypes, "__ct", 4) == 0;
  bool is_constructor = is_full_physname_constructor
                        || (tagname != NULL && strcmp(fieldname, tagname) == 0);
  // Old destructor names begin with "_$_" or "_._".
  bool is_destructor = (argtypes[0] == '_'
                        && (argtypes[1] == '$' || argtypes[1] == '.')
                        && argtypes[2] == '_')
                       || strncmp(argtypes, "__dt", 4) == 0;
  bool is_v3 = argtypes[0] == '_' && argtypes[1] == 'Z';
  // Stays 0 when no name is built or the built name is a constructor's; demangle_prefix then finds
  // the separator itself.
  unsigned int physname_len = 0;

  if (!(is_destructor || is_full_physname_constructor || is_v3))
  {
    std::string physname;
    if (fieldname[0] == 'o' && fieldname[1] == 'p'
        && (fieldname[2] == '$' || fieldname[2] == '.'))
    {
      const char *opname = mangle_opname(fieldname + 3);
      if (opname == NULL)
      {
        fprintf(stderr, _("No mangling for \"%s\"\n"), fieldname);
        return NULL;
      }
      // Keeps the three characters "op$" or "op." and puts the code in place of the operator:
      // "op$+=" becomes "op$apl".
      physname.assign(fieldname, 3);
      physname += opname;
    }
    else if (!is_constructor)
      physname = fieldname;
    // Taken before the separator is added, so it is the offset of the "__" for demangle_prefix.
    physname_len = physname.size();
    physname += "__";
    if (constp)
      physname += "C";
    if (volatilep)
      physname += "V";
    if (tagname != NULL && *tagname != '\0' && strchr(tagname, '<') == NULL)
    {
      // A const method bar of Foo with the argument part "i" becomes "bar__C3Fooi", with a
      // physname_len of 3.
      physname += std::to_string(strlen(tagname));
      physname += tagname;
    }
    physname += argtypes;
    *pphysname = xstrdup(physname.c_str());
  }

  // No argument text, or a destructor: the list is empty and no demangler is run. The list still
  // needs its terminating null, and a null list pointer would not do, as that means failure below.
  if (*argtypes == '\0' || is_destructor)
  {
    debug_type *args = static_cast<debug_type *>(xmalloc(sizeof *args));
    *args = NULL;
    return debug_make_method_type(dhandle, return_type, class_type, args,
                                  false);
  }

  bool varargs = false;
  // Both demanglers read *pphysname and not argtypes, so the name must be complete by now.
  debug_type *args
    = is_v3 ? v3_argtypes(dhandle, tags, *pphysname, &varargs)
            : old_argtypes(dhandle, tags, *pphysname, &varargs, physname_len);
  if (args == NULL)
    return NULL;
  return debug_make_method_type(dhandle, return_type, class_type, args,
                                varargs);
}
