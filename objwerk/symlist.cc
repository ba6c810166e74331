// symlist: lists the symbols of object files and archive members.
#define HAVE_DECL_BASENAME 1
#include "bucomm.h"
#include "elfsym.h"

#include <demangle.h>
#include <libiberty.h>

#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <clocale>
#include <unistd.h>

namespace
{
  struct extended_symbol_info
  {
    symbol_info *sinfo;
    bfd_vma ssize;
    const elf_symbol_view *elfinfo;
  };

  // The size of a symbol: its ELF size, else the computed one.
  bfd_vma sym_size(const extended_symbol_info *info)
  {
    return info->elfinfo ? info->elfinfo->internal_elf_sym.st_size
                         : info->ssize;
  }

  struct output_fns
  {
    void (*print_object_filename)(const char *);
    void (*print_archive_filename)(const char *);
    void (*print_archive_member)(const char *, const char *);
    void (*print_symbol_filename)(bfd *, bfd *);
    void (*print_symbol_info)(extended_symbol_info *, bfd *);
  };

  // Option state.
  int do_demangle;
  int external_only;
  int defined_only;
  int undefined_only;
  int no_sort;
  int sort_numerically;
  int sort_by_size;
  int reverse_sort;
  int print_debug_syms;
  int print_armap;
  int print_size;
  int dynamic;
  int show_synthetic;
  int line_numbers;
  int allow_special_symbols;
  int show_stats;
  int show_version;
  int filename_per_file;
  int filename_per_symbol;
  char value_format_32bit[] = "%08lx";
  char value_format_64bit[] = "%016lx";
  char other_format[] = "%02x";
  char desc_format[] = "%04x";
  int print_width;
  const char *target;
  const char *plugin_target;

  const output_fns *format;

  // ------------------------------------------------------------ printing

  void print_symname(const char *fmt, const char *name, bfd *abfd)
  {
    char *alloc = NULL;
    if (do_demangle && *name)
    {
      alloc = bfd_demangle(abfd, name, DMGL_PARAMS | DMGL_ANSI);
      if (alloc != NULL)
        name = alloc;
    }
    printf(fmt, name);
    free(alloc);
  }

  void print_value(bfd *, bfd_vma val)
  {
    switch (print_width)
    {
    case 32:
      printf(value_format_32bit, (unsigned long)val);
      break;
    case 64:
      printf(value_format_64bit, (unsigned long)val);
      break;
    default:
      fatal(_("Print width has not been initialized (%d)"), print_width);
    }
  }

  void print_blank_value()
  {
    printf(print_width == 64 ? "                " : "        ");
  }

  void print_sysv_heading()
  {
    if (print_width == 32)
      printf(_("Name                  Value   Class        Type         Size"
               "     Line  Section\n\n"));
    else
      printf(_("Name                  Value           Class        Type       "
               "  Size             Line  Section\n\n"));
  }

  void print_object_filename_bsd(const char *filename)
  {
    if (filename_per_file && !filename_per_symbol)
      printf("\n%s:\n", filename);
  }

  void print_object_filename_sysv(const char *filename)
  {
    if (undefined_only)
      printf(_("\n\nUndefined symbols from %s:\n\n"), filename);
    else
      printf(_("\n\nSymbols from %s:\n\n"), filename);
    print_sysv_heading();
  }

  void print_object_filename_posix(const char *filename)
  {
    if (filename_per_file && !filename_per_symbol)
      printf("%s:\n", filename);
  }

  void print_archive_filename_bsd(const char *filename)
  {
    if (filename_per_file)
      printf("\n%s:\n", filename);
  }

  void print_archive_filename_none(const char *) {}

  void print_archive_member_bsd(const char *, const char *filename)
  {
    if (!filename_per_symbol)
      printf("\n%s:\n", filename);
  }

  void print_archive_member_sysv(const char *archive, const char *filename)
  {
    if (undefined_only)
      printf(_("\n\nUndefined symbols from %s[%s]:\n\n"), archive, filename);
    else
      printf(_("\n\nSymbols from %s[%s]:\n\n"), archive, filename);
    print_sysv_heading();
  }

  void print_archive_member_posix(const char *archive, const char *filename)
  {
    if (!filename_per_symbol)
      printf("%s[%s]:\n", archive, filename);
  }

  void print_symbol_filename_bsd(bfd *archive_bfd, bfd *abfd)
  {
    if (filename_per_symbol)
    {
      if (archive_bfd)
        printf("%s:", bfd_get_filename(archive_bfd));
      printf("%s:", bfd_get_filename(abfd));
    }
  }

