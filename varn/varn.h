// varn.h -- common declarations of the linker.

#ifndef VARN_VARN_H
#define VARN_VARN_H

#include <sys/types.h>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <libintl.h>

// Messages go through the "varn" message catalogue.
#define _(String) gettext(String)
#define N_(String) (String)

#define VARN_ATTRIBUTE_PRINTF(fmt, first) \
  __attribute__((__format__(__printf__, fmt, first)))
#define VARN_ATTRIBUTE_NORETURN __attribute__((__noreturn__))

namespace korvo_common
{
class Replacement_file;
}

namespace varn
{

// The name under which the linker was invoked; set by main first.
extern const char* program_name;

// The only exit codes the linker produces itself.
enum Exit_status
{
  VARN_OK = 0,
  VARN_ERR = 1,
  VARN_FALLBACK = 2
};

class General_options;
class Command_line;
class Dirsearch;
class Input_objects;
class Mapfile;
class Symbol;
class Symbol_table;
class Layout;
class Task;
class Workqueue;
class Output_file;
template<int size, bool big_endian>
struct Relocate_info;

// Ends the process: plugin clean-up, removal of the output on failure.
extern void
varn_exit(Exit_status status) VARN_ATTRIBUTE_NORETURN;

// Whether what was printed (help, version, map, statistics) reached
// standard output; when not, says so.
extern bool
standard_output_written();

// Records that this run opened FILENAME as its output; only such a file
// is removed when the link fails.
extern void
record_output_file_opened(const char* filename);

// From now on a complete new output is renamed over the old one only at
// the end of the run (varn_exit), after the link map and every other
// output, so that a run failing late leaves the old output as it was.
extern void
defer_output_renames();

// Hands the complete new file TMP to the end of the run, which renames it
// over FINAL when the run succeeds and removes it otherwise; false when
// renames are not deferred (the caller renames it then).
extern bool
defer_output_rename(const std::string& tmp, const char* final);

// The same for a side file of the run (map, symbol counts), written and
// closed: moved into place just before the output; false when renames
// are not deferred or FILE was written in place (the caller commits it).
extern bool
defer_side_file_rename(korvo_common::Replacement_file* file);

// Whether the run keeps what it wrote: no errors, or --noinhibit-exec.
extern bool
output_wanted();

// Ends a side file FILE (named NAME in messages), WRITTEN whole and
// closed or not: discarded unless written and wanted, else moved into
// place now or with the output.
extern void
finish_side_file(korvo_common::Replacement_file* file, const char* name,
		 bool written);

// Out of memory: reports with a plain write and exits.
extern void
varn_nomem() VARN_ATTRIBUTE_NORETURN;

// Internal error: a failed consistency check.
extern void
do_varn_unreachable(const char* filename, int lineno, const char* function)
  VARN_ATTRIBUTE_NORETURN;

#define varn_unreachable() \
  (varn::do_varn_unreachable(__FILE__, __LINE__, __func__))

#define varn_assert(expr) \
  ((void) ((expr) ? 0 : (varn_unreachable(), 0)))

// Reporting functions; all go to the Errors object of the parameters.
extern void
varn_fatal(const char* format, ...)
  VARN_ATTRIBUTE_NORETURN VARN_ATTRIBUTE_PRINTF(1, 2);

extern void
varn_fallback(const char* format, ...)
  VARN_ATTRIBUTE_NORETURN VARN_ATTRIBUTE_PRINTF(1, 2);

extern void
varn_error(const char* format, ...) VARN_ATTRIBUTE_PRINTF(1, 2);

extern void
varn_warning(const char* format, ...) VARN_ATTRIBUTE_PRINTF(1, 2);

extern void
varn_info(const char* format, ...) VARN_ATTRIBUTE_PRINTF(1, 2);

// An undefined reference to SYM, located at its object.
extern void
varn_undefined_symbol(const Symbol* sym);

template<int size, bool big_endian>
extern void
varn_error_at_location(const Relocate_info<size, big_endian>* relinfo,
		       size_t relnum, off_t reloffset,
		       const char* format, ...) VARN_ATTRIBUTE_PRINTF(4, 5);

template<int size, bool big_endian>
extern void
varn_warning_at_location(const Relocate_info<size, big_endian>* relinfo,
			 size_t relnum, off_t reloffset,
			 const char* format, ...) VARN_ATTRIBUTE_PRINTF(4, 5);

template<int size, bool big_endian>
extern void
varn_undefined_symbol_at_location(const Symbol* sym,
				  const Relocate_info<size, big_endian>* relinfo,
				  size_t relnum, off_t reloffset);

// Sizes and offsets within sections.
typedef size_t section_size_type;
typedef off_t section_offset_type;

// The version line, and unless SHORT_FORM the legal notice after it.
extern void
print_version(bool short_form);

// The linker version, "1.11".
extern const char*
get_version_string();

// True when STR begins with PREFIX.
inline bool
is_prefix_of(const char* prefix, const char* str)
{ return strncmp(prefix, str, strlen(prefix)) == 0; }

} // End namespace varn.

#endif // !defined(VARN_VARN_H)
