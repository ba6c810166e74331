// binview: displays information from object files, archives and core
// files. The command line, the walk over files and archive members, and
// the listings that come straight from the object library: headers,
// symbol tables, relocations, section contents and raw stabs.
#define HAVE_DECL_BASENAME 1
#include "binview.h"
#include "coffsyms.h"
#include "dwarf.h"

#include <demangle.h>
#include <dis-asm.h>
#include <libiberty.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <memory>

int exit_status = 0;

static bool show_version, dump_archive_headers, dump_private_headers;
static char *dump_private_options;
bool dump_section_contents, dump_section_headers, dump_file_header;
bool dump_symtab, dump_dynamic_symtab, dump_reloc_info;
bool dump_dynamic_reloc_info, dump_stab_section_info;
bool dump_dwarf_section_info, dump_debugging, dump_debugging_tags;
bool disassemble, disassemble_all, with_source_code, with_line_numbers;
bool disassemble_zeroes, prefix_addresses, wide_output, do_demangle;
bool dump_special_syms, display_file_offsets, file_start_context;
static bool formats_info, suppress_bfd_header;
int show_raw_insn = 0;
int insn_width = 0;
bfd_vma start_address = (bfd_vma)-1, stop_address = (bfd_vma)-1;
static bfd_vma adjust_section_vma = 0;
const char *prefix;
int prefix_length, prefix_strip;
const char **include_paths;
int include_path_count;
const char *machine;
char *disassembler_options;
enum bfd_endian endian = BFD_ENDIAN_UNKNOWN;

asymbol **syms;
long symcount;
asymbol **dynsyms;
long dynsymcount;
asymbol *synthsyms;
long synthcount;

// The -j list, newest first.
struct only
{
  char *name;
  bool seen;
  only *next;
};
static only *only_list;

// The relocation heading width, fixed at the first relocation listing.
static int reloc_heading_width = -1;

// ------------------------------------------------------------------- usage

[[noreturn]] static void usage(FILE *stream, int status)
{
  fprintf(stream, _("Usage: %s <option(s)> <file(s)>\n"), program_name);
  fprintf(stream, _(" Display information from object <file(s)>.\n"));
  fprintf(stream, _(" At least one of the following switches must be given:\n"));
  fprintf(stream, _("\
  -a, --archive-headers    Display archive header information\n\
  -f, --file-headers       Display the contents of the overall file header\n\
  -p, --private-headers    Display object format specific file header contents\n\
  -P, --private=OPT,OPT... Display object format specific contents\n\
  -h, --[section-]headers  Display the contents of the section headers\n\
  -x, --all-headers        Display the contents of all headers\n\
  -d, --disassemble        Display assembler contents of executable sections\n\
  -D, --disassemble-all    Display assembler contents of all sections\n\
  -S, --source             Intermix source code with disassembly\n\
  -s, --full-contents      Display the full contents of all sections requested\n\
  -g, --debugging          Display debug information in object file\n\
  -e, --debugging-tags     Display debug information using ctags style\n\
  -G, --stabs              Display (in raw form) any STABS info in the file\n\
  -W[lLiaprmfFsoRt] or\n\
  --dwarf[=rawline,=decodedline,=info,=abbrev,=pubnames,=aranges,=macro,=frames,\n\
          =frames-interp,=str,=loc,=Ranges,=pubtypes,\n\
          =gdb_index,=trace_info,=trace_abbrev,=trace_aranges,\n\
          =addr,=cu_index]\n\
                           Display DWARF info in the file\n\
  -t, --syms               Display the contents of the symbol table(s)\n\
  -T, --dynamic-syms       Display the contents of the dynamic symbol table\n\
  -r, --reloc              Display the relocation entries in the file\n\
  -R, --dynamic-reloc      Display the dynamic relocation entries in the file\n\
  @<file>                  Read options from <file>\n\
  -v, --version            Display this program's version number\n\
  -i, --info               List object formats and architectures supported\n\
  -H, --help               Display this information\n\
"));
  if (status != 2)
  {
    fprintf(stream, _("\n The following switches are optional:\n"));
    fprintf(stream, _("\
  -b, --target=BFDNAME           Specify the target object format as BFDNAME\n\
  -m, --architecture=MACHINE     Specify the target architecture as MACHINE\n\
  -j, --section=NAME             Only display information for section NAME\n\
  -M, --disassembler-options=OPT Pass text OPT on to the disassembler\n\
  -EB --endian=big               Assume big endian format when disassembling\n\
  -EL --endian=little            Assume little endian format when disassembling\n\
      --file-start-context       Include context from start of file (with -S)\n\
  -I, --include=DIR              Add DIR to search list for source files\n\
  -l, --line-numbers             Include line numbers and filenames in output\n\
  -F, --file-offsets             Include file offsets when displaying information\n\
  -C, --demangle[=STYLE]         Decode mangled/processed symbol names\n\
                                  The STYLE, if specified, can be `auto', `gnu',\n\
                                  `lucid', `arm', `hp', `edg', `gnu-v3', `java'\n\
                                  or `gnat'\n\
  -w, --wide                     Format output for more than 80 columns\n\
  -z, --disassemble-zeroes       Do not skip blocks of zeroes when disassembling\n\
      --start-address=ADDR       Only process data whose address is >= ADDR\n\
      --stop-address=ADDR        Only process data whose address is <= ADDR\n\
      --prefix-addresses         Print complete address alongside disassembly\n\
      --[no-]show-raw-insn       Display hex alongside symbolic disassembly\n\
      --insn-width=WIDTH         Display WIDTH bytes on a single line for -d\n\
      --adjust-vma=OFFSET        Add OFFSET to all displayed section addresses\n\
      --special-syms             Include special symbols in symbol dumps\n\
      --prefix=PREFIX            Add PREFIX to absolute paths for -S\n\
      --prefix-strip=LEVEL       Strip initial directory names for -S\n"));
    fprintf(stream, _("\
      --dwarf-depth=N        Do not display DIEs at depth N or greater\n\
      --dwarf-start=N        Display DIEs starting with N, at the same depth\n\
                             or deeper\n\
      --dwarf-check          Make additional dwarf internal consistency checks.      \n\n"));
    list_supported_targets(program_name, stream);
    list_supported_architectures(program_name, stream);
    disassembler_usage(stream);
    if (status == 0)
      fprintf(stream, _("Report bugs to %s.\n"), report_bugs_to);
  }
  exit(status);
}

