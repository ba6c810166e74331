// The DWARF readers: the relocation cursor, the unit and DIE reader with
// its tables, and the line reader with its cache, on objects of the host
// compiler (-gdwarf-4) and on hand-made sections.

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "dwarf_reader.h"
#include "elf-builder.h"
#include "korvo-run.h"
#include "link_helpers.h"
#include "dwarf_bytes.h"

namespace
{

using namespace varn;
using varn_test::Dwarf_bytes;
using korvo::testing::run_program;
using Result = korvo::testing::run_result_t;

korvo::testing::TempDir&
temp_dir()
{
  static korvo::testing::TempDir dir("varn-dwarf");
  return dir;
}

// The object built from DESCRIPTION, its sections read.
Relobj*
build_object(const std::string& name, const std::string& description)
{
  std::string path = temp_dir().file(name);
  EXPECT_TRUE(korvo_test::write_elf_object(path, description));
  Object* o = varn_test::object_of(path);
  EXPECT_NE(nullptr, o);
  if (o == NULL)
    return NULL;
  Read_symbols_data sd;
  o->read_symbols(&sd);
  return static_cast<Relobj*>(o);
}

// The object gcc makes of SOURCE with FLAGS.
Relobj*
compile(const std::string& name, const std::string& source,
	const std::vector<std::string>& flags)
{
  std::string src = temp_dir().write(name + ".c", source);
  std::string obj = temp_dir().file(name + ".o");
  std::vector<std::string> args = {"-c", "-O0", "-fno-pic",
				   "-fno-asynchronous-unwind-tables"};
  args.insert(args.end(), flags.begin(), flags.end());
  args.push_back(name + ".c");
  args.push_back("-o");
  args.push_back(obj);
  korvo::testing::run_options_t o;
  o.cwd = temp_dir().path();
  Result r = run_program("/usr/bin/gcc", args, "", o);
  EXPECT_EQ(0, r.status) << r.err;
  Object* object = varn_test::object_of(obj);
  EXPECT_NE(nullptr, object);
  if (object == NULL)
    return NULL;
  Read_symbols_data sd;
  object->read_symbols(&sd);
  return static_cast<Relobj*>(object);
}

unsigned int
index_of(Object* obj, const std::string& name)
{
  for (unsigned int i = 1; i < obj->shnum(); ++i)
    if (obj->section_name(i) == name)
      return i;
  ADD_FAILURE() << name;
  return 0;
}

// ---------------------------------------------------------------------
// Line reader.

const char* const lines_source =
  "int g;\n"                       // 1
  "\n"                             // 2
  "int one(int x)\n"               // 3
  "{\n"                            // 4
  "  return x + 1;\n"              // 5
  "}\n"                            // 6
  "\n"                             // 7
  "int two(int x)\n"               // 8
  "{\n"                            // 9
  "  g = x;\n"                     // 10
  "  return one(x) * 2;\n"         // 11
  "}\n";                           // 12

// The host compiler's version 4 line table (with its operations-per-
// instruction byte) maps each function of its own section to its lines.
TEST(Dwarf_line, HostObjectVersion4)
{
  IN_LINK(({}), {
    Relobj* o = compile("lines", lines_source,
			{"-gdwarf-4", "-ffunction-sections"});
    ASSERT_NE(nullptr, o);
    unsigned int one = index_of(o, ".text.one");
    unsigned int two = index_of(o, ".text.two");
    Sized_dwarf_line_info<64, false> all(o);
    EXPECT_EQ("lines.c:4", all.addr2line(one, 0, NULL));
    EXPECT_EQ("lines.c:9", all.addr2line(two, 0, NULL));
    // Line 11's call lies after line 10's store.
    std::string last = all.addr2line(two, o->section_size(two) - 2, NULL);
    EXPECT_EQ("lines.c:12", last);
    EXPECT_EQ("", all.addr2line(two, o->section_size(two) + 16, NULL));

    // A reader of one section keeps only that section's rows.
    Sized_dwarf_line_info<64, false> only_one(o, one);
    EXPECT_EQ("lines.c:4", only_one.addr2line(one, 0, NULL));
    EXPECT_EQ("", only_one.addr2line(two, 0, NULL));
    delete o;
  });
}

// A version 5 table (the host compiler's plain -g) is warned about once,
// naming the object, and answers nothing.
TEST(Dwarf_line, Version5Skipped)
{
  IN_LINK(({}), {
    Relobj* o = compile("v5", lines_source, {"-g", "-gdwarf-5"});
    ASSERT_NE(nullptr, o);
    varn_test::Stderr_capture err;
    Sized_dwarf_line_info<64, false> info(o);
    EXPECT_EQ("", info.addr2line(index_of(o, ".text"), 0, NULL));
    // Another reader of the object (each diagnostic builds one) is
    // quiet.
    Sized_dwarf_line_info<64, false> again(o);
    std::string text = err.text();
    EXPECT_EQ(1, varn_test::count_of(text, "DWARF version 5 is not supported"))
      << text;
    EXPECT_NE(std::string::npos, text.find("v5.o")) << text;
    delete o;
  });
}

// Line-program opcodes of a hand-made table.
struct Line_program
{
  explicit Line_program(bool big_endian = false, unsigned int address_size = 8)
    : b(big_endian), address_size(address_size)
  { }

  Dwarf_bytes b;
  unsigned int address_size;

  Line_program&
  set_address(uint64_t a)
  {
    this->b.u8(0).uleb(this->address_size + 1).u8(2)
      .fixed(a, this->address_size);
    return *this;
  }

  Line_program&
  advance_line(int64_t n)
  {
    this->b.u8(3).sleb(n);
    return *this;
  }

  Line_program&
  advance_pc(uint64_t n)
  {
    this->b.u8(2).uleb(n);
    return *this;
  }

  Line_program&
  set_file(uint64_t n)
  {
    this->b.u8(4).uleb(n);
    return *this;
  }

  Line_program&
  copy()
  {
    this->b.u8(1);
    return *this;
  }

