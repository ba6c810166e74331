// Tests of the output layout: output sections for input sections, COMDAT
// groups, special input sections, segments and their order.

#include <algorithm>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvo-run.h"
#include "link_helpers.h"

#include "compressed_output.h"
#include "layout.h"
#include "output.h"
#include "reduced_debug_output.h"
#include "reloc.h"
#include "symtab.h"

namespace
{

using namespace varn_test;
using varn::Layout;
using varn::Output_section;
using varn::Output_segment;

// The object model hands out plain Object pointers; read_object casts through this type to reach
// the file-backed one below. Both fix 64-bit little-endian, so the helpers in these tests suit
// host objects only.
typedef varn::Sized_relobj<64, false> Relobj64;
typedef varn::Sized_relobj_file<64, false> Relobj_file64;
typedef elfcpp::Shdr<64, false> Shdr64;

// Shorthands for the expectations: the names beginning with A are section flags, those beginning
// with R are segment flags. The two sets have different bit values and must not be mixed, for
// instance in make_output_section and make_output_segment.
const elfcpp::Elf_Xword A = elfcpp::SHF_ALLOC;
const elfcpp::Elf_Xword AW = elfcpp::SHF_ALLOC | elfcpp::SHF_WRITE;
const elfcpp::Elf_Xword AX = elfcpp::SHF_ALLOC | elfcpp::SHF_EXECINSTR;
const elfcpp::Elf_Word R = elfcpp::PF_R;
const elfcpp::Elf_Word RW = elfcpp::PF_R | elfcpp::PF_W;
const elfcpp::Elf_Word RX = elfcpp::PF_R | elfcpp::PF_X;

// ---- Host objects.

// A C object with code, read-only data, data, bss, a property note, a
// stack note and an exception frame.
const char c_source[] =
  "int counter = 3;\n"
  "int zeroed;\n"
  "const char message[] = \"layout\";\n"
  "int bump(int x) { return counter += x + message[x & 3] + zeroed; }\n";

// A C++ object whose inline function lies in a COMDAT group.
std::string
cxx_source(const char* user)
{
  // USER names the ordinary function, so two objects can be linked together without defining the
  // same symbol twice. Both still carry their own copy of twice(int) under one group signature,
  // which is what the COMDAT tests need.
  return (std::string("inline int twice(int x) { return 2 * x; }\n")
	  + "int " + user + "(int y) { return twice(y); }\n");
}

// The host objects every test reads, compiled once.
class Host_objects
{
 public:
  // The children of death tests leave the directory alone when they
  // exit; only the process that made it removes it.
  static const Host_objects&
  get()
  {
    // Built on the first call and reached through a pointer, so it is not destroyed by itself at
    // exit; the remover below decides that.
    static Host_objects* objects = new Host_objects;
    static struct Remover
    {
      // Taken when the first call to get() runs. A child forked later inherits this value but has
      // another process id, so the comparison in the destructor fails there and the parent keeps
      // its directory.
      pid_t owner = getpid();
      ~Remover()
      {
	if (getpid() == this->owner)
	  delete objects;
      }
    } remover;
    return *objects;
  }

  // These are paths of compiled objects, not objects already read. Each link reads them afresh, so
  // nothing decided in one link carries over to the next.
  std::string c;
  std::string cxx_a;
  std::string cxx_b;
  std::string exec_stack;
  std::string compressed_debug;

 private:
  Host_objects()
    : dir_("layout-objects")
  {
    // The protection flag makes the compiler emit the .note.gnu.property section, which the
    // segment tests expect in the maps.
    this->c = this->compile("/usr/bin/gcc", "c.c", c_source,
			    {"-O1", "-fcf-protection=full"});
    // Without optimisation the call to twice() is not inlined, so the function is emitted in its
    // COMDAT group. With inlining the group could vanish and the COMDAT tests would have nothing
    // to look at.
    this->cxx_a = this->compile("/usr/bin/g++", "a.cc", cxx_source("use_a"),
				{"-O0"});
    this->cxx_b = this->compile("/usr/bin/g++", "b.cc", cxx_source("use_b"),
				{"-O0"});
    // The assembler option marks the stack note as executable, which makes this the one input that
    // asks for an executable stack.
    this->exec_stack = this->compile("/usr/bin/gcc", "x.c", c_source,
				     {"-O1", "-Wa,--execstack"});
    // The debug sections are compressed in the standard form, with SHF_COMPRESSED set.
    this->compressed_debug = this->compile("/usr/bin/gcc", "z.c", c_source,
					   {"-g", "-gdwarf-4", "-gz=zlib"});
  }

  // Writes SOURCE as NAME and compiles it to NAME.o, so "c.c" gives "c.c.o". Names must differ
  // between calls, or a later object would overwrite an earlier one.
  std::string
  compile(const char* compiler, const std::string& name,
	  const std::string& source, std::vector<std::string> flags)
  {
    std::string src = this->dir_.write(name, source);
    std::string out = this->dir_.file(name + ".o");
    std::vector<std::string> args = {"-c", src, "-o", out};
    args.insert(args.end(), flags.begin(), flags.end());
    korvo::testing::run_result_t r = korvo::testing::run_program(compiler,
								  args);
    // A failure is reported in whichever test asked for the objects first. The path is still
    // returned, so further tests fail when they read the missing file.
    EXPECT_EQ(0, r.status) << r.err;
    return out;
  }

  // Owns the files behind all the paths above, so the paths are good only until the object is
  // deleted.
  korvo::testing::TempDir dir_;
};

// The bytes and section headers of a 64-bit little-endian object.
class Elf_bytes
{
 public:
  // Reads the whole file into memory and takes the table positions from its ELF header. Nothing is
  // checked: PATH must name a complete 64-bit little-endian object. This reader is independent of
  // the object model, so it can supply the expected values.
  explicit Elf_bytes(const std::string& path)
  {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    this->bytes_ = s.str();
    elfcpp::Ehdr<64, false> ehdr(this->data(0));
    this->shoff_ = ehdr.get_e_shoff();
    this->shnum_ = ehdr.get_e_shnum();
    this->shstrndx_ = ehdr.get_e_shstrndx();
  }

  unsigned int
  shnum() const
  { return this->shnum_; }

  // The result is a view into the bytes held here, so it must not be used after the Elf_bytes is
  // gone. The factor 64 is the size of a 64-bit section header.
  Shdr64
  shdr(unsigned int i) const
  { return Shdr64(this->data(this->shoff_ + i * 64)); }

  // Meant for sections that have bytes in the file. A SHT_NOBITS section such as .bss has an
  // offset but nothing stored there.
  const unsigned char*
  contents(unsigned int i) const
  { return this->data(this->shdr(i).get_sh_offset()); }

  // Names are offsets into the section-name string table. The pointer returned refers to this
  // object's own bytes and shares their lifetime.
  const char*
  name(unsigned int i) const
  {
    return reinterpret_cast<const char*>(this->contents(this->shstrndx_)
					 + this->shdr(i).get_sh_name());
  }

  // Returns 0 for a name that is not found, which is why the tests check that an index is not 0
  // before using it.
  unsigned int
  index(const char* name) const
  {
    for (unsigned int i = 1; i < this->shnum_; ++i)
      if (strcmp(this->name(i), name) == 0)
	return i;
    return 0;
  }

  // The name of symbol SYMNDX of the symbol table SYMTAB.
  std::string
  symbol_name(unsigned int symtab, unsigned int symndx) const
  {
    // Symbols are 24 bytes each. The string table with their names is not the one for section
    // names; it is given by the sh_link of the symbol table's header.
    elfcpp::Sym<64, false> sym(this->contents(symtab) + symndx * 24);
    const unsigned char* names = this->contents(this->shdr(symtab)
						.get_sh_link());
    return reinterpret_cast<const char*>(names + sym.get_st_name());
  }

 private:
  const unsigned char*
  data(uint64_t off) const
  { return reinterpret_cast<const unsigned char*>(this->bytes_.data()) + off; }

