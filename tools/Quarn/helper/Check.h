//===- helper/Check.h - Internal check reports ------------------*- C++ -*-===//
//
// A failed check prints its location, the checking function, the failed
// expression and a message on standard error (in red) and ends the process
// with status 1. The plain report is the same without the expression line.
//
//===----------------------------------------------------------------------===//
#ifndef QUARN_HELPER_CHECK_H
#define QUARN_HELPER_CHECK_H

#include "llvm/Support/raw_ostream.h"

#include <string>

namespace quarn {

// Expr may be null: then the "Assertion" line is left out (plain report).
[[noreturn]] void ReportCheckFailure(const char *File, unsigned Line,
                                     const char *Function, const char *Expr,
                                     const std::string &Msg);

} // namespace quarn

// MSG is a chain of items for a raw_ostream: QRN_CHECK(a < b, "a (" << a << ")").
#define QRN_CHECK(COND, MSG)                                                   \
  do {                                                                         \
    if (!(COND)) {                                                             \
      std::string QrnMsg_;                                                     \
      {                                                                        \
        llvm::raw_string_ostream QrnOS_(QrnMsg_);                              \
        QrnOS_ << MSG;                                                         \
      }                                                                        \
      ::quarn::ReportCheckFailure(__FILE__, __LINE__, __PRETTY_FUNCTION__,     \
                                  #COND, QrnMsg_);                             \
    }                                                                          \
  } while (false)

#define QRN_REPORT(MSG)                                                        \
  do {                                                                         \
    std::string QrnMsg_;                                                       \
    {                                                                          \
      llvm::raw_string_ostream QrnOS_(QrnMsg_);                                \
      QrnOS_ << MSG;                                                           \
    }                                                                          \
    ::quarn::ReportCheckFailure(__FILE__, __LINE__, __PRETTY_FUNCTION__,       \
                                nullptr, QrnMsg_);                             \
  } while (false)

// The common "X may not be nullptr here" check.
#define QRN_CHECK_NOTNULL(X) QRN_CHECK(nullptr != (X), #X " may not be nullptr here")

#endif