  void print_symbol_filename_posix(bfd *archive_bfd, bfd *abfd)
  {
    if (filename_per_symbol)
    {
      if (archive_bfd)
        printf("%s[%s]: ", bfd_get_filename(archive_bfd),
               bfd_get_filename(abfd));
      else
        printf("%s: ", bfd_get_filename(abfd));
    }
  }

  void print_symbol_info_bsd(extended_symbol_info *info, bfd *abfd)
  {
    if (bfd_is_undefined_symclass(info->sinfo->type))
      print_blank_value();
    else
    {
      if (sort_by_size && !print_size)
        print_value(abfd, sym_size(info));
      else
        print_value(abfd, info->sinfo->value);
      if (print_size && sym_size(info))
      {
        printf(" ");
        print_value(abfd, sym_size(info));
      }
    }
    printf(" %c", info->sinfo->type);
    if (info->sinfo->type == '-')
    {
      printf(" ");
      printf(other_format, info->sinfo->stab_other);
      printf(" ");
      printf(desc_format, info->sinfo->stab_desc);
      printf(" %5s", info->sinfo->stab_name);
    }
    print_symname(" %s", info->sinfo->name, abfd);
  }

  const char *elf_symbol_type_name(unsigned int type)
  {
    static char buff[32];
    switch (type)
    {
    case 0:
      return "NOTYPE";
    case 1:
      return "OBJECT";
    case 2:
      return "FUNC";
    case 3:
      return "SECTION";
    case 4:
      return "FILE";
    case 5:
      return "COMMON";
    case 6:
      return "TLS";
    default:
      if (type >= 13)
        snprintf(buff, sizeof buff, _("<processor specific>: %d"), type);
      else if (type >= 10)
        snprintf(buff, sizeof buff, _("<OS specific>: %d"), type);
      else
        snprintf(buff, sizeof buff, _("<unknown>: %d"), type);
      return buff;
    }
  }

  void print_symbol_info_sysv(extended_symbol_info *info, bfd *abfd)
  {
    print_symname("%-20s|", info->sinfo->name, abfd);
    if (bfd_is_undefined_symclass(info->sinfo->type))
      print_blank_value();
    else
      print_value(abfd, info->sinfo->value);
    printf("|   %c  |", info->sinfo->type);
    if (info->sinfo->type == '-')
    {
      printf("%18s|  ", info->sinfo->stab_name);
      printf(desc_format, info->sinfo->stab_desc);
      printf("|     |");
      return;
    }
    if (info->elfinfo)
      printf("%18s|",
             elf_symbol_type_name(info->elfinfo->internal_elf_sym.st_info
                                  & 0xf));
    else
      printf("                  |");
    if (sym_size(info))
      print_value(abfd, sym_size(info));
    else
      print_blank_value();
    if (info->elfinfo)
      printf("|     |%s", bfd_section_name(info->elfinfo->symbol.section));
    else
      printf("|     |");
  }

  void print_symbol_info_posix(extended_symbol_info *info, bfd *abfd)
  {
    print_symname("%s ", info->sinfo->name, abfd);
    printf("%c ", info->sinfo->type);
    if (bfd_is_undefined_symclass(info->sinfo->type))
      printf("        ");
    else
    {
      print_value(abfd, info->sinfo->value);
      printf(" ");
      if (sym_size(info))
        print_value(abfd, sym_size(info));
    }
  }

  const output_fns formats[] = {
    {print_object_filename_bsd, print_archive_filename_bsd,
     print_archive_member_bsd, print_symbol_filename_bsd,
     print_symbol_info_bsd},
    {print_object_filename_sysv, print_archive_filename_none,
     print_archive_member_sysv, print_symbol_filename_bsd,
     print_symbol_info_sysv},
    {print_object_filename_posix, print_archive_filename_none,
     print_archive_member_posix, print_symbol_filename_posix,
     print_symbol_info_posix},
  };
  enum { FORMAT_BSD, FORMAT_SYSV, FORMAT_POSIX };

  // ----------------------------------------------------- line-number caches

  bfd *lineno_cache_bfd;
  asymbol **lineno_syms;
  long lineno_symcount;

  bfd *lineno_cache_rel_bfd;
  unsigned int rel_seccount;
  asection **rel_secs;
  arelent ***rel_relocs;
  long *rel_relcount;

  void forget_line_caches()
  {
    free(lineno_syms);
    lineno_syms = NULL;
    lineno_symcount = 0;
    lineno_cache_bfd = NULL;
    for (unsigned int i = 0; i < rel_seccount; i++)
      free(rel_relocs[i]);
    free(rel_secs);
    free(rel_relocs);
    free(rel_relcount);
    rel_secs = NULL;
    rel_relocs = NULL;
    rel_relcount = NULL;
    rel_seccount = 0;
    lineno_cache_rel_bfd = NULL;
  }