  std::string bytes_;
  uint64_t shoff_;
  unsigned int shnum_;
  unsigned int shstrndx_;
};

// An object read through the object model (which selects the target
// from the first one).
Relobj_file64*
read_object(const std::string& path)
{
  varn::Object* obj = object_of(path);
  // The check has to come before the cast, since sized_relobj() is called on the result.
  if (obj == NULL)
    return NULL;
  return static_cast<Relobj64*>(obj)->sized_relobj();
}

// What laying out one object decided.
struct Laid_out
{
  // The vectors out and offsets are indexed by input section number, with NULL and 0 for sections
  // that got no output section. The vector kept_groups has one entry per group section, in file
  // order.
  Relobj_file64* object;
  std::vector<Output_section*> out;
  std::vector<off_t> offsets;
  std::vector<bool> kept_groups;
};

// Lays out one object's sections the way the object model does: COMDAT
// groups first, the stack note consumed, ".eh_frame" apart and, for -r
// and --emit-relocs, the relocation sections after their data.
Laid_out
lay_out(Layout* layout, varn::Symbol_table* symtab, const std::string& path)
{
  // Stands in for the object model's own pass over one object. It works in three stages: groups
  // and plain sections, then relocation sections if the output keeps them, then the stack note.
  // Symbols are not added to SYMTAB here.
  const varn::General_options& options(varn::parameters->options());
  const bool relocatable = options.relocatable();
  // Section headers come from this separate reading of the file, while the Relobj is only passed
  // on to the layout.
  Elf_bytes elf(path);
  Laid_out result;
  result.object = read_object(path);
  EXPECT_NE(nullptr, result.object);
  Relobj_file64* obj = result.object;
  unsigned int shnum = elf.shnum();
  result.out.assign(shnum, NULL);
  // The object model sizes this while it reads the sections.
  obj->output_sections().resize(shnum, NULL);
  result.offsets.assign(shnum, 0);
  // Marks the sections that must not be laid out: the members of a discarded group and the group
  // sections themselves.
  std::vector<bool> omit(shnum, false);
  bool seen_gnu_stack = false;
  uint64_t gnu_stack_flags = 0;

  // One pass is enough because ELF requires a group's header to come before the headers of its
  // members. When a member is reached, the fate of its group is already known.
  for (unsigned int i = 1; i < shnum; ++i)
    {
      Shdr64 shdr(elf.shdr(i));
      const char* name = elf.name(i);
      if (shdr.get_sh_type() == elfcpp::SHT_GROUP)
	{
	  // A group is a list of 4-byte words: first the flags, then one section index per member. An
	  // 8-byte group has count 2 and so a single member, read at w = 1.
	  const unsigned char* words = elf.contents(i);
	  size_t count = shdr.get_sh_size() / 4;
	  elfcpp::Elf_Word flags
	    = elfcpp::Swap<32, false>::readval(words);
	  std::vector<unsigned int> members;
	  for (size_t w = 1; w < count; ++w)
	    members.push_back(elfcpp::Swap<32, false>::readval(words + 4 * w));
	  // A group's signature is the name of a symbol: sh_link gives the symbol table and sh_info
	  // the symbol's index in it.
	  std::string signature = elf.symbol_name(shdr.get_sh_link(),
						  shdr.get_sh_info());
	  // Only COMDAT groups compete by signature. A group without that flag is kept even if another
	  // one has the same name.
	  bool keep = true;
	  if ((flags & elfcpp::GRP_COMDAT) != 0)
	    keep = layout->find_or_add_kept_section(signature, obj, i, true,
						    true, NULL);
	  result.kept_groups.push_back(keep);
	  // Discarding drops all members together. Keeping part of a group would leave code or
	  // relocations that refer to removed sections.
	  if (!keep)
	    for (unsigned int m : members)
	      omit[m] = true;
	  else if (relocatable)
	    layout->layout_group(symtab, obj, i, name, signature.c_str(), shdr,
				 flags, &members);
	  omit[i] = true;
	  continue;
	}
      if (omit[i])
	continue;
      // The note is not laid out as a section. Only its presence and flags are remembered, for the
      // call at the end.
      if (strcmp(name, ".note.GNU-stack") == 0)
	{
	  seen_gnu_stack = true;
	  gnu_stack_flags = shdr.get_sh_flags();
	  continue;
	}
      // Put off until all data sections have been placed, because the output relocation section
      // depends on the output section of the data it applies to. In a link that does not keep
      // relocations these sections go through layout() like the others, which gives them no output
      // section.
      if ((shdr.get_sh_type() == elfcpp::SHT_RELA
	   || shdr.get_sh_type() == elfcpp::SHT_REL)
	  && (relocatable || options.emit_relocs()))
	continue;
      off_t off = 0;
      Output_section* os;
      // Under -r frames are treated as ordinary data, so the special path is taken only for a
      // final link.
      if (strcmp(name, ".eh_frame") == 0 && !relocatable)
	os = layout->layout_eh_frame(obj, NULL, 0, NULL, 0, i, shdr, 0, 0,
				     &off);
      else
	os = layout->layout(obj, i, name, shdr, 0, 0, &off);
      result.out[i] = os;
      result.offsets[i] = off;
      // Later steps find the output section through the object: writing a group looks up its
      // members this way, and reports an error if one is NULL.
      obj->set_output_section(i, os);
    }

  if (relocatable || options.emit_relocs())
    for (unsigned int i = 1; i < shnum; ++i)
      {
	Shdr64 shdr(elf.shdr(i));
	// Host objects for x86-64 use only the RELA form, so REL sections are passed over. The test on
	// omit drops the relocations that belong to a discarded group.
	if (shdr.get_sh_type() != elfcpp::SHT_RELA || omit[i])
	  continue;
	// For a relocation section sh_info is the index of the section it applies to.
	Output_section* data = result.out[shdr.get_sh_info()];
	// Relocations for data that was left out have nothing to apply to, so they are left out as
	// well.
	if (data == NULL)
	  continue;
	result.out[i] = layout->layout_reloc(obj, i, shdr, data,
					     new varn::Relocatable_relocs);
	obj->set_output_section(i, result.out[i]);
      }

  // Called for every object, even one without the note, because the absence of a note also affects
  // the decision about the stack.
  layout->layout_gnu_stack(seen_gnu_stack, gnu_stack_flags, obj);
  return result;
}

// The output sections of one list of a segment, by name.
std::vector<std::string>
names_in(const Output_segment* seg, int order)
{
  // An entry that is not an output section shows up as "(data)", so data attached directly to a
  // segment is visible in the comparison.
  std::vector<std::string> names;
  for (const varn::Output_data* od : seg->output_list(order))
    names.push_back(od->is_section()
		    ? od->output_section()->name()
		    : "(data)");
  return names;
}

// Every output section of a segment, list by list, with the list.
std::string
segment_map(const Output_segment* seg)
{
  // Gives one string such as ".data@18 .bss@23", where the number is the list the section was put
  // in. These numbers are values of the Output_section_order enumeration, so inserting an
  // enumerator shifts the expected strings. The tests show sections of segments other than PT_LOAD
  // in list 0.
  std::string s;
  for (int i = 0; i < varn::ORDER_MAX; ++i)
    for (const std::string& n : names_in(seg, i))
      s += (s.empty() ? "" : " ") + n + "@" + std::to_string(i);
  return s;
}

// The segments in program-header order.
std::vector<Output_segment*>
sorted_segments(Layout* layout)
{
  // Sorts a copy, so looking at the order does not change the layout's own list.
  std::vector<Output_segment*> segs(layout->segment_list());
  std::stable_sort(segs.begin(), segs.end(), Layout::Compare_segments(layout));
  return segs;
}

// Keeps the program-header order, so index 0 is the load segment that comes first in the output.
std::vector<Output_segment*>
load_segments(Layout* layout)
{
  std::vector<Output_segment*> loads;
  for (Output_segment* seg : sorted_segments(layout))
    if (seg->type() == elfcpp::PT_LOAD)
      loads.push_back(seg);
  return loads;
}

// A link of the host objects PATHS with the options installed.
struct Host_link
{
  Host_link(const std::vector<std::string>& paths)
    : script_options(), layout(1, &script_options),
      symtab(1, varn::Version_script_info())
  {
    // Objects are laid out in the order given. With equal COMDAT signatures the first object's
    // group wins, so this order decides which copy survives.
    for (const std::string& path : paths)
      this->objects.push_back(lay_out(&this->layout, &this->symtab, path));
  }

  // The middle phase up to the segments.
  void
  attach()
  {
    // Must run before attachment, so that the sections made here are handled by it too. The
    // linker's version note, for one, is expected in the list of unattached sections.
    this->layout.create_notes();
    this->layout.attach_sections_to_segments(&varn::parameters->target());
  }

