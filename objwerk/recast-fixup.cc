// Repairs of written outputs, done through libelf or at the fixed offsets
// of the PE format.
#include "recast-fixup.h"

#include <gelf.h>
#include <libelf.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace
{
  // Owns the descriptor and the libelf handle, so an early return releases both. The handle is
  // ended first because it works on the descriptor.
  struct elf_file
  {
    int fd = -1;
    Elf *elf = nullptr;
    ~elf_file()
    {
      if (elf)
        elf_end(elf);
      if (fd >= 0)
        close(fd);
    }
  };

  // The result points into data held by the libelf handle and is valid only while that handle is
  // open. Null means the header or the name could not be read.
  const char *section_name(Elf *elf, size_t shstrndx, Elf_Scn *scn)
  {
    GElf_Shdr shdr;
    if (gelf_getshdr(scn, &shdr) == nullptr)
      return nullptr;
    return elf_strptr(elf, shstrndx, shdr.sh_name);
  }

  // The relocation types of one target section, by offset, in file order.
  struct typed_offsets
  {
    // A multimap, because several relocations may apply to the same offset and each has a type of
    // its own.
    std::multimap<GElf_Addr, unsigned> types;
    unsigned kind = SHT_RELA;  // the input section's SHT_REL or SHT_RELA
  };

  // Gathers the input's relocation types under the name of the section they apply to. Sections
  // with the same target name share one entry, whose kind is that of the section read last. The
  // strings and numbers are copies, so the handle may be closed afterwards.
  bool collect_input(Elf *elf, std::map<std::string, typed_offsets> *out)
  {
    size_t shstrndx;
    if (elf_getshdrstrndx(elf, &shstrndx) != 0)
      return false;
    for (Elf_Scn *scn = elf_nextscn(elf, nullptr); scn;
         scn = elf_nextscn(elf, scn))
    {
      GElf_Shdr shdr;
      if (gelf_getshdr(scn, &shdr) == nullptr)
        return false;
      if (shdr.sh_type != SHT_REL && shdr.sh_type != SHT_RELA)
        continue;
      Elf_Scn *target = elf_getscn(elf, shdr.sh_info);
      const char *name = target ? section_name(elf, shstrndx, target) : nullptr;
      if (name == nullptr)
        continue;
      Elf_Data *data = elf_getdata(scn, nullptr);
      // A zero entry size would make the division below fail, so such a section is left out.
      if (data == nullptr || shdr.sh_entsize == 0)
        continue;
      typed_offsets &t = (*out)[name];
      t.kind = shdr.sh_type;
      size_t n = shdr.sh_size / shdr.sh_entsize;
      for (size_t i = 0; i < n; ++i)
      {
        if (shdr.sh_type == SHT_RELA)
        {
          GElf_Rela r;
          if (gelf_getrela(data, i, &r) == nullptr)
            return false;
          t.types.emplace(r.r_offset, GELF_R_TYPE(r.r_info));
        }
        else
        {
          GElf_Rel r;
          if (gelf_getrel(data, i, &r) == nullptr)
            return false;
          t.types.emplace(r.r_offset, GELF_R_TYPE(r.r_info));
        }
      }
    }
    return true;
  }

  // Exchanges the type and keeps the symbol. In the 64-bit form the type is the low 32 bits: info
  // 0x500000002 with type 1 becomes 0x500000001. Otherwise only the low 8 bits are replaced and
  // those above them are kept.
  GElf_Xword with_type(GElf_Xword info, unsigned type, bool is64)
  {
    return is64 ? GELF_R_INFO(GELF_R_SYM(info), type)
                : ELF32_R_INFO(ELF32_R_SYM(info), type);
  }

  // Counts a short write as a failure. The file position is neither used nor moved.
  bool write_at(int fd, off_t where, const unsigned char *bytes, size_t n)
  {
    return pwrite(fd, bytes, n, where) == (ssize_t)n;
  }

  // Appends to *bytes, so the caller has to pass an empty string.
  bool read_whole(const char *path, std::string *bytes, std::string *err)
  {
    FILE *f = fopen(path, "rb");
    if (f == nullptr)
      return *err = strerror(errno), false;
    char buf[8192];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;)
      bytes->append(buf, n);
    // The error flag has to be taken before fclose, after which the stream may no longer be used.
    bool bad = ferror(f);
    fclose(f);
    if (bad)
      *err = "cannot read the written file";
    return !bad;
  }

  // Needs an existing file, as it is opened without O_CREAT; the old contents are gone as soon as
  // it is open. Callers therefore build the whole new contents first.
  bool write_whole(const char *path, const std::string &bytes, std::string *err)
  {
    int fd = open(path, O_WRONLY | O_TRUNC);
    if (fd < 0)
      return *err = strerror(errno), false;
    bool ok = write_at(fd, 0, (const unsigned char *)bytes.data(), bytes.size());
    if (!ok)
      *err = strerror(errno);
    // A delayed write error can surface at close, so its result counts too. An earlier error is
    // kept in preference to it.
    if (close(fd) != 0 && ok)
    {
      *err = strerror(errno);
      ok = false;
    }
    return ok;
  }

  // Rewrites each of `sections` (SHT_RELA, addends all 0) as SHT_REL with
  // the same entries, renamed from ".rela*" to ".rel*". New names go to the
  // end of the section-name table, which moves to the end of the file.
  // `buffers` holds the new contents until the file is written.
  bool make_rel_sections(Elf *elf, size_t shstrndx,
                         const std::vector<Elf_Scn *> &sections,
                         std::vector<std::vector<unsigned char>> *buffers)
  {
    Elf_Scn *names = elf_getscn(elf, shstrndx);
    GElf_Shdr names_hdr;
    Elf_Data *names_data = names ? elf_getdata(names, nullptr) : nullptr;
    if (names_data == nullptr || gelf_getshdr(names, &names_hdr) == nullptr)
      return false;
    // One buffer for each section and one for the name table, so the outer vector does not grow
    // while libelf's data descriptors point at the contents.
    buffers->reserve(sections.size() + 1);
    // New names are added to a copy; offsets already in use stay valid because the old names keep
    // their places at its start.
    std::vector<unsigned char> table((unsigned char *)names_data->d_buf,
                                     (unsigned char *)names_data->d_buf
                                       + names_data->d_size);
    // The size of one entry without addend in this file's class: 8 bytes for 32-bit, 16 for
    // 64-bit.
    size_t rel_size = gelf_fsize(elf, ELF_T_REL, 1, EV_CURRENT);
    for (Elf_Scn *scn : sections)
    {
      GElf_Shdr shdr;
      Elf_Data *data = elf_getdata(scn, nullptr);
      if (gelf_getshdr(scn, &shdr) == nullptr || data == nullptr)
        return false;
      size_t n = shdr.sh_size / shdr.sh_entsize;
      // The entries are read out in full before the data descriptor is changed, since gelf_getrela
      // reads through the very buffer and type that are replaced below.
      std::vector<GElf_Rel> rels(n);
      for (size_t i = 0; i < n; ++i)
      {
        GElf_Rela rela;
        if (gelf_getrela(data, i, &rela) == nullptr)
          return false;
        rels[i].r_offset = rela.r_offset;
        rels[i].r_info = rela.r_info;
      }
      // The new contents are smaller than the old and stay at the section's file offset: three
      // 64-bit entries shrink from 72 to 48 bytes.
      buffers->emplace_back(n * rel_size);
      data->d_buf = buffers->back().data();
      data->d_size = n * rel_size;
      data->d_type = ELF_T_REL;
      // gelf_update_rel checks the type and size of the descriptor, so both have to be set by now.
      for (size_t i = 0; i < n; ++i)
        if (!gelf_update_rel(data, i, &rels[i]))
          return false;
      elf_flagdata(data, ELF_C_SET, ELF_F_DIRTY);

      const char *name = elf_strptr(elf, shstrndx, shdr.sh_name);
      // ".rela.text" becomes ".rel" plus ".text". The section's name offset is the table's size
      // before the new name is added. A section named otherwise changes its type and keeps its
      // name.
      if (name != nullptr && strncmp(name, ".rela", 5) == 0)
      {
        std::string rel_name = std::string(".rel") + (name + 5);
        shdr.sh_name = table.size();
        table.insert(table.end(), rel_name.begin(), rel_name.end());
        table.push_back(0);
      }
      shdr.sh_type = SHT_REL;
      shdr.sh_entsize = rel_size;
      shdr.sh_size = n * rel_size;
      if (!gelf_update_shdr(scn, &shdr))
        return false;
      elf_flagshdr(scn, ELF_C_SET, ELF_F_DIRTY);
    }

    // The sizes differ only if a name was added; otherwise the table stays where it is.
    if (table.size() != names_data->d_size)
    {
      // The grown table goes after everything else in the file.
      GElf_Ehdr eh;
      if (gelf_getehdr(elf, &eh) == nullptr)
        return false;
      // Finds the first offset past both the section header table and the contents of the
      // sections. SHT_NOBITS sections are left out because they take no room in the file, whatever
      // their size says.
      GElf_Off end = eh.e_shoff + (GElf_Off)eh.e_shentsize * eh.e_shnum;
      for (Elf_Scn *s = elf_nextscn(elf, nullptr); s; s = elf_nextscn(elf, s))
      {
        GElf_Shdr h;
        if (gelf_getshdr(s, &h) == nullptr)
          return false;
        if (h.sh_type != SHT_NOBITS && h.sh_offset + h.sh_size > end)
          end = h.sh_offset + h.sh_size;
      }
      buffers->push_back(std::move(table));
      names_data->d_buf = buffers->back().data();
      names_data->d_size = buffers->back().size();
      // This offset counts within the section, which has a single block of data; its place in the
      // file is sh_offset below.
      names_data->d_off = 0;
      elf_flagdata(names_data, ELF_C_SET, ELF_F_DIRTY);
      names_hdr.sh_offset = end;
      names_hdr.sh_size = buffers->back().size();
      if (!gelf_update_shdr(names, &names_hdr))
        return false;
      elf_flagshdr(names, ELF_C_SET, ELF_F_DIRTY);
    }
    return true;
  }
}