enum option_values
{
  OPTION_ENDIAN = 150,
  OPTION_START_ADDRESS,
  OPTION_STOP_ADDRESS,
  OPTION_DWARF,
  OPTION_PREFIX,
  OPTION_PREFIX_STRIP,
  OPTION_INSN_WIDTH,
  OPTION_ADJUST_VMA,
  OPTION_DWARF_DEPTH,
  OPTION_DWARF_CHECK,
  OPTION_DWARF_START
};

static const struct option long_options[] = {
  {"adjust-vma", required_argument, NULL, OPTION_ADJUST_VMA},
  {"all-headers", no_argument, NULL, 'x'},
  {"private-headers", no_argument, NULL, 'p'},
  {"private", required_argument, NULL, 'P'},
  {"architecture", required_argument, NULL, 'm'},
  {"archive-headers", no_argument, NULL, 'a'},
  {"debugging", no_argument, NULL, 'g'},
  {"debugging-tags", no_argument, NULL, 'e'},
  {"demangle", optional_argument, NULL, 'C'},
  {"disassemble", no_argument, NULL, 'd'},
  {"disassemble-all", no_argument, NULL, 'D'},
  {"disassembler-options", required_argument, NULL, 'M'},
  {"disassemble-zeroes", no_argument, NULL, 'z'},
  {"dynamic-reloc", no_argument, NULL, 'R'},
  {"dynamic-syms", no_argument, NULL, 'T'},
  {"endian", required_argument, NULL, OPTION_ENDIAN},
  {"file-headers", no_argument, NULL, 'f'},
  {"file-offsets", no_argument, NULL, 'F'},
  {"file-start-context", no_argument, NULL, 'c'},
  {"full-contents", no_argument, NULL, 's'},
  {"headers", no_argument, NULL, 'h'},
  {"help", no_argument, NULL, 'H'},
  {"info", no_argument, NULL, 'i'},
  {"line-numbers", no_argument, NULL, 'l'},
  {"no-show-raw-insn", no_argument, &show_raw_insn, -1},
  {"prefix-addresses", no_argument, NULL, 'A'},
  {"reloc", no_argument, NULL, 'r'},
  {"section", required_argument, NULL, 'j'},
  {"section-headers", no_argument, NULL, 'h'},
  {"show-raw-insn", no_argument, &show_raw_insn, 1},
  {"source", no_argument, NULL, 'S'},
  {"special-syms", no_argument, NULL, 'Y'},
  {"include", required_argument, NULL, 'I'},
  {"dwarf", optional_argument, NULL, OPTION_DWARF},
  {"stabs", no_argument, NULL, 'G'},
  {"start-address", required_argument, NULL, OPTION_START_ADDRESS},
  {"stop-address", required_argument, NULL, OPTION_STOP_ADDRESS},
  {"syms", no_argument, NULL, 't'},
  {"target", required_argument, NULL, 'b'},
  {"version", no_argument, NULL, 'V'},
  {"wide", no_argument, NULL, 'w'},
  {"prefix", required_argument, NULL, OPTION_PREFIX},
  {"prefix-strip", required_argument, NULL, OPTION_PREFIX_STRIP},
  {"insn-width", required_argument, NULL, OPTION_INSN_WIDTH},
  {"dwarf-depth", required_argument, NULL, OPTION_DWARF_DEPTH},
  {"dwarf-start", required_argument, NULL, OPTION_DWARF_START},
  {"dwarf-check", no_argument, NULL, OPTION_DWARF_CHECK},
  {NULL, no_argument, NULL, 0}};

// ---------------------------------------------------------------- sections

bool process_section_p(asection *section)
{
  if (only_list == NULL)
    return true;
  for (only *o = only_list; o; o = o->next)
    if (strcmp(o->name, section->name) == 0)
    {
      o->seen = true;
      return true;
    }
  return false;
}

bool binview_only_list_given()
{
  return only_list != NULL;
}

static void add_only(const char *name)
{
  for (only *o = only_list; o; o = o->next)
    if (strcmp(o->name, name) == 0)
      return;
  only *o = static_cast<only *>(xmalloc(sizeof(only)));
  o->name = xstrdup(name);
  o->seen = false;
  o->next = only_list;
  only_list = o;
}

static void free_only_list()
{
  bool at_least_one_seen = false;
  for (only *o = only_list; o; o = o->next)
    at_least_one_seen |= o->seen;
  if (only_list != NULL && !at_least_one_seen)
  {
    for (only *o = only_list; o; o = o->next)
      non_fatal(_("section '%s' mentioned in a -j option, but not found in "
                  "any input file"),
                o->name);
    exit_status = 1;
  }
  while (only_list)
  {
    only *next = only_list->next;
    free(only_list->name);
    free(only_list);
    only_list = next;
  }
}

// The COMDAT records of the COFF object whose section table is listed.
static coff_comdat_table *comdats;
static bfd *comdats_owner;

static const coff_comdat_entry *coff_comdat_of(bfd *abfd, asection *section)
{
  if (comdats_owner != abfd)
  {
    delete comdats;
    comdats = bfd_read_coff_comdats(abfd);
    comdats_owner = abfd;
  }
  if (comdats == NULL)
    return NULL;
  auto it = comdats->find(section->target_index);
  return it == comdats->end() ? NULL : &it->second;
}

