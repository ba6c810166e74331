// The package tool end to end: split objects from gcc and from the test
// ELF builder, packages read back through libelf and as inputs again,
// executables' skeleton units, the command line and malformed inputs.

#include <gelf.h>
#include <libelf.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "elf-builder.h"
#include "korvo-run.h"

namespace
{

using korvo::testing::TempDir;
using korvo::testing::run_program;
using Result = korvo::testing::run_result_t;

// Starts the packaging program with run_program and checks its exit status, its messages and the
// bytes it writes. Small inputs are described with Dwo and Bytes and written by the ELF builder,
// while others are compiled or assembled during the test. read_elf copies a finished package into
// an Elf_read. index_of and parse_index then decode its unit indexes, whose section numbers lead
// back into the names and data vectors of that Elf_read. Section contents are kept as raw bytes,
// so the byte order has to be passed along, from Bytes::msb when writing to is_msb when reading.
std::string
dbgbundle()
{ return korvo::testing::bin_path("dbgbundle"); }

// The tests compare messages that begin with "dbgbundle: ", so the program is started under that
// argv0 whatever its path is. Tests that pass relative names or rely on the default output name
// must give cwd as well.
Result
run(const std::vector<std::string>& args, const std::string& cwd = "")
{
  korvo::testing::run_options_t opts;
  opts.cwd = cwd;
  opts.argv0 = "dbgbundle";
  return run_program(dbgbundle(), args, "", opts);
}

bool
exists(const std::string& path)
{
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Bytes in either byte order, as the hex the ELF builder takes.
struct Bytes
{
  // Applies to num alone. uleb output is the same in both byte orders, and b can also be appended
  // to directly for raw bytes.
  bool msb = false;
  std::string b;

  // Appends the low n bytes of v; higher bits are dropped without notice. For num(0x0102, 2) the
  // loop appends 02 01 when msb is false, and 01 02 when it is true, because byte i is then
  // shifted down by 8 * (n - 1 - i).
  void
  num(uint64_t v, int n)
  {
    for (int i = 0; i < n; ++i)
      b += static_cast<char>(msb ? (v >> (8 * (n - 1 - i))) & 0xff
			     : (v >> (8 * i)) & 0xff);
  }

  // Emits seven bits at a time, lowest first, with 0x80 set while more follow. The attribute
  // number 0x2131 gives 0x31 | 0x80 = 0xb1 and then 0x42, the same two bytes that the assembly in
  // MalformedInputs spells out.
  void
  uleb(uint64_t v)
  {
    // The test comes after the body so that 0 still produces one byte. The abbreviation tables
    // depend on that, since their terminators are written as uleb(0).
    do
      {
	unsigned char c = v & 0x7f;
	v >>= 7;
	b += static_cast<char>(v != 0 ? c | 0x80 : c);
      }
    while (v != 0);
  }

  std::string
  hex() const
  {
    static const char digits[] = "0123456789abcdef";
    std::string h;
    // The loop variable is unsigned because a plain char of 0x80 or more may be negative, and c >>
    // 4 would then index before the digits.
    for (unsigned char c : b)
      {
	h += digits[c >> 4];
	h += digits[c & 15];
      }
    return h;
  }
};

std::string
hex_of(const std::string& s)
{
  Bytes b;
  b.b = s;
  return b.hex();
}

// Abbreviations: 1 a compilation unit with a dwo_id (data8), 2 a type
// unit, 3 a compilation unit without a dwo_id.
std::string
abbrev_hex()
{
  // Each declaration is a code, a tag, a byte saying that there are no children, and attribute and
  // form pairs closed by the pair 0, 0. The single 0 at the end closes the whole table. Everything
  // is either one byte or a uleb, so the table needs no msb setting.
  Bytes a;
  a.uleb(1); a.uleb(0x11); a.b += '\0'; a.uleb(0x2131); a.uleb(0x07);
  a.uleb(0); a.uleb(0);
  a.uleb(2); a.uleb(0x41); a.b += '\0'; a.uleb(0); a.uleb(0);
  a.uleb(3); a.uleb(0x11); a.b += '\0'; a.uleb(0); a.uleb(0);
  a.uleb(0);
  return a.hex();
}

// A DWARF 4 compilation unit whose root DIE carries DWO_ID (none when
// WITH_ID is false).
std::string
cu_hex(bool msb, uint64_t dwo_id, bool with_id = true)
{
  Bytes u;
  u.msb = msb;
  // The length counts what follows the length field itself: version 2, abbreviation offset 4,
  // address size 1, abbreviation code 1 and, when present, the 8-byte id. That is 16 with an id
  // and 8 without. It must change together with the fields written below.
  u.num(with_id ? 2 + 4 + 1 + 1 + 8 : 2 + 4 + 1 + 1, 4);
  u.num(4, 2);
  // Offset 0 selects the table at the start of the abbreviation section, which is where abbrev_hex
  // puts its only table. The type units below rely on the same thing.
  u.num(0, 4);
  u.num(8, 1);
  if (with_id)
    {
      u.uleb(1);
      u.num(dwo_id, 8);
    }
  else
    u.uleb(3);
  return u.hex();
}

// Type units, one per signature, back to back.
std::string
types_hex(bool msb, const std::vector<uint64_t>& sigs)
{
  Bytes u;
  u.msb = msb;
  for (uint64_t sig : sigs)
    {
      // This comes to 20, again without the 4 bytes of the length field, so each unit takes 24
      // bytes and the next signature's unit starts right behind it.
      u.num(2 + 4 + 1 + 8 + 4 + 1, 4);
      u.num(4, 2);
      u.num(0, 4);
      u.num(8, 1);
      u.num(sig, 8);
      // The offset of the type's DIE from the start of the unit. The header is 4 + 2 + 4 + 1 + 8 +
      // 4 = 23 bytes long, so this points at the abbreviation code written next, the unit's only
      // DIE.
      u.num(23, 4);
      u.uleb(2);
    }
  return u.hex();
}

// A split object made by the ELF builder.
struct Dwo
{
  int elfclass = 64;
  bool msb = false;
  int machine = 62;
  bool cu = true;
  uint64_t dwo_id = 0x1111;
  bool with_id = true;
  // Holds its own terminators. Text with embedded zero bytes has to be built with an explicit
  // length, as in std::string("abc\0defgh\0", 10), or it would end at the first of them. When this
  // is left empty no string section is written, which lets extra supply one instead.
  std::string strings;		// .debug_str.dwo
  bool has_offsets = false;
  std::vector<uint32_t> offsets;	// .debug_str_offsets.dwo
  // One inner vector is one .debug_types.dwo section, and its elements are the signatures of the
  // units in it. {{a, b}} makes one section with two units, {{a}, {b}} makes two sections with one
  // unit each.
  std::vector<std::vector<uint64_t>> types;
  std::string extra;		// further builder lines

  // Produces the line-based text that the ELF builder reads. The section lines come out in a fixed
  // order, with extra last, so extra must consist of complete lines ending in a newline.
  std::string
  describe() const
  {
    std::string d = "class " + std::to_string(elfclass) + "\ndata "
      + (msb ? "msb" : "lsb") + "\nmachine " + std::to_string(machine)
      + "\nnosymtab\n";
    d += "section .debug_abbrev.dwo progbits hex=" + abbrev_hex() + "\n";
    if (cu)
      d += "section .debug_info.dwo progbits hex="
	+ cu_hex(msb, dwo_id, with_id) + "\n";
    for (const std::vector<uint64_t>& sigs : types)
      d += "section .debug_types.dwo progbits hex=" + types_hex(msb, sigs)
	+ "\n";
    if (!strings.empty())
      d += "section .debug_str.dwo progbits flags=MS hex=" + hex_of(strings)
	+ "\n";
    if (has_offsets)
      {
	Bytes o;
	o.msb = msb;
	for (uint32_t v : offsets)
	  o.num(v, 4);
	d += "section .debug_str_offsets.dwo progbits hex=" + o.hex() + "\n";
      }
    return d + extra;
  }

  // A failed build is recorded as a test failure but the path is still returned, so the call can
  // be used directly inside an argument list.
  std::string
  write(const TempDir& dir, const std::string& name) const
  {
    std::string path = dir.file(name);
    EXPECT_TRUE(korvo_test::write_elf_object(path, this->describe()));
    return path;
  }
};

// A package or object read back through libelf.
struct Elf_read
{
  // ehdr, shnum, shstrndx and shdr0 may be used only when this is true; ehdr and shdr0 are not
  // even initialized otherwise. The three vectors are then filled in step, so one section index is
  // valid for all of them.
  bool ok = false;
  GElf_Ehdr ehdr;
  size_t shnum = 0;
  size_t shstrndx = 0;
  GElf_Shdr shdr0;
  std::vector<std::string> names;	// by section index
  std::vector<GElf_Shdr> shdrs;
  std::vector<std::string> data;

  // Returns the first section of that name, or -1. Packages repeat names such as .debug_info.dwo,
  // so a particular unit's section has to be reached through its index list instead.
  int
  find(const std::string& name) const
  {
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name)
	return static_cast<int>(i);
    return -1;
  }

  int
  count(const std::string& name) const
  {
    int n = 0;
    for (const std::string& s : names)
      n += s == name;
    return n;
  }
};

Elf_read
read_elf(const std::string& path)
{
  Elf_read r;
  // libelf requires this call before elf_begin.
  elf_version(EV_CURRENT);
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0)
    return r;
  Elf* elf = elf_begin(fd, ELF_C_READ, NULL);
  // elf_getshdrnum and elf_getshdrstrndx return the real values even when the ELF header holds
  // only the escape values 0 and SHN_XINDEX. ExtendedSectionNumbering needs that to walk its
  // sections at all.
  if (elf != NULL && gelf_getehdr(elf, &r.ehdr) != NULL
      && elf_getshdrnum(elf, &r.shnum) == 0
      && elf_getshdrstrndx(elf, &r.shstrndx) == 0)
    {
      r.ok = true;
      for (size_t i = 0; i < r.shnum; ++i)
	{
	  Elf_Scn* scn = elf_getscn(elf, i);
	  GElf_Shdr sh;
	  gelf_getshdr(scn, &sh);
	  if (i == 0)
	    r.shdr0 = sh;
	  const char* n = elf_strptr(elf, r.shstrndx, sh.sh_name);
	  // A name that can't be read is stored as an empty string rather than left out, because a
	  // missing element would shift the later names against their section indexes.
	  r.names.push_back(n != NULL ? n : "");
	  r.shdrs.push_back(sh);
	  // elf_rawdata gives the bytes as they lie in the file, without conversion to the host's byte
	  // order; get and parse_index do the decoding. The contents are copied into strings, since
	  // d_buf belongs to the handle that elf_end releases.
	  Elf_Data* d = i == 0 ? NULL : elf_rawdata(scn, NULL);
	  r.data.push_back(d != NULL && d->d_buf != NULL
			   ? std::string(static_cast<const char*>(d->d_buf),
					 d->d_size)
			   : std::string());
	}
    }
  if (elf != NULL)
    elf_end(elf);
  close(fd);
  return r;
}

