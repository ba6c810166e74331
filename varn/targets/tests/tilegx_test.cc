// The TILE-Gx back end in its four variants, on objects of the test ELF
// builder and libraries varn links from them: selection, the PLT and GOT
// bytes, the fields relocations write and the thread-local rewrites, the
// dynamic relocations scanning chooses, static, dynamic, PIE and shared
// outputs, -r, section GC, incremental updates, and the reports.

#include <cstdint>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "elf-builder.h"
#include "host_elf.h"
#include "korvo-run.h"

namespace
{

using Result = korvo::testing::run_result_t;
using varn_test::Host_image;
using varn_test::Host_section;

struct Variant
{
  int size;
  bool big;
  const char* name;
};

const Variant variants[] = {
  {64, false, "64-le"}, {32, false, "32-le"}, {64, true, "64-be"},
  {32, true, "32-be"},
};

// Relocation types.
enum
{
  R_64 = 1, R_32 = 2, R_32_PCREL = 6, R_COPY = 16, R_GLOB_DAT = 17,
  R_JMP_SLOT = 18, R_RELATIVE = 19, R_BROFF_X1 = 20, R_JUMPOFF_X1 = 21,
  R_JUMPOFF_X1_PLT = 22, R_IMM8_X0 = 23, R_DEST_IMM8_X1 = 27,
  R_X0_HW0 = 36, R_X1_HW1 = 39, R_X0_HW2 = 40, R_X0_HW0_LAST = 44,
  R_X0_HW0_GOT = 64, R_X1_HW1_LAST_GOT = 75, R_X0_HW0_TLS_GD = 78,
  R_X1_HW0_TLS_GD = 79, R_X0_HW0_TLS_LE = 80, R_IRELATIVE = 90,
  R_X0_HW0_TLS_IE = 92, R_DTPMOD64 = 106, R_DTPOFF64 = 107,
  R_TPOFF64 = 108, R_DTPMOD32 = 109, R_DTPOFF32 = 110, R_TPOFF32 = 111,
  R_TLS_GD_CALL = 112, R_IMM8_X0_TLS_GD_ADD = 113,
  R_IMM8_X0_TLS_ADD = 118
};

// A relocation record of an output.
using Rela = varn_test::Host_rela;

// The PLT templates as the bytes read little-endian.
const uint64_t first_entry[2][3] = {
  {0x1858236e51483000ULL, 0x9cde400035bc3000ULL, 0x286a73604030afffULL},
  {0x18a0436e51483000ULL, 0x9ede400035bc3000ULL, 0x286a73604030afffULL},
};
const uint64_t plt_entry[2][5] = {
  {0x286af00d10000fdcULL, 0x3800038e10000fdbULL, 0x3800036dd00dc69cULL,
   0x8ce057ffadc5b69bULL, 0x286a738070000fddULL},
  {0x286af00d10000fdcULL, 0x3800038e10000fdbULL, 0x3800036dd00dc69cULL,
   0x8ee057ffadc5b69bULL, 0x286a738070000fddULL},
};

uint64_t
swap64(uint64_t v)
{ return __builtin_bswap64(v); }

// The X0 and X1 16-bit immediates of a bundle.
uint64_t
x0(uint64_t b)
{ return (b >> 12) & 0xffff; }

uint64_t
x1(uint64_t b)
{ return (b >> 43) & 0xffff; }

class Tilegx : public varn_test::Varn_program_test
{
 protected:
  Tilegx()
    : Varn_program_test("varn-tilegx")
  { }

  // The builder's header lines of V.
  static std::string
  head(const Variant& v)
  {
    return ("class " + std::to_string(v.size) + "\ndata "
	    + (v.big ? "msb" : "lsb") + "\nmachine 191\n");
  }

  // The hex bytes of bundle W in V's byte order.
  static std::string
  bundle(const Variant& v, uint64_t w)
  {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 8; ++i)
      {
	const int shift = v.big ? 56 - 8 * i : 8 * i;
	const unsigned b = (w >> shift) & 0xff;
	s += digits[b >> 4];
	s += digits[b & 15];
      }
    return s;
  }

  // Writes object NAME of V from BODY.
  void
  obj(const std::string& name, const Variant& v, const std::string& body)
  {
    ASSERT_TRUE(korvo_test::write_elf_object(this->path(name),
					     head(v) + body));
  }

  // Links, expecting success without diagnostics.
  void
  link(const std::vector<std::string>& args)
  {
    Result r = this->run(args);
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
  }

  // A link that fails with MESSAGE once and no internal error, leaving
  // no output.
  void
  fails_once(const std::vector<std::string>& args, const std::string& out,
	     const std::string& message)
  {
    Result r = this->run(args);
    EXPECT_EQ(1, r.status);
    const size_t at = r.err.find(message);
    EXPECT_NE(std::string::npos, at) << r.err;
    if (at != std::string::npos)
      EXPECT_EQ(std::string::npos, r.err.find(message, at + 1)) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("internal error")) << r.err;
    EXPECT_TRUE(korvo::testing::read_file(this->path(out)).empty());
  }

  // The bundle at address ADDR, in the image's byte order.
  static uint64_t
  bundle_at(const Host_image& img, uint64_t addr)
  { return img.get_in(img.bytes_at(addr, 8), 0, 8); }

  static uint64_t
  word_at(const Host_image& img, uint64_t addr)
  {
    const int w = img.is64 ? 8 : 4;
    return img.get_in(img.bytes_at(addr, w), 0, w);
  }

  // The RELA records of section NAME.
  static std::vector<Rela>
  relocs(const Host_image& img, const std::string& name)
  { return varn_test::host_relas(img, name); }

  static int
  count_type(const std::vector<Rela>& v, uint32_t type)
  { return varn_test::count_type(v, type); }

  // The value of dynamic tag TAG, or -1 when absent.
  static int64_t
  dyn_tag(const Host_image& img, uint64_t tag)
  {
    auto p = img.sections.find(".dynamic");
    if (p == img.sections.end())
      return -1;
    const int w = img.is64 ? 8 : 4;
    for (uint64_t o = 0; o + 2 * w <= p->second.size; o += 2 * w)
      if (img.get(p->second.offset + o, w) == tag)
	return img.get(p->second.offset + o + w, w);
    return -1;
  }

  // The interpreter an output names.
  static std::string
  interpreter(const Host_image& img)
  {
    for (const varn_test::Host_phdr& ph : img.phdrs)
      if (ph.type == 3)
	return std::string(img.data.c_str() + ph.offset);
    return std::string();
  }

  // A library of V defining the function f, the variable d and the
  // thread-local tv, linked by varn as NAME.
  void
  library(const Variant& v, const std::string& name)
  {
    this->obj(name + ".o", v,
	      "section .text progbits flags=ax align=8 hex="
	      + bundle(v, 0) + "\n"
	      "section .data progbits flags=wa align=8 hex=0700000000000000\n"
	      "section .tdata progbits flags=waT align=8 hex=0000000000000000\n"
	      "symbol f section=.text type=func size=8 bind=global\n"
	      "symbol f2 section=.text type=func size=8 bind=global\n"
	      "symbol f3 section=.text type=func size=8 bind=global\n"
	      "symbol d section=.data type=object size=" + std::to_string(
		  v.size / 8) + " bind=global\n"
	      "symbol tv section=.tdata type=tls size=8 bind=global\n");
    this->link({"-shared", "-o", name, name + ".o"});
  }
};

// Each variant is selected by its objects, and -m names one.
TEST_F(Tilegx, Selection)
{
  for (const Variant& v : variants)
    {
      SCOPED_TRACE(v.name);
      this->obj("s.o", v,
		"section .text progbits flags=ax align=8 hex=" + bundle(v, 0)
		+ "\nsymbol _start section=.text bind=global\n");
      this->link({"-o", "s", "s.o"});
      Host_image img(this->path("s"));
      ASSERT_TRUE(img.ok());
      EXPECT_EQ(191u, img.machine);
      EXPECT_EQ(v.size == 64, img.is64);
      EXPECT_EQ(v.big, img.big_endian);
      EXPECT_EQ(0x10000u, img.phdrs.at(0).vaddr & ~0xffffULL);
      EXPECT_EQ(0u, img.symbols.count("__tls_get_addr"));
    }
  // The names select a variant without any object of it.
  this->dir_.write("blob", "hello\n");
  struct Name
  {
    const char* option;
    const char* name;
    bool is64, big;
  } names[] = {
    {"-m", "elf32tilegx_be", false, true},
    {"-m", "elf64tilegx", true, false},
    {"--oformat", "elf64-tilegx-be", true, true},
    {"--oformat", "elf32-tilegx-le", false, false},
  };
  for (const Name& n : names)
    {
      SCOPED_TRACE(n.name);
      this->link({n.option, n.name, "-r", "-b", "binary", "-o", "b",
		  "blob"});
      Host_image img(this->path("b"));
      EXPECT_EQ(191u, img.machine);
      EXPECT_EQ(n.is64, img.is64);
      EXPECT_EQ(n.big, img.big_endian);
    }
}

