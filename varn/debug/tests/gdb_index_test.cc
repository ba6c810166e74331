// The .gdb_index section: the debugger reads what --gdb-index writes for
// host C and C++ programs; a reader of our own checks its layout for
// programs (which still run) and for hand-made units; table tests cover
// the hash, the growth of the symbol table, the indexes of type units and
// the attributes of CU vector entries.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "dwarf_bytes.h"
#include "elf_sections.h"
#include "dwarf_reader.h"
#include "elf-builder.h"
#include "gdb-index.h"
#include "korvo-run.h"
#include "link_helpers.h"

namespace
{

using korvo::testing::run_program;
using Result = korvo::testing::run_result_t;
using varn_test::Dwarf_bytes;
using varn_test::elf_sections;
using varn_test::le32;
using varn_test::le64;

// What a reader of the index sees.
struct Index_view
{
  // Empty means well formed. Errors that would make further reading impossible return at once with
  // a partly filled view; the others are noted here while reading goes on, so a later one replaces
  // an earlier one.
  std::string error;
  uint32_t version = 0;
  std::vector<std::pair<uint64_t, uint64_t> > cus;
  // Each entry holds three 64-bit words in file order: the unit's offset, the offset given for its
  // type, and the type's signature.
  std::vector<std::vector<uint64_t> > tus;
  // An address area entry takes 20 bytes in the file, two 64-bit addresses and a 32-bit unit
  // number. The unit number counts compilation units first and type units after them, and high is
  // exclusive.
  struct Range
  {
    uint64_t low, high;
    uint32_t unit;
  };
  std::vector<Range> ranges;
  // Counted in slots of 8 bytes, not in bytes. Zero is valid and means that the index has no
  // names.
  size_t capacity = 0;
  // Each name's unit indexes, and the kind and static bits of each entry
  // (bits 28 to 31).
  std::map<std::string, std::vector<uint32_t> > symbols;
  // Runs parallel to symbols: for a given name, element k here belongs to the unit at element k
  // there.
  std::map<std::string, std::vector<uint32_t> > attributes;
  // The slot each name's own probe sequence reaches.
  std::map<std::string, bool> found_by_hash;
};

// Written apart from the linker's own hash, so that the reader does not depend on the code it
// checks. Arithmetic wraps modulo 2^32: "a" gives 97 - 113 = -16, kept as 0xfffffff0. Letters are
// lowered first, so names that differ only in case share a hash.
uint32_t
index_hash(const std::string& name)
{
  uint32_t h = 0;
  // Taking each byte as unsigned matters because tolower is undefined for negative values other
  // than EOF, which a signed char above 127 would give.
  for (unsigned char c : name)
    h = h * 67 + tolower(c) - 113;
  return h;
}

// Parses the whole section in file order: header, unit lists, address area, symbol slots with
// their names and vectors, and last a lookup of each name by its hash. Callers check that error is
// empty before they rely on the other fields.
Index_view
read_index(const std::string& b)
{
  Index_view v;
  // The header is six 32-bit words: the version and five area offsets.
  if (b.size() < 24)
    {
      v.error = "short header";
      return v;
    }
  v.version = le32(b, 0);
  uint32_t cu = le32(b, 4), tu = le32(b, 8), addr = le32(b, 12);
  uint32_t sym = le32(b, 16), pool = le32(b, 20);
  // Neighbouring offsets may be equal, which means an empty area. The ascending order also keeps
  // the unsigned subtractions below from wrapping to huge sizes.
  if (cu != 24 || tu < cu || addr < tu || sym < addr || pool < sym
      || pool > b.size())
    {
      v.error = "offsets out of order";
      return v;
    }
  // Each area must hold a whole number of entries, or the loops below would read the last one
  // across the start of the next area.
  if ((tu - cu) % 16 || (addr - tu) % 24 || (sym - addr) % 20
      || (pool - sym) % 8)
    {
      v.error = "area sizes";
      return v;
    }
  for (uint32_t o = cu; o < tu; o += 16)
    v.cus.push_back({le64(b, o), le64(b, o + 8)});
  for (uint32_t o = tu; o < addr; o += 24)
    v.tus.push_back({le64(b, o), le64(b, o + 8), le64(b, o + 16)});
  // One past the highest valid unit number, used for both ranges and vector entries. With two
  // compilation units and one type unit, numbers 0 to 2 are good.
  size_t units = v.cus.size() + v.tus.size();
  for (uint32_t o = addr; o < sym; o += 20)
    {
      Index_view::Range r = {le64(b, o), le64(b, o + 8), le32(b, o + 16)};
      if (r.unit >= units)
	v.error = "range of no unit";
      v.ranges.push_back(r);
    }
  v.capacity = (pool - sym) / 8;
  // The test clears the lowest set bit: 1024 & 1023 is 0, while 768 & 767 is 512. Zero capacity is
  // let through on purpose, since an index without names has no table.
  if (v.capacity != 0 && (v.capacity & (v.capacity - 1)) != 0)
    v.error = "capacity not a power of two";
  // Keeps the name found in each slot for the probing at the end; an empty string marks a free
  // slot.
  std::vector<std::string> slot_names(v.capacity);
  for (size_t i = 0; i < v.capacity; ++i)
    {
      // Both words are offsets from the start of the pool, first the name's and then the vector's.
      // A slot is free only if both are zero, as one of them alone may be a real offset.
      uint32_t name = le32(b, sym + 8 * i), vec = le32(b, sym + 8 * i + 4);
      if (name == 0 && vec == 0)
	continue;
      if (pool + name >= b.size() || pool + vec + 4 > b.size())
	{
	  v.error = "slot outside the pool";
	  return v;
	}
      size_t end = b.find('\0', pool + name);
      if (end == std::string::npos)
	{
	  v.error = "unterminated name";
	  return v;
	}
      std::string n = b.substr(pool + name, end - pool - name);
      uint32_t count = le32(b, pool + vec);
      // The 4ULL makes the product 64 bits wide; in 32 bits a count of 0x40000000 would wrap to a
      // size of zero and pass.
      if (pool + vec + 4 + 4ULL * count > b.size())
	{
	  v.error = "vector outside the pool";
	  return v;
	}
      std::vector<uint32_t> indexes, attributes;
      for (uint32_t k = 0; k < count; ++k)
	{
	  // The low 24 bits are the unit number, bits 24 to 27 must be zero and the top four hold kind
	  // and static bit. So 0x90000002 splits into unit 2 and attributes 9.
	  uint32_t entry = le32(b, pool + vec + 4 + 4 * k);
	  indexes.push_back(entry & 0xffffff);
	  attributes.push_back(entry >> 28);
	  if (indexes.back() >= units)
	    v.error = "symbol of no unit";
	  if ((entry >> 24 & 15) != 0)
	    v.error = "reserved bits set";
	}
      // A name must own a single slot with all its units in one vector, since a lookup stops at
      // the first match.
      if (v.symbols.count(n))
	v.error = "name twice: " + n;
      v.symbols[n] = indexes;
      v.attributes[n] = attributes;
      slot_names[i] = n;
    }
  // This needs a second pass, because a probe sequence may cross slots that the first pass had not
  // yet read.
  for (auto& s : v.symbols)
    {
      uint32_t h = index_hash(s.first);
      size_t mask = v.capacity - 1;
      // The step is forced to be odd, so in a table with a power of two slots the sequence visits
      // every slot before it repeats. For "a" in 1024 slots the start is 1008 and the step 752 | 1
      // = 753.
      size_t i = h & mask, step = ((h * 17) & mask) | 1;
      while (!slot_names[i].empty() && slot_names[i] != s.first)
	i = (i + step) & mask;
      // False means the sequence met a free slot first: the name is in the table, but a debugger
      // looking it up by hash would miss it.
      v.found_by_hash[s.first] = slot_names[i] == s.first;
    }
  return v;
}

// The units of an output .debug_info or .debug_types: (offset, length).
std::vector<std::pair<uint64_t, uint64_t> >
units_of(const std::string& s)
{
  std::vector<std::pair<uint64_t, uint64_t> > out;
  // Stops when fewer than four bytes are left, too few for another length field.
  for (size_t off = 0; off + 4 <= s.size();)
    {
      // The stored length does not count its own four bytes, while the index lists the full size.
      // A stored 0x1c is a unit of 0x20 bytes.
      uint64_t len = le32(s, off) + 4ULL;
      out.push_back({off, len});
      off += len;
    }
  return out;
}

// Needs no C library: it writes and exits through x86-64 Linux system calls. The exit code checks
// the arithmetic: c.g() is 6, so t.get() is 6, c.f() is 4, and 6 + 4 - 10 + 1 - 1 = 0.
const char* const program_source =
  "namespace ns {\n"
  "  enum E { e1, e2 };\n"
  "  struct C {\n"
  "    int v;\n"
  "    int f() const { return v + 1; }\n"
  "    int g();\n"
  "  };\n"
  "  int C::g() { return v * 2; }\n"
  "  int counter = 3;\n"
  "}\n"
  "struct Top { int x; int get(); };\n"
  "int Top::get() { return x; }\n"
  "static void out(const char* s, long n)\n"
  "{\n"
  "  long r;\n"
  "  __asm__ volatile(\"syscall\" : \"=a\"(r) : \"a\"(1L), \"D\"(1L),\n"
  "                   \"S\"(s), \"d\"(n) : \"rcx\", \"r11\", \"memory\");\n"
  "}\n"
  "extern \"C\" void _start(void)\n"
  "{\n"
  "  ns::C c = {ns::counter};\n"
  "  Top t = {c.g()};\n"
  "  out(\"ok\\n\", 3);\n"
  "  long code = t.get() + c.f() - 10 + ns::e2 - 1;\n"
  "  __asm__ volatile(\"syscall\" : : \"a\"(60L), \"D\"(code)\n"
  "                   : \"rcx\", \"r11\", \"memory\");\n"
  "  for (;;) ;\n"
  "}\n";

// Reopens ns, so that the name "ns" belongs to both units, and adds names that only the second
// unit has. The first program refers to none of them.
const char* const second_source =
  "namespace ns { int counter2 = 1; int helper(int x) { return x; } }\n";

// Kinds and static bits of CU vector entries.
const uint32_t type_global = 1;
// The static bit is the highest of the four, worth 8: 8 + 1 for a static type here, 8 + 3 for a
// static function below.
const uint32_t type_static = 9;
const uint32_t variable_global = 2;
const uint32_t function_global = 3;
const uint32_t function_static = 11;

class Gdb_index_link : public ::testing::Test
{
 protected:
  // Returns the object's name without the directory, as the tests hand it on to varn(). A failed
  // compilation is recorded as a test failure but does not stop the caller.
  std::string
  compile(const std::string& name, const std::string& source,
	  const std::vector<std::string>& flags)
  {
    std::string src = this->dir_.write(name + ".cc", source);
    // The programs bring their own _start and link against nothing, so options that would call for
    // runtime support are turned off.
    std::vector<std::string> args = {
      "-c", "-O0", "-ffreestanding", "-fno-pic", "-fno-exceptions",
      "-fno-rtti", "-fno-asynchronous-unwind-tables", "-fno-stack-protector"};
    // The flags have to come before the source file, since -x applies only to files that follow
    // it.
    args.insert(args.end(), flags.begin(), flags.end());
    args.push_back(src);
    args.push_back("-o");
    args.push_back(this->dir_.file(name + ".o"));
    Result r = run_program("/usr/bin/g++", args);
    EXPECT_EQ(0, r.status) << r.err;
    return name + ".o";
  }