static void dump_section_header(bfd *abfd, asection *section)
{
  unsigned int opb = bfd_octets_per_byte(abfd, section);
  if ((section->flags & SEC_LINKER_CREATED) != 0)
    return;
  if (!process_section_p(section))
    return;

  printf("%3d %-13s %08lx  ", section->index, bfd_section_name(section),
         (unsigned long)(bfd_section_size(section) / opb));
  bfd_printf_vma(abfd, bfd_section_vma(section));
  printf("  ");
  bfd_printf_vma(abfd, section->lma);
  printf("  %08lx  2**%u", (unsigned long)section->filepos,
         bfd_section_alignment(section));
  if (!wide_output)
    printf("\n                ");
  printf("  ");

  const char *comma = "";
  auto pf = [&](flagword bit, const char *name) {
    if (section->flags & bit)
    {
      printf("%s%s", comma, name);
      comma = ", ";
    }
  };
  pf(SEC_HAS_CONTENTS, "CONTENTS");
  pf(SEC_ALLOC, "ALLOC");
  pf(SEC_CONSTRUCTOR, "CONSTRUCTOR");
  pf(SEC_LOAD, "LOAD");
  pf(SEC_RELOC, "RELOC");
  pf(SEC_READONLY, "READONLY");
  pf(SEC_CODE, "CODE");
  pf(SEC_DATA, "DATA");
  pf(SEC_ROM, "ROM");
  pf(SEC_DEBUGGING, "DEBUGGING");
  pf(SEC_NEVER_LOAD, "NEVER_LOAD");
  pf(SEC_EXCLUDE, "EXCLUDE");
  pf(SEC_SORT_ENTRIES, "SORT_ENTRIES");
  if (bfd_get_arch(abfd) == bfd_arch_tic54x)
  {
    pf(SEC_TIC54X_BLOCK, "BLOCK");
    pf(SEC_TIC54X_CLINK, "CLINK");
  }
  pf(SEC_SMALL_DATA, "SMALL_DATA");
  if (bfd_get_flavour(abfd) == bfd_target_coff_flavour)
    pf(SEC_COFF_SHARED, "SHARED");
  pf(SEC_THREAD_LOCAL, "THREAD_LOCAL");
  pf(SEC_GROUP, "GROUP");

  if ((section->flags & SEC_LINK_ONCE) != 0)
  {
    const char *ls;
    switch (section->flags & SEC_LINK_DUPLICATES)
    {
    default:
    case SEC_LINK_DUPLICATES_DISCARD:
      ls = "LINK_ONCE_DISCARD";
      break;
    case SEC_LINK_DUPLICATES_ONE_ONLY:
      ls = "LINK_ONCE_ONE_ONLY";
      break;
    case SEC_LINK_DUPLICATES_SAME_SIZE:
      ls = "LINK_ONCE_SAME_SIZE";
      break;
    case SEC_LINK_DUPLICATES_SAME_CONTENTS:
      ls = "LINK_ONCE_SAME_CONTENTS";
      break;
    }
    printf("%s%s", comma, ls);
    if (bfd_get_flavour(abfd) == bfd_target_coff_flavour)
      if (const coff_comdat_entry *c = coff_comdat_of(abfd, section))
        printf(" (COMDAT %s %ld)", c->name.c_str(), c->symbol);
  }
  printf("\n");
}

static void dump_headers(bfd *abfd)
{
  printf(_("Sections:\n"));
  if (bfd_get_arch_size(abfd) == 32)
    printf(_("Idx Name          Size      VMA       LMA       File off  Algn"));
  else
    printf(_("Idx Name          Size      VMA               LMA               "
             "File off  Algn"));
  if (wide_output)
    printf(_("  Flags"));
  printf("\n");
  for (asection *s = abfd->sections; s; s = s->next)
    dump_section_header(abfd, s);
  delete comdats;
  comdats = NULL;
  comdats_owner = NULL;
}

// ---------------------------------------------------------------- symbols

static asymbol **slurp_symtab(bfd *abfd)
{
  symcount = 0;
  if (!(bfd_get_file_flags(abfd) & HAS_SYMS))
    return NULL;
  long storage = bfd_get_symtab_upper_bound(abfd);
  if (storage < 0)
    bfd_fatal(bfd_get_filename(abfd));
  asymbol **sy = NULL;
  if (storage)
    sy = static_cast<asymbol **>(xmalloc(storage));
  symcount = bfd_canonicalize_symtab(abfd, sy);
  if (symcount < 0)
    bfd_fatal(bfd_get_filename(abfd));
  return sy;
}

static asymbol **slurp_dynamic_symtab(bfd *abfd)
{
  dynsymcount = 0;
  long storage = bfd_get_dynamic_symtab_upper_bound(abfd);
  if (storage < 0)
  {
    if (!(bfd_get_file_flags(abfd) & DYNAMIC))
    {
      non_fatal(_("%s: not a dynamic object"), bfd_get_filename(abfd));
      exit_status = 1;
      return NULL;
    }
    bfd_fatal(bfd_get_filename(abfd));
  }
  asymbol **sy = NULL;
  if (storage)
    sy = static_cast<asymbol **>(xmalloc(storage));
  dynsymcount = bfd_canonicalize_dynamic_symtab(abfd, sy);
  if (dynsymcount < 0)
    bfd_fatal(bfd_get_filename(abfd));
  return sy;
}

static void dump_symbols(bfd *, bool dynamic)
{
  asymbol **current;
  long max_count;
  if (dynamic)
  {
    current = dynsyms;
    max_count = dynsymcount;
    printf("DYNAMIC SYMBOL TABLE:\n");
  }
  else
  {
    current = syms;
    max_count = symcount;
    printf("SYMBOL TABLE:\n");
  }
  if (max_count == 0)
    printf(_("no symbols\n"));

  for (long count = 0; count < max_count; count++)
  {
    asymbol *sym = current ? current[count] : NULL;
    if (sym == NULL)
    {
      printf(_("no information for symbol number %ld\n"), count);
      continue;
    }
    bfd *cur_bfd = bfd_asymbol_bfd(sym);
    if (cur_bfd == NULL)
    {
      printf(_("could not determine the type of symbol number %ld\n"), count);
      continue;
    }
    if (!process_section_p(sym->section))
      continue;
    if (!dump_special_syms && bfd_is_target_special_symbol(cur_bfd, sym))
      continue;
    const char *name = sym->name;
    char *alloc = NULL;
    if (do_demangle && name != NULL && *name != '\0')
    {
      alloc = bfd_demangle(cur_bfd, name, binview_demangle_flags);
      if (alloc != NULL)
        sym->name = alloc;
    }
    bfd_print_symbol(cur_bfd, stdout, sym, bfd_print_symbol_all);
    sym->name = name;
    free(alloc);
    printf("\n");
  }
  printf("\n");
}

// ------------------------------------------------------------ relocations

