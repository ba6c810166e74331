// binview: disassembly with labels, relocations, line numbers and source.
#define HAVE_DECL_BASENAME 1
#include "binview.h"

#include <dis-asm.h>
#include <libiberty.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>

namespace
{
  // The decoder's application data.
  struct binview_disasm_info
  {
    bfd *abfd;
    asection *sec;
    // Makes find_symbol_for_address accept only symbols of sec. It is switched on around lookups
    // for a label or a line's own address, and is off while operands are decoded, since those may
    // point into other sections.
    bool require_sec;
    // Dynamic relocations sorted by address, or NULL. One array serves all sections, so
    // disassemble_section must not free it.
    arelent **dynrelbuf;
    long dynrelcount;
    disassembler_ftype disassemble_fn;
    // The relocation that belongs to the instruction being decoded, or NULL. It is cleared for
    // each step in disassemble_bytes and read by binview_print_addr.
    arelent *reloc;
  };

  // One instruction's text, collected from the decoder.
  struct SFILE
  {
    char *buffer;
    // Length of the text so far. It stays below alloc after every successful write, which leaves
    // room for the terminating null. Setting it to 0 starts a new instruction without giving up
    // the buffer.
    size_t pos;
    size_t alloc;
  };

  // Symbols in ascending order of value, with the preferred label first among equal values. The
  // array is owned here, but the symbols it points to belong to the tables it was filled from.
  asymbol **sorted_syms;
  long sorted_symcount;

  // ------------------------------------------------------ line state

  struct print_file_list
  {
    print_file_list *next;
    // The name that show_line looks up, after any prefix change. It can differ from modname, the
    // path that was actually opened.
    char *filename;
    char *modname;
    // The file's contents, without a terminating null, so readers must stop at map + mapsize. The
    // linemap entries point into this block.
    char *map;
    size_t mapsize;
    const char **linemap;
    unsigned maxline;
    // Last line printed from this file, 0 before the first. show_line uses it to avoid printing
    // overlapping context twice.
    unsigned last_line;
    bool first;
  };

  // Source files already loaded, newest first. The list lasts across sections and is emptied when
  // disassemble_data starts on another file.
  print_file_list *print_files;
  char *prev_functionname;
  unsigned int prev_line;
  unsigned int prev_discriminator;
  const int SHOW_PRECEDING_CONTEXT_LINES = 5;

  void free_print_files()
  {
    while (print_files)
    {
      // The link has to be read before its node is freed. The linemap entries need no free of
      // their own, as they point into map.
      print_file_list *next = print_files->next;
      free(print_files->filename);
      free(print_files->modname);
      free(print_files->map);
      free(print_files->linemap);
      free(print_files);
      print_files = next;
    }
  }
}

// ------------------------------------------------------------ output

static int binview_sprintf(void *f, const char *format, ...)
  __attribute__((format(printf, 2, 3)));

// Appends formatted text at pos and enlarges the buffer until it fits. With alloc 120 and pos 100,
// a text of 30 characters does not fit in the 20 left, so alloc becomes (120 + 30) * 2 = 300 and
// the text is formatted again at the same position. The return value is the text length, or
// negative on a format error, which leaves pos unchanged.
static int binview_vsprintf(SFILE *f, const char *format, va_list args)
{
  for (;;)
  {
    size_t space = f->alloc - f->pos;
    va_list copy;
    // vsnprintf uses up its argument list, so each attempt needs a fresh copy.
    va_copy(copy, args);
    int n = vsnprintf(f->buffer + f->pos, space, format, copy);
    va_end(copy);
    if (n < 0)
      return n;
    // The comparison is strict because n does not count the terminating null.
    if ((size_t)n < space)
    {
      f->pos += n;
      return n;
    }
    f->alloc = (f->alloc + n) * 2;
    f->buffer = static_cast<char *>(xrealloc(f->buffer, f->alloc));
  }
}

static int binview_sprintf(void *f, const char *format, ...)
{
  va_list args;
  va_start(args, format);
  int n = binview_vsprintf(static_cast<SFILE *>(f), format, args);
  va_end(args);
  return n;
}

// The decoder's styled text goes to the same buffer; styles are ignored.
static int binview_styled_sprintf(void *f, enum disassembler_style,
                                  const char *format, ...)
{
  va_list args;
  va_start(args, format);
  int n = binview_vsprintf(static_cast<SFILE *>(f), format, args);
  va_end(args);
  return n;
}

// The output functions outside an instruction: standard output.
static int stream_fprintf(void *stream, const char *format, ...)
  __attribute__((format(printf, 2, 3)));
static int stream_fprintf(void *stream, const char *format, ...)
{
  va_list args;
  va_start(args, format);
  int n = vfprintf(static_cast<FILE *>(stream), format, args);
  va_end(args);
  return n;
}

static int styled_fprintf(void *stream, enum disassembler_style,
                          const char *format, ...)
{
  va_list args;
  va_start(args, format);
  int n = vfprintf(static_cast<FILE *>(stream), format, args);
  va_end(args);
  return n;
}

// ------------------------------------------------------------ symbols

static bool is_compiler_marker(const char *name)
{
  return strstr(name, "gnu_compiled") != NULL
         || strstr(name, "gcc2_compiled") != NULL;
}

// Besides flagged file symbols, this takes names such as "crt1.o" that end in .o or .a. The length
// test keeps a bare ".o" out.
static bool is_file_symbol(const asymbol *s)
{
  if (s->flags & BSF_FILE)
    return true;
  size_t len = strlen(s->name);
  return len > 2 && s->name[len - 2] == '.'
         && (s->name[len - 1] == 'o' || s->name[len - 1] == 'a');
}

