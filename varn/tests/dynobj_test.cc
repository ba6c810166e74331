// Shared-object inputs: the host's C library, malformed libraries from
// the test ELF builder, sonames, and the dynamic hash functions.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dynobj.h"
#include "elf-builder.h"
#include "fileread.h"
#include "korvo-run.h"
#include "link_helpers.h"
#include "output-reloc.h"
#include "script.h"

using namespace varn;
using namespace varn_test;

namespace
{

const char* const host_libc = "/lib/x86_64-linux-gnu/libc.so.6";

// Little-endian hex of the 64-bit words WORDS.
std::string
hex64(const std::vector<uint64_t>& words)
{
  std::string s;
  char buf[3];
  for (uint64_t w : words)
    for (int i = 0; i < 8; ++i)
      {
	snprintf(buf, sizeof buf, "%02x",
		 static_cast<unsigned>((w >> (8 * i)) & 0xff));
	s += buf;
      }
  return s;
}

// Little-endian hex of 16-bit and 32-bit fields, in order.
std::string
hex_fields(const std::vector<std::pair<int, uint32_t> >& fields)
{
  std::string s;
  char buf[3];
  for (const std::pair<int, uint32_t>& f : fields)
    for (int i = 0; i < f.first; ++i)
      {
	snprintf(buf, sizeof buf, "%02x",
		 static_cast<unsigned>((f.second >> (8 * i)) & 0xff));
	s += buf;
      }
  return s;
}

// A 64-bit symbol record: name offset, info, section index.
std::string
sym64(uint32_t name, unsigned info, unsigned shndx)
{
  return (hex_fields({{4, name}, {1, info}, {1, 0}, {2, shndx}})
	  + hex64({0x10, 0}));
}

// What reading the library PATH says, and its soname and needed names.
struct Read_result
{
  std::string messages;
  std::string soname;
  std::vector<std::string> needed;
};

// Reads the shared library PATH through the three reading steps into
// SYMTAB.
Dynobj*
read_library(const std::string& path, Symbol_table* symtab)
{
  Object* obj = object_of(path);
  EXPECT_NE(nullptr, obj);
  if (obj == nullptr)
    return nullptr;
  EXPECT_TRUE(obj->is_dynamic());
  Read_symbols_data sd;
  obj->read_symbols(&sd);
  obj->layout(symtab, nullptr, &sd);
  obj->add_symbols(symtab, &sd, nullptr);
  return obj->dynobj();
}

// The header of a small 64-bit library of the builder: type ET_DYN, no
// ordinary symbol table.
const char* const lib_header = "class 64\ntype 3\nnosymtab\n";

} // End anonymous namespace.

// The host's C library: its soname, needed names, versioned symbols.
TEST(SharedObjects, HostLibcReads)
{
  IN_LINK(({"x.o"}), {
      Stderr_capture capture;
      Version_script_info no_script;
      Symbol_table symtab(1024, no_script);
      Dynobj* dynobj = read_library(host_libc, &symtab);
      ASSERT_NE(nullptr, dynobj);
      EXPECT_STREQ("libc.so.6", dynobj->soname());
      // The dynamic loader is the one library it needs.
      ASSERT_EQ(1u, dynobj->needed().size());
      EXPECT_NE(std::string::npos,
		dynobj->needed()[0].find("ld-linux-x86-64.so.2"));
      Symbol* write_sym = symtab.lookup("write", "GLIBC_2.2.5");
      ASSERT_NE(nullptr, write_sym);
      EXPECT_TRUE(write_sym->is_from_dynobj());
      EXPECT_STREQ("GLIBC_2.2.5", write_sym->version());
      // The plain name finds the default version.
      Symbol* plain = symtab.lookup("write");
      EXPECT_EQ(write_sym, plain);
      // memcpy has an older, hidden version and a newer default one.
      Symbol* memcpy_old = symtab.lookup("memcpy", "GLIBC_2.2.5");
      Symbol* memcpy_new = symtab.lookup("memcpy", "GLIBC_2.14");
      ASSERT_NE(nullptr, memcpy_old);
      ASSERT_NE(nullptr, memcpy_new);
      EXPECT_NE(memcpy_old, memcpy_new);
      EXPECT_EQ(memcpy_new, symtab.lookup("memcpy"));
      EXPECT_EQ("", capture.text());
    });
}

