/* plugin-api.h -- the interface between the linker and its plugins,
   version 1.  Usable from C and C++; plugins include it too.  */

#ifndef VARN_PLUGIN_API_H
#define VARN_PLUGIN_API_H

#include <stdint.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Describes the C interface through which a linker and separately built plugins call each other.
   The linker calls the plugin's onload with a vector of tagged values, some plain data and some
   callbacks; the plugin saves the callbacks it wants and registers its own handlers through them.
   The linker later calls those handlers, and opaque handles tie the calls about one input file
   together. Both sides are compiled on their own, so enum values, field order and signatures must
   stay as they are. */
#define LD_PLUGIN_API_VERSION 1

/* Returned by handlers and callbacks alike, so results come back through pointer arguments
   instead. */
enum ld_plugin_status
{
  LDPS_OK = 0,
  LDPS_NO_SYMS,
  LDPS_BAD_HANDLE,
  LDPS_ERR
};

/* Passed to ld_plugin_message as a plain int. */
enum ld_plugin_level
{
  LDPL_INFO = 0,
  LDPL_WARNING,
  LDPL_ERROR,
  LDPL_FATAL
};

enum ld_plugin_output_file_type
{
  LDPO_REL = 0,
  LDPO_EXEC,
  LDPO_DYN,
  LDPO_PIE
};

/* The values for the def field of ld_plugin_symbol. */
enum ld_plugin_symbol_kind
{
  LDPK_DEF = 0,
  LDPK_WEAKDEF,
  LDPK_UNDEF,
  LDPK_WEAKUNDEF,
  LDPK_COMMON
};

enum ld_plugin_symbol_visibility
{
  LDPV_DEFAULT = 0,
  LDPV_PROTECTED,
  LDPV_INTERNAL,
  LDPV_HIDDEN
};

/* The linker's verdict on a symbol, stored in the resolution field. The IRONLY forms tell the
   plugin that no regular object refers to its definition; with the EXP form it may still be
   visible outside the output. */
enum ld_plugin_symbol_resolution
{
  LDPR_UNKNOWN = 0,
  LDPR_UNDEF,
  LDPR_PREVAILING_DEF,
  LDPR_PREVAILING_DEF_IRONLY,
  LDPR_PREEMPTED_REG,
  LDPR_PREEMPTED_IR,
  LDPR_RESOLVED_IR,
  LDPR_RESOLVED_EXEC,
  LDPR_RESOLVED_DYN,
  LDPR_PREVAILING_DEF_IRONLY_EXP
};

/* The numbers are written out because plugins compile them in. 17 is unused, so new tags should go
   at the end instead of shifting others. LDPT_NULL ends the vector. */
enum ld_plugin_tag
{
  LDPT_NULL = 0,
  LDPT_API_VERSION = 1,
  LDPT_VARN_VERSION = 2,
  LDPT_LINKER_OUTPUT = 3,
  LDPT_OPTION = 4,
  LDPT_REGISTER_CLAIM_FILE_HOOK = 5,
  LDPT_REGISTER_ALL_SYMBOLS_READ_HOOK = 6,
  LDPT_REGISTER_CLEANUP_HOOK = 7,
  LDPT_ADD_SYMBOLS = 8,
  LDPT_GET_SYMBOLS = 9,
  LDPT_ADD_INPUT_FILE = 10,
  LDPT_MESSAGE = 11,
  LDPT_GET_INPUT_FILE = 12,
  LDPT_RELEASE_INPUT_FILE = 13,
  LDPT_ADD_INPUT_LIBRARY = 14,
  LDPT_OUTPUT_NAME = 15,
  LDPT_SET_EXTRA_LIBRARY_PATH = 16,
  LDPT_GET_VIEW = 18,
  LDPT_GET_INPUT_SECTION_COUNT = 19,
  LDPT_GET_INPUT_SECTION_TYPE = 20,
  LDPT_GET_INPUT_SECTION_NAME = 21,
  LDPT_GET_INPUT_SECTION_CONTENTS = 22,
  LDPT_UPDATE_SECTION_ORDER = 23,
  LDPT_ALLOW_SECTION_ORDERING = 24,
  LDPT_GET_SYMBOLS_V2 = 25,
  LDPT_ALLOW_UNIQUE_SEGMENT_FOR_SECTIONS = 26,
  LDPT_UNIQUE_SEGMENT_FOR_SECTIONS = 27
};

/* For an archive member fd is the archive, and the member starts at offset: offset 4096 with
   filesize 200 covers bytes 4096 to 4295. Plugins pass handle back unchanged. */
struct ld_plugin_input_file
{
  const char* name;
  int fd;
  int64_t offset;
  int64_t filesize;
  void* handle;
};

/* The three kinds of enum value are stored as int, which keeps the layout independent of the size
   a compiler gives an enum. */
struct ld_plugin_symbol
{
  char* name;
  char* version;
  int def;
  int visibility;
  uint64_t size;
  char* comdat_key;
  int resolution;
};

/* Names a section by its file's handle and its index in that file; the query callbacks take it by
   value. */
struct ld_plugin_section
{
  const void* handle;
  unsigned int shndx;
};

/* Handlers a plugin registers.  */

typedef enum ld_plugin_status
(*ld_plugin_claim_file_handler)(const struct ld_plugin_input_file* file,
				int* claimed);