  void load_line_symbols(bfd *abfd)
  {
    if (lineno_cache_bfd == abfd)
      return;
    forget_line_caches();
    long symsize = bfd_get_symtab_upper_bound(abfd);
    if (symsize < 0)
      bfd_fatal(bfd_get_filename(abfd));
    lineno_syms = (asymbol **)xmalloc(symsize ? symsize : sizeof(asymbol *));
    lineno_symcount = bfd_canonicalize_symtab(abfd, lineno_syms);
    if (lineno_symcount < 0)
      bfd_fatal(bfd_get_filename(abfd));
    lineno_cache_bfd = abfd;
  }

  void load_line_relocs(bfd *abfd)
  {
    if (lineno_cache_rel_bfd == abfd)
      return;
    rel_seccount = bfd_count_sections(abfd);
    rel_secs = (asection **)xcalloc(rel_seccount + 1, sizeof(asection *));
    rel_relocs = (arelent ***)xcalloc(rel_seccount + 1, sizeof(arelent **));
    rel_relcount = (long *)xcalloc(rel_seccount + 1, sizeof(long));
    unsigned int i = 0;
    for (asection *s = abfd->sections; s != NULL && i < rel_seccount;
         s = s->next, i++)
    {
      rel_secs[i] = s;
      if ((s->flags & SEC_RELOC) == 0)
        continue;
      long relsize = bfd_get_reloc_upper_bound(abfd, s);
      if (relsize < 0)
        bfd_fatal(bfd_get_filename(abfd));
      rel_relocs[i] = (arelent **)xmalloc(relsize ? relsize : sizeof(void *));
      rel_relcount[i] =
        bfd_canonicalize_reloc(abfd, s, rel_relocs[i], lineno_syms);
      if (rel_relcount[i] < 0)
        bfd_fatal(bfd_get_filename(abfd));
    }
    lineno_cache_rel_bfd = abfd;
  }

  void print_line_number(bfd *abfd, asymbol *sym)
  {
    const char *filename, *functionname;
    unsigned int lineno;

    load_line_symbols(abfd);
    if (bfd_is_und_section(bfd_asymbol_section(sym)))
    {
      load_line_relocs(abfd);
      for (unsigned int i = 0; i < rel_seccount; i++)
        for (long j = 0; j < rel_relcount[i]; j++)
        {
          arelent *r = rel_relocs[i][j];
          if (r->sym_ptr_ptr == NULL || *r->sym_ptr_ptr == NULL)
            continue;
          asymbol *rs = *r->sym_ptr_ptr;
          if (rs->section == sym->section && rs->value == sym->value
              && strcmp(bfd_asymbol_name(rs), bfd_asymbol_name(sym)) == 0
              && bfd_find_nearest_line(abfd, rel_secs[i], lineno_syms,
                                       r->address, &filename, &functionname,
                                       &lineno)
              && filename != NULL)
          {
            printf("\t%s:%u", filename, lineno);
            return;
          }
        }
    }
    else if (bfd_asymbol_section(sym)->owner == abfd)
    {
      if ((bfd_find_line(abfd, lineno_syms, sym, &filename, &lineno)
           || bfd_find_nearest_line(abfd, bfd_asymbol_section(sym),
                                    lineno_syms, sym->value, &filename,
                                    &functionname, &lineno))
          && filename != NULL && lineno != 0)
        printf("\t%s:%u", filename, lineno);
    }
  }

  void print_symbol(bfd *abfd, asymbol *sym, bfd_vma ssize, bfd *archive_bfd)
  {
    symbol_info syminfo;
    extended_symbol_info info;

    format->print_symbol_filename(archive_bfd, abfd);
    bfd_get_symbol_info(abfd, sym, &syminfo);
    info.sinfo = &syminfo;
    info.ssize = ssize;
    info.elfinfo = elf_symbol_from(sym);
    format->print_symbol_info(&info, abfd);
    if (line_numbers)
      print_line_number(abfd, sym);
    putchar('\n');
  }

  // ------------------------------------------------------ selecting, sorting

