/*
 * Works out where each symbol of an object lies in the file by parsing the buffer with LLVM's C++
 * object classes. The buffer is only borrowed and stays with the caller. Symbol tables are checked
 * before any symbol is walked. Each symbol walked then adds exactly one entry, even if it can't be
 * read, so that positions match those of a parallel walk.
 */
#include "SymbolOffsets.h"

#include "ObjectChecks.h"

#include "llvm/BinaryFormat/ELF.h"
#include "llvm/Object/ELFObjectFile.h"
#include "llvm/Object/ObjectFile.h"
#include "llvm/Support/MemoryBuffer.h"

using namespace llvm;
using namespace llvm::object;

namespace capiprobe {

bool symbolFileOffsets(LLVMMemoryBufferRef Buffer,
                       std::vector<uint64_t> &Offsets) {
  Expected<std::unique_ptr<ObjectFile>> ObjOrErr =
      ObjectFile::createObjectFile(unwrap(Buffer)->getMemBufferRef());
  if (!ObjOrErr) {
    consumeError(ObjOrErr.takeError());
    return true;
  }
  ObjectFile &Obj = **ObjOrErr;
  if (!korvo_tools::symbolTablesInFile(Obj))
    return false;
  for (const SymbolRef &Sym : Obj.symbols()) {
    uint64_t Offset = ~0ULL;
    Expected<uint64_t> Value = Sym.getValue();
    Expected<section_iterator> Sec = Sym.getSection();
    if (!Value || !Sec) {
      consumeError(Value.takeError());
      consumeError(Sec.takeError());
      Offsets.push_back(Offset);
      continue;
    }
    if (!Obj.isELF()) {
      Offset = *Value;
    } else {
      bool HasSection = *Sec != Obj.section_end();
      uint64_t SecOffset = HasSection ? ELFSectionRef(**Sec).getOffset() : 0;
      switch (ELFSymbolRef(Sym).getELFType()) {
      case ELF::STT_SECTION:
        Offset = HasSection ? SecOffset : ~0ULL;
        break;
      case ELF::STT_FUNC:
      case ELF::STT_OBJECT:
      case ELF::STT_NOTYPE:
        // The value is taken as relative to its section: 0x10 in a section at file offset 0x40
        // gives 0x50. Without a section the value stands alone.
        Offset = *Value + SecOffset;
        break;
      default:
        break;
      }
    }
    Offsets.push_back(Offset);
  }
  return true;
}

} // namespace capiprobe
