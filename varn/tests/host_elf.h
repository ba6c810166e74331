// A small reader of ELF files for the linker's end-to-end tests:
// sections, symbols, program headers and bytes at addresses, for 32- and
// 64-bit files of either byte order.

#ifndef VARN_TESTS_HOST_ELF_H
#define VARN_TESTS_HOST_ELF_H

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "korvo-run.h"
#include "program_fixture.h"

namespace varn_test
{

inline uint64_t
get_le(const std::string& d, uint64_t off, int bytes)
{
  uint64_t v = 0;
  if (off + bytes > d.size())
    return 0;
  for (int i = bytes - 1; i >= 0; --i)
    v = (v << 8) | static_cast<unsigned char>(d[off + i]);
  return v;
}

inline uint64_t
get_be(const std::string& d, uint64_t off, int bytes)
{
  uint64_t v = 0;
  if (off + bytes > d.size())
    return 0;
  for (int i = 0; i < bytes; ++i)
    v = (v << 8) | static_cast<unsigned char>(d[off + i]);
  return v;
}

struct Host_section
{
  uint32_t type = 0;
  uint64_t flags = 0, addr = 0, offset = 0, size = 0, entsize = 0;
  uint32_t link = 0, info = 0;
};

struct Host_phdr
{
  uint32_t type = 0, flags = 0;
  uint64_t offset = 0, vaddr = 0, filesz = 0, memsz = 0;
};

struct Host_symbol
{
  uint64_t value = 0;
  unsigned int shndx = 0;
  unsigned char info = 0;
};

struct Host_image
{
  std::string data;
  bool is64 = true;
  bool big_endian = false;
  // The header's type, machine and flags.
  unsigned type = 0, machine = 0;
  uint32_t flags = 0;
  std::map<std::string, Host_section> sections;
  std::map<std::string, uint64_t> symbols;
  // The entries of ".dynsym" by name.
  std::map<std::string, Host_symbol> dynsyms;
  std::vector<Host_phdr> phdrs;

  explicit Host_image(const std::string& path)
    : data(korvo::testing::read_file(path))
  {
    if (data.size() < 52 || data.compare(0, 4, "\x7f" "ELF") != 0)
      return;
    is64 = data[4] == 2;
    big_endian = data[5] == 2;
    const int w = is64 ? 8 : 4;
    auto at = [&](uint64_t off, int bytes) { return get(off, bytes); };
    type = at(16, 2);
    machine = at(18, 2);
    flags = at(is64 ? 0x30 : 0x24, 4);
    uint64_t phoff = at(is64 ? 0x20 : 0x1c, w);
    uint64_t shoff = at(is64 ? 0x28 : 0x20, w);
    unsigned phentsize = at(is64 ? 0x36 : 0x2a, 2);
    unsigned phnum = at(is64 ? 0x38 : 0x2c, 2);
    unsigned shentsize = at(is64 ? 0x3a : 0x2e, 2);
    unsigned shnum = at(is64 ? 0x3c : 0x30, 2);
    unsigned shstrndx = at(is64 ? 0x3e : 0x32, 2);
    for (unsigned i = 0; i < phnum; ++i)
      {
	uint64_t p = phoff + i * phentsize;
	Host_phdr ph;
	ph.type = at(p, 4);
	if (is64)
	  {
	    ph.flags = at(p + 4, 4);
	    ph.offset = at(p + 8, 8);
	    ph.vaddr = at(p + 16, 8);
	    ph.filesz = at(p + 32, 8);
	    ph.memsz = at(p + 40, 8);
	  }
	else
	  {
	    ph.offset = at(p + 4, 4);
	    ph.vaddr = at(p + 8, 4);
	    ph.filesz = at(p + 16, 4);
	    ph.memsz = at(p + 20, 4);
	    ph.flags = at(p + 24, 4);
	  }
	phdrs.push_back(ph);
      }
    auto sh = [&](unsigned i, unsigned f64, unsigned f32, int bytes64) {
      return at(shoff + i * shentsize + (is64 ? f64 : f32),
		is64 ? bytes64 : 4);
    };
    uint64_t strtab = sh(shstrndx, 24, 16, 8);
    for (unsigned i = 1; i < shnum; ++i)
      {
	Host_section s;
	s.type = sh(i, 4, 4, 4);
	s.flags = sh(i, 8, 8, 8);
	s.addr = sh(i, 16, 12, 8);
	s.offset = sh(i, 24, 16, 8);
	s.size = sh(i, 32, 20, 8);
	s.link = sh(i, 40, 24, 4);
	s.info = sh(i, 44, 28, 4);
	s.entsize = sh(i, 56, 36, 8);
	std::string name = data.c_str() + strtab + sh(i, 0, 0, 4);
	sections[name] = s;
	if (s.type == 2 || s.type == 11)
	  {
	    uint64_t names = sh(s.link, 24, 16, 8);
	    const unsigned symsize = is64 ? 24 : 16;
	    for (uint64_t o = symsize; o < s.size; o += symsize)
	      {
		const std::string name
		  = data.c_str() + names + at(s.offset + o, 4);
		const uint64_t value = at(s.offset + o + (is64 ? 8 : 4), w);
		if (s.type == 2)
		  {
		    symbols[name] = value;
		    continue;
		  }
		Host_symbol& ds = dynsyms[name];
		ds.value = value;
		ds.info = at(s.offset + o + (is64 ? 4 : 12), 1);
		ds.shndx = at(s.offset + o + (is64 ? 6 : 14), 2);
	      }
	  }
      }
  }