  Line_program&
  end_sequence()
  {
    this->b.u8(0).uleb(1).u8(1);
    return *this;
  }
};

// A line-table unit of VERSION with the directory "dir" and the files
// a.c (in dir), b.c (no directory) and c.c (directory index 9, outside
// the table), followed by PROGRAM; LINE_RANGE may be spoiled.
Dwarf_bytes
line_unit(int version, const Dwarf_bytes& program, int line_range = 14,
	  bool big_endian = false)
{
  Dwarf_bytes header(big_endian);
  header.u8(1);				// minimum instruction length
  if (version >= 4)
    header.u8(1);			// operations per instruction
  header.u8(1).u8(static_cast<uint8_t>(-5)).u8(line_range).u8(13);
  const uint8_t lengths[] = {0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1};
  for (uint8_t l : lengths)
    header.u8(l);
  header.str("dir").u8(0);
  header.str("a.c").uleb(1).uleb(0).uleb(0);
  header.str("b.c").uleb(0).uleb(0).uleb(0);
  header.str("c.c").uleb(9).uleb(0).uleb(0);
  header.u8(0);

  Dwarf_bytes unit(big_endian);
  unit.u32(2 + 4 + header.size() + program.size()).u16(version)
    .u32(header.size()).append(header).append(program);
  return unit;
}

Dwarf_bytes
sample_program(bool big_endian = false, unsigned int address_size = 8)
{
  Line_program p(big_endian, address_size);
  // 0x100 line 10; 0x104 lines 48 then 47; 0x108 b.c:50; end 0x10c.
  p.set_address(0x100).advance_line(9).copy()
    .advance_pc(4).advance_line(38).copy().advance_line(-1).copy()
    .advance_pc(4).set_file(2).advance_line(3).copy()
    .advance_pc(4).end_sequence();
  // 0x10c c.c:100; 0x114 file 0; 0x118 file 7 (no such file); end 0x11c.
  p.set_address(0x10c).set_file(3).advance_line(99).copy()
    .advance_pc(8).set_file(0).copy()
    .advance_pc(4).set_file(7).copy()
    .advance_pc(4).end_sequence();
  // 0x200 a.c:1; end 0x210.
  p.set_address(0x200).copy().advance_pc(0x10).end_sequence();
  return p.b;
}

// The object header of a 32-bit big-endian object a back end takes.
const char* const big32 = "class 32\ndata msb\nmachine 20\n";

Relobj*
line_object(const std::string& name, const Dwarf_bytes& line,
	    bool big_endian = false)
{
  return build_object(name,
		      std::string(big_endian ? big32 : "") +
		      "section .text progbits flags=ax size=0x400 hex=00\n"
		      "section .debug_line progbits hex=" + line.hex() + "\n");
}

class Dwarf_line_version : public ::testing::TestWithParam<int>
{ };

// Rows, gaps, sequence ends and file tables of versions 2 to 4 (the
// version 4 header has one byte more).
TEST_P(Dwarf_line_version, Lookups)
{
  int version = GetParam();
  IN_LINK(({}), {
    Relobj* o = line_object("line" + std::to_string(version) + ".o",
			    line_unit(version, sample_program()));
    ASSERT_NE(nullptr, o);
    Sized_dwarf_line_info<64, false> info(o);
    struct Case
    {
      off_t offset;
      const char* want;
    };
    // Without relocations rows are keyed by no section: the asked
    // section does not matter.
    const Case cases[] = {
      {0xff, ""},			// below the first row
      {0x100, "dir/a.c:10"},
      {0x102, "dir/a.c:10"},
      {0x104, "dir/a.c:47"},		// the row given last
      {0x108, "b.c:50"},
      {0x10c, "c.c:100"},		// end marker skipped, next sequence
      {0x114, "(unknown):100"},		// file 0: no name, no directory
      {0x118, ""},			// file outside the table
      {0x11c, ""},			// only an end marker
      {0x150, ""},			// between two sequences
      {0x205, "dir/a.c:1"},
      {0x210, ""},			// the last row ends a sequence
      {0x300, ""},			// past the last row
    };
    for (const Case& c : cases)
      {
	EXPECT_EQ(c.want, info.addr2line(1, c.offset, NULL))
	  << std::hex << c.offset;
	EXPECT_EQ(c.want, info.addr2line(7, c.offset, NULL));
      }
    std::vector<std::string> others;
    EXPECT_EQ("dir/a.c:47", info.addr2line(1, 0x104, &others));
    EXPECT_EQ(std::vector<std::string>{"dir/a.c:48"}, others);
    delete o;
  });
}

INSTANTIATE_TEST_SUITE_P(Versions, Dwarf_line_version,
			 ::testing::Values(2, 3, 4));

// A 32-bit big-endian object reads its table in its own byte order.
TEST(Dwarf_line, BigEndian32)
{
  IN_LINK(({}), {
    Relobj* o = line_object("be.o", line_unit(4, sample_program(true, 4), 14,
					      true),
			    true);
    ASSERT_NE(nullptr, o);
    Sized_dwarf_line_info<32, true> info(o);
    EXPECT_EQ("dir/a.c:10", info.addr2line(1, 0x100, NULL));
    EXPECT_EQ("dir/a.c:47", info.addr2line(1, 0x104, NULL));
    EXPECT_EQ("c.c:100", info.addr2line(1, 0x10c, NULL));
    EXPECT_EQ("", info.addr2line(1, 0x150, NULL));
    delete o;
  });
}

// Malformed tables answer nothing for the whole object, never reading
// past the data or dividing by zero.
TEST(Dwarf_line, MalformedTablesAnswerNothing)
{
  IN_LINK(({}), {
    std::vector<std::pair<std::string, Dwarf_bytes> > cases;
    cases.push_back({"line range 0", line_unit(4, sample_program(), 0)});
    Dwarf_bytes long_unit = line_unit(4, sample_program());
    long_unit.patch(0, long_unit.size(), 4);
    cases.push_back({"unit past the section", long_unit});
    Dwarf_bytes cut = line_unit(4, sample_program());
    cut.b.resize(cut.size() - 14);
    cut.patch(0, cut.size() - 4, 4);
    cases.push_back({"operand past the unit", cut});
    Dwarf_bytes tables = line_unit(4, Dwarf_bytes());
    tables.b.resize(tables.size() - 3);
    tables.patch(0, tables.size() - 4, 4);
    cases.push_back({"file table past the unit", tables});
    Dwarf_bytes header(false);
    header.u32(3).u16(4).u8(0);
    cases.push_back({"header past the unit", header});
    int n = 0;
    for (auto& c : cases)
      {
	Relobj* o = line_object("bad" + std::to_string(n++) + ".o", c.second);
	ASSERT_NE(nullptr, o);
	Sized_dwarf_line_info<64, false> info(o);
	EXPECT_EQ("", info.addr2line(1, 0x100, NULL)) << c.first;
	EXPECT_EQ("", info.addr2line(1, 0x205, NULL)) << c.first;
	delete o;
      }
  });
}

// A version 5 unit is skipped; a version 4 unit after it still answers.
TEST(Dwarf_line, UnsupportedUnitSkipped)
{
  IN_LINK(({}), {
    Dwarf_bytes both = line_unit(5, sample_program());
    both.append(line_unit(4, sample_program()));
    Relobj* o = line_object("mixed.o", both);
    ASSERT_NE(nullptr, o);
    varn_test::Stderr_capture err;
    Sized_dwarf_line_info<64, false> info(o);
    EXPECT_EQ("dir/a.c:10", info.addr2line(1, 0x100, NULL));
    EXPECT_EQ(1, varn_test::count_of(err.text(),
				     "mixed.o: .debug_line: DWARF version 5"));
    delete o;
  });
}

// A ".zdebug_line" is inflated and read like a plain one; one that is
// still compressed (no header the object layer inflates) is skipped with a
// warning, never parsed.
TEST(Dwarf_line, CompressedSections)
{
  IN_LINK(({}), {
    Dwarf_bytes plain = line_unit(4, sample_program());
    uLongf packed_size = compressBound(plain.size());
    std::vector<Bytef> packed(packed_size);
    ASSERT_EQ(Z_OK, compress(packed.data(), &packed_size, plain.b.data(),
			     plain.size()));
    Dwarf_bytes zdebug(true);
    zdebug.str("ZLIB");
    zdebug.b.pop_back();
    zdebug.u64(plain.size());
    zdebug.b.insert(zdebug.b.end(), packed.begin(),
		    packed.begin() + packed_size);
    const std::string text = "section .text progbits flags=ax hex=00\n";
    Relobj* z = build_object("z.o", text + "section .zdebug_line progbits hex="
			     + zdebug.hex() + "\n");
    ASSERT_NE(nullptr, z);
    Sized_dwarf_line_info<64, false> inflated(z);
    EXPECT_EQ("dir/a.c:47", inflated.addr2line(1, 0x104, NULL));

    Relobj* raw = build_object("raw.o", text + "section .zdebug_line "
			       "progbits hex=" + plain.hex() + "\n");
    ASSERT_NE(nullptr, raw);
    varn_test::Stderr_capture err;
    Sized_dwarf_line_info<64, false> skipped(raw);
    EXPECT_EQ("", skipped.addr2line(1, 0x104, NULL));
    EXPECT_EQ(1, varn_test::count_of(err.text(), "raw.o: section "
				     ".zdebug_line is compressed and cannot "
				     "be read"));
    delete z;
    delete raw;
  });
}

// In a relocatable object the set-address operands are placed by their
// relocations, and rows are kept per section; an operand without one
// spoils the whole object.
TEST(Dwarf_line, RelocatedAddresses)
{
  IN_LINK(({}), {
    Line_program p;
    p.set_address(0).advance_line(4).copy().advance_pc(6).end_sequence();
    Dwarf_bytes unit = line_unit(4, p.b);
    // The operand follows the three-byte extended-opcode prefix.
    size_t operand = unit.size() - p.b.size() + 3;
    std::string sections =
      "section .text progbits flags=ax size=0x40 hex=00\n"
      "section .text.b progbits flags=ax size=0x40 hex=00\n"
      "section .debug_line progbits hex=" + unit.hex() + "\n"
      "symbol tb type=section section=.text.b\n";
    Relobj* o = build_object("rel.o", sections + "reloc .debug_line "
			     + std::to_string(operand) + " tb 1 0x10\n");
    ASSERT_NE(nullptr, o);
    unsigned int tb = index_of(o, ".text.b");
    Sized_dwarf_line_info<64, false> info(o);
    EXPECT_EQ("dir/a.c:5", info.addr2line(tb, 0x10, NULL));
    EXPECT_EQ("dir/a.c:5", info.addr2line(tb, 0x15, NULL));
    EXPECT_EQ("", info.addr2line(tb, 0x16, NULL));
    EXPECT_EQ("", info.addr2line(index_of(o, ".text"), 0x10, NULL));

    // The relocation placed elsewhere: the operand has none.
    Relobj* bad = build_object("norel.o", sections + "reloc .debug_line "
			       + std::to_string(operand + 1) + " tb 1 0\n");
    ASSERT_NE(nullptr, bad);
    Sized_dwarf_line_info<64, false> none(bad);
    EXPECT_EQ("", none.addr2line(tb, 0x10, NULL));
    delete o;
    delete bad;
  });
}

// The cache keeps at most its size of readers and evicts the one with
// the lowest score.
TEST(Dwarf_line, CacheEvictsOne)
{
  IN_LINK(({}), {
    Relobj* o = build_object("cache.o",
			     "fill 20\n"
			     "section .debug_line progbits hex="
			     + line_unit(4, sample_program()).hex() + "\n");
    ASSERT_NE(nullptr, o);
    // Section 1 is asked often; sections 2 to 17 once each.
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ("dir/a.c:10",
		Dwarf_line_info::one_pc2src(o, 1, 0x100, 16, NULL));
    for (unsigned int s = 2; s <= 16; ++s)
      Dwarf_line_info::one_pc2src(o, s, 0x100, 16, NULL);
    EXPECT_EQ(16u, Dwarf_line_info::pc2src_cache_size());
    std::vector<std::string> others;
    EXPECT_EQ("dir/a.c:47",
	      Dwarf_line_info::one_pc2src(o, 17, 0x104, 16, &others));
    EXPECT_EQ(1u, others.size());
    EXPECT_EQ(16u, Dwarf_line_info::pc2src_cache_size());
    // Section 2 (lowest score) went; asking it again evicts another.
    Dwarf_line_info::one_pc2src(o, 2, 0x100, 16, NULL);
    EXPECT_EQ(16u, Dwarf_line_info::pc2src_cache_size());
    Dwarf_line_info::one_pc2src(o, 3, 0x100, 0, NULL);
    EXPECT_EQ(0u, Dwarf_line_info::pc2src_cache_size());
    Dwarf_line_info::one_pc2src(o, 3, 0x100, 16, NULL);
    Dwarf_line_info::clear_pc2src_cache();
    EXPECT_EQ(0u, Dwarf_line_info::pc2src_cache_size());
    delete o;
  });
}

// An object without line information answers nothing.
TEST(Dwarf_line, NoLineSection)
{
  IN_LINK(({}), {
    Relobj* o = build_object("none.o",
			     "section .text progbits flags=ax hex=c3\n");
    ASSERT_NE(nullptr, o);
    Sized_dwarf_line_info<64, false> info(o);
    EXPECT_EQ("", info.addr2line(1, 0, NULL));
    delete o;
  });
}

// ---------------------------------------------------------------------
// Relocation cursor.

TEST(Dwarf_reloc_mapper, ForwardLookups)
{
  IN_LINK(({}), {
    Relobj* o = build_object(
	"map.o",
	"section .text progbits flags=ax size=0x40 hex=00\n"
	"section .debug_info progbits hex=00000000000000000000000000000000\n"
	"symbol a value=4 section=.text\n"
	"symbol k value=9 section=abs\n"
	"reloc .debug_info 0 a 1 2\n"
	"reloc .debug_info 8 k 1 0\n"
	"reloc .debug_info 12 a 1 0\n");
    ASSERT_NE(nullptr, o);
    unsigned int info = index_of(o, ".debug_info");
    unsigned int type;
    unsigned int rel = dwarf_find_reloc_section(o, info, &type);
    ASSERT_NE(0u, rel);
    EXPECT_EQ(static_cast<unsigned int>(elfcpp::SHT_RELA), type);
    unsigned int symtab = 0;
    for (unsigned int i = 1; i < o->shnum(); ++i)
      if (o->section_type(i) == elfcpp::SHT_SYMTAB)
	symtab = i;
    section_size_type symtab_size;
    const unsigned char* syms = o->section_contents(symtab, &symtab_size,
						    false);

    std::unique_ptr<Elf_reloc_mapper> m(make_elf_reloc_mapper(o, syms,
							      symtab_size));
    ASSERT_TRUE(m->initialize(rel, type));
    off_t value = 0;
    EXPECT_EQ(0, m->next_offset());
    uint64_t start = m->checkpoint();
    EXPECT_EQ(index_of(o, ".text"), m->get_reloc_target(0, &value));
    EXPECT_EQ(6, value);
    EXPECT_EQ(0u, m->get_reloc_target(4, &value));	// none there
    EXPECT_EQ(0u, m->get_reloc_target(8, &value));	// absolute symbol
    EXPECT_EQ(0u, m->get_reloc_target(0, &value));	// already passed
    m->reset(start);
    EXPECT_NE(0u, m->get_reloc_target(0, &value));

    // A symbol table too short for the relocation's symbol.
    std::unique_ptr<Elf_reloc_mapper> s(make_elf_reloc_mapper(o, syms, 24));
    ASSERT_TRUE(s->initialize(rel, type));
    EXPECT_EQ(0u, s->get_reloc_target(12, &value));
    delete o;
  });
}

// ---------------------------------------------------------------------
// Info reader.

// What a walk saw: per unit, the root DIE's name, its children's names
// (followed by sibling offsets) and a few attributes.
struct Unit_seen
{
  off_t offset;
  off_t length;
  std::string name;
  int64_t language;
  std::vector<std::string> children;
  std::vector<std::string> linkage;
  std::vector<off_t> offsets;
  uint64_t high_pc_uint;
  int64_t high_pc_int;
  std::vector<std::vector<off_t> > ranges;
  unsigned int low_pc_shndx;
};

class Recording_reader : public Dwarf_info_reader
{
 public:
  Recording_reader(Relobj* object, unsigned int shndx,
		   const unsigned char* syms = NULL, off_t syms_size = 0,
		   unsigned int reloc_shndx = 0, unsigned int reloc_type = 0)
    : Dwarf_info_reader(false, object, syms, syms_size, shndx, reloc_shndx,
			reloc_type)
  { }