  long filter_symbols(bfd *abfd, bool is_dynamic, void *minisyms,
                      long symcount, unsigned int size)
  {
    asymbol *store = bfd_make_empty_symbol(abfd);
    if (store == NULL)
      bfd_fatal(bfd_get_filename(abfd));

    bfd_byte *from = (bfd_byte *)minisyms;
    bfd_byte *fromend = from + symcount * size;
    bfd_byte *to = (bfd_byte *)minisyms;
    for (; from < fromend; from += size)
    {
      asymbol *sym = bfd_minisymbol_to_symbol(abfd, is_dynamic, from, store);
      if (sym == NULL)
        bfd_fatal(bfd_get_filename(abfd));

      bool keep;
      if (undefined_only)
        keep = bfd_is_und_section(sym->section);
      else if (external_only)
        keep = (sym->flags & (BSF_GLOBAL | BSF_WEAK | BSF_GNU_UNIQUE)) != 0
               || bfd_is_und_section(sym->section)
               || bfd_is_com_section(sym->section);
      else
        keep = true;
      if (keep && !print_debug_syms && (sym->flags & BSF_DEBUGGING) != 0)
        keep = false;
      if (keep && sort_by_size
          && (bfd_is_abs_section(sym->section)
              || bfd_is_und_section(sym->section)))
        keep = false;
      if (keep && defined_only && bfd_is_und_section(sym->section))
        keep = false;
      if (keep && !allow_special_symbols
          && bfd_is_target_special_symbol(abfd, sym))
        keep = false;

      if (keep)
      {
        if (to != from)
          memcpy(to, from, size);
        to += size;
      }
    }
    return (to - (bfd_byte *)minisyms) / size;
  }

  bfd *sort_bfd;
  bool sort_dynamic;
  asymbol *sort_x;
  asymbol *sort_y;

  void sort_symbols_pair(const void *px, const void *py, asymbol **x,
                         asymbol **y)
  {
    *x = bfd_minisymbol_to_symbol(sort_bfd, sort_dynamic, px, sort_x);
    *y = bfd_minisymbol_to_symbol(sort_bfd, sort_dynamic, py, sort_y);
    if (*x == NULL || *y == NULL)
      bfd_fatal(bfd_get_filename(sort_bfd));
  }

  int non_numeric_forward(const void *px, const void *py)
  {
    asymbol *x, *y;
    sort_symbols_pair(px, py, &x, &y);
    const char *xn = bfd_asymbol_name(x);
    const char *yn = bfd_asymbol_name(y);
    if (xn == NULL)
      return yn == NULL ? 0 : -1;
    if (yn == NULL)
      return 1;
    if (*xn == '\0')
      return *yn == '\0' ? 0 : -1;
    if (*yn == '\0')
      return 1;
    return strcoll(xn, yn);
  }

  int non_numeric_reverse(const void *x, const void *y)
  {
    return -non_numeric_forward(x, y);
  }

  int numeric_forward(const void *px, const void *py)
  {
    asymbol *x, *y;
    sort_symbols_pair(px, py, &x, &y);
    asection *xs = bfd_asymbol_section(x);
    asection *ys = bfd_asymbol_section(y);
    if (bfd_is_und_section(xs))
    {
      if (!bfd_is_und_section(ys))
        return -1;
    }
    else if (bfd_is_und_section(ys))
      return 1;
    else if (bfd_asymbol_value(x) != bfd_asymbol_value(y))
      return bfd_asymbol_value(x) < bfd_asymbol_value(y) ? -1 : 1;
    return non_numeric_forward(px, py);
  }

  int numeric_reverse(const void *x, const void *y)
  {
    return -numeric_forward(x, y);
  }

  int (*const sorters[2][2])(const void *, const void *) = {
    {non_numeric_forward, non_numeric_reverse},
    {numeric_forward, numeric_reverse},
  };

  bool is_compiled_marker(const char *name)
  {
    return strstr(name, "gnu_compiled") != NULL
           || strstr(name, "gcc2_compiled") != NULL;
  }

  bool is_file_symbol(const asymbol *sym, const char *name)
  {
    if ((sym->flags & BSF_FILE) != 0)
      return true;
    size_t len = strlen(name);
    return len >= 2 && name[len - 2] == '.'
           && (name[len - 1] == 'o' || name[len - 1] == 'a');
  }

  int size_forward1(const void *px, const void *py)
  {
    asymbol *x, *y;
    sort_symbols_pair(px, py, &x, &y);
    asection *xs = bfd_asymbol_section(x);
    asection *ys = bfd_asymbol_section(y);
    if (bfd_asymbol_value(x) != bfd_asymbol_value(y))
      return bfd_asymbol_value(x) < bfd_asymbol_value(y) ? -1 : 1;
    if (bfd_section_vma(xs) != bfd_section_vma(ys))
      return bfd_section_vma(xs) < bfd_section_vma(ys) ? -1 : 1;

    const char *xn = bfd_asymbol_name(x);
    const char *yn = bfd_asymbol_name(y);
    bool xf = is_compiled_marker(xn), yf = is_compiled_marker(yn);
    if (xf != yf)
      return xf ? -1 : 1;
    xf = is_file_symbol(x, xn);
    yf = is_file_symbol(y, yn);
    if (xf != yf)
      return xf ? -1 : 1;
    return non_numeric_forward(px, py);
  }

  struct size_sym
  {
    const void *minisym;
    bfd_vma size;
  };

