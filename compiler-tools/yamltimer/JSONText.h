// The JSON texts the YAML parser benchmark runs on.
#pragma once

#include <string>

namespace yamltimer {

// A JSON array of objects with three keys whose values are ValueSize
// asterisks, at least MemoryMB MiB long.
std::string createJSONText(size_t MemoryMB, unsigned ValueSize);

} // namespace yamltimer
