// readsyms.cc -- the symbol-reading tasks.

#include "readsyms.h"
#include "options.h"

namespace varn
{

// The name of a command-line input in task names and messages.

static std::string
input_argument_name(const Input_argument* input_argument)
{
  if (input_argument->is_file())
    {
      const Input_file_argument& file = input_argument->file();
      if (file.is_lib())
	return std::string("-l") + file.name();
      if (file.is_searched_file())
	return std::string("-l:") + file.name();
      return file.name();
    }
  if (input_argument->is_group())
    return "--start-group";
  return "--start-lib";
}

Read_symbols::Read_symbols(Input_objects*, Symbol_table*, Layout*,
			   Dirsearch*, int, Mapfile*,
			   const Input_argument* input_argument, Input_group*,
			   Archive_member*, Task_token* this_blocker,
			   Task_token* next_blocker)
  : Placeholder_task(this_blocker, next_blocker,
		     "Read_symbols " + input_argument_name(input_argument)),
    input_argument_(input_argument)
{
}

void
Read_symbols::run(Workqueue*)
{
  varn_error(_("%s: cannot read input: reading input files is not "
	       "supported yet"),
	     input_argument_name(this->input_argument_).c_str());
}

} // End namespace varn.