// Orders by address and then puts the best label first, because find_symbol_for_address takes the
// first suitable symbol of a group. Each test decides only when the two symbols differ in it.
// Compiler markers, file names, debugging symbols, local symbols and names with a leading dot go
// later, while functions and globals go earlier. A function therefore comes before a plain symbol
// at the same address, even if its name sorts later.
static bool compare_symbols_less(const asymbol *a, const asymbol *b)
{
  bfd_vma av = bfd_asymbol_value(a), bv = bfd_asymbol_value(b);
  if (av != bv)
    return av < bv;
  // Comparing section pointers keeps the symbols of one section together within an address. The
  // order between sections has no meaning of its own.
  if (a->section != b->section)
    return a->section < b->section;

  const char *an = bfd_asymbol_name(a), *bn = bfd_asymbol_name(b);
  bool am = is_compiler_marker(an), bm = is_compiler_marker(bn);
  if (am != bm)
    return bm;
  bool af = is_file_symbol(a), bf = is_file_symbol(b);
  if (af != bf)
    return bf;
  bool ad = (a->flags & BSF_DEBUGGING) != 0, bd = (b->flags & BSF_DEBUGGING) != 0;
  if (ad != bd)
    return bd;
  bool afn = (a->flags & BSF_FUNCTION) != 0, bfn = (b->flags & BSF_FUNCTION) != 0;
  if (afn != bfn)
    return afn;
  bool al = (a->flags & BSF_LOCAL) != 0, bl = (b->flags & BSF_LOCAL) != 0;
  if (al != bl)
    return bl;
  bool ag = (a->flags & BSF_GLOBAL) != 0, bg = (b->flags & BSF_GLOBAL) != 0;
  if (ag != bg)
    return ag;
  bool adot = an[0] == '.', bdot = bn[0] == '.';
  if (adot != bdot)
    return bdot;
  return strcmp(an, bn) < 0;
}

// Gives qsort its three-way result by asking the ordering in both directions. Zero means that
// neither symbol goes first.
static int compare_symbols(const void *ap, const void *bp)
{
  const asymbol *a = *static_cast<asymbol *const *>(ap);
  const asymbol *b = *static_cast<asymbol *const *>(bp);
  if (compare_symbols_less(a, b))
    return -1;
  if (compare_symbols_less(b, a))
    return 1;
  return 0;
}

// Equal addresses keep the library's order: the sort is stable.
static bool compare_relocs_less(const arelent *a, const arelent *b)
{
  return a->address < b->address;
}

// Compacts the array in place and returns the new count. The write position never passes the read
// position, so no entry is lost. Undefined and common symbols go because they have no address in
// this file to serve as a label.
static long remove_useless_symbols(asymbol **symbols, long count)
{
  asymbol **in_ptr = symbols, **out_ptr = symbols;
  while (--count >= 0)
  {
    asymbol *sym = *in_ptr++;
    if (sym->name == NULL || sym->name[0] == '\0')
      continue;
    if (sym->flags & (BSF_DEBUGGING | BSF_SECTION_SYM))
      continue;
    if (bfd_is_und_section(sym->section) || bfd_is_com_section(sym->section))
      continue;
    *out_ptr++ = sym;
  }
  return out_ptr - symbols;
}

// Finds the symbol to name vma by: normally the nearest one at or below it, otherwise the first
// suitable one above. The caller must therefore expect a symbol whose value exceeds vma. When
// place is given it receives the index in sorted_syms, and it is left untouched when the result is
// NULL.
static asymbol *find_symbol_for_address(bfd_vma vma,
                                        struct disassemble_info *inf,
                                        long *place)
{
  if (sorted_symcount < 1)
    return NULL;
  binview_disasm_info *aux =
    static_cast<binview_disasm_info *>(inf->application_data);
  bfd *abfd = aux->abfd;
  asection *sec = aux->sec;
  unsigned int opb = bfd_octets_per_byte(abfd, sec);

  long min = 0, max_count = sorted_symcount, thisplace;
  // Keeps min at a value not above vma, unless vma is below every symbol and min stays 0. For
  // values 0x10, 0x20, 0x20, 0x30 and vma 0x2f it ends at index 2, and the loop after it steps
  // back to index 1, the first of the equal pair.
  while (min + 1 < max_count)
  {
    long mid = (min + max_count) / 2;
    bfd_vma v = bfd_asymbol_value(sorted_syms[mid]);
    if (v > vma)
      max_count = mid;
    else if (v < vma)
      min = mid;
    else
    {
      min = mid;
      break;
    }
  }
  thisplace = min;
  while (thisplace > 0
         && bfd_asymbol_value(sorted_syms[thisplace])
              == bfd_asymbol_value(sorted_syms[thisplace - 1]))
    --thisplace;

  // Within the group of equal values, a valid symbol of the current section wins over one that
  // merely sorts earlier.
  bfd_vma group = bfd_asymbol_value(sorted_syms[thisplace]);
  long i;
  for (i = thisplace; i < sorted_symcount
                      && bfd_asymbol_value(sorted_syms[i]) == group;
       i++)
    if (sorted_syms[i]->section == sec
        && inf->symbol_is_valid(sorted_syms[i], inf))
    {
      if (place != NULL)
        *place = i;
      return sorted_syms[i];
    }
  // The loop ended without a match, so i is one past the group.
  long group_last = i - 1;

  // In a relocatable file, sections often share the same address range, so a symbol from another
  // section could have a fitting value and still be wrong. An address inside the current section
  // then needs a symbol of that section. Elsewhere a symbol from any section will do, unless
  // require_sec is set.
  bool want_section =
    aux->require_sec
    || ((abfd->flags & HAS_RELOC) != 0 && vma >= bfd_section_vma(sec)
        && vma < bfd_section_vma(sec) + bfd_section_size(sec) / opb);
  auto qualifies = [&](long k) {
    return (!want_section || sorted_syms[k]->section == sec)
           && inf->symbol_is_valid(sorted_syms[k], inf);
  };

  if (!qualifies(thisplace))
  {
    // Searches downwards from the end of the group, so the nearest suitable value below is met
    // first. The loop after it moves to the first qualifying symbol of that value, where the sort
    // put the better label.
    long found = -1;
    for (long k = group_last; k >= 0; k--)
      if (qualifies(k))
      {
        found = k;
        break;
      }
    if (found >= 0)
    {
      while (found > 0
             && bfd_asymbol_value(sorted_syms[found - 1])
                  == bfd_asymbol_value(sorted_syms[found])
             && qualifies(found - 1))
        --found;
      thisplace = found;
    }
    else
    {
      // Nothing suitable lies at or below the address, so the first suitable symbol above is
      // taken. print_distance then shows a negative distance.
      for (long k = thisplace + 1; k < sorted_symcount; k++)
        if (qualifies(k))
        {
          found = k;
          break;
        }
      if (found >= 0)
        thisplace = found;
    }
    // If both searches failed, thisplace still names the rejected symbol, and this test turns that
    // into NULL.
    if ((want_section && sorted_syms[thisplace]->section != sec)
        || !inf->symbol_is_valid(sorted_syms[thisplace], inf))
      return NULL;
  }
  if (place != NULL)
    *place = thisplace;
  return sorted_syms[thisplace];
}