  int size_forward2(const void *px, const void *py)
  {
    const size_sym *x = (const size_sym *)px;
    const size_sym *y = (const size_sym *)py;
    if (x->size < y->size)
      return reverse_sort ? 1 : -1;
    if (x->size > y->size)
      return reverse_sort ? -1 : 1;
    return sorters[0][reverse_sort](x->minisym, y->minisym);
  }

  long sort_symbols_by_size(bfd *abfd, bool is_dynamic, void *minisyms,
                            long symcount, unsigned int size,
                            size_sym **symsizesp)
  {
    qsort(minisyms, symcount, size, size_forward1);

    size_sym *symsizes = (size_sym *)xmalloc((symcount + 1) * sizeof *symsizes);
    *symsizesp = symsizes;
    asymbol *store_sym = sort_x;
    asymbol *store_next = sort_y;
    bfd_byte *from = (bfd_byte *)minisyms;
    bfd_byte *fromend = from + symcount * size;
    asymbol *sym = NULL;
    if (from < fromend)
    {
      sym = bfd_minisymbol_to_symbol(abfd, is_dynamic, from, store_sym);
      if (sym == NULL)
        bfd_fatal(bfd_get_filename(abfd));
    }
    long n = 0;
    for (; from < fromend; from += size)
    {
      asymbol *next = NULL;
      if (from + size < fromend)
      {
        next = bfd_minisymbol_to_symbol(abfd, is_dynamic, from + size,
                                        store_next);
        if (next == NULL)
          bfd_fatal(bfd_get_filename(abfd));
      }

      asection *sec = bfd_asymbol_section(sym);
      bfd_vma sz;
      if (const elf_symbol_view *e = elf_symbol_from(sym))
        sz = e->internal_elf_sym.st_size;
      else if (bfd_is_com_section(sec))
        sz = sym->value;
      else if (next != NULL && sec == bfd_asymbol_section(next))
        sz = bfd_asymbol_value(next) - bfd_asymbol_value(sym);
      else
        sz = bfd_section_vma(sec) + bfd_section_size(sec)
             - bfd_asymbol_value(sym);

      if (sz != 0)
      {
        symsizes[n].minisym = from;
        symsizes[n].size = sz;
        n++;
      }
      sym = next;
      asymbol *tmp = store_sym;
      store_sym = store_next;
      store_next = tmp;
    }
    qsort(symsizes, n, sizeof *symsizes, size_forward2);
    return n;
  }

  // ------------------------------------------------------------ one object

  void display_rel_file(bfd *abfd, bfd *archive_bfd)
  {
    void *minisyms = NULL;
    unsigned int size;

    if (!dynamic && (bfd_get_file_flags(abfd) & HAS_SYMS) == 0)
    {
      non_fatal(_("%s: no symbols"), bfd_get_filename(abfd));
      return;
    }

    long symcount = bfd_read_minisymbols(abfd, dynamic, &minisyms, &size);
    if (symcount < 0)
    {
      if (dynamic && bfd_get_error() == bfd_error_no_symbols)
      {
        non_fatal(_("%s: no symbols"), bfd_get_filename(abfd));
        return;
      }
      bfd_fatal(bfd_get_filename(abfd));
    }
    if (symcount == 0)
    {
      non_fatal(_("%s: no symbols"), bfd_get_filename(abfd));
      free(minisyms);
      return;
    }

    asymbol **dyn_syms = NULL;
    bool own_dyn_syms = false;
    asymbol *synthsyms = NULL;
    if (show_synthetic && size == sizeof(asymbol *))
    {
      asymbol **static_syms = NULL;
      long static_count = 0, dyn_count = 0;
      if (dynamic)
      {
        dyn_count = symcount;
        dyn_syms = (asymbol **)minisyms;
      }
      else
      {
        static_count = symcount;
        static_syms = (asymbol **)minisyms;
        long storage = bfd_get_dynamic_symtab_upper_bound(abfd);
        if (storage > 0)
        {
          dyn_syms = (asymbol **)xmalloc(storage);
          own_dyn_syms = true;
          dyn_count = bfd_canonicalize_dynamic_symtab(abfd, dyn_syms);
          if (dyn_count < 0)
            bfd_fatal(bfd_get_filename(abfd));
        }
      }
      long synth_count =
        bfd_get_synthetic_symtab(abfd, static_count, static_syms, dyn_count,
                                 dyn_syms, &synthsyms);
      if (synth_count > 0)
      {
        asymbol **all = (asymbol **)xmalloc((symcount + synth_count + 1)
                                            * sizeof(asymbol *));
        memcpy(all, minisyms, symcount * sizeof(asymbol *));
        for (long i = 0; i < synth_count; i++)
          all[symcount + i] = synthsyms + i;
        all[symcount + synth_count] = NULL;
        if (dyn_syms == (asymbol **)minisyms)
        {
          // The dynamic set is the read table: keep it alive.
          own_dyn_syms = true;
        }
        else
          free(minisyms);
        minisyms = all;
        symcount += synth_count;
      }
    }

    symcount = filter_symbols(abfd, dynamic, minisyms, symcount, size);

    sort_bfd = abfd;
    sort_dynamic = dynamic;
    sort_x = bfd_make_empty_symbol(abfd);
    sort_y = bfd_make_empty_symbol(abfd);
    if (sort_x == NULL || sort_y == NULL)
      bfd_fatal(bfd_get_filename(abfd));

    size_sym *symsizes = NULL;
    if (!no_sort)
    {
      if (!sort_by_size)
        qsort(minisyms, symcount, size,
              sorters[sort_numerically][reverse_sort]);
      else
        symcount = sort_symbols_by_size(abfd, dynamic, minisyms, symcount,
                                        size, &symsizes);
    }

    asymbol *store = bfd_make_empty_symbol(abfd);
    if (store == NULL)
      bfd_fatal(bfd_get_filename(abfd));
    if (symsizes == NULL)
    {
      bfd_byte *from = (bfd_byte *)minisyms;
      for (long i = 0; i < symcount; i++, from += size)
      {
        asymbol *sym = bfd_minisymbol_to_symbol(abfd, dynamic, from, store);
        if (sym == NULL)
          bfd_fatal(bfd_get_filename(abfd));
        print_symbol(abfd, sym, 0, archive_bfd);
      }
    }
    else
    {
      for (long i = 0; i < symcount; i++)
      {
        asymbol *sym = bfd_minisymbol_to_symbol(abfd, dynamic,
                                                symsizes[i].minisym, store);
        if (sym == NULL)
          bfd_fatal(bfd_get_filename(abfd));
        print_symbol(abfd, sym, symsizes[i].size, archive_bfd);
      }
      free(symsizes);
    }

    free(synthsyms);
    if (own_dyn_syms)
      free(dyn_syms);
    free(minisyms);
  }

