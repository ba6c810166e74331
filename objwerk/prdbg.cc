// The C-like and tags printers of the debug-information model: both build
// the text of each type on a stack of strings as the walk hands them over.
#define HAVE_DECL_BASENAME 1
#include "debug.h"

#include "elfcomm.h"

#include <libiberty.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
  // One type under construction, linked to the entry below it. A '|' in the text marks where the
  // next declarator part or the name goes, so "int32 *|" becomes "int32 *x". Callbacks that wrap a
  // type rewrite the top entry, those that combine several pop the upper ones, and a class or
  // struct stays beneath its members while they are added. Entries are separate heap objects, so
  // their strings keep their place until pop_type deletes them.
  struct pr_stack
  {
    pr_stack *next;
    std::string type;
    // The access in force at the end of a class or struct text; pr_fix_visibility writes a new
    // label when the next member differs from it.
    enum debug_visibility visibility;
    // Method name being written; in the tags printer, for a function, its
    // class part (empty: no class) or null when the name did not demangle.
    const char *method;
    // Owns the characters that `method` points at, so it has to be set before `method` and left
    // unchanged while that pointer is in use.
    std::string method_text;
    // Used by the tags printer: the keyword of a struct or class entry, or "static" for a
    // file-local function. It points at string literals, so nothing frees it.
    const char *flavor;
    bool has_parents;
    // Used by the tags printer: the base class list for the "inherits" field. A function entry
    // keeps the function's bare name here from tg_start_function until tg_start_block prints it.
    std::string parents;
    int num_parents;
  };

  // State of one walk, which comes back to the callbacks as their untyped first argument. The
  // stream, the symbols and the object file belong to the caller of print_debugging_info and are
  // not released here.
  struct pr_handle
  {
    FILE *f;
    // Columns of indentation in the C-like output: raised by 2 inside a struct, class or block and
    // lowered again at its end.
    unsigned int indent;
    pr_stack *stack;
    // Number of the next parameter while a function's parameter list is open, starting at 1, and 0
    // when no list is open. The start_block callbacks use it to tell a function's outer block from
    // a nested one.
    int parameter;
    // The source file named in each tag line; a new compilation unit or source replaces it.
    std::string filename;
    bool has_filename;
    bfd *abfd;
    asymbol **syms;
    debug_demangler demangler;
  };

  pr_handle *P(void *p) { return static_cast<pr_handle *>(p); }

  std::string fmt_signed(bfd_signed_vma v)
  {
    // The longest 64-bit decimal takes 20 characters plus the terminator, so 32 bytes are enough
    // here and in the two formatters below. The cast gives the PRI format the exact type it
    // expects.
    char buf[32];
    snprintf(buf, sizeof buf, "%" PRId64, (int64_t)v);
    return buf;
  }
  std::string fmt_unsigned(bfd_vma v)
  {
    char buf[32];
    snprintf(buf, sizeof buf, "%" PRIu64, (uint64_t)v);
    return buf;
  }
  std::string fmt_hex(bfd_vma v)
  {
    char buf[32];
    snprintf(buf, sizeof buf, "0x%" PRIx64, (uint64_t)v);
    return buf;
  }

  bool push_type(pr_handle *info, const char *type)
  {
    // A null text pushes nothing; the false return passes up through the calling callback as its
    // own failure.
    if (type == NULL)
      return false;
    pr_stack *n = new pr_stack();
    n->next = info->stack;
    n->type = type;
    n->visibility = DEBUG_VISIBILITY_IGNORE;
    n->method = NULL;
    n->flavor = NULL;
    n->has_parents = false;
    n->num_parents = 0;
    info->stack = n;
    return true;
  }
  bool push_type(pr_handle *info, const std::string &type)
  {
    return push_type(info, type.c_str());
  }

  /// Removes the top entry; its text is handed back.
  std::string pop_type(pr_handle *info)
  {
    // The stack must not be empty here: callers have tested it, or have just pushed or substituted
    // with success. A `method` pointer taken from this entry dangles once the entry is deleted.
    pr_stack *o = info->stack;
    std::string s = std::move(o->type);
    info->stack = o->next;
    delete o;
    return s;
  }

  bool prepend_type(pr_handle *info, const std::string &s)
  {
    if (info->stack == NULL)
      return false;
    info->stack->type.insert(0, s);
    return true;
  }

  bool append_type(pr_handle *info, const char *s)
  {
    if (s == NULL || info->stack == NULL)
      return false;
    info->stack->type += s;
    return true;
  }
  bool append_type(pr_handle *info, const std::string &s)
  {
    return append_type(info, s.c_str());
  }

  bool append_parent(pr_handle *info, const char *s)
  {
    if (s == NULL || info->stack == NULL)
      return false;
    info->stack->parents += s;
    info->stack->has_parents = true;
    return true;
  }

  // Puts `s` at the '|' mark of the top text. If `s` has a mark of its own, the text stays open
  // for more: "int32 *|" with "const |" gives "int32 *const |", and the name "x" then gives "int32
  // *const x". An empty `s` just removes the mark, which closes the declarator before the text is
  // embedded in another one.
  bool substitute_type(pr_handle *info, const std::string &s)
  {
    if (info->stack == NULL)
      return false;
    std::string &t = info->stack->type;
    // Only the first mark is replaced, so a text is expected to hold one at a time.
    size_t u = t.find('|');
    if (u != std::string::npos)
    {
      t.replace(u, 1, s);
      return true;
    }
    // Without a mark, a declarator is appended after a space. A text that already holds a body or
    // a parameter list is parenthesized first, so "enum { A }" with "*|" gives "(enum { A }) *|".
    // A plain name has no mark and leaves the text as it is: "enum { A } x".
    if (s.find('|') != std::string::npos
        && (t.find('{') != std::string::npos
            || t.find('(') != std::string::npos))
      t = "(" + t + ")";
    if (!s.empty())
      t += " " + s;
    return true;
  }

  bool indent_type(pr_handle *info)
  {
    return append_type(info, std::string(info->indent, ' '));
  }

  const char *visibility_name(enum debug_visibility v)
  {
    switch (v)
    {
    case DEBUG_VISIBILITY_PUBLIC:
      return "public";
    case DEBUG_VISIBILITY_PRIVATE:
      return "private";
    case DEBUG_VISIBILITY_PROTECTED:
      return "protected";
    default:
      return "/* ignore */";
    }
  }

  // Writes an access label into the class or struct text on top when `visibility` differs from the
  // current one. The member's own text must have been popped already, because the label has to
  // come before it.
  bool pr_fix_visibility(pr_handle *info, enum debug_visibility visibility)
  {
    if (info->stack == NULL)
      return false;
    if (info->stack->visibility == visibility)
      return true;
    std::string &t = info->stack->type;
    // The text ends with the indentation left by indent_type. Dropping one space sets the label
    // one column left of the members: at indent 2 the result is " public:" on its own line,
    // followed by two spaces for the member.
    if (!t.empty())
      t.pop_back();
    t += visibility_name(visibility);
    t += ":\n";
    info->stack->visibility = visibility;
    return indent_type(info);
  }

  void print_indent(pr_handle *info)
  {
    for (unsigned i = 0; i < info->indent; i++)
      putc(' ', info->f);
  }

  // ------------------------------------------------ shared type callbacks

  bool pr_start_compilation_unit(void *p, const char *filename)
  {
    pr_handle *info = P(p);
    fprintf(info->f, "%s:\n", filename);
    return true;
  }

  bool pr_start_source(void *p, const char *filename)
  {
    pr_handle *info = P(p);
    fprintf(info->f, " %s:\n", filename);
    return true;
  }

  bool pr_empty_type(void *p) { return push_type(P(p), "<undefined>"); }
  bool pr_void_type(void *p) { return push_type(P(p), "void"); }

  bool pr_int_type(void *p, unsigned int size, bool unsignedp)
  {
    // Sizes arrive in bytes and are shown in bits: 4 gives "int32", or "uint32" when unsigned.
    char buf[32];
    snprintf(buf, sizeof buf, "%sint%d", unsignedp ? "u" : "", size * 8);
    return push_type(P(p), buf);
  }

  bool pr_float_type(void *p, unsigned int size)
  {
    // Sizes 4 and 8 get their C names; other sizes are spelled in bits, so 16 gives "float128".
    if (size == 4)
      return push_type(P(p), "float");
    if (size == 8)
      return push_type(P(p), "double");
    char buf[32];
    snprintf(buf, sizeof buf, "float%d", size * 8);
    return push_type(P(p), buf);
  }

  bool pr_complex_type(void *p, unsigned int size)
  {
    return pr_float_type(p, size) && prepend_type(P(p), "complex ");
  }

  bool pr_bool_type(void *p, unsigned int size)
  {
    char buf[32];
    snprintf(buf, sizeof buf, "bool%d", size * 8);
    return push_type(P(p), buf);
  }

  // Builds the text of an enum for both printers. `names` ends with a null pointer and `values`
  // runs parallel to it; a null `names` stands for an enum whose members are not known, and
  // `values` is then not read.
  std::string enum_text(const char *tag, const char **names,
                        bfd_signed_vma *values)
  {
    std::string s = "enum ";
    if (tag != NULL)
    {
      s += tag;
      s += " ";
    }
    s += "{ ";
    if (names == NULL)
      s += "/* undefined */";
    else
    {
      bfd_signed_vma val = 0;
      for (int i = 0; names[i] != NULL; i++)
      {
        if (i > 0)
          s += ", ";
        s += names[i];
        // `val` is the value C would assign by itself, so only departures from it are written.
        // Values 0, 1, 5, 6 for A to D give "A, B, C = 5, D": after C the expected value restarts
        // at 5 and becomes 6.
        if (values[i] != val)
        {
          s += " = " + fmt_signed(values[i]);
          val = values[i];
        }
        ++val;
      }
    }
    s += " }";
    return s;
  }

  bool pr_enum_type(void *p, const char *tag, const char **names,
                    bfd_signed_vma *values)
  {
    return push_type(P(p), enum_text(tag, names, values));
  }

  bool pr_pointer_type(void *p)
  {
    pr_handle *info = P(p);
    if (info->stack == NULL)
      return false;
    // A mark directly before '[' means the top type is an array. The parentheses make the pointer
    // bind to the whole array: "int32 |[10]" becomes "int32 (*|)[10]", whereas a bare "*|" would
    // read as an array of pointers.
    size_t u = info->stack->type.find('|');
    if (u != std::string::npos && u + 1 < info->stack->type.size()
        && info->stack->type[u + 1] == '[')
      return substitute_type(info, "(*|)");
    return substitute_type(info, "*|");
  }

  /// Pops `count` argument texts (the last on top) and builds the list.
  bool pop_arguments(pr_handle *info, int count, bool varargs,
                     std::string &out)
  {
    // A negative count means the arguments are unknown; nothing was pushed for them, so nothing is
    // popped.
    if (count < 0)
    {
      out = "/* unknown */";
      return true;
    }
    std::string *args = new std::string[count > 0 ? count : 1];
    // The last argument is on top, so the array is filled from its end to restore the source
    // order. Substituting an empty string removes an argument's mark, which would otherwise catch
    // the name meant for the function type.
    for (int i = count - 1; i >= 0; i--)
    {
      if (info->stack == NULL || !substitute_type(info, ""))
      {
        // The arguments popped so far are lost on this path; the caller reports failure, and
        // print_debugging_info clears the rest of the stack.
        delete[] args;
        return false;
      }
      args[i] = pop_type(info);
    }
    out.clear();
    for (int i = 0; i < count; i++)
    {
      if (i > 0)
        out += ", ";
      out += args[i];
    }
    delete[] args;
    if (varargs)
      out += count > 0 ? ", ..." : "...";
    return true;
  }

  // The arguments lie above the return type and must be popped first, which leaves the return type
  // on top. "int32" with one "float" argument becomes "int32 (|) (float)"; a later pointer then
  // fills the parentheses as "int32 (*|) (float)".
  bool pr_function_type(void *p, int argcount, bool varargs)
  {
    pr_handle *info = P(p);
    std::string args;
    if (!pop_arguments(info, argcount, varargs, args))
      return false;
    return substitute_type(info, "(|) (" + args + ")");
  }

  bool pr_reference_type(void *p) { return substitute_type(P(p), "&|"); }

  bool pr_range_type(void *p, bfd_signed_vma lower, bfd_signed_vma upper)
  {
    pr_handle *info = P(p);
    // Closes the base type's declarator, then wraps it: "int32" with bounds 0 and 9 becomes "range
    // (int32):0:9".
    return substitute_type(info, "") && prepend_type(info, "range (")
           && append_type(info, "):" + fmt_signed(lower) + ":"
                                  + fmt_signed(upper));
  }

  // Expects the index type on top and the element type below it. The bounds are inclusive, and the
  // result stays on the stack in place of the element type.
  bool pr_array_type(void *p, bfd_signed_vma lower, bfd_signed_vma upper,
                     bool stringp)
  {
    pr_handle *info = P(p);
    if (info->stack == NULL)
      return false;
    std::string range = pop_type(info);
    std::string ab;
    // A lower bound of 0 is shown as a C length, so 0 to 9 gives "[10]"; 1 to 5 gives "[1:5]", and
    // an upper bound of -1 with lower bound 0 gives "[]". The mark stays left of the bracket, so
    // an array of arrays puts its outer length first: "int32 |[10]" wrapped with length 5 becomes
    // "int32 |[5][10]".
    if (lower != 0)
      ab = "|[" + fmt_signed(lower) + ":" + fmt_signed(upper) + "]";
    else if (upper == -1)
      ab = "|[]";
    else
      ab = "|[" + fmt_signed(upper + 1) + "]";
    if (!substitute_type(info, ab))
      return false;
    // The index type is shown after the bounds unless its text is exactly "int"; the sized names
    // from pr_int_type, such as "int32", are therefore printed.
    if (range != "int" && !append_type(info, ":" + range))
      return false;
    if (stringp && !append_type(info, " /* string */"))
      return false;
    return true;
  }

  bool pr_set_type(void *p, bool bitstringp)
  {
    pr_handle *info = P(p);
    if (!substitute_type(info, "") || !prepend_type(info, "set { ")
        || !append_type(info, " }"))
      return false;
    if (bitstringp && !append_type(info, "/* bitstring */"))
      return false;
    return true;
  }

  // The target type is on top and the class below it. "int32" over "class C" becomes "int32 class
  // C::|", with the mark left for the member's name.
  bool pr_offset_type(void *p)
  {
    pr_handle *info = P(p);
    if (!substitute_type(info, "") || info->stack == NULL)
      return false;
    std::string t = pop_type(info);
    return substitute_type(info, "") && prepend_type(info, " ")
           && prepend_type(info, t) && append_type(info, "::|");
  }

  // From the top, the stack holds the class type if `domain` is set, then the arguments, then the
  // return type, and it is unwound in that order. The result replaces the return type: "int32" in
  // class C with no arguments gives "int32 C::| ()", where pop_method_variant later puts the
  // method name.
  bool pr_method_type(void *p, bool domain, int argcount, bool varargs)
  {
    pr_handle *info = P(p);
    std::string domain_name;
    if (domain)
    {
      if (!substitute_type(info, "") || info->stack == NULL)
        return false;
      domain_name = pop_type(info);
      const char *d = domain_name.c_str();
      if (strncmp(d, "class ", 6) == 0 && strchr(d + 6, ' ') == NULL)
        domain_name = d + 6;
      else if (strncmp(d, "union class ", 12) == 0
               && strchr(d + 12, ' ') == NULL)
        domain_name = d + 12;
    }
    std::string args;
    if (!pop_arguments(info, argcount, varargs, args))
      return false;
    return substitute_type(info, domain_name + "::| (" + args + ")");
  }

  // The qualifier goes at the mark, so it applies to the outermost type built so far: "int32 *|"
  // becomes "int32 *const |", a constant pointer rather than a pointer to a constant.
  bool pr_const_type(void *p) { return substitute_type(P(p), "const |"); }
  bool pr_volatile_type(void *p)
  {
    return substitute_type(P(p), "volatile |");
  }

  // Names an untagged type by its id. Definitions and references both come through here, so the
  // same id yields the same name in both places, such as "%anon7" for id 7.
  std::string anon_name(unsigned int id)
  {
    char buf[32];
    snprintf(buf, sizeof buf, "%%anon%u", id);
    return buf;
  }

  bool pr_start_struct_type(void *p, const char *tag, unsigned int id,
                            bool structp, unsigned int size)
  {
    pr_handle *info = P(p);
    info->indent += 2;
    if (!push_type(info, structp ? "struct " : "union "))
      return false;
    std::string s;
    if (tag != NULL)
    {
      s += tag;
      s += " { /*";
      if (size != 0)
        s += " size " + fmt_unsigned(size);
      s += " id " + fmt_unsigned(id) + " */";
    }
    else
    {
      s += anon_name(id) + " {";
      if (size != 0)
        s += " /* size " + fmt_unsigned(size) + " */";
    }
    s += "\n";
    // Struct and union members are public by default in C++, so a label appears only once a member
    // differs. Class entries start as private for the same reason.
    info->stack->visibility = DEBUG_VISIBILITY_PUBLIC;
    return append_type(info, s) && indent_type(info);
  }

  // Expects the field's type on top and the struct below it. The finished field is popped and
  // moved into the struct text, so the struct is on top again for the next field.
  bool pr_struct_field(void *p, const char *name, bfd_vma bitpos,
                       bfd_vma bitsize, enum debug_visibility visibility)
  {
    pr_handle *info = P(p);
    if (!substitute_type(info, name))
      return false;
    std::string s = "; /* ";
    if (bitsize != 0)
      s += "bitsize " + fmt_unsigned(bitsize) + ", ";
    s += "bitpos " + fmt_unsigned(bitpos) + " */\n";
    // The line ends with fresh indentation, which keeps the rule that pr_fix_visibility and
    // pr_end_struct_type depend on: an open body ends with the indent of its next line.
    if (!append_type(info, s) || !indent_type(info))
      return false;
    std::string t = pop_type(info);
    return pr_fix_visibility(info, visibility) && append_type(info, t);
  }

  bool pr_end_struct_type(void *p)
  {
    pr_handle *info = P(p);
    if (info->stack == NULL)
      return false;
    // The body still ends with the inner indentation. Lowering the indent and cutting two
    // characters moves the closing brace back to the outer level; the finished text stays on the
    // stack as the type.
    info->indent -= 2;
    std::string &t = info->stack->type;
    if (t.size() < 2)
      return false;
    t.resize(t.size() - 2);
    t += "}";
    return true;
  }

  bool pr_start_class_type(void *p, const char *tag, unsigned int id,
                           bool structp, unsigned int size, bool vptr,
                           bool ownvptr)
  {
    pr_handle *info = P(p);
    info->indent += 2;
    std::string tv;
    // When the vtable pointer belongs to another class, that class's type is on top of the stack.
    // It has to be popped before the new class is pushed, or it would be left buried under it.
    if (vptr && !ownvptr)
    {
      if (info->stack == NULL)
        return false;
      tv = pop_type(info);
    }
    if (!push_type(info, structp ? "class " : "union class "))
      return false;
    std::string s = tag != NULL ? std::string(tag) : anon_name(id);
    s += " {";
    if (size != 0 || vptr || ownvptr || tag != NULL)
    {
      s += " /*";
      if (size != 0)
        s += " size " + fmt_unsigned(size);
      if (vptr)
      {
        s += " vtable ";
        if (ownvptr)
          s += "self ";
        else
          s += tv + " ";
      }
      // An untagged class already carries its id in the "%anon" name, so the id is written only
      // beside a real tag.
      if (tag != NULL)
        s += " id " + fmt_unsigned(id);
      s += " */";
    }
    info->stack->visibility = DEBUG_VISIBILITY_PRIVATE;
    s += "\n";
    return append_type(info, s) && indent_type(info);
  }

  bool pr_class_static_member(void *p, const char *name, const char *physname,
                              enum debug_visibility visibility)
  {
    // The member's type is on top and becomes a complete declaration, with the physical name in a
    // comment. It is then popped so that any new access label can go into the class text ahead of
    // it.
    pr_handle *info = P(p);
    if (!substitute_type(info, name) || !prepend_type(info, "static ")
        || !append_type(info, "; /* ") || !append_type(info, physname)
        || !append_type(info, " */\n") || !indent_type(info))
      return false;
    std::string t = pop_type(info);
    return pr_fix_visibility(info, visibility) && append_type(info, t);
  }

  /// A base class's text as a class header lists it.
  std::string base_text(std::string t, bool is_virtual,
                        enum debug_visibility visibility)
  {
    // The keyword is redundant in a base list: "class B", virtual and public, becomes "public
    // virtual B".
    if (t.compare(0, 6, "class ") == 0)
      t.erase(0, 6);
    if (is_virtual)
      t = "virtual " + t;
    const char *prefix;
    switch (visibility)
    {
    case DEBUG_VISIBILITY_PUBLIC:
      prefix = "public ";
      break;
    case DEBUG_VISIBILITY_PROTECTED:
      prefix = "protected ";
      break;
    case DEBUG_VISIBILITY_PRIVATE:
      prefix = "private ";
      break;
    default:
      prefix = "/* unknown visibility */ ";
      break;
    }
    return prefix + t;
  }

  // Pops the base type and edits the header of the class below it, which has already been written
  // up to and past its opening brace.
  bool pr_class_baseclass(void *p, bfd_vma bitpos, bool is_virtual,
                          enum debug_visibility visibility)
  {
    pr_handle *info = P(p);
    if (!substitute_type(info, "") || info->stack == NULL)
      return false;
    std::string t = base_text(pop_type(info), is_virtual, visibility);
    if (info->stack == NULL)
      return false;
    if (bitpos != 0)
      t += " /* bitpos " + fmt_unsigned(bitpos) + " */";
    std::string &c = info->stack->type;
    // The first " {" is the header's own brace, because bases are inserted before it. A colon
    // ahead of it means a base is already listed: the first base turns "class D {" into "class D :
    // public B {", and the next one adds ", public C" before the brace.
    size_t brace = c.find(" {");
    if (brace == std::string::npos)
      return false;
    bool has_colon = c.find(':') < brace;
    t = (has_colon ? ", " : " : ") + t;
    c.insert(brace, t);
    return true;
  }

  /// The method name below the method type (two below with a context).
  const char *method_name(pr_handle *info, bool context)
  {
    // The method type, and the context type if there is one, lie above the class entry on which
    // pr_class_start_method stored the name. The result points into that entry and is null when no
    // method has been started.
    pr_stack *s = info->stack ? info->stack->next : NULL;
    if (context && s != NULL)
      s = s->next;
    return s != NULL ? s->method : NULL;
  }

  /// The text of a method variant on top of the stack: qualifiers added,
  /// "static " for a static variant, the method's name substituted; the
  /// text is popped, and with `context` the context type's text below it.
  bool pop_method_variant(pr_handle *info, bool constp, bool volatilep,
                          bool staticp, bool context, std::string &name,
                          std::string &method, std::string &context_type)
  {
    if (info->stack == NULL)
      return false;
    // Qualifiers go at the very end, after the parameter list, and "static " at the very front.
    // Neither disturbs the mark inside the text, where the name is put next.
    if (volatilep && !append_type(info, " volatile"))
      return false;
    if (constp && !append_type(info, " const"))
      return false;
    if (staticp && !prepend_type(info, "static "))
      return false;
    const char *mname = method_name(info, context);
    if (mname == NULL)
      return false;
    // The name is copied for the caller, since the tags printer needs it on its own as well as
    // inside the declaration.
    name = mname;
    if (!substitute_type(info, name))
      return false;
    method = pop_type(info);
    // With the context type removed too, the class entry is on top again, which is where the
    // callers append the method or read the class name.
    if (context)
    {
      if (info->stack == NULL)
        return false;
      context_type = pop_type(info);
    }
    return info->stack != NULL;
  }

  // Adds one variant of the current method to the class text. The comment behind it holds the
  // physical name and, when there is a context or a nonzero offset, the virtual table offset; with
  // a context the offset is printed even if it is 0.
  bool pr_class_method_variant(void *p, const char *physname,
                               enum debug_visibility visibility, bool constp,
                               bool volatilep, bfd_vma voffset, bool context)
  {
    pr_handle *info = P(p);
    std::string name, method, context_type;
    if (!pop_method_variant(info, constp, volatilep, false, context, name,
                            method, context_type)
        || !pr_fix_visibility(info, visibility))
      return false;
    std::string s = method + " /* " + physname + " ";
    if (context || voffset != 0)
    {
      if (context)
        s += "context " + context_type + " ";
      s += "voffset " + fmt_unsigned(voffset);
    }
    s += " */;\n";
    return append_type(info, s) && indent_type(info);
  }

  bool pr_class_static_method_variant(void *p, const char *physname,
                                      enum debug_visibility visibility,
                                      bool constp, bool volatilep)
  {
    pr_handle *info = P(p);
    std::string name, method, context_type;
    if (!pop_method_variant(info, constp, volatilep, true, false, name,
                            method, context_type)
        || !pr_fix_visibility(info, visibility))
      return false;
    return append_type(info, method + " /* " + physname + " */;\n")
           && indent_type(info);
  }

  // Records the name on the class entry, which must be on top. The variants that follow find it
  // there through method_name, and pr_class_end_method clears the pointer again.
  bool pr_class_start_method(void *p, const char *name)
  {
    pr_handle *info = P(p);
    if (info->stack == NULL)
      return false;
    info->stack->method_text = name;
    info->stack->method = info->stack->method_text.c_str();
    return true;
  }

  bool pr_class_end_method(void *p)
  {
    pr_handle *info = P(p);
    if (info->stack == NULL)
      return false;
    info->stack->method = NULL;
    return true;
  }

  bool pr_end_class_type(void *p) { return pr_end_struct_type(p); }

  bool pr_typedef_type(void *p, const char *name)
  {
    return push_type(P(p), name);
  }

  // The trailing space lets a name follow directly. A kind outside these five gives null, which
  // makes both tag_type callbacks fail.
  const char *kind_word(enum debug_type_kind kind)
  {
    switch (kind)
    {
    case DEBUG_KIND_STRUCT:
      return "struct ";
    case DEBUG_KIND_UNION:
      return "union ";
    case DEBUG_KIND_CLASS:
      return "class ";
    case DEBUG_KIND_UNION_CLASS:
      return "union class ";
    case DEBUG_KIND_ENUM:
      return "enum ";
    default:
      return NULL;
    }
  }

  bool pr_tag_type(void *p, const char *name, unsigned int id,
                   enum debug_type_kind kind)
  {
    pr_handle *info = P(p);
    const char *t = kind_word(kind);
    if (t == NULL)
      return false;
    if (!push_type(info, t))
      return false;
    if (name != NULL)
    {
      if (!append_type(info, name))
        return false;
      if (kind != DEBUG_KIND_ENUM)
        return append_type(info, " /* id " + fmt_unsigned(id) + " */");
      return true;
    }
    return append_type(info, anon_name(id));
  }

  bool pr_typdef(void *p, const char *name)
  {
    pr_handle *info = P(p);
    // Naming the type at its mark makes a complete declaration: "int32 (*|) (float)" with the name
    // "cb" prints as "typedef int32 (*cb) (float);".
    if (!substitute_type(info, name))
      return false;
    std::string s = pop_type(info);
    print_indent(info);
    fprintf(info->f, "typedef %s;\n", s.c_str());
    return true;
  }

  bool pr_tag(void *p, const char *)
  {
    pr_handle *info = P(p);
    if (info->stack == NULL)
      return false;
    // The text already contains the tag, so the name argument is not needed.
    std::string s = pop_type(info);
    print_indent(info);
    fprintf(info->f, "%s;\n", s.c_str());
    return true;
  }

  bool pr_int_constant(void *p, const char *name, bfd_vma val)
  {
    pr_handle *info = P(p);
    print_indent(info);
    fprintf(info->f, "const int %s = %s;\n", name,
            fmt_signed((bfd_signed_vma)val).c_str());
    return true;
  }

  bool pr_float_constant(void *p, const char *name, double val)
  {
    pr_handle *info = P(p);
    print_indent(info);
    fprintf(info->f, "const double %s = %g;\n", name, val);
    return true;
  }

  bool pr_typed_constant(void *p, const char *name, bfd_vma val)
  {
    pr_handle *info = P(p);
    if (info->stack == NULL)
      return false;
    std::string t = pop_type(info);
    print_indent(info);
    fprintf(info->f, "const %s %s = %s;\n", t.c_str(), name,
            fmt_signed((bfd_signed_vma)val).c_str());
    return true;
  }

  bool pr_variable(void *p, const char *name, enum debug_var_kind kind,
                   bfd_vma val)
  {
    pr_handle *info = P(p);
    if (!substitute_type(info, name))
      return false;
    std::string t = pop_type(info);
    print_indent(info);
    if (kind == DEBUG_STATIC || kind == DEBUG_LOCAL_STATIC)
      fputs("static ", info->f);
    else if (kind == DEBUG_REGISTER)
      fputs("register ", info->f);
    fprintf(info->f, "%s /* %s */;\n", t.c_str(), fmt_hex(val).c_str());
    return true;
  }

  // Prints the function's head and leaves its parenthesis open. Parameters are written straight to
  // the file after it, and the first pr_start_block closes the list, also when there were no
  // parameters.
  bool pr_start_function(void *p, const char *name, bool global)
  {
    pr_handle *info = P(p);
    if (!substitute_type(info, name))
      return false;
    std::string t = pop_type(info);
    print_indent(info);
    if (!global)
      fputs("static ", info->f);
    fprintf(info->f, "%s (", t.c_str());
    info->parameter = 1;
    return true;
  }

  bool pr_function_parameter(void *p, const char *name,
                             enum debug_parm_kind kind, bfd_vma val)
  {
    pr_handle *info = P(p);
    // A parameter passed by reference gets the '&' before its name is substituted, while the mark
    // is still there: "int32" becomes "int32 &|" and then "int32 &x".
    if ((kind == DEBUG_PARM_REFERENCE || kind == DEBUG_PARM_REF_REG)
        && !pr_reference_type(p))
      return false;
    if (!substitute_type(info, name))
      return false;
    std::string t = pop_type(info);
    if (info->parameter != 1)
      fputs(", ", info->f);
    if (kind == DEBUG_PARM_REG || kind == DEBUG_PARM_REF_REG)
      fputs("register ", info->f);
    fprintf(info->f, "%s /* %s */", t.c_str(), fmt_hex(val).c_str());
    ++info->parameter;
    return true;
  }

  bool pr_start_block(void *p, bfd_vma addr)
  {
    pr_handle *info = P(p);
    // Only the first block after pr_start_function finds an open list. Resetting the number keeps
    // nested blocks from printing a second closing parenthesis.
    if (info->parameter > 0)
    {
      fputs(")\n", info->f);
      info->parameter = 0;
    }
    print_indent(info);
    fprintf(info->f, "{ /* %s */\n", fmt_hex(addr).c_str());
    info->indent += 2;
    return true;
  }

  bool pr_end_block(void *p, bfd_vma addr)
  {
    pr_handle *info = P(p);
    info->indent -= 2;
    print_indent(info);
    fprintf(info->f, "} /* %s */\n", fmt_hex(addr).c_str());
    return true;
  }

  bool pr_end_function(void *) { return true; }

  bool pr_lineno(void *p, const char *filename, unsigned long lineno,
                 bfd_vma addr)
  {
    pr_handle *info = P(p);
    print_indent(info);
    fprintf(info->f, "/* file %s line %lu addr %s */\n", filename, lineno,
            fmt_hex(addr).c_str());
    return true;
  }

  // ----------------------------------------------------------- tags mode

  bool tg_start_compilation_unit(void *p, const char *filename)
  {
    pr_handle *info = P(p);
    info->filename = filename;
    info->has_filename = true;
    return true;
  }

  // Later tag lines name the new source file, so lines from an included file point at that file.
  bool tg_start_source(void *p, const char *filename)
  {
    return tg_start_compilation_unit(p, filename);
  }

  // Writes the tag lines at once and also leaves the full enum text on the stack, where a typedef,
  // variable or field that uses the type picks it up.
  bool tg_enum_type(void *p, const char *tag, const char **names,
                    bfd_signed_vma *values)
  {
    pr_handle *info = P(p);
    std::string t = enum_text(tag, names, values);
    if (!push_type(info, t))
      return false;
    const char *file = info->filename.c_str();
    // An untagged enum gets no line of its own, but its constants are still listed, with "unknown"
    // as their enum.
    if (tag != NULL)
      fprintf(info->f, "%s\t%s\t0;\"\tkind:e\ttype:%s\n", tag, file,
              t.c_str());
    if (names != NULL)
      for (int i = 0; names[i] != NULL; i++)
        fprintf(info->f, "%s\t%s\t0;\"\tkind:g\tenum:%s\tvalue:%s\n",
                names[i], file, tag != NULL ? tag : "unknown",
                fmt_signed(values[i]).c_str());
    return true;
  }

  // In tags mode the entry's text is the bare name rather than a growing body: members are written
  // as separate lines that quote this name as their owner. The first letter of the flavor, 's' or
  // 'u', doubles as the tag kind.
  bool tg_start_struct_type(void *p, const char *tag, unsigned int id,
                            bool structp, unsigned int)
  {
    pr_handle *info = P(p);
    std::string name = tag != NULL ? std::string(tag) : anon_name(id);
    if (!push_type(info, name))
      return false;
    info->stack->flavor = structp ? "struct" : "union";
    fprintf(info->f, "%s\t%s\t0;\"\tkind:%c\n", name.c_str(),
            info->filename.c_str(), info->stack->flavor[0]);
    info->stack->visibility = DEBUG_VISIBILITY_PUBLIC;
    return true;
  }

  bool tg_struct_field(void *p, const char *name, bfd_vma, bfd_vma,
                       enum debug_visibility visibility)
  {
    pr_handle *info = P(p);
    if (info->stack == NULL)
      return false;
    // The field's type is popped even for an unnamed field, which gets no line; the struct must be
    // back on top for the next one.
    std::string t = pop_type(info);
    if (info->stack == NULL)
      return false;
    info->stack->visibility = visibility;
    if (name[0] != '\0')
      fprintf(info->f, "%s\t%s\t0;\"\tkind:m\ttype:%s\t%s:%s\taccess:%s\n",
              name, info->filename.c_str(), t.c_str(),
              info->stack->flavor != NULL ? info->stack->flavor : "",
              info->stack->type.c_str(), visibility_name(visibility));
    return true;
  }

  // Leaves the name on the stack as the finished type for whatever uses it next.
  bool tg_end_struct_type(void *p) { return P(p)->stack != NULL; }

  bool tg_start_class_type(void *p, const char *tag, unsigned int id,
                           bool structp, unsigned int, bool vptr,
                           bool ownvptr)
  {
    pr_handle *info = P(p);
    std::string tv;
    // As in the C-like printer, the other class that holds the vtable pointer lies on top and is
    // popped before this class is pushed.
    if (vptr && !ownvptr)
    {
      if (info->stack == NULL)
        return false;
      tv = pop_type(info);
    }
    std::string name = tag != NULL ? std::string(tag) : anon_name(id);
    if (!push_type(info, name))
      return false;
    info->stack->flavor = structp ? "class" : "union class";
    info->stack->has_parents = false;
    info->stack->num_parents = 0;
    if (vptr)
    {
      std::string s = " vtable ";
      s += ownvptr ? "self " : tv + " ";
      append_type(info, s);
    }
    info->stack->visibility = DEBUG_VISIBILITY_PRIVATE;
    return true;
  }

  bool tg_class_static_member(void *p, const char *name, const char *,
                              enum debug_visibility visibility)
  {
    pr_handle *info = P(p);
    if (info->stack == NULL || info->stack->next == NULL)
      return false;
    // The member's type is still on top here, so the class name comes from the entry below it.
    // After the pop that same entry is on top and supplies the "class" field.
    std::string full = info->stack->next->type + "::" + name;
    if (!substitute_type(info, full) || !prepend_type(info, "static "))
      return false;
    std::string t = pop_type(info);
    info->stack->visibility = visibility;
    fprintf(info->f, "%s\t%s\t0;\"\tkind:x\ttype:%s\tclass:%s\taccess:%s\n",
            name, info->filename.c_str(), t.c_str(),
            info->stack->type.c_str(), visibility_name(visibility));
    return true;
  }

  // Collects the bases in the class entry's `parents`, separated by commas, for tg_end_class_type
  // to print. Two public bases B and C give "public B, public C".
  bool tg_class_baseclass(void *p, bfd_vma, bool is_virtual,
                          enum debug_visibility visibility)
  {
    pr_handle *info = P(p);
    if (info->stack == NULL)
      return false;
    std::string t = base_text(pop_type(info), is_virtual, visibility);
    if (info->stack == NULL)
      return false;
    if (info->stack->num_parents > 0 && !append_parent(info, ", "))
      return false;
    if (!append_parent(info, t.c_str()))
      return false;
    ++info->stack->num_parents;
    return true;
  }

  bool tg_class_method_variant(void *p, const char *,
                               enum debug_visibility visibility, bool constp,
                               bool volatilep, bfd_vma, bool context)
  {
    pr_handle *info = P(p);
    std::string name, method, context_type;
    if (!pop_method_variant(info, constp, volatilep, false, context, name,
                            method, context_type))
      return false;
    info->stack->visibility = visibility;
    fprintf(info->f, "%s\t%s\t0;\"\tkind:p\ttype:%s\tclass:%s\n",
            name.c_str(), info->filename.c_str(), method.c_str(),
            info->stack->type.c_str());
    return true;
  }

  bool tg_class_static_method_variant(void *p, const char *,
                                      enum debug_visibility visibility,
                                      bool constp, bool volatilep)
  {
    pr_handle *info = P(p);
    std::string name, method, context_type;
    if (!pop_method_variant(info, constp, volatilep, true, false, name,
                            method, context_type))
      return false;
    info->stack->visibility = visibility;
    fprintf(info->f, "%s\t%s\t0;\"\tkind:p\ttype:%s\tclass:%s\taccess:%s\n",
            name.c_str(), info->filename.c_str(), method.c_str(),
            info->stack->type.c_str(), visibility_name(visibility));
    return true;
  }

  // The class's own line is written after those of its members, since its bases become known only
  // during the walk. The entry stays on the stack as the finished type.
  bool tg_end_class_type(void *p)
  {
    pr_handle *info = P(p);
    if (info->stack == NULL)
      return false;
    fprintf(info->f, "%s\t%s\t0;\"\tkind:c\ttype:%s", info->stack->type.c_str(),
            info->filename.c_str(),
            info->stack->flavor != NULL ? info->stack->flavor : "");
    if (info->stack->num_parents > 0)
      fprintf(info->f, "\tinherits:%s", info->stack->parents.c_str());
    fputc('\n', info->f);
    return true;
  }

  bool tg_tag_type(void *p, const char *name, unsigned int id,
                   enum debug_type_kind kind)
  {
    pr_handle *info = P(p);
    const char *t = kind_word(kind);
    if (t == NULL)
      return false;
    std::string s = t;
    s += name != NULL ? std::string(name) : anon_name(id);
    return push_type(info, s);
  }

  bool tg_typdef(void *p, const char *name)
  {
    pr_handle *info = P(p);
    if (info->stack == NULL)
      return false;
    std::string t = pop_type(info);
    fprintf(info->f, "%s\t%s\t0;\"\tkind:t\ttype:%s\n", name,
            info->filename.c_str(), t.c_str());
    return true;
  }

  bool tg_tag(void *p, const char *)
  {
    pr_handle *info = P(p);
    if (info->stack == NULL)
      return false;
    // Nothing is printed here because tag lines are written while the type is built; the text
    // still has to be popped so that it does not lie under the next type.
    pop_type(info);
    return true;
  }

  bool tg_int_constant(void *p, const char *name, bfd_vma val)
  {
    pr_handle *info = P(p);
    fprintf(info->f, "%s\t%s\t0;\"\tkind:v\ttype:const int\tvalue:%s\n", name,
            info->filename.c_str(), fmt_signed((bfd_signed_vma)val).c_str());
    return true;
  }

  bool tg_float_constant(void *p, const char *name, double val)
  {
    pr_handle *info = P(p);
    fprintf(info->f, "%s\t%s\t0;\"\tkind:v\ttype:const double\tvalue:%g\n",
            name, info->filename.c_str(), val);
    return true;
  }

  bool tg_typed_constant(void *p, const char *name, bfd_vma val)
  {
    pr_handle *info = P(p);
    if (info->stack == NULL)
      return false;
    std::string t = pop_type(info);
    fprintf(info->f, "%s\t%s\t0;\"\tkind:v\ttype:const %s\tvalue:%s\n", name,
            info->filename.c_str(), t.c_str(),
            fmt_signed((bfd_signed_vma)val).c_str());
    return true;
  }

  // Returns a string the caller must release with free, or null when no demangler was given or the
  // name was not demangled.
  char *demangle(pr_handle *info, const char *name)
  {
    if (info->demangler == NULL)
      return NULL;
    return info->demangler(info->abfd, name, 3);
  }

  bool tg_variable(void *p, const char *name, enum debug_var_kind kind,
                   bfd_vma)
  {
    pr_handle *info = P(p);
    if (info->stack == NULL)
      return false;
    std::string t = pop_type(info);
    std::string shown = name, cls;
    bool has_class = false;
    // A demangled name is split at its first "::": "C::count" is listed as "count" with class C. A
    // name without a separator is listed whole, and one that does not demangle is listed as it
    // stands.
    if (char *dname = demangle(info, name))
    {
      std::string d = dname;
      free(dname);
      size_t sep = d.find("::");
      if (sep != std::string::npos)
      {
        cls = d.substr(0, sep);
        has_class = true;
        shown = d.substr(sep + 2);
      }
      else
        shown = d;
    }
    fprintf(info->f, "%s\t%s\t0;\"\tkind:v\ttype:%s", shown.c_str(),
            info->filename.c_str(), t.c_str());
    if (kind == DEBUG_STATIC || kind == DEBUG_LOCAL_STATIC)
      fputs("\tfile:", info->f);
    else if (kind == DEBUG_REGISTER)
      fputs("\tregister:", info->f);
    if (has_class)
      fprintf(info->f, "\tclass:%s", cls.c_str());
    fputc('\n', info->f);
    return true;
  }

  // Prepares the function's tag line without printing it, because the line number depends on the
  // address of the first block. Until tg_start_block, the return type's entry holds all the parts:
  // the declaration in `type`, the bare name in `parents`, the class in `method` and "static" in
  // `flavor`.
  bool tg_start_function(void *p, const char *name, bool global)
  {
    pr_handle *info = P(p);
    if (info->stack == NULL)
      return false;
    const char *flavor = global ? NULL : "static";
    std::string fname;
    bool has_method = false;
    std::string method;
    if (char *dname = demangle(info, name))
    {
      std::string d = dname;
      free(dname);
      // The demangled form goes in whole, parameter types included, so no parameters are added to
      // it later.
      if (!substitute_type(info, d))
        return false;
      size_t sep = d.find("::");
      has_method = true;
      if (sep != std::string::npos)
      {
        // For "C::get(int)" the class part is "C" and the rest "get(int)"; the cut at the
        // parenthesis below leaves "get" as the tag name.
        method = d.substr(0, sep);
        fname = d.substr(sep + 2);
      }
      else
        fname = d;
      size_t paren = fname.find('(');
      if (paren != std::string::npos)
        fname.resize(paren);
    }
    else
    {
      if (!substitute_type(info, name))
        return false;
      fname = name;
    }
    info->stack->flavor = flavor;
    info->stack->parents = fname;
    info->stack->has_parents = true;
    if (has_method)
    {
      // An empty class part still gives a non-null pointer. That difference matters: null means
      // the parameter list has to be built from the parameter callbacks, while an empty string
      // means a demangled function without a class.
      info->stack->method_text = method;
      info->stack->method = info->stack->method_text.c_str();
    }
    else
    {
      info->stack->method = NULL;
      // Opens the list that tg_function_parameter fills and tg_start_block closes.
      if (!append_type(info, "("))
        return false;
    }
    info->parameter = 1;
    return true;
  }

  bool tg_function_parameter(void *p, const char *name,
                             enum debug_parm_kind kind, bfd_vma)
  {
    pr_handle *info = P(p);
    if ((kind == DEBUG_PARM_REFERENCE || kind == DEBUG_PARM_REF_REG)
        && !pr_reference_type(p))
      return false;
    if (!substitute_type(info, name))
      return false;
    // The parameter's type is popped even when its text is not wanted, so that the function's
    // entry is on top again.
    std::string t = pop_type(info);
    if (info->stack == NULL)
      return false;
    // Only a name that did not demangle needs its parameters spelled out; a demangled one already
    // shows them.
    if (info->stack->method == NULL)
    {
      if (info->parameter != 1)
        append_type(info, ", ");
      if (kind == DEBUG_PARM_REG || kind == DEBUG_PARM_REF_REG)
        append_type(info, "register ");
      append_type(info, t);
    }
    ++info->parameter;
    return true;
  }

  /// The line of `addr` through the object library, or -1.
  long find_line(pr_handle *info, bfd_vma addr)
  {
    if (info->abfd == NULL)
      return -1;
    for (asection *s = info->abfd->sections; s != NULL; s = s->next)
    {
      // Sections without SEC_ALLOC take no memory at run time, so their addresses could match by
      // accident.
      if ((bfd_section_flags(s) & SEC_ALLOC) == 0)
        continue;
      bfd_vma vma = bfd_section_vma(s);
      if (addr < vma || addr >= vma + bfd_section_size(s))
        continue;
      const char *file, *function;
      unsigned int line;
      // The lookup takes an offset from the start of the section, not an address. If it finds
      // nothing, the search goes on with the next section.
      if (bfd_find_nearest_line(info->abfd, s, info->syms, addr - vma, &file,
                                &function, &line))
        return line;
    }
    return -1;
  }

  bool tg_start_block(void *p, bfd_vma addr)
  {
    pr_handle *info = P(p);
    // Only the outer block of a function finds an open parameter list and completes the tag line;
    // nested blocks print nothing.
    if (info->parameter <= 0)
      return true;
    info->parameter = 0;
    if (info->stack == NULL)
      return false;
    fprintf(info->f, "%s\t%s\t", info->stack->parents.c_str(),
            info->filename.c_str());
    info->stack->parents.clear();
    info->stack->has_parents = false;
    long line = find_line(info, addr);
    if (line >= 0)
      fprintf(info->f, "%u", (unsigned)line);
    else
      fputs("??", info->f);
    char kind = 'f';
    bool has_class = false;
    std::string cls;
    // Three cases: null closes the parameter list built by hand, an empty class part leaves a
    // plain function, and a non-empty one makes the tag a method, kind 'm', with a "class" field.
    if (info->stack->method == NULL)
      append_type(info, ")");
    else if (info->stack->method[0] != '\0')
    {
      kind = 'm';
      has_class = true;
      // Copied because `method` points into the entry that pop_type deletes below; the flavor
      // pointer is read before the pop for the same reason, though its text is a literal.
      cls = info->stack->method;
    }
    const char *flavor = info->stack->flavor;
    std::string t = pop_type(info);
    fprintf(info->f, ";\"\tkind:%c\ttype:%s", kind, t.c_str());
    if (flavor != NULL && strcmp(flavor, "static") == 0)
      fputs("\tfile:", info->f);
    if (has_class)
      fprintf(info->f, "\tclass:%s", cls.c_str());
    fputc('\n', info->f);
    return true;
  }

  bool tg_end_block(void *, bfd_vma) { return true; }

  bool tg_lineno(void *, const char *, unsigned long, bfd_vma)
  {
    return true;
  }

  // The initializers are matched to the members of debug_write_fns by position, so a callback
  // added or moved there needs the same change in both tables.
  const debug_write_fns pr_fns = {
    pr_start_compilation_unit,
    pr_start_source,
    pr_empty_type,
    pr_void_type,
    pr_int_type,
    pr_float_type,
    pr_complex_type,
    pr_bool_type,
    pr_enum_type,
    pr_pointer_type,
    pr_function_type,
    pr_reference_type,
    pr_range_type,
    pr_array_type,
    pr_set_type,
    pr_offset_type,
    pr_method_type,
    pr_const_type,
    pr_volatile_type,
    pr_start_struct_type,
    pr_struct_field,
    pr_end_struct_type,
    pr_start_class_type,
    pr_class_static_member,
    pr_class_baseclass,
    pr_class_start_method,
    pr_class_method_variant,
    pr_class_static_method_variant,
    pr_class_end_method,
    pr_end_class_type,
    pr_typedef_type,
    pr_tag_type,
    pr_typdef,
    pr_tag,
    pr_int_constant,
    pr_float_constant,
    pr_typed_constant,
    pr_variable,
    pr_start_function,
    pr_function_parameter,
    pr_start_block,
    pr_end_block,
    pr_end_function,
    pr_lineno,
  };

  // The tags table shares the callbacks that just build type text on the stack or record a method
  // name; those that write output or give a struct, class or tag its text have their own versions.
  const debug_write_fns tg_fns = {
    tg_start_compilation_unit,
    tg_start_source,
    pr_empty_type,
    pr_void_type,
    pr_int_type,
    pr_float_type,
    pr_complex_type,
    pr_bool_type,
    tg_enum_type,
    pr_pointer_type,
    pr_function_type,
    pr_reference_type,
    pr_range_type,
    pr_array_type,
    pr_set_type,
    pr_offset_type,
    pr_method_type,
    pr_const_type,
    pr_volatile_type,
    tg_start_struct_type,
    tg_struct_field,
    tg_end_struct_type,
    tg_start_class_type,
    tg_class_static_member,
    tg_class_baseclass,
    pr_class_start_method,
    tg_class_method_variant,
    tg_class_static_method_variant,
    pr_class_end_method,
    tg_end_class_type,
    pr_typedef_type,
    tg_tag_type,
    tg_typdef,
    tg_tag,
    tg_int_constant,
    tg_float_constant,
    tg_typed_constant,
    tg_variable,
    tg_start_function,
    tg_function_parameter,
    tg_start_block,
    tg_end_block,
    pr_end_function,
    tg_lineno,
  };
}