// The malformed cases: each gives its message, and reading keeps what
// it can.
TEST(SharedObjects, MalformedLibraries)
{
  korvo::testing::TempDir dir("dynobj");
  const std::string null_sym = sym64(0, 0, 0);

  // Two version-index sections: the second is used.
  std::string dup = dir.file("dup.so");
  ASSERT_TRUE(korvo_test::write_elf_object(dup, std::string(lib_header)
    + "section .dynstr strtab str=\\0f\\0\n"
    "section .dynsym 11 link=.dynstr entsize=24 hex=" + null_sym + "\n"
    "section .gnu.version 0x6fffffff link=.dynsym hex=0000\n"
    "section .gnu.version 0x6fffffff link=.dynsym hex=0000\n"));
  // A dynamic section without DT_NULL, two DT_SONAMEs and a needed
  // name at the table's end.
  std::string nonull = dir.file("nonull.so");
  ASSERT_TRUE(korvo_test::write_elf_object(nonull, std::string(lib_header)
    + "section .dynstr strtab str=\\0libx.so\\0liby.so\\0libz.so\\0\n"
    "section .dynsym 11 link=.dynstr entsize=24 hex=" + null_sym + "\n"
    "section .dynamic 6 link=.dynstr hex="
    + hex64({1, 1, 14, 9, 14, 17, 1, 25}) + "\n"));
  // A symbol table of 100 bytes.
  std::string odd = dir.file("odd.so");
  ASSERT_TRUE(korvo_test::write_elf_object(odd, std::string(lib_header)
    + "section .dynstr strtab str=\\0f\\0\n"
    "section .dynsym 11 link=.dynstr hex=" + null_sym + sym64(1, 0x12, 0)
    + sym64(1, 0x12, 0) + sym64(1, 0x12, 0) + "00000000\n"));

  // A needed name that runs off its table, then half an entry.
  std::string partial = dir.file("partial.so");
  ASSERT_TRUE(korvo_test::write_elf_object(partial, std::string(lib_header)
    + "section .dynstr strtab str=\\0libx\n"
    "section .dynamic 6 link=.dynstr hex=" + hex64({1, 1, 0}) + "\n"));

  IN_LINK(({"x.o"}), {
      Version_script_info no_script;
      Symbol_table symtab(64, no_script);
      {
	Stderr_capture capture;
	Dynobj* d = read_library(partial, &symtab);
	ASSERT_NE(nullptr, d);
	EXPECT_TRUE(d->needed().empty());
	EXPECT_EQ("varn: error: " + partial + ": DT_NEEDED string at 1 is "
		  "not terminated in its table\n"
		  "varn: error: " + partial + ": missing DT_NULL in dynamic "
		  "segment\n",
		  capture.text());
      }
      {
	Stderr_capture capture;
	read_library(dup, &symtab);
	std::string text = capture.text();
	EXPECT_NE(std::string::npos,
		  text.find(dup + ": unexpected duplicate type 1879048191 "
			    "section: 3, 4\n")) << text;
      }
      {
	Stderr_capture capture;
	Dynobj* d = read_library(nonull, &symtab);
	EXPECT_EQ("varn: error: " + nonull + ": DT_NEEDED value out of "
		  "range: 25 >= 25\n"
		  "varn: error: " + nonull + ": missing DT_NULL in dynamic "
		  "segment\n",
		  capture.text());
	ASSERT_NE(nullptr, d);
	EXPECT_STREQ("libz.so", d->soname());
	ASSERT_EQ(1u, d->needed().size());
	EXPECT_EQ("libx.so", d->needed()[0]);
      }
      {
	Stderr_capture capture;
	read_library(odd, &symtab);
	EXPECT_EQ("varn: error: " + odd + ": size of dynamic symbols is not "
		  "multiple of symbol size\n",
		  capture.text());
	EXPECT_EQ(nullptr, symtab.lookup("f"));
      }
    });
}