  void set_print_width(bfd *file)
  {
    print_width = bfd_get_arch_size(file);
    if (print_width == -1)
    {
      const char *name = bfd_get_target(file);
      print_width = strstr(name, "64") != NULL || strcmp(name, "mmo") == 0
                      ? 64
                      : 32;
    }
  }

  void print_symdef_entry(bfd *abfd)
  {
    carsym *thesym;
    bool everprinted = false;
    for (symindex idx = bfd_get_next_mapent(abfd, BFD_NO_MORE_SYMBOLS, &thesym);
         idx != BFD_NO_MORE_SYMBOLS;
         idx = bfd_get_next_mapent(abfd, idx, &thesym))
    {
      if (!everprinted)
      {
        printf(_("\nArchive index:\n"));
        everprinted = true;
      }
      bfd *elt = bfd_get_elt_at_index(abfd, idx);
      if (elt == NULL)
        bfd_fatal("bfd_get_elt_at_index");
      if (thesym->name != NULL)
      {
        print_symname("%s", thesym->name, abfd);
        printf(" in %s\n", bfd_get_filename(elt));
      }
    }
  }

  void display_archive(bfd *file)
  {
    format->print_archive_filename(bfd_get_filename(file));
    if (print_armap)
      print_symdef_entry(file);

    bfd *arfile = NULL;
    bfd *last_arfile = NULL;
    for (;;)
    {
      char **matching;
      bfd_set_error(bfd_error_no_error);
      arfile = bfd_openr_next_archived_file(file, arfile);
      if (arfile == NULL)
      {
        if (bfd_get_error() != bfd_error_no_more_archived_files)
          bfd_fatal(bfd_get_filename(file));
        if (archive_truncated_after(last_arfile))
          xexit(1);
        break;
      }
      if (archive_member_truncated(arfile))
        xexit(1);
      if (bfd_check_format_matches(arfile, bfd_object, &matching))
      {
        set_print_width(arfile);
        format->print_archive_member(bfd_get_filename(file),
                                     bfd_get_filename(arfile));
        display_rel_file(arfile, file);
      }
      else
      {
        bfd_nonfatal(bfd_get_filename(arfile));
        if (bfd_get_error() == bfd_error_file_ambiguously_recognized)
        {
          list_matching_formats(matching);
          free(matching);
        }
      }

      if (last_arfile != NULL)
      {
        forget_line_caches();
        bfd_close(last_arfile);
        // A broken archive can lead back to the same member: stop there.
        if (arfile == last_arfile)
          return;
      }
      last_arfile = arfile;
    }
    if (last_arfile != NULL)
    {
      forget_line_caches();
      bfd_close(last_arfile);
    }
  }

