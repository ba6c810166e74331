// The relocation pipeline's generic half: reading an object's relocation
// sections, the scan loop with its local/global split and discarded
// sections, applying a single relocation, the relocation cursor, and
// the Korvo back end's choice for relocatable output.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "elf-builder.h"
#include "korvo.h"
#include "korvo-run.h"
#include "layout.h"
#include "link_helpers.h"
#include "reloc.h"
#include "script.h"
#include "target-reloc.h"

using namespace varn_test;

namespace
{

// Builds small ELF objects from text descriptions, lays each one out in a link and checks what the
// relocation code makes of its records. Most tests take the same path: object() writes the file,
// One_object lays it out and adds its symbols, and then read_relocs, scan_relocs, apply_relocation
// or Track_relocs runs on the result. The scan and apply templates are given recording classes as
// their back end; these leave their arguments in the file-level variables scanned and applied,
// which the tests then compare with values worked out from the description. The last test does the
// set-up steps itself and asks the Korvo code for its choice record by record.
typedef Sized_relobj_file<64, false> Relobj_file64;

class Reloc_test : public ::testing::Test
{
 protected:
  // The name is the whole identity of the file within a test, so two calls with one name would
  // share a path.
  std::string
  object(const std::string& name, const std::string& body)
  {
    std::string path = this->dir_.file(name + ".o");
    korvo_test::write_elf_object(path, body);
    return path;
  }

  korvo::testing::TempDir dir_{"varn-reloc"};
};

// One object laid out and added to a symbol table of its own.
template<int size, bool big_endian>
struct One_object
{
  // The order of these members matters: they are initialized as declared, symtab is built from
  // no_script, and layout takes the address of so.
  Version_script_info no_script;
  Symbol_table symtab{16, no_script};
  Script_options so;
  Layout layout{1, &so};
  // NULL until the last step of the constructor. This struct does not delete the object.
  Sized_relobj_file<size, big_endian>* obj = NULL;

  // Each use stands inside an IN_LINK or DIES_IN_LINK body. read_symbols fills sd, which layout
  // and then add_symbols take their input from, so these calls cannot be swapped with it.
  // Afterwards sections have been laid out and globals can be found with symtab.lookup().
  explicit One_object(const std::string& path)
  {
    Object* o = object_of(path);
    EXPECT_NE(nullptr, o);
    Read_symbols_data sd;
    o->read_symbols(&sd);
    o->layout(&this->symtab, &this->layout, &sd);
    o->add_symbols(&this->symtab, &sd, &this->layout);
    // Neither cast nor compiler checks the kind of file, so the template arguments must agree with
    // the description: "class 32" with "data msb" needs One_object<32, true>.
    this->obj = static_cast<Sized_relobj<size, big_endian>*>(o)
		  ->sized_relobj();
  }

  unsigned int
  shndx(const char* name)
  {
    // Section 0 is the null section in ELF, so the search starts at 1. If names repeat, the first
    // match wins.
    for (unsigned int i = 1; i < this->obj->shnum(); ++i)
      if (this->obj->section_name(i) == name)
	return i;
    ADD_FAILURE() << "no section " << name;
    // Index 0 names no real section, and the failure recorded above already marks the test as
    // failed.
    return 0;
  }
};

// What the scan loop handed to the back end, one line per record.
std::vector<std::string> scanned;

// Stands in for a back end's scan class. It keeps no state, so a test must clear scanned before
// each scan it wants to check.
struct Recording_scan
{
  // Receives records whose symbol is local. The addend is not recorded, and the symbol's value is
  // the one from the input symbol table, even when its section is discarded.
  void
  local(Symbol_table*, Layout*, void*, Relobj_file64*, unsigned int,
	Output_section*, const elfcpp::Rela<64, false>& rela,
	unsigned int r_type, const elfcpp::Sym<64, false>& lsym,
	bool is_discarded)
  {
    // The record at offset 4 against "away", for example, becomes "local 2 @4 value 2 discarded".
    scanned.push_back("local " + std::to_string(r_type) + " @"
		      + std::to_string(rela.get_r_offset()) + " value "
		      + std::to_string(lsym.get_st_value())
		      + (is_discarded ? " discarded" : ""));
  }