// True only when both files are ELF and the object library knows no architecture for the input, so
// that its relocation types have to be taken from the input's bytes.
bool recast_fixup_needs_input(bfd *ibfd, bfd *obfd)
{
  if (bfd_get_flavour(ibfd) != bfd_target_elf_flavour
      || bfd_get_flavour(obfd) != bfd_target_elf_flavour
      || bfd_get_arch(ibfd) != bfd_arch_unknown)
    return false;
  return true;
}

// Loads the whole input through the object library's handle and moves its file position. A size of
// 0 counts as failure, and after a failed read *bytes is empty.
bool recast_fixup_read_input(bfd *ibfd, std::vector<unsigned char> *bytes)
{
  ufile_ptr size = bfd_get_file_size(ibfd);
  if (size == 0)
    return false;
  bytes->resize(size);
  if (bfd_seek(ibfd, 0, SEEK_SET) != 0
      || bfd_bread(bytes->data(), size, ibfd) != size)
  {
    bytes->clear();
    return false;
  }
  return true;
}

namespace
{
  // Returns false only for a fault actually found; what cannot be read as ELF passes as true. The
  // scan stops at the first fault. *section is also set for sections that pass, so it has a
  // meaning only together with false.
  bool relocations_sound(Elf *elf, std::string *section, std::string *fault)
  {
    size_t shstrndx, shnum;
    if (elf == nullptr || elf_kind(elf) != ELF_K_ELF
        || elf_getshdrstrndx(elf, &shstrndx) != 0
        || elf_getshdrnum(elf, &shnum) != 0)
      return true;
    // Gives the section's type and, as a by-product, fills *shdr. An index outside the table gives
    // SHT_NULL, so a damaged link or info field fails the type tests below.
    auto type_of = [&](size_t index, GElf_Shdr *shdr) {
      Elf_Scn *scn = index < shnum ? elf_getscn(elf, index) : nullptr;
      return scn != nullptr && gelf_getshdr(scn, shdr) != nullptr
               ? shdr->sh_type
               : SHT_NULL;
    };
    for (Elf_Scn *scn = elf_nextscn(elf, nullptr); scn;
         scn = elf_nextscn(elf, scn))
    {
      GElf_Shdr shdr, other;
      if (gelf_getshdr(scn, &shdr) == nullptr)
        return true;
      // Relocation sections loaded with the program are not judged here; the rules below are
      // applied to those that are not.
      if ((shdr.sh_type != SHT_REL && shdr.sh_type != SHT_RELA)
          || (shdr.sh_flags & SHF_ALLOC) != 0)
        continue;
      const char *name = section_name(elf, shstrndx, scn);
      *section = name ? name : "";
      // An info field of 0 names no target. It is given a harmless type so that it passes the next
      // test.
      unsigned target = shdr.sh_info != 0 ? type_of(shdr.sh_info, &other)
                                          : SHT_PROGBITS;
      if (target == SHT_REL || target == SHT_RELA)
      {
        const char *tname = section_name(elf, shstrndx,
                                         elf_getscn(elf, shdr.sh_info));
        *fault = std::string("relocations apply to relocation section `")
                 + (tname ? tname : "") + "'";
        return false;
      }
      // The entry size comes from libelf and the file's class, not from the section header, so a
      // zero or odd sh_entsize cannot disturb the count.
      const Elf_Type kind = shdr.sh_type == SHT_RELA ? ELF_T_RELA : ELF_T_REL;
      const size_t entsize = gelf_fsize(elf, kind, 1, EV_CURRENT);
      Elf_Data *data = elf_getdata(scn, nullptr);
      const size_t count
        = data != nullptr && entsize != 0 ? data->d_size / entsize : 0;
      if (count == 0)
        continue;
      // The order matters: other is filled when type_of finds a symbol table, and its entry size
      // has to be known to be nonzero before the division that follows.
      if (type_of(shdr.sh_link, &other) != SHT_SYMTAB || other.sh_entsize == 0)
      {
        *fault = "relocations link to no symbol table";
        return false;
      }
      // A table of 240 bytes with entries of 24 holds 10 symbols, so the indexes 0 to 9 are
      // accepted and 10 is a fault.
      const GElf_Xword symbols = other.sh_size / other.sh_entsize;
      for (size_t i = 0; i < count; ++i)
      {
        GElf_Rela rela;
        GElf_Rel rel;
        // An entry that cannot be read counts as naming symbol 0.
        GElf_Xword info = kind == ELF_T_RELA
                            ? (gelf_getrela(data, i, &rela) ? rela.r_info : 0)
                            : (gelf_getrel(data, i, &rel) ? rel.r_info : 0);
        if (GELF_R_SYM(info) >= symbols)
        {
          *fault = "relocations name symbols the symbol table does not hold";
          return false;
        }
      }
    }
    return true;
  }
}