// With skip_zeroes, leading zeros are dropped but the last digit is kept, so a value of zero
// prints as "0" and not as an empty string.
static void binview_print_value(bfd_vma vma, struct disassemble_info *inf,
                                bool skip_zeroes)
{
  binview_disasm_info *aux =
    static_cast<binview_disasm_info *>(inf->application_data);
  char buf[30];
  bfd_sprintf_vma(aux->abfd, buf, vma);
  char *p = buf;
  if (skip_zeroes)
    while (*p == '0' && p[1] != '\0')
      p++;
  (*inf->fprintf_func)(inf->stream, "%s", p);
}

// Prints to stdout when inf is NULL, and otherwise through the decoder's current output function,
// which may be collecting text in a buffer. If demangling gives no result, the name is printed as
// it is.
void binview_print_symname(bfd *abfd, struct disassemble_info *inf,
                           const char *name)
{
  char *alloc = NULL;
  if (do_demangle && name[0] != '\0')
  {
    alloc = bfd_demangle(abfd, name, binview_demangle_flags);
    if (alloc != NULL)
      name = alloc;
  }
  if (inf != NULL)
    (*inf->fprintf_func)(inf->stream, "%s", name);
  else
    printf("%s", name);
  free(alloc);
}

// Addresses are unsigned, so the smaller is taken from the larger and the sign is printed
// separately. Base 0x1000 and address 0x1010 give "+0x10". Equal addresses print nothing.
static void print_distance(struct disassemble_info *inf, bfd_vma base,
                           bfd_vma vma)
{
  if (vma < base)
  {
    (*inf->fprintf_func)(inf->stream, "-0x");
    binview_print_value(base - vma, inf, true);
  }
  else if (vma > base)
  {
    (*inf->fprintf_func)(inf->stream, "+0x");
    binview_print_value(vma - base, inf, true);
  }
}

static void print_file_offset(struct disassemble_info *inf, asection *sec,
                              bfd_vma vma)
{
  if (display_file_offsets)
    (*inf->fprintf_func)(inf->stream, _(" (File Offset: 0x%lx)"),
                         (long)(sec->filepos + (vma - sec->vma)));
}

static void binview_print_addr_with_sym(bfd *abfd, asection *sec,
                                        asymbol *sym, bfd_vma vma,
                                        struct disassemble_info *inf,
                                        bool skip_zeroes)
{
  binview_print_value(vma, inf, skip_zeroes);
  // Without a symbol the address is given relative to the start of the section.
  if (sym == NULL)
  {
    (*inf->fprintf_func)(inf->stream, " <%s", bfd_section_name(sec));
    print_distance(inf, bfd_section_vma(sec), vma);
  }
  else
  {
    (*inf->fprintf_func)(inf->stream, " <");
    binview_print_symname(abfd, inf, bfd_asymbol_name(sym));
    print_distance(inf, bfd_asymbol_value(sym), vma);
  }
  (*inf->fprintf_func)(inf->stream, ">");
  print_file_offset(inf, sec, vma);
}

static void binview_print_addr(bfd_vma vma, struct disassemble_info *inf,
                               bool skip_zeroes)
{
  binview_disasm_info *aux =
    static_cast<binview_disasm_info *>(inf->application_data);
  if (sorted_symcount < 1)
  {
    (*inf->fprintf_func)(inf->stream, "0x");
    binview_print_value(vma, inf, skip_zeroes);
    print_file_offset(inf, aux->sec, vma);
    return;
  }
  asymbol *sym = NULL;
  bool found = false;
  // Here the operand as decoded does not yet include its symbol's value, so that value is added
  // before the lookup. An undefined symbol is used directly, because remove_useless_symbols has
  // taken such symbols out of the table and a search would name something else.
  if (aux->reloc != NULL && aux->reloc->sym_ptr_ptr != NULL
      && *aux->reloc->sym_ptr_ptr != NULL)
  {
    asymbol *rsym = *aux->reloc->sym_ptr_ptr;
    vma += bfd_asymbol_value(rsym);
    if (bfd_is_und_section(bfd_asymbol_section(rsym)))
    {
      sym = rsym;
      found = true;
    }
  }
  if (!found)
    sym = find_symbol_for_address(vma, inf, NULL);
  binview_print_addr_with_sym(aux->abfd, aux->sec, sym, vma, inf,
                              skip_zeroes);
}

static void binview_print_address(bfd_vma vma, struct disassemble_info *inf)
{
  binview_print_addr(vma, inf, !prefix_addresses);
}

// The lookup may return a neighbouring symbol, so only an exact match of the address counts.
static asymbol *binview_symbol_at_address(bfd_vma vma,
                                          struct disassemble_info *inf)
{
  asymbol *sym = find_symbol_for_address(vma, inf, NULL);
  return sym != NULL && bfd_asymbol_value(sym) == vma ? sym : NULL;
}

// ------------------------------------------------------- source lines

// Indexes the start of every complete line.
static const char **index_file(const char *map, size_t size,
                               unsigned int *maxline)
{
  const char **linemap = NULL;
  unsigned long line_count = 0, allocated = 0;
  size_t average = 45;
  const char *p = map, *lstart = map, *end = map + size;
  while (p < end)
  {
    const char c = *p++;
    if (c == '\n')
    {
      if (p < end && *p == '\r')
        p++;
    }
    else if (c == '\r')
    {
      if (p < end && *p == '\n')
        p++;
    }
    else
      continue;

    // The table size is guessed from an average line length that shrinks with each enlargement. A
    // file of 4500 bytes starts with 4500 / 45 + 1 = 101 entries. If those fill up, the next guess
    // is 4500 / 40 + 1 = 113. The exact need is the lower bound, so the table grows even when the
    // guess is too small.
    if (line_count >= allocated)
    {
      unsigned long need = line_count + 1;
      unsigned long guess = size / average + 1;
      allocated = need > guess ? need : guess;
      if (average > 5)
        average -= 5;
      else
        average = 1;
      linemap = static_cast<const char **>(
        xrealloc(linemap, allocated * sizeof(const char *)));
    }
    linemap[line_count++] = lstart;
    lstart = p;
  }
  *maxline = line_count;
  // Stays NULL when no line was found. The count is then 0, and print_line returns before it
  // touches the table.
  return linemap;
}