static void dump_reloc_set(bfd *abfd, asection *sec, arelent **relpp,
                           long relcount)
{
  char *last_filename = NULL, *last_functionname = NULL;
  unsigned int last_line = 0, last_discriminator = 0;

  if (reloc_heading_width < 0)
  {
    char buf[30];
    bfd_sprintf_vma(abfd, buf, (bfd_vma)-1);
    reloc_heading_width = strlen(buf) - 7;
  }
  printf("OFFSET %*s TYPE %*s VALUE \n", reloc_heading_width, "", 12, "");

  for (arelent **p = relpp; relcount && *p != NULL; p++, relcount--)
  {
    arelent *q = *p;
    if (start_address != (bfd_vma)-1 && q->address < start_address)
      continue;
    if (stop_address != (bfd_vma)-1 && q->address > stop_address)
      continue;

    if (with_line_numbers && sec != NULL)
    {
      const char *filename = NULL, *functionname = NULL;
      unsigned int linenumber = 0, discriminator = 0;
      if (bfd_find_nearest_line_discriminator(abfd, sec, syms, q->address,
                                              &filename, &functionname,
                                              &linenumber, &discriminator))
      {
        if (functionname != NULL
            && (last_functionname == NULL
                || strcmp(functionname, last_functionname) != 0))
        {
          printf("%s():\n", functionname);
          free(last_functionname);
          last_functionname = xstrdup(functionname);
        }
        if (linenumber > 0
            && (linenumber != last_line
                || (filename != NULL && last_filename != NULL
                    && filename_cmp(filename, last_filename) != 0)
                || discriminator != last_discriminator))
        {
          if (discriminator > 0)
            printf("%s:%u (discriminator %u)\n",
                   filename == NULL ? "???" : filename, linenumber,
                   discriminator);
          else
            printf("%s:%u\n", filename == NULL ? "???" : filename,
                   linenumber);
          last_line = linenumber;
          last_discriminator = discriminator;
          free(last_filename);
          last_filename = filename ? xstrdup(filename) : NULL;
        }
      }
    }

    bool sparc_pair = false;
    bfd_vma extra_addend = 0;
    bfd_printf_vma(abfd, q->address);
    if (q->howto == NULL)
      printf(" *unknown*         ");
    else if (q->howto->name)
    {
      const char *name = q->howto->name;
      if (bfd_get_flavour(abfd) == bfd_target_elf_flavour
          && bfd_get_arch(abfd) == bfd_arch_sparc
          && bfd_get_arch_size(abfd) == 64 && relcount > 1
          && strcmp(name, "R_SPARC_LO10") == 0 && p[1] != NULL
          && p[1]->howto != NULL && p[1]->howto->name != NULL
          && strcmp(p[1]->howto->name, "R_SPARC_13") == 0
          && p[1]->address == q->address)
      {
        name = "R_SPARC_OLO10";
        sparc_pair = true;
        extra_addend = p[1]->addend;
      }
      printf(" %-16s  ", name);
    }
    else
      printf(" %-16d  ", q->howto->type);

    if (q->sym_ptr_ptr && *q->sym_ptr_ptr)
    {
      asymbol *s = *q->sym_ptr_ptr;
      if (s->name != NULL && *s->name != '\0')
        binview_print_symname(abfd, NULL, s->name);
      else
        printf("[%s]", s->section ? bfd_section_name(s->section) : "*unknown*");
    }
    else
      printf("[%s]", "*unknown*");

    if (q->addend)
    {
      bfd_signed_vma addend = q->addend;
      if (addend < 0)
      {
        printf("-0x");
        addend = -addend;
      }
      else
        printf("+0x");
      bfd_printf_vma(abfd, addend);
    }
    if (sparc_pair)
    {
      printf("+0x");
      bfd_printf_vma(abfd, extra_addend);
      p++;
      relcount--;
    }
    printf("\n");
  }
  free(last_filename);
  free(last_functionname);
}

// The rest of a relocation block after its heading; frees `relpp`.
static void print_reloc_block(bfd *abfd, asection *section, arelent **relpp,
                              long relcount)
{
  if (relcount < 0)
    bfd_fatal(bfd_get_filename(abfd));
  if (relcount == 0)
    printf(" (none)\n\n");
  else
  {
    printf("\n");
    dump_reloc_set(abfd, section, relpp, relcount);
    printf("\n\n");
  }
  free(relpp);
}

static void dump_relocs_in_section(bfd *abfd, asection *section)
{
  if (bfd_is_abs_section(section) || bfd_is_und_section(section)
      || bfd_is_com_section(section) || !process_section_p(section)
      || (section->flags & SEC_RELOC) == 0)
    return;

  printf("RELOCATION RECORDS FOR [%s]:", bfd_section_name(section));
  long relsize = bfd_get_reloc_upper_bound(abfd, section);
  if (relsize < 0)
    bfd_fatal(bfd_get_filename(abfd));
  if (relsize == 0)
  {
    printf(" (none)\n\n");
    return;
  }
  arelent **relpp = static_cast<arelent **>(xmalloc(relsize));
  long relcount = bfd_canonicalize_reloc(abfd, section, relpp, syms);
  print_reloc_block(abfd, section, relpp, relcount);
}

static void dump_dynamic_relocs(bfd *abfd)
{
  long relsize = bfd_get_dynamic_reloc_upper_bound(abfd);
  if (relsize < 0)
    bfd_fatal(bfd_get_filename(abfd));
  printf("DYNAMIC RELOCATION RECORDS");
  if (relsize == 0)
  {
    printf(" (none)\n\n");
    return;
  }
  arelent **relpp = static_cast<arelent **>(xmalloc(relsize));
  long relcount = bfd_canonicalize_dynamic_reloc(abfd, relpp, dynsyms);
  print_reloc_block(abfd, NULL, relpp, relcount);
}

// ---------------------------------------------------------- section contents

