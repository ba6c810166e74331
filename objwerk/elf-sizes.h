// Section sizes of relocatable ELF objects read from their section headers
// alone, and the members of archives from their member headers, for size's
// Berkeley layout over large archives.
#ifndef OBJWERK_ELF_SIZES_H
#define OBJWERK_ELF_SIZES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

/// The text, data and bss sums of the allocated sections, classed as the
/// object library classes them: code or read-only is text, else with
/// contents data, else bss.
struct alloc_sizes
{
  uint64_t text = 0, data = 0, bss = 0;
  bool operator==(const alloc_sizes &o) const
  {
    return text == o.text && data == o.data && bss == o.bss;
  }
};

/// The header fields by which the library picks a target for an object.
struct elf_kind
{
  unsigned elf_class = 0, data = 0, osabi = 0, abiversion = 0;
  unsigned machine = 0;
  uint32_t flags = 0;
  bool operator<(const elf_kind &o) const
  {
    return std::tie(elf_class, data, osabi, abiversion, machine, flags)
           < std::tie(o.elf_class, o.data, o.osabi, o.abiversion, o.machine,
                      o.flags);
  }
};

/// Working space of elf_alloc_sizes, kept by the caller between objects.
struct elf_sizes_scratch
{
  struct section
  {
    uint32_t name, type;
    uint64_t flags, offset, size;
    uint32_t link, info;
    uint64_t addralign, entsize;
  };
  std::vector<section> sections;
  std::vector<unsigned> groups;
  std::vector<unsigned char> grouped;
  std::vector<unsigned char> bytes, more_bytes;
};

/// Reads len bytes at offset of the object into buf; false when it cannot.
using elf_reader = bool (*)(void *context, uint64_t offset, size_t len,
                            void *buf);

/// The sums of a relocatable ELF object of size bytes. False, with
/// nothing known, for other files and for anything out of the ordinary
/// (unusual section types, headers out of range, inconsistent groups):
/// those are left to the library.
bool elf_alloc_sizes(elf_reader read, void *context, uint64_t size,
                     elf_sizes_scratch *scratch, alloc_sizes *sums,
                     elf_kind *kind);

/// A member of an archive: its name as the library gives it, and where
/// its bytes lie.
struct archive_entry
{
  std::string name;
  uint64_t origin, size;
};

/// The members of a plain (not thin) archive of file_size bytes, from its
/// member headers, named as the library names them. False for anything
/// out of the ordinary: symbol maps other than the usual, other name
/// forms, headers that do not parse, members cut short or bytes after
/// the last member.
bool read_archive_entries(elf_reader read, void *context, uint64_t file_size,
                          std::vector<archive_entry> *entries);

#endif
