// elfcpp.h -- the ELF data layer: constants, width types, readers and
// writers of ELF records in either class and byte order.

#ifndef ELFCPP_H
#define ELFCPP_H

#include <cstdint>
#include <cstring>

#include "elfcpp_swap.h"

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
  // Stands for fields that are a Word in the 32-bit class and an Xword in the 64-bit class, such
  // as sh_flags and r_info. Elf_Swxword is the signed form, used for addends and dynamic tags.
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

// Identification bytes.
enum
{
  EI_MAG0 = 0,
  EI_MAG1 = 1,
  EI_MAG2 = 2,
  EI_MAG3 = 3,
  // The bytes at EI_CLASS and EI_DATA tell which size and big_endian arguments fit the rest of the
  // file. They are single bytes, so they can be read before either is known.
  EI_CLASS = 4,
  EI_DATA = 5,
  EI_VERSION = 6,
  EI_OSABI = 7,
  EI_ABIVERSION = 8,
  EI_PAD = 9,
  // The length of e_ident, which put_e_ident copies whole. The first multibyte field, e_type,
  // starts at this offset.
  EI_NIDENT = 16
};

enum
{
  ELFMAG0 = 0x7f,
  ELFMAG1 = 'E',
  ELFMAG2 = 'L',
  ELFMAG3 = 'F'
};

enum
{
  ELFCLASSNONE = 0,
  // These are codes, not widths: a file with ELFCLASS32 is read by the templates with size 32.
  ELFCLASS32 = 1,
  ELFCLASS64 = 2
};

enum
{
  ELFDATANONE = 0,
  // LSB means least significant byte first, so this goes with big_endian false, and ELFDATA2MSB
  // with true.
  ELFDATA2LSB = 1,
  ELFDATA2MSB = 2
};

enum
{
  EV_NONE = 0,
  EV_CURRENT = 1
};

enum ELFOSABI
{
  ELFOSABI_NONE = 0,
  ELFOSABI_HPUX = 1,
  ELFOSABI_NETBSD = 2,
  ELFOSABI_GNU = 3,
  // The same value as ELFOSABI_GNU, so the two names cannot both be case labels in one switch.
  ELFOSABI_LINUX = 3,
  ELFOSABI_SOLARIS = 6,
  ELFOSABI_AIX = 7,
  ELFOSABI_IRIX = 8,
  ELFOSABI_FREEBSD = 9,
  ELFOSABI_TRU64 = 10,
  ELFOSABI_MODESTO = 11,
  ELFOSABI_OPENBSD = 12,
  ELFOSABI_OPENVMS = 13,
  ELFOSABI_NSK = 14,
  ELFOSABI_AROS = 15,
  ELFOSABI_FENIXOS = 16,
  ELFOSABI_C6000_ELFABI = 64,
  ELFOSABI_C6000_LINUX = 65,
  ELFOSABI_ARM = 97,
  ELFOSABI_STANDALONE = 255
};

// Object file types.
enum ET
{
  ET_NONE = 0,
  ET_REL = 1,
  ET_EXEC = 2,
  ET_DYN = 3,
  ET_CORE = 4,
  // From here up, values belong to ranges left to the operating system (LOOS to HIOS) and the
  // processor (LOPROC to HIPROC). The same pattern of bounds returns in the enums below.
  ET_LOOS = 0xfe00,
  ET_HIOS = 0xfeff,
  ET_LOPROC = 0xff00,
  ET_HIPROC = 0xffff
};

// Machine numbers.
enum EM
{
  // e_machine is a 16-bit field, so a machine number has to stay at or below 0xffff. It also
  // decides how the processor-specific values in the enums below are read.
  EM_NONE = 0,
  EM_M32 = 1,
  EM_SPARC = 2,
  EM_386 = 3,
  EM_68K = 4,
  EM_88K = 5,
  EM_IAMCU = 6,
  EM_860 = 7,
  EM_MIPS = 8,
  EM_S370 = 9,
  EM_MIPS_RS3_LE = 10,
  EM_PARISC = 15,
  EM_VPP500 = 17,
  EM_SPARC32PLUS = 18,
  EM_960 = 19,
  EM_PPC = 20,
  EM_PPC64 = 21,
  EM_S390 = 22,
  EM_SPU = 23,
  EM_V800 = 36,
  EM_FR20 = 37,
  EM_RH32 = 38,
  EM_RCE = 39,
  EM_ARM = 40,
  EM_ALPHA = 41,
  EM_SH = 42,
  EM_SPARCV9 = 43,
  EM_TRICORE = 44,
  EM_ARC = 45,
  EM_H8_300 = 46,
  EM_H8_300H = 47,
  EM_H8S = 48,
  EM_H8_500 = 49,
  EM_IA_64 = 50,
  EM_MIPS_X = 51,
  EM_COLDFIRE = 52,
  EM_68HC12 = 53,
  EM_MMA = 54,
  EM_PCP = 55,
  EM_NCPU = 56,
  EM_NDR1 = 57,
  EM_STARCORE = 58,
  EM_ME16 = 59,
  EM_ST100 = 60,
  EM_TINYJ = 61,
  EM_X86_64 = 62,
  EM_PDSP = 63,
  EM_PDP10 = 64,
  EM_PDP11 = 65,
  EM_FX66 = 66,
  EM_ST9PLUS = 67,
  EM_ST7 = 68,
  EM_68HC16 = 69,
  EM_68HC11 = 70,
  EM_68HC08 = 71,
  EM_68HC05 = 72,
  EM_SVX = 73,
  EM_ST19 = 74,
  EM_VAX = 75,
  EM_CRIS = 76,
  EM_JAVELIN = 77,
  EM_FIREPATH = 78,
  EM_ZSP = 79,
  EM_MMIX = 80,
  EM_HUANY = 81,
  EM_PRISM = 82,
  EM_AVR = 83,
  EM_FR30 = 84,
  EM_D10V = 85,
  EM_D30V = 86,
  EM_V850 = 87,
  EM_M32R = 88,
  EM_MN10300 = 89,
  EM_MN10200 = 90,
  EM_PJ = 91,
  EM_OPENRISC = 92,
  EM_ARC_COMPACT = 93,
  EM_XTENSA = 94,
  EM_VIDEOCORE = 95,
  EM_TMM_GPP = 96,
  EM_NS32K = 97,
  EM_TPC = 98,
  EM_SNP1K = 99,
  EM_ST200 = 100,
  EM_IP2K = 101,
  EM_MAX = 102,
  EM_CR = 103,
  EM_F2MC16 = 104,
  EM_MSP430 = 105,
  EM_BLACKFIN = 106,
  EM_SE_C33 = 107,
  EM_SEP = 108,
  EM_ARCA = 109,
  EM_UNICORE = 110,
  EM_ALTERA_NIOS2 = 113,
  EM_CRX = 114,
  EM_XGATE = 115,
  EM_C166 = 116,
  EM_M16C = 117,
  EM_DSPIC30F = 118,
  EM_CE = 119,
  EM_M32C = 120,
  EM_TSK3000 = 131,
  EM_RS08 = 132,
  EM_SHARC = 133,
  EM_ECOG2 = 134,
  EM_SCORE7 = 135,
  EM_DSP24 = 136,
  EM_VIDEOCORE3 = 137,
  EM_LATTICEMICO32 = 138,
  EM_SE_C17 = 139,
  EM_TI_C6000 = 140,
  EM_TI_C2000 = 141,
  EM_TI_C5500 = 142,
  EM_MMDSP_PLUS = 160,
  EM_CYPRESS_M8C = 161,
  EM_R32C = 162,
  EM_TRIMEDIA = 163,
  EM_QDSP6 = 164,
  EM_8051 = 165,
  EM_STXP7X = 166,
  EM_NDS32 = 167,
  EM_ECOG1 = 168,
  EM_MAXQ30 = 169,
  EM_XIMO16 = 170,
  EM_MANIK = 171,
  EM_CRAYNV2 = 172,
  EM_RX = 173,
  EM_METAG = 174,
  EM_MCST_ELBRUS = 175,
  EM_ECOG16 = 176,
  EM_CR16 = 177,
  EM_ETPU = 178,
  EM_SLE9X = 179,
  EM_L1OM = 180,
  EM_K1OM = 181,
  EM_AARCH64 = 183,
  EM_AVR32 = 185,
  EM_STM8 = 186,
  EM_TILE64 = 187,
  EM_TILEPRO = 188,
  EM_MICROBLAZE = 189,
  EM_CUDA = 190,
  EM_TILEGX = 191,
  EM_CLOUDSHIELD = 192,
  EM_COREA_1ST = 193,
  EM_COREA_2ND = 194,
  EM_ARC_COMPACT2 = 195,
  EM_OPEN8 = 196,
  EM_RL78 = 197,
  EM_VIDEOCORE5 = 198,
  EM_78KOR = 199,
  EM_56800EX = 200,
  EM_AMDGPU = 224,
  EM_RISCV = 243,
  EM_BPF = 247,
  EM_CSKY = 252,
  EM_LOONGARCH = 258,
  // Unofficial values still found in old objects.
  EM_ALPHA_OLD = 0x9026,
  EM_CYGNUS_M32R = 0x9041,
  // For this machine, symbol type 13 is read as STT_CODE and relocation types come from the
  // R_KORVO_ list.
  EM_KORVO = 0xBEEB
};

