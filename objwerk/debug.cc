// The debug-information model: builder, queries, type comparison and the
// walk that drives a writer.
#define HAVE_DECL_BASENAME 1
#include "debug.h"

#include "elfcomm.h"

extern "C" int filename_cmp(const char *s1, const char *s2);

#include <libiberty.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
  // Tells which member of debug_name::u is in use. write_name switches on it, so a new kind needs
  // a union member and a case there.
  enum debug_object_kind
  {
    DEBUG_OBJECT_TYPE,
    DEBUG_OBJECT_TAG,
    DEBUG_OBJECT_VARIABLE,
    DEBUG_OBJECT_FUNCTION,
    DEBUG_OBJECT_INT_CONSTANT,
    DEBUG_OBJECT_FLOAT_CONSTANT,
    DEBUG_OBJECT_TYPED_CONSTANT
  };

  // Set when a name is recorded. The walk consults it for functions, to tell global ones from the
  // rest; variables hand their own kind to the writer instead.
  enum debug_object_linkage
  {
    DEBUG_LINKAGE_AUTOMATIC,
    DEBUG_LINKAGE_STATIC,
    DEBUG_LINKAGE_GLOBAL,
    DEBUG_LINKAGE_NONE
  };

  struct debug_name;
  struct debug_block;

  // A list of names in the order they were recorded, which is also the order in which the walk
  // writes them.
  struct debug_namespace
  {
    debug_name *list;
    // Address of the link the next name goes into: &list while the list is empty, then the last
    // name's next. It can point into the struct itself, so a namespace must not be copied or
    // moved.
    debug_name **tail;
  };

  // One source file of a unit. Its globals stay null until a first name is added, so readers test
  // for that.
  struct debug_file
  {
    debug_file *next;
    const char *filename;
    debug_namespace *globals;
  };

  // Slots in one debug_lineno chunk; a longer run of lines continues in further chunks.
  const int debug_lineno_count = 10;

  // A chunk of line entries. Slots fill from the front and unused ones hold all ones in linenos,
  // so the first such slot ends the chunk for both recording and writing.
  struct debug_lineno
  {
    debug_lineno *next;
    // Shared by all entries of the chunk, which is why a change of source file forces a new chunk.
    debug_file *file;
    unsigned long linenos[debug_lineno_count];
    bfd_vma addrs[debug_lineno_count];
  };

  // One compilation unit. The head of files is the file given to debug_set_filename, and its name
  // serves as the unit's name when writing.
  struct debug_unit
  {
    debug_unit *next;
    debug_file *files;
    debug_lineno *linenos;
  };

  struct debug_parameter
  {
    debug_parameter *next;
    const char *name;
    debug_type type;
    enum debug_parm_kind kind;
    bfd_vma val;
  };

  // A function and its scopes. blocks holds the outermost block, which is made together with the
  // function, so write_function may read its start without a test.
  struct debug_function
  {
    debug_type return_type;
    debug_parameter *parameters;
    debug_block *blocks;
  };

  // A node in the tree of scopes. A null parent marks the top-level block of a function, which
  // only debug_end_function may close.
  struct debug_block
  {
    debug_block *next;
    debug_block *parent;
    debug_block *children;
    bfd_vma start;
    // All ones until the block is closed, so a block left open seems to reach the end of the
    // address space.
    bfd_vma end;
    debug_namespace *locals;
  };

  struct debug_variable
  {
    enum debug_var_kind kind;
    debug_type type;
    bfd_vma val;
  };

  struct debug_typed_constant
  {
    debug_type type;
    bfd_vma val;
  };

  // A named object in a block or file. The name is held by pointer and not copied, so its text
  // must live as long as the handle.
  struct debug_name
  {
    debug_name *next;
    const char *name;
    // Equal to the handle's mark once the present debug_write pass has reached the definition of
    // this type or tag; later uses can then refer to it by name.
    unsigned int mark;
    enum debug_object_kind kind;
    enum debug_object_linkage linkage;
    union
    {
      debug_type type;
      debug_type tag;
      debug_variable *variable;
      debug_function *function;
      bfd_vma int_constant;
      double float_constant;
      debug_typed_constant *typed_constant;
    } u;
  };

  // A class that has received a number in the present pass, with the tag it was seen under.
  // set_class_id searches these to give equal classes the same number.
  struct debug_class_id
  {
    debug_class_id *next;
    debug_type type;
    const char *tag;
  };

  // A pair of types whose comparison is still running. The nodes are locals of debug_type_samep,
  // linked from the innermost call outward, and must be unlinked before that call returns.
  struct debug_type_compare_list
  {
    debug_type_compare_list *next;
    debug_type t1;
    debug_type t2;
  };

  // The types passed so far while following a chain of indirect, named and tagged types; meeting
  // one again means a loop.
  struct debug_type_real_list
  {
    debug_type_real_list *next;
    debug_type t;
  };

  // All state of one debug-information model: the recorded units, the point where recording goes
  // on, and the progress of a write. The public functions receive it as an untyped pointer.
  struct debug_handle
  {
    debug_unit *units;
    debug_unit *current_unit;
    debug_file *current_file;
    debug_function *current_function;
    debug_block *current_block;
    debug_lineno *current_lineno;
    // Number of the present write pass. Names and classes carrying the same number were already
    // reached in it, so nothing has to be cleared between passes.
    unsigned int mark;
    // The last class number handed out. It keeps growing from one pass to the next.
    unsigned int class_id;
    // Value of class_id when the pass began. A class whose id is at or below it has no number for
    // this pass yet.
    unsigned int base_id;
    // Next line entry to be written, as a chunk and a slot within it. write_linenos advances both,
    // and debug_write resets them for a new unit.
    debug_lineno *current_write_lineno;
    unsigned int current_write_lineno_index;
    debug_class_id *id_list;
    // Innermost pair being compared, or null when no comparison is running.
    debug_type_compare_list *compare_list;
  };

  // A type that is looked up when used instead of when made: slot is read again on every visit, so
  // a forward reference resolves once its slot has been filled.
  struct debug_indirect_type
  {
    debug_type *slot;
    // Name to report while the slot is still empty.
    const char *tag;
  };

  // The body shared by structs, unions and their class forms. The fields, baseclasses and methods
  // arrays end with a null pointer, and a null array means there are none.
  struct debug_class_type
  {
    debug_field *fields;
    unsigned int mark;
    // Number given by set_class_id; it counts only while above the handle's base_id. Different
    // objects with equal contents and tag may share one.
    unsigned int id;
    debug_baseclass *baseclasses;
    debug_method *methods;
    // The type that holds the virtual table pointer: the class itself when it has its own, another
    // class when inherited, or null.
    debug_type vptrbase;
  };

  // Parallel arrays: values[i] belongs to names[i], and a null name ends both. A missing struct or
  // a null names array stands for an enum that is not defined.
  struct debug_enum_type
  {
    const char **names;
    bfd_signed_vma *values;
  };

  struct debug_function_type
  {
    debug_type return_type;
    // Ends with a null pointer. A null array means the parameters are unknown, which differs from
    // an array holding just the terminator, a function known to take none.
    debug_type *arg_types;
    bool varargs;
  };

  struct debug_range_type
  {
    debug_type type;
    bfd_signed_vma lower;
    bfd_signed_vma upper;
  };

  struct debug_array_type
  {
    debug_type element_type;
    debug_type range_type;
    bfd_signed_vma lower;
    bfd_signed_vma upper;
    bool stringp;
  };

  struct debug_set_type
  {
    debug_type type;
    bool bitstringp;
  };

  struct debug_offset_type
  {
    debug_type base_type;
    debug_type target_type;
  };

  struct debug_method_type
  {
    debug_type return_type;
    // May be null, in which case the writer is told that the method has no domain.
    debug_type domain_type;
    debug_type *arg_types;
    bool varargs;
  };

  // Serves both typedefs and tags. It points at the debug_name that holds the text, and that name
  // points back at the type.
  struct debug_named_type
  {
    debug_name *name;
    debug_type type;
  };
}

// One type of any kind; kind selects the union member. Types refer to each other by pointer and
// can form cycles, so code that follows them needs a guard against endless loops.
struct debug_type_s
{
  enum debug_type_kind kind;
  // Zero means not known. debug_get_type_size then looks further along the chain of names and
  // indirections.
  unsigned int size;
  // The pointer type already made for this type, if any, so that debug_make_pointer_type can
  // return it again.
  debug_type pointer;
  union
  {
    debug_indirect_type *kindirect;
    // True for an unsigned integer.
    bool kint;
    // Null for a class known by tag alone; the walk tests for this before reading it.
    debug_class_type *kclass;
    debug_enum_type *kenum;
    debug_type kpointer;
    debug_function_type *kfunction;
    debug_type kreference;
    debug_range_type *krange;
    debug_array_type *karray;
    debug_set_type *kset;
    debug_offset_type *koffset;
    debug_method_type *kmethod;
    debug_type kconst;
    debug_type kvolatile;
    debug_named_type *knamed;
  } u;
};

struct debug_field_s
{
  const char *name;
  debug_type type;
  enum debug_visibility visibility;
  bool static_member;
  // static_member chooses the half in use: a position and size for ordinary fields, a physical
  // name for static ones. Reading the other half would take a pointer for two numbers or the
  // reverse.
  union
  {
    struct
    {
      unsigned int bitpos;
      unsigned int bitsize;
    } f;
    struct
    {
      const char *physname;
    } s;
  } u;
};

struct debug_baseclass_s
{
  debug_type type;
  unsigned int bitpos;
  bool is_virtual;
  enum debug_visibility visibility;
};

// A method name with its overloads; variants ends with a null pointer and may itself be null.
struct debug_method_s
{
  const char *name;
  debug_method_variant *variants;
};

struct debug_method_variant_s
{
  const char *physname;
  debug_type type;
  enum debug_visibility visibility;
  bool constp;
  bool volatilep;
  // Virtual table offset. All ones is reserved as the mark of a static method, and the walk picks
  // the writer's callback by it.
  bfd_vma voffset;
  debug_type context;
};

