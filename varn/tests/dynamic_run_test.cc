// End-to-end dynamic links: a program linked against the host's C
// library runs; shared libraries load through dlopen; the dynamic
// section, symbol table, hash tables and version sections read back
// through libelf and a small reader of the hash tables.

#include <dlfcn.h>
#include <gelf.h>
#include <libelf.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvo-run.h"

namespace
{

using Result = korvo::testing::run_result_t;

// The link takes this file as an input, so the tests that use it need the x86-64 multiarch layout
// of the host. The output records the library by its soname, libc.so.6, and not by this path.
const char* const host_libc = "/lib/x86_64-linux-gnu/libc.so.6";
const char* const host_loader = "/lib64/ld-linux-x86-64.so.2";

// A program that makes only system calls; it names write without
// calling it, so that the output needs a versioned libc symbol.
const char* const syscall_source =
  "\t.globl _start\n"
  "\t.globl write\n"
  "\t.text\n"
  "_start:\n"
  "\tmov $60, %eax\n"
  "\tmov $42, %edi\n"
  "\tsyscall\n";

// Position-independent functions with local calls only.
const char* const library_source =
  "static int helper(int x) { return x * 3; }\n"
  "int triple(int x) { return helper(x); }\n"
  "int add(int a, int b) { return a + b; }\n"
  "int sub(int a, int b) { return a - b; }\n"
  "int neg(int a) { return -a; }\n"
  "__attribute__((visibility(\"hidden\"))) int hidden_fn(void)"
  " { return 9; }\n";

// The position of an entry in Dyn_image::dynsyms is its index in .dynsym, null symbol included.
// The hash tables, .gnu.version and relocations all refer to symbols by that index.
struct Dyn_symbol
{
  std::string name;
  GElf_Sym sym;
};

// What libelf reads back of a dynamic output.
struct Dyn_image
{
  GElf_Ehdr ehdr;
  std::vector<GElf_Phdr> phdrs;
  // Keyed by name, so of several sections with one name the last stays. Tests also read it with
  // operator[], which adds a zeroed header for a missing name; count() tells presence only before
  // such a read.
  std::map<std::string, GElf_Shdr> sections;
  // Bytes as they stand in the file. A section without file data, such as .bss, has no entry here
  // though it has one in sections.
  std::map<std::string, std::vector<unsigned char> > contents;
  // Tag and value pairs in file order, with the null entries at the end kept so that tests can
  // count the spare ones.
  std::vector<std::pair<int64_t, uint64_t> > dynamic;
  std::vector<std::string> needed;
  std::string runpath;
  std::string rpath;
  std::string soname;
  // Keeps the terminating null byte of the section, so comparisons append '\0' to the expected
  // path.
  std::string interp;
  std::vector<Dyn_symbol> dynsyms;
  // Set only after the whole file has been walked; a file that can't be opened or has no ELF
  // header leaves it false.
  bool ok = false;
};

// Copies headers, section bytes and strings out of libelf into the result, so that nothing in it
// points into the Elf handle, which is closed before the return. Callers check ok before they
// trust the fields.
Dyn_image
read_dyn(const std::string& path)
{
  Dyn_image img;
  // libelf requires the version handshake before elf_begin, which fails without it.
  elf_version(EV_CURRENT);
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0)
    return img;
  Elf* elf = elf_begin(fd, ELF_C_READ, NULL);
  if (elf == NULL || gelf_getehdr(elf, &img.ehdr) == NULL)
    {
      close(fd);
      return img;
    }
  size_t phnum = 0;
  elf_getphdrnum(elf, &phnum);
  for (size_t i = 0; i < phnum; ++i)
    {
      GElf_Phdr ph;
      gelf_getphdr(elf, i, &ph);
      img.phdrs.push_back(ph);
    }
  size_t shstrndx = 0;
  elf_getshdrstrndx(elf, &shstrndx);
  // Starting from NULL, elf_nextscn gives section 1 first, so the null section never enters the
  // maps.
  for (Elf_Scn* scn = elf_nextscn(elf, NULL); scn != NULL;
       scn = elf_nextscn(elf, scn))
    {
      GElf_Shdr sh;
      gelf_getshdr(scn, &sh);
      const char* name = elf_strptr(elf, shstrndx, sh.sh_name);
      std::string n = name == NULL ? "?" : name;
      img.sections[n] = sh;
      // The raw form is untranslated file data, which suits the hand-written readers of the hash
      // and version tables below. The gelf_ getters need the translated form, which is why
      // .dynamic and .dynsym are fetched again with elf_getdata.
      Elf_Data* data = elf_rawdata(scn, NULL);
      if (data != NULL && data->d_buf != NULL)
	{
	  const unsigned char* p =
	    static_cast<const unsigned char*>(data->d_buf);
	  img.contents[n].assign(p, p + data->d_size);
	}
      if (n == ".interp" && data != NULL && data->d_buf != NULL)
	img.interp.assign(static_cast<const char*>(data->d_buf),
			  data->d_size);
      if (sh.sh_type == SHT_DYNAMIC)
	{
	  Elf_Data* d = elf_getdata(scn, NULL);
	  // Runs over the full section size and does not stop at the first DT_NULL, because the spare
	  // null entries are themselves tested.
	  for (size_t i = 0; i < sh.sh_size / sh.sh_entsize; ++i)
	    {
	      GElf_Dyn dyn;
	      gelf_getdyn(d, i, &dyn);
	      img.dynamic.push_back(std::make_pair(dyn.d_tag,
						   dyn.d_un.d_val));
	      const char* s = NULL;
	      // For these four tags the value is an offset into the string table that sh_link names.
	      // Other tags leave s null and are recorded only as a number.
	      if (dyn.d_tag == DT_NEEDED || dyn.d_tag == DT_RUNPATH
		  || dyn.d_tag == DT_RPATH || dyn.d_tag == DT_SONAME)
		s = elf_strptr(elf, sh.sh_link, dyn.d_un.d_val);
	      if (s == NULL)
		continue;
	      if (dyn.d_tag == DT_NEEDED)
		img.needed.push_back(s);
	      else if (dyn.d_tag == DT_RUNPATH)
		img.runpath = s;
	      else if (dyn.d_tag == DT_RPATH)
		img.rpath = s;
	      else
		img.soname = s;
	    }
	}
      if (sh.sh_type == SHT_DYNSYM)
	{
	  Elf_Data* d = elf_getdata(scn, NULL);
	  // Entry 0 is stored too, which keeps vector positions equal to symbol indexes.
	  for (size_t i = 0; i < sh.sh_size / sh.sh_entsize; ++i)
	    {
	      Dyn_symbol ds;
	      gelf_getsym(d, i, &ds.sym);
	      const char* s = elf_strptr(elf, sh.sh_link, ds.sym.st_name);
	      ds.name = s == NULL ? "" : s;
	      img.dynsyms.push_back(ds);
	    }
	}
    }
  img.ok = true;
  elf_end(elf);
  close(fd);
  return img;
}