// One ordinary PLT entry: the header and entry bytes of the templates,
// its patched fields, the .got.plt words, JMP_SLOT, and the call.
TEST_F(Tilegx, PltEntryBytes)
{
  for (const Variant& v : variants)
    {
      SCOPED_TRACE(v.name);
      const int w = v.size / 8;
      const int k = v.size == 64;
      this->library(v, "libt.so");
      this->obj("call.o", v,
		"section .text progbits flags=ax align=8 hex="
		+ bundle(v, 0x2000000000000000ULL) + "\n"
		"symbol _start section=.text bind=global\n"
		"symbol f bind=global\n"
		"reloc .text 0 f 22\n");
      this->link({"-o", "p", "call.o", "libt.so"});
      Host_image img(this->path("p"));
      EXPECT_EQ(v.size == 64 ? "/lib/ld.so.1" : "/lib32/ld.so.1",
		interpreter(img));
      const Host_section plt = img.sections[".plt"];
      const Host_section gotplt = img.sections[".got.plt"];
      ASSERT_EQ(80u, plt.size);
      EXPECT_EQ(40u, plt.entsize);
      const std::string bytes = img.contents(".plt");
      // The templates' bytes are those of either byte order.
      for (int i = 0; i < 3; ++i)
	EXPECT_EQ(first_entry[k][i], varn_test::get_le(bytes, 8 * i, 8));
      EXPECT_EQ(std::string(16, '\0'), bytes.substr(24, 16));
      if (v.size == 64 && !v.big)
	{
	  EXPECT_EQ("00304851", varn_test::hex_of(bytes.substr(0, 4)));
	  EXPECT_EQ("6e43a018", varn_test::hex_of(bytes.substr(4, 4)));
	}
      // The entry's bundles in the output's order, the fields patched.
      auto entry = [&](int i) {
	const uint64_t t = plt_entry[k][i];
	return v.big ? swap64(t) : t;
      };
      const uint64_t a = plt.addr + 40 + 8;
      const uint64_t dyn = gotplt.addr + 2 * w - a;
      const uint64_t dtp = gotplt.addr - a;
      uint64_t b[5];
      for (int i = 0; i < 5; ++i)
	b[i] = img.get_in(bytes, 40 + 8 * i, 8);
      const uint64_t x0m = 0xffffULL << 12, x1m = 0xffffULL << 43;
      EXPECT_EQ((dyn >> 16) & 0xffff, x0(b[0]));
      EXPECT_EQ(entry(0) & ~x0m, b[0] & ~x0m);
      EXPECT_EQ(dyn & 0xffff, x1(b[1]));
      EXPECT_EQ((dtp >> 16) & 0xffff, x0(b[1]));
      EXPECT_EQ(entry(1) & ~(x0m | x1m), b[1] & ~(x0m | x1m));
      EXPECT_EQ(dtp & 0xffff, x1(b[2]));
      EXPECT_EQ(entry(2) & ~x1m, b[2] & ~x1m);
      EXPECT_EQ(entry(3), b[3]);
      EXPECT_EQ(0u, x0(b[4]));
      EXPECT_EQ(entry(4) & ~x0m, b[4] & ~x0m);
      // Bits 12-27 of the first bundle are patched, the rest is the
      // template's dc 0f 00 10 0d f0 6a 28.
      if (v.size == 64 && !v.big)
	{
	  EXPECT_EQ("dc", varn_test::hex_of(bytes.substr(40, 1)));
	  EXPECT_EQ(0xfu, static_cast<unsigned char>(bytes[41]) & 0xf);
	  EXPECT_EQ("0df06a28", varn_test::hex_of(bytes.substr(44, 4)));
	}
      // .got.plt: all ones, zero, then the PLT's address.
      ASSERT_EQ(3u * w, gotplt.size);
      const uint64_t ones = v.size == 64 ? ~0ULL : 0xffffffffULL;
      EXPECT_EQ(ones, word_at(img, gotplt.addr));
      EXPECT_EQ(0u, word_at(img, gotplt.addr + w));
      EXPECT_EQ(plt.addr, word_at(img, gotplt.addr + 2 * w));
      std::vector<Rela> rel = relocs(img, ".rela.plt");
      ASSERT_EQ(1u, rel.size());
      EXPECT_EQ(uint32_t(R_JMP_SLOT), rel[0].type);
      EXPECT_EQ(gotplt.addr + 2 * w, rel[0].offset);
      EXPECT_EQ(static_cast<int64_t>(gotplt.addr), dyn_tag(img, 3));
      EXPECT_EQ(7, dyn_tag(img, 20));
      // The call reaches the entry: 27 bits from bit 31.
      const uint64_t s = img.symbols["_start"];
      const uint64_t call = bundle_at(img, s);
      EXPECT_EQ(((plt.addr + 40 - s) >> 3) & 0x7ffffff,
		(call >> 31) & 0x7ffffff);
      EXPECT_EQ(0x2000000000000000ULL, call & ~(0x7ffffffULL << 31));
      // An executable's GOT word 0 is zero and reserved.
    }
}

// An ordinary and an IRELATIVE entry: a 120-byte PLT with the IRELATIVE
// entry at 80, numbered 1, its word after the three of the first block.
TEST_F(Tilegx, IrelativeEntryFollowsOrdinaryOnes)
{
  for (const Variant& v : {variants[0], variants[3]})
    {
      SCOPED_TRACE(v.name);
      const int w = v.size / 8;
      this->library(v, "libt.so");
      this->obj("i.o", v,
		"section .text progbits flags=ax align=8 hex="
		+ bundle(v, 0) + bundle(v, 0) + bundle(v, 0) + "\n"
		"symbol _start section=.text bind=global\n"
		"symbol ifn section=.text value=16 type=10 bind=global\n"
		"symbol f bind=global\n"
		"reloc .text 0 f 22\nreloc .text 8 ifn 22\n");
      this->link({"-o", "p", "i.o", "libt.so"});
      Host_image img(this->path("p"));
      const Host_section plt = img.sections[".plt"];
      const Host_section gotplt = img.sections[".got.plt"];
      ASSERT_EQ(120u, plt.size);
      EXPECT_EQ(4u * w, gotplt.size);
      const std::string bytes = img.contents(".plt");
      EXPECT_EQ(0u, x0(img.get_in(bytes, 40 + 32, 8)));
      EXPECT_EQ(1u, x0(img.get_in(bytes, 80 + 32, 8)));
      // Its entry loads the fourth word.
      const uint64_t a = plt.addr + 80 + 8;
      const uint64_t dyn = gotplt.addr + 3 * w - a;
      EXPECT_EQ(dyn & 0xffff, x1(img.get_in(bytes, 88, 8)));
      std::vector<Rela> rel = relocs(img, ".rela.plt");
      ASSERT_EQ(2u, rel.size());
      EXPECT_EQ(uint32_t(R_JMP_SLOT), rel[0].type);
      EXPECT_EQ(uint32_t(R_IRELATIVE), rel[1].type);
      EXPECT_EQ(gotplt.addr + 3 * w, rel[1].offset);
      EXPECT_EQ(0u, rel[1].sym);
      EXPECT_EQ(static_cast<int64_t>(img.symbols["ifn"]), rel[1].addend);
      const uint64_t s = img.symbols["_start"];
      EXPECT_EQ(((plt.addr + 80 - (s + 8)) >> 3) & 0x7ffffff,
		(bundle_at(img, s + 8) >> 31) & 0x7ffffff);
    }
}