  // The declaration order matters: the layout is constructed with a pointer to the script options,
  // so these have to exist before it and be destroyed after it.
  varn::Script_options script_options;
  Layout layout;
  varn::Symbol_table symtab;
  std::vector<Laid_out> objects;
};

TEST(HostLayout, TextRodataAndDataGiveTwoLoadSegments)
{
  const Host_objects& h(Host_objects::get());
  IN_LINK(({"-o", "out"}), {
    Host_link link({h.c});
    Layout& layout(link.layout);
    ASSERT_TRUE(layout.have_added_input_section());
    link.attach();

    std::vector<Output_segment*> segs = sorted_segments(&layout);
    ASSERT_EQ(4u, segs.size());
    EXPECT_EQ(elfcpp::PT_LOAD, segs[0]->type());
    EXPECT_EQ(RX, segs[0]->flags());
    EXPECT_EQ(".note.gnu.property@2 .text@8 .rodata@10 .eh_frame@11",
	      segment_map(segs[0]));
    EXPECT_EQ(elfcpp::PT_LOAD, segs[1]->type());
    EXPECT_EQ(RW, segs[1]->flags());
    EXPECT_EQ(".data@18 .bss@23", segment_map(segs[1]));
    EXPECT_EQ(elfcpp::PT_NOTE, segs[2]->type());
    EXPECT_EQ(".note.gnu.property@0", segment_map(segs[2]));
    // Every input has a non-executable stack note.
    EXPECT_EQ(elfcpp::PT_GNU_STACK, segs[3]->type());
    EXPECT_EQ(RW, segs[3]->flags());

    // The non-allocated sections get no segment (the linker's version
    // note among them); the linker's own tables and the stack note are
    // not copied.
    std::vector<std::string> unattached;
    for (Output_section* os : layout.unattached_section_list())
      unattached.push_back(os->name());
    EXPECT_EQ(std::vector<std::string>({".comment", ".note.gnu.varn-version"}),
	      unattached);
    EXPECT_EQ(nullptr, layout.find_output_section(".note.GNU-stack"));
    EXPECT_EQ(nullptr, layout.find_output_section(".rela.text"));
    EXPECT_EQ(nullptr, layout.find_output_section(".symtab"));

    // Until frames are merged, ".eh_frame" is a plain section with an
    // offset of its own.
    const Laid_out& o(link.objects[0]);
    Elf_bytes elf(h.c);
    EXPECT_EQ(0, o.offsets[elf.index(".eh_frame")]);
    EXPECT_EQ(layout.find_output_section(".eh_frame"),
	      o.out[elf.index(".eh_frame")]);

    // The header goes into the read-only segment.
    EXPECT_EQ(segs[0], layout.find_first_load_seg(&varn::parameters->target()));

    // A section made after attachment is attached at once.
    Output_section* late = layout.make_output_section(".late", elfcpp::SHT_PROGBITS,
						      AW, varn::ORDER_INVALID,
						      false);
    EXPECT_EQ(varn::ORDER_DATA, late->order());
    EXPECT_EQ(".data@18 .late@18 .bss@23", segment_map(segs[1]));
  });
}

// The first assertion makes sure the input really is compressed; without it the test would pass on
// plain input and prove nothing. The output section must not inherit the flag, since readers would
// then look for a compression header that is not there.
TEST(HostLayout, CompressedDebugInputGivesPlainOutput)
{
  const Host_objects& h(Host_objects::get());
  IN_LINK(({"-o", "out"}), {
    Host_link link({h.compressed_debug});
    Elf_bytes elf(h.compressed_debug);
    ASSERT_NE(0u, elf.shdr(elf.index(".debug_info")).get_sh_flags()
		  & elfcpp::SHF_COMPRESSED);
    Output_section* info = link.layout.find_output_section(".debug_info");
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(0u, info->flags() & elfcpp::SHF_COMPRESSED);
    EXPECT_EQ(nullptr, link.layout.find_output_section(".rela.debug_info"));
  });
}

// Each case runs the same object through a complete attachment and compares all load segments. The
// vectors maps and flags run in parallel, one entry per segment.
TEST(HostLayout, SegmentOptions)
{
  const Host_objects& h(Host_objects::get());
  struct Case
  {
    std::vector<const char*> args;
    // The load segments in program-header order: contents and flags.
    std::vector<std::string> maps;
    std::vector<elfcpp::Elf_Word> flags;
    // The load segment that carries the headers.
    size_t header_segment;
    // The address a --section-start fixed for the first one, or 0.
    uint64_t first_vaddr;
  };
  // -Tbss also fixes an address, yet its segment stays last, after the data. With --section-start
  // on .data the fixed segment moves to the front instead, ahead of the code, and takes the
  // headers with it.
  const Case cases[] =
  {
    // -N: everything in one segment, which may carry the headers.
    { {"-N"},
      {".note.gnu.property@2 .text@8 .rodata@10 .eh_frame@11 .data@18 "
       ".bss@23"},
      {RW | elfcpp::PF_X}, 0, 0 },
    // -Tbss: ".bss" gets a writable segment of its own, after the data.
    { {"-Tbss", "0x800000"},
      {".note.gnu.property@2 .text@8 .rodata@10 .eh_frame@11", ".data@18",
       ".bss@23"},
      {RX, RW, RW}, 0, 0 },
    // --rosegment: code and read-only data apart; the code comes first
    // and carries the headers.
    { {"--rosegment"},
      {".text@8", ".note.gnu.property@2 .rodata@10 .eh_frame@11",
       ".data@18 .bss@23"},
      {RX, R, RW}, 0, 0 },
    // --section-start: a segment with a fixed address comes first, at
    // file offset 0, and so carries the headers.
    { {"--section-start", ".data=0x600000"},
      {".data@18 .bss@23",
       ".note.gnu.property@2 .text@8 .rodata@10 .eh_frame@11"},
      {RW, RX}, 0, 0x600000 },
  };
  for (const Case& c : cases)
    {
      // The table is constant, so the options are copied before the output name is added.
      std::vector<const char*> args(c.args);
      args.push_back("-o");
      args.push_back("out");
      IN_LINK((args), {
	Host_link link({h.c});
	link.attach();
	std::vector<Output_segment*> loads = load_segments(&link.layout);
	std::vector<std::string> maps;
	std::vector<elfcpp::Elf_Word> flags;
	for (Output_segment* seg : loads)
	  {
	    maps.push_back(segment_map(seg));
	    flags.push_back(seg->flags());
	  }
	EXPECT_EQ(c.maps, maps) << c.args[0];
	EXPECT_EQ(c.flags, flags) << c.args[0];
	ASSERT_LT(c.header_segment, loads.size());
	EXPECT_EQ(loads[c.header_segment],
		  link.layout.find_first_load_seg(
		      &varn::parameters->target())) << c.args[0];
	if (c.first_vaddr != 0)
	  {
	    // A first_vaddr of 0 means that the case fixes no address, so these checks are skipped for
	    // it.
	    EXPECT_TRUE(loads[0]->are_addresses_set());
	    EXPECT_EQ(c.first_vaddr, loads[0]->vaddr());
	  }
      });
    }
}

// Both objects have a group with the signature _Z5twicei. The first one's is kept, and the second
// one's member gets no output section. Section numbers are looked up in b's file alone and used
// for a as well; this holds because the two sources differ only in a function name. Changing one
// source but not the other would break the expected list.
TEST(HostLayout, ComdatDuplicatesAreDiscarded)
{
  const Host_objects& h(Host_objects::get());
  IN_LINK(({"-o", "out"}), {
    Host_link link({h.cxx_a, h.cxx_b});
    const Laid_out& a(link.objects[0]);
    const Laid_out& b(link.objects[1]);
    EXPECT_EQ(std::vector<bool>({true}), a.kept_groups);
    EXPECT_EQ(std::vector<bool>({false}), b.kept_groups);

    Elf_bytes elf(h.cxx_b);
    unsigned int member = elf.index(".text._Z5twicei");
    ASSERT_NE(0u, member);
    Output_section* text = link.layout.find_output_section(".text");
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(text, a.out[member]);
    EXPECT_EQ(nullptr, b.out[member]);

    // The ".text" list holds both ".text" sections and one copy of the
    // inline function, the first object's.
    std::vector<std::pair<varn::Relobj*, unsigned int> > pieces;
    for (const Output_section::Input_section& p : text->input_sections())
      if (p.is_input_section())
	pieces.push_back(std::make_pair(p.relobj(), p.shndx()));
    unsigned int text_index = elf.index(".text");
    std::vector<std::pair<varn::Relobj*, unsigned int> > expected = {
      {a.object, text_index}, {a.object, member}, {b.object, text_index}};
    EXPECT_EQ(expected, pieces);
  });
}

// The bytes the group data of the group section OS writes.
std::string
write_group(Output_section* os)
{
  // The group's contents are the first and only piece looked at, so OS must be a group section
  // with its data already added.
  varn::Output_section_data* group
    = os->input_sections()[0].output_section_data();
  // A temporary output just large enough for the group. The data is written to it and read back
  // without a full link.
  varn::Output_file of("group");
  of.set_is_temporary();
  of.open(group->data_size());
  // The position must be set before writing. Offset 0 matches the view read below.
  group->set_address_and_file_offset(0, 0);
  group->write(&of);
  // Copies the bytes while the output file still exists; the view would not outlast it.
  return std::string(reinterpret_cast<const char*>(
		       of.get_output_view(0, group->data_size())),
		     group->data_size());
}

// Writing a group turns each member into its output section index by asking the object. With the
// member's output section taken away the flag word 1 is still written, the member's word becomes
// 0, and an error is reported.
TEST(HostLayout, GroupMemberWithoutOutputSection)
{
  const Host_objects& h(Host_objects::get());
  IN_LINK(({"-r", "-o", "out"}), {
    Host_link link({h.cxx_a});
    Elf_bytes elf(h.cxx_a);
    // Something discarded the member after the group was made.
    link.objects[0].object->set_output_section(
	elf.index(".text._Z5twicei"), NULL);
    Output_section* group = NULL;
    for (Output_section* os : link.layout.section_list())
      if (os->type() == elfcpp::SHT_GROUP)
	group = os;
    ASSERT_NE(nullptr, group);
    Stderr_capture capture;
    EXPECT_EQ(std::string("\1\0\0\0\0\0\0\0", 8), write_group(group));
    EXPECT_EQ("varn: error: " + h.cxx_a
	      + ": section group retained but group element discarded\n",
	      capture.text());
  });
}

// Under -r sections stay apart by their own names, so the group's member is not merged into .text.
// Of the two groups only the first is kept, giving one group section of 8 bytes: the flags and one
// member. Since lay_out adds no symbols, the signature cannot be found in the symbol table, and
// the group section has to supply it itself. Once the member gets output index 5, the words
// written are 1 and 5.
TEST(HostLayout, RelocatableGroupsAndRelocationSections)
{
  const Host_objects& h(Host_objects::get());
  IN_LINK(({"-r", "-o", "out"}), {
    Host_link link({h.cxx_a, h.cxx_b});
    Layout& layout(link.layout);
    Elf_bytes elf(h.cxx_a);
    unsigned int member = elf.index(".text._Z5twicei");

    // The kept group's member keeps its name and section; no mapping.
    Output_section* member_os = link.objects[0].out[member];
    ASSERT_NE(nullptr, member_os);
    EXPECT_STREQ(".text._Z5twicei", member_os->name());
    EXPECT_NE(0u, member_os->flags() & elfcpp::SHF_GROUP);

    // One output group section.
    std::vector<Output_section*> groups;
    for (Output_section* os : layout.section_list())
      if (os->type() == elfcpp::SHT_GROUP)
	groups.push_back(os);
    ASSERT_EQ(1u, groups.size());
    EXPECT_EQ(4u, groups[0]->entsize());
    EXPECT_TRUE(groups[0]->should_link_to_symtab());
    EXPECT_EQ(8, groups[0]->current_data_size());

    // Both ".rela.text" inputs share one output relocation section.
    Output_section* rela = layout.find_output_section(".rela.text");
    ASSERT_NE(nullptr, rela);
    EXPECT_EQ(rela, link.objects[0].out[elf.index(".rela.text")]);
    EXPECT_EQ(rela, link.objects[1].out[elf.index(".rela.text")]);
    EXPECT_EQ(layout.find_output_section(".text"), rela->info_section());
    EXPECT_TRUE(rela->should_link_to_symtab());
    EXPECT_EQ(24u, rela->entsize());
    EXPECT_EQ(2u, rela->input_sections().size());
    // ".eh_frame" has no special layout under -r.
    ASSERT_NE(nullptr, layout.find_output_section(".rela.eh_frame"));

    // No symbol carries the signature: the group section takes its name
    // and its own section symbol.
    layout.define_group_signatures(&link.symtab);
    EXPECT_STREQ("_Z5twicei", groups[0]->name());
    EXPECT_TRUE(groups[0]->needs_symtab_index());
    EXPECT_EQ(groups[0], groups[0]->info_section());
    EXPECT_FALSE(groups[0]->info_uses_section_index());

    // The group lists the flag word and the members' output indexes.
    member_os->set_out_shndx(5);
    std::string words = write_group(groups[0]);
    EXPECT_EQ(std::string("\1\0\0\0\5\0\0\0", 8), words);

    // The stack note becomes a section again, and no segment is made.
    layout.create_notes();
    Output_section* note = layout.find_output_section(".note.GNU-stack");
    ASSERT_NE(nullptr, note);
    EXPECT_EQ(0u, note->flags());
    layout.attach_sections_to_segments(&varn::parameters->target());
    EXPECT_EQ(0u, layout.segment_count());
  });
}

// ---- The executable stack.

TEST(ExecutableStack, DecisionTable)
{
  // A lone input without a note gives no stack segment at all, but next to an input that has one
  // the missing note counts as a request for an executable stack. The -z options override both:
  // they decide the flags and create the segment even if no input has a note.
  const Host_objects& h(Host_objects::get());
  struct Case
  {
    std::vector<const char*> options;
    std::vector<std::string> inputs;
    // "none", "RW" or "RWX"
    const char* stack;
  };
  // An object that never saw a stack note stands in for one without it.
  const std::string none = "";
  // Each row gives the options, the inputs in order and the expected stack segment. An empty input
  // path means an object whose missing note is reported to the layout directly, without laying out
  // its sections.
  const Case cases[] =
  {
    { {}, {h.c}, "RW" },
    { {}, {h.c, h.exec_stack}, "RWX" },
    { {}, {none}, "none" },
    // An x86-64 input without the note asks for an executable stack.
    { {}, {h.c, none}, "RWX" },
    { {"-z", "execstack"}, {h.c}, "RWX" },
    { {"-z", "execstack"}, {none}, "RWX" },
    { {"-z", "noexecstack"}, {h.exec_stack}, "RW" },
  };
  for (const Case& c : cases)
    {
      std::vector<const char*> args(c.options);
      args.push_back("-o");
      args.push_back("out");
      // The host object is read before the inputs, so a target is chosen even in a case that lays
      // out no real object. Flags other than the two expected combinations come out as "?", which
      // no row contains.
      IN_LINK((args), {
	varn::Script_options so;
	Layout layout(1, &so);
	varn::Symbol_table symtab(1, varn::Version_script_info());
	// The target comes from the first real object.
	read_object(h.c);
	for (const std::string& in : c.inputs)
	  if (in.empty())
	    layout.layout_gnu_stack(false, 0, read_object(h.c));
	  else
	    lay_out(&layout, &symtab, in);
	layout.create_executable_stack_info();
	Output_segment* stack = layout.find_output_segment(
	    elfcpp::PT_GNU_STACK, 0, 0);
	std::string got = (stack == NULL ? "none"
			   : stack->flags() == RW ? "RW"
			   : stack->flags() == (RW | elfcpp::PF_X) ? "RWX"
			   : "?");
	EXPECT_EQ(c.stack, got) << c.inputs.size() << " inputs";
      });
    }
}

// The warning depends on the input and not on the outcome: it appears although -z noexecstack
// makes the stack non-executable. Under -r there are no segments, so the request is passed on to
// the next link as a note section whose flags carry SHF_EXECINSTR.
TEST(ExecutableStack, WarningsAndRelocatableNote)
{
  const Host_objects& h(Host_objects::get());
  IN_LINK(({"--warn-execstack", "-z", "noexecstack", "-o", "out"}), {
    varn::Script_options so;
    Layout layout(1, &so);
    varn::Symbol_table symtab(1, varn::Version_script_info());
    Stderr_capture capture;
    lay_out(&layout, &symtab, h.exec_stack);
    EXPECT_EQ("varn: warning: " + h.exec_stack
	      + ": requires executable stack\n", capture.text());
  });
  IN_LINK(({"-r", "-o", "out"}), {
    varn::Script_options so;
    Layout layout(1, &so);
    varn::Symbol_table symtab(1, varn::Version_script_info());
    lay_out(&layout, &symtab, h.exec_stack);
    layout.create_executable_stack_info();
    Output_section* note = layout.find_output_section(".note.GNU-stack");
    ASSERT_NE(nullptr, note);
    EXPECT_EQ(elfcpp::SHF_EXECINSTR, note->flags());
  });
  // No input with a note and no option: no note section under -r.
  IN_LINK(({"-r", "-o", "out"}), {
    varn::Script_options so;
    Layout layout(1, &so);
    read_object(h.c);
    layout.create_executable_stack_info();
    EXPECT_EQ(nullptr, layout.find_output_section(".note.GNU-stack"));
  });
}

// ---- Choosing output sections.

TEST(OutputSectionNames, MappingTable)
{
  // A name is mapped by its prefix, and the prefix has to end at a dot or at the end of the name
  // in most rows: .data.rel.ro.y belongs to .data.rel.ro, but .data.rel.rox only matches the
  // shorter .data prefix. A few prefixes, such as the one for .ARM.exidxfoo, need no dot.
  const Host_objects& h(Host_objects::get());
  struct Case
  {
    const char* in;
    const char* out;
  };
  const Case with_ctors[] =
  {
    { ".text.hot.f", ".text" },
    { ".data.rel.ro.local.x", ".data.rel.ro.local" },
    { ".data.rel.ro.local", ".data.rel.ro.local" },
    { ".data.rel.ro", ".data.rel.ro" },
    { ".data.rel.rox", ".data" },
    { ".data.rel.ro.y", ".data.rel.ro" },
    { ".data.x", ".data" },
    { ".sdata2.v", ".sdata" },
    { ".sbss2.v", ".sbss" },
    { ".gnu.linkonce.wi.abc", ".debug_info" },
    { ".gnu.linkonce.t.f", ".text" },
    { ".ARM.exidxfoo", ".ARM.exidx" },
    { ".ctors.00100", ".init_array" },
    { ".dtors.00100", ".fini_array" },
    { ".ctors", ".init_array" },
    { ".dtors", ".fini_array" },
    { ".mine", ".mine" },
  };
  // The check against 40 pins the size of the mapping table, so adding or removing an entry there
  // means changing this number, and is a reminder to add a row here.
  IN_LINK(({"-o", "out"}), {
    for (const Case& c : with_ctors)
      {
	// The length goes in as that of the input name and comes out as that of the result.
	size_t len = strlen(c.in);
	const char* out = Layout::output_section_name(NULL, c.in, &len);
	// Only the first len characters of the result count; the pointer may be to a longer string, so
	// it is not compared as a C string here.
	EXPECT_EQ(std::string(c.out), std::string(out, len)) << c.in;
      }
    EXPECT_EQ(40, Layout::section_name_mapping_count);
  });
  // With the option off, constructor sections keep their own names: .ctors.00100, 12 characters,
  // is cut to .ctors, 6 characters. In the link after this one the file name matters: crtbeginS.o,
  // with one character after "crtbegin", keeps .ctors, while crtbeginXY.o, with two, is treated
  // like any other object.
  IN_LINK(({"--no-ctors-in-init-array", "-o", "out"}), {
    size_t len = 12;
    const char* out = Layout::output_section_name(NULL, ".ctors.00100",
						  &len);
    EXPECT_EQ(".ctors", std::string(out, len));
    len = 6;
    EXPECT_STREQ(".dtors", Layout::output_section_name(NULL, ".dtors",
							&len));
  });
  // The run-time's own ".ctors" keep their name.
  IN_LINK(({"-o", "out"}), {
    korvo::testing::TempDir dir("crt");
    std::string crt = dir.file("crtbeginS.o");
    std::string other = dir.file("crtbeginXY.o");
    std::ifstream src(h.c, std::ios::binary);
    std::ofstream(crt, std::ios::binary) << src.rdbuf();
    std::ifstream src2(h.c, std::ios::binary);
    std::ofstream(other, std::ios::binary) << src2.rdbuf();
    Relobj_file64* crt_obj = read_object(crt);
    Relobj_file64* other_obj = read_object(other);
    size_t len = 6;
    EXPECT_STREQ(".ctors", Layout::output_section_name(crt_obj, ".ctors",
							&len));
    len = 6;
    EXPECT_STREQ(".init_array",
		 Layout::output_section_name(other_obj, ".ctors", &len));
  });
}

// An input section header.
struct Header
{
  // The raw bytes of one 64-bit section header, so a test can offer the layout a section with
  // chosen properties without writing an object file for it.
  unsigned char bytes[64];