// How many entries of .dynamic have TAG, and the value of the first.
int
tag_count(const Dyn_image& img, int64_t tag, uint64_t* value = NULL)
{
  // Leaves *value untouched when the tag is absent, so callers set it to 0 beforehand.
  int n = 0;
  for (const auto& d : img.dynamic)
    if (d.first == tag)
      {
	if (n == 0 && value != NULL)
	  *value = d.second;
	++n;
      }
  return n;
}

// Reads in host byte order, which matches the x86-64 outputs examined here. The copy through
// memcpy allows any alignment; the caller must make sure that four bytes exist at OFF.
uint32_t
word32(const std::vector<unsigned char>& v, size_t off)
{
  uint32_t w;
  memcpy(&w, v.data() + off, 4);
  return w;
}

// The hash of the System V ABI, used for .hash and also for version names in .gnu.version_r. The
// top four bits are folded into bits 4 to 7 and then cleared, so a result fits in 28 bits. For
// "V1" it is 0x56 after the first character and 0x560 + 0x31 = 0x591 after the second.
uint32_t
sysv_hash(const char* name)
{
  uint32_t h = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
       *p != '\0'; ++p)
    {
      h = (h << 4) + *p;
      uint32_t g = h & 0xf0000000;
      if (g != 0)
	h ^= g >> 24;
      h &= ~g;
    }
  return h;
}

// The hash of .gnu.hash: multiply by 33 and add the byte, wrapping at 32 bits. "V" gives 5381 * 33
// + 86 = 177659. Bytes are read as unsigned, since a signed char would change the hash of names
// outside ASCII.
uint32_t
dj_hash(const char* name)
{
  uint32_t h = 5381;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
       *p != '\0'; ++p)
    h = h * 33 + *p;
  return h;
}

// The dynamic index of NAME found through ".hash", or 0.
uint32_t
lookup_sysv(const Dyn_image& img, const std::string& name)
{
  // The table is nbucket, nchain, then the buckets from byte 8, then one chain word for each
  // symbol. at() throws if the section is missing, so callers look here only when the hash style
  // includes it.
  const std::vector<unsigned char>& t = img.contents.at(".hash");
  uint32_t nbucket = word32(t, 0);
  uint32_t nchain = word32(t, 4);
  uint32_t i = word32(t, 8 + 4 * (sysv_hash(name.c_str()) % nbucket));
  // Index 0 ends a chain. The guard makes a chain that loops end as not found instead of hanging
  // the test.
  for (int guard = 0; i != 0 && guard < 100000; ++guard)
    {
      if (i >= nchain || i >= img.dynsyms.size())
	return 0;
      if (img.dynsyms[i].name == name)
	return i;
      // The chain array is indexed by symbol, so the word at position i is the next symbol in the
      // bucket of symbol i.
      i = word32(t, 8 + 4 * nbucket + 4 * i);
    }
  return 0;
}

// The dynamic index of NAME found through ".gnu.hash" (64-bit), or 0;
// *BLOOM tells whether the Bloom filter let the name through.
uint32_t
lookup_gnu(const Dyn_image& img, const std::string& name, bool* bloom)
{
  // Four header words are followed by 64-bit Bloom words, 32-bit buckets and 32-bit chain words.
  // Chain words exist only for symbols from symindx on, unlike in .hash.
  const std::vector<unsigned char>& t = img.contents.at(".gnu.hash");
  uint32_t nbuckets = word32(t, 0);
  uint32_t symindx = word32(t, 4);
  uint32_t maskwords = word32(t, 8);
  uint32_t shift2 = word32(t, 12);
  uint32_t h = dj_hash(name.c_str());
  uint64_t word;
  // The mask picks a Bloom word only if maskwords is a power of two, as the format demands. With h
  // = 200, maskwords = 4 and shift2 = 6, the word is 200 / 64 & 3 = 3 and the bits tested are 200
  // % 64 = 8 and 200 >> 6 = 3.
  memcpy(&word, t.data() + 16 + 8 * ((h / 64) & (maskwords - 1)), 8);
  uint64_t mask = (1ULL << (h % 64)) | (1ULL << ((h >> shift2) % 64));
  *bloom = (word & mask) == mask;
  // The Bloom words take 8 bytes each, which is what limits this reader to 64-bit outputs.
  size_t buckets = 16 + 8 * maskwords;
  size_t chain = buckets + 4 * nbuckets;
  uint32_t i = word32(t, buckets + 4 * (h % nbuckets));
  // The filter's answer does not end the search: the bucket is tried anyway, so that a test can
  // tell a wrong filter from a wrong chain.
  if (i == 0)
    return 0;
  for (; i < img.dynsyms.size(); ++i)
    {
      // A bucket holds the index of its first symbol, and the symbols of one bucket are
      // consecutive in .dynsym, so the walk just steps i. Subtracting symindx turns the symbol
      // index into a chain position.
      uint32_t c = word32(t, chain + 4 * (i - symindx));
      // The lowest bit of a chain word marks the end of the bucket and is not part of the hash, so
      // both sides set it before comparing. The name decides between symbols with equal hashes.
      if ((c | 1) == (h | 1) && img.dynsyms[i].name == name)
	return i;
      if ((c & 1) != 0)
	break;
    }
  return 0;
}

