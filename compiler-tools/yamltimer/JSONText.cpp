/*
 * Builds one large JSON array in memory by appending identical objects through a string stream
 * until the text reaches the wanted size.
 */
#include "JSONText.h"

#include "llvm/Support/raw_ostream.h"

namespace yamltimer {

std::string createJSONText(size_t MemoryMB, unsigned ValueSize) {
  std::string JSONText;
  llvm::raw_string_ostream Stream(JSONText);
  Stream << "[\n";
  size_t MemoryBytes = MemoryMB * 1024 * 1024;
  while (JSONText.size() < MemoryBytes) {
    Stream << " {\n"
           << "  \"key1\": \"" << std::string(ValueSize, '*') << "\",\n"
           << "  \"key2\": \"" << std::string(ValueSize, '*') << "\",\n"
           << "  \"key3\": \"" << std::string(ValueSize, '*') << "\"\n"
           << " }";
    // Both size tests read JSONText itself, so buffered output must reach it first.
    Stream.flush();
    // The comma is written only when the loop will add another object.
    if (JSONText.size() < MemoryBytes)
      Stream << ",";
    Stream << "\n";
  }
  Stream << "]\n";
  Stream.flush();
  return JSONText;
}

} // namespace yamltimer