// Reads n bytes, at most 8, as an unsigned number. at() throws when the read leaves the section,
// so a truncated index makes the test fail instead of reading stray memory. The widening to 64
// bits comes before the shift, which can be as large as 56.
uint64_t
get(const std::string& s, size_t off, int n, bool msb)
{
  uint64_t v = 0;
  for (int i = 0; i < n; ++i)
    {
      uint64_t byte = static_cast<unsigned char>(s.at(off + i));
      v |= msb ? byte << (8 * (n - 1 - i)) : byte << (8 * i);
    }
  return v;
}

// A unit index section decoded.
struct Index
{
  uint32_t version = 0, used = 0, slots = 0;
  // One element per slot, in slot order and with 0 for a free slot, so that a test can check where
  // probing placed a signature. sets holds just the occupied ones.
  std::vector<uint64_t> sigs;
  std::map<uint64_t, std::vector<uint32_t>> sets;	// signature -> list
};

Index
parse_index(const std::string& s, bool msb)
{
  Index x;
  x.version = get(s, 0, 4, msb);
  x.used = get(s, 8, 4, msb);
  x.slots = get(s, 12, 4, msb);
  // The layout is a 16-byte header, 8 bytes of signature per slot, 4 bytes of list position per
  // slot, and then the pool of lists. With 16 slots the pool starts at 16 + 12 * 16 = 208. The
  // header word at offset 4 is not decoded.
  size_t pool = 16 + 12 * static_cast<size_t>(x.slots);
  EXPECT_EQ(0u, (s.size() - pool) % 4);
  for (uint32_t i = 0; i < x.slots; ++i)
    {
      uint64_t sig = get(s, 16 + 8 * i, 8, msb);
      x.sigs.push_back(sig);
      // A signature of 0 marks a free slot, whose position word means nothing. This is also why
      // the program has to refuse units whose id or signature is 0.
      if (sig == 0)
	continue;
      uint32_t pos = get(s, 16 + 8 * x.slots + 4 * i, 4, msb);
      std::vector<uint32_t>& list = x.sets[sig];
      // Positions count 4-byte words from the start of the pool, and a list of section indexes
      // runs up to a 0 word. Position 5 therefore begins at byte pool + 20. A list without its 0
      // ends in the exception thrown by get.
      for (size_t p = pool + 4 * pos; ; p += 4)
	{
	  uint32_t v = get(s, p, 4, msb);
	  if (v == 0)
	    break;
	  list.push_back(v);
	}
    }
  return x;
}

bool
is_msb(const Elf_read& r)
{ return r.ehdr.e_ident[EI_DATA] == ELFDATA2MSB; }

// When the section is missing, or read_elf failed and left no names, this records a failure and
// returns an empty Index. Callers can therefore pass read_elf's result straight in, and is_msb is
// not reached with an unset header.
Index
index_of(const Elf_read& r, const char* name)
{
  int i = r.find(name);
  EXPECT_GE(i, 0) << name;
  return i < 0 ? Index() : parse_index(r.data[i], is_msb(r));
}

// The section names of a unit's list.
std::vector<std::string>
kinds(const Elf_read& r, const std::vector<uint32_t>& list)
{
  std::vector<std::string> k;
  for (uint32_t i : list)
    k.push_back(i < r.names.size() ? r.names[i] : "?");
  return k;
}

// gcc's split objects of three C++ sources sharing two types, with and
// without type units, and a 32-bit one.
class DbgbundleGcc : public ::testing::Test
{
 protected:
  // Runs once for the suite, so the tests share these compiled objects and must not change them.
  // Output goes to a separate directory in each test.
  static void
  SetUpTestSuite()
  {
    dir = new TempDir("dbgbundle-gcc");
    dir->write("shared.h",
	       "struct Point { int x, y; int sum() const { return x + y; } };\n"
	       "struct Box { Point lo, hi; };\n");
    for (const char* n : {"a", "b", "c"})
      dir->write(std::string(n) + ".cc",
		 std::string("#include \"shared.h\"\nint f_") + n
		 + "(Box b) { return b.lo.sum() + b.hi.sum(); }\n");
    compile("a.cc", "a.o", {});
    compile("b.cc", "b.o", {});
    compile("c.cc", "c.o", {});
    // The split object is named after the output file, so ta.o brings ta.dwo with it. The ta and
    // tb objects come from the same sources as a and b but keep Point and Box in type units of
    // their own.
    compile("a.cc", "ta.o", {"-fdebug-types-section"});
    compile("b.cc", "tb.o", {"-fdebug-types-section"});
    compile("c.cc", "m32.o", {"-m32", "-fdebug-types-section"});
  }

