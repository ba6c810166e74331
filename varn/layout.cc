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

Output_section*
Layout::add_output_section_data(const char* name, elfcpp::Elf_Word type,
				elfcpp::Elf_Xword flags,
				Output_section_data* posd,
				Output_section_order, bool)
{
  Output_section* os = this->find_output_section(name);
  if (os == NULL)
    {
      os = new Output_section(name, type, flags);
      this->section_list_.push_back(os);
    }
  os->add_output_section_data(posd);
  return os;
}

Output_section*
Layout::find_output_section(const char* name) const
{
  for (Output_section* os : this->section_list_)
    if (strcmp(os->name(), name) == 0)
      return os;
  return NULL;
}

Output_segment*
Layout::find_output_segment(elfcpp::PT, elfcpp::Elf_Word,
			    elfcpp::Elf_Word) const
{
  // No segments are made yet.
  return NULL;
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