// Special section indexes.
enum
{
  SHN_UNDEF = 0,
  // Indexes from here to SHN_HIRESERVE do not name an entry in the section header table and must
  // not be used to index it.
  SHN_LORESERVE = 0xff00,
  SHN_LOPROC = 0xff00,
  SHN_HIPROC = 0xff1f,
  SHN_LOOS = 0xff20,
  SHN_HIOS = 0xff3f,
  SHN_ABS = 0xfff1,
  SHN_COMMON = 0xfff2,
  // An escape value: the symbol's real section index did not fit in 16 bits and stands in the
  // SHT_SYMTAB_SHNDX section. It equals SHN_HIRESERVE, the end of the reserved range.
  SHN_XINDEX = 0xffff,
  SHN_HIRESERVE = 0xffff,

  SHN_MIPS_ACOMMON = 0xff00,
  SHN_MIPS_TEXT = 0xff01,
  SHN_MIPS_DATA = 0xff02,
  SHN_MIPS_SCOMMON = 0xff03,
  SHN_MIPS_SUNDEFINED = 0xff04,

  // Equal to SHN_MIPS_DATA. Values in the processor range mean something only together with
  // e_machine, so check the machine before comparing.
  SHN_X86_64_LCOMMON = 0xff02
};

// Section types.
enum SHT
{
  SHT_NULL = 0,
  SHT_PROGBITS = 1,
  SHT_SYMTAB = 2,
  SHT_STRTAB = 3,
  // Entries carry an explicit addend and are read with Rela; those of SHT_REL have none and are
  // read with Rel.
  SHT_RELA = 4,
  SHT_HASH = 5,
  SHT_DYNAMIC = 6,
  SHT_NOTE = 7,
  // Such a section takes no room in the file: its sh_size counts bytes in memory and must not be
  // used to read contents.
  SHT_NOBITS = 8,
  SHT_REL = 9,
  SHT_SHLIB = 10,
  SHT_DYNSYM = 11,
  SHT_INIT_ARRAY = 14,
  SHT_FINI_ARRAY = 15,
  SHT_PREINIT_ARRAY = 16,
  SHT_GROUP = 17,
  // Holds one 32-bit section index for each symbol of the related symbol table, consulted when
  // st_shndx is SHN_XINDEX.
  SHT_SYMTAB_SHNDX = 18,
  SHT_LOOS = 0x60000000,
  SHT_HIOS = 0x6fffffff,
  SHT_LOPROC = 0x70000000,
  SHT_HIPROC = 0x7fffffff,
  SHT_LOUSER = 0x80000000,
  // Too large for a signed 32-bit int, so the enum needs a wider or unsigned underlying type.
  SHT_HIUSER = 0xffffffff,

  // Incremental-link information.
  SHT_GNU_INCREMENTAL_INPUTS = 0x6fff4700,
  SHT_GNU_INCREMENTAL_SYMTAB = 0x6fff4701,
  SHT_GNU_INCREMENTAL_RELOCS = 0x6fff4702,
  SHT_GNU_INCREMENTAL_GOT_PLT = 0x6fff4703,
  // Object attributes.
  SHT_GNU_ATTRIBUTES = 0x6ffffff5,
  SHT_GNU_HASH = 0x6ffffff6,
  SHT_GNU_LIBLIST = 0x6ffffff7,
  SHT_SUNW_move = 0x6ffffffa,
  SHT_SUNW_COMDAT = 0x6ffffffb,
  SHT_SUNW_syminfo = 0x6ffffffc,
  // The three version sections: definitions made of Verdef and Verdaux records, needs made of
  // Verneed and Vernaux records, and one 16-bit version index per dynamic symbol.
  SHT_GNU_verdef = 0x6ffffffd,
  SHT_GNU_verneed = 0x6ffffffe,
  SHT_GNU_versym = 0x6fffffff,

  SHT_SPARC_GOTDATA = 0x70000000,

  SHT_ARM_EXIDX = 0x70000001,
  SHT_ARM_PREEMPTMAP = 0x70000002,
  SHT_ARM_ATTRIBUTES = 0x70000003,
  SHT_ARM_DEBUGOVERLAY = 0x70000004,
  SHT_ARM_OVERLAYSECTION = 0x70000005,

  // 0x70000001 is also SHT_ARM_EXIDX and SHT_MIPS_MSYM; only e_machine tells them apart.
  SHT_X86_64_UNWIND = 0x70000001,

  SHT_MIPS_LIBLIST = 0x70000000,
  SHT_MIPS_MSYM = 0x70000001,
  SHT_MIPS_CONFLICT = 0x70000002,
  SHT_MIPS_GPTAB = 0x70000003,
  SHT_MIPS_UCODE = 0x70000004,
  SHT_MIPS_DEBUG = 0x70000005,
  SHT_MIPS_REGINFO = 0x70000006,
  SHT_MIPS_OPTIONS = 0x7000000d,
  SHT_MIPS_DWARF = 0x7000001e,
  SHT_MIPS_ABIFLAGS = 0x7000002a
};

// Section flags.
enum SHF
{
  // Section flags are single bits to be combined with "or", except for the two MASK values, which
  // cover whole ranges of bits.
  SHF_WRITE = 0x1,
  SHF_ALLOC = 0x2,
  SHF_EXECINSTR = 0x4,
  SHF_MERGE = 0x10,
  SHF_STRINGS = 0x20,
  SHF_INFO_LINK = 0x40,
  SHF_LINK_ORDER = 0x80,
  SHF_OS_NONCONFORMING = 0x100,
  SHF_GROUP = 0x200,
  SHF_TLS = 0x400,
  SHF_COMPRESSED = 0x800,
  SHF_MASKOS = 0x0ff00000,
  // Lies inside SHF_MASKOS: 0x200000 is one of the bits of 0x0ff00000.
  SHF_GNU_RETAIN = 0x200000,
  SHF_MASKPROC = 0xf0000000,
  SHF_ORDERED = 0x40000000,
  SHF_EXCLUDE = 0x80000000,

  // The machine-specific flags reuse bits of SHF_MASKPROC. This bit is SHF_MIPS_GPREL on another
  // machine, and 0x80000000 serves both SHF_EXCLUDE and SHF_SPARC_REGISTER.
  SHF_X86_64_LARGE = 0x10000000,
  SHF_MIPS_GPREL = 0x10000000,
  SHF_ARM_PURECODE = 0x20000000,
  SHF_SPARC_REGISTER = 0x80000000
};

// Compression of SHF_COMPRESSED sections.
enum
{
  // Values of ch_type, the first field of the header read by Chdr.
  ELFCOMPRESS_ZLIB = 1,
  ELFCOMPRESS_ZSTD = 2,
  ELFCOMPRESS_LOOS = 0x60000000,
  ELFCOMPRESS_HIOS = 0x6fffffff,
  ELFCOMPRESS_LOPROC = 0x70000000,
  ELFCOMPRESS_HIPROC = 0x7fffffff
};

// Section group flags.
enum
{
  // Set in the first word of a group section. Of several COMDAT groups with the same signature, a
  // linker keeps one.
  GRP_COMDAT = 0x1,
  GRP_MASKOS = 0x0ff00000,
  GRP_MASKPROC = 0xf0000000
};

// Symbol bindings.
enum STB
{
  // A binding fills the upper four bits of st_info, so values run from 0 to 15.
  STB_LOCAL = 0,
  STB_GLOBAL = 1,
  STB_WEAK = 2,
  STB_LOOS = 10,
  // Shares 10 with STB_LOOS: it is the first value of the range left to the operating system.
  STB_GNU_UNIQUE = 10,
  STB_HIOS = 12,
  STB_LOPROC = 13,
  STB_HIPROC = 15,

  STB_MIPS_SPLIT_COMMON = 13
};

