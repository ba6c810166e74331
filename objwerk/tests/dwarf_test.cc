// Tests of the DWARF display: the shared helpers directly, and binview
// -W/--dwarf end to end on gcc objects and hand-made units.
#include "dwarf-internal.h"
#include "dwarf.h"
#include "objwerk-test.h"

#include <map>
#include <set>
#include <regex>
#include <sstream>

using namespace objwerk_test;

// The display's section hooks, serving the sections a test puts here.
static std::map<int, std::vector<unsigned char>> test_sections;

// Stands in for the loader that a program using the display supplies. It gives 1 when the section
// is ready and 0 when the test has not provided it. The pointer it installs goes into the vector
// held by test_sections, so that entry must stay unchanged while the display reads the section.
int load_debug_section(enum dwarf_section_display_enum debug, void *)
{
  dwarf_section *s = &debug_displays[debug].section;
  // A section that is already loaded keeps its old pointer and size. Bytes put into test_sections
  // later are therefore not picked up until free_debug_section has cleared start.
  if (s->start != NULL)
    return 1;
  auto it = test_sections.find(debug);
  if (it == test_sections.end())
    return 0;
  // The display prints and reports the section under this name, so it has to be set together with
  // the bytes; the plain name is chosen because the map holds uncompressed contents.
  s->name = s->uncompressed_name;
  s->start = it->second.data();
  s->size = it->second.size();
  return 1;
}
// Loading by section index is what package files need to reach a particular set. The direct tests
// have no such files, so this refuses and the display has to work from the sections found by enum
// value.
int load_debug_section_by_index(enum dwarf_section_display_enum, unsigned int,
                                void *)
{
  return 0;
}
// Forgets the section without releasing memory, because the bytes belong to the vectors in
// test_sections. Clearing start is what lets the next load_debug_section install fresh data.
void free_debug_section(enum dwarf_section_display_enum debug)
{
  debug_displays[debug].section.start = NULL;
  debug_displays[debug].section.size = 0;
}

namespace
{
  // ------------------------------------------------------------ helpers

  TEST(DwarfHelpers, Leb128)
  {
    // Little-endian groups of seven bits: 0x65 + (0x0e << 7) + (0x26 << 14) = 101 + 1792 + 622592
    // = 624485. The first two bytes have the top bit set to say that more follow.
    const unsigned char a[] = {0xe5, 0x8e, 0x26};
    // Starts at a value no case here expects, so a call that failed to store the length would show
    // up in the first check.
    unsigned int len = 99;
    EXPECT_EQ(read_leb128(a, &len, false, a + 3), 624485u);
    EXPECT_EQ(len, 3u);
    const unsigned char b[] = {0x7f};
    // The last group has bit 6 set, which in a signed number extends the sign through the upper
    // bits: 0x7f reads as -1, where an unsigned read would give 127.
    EXPECT_EQ((dwarf_signed_vma)read_leb128(b, &len, true, b + 1), -1);
    // A continuation byte at the end: the bits so far.
    EXPECT_EQ(read_leb128(a, &len, false, a + 2), 0x0765u);
    // With the end moved to a + 2 the value is 0x65 + (0x0e << 7) = 0x765, and the length counts
    // just the two bytes before the end, so a caller advancing by it lands exactly on the end.
    EXPECT_EQ(len, 2u);
    // Start and end coincide: the value is 0 and the length 0. A loop that advances by the length
    // would make no progress here, so callers have to test for the end themselves.
    EXPECT_EQ(read_leb128(a, &len, false, a), 0u);
    EXPECT_EQ(len, 0u);
    // Groups past 64 bits are dropped.
    const unsigned char c[] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                               0xff, 0xff, 0xff, 0xff, 0x7f};
    // Ten groups already give 70 bits, more than the 64 that fit. The surplus bits vanish, yet the
    // length still counts the eleven bytes, which keeps the reader in step with the data that
    // follows.
    EXPECT_EQ(read_leb128(c, &len, false, c + sizeof c), ~(dwarf_vma)0);
    EXPECT_EQ(len, 11u);
  }

  TEST(DwarfHelpers, Formatting)
  {
    // A precision of 0 asks for the bare digits. In the next two calls it is a width in bytes: 4
    // gives eight hex digits, and 12 is cut to the eight bytes of the value, so sixteen digits.
    EXPECT_STREQ(dwarf_vmatoa_1("x", 0x1234, 0), "1234");
    EXPECT_STREQ(dwarf_vmatoa_1(NULL, 0x1234, 4), "00001234");
    EXPECT_STREQ(dwarf_vmatoa_1(NULL, 0x1234, 12), "0000000000001234");
    // The "d" format takes the value as signed, so the all-ones pattern prints as -1 and not as a
    // huge number.
    EXPECT_STREQ(dwarf_vmatoa("d", (dwarf_vma)-1), "-1");
    char buf[64];
    // The two arguments are the high and low halves. The high half prints without padding and the
    // low one with eight digits: 1 and 00000002. With a high half of 0, as in the next call, the
    // low half prints alone and unpadded.
    EXPECT_STREQ(dwarf_vmatoa64(0x1, 0x2, buf, sizeof buf), "100000002");
    EXPECT_STREQ(dwarf_vmatoa64(0, 0x2, buf, sizeof buf), "2");
    // Sixteen results may be used at once.
    const char *first = dwarf_vmatoa("x", 1);
    // Together with the call above these make sixteen results, the full number that may be held.
    // One more call here would go beyond what the helper promises for the pointer in first.
    for (int i = 0; i < 15; i++)
      dwarf_vmatoa("x", 2);
    EXPECT_STREQ(first, "1");

    // Zero is no attribute, but it has to have a text: the abbreviation display prints the zero
    // pair that closes an entry through these same helpers.
    EXPECT_STREQ(get_AT_name(0), "DW_AT value: 0");
    EXPECT_STREQ(get_FORM_name(0), "DW_FORM value: 0");
    // Two vendors use the number 0x2001, and the number alone cannot say which is meant, so both
    // names are given.
    EXPECT_STREQ(get_AT_name(0x2001), "DW_AT_MIPS_fde or DW_AT_HP_unmodifiable");
    EXPECT_STREQ(get_TAG_name(0x11), "DW_TAG_compile_unit");
    EXPECT_STREQ(get_FORM_name(0x0e), "DW_FORM_strp");
    // A number without a name still yields text, with the value in hex and no 0x in front, so
    // callers can print the result without checking for NULL.
    EXPECT_STREQ(get_TAG_name(0x7777), "Unknown TAG value: 7777");
    EXPECT_STREQ(get_FORM_name(0x7777), "Unknown FORM value: 7777");
  }

  TEST(DwarfHelpers, RegisterNames)
  {
    // Chooses the names by setting global state, so the choice stays in force for later calls and
    // later tests in this process until another init call changes it.
    init_dwarf_regnames_i386();
    // The second argument selects the form: 0 gives the number with the name in brackets, 1 gives
    // the name alone, as the columns of the frame table need.
    EXPECT_STREQ(regname(4, 0), "r4 (esp)");
    EXPECT_STREQ(regname(4, 1), "esp");
    // Registers that have no name fall back to r and the number, without empty brackets. Number
    // 101 below, just after the last k register, does the same.
    EXPECT_STREQ(regname(10, 0), "r10");
    EXPECT_STREQ(regname(100, 1), "k7");
    EXPECT_STREQ(regname(101, 0), "r101");
    // The same selection by ELF machine number. For 62 register 7 is rsp, and k7 is number 125,
    // where i386 had it at 100: DWARF register numbers have no meaning without the machine.
    init_dwarf_regnames(62);
    EXPECT_STREQ(regname(7, 1), "rsp");
    EXPECT_STREQ(regname(125, 1), "k7");
    EXPECT_STREQ(regname(59, 1), "gs.base");
    // Other machines keep the choice.
    init_dwarf_regnames(40);
    // Machine 40 has no table to install, so register 7 still answers with the name chosen for
    // machine 62.
    EXPECT_STREQ(regname(7, 1), "rsp");
  }

  TEST(DwarfHelpers, EncodedValues)
  {
    // The byte reader is a global hook that binview sets from the input file. Tests that call the
    // library directly have no input file and must set it first.
    byte_get = byte_get_little_endian;
    // Also global: it is the width of a value encoded as a plain address, which is why
    // size_of_encoded_value(0x0) gives 8 further down.
    eh_addr_size = 8;
    // The size 0x48 is chosen for the reads below: from 0x40 eight bytes remain, enough for a
    // four-byte value, but from 0x46 just two remain, too few for the four that encoding 0x03
    // wants.
    unsigned char data[0x48] = {};
    data[0x40] = 0xe0; // -0x20
    data[0x41] = data[0x42] = data[0x43] = 0xff;
    dwarf_section sec = {};
    sec.start = data;
    sec.size = sizeof data;
    sec.address = 0x1000;
    // Encoding 0x1b is a signed four-byte value relative to its own place. That place is the
    // section address plus the offset, 0x1000 + 0x40 = 0x1040, and adding -0x20 gives 0x1020. The
    // offset comes from the distance to sec.start, so data must point into the section.
    EXPECT_EQ(get_encoded_value(data + 0x40, 0x1b, &sec, data + sizeof data),
              0x1020u);
    EXPECT_EQ(size_of_encoded_value(0x2), 2);
    EXPECT_EQ(size_of_encoded_value(0x0), 8);
    // Not enough bytes: nothing is read.
    EXPECT_EQ(get_encoded_value(data + 0x46, 0x03, &sec, data + sizeof data),
              0u);
  }

  TEST(DwarfHelpers, CheckedAllocation)
  {
    // With a 64-bit size_t the product is 2^64 - 4, which still fits. The refusal here is for a
    // size no allocator can serve, not for a wrapped multiplication.
    EXPECT_EQ(cmalloc(SIZE_MAX / 4, 4), nullptr);
    // Here the product is exactly 2^64 and would wrap to 0. Without a check of the multiplication
    // a tiny block would be handed out for an enormous count.
    EXPECT_EQ(xcmalloc(SIZE_MAX / 8 + 1, 8), nullptr);
    void *p = xcmalloc(4, 4);
    EXPECT_NE(p, nullptr);
    // A refused resize leaves the old block allocated and owned by the caller. The free below
    // depends on that; were p released inside the call, it would be freed twice.
    EXPECT_EQ(xcrealloc(p, SIZE_MAX / 2, 2), nullptr);
    free(p);
  }

  // Checks the records that the location and range displays rely on: one per unit, holding its
  // sizes, its base address and the list offsets met in its attributes. It also checks how the
  // collected state is kept and dropped between inputs.
  TEST(DwarfCollect, UnitRecords)
  {
    byte_get = byte_get_little_endian;
    // Abbreviations: 1 compile unit (low_pc addr, ranges data4) with
    // children; 2 subprogram (frame_base block1) with children; 3 variable
    // (location data4); 4 variable (location sec_offset).
    test_sections[abbrev] = {1, 0x11, 1, 0x11, 0x01, 0x55, 0x06, 0, 0,
                             2, 0x2e, 1, 0x40, 0x0a, 0, 0,
                             3, 0x34, 0, 0x02, 0x06, 0, 0,
                             4, 0x34, 0, 0x02, 0x17, 0, 0, 0};
    // The 11 header bytes are the four-byte length, the two-byte version, the four-byte
    // abbreviation offset and the address size. DIEs follow by abbreviation number, and the two
    // closing zeros end the children of the subprogram and of the unit.
    std::vector<unsigned char> unit = {
      0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 8,           // header, version 3
      1, 0x00, 0x10, 0, 0, 0, 0, 0, 0, 0x20, 0, 0, 0, // low_pc, ranges
      3, 0x30, 0, 0, 0,                           // location before frame base
      2, 1, 0x9c,                                 // subprogram
      3, 0x40, 0, 0, 0,                           // location list 0x40
      4, 0x50, 0, 0, 0,                           // location list 0x50
      0, 0};
    // The length field leaves out its own four bytes: the unit has 44 bytes, so it says 40.
    // Writing one byte is enough while the unit stays below 260 bytes.
    unit[0] = unit.size() - 4;
    // A version 4 unit: data4 is a constant there, no record.
    std::vector<unsigned char> v4 = {0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 8,
                                     1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     3, 0x60, 0, 0, 0, 0};
    v4[0] = v4.size() - 4;
    // Appending makes the second unit start at offset 44, the size of the first. This has to come
    // after both lengths are patched, as each is computed from its own vector.
    unit.insert(unit.end(), v4.begin(), v4.end());
    test_sections[info] = unit;

    // The count of records is the return value. It is asserted because the lines below index
    // debug_information directly.
    ASSERT_EQ(load_debug_info(NULL), 2u);
    const debug_info &a = debug_information[0];
    EXPECT_EQ(a.dwarf_version, 3);
    EXPECT_EQ(a.pointer_size, 8u);
    EXPECT_EQ(a.offset_size, 4u);
    // Taken from the unit's low_pc, bytes 00 10 followed by six zeros. List entries are relative
    // to this address until a base address entry replaces it.
    EXPECT_EQ(a.base_address, 0x1000u);
    // The unit has no attribute for an address table base. All ones marks that absence, since 0
    // would be a valid offset.
    EXPECT_EQ(a.addr_base, 0xffffffffu);
    ASSERT_EQ(a.num_range_lists, 1u);
    EXPECT_EQ(a.range_lists[0], 0x20u);
    // All three offsets are recorded: two come from data4, which in version 3 can refer to a list,
    // and the last from sec_offset.
    ASSERT_EQ(a.num_loc_offsets, 3u);
    EXPECT_EQ(a.loc_offsets[0], 0x30u);
    // This variable sits directly below the compile unit and is met before the subprogram, so no
    // frame base is in force. The next one is inside the subprogram, whose frame_base attribute
    // turns the flag to 1. The flag is what lets the display add its note about a missing frame
    // base.
    EXPECT_EQ(a.have_frame_base[0], 0);
    EXPECT_EQ(a.loc_offsets[1], 0x40u);
    EXPECT_EQ(a.have_frame_base[1], 1);
    EXPECT_EQ(a.loc_offsets[2], 0x50u);
    const debug_info &b = debug_information[1];
    // The whole data is 74 bytes and the second unit 30, so it begins at 44.
    EXPECT_EQ(b.cu_offset, unit.size() - v4.size());
    EXPECT_EQ(b.dwarf_version, 4);
    // The same abbreviation 3 gave a list offset in the first unit; the version of the unit
    // decides how its data4 is taken.
    EXPECT_EQ(b.num_loc_offsets, 0u);
    // Collected once per input.
    EXPECT_EQ(load_debug_info(NULL), 2u);
    // Drops the records and also the memory of having tried, so that a following call collects
    // again.
    free_debug_memory();
    EXPECT_EQ(num_debug_info_entries, 0u);

    // Without units collecting fails, and is not tried again.
    test_sections.erase(info);
    // The info section is gone, so there is nothing to collect. The failure itself is remembered:
    // with the section put back, the next call still gives 0, and it takes free_debug_memory to
    // allow another attempt.
    EXPECT_EQ(load_debug_info(NULL), 0u);
    test_sections[info] = unit;
    EXPECT_EQ(load_debug_info(NULL), 0u);
    free_debug_memory();
    EXPECT_EQ(load_debug_info(NULL), 2u);
    free_debug_memory();
    // The load hook hands out pointers into these vectors, so the map is emptied at the very end,
    // when this test makes no further reads. Leaving it filled would let other direct tests find
    // these sections.
    test_sections.clear();
  }

  // ------------------------------------------------------- end to end


  // Hand-made units: a form table, a version 5 unit, a 64-bit unit,
  // four bogus end-of-siblings markers and a padded last unit.
  const char forms_s[] = R"(
  .section .debug_abbrev,"",@progbits
  .uleb128 1, 0x11
  .byte 1
  .uleb128 0x25, 0x0e, 0x0b, 0x05, 0x1c, 0x0d, 0x3f, 0x19, 0x03, 0x08, 0, 0
  .uleb128 2, 0x24
  .byte 0
  .uleb128 0x3e, 0x0b, 0, 0
  .uleb128 3, 0x11
  .byte 0
  .uleb128 0x03, 0x08, 0, 0
  .uleb128 0
  .section .debug_str,"MS",@progbits,1
  .string "xxxxx"