  bool
  ok() const
  { return !sections.empty(); }

  // BYTES bytes at file offset OFF in the file's byte order.
  uint64_t
  get(uint64_t off, int bytes) const
  { return big_endian ? get_be(data, off, bytes) : get_le(data, off, bytes); }

  // The same in a string of the file's bytes.
  uint64_t
  get_in(const std::string& d, uint64_t off, int bytes) const
  { return big_endian ? get_be(d, off, bytes) : get_le(d, off, bytes); }

  std::string
  contents(const std::string& name) const
  {
    auto p = sections.find(name);
    if (p == sections.end())
      return std::string();
    return data.substr(p->second.offset, p->second.size);
  }

  // LEN bytes at address ADDR of an allocated section with contents.
  std::string
  bytes_at(uint64_t addr, size_t len) const
  {
    for (const auto& s : sections)
      if (s.second.addr != 0 && addr >= s.second.addr
	  && addr + len <= s.second.addr + s.second.size)
	return data.substr(s.second.offset + (addr - s.second.addr), len);
    return std::string();
  }
};

// A RELA record of an output.
struct Host_rela
{
  uint64_t offset;
  uint32_t type;
  uint32_t sym;
  int64_t addend;
};

// The RELA records of section NAME of IMG, or its REL records with
// addend 0.
inline std::vector<Host_rela>
host_relas(const Host_image& img, const std::string& name)
{
  std::vector<Host_rela> v;
  auto p = img.sections.find(name);
  if (p == img.sections.end())
    return v;
  const bool rel = p->second.type == 9;
  const unsigned es = (img.is64 ? 24 : 12) - (rel ? (img.is64 ? 8 : 4) : 0);
  for (uint64_t o = 0; o + es <= p->second.size; o += es)
    {
      const uint64_t at = p->second.offset + o;
      Host_rela r;
      if (img.is64)
	{
	  r.offset = img.get(at, 8);
	  const uint64_t info = img.get(at + 8, 8);
	  r.sym = info >> 32;
	  r.type = info & 0xffffffff;
	  r.addend = rel ? 0 : static_cast<int64_t>(img.get(at + 16, 8));
	}
      else
	{
	  r.offset = img.get(at, 4);
	  const uint32_t info = img.get(at + 4, 4);
	  r.sym = info >> 8;
	  r.type = info & 0xff;
	  r.addend = rel ? 0 : static_cast<int32_t>(img.get(at + 8, 4));
	}
      v.push_back(r);
    }
  return v;
}

// How many of V have type TYPE.
inline int
count_type(const std::vector<Host_rela>& v, uint32_t type)
{
  int n = 0;
  for (const Host_rela& r : v)
    n += r.type == type;
  return n;
}

// Bytes written as hexadecimal digits, for readable comparisons.
inline std::string
hex_of(const std::string& bytes)
{
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (unsigned char c : bytes)
    {
      s += digits[c >> 4];
      s += digits[c & 15];
    }
  return s;
}

// The host compiler's path of a start file or library.
inline std::string
gcc_file_name(const std::string& name)
{
  korvo::testing::run_result_t r = korvo::testing::run_program(
    "/usr/bin/gcc", {"-print-file-name=" + name});
  std::string s = r.out;
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
    s.pop_back();
  return s;
}

// The inputs of a static C program of the host's C library around OBJS.
inline std::vector<std::string>
static_c_program_inputs(const std::vector<std::string>& objs)
{
  std::vector<std::string> args = {"-static", gcc_file_name("crt1.o"),
				   gcc_file_name("crti.o"),
				   gcc_file_name("crtbeginT.o")};
  args.insert(args.end(), objs.begin(), objs.end());
  args.insert(args.end(), {"--start-group", gcc_file_name("libgcc.a"),
			   gcc_file_name("libgcc_eh.a"),
			   gcc_file_name("libc.a"), "--end-group",
			   gcc_file_name("crtend.o"), gcc_file_name("crtn.o")});
  return args;
}

// Links of host objects that gcc compiles (NAME.c) or assembles (NAME.s).
class Host_link_test : public Varn_program_test
{
 protected:
  explicit Host_link_test(const char* dir_prefix)
    : Varn_program_test(dir_prefix)
  { }

  // Builds NAME into NAME.o with FLAGS added; the object's name.
  std::string
  cc(const std::string& name, const std::string& source,
     const std::vector<std::string>& flags = {})
  {
    std::string src = this->dir_.write(name, source);
    std::vector<std::string> args = {"-c", "-O1", "-fno-stack-protector"};
    args.insert(args.end(), flags.begin(), flags.end());
    args.insert(args.end(), {src, "-o", this->dir_.file(name + ".o")});
    korvo::testing::run_result_t r =
      korvo::testing::run_program("/usr/bin/gcc", args);
    EXPECT_EQ(0, r.status) << r.err;
    return name + ".o";
  }
};

} // End namespace varn_test.

#endif // !defined(VARN_TESTS_HOST_ELF_H)