// Symbol types.
enum STT
{
  // A type fills the lower four bits of st_info, so values above 15 cannot be stored.
  STT_NOTYPE = 0,
  STT_OBJECT = 1,
  STT_FUNC = 2,
  STT_SECTION = 3,
  STT_FILE = 4,
  STT_COMMON = 5,
  STT_TLS = 6,
  STT_LOOS = 10,
  STT_GNU_IFUNC = 10,
  STT_HIOS = 12,
  STT_LOPROC = 13,
  STT_HIPROC = 15,

  // Korvo code block.
  STT_CODE = 13,
  // Three machines use 13, the first processor-specific type, for different things, so a test
  // against any of these names needs a check of e_machine first.
  STT_SPARC_REGISTER = 13,
  STT_ARM_TFUNC = 13,
  STT_ARM_16BIT = 15,
  STT_HP_OPAQUE = 11,
  STT_HP_STUB = 12
};

// Symbol visibility.
enum STV
{
  // Visibility takes the two low bits of st_other; these four values use up the field.
  STV_DEFAULT = 0,
  STV_INTERNAL = 1,
  STV_HIDDEN = 2,
  STV_PROTECTED = 3
};

// Segment types.
enum PT
{
  PT_NULL = 0,
  PT_LOAD = 1,
  PT_DYNAMIC = 2,
  PT_INTERP = 3,
  PT_NOTE = 4,
  PT_SHLIB = 5,
  PT_PHDR = 6,
  PT_TLS = 7,
  PT_LOOS = 0x60000000,
  PT_HIOS = 0x6fffffff,
  PT_LOPROC = 0x70000000,
  PT_HIPROC = 0x7fffffff,

  // The two names share one value. It lies between PT_LOOS and PT_HIOS, like the other GNU types
  // beside it.
  PT_GNU_EH_FRAME = 0x6474e550,
  PT_SUNW_EH_FRAME = 0x6474e550,
  // Describes the stack through its p_flags, where PF_X asks for an executable one, rather than
  // through contents.
  PT_GNU_STACK = 0x6474e551,
  PT_GNU_RELRO = 0x6474e552,
  PT_GNU_PROPERTY = 0x6474e553,

  PT_ARM_ARCHEXT = 0x70000000,
  PT_ARM_EXIDX = 0x70000001,
  // The processor types start again at 0x70000000 for each machine, so 0x70000001 alone could be
  // any of five names here.
  PT_AARCH64_ARCHEXT = 0x70000000,
  PT_AARCH64_UNWIND = 0x70000001,
  PT_MIPS_REGINFO = 0x70000000,
  PT_MIPS_RTPROC = 0x70000001,
  PT_MIPS_OPTIONS = 0x70000002,
  PT_MIPS_ABIFLAGS = 0x70000003,
  PT_PARISC_ARCHEXT = 0x70000000,
  PT_PARISC_UNWIND = 0x70000001
};

// Segment flags.
enum PF
{
  // The bits differ from the section flags: write is 0x2 here but 0x1 in SHF_WRITE, and execute is
  // 0x1 here but 0x4 in SHF_EXECINSTR. Section flags therefore have to be translated, not copied,
  // into p_flags.
  PF_X = 0x1,
  PF_W = 0x2,
  PF_R = 0x4,
  PF_MASKOS = 0x0ff00000,
  PF_MASKPROC = 0xf0000000
};

// Dynamic tags.
enum DT
{
  // Ends the dynamic array; entries after it are not looked at by a reader that follows the
  // standard.
  DT_NULL = 0,
  // The value is an offset into the string table given by DT_STRTAB, and the tag may occur several
  // times, once per library.
  DT_NEEDED = 1,
  DT_PLTRELSZ = 2,
  DT_PLTGOT = 3,
  DT_HASH = 4,
  DT_STRTAB = 5,
  DT_SYMTAB = 6,
  DT_RELA = 7,
  DT_RELASZ = 8,
  DT_RELAENT = 9,
  DT_STRSZ = 10,
  DT_SYMENT = 11,
  DT_INIT = 12,
  DT_FINI = 13,
  DT_SONAME = 14,
  DT_RPATH = 15,
  DT_SYMBOLIC = 16,
  DT_REL = 17,
  DT_RELSZ = 18,
  DT_RELENT = 19,
  // Its value is itself a tag, DT_REL or DT_RELA, and says which kind of entries DT_JMPREL points
  // to.
  DT_PLTREL = 20,
  DT_DEBUG = 21,
  DT_TEXTREL = 22,
  DT_JMPREL = 23,
  DT_BIND_NOW = 24,
  DT_INIT_ARRAY = 25,
  DT_FINI_ARRAY = 26,
  DT_INIT_ARRAYSZ = 27,
  DT_FINI_ARRAYSZ = 28,
  DT_RUNPATH = 29,
  DT_FLAGS = 30,
  DT_ENCODING = 32,
  // Shares 32 with DT_ENCODING, which marks the start of a numbering rule and is not a tag to be
  // written.
  DT_PREINIT_ARRAY = 32,
  DT_PREINIT_ARRAYSZ = 33,
  DT_SYMTAB_SHNDX = 34,
  DT_LOOS = 0x6000000d,
  DT_HIOS = 0x6ffff000,
  DT_LOPROC = 0x70000000,
  DT_HIPROC = 0x7fffffff,

  // Tags from here to DT_VALRNGHI hold plain numbers, read with get_d_val.
  DT_VALRNGLO = 0x6ffffd00,
  DT_GNU_PRELINKED = 0x6ffffdf5,
  DT_GNU_CONFLICTSZ = 0x6ffffdf6,
  DT_GNU_LIBLISTSZ = 0x6ffffdf7,
  DT_CHECKSUM = 0x6ffffdf8,
  DT_PLTPADSZ = 0x6ffffdf9,
  DT_MOVEENT = 0x6ffffdfa,
  DT_MOVESZ = 0x6ffffdfb,
  DT_FEATURE = 0x6ffffdfc,
  DT_POSFLAG_1 = 0x6ffffdfd,
  DT_SYMINSZ = 0x6ffffdfe,
  DT_SYMINENT = 0x6ffffdff,
  DT_VALRNGHI = 0x6ffffdff,

  // Tags from here to DT_ADDRRNGHI hold addresses, read with get_d_ptr, which have to be adjusted
  // when the image is loaded at another base.
  DT_ADDRRNGLO = 0x6ffffe00,
  DT_GNU_HASH = 0x6ffffef5,
  DT_TLSDESC_PLT = 0x6ffffef6,
  DT_TLSDESC_GOT = 0x6ffffef7,
  DT_GNU_CONFLICT = 0x6ffffef8,
  DT_GNU_LIBLIST = 0x6ffffef9,
  DT_CONFIG = 0x6ffffefa,
  DT_DEPAUDIT = 0x6ffffefb,
  DT_AUDIT = 0x6ffffefc,
  DT_PLTPAD = 0x6ffffefd,
  DT_MOVETAB = 0x6ffffefe,
  DT_SYMINFO = 0x6ffffeff,
  DT_ADDRRNGHI = 0x6ffffeff,

  // The version tags and the counts beside them lie above DT_HIOS, so a range test against DT_LOOS
  // and DT_HIOS misses them.
  DT_VERSYM = 0x6ffffff0,
  DT_RELACOUNT = 0x6ffffff9,
  DT_RELCOUNT = 0x6ffffffa,
  DT_FLAGS_1 = 0x6ffffffb,
  DT_VERDEF = 0x6ffffffc,
  DT_VERDEFNUM = 0x6ffffffd,
  DT_VERNEED = 0x6ffffffe,
  DT_VERNEEDNUM = 0x6fffffff,

  // These three lie at the top of the processor range, and DT_FILTER equals DT_HIPROC. Test for
  // them before treating a tag as machine-specific.
  DT_AUXILIARY = 0x7ffffffd,
  DT_USED = 0x7ffffffe,
  DT_FILTER = 0x7fffffff,

  // Several machines below reuse 0x70000001 and its neighbours, so naming a tag needs e_machine as
  // well as d_tag.
  DT_SPARC_REGISTER = 0x70000001,

  DT_PPC_GOT = 0x70000000,
  DT_PPC_OPT = 0x70000001,

  DT_PPC64_GLINK = 0x70000000,
  DT_PPC64_OPD = 0x70000001,
  DT_PPC64_OPDSZ = 0x70000002,
  DT_PPC64_OPT = 0x70000003,

  DT_ARM_SYMTABSZ = 0x70000001,
  DT_ARM_PREEMPTMAP = 0x70000002,