  static void
  TearDownTestSuite()
  {
    delete dir;
    dir = NULL;
  }

  static void
  compile(const std::string& src, const std::string& out,
	  const std::vector<std::string>& extra)
  {
    // DWARF 4 is requested explicitly because its type units live in .debug_types.dwo, the section
    // the tests count.
    std::vector<std::string> args = {"-gsplit-dwarf", "-gdwarf-4", "-O0",
				      "-c", src, "-o", out};
    args.insert(args.end(), extra.begin(), extra.end());
    korvo::testing::run_options_t opts;
    opts.cwd = dir->path();
    Result r = run_program("/usr/bin/g++", args, "", opts);
    ASSERT_EQ(0, r.status) << r.err;
  }

  static std::string
  path(const std::string& name)
  { return dir->file(name); }

  static TempDir* dir;
};

TempDir* DbgbundleGcc::dir;

TEST_F(DbgbundleGcc, ThreeObjectsAreIndexedInOrder)
{
  TempDir out;
  std::string pkg = out.file("p.dbgbundle");
  Result r = run({"-o", pkg, path("a.dwo"), path("b.dwo"), path("c.dwo")});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);

  Elf_read p = read_elf(pkg);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(ELFCLASS64, p.ehdr.e_ident[EI_CLASS]);
  EXPECT_EQ(ET_REL, p.ehdr.e_type);
  EXPECT_EQ(EM_X86_64, p.ehdr.e_machine);
  EXPECT_EQ(p.shnum, p.ehdr.e_shnum);
  EXPECT_EQ(p.shnum - 1, p.shstrndx);
  // The copied sections, then the strings, the indexes and the names.
  ASSERT_GE(p.names.size(), 5u);
  EXPECT_EQ(".shstrtab", p.names[p.shnum - 1]);
  EXPECT_EQ(".debug_tu_index", p.names[p.shnum - 2]);
  EXPECT_EQ(".debug_cu_index", p.names[p.shnum - 3]);
  EXPECT_EQ(".debug_str.dwo", p.names[p.shnum - 4]);
  EXPECT_EQ(3, p.count(".debug_info.dwo"));
  EXPECT_EQ(0u, p.shdrs[p.find(".debug_cu_index")].sh_offset % 8);
  EXPECT_EQ(8u, p.shdrs[p.find(".debug_cu_index")].sh_addralign);

  Index cu = index_of(p, ".debug_cu_index");
  EXPECT_EQ(1u, cu.version);
  EXPECT_EQ(3u, cu.used);
  EXPECT_EQ(16u, cu.slots);
  ASSERT_EQ(3u, cu.sets.size());
  // Collects the distinct contents reached through the index. Three of them at the end prove that
  // no two entries lead to the same unit.
  std::set<std::string> infos;
  for (const auto& set : cu.sets)
    {
      EXPECT_EQ((std::vector<std::string>{".debug_info.dwo",
	    ".debug_abbrev.dwo", ".debug_line.dwo",
	    ".debug_str_offsets.dwo"}),
		kinds(p, set.second));
      // The unit's own info section carries its dwo_id.
      const std::string& info = p.data[set.second[0]];
      // Takes the signature's 8 bytes as the host stores them, which matches this little-endian
      // package on a little-endian host.
      std::string id(reinterpret_cast<const char*>(&set.first), 8);
      EXPECT_NE(std::string::npos, info.find(id));
      infos.insert(info);
    }
  EXPECT_EQ(3u, infos.size());

  // An unused type-unit index is its 16-byte header.
  int tu = p.find(".debug_tu_index");
  EXPECT_EQ(std::string("\1\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16), p.data[tu]);

  // Strings are pooled: each appears once.
  const std::string& str = p.data[p.find(".debug_str.dwo")];
  // The terminator is part of the search. A mangled name such as _ZNK5Point3sumEv also contains
  // "Point", but there it is followed by 3 rather than by the end of the string.
  size_t first = str.find(std::string("Point") + '\0');
  ASSERT_NE(std::string::npos, first);
  EXPECT_EQ(std::string::npos,
	    str.find(std::string("Point") + '\0', first + 1));
}

TEST_F(DbgbundleGcc, SameObjectTwiceWarnsOnce)
{
  TempDir out;
  std::string pkg = out.file("dup.pkg");
  Result r = run({"-o", pkg, path("ta.dwo"), path("ta.dwo")});
  ASSERT_EQ(0, r.status) << r.err;
  Elf_read p = read_elf(pkg);
  ASSERT_TRUE(p.ok);
  Index cu = index_of(p, ".debug_cu_index");
  ASSERT_EQ(1u, cu.sets.size());
  char want[200];
  // The warning names the package being written, not the input that brought the second copy, and
  // prints the id without leading zeros.
  snprintf(want, sizeof want,
	   "dbgbundle: warning: %s: duplicate entry for CU (dwo_id 0x%llx)\n",
	   pkg.c_str(),
	   static_cast<unsigned long long>(cu.sets.begin()->first));
  EXPECT_EQ(want, r.err);
  // The second copy's unit sections are still copied; its type units
  // are skipped without a message.
  EXPECT_EQ(2, p.count(".debug_info.dwo"));
  Index tu = index_of(p, ".debug_tu_index");
  // Point and Box have a section each, so two sections here mean that the second object added
  // none; storing both copies would give four.
  EXPECT_EQ(2u, tu.used);
  EXPECT_EQ(2, p.count(".debug_types.dwo"));
}

TEST_F(DbgbundleGcc, SharedTypeUnitsAreStoredOnceAndReadBack)
{
  TempDir out;
  std::string pkg = out.file("t.pkg");
  // The first two objects share both type units, while a.dwo has none. It still adds a compilation
  // unit, which makes three units but only two types.
  Result r = run({"-o", pkg, path("ta.dwo"), path("tb.dwo"), path("a.dwo")});
  ASSERT_EQ(0, r.status) << r.err;
  Elf_read p = read_elf(pkg);
  ASSERT_TRUE(p.ok);
  Index cu = index_of(p, ".debug_cu_index");
  Index tu = index_of(p, ".debug_tu_index");
  EXPECT_EQ(3u, cu.used);
  EXPECT_EQ(2u, tu.used);		// Point and Box
  EXPECT_EQ(2, p.count(".debug_types.dwo"));
  for (const auto& set : tu.sets)
    {
      std::vector<std::string> k = kinds(p, set.second);
      ASSERT_GE(k.size(), 2u);
      EXPECT_EQ(".debug_types.dwo", k[0]);
      EXPECT_EQ(".debug_abbrev.dwo", k[1]);
    }

  // Read back as an input, the package keeps its signatures and lists
  // of the same kinds; its strings merge into the same table.
  std::string again = out.file("again.pkg");
  r = run({"-o", again, pkg});
  ASSERT_EQ(0, r.status) << r.err;
  Elf_read q = read_elf(again);
  ASSERT_TRUE(q.ok);
  Index cu2 = index_of(q, ".debug_cu_index");
  Index tu2 = index_of(q, ".debug_tu_index");
  ASSERT_EQ(cu.sets.size(), cu2.sets.size());
  ASSERT_EQ(tu.sets.size(), tu2.sets.size());
  for (const auto& set : cu.sets)
    {
      // Checked before the [] lookups below, which would otherwise quietly insert an empty list
      // for a missing signature and then index into it.
      ASSERT_EQ(1u, cu2.sets.count(set.first));
      EXPECT_EQ(kinds(p, set.second), kinds(q, cu2.sets[set.first]));
      EXPECT_EQ(p.data[set.second[0]], q.data[cu2.sets[set.first][0]]);
    }
  for (const auto& set : tu.sets)
    EXPECT_EQ(kinds(p, set.second), kinds(q, tu2.sets[set.first]));
  EXPECT_EQ(p.data[p.find(".debug_str.dwo")],
	    q.data[q.find(".debug_str.dwo")]);
  // The string-offset tables map to the same strings again.
  for (const auto& set : cu.sets)
    EXPECT_EQ(p.data[set.second.back()],
	      q.data[cu2.sets[set.first].back()]);
}

TEST_F(DbgbundleGcc, ThirtyTwoBitInputMakesAThirtyTwoBitPackage)
{
  TempDir out;
  std::string pkg = out.file("m32.pkg");
  // The first input sets the package's class and machine, and the 64-bit a.dwo that follows is
  // accepted without changing them. The sizes 52 and 40 below are those of the 32-bit ELF header
  // and section header.
  Result r = run({"-o", pkg, path("m32.dwo"), path("a.dwo")});
  ASSERT_EQ(0, r.status) << r.err;
  Elf_read p = read_elf(pkg);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(ELFCLASS32, p.ehdr.e_ident[EI_CLASS]);
  EXPECT_EQ(EM_386, p.ehdr.e_machine);
  EXPECT_EQ(52u, p.ehdr.e_ehsize);
  EXPECT_EQ(40u, p.ehdr.e_shentsize);
  EXPECT_EQ(0u, p.ehdr.e_shoff % 4);
  EXPECT_EQ(2u, index_of(p, ".debug_cu_index").used);
  EXPECT_EQ(2u, index_of(p, ".debug_tu_index").used);
}

TEST_F(DbgbundleGcc, DisplayedByBinview)
{
  std::string binview = korvo::testing::bin_path("binview");
  if (!exists(binview))
    GTEST_SKIP() << "binview is not built";
  TempDir out;
  std::string pkg = out.file("t.pkg");
  Result r = run({"-o", pkg, path("ta.dwo"), path("b.dwo")});
  ASSERT_EQ(0, r.status) << r.err;
  Index cu = index_of(read_elf(pkg), ".debug_cu_index");
  r = run_program(binview, {"--dwarf=info,cu_index", pkg});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  EXPECT_NE(std::string::npos, r.out.find("Number of used entries:  2"));
  EXPECT_NE(std::string::npos, r.out.find("DW_AT_GNU_dwo_id"));
  for (const auto& set : cu.sets)
    {
      // With or without leading zeros.
      char padded[40], plain[40];
      snprintf(padded, sizeof padded, "0x%016llx",
	       static_cast<unsigned long long>(set.first));
      // The trailing space keeps a short id from matching the beginning of a longer number.
      snprintf(plain, sizeof plain, "0x%llx ",
	       static_cast<unsigned long long>(set.first));
      EXPECT_TRUE(r.out.find(padded) != std::string::npos
		  || r.out.find(plain) != std::string::npos) << plain;
    }
  // Strings reached through the remapped offset tables.
  EXPECT_NE(std::string::npos, r.out.find("f_a"));
  EXPECT_NE(std::string::npos, r.out.find("_Z3f_b3Box"));
}

// The executables' skeleton units name the split objects.
TEST_F(DbgbundleGcc, ExecutableNamesItsSplitObjects)
{
  TempDir w;
  // This program is linked but not run. It supplies its own _start so that it can be linked with
  // -nostdlib, which leaves main.o and helper.o as the sources of skeleton units.
  w.write("main.c",
	  "int counter = 7;\n"
	  "void _start(void)\n"
	  "{\n"
	  "  __asm__ volatile(\"syscall\" : : \"a\"(60L),\n"
	  "                   \"D\"((long) counter - 7) : \"rcx\", \"r11\");\n"
	  "  for (;;) ;\n"
	  "}\n");
  w.write("helper.c", "struct S { int a; };\n"
	  "int helper(struct S* s) { return s->a; }\n");
  korvo::testing::run_options_t opts;
  opts.cwd = w.path();
  for (const char* src : {"main.c", "helper.c"})
    {
      Result c = run_program("/usr/bin/gcc",
			     {"-gsplit-dwarf", "-gdwarf-4", "-ffreestanding",
			      "-fno-pie", "-c", src}, "", opts);
      ASSERT_EQ(0, c.status) << c.err;
    }
  // One skeleton unit, linked by varn.
  Result l = run_program(korvo::testing::bin_path("varn"),
			 {"-o", "prog", "main.o"}, "", opts);
  ASSERT_EQ(0, l.status) << l.err;
  // With -v the split objects are listed on standard error, one per line in the order they are
  // read. Without -o the package takes the executable's name plus .dbgbundle.
  Result r = run({"-v", "-e", "prog"}, w.path());
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("main.dwo\n", r.err);
  Elf_read p = read_elf(w.file("prog.dbgbundle"));
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(1u, index_of(p, ".debug_cu_index").used);

  // Two skeleton units; -o and a file name after the executable's
  // objects.
  l = run_program("/usr/bin/gcc", {"-nostdlib", "-static", "-o", "prog2",
				   "main.o", "helper.o"}, "", opts);
  ASSERT_EQ(0, l.status) << l.err;
  // The executable's objects come first and then the file arguments, as the listing shows. An
  // explicit -o replaces the default name, hence the check that prog2.dbgbundle does not appear.
  r = run({"-v", "-o", "out.pkg", "-e", "prog2", path("a.dwo")}, w.path());
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("main.dwo\nhelper.dwo\n" + path("a.dwo") + "\n", r.err);
  EXPECT_FALSE(exists(w.file("prog2.dbgbundle")));
  EXPECT_EQ(3u, index_of(read_elf(w.file("out.pkg")),
			 ".debug_cu_index").used);

  // Its debug sections compressed (SHF_COMPRESSED) name the same.
  l = run_program("/usr/bin/gcc", {"-nostdlib", "-static", "-o", "prog3",
				   "main.o", "helper.o",
				   "-Wl,--compress-debug-sections=zlib"},
		  "", opts);
  ASSERT_EQ(0, l.status) << l.err;
  Elf_read exe = read_elf(w.file("prog3"));
  ASSERT_GE(exe.find(".debug_info"), 0);
  // Confirms that the linker really compressed the section. Without this the run below could pass
  // while exercising the same path as prog2.
  EXPECT_NE(0u, exe.shdrs[exe.find(".debug_info")].sh_flags & SHF_COMPRESSED);
  r = run({"-v", "-e", "prog3"}, w.path());
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("main.dwo\nhelper.dwo\n", r.err);

  // An executable without skeleton units names nothing: no package.
  l = run_program("/usr/bin/gcc", {"-nostdlib", "-static", "-g0", "-o",
				   "bare", "main.o", "-Wl,--strip-debug"},
		  "", opts);
  ASSERT_EQ(0, l.status) << l.err;
  r = run({"-e", "bare"}, w.path());
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.err.find("fatal error: no split-DWARF"));
  EXPECT_FALSE(exists(w.file("bare.dbgbundle")));
}