// Tests first write and compile sources into the scratch directory, then link there with varn,
// then read the output back or run it. Googletest makes a new fixture for each test, so files are
// shared only within one test.
class Dynamic_run : public ::testing::Test
{
 protected:
  // Writes SOURCE as NAME plus SUFFIX and makes NAME.o of it; gcc picks assembler or C by the
  // suffix. A failed compilation is reported but does not stop the test, since a function that
  // returns a value cannot use ASSERT.
  std::string
  compile(const std::string& name, const std::string& source,
	  const std::string& suffix, std::vector<std::string> flags)
  {
    std::string src = this->dir_.write(name + suffix, source);
    std::string obj = this->dir_.file(name + ".o");
    // FLAGS come after these defaults, so a test can override them.
    std::vector<std::string> args = {"-c", "-O1",
				      "-fno-asynchronous-unwind-tables"};
    args.insert(args.end(), flags.begin(), flags.end());
    args.insert(args.end(), {src, "-o", obj});
    Result r = korvo::testing::run_program("/usr/bin/gcc", args);
    EXPECT_EQ(0, r.status) << r.err;
    return obj;
  }

  // Runs the linker inside the scratch directory, which is why tests pass bare names such as d.o
  // and v.map and prepend the directory only when they open or run an output themselves. Success
  // is not checked here, because some tests expect a failure.
  Result
  varn(const std::vector<std::string>& args)
  {
    korvo::testing::run_options_t o;
    o.argv0 = "varn";
    o.cwd = this->dir_.path();
    return korvo::testing::run_program(korvo::testing::bin_path("varn"),
				       args, "", o);
  }

  korvo::testing::TempDir dir_{"varn-dynamic-run"};
};

} // End anonymous namespace.

// A program against the host's C library: PT_PHDR and PT_INTERP first,
// DT_NEEDED libc.so.6, the sysv hash table by default, the version need
// of write; it runs.
TEST_F(Dynamic_run, ProgramAgainstHostLibc)
{
  this->compile("d", syscall_source, ".s", {});
  Result r = this->varn({"-o", "d", std::string("--dynamic-linker=")
			 + host_loader, "d.o", host_libc});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);

  // The program is started directly, so the kernel must find the loader through PT_INTERP and the
  // loader must accept the dynamic section before _start gets control. The status 42 is what
  // _start puts in %edi for the exit call.
  Result run = korvo::testing::run_program(this->dir_.file("d"), {});
  EXPECT_EQ(42, run.status) << run.err;

  Dyn_image img = read_dyn(this->dir_.file("d"));
  ASSERT_TRUE(img.ok);
  // Stops the test before the fixed indexes 0 and 1 could run past the end of the vector.
  ASSERT_LE(4u, img.phdrs.size());
  EXPECT_EQ(PT_PHDR, img.phdrs[0].p_type);
  EXPECT_EQ(img.ehdr.e_phoff, img.phdrs[0].p_offset);
  // PT_PHDR must cover exactly the program header table, the number of headers times the size of
  // one.
  EXPECT_EQ(img.ehdr.e_phnum * sizeof(Elf64_Phdr), img.phdrs[0].p_filesz);
  EXPECT_EQ(PT_INTERP, img.phdrs[1].p_type);
  EXPECT_EQ(std::string(host_loader) + '\0', img.interp);
  int dynamic_segments = 0;
  for (const GElf_Phdr& ph : img.phdrs)
    if (ph.p_type == PT_DYNAMIC)
      {
	++dynamic_segments;
	EXPECT_EQ(img.sections[".dynamic"].sh_addr, ph.p_vaddr);
	EXPECT_EQ(PF_R | PF_W, ph.p_flags);
      }
  EXPECT_EQ(1, dynamic_segments);

  EXPECT_EQ(std::vector<std::string>{"libc.so.6"}, img.needed);
  uint64_t hash_addr = 0;
  EXPECT_EQ(1, tag_count(img, DT_HASH, &hash_addr));
  EXPECT_EQ(img.sections[".hash"].sh_addr, hash_addr);
  EXPECT_EQ(0, tag_count(img, DT_GNU_HASH));
  EXPECT_EQ(1, tag_count(img, DT_VERNEED));
  uint64_t verneednum = 0;
  EXPECT_EQ(1, tag_count(img, DT_VERNEEDNUM, &verneednum));
  EXPECT_EQ(1u, verneednum);
  EXPECT_EQ(0, tag_count(img, DT_VERDEF));
  // Five spare null entries and the terminating one close the list.
  ASSERT_LE(6u, img.dynamic.size());
  // The size check above also keeps this unsigned subtraction from wrapping around.
  for (size_t i = img.dynamic.size() - 6; i < img.dynamic.size(); ++i)
    EXPECT_EQ(DT_NULL, img.dynamic[i].first);

  // write is a global dynamic symbol with version index 2, the first
  // needed version; the need names libc.so.6 and GLIBC_2.2.5.
  const GElf_Shdr& dynsym = img.sections[".dynsym"];
  // sh_info is the index of the first entry that is not local; here only the null symbol precedes
  // it.
  EXPECT_EQ(1u, dynsym.sh_info);
  // Zero stands for not found, as index 0 is the null symbol and can't be write.
  size_t write_index = 0;
  for (size_t i = 0; i < img.dynsyms.size(); ++i)
    if (img.dynsyms[i].name == "write")
      write_index = i;
  ASSERT_NE(0u, write_index);
  EXPECT_EQ(SHN_UNDEF, img.dynsyms[write_index].sym.st_shndx);
  EXPECT_EQ(write_index, lookup_sysv(img, "write"));
  const std::vector<unsigned char>& versym = img.contents[".gnu.version"];
  // One 16-bit version index for each dynamic symbol, in the same order. They are put together
  // from bytes, low byte first: 02 00 gives 2.
  ASSERT_EQ(2 * img.dynsyms.size(), versym.size());
  EXPECT_EQ(0, versym[0] | versym[1]);
  EXPECT_EQ(2, versym[2 * write_index] | versym[2 * write_index + 1] << 8);
  const std::vector<unsigned char>& verneed = img.contents[".gnu.version_r"];
  // One need record of 16 bytes followed by one 16-byte record for its single version.
  ASSERT_EQ(32u, verneed.size());
  EXPECT_EQ(1u, img.sections[".gnu.version_r"].sh_info);
  const std::vector<unsigned char>& dynstr = img.contents[".dynstr"];
  auto str_at = [&](uint32_t off) {
    return std::string(reinterpret_cast<const char*>(dynstr.data() + off));
  };
  EXPECT_EQ("libc.so.6", str_at(word32(verneed, 4)));
  // The link to a next need record is zero because libc.so.6 is the only library.
  EXPECT_EQ(0u, word32(verneed, 12));
  EXPECT_EQ("GLIBC_2.2.5", str_at(word32(verneed, 16 + 8)));
  EXPECT_EQ(sysv_hash("GLIBC_2.2.5"), word32(verneed, 16));
  // This number ties the need to the symbol: it must equal the index that .gnu.version holds for
  // write.
  EXPECT_EQ(2, verneed[16 + 6] | verneed[16 + 7] << 8);

  // With only undefined globals ".gnu.hash" has one bucket, one empty
  // Bloom word and no chain; its first hashed index is past them all.
  r = this->varn({"-o", "g", "--hash-style=gnu", "d.o", host_libc});
  ASSERT_EQ(0, r.status) << r.err;
  img = read_dyn(this->dir_.file("g"));
  const std::vector<unsigned char>& gnu = img.contents[".gnu.hash"];
  // 16 bytes of header, one Bloom word of 8 and one bucket of 4 make 28.
  ASSERT_EQ(28u, gnu.size());
  EXPECT_EQ(1u, word32(gnu, 0));
  EXPECT_EQ(img.dynsyms.size(), word32(gnu, 4));
  EXPECT_EQ(1u, word32(gnu, 8));
  EXPECT_EQ(0u, word32(gnu, 12));
  EXPECT_EQ(0u, img.sections.count(".hash"));
}