  DT_MIPS_RLD_VERSION = 0x70000001,
  DT_MIPS_TIME_STAMP = 0x70000002,
  DT_MIPS_ICHECKSUM = 0x70000003,
  DT_MIPS_IVERSION = 0x70000004,
  DT_MIPS_FLAGS = 0x70000005,
  DT_MIPS_BASE_ADDRESS = 0x70000006,
  DT_MIPS_CONFLICT = 0x70000008,
  DT_MIPS_LIBLIST = 0x70000009,
  DT_MIPS_LOCAL_GOTNO = 0x7000000a,
  DT_MIPS_CONFLICTNO = 0x7000000b,
  DT_MIPS_LIBLISTNO = 0x70000010,
  DT_MIPS_SYMTABNO = 0x70000011,
  DT_MIPS_UNREFEXTNO = 0x70000012,
  DT_MIPS_GOTSYM = 0x70000013,
  DT_MIPS_HIPAGENO = 0x70000014,
  DT_MIPS_RLD_MAP = 0x70000016,

  DT_TILEGX_PLTRELSZ = 0x70000000
};

// Values of DT_FLAGS.
enum DF
{
  DF_ORIGIN = 0x1,
  DF_SYMBOLIC = 0x2,
  DF_TEXTREL = 0x4,
  // Immediate binding is 0x8 in this word but 0x1, DF_1_NOW, in the other; the two sets of flags
  // must not be mixed.
  DF_BIND_NOW = 0x8,
  DF_STATIC_TLS = 0x10
};

// Values of DT_FLAGS_1.
enum DF_1
{
  DF_1_NOW = 0x1,
  DF_1_GLOBAL = 0x2,
  DF_1_GROUP = 0x4,
  DF_1_NODELETE = 0x8,
  DF_1_LOADFLTR = 0x10,
  DF_1_INITFIRST = 0x20,
  DF_1_NOOPEN = 0x40,
  DF_1_ORIGIN = 0x80,
  DF_1_DIRECT = 0x100,
  DF_1_TRANS = 0x200,
  DF_1_INTERPOSE = 0x400,
  DF_1_NODEFLIB = 0x800,
  DF_1_NODUMP = 0x1000,
  DF_1_CONFALT = 0x2000,
  DF_1_ENDFILTEE = 0x4000,
  DF_1_DISPRELDNE = 0x8000,
  DF_1_DISPRELPND = 0x10000,
  DF_1_NODIRECT = 0x20000,
  DF_1_IGNMULDEF = 0x40000,
  DF_1_NOKSYMS = 0x80000,
  DF_1_NOHDR = 0x100000,
  DF_1_EDITED = 0x200000,
  DF_1_NORELOC = 0x400000,
  DF_1_SYMINTPOSE = 0x800000,
  DF_1_GLOBAUDIT = 0x1000000,
  DF_1_SINGLETON = 0x2000000,
  DF_1_STUB = 0x4000000,
  DF_1_PIE = 0x8000000
};

// Symbol versioning.
enum
{
  VER_DEF_NONE = 0,
  VER_DEF_CURRENT = 1,
  VER_FLG_BASE = 0x1,
  VER_FLG_WEAK = 0x2,
  VER_FLG_INFO = 0x4,
  // Indexes 0 and 1 are reserved for local symbols and for global symbols without a particular
  // version, so named versions take higher numbers.
  VER_NDX_LOCAL = 0,
  VER_NDX_GLOBAL = 1,
  // A flag on top of a version index, not an index itself. An entry of 0x8002 is version 2,
  // hidden; mask the bit off before looking the version up.
  VER_NDX_HIDDEN = 0x8000,
  VER_NEED_NONE = 0,
  VER_NEED_CURRENT = 1
};

// Note types.
enum
{
  NT_VERSION = 1,

  // A note type has meaning only beside the note's owner name: 1 is also NT_VERSION and
  // NT_FREEBSD_ABI_TAG.
  NT_GNU_ABI_TAG = 1,
  NT_GNU_HWCAP = 2,
  NT_GNU_BUILD_ID = 3,
  // The linker's version note.
  NT_GNU_VARN_VERSION = 4,
  NT_GNU_PROPERTY_TYPE_0 = 5,

  NT_FREEBSD_ABI_TAG = 1
};

// Korvo relocation types.
enum
{
  // The 32-bit class leaves eight bits of r_info for the type, so numbers in this list have to
  // stay below 256.
  R_KORVO_NONE = 0,
  R_KORVO_CFLB_ABS = 1,
  R_KORVO_CFLB_FREL = 2,
  R_KORVO_ALUI_ABS = 3,
  R_KORVO_ALUI_FREL = 4,
  R_KORVO_ALUL_ABS = 5,
  R_KORVO_ALUL_FREL = 6,
  R_KORVO_MEMB_ABS = 7,
  R_KORVO_MEMH_ABS = 8,
  R_KORVO_MEMW_ABS = 9,
  R_KORVO_ABS_32 = 10,
  R_KORVO_FREL_32 = 11,
  R_KORVO_CFLB_PCREL = 12
};

// Record sizes in the file.

template<int size>
struct Elf_sizes
{
  // Each size is a fixed part plus the fields that grow with the class. The file header has 40
  // fixed bytes and three such fields: 40 + 3 * 4 = 52 and 40 + 3 * 8 = 64. A size other than 32
  // gets the 64-bit numbers.
  static constexpr int ehdr_size = size == 32 ? 52 : 64;
  static constexpr int phdr_size = size == 32 ? 32 : 56;
  // Four words and six class-sized fields: 16 + 6 * 4 = 40 and 16 + 6 * 8 = 64.
  static constexpr int shdr_size = size == 32 ? 40 : 64;
  static constexpr int sym_size = size == 32 ? 16 : 24;
  static constexpr int rel_size = size == 32 ? 8 : 16;
  static constexpr int rela_size = size == 32 ? 12 : 24;
  static constexpr int dyn_size = size == 32 ? 8 : 16;
  // Three class-sized slots. In the 64-bit class the first holds the 4-byte type and 4 reserved
  // bytes, hence 24 and not 20.
  static constexpr int chdr_size = size == 32 ? 12 : 24;
};

// Version records are the same in both classes.
const int verdef_size = 20;
// These sizes match the last field of each record class below: vda_next, for one, is 4 bytes at
// offset 4, which makes 8.
const int verdaux_size = 8;
const int verneed_size = 16;
const int vernaux_size = 16;

// Splits and builds of the symbol info and other bytes.

inline unsigned char
elf_st_bind(unsigned char info)
{ return info >> 4; }

inline unsigned char
elf_st_type(unsigned char info)
{ return info & 0xf; }

// Packs both halves into one byte: STB_GLOBAL (1) and STT_FUNC (2) give 0x12. The type is masked,
// and the cast drops bits of a binding above 15.
inline unsigned char
elf_st_info(unsigned char bind, unsigned char type)
{ return static_cast<unsigned char>((bind << 4) + (type & 0xf)); }

inline unsigned char
elf_st_visibility(unsigned char other)
{ return other & 0x3; }

// The six bits above the visibility, moved down to start at bit 0.
inline unsigned char
elf_st_nonvis(unsigned char other)
{ return other >> 2; }

// The inverse of the two splits: visibility 2 and nonvis 3 give 14, and 14 & 3 is 2 while 14 >> 2
// is 3. The upper two bits of nonvis are lost in the cast.
inline unsigned char
elf_st_other(unsigned char vis, unsigned char nonvis)
{ return static_cast<unsigned char>((nonvis << 2) + (vis & 3)); }

// Splits and builds of the relocation info word.

template<int size>
struct Elf_r_info_ops;

// The 32-bit class packs a 24-bit symbol index above an 8-bit type.
template<>
struct Elf_r_info_ops<32>
{
  static Elf_Word
  sym(Elf_Word info)
  { return info >> 8; }

  static Elf_Word
  type(Elf_Word info)
  { return info & 0xff; }

  // Symbol 5 and type 12 give 0x50c. The type is cut to eight bits, and a symbol index above
  // 0xffffff loses its top bits in the shift.
  static Elf_Word
  info(Elf_Word s, Elf_Word t)
  { return (s << 8) + (t & 0xff); }
};

// The 64-bit class gives the symbol index and the type 32 bits each.
template<>
struct Elf_r_info_ops<64>
{
  static Elf_Word
  sym(Elf_Xword info)
  { return static_cast<Elf_Word>(info >> 32); }

  static Elf_Word
  type(Elf_Xword info)
  { return static_cast<Elf_Word>(info & 0xffffffff); }

  // The symbol is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  // Symbol 5 and type 12 give 0x50000000c; the type needs no mask because it already has 32 bits.
  static Elf_Xword
  info(Elf_Word s, Elf_Word t)
  { return (static_cast<Elf_Xword>(s) << 32) + t; }
};

