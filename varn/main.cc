// main.cc -- the varn program.

#include <clocale>
#include <cstdio>
#include <new>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include "varn.h"

// <cstring> already declares basename.
#define HAVE_DECL_BASENAME 1
#include <libiberty/libiberty.h>

#include "output-file.h"

#include "archive.h"
#include "dirsearch.h"
#include "errors.h"
#include "fileread.h"
#include "gc.h"
#include "gdb-index.h"
#include "icf.h"
#include "incremental.h"
#include "layout.h"
#include "mapfile.h"
#include "object.h"
#include "options.h"
#include "output.h"
#include "parameters.h"
#include "phases.h"
#include "symtab.h"
#include "target-select.h"
#include "timer.h"
#include "workqueue.h"

using namespace varn;

namespace
{

// One line of the --stats report for a time.
void
print_time_line(const char* format, const Timer::TimeStats& t)
{
  fprintf(stderr, format, program_name, VARN_TIME_SECONDS(t.user),
	  VARN_TIME_SECONDS(t.sys), VARN_TIME_SECONDS(t.wall));
}

void
print_statistics(Timer* timer, const Layout& layout,
		 const Symbol_table& symtab)
{
  timer->stamp(2);
  print_time_line(_("%s: initial tasks run time: "
		    "(user: %ld.%06ld sys: %ld.%06ld wall: %ld.%06ld)\n"),
		  timer->get_pass_time(0));
  print_time_line(_("%s: middle tasks run time: "
		    "(user: %ld.%06ld sys: %ld.%06ld wall: %ld.%06ld)\n"),
		  timer->get_pass_time(1));
  print_time_line(_("%s: final tasks run time: "
		    "(user: %ld.%06ld sys: %ld.%06ld wall: %ld.%06ld)\n"),
		  timer->get_pass_time(2));
  print_time_line(_("%s: total run time: "
		    "(user: %ld.%06ld sys: %ld.%06ld wall: %ld.%06ld)\n"),
		  timer->get_elapsed_time());

  // The memory in use, not the free space the heap reserve holds.
  struct mallinfo2 m = mallinfo2();
  fprintf(stderr, _("%s: total space allocated by malloc: %lld bytes\n"),
	  program_name, static_cast<long long>(m.uordblks + m.hblkhd));

  File_read::print_stats();
  Archive::print_stats();
  Lib_group::print_stats();
  fprintf(stderr, _("%s: output file size: %lld bytes\n"),
	  program_name, static_cast<long long>(layout.output_file_size()));
  symtab.print_stats();
  layout.print_stats();
  Gdb_index::print_stats();
  Free_list::print_stats();
}

// A large link grows the heap by a few hundred MiB and frees many large
// blocks on the way.  Reserves 512 MiB of address space at the heap's top
// in one step, and blocks up to 4 MiB come from the heap too, so that
// freed memory is used again instead of being mapped anew.  Only address
// space is reserved: a small link touches no more memory.  The system's
// setting decides on huge pages for it: asked for, each first touch
// clears (or first compacts) a whole huge page, and where free huge pages
// are not at hand (a virtual machine hands idle ones back to its host)
// that costs several times what small pages do.
// The reserve must never fail a link that fits without it.  Under an
// address-space or data limit it could take the room of a mapping (the
// output file's, an input's), so none is made there, nor where the system
// commits memory as it is mapped (strict overcommit); a growth of the
// heap that fails drops it.  A 32-bit host has no address space to spare
// for it.

const size_t default_top_pad = 128 * 1024;

// Drops the reserve once an allocation failed; operator new then tries
// again, and a second failure is reported as usual.
void
drop_heap_reserve()
{
#ifdef M_TOP_PAD
  mallopt(M_TOP_PAD, default_top_pad);
#endif
  std::set_new_handler(nullptr);
}

// Whether the kernel commits every private writable mapping in full.
bool
strict_overcommit()
{
  FILE* f = fopen("/proc/sys/vm/overcommit_memory", "r");
  if (f == NULL)
    return false;
  int mode = 0;
  const bool read = fscanf(f, "%d", &mode) == 1;
  fclose(f);
  return read && mode == 2;
}

// The heap reserve this process can afford: 0 for none.
size_t
heap_reserve_size()
{
  if (strict_overcommit())
    return 0;
  for (int resource : {RLIMIT_AS, RLIMIT_DATA})
    {
      struct rlimit rl;
      if (getrlimit(resource, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
	return 0;
    }
  return size_t(512) << 20;
}

void
reserve_heap()
{
#ifdef M_TOP_PAD
  if (sizeof(void*) < 8)
    return;
  const size_t reserve = heap_reserve_size();
  if (reserve == 0)
    return;
  std::set_new_handler(drop_heap_reserve);
  mallopt(M_TOP_PAD, reserve);
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  char* const before = static_cast<char*>(sbrk(0));
  if (before == reinterpret_cast<char*>(-1))
    return;
  // A block past the heap's free top makes the allocator grow the heap,
  // by the reserve; an allocator that does not use sbrk gives up here.
  void* blocks[16];
  int count = 0;
  while (count < 16 && static_cast<char*>(sbrk(0)) == before)
    {
      blocks[count] = malloc(96 * 1024);
      if (blocks[count] == NULL)
	break;
      ++count;
    }
  for (int i = 0; i < count; ++i)
    free(blocks[i]);
  if (static_cast<char*>(sbrk(0)) == before)
    {
      // The heap could not grow by the reserve.
      drop_heap_reserve();
      return;
    }
#endif
}

} // End anonymous namespace.

int
main(int argc, char** argv)
{
  reserve_heap();
  // A write past the file-size limit is a failed write, reported, and
  // the unfinished output is removed.
  korvo_common::ignore_file_size_signal();
  // The output takes its name only once the map and the rest are written.
  defer_output_renames();

  setlocale(LC_MESSAGES, "");
  setlocale(LC_CTYPE, "");
  bindtextdomain("varn", VARN_LOCALEDIR);
  textdomain("varn");

  program_name = argv[0];

  // Response files first.
  expandargv(&argc, &argv);

  Errors errors(program_name);
  set_parameters_errors(&errors);

  register_target_selectors();

  Command_line command_line;
  command_line.process(argc - 1, const_cast<const char**>(argv + 1));

  // Every option is read through the command line's set, which is also
  // the one the parameters hold from here on.
  const General_options& options = command_line.options();

  Timer timer;
  if (options.stats())
    {
      timer.start();
      set_parameters_timer(&timer);
    }

  set_parameters_options(&options);

  Mapfile* mapfile = NULL;
  if (options.user_set_Map())
    {
      mapfile = new Mapfile();
      if (!mapfile->open(options.Map()))
	{
	  delete mapfile;
	  mapfile = NULL;
	}
    }

  // Version scripts have no effect on relocatable output.
  if (options.relocatable())
    command_line.script_options().version_script_info()->clear();

  Input_objects input_objects;
  Garbage_collection gc;
  Icf icf;
  Workqueue workqueue(options);

  // An update sizes its table once it has read the base.
  Symbol_table symtab((parameters->incremental_update()
		       ? 0 : 1024 * command_line.number_of_input_files()),
		      *command_line.version_script());

  if (options.gc_sections())
    symtab.set_gc(&gc);
  if (options.icf_enabled())
    symtab.set_icf(&icf);

  Layout layout(command_line.number_of_input_files(),
		&command_line.script_options());

  if (layout.incremental_inputs() != NULL)
    layout.incremental_inputs()->report_command_line(argc, argv);

  if (options.section_ordering_file())
    layout.read_layout_from_file();

  if (options.has_plugins())
    options.plugins()->load_plugins(&layout);

  Dirsearch search_path;
  search_path.initialize(&workqueue, &options.library_path());

  queue_initial_tasks(options, search_path, command_line,
		      &workqueue, &input_objects, &symtab, &layout, mapfile);

  workqueue.process(0);

  if (options.print_output_format())
    print_output_format();

  if (options.stats())
    print_statistics(&timer, layout, symtab);

  if (options.user_set_print_symbol_counts())
    input_objects.print_symbol_counts(&symtab);

  if (options.cref())
    input_objects.print_cref(&symtab,
			     mapfile == NULL ? stdout : mapfile->file());

  if (mapfile != NULL)
    {
      mapfile->close();
      delete mapfile;
    }

  if (options.fatal_warnings()
      && errors.warning_count() > 0
      && errors.error_count() == 0)
    varn_error(_("treating warnings as errors"));

  varn_exit(output_wanted() ? VARN_OK : VARN_ERR);
}