namespace
{
  // Stands for an open block end, a static method's offset, a field without a position, and an
  // address that lets the remaining lines through.
  const bfd_vma vma_all_ones = (bfd_vma)-1;

  void debug_error(const char *message)
  {
    fprintf(stderr, "%s\n", message);
  }

  bool same_name(const char *a, const char *b)
  {
    // Comparing the first characters spares a strcmp call for most mismatches in long name lists.
    // Two empty strings pass the first test and then compare equal.
    return a[0] == b[0] && strcmp(a, b) == 0;
  }

  // Appends a name to the namespace at nsp, creating the namespace on first use. The caller must
  // then fill the union member that matches kind, since the walk reads it without a test.
  debug_name *debug_add_to_namespace(debug_namespace **nsp, const char *name,
                                     enum debug_object_kind kind,
                                     enum debug_object_linkage linkage)
  {
    debug_name *n = debug_xzalloc<debug_name>();
    n->name = name;
    n->kind = kind;
    n->linkage = linkage;
    debug_namespace *ns = *nsp;
    if (ns == NULL)
    {
      ns = debug_xzalloc<debug_namespace>();
      ns->tail = &ns->list;
      *nsp = ns;
    }
    *ns->tail = n;
    // Advance to the new node's own link, which keeps appending at constant cost however long the
    // list is.
    ns->tail = &n->next;
    return n;
  }

  debug_name *debug_add_to_current_namespace(debug_handle *info,
                                             const char *name,
                                             enum debug_object_kind kind,
                                             enum debug_object_linkage linkage)
  {
    if (info->current_unit == NULL || info->current_file == NULL)
    {
      debug_error(_("debug_add_to_current_namespace: no current file"));
      return NULL;
    }
    // Inside a function the name belongs to the innermost open block, otherwise to the current
    // file. Passing the address of the pointer lets the namespace be created in place.
    debug_namespace **nsp = info->current_block != NULL
                              ? &info->current_block->locals
                              : &info->current_file->globals;
    return debug_add_to_namespace(nsp, name, kind, linkage);
  }

  debug_type debug_make_type(enum debug_type_kind kind, unsigned int size)
  {
    debug_type t = debug_xzalloc<debug_type_s>();
    t->kind = kind;
    t->size = size;
    return t;
  }

  // The cast is unchecked, so the pointer has to be one returned by debug_init.
  debug_handle *H(void *handle) { return static_cast<debug_handle *>(handle); }
}

// Makes an empty model. A compilation unit must be opened with debug_set_filename before names,
// functions or lines can be recorded.
void *debug_init(void)
{
  return debug_xzalloc<debug_handle>();
}

// Begins a new compilation unit and makes its first file current. A null name becomes an empty
// string, so later comparisons and writers get a real string. Calling it twice with one name still
// makes two units.
bool debug_set_filename(void *handle, const char *name)
{
  debug_handle *info = H(handle);
  if (name == NULL)
    name = "";
  debug_file *nfile = debug_xzalloc<debug_file>();
  nfile->filename = name;
  debug_unit *nunit = debug_xzalloc<debug_unit>();
  nunit->files = nfile;
  // Walk to the end so that units are written in the order they were opened.
  debug_unit **pp = &info->units;
  while (*pp != NULL)
    pp = &(*pp)->next;
  *pp = nunit;
  info->current_unit = nunit;
  info->current_file = nfile;
  // A function, block or line chunk of the previous unit must not receive records of the new one.
  // A function still open there keeps its all-ones end.
  info->current_function = NULL;
  info->current_block = NULL;
  info->current_lineno = NULL;
  return true;
}

// Switches recording to another file of the current unit, adding it when it is new. An open
// function and block stay as they are, so their locals continue to go to the block.
bool debug_start_source(void *handle, const char *name)
{
  debug_handle *info = H(handle);
  if (name == NULL)
    name = "";
  if (info->current_unit == NULL)
  {
    debug_error(_("debug_start_source: no debug_set_filename call"));
    return false;
  }
  debug_file **pp = &info->current_unit->files;
  // Returning to a file reuses its entry, so going from a.c to b.h and back leaves two files, not
  // three. filename_cmp follows the host's rules for comparing file names.
  for (debug_file *f = *pp; f != NULL; f = f->next)
    if (filename_cmp(f->filename, name) == 0)
    {
      info->current_file = f;
      return true;
    }
  while (*pp != NULL)
    pp = &(*pp)->next;
  debug_file *nfile = debug_xzalloc<debug_file>();
  nfile->filename = name;
  *pp = nfile;
  info->current_file = nfile;
  return true;
}

// Opens a function together with its top-level block. Parameters, locals and nested blocks go to
// it until debug_end_function is called.
bool debug_record_function(void *handle, const char *name,
                           debug_type return_type, bool global, bfd_vma addr)
{
  debug_handle *info = H(handle);
  if (name == NULL)
    name = "";
  if (return_type == NULL)
    return false;
  if (info->current_unit == NULL)
  {
    debug_error(_("debug_record_function: no debug_set_filename call"));
    return false;
  }
  debug_function *f = debug_xzalloc<debug_function>();
  f->return_type = return_type;
  debug_block *b = debug_xzalloc<debug_block>();
  b->start = addr;
  // The end is unknown until the function is closed.
  b->end = vma_all_ones;
  f->blocks = b;
  info->current_function = f;
  info->current_block = b;
  // The function goes into the file's globals directly. The helper for the current namespace would
  // put it among the locals of the block just opened.
  debug_name *n = debug_add_to_namespace(
    &info->current_file->globals, name, DEBUG_OBJECT_FUNCTION,
    global ? DEBUG_LINKAGE_GLOBAL : DEBUG_LINKAGE_STATIC);
  n->u.function = f;
  return true;
}

// Adds a parameter to the open function. Calls must come in declaration order, because the list is
// kept in that order and written so.
bool debug_record_parameter(void *handle, const char *name, debug_type type,
                            enum debug_parm_kind kind, bfd_vma val)
{
  debug_handle *info = H(handle);
  if (name == NULL || type == NULL)
    return false;
  if (info->current_unit == NULL || info->current_function == NULL)
  {
    debug_error(_("debug_record_parameter: no current function"));
    return false;
  }
  debug_parameter *p = debug_xzalloc<debug_parameter>();
  p->name = name;
  p->type = type;
  p->kind = kind;
  p->val = val;
  debug_parameter **pp = &info->current_function->parameters;
  while (*pp != NULL)
    pp = &(*pp)->next;
  *pp = p;
  return true;
}

// Closes the open function at addr. Afterwards no block is current, so further names go to the
// file until another function starts.
bool debug_end_function(void *handle, bfd_vma addr)
{
  debug_handle *info = H(handle);
  if (info->current_unit == NULL || info->current_block == NULL
      || info->current_function == NULL)
  {
    debug_error(_("debug_end_function: no current function"));
    return false;
  }
  // The current block must be the top-level one, so nested blocks have to be closed with
  // debug_end_block first. On failure the function stays open.
  if (info->current_block->parent != NULL)
  {
    debug_error(_("debug_end_function: some blocks were not closed"));
    return false;
  }
  info->current_block->end = addr;
  info->current_function = NULL;
  info->current_block = NULL;
  return true;
}

// Opens a block nested in the current one and makes it current. It fails outside a function,
// because debug_record_function is what provides the first block.
bool debug_start_block(void *handle, bfd_vma addr)
{
  debug_handle *info = H(handle);
  if (info->current_unit == NULL || info->current_block == NULL)
  {
    debug_error(_("debug_start_block: no current block"));
    return false;
  }
  debug_block *b = debug_xzalloc<debug_block>();
  b->parent = info->current_block;
  b->start = addr;
  b->end = vma_all_ones;
  // Append after the existing children, so sibling blocks keep their recorded order. write_linenos
  // moves forward only and relies on the walk visiting blocks this way.
  debug_block **pp = &info->current_block->children;
  while (*pp != NULL)
    pp = &(*pp)->next;
  *pp = b;
  info->current_block = b;
  return true;
}

// Closes the innermost block and returns to the one around it.
bool debug_end_block(void *handle, bfd_vma addr)
{
  debug_handle *info = H(handle);
  if (info->current_unit == NULL || info->current_block == NULL)
  {
    debug_error(_("debug_end_block: no current block"));
    return false;
  }
  debug_block *parent = info->current_block->parent;
  // The outermost block is left to debug_end_function, which clears the current function at the
  // same time.
  if (parent == NULL)
  {
    debug_error(_("debug_end_block: attempt to close top level block"));
    return false;
  }
  info->current_block->end = addr;
  info->current_block = parent;
  return true;
}

// Adds one line and address pair for the current file. Entries are neither sorted nor checked for
// duplicates; they are later written in the order recorded here.
bool debug_record_line(void *handle, unsigned long lineno, bfd_vma addr)
{
  debug_handle *info = H(handle);
  if (info->current_unit == NULL)
  {
    debug_error(_("debug_record_line: no current unit"));
    return false;
  }
  debug_lineno *l = info->current_lineno;
  // Continue in the current chunk only for the same file. Going from a.c to b.h and back starts a
  // third chunk, which preserves the order of the lines across files.
  if (l != NULL && l->file == info->current_file)
    for (int i = 0; i < debug_lineno_count; i++)
      if (l->linenos[i] == (unsigned long)-1)
      {
        l->linenos[i] = lineno;
        l->addrs[i] = addr;
        return true;
      }
  // No free slot was found: there is no chunk yet, the file changed, or all ten slots are taken.
  // The eleventh line of one file therefore lands in slot 0 of a new chunk.
  l = debug_xzalloc<debug_lineno>();
  l->file = info->current_file;
  l->linenos[0] = lineno;
  l->addrs[0] = addr;
  for (int i = 1; i < debug_lineno_count; i++)
  {
    l->linenos[i] = (unsigned long)-1;
    l->addrs[i] = vma_all_ones;
  }
  // Chunks hang off the unit, not the file, so one list holds the lines of all its files in order.
  debug_lineno **pp = &info->current_unit->linenos;
  while (*pp != NULL)
    pp = &(*pp)->next;
  *pp = l;
  info->current_lineno = l;
  return true;
}

