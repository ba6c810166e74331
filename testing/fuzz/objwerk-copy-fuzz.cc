// libFuzzer target: strip's and recast's copy of one object file, on the
// input written to a file, under strip's default action, under
// --strip-unneeded and under recast's default. A copy that succeeds must
// have written a sound object: no section is aligned past 256 MiB (the
// copy refuses such inputs), and every unallocated relocation section
// applies to a section that is not itself a relocation section and, when
// it holds entries, links to a symbol table and names only symbols that
// table holds. Inputs whose
// relocations the object library cannot read are skipped: the copy ends
// the process on them (a fatal error).
//
// The mutator writes the section-header fields the copy trusts: a
// relocation section's sh_info made to name another relocation section,
// two of them naming each other or one naming itself, and its sh_link
// made to name any section; any section's alignment set to a value about
// the limit or far past it; otherwise libFuzzer's byte mutations.
#define main recast_main
#include "../../objwerk/recast.cc"
#undef main

#include "objwerk-memory-bfd.h"

#include <gelf.h>
#include <libelf.h>

#include <random>

int is_strip = 1;

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size,
                                   size_t max_size) __attribute__((weak));

namespace
{
  // A private directory for the input and the output, removed at exit;
  // its name is never destroyed, so the exit handler can still read it.
  const std::string &work_dir()
  {
    static const std::string *dir = [] {
      const char *tmp = getenv("TMPDIR");
      std::string d = std::string(tmp && *tmp ? tmp : "/tmp")
                      + "/objwerk-copy-fuzz-XXXXXX";
      if (mkdtemp(&d[0]) == NULL)
        abort();
      return new std::string(d);
    }();
    return *dir;
  }

  std::string input_path() { return work_dir() + "/in.o"; }
  std::string output_path() { return work_dir() + "/out.o"; }

  void remove_work_dir()
  {
    unlink(input_path().c_str());
    unlink(output_path().c_str());
    rmdir(work_dir().c_str());
  }

  void init_once()
  {
    static bool ready = [] {
      static char name[] = "strip";
      static char *args[] = {name, NULL};
      int argc = 1;
      char **argv = args;
      init_program(&argc, &argv);
      init_object_library();
      default_error_handler = bfd_set_error_handler(library_error_handler);
      create_symbol_htabs();
      elf_version(EV_CURRENT);
      // Made now: the exit handler only removes it.
      work_dir();
      atexit(remove_work_dir);
      return true;
    }();
    (void)ready;
  }

  // Whether the copy can read every relocation of the object: the copy
  // stops the process on one it cannot.
  bool relocations_readable(const uint8_t *data, size_t size)
  {
    objwerk_fuzz::bytes input = {data, size};
    bfd *abfd = objwerk_fuzz::open_bytes("in.o", &input);
    if (abfd == NULL)
      return false;
    bool ok = bfd_check_format(abfd, bfd_object);
    long symsize = ok ? bfd_get_symtab_upper_bound(abfd) : -1;
    asymbol **syms = NULL;
    if (symsize < 0)
      ok = false;
    else
    {
      syms = (asymbol **)xmalloc(symsize);
      ok = bfd_canonicalize_symtab(abfd, syms) >= 0;
    }
    for (asection *s = ok ? abfd->sections : NULL; s != NULL && ok;
         s = s->next)
    {
      long relsize = bfd_get_reloc_upper_bound(abfd, s);
      if (relsize < 0)
      {
        ok = bfd_get_error() == bfd_error_invalid_operation;
        continue;
      }
      if (relsize == 0)
        continue;
      arelent **relpp = (arelent **)xmalloc(relsize);
      ok = bfd_canonicalize_reloc(abfd, s, relpp, syms) >= 0;
      free(relpp);
    }
    free(syms);
    bfd_close(abfd);
    return ok;
  }