static void dump_section(bfd *abfd, asection *section)
{
  unsigned int opb = bfd_octets_per_byte(abfd, section);
  if ((section->flags & SEC_HAS_CONTENTS) == 0 || !process_section_p(section))
    return;
  bfd_size_type datasize = bfd_section_size(section);
  if (datasize == 0)
    return;

  bfd_size_type start_offset = 0, stop_offset = datasize / opb;
  bfd_vma vma = section->vma;
  if (start_address != (bfd_vma)-1 && start_address >= vma)
    start_offset = start_address - vma;
  if (stop_address != (bfd_vma)-1)
  {
    if (stop_address < vma)
      return;
    if (stop_address - vma < stop_offset)
      stop_offset = stop_address - vma;
  }
  if (start_offset >= stop_offset)
    return;

  printf(_("Contents of section %s:"), section->name);
  if (display_file_offsets)
    printf(_("  (Starting at file offset: 0x%lx)"),
           (unsigned long)(section->filepos + start_offset));
  printf("\n");

  bfd_byte *data = NULL;
  if (!bfd_get_full_section_contents(abfd, section, &data))
  {
    non_fatal(_("Reading section failed"));
    free(data);
    return;
  }

  char buf[64];
  auto digits = [&](bfd_vma addr) {
    bfd_sprintf_vma(abfd, buf, addr);
    int count = 0;
    while (buf[count] == '0' && buf[count + 1] != '\0')
      count++;
    return (int)strlen(buf) - count;
  };
  int width = digits(section->vma + start_offset);
  if (width < 4)
    width = 4;
  int last = digits(section->vma + stop_offset - 1);
  if (last > width)
    width = last;

  bfd_size_type step = 16 / opb;
  for (bfd_size_type addr_offset = start_offset; addr_offset < stop_offset;
       addr_offset += step)
  {
    bfd_sprintf_vma(abfd, buf, addr_offset + section->vma);
    int count = strlen(buf);
    putchar(' ');
    if (count >= width)
      fputs(buf + count - width, stdout);
    else
    {
      for (int j = count; j < width; j++)
        putchar('0');
      fputs(buf, stdout);
    }
    putchar(' ');

    for (bfd_size_type j = addr_offset * opb; j < addr_offset * opb + 16; j++)
    {
      if (j < stop_offset * opb)
        printf("%02x", (unsigned)data[j]);
      else
        printf("  ");
      if ((j & 3) == 3)
        printf(" ");
    }
    printf(" ");
    for (bfd_size_type j = addr_offset * opb; j < addr_offset * opb + 16; j++)
    {
      if (j >= stop_offset * opb)
        printf(" ");
      else
        printf("%c", is_print(data[j]) ? data[j] : '.');
    }
    putchar('\n');
  }
  free(data);
}

// ------------------------------------------------------------- raw stabs

static bfd_byte *read_section_stabs(bfd *abfd, const char *sect_name,
                                    bfd_size_type *size_ptr)
{
  asection *stabsect = bfd_get_section_by_name(abfd, sect_name);
  if (stabsect == NULL)
  {
    printf(_("No %s section present\n\n"), sect_name);
    return NULL;
  }
  bfd_byte *contents = NULL;
  if (!bfd_malloc_and_get_section(abfd, stabsect, &contents))
  {
    non_fatal(_("reading %s section of %s failed: %s"), sect_name,
              bfd_get_filename(abfd), bfd_errmsg(bfd_get_error()));
    free(contents);
    exit_status = 1;
    return NULL;
  }
  *size_ptr = bfd_section_size(stabsect);
  return contents;
}

struct stab_pair_state
{
  const char *section_name;
  const char *string_section_name;
  bfd_byte *strtab;
  bfd_size_type stabstr_size;
  bfd_vma file_string_offset, next_file_string_offset;
  bool strtab_tried;
};

static void print_section_stabs(bfd *abfd, const char *stabsect_name,
                                const bfd_byte *stabs, bfd_size_type stab_size,
                                stab_pair_state &st)
{
  const int STRDXOFF = 0, TYPEOFF = 4, OTHEROFF = 5, DESCOFF = 6, VALOFF = 8,
            STABSIZE = 12;
  printf(_("Contents of %s section:\n\n"), stabsect_name);
  printf("Symnum n_type n_othr n_desc n_value  n_strx String\n");

  // A partial last entry is ignored.
  const bfd_byte *stabp = stabs;
  const bfd_byte *stabs_end = stabs + stab_size / STABSIZE * STABSIZE;
  int i = -1;
  for (; stabp < stabs_end; stabp += STABSIZE, i++)
  {
    unsigned long strx = bfd_h_get_32(abfd, stabp + STRDXOFF);
    int type = bfd_h_get_8(abfd, stabp + TYPEOFF);
    int other = bfd_h_get_8(abfd, stabp + OTHEROFF);
    int desc = bfd_h_get_16(abfd, stabp + DESCOFF);
    bfd_vma value = bfd_h_get_32(abfd, stabp + VALOFF);

    printf("\n%-6d ", i);
    const char *name = bfd_get_stab_name(type);
    if (name != NULL)
      printf("%-6s", name);
    else if (type == 0)
      printf("HdrSym");
    else
      printf("%-6d", type);
    printf(" %-6d %-6d ", other, desc);
    bfd_printf_vma(abfd, value);
    printf(" %-6lu", strx);

    if (type == 0)
    {
      st.file_string_offset = st.next_file_string_offset;
      st.next_file_string_offset += value;
    }
    else
    {
      bfd_size_type amt = strx + st.file_string_offset;
      if (amt < st.stabstr_size && amt >= strx)
        printf(" %s", &st.strtab[amt]);
      else
        printf(" *");
    }
  }
  printf("\n\n");
}

static void dump_stabs_section(bfd *abfd, const char *stabsect_name,
                               const char *strsect_name)
{
  stab_pair_state st = {stabsect_name, strsect_name, NULL, 0, 0, 0, false};
  size_t len = strlen(stabsect_name);
  for (asection *s = abfd->sections; s; s = s->next)
  {
    const char *name = s->name;
    if (strncmp(stabsect_name, name, len) != 0
        || !(name[len] == '\0'
             || (name[len] == '.' && isdigit((unsigned char)name[len + 1]))))
      continue;
    if (st.strtab == NULL)
    {
      if (st.strtab_tried)
        continue;
      st.strtab_tried = true;
      st.strtab = read_section_stabs(abfd, strsect_name, &st.stabstr_size);
      if (st.strtab == NULL)
        continue;
    }
    bfd_size_type stab_size;
    bfd_byte *stabs = read_section_stabs(abfd, name, &stab_size);
    if (stabs == NULL)
      continue;
    print_section_stabs(abfd, name, stabs, stab_size, st);
    free(stabs);
  }
  free(st.strtab);
}

static void dump_stabs(bfd *abfd)
{
  dump_stabs_section(abfd, ".stab", ".stabstr");
  dump_stabs_section(abfd, ".stab.excl", ".stab.exclstr");
  dump_stabs_section(abfd, ".stab.index", ".stab.indexstr");
  dump_stabs_section(abfd, "LC_SYMTAB.stabs", "LC_SYMTAB.stabstr");
  dump_stabs_section(abfd, "$GDB_SYMBOLS$", "$GDB_STRINGS$");
}

