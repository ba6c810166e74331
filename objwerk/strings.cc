// strings: prints the runs of printable characters in files.
#define HAVE_DECL_BASENAME 1
#include "bucomm.h"

#include <libiberty.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <sys/stat.h>

namespace
{
  int string_min = 4;
  bool print_addresses;
  int address_radix = 8;
  bool print_filenames;
  bool datasection_only = true;
  const char *target;
  char encoding = 's';
  int encoding_bytes = 1;
  bool got_a_section;

  struct filename_and_size_t
  {
    const char *filename;
    bfd_size_type filesize;
  };

  [[noreturn]] void usage(FILE *stream, int status)
  {
    fprintf(stream, _("Usage: %s [option(s)] [file(s)]\n"), program_name);
    fprintf(stream, _(" Display printable strings in [file(s)] (stdin by default)\n"));
    fprintf(stream, _(" The options are:\n\
  -a - --all                Scan the entire file, not just the data section\n\
  -f --print-file-name      Print the name of the file before each string\n\
  -n --bytes=[number]       Locate & print any NUL-terminated sequence of at\n\
  -<number>                   least [number] characters (default 4).\n\
  -t --radix={o,d,x}        Print the location of the string in base 8, 10 or 16\n\
  -o                        An alias for --radix=o\n\
  -T --target=<BFDNAME>     Specify the binary file format\n\
  -e --encoding={s,S,b,l,B,L} Select character size and endianness:\n\
                            s = 7-bit, S = 8-bit, {b,l} = 16-bit, {B,L} = 32-bit\n\
  @<file>                   Read options from <file>\n\
  -h --help                 Display this information\n\
  -v -V --version           Print the program's version number\n"));
    list_supported_targets(program_name, stream);
    if (status == 0)
      fprintf(stream, _("Report bugs to %s\n"), report_bugs_to);
    exit(status);
  }

  int integer_arg(const char *s)
  {
    char *end;
    long value = strtol(s, &end, 0);
    if (*end != '\0' || end == s)
      fatal(_("invalid integer argument %s"), s);
    if (value > 0x7fffffff)
      value = 0x7fffffff;
    if (value < -0x7fffffff)
      value = -0x7fffffff;
    return (int)value;
  }

  // The next character unit, or EOF.
  inline long get_char(FILE *stream, file_ptr *address, bfd_size_type *magiccount,
                       const char **magic)
  {
    long r = 0;
    for (int i = 0; i < encoding_bytes; i++)
    {
      int c;
      if (*magiccount)
      {
        (*magiccount)--;
        c = (unsigned char)*(*magic)++;
      }
      else
      {
        if (stream == NULL)
          return EOF;
        c = getc_unlocked(stream);
        if (c == EOF)
          return EOF;
      }
      (*address)++;
      r = (r << 8) | (c & 0xff);
    }
    switch (encoding)
    {
    case 'l':
      r = ((r & 0xff) << 8) | ((r & 0xff00) >> 8);
      break;
    case 'L':
      r = ((r & 0xff) << 24) | ((r & 0xff00) << 8) | ((r & 0xff0000) >> 8)
          | ((r & 0xff000000) >> 24);
      break;
    }
    return r;
  }

  inline bool string_isgraphic(long c)
  {
    return c >= 0 && c <= 255
           && (c == '\t' || (c >= ' ' && c <= '~')
               || (encoding == 'S' && c > 127));
  }

  void print_strings(const char *filename, FILE *stream, file_ptr address,
                     bfd_size_type magiccount, const char *magic)
  {
    char *buf = (char *)xmalloc(string_min + 1);
    for (;;)
    {
      file_ptr start = address;
      long c;
      int i;
      for (i = 0; i < string_min; i++)
      {
        c = get_char(stream, &address, &magiccount, &magic);
        if (c == EOF)
        {
          free(buf);
          return;
        }
        if (!string_isgraphic(c))
          break;
        buf[i] = c;
      }
      if (i < string_min)
        continue;

      if (print_filenames)
        printf("%s: ", filename);
      if (print_addresses)
        switch (address_radix)
        {
        case 8:
          printf("%7lo ", (unsigned long)start);
          break;
        case 10:
          printf("%7ld ", (long)start);
          break;
        case 16:
          printf("%7lx ", (unsigned long)start);
          break;
        }
      buf[i] = '\0';
      fputs(buf, stdout);
      for (;;)
      {
        c = get_char(stream, &address, &magiccount, &magic);
        if (c == EOF || !string_isgraphic(c))
          break;
        putchar_unlocked(c);
      }
      putchar_unlocked('\n');
    }
  }