// A shared library under each hash style: it loads through dlopen, its
// functions answer, and every exported name is found through each hash
// table it has at the same index.
TEST_F(Dynamic_run, SharedLibraryHashStyles)
{
  this->compile("lib", library_source, ".c", {"-fPIC"});
  for (const char* style : {"sysv", "gnu", "both"})
    {
      std::string out = std::string("lib") + style + ".so";
      Result r = this->varn({"-shared", "--soname", "libt.so.1",
			     std::string("--hash-style=") + style, "-o", out,
			     "lib.o"});
      ASSERT_EQ(0, r.status) << r.err;
      std::string path = this->dir_.file(out);

      // RTLD_NOW resolves everything at once, so a bad relocation shows here and not at a later
      // call. RTLD_LOCAL keeps the names out of the global scope, as each round loads a library
      // that defines the same functions.
      void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      ASSERT_NE(nullptr, h) << style << ": " << dlerror();
      typedef int (*Fn1)(int);
      typedef int (*Fn2)(int, int);
      Fn1 triple = reinterpret_cast<Fn1>(dlsym(h, "triple"));
      Fn2 add = reinterpret_cast<Fn2>(dlsym(h, "add"));
      Fn2 sub = reinterpret_cast<Fn2>(dlsym(h, "sub"));
      ASSERT_NE(nullptr, triple) << style;
      ASSERT_NE(nullptr, add) << style;
      ASSERT_NE(nullptr, sub) << style;
      EXPECT_EQ(15, triple(5));
      EXPECT_EQ(5, add(2, 3));
      EXPECT_EQ(-1, sub(2, 3));
      EXPECT_EQ(nullptr, dlsym(h, "hidden_fn")) << style;
      dlclose(h);

      Dyn_image img = read_dyn(path);
      ASSERT_TRUE(img.ok);
      EXPECT_EQ(ET_DYN, img.ehdr.e_type);
      EXPECT_EQ(0u, img.sections.count(".interp")) << style;
      EXPECT_EQ("libt.so.1", img.soname);
      // Written as "not the other style", so that "both" makes the two flags true.
      bool sysv = strcmp(style, "gnu") != 0;
      bool gnu = strcmp(style, "sysv") != 0;
      EXPECT_EQ(sysv ? 1u : 0u, img.sections.count(".hash")) << style;
      EXPECT_EQ(gnu ? 1u : 0u, img.sections.count(".gnu.hash")) << style;
      EXPECT_EQ(sysv ? 1 : 0, tag_count(img, DT_HASH)) << style;
      EXPECT_EQ(gnu ? 1 : 0, tag_count(img, DT_GNU_HASH)) << style;
      // The GNU table mixes 64-bit and 32-bit words and so has no single entry size, while .hash
      // consists of 4-byte words throughout.
      if (gnu)
	EXPECT_EQ(0u, img.sections[".gnu.hash"].sh_entsize);
      if (sysv)
	EXPECT_EQ(4u, img.sections[".hash"].sh_entsize);

      std::vector<std::string> exported_names;
      for (size_t i = 1; i < img.dynsyms.size(); ++i)
	{
	  const Dyn_symbol& ds = img.dynsyms[i];
	  EXPECT_NE("hidden_fn", ds.name);
	  EXPECT_NE("helper", ds.name);
	  // Undefined symbols are left out of the lookups, since the GNU table holds only symbols the
	  // library defines.
	  if (ds.sym.st_shndx == SHN_UNDEF)
	    continue;
	  exported_names.push_back(ds.name);
	  if (sysv)
	    EXPECT_EQ(i, lookup_sysv(img, ds.name)) << style << " " << ds.name;
	  if (gnu)
	    {
	      bool bloom = false;
	      EXPECT_EQ(i, lookup_gnu(img, ds.name, &bloom))
		<< style << " " << ds.name;
	      // A filter that rejects a name the library has would make the loader skip the library,
	      // even with correct buckets and chains.
	      EXPECT_TRUE(bloom) << style << " " << ds.name;
	    }
	}
      for (const char* fn : {"triple", "add", "sub", "neg"})
	EXPECT_NE(exported_names.end(),
		  std::find(exported_names.begin(), exported_names.end(),
			    std::string(fn)))
	  << style << " " << fn;
      if (sysv)
	EXPECT_EQ(0u, lookup_sysv(img, "not_there"));
      if (gnu)
	{
	  bool bloom;
	  // The filter's answer is not checked for a missing name, because a Bloom filter may let a
	  // wrong name through.
	  EXPECT_EQ(0u, lookup_gnu(img, "not_there", &bloom));
	}
    }
}

