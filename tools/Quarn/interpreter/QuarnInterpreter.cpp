// Placeholder until the checking interpreter is built: refuses the run.
#include "interpreter/QuarnInterpreter.h"

#include "llvm/Support/raw_ostream.h"

#include <cstdlib>

namespace quarn {

void RunQuarnInterpreter(llvm::Module &, uint32_t, const BBPath &,
                         const VarTable &) {
  llvm::outs().flush();
  llvm::errs() << "quarn: error: -quarn-execute: the checking interpreter is "
                  "not available in this build\n";
  std::exit(1);
}

} // namespace quarn
