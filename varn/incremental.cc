// incremental.cc -- incremental linking.

#include "incremental.h"

namespace varn
{

// No incremental base can be read yet.

Incremental_binary*
open_incremental_binary(Output_file*)
{
  return NULL;
}

Object*
make_sized_incremental_object(Incremental_binary*, unsigned int,
			      Incremental_input_type,
			      const Incremental_binary::Input_reader*)
{
  varn_unreachable();
}

} // End namespace varn.