bool recast_relocations_sound(const char *output, std::string *section,
                              std::string *fault)
{
  // libelf wants its version agreed on before a handle is opened.
  elf_version(EV_CURRENT);
  elf_file f;
  f.fd = open(output, O_RDONLY);
  // A file that cannot be opened gives true, like one that is not ELF.
  if (f.fd < 0)
    return true;
  f.elf = elf_begin(f.fd, ELF_C_READ_MMAP, nullptr);
  return relocations_sound(f.elf, section, fault);
}

// Does the same check on an image in memory. The handle reads from the caller's bytes, so it is
// ended before returning.
bool recast_relocations_sound(const std::vector<char> &bytes,
                              std::string *section, std::string *fault)
{
  elf_version(EV_CURRENT);
  Elf *elf = elf_memory((char *)bytes.data(), bytes.size());
  bool sound = relocations_sound(elf, section, fault);
  if (elf != nullptr)
    elf_end(elf);
  return sound;
}

// Gives the output the machine fields and relocation types of the input. Types are matched by
// target section and offset, and sections that gained addends go back to the input's kind. The
// changes stay in memory until elf_update near the end, so a failure before that leaves the file
// as it was.
bool recast_fixup_relocations(
  const char *output, const std::vector<unsigned char> &input,
  const std::vector<std::pair<std::string, std::string>> &section_names,
  std::string *err)
{
  elf_version(EV_CURRENT);
  Elf *in = elf_memory((char *)input.data(), input.size());
  if (in == nullptr)
  {
    *err = "cannot read the input's relocations";
    return false;
  }
  std::map<std::string, typed_offsets> wanted;
  bool ok = collect_input(in, &wanted);
  // The map holds copies of names and types, so the input's handle is no longer needed.
  elf_end(in);
  if (!ok)
  {
    *err = "cannot read the input's relocations";
    return false;
  }

  elf_file out;
  out.fd = open(output, O_RDWR);
  if (out.fd < 0)
  {
    *err = strerror(errno);
    return false;
  }
  out.elf = elf_begin(out.fd, ELF_C_RDWR, nullptr);
  size_t shstrndx;
  if (out.elf == nullptr || elf_kind(out.elf) != ELF_K_ELF
      || elf_getshdrstrndx(out.elf, &shstrndx) != 0)
  {
    *err = "cannot read the output's relocations";
    return false;
  }
  bool is64 = gelf_getclass(out.elf) == ELFCLASS64;

  // The generic target writes no machine: the input's header fields of
  // the machine come back.
  bool changed = false;
  {
    // A fresh handle on the same bytes, just to read the header. The header is copied into ih, so
    // the handle can go before the fields are compared.
    Elf *again = elf_memory((char *)input.data(), input.size());
    GElf_Ehdr ih, oh;
    if (again == nullptr || gelf_getehdr(again, &ih) == nullptr
        || gelf_getehdr(out.elf, &oh) == nullptr)
    {
      if (again)
        elf_end(again);
      *err = "cannot read the ELF headers";
      return false;
    }
    elf_end(again);
    if (oh.e_machine != ih.e_machine || oh.e_flags != ih.e_flags
        || oh.e_ident[EI_OSABI] != ih.e_ident[EI_OSABI]
        || oh.e_ident[EI_ABIVERSION] != ih.e_ident[EI_ABIVERSION])
    {
      oh.e_machine = ih.e_machine;
      oh.e_flags = ih.e_flags;
      oh.e_ident[EI_OSABI] = ih.e_ident[EI_OSABI];
      oh.e_ident[EI_ABIVERSION] = ih.e_ident[EI_ABIVERSION];
      gelf_update_ehdr(out.elf, &oh);
      elf_flagehdr(out.elf, ELF_C_SET, ELF_F_DIRTY);
      changed = true;
    }
  }
  // The library's own layout stays as it is.
  elf_flagelf(out.elf, ELF_C_SET, ELF_F_LAYOUT);
  // Sections the library wrote with addends whose input kept them in
  // place.
  std::vector<Elf_Scn *> to_rel;

  // Takes the output's relocations one by one and corrects the types in place. The offsets and
  // symbols are left alone.
  for (Elf_Scn *scn = elf_nextscn(out.elf, nullptr); scn;
       scn = elf_nextscn(out.elf, scn))
  {
    GElf_Shdr shdr;
    if (gelf_getshdr(scn, &shdr) == nullptr)
    {
      *err = "cannot read the output's relocations";
      return false;
    }
    if (shdr.sh_type != SHT_REL && shdr.sh_type != SHT_RELA)
      continue;
    Elf_Scn *target = elf_getscn(out.elf, shdr.sh_info);
    const char *oname = target ? section_name(out.elf, shstrndx, target) : nullptr;
    if (oname == nullptr)
    {
      *err = "relocation section without a target section";
      return false;
    }
    // The pairs hold the output name first and the input name second. With {".code", ".text"},
    // relocations of ".code" in the output are looked up under ".text". The first matching pair
    // wins; an unlisted name is used as it is.
    std::string iname = oname;
    for (const auto &p : section_names)
      if (p.first == oname)
      {
        iname = p.second;
        break;
      }
    // A section unknown to the input is no error in itself: with no entries it passes, and
    // otherwise its first entry fails below.
    auto w = wanted.find(iname);
    Elf_Data *data = elf_getdata(scn, nullptr);
    if (data == nullptr || shdr.sh_entsize == 0)
      continue;
    size_t n = shdr.sh_size / shdr.sh_entsize;
    // Only noted here. The loop below still reads this section with addends, so its conversion has
    // to wait until the types are settled.
    if (shdr.sh_type == SHT_RELA && w != wanted.end() && w->second.kind == SHT_REL)
      to_rel.push_back(scn);
    for (size_t i = 0; i < n; ++i)
    {
      GElf_Rela rela;
      GElf_Rel rel;
      GElf_Addr offset;
      GElf_Xword info;
      if (shdr.sh_type == SHT_RELA)
      {
        if (gelf_getrela(data, i, &rela) == nullptr)
          return *err = "cannot read the output's relocations", false;
        offset = rela.r_offset;
        info = rela.r_info;
      }
      else
      {
        if (gelf_getrel(data, i, &rel) == nullptr)
          return *err = "cannot read the output's relocations", false;
        offset = rel.r_offset;
        info = rel.r_info;
      }
      bool found = w != wanted.end();
      std::multimap<GElf_Addr, unsigned>::iterator m;
      if (found)
      {
        // A match is erased once used. If the input has types 1 and 2 at offset 0x10, the first
        // output relocation there takes one of them and the second is left with the other.
        m = w->second.types.find(offset);
        found = m != w->second.types.end();
      }
      // An output relocation without an unused input entry at its offset stops the whole repair,
      // since its type cannot be known.
      if (!found)
      {
        char text[200];
        snprintf(text, sizeof text,
                 "relocation at 0x%llx of section %s has no counterpart in "
                 "the input",
                 (unsigned long long)offset, oname);
        *err = text;
        return false;
      }
      unsigned type = m->second;
      w->second.types.erase(m);
      unsigned have = is64 ? GELF_R_TYPE(info) : ELF32_R_TYPE(info);
      // An entry that is right already is not touched, so an output needing no correction is not
      // written at all.
      if (have == type)
        continue;
      info = with_type(info, type, is64);
      changed = true;
      if (shdr.sh_type == SHT_RELA)
      {
        rela.r_info = info;
        gelf_update_rela(data, i, &rela);
      }
      else
      {
        rel.r_info = info;
        gelf_update_rel(data, i, &rel);
      }
      elf_flagdata(data, ELF_C_SET, ELF_F_DIRTY);
    }
  }
  // Has to outlive elf_update: libelf then reads the converted sections from these buffers.
  std::vector<std::vector<unsigned char>> buffers;
  if (!to_rel.empty())
  {
    if (!make_rel_sections(out.elf, shstrndx, to_rel, &buffers))
    {
      *err = "cannot turn relocations back into their input kind";
      return false;
    }
    changed = true;
  }
  // The one place where the file is written. It comes after the conversion, so corrected types and
  // new section kinds go out together.
  if (changed && elf_update(out.elf, ELF_C_WRITE) < 0)
  {
    *err = elf_errmsg(-1);
    return false;
  }
  return true;
}

