// Merged exception frames and their search header in links of gcc
// objects: the output is read back by a small frame reader of its own.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host_elf.h"
#include "korvo-run.h"

namespace
{

using Result = korvo::testing::run_result_t;

using varn_test::Host_image;
using varn_test::Host_section;

uint32_t
get32(const std::string& d, size_t off)
{ return varn_test::get_le(d, off, 4); }

// The image with the segment of its header found.
struct Image : Host_image
{
  bool have_eh_segment = false;
  uint64_t eh_segment_vaddr = 0, eh_segment_size = 0;

  explicit Image(const std::string& path)
    : Host_image(path)
  {
    for (const varn_test::Host_phdr& ph : phdrs)
      if (ph.type == 0x6474e550)
	{
	  have_eh_segment = true;
	  eh_segment_vaddr = ph.vaddr;
	  eh_segment_size = ph.memsz;
	}
  }
};

// One entry of .eh_frame as the unwinder walks it from the section start.
struct Frame_entry
{
  uint64_t offset;
  bool is_cie;
  uint64_t pc;		// FDEs: the initial location (pc-relative sdata4)
};

// Walks .eh_frame up to its zero terminator or its end; false when an
// entry is malformed or an FDE's CIE pointer does not reach a CIE.
bool
walk_frames(const Image& img, std::vector<Frame_entry>* entries,
	    bool* terminated)
{
  const Host_section& s = img.sections.at(".eh_frame");
  std::string d = img.contents(".eh_frame");
  std::map<uint64_t, bool> cies;
  uint64_t o = 0;
  *terminated = false;
  while (o + 4 <= d.size())
    {
      uint32_t len = get32(d, o);
      if (len == 0)
	{
	  *terminated = true;
	  return true;
	}
      if (o + 4 + len > d.size() || len < 4)
	return false;
      uint32_t id = get32(d, o + 4);
      Frame_entry e{o, id == 0, 0};
      if (id != 0)
	{
	  if (!cies.count(o + 4 - id))
	    return false;
	  int32_t rel = static_cast<int32_t>(get32(d, o + 8));
	  e.pc = s.addr + o + 8 + rel;
	}
      else
	cies[o] = true;
      entries->push_back(e);
      o += 4 + len;
    }
  return o == d.size();
}

// The header's table: (initial location, FDE address) pairs.
struct Header
{
  std::string bytes;
  uint64_t eh_frame_pointer = 0;
  std::vector<std::pair<uint64_t, uint64_t>> table;
};

Header
read_header(const Image& img)
{
  Header h;
  const Host_section& s = img.sections.at(".eh_frame_hdr");
  h.bytes = img.contents(".eh_frame_hdr");
  h.eh_frame_pointer
    = s.addr + 4 + static_cast<int32_t>(get32(h.bytes, 4));
  if (h.bytes.size() >= 12 && static_cast<unsigned char>(h.bytes[2]) == 3)
    for (uint32_t i = 0; i < get32(h.bytes, 8); ++i)
      h.table.emplace_back(
	  s.addr + static_cast<int32_t>(get32(h.bytes, 12 + 8 * i)),
	  s.addr + static_cast<int32_t>(get32(h.bytes, 16 + 8 * i)));
  return h;
}

// A freestanding _start (no frames of its own) that calls f and g.
const char* const start_source =
  "int f(int);\n"
  "int g(int);\n"
  "void _start(void)\n"
  "{\n"
  "  long s = f(1) + g(2) - 3;\n"
  "  __asm__ volatile(\"syscall\" : : \"a\"(60L), \"D\"(s)\n"
  "                   : \"rcx\", \"r11\", \"memory\");\n"
  "  for (;;) ;\n"
  "}\n";

// An object defining FUNC with a hand-written frame section: one CIE
// (version VER, augmentation AUG with data AUGDATA) and the FDE of FUNC,
// followed by TAIL.
std::string
frame_asm(const std::string& func, const std::string& ver = "1",
	  const std::string& aug = "zR",
	  const std::string& augdata = ".byte 0x1b",
	  const std::string& tail = "",
	  const std::string& fde_pc = ".long FUNC - .")
{
  std::string pc = fde_pc;
  pc.replace(pc.find("FUNC"), 4, func);
  return "\t.text\n\t.globl " + func + "\n" + func + ":\n"
    "\tleal 1(%rdi), %eax\n\tret\n"
    "\t.section .eh_frame,\"a\",@progbits\n"
    "1:\t.long 3f - 2f\n"
    "2:\t.long 0\n"
    "\t.byte " + ver + "\n"
    "\t.string \"" + aug + "\"\n"
    "\t.uleb128 1\n\t.sleb128 -8\n\t.byte 16\n\t.uleb128 1\n"
    "\t" + augdata + "\n"
    "\t.byte 0x0c, 7, 8, 0x90, 1\n"
    "\t.balign 8\n"
    "3:\t.long 5f - 4f\n"
    "4:\t.long 4b - 1b\n"
    "\t" + pc + "\n"
    "\t.long 4\n"
    "\t.uleb128 0\n"
    "\t.balign 8\n"
    "5:\n" + tail + "\n";
}

const std::vector<std::string> freestanding = {"-ffreestanding",
					       "-fno-pic"};

class Eh_frame_run : public varn_test::Host_link_test
{
 protected:
  Eh_frame_run()
    : Host_link_test("varn-ehframe")
  { }

