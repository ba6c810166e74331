// Checks of object files that LLVM's readers leave out.
#pragma once

#include "llvm/Object/ObjectFile.h"

namespace korvo_tools {

// Whether every symbol table of the object lies inside the file. The
// readers count symbols from a table's claimed size: a table far past the
// end makes a walk over billions of entries.
bool symbolTablesInFile(const llvm::object::ObjectFile &Obj);

} // namespace korvo_tools