  void strings_a_section(bfd *abfd, asection *sect, filename_and_size_t *fas)
  {
    flagword flags = bfd_section_flags(sect);
    const flagword wanted = SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS;
    if ((flags & wanted) != wanted)
      return;
    bfd_size_type sectsize = bfd_section_size(sect);
    if (sectsize == 0)
      return;
    if (fas->filesize == 0)
    {
      struct stat st;
      if (bfd_stat(abfd, &st) != 0)
        return;
      fas->filesize = st.st_size;
    }
    if (sectsize >= fas->filesize)
      return;
    char *mem = (char *)xmalloc(sectsize);
    if (bfd_get_section_contents(abfd, sect, mem, 0, sectsize))
    {
      got_a_section = true;
      print_strings(fas->filename, NULL, sect->filepos, sectsize, mem);
    }
    free(mem);
  }

  bool strings_object_file(const char *file)
  {
    bfd *abfd = bfd_openr(file, target);
    if (abfd == NULL)
      return false;
    if (!bfd_check_format(abfd, bfd_object))
    {
      bfd_close(abfd);
      return false;
    }
    got_a_section = false;
    filename_and_size_t fas = {file, 0};
    for (asection *s = abfd->sections; s != NULL; s = s->next)
      strings_a_section(abfd, s, &fas);
    if (!bfd_close(abfd))
    {
      bfd_nonfatal(file);
      return false;
    }
    return got_a_section;
  }

  bool strings_file(const char *file)
  {
    struct stat st;
    if (stat_or_report(file, &st) < 0)
      return false;
    // A directory reads as nothing at all; devices and pipes are scanned.
    if (S_ISDIR(st.st_mode))
    {
      non_fatal(_("Warning: '%s' is not an ordinary file"), file);
      return false;
    }
    if (!datasection_only || !strings_object_file(file))
    {
      FILE *stream = fopen(file, "rb");
      if (stream == NULL)
      {
        fprintf(stderr, "%s: ", program_name);
        perror(file);
        return false;
      }
      print_strings(file, stream, 0, 0, NULL);
      if (fclose(stream) == EOF)
      {
        fprintf(stderr, "%s: ", program_name);
        perror(file);
        return false;
      }
    }
    return true;
  }

  const struct option long_options[] = {
    {"all", no_argument, NULL, 'a'},
    {"print-file-name", no_argument, NULL, 'f'},
    {"bytes", required_argument, NULL, 'n'},
    {"radix", required_argument, NULL, 't'},
    {"encoding", required_argument, NULL, 'e'},
    {"target", required_argument, NULL, 'T'},
    {"help", no_argument, NULL, 'h'},
    {"version", no_argument, NULL, 'v'},
    {NULL, 0, NULL, 0},
  };
}

int main(int argc, char **argv)
{
  setlocale(LC_ALL, "");
  init_messages();
  init_program(&argc, &argv);

  int numeric_opt = 0;
  int c;
  while ((c = getopt_long(argc, argv, "afhHn:ot:e:T:Vv0123456789",
                          long_options, (int *)0))
         != EOF)
  {
    switch (c)
    {
    case 'a':
      datasection_only = false;
      break;
    case 'f':
      print_filenames = true;
      break;
    case 'H':
    case 'h':
      usage(stdout, 0);
    case 'n':
      string_min = integer_arg(optarg);
      break;
    case 'o':
      print_addresses = true;
      address_radix = 8;
      break;
    case 't':
      print_addresses = true;
      if (optarg[1] != '\0')
        usage(stderr, 1);
      switch (optarg[0])
      {
      case 'o':
        address_radix = 8;
        break;
      case 'd':
        address_radix = 10;
        break;
      case 'x':
        address_radix = 16;
        break;
      default:
        usage(stderr, 1);
      }
      break;
    case 'T':
      target = optarg;
      break;
    case 'e':
      if (optarg[1] != '\0')
        usage(stderr, 1);
      encoding = optarg[0];
      break;
    case 'V':
    case 'v':
      print_version("strings");
    case '?':
      usage(stderr, 1);
    default:
      // A digit: the last word of digits is the minimum length.
      numeric_opt = optind;
      break;
    }
  }

  if (numeric_opt != 0)
    string_min = integer_arg(argv[numeric_opt - 1] + 1);
  if (string_min <= 0)
    fatal(_("invalid minimum string length %d"), string_min);

  switch (encoding)
  {
  case 'S':
  case 's':
    encoding_bytes = 1;
    break;
  case 'b':
  case 'l':
    encoding_bytes = 2;
    break;
  case 'B':
  case 'L':
    encoding_bytes = 4;
    break;
  default:
    usage(stderr, 1);
  }

  init_object_library();

  if (optind >= argc)
  {
    datasection_only = false;
    print_strings("{standard input}", stdin, 0, 0, NULL);
    return 0;
  }

  bool files_given = false;
  int exit_status = 0;
  for (; optind < argc; ++optind)
  {
    if (strcmp(argv[optind], "-") == 0)
      datasection_only = false;
    else
    {
      files_given = true;
      exit_status |= !strings_file(argv[optind]);
    }
  }
  if (!files_given)
    usage(stderr, 1);
  return exit_status;
}