  bool display_file(const char *filename)
  {
    bool retval = true;
    char **matching;

    if (get_file_size(filename) < 1)
      return false;

    bfd *file = bfd_openr(filename, target ? target : plugin_target);
    if (file == NULL)
    {
      bfd_nonfatal(filename);
      return false;
    }
    if (line_numbers)
      file->flags |= BFD_DECOMPRESS;

    if (bfd_check_format(file, bfd_archive))
      display_archive(file);
    else if (bfd_check_format_matches(file, bfd_object, &matching))
    {
      set_print_width(file);
      format->print_object_filename(filename);
      display_rel_file(file, NULL);
    }
    else
    {
      bfd_nonfatal(filename);
      if (bfd_get_error() == bfd_error_file_ambiguously_recognized)
      {
        list_matching_formats(matching);
        free(matching);
      }
      retval = false;
    }

    forget_line_caches();
    if (!bfd_close(file))
      bfd_fatal(filename);
    return retval;
  }

  // -------------------------------------------------------------- options

  [[noreturn]] void usage(FILE *stream, int status)
  {
    fprintf(stream, _("Usage: %s [option(s)] [file(s)]\n"), program_name);
    fprintf(stream, _(" List symbols in [file(s)] (a.out by default).\n"));
    fprintf(stream, _(" The options are:\n\
  -a, --debug-syms       Display debugger-only symbols\n\
  -A, --print-file-name  Print name of the input file before every symbol\n\
  -B                     Same as --format=bsd\n\
  -C, --demangle[=STYLE] Decode low-level symbol names into user-level names\n\
                          The STYLE, if specified, can be `auto' (the default),\n\
                          `gnu', `lucid', `arm', `hp', `edg', `gnu-v3', `java'\n\
                          or `gnat'\n\
      --no-demangle      Do not demangle low-level symbol names\n\
  -D, --dynamic          Display dynamic symbols instead of normal symbols\n\
      --defined-only     Display only defined symbols\n\
  -e                     (ignored)\n\
  -f, --format=FORMAT    Use the output format FORMAT.  FORMAT can be `bsd',\n\
                           `sysv' or `posix'.  The default is `bsd'\n\
  -g, --extern-only      Display only external symbols\n\
  -l, --line-numbers     Use debugging information to find a filename and\n\
                           line number for each symbol\n\
  -n, --numeric-sort     Sort symbols numerically by address\n\
  -o                     Same as -A\n\
  -p, --no-sort          Do not sort the symbols\n\
  -P, --portability      Same as --format=posix\n\
  -r, --reverse-sort     Reverse the sense of the sort\n\
      --plugin NAME      Load the specified plugin\n\
  -S, --print-size       Print size of defined symbols\n\
  -s, --print-armap      Include index for symbols from archive members\n\
      --size-sort        Sort symbols by size\n\
      --special-syms     Include special symbols in the output\n\
      --synthetic        Display synthetic symbols as well\n\
  -t, --radix=RADIX      Use RADIX for printing symbol values\n\
      --target=BFDNAME   Specify the target object format as BFDNAME\n\
  -u, --undefined-only   Display only undefined symbols\n\
  -X 32_64               (ignored)\n\
  @FILE                  Read options from FILE\n\
  -h, --help             Display this information\n\
  -V, --version          Display this program's version number\n\
\n"));
    list_supported_targets(program_name, stream);
    if (status == 0)
      fprintf(stream, _("Report bugs to %s.\n"), report_bugs_to);
    exit(status);
  }

  void set_print_radix(const char *radix)
  {
    char letter;
    switch (*radix)
    {
    case 'x':
      return;
    case 'd':
    case 'o':
      letter = *radix;
      break;
    default:
      fatal(_("%s: invalid radix"), radix);
    }
    value_format_32bit[4] = letter;
    value_format_64bit[5] = letter;
    other_format[3] = letter;
    desc_format[3] = letter;
  }

  void set_output_format(const char *f)
  {
    switch (*f)
    {
    case 'b':
    case 'B':
      format = &formats[FORMAT_BSD];
      break;
    case 's':
    case 'S':
      format = &formats[FORMAT_SYSV];
      break;
    case 'p':
    case 'P':
      format = &formats[FORMAT_POSIX];
      break;
    default:
      fatal(_("%s: invalid output format"), f);
    }
  }

  enum
  {
    OPTION_TARGET = 200,
    OPTION_PLUGIN,
    OPTION_SIZE_SORT,
    OPTION_DEFINED_ONLY,
  };