// A debugger finds the package of a program beside it under the name
// PROGRAM.dwp (not under the default name), once the split objects are
// gone.
TEST_F(DbgbundleGcc, DebuggerFindsThePackageNamedAfterTheProgram)
{
  if (!exists("/usr/bin/gdb"))
    GTEST_SKIP() << "no gdb";
  TempDir w;
  w.write("main.c", "struct point { int x; int y; };\n"
	  "int helper(struct point* p);\n"
	  "int main(void) { struct point p = { 1, 2 }; return helper(&p); }\n");
  w.write("helper.c", "struct point { int x; int y; };\n"
	  "int helper(struct point* p) { return p->x + p->y; }\n");
  korvo::testing::run_options_t opts;
  opts.cwd = w.path();
  Result c = run_program("/usr/bin/gcc",
			 {"-g", "-gdwarf-4", "-gsplit-dwarf", "-c", "main.c",
			  "helper.c"}, "", opts);
  ASSERT_EQ(0, c.status) << c.err;
  c = run_program("/usr/bin/gcc", {"-o", "prog", "main.o", "helper.o"}, "",
		  opts);
  ASSERT_EQ(0, c.status) << c.err;
  Result r = run({"-e", "prog"}, w.path());
  ASSERT_EQ(0, r.status) << r.err;
  r = run({"-e", "prog", "-o", "saved.dwp"}, w.path());
  ASSERT_EQ(0, r.status) << r.err;
  // With the split objects still in place the debugger could read them directly, and the result
  // would say nothing about the package.
  for (const char* dwo : {"main.dwo", "helper.dwo"})
    ASSERT_EQ(0, unlink(w.file(dwo).c_str()));
  // The order matters. The first pass runs while the package exists as prog.dbgbundle and
  // saved.dwp, names under which the debugger should not find it; the second renames saved.dwp to
  // prog.dwp. Comparing against named_dwp checks the absence of the type in one pass and its
  // presence in the other.
  for (bool named_dwp : {false, true})
    {
      SCOPED_TRACE(named_dwp ? "prog.dwp" : "prog.dbgbundle only");
      if (named_dwp)
	ASSERT_EQ(0, rename(w.file("saved.dwp").c_str(),
			    w.file("prog.dwp").c_str()));
      Result g = run_program("/usr/bin/gdb",
			     {"-batch", "-nx", "-ex", "ptype struct point",
			      "-ex", "info scope helper", "prog"}, "", opts);
      EXPECT_EQ(named_dwp,
		g.out.find("int x;\n    int y;\n") != std::string::npos)
	<< g.out << g.err;
      EXPECT_EQ(named_dwp,
		g.out.find("Symbol p is ") != std::string::npos)
	<< g.out << g.err;
    }
}

