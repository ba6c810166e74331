// The bytes of outputs: a link of many generated objects and an archive,
// in each of the usual modes, writes exactly the outputs recorded for it.
// The objects name many symbols, locals and merged strings more than once
// and hold comdat groups and unwind entries, so that the string pools, the
// merged sections, the kept groups, the unwind tables, the symbol tables
// and the sorted dynamic relocations all take part.
//
// The digests were taken from the linker's output once; a change of the
// output shows as a failing comparison.  VARN_TEST_LINKER names another
// varn to run instead, to take the digests of its outputs.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "elf-builder.h"
#include "korvo-run.h"
#include "link_helpers.h"

using namespace varn_test;

namespace
{

// A fixed generator, the same on every host.
struct Sequence
{
  uint64_t state;

  uint32_t
  next(uint32_t bound)
  {
    this->state = this->state * 6364136223846793005ULL
		  + 1442695040888963407ULL;
    return static_cast<uint32_t>((this->state >> 33) % bound);
  }
};

std::string
hex32(uint32_t v)
{
  char buf[9];
  snprintf(buf, sizeof buf, "%02x%02x%02x%02x", v & 0xff, (v >> 8) & 0xff,
	   (v >> 16) & 0xff, v >> 24);
  return buf;
}

std::string
code(Sequence* seq, unsigned int bytes)
{
  std::string h;
  for (unsigned int i = 0; i < bytes; ++i)
    {
      char buf[3];
      snprintf(buf, sizeof buf, "%02x", 0x90 + seq->next(8));
      h += buf;
    }
  return h;
}

const unsigned int object_count = 48;
const unsigned int inline_count = 24;

// The names many objects share: mangled-looking ones, ones that are
// tails of others, and short ones.
std::string
shared_name(unsigned int k)
{
  static const char* const stems[] = {
    "_ZN4llvm5Value", "_ZNK5clang4Decl", "Value", "alue", "_ZN3foo",
    "e", "_ZSt4move",
  };
  return std::string(stems[k % 7]) + std::to_string(k / 7) + "Ev";
}

// Object I: its own code and data, comdat members shared with other
// objects, merged strings and constants, locals whose names repeat in
// every object, and references to the next objects' symbols.
std::string
description(unsigned int i)
{
  Sequence seq{i * 7919 + 17};
  std::string d = "class 64\nmachine 62\n";

  // The groups first: their members follow them.  User sections are
  // numbered from 1 in the order written.
  std::vector<unsigned int> inlines;
  for (unsigned int k = 0; k < 3; ++k)
    inlines.push_back((i * 5 + k * 11) % inline_count);
  const unsigned int first_member = 1 + inlines.size();
  // Locals come first in the symbol table: 5 of them, then the globals
  // in the order written, the signatures first.
  const unsigned int first_global = 1 + 5;
  for (unsigned int g = 0; g < inlines.size(); ++g)
    d += "section .group group link=.symtab info="
	 + std::to_string(first_global + g) + " align=4 entsize=4 hex=01000000"
	 + hex32(first_member + g) + "\n";
  for (unsigned int g = 0; g < inlines.size(); ++g)
    d += "section .text." + shared_name(inlines[g])
	 + " progbits flags=axG align=16 hex=" + code(&seq, 8 + inlines[g])
	 + "\n";
  d += "section .text progbits flags=ax align=16 hex=" + code(&seq, 64)
       + "\n";
  // One draw per statement: the order in which the operands of one
  // expression are evaluated differs between compilers.
  for (unsigned int f = 0; f < 3; ++f)
    {
      const unsigned int align = 4 << seq.next(3);
      const unsigned int size = 1 + seq.next(40);
      const std::string bytes = code(&seq, size);
      d += "section .text.f" + std::to_string(i) + "_" + std::to_string(f)
	   + " progbits flags=ax align=" + std::to_string(align) + " hex="
	   + bytes + "\n";
    }

  std::string strings;
  for (unsigned int s = 0; s < 12; ++s)
    {
      const unsigned int name = seq.next(40);
      const unsigned int tail = seq.next(6);
      strings += shared_name(name) + (s % 3 == 0 ? "" : "_s")
		 + std::to_string(tail) + "\\0";
    }
  d += "section .rodata.str1.1 progbits flags=aMS entsize=1 align=1 str="
       + strings + "\n";
  std::string constants;
  for (unsigned int c = 0; c < 6; ++c)
    constants += hex32(seq.next(5)) + hex32(0);
  d += "section .rodata.cst8 progbits flags=aM entsize=8 align=8 hex="
       + constants + "\n";
  d += "section .data progbits flags=wa align=8 hex=" + std::string(2 * 160,
								    '0')
       + "\n";
  // A CIE and three FDEs (the second and third for one place, the first
  // for a comdat member that most objects drop), then the terminator.
  const std::string cie = "14000000" "00000000" "01" "7a5200" "01" "78" "10"
			  "01" "1b" "0c0708" "9001" "0000";
  auto fde = [](unsigned int at) {
    return "14000000" + hex32(at + 4) + "00000000" "20000000" "00"
	   "410e10" "00000000";
  };
  d += "section .eh_frame progbits flags=a align=8 hex=" + cie + fde(24)
       + fde(48) + fde(72) + "00000000\n";
  d += "section .note.GNU-stack progbits\n";

  // Locals: the same names in every object.
  d += "symbol obj.c type=file section=abs bind=local\n";
  d += "symbol helper type=func section=.text value=16 bind=local\n";
  d += "symbol .Lstr section=.rodata.str1.1 value=0 bind=local\n";
  d += "symbol table type=object section=.data value=64 size=8 bind=local\n";
  d += "symbol .Linl section=.text." + shared_name(inlines[0])
       + " bind=local\n";
  // Globals: the signatures (weak, in their members), this object's own,
  // then the references.
  for (unsigned int g = 0; g < inlines.size(); ++g)
    d += "symbol " + shared_name(inlines[g]) + " type=func section=.text."
	 + shared_name(inlines[g]) + " bind=weak\n";
  const std::string own = "g" + std::to_string(i);
  d += "symbol " + own + " type=func section=.text size=32\n";
  d += "symbol " + own + "_data type=object section=.data size=16\n";
  if (i == 0)
    d += "symbol _start type=func section=.text value=32\n";
  const std::string next = "g" + std::to_string((i + 1) % object_count);
  const std::string other = "g" + std::to_string((i * 7 + 3) % object_count);
  d += "symbol " + next + "\nsymbol " + other + "_data\n";
  d += "symbol missing" + std::to_string(i % 5) + " bind=weak\n";

  // Calls and addresses: PLT32 (4), PC32 (2), 64 (1).
  d += "reloc .text 1 " + next + " 4 -4\n";
  d += "reloc .text 9 missing" + std::to_string(i % 5) + " 4 -4\n";
  d += "reloc .text 17 .Lstr 2 " + std::to_string(seq.next(30)) + "\n";
  for (unsigned int g = 0; g < inlines.size(); ++g)
    d += "reloc .text " + std::to_string(25 + 8 * g) + " "
	 + shared_name(inlines[g]) + " 4 -4\n";
  d += "reloc .eh_frame 32 .Linl 2\n";
  d += "reloc .eh_frame 56 helper 2\n";
  d += "reloc .eh_frame 80 helper 2\n";
  for (unsigned int r = 0; r < 12; ++r)
    {
      static const char* const targets[] = {"table", "helper", ".Lstr"};
      std::string target = r % 4 == 0 ? other + "_data"
	: r % 4 == 1 ? next : targets[r % 3];
      d += "reloc .data " + std::to_string(8 * r + (r >= 8 ? 0 : 96))
	   + " " + target + " 1 " + std::to_string(seq.next(64)) + "\n";
    }
  return d;
}

// FNV-1a over the bytes.
uint64_t
digest(const std::string& bytes)
{
  uint64_t h = 14695981039346656037ULL;
  for (unsigned char c : bytes)
    h = (h ^ c) * 1099511628211ULL;
  return h;
}

} // End anonymous namespace.

