// Start-up steps and the version banner shared by every utility.
#define HAVE_DECL_BASENAME 1
#include "elfcomm.h"

#include <libiberty.h>

#include <clocale>
#include <cstdlib>

#ifndef OBJWERK_LOCALEDIR
#define OBJWERK_LOCALEDIR "/usr/local/share/locale"
#endif

const char objwerk_version_text[] = "(Ostrel Objwerk) 2.24";
const char report_bugs_to[] = "<korvo-toolchain@localhost>";

void init_messages()
{
  setlocale(LC_MESSAGES, "");
  setlocale(LC_CTYPE, "");
  bindtextdomain("objwerk", OBJWERK_LOCALEDIR);
  textdomain("objwerk");
}

void init_program(int *argc, char ***argv)
{
  program_name = (*argv)[0];
  xmalloc_set_program_name(program_name);
  expandargv(argc, argv);
}

void print_version(const char *name)
{
  printf("Ostrel %s %s\n", name, objwerk_version_text);
  exit(0);
}
