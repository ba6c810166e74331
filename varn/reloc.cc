// reloc.cc -- copying an object's sections into the output and applying
// their relocations.

#include <algorithm>
#include <cstring>

#include "reloc.h"
#include "relocatable.h"

#include "errors.h"
#include "incremental.h"
#include "layout.h"
#include "object.h"
#include "options.h"
#include "output.h"
#include "parameters.h"
#include "symtab.h"
#include "target.h"

namespace varn
{

// ---- Read_relocs.

Task_token*
Read_relocs::is_runnable()
{
  // Returning the object's token makes the task wait for whoever holds the object; NULL means that
  // it can run now.
  if (this->object_->is_locked())
    return this->object_->token();
  return NULL;
}

void
Read_relocs::locks(Task_locker* tl)
{
  Task_token* token = this->object_->token();
  if (token != NULL)
    tl->add(this, token);
}

void
Read_relocs::run(Workqueue* workqueue)
{
  // The data outlives this task: the object keeps a pointer to it and the next task receives it
  // too. It is freed at the end of Scan_relocs::run.
  Read_relocs_data* rd = new Read_relocs_data;
  this->object_->read_relocs(rd);
  this->object_->set_relocs_data(rd);
  this->object_->release();

  // Garbage collection and identical code folding must see the relocations before they are
  // scanned, so with either option the first stage queued is Gc_process_relocs. Otherwise scanning
  // starts directly. Both tasks take over this task's two blockers.
  const General_options& options = parameters->options();
  if (options.gc_sections() || options.icf_enabled())
    workqueue->queue_next(new Gc_process_relocs(this->symtab_, this->layout_,
						this->object_, rd,
						this->this_blocker_,
						this->next_blocker_));
  else
    workqueue->queue_next(new Scan_relocs(this->symtab_, this->layout_,
					  this->object_, rd,
					  this->this_blocker_,
					  this->next_blocker_));
}

// ---- Gc_process_relocs and Scan_relocs.

Task_token*
Relocs_stage_task::is_runnable()
{
  // The stage's turn is tested before the object's lock: while this_blocker_ is blocked, the lock
  // does not matter yet. A NULL blocker means that there is nothing to wait for.
  if (this->this_blocker_ != NULL && this->this_blocker_->is_blocked())
    return this->this_blocker_;
  if (this->object_->is_locked())
    return this->object_->token();
  return NULL;
}

// Holds the object while the task runs, and holds next_blocker_ so that the stage waiting on it
// cannot start before this task is done.
void
Relocs_stage_task::locks(Task_locker* tl)
{
  Task_token* token = this->object_->token();
  if (token != NULL)
    tl->add(this, token);
  tl->add(this, this->next_blocker_);
}

// Unlike Scan_relocs::run, this leaves rd_ alive and registered with the object, because the same
// records are still needed for scanning.
void
Gc_process_relocs::run(Workqueue*)
{
  this->object_->gc_process_relocs(this->symtab_, this->layout_, this->rd_);
  this->object_->release();
}

// The last user of the data. The object's pointer is cleared after the delete, while the object is
// still held, so that no later task finds a dangling pointer.
void
Scan_relocs::run(Workqueue*)
{
  this->object_->scan_relocs(this->symtab_, this->layout_, this->rd_);
  delete this->rd_;
  this->rd_ = NULL;
  this->object_->set_relocs_data(NULL);
  this->object_->release();
}

// Frees the views that scanning did not reach. do_scan_relocs sets the ones it has freed to NULL,
// and deleting NULL does nothing, so no view is freed twice.
Read_relocs_data::~Read_relocs_data()
{
  delete this->local_symbols;
  for (Section_relocs& sr : this->relocs)
    delete sr.contents;
}

// ---- Reading and scanning one object's relocations.

// Whether relocation section SHNDX of OBJECT (header SHDR, not empty) uses
// the object's symbol table and holds whole records of its class;
// reports it otherwise. The record errors name the object only when
// NAME_OBJECT.
template<int size, bool big_endian>
bool
check_reloc_section(Sized_relobj_file<size, big_endian>* object,
		    unsigned int shndx,
		    const elfcpp::Shdr<size, big_endian>& shdr,
		    bool name_object)
{
  // The symbol indexes in the records are looked up in the object's one symbol table, so a section
  // linked to another table would be read against the wrong symbols.
  unsigned int link = object->adjust_shndx(shdr.get_sh_link());
  if (link != object->symtab_shndx())
    {
      object->error(_("relocation section %u uses unexpected "
		      "symbol table %u"), shndx, link);
      return false;
    }
  // The record size follows from the section type and the ELF class: for 64-bit files 16 bytes for
  // SHT_REL and 24 for SHT_RELA.
  const unsigned int reloc_size
    = (shdr.get_sh_type() == elfcpp::SHT_REL
       ? elfcpp::Elf_sizes<size>::rel_size
       : elfcpp::Elf_sizes<size>::rela_size);
  const unsigned long entsize = shdr.get_sh_entsize();
  const unsigned long sh_size = shdr.get_sh_size();
  if (entsize != reloc_size)
    {
      if (name_object)
	object->error(_("unexpected entsize for reloc section %u: "
			"%lu != %u"), shndx, entsize, reloc_size);
      else
	varn_error(_("unexpected entsize for reloc section %u: %lu != %u"),
		   shndx, entsize, reloc_size);
      return false;
    }
  // A 64-bit SHT_RELA section of 50 bytes fails here, as 50 % 24 leaves 2. Callers divide by the
  // record size afterwards and rely on there being no remainder.
  if (sh_size % reloc_size != 0)
    {
      if (name_object)
	object->error(_("reloc section %u size %lu uneven"), shndx, sh_size);
      else
	varn_error(_("reloc section %u size %lu uneven"), shndx, sh_size);
      return false;
    }
  return true;
}

// Collects an entry for each relocation section that a later stage may need, then a view of the
// local symbols. A section with bad header fields is reported and left out, and the loop goes on
// with the next one.
template<int size, bool big_endian>
void
Sized_relobj_file<size, big_endian>::do_read_relocs(Read_relocs_data* rd)
{
  // Entries hold plain pointers to their views, so clearing the vector alone would not free the
  // views of an earlier read.
  for (Section_relocs& sr : rd->relocs)
    delete sr.contents;
  rd->relocs.clear();

  const unsigned int shnum = this->shnum();
  if (shnum == 0)
    return;
  // Only an estimate, from relocation sections coming about one to a data section. The vector
  // still grows if there are more.
  rd->relocs.reserve(shnum / 2);

  const int shdr_size = elfcpp::Elf_sizes<size>::shdr_size;
  const unsigned char* pshdrs
    = this->get_view(this->elf_file_.shoff(), shnum * shdr_size, true, true);
  const General_options& options = parameters->options();
  // Relocations for sections that are not loaded, such as debug information, are kept only when
  // the output carries relocations over or an incremental link records them.
  const bool keep_unallocated = (options.relocatable()
				 || options.emit_relocs()
				 || parameters->incremental());
  const unsigned int reloc_size = elfcpp::Elf_sizes<size>::rel_size;
  const unsigned int rela_size = elfcpp::Elf_sizes<size>::rela_size;

  // Section header 0 is the reserved null entry, so real sections start at 1.
  for (unsigned int i = 1; i < shnum; ++i)
    {
      elfcpp::Shdr<size, big_endian> shdr(pshdrs + i * shdr_size);
      unsigned int sh_type = shdr.get_sh_type();
      if (sh_type != elfcpp::SHT_REL && sh_type != elfcpp::SHT_RELA)
	continue;

      // For a relocation section sh_info names the section that the records apply to. It comes
      // from the file, so it is checked before it indexes the headers.
      unsigned int data_shndx = this->adjust_shndx(shdr.get_sh_info());
      if (data_shndx >= shnum)
	{
	  this->error(_("relocation section %u has bad info %u"),
		      i, data_shndx);
	  continue;
	}
      // A data section without an output section is not part of the output, so its relocations are
      // of no use.
      Output_section* os = this->output_section(data_shndx);
      if (os == NULL)
	continue;
      elfcpp::Shdr<size, big_endian> data_shdr(pshdrs
					       + data_shndx * shdr_size);
      const bool is_allocated
	= (data_shdr.get_sh_flags() & elfcpp::SHF_ALLOC) != 0;
      if (!is_allocated && !keep_unallocated)
	continue;
      off_t sh_size = shdr.get_sh_size();
      if (sh_size == 0)
	continue;
      if (!check_reloc_section(this, i, shdr, true))
	continue;
      const unsigned int entsize
	= sh_type == elfcpp::SHT_REL ? reloc_size : rela_size;

      Section_relocs sr;
      sr.reloc_shndx = i;
      sr.data_shndx = data_shndx;
      // A lasting view, unlike the plain one used for the headers, because the records are read by
      // later tasks. The entry owns it from here on.
      sr.contents = this->get_lasting_view(shdr.get_sh_offset(), sh_size,
					   true, true);
      sr.sh_type = sh_type;
      sr.reloc_count = sh_size / entsize;
      sr.output_section = os;
      // Set when the data section has no single offset in its output section. The target is told,
      // since it cannot then just add a fixed offset to r_offset.
      sr.needs_special_offset_handling
	= this->is_output_section_offset_invalid(data_shndx);
      sr.is_data_section_allocated = is_allocated;
      rd->relocs.push_back(sr);
    }

  // The local symbols.
  varn_assert(this->symtab_shndx_ != -1U);
  // NULL stands for no local symbols; the later stages test for it before asking for the data.
  rd->local_symbols = NULL;
  if (this->symtab_shndx_ == 0 || this->local_symbol_count_ == 0)
    return;
  // Local symbols come first in an ELF symbol table and sh_info is the index of the first one that
  // is not local, so it must equal the local count. The view covers just that leading part: 5
  // locals in a 64-bit file take 5 * 24 = 120 bytes.
  elfcpp::Shdr<size, big_endian> symtabshdr(pshdrs
					    + this->symtab_shndx_
					      * shdr_size);
  varn_assert(symtabshdr.get_sh_type() == elfcpp::SHT_SYMTAB);
  varn_assert(symtabshdr.get_sh_info() == this->local_symbol_count_);
  const int sym_size = elfcpp::Elf_sizes<size>::sym_size;
  rd->local_symbols
    = this->get_lasting_view(symtabshdr.get_sh_offset(),
			     this->local_symbol_count_ * sym_size, true,
			     true);
}

// Hands the records of each loaded section to the target and frees nothing, so do_scan_relocs can
// walk the same data afterwards.
template<int size, bool big_endian>
void
Sized_relobj_file<size, big_endian>::do_gc_process_relocs(
    Symbol_table* symtab, Layout* layout, Read_relocs_data* rd)
{
  Sized_target<size, big_endian>* target
    = parameters->sized_target<size, big_endian>();
  const unsigned char* local_symbols
    = rd->local_symbols == NULL ? NULL : rd->local_symbols->data();
  for (const Section_relocs& sr : rd->relocs)
    {
      if (parameters->options().relocatable()
	  || !sr.is_data_section_allocated)
	continue;
      target->gc_process_relocs(symtab, layout, this, sr.data_shndx,
				sr.sh_type, sr.contents->data(),
				sr.reloc_count, sr.output_section,
				sr.needs_special_offset_handling,
				this->local_symbol_count_, local_symbols);
    }
}

// Runs one of two paths for each entry: a relocatable link plans how records are carried over,
// while a final link lets the target scan them and may also scan for emitted or incremental
// relocations. Each view is freed once its entry has been handled.
template<int size, bool big_endian>
void
Sized_relobj_file<size, big_endian>::do_scan_relocs(Symbol_table* symtab,
						    Layout* layout,
						    Read_relocs_data* rd)
{
  Sized_target<size, big_endian>* target
    = parameters->sized_target<size, big_endian>();
  const unsigned char* local_symbols
    = rd->local_symbols == NULL ? NULL : rd->local_symbols->data();
  const General_options& options = parameters->options();

  // Incremental links count the records of each global symbol.
  const bool incremental = (!options.relocatable()
			    && layout->incremental_inputs() != NULL);
  if (incremental)
    this->allocate_incremental_reloc_counts();

  for (Section_relocs& sr : rd->relocs)
    {
      // An entry skipped here keeps its view, which ~Read_relocs_data frees.
      if ((options.gc_sections() || options.icf_enabled())
	  && sr.output_section == NULL)
	continue;

      if (options.relocatable())
	{
	  // Relocatable output carries the relocations over according to
	  // the plan of each relocation section.
	  Relocatable_relocs* rr = this->relocatable_relocs(sr.reloc_shndx);
	  // Without a plan there is nothing to carry over for this relocation section.
	  if (rr != NULL)
	    {
	      rr->set_reloc_count(sr.reloc_count);
	      target->scan_relocatable_relocs(symtab, layout, this,
					    sr.data_shndx, sr.sh_type,
					    sr.contents->data(),
					    sr.reloc_count, sr.output_section,
					    sr.needs_special_offset_handling,
					    this->local_symbol_count_,
					    local_symbols, rr);
	    }
	}
      else
	{
	  // Sections that are not loaded reach this point only because relocations are emitted or
	  // recorded. The target's scan leaves them out, but the two scans below still see them.
	  if (sr.is_data_section_allocated)
	    target->scan_relocs(symtab, layout, this, sr.data_shndx,
				sr.sh_type, sr.contents->data(),
				sr.reloc_count, sr.output_section,
				sr.needs_special_offset_handling,
				this->local_symbol_count_, local_symbols);
	  if (options.emit_relocs()
	      && this->relocatable_relocs(sr.reloc_shndx) != NULL)
	    this->emit_relocs_scan(symtab, layout, local_symbols, sr);
	  if (incremental)
	    this->incremental_relocs_scan(&sr);
	}

      // Freed inside the loop rather than with the whole data, so that the memory held shrinks as
      // the scan goes on. The NULL keeps the destructor from freeing it again.
      delete sr.contents;
      sr.contents = NULL;
    }

  // The counts are complete only after the loop has seen every entry.
  if (incremental)
    this->finalize_incremental_relocs(layout, true);

  delete rd->local_symbols;
  rd->local_symbols = NULL;
}

// ---- Relocate_task.

Task_token*
Relocate_task::is_runnable()
{
  // Some objects have relocations for contents that an output section writes itself. Those must
  // wait until the sections are written, or the writing would overwrite the relocated bytes.
  if (this->object_->relocs_must_follow_section_writes()
      && this->output_sections_blocker_->is_blocked())
    return this->output_sections_blocker_;
  if (this->object_->is_locked())
    return this->object_->token();
  return NULL;
}

// The object's token is not added here; run() takes that lock itself. The blocker for input
// sections is optional, the final one is not.
void
Relocate_task::locks(Task_locker* tl)
{
  if (this->input_sections_blocker_ != NULL)
    tl->add(this, this->input_sections_blocker_);
  tl->add(this, this->final_blocker_);
}

void
Relocate_task::run(Workqueue*)
{
  // Held until the end of the function, so it covers the whole relocation of the object.
  Task_lock_obj<Object> tlo(this, this->object_);
  this->object_->relocate(this->symtab_, this->layout_, this->of_);
}

// ---- Relocating one object.

template<int size, bool big_endian>
void
Sized_relobj_file<size, big_endian>::do_relocate(const Symbol_table* symtab,
						 const Layout* layout,
						 Output_file* of)
{
  // Works in a fixed order: find a view for each section, fill the views, apply the relocations,
  // reverse constructor tables, then write the local symbols. With fewer than two headers there is
  // at most the null section, and only the symbols are left to write.
  const unsigned int shnum = this->shnum();
  if (shnum >= 2)
    {
      const int shdr_size = elfcpp::Elf_sizes<size>::shdr_size;
      const unsigned char* pshdrs
	= this->get_view(this->elf_file_.shoff(), shnum * shdr_size, true,
			 true);

      // The view of every data section, in the output image.
      std::vector<unsigned char*> views(shnum, NULL);
      // These vectors are indexed by input section number. A view that stays NULL marks a section
      // that was skipped, and the relocation loop tests for that.
      std::vector<typename elfcpp::Elf_types<size>::Elf_Addr>
	addresses(shnum, 0);
      std::vector<section_size_type> view_sizes(shnum, 0);
      std::vector<bool> whole_section(shnum, false);
      // .ctors/.dtors words placed in .init_array/.fini_array, whose
      // order is reversed once they are relocated.
      std::vector<bool> ctors_reverse(shnum, false);

      // Plain contents are read in one batch once every view is known.
      File_read::Read_multiple reads;
      // Stays true while the reads are queued in file order, which saves the sort below in the
      // usual case.
      bool ascending = true;

      for (unsigned int i = 1; i < shnum; ++i)
	{
	  Output_section* os = this->output_section(i);
	  if (os == NULL)
	    continue;
	  elfcpp::Shdr<size, big_endian> shdr(pshdrs + i * shdr_size);
	  if (shdr.get_sh_type() == elfcpp::SHT_NOBITS)
	    continue;
	  // Relocation records that are not loaded are not copied as plain contents;
	  // relocate_relocatable_section below deals with their output.
	  if ((shdr.get_sh_type() == elfcpp::SHT_REL
	       || shdr.get_sh_type() == elfcpp::SHT_RELA)
	      && (shdr.get_sh_flags() & elfcpp::SHF_ALLOC) == 0)
	    continue;

	  // A postprocessed section is relocated in its buffer and written
	  // whole later.
	  const bool postprocessed = os->requires_postprocessing();
	  // Offsets in a postprocessing buffer count from 0, offsets in the output file from the
	  // section's own position. Everything below adds extent_offset and so works for both.
	  const off_t extent_offset = postprocessed ? 0 : os->offset();
	  const section_size_type extent_size
	    = (postprocessed
	       ? static_cast<section_size_type>(os->postprocessing_buffer_size())
	       : static_cast<section_size_type>(os->data_size()));

	  // All ones means that the input section has no single place in its output section.
	  uint64_t output_offset = this->output_section_offset(i);
	  if (output_offset == -1ULL)
	    {
	      // The output section wrote these contents itself.
	      if (extent_size == 0)
		continue;
	      if (postprocessed)
		{
		  varn_assert(os->postprocessing_buffer() != NULL);
		  views[i] = os->postprocessing_buffer() + extent_offset;
		}
	      else
		views[i] = of->get_output_view(extent_offset, extent_size);
	      // Address and size are those of the whole output section here, not of this input
	      // section's part. whole_section tells the target, which must then map each r_offset
	      // itself.
	      addresses[i] = os->address();
	      view_sizes[i] = extent_size;
	      whole_section[i] = true;
	      continue;
	    }

	  section_size_type len;
	  // For a compressed section the room needed is the uncompressed length that this call stores
	  // in len, not the size in the header.
	  const bool compressed = this->section_is_compressed(i, &len);
	  if (!compressed)
	    len = shdr.get_sh_size();
	  if (len == 0)
	    continue;
	  // Layout gave the section its room; a damaged object refused
	  // already (--noinhibit-exec goes on) can be read otherwise now.
	  if (output_offset + len > extent_size)
	    {
	      varn_assert(parameters->errors()->error_count() > 0);
	      continue;
	    }
	  unsigned char* view;
	  if (postprocessed)
	    {
	      varn_assert(os->postprocessing_buffer() != NULL);
	      view = os->postprocessing_buffer() + extent_offset + output_offset;
	    }
	  else
	    view = of->get_output_view(extent_offset + output_offset, len);
	  if (compressed)
	    {
	      section_size_type contents_len;
	      bool is_new;
	      const unsigned char* contents
		= this->decompressed_section_contents(i, &contents_len,
						      &is_new);
	      // The smaller length bounds the copy, so neither the view nor the decompressed buffer is
	      // overrun if the two sizes differ.
	      memcpy(view, contents, std::min(len, contents_len));
	      // The buffer is ours to free only if it was allocated for this call.
	      if (is_new)
		delete[] contents;
	    }
	  else
	    {
	      // Only noted here and read later in one batch. Each entry carries its own destination,
	      // so sorting the entries does not change where the bytes go.
	      off_t file_offset = shdr.get_sh_offset();
	      if (!reads.empty() && file_offset < reads.back().file_offset)
		ascending = false;
	      reads.push_back(File_read::Read_multiple_entry(file_offset, len,
							     view));
	    }
	  views[i] = view;
	  addresses[i] = os->address() + output_offset;
	  view_sizes[i] = len;
	  // A table of a single word needs no reversal: in a 64-bit link 8 bytes fail the length test
	  // and 16 pass. A relocatable link keeps the input order.
	  ctors_reverse[i] = (!parameters->options().relocatable()
			      && len > size / 8
			      && (strcmp(os->name(), ".init_array") == 0
				  || strcmp(os->name(), ".fini_array") == 0)
			      && layout->is_ctors_in_init_array(this, i));
	}

      if (!reads.empty())
	{
	  if (!ascending)
	    std::sort(reads.begin(), reads.end(),
		      [](const File_read::Read_multiple_entry& a,
			 const File_read::Read_multiple_entry& b)
		      { return a.file_offset < b.file_offset; });
	  // The contents must be in the views before any relocation is applied, or the read would
	  // overwrite the relocated values.
	  this->read_multiple(reads);
	}

      // Built before the relocation loop and freed right after it, so the maps exist only while
      // relocations are being resolved.
      this->initialize_input_to_output_maps();

      Sized_target<size, big_endian>* target
	= parameters->sized_target<size, big_endian>();
      for (unsigned int i = 1; i < shnum; ++i)
	{
	  const unsigned char* shdr_p = pshdrs + i * shdr_size;
	  elfcpp::Shdr<size, big_endian> shdr(shdr_p);
	  unsigned int sh_type = shdr.get_sh_type();
	  if (sh_type != elfcpp::SHT_REL && sh_type != elfcpp::SHT_RELA)
	    continue;
	  off_t sh_size = shdr.get_sh_size();
	  if (sh_size == 0)
	    continue;

	  // The headers are read again from the file, so the checks made in do_read_relocs are
	  // repeated before the index is used.
	  unsigned int data_shndx = this->adjust_shndx(shdr.get_sh_info());
	  if (data_shndx >= shnum)
	    {
	      this->error(_("relocation section %u has bad info %u"),
			  i, data_shndx);
	      continue;
	    }
	  Output_section* os = this->output_section(data_shndx);
	  if (os == NULL)
	    continue;
	  if (views[data_shndx] == NULL)
	    {
	      // Relocations against a section without contents.
	      this->error(_("relocation section %u applies to section %u, "
			    "which has no contents"),
			  i, data_shndx);
	      continue;
	    }
	  if (!check_reloc_section(this, i, shdr, false))
	    continue;

	  const unsigned int reloc_size
	    = (sh_type == elfcpp::SHT_REL
	       ? elfcpp::Elf_sizes<size>::rel_size
	       : elfcpp::Elf_sizes<size>::rela_size);

	  const unsigned char* prelocs
	    = this->get_view(shdr.get_sh_offset(), sh_size, true, false);
	  size_t reloc_count = sh_size / reloc_size;

	  // Only a damaged object, refused already (--noinhibit-exec goes
	  // on), has relocations for contents its output section writes
	  // itself that layout did not expect.
	  if (whole_section[data_shndx]
	      && !this->relocs_must_follow_section_writes())
	    {
	      varn_assert(parameters->errors()->error_count() > 0);
	      continue;
	    }

	  // Gathers what describes this relocation section and its data section, so that the calls
	  // below can share one argument.
	  Relocate_info<size, big_endian> relinfo;
	  relinfo.symtab = symtab;
	  relinfo.layout = layout;
	  relinfo.object = this;
	  relinfo.reloc_shndx = i;
	  relinfo.reloc_shdr = shdr_p;
	  relinfo.data_shndx = data_shndx;
	  relinfo.data_shdr = pshdrs + data_shndx * shdr_size;

	  if (!parameters->options().relocatable())
	    {
	      // Calls from split-stack code into other code.
	      Reloc_symbol_changes* reloc_map = NULL;
	      // The map stays NULL unless split_stack_adjust fills it in. The adjustment is for
	      // executable code with a view of its own; a whole-section view also holds the contents
	      // of other inputs.
	      elfcpp::Shdr<size, big_endian> data_shdr(relinfo.data_shdr);
	      if (this->uses_split_stack()
		  && !whole_section[data_shndx]
		  && (data_shdr.get_sh_flags() & elfcpp::SHF_EXECINSTR) != 0)
		this->split_stack_adjust(symtab, pshdrs, sh_type, data_shndx,
					 prelocs, reloc_count,
					 views[data_shndx],
					 view_sizes[data_shndx], &reloc_map);
	      target->relocate_section(&relinfo, sh_type, prelocs,
				       reloc_count, os,
				       whole_section[data_shndx],
				       views[data_shndx],
				       addresses[data_shndx],
				       view_sizes[data_shndx], reloc_map);
	      delete reloc_map;
	    }
	  // Records the relocations for a later incremental link, which is possible only in a final
	  // link whose layout has a section for them.
	  Incremental_inputs* incremental = layout->incremental_inputs();
	  if (incremental != NULL
	      && incremental->relocs_section() != NULL
	      && !parameters->options().relocatable())
	    this->incremental_relocs_write(&relinfo, sh_type, prelocs,
					   reloc_count, os,
					   this->get_output_section_offset(
					       data_shndx),
					   of);
	  // Reached in relocatable and final links alike, and in a final link only after the target
	  // has relocated the view.
	  relocate_relocatable_section(&relinfo, sh_type, prelocs,
				       reloc_count, os,
				       this->get_output_section_offset(
					   data_shndx),
				       views[data_shndx],
				       addresses[data_shndx],
				       view_sizes[data_shndx], of);
	}

      this->free_input_to_output_maps();

      // Swaps words from both ends toward the middle: A B C D becomes D B C A, then D C B A. With
      // an odd count the middle word stays put. This must follow relocation, because each r_offset
      // refers to a word's original position.
      const section_size_type word = size / 8;
      for (unsigned int i = 1; i < shnum; ++i)
	{
	  if (!ctors_reverse[i])
	    continue;
	  unsigned char* v = views[i];
	  const section_size_type n = view_sizes[i] / word;
	  // Eight bytes hold a word of either ELF class.
	  unsigned char tmp[8];
	  for (section_size_type j = 0; j < n / 2; ++j)
	    {
	      unsigned char* a = v + j * word;
	      unsigned char* b = v + (n - 1 - j) * word;
	      memcpy(tmp, a, word);
	      memcpy(a, b, word);
	      memcpy(b, tmp, word);
	    }
	}
    }

  // Runs even for an object without real sections.
  this->write_local_symbols(of, layout->sympool(), layout->dynpool(),
			    layout->symtab_xindex(), layout->dynsym_xindex(),
			    layout->symtab_section_offset());
}

// Symbol 0 is the reserved null symbol and is skipped. A local symbol that already has one output
// value needs no map; the others get one to translate their input offsets.
template<int size, bool big_endian>
void
Sized_relobj_file<size, big_endian>::initialize_input_to_output_maps()
{
  const unsigned int count = this->local_values_.size();
  for (unsigned int i = 1; i < count; ++i)
    {
      Symbol_value<size>& lv = this->local_values_[i];
      if (!lv.has_output_value())
	lv.initialize_input_to_output_map(this);
    }
}

// Covers the same range as the set-up, but goes through it without asking which symbols received a
// map.
template<int size, bool big_endian>
void
Sized_relobj_file<size, big_endian>::free_input_to_output_maps()
{
  const unsigned int count = this->local_values_.size();
  for (unsigned int i = 1; i < count; ++i)
    this->local_values_[i].free_input_to_output_map();
}

// ---- Track_relocs.

template<int size, bool big_endian>
bool
Track_relocs<size, big_endian>::initialize(Object* object,
					   unsigned int reloc_shndx,
					   unsigned int reloc_type)
{
  // -1U: the section has more than one relocation section.
  if (reloc_shndx == -1U)
    return false;
  // No relocation section at all is a success, and the cursor fields are left untouched.
  if (reloc_shndx == 0)
    return true;

  section_size_type len;
  this->prelocs_ = object->section_contents(reloc_shndx, &len, false);
  this->len_ = len;
  this->pos_ = 0;
  if (reloc_type == elfcpp::SHT_REL)
    this->reloc_size_ = elfcpp::Elf_sizes<size>::rel_size;
  else if (reloc_type == elfcpp::SHT_RELA)
    this->reloc_size_ = elfcpp::Elf_sizes<size>::rela_size;
  else
    varn_unreachable();

  // Rejecting a partial record here lets the other methods test only the start of a record against
  // len_: with 24-byte records and a length of 48, positions 0 and 24 are whole records and 48 is
  // the end.
  if (this->len_ % this->reloc_size_ != 0)
    {
      object->error(_("reloc section size %zu is not a multiple of "
		      "reloc size %d\n"),
		    static_cast<size_t>(this->len_), this->reloc_size_);
      return false;
    }
  return true;
}

// Looks at the current record without moving. -1 marks the end, which callers must tell apart from
// a real offset.
template<int size, bool big_endian>
off_t
Track_relocs<size, big_endian>::next_offset() const
{
  if (this->pos_ >= static_cast<section_offset_type>(this->len_))
    return -1;
  // r_offset is the first field of both record kinds.
  elfcpp::Rel<size, big_endian> rel(this->prelocs_ + this->pos_);
  return static_cast<off_t>(rel.get_r_offset());
}

// Reading through Rel works for both kinds, since r_info follows r_offset in each. The end is -1U
// because 0 is a valid symbol index.
template<int size, bool big_endian>
unsigned int
Track_relocs<size, big_endian>::next_symndx() const
{
  if (this->pos_ >= static_cast<section_offset_type>(this->len_))
    return -1U;
  elfcpp::Rel<size, big_endian> rel(this->prelocs_ + this->pos_);
  return elfcpp::elf_r_sym<size>(rel.get_r_info());
}

// SHT_REL records have no addend field, their addend being in the section contents, so 0 is
// returned for them as it is at the end. Widening through int64_t keeps the sign: a 32-bit addend
// of -4 becomes 0xfffffffffffffffc.
template<int size, bool big_endian>
uint64_t
Track_relocs<size, big_endian>::next_addend() const
{
  if (this->pos_ >= static_cast<section_offset_type>(this->len_))
    return 0;
  if (this->reloc_size_ == elfcpp::Elf_sizes<size>::rel_size)
    return 0;
  elfcpp::Rela<size, big_endian> rela(this->prelocs_ + this->pos_);
  return static_cast<uint64_t>(static_cast<int64_t>(rela.get_r_addend()));
}

// Moves past the records below OFFSET and returns how many there were. With records at 0, 8, 16
// and 24, advance(16) returns 2 and stops at 16; calling it again returns 0. The position never
// goes back, so offsets should be asked for in rising order and the records sorted by r_offset.
template<int size, bool big_endian>
int
Track_relocs<size, big_endian>::advance(off_t offset)
{
  int ret = 0;
  const section_offset_type len
    = static_cast<section_offset_type>(this->len_);
  while (this->pos_ < len)
    {
      elfcpp::Rel<size, big_endian> rel(this->prelocs_ + this->pos_);
      off_t r_offset;
      // A 32-bit offset is widened as unsigned, so 0x80000000 stays a large positive offset
      // instead of turning negative and being skipped.
      if (size == 32)
	r_offset = static_cast<off_t>(static_cast<uint32_t>(
	    rel.get_r_offset()));
      else
	r_offset = static_cast<off_t>(static_cast<int64_t>(
	    rel.get_r_offset()));
      if (r_offset >= offset)
	break;
      ++ret;
      this->pos_ += this->reloc_size_;
    }
  return ret;
}

// The template bodies are in this source file, so other files can link to them only if they are
// instantiated here. For Sized_relobj_file just the members defined above are listed; Track_relocs
// is instantiated whole.
#define VARN_RELOC_INSTANTIATE(SIZE, BIG)				\
  template void								\
  Sized_relobj_file<SIZE, BIG>::do_relocate(const Symbol_table*,	\
					    const Layout*, Output_file*); \
  template void								\
  Sized_relobj_file<SIZE, BIG>::initialize_input_to_output_maps();	\
  template void								\
  Sized_relobj_file<SIZE, BIG>::free_input_to_output_maps();		\
  template void								\
  Sized_relobj_file<SIZE, BIG>::do_read_relocs(Read_relocs_data*);	\
  template void								\
  Sized_relobj_file<SIZE, BIG>::do_gc_process_relocs(Symbol_table*,	\
						     Layout*,		\
						     Read_relocs_data*); \
  template void								\
  Sized_relobj_file<SIZE, BIG>::do_scan_relocs(Symbol_table*, Layout*,	\
					       Read_relocs_data*);	\
  template class Track_relocs<SIZE, BIG>;

// One instance for each pair of ELF class and byte order.
VARN_RELOC_INSTANTIATE(32, false)
VARN_RELOC_INSTANTIATE(32, true)
VARN_RELOC_INSTANTIATE(64, false)
VARN_RELOC_INSTANTIATE(64, true)

#undef VARN_RELOC_INSTANTIATE

} // End namespace varn.