// Version records are checked against their sections before they are
// read; a name table that does not end in NUL yields no name past its
// last NUL.
TEST(SharedObjects, VersionRecordsStayInsideTheirSections)
{
  korvo::testing::TempDir dir("dynobj");
  const std::string null_sym = sym64(0, 0, 0);
  // Names: 1 "f", 3 "V1", 6 "V2".
  const std::string names = "\\0f\\0V1\\0V2\\0";
  const std::string syms = null_sym + sym64(1, 0x12, 1);

  struct Case
  {
    const char* what;
    std::string sections;
    std::string message;
    bool f_added;
  };
  const std::string verdef_v1 =
    hex_fields({{2, 1}, {2, 0}, {2, 2}, {2, 1}, {4, 0}, {4, 20}, {4, 0}})
    + hex_fields({{4, 3}, {4, 0}});
  std::vector<Case> cases = {
    {"verdef defines the version",
     "section .gnu.version_d 0x6ffffffd link=.dynstr info=1 hex="
     + verdef_v1 + "\n", "", true},
    {"auxiliary record past the end",
     "section .gnu.version_d 0x6ffffffd link=.dynstr info=1 hex="
     + hex_fields({{2, 1}, {2, 0}, {2, 2}, {2, 1}, {4, 0}, {4, 24},
		   {4, 0}}) + hex_fields({{4, 3}}) + "\n",
     ": verdef vd_aux field out of range: 24\n"
     "varn: error: %s: versym for symbol 1 out of range: 2\n", false},
    {"record count beyond the section",
     "section .gnu.version_d 0x6ffffffd link=.dynstr info=2 hex="
     + hex_fields({{2, 1}, {2, 0}, {2, 2}, {2, 1}, {4, 0}, {4, 20},
		   {4, 20}}) + hex_fields({{4, 3}, {4, 0}}) + "\n",
     ": verdef record 1 does not fit in its section\n", true},
    {"name beyond the table",
     "section .gnu.version_d 0x6ffffffd link=.dynstr info=1 hex="
     + hex_fields({{2, 1}, {2, 0}, {2, 2}, {2, 1}, {4, 0}, {4, 20},
		   {4, 0}}) + hex_fields({{4, 40}, {4, 0}}) + "\n",
     ": verdaux vda_name field out of range: 40\n"
     "varn: error: %s: versym for symbol 1 out of range: 2\n", false},
    {"a zero link before the counted end",
     "section .gnu.version_d 0x6ffffffd link=.dynstr info=1000000 hex="
     + verdef_v1 + "\n",
     ": verdef vd_next field out of range: 0\n", true},
    {"need and definition of one index",
     "section .gnu.version_d 0x6ffffffd link=.dynstr info=1 hex="
     + verdef_v1 + "\n"
     "section .gnu.version_r 0x6ffffffe link=.dynstr info=1 hex="
     + hex_fields({{2, 1}, {2, 1}, {4, 1}, {4, 16}, {4, 0}})
     + hex_fields({{4, 0}, {2, 0}, {2, 2}, {4, 6}, {4, 0}}) + "\n",
     ": duplicate definition for version 2\n", true},
  };

  int n = 0;
  for (const Case& c : cases)
    {
      std::string path = dir.file("v" + std::to_string(n++) + ".so");
      ASSERT_TRUE(korvo_test::write_elf_object(path, std::string(lib_header)
	+ "section .text progbits flags=ax hex=c3\n"
	"section .dynstr strtab str=" + names + "\n"
	"section .dynsym 11 link=.dynstr hex=" + syms + "\n"
	"section .gnu.version 0x6fffffff link=.dynsym hex=00000200\n"
	+ c.sections)) << c.what;
      std::string expected;
      if (!c.message.empty())
	{
	  expected = "varn: error: " + path + c.message;
	  size_t at = expected.find("%s");
	  if (at != std::string::npos)
	    expected.replace(at, 2, path);
	}
      IN_LINK(({"x.o"}), {
	  Stderr_capture capture;
	  Version_script_info no_script;
	  Symbol_table symtab(64, no_script);
	  read_library(path, &symtab);
	  EXPECT_EQ(expected, capture.text()) << c.what;
	  Symbol* f = symtab.lookup("f");
	  EXPECT_EQ(c.f_added, f != nullptr) << c.what;
	});
    }

  // A name table without a final NUL: the name running off its end is
  // not read.
  std::string unterminated = dir.file("unterminated.so");
  ASSERT_TRUE(korvo_test::write_elf_object(unterminated,
    std::string(lib_header)
    + "section .text progbits flags=ax hex=c3\n"
    "section .dynstr strtab str=\\0f\\0gh\n"
    "section .dynsym 11 link=.dynstr hex=" + null_sym + sym64(1, 0x12, 1)
    + sym64(3, 0x12, 1) + "\n"));
  IN_LINK(({"x.o"}), {
      Stderr_capture capture;
      Version_script_info no_script;
      Symbol_table symtab(64, no_script);
      read_library(unterminated, &symtab);
      EXPECT_EQ("varn: error: " + unterminated + ": dynamic symbol name "
		"table is not NUL-terminated\n"
		"varn: error: " + unterminated + ": bad symbol name offset "
		"3 at 2\n",
		capture.text());
      EXPECT_NE(nullptr, symtab.lookup("f"));
    });
}