TEST(Dbgbundle, CommandLine)
{
  TempDir w;
  Dwo d;
  std::string a = d.write(w, "a.dwo");
  struct Case
  {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
    {{a}, 1, "", "dbgbundle: fatal error: no output file specified\n"},
    {{"-o", "x.pkg"}, 1, "",
     "dbgbundle: fatal error: no input files and no executable specified\n"},
    {{"--output=x.pkg"}, 1, "",
     "dbgbundle: fatal error: no input files and no executable specified\n"},
  };
  for (const Case& c : cases)
    {
      Result r = run(c.args, w.path());
      EXPECT_EQ(c.status, r.status) << c.args[0];
      EXPECT_EQ(c.out, r.out);
      EXPECT_EQ(c.err, r.err);
    }
  EXPECT_FALSE(exists(w.file("x.pkg")));

  Result h = run({"-h"});
  EXPECT_EQ(0, h.status);
  EXPECT_EQ("", h.err);
  EXPECT_EQ(0u, h.out.find("Usage: dbgbundle [options] [file...]\n"
			   "  -h, --help               Print this help message\n"
			   "  -e EXE, --exec EXE       Get list of dwo files "
			   "from EXE (defaults output to EXE.dbgbundle)\n"));
  EXPECT_NE(std::string::npos, h.out.find("\nReport bugs to "));
  Result help = run({"--help"});
  EXPECT_EQ(h.out, help.out);

  Result x = run({"-x"});
  EXPECT_EQ(1, x.status);
  EXPECT_EQ("", x.out);
  // A bad option prints the same usage text as -h, but on standard error and with status 1.
  EXPECT_NE(std::string::npos, x.err.find(h.out));

  Result v = run({"-V"});
  EXPECT_EQ(0, v.status);
  EXPECT_EQ(0u, v.out.find("Ostrel dbgbundle (Ostrel Objwerk) 2.24\n"));

  // A later -o replaces an earlier one; response files are expanded.
  w.write("args", "-o second.pkg a.dwo\n");
  Result rsp = run({"-o", "first.pkg", "@args"}, w.path());
  EXPECT_EQ(0, rsp.status) << rsp.err;
  EXPECT_FALSE(exists(w.file("first.pkg")));
  EXPECT_TRUE(read_elf(w.file("second.pkg")).ok);

  // A missing input stops the run after the input layer's error; the
  // half-written package is removed, and an old one stays as it was.
  Result m = run({"-o", "m.pkg", "a.dwo", "missing.dwo"}, w.path());
  EXPECT_EQ(1, m.status);
  EXPECT_NE(std::string::npos,
	    m.err.find("dbgbundle: error: cannot open missing.dwo: "));
  EXPECT_NE(std::string::npos,
	    m.err.find("dbgbundle: fatal error: missing.dwo: can't open\n"));
  EXPECT_FALSE(exists(w.file("m.pkg")));
  // The known contents show whether a failing run touched a package that was already there. The
  // same file is used again for the size-limit run below.
  w.write("m.pkg", "old package");
  m = run({"-o", "m.pkg", "a.dwo", "missing.dwo"}, w.path());
  EXPECT_EQ(1, m.status);
  EXPECT_EQ("old package", korvo::testing::read_file(w.file("m.pkg")));

  // Under a file-size limit the write fails with a message naming the
  // cause, never by a signal, and the old package stays whole.
  {
    std::string many = "-o m.pkg";
    for (int i = 0; i < 200; ++i)
      {
	Dwo s;
	// Distinct ids keep the 200 objects from being reported as duplicates.
	s.dwo_id = 0x20000 + i;
	many += " " + s.write(w, "s" + std::to_string(i) + ".dwo");
      }
    w.write("many", many + "\n");
    korvo::testing::run_options_t opts;
    opts.cwd = w.path();
    opts.argv0 = "dbgbundle";
    // The package cannot fit. It holds 200 .debug_info.dwo sections, and their 64-byte section
    // headers alone take 12,800 bytes.
    opts.file_size_limit = 4096;
    Result f = run_program(dbgbundle(), {"@many"}, "", opts);
    EXPECT_EQ(1, f.status) << f.err;
    EXPECT_NE(std::string::npos, f.err.find("dbgbundle: fatal error: m.pkg: "))
      << f.err;
    EXPECT_NE(std::string::npos, f.err.find(": File too large\n")) << f.err;
    EXPECT_EQ("old package", korvo::testing::read_file(w.file("m.pkg")));
    // Without the limit the package replaces the old file.
    Result ok = run({"@many"}, w.path());
    EXPECT_EQ(0, ok.status) << ok.err;
    EXPECT_TRUE(read_elf(w.file("m.pkg")).ok);
  }

  // Write failures are fatal.
  Result full = run({"-o", "/dev/full", a});
  EXPECT_EQ(1, full.status);
  EXPECT_EQ(0u, full.err.find("dbgbundle: fatal error: /dev/full: error "
			      "writing "));
  EXPECT_NE(std::string::npos, full.err.find(": No space left on device\n"))
    << full.err;
  Result dir = run({"-o", w.file("none/x.pkg"), a});
  EXPECT_EQ(1, dir.status);
  EXPECT_EQ("dbgbundle: fatal error: " + w.file("none/x.pkg")
	    + ": No such file or directory\n", dir.err);
}

// SIGINT, SIGTERM or SIGHUP during a run: dbgbundle dies by the signal,
// the old package stays as it was and no new file is left.
TEST(Dbgbundle, InterruptedRunLeavesTheOldPackage)
{
  TempDir w;
  // Enough inputs to keep it busy for a while.
  std::string many = "-o p.dwp";
  for (int i = 0; i < 6000; ++i)
    {
      Dwo s;
      s.dwo_id = 0x40000 + i;
      // A different string and an offset table in each input give the string merging some work
      // too, which lengthens the run.
      s.strings = "string " + std::to_string(i) + std::string(1, '\0');
      s.has_offsets = true;
      s.offsets = {0};
      many += " " + s.write(w, "s" + std::to_string(i) + ".dwo");
    }
  w.write("many", many + "\n");
  for (int sig : {SIGINT, SIGTERM, SIGHUP})
    {
      SCOPED_TRACE(strsignal(sig));
      w.write("p.dwp", "old package");
      // Taken after p.dwp is rewritten, so the old package is counted and one more entry can only
      // be something the run created.
      const std::vector<std::string> before
	= korvo::testing::list_directory(w.path());
      korvo::testing::run_options_t opts;
      opts.cwd = w.path();
      opts.argv0 = "dbgbundle";
      opts.send_signal = sig;
      // Holds the signal back until a new file appears in the directory, which means that the
      // program has begun its output. A signal sent earlier would not show whether an unfinished
      // file is removed.
      opts.signal_when = [&] {
	return korvo::testing::list_directory(w.path()).size() > before.size();
      };
      Result r = run_program(dbgbundle(), {"@many"}, "", opts);
      // If the run had finished before the signal was sent, the checks below would prove nothing
      // about interruption.
      ASSERT_TRUE(r.signal_sent) << r.status << r.err;
      EXPECT_EQ(sig, r.signal) << r.err;
      EXPECT_EQ("old package", korvo::testing::read_file(w.file("p.dwp")));
      EXPECT_EQ(before, korvo::testing::list_directory(w.path()));
    }
}