// Loads a source file and puts it at the front of print_files. Failure at any step returns NULL
// and leaves the list unchanged, so the caller can try another path.
static print_file_list *try_print_file_open(const char *origname,
                                            const char *modname)
{
  int fd = open(modname, O_RDONLY);
  if (fd < 0)
    return NULL;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
  {
    close(fd);
    return NULL;
  }
  size_t size = st.st_size;
  // An empty file still asks for one byte, so that NULL can only mean that memory ran out.
  char *map = static_cast<char *>(malloc(size ? size : 1));
  if (map == NULL)
  {
    close(fd);
    return NULL;
  }
  ssize_t got = read(fd, map, size);
  close(fd);
  if (got < 0 || (size_t)got != size)
  {
    free(map);
    return NULL;
  }

  print_file_list *p =
    static_cast<print_file_list *>(xmalloc(sizeof(print_file_list)));
  p->filename = xstrdup(origname);
  p->modname = xstrdup(modname);
  p->map = map;
  p->mapsize = size;
  p->linemap = index_file(map, size, &p->maxline);
  p->last_line = 0;
  p->first = true;
  p->next = print_files;
  print_files = p;
  return p;
}

// Tries the name as recorded and then its last component in each include directory, in order. The
// entry keeps the recorded name as its key, so the next address from the same file is found in
// print_files without another search.
static print_file_list *update_source_path(const char *filename)
{
  print_file_list *p = try_print_file_open(filename, filename);
  if (p != NULL)
    return p;
  if (include_path_count == 0)
    return NULL;
  const char *fname = lbasename(filename);
  for (int i = 0; i < include_path_count; i++)
  {
    char *modname = concat(include_paths[i], "/", fname, (const char *)NULL);
    p = try_print_file_open(filename, modname);
    free(modname);
    if (p)
      return p;
  }
  return NULL;
}

// linenum counts from 0 here, while dump_lines counts from 1. A number past the table prints
// nothing, which covers debugging information that does not fit the source file found.
static void print_line(print_file_list *p, unsigned int linenum)
{
  if (linenum >= p->maxline)
    return;
  const char *l = p->linemap[linenum];
  const char *end = p->map + p->mapsize;
  size_t len = 0;
  // Stops at either line-end character and lets the caller's newline follow, so files with CR LF
  // print like any other.
  while (l + len < end && l[len] != '\n' && l[len] != '\r')
    len++;
  fwrite(l, 1, len, stdout);
  putchar('\n');
}

static void dump_lines(print_file_list *p, unsigned int start,
                       unsigned int end)
{
  for (; start <= end; start++)
    print_line(p, start - 1);
}

// Prints the function, the position and the source lines for an address, as far as they changed
// since the previous call. addr_offset counts from the start of the section. The previous values
// are updated at the very end, so that each block above compares against the same old state.
static void show_line(bfd *abfd, asection *section, bfd_vma addr_offset)
{
  if (!with_line_numbers && !with_source_code)
    return;

  const char *filename = NULL, *functionname = NULL;
  unsigned int linenumber = 0, discriminator = 0;
  if (!bfd_find_nearest_line_discriminator(abfd, section, syms, addr_offset,
                                           &filename, &functionname,
                                           &linenumber, &discriminator))
    return;
  if (filename != NULL && *filename == '\0')
    filename = NULL;
  if (functionname != NULL && *functionname == '\0')
    functionname = NULL;

  // Declared at this level because filename points into it for the rest of the function.
  std::string rewritten;
  if (filename != NULL && filename[0] == '/' && prefix != NULL)
  {
    const char *fname = filename;
    // Drops leading directories from the recorded path. With prefix "/p" and prefix_strip 1,
    // "/usr/src/a.c" is cut to "/src/a.c" and becomes "/p/src/a.c". If the path has fewer
    // directories than that, the last slash and the file name remain.
    if (prefix_strip > 0)
    {
      int level = 0;
      for (const char *s = filename + 1; *s != '\0'; s++)
        if (*s == '/')
        {
          fname = s;
          if (++level == prefix_strip)
            break;
        }
    }
    rewritten.assign(prefix, prefix_length);
    rewritten.append(fname, strnlen(fname, 4096));
    filename = rewritten.c_str();
  }

  if (with_line_numbers)
  {
    if (functionname != NULL
        && (prev_functionname == NULL
            || strcmp(functionname, prev_functionname) != 0))
      printf("%s():\n", functionname);
    if (linenumber > 0
        && (linenumber != prev_line || discriminator != prev_discriminator))
    {
      if (discriminator > 0)
        printf("%s:%u (discriminator %u)\n",
               filename == NULL ? "???" : filename, linenumber,
               discriminator);
      else
        printf("%s:%u\n", filename == NULL ? "???" : filename, linenumber);
    }
  }

  if (with_source_code && filename != NULL && linenumber > 0)
  {
    print_file_list *p;
    for (p = print_files; p != NULL; p = p->next)
      if (filename_cmp(filename, p->filename) == 0)
        break;
    if (p == NULL)
      p = update_source_path(filename);
    if (p != NULL && linenumber != p->last_line)
    {
      unsigned int l;
      if (file_start_context && p->first)
        l = 1;
      else
      {
        l = linenumber > (unsigned)SHOW_PRECEDING_CONTEXT_LINES
              ? linenumber - SHOW_PRECEDING_CONTEXT_LINES
              : 1;
        if (p->last_line >= l && p->last_line <= linenumber)
          l = p->last_line + 1;
      }
      dump_lines(p, l, linenumber);
      p->last_line = linenumber;
      p->first = false;
    }
  }

  if (functionname != NULL
      && (prev_functionname == NULL
          || strcmp(functionname, prev_functionname) != 0))
  {
    free(prev_functionname);
    // Copied because the comparison has to outlast this call.
    prev_functionname = xstrdup(functionname);
  }
  if (linenumber > 0 && linenumber != prev_line)
    prev_line = linenumber;
  prev_discriminator = discriminator;
}

// ---------------------------------------------------------- disassembly