  Header(elfcpp::Elf_Word type, elfcpp::Elf_Xword flags, uint64_t size,
	 uint64_t align = 1)
  {
    // Only four fields are set below, so the rest, such as the link and entry size, must be
    // cleared first.
    memset(this->bytes, 0, sizeof this->bytes);
    elfcpp::Shdr_write<64, false> w(this->bytes);
    w.put_sh_type(type);
    w.put_sh_flags(flags);
    w.put_sh_size(size);
    w.put_sh_addralign(align);
  }

  // The result points into this object's bytes, so the Header has to outlive it. The tests
  // therefore keep each Header in a named variable.
  Shdr64
  shdr() const
  { return Shdr64(this->bytes); }
};

// All calls in a link share one layout, so each result depends on the calls before it. The section
// numbers only tell the pieces apart and do not refer to real sections of the host object. Order
// is tried both ways for flagless sections: .text gets the code first, .other gets the flagless
// piece first, and both end up with a single section.
TEST(OutputSections, FindingAndMaking)
{
  const Host_objects& h(Host_objects::get());
  // Relro is switched on because several checks depend on it: .init_array and .data.rel.ro.local
  // get a relro order here, while the second link, without it, expects plain ORDER_DATA. The later
  // links each start with a new layout, so the sections made here do not affect them.
  IN_LINK(({"-z", "relro", "-o", "out"}), {
    varn::Script_options so;
    Layout layout(1, &so);
    Relobj_file64* obj = read_object(h.c);
    off_t off;
    // An SHT_PROGBITS and an SHT_INIT_ARRAY ".init_array" share one
    // section, of the array type.
    Header progbits(elfcpp::SHT_PROGBITS, AW, 8, 8);
    Header array(elfcpp::SHT_INIT_ARRAY, AW, 8, 8);
    Output_section* a = layout.layout(obj, 1, ".init_array", progbits.shdr(),
				      0, 0, &off);
    Output_section* b = layout.layout(obj, 2, ".init_array.00010",
				      array.shdr(), 0, 0, &off);
    EXPECT_EQ(a, b);
    EXPECT_EQ(elfcpp::SHT_INIT_ARRAY, a->type());
    EXPECT_TRUE(a->is_relro());
    EXPECT_EQ(varn::ORDER_RELRO, a->order());
    EXPECT_TRUE(a->must_sort_attached_input_sections());

    // A flagless ".text" joins the code, in either order of arrival.
    Header code(elfcpp::SHT_PROGBITS, AX, 4);
    Header bare(elfcpp::SHT_PROGBITS, 0, 4);
    Output_section* text = layout.layout(obj, 3, ".text", code.shdr(), 0, 0,
					 &off);
    EXPECT_EQ(text, layout.layout(obj, 4, ".text", bare.shdr(), 0, 0, &off));
    Output_section* first = layout.layout(obj, 5, ".other", bare.shdr(), 0,
					  0, &off);
    EXPECT_EQ(first, layout.layout(obj, 6, ".other", code.shdr(), 0, 0,
				   &off));
    // A flagless section keeps away from a TLS one.
    Header tls(elfcpp::SHT_PROGBITS, AW | elfcpp::SHF_TLS, 4);
    Output_section* tdata = layout.layout(obj, 7, ".tlsx", tls.shdr(), 0, 0,
					  &off);
    EXPECT_NE(tdata, layout.layout(obj, 8, ".tlsx", bare.shdr(), 0, 0,
				   &off));
    EXPECT_EQ(varn::ORDER_TLS_DATA, tdata->order());

    // Write permission joining an existing section changes its order.
    Header ro(elfcpp::SHT_PROGBITS, A, 4);
    Header rw(elfcpp::SHT_PROGBITS, AW, 4);
    Output_section* mixed = layout.layout(obj, 9, ".mixed", ro.shdr(), 0, 0,
					  &off);
    EXPECT_EQ(varn::ORDER_READONLY, mixed->order());
    EXPECT_EQ(mixed, layout.layout(obj, 10, ".mixed", rw.shdr(), 0, 0,
				   &off));
    EXPECT_EQ(varn::ORDER_DATA, mixed->order());

    // Relro and the bss classes.
    Output_section* local = layout.layout(obj, 11, ".data.rel.ro.local.x",
					  rw.shdr(), 0, 0, &off);
    EXPECT_STREQ(".data.rel.ro.local", local->name());
    EXPECT_EQ(varn::ORDER_RELRO_LOCAL, local->order());
    Header bss(elfcpp::SHT_NOBITS, AW, 4);
    Header robss(elfcpp::SHT_NOBITS, A, 4);
    EXPECT_EQ(varn::ORDER_BSS, layout.layout(obj, 12, ".bss", bss.shdr(), 0,
					     0, &off)->order());
    EXPECT_EQ(varn::ORDER_BSS, layout.layout(obj, 13, ".robss",
					     robss.shdr(), 0, 0, &off)
				 ->order());
    Header tbss(elfcpp::SHT_NOBITS, AW | elfcpp::SHF_TLS, 4);
    EXPECT_EQ(varn::ORDER_TLS_BSS, layout.layout(obj, 14, ".tbss.v",
						 tbss.shdr(), 0, 0, &off)
				     ->order());

    // ".zdebug" inputs go to the ".debug" name.
    Header zdebug(elfcpp::SHT_PROGBITS, 0, 4);
    EXPECT_STREQ(".debug_line", layout.layout(obj, 15, ".zdebug_line",
					      zdebug.shdr(), 0, 0, &off)
				  ->name());
    // Inclusion rules.
    Header exclude(elfcpp::SHT_PROGBITS, A | elfcpp::SHF_EXCLUDE, 4);
    EXPECT_EQ(nullptr, layout.layout(obj, 16, ".gone", exclude.shdr(), 0, 0,
				     &off));
    EXPECT_EQ(nullptr, layout.layout(obj, 17, ".gnu_debuglink", ro.shdr(),
				     0, 0, &off));
    Header strtab(elfcpp::SHT_STRTAB, 0, 4);
    EXPECT_EQ(nullptr, layout.layout(obj, 18, ".strtab", strtab.shdr(), 0,
				     0, &off));
    EXPECT_NE(nullptr, layout.layout(obj, 19, ".stabstr", strtab.shdr(), 0,
				     0, &off));
    Header lto(elfcpp::SHT_PROGBITS, 0, 4);
    EXPECT_EQ(nullptr, layout.layout(obj, 20, ".gnu.lto_main", lto.shdr(),
				     0, 0, &off));

    // Linker-made data goes the same way without the name table.
    varn::Output_data_fixed_space* space
      = new varn::Output_data_fixed_space(16, 8, "** test");
    Output_section* made = layout.add_output_section_data(
	".text.unlikely", elfcpp::SHT_PROGBITS, AX, space,
	varn::ORDER_INVALID, false);
    EXPECT_STREQ(".text.unlikely", made->name());
    EXPECT_EQ(made, space->output_section());
  });
  // Without -z relro nothing is relro; --strip-debug drops only the
  // non-allocated debug sections.
  IN_LINK(({"--strip-debug", "-o", "out"}), {
    varn::Script_options so;
    Layout layout(1, &so);
    Relobj_file64* obj = read_object(h.c);
    off_t off;
    Header rw(elfcpp::SHT_PROGBITS, AW, 4);
    Output_section* local = layout.layout(obj, 1, ".data.rel.ro.local",
					  rw.shdr(), 0, 0, &off);
    EXPECT_FALSE(local->is_relro());
    EXPECT_EQ(varn::ORDER_DATA, local->order());
    Header debug(elfcpp::SHT_PROGBITS, 0, 4);
    Header adebug(elfcpp::SHT_PROGBITS, A, 4);
    EXPECT_EQ(nullptr, layout.layout(obj, 2, ".debug_info", debug.shdr(), 0,
				     0, &off));
    EXPECT_NE(nullptr, layout.layout(obj, 3, ".debug_info", adebug.shdr(),
				     0, 0, &off));
  });
  // A ".ctors" of more than one word read backwards into ".init_array".
  IN_LINK(({"-o", "out"}), {
    varn::Script_options so;
    Layout layout(1, &so);
    Relobj_file64* obj = read_object(h.c);
    off_t off;
    Header one(elfcpp::SHT_PROGBITS, AW, 8, 8);
    Header two(elfcpp::SHT_PROGBITS, AW, 16, 8);
    layout.layout(obj, 1, ".ctors", one.shdr(), 0, 0, &off);
    Output_section* os = layout.layout(obj, 2, ".ctors.00042", two.shdr(), 0,
				       0, &off);
    EXPECT_STREQ(".init_array", os->name());
    EXPECT_FALSE(layout.is_ctors_in_init_array(obj, 1));
    EXPECT_TRUE(layout.is_ctors_in_init_array(obj, 2));
  });
}

// Finding by name gives the first section of that name in creation order,
// among thousands, and follows sections made after a lookup (by the
// script too) and renames; a flagless input section joins the section the
// name then finds.
TEST(OutputSections, FoundByNameInCreationOrder)
{
  // Two sections share the name .x from the start. After first is renamed and many[7] takes the
  // name .x, the lookup gives second, since creation order decides and not the time of renaming.
  // Only when second is renamed as well does many[7] come up.
  const Host_objects& h(Host_objects::get());
  IN_LINK(({"-o", "out"}), {
    varn::Script_options so;
    Layout layout(1, &so);
    Relobj_file64* obj = read_object(h.c);
    std::deque<std::string> names;
    auto make = [&](const std::string& name) {
      // A deque does not move its elements when it grows, so the C strings handed to the layout
      // stay valid. With a vector, growth would leave earlier names dangling.
      names.push_back(name);
      return layout.make_output_section(names.back().c_str(),
					elfcpp::SHT_PROGBITS, 0,
					varn::ORDER_INVALID, false);
    };
    Output_section* first = make(".x");
    Output_section* second = make(".x");
    std::vector<Output_section*> many;
    for (int i = 0; i < 5000; ++i)
      many.push_back(make(".m" + std::to_string(i)));
    EXPECT_EQ(first, layout.find_output_section(".x"));
    for (int i = 0; i < 5000; i += 499)
      EXPECT_EQ(many[i],
		layout.find_output_section((".m" + std::to_string(i)).c_str()));
    EXPECT_EQ(nullptr, layout.find_output_section(".m5000"));
    EXPECT_EQ(nullptr, layout.find_output_section(""));

    Output_section* late = make(".late");
    Output_section* scripted
      = layout.make_output_section_for_script(".scripted",
					      varn::Script_sections::ST_NONE);
    EXPECT_EQ(late, layout.find_output_section(".late"));
    EXPECT_EQ(scripted, layout.find_output_section(".scripted"));

    // A renamed section is found by its new name alone.
    first->set_name(".renamed");
    many[7]->set_name(".x");
    EXPECT_EQ(first, layout.find_output_section(".renamed"));
    EXPECT_EQ(second, layout.find_output_section(".x"));
    EXPECT_EQ(nullptr, layout.find_output_section(".m7"));
    second->set_name(".m7");
    EXPECT_EQ(many[7], layout.find_output_section(".x"));
    EXPECT_EQ(second, layout.find_output_section(".m7"));

    off_t off;
    Header bare(elfcpp::SHT_PROGBITS, 0, 4);
    EXPECT_EQ(many[7], layout.layout(obj, 1, ".x", bare.shdr(), 0, 0, &off));
    EXPECT_EQ(first, layout.layout(obj, 2, ".renamed", bare.shdr(), 0, 0,
				   &off));
  });
}

// Both options want to replace the ordinary .debug_info section with a class of their own, and
// only one can. With both given, compression wins. The casts look at the actual class of the
// section made, which its name and flags would not show.
TEST(OutputSections, CompressedBeforeReducedDebug)
{
  const Host_objects& h(Host_objects::get());
  Header debug(elfcpp::SHT_PROGBITS, 0, 4);
  IN_LINK(({"--compress-debug-sections=zlib", "--strip-debug-non-line",
	    "-o", "out"}), {
    varn::Script_options so;
    Layout layout(1, &so);
    Relobj_file64* obj = read_object(h.c);
    off_t off;
    Output_section* info = layout.layout(obj, 1, ".debug_info",
					 debug.shdr(), 0, 0, &off);
    EXPECT_NE(nullptr, dynamic_cast<varn::Output_compressed_section*>(info));
  });
  // With only the reducing option, .debug_info is rebuilt in reduced form and .debug_loc is
  // dropped, while .debug_line goes through.
  IN_LINK(({"--strip-debug-non-line", "-o", "out"}), {
    varn::Script_options so;
    Layout layout(1, &so);
    Relobj_file64* obj = read_object(h.c);
    off_t off;
    Output_section* info = layout.layout(obj, 1, ".debug_info",
					 debug.shdr(), 0, 0, &off);
    EXPECT_NE(nullptr,
	      dynamic_cast<varn::Output_reduced_debug_info_section*>(info));
    // Only the line sections stay.
    EXPECT_EQ(nullptr, layout.layout(obj, 2, ".debug_loc", debug.shdr(), 0,
				     0, &off));
    EXPECT_NE(nullptr, layout.layout(obj, 3, ".debug_line", debug.shdr(), 0,
				     0, &off));
  });
}

// ---- COMDAT and linkonce signatures.

TEST(KeptSections, SignatureTable)
{
  // The two object pointers are made-up addresses, good only for telling owners apart. The calls
  // made here must not look inside them. A second claim on a signature is refused and gives back
  // the first record, and a second section of the same name in a group is ignored: .text.f stays
  // at index 4 and size 10.
  IN_LINK(({"-o", "out"}), {
    varn::Script_options so;
    Layout layout(2, &so);
    varn::Relobj* one = reinterpret_cast<varn::Relobj*>(0x1000);
    varn::Relobj* two = reinterpret_cast<varn::Relobj*>(0x2000);
    varn::Kept_section* kept = NULL;
    varn::Kept_section* again = NULL;
    EXPECT_TRUE(layout.find_or_add_kept_section("sig", one, 3, true, true,
						&kept));
    EXPECT_FALSE(layout.find_or_add_kept_section("sig", two, 5, true, true,
						 &again));
    EXPECT_EQ(kept, again);
    EXPECT_EQ(one, kept->object());
    EXPECT_EQ(3u, kept->shndx());
    kept->add_comdat_section(".text.f", 4, 10);
    kept->add_comdat_section(".text.f", 9, 99);
    unsigned int shndx;
    uint64_t size;
    ASSERT_TRUE(kept->find_single_comdat_section(&shndx, &size));
    EXPECT_EQ(4u, shndx);
    EXPECT_EQ(10u, size);
    EXPECT_FALSE(kept->find_comdat_section(".data.f", &shndx, &size));

    // A large group is searched by name; the first record of a name wins.
    varn::Kept_section* big = NULL;
    EXPECT_TRUE(layout.find_or_add_kept_section("big", one, 30, true, true,
						&big));
    std::deque<std::string> names;
    for (int i = 40; i > 0; --i)
      {
	// The 40 sections use only 20 names, each one twice. Counting down from 40, .text.m0 is first
	// recorded at i = 40 with index 140, and the repeat at i = 20 is ignored; likewise .text.m1
	// keeps 121 from i = 21 and not 101. The deque keeps each name's storage in place.
	names.push_back(".text.m" + std::to_string(i % 20));
	big->add_comdat_section(names.back(), 100 + i, i);
      }
    big->add_comdat_section(".text.m", 7, 1);
    EXPECT_FALSE(big->find_single_comdat_section(&shndx, &size));
    struct { const char* name; bool found; unsigned int shndx; } cases[] = {
      {".text.m0", true, 140}, {".text.m19", true, 139},
      {".text.m1", true, 121}, {".text.m", true, 7},
      {".text.m20", false, 0}, {".text.", false, 0}, {"", false, 0},
    };
    for (const auto& c : cases)
      {
	// Names the case in any failure message, because the assertions are the same for all rows.
	SCOPED_TRACE(c.name);
	ASSERT_EQ(c.found, big->find_comdat_section(c.name, &shndx, &size));
	// After a failed lookup the index is left over from an earlier call and means nothing.
	if (c.found)
	  EXPECT_EQ(c.shndx, shndx);
      }

    // Linkonce symbol parts do not block each other; the full names
    // decide.  A later group of that symbol part is discarded.
    EXPECT_TRUE(layout.find_or_add_kept_section("f", one, 6, false, false,
						NULL));
    EXPECT_TRUE(layout.find_or_add_kept_section(".gnu.linkonce.t.f", one, 6,
						false, true, NULL));
    EXPECT_TRUE(layout.find_or_add_kept_section("f", two, 7, false, false,
						NULL));
    EXPECT_TRUE(layout.find_or_add_kept_section(".gnu.linkonce.t2.f", two,
						7, false, true, NULL));
    EXPECT_FALSE(layout.find_or_add_kept_section("f", two, 8, true, true,
						 &kept));
    EXPECT_TRUE(kept->is_group_name());
    EXPECT_FALSE(layout.find_or_add_kept_section("f", two, 9, false, false,
						 NULL));
    // Many more signatures than the first bucket count.
    for (int i = 0; i < 200; ++i)
      EXPECT_TRUE(layout.find_or_add_kept_section("g" + std::to_string(i),
						  one, i + 1, i % 2 == 0,
						  true, NULL));
    EXPECT_FALSE(layout.find_or_add_kept_section("g7", two, 1, false, true,
						 NULL));
  });
  // A record holds either the sections of a COMDAT group or the size of a linkonce section. Giving
  // a linkonce size to a COMDAT record breaks that rule and stops the link.
  DIES_IN_LINK(({"-o", "out"}), {
    varn::Kept_section k;
    k.set_is_comdat();
    k.set_linkonce_size(4);
  });
}

// ---- The section-ordering file.

TEST(SectionOrdering, PositionsPatternsAndComments)
{
  korvo::testing::TempDir dir("ordering");
  std::string file = dir.write("order",
			       "# comment\n"
			       ".text.b\r\n"
			       "\n"
			       ".text.hot*\n"
			       "# another\n"
			       ".text.a\n"
			       ".text.hot.exact\n"
			       ".text.b\n");
  IN_LINK(({"--section-ordering-file", file.c_str(), "-o", "out"}), {
    varn::Script_options so;
    Layout layout(1, &so);
    EXPECT_FALSE(layout.is_section_ordering_specified());
    layout.read_layout_from_file();
    EXPECT_TRUE(layout.is_section_ordering_specified());
    // A later duplicate overwrites the earlier position.
    EXPECT_EQ(6u, layout.find_section_order_index(".text.b"));
    EXPECT_EQ(2u, layout.find_section_order_index(""));
    EXPECT_EQ(3u, layout.find_section_order_index(".text.hot.f"));
    EXPECT_EQ(5u, layout.find_section_order_index(".text.hot.exact"));
    EXPECT_EQ(4u, layout.find_section_order_index(".text.a"));
    EXPECT_EQ(0u, layout.find_section_order_index(".text.c"));
  });
  // An empty file still switches ordering on: whether it is specified depends on the file having
  // been read, not on it having any entries.
  std::string empty = dir.write("empty", "");
  IN_LINK(({"--section-ordering-file", empty.c_str(), "-o", "out"}), {
    varn::Script_options so;
    Layout layout(1, &so);
    layout.read_layout_from_file();
    EXPECT_TRUE(layout.is_section_ordering_specified());
    EXPECT_EQ(0u, layout.find_section_order_index(".text"));
  });
  // Failing to open the file is fatal, so the call runs in a child process. The exit(0) is there
  // to give the wrong status if the call returns after all.
  EXPECT_EXIT({
      install_options({"--section-ordering-file", "/nonexistent", "x.o"});
      varn::Script_options so;
      Layout layout(1, &so);
      layout.read_layout_from_file();
      exit(0);
    }, ::testing::ExitedWithCode(1),
    "^varn: fatal error: unable to open --section-ordering-file file "
    "/nonexistent: No such file or directory\n$");
}

// A back end with 4 KiB pages, optionally isolating its code.
struct Page_target
{
  // Constructing one installs its target for the rest of the link, so it must stay alive as long
  // as the link's target is used. The target also holds the address of info, so the object must
  // not be copied or moved.
  Page_target(bool isolate)
    : info(make_info(isolate)), target(&info)
  { varn::set_parameters_target(&this->target); }