// Strings of several inputs merge; offsets keep their distance into a
// string; an offset past the table is an error, never another string.
TEST(Dbgbundle, StringOffsetsAreRemapped)
{
  TempDir w;
  Dwo one;
  one.dwo_id = 0x101;
  one.strings = std::string("abc\0defgh\0", 10);
  one.has_offsets = true;
  one.offsets = {0, 4, 7};
  Dwo two;
  two.dwo_id = 0x202;
  two.strings = std::string("q\0defgh\0zz\0", 11);
  two.has_offsets = true;
  // In this input "q" is at 0, "defgh" at 2 and "zz" at 8, and offset 5 points three bytes into
  // "defgh".
  two.offsets = {2, 5, 0, 8};
  std::string pkg = w.file("s.pkg");
  Result r = run({"-o", pkg, one.write(w, "one.dwo"), two.write(w, "two.dwo")});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  Elf_read p = read_elf(pkg);
  ASSERT_TRUE(p.ok);
  // "defgh" is stored once, at 4 where the first input put it; "q" follows at 10 and "zz" at 12.
  // The second input's 2, 5, 0 and 8 therefore become 4, 4 + 3 = 7, 10 and 12.
  EXPECT_EQ(std::string("abc\0defgh\0q\0zz\0", 15),
	    p.data[p.find(".debug_str.dwo")]);
  Index cu = index_of(p, ".debug_cu_index");
  ASSERT_EQ(2u, cu.sets.size());
  auto offsets = [&](uint64_t id) {
    const std::string& s = p.data[cu.sets[id].back()];
    std::vector<uint32_t> v;
    for (size_t i = 0; i < s.size(); i += 4)
      v.push_back(get(s, i, 4, false));
    return v;
  };
  EXPECT_EQ((std::vector<uint32_t>{0, 4, 7}), offsets(0x101));
  EXPECT_EQ((std::vector<uint32_t>{4, 7, 10, 12}), offsets(0x202));

  Dwo bad;
  bad.dwo_id = 0x303;
  bad.strings = std::string("abc\0", 4);
  bad.has_offsets = true;
  // The string section is 4 bytes long, so 4 is the first invalid offset. The 2 behind it is valid
  // and points at "c".
  bad.offsets = {0, 4, 2};
  // The run fails, so it writes no package: an old one stays as it was.
  std::string bad_pkg = w.file("bad.pkg");
  // The first pass must come before any bad.pkg exists, and the second puts an old one there. The
  // cast gives both list elements the type const char*, which the loop needs to deduce its list.
  for (const char* old : {static_cast<const char*>(NULL), "old package"})
    {
      if (old != NULL)
	w.write("bad.pkg", old);
      r = run({"-o", bad_pkg, one.write(w, "one.dwo"),
	       bad.write(w, "bad.dwo")});
      EXPECT_EQ(1, r.status);
      EXPECT_EQ("dbgbundle: error: " + w.file("bad.dwo")
		+ ": string offset 4 is at or past the end of its string "
		"section (4 bytes)\n", r.err);
      if (old != NULL)
	EXPECT_EQ(old, korvo::testing::read_file(bad_pkg));
      else
	EXPECT_FALSE(exists(bad_pkg));
    }
  // An exact listing also catches a temporary file left behind by the failed runs. The bad.pkg in
  // it is the old file from the second pass.
  EXPECT_EQ((std::vector<std::string>{"bad.dwo", "bad.pkg", "one.dwo",
				      "s.pkg", "two.dwo"}),
	    korvo::testing::list_directory(w.path()));
}

// Compressed input sections, in the ".zdebug" form and with
// SHF_COMPRESSED, are stored inflated under the ".debug_" name.
TEST(Dbgbundle, CompressedInputsAreInflated)
{
  TempDir w;
  Bytes offs;
  for (uint32_t v : {0u, 4u, 6u})
    offs.num(v, 4);
  std::string strings("abc\0defgh\0", 10);
  auto deflate = [](const std::string& s) {
    // compressBound gives a size that is large enough for the result. compress then stores the
    // real length in n, and the string is cut to it.
    uLongf n = compressBound(s.size());
    std::string out(n, '\0');
    compress(reinterpret_cast<Bytef*>(&out[0]), &n,
	     reinterpret_cast<const Bytef*>(s.data()), s.size());
    out.resize(n);
    return out;
  };
  Bytes zlib_header;
  zlib_header.b = "ZLIB";
  // The size in a .zdebug header is big-endian whatever the byte order of the object, while the
  // compression header built below follows the object and stays little-endian.
  zlib_header.msb = true;
  zlib_header.num(offs.b.size(), 8);
  Bytes chdr;			// ELFCOMPRESS_ZLIB, size, alignment 1
  chdr.num(1, 4);
  chdr.num(0, 4);
  chdr.num(strings.size(), 8);
  chdr.num(1, 8);

  // The members strings and has_offsets stay at their defaults, so describe does not add
  // uncompressed sections beside the two given in extra.
  Dwo d;
  d.extra = "section .zdebug_str_offsets.dwo progbits hex="
    + zlib_header.hex() + hex_of(deflate(offs.b)) + "\n"
    + "section .debug_str.dwo progbits flags=C hex=" + chdr.hex()
    + hex_of(deflate(strings)) + "\n";
  std::string pkg = w.file("z.pkg");
  Result r = run({"-o", pkg, d.write(w, "z.dwo")});
  ASSERT_EQ(0, r.status) << r.err;
  Elf_read p = read_elf(pkg);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(-1, p.find(".zdebug_str_offsets.dwo"));
  EXPECT_EQ(strings, p.data[p.find(".debug_str.dwo")]);
  // The section was marked as compressed on input. A flag left set would make readers take the
  // inflated bytes for a compression header.
  EXPECT_EQ(0u, p.shdrs[p.find(".debug_str.dwo")].sh_flags);
  Index cu = index_of(p, ".debug_cu_index");
  std::vector<std::string> k = kinds(p, cu.sets[0x1111]);
  EXPECT_EQ(".debug_str_offsets.dwo", k.back());
  // The offsets come out unchanged because this single string table keeps its layout: "defgh"
  // stays at 4, and 6 still points two bytes into it.
  EXPECT_EQ(offs.b, p.data[cu.sets[0x1111].back()]);

  // A ".zdebug" section without a valid header cannot be inflated.
  Dwo broken;
  // The magic is wrong in its last letter. The digits after it are an 8-byte size of 4 and two
  // bytes of data.
  broken.extra = "section .zdebug_str_offsets.dwo progbits hex="
    + hex_of("ZLIX") + "00000000000000040000\n";
  r = run({"-o", w.file("broken.pkg"), broken.write(w, "broken.dwo")});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos,
	    r.err.find("could not decompress section "
		       ".zdebug_str_offsets.dwo"));
}

