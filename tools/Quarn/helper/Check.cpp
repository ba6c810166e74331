/*
 * Prints the report of a failed check on standard error and ends the process; standard output is
 * flushed first so that earlier output keeps its place.
 */
#include "helper/Check.h"

#include <cstdlib>

namespace quarn {

void ReportCheckFailure(const char *File, unsigned Line, const char *Function,
                        const char *Expr, const std::string &Msg) {
  llvm::outs().flush();
  llvm::raw_ostream &E = llvm::errs();
  E.changeColor(llvm::raw_ostream::RED);
  E << "Location: " << File << ":" << Line << "\n";
  E << "Function: " << Function << "\n";
  if (Expr)
    E << "Assertion `" << Expr << "` failed:\n";
  E << Msg << "\n";
  E.resetColor();
  E.flush();
  std::exit(1);
}

} // namespace quarn
