// Program loaders: Korvo ELF executables and raw memory images.
#ifndef KORVO_LOADER_H
#define KORVO_LOADER_H

#include "basic-types.h"

#include <istream>
#include <stdexcept>
#include <vector>

struct Elf;

namespace korvo
{
  class memory_t;
  class core_view_t;
  class symbol_map_t;

  /// A code section of the loaded image.
  class section_info_t
  {
  public:
    /// Byte offset in the loaded image.
    uword_t offset;
    /// Load address.
    uword_t addr;
    /// Size in bytes.
    uword_t size;

    section_info_t(uword_t offset, uword_t addr, uword_t size)
      : offset(offset), addr(addr), size(size) {}
  };

  typedef std::vector<section_info_t> section_list_t;

  /// A program image the ELF loader refuses; the text is the whole message.
  class load_error : public std::runtime_error
  {
  public:
    using std::runtime_error::runtime_error;
  };

  /// A raw image larger than the memory it is to be loaded into.
  class image_too_large : public std::runtime_error
  {
  public:
    /// The image's size, 0 when the stream tells none (reading stopped
    /// at the first byte beyond the limit).
    udword_t size;
    /// The memory's size.
    udword_t limit;

    image_too_large(udword_t size, udword_t limit)
      : std::runtime_error("raw image larger than the memory"), size(size),
        limit(limit) {}
  };

  class loader_t
  {
  protected:
    bool Is_ELF;
    std::vector<unsigned char> buf;

  public:
    /// Reads the whole stream, which may hold at most limit bytes: an
    /// input beyond the 4 GiB address space is a load_error, one beyond a
    /// smaller limit image_too_large.
    loader_t(std::istream &is, bool is_elf, udword_t limit);
    virtual ~loader_t() {}

    bool is_ELF() const { return Is_ELF; }
    uword_t get_binary_size() const { return buf.size(); }

    virtual uword_t get_program_entry() const = 0;

    /// Add the program's symbols and append its code sections.
    virtual void load_symbols(symbol_map_t &sym, section_list_t &text) = 0;

    /// Copy the program into memory, untimed.
    virtual void load_to_memory(core_view_t &s, memory_t &mem) = 0;

    /// The four bytes at an image offset, as stored; bytes beyond the end
    /// of the image read as zero.
    word_t read_word(uword_t offset) const
    {
      unsigned char b[4] = {0, 0, 0, 0};
      for (unsigned i = 0; i < 4; i++)
        if ((udword_t)offset + i < buf.size())
          b[i] = buf[offset + i];
      word_t w;
      __builtin_memcpy(&w, b, 4);
      return w;
    }
  };

  class elf_loader_t : public loader_t
  {
    Elf *elf;
    uword_t entry;

    /// Releases the ELF handle and throws load_error with the message
    /// (from the constructor, whose object the caller never gets).
    [[noreturn]] void reject(const char *message);
    void check_layout();

  public:
    /// Throws load_error when the file is malformed or not for Korvo.
    explicit elf_loader_t(std::istream &is);
    ~elf_loader_t() override;

    uword_t get_program_entry() const override { return entry; }
    void load_symbols(symbol_map_t &sym, section_list_t &text) override;
    void load_to_memory(core_view_t &s, memory_t &mem) override;
  };

  class bin_loader_t : public loader_t
  {
  public:
    explicit bin_loader_t(std::istream &is);
    /// Throws image_too_large for an image of more than limit bytes.
    bin_loader_t(std::istream &is, udword_t limit) : loader_t(is, false, limit)
    {}

    uword_t get_program_entry() const override { return 4; }
    void load_symbols(symbol_map_t &sym, section_list_t &text) override;
    void load_to_memory(core_view_t &s, memory_t &mem) override;
  };

  /// Whether the stream starts with the ELF magic; the stream is unchanged.
  bool is_elf(std::istream &is);

  /// An ELF or raw-image loader for the stream, owned by the caller. A
  /// refused ELF file, or an input larger than a Korvo image can be, prints
  /// the loader's message to standard output and ends the process with
  /// status 1.
  loader_t *create_loader(std::istream &is);
  /// The same, with raw images of at most raw_limit bytes: a larger one
  /// throws image_too_large as soon as that is known.
  loader_t *create_loader(std::istream &is, udword_t raw_limit);
}

#endif // KORVO_LOADER_H