// Static links define an empty IRELATIVE range at the first writable
// segment; .feedback gets its end symbol.
TEST_F(Tilegx, StandardSymbols)
{
  const Variant& v = variants[2];
  this->obj("s.o", v,
	    "section .text progbits flags=ax align=8 hex=" + bundle(v, 0)
	    + bundle(v, 0) + "\n"
	    "section .data progbits flags=wa align=8 hex=0000000000000000\n"
	    "section .feedback progbits flags=a align=8 hex=000000000000\n"
	    "symbol _start section=.text bind=global\n"
	    "symbol __rela_iplt_start bind=global\n"
	    "symbol __rela_iplt_end bind=global\n"
	    "reloc .text 0 __rela_iplt_start 36\n"
	    "reloc .text 8 __rela_iplt_end 36\n");
  this->link({"-static", "-o", "s", "s.o"});
  Host_image img(this->path("s"));
  const Host_section fb = img.sections[".feedback"];
  ASSERT_NE(0u, fb.addr);
  EXPECT_EQ(fb.addr + 6, img.symbols["__feedback_section_end"]);
  EXPECT_EQ(img.sections[".data"].addr, img.symbols["__rela_iplt_start"]);
  EXPECT_EQ(img.symbols["__rela_iplt_start"], img.symbols["__rela_iplt_end"]);

  this->obj("n.o", v,
	    "section .text progbits flags=ax align=8 hex=" + bundle(v, 0)
	    + "\nsymbol _start section=.text bind=global\n");
  this->link({"-o", "n", "n.o"});
  EXPECT_EQ(0u, Host_image(this->path("n")).symbols.count(
		    "__feedback_section_end"));
}

// The GOT moves _GLOBAL_OFFSET_TABLE_ up by 0x8000 when it reaches 0x8000
// bytes, and GOT fields count from there.
TEST_F(Tilegx, GotBias)
{
  for (const Variant& v : {variants[0], variants[3]})
    for (bool big_got : {false, true})
      {
	SCOPED_TRACE(std::string(v.name) + (big_got ? " 0x8000" : " less"));
	const int w = v.size / 8;
	// Word 0 is reserved: N symbols make N + 1 words.
	const int n = 0x8000 / w - (big_got ? 1 : 2);
	std::string text, desc;
	for (int i = 0; i < n; ++i)
	  {
	    text += bundle(v, 0);
	    desc += "symbol g" + std::to_string(i) + " section=abs value="
		    + std::to_string(i) + " bind=global\n"
		    "reloc .text " + std::to_string(8 * i) + " g"
		    + std::to_string(i) + " 64\n";
	  }
	this->obj("g.o", v, "section .text progbits flags=ax align=8 hex="
		  + text + "\nsymbol _start section=.text bind=global\n"
		  + desc);
	this->link({"-o", "g", "g.o"});
	Host_image img(this->path("g"));
	const Host_section got = img.sections[".got"];
	EXPECT_EQ(uint64_t((n + 1) * w), got.size);
	const uint64_t bias = big_got ? 0x8000 : 0;
	EXPECT_EQ(got.addr + bias, img.symbols["_GLOBAL_OFFSET_TABLE_"]);
	const uint64_t s = img.symbols["_start"];
	EXPECT_EQ((uint64_t(w) - bias) & 0xffff, x0(bundle_at(img, s)));
	EXPECT_EQ(0u, word_at(img, got.addr));
	EXPECT_EQ(5u, word_at(img, got.addr + 6 * w));
      }
}

// A shared object's GOT word 0 holds .dynamic's address; a GOT entry of
// a local symbol gets RELATIVE, once; the absolute immediate gets its
// field and a dynamic relocation of its type.
TEST_F(Tilegx, SharedObjectGot)
{
  for (const Variant& v : variants)
    {
      SCOPED_TRACE(v.name);
      const int w = v.size / 8;
      this->obj("l.o", v,
		"section .text progbits flags=ax align=8 hex=" + bundle(v, 0)
		+ bundle(v, 0) + bundle(v, 0) + "\n"
		"section .data progbits flags=wa align=8 hex=0000000000000000\n"
		"symbol loc section=.data value=4 bind=local\n"
		"symbol fn section=.text type=func bind=global\n"
		"reloc .text 0 loc 64\nreloc .text 8 loc 75\n"
		"reloc .text 16 loc 36 2\n");
      this->link({"-shared", "-o", "l.so", "l.o"});
      Host_image img(this->path("l.so"));
      const Host_section got = img.sections[".got"];
      ASSERT_EQ(2u * w, got.size);
      EXPECT_EQ(img.sections[".dynamic"].addr, word_at(img, got.addr));
      std::vector<Rela> rel = relocs(img, ".rela.dyn");
      ASSERT_EQ(2u, rel.size());
      EXPECT_EQ(uint32_t(R_RELATIVE), rel[0].type);
      EXPECT_EQ(got.addr + w, rel[0].offset);
      EXPECT_EQ(static_cast<int64_t>(img.sections[".data"].addr + 4),
		rel[0].addend);
      EXPECT_EQ(uint32_t(R_X0_HW0), rel[1].type);
      const uint64_t t = img.sections[".text"].addr;
      EXPECT_EQ(uint64_t(w), x0(bundle_at(img, t)));
      EXPECT_EQ(0u, x1(bundle_at(img, t + 8)));
      EXPECT_EQ((img.sections[".data"].addr + 6) & 0xffff,
		x0(bundle_at(img, t + 16)));
    }
}

// -z now puts .got.plt into the relro region; without it only .got is.
TEST_F(Tilegx, RelroOrders)
{
  const Variant& v = variants[0];
  this->library(v, "libt.so");
  this->obj("c.o", v, "section .text progbits flags=ax align=8 hex="
	    + bundle(v, 0) + bundle(v, 0) + "\n"
	    "symbol _start section=.text bind=global\nsymbol f bind=global\n"
	    "symbol d bind=global\n"
	    "reloc .text 0 f 22\nreloc .text 8 d 64\n");
  for (bool now : {false, true})
    {
      SCOPED_TRACE(now);
      std::vector<std::string> args = {"-z", "relro", "-o", "p", "c.o",
				       "libt.so"};
      if (now)
	args.insert(args.begin(), {"-z", "now"});
      this->link(args);
      Host_image img(this->path("p"));
      uint64_t lo = 0, hi = 0;
      for (const varn_test::Host_phdr& ph : img.phdrs)
	if (ph.type == 0x6474e552)
	  {
	    lo = ph.vaddr;
	    hi = ph.vaddr + ph.memsz;
	  }
      const Host_section got = img.sections[".got"];
      const Host_section gotplt = img.sections[".got.plt"];
      EXPECT_TRUE(got.addr >= lo && got.addr + got.size <= hi);
      // The first word is read-only after relocation in both.
      EXPECT_TRUE(gotplt.addr >= lo && gotplt.addr + 8 <= hi);
      EXPECT_EQ(now, gotplt.addr + gotplt.size <= hi);
    }
}

// -z relro where the relro area cannot both begin its segment and end on
// a page: an empty writable .eh_frame placed before it, a .tbss aligned
// to a page ahead of the GOT. Each links; the pages the relro segment
// protects hold no data that must stay writable.
TEST_F(Tilegx, RelroThatCannotEndOnAPage)
{
  const char* const shapes[] = {
    "section .eh_frame progbits flags=wa align=8 hex=\n"
    "section .fini_array fini_array flags=wa align=16 hex=00000000\n"
    "section .data progbits flags=wa align=16 hex=00000000\n",
    "section .tbss nobits flags=waT align=4096 size=0\n"
    "section .data progbits flags=wa align=8 hex=0000000000000000\n",
  };
  for (const Variant& v : variants)
    for (const char* shape : shapes)
      for (bool shared : {false, true})
	{
	  SCOPED_TRACE(std::string(v.name) + (shared ? " -shared " : " ")
		       + shape);
	  this->obj("r.o", v, "section .text progbits flags=ax align=8 hex="
		    + bundle(v, 0) + bundle(v, 0) + "\n" + shape
		    + "symbol _start section=.text bind=global type=func\n"
		      "symbol g section=.data bind=global type=object size=4\n"
		      "reloc .text 0 g 64\nreloc .text 8 _start 22\n");
	  std::vector<std::string> args = {"-z", "relro", "-o", "p", "r.o"};
	  if (shared)
	    args.insert(args.begin(), "-shared");
	  this->link(args);
	  Host_image img(this->path("p"));
	  ASSERT_TRUE(img.ok());
	  const uint64_t page = 0x10000;
	  for (const varn_test::Host_phdr& ph : img.phdrs)
	    {
	      if (ph.type != 0x6474e552 || ph.memsz == 0)
		continue;
	      const uint64_t lo = ph.vaddr & ~(page - 1);
	      const uint64_t hi = ph.vaddr + ph.memsz;
	      EXPECT_EQ(0u, hi % page);
	      // The first word of .got.plt is read-only after relocation.
	      const uint64_t word = v.size / 8;
	      for (const char* name : {".data", ".got.plt", ".eh_frame"})
		{
		  auto s = img.sections.find(name);
		  const uint64_t ro = std::string(name) == ".got.plt" ? word : 0;
		  if (s != img.sections.end() && s->second.size != 0)
		    EXPECT_TRUE(s->second.addr + s->second.size <= lo
				|| s->second.addr + ro >= hi) << name;
		}
	    }
	}
}