// A shared library whose descriptor accesses to its own thread-local
// variables go through _TLS_MODULE_BASE_, and with a hidden function: the
// local entries of .dynsym precede the global ones, sh_info counts them,
// they have no version and no hash chain; the library works.
TEST_F(Dynamic_run, LocalEntriesFirstInDynsym)
{
  // The gnu2 dialect makes the compiler use TLS descriptors; the two static variables are what
  // bring in _TLS_MODULE_BASE_. The call of strlen adds an undefined libc symbol, so the output
  // has version data to check.
  this->compile("tls",
		"#include <string.h>\n"
		"int len(const char* s) { return (int) strlen(s); }\n"
		"static __thread int sa = 12;\n"
		"static __thread int sb = 24;\n"
		"__thread int shared_tv = 5;\n"
		"__attribute__((visibility(\"hidden\"))) int hidden_fn(void)"
		" { return 9; }\n"
		"int get_sa(void) { return sa; }\n"
		"int sum(void) { return sa + sb + shared_tv + hidden_fn(); }\n"
		"int bump(void) { sa += 1; sb += 2; return sa * 100 + sb; }\n",
		".c", {"-fPIC", "-mtls-dialect=gnu2"});
  for (const char* style : {"sysv", "gnu", "both"})
    {
      SCOPED_TRACE(style);
      const std::string out = std::string("libtls-") + style + ".so";
      Result r = this->varn({"-shared", std::string("--hash-style=") + style,
			     "-o", out, "tls.o", host_libc});
      ASSERT_EQ(0, r.status) << r.err;
      const std::string path = this->dir_.file(out);

      Dyn_image img = read_dyn(path);
      ASSERT_TRUE(img.ok);
      const GElf_Shdr& dynsym = img.sections.at(".dynsym");
      size_t locals = 0;
      // Counts the leading run of local entries. The null symbol has local binding and is
      // included, as sh_info requires.
      while (locals < img.dynsyms.size()
	     && GELF_ST_BIND(img.dynsyms[locals].sym.st_info) == STB_LOCAL)
	++locals;
      EXPECT_EQ(locals, dynsym.sh_info);
      bool module_base = false;
      for (size_t i = 0; i < img.dynsyms.size(); ++i)
	{
	  const Dyn_symbol& ds = img.dynsyms[i];
	  // Together with the count above this proves the split: no local entry may follow the first
	  // global one.
	  if (i >= locals)
	    EXPECT_NE(STB_LOCAL, GELF_ST_BIND(ds.sym.st_info)) << ds.name;
	  if (ds.name == "_TLS_MODULE_BASE_")
	    {
	      module_base = true;
	      EXPECT_LT(i, locals);
	    }
	}
      EXPECT_TRUE(module_base);
      // Local entries have version 0 and are found by no hash table;
      // every defined global is.
      const std::vector<unsigned char>& versym =
	img.contents.at(".gnu.version");
      ASSERT_EQ(2 * img.dynsyms.size(), versym.size());
      for (size_t i = 1; i < img.dynsyms.size(); ++i)
	{
	  const Dyn_symbol& ds = img.dynsyms[i];
	  const bool sysv = strcmp(style, "gnu") != 0;
	  const bool gnu = strcmp(style, "sysv") != 0;
	  if (i < locals)
	    {
	      EXPECT_EQ(0, versym[2 * i] | versym[2 * i + 1]) << ds.name;
	      // A nameless entry, such as the null symbol, has nothing to look up.
	      if (ds.name.empty())
		continue;
	      if (sysv)
		EXPECT_EQ(0u, lookup_sysv(img, ds.name)) << ds.name;
	      bool bloom;
	      if (gnu)
		EXPECT_EQ(0u, lookup_gnu(img, ds.name, &bloom)) << ds.name;
	      continue;
	    }
	  if (ds.sym.st_shndx == SHN_UNDEF)
	    continue;
	  if (sysv)
	    EXPECT_EQ(i, lookup_sysv(img, ds.name)) << ds.name;
	  bool bloom = false;
	  if (gnu)
	    EXPECT_EQ(i, lookup_gnu(img, ds.name, &bloom)) << ds.name;
	}
      // nchain counts the local entries too, though no chain leads to them, because the chain
      // array is indexed by symbol number.
      if (strcmp(style, "gnu") != 0)
	EXPECT_EQ(img.dynsyms.size(), word32(img.contents.at(".hash"), 4));

      void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      ASSERT_NE(nullptr, h) << dlerror();
      typedef int (*Fn)(void);
      Fn get_sa = reinterpret_cast<Fn>(dlsym(h, "get_sa"));
      Fn sum = reinterpret_cast<Fn>(dlsym(h, "sum"));
      Fn bump = reinterpret_cast<Fn>(dlsym(h, "bump"));
      ASSERT_NE(nullptr, get_sa);
      ASSERT_NE(nullptr, sum);
      ASSERT_NE(nullptr, bump);
      EXPECT_EQ(12, get_sa());
      EXPECT_EQ(12 + 24 + 5 + 9, sum());
      // Runs after sum, on the initial values: sa becomes 13 and sb 26, and 13 * 100 + 26 = 1326.
      // A wrong offset for either variable would show in its own digits.
      EXPECT_EQ(1326, bump());
      EXPECT_EQ(nullptr, dlsym(h, "_TLS_MODULE_BASE_"));
      EXPECT_EQ(nullptr, dlsym(h, "hidden_fn"));
      dlclose(h);
    }
}

