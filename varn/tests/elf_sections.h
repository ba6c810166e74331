// Test helpers: varn run in a folder, the sections of its 64-bit
// little-endian output read by name, and little-endian fields of byte
// strings.

#ifndef VARN_TESTS_ELF_SECTIONS_H
#define VARN_TESTS_ELF_SECTIONS_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "korvo-run.h"

namespace varn_test
{

// varn run with ARGS in DIR.
inline korvo::testing::run_result_t
run_varn(const korvo::testing::TempDir& dir,
	 const std::vector<std::string>& args)
{
  korvo::testing::run_options_t o;
  o.argv0 = "varn";
  o.cwd = dir.path();
  return korvo::testing::run_program(korvo::testing::bin_path("varn"), args,
				     "", o);
}

inline uint32_t
le32(const std::string& b, size_t off)
{
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = (v << 8) | static_cast<unsigned char>(b[off + i]);
  return v;
}

inline uint64_t
le64(const std::string& b, size_t off)
{
  return le32(b, off) | (static_cast<uint64_t>(le32(b, off + 4)) << 32);
}

// The sections of a 64-bit little-endian ELF file by name (contents;
// their addresses in *ADDRS when given).
inline std::map<std::string, std::string>
elf_sections(const std::string& path, std::map<std::string, uint64_t>* addrs
	     = NULL)
{
  std::map<std::string, std::string> out;
  std::string f = korvo::testing::read_file(path);
  if (f.size() < 64)
    return out;
  uint64_t shoff = le64(f, 0x28);
  unsigned shnum = le32(f, 0x3c) & 0xffff;
  unsigned shstrndx = le32(f, 0x3e) & 0xffff;
  if (shoff + 64ULL * shnum > f.size() || shstrndx >= shnum)
    return out;
  uint64_t names = le64(f, shoff + 64 * shstrndx + 0x18);
  for (unsigned i = 1; i < shnum; ++i)
    {
      size_t h = shoff + 64 * i;
      std::string name(f.c_str() + names + le32(f, h));
      uint64_t off = le64(f, h + 0x18);
      uint64_t size = le64(f, h + 0x20);
      if (le32(f, h + 4) != 8 && off + size <= f.size())
	out[name] = f.substr(off, size);
      if (addrs != NULL)
	(*addrs)[name] = le64(f, h + 0x10);
    }
  return out;
}

} // End namespace varn_test.

#endif // !defined(VARN_TESTS_ELF_SECTIONS_H)