// ------------------------------------------------------------------ PE

namespace
{
  // Offsets inside the optional header; the PE32+ form where the two
  // differ is given second.
  struct pe_offsets
  {
    unsigned image_base, image_base_size;
    unsigned stack_reserve, size;
  };

  // Finds the optional header. The file offset of the "PE\0\0" signature stands at 0x3c; 4 bytes
  // of signature and 20 of file header follow, so the optional header begins 24 bytes on. *opt is
  // set only on success.
  bool pe_header_start(int fd, off_t *opt, bool *plus)
  {
    unsigned char buf[4];
    if (pread(fd, buf, 4, 0x3c) != 4)
      return false;
    // The highest byte is widened before the shift, so an offset of 2 GB or more does not become
    // negative.
    off_t pe = buf[0] | buf[1] << 8 | buf[2] << 16 | (off_t)buf[3] << 24;
    unsigned char sig[26];
    if (pread(fd, sig, sizeof sig, pe) != (ssize_t)sizeof sig
        || memcmp(sig, "PE\0\0", 4) != 0)
      return false;
    unsigned optsize = sig[20] | sig[21] << 8;
    unsigned magic = sig[24] | sig[25] << 8;
    if (magic != 0x10b && magic != 0x20b)
      return false;
    *plus = magic == 0x20b;
    // The minimum covers the fields used below: the last one, the heap commit size, ends at byte
    // 88 in PE32 and at 104 in PE32+.
    if (optsize < (*plus ? 112u : 96u))
      return false;
    *opt = pe + 24;
    return true;
  }

