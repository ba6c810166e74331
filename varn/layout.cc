// layout.cc -- the output layout.

#include "layout.h"
#include "incremental.h"
#include "options.h"
#include "output.h"
#include "parameters.h"

namespace varn
{

Layout::Layout(int, Script_options* script_options)
  : script_options_(script_options), incremental_inputs_(NULL),
    incremental_base_(NULL), section_list_()
{
  if (parameters->incremental())
    this->incremental_inputs_ = new Incremental_inputs();
}

void
Layout_task_runner::run(Workqueue* workqueue, const Task*)
{
  // The output is neither laid out nor written yet.
  Output_file* of = new Output_file(this->options_.output_file_name());
  queue_final_tasks(this->options_, this->input_objects_, this->symtab_,
		    this->layout_, workqueue, of);
}

Close_task_runner::~Close_task_runner()
{
  delete this->of_;
  delete this->output_sections_blocker_;
}

void
Close_task_runner::run(Workqueue*, const Task*)
{
  this->of_->close();
}

} // End namespace varn.