  std::string
  start()
  {
    return this->cc("start.c", start_source,
		    {"-ffreestanding", "-fno-pic",
		     "-fno-asynchronous-unwind-tables"});
  }
};

// A program with frames: its FDEs are found through the header's table,
// which is sorted and points at FDEs whose initial locations are the
// functions; the header has a segment of its own.  The same for x32
// (4-byte aligned entries), which is checked by structure only.
TEST_F(Eh_frame_run, HeaderFindsEveryFde)
{
  for (bool x32 : {false, true})
    {
      SCOPED_TRACE(x32 ? "x32" : "x86-64");
      std::vector<std::string> flags = freestanding;
      if (x32)
	flags.push_back("-mx32");
      std::string prog = this->cc(
	  x32 ? "p32.c" : "p.c",
	  "static long sys(long n, long a, long b, long c)\n"
	  "{ long r; __asm__ volatile(\"syscall\" : \"=a\"(r) : \"a\"(n),\n"
	  "  \"D\"(a), \"S\"(b), \"d\"(c) : \"rcx\", \"r11\", \"memory\");\n"
	  "  return r; }\n"
	  "__attribute__((noinline)) int add(int a, int b) { return a + b; }\n"
	  "__attribute__((noinline)) int mul(int a, int b) { return a * b; }\n"
	  "void _start(void)\n"
	  "{ sys(1, 1, (long) \"hi\\n\", 3);\n"
	  "  sys(60, add(1, mul(2, 3)) - 7, 0, 0); }\n", flags);
      Result r = this->run({"--eh-frame-hdr", "-o", "p", prog});
      ASSERT_EQ(0, r.status) << r.err;
      if (!x32)
	{
	  Result run = korvo::testing::run_program(this->dir_.file("p"), {});
	  EXPECT_EQ(0, run.status);
	  EXPECT_EQ("hi\n", run.out);
	}

      Image img(this->dir_.file("p"));
      ASSERT_TRUE(img.sections.count(".eh_frame_hdr"));
      const Host_section& hs = img.sections[".eh_frame_hdr"];
      ASSERT_TRUE(img.have_eh_segment);
      EXPECT_EQ(hs.addr, img.eh_segment_vaddr);
      EXPECT_EQ(hs.size, img.eh_segment_size);

      Header h = read_header(img);
      EXPECT_EQ(std::string("\x01\x1b\x03\x3b", 4), h.bytes.substr(0, 4));
      EXPECT_EQ(img.sections[".eh_frame"].addr, h.eh_frame_pointer);
      ASSERT_EQ(3u, h.table.size());
      EXPECT_EQ(12u + 8 * 3, hs.size);

      std::vector<Frame_entry> entries;
      bool terminated;
      ASSERT_TRUE(walk_frames(img, &entries, &terminated));
      std::map<uint64_t, uint64_t> fde_pc;
      for (const Frame_entry& e : entries)
	if (!e.is_cie)
	  fde_pc[img.sections[".eh_frame"].addr + e.offset] = e.pc;
      EXPECT_EQ(3u, fde_pc.size());

      for (size_t i = 0; i < h.table.size(); ++i)
	{
	  if (i > 0)
	    EXPECT_LT(h.table[i - 1].first, h.table[i].first);
	  ASSERT_TRUE(fde_pc.count(h.table[i].second));
	  EXPECT_EQ(h.table[i].first, fde_pc[h.table[i].second]);
	}
      std::vector<uint64_t> want = {img.symbols["add"], img.symbols["mul"],
				    img.symbols["_start"]};
      std::sort(want.begin(), want.end());
      for (size_t i = 0; i < 3; ++i)
	EXPECT_EQ(want[i], h.table[i].first);
    }
}

// Identical CIEs of two objects are written once; an empty frame list
// sits at the start of the section and a lone terminator after the
// merged entries, so a walk from the start reaches every FDE and stops
// at the terminator; the duplicate of a COMDAT function keeps no FDE.
TEST_F(Eh_frame_run, SharedCiesMarkerAndTerminator)
{
  std::string st = this->start();
  const std::string dup =
    "\t.section .text.dup,\"axG\",@progbits,dup,comdat\n"
    "\t.globl dup\ndup:\n\tret\n"
    "\t.section .eh_frame,\"a\",@progbits\n"
    "\t.long 7f - 6f\n"
    "6:\t.long 6b - 1b\n"
    "\t.long dup - .\n\t.long 1\n\t.uleb128 0\n\t.balign 8\n7:\n";
  std::string f = this->cc("f.s", frame_asm("f") + dup);
  std::string g = this->cc("g.s", frame_asm("g") + dup);
  std::string marker = this->cc(
      "m.s", "\t.section .eh_frame,\"a\",@progbits\n"
	     "\t.globl frame_begin\nframe_begin:\n");
  std::string term = this->cc(
      "t.s", "\t.section .eh_frame,\"a\",@progbits\n\t.long 0\n");
  Result r = this->run({"--eh-frame-hdr", "-o", "p", st, f, term, marker,
			 g});
  ASSERT_EQ(0, r.status) << r.err;
  // f(1) + g(2) - 3.
  Result run = korvo::testing::run_program(this->dir_.file("p"), {});
  EXPECT_EQ(2, run.status);

  Image img(this->dir_.file("p"));
  const Host_section& eh = img.sections[".eh_frame"];
  EXPECT_EQ(eh.addr, img.symbols["frame_begin"]);

  std::vector<Frame_entry> entries;
  bool terminated;
  ASSERT_TRUE(walk_frames(img, &entries, &terminated));
  EXPECT_TRUE(terminated);
  int cies = 0;
  std::vector<uint64_t> pcs;
  for (const Frame_entry& e : entries)
    {
      if (e.is_cie)
	++cies;
      else
	pcs.push_back(e.pc);
    }
  EXPECT_EQ(1, cies);
  std::sort(pcs.begin(), pcs.end());
  std::vector<uint64_t> want = {img.symbols["f"], img.symbols["g"],
				img.symbols["dup"]};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(want, pcs);
  EXPECT_EQ(std::string(4, '\0'),
	    img.contents(".eh_frame").substr(eh.size - 4));

  Header h = read_header(img);
  EXPECT_EQ(3u, h.table.size());
}

// Sections the parser refuses stay plain and take the table away: the
// header is 8 bytes, 01 1b ff ff and the .eh_frame pointer.  A
// terminator at a section's end, and a lone terminator section, keep it.
TEST_F(Eh_frame_run, RefusedSectionsDropTheTable)
{
  struct Case
  {
    const char* name;
    std::string source;
    bool table;
  };
  const std::string pers = "\t.globl pers\npers:\n";
  const std::vector<Case> cases = {
    {"merged", frame_asm("f"), true},
    {"terminator-at-end", frame_asm("f", "1", "zR", ".byte 0x1b",
				    "\t.long 0"), true},
    {"version-2", frame_asm("f", "2"), false},
    {"version-3", frame_asm("f", "3"), true},
    {"aug-ehz", frame_asm("f", "1", "ehz"), false},
    {"aug-letter", frame_asm("f", "1", "zRQ"), false},
    {"fde-uleb128", frame_asm("f", "1", "zR", ".byte 0x01"), false},
    {"fde-indirect", frame_asm("f", "1", "zR", ".byte 0x9b"), false},
    {"fde-textrel", frame_asm("f", "1", "zR", ".byte 0x2b"), false},
    {"fde-datarel-no-got", frame_asm("f", "1", "zR", ".byte 0x3b", "",
				     ".long FUNC"), false},
    {"personality-aligned",
     frame_asm("f", "1", "zPR", ".byte 0x50\n\t.balign 8\n\t.quad pers\n"
	       "\t.byte 0x1b") + pers, false},
    {"aug-eh",
     "\t.text\n\t.globl f\nf:\n\tret\n"
     "\t.section .eh_frame,\"a\",@progbits\n"
     "1:\t.long 3f - 2f\n2:\t.long 0\n\t.byte 1\n\t.string \"eh\"\n"
     "\t.quad 0\n\t.uleb128 1\n\t.sleb128 -8\n\t.byte 16\n"
     "\t.balign 8\n"
     "3:\t.long 5f - 4f\n4:\t.long 4b - 1b\n\t.quad f\n\t.quad 1\n"
     "\t.balign 8\n5:\n", true},
    {"personality-global",
     frame_asm("f", "1", "zPR", ".byte 0x00\n\t.quad pers\n\t.byte 0x1b")
       + pers, true},
    {"personality-unrelocated",
     frame_asm("f", "1", "zPR", ".byte 0x00\n\t.quad 0\n\t.byte 0x1b"),
     false},
    {"zero-length-inside", frame_asm("f", "1", "zR", ".byte 0x1b",
				     "\t.long 0\n\t.long 0"), false},
    {"length-ffffffff", frame_asm("f", "1", "zR", ".byte 0x1b",
				  "\t.long 0xffffffff"), false},
    {"length-past-end", frame_asm("f", "1", "zR", ".byte 0x1b",
				  "\t.long 100"), false},
    {"stray-bytes", frame_asm("f", "1", "zR", ".byte 0x1b",
			      "\t.byte 1, 2, 3"), false},
  };
  std::string st = this->start();
  std::string g = this->cc("g.s", frame_asm("g"));
  std::string term = this->cc(
      "t.s", "\t.section .eh_frame,\"a\",@progbits\n\t.long 0\n");
  for (const Case& c : cases)
    {
      SCOPED_TRACE(c.name);
      std::string f = this->cc(std::string(c.name) + ".s", c.source);
      Result r = this->run({"--eh-frame-hdr", "-o", "p", st, g, f, term});
      ASSERT_EQ(0, r.status) << r.err;
      Image img(this->dir_.file("p"));
      Header h = read_header(img);
      EXPECT_EQ(img.sections[".eh_frame"].addr, h.eh_frame_pointer);
      if (c.table)
	{
	  EXPECT_EQ(std::string("\x01\x1b\x03\x3b", 4), h.bytes.substr(0, 4));
	  EXPECT_EQ(2u, h.table.size());
	  EXPECT_EQ(28u, h.bytes.size());
	}
      else
	{
	  EXPECT_EQ(std::string("\x01\x1b\xff\xff", 4), h.bytes.substr(0, 4));
	  EXPECT_EQ(8u, h.bytes.size());
	  // g's CIE and FDE are the merged data; the refused section
	  // follows whole, none of its FDEs merged.
	  EXPECT_EQ(0u, get32(img.contents(".eh_frame"), 48 + 4));
	}
      // The merged entries still start the section.
      std::vector<Frame_entry> entries;
      bool terminated;
      ASSERT_TRUE(walk_frames(img, &entries, &terminated) || !c.table);
      ASSERT_FALSE(entries.empty());
      EXPECT_TRUE(entries[0].is_cie);
    }
}

// Without --eh-frame-hdr there is no header and no segment; identical
// frames of a relocatable link stay as they are.
TEST_F(Eh_frame_run, NoHeaderWithoutOption)
{
  std::string st = this->start();
  std::string f = this->cc("f.s", frame_asm("f"));
  std::string g = this->cc("g.s", frame_asm("g"));
  Result r = this->run({"-o", "p", st, f, g});
  ASSERT_EQ(0, r.status) << r.err;
  Image img(this->dir_.file("p"));
  EXPECT_EQ(0u, img.sections.count(".eh_frame_hdr"));
  EXPECT_FALSE(img.have_eh_segment);
  // Two FDEs after one shared 24-byte CIE, each FDE 24 bytes.
  EXPECT_EQ(24u + 2 * 24, img.sections[".eh_frame"].size);
}

// The compiler's static start files: the frame list that begins with
// crtbeginT.o's empty section sits at the start of .eh_frame and ends at
// crtend.o's terminator, so walking it reaches every FDE.
TEST_F(Eh_frame_run, StaticStartFilesFrameList)
{
  auto start_file = [](const char* name) {
    Result r = korvo::testing::run_program(
	"/usr/bin/gcc", {std::string("-print-file-name=") + name});
    return r.out.substr(0, r.out.find('\n'));
  };
  std::string begin = start_file("crtbeginT.o");
  std::string end = start_file("crtend.o");
  std::string f = this->cc("f.s", frame_asm("f"));
  std::string st = this->start();
  Result r = this->run({"--eh-frame-hdr", "-o", "p", begin, st, f,
			this->cc("g.s", frame_asm("g")), end});
  ASSERT_EQ(0, r.status) << r.err;

  Image img(this->dir_.file("p"));
  const Host_section& eh = img.sections[".eh_frame"];
  ASSERT_TRUE(img.symbols.count("__EH_FRAME_BEGIN__"));
  ASSERT_TRUE(img.symbols.count("__FRAME_END__"));
  EXPECT_EQ(eh.addr, img.symbols["__EH_FRAME_BEGIN__"]);
  EXPECT_EQ(eh.addr + eh.size - 4, img.symbols["__FRAME_END__"]);

  std::vector<Frame_entry> entries;
  bool terminated;
  ASSERT_TRUE(walk_frames(img, &entries, &terminated));
  EXPECT_TRUE(terminated);
  Header h = read_header(img);
  size_t fdes = 0;
  for (const Frame_entry& e : entries)
    if (!e.is_cie)
      ++fdes;
  EXPECT_EQ(h.table.size(), fdes);
  EXPECT_LE(2u, fdes);
}

// With --gc-sections the frames of collected code are dropped: the
// header indexes only the functions that stay.
TEST_F(Eh_frame_run, CollectedCodeLosesItsFrames)
{
  std::vector<std::string> flags = freestanding;
  flags.push_back("-ffunction-sections");
  std::string prog = this->cc(
      "c.c",
      "__attribute__((noinline)) int used(int a) { return a + 1; }\n"
      "__attribute__((noinline)) int unused(int a) { return a * 7; }\n"
      "void _start(void)\n"
      "{ __asm__ volatile(\"syscall\" : : \"a\"(60L), \"D\"(used(-1L))\n"
      "                   : \"rcx\", \"r11\", \"memory\"); }\n",
      flags);
  Result r = this->run({"--gc-sections", "--eh-frame-hdr", "-o", "p",
			prog});
  ASSERT_EQ(0, r.status) << r.err;
  Result run = korvo::testing::run_program(this->dir_.file("p"), {});
  EXPECT_EQ(0, run.status);

  Image img(this->dir_.file("p"));
  EXPECT_EQ(0u, img.symbols.count("unused"));
  Header h = read_header(img);
  ASSERT_EQ(2u, h.table.size());
  std::vector<uint64_t> want = {img.symbols["used"], img.symbols["_start"]};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(want[0], h.table[0].first);
  EXPECT_EQ(want[1], h.table[1].first);
}

} // End anonymous namespace.
