// size: prints the section sizes of object files, archive members and
// core files in the Berkeley or the System V layout.
#define HAVE_DECL_BASENAME 1
#include "bucomm.h"
#include "elf-sizes.h"

#include <libiberty.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <getopt.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
  enum radix_t { decimal, octal, hex };

  int berkeley_format = 1;
  radix_t radix = decimal;
  int show_totals;
  int show_common;
  int show_version;
  int show_help;
  const char *target;
  int return_code;

  bfd_size_type textsize, datasize, bsssize;
  bfd_size_type total_textsize, total_datasize, total_bsssize;
  bfd_size_type common_size;

  int svi_namelen, svi_vmalen, svi_sizelen;
  bfd_vma svi_maxvma;
  bfd_size_type svi_total;

  [[noreturn]] void usage(FILE *stream, int status)
  {
    fprintf(stream, _("Usage: %s [option(s)] [file(s)]\n"), program_name);
    fprintf(stream, _(" Displays the sizes of sections inside binary files\n"));
    fprintf(stream, _(" If no input file(s) are specified, a.out is assumed\n"));
    fprintf(stream, _(" The options are:\n\
  -A|-B     --format={sysv|berkeley}  Select output style (default is %s)\n\
  -o|-d|-x  --radix={8|10|16}         Display numbers in octal, decimal or hex\n\
  -t        --totals                  Display the total sizes (Berkeley only)\n\
            --common                  Display total size for *COM* syms\n\
            --target=<bfdname>        Set the binary file format\n\
            @<file>                   Read options from <file>\n\
  -h        --help                    Display this information\n\
  -v        --version                 Display the program's version\n\
\n"),
            "berkeley");
    list_supported_targets(program_name, stream);
    if (status == 0)
      fprintf(stream, _("Report bugs to %s\n"), report_bugs_to);
    exit(status);
  }

  // ---------------------------------------------------------------- numbers

  int format_number(char *buffer, size_t size, bfd_size_type num)
  {
    const char *fmt =
      radix == decimal ? "%lu" : radix == octal ? "0%lo" : "0x%lx";
    return snprintf(buffer, size, fmt, (unsigned long)num);
  }

  int size_number(bfd_size_type num)
  {
    char buffer[40];
    return format_number(buffer, sizeof buffer, num);
  }

  void rprint_number(int width, bfd_size_type num)
  {
    char buffer[40];
    format_number(buffer, sizeof buffer, num);
    printf("%*s", width, buffer);
  }

  // ----------------------------------------------------------------- layouts

  void calculate_common_size(bfd *abfd)
  {
    common_size = 0;
    flagword flags = bfd_get_file_flags(abfd);
    if ((flags & HAS_SYMS) == 0 || (flags & (EXEC_P | DYNAMIC)) != 0)
      return;
    long storage = bfd_get_symtab_upper_bound(abfd);
    if (storage < 0)
      bfd_fatal(bfd_get_filename(abfd));
    asymbol **syms = (asymbol **)xmalloc(storage ? storage : sizeof(asymbol *));
    long count = bfd_canonicalize_symtab(abfd, syms);
    if (count < 0)
      bfd_fatal(bfd_get_filename(abfd));
    for (long i = 0; i < count; i++)
      if (bfd_is_com_section(syms[i]->section)
          && (syms[i]->flags & BSF_SECTION_SYM) == 0)
        common_size += syms[i]->value;
    free(syms);
  }

  void print_sum_line(bfd_size_type text, bfd_size_type data,
                      bfd_size_type bss)
  {
    bfd_size_type total = text + data + bss;
    rprint_number(7, text);
    putchar('\t');
    rprint_number(7, data);
    putchar('\t');
    rprint_number(7, bss);
    printf(radix == octal ? "\t%7lo\t%7lx\t" : "\t%7lu\t%7lx\t",
           (unsigned long)total, (unsigned long)total);
  }

  // The Berkeley line of an object named `name`, a member of the archive
  // `archive` when that is not null.
  void berkeley_line(const char *name, const char *archive)
  {
    static int files_seen = 0;
    if (files_seen++ == 0)
      puts(radix == octal ? "   text\t   data\t    bss\t    oct\t    hex\tfilename"
                          : "   text\t   data\t    bss\t    dec\t    hex\tfilename");
    if (show_totals)
    {
      total_textsize += textsize;
      total_datasize += datasize;
      total_bsssize += bsssize;
    }
    print_sum_line(textsize, datasize, bsssize);
    fputs(name, stdout);
    if (archive)
      printf(" (ex %s)", archive);
  }

  void berkeley_line(bfd *abfd)
  {
    berkeley_line(bfd_get_filename(abfd),
                  abfd->my_archive ? bfd_get_filename(abfd->my_archive) : NULL);
  }

  alloc_sizes berkeley_sums(bfd *abfd)
  {
    alloc_sizes sums;
    for (asection *sec = abfd->sections; sec != NULL; sec = sec->next)
    {
      flagword flags = bfd_section_flags(sec);
      if ((flags & SEC_ALLOC) == 0)
        continue;
      bfd_size_type size = bfd_section_size(sec);
      if ((flags & (SEC_CODE | SEC_READONLY)) != 0)
        sums.text += size;
      else if ((flags & SEC_HAS_CONTENTS) != 0)
        sums.data += size;
      else
        sums.bss += size;
    }
    return sums;
  }

  void print_berkeley_format(bfd *abfd)
  {
    alloc_sizes sums = berkeley_sums(abfd);
    textsize = sums.text;
    datasize = sums.data;
    bsssize = sums.bss + common_size;
    berkeley_line(abfd);
  }

  bool sysv_counts(asection *sec)
  {
    return !bfd_is_abs_section(sec) && !bfd_is_com_section(sec)
           && !bfd_is_und_section(sec);
  }

  void print_sysv_format(bfd *file)
  {
    svi_total = 0;
    svi_maxvma = 0;
    svi_namelen = 0;
    for (asection *sec = file->sections; sec != NULL; sec = sec->next)
    {
      if (!sysv_counts(sec))
        continue;
      int namelen = strlen(bfd_section_name(sec));
      if (namelen > svi_namelen)
        svi_namelen = namelen;
      svi_total += bfd_section_size(sec);
      if (bfd_section_vma(sec) > svi_maxvma)
        svi_maxvma = bfd_section_vma(sec);
    }
    if (show_common)
    {
      if (svi_namelen < (int)strlen("*COM*"))
        svi_namelen = strlen("*COM*");
      svi_total += common_size;
    }
    svi_vmalen = size_number(svi_maxvma);
    if ((size_t)svi_vmalen < sizeof("addr") - 1)
      svi_vmalen = sizeof("addr") - 1;
    svi_sizelen = size_number(svi_total);
    if ((size_t)svi_sizelen < sizeof("size") - 1)
      svi_sizelen = sizeof("size") - 1;

    printf("%s  ", bfd_get_filename(file));
    if (file->my_archive)
      printf(" (ex %s)", bfd_get_filename(file->my_archive));
    printf(":\n%-*s   %*s   %*s\n", svi_namelen, "section", svi_sizelen,
           "size", svi_vmalen, "addr");

    for (asection *sec = file->sections; sec != NULL; sec = sec->next)
    {
      if (!sysv_counts(sec))
        continue;
      printf("%-*s   ", svi_namelen, bfd_section_name(sec));
      rprint_number(svi_sizelen, bfd_section_size(sec));
      printf("   ");
      rprint_number(svi_vmalen, bfd_section_vma(sec));
      printf("\n");
    }
    if (show_common)
    {
      printf("%-*s   ", svi_namelen, "*COM*");
      rprint_number(svi_sizelen, common_size);
      printf("   ");
      rprint_number(svi_vmalen, 0);
      printf("\n");
    }
    printf("%-*s   ", svi_namelen, "Total");
    rprint_number(svi_sizelen, svi_total);
    printf("\n\n");
  }

  void print_sizes(bfd *file)
  {
    if (show_common)
      calculate_common_size(file);
    else
      common_size = 0;
    if (berkeley_format)
      print_berkeley_format(file);
    else
      print_sysv_format(file);
  }

  // ---------------------------------------------------------------- operands

  void display_bfd(bfd *abfd)
  {
    char **matching;

    if (bfd_check_format(abfd, bfd_archive))
      return;

    if (bfd_check_format_matches(abfd, bfd_object, &matching))
    {
      print_sizes(abfd);
      printf("\n");
      return;
    }
    if (bfd_get_error() == bfd_error_file_ambiguously_recognized)
    {
      bfd_nonfatal(bfd_get_filename(abfd));
      list_matching_formats(matching);
      free(matching);
      return_code = 3;
      return;
    }

    if (bfd_check_format_matches(abfd, bfd_core, &matching))
    {
      print_sizes(abfd);
      fputs(" (core file", stdout);
      const char *core_cmd = bfd_core_file_failing_command(abfd);
      if (core_cmd)
        printf(" invoked as %s", core_cmd);
      puts(")\n");
      return;
    }

    bfd_nonfatal(bfd_get_filename(abfd));
    if (bfd_get_error() == bfd_error_file_ambiguously_recognized)
    {
      list_matching_formats(matching);
      free(matching);
    }
    return_code = 3;
  }

  // Members of an archive sized from their ELF section headers, read
  // through a descriptor of our own, in place of opening each as an object
  // through the library. This is only for the Berkeley layout without
  // --common or --target, and for each kind of object (by the header
  // fields that choose a target) only once the library has sized its first
  // member the same way.
  bool read_fully(int fd, uint64_t at, size_t len, void *buf)
  {
    size_t done = 0;
    while (done < len)
    {
      ssize_t n = pread(fd, (char *)buf + done, len - done, at + done);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        return false;
      done += n;
    }
    return true;
  }

  struct header_sizer
  {
    int fd = -1;
    ufile_ptr origin = 0;
    elf_sizes_scratch scratch;
    // Kinds whose first member the library sized as we did (true) or not.
    std::map<elf_kind, bool> kinds;

    static bool read(void *context, uint64_t offset, size_t len, void *buf)
    {
      header_sizer *h = (header_sizer *)context;
      return read_fully(h->fd, h->origin + offset, len, buf);
    }
  } sizer;

  bool fast_sizes_allowed()
  {
    return berkeley_format && !show_common && target == NULL;
  }

  bool header_sizes(bfd *member, alloc_sizes *sums, elf_kind *kind)
  {
    struct stat st;
    if (sizer.fd < 0 || bfd_stat_arch_elt(member, &st) != 0 || st.st_size < 0)
      return false;
    sizer.origin = member->origin;
    return elf_alloc_sizes(header_sizer::read, &sizer, st.st_size,
                           &sizer.scratch, sums, kind);
  }

  // Sizes one member; false when the library must.
  bool display_member(bfd *member)
  {
    alloc_sizes sums;
    elf_kind kind;
    if (!header_sizes(member, &sums, &kind))
      return false;
    auto known = sizer.kinds.find(kind);
    if (known == sizer.kinds.end())
    {
      // The library sizes the first of its kind, and tells whether ours agree.
      int before = return_code;
      return_code = 0;
      display_bfd(member);
      bool agree = return_code == 0 && member->format == bfd_object
                   && berkeley_sums(member) == sums;
      sizer.kinds[kind] = agree;
      if (return_code == 0)
        return_code = before;
      return true;
    }
    if (!known->second)
      return false;
    textsize = sums.text;
    datasize = sums.data;
    bsssize = sums.bss;
    berkeley_line(member);
    printf("\n");
    return true;
  }

  void display_archive(bfd *file)
  {
    bfd *arfile = NULL;
    bfd *last_arfile = NULL;
    sizer.fd = -1;
    if (fast_sizes_allowed() && !bfd_is_thin_archive(file))
      sizer.fd = open(bfd_get_filename(file), O_RDONLY | O_CLOEXEC);
    for (;;)
    {
      bfd_set_error(bfd_error_no_error);
      arfile = bfd_openr_next_archived_file(file, arfile);
      if (arfile == NULL)
      {
        if (bfd_get_error() != bfd_error_no_more_archived_files)
        {
          bfd_nonfatal(bfd_get_filename(file));
          return_code = 2;
        }
        else if (archive_truncated_after(last_arfile))
          return_code = 2;
        break;
      }
      if (archive_member_truncated(arfile))
      {
        return_code = 2;
        bfd_close(arfile);
        break;
      }
      if (!display_member(arfile))
        display_bfd(arfile);
      if (last_arfile != NULL)
      {
        bfd_close(last_arfile);
        // A broken archive can lead back to the same member: stop there.
        if (arfile == last_arfile)
        {
          last_arfile = NULL;
          break;
        }
      }
      last_arfile = arfile;
    }
    if (last_arfile != NULL)
      bfd_close(last_arfile);
    if (sizer.fd >= 0)
      close(sizer.fd);
    sizer.fd = -1;
  }

  // An archive all of whose members are sized from their headers, printed
  // without opening it through the library; false (nothing printed) when
  // any member needs the library.
  bool display_sized_archive(const char *filename)
  {
    // Members are sized from their headers only for kinds the library
    // has sized before.
    if (!fast_sizes_allowed() || sizer.kinds.empty())
      return false;
    int fd = open(filename, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      return false;
    struct stat st;
    std::vector<archive_entry> entries;
    std::vector<alloc_sizes> sums;
    sizer.fd = fd;
    sizer.origin = 0;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode)
              && read_archive_entries(header_sizer::read, &sizer, st.st_size,
                                      &entries);
    for (size_t i = 0; ok && i < entries.size(); i++)
    {
      alloc_sizes member;
      elf_kind kind;
      sizer.origin = entries[i].origin;
      auto known = sizer.kinds.end();
      ok = elf_alloc_sizes(header_sizer::read, &sizer, entries[i].size,
                           &sizer.scratch, &member, &kind)
           && (known = sizer.kinds.find(kind)) != sizer.kinds.end()
           && known->second;
      sums.push_back(member);
    }
    sizer.fd = -1;
    close(fd);
    if (!ok)
      return false;
    for (size_t i = 0; i < entries.size(); i++)
    {
      textsize = sums[i].text;
      datasize = sums[i].data;
      bsssize = sums[i].bss;
      berkeley_line(entries[i].name.c_str(), filename);
      printf("\n");
    }
    return true;
  }

  void display_file(const char *filename)
  {
    if (get_file_size(filename) < 1)
    {
      return_code = 1;
      return;
    }
    if (display_sized_archive(filename))
      return;
    bfd *file = bfd_openr(filename, target);
    if (file == NULL)
    {
      bfd_nonfatal(filename);
      return_code = 1;
      return;
    }
    if (bfd_check_format(file, bfd_archive))
      display_archive(file);
    else
      display_bfd(file);
    if (!bfd_close(file))
    {
      bfd_nonfatal(filename);
      return_code = 1;
    }
  }

  const struct option long_options[] = {
    {"common", no_argument, &show_common, 1},
    {"format", required_argument, 0, 200},
    {"radix", required_argument, 0, 201},
    {"target", required_argument, 0, 202},
    {"totals", no_argument, &show_totals, 1},
    {"version", no_argument, &show_version, 1},
    {"help", no_argument, &show_help, 1},
    {0, no_argument, 0, 0},
  };
}

