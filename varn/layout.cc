// layout.cc -- the output layout.

#include <cstring>

#include "layout.h"
#include "incremental.h"
#include "object.h"
#include "options.h"
#include "output.h"
#include "parameters.h"
#include "phases.h"

namespace varn
{

Layout::Layout(int, Script_options* script_options)
  : script_options_(script_options), incremental_inputs_(NULL),
    incremental_base_(NULL), section_list_()
{
  if (parameters->incremental())
    this->incremental_inputs_ = new Incremental_inputs();
}

bool
Layout::match_file_name(const Relobj* relobj, const char* match)
{
  const std::string& file_name(relobj->name());
  const char* base_name = strrchr(file_name.c_str(), '/');
  base_name = base_name == NULL ? file_name.c_str() : base_name + 1;
  size_t match_len = strlen(match);
  if (strncmp(base_name, match, match_len) != 0)
    return false;
  size_t base_len = strlen(base_name);
  if (base_len != match_len + 2 && base_len != match_len + 3)
    return false;
  return memcmp(base_name + base_len - 2, ".o", 2) == 0;
}

int
Layout::special_ordering_of_input_section(const char* name)
{
  static const char* const text_section_sort[] =
  {
    ".text.unlikely",
    ".text.exit",
    ".text.startup",
    ".text.hot"
  };
  for (size_t i = 0;
       i < sizeof(text_section_sort) / sizeof(text_section_sort[0]);
       ++i)
    if (is_prefix_of(text_section_sort[i], name))
      return i;
  return -1;
}

void
Layout_task_runner::run(Workqueue* workqueue, const Task*)
{
  // The output is neither laid out nor written yet.
  Output_file* of = new Output_file(this->options_.output_file_name());
  queue_final_tasks(this->options_, this->input_objects_, this->symtab_,
		    this->layout_, workqueue, of);
}

void
Close_task_runner::run(Workqueue*, const Task*)
{
  this->of_->close();
}

} // End namespace varn.
