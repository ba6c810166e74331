// hdrtweak: changes the machine, type or OS/ABI in ELF headers in place.
#include "hdrtweak.h"

#include "elfcomm.h"

#include <cstdlib>
#include <getopt.h>

namespace
{
  [[noreturn]] void usage(FILE *stream, int exit_status)
  {
    fprintf(stream, _("Usage: %s <option(s)> elffile(s)\n"), program_name);
    fprintf(stream, _(" Update the ELF header of ELF files\n"));
    fprintf(stream, _(" The options are:\n"));
    fprintf(stream, _("\
  --input-mach <machine>      Set input machine type to <machine>\n\
  --output-mach <machine>     Set output machine type to <machine>\n\
  --input-type <type>         Set input file type to <type>\n\
  --output-type <type>        Set output file type to <type>\n\
  --input-osabi <osabi>       Set input OSABI to <osabi>\n\
  --output-osabi <osabi>      Set output OSABI to <osabi>\n\
  -h --help                   Display this information\n\
  -v --version                Display the version number of %s\n\
"),
            program_name);
    if (exit_status == 0)
      fprintf(stream, _("Report bugs to %s\n"), report_bugs_to);
    exit(exit_status);
  }

  enum
  {
    OPTION_INPUT_MACH = 150,
    OPTION_OUTPUT_MACH,
    OPTION_INPUT_TYPE,
    OPTION_OUTPUT_TYPE,
    OPTION_INPUT_OSABI,
    OPTION_OUTPUT_OSABI,
  };

  const struct option options[] = {
    {"input-mach", required_argument, 0, OPTION_INPUT_MACH},
    {"output-mach", required_argument, 0, OPTION_OUTPUT_MACH},
    {"input-type", required_argument, 0, OPTION_INPUT_TYPE},
    {"output-type", required_argument, 0, OPTION_OUTPUT_TYPE},
    {"input-osabi", required_argument, 0, OPTION_INPUT_OSABI},
    {"output-osabi", required_argument, 0, OPTION_OUTPUT_OSABI},
    {"version", no_argument, 0, 'v'},
    {"help", no_argument, 0, 'h'},
    {0, no_argument, 0, 0},
  };

  // Stores a looked-up value; an unknown name ends the program.
  void set_or_exit(int *field, int value)
  {
    if (value < 0)
      exit(1);
    *field = value;
  }
}

int main(int argc, char **argv)
{
  init_messages();
  init_program(&argc, &argv);
  // Messages carry the program's fixed name.
  program_name = "hdrtweak";

  hdrtweak_options &o = hdrtweak;
  int c;
  while ((c = getopt_long(argc, argv, "hv", options, (int *)0)) != EOF)
  {
    switch (c)
    {
    case OPTION_INPUT_MACH:
      set_or_exit(&o.input_elf_machine, elf_machine(optarg));
      o.input_elf_class = elf_class(o.input_elf_machine);
      break;
    case OPTION_OUTPUT_MACH:
      set_or_exit(&o.output_elf_machine, elf_machine(optarg));
      break;
    case OPTION_INPUT_TYPE:
      set_or_exit(&o.input_elf_type, elf_type(optarg));
      break;
    case OPTION_OUTPUT_TYPE:
      set_or_exit(&o.output_elf_type, elf_type(optarg));
      break;
    case OPTION_INPUT_OSABI:
      set_or_exit(&o.input_elf_osabi, elf_osabi(optarg));
      break;
    case OPTION_OUTPUT_OSABI:
      set_or_exit(&o.output_elf_osabi, elf_osabi(optarg));
      break;
    case 'h':
      usage(stdout, 0);
    case 'v':
      print_version("hdrtweak");
    default:
      usage(stderr, 1);
    }
  }

  if (optind == argc
      || (o.output_elf_machine == -1 && o.output_elf_type == -1
          && o.output_elf_osabi == -1))
    usage(stderr, 1);

  int status = 0;
  while (optind < argc)
    status |= hdrtweak_file(argv[optind++]);
  return status;
}