// Forwards to the specialization for the class. The size cannot be deduced from the argument, so
// callers write it out, as in elf_r_sym<32>(info).
template<int size>
inline Elf_Word
elf_r_sym(typename Elf_types<size>::Elf_WXword info)
{ return Elf_r_info_ops<size>::sym(info); }

template<int size>
inline Elf_Word
elf_r_type(typename Elf_types<size>::Elf_WXword info)
{ return Elf_r_info_ops<size>::type(info); }

// The inverse of elf_r_sym and elf_r_type for the same size; mixing sizes puts the two parts at
// the wrong bits.
template<int size>
inline typename Elf_types<size>::Elf_WXword
elf_r_info(Elf_Word sym, Elf_Word type)
{ return Elf_r_info_ops<size>::info(sym, type); }

namespace internal
{

// A field of BITS bits at P in BIG_ENDIAN's order.

template<int bits, bool big_endian>
inline typename Valtype_base<bits>::Valtype
get(const unsigned char* p)
{ return Swap_unaligned<bits, big_endian>::readval(p); }

// The counterpart of get. The buffer has to have room for bits / 8 bytes from p, as no length is
// passed.
template<int bits, bool big_endian>
inline void
put(unsigned char* p, typename Valtype_base<bits>::Valtype v)
{ Swap_unaligned<bits, big_endian>::writeval(p, v); }

// The bytes of a record read through a File type: a view of LOC.

template<typename File>
inline const unsigned char*
view_data(File* file, typename File::Location loc)
{ return file->view(loc.file_offset, loc.data_size).data(); }

} // End namespace internal.

// Readers and writers of ELF records.  Each holds a pointer to the
// record's first byte in a buffer the caller keeps alive; nothing is
// copied.  A is the width in bytes of addresses and offsets.

#define ELFCPP_RECORD_CTORS(Name)					\
  explicit Name(const unsigned char* p)					\
    : p_(p)								\
  { }									\
									\
  template<typename File>						\
  Name(File* file, typename File::Location loc)				\
    : p_(internal::view_data(file, loc))				\
  { }

// The ELF file header.

template<int size, bool big_endian>
class Ehdr
{
  // Four or eight. Every field after e_entry moves by multiples of it, which lets one formula
  // serve both classes.
  static constexpr int A = size / 8;
  typedef typename Elf_types<size>::Elf_Addr Addr;
  typedef typename Elf_types<size>::Elf_Off Off;

 public:
  // Supplies two constructors, one from a raw pointer and one that asks a File for a view of the
  // Location. Only the pointer is kept, not the length, so the accessors do no bounds check: the
  // whole record has to be present.
  ELFCPP_RECORD_CTORS(Ehdr)

  const unsigned char*
  get_e_ident() const
  { return this->p_; }

  Elf_Half
  get_e_type() const
  { return internal::get<16, big_endian>(this->p_ + 16); }

  Elf_Half
  get_e_machine() const
  { return internal::get<16, big_endian>(this->p_ + 18); }

  Elf_Word
  get_e_version() const
  { return internal::get<32, big_endian>(this->p_ + 20); }

  // The first of three class-sized fields. With e_phoff and e_shoff they start at 24, 28 and 32 in
  // the 32-bit class, and at 24, 32 and 40 in the 64-bit class.
  Addr
  get_e_entry() const
  { return internal::get<size, big_endian>(this->p_ + 24); }

  Off
  get_e_phoff() const
  { return internal::get<size, big_endian>(this->p_ + 24 + A); }

  Off
  get_e_shoff() const
  { return internal::get<size, big_endian>(this->p_ + 24 + 2 * A); }

  // Fixed-size fields resume here, at 24 + 3 * 4 = 36 or 24 + 3 * 8 = 48.
  Elf_Word
  get_e_flags() const
  { return internal::get<32, big_endian>(this->p_ + 24 + 3 * A); }

  Elf_Half
  get_e_ehsize() const
  { return internal::get<16, big_endian>(this->p_ + 28 + 3 * A); }

  Elf_Half
  get_e_phentsize() const
  { return internal::get<16, big_endian>(this->p_ + 30 + 3 * A); }

  // Returns the raw field. By the ELF convention 0xffff means that the real count stands in
  // sh_info of section 0.
  Elf_Half
  get_e_phnum() const
  { return internal::get<16, big_endian>(this->p_ + 32 + 3 * A); }

  Elf_Half
  get_e_shentsize() const
  { return internal::get<16, big_endian>(this->p_ + 34 + 3 * A); }

  // Returns the raw field. Zero beside a nonzero e_shoff means that the count did not fit and
  // stands in sh_size of section 0.
  Elf_Half
  get_e_shnum() const
  { return internal::get<16, big_endian>(this->p_ + 36 + 3 * A); }

  // The last field, at 50 or 62, so the record ends at 52 or 64, which is ehdr_size. SHN_XINDEX
  // here sends the reader to sh_link of section 0.
  Elf_Half
  get_e_shstrndx() const
  { return internal::get<16, big_endian>(this->p_ + 38 + 3 * A); }

 private:
  const unsigned char* p_;
};

// Stores fields at the offsets Ehdr reads, so a change to one class needs the same change in the
// other. Each put touches its own bytes only; fields that are not put keep what the buffer held.
template<int size, bool big_endian>
class Ehdr_write
{
  static constexpr int A = size / 8;
  typedef typename Elf_types<size>::Elf_Addr Addr;
  typedef typename Elf_types<size>::Elf_Off Off;

 public:
  explicit Ehdr_write(unsigned char* p)
    : p_(p)
  { }

  // Copies bytes as they are, since e_ident has no byte order. The array parameter is really a
  // pointer, so v must point to at least EI_NIDENT bytes.
  void
  put_e_ident(const unsigned char v[EI_NIDENT])
  { memcpy(this->p_, v, EI_NIDENT); }

  void
  put_e_type(Elf_Half v)
  { internal::put<16, big_endian>(this->p_ + 16, v); }

  void
  put_e_machine(Elf_Half v)
  { internal::put<16, big_endian>(this->p_ + 18, v); }

  void
  put_e_version(Elf_Word v)
  { internal::put<32, big_endian>(this->p_ + 20, v); }

  // The value has the width of the class, so a 64-bit address passed to the 32-bit writer is cut
  // to its low half.
  void
  put_e_entry(Addr v)
  { internal::put<size, big_endian>(this->p_ + 24, v); }

  void
  put_e_phoff(Off v)
  { internal::put<size, big_endian>(this->p_ + 24 + A, v); }

  void
  put_e_shoff(Off v)
  { internal::put<size, big_endian>(this->p_ + 24 + 2 * A, v); }

  void
  put_e_flags(Elf_Word v)
  { internal::put<32, big_endian>(this->p_ + 24 + 3 * A, v); }

  void
  put_e_ehsize(Elf_Half v)
  { internal::put<16, big_endian>(this->p_ + 28 + 3 * A, v); }

  void
  put_e_phentsize(Elf_Half v)
  { internal::put<16, big_endian>(this->p_ + 30 + 3 * A, v); }

  void
  put_e_phnum(Elf_Half v)
  { internal::put<16, big_endian>(this->p_ + 32 + 3 * A, v); }

  void
  put_e_shentsize(Elf_Half v)
  { internal::put<16, big_endian>(this->p_ + 34 + 3 * A, v); }

  // Holds 16 bits only. A caller with more sections has to store zero here and put the count in
  // section 0, as readers expect.
  void
  put_e_shnum(Elf_Half v)
  { internal::put<16, big_endian>(this->p_ + 36 + 3 * A, v); }

  void
  put_e_shstrndx(Elf_Half v)
  { internal::put<16, big_endian>(this->p_ + 38 + 3 * A, v); }

 private:
  unsigned char* p_;
};

// A section header.

template<int size, bool big_endian>
class Shdr
{
  // Two words come first, then four class-sized fields from offset 8, two more words, and two
  // final class-sized fields.
  static constexpr int A = size / 8;
  typedef typename Elf_types<size>::Elf_Addr Addr;
  typedef typename Elf_types<size>::Elf_Off Off;
  typedef typename Elf_types<size>::Elf_WXword WXword;

 public:
  ELFCPP_RECORD_CTORS(Shdr)

  Elf_Word
  get_sh_name() const
  { return internal::get<32, big_endian>(this->p_); }

  Elf_Word
  get_sh_type() const
  { return internal::get<32, big_endian>(this->p_ + 4); }

  WXword
  get_sh_flags() const
  { return internal::get<size, big_endian>(this->p_ + 8); }