  std::vector<Unit_seen> units;

 protected:
  void
  visit_compilation_unit(off_t cu_offset, off_t cu_length, Dwarf_die* root)
  {
    Unit_seen u;
    u.offset = cu_offset;
    u.length = cu_length;
    const char* name = root->name();
    u.name = name == NULL ? "(null)" : name;
    u.language = root->int_attribute(elfcpp::DW_AT_language);
    u.high_pc_uint = root->uint_attribute(elfcpp::DW_AT_high_pc);
    u.high_pc_int = root->int_attribute(elfcpp::DW_AT_high_pc);
    u.low_pc_shndx = 0;
    root->address_attribute(elfcpp::DW_AT_low_pc, &u.low_pc_shndx);
    unsigned int ranges_shndx = 0;
    off_t ranges = root->ref_attribute(elfcpp::DW_AT_ranges, &ranges_shndx);
    if (ranges != -1)
      {
	std::unique_ptr<Dwarf_range_list> list(
	    this->read_range_list(ranges_shndx, ranges));
	if (list)
	  for (size_t i = 0; i < list->size(); ++i)
	    u.ranges.push_back({static_cast<off_t>((*list)[i].shndx),
				(*list)[i].start, (*list)[i].end});
      }
    off_t off = root->child_offset();
    while (off != 0)
      {
	Dwarf_die die(this, off, root);
	if (die.tag() == 0)
	  break;
	const char* n = die.name();
	u.children.push_back(n == NULL ? "(null)" : n);
	const char* l = die.linkage_name();
	if (l != NULL)
	  u.linkage.push_back(l);
	u.offsets.push_back(off);
	off = die.sibling_offset();
      }
    this->units.push_back(u);
  }
};

// Unit format: version, address size, 64-bit format.
struct Unit_format
{
  int version;
  unsigned int address_size;
  bool dwarf64;
  bool big_endian;
};

// The abbreviations of the hand-made units.
Dwarf_bytes
sample_abbrevs()
{
  Dwarf_bytes a;
  using namespace elfcpp;
  a.uleb(1).uleb(DW_TAG_compile_unit).u8(1)
    .uleb(DW_AT_name).uleb(DW_FORM_string)
    .uleb(DW_AT_language).uleb(DW_FORM_data1)
    .uleb(DW_AT_high_pc).uleb(DW_FORM_data2)
    .uleb(DW_AT_ranges).uleb(DW_FORM_sec_offset)
    .uleb(0).uleb(0);
  a.uleb(2).uleb(DW_TAG_subprogram).u8(0)
    .uleb(DW_AT_name).uleb(DW_FORM_string)
    .uleb(DW_AT_type).uleb(DW_FORM_ref_addr)
    .uleb(DW_AT_linkage_name).uleb(DW_FORM_string)
    .uleb(0).uleb(0);
  a.uleb(300).uleb(DW_TAG_variable).u8(0)
    .uleb(DW_AT_name).uleb(DW_FORM_strp)
    .uleb(0).uleb(0);
  a.uleb(3).uleb(DW_TAG_structure_type).u8(1)
    .uleb(DW_AT_sibling).uleb(DW_FORM_ref4)
    .uleb(DW_AT_name).uleb(DW_FORM_string)
    .uleb(0).uleb(0);
  a.uleb(4).uleb(DW_TAG_structure_type).u8(1)
    .uleb(DW_AT_name).uleb(DW_FORM_string)
    .uleb(0).uleb(0);
  a.uleb(5).uleb(DW_TAG_member).u8(0)
    .uleb(DW_AT_name).uleb(DW_FORM_string)
    .uleb(0).uleb(0);
  a.uleb(0);
  return a;
}

// One compilation unit of format F named NAME with the children f, v, S
// (with DW_AT_sibling) and T (without).
Dwarf_bytes
sample_unit(const Unit_format& f, const std::string& name)
{
  unsigned int offset_size = f.dwarf64 ? 8 : 4;
  unsigned int ref_addr_size = f.version == 2 ? f.address_size : offset_size;
  Dwarf_bytes dies(f.big_endian);
  dies.uleb(1).str(name).u8(0x1d).u16(0x1234).fixed(0, offset_size);
  dies.uleb(2).str("f").fixed(0x7777, ref_addr_size).str("_Z1fv");
  dies.uleb(300).fixed(2, offset_size);		// "v" in .debug_str
  size_t header = f.dwarf64 ? 23 : 11;
  size_t s_at = dies.size();
  Dwarf_bytes s(f.big_endian);
  s.uleb(3);
  size_t sibling_at = s.size();
  s.u32(0).str("S").uleb(5).str("m").uleb(0);
  s.patch(sibling_at, header + s_at + s.size(), 4);
  dies.append(s);
  dies.uleb(4).str("T").uleb(5).str("n").uleb(5).str("o").uleb(0);
  dies.uleb(0);

  Dwarf_bytes unit(f.big_endian);
  size_t rest = 2 + offset_size + 1 + dies.size();
  if (f.dwarf64)
    unit.u32(0xffffffff).u64(rest);
  else
    unit.u32(rest);
  unit.u16(f.version).fixed(0, offset_size).u8(f.address_size)
    .append(dies);
  return unit;
}

// The ranges: (1, 2), a base of 0x1000, (0x10, 0x20), the end, (5, 6).
Dwarf_bytes
sample_ranges(unsigned int a, bool big_endian)
{
  Dwarf_bytes r(big_endian);
  uint64_t ones = a == 4 ? 0xffffffffULL : ~0ULL;
  r.fixed(1, a).fixed(2, a).fixed(ones, a).fixed(0x1000, a)
    .fixed(0x10, a).fixed(0x20, a).fixed(0, a).fixed(0, a)
    .fixed(5, a).fixed(6, a);
  return r;
}

std::string
info_object_text(const Dwarf_bytes& info, unsigned int address_size,
		 bool big_endian = false)
{
  return (std::string(big_endian ? big32 : "") +
	  "section .debug_info progbits hex=" + info.hex() + "\n"
	  "section .debug_abbrev progbits hex=" + sample_abbrevs().hex() + "\n"
	  "section .debug_str progbits str=u\\0v\\0\n"
	  "section .debug_ranges progbits hex="
	  + sample_ranges(address_size, big_endian).hex() + "\n");
}

class Dwarf_info_format : public ::testing::TestWithParam<Unit_format>
{ };

// DIEs, abbreviation codes above 255, sibling offsets with and without
// DW_AT_sibling, DW_FORM_ref_addr sizes, strings and range lists.
TEST_P(Dwarf_info_format, Walk)
{
  Unit_format f = GetParam();
  IN_LINK(({}), {
    Dwarf_bytes info = sample_unit(f, "one.c");
    size_t second = info.size();
    info.append(sample_unit(f, "two.c"));
    Relobj* o = build_object("info.o", info_object_text(info,
							 f.address_size,
							 f.big_endian));
    ASSERT_NE(nullptr, o);
    varn_test::Stderr_capture err;
    Recording_reader r(o, index_of(o, ".debug_info"));
    r.parse();
    EXPECT_EQ("", err.text());
    ASSERT_EQ(2u, r.units.size());
    EXPECT_EQ(0, r.units[0].offset);
    EXPECT_EQ(static_cast<off_t>(second), r.units[1].offset);
    EXPECT_EQ(static_cast<off_t>(second), r.units[0].length);
    for (size_t i = 0; i < 2; ++i)
      {
	const Unit_seen& u = r.units[i];
	EXPECT_EQ(i == 0 ? "one.c" : "two.c", u.name);
	EXPECT_EQ(0x1d, u.language);
	EXPECT_EQ(0u, u.high_pc_uint);		// data2 is no unsigned form
	EXPECT_EQ(0x1234, u.high_pc_int);
	EXPECT_EQ((std::vector<std::string>{"f", "v", "S", "T"}), u.children);
	EXPECT_EQ(std::vector<std::string>{"_Z1fv"}, u.linkage);
	EXPECT_EQ((std::vector<std::vector<off_t> >{{0, 1, 2},
						    {0, 0x1010, 0x1020}}),
		  u.ranges);
      }
    delete o;
  });
}

INSTANTIATE_TEST_SUITE_P(
    Formats, Dwarf_info_format,
    ::testing::Values(Unit_format{2, 8, false, false},
		      Unit_format{3, 8, false, false},
		      Unit_format{4, 8, false, false},
		      Unit_format{4, 4, false, false},
		      Unit_format{4, 8, true, false},
		      Unit_format{2, 4, false, false},
		      Unit_format{2, 4, false, true},
		      Unit_format{4, 4, false, true}),
    [](const ::testing::TestParamInfo<Unit_format>& info) {
      return ("v" + std::to_string(info.param.version) + "_addr"
	      + std::to_string(info.param.address_size)
	      + (info.param.dwarf64 ? "_dwarf64" : "_dwarf32")
	      + (info.param.big_endian ? "_msb" : "_lsb"));
    });

// A unit running past the section: one warning, the earlier unit is
// visited. A version 5 unit: one warning naming the object, skipped.
TEST(Dwarf_info, BadUnits)
{
  IN_LINK(({}), {
    Unit_format f = {4, 8, false, false};
    Dwarf_bytes info = sample_unit(f, "one.c");
    Dwarf_bytes v5 = sample_unit(f, "five.c");
    v5.patch(4, 5, 2);
    info.append(v5);
    info.append(sample_unit(f, "two.c"));
    Dwarf_bytes cut = sample_unit(f, "cut.c");
    cut.b.resize(cut.size() - 3);
    info.append(cut);
    Relobj* o = build_object("bad.o", info_object_text(info, 8));
    ASSERT_NE(nullptr, o);
    varn_test::Stderr_capture err;
    Recording_reader r(o, index_of(o, ".debug_info"));
    r.parse();
    std::string text = err.text();
    ASSERT_EQ(2u, r.units.size());
    EXPECT_EQ("one.c", r.units[0].name);
    EXPECT_EQ("two.c", r.units[1].name);
    EXPECT_EQ(1, varn_test::count_of(text, "bad.o: corrupt debug info in "
				     ".debug_info"))
      << text;
    EXPECT_EQ(1, varn_test::count_of(text, "bad.o: .debug_info: DWARF "
				     "version 5 is not supported"))
      << text;
    delete o;
  });
}

// Attributes running past their unit end the DIE's attributes; a string
// offset past .debug_str answers null.
TEST(Dwarf_info, AttributesPastTheUnit)
{
  IN_LINK(({}), {
    Unit_format f = {4, 8, false, false};
    Dwarf_bytes unit = sample_unit(f, "one.c");
    // Cut the unit inside the first child's linkage name.
    unit.b.resize(11 + 1 + 6 + 1 + 2 + 4 + 1 + 2 + 4 + 3);
    unit.patch(0, unit.size() - 4, 4);
    Relobj* o = build_object("cutattr.o", info_object_text(unit, 8));
    ASSERT_NE(nullptr, o);
    varn_test::Stderr_capture err;
    Recording_reader r(o, index_of(o, ".debug_info"));
    r.parse();
    err.text();
    ASSERT_EQ(1u, r.units.size());
    EXPECT_EQ("one.c", r.units[0].name);
    EXPECT_TRUE(r.units[0].linkage.empty());
    delete o;
  });
}

// The host compiler's relocated units: strings through .debug_str
// relocations, the abbreviation offset, the address's section, and the
// pubnames sets.
TEST(Dwarf_info, HostObject)
{
  IN_LINK(({}), {
    Relobj* o = compile("host", lines_source, {"-gdwarf-4", "-gpubnames"});
    ASSERT_NE(nullptr, o);
    unsigned int info = index_of(o, ".debug_info");
    unsigned int type;
    unsigned int rel = dwarf_find_reloc_section(o, info, &type);
    ASSERT_NE(0u, rel);
    unsigned int symtab = o->section_link(rel);
    section_size_type symtab_size;
    const unsigned char* syms = o->section_contents(symtab, &symtab_size,
						    false);
    Recording_reader r(o, info, syms, symtab_size, rel, type);
    r.parse();
    ASSERT_EQ(1u, r.units.size());
    EXPECT_EQ("host.c", r.units[0].name);
    EXPECT_EQ(index_of(o, ".text"), r.units[0].low_pc_shndx);
    std::vector<std::string> children = r.units[0].children;
    std::sort(children.begin(), children.end());
    EXPECT_EQ((std::vector<std::string>{"g", "int", "one", "two"}), children);

    Dwarf_pubnames_table names(&r, false);
    ASSERT_TRUE(names.read_section(o, syms, symtab_size));
    ASSERT_TRUE(names.read_header(0));
    EXPECT_EQ(0, names.cu_offset());
    std::vector<std::string> seen;
    for (const char* n = names.next_name(); n != NULL; n = names.next_name())
      seen.push_back(n);
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ((std::vector<std::string>{"g", "one", "two"}), seen);
    EXPECT_FALSE(names.read_header(names.subsection_size()));
    delete o;
  });
}

// ---------------------------------------------------------------------
// The relocation diagnostics of a link name the source line.

TEST(Dwarf_link, UndefinedReferenceNamesTheLine)
{
  const char* source =
    "extern int f(int);\n"
    "int g;\n"
    "\n"
    "void _start(void)\n"
    "{\n"
    "  int x = 1;\n"
    "  x += g;\n"
    "  x *= 3;\n"
    "\n"
    "\n"
    "  g = x;\n"
    "  g += f(x);\n"
    "  for (;;) ;\n"
    "}\n";
  korvo::testing::TempDir dir("varn-dwarf-link");
  dir.write("t.c", source);
  korvo::testing::run_options_t in_dir;
  in_dir.cwd = dir.path();
  for (const char* flag : {"-gdwarf-4", "-gdwarf-5", "-g0"})
    {
      Result c = run_program("/usr/bin/gcc",
			     {"-c", "-O0", flag, "-ffreestanding", "-fno-pic",
			      "-fno-asynchronous-unwind-tables",
			      "-fno-stack-protector", "t.c", "-o", "t.o"},
			     "", in_dir);
      ASSERT_EQ(0, c.status) << c.err;
      korvo::testing::run_options_t o = in_dir;
      o.argv0 = "varn";
      Result r = run_program(korvo::testing::bin_path("varn"),
			     {"-o", "t", "t.o"}, "", o);
      EXPECT_EQ(1, r.status);
      if (std::string(flag) == "-gdwarf-4")
	EXPECT_EQ("t.c:12: error: undefined reference to 'f'\n", r.err);
      else
	{
	  // No readable line table: the object, source file and function.
	  EXPECT_NE(std::string::npos,
		    r.err.find("t.o:t.c:function _start: ")) << r.err;
	  EXPECT_NE(std::string::npos,
		    r.err.find("error: undefined reference to 'f'")) << r.err;
	  EXPECT_GE(1, varn_test::count_of(r.err, "warning")) << r.err;
	}
    }
}

// ---------------------------------------------------------------------
// Compressed debugging sections of inputs.

// Runs PROGRAM (a program of ours, or a path) with ARGS in DIR; its
// result.  (The shared scratch directory goes when a link's child
// process exits, so these tests keep their own.)
Result
run_in_dir(const korvo::testing::TempDir& dir, const std::string& program,
	   const std::vector<std::string>& args)
{
  korvo::testing::run_options_t o;
  o.cwd = dir.path();
  o.argv0 = program == "varn" ? "varn" : program.c_str();
  std::string path = (program == "varn" || program == "binview"
		      ? korvo::testing::bin_path(program) : program);
  return run_program(path, args, "", o);
}

// gcc's -gz=zlib (SHF_COMPRESSED) and -gz=zlib-gnu (".zdebug_*") objects,
// 64-bit and 32-bit, link to the same bytes as the plain object: the
// sections are inflated before relocation, written plain, and their
// line tables read back through the linker's own reader after -r.
TEST(Dwarf_compressed, InputsInflatedBeforeRelocation)
{
  korvo::testing::TempDir dir("varn-dwarf-z");
  const char* const start_source =
    "int two(int);\n"
    "void _start(void) { two(1); for (;;) ; }\n";
  for (const char* m : {"-m64", "-m32"})
    {
      std::string plain_program;
      for (const char* gz : {"-gz=none", "-gz=zlib", "-gz=zlib-gnu"})
	{
	  std::string what = std::string(m) + " " + gz;
	  dir.write("lines.c", lines_source);
	  dir.write("start.c", start_source);
	  std::vector<std::string> cflags = {
	    "-c", "-O0", m, "-gdwarf-4", gz, "-gno-record-gcc-switches",
	    "-ffreestanding", "-fno-pic", "-fno-stack-protector",
	    "-fno-asynchronous-unwind-tables", "-ffunction-sections"};
	  for (const char* src : {"lines", "start"})
	    {
	      std::vector<std::string> args = cflags;
	      args.insert(args.end(), {std::string(src) + ".c", "-o",
				       std::string(src) + ".o"});
	      Result c = run_in_dir(dir, "/usr/bin/gcc", args);
	      ASSERT_EQ(0, c.status) << what << ": " << c.err;
	    }

	  Result r = run_in_dir(dir, "varn", {"-static", "-o", "prog", "start.o",
					 "lines.o"});
	  ASSERT_EQ(0, r.status) << what << ": " << r.err;
	  EXPECT_EQ("", r.err) << what;
	  // Every section's bytes ("-gz=zlib-gnu" loses the sections'
	  // alignment, so the file offsets may differ).
	  Result contents = run_in_dir(dir, "binview", {"-s", "prog"});
	  ASSERT_EQ(0, contents.status) << what;
	  // (From the first section on: the heading names the file.)
	  auto sections_of = [](const std::string& text) {
	    size_t at = text.find("Contents of section");
	    return at == std::string::npos ? text : text.substr(at);
	  };
	  if (plain_program.empty())
	    plain_program = sections_of(contents.out);
	  else
	    EXPECT_TRUE(plain_program == sections_of(contents.out)) << what;

	  // -r may compress its output's debugging sections; a link of that
	  // output inflates them to the same contents.
	  Result rz = run_in_dir(dir, "varn", {"-r", "--compress-debug-sections=zlib",
					       "-o", "rz.o", "lines.o"});
	  ASSERT_EQ(0, rz.status) << what << ": " << rz.err;
	  Result pz = run_in_dir(dir, "varn", {"-static", "-o", "progz",
					       "start.o", "rz.o"});
	  ASSERT_EQ(0, pz.status) << what << ": " << pz.err;
	  Result zcontents = run_in_dir(dir, "binview", {"-s", "progz"});
	  EXPECT_TRUE(plain_program == sections_of(zcontents.out)) << what;

	  Result rel = run_in_dir(dir, "varn", {"-r", "-o", "r.o", "lines.o"});
	  ASSERT_EQ(0, rel.status) << what << ": " << rel.err;
	  Result lines = run_in_dir(dir, "binview", {"--dwarf=decodedline", "r.o"});
	  EXPECT_EQ(0, lines.status) << what;
	  EXPECT_NE(std::string::npos, lines.out.find("lines.c")) << what;
	  std::string rpath = dir.file("r.o");
	  bool is64 = std::string(m) == "-m64";
	  IN_LINK(({}), {
	    Object* o = varn_test::object_of(rpath);
	    ASSERT_NE(nullptr, o);
	    Read_symbols_data sd;
	    o->read_symbols(&sd);
	    Relobj* ro = static_cast<Relobj*>(o);
	    for (unsigned int i = 1; i < o->shnum(); ++i)
	      {
		EXPECT_NE(0, o->section_name(i).compare(0, 7, ".zdebug"));
		EXPECT_EQ(0U, ro->section_flags(i) & elfcpp::SHF_COMPRESSED);
	      }
	    unsigned int one = index_of(o, ".text.one");
	    unsigned int two = index_of(o, ".text.two");
	    if (is64)
	      {
		Sized_dwarf_line_info<64, false> info(ro);
		EXPECT_EQ("lines.c:4", info.addr2line(one, 0, NULL));
		EXPECT_EQ("lines.c:9", info.addr2line(two, 0, NULL));
	      }
	    else
	      {
		Sized_dwarf_line_info<32, false> info(ro);
		EXPECT_EQ("lines.c:4", info.addr2line(one, 0, NULL));
		EXPECT_EQ("lines.c:9", info.addr2line(two, 0, NULL));
	      }
	    delete o;
	  });
	}
    }
}

// The bytes of section NAME of the big-endian ELF32 file DATA.
std::string
be32_section(const std::string& data, const std::string& name)
{
  auto get = [&](size_t off, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes && off + i < data.size(); ++i)
      v = (v << 8) | static_cast<unsigned char>(data[off + i]);
    return v;
  };
  uint64_t shoff = get(32, 4);
  uint64_t shnum = get(48, 2);
  uint64_t shstrndx = get(50, 2);
  uint64_t strtab = get(shoff + shstrndx * 40 + 16, 4);
  for (uint64_t i = 1; i < shnum; ++i)
    {
      uint64_t sh = shoff + i * 40;
      if (data.compare(strtab + get(sh, 4), name.size() + 1,
		       name.c_str(), name.size() + 1) == 0)
	return data.substr(get(sh + 16, 4), get(sh + 20, 4));
    }
  return std::string();
}

