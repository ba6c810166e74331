// symtab.cc -- global symbols.

#include <cstdlib>
#include <cstring>

// <cstring> already declares basename.
#define HAVE_DECL_BASENAME 1
#include <libiberty/demangle.h>

#include "symtab.h"
#include "object.h"
#include "parameters.h"

namespace varn
{

std::string
Symbol::demangled_name() const
{
  if (!parameters->options().do_demangle())
    return this->name_;
  char* demangled = cplus_demangle(this->name_, DMGL_ANSI | DMGL_PARAMS);
  if (demangled == NULL)
    return this->name_;
  std::string ret(demangled);
  free(demangled);
  return ret;
}

bool
Symbol::is_from_dynobj() const
{
  return this->source_ == FROM_OBJECT && this->object_->is_dynamic();
}

} // End namespace varn.
