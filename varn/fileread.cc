// fileread.cc -- input files.

#include "fileread.h"
#include "options.h"

namespace varn
{

Input_file::Input_file(const Input_file_argument* input_argument)
  : input_argument_(input_argument)
{
}

const char*
Input_file::name() const
{
  return this->input_argument_->name();
}

bool
Input_file::just_symbols() const
{
  return this->input_argument_->just_symbols();
}

} // End namespace varn.
