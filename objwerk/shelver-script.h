// The librarian script language of shelver -M: scanner and parser. The
// commands reach the caller through a table of actions.
#ifndef OBJWERK_SHELVER_SCRIPT_H
#define OBJWERK_SHELVER_SCRIPT_H

#include <cstdio>

/// One module name of a command; the names of a command are listed from
/// the last written to the first.
struct list
{
  char *name;
  list *next;
};

struct script_actions
{
  void (*open)(char *name, int create);
  void (*addlib)(char *name, list *names);
  void (*addmod)(list *names);
  void (*clear)();
  void (*delete_)(list *names);
  void (*save)();
  void (*replace)(list *names);
  void (*list_)();
  void (*end)();
  void (*extract)(list *names);
  void (*directory)(char *name, list *names, char *output);
  void (*verbose)();
  /// "SHELVER >" on a terminal.
  void (*prompt)();
};

/// Reads and runs the script from `in` until END or end of input; syntax
/// errors and stray characters go to `out`. Returns 0.
int run_script(FILE *in, FILE *out, const script_actions &actions);

#endif
