// elfcpp_swap.h -- conversion between the host's byte order and a
// file's byte order.

#ifndef ELFCPP_SWAP_H
#define ELFCPP_SWAP_H

#include <cstdint>
#include <cstring>

namespace elfcpp
{

// The host's byte order, fixed when the linker is built.

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
const bool host_big_endian = true;
#elif defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
const bool host_big_endian = false;
#else
#error "unknown host byte order"
#endif

struct Endian
{
  static constexpr bool host_big_endian = elfcpp::host_big_endian;
};

// The unsigned integer of a width in bits.

template<int size>
struct Valtype_base;

template<> struct Valtype_base<8> { typedef uint8_t Valtype; };
template<> struct Valtype_base<16> { typedef uint16_t Valtype; };
template<> struct Valtype_base<32> { typedef uint32_t Valtype; };
template<> struct Valtype_base<64> { typedef uint64_t Valtype; };

// Reverses the bytes of a value.

template<int size>
struct Convert_endian;

template<>
struct Convert_endian<8>
{
  static uint8_t
  convert_host(uint8_t v)
  { return v; }
};

template<>
struct Convert_endian<16>
{
  static uint16_t
  convert_host(uint16_t v)
  { return __builtin_bswap16(v); }
};

template<>
struct Convert_endian<32>
{
  static uint32_t
  convert_host(uint32_t v)
  { return __builtin_bswap32(v); }
};

template<>
struct Convert_endian<64>
{
  static uint64_t
  convert_host(uint64_t v)
  { return __builtin_bswap64(v); }
};

// Converts between the host's order and BIG_ENDIAN's order, in either
// direction.

template<int size, bool big_endian>
struct Convert
{
  typedef typename Valtype_base<size>::Valtype Valtype;

  static Valtype
  convert_host(Valtype v)
  {
    return (big_endian == host_big_endian
	    ? v
	    : Convert_endian<size>::convert_host(v));
  }
};

// Reads and writes a value stored in BIG_ENDIAN's order.  The value is
// expected to be naturally aligned; the access is done bytewise through
// memcpy, which compiles to one load or store.

template<int size, bool big_endian>
struct Swap
{
  typedef typename Valtype_base<size>::Valtype Valtype;

  template<typename P>
  static Valtype
  readval(const P* wv)
  {
    Valtype v;
    memcpy(&v, wv, sizeof v);
    return Convert<size, big_endian>::convert_host(v);
  }

  template<typename P>
  static void
  writeval(P* wv, Valtype v)
  {
    v = Convert<size, big_endian>::convert_host(v);
    memcpy(wv, &v, sizeof v);
  }
};

// The same for a value at any byte address.

template<int size, bool big_endian>
struct Swap_unaligned
{
  typedef typename Valtype_base<size>::Valtype Valtype;

  static Valtype
  readval(const unsigned char* wv)
  { return Swap<size, big_endian>::readval(wv); }

  static void
  writeval(unsigned char* wv, Valtype v)
  { Swap<size, big_endian>::writeval(wv, v); }
};

// A 64-bit value that is only 4-byte aligned.

template<int size, bool big_endian>
struct Swap_aligned32;

template<bool big_endian>
struct Swap_aligned32<64, big_endian>
{
  typedef uint64_t Valtype;

  static Valtype
  readval(const unsigned char* wv)
  { return Swap<64, big_endian>::readval(wv); }

  static void
  writeval(unsigned char* wv, Valtype v)
  { Swap<64, big_endian>::writeval(wv, v); }
};

} // End namespace elfcpp.

#endif // !defined(ELFCPP_SWAP_H)
