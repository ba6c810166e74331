// Test helper: what libelf reads back of an output file.

#ifndef VARN_TESTS_ELF_IMAGE_H
#define VARN_TESTS_ELF_IMAGE_H

#include <gelf.h>
#include <libelf.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace varn_test
{

struct Elf_image
{
  GElf_Ehdr ehdr;
  std::vector<GElf_Phdr> phdrs;
  std::map<std::string, GElf_Shdr> sections;
  std::vector<std::string> section_order;
  // Every section header after the first, in order (names may repeat).
  std::vector<GElf_Shdr> headers;
  // Contents of the sections with file space.
  std::map<std::string, std::string> contents;
  // Named symbols of the symbol table.
  std::map<std::string, GElf_Sym> symbols;
  size_t symtab_locals = 0;
  bool ok = false;

  // The address of section NAME, or all ones.
  uint64_t
  addr(const std::string& name) const
  {
    auto p = this->sections.find(name);
    return p == this->sections.end() ? ~0ULL : p->second.sh_addr;
  }

  // The value of symbol NAME, or all ones.
  uint64_t
  value(const std::string& name) const
  {
    auto p = this->symbols.find(name);
    return p == this->symbols.end() ? ~0ULL : p->second.st_value;
  }
};

inline Elf_image
read_elf_image(const std::string& path)
{
  Elf_image img;
  elf_version(EV_CURRENT);
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0)
    return img;
  Elf* elf = elf_begin(fd, ELF_C_READ, NULL);
  if (elf == NULL || gelf_getehdr(elf, &img.ehdr) == NULL)
    {
      if (elf != NULL)
	elf_end(elf);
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
  for (Elf_Scn* scn = elf_nextscn(elf, NULL); scn != NULL;
       scn = elf_nextscn(elf, scn))
    {
      GElf_Shdr sh;
      gelf_getshdr(scn, &sh);
      const char* n = elf_strptr(elf, shstrndx, sh.sh_name);
      std::string name = n == NULL ? "?" : n;
      img.sections[name] = sh;
      img.section_order.push_back(name);
      img.headers.push_back(sh);
      Elf_Data* data = elf_getdata(scn, NULL);
      if (sh.sh_type != SHT_NOBITS && data != NULL && data->d_buf != NULL)
	img.contents[name].assign(static_cast<const char*>(data->d_buf),
				  data->d_size);
      if (sh.sh_type == SHT_SYMTAB && data != NULL && sh.sh_entsize != 0)
	{
	  img.symtab_locals = sh.sh_info;
	  for (size_t i = 1; i < sh.sh_size / sh.sh_entsize; ++i)
	    {
	      GElf_Sym sym;
	      gelf_getsym(data, i, &sym);
	      const char* sn = elf_strptr(elf, sh.sh_link, sym.st_name);
	      if (sn != NULL && *sn != '\0')
		img.symbols[sn] = sym;
	    }
	}
    }
  img.ok = true;
  elf_end(elf);
  close(fd);
  return img;
}

// Two loadable segments that take memory on one page of PAGESIZE bytes
// with different flags (the later mapping would replace the earlier
// one): a description of the first such pair, or "".
inline std::string
shared_page_conflict(const Elf_image& img, uint64_t pagesize = 0x1000)
{
  const uint64_t mask = ~(pagesize - 1);
  for (size_t i = 0; i < img.phdrs.size(); ++i)
    for (size_t j = i + 1; j < img.phdrs.size(); ++j)
      {
	const GElf_Phdr& a = img.phdrs[i];
	const GElf_Phdr& b = img.phdrs[j];
	if (a.p_type != PT_LOAD || b.p_type != PT_LOAD
	    || a.p_memsz == 0 || b.p_memsz == 0 || a.p_flags == b.p_flags)
	  continue;
	uint64_t start = std::max(a.p_vaddr & mask, b.p_vaddr & mask);
	uint64_t end = std::min((a.p_vaddr + a.p_memsz + pagesize - 1) & mask,
				(b.p_vaddr + b.p_memsz + pagesize - 1) & mask);
	if (start < end)
	  {
	    char buf[128];
	    snprintf(buf, sizeof buf,
		     "PT_LOAD %zu (flags %u) and %zu (flags %u) share the "
		     "page at 0x%llx", i, static_cast<unsigned>(a.p_flags), j,
		     static_cast<unsigned>(b.p_flags),
		     static_cast<unsigned long long>(start));
	    return buf;
	  }
      }
  return "";
}

// Two loadable segments where the loader's zero pages of one (all its
// pages without file bytes, or those past the pages of its file bytes)
// fall on a page where the other has file bytes: a description of the
// first such pair, or "".
inline std::string
zero_page_over_file_bytes(const Elf_image& img, uint64_t pagesize = 0x1000)
{
  const uint64_t mask = ~(pagesize - 1);
  for (size_t i = 0; i < img.phdrs.size(); ++i)
    for (size_t j = 0; j < img.phdrs.size(); ++j)
      {
	const GElf_Phdr& z = img.phdrs[i];
	const GElf_Phdr& f = img.phdrs[j];
	if (i == j || z.p_type != PT_LOAD || f.p_type != PT_LOAD
	    || z.p_memsz <= z.p_filesz || f.p_filesz == 0)
	  continue;
	uint64_t zero_start = (z.p_filesz == 0
			       ? z.p_vaddr & mask
			       : (z.p_vaddr + z.p_filesz + pagesize - 1) & mask);
	uint64_t zero_end = (z.p_vaddr + z.p_memsz + pagesize - 1) & mask;
	uint64_t file_start = f.p_vaddr & mask;
	uint64_t file_end = (f.p_vaddr + f.p_filesz + pagesize - 1) & mask;
	uint64_t start = std::max(zero_start, file_start);
	if (start < std::min(zero_end, file_end))
	  {
	    char buf[128];
	    snprintf(buf, sizeof buf,
		     "zero pages of PT_LOAD %zu over file bytes of %zu at "
		     "0x%llx", i, j, static_cast<unsigned long long>(start));
	    return buf;
	  }
      }
  return "";
}

} // End namespace varn_test.

#endif // !defined(VARN_TESTS_ELF_IMAGE_H)