  const struct option long_options[] = {
    {"debug-syms", no_argument, &print_debug_syms, 1},
    {"demangle", optional_argument, 0, 'C'},
    {"dynamic", no_argument, &dynamic, 1},
    {"extern-only", no_argument, &external_only, 1},
    {"format", required_argument, 0, 'f'},
    {"help", no_argument, 0, 'h'},
    {"line-numbers", no_argument, 0, 'l'},
    {"no-cplus", no_argument, &do_demangle, 0},
    {"no-demangle", no_argument, &do_demangle, 0},
    {"no-sort", no_argument, 0, 'p'},
    {"numeric-sort", no_argument, 0, 'n'},
    {"plugin", required_argument, 0, OPTION_PLUGIN},
    {"portability", no_argument, 0, 'P'},
    {"print-armap", no_argument, &print_armap, 1},
    {"print-file-name", no_argument, 0, 'o'},
    {"print-size", no_argument, 0, 'S'},
    {"radix", required_argument, 0, 't'},
    {"reverse-sort", no_argument, &reverse_sort, 1},
    {"size-sort", no_argument, 0, OPTION_SIZE_SORT},
    {"special-syms", no_argument, &allow_special_symbols, 1},
    {"stats", no_argument, &show_stats, 1},
    {"synthetic", no_argument, &show_synthetic, 1},
    {"target", required_argument, 0, OPTION_TARGET},
    {"defined-only", no_argument, &defined_only, 1},
    {"undefined-only", no_argument, &undefined_only, 1},
    {"version", no_argument, &show_version, 1},
    {0, no_argument, 0, 0},
  };
}

int main(int argc, char **argv)
{
  // Where the data segment ends at start; with randomised addresses the
  // heap need not begin at the end of the initial data.
  char *initial_break = (char *)sbrk(0);
  init_messages();
  setlocale(LC_COLLATE, "");
  init_program(&argc, &argv);
  bfd_plugin_set_program_name(program_name);
  init_object_library();
  format = &formats[FORMAT_BSD];

  int c;
  while ((c = getopt_long(argc, argv, "aABCDef:gHhlnopPrSst:uvVvX:",
                          long_options, (int *)0))
         != EOF)
  {
    switch (c)
    {
    case 'a':
      print_debug_syms = 1;
      break;
    case 'A':
    case 'o':
      filename_per_symbol = 1;
      break;
    case 'B':
      set_output_format("bsd");
      break;
    case 'C':
      do_demangle = 1;
      if (optarg != NULL)
        set_demangling_style(optarg);
      break;
    case 'D':
      dynamic = 1;
      break;
    case 'e':
      break;
    case 'f':
      set_output_format(optarg);
      break;
    case 'g':
      external_only = 1;
      break;
    case 'H':
    case 'h':
      usage(stdout, 0);
    case 'l':
      line_numbers = 1;
      break;
    case 'n':
    case 'v':
      no_sort = 0;
      sort_numerically = 1;
      sort_by_size = 0;
      break;
    case 'p':
      no_sort = 1;
      sort_numerically = 0;
      sort_by_size = 0;
      break;
    case OPTION_SIZE_SORT:
      no_sort = 0;
      sort_numerically = 0;
      sort_by_size = 1;
      break;
    case 'P':
      set_output_format("posix");
      break;
    case 'r':
      reverse_sort = 1;
      break;
    case 's':
      print_armap = 1;
      break;
    case 'S':
      print_size = 1;
      break;
    case 't':
      set_print_radix(optarg);
      break;
    case 'u':
      undefined_only = 1;
      break;
    case 'V':
      show_version = 1;
      break;
    case 'X':
      if (strcmp(optarg, "32_64") != 0)
        fatal(_("Only -X 32_64 is supported"));
      break;
    case OPTION_TARGET:
      target = optarg;
      break;
    case OPTION_PLUGIN:
      plugin_target = "plugin";
      bfd_plugin_set_plugin(optarg);
      break;
    case 0:
      break;
    default:
      usage(stderr, 1);
    }
  }

  if (show_version)
    print_version("symlist");

  if (sort_by_size && undefined_only)
  {
    non_fatal(_("Using the --size-sort and --undefined-only options together"));
    non_fatal(_("will produce no output, since undefined symbols have no "
                "size."));
    return 0;
  }

  int retval = 0;
  if (optind == argc)
    retval = display_file("a.out") ? 0 : 1;
  else
  {
    if (argc - optind > 1)
      filename_per_file = 1;
    int failed = 0;
    while (optind < argc)
      if (!display_file(argv[optind++]))
        failed++;
    // The count of failed operands, kept from wrapping to success.
    retval = failed > 255 ? 255 : failed;
  }

  if (show_stats)
    non_fatal(_("data size %ld"), (long)((char *)sbrk(0) - initial_break));

  exit(retval);
}