bool debug_start_common_block(void *, const char *)
{
  debug_error(_("debug_start_common_block: not implemented"));
  return false;
}

bool debug_end_common_block(void *, const char *)
{
  debug_error(_("debug_end_common_block: not implemented"));
  return false;
}

bool debug_record_label(void *, const char *, debug_type, bfd_vma)
{
  debug_error(_("debug_record_label: not implemented"));
  return false;
}

// Records a named integer constant in the innermost open block, or in the current file outside
// functions.
bool debug_record_int_const(void *handle, const char *name, bfd_vma val)
{
  if (name == NULL)
    return false;
  debug_name *n = debug_add_to_current_namespace(
    H(handle), name, DEBUG_OBJECT_INT_CONSTANT, DEBUG_LINKAGE_NONE);
  // The helper has already reported the missing file; nothing was added.
  if (n == NULL)
    return false;
  n->u.int_constant = val;
  return true;
}

bool debug_record_float_const(void *handle, const char *name, double val)
{
  if (name == NULL)
    return false;
  debug_name *n = debug_add_to_current_namespace(
    H(handle), name, DEBUG_OBJECT_FLOAT_CONSTANT, DEBUG_LINKAGE_NONE);
  if (n == NULL)
    return false;
  n->u.float_constant = val;
  return true;
}

bool debug_record_typed_const(void *handle, const char *name, debug_type type,
                              bfd_vma val)
{
  if (name == NULL || type == NULL)
    return false;
  debug_name *n = debug_add_to_current_namespace(
    H(handle), name, DEBUG_OBJECT_TYPED_CONSTANT, DEBUG_LINKAGE_NONE);
  if (n == NULL)
    return false;
  // The type and value need a record of their own, since the union in debug_name holds one item.
  debug_typed_constant *tc = debug_xzalloc<debug_typed_constant>();
  tc->type = type;
  tc->val = val;
  n->u.typed_constant = tc;
  return true;
}

// Records a variable whose kind decides both its scope and its linkage. An automatic variable
// inside a function goes to the open block, while a global or static one recorded at the same
// point goes to the file.
bool debug_record_variable(void *handle, const char *name, debug_type type,
                           enum debug_var_kind kind, bfd_vma val)
{
  debug_handle *info = H(handle);
  if (name == NULL || type == NULL)
    return false;
  if (info->current_unit == NULL || info->current_file == NULL)
  {
    debug_error(_("debug_record_variable: no current file"));
    return false;
  }
  debug_namespace **nsp;
  enum debug_object_linkage linkage;
  if (kind == DEBUG_GLOBAL || kind == DEBUG_STATIC)
  {
    // File scope is used even while a block is open, so such a variable is written with the file's
    // names and not inside the function.
    nsp = &info->current_file->globals;
    linkage = kind == DEBUG_GLOBAL ? DEBUG_LINKAGE_GLOBAL
                                   : DEBUG_LINKAGE_STATIC;
  }
  else
  {
    linkage = DEBUG_LINKAGE_AUTOMATIC;
    // Kinds other than these two follow the open block. Without one they fall back to the file,
    // still with automatic linkage.
    nsp = info->current_block != NULL ? &info->current_block->locals
                                      : &info->current_file->globals;
  }
  debug_name *n = debug_add_to_namespace(nsp, name, DEBUG_OBJECT_VARIABLE,
                                         linkage);
  debug_variable *v = debug_xzalloc<debug_variable>();
  v->kind = kind;
  v->type = type;
  v->val = val;
  n->u.variable = v;
  return true;
}

// ------------------------------------------------------------ type makers

debug_type debug_make_indirect_type(void *, debug_type *slot, const char *tag)
{
  debug_type t = debug_make_type(DEBUG_KIND_INDIRECT, 0);
  debug_indirect_type *i = debug_xzalloc<debug_indirect_type>();
  // The address of the slot is kept, not its contents, so the slot may be filled later but must
  // stay in place as long as the type is used.
  i->slot = slot;
  i->tag = tag;
  t->u.kindirect = i;
  return t;
}

debug_type debug_make_void_type(void *)
{
  return debug_make_type(DEBUG_KIND_VOID, 0);
}

debug_type debug_make_int_type(void *, unsigned int size, bool unsignedp)
{
  debug_type t = debug_make_type(DEBUG_KIND_INT, size);
  t->u.kint = unsignedp;
  return t;
}

debug_type debug_make_float_type(void *, unsigned int size)
{
  return debug_make_type(DEBUG_KIND_FLOAT, size);
}

debug_type debug_make_bool_type(void *, unsigned int size)
{
  return debug_make_type(DEBUG_KIND_BOOL, size);
}

debug_type debug_make_complex_type(void *, unsigned int size)
{
  return debug_make_type(DEBUG_KIND_COMPLEX, size);
}

// Makes a plain struct or union. The fields array is kept as given and must end with a null
// pointer. A body is made even when fields is null, which sets this apart from an undefined tag.
debug_type debug_make_struct_type(void *, bool structp, bfd_vma size,
                                  debug_field *fields)
{
  debug_type t = debug_make_type(
    structp ? DEBUG_KIND_STRUCT : DEBUG_KIND_UNION, (unsigned int)size);
  debug_class_type *c = debug_xzalloc<debug_class_type>();
  c->fields = fields;
  t->u.kclass = c;
  return t;
}

// Makes a class or class-like union with bases, methods and virtual table information. Each array
// may be null when it has no members, and is otherwise ended by a null pointer.
debug_type debug_make_object_type(void *, bool structp, bfd_vma size,
                                  debug_field *fields,
                                  debug_baseclass *baseclasses,
                                  debug_method *methods, debug_type vptrbase,
                                  bool ownvptr)
{
  debug_type t = debug_make_type(
    structp ? DEBUG_KIND_CLASS : DEBUG_KIND_UNION_CLASS, (unsigned int)size);
  debug_class_type *c = debug_xzalloc<debug_class_type>();
  c->fields = fields;
  c->baseclasses = baseclasses;
  c->methods = methods;
  // A class with its own virtual table pointer is recorded as its own vptrbase. The walk
  // recognises that by comparing pointers and so does not write the class inside itself.
  c->vptrbase = ownvptr ? t : vptrbase;
  t->u.kclass = c;
  return t;
}

// Keeps both arrays by pointer. The size starts at zero, meaning unknown, until
// debug_record_type_size sets it.
debug_type debug_make_enum_type(void *, const char **names,
                                bfd_signed_vma *values)
{
  debug_type t = debug_make_type(DEBUG_KIND_ENUM, 0);
  debug_enum_type *e = debug_xzalloc<debug_enum_type>();
  e->names = names;
  e->values = values;
  t->u.kenum = e;
  return t;
}

debug_type debug_make_pointer_type(void *, debug_type type)
{
  if (type == NULL)
    return NULL;
  // A target has one pointer type: a second request for it returns the first object. This saves
  // memory and lets debug_type_samep succeed at its pointer test.
  if (type->pointer != NULL)
    return type->pointer;
  debug_type t = debug_make_type(DEBUG_KIND_POINTER, 0);
  t->u.kpointer = type;
  type->pointer = t;
  return t;
}

// arg_types is null when the parameters are unknown, or else a list ended by null. A missing
// return type gives null, so failures pass through nested make calls.
debug_type debug_make_function_type(void *, debug_type type,
                                    debug_type *arg_types, bool varargs)
{
  if (type == NULL)
    return NULL;
  debug_type t = debug_make_type(DEBUG_KIND_FUNCTION, 0);
  debug_function_type *f = debug_xzalloc<debug_function_type>();
  f->return_type = type;
  f->arg_types = arg_types;
  f->varargs = varargs;
  t->u.kfunction = f;
  return t;
}

// Makes a new object on every call; unlike pointer types, references are not remembered in their
// target.
debug_type debug_make_reference_type(void *, debug_type type)
{
  if (type == NULL)
    return NULL;
  debug_type t = debug_make_type(DEBUG_KIND_REFERENCE, 0);
  t->u.kreference = type;
  return t;
}

// Makes a subrange of type from lower to upper. The bounds are stored as given, with no check that
// lower is the smaller.
debug_type debug_make_range_type(void *, debug_type type, bfd_signed_vma lower,
                                 bfd_signed_vma upper)
{
  if (type == NULL)
    return NULL;
  debug_type t = debug_make_type(DEBUG_KIND_RANGE, 0);
  debug_range_type *r = debug_xzalloc<debug_range_type>();
  r->type = type;
  r->lower = lower;
  r->upper = upper;
  t->u.krange = r;
  return t;
}

// Needs both an element type and an index type; with either missing the result is null. The bounds
// are held here as well as in any range type passed in.
debug_type debug_make_array_type(void *, debug_type element_type,
                                 debug_type range_type, bfd_signed_vma lower,
                                 bfd_signed_vma upper, bool stringp)
{
  if (element_type == NULL || range_type == NULL)
    return NULL;
  debug_type t = debug_make_type(DEBUG_KIND_ARRAY, 0);
  debug_array_type *a = debug_xzalloc<debug_array_type>();
  a->element_type = element_type;
  a->range_type = range_type;
  a->lower = lower;
  a->upper = upper;
  a->stringp = stringp;
  t->u.karray = a;
  return t;
}

debug_type debug_make_set_type(void *, debug_type type, bool bitstringp)
{
  if (type == NULL)
    return NULL;
  debug_type t = debug_make_type(DEBUG_KIND_SET, 0);
  debug_set_type *s = debug_xzalloc<debug_set_type>();
  s->type = type;
  s->bitstringp = bitstringp;
  t->u.kset = s;
  return t;
}