.Lhello:
  .string "hello"
  .section .debug_info,"",@progbits
  .long .La_end - .La_start
.La_start:
  .short 4
  .long 0
  .byte 8
  .uleb128 1
  .long .Lhello
  .short 0xffff
  .sleb128 -1
  .string "unit_a"
  .uleb128 2
  .byte 5
  .byte 0
.La_end:
  .long .Lb_end - .Lb_start
.Lb_start:
  .short 5
  .byte 1, 8
  .long 0
  .uleb128 3
  .string "five"
.Lb_end:
  .long 0xffffffff
  .quad .Lc_end - .Lc_start
.Lc_start:
  .short 4
  .quad 0
  .byte 8
  .uleb128 3
  .string "u64"
.Lc_end:
  .long .Ld_end - .Ld_start
.Ld_start:
  .short 4
  .long 0
  .byte 8
  .uleb128 3
  .string "bogus"
  .byte 0, 0, 0, 0
.Ld_end:
  .long .Le_end - .Le_start
.Le_start:
  .short 4
  .long 0
  .byte 8
  .uleb128 3
  .string "last"
  .byte 0, 0, 0
.Le_end:
)";

  // Fixture for the end-to-end tests. A test makes its objects with the inherited assemble or
  // compile, passing a name without suffix, and then gives bv the name with .o; the relative names
  // work because binview runs where the objects were put.
  class Dwarf : public Utility
  {
  protected:
    run_result_t bv(const std::vector<std::string> &args)
    {
      return run("binview", args);
    }
  };

  // Walks the whole section in one go, so one exact comparison covers the attribute forms, both
  // length formats, a skipped unit and the handling of surplus zeros.
  TEST_F(Dwarf, FormsUnitsAndWarnings)
  {
    assemble("forms", forms_s);
    run_result_t r = bv({"--dwarf=info", "forms.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The offsets follow from the data. The first header has 11 bytes, so its DIE is at b. The
    // string offset at c takes 4 bytes, the data2 at 10 takes 2 and the sdata at 12 takes 1.
    // flag_present takes none, so external and name share offset 13. The version 5 unit at 1d is
    // missing, and the 64-bit unit at 2f has a 23-byte header, which puts its DIE at 46.
    EXPECT_EQ(r.out,
              "\nforms.o:     file format elf64-x86-64\n\n"
              "Contents of the .debug_info section:\n\n"
              "  Compilation Unit @ offset 0x0:\n"
              "   Length:        0x19 (32-bit)\n"
              "   Version:       4\n"
              "   Abbrev Offset: 0x0\n"
              "   Pointer Size:  8\n"
              " <0><b>: Abbrev Number: 1 (DW_TAG_compile_unit)\n"
              "    <c>   DW_AT_producer    : (indirect string, offset: 0x6): hello\t\n"
              "    <10>   DW_AT_byte_size   : 65535\t\n"
              "    <12>   DW_AT_const_value : -1\t\n"
              "    <13>   DW_AT_external    : 1\t\n"
              "    <13>   DW_AT_name        : unit_a\t\n"
              " <1><1a>: Abbrev Number: 2 (DW_TAG_base_type)\n"
              "    <1b>   DW_AT_encoding    : 5\t(signed)\n"
              " <1><1c>: Abbrev Number: 0\n"
              "  Compilation Unit @ offset 0x2f:\n"
              "   Length:        0x10 (64-bit)\n"
              "   Version:       4\n"
              "   Abbrev Offset: 0x0\n"
              "   Pointer Size:  8\n"
              " <0><46>: Abbrev Number: 3 (DW_TAG_compile_unit)\n"
              "    <47>   DW_AT_name        : u64\t\n"
              "  Compilation Unit @ offset 0x4b:\n"
              "   Length:        0x12 (32-bit)\n"
              "   Version:       4\n"
              "   Abbrev Offset: 0x0\n"
              "   Pointer Size:  8\n"
              " <0><56>: Abbrev Number: 3 (DW_TAG_compile_unit)\n"
              "    <57>   DW_AT_name        : bogus\t\n"
              " <0><5d>: Abbrev Number: 0\n"
              " <-1><5e>: Abbrev Number: 0\n"
              " <-2><5f>: Abbrev Number: 0\n"
              " <-3><60>: Abbrev Number: 0\n"
              "  Compilation Unit @ offset 0x61:\n"
              "   Length:        0x10 (32-bit)\n"
              "   Version:       4\n"
              "   Abbrev Offset: 0x0\n"
              "   Pointer Size:  8\n"
              " <0><6c>: Abbrev Number: 3 (DW_TAG_compile_unit)\n"
              "    <6d>   DW_AT_name        : last\t\n"
              "\n");
    // Three surplus markers are reported and the fourth, at 60, adds no report of its own. The
    // zeros that fill the end of the last unit get neither a warning nor a line in the output,
    // being taken as padding.
    EXPECT_EQ(r.err,
              "binview: Warning: CU at offset 1d contains corrupt or "
              "unsupported version number: 5.\n"
              "binview: Warning: Bogus end-of-siblings marker detected at "
              "offset 5d in .debug_info section\n"
              "binview: Warning: Bogus end-of-siblings marker detected at "
              "offset 5e in .debug_info section\n"
              "binview: Warning: Bogus end-of-siblings marker detected at "
              "offset 5f in .debug_info section\n"
              "binview: Warning: Further warnings about bogus end-of-sibling "
              "markers suppressed\n");

    // The abbreviation display ends every entry with the zero pair.
    r = bv({"-Wa", "forms.o"});
    // The number in the heading is the table's offset in the section. The entries show the
    // declared forms, so external appears as flag_present here while the info display above shows
    // its value as 1.
    EXPECT_NE(r.out.find("Contents of the .debug_abbrev section:\n\n"
                         "  Number TAG (0x0)\n"
                         "   1      DW_TAG_compile_unit    [has children]\n"
                         "    DW_AT_producer     DW_FORM_strp\n"
                         "    DW_AT_byte_size    DW_FORM_data2\n"
                         "    DW_AT_const_value  DW_FORM_sdata\n"
                         "    DW_AT_external     DW_FORM_flag_present\n"
                         "    DW_AT_name         DW_FORM_string\n"
                         "    DW_AT value: 0     DW_FORM value: 0\n"
                         "   2      DW_TAG_base_type    [no children]\n"
                         "    DW_AT_encoding     DW_FORM_data1\n"
                         "    DW_AT value: 0     DW_FORM value: 0\n"
                         "   3      DW_TAG_compile_unit    [no children]\n"
                         "    DW_AT_name         DW_FORM_string\n"
                         "    DW_AT value: 0     DW_FORM value: 0\n\n"),
              std::string::npos)
      << r.out;
    // The letter a selects one section. Had the info section been decoded on the way, its heading
    // would show up here.
    EXPECT_EQ(r.out.find(".debug_info section"), std::string::npos);
  }

  // Runs the same two attributes through a version 3 and a version 4 unit: the location uses data4
  // and the frame base sec_offset. Just the first one may change its meaning with the version.
  TEST_F(Dwarf, LocationListsByVersion)
  {
    // Used as a printf format with the version as its single argument, so no other percent sign
    // may be added to the text.
    const char *unit = R"(
  .section .debug_abbrev,"",@progbits
  .uleb128 1, 0x34
  .byte 0
  .uleb128 0x02, 0x06, 0x40, 0x17, 0, 0, 0
  .section .debug_info,"",@progbits
  .long 2f - 1f
1:
  .short %d
  .long 0
  .byte 8
  .uleb128 1
  .long 0x30
  .long 0x40
2:
)";
    char text[600];
    snprintf(text, sizeof text, unit, 3);
    assemble("v3", text);
    snprintf(text, sizeof text, unit, 4);
    assemble("v4", text);
    run_result_t r = bv({"-Wi", "v3.o", "v4.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Both files are shown in one run, so the heading of the second splits the output. The
    // position is used below to tell which file a match belongs to.
    size_t v4 = r.out.find("v4.o:");
    // Comparing the two positions ties the text to the first DIE printed, which is in v3.o. If the
    // text were absent the left side would be npos and differ.
    EXPECT_EQ(r.out.find("    <c>   DW_AT_location    : 0x30\t(location list)\n"
                         "    <10>   DW_AT_frame_base  : 0x40\t(location list)\n"),
              r.out.find("    <c>"))
      << r.out;
    // A list note must appear ahead of the v4.o heading, so the match that counts is in the
    // version 3 output.
    EXPECT_LT(r.out.find("(location list)"), v4);
    // Searching from the heading on leaves out the version 3 output. The data4 value now ends
    // after the tab without a note, while sec_offset still gets one. The second attribute is at 10
    // because the first takes four bytes from c.
    EXPECT_NE(r.out.find("    <c>   DW_AT_location    : 0x30\t\n"
                         "    <10>   DW_AT_frame_base  : 0x40\t(location list)\n",
                         v4),
              std::string::npos)
      << r.out;
  }

  TEST_F(Dwarf, MalformedUnits)
  {
    // A unit running past the section, after a good one.
    assemble("long", R"(
  .section .debug_abbrev,"",@progbits
  .uleb128 1, 0x11
  .byte 0
  .uleb128 0, 0, 0
  .section .debug_info,"",@progbits
  .long 8
  .short 4
  .long 0
  .byte 8
  .uleb128 1
  .long 0x100
  .short 4
)");
    // The good unit is 4 + 8 = 12 bytes long, so the bad one starts at c. It claims 0x100 bytes
    // where two follow. The program warns and still exits with 0, since damaged debug data does
    // not count as a failed run.
    run_result_t r = bv({"-Wi", "long.o"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("Debug info is corrupted, length of CU at c extends "
                         "beyond end of section (length = 100)\n"),
              std::string::npos)
      << r.err;
    // An unknown abbreviation ends the walk.
    assemble("noabbrev", R"(
  .section .debug_abbrev,"",@progbits
  .uleb128 1, 0x11
  .byte 0
  .uleb128 0, 0, 0
  .section .debug_info,"",@progbits
  .long 8
  .short 4
  .long 0
  .byte 8
  .uleb128 7
)");
    r = bv({"-Wi", "noabbrev.o"});
    // The DIE line is printed before the number is looked up, so it ends right after the 7 with no
    // tag in brackets. The warning then names the same offset b.
    EXPECT_NE(r.out.find(" <0><b>: Abbrev Number: 7\n"), std::string::npos)
      << r.out;
    EXPECT_EQ(r.err, "binview: Warning: DIE at offset b refers to abbreviation "
                     "number 7 which does not exist\n");
    // No abbreviation section; a reserved length.
    assemble("bare", "  .section .debug_info,\"\",@progbits\n"
                     "  .long 0xfffffff5\n  .short 4\n");
    r = bv({"-Wi", "bare.o"});
    // Without abbreviations no DIE can be decoded, so the display gives up with this one warning
    // and does not reach the reserved length.
    EXPECT_EQ(r.err, "binview: Warning: Unable to locate .debug_abbrev section!\n");
    // Asking for the location lists as well needs the unit records first, and that pass reads the
    // lengths. The reserved value, which is neither a 32-bit length nor the 0xffffffff mark of the
    // 64-bit format, is therefore the first thing reported.
    r = bv({"--dwarf=info", "-Wo", "bare.o"});
    // rfind with position 0 is a test for a prefix: other warnings may follow, but this one has to
    // come first.
    EXPECT_EQ(r.err.rfind("binview: Warning: Reserved length value "
                          "(0xfffffff5) found in section .debug_info\n",
                          0),
              0u)
      << r.err;
  }

  TEST_F(Dwarf, GccObjectDepthAndStart)
  {
    // The version is fixed because binview refuses version 5 units, which current gcc writes by
    // default. The object would then show warnings in place of DIEs.
    compile("t", c_source, {"-gdwarf-4", "-O2"});
    run_result_t r = bv({"--dwarf=info", "t.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> l = lines(r.out);
    // Guards the fixed indexes below. The first three lines are an empty one, the file format
    // heading and another empty one, so the section heading is l[3].
    ASSERT_GT(l.size(), 12u);
    EXPECT_EQ(l[3], "Contents of the .debug_info section:");
    EXPECT_EQ(l[5], "  Compilation Unit @ offset 0x0:");
    EXPECT_TRUE(std::regex_match(l[6], std::regex("   Length:        0x[0-9a-f]+ \\(32-bit\\)")));
    EXPECT_EQ(l[7], "   Version:       4");
    EXPECT_EQ(l[8], "   Abbrev Offset: 0x0");
    EXPECT_EQ(l[9], "   Pointer Size:  8");
    EXPECT_EQ(l[10], " <0><b>: Abbrev Number: 1 (DW_TAG_compile_unit)");
    // The producer text varies with the compiler's version, so just the start and the options
    // given above are required. The tab at the end is the separator printed after a value.
    EXPECT_TRUE(std::regex_match(
      l[11], std::regex("    <c>   DW_AT_producer    : \\(indirect string, "
                        "offset: 0x[0-9a-f]+\\): GNU C.* -gdwarf-4 -O2.*\t")))
      << l[11];
    // The number comes first and the language name is added after the tab, in the same way as the
    // encoding note of a base type.
    EXPECT_NE(r.out.find("   DW_AT_language    : 12\t(ANSI C99)\n"),
              std::string::npos);
    // Relocated: the variable's name reaches the right string.
    EXPECT_TRUE(std::regex_search(
      r.out, std::regex("DW_AT_name        : \\(indirect string, offset: "
                        "0x[0-9a-f]+\\): counter\t\n")));
    EXPECT_TRUE(std::regex_search(
      r.out, std::regex("DW_AT_external    : 1\t\n")));

    // --dwarf-depth=1: top-level DIEs, and one "..." after a printed one.
    r = bv({"--dwarf=info", "--dwarf-depth=1", "t.o"});
    l = lines(r.out);
    size_t dies = 0, dots = 0;
    for (const std::string &s : l)
    {
      // Counts lines that start with a level 0 DIE. The object has one compile unit, so exactly
      // one is expected below.
      if (s.rfind(" <0>", 0) == 0)
        dies++;
      // The cut is shown by a DIE line whose abbreviation is replaced by three dots. Its level is
      // 1, the first level that the depth limit hides.
      if (std::regex_match(s, std::regex(" <1><[0-9a-f]+>: \\.\\.\\.")))
        dots++;
      EXPECT_EQ(s.find(" <2>"), std::string::npos) << s;
    }
    EXPECT_EQ(dies, 1u);
    // One mark stands for the whole run of hidden DIEs. One per hidden DIE would make the count
    // grow with the number of children.
    EXPECT_EQ(dots, 1u);

    // --dwarf-start: no headings, from that DIE to the end of its subtree.
    r = bv({"--dwarf=info", "t.o"});
    // The match object keeps positions inside r.out and no copy of the text, so r must not be
    // assigned again while m is still read.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
      r.out, m, std::regex(" <1><([0-9a-f]+)>: Abbrev Number: [0-9]+ "
                           "\\(DW_TAG_subprogram\\)\n")));
    // Copies the offset out of the match before the next line replaces r.out, on which the match
    // depends.
    std::string off = m[1];
    r = bv({"--dwarf=info", "--dwarf-start=0x" + off, "t.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The output has to begin with the chosen DIE itself. Its level is still 1, so the display
    // must know the depth of a DIE although it does not print what comes before it.
    EXPECT_EQ(r.out.rfind(" <1><" + off + ">: Abbrev Number: ", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find("file format"), std::string::npos);
    EXPECT_EQ(r.out.find("Compilation Unit"), std::string::npos);
    l = lines(r.out);
    ASSERT_GE(l.size(), 2u);
    // The walk ends at a null entry, which prints at the level of the children it closes: 2 for
    // the subprogram's own children, 1 for those of the unit. Both are accepted, as the compiler
    // decides on the layout.
    EXPECT_TRUE(std::regex_match(l.back(), std::regex(" <[12]><[0-9a-f]+>: Abbrev Number: 0")))
      << r.out;
  }

  TEST_F(Dwarf, TypeUnitsSplitDwarfAndOtherTargets)
  {
    compile("ty", "struct S { int a; long b; };\nstruct S s;\nint f(struct S *p) { return p->a; }\n",
            {"-gdwarf-4", "-fdebug-types-section"}, true);
    run_result_t r = bv({"-Wi", "ty.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The type unit header has the usual 11 bytes plus an 8-byte signature and a 4-byte type
    // offset, so the first DIE is at 23, or 0x17. The signature prints without leading zeros;
    // asking for at least nine digits shows that more than 32 bits were read.
    EXPECT_TRUE(std::regex_search(
      r.out, std::regex("Contents of the \\.debug_types section:\n\n"
                        "  Compilation Unit @ offset 0x0:\n"
                        "   Length:        0x[0-9a-f]+ \\(32-bit\\)\n"
                        "   Version:       4\n"
                        "   Abbrev Offset: 0x0\n"
                        "   Pointer Size:  8\n"
                        "   Signature:     0x[0-9a-f]{9,16}\n"
                        "   Type Offset:   0x[0-9a-f]+\n"
                        " <0><17>: Abbrev Number: [0-9]+ \\(DW_TAG_type_unit\\)\n")))
      << r.out;
    // The signature is the one the unit's users refer to.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("Signature:     0x([0-9a-f]+)\n")));
    // The same number must appear as a reference in the DIEs, so reading the header and reading
    // the signature form are checked against each other.
    EXPECT_NE(r.out.find("signature: 0x" + m[1].str()), std::string::npos);

    // Split DWARF: indexed strings from the object's own tables.
    compile("sp", "int answer = 42;\n", {"-gdwarf-4", "-gsplit-dwarf"});
    // The units are in the .dwo file here. Its string attributes hold an index, which goes through
    // the offsets table to the string, and the output line shows that index.
    r = bv({"-Wi", "sp.dwo"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Contents of the .debug_info.dwo section:\n"),
              std::string::npos);
    EXPECT_TRUE(std::regex_search(
      r.out, std::regex("DW_AT_name        : \\(indexed string: 0x[0-9a-f]+\\): answer\t\n")))
      << r.out;

    // A 32-bit gcc object: relocated string offsets.
    compile("m", "int m32_answer = 42;\n", {"-gdwarf-4", "-m32"});
    r = bv({"-Wi", "m.o"});
    EXPECT_NE(r.out.find("   Pointer Size:  4\n"), std::string::npos);
    // The closing bracket just before the name belongs to the printed string offset. If the 32-bit
    // relocation were not applied, the offset would reach some other string.
    EXPECT_NE(r.out.find("): m32_answer\t\n"), std::string::npos) << r.out;

    // 32-bit and big-endian objects from our clang. The object library of
    // this build cannot relocate PowerPC objects, so their strings are
    // kept inline.
    struct
    {
      // The target passed to clang. It decides both the byte order and the address size of the
      // object.
      const char *triple;
      // The name binview prints for the object. The PowerPC entries get a generic name that tells
      // just the word size and the byte order.
      const char *format;
      // The address size as text, so that it can be joined directly into the expected header
      // lines.
      const char *size;
    } cases[] = {{"i686-linux-gnu", "elf32-i386", "4"},
                 {"powerpc-linux-gnu", "elf32-big", "4"},
                 {"powerpc64-linux-gnu", "elf64-big", "8"}};
    // This part is last in the test on purpose: GTEST_SKIP leaves the function, and by then the
    // checks on the gcc objects have run.
    std::string clang = korvo::testing::bin_path("clang");
    if (!file_exists(clang))
      GTEST_SKIP() << "clang is not part of this build";
    for (const auto &c : cases)
    {
      // The same source and object names are reused for each target, so every round has to compile
      // again before binview looks at x.o.
      dir.write("x.c", "int big_endian_answer = 42;\n");
      r = korvo::testing::run_program(
        clang, {"--target=" + std::string(c.triple), "-gdwarf-4", "-mllvm",
                "-dwarf-inlined-strings=Enable", "-c", dir.file("x.c"), "-o",
                dir.file("x.o")});
      ASSERT_EQ(r.status, 0) << r.err;
      r = bv({"-Wi", "x.o"});
      EXPECT_EQ(r.status, 0) << c.triple << r.err;
      // Reading a big-endian length or version in the wrong order would give absurd numbers and a
      // warning, so empty error output is part of the check.
      EXPECT_EQ(r.err, "") << c.triple;
      EXPECT_NE(r.out.find(std::string("file format ") + c.format + "\n"),
                std::string::npos)
        << c.triple << r.out;
      EXPECT_NE(r.out.find(std::string("   Version:       4\n   Abbrev Offset: 0x0\n"
                                       "   Pointer Size:  ") + c.size + "\n"),
                std::string::npos)
        << c.triple << r.out;
      // The inline string form has no offset note, so the name follows the colon directly.
      EXPECT_NE(r.out.find("   DW_AT_name        : big_endian_answer\t\n"),
                std::string::npos)
        << c.triple << r.out;
      EXPECT_NE(r.out.find("   DW_AT_byte_size   : 4\t\n"), std::string::npos)
        << c.triple << r.out;
    }
  }

  TEST_F(Dwarf, Dwarf5FilesGiveWarningsOnly)
  {
    // The host's separate debugging files use version 5 and compression.
    std::string file;
    // The size limit keeps the file small, as its whole display is held in memory and matched
    // below.
    run_result_t f = korvo::testing::run_program(
      "/usr/bin/find", {"/usr/lib/debug", "-name", "*.debug", "-size", "-200k"});
    std::istringstream in(f.out);
    // One file is enough, so just the first line of the listing is used. If find reports nothing,
    // the string stays empty and the test is skipped.
    std::getline(in, file);
    if (file.empty())
      GTEST_SKIP() << "no separate debugging files";
    run_result_t r = bv({"-Wi", file});
    EXPECT_EQ(r.status, 0);
    // A refused unit prints no heading at all, so the output has no unit line while the run still
    // succeeds.
    EXPECT_EQ(r.out.find("Compilation Unit @"), std::string::npos) << r.out;
    for (const std::string &l : lines(r.err))
      EXPECT_TRUE(std::regex_match(
        l, std::regex("binview: Warning: CU at offset [0-9a-f]+ contains "
                      "corrupt or unsupported version number: 5\\.")))
        << l;
    // The loop above would also pass with no lines to look at. This makes sure that there was at
    // least one warning.
    EXPECT_FALSE(r.err.empty());
    // Abbreviation tables do not carry the unit's version, so they are displayed without a warning
    // even though the units that use them are refused.
    r = bv({"-Wa", file});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("    DW_AT value: 0     DW_FORM value: 0\n"), std::string::npos);
  }

  TEST_F(Dwarf, SelectionByNamesAndLetters)
  {
    assemble("forms", forms_s);
    // Unknown names: the rest of the list is quoted; the others still count.
    run_result_t r = bv({"--dwarf=info,bogus,abbrev", "forms.o"});
    EXPECT_EQ(r.status, 0);
    // Just the first line is compared, because the version 5 unit and the surplus markers in
    // forms.o add warnings of their own later.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
              "binview: Warning: Unrecognized debug option 'bogus,abbrev'\n");
    EXPECT_NE(r.out.find("Contents of the .debug_info section:"), std::string::npos);
    // abbrev is part of the text quoted in the warning and is selected all the same: reading goes
    // on after the next comma.
    EXPECT_NE(r.out.find("Contents of the .debug_abbrev section:"), std::string::npos);
    // Names are prefixes followed by a comma or the end.
    r = bv({"--dwarf=inf,abbrev,", "forms.o"});
    // Here the whole error output can be compared, since the info section is not selected and its
    // units add nothing. The comma at the end brings no second warning for an empty name.
    EXPECT_EQ(r.err, "binview: Warning: Unrecognized debug option 'inf,abbrev,'\n");
    EXPECT_NE(r.out.find("Contents of the .debug_abbrev section:"), std::string::npos);
    EXPECT_EQ(r.out.find("Contents of the .debug_info section:"), std::string::npos);
    // Letters: an unknown one quotes the whole argument.
    r = bv({"-Wiq", "forms.o"});
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
              "binview: Warning: Unrecognized debug option 'iq'\n");
    // The i before the unknown letter stays in force. The text in the warning leaves out the W,
    // which belongs to the option itself.
    EXPECT_NE(r.out.find("Contents of the .debug_info section:"), std::string::npos);
    // -W alone selects everything; a short last string line is padded.
    r = bv({"-W", "forms.o"});
    EXPECT_NE(r.out.find("Contents of the .debug_info section:"), std::string::npos);
    EXPECT_NE(r.out.find("Contents of the .debug_abbrev section:"), std::string::npos);
    // The section holds 12 bytes, three groups of four. The blank space of the fourth group is
    // kept so that the text column stays aligned, and the zero bytes show as dots.
    EXPECT_NE(r.out.find("Contents of the .debug_str section:\n\n"
                         "  0x00000000 78787878 78006865 6c6c6f00          "
                         "xxxxx.hello.\n\n"),
              std::string::npos)
      << r.out;
  }

  // -------------------------------------------------- package indexes

  const char package_v1_s[] = R"(
  .section .debug_info.dwo,"",@progbits,unique,1
  .long 2f - 1f
1:
  .short 4
  .long 0
  .byte 8
  .uleb128 1
  .string "first"
  .byte 0
2:
  .section .debug_abbrev.dwo,"",@progbits,unique,1
  .uleb128 1, 0x11
  .byte 0
  .uleb128 0x03, 0x08, 0, 0, 0
  .section .debug_info.dwo,"",@progbits,unique,2
  .long 2f - 1f
1:
  .short 4
  .long 0
  .byte 8
  .uleb128 1
  .string "second"
  .byte 0
2:
  .section .debug_abbrev.dwo,"",@progbits,unique,2
  .uleb128 1, 0x24
  .byte 0
  .uleb128 0x03, 0x08, 0, 0, 0
  .section .debug_cu_index,"",@progbits
  .long 1, 0, 2, 4
  .quad 0, 0x1111111111111111, 0, 0x2222222222222222
  .long 0, 0, 0, 3
  .long 4, 5, 0, 6, 7, 0
)";

  // The index has 4 slots, of which 0 and 2 have signature 0 and are unused. Slot 1 has pool
  // position 0 and slot 3 has position 3. The pool is 4, 5, 0, 6, 7, 0, where a zero ends a list,
  // so the slots name sections 4 5 and 6 7. Both units use abbreviation number 1 with different
  // tags, so taking the wrong set would change the output.
  TEST_F(Dwarf, PackageIndexVersion1)
  {
    assemble("pkg1", package_v1_s);
    run_result_t r = bv({"--dwarf=info,cu_index", "pkg1.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Each unit is decoded with the abbreviations of its own set.
    EXPECT_NE(r.out.find(" <0><b>: Abbrev Number: 1 (DW_TAG_compile_unit)\n"
                         "    <c>   DW_AT_name        : first\t\n"),
              std::string::npos)
      << r.out;
    EXPECT_NE(r.out.find(" <0><b>: Abbrev Number: 1 (DW_TAG_base_type)\n"
                         "    <c>   DW_AT_name        : second\t\n"),
              std::string::npos)
      << r.out;
    // Slot numbers are printed as they are in the table, so the unused slots leave gaps: 1 and 3.
    EXPECT_NE(r.out.find("Contents of the .debug_cu_index section:\n\n"
                         "  Version:                 1\n"
                         "  Number of used entries:  2\n"
                         "  Number of slots:         4\n\n"
                         "  [  1] Signature:  0x1111111111111111  Sections:  4 5\n"
                         "  [  3] Signature:  0x2222222222222222  Sections:  6 7\n\n"),
              std::string::npos)
      << r.out;
    // The abbreviation sections each show their own table.
    r = bv({"--dwarf=abbrev", "pkg1.o"});
    EXPECT_NE(r.out.find("DW_TAG_compile_unit"), std::string::npos);
    EXPECT_NE(r.out.find("DW_TAG_base_type"), std::string::npos);

    // The index is not carried over to the next input.
    assemble("plain", R"(
  .section .debug_info.dwo,"",@progbits
  .long 2f - 1f
1:
  .short 4
  .long 0
  .byte 8
  .uleb128 1
  .string "plain"
  .byte 0
2:
  .section .debug_abbrev.dwo,"",@progbits
  .uleb128 1, 0x11
  .byte 0
  .uleb128 0x03, 0x08, 0, 0, 0
)");
    // plain.o uses the same abbreviation number with its own table. A set left over from pkg1.o
    // would decode the DIE with another file's section.
    r = bv({"-Wi", "pkg1.o", "plain.o"});
    EXPECT_NE(r.out.find(" <0><b>: Abbrev Number: 1 (DW_TAG_compile_unit)\n"
                         "    <c>   DW_AT_name        : plain\t\n"),
              std::string::npos)
      << r.out;

    // A pool list running off the section.
    assemble("cut", "  .section .debug_cu_index,\"\",@progbits\n"
                    "  .long 1, 0, 1, 1\n  .quad 5\n  .long 0\n  .long 4\n");
    r = bv({"--dwarf=cu_index", "cut.o"});
    // The one slot points at pool position 0, which holds a 4, and the section ends there without
    // the closing zero. The list is refused and not read past the end.
    EXPECT_EQ(r.err, "binview: Warning: Section .debug_cu_index too small for "
                     "shndx pool\n");
  }

  // Version 2 replaces the lists of section numbers with offsets and sizes inside shared sections.
  // The slot's row number counts from 1, and 0 means unused, so slot 1 uses the first row. The
  // columns are headed by section numbers: 1, 3 and 4 print as info, abbrev and line.
  TEST_F(Dwarf, PackageIndexVersion2)
  {
    assemble("pkg2", R"(
  .section .debug_info.dwo,"",@progbits
  .long 2f - 1f
1:
  .short 4
  .long 0
  .byte 8
  .uleb128 1
  .string "v2unit"
  .byte 0
2:
  .section .debug_abbrev.dwo,"",@progbits
  .zero 0x40
  .uleb128 1, 0x24
  .byte 0
  .uleb128 0x03, 0x08, 0, 0, 0
  .section .debug_cu_index,"",@progbits
  .long 2, 3, 1, 2
  .quad 0, 0x3333333333333333
  .long 0, 1
  .long 1, 3, 4
  .long 0, 0x40, 0x80
  .long 0x13, 8, 8
)");
    run_result_t r = bv({"--dwarf=info,cu_index", "pkg2.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The tables print decimal numbers: 0x40 is shown as 64, 0x80 as 128 and the size 0x13 as 19.
    // Below the unit header the same contributions are shown in hex.
    EXPECT_NE(r.out.find("Contents of the .debug_cu_index section:\n\n"
                         "  Version:                 2\n"
                         "  Number of columns:       3\n"
                         "  Number of used entries:  1\n"
                         "  Number of slots:         2\n\n"
                         "  Offset table\n"
                         "  slot  dwo_id                 info   abbrev     line\n"
                         "  [  1] 0x3333333333333333        0       64      128\n\n"
                         "  Size table\n"
                         "  slot  dwo_id                 info   abbrev     line\n"
                         "  [  1] 0x3333333333333333       19        8        8\n\n"),
              std::string::npos)
      << r.out;
    // The unit finds its set: contributions and the abbreviations at 0x40.
    EXPECT_NE(r.out.find("   Pointer Size:  8\n"
                         "   Section contributions:\n"
                         "    .debug_abbrev.dwo:       0x40  0x8\n"
                         "    .debug_line.dwo:         0x80  0x8\n"
                         "    .debug_loc.dwo:          0x0  0x0\n"
                         "    .debug_str_offsets.dwo:  0x0  0x0\n"
                         " <0><b>: Abbrev Number: 1 (DW_TAG_base_type)\n"
                         "    <c>   DW_AT_name        : v2unit\t\n"),
              std::string::npos)
      << r.out;

    // Type-unit index: the signature heading; an unknown version.
    assemble("tu", "  .section .debug_tu_index,\"\",@progbits\n"
                   "  .long 2, 1, 1, 1\n  .quad 0x44\n  .long 1\n  .long 2\n"
                   "  .long 0\n  .long 0x20\n"
                   "  .section .debug_cu_index,\"\",@progbits\n"
                   "  .long 7, 0, 0, 0\n");
    r = bv({"--dwarf=cu_index", "tu.o"});
    // The single name cu_index shows the type-unit index too. Its signature is a type signature
    // and no dwo_id, so the heading differs, and section number 2 gives the types column.
    EXPECT_NE(r.out.find("  slot  signature             types\n"
                         "  [  0] 0x44        0\n"),
              std::string::npos)
      << r.out;
    // The four header words are printed before the version is judged, so they can be seen even for
    // a version whose tables are not understood.
    EXPECT_NE(r.out.find("  Version:                 7\n  Number of columns:       0\n"
                         "  Number of used entries:  0\n  Number of slots:         0\n\n"
                         "  Unsupported version\n\n"),
              std::string::npos)
      << r.out;
  }

  TEST_F(Dwarf, SymbolIndex)
  {
    // Version 7: two CUs, one TU, an address, and three symbols.
    assemble("gi", R"(
  .section .gdb_index,"",@progbits
  .long 7, 24, 56, 80, 100, 132
  .quad 0, 0x40, 0x40, 0x20
  .quad 0, 0x1d, 0x1234
  .quad 0x1000, 0x1010
  .long 1
  .long 0, 0
  .long 0, 14
  .long 5, 22
  .long 9, 0x7ffffff0
  .string "main"
  .string "var"
  .string "func"
  .long 1, 0x30000000
  .long 2, 0x20000001, 0xb0000002
)");
    // The header words are offsets of the parts: CUs at 24, TUs at 56, addresses at 80, symbols at
    // 100 and the pool at 132. In the pool the strings take 14 bytes, so main's vector is at 14
    // and var's at 22. When the data above changes, these numbers must follow.
    run_result_t r = bv({"--dwarf=gdb_index", "gi.o"});
    // CU ranges print with their last byte, so 0 with length 0x40 ends at 0x3f. In a vector word
    // the low bits are the unit, bits 28 to 30 the kind and bit 31 says static. 0xb0000002 is a
    // static function in unit 2; there are two CUs, so this is the first type unit, T0. Symbol
    // slot 0 holds two zeros and is left out.
    EXPECT_EQ(r.out.substr(r.out.find("Contents")),
              "Contents of the .gdb_index section:\n"
              "Version 7\n\n"
              "CU table:\n"
              "[  0] 0x0 - 0x3f\n"
              "[  1] 0x40 - 0x5f\n\n"
              "TU table:\n"
              "[  0] 0x0 0x1d 0000000000001234 \n\n"
              "Address table:\n"
              "0000000000001000 0000000000001010 1\n\n"
              "Symbol table:\n"
              "[  1] main: 0 [global function]\n"
              "[  2] var:\n\t1 [global variable]\n\tT0 [static function]\n");
    // The third symbol's vector offset lies far outside the section. The symbol is dropped with a
    // warning, and the two before it are still printed.
    EXPECT_EQ(r.err, "binview: Warning: Invalid CU vector offset 7ffffff0 in "
                     "the .gdb_index section.\n");

    assemble("g3", "  .section .gdb_index,\"\",@progbits\n"
                   "  .long 3, 24, 24, 24, 24, 24\n");
    r = bv({"--dwarf=gdb_index", "g3.o"});
    // The warnings add up: an old index has the shortcomings of each version after it as well, so
    // version 3 gets all four. The tables are empty, with every offset equal to the header's size
    // of 24.
    EXPECT_EQ(r.err, "binview: Warning: The address table data in version 3 may be wrong.\n"
                     "binview: Warning: Version 4 does not support case insensitive lookups.\n"
                     "binview: Warning: Version 5 does not include inlined functions.\n"
                     "binview: Warning: Version 6 does not include symbol attributes.\n");
  }

  // ---------------------------------------------- location expressions

  TEST(DwarfExpressions, Operations)
  {
    // No input file has been opened in this test, so the byte order and the register names are
    // both set by hand before decoding.
    byte_get = byte_get_little_endian;
    init_dwarf_regnames_x86_64();
    struct
    {
      // The raw expression; its size is passed as the limit, so the decoder may not read beyond
      // the vector. The last two cases lack operand bytes: 01 02 for a four-byte constant gives
      // 0x0201 = 513, and an address with no bytes left gives 0.
      std::vector<unsigned char> bytes;
      // The version of the unit. A value of -1 stands for an expression in frame information,
      // where DW_OP_call_ref has no unit to refer to; the decoder says so and stops.
      int version;
      // The exact text expected on standard output, including the trailing blank that some
      // operations print.
      const char *text;
      // The expected return value: 1 if the expression used DW_OP_fbreg, directly or inside a
      // nested one. The callers use it for the note about a missing frame base.
      int frame_base;
    } cases[] = {
      {{0x91, 0x7c}, 4, "DW_OP_fbreg: -4", 1},
      {{0x30, 0x4f, 0x9f}, 4, "DW_OP_lit0; DW_OP_lit31; DW_OP_stack_value", 0},
      // A user-defined operation ends the expression.
      {{0x30, 0xe7, 0x31}, 4, "DW_OP_lit0; (User defined location op)", 0},
      {{0x01, 0x31}, 4, "(Unknown location op)", 0},
      {{0x57, 0x77, 0x10}, 4, "DW_OP_reg7 (rsp); DW_OP_breg7 (rsp): 16", 0},
      {{0x92, 0x06, 0x7f, 0x90, 0x03}, 4,
       "DW_OP_bregx: 6 (rbp) -1; DW_OP_regx: 3 (rbx)", 0},
      {{0x0b, 0xfe, 0xff, 0x0e, 1, 0, 0, 0, 2, 0, 0, 0}, 4,
       "DW_OP_const2s: -2; DW_OP_const8u: 1 2", 0},
      // A nested expression passes DW_OP_fbreg on.
      {{0xf3, 0x02, 0x91, 0x08, 0x9f}, 4,
       "DW_OP_GNU_entry_value: (DW_OP_fbreg: 8); DW_OP_stack_value", 1},
      {{0x98, 0x10, 0x00}, 4, "DW_OP_call2: <0x110>", 0},
      {{0x9a, 1, 2, 3, 4, 0x30}, -1, "(DW_OP_call_ref in frame info)", 0},
      {{0x9d, 0x20, 0x08}, 4, "DW_OP_bit_piece: size: 32 offset: 8 ", 0},
      {{0x9e, 0x02, 0xaa, 0xbb}, 4, "DW_OP_implicit_value 2 byte block: aa bb ", 0},
      {{0xf7, 0x00, 0xf9, 0x05}, 4,
       "DW_OP_GNU_convert <0x0>; DW_OP_GNU_reinterpret <0x105>", 0},
      {{0xe0}, 4, "DW_OP_GNU_push_tls_address or DW_OP_HP_unknown", 0},
      // Operands cut by the end are read from what is left.
      {{0x0c, 0x01, 0x02}, 4, "DW_OP_const4u: 513", 0},
      {{0x03}, 4, "DW_OP_addr: 0", 0},
    };
    for (const auto &c : cases)
    {
      // The decoder prints directly to standard output and returns just the flag, so the text has
      // to be captured around the call.
      testing::internal::CaptureStdout();
      // The address size is 8, the offset size 4 and the unit offset 0x100. References inside the
      // unit are printed with that offset added: 0x10 becomes <0x110> and 5 becomes <0x105>. The 0
      // of DW_OP_GNU_convert means no type and stays <0x0>.
      int fb = decode_location_expression(c.bytes.data(), 8, 4, c.version,
                                          c.bytes.size(), 0x100, NULL);
      EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text);
      EXPECT_EQ(fb, c.frame_base) << c.text;
    }
  }

  // A unit with 4-byte addresses: a subprogram without a frame base, two
  // variables sharing a location list, a list with a base address entry
  // and an empty range, and a range list referenced twice.
  const char lists_s[] = R"(
  .section .debug_abbrev,"",@progbits
  .uleb128 1, 0x11
  .byte 1
  .uleb128 0x11, 0x01, 0x55, 0x17, 0, 0
  .uleb128 2, 0x2e
  .byte 1
  .uleb128 0x55, 0x17, 0, 0
  .uleb128 3, 0x34
  .byte 0
  .uleb128 0x02, 0x17, 0, 0
  .uleb128 4, 0x34
  .byte 0
  .uleb128 0x02, 0x18, 0, 0
  .uleb128 0
  .section .debug_info,"",@progbits
  .long 9f - 1f
1:
  .short 4
  .long 0
  .byte 4
  .uleb128 1
  .long 0x2000
  .long 0
  .uleb128 2
  .long 0
  .uleb128 3
  .long 0
  .uleb128 3
  .long 0
  .uleb128 3
  .long .Lsecond
  .uleb128 4
  .uleb128 2
  .byte 0x91, 0x7c
  .byte 0
  .byte 0
9:
  .section .debug_loc,"",@progbits
  .long 0x10, 0x20
  .short 1
  .byte 0x50
  .long 0
  .long 0
.Lsecond:
  .long 0xffffffff, 0x1000
  .long 0x4, 0x4
  .short 2
  .byte 0x91, 0x7c
  .long 0, 0
  .section .debug_ranges,"",@progbits
  .long 0x10, 0x18
  .long 0xffffffff, 0x3000
  .long 0x8, 0x8
  .long 0, 0
)";

  TEST_F(Dwarf, LocationAndRangeLists)
  {
    // This object has 4-byte addresses although it is assembled for a 64-bit target, so the width
    // of the printed columns has to come from the unit and not from the file.
    assemble("lists", lists_s);
    run_result_t r = bv({"--dwarf=info,loc,Ranges", "lists.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The expression is decoded from 0x7c as -4. Neither the unit nor the subprogram has a frame
    // base, which is why the note follows.
    EXPECT_NE(r.out.find("DW_AT_location    : 2 byte block: 91 7c \t"
                         "(DW_OP_fbreg: -4) [without DW_AT_frame_base]\n"),
              std::string::npos)
      << r.out;
    std::string loc = r.out.substr(r.out.find("Contents of the .debug_loc"));
    // The unit's base 0x2000 is added to the first entry, giving 2010 and 2020. The entry is 11
    // bytes long, so its end marker is at b and the second list at 13. There the base entry sets
    // 0x1000, and 4 becomes 1004. Two variables share the list at 0, which is nevertheless printed
    // once.
    EXPECT_EQ(loc.substr(0, loc.find("Contents of the .debug_ranges")),
              "Contents of the .debug_loc section:\n\n"
              "    Offset   Begin    End      Expression\n"
              "    00000000 00002010 00002020 (DW_OP_reg0 (rax))\n"
              "    0000000b <End of list>\n"
              "    00000013 ffffffff 00001000 (base address)\n"
              "    0000001b 00001004 00001004 (DW_OP_fbreg: -4) "
              "[without DW_AT_frame_base] (start == end)\n"
              "    00000027 <End of list>\n\n");
    // The unit's list and the subprogram's: the same offset, shown twice.
    EXPECT_NE(r.out.find("Contents of the .debug_ranges section:\n\n"
                         "    Offset   Begin    End\n"
                         "    00000000 00002010 00002018 \n"
                         "    00000000 ffffffff 00003000 (base address)\n"
                         "    00000000 00003008 00003008 (start == end)\n"
                         "    00000000 <End of list>\n"
                         "    00000000 00002010 00002018 \n"),
              std::string::npos)
      << r.out;
    // An empty range and a shared list are legal, so neither may cause a warning.
    EXPECT_EQ(r.err, "");
    // With the checks, the second reference is left out.
    r = bv({"--dwarf=Ranges", "--dwarf-check", "lists.o"});
    // The offset column repeats the start of the list on each of its lines, unlike the location
    // display, which gives the place of the entry. The base entry 0x3000 turns 8 into 3008.
    EXPECT_EQ(r.out.substr(r.out.find("Contents")),
              "Contents of the .debug_ranges section:\n\n"
              "    Offset   Begin    End\n"
              "    00000000 00002010 00002018 \n"
              "    00000000 ffffffff 00003000 (base address)\n"
              "    00000000 00003008 00003008 (start == end)\n"
              "    00000000 <End of list>\n\n");
  }

  // Optimised, its variables live in lists.
  const char lists_source[] =
    "int printf(const char *, ...);\n"
    "struct s { int a; long b; };\n"
    "static int helper(int x, struct s *p)\n"
    "{ int y = x * 3; if (p) y += p->a; printf(\"%d\\n\", y); return y + 1; }\n"
    "int work(int n, struct s *p)\n"
    "{ int t = 0; for (int i = 0; i < n; i++) t += helper(i, p); return t; }\n"
    "int main(int argc, char **argv)\n"
    "{ struct s v = {argc, 2}; return work(argc, &v); }\n";

  TEST_F(Dwarf, GccListsAndSplitTables)
  {
    compile("o2", lists_source, {"-gdwarf-4", "-O2"});
    run_result_t r = bv({"--dwarf=loc,Ranges", "o2.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The object is 64-bit, so offsets keep eight digits while the addresses take sixteen.
    EXPECT_TRUE(std::regex_search(
      r.out, std::regex("    Offset   Begin    End      Expression\n"
                        "    [0-9a-f]{8} [0-9a-f]{16} [0-9a-f]{16} \\(DW_OP_")))
      << r.out;
    EXPECT_NE(r.out.find("<End of list>\n"), std::string::npos);
    // Every list offset is shown once.
    std::set<std::string> starts;
    std::smatch m;
    // Cuts off the range lists, whose lines repeat the offset of their list and would be counted
    // as duplicates below.
    std::string rest = r.out.substr(0, r.out.find(".debug_ranges"));
    // A named object and not a temporary, since the iterators below refer to the regex and to rest
    // for as long as the loop runs.
    std::regex entry("\n    ([0-9a-f]{8}) ");
    // Location lines carry the offset of their own entry, so a number seen twice means that a list
    // was printed again. insert reports this by a false second member.
    for (auto it = std::sregex_iterator(rest.begin(), rest.end(), entry);
         it != std::sregex_iterator(); ++it)
      EXPECT_TRUE(starts.insert((*it)[1]).second) << (*it)[1];

    // Split DWARF: address indexes and the address table.
    compile("sp", lists_source, {"-gdwarf-4", "-O2", "-gsplit-dwarf"});
    r = bv({"--dwarf=loc", "sp.dwo"});
    // In the .dwo file the addresses are indexes into a table, printed in square brackets. The end
    // may be a plain length or another index, depending on the kind of entry, so the pattern takes
    // both.
    EXPECT_TRUE(std::regex_search(
      r.out, std::regex("Contents of the \\.debug_loc\\.dwo section:\n\n"
                        "    Offset   Begin    End      Expression\n"
                        "    [0-9a-f]{8} +\\[[0-9]+\\] ([0-9a-f]{8} |"
                        " +\\[[0-9]+\\] )\\(DW_OP")))
      << r.out;
    // The address table is in the .o file and not in the .dwo, because its entries need relocation
    // by the linker.
    r = bv({"--dwarf=addr", "sp.o"});
    EXPECT_TRUE(std::regex_search(
      r.out, std::regex("Contents of the \\.debug_addr section:\n\n"
                        "  For compilation unit at offset 0x0:\n"
                        "\tIndex\tAddress\n"
                        "\t0:\t[0-9a-f]{16} \n\t1:\t")))
      << r.out;

    // i386 register names.
    compile("m32", lists_source, {"-gdwarf-4", "-O2", "-m32"});
    r = bv({"--dwarf=loc", "m32.o"});
    // One matching line is enough. It has eight-digit addresses and a register name from the i386
    // set, so both must have been chosen from the file.
    EXPECT_TRUE(std::regex_search(
      r.out, std::regex("    [0-9a-f]{8} [0-9a-f]{8} [0-9a-f]{8} \\(.*"
                        "\\((eax|ebx|ecx|edx|esi|edi|ebp|esp)\\)")))
      << r.out;
  }

  // --------------------------------------------------- line programs

  // Version 3 with a 40-character file name; version 4 with three
  // operations per instruction.
  const char lines_s[] = R"(
  .section .debug_line,"",@progbits
  .long 9f - 1f
1:
  .short 3
  .long 3f - 2f
2:
  .byte 1, 1, -5, 14, 13
  .byte 0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1
  .byte 0
  .string "aaaaaaaaaabbbbbbbbbbccccccccccdddddddd.c"
  .uleb128 0, 0, 0
  .byte 0
3:
  .byte 0, 9, 2
  .quad 0
  .byte 0x4b
  .byte 1
  .byte 4, 0
  .byte 1
  .byte 4, 7
  .byte 0x4b
  .byte 0, 1, 1
9:
  .long 9f - 1f
1:
  .short 4
  .long 3f - 2f
2:
  .byte 1, 3, 1, -5, 14, 13
  .byte 0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1
  .string "dir"
  .byte 0
  .string "m.c"
  .uleb128 1, 0, 0
  .byte 0
3:
  .byte 8
  .byte 1
9:
)";

  // The two hand-made programs are shown raw and then decoded, so the same bytes check both the
  // printing of single operations and the rows that result from them.
  TEST_F(Dwarf, LinePrograms)
  {
    assemble("lines", lines_s);
    run_result_t r = bv({"--dwarf=rawline", "lines.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("  Line Base:                   -5\n"
                         "  Line Range:                  14\n"
                         "  Opcode Base:                 13\n\n"
                         " Opcodes:\n"
                         "  Opcode 1 has 0 args\n"),
              std::string::npos)
      << r.out;
    // The file table starts at 0x1c, after 15 bytes of fixed header, 12 opcode lengths and the
    // zero of the empty directory table. Opcode 0x4b is 75, and 75 - 13 = 62. The address advances
    // by 62 / 14 = 4 and the line by 62 % 14 - 5 = 1.
    EXPECT_NE(r.out.find("\n The Directory Table is empty.\n\n"
                         " The File Name Table (offset 0x1c):\n"
                         "  Entry\tDir\tTime\tSize\tName\n"
                         "  1\t0\t0\t0\taaaaaaaaaabbbbbbbbbbccccccccccdddddddd.c\n\n"
                         " Line Number Statements:\n"
                         "  [0x00000049]  Extended opcode 2: set Address to 0x0\n"
                         "  [0x00000054]  Special opcode 62: advance Address by 4 "
                         "to 0x4 and Line by 1 to 2\n"
                         "  [0x00000055]  Copy\n"
                         "  [0x00000056]  Set File Name to entry 0 in the File "
                         "Name Table\n"),
              std::string::npos)
      << r.out;
    EXPECT_NE(r.out.find("  Extended opcode 1: End of Sequence\n\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("  Maximum Ops per Instruction: 3\n"), std::string::npos);
    EXPECT_NE(r.out.find(" The Directory Table (offset 0x7b):\n  1\tdir\n"),
              std::string::npos)
      << r.out;
    // Opcode 8 advances like special opcode 255: (255 - 13) / 14 = 17 operations. With 3
    // operations per instruction that makes 5 instructions and operation 2 within the next,
    // printed as 0x5[2].
    EXPECT_NE(r.out.find("]  Advance PC by constant 17 to 0x5[2]\n"),
              std::string::npos)
      << r.out;

    // Decoded: file names cut to 35 characters; rows naming no file of
    // the table say so.
    r = bv({"--dwarf=decodedline", "lines.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The name has 40 characters, so the first five are cut and the end stays readable. File
    // register values start at 1 while the message counts entries from 0, so register 0 is
    // reported as -1 and 7 as 6. The special opcode and the copy each give a row, hence the two
    // equal lines.
    EXPECT_NE(r.out.find("Decoded dump of debug contents of section .debug_line:\n\n"
                         "CU: aaaaaaaaaabbbbbbbbbbccccccccccdddddddd.c:\n"
                         "File name                            Line number    "
                         "Starting address\n"
                         "aaaaabbbbbbbbbbccccccccccdddddddd.c            2"
                         "                 0x4\n"
                         "aaaaabbbbbbbbbbccccccccccdddddddd.c            2"
                         "                 0x4\n\n\n"
                         " [Use file table entry -1]\n"
                         "<unknown>                                      2"
                         "                 0x4\n\n\n"
                         " [Use file table entry 6]\n"
                         "<unknown>                                      3"
                         "                 0x8\n\n"),
              std::string::npos)
      << r.out;
    // The heading joins directory 1 and the file name, while the rows show the name alone. The
    // line is still 1, since the constant advance changes the address and leaves the line as it
    // was.
    EXPECT_NE(r.out.find("CU: dir/m.c:\n"
                         "File name                            Line number    "
                         "Starting address\n"
                         "m.c                                            1"
                         "                 0x5[2]\n\n"),
              std::string::npos)
      << r.out;
  }

  TEST_F(Dwarf, LineProgramsFromGccAndBadHeaders)
  {
    compile("o2", c_source, {"-gdwarf-4", "-O2"});
    run_result_t r = bv({"-WL", "o2.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The line number is right-aligned, ending in column 48: 4 characters of name, 42 blanks and
    // two places. Address 0 prints without 0x, which is why the pattern ends in a bare 0.
    EXPECT_TRUE(std::regex_search(
      r.out, std::regex("CU: .*/o2\\.c:\nFile name                            "
                        "Line number    Starting address\n"
                        "o2\\.c {42}[ 0-9][0-9] {19}0\n")))
      << r.out;

    // Line range 0 is refused like a bad version; the decoded dump still
    // runs when both are asked for.
    const char *bad = R"(
  .section .debug_line,"",@progbits
  .long 9f - 1f
1:
  .short %d
  .long 0
  .byte 1, 1, -5, %d, 1
  .byte 0, 0
  .byte 0x20
9:
)";
    char text[300];
    // The first number is the version and the second the line range. This object has a sound
    // range, so the version alone must cause the refusal.
    snprintf(text, sizeof text, bad, 5, 14);
    assemble("v5", text);
    // Version 3 is accepted, so the range of 0 is what counts. The opcode base of 1 makes the byte
    // 0x20 a special opcode, whose decoding divides by the range.
    snprintf(text, sizeof text, bad, 3, 0);
    assemble("r0", text);
    r = bv({"-WlL", "v5.o"});
    EXPECT_EQ(r.status, 0);
    // The raw and the decoded display each read the header and each complain, so the same warning
    // is expected twice.
    EXPECT_EQ(r.err, "binview: Warning: Only DWARF version 2, 3 and 4 line info "
                     "is currently supported.\n"
                     "binview: Warning: Only DWARF version 2, 3 and 4 line info "
                     "is currently supported.\n");
    r = bv({"-WlL", "r0.o"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "binview: Warning: Invalid line range of 0 in the line "
                     "info.\n"
                     "binview: Warning: Invalid line range of 0 in the line "
                     "info.\n");
    // The decoded display prints its heading before it looks at the header, so the heading is
    // there even for a program that is refused.
    EXPECT_NE(r.out.find("Decoded dump of debug contents"), std::string::npos);
  }

  // ---------------------------------------------------- call frames

  TEST_F(Dwarf, FramesOfTheCLibrary)
  {
    // A real library gives frames in numbers no hand-made input would have. The path is that of
    // one family of systems, so the test is skipped elsewhere.
    const char *libc = "/usr/lib/x86_64-linux-gnu/libc.so.6";
    if (!file_exists(libc))
      GTEST_SKIP() << "no C library";
    run_result_t r = bv({"-Wf", libc});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The factors are applied before printing: the return address is saved at slot 1, and 1 * -8
    // gives cfa-8. The augmentation byte 1b is the pointer encoding of the FDEs, the one worked
    // out in the EncodedValues test.
    EXPECT_NE(r.out.find("Contents of the .eh_frame section:\n\n"
                         "00000000 0000000000000014 00000000 CIE\n"
                         "  Version:               1\n"
                         "  Augmentation:          \"zR\"\n"
                         "  Code alignment factor: 1\n"
                         "  Data alignment factor: -8\n"
                         "  Return address column: 16\n"
                         "  Augmentation data:     1b\n\n"
                         "  DW_CFA_def_cfa: r7 (rsp) ofs 8\n"
                         "  DW_CFA_offset: r16 (rip) at cfa-8\n"),
              std::string::npos)
      << r.out.substr(0, 2000);
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\n[0-9a-f]{8} ZERO terminator\n\n")));
    EXPECT_NE(r.out.find("  DW_CFA_remember_state\n"), std::string::npos);
    // Pointers relative to the section reach the code.
    EXPECT_TRUE(std::regex_search(
      r.out, std::regex("\n00000018 [0-9a-f]{16} 0000001c FDE cie=00000000 "
                        "pc=0000000000[0-9a-f]{6}\\.\\.")));

    r = bv({"-WF", libc});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The interpreted form puts the header on one line and prints a table. c-8 means saved at CFA
    // - 8, and the return address column is headed ra and not by its register name.
    EXPECT_NE(r.out.find("00000000 0000000000000014 00000000 CIE \"zR\" cf=1 "
                         "df=-8 ra=16\n"
                         "   LOC           CFA      ra      \n"
                         "0000000000000000 rsp+8    c-8   \n"),
              std::string::npos)
      << r.out.substr(0, 2000);
    // u marks a register without a rule so far. The column for rbx is there from the first row on,
    // so the columns must be known before the rows are printed.
    EXPECT_TRUE(std::regex_search(
      r.out, std::regex("\n   LOC           CFA      rbx   ra      \n"
                        "[0-9a-f]{16} rsp\\+8    u     c-8   \n")));

    // The C++ library's frames (personality and LSDA pointers) read
    // cleanly too.
    const char *libstdcxx = "/usr/lib/x86_64-linux-gnu/libstdc++.so.6";
    // Checked if present, without skipping, because the checks on the C library above have already
    // been made.
    if (file_exists(libstdcxx))
      for (const char *form : {"-Wf", "-WF"})
      {
        r = bv({form, libstdcxx});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "") << form;
        // Exceptional personality and LSDA data read at the wrong length would shift the
        // instructions behind them, and stray register numbers would give this message.
        EXPECT_EQ(r.out.find("bad register"), std::string::npos) << form;
      }
  }

  // i386 frames: remembered rules come back, a second restore has none,
  // register 200 is past the register table.
  const char frames_s[] = R"(
  .section .debug_frame,"",@progbits
  .long 1f - 0f
0:
  .long 0xffffffff
  .byte 1
  .string ""
  .uleb128 1
  .sleb128 -4
  .byte 8
  .byte 0x0c, 4, 4
  .byte 0x88, 1
1:
  .long 3f - 2f
2:
  .long 0
  .long 0x1000
  .long 0x40
  .byte 0x41
  .byte 0x0a
  .byte 0x83, 2
  .byte 0x85, 3
  .byte 0x42
  .byte 0x0b
  .byte 0x41
  .byte 0x0b
  .byte 0x05, 0xc8, 0x01, 1
  .byte 0, 0
3:
  .long 0
)";

  TEST_F(Dwarf, FrameRulesAndBadRegisters)
  {
    // Built with gcc -m32 directly and not through assemble, whose objects are x86-64: the
    // register names and the table's column width have to be those of i386.
    dir.write("fr.s", frames_s);
    run_result_t r = korvo::testing::run_program(
      "/usr/bin/gcc", {"-m32", "-c", dir.file("fr.s"), "-o", dir.file("fr.o")});
    ASSERT_EQ(r.status, 0) << r.err;
    r = bv({"-WF", "fr.o"});
    ASSERT_EQ(r.status, 0);
    // A row is printed when the location moves on, with the rules set up to then. ebx and ebp are
    // set at 1001, so that row shows c-8 and c-12, and the restore brings u back for 1003. The
    // second restore finds nothing saved and leaves the rules alone. Register 200 is reported,
    // gets no column, and the table goes on.
    EXPECT_EQ(r.out.substr(r.out.find("Contents")),
              "Contents of the .debug_frame section:\n\n"
              "00000000 0000000e ffffffff CIE \"\" cf=1 df=-4 ra=8\n"
              "   LOC   CFA      ra      \n"
              "00000000 esp+4    c-4   \n\n"
              "00000012 0000001c 00000000 FDE cie=00000000 pc=00001000..00001040\n"
              "   LOC   CFA      ebx   ebp   ra      \n"
              "00001000 esp+4    u     u     c-4   \n"
              "00001001 esp+4    c-8   c-12  c-4   \n"
              "00001003 esp+4    u     u     c-4   \n"
              "Mismatched DW_CFA_restore_state\n"
              "  DW_CFA_offset_extended: bad register: r200 at cfa-4\n"
              "00001004 esp+4    u     u     c-4   \n\n"
              "00000032 ZERO terminator\n\n");
    r = bv({"-Wf", "fr.o"});
    // The raw display lists the instructions with their factors applied: 2 * -4 gives cfa-8 and 3
    // * -4 gives cfa-12. The location is the one piece of state that it follows.
    EXPECT_NE(r.out.find("00000012 0000001c 00000000 FDE cie=00000000 pc=00001000..00001040\n"
                         "  DW_CFA_advance_loc: 1 to 00001001\n"
                         "  DW_CFA_remember_state\n"
                         "  DW_CFA_offset: r3 (ebx) at cfa-8\n"
                         "  DW_CFA_offset: r5 (ebp) at cfa-12\n"
                         "  DW_CFA_advance_loc: 2 to 00001003\n"
                         "  DW_CFA_restore_state\n"
                         "  DW_CFA_advance_loc: 1 to 00001004\n"
                         "  DW_CFA_restore_state\n"
                         "  DW_CFA_offset_extended: bad register: r200 at cfa-4\n"
                         "  DW_CFA_nop\n"),
              std::string::npos)
      << r.out;
    // The raw form does not keep saved states, so it cannot notice that the second restore has no
    // partner.
    EXPECT_EQ(r.out.find("Mismatched"), std::string::npos);
  }

  // x86-64 frames: an early-return epilogue between remember_state and
  // restore_state, and the return address's CIE rule shown until the
  // entry's own.
  const char frames64_s[] = R"(
  .section .debug_frame,"",@progbits
  .long 1f - 0f
0:
  .long 0xffffffff
  .byte 1
  .string ""
  .uleb128 1
  .sleb128 -8
  .byte 16
  .byte 0x0c, 7, 8
  .byte 0x90, 1
1:
  .long 3f - 2f
2:
  .long 0
  .quad 0x1000
  .quad 0x40
  .byte 0x41, 0x0e, 16, 0x86, 2
  .byte 0x0a
  .byte 0x41, 0x0e, 8, 0xc6
  .byte 0x41, 0x0b
  .byte 0x41, 0x90, 3
  .byte 0, 0, 0
3:
)";

  TEST_F(Dwarf, RestoredStateBringsBackTheCfa)
  {
    assemble("fr64", frames64_s);
    run_result_t r = bv({"-WF", "fr64.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    // At 1002 the epilogue has set the CFA back to rsp+8 and dropped rbp. The restore at that
    // point brings back both rbp's rule and the CFA offset 16 for 1003. The last row has the
    // return address at 3 * -8 = c-24, while the rows before it show c-8 from the CIE.
    EXPECT_NE(r.out.find("   LOC           CFA      rbp   ra      \n"
                         "0000000000001000 rsp+8    u     c-8   \n"
                         "0000000000001001 rsp+16   c-16  c-8   \n"
                         "0000000000001002 rsp+8    u     c-8   \n"
                         "0000000000001003 rsp+16   c-16  c-8   \n"
                         "0000000000001004 rsp+16   c-16  c-24  \n"),
              std::string::npos)
      << r.out;
  }

  // The rows that the raw instructions of `raw` (binview -wf output) give,
  // one line per row: location, CFA and the rules set so far, in the
  // table's cell forms.
  std::vector<std::string> rows_from_instructions(const std::string &raw)
  {
    // What one row of the table depends on. Copying the whole structure is what saves and restores
    // a state, so the CFA travels along with the register rules.
    struct state
    {
      std::string cfa_reg;
      long cfa_offset = 0;
      // Sorted by register name. The table reader builds its rows from the same kind of map, so
      // the order agrees although the columns of the table follow register numbers.
      std::map<std::string, std::string> rules;
    };
    std::vector<std::string> rows;
    // cie keeps the state after the CIE's own instructions. Each FDE starts from a copy of it, and
    // DW_CFA_restore looks up rules in it.
    state cie, now;
    // A stack, as remember and restore may be nested. It is emptied at the start of each FDE.
    std::vector<state> saved;
    // ra is the number of the return address column, kept as text so that it can be compared with
    // the captured digits.
    std::string ra, loc;
    bool in_fde = false, in_cie = false;
    std::smatch m;
    auto emit = [&]() {
      // A negative offset brings its own sign from to_string, so the plus is added for the others:
      // esp+4 as in the table.
      std::string row = loc + " " + now.cfa_reg + (now.cfa_offset < 0 ? "" : "+")
                        + std::to_string(now.cfa_offset);
      // Registers without a rule are left out, because the table has a column for them in some
      // entries and none in others.
      for (const auto &rule : now.rules)
        if (rule.second != "u")
          row += " " + rule.first + "=" + rule.second;
      rows.push_back(row);
    };
    // The added newline ensures an empty line at the end, which is what closes the last FDE and
    // gives its final row.
    for (const std::string &line : lines(raw + "\n"))
    {
      const std::string reg = "r\\d+ \\((\\w+)\\)";
      // The heading of a CIE ends in these four characters. An FDE line has cie= in the middle and
      // does not match.
      if (line.size() > 4 && line.compare(line.size() - 4, 4, " CIE") == 0)
      {
        in_cie = true;
        now = state();
      }
      else if (std::regex_search(line, m, std::regex("Return address column: (\\d+)")))
        ra = m[1];
      else if (std::regex_search(line, m, std::regex("FDE cie=\\w+ pc=(\\w+)\\.\\.")))
      {
        // Two FDEs may follow each other without an empty line. The pending row of the first has
        // to be put out before its state is overwritten.
        if (in_fde)
          emit();
        in_fde = true;
        now = cie;
        saved.clear();
        loc = m[1];
      }
      else if (line.empty() && in_fde)
      {
        // The end of the entry gives the last row, for which no further advance comes. The flag is
        // cleared so that more empty lines do not repeat it.
        emit();
        in_fde = false;
      }
      else if (line.empty() && in_cie && !now.cfa_reg.empty())
      {
        cie = now;
        in_cie = false;
      }
      else if (std::regex_search(line, m, std::regex("DW_CFA_def_cfa: " + reg + " ofs (-?\\d+)")))
      {
        now.cfa_reg = m[1];
        now.cfa_offset = std::stol(m[2]);
      }
      else if (std::regex_search(line, m, std::regex("DW_CFA_def_cfa_offset: (-?\\d+)")))
        now.cfa_offset = std::stol(m[1]);
      else if (std::regex_search(line, m, std::regex("DW_CFA_def_cfa_register: " + reg)))
        now.cfa_reg = m[1];
      else if (std::regex_search(line, m, std::regex("DW_CFA_offset: r(\\d+) \\((\\w+)\\) at cfa(-?\\d+)")))
        now.rules[m[1] == ra ? "ra" : std::string(m[2])] = "c" + std::string(m[3]);
      else if (std::regex_search(line, m, std::regex("DW_CFA_restore: " + reg)))
      {
        auto it = cie.rules.find(m[1]);
        // Restoring means going back to the CIE's rule, and a register that the CIE says nothing
        // about becomes u.
        now.rules[m[1]] = it == cie.rules.end() ? "u" : it->second;
      }
      else if (line == "  DW_CFA_remember_state")
        saved.push_back(now);
      else if (line == "  DW_CFA_restore_state" && !saved.empty())
      {
        // The current location is kept outside the state, so restoring changes the rules and
        // leaves the address where it is.
        now = saved.back();
        saved.pop_back();
      }
      else if (std::regex_search(line, m, std::regex("DW_CFA_advance_loc\\d?: \\d+ to (\\w+)")))
      {
        // The rules collected so far belong to the location being left, so the row is put out
        // before loc changes. Swapping the two would shift each row by one advance.
        if (in_fde)
          emit();
        loc = m[1];
      }
    }
    return rows;
  }

  // The same rows read from the table of binview -wF, in the same form
  // (columns still without a rule of their own are left out).
  std::vector<std::string> rows_from_table(const std::string &table)
  {
    // heads holds the column names of the latest table. The columns differ between entries, so a
    // cell can be named just through the heading line above it.
    std::vector<std::string> rows, heads;
    bool in_fde = false;
    for (const std::string &line : lines(table))
    {
      std::istringstream in(line);
      std::vector<std::string> words;
      for (std::string w; in >> w;)
        words.push_back(w);
      // Rows count inside FDEs alone. The CIE has a table of its own, which the instruction reader
      // does not turn into rows either.
      if (line.find(" FDE cie=") != std::string::npos)
        in_fde = true;
      else if (line.empty())
        in_fde = false;
      else if (in_fde && words.size() >= 2 && words[0] == "LOC")
        heads = words;
      else if (in_fde && words.size() == heads.size())
      {
        std::map<std::string, std::string> rules;
        // Starts at 2, behind the location and the CFA, which go into the row without a name.
        for (size_t i = 2; i < words.size(); ++i)
          if (words[i] != "u")
            rules[heads[i]] = words[i];
        std::string row = words[0] + " " + words[1];
        for (const auto &rule : rules)
          row += " " + rule.first + "=" + rule.second;
        rows.push_back(row);
      }
    }
    return rows;
  }

  TEST_F(Dwarf, FrameTableFollowsTheInstructions)
  {
    // Early returns make gcc remember and restore the state around each
    // epilogue.
    compile("early",
            "int g(int);\n"
            "int f(int *p, int n)\n{\n  if (!p)\n    return -1;\n"
            "  int s = 0;\n  for (int i = 0; i < n; i++)\n"
            "    s += g(p[i]) * i;\n  if (s == 7)\n    return g(s);\n"
            "  return s + n;\n}\n",
            {"-m32", "-O2", "-g", "-fno-asynchronous-unwind-tables"});
    run_result_t raw = bv({"--dwarf=frames", "early.o"});
    run_result_t table = bv({"--dwarf=frames-interp", "early.o"});
    ASSERT_EQ(raw.status, 0) << raw.err;
    ASSERT_EQ(table.status, 0) << table.err;
    // If the compiler stopped producing this instruction the comparison would still pass, but
    // without trying the case the test is for.
    ASSERT_NE(raw.out.find("DW_CFA_restore_state"), std::string::npos);
    std::vector<std::string> want = rows_from_instructions(raw.out);
    std::vector<std::string> got = rows_from_table(table.out);
    // Two empty lists would be equal, so a change of output format that both readers miss must not
    // count as a success.
    ASSERT_GT(want.size(), 10u);
    EXPECT_EQ(got, want);
  }

  TEST(DwarfFrames, ColumnsWithoutRegisterTable)
  {
    byte_get = byte_get_little_endian;
    eh_addr_size = 4;
    // The register table is global and shared with the other tests in this process, so it is kept
    // here and put back at the end.
    const char *const *names = dwarf_regnames;
    unsigned int count = dwarf_regnames_count;
    // Without names the display has to judge a register by its number alone, and print the plain r
    // form.
    dwarf_regnames = NULL;
    dwarf_regnames_count = 0;
    // Register numbers are in groups of seven bits: ff 07 is 127 + 7 * 128 = 1023, and 88 27 is 8
    // + 39 * 128 = 5000. The offset 1 times the data factor -4 gives cfa-4. The FDE's length of 20
    // covers three words and 8 instruction bytes.
    std::vector<unsigned char> bytes = {
      // CIE: version 1, code factor 1, data factor -4, return column 8.
      12, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 1, 0, 1, 0x7c, 8, 0x0c, 4, 4,
      // FDE: register 1023 gets a column, register 5000 does not.
      20, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0x10, 0, 0, 0,
      0x07, 0xff, 0x07, 0x11, 0x88, 0x27, 0x01, 0x00};
    dwarf_section sec = {};
    sec.name = ".debug_frame";
    sec.start = bytes.data();
    sec.size = bytes.size();
    // This switch is global as well. 0 asks for the instruction list, whose lines are what the
    // check looks for.
    do_debug_frames_interp = 0;
    testing::internal::CaptureStdout();
    display_debug_frames(&sec, NULL);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("  DW_CFA_undefined: r1023\n"
                       "  DW_CFA_offset_extended_sf: bad register: r5000 at cfa-4\n"
                       "  DW_CFA_nop\n"),
              std::string::npos)
      << out;
    // Reached even if the check above fails, since EXPECT does not leave the function as ASSERT
    // would. An ASSERT before this line would leave the table empty for later tests.
    dwarf_regnames = names;
    dwarf_regnames_count = count;
  }

  // ----------------------------------------- name, range and macro tables

  TEST_F(Dwarf, NameAndRangeTables)
  {
    // Address size 4: the first tuple 16 bytes into the set; a second set
    // with segment size 2 ends the display.
    assemble("ar", R"(
  .section .debug_aranges,"",@progbits
  .long 1f - 0f
0:
  .short 2
  .long 0
  .byte 4, 0
  .long 0
  .long 0x1000, 0x20
  .long 0, 0
1:
  .long 3f - 2f
2:
  .short 2
  .long 0
  .byte 4, 2
  .long 0, 0, 0
3:
  .section .debug_pubnames,"",@progbits
  .long 1f - 0f
0:
  .short 4
  .long 0, 0
  .long 0
1:
  .long 3f - 2f
2:
  .short 2
  .long 0, 0x40
  .long 0x1d
  .string "main"
  .long 0
3:
)");
    // The same object is given twice to show which warnings are repeated for a second input and
    // which are not.
    run_result_t r = bv({"--dwarf=aranges,pubnames", "ar.o", "ar.o"});
    ASSERT_EQ(r.status, 0);
    // The first heading has the name at position 1, so a search from 10 on finds the second one,
    // and the cut leaves the output of the first input.
    std::string first = r.out.substr(0, r.out.find("ar.o", 10));
    // The header ends 12 bytes into the set, but tuples are aligned to their own size of 8, so the
    // first is at 16 and the four bytes between are skipped. In the second set 4 + 2 = 6 is no
    // power of two, so nothing is printed after its header.
    EXPECT_NE(first.find("Contents of the .debug_aranges section:\n\n"
                         "  Length:                   28\n"
                         "  Version:                  2\n"
                         "  Offset into .debug_info:  0x0\n"
                         "  Pointer Size:             4\n"
                         "  Segment Size:             0\n\n"
                         "    Address    Length\n"
                         "    00001000 00000020 \n"
                         "    00000000 00000000 \n"
                         "  Length:                   20\n"
                         "  Version:                  2\n"
                         "  Offset into .debug_info:  0x0\n"
                         "  Pointer Size:             4\n"
                         "  Segment Size:             2\n\n"),
              std::string::npos)
      << r.out;
    // The version 4 set in front is passed over by its length, and the next set is still
    // displayed. Its length is 2 + 8 + 4 + 5 + 4 = 23.
    EXPECT_NE(first.find("Contents of the .debug_pubnames section:\n\n"
                         "  Length:                              23\n"
                         "  Version:                             2\n"
                         "  Offset into .debug_info section:     0x0\n"
                         "  Size of area in .debug_info section: 64\n\n"
                         "    Offset\tName\n"
                         "    1d    \tmain\n\n"),
              std::string::npos)
      << r.out;
    // The version warning comes once in the whole run.
    EXPECT_EQ(r.err, "binview: Warning: Pointer size + Segment size is not a "
                     "power of two.\n"
                     "binview: Warning: Only DWARF 2 and 3 pubnames are "
                     "currently supported\n"
                     "binview: Warning: Pointer size + Segment size is not a "
                     "power of two.\n");
  }

  TEST_F(Dwarf, MacroTables)
  {
    compile("g3", lists_source, {"-gdwarf-4", "-g3"});
    run_result_t r = bv({"-Wm", "g3.o"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Offset size 4 tells that the 32-bit format is in use. The line table offset matters because
    // file numbers are turned into names through it.
    EXPECT_NE(r.out.find("Contents of the .debug_macro section:\n\n"
                         "  Offset:                      0x0\n"
                         "  Version:                     4\n"
                         "  Offset size:                 4\n"
                         "  Offset into .debug_line:     0x0\n\n"),
              std::string::npos)
      << r.out.substr(0, 2000);
    // Macro entries name a file by number. The path in the output shows that the number was looked
    // up in the line table.
    EXPECT_TRUE(std::regex_search(
      r.out, std::regex(" DW_MACRO_GNU_start_file - lineno: 0 filenum: 1 "
                        "filename: /.*/g3\\.c\n")))
      << r.out.substr(0, 2000);
    EXPECT_TRUE(std::regex_search(
      r.out, std::regex(" DW_MACRO_GNU_define_indirect - lineno : 0 macro : "
                        "__STDC__ 1\n")));

    // Strict DWARF 4 has no .debug_macro, which was then an extension, so gcc falls back to the
    // older .debug_macinfo.
    compile("g3s", lists_source, {"-gdwarf-4", "-g3", "-gstrict-dwarf"});
    r = bv({"-Wm", "g3s.o"});
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Contents of the .debug_macinfo section:\n\n"),
              std::string::npos);
    // The older section has no reference to a line table, so the file number is printed without a
    // name.
    EXPECT_NE(r.out.find(" DW_MACINFO_start_file - lineno: 0 filenum: 1\n"),
              std::string::npos);
    EXPECT_NE(r.out.find(" DW_MACINFO_define - lineno : 0 macro : __STDC__ 1\n"),
              std::string::npos);

    // Hand-made: a define, a start file of directory 0, an unknown opcode.
    assemble("mac", R"(
  .section .debug_macinfo,"",@progbits
  .byte 1
  .uleb128 5
  .string "ANSWER 42"
  .byte 0
  .section .debug_line,"",@progbits
  .long 9f - 1f
1:
  .short 2
  .long 9f - 2f
2:
  .byte 1, 1, -5, 14, 4
  .byte 0, 1, 1
  .byte 0
  .string "m.c"
  .uleb128 0, 0, 0
  .byte 0
9:
  .section .debug_macro,"",@progbits
  .short 4
  .byte 2
  .long 0
  .byte 3
  .uleb128 0, 1
  .byte 4
  .byte 0x42
  .byte 0
)");
    r = bv({"-Wm", "mac.o"});
    EXPECT_NE(r.out.find("Contents of the .debug_macinfo section:\n\n"
                         " DW_MACINFO_define - lineno : 5 macro : ANSWER 42\n"),
              std::string::npos)
      << r.out;
    // The flags byte 2 announces the line table offset that follows it. File 1 has directory 0,
    // the compilation directory, so the name is printed with no directory in front.
    EXPECT_NE(r.out.find(" DW_MACRO_GNU_start_file - lineno: 0 filenum: 1 "
                         "filename: m.c\n"
                         " DW_MACRO_GNU_end_file\n"),
              std::string::npos)
      << r.out;
    // The length of an unknown operation's operands cannot be known, so the section is given up at
    // this byte. What came before it has been printed.
    EXPECT_EQ(r.err, "binview: Error:  Unknown macro opcode 42 seen\n");
  }

  TEST_F(Dwarf, BigEndianLinesAndFrames)
  {
    std::string clang = korvo::testing::bin_path("clang");
    if (!file_exists(clang))
      GTEST_SKIP() << "clang is not part of this build";
    dir.write("be.c", lists_source);
    // Compiled in the scratch directory, so the line table names "be.c"
    // wherever the tree lies.
    korvo::testing::run_options_t in_dir;
    // Sets the working directory for the compiler alone; binview is started through bv as in the
    // other tests.
    in_dir.cwd = dir.path();
    run_result_t r = korvo::testing::run_program(
      clang, {"--target=powerpc-linux-gnu", "-gdwarf-4", "-O2", "-c",
              "be.c", "-o", "be.o"}, "", in_dir);
    ASSERT_EQ(r.status, 0) << r.err;
    r = bv({"-WlL", "be.o"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("  DWARF Version:               4\n"), std::string::npos);
    // PowerPC instructions are four bytes long. The advances in the line program are counted in
    // this unit, so the addresses checked below are multiples of 4.
    EXPECT_NE(r.out.find("  Minimum Instruction Length:  4\n"), std::string::npos);
    EXPECT_NE(r.out.find("  Line Range:                  14\n"
                         "  Opcode Base:                 13\n"),
              std::string::npos)
      << r.out;
    // The address has to end in 0, 4, 8 or c. One matching line will do, and the numbers in front
    // are left open because they depend on the compiler's code.
    EXPECT_TRUE(std::regex_search(
      r.out, std::regex("Special opcode [0-9]+: advance Address by [0-9]*[048] "
                        "to 0x[0-9a-f]*[048c] and Line by")));
    EXPECT_TRUE(std::regex_search(
      r.out, std::regex("CU: (.*/)?be\\.c:\nFile name  +Line number    "
                        "Starting address\nbe\\.c +[0-9]+ +(0|0x[0-9a-f]+)\n")))
      << r.out;
    r = bv({"-Wf", "be.o"});
    EXPECT_EQ(r.err, "");
    // The length 0x10 and the header fields are read in big-endian order. Code factor 4 is the
    // instruction size, and data factor -4 is the size of a saved register.
    EXPECT_NE(r.out.find("00000000 00000010 00000000 CIE\n"
                         "  Version:               1\n"
                         "  Augmentation:          \"zR\"\n"
                         "  Code alignment factor: 4\n"
                         "  Data alignment factor: -4\n"
                         "  Return address column: 65\n"),
              std::string::npos)
      << r.out;
    // The address ranges have eight digits, as the target is 32-bit. That an advance and a new CFA
    // offset come first shows that the encoded pointers before them were read at their right
    // length.
    EXPECT_TRUE(std::regex_search(
      r.out, std::regex("FDE cie=00000000 pc=[0-9a-f]{8}\\.\\.[0-9a-f]{8}\n"
                        "  DW_CFA_advance_loc: [0-9]+ to [0-9a-f]{8}\n"
                        "  DW_CFA_def_cfa_offset: [0-9]+\n")))
      << r.out;
  }
}