// Fields: IMM16_X1_HW1 changes only its 16 bits; the 32-bit HW2 field
// takes the sign; DEST_IMM8_X1 and BROFF_X1 in two parts; data words in
// the output's order; overflow of the LAST and branch fields only.
TEST_F(Tilegx, FieldBytes)
{
  const Variant& v64 = variants[0];
  this->obj("f.o", v64,
	    "section .text progbits flags=ax align=8 hex="
	    + bundle(v64, ~0ULL) + bundle(v64, 0) + bundle(v64, 0)
	    + bundle(v64, 0) + "\n"
	    "section .data progbits flags=wa align=8 "
	    "hex=00000000000000000000000000000000\n"
	    "symbol _start section=.text bind=global\n"
	    "symbol big section=abs value=0x123456789 bind=global\n"
	    "symbol small section=abs value=0x1c5 bind=global\n"
	    "reloc .text 0 big 39\nreloc .text 8 small 27\n"
	    "reloc .text 16 _start 20 -0x100\n"
	    "reloc .text 24 big 44 -0x123450000\n"
	    "reloc .data 0 big 1 1\nreloc .data 8 big 2\n");
  this->link({"-o", "f", "f.o"});
  Host_image img(this->path("f"));
  const uint64_t s = img.symbols["_start"];
  EXPECT_EQ((~0ULL & ~(0xffffULL << 43)) | (0x2345ULL << 43),
	    bundle_at(img, s));
  // 0x1c5: bits 0-5 at 31, bits 6-7 at 49.
  EXPECT_EQ((0x5ULL << 31) | (0x3ULL << 49), bundle_at(img, s + 8));
  // (-0x100 - 16) >> 3 = -34: bits 0-5 at 31, bits 6-16 at 43.
  const uint64_t br = static_cast<uint64_t>(-34);
  EXPECT_EQ(((br & 0x3f) << 31) | (((br >> 6) & 0x7ff) << 43),
	    bundle_at(img, s + 16));
  EXPECT_EQ(0x6789u, x0(bundle_at(img, s + 24)));
  const uint64_t d = img.sections[".data"].addr;
  EXPECT_EQ(0x12345678aULL, img.get_in(img.bytes_at(d, 8), 0, 8));
  EXPECT_EQ(0x23456789u, img.get_in(img.bytes_at(d + 8, 4), 0, 4));

  // 32-bit: HW2 holds the sign of the 32-bit value; a 64-bit word takes
  // it sign-extended.
  const Variant& v32 = variants[3];
  this->obj("h.o", v32,
	    "section .text progbits flags=ax align=8 hex=" + bundle(v32, 0)
	    + bundle(v32, 0) + "\n"
	    "section .data progbits flags=wa align=8 hex=0000000000000000\n"
	    "symbol _start section=.text bind=global\n"
	    "symbol neg section=abs value=0x80000010 bind=global\n"
	    "symbol pos section=abs value=0x7ffffff0 bind=global\n"
	    "reloc .text 0 neg 40\nreloc .text 8 pos 40\n"
	    "reloc .data 0 neg 1\n");
  this->link({"-o", "h", "h.o"});
  Host_image h(this->path("h"));
  const uint64_t hs = h.symbols["_start"];
  EXPECT_EQ(0xffffu, x0(bundle_at(h, hs)));
  EXPECT_EQ(0u, x0(bundle_at(h, hs + 8)));
  EXPECT_EQ(0xffffffff80000010ULL,
	    h.get_in(h.bytes_at(h.sections[".data"].addr, 8), 0, 8));

  // The LAST and branch fields report overflow; HW0 never does.
  struct Case
  {
    const char* relocs;
    bool overflow;
  } cases[] = {
    {"reloc .text 0 far 44\n", true},
    {"reloc .text 0 far 36\n", false},
    {"reloc .text 0 far 46\n", false},
    {"reloc .text 0 farther 46\n", true},
    {"reloc .text 0 farther 21\n", true},
    {"reloc .text 0 far 20\n", true},
    {"reloc .text 0 near 20\n", false},
  };
  for (const Case& c : cases)
    {
      SCOPED_TRACE(c.relocs);
      this->obj("o.o", v64,
		"section .text progbits flags=ax align=8 hex=" + bundle(v64, 0)
		+ "\nsymbol _start section=.text bind=global\n"
		"symbol far section=abs value=0x12345678 bind=global\n"
		"symbol farther section=abs value=0x1234567800 bind=global\n"
		"symbol near section=abs value=0x10100 bind=global\n"
		+ std::string(c.relocs));
      Result r = this->run({"-o", "o", "o.o"});
      EXPECT_EQ(c.overflow ? 1 : 0, r.status) << r.err;
      EXPECT_EQ(c.overflow,
		r.err.find("relocation overflow") != std::string::npos)
	<< r.err;
    }
}

// GD sequences: an executable's local variable becomes LE with the
// rewritten add and call; a library's variable becomes IE with a TPOFF
// word; a shared object keeps the pair and calls __tls_get_addr's PLT
// entry, which no input names.
TEST_F(Tilegx, GlobalDynamicChoices)
{
  for (const Variant& v : variants)
    {
      SCOPED_TRACE(v.name);
      const int w = v.size / 8;
      const uint64_t add = 0x1234567890abcdefULL, call = 0x0edcba9876543210ULL;
      const std::string body =
	"section .text progbits flags=ax align=8 hex=" + bundle(v, 0)
	+ bundle(v, 0) + bundle(v, add) + bundle(v, call) + "\n"
	"section .tdata progbits flags=waT align=8 hex=00000000000000000000"
	"000000000000\n"
	"symbol _start section=.text bind=global\n"
	"symbol lt section=.tdata value=8 type=tls bind=local\n"
	"symbol gt section=.tdata value=4 type=tls bind=global\n";
      this->obj("gd.o", v, body +
		"reloc .text 0 lt 78 2\nreloc .text 8 lt 79 2\n"
		"reloc .text 16 lt 113\nreloc .text 24 lt 112\n");
      this->link({"-o", "gd", "gd.o"});
      Host_image img(this->path("gd"));
      EXPECT_EQ(0u, img.sections.count(".got"));
      const uint64_t s = img.symbols["_start"];
      EXPECT_EQ(10u, x0(bundle_at(img, s)));
      EXPECT_EQ(10u, x1(bundle_at(img, s + 8)));
      EXPECT_EQ((add & 0xffffffff80000fffULL)
		| (v.size == 64 ? 0x500f5000ULL : 0x500b5000ULL),
		bundle_at(img, s + 16));
      EXPECT_EQ((call & 0xc00000007fffffffULL) | 0x283bf80000000000ULL,
		bundle_at(img, s + 24));

      // The library's variable: IE through a TPOFF word.
      this->library(v, "libt.so");
      this->obj("ie.o", v, body + "symbol tv bind=global type=tls\n"
		"reloc .text 0 tv 78\nreloc .text 16 tv 113\n"
		"reloc .text 24 tv 112\n");
      this->link({"-o", "ie", "ie.o", "libt.so"});
      Host_image ie(this->path("ie"));
      std::vector<Rela> rel = relocs(ie, ".rela.dyn");
      ASSERT_EQ(1u, rel.size());
      EXPECT_EQ(uint32_t(v.size == 64 ? R_TPOFF64 : R_TPOFF32), rel[0].type);
      EXPECT_EQ(ie.sections[".got"].addr + w, rel[0].offset);
      const uint64_t is = ie.symbols["_start"];
      EXPECT_EQ(uint64_t(w), x0(bundle_at(ie, is)));
      EXPECT_EQ((call & 0xc00000007fffffffULL)
		| (v.size == 64 ? 0x286ae80000000000ULL
		   : 0x286a980000000000ULL),
		bundle_at(ie, is + 24));
      EXPECT_EQ(0u, ie.sections.count(".plt"));

      // A shared object: the pair and the call through the PLT.
      this->obj("so.o", v, body +
		"reloc .text 0 gt 78\nreloc .text 16 gt 113\n"
		"reloc .text 24 gt 112\n");
      this->link({"-shared", "-o", "gd.so", "so.o"});
      Host_image so(this->path("gd.so"));
      rel = relocs(so, ".rela.dyn");
      ASSERT_EQ(2u, rel.size());
      EXPECT_EQ(uint32_t(v.size == 64 ? R_DTPMOD64 : R_DTPMOD32),
		rel[0].type);
      EXPECT_EQ(uint32_t(v.size == 64 ? R_DTPOFF64 : R_DTPOFF32),
		rel[1].type);
      EXPECT_EQ(rel[0].offset + w, rel[1].offset);
      std::vector<Rela> prel = relocs(so, ".rela.plt");
      ASSERT_EQ(1u, prel.size());
      EXPECT_EQ(uint32_t(R_JMP_SLOT), prel[0].type);
      const uint64_t ss = so.symbols["_start"];
      const uint64_t plt = so.sections[".plt"].addr;
      EXPECT_EQ(((plt + 40 - (ss + 24)) >> 3) & 0x7ffffff,
		(bundle_at(so, ss + 24) >> 31) & 0x7ffffff);
      EXPECT_EQ((add & 0xffffffff80000fffULL) | 0x5107f000ULL,
		bundle_at(so, ss + 16));
      EXPECT_NE(std::string::npos,
		so.data.find(std::string("__tls_get_addr\0", 15)));
    }
}

