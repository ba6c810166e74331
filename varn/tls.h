// tls.h -- the ways a thread-local access can be relaxed, and the
// reports of local-exec accesses that the link cannot resolve.

#ifndef VARN_TLS_H
#define VARN_TLS_H

#include <string>

#include "object.h"
#include "options.h"
#include "parameters.h"
#include "symtab.h"

namespace varn
{

namespace tls
{

enum Tls_optimization
{
  TLSOPT_NONE,		// left as the compiler wrote it
  TLSOPT_TO_LD,		// to local dynamic
  TLSOPT_TO_LE,		// to local exec
  TLSOPT_TO_IE		// to initial exec
};

// A local-exec reference of type R_NAME from OBJECT to SYMBOL in a
// shared library: the library's thread-local block lies at an offset from
// the thread pointer that only the loader knows, so the link cannot
// resolve it.
inline void
report_local_exec_tls_in_shared(const Object* object, const char* r_name,
				const std::string& symbol)
{
  object->error(_("local-exec reloc %s against '%s' cannot be resolved "
		  "in a shared object; recompile with -fPIC"),
		r_name, symbol.c_str());
}

// A thread-pointer-relative reference of type R_NAME from OBJECT to GSYM
// in a program needs GSYM's offset in the program's static TLS block,
// which the link fixes only for the program's own variables: one to a
// variable of a shared object is an error.
inline void
check_local_exec_tls(const Object* object, const char* r_name,
		     const Symbol* gsym)
{
  if (parameters->options().shared() || !gsym->is_from_dynobj())
    return;
  object->error(_("local-exec reloc %s against '%s', defined in %s, "
		  "cannot be resolved at link time; recompile with -fPIC"),
		r_name, gsym->demangled_name().c_str(),
		gsym->object()->name().c_str());
}

} // End namespace tls.

} // End namespace varn.

#endif // !defined(VARN_TLS_H)
