// tls.h -- the ways a thread-local access can be relaxed.

#ifndef VARN_TLS_H
#define VARN_TLS_H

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

} // End namespace tls.

} // End namespace varn.

#endif // !defined(VARN_TLS_H)
