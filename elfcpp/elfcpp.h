// elfcpp.h -- ELF types, constants and byte-order helpers.

#ifndef ELFCPP_H
#define ELFCPP_H

#include <cstdint>
#include <cstring>

namespace elfcpp
{

// Basic ELF types.
typedef uint16_t Elf_Half;
typedef uint32_t Elf_Word;
typedef int32_t Elf_Sword;
typedef uint64_t Elf_Xword;
typedef int64_t Elf_Sxword;

// Types whose width depends on the ELF class.
template<int size>
struct Elf_types;

template<>
struct Elf_types<32>
{
  typedef uint32_t Elf_Addr;
  typedef uint32_t Elf_Off;
  typedef uint32_t Elf_WXword;
  typedef int32_t Elf_Swxword;
};

template<>
struct Elf_types<64>
{
  typedef uint64_t Elf_Addr;
  typedef uint64_t Elf_Off;
  typedef uint64_t Elf_WXword;
  typedef int64_t Elf_Swxword;
};

// Sizes of the ELF header.
template<int size>
struct Elf_sizes;

template<>
struct Elf_sizes<32>
{
  static const int ehdr_size = 52;
};

template<>
struct Elf_sizes<64>
{
  static const int ehdr_size = 64;
};

// Indexes into e_ident.
enum
{
  EI_MAG0 = 0,
  EI_MAG1 = 1,
  EI_MAG2 = 2,
  EI_MAG3 = 3,
  EI_CLASS = 4,
  EI_DATA = 5,
  EI_VERSION = 6,
  EI_OSABI = 7,
  EI_ABIVERSION = 8,
  EI_PAD = 9,
  EI_NIDENT = 16
};

enum ELFOSABI
{
  ELFOSABI_NONE = 0,
  ELFOSABI_HPUX = 1,
  ELFOSABI_NETBSD = 2,
  ELFOSABI_GNU = 3,
  ELFOSABI_LINUX = 3,
  ELFOSABI_SOLARIS = 6,
  ELFOSABI_FREEBSD = 9,
  ELFOSABI_STANDALONE = 255
};

// File types.
enum ET
{
  ET_NONE = 0,
  ET_REL = 1,
  ET_EXEC = 2,
  ET_DYN = 3,
  ET_CORE = 4
};

// Machine numbers used by the linker's back ends.
enum EM
{
  EM_NONE = 0,
  EM_SPARC = 2,
  EM_386 = 3,
  EM_SPARC32PLUS = 18,
  EM_PPC = 20,
  EM_PPC64 = 21,
  EM_ARM = 40,
  EM_SPARCV9 = 43,
  EM_X86_64 = 62,
  EM_TILEGX = 191,
  EM_KORVO = 0xBEEB
};

// Special section indexes.
enum
{
  SHN_UNDEF = 0,
  SHN_LORESERVE = 0xff00,
  SHN_ABS = 0xfff1,
  SHN_COMMON = 0xfff2,
  SHN_XINDEX = 0xffff
};

// Section types.
enum SHT
{
  SHT_NULL = 0,
  SHT_PROGBITS = 1,
  SHT_SYMTAB = 2,
  SHT_STRTAB = 3,
  SHT_RELA = 4,
  SHT_HASH = 5,
  SHT_DYNAMIC = 6,
  SHT_NOTE = 7,
  SHT_NOBITS = 8,
  SHT_REL = 9
};

// Section flags.
enum SHF
{
  SHF_WRITE = 0x1,
  SHF_ALLOC = 0x2,
  SHF_EXECINSTR = 0x4
};

// Symbol types.
enum STT
{
  STT_NOTYPE = 0,
  STT_OBJECT = 1,
  STT_FUNC = 2,
  STT_SECTION = 3,
  STT_FILE = 4,
  STT_COMMON = 5,
  STT_TLS = 6
};

// Byte-order helpers: read and write a value of SIZE bits stored in
// big- or little-endian order.
template<int size>
struct Valtype_base;

template<> struct Valtype_base<8> { typedef uint8_t Valtype; };
template<> struct Valtype_base<16> { typedef uint16_t Valtype; };
template<> struct Valtype_base<32> { typedef uint32_t Valtype; };
template<> struct Valtype_base<64> { typedef uint64_t Valtype; };

template<int size, bool big_endian>
struct Swap
{
  typedef typename Valtype_base<size>::Valtype Valtype;

  static Valtype
  readval(const unsigned char* wv)
  {
    Valtype v = 0;
    for (int i = 0; i < size / 8; ++i)
      {
	int shift = big_endian ? (size / 8 - 1 - i) * 8 : i * 8;
	v |= static_cast<Valtype>(wv[i]) << shift;
      }
    return v;
  }

  static void
  writeval(unsigned char* wv, Valtype v)
  {
    for (int i = 0; i < size / 8; ++i)
      {
	int shift = big_endian ? (size / 8 - 1 - i) * 8 : i * 8;
	wv[i] = static_cast<unsigned char>(v >> shift);
      }
  }
};

template<int size, bool big_endian>
class Sym;

// A read-only view of an ELF file header in the file's byte order.
template<int size, bool big_endian>
class Ehdr
{
 public:
  explicit Ehdr(const unsigned char* p)
    : p_(p)
  { }

  const unsigned char*
  get_e_ident() const
  { return this->p_; }

  Elf_Half
  get_e_type() const
  { return Swap<16, big_endian>::readval(this->p_ + EI_NIDENT); }

  Elf_Half
  get_e_machine() const
  { return Swap<16, big_endian>::readval(this->p_ + EI_NIDENT + 2); }

  Elf_Word
  get_e_version() const
  { return Swap<32, big_endian>::readval(this->p_ + EI_NIDENT + 4); }

 private:
  const unsigned char* p_;
};

} // End namespace elfcpp.

#endif // !defined(ELFCPP_H)