  Addr
  get_sh_addr() const
  { return internal::get<size, big_endian>(this->p_ + 8 + A); }

  Off
  get_sh_offset() const
  { return internal::get<size, big_endian>(this->p_ + 8 + 2 * A); }

  // At 8 + 3 * 4 = 20 or 8 + 3 * 8 = 32. For SHT_NOBITS this is a size in memory, not in the file.
  WXword
  get_sh_size() const
  { return internal::get<size, big_endian>(this->p_ + 8 + 3 * A); }

  // What the index means depends on sh_type: for a symbol table it names the string table, for
  // relocations the symbol table.
  Elf_Word
  get_sh_link() const
  { return internal::get<32, big_endian>(this->p_ + 8 + 4 * A); }

  // Also read by type: for a symbol table it is one more than the index of the last local symbol,
  // for relocations usually the section they apply to.
  Elf_Word
  get_sh_info() const
  { return internal::get<32, big_endian>(this->p_ + 12 + 4 * A); }

  WXword
  get_sh_addralign() const
  { return internal::get<size, big_endian>(this->p_ + 16 + 4 * A); }

  // At 36 or 56, which ends the record at shdr_size, 40 or 64. Zero means that the section has no
  // table of equal-sized entries.
  WXword
  get_sh_entsize() const
  { return internal::get<size, big_endian>(this->p_ + 16 + 5 * A); }

 private:
  const unsigned char* p_;
};

// The writing side of Shdr, with the same offsets. A header is complete only when all ten fields
// have been put or the buffer was cleared beforehand.
template<int size, bool big_endian>
class Shdr_write
{
  static constexpr int A = size / 8;
  typedef typename Elf_types<size>::Elf_Addr Addr;
  typedef typename Elf_types<size>::Elf_Off Off;
  typedef typename Elf_types<size>::Elf_WXword WXword;

 public:
  explicit Shdr_write(unsigned char* p)
    : p_(p)
  { }

  // The value is an offset into the section name string table, so the name has to have its place
  // there first.
  void
  put_sh_name(Elf_Word v)
  { internal::put<32, big_endian>(this->p_, v); }

  void
  put_sh_type(Elf_Word v)
  { internal::put<32, big_endian>(this->p_ + 4, v); }

  void
  put_sh_flags(WXword v)
  { internal::put<size, big_endian>(this->p_ + 8, v); }

  void
  put_sh_addr(Addr v)
  { internal::put<size, big_endian>(this->p_ + 8 + A, v); }

  void
  put_sh_offset(Off v)
  { internal::put<size, big_endian>(this->p_ + 8 + 2 * A, v); }

  void
  put_sh_size(WXword v)
  { internal::put<size, big_endian>(this->p_ + 8 + 3 * A, v); }

  void
  put_sh_link(Elf_Word v)
  { internal::put<32, big_endian>(this->p_ + 8 + 4 * A, v); }

  void
  put_sh_info(Elf_Word v)
  { internal::put<32, big_endian>(this->p_ + 12 + 4 * A, v); }

  // Zero and one both mean no alignment constraint; other values have to be powers of two.
  void
  put_sh_addralign(WXword v)
  { internal::put<size, big_endian>(this->p_ + 16 + 4 * A, v); }

  void
  put_sh_entsize(WXword v)
  { internal::put<size, big_endian>(this->p_ + 16 + 5 * A, v); }

 private:
  unsigned char* p_;
};

// A program header; the linker only writes them.  In the 64-bit class
// p_flags comes second.

template<int size, bool big_endian>
class Phdr_write
{
  typedef typename Elf_types<size>::Elf_Addr Addr;
  typedef typename Elf_types<size>::Elf_Off Off;
  typedef typename Elf_types<size>::Elf_WXword WXword;

  // Offset of the address-sized field N (0 = p_offset .. 5 = p_align,
  // p_flags excluded).
  static int
  at(int n)
  {
    // In the 32-bit class fields 0 to 4 land at 4, 8, 12, 16 and 20, and p_align at 28, because
    // p_flags sits at 24. In the 64-bit class p_flags is out of the way at 4, so the six fields
    // run evenly from 8 to 48.
    if (size == 32)
      return n < 5 ? 4 + 4 * n : 28;
    return 8 + 8 * n;
  }

 public:
  explicit Phdr_write(unsigned char* p)
    : p_(p)
  { }

  void
  put_p_type(Elf_Word v)
  { internal::put<32, big_endian>(this->p_, v); }

  void
  put_p_offset(Off v)
  { internal::put<size, big_endian>(this->p_ + at(0), v); }

  void
  put_p_vaddr(Addr v)
  { internal::put<size, big_endian>(this->p_ + at(1), v); }

  void
  put_p_paddr(Addr v)
  { internal::put<size, big_endian>(this->p_ + at(2), v); }

  void
  put_p_filesz(WXword v)
  { internal::put<size, big_endian>(this->p_ + at(3), v); }

  // p_memsz may exceed p_filesz; the loader fills the difference with zeros, which is how
  // SHT_NOBITS sections get their memory.
  void
  put_p_memsz(WXword v)
  { internal::put<size, big_endian>(this->p_ + at(4), v); }

  // The one field that at() leaves out, since its place changes with the class: 24 or 4.
  void
  put_p_flags(Elf_Word v)
  { internal::put<32, big_endian>(this->p_ + (size == 32 ? 24 : 4), v); }

  void
  put_p_align(WXword v)
  { internal::put<size, big_endian>(this->p_ + at(5), v); }

 private:
  unsigned char* p_;
};

// A symbol.  The 64-bit class orders the fields st_name, st_info,
// st_other, st_shndx, st_value, st_size.

template<int size, bool big_endian>
class Sym
{
  typedef typename Elf_types<size>::Elf_Addr Addr;
  typedef typename Elf_types<size>::Elf_WXword WXword;

  // The two classes order the fields differently, so the offsets are listed, not computed from the
  // width. With 32 bits the value and size come before the info byte; with 64 bits they come last,
  // where both are aligned to eight.
  static constexpr int value_at = size == 32 ? 4 : 8;
  static constexpr int size_at = size == 32 ? 8 : 16;
  static constexpr int info_at = size == 32 ? 12 : 4;
  static constexpr int other_at = size == 32 ? 13 : 5;
  static constexpr int shndx_at = size == 32 ? 14 : 6;

 public:
  ELFCPP_RECORD_CTORS(Sym)

  Elf_Word
  get_st_name() const
  { return internal::get<32, big_endian>(this->p_); }

  Addr
  get_st_value() const
  { return internal::get<size, big_endian>(this->p_ + value_at); }

  WXword
  get_st_size() const
  { return internal::get<size, big_endian>(this->p_ + size_at); }

  // A single byte, so it is read directly and big_endian plays no part.
  unsigned char
  get_st_info() const
  { return this->p_[info_at]; }

  // All sixteen possible values fit the enum's range, but some have no name, such as 3, so a
  // switch needs a default.
  STB
  get_st_bind() const
  { return static_cast<STB>(elf_st_bind(this->get_st_info())); }

  STT
  get_st_type() const
  { return static_cast<STT>(elf_st_type(this->get_st_info())); }

  unsigned char
  get_st_other() const
  { return this->p_[other_at]; }

  STV
  get_st_visibility() const
  { return static_cast<STV>(elf_st_visibility(this->get_st_other())); }

  unsigned char
  get_st_nonvis() const
  { return elf_st_nonvis(this->get_st_other()); }

  // The raw 16-bit field: it may be a reserved value such as SHN_ABS, or SHN_XINDEX, and has to be
  // tested before it serves as a section number.
  Elf_Half
  get_st_shndx() const
  { return internal::get<16, big_endian>(this->p_ + shndx_at); }

 private:
  const unsigned char* p_;
};

template<int size, bool big_endian>
class Sym_write
{
  typedef typename Elf_types<size>::Elf_Addr Addr;
  typedef typename Elf_types<size>::Elf_WXword WXword;

  // Repeats the offsets of Sym, which are private there. The two lists have to stay equal, or
  // sym() would read other bytes than were written.
  static constexpr int value_at = size == 32 ? 4 : 8;
  static constexpr int size_at = size == 32 ? 8 : 16;
  static constexpr int info_at = size == 32 ? 12 : 4;
  static constexpr int other_at = size == 32 ? 13 : 5;
  static constexpr int shndx_at = size == 32 ? 14 : 6;

 public:
  explicit Sym_write(unsigned char* p)
    : p_(p)
  { }

  void
  put_st_name(Elf_Word v)
  { internal::put<32, big_endian>(this->p_, v); }

