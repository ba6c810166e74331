// relax.cc -- the layout's snapshot between relaxation passes and the
// check that passes repeat each other.

#include "varn.h"
#include "layout.h"
#include "output.h"
#include "parameters.h"

namespace varn
{

// What each output section looked like after the first pass.

class Relaxation_debug_check
{
 public:
  Relaxation_debug_check()
    : section_infos_()
  { }

  // Everything must still be unplaced when the snapshot is taken.
  void
  check_output_data_for_reset_values(const Layout::Section_list& sections,
				     const Layout::Data_list& special_outputs,
				     const Layout::Data_list& relax_outputs);

  // Appends one entry for each section in list order, so an entry's index is the section's
  // position. Earlier entries are not cleared, which is why only pass 0 calls it.
  void
  read_sections(const Layout::Section_list& sections);

  // Compares the current list with the snapshot position by position. The first difference is
  // fatal.
  void
  verify_sections(const Layout::Section_list& sections);

 private:
  struct Section_info
  {
    Output_section* output_section;
    uint64_t address;
    off_t data_size;
    off_t offset;
  };

  // Reads a value only if it is marked valid; otherwise an unset address becomes 0 and an unset
  // size or offset -1. A size that was unset in the snapshot and is 16 now therefore compares as
  // -1 against 16 and counts as a change.
  static Section_info
  info_of(Output_section* os)
  {
    Section_info info;
    info.output_section = os;
    info.address = os->is_address_valid() ? os->address() : 0;
    info.data_size = os->is_data_size_valid() ? os->data_size() : -1;
    info.offset = os->is_offset_valid() ? os->offset() : -1;
    return info;
  }

  std::vector<Section_info> section_infos_;
};

void
Relaxation_debug_check::check_output_data_for_reset_values(
    const Layout::Section_list& sections,
    const Layout::Data_list& special_outputs,
    const Layout::Data_list& relax_outputs)
{
  for (const Output_section* os : sections)
    varn_assert(os->address_and_file_offset_have_reset_values());
  for (const Output_data* od : special_outputs)
    varn_assert(od->address_and_file_offset_have_reset_values());
  varn_assert(relax_outputs.empty());
}

void
Relaxation_debug_check::read_sections(const Layout::Section_list& sections)
{
  for (Output_section* os : sections)
    this->section_infos_.push_back(info_of(os));
}

void
Relaxation_debug_check::verify_sections(const Layout::Section_list& sections)
{
  for (size_t i = 0; i < sections.size(); ++i)
    {
      Output_section* os = sections[i];
      if (i >= this->section_infos_.size())
	varn_fatal("Section_info of %s missing.\n", os->name());
      const Section_info& info(this->section_infos_[i]);
      // Identity is the pointer, so two sections that swapped places are caught even if their
      // sizes agree.
      if (os != info.output_section)
	varn_fatal("Section order changed.  Expecting %s but see %s\n",
		   info.output_section->name(), os->name());
      Section_info now = info_of(os);
      if (now.address != info.address
	  || now.data_size != info.data_size
	  || now.offset != info.offset)
	varn_fatal("Section %s changed.\n", os->name());
    }
}

void
Layout::prepare_for_relaxation()
{
  // Created only under this debug flag. Elsewhere a NULL pointer means that no checking is wanted.
  if (is_debugging_enabled(DEBUG_RELAXATION))
    this->relaxation_debug_check_ = new Relaxation_debug_check();

  this->segment_states_ = new Segment_states();
  this->save_segments(this->segment_states_);

  for (Output_section* os : this->section_list_)
    os->save_states();

  if (is_debugging_enabled(DEBUG_RELAXATION))
    this->relaxation_debug_check_->check_output_data_for_reset_values(
	this->section_list_, this->special_output_list_,
	this->relax_output_list_);

  this->record_output_section_data_from_script_ = true;
}

void
Layout::free_relaxation_states()
{
  if (this->segment_states_ != NULL)
    {
      // The map owns the segment copies, so they go before the map itself. The keys are the
      // layout's live segments and are left alone.
      for (auto& p : *this->segment_states_)
	delete p.second;
      delete this->segment_states_;
      this->segment_states_ = NULL;
    }
  delete this->relaxation_debug_check_;
  this->relaxation_debug_check_ = NULL;
}

void
Layout::save_segments(Segment_states* segment_states)
{
  // The live segment's address is the key and a copy-constructed segment the value, which lets
  // restore_segments find the saved state of a given segment.
  for (const Output_segment* segment : this->segment_list_)
    (*segment_states)[segment] = new Output_segment(*segment);
}

// Puts saved contents back into the live objects, so pointers to those segments stay good. If A
// and B were saved and the pass added C, then A and B are overwritten in place and C is erased and
// deleted.
void
Layout::restore_segments(const Segment_states* segment_states)
{
  // Cleared first, since either may point to a segment that is deleted below. The loop sets them
  // again from the restored types.
  this->tls_segment_ = NULL;
  this->relro_segment_ = NULL;
  Segment_list::iterator p = this->segment_list_.begin();
  while (p != this->segment_list_.end())
    {
      Segment_states::const_iterator q = segment_states->find(*p);
      if (q == segment_states->end())
	{
	  // Made during the pass.
	  Output_segment* segment = *p;
	  // erase() already returns the next position, so this path must not reach the increment at
	  // the end of the loop.
	  p = this->segment_list_.erase(p);
	  delete segment;
	  continue;
	}
      **p = *q->second;
      if ((*p)->type() == elfcpp::PT_TLS)
	this->tls_segment_ = *p;
      else if ((*p)->type() == elfcpp::PT_GNU_RELRO)
	this->relro_segment_ = *p;
      ++p;
    }
}

void
Layout::clean_up_after_relaxation()
{
  this->restore_segments(this->segment_states_);
  if (this->script_options_->saw_sections_clause())
    this->script_options_->script_sections()->release_segments();

  for (Output_section* os : this->section_list_)
    {
      // The saved state comes back before the test for adjustment, so the test and the adjustment
      // work on restored data. Placement is reset last.
      os->restore_states();
      if (os->section_offsets_need_adjustment())
	os->adjust_section_offsets();
      os->reset_address_and_file_offset();
      os->reset_out_shndx();
    }

  for (Output_data* od : this->special_output_list_)
    od->reset_address_and_file_offset();

  // This list and relax_output_list_ own their entries. Both are emptied so that the next pass
  // starts without leftovers from this one.
  for (Output_data* posd : this->script_output_section_data_list_)
    delete posd;
  this->script_output_section_data_list_.clear();

  for (Output_data* od : this->relax_output_list_)
    delete od;
  this->relax_output_list_.clear();
}

// Pass 0 records the sections and each later pass is compared with that record, not with the pass
// just before it.
void
Layout::check_relaxation_pass(int pass)
{
  if (this->relaxation_debug_check_ == NULL)
    return;
  if (pass == 0)
    this->relaxation_debug_check_->read_sections(this->section_list_);
  else
    this->relaxation_debug_check_->verify_sections(this->section_list_);
}

} // End namespace varn.
