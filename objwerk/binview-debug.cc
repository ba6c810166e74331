// binview -g and -e: the debugging information read into the model and
// printed as C-like text or as a tags file.
#include "binview.h"
#include "debug.h"

void dump_debugging_info(bfd *abfd)
{
  void *dhandle = read_debugging_info(abfd, syms, symcount, true);
  if (dhandle != NULL)
  {
    if (!print_debugging_info(stdout, dhandle, abfd, syms, bfd_demangle,
                              dump_debugging_tags))
    {
      non_fatal(_("%s: printing debugging information failed"),
                bfd_get_filename(abfd));
      exit_status = 1;
    }
  }
  else if (!dump_dwarf_section_info)
    dump_dwarf_fallback(abfd);
}
