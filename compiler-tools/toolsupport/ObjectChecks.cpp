/*
 * Compares the extents of COFF and ELF symbol tables with the file size in 64-bit arithmetic;
 * other formats pass unchecked.
 */
#include "ObjectChecks.h"

#include "llvm/BinaryFormat/ELF.h"
#include "llvm/Object/COFF.h"
#include "llvm/Object/ELFObjectFile.h"

using namespace llvm;
using namespace llvm::object;

namespace korvo_tools {

bool symbolTablesInFile(const ObjectFile &Obj) {
  uint64_t FileSize = Obj.getData().size();
  if (const auto *COFF = dyn_cast<COFFObjectFile>(&Obj)) {
    // The reader checks the table's extent in 32 bits, which a large count
    // wraps around.
    uint64_t End = uint64_t(COFF->getPointerToSymbolTable()) +
                   uint64_t(COFF->getNumberOfSymbols()) *
                       COFF->getSymbolTableEntrySize();
    return !COFF->getNumberOfSymbols() || End <= FileSize;
  }
  if (isa<ELFObjectFileBase>(&Obj)) {
    for (const SectionRef &S : Obj.sections()) {
      ELFSectionRef E(S);
      if (E.getType() != ELF::SHT_SYMTAB && E.getType() != ELF::SHT_DYNSYM)
        continue;
      // Testing the offset first keeps the subtraction from wrapping. In a 100-byte file, offset
      // 60 leaves 40 bytes, so a size of 50 fails.
      if (E.getOffset() > FileSize || E.getSize() > FileSize - E.getOffset())
        return false;
    }
  }
  return true;
}

} // namespace korvo_tools