// Type units: several in one section each get their own entry over that
// section; a signature of 0 is refused (failing the run); a shared unit
// is stored once.
TEST(Dbgbundle, TypeUnitsOfOneSection)
{
  TempDir w;
  Dwo one;
  one.types = {{0xaaaa, 0xbbbb, 0xcccc}};
  Dwo two;
  two.dwo_id = 0x2222;
  two.types = {{0xbbbb}, {0xdddd}};
  std::string pkg = w.file("t.pkg");
  Result r = run({"-o", pkg, one.write(w, "one.dwo"), two.write(w, "two.dwo")});
  ASSERT_EQ(0, r.status) << r.err;
  Elf_read p = read_elf(pkg);
  ASSERT_TRUE(p.ok);
  Index tu = index_of(p, ".debug_tu_index");
  ASSERT_EQ(4u, tu.used);
  // Equal lists mean the same section numbers: the three units lie in one section, so their
  // entries all point at it.
  EXPECT_EQ(tu.sets[0xaaaa], tu.sets[0xbbbb]);
  EXPECT_EQ(tu.sets[0xaaaa], tu.sets[0xcccc]);
  EXPECT_NE(tu.sets[0xaaaa], tu.sets[0xdddd]);
  // One section comes from the first input and one, with 0xdddd, from the second. The second
  // input's section for 0xbbbb is not copied, because that signature is already in the index.
  EXPECT_EQ(2, p.count(".debug_types.dwo"));

  Dwo zero;
  // The valid unit behind the refused one does not rescue the run, and neither does the valid
  // second input in the compilation-unit case below.
  zero.types = {{0, 0x5555}};
  std::string zpkg = w.file("z.pkg");
  r = run({"-o", zpkg, zero.write(w, "zero.dwo")});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos,
	    r.err.find(": type unit has signature 0, which cannot be "
		       "indexed"));
  // A run with errors writes no package.
  EXPECT_FALSE(exists(zpkg));

  Dwo zero_cu;
  zero_cu.dwo_id = 0;
  r = run({"-o", w.file("zc.pkg"), zero_cu.write(w, "zc.dwo"),
	   one.write(w, "one.dwo")});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos,
	    r.err.find(": compilation unit has dwo_id 0, which cannot be "
		       "indexed"));
  EXPECT_FALSE(exists(w.file("zc.pkg")));
}

// Index growth and probing, seen in the written index.
TEST(Dbgbundle, IndexGrowsAfterTenSets)
{
  TempDir w;
  std::vector<std::string> args = {"-o", w.file("g.pkg")};
  for (int i = 1; i <= 11; ++i)
    {
      Dwo d;
      // In a table of 16 slots the low four bits give slot 5 for each of these ids, so every
      // insertion after the first collides. The upper half, which is i, sets the step of the
      // probe.
      d.dwo_id = 0x100000000ULL * i + 5;	// equal low bits
      args.push_back(d.write(w, "u" + std::to_string(i) + ".dwo"));
      // args holds exactly ten inputs at this point. The run after the loop writes the same g.pkg
      // again with eleven.
      if (i == 10)
	{
	  Result r = run(args);
	  ASSERT_EQ(0, r.status) << r.err;
	  Index x = index_of(read_elf(w.file("g.pkg")), ".debug_cu_index");
	  EXPECT_EQ(16u, x.slots);
	  EXPECT_EQ(10u, x.used);
	  // The first at slot 5, the second at 5 + (2 | 1).
	  EXPECT_EQ(0x100000005ULL, x.sigs[5]);
	  EXPECT_EQ(0x200000005ULL, x.sigs[8]);
	}
    }
  Result r = run(args);
  ASSERT_EQ(0, r.status) << r.err;
  Elf_read p = read_elf(w.file("g.pkg"));
  Index x = index_of(p, ".debug_cu_index");
  // Ten sets still fit in 16 slots and the eleventh doubles the table. The loop below makes sure
  // that each id was carried over into the larger one.
  EXPECT_EQ(32u, x.slots);
  EXPECT_EQ(11u, x.used);
  ASSERT_EQ(11u, x.sets.size());
  for (int i = 1; i <= 11; ++i)
    EXPECT_EQ(1u, x.sets.count(0x100000000ULL * i + 5)) << i;
  // Counted in 4-byte words: 4 for the header, 3 for each of 32 slots (two of signature, one of
  // position), and 3 for each list (info, abbreviations and the closing 0). That makes 4 * 133 =
  // 532 bytes.
  EXPECT_EQ(4u * (4 + 3 * 32 + 11 * 3),
	    p.data[p.find(".debug_cu_index")].size());
}

// Big-endian packages, from the builder in both classes and from our
// compiler for PowerPC; inputs of the other byte order are refused.
TEST(Dbgbundle, BigEndianPackages)
{
  TempDir w;
  for (int elfclass : {32, 64})
    {
      Dwo d;
      d.elfclass = elfclass;
      d.msb = true;
      d.machine = 43;
      // Its eight bytes all differ, so an id stored or read in the wrong order cannot compare
      // equal.
      d.dwo_id = 0x0102030405060708ULL;
      d.strings = std::string("abc\0de\0", 7);
      d.has_offsets = true;
      d.offsets = {4, 5};
      d.types = {{0x1122334455667788ULL}};
      std::string pkg = w.file("be.pkg");
      Result r = run({"-o", pkg, d.write(w, "be.dwo")});
      ASSERT_EQ(0, r.status) << r.err;
      Elf_read p = read_elf(pkg);
      ASSERT_TRUE(p.ok);
      EXPECT_EQ(ELFDATA2MSB, p.ehdr.e_ident[EI_DATA]);
      EXPECT_EQ(elfclass == 32 ? ELFCLASS32 : ELFCLASS64,
		p.ehdr.e_ident[EI_CLASS]);
      EXPECT_EQ(43, p.ehdr.e_machine);
      const std::string& cu = p.data[p.find(".debug_cu_index")];
      EXPECT_EQ(std::string("\0\0\0\1", 4), cu.substr(0, 4));
      Index x = index_of(p, ".debug_cu_index");
      ASSERT_EQ(1u, x.sets.count(0x0102030405060708ULL));
      EXPECT_EQ(1u, index_of(p, ".debug_tu_index").sets.count(
		  0x1122334455667788ULL));
      // As the only input, it keeps its string layout and the values stay 4 and 5. What the
      // comparison shows is that they are written back big-endian.
      const std::string& offs = p.data[x.sets.begin()->second.back()];
      EXPECT_EQ(std::string("\0\0\0\4\0\0\0\5", 8), offs);

      // A little-endian input cannot join it: the run stops naming it,
      // and leaves no unfinished package.
      Dwo le;
      std::string le_path = le.write(w, "le.dwo");
      std::string mixed = w.file("mixed.pkg");
      // The first input fixes the byte order of the package, so the message blames the second one.
      r = run({"-o", mixed, d.write(w, "be.dwo"), le_path});
      EXPECT_EQ(1, r.status);
      EXPECT_EQ("dbgbundle: fatal error: " + le_path
		+ ": input is little-endian, but the package " + mixed
		+ " is big-endian\n", r.err);
      EXPECT_FALSE(exists(mixed));
    }

  std::string clang = korvo::testing::bin_path("clang");
  // The skip comes after the loop, so the checks on builder-made objects have already run even
  // where clang is missing.
  if (!exists(clang))
    GTEST_SKIP() << "clang is not built";
  w.write("t.cc", "struct T { int a; long b; };\n"
	  "int g(T* t) { return t->a; }\n");
  korvo::testing::run_options_t opts;
  opts.cwd = w.path();
  Result c = run_program(clang, {"--target=powerpc-linux-gnu",
				 "-gsplit-dwarf", "-gdwarf-4",
				 "-fdebug-types-section", "-c", "t.cc"},
			 "", opts);
  ASSERT_EQ(0, c.status) << c.err;
  Result r = run({"-o", "ppc.pkg", "t.dwo"}, w.path());
  ASSERT_EQ(0, r.status) << r.err;
  Elf_read p = read_elf(w.file("ppc.pkg"));
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(EM_PPC, p.ehdr.e_machine);
  EXPECT_EQ(std::string("\0\0\0\1", 4),
	    p.data[p.find(".debug_cu_index")].substr(0, 4));
  EXPECT_EQ(1u, index_of(p, ".debug_cu_index").used);
}

