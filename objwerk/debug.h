// The debug-information model: one format-neutral picture of a program's
// debugging information, filled by the format readers through the builder
// operations below and walked by the writers through debug_write_fns.
#ifndef OBJWERK_DEBUG_H
#define OBJWERK_DEBUG_H

#include <bfd.h>

#include <cstdio>
#include <cstring>
#include <vector>

extern "C" void *xmalloc(size_t);

enum debug_type_kind
{
  DEBUG_KIND_ILLEGAL,
  DEBUG_KIND_INDIRECT,
  DEBUG_KIND_VOID,
  DEBUG_KIND_INT,
  DEBUG_KIND_FLOAT,
  DEBUG_KIND_COMPLEX,
  DEBUG_KIND_BOOL,
  DEBUG_KIND_STRUCT,
  DEBUG_KIND_UNION,
  DEBUG_KIND_CLASS,
  DEBUG_KIND_UNION_CLASS,
  DEBUG_KIND_ENUM,
  DEBUG_KIND_POINTER,
  DEBUG_KIND_FUNCTION,
  DEBUG_KIND_REFERENCE,
  DEBUG_KIND_RANGE,
  DEBUG_KIND_ARRAY,
  DEBUG_KIND_SET,
  DEBUG_KIND_OFFSET,
  DEBUG_KIND_METHOD,
  DEBUG_KIND_CONST,
  DEBUG_KIND_VOLATILE,
  DEBUG_KIND_NAMED,
  DEBUG_KIND_TAGGED
};

enum debug_var_kind
{
  DEBUG_VAR_ILLEGAL,
  DEBUG_GLOBAL,
  DEBUG_STATIC,
  DEBUG_LOCAL_STATIC,
  DEBUG_LOCAL,
  DEBUG_REGISTER
};

enum debug_parm_kind
{
  DEBUG_PARM_ILLEGAL,
  DEBUG_PARM_STACK,
  DEBUG_PARM_REG,
  DEBUG_PARM_REFERENCE,
  DEBUG_PARM_REF_REG
};

enum debug_visibility
{
  DEBUG_VISIBILITY_PUBLIC,
  DEBUG_VISIBILITY_PROTECTED,
  DEBUG_VISIBILITY_PRIVATE,
  DEBUG_VISIBILITY_IGNORE
};

/// A zeroed object from the stopping allocator; the debug-information
/// code never frees what it makes.
template <typename T> T *debug_xzalloc()
{
  T *p = static_cast<T *>(xmalloc(sizeof(T)));
  memset(static_cast<void *>(p), 0, sizeof(T));
  return p;
}

/// The items of `v` in a null-terminated array from the stopping
/// allocator, as the model keeps its lists.
template <typename T> T *debug_terminated_array(const std::vector<T> &v)
{
  T *a = static_cast<T *>(xmalloc((v.size() + 1) * sizeof(T)));
  for (size_t i = 0; i < v.size(); i++)
    a[i] = v[i];
  a[v.size()] = T();
  return a;
}

typedef struct debug_type_s *debug_type;
typedef struct debug_field_s *debug_field;
typedef struct debug_baseclass_s *debug_baseclass;
typedef struct debug_method_s *debug_method;
typedef struct debug_method_variant_s *debug_method_variant;

#define DEBUG_TYPE_NULL ((debug_type)NULL)
#define DEBUG_FIELD_NULL ((debug_field)NULL)
#define DEBUG_BASECLASS_NULL ((debug_baseclass)NULL)
#define DEBUG_METHOD_NULL ((debug_method)NULL)
#define DEBUG_METHOD_VARIANT_NULL ((debug_method_variant)NULL)

