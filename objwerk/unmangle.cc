// unmangle: demangles symbol names given as arguments, or every mangled
// token of its standard input.
#define HAVE_DECL_BASENAME 1
#include "bucomm.h"

#include <demangle.h>
#include <libiberty.h>
#include <safe-ctype.h>

#include <cstdlib>
#include <cstring>
#include <getopt.h>

namespace
{
  int flags = DMGL_PARAMS | DMGL_ANSI | DMGL_VERBOSE;
  bool strip_underscore = false;

  const int mbuffer_size = 32767;

  void demangle_it(const char *mangled_name)
  {
    int skip_first = 0;
    if (mangled_name[0] == '.' || mangled_name[0] == '$')
      ++skip_first;
    if (strip_underscore && mangled_name[skip_first] == '_')
      ++skip_first;

    char *result = cplus_demangle(mangled_name + skip_first, flags);
    if (result == NULL)
      printf("%s", mangled_name);
    else
    {
      if (mangled_name[0] == '.')
        putchar('.');
      printf("%s", result);
      free(result);
    }
  }

  [[noreturn]] void usage(FILE *stream, int status)
  {
    fprintf(stream, "Usage: %s [options] [mangled names]\n", program_name);
    fprintf(stream, "Options are:\n\
  [-_|--strip-underscore]     Ignore first leading underscore%s\n",
            "");
    fprintf(stream, "\
  [-n|--no-strip-underscore]  Do not ignore a leading underscore%s\n",
            " (default)");
    fprintf(stream, "\
  [-p|--no-params]            Do not display function arguments\n\
  [-i|--no-verbose]           Do not show implementation details (if any)\n\
  [-t|--types]                Also attempt to demangle type encodings\n\
  [-s|--format ");
    fprintf(stream, "{%s", libiberty_demanglers[0].demangling_style_name);
    for (int i = 1; libiberty_demanglers[i].demangling_style != unknown_demangling;
         ++i)
      fprintf(stream, ",%s", libiberty_demanglers[i].demangling_style_name);
    fprintf(stream, "}");
    fprintf(stream, "]\n");
    fprintf(stream, "\
  [@<file>]                   Read extra options from <file>\n\
  [-h|--help]                 Display this information\n\
  [-v|--version]              Show the version information\n\
Demangled names are displayed to stdout.\n\
If a name cannot be demangled it is just echoed to stdout.\n\
If no names are provided on the command line, stdin is read.\n");
    if (status == 0)
      fprintf(stream, _("Report bugs to %s.\n"), report_bugs_to);
    exit(status);
  }

  // The characters besides letters and digits that a token of the
  // current style may hold.
  const char *standard_symbol_characters()
  {
    return "_$.";
  }

  const char *hp_symbol_characters()
  {
    return "_$.<>#,*&[]:(){}";
  }

  const struct option long_options[] = {
    {"strip-underscore", no_argument, NULL, '_'},
    {"format", required_argument, NULL, 's'},
    {"help", no_argument, NULL, 'h'},
    {"no-params", no_argument, NULL, 'p'},
    {"no-strip-underscores", no_argument, NULL, 'n'},
    {"no-verbose", no_argument, NULL, 'i'},
    {"types", no_argument, NULL, 't'},
    {"version", no_argument, NULL, 'v'},
    {NULL, no_argument, NULL, 0},
  };
}

int main(int argc, char **argv)
{
  init_program(&argc, &argv);

  int c;
  while ((c = getopt_long(argc, argv, "_hinps:tv", long_options, (int *)0))
         != EOF)
  {
    switch (c)
    {
    case '?':
      usage(stderr, 1);
    case 'h':
      usage(stdout, 0);
    case 'n':
      strip_underscore = false;
      break;
    case 'p':
      flags &= ~DMGL_PARAMS;
      break;
    case 't':
      flags |= DMGL_TYPES;
      break;
    case 'i':
      flags &= ~DMGL_VERBOSE;
      break;
    case 'v':
      print_version("unmangle");
    case '_':
      strip_underscore = true;
      break;
    case 's':
    {
      enum demangling_styles style = cplus_demangle_name_to_style(optarg);
      if (style == unknown_demangling)
      {
        fprintf(stderr, "%s: unknown demangling style `%s'\n", program_name,
                optarg);
        return 1;
      }
      cplus_demangle_set_style(style);
      break;
    }
    }
  }

  if (optind < argc)
  {
    for (; optind < argc; optind++)
    {
      demangle_it(argv[optind]);
      printf("\n");
    }
    return 0;
  }

  const char *valid_symbols;
  switch ((int)current_demangling_style)
  {
  case no_demangling:
    fatal("Internal error: no symbol alphabet for current style");
  case 4096:  // the style whose names hold operators and brackets
    valid_symbols = hp_symbol_characters();
    break;
  default:
    valid_symbols = standard_symbol_characters();
    break;
  }

  static char mbuffer[mbuffer_size];
  for (;;)
  {
    int i = 0;
    int ch = getchar();
    while (ch != EOF && (ISALNUM(ch) || (ch != 0 && strchr(valid_symbols, ch))))
    {
      if (i >= mbuffer_size - 1)
        break;
      mbuffer[i++] = ch;
      ch = getchar();
    }
    if (i > 0)
    {
      mbuffer[i] = '\0';
      demangle_it(mbuffer);
    }
    if (ch == EOF)
      break;
    putchar(ch);
    if (ch == '\n')
      flush_standard_output();
  }
  flush_standard_output();
  return 0;
}