  // Aborts unless every section of the ELF file at `path` is aligned to
  // at most 256 MiB and every unallocated relocation section is sound (see
  // above); other files pass.
  void check_output(const std::string &path)
  {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
      abort();
    Elf *e = elf_begin(fd, ELF_C_READ, NULL);
    size_t shnum;
    if (e != NULL && elf_kind(e) == ELF_K_ELF && elf_getshdrnum(e, &shnum) == 0)
      for (Elf_Scn *s = elf_nextscn(e, NULL); s; s = elf_nextscn(e, s))
      {
        GElf_Shdr sh, link, target;
        if (gelf_getshdr(s, &sh) == NULL)
          abort();
        if (sh.sh_addralign > ((uint64_t)1 << 28))
          abort();
        if ((sh.sh_type != SHT_REL && sh.sh_type != SHT_RELA)
            || (sh.sh_flags & SHF_ALLOC) != 0)
          continue;
        if (sh.sh_info != 0)
        {
          Elf_Scn *ts = sh.sh_info < shnum ? elf_getscn(e, sh.sh_info) : NULL;
          if (ts == NULL || gelf_getshdr(ts, &target) == NULL
              || target.sh_type == SHT_REL || target.sh_type == SHT_RELA)
            abort();
        }
        Elf_Data *d = elf_getdata(s, NULL);
        size_t entsize = gelf_fsize(e, sh.sh_type == SHT_RELA ? ELF_T_RELA
                                                               : ELF_T_REL,
                                    1, EV_CURRENT);
        size_t count = d != NULL && entsize != 0 ? d->d_size / entsize : 0;
        if (count == 0)
          continue;
        Elf_Scn *ls = sh.sh_link < shnum ? elf_getscn(e, sh.sh_link) : NULL;
        if (ls == NULL || gelf_getshdr(ls, &link) == NULL
            || link.sh_type != SHT_SYMTAB || link.sh_entsize == 0)
          abort();
        uint64_t nsyms = link.sh_size / link.sh_entsize;
        for (size_t i = 0; i < count; i++)
        {
          GElf_Rela r;
          GElf_Rel rel;
          uint64_t info = sh.sh_type == SHT_RELA
                            ? (gelf_getrela(d, i, &r) ? r.r_info : 0)
                            : (gelf_getrel(d, i, &rel) ? rel.r_info : 0);
          if (GELF_R_SYM(info) >= nsyms)
            abort();
        }
      }
    if (e != NULL)
      elf_end(e);
    close(fd);
  }

  // ------------------------------------------------------------- mutator

  class reloc_shape_mutator
  {
  public:
    reloc_shape_mutator(uint8_t *data, size_t size, unsigned seed)
      : data_(data), size_(size), rng_(seed)
    {
    }

    // False when the input is no ELF file with section headers.
    bool mutate()
    {
      if (size_ < 52 || memcmp(data_, "\x7f" "ELF", 4) != 0
          || (data_[4] != 1 && data_[4] != 2)
          || (data_[5] != 1 && data_[5] != 2))
        return false;
      is64_ = data_[4] == 2;
      big_ = data_[5] == 2;
      if (is64_ && size_ < 64)
        return false;
      shoff_ = get(is64_ ? 40 : 32, is64_ ? 8 : 4);
      shentsize_ = get(is64_ ? 58 : 46, 2);
      shnum_ = get(is64_ ? 60 : 48, 2);
      if (shentsize_ < (is64_ ? 64u : 40u) || shnum_ < 2)
        return false;
      if (below(4) == 0)
        return section_alignment();
      std::vector<unsigned> relocs;
      for (unsigned i = 1; i < shnum_; i++)
        if (header(i) != 0)
        {
          unsigned type = get(header(i) + 4, 4);
          if (type == SHT_REL || type == SHT_RELA)
            relocs.push_back(i);
        }
      if (relocs.empty())
      {
        // Make one.
        unsigned i = 1 + below(shnum_ - 1);
        if (header(i) == 0)
          return false;
        put(header(i) + 4, 4, below(2) ? SHT_RELA : SHT_REL);
        return true;
      }
      unsigned a = relocs[below(relocs.size())];
      unsigned b = relocs[below(relocs.size())];
      switch (below(5))
      {
      case 0:  // names another (or the same) relocation section
        set_info(a, b);
        return true;
      case 1:  // two name each other
        set_info(a, b);
        set_info(b, a);
        return true;
      case 2:  // names itself
        set_info(a, a);
        return true;
      case 3:  // names any section, or none
        set_info(a, below(shnum_ + 1));
        return true;
      default:  // links to any section, or none
        put(header(a) + (is64_ ? 40 : 24), 4, below(shnum_ + 1));
        return true;
      }
    }