// The tags that options add to a shared library's dynamic section.
TEST_F(Dynamic_run, DynamicSectionTags)
{
  this->compile("lib", library_source, ".c", {"-fPIC"});
  struct Case
  {
    std::vector<std::string> options;
    std::string runpath;
    std::string rpath;
    uint64_t flags;
    uint64_t flags_1;
    // The expected number of DT_NULL entries: the spare ones, five by default, plus the
    // terminating one. With --spare-dynamic-tags=0 only that last one is left.
    size_t nulls;
    bool interp;
  };
  // The first case shows that a repeated -rpath directory is kept once, at its first place. The
  // second shows the same option giving DT_RPATH in place of DT_RUNPATH when new tags are
  // disabled.
  const Case cases[] = {
    {{"-rpath", "/a", "-rpath", "/b", "-rpath", "/a"}, "/a:/b", "", 0, 0, 6,
     false},
    {{"-rpath", "/a", "--disable-new-dtags"}, "", "/a", 0, 0, 6, false},
    {{"-z", "now", "-z", "nodelete", "--spare-dynamic-tags=0"}, "", "",
     DF_BIND_NOW, DF_1_NOW | DF_1_NODELETE, 1, false},
    {{"-Bsymbolic", "--dynamic-linker=/x/ld.so"}, "", "", DF_SYMBOLIC, 0, 6,
     true},
  };
  int n = 0;
  for (const Case& c : cases)
    {
      std::string out = "tags" + std::to_string(n++) + ".so";
      std::vector<std::string> args = {"-shared", "-o", out};
      args.insert(args.end(), c.options.begin(), c.options.end());
      args.push_back("lib.o");
      Result r = this->varn(args);
      ASSERT_EQ(0, r.status) << r.err;
      Dyn_image img = read_dyn(this->dir_.file(out));
      ASSERT_TRUE(img.ok);
      EXPECT_EQ(c.runpath, img.runpath) << out;
      EXPECT_EQ(c.rpath, img.rpath) << out;
      uint64_t v = 0;
      // A flag word of zero means that the tag must be missing altogether, not present with value
      // 0.
      EXPECT_EQ(c.flags != 0 ? 1 : 0, tag_count(img, DT_FLAGS, &v)) << out;
      if (c.flags != 0)
	EXPECT_EQ(c.flags, v) << out;
      v = 0;
      EXPECT_EQ(c.flags_1 != 0 ? 1 : 0, tag_count(img, DT_FLAGS_1, &v))
	<< out;
      if (c.flags_1 != 0)
	EXPECT_EQ(c.flags_1, v) << out;
      EXPECT_EQ((int) c.nulls, tag_count(img, DT_NULL)) << out;
      EXPECT_EQ(DT_NULL, img.dynamic.back().first) << out;
      // DT_DEBUG is for the debugger to find the loader's data through the executable, so a shared
      // library has none.
      EXPECT_EQ(0, tag_count(img, DT_DEBUG)) << out;
      EXPECT_EQ(c.interp ? 1u : 0u, img.sections.count(".interp")) << out;
      if (c.interp)
	EXPECT_EQ(std::string("/x/ld.so") + '\0', img.interp);
    }

  // In an executable -z nodelete is dropped; -z now stays.
  this->compile("d", syscall_source, ".s", {});
  Result r = this->varn({"-o", "d", "-z", "nodelete", "-z", "now", "d.o",
			 host_libc});
  ASSERT_EQ(0, r.status) << r.err;
  Dyn_image img = read_dyn(this->dir_.file("d"));
  uint64_t v = 0;
  EXPECT_EQ(1, tag_count(img, DT_FLAGS_1, &v));
  // Compares the whole word, so a DF_1_NODELETE left in it would fail the test.
  EXPECT_EQ(static_cast<uint64_t>(DF_1_NOW), v);
  // Without --dynamic-linker the back end names its own interpreter.
  EXPECT_EQ(1u, img.sections.count(".interp"));
}

// A library given under --as-needed that nothing uses gets no
// DT_NEEDED; one that is used keeps it.
TEST_F(Dynamic_run, AsNeeded)
{
  this->compile("d", syscall_source, ".s", {});
  const char* const quiet_source =
    "\t.globl _start\n\t.text\n_start:\n\tmov $60, %eax\n\txor %edi, %edi\n"
    "\tsyscall\n";
  this->compile("q", quiet_source, ".s", {});
  // --as-needed affects only the libraries after it on the command line, so it must stand before
  // the C library.
  Result r = this->varn({"-o", "q", "q.o", "--as-needed", host_libc});
  ASSERT_EQ(0, r.status) << r.err;
  Dyn_image img = read_dyn(this->dir_.file("q"));
  EXPECT_TRUE(img.needed.empty());
  EXPECT_EQ(0u, img.sections.count(".gnu.version"));

  // The program never calls write; the undefined reference alone is enough to make the library
  // needed.
  r = this->varn({"-o", "d", "d.o", "--as-needed", host_libc});
  ASSERT_EQ(0, r.status) << r.err;
  img = read_dyn(this->dir_.file("d"));
  EXPECT_EQ(std::vector<std::string>{"libc.so.6"}, img.needed);
}