  void
  put_st_value(Addr v)
  { internal::put<size, big_endian>(this->p_ + value_at, v); }

  void
  put_st_size(WXword v)
  { internal::put<size, big_endian>(this->p_ + size_at, v); }

  // Stores a ready-made byte, for instance one copied from an input symbol; the overload below
  // packs the two parts first.
  void
  put_st_info(unsigned char v)
  { this->p_[info_at] = v; }

  void
  put_st_info(STB bind, STT type)
  { this->p_[info_at] = elf_st_info(bind, type); }

  void
  put_st_other(unsigned char v)
  { this->p_[other_at] = v; }

  // Keeps the bits above the visibility only if the caller passes them, for instance from
  // get_st_nonvis; passing 0 clears them.
  void
  put_st_other(STV vis, unsigned char nonvis)
  { this->p_[other_at] = elf_st_other(vis, nonvis); }

  // A real section index from 0xff00 up would read as a reserved value. The caller has to write
  // SHN_XINDEX and keep the index in the SHT_SYMTAB_SHNDX section.
  void
  put_st_shndx(Elf_Half v)
  { internal::put<16, big_endian>(this->p_ + shndx_at, v); }

  // The writer's own record as a reader.
  Sym<size, big_endian>
  sym() const
  { return Sym<size, big_endian>(this->p_); }

 private:
  unsigned char* p_;
};

// Relocations.

template<int size, bool big_endian>
class Rel
{
  typedef typename Elf_types<size>::Elf_Addr Addr;
  typedef typename Elf_types<size>::Elf_WXword WXword;

 public:
  ELFCPP_RECORD_CTORS(Rel)

  Addr
  get_r_offset() const
  { return internal::get<size, big_endian>(this->p_); }

  // Returns the packed word; elf_r_sym and elf_r_type with the same size take it apart. It follows
  // r_offset, at 4 or 8.
  WXword
  get_r_info() const
  { return internal::get<size, big_endian>(this->p_ + size / 8); }

 private:
  const unsigned char* p_;
};

template<int size, bool big_endian>
class Rel_write
{
  typedef typename Elf_types<size>::Elf_Addr Addr;
  typedef typename Elf_types<size>::Elf_WXword WXword;

 public:
  explicit Rel_write(unsigned char* p)
    : p_(p)
  { }

  void
  put_r_offset(Addr v)
  { internal::put<size, big_endian>(this->p_, v); }

  // Expects a word built by elf_r_info for the same size.
  void
  put_r_info(WXword v)
  { internal::put<size, big_endian>(this->p_ + size / 8, v); }

 private:
  unsigned char* p_;
};

// Rel's two fields at the same offsets, followed by the addend. The records are longer, so a table
// has to be stepped by rela_size, not rel_size.
template<int size, bool big_endian>
class Rela
{
  typedef typename Elf_types<size>::Elf_Addr Addr;
  typedef typename Elf_types<size>::Elf_WXword WXword;
  typedef typename Elf_types<size>::Elf_Swxword Swxword;

 public:
  ELFCPP_RECORD_CTORS(Rela)

  Addr
  get_r_offset() const
  { return internal::get<size, big_endian>(this->p_); }

  WXword
  get_r_info() const
  { return internal::get<size, big_endian>(this->p_ + size / 8); }

  Swxword
  get_r_addend() const
  {
    // get returns an unsigned value, and the cast to the signed type of the same width restores
    // the sign: 0xfffffffc becomes -4 in the 32-bit class.
    return static_cast<Swxword>(
	internal::get<size, big_endian>(this->p_ + 2 * (size / 8)));
  }

 private:
  const unsigned char* p_;
};

template<int size, bool big_endian>
class Rela_write
{
  typedef typename Elf_types<size>::Elf_Addr Addr;
  typedef typename Elf_types<size>::Elf_WXword WXword;
  typedef typename Elf_types<size>::Elf_Swxword Swxword;

 public:
  explicit Rela_write(unsigned char* p)
    : p_(p)
  { }

  void
  put_r_offset(Addr v)
  { internal::put<size, big_endian>(this->p_, v); }

  void
  put_r_info(WXword v)
  { internal::put<size, big_endian>(this->p_ + size / 8, v); }

  void
  put_r_addend(Swxword v)
  {
    // The reverse cast keeps the bit pattern, so a negative addend reads back unchanged through
    // Rela.
    internal::put<size, big_endian>(this->p_ + 2 * (size / 8),
				    static_cast<WXword>(v));
  }

 private:
  unsigned char* p_;
};

// A dynamic entry; d_val and d_ptr are the same field.

template<int size, bool big_endian>
class Dyn
{
  typedef typename Elf_types<size>::Elf_Addr Addr;
  typedef typename Elf_types<size>::Elf_WXword WXword;
  typedef typename Elf_types<size>::Elf_Swxword Swxword;

 public:
  ELFCPP_RECORD_CTORS(Dyn)

  Swxword
  get_d_tag() const
  { return static_cast<Swxword>(internal::get<size, big_endian>(this->p_)); }

  // Reads the same bytes as get_d_ptr. The tag decides whether they are a number or an address;
  // the two accessors differ only in what they tell the reader of the calling code.
  WXword
  get_d_val() const
  { return internal::get<size, big_endian>(this->p_ + size / 8); }

  Addr
  get_d_ptr() const
  { return internal::get<size, big_endian>(this->p_ + size / 8); }

 private:
  const unsigned char* p_;
};

// Writes one entry of two class-sized fields. The array needs a last entry with DT_NULL, which the
// caller has to write like any other.
template<int size, bool big_endian>
class Dyn_write
{
  typedef typename Elf_types<size>::Elf_Addr Addr;
  typedef typename Elf_types<size>::Elf_WXword WXword;
  typedef typename Elf_types<size>::Elf_Swxword Swxword;

 public:
  explicit Dyn_write(unsigned char* p)
    : p_(p)
  { }

  void
  put_d_tag(Swxword v)
  { internal::put<size, big_endian>(this->p_, static_cast<WXword>(v)); }

  void
  put_d_val(WXword v)
  { internal::put<size, big_endian>(this->p_ + size / 8, v); }

  void
  put_d_ptr(Addr v)
  { internal::put<size, big_endian>(this->p_ + size / 8, v); }

 private:
  unsigned char* p_;
};

// The header in front of the contents of an SHF_COMPRESSED section.

template<int size, bool big_endian>
class Chdr
{
  typedef typename Elf_types<size>::Elf_WXword WXword;

 public:
  ELFCPP_RECORD_CTORS(Chdr)

  Elf_Word
  get_ch_type() const
  { return internal::get<32, big_endian>(this->p_); }

  // The uncompressed size. The 64-bit class has four reserved bytes after ch_type, which keep this
  // field aligned, so it starts at 8 instead of 4.
  WXword
  get_ch_size() const
  { return internal::get<size, big_endian>(this->p_ + (size == 32 ? 4 : 8)); }

  // The alignment of the uncompressed data; sh_addralign of the section itself describes the
  // compressed form.
  WXword
  get_ch_addralign() const
  {
    return internal::get<size, big_endian>(this->p_
					   + (size == 32 ? 8 : 16));
  }

 private:
  const unsigned char* p_;
};

template<int size, bool big_endian>
class Chdr_write
{
  typedef typename Elf_types<size>::Elf_WXword WXword;

 public:
  explicit Chdr_write(unsigned char* p)
    : p_(p)
  { }

  void
  put_ch_type(Elf_Word v)
  {
    internal::put<32, big_endian>(this->p_, v);
    // Clears the reserved word that only the 64-bit header has. No other method writes it, so old
    // buffer contents would otherwise end up in the file.
    if (size == 64)
      internal::put<32, big_endian>(this->p_ + 4, 0);
  }

  void
  put_ch_size(WXword v)
  { internal::put<size, big_endian>(this->p_ + (size == 32 ? 4 : 8), v); }

  void
  put_ch_addralign(WXword v)
  { internal::put<size, big_endian>(this->p_ + (size == 32 ? 8 : 16), v); }

 private:
  unsigned char* p_;
};

// Version records (the same layout in both classes).

template<int size, bool big_endian>
class Verdef
{
 public:
  // The size parameter changes nothing in the version records; it lets them be named with the same
  // two arguments as the other record classes.
  ELFCPP_RECORD_CTORS(Verdef)

  Elf_Half
  get_vd_version() const
  { return internal::get<16, big_endian>(this->p_); }

  Elf_Half
  get_vd_flags() const
  { return internal::get<16, big_endian>(this->p_ + 2); }

  // The number that entries of the SHT_GNU_versym section use to refer to this definition.
  Elf_Half
  get_vd_ndx() const
  { return internal::get<16, big_endian>(this->p_ + 4); }