// Describes a member within base_type whose own type is target_type. Both are required, since the
// walk writes both without a test.
debug_type debug_make_offset_type(void *, debug_type base_type,
                                  debug_type target_type)
{
  if (base_type == NULL || target_type == NULL)
    return NULL;
  debug_type t = debug_make_type(DEBUG_KIND_OFFSET, 0);
  debug_offset_type *o = debug_xzalloc<debug_offset_type>();
  o->base_type = base_type;
  o->target_type = target_type;
  t->u.koffset = o;
  return t;
}

// Only the return type is required. domain_type may be null, and arg_types follows the same
// convention as for functions.
debug_type debug_make_method_type(void *, debug_type return_type,
                                  debug_type domain_type,
                                  debug_type *arg_types, bool varargs)
{
  if (return_type == NULL)
    return NULL;
  debug_type t = debug_make_type(DEBUG_KIND_METHOD, 0);
  debug_method_type *m = debug_xzalloc<debug_method_type>();
  m->return_type = return_type;
  m->domain_type = domain_type;
  m->arg_types = arg_types;
  m->varargs = varargs;
  t->u.kmethod = m;
  return t;
}

// Wraps the type instead of altering it, so the unqualified type remains usable elsewhere. A null
// type gives null.
debug_type debug_make_const_type(void *, debug_type type)
{
  if (type == NULL)
    return NULL;
  debug_type t = debug_make_type(DEBUG_KIND_CONST, 0);
  t->u.kconst = type;
  return t;
}

debug_type debug_make_volatile_type(void *, debug_type type)
{
  if (type == NULL)
    return NULL;
  debug_type t = debug_make_type(DEBUG_KIND_VOLATILE, 0);
  t->u.kvolatile = type;
  return t;
}

debug_baseclass debug_make_baseclass(void *, debug_type type, bfd_vma bitpos,
                                     bool is_virtual,
                                     enum debug_visibility visibility)
{
  debug_baseclass b = debug_xzalloc<debug_baseclass_s>();
  b->type = type;
  b->bitpos = (unsigned int)bitpos;
  b->is_virtual = is_virtual;
  b->visibility = visibility;
  return b;
}

// Makes an ordinary member. The position and size are narrowed to unsigned int when stored.
debug_field debug_make_field(void *, const char *name, debug_type type,
                             bfd_vma bitpos, bfd_vma bitsize,
                             enum debug_visibility visibility)
{
  debug_field f = debug_xzalloc<debug_field_s>();
  f->name = name;
  f->type = type;
  f->visibility = visibility;
  f->static_member = false;
  f->u.f.bitpos = (unsigned int)bitpos;
  f->u.f.bitsize = (unsigned int)bitsize;
  return f;
}

// Makes a static member, which has a physical name in place of a position. The two share storage,
// so the flag has to be set along with it.
debug_field debug_make_static_member(void *, const char *name,
                                     debug_type type, const char *physname,
                                     enum debug_visibility visibility)
{
  debug_field f = debug_xzalloc<debug_field_s>();
  f->name = name;
  f->type = type;
  f->visibility = visibility;
  f->static_member = true;
  f->u.s.physname = physname;
  return f;
}

// Groups the overloads of one method name; the variants array is stored as given and must end with
// a null pointer.
debug_method debug_make_method(void *, const char *name,
                               debug_method_variant *variants)
{
  debug_method m = debug_xzalloc<debug_method_s>();
  m->name = name;
  m->variants = variants;
  return m;
}

// Makes a non-static variant. voffset must not be all ones, since that value would have the walk
// write it as a static method.
debug_method_variant debug_make_method_variant(
  void *, const char *physname, debug_type type,
  enum debug_visibility visibility, bool constp, bool volatilep,
  bfd_vma voffset, debug_type context)
{
  debug_method_variant m = debug_xzalloc<debug_method_variant_s>();
  m->physname = physname;
  m->type = type;
  m->visibility = visibility;
  m->constp = constp;
  m->volatilep = volatilep;
  m->voffset = voffset;
  m->context = context;
  return m;
}

debug_method_variant debug_make_static_method_variant(
  void *, const char *physname, debug_type type,
  enum debug_visibility visibility, bool constp, bool volatilep)
{
  debug_method_variant m = debug_xzalloc<debug_method_variant_s>();
  m->physname = physname;
  m->type = type;
  m->visibility = visibility;
  m->constp = constp;
  m->volatilep = volatilep;
  // This value alone distinguishes a static variant from the others; context is left null.
  m->voffset = vma_all_ones;
  return m;
}

// Gives type a typedef name in the current file's globals and returns a new type standing for the
// name. Use the returned type where the name should appear in the output; the original still
// expands in full.
debug_type debug_name_type(void *handle, const char *name, debug_type type)
{
  debug_handle *info = H(handle);
  if (name == NULL || type == NULL)
    return NULL;
  if (info->current_unit == NULL || info->current_file == NULL)
  {
    debug_error(_("debug_name_type: no current file"));
    return NULL;
  }
  debug_type t = debug_make_type(DEBUG_KIND_NAMED, 0);
  debug_named_type *n = debug_xzalloc<debug_named_type>();
  n->type = type;
  t->u.knamed = n;
  debug_name *nm = debug_add_to_namespace(&info->current_file->globals, name,
                                          DEBUG_OBJECT_TYPE,
                                          DEBUG_LINKAGE_NONE);
  // Link both ways: the walk goes from the name to the type, and debug_get_type_name goes from the
  // type to the name's text.
  nm->u.type = t;
  n->name = nm;
  return t;
}

// Gives type a tag, as in struct s, and returns the tagged type. Tags are recorded at file level
// even when a block is open.
debug_type debug_tag_type(void *handle, const char *name, debug_type type)
{
  debug_handle *info = H(handle);
  if (name == NULL || type == NULL)
    return NULL;
  if (info->current_file == NULL)
  {
    debug_error(_("debug_tag_type: no current file"));
    return NULL;
  }
  // A type can carry one tag. Repeating the same tag returns the type unchanged and adds no second
  // name; a different tag is refused.
  if (type->kind == DEBUG_KIND_TAGGED)
  {
    if (strcmp(type->u.knamed->name->name, name) == 0)
      return type;
    debug_error(_("debug_tag_type: extra tag attempted"));
    return NULL;
  }
  debug_type t = debug_make_type(DEBUG_KIND_TAGGED, 0);
  debug_named_type *n = debug_xzalloc<debug_named_type>();
  n->type = type;
  t->u.knamed = n;
  debug_name *nm = debug_add_to_namespace(&info->current_file->globals, name,
                                          DEBUG_OBJECT_TAG,
                                          DEBUG_LINKAGE_NONE);
  nm->u.tag = t;
  n->name = nm;
  return t;
}

// Makes a tag whose body is not known, such as struct s with no definition. The body pointer stays
// null, which tells comparison and walk that it is undefined.
debug_type debug_make_undefined_tagged_type(void *handle, const char *name,
                                            enum debug_type_kind kind)
{
  if (name == NULL)
    return NULL;
  // Only these kinds can carry a tag; the plain types are refused before anything is allocated.
  switch (kind)
  {
  case DEBUG_KIND_STRUCT:
  case DEBUG_KIND_UNION:
  case DEBUG_KIND_CLASS:
  case DEBUG_KIND_UNION_CLASS:
  case DEBUG_KIND_ENUM:
    break;
  default:
    debug_error(_("debug_make_undefined_type: unsupported kind"));
    return NULL;
  }
  return debug_tag_type(handle, name, debug_make_type(kind, 0));
}

// Sets the size of an existing type. Going from zero to 8 is silent, since zero means unknown;
// going from 4 to 8 is reported and still applied. The type must not be null.
bool debug_record_type_size(void *, debug_type type, unsigned int size)
{
  if (type->size != 0 && type->size != size)
    fprintf(stderr, "Warning: changing type size from %d to %d\n", type->size,
            size);
  type->size = size;
  return true;
}

// ---------------------------------------------------------------- lookups

debug_type debug_find_named_type(void *handle, const char *name)
{
  debug_handle *info = H(handle);
  if (info->current_unit == NULL)
  {
    debug_error(_("debug_find_named_type: no current compilation unit"));
    return NULL;
  }
  // Search from the innermost block outward, so that an inner name hides an outer one.
  for (debug_block *b = info->current_block; b != NULL; b = b->parent)
    if (b->locals != NULL)
      for (debug_name *n = b->locals->list; n != NULL; n = n->next)
        if (n->kind == DEBUG_OBJECT_TYPE && same_name(n->name, name))
          return n->u.type;
  // Then look through every file of the current unit, not just the current file. Other units are
  // left out, because a typedef name may mean something different there.
  for (debug_file *f = info->current_unit->files; f != NULL; f = f->next)
    if (f->globals != NULL)
      for (debug_name *n = f->globals->list; n != NULL; n = n->next)
        if (n->kind == DEBUG_OBJECT_TYPE && same_name(n->name, name))
          return n->u.type;
  return NULL;
}

debug_type debug_find_tagged_type(void *handle, const char *name,
                                  enum debug_type_kind kind)
{
  debug_handle *info = H(handle);
  // Tags are sought across all units, and the first match in recorded order wins.
  // DEBUG_KIND_ILLEGAL serves as a wildcard for the kind; otherwise a struct s does not satisfy a
  // search for an enum s.
  for (debug_unit *u = info->units; u != NULL; u = u->next)
    for (debug_file *f = u->files; f != NULL; f = f->next)
      if (f->globals != NULL)
        for (debug_name *n = f->globals->list; n != NULL; n = n->next)
          if (n->kind == DEBUG_OBJECT_TAG
              && (kind == DEBUG_KIND_ILLEGAL
                  || n->u.tag->u.knamed->type->kind == kind)
              && same_name(n->name, name))
            return n->u.tag;
  return NULL;
}

namespace
{
  bool on_real_list(debug_type_real_list *list, debug_type t)
  {
    for (; list != NULL; list = list->next)
      if (list->t == t)
        return true;
    return false;
  }

