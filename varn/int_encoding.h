// int_encoding.h -- LEB128 and target-order integer helpers.

#ifndef VARN_INT_ENCODING_H
#define VARN_INT_ENCODING_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "elfcpp_swap.h"
#include "parameters.h"
#include "target.h"

namespace varn
{

// Slow paths of the LEB128 decoders: BUFFER points at the second byte of
// the encoding, BYTE is the first one.
uint64_t
read_unsigned_LEB_128_x(const unsigned char* buffer, size_t* len,
			unsigned char byte);

int64_t
read_signed_LEB_128_x(const unsigned char* buffer, size_t* len,
		      unsigned char byte);

// The unsigned LEB128 value at BUFFER; *LEN gets the bytes it took.
inline uint64_t
read_unsigned_LEB_128(const unsigned char* buffer, size_t* len)
{
  unsigned char byte = *buffer++;
  if ((byte & 0x80) != 0)
    return read_unsigned_LEB_128_x(buffer, len, byte);
  *len = 1;
  return static_cast<uint64_t>(byte);
}

// The signed LEB128 value at BUFFER; *LEN gets the bytes it took.
inline int64_t
read_signed_LEB_128(const unsigned char* buffer, size_t* len)
{
  unsigned char byte = *buffer++;
  if ((byte & 0x80) != 0)
    return read_signed_LEB_128_x(buffer, len, byte);
  *len = 1;
  if ((byte & 0x40) != 0)
    return static_cast<int64_t>(byte) - 0x80;
  return static_cast<int64_t>(byte);
}

// Appends the unsigned LEB128 encoding of VALUE.
void
write_unsigned_LEB_128(std::vector<unsigned char>* buffer, uint64_t value);

// The number of bytes write_unsigned_LEB_128 appends for VALUE.
size_t
get_length_as_unsigned_LEB_128(uint64_t value);

// Reads a VALSIZE-bit value in the target's byte order at SOURCE.
template<int valsize>
inline typename elfcpp::Valtype_base<valsize>::Valtype
read_from_pointer(const unsigned char* source)
{
  if (parameters->target().is_big_endian())
    return elfcpp::Swap_unaligned<valsize, true>::readval(source);
  else
    return elfcpp::Swap_unaligned<valsize, false>::readval(source);
}

// The same, moving *SOURCE past the value.
template<int valsize>
inline typename elfcpp::Valtype_base<valsize>::Valtype
read_from_pointer(const unsigned char** source)
{
  typename elfcpp::Valtype_base<valsize>::Valtype return_value
    = read_from_pointer<valsize>(*source);
  *source += valsize / 8;
  return return_value;
}

template<int valsize>
inline typename elfcpp::Valtype_base<valsize>::Valtype
read_from_pointer(unsigned char** source)
{
  typename elfcpp::Valtype_base<valsize>::Valtype return_value
    = read_from_pointer<valsize>(static_cast<const unsigned char*>(*source));
  *source += valsize / 8;
  return return_value;
}

// Appends VALUE as VALSIZE / 8 bytes in the target's byte order.
template<int valsize>
inline void
insert_into_vector(std::vector<unsigned char>* destination,
		   typename elfcpp::Valtype_base<valsize>::Valtype value)
{
  unsigned char buffer[valsize / 8];
  if (parameters->target().is_big_endian())
    elfcpp::Swap_unaligned<valsize, true>::writeval(buffer, value);
  else
    elfcpp::Swap_unaligned<valsize, false>::writeval(buffer, value);
  destination->insert(destination->end(), buffer, buffer + valsize / 8);
}

} // End namespace varn.

#endif // !defined(VARN_INT_ENCODING_H)