// Prints the address column of a line: the address without the dropped
// characters, leading zeros turned into spaces.
static void print_line_address(bfd *abfd, bfd_vma addr, int skip_addr_chars)
{
  // Working on the full-width text keeps the columns aligned. "0000000000401000" with 8 characters
  // dropped prints as two spaces and "401000".
  char buf[50];
  bfd_sprintf_vma(abfd, buf, addr);
  char *s;
  for (s = buf + skip_addr_chars; *s == '0'; s++)
    *s = ' ';
  // The address was all zeros and every digit became a space, so the last one is put back.
  if (*s == '\0')
    *--s = '0';
  printf("%s:\t", buf + skip_addr_chars);
}

// Shows the octets in groups of bpc. In a little-endian group the bytes are reversed so that it
// reads as a number: 78 56 34 12 with bpc 4 prints "12345678". Whole groups are read, so the range
// should be a multiple of bpc.
static void print_chunks(const bfd_byte *data, bfd_size_type from,
                         bfd_size_type to, int bpc, bool little)
{
  for (bfd_size_type j = from; j < to; j += bpc)
  {
    if (bpc > 1 && little)
      for (int k = bpc - 1; k >= 0; k--)
        printf("%02x", (unsigned)data[j + k]);
    else
      for (int k = 0; k < bpc; k++)
        printf("%02x", (unsigned)data[j + k]);
    putchar(' ');
  }
}

static void print_disasm_reloc(struct disassemble_info *inf,
                               asection *section, bfd_vma rel_offset,
                               arelent *q)
{
  binview_disasm_info *aux =
    static_cast<binview_disasm_info *>(inf->application_data);
  if (wide_output)
    putchar('\t');
  else
    printf("\t\t\t");
  // Section relocations count from the start of the section and come with rel_offset 0, so the
  // section address is added. Dynamic ones hold full addresses and come with rel_offset equal to
  // the section address, which cancels it.
  binview_print_value(section->vma - rel_offset + q->address, inf, true);
  if (q->howto == NULL)
    printf(": *unknown*\t");
  else if (q->howto->name)
    printf(": %s\t", q->howto->name);
  else
    printf(": %d\t", q->howto->type);

  if (q->sym_ptr_ptr == NULL || *q->sym_ptr_ptr == NULL)
    printf("*unknown*");
  else
  {
    // A symbol without a name, such as a section symbol may be, is shown by the name of its
    // section.
    const char *sym_name = bfd_asymbol_name(*q->sym_ptr_ptr);
    if (sym_name != NULL && *sym_name != '\0')
      binview_print_symname(aux->abfd, inf, sym_name);
    else
    {
      asection *sym_sec = bfd_asymbol_section(*q->sym_ptr_ptr);
      sym_name = bfd_section_name(sym_sec);
      if (sym_name == NULL || *sym_name == '\0')
        sym_name = "*unknown*";
      printf("%s", sym_name);
    }
  }
  if (q->addend)
  {
    // Read as signed so that an addend of -4 prints as "-0x4" and not as a huge positive number.
    bfd_signed_vma addend = q->addend;
    if (addend < 0)
    {
      printf("-0x");
      addend = -addend;
    }
    else
      printf("+0x");
    binview_print_value(addend, inf, true);
  }
  printf("\n");
}

