// The tasks that carry the unchanged scripts and libraries of an
// incremental update into the new record.

#include "varn.h"

#include "incremental-library.h"

#include "incremental.h"
#include "layout.h"
#include "readsyms.h"
#include "script.h"
#include "symtab.h"

namespace varn
{

// Begins the record of LIB once, with the script that named it.
void
report_incremental_library(Layout* layout, Incremental_library* lib)
{
  Incremental_inputs* inputs = layout->incremental_inputs();
  Incremental_binary* ibase = layout->incremental_base();
  varn_assert(inputs != NULL && ibase != NULL);
  if (lib->is_reported())
    return;
  lib->set_is_reported();
  inputs->report_archive_begin(lib, lib->filename(), lib->get_mtime(),
			       lib->arg_serial(),
			       ibase->get_script_info(lib->input_file_index()));
}

void
Check_script::run(Workqueue*)
{
  Incremental_inputs* inputs = this->layout_->incremental_inputs();
  varn_assert(inputs != NULL);
  Script_info* info = this->ibase_->get_script_info(this->input_file_index_);
  varn_assert(info != NULL);
  inputs->report_script(info, this->input_reader_->arg_serial(),
			this->input_reader_->get_mtime());
}

void
Check_library::run(Workqueue*)
{
  Incremental_inputs* inputs = this->layout_->incremental_inputs();
  varn_assert(inputs != NULL);
  Incremental_library* lib = this->ibase_->get_library(
      this->input_file_index_);
  varn_assert(lib != NULL);
  lib->copy_unused_symbols();
  // A reference that a member left out of the base would now satisfy
  // needs that member, which only reading the library can add.
  for (const std::string& name : lib->unused_symbols())
    {
      Symbol* sym = this->symtab_->lookup(name.c_str());
      if (sym != NULL && sym->is_forwarder())
	sym = this->symtab_->resolve_forwards(sym);
      if (sym != NULL && sym->is_undefined() && !sym->is_weak_undefined()
	  && sym->in_reg())
	varn_fallback(_("%s: %s needs a member the base left out; relink "
			"with --incremental-full"),
		      lib->filename().c_str(), name.c_str());
    }
  report_incremental_library(this->layout_, lib);
  inputs->report_archive_end(lib, lib->unused_symbols());
}

} // End namespace varn.