typedef enum ld_plugin_status
(*ld_plugin_all_symbols_read_handler)(void);

typedef enum ld_plugin_status
(*ld_plugin_cleanup_handler)(void);

/* Callbacks the linker offers.  */

typedef enum ld_plugin_status
(*ld_plugin_register_claim_file)(ld_plugin_claim_file_handler handler);

typedef enum ld_plugin_status
(*ld_plugin_register_all_symbols_read)(
    ld_plugin_all_symbols_read_handler handler);

typedef enum ld_plugin_status
(*ld_plugin_register_cleanup)(ld_plugin_cleanup_handler handler);

/* syms points to an array of nsyms entries, which the plugin supplies for a file it claims. */
typedef enum ld_plugin_status
(*ld_plugin_add_symbols)(void* handle, int nsyms,
			 const struct ld_plugin_symbol* syms);

typedef enum ld_plugin_status
(*ld_plugin_get_input_file)(const void* handle,
			    struct ld_plugin_input_file* file);

typedef enum ld_plugin_status
(*ld_plugin_get_view)(const void* handle, const void** viewp);

/* Pairs with ld_plugin_get_input_file, so that the linker can let go of the file again. */
typedef enum ld_plugin_status
(*ld_plugin_release_input_file)(const void* handle);

/* syms is not const here, unlike in ld_plugin_add_symbols: the linker writes the resolutions into
   the plugin's array. */
typedef enum ld_plugin_status
(*ld_plugin_get_symbols)(const void* handle, int nsyms,
			 struct ld_plugin_symbol* syms);

typedef enum ld_plugin_status
(*ld_plugin_add_input_file)(const char* pathname);

typedef enum ld_plugin_status
(*ld_plugin_add_input_library)(const char* libname);

typedef enum ld_plugin_status
(*ld_plugin_set_extra_library_path)(const char* path);

/* Takes a printf style format, so the arguments after it must match its conversions. */
typedef enum ld_plugin_status
(*ld_plugin_message)(int level, const char* format, ...);

typedef enum ld_plugin_status
(*ld_plugin_get_input_section_count)(const void* handle,
				     unsigned int* count);

typedef enum ld_plugin_status
(*ld_plugin_get_input_section_type)(const struct ld_plugin_section section,
				    unsigned int* type);

typedef enum ld_plugin_status
(*ld_plugin_get_input_section_name)(const struct ld_plugin_section section,
				    char** section_name_ptr);

typedef enum ld_plugin_status
(*ld_plugin_get_input_section_contents)(
    const struct ld_plugin_section section,
    const unsigned char** section_contents, size_t* len);

/* The position in section_list gives the wanted order, with num_sections as its length. */
typedef enum ld_plugin_status
(*ld_plugin_update_section_order)(
    const struct ld_plugin_section* section_list, unsigned int num_sections);

typedef enum ld_plugin_status
(*ld_plugin_allow_section_ordering)(void);

typedef enum ld_plugin_status
(*ld_plugin_allow_unique_segment_for_sections)(void);

typedef enum ld_plugin_status
(*ld_plugin_unique_segment_for_sections)(
    const char* segment_name, uint64_t segment_flags,
    uint64_t segment_alignment,
    const struct ld_plugin_section* section_list, unsigned int num_sections);

/* One entry of the transfer vector.  */

struct ld_plugin_tv
{
  /* Tells which member of tv_u is valid; reading another one would misinterpret the value. A
     plugin should skip tags it does not know. */
  enum ld_plugin_tag tv_tag;
  union
  {
    /* Used by tags that carry a number, such as LDPT_API_VERSION, or an enum value, such as
       LDPT_LINKER_OUTPUT. */
    int tv_val;
    const char* tv_string;
    ld_plugin_register_claim_file tv_register_claim_file;
    ld_plugin_register_all_symbols_read tv_register_all_symbols_read;
    ld_plugin_register_cleanup tv_register_cleanup;
    ld_plugin_add_symbols tv_add_symbols;
    ld_plugin_get_symbols tv_get_symbols;
    ld_plugin_add_input_file tv_add_input_file;
    ld_plugin_message tv_message;
    ld_plugin_get_input_file tv_get_input_file;
    ld_plugin_get_view tv_get_view;
    ld_plugin_release_input_file tv_release_input_file;
    ld_plugin_add_input_library tv_add_input_library;
    ld_plugin_set_extra_library_path tv_set_extra_library_path;
    ld_plugin_get_input_section_count tv_get_input_section_count;
    ld_plugin_get_input_section_type tv_get_input_section_type;
    ld_plugin_get_input_section_name tv_get_input_section_name;
    ld_plugin_get_input_section_contents tv_get_input_section_contents;
    ld_plugin_update_section_order tv_update_section_order;
    ld_plugin_allow_section_ordering tv_allow_section_ordering;
    ld_plugin_allow_unique_segment_for_sections
      tv_allow_unique_segment_for_sections;
    ld_plugin_unique_segment_for_sections tv_unique_segment_for_sections;
  } tv_u;
};

/* The entry point every plugin exports as "onload".  */

typedef enum ld_plugin_status
(*ld_plugin_onload)(struct ld_plugin_tv* tv);

#ifdef __cplusplus
}
#endif

#endif /* !defined(VARN_PLUGIN_API_H) */
