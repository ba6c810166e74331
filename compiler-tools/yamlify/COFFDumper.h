// Fills the YAML description of a COFF object.
#pragma once

#include "llvm/ADT/StringMap.h"
#include "llvm/Object/COFF.h"
#include "llvm/ObjectYAML/COFFYAML.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/raw_ostream.h"

#include <system_error>

namespace yamlify {

class COFFDumper {
  const llvm::object::COFFObjectFile &Obj;
  llvm::COFFYAML::Object YAMLObj;
  llvm::Error Err = llvm::Error::success();
  // How many symbols bear each name, counted at the first relocation.
  llvm::StringMap<unsigned> SymbolNameCount;
  bool SymbolNamesCounted = false;
  bool nameIsUnique(llvm::StringRef Name);
  void dumpHeader();
  bool dumpSections();
  bool dumpSymbols();
  bool check(llvm::Error E);

public:
  // Copies the header, the sections and the symbols, up to the first error
  // of the object-file layer.
  COFFDumper(const llvm::object::COFFObjectFile &Obj);
  ~COFFDumper() { llvm::consumeError(std::move(Err)); }
  llvm::COFFYAML::Object &getYAMLObj() { return YAMLObj; }
  // The error that stopped the walk, if any.
  llvm::Error takeError() { return std::move(Err); }
};

// Writes the YAML of the COFF object in Buffer to Out. Errors of the
// object-file layer (not a COFF file, a malformed table) come back
// without output.
llvm::Error coff2yaml(llvm::raw_ostream &Out, const llvm::MemoryBuffer &Buffer);

} // namespace yamlify
