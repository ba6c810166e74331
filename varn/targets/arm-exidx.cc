// arm-exidx.cc -- the rebuild of the ARM exception-index output section.

#include "arm-exidx.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <utility>

#include "elfcpp.h"
#include "errors.h"
#include "layout.h"
#include "mapfile.h"
#include "object.h"
#include "output.h"
#include "script.h"
#include "token.h"

namespace varn
{

namespace
{

// Rebuilds the exception-index output section so that its entries follow the order of the code
// they cover and leave no stretch of code under the wrong entry. fix_exidx_coverage empties the
// section, walks the code's input sections by address and puts each one's index section back
// whole, shortened or not at all. Arm_exidx_fixup makes that choice entry by entry and carries the
// last entry seen from one section to the next, so sections must be fed to it in layout order.
// Where code has no usable index, an Arm_exidx_cantunwind entry ends the coverage of the code
// before it; Arm_exidx_merged_section holds what is left of a shortened section.
const uint32_t exidx_cantunwind = 1;

uint32_t
read_word(const unsigned char* p, bool big_endian)
{
  return (big_endian
	  ? elfcpp::Swap_unaligned<32, true>::readval(p)
	  : elfcpp::Swap_unaligned<32, false>::readval(p));
}

void
write_word(unsigned char* p, uint32_t v, bool big_endian)
{
  if (big_endian)
    elfcpp::Swap_unaligned<32, true>::writeval(p, v);
  else
    elfcpp::Swap_unaligned<32, false>::writeval(p, v);
}

// Output sections by ascending address.
struct Output_section_address_less_than
{
  bool
  operator()(const Output_section* a, const Output_section* b) const
  {
    // The set that uses this order treats sections that compare equal as one, so two sections at
    // the same address, such as an empty one and its neighbour, need the tie broken or one would
    // be lost. The name comes first to keep the result independent of where objects were
    // allocated; the pointer settles equal names.
    if (a->address() != b->address())
      return a->address() < b->address();
    const int c = strcmp(a->name(), b->name());
    if (c != 0)
      return c < 0;
    return std::less<const Output_section*>()(a, b);
  }
};

} // End anonymous namespace.

// ---- Arm_exidx_cantunwind.

void
Arm_exidx_cantunwind::do_write(Output_file* of)
{
  Relobj* relobj = this->relobj();
  const unsigned int shndx = this->shndx();
  Output_section* os = relobj->output_section(shndx);
  // A damaged object's code section without a place: the link fails.
  if (os == NULL)
    {
      relobj->error(_("EXIDX entry for section %u, which is not in the "
		      "output"), shndx);
      return;
    }

  uint64_t text_start;
  uint64_t text_size;
  const uint64_t offset = relobj->output_section_offset(shndx);
  // An offset of -1 marks a section that was replaced by a relaxed one, whose address and size are
  // then the ones that count.
  if (offset != -1ULL)
    {
      text_start = os->address() + offset;
      text_size = this->exidx_->text_size();
    }
  else
    {
      const Output_relaxed_input_section* poris =
	os->find_relaxed_input_section(relobj, shndx);
      if (poris == NULL)
	{
	  relobj->error(_("EXIDX entry for section %u, which has no place "
			  "in the output"), shndx);
	  return;
	}
      text_start = poris->address();
      text_size = poris->data_size();
    }

  const uint64_t address = this->address();
  // The entry starts where the covered code ends, so the code before it keeps its own entry and
  // only what follows is marked as not unwindable.
  const int64_t displacement = static_cast<int64_t>(text_start + text_size)
			       - static_cast<int64_t>(address);
  // The first word is a signed 31-bit distance from the word itself, with bit 31 clear. With the
  // entry at 0x20000 and the code ending at 0x10000, the distance is -0x10000 and the word
  // 0x7fff0000.
  if (displacement < -0x40000000LL || displacement > 0x3fffffffLL)
    varn_error(_("PREL31 overflow in EXIDX_CANTUNWIND entry"));

  unsigned char* view = of->get_output_view(this->offset(), 8);
  write_word(view, static_cast<uint32_t>(displacement) & 0x7fffffffU,
	     this->big_endian_);
  write_word(view + 4, exidx_cantunwind, this->big_endian_);
  of->write_output_view(this->offset(), 8, view);
}

void
Arm_exidx_cantunwind::do_print_to_mapfile(Mapfile* mapfile) const
{ mapfile->print_output_data(this, _("** ARM cantunwind")); }

// ---- Arm_exidx_merged_section.

Arm_exidx_merged_section::Arm_exidx_merged_section(
    const Arm_exidx_input_section& exidx_input_section,
    Arm_exidx_section_offset_map section_offset_map, uint32_t deleted_bytes)
  : Output_relaxed_input_section(exidx_input_section.relobj(),
				 exidx_input_section.shndx(),
				 exidx_input_section.addralign()),
    exidx_input_section_(exidx_input_section),
    section_offset_map_(std::move(section_offset_map)),
    section_contents_()
{
  // A section that loses nothing is kept as it is and one that loses everything is dropped, so
  // neither may come here.
  varn_assert(deleted_bytes != 0
	      && deleted_bytes < exidx_input_section.size());
  this->section_contents_.assign(exidx_input_section.size() - deleted_bytes,
				 0);
  // The size is final from here on, although the bytes stay zero until build_contents fills them.
  this->set_data_size(this->section_contents_.size());
  this->fix_data_size();
}

void
Arm_exidx_merged_section::build_contents(const unsigned char* contents,
					 section_size_type len)
{
  const section_offset_type size = this->exidx_input_section_.size();
  const section_offset_type new_size = this->section_contents_.size();
  varn_assert(static_cast<section_offset_type>(len) >= size);
  section_offset_type in_start = 0;
  section_offset_type out_start = 0;
  // Each map entry describes a run by its last byte: the key is the input offset, the value the
  // output offset or invalid_offset for a deleted run. Ascending keys make each run start right
  // after the previous one. With the map 7 to 7, 15 to invalid and 23 to 15, input bytes 0-7 and
  // 16-23 become output bytes 0-15.
  for (const auto& p : this->section_offset_map_)
    {
      const section_offset_type in_end = p.first;
      const section_offset_type out_end = p.second;
      varn_assert(in_end >= in_start);
      if (out_end != Arm_exidx_input_section::invalid_offset)
	{
	  const section_offset_type run = in_end - in_start + 1;
	  varn_assert(in_end < size && out_end < new_size
		      && out_end - out_start + 1 == run);
	  memcpy(&this->section_contents_[out_start], contents + in_start,
		 run);
	  out_start = out_end + 1;
	}
      in_start = in_end + 1;
    }
}

bool
Arm_exidx_merged_section::do_output_offset(const Relobj* object,
					   unsigned int shndx,
					   section_offset_type offset,
					   section_offset_type* poutput) const
{
  // False means the question is about another section; true with invalid_offset means the byte is
  // out of range or was deleted.
  if (object != this->relobj() || shndx != this->shndx())
    return false;
  if (offset < 0
      || offset >= static_cast<section_offset_type>(
		     this->exidx_input_section_.size()))
    {
      *poutput = Arm_exidx_input_section::invalid_offset;
      return true;
    }
  // The first key not below OFFSET is the last byte of the run that holds it, and the distance
  // back from that byte is the same in the output. With a run 23 to 15, offset 18 gives 15 - (23 -
  // 18) = 10. The last key is the input size minus 1, so a run is found for every offset in range.
  auto p = this->section_offset_map_.lower_bound(offset);
  varn_assert(p != this->section_offset_map_.end());
  if (p->second == Arm_exidx_input_section::invalid_offset)
    *poutput = Arm_exidx_input_section::invalid_offset;
  else
    *poutput = p->second - (p->first - offset);
  return true;
}

void
Arm_exidx_merged_section::do_write(Output_file* of)
{
  if (this->relobj()->output_section(this->shndx()) == NULL)
    {
      this->relobj()->error(_("EXIDX section %u is not in the output"),
			    this->shndx());
      return;
    }
  const section_size_type len = this->section_contents_.size();
  if (len == 0)
    return;
  of->write(this->offset(), this->section_contents_.data(), len);
}

// ---- Arm_exidx_fixup.

void
Arm_exidx_fixup::add_exidx_cantunwind_as_needed()
{
  // Without an earlier index section there is no coverage to end, and after a cantunwind entry
  // another would add nothing. Recording the new type makes repeated calls over several uncovered
  // sections add a single entry.
  if (this->last_unwind_type_ == UT_EXIDX_CANTUNWIND
      || this->last_input_section_ == NULL)
    return;
  Arm_exidx_cantunwind* entry =
    new Arm_exidx_cantunwind(this->last_input_section_, this->big_endian_);
  this->made_.push_back(entry);
  this->exidx_output_section_->add_output_section_data(entry);
  this->last_unwind_type_ = UT_EXIDX_CANTUNWIND;
}

void
Arm_exidx_fixup::update_offset_map(section_offset_type input_offset,
				   section_size_type deleted_bytes,
				   bool delete_entry)
{
  // The map is made on first use, so a null map tells the caller that the section was kept whole
  // or deleted whole.
  if (this->section_offset_map_ == NULL)
    this->section_offset_map_ = new Arm_exidx_section_offset_map();
  (*this->section_offset_map_)[input_offset] =
    (delete_entry
     ? Arm_exidx_input_section::invalid_offset
     : input_offset - static_cast<section_offset_type>(deleted_bytes));
}

bool
Arm_exidx_fixup::process_exidx_entry(uint32_t word)
{
  bool delete_entry;
  if (word == exidx_cantunwind)
    {
      // A cantunwind entry after another is redundant whether or not merging is on, since the
      // earlier one already covers the code up to the next entry.
      delete_entry = this->last_unwind_type_ == UT_EXIDX_CANTUNWIND;
      this->last_unwind_type_ = UT_EXIDX_CANTUNWIND;
    }
  else if ((word & 0x80000000U) != 0)
    {
      // Bit 31 marks unwind instructions held in the word itself, so equal words mean equal
      // unwinding and the second entry can go.
      delete_entry = (this->merge_exidx_entries_
		      && this->last_unwind_type_ == UT_INLINED_ENTRY
		      && this->last_inlined_entry_ == word);
      this->last_unwind_type_ = UT_INLINED_ENTRY;
      this->last_inlined_entry_ = word;
    }
  else
    {
      // Such a word is a place-relative reference to a table, so equal values in two entries do
      // not mean the same table; these entries are kept.
      delete_entry = false;
      this->last_unwind_type_ = UT_NORMAL_ENTRY;
    }
  return delete_entry;
}

uint32_t
Arm_exidx_fixup::process_exidx_section(const Arm_exidx_input_section* exidx,
				       const unsigned char* contents,
				       section_size_type size,
				       Arm_exidx_section_offset_map** pmap)
{
  Relobj* relobj = exidx->relobj();
  const unsigned int shndx = exidx->shndx();
  *pmap = NULL;

  if ((size & 7) != 0)
    {
      varn_error(_("uneven .ARM.exidx section size in %s section %u"),
		 relobj->name().c_str(), shndx);
      // The section stays whole, and UT_NONE keeps the next entry from being deleted as a repeat
      // of one that was not read.
      this->last_input_section_ = exidx;
      this->last_unwind_type_ = UT_NONE;
      return 0;
    }

  varn_assert(this->section_offset_map_ == NULL);
  uint32_t deleted_bytes = 0;
  bool prev_delete_entry = false;
  for (section_size_type i = 0; i < size; i += 8)
    {
      const uint32_t word = read_word(contents + i + 4, this->big_endian_);
      const bool delete_entry = this->process_exidx_entry(word);
      // A run is recorded only when the choice flips, with the bytes deleted up to its end. For
      // keep, delete, keep the map gets 7 to 7, 15 to invalid and, after the loop, 23 to 15. At
      // offset 0 no run has ended yet.
      if (delete_entry != prev_delete_entry && i != 0)
	this->update_offset_map(i - 1, deleted_bytes, prev_delete_entry);
      if (delete_entry)
	deleted_bytes += 8;
      prev_delete_entry = delete_entry;
    }

  if (this->section_offset_map_ != NULL)
    this->update_offset_map(size - 1, deleted_bytes, prev_delete_entry);
  *pmap = this->section_offset_map_;
  // The map now belongs to the caller, and the next section must start with none.
  this->section_offset_map_ = NULL;
  this->last_input_section_ = exidx;

  // Only a section that keeps at least one entry counts, so the link names code that the output
  // table really describes.
  if (this->first_output_text_section_ == NULL && deleted_bytes != size)
    {
      Output_section* os = relobj->output_section(exidx->link());
      varn_assert(os != NULL);
      this->first_output_text_section_ = os;
    }
  return deleted_bytes;
}

// ---- The rebuild.

void
fix_exidx_coverage(Layout* layout, const Input_objects* input_objects,
		   Output_section* exidx_output_section,
		   Arm_exidx_objects* objects, bool merge_exidx_entries,
		   bool big_endian, const Task* task,
		   std::vector<std::unique_ptr<Output_section_data> >* made)
{
  typedef std::pair<Relobj*, unsigned int> Section;

  // The output sections of the covered text, by address.
  std::set<Output_section*, Output_section_address_less_than> text_sections;
  std::vector<unsigned int> shndx_list;
  for (auto p = input_objects->relobj_begin();
       p != input_objects->relobj_end(); ++p)
    {
      objects->exidx_shndx_list(*p, &shndx_list);
      for (unsigned int shndx : shndx_list)
	{
	  const Arm_exidx_input_section* exidx =
	    objects->exidx_by_shndx(*p, shndx);
	  varn_assert(exidx != NULL);
	  if (exidx->has_errors())
	    continue;
	  Output_section* os = (*p)->output_section(exidx->link());
	  if (os != NULL && (os->flags() & elfcpp::SHF_ALLOC) != 0)
	    text_sections.insert(os);
	}
    }

  // Their input sections in layout order.
  std::vector<Section> text_list;
  // Sections without an index are listed too, because the walk below must end the coverage in
  // front of them.
  for (Output_section* os : text_sections)
    for (const Output_section::Input_section& is : os->input_sections())
      if (is.is_input_section() || is.is_relaxed_input_section())
	text_list.push_back(Section(is.relobj(), is.shndx()));

  // Take the EXIDX input sections out.
  Output_section* const exidx_os = exidx_output_section;
  varn_assert(exidx_os->type() == elfcpp::SHT_ARM_EXIDX);
  // The saved states describe the old list of inputs, so they go before the list is taken out; new
  // ones are saved once the rebuilt list is complete.
  exidx_os->discard_states();
  exidx_os->reset_address_and_file_offset();
  Output_section::Input_section_list removed;
  exidx_os->take_input_sections(&removed);
  bool foreign = false;
  std::map<Section, size_t> removed_index;
  for (size_t i = 0; i < removed.size(); ++i)
    {
      const Output_section::Input_section& is = removed[i];
      if (!is.is_input_section()
	  || objects->exidx_by_shndx(is.relobj(), is.shndx()) == NULL)
	foreign = true;
      else
	removed_index[Section(is.relobj(), is.shndx())] = i;
    }
  // Those pieces leave the section.
  if (foreign)
    varn_error(_("Found non-EXIDX input sections in EXIDX output section"));
  // Set for each section that was put back or dropped on purpose; whatever remains false is
  // removed at the end.
  std::vector<bool> processed(removed.size(), false);

  Arm_exidx_fixup fixup(exidx_os, merge_exidx_entries, big_endian);
  const bool have_sections_clause =
    layout->script_options()->saw_sections_clause();
  for (const Section& text : text_list)
    {
      Relobj* relobj = text.first;
      const Arm_exidx_input_section* exidx =
	objects->exidx_by_link(relobj, text.second);
      if (exidx == NULL || exidx->has_errors())
	{
	  fixup.add_exidx_cantunwind_as_needed();
	  continue;
	}
      const unsigned int shndx = exidx->shndx();
      auto r = removed_index.find(Section(relobj, shndx));
      if (r == removed_index.end())
	{
	  // A linker script may place an index section elsewhere by intent, so this is only a warning
	  // then.
	  if (have_sections_clause)
	    varn_warning(_("unwinding may not work because EXIDX input section "
			   "%u of %s is not in EXIDX output section"),
			 shndx, relobj->name().c_str());
	  else
	    varn_error(_("unwinding may not work because EXIDX input section "
			 "%u of %s is not in EXIDX output section"),
		       shndx, relobj->name().c_str());
	  fixup.add_exidx_cantunwind_as_needed();
	  continue;
	}

      // The lock lasts to the end of this pass of the loop, as CONTENTS is used until
      // build_contents has copied it.
      Task_lock_obj<Object> tl(task, relobj);
      section_size_type len;
      const unsigned char* contents =
	relobj->section_contents(shndx, &len, false);
      if (len != exidx->size() || (contents == NULL && len != 0))
	{
	  // Unreadable contents, already reported: kept as they are.
	  exidx_os->add_script_input_section(removed[r->second]);
	  processed[r->second] = true;
	  continue;
	}
      Arm_exidx_section_offset_map* map;
      const uint32_t deleted =
	fixup.process_exidx_section(exidx, contents, len, &map);
      // Every entry repeated the one before it, possibly from an earlier section, whose last entry
      // now covers this code as well. An empty section also ends up here.
      if (deleted == len)
	{
	  varn_assert(map == NULL);
	  relobj->set_output_section(shndx, NULL);
	  objects->set_local_symbols_need_recount(relobj);
	}
      else if (deleted != 0)
	{
	  varn_assert(map != NULL);
	  Arm_exidx_merged_section* merged =
	    new Arm_exidx_merged_section(*exidx, std::move(*map), deleted);
	  // Only the emptied shell is freed; the entries were moved into the merged section.
	  delete map;
	  made->emplace_back(merged);
	  merged->build_contents(contents, len);
	  exidx_os->add_relaxed_input_section(layout, merged,
					      relobj->section_name(shndx));
	  // The input no longer maps to the output by one fixed distance, so -1 sends lookups to the
	  // merged section's do_output_offset.
	  relobj->set_section_offset(shndx, -1ULL);
	  // do_write copies unrelocated bytes, which would overwrite relocations applied before it.
	  relobj->set_relocs_must_follow_section_writes();
	  objects->set_local_symbols_need_recount(relobj);
	}
      else
	{
	  varn_assert(map == NULL);
	  exidx_os->add_script_input_section(removed[r->second]);
	}
      processed[r->second] = true;
    }
  // Ends the coverage of the last code section, whose final entry would otherwise extend to every
  // higher address.
  fixup.add_exidx_cantunwind_as_needed();
  for (Output_section_data* entry : fixup.made())
    made->emplace_back(entry);

  // Sections whose text is not in the output go with it.
  for (size_t i = 0; i < removed.size(); ++i)
    if (!processed[i] && removed[i].is_input_section())
      {
	// This also removes index sections that has_errors() made the walk skip, and plain input
	// sections that are not index sections.
	removed[i].relobj()->set_output_section(removed[i].shndx(), NULL);
	objects->set_local_symbols_need_recount(removed[i].relobj());
      }

  if (fixup.first_output_text_section() != NULL)
    exidx_os->set_link_section(fixup.first_output_text_section());
  exidx_os->set_entsize(8);
  exidx_os->set_input_list_is_final();
  // Saved only now, so that a return to the saved state finds the rebuilt list.
  exidx_os->save_states();
  exidx_os->set_section_offsets_need_adjustment();
}

} // End namespace varn.
