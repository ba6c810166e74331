// script-c.h -- the interface between the script grammar and the linker.

#ifndef VARN_SCRIPT_C_H
#define VARN_SCRIPT_C_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace varn
{
// The header handles these types only through pointers, so forward declarations suffice and code
// that includes it cannot depend on their layout.
class Expression;
struct Version_dependency_list;
struct Version_expression_list;
struct Version_tree;
}

typedef varn::Expression* Expression_ptr;

// A string handed up by the parser: a span of the script text.
struct Parser_string
{
  // A span need not end in a NUL, so length must be used instead of strlen: for foo.o in "foo.o)"
  // it is 5. The struct holds just a pointer, so the text must outlive it.
  const char* value;
  size_t length;
};

// The section type in parentheses after an output-section address.
enum Script_section_type
{
  // Being first, this is zero, so a zero-filled section header reads as having no type.
  SCRIPT_SECTION_TYPE_NONE,
  SCRIPT_SECTION_TYPE_NOLOAD,
  SCRIPT_SECTION_TYPE_DSECT,
  SCRIPT_SECTION_TYPE_COPY,
  SCRIPT_SECTION_TYPE_INFO,
  SCRIPT_SECTION_TYPE_OVERLAY
};

enum Section_constraint
{
  CONSTRAINT_NONE,
  CONSTRAINT_ONLY_IF_RO,
  CONSTRAINT_ONLY_IF_RW,
  CONSTRAINT_SPECIAL
};

enum Sort_wildcard
{
  SORT_WILDCARD_NONE,
  SORT_WILDCARD_BY_NAME,
  SORT_WILDCARD_BY_ALIGNMENT,
  // The name compares first and alignment breaks ties; the next value reverses that priority.
  SORT_WILDCARD_BY_NAME_BY_ALIGNMENT,
  SORT_WILDCARD_BY_ALIGNMENT_BY_NAME
};

// The header of an output-section statement.
struct Parser_output_section_header
{
  // Addresses are kept as expressions, not numbers, since a script may use symbols or the location
  // counter, whose values are not known at parse time.
  Expression_ptr address;
  enum Script_section_type section_type;
  Expression_ptr load_address;
  Expression_ptr align;
  Expression_ptr subalign;
  enum Section_constraint constraint;
};

// What follows the closing brace of an output-section statement.
typedef std::vector<std::string>* String_list_ptr;

struct Parser_output_section_trailer
{
  Expression_ptr fill;
  // Copying the trailer copies this pointer, not the list, so both copies then refer to the same
  // vector.
  String_list_ptr phdrs;
};

// A name with the sort that applies to it.
struct Wildcard_section
{
  struct Parser_string name;
  enum Sort_wildcard sort;
};

// The sort is stored per element, so one list can mix orders: SORT(.ctors.*) .ctors needs two
// elements, the first sorted by name and the second unsorted.
typedef std::vector<Wildcard_section>* String_sort_list_ptr;

struct Wildcard_sections
{
  String_sort_list_ptr sections;
  // There is one exclusion list for the whole group, so it cannot record which section pattern an
  // exclusion was written beside.
  String_list_ptr exclude;
};

struct Input_section_spec
{
  // The file pattern has its own sort, independent of those on the section patterns.
  struct Wildcard_section file;
  struct Wildcard_sections input_sections;
};

// One PHDRS entry's description after its type.
struct Phdr_info
{
  int includes_filehdr;
  int includes_phdrs;
  // Tells an explicit FLAGS(0) from no FLAGS clause at all, so test this before reading flags.
  int is_flags_valid;
  unsigned int flags;
  Expression_ptr load_address;
};

// The parser's entry points.
extern int yyparse(void* closure);
// This and yyparse sit outside the extern "C" block and so have C++ linkage; the generated parser
// has to be compiled as C++ to match.
extern void yyerror(void* closure, const char*);