// Prints the stretch from start_offset to stop_offset, as instructions or as a plain dump. Offsets
// count address units, while data is indexed in octets, hence the factor opb. The relocation
// cursor is passed by pointer and moves past what was covered, so that the next stretch goes on
// from there.
static void disassemble_bytes(struct disassemble_info *inf,
                              disassembler_ftype disassemble_fn, bool insns,
                              bfd_byte *data, bfd_vma start_offset,
                              bfd_vma stop_offset, bfd_vma rel_offset,
                              arelent ***relppp, arelent **relppend)
{
  binview_disasm_info *aux =
    static_cast<binview_disasm_info *>(inf->application_data);
  asection *section = aux->sec;
  unsigned int opb = inf->octets_per_byte;
  unsigned int skip_zeroes = inf->skip_zeroes;
  unsigned int skip_zeroes_at_end = inf->skip_zeroes_at_end;
  bool little = inf->display_endian == BFD_ENDIAN_LITTLE;

  SFILE sfile;
  sfile.alloc = 120;
  sfile.buffer = static_cast<char *>(xmalloc(sfile.alloc));
  sfile.pos = 0;

  int octets_per_line;
  if (insn_width)
    octets_per_line = insn_width;
  else if (insns)
    octets_per_line = 4;
  else
    octets_per_line = 16;

  int skip_addr_chars = 0;
  if (!prefix_addresses)
  {
    // Measures the address just past the section, as the widest one to be printed, so every line
    // drops the same number of characters. For "0000000000401200" the loop counts 9, and (9 - 1) &
    // -4 gives 8 dropped characters, leaving "00401200".
    char buf[30];
    bfd_sprintf_vma(aux->abfd, buf,
                    section->vma + bfd_section_size(section) / opb);
    char *s = buf;
    while (s[0] == '0' && s[1] == '0')
    {
      ++skip_addr_chars;
      ++s;
    }
    if (skip_addr_chars != 0)
      skip_addr_chars = (skip_addr_chars - 1) & -4;
  }

  inf->insn_info_valid = 0;
  int previous_octets = 0;
  bfd_vma addr_offset = start_offset;
  while (addr_offset < stop_offset)
  {
    bfd_vma z;
    int octets = 0;
    bool need_nl = false;
    aux->reloc = NULL;

    // Runs of zeros.
    for (z = addr_offset * opb; z < stop_offset * opb; z++)
      if (data[z] != 0)
        break;
    bfd_vma run = z - addr_offset * opb;
    // Zeros are folded when the run is long enough, or when it reaches the end and is too short to
    // matter. They are decoded if the previous instruction reported delay slots, because the zeros
    // may then be an instruction that belongs to it.
    if (!disassemble_zeroes
        && (inf->insn_info_valid == 0 || inf->branch_delay_insns == 0)
        && (run >= skip_zeroes
            || (z == stop_offset * opb && run < skip_zeroes_at_end)))
    {
      // When other bytes follow, only a multiple of four octets is skipped. A run of 10 skips 8
      // and leaves two zeros to be decoded with what follows, since they may begin the next
      // instruction.
      if (z != stop_offset * opb)
        z = addr_offset * opb + (run & ~(bfd_vma)3);
      octets = z - addr_offset * opb;
      if (display_file_offsets && z / opb < stop_offset)
        printf(_("\t... (skipping %d zeroes, resuming at file offset: 0x%lx)\n"),
               (int)(octets / opb),
               (unsigned long)(section->filepos + z / opb));
      else
        printf("\t...\n");
    }
    else
    {
      char buf[50];
      int bpc = 0;
      int pb = 0;

      if (with_line_numbers || with_source_code)
        show_line(aux->abfd, section, addr_offset);

      if (!prefix_addresses)
        print_line_address(aux->abfd, section->vma + addr_offset,
                           skip_addr_chars);
      else
      {
        // The line's own address must be named by a symbol of this section. The flag is cleared
        // again before decoding, so that operands can be named from other sections.
        aux->require_sec = true;
        binview_print_addr(section->vma + addr_offset, inf, false);
        aux->require_sec = false;
        putchar(' ');
      }

      if (insns)
      {
        // The raw bytes are printed before the instruction text, but their number is known only
        // after decoding. The text is therefore collected in sfile and printed later.
        sfile.pos = 0;
        inf->fprintf_func = binview_sprintf;
        inf->fprintf_styled_func = binview_styled_sprintf;
        inf->stream = &sfile;
        inf->bytes_per_line = 0;
        inf->bytes_per_chunk = 0;
        inf->flags = 0;
        if (disassemble_all)
          inf->flags |= DISASSEMBLE_DATA;
        if (machine)
          inf->flags |= USER_SPECIFIED_MACHINE_TYPE;
        if (inf->disassembler_needs_relocs
            && (bfd_get_file_flags(aux->abfd) & EXEC_P) == 0
            && (bfd_get_file_flags(aux->abfd) & DYNAMIC) == 0
            && *relppp < relppend)
        {
          // The length of the coming instruction is not known yet, so the previous one's serves as
          // an estimate. A relocation 2 units ahead counts as part of this instruction if the
          // previous one took 5 octets, but not if it took 2.
          bfd_signed_vma distance_to_rel =
            (**relppp)->address - (rel_offset + addr_offset);
          if (distance_to_rel == 0
              || (distance_to_rel > 0 && distance_to_rel < previous_octets))
          {
            inf->flags |= INSN_HAS_RELOC;
            aux->reloc = **relppp;
          }
        }
        inf->insn_info_valid = 0;
        octets = (*disassemble_fn)(section->vma + addr_offset, inf);
        // Output goes back to stdout before anything else prints through inf, since text written
        // to sfile from here on would be lost at the next reset.
        inf->fprintf_func = stream_fprintf;
        inf->fprintf_styled_func = styled_fprintf;
        inf->stream = stdout;
        if (insn_width == 0 && inf->bytes_per_line != 0)
          octets_per_line = inf->bytes_per_line;
        // Without at least one address unit there is no progress, so the rest of the stretch is
        // given up. The text collected so far is still shown. A negative result gets no message
        // here, while a length of zero or too few octets is reported.
        if (octets < (int)opb)
        {
          if (sfile.pos)
            puts(sfile.buffer);
          if (octets >= 0)
          {
            non_fatal(_("disassemble_fn returned length %d"), octets);
            exit_status = 1;
          }
          break;
        }
      }
      else
      {
        // The last line is cut at the end of the stretch.
        octets = octets_per_line;
        if (addr_offset + octets / opb > stop_offset)
          octets = (stop_offset - addr_offset) * opb;
        int j;
        for (j = addr_offset * opb; j < (int)(addr_offset * opb + octets); j++)
          buf[j - addr_offset * opb] = is_print(data[j]) ? data[j] : '.';
        buf[j - addr_offset * opb] = '\0';
      }
      previous_octets = octets;

      // Three states: negative hides the bytes, positive shows them, and zero shows them unless
      // prefix_addresses is set.
      bool raw = prefix_addresses ? show_raw_insn > 0 : show_raw_insn >= 0;
      if (raw)
      {
        pb = octets;
        // The first line shows at most octets_per_line octets. For an instruction of 10 octets at
        // 7 per line, the loop after the text prints the other 3 on a line with its own address.
        if (pb > octets_per_line && !wide_output)
          pb = octets_per_line;
        bpc = inf->bytes_per_chunk > 0 ? inf->bytes_per_chunk : 1;
        print_chunks(data, addr_offset * opb, addr_offset * opb + pb, bpc,
                     little);
        // Fills a short line with two blanks per octet and one per group, the width print_chunks
        // would have used, so the text column stays aligned.
        for (int k = pb; k < octets_per_line; k += bpc)
        {
          for (int l = 0; l < bpc; l++)
            printf("  ");
          putchar(' ');
        }
        if (insns)
          putchar('\t');
        else
          printf("    ");
      }

      if (!insns)
        printf("%s", buf);
      else if (sfile.pos)
        printf("%s", sfile.buffer);

      if (raw)
      {
        while (pb < octets)
        {
          putchar('\n');
          bfd_vma j = addr_offset * opb + pb;
          print_line_address(aux->abfd, section->vma + j / opb,
                             skip_addr_chars);
          pb += octets_per_line;
          if (pb > octets)
            pb = octets;
          print_chunks(data, j, addr_offset * opb + pb, bpc, little);
        }
      }

      // In wide output the newline waits, so that a relocation can follow on the same line.
      // print_disasm_reloc ends the line itself, hence need_nl is cleared there.
      if (!wide_output)
        putchar('\n');
      else
        need_nl = true;
    }

    // The relocations inside the bytes just shown.
    while (*relppp < relppend
           && (**relppp)->address < rel_offset + addr_offset + octets / opb)
    {
      if (dump_reloc_info || dump_dynamic_reloc_info)
      {
        print_disasm_reloc(inf, section, rel_offset, **relppp);
        need_nl = false;
      }
      // Moves on even when nothing is printed, which keeps the cursor in step with the address for
      // the next instruction's relocation test.
      ++*relppp;
    }
    if (need_nl)
      putchar('\n');

    addr_offset += octets / opb;
  }
  free(sfile.buffer);
}

static void disassemble_section(bfd *abfd, asection *section,
                                struct disassemble_info *pinfo)
{
  binview_disasm_info *paux =
    static_cast<binview_disasm_info *>(pinfo->application_data);
  unsigned int opb = pinfo->octets_per_byte;

