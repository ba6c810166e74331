// int_encoding.cc -- LEB128 decoding and encoding.

#include "int_encoding.h"

#include "varn.h"

namespace varn
{

// Longest encoding read before giving up on a value.
static const size_t max_leb128_length = 11;

// Gathers the groups of an encoding whose first byte is BYTE and whose
// later bytes start at BUFFER.  *SHIFT ends past the last group taken,
// *LAST is the last byte read; false after the overlong warning.
static bool
gather_LEB_128(const unsigned char* buffer, size_t* len, unsigned char byte,
	       uint64_t* result, unsigned int* shift, unsigned char* last)
{
  uint64_t value = byte & 0x7f;
  size_t num_read = 1;
  unsigned int s = 7;
  bool complete = true;
  do
    {
      byte = *buffer++;
      ++num_read;
      // A group past the 64th bit is dropped.
      if (s < 64)
	value |= static_cast<uint64_t>(byte & 0x7f) << s;
      s += 7;
      if ((byte & 0x80) != 0 && num_read >= max_leb128_length)
	{
	  varn_warning(_("Unusually large LEB128 decoded, "
			 "debug information may be corrupted"));
	  complete = false;
	  break;
	}
    }
  while ((byte & 0x80) != 0);
  *len = num_read;
  *result = value;
  *shift = s;
  *last = byte;
  return complete;
}

uint64_t
read_unsigned_LEB_128_x(const unsigned char* buffer, size_t* len,
			unsigned char byte)
{
  uint64_t result;
  unsigned int shift;
  unsigned char last;
  gather_LEB_128(buffer, len, byte, &result, &shift, &last);
  return result;
}

int64_t
read_signed_LEB_128_x(const unsigned char* buffer, size_t* len,
		      unsigned char byte)
{
  uint64_t result;
  unsigned int shift;
  unsigned char last;
  if (gather_LEB_128(buffer, len, byte, &result, &shift, &last)
      && shift < 64
      && (last & 0x40) != 0)
    result |= ~static_cast<uint64_t>(0) << shift;
  return static_cast<int64_t>(result);
}

void
write_unsigned_LEB_128(std::vector<unsigned char>* buffer, uint64_t value)
{
  do
    {
      unsigned char current_byte = value & 0x7f;
      value >>= 7;
      if (value != 0)
	current_byte |= 0x80;
      buffer->push_back(current_byte);
    }
  while (value != 0);
}

size_t
get_length_as_unsigned_LEB_128(uint64_t value)
{
  size_t length = 1;
  while (value >= 0x80)
    {
      ++length;
      value >>= 7;
    }
  return length;
}

} // End namespace varn.
