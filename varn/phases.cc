// phases.cc -- the link phases: the tasks queued at the start of the
// link, after the inputs are read, and once the layout is done.

#include <algorithm>
#include <cstdio>
#include <string>
#include <memory>
#include <vector>

#include "phases.h"
#include "common.h"
#include "dirsearch.h"
#include "dynobj.h"
#include "errors.h"
#include "gc.h"
#include "icf.h"
#include "incremental.h"
#include "incremental-library.h"
#include "layout.h"
#include "mapfile.h"
#include "object.h"
#include "options.h"
#include "output.h"
#include "parameters.h"
#include "plugin.h"
#include "readsyms.h"
#include "reloc.h"
#include "script.h"
#include "symtab.h"
#include "target.h"
#include "target-select.h"
#include "timer.h"
#include "workqueue.h"

namespace varn
{

// The runners that start the next phase carry the link objects into it.

typedef void (*Phase_function)(const General_options&, const Task*,
			       const Input_objects*, Symbol_table*, Layout*,
			       Workqueue*, Mapfile*);

// Queues the work of a link in phases on a Workqueue. Tasks are chained by blocker tokens, and a
// Task_function waiting on the last token starts the next phase. queue_initial_tasks queues the
// reading of the inputs, then either the relocation pass for garbage collection and folding or the
// middle phase directly. queue_middle_tasks settles sections, symbols and segments itself, then
// queues the relocation scans and the layout runner. queue_final_tasks queues the writing,
// relocating and closing, where tokens also count tasks that may run side by side. The input,
// symbol table and layout objects are shared through plain pointers.
class Phase_runner : public Task_function_runner
{
 public:
  Phase_runner(Phase_function phase, const General_options& options,
	       const Input_objects* input_objects, Symbol_table* symtab,
	       Layout* layout, Mapfile* mapfile)
    : phase_(phase), options_(options), input_objects_(input_objects),
      symtab_(symtab), layout_(layout), mapfile_(mapfile)
  { }

  void
  run(Workqueue* workqueue, const Task* task)
  {
    // The phase gets the workqueue and the running task as well as the stored objects: the first
    // to queue more tasks, the second to lock input objects with, as queue_middle_tasks does.
    this->phase_(this->options_, task, this->input_objects_, this->symtab_,
		 this->layout_, workqueue, this->mapfile_);
  }