  // Writes the low n bytes, lowest first, and drops the rest: 0x1234 in two bytes is 34 12.
  void put_le(unsigned char *p, uint64_t v, unsigned n)
  {
    for (unsigned i = 0; i < n; ++i)
      p[i] = v >> (8 * i);
  }

  uint64_t get_le(const unsigned char *p, unsigned n)
  {
    uint64_t v = 0;
    for (unsigned i = 0; i < n; ++i)
      v |= (uint64_t)p[i] << (8 * i);
    return v;
  }
}

// Overwrites just the fields that have a value; -1 means leave the file's own. The checksum is not
// renewed here.
bool recast_write_pe_settings(const char *output, const pe_header_settings &s,
                              std::string *err)
{
  int fd = open(output, O_RDWR);
  if (fd < 0)
  {
    *err = strerror(errno);
    return false;
  }
  off_t opt;
  bool plus;
  if (!pe_header_start(fd, &opt, &plus))
  {
    close(fd);
    *err = "not a PE image";
    return false;
  }
  const bfd_vma unset = (bfd_vma)-1;
  unsigned w = plus ? 8 : 4;  // width of the size fields
  // The image base ends at byte 32 in both forms, as 4 bytes from 28 or 8 from 24. The four stack
  // and heap sizes follow one another from 72: at 72, 76, 80, 84 in PE32 and at 72, 80, 88, 96 in
  // PE32+.
  struct field
  {
    bfd_vma value;
    unsigned offset, size;
  } fields[] = {
    {s.image_base, plus ? 24u : 28u, w},
    {s.section_alignment, 32, 4},
    {s.file_alignment, 36, 4},
    {s.stack_reserve, 72, w},
    {s.stack_commit, 72 + w, w},
    {s.heap_reserve, 72 + 2 * w, w},
    {s.heap_commit, 72 + 3 * w, w},
  };
  bool ok = true;
  unsigned char b[8];
  for (const field &f : fields)
    if (f.value != unset)
    {
      put_le(b, f.value, f.size);
      // After a failed write the others are skipped, so errno below still belongs to the one that
      // failed.
      ok = ok && write_at(fd, opt + f.offset, b, f.size);
    }
  const struct
  {
    short value;
    unsigned offset;
  } shorts[] = {{s.major_subsystem_version, 48},
                {s.minor_subsystem_version, 50},
                {s.subsystem, 68}};
  for (const auto &f : shorts)
    if (f.value != -1)
    {
      // The cast keeps the 16-bit pattern of the signed value before it is widened.
      put_le(b, (unsigned short)f.value, 2);
      ok = ok && write_at(fd, opt + f.offset, b, 2);
    }
  if (!ok)
    *err = strerror(errno);
  if (close(fd) != 0 && ok)
  {
    *err = strerror(errno);
    ok = false;
  }
  return ok;
}

// Reads back the fields that recast_write_pe_settings writes, from the same offsets. *s is
// untouched on failure.
bool recast_read_pe_settings(const char *file, pe_header_settings *s)
{
  int fd = open(file, O_RDONLY);
  if (fd < 0)
    return false;
  off_t opt;
  bool plus;
  // Large enough for the fixed part of PE32+. The same 112 bytes are asked for with PE32, and a
  // file that ends sooner fails.
  unsigned char h[112];
  bool ok = pe_header_start(fd, &opt, &plus)
            && pread(fd, h, sizeof h, opt) == (ssize_t)sizeof h;
  close(fd);
  if (!ok)
    return false;
  unsigned w = plus ? 8 : 4;
  s->image_base = get_le(h + (plus ? 24 : 28), w);
  s->section_alignment = get_le(h + 32, 4);
  s->file_alignment = get_le(h + 36, 4);
  s->major_subsystem_version = get_le(h + 48, 2);
  s->minor_subsystem_version = get_le(h + 50, 2);
  s->subsystem = get_le(h + 68, 2);
  s->stack_reserve = get_le(h + 72, w);
  s->stack_commit = get_le(h + 72 + w, w);
  s->heap_reserve = get_le(h + 72 + 2 * w, w);
  s->heap_commit = get_le(h + 72 + 3 * w, w);
  return true;
}

