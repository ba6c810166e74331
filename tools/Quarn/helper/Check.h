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

// Builds the message and reports; EXPR is the expression text or nullptr.
#define QRN_FAIL_(EXPR, MSG)                                                   \
  do {                                                                         \
    std::string QrnMsg_;                                                       \
    {                                                                          \
      llvm::raw_string_ostream QrnOS_(QrnMsg_);                                \
      QrnOS_ << MSG;                                                           \
    }                                                                          \
    ::quarn::ReportCheckFailure(__FILE__, __LINE__, __PRETTY_FUNCTION__, EXPR, \
                                QrnMsg_);                                      \
  } while (false)

// MSG is a chain of items for a raw_ostream: QRN_CHECK(a < b, "a (" << a << ")").
#define QRN_CHECK(COND, MSG)                                                   \
  do {                                                                         \
    if (!(COND))                                                               \
      QRN_FAIL_(#COND, MSG);                                                   \
  } while (false)

// The plain report, for states that must not occur.
#define QRN_REPORT(MSG) QRN_FAIL_(nullptr, MSG)

// The common "X may not be nullptr here" check.
#define QRN_CHECK_NOTNULL(X) QRN_CHECK(nullptr != (X), #X " may not be nullptr here")

#endif