  // Strips indirections, typedef names and tags until another kind of type is reached. Returns
  // null for null input or a loop. list holds types already passed by the caller and is left
  // untouched.
  debug_type debug_get_real_type(void *handle, debug_type type,
                                 debug_type_real_list *list)
  {
    // Iterative form of the chain walk: every indirect, named or tagged
    // type followed joins the chain, so a loop is noticed on its return.
    debug_type_real_list *chain = list;
    for (;;)
    {
      if (type == NULL)
        break;
      if (type->kind != DEBUG_KIND_INDIRECT && type->kind != DEBUG_KIND_NAMED
          && type->kind != DEBUG_KIND_TAGGED)
        break;
      // For a typedef A of B where B is again a typedef of A, the chain holds A and B when A comes
      // up once more, and the walk ends here.
      if (on_real_list(chain, type))
      {
        // The name comes from debug_get_type_name, which has its own step limit and so ends even
        // though the types form a loop.
        const char *name = debug_get_type_name(handle, type);
        fprintf(stderr,
                "debug_get_real_type: circular debug information for %s\n",
                name != NULL ? name : "<anonymous>");
        type = NULL;
        break;
      }
      debug_type next;
      if (type->kind == DEBUG_KIND_INDIRECT)
      {
        // An unfilled slot is not an error: the indirect type itself is returned, so callers can
        // still receive that kind.
        if (type->u.kindirect->slot == NULL
            || *type->u.kindirect->slot == NULL)
          break;
        next = *type->u.kindirect->slot;
      }
      else
        next = type->u.knamed->type;
      debug_type_real_list *l = debug_xzalloc<debug_type_real_list>();
      l->t = type;
      l->next = chain;
      chain = l;
      type = next;
    }
    // Release what this call added.
    while (chain != list)
    {
      debug_type_real_list *next = chain->next;
      free(chain);
      chain = next;
    }
    return type;
  }
}

// Reports the kind behind names and indirections. Null types and loops give DEBUG_KIND_ILLEGAL,
// while an indirect type with an empty slot reports its own kind.
enum debug_type_kind debug_get_type_kind(void *handle, debug_type type)
{
  if (type == NULL)
    return DEBUG_KIND_ILLEGAL;
  type = debug_get_real_type(handle, type, NULL);
  if (type == NULL)
    return DEBUG_KIND_ILLEGAL;
  return type->kind;
}

const char *debug_get_type_name(void *, debug_type type)
{
  // Bounded walk through indirect types: a loop of them has no name.
  for (unsigned steps = 0; type != NULL && steps < 1000; steps++)
  {
    if (type->kind == DEBUG_KIND_INDIRECT)
    {
      // Nothing is there to follow yet, so the name given when the indirect type was made is the
      // best answer.
      if (type->u.kindirect->slot == NULL || *type->u.kindirect->slot == NULL)
        return type->u.kindirect->tag;
      type = *type->u.kindirect->slot;
      continue;
    }
    // The outermost name wins: for a typedef T of struct s this returns T, not s.
    if (type->kind == DEBUG_KIND_NAMED || type->kind == DEBUG_KIND_TAGGED)
      return type->u.knamed->name->name;
    return NULL;
  }
  return NULL;
}

bfd_vma debug_get_type_size(void *, debug_type type)
{
  for (unsigned steps = 0; type != NULL && steps < 1000; steps++)
  {
    // The first nonzero size on the way is used, so a size recorded on a typedef takes precedence
    // over that of its target. The step limit ends a loop of types without a size.
    if (type->size != 0)
      return type->size;
    switch (type->kind)
    {
    case DEBUG_KIND_INDIRECT:
      if (type->u.kindirect->slot == NULL)
        return 0;
      type = *type->u.kindirect->slot;
      break;
    case DEBUG_KIND_NAMED:
    case DEBUG_KIND_TAGGED:
      type = type->u.knamed->type;
      break;
    default:
      return 0;
    }
  }
  return 0;
}

// Works for functions and methods, also through a typedef. Other kinds give null.
debug_type debug_get_return_type(void *handle, debug_type type)
{
  if (type == NULL)
    return NULL;
  type = debug_get_real_type(handle, type, NULL);
  if (type == NULL)
    return NULL;
  if (type->kind == DEBUG_KIND_FUNCTION)
    return type->u.kfunction->return_type;
  if (type->kind == DEBUG_KIND_METHOD)
    return type->u.kmethod->return_type;
  return NULL;
}

// Returns the stored array, which remains the model's own. *pvarargs is written only for functions
// and methods, so callers should give it a value first. A null result can also mean a function
// with unknown parameters.
const debug_type *debug_get_parameter_types(void *handle, debug_type type,
                                            bool *pvarargs)
{
  if (type == NULL)
    return NULL;
  type = debug_get_real_type(handle, type, NULL);
  if (type == NULL)
    return NULL;
  if (type->kind == DEBUG_KIND_FUNCTION)
  {
    *pvarargs = type->u.kfunction->varargs;
    return type->u.kfunction->arg_types;
  }
  if (type->kind == DEBUG_KIND_METHOD)
  {
    *pvarargs = type->u.kmethod->varargs;
    return type->u.kmethod->arg_types;
  }
  return NULL;
}

// Removes one layer, a pointer, reference, const or volatile. For a pointer to a const int the
// answer is the const type, and a second call is needed to reach the int.
debug_type debug_get_target_type(void *handle, debug_type type)
{
  if (type == NULL)
    return NULL;
  type = debug_get_real_type(handle, type, NULL);
  if (type == NULL)
    return NULL;
  switch (type->kind)
  {
  case DEBUG_KIND_POINTER:
    return type->u.kpointer;
  case DEBUG_KIND_REFERENCE:
    return type->u.kreference;
  case DEBUG_KIND_CONST:
    return type->u.kconst;
  case DEBUG_KIND_VOLATILE:
    return type->u.kvolatile;
  default:
    return NULL;
  }
}

// The result is the type's own array ended by null. It is null for other kinds, for an undefined
// tag and for a class without fields, so these cases look alike to the caller.
const debug_field *debug_get_fields(void *handle, debug_type type)
{
  if (type == NULL)
    return NULL;
  type = debug_get_real_type(handle, type, NULL);
  if (type == NULL)
    return NULL;
  switch (type->kind)
  {
  case DEBUG_KIND_STRUCT:
  case DEBUG_KIND_UNION:
  case DEBUG_KIND_CLASS:
  case DEBUG_KIND_UNION_CLASS:
    return type->u.kclass != NULL ? type->u.kclass->fields : NULL;
  default:
    return NULL;
  }
}

debug_type debug_get_field_type(void *, debug_field field)
{
  return field != NULL ? field->type : NULL;
}

const char *debug_get_field_name(void *, debug_field field)
{
  return field != NULL ? field->name : NULL;
}

bfd_vma debug_get_field_bitpos(void *, debug_field field)
{
  // A static member has no place in the object, and its union half holds a name instead, so it
  // must be turned away before the read.
  if (field == NULL || field->static_member)
    return vma_all_ones;
  return field->u.f.bitpos;
}

bfd_vma debug_get_field_bitsize(void *, debug_field field)
{
  if (field == NULL || field->static_member)
    return vma_all_ones;
  return field->u.f.bitsize;
}

enum debug_visibility debug_get_field_visibility(void *, debug_field field)
{
  return field != NULL ? field->visibility : DEBUG_VISIBILITY_IGNORE;
}

const char *debug_get_field_physname(void *, debug_field field)
{
  // The same union seen from the other side: only static members hold a physical name.
  if (field == NULL || !field->static_member)
    return NULL;
  return field->u.s.physname;
}

// ------------------------------------------------------------- comparison

namespace
{
  // Declared early because comparing types and comparing their parts call each other.
  bool debug_type_samep(debug_handle *info, debug_type t1, debug_type t2);

  /// Replaces an indirect type by its slot's contents, repeatedly; null
  /// for an empty slot or a chain that comes back to a type it passed.
  debug_type follow_indirect(debug_type t)
  {
    debug_type start = t;
    unsigned steps = 0;
    while (t != NULL && t->kind == DEBUG_KIND_INDIRECT)
    {
      if (t->u.kindirect->slot == NULL || *t->u.kindirect->slot == NULL)
        return NULL;
      t = *t->u.kindirect->slot;
      // A chain longer than the number of steps taken so far without
      // leaving indirect types is a loop once it meets its start again;
      // a bound catches loops that do not pass the start.
      if (t == start || ++steps > 100000)
        return NULL;
    }
    return t;
  }

  // Compares two parameter lists position by position. Both null is a match; one null and one
  // empty is not, because unknown parameters differ from no parameters.
  bool debug_type_list_samep(debug_handle *info, debug_type *a,
                             debug_type *b)
  {
    if ((a == NULL) != (b == NULL))
      return false;
    if (a == NULL)
      return true;
    for (; *a != NULL && *b != NULL; a++, b++)
      if (!debug_type_samep(info, *a, *b))
        return false;
    // The loop stops at the shorter list, so equality also needs both to end here: (int) against
    // (int, char) fails at this point.
    return *a == NULL && *b == NULL;
  }