// The soname without DT_SONAME: the member name of an archive member,
// taken from the last parenthesised part; the path or the searched name
// otherwise.
TEST(SharedObjects, SonameWithoutDtSoname)
{
  korvo::testing::TempDir dir("dynobj");
  std::string lib = dir.file("plain.so");
  ASSERT_TRUE(korvo_test::write_elf_object(lib, std::string(lib_header)
    + "section .dynstr strtab str=\\0\n"));
  std::string data = korvo::testing::read_file(lib);
  IN_LINK(({"x.o"}), {
      const unsigned char* p =
	reinterpret_cast<const unsigned char*>(data.data());
      elfcpp::Ehdr<64, false> ehdr(p);
      Input_file input(lib.c_str());
      Sized_dynobj<64, false> member("dir(1)/libx.a(liby.so)", &input, 68,
				     ehdr);
      EXPECT_STREQ("liby.so", member.soname());
      Sized_dynobj<64, false> odd("libx.a(a(b).so)", &input, 68, ehdr);
      EXPECT_STREQ("b).so", odd.soname());
    });
}

// The hash functions and the bucket counts of both tables.
TEST(DynamicHash, FunctionsAndBucketCounts)
{
  EXPECT_EQ(0u, Dynobj::elf_hash(""));
  EXPECT_EQ(5381u, Dynobj::gnu_hash(""));
  EXPECT_EQ(193485963u, Dynobj::gnu_hash("abc"));

  IN_LINK(({"x.o"}), {
      struct Row
      {
	size_t symbols;
	unsigned sysv;
	unsigned gnu;
      };
      const Row rows[] = {
	{0, 1, 2}, {2, 1, 2}, {3, 3, 3}, {16, 3, 3}, {17, 17, 17},
	{1000, 521, 521}, {1000000, 262147, 262147},
      };
      for (const Row& r : rows)
	{
	  std::vector<uint32_t> codes(r.symbols);
	  EXPECT_EQ(r.sysv, Dynobj::compute_bucket_count(codes, false))
	    << r.symbols;
	  EXPECT_EQ(r.gnu, Dynobj::compute_bucket_count(codes, true))
	    << r.symbols;
	}
    });
  IN_LINK(({"--hash-bucket-empty-fraction", "0.5", "x.o"}), {
      std::vector<uint32_t> codes(10);
      EXPECT_EQ(17u, Dynobj::compute_bucket_count(codes, false));
    });
}

// A library with only an ordinary symbol table reads it as its dynamic
// one; a library with no table and no dynamic section adds nothing,
// silently.
TEST(SharedObjects, OrdinarySymbolTableOrNone)
{
  korvo::testing::TempDir dir("dynobj");
  std::string symtab_only = dir.file("symtab.so");
  ASSERT_TRUE(korvo_test::write_elf_object(symtab_only,
    "class 64\ntype 3\nsection .text progbits flags=ax hex=c3\n"
    "symbol from_symtab section=.text bind=global type=func\n"));
  std::string empty = dir.file("empty.so");
  ASSERT_TRUE(korvo_test::write_elf_object(empty,
    std::string(lib_header) + "section .text progbits flags=ax hex=c3\n"));
  IN_LINK(({"x.o"}), {
      Stderr_capture capture;
      Version_script_info no_script;
      Symbol_table symtab(64, no_script);
      Dynobj* d = read_library(symtab_only, &symtab);
      ASSERT_NE(nullptr, d);
      Symbol* sym = symtab.lookup("from_symtab");
      ASSERT_NE(nullptr, sym);
      EXPECT_TRUE(sym->is_from_dynobj());
      d = read_library(empty, &symtab);
      ASSERT_NE(nullptr, d);
      EXPECT_TRUE(d->needed().empty());
      EXPECT_EQ("", capture.text());
    });
}
