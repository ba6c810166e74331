// The ELF data layer: byte order, record readers and writers in the
// four class and byte-order combinations, identification checks and the
// section-header view with extended numbering.

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "elfcpp.h"
#include "elfcpp_file.h"
#include "dwarf.h"
#include "elf-builder.h"
#include "elf-mem-file.h"
#include "korvo-run.h"

namespace
{

using Bytes = std::vector<uint8_t>;

// A file in memory: views are bounds-checked, errors are collected.
class Mem_file : public korvo_test::elf_mem_file_t
{
 public:
  // The base receives a pointer and a length, not the vector, so the bytes must outlive this
  // object and must not be reallocated. Tests below patch the bytes afterwards and expect the
  // reads to show the change.
  explicit Mem_file(const Bytes& bytes)
    : korvo_test::elf_mem_file_t(bytes.data(), bytes.size())
  { }
};

// Section names of an Elf_file, in index order.
template<int size, bool big_endian>
std::vector<std::string>
names_of(elfcpp::Elf_file<size, big_endian, Mem_file>& ef)
{
  // Section 0 is included, so the expected lists start with the empty name of the null section.
  std::vector<std::string> out;
  for (unsigned i = 0; i < ef.shnum(); ++i)
    out.push_back(ef.section_name(i));
  return out;
}

TEST(ElfSwap, ReadsAndWritesBothOrders)
{
  const unsigned char be[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  // The second template argument is the byte order: bytes 01 02 read as 0x0102 with true and as
  // 0x0201 with false.
  EXPECT_EQ(0x0102u, (elfcpp::Swap<16, true>::readval(be)));
  EXPECT_EQ(0x0201u, (elfcpp::Swap<16, false>::readval(be)));
  EXPECT_EQ(0x01020304u, (elfcpp::Swap<32, true>::readval(be)));
  EXPECT_EQ(0x0807060504030201ull, (elfcpp::Swap<64, false>::readval(be)));
  EXPECT_EQ(0x0102030405060708ull,
	    (elfcpp::Swap_unaligned<64, true>::readval(be)));
  EXPECT_EQ(0x0102030405060708ull,
	    (elfcpp::Swap_aligned32<64, true>::readval(be)));
  // A single byte has no order, so 0x12 must come back unchanged.
  EXPECT_EQ(0x12u, (elfcpp::Convert<8, true>::convert_host(0x12)));
  EXPECT_EQ(0x3412u, (elfcpp::Convert_endian<16>::convert_host(0x1234)));

  unsigned char out[8] = {0};
  // The odd address out + 1 is what the unaligned form is for. The zeros at index 0 and 5 to 7
  // show that exactly four bytes were written.
  elfcpp::Swap_unaligned<32, true>::writeval(out + 1, 0xa1b2c3d4);
  EXPECT_EQ(Bytes({0, 0xa1, 0xb2, 0xc3, 0xd4, 0, 0, 0}), Bytes(out, out + 8));
  // Little-endian order puts the low byte 0xeb first, over the 0 in out[0], and 0xbe over the 0xa1
  // left in out[1].
  elfcpp::Swap<16, false>::writeval(out, 0xbeeb);
  EXPECT_EQ(0xeb, out[0]);
  EXPECT_EQ(0xbe, out[1]);
}

TEST(ElfRecords, InfoSplitsAndBuilds)
{
  // The binding takes the high four bits and the type the low four: (1 << 4) | 2 is 0x12.
  EXPECT_EQ(0x12u, elfcpp::elf_st_info(1, 2));
  // The type is masked to four bits, so 0x3f becomes 0xf and cannot spill into the binding.
  EXPECT_EQ(0x1fu, elfcpp::elf_st_info(1, 0x3f));
  EXPECT_EQ(1, elfcpp::elf_st_bind(0x12));
  EXPECT_EQ(2, elfcpp::elf_st_type(0x12));
  // Visibility takes the low two bits of st_other and the rest is shifted above it: (2 << 2) | 3
  // is 0x0b.
  EXPECT_EQ(0x0b, elfcpp::elf_st_other(elfcpp::STV_PROTECTED, 2));
  EXPECT_EQ(3, elfcpp::elf_st_visibility(0x0b));
  EXPECT_EQ(2, elfcpp::elf_st_nonvis(0x0b));
  // In the 32-bit class the type is the low 8 bits of r_info and the symbol the 24 above; in the
  // 64-bit class each has 32 bits.
  EXPECT_EQ(0x1234u, elfcpp::elf_r_sym<32>(0x123456));
  EXPECT_EQ(0x56u, elfcpp::elf_r_type<32>(0x123456));
  EXPECT_EQ(0x123456u, elfcpp::elf_r_info<32>(0x1234, 0x56));
  EXPECT_EQ(0x12345678u, elfcpp::elf_r_sym<64>(0x12345678abcdef01ull));
  EXPECT_EQ(0xabcdef01u, elfcpp::elf_r_type<64>(0x12345678abcdef01ull));
  EXPECT_EQ(0x12345678abcdef01ull, elfcpp::elf_r_info<64>(0x12345678,
							  0xabcdef01));
  // 48875 is 0xbeeb, the machine number that the object description further down writes in hex.
  EXPECT_EQ(48875, elfcpp::EM_KORVO);
  EXPECT_EQ(12, elfcpp::R_KORVO_CFLB_PCREL);
  EXPECT_EQ(elfcpp::STT_LOPROC, elfcpp::STT_CODE);
  EXPECT_EQ(0x6fff4703u, static_cast<unsigned>(
	      elfcpp::SHT_GNU_INCREMENTAL_GOT_PLT));
  EXPECT_EQ(0x2e, elfcpp::DW_TAG_subprogram);
}

// A big-endian 64-bit symbol: st_shndx lies in bytes 6 and 7.
TEST(ElfRecords, BigEndian64SymbolLayout)
{
  // The 64-bit class puts st_info, st_other and st_shndx before st_value and st_size, where the
  // 32-bit class has them last. The value therefore starts at byte 8 and the size at byte 16. The
  // info byte 0x12 splits into binding 1 (global) and type 2 (function).
  unsigned char b[24] = {0, 0, 0, 9, 0x12, 0x02, 0xab, 0xcd,
			 0, 0, 0, 0, 0, 0, 0x10, 0x00,
			 0, 0, 0, 0, 0, 0, 0, 0x20};
  elfcpp::Sym<64, true> sym(b);
  EXPECT_EQ(9u, sym.get_st_name());
  EXPECT_EQ(elfcpp::STB_GLOBAL, sym.get_st_bind());
  EXPECT_EQ(elfcpp::STT_FUNC, sym.get_st_type());
  EXPECT_EQ(elfcpp::STV_HIDDEN, sym.get_st_visibility());
  EXPECT_EQ(0xabcdu, sym.get_st_shndx());
  EXPECT_EQ(0x1000u, sym.get_st_value());
  EXPECT_EQ(0x20u, sym.get_st_size());
}

// Writers touch only their field's bytes, and every reader reads back
// what the writer stored, in all four combinations.
template<typename T>
class ElfRecordsAll : public ::testing::Test
{ };

// Typed tests vary over types, not values, so each pair of class and byte order is wrapped in a
// type of its own.
template<int S, bool B>
struct Combo
{
  static const int size = S;
  static const bool big_endian = B;
};

// The list is named by a typedef because commas between template arguments would split the
// arguments of the macro below.
typedef ::testing::Types<Combo<32, false>, Combo<32, true>, Combo<64, false>,
			 Combo<64, true> > Combos;
TYPED_TEST_SUITE(ElfRecordsAll, Combos);

TYPED_TEST(ElfRecordsAll, WritersAndReadersAgree)
{
  // These stay compile-time constants, which they must be to serve as template arguments below.
  const int size = TypeParam::size;
  const bool be = TypeParam::big_endian;
  typedef elfcpp::Elf_sizes<size> Sizes;

  // The filler 0xee differs from the values stored, so a write past the record's end shows up in
  // the next byte. 128 bytes leave room beyond the longest record, the 64-byte section header.
  // Each field gets its own number so that two swapped offsets cannot cancel out.
  std::vector<unsigned char> buf(128, 0xee);
  elfcpp::Shdr_write<size, be> sw(buf.data());
  sw.put_sh_name(1);
  sw.put_sh_type(2);
  sw.put_sh_flags(3);
  sw.put_sh_addr(4);
  sw.put_sh_offset(5);
  sw.put_sh_size(6);
  sw.put_sh_link(7);
  sw.put_sh_info(8);
  sw.put_sh_addralign(9);
  sw.put_sh_entsize(10);
  EXPECT_EQ(0xee, buf[Sizes::shdr_size]);
  elfcpp::Shdr<size, be> sh(buf.data());
  EXPECT_EQ(1u, sh.get_sh_name());
  EXPECT_EQ(2u, sh.get_sh_type());
  EXPECT_EQ(3u, sh.get_sh_flags());
  EXPECT_EQ(4u, sh.get_sh_addr());
  EXPECT_EQ(5u, sh.get_sh_offset());
  EXPECT_EQ(6u, sh.get_sh_size());
  EXPECT_EQ(7u, sh.get_sh_link());
  EXPECT_EQ(8u, sh.get_sh_info());
  EXPECT_EQ(9u, sh.get_sh_addralign());
  EXPECT_EQ(10u, sh.get_sh_entsize());
  // The last field lies at the end of the record.
  EXPECT_EQ(10, buf[be ? Sizes::shdr_size - 1 : Sizes::shdr_size - size / 8]);

  // The filler is restored before each record, so bytes left by the previous one cannot hide a
  // wrong write.
  std::fill(buf.begin(), buf.end(), 0xee);
  elfcpp::Sym_write<size, be> yw(buf.data());
  yw.put_st_name(11);
  yw.put_st_value(12);
  yw.put_st_size(13);
  yw.put_st_info(elfcpp::STB_WEAK, elfcpp::STT_OBJECT);
  yw.put_st_other(elfcpp::STV_HIDDEN, 1);
  yw.put_st_shndx(0xfff1);
  EXPECT_EQ(0xee, buf[Sizes::sym_size]);
  elfcpp::Sym<size, be> sym(buf.data());
  EXPECT_EQ(11u, sym.get_st_name());
  EXPECT_EQ(12u, sym.get_st_value());
  EXPECT_EQ(13u, sym.get_st_size());
  EXPECT_EQ(elfcpp::STB_WEAK, sym.get_st_bind());
  EXPECT_EQ(elfcpp::STT_OBJECT, sym.get_st_type());
  EXPECT_EQ(elfcpp::STV_HIDDEN, sym.get_st_visibility());
  EXPECT_EQ(1, sym.get_st_nonvis());
  EXPECT_EQ(0xfff1u, sym.get_st_shndx());

  std::fill(buf.begin(), buf.end(), 0xee);
  elfcpp::Rela_write<size, be> rw(buf.data());
  rw.put_r_offset(0x40);
  // Symbol 5 with type 2 packs to 0x502 in the 32-bit class and to 0x500000002 in the 64-bit one.
  rw.put_r_info(elfcpp::elf_r_info<size>(5, 2));
  // The addend is signed: in the 32-bit class -4 is stored as 0xfffffffc and has to read back as
  // -4.
  rw.put_r_addend(-4);
  EXPECT_EQ(0xee, buf[Sizes::rela_size]);
  elfcpp::Rela<size, be> rela(buf.data());
  EXPECT_EQ(0x40u, rela.get_r_offset());
  EXPECT_EQ(5u, elfcpp::elf_r_sym<size>(rela.get_r_info()));
  EXPECT_EQ(2u, elfcpp::elf_r_type<size>(rela.get_r_info()));
  EXPECT_EQ(-4, rela.get_r_addend());
  // A Rel record is a Rela without the addend, so the same bytes can be read through it.
  elfcpp::Rel<size, be> rel(buf.data());
  EXPECT_EQ(0x40u, rel.get_r_offset());

  std::fill(buf.begin(), buf.end(), 0xee);
  elfcpp::Dyn_write<size, be> dw(buf.data());
  dw.put_d_tag(elfcpp::DT_NEEDED);
  // d_val and d_ptr are two names for the same bytes, which is why the value is read back with
  // get_d_ptr.
  dw.put_d_val(77);
  EXPECT_EQ(0xee, buf[Sizes::dyn_size]);
  elfcpp::Dyn<size, be> dyn(buf.data());
  EXPECT_EQ(elfcpp::DT_NEEDED, dyn.get_d_tag());
  EXPECT_EQ(77u, dyn.get_d_ptr());

  std::fill(buf.begin(), buf.end(), 0xee);
  elfcpp::Phdr_write<size, be> pw(buf.data());
  pw.put_p_type(elfcpp::PT_LOAD);
  pw.put_p_offset(0);
  pw.put_p_vaddr(0);
  pw.put_p_paddr(0);
  pw.put_p_filesz(0);
  pw.put_p_memsz(0);
  // PF_R | PF_X is 4 | 1, or 5. It is read back through Swap at a fixed offset instead of a record
  // reader, so the field's position itself is tested.
  pw.put_p_flags(elfcpp::PF_R | elfcpp::PF_X);
  pw.put_p_align(0);
  EXPECT_EQ(0xee, buf[Sizes::phdr_size]);
  // p_flags: offset 24 in the 32-bit class, 4 in the 64-bit one.
  int flags_at = size == 32 ? 24 : 4;
  EXPECT_EQ(5u, (elfcpp::Swap<32, be>::readval(buf.data() + flags_at)));

  std::fill(buf.begin(), buf.end(), 0xee);
  elfcpp::Vernaux_write<size, be> vw(buf.data());
  vw.set_vna_hash(1);
  vw.set_vna_flags(2);
  vw.set_vna_other(3);
  vw.set_vna_name(4);
  vw.set_vna_next(5);
  // This record has one size for both classes, so the limit comes from a plain constant and not
  // from Sizes.
  EXPECT_EQ(0xee, buf[elfcpp::vernaux_size]);
  elfcpp::Vernaux<size, be> vna(buf.data());
  EXPECT_EQ(1u, vna.get_vna_hash());
  EXPECT_EQ(2u, vna.get_vna_flags());
  EXPECT_EQ(3u, vna.get_vna_other());
  EXPECT_EQ(4u, vna.get_vna_name());
  EXPECT_EQ(5u, vna.get_vna_next());
}

// Objects from the test builder, read back through Elf_file.
TYPED_TEST(ElfRecordsAll, ElfFileReadsBuiltObject)
{
  const int size = TypeParam::size;
  const bool be = TypeParam::big_endian;
  std::string desc = std::string("class ") + std::to_string(size) + "\n"
    + (be ? "data msb\n" : "data lsb\n")
    + "machine 0xbeeb\n"
      "section .text progbits flags=ax align=4 hex=0011223344556677\n"
      "section .bss nobits flags=wa size=64\n"
      "symbol f value=4 size=2 type=func section=.text\n";
  Bytes obj = korvo_test::build_elf_object(desc);
  Mem_file file(obj);
  elfcpp::Ehdr<size, be> ehdr(obj.data());
  EXPECT_EQ(elfcpp::EM_KORVO, ehdr.get_e_machine());
  EXPECT_EQ(elfcpp::ET_REL, ehdr.get_e_type());
  elfcpp::Elf_file<size, be, Mem_file> ef(&file);
  EXPECT_TRUE(file.errors.empty());
  // The builder appends the symbol table and both string tables after the described sections,
  // which gives them indexes 3, 4 and 5.
  EXPECT_EQ((std::vector<std::string>{"", ".text", ".bss", ".symtab",
				      ".strtab", ".shstrtab"}),
	    names_of(ef));
  EXPECT_EQ(5u, ef.shstrndx());
  EXPECT_EQ(elfcpp::SHT_NOBITS, ef.section_type(2));
  EXPECT_EQ(64u, ef.section_size(2));
  EXPECT_EQ(elfcpp::SHF_WRITE | elfcpp::SHF_ALLOC, ef.section_flags(2));
  EXPECT_EQ(4u, ef.section_addralign(1));
  // The symbol table's link names its string table, section 4. Its info is the index of the first
  // symbol that is not local: 1, as only the null symbol comes before f.
  EXPECT_EQ(4u, ef.section_link(3));
  EXPECT_EQ(1u, ef.section_info(3));
  EXPECT_EQ(3u, ef.find_section_by_type(elfcpp::SHT_SYMTAB));
  // A failed search returns index 0, which no real section can have.
  EXPECT_EQ(elfcpp::SHN_UNDEF, ef.find_section_by_type(elfcpp::SHT_REL));

  Mem_file::Location text = ef.section_contents(1);
  EXPECT_EQ(8, text.data_size);
  // The hex text starts 00 11 22 33 44, so the byte at offset 4 is 0x44.
  EXPECT_EQ(0x44, obj[text.file_offset + 4]);

  Mem_file::Location syms = ef.section_contents(3);
  // One record is skipped because entry 0 is the null symbol, which makes f entry 1.
  elfcpp::Sym<size, be> f(obj.data() + syms.file_offset
			  + elfcpp::Elf_sizes<size>::sym_size);
  EXPECT_EQ(4u, f.get_st_value());
  EXPECT_EQ(2u, f.get_st_size());
  EXPECT_EQ(1u, f.get_st_shndx());
  EXPECT_EQ(elfcpp::STT_FUNC, f.get_st_type());

  EXPECT_TRUE(file.errors.empty());
  // Both reports come before the read, which the file refuses.
  EXPECT_THROW(ef.section_type(6), std::out_of_range);
  // Six sections make 6 the first bad index. Errors are only collected, so the call runs on after
  // each report until the read itself throws.
  EXPECT_EQ((std::vector<std::string>{
	      "section_type: bad shndx 6 >= 6",
	      "section_header_offset: bad shndx 6 >= 6"}), file.errors);
}

// The length is kept apart from the bytes, so a full 64-byte buffer can stand for a truncated
// file.
struct Header_case
{
  const char* what;
  Bytes ident;
  size_t length;
  const char* error;
};

TEST(ElfRecognizer, ValidatesIdentification)
{
  // Only the magic and the class, data and version bytes are set; the remaining header bytes stay
  // zero, since identification does not depend on them.
  auto ident = [](uint8_t cls, uint8_t data, uint8_t version) {
    Bytes b(64, 0);
    b[0] = 0x7f, b[1] = 'E', b[2] = 'L', b[3] = 'F';
    b[4] = cls, b[5] = data, b[6] = version;
    return b;
  };
  // The "version 0" row also has a bad class and data byte, which fixes that the version is
  // checked first. Length 15 is one short of the 16 identification bytes, 20 covers those but not
  // a 64-byte header, and 51 is one short of the 32-bit header.
  const Header_case cases[] = {
    {"short", ident(2, 1, 1), 15, "ELF file too short"},
    {"version 0", ident(9, 9, 0), 64, "invalid ELF version 0"},
    {"version 2", ident(1, 1, 2), 64, "unsupported ELF version 2"},
    {"class 0", ident(0, 1, 1), 64, "invalid ELF class 0"},
    {"class 3", ident(3, 1, 1), 64, "unsupported ELF class 3"},
    {"data 0", ident(1, 0, 1), 64, "invalid ELF data encoding"},
    {"data 3", ident(1, 3, 1), 64, "unsupported ELF data encoding 3"},
    {"64 in 20", ident(2, 1, 1), 20, "ELF file too short"},
    {"32 in 51", ident(1, 2, 1), 51, "ELF file too short"},
  };
  for (const Header_case& c : cases)
    {
      // Fresh outputs for each row keep a message from an earlier row from satisfying this one.
      int size = 0;
      bool big_endian = false;
      std::string error;
      EXPECT_FALSE(elfcpp::Elf_recognizer::is_valid_header(
		     c.ident.data(), c.length, &size, &big_endian, &error))
	<< c.what;
      EXPECT_EQ(c.error, error) << c.what;
    }

  int size = 0;
  bool big_endian = false;
  std::string error;
  Bytes b = ident(1, 2, 1);
  // 52 bytes is the exact size of a 32-bit header and must be enough.
  EXPECT_TRUE(elfcpp::Elf_recognizer::is_valid_header(b.data(), 52, &size,
						      &big_endian, &error));
  EXPECT_EQ(32, size);
  EXPECT_TRUE(big_endian);
  b = ident(2, 1, 1);
  EXPECT_TRUE(elfcpp::Elf_recognizer::is_valid_header(b.data(), 64, &size,
						      &big_endian, &error));
  EXPECT_EQ(64, size);
  EXPECT_FALSE(big_endian);

  // This check needs only the four magic bytes, so length 4 passes and 3 does not.
  EXPECT_TRUE(elfcpp::Elf_recognizer::is_elf_file(b.data(), 4));
  EXPECT_FALSE(elfcpp::Elf_recognizer::is_elf_file(b.data(), 3));
  b[3] = 'G';
  EXPECT_FALSE(elfcpp::Elf_recognizer::is_elf_file(b.data(), 64));
  EXPECT_EQ(64, elfcpp::Elf_recognizer::max_header_size);
}

TEST(ElfFile, HeaderSizeChecksBothReport)
{
  // 40 and 52 are the 32-bit sizes of a section header and a file header, put here into a 64-bit
  // object whose own sizes are 64 and 64.
  Bytes obj = korvo_test::build_elf_object(
    "class 64\nsection .text progbits\n"
    "header e_shentsize=40 e_ehsize=52\n");
  Mem_file file(obj);
  elfcpp::Elf_file<64, false, Mem_file> ef(&file);
  EXPECT_EQ((std::vector<std::string>{"bad e_ehsize (52 != 64)",
				      "bad e_shentsize (40 != 64)"}),
	    file.errors);
  // Reading goes on with the table's real entry size.
  EXPECT_EQ(".text", ef.section_name(1));
}

TEST(ElfFile, SectionNamesStayInsideTheTable)
{
  // Without a symbol table the sections are null, .text and .shstrtab, so the name table is
  // section 2.
  Bytes obj = korvo_test::build_elf_object("class 32\ndata msb\n"
					   "section .text progbits\n"
					   "nosymtab\n");
  Mem_file file(obj);
  elfcpp::Elf_file<32, true, Mem_file> ef(&file);
  // An assertion that stops the test, as the steps below patch section 2 by number.
  ASSERT_EQ(2u, ef.shstrndx());
  // Cut the name table right after ".te": no terminator for ".text".
  off_t hdr = ef.section_header_offset(2);
  Mem_file::Location strtab = ef.section_contents(2);
  const unsigned char* names = obj.data() + strtab.file_offset;
  // The length is passed explicitly because the table holds null bytes, at which a plain C string
  // would end.
  off_t text_name = std::string(reinterpret_cast<const char*>(names),
				strtab.data_size).find(".text");
  // The header is patched in place in obj. With size text_name + 3 the name's start is still
  // inside the table but its terminator is not.
  elfcpp::Shdr_write<32, true>(obj.data() + hdr).put_sh_size(text_name + 3);
  EXPECT_EQ("", ef.section_name(1));
  EXPECT_EQ(std::vector<std::string>{
      "missing null terminator for name of section 1"}, file.errors);

  file.errors.clear();
  // Now the size equals the name's offset, the smallest offset that is out of range.
  elfcpp::Shdr_write<32, true>(obj.data() + hdr).put_sh_size(text_name);
  EXPECT_EQ("", ef.section_name(1));
  EXPECT_EQ(std::vector<std::string>{
      "bad section name offset for section 1: " + std::to_string(text_name)},
	    file.errors);
}

TEST(ElfFile, ExtendedNumberingFromSectionHeaderZero)
{
  // 0xff10 sections in all; the name table lies beyond SHN_LORESERVE.
  Bytes obj = korvo_test::build_elf_object("class 64\ndata msb\n"
					   "fill 0xff0b\n"
					   "section .last progbits\n");
  Mem_file file(obj);
  elfcpp::Ehdr<64, true> ehdr(obj.data());
  // The count does not fit below the reserved indexes, so e_shnum is 0 and the real count is in
  // sh_size of section 0. SHN_XINDEX likewise sends the reader to its sh_link for the name table.
  EXPECT_EQ(0u, ehdr.get_e_shnum());
  EXPECT_EQ(elfcpp::SHN_XINDEX, ehdr.get_e_shstrndx());
  elfcpp::Elf_file<64, true, Mem_file> ef(&file);
  EXPECT_EQ(0xff10u, ef.shnum());
  EXPECT_EQ(0xff0fu, ef.shstrndx());
  EXPECT_EQ(0, ef.large_shndx_offset());
  // Null is 0 and the fill sections are 1 to 0xff0b, so .last is 0xff0c; the three tables end at
  // 0xff0f.
  EXPECT_EQ(".last", ef.section_name(0xff0c));
  EXPECT_EQ(".shstrtab", ef.section_name(0xff0f));
  EXPECT_TRUE(file.errors.empty());
}

TEST(ElfFile, LargeNameTableIndexIsLoweredOrReported)
{
  std::string desc = "class 32\nfill 0xff0b\nsection .last progbits\n";
  Bytes obj = korvo_test::build_elf_object(desc + "header sh0_link=0x1000f\n");
  Mem_file file(obj);
  elfcpp::Elf_file<32, false, Mem_file> ef(&file);
  // 0x1000f lies past the 0xff10 sections, so it is lowered by 0x100, the width of the reserved
  // range 0xff00 to 0xffff, giving 0xff0f.
  EXPECT_EQ(0xff0fu, ef.shstrndx());
  EXPECT_EQ(-0x100, ef.large_shndx_offset());
  EXPECT_TRUE(file.errors.empty());

  Bytes small = korvo_test::build_elf_object(
    "class 32\nsection .a progbits\n"
    "header e_shstrndx=0xffff sh0_link=0x10005\n");
  Mem_file sfile(small);
  elfcpp::Elf_file<32, false, Mem_file> sef(&sfile);
  // The same lowering turns 0x10005 into 0xff05, or 65285, which is still beyond the five sections
  // and is reported.
  EXPECT_EQ(0xff05u, sef.shstrndx());
  EXPECT_EQ(std::vector<std::string>{"bad shstrndx: 65285 >= 5"},
	    sfile.errors);
}

TEST(ElfStrtab, StringsEndInsideTheTable)
{
  // The table ends in "cd" without a terminator, so offset 4 lies inside it and still yields no
  // string. Offset 3 is a terminator itself and gives the empty string.
  const unsigned char t[] = {'\0', 'a', 'b', '\0', 'c', 'd'};
  elfcpp::Elf_strtab strtab(t, sizeof t);
  EXPECT_STREQ("", strtab.get_c_string(0));
  EXPECT_STREQ("ab", strtab.get_c_string(1));
  EXPECT_STREQ("", strtab.get_c_string(3));
  EXPECT_EQ(NULL, strtab.get_c_string(4));
  EXPECT_EQ(NULL, strtab.get_c_string(100));
  const unsigned char none[] = {'x', 'y'};
  EXPECT_EQ(NULL, elfcpp::Elf_strtab(none, 2).get_c_string(0));
}

// An object of the host's compiler with more than 0xff00 sections.
TEST(ElfFile, HostObjectWithManySections)
{
  korvo::testing::TempDir dir("elfcpp-test");
  std::string src;
  // One variable per section gives 0xff08 named sections, enough to force the extended numbering.
  for (int i = 0; i < 0xff08; ++i)
    src += "int v" + std::to_string(i) + " __attribute__((section(\".d"
      + std::to_string(i) + "\"))) = 1;\n";
  std::string c = dir.write("many.c", src);
  std::string o = dir.file("many.o");
  korvo::testing::run_result_t r =
    korvo::testing::run_program("/usr/bin/gcc", {"-c", "-O0", c, "-o", o});
  ASSERT_EQ(0, r.status) << r.err;
  std::string data = korvo::testing::read_file(o);
  Bytes obj(data.begin(), data.end());
  Mem_file file(obj);
  elfcpp::Ehdr<64, false> ehdr(obj.data());
  EXPECT_EQ(0u, ehdr.get_e_shnum());
  elfcpp::Elf_file<64, false, Mem_file> ef(&file);
  EXPECT_GT(ef.shnum(), 0xff08u);
  EXPECT_EQ(elfcpp::SHT_STRTAB, ef.section_type(ef.shstrndx()));
  EXPECT_EQ(".shstrtab", ef.section_name(ef.shstrndx()));
  unsigned symtab = ef.find_section_by_type(elfcpp::SHT_SYMTAB);
  EXPECT_NE(0u, symtab);
  // st_shndx has only 16 bits, so the large section indexes of symbols go into this extra table.
  EXPECT_NE(0u, ef.find_section_by_type(elfcpp::SHT_SYMTAB_SHNDX));
  bool found_last = false;
  // The scan stops at the first match; the name sought is ".d65287", the last one generated.
  for (unsigned i = 1; i < ef.shnum() && !found_last; ++i)
    found_last = ef.section_name(i) == ".d" + std::to_string(0xff07);
  EXPECT_TRUE(found_last);
  EXPECT_TRUE(file.errors.empty());
}

} // End anonymous namespace.