  // Without -D and without a -j list only code sections with contents.
  if (!disassemble_all && !binview_only_list_given()
      && (section->flags & (SEC_CODE | SEC_HAS_CONTENTS))
           != (SEC_CODE | SEC_HAS_CONTENTS))
    return;
  if (!process_section_p(section))
    return;

  bfd_size_type datasize = bfd_section_size(section);
  if (datasize == 0)
    return;

  // Narrows the section to the requested addresses, where -1 means no limit. For a section at
  // 0x1000 of size 0x100, the limits 0x1010 and 0x1020 give offsets 0x10 to 0x20. A start below
  // the section has no effect, and a stop below it skips the section.
  bfd_vma start_offset = 0, stop_offset = datasize / opb;
  if (start_address != (bfd_vma)-1 && start_address >= section->vma)
    start_offset = start_address - section->vma;
  if (stop_address != (bfd_vma)-1)
  {
    if (stop_address < section->vma)
      return;
    if (stop_address - section->vma < stop_offset)
      stop_offset = stop_address - section->vma;
  }
  if (start_offset >= stop_offset)
    return;

  arelent **rel_pp = NULL, **rel_ppstart = NULL, **rel_ppend = NULL;
  bfd_vma rel_offset = 0;
  long rel_count = 0;
  if (paux->dynrelbuf != NULL)
  {
    // rel_ppstart stays NULL in this branch, so the free at the end does not touch the shared
    // array.
    rel_pp = paux->dynrelbuf;
    rel_count = paux->dynrelcount;
    rel_offset = section->vma;
  }
  else if ((section->flags & SEC_RELOC) != 0
           && (dump_reloc_info || pinfo->disassembler_needs_relocs))
  {
    long relsize = bfd_get_reloc_upper_bound(abfd, section);
    if (relsize < 0)
      bfd_fatal(bfd_get_filename(abfd));
    if (relsize > 0)
    {
      rel_ppstart = rel_pp = static_cast<arelent **>(xmalloc(relsize));
      rel_count = bfd_canonicalize_reloc(abfd, section, rel_pp, syms);
      if (rel_count < 0)
        bfd_fatal(bfd_get_filename(abfd));
      // The relocations are consumed in one forward pass along the addresses, so they have to be
      // in ascending order.
      std::stable_sort(rel_pp, rel_pp + rel_count, compare_relocs_less);
    }
  }
  rel_ppend = rel_pp + rel_count;

  bfd_byte *data = NULL;
  if (!bfd_malloc_and_get_section(abfd, section, &data))
  {
    non_fatal(_("Reading section %s failed because: %s"), section->name,
              bfd_errmsg(bfd_get_error()));
    free(data);
    free(rel_ppstart);
    return;
  }
  // Has to be set before the first lookup below, as find_symbol_for_address reads the section from
  // here.
  paux->sec = section;
  pinfo->buffer = data;
  pinfo->buffer_vma = section->vma;
  pinfo->buffer_length = datasize;
  pinfo->section = section;

  // Passes over relocations before the first shown address. Otherwise they would be printed with
  // the first instruction.
  while (rel_pp < rel_ppend && (*rel_pp)->address < rel_offset + start_offset)
    ++rel_pp;

  printf(_("\nDisassembly of section %s:\n"), section->name);

  long place = 0;
  paux->require_sec = true;
  asymbol *sym =
    find_symbol_for_address(section->vma + start_offset, pinfo, &place);
  paux->require_sec = false;

  bfd_vma addr_offset = start_offset;
  // Each round prints one heading and the bytes up to the next symbol, which then becomes the
  // current one. sym may be NULL, or lie above the address when the section starts before its
  // first symbol.
  while (addr_offset < stop_offset)
  {
    bfd_vma addr = section->vma + addr_offset;
    asymbol *nextsym;
    bfd_vma nextstop_offset;

    // Hands the decoder the symbols from the current one up to the last at or below this address,
    // as a window into sorted_syms.
    if (sym != NULL && bfd_asymbol_value(sym) <= addr)
    {
      long x;
      for (x = place; x < sorted_symcount
                      && bfd_asymbol_value(sorted_syms[x]) <= addr;
           x++)
        continue;
      pinfo->symbols = sorted_syms + place;
      pinfo->num_symbols = x - place;
      pinfo->symtab_pos = place;
    }
    else
    {
      pinfo->symbols = NULL;
      pinfo->num_symbols = 0;
      pinfo->symtab_pos = -1;
    }

    if (!prefix_addresses)
    {
      (*pinfo->fprintf_func)(pinfo->stream, "\n");
      binview_print_addr_with_sym(abfd, section, sym, addr, pinfo, false);
      (*pinfo->fprintf_func)(pinfo->stream, ":\n");
    }

    // If the symbol found lies ahead, this stretch ends where it starts, and it heads the next
    // one.
    if (sym != NULL && bfd_asymbol_value(sym) > addr)
      nextsym = sym;
    else if (sym == NULL)
      nextsym = NULL;
    else
    {
      // Looks for the next valid symbol of this section with a higher value. Other names for the
      // same address are passed over, so an address with several names gets one heading.
      while (place < sorted_symcount
             && (sorted_syms[place]->section != section
                 || bfd_asymbol_value(sorted_syms[place])
                      <= bfd_asymbol_value(sym)
                 || !pinfo->symbol_is_valid(sorted_syms[place], pinfo)))
        ++place;
      nextsym = place >= sorted_symcount ? NULL : sorted_syms[place];
    }

    if (sym != NULL && bfd_asymbol_value(sym) > addr)
      nextstop_offset = bfd_asymbol_value(sym) - section->vma;
    else if (nextsym == NULL)
      nextstop_offset = stop_offset;
    else
      nextstop_offset = bfd_asymbol_value(nextsym) - section->vma;
    // Keeps the stretch inside the requested range and its end above its start, so the loop cannot
    // stand still.
    if (nextstop_offset > stop_offset || nextstop_offset <= addr_offset)
      nextstop_offset = stop_offset;

    bool insns;
    // A stretch is dumped as data only if its symbol is in this section, not above the address,
    // and marked as an object or a compiler marker but not as a function. disassemble_all forces
    // decoding everywhere.
    if (disassemble_all || sym == NULL || sym->section != section
        || bfd_asymbol_value(sym) > addr
        || ((sym->flags & BSF_OBJECT) == 0
            && !is_compiler_marker(bfd_asymbol_name(sym)))
        || (sym->flags & BSF_FUNCTION) != 0)
      insns = true;
    else
      insns = false;

    disassemble_bytes(pinfo, paux->disassemble_fn, insns, data, addr_offset,
                      nextstop_offset, rel_offset, &rel_pp, rel_ppend);
    addr_offset = nextstop_offset;
    sym = nextsym;
  }