// TLS_ADD of a shared object copies the destination to srcB; in an
// executable it becomes the LE form with srcA.
TEST_F(Tilegx, TlsAddRewrite)
{
  for (const Variant& v : {variants[0], variants[1]})
    {
      SCOPED_TRACE(v.name);
      const uint64_t old = 0x0000000076543205ULL;
      this->obj("a.o", v,
		"section .text progbits flags=ax align=8 hex=" + bundle(v, old)
		+ "\nsection .tdata progbits flags=waT align=8 "
		"hex=0000000000000000\n"
		"symbol _start section=.text bind=global\n"
		"symbol gt section=.tdata type=tls bind=global\n"
		"reloc .text 0 gt 118\n");
      this->link({"-shared", "-o", "a.so", "a.o"});
      Host_image so(this->path("a.so"));
      EXPECT_EQ((old & 0xffffffff80000fffULL)
		| (v.size == 64 ? 0x500c0000ULL : 0x50080000ULL) | (5 << 12),
		bundle_at(so, so.symbols["_start"]));
      this->link({"-o", "a", "a.o"});
      Host_image ex(this->path("a"));
      EXPECT_EQ((old & 0xffffffff8000003fULL) | 0x5107f000ULL | (5 << 6),
		bundle_at(ex, ex.symbols["_start"]));
    }
}

// What scanning makes in PIE and shared outputs: IRELATIVE for a local
// IFUNC word, RELATIVE for data, a dynamic BROFF_X1, and the symbol's
// own relocation for a preemptible word.
TEST_F(Tilegx, DynamicRelocChoices)
{
  for (const Variant& v : variants)
    {
      SCOPED_TRACE(v.name);
      const int wt = v.size == 64 ? R_64 : R_32;
      const std::string ws = std::to_string(wt);
      this->obj("p.o", v,
		"section .text progbits flags=ax align=8 hex=" + bundle(v, 0)
		+ bundle(v, 0) + "\n"
		"section .data progbits flags=wa align=8 "
		"hex=00000000000000000000000000000000\n"
		"symbol _start section=.text bind=global\n"
		"symbol ifn section=.text value=8 type=10 bind=global\n"
		"symbol dv section=.data value=12 type=object bind=global\n"
		"reloc .data 0 ifn " + ws + "\nreloc .data 8 dv " + ws + "\n");
      this->link({"-pie", "-o", "p", "p.o"});
      Host_image img(this->path("p"));
      std::vector<Rela> rel = relocs(img, ".rela.dyn");
      ASSERT_EQ(2u, rel.size());
      // The RELATIVE block comes first, the IRELATIVE one after it.
      EXPECT_EQ(uint32_t(R_RELATIVE), rel[0].type);
      EXPECT_EQ(img.sections[".data"].addr + 8, rel[0].offset);
      EXPECT_EQ(uint32_t(R_IRELATIVE), rel[1].type);
      EXPECT_EQ(img.sections[".data"].addr, rel[1].offset);
      EXPECT_EQ(0u, rel[1].sym);

      // A shared object: BROFF_X1 to a preemptible function becomes a
      // dynamic relocation of its type; a word against a preemptible
      // symbol names it.
      this->obj("s.o", v,
		"section .text progbits flags=ax align=8 hex=" + bundle(v, 0)
		+ bundle(v, 0) + "\n"
		"section .data progbits flags=wa align=8 hex=0000000000000000\n"
		"symbol fn section=.text value=8 type=func bind=global\n"
		"symbol ext bind=global\n"
		"reloc .text 0 fn 20\nreloc .data 0 ext " + ws + "\n");
      this->link({"-shared", "-o", "s.so", "s.o"});
      Host_image so(this->path("s.so"));
      rel = relocs(so, ".rela.dyn");
      EXPECT_EQ(1, count_type(rel, R_BROFF_X1));
      EXPECT_EQ(1, count_type(rel, wt));
      for (const Rela& r : rel)
	EXPECT_NE(0u, r.sym);
    }
}

// Static, dynamic and PIE executables and a shared library of every
// variant: interpreter, dynamic tags, relocation types and counts.
TEST_F(Tilegx, OutputKinds)
{
  for (const Variant& v : variants)
    {
      SCOPED_TRACE(v.name);
      const int w = v.size / 8;
      const std::string ws = std::to_string(v.size == 64 ? R_64 : R_32);
      this->library(v, "libt.so");
      const std::string body =
	"section .text progbits flags=ax align=8 hex=" + bundle(v, 0)
	+ bundle(v, 0) + bundle(v, 0) + "\n"
	"section .data progbits flags=wa align=8 hex=0000000000000000\n"
	"symbol _start section=.text bind=global\n"
	"symbol own section=.data type=object size=4 bind=global\n";
      // Static: nothing dynamic.
      this->obj("st.o", v, body + "reloc .text 0 own 64\n"
		"reloc .data 0 own " + ws + "\n");
      this->link({"-static", "-o", "st", "st.o"});
      Host_image st(this->path("st"));
      EXPECT_EQ(2u, st.type);
      EXPECT_EQ("", interpreter(st));
      EXPECT_EQ(0u, st.sections.count(".dynamic"));
      EXPECT_EQ(0u, st.sections.count(".rela.dyn"));
      EXPECT_EQ(st.sections[".data"].addr,
		word_at(st, st.sections[".got"].addr + w));

      // Dynamic and PIE: a call, a GOT entry and a word of the library.
      this->obj("dy.o", v, body + "symbol f bind=global\n"
		"symbol d bind=global\nsymbol f2 bind=global\n"
		"reloc .text 0 f 22\nreloc .text 8 d 64\n"
		"reloc .text 16 f2 21\n"
		"reloc .data 0 own " + ws + "\n");
      for (bool pie : {false, true})
	{
	  SCOPED_TRACE(pie ? "pie" : "dynamic");
	  std::vector<std::string> args = {"-o", "dy", "dy.o", "libt.so"};
	  if (pie)
	    args.insert(args.begin(), "-pie");
	  this->link(args);
	  Host_image img(this->path("dy"));
	  EXPECT_EQ(pie ? 3u : 2u, img.type);
	  EXPECT_EQ(v.size == 64 ? "/lib/ld.so.1" : "/lib32/ld.so.1",
		    interpreter(img));
	  EXPECT_NE(-1, dyn_tag(img, 1));                   // DT_NEEDED
	  EXPECT_EQ(static_cast<int64_t>(img.sections[".got.plt"].addr),
		    dyn_tag(img, 3));                        // DT_PLTGOT
	  EXPECT_EQ(2 * (v.size == 64 ? 24 : 12), dyn_tag(img, 2));
	  EXPECT_EQ(7, dyn_tag(img, 20));                   // DT_PLTREL
	  EXPECT_EQ(static_cast<int64_t>(img.sections[".rela.plt"].addr),
		    dyn_tag(img, 23));                       // DT_JMPREL
	  EXPECT_EQ(v.size == 64 ? 24 : 12, dyn_tag(img, 9)); // DT_RELAENT
	  std::vector<Rela> plt = relocs(img, ".rela.plt");
	  EXPECT_EQ(2, count_type(plt, R_JMP_SLOT));
	  std::vector<Rela> dyn = relocs(img, ".rela.dyn");
	  EXPECT_EQ(1, count_type(dyn, R_GLOB_DAT));
	  EXPECT_EQ(pie ? 1 : 0, count_type(dyn, R_RELATIVE));
	  EXPECT_EQ(pie ? 2u : 1u, dyn.size());
	}

      // The library itself: ET_DYN, no interpreter, its own symbols
      // reached through the dynamic symbol table.
      Host_image lib(this->path("libt.so"));
      EXPECT_EQ(3u, lib.type);
      EXPECT_EQ("", interpreter(lib));
      EXPECT_NE(-1, dyn_tag(lib, 6));                        // DT_SYMTAB
    }
}