// Puts the low 16 bits of machine into the ELF header without going through libelf. The field is
// at byte 18 in both the 32-bit and the 64-bit header.
bool recast_set_elf_machine(const char *output, unsigned long machine,
                            std::string *err)
{
  int fd = open(output, O_RDWR);
  if (fd < 0)
  {
    *err = strerror(errno);
    return false;
  }
  unsigned char ident[EI_NIDENT];
  bool ok = pread(fd, ident, EI_NIDENT, 0) == EI_NIDENT
            && memcmp(ident, ELFMAG, SELFMAG) == 0;
  if (ok)
  {
    unsigned char b[2];
    // The file's own byte order decides: machine 0x3e is stored as 00 3e in a big-endian file and
    // as 3e 00 otherwise.
    if (ident[EI_DATA] == ELFDATA2MSB)
    {
      b[0] = machine >> 8;
      b[1] = machine;
    }
    else
    {
      b[0] = machine;
      b[1] = machine >> 8;
    }
    ok = write_at(fd, 18, b, 2);
  }
  if (!ok)
    *err = "cannot set the ELF machine";
  close(fd);
  return ok;
}

// ------------------------------------------------------------ archives

namespace
{
  // A member header has the name in 16 characters at 0, the size in 10 at 48 and the end mark in 2
  // at 58.
  const size_t ar_header_size = 60;

  // Archive symbol maps store their numbers highest byte first, whatever the members' byte order.
  uint64_t get_be(const unsigned char *p, unsigned n)
  {
    uint64_t v = 0;
    for (unsigned i = 0; i < n; ++i)
      v = v << 8 | p[i];
    return v;
  }

  void put_be(unsigned char *p, uint64_t v, unsigned n)
  {
    for (unsigned i = n; i-- > 0; v >>= 8)
      p[i] = v;
  }

  // A header field: `text` left-aligned and padded with blanks.
  void put_field(std::string *header, size_t at, size_t width,
                 const std::string &text)
  {
    // Padding first and then cutting gives exactly width characters, so the header keeps its
    // length and the later fields their places.
    header->replace(at, width, (text + std::string(width, ' ')).substr(0, width));
  }
}

// Renames the members in order, one name each. The name table is built anew, the member contents
// are copied, and the symbol maps are corrected for the members' new places. The file is rewritten
// only at the end, so a rejected archive stays unchanged.
bool recast_set_member_names(const char *path,
                             const std::vector<std::string> &names,
                             std::string *err)
{
  std::string file;
  if (!read_whole(path, &file, err))
    return false;
  const char magic[] = "!<arch>\n";
  if (file.compare(0, 8, magic) != 0)
    return *err = "the written archive is not a normal archive", false;

  // The library writes the symbol maps first, then the long-name table,
  // then the members.
  struct piece
  {
    size_t header, size;  // offsets of header and size of the data
  };
  std::vector<piece> maps, members;
  size_t pos = 8;
  while (pos < file.size())
  {
    // pos is below the file size here, so the subtraction cannot wrap. The end mark shows that the
    // walk has landed on a header.
    if (file.size() - pos < ar_header_size
        || file.compare(pos + 58, 2, "`\n") != 0)
      return *err = "the written archive has a bad member header", false;
    // The copy ends the text after 10 characters; otherwise the digits could run on into the end
    // mark's place and beyond.
    std::string size_text = file.substr(pos + 48, 10);
    char *end;
    unsigned long long size = strtoull(size_text.c_str(), &end, 10);
    if (size > file.size() - pos - ar_header_size)
      return *err = "the written archive has a bad member size", false;
    std::string name = file.substr(pos, 16);
    piece p = {pos, (size_t)size};
    if (name == "/               " || name == "/SYM64/         ")
    {
      if (!members.empty())
        return *err = "the written archive has a misplaced symbol map", false;
      maps.push_back(p);
    }
    else if (name == "//              ")
    {
      if (!members.empty())
        return *err = "the written archive has a misplaced name table", false;
    }
    else
      members.push_back(p);
    // Contents are padded to an even length that the size field does not count: a member of 5
    // bytes takes 60 + 6.
    pos += ar_header_size + size + (size & 1);
  }
  if (members.size() != names.size())
    return *err = "the written archive has other members than expected", false;

  std::string longnames;
  std::vector<std::string> fields;
  for (const std::string &n : names)
  {
    // A name and its closing "/" have to fit into 16 characters, so 15 is the longest kept in the
    // header. A name containing "/" would seem to end there and goes to the table as well.
    if (n.size() < 16 && n.find('/') == std::string::npos)
      fields.push_back(n + "/");
    else
    {
      // The header gets the entry's offset in the table. If the first long name has 20 characters,
      // its field is "/0", and with "/" and a line feed it takes 22, so the next field is "/22".
      fields.push_back("/" + std::to_string(longnames.size()));
      longnames += n + "/\n";
    }
  }

  std::string out = magic;
  // Copied first and unchanged, so that a position inside a map is the same in both strings; the
  // loop at the end relies on it.
  for (const piece &m : maps)
    out += file.substr(m.header, ar_header_size + m.size + (m.size & 1));
  if (!longnames.empty())
  {
    std::string header(ar_header_size, ' ');
    put_field(&header, 0, 16, "//");
    put_field(&header, 48, 10, std::to_string(longnames.size()));
    header.replace(58, 2, "`\n");
    out += header + longnames;
    if (longnames.size() & 1)
      out += '\n';
  }
  // Every member moves by the same amount.
  long long delta = members.empty()
                      ? 0
                      : (long long)out.size() - (long long)members[0].header;
  for (size_t i = 0; i < members.size(); ++i)
  {
    std::string header = file.substr(members[i].header, ar_header_size);
    // Only the name field changes, with its width kept, so the distances between members stay the
    // same.
    put_field(&header, 0, 16, fields[i]);
    out += header;
    out += file.substr(members[i].header + ar_header_size,
                       members[i].size + (members[i].size & 1));
  }
  for (const piece &m : maps)
  {
    // A map begins with a count, followed by that many member offsets. They are 8 bytes wide in
    // the "/SYM64/" form and 4 in the other.
    bool wide = file.compare(m.header, 7, "/SYM64/") == 0;
    unsigned w = wide ? 8 : 4;
    size_t data = m.header + ar_header_size;
    if (m.size < w)
      return *err = "the written archive has a bad symbol map", false;
    uint64_t count = get_be((const unsigned char *)&file[data], w);
    // Dividing avoids an overflow of count * w. A map of 100 bytes with w 4 can hold at most 24
    // offsets.
    if (count > (m.size - w) / w)
      return *err = "the written archive has a bad symbol map", false;
    // The map keeps its place: its offsets in `out` are those in `file`.
    for (uint64_t k = 0; k < count; ++k)
    {
      size_t at = data + w + k * w;
      uint64_t offset = get_be((const unsigned char *)&file[at], w);
      // A negative delta works too, because the unsigned sum wraps round to the smaller offset.
      put_be((unsigned char *)&out[at], offset + delta, w);
    }
  }

  return write_whole(path, out, err);
}