 private:
  Phase_function phase_;
  // Held by reference, and the runner runs long after the function that queued it has returned, so
  // the options must outlive the workqueue's tasks.
  const General_options& options_;
  const Input_objects* input_objects_;
  Symbol_table* symtab_;
  Layout* layout_;
  Mapfile* mapfile_;
};

// Starts the relocation pass for garbage collection and folding.

class Gc_runner : public Phase_runner
{
 public:
  Gc_runner(const General_options& options,
	    const Input_objects* input_objects, Symbol_table* symtab,
	    Layout* layout, Mapfile* mapfile)
    : Phase_runner(queue_middle_gc_tasks, options, input_objects, symtab,
		   layout, mapfile)
  { }
};

// Starts the middle phase.

class Middle_runner : public Phase_runner
{
 public:
  Middle_runner(const General_options& options,
		const Input_objects* input_objects, Symbol_table* symtab,
		Layout* layout, Mapfile* mapfile)
    : Phase_runner(queue_middle_tasks, options, input_objects, symtab,
		   layout, mapfile)
  { }
};

// A new blocker token with one blocker.

static Task_token*
new_blocker()
{
  Task_token* token = new Task_token(true);
  // One blocker stands for the one task that will be given this token as its next blocker. A token
  // held by several tasks needs add_blockers with the exact count, as in queue_final_tasks.
  token->add_blocker();
  return token;
}

// Queues a Task_function running RUNNER once BLOCKER is free; with no
// blocker (nothing to wait for) at once.

static void
queue_runner(Workqueue* workqueue, Task_function_runner* runner,
	     Task_token* blocker, const char* name)
{
  // NULL arrives when a chain had no links, for example when queue_middle_gc_tasks finds no
  // relocatable object. The new token has no blocker added, so the function can run at once.
  if (blocker == NULL)
    blocker = new Task_token(true);
  workqueue->queue(new Task_function(runner, blocker, name));
}

// The tasks of an incremental update: one per input of the base, in the
// base's order. Returns the last next blocker.

static Task_token*
queue_incremental_update_tasks(Incremental_binary* ibase,
			       const Command_line& cmdline,
			       Workqueue* workqueue,
			       Input_objects* input_objects,
			       Symbol_table* symtab, Layout* layout,
			       Dirsearch* search_path, Mapfile* mapfile)
{
  Task_token* this_blocker = NULL;
  // The tasks are held back here and queued after the loop, so none of them can start while later
  // inputs are still being examined and their layout reserved.
  std::vector<Task*> tasks;
  for (unsigned int i = 0; i < ibase->input_file_count(); ++i)
    {
      Task_token* next_blocker = new_blocker();
      const Incremental_binary::Input_reader* input_reader =
	ibase->get_input_reader(i);
      Incremental_input_type input_type = input_reader->type();
      const char* filename = input_reader->filename();

      const Input_argument* input_argument = NULL;
      // Serial 0 means the base recorded no command line argument for this input, so
      // input_argument stays NULL and one is made up below.
      unsigned int arg_serial = input_reader->arg_serial();
      if (arg_serial > 0)
	input_argument = ibase->get_input_argument(arg_serial);
      if (input_argument == NULL)
	{
	  Input_file_argument file(filename, INPUT_FILE_TYPE_FILE, "",
				   false,
				   cmdline.position_dependent_options());
	  // Tasks and objects keep pointing at the argument until the
	  // linker exits.
	  static std::vector<std::unique_ptr<Input_argument>> made_up;
	  // The vector may move its elements as it grows, but it owns the arguments through pointers,
	  // so addresses already handed to tasks stay valid.
	  made_up.emplace_back(new Input_argument(file));
	  Input_argument* arg = made_up.back().get();
	  arg->set_script_info(ibase->get_script_info(i));
	  input_argument = arg;
	}

      if (is_debugging_enabled(DEBUG_INCREMENTAL))
	parameters->errors()->debug("Incremental object: %s, type %d",
				    filename, input_type);

      Task* task;
      if (input_type == INCREMENTAL_INPUT_SCRIPT)
	{
	  // A changed script cannot be handled by this update, so it must have been ruled out before
	  // the tasks are made.
	  varn_assert(!ibase->file_has_changed(i));
	  task = new Check_script(layout, ibase, i, input_reader,
				  this_blocker, next_blocker);
	}
      else if (input_type == INCREMENTAL_INPUT_ARCHIVE)
	{
	  Incremental_library* lib = ibase->get_library(i);
	  varn_assert(lib != NULL);
	  // An entry named "/group/" goes to Check_library without a test for change. A changed
	  // archive is read again through Read_symbols, and an unchanged one is merely checked.
	  if (lib->filename() != "/group/" && ibase->file_has_changed(i))
	    task = new Read_symbols(input_objects, symtab, layout,
				    search_path, 0, mapfile, input_argument,
				    NULL, NULL, this_blocker, next_blocker);
	  else
	    task = new Check_library(symtab, layout, ibase, i, input_reader,
				     this_blocker, next_blocker);
	}
      else
	{
	  Incremental_library* lib = NULL;
	  // Stays true for plain objects and for members of "/group/", which are tested for change
	  // under their own index. It turns false for a member of another library, whose change is
	  // judged by the archive.
	  bool as_object = true;
	  if (input_type == INCREMENTAL_INPUT_ARCHIVE_MEMBER)
	    {
	      lib = ibase->get_library(i);
	      varn_assert(lib != NULL);
	      as_object = lib->filename() == "/group/";
	      // Members of "/group/" are handled as plain objects from here on, so Add_symbols below
	      // must not be given a library for them.
	      if (as_object)
		lib = NULL;
	    }

	  // The test uses the archive's index, not i. If the archive at index 3 has changed and entry
	  // 5 is one of its members, entry 3 gets a Read_symbols and entry 5 a Read_member.
	  if (!as_object
	      && ibase->file_has_changed(lib->input_file_index()))
	    task = new Read_member(input_objects, symtab, layout, mapfile,
				   input_reader, this_blocker, next_blocker);
	  else if (as_object && ibase->file_has_changed(i))
	    task = new Read_symbols(input_objects, symtab, layout,
				    search_path, 0, mapfile, input_argument,
				    NULL, NULL, this_blocker, next_blocker);
	  else
	    {
	      // An unchanged object is rebuilt from the base's records instead of its file. Its place
	      // is reserved now, before any task of this update is queued that could lay out something
	      // new.
	      ibase->reserve_layout(i);
	      Object* obj = make_sized_incremental_object(ibase, i,
							  input_type,
							  input_reader);
	      task = new Add_symbols(input_objects, symtab, layout,
				     search_path, 0, mapfile, input_argument,
				     obj, lib, NULL, this_blocker,
				     next_blocker);
	    }
	}
      tasks.push_back(task);
      this_blocker = next_blocker;
    }

  // Queued in the base's order, which is also the order of the token chain.
  for (Task* task : tasks)
    workqueue->queue(task);
  return this_blocker;
}

// Handles the command lines without inputs, sets the thread count, tries to open the base of an
// incremental update, and then queues one chain of reading tasks. The token left in this_blocker
// at the end is what the next phase waits for.
void
queue_initial_tasks(const General_options& options,
		    Dirsearch& search_path,
		    const Command_line& cmdline,
		    Workqueue* workqueue, Input_objects* input_objects,
		    Symbol_table* symtab, Layout* layout, Mapfile* mapfile)
{
  if (cmdline.begin() == cmdline.end())
    {
      // Options that merely print something are a complete job without inputs; otherwise an empty
      // command line is an error.
      bool is_ok = false;
      if (options.printed_version())
	is_ok = true;
      if (options.print_output_format())
	{
	  print_output_format();
	  is_ok = true;
	}
      // Errors counted so far (an unknown --oformat, say) still fail.
      if (is_ok)
	varn_exit(parameters->errors()->error_count() == 0
		  ? VARN_OK
		  : VARN_ERR);
      varn_fatal(_("no input files"));
    }

  int thread_count = options.thread_count_initial();
  // Zero means no count was asked for, so the number of input files is used. Five files give 5
  // threads, and a count below 1 is raised to 1 so that there is a thread to run the tasks.
  if (thread_count == 0)
    thread_count = cmdline.number_of_input_files();
  if (thread_count < 1)
    thread_count = 1;
  workqueue->set_thread_count(thread_count);

  // An incremental update starts from the previous output.
  Incremental_binary* ibase = NULL;
  // ibase stays set only if the base file opens, holds usable incremental data, no SECTIONS clause
  // was seen, and both check_inputs and can_update agree. In the other cases it is NULL again and
  // the inputs are read as in a full link.
  if (parameters->incremental_update())
    {
      Output_file* of = new Output_file(options.output_file_name());
      if (of->open_base_file(options.incremental_base(), true))
	{
	  ibase = open_incremental_binary(of);
	  // Sections a SECTIONS clause placed from their sizes have no room
	  // to grow in place.
	  if (ibase != NULL && layout->script_options()->saw_sections_clause())
	    {
	      explain_no_incremental(_("a linker script's SECTIONS clause "
				       "places the sections"));
	      delete ibase;
	      ibase = NULL;
	      of->close();
	    }
	  // The tests run left to right and stop at the first failure, so init_layout touches the
	  // layout only after the base has been accepted.
	  if (ibase != NULL
	      && ibase->check_inputs(cmdline, layout->incremental_inputs())
	      && ibase->can_update())
	    ibase->init_layout(layout);
	  else
	    {
	      delete ibase;
	      ibase = NULL;
	      of->close();
	    }
	}
      if (ibase == NULL)
	{
	  // Without a base nothing else uses this file. With one it is kept, since ibase was opened on
	  // it.
	  delete of;
	  if (!parameters->incremental())
	    ;
	  else if (set_parameters_incremental_full())
	    varn_info(_("linking with --incremental-full"));
	  else
	    varn_fallback(_("restart link with --incremental-full"));
	}
      // The base tells how many names the update holds; a fallback
      // sizes the table as a full link does.
      symtab->reserve(ibase != NULL
		      ? 4 * ibase->global_symbol_count() + 1024
		      : 1024 * cmdline.number_of_input_files());
    }

  Task_token* this_blocker = NULL;
  if (ibase == NULL)
    {
      for (Command_line::const_iterator p = cmdline.begin();
	   p != cmdline.end();
	   ++p)
	{
	  // For a.o and b.o, a.o gets NULL and token 1, b.o gets token 1 and token 2, and what follows
	  // waits for token 2. This keeps the inputs in command line order.
	  Task_token* next_blocker = new_blocker();
	  workqueue->queue(new Read_symbols(input_objects, symtab, layout,
					    &search_path, 0, mapfile, &*p,
					    NULL, NULL, this_blocker,
					    next_blocker));
	  this_blocker = next_blocker;
	}
    }
  else
    this_blocker = queue_incremental_update_tasks(ibase, cmdline, workqueue,
						  input_objects, symtab,
						  layout, &search_path,
						  mapfile);

  if (options.has_plugins())
    {
      // The hook takes the end of the chain, after the last input and before the next phase, so
      // the runner queued below waits for the plugins too.
      Task_token* next_blocker = new_blocker();
      workqueue->queue(new Plugin_hook(options, input_objects, symtab,
				       layout, &search_path, mapfile,
				       this_blocker, next_blocker));
      this_blocker = next_blocker;
    }

  if (options.relocatable()
      && (options.gc_sections() || options.icf_enabled()))
    varn_error(_("cannot mix -r with --gc-sections or --icf"));

  // Both features need the relocations before sections are chosen, so an extra pass comes first.
  // It queues the middle phase itself when done.
  if (options.gc_sections() || options.icf_enabled())
    queue_runner(workqueue,
		 new Gc_runner(options, input_objects, symtab, layout, mapfile),
		 this_blocker, "Task_function Gc_runner");
  else
    queue_runner(workqueue,
		 new Middle_runner(options, input_objects, symtab, layout,
				   mapfile),
		 this_blocker, "Task_function Middle_runner");
}

// Chains one Read_relocs per relocatable object and then starts the middle phase, which fetches
// the results with get_relocs_data and queues Scan_relocs instead of reading again.
void
queue_middle_gc_tasks(const General_options& options, const Task*,
		      const Input_objects* input_objects,
		      Symbol_table* symtab, Layout* layout,
		      Workqueue* workqueue, Mapfile* mapfile)
{
  Task_token* this_blocker = NULL;
  for (Input_objects::Relobj_iterator p = input_objects->relobj_begin();
       p != input_objects->relobj_end();
       ++p)
    {
      Task_token* next_blocker = new_blocker();
      workqueue->queue(new Read_relocs(symtab, layout, *p, this_blocker,
				       next_blocker));
      this_blocker = next_blocker;
    }

  queue_runner(workqueue,
	       new Middle_runner(options, input_objects, symtab, layout,
				 mapfile),
	       this_blocker, "Task_function Middle_runner");
}

// Marks the symbol NAME as a root of garbage collection when it exists,
// is defined, and (unless ANY_SOURCE) does not come from a shared
// object.

static void
gc_mark_named_symbol(Symbol_table* symtab, const char* name,
		     bool any_source)
{
  // An option that was not given may leave the name NULL, so callers need not test for it.
  if (name == NULL)
    return;
  Symbol* sym = symtab->lookup(name, NULL);
  if (sym == NULL)
    return;
  if (!any_source && (!sym->is_defined() || sym->is_from_dynobj()))
    return;
  symtab->gc_mark_symbol(sym);
}

// Runs as one task, and the order of its steps matters: sections are chosen and laid out before
// the scripts run, the linker's own sections exist before segments are formed, and the relocation
// scans are queued last.
void
queue_middle_tasks(const General_options& options, const Task* task,
		   const Input_objects* input_objects,
		   Symbol_table* symtab, Layout* layout,
		   Workqueue* workqueue, Mapfile* mapfile)
{
  Timer* timer = parameters->timer();
  if (timer != NULL)
    timer->stamp(0);

  // Comes before the marking below so that these symbols are already in the table when roots are
  // looked up.
  symtab->add_undefined_symbols_from_command_line(layout);

  if (options.gc_sections())
    {
      // Without a valid target only an entry named in the options can be used; if there is none,
      // no entry root is marked.
      if (parameters->target_valid())
	gc_mark_named_symbol(symtab, parameters->entry(), true);
      else if (options.entry() != NULL)
	gc_mark_named_symbol(symtab, options.entry(), true);
      gc_mark_named_symbol(symtab, options.init(), false);
      gc_mark_named_symbol(symtab, options.fini(), false);
      symtab->gc_mark_undef_symbols(layout);
      varn_assert(symtab->gc() != NULL);
      // The closure follows references from the roots marked so far, so each root has to be marked
      // above this call.
      symtab->gc()->do_transitive_closure();
    }

  if (options.icf_enabled())
    symtab->icf()->find_identical_sections(input_objects, symtab);

  // In these links the sections could not be placed until the steps above had decided what to keep
  // or fold, so the objects are laid out now.
  if (options.gc_sections()
      || options.icf_enabled()
      || layout->is_unique_segment_for_sections_specified())
    {
      for (Input_objects::Relobj_iterator p = input_objects->relobj_begin();
	   p != input_objects->relobj_end();
	   ++p)
	{
	  // Locks the object for one turn of the loop, with the running task as the owner.
	  Task_lock_obj<Object> tlo(task, *p);
	  (*p)->layout(symtab, layout, NULL);
	}
    }

  if (options.has_plugins())
    {
      options.plugins()->layout_deferred_objects();
      // An ordering file given by the user wins: the order map is applied here only when the
      // ordering came from elsewhere.
      if (layout->is_section_ordering_specified()
	  && !options.user_set_section_ordering_file())
	{
	  for (Output_section* os : layout->section_list())
	    os->update_section_layout(layout->get_section_order_map());
	}
    }

  if (options.gc_sections() || options.icf_enabled())
    {
      for (Input_objects::Relobj_iterator p = input_objects->relobj_begin();
	   p != input_objects->relobj_end();
	   ++p)
	{
	  // These relocations were read before the objects were laid out, when their output sections
	  // were unknown. Both fields are filled in now, ahead of the Scan_relocs tasks that use the
	  // data. Objects without such data are skipped.
	  Read_relocs_data* rd = (*p)->get_relocs_data();
	  if (rd == NULL)
	    continue;
	  for (Section_relocs& sr : rd->relocs)
	    {
	      sr.output_section = (*p)->output_section(sr.data_shndx);
	      sr.needs_special_offset_handling =
		(*p)->is_output_section_offset_invalid(sr.data_shndx);
	    }
	}
    }

  // With no input object there is none to take a target from, yet parameters->target() is needed
  // further down.
  if (input_objects->number_of_input_objects() == 0
      && layout->incremental_base() == NULL)
    parameters_force_valid_target();

  // The linker scripts, once every symbol was read and a target exists.
  Script_options* script_options = layout->script_options();
  if (script_options != NULL)
    {
      if (is_debugging_enabled(DEBUG_SCRIPT))
	script_options->print(stderr);
      if (!options.undefined_version())
	script_options->version_script_info()->check_unmatched_names(symtab);
      script_options->create_script_sections(layout);
      script_options->add_symbols_to_table(symtab);
    }

  int thread_count = options.thread_count_middle();
  // By default one thread per input object but at least two: 1 object gives 2 threads, 10 give 10.
  if (thread_count == 0)
    thread_count = std::max(2, input_objects->number_of_input_objects());
  workqueue->set_thread_count(thread_count);

  // A link with -shared or -pie counts as dynamic even if no shared object was read.
  bool doing_static_link =
    (input_objects->dynobj_begin() == input_objects->dynobj_end()
     && !options.shared()
     && !options.pie());
  set_parameters_doing_static_link(doing_static_link);
  if (!doing_static_link)
    {
      // There may be no shared object to name, as with -shared alone; the checks below apply to
      // that case as well.
      const char* first = (input_objects->dynobj_begin()
			   != input_objects->dynobj_end()
			   ? (*input_objects->dynobj_begin())->name().c_str()
			   : "");
      if (options.is_static())
	varn_error(_("cannot mix -static with dynamic object %s"), first);
      if (options.relocatable())
	varn_fatal(_("cannot mix -r with dynamic object %s"), first);
      if (options.oformat_enum() != General_options::OBJECT_FORMAT_ELF)
	varn_fatal(_("cannot use non-ELF output format with dynamic "
		     "object %s"),
		   first);
    }

  if (options.relocatable())
    {
      Input_objects::Relobj_iterator p = input_objects->relobj_begin();
      if (p != input_objects->relobj_end())
	{
	  // Comparing each object with the first is enough, since any mix contains one that differs
	  // from it. If the first uses split stacks and the third does not, split is the first and
	  // nosplit the third.
	  Relobj* first = *p;
	  bool uses_split_stack = first->uses_split_stack();
	  for (++p; p != input_objects->relobj_end(); ++p)
	    {
	      if ((*p)->uses_split_stack() != uses_split_stack)
		{
		  const Relobj* split = uses_split_stack ? first : *p;
		  const Relobj* nosplit = uses_split_stack ? *p : first;
		  varn_fatal(_("cannot mix split-stack '%s' and "
			       "non-split-stack '%s' when using -r"),
			     split->name().c_str(), nosplit->name().c_str());
		}
	    }
	}
    }

  symtab->drop_weak_refs_to_unneeded_libraries(input_objects);

  // Comes before the scans queued below, so the base's GOT, PLT and copy relocations are dealt
  // with before new relocations are looked at.
  if (parameters->incremental_update() && layout->incremental_base() != NULL)
    {
      Incremental_binary* ibase = layout->incremental_base();
      ibase->process_got_plt(symtab, layout);
      ibase->emit_copy_relocs(symtab);
    }

  input_objects->check_dynamic_dependencies();

  // The linker's own sections are made before attach_sections_to_segments, or that call would not
  // see them.
  layout->attach_gdb_index();
  layout->create_notes();
  layout->create_initial_dynamic_sections(symtab);

  // The parameters hand out a const target, but the calls below take a non-const one.
  Target* target = const_cast<Target*>(&parameters->target());
  layout->attach_sections_to_segments(target);

  // The output of -r goes through another link, which is where these symbols get their values.
  if (!options.relocatable())
    {
      define_standard_symbols(symtab, layout);
      layout->define_section_symbols(symtab);
      layout->define_ehdr_start(symtab);
      target->define_standard_symbols(symtab, layout);
    }

  layout->define_group_signatures(symtab);

  Task_token* this_blocker = NULL;
  if (options.define_common())
    {
      // Commons are allocated first, and the first scan waits for this token. Without this step
      // the chain starts with NULL.
      this_blocker = new_blocker();
      workqueue->queue(new Allocate_commons_task(symtab, layout, mapfile,
						 this_blocker));
    }

  for (Input_objects::Relobj_iterator p = input_objects->relobj_begin();
       p != input_objects->relobj_end();
       ++p)
    {
      Task_token* next_blocker = new_blocker();
      // After the garbage collection pass the relocations are already in memory and need scanning
      // only; otherwise they are read here for the first time.
      if (options.gc_sections() || options.icf_enabled())
	workqueue->queue(new Scan_relocs(symtab, layout, *p,
					 (*p)->get_relocs_data(),
					 this_blocker, next_blocker));
      else
	workqueue->queue(new Read_relocs(symtab, layout, *p, this_blocker,
					 next_blocker));
      this_blocker = next_blocker;
    }

  queue_runner(workqueue,
	       new Layout_task_runner(options, input_objects, symtab, target,
				      layout, mapfile),
	       this_blocker, "Task_function Layout_task_runner");
}

// Expects a finished layout and an output file to write to. Three tokens order the tasks: one for
// the relocated input sections, one for the output sections, and a final one that holds back the
// closing steps.
void
queue_final_tasks(const General_options& options,
		  const Input_objects* input_objects,
		  const Symbol_table* symtab, Layout* layout,
		  Workqueue* workqueue, Output_file* of)
{
  Timer* timer = parameters->timer();
  if (timer != NULL)
    timer->stamp(1);

  // Must equal the number of turns of the Relocate_task loop below, because each of those tasks
  // stands for one blocker. Too high a count would leave the waiting tasks blocked for good, too
  // low a count would free them early.
  int relobj_count = input_objects->number_of_relobjs();

  int thread_count = options.thread_count_final();
  if (thread_count == 0)
    thread_count = std::max(2, input_objects->number_of_input_objects());
  workqueue->set_thread_count(thread_count);

  bool any_postprocessing_sections = layout->any_postprocessing_sections();

  Task_token* input_sections_blocker = NULL;
  if (!any_postprocessing_sections)
    {
      input_sections_blocker = new Task_token(true);
      input_sections_blocker->add_blockers(relobj_count);
    }

  Task_token* output_sections_blocker = new_blocker();

  Task_token* final_blocker = new Task_token(true);
  // The three are the symbols, sections and data writers. Write_after_input_sections_task adds one
  // only when it does not wait on this token itself. With 4 relocatable objects the count is 8, or
  // 7 with postprocessing sections.
  final_blocker->add_blockers(3 + relobj_count
			      + (any_postprocessing_sections ? 0 : 1));

  Symbol_table* wsymtab = const_cast<Symbol_table*>(symtab);
  workqueue->queue(new Write_symbols_task(layout, wsymtab, input_objects,
					  layout->sympool(),
					  layout->dynpool(), of,
					  final_blocker));
  workqueue->queue(new Write_sections_task(layout, of,
					   output_sections_blocker,
					   final_blocker));
  workqueue->queue(new Write_data_task(layout, symtab, of, final_blocker));

  for (Input_objects::Relobj_iterator p = input_objects->relobj_begin();
       p != input_objects->relobj_end();
       ++p)
    workqueue->queue(new Relocate_task(symtab, layout, *p, of,
				       input_sections_blocker,
				       output_sections_blocker,
				       final_blocker));

  if (!any_postprocessing_sections)
    workqueue->queue(new Write_after_input_sections_task(layout, of,
							 input_sections_blocker,
							 final_blocker));
  else
    {
      // Postprocessing needs the other writers to be finished, so this task waits on the old final
      // token and holds a new one. Had it been counted in the old token, it would wait for itself.
      Task_token* new_final_blocker = new_blocker();
      workqueue->queue(new Write_after_input_sections_task(layout, of,
							   final_blocker,
							   new_final_blocker));
      final_blocker = new_final_blocker;
    }

  // Build ID tasks, if queued, come after the writing; closing waits for the token returned here.
  Task_token* close_blocker = layout->queue_build_id_tasks(workqueue,
							   final_blocker,
							   of);

  queue_runner(workqueue,
	       new Close_task_runner(&options, layout, of,
				     output_sections_blocker),
	       close_blocker, "Task_function Close_task_runner");
}

} // End namespace varn.