  // Static, because it runs while the members are still being initialised and so must not use any
  // of them.
  static varn::Target::Target_info
  make_info(bool isolate)
  {
    varn::Target::Target_info i = test_info(64, false, true);
    // Both page sizes are set to 4 KiB, so the addresses the tests work out by hand do not depend
    // on the defaults of test_info.
    i.abi_pagesize = 0x1000;
    i.common_pagesize = 0x1000;
    i.isolate_execinstr = isolate;
    return i;
  }

  // Must stay declared before target, which is constructed with a pointer to it.
  varn::Target::Target_info info;
  Test_target<64, false> target;
};

// ---- Segment order.

TEST(SegmentOrder, ProgramHeaderOrder)
{
  // The arrays types and flags run in parallel, one entry per segment. Among load segments the
  // executable one comes before the writable one. A TLS segment is made read-only even though RW
  // was asked for. Segments with fixed addresses go ahead of the other load segments but still
  // behind PT_PHDR and PT_INTERP, which is why low and high are at 2 and 3.
  IN_LINK(({"-o", "out"}), {
    varn::Script_options so;
    Layout layout(1, &so);
    // Made in a scrambled order.
    const elfcpp::Elf_Word types[] =
    {
      elfcpp::PT_GNU_RELRO, elfcpp::PT_TLS, elfcpp::PT_GNU_STACK,
      elfcpp::PT_GNU_EH_FRAME, elfcpp::PT_NOTE, elfcpp::PT_DYNAMIC,
      elfcpp::PT_LOAD, elfcpp::PT_LOAD, elfcpp::PT_INTERP, elfcpp::PT_PHDR,
    };
    const elfcpp::Elf_Word flags[] =
    {
      RW, RW, RW, R, R, RW, RW, RX, R, R,
    };
    for (size_t i = 0; i < sizeof types / sizeof types[0]; ++i)
      layout.make_output_segment(types[i], flags[i]);
    EXPECT_EQ(R, layout.tls_segment()->flags());
    std::vector<Output_segment*> segs = sorted_segments(&layout);
    std::vector<elfcpp::Elf_Word> got;
    for (Output_segment* seg : segs)
      got.push_back(seg->type());
    std::vector<elfcpp::Elf_Word> expected =
    {
      elfcpp::PT_PHDR, elfcpp::PT_INTERP, elfcpp::PT_LOAD, elfcpp::PT_LOAD,
      elfcpp::PT_DYNAMIC, elfcpp::PT_NOTE, elfcpp::PT_GNU_EH_FRAME,
      elfcpp::PT_GNU_STACK, elfcpp::PT_TLS, elfcpp::PT_GNU_RELRO,
    };
    EXPECT_EQ(expected, got);
    EXPECT_EQ(RX, segs[2]->flags());

    // A segment with a fixed address comes first, and among those the
    // lower physical address.
    Output_segment* high = layout.make_output_segment(elfcpp::PT_LOAD, RW);
    Output_segment* low = layout.make_output_segment(elfcpp::PT_LOAD, RW);
    high->set_addresses(0x9000, 0x9000);
    low->set_addresses(0x8000, 0x8000);
    segs = sorted_segments(&layout);
    EXPECT_EQ(low, segs[2]);
    EXPECT_EQ(high, segs[3]);

    // Every load segment writable: an empty read-only one is made for
    // the headers.
    EXPECT_EQ(nullptr, layout.find_output_segment(elfcpp::PT_LOAD, R,
						  elfcpp::PF_W | elfcpp::PF_X));
  });
  // Two segments of the same type and flags, with nothing else to tell them apart, have no defined
  // order. The comparison stops the link instead of choosing one.
  DIES_IN_LINK(({"-o", "out"}), {
    varn::Script_options so;
    Layout layout(1, &so);
    Output_segment* a = layout.make_output_segment(elfcpp::PT_NOTE, R);
    Output_segment* b = layout.make_output_segment(elfcpp::PT_NOTE, R);
    layout.segment_precedes(a, b);
  });
  // The headers must not go into a writable segment here, so asking for the first load segment
  // makes a new read-only one. It has no sections, and the segment count rises from 1 to 2: the
  // question changes the layout.
  IN_LINK(({"-o", "out"}), {
    Page_target t(false);
    varn::Script_options so;
    Layout layout(1, &so);
    layout.make_output_segment(elfcpp::PT_LOAD, RW);
    Output_segment* first
      = layout.find_first_load_seg(&varn::parameters->target());
    EXPECT_EQ(elfcpp::PT_LOAD, first->type());
    EXPECT_EQ(R, first->flags());
    EXPECT_EQ(0u, first->output_section_count());
    EXPECT_EQ(2u, layout.segment_count());
  });
  // A relocatable output has no program headers, so making any segment under -r stops the link.
  DIES_IN_LINK(({"-r", "-o", "out"}), {
    varn::Script_options so;
    Layout layout(1, &so);
    layout.make_output_segment(elfcpp::PT_LOAD, R);
  });
}

// ---- Segment addresses and offsets.

// An output section of SIZE bytes aligned to ALIGN made by LAYOUT.
Output_section*
section(Layout* layout, const char* name, elfcpp::Elf_Word type,
	elfcpp::Elf_Xword flags, off_t size, uint64_t align,
	varn::Output_section_order order = varn::ORDER_INVALID,
	bool is_relro = false)
{
  // Makes a new section each time, even if the name is already in use; the .interp test depends on
  // that. With ORDER_INVALID the layout chooses the order from the type and flags.
  Output_section* os = layout->make_output_section(name, type, flags, order,
						   is_relro);
  // The fixed space gives the section its size and alignment without any input object.
  os->add_output_section_data(new varn::Output_data_fixed_space(size, align,
								 "** t"));
  return os;
}

// Notes are grouped by flags: the two read-only notes share one PT_NOTE segment and the writable
// one gets its own. Two .interp sections both go into the single PT_INTERP segment, with one
// warning. The exact text comparison also proves that nothing else was reported.
TEST(SegmentOrder, NotesAndInterp)
{
  IN_LINK(({"-o", "out"}), {
    Page_target t(false);
    varn::Script_options so;
    Layout layout(1, &so);
    section(&layout, ".note.a", elfcpp::SHT_NOTE, A, 4, 4);
    section(&layout, ".note.b", elfcpp::SHT_NOTE, A, 4, 4);
    section(&layout, ".note.w", elfcpp::SHT_NOTE, AW, 4, 4);
    section(&layout, ".interp", elfcpp::SHT_PROGBITS, A, 4, 1);
    section(&layout, ".interp", elfcpp::SHT_PROGBITS, A, 4, 1);
    Stderr_capture capture;
    layout.attach_sections_to_segments(&t.target);
    EXPECT_EQ("varn: warning: multiple '.interp' sections in input files "
	      "may cause confusing PT_INTERP segment\n", capture.text());
    std::vector<std::string> notes;
    for (Output_segment* seg : sorted_segments(&layout))
      if (seg->type() == elfcpp::PT_NOTE)
	notes.push_back(segment_map(seg));
    EXPECT_EQ(std::vector<std::string>({".note.a@0 .note.b@0",
					".note.w@0"}), notes);
    ASSERT_NE(nullptr, layout.interp_segment());
    EXPECT_EQ(".interp@0 .interp@0", segment_map(layout.interp_segment()));
    EXPECT_EQ(elfcpp::PT_INTERP, sorted_segments(&layout)[0]->type());
  });
}

// The relro area has to end on a page boundary because protection works on whole pages, so the
// start is moved instead. From 0x402010 an area of 0x1238 bytes cannot end at 0x403000, so it ends
// at 0x404000 and starts at 0x404000 - 0x1238 = 0x402dc8. Then .data takes 0x10 bytes at 0x404000,
// and .bss runs from 0x404010 to 0x404110. The three sections move the next section index from 1
// to 4.
TEST(SegmentAddresses, RelroPaddingEndsOnAPage)
{
  IN_LINK(({"-z", "relro", "-o", "out"}), {
    Page_target t(false);
    varn::Script_options so;
    Layout layout(1, &so);
    Output_section* rel_ro = section(&layout, ".data.rel.ro",
				     elfcpp::SHT_PROGBITS, AW, 0x1230, 8);
    Output_section* data = section(&layout, ".data", elfcpp::SHT_PROGBITS,
				   AW, 0x10, 16);
    Output_section* bss = section(&layout, ".bss", elfcpp::SHT_NOBITS, AW,
				  0x100, 8);
    layout.attach_sections_to_segments(&t.target);
    Output_segment* load = load_segments(&layout)[0];
    ASSERT_NE(nullptr, layout.relro_segment());
    EXPECT_EQ(".data.rel.ro@15 .data@18 .bss@23", segment_map(load));

    layout.increase_relro(4);
    unsigned int increase = 4;
    bool has_relro = false;
    off_t off = 0x2010;
    unsigned int shndx = 1;
    uint64_t end = load->set_section_addresses(&t.target, &layout, false,
					       0x402010, &increase,
					       &has_relro, &off, &shndx);
    EXPECT_TRUE(has_relro);
    // 0x1230 + 4 rounds up to 0x1238: 4 bytes of padding end the relro
    // area (list 16 is empty), and the relro segment must cover them.
    uint64_t relro_end = rel_ro->address() + 0x1238;
    EXPECT_EQ(0u, relro_end % 0x1000);
    EXPECT_EQ(0x402dc8u, rel_ro->address());
    EXPECT_EQ(0x2dc8, rel_ro->offset());
    EXPECT_EQ(4u + 4u, increase);
    EXPECT_EQ(relro_end, data->address());
    EXPECT_EQ(0x404010u, bss->address());
    EXPECT_EQ(0x404110u, end);
    EXPECT_EQ(0x2dc8, load->offset());
    EXPECT_EQ(0x4010 - 0x2dc8, load->filesz());
    EXPECT_EQ(0x4110u - 0x2dc8u, load->memsz());
    // The file offset does not count the bss.
    EXPECT_EQ(0x4010, off);
    EXPECT_EQ(4u, shndx);
    EXPECT_EQ(1u, rel_ro->out_shndx());
  });
}

// Code is 0x123 bytes at 0x401000, so with isolation 0x1000 - 0x123 bytes of fill complete its
// page. In the second segment the TLS block is aligned to 32, the larger of 8 and 32: .tdata ends
// at 0x403010, and .tbss starts at 0x403020. As .tbss takes no room in the load segment, .data has
// the same address. The TLS segment itself does count it: 0x20 + 0x40 = 0x60 bytes in memory, with
// 0x10 in the file.
TEST(SegmentAddresses, TlsBssAndIsolatedCode)
{
  IN_LINK(({"-o", "out"}), {
    Page_target t(true);
    varn::Script_options so;
    Layout layout(1, &so);
    Output_section* text = section(&layout, ".text", elfcpp::SHT_PROGBITS,
				   AX, 0x123, 16);
    Output_section* tdata = section(&layout, ".tdata", elfcpp::SHT_PROGBITS,
				    AW | elfcpp::SHF_TLS, 0x10, 8);
    Output_section* tbss = section(&layout, ".tbss", elfcpp::SHT_NOBITS,
				   AW | elfcpp::SHF_TLS, 0x40, 32);
    Output_section* data = section(&layout, ".data", elfcpp::SHT_PROGBITS,
				   AW, 0x8, 4);
    layout.attach_sections_to_segments(&t.target);
    std::vector<Output_segment*> loads = load_segments(&layout);
    ASSERT_EQ(2u, loads.size());
    Output_segment* tls = layout.tls_segment();
    ASSERT_NE(nullptr, tls);
    EXPECT_EQ(R, tls->flags());
    EXPECT_EQ(".tdata@0 .tbss@0", segment_map(tls));

    // Code at a page boundary is padded with code fill to the next page.
    unsigned int increase = 0;
    bool has_relro = false;
    off_t off = 0x1000;
    unsigned int shndx = 1;
    uint64_t end = loads[0]->set_section_addresses(&t.target, &layout, false,
						   0x401000, &increase,
						   &has_relro, &off, &shndx);
    EXPECT_EQ(0x402000u, end);
    EXPECT_EQ(0x2000, off);
    EXPECT_EQ(0x1000, loads[0]->filesz());
    EXPECT_EQ(0x1000u, loads[0]->memsz());
    ASSERT_EQ(1u, layout.relax_output_list().size());
    varn::Output_data* fill = layout.relax_output_list()[0];
    EXPECT_EQ(0x401123u, fill->address());
    EXPECT_EQ(0x1123, fill->offset());
    EXPECT_EQ(0x1000 - 0x123, fill->data_size());
    EXPECT_EQ(0x401000u, text->address());

    // TLS sections start on the block's boundary; .tbss takes no file
    // space and the data after it starts past a TLS-aligned boundary.
    end = loads[1]->set_section_addresses(&t.target, &layout, false,
					  0x403000, &increase, &has_relro,
					  &off, &shndx);
    EXPECT_EQ(0x403000u, tdata->address());
    EXPECT_EQ(0x403020u, tbss->address());
    EXPECT_EQ(0x403020u, data->address());
    EXPECT_EQ(0x2020, data->offset());
    EXPECT_EQ(0x28, loads[1]->filesz());
    tls->set_offset(0);
    EXPECT_EQ(0x403000u, tls->vaddr());
    EXPECT_EQ(0x10, tls->filesz());
    EXPECT_EQ(0x60u, tls->memsz());
    tls->set_tls_offsets();
    EXPECT_EQ(0x20u, tbss->tls_offset());
  });
}

// These segments take their addresses from sections that already have them, so .bss is placed by
// hand first. An empty segment gets zeros and still counts as having its addresses set. A segment
// with only .bss has size 0 in the file and 0x30 in memory, and its offset is the 0x1000 given to
// the section.
TEST(SegmentAddresses, NonLoadSegments)
{
  IN_LINK(({"-o", "out"}), {
    Page_target t(false);
    varn::Script_options so;
    Layout layout(1, &so);
    Output_segment* empty = layout.make_output_segment(elfcpp::PT_NOTE, R);
    empty->set_offset(0);
    EXPECT_EQ(0u, empty->vaddr());
    EXPECT_EQ(0, empty->filesz());
    EXPECT_TRUE(empty->are_addresses_set());

    Output_section* bss = section(&layout, ".bss", elfcpp::SHT_NOBITS, AW,
				  0x30, 8);
    bss->set_address_and_file_offset(0x5000, 0x1000);
    Output_segment* only_bss = layout.make_output_segment(elfcpp::PT_NOTE,
							  RW);
    only_bss->add_output_section_to_nonload(bss, RW);
    only_bss->set_offset(0);
    EXPECT_EQ(0, only_bss->filesz());
    EXPECT_EQ(0x30u, only_bss->memsz());
    EXPECT_EQ(0x1000, only_bss->offset());
  });
}

} // End anonymous namespace.
