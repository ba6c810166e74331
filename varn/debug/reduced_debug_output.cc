// reduced_debug_output.cc -- ".debug_abbrev" and ".debug_info" reduced to
// the top DIE of every unit.

#include "reduced_debug_output.h"

#include <cstring>

#include "dwarf.h"
#include "dwarf_reader.h"
#include "errors.h"
#include "int_encoding.h"
#include "output.h"
#include "parameters.h"
#include "varn.h"

namespace varn
{

namespace
{

// Writes OS: DATA, or after a failure its unreduced buffer.
void
write_reduced(Output_file* of, Output_section* os, bool failed,
	      const std::vector<unsigned char>& data)
{
  // The size was fixed by set_final_data_size from the same failure flag, so it matches whichever
  // source is copied here.
  const off_t off = os->offset();
  const off_t size = os->data_size();
  unsigned char* view = of->get_output_view(off, size);
  if (failed)
    memcpy(view, os->postprocessing_buffer(), size);
  else if (size > 0)
    memcpy(view, data.data(), size);
  of->write_output_view(off, size, view);
}

} // End anonymous namespace.

// Output_reduced_debug_abbrev_section.

void
Output_reduced_debug_abbrev_section::failed(const char* reason)
{
  // Only the first failure with a reason is reported. A NULL reason marks the section failed
  // without a warning of its own.
  if (!this->failed_ && reason != NULL)
    varn_warning("%s", reason);
  this->failed_ = true;
}

// Merges the abbreviation tables into one, keeping only compile unit entries and numbering them
// anew from 1. If two tables both use code 1 for their compile unit, the entries become 1 and 2,
// and abbrev_mapping_ leads from table offset and old code to the new number.
void
Output_reduced_debug_abbrev_section::reduce()
{
  if (this->reduced_)
    return;
  // Set before the work starts, so a failed attempt is not repeated by the other callers.
  this->reduced_ = true;

  // The input sections are relocated into the buffer; add our own data.
  this->unreduced_size_ = this->postprocessing_buffer_size();
  this->write_to_postprocessing_buffer();
  const unsigned char* buffer = this->postprocessing_buffer();
  const unsigned char* const end = buffer + this->unreduced_size_;
  const char* const extends
    = _("Debug abbreviations extend beyond .debug_abbrev section; "
	"failed to reduce debug abbreviations");

  const unsigned char* p = buffer;
  while (p < end)
    {
      // Units name their table by this offset, so it is half of the mapping key; codes are unique
      // only within a table.
      const uint64_t table_offset = p - buffer;
      for (;;)
	{
	  const unsigned char* code_start = p;
	  uint64_t code;
	  // Reaching the end here means that the current table lacks its terminator.
	  if (p >= end || !dwarf_read_uleb(&p, end, &code))
	    {
	      this->failed(extends);
	      return;
	    }
	  if (code == 0)
	    {
	      // A table must end in a single zero byte.
	      if (p - code_start != 1)
		{
		  this->failed(extends);
		  return;
		}
	      break;
	    }
	  uint64_t tag;
	  if (!dwarf_read_uleb(&p, end, &tag) || p >= end)
	    {
	      this->failed(extends);
	      return;
	    }
	  ++p;				// children
	  const unsigned char* attrs = p;
	  // Stops at the pair of zero bytes that closes the attribute list. Stepping over the pair
	  // afterwards makes it part of the copied range, where get_die_end needs it to stop.
	  while (p + 1 < end && (p[0] != 0 || p[1] != 0))
	    ++p;
	  if (p + 1 >= end)
	    {
	      this->failed(extends);
	      return;
	    }
	  p += 2;
	  if (tag == elfcpp::DW_TAG_compile_unit)
	    {
	      ++this->abbrev_count_;
	      write_unsigned_LEB_128(&this->data_, this->abbrev_count_);
	      write_unsigned_LEB_128(&this->data_, elfcpp::DW_TAG_compile_unit);
	      // Only the top DIE of a unit is kept, so it must no longer announce children.
	      this->data_.push_back(elfcpp::DW_CHILDREN_no);
	      // The position is taken after the code, tag and children byte but before the attributes
	      // are appended, so it marks the first attribute and form pair.
	      this->abbrev_mapping_[Abbrev_key(table_offset, code)]
		= Abbrev_value(this->abbrev_count_, this->data_.size());
	      this->data_.insert(this->data_.end(), attrs, p);
	    }
	}
    }
  // Ends the single merged table.
  this->data_.push_back(0);
}

// Replaces *ABBREV_NUMBER by its new number and returns the attribute list, or returns NULL and
// leaves the number alone when the entry was not kept. That happens for a top DIE that is not a
// compile unit. The pointer goes into data_, which no longer grows once reduce has run.
const unsigned char*
Output_reduced_debug_abbrev_section::get_new_abbrev(uint64_t* abbrev_number,
						     uint64_t abbrev_offset)
{
  this->reduce();
  std::map<Abbrev_key, Abbrev_value>::const_iterator it
    = this->abbrev_mapping_.find(Abbrev_key(abbrev_offset, *abbrev_number));
  if (it == this->abbrev_mapping_.end())
    return NULL;
  *abbrev_number = it->second.first;
  return &this->data_[it->second.second];
}

void
Output_reduced_debug_abbrev_section::set_final_data_size()
{
  // Sizing the info section also sizes this one, so a second call must change nothing.
  if (this->sized_)
    return;
  this->reduce();
  // A failed .debug_info takes its abbreviations with it.
  if (this->info_ != NULL)
    this->info_->reduce();
  this->sized_ = true;
  // The failure flag has to be settled by now: unreduced info still uses the old codes and table
  // offsets, so both sections must be written in the same form.
  this->set_data_size(this->failed_
		      ? this->unreduced_size_
		      : static_cast<off_t>(this->data_.size()));
}

void
Output_reduced_debug_abbrev_section::do_write(Output_file* of)
{
  write_reduced(of, this, this->failed_, this->data_);
}

// Output_reduced_debug_info_section.

void
Output_reduced_debug_info_section::failed(const char* reason)
{
  if (!this->failed_ && reason != NULL)
    varn_warning("%s", reason);
  this->failed_ = true;
  if (this->associated_abbrev_ != NULL)
    this->associated_abbrev_->failed(NULL);
}

// Walks the attribute and form pairs at ABBREV and skips one value in DIE for each, up to the zero
// pair. DIE must point behind the abbreviation code. *DIE_END is set only on success.
bool
Output_reduced_debug_info_section::get_die_end(
    const unsigned char* die, const unsigned char* abbrev,
    const unsigned char* abbrev_end, const unsigned char** die_end,
    const unsigned char* buffer_end, int address_size, int ref_addr_size,
    bool is64)
{
  for (;;)
    {
      uint64_t attr, form;
      if (!dwarf_read_uleb(&abbrev, abbrev_end, &attr)
	  || !dwarf_read_uleb(&abbrev, abbrev_end, &form))
	return false;
      if (attr == 0 && form == 0)
	break;
      if (die >= buffer_end)
	return false;
      // Neither indirect forms nor split-DWARF indexes are reduced.
      if (form == elfcpp::DW_FORM_indirect
	  || form == elfcpp::DW_FORM_GNU_addr_index
	  || form == elfcpp::DW_FORM_GNU_str_index)
	return false;
      die = dwarf_skip_attribute(form, die, buffer_end, address_size,
				 ref_addr_size, is64 ? 8 : 4,
				 parameters->target().is_big_endian());
      if (die == NULL)
	return false;
    }
  *die_end = die;
  return true;
}

// Rewrites each unit as a header and its top DIE, dropping everything below it. Any failure gives
// up the whole section, not just the unit, and takes the abbreviations along.
void
Output_reduced_debug_info_section::reduce()
{
  if (this->reduced_)
    return;
  this->reduced_ = true;

  this->unreduced_size_ = this->postprocessing_buffer_size();
  this->write_to_postprocessing_buffer();

  Output_reduced_debug_abbrev_section* abbrevs = this->associated_abbrev_;
  if (abbrevs == NULL)
    {
      this->failed(_("Debug abbreviations are missing; "
		     "failed to reduce debug info"));
      return;
    }
  abbrevs->reduce();
  if (abbrevs->is_failed())
    {
      // Already reported.
      this->failed(NULL);
      return;
    }

  const unsigned char* buffer = this->postprocessing_buffer();
  const unsigned char* const end = buffer + this->unreduced_size_;
  const unsigned char* p = buffer;
  while (p < end)
    {
      if (end - p < 4)
	{
	  this->failed(_("Debug info extends beyond .debug_info section; "
			 "failed to reduce debug info"));
	  return;
	}
      uint64_t length = read_from_pointer<32>(&p);
      // This length value is the DWARF escape for the 64-bit format; the real length follows in 8
      // bytes.
      bool is64 = length == 0xffffffff;
      int version;
      uint64_t abbrev_offset;
      int address_size;
      if (is64)
	{
	  // The 64-bit header still needs 8 bytes of length, 2 of version, 8 of abbreviation offset
	  // and 1 of address size, 19 in all, plus at least one byte for the DIE's code.
	  if (end - p <= 19)
	    {
	      this->failed(_("Debug info extends beyond .debug_info section;"
			     "failed to reduce debug info"));
	      return;
	    }
	  length = read_from_pointer<64>(&p);
	}
      else if (end - p <= 7)
	{
	  this->failed(_("Debug info extends beyond .debug_info section; "
			 "failed to reduce debug info"));
	  return;
	}
      // A length that runs past the section is cut to its end. Comparing before adding keeps the
      // pointer inside the buffer.
      const unsigned char* const next_unit = (length > static_cast<uint64_t>(
						  end - p)
					      ? end : p + length);
      version = read_from_pointer<16>(&p);
      if (!dwarf_version_supported(version))
	{
	  char buf[120];
	  snprintf(buf, sizeof buf,
		   _("DWARF version %d in .debug_info is not supported; "
		     "failed to reduce debug info"),
		   version);
	  this->failed(buf);
	  return;
	}
      abbrev_offset = (is64
		       ? read_from_pointer<64>(&p)
		       : read_from_pointer<32>(&p));
      address_size = *p++;
      // DW_FORM_ref_addr values have the size of an address in DWARF 2 and of an offset in later
      // versions.
      const int ref_addr_size = (version == 2
				 ? address_size : (is64 ? 8 : 4));

      uint64_t abbrev_number;
      const unsigned char* die_abbrev = NULL;
      const unsigned char* die_end = NULL;
      // Leaves P at the first attribute value, which is where get_die_end starts and the copy
      // below begins.
      if (dwarf_read_uleb(&p, next_unit, &abbrev_number))
	die_abbrev = abbrevs->get_new_abbrev(&abbrev_number, abbrev_offset);
      if (die_abbrev == NULL
	  || !get_die_end(p, die_abbrev, abbrevs->reduced_data_end(),
			  &die_end, next_unit, address_size, ref_addr_size,
			  is64))
	{
	  this->failed(_("Invalid DIE in debug info; "
			 "failed to reduce debug info"));
	  return;
	}

      // The new code can be longer or shorter than the old one, so its size is computed afresh.
      size_t code_size = get_length_as_unsigned_LEB_128(abbrev_number);
      size_t attrs_size = die_end - p;
      if (is64)
	{
	  insert_into_vector<32>(&this->data_, 0xffffffff);
	  insert_into_vector<64>(&this->data_, 11 + code_size + attrs_size);
	  insert_into_vector<16>(&this->data_, version);
	  insert_into_vector<64>(&this->data_, 0);
	}
      else
	{
	  // The length leaves out its own field: 2 bytes of version, 4 of offset and 1 of address size
	  // make 7. A one-byte code and 30 bytes of attributes give 38. The offset written next is 0
	  // because there is just one merged table.
	  insert_into_vector<32>(&this->data_, 7 + code_size + attrs_size);
	  insert_into_vector<16>(&this->data_, version);
	  insert_into_vector<32>(&this->data_, 0);
	}
      this->data_.push_back(address_size);
      write_unsigned_LEB_128(&this->data_, abbrev_number);
      this->data_.insert(this->data_.end(), p, die_end);

      // Passes over the children and whatever else the unit holds.
      p = next_unit;
    }
}

void
Output_reduced_debug_info_section::set_final_data_size()
{
  // Must come before the abbreviations are sized, since their size depends on whether this step
  // failed.
  this->reduce();
  // The abbreviations are sized first: a failure here reaches them.
  if (this->associated_abbrev_ != NULL)
    this->associated_abbrev_->set_final_data_size();
  this->set_data_size(this->failed_
		      ? this->unreduced_size_
		      : static_cast<off_t>(this->data_.size()));
}

void
Output_reduced_debug_info_section::do_write(Output_file* of)
{
  write_reduced(of, this, this->failed_, this->data_);
}

} // End namespace varn.