  // Compares two class bodies member by member, in order. The cheap tests come first, and types
  // are compared late since that may recurse deeply.
  bool debug_class_type_samep(debug_handle *info, debug_type t1,
                              debug_type t2)
  {
    debug_class_type *c1 = t1->u.kclass, *c2 = t2->u.kclass;
    // Two undefined classes match each other, but an undefined one does not match a defined one.
    if (c1 == NULL || c2 == NULL)
      return c1 == NULL && c2 == NULL;
    // Numbers above base_id were given in this pass, and set_class_id shares one only between
    // classes it found equal, so the full comparison can be skipped. Unequal numbers prove nothing
    // here and fall through.
    if (c1->id > info->base_id && c2->id > info->base_id && c1->id == c2->id)
      return true;
    // Settle presence first; after this, testing c1 is enough to know that both arrays exist.
    if ((c1->fields == NULL) != (c2->fields == NULL)
        || (c1->baseclasses == NULL) != (c2->baseclasses == NULL)
        || (c1->methods == NULL) != (c2->methods == NULL)
        || (c1->vptrbase == NULL) != (c2->vptrbase == NULL))
      return false;
    if (c1->fields != NULL)
    {
      debug_field *f1 = c1->fields, *f2 = c2->fields;
      for (; *f1 != NULL && *f2 != NULL; f1++, f2++)
      {
        debug_field a = *f1, b = *f2;
        if (a->name[0] != b->name[0] || a->visibility != b->visibility
            || a->static_member != b->static_member)
          return false;
        // The flags are known to agree by now, so both fields use the same half of the union.
        if (a->static_member)
        {
          if (strcmp(a->u.s.physname, b->u.s.physname) != 0)
            return false;
        }
        else if (a->u.f.bitpos != b->u.f.bitpos
                 || a->u.f.bitsize != b->u.f.bitsize)
          return false;
        if (strcmp(a->name, b->name) != 0)
          return false;
        // Field types are compared with their outer names and tags removed, so a field declared
        // through a typedef of int matches one declared as int.
        if (!debug_type_samep(info, debug_get_real_type(info, a->type, NULL),
                              debug_get_real_type(info, b->type, NULL)))
          return false;
      }
      if (*f1 != NULL || *f2 != NULL)
        return false;
    }
    if (c1->vptrbase != NULL
        && !debug_type_samep(info, c1->vptrbase, c2->vptrbase))
      return false;
    if (c1->baseclasses != NULL)
    {
      debug_baseclass *b1 = c1->baseclasses, *b2 = c2->baseclasses;
      for (; *b1 != NULL && *b2 != NULL; b1++, b2++)
      {
        debug_baseclass a = *b1, b = *b2;
        if (a->bitpos != b->bitpos || a->is_virtual != b->is_virtual
            || a->visibility != b->visibility
            || !debug_type_samep(info, a->type, b->type))
          return false;
      }
      if (*b1 != NULL || *b2 != NULL)
        return false;
    }
    if (c1->methods != NULL)
    {
      debug_method *m1 = c1->methods, *m2 = c2->methods;
      for (; *m1 != NULL && *m2 != NULL; m1++, m2++)
      {
        debug_method a = *m1, b = *m2;
        if (a->name[0] != b->name[0] || strcmp(a->name, b->name) != 0
            || (a->variants == NULL) != (b->variants == NULL))
          return false;
      }
      if (*m1 != NULL || *m2 != NULL)
        return false;
    }
    return true;
  }

  // Decides whether two types, often from different units, describe the same thing. Two nulls
  // match and one null does not. It needs the handle for the list of running comparisons and for
  // base_id.
  bool debug_type_samep(debug_handle *info, debug_type t1, debug_type t2)
  {
    if (t1 == NULL)
      return t2 == NULL;
    if (t2 == NULL)
      return false;
    t1 = follow_indirect(t1);
    t2 = follow_indirect(t2);
    // A type that cannot be resolved matches nothing, since its contents are unknown.
    if (t1 == NULL || t2 == NULL)
      return false;
    if (t1 == t2)
      return true;
    // A typedef on one side and a tag on the other: look behind the typedef. This lets a typedef
    // of struct s match struct s itself, though the kinds differ.
    if (t1->kind == DEBUG_KIND_NAMED && t2->kind == DEBUG_KIND_TAGGED)
      return debug_type_samep(info, t1->u.knamed->type, t2);
    if (t1->kind == DEBUG_KIND_TAGGED && t2->kind == DEBUG_KIND_NAMED)
      return debug_type_samep(info, t1, t2->u.knamed->type);
    if (t1->kind != t2->kind || t1->size != t2->size)
      return false;
    // These kinds are fully described by kind, size and signedness, so they are settled before
    // anything goes on the comparison list.
    switch (t1->kind)
    {
    case DEBUG_KIND_INT:
      return t1->u.kint == t2->u.kint;
    case DEBUG_KIND_VOID:
    case DEBUG_KIND_FLOAT:
    case DEBUG_KIND_COMPLEX:
    case DEBUG_KIND_BOOL:
      return true;
    default:
      break;
    }
    // If this pair is already being compared further out, assume it equal and let the remaining
    // parts decide. Comparing two copies of struct node with a field node *next reaches the same
    // pair again through the pointer; without this test the recursion would not end.
    for (debug_type_compare_list *l = info->compare_list; l != NULL;
         l = l->next)
      if (l->t1 == t1 && l->t2 == t2)
        return true;
    // The entry lives on the stack, so every path from here must reach the line that unlinks it.
    // Cases set ret and break instead of returning.
    debug_type_compare_list top;
    top.t1 = t1;
    top.t2 = t2;
    top.next = info->compare_list;
    info->compare_list = &top;

    bool ret = false;
    switch (t1->kind)
    {
    case DEBUG_KIND_STRUCT:
    case DEBUG_KIND_UNION:
    case DEBUG_KIND_CLASS:
    case DEBUG_KIND_UNION_CLASS:
      ret = debug_class_type_samep(info, t1, t2);
      break;
    case DEBUG_KIND_ENUM:
    {
      debug_enum_type *e1 = t1->u.kenum, *e2 = t2->u.kenum;
      bool u1 = e1 == NULL || e1->names == NULL;
      bool u2 = e2 == NULL || e2->names == NULL;
      // An enum without names is undefined; two such enums match, one against a defined enum does
      // not.
      if (u1 || u2)
        ret = u1 && u2;
      else
      {
        const char **n1 = e1->names, **n2 = e2->names;
        bfd_signed_vma *v1 = e1->values, *v2 = e2->values;
        ret = true;
        // Order matters: the same constants listed in a different order count as a different enum.
        for (; *n1 != NULL && *n2 != NULL; n1++, n2++, v1++, v2++)
          if ((*n1)[0] != (*n2)[0] || *v1 != *v2 || strcmp(*n1, *n2) != 0)
          {
            ret = false;
            break;
          }
        if (ret && (*n1 != NULL || *n2 != NULL))
          ret = false;
      }
      break;
    }
    case DEBUG_KIND_POINTER:
      ret = debug_type_samep(info, t1->u.kpointer, t2->u.kpointer);
      break;
    case DEBUG_KIND_REFERENCE:
      ret = debug_type_samep(info, t1->u.kreference, t2->u.kreference);
      break;
    case DEBUG_KIND_CONST:
      ret = debug_type_samep(info, t1->u.kconst, t2->u.kconst);
      break;
    case DEBUG_KIND_VOLATILE:
      ret = debug_type_samep(info, t1->u.kvolatile, t2->u.kvolatile);
      break;
    case DEBUG_KIND_FUNCTION:
      ret = t1->u.kfunction->varargs == t2->u.kfunction->varargs
            && debug_type_samep(info, t1->u.kfunction->return_type,
                                t2->u.kfunction->return_type)
            && debug_type_list_samep(info, t1->u.kfunction->arg_types,
                                     t2->u.kfunction->arg_types);
      break;
    case DEBUG_KIND_RANGE:
      ret = t1->u.krange->lower == t2->u.krange->lower
            && t1->u.krange->upper == t2->u.krange->upper
            && debug_type_samep(info, t1->u.krange->type, t2->u.krange->type);
      break;
    case DEBUG_KIND_ARRAY:
      ret = t1->u.karray->lower == t2->u.karray->lower
            && t1->u.karray->upper == t2->u.karray->upper
            && t1->u.karray->stringp == t2->u.karray->stringp
            && debug_type_samep(info, t1->u.karray->element_type,
                                t2->u.karray->element_type);
      break;
    case DEBUG_KIND_SET:
      ret = t1->u.kset->bitstringp == t2->u.kset->bitstringp
            && debug_type_samep(info, t1->u.kset->type, t2->u.kset->type);
      break;
    case DEBUG_KIND_OFFSET:
      ret = debug_type_samep(info, t1->u.koffset->base_type,
                             t2->u.koffset->base_type)
            && debug_type_samep(info, t1->u.koffset->target_type,
                                t2->u.koffset->target_type);
      break;
    case DEBUG_KIND_METHOD:
      ret = t1->u.kmethod->varargs == t2->u.kmethod->varargs
            && debug_type_samep(info, t1->u.kmethod->return_type,
                                t2->u.kmethod->return_type)
            && debug_type_samep(info, t1->u.kmethod->domain_type,
                                t2->u.kmethod->domain_type)
            && debug_type_list_samep(info, t1->u.kmethod->arg_types,
                                     t2->u.kmethod->arg_types);
      break;
    case DEBUG_KIND_NAMED:
    case DEBUG_KIND_TAGGED:
      // Both the name and what it stands for must agree, so two typedefs of int under different
      // names are different types.
      ret = strcmp(t1->u.knamed->name->name, t2->u.knamed->name->name) == 0
            && debug_type_samep(info, t1->u.knamed->type,
                                t2->u.knamed->type);
      break;
    default:
      ret = false;
      break;
    }
    // Remove the pair again. Left in place, it would make a later comparison succeed without
    // looking and would point at a dead stack frame.
    info->compare_list = top.next;
    return ret;
  }
}

// ------------------------------------------------------------------ walk

namespace
{
  // Walks the model and reports it through the fns callbacks. Parts are written before the whole:
  // for a pointer to int the writer gets int_type and then pointer_type, so it can build types on
  // a stack. A false result from a callback stops the walk.
  struct walker
  {
    debug_handle *info;
    const debug_write_fns *fns;
    void *fhandle;
    // Types being written, one inside another: a type built from itself
    // (a pointer to itself, say) would nest without end.
    unsigned type_depth = 0;

    bool write_name(debug_name *n);
    bool write_type(debug_type type, debug_name *name);
    bool write_type_body(debug_type type, debug_name *name);
    bool write_class_type(debug_type type, const char *tag);
    bool write_function(const char *name, enum debug_object_linkage linkage,
                        debug_function *function);
    bool write_block(debug_block *block);
    bool write_linenos(bfd_vma address);
    bool set_class_id(const char *tag, debug_type type);
  };

