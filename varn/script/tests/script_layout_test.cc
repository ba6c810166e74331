// Linker scripts at link time, on a layout of our own: orphan placement,
// repeated address passes and the segment count reserved for headers.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "layout.h"
#include "link_helpers.h"
#include "output.h"
#include "script-sections.h"
#include "script.h"
#include "symtab.h"
#include "yyscript.h"

namespace
{

using varn::Layout;
using varn::Output_section;
using varn::Script_options;

const elfcpp::Elf_Xword A = elfcpp::SHF_ALLOC;
const elfcpp::Elf_Xword AW = elfcpp::SHF_ALLOC | elfcpp::SHF_WRITE;
const elfcpp::Elf_Xword AX = elfcpp::SHF_ALLOC | elfcpp::SHF_EXECINSTR;
const elfcpp::Elf_Xword AWT = AW | elfcpp::SHF_TLS;

// A layout whose script is TEXT.
struct Script_setup
{
  explicit Script_setup(const std::string& text)
    : info(varn_test::test_info(64, false, false)), target(&info), so(),
      layout(1, &so), symtab(1, no_script)
  {
    varn::set_parameters_target(&this->target);
    bool ok = varn::parse_script_text("t.ld", text, nullptr, &this->so,
				      PARSING_LINKER_SCRIPT,
				      varn::Lex::LINKER_SCRIPT);
    EXPECT_TRUE(ok) << text;
  }

  // An output section NAME holding SIZE bytes.
  Output_section*
  add(const char* name, elfcpp::Elf_Word type, elfcpp::Elf_Xword flags,
      size_t size = 0x10, uint64_t align = 4)
  {
    varn::Output_section_data* posd;
    if (type == elfcpp::SHT_NOBITS)
      posd = new varn::Output_data_zero_fill(size, align);
    else
      posd = new varn::Output_data_const(std::string(size, 'x'), align);
    return this->layout.add_output_section_data(name, type, flags, posd,
						varn::ORDER_INVALID, false);
  }

  varn::Script_sections*
  ss()
  { return this->so.script_sections(); }

  // The SECTIONS dump, statement lines only.
  std::string
  statements()
  {
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    this->ss()->print(f);
    fclose(f);
    std::string out(buf, len);
    free(buf);
    return out;
  }

