// The linker's notes and build IDs, and the link map, on real links of
// gcc objects.

#include <gelf.h>
#include <libelf.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvo-run.h"
#include "program_fixture.h"

// Runs the linker as a program on objects built by gcc and g++ and checks what it leaves behind:
// note sections, build IDs, the link map, messages and exit status. The fixture compiles hi.o,
// u1.o and u2.o before each test, and the tests link them under various options and read the
// results back by name. sections_of() gives the section headers and bytes of an output, and
// build_id() uses it to extract the ID and to return the file with the ID zeroed, so that a test
// can recompute the hash itself. The last tests compare whole outputs of two links and cover calls
// between split-stack and ordinary code.
extern "C"
{
// Writes a 16-byte digest to resblock, which the caller provides.
void* md5_buffer(const char* buffer, size_t len, void* resblock);
// As above, but the digest is 20 bytes.
void* sha1_buffer(const char* buffer, size_t len, void* resblock);
}

namespace
{

using korvo::testing::read_file;
using korvo::testing::run_result_t;
using varn_test::hi_source;


// Two users of one inline function: one COMDAT group each.
const char* const user_source =
  "inline int shared_inline(int x) { return x + 1; }\n"
  "int USER(int y) { return shared_inline(y); }\n";

// hi.o is linked without a C library, so the flags avoid code that would need one, such as the
// stack protector's failure handler. Leaving out unwind tables also keeps .eh_frame out of the
// object.
const std::vector<std::string> freestanding = {
  "-O1", "-ffreestanding", "-fno-pic", "-fno-asynchronous-unwind-tables",
  "-fno-stack-protector"
};

// The section headers of an output, by name.
struct Section_info
{
  GElf_Shdr shdr;
  // Stays empty for SHT_NOBITS sections, which occupy no space in the file.
  std::string bytes;
};

std::map<std::string, Section_info>
sections_of(const std::string& path)
{
  std::map<std::string, Section_info> result;
  // libelf requires this call before elf_begin.
  elf_version(EV_CURRENT);
  int fd = open(path.c_str(), O_RDONLY);
  // A missing output gives an empty map, so callers see it as a missing section.
  if (fd < 0)
    return result;
  Elf* elf = elf_begin(fd, ELF_C_READ, NULL);
  size_t shstrndx = 0;
  elf_getshdrstrndx(elf, &shstrndx);
  std::string file = read_file(path);
  for (Elf_Scn* scn = elf_nextscn(elf, NULL); scn != NULL;
       scn = elf_nextscn(elf, scn))
    {
      Section_info si;
      gelf_getshdr(scn, &si.shdr);
      const char* name = elf_strptr(elf, shstrndx, si.shdr.sh_name);
      // The offset and size of a NOBITS section do not describe file contents; cutting them out
      // would return bytes of something else.
      if (si.shdr.sh_type != SHT_NOBITS)
	si.bytes = file.substr(si.shdr.sh_offset, si.shdr.sh_size);
      // Sections with the same name overwrite each other, and the last one stays.
      result[name == NULL ? "?" : name] = si;
    }
  elf_end(elf);
  close(fd);
  return result;
}

std::string
hex(const std::string& bytes)
{
  std::string s;
  char buf[3];
  // The unsigned type matters: a negative char would be promoted to a negative int and print as
  // eight digits, of which buf has room for two.
  for (unsigned char c : bytes)
    {
      snprintf(buf, sizeof buf, "%02x", c);
      s += buf;
    }
  return s;
}

class Notes_map : public varn_test::Varn_program_test
{
 protected:
  Notes_map()
    : Varn_program_test("varn-notes")
  { }

  void
  SetUp() override
  {
    this->object("hi", hi_source, freestanding);
    std::string src = this->dir_.write("user.cc", user_source);
    // The same source is compiled twice with a different name for USER, giving use1 and use2 and
    // one copy of shared_inline in each object. At -O0 the inline function is emitted out of line,
    // which is what creates the COMDAT groups.
    for (const char* u : {"1", "2"})
      {
	run_result_t r = korvo::testing::run_program(
	  "/usr/bin/g++", {"-c", "-O0", std::string("-DUSER=use") + u, src,
			   "-o", this->path(std::string("u") + u + ".o")});
	EXPECT_EQ(0, r.status) << r.err;
      }
  }