  private:
    unsigned below(size_t n) { return n == 0 ? 0 : rng_() % n; }

    uint64_t get(size_t off, unsigned width) const
    {
      uint64_t v = 0;
      for (unsigned i = 0; i < width; ++i)
        v = (v << 8) | data_[off + (big_ ? i : width - 1 - i)];
      return v;
    }

    void put(size_t off, unsigned width, uint64_t v)
    {
      for (unsigned i = 0; i < width; ++i)
        data_[off + (big_ ? width - 1 - i : i)] = (uint8_t)(v >> (8 * i));
    }

    // The offset of section header i, or 0 when it is not in the input.
    size_t header(unsigned i) const
    {
      uint64_t at = shoff_ + (uint64_t)i * shentsize_;
      unsigned need = is64_ ? 64 : 40;
      return shoff_ != 0 && at >= shoff_ && at <= size_ && size_ - at >= need
               ? (size_t)at
               : 0;
    }

    // Some section's sh_addralign: a power of two about the copy's limit
    // of 2^28 or far past it, sometimes one more.
    bool section_alignment()
    {
      size_t h = header(1 + below(shnum_ - 1));
      if (h == 0)
        return false;
      static const unsigned powers[] = {0,  4,  12, 16, 21, 27, 28,
                                        29, 31, 32, 40, 62, 63};
      uint64_t v = (uint64_t)1 << powers[below(sizeof powers / sizeof *powers)];
      if (below(4) == 0)
        v += 1;
      put(h + (is64_ ? 48 : 32), is64_ ? 8 : 4, is64_ ? v : (uint32_t)v);
      return true;
    }

    void set_info(unsigned section, unsigned value)
    {
      put(header(section) + (is64_ ? 44 : 28), 4, value);
    }

    uint8_t *data_;
    size_t size_;
    std::minstd_rand rng_;
    bool is64_ = false, big_ = false;
    uint64_t shoff_ = 0;
    unsigned shentsize_ = 0, shnum_ = 0;
  };
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size,
                                          size_t max_size, unsigned int seed)
{
  // Half the time the relocation sections' fields, else libFuzzer's own.
  if (seed % 2 == 0 || LLVMFuzzerMutate == NULL)
  {
    reloc_shape_mutator m(data, size, seed / 2);
    if (m.mutate() || LLVMFuzzerMutate == NULL)
      return size;
  }
  return LLVMFuzzerMutate(data, size, max_size);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  init_once();
  if (size == 0 || size > ((size_t)1 << 20)
      || !relocations_readable(data, size))
    return 0;
  {
    FILE *f = fopen(input_path().c_str(), "wb");
    if (f == NULL || fwrite(data, 1, size, f) != size || fclose(f) != 0)
      abort();
  }
  struct
  {
    int strip;
    strip_action action;
  } modes[] = {{1, STRIP_ALL}, {1, STRIP_UNNEEDED}, {0, STRIP_NONE}};
  for (const auto &m : modes)
  {
    is_strip = m.strip;
    strip_symbols = m.action;
    discard_locals = LOCALS_UNDEF;
    status = 0;
    unlink(output_path().c_str());
    copy_file(input_path().c_str(), output_path().c_str(), NULL, NULL, NULL);
    if (status == 0)
      check_output(output_path());
  }
  unlink(output_path().c_str());
  return 0;
}