// Extended section numbering: one input of more than 0xff00 type-unit
// sections.
TEST(Dbgbundle, ExtendedSectionNumbering)
{
  TempDir w;
  Dwo d;
  // 0xff00 is where ELF's reserved section numbers begin. From that many sections on, the header's
  // 16-bit fields can't hold the count, and section 0 carries it instead: the count in sh_size and
  // the name table's index in sh_link.
  const int n = 0xff00;
  for (int i = 0; i < n; ++i)
    d.types.push_back({0x1000000ULL + i});
  std::string pkg = w.file("big.pkg");
  Result r = run({"-o", pkg, d.write(w, "big.dwo")});
  ASSERT_EQ(0, r.status) << r.err;
  Elf_read p = read_elf(pkg);
  ASSERT_TRUE(p.ok);
  // types, abbrev, info, cu_index, tu_index, shstrtab and the null one.
  const size_t count = n + 6;
  EXPECT_EQ(0u, p.ehdr.e_shnum);
  EXPECT_EQ(SHN_XINDEX, p.ehdr.e_shstrndx);
  EXPECT_EQ(count, p.shdr0.sh_size);
  EXPECT_EQ(count - 1, p.shdr0.sh_link);
  EXPECT_EQ(count, p.shnum);
  EXPECT_EQ(".shstrtab", p.names[count - 1]);
  EXPECT_EQ(static_cast<uint32_t>(n),
	    index_of(p, ".debug_tu_index").used);
}

// Malformed inputs from assembly: each stops the run with its message.
TEST(Dbgbundle, MalformedInputs)
{
  TempDir w;
  // The same declarations 1 and 3 that abbrev_hex writes, without the type unit. The "noid" case
  // uses code 3, which has no id attribute.
  const std::string abbrev =
    "  .section .debug_abbrev.dwo,\"e\",@progbits\n"
    "  .byte 1, 0x11, 0, 0xb1, 0x42, 7, 0, 0, 3, 0x11, 0, 0, 0, 0\n";
  const std::string cu =
    "  .section .debug_info.dwo,\"e\",@progbits\n"
    "  .long 16\n  .short 4\n  .long 0\n  .byte 8, 1\n  .quad 0x77\n";
  // The index cases write header words by hand: version, 0, used, slots. In "poolpastend" the
  // section ends after 16 + 12 = 28 bytes, so position 0 is already outside the pool. The
  // assembler creates .text, .data and .bss as sections 1 to 3, so "nondebug" lists .text as 1,
  // and "noinfo" lists .debug_ranges.dwo as 4.
  struct Case
  {
    const char* name;
    std::string text;
    std::string message;
  } cases[] = {
    {"noid",
     abbrev + "  .section .debug_info.dwo,\"e\",@progbits\n"
     "  .long 8\n  .short 4\n  .long 0\n  .byte 8, 3\n",
     ": .debug_info.dwo section does not have DW_AT_GNU_dwo_id attribute"},
    {"noabbrev",
     "  .section .debug_info.dwo,\"e\",@progbits\n"
     "  .long 16\n  .short 4\n  .long 0\n  .byte 8, 1\n  .quad 0x77\n",
     ": .debug_info.dwo section does not have DW_AT_GNU_dwo_id attribute"},
    {"unterminated",
     abbrev + cu + "  .section .debug_str.dwo,\"e\",@progbits\n"
     "  .ascii \"abc\"\n",
     ": last entry in string section '.debug_str.dwo' is not null "
     "terminated"},
    {"oddoffsets",
     abbrev + cu + "  .section .debug_str_offsets.dwo,\"e\",@progbits\n"
     "  .byte 0, 0, 0, 0, 0, 0\n",
     ": .debug_str_offsets.dwo section size not a multiple of 4"},
    {"notypesig",
     abbrev + cu + "  .section .debug_types.dwo,\"e\",@progbits\n"
     "  .long 2\n  .short 4\n",
     ": .debug_types.dwo section does not have type signature"},
    {"version",
     "  .section .debug_cu_index,\"\",@progbits\n"
     "  .long 2, 0, 1, 1\n",
     ": .debug_cu_index has unsupported version number 2"},
    {"shortindex",
     "  .section .debug_tu_index,\"\",@progbits\n  .long 1, 0\n",
     ": .debug_tu_index is corrupt"},
    {"poolpastend",
     "  .section .debug_cu_index,\"\",@progbits\n"
     "  .long 1, 0, 1, 1\n  .quad 0x77\n  .long 0\n",
     ": .debug_cu_index is corrupt"},
    {"badshndx",
     "  .section .debug_cu_index,\"\",@progbits\n"
     "  .long 1, 0, 1, 1\n  .quad 0x77\n  .long 0\n  .long 999, 0\n",
     ": .debug_cu_index has bad shndx"},
    {"nondebug",
     "  .text\n  nop\n"
     "  .section .debug_cu_index,\"\",@progbits\n"
     "  .long 1, 0, 1, 1\n  .quad 0x77\n  .long 0\n  .long 1, 0\n",
     ": .debug_cu_index refers to non-debug section"},
    {"noinfo",
     "  .section .debug_ranges.dwo,\"\",@progbits\n  .quad 0\n"
     "  .section .debug_cu_index,\"\",@progbits\n"
     "  .long 1, 0, 1, 1\n  .quad 0x77\n  .long 0\n  .long 4, 0\n",
     ": no .debug_info.dwo section found"},
  };
  for (const Case& c : cases)
    {
      std::string s = w.write(std::string(c.name) + ".s", c.text);
      std::string o = w.file(std::string(c.name) + ".o");
      Result a = run_program("/usr/bin/gcc", {"-c", s, "-o", o});
      ASSERT_EQ(0, a.status) << c.name << a.err;
      Result r = run({"-o", w.file("m.pkg"), o});
      EXPECT_EQ(1, r.status) << c.name;
      // The last line is the fatal error (a corrupt unit is warned about
      // first).
      std::string fatal = "dbgbundle: fatal error: " + o + c.message + "\n";
      // Guards the subtraction below. With a shorter message it would wrap around, and substr
      // would throw instead of showing what was printed.
      ASSERT_GE(r.err.size(), fatal.size()) << c.name << r.err;
      EXPECT_EQ(fatal, r.err.substr(r.err.size() - fatal.size())) << c.name;
    }

  // Not ELF, and an ELF header of an unknown class.
  std::string text = w.write("text.dwo", "hello\n");
  Result r = run({"-o", w.file("m.pkg"), text});
  EXPECT_EQ("dbgbundle: fatal error: " + text + ": not an ELF object file\n",
	    r.err);
  // The third value after the magic bytes is the class, here 3. The zero padding brings the file
  // to 67 bytes, longer than a 64-byte ELF header, so it is refused for its class and not for
  // being cut short.
  std::string odd = w.write("odd.dwo", std::string("\177ELF\3\1\1", 7)
			    + std::string(60, '\0'));
  r = run({"-o", w.file("m.pkg"), odd});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("dbgbundle: fatal error: " + odd + ": unsupported ELF class 3\n",
	    r.err);
  // A section beyond the end of the file.
  Dwo d;
  std::vector<uint8_t> bytes = korvo_test::build_elf_object(d.describe());
  // Cutting the object in half leaves its ELF header intact, but what the header describes no
  // longer fits in the file.
  bytes.resize(bytes.size() / 2);
  std::string cut = w.write("cut.dwo", std::string(bytes.begin(),
						   bytes.end()));
  r = run({"-o", w.file("m.pkg"), cut});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.err.find("the file may be corrupt"));
}

} // End anonymous namespace.