/// The writer callbacks of a walk, in slot order. Types reach the writer
/// bottom-up on a stack the writer keeps.
struct debug_write_fns
{
  bool (*start_compilation_unit)(void *, const char *);
  bool (*start_source)(void *, const char *);
  bool (*empty_type)(void *);
  bool (*void_type)(void *);
  bool (*int_type)(void *, unsigned int, bool);
  bool (*float_type)(void *, unsigned int);
  bool (*complex_type)(void *, unsigned int);
  bool (*bool_type)(void *, unsigned int);
  bool (*enum_type)(void *, const char *, const char **, bfd_signed_vma *);
  bool (*pointer_type)(void *);
  bool (*function_type)(void *, int, bool);
  bool (*reference_type)(void *);
  bool (*range_type)(void *, bfd_signed_vma, bfd_signed_vma);
  bool (*array_type)(void *, bfd_signed_vma, bfd_signed_vma, bool);
  bool (*set_type)(void *, bool);
  bool (*offset_type)(void *);
  bool (*method_type)(void *, bool, int, bool);
  bool (*const_type)(void *);
  bool (*volatile_type)(void *);
  bool (*start_struct_type)(void *, const char *, unsigned int, bool,
                            unsigned int);
  bool (*struct_field)(void *, const char *, bfd_vma, bfd_vma,
                       enum debug_visibility);
  bool (*end_struct_type)(void *);
  bool (*start_class_type)(void *, const char *, unsigned int, bool,
                           unsigned int, bool, bool);
  bool (*class_static_member)(void *, const char *, const char *,
                              enum debug_visibility);
  bool (*class_baseclass)(void *, bfd_vma, bool, enum debug_visibility);
  bool (*class_start_method)(void *, const char *);
  bool (*class_method_variant)(void *, const char *, enum debug_visibility,
                               bool, bool, bfd_vma, bool);
  bool (*class_static_method_variant)(void *, const char *,
                                      enum debug_visibility, bool, bool);
  bool (*class_end_method)(void *);
  bool (*end_class_type)(void *);
  bool (*typedef_type)(void *, const char *);
  bool (*tag_type)(void *, const char *, unsigned int, enum debug_type_kind);
  bool (*typdef)(void *, const char *);
  bool (*tag)(void *, const char *);
  bool (*int_constant)(void *, const char *, bfd_vma);
  bool (*float_constant)(void *, const char *, double);
  bool (*typed_constant)(void *, const char *, bfd_vma);
  bool (*variable)(void *, const char *, enum debug_var_kind, bfd_vma);
  bool (*start_function)(void *, const char *, bool);
  bool (*function_parameter)(void *, const char *, enum debug_parm_kind,
                             bfd_vma);
  bool (*start_block)(void *, bfd_vma);
  bool (*end_block)(void *, bfd_vma);
  bool (*end_function)(void *);
  bool (*lineno)(void *, const char *, unsigned long, bfd_vma);
};

// Handle and position.
void *debug_init(void);
bool debug_set_filename(void *, const char *);
bool debug_start_source(void *, const char *);

// Functions, blocks and lines.
bool debug_record_function(void *, const char *, debug_type, bool, bfd_vma);
bool debug_record_parameter(void *, const char *, debug_type,
                            enum debug_parm_kind, bfd_vma);
bool debug_end_function(void *, bfd_vma);
bool debug_start_block(void *, bfd_vma);
bool debug_end_block(void *, bfd_vma);
bool debug_record_line(void *, unsigned long, bfd_vma);

// Names.
bool debug_start_common_block(void *, const char *);
bool debug_end_common_block(void *, const char *);
bool debug_record_int_const(void *, const char *, bfd_vma);
bool debug_record_float_const(void *, const char *, double);
bool debug_record_typed_const(void *, const char *, debug_type, bfd_vma);
bool debug_record_label(void *, const char *, debug_type, bfd_vma);
bool debug_record_variable(void *, const char *, debug_type,
                           enum debug_var_kind, bfd_vma);

// Type makers.
debug_type debug_make_indirect_type(void *, debug_type *, const char *);
debug_type debug_make_void_type(void *);
debug_type debug_make_int_type(void *, unsigned int, bool);
debug_type debug_make_float_type(void *, unsigned int);
debug_type debug_make_bool_type(void *, unsigned int);
debug_type debug_make_complex_type(void *, unsigned int);
debug_type debug_make_struct_type(void *, bool, bfd_vma, debug_field *);
debug_type debug_make_object_type(void *, bool, bfd_vma, debug_field *,
                                  debug_baseclass *, debug_method *,
                                  debug_type, bool);
debug_type debug_make_enum_type(void *, const char **, bfd_signed_vma *);
debug_type debug_make_pointer_type(void *, debug_type);
debug_type debug_make_function_type(void *, debug_type, debug_type *, bool);
debug_type debug_make_reference_type(void *, debug_type);
debug_type debug_make_range_type(void *, debug_type, bfd_signed_vma,
                                 bfd_signed_vma);
