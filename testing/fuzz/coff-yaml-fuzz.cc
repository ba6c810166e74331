// Fuzz target: the COFF to YAML dumper over arbitrary bytes.
#include "COFFDumper.h"

#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/raw_ostream.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  std::unique_ptr<llvm::MemoryBuffer> Buf = llvm::MemoryBuffer::getMemBuffer(
      llvm::StringRef(reinterpret_cast<const char *>(Data), Size), "fuzz",
      false);
  std::string Out;
  llvm::raw_string_ostream OS(Out);
  llvm::consumeError(yamlify::coff2yaml(OS, *Buf));
  return 0;
}