// A Korvo object whose .debug_info is compressed (SHF_COMPRESSED) and has
// a relocation beyond the compressed size: the link writes the inflated
// bytes with the symbol's address in place.
TEST(Dwarf_compressed, KorvoInputInflatedBeforeRelocation)
{
  korvo::testing::TempDir dir("varn-dwarf-z");
  std::string plain(64, '\0');
  for (size_t i = 0; i < plain.size(); ++i)
    plain[i] = static_cast<char>(i % 7 == 0 ? 0x11 : 0);
  uLongf zlen = compressBound(plain.size());
  std::vector<unsigned char> z(zlen);
  ASSERT_EQ(Z_OK, compress(z.data(), &zlen,
			   reinterpret_cast<const Bytef*>(plain.data()),
			   plain.size()));
  ASSERT_LT(zlen, 40U);
  // The compression header: ELFCOMPRESS_ZLIB, the size, alignment 1.
  std::string hex = "000000010000004000000001";
  char b[4];
  for (uLongf i = 0; i < zlen; ++i)
    {
      snprintf(b, sizeof b, "%02x", z[i]);
      hex += b;
    }
  ASSERT_TRUE(korvo_test::write_elf_object(
    dir.file("k.o"),
    "class 32\ndata msb\nmachine 48875\nrelkind rel\n"
    "section .text progbits flags=ax align=4 hex=00000000\n"
    "section .debug_info progbits flags=C align=1 hex=" + hex + "\n"
    "symbol _start section=.text bind=global type=func\n"
    "reloc .debug_info 44 _start 10\n"));
  Result r = run_in_dir(dir, "varn", {"-o", "k", "--section-start",
				      ".text=0x30000", "k.o"});
  ASSERT_EQ(0, r.status) << r.err;
  std::string info = be32_section(
    korvo::testing::read_file(dir.file("k")), ".debug_info");
  ASSERT_EQ(plain.size(), info.size());
  EXPECT_EQ(plain.substr(0, 44), info.substr(0, 44));
  // _start lies at the start of the text, 0x30000.
  EXPECT_EQ(std::string("\x00\x03\x00\x00", 4), info.substr(44, 4));
  EXPECT_EQ(plain.substr(48), info.substr(48));
}

