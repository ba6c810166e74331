// The ELF view of a symbol read by the object library: for ELF objects
// its symbol records start with the generic symbol and go on with the ELF
// symbol fields. Only the leading fields that the utilities read are
// described here.
#ifndef OBJWERK_ELFSYM_H
#define OBJWERK_ELFSYM_H

#include <bfd.h>

struct elf_internal_sym_view
{
  bfd_vma st_value;
  bfd_vma st_size;
  unsigned long st_name;
  unsigned char st_info;
  unsigned char st_other;
  unsigned char st_target_internal;
  unsigned int st_shndx;
};

struct elf_symbol_view
{
  asymbol symbol;
  elf_internal_sym_view internal_elf_sym;
};

/// The ELF record of `sym`, or null when it has none (other formats,
/// synthetic symbols).
inline const elf_symbol_view *elf_symbol_from(const asymbol *sym)
{
  if ((sym->flags & BSF_SYNTHETIC) != 0 || sym->the_bfd == NULL
      || bfd_get_flavour(sym->the_bfd) != bfd_target_elf_flavour
      || sym->the_bfd->tdata.any == NULL)
    return NULL;
  return reinterpret_cast<const elf_symbol_view *>(sym);
}

#endif