// ------------------------------------------------------- DWARF sections

static bool is_relocatable;

static unsigned int elf_section_number(bfd *abfd, asection *sec)
{
  if (bfd_get_flavour(abfd) != bfd_target_elf_flavour)
    return 0;
  return _bfd_elf_section_from_bfd_section(abfd, sec);
}

int load_specific_debug_section(enum dwarf_section_display_enum debug,
                                asection *sec, void *file)
{
  dwarf_section *section = &debug_displays[debug].section;
  bfd *abfd = static_cast<bfd *>(file);
  unsigned int index = elf_section_number(abfd, sec);
  if (section->start != NULL)
  {
    if (section->section_index == index)
      return 1;
    free_debug_section(debug);
  }

  // Pointers relative to the section (frames) need its address.
  section->address = bfd_section_vma(sec);
  section->size = bfd_section_size(sec);
  section->section_index = index;
  bfd_byte *contents = NULL;
  bool ok;
  if (is_relocatable && debug_displays[debug].relocate)
  {
    contents = bfd_simple_get_relocated_section_contents(abfd, sec, NULL, syms);
    ok = contents != NULL;
  }
  else
    ok = bfd_get_full_section_contents(abfd, sec, &contents);
  section->start = contents;
  if (!ok)
  {
    free_debug_section(debug);
    printf(_("\nCan't get contents for section '%s'.\n"), section->name);
    return 0;
  }
  return 1;
}

int load_debug_section(enum dwarf_section_display_enum debug, void *file)
{
  dwarf_section *section = &debug_displays[debug].section;
  bfd *abfd = static_cast<bfd *>(file);
  if (section->start != NULL)
    return 1;
  asection *sec = bfd_get_section_by_name(abfd, section->uncompressed_name);
  if (sec != NULL)
    section->name = section->uncompressed_name;
  else if (*section->compressed_name != '\0')
  {
    sec = bfd_get_section_by_name(abfd, section->compressed_name);
    if (sec != NULL)
      section->name = section->compressed_name;
  }
  if (sec == NULL)
    return 0;
  return load_specific_debug_section(debug, sec, file);
}

int load_debug_section_by_index(enum dwarf_section_display_enum debug,
                                unsigned int shndx, void *file)
{
  dwarf_section *section = &debug_displays[debug].section;
  bfd *abfd = static_cast<bfd *>(file);
  if (bfd_get_flavour(abfd) != bfd_target_elf_flavour)
    return 0;
  for (asection *sec = abfd->sections; sec; sec = sec->next)
  {
    if (elf_section_number(abfd, sec) != shndx)
      continue;
    if (strcmp(sec->name, section->uncompressed_name) == 0)
      section->name = section->uncompressed_name;
    else if (strcmp(sec->name, section->compressed_name) == 0)
      section->name = section->compressed_name;
    else
      return 0;
    return load_specific_debug_section(debug, sec, file);
  }
  return 0;
}

void free_debug_section(enum dwarf_section_display_enum debug)
{
  dwarf_section *section = &debug_displays[debug].section;
  free(section->start);
  section->start = NULL;
  section->address = 0;
  section->size = 0;
  section->section_index = 0;
}

static void dump_dwarf_section(bfd *abfd, asection *section)
{
  const char *name = bfd_section_name(section);
  if (strncmp(name, ".gnu.linkonce.wi.", 17) == 0)
    name = ".debug_info";
  for (int i = 0; i < max; i++)
  {
    dwarf_section_display &d = debug_displays[i];
    const char *matched;
    if (strcmp(d.section.uncompressed_name, name) == 0)
      matched = d.section.uncompressed_name;
    else if (strcmp(d.section.compressed_name, name) == 0)
      matched = d.section.compressed_name;
    else
      continue;
    if (d.enabled == NULL || *d.enabled == 0)
      continue;
    if (!process_section_p(section))
      return;
    dwarf_section_display_enum id = (dwarf_section_display_enum)i;
    d.section.name = matched;
    if (load_specific_debug_section(id, section, abfd))
      d.display(&d.section, abfd);
    if (id != info && id != abbrev)
      free_debug_section(id);
    return;
  }
}

static void dump_dwarf(bfd *abfd)
{
  is_relocatable = (abfd->flags & (EXEC_P | DYNAMIC)) == 0;
  eh_addr_size = bfd_arch_bits_per_address(abfd) / 8;
  if (bfd_big_endian(abfd))
    byte_get = byte_get_big_endian;
  else if (bfd_little_endian(abfd))
    byte_get = byte_get_little_endian;
  else
  {
    // Raw data has no byte order to read DWARF in.
    non_fatal(_("%s: unknown byte order: no DWARF display"),
              bfd_get_filename(abfd));
    return;
  }

  if (bfd_get_arch(abfd) == bfd_arch_i386)
    switch (bfd_get_mach(abfd))
    {
    case 8:
    case 9:
    case 16:
    case 17:
    case 136:
    case 144:
      init_dwarf_regnames_x86_64();
      break;
    default:
      init_dwarf_regnames_i386();
      break;
    }

  for (asection *s = abfd->sections; s; s = s->next)
    dump_dwarf_section(abfd, s);
  free_debug_memory();
}

// ------------------------------------------------------------------ driver

static void dump_bfd_header(bfd *abfd)
{
  printf(_("architecture: %s, "),
         bfd_printable_arch_mach(bfd_get_arch(abfd), bfd_get_mach(abfd)));
  flagword flags = abfd->flags & ~BFD_FLAGS_FOR_BFD_USE_MASK;
  printf(_("flags 0x%08x:\n"), flags);
  const char *comma = "";
  auto pf = [&](flagword bit, const char *name) {
    if (flags & bit)
    {
      printf("%s%s", comma, name);
      comma = ", ";
    }
  };
  pf(HAS_RELOC, "HAS_RELOC");
  pf(EXEC_P, "EXEC_P");
  pf(HAS_LINENO, "HAS_LINENO");
  pf(HAS_DEBUG, "HAS_DEBUG");
  pf(HAS_SYMS, "HAS_SYMS");
  pf(HAS_LOCALS, "HAS_LOCALS");
  pf(DYNAMIC, "DYNAMIC");
  pf(WP_TEXT, "WP_TEXT");
  pf(D_PAGED, "D_PAGED");
  pf(BFD_IS_RELAXABLE, "BFD_IS_RELAXABLE");
  printf(_("\nstart address 0x"));
  bfd_printf_vma(abfd, abfd->start_address);
  printf("\n");
}