debug_type debug_make_array_type(void *, debug_type, debug_type,
                                 bfd_signed_vma, bfd_signed_vma, bool);
debug_type debug_make_set_type(void *, debug_type, bool);
debug_type debug_make_offset_type(void *, debug_type, debug_type);
debug_type debug_make_method_type(void *, debug_type, debug_type,
                                  debug_type *, bool);
debug_type debug_make_const_type(void *, debug_type);
debug_type debug_make_volatile_type(void *, debug_type);

// Member records.
debug_baseclass debug_make_baseclass(void *, debug_type, bfd_vma, bool,
                                     enum debug_visibility);
debug_field debug_make_field(void *, const char *, debug_type, bfd_vma,
                             bfd_vma, enum debug_visibility);
debug_field debug_make_static_member(void *, const char *, debug_type,
                                     const char *, enum debug_visibility);
debug_method debug_make_method(void *, const char *, debug_method_variant *);
debug_method_variant debug_make_method_variant(void *, const char *,
                                               debug_type,
                                               enum debug_visibility, bool,
                                               bool, bfd_vma, debug_type);
debug_method_variant debug_make_static_method_variant(void *, const char *,
                                                      debug_type,
                                                      enum debug_visibility,
                                                      bool, bool);

// Naming types.
debug_type debug_name_type(void *, const char *, debug_type);
debug_type debug_tag_type(void *, const char *, debug_type);
debug_type debug_make_undefined_tagged_type(void *, const char *,
                                            enum debug_type_kind);
bool debug_record_type_size(void *, debug_type, unsigned int);

// Lookups and queries.
debug_type debug_find_named_type(void *, const char *);
debug_type debug_find_tagged_type(void *, const char *, enum debug_type_kind);
enum debug_type_kind debug_get_type_kind(void *, debug_type);
const char *debug_get_type_name(void *, debug_type);
bfd_vma debug_get_type_size(void *, debug_type);
debug_type debug_get_return_type(void *, debug_type);
const debug_type *debug_get_parameter_types(void *, debug_type, bool *);
debug_type debug_get_target_type(void *, debug_type);
const debug_field *debug_get_fields(void *, debug_type);
debug_type debug_get_field_type(void *, debug_field);
const char *debug_get_field_name(void *, debug_field);
bfd_vma debug_get_field_bitpos(void *, debug_field);
bfd_vma debug_get_field_bitsize(void *, debug_field);
enum debug_visibility debug_get_field_visibility(void *, debug_field);
const char *debug_get_field_physname(void *, debug_field);

/// Walks the whole model once with the writer `fns` and its handle.
bool debug_write(void *, const struct debug_write_fns *, void *);

// Readers and printers.

/// The model of an open object's debugging information, or null.
void *read_debugging_info(bfd *, asymbol **, long, bool);

/// Demangler of the tags printer: an owned text or null.
typedef char *(*debug_demangler)(bfd *, const char *, int);

/// The C-like listing (or, with `as_tags`, the tags file) of a model.
bool print_debugging_info(FILE *, void *, bfd *, asymbol **, debug_demangler,
                          bool);

/// The stabs reader: a reader handle for one object (`sections` true for
/// stabs read from sections), one call per stab, and the closing call.
void *start_stab(void *, bfd *, bool, asymbol **, long);
bool parse_stab(void *, void *, int, int, bfd_vma, const char *);
bool finish_stab(void *, void *);

/// The stabs writer: the model as ".stab" entries and ".stabstr"
/// strings, in the byte order of `abfd`. The caller owns both buffers.
/// The unit is named `unit_name`, by default the file name of `abfd`.
bool write_stabs_in_sections_debugging_info(bfd *abfd, void *dhandle,
                                            bfd_byte **psyms,
                                            bfd_size_type *psymsize,
                                            bfd_byte **pstrings,
                                            bfd_size_type *pstringsize,
                                            const char *unit_name = nullptr);

/// The COFF reader: fills the model from a COFF object's symbol table.
bool parse_coff(bfd *, asymbol **, long, void *);

#endif