TEST(Output_bytes, ManyObjectsInEveryMode)
{
  korvo::testing::TempDir dir("varn-bytes");
  std::vector<std::string> objects;
  std::vector<Archive_member_spec> members;
  for (unsigned int i = 0; i < object_count; ++i)
    {
      const std::string name = "o" + std::to_string(i) + ".o";
      std::vector<uint8_t> bytes;
      ASSERT_NO_THROW(bytes = korvo_test::build_elf_object(description(i)));
      std::string data(bytes.begin(), bytes.end());
      // Every other object from the second half is an archive member,
      // pulled in by the chain of references.
      if (i >= object_count / 2 && i % 2 == 1)
	members.push_back({name + "/", data,
			   {"g" + std::to_string(i),
			    "g" + std::to_string(i) + "_data"}});
      else
	{
	  dir.write(name, data);
	  objects.push_back(name);
	}
    }
  write_archive(dir.file("libm.a"), members);

  struct Mode
  {
    const char* name;
    std::vector<std::string> args;
    uint64_t expect;
  };
  const Mode modes[] = {
    {"static", {"-e", "_start"}, 0xe744af16c922fabdULL},
    {"static -O2", {"-O2", "-e", "_start", "--build-id"},
     0x5c8d16444cc41de4ULL},
    {"pie", {"-pie", "-e", "_start", "--hash-style=gnu", "--build-id",
	     "--eh-frame-hdr", "-dynamic-linker", "/lib/ld.so"},
     0x4989d5900686ecf6ULL},
    {"shared", {"-shared", "--soname", "libm.so", "--hash-style=both"},
     0x9ec5c2886fd20e29ULL},
    {"gc and fold", {"-e", "_start", "--gc-sections", "--icf=all"},
     0x73580c8a1343cf9fULL},
  };
  const char* other = getenv("VARN_TEST_LINKER");
  const std::string linker = (other != NULL && *other != '\0'
			      ? std::string(other)
			      : korvo::testing::bin_path("varn"));
  for (const Mode& mode : modes)
    {
      SCOPED_TRACE(mode.name);
      std::vector<std::string> args = mode.args;
      args.insert(args.end(), objects.begin(), objects.end());
      args.push_back("libm.a");
      args.push_back("-o");
      args.push_back("out");
      korvo::testing::run_options_t o;
      o.argv0 = "varn";
      o.cwd = dir.path();
      korvo::testing::run_result_t r =
	korvo::testing::run_program(linker, args, "", o);
      ASSERT_EQ(0, r.status) << r.err;
      EXPECT_EQ("", r.err);
      const std::string out = korvo::testing::read_file(dir.file("out"));
      ASSERT_GT(out.size(), 4096u);
      char hex[24];
      snprintf(hex, sizeof hex, "0x%016llx",
	       static_cast<unsigned long long>(digest(out)));
      EXPECT_EQ(mode.expect, digest(out))
	<< "digest " << hex << " of " << out.size() << " bytes";
    }
}