static void adjust_addresses(bfd *abfd)
{
  bool has_reloc = (abfd->flags & HAS_RELOC) != 0;
  for (asection *s = abfd->sections; s; s = s->next)
  {
    if ((s->flags & SEC_DEBUGGING) != 0)
      continue;
    s->vma += adjust_section_vma;
    if (has_reloc)
      s->lma += adjust_section_vma;
  }
}

// -g or -e found no debugging information: every DWARF display instead.
void dump_dwarf_fallback(bfd *abfd)
{
  dwarf_select_sections_all();
  dump_dwarf(abfd);
}

static void dump_bfd(bfd *abfd)
{
  if (adjust_section_vma != 0)
    adjust_addresses(abfd);

  if (!(dump_debugging_tags || suppress_bfd_header))
    printf(_("\n%s:     file format %s\n"), bfd_get_filename(abfd),
           abfd->xvec->name);
  if (dump_archive_headers)
    print_arelt_descr(stdout, abfd, true);
  if (dump_file_header)
    dump_bfd_header(abfd);
  if (dump_private_headers)
    bfd_print_private_bfd_data(abfd, stdout);
  if (dump_private_options != NULL)
    non_fatal(_("option -P/--private not supported by this file"));
  if (!(dump_debugging_tags || suppress_bfd_header))
    putchar('\n');

  if (dump_symtab || dump_reloc_info || disassemble || dump_debugging
      || dump_dwarf_section_info)
    syms = slurp_symtab(abfd);

  if (dump_section_headers)
    dump_headers(abfd);

  if (dump_dynamic_symtab || dump_dynamic_reloc_info
      || (disassemble && bfd_get_dynamic_symtab_upper_bound(abfd) > 0))
    dynsyms = slurp_dynamic_symtab(abfd);

  if (disassemble)
  {
    synthcount = bfd_get_synthetic_symtab(abfd, symcount, syms, dynsymcount,
                                          dynsyms, &synthsyms);
    if (synthcount < 0)
      synthcount = 0;
  }

  if (dump_symtab)
    dump_symbols(abfd, false);
  if (dump_dynamic_symtab)
    dump_symbols(abfd, true);
  if (dump_dwarf_section_info)
    dump_dwarf(abfd);
  if (dump_stab_section_info)
    dump_stabs(abfd);
  if (dump_reloc_info && !disassemble)
    for (asection *s = abfd->sections; s; s = s->next)
      dump_relocs_in_section(abfd, s);
  if (dump_dynamic_reloc_info && !disassemble)
    dump_dynamic_relocs(abfd);
  if (dump_section_contents)
    for (asection *s = abfd->sections; s; s = s->next)
      dump_section(abfd, s);
  if (disassemble)
    disassemble_data(abfd);
  if (dump_debugging)
    dump_debugging_info(abfd);

  free(syms);
  syms = NULL;
  symcount = 0;
  free(dynsyms);
  dynsyms = NULL;
  dynsymcount = 0;
  free(synthsyms);
  synthsyms = NULL;
  synthcount = 0;
}

static void display_object_bfd(bfd *abfd)
{
  char **matching;
  if (bfd_check_format_matches(abfd, bfd_object, &matching))
  {
    dump_bfd(abfd);
    return;
  }
  if (bfd_get_error() == bfd_error_file_ambiguously_recognized)
  {
    bfd_nonfatal(bfd_get_filename(abfd));
    exit_status = 1;
    list_matching_formats(matching);
    free(matching);
    return;
  }
  if (bfd_get_error() != bfd_error_file_not_recognized)
  {
    bfd_nonfatal(bfd_get_filename(abfd));
    exit_status = 1;
    return;
  }
  if (bfd_check_format_matches(abfd, bfd_core, &matching))
  {
    dump_bfd(abfd);
    return;
  }
  bfd_nonfatal(bfd_get_filename(abfd));
  exit_status = 1;
  if (bfd_get_error() == bfd_error_file_ambiguously_recognized)
  {
    list_matching_formats(matching);
    free(matching);
  }
}

static void display_any_bfd(bfd *file, int level)
{
  if (!dump_section_contents)
    file->flags |= BFD_DECOMPRESS;

  if (bfd_check_format(file, bfd_archive))
  {
    if (level == 0)
      printf(_("In archive %s:\n"), bfd_get_filename(file));
    else
      printf(_("In nested archive %s:\n"), bfd_get_filename(file));
    bfd *arfile = NULL, *last_arfile = NULL;
    for (;;)
    {
      bfd_set_error(bfd_error_no_error);
      arfile = bfd_openr_next_archived_file(file, arfile);
      if (arfile == NULL)
      {
        if (bfd_get_error() != bfd_error_no_more_archived_files)
        {
          bfd_nonfatal(bfd_get_filename(file));
          exit_status = 1;
        }
        else if (archive_truncated_after(last_arfile))
          exit_status = 1;
        break;
      }
      if (archive_member_truncated(arfile))
      {
        exit_status = 1;
        bfd_close(arfile);
        break;
      }
      display_any_bfd(arfile, level + 1);
      if (last_arfile != NULL)
        bfd_close(last_arfile);
      last_arfile = arfile;
    }
    if (last_arfile != NULL)
      bfd_close(last_arfile);
  }
  else
    display_object_bfd(file);
}

static void display_file(const char *filename, const char *target)
{
  if (get_file_size(filename) < 1)
  {
    exit_status = 1;
    return;
  }
  bfd *file = bfd_openr(filename, target);
  if (file == NULL)
  {
    bfd_nonfatal(filename);
    exit_status = 1;
    return;
  }
  display_any_bfd(file, 0);
  bfd_close(file);
}

static unsigned long parse_count(const char *text)
{
  return strtoul(text, NULL, 0);
}