  // Receives records against global symbols, defined or not. There is no discarded flag here, and
  // the symbol is identified by name, as in "global 4 @8 ext".
  void
  global(Symbol_table*, Layout*, void*, Relobj_file64*, unsigned int,
	 Output_section*, const elfcpp::Rela<64, false>& rela,
	 unsigned int r_type, Symbol* gsym)
  {
    scanned.push_back("global " + std::to_string(r_type) + " @"
		      + std::to_string(rela.get_r_offset()) + " "
		      + gsym->name());
  }
};

// The four .text records cover one case each: a local in a kept section, a local in the excluded
// section .gone, an undefined global and a defined function. The fifth sits in a section without
// the alloc flag. Symbols without bind=local are global.
const char* const scan_input =
  "class 64\n"
  "section .text progbits flags=ax hex=00000000000000000000000000000000\n"
  "section .gone progbits flags=axE hex=00000000\n"
  "section .debug_info progbits hex=0000000000000000\n"
  "symbol here section=.text value=4 bind=local\n"
  "symbol away section=.gone value=2 bind=local\n"
  "symbol ext section=undef\n"
  "symbol fn section=.text type=func value=8\n"
  "reloc .text 0 here 1 0\n"
  "reloc .text 4 away 2 0\n"
  "reloc .text 8 ext 4 -4\n"
  "reloc .text 12 fn 10 0\n"
  "reloc .debug_info 0 fn 1 0\n";

// Feeds the scan loop exactly what read_relocs returned. The local symbol count is the dividing
// line: symbol indexes below it go to local(), the others to global(). The expected strings also
// fix the order, which is that of the records.
TEST_F(Reloc_test, ReadAndScanLocalsGlobalsAndDiscardedSections)
{
  std::string path = this->object("scan", scan_input);
  // The command line names x.o, which this test does not create; the object under test is opened
  // from path by One_object.
  IN_LINK(({"x.o"}), {
    One_object<64, false> link(path);
    Relobj_file64* obj = link.obj;
    Read_relocs_data rd;
    obj->read_relocs(&rd);
    // The relocations of the unallocated section are not read in a
    // normal link.
    ASSERT_EQ(1u, rd.relocs.size());
    const Section_relocs& sr = rd.relocs[0];
    EXPECT_EQ(link.shndx(".text"), sr.data_shndx);
    EXPECT_EQ(link.shndx(".rela.text"), sr.reloc_shndx);
    EXPECT_EQ(4u, sr.reloc_count);
    EXPECT_EQ(static_cast<unsigned int>(elfcpp::SHT_RELA), sr.sh_type);
    EXPECT_TRUE(sr.is_data_section_allocated);
    EXPECT_FALSE(sr.needs_special_offset_handling);
    ASSERT_NE(nullptr, rd.local_symbols);

    scanned.clear();
    varn::scan_relocs<64, false, void, elfcpp::SHT_RELA, Recording_scan>(
      &link.symtab, &link.layout, NULL, obj, sr.data_shndx,
      sr.contents->data(), sr.reloc_count, sr.output_section,
      sr.needs_special_offset_handling, obj->local_symbol_count(),
      rd.local_symbols->data());
    std::vector<std::string> expected = {
      "local 1 @0 value 4",
      "local 2 @4 value 2 discarded",
      "global 4 @8 ext",
      "global 10 @12 fn",
    };
    EXPECT_EQ(expected, scanned);

    // An empty section: no call.
    scanned.clear();
    varn::scan_relocs<64, false, void, elfcpp::SHT_RELA, Recording_scan>(
      &link.symtab, &link.layout, NULL, obj, sr.data_shndx,
      sr.contents->data(), 0, sr.output_section, false,
      obj->local_symbol_count(), rd.local_symbols->data());
    EXPECT_TRUE(scanned.empty());
  });
}

// Checks that one bad section neither stops the good one from being read nor adds an entry of its
// own, and that it counts as exactly one error unless it is empty.
TEST_F(Reloc_test, MalformedRelocationSectionsAreReportedAndLeftOut)
{
  // Each object has one bad relocation section besides a good one.
  struct Case
  {
    const char* bad;
    // An empty string means that nothing may be printed and the error count must stay the same.
    const char* message;
  };
  // The messages say section 3 because .text and .data come first. A 64-bit RELA record has three
  // 8-byte fields, 24 bytes in all, so 16 bytes of data are not a whole record. Each faulty entry
  // spoils a single property, which ties its message to one check.
  const Case cases[] = {
    {"section .rela.bad rela link=.symtab info=99 entsize=24 hex=000000000000000000000000000000000000000000000000\n",
     "relocation section 3 has bad info 99"},
    {"section .rela.bad rela link=.symtab info=.data entsize=16 hex=000000000000000000000000000000000000000000000000\n",
     "unexpected entsize for reloc section 3: 16 != 24"},
    {"section .rela.bad rela link=.symtab info=.data entsize=24 hex=00000000000000000000000000000000\n",
     "reloc section 3 size 16 uneven"},
    {"section .rela.bad rela link=.strtab info=.data entsize=24 hex=000000000000000000000000000000000000000000000000\n",
     "relocation section 3 uses unexpected symbol table"},
    // An empty one is left out silently.
    {"section .rela.bad rela link=.symtab info=.data entsize=24\n", ""},
  };
  // Gives each case a file of its own, from bad0.o to bad4.o.
  int n = 0;
  for (const Case& c : cases)
    {
      std::string path = this->object("bad" + std::to_string(n++),
	std::string("class 64\n"
		    "section .text progbits flags=ax hex=0000000000000000\n"
		    "section .data progbits flags=aw hex=0000000000000000\n")
	+ "symbol s section=.text\n"
	+ "reloc .text 0 s 1 0\n"
	+ c.bad);
      // The error count is compared as a difference, so earlier errors do not matter. The capture
      // starts after One_object has finished, which keeps output from the layout out of the
      // compared text.
      IN_LINK(({"x.o"}), {
	One_object<64, false> link(path);
	Read_relocs_data rd;
	int errors_before = parameters->errors()->error_count();
	Stderr_capture capture;
	link.obj->read_relocs(&rd);
	std::string text = capture.text();
	ASSERT_EQ(1u, rd.relocs.size()) << c.message;
	EXPECT_EQ(link.shndx(".text"), rd.relocs[0].data_shndx);
	if (*c.message == '\0')
	  EXPECT_EQ("", text);
	else
	  EXPECT_NE(std::string::npos, text.find(path + ": " + c.message))
	    << text;
	EXPECT_EQ(errors_before + (*c.message == '\0' ? 0 : 1),
		  parameters->errors()->error_count());
      });
    }
}

// With neither symbols nor relocations, read_relocs must leave the list empty and local_symbols
// null, so users of the result cannot count on a symbol table being there.
TEST_F(Reloc_test, ObjectWithoutSymbolsOrRelocations)
{
  std::string path = this->object("plain",
    "class 32\ndata msb\nmachine 48875\nnosymtab\n"
    "section .text progbits flags=ax hex=00000000\n");
  IN_LINK(({"x.o"}), {
    One_object<32, true> link(path);
    Read_relocs_data rd;
    link.obj->read_relocs(&rd);
    EXPECT_TRUE(rd.relocs.empty());
    EXPECT_EQ(nullptr, rd.local_symbols);
  });
}

// What apply_relocation handed to the back end.
struct Applied
{
  // A relocation applied on its own has no position in a section, so this arrives as all ones; the
  // test compares the low 32 bits with 0xffffffff.
  size_t relnum;
  unsigned int r_type;
  // Relative to the start of the view, unlike address below.
  uint64_t r_offset;
  int64_t addend;
  // The symbol's value without the addend, which is handed over separately.
  uint64_t value;
  unsigned int symtab_index;
  bool is_tls;
  // Distance of the passed pointer from applied_view_base: 8 for a relocation at offset 8, so the
  // view has already been moved to the place to patch.
  long view_delta;
  // Output address of the patched place: view address 0x401000 plus offset 8 gives 0x401008.
  uint64_t address;
};
// Holds just the latest call; each relocation overwrites the one before.
Applied applied;
// Must point at the test's view before apply_relocation is called, or view_delta has no meaning.
unsigned char* applied_view_base;

struct Recording_relocate
{
  // Decodes the record behind preloc instead of relying on the other arguments alone, which shows
  // that offset and addend were packed into it correctly.
  bool
  relocate(const Relocate_info<64, false>*, void*, Output_section* os,
	   size_t relnum, const unsigned char* preloc, unsigned int r_type,
	   const Sized_symbol<64>*, const Symbol_value<64>* psymval,
	   unsigned char* view, uint64_t address, section_size_type)
  {
    EXPECT_EQ(nullptr, os);
    elfcpp::Rela<64, false> rela(preloc);
    // The values are matched to the fields of Applied by position, so a change of order there must
    // be repeated here.
    applied = {relnum, r_type, rela.get_r_offset(), rela.get_r_addend(),
	       psymval->value(NULL, 0), psymval->output_symtab_index(),
	       psymval->is_tls_symbol(), view - applied_view_base, address};
    // The record carries symbol index 0, since the symbol reaches the back end through psymval and
    // not through r_info.
    EXPECT_EQ(0u, elfcpp::elf_r_sym<64>(rela.get_r_info()));
    return true;
  }
};

// No address pass runs here, so the test sets g's value and output symbol index by hand. The
// addend -4 must arrive beside the value 0x401004, not added to it. The thread-local symbol t then
// shows that the TLS flag follows the symbol's type.
TEST_F(Reloc_test, ApplyOneRelocationThroughTheBackEnd)
{
  std::string path = this->object("apply",
    "class 64\nsection .text progbits flags=ax hex=0000000000000000\n"
    "section .tdata progbits flags=awT hex=00000000\n"
    "symbol t section=.tdata type=tls value=0\n"
    "symbol g section=.text value=4\n");
  // The second body below builds a new One_object with its own symbol table, so the index 7 given
  // to g here is not present there, and that absence is what must end the link.
  IN_LINK(({"x.o"}), {
    One_object<64, false> link(path);
    Symbol* g = link.symtab.lookup("g");
    ASSERT_NE(nullptr, g);
    g->set_symtab_index(7);
    static_cast<Sized_symbol<64>*>(g)->set_value(0x401004);
    unsigned char view[16];
    applied_view_base = view;
    Relocate_info<64, false> relinfo = {&link.symtab, &link.layout, link.obj,
					0, NULL, 1, NULL};
    varn::apply_relocation<64, false, void, Recording_relocate>(
      &relinfo, NULL, 8, 2, -4, g, view, 0x401000, sizeof view);
    EXPECT_EQ(0xffffffffu, static_cast<unsigned int>(applied.relnum));
    EXPECT_EQ(2u, applied.r_type);
    EXPECT_EQ(8u, applied.r_offset);
    EXPECT_EQ(-4, applied.addend);
    EXPECT_EQ(0x401004u, applied.value);
    EXPECT_EQ(7u, applied.symtab_index);
    EXPECT_FALSE(applied.is_tls);
    EXPECT_EQ(8, applied.view_delta);
    EXPECT_EQ(0x401008u, applied.address);

    Symbol* t = link.symtab.lookup("t");
    t->set_symtab_index(8);
    varn::apply_relocation<64, false, void, Recording_relocate>(
      &relinfo, NULL, 0, 3, 0, t, view, 0x401000, sizeof view);
    EXPECT_TRUE(applied.is_tls);
  });
  // A symbol without an output symbol-table index is an internal error.
  DIES_IN_LINK(({"x.o"}), {
    One_object<64, false> link(path);
    unsigned char view[16];
    Relocate_info<64, false> relinfo = {&link.symtab, &link.layout, link.obj,
					0, NULL, 1, NULL};
    varn::apply_relocation<64, false, void, Recording_relocate>(
      &relinfo, NULL, 0, 1, 0, link.symtab.lookup("g"), view, 0, 16);
  });
}

// advance(n) passes records while the next offset is below n and returns how many it passed. It
// does not sort: from 8, advance(9) passes 8, then 4, and stops at 12, returning 2. Past the end,
// the offset and symbol index read as -1.
TEST_F(Reloc_test, CursorWalksRecordsInFileOrder)
{
  // Records out of offset order: 8, 4, 12, 16.
  std::string rela = this->object("cur64",
    "class 64\nsection .text progbits flags=ax hex=0000000000000000000000000000000000000000\n"
    "symbol a section=.text\nsymbol b section=undef\n"
    "reloc .text 8 a 1 5\nreloc .text 4 b 2 7\n"
    "reloc .text 12 a 1 0\nreloc .text 16 b 1 -3\n");
  // Section index 0 is accepted as "no relocations" and gives an empty cursor, while -1U is
  // refused. The checkpoint taken at 12 is restored after the cursor has run off the end, so reset
  // must work from there too.
  IN_LINK(({"x.o"}), {
    One_object<64, false> link(rela);
    Track_relocs<64, false> empty;
    EXPECT_EQ(-1, empty.next_offset());
    EXPECT_EQ(-1U, empty.next_symndx());
    EXPECT_EQ(0u, empty.next_addend());
    EXPECT_EQ(0, empty.advance(100));
    EXPECT_TRUE(empty.initialize(link.obj, 0, elfcpp::SHT_RELA));
    EXPECT_EQ(-1, empty.next_offset());
    EXPECT_FALSE(empty.initialize(link.obj, -1U, elfcpp::SHT_RELA));

    Track_relocs<64, false> tr;
    ASSERT_TRUE(tr.initialize(link.obj, link.shndx(".rela.text"),
			      elfcpp::SHT_RELA));
    EXPECT_EQ(8, tr.next_offset());
    EXPECT_EQ(5u, tr.next_addend());
    EXPECT_EQ(std::string("a"),
	      link.obj->global_symbol(tr.next_symndx())->name());
    EXPECT_EQ(0, tr.advance(8));  // An equal offset stays.
    // Passes 8 and the smaller 4, stops at 12.
    EXPECT_EQ(2, tr.advance(9));
    EXPECT_EQ(12, tr.next_offset());
    section_offset_type saved = tr.checkpoint();
    EXPECT_EQ(1, tr.advance(13));
    EXPECT_EQ(16, tr.next_offset());
    EXPECT_EQ(static_cast<uint64_t>(-3), tr.next_addend());
    EXPECT_EQ(std::string("b"),
	      link.obj->global_symbol(tr.next_symndx())->name());
    EXPECT_EQ(1, tr.advance(100));
    EXPECT_EQ(-1, tr.next_offset());
    EXPECT_EQ(-1U, tr.next_symndx());
    tr.reset(saved);
    EXPECT_EQ(12, tr.next_offset());
  });

  // REL records in a 32-bit big-endian object: no addend; a size that is
  // not a whole number of records is reported.
  std::string rel = this->object("cur32",
    "class 32\ndata msb\nmachine 48875\nrelkind rel\n"
    "section .text progbits flags=ax hex=0000000000000000\n"
    "symbol a section=.text\n"
    "reloc .text 4 a 1\n"
    "section .rel.odd rel link=.symtab info=.text entsize=8 hex=000000000000\n");
  // A 32-bit REL record is 8 bytes, an offset and an info word, so the 6 bytes of .rel.odd do not
  // make one. REL keeps its addend in the section data, which is why next_addend gives 0.
  IN_LINK(({"x.o"}), {
    One_object<32, true> link(rel);
    Track_relocs<32, true> tr;
    ASSERT_TRUE(tr.initialize(link.obj, link.shndx(".rel.text"),
			      elfcpp::SHT_REL));
    EXPECT_EQ(4, tr.next_offset());
    EXPECT_EQ(0u, tr.next_addend());
    EXPECT_EQ(1, tr.advance(5));
    Stderr_capture capture;
    Track_relocs<32, true> odd;
    EXPECT_FALSE(odd.initialize(link.obj, link.shndx(".rel.odd"),
				elfcpp::SHT_REL));
    EXPECT_NE(std::string::npos,
	      capture.text().find("reloc section size 6 is not a multiple "
				  "of reloc size 8"));
  });
}

// Korvo: the relocatable-output strategy of each record, chosen directly.
TEST_F(Reloc_test, KorvoRelocatableStrategies)
{
  // The symbol decides first: records against lab or g are copied whatever their type. For the
  // section symbol the type counts: 10 has its addend adjusted in a 4-byte word, 0 changes no
  // data, and 1 is reported and dropped.
  std::string path = this->object("r",
    "class 32\ndata msb\nmachine 48875\nrelkind rel\n"
    "section .text progbits flags=ax align=4 hex=00000000000000000000000000000000\n"
    "symbol .text section=.text type=section bind=local\n"
    "symbol lab section=.text value=4 bind=local\n"
    "symbol g section=undef\n"
    "reloc .text 0 - 0\n"
    "reloc .text 0 lab 0\n"
    "reloc .text 0 lab 1\n"
    "reloc .text 4 .text 10\n"
    "reloc .text 8 .text 0\n"
    "reloc .text 8 g 2\n"
    "reloc .text 12 .text 1\n");
  // The inner parentheses are needed because braces do not shield the comma in {"-r", "x.o"} from
  // the preprocessor. Records are 8 bytes apart, hence the step of 8 * i. Local symbol 2 is lab,
  // after the null symbol and .text; copied records still refer to it, so it must stay in the
  // output symbol table.
  IN_LINK(({"-r", "x.o"}), {
    Version_script_info no_script;
    Symbol_table symtab(16, no_script);
    Script_options so;
    Layout layout(1, &so);
    Object* o = object_of(path);
    ASSERT_NE(nullptr, o);
    Read_symbols_data sd;
    o->read_symbols(&sd);
    o->layout(&symtab, &layout, &sd);
    o->add_symbols(&symtab, &sd, &layout);
    Sized_relobj_file<32, true>* obj
      = static_cast<Sized_relobj<32, true>*>(o)->sized_relobj();
    Read_relocs_data rd;
    obj->read_relocs(&rd);
    ASSERT_EQ(1u, rd.relocs.size());
    const Section_relocs& sr = rd.relocs[0];
    std::vector<int> got;
    Stderr_capture capture;
    for (size_t i = 0; i < sr.reloc_count; ++i)
      got.push_back(korvo_relocatable_strategy(
	obj, sr.data_shndx, sr.output_section, false,
	sr.contents->data() + 8 * i, obj->local_symbol_count(),
	rd.local_symbols->data()));
    std::vector<int> expected = {
      KORVO_RELOC_DISCARD,		// r_info 0
      KORVO_RELOC_COPY,			// type 0 against a symbol
      KORVO_RELOC_COPY,
      KORVO_RELOC_ADJUST_FOR_SECTION_4,	// the data word holds the addend
      KORVO_RELOC_ADJUST_FOR_SECTION_0,
      KORVO_RELOC_COPY,			// global
      KORVO_RELOC_DISCARD,		// reported below
    };
    EXPECT_EQ(expected, got);
    EXPECT_NE(std::string::npos,
	      capture.text().find("reloc 1 against a section symbol cannot "
				  "be kept in relocatable output"));
    // The kept local symbol gets an output symbol-table entry.
    EXPECT_FALSE(obj->local_symbol(2)->may_be_discarded_from_output_symtab());
  });
}

} // End anonymous namespace.