// A copy relocation for the library's variable read through a word of
// an executable.
TEST_F(Tilegx, CopyRelocation)
{
  const Variant& v = variants[2];
  this->library(v, "libt.so");
  this->obj("c.o", v,
	    "section .text progbits flags=ax align=8 hex=" + bundle(v, 0)
	    + "\nsymbol _start section=.text bind=global\n"
	    "symbol d bind=global\nreloc .text 0 d 36\n");
  this->link({"-o", "c", "c.o", "libt.so"});
  Host_image img(this->path("c"));
  std::vector<Rela> rel = relocs(img, ".rela.dyn");
  ASSERT_EQ(1u, rel.size());
  EXPECT_EQ(uint32_t(R_COPY), rel[0].type);
  EXPECT_EQ(img.symbols["d"] & 0xffff,
	    x0(bundle_at(img, img.symbols["_start"])));
}

// The reports of scanning and application.
TEST_F(Tilegx, Reports)
{
  struct Case
  {
    const char* name;
    int variant;
    const char* option;
    const char* relocs;
    const char* message;
  } cases[] = {
    // PC-relative words of a preemptible symbol, once per section.
    {"pcrel", 0, "-shared", "reloc .text 0 ext 6\nreloc .text 8 ext 6\n",
     "requires unsupported dynamic reloc 6; recompile with -fPIC"},
    // A word of the other size cannot take a RELATIVE relocation.
    {"word32", 0, "-pie", "reloc .data 0 loc 2\nreloc .data 4 loc 2\n",
     "requires unsupported dynamic reloc 2; recompile with -fPIC"},
    {"word64", 1, "-pie", "reloc .data 0 loc 1\n",
     "requires unsupported dynamic reloc 1; recompile with -fPIC"},
    {"gword32", 2, "-shared", "reloc .data 0 hid 2\n",
     "requires unsupported dynamic reloc 2; recompile with -fPIC"},
    // DEST_IMM8_X1 is absolute only against globals.
    {"dest", 0, "-static", "reloc .text 0 loc 27\n",
     "unsupported reloc 27 against local symbol"},
    {"imm8", 3, "-static", "reloc .text 0 hid 23\n",
     "unsupported reloc 23 against global symbol hid"},
    {"imm8dbg", 3, "-static", "reloc .debug_info 0 hid 23\n",
     "unsupported reloc 23"},
    {"rel", 1, "-static", "reloc .text 0 loc 19\n",
     "unexpected reloc 19 in object file"},
    {"dtpmod", 2, "-static", "reloc .text 0 hid 109\n",
     "unexpected reloc 109 in object file"},
    {"ifunctls", 0, "-static", "reloc .text 0 ifn 78\n",
     "unsupported TLS reloc 78 for IFUNC symbol"},
    {"nosegment", 0, "-static", "reloc .text 0 hid 80\n",
     "TLS reference in a link without TLS segment"},
    {"dbggot", 1, "-static", "reloc .debug_info 0 hid 64\n",
     "GOT relocation without GOT entry"},
    {"dbgcall", 1, "-shared", "reloc .debug_info 0 ext 21\n",
     "call to ext without PLT entry"},
    {"lesec", 0, "-shared", "reloc .text 0 .data 80\n",
     "local-exec relocation 80 against a section symbol"},
  };
  for (const Case& c : cases)
    {
      SCOPED_TRACE(c.name);
      const Variant& v = variants[c.variant];
      const std::string obj = std::string(c.name) + ".o";
      this->obj(obj, v,
		"section .text progbits flags=ax align=8 hex=" + bundle(v, 0)
		+ bundle(v, 0) + "\n"
		"section .data progbits flags=wa align=8 hex=0000000000000000\n"
		"section .debug_info progbits hex=0000000000000000\n"
		"symbol .data section=.data type=section bind=local\n"
		"symbol loc section=.data value=4 bind=local\n"
		"symbol _start section=.text bind=global\n"
		"symbol hid section=.data value=4 bind=global other=2\n"
		"symbol ifn section=.text value=8 type=10 bind=global\n"
		"symbol ext bind=weak\n" + std::string(c.relocs));
      this->fails_once({c.option, "-o", c.name, obj}, c.name, c.message);
    }
}

// A library's protected variable read through a word of an executable,
// the address of its protected function taken, and its thread-local
// variable reached by a local-exec access fail to link; the same words
// against its default-visibility symbols link with a copy and the PLT
// entry as the function's address.
TEST_F(Tilegx, ProtectedAndThreadLocalImports)
{
  struct Case
  {
    const char* name;
    const char* relocs;
    const char* message;
  } cases[] = {
    {"copy", "reloc .text 0 pd 36\n",
     "cannot make copy relocation for protected symbol 'pd', defined in "
     "libq.so; recompile with -fPIC"},
    {"address", "reloc .data 0 pf W\n",
     "cannot make canonical PLT entry for protected symbol 'pf', defined "
     "in libq.so; recompile with -fPIC"},
    {"le", "reloc .text 0 tv 80\n",
     "local-exec reloc R_TILEGX_IMM16_X0_HW0_TLS_LE against 'tv', defined "
     "in libq.so, cannot be resolved at link time; recompile with -fPIC"},
    {"default", "reloc .text 0 d 36\nreloc .data 0 f W\n", nullptr},
  };
  // W stands for the word of the variant's size.
  for (int vi : {0, 3})
    {
      const Variant& v = variants[vi];
      SCOPED_TRACE(v.name);
      const std::string w = std::to_string(v.size / 8);
      this->obj("q.o", v,
		"section .text progbits flags=ax align=8 hex=" + bundle(v, 0)
		+ "\nsection .data progbits flags=wa align=8 "
		"hex=07000000000000000700000000000000\n"
		"section .tdata progbits flags=waT align=8 "
		"hex=0000000000000000\n"
		"symbol pf section=.text type=func size=8 bind=global other=3\n"
		"symbol f section=.text type=func size=8 bind=global\n"
		"symbol pd section=.data type=object size=" + w
		+ " bind=global other=3\n"
		"symbol d section=.data value=8 type=object size=" + w
		+ " bind=global\n"
		"symbol tv section=.tdata type=tls size=8 bind=global\n");
      this->link({"-shared", "-o", "libq.so", "q.o"});
      for (const Case& c : cases)
	{
	  SCOPED_TRACE(c.name);
	  const std::string obj = std::string(c.name) + ".o";
	  this->obj(obj, v,
		    "section .text progbits flags=ax align=8 hex="
		    + bundle(v, 0) + "\n"
		    "section .data progbits flags=wa align=8 "
		    "hex=0000000000000000\n"
		    "symbol _start section=.text bind=global\n"
		    "symbol pd bind=global\nsymbol pf bind=global\n"
		    "symbol d bind=global\nsymbol f bind=global\n"
		    "symbol tv type=tls bind=global\n"
		    + std::regex_replace(c.relocs, std::regex("W"),
					 v.size == 64 ? "1" : "2"));
	  const std::vector<std::string> args = {"-o", c.name, obj,
						 "libq.so"};
	  if (c.message != nullptr)
	    {
	      this->fails_once(args, c.name, c.message);
	      continue;
	    }
	  this->link(args);
	  Host_image img(this->path(c.name));
	  std::vector<Rela> rel = relocs(img, ".rela.dyn");
	  EXPECT_EQ(1, count_type(rel, R_COPY));
	  // The function's address is its PLT entry.
	  const Host_section& plt = img.sections[".plt"];
	  const uint64_t f = word_at(img, img.sections[".data"].addr);
	  EXPECT_LT(plt.addr, f);
	  EXPECT_GT(plt.addr + plt.size, f);
	}
    }
}