bool print_debugging_info(FILE *f, void *dhandle, bfd *abfd, asymbol **syms,
                          debug_demangler demangler, bool as_tags)
{
  pr_handle info;
  info.f = f;
  info.indent = 0;
  info.stack = NULL;
  info.parameter = 0;
  info.has_filename = false;
  info.abfd = abfd;
  info.syms = syms;
  info.demangler = demangler;
  if (as_tags)
  {
    fputs("!_TAG_FILE_FORMAT\t2\t/extended format/\n", f);
    // The lines come out in the order of the walk, so the header declares the file unsorted.
    fputs("!_TAG_FILE_SORTED\t0\t/0=unsorted, 1=sorted/\n", f);
    fputs("!_TAG_PROGRAM_AUTHOR\tThe Ostrel objwerk developers\t//\n", f);
    fputs("!_TAG_PROGRAM_NAME\tbinview\t/From Ostrel objwerk/\n", f);
  }
  // The walk calls back through the chosen table with `info` as its handle. Its result is kept
  // until the stack has been cleared.
  bool ok = debug_write(dhandle, as_tags ? &tg_fns : &pr_fns, &info);
  // A failed callback can leave entries behind; popping them frees their memory on success and
  // failure alike.
  while (info.stack != NULL)
    pop_type(&info);
  return ok;
}