int main(int argc, char **argv)
{
  init_messages();
  init_program(&argc, &argv);
  bfd_plugin_set_program_name(program_name);
  init_object_library();

  const char *target = NULL;
  bool seenflag = false;
  int c;
  while ((c = getopt_long(argc, argv, "pP:ib:m:M:VvCdDlfFaHhrRtTxsSI:j:wE:zgeGW::",
                          long_options, (int *)0))
         != EOF)
  {
    switch (c)
    {
    case 0:
      break;
    case 'm':
      machine = optarg;
      break;
    case 'M':
      if (disassembler_options)
        disassembler_options = reconcat(disassembler_options,
                                        disassembler_options, ",", optarg,
                                        (const char *)NULL);
      else
        disassembler_options = xstrdup(optarg);
      break;
    case 'j':
      add_only(optarg);
      break;
    case 'F':
      display_file_offsets = true;
      break;
    case 'l':
      with_line_numbers = true;
      break;
    case 'b':
      target = optarg;
      break;
    case 'C':
      do_demangle = true;
      if (optarg != NULL)
        set_demangling_style(optarg);
      break;
    case 'w':
      wide_output = true;
      break;
    case OPTION_ADJUST_VMA:
      adjust_section_vma = parse_vma(optarg, "--adjust-vma");
      break;
    case OPTION_START_ADDRESS:
      start_address = parse_vma(optarg, "--start-address");
      if (stop_address != (bfd_vma)-1 && start_address >= stop_address)
        fatal(_("error: the start address should be before the end address"));
      break;
    case OPTION_STOP_ADDRESS:
      stop_address = parse_vma(optarg, "--stop-address");
      if (start_address != (bfd_vma)-1 && stop_address <= start_address)
        fatal(_("error: the stop address should be after the start address"));
      break;
    case OPTION_PREFIX:
      prefix = optarg;
      prefix_length = strlen(optarg);
      // Trailing "/" characters are dropped; a prefix made only of them
      // counts as "/".
      while (prefix_length > 0 && prefix[prefix_length - 1] == '/')
        prefix_length--;
      break;
    case OPTION_PREFIX_STRIP:
      prefix_strip = atoi(optarg);
      if (prefix_strip < 0)
        fatal(_("error: prefix strip must be non-negative"));
      break;
    case OPTION_INSN_WIDTH:
      insn_width = strtoul(optarg, NULL, 0);
      if (insn_width <= 0)
        fatal(_("error: instruction width must be positive"));
      break;
    case 'E':
      if (strcmp(optarg, "B") == 0)
        endian = BFD_ENDIAN_BIG;
      else if (strcmp(optarg, "L") == 0)
        endian = BFD_ENDIAN_LITTLE;
      else
      {
        bfd_nonfatal(_("unrecognized -E option"));
        exit_status = 1;
        usage(stderr, 1);
      }
      break;
    case OPTION_ENDIAN:
    {
      size_t len = strlen(optarg);
      if (len <= 3 && strncmp(optarg, "big", len) == 0)
        endian = BFD_ENDIAN_BIG;
      else if (len <= 6 && strncmp(optarg, "little", len) == 0)
        endian = BFD_ENDIAN_LITTLE;
      else
      {
        non_fatal(_("unrecognized --endian type `%s'"), optarg);
        exit_status = 1;
        usage(stderr, 1);
      }
      break;
    }
    case 'f':
      dump_file_header = true;
      seenflag = true;
      break;
    case 'i':
      formats_info = true;
      seenflag = true;
      break;
    case 'I':
      if (*optarg != '\0')
      {
        include_paths = static_cast<const char **>(xrealloc(
          include_paths, (include_path_count + 1) * sizeof(const char *)));
        include_paths[include_path_count++] = optarg;
      }
      break;
    case 'x':
      dump_private_headers = true;
      dump_symtab = true;
      dump_reloc_info = true;
      dump_file_header = true;
      dump_archive_headers = true;
      dump_section_headers = true;
      seenflag = true;
      break;
    case 'p':
      dump_private_headers = true;
      seenflag = true;
      break;
    case 'P':
      dump_private_options = optarg;
      seenflag = true;
      break;
    case 'a':
      dump_archive_headers = true;
      seenflag = true;
      break;
    case 'A':
      prefix_addresses = true;
      break;
    case 'c':
      file_start_context = true;
      break;
    case 'Y':
      dump_special_syms = true;
      break;
    case 'z':
      disassemble_zeroes = true;
      break;
    case 'd':
      disassemble = true;
      seenflag = true;
      break;
    case 'D':
      disassemble = disassemble_all = true;
      seenflag = true;
      break;
    case 'S':
      disassemble = with_source_code = true;
      seenflag = true;
      break;
    case 'g':
      dump_debugging = true;
      seenflag = true;
      break;
    case 'e':
      dump_debugging = dump_debugging_tags = do_demangle = true;
      seenflag = true;
      break;
    case 'W':
      dump_dwarf_section_info = true;
      seenflag = true;
      if (optarg)
        dwarf_select_sections_by_letters(optarg);
      else
        dwarf_select_sections_all();
      break;
    case OPTION_DWARF:
      dump_dwarf_section_info = true;
      seenflag = true;
      if (optarg)
        dwarf_select_sections_by_names(optarg);
      else
        dwarf_select_sections_all();
      break;
    case OPTION_DWARF_DEPTH:
      dwarf_cutoff_level = parse_count(optarg);
      break;
    case OPTION_DWARF_START:
      dwarf_start_die = parse_count(optarg);
      suppress_bfd_header = true;
      break;
    case OPTION_DWARF_CHECK:
      dwarf_check = 1;
      break;
    case 'G':
      dump_stab_section_info = true;
      seenflag = true;
      break;
    case 's':
      dump_section_contents = true;
      seenflag = true;
      break;
    case 'r':
      dump_reloc_info = true;
      seenflag = true;
      break;
    case 'R':
      dump_dynamic_reloc_info = true;
      seenflag = true;
      break;
    case 't':
      dump_symtab = true;
      seenflag = true;
      break;
    case 'T':
      dump_dynamic_symtab = true;
      seenflag = true;
      break;
    case 'h':
      dump_section_headers = true;
      seenflag = true;
      break;
    case 'v':
    case 'V':
      show_version = true;
      seenflag = true;
      break;
    case 'H':
      usage(stdout, 0);
    default:
      usage(stderr, 1);
    }
  }

  if (show_version)
    print_version("binview");
  if (!seenflag)
    usage(stderr, 2);

  if (formats_info)
    exit_status = display_info();
  else
  {
    if (optind == argc)
      display_file("a.out", target);
    else
      for (; optind < argc; optind++)
        display_file(argv[optind], target);
  }
  free_only_list();
  return exit_status;
}
