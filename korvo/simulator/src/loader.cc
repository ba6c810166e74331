/*
 * Reads a program image into a buffer, then copies it into simulator memory and lists its code
 * ranges and, for ELF input, its symbols. create_loader() looks at the first four bytes to choose
 * between the ELF and the raw loader. The ELF constructor runs the format checks, and
 * load_symbols() and load_to_memory() depend on them, using libelf's results without testing them
 * again. Both work on the buffer filled by the base constructor, so it must stay unchanged while
 * the loader lives.
 */
#include "loader.h"
#include "memory.h"
#include "options.h"
#include "symbol.h"

#include <gelf.h>
#include <libelf.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace korvo
{
  static const unsigned KORVO_MACHINE = 0xBEEB;

  loader_t::loader_t(std::istream &is, bool is_elf, udword_t limit)
    : Is_ELF(is_elf)
  {
    udword_t size;
    if (!read_input(is, buf, limit, size))
    {
      if (limit < max_input_size)
        throw image_too_large(size, limit);
      throw load_error(std::string(input_too_large_message) + "\n");
    }
  }

  bool is_elf(std::istream &is)
  {
    char magic[4] = {0, 0, 0, 0};
    int n = 0;
    for (; n < 4; n++)
    {
      int c = is.get();
      if (c == EOF)
        break;
      magic[n] = (char)c;
    }
    // Reaching the end sets flags that would make putback() fail, so they are cleared first. Bytes
    // go back last one first: a two-byte input returns magic[1], then magic[0], and the loader
    // constructor can read the stream from its start.
    is.clear();
    for (int i = n - 1; i >= 0; i--)
      is.putback(magic[i]);
    return n == 4 && magic[0] == 0x7f && magic[1] == 'E' &&
           magic[2] == 'L' && magic[3] == 'F';
  }

  loader_t *create_loader(std::istream &is)
  {
    return create_loader(is, max_input_size);
  }

  // raw_limit applies to raw images only; an ELF file is bounded by max_input_size. A load_error
  // ends the process with status 1 after its message is printed, so callers get no null pointer to
  // test for.
  loader_t *create_loader(std::istream &is, udword_t raw_limit)
  {
    try
    {
      if (!is_elf(is))
        return new bin_loader_t(is, raw_limit);
      return new elf_loader_t(is);
    }
    catch (const load_error &e)
    {
      std::cout << e.what();
      std::cout.flush();
      std::exit(1);
    }
  }

  // -------------------------------------------------------------------
  // ELF executables.

  void elf_loader_t::reject(const char *message)
  {
    // The destructor does not run when the constructor throws, so the handle has to be released
    // here. Code after a reject() call relies on the throw and needs no return.
    if (elf)
      elf_end(elf);
    elf = 0;
    throw load_error(message);
  }

  elf_loader_t::elf_loader_t(std::istream &is)
    : loader_t(is, true, max_input_size), elf(0), entry(0)
  {
    // libelf wants elf_version() before its other calls. elf_memory() works on buf in place, so
    // the handle must not outlive it.
    elf_version(EV_CURRENT);
    elf = elf_memory((char *)buf.data(), buf.size());

    if (!elf || elf_kind(elf) != ELF_K_ELF)
      reject("imgscan: ELF file must be of kind ELF.\n");

    GElf_Ehdr ehdr;
    if (!gelf_getehdr(elf, &ehdr))
      reject("imgscan: malformed ELF file: unreadable file header.\n");

    if (ehdr.e_machine != KORVO_MACHINE)
      reject("imgscan: unsupported architecture: ELF file is not a Korvo "
             "ELF file.\n");

    if (gelf_getclass(elf) != ELFCLASS32)
      reject("imgscan: unsupported architecture: ELF file is not a 32bit "
             "Korvo ELF file.\n");

    if (ehdr.e_ident[EI_DATA] != ELFDATA2MSB)
      reject("imgscan: unsupported architecture: ELF file is not a "
             "big-endian Korvo ELF file.\n");

    entry = ehdr.e_entry;
    check_layout();
  }

  elf_loader_t::~elf_loader_t()
  {
    if (elf)
      elf_end(elf);
  }

  /// Reject sections, segments and symbols that point outside the image,
  /// so that later reads never leave it.
  void elf_loader_t::check_layout()
  {
    // The sums below are done in 64 bits, so a 32-bit offset plus a 32-bit size cannot wrap to a
    // small value and pass.
    const udword_t size = buf.size();

    GElf_Ehdr ehdr;
    gelf_getehdr(elf, &ehdr);
    if (ehdr.e_phnum &&
        (ehdr.e_phentsize != sizeof(Elf32_Phdr) ||
         (udword_t)ehdr.e_phoff + (udword_t)ehdr.e_phnum * ehdr.e_phentsize >
             size))
      reject("imgscan: malformed ELF file: bad program header table.\n");
    // The header's count replaces libelf's when that call fails or gives less; a failed call with
    // a header count of 0 still checks room for one entry.
    size_t shnum = 0;
    if (elf_getshdrnum(elf, &shnum) != 0 || shnum < ehdr.e_shnum)
      shnum = ehdr.e_shnum ? ehdr.e_shnum : 1;
    if (
        (shnum && (ehdr.e_shentsize != sizeof(Elf32_Shdr) ||
                   (udword_t)ehdr.e_shoff +
                       (udword_t)shnum * ehdr.e_shentsize > size)))
      reject("imgscan: malformed ELF file: bad section header table.\n");

    size_t phnum = 0;
    if (elf_getphdrnum(elf, &phnum) != 0)
      reject("imgscan: malformed ELF file: bad program header table.\n");
    for (size_t i = 0; i < phnum; i++)
    {
      GElf_Phdr phdr;
      if (!gelf_getphdr(elf, i, &phdr))
        reject("imgscan: malformed ELF file: bad program header.\n");
      if (phdr.p_type == PT_LOAD &&
          ((udword_t)phdr.p_offset + phdr.p_filesz > size ||
           phdr.p_filesz > phdr.p_memsz))
        reject("imgscan: malformed ELF file: segment outside the file.\n");
    }

    Elf_Scn *scn = 0;
    while ((scn = elf_nextscn(elf, scn)) != 0)
    {
      GElf_Shdr shdr;
      if (!gelf_getshdr(scn, &shdr))
        reject("imgscan: malformed ELF file: bad section header.\n");
      // SHT_NOBITS sections hold no bytes in the file, so their size is not held against it.
      if (shdr.sh_type != SHT_NOBITS &&
          (udword_t)shdr.sh_offset + shdr.sh_size > size)
        reject("imgscan: malformed ELF file: section outside the file.\n");
      // Code sections get no such exemption, since load_symbols() hands out their file offsets as
      // text.
      if ((shdr.sh_flags & SHF_EXECINSTR) &&
          ((udword_t)shdr.sh_offset + shdr.sh_size > size ||
           shdr.sh_type == SHT_NOBITS))
        reject("imgscan: malformed ELF file: code section outside the "
               "file.\n");
      if (shdr.sh_type != SHT_SYMTAB)
        continue;

      if (shdr.sh_entsize != sizeof(Elf32_Sym))
        reject("imgscan: malformed ELF file: bad symbol entry size.\n");

      Elf_Scn *strscn = elf_getscn(elf, shdr.sh_link);
      GElf_Shdr strhdr;
      if (!strscn || shdr.sh_link == 0 || !gelf_getshdr(strscn, &strhdr) ||
          strhdr.sh_type != SHT_STRTAB ||
          (udword_t)strhdr.sh_offset + strhdr.sh_size > size)
        reject("imgscan: malformed ELF file: bad symbol string table.\n");

      // A null data pointer is accepted for an empty table, as the loop below then runs zero
      // times.
      Elf_Data *data = elf_getdata(scn, 0);
      if (!data && shdr.sh_size != 0)
        reject("imgscan: malformed ELF file: unreadable symbol table.\n");
      size_t n = shdr.sh_size / shdr.sh_entsize;
      for (size_t j = 0; j < n; j++)
      {
        GElf_Sym sym;
        if (!gelf_getsym(data, j, &sym))
          reject("imgscan: malformed ELF file: unreadable symbol.\n");
        // The name needs its terminating zero inside the string table, because load_symbols()
        // builds a std::string from the bare pointer. With a table of 10 bytes and st_name 7, the
        // search covers the last 3 bytes.
        if (sym.st_name >= strhdr.sh_size ||
            !std::memchr(buf.data() + strhdr.sh_offset + sym.st_name, 0,
                         strhdr.sh_size - sym.st_name))
          reject("imgscan: malformed ELF file: symbol name outside the "
                 "string table.\n");
      }
    }
  }

  void elf_loader_t::load_symbols(symbol_map_t &sym, section_list_t &text)
  {
    Elf_Scn *scn = 0;
    while ((scn = elf_nextscn(elf, scn)) != 0)
    {
      GElf_Shdr shdr;
      gelf_getshdr(scn, &shdr);

      if (shdr.sh_type == SHT_SYMTAB)
      {
        GElf_Shdr strhdr;
        gelf_getshdr(elf_getscn(elf, shdr.sh_link), &strhdr);
        const char *strtab = (const char *)buf.data() + strhdr.sh_offset;
        Elf_Data *data = elf_getdata(scn, 0);
        size_t n = shdr.sh_size / shdr.sh_entsize;
        for (size_t j = 0; j < n; j++)
        {
          GElf_Sym s;
          gelf_getsym(data, j, &s);
          sym.add(symbol_info_t((word_t)s.st_value, (word_t)s.st_size,
                                GELF_ST_TYPE(s.st_info) == STT_FUNC,
                                std::string(strtab + s.st_name)));
        }
      }

      if (shdr.sh_flags & SHF_EXECINSTR)
        text.push_back(section_info_t(shdr.sh_offset, shdr.sh_addr,
                                      shdr.sh_size));
    }
    sym.sort();
  }

  void elf_loader_t::load_to_memory(core_view_t &s, memory_t &mem)
  {
    size_t phnum = 0;
    elf_getphdrnum(elf, &phnum);
    for (size_t i = 0; i < phnum; i++)
    {
      GElf_Phdr phdr;
      gelf_getphdr(elf, i, &phdr);
      if (phdr.p_type != PT_LOAD)
        continue;

      mem.write_peek(s, phdr.p_paddr, (byte_t *)buf.data() + phdr.p_offset,
                     phdr.p_filesz);
      byte_t zero = 0;
      // Clears the part of the segment that has no file bytes: with p_filesz 0x100 and p_memsz
      // 0x180, the 0x80 bytes from offset 0x100. The counter is wider than an address so that the
      // loop also ends for a segment reaching up to 0x100000000.
      for (udword_t a = phdr.p_paddr + phdr.p_filesz;
           a < (udword_t)phdr.p_paddr + phdr.p_memsz; a++)
        mem.write_peek(s, (uword_t)a, &zero, 1);
    }
  }

  // -------------------------------------------------------------------
  // Raw images: loaded at 0, started at 4.

  bin_loader_t::bin_loader_t(std::istream &is)
    : loader_t(is, false, max_input_size) {}

  // A raw image has no section table, so the whole buffer counts as one code section at file
  // offset 0 and address 0, and no symbols are added.
  void bin_loader_t::load_symbols(symbol_map_t &, section_list_t &text)
  {
    text.push_back(section_info_t(0, 0, buf.size()));
  }

  void bin_loader_t::load_to_memory(core_view_t &s, memory_t &mem)
  {
    // An empty image has no bytes to copy (and no buffer to copy from).
    if (!buf.empty())
      mem.write_peek(s, 0, (byte_t *)buf.data(), buf.size());
  }
}