// A version script's definitions in a shared library: the base version
// named by --soname, then V1 and V2 (which depends on V1), 92 bytes.
TEST_F(Dynamic_run, VersionDefinitions)
{
  this->compile("lib", library_source, ".c", {"-fPIC"});
  this->dir_.write("v.map",
		   "V1 { global: triple; add; local: *; };\n"
		   "V2 { global: sub; neg; } V1;\n");
  Result r = this->varn({"-shared", "--soname", "libfoo.so.1",
			 "--version-script", "v.map", "-o", "libv.so",
			 "lib.o"});
  ASSERT_EQ(0, r.status) << r.err;
  Dyn_image img = read_dyn(this->dir_.file("libv.so"));
  ASSERT_TRUE(img.ok);
  const std::vector<unsigned char>& vd = img.contents[".gnu.version_d"];
  // A definition takes 20 bytes and each of its names 8. The base version and V1 have one name
  // each, 28 bytes apiece, so V2 starts at 56; with its own name and its parent's it takes 36, and
  // 28 + 28 + 36 = 92.
  ASSERT_EQ(92u, vd.size());
  EXPECT_EQ(3u, img.sections[".gnu.version_d"].sh_info);
  uint64_t n = 0;
  EXPECT_EQ(1, tag_count(img, DT_VERDEFNUM, &n));
  EXPECT_EQ(3u, n);
  // The base version: flag VER_FLG_BASE, index 1, one name.
  EXPECT_EQ(VER_FLG_BASE, vd[2] | vd[3] << 8);
  EXPECT_EQ(1, vd[4] | vd[5] << 8);
  EXPECT_EQ(1, vd[6] | vd[7] << 8);
  // V2: index 3, two names.
  EXPECT_EQ(3, vd[56 + 4] | vd[56 + 5] << 8);
  EXPECT_EQ(2, vd[56 + 6] | vd[56 + 7] << 8);
  // A zero link to the next definition marks V2 as the last.
  EXPECT_EQ(0u, word32(vd, 56 + 16));
  const std::vector<unsigned char>& dynstr = img.contents[".dynstr"];
  auto str_at = [&](uint32_t off) {
    return std::string(reinterpret_cast<const char*>(dynstr.data() + off));
  };
  EXPECT_EQ("libfoo.so.1", str_at(word32(vd, 20)));
  EXPECT_EQ("V2", str_at(word32(vd, 56 + 20)));
  // The second name of a definition is the version it depends on, 8 bytes after its own name at 56
  // + 20.
  EXPECT_EQ("V1", str_at(word32(vd, 56 + 28)));

  // The version symbols V1 and V2 are absolute, of version index 2 and
  // 3; the functions carry their versions.
  const std::vector<unsigned char>& versym = img.contents[".gnu.version"];
  // A name missing from .dynsym reads as 0 through operator[] and fails the comparisons below. The
  // values are not masked, so the hidden bit of a version index must be clear as well.
  std::map<std::string, int> index_of;
  for (size_t i = 1; i < img.dynsyms.size(); ++i)
    index_of[img.dynsyms[i].name] = versym[2 * i] | versym[2 * i + 1] << 8;
  EXPECT_EQ(2, index_of["V1"]);
  EXPECT_EQ(3, index_of["V2"]);
  EXPECT_EQ(2, index_of["triple"]);
  EXPECT_EQ(3, index_of["neg"]);

  void* h = dlopen(this->dir_.file("libv.so").c_str(), RTLD_NOW);
  ASSERT_NE(nullptr, h) << dlerror();
  typedef int (*Fn1)(int);
  // Asks for the function by version, so the loader must match the definitions and the version
  // index of neg, not just the name.
  Fn1 neg = reinterpret_cast<Fn1>(dlvsym(h, "neg", "V2"));
  ASSERT_NE(nullptr, neg);
  EXPECT_EQ(-4, neg(4));
  dlclose(h);
}

// Messages of dynamic links: a needed name no input supplies under
// --copy-dt-needed-entries, a version the script does not define, a
// local symbol named by --export-dynamic-symbol.
TEST_F(Dynamic_run, Diagnostics)
{
  this->compile("d", syscall_source, ".s", {});
  // The C library itself needs the loader, and no input on this command line supplies it, which is
  // what the message reports.
  Result r = this->varn({"-o", "d", "--copy-dt-needed-entries", "d.o",
			 host_libc});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos,
	    r.err.find("varn: error: --copy-dt-needed-entries is not "
		       "supported but is required for ld-linux-x86-64.so.2 in "
		       + std::string(host_libc) + "\n")) << r.err;

  // The .symver directive gives api the default version VX, and the link has no version script
  // that could define it.
  const char* const versioned_source =
    "\t.text\n"
    "\t.globl impl\n"
    "impl:\n"
    "\tret\n"
    "\t.symver impl, api@@VX\n";
  this->compile("v", versioned_source, ".s", {});
  r = this->varn({"-shared", "-o", "libv.so", "v.o"});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos,
	    r.err.find("varn: error: symbol api has undefined version VX\n"))
    << r.err;

  this->compile("lib", library_source, ".c", {"-fPIC"});
  this->dir_.write("local.map", "{ global: add; local: *; };\n");
  // The script's "local: *" makes sub local before the option asks to export it. The conflict is
  // only a warning: the link succeeds and sub stays out of .dynsym.
  r = this->varn({"-shared", "-o", "libl.so", "--version-script",
		  "local.map", "--export-dynamic-symbol=sub", "lib.o"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos,
	    r.err.find("varn: warning: Cannot export local symbol 'sub'\n"))
    << r.err;
  Dyn_image img = read_dyn(this->dir_.file("libl.so"));
  for (const Dyn_symbol& ds : img.dynsyms)
    EXPECT_NE("sub", ds.name);
}

