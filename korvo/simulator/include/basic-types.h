// Scalar types shared by the simulator and its tools.
#ifndef KORVO_BASIC_TYPES_H
#define KORVO_BASIC_TYPES_H

#include <cstdint>

namespace korvo
{
  /// Signed 8-bit value.
  typedef int8_t byte_t;
  /// Unsigned 8-bit value.
  typedef uint8_t ubyte_t;
  /// Signed 16-bit value.
  typedef int16_t hword_t;
  /// Unsigned 16-bit value.
  typedef uint16_t uhword_t;
  /// Signed 32-bit value.
  typedef int32_t word_t;
  /// Unsigned 32-bit value.
  typedef uint32_t uword_t;
  /// Signed 64-bit value.
  typedef int64_t dword_t;
  /// Unsigned 64-bit value.
  typedef uint64_t udword_t;
  /// Boolean value, e.g. of a predicate register.
  typedef bool bit_t;
}

#endif // KORVO_BASIC_TYPES_H