  // The build-ID descriptor of OUT and the file with it zeroed.
  std::string
  build_id(const std::string& out, std::string* zeroed = NULL)
  {
    auto secs = sections_of(this->path(out));
    auto p = secs.find(".note.gnu.build-id");
    // An output without the note yields the word "none", which differs from the empty string
    // returned for a note with an empty ID.
    if (p == secs.end())
      return "none";
    const Section_info& si(p->second);
    // A note starts with three 32-bit words, followed here by the four-byte name at 12 and the
    // descriptor at 16. The words are copied in host order, so the host must have the byte order
    // of the output.
    uint32_t namesz, descsz, type;
    memcpy(&namesz, si.bytes.data(), 4);
    memcpy(&descsz, si.bytes.data() + 4, 4);
    memcpy(&type, si.bytes.data() + 8, 4);
    EXPECT_EQ(4u, namesz);
    EXPECT_EQ(3u, type);
    EXPECT_EQ(std::string("GNU\0", 4), si.bytes.substr(12, 4));
    // The descriptor is padded to a multiple of four: a three-byte ID gives (3 + 3) & ~3 = 4 bytes
    // after the first 16.
    EXPECT_EQ((descsz + 3) & ~3u, si.bytes.size() - 16);
    if (zeroed != NULL)
      {
	*zeroed = read_file(this->path(out));
	// The hash is taken while the ID field is still zero, so the field has to be cleared to
	// reproduce it. The replacement has the same length, which keeps all other offsets in place.
	zeroed->replace(si.shdr.sh_offset + 16, descsz,
			std::string(descsz, '\0'));
      }
    return si.bytes.substr(16, descsz);
  }
};

// ---- The version note.

// The version note's bytes in a real little-endian link.
TEST_F(Notes_map, VersionNoteLittleEndian)
{
  ASSERT_EQ(0, this->run({"-o", "hi", "hi.o"}).status);
  auto secs = sections_of(this->path("hi"));
  ASSERT_EQ(1u, secs.count(".note.gnu.varn-version"));
  // Indexing is fine after the count check above; without it, operator[] would add an empty entry
  // for a missing name.
  const Section_info& si(secs[".note.gnu.varn-version"]);
  EXPECT_EQ(SHT_NOTE, si.shdr.sh_type);
  EXPECT_EQ(0u, si.shdr.sh_flags);
  // The explicit length keeps the embedded nulls. It is made up of 12 bytes of header words, 4 of
  // name, and the 9-byte version text padded to 12.
  EXPECT_EQ(std::string("\x04\0\0\0\x09\0\0\0\x04\0\0\0GNU\0varn 1.11\0\0\0",
			28), si.bytes);
  // The program still runs with the note.
  run_result_t r = korvo::testing::run_program(this->path("hi"), {});
  EXPECT_EQ("hi\n", r.out);
}

// ---- Build IDs.

TEST_F(Notes_map, BuildIdHashes)
{
  ASSERT_EQ(0, this->run({"-o", "tree", "hi.o", "--build-id"}).status);
  ASSERT_EQ(0, this->run({"-o", "sha1", "hi.o", "--build-id=sha1"}).status);
  ASSERT_EQ(0, this->run({"-o", "md5", "hi.o", "--build-id=md5"}).status);
  // For an output this small the default style gives the same ID as sha1, so the two files match
  // in every byte.
  EXPECT_EQ(read_file(this->path("tree")), read_file(this->path("sha1")));

  std::string zeroed;
  std::string id = this->build_id("sha1", &zeroed);
  // Sized for SHA-1 and used again for the 16 bytes of MD5.
  unsigned char digest[20];
  sha1_buffer(zeroed.data(), zeroed.size(), digest);
  EXPECT_EQ(hex(std::string(reinterpret_cast<char*>(digest), 20)), hex(id));

  id = this->build_id("md5", &zeroed);
  md5_buffer(zeroed.data(), zeroed.size(), digest);
  EXPECT_EQ(hex(std::string(reinterpret_cast<char*>(digest), 16)), hex(id));

  // The program with the note runs.
  EXPECT_EQ("hi\n",
	    korvo::testing::run_program(this->path("sha1"), {}).out);

  EXPECT_EQ(20u, this->build_id("tree").size());
  ASSERT_EQ(0, this->run({"-o", "none", "hi.o", "--build-id=none"}).status);
  // The first "none" is the answer of build_id() for a missing note; the second is the name of the
  // output file.
  EXPECT_EQ("none", this->build_id("none"));
}

// A tree build ID over chunks: SHA-1 of the chunk digests, the last
// chunk shorter.
TEST_F(Notes_map, BuildIdTree)
{
  // The minimum size of 0 forces the tree hash even for this small output, and the chunk size of
  // 100 splits it into several pieces.
  ASSERT_EQ(0, this->run({"-o", "t", "hi.o", "--build-id",
			  "--build-id-chunk-size-for-treehash=100",
			  "--build-id-min-file-size-for-treehash=0"}).status);
  std::string zeroed;
  std::string id = this->build_id("t", &zeroed);
  // This check and the next make sure that there are at least four chunks and that the last one is
  // partial; otherwise the loop would not exercise the short chunk.
  ASSERT_GT(zeroed.size(), 300u);
  ASSERT_NE(0u, zeroed.size() % 100);
  std::string digests;
  // Each chunk is hashed with MD5 and the 16-byte digests are joined in file order. A file of 350
  // bytes, for example, would give chunks of 100, 100, 100 and 50 bytes and 64 bytes of digests
  // for the final SHA-1.
  for (size_t off = 0; off < zeroed.size(); off += 100)
    {
      unsigned char d[16];
      md5_buffer(zeroed.data() + off, std::min<size_t>(100,
						       zeroed.size() - off), d);
      digests.append(reinterpret_cast<char*>(d), 16);
    }
  unsigned char digest[20];
  sha1_buffer(digests.data(), digests.size(), digest);
  EXPECT_EQ(hex(std::string(reinterpret_cast<char*>(digest), 20)), hex(id));
  EXPECT_EQ("hi\n", korvo::testing::run_program(this->path("t"), {}).out);
}

TEST_F(Notes_map, BuildIdGivenBytes)
{
  struct Case { const char* arg; const char* want; };
  // Colons and dashes are accepted between byte pairs, repeated or at the end, and do not reach
  // the ID. Hex digits may be of either case. A bare 0x still creates a note, with an empty
  // descriptor.
  const Case cases[] = {
    { "--build-id=0x0102:03-04", "01020304" },
    { "--build-id=0x01--02:03:04-", "01020304" },
    { "--build-id=0xABcdEF", "abcdef" },
    { "--build-id=0x", "" },
  };
  for (const Case& c : cases)
    {
      ASSERT_EQ(0, this->run({"-o", "x", "hi.o", c.arg}).status) << c.arg;
      EXPECT_EQ(c.want, hex(this->build_id("x"))) << c.arg;
    }

  ASSERT_EQ(0, this->run({"-o", "u1", "hi.o", "--build-id=uuid"}).status);
  ASSERT_EQ(0, this->run({"-o", "u2", "hi.o", "--build-id=uuid"}).status);
  std::string u1 = this->build_id("u1");
  EXPECT_EQ(16u, u1.size());
  // Two links of the same input must differ, so this ID cannot be derived from the contents.
  EXPECT_NE(u1, this->build_id("u2"));
}

TEST_F(Notes_map, BuildIdErrors)
{
  struct Case { const char* arg; const char* message; };
  // The first case has an odd number of digits, the second splits a digit pair with a dash, the
  // third has characters that are not hex, and the last is not a known style.
  const Case cases[] = {
    { "--build-id=0x012",
      "varn: fatal error: --build-id argument '0x012' not a valid hex "
      "number\n" },
    { "--build-id=0x0-1",
      "varn: fatal error: --build-id argument '0x0-1' not a valid hex "
      "number\n" },
    { "--build-id=0x01zz",
      "varn: fatal error: --build-id argument '0x01zz' not a valid hex "
      "number\n" },
    { "--build-id=sha256",
      "varn: fatal error: unrecognized --build-id argument 'sha256'\n" },
  };
  for (const Case& c : cases)
    {
      run_result_t r = this->run({"-o", "bad", "hi.o", c.arg});
      EXPECT_EQ(1, r.status) << c.arg;
      EXPECT_EQ(c.message, r.err);
      // After the fatal error no output file may be left.
      EXPECT_NE(0, access(this->path("bad").c_str(), F_OK));
    }
}

// ---- The link map.

TEST_F(Notes_map, MapBlocksAndColumns)
{
  ASSERT_EQ(0, this->run({"-o", "m", "hi.o", "u1.o", "u2.o", "-Map",
			  "m.map", "--build-id"}).status);
  std::string map = read_file(this->path("m.map"));
  auto secs = sections_of(this->path("m"));
  char buf[200];

  // The discarded COMDAT duplicate of u2.o: address 0, its full size;
  // a name of 15 characters or more ends its line.
  std::string inline_name = ".text._Z13shared_inlinei";
  // Position 0 means that the map starts with the discarded sections.
  EXPECT_EQ(0u, map.find("\nDiscarded input sections\n\n"));
  EXPECT_NE(std::string::npos,
	    map.find(" .group         0x0000000000000000        0x8 u2.o\n"))
    << map;
  // The mangled name is too long for the 16-column name field, so the address follows on the next
  // line, indented to that column. The search for u2.o then starts from this entry.
  size_t at = map.find(" " + inline_name + "\n                0x0000000000000000"
		       "        0x");
  ASSERT_NE(std::string::npos, at) << map;
  EXPECT_NE(std::string::npos, map.find(" u2.o\n", at));
  // No archive and no common symbol takes part in this link, so their headings must be absent
  // altogether.
  EXPECT_EQ(std::string::npos, map.find("Archive member included"));
  EXPECT_EQ(std::string::npos, map.find("Allocating common symbols"));

  // The memory map: headers, the note and the output sections.
  size_t mm = map.find("\nMemory map\n\n ** file header\n"
		       "                0x0000000000400000       0x40\n"
		       " ** segment headers\n"
		       "                0x0000000000400040 ");
  // The file header takes 0x40 bytes and the segment headers follow directly at 0x400040. The
  // searches below start from mm, so that they cannot match text in the discarded list.
  ASSERT_NE(std::string::npos, mm) << map;
  const GElf_Shdr& note = secs[".note.gnu.build-id"].shdr;
  // The size 0x24 is 0x10 for the note header and name plus 0x14 for a 20-byte ID. The map lists
  // the ID as zero fill.
  snprintf(buf, sizeof buf,
	   "\n.note.gnu.build-id\n                0x%016llx       0x24\n"
	   " ** note header\n                0x%016llx       0x10\n"
	   " ** zero fill   0x%016llx       0x14\n",
	   (unsigned long long) note.sh_addr,
	   (unsigned long long) note.sh_addr,
	   (unsigned long long) note.sh_addr + 16);
  EXPECT_NE(std::string::npos, map.find(buf, mm)) << map;
  const GElf_Shdr& text = secs[".text"].shdr;
  // The size is right-aligned in ten columns including its 0x, so it is formatted as a string
  // first. The first input .text must start at the address of the output section.
  snprintf(buf, sizeof buf,
	   "\n.text           0x%016llx %10s\n"
	   " .text          0x%016llx ",
	   (unsigned long long) text.sh_addr,
	   ("0x" + [&] { char b[20]; snprintf(b, sizeof b, "%llx",
			  (unsigned long long) text.sh_size);
			 return std::string(b); }()).c_str(),
	   (unsigned long long) text.sh_addr);
  EXPECT_NE(std::string::npos, map.find(buf, mm)) << map;
  snprintf(buf, sizeof buf, "\n                0x%016llx                _start\n",
	   (unsigned long long) text.sh_addr);
  EXPECT_NE(std::string::npos, map.find(buf, mm)) << map;
  // Demangled global symbols of the kept group.
  EXPECT_NE(std::string::npos, map.find("                shared_inline(int)\n",
					mm));
  EXPECT_NE(std::string::npos, map.find("                use2(int)\n", mm));
  // Unloaded sections are not in the memory map.
  EXPECT_EQ(std::string::npos, map.find(".symtab"));
  // This note has no SHF_ALLOC flag and so has no place in memory.
  EXPECT_EQ(std::string::npos, map.find(".note.gnu.varn-version"));
}

TEST_F(Notes_map, MapCommonsAndArchives)
{
  // With -fcommon gcc emits these uninitialized variables as common symbols; otherwise they could
  // go into .bss and the map would have no such list.
  this->object("c", "int a_common_name_of_twenty_chars;\nint cm[100];\n",
	       {"-fcommon"});
  // -M writes to standard output.
  run_result_t r = this->run({"-o", "m", "hi.o", "c.o", "-M"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos,
	    r.out.find("\nAllocating common symbols\n"
		       "Common symbol       size              file\n\n"))
    << r.out;
  // 100 ints of 4 bytes are 400 bytes, which is 0x190.
  EXPECT_NE(std::string::npos,
	    r.out.find("\ncm                  0x190             c.o\n"));
  // The name is longer than the 20-column field, so its size and file move to the next line.
  EXPECT_NE(std::string::npos,
	    r.out.find("\na_common_name_of_twenty_chars\n"
		       "                    0x4               c.o\n"));
  EXPECT_NE(std::string::npos, r.out.find("\nMemory map\n\n"));
}

// A map that cannot be written is an error.
TEST_F(Notes_map, MapWriteErrors)
{
  // /dev/full can be opened but every write to it fails for lack of space, which reaches the write
  // error; the missing directory below fails already at the open.
  run_result_t r = this->run({"-o", "m", "hi.o", "-Map", "/dev/full"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("varn: error: cannot write map file /dev/full: No space left on "
	    "device\n", r.err);
  r = this->run({"-o", "m", "hi.o", "-Map", "/nonexistent/m.map"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("varn: error: cannot open map file /nonexistent/m.map: No such "
	    "file or directory\n", r.err);
}

} // End anonymous namespace.

namespace
{

// --debug=relaxation runs two address passes that must agree; the output
// is the same bytes as without it.
TEST_F(Notes_map, DebugRelaxationGivesIdenticalOutput)
{
  // Apart from the empty set, the options change the layout or add content, so that the two
  // address passes are compared under different conditions. With --build-id, equal files also mean
  // equal hashes.
  const std::vector<std::vector<std::string>> option_sets = {
    {},
    {"--build-id"},
    {"-N"},
    {"-Tbss=0x800000"},
    {"--section-start=.text=0x500000"},
    {"--rosegment", "-z", "max-page-size=0x1000"},
  };
  for (const auto& opts : option_sets)
    {
      std::vector<std::string> args = {"hi.o", "u1.o", "u2.o"};
      args.insert(args.end(), opts.begin(), opts.end());
      std::vector<std::string> a = args, b = args;
      a.insert(a.end(), {"-o", "plain"});
      b.insert(b.end(), {"-o", "debug", "--debug=relaxation"});
      run_result_t r = this->run(a);
      // The output names are reused for every option set, so a failed link has to end the test
      // before files left by the previous set are compared.
      ASSERT_EQ(0, r.status) << r.err;
      r = this->run(b);
      ASSERT_EQ(0, r.status) << r.err;
      EXPECT_EQ(read_file(this->path("plain")),
		read_file(this->path("debug")));
      EXPECT_EQ("hi\n",
		korvo::testing::run_program(this->path("debug"), {}).out);
    }
}

} // End anonymous namespace.

namespace
{

// Split-stack code calling code without split-stack support gets its
// prologues rewritten and its calls of __morestack redirected to
// __morestack_non_split, which must exist; calls between split-stack
// objects need nothing.
TEST_F(Notes_map, SplitStackCalls)
{
  const std::vector<std::string> split = {
    "-O1", "-fsplit-stack", "-fno-pic", "-fno-asynchronous-unwind-tables"
  };
  const std::vector<std::string> plain = {
    "-O1", "-fno-pic", "-fno-asynchronous-unwind-tables"
  };
  // caller and caller2 each call callee, while leaf calls nothing. The two versions of callee
  // differ only in split-stack support, and each link takes one of them.
  this->object("caller",
	       "int callee(int);\n"
	       "int caller(int x) { return callee(x) + 1; }\n"
	       "int caller2(int x) { return callee(x) * 3; }\n"
	       "int leaf(int x) { return x * 3; }\n", split);
  this->object("split_callee", "int callee(int x) { return x + 2; }\n",
	       split);
  this->object("plain_callee", "int callee(int x) { return x + 2; }\n",
	       plain);
  // __morestack is an empty stub here because no runtime library is linked, and no_split_stack
  // keeps the stubs from needing a stack check themselves. The outputs are only linked, not run,
  // so _start can loop forever.
  this->object("start",
	       "__attribute__((no_split_stack)) void __morestack(void) {}\n"
	       "__attribute__((no_split_stack)) void _start(void)\n"
	       "{ for (;;) ; }\n", split);

  run_result_t r = this->run({"-o", "ok", "caller.o", "split_callee.o",
			      "start.o"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);

  // Nothing to redirect the calls to: one report per calling function.
  r = this->run({"-o", "bad", "caller.o", "plain_callee.o", "start.o"});
  EXPECT_EQ(1, r.status);
  const std::string report = "varn: error: caller.o: could not convert "
			     "call to '__morestack' to "
			     "'__morestack_non_split'\n";
  // Two reports, for caller and caller2; leaf makes no call into code without split-stack support
  // and must not add a third.
  EXPECT_EQ(report + report, r.err);

  // The same as start.c with __morestack_non_split added, which is all that the failing link
  // lacked.
  this->object("start2",
	       "__attribute__((no_split_stack)) void __morestack(void) {}\n"
	       "__attribute__((no_split_stack))\n"
	       "void __morestack_non_split(void) {}\n"
	       "__attribute__((no_split_stack)) void _start(void)\n"
	       "{ for (;;) ; }\n", split);
  r = this->run({"-o", "good", "caller.o", "plain_callee.o", "start2.o"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
}

} // End anonymous namespace.
