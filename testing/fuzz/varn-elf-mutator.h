// The mutator of the link fuzz targets: besides libFuzzer's own byte
// mutations, it writes the fields of a relocatable object that a link
// depends on: the link mode byte (see varn_fuzz::input_mode), section
// header fields, symbols (type, binding, section index, value, size) and
// relocations (symbol index, type, offset, addend), with values at the
// edges: zero, counts and their neighbours, all ones, powers of two.
// Some sections change shape whole: code becomes mergeable strings, a
// section becomes an array of functions without its other flags.
// Included by one source file of a target: it defines the target's
// LLVMFuzzerCustomMutator.
#ifndef TESTING_FUZZ_VARN_ELF_MUTATOR_H
#define TESTING_FUZZ_VARN_ELF_MUTATOR_H

#include "varn-fuzz-support.h"

#include <cstddef>
#include <cstdint>
#include <random>

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size,
                                   size_t max_size) __attribute__((weak));

namespace varn_fuzz
{
  class Elf_mutator
  {
  public:
    Elf_mutator(uint8_t *data, size_t size, unsigned seed)
        : data_(data), size_(size), rng_(seed)
    {
    }

    // False when the input is no ELF file the mutator understands.
    bool mutate()
    {
      if (size_ < 64 || data_[0] != 0x7f || data_[1] != 'E' ||
          data_[2] != 'L' || data_[3] != 'F' ||
          (data_[4] != 1 && data_[4] != 2) || (data_[5] != 1 && data_[5] != 2))
        return false;
      is64_ = data_[4] == 2;
      big_ = data_[5] == 2;
      shoff_ = get(is64_ ? 40 : 32, is64_ ? 8 : 4);
      shnum_ = get(is64_ ? 60 : 48, 2);
      shsize_ = is64_ ? 64 : 40;
      switch (below(9))
        {
        case 0:
          data_[mode_byte] = below(2 * mode_count);
          return true;
        case 1:
        case 2:
          return section_field();
        case 3:
        case 4:
          return symbol_field();
        case 5:
          return section_shape();
        default:
          return reloc_field();
        }
    }

  private:
    unsigned below(unsigned n) { return rng_() % n; }

    uint64_t get(size_t off, unsigned width) const
    {
      uint64_t v = 0;
      for (unsigned i = 0; i < width; ++i)
        {
          unsigned b = big_ ? i : width - 1 - i;
          v = (v << 8) | data_[off + b];
        }
      return v;
    }

    void put(size_t off, unsigned width, uint64_t v)
    {
      for (unsigned i = 0; i < width; ++i)
        {
          unsigned b = big_ ? width - 1 - i : i;
          data_[off + b] = static_cast<uint8_t>(v >> (8 * i));
        }
    }

    bool in_file(uint64_t off, uint64_t len) const
    {
      return off <= size_ && len <= size_ - off;
    }

    // A value for a field of WIDTH bytes holding CUR, COUNT being the
    // number of entries it may index.
    uint64_t value(unsigned width, uint64_t cur, uint64_t count)
    {
      const uint64_t top = width == 8 ? ~uint64_t(0)
                                      : (uint64_t(1) << (8 * width)) - 1;
      switch (below(6))
        {
        case 0:
          {
            static const uint64_t small[] = {0, 1, 2, 3, 4, 8, 16, 0x7f};
            return small[below(8)];
          }
        case 1:
          return (count + below(3) - 1) & top;
        case 2:
          return (uint64_t(1) << below(8 * width)) & top;
        case 3:
          return top >> below(2);
        case 4:
          return cur ^ (uint64_t(1) << below(8 * width));
        default:
          return (static_cast<uint64_t>(rng_()) << 32 | rng_()) & top;
        }
    }

    // The file offset of section header I, or 0 when it is outside.
    size_t header(unsigned i) const
    {
      uint64_t off = shoff_ + uint64_t(i) * shsize_;
      return in_file(off, shsize_) ? off : 0;
    }

    uint64_t sh(size_t hdr, unsigned field) const
    {
      // sh_type, sh_offset, sh_size, sh_link, sh_entsize.
      static const unsigned off32[] = {4, 16, 20, 24, 36};
      static const unsigned off64[] = {4, 24, 32, 40, 56};
      static const unsigned width64[] = {4, 8, 8, 4, 8};
      return get(hdr + (is64_ ? off64 : off32)[field],
                  is64_ ? width64[field] : 4);
    }

    // A random entry of a section of TYPE (or of TYPE2): its offset, the
    // entry size, and the number of entries of the symbol table it links.
    bool entry(uint32_t type, uint32_t type2, size_t *where, size_t *esize,
               uint64_t *count)
    {
      unsigned found = 0;
      size_t pick = 0;
      for (unsigned i = 1; i < shnum_ && i < 1024; ++i)
        {
          size_t hdr = header(i);
          if (hdr != 0 && (sh(hdr, 0) == type || sh(hdr, 0) == type2) &&
              sh(hdr, 4) != 0 && in_file(sh(hdr, 1), sh(hdr, 2)) &&
              sh(hdr, 2) >= sh(hdr, 4) && below(++found) == 0)
            pick = hdr;
        }
      if (pick == 0)
        return false;
      *esize = sh(pick, 4);
      uint64_t n = sh(pick, 2) / *esize;
      *where = sh(pick, 1) + *esize * (rng_() % n);
      *count = n;
      if (type != 2)
        {
          size_t symtab = header(static_cast<unsigned>(sh(pick, 3)));
          *count = symtab != 0 && sh(symtab, 4) != 0
                       ? sh(symtab, 2) / sh(symtab, 4)
                       : 0;
        }
      return true;
    }