int main(int argc, char **argv)
{
  init_messages();
  init_program(&argc, &argv);
  init_object_library();

  int c;
  while ((c = getopt_long(argc, argv, "ABHhVvdfotx", long_options, (int *)0))
         != EOF)
  {
    switch (c)
    {
    case 200:
      switch (*optarg)
      {
      case 'B':
      case 'b':
        berkeley_format = 1;
        break;
      case 'S':
      case 's':
        berkeley_format = 0;
        break;
      default:
        non_fatal(_("invalid argument to --format: %s"), optarg);
        usage(stderr, 1);
      }
      break;
    case 202:
      target = optarg;
      break;
    case 201:
    {
      char *end;
      long r = strtol(optarg, &end, 10);
      if (*end == '\0' && r == 10)
        radix = decimal;
      else if (*end == '\0' && r == 8)
        radix = octal;
      else if (*end == '\0' && r == 16)
        radix = hex;
      else
      {
        non_fatal(_("Invalid radix: %s\n"), optarg);
        usage(stderr, 1);
      }
      break;
    }
    case 'A':
      berkeley_format = 0;
      break;
    case 'B':
      berkeley_format = 1;
      break;
    case 'v':
    case 'V':
      show_version = 1;
      break;
    case 'd':
      radix = decimal;
      break;
    case 'x':
      radix = hex;
      break;
    case 'o':
      radix = octal;
      break;
    case 't':
      show_totals = 1;
      break;
    case 'f':
      break;
    case 0:
      break;
    case 'h':
    case 'H':
    default:
      usage(stderr, 1);
    }
  }

  if (show_version)
    print_version("size");
  if (show_help)
    usage(stdout, 0);

  if (optind == argc)
    display_file("a.out");
  else
    for (; optind < argc; optind++)
      display_file(argv[optind]);

  if (show_totals && berkeley_format)
  {
    print_sum_line(total_textsize, total_datasize, total_bsssize);
    fputs("(TOTALS)\n", stdout);
  }
  return return_code;
}