// ---------------------------------------------------------- COFF names

namespace
{
  // Where the parts of a COFF file are, checked against its size.
  struct coff_layout
  {
    size_t header;      // the file header
    size_t sections;    // the first section header
    unsigned nsections;
    size_t symbols;     // the symbol table, 0 when none
    size_t nsymbols;
    size_t strings;     // the string table, 0 when none
    size_t strings_size;
  };

  // Fills *l only with places that lie inside the file, and returns false for other forms. A plain
  // object begins with the file header; an image starting with "MZ" has it after the signature
  // that the offset at 0x3c leads to.
  bool coff_layout_of(const unsigned char *p, size_t size, coff_layout *l)
  {
    size_t at = 0;
    if (size >= 0x40 && p[0] == 'M' && p[1] == 'Z')
    {
      at = get_le(p + 0x3c, 4);
      if (at > size - 4 || memcmp(p + at, "PE\0\0", 4) != 0)
        return false;
      at += 4;
    }
    // The size is tested first, so size - 20 cannot wrap.
    if (size < 20 || at > size - 20)
      return false;
    // The big-object form has a header of its own.
    if (get_le(p + at, 2) == 0 && get_le(p + at + 2, 2) == 0xffff)
      return false;
    l->header = at;
    l->nsections = get_le(p + at + 2, 2);
    l->symbols = get_le(p + at + 8, 4);
    l->nsymbols = get_le(p + at + 12, 4);
    l->sections = at + 20 + get_le(p + at + 16, 2);
    // Section headers have 40 bytes and symbols, below, 18. Both counts are tested by division, so
    // a large count cannot overflow.
    if (l->sections > size || l->nsections > (size - l->sections) / 40)
      return false;
    l->strings = l->strings_size = 0;
    if (l->symbols != 0)
    {
      if (l->symbols > size || l->nsymbols > (size - l->symbols) / 18)
        return false;
      // The string table has no pointer of its own; it starts where the symbols end.
      size_t s = l->symbols + l->nsymbols * 18;
      if (s <= size - 4)
      {
        size_t n = get_le(p + s, 4);
        // The size counts its own 4 bytes, so less than 4 is impossible. A missing or damaged
        // table is no failure and leaves strings at 0.
        if (n >= 4 && n <= size - s)
        {
          l->strings = s;
          l->strings_size = n;
        }
      }
    }
    return true;
  }

  // The string-table offset of a "/N" section name, or -1.
  long long long_name_offset(const unsigned char *name)
  {
    // Reads at most 7 digits, as the 8-byte field need not end in a NUL: "/25" gives 25. A second
    // character other than a digit gives -1.
    if (name[0] != '/' || name[1] < '0' || name[1] > '9')
      return -1;
    long long v = 0;
    for (int i = 1; i < 8 && name[i] >= '0' && name[i] <= '9'; ++i)
      v = v * 10 + (name[i] - '0');
    return v;
  }
}

// One section header with a "/N" name is enough. A file whose layout is not accepted gives false.
bool recast_coff_uses_long_names(const std::vector<unsigned char> &bytes)
{
  coff_layout l;
  if (!coff_layout_of(bytes.data(), bytes.size(), &l))
    return false;
  for (unsigned i = 0; i < l.nsections; ++i)
    if (long_name_offset(bytes.data() + l.sections + 40 * i) >= 0)
      return true;
  return false;
}