  // Writes the pending line entries up to, but not including, address. The position is kept in the
  // handle, so successive calls go on where the last one stopped and an entry is written once.
  bool walker::write_linenos(bfd_vma address)
  {
    while (info->current_write_lineno != NULL)
    {
      debug_lineno *l = info->current_write_lineno;
      while (info->current_write_lineno_index < debug_lineno_count)
      {
        unsigned int i = info->current_write_lineno_index;
        // An unused slot ends this chunk early.
        if (l->linenos[i] == (unsigned long)-1)
          break;
        // With entries at 0x10, 0x14 and 0x20, a call for 0x20 writes the first two and leaves the
        // third for a later call. The test stops at the first such entry, even if a smaller
        // address follows.
        if (l->addrs[i] >= address)
          return true;
        if (!fns->lineno(fhandle, l->file->filename, l->linenos[i],
                         l->addrs[i]))
          return false;
        ++info->current_write_lineno_index;
      }
      info->current_write_lineno = l->next;
      info->current_write_lineno_index = 0;
    }
    return true;
  }

  // Writes one named object: the type first, where it has one, then the call that attaches the
  // name to it.
  bool walker::write_name(debug_name *n)
  {
    switch (n->kind)
    {
    case DEBUG_OBJECT_TYPE:
      // Handing over n marks this as the place of definition. The other uses pass null, which
      // makes write_type_body refer to a tag by name instead of expanding it.
      return write_type(n->u.type, n) && fns->typdef(fhandle, n->name);
    case DEBUG_OBJECT_TAG:
      return write_type(n->u.tag, n) && fns->tag(fhandle, n->name);
    case DEBUG_OBJECT_VARIABLE:
      return write_type(n->u.variable->type, NULL)
             && fns->variable(fhandle, n->name, n->u.variable->kind,
                              n->u.variable->val);
    case DEBUG_OBJECT_FUNCTION:
      return write_function(n->name, n->linkage, n->u.function);
    case DEBUG_OBJECT_INT_CONSTANT:
      return fns->int_constant(fhandle, n->name, n->u.int_constant);
    case DEBUG_OBJECT_FLOAT_CONSTANT:
      return fns->float_constant(fhandle, n->name, n->u.float_constant);
    case DEBUG_OBJECT_TYPED_CONSTANT:
      return write_type(n->u.typed_constant->type, NULL)
             && fns->typed_constant(fhandle, n->name,
                                    n->u.typed_constant->val);
    }
    return false;
  }

  // Gives a class a number for this pass, reusing that of an equal class with the same tag. The
  // struct s of two units that include one header thus shares a number. The class body must exist.
  bool walker::set_class_id(const char *tag, debug_type type)
  {
    debug_class_type *c = type->u.kclass;
    if (c->id > info->base_id)
      return true;
    for (debug_class_id *l = info->id_list; l != NULL; l = l->next)
    {
      if (l->type->kind != type->kind)
        continue;
      // Classes without a tag are compared only among themselves, and tagged ones only under the
      // same tag. This filter keeps the costly comparison to likely candidates.
      if (tag == NULL)
      {
        if (l->tag != NULL)
          continue;
      }
      else if (l->tag == NULL || l->tag[0] != tag[0]
               || strcmp(l->tag, tag) != 0)
        continue;
      if (debug_type_samep(info, l->type, type))
      {
        c->id = l->type->u.kclass->id;
        return true;
      }
    }
    // No equal class was found, so take the next number. The pre-increment makes the result larger
    // than base_id, which marks it as belonging to this pass.
    c->id = ++info->class_id;
    debug_class_id *nid = debug_xzalloc<debug_class_id>();
    nid->type = type;
    nid->tag = tag;
    nid->next = info->id_list;
    info->id_list = nid;
    return true;
  }

  bool is_class_kind(enum debug_type_kind k)
  {
    return k == DEBUG_KIND_STRUCT || k == DEBUG_KIND_UNION
           || k == DEBUG_KIND_CLASS || k == DEBUG_KIND_UNION_CLASS;
  }

  // Guards write_type_body against endless nesting. The counter is restored on failure as well,
  // because the result is stored before the decrement.
  bool walker::write_type(debug_type type, debug_name *name)
  {
    const unsigned max_type_depth = 1000;
    if (type_depth >= max_type_depth)
    {
      debug_error(_("debug_write_type: type nested too deeply"));
      return false;
    }
    ++type_depth;
    bool ok = write_type_body(type, name);
    --type_depth;
    return ok;
  }

  // Writes one type. name is set when this is the definition of that name and null when the type
  // is merely used; the difference decides between a full body and a reference.
  bool walker::write_type_body(debug_type type, debug_name *name)
  {
    // Indirect types are followed here; a loop of them is an empty type.
    unsigned steps = 0;
    while (type->kind == DEBUG_KIND_NAMED || type->kind == DEBUG_KIND_TAGGED
           || type->kind == DEBUG_KIND_INDIRECT)
    {
      if (type->kind == DEBUG_KIND_INDIRECT)
      {
        // An empty slot is an unknown type, which is written as such and does not fail the walk.
        if (type->u.kindirect->slot == NULL || *type->u.kindirect->slot == NULL
            || ++steps > 100000)
          return fns->empty_type(fhandle);
        type = *type->u.kindirect->slot;
        continue;
      }
      debug_name *n = type->u.knamed->name;
      bool tag_reference = false;
      // The name has already been reached in this pass, so a reference is enough. This also covers
      // a tag used inside its own definition.
      if (n->mark == info->mark)
      {
        if (type->kind == DEBUG_KIND_NAMED)
          return fns->typedef_type(fhandle, n->name);
        tag_reference = true;
      }
      else if (type->kind == DEBUG_KIND_TAGGED && n != name)
        tag_reference = true;
      // A use of a tag, not its definition: write the name, number and kind. The definition
      // follows from the tag's own entry in the file's globals, so it need not have been written
      // yet.
      if (tag_reference)
      {
        debug_type real = debug_get_real_type(info, type, NULL);
        if (real == NULL)
          return fns->empty_type(fhandle);
        unsigned int id = 0;
        if (is_class_kind(real->kind) && real->u.kclass != NULL)
        {
          // The reference may come before the definition, so the number is assigned now. The
          // definition later finds it set and uses the same one.
          if (real->u.kclass->id <= info->base_id)
            set_class_id(n->name, real);
          id = real->u.kclass->id;
        }
        return fns->tag_type(fhandle, n->name, id, real->kind);
      }
      if (type->kind == DEBUG_KIND_TAGGED)
      {
        // The definition of this tag: keep the name for the body.
        n->mark = info->mark;
        // name is kept, so the body below gets the tag. The mark is set beforehand, so a struct s
        // holding a pointer to itself writes that pointer's target as a reference.
        type = type->u.knamed->type;
        continue;
      }
      // A typedef name not yet written: expanded in place.
      if (name != NULL)
        name->mark = info->mark;
      // What lies below belongs to no name being defined. For typedef struct s S the loop now
      // meets the tag s with name null, writes a reference to s, and write_name then adds S.
      name = NULL;
      type = type->u.knamed->type;
    }

    const char *tag = NULL;
    // name has survived the loop only when a tag is being defined; its text becomes the tag of the
    // struct, class or enum written below.
    if (name != NULL)
    {
      name->mark = info->mark;
      tag = name->name;
    }

    switch (type->kind)
    {
    case DEBUG_KIND_ILLEGAL:
      debug_error(_("debug_write_type: illegal type encountered"));
      return false;
    case DEBUG_KIND_INDIRECT:
      return write_type(type, NULL);
    case DEBUG_KIND_VOID:
      return fns->void_type(fhandle);
    case DEBUG_KIND_INT:
      return fns->int_type(fhandle, type->size, type->u.kint);
    case DEBUG_KIND_FLOAT:
      return fns->float_type(fhandle, type->size);
    case DEBUG_KIND_COMPLEX:
      return fns->complex_type(fhandle, type->size);
    case DEBUG_KIND_BOOL:
      return fns->bool_type(fhandle, type->size);
    case DEBUG_KIND_STRUCT:
    case DEBUG_KIND_UNION:
    {
      debug_class_type *c = type->u.kclass;
      if (c != NULL)
      {
        // This class was already started in this pass, so refer to it by number. Untagged classes
        // depend on this, since they have no name mark to stop them.
        if (c->id > info->base_id && c->mark == info->mark)
          return fns->tag_type(fhandle, tag, c->id, type->kind);
        if (c->id <= info->base_id)
        {
          set_class_id(tag, type);
          if (c->mark == info->mark)
            return fns->tag_type(fhandle, tag, c->id, type->kind);
        }
        // Mark before the fields are written, because a field may lead back to this same type.
        c->mark = info->mark;
      }
      // A struct without a body is written with number 0 and no fields, which is how the writer
      // sees an undefined tag.
      if (!fns->start_struct_type(fhandle, tag, c != NULL ? c->id : 0,
                                  type->kind == DEBUG_KIND_STRUCT, type->size))
        return false;
      if (c != NULL && c->fields != NULL)
        for (debug_field *f = c->fields; *f != NULL; f++)
          if (!write_type((*f)->type, NULL)
              || !fns->struct_field(fhandle, (*f)->name, (*f)->u.f.bitpos,
                                    (*f)->u.f.bitsize, (*f)->visibility))
            return false;
      return fns->end_struct_type(fhandle);
    }
    case DEBUG_KIND_CLASS:
    case DEBUG_KIND_UNION_CLASS:
      return write_class_type(type, tag);
    case DEBUG_KIND_ENUM:
      // Null arrays tell the writer that the enum is undefined.
      if (type->u.kenum == NULL)
        return fns->enum_type(fhandle, tag, NULL, NULL);
      return fns->enum_type(fhandle, tag, type->u.kenum->names,
                            type->u.kenum->values);
    case DEBUG_KIND_POINTER:
      return write_type(type->u.kpointer, NULL) && fns->pointer_type(fhandle);
    case DEBUG_KIND_REFERENCE:
      return write_type(type->u.kreference, NULL)
             && fns->reference_type(fhandle);
    case DEBUG_KIND_CONST:
      return write_type(type->u.kconst, NULL) && fns->const_type(fhandle);
    case DEBUG_KIND_VOLATILE:
      return write_type(type->u.kvolatile, NULL)
             && fns->volatile_type(fhandle);
    case DEBUG_KIND_FUNCTION:
    {
      debug_function_type *f = type->u.kfunction;
      if (!write_type(f->return_type, NULL))
        return false;
      // A count of -1 tells the writer that the parameters are unknown, while 0 means that there
      // are none. For f(int, char) the loop writes two types and leaves count at 2.
      int count = -1;
      if (f->arg_types != NULL)
        for (count = 0; f->arg_types[count] != NULL; count++)
          if (!write_type(f->arg_types[count], NULL))
            return false;
      return fns->function_type(fhandle, count, f->varargs);
    }
    case DEBUG_KIND_RANGE:
      return write_type(type->u.krange->type, NULL)
             && fns->range_type(fhandle, type->u.krange->lower,
                                type->u.krange->upper);
    case DEBUG_KIND_ARRAY:
      // Two types go out before the call, the element and then the index, so the writer has to
      // take them back in the reverse order.
      return write_type(type->u.karray->element_type, NULL)
             && write_type(type->u.karray->range_type, NULL)
             && fns->array_type(fhandle, type->u.karray->lower,
                                type->u.karray->upper,
                                type->u.karray->stringp);
    case DEBUG_KIND_SET:
      return write_type(type->u.kset->type, NULL)
             && fns->set_type(fhandle, type->u.kset->bitstringp);
    case DEBUG_KIND_OFFSET:
      return write_type(type->u.koffset->base_type, NULL)
             && write_type(type->u.koffset->target_type, NULL)
             && fns->offset_type(fhandle);
    case DEBUG_KIND_METHOD:
    {
      debug_method_type *m = type->u.kmethod;
      if (!write_type(m->return_type, NULL))
        return false;
      int count = -1;
      if (m->arg_types != NULL)
        for (count = 0; m->arg_types[count] != NULL; count++)
          if (!write_type(m->arg_types[count], NULL))
            return false;
      // The domain goes out last, after the return type and the parameters. The flag passed below
      // tells the writer whether to expect it.
      if (m->domain_type != NULL && !write_type(m->domain_type, NULL))
        return false;
      return fns->method_type(fhandle, m->domain_type != NULL, count,
                              m->varargs);
    }
    case DEBUG_KIND_NAMED:
    case DEBUG_KIND_TAGGED:
      return write_type(type, NULL);
    }
    return false;
  }

