// errors.h -- diagnostics and their counters.

#ifndef VARN_ERRORS_H
#define VARN_ERRORS_H

#include <cstdarg>
#include <string>
#include <unordered_map>

#include "varn.h"
#include "varn-threads.h"

namespace varn
{

class Symbol;

// When set, called after a fatal error is printed, in place of ending the
// process (a fuzz harness throws from it to get its input back).
extern void (*fatal_error_hook)();

// When set, called after an internal error or running out of memory is
// reported, before the process ends (a fuzz harness aborts from it: these
// are findings, never a rejection of the input).
extern void (*internal_error_hook)();

// The one diagnostics object of a link, reached through the parameters.

class Errors
{
 public:
  Errors(const char* program_name);

  // Prints, then ends the process with VARN_ERR.
  void
  fatal(const char* format, va_list) VARN_ATTRIBUTE_NORETURN;

  // Prints like fatal, then ends the process with VARN_FALLBACK.
  void
  fallback(const char* format, va_list) VARN_ATTRIBUTE_NORETURN;

  // Prints and counts.
  void
  error(const char* format, va_list);

  void
  warning(const char* format, va_list);

  // Prints the bare message and a newline.
  void
  info(const char* format, va_list);

  // A debug message with the program-name prefix; callers test the
  // debug mask first.
  void
  debug(const char* format, ...) VARN_ATTRIBUTE_PRINTF(2, 3);

  // Location-prefixed forms used while relocating.
  void
  error_at_location(const std::string& location, const char* format,
		    va_list);

  void
  warning_at_location(const std::string& location, const char* format,
		      va_list);

  // Reports an undefined reference to SYM at LOCATION, at most four
  // times for each symbol.
  void
  undefined_symbol(const Symbol* sym, const std::string& location);

  int
  error_count() const
  { return this->error_count_; }

  int
  warning_count() const
  { return this->warning_count_; }

 private:
  Errors(const Errors&) = delete;
  Errors& operator=(const Errors&) = delete;

  // True once the lock exists; false while the options are not set.
  bool
  initialize_lock();

  // Adds one to *PCOUNTER, under the lock when there is one.
  void
  increment_counter(int* pcounter);

  // Reports of one symbol beyond this number are dropped.
  static const int max_undefined_error_report = 5;

  const char* program_name_;
  Lock* lock_;
  Initialize_lock initialize_lock_;
  int error_count_;
  int warning_count_;
  std::unordered_map<const Symbol*, int> undefined_symbols_;
};

} // End namespace varn.

#endif // !defined(VARN_ERRORS_H)
