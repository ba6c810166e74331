// pc2src: translates addresses of an object or executable into source
// file names and line numbers.
#define HAVE_DECL_BASENAME 1
#include "bucomm.h"

#include <demangle.h>
#include <libiberty.h>

#include <cstdlib>
#include <cstring>
#include <getopt.h>

namespace
{
  int with_addresses;
  int with_functions;
  int unwind_inlines;
  int pretty_print;
  int base_names;
  int do_demangle;

  asymbol **syms;
  bfd_vma pc;
  bool found;
  const char *filename;
  const char *functionname;
  unsigned int line;
  unsigned int discriminator;

  char **addr;
  int naddr;

  [[noreturn]] void usage(FILE *stream, int status)
  {
    fprintf(stream, _("Usage: %s [option(s)] [addr(s)]\n"), program_name);
    fprintf(stream, _(" Convert addresses into line number/file name pairs.\n"));
    fprintf(stream, _(" If no addresses are specified on the command line, they will be read from stdin\n"));
    fprintf(stream, _(" The options are:\n\
  @<file>                Read options from <file>\n\
  -a --addresses         Show addresses\n\
  -b --target=<bfdname>  Set the binary file format\n\
  -e --exe=<executable>  Set the input file name (default is a.out)\n\
  -i --inlines           Unwind inlined functions\n\
  -j --section=<name>    Read section-relative offsets instead of addresses\n\
  -p --pretty-print      Make the output easier to read for humans\n\
  -s --basenames         Strip directory names\n\
  -f --functions         Show function names\n\
  -C --demangle[=style]  Demangle function names\n\
  -h --help              Display this information\n\
  -v --version           Display the program's version\n\
\n"));
    list_supported_targets(program_name, stream);
    if (status == 0)
      fprintf(stream, _("Report bugs to %s\n"), report_bugs_to);
    exit(status);
  }

  void slurp_symtab(bfd *abfd)
  {
    if ((bfd_get_file_flags(abfd) & HAS_SYMS) == 0)
      return;

    bool dynamic = false;
    long storage = bfd_get_symtab_upper_bound(abfd);
    if (storage == 0)
    {
      storage = bfd_get_dynamic_symtab_upper_bound(abfd);
      dynamic = true;
    }
    if (storage < 0)
      bfd_fatal(bfd_get_filename(abfd));

    syms = (asymbol **)xmalloc(storage ? storage : sizeof(asymbol *));
    long symcount = dynamic ? bfd_canonicalize_dynamic_symtab(abfd, syms)
                            : bfd_canonicalize_symtab(abfd, syms);
    if (symcount < 0)
      bfd_fatal(bfd_get_filename(abfd));

    // An empty static table: use the dynamic one when there is one.
    if (symcount == 0 && !dynamic
        && (storage = bfd_get_dynamic_symtab_upper_bound(abfd)) > 0)
    {
      free(syms);
      syms = (asymbol **)xmalloc(storage);
      symcount = bfd_canonicalize_dynamic_symtab(abfd, syms);
      if (symcount < 0)
        bfd_fatal(bfd_get_filename(abfd));
    }
  }

  void find_address_in_section(bfd *abfd, asection *section, void *)
  {
    if (found)
      return;
    if ((bfd_section_flags(section) & SEC_ALLOC) == 0)
      return;
    bfd_vma vma = bfd_section_vma(section);
    if (pc < vma)
      return;
    bfd_size_type size = bfd_section_size(section);
    if (pc >= vma + size)
      return;
    found = bfd_find_nearest_line_discriminator(abfd, section, syms, pc - vma,
                                                &filename, &functionname,
                                                &line, &discriminator);
  }

  void find_offset_in_section(bfd *abfd, asection *section)
  {
    if (found)
      return;
    if ((bfd_section_flags(section) & SEC_ALLOC) == 0)
      return;
    if (pc >= bfd_section_size(section))
      return;
    found = bfd_find_nearest_line_discriminator(abfd, section, syms, pc,
                                                &filename, &functionname,
                                                &line, &discriminator);
  }