  // Writes a class or class-like union. The reference, numbering and marking steps match those for
  // plain structs; the rest covers static members, bases, methods and the virtual table pointer.
  bool walker::write_class_type(debug_type type, const char *tag)
  {
    debug_class_type *c = type->u.kclass;
    unsigned int id = 0;
    debug_type vptrbase = NULL;
    if (c != NULL)
    {
      if (c->id > info->base_id && c->mark == info->mark)
        return fns->tag_type(fhandle, tag, c->id, type->kind);
      if (c->id <= info->base_id)
      {
        set_class_id(tag, type);
        if (c->mark == info->mark)
          return fns->tag_type(fhandle, tag, c->id, type->kind);
      }
      // Set before the vptrbase and members are written, so that a path back to this class
      // produces a reference.
      c->mark = info->mark;
      id = c->id;
      vptrbase = c->vptrbase;
      // A base holding the virtual table pointer is written before the class is started, because
      // start_class_type is what uses it. When it is the class itself, writing it here would come
      // out as a reference to a class not started yet.
      if (vptrbase != NULL && vptrbase != type
          && !write_type(vptrbase, NULL))
        return false;
    }
    // The last two flags tell the writer whether there is a virtual table pointer, and whether it
    // is the class's own, in which case no type was written for it.
    if (!fns->start_class_type(fhandle, tag, id,
                               type->kind == DEBUG_KIND_CLASS, type->size,
                               vptrbase != NULL, vptrbase == type))
      return false;
    if (c != NULL)
    {
      if (c->fields != NULL)
        for (debug_field *fp = c->fields; *fp != NULL; fp++)
        {
          debug_field f = *fp;
          if (!write_type(f->type, NULL))
            return false;
          // The callback must fit the half of the union in use, hence the choice by static_member.
          bool ok = f->static_member
                      ? fns->class_static_member(fhandle, f->name,
                                                 f->u.s.physname,
                                                 f->visibility)
                      : fns->struct_field(fhandle, f->name, f->u.f.bitpos,
                                          f->u.f.bitsize, f->visibility);
          if (!ok)
            return false;
        }
      // Bases follow the fields here, whatever their place in the object; the bit position carries
      // the layout.
      if (c->baseclasses != NULL)
        for (debug_baseclass *bp = c->baseclasses; *bp != NULL; bp++)
          if (!write_type((*bp)->type, NULL)
              || !fns->class_baseclass(fhandle, (*bp)->bitpos,
                                       (*bp)->is_virtual, (*bp)->visibility))
            return false;
      if (c->methods != NULL)
        for (debug_method *mp = c->methods; *mp != NULL; mp++)
        {
          debug_method m = *mp;
          // The variants of one name are bracketed by the start and end calls, which are made even
          // when there are no variants.
          if (!fns->class_start_method(fhandle, m->name))
            return false;
          if (m->variants != NULL)
            for (debug_method_variant *vp = m->variants; *vp != NULL; vp++)
            {
              debug_method_variant v = *vp;
              // The context goes out before the method's type, so the type is on top when the
              // variant call is made. A flag in that call says whether a context was written.
              if (v->context != NULL && !write_type(v->context, NULL))
                return false;
              if (!write_type(v->type, NULL))
                return false;
              bool ok;
              if (v->voffset == vma_all_ones)
                ok = fns->class_static_method_variant(
                  fhandle, v->physname, v->visibility, v->constp,
                  v->volatilep);
              else
                ok = fns->class_method_variant(
                  fhandle, v->physname, v->visibility, v->constp,
                  v->volatilep, v->voffset, v->context != NULL);
              if (!ok)
                return false;
            }
          if (!fns->class_end_method(fhandle))
            return false;
        }
    }
    return fns->end_class_type(fhandle);
  }

  // Writes a block, its names, its nested blocks and the lines between them. Line entries are
  // flushed at both edges, so the writer sees lines and block limits in address order when they
  // were recorded that way.
  bool walker::write_block(debug_block *block)
  {
    if (!write_linenos(block->start))
      return false;
    // A nested block without locals adds nothing to scoping, so its start and end are left out
    // while its children and lines are still written. The top-level block is kept in any case,
    // giving the function at least one.
    bool open = block->locals != NULL || block->parent == NULL;
    if (open)
    {
      if (!fns->start_block(fhandle, block->start))
        return false;
      if (block->locals != NULL)
        for (debug_name *n = block->locals->list; n != NULL; n = n->next)
          if (!write_name(n))
            return false;
    }
    for (debug_block *c = block->children; c != NULL; c = c->next)
      if (!write_block(c))
        return false;
    // Lines inside the block must come before its end is announced. A line exactly at the end
    // address is left for whatever follows.
    if (!write_linenos(block->end))
      return false;
    if (open && !fns->end_block(fhandle, block->end))
      return false;
    return true;
  }

  bool walker::write_function(const char *name,
                              enum debug_object_linkage linkage,
                              debug_function *function)
  {
    // Lines before the function's start belong to what precedes it, so they go out before the
    // function is opened.
    if (!write_linenos(function->blocks->start))
      return false;
    // The return type precedes start_function, following the rule that a type is written before
    // the call that uses it.
    if (!write_type(function->return_type, NULL)
        || !fns->start_function(fhandle, name,
                                linkage == DEBUG_LINKAGE_GLOBAL))
      return false;
    // Parameters come before the first block, so the writer has the full signature ahead of any
    // locals.
    for (debug_parameter *p = function->parameters; p != NULL; p = p->next)
      if (!write_type(p->type, NULL)
          || !fns->function_parameter(fhandle, p->name, p->kind, p->val))
        return false;
    for (debug_block *b = function->blocks; b != NULL; b = b->next)
      if (!write_block(b))
        return false;
    return fns->end_function(fhandle);
  }
}

// Writes the whole model through fns, passing fhandle to each callback. It can be repeated on the
// same model. On failure it returns at once, leaving the writer with whatever was delivered so
// far.
bool debug_write(void *handle, const debug_write_fns *fns, void *fhandle)
{
  debug_handle *info = H(handle);
  // New names and classes carry mark 0 and the first pass uses 1, so nothing seems to have been
  // written before the walk starts.
  ++info->mark;
  info->id_list = NULL;
  // If the first pass numbered classes 1 to 3, the second starts with base_id 3. The old numbers
  // then count as unset, and its classes begin at 4.
  info->base_id = info->class_id;
  walker w{info, fns, fhandle};
  for (debug_unit *u = info->units; u != NULL; u = u->next)
  {
    // Line chunks belong to a unit, so the position restarts with each one.
    info->current_write_lineno = u->linenos;
    info->current_write_lineno_index = 0;
    // debug_set_filename creates a unit together with its first file, so files is not null here.
    if (!fns->start_compilation_unit(fhandle, u->files->filename))
      return false;
    for (debug_file *f = u->files; f != NULL; f = f->next)
    {
      // The first file was already announced as the unit itself.
      if (f != u->files && !fns->start_source(fhandle, f->filename))
        return false;
      if (f->globals != NULL)
        for (debug_name *n = f->globals->list; n != NULL; n = n->next)
          if (!w.write_name(n))
            return false;
    }
    // Flush the lines that no function claimed, such as those after the last function's end. The
    // largest address lets through every entry below it.
    if (!w.write_linenos(vma_all_ones))
      return false;
  }
  return true;
}

// Lets a writer ask for a class number during a walk. The number is stored in the type, and the
// result says only that the call succeeded. The callbacks may be null because numbering makes no
// use of them.
bool debug_set_class_id(void *handle, const char *tag, debug_type type)
{
  walker w{H(handle), NULL, NULL};
  return w.set_class_id(tag, type);
}