  // How many Verdaux records belong to this definition. The first names the version itself, later
  // ones its parents.
  Elf_Half
  get_vd_cnt() const
  { return internal::get<16, big_endian>(this->p_ + 6); }

  Elf_Word
  get_vd_hash() const
  { return internal::get<32, big_endian>(this->p_ + 8); }

  // A byte offset from the start of this record, not from the section, to its first Verdaux.
  Elf_Word
  get_vd_aux() const
  { return internal::get<32, big_endian>(this->p_ + 12); }

  // A byte offset from this record to the next Verdef, zero in the last one. A definition with one
  // Verdaux right behind it has 20 + 8 = 28 here.
  Elf_Word
  get_vd_next() const
  { return internal::get<32, big_endian>(this->p_ + 16); }

 private:
  const unsigned char* p_;
};

// The writing side of Verdef. Methods in the version writers begin with set_, not put_ as in the
// other writers, so code generic over records cannot treat them alike.
template<int size, bool big_endian>
class Verdef_write
{
 public:
  explicit Verdef_write(unsigned char* p)
    : p_(p)
  { }

  void
  set_vd_version(Elf_Half v)
  { internal::put<16, big_endian>(this->p_, v); }

  void
  set_vd_flags(Elf_Half v)
  { internal::put<16, big_endian>(this->p_ + 2, v); }

  void
  set_vd_ndx(Elf_Half v)
  { internal::put<16, big_endian>(this->p_ + 4, v); }

  void
  set_vd_cnt(Elf_Half v)
  { internal::put<16, big_endian>(this->p_ + 6, v); }

  // Takes the standard ELF hash of the version's name; a value that does not match the name keeps
  // the dynamic linker from finding the version.
  void
  set_vd_hash(Elf_Word v)
  { internal::put<32, big_endian>(this->p_ + 8, v); }

  void
  set_vd_aux(Elf_Word v)
  { internal::put<32, big_endian>(this->p_ + 12, v); }

  // The distance has to cover this record and its Verdaux records when those are stored between
  // two definitions; the last record takes zero.
  void
  set_vd_next(Elf_Word v)
  { internal::put<32, big_endian>(this->p_ + 16, v); }

 private:
  unsigned char* p_;
};

template<int size, bool big_endian>
class Verdaux
{
 public:
  ELFCPP_RECORD_CTORS(Verdaux)

  Elf_Word
  get_vda_name() const
  { return internal::get<32, big_endian>(this->p_); }

  // Counted from this Verdaux, not from its Verdef; zero ends the list.
  Elf_Word
  get_vda_next() const
  { return internal::get<32, big_endian>(this->p_ + 4); }

 private:
  const unsigned char* p_;
};

// Records of one list are linked by offsets, so the place of the next record has to be known
// before set_vda_next is called.
template<int size, bool big_endian>
class Verdaux_write
{
 public:
  explicit Verdaux_write(unsigned char* p)
    : p_(p)
  { }

  void
  set_vda_name(Elf_Word v)
  { internal::put<32, big_endian>(this->p_, v); }

  void
  set_vda_next(Elf_Word v)
  { internal::put<32, big_endian>(this->p_ + 4, v); }

 private:
  unsigned char* p_;
};

// One record for each library from which versions are needed; the versions themselves follow as a
// list of Vernaux records.
template<int size, bool big_endian>
class Verneed
{
 public:
  ELFCPP_RECORD_CTORS(Verneed)

  Elf_Half
  get_vn_version() const
  { return internal::get<16, big_endian>(this->p_); }

  Elf_Half
  get_vn_cnt() const
  { return internal::get<16, big_endian>(this->p_ + 2); }

  // An offset into the linked string table, giving the library's name as DT_NEEDED does.
  Elf_Word
  get_vn_file() const
  { return internal::get<32, big_endian>(this->p_ + 4); }

  // Like vd_aux, a byte offset from the start of this record, here to its first Vernaux.
  Elf_Word
  get_vn_aux() const
  { return internal::get<32, big_endian>(this->p_ + 8); }

  Elf_Word
  get_vn_next() const
  { return internal::get<32, big_endian>(this->p_ + 12); }

 private:
  const unsigned char* p_;
};

template<int size, bool big_endian>
class Verneed_write
{
 public:
  explicit Verneed_write(unsigned char* p)
    : p_(p)
  { }

  void
  set_vn_version(Elf_Half v)
  { internal::put<16, big_endian>(this->p_, v); }

  // Has to equal the number of Vernaux records linked from vn_aux, since readers may go by the
  // count or by the zero offset that ends the list.
  void
  set_vn_cnt(Elf_Half v)
  { internal::put<16, big_endian>(this->p_ + 2, v); }

  void
  set_vn_file(Elf_Word v)
  { internal::put<32, big_endian>(this->p_ + 4, v); }

  void
  set_vn_aux(Elf_Word v)
  { internal::put<32, big_endian>(this->p_ + 8, v); }

  // With two Vernaux records stored directly behind this one, the distance is 16 + 2 * 16 = 48;
  // the last Verneed takes zero.
  void
  set_vn_next(Elf_Word v)
  { internal::put<32, big_endian>(this->p_ + 12, v); }

 private:
  unsigned char* p_;
};

template<int size, bool big_endian>
class Vernaux
{
 public:
  ELFCPP_RECORD_CTORS(Vernaux)

  Elf_Word
  get_vna_hash() const
  { return internal::get<32, big_endian>(this->p_); }

  // VER_FLG_WEAK here means that a missing version is no reason to refuse loading.
  Elf_Half
  get_vna_flags() const
  { return internal::get<16, big_endian>(this->p_ + 4); }

  // The version index that SHT_GNU_versym entries use for this need. It shares one number space
  // with vd_ndx, so the two must not collide within a file.
  Elf_Half
  get_vna_other() const
  { return internal::get<16, big_endian>(this->p_ + 6); }

  Elf_Word
  get_vna_name() const
  { return internal::get<32, big_endian>(this->p_ + 8); }

  Elf_Word
  get_vna_next() const
  { return internal::get<32, big_endian>(this->p_ + 12); }

 private:
  const unsigned char* p_;
};

template<int size, bool big_endian>
class Vernaux_write
{
 public:
  explicit Vernaux_write(unsigned char* p)
    : p_(p)
  { }

  // The hash of the same name that set_vna_name points to; the dynamic linker compares it before
  // the strings.
  void
  set_vna_hash(Elf_Word v)
  { internal::put<32, big_endian>(this->p_, v); }

  void
  set_vna_flags(Elf_Half v)
  { internal::put<16, big_endian>(this->p_ + 4, v); }

  void
  set_vna_other(Elf_Half v)
  { internal::put<16, big_endian>(this->p_ + 6, v); }

  void
  set_vna_name(Elf_Word v)
  { internal::put<32, big_endian>(this->p_ + 8, v); }

  // Counted from this Vernaux: 16 when the next one follows directly, zero in the last.
  void
  set_vna_next(Elf_Word v)
  { internal::put<32, big_endian>(this->p_ + 12, v); }

 private:
  unsigned char* p_;
};

#undef ELFCPP_RECORD_CTORS

// A string table: no string handed out runs past the table.

class Elf_strtab
{
 public:
  Elf_strtab(const unsigned char* p, size_t size)
    : base_(p), usable_size_(0)
  {
    // Searches backward for the last NUL and keeps the length up to and including it. For the six
    // bytes NUL, a, b, NUL, c, d the NUL at index 3 gives 4, so the unfinished "cd" is left out.
    // An empty table, or one without a NUL, leaves the length at 0.
    for (size_t i = size; i > 0; --i)
      if (p[i - 1] == '\0')
	{
	  this->usable_size_ = i;
	  break;
	}
  }

  // The string at OFFSET, or NULL when OFFSET is outside the part of the
  // table that ends with a NUL.
  const char*
  get_c_string(size_t offset) const
  {
    // Every offset below usable_size_ has a NUL at or after it within the table, so this one test
    // bounds the whole string. With a length of 0 every lookup returns NULL.
    if (offset >= this->usable_size_)
      return NULL;
    // The offset may point into the middle of a string, which lets names share a tail: in the
    // table above, offset 2 yields "b". The pointer refers to the table's own bytes and lives only
    // as long as they do.
    return reinterpret_cast<const char*>(this->base_) + offset;
  }

 private:
  const unsigned char* base_;
  // Either 0 or one more than the index of the table's last NUL; get_c_string relies on this.
  size_t usable_size_;
};

} // End namespace elfcpp.

#endif // !defined(ELFCPP_H)
