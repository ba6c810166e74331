// Test helper: DWARF section bytes assembled field by field, written as
// the hex strings of the ELF builder's descriptions.

#ifndef VARN_TESTS_DWARF_BYTES_H
#define VARN_TESTS_DWARF_BYTES_H

#include <cstdint>
#include <string>
#include <vector>

namespace varn_test
{

// Little- or big-endian bytes appended one field at a time.
class Dwarf_bytes
{
 public:
  explicit Dwarf_bytes(bool big_endian = false)
    : big_endian_(big_endian)
  { }

  Dwarf_bytes&
  u8(uint64_t v)
  { return this->fixed(v, 1); }

  Dwarf_bytes&
  u16(uint64_t v)
  { return this->fixed(v, 2); }

  Dwarf_bytes&
  u32(uint64_t v)
  { return this->fixed(v, 4); }

  Dwarf_bytes&
  u64(uint64_t v)
  { return this->fixed(v, 8); }

  Dwarf_bytes&
  fixed(uint64_t v, unsigned int n)
  {
    for (unsigned int i = 0; i < n; ++i)
      {
	// The first byte appended takes the highest shift in big-endian order: for n = 4 the shifts
	// run 24, 16, 8, 0, otherwise 0, 8, 16, 24. Bits of V above N bytes are dropped, and N may not
	// exceed 8, the width of V.
	unsigned int shift = 8 * (this->big_endian_ ? n - 1 - i : i);
	this->b.push_back(static_cast<uint8_t>(v >> shift));
      }
    return *this;
  }

  Dwarf_bytes&
  uleb(uint64_t v)
  {
    // The test comes last so that 0 still yields one byte. 300 gives 0xac (0x2c with the
    // continuation bit), then 0x02.
    do
      {
	uint8_t byte = v & 0x7f;
	v >>= 7;
	if (v != 0)
	  byte |= 0x80;
	this->b.push_back(byte);
      }
    while (v != 0);
    return *this;
  }

  Dwarf_bytes&
  sleb(int64_t v)
  {
    for (;;)
      {
	uint8_t byte = v & 0x7f;
	v >>= 7;
	// Bit 6 of the last byte is the sign a decoder extends, so it must agree with what remains of
	// V. 99 leaves 0 but has bit 6 set, hence 0xe3 0x00; -1 is just 0x7f.
	bool done = ((v == 0 && (byte & 0x40) == 0)
		     || (v == -1 && (byte & 0x40) != 0));
	this->b.push_back(done ? byte : (byte | 0x80));
	if (done)
	  return *this;
      }
  }

  Dwarf_bytes&
  str(const std::string& s)
  {
    this->b.insert(this->b.end(), s.begin(), s.end());
    this->b.push_back(0);
    return *this;
  }

  Dwarf_bytes&
  append(const Dwarf_bytes& other)
  {
    // OTHER must be another object, since insert may not read from the vector it grows. Its bytes
    // keep their own byte order.
    this->b.insert(this->b.end(), other.b.begin(), other.b.end());
    return *this;
  }

  size_t
  size() const
  { return this->b.size(); }

  // Overwrites N bytes at OFFSET with V.
  void
  patch(size_t offset, uint64_t v, unsigned int n)
  {
    for (unsigned int i = 0; i < n; ++i)
      {
	unsigned int shift = 8 * (this->big_endian_ ? n - 1 - i : i);
	// Nothing grows here: OFFSET + N must lie within the bytes already appended.
	this->b[offset + i] = static_cast<uint8_t>(v >> shift);
      }
  }

  std::string
  hex() const
  {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t c : this->b)
      {
	s += digits[c >> 4];
	s += digits[c & 15];
      }
    // An empty buffer still gives one zero byte, so the result differs from size() there.
    return s.empty() ? "00" : s;
  }

  std::vector<uint8_t> b;

 private:
  bool big_endian_;
};

} // End namespace varn_test.

#endif // !defined(VARN_TESTS_DWARF_BYTES_H)