// Debugging information of the discarded copy of an inline function
// points at the kept copy: both units' DW_AT_low_pc name its address.
TEST(Dwarf_compressed, DiscardedComdatCopyMapsToKeptCopy)
{
  korvo::testing::TempDir dir("varn-dwarf-z");
  dir.write("c1.cc",
		   "inline int shared_inline(int x) { return x + 1; }\n"
		   "int use1(int y) { return shared_inline(y); }\n");
  dir.write("c2.cc",
		   "inline int shared_inline(int x) { return x + 1; }\n"
		   "int use1(int);\n"
		   "int use2(int y) { return shared_inline(y) * 2; }\n"
		   "extern \"C\" void _start() { use1(1); use2(2); for (;;) ; }\n");
  for (const char* n : {"c1", "c2"})
    {
      Result c = run_in_dir(dir, "/usr/bin/g++",
			    {"-c", "-O0", "-g", "-gdwarf-4", "-ffreestanding",
			     "-fno-exceptions", "-fno-asynchronous-unwind-tables",
			     std::string(n) + ".cc", "-o", std::string(n) + ".o"});
      ASSERT_EQ(0, c.status) << c.err;
    }
  Result r = run_in_dir(dir, "varn", {"-o", "cc", "c1.o", "c2.o"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  Result syms = run_in_dir(dir, "binview", {"-t", "cc"});
  size_t at = syms.out.find("_Z13shared_inlinei");
  ASSERT_NE(std::string::npos, at) << syms.out;
  size_t line = syms.out.rfind('\n', at);
  line = line == std::string::npos ? 0 : line + 1;
  uint64_t addr = std::stoull(syms.out.substr(line, 16), NULL, 16);
  ASSERT_NE(0u, addr);
  Result info = run_in_dir(dir, "binview", {"--dwarf=info", "cc"});
  ASSERT_EQ(0, info.status) << info.err;
  char want[64];
  snprintf(want, sizeof want, "DW_AT_low_pc      : 0x%llx\t",
	   static_cast<unsigned long long>(addr));
  EXPECT_EQ(2, varn_test::count_of(info.out, want)) << info.out;
}

} // End anonymous namespace.