// -z nocopyreloc leaves a word of the library's variable to a dynamic
// relocation the loader does not take: an error, not an internal one.
TEST_F(Tilegx, NoCopyRelocReportsNonPic)
{
  const Variant& v = variants[0];
  this->library(v, "libt.so");
  this->obj("n.o", v,
	    "section .text progbits flags=ax align=8 hex=" + bundle(v, 0)
	    + "\nsymbol _start section=.text bind=global\n"
	    "symbol d bind=global\nreloc .text 0 d 27\n");
  this->fails_once({"-z", "nocopyreloc", "-o", "n", "n.o", "libt.so"}, "n",
		   "requires unsupported dynamic reloc 27; recompile with "
		   "-fPIC");
}

// A REL section: one report, no GOT or PLT, also under section GC and -r.
TEST_F(Tilegx, RelSectionReported)
{
  const Variant& v = variants[1];
  this->library(v, "libt.so");
  this->obj("r.o", v,
	    "relkind rel\n"
	    "section .text progbits flags=ax align=8 hex=" + bundle(v, 0)
	    + bundle(v, 0) + "\n"
	    "symbol _start section=.text bind=global\nsymbol f bind=global\n"
	    "reloc .text 0 f 22\nreloc .text 8 f 64\n");
  for (const char* option : {"--no-gc-sections", "--gc-sections", "-r"})
    {
      SCOPED_TRACE(option);
      std::vector<std::string> args = {option, "-o", "r", "r.o"};
      if (std::string(option) != "-r")
	args.push_back("libt.so");
      this->fails_once(args, "r", "r.o: unsupported REL reloc section");
    }
}

// -r keeps every relocation's type, rewrites no sequence, and moves the
// addends of section symbols by the section's place.
TEST_F(Tilegx, RelocatableOutput)
{
  for (const Variant& v : {variants[0], variants[3]})
    {
      SCOPED_TRACE(v.name);
      this->obj("a.o", v,
		"section .text progbits flags=ax align=8 hex=" + bundle(v, 7)
		+ bundle(v, 7) + "\n"
		"symbol a section=.text bind=global\n");
      this->obj("b.o", v,
		"section .text progbits flags=ax align=8 hex=" + bundle(v, 0)
		+ bundle(v, 0x1111) + "\n"
		"section .tdata progbits flags=waT align=8 hex=0000000000000000\n"
		"symbol .text section=.text type=section bind=local\n"
		"symbol tv section=.tdata type=tls bind=global\n"
		"reloc .text 0 .text 36 8\nreloc .text 8 tv 113\n");
      this->link({"-r", "-o", "ab.o", "a.o", "b.o"});
      Host_image img(this->path("ab.o"));
      EXPECT_EQ(1u, img.type);
      EXPECT_EQ(0u, img.sections.count(".got"));
      EXPECT_EQ(0u, img.sections.count(".plt"));
      std::vector<Rela> rel = relocs(img, ".rela.text");
      ASSERT_EQ(2u, rel.size());
      EXPECT_EQ(uint32_t(R_X0_HW0), rel[0].type);
      EXPECT_EQ(16u, rel[0].offset);
      EXPECT_EQ(24, rel[0].addend);
      EXPECT_EQ(uint32_t(R_IMM8_X0_TLS_GD_ADD), rel[1].type);
      EXPECT_EQ(0x1111u,
		img.get_in(img.contents(".text"), 24, 8));
    }
}

// Section GC keeps what relocations reach; code folding treats a GOT
// immediate as taking a function's address and a data word as not.
TEST_F(Tilegx, GcAndFolding)
{
  const Variant& v = variants[0];
  const std::string same = bundle(v, 0x286a73604030afffULL);
  this->obj("g.o", v,
	    "section .text.start progbits flags=ax align=8 hex=" + bundle(v, 0)
	    + "\nsection .text.a progbits flags=ax align=8 hex=" + same
	    + "\nsection .text.b progbits flags=ax align=8 hex=" + same
	    + "\nsection .text.c progbits flags=ax align=8 hex=" + same
	    + "\nsection .text.dead progbits flags=ax align=8 hex=" + same
	    + "\nsection .data progbits flags=wa align=8 hex=00000000000000000000"
	    "000000000000\n"
	    "symbol _start section=.text.start type=func bind=global\n"
	    "symbol fa section=.text.a type=func bind=global\n"
	    "symbol fb section=.text.b type=func bind=global\n"
	    "symbol fc section=.text.c type=func bind=global\n"
	    "symbol dead section=.text.dead type=func bind=global\n"
	    "reloc .text.start 0 fa 75\n"
	    "reloc .data 0 fb 1\nreloc .data 8 fc 1\n");
  this->link({"--gc-sections", "--icf=safe", "-o", "g", "g.o"});
  Host_image img(this->path("g"));
  EXPECT_EQ(0u, img.symbols.count("dead"));
  EXPECT_NE(img.symbols["fa"], img.symbols["fb"]);
  EXPECT_EQ(img.symbols["fb"], img.symbols["fc"]);
}

// Incremental updates keep the GOT and PLT at their sizes: the GOT words
// and PLT entries still used keep their slots and relocations, a new
// call takes the slot of one no longer made, and one more call than the
// table holds stops the update.
TEST_F(Tilegx, IncrementalUpdate)
{
  for (const Variant& v : {variants[0], variants[3]})
    {
      SCOPED_TRACE(v.name);
      const int w = v.size / 8;
      this->library(v, "libt.so");
      // f3 is in the base's dynamic symbols through a GOT word.
      this->obj("m.o", v,
		"section .text progbits flags=ax align=8 hex=" + bundle(v, 0)
		+ bundle(v, 0) + bundle(v, 0) + bundle(v, 0) + "\n"
		"symbol _start section=.text bind=global\n"
		"symbol f bind=global\nsymbol f3 bind=global\n"
		"symbol d bind=global\nsymbol tv bind=global type=tls\n"
		"reloc .text 0 f 22\nreloc .text 8 d 64\n"
		"reloc .text 16 tv 92\nreloc .text 24 f3 64\n");
      auto a = [&](const std::string& calls) {
	std::string d = "section .text progbits flags=ax align=8 hex="
			+ bundle(v, 0) + bundle(v, 0) + "\n"
			"symbol a section=.text bind=global\n";
	int off = 0;
	for (const char* f : {"f2", "f3"})
	  if (calls.find(f) != std::string::npos)
	    {
	      d += std::string("symbol ") + f + " bind=global\nreloc .text "
		   + std::to_string(off) + " " + f + " 22\n";
	      off += 8;
	    }
	this->obj("a.o", v, d);
      };
      const std::vector<std::string> args = {"-o", "p", "a.o", "m.o",
					     "libt.so"};
      a("f2");
      std::vector<std::string> full = args;
      full.insert(full.begin(), "--incremental-full");
      this->link(full);
      Host_image base(this->path("p"));
      // Words 0, d, f3 and tv; entries f2 and f.
      EXPECT_EQ(4u * w, base.sections[".got"].size);
      EXPECT_EQ(120u, base.sections[".plt"].size);
      uint64_t f2_word = 0;
      for (const Rela& r : relocs(base, ".rela.plt"))
	if (r.type == R_JMP_SLOT && f2_word == 0)
	  f2_word = r.offset;

      std::vector<std::string> update = args;
      update.insert(update.begin(), "--incremental");
      a("f3");
      this->link(update);
      Host_image img(this->path("p"));
      for (const char* name : {".got", ".got.plt", ".plt"})
	EXPECT_EQ(base.sections[name].size, img.sections[name].size)
	  << name;
      EXPECT_EQ(base.sections[".plt"].addr, img.sections[".plt"].addr);
      std::vector<Rela> plt = relocs(img, ".rela.plt");
      ASSERT_EQ(2u, plt.size());
      // The kept entry first, then the new one in the freed word.
      EXPECT_EQ(f2_word + w, plt[0].offset);
      EXPECT_EQ(f2_word, plt[1].offset);
      // The new entry is the first slot, its call reaches it.
      const uint64_t as = img.symbols["a"];
      const uint64_t pa = img.sections[".plt"].addr;
      EXPECT_EQ(((pa + 40 - as) >> 3) & 0x7ffffff,
		(bundle_at(img, as) >> 31) & 0x7ffffff);
      std::vector<Rela> dyn = relocs(img, ".rela.dyn");
      EXPECT_EQ(2, count_type(dyn, R_GLOB_DAT));
      EXPECT_EQ(1, count_type(dyn, v.size == 64 ? R_TPOFF64 : R_TPOFF32));
      const std::string updated = korvo::testing::read_file(this->path("p"));

      // Two calls where one slot is free.
      a("f2 f3");
      Result r = this->run(update);
      EXPECT_EQ(2, r.status);
      EXPECT_NE(std::string::npos,
		r.err.find("out of patch space (PLT); relink with "
			   "--incremental-full")) << r.err;
      EXPECT_TRUE(updated == korvo::testing::read_file(this->path("p")));
    }
}

