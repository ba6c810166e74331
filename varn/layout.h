// layout.h -- the output layout and the write tasks (the least the driver
// needs until output layout exists).

#ifndef VARN_LAYOUT_H
#define VARN_LAYOUT_H

#include <vector>

#include "placeholders.h"
#include "workqueue.h"

namespace varn
{

class General_options;
class Incremental_binary;
class Incremental_inputs;
class Input_objects;
class Mapfile;
class Output_file;
class Output_section;
class Script_options;
class Symbol_table;
class Target;
class Stringpool;
struct Section_layout_order;

// The one output layout of a link.

class Layout
{
 public:
  typedef std::vector<Output_section*> Section_list;

  Layout(int number_of_input_files, Script_options* script_options);

  Incremental_inputs*
  incremental_inputs() const
  { return this->incremental_inputs_; }

  Incremental_binary*
  incremental_base() const
  { return this->incremental_base_; }

  void
  set_incremental_base(Incremental_binary* base)
  { this->incremental_base_ = base; }

  Script_options*
  script_options() const
  { return this->script_options_; }

  // Reads the --section-ordering-file.
  void
  read_layout_from_file()
  { }

  // The middle-phase steps.

  void
  create_notes()
  { }

  void
  create_initial_dynamic_sections(Symbol_table*)
  { }

  void
  attach_sections_to_segments(const Target*)
  { }

  void
  define_section_symbols(Symbol_table*)
  { }

  void
  define_group_signatures(Symbol_table*)
  { }

  const Section_list&
  section_list() const
  { return this->section_list_; }

  const Section_layout_order*
  get_section_order_map() const
  { return NULL; }

  bool
  is_unique_segment_for_sections_specified() const
  { return false; }

  bool
  is_section_ordering_specified() const
  { return false; }

  bool
  any_postprocessing_sections() const
  { return false; }

  off_t
  output_file_size() const
  { return 0; }

  const Stringpool*
  sympool() const
  { return NULL; }

  const Stringpool*
  dynpool() const
  { return NULL; }

  // Returns the token the closing task must wait on.
  Task_token*
  queue_build_id_tasks(Workqueue*, Task_token* build_id_blocker,
		       Output_file*)
  { return build_id_blocker; }

  void
  print_stats() const
  { }

 private:
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;

  Script_options* script_options_;
  Incremental_inputs* incremental_inputs_;
  Incremental_binary* incremental_base_;
  Section_list section_list_;
};

// Finalises the layout, opens the output file and queues the final
// tasks.

class Layout_task_runner : public Task_function_runner
{
 public:
  Layout_task_runner(const General_options& options,
		     const Input_objects* input_objects,
		     Symbol_table* symtab, Target*, Layout* layout,
		     Mapfile*)
    : options_(options), input_objects_(input_objects), symtab_(symtab),
      layout_(layout)
  { }

  void
  run(Workqueue*, const Task*);

 private:
  const General_options& options_;
  const Input_objects* input_objects_;
  Symbol_table* symtab_;
  Layout* layout_;
};

// Closes the output file. The last task of the link: it owns the output
// file and the final phase's token that several tasks share.

class Close_task_runner : public Task_function_runner
{
 public:
  Close_task_runner(const General_options*, const Layout*, Output_file* of,
		    Task_token* output_sections_blocker = NULL)
    : of_(of), output_sections_blocker_(output_sections_blocker)
  { }

  ~Close_task_runner();

  void
  run(Workqueue*, const Task*);

 private:
  Output_file* of_;
  Task_token* output_sections_blocker_;
};

class Write_symbols_task : public Placeholder_task
{
 public:
  Write_symbols_task(Layout*, Symbol_table*, const Input_objects*,
		     const Stringpool*, const Stringpool*, Output_file*,
		     Task_token* final_blocker)
    : Placeholder_task(NULL, final_blocker, "Write_symbols_task")
  { }
};

class Write_sections_task : public Placeholder_task
{
 public:
  Write_sections_task(const Layout*, Output_file*,
		      Task_token* output_sections_blocker,
		      Task_token* final_blocker)
    : Placeholder_task(NULL, output_sections_blocker, "Write_sections_task",
		       final_blocker)
  { }
};

class Write_data_task : public Placeholder_task
{
 public:
  Write_data_task(const Layout*, const Symbol_table*, Output_file*,
		  Task_token* final_blocker)
    : Placeholder_task(NULL, final_blocker, "Write_data_task")
  { }
};

class Write_after_input_sections_task : public Placeholder_task
{
 public:
  Write_after_input_sections_task(Layout*, Output_file*,
				  Task_token* input_sections_blocker,
				  Task_token* final_blocker)
    : Placeholder_task(input_sections_blocker, final_blocker,
		       "Write_after_input_sections_task")
  { }
};

} // End namespace varn.

#endif // !defined(VARN_LAYOUT_H)
