// errors.cc -- diagnostics and their counters.

#include <cstdarg>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "errors.h"
#include "parameters.h"
#include "options.h"
#include "symtab.h"
#include "object.h"
#include "reloc.h"

namespace varn
{

// Prints diagnostics to standard error and keeps the error and warning counts. The free functions
// gather their variable arguments, pass the format through _() and hand both to the one Errors
// object held by the parameters. That object adds a program name or location prefix and then
// updates its counters, under a lock once the options are set and without one before that. Fatal,
// fallback and internal errors and running out of memory end in varn_exit, each after an optional
// hook. The last two bypass the Errors object and print by themselves.
const int Errors::max_undefined_error_report;

void (*fatal_error_hook)() = NULL;
void (*internal_error_hook)() = NULL;

// The lock starts out null; initialize_lock_ is given its address so that it can fill it in later,
// since a diagnostic may be printed before the options are known.
Errors::Errors(const char* program_name)
  : program_name_(program_name), lock_(NULL), initialize_lock_(&this->lock_),
    error_count_(0), warning_count_(0), undefined_symbols_()
{
}

bool
Errors::initialize_lock()
{
  return this->initialize_lock_.initialize();
}

void
Errors::increment_counter(int* pcounter)
{
  if (!this->initialize_lock())
    {
      // Options are not set yet: no lock.
      ++*pcounter;
    }
  else
    {
      Hold_lock h(*this->lock_);
      ++*pcounter;
    }
}

// The hook runs after the complete message is out and before varn_exit, so a hook that throws
// still leaves the message printed, and varn_exit is then not reached.
void
Errors::fatal(const char* format, va_list args)
{
  fprintf(stderr, _("%s: fatal error: "), this->program_name_);
  vfprintf(stderr, format, args);
  fputc('\n', stderr);
  if (fatal_error_hook != NULL)
    fatal_error_hook();
  varn_exit(VARN_ERR);
}

// Differs from fatal only in the exit status, which lets whoever started the process tell the two
// apart; the printed text has the same prefix.
void
Errors::fallback(const char* format, va_list args)
{
  fprintf(stderr, _("%s: fatal error: "), this->program_name_);
  vfprintf(stderr, format, args);
  fputc('\n', stderr);
  if (fatal_error_hook != NULL)
    fatal_error_hook();
  varn_exit(VARN_FALLBACK);
}

void
Errors::error(const char* format, va_list args)
{
  fprintf(stderr, _("%s: error: "), this->program_name_);
  vfprintf(stderr, format, args);
  fputc('\n', stderr);
  this->increment_counter(&this->error_count_);
}

void
Errors::warning(const char* format, va_list args)
{
  fprintf(stderr, _("%s: warning: "), this->program_name_);
  vfprintf(stderr, format, args);
  fputc('\n', stderr);
  this->increment_counter(&this->warning_count_);
}

// Adds no prefix and touches no counter, so an informational message does not affect the error and
// warning counts.
void
Errors::info(const char* format, va_list args)
{
  vfprintf(stderr, format, args);
  fputc('\n', stderr);
}

void
Errors::debug(const char* format, ...)
{
  fprintf(stderr, _("%s: "), this->program_name_);
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fputc('\n', stderr);
}

void
Errors::error_at_location(const std::string& location, const char* format,
			  va_list args)
{
  fprintf(stderr, _("%s: error: "), location.c_str());
  vfprintf(stderr, format, args);
  fputc('\n', stderr);
  this->increment_counter(&this->error_count_);
}

void
Errors::warning_at_location(const std::string& location, const char* format,
			    va_list args)
{
  fprintf(stderr, _("%s: warning: "), location.c_str());
  vfprintf(stderr, format, args);
  fputc('\n', stderr);
  this->increment_counter(&this->warning_count_);
}

// Counts the reports of each symbol in undefined_symbols_. With the limit at 5, the calls that
// bring the count to 1, 2, 3 and 4 print; the fifth and later ones return early and add nothing to
// the error or warning count either.
void
Errors::undefined_symbol(const Symbol* sym, const std::string& location)
{
  // The lock must exist here, unlike in increment_counter: the options are read below, so they
  // have to be set by now.
  bool initialized = this->initialize_lock();
  varn_assert(initialized);

  const char* zmsg;
  {
    // One lock covers the symbol's count and the error or warning counter. The counter is raised
    // directly, because increment_counter would take the same lock again.
    Hold_lock h(*this->lock_);
    if (++this->undefined_symbols_[sym] >= max_undefined_error_report)
      return;
    if (parameters->options().warn_unresolved_symbols())
      {
	++this->warning_count_;
	zmsg = _("warning");
      }
    else
      {
	++this->error_count_;
	zmsg = _("error");
      }
  }

  // The block above has ended, so the name is demangled and the message printed without holding
  // the lock. Both branches that get this far have set zmsg.
  const char* const version = sym->version();
  if (version == NULL)
    fprintf(stderr, _("%s: %s: undefined reference to '%s'\n"),
	    location.c_str(), zmsg, sym->demangled_name().c_str());
  else
    fprintf(stderr,
	    _("%s: %s: undefined reference to '%s', version '%s'\n"),
	    location.c_str(), zmsg, sym->demangled_name().c_str(),
	    version);
}

// The free reporting functions.

void
varn_fatal(const char* format, ...)
{
  va_list args;
  va_start(args, format);
  parameters->errors()->fatal(_(format), args);
  va_end(args);
}

void
varn_fallback(const char* format, ...)
{
  va_list args;
  va_start(args, format);
  parameters->errors()->fallback(_(format), args);
  va_end(args);
}

void
varn_error(const char* format, ...)
{
  va_list args;
  va_start(args, format);
  parameters->errors()->error(_(format), args);
  va_end(args);
}

void
varn_warning(const char* format, ...)
{
  va_list args;
  va_start(args, format);
  parameters->errors()->warning(_(format), args);
  va_end(args);
}

void
varn_info(const char* format, ...)
{
  va_list args;
  va_start(args, format);
  parameters->errors()->info(_(format), args);
  va_end(args);
}

void
varn_undefined_symbol(const Symbol* sym)
{
  // The object's name serves as the location, so the symbol must come from an object before
  // sym->object() is used.
  varn_assert(sym->source() == Symbol::FROM_OBJECT);
  parameters->errors()->undefined_symbol(sym, sym->object()->name());
}

// The location text is worked out from the relocation's number and offset only here, when there is
// something to report.
template<int size, bool big_endian>
void
varn_error_at_location(const Relocate_info<size, big_endian>* relinfo,
		       size_t relnum, off_t reloffset,
		       const char* format, ...)
{
  va_list args;
  va_start(args, format);
  parameters->errors()->error_at_location(relinfo->location(relnum,
							    reloffset),
					  _(format), args);
  va_end(args);
}

template<int size, bool big_endian>
void
varn_warning_at_location(const Relocate_info<size, big_endian>* relinfo,
			 size_t relnum, off_t reloffset,
			 const char* format, ...)
{
  va_list args;
  va_start(args, format);
  parameters->errors()->warning_at_location(relinfo->location(relnum,
							      reloffset),
					    _(format), args);
  va_end(args);
}

template<int size, bool big_endian>
void
varn_undefined_symbol_at_location(const Symbol* sym,
				  const Relocate_info<size, big_endian>* relinfo,
				  size_t relnum, off_t reloffset)
{
  parameters->errors()->undefined_symbol(sym,
					 relinfo->location(relnum, reloffset));
}

// The three templates are defined in a source file, so other files can link to them only if each
// size and byte order is instantiated explicitly. A new template of this kind needs its own entry
// in the macro.
#define VARN_INSTANTIATE_AT_LOCATION(SIZE, BIG)				\
  template void								\
  varn_error_at_location<SIZE, BIG>(const Relocate_info<SIZE, BIG>*,	\
				    size_t, off_t, const char*, ...);	\
  template void								\
  varn_warning_at_location<SIZE, BIG>(const Relocate_info<SIZE, BIG>*,	\
				      size_t, off_t, const char*, ...);	\
  template void								\
  varn_undefined_symbol_at_location<SIZE, BIG>(				\
    const Symbol*, const Relocate_info<SIZE, BIG>*, size_t, off_t);

VARN_INSTANTIATE_AT_LOCATION(32, false)
VARN_INSTANTIATE_AT_LOCATION(32, true)
VARN_INSTANTIATE_AT_LOCATION(64, false)
VARN_INSTANTIATE_AT_LOCATION(64, true)

#undef VARN_INSTANTIATE_AT_LOCATION

// Internal error.

void
do_varn_unreachable(const char* filename, int lineno, const char* function)
{
  // Uses the global program_name and not the Errors object, so it also works while the parameters
  // are not set up.
  fprintf(stderr, _("%s: internal error in %s, at %s:%d\n"),
	  program_name, function, filename, lineno);
  if (internal_error_hook != NULL)
    internal_error_hook();
  varn_exit(VARN_ERR);
}

// Out of memory: no formatted output and no allocation.

void
varn_nomem()
{
  const char* const s = ": out of memory\n";
  // Writes straight to descriptor 2, since stdio might allocate. The 16 is the length of the text
  // in s, newline included, and must change along with it.
  if (::write(2, program_name, strlen(program_name)) >= 0)
    {
      if (::write(2, s, 16) < 0)
	{
	  // Nothing more can be done.
	}
    }
  if (internal_error_hook != NULL)
    internal_error_hook();
  varn_exit(VARN_ERR);
}

} // End namespace varn.
