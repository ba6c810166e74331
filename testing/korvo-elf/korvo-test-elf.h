// Test helper: writes Korvo ELF32 big-endian executables with chosen
// sections, segments and symbols, for tests that need ELF input.
#ifndef KORVO_TEST_ELF_H
#define KORVO_TEST_ELF_H

#include <cstdint>
#include <string>
#include <vector>

namespace korvo_test
{
  /// Big-endian 32-bit words as bytes.
  std::vector<uint8_t> words(const std::vector<uint32_t> &w);

  class elf_writer_t
  {
  public:
    struct section_t
    {
      std::string Name;
      uint32_t Type;
      uint32_t Flags;
      uint32_t Addr;
      std::vector<uint8_t> Data;
      uint32_t Entsize;
      uint32_t Link;
    };

    struct segment_t
    {
      uint32_t Type;
      uint32_t Addr;
      std::vector<uint8_t> Data;
      uint32_t Memsz;
    };

    struct symbol_t
    {
      std::string Name;
      uint32_t Value;
      uint32_t Size;
      uint8_t Type;
    };

    uint16_t Machine = 0xBEEB;
    uint8_t Class = 1;          ///< ELFCLASS32
    bool Little_endian = false;
    uint32_t Entry = 0;
    bool With_symtab = true;

    /// Add a section; returns its section index.
    unsigned add_section(const std::string &name, uint32_t type,
                         uint32_t flags, uint32_t addr,
                         const std::vector<uint8_t> &data);

    /// Add a code section (SHF_ALLOC | SHF_EXECINSTR) at addr.
    unsigned add_code(const std::string &name, uint32_t addr,
                      const std::vector<uint32_t> &code);

    /// Add a PT_LOAD segment with its own file bytes.
    void add_segment(uint32_t addr, const std::vector<uint8_t> &data,
                     uint32_t memsz);

    /// Add a symbol; type is an STT_* value (2 = function, 1 = object,
    /// 0 = none).
    void add_symbol(const std::string &name, uint32_t value, uint32_t size,
                    uint8_t type);

    /// The file image.
    std::vector<uint8_t> build() const;

    /// Write the image to a file; false on failure.
    bool write(const std::string &path) const;

    /// File offset of the header of section index i in the last image
    /// built, for tests that corrupt fields.
    uint32_t section_header_offset(unsigned i) const;
    /// File offset of program header i.
    uint32_t program_header_offset(unsigned i) const;
    /// Index of the symbol table section (valid after build).
    unsigned symtab_index() const { return Sections.size() + 1; }

  private:
    std::vector<section_t> Sections;
    std::vector<segment_t> Segments;
    std::vector<symbol_t> Symbols;
    mutable uint32_t Shoff = 0;
  };
}

#endif // KORVO_TEST_ELF_H