// With enable, names cut to 8 characters get their full text from names, through the string table;
// without it, "/N" names are replaced by the first 8 characters of their text. The file is written
// only if something changed.
bool recast_set_coff_long_names(const char *output, bool enable,
                                const std::vector<std::string> &names,
                                std::string *err)
{
  std::string file;
  if (!read_whole(output, &file, err))
    return false;
  unsigned char *p = (unsigned char *)&file[0];
  coff_layout l;
  if (!coff_layout_of(p, file.size(), &l))
    return true;  // a form whose names are left as written

  bool changed = false;
  std::vector<std::pair<unsigned, std::string>> to_long;
  size_t next_name = 0;
  for (unsigned i = 0; i < l.nsections; ++i)
  {
    unsigned char *name = p + l.sections + 40 * i;
    long long off = long_name_offset(name);
    if (off >= 0)
    {
      // Offsets count from the start of the table, its size field
      // included.
      if (enable || l.strings == 0 || off < 4 || (size_t)off >= l.strings_size)
        continue;
      const char *full = (const char *)p + l.strings + off;
      // Bounded by the table's end, so a text without its NUL is not read past it.
      size_t len = strnlen(full, l.strings_size - off);
      // A damaged file's string table may overlap the section headers.
      unsigned char shortened[8] = {};
      memcpy(shortened, full, len < 8 ? len : 8);
      memcpy(name, shortened, 8);
      changed = true;
      continue;
    }
    if (!enable)
      continue;
    // A name of 8 characters may be a longer one cut short: the next
    // section name in order that begins with it.
    std::string shown((const char *)name, strnlen((const char *)name, 8));
    // A name below 8 characters fits as it is and cannot have been cut.
    if (shown.size() < 8)
      continue;
    // The search goes on after the last match. With ".debug_line" and ".debug_line_str", both
    // shown as ".debug_l", the first header takes the first and the second the other. A name of
    // exactly 8 characters uses up its entry but needs no change.
    for (size_t k = next_name; k < names.size(); ++k)
      if (names[k].compare(0, 8, shown) == 0)
      {
        next_name = k + 1;
        if (names[k].size() > 8)
          to_long.emplace_back(i, names[k]);
        break;
      }
  }

  if (!to_long.empty())
  {
    // The string table grows at the end of the file; the symbol table
    // moves there with it unless it is there already.
    size_t strings = l.strings, strings_size = l.strings_size;
    // The table can grow only where nothing follows it, that is, when it ends the file.
    if (strings == 0 || strings + strings_size != file.size())
    {
      size_t symbols = file.size();
      std::string moved;
      if (l.symbols != 0)
        moved = file.substr(l.symbols, l.nsymbols * 18);
      // Without a table, an empty one is started: just its size field, holding 4.
      std::string old_strings = strings ? file.substr(strings, strings_size)
                                        : std::string("\4\0\0\0", 4);
      file += moved + old_strings;
      p = (unsigned char *)&file[0];
      // Set even when there are no symbols, because the string table is found by counting from
      // this pointer. The earlier copies stay in the file, with nothing pointing to them.
      put_le(p + l.header + 8, symbols, 4);
      strings = symbols + moved.size();
      strings_size = old_strings.size();
    }
    for (const auto &n : to_long)
    {
      // A name goes to the current end of the table. In an empty table ".debug_info" gets offset 4
      // and takes 12 bytes with its NUL, so the next name gets "/16".
      size_t off = strings_size;
      char field[9];
      // The header has room for 7 digits, so an offset from 10000000 on does not fit. Offsets only
      // grow, so the remaining sections keep their cut names.
      if (snprintf(field, sizeof field, "/%zu", off) > 8)
        break;
      file += n.second;
      file += '\0';
      strings_size += n.second.size() + 1;
      // Appending may have moved the string's storage, so the pointer is taken again before a
      // header is written.
      p = (unsigned char *)&file[0];
      memset(p + l.sections + 40 * n.first, 0, 8);
      memcpy(p + l.sections + 40 * n.first, field, strlen(field));
    }
    // Written after the loop, when the final size is known; the start of the table has not moved.
    put_le(p + strings, strings_size, 4);
    changed = true;
  }
  return !changed || write_whole(output, file, err);
}

// The sum covers the whole file, so this has to be the last change made to it. A file that is not
// a PE image is left alone and gives true.
bool recast_update_pe_checksum(const char *output, std::string *err)
{
  std::string file;
  if (!read_whole(output, &file, err))
    return false;
  int fd = open(output, O_RDWR);
  if (fd < 0)
    return *err = strerror(errno), false;
  off_t opt;
  bool plus;
  bool is_pe = pe_header_start(fd, &opt, &plus);
  bool ok = true;
  if (is_pe && (size_t)opt + 68 <= file.size())
  {
    // 16-bit words with the carries folded in, the checksum field read as
    // 0, plus the length of the file.
    size_t field = opt + 64;
    uint64_t sum = 0;
    for (size_t i = 0; i < file.size(); i += 2)
    {
      unsigned word = (unsigned char)file[i];
      // With an odd length the last byte counts as the low half of a word whose high half is 0.
      if (i + 1 < file.size())
        word |= (unsigned char)file[i + 1] << 8;
      if (i >= field && i < field + 4)
        word = 0;
      sum += word;
      // Adding the carry back in keeps the sum within 16 bits: 0xffff + 2 is 0x10001, which
      // becomes 2.
      sum = (sum & 0xffff) + (sum >> 16);
    }
    sum = (sum & 0xffff) + (sum >> 16);
    unsigned char b[4];
    // The length is added after the folding and may take the result past 16 bits: sum 0xf000 and
    // length 0x2000 give 0x11000.
    put_le(b, (uint32_t)(sum + file.size()), 4);
    ok = write_at(fd, field, b, 4);
    if (!ok)
      *err = strerror(errno);
  }
  if (close(fd) != 0 && ok)
  {
    *err = strerror(errno);
    ok = false;
  }
  return ok;
}