  free(data);
  free(rel_ppstart);
}

// The decoders of this build: the i386 family only.
static disassembler_ftype find_decoder(bfd *abfd)
{
  if (bfd_get_arch(abfd) != bfd_arch_i386 && bfd_get_arch(abfd) != bfd_arch_iamcu)
    return NULL;
  return disassembler(bfd_get_arch(abfd), bfd_big_endian(abfd),
                      bfd_get_mach(abfd), abfd);
}

// Runs the disassembly of one file: clears the state left from the previous one, builds the sorted
// symbol table, applies the machine and byte order given by the user, and then goes through the
// sections. The decoder is chosen after those overrides, since it depends on them.
void disassemble_data(bfd *abfd)
{
  free_print_files();
  free(prev_functionname);
  prev_functionname = NULL;
  // Wraps to the largest unsigned value, which no real line is expected to have, so the first
  // position counts as new.
  prev_line = -1;
  prev_discriminator = 0;

  // A file without normal symbols, such as a stripped one, falls back on its dynamic symbols.
  sorted_symcount = symcount ? symcount : dynsymcount;
  sorted_syms = static_cast<asymbol **>(
    xmalloc((sorted_symcount + synthcount + 1) * sizeof(asymbol *)));
  if (sorted_symcount != 0)
    memcpy(sorted_syms, symcount ? syms : dynsyms,
           sorted_symcount * sizeof(asymbol *));
  sorted_symcount = remove_useless_symbols(sorted_syms, sorted_symcount);
  // Synthetic symbols are added after the filter, so it does not apply to them, but before the
  // sort, which has to cover the whole table.
  for (long i = 0; i < synthcount; ++i)
    sorted_syms[sorted_symcount++] = synthsyms + i;
  qsort(sorted_syms, sorted_symcount, sizeof(asymbol *), compare_symbols);

  struct disassemble_info disasm_info;
  init_disassemble_info(&disasm_info, stdout, stream_fprintf,
                        styled_fprintf);
  binview_disasm_info aux;
  disasm_info.application_data = &aux;
  aux.abfd = abfd;
  aux.sec = NULL;
  aux.require_sec = false;
  aux.dynrelbuf = NULL;
  aux.dynrelcount = 0;
  aux.reloc = NULL;
  disasm_info.print_address_func = binview_print_address;
  disasm_info.symbol_at_address_func = binview_symbol_at_address;

  if (machine != NULL)
  {
    const bfd_arch_info_type *inf = bfd_scan_arch(machine);
    if (inf == NULL)
      fatal(_("can't use supplied machine %s"), machine);
    abfd->arch_info = inf;
  }

  // A private copy of the target description with the forced byte order.
  bfd_target *forced = NULL;
  const bfd_target *saved_xvec = abfd->xvec;
  if (endian != BFD_ENDIAN_UNKNOWN)
  {
    forced = static_cast<bfd_target *>(xmalloc(sizeof(bfd_target)));
    memcpy(forced, abfd->xvec, sizeof(bfd_target));
    forced->byteorder = endian;
    abfd->xvec = forced;
  }

  aux.disassemble_fn = find_decoder(abfd);
  if (aux.disassemble_fn == NULL)
  {
    non_fatal(_("can't disassemble for architecture %s\n"),
              bfd_printable_arch_mach(bfd_get_arch(abfd), 0));
    exit_status = 1;
  }
  else
  {
    disasm_info.flavour = bfd_get_flavour(abfd);
    disasm_info.arch = bfd_get_arch(abfd);
    disasm_info.mach = bfd_get_mach(abfd);
    disasm_info.disassembler_options = disassembler_options;
    disasm_info.octets_per_byte = bfd_octets_per_byte(abfd, NULL);
    // With these values a run of at least 8 zero octets is folded, as is one of 1 or 2 at the end
    // of a stretch. They are set before disassemble_init_for_target so that it can adjust them for
    // the target.
    disasm_info.skip_zeroes = 8;
    disasm_info.skip_zeroes_at_end = 3;
    disasm_info.disassembler_needs_relocs = false;
    if (bfd_big_endian(abfd))
      disasm_info.display_endian = disasm_info.endian = BFD_ENDIAN_BIG;
    else if (bfd_little_endian(abfd))
      disasm_info.display_endian = disasm_info.endian = BFD_ENDIAN_LITTLE;
    else
      disasm_info.endian = BFD_ENDIAN_UNKNOWN;
    disasm_info.symtab = sorted_syms;
    disasm_info.symtab_size = sorted_symcount;
    disassemble_init_for_target(&disasm_info);

    if (dump_dynamic_reloc_info)
    {
      long relsize = bfd_get_dynamic_reloc_upper_bound(abfd);
      if (relsize < 0)
        bfd_fatal(bfd_get_filename(abfd));
      if (relsize > 0)
      {
        aux.dynrelbuf = static_cast<arelent **>(xmalloc(relsize));
        aux.dynrelcount =
          bfd_canonicalize_dynamic_reloc(abfd, aux.dynrelbuf, dynsyms);
        if (aux.dynrelcount < 0)
          bfd_fatal(bfd_get_filename(abfd));
        std::stable_sort(aux.dynrelbuf, aux.dynrelbuf + aux.dynrelcount,
                         compare_relocs_less);
      }
    }

    for (asection *s = abfd->sections; s; s = s->next)
      disassemble_section(abfd, s, &disasm_info);
    disassemble_free_target(&disasm_info);
  }

  if (forced != NULL)
  {
    // The original description goes back before the copy is freed, or abfd would be left pointing
    // to freed memory.
    abfd->xvec = saved_xvec;
    free(forced);
  }
  free(aux.dynrelbuf);
  free(sorted_syms);
  sorted_syms = NULL;
  sorted_symcount = 0;
}