// A program that reads environ from the host's C library: the variable
// is copied into the program's ".bss" with a COPY relocation, and the
// program runs. The relocation comes from the back end's scan; until it
// makes dynamic relocations the test says so and skips.
TEST_F(Dynamic_run, CopyRelocationForEnviron)
{
  // Exits with 5 when environ and its first entry are set and with 9 otherwise, so the status
  // tells whether the program's copy holds what the C library stored.
  const char* const environ_source =
    "extern char **environ;\n"
    "static long sys1(long n, long a)\n"
    "{\n"
    "  long r;\n"
    "  __asm__ volatile(\"syscall\" : \"=a\"(r) : \"a\"(n), \"D\"(a)\n"
    "                   : \"rcx\", \"r11\", \"memory\");\n"
    "  return r;\n"
    "}\n"
    "void _start(void)\n"
    "{\n"
    "  sys1(60, environ != 0 && environ[0] != 0 ? 5 : 9);\n"
    "  for (;;) ;\n"
    "}\n";
  // Code that is not position-independent addresses environ directly, at an address fixed at link
  // time. That is why the variable needs a place inside the program.
  this->compile("e", environ_source, ".c",
		{"-fno-pic", "-ffreestanding", "-fno-stack-protector"});
  Result r = this->varn({"-o", "e", std::string("--dynamic-linker=")
			 + host_loader, "e.o", host_libc});
  ASSERT_EQ(0, r.status) << r.err;
  Dyn_image img = read_dyn(this->dir_.file("e"));
  ASSERT_TRUE(img.ok);
  if (img.sections.count(".rela.dyn") == 0)
    GTEST_SKIP() << "the back end makes no dynamic relocations yet";

  const std::vector<unsigned char>& rela = img.contents[".rela.dyn"];
  size_t environ_index = 0;
  for (size_t i = 0; i < img.dynsyms.size(); ++i)
    if (img.dynsyms[i].name == "environ")
      environ_index = i;
  ASSERT_NE(0u, environ_index);
  const GElf_Sym& sym = img.dynsyms[environ_index].sym;
  const GElf_Shdr& bss = img.sections[".bss"];
  // The symbol must be defined inside .bss, so that the program and the C library use the same
  // copy.
  EXPECT_GE(sym.st_value, bss.sh_addr);
  EXPECT_LT(sym.st_value, bss.sh_addr + bss.sh_size);
  int copies = 0;
  // A record has 24 bytes, with its info word at offset 8: the relocation type in the low 32 bits
  // and the dynamic symbol index in the high 32.
  for (size_t off = 0; off + 24 <= rela.size(); off += 24)
    {
      uint64_t info;
      memcpy(&info, rela.data() + off + 8, 8);
      if ((info & 0xffffffff) == R_X86_64_COPY)
	{
	  ++copies;
	  EXPECT_EQ(environ_index, info >> 32);
	}
    }
  EXPECT_EQ(1, copies);

  // Status 5 also requires that the program is started with at least one environment variable.
  Result run = korvo::testing::run_program(this->dir_.file("e"), {"x"});
  EXPECT_EQ(5, run.status) << run.err;
}

// The link map names the dynamic sections' contents.
TEST_F(Dynamic_run, LinkMapListsDynamicData)
{
  this->compile("d", syscall_source, ".s", {});
  Result r = this->varn({"-o", "d", "-M", "--hash-style=both", "d.o",
			 host_libc});
  ASSERT_EQ(0, r.status) << r.err;
  // The map goes to standard output, so the headings are looked for in r.out.
  for (const char* what : {"** dynsym", "** string table", "** hash",
			   "** versions", "** version refs", "** dynamic"})
    EXPECT_NE(std::string::npos, r.out.find(what)) << what;
}

// A library that needs missing_fn: a program linked against it is refused
// by default and with --no-allow-shlib-undefined, and linked with
// --allow-shlib-undefined; a shared library is allowed by default.  Weak
// references and symbols the program defines are not reported.
TEST_F(Dynamic_run, UndefinedReferencesOfSharedLibraries)
{
  // Of the three references only missing_fn may be reported: maybe_fn is weak, and user.c defines
  // provided_fn.
  this->compile("needs",
		"int missing_fn(void);\n"
		"int maybe_fn(void) __attribute__((weak));\n"
		"int provided_fn(void);\n"
		"int call_missing(void)\n"
		"{ return missing_fn() + provided_fn() + (maybe_fn ? 1 : 0); }\n",
		".c", {"-fPIC"});
  // Linking the library itself with undefined symbols succeeds silently; the check belongs to the
  // link that uses it.
  Result r = this->varn({"-shared", "-o", "libneeds.so", "needs.o"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  this->compile("user",
		"int call_missing(void);\n"
		"int provided_fn(void) { return 1; }\n"
		"void _start(void) { call_missing(); for (;;) ; }\n",
		".c", {});

  const std::string report
    = "libneeds.so: error: undefined reference to 'missing_fn'\n";
  struct Case
  {
    std::vector<std::string> options;
    int status;
    bool reported;
  };
  // The default depends on the kind of output: -pie is treated like an executable and refuses,
  // -shared allows. An explicit option overrides the default either way.
  const Case cases[] = {
    {{}, 1, true},
    {{"--no-allow-shlib-undefined"}, 1, true},
    {{"--allow-shlib-undefined"}, 0, false},
    {{"-shared"}, 0, false},
    {{"-shared", "--no-allow-shlib-undefined"}, 1, true},
    {{"-pie"}, 1, true},
  };
  for (const Case& c : cases)
    {
      std::string what;
      for (const std::string& o : c.options)
	what += o + " ";
      std::vector<std::string> args = c.options;
      args.insert(args.end(), {"-o", "user", "user.o", "libneeds.so"});
      r = this->varn(args);
      EXPECT_EQ(c.status, r.status) << what << r.err;
      // Compares the complete error output, so a second message, for example about maybe_fn, or a
      // repeated one fails the case.
      EXPECT_EQ(c.reported ? report : "", r.err) << what;
    }
}