// An update re-creates the dynamic relocations of the GOT words it keeps:
// GLOB_DAT for an IFUNC the output defines, the thread-local pair at
// words 4 and 5 naming its symbol, and a local pair's module word only.
TEST_F(Tilegx, IncrementalUpdateKeepsGotRelocations)
{
  for (const Variant& v : {variants[0], variants[3]})
    {
      SCOPED_TRACE(v.name);
      const int w = v.size / 8;
      const bool b64 = v.size == 64;
      this->library(v, "libt.so");
      // Words 0 .dynamic, 1 ifn, 2 d, 3 f3, 4 and 5 tv, 6 and 7 lt.
      this->obj("m.o", v,
		"section .text progbits flags=ax align=8 hex=" + bundle(v, 0)
		+ bundle(v, 0) + bundle(v, 0) + bundle(v, 0) + bundle(v, 0)
		+ "\n"
		"section .tdata progbits flags=waT align=8 "
		"hex=0000000000000000\n"
		"symbol lt section=.tdata value=4 type=tls bind=local\n"
		"symbol ifn section=.text value=8 type=10 bind=global\n"
		"symbol d bind=global\nsymbol f3 bind=global\n"
		"symbol tv bind=global type=tls\n"
		"reloc .text 0 ifn 64\nreloc .text 8 d 64\n"
		"reloc .text 16 f3 64\nreloc .text 24 tv 78\n"
		"reloc .text 32 lt 78\n");
      // Word 8 in the base only.
      auto a = [&](const std::string& refs) {
	this->obj("a.o", v,
		  "section .text progbits flags=ax align=8 hex=" + bundle(v, 0)
		  + "\nsymbol a section=.text bind=global\n" + refs);
      };
      a("symbol f2 bind=global\nreloc .text 0 f2 64\n");
      const std::vector<std::string> args = {"-shared", "-o", "l.so", "m.o",
					     "a.o", "libt.so"};
      std::vector<std::string> full = args;
      full.insert(full.begin(), "--incremental-full");
      this->link(full);
      a("");
      std::vector<std::string> update = args;
      update.insert(update.begin(), "--incremental");
      this->link(update);

      Host_image img(this->path("l.so"));
      const Host_section got = img.sections[".got"];
      // Updated in place: the GOT keeps its size; lt's offset stays.
      EXPECT_EQ(9u * w, got.size);
      EXPECT_EQ(4u, word_at(img, got.addr + 7 * w));
      const Host_section dynsym = img.sections[".dynsym"];
      auto name = [&](uint32_t sym) {
	const uint64_t at = dynsym.offset + sym * (b64 ? 24 : 16);
	return std::string(img.data.c_str() + img.sections[".dynstr"].offset
			   + img.get(at, 4));
      };
      std::map<uint64_t, std::pair<uint32_t, std::string>> words;
      for (const Rela& r : relocs(img, ".rela.dyn"))
	{
	  EXPECT_EQ(0, r.addend);
	  words[(r.offset - got.addr) / w] = {r.type, name(r.sym)};
	}
      const std::map<uint64_t, std::pair<uint32_t, std::string>> want = {
	{1, {R_GLOB_DAT, "ifn"}},
	{2, {R_GLOB_DAT, "d"}},
	{3, {R_GLOB_DAT, "f3"}},
	{4, {b64 ? R_DTPMOD64 : R_DTPMOD32, "tv"}},
	{5, {b64 ? R_DTPOFF64 : R_DTPOFF32, "tv"}},
	{6, {b64 ? R_DTPMOD64 : R_DTPMOD32, ""}},
      };
      EXPECT_EQ(want, words);
    }
}

// An update of a shared object keeps GOT word 0 at .dynamic, the local
// word's RELATIVE and the thread-local pair naming its symbol.
TEST_F(Tilegx, IncrementalUpdateOfSharedObject)
{
  const Variant& v = variants[1];
  this->library(v, "libt.so");
  this->obj("m.o", v,
	    "section .text progbits flags=ax align=8 hex=" + bundle(v, 0)
	    + bundle(v, 0) + bundle(v, 0) + bundle(v, 0) + "\n"
	    "section .data progbits flags=wa align=8 hex=0000000000000000\n"
	    "symbol loc section=.data value=4 bind=local\n"
	    "symbol m section=.text bind=global\n"
	    "symbol f bind=global\nsymbol f3 bind=global\n"
	    "symbol tv bind=global type=tls\n"
	    "reloc .text 0 f 22\nreloc .text 8 loc 64\n"
	    "reloc .text 16 tv 78\nreloc .text 24 f3 64\n");
  auto a = [&](const char* f) {
    this->obj("a.o", v,
	      "section .text progbits flags=ax align=8 hex=" + bundle(v, 0)
	      + "\nsymbol a section=.text bind=global\n"
	      "symbol " + f + " bind=global\nreloc .text 0 " + f + " 22\n");
  };
  a("f2");
  this->link({"--incremental-full", "-shared", "-o", "l.so", "a.o", "m.o",
	      "libt.so"});
  Host_image base(this->path("l.so"));
  a("f3");
  this->link({"--incremental", "-shared", "-o", "l.so", "a.o", "m.o",
	      "libt.so"});
  Host_image img(this->path("l.so"));
  for (const char* name : {".got", ".got.plt", ".plt"})
    EXPECT_EQ(base.sections[name].size, img.sections[name].size) << name;
  const Host_section got = img.sections[".got"];
  EXPECT_EQ(img.sections[".dynamic"].addr, word_at(img, got.addr));
  std::vector<Rela> dyn = relocs(img, ".rela.dyn");
  EXPECT_EQ(1, count_type(dyn, R_RELATIVE));
  EXPECT_EQ(1, count_type(dyn, R_DTPMOD32));
  EXPECT_EQ(1, count_type(dyn, R_DTPOFF32));
  uint64_t mod = 0, off = 0;
  for (const Rela& r : dyn)
    if (r.type == R_DTPMOD32 || r.type == R_DTPOFF32)
      {
	EXPECT_NE(0u, r.sym);
	(r.type == R_DTPMOD32 ? mod : off) = r.offset;
      }
  EXPECT_EQ(mod + 4, off);
  EXPECT_TRUE(mod > got.addr && off < got.addr + got.size);
  EXPECT_EQ(2u, relocs(img, ".rela.plt").size());
}

} // End anonymous namespace.