    bool section_field()
    {
      if (shnum_ == 0)
        return false;
      size_t hdr = header(below(shnum_));
      if (hdr == 0)
        return false;
      // Any field but the name: type, flags, address, offset, size, link,
      // info, alignment and entry size.
      static const unsigned off32[] = {4, 8, 12, 16, 20, 24, 28, 32, 36};
      static const unsigned off64[] = {4, 8, 16, 24, 32, 40, 44, 48, 56};
      static const unsigned width64[] = {4, 8, 8, 8, 8, 4, 4, 8, 8};
      unsigned f = below(9);
      unsigned width = is64_ ? width64[f] : 4;
      size_t off = hdr + (is64_ ? off64[f] : off32[f]);
      put(off, width, value(width, get(off, width), shnum_));
      return true;
    }

    // Code gets SHF_MERGE|SHF_STRINGS with entries of one byte; any
    // other section the type of an init, fini or preinit array, flags
    // unchanged.
    bool section_shape()
    {
      if (shnum_ < 2)
        return false;
      size_t hdr = header(1 + below(shnum_ - 1));
      if (hdr == 0)
        return false;
      const unsigned w = is64_ ? 8 : 4;
      const size_t flags = hdr + 8;
      const size_t entsize = hdr + (is64_ ? 56 : 36);
      const uint64_t f = get(flags, w);
      if ((f & 4) != 0 && below(2))
        {
          put(flags, w, f | 0x30);
          if (get(entsize, w) == 0)
            put(entsize, w, 1);
        }
      else
        put(hdr + 4, 4, 14 + below(3));
      return true;
    }

    bool symbol_field()
    {
      size_t sym, esize;
      uint64_t count;
      if (!entry(2, 2, &sym, &esize, &count) ||
          esize < (is64_ ? 24u : 16u))
        return false;
      // st_info, then st_shndx, st_value, st_size and st_name.
      const size_t info = sym + (is64_ ? 4 : 12);
      switch (below(5))
        {
        case 0:
          data_[info] = (data_[info] & 0xf0) | below(16);
          return true;
        case 1:
          data_[info] = (data_[info] & 0x0f) | below(16) << 4;
          return true;
        case 2:
          {
            size_t off = sym + (is64_ ? 6 : 14);
            put(off, 2, value(2, get(off, 2), shnum_));
            return true;
          }
        case 3:
          {
            unsigned w = is64_ ? 8 : 4;
            size_t off = sym + (is64_ ? 8 + 8 * below(2) : 4 + 4 * below(2));
            put(off, w, value(w, get(off, w), 0));
            return true;
          }
        default:
          put(sym, 4, value(4, get(sym, 4), 0));
          return true;
        }
    }

    bool reloc_field()
    {
      size_t rel, esize;
      uint64_t nsyms;
      const unsigned w = is64_ ? 8 : 4;
      if (!entry(4, 9, &rel, &esize, &nsyms) || esize < 2 * w)
        return false;
      switch (below(4))
        {
        case 0:
          put(rel, w, value(w, get(rel, w), 0));
          return true;
        case 1:
          if (esize < 3 * w)
            return false;
          put(rel + 2 * w, w, value(w, get(rel + 2 * w, w), 0));
          return true;
        default:
          {
            // The symbol index or the type of r_info.
            const unsigned shift = is64_ ? 32 : 8;
            const uint64_t tmask = is64_ ? 0xffffffff : 0xff;
            uint64_t info = get(rel + w, w);
            uint64_t sym = info >> shift, type = info & tmask;
            if (below(2))
              sym = value(is64_ ? 4 : 3, sym, nsyms) &
                    (is64_ ? 0xffffffff : 0xffffff);
            else
              type = below(2) ? below(256) : value(is64_ ? 4 : 1, type, 0);
            put(rel + w, w, sym << shift | (type & tmask));
            return true;
          }
        }
    }

    uint8_t *data_;
    size_t size_;
    std::minstd_rand rng_;
    bool is64_ = false, big_ = false;
    uint64_t shoff_ = 0;
    unsigned shnum_ = 0, shsize_ = 0;
  };
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size,
                                          size_t max_size, unsigned int seed)
{
  // Half the time the fields, else libFuzzer's byte mutations.
  if (seed % 2 == 0)
    {
      varn_fuzz::Elf_mutator m(data, size, seed / 2);
      if (m.mutate())
        return size;
    }
  return LLVMFuzzerMutate(data, size, max_size);
}

#endif