  Result
  varn(const std::vector<std::string>& args)
  {
    return varn_test::run_varn(this->dir_, args);
  }

  // The test framework builds a new fixture for each test, so tests do not share files; cases
  // within one test reuse names and overwrite the files of the case before.
  korvo::testing::TempDir dir_{"varn-gdb-index"};
};

struct Link_case
{
  const char* label;
  std::vector<std::string> flags;
  // This and the next member only choose the expected results; what the compiler does is set by
  // flags alone.
  bool type_units;
  // Set where names are expected to come from the pubnames sets. It stays false for
  // -ggnu-pubnames, where the test expects both units to be walked.
  bool pubnames;
};

// --gdb-index on g++ -gdwarf-4 programs (plain, with pubnames, with type
// units): the program runs; the units, ranges and names read back.
TEST_F(Gdb_index_link, HostPrograms)
{
  const Link_case cases[] = {
    {"plain", {"-gdwarf-4"}, false, false},
    {"pubnames", {"-gdwarf-4", "-gpubnames"}, false, true},
    {"gnu-pubnames", {"-gdwarf-4", "-ggnu-pubnames"}, false, false},
    {"types", {"-gdwarf-4", "-fdebug-types-section"}, true, false},
    {"types-pubnames", {"-gdwarf-4", "-gpubnames", "-fdebug-types-section"},
     true, true},
  };
  for (const Link_case& c : cases)
    {
      SCOPED_TRACE(c.label);
      std::string a = this->compile("p", program_source, c.flags);
      std::string b = this->compile("q", second_source, c.flags);
      // The order of the objects fixes the unit numbers tested below: the first program is unit 0
      // and the second unit 1.
      Result r = this->varn({"--gdb-index", "--stats", "-o", "p", a, b});
      ASSERT_EQ(0, r.status) << r.err;
      EXPECT_EQ(std::string::npos, r.err.find("warning")) << r.err;
      EXPECT_NE(std::string::npos, r.err.find("varn: DWARF CUs: 2\n"))
	<< r.err;
      // Units with pubnames sets are not walked, nor are type units
      // whose names came with their compilation unit's sets.
      EXPECT_NE(std::string::npos,
		r.err.find(c.pubnames
			   ? "varn: DWARF CUs without pubnames/pubtypes: 0\n"
			   : "varn: DWARF CUs without pubnames/pubtypes: 2\n"))
	<< r.err;
      // The 3 are the types that the first program defines, ns::E, ns::C and Top; the second
      // source defines none.
      if (c.type_units)
	EXPECT_NE(std::string::npos,
		  r.err.find(c.pubnames
			     ? "TUs without pubnames/pubtypes: 0\n"
			     : "TUs without pubnames/pubtypes: 3\n"))
	  << r.err;
      // Shows that writing the index did not disturb the program itself.
      Result run = run_program(this->dir_.file("p"), {});
      EXPECT_EQ(0, run.status);
      EXPECT_EQ("ok\n", run.out);

      std::map<std::string, uint64_t> addrs;
      auto sections = elf_sections(this->dir_.file("p"), &addrs);
      ASSERT_TRUE(sections.count(".gdb_index"));
      Index_view v = read_index(sections[".gdb_index"]);
      ASSERT_EQ("", v.error);
      EXPECT_EQ(7u, v.version);
      // The list must match the output's own .debug_info unit for unit, in both offset and length,
      // which also fixes the order.
      EXPECT_EQ(units_of(sections[".debug_info"]), v.cus);
      if (c.type_units)
	{
	  ASSERT_TRUE(sections.count(".debug_types"));
	  auto tus = units_of(sections[".debug_types"]);
	  ASSERT_EQ(tus.size(), v.tus.size());
	  // Only the offsets are compared here, as units_of() does not read the type offset or
	  // signature from the unit header.
	  for (size_t i = 0; i < tus.size(); ++i)
	    EXPECT_EQ(tus[i].first, v.tus[i][0]);
	}
      else
	EXPECT_TRUE(v.tus.empty());

      // The address area covers all of .text, first unit first.
      uint64_t text = addrs[".text"];
      bool covered = false;
      // The upper bound is exclusive, so a range that merely ends at the start of .text does not
      // count.
      for (const Index_view::Range& range : v.ranges)
	if (range.low <= text && text < range.high && range.unit == 0)
	  covered = true;
      EXPECT_TRUE(covered);

      const char* const names[] = {"ns", "ns::E", "ns::e1", "ns::e2",
				   "ns::C", "ns::counter", "Top", "_start",
				   "int", "ns::counter2"};
      for (const char* n : names)
	{
	  // Presence comes first: operator[] on the maps would quietly add an empty entry for a
	  // missing name, and taking its first element would then be undefined.
	  ASSERT_TRUE(v.symbols.count(n)) << n;
	  EXPECT_TRUE(v.found_by_hash[n]) << n;
	}
      // With type units the class is defined in one, numbered after the
      // two compilation units.
      if (c.type_units && !c.pubnames)
	EXPECT_LE(2u, v.symbols["ns::C"][0]);
      else
	EXPECT_EQ(std::vector<uint32_t>{0}, v.symbols["ns::C"]);
      EXPECT_EQ(std::vector<uint32_t>{1}, v.symbols["ns::counter2"]);
      // Both units define something in ns.
      const std::vector<uint32_t>& in_ns = v.symbols["ns"];
      // Searched for rather than compared as a whole, because type units that open ns may add
      // indexes of their own to the vector.
      EXPECT_NE(in_ns.end(), std::find(in_ns.begin(), in_ns.end(), 0u));
      EXPECT_NE(in_ns.end(), std::find(in_ns.begin(), in_ns.end(), 1u));
      if (!c.pubnames)
	{
	  EXPECT_TRUE(v.symbols.count("ns::C::g"));
	  EXPECT_TRUE(v.symbols.count("Top::get"));
	}

      // Kinds and linkage as the DIEs give them (a member function takes
      // its linkage from its declaration); pubnames sets do not say.
      const std::pair<const char*, uint32_t> kinds[] = {
	{"ns", type_global}, {"ns::C", type_global}, {"ns::E", type_global},
	{"int", type_static}, {"ns::counter", variable_global},
	{"ns::e1", variable_global}, {"_start", function_global},
	{"Top::get", function_global}, {"out", function_static},
      };
      // Entries taken from the sets must carry zero attributes, for every name in the table and
      // not just the listed ones.
      if (c.pubnames)
	for (const auto& a : v.attributes)
	  for (uint32_t x : a.second)
	    EXPECT_EQ(0u, x) << a.first;
      else
	for (const auto& k : kinds)
	  {
	    ASSERT_TRUE(v.attributes.count(k.first)) << k.first;
	    // A name can have several entries, as "ns" has one from each unit, and all of them must
	    // agree on the kind.
	    for (uint32_t x : v.attributes[k.first])
	      EXPECT_EQ(k.second, x) << k.first;
	  }
    }
}

// The debugger takes the index (it skips one of an older version with a
// warning) and finds through it, each query in a fresh session, the
// names of every unit: C++ and C types, variables of either linkage, a
// function inlined everywhere, and a function of the second object.
TEST_F(Gdb_index_link, DebuggerReadsTheIndex)
{
  const char* const gdb = "/usr/bin/gdb";
  // A host without the debugger skips the test instead of failing it.
  if (access(gdb, X_OK) != 0)
    GTEST_SKIP() << "no " << gdb;
  const char* const main_source =
    "namespace ns {\n"
    "  struct C { int v; int f() const { return v + 1; } int g(); };\n"
    "  int C::g() { return v * 2; }\n"
    "  int counter = 3;\n"
    "}\n"
    "struct Top { int x; int get(); };\n"
    "int Top::get() { return x; }\n"
    "static inline __attribute__((always_inline)) int twice(int x)\n"
    "{ return 2 * x; }\n"
    "extern \"C\" int c_fn(void);\n"
    "extern \"C\" void _start(void)\n"
    "{\n"
    "  ns::C c = {ns::counter};\n"
    "  Top t = {c.g()};\n"
    "  long code = t.get() + c.f() + twice(c_fn()) - 12;\n"
    "  __asm__ volatile(\"syscall\" : : \"a\"(60L), \"D\"(code)\n"
    "                   : \"rcx\", \"r11\", \"memory\");\n"
    "  for (;;) ;\n"
    "}\n";
  const std::string other_source = std::string(second_source)
    + "struct Only_in_q { int a; char b; };\n"
      "Only_in_q q_var = {1, 'x'};\n";
  // The variable is static and has no external symbol, so its value has to be found through the
  // debug information; its use in c_fn() keeps the compiler from dropping it.
  const char* const c_source =
    "struct c_point { int x, y; };\n"
    "static struct c_point origin = {1, 2};\n"
    "int c_fn(void) { return origin.x; }\n";
  // The first query shows that the debugger accepted the index. Without it the others would prove
  // little, since gdb can also find names by scanning the DWARF itself. Answers can start at $1
  // because each query has its own session.
  const struct
  {
    const char* query;
    const char* answer;
  } queries[] = {
    {"maint print objfiles", ".gdb_index: version 7"},
    {"ptype ns::C", "type = struct ns::C {"},
    {"ptype Only_in_q", "type = struct Only_in_q {"},
    {"ptype struct c_point", "type = struct c_point {"},
    {"print ns::counter2", "$1 = 1"},
    {"print q_var", "$1 = {a = 1, b = 120 'x'}"},
    {"print origin", "$1 = {x = 1, y = 2}"},
    {"break twice", "/p.cc, line 9."},
    {"info line ns::helper", "/q.cc\" starts at address"},
    {"info line Top::get", "/p.cc\" starts at address"},
  };
  const std::vector<std::string> variants[] = {
    {"-gdwarf-4"},
    {"-gdwarf-4", "-gpubnames"},
    {"-gdwarf-4", "-fdebug-types-section"},
  };
  for (const std::vector<std::string>& flags : variants)
    {
      SCOPED_TRACE(flags.back());
      std::string a = this->compile("p", main_source, flags);
      std::string b = this->compile("q", other_source, flags);
      // compile() names every source .cc, so the language has to be forced to get a C unit.
      std::vector<std::string> c_flags = {"-x", "c"};
      c_flags.insert(c_flags.end(), flags.begin(), flags.end());
      std::string c = this->compile("c", c_source, c_flags);
      Result r = this->varn({"--gdb-index", "-o", "p", a, b, c});
      ASSERT_EQ(0, r.status) << r.err;
      EXPECT_EQ(0, run_program(this->dir_.file("p"), {}).status);
      for (const auto& q : queries)
	{
	  // -nx keeps the user's init files from changing the output, and -batch makes gdb exit after
	  // the query.
	  Result g = run_program(gdb, {"-batch", "-nx", "-ex", q.query,
				       this->dir_.file("p")});
	  EXPECT_EQ(0, g.status) << q.query << "\n" << g.out << g.err;
	  EXPECT_NE(std::string::npos, g.out.find(q.answer))
	    << q.query << "\n" << g.out << g.err;
	  // Both streams are searched, because a rejected index shows up as a warning even when the
	  // answer is right.
	  EXPECT_EQ(std::string::npos, (g.out + g.err).find("warning"))
	    << q.query << "\n" << g.out << g.err;
	}
    }
}

// Code that --gc-sections removed or --icf folded has no range in the
// address area: every range lies in the output's .text, one for each
// function kept.
TEST_F(Gdb_index_link, RangesOfRemovedCodeLeftOut)
{
  // twin_a and twin_b have the same body and can be folded, and nothing calls unused_fn. The
  // result is 6 + 11 = 17 whether or not the twins share code.
  const char* const source =
    "int unused_fn(int x) { return x * 7 + 3; }\n"
    "int twin_a(int x) { return x * 5 + 1; }\n"
    "int twin_b(int x) { return x * 5 + 1; }\n"
    "extern \"C\" void _start(void)\n"
    "{\n"
    "  long code = twin_a(1) + twin_b(2);\n"
    "  __asm__ volatile(\"syscall\" : : \"a\"(60L), \"D\"(code)\n"
    "                   : \"rcx\", \"r11\", \"memory\");\n"
    "  for (;;) ;\n"
    "}\n";
  // Each function needs a section of its own, since the linker removes and folds whole sections.
  std::string o = this->compile("gc", source,
				{"-gdwarf-4", "-ffunction-sections"});
  const struct
  {
    std::vector<std::string> options;
    size_t functions;
  } cases[] = {
    {{}, 4},
    {{"--gc-sections"}, 3},
    {{"--icf=all"}, 3},
    {{"--gc-sections", "--icf=all"}, 2},
  };
  for (const auto& c : cases)
    {
      std::vector<std::string> args = {"--gdb-index", "-o", "gc", o};
      args.insert(args.end(), c.options.begin(), c.options.end());
      // The first case has no options, so its label is the object's name.
      SCOPED_TRACE(args.back());
      Result r = this->varn(args);
      ASSERT_EQ(0, r.status) << r.err;
      EXPECT_EQ(17, run_program(this->dir_.file("gc"), {}).status);
      std::map<std::string, uint64_t> addrs;
      auto sections = elf_sections(this->dir_.file("gc"), &addrs);
      ASSERT_TRUE(sections.count(".gdb_index"));
      Index_view v = read_index(sections[".gdb_index"]);
      ASSERT_EQ("", v.error);
      const uint64_t text = addrs[".text"];
      const uint64_t text_end = text + sections[".text"].size();
      // An equal count rules out leftover ranges for removed code as well as missing ranges for
      // kept code.
      EXPECT_EQ(c.functions, v.ranges.size());
      for (const Index_view::Range& range : v.ranges)
	{
	  EXPECT_LE(text, range.low);
	  // A range must not be empty, so one reduced to zero length instead of left out would fail
	  // here.
	  EXPECT_LT(range.low, range.high);
	  EXPECT_LE(range.high, text_end);
	}
    }
}

// DWARF 5 objects (the compiler's default) are skipped with one warning
// each; an index without their units would hide their debug information,
// so none is written, which one more warning says.  The link succeeds.
TEST_F(Gdb_index_link, SkippedUnitsLeaveNoIndex)
{
  std::string a = this->compile("p", program_source, {"-g", "-gdwarf-5"});
  std::string b4 = this->compile("q4", second_source, {"-gdwarf-4"});
  std::string b5 = this->compile("q5", "namespace ns { int counter3; }\n",
				 {"-gdwarf-5"});
  // A skipped unit alone, one beside a usable DWARF 4 unit, and two around such a unit. The usable
  // unit must not bring the index back.
  const std::vector<std::string> cases[] = {{a}, {a, b4}, {b4, a, b5}};
  for (const std::vector<std::string>& objs : cases)
    {
      SCOPED_TRACE(objs.size());
      std::vector<std::string> args = {"--gdb-index", "-o", "p"};
      args.insert(args.end(), objs.begin(), objs.end());
      Result r = this->varn(args);
      ASSERT_EQ(0, r.status) << r.err;
      EXPECT_NE(std::string::npos,
		r.err.find("p.o: .debug_info: DWARF version 5")) << r.err;
      // However many units are skipped, the missing index is reported once.
      EXPECT_EQ(1, varn_test::count_of(r.err, "no .gdb_index section"))
	<< r.err;
      // One warning for each DWARF 5 object plus the one about the index: 1 + 1 for the first two
      // cases, 2 + 1 for the third.
      EXPECT_EQ(objs.size() == 3 ? 3 : 2,
		varn_test::count_of(r.err, "warning")) << r.err;
      Result run = run_program(this->dir_.file("p"), {});
      EXPECT_EQ("ok\n", run.out);
      std::map<std::string, uint64_t> addrs;
      auto sections = elf_sections(this->dir_.file("p"), &addrs);
      EXPECT_EQ(0u, sections.count(".gdb_index"));
      // Only the index is dropped; the debug information itself still reaches the output.
      EXPECT_EQ(1u, sections.count(".debug_info"));
    }
}

// Hand-made units: a Fortran 90 unit (one warning, listed, no names), a
// class at the top whose member function's linkage name gives its
// scope, an enumerator of an enumeration in a namespace, and a top DIE
// that is no unit.
TEST_F(Gdb_index_link, HandMadeUnits)
{
  using namespace elfcpp;
  // Each abbreviation is a code, a tag, a flag for children, then attribute and form pairs closed
  // by two zeros. The codes 1 to 7 are what the DIEs below start with.
  Dwarf_bytes abbrev;
  abbrev.uleb(1).uleb(DW_TAG_compile_unit).u8(1)
    .uleb(DW_AT_name).uleb(DW_FORM_string)
    .uleb(DW_AT_language).uleb(DW_FORM_data1).uleb(0).uleb(0);
  abbrev.uleb(2).uleb(DW_TAG_structure_type).u8(1)
    .uleb(DW_AT_name).uleb(DW_FORM_string).uleb(0).uleb(0);
  abbrev.uleb(3).uleb(DW_TAG_subprogram).u8(0)
    .uleb(DW_AT_name).uleb(DW_FORM_string)
    .uleb(DW_AT_linkage_name).uleb(DW_FORM_string)
    .uleb(DW_AT_declaration).uleb(DW_FORM_flag_present).uleb(0).uleb(0);
  abbrev.uleb(4).uleb(DW_TAG_namespace).u8(1)
    .uleb(DW_AT_name).uleb(DW_FORM_string).uleb(0).uleb(0);
  abbrev.uleb(5).uleb(DW_TAG_enumeration_type).u8(1)
    .uleb(DW_AT_name).uleb(DW_FORM_string).uleb(0).uleb(0);
  abbrev.uleb(6).uleb(DW_TAG_enumerator).u8(0)
    .uleb(DW_AT_name).uleb(DW_FORM_string).uleb(0).uleb(0);
  abbrev.uleb(7).uleb(DW_TAG_variable).u8(0)
    .uleb(DW_AT_name).uleb(DW_FORM_string).uleb(0).uleb(0);
  // A zero code ends the whole table.
  abbrev.uleb(0);

  // Puts a DWARF 4 header before the DIEs: length, version, abbreviation offset 0 and address size
  // 8. The length counts the 2 + 4 + 1 header bytes after it and the DIEs, but not itself.
  auto unit = [](const Dwarf_bytes& dies) {
    Dwarf_bytes u;
    u.u32(2 + 4 + 1 + dies.size()).u16(4).u32(0).u8(8).append(dies);
    return u;
  };
  Dwarf_bytes fortran;
  fortran.uleb(1).str("f.f90").u8(DW_LANG_Fortran90)
    .uleb(7).str("fvar").uleb(0);
  Dwarf_bytes cxx;
  // Each zero closes one list of children: the one after the linkage name closes C, the pair after
  // "e" closes E and ns, and the last closes the unit. C thus lies outside ns in the tree, and
  // only the linkage name places it there.
  cxx.uleb(1).str("c.cc").u8(DW_LANG_C_plus_plus)
    .uleb(2).str("C").uleb(3).str("f").str("_ZN2ns1C1fEv").uleb(0)
    .uleb(4).str("ns").uleb(5).str("E").uleb(6).str("e").uleb(0).uleb(0)
    .uleb(0);
  // Abbreviation 7 has no children, so no closing zero follows.
  Dwarf_bytes not_unit;
  not_unit.uleb(7).str("stray");
  // The order makes the Fortran unit 0, the C++ unit 1 and the stray one 2, hence the index 1
  // expected below.
  Dwarf_bytes info = unit(fortran);
  info.append(unit(cxx)).append(unit(not_unit));

  // The code is a two-byte jump to itself, enough to give _start a place; this output is only
  // read, not run.
  std::string desc =
    "section .text progbits flags=ax hex=ebfe\n"
    "section .debug_info progbits hex=" + info.hex() + "\n"
    "section .debug_abbrev progbits hex=" + abbrev.hex() + "\n"
    "symbol _start bind=global type=func section=.text\n";
  ASSERT_TRUE(korvo_test::write_elf_object(this->dir_.file("h.o"), desc));
  Result r = this->varn({"--gdb-index", "-o", "h", "h.o"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(1, varn_test::count_of(r.err, "h.o: --gdb-index currently "
				   "supports only C and C++ languages"))
    << r.err;
  EXPECT_EQ(1, varn_test::count_of(r.err, "h.o: top level DIE is not "
				   "DW_TAG_compile_unit or DW_TAG_type_unit"))
    << r.err;
  Index_view v = read_index(elf_sections(this->dir_.file("h"))[".gdb_index"]);
  ASSERT_EQ("", v.error);
  // Units that give no names are still listed, which keeps the numbers of the units after them in
  // step with .debug_info.
  EXPECT_EQ(3u, v.cus.size());
  EXPECT_EQ(0u, v.symbols.count("fvar"));
  EXPECT_EQ(0u, v.symbols.count("stray"));
  EXPECT_EQ(std::vector<uint32_t>{1}, v.symbols["ns::C"]);
  // The class must appear under its qualified name alone, not also under the bare name of its DIE.
  EXPECT_EQ(0u, v.symbols.count("C"));
  EXPECT_EQ(std::vector<uint32_t>{1}, v.symbols["ns::E"]);
  // An enumerator of an unscoped enumeration belongs to the enclosing scope, so E does not become
  // part of its name.
  EXPECT_EQ(std::vector<uint32_t>{1}, v.symbols["ns::e"]);
  EXPECT_EQ(0u, v.symbols.count("ns::E::e"));
}

// ---------------------------------------------------------------------
// Tables.

std::string
contents_of(varn::Gdb_index& index)
{
  // Must come before data_size(), which sizes the buffer that the index is then written into.
  index.set_final_data_size();
  std::string b(index.data_size(), '\0');
  index.write_to_buffer(reinterpret_cast<unsigned char*>(&b[0]));
  return b;
}

TEST(Gdb_index_table, Hash)
{
  struct Case
  {
    const char* name;
    uint32_t hash;
  };
  // The expected values are spelled out rather than taken from index_hash(), so an error shared by
  // both hashes would still show. The cast wraps negative sums to 32 bits.
  const Case cases[] = {
    {"", 0},
    {"a", static_cast<uint32_t>('a' - 113)},
    {"ab", static_cast<uint32_t>(('a' - 113) * 67 + 'b' - 113)},
    {"AB", static_cast<uint32_t>(('a' - 113) * 67 + 'b' - 113)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.hash, varn::Gdb_index::hash_name(c.name)) << c.name;
}

// The symbol table grows from 0 to 1024 slots at the first name and
// doubles at the 769th; no name, no table.
TEST(Gdb_index_table, Growth)
{
  // 768 is three quarters of 1024, so the table doubles when one more distinct name would pass
  // that load. The lookups at the end matter because slots depend on the capacity: names placed
  // under a mask of 1023 must be reachable under 2047.
  IN_LINK(({}), {
    varn::Gdb_index empty(NULL);
    empty.add_comp_unit(0, 10);
    Index_view e = read_index(contents_of(empty));
    EXPECT_EQ("", e.error);
    EXPECT_EQ(0u, e.capacity);

    varn::Gdb_index index(NULL);
    index.add_comp_unit(0, 10);
    for (int i = 0; i < 768; ++i)
      index.add_symbol(0, ("n" + std::to_string(i)).c_str());
    EXPECT_EQ(1024u, index.symtab_capacity());
    index.add_symbol(0, "n768");
    EXPECT_EQ(2048u, index.symtab_capacity());
    Index_view v = read_index(contents_of(index));
    EXPECT_EQ("", v.error);
    EXPECT_EQ(769u, v.symbols.size());
    for (auto& f : v.found_by_hash)
      EXPECT_TRUE(f.second) << f.first;
  });
}

// A name of two units has both indexes once each, in the order met; type
// units follow the compilation units in vectors and in the address area.
TEST(Gdb_index_table, UnitIndexes)
{
  // A negative unit number stands for a type unit: with two compilation units, -1 comes out as
  // index 2. "T" is added by the type unit first, so its vector is 2, 1 and not sorted, while the
  // repeated "x" of unit 0 adds nothing.
  IN_LINK(({}), {
    varn::Gdb_index index(NULL);
    index.add_comp_unit(0, 0x20);
    index.add_comp_unit(0x20, 0x30);
    index.add_type_unit(0, 0x1d, 0x1122334455667788ULL);
    index.add_symbol(0, "x");
    index.add_symbol(0, "x");
    index.add_symbol(1, "x");
    index.add_symbol(-1, "T");
    index.add_symbol(1, "T");
    varn::Dwarf_range_list* list = new varn::Dwarf_range_list();
    list->add(0, 0x100, 0x180);
    index.add_address_range_list(NULL, -1, list);
    Index_view v = read_index(contents_of(index));
    ASSERT_EQ("", v.error);
    EXPECT_EQ((std::vector<std::pair<uint64_t, uint64_t> >{{0, 0x20},
							   {0x20, 0x30}}),
	      v.cus);
    ASSERT_EQ(1u, v.tus.size());
    EXPECT_EQ((std::vector<uint64_t>{0, 0x1d, 0x1122334455667788ULL}),
	      v.tus[0]);
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), v.symbols["x"]);
    EXPECT_EQ((std::vector<uint32_t>{2, 1}), v.symbols["T"]);
    ASSERT_EQ(1u, v.ranges.size());
    EXPECT_EQ(0x100u, v.ranges[0].low);
    EXPECT_EQ(0x180u, v.ranges[0].high);
    EXPECT_EQ(2u, v.ranges[0].unit);
  });
}

// Each entry holds its unit's index and the name's kind and static bit
// there; a unit has one entry for each pair of these it gives.
TEST(Gdb_index_table, EntryAttributes)
{
  // Unit 0 gives "s" three times but with two distinct attribute values, so it gets two entries;
  // units 1 and 2 add one each. A name added without attributes reads back as 0.
  IN_LINK(({}), {
    using varn::Gdb_index;
    Gdb_index index(NULL);
    index.add_comp_unit(0, 0x20);
    index.add_comp_unit(0x20, 0x20);
    index.add_type_unit(0, 0x1d, 1);
    const unsigned int fn
      = Gdb_index::symbol_attributes(Gdb_index::KIND_FUNCTION, false);
    const unsigned int static_type
      = Gdb_index::symbol_attributes(Gdb_index::KIND_TYPE, true);
    index.add_symbol(0, "s", fn);
    index.add_symbol(0, "s", static_type);
    index.add_symbol(0, "s", fn);
    index.add_symbol(1, "s", fn);
    index.add_symbol(-1, "s", static_type);
    index.add_symbol(1, "plain");
    std::string b = contents_of(index);
    Index_view v = read_index(b);
    ASSERT_EQ("", v.error);
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 1, 2}), v.symbols["s"]);
    EXPECT_EQ((std::vector<uint32_t>{function_global, type_static,
				      function_global, type_static}),
	      v.attributes["s"]);
    EXPECT_EQ(std::vector<uint32_t>{0}, v.attributes["plain"]);
    // The raw entry of the type unit: index 2, kind 1, static.
    const uint32_t tu_entry = 0x90000002;
    std::string raw(4, '\0');
    for (int i = 0; i < 4; ++i)
      raw[i] = static_cast<char>(tu_entry >> (8 * i));
    EXPECT_NE(std::string::npos, b.find(raw, le32(b, 20)));
  });
}

} // End anonymous namespace.