// The callbacks of the grammar actions.
extern "C" {

// C linkage rules out overloading, so each callback in this block needs a distinct name.
void script_add_file(void* closure, const char*, size_t);
void script_add_library(void* closure, const char*, size_t);
// Files are added by calls that take no group argument, so membership depends on their falling
// between this call and script_end_group.
void script_start_group(void* closure);
void script_end_group(void* closure);
void script_start_as_needed(void* closure);
void script_end_as_needed(void* closure);
void script_include_directive(void* closure, const char*, size_t);
void script_parse_option(void* closure, const char*, size_t);
void script_set_common_allocation(void* closure, int);
void script_set_entry(void* closure, const char*, size_t);
void script_add_search_dir(void* closure, const char*, size_t);
int script_check_output_format(void* closure, const char*, size_t,
                               const char*, size_t, const char*, size_t);
void script_set_target(void* closure, const char*, size_t);
// Two separate flags cover the four assignment forms: PROVIDE sets the first, HIDDEN the second,
// PROVIDE_HIDDEN both, and a plain assignment neither.
void script_set_symbol(void* closure, const char*, size_t, Expression_ptr,
                       int provide, int hidden);
void script_add_assertion(void* closure, Expression_ptr, const char*, size_t);
void script_add_extern(void* closure, const char*, size_t);
Expression_ptr script_symbol(void* closure, const char*, size_t);
// Characters split differently by mode: a*b is a product in an expression but can be a single file
// pattern elsewhere. Push before the parser reads the first token affected, and balance each push
// with script_pop_lex_mode.
void script_push_lex_into_expression_mode(void* closure);
void script_push_lex_into_version_mode(void* closure);
void script_pop_lex_mode(void* closure);
void script_start_sections(void* closure);
void script_finish_sections(void* closure);
// The header is complete before the opening brace, but fill and phdrs follow the closing one, so
// they arrive separately through script_finish_output_section. Contents are added between the two
// calls.
void script_start_output_section(void* closure, const char*, size_t,
                                 const struct Parser_output_section_header*);
void script_finish_output_section(void* closure,
                                  const struct Parser_output_section_trailer*);
void script_add_data(void* closure, int data_token, Expression_ptr);
void script_add_fill(void* closure, Expression_ptr);
void script_add_input_section(void* closure,
                              const struct Input_section_spec*, int keep);
// The matching script_exp_function builder takes no closure and so cannot record on the script
// that the construct was used; this call can.
void script_data_segment_align(void* closure);
void script_data_segment_relro_end(void* closure);
void script_saw_segment_start_expression(void* closure);
void script_set_section_region(void* closure, const char*, size_t,
                               int set_vma);
void script_add_memory(void* closure, const char*, size_t, unsigned int attrs,
                       Expression_ptr origin, Expression_ptr length);
// The result has the type of the attrs argument of script_add_memory; invert covers attributes
// written after an exclamation mark.
unsigned int script_parse_memory_attr(void* closure, const char*, size_t,
                                      int invert);
void script_add_phdr(void* closure, const char*, size_t, unsigned int type,
                     const struct Phdr_info*);
// Turns a type name into the number script_add_phdr takes; in ELF, PT_LOAD is 1.
unsigned int script_phdr_string_to_type(void* closure, const char*, size_t);

String_list_ptr script_new_string_list(const char*, size_t);
// Continue with the returned pointer, not the one passed in.
String_list_ptr script_string_list_push_back(String_list_ptr, const char*,
                                             size_t);
String_list_ptr script_string_list_append(String_list_ptr, String_list_ptr);
String_sort_list_ptr script_new_string_sort_list(const struct Wildcard_section*);
String_sort_list_ptr script_string_sort_list_add(String_sort_list_ptr,
                                                 const struct Wildcard_section*);

// Version trees.
varn::Version_tree* script_new_vers_node(void* closure,
                                         varn::Version_expression_list* global,
                                         varn::Version_expression_list* local);
// The tag and dependencies surround the braces, so they join the node only here: in "V2 { global:
// f; } V1;" the tag is V2 and V1 is the dependency.
void script_register_vers_node(void* closure, const char* tag, size_t,
                               varn::Version_tree*,
                               varn::Version_dependency_list*);
varn::Version_dependency_list*
script_add_vers_depend(void* closure, varn::Version_dependency_list*,
                       const char*, size_t);
varn::Version_expression_list*
script_new_vers_pattern(void* closure, varn::Version_expression_list*,
                        const char*, size_t, int exact_match);
varn::Version_expression_list*
script_merge_expressions(varn::Version_expression_list* a,
                         varn::Version_expression_list* b);
// script_new_vers_pattern has no language argument, so a pattern's language depends on being added
// between this push and its pop.
void version_script_push_lang(void* closure, const char*, size_t);
void version_script_pop_lang(void* closure);

// Expression nodes.
Expression_ptr script_exp_integer(uint64_t);
Expression_ptr script_exp_string(const char*, size_t);
Expression_ptr script_exp_unary_minus(Expression_ptr);
Expression_ptr script_exp_unary_logical_not(Expression_ptr);
Expression_ptr script_exp_unary_bitwise_not(Expression_ptr);
// Operands are finished trees, so building runs bottom up: a + b * c calls this first, then passes
// the result to script_exp_binary_add.
Expression_ptr script_exp_binary_mult(Expression_ptr, Expression_ptr);
Expression_ptr script_exp_binary_div(Expression_ptr, Expression_ptr);
Expression_ptr script_exp_binary_mod(Expression_ptr, Expression_ptr);
Expression_ptr script_exp_binary_add(Expression_ptr, Expression_ptr);
Expression_ptr script_exp_binary_sub(Expression_ptr, Expression_ptr);
Expression_ptr script_exp_binary_lshift(Expression_ptr, Expression_ptr);
Expression_ptr script_exp_binary_rshift(Expression_ptr, Expression_ptr);
Expression_ptr script_exp_binary_eq(Expression_ptr, Expression_ptr);
Expression_ptr script_exp_binary_ne(Expression_ptr, Expression_ptr);
Expression_ptr script_exp_binary_le(Expression_ptr, Expression_ptr);
Expression_ptr script_exp_binary_ge(Expression_ptr, Expression_ptr);
Expression_ptr script_exp_binary_lt(Expression_ptr, Expression_ptr);
Expression_ptr script_exp_binary_gt(Expression_ptr, Expression_ptr);
Expression_ptr script_exp_binary_bitwise_and(Expression_ptr, Expression_ptr);
Expression_ptr script_exp_binary_bitwise_xor(Expression_ptr, Expression_ptr);
Expression_ptr script_exp_binary_bitwise_or(Expression_ptr, Expression_ptr);
// Differs from the bitwise form: 4 && 2 is 1, while 4 & 2 is 0.
Expression_ptr script_exp_binary_logical_and(Expression_ptr, Expression_ptr);
Expression_ptr script_exp_binary_logical_or(Expression_ptr, Expression_ptr);
// The operands share one type, so the compiler will not catch a swapped order.
Expression_ptr script_exp_trinary_cond(Expression_ptr, Expression_ptr,
                                       Expression_ptr);
Expression_ptr script_exp_function_max(Expression_ptr, Expression_ptr);
Expression_ptr script_exp_function_min(Expression_ptr, Expression_ptr);
Expression_ptr script_exp_function_absolute(Expression_ptr);
Expression_ptr script_exp_function_align(Expression_ptr, Expression_ptr);
// Returns an expression, so an assertion can sit inside a larger one; script_add_assertion returns
// nothing and serves as a statement.
Expression_ptr script_exp_function_assert(Expression_ptr, const char*, size_t);
Expression_ptr script_exp_function_addr(const char*, size_t);
Expression_ptr script_exp_function_loadaddr(const char*, size_t);
Expression_ptr script_exp_function_sizeof(const char*, size_t);
Expression_ptr script_exp_function_alignof(const char*, size_t);
Expression_ptr script_exp_function_sizeof_headers();
Expression_ptr script_exp_function_defined(const char*, size_t);
Expression_ptr script_exp_function_constant(const char*, size_t);
Expression_ptr script_exp_function_segment_start(const char*, size_t,
                                                 Expression_ptr);
Expression_ptr script_exp_function_data_segment_align(Expression_ptr,
                                                      Expression_ptr);
Expression_ptr script_exp_function_data_segment_relro_end(Expression_ptr,
                                                          Expression_ptr);
Expression_ptr script_exp_function_data_segment_end(Expression_ptr);
// Unlike the other function builders, this and script_exp_function_length take the closure, since
// a memory region is named in the script itself.
Expression_ptr script_exp_function_origin(void* closure, const char*, size_t);
Expression_ptr script_exp_function_length(void* closure, const char*, size_t);

} // extern "C"

#endif // !defined(VARN_SCRIPT_C_H)