  varn::Version_script_info no_script;
  varn::Target::Target_info info;
  varn_test::Test_target<64, false> target;
  Script_options so;
  Layout layout;
  varn::Symbol_table symtab;
};

// Orphans follow the statements of their kind: read-only data after
// .text, TLS data after .data, small bss after .bss, notes at the .interp
// place after .text; a debug section at the last place and .comment just
// before it.
TEST(ScriptOrphans, PlacedByKind)
{
  IN_LINK(({"-o", "out"}), {
    Script_setup s("SECTIONS { .text : { *(.text) } .data : { *(.data) } "
		   ".bss : { *(.bss) } }");
    s.add(".text", elfcpp::SHT_PROGBITS, AX);
    s.add(".data", elfcpp::SHT_PROGBITS, AW);
    s.add(".bss", elfcpp::SHT_NOBITS, AW);
    s.add(".rodata", elfcpp::SHT_PROGBITS, A);
    s.add(".rodata2", elfcpp::SHT_PROGBITS, A);
    s.add(".tdata", elfcpp::SHT_PROGBITS, AWT);
    s.add(".sbss", elfcpp::SHT_NOBITS, AW);
    s.add(".note.x", elfcpp::SHT_NOTE, A);
    s.add(".debug_info", elfcpp::SHT_PROGBITS, 0);
    s.add(".comment", elfcpp::SHT_PROGBITS, 0);
    s.so.create_script_sections(&s.layout);
    s.layout.set_section_addresses_from_script(&s.symtab, nullptr, nullptr);
    EXPECT_EQ("SECTIONS {\n"
	      "  .text : {\n    (.text)\n  }\n"
	      "  marker for orphaned output section .note.x\n"
	      "  marker for orphaned output section .rodata\n"
	      "  marker for orphaned output section .rodata2\n"
	      "  .data : {\n    (.data)\n  }\n"
	      "  marker for orphaned output section .tdata\n"
	      "  .bss : {\n    (.bss)\n  }\n"
	      "  marker for orphaned output section .comment\n"
	      "  marker for orphaned output section .debug_info\n"
	      "  marker for orphaned output section .sbss\n"
	      "}\n", s.statements());

    // Addresses follow the statements; the notes and the TLS data get
    // segments of their own besides the loadable ones.
    const Output_section* text = s.layout.find_output_section(".text");
    const Output_section* note = s.layout.find_output_section(".note.x");
    const Output_section* rodata = s.layout.find_output_section(".rodata");
    EXPECT_EQ(text->address() + 0x10, note->address());
    EXPECT_EQ(note->address() + 0x10, rodata->address());
    int notes = 0, tls = 0;
    for (const varn::Output_segment* seg : s.layout.segment_list())
      {
	notes += seg->type() == elfcpp::PT_NOTE;
	tls += seg->type() == elfcpp::PT_TLS;
      }
    EXPECT_EQ(1, notes);
    EXPECT_EQ(1, tls);
  });
}

// Orphans met by an empty SECTIONS clause keep the layout's order.
TEST(ScriptOrphans, EmptyClauseAppends)
{
  IN_LINK(({"-o", "out"}), {
    Script_setup s("SECTIONS { }");
    s.add(".text", elfcpp::SHT_PROGBITS, AX);
    s.add(".data", elfcpp::SHT_PROGBITS, AW);
    s.add(".rodata", elfcpp::SHT_PROGBITS, A);
    s.layout.set_section_addresses_from_script(&s.symtab, nullptr, nullptr);
    EXPECT_EQ("SECTIONS {\n"
	      "  marker for orphaned output section .text\n"
	      "  marker for orphaned output section .data\n"
	      "  marker for orphaned output section .rodata\n"
	      "}\n", s.statements());
    EXPECT_EQ(0u, s.layout.find_output_section(".text")->address());
    EXPECT_EQ(0x10u, s.layout.find_output_section(".data")->address());
  });
}

// A second address pass after the relaxation clean-up places every
// section as the first did: addresses, load addresses, region offsets.
TEST(ScriptPasses, SecondPassRepeatsTheFirst)
{
  // With and without PHDRS: the segments of a pass are released.
  for (const char* phdrs : {"", "PHDRS { text PT_LOAD; data PT_LOAD; }\n"})
  IN_LINK(({"-o", "out"}), {
    const bool with_phdrs = *phdrs != '\0';
    Script_setup s(
      std::string(phdrs) +
      "MEMORY { rom (rx) : ORIGIN = 0x10000, LENGTH = 0x1000\n"
      "         ram (w) : ORIGIN = 0x20000, LENGTH = 0x1000 }\n"
      "SECTIONS {\n"
      "  .text : { LONG(1) . += 0x20; } > rom " +
      (with_phdrs ? ":text" : "") + "\n"
      "  .data : { QUAD(2) BYTE(3) } > ram AT > rom " +
      (with_phdrs ? ":data" : "") + "\n"
      "  .bss : { . += 0x40; } > ram\n"
      "}\n");
    s.so.create_script_sections(&s.layout);
    s.layout.prepare_for_relaxation();

    struct Snapshot
    {
      std::vector<uint64_t> values;
      bool operator==(const Snapshot& o) const
      { return this->values == o.values; }
    };
    auto snapshot = [&s]() {
      Snapshot snap;
      for (const char* n : {".text", ".data", ".bss"})
	{
	  const Output_section* os = s.layout.find_output_section(n);
	  snap.values.push_back(os->address());
	  snap.values.push_back(os->has_load_address()
				? os->load_address() : os->address());
	}
      for (const varn::Memory_region* mr : *s.ss()->memory_regions())
	snap.values.push_back(mr->current_offset());
      for (const varn::Output_segment* seg : s.layout.segment_list())
	{
	  snap.values.push_back(seg->type());
	  snap.values.push_back(seg->vaddr());
	  snap.values.push_back(seg->paddr());
	}
      return snap;
    };

    s.layout.set_section_addresses_from_script(&s.symtab, nullptr, nullptr);
    Snapshot first = snapshot();
    EXPECT_EQ((std::vector<uint64_t>{ 0x10000, 0x10000, 0x20000, 0x10024,
				      0x20009, 0x20009, 0x2d, 0x49 }),
	      std::vector<uint64_t>(first.values.begin(),
				    first.values.begin() + 8));
    // The two PHDRS segments; else a header segment and one for each
    // change of the distance between load address and address.
    EXPECT_EQ(with_phdrs ? 8u + 2 * 3 : 8u + 4 * 3, first.values.size());
    s.layout.clean_up_after_relaxation();
    s.layout.set_section_addresses_from_script(&s.symtab, nullptr, nullptr);
    EXPECT_TRUE(first == snapshot());
  });
}

// Program headers reserved before the segments exist: two loadable
// segments, one more for notes, one more for TLS; with PHDRS, its
// entries.
TEST(ScriptSegments, ExpectedSegmentCount)
{
  struct Case
  {
    const char* script;
    bool note;
    bool tls;
    size_t count;
  };
  const Case cases[] = {
    { "SECTIONS { .text : { *(.text) } }", false, false, 2 },
    { "SECTIONS { .text : { *(.text) } }", true, false, 3 },
    { "SECTIONS { .text : { *(.text) } }", true, true, 4 },
    { "PHDRS { a PT_LOAD; b PT_LOAD; c PT_NOTE; }\n"
      "SECTIONS { .text : { *(.text) } }", true, true, 3 },
  };
  for (const Case& c : cases)
    IN_LINK(({"-o", "out"}), {
      Script_setup s(c.script);
      s.add(".text", elfcpp::SHT_PROGBITS, AX);
      if (c.note)
	s.add(".note.a", elfcpp::SHT_NOTE, A);
      if (c.tls)
	s.add(".tdata", elfcpp::SHT_PROGBITS, AWT);
      EXPECT_EQ(c.count, s.ss()->expected_segment_count(&s.layout))
	<< c.script;
    });
}

} // End anonymous namespace.