  void translate_addresses(bfd *abfd, asection *section)
  {
    bool read_stdin = naddr == 0;
    for (;;)
    {
      if (read_stdin)
      {
        char addr_hex[100];
        if (fgets(addr_hex, sizeof addr_hex, stdin) == NULL)
          break;
        pc = bfd_scan_vma(addr_hex, NULL, 16);
      }
      else
      {
        if (naddr <= 0)
          break;
        --naddr;
        pc = bfd_scan_vma(*addr++, NULL, 16);
      }

      if (bfd_get_flavour(abfd) == bfd_target_elf_flavour)
      {
        unsigned int bits = bfd_arch_bits_per_address(abfd);
        if (bits > 0 && bits < 64)
        {
          bfd_vma sign = (bfd_vma)1 << (bits - 1);
          pc &= (sign << 1) - 1;
          if (bfd_get_sign_extend_vma(abfd) == 1)
            pc = (pc ^ sign) - sign;
        }
      }

      if (with_addresses)
      {
        printf("0x");
        bfd_printf_vma(abfd, pc);
        if (pretty_print)
          printf(": ");
        else
          printf("\n");
      }

      found = false;
      discriminator = 0;
      if (section)
        find_offset_in_section(abfd, section);
      else
        bfd_map_over_sections(abfd, find_address_in_section, NULL);

      if (!found)
      {
        if (with_functions)
        {
          if (pretty_print)
            printf("?? ");
          else
            printf("??\n");
        }
        printf("??:0\n");
      }
      else
      {
        for (;;)
        {
          if (with_functions)
          {
            const char *name = functionname;
            char *alloc = NULL;
            if (name == NULL || *name == '\0')
              name = "??";
            else if (do_demangle)
            {
              alloc = bfd_demangle(abfd, name, DMGL_ANSI | DMGL_PARAMS);
              if (alloc != NULL)
                name = alloc;
            }
            printf("%s", name);
            if (pretty_print)
              printf(_(" at "));
            else
              printf("\n");
            free(alloc);
          }

          if (base_names && filename != NULL)
          {
            const char *h = strrchr(filename, '/');
            if (h != NULL)
              filename = h + 1;
          }
          printf("%s:", filename ? filename : "??");
          if (line != 0)
          {
            if (discriminator != 0)
              printf("%u (discriminator %u)\n", line, discriminator);
            else
              printf("%u\n", line);
          }
          else
            printf("?\n");

          if (!unwind_inlines)
            break;
          if (!bfd_find_inliner_info(abfd, &filename, &functionname, &line))
            break;
          discriminator = 0;
          if (pretty_print)
            printf(_(" (inlined by) "));
        }
      }
      flush_standard_output();
    }
  }

  int process_file(const char *file_name, const char *section_name,
                   const char *target)
  {
    if (get_file_size(file_name) < 1)
      return 1;

    bfd *abfd = bfd_openr(file_name, target);
    if (abfd == NULL)
      bfd_fatal(file_name);
    abfd->flags |= BFD_DECOMPRESS;

    if (bfd_check_format(abfd, bfd_archive))
      fatal(_("%s: cannot get addresses from archive"), file_name);

    char **matching;
    if (!bfd_check_format_matches(abfd, bfd_object, &matching))
    {
      bfd_nonfatal(bfd_get_filename(abfd));
      if (bfd_get_error() == bfd_error_file_ambiguously_recognized)
      {
        list_matching_formats(matching);
        free(matching);
      }
      xexit(1);
    }

    asection *section = NULL;
    if (section_name != NULL)
    {
      section = bfd_get_section_by_name(abfd, section_name);
      if (section == NULL)
        fatal(_("%s: cannot find section %s"), file_name, section_name);
    }

    slurp_symtab(abfd);
    translate_addresses(abfd, section);

    free(syms);
    syms = NULL;
    bfd_close(abfd);
    return 0;
  }

  const struct option long_options[] = {
    {"addresses", no_argument, NULL, 'a'},
    {"basenames", no_argument, NULL, 's'},
    {"demangle", optional_argument, NULL, 'C'},
    {"exe", required_argument, NULL, 'e'},
    {"functions", no_argument, NULL, 'f'},
    {"inlines", no_argument, NULL, 'i'},
    {"pretty-print", no_argument, NULL, 'p'},
    {"section", required_argument, NULL, 'j'},
    {"target", required_argument, NULL, 'b'},
    {"help", no_argument, NULL, 'H'},
    {"version", no_argument, NULL, 'V'},
    {0, no_argument, 0, 0},
  };
}

int main(int argc, char **argv)
{
  init_messages();
  init_program(&argc, &argv);
  init_object_library();

  const char *file_name = NULL;
  const char *section_name = NULL;
  const char *target = NULL;
  int c;
  while ((c = getopt_long(argc, argv, "ab:Ce:sfHhij:pVv", long_options,
                          (int *)0))
         != EOF)
  {
    switch (c)
    {
    case 0:
      break;
    case 'a':
      with_addresses = 1;
      break;
    case 'b':
      target = optarg;
      break;
    case 'C':
      do_demangle = 1;
      if (optarg != NULL)
        set_demangling_style(optarg);
      break;
    case 'e':
      file_name = optarg;
      break;
    case 's':
      base_names = 1;
      break;
    case 'f':
      with_functions = 1;
      break;
    case 'p':
      pretty_print = 1;
      break;
    case 'v':
    case 'V':
      print_version("pc2src");
    case 'h':
    case 'H':
      usage(stdout, 0);
    case 'i':
      unwind_inlines = 1;
      break;
    case 'j':
      section_name = optarg;
      break;
    default:
      usage(stderr, 1);
    }
  }

  if (file_name == NULL)
    file_name = "a.out";
  addr = argv + optind;
  naddr = argc - optind;
  return process_file(file_name, section_name, target);
}
