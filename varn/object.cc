// object.cc -- the input objects of a link.

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "object.h"
#include "compressed_output.h"
#include "dynobj.h"
#include "errors.h"
#include "icf.h"
#include "incremental.h"
#include "archive.h"
#include "layout.h"
#include "merge.h"
#include "output.h"
#include "options.h"
#include "parameters.h"
#include "reloc.h"
#include "symtab.h"
#include "target.h"
#include "target-select.h"

namespace varn
{

// Reads relocatable ELF inputs and carries them through the link. make_elf_object checks the
// header and has the target make the object; do_read_symbols maps headers and symbols into a
// Read_symbols_data; do_layout gives the sections their output places and do_add_symbols passes
// the globals on. Local symbols are counted first, then given indexes and final values, then
// written. The passes share local_values_ and the per-section output sections and offsets, where
// invalid_address beside an output section means that there is no single offset for the whole
// section. Much damaged input is reported and the object then read as one without sections or
// symbols.
Relobj::~Relobj()
{
  delete[] this->reloc_counts_;
  delete[] this->reloc_bases_;
  delete this->map_to_relocatable_relocs_;
  delete this->object_merge_map_;
}

// Read_symbols_data.

Read_symbols_data::~Read_symbols_data()
{
  // Frees what is still held. Layout and symbol adding delete the views they have finished with
  // and set the pointers to NULL, so no view is deleted twice.
  delete this->section_headers;
  delete this->section_names;
  delete this->symbols;
  delete this->symbol_names;
  delete this->versym;
  delete this->verdef;
  delete this->verneed;
}

// Xindex.

template<int size, bool big_endian>
void
Xindex::initialize_symtab_xindex(Object* object, unsigned int symtab_shndx)
{
  // A table that is already filled is kept, because read_symtab_xindex asserts that it starts from
  // an empty one.
  if (!this->symtab_xindex_.empty())
    return;

  // After this error the table stays empty, so a later lookup reports the symbol as out of range
  // and yields SHN_UNDEF.
  if (symtab_shndx == 0)
    {
      object->error(_("extended section index without a symbol table"));
      return;
    }

  // The extended-index section that links to the symbol table; usually
  // the last one.
  unsigned int shnum = object->shnum();
  // 0 can stand for "not found", since section 0 is the null section and holds no table.
  unsigned int xindex_shndx = 0;
  for (unsigned int i = shnum; i > 0; --i)
    {
      unsigned int shndx = i - 1;
      if (object->section_type(shndx) != elfcpp::SHT_SYMTAB_SHNDX)
	continue;
      // The link is shifted in the same way as other section indexes read from the object, so that
      // it can be compared with SYMTAB_SHNDX, which counts real sections.
      unsigned int link = object->section_link(shndx);
      if (link >= elfcpp::SHN_LORESERVE)
	link += this->large_shndx_offset_;
      if (link == symtab_shndx)
	{
	  xindex_shndx = shndx;
	  break;
	}
    }
  if (xindex_shndx == 0)
    {
      object->error(_("missing SHT_SYMTAB_SHNDX section"));
      return;
    }
  this->read_symtab_xindex<size, big_endian>(object, xindex_shndx, NULL);
}

template<int size, bool big_endian>
void
Xindex::read_symtab_xindex(Object* object, unsigned int xindex_shndx,
			   const unsigned char* pshdrs)
{
  section_size_type bytecount;
  const unsigned char* contents;
  if (pshdrs == NULL)
    contents = object->section_contents(xindex_shndx, &bytecount, false);
  else
    {
      const unsigned char* p = (pshdrs
				+ (xindex_shndx
				   * elfcpp::Elf_sizes<size>::shdr_size));
      typename elfcpp::Shdr<size, big_endian> shdr(p);
      bytecount = shdr.get_sh_size();
      contents = object->get_view(shdr.get_sh_offset(), bytecount, true,
				  false);
    }

  varn_assert(this->symtab_xindex_.empty());
  // Entries are 4 bytes wide for both ELF classes. A rest shorter than an entry is ignored: 10
  // bytes give 2 entries.
  size_t count = bytecount / 4;
  this->symtab_xindex_.reserve(count);
  for (size_t i = 0; i < count; ++i)
    {
      unsigned int shndx =
	elfcpp::Swap_unaligned<32, big_endian>::readval(contents + i * 4);
      if (shndx >= elfcpp::SHN_LORESERVE)
	shndx += this->large_shndx_offset_;
      this->symtab_xindex_.push_back(shndx);
    }
}

// Looks up the section of a symbol whose own index field says SHN_XINDEX. An entry below
// SHN_LORESERVE is refused as well as one past the last section, since such an index would have
// fitted the symbol itself. Both errors give SHN_UNDEF, so the caller goes on with an index it can
// handle.
unsigned int
Xindex::sym_xindex_to_shndx(Object* object, unsigned int symndx)
{
  if (symndx >= this->symtab_xindex_.size())
    {
      object->error(_("symbol %u out of range for SHT_SYMTAB_SHNDX section"),
		    symndx);
      return elfcpp::SHN_UNDEF;
    }
  unsigned int shndx = this->symtab_xindex_[symndx];
  if (shndx < elfcpp::SHN_LORESERVE || shndx >= object->shnum())
    {
      object->error(_("extended index for symbol %u out of range: %u"),
		    symndx, shndx);
      return elfcpp::SHN_UNDEF;
    }
  return shndx;
}

// Got_offset_list.

void
Got_offset_list::set_offset(unsigned int got_type, unsigned int got_offset)
{
  // The type -1U marks the head as unused. The head is the list object itself, so the first offset
  // needs no further allocation.
  if (this->got_type_ == -1U)
    {
      this->got_type_ = got_type;
      this->got_offset_ = got_offset;
      return;
    }
  for (Got_offset_list* g = this; g != NULL; g = g->got_next_)
    if (g->got_type_ == got_type)
      {
	g->got_offset_ = got_offset;
	return;
      }
  // A new type goes right behind the head, which has to stay where it is because it is the list.
  // Setting types 1, 2 and 3 in turn gives the order 1, 3, 2; a type occurs once, as the loop
  // above replaces the offset of one already present.
  Got_offset_list* g = new Got_offset_list(got_type, got_offset);
  g->got_next_ = this->got_next_;
  this->got_next_ = g;
}

// -1U means that there is no entry of this type, and so cannot serve as a real offset. The search
// is linear.
unsigned int
Got_offset_list::get_offset(unsigned int got_type) const
{
  for (const Got_offset_list* g = this; g != NULL; g = g->got_next_)
    if (g->got_type_ == got_type)
      return g->got_offset_;
  return -1U;
}

void
Got_offset_list::for_all_got_offsets(Visitor* v) const
{
  // An unused list still has its head, whose type and offset are not real and must not reach the
  // visitor.
  if (this->got_type_ == -1U)
    return;
  for (const Got_offset_list* g = this; g != NULL; g = g->got_next_)
    v->visit(g->got_type_, g->got_offset_);
}

// Object.

Object::Object(const std::string& name, Input_file* input_file,
	       bool is_dynamic, off_t offset)
  : name_(name), input_file_(input_file), offset_(offset), shnum_(-1U),
    is_dynamic_(is_dynamic), is_needed_(false), uses_split_stack_(false),
    has_no_split_stack_(false), no_export_(false),
    is_in_system_directory_(false), as_needed_(false), xindex_(NULL)
{
  // The object is counted at its file here and taken off again in the destructor. An object
  // without an input file skips both and keeps the defaults above.
  if (input_file != NULL)
    {
      input_file->file().add_object();
      this->is_in_system_directory_ = input_file->is_in_system_directory();
      this->as_needed_ = input_file->options().as_needed();
    }
}

Object::~Object()
{
  if (this->input_file_ != NULL)
    this->input_file_->file().remove_object();
  delete this->xindex_;
}

bool
Object::searched_for() const
{
  return this->input_file()->will_search_for();
}

bool
Object::just_symbols() const
{
  return (this->input_file_ != NULL
	  && this->input_file()->just_symbols());
}

bool
Object::is_locked() const
{
  return (this->input_file_ != NULL
	  && this->input_file()->file().is_locked());
}

// The lock is that of the input file, so objects read from the same file share it. Without an
// input file this, unlock and release do nothing and token gives NULL, so callers need not treat
// such objects apart.
void
Object::lock(const Task* task)
{
  if (this->input_file_ != NULL)
    this->input_file()->file().lock(task);
}

void
Object::unlock(const Task* task)
{
  if (this->input_file_ != NULL)
    this->input_file()->file().unlock(task);
}

void
Object::release()
{
  if (this->input_file_ != NULL)
    this->input_file()->file().release();
}

Task_token*
Object::token()
{
  return (this->input_file_ != NULL
	  ? this->input_file()->file().token() : NULL);
}

Timespec
Object::do_get_mtime()
{
  return this->input_file()->file().get_mtime();
}

// START counts from the start of the object, not of the file: offset_ goes along as the base,
// which matters for a member inside an archive.
const unsigned char*
Object::get_view(off_t start, section_size_type size, bool aligned,
		 bool cache)
{
  return this->input_file()->file().get_view(this->offset_, start, size,
					     aligned, cache);
}

// The test compares neighbours: after a range at 0x100 of 0x40 bytes, one at 0x120 overlaps
// because 0x120 is below 0x140, and one at 0x140 does not. Ranges out of ascending order fail the
// same test and are read one at a time too. There offset_ is added by hand, while the file's
// read_multiple takes it as a base.
void
Object::read_multiple(const File_read::Read_multiple& reads)
{
  // Ranges that overlap come only from a malformed object; they are read
  // one at a time.
  for (size_t i = 1; i < reads.size(); ++i)
    if (reads[i].file_offset
	< reads[i - 1].file_offset + static_cast<off_t>(reads[i - 1].size))
      {
	for (const File_read::Read_multiple_entry& e : reads)
	  this->input_file()->file().read(this->offset_ + e.file_offset,
					  e.size, e.buffer);
	return;
      }
  this->input_file()->file().read_multiple(this->offset_, reads);
}

File_view*
Object::get_lasting_view(off_t start, section_size_type size, bool aligned,
			 bool cache)
{
  return this->input_file()->file().get_lasting_view(this->offset_, start,
						     size, aligned, cache);
}

// The message is formatted first and then passed as an argument beside the object's name. If the
// name were joined to FORMAT instead, a percent sign in it would be read as a conversion.
// vasprintf allocates the buffer, which is why free releases it.
void
Object::error(const char* format, ...) const
{
  va_list args;
  va_start(args, format);
  char* buf = NULL;
  if (vasprintf(&buf, format, args) < 0)
    varn_nomem();
  va_end(args);
  varn_error(_("%s: %s"), this->name().c_str(), buf);
  free(buf);
}

const unsigned char*
Object::section_contents(unsigned int shndx, section_size_type* plen,
			 bool cache)
{
  return this->do_section_contents(shndx, plen, cache);
}

// Turns the section field of symbol SYMNDX into an index that can be used. Values below
// SHN_LORESERVE are taken as they are, SHN_XINDEX is replaced from the extended table, and other
// reserved values such as SHN_ABS come back unchanged with *IS_ORDINARY false. An index from the
// extended table may be numerically in the reserved range and still be ordinary, so callers have
// to test the flag and not the value.
unsigned int
Object::adjust_sym_shndx(unsigned int symndx, unsigned int shndx,
			 bool* is_ordinary)
{
  if (shndx < elfcpp::SHN_LORESERVE)
    *is_ordinary = true;
  else if (shndx == elfcpp::SHN_XINDEX)
    {
      // The table is built when the first symbol needs it, unless find_symtab has already done so.
      if (this->xindex_ == NULL)
	this->xindex_ = this->do_initialize_xindex();
      shndx = this->xindex_->sym_xindex_to_shndx(this, symndx);
      *is_ordinary = true;
    }
  else
    *is_ordinary = false;
  return shndx;
}

// Maps the section headers and their names into SD. The section count has to be set before, as
// do_setup does, because the size of the header table is computed from it.
template<int size, bool big_endian>
void
Object::read_section_data(elfcpp::Elf_file<size, big_endian, Object>* elf_file,
			  Read_symbols_data* sd)
{
  const int shdr_size = elfcpp::Elf_sizes<size>::shdr_size;

  unsigned int shnum = this->shnum();
  // In the width of a file size: a count taken from section 0 can make
  // the product wrap in 32 bits and map a table far shorter than its
  // entries.
  sd->section_headers =
    this->get_lasting_view(elf_file->shoff(),
			   static_cast<section_size_type>(shnum) * shdr_size,
			   true, true);

  const unsigned char* const pshdrs = sd->section_headers->data();

  unsigned int strtab_shndx = elf_file->shstrndx();
  if (strtab_shndx >= shnum)
    {
      // The object is read as one without sections. (The Elf_file reports
      // a bad index given in section 0.)
      if (!elf_file->shstrndx_is_extended())
	this->error(_("bad shstrndx: %u >= %u"), strtab_shndx, shnum);
      sd->section_names = NULL;
      sd->section_names_size = 0;
      // With a count of 0 the later loops over sections have nothing to visit, and do_layout
      // returns before it would use the absent name table.
      this->set_shnum(0);
      return;
    }
  elfcpp::Shdr<size, big_endian> shdrnames(pshdrs
					   + strtab_shndx * shdr_size);
  // The wrong type is reported, but the section is still mapped as the name table.
  if (shdrnames.get_sh_type() != elfcpp::SHT_STRTAB)
    this->error(_("section name section has wrong type: %u"),
		static_cast<unsigned int>(shdrnames.get_sh_type()));

  sd->section_names_size = shdrnames.get_sh_size();
  sd->section_names = this->get_lasting_view(shdrnames.get_sh_offset(),
					     sd->section_names_size, false,
					     false);
}

// Finds the headers of sections called NAME one at a time: HDR is NULL at first and the previous
// result on later calls. It searches the name table for the bytes of NAME with the closing NUL and
// then the headers for one that points at exactly that place, so that most headers cost a single
// comparison of offsets.
template<int size, bool big_endian>
const unsigned char*
Object::find_shdr(const unsigned char* pshdrs, const char* name,
		  const char* names, section_size_type names_size,
		  const unsigned char* hdr) const
{
  const int shdr_size = elfcpp::Elf_sizes<size>::shdr_size;
  const unsigned int shnum = this->shnum();
  const unsigned char* hdr_end = pshdrs + shdr_size * shnum;
  size_t sh_name = 0;

  while (true)
    {
      if (hdr != NULL)
	{
	  elfcpp::Shdr<size, big_endian> shdr(hdr);
	  sh_name = shdr.get_sh_name();
	}
      else
	{
	  // The next occurrence of NAME and its NUL in the table.
	  size_t len = strlen(name) + 1;
	  // Goes on one byte after the last place tried. The table may hold NAME more than once, also
	  // as the tail of a longer name: .rela.eh_frame contains .eh_frame at its byte 5.
	  const char* p = sh_name != 0 ? names + sh_name + 1 : names;
	  const char* end = names + names_size;
	  const char* found = NULL;
	  for (; p + len <= end; ++p)
	    if (memcmp(p, name, len) == 0)
	      {
		found = p;
		break;
	      }
	  if (found == NULL)
	    return NULL;
	  sh_name = found - names;
	  hdr = pshdrs;
	  // A name at the very start of the table is answered at once with the header of section 0,
	  // without a look at the others.
	  if (sh_name == 0)
	    return hdr;
	}

      hdr += shdr_size;
      while (hdr < hdr_end)
	{
	  elfcpp::Shdr<size, big_endian> shdr(hdr);
	  if (shdr.get_sh_name() == sh_name)
	    return hdr;
	  hdr += shdr_size;
	}
      // No further header points at this place, so the next round searches the table again from
      // behind it. After a match at offset 0 there is no next round, because a zero sh_name would
      // restart the search at the beginning.
      hdr = NULL;
      if (sh_name == 0)
	return NULL;
    }
}

// Relobj.

void
Relobj::copy_symbols_data(Symbols_data* gc_sd, Read_symbols_data* sd,
			  unsigned int)
{
  // The bytes stay in the file's views, held until the second pass.
  File_view* const views[4] = { sd->section_headers, sd->section_names,
				sd->symbols, sd->symbol_names };
  const unsigned char** const data[4] = {
    &gc_sd->section_headers_data, &gc_sd->section_names_data,
    &gc_sd->symbols_data, &gc_sd->symbol_names_data };
  for (int i = 0; i < 4; ++i)
    if (views[i] != NULL)
      {
	// A duplicate is taken because SD's own views are deleted at the end of layout and of symbol
	// adding, while the data pointers stored here are used after that.
	gc_sd->views[i] = views[i]->duplicate();
	*data[i] = views[i]->data();
      }
  gc_sd->section_names_size = sd->section_names_size;
  gc_sd->symbols_size = sd->symbols_size;
  gc_sd->external_symbols_offset = sd->external_symbols_offset;
  gc_sd->symbol_names_size = sd->symbol_names_size;
}

// There is one counter for each global symbol, zeroed by the parentheses. A second call starts the
// counting afresh.
void
Relobj::allocate_incremental_reloc_counts()
{
  size_t count = this->get_global_symbols()->size();
  delete[] this->reloc_counts_;
  this->reloc_counts_ = new unsigned int[count]();
}

// Turns the counts into the first relocation index of each global symbol, continuing from where
// the inputs handled before left off. With counts 2, 0 and 3 and 10 relocations so far, the bases
// are 10, 12 and 12, and the total becomes 15. allocate_incremental_reloc_counts must have run,
// and the counts must be complete.
void
Relobj::finalize_incremental_relocs(Layout* layout, bool clear_counts)
{
  size_t count = this->get_global_symbols()->size();
  delete[] this->reloc_bases_;
  this->reloc_bases_ = new unsigned int[count];
  Incremental_inputs* inputs = layout->incremental_inputs();
  varn_assert(inputs != NULL && this->reloc_counts_ != NULL);
  unsigned int rindex = inputs->get_reloc_count();
  for (size_t i = 0; i < count; ++i)
    {
      this->reloc_bases_[i] = rindex;
      rindex += this->reloc_counts_[i];
      if (clear_counts)
	this->reloc_counts_[i] = 0;
    }
  inputs->set_reloc_count(rindex);
}

// Sized_relobj.

template<int size, bool big_endian>
uint64_t
Sized_relobj<size, big_endian>::do_output_section_address(unsigned int shndx)
{
  // An object read just for its symbols is not laid out, so its sections have no output section
  // and the address in the input is the answer.
  if (this->input_file()->just_symbols())
    return this->section_address(shndx);
  Output_section* os = this->output_section(shndx);
  varn_assert(os != NULL);
  return os->address();
}

// Sized_relobj: local GOT entries.

template<int size, bool big_endian>
void
Sized_relobj<size, big_endian>::clear_got_offsets()
{
  // The map holds plain pointers to lists it owns, so they are deleted before the map is cleared.
  for (typename Local_got_offsets::iterator p =
	 this->local_got_offsets_.begin();
       p != this->local_got_offsets_.end();
       ++p)
    delete p->second;
  this->local_got_offsets_.clear();
}

template<int size, bool big_endian>
bool
Sized_relobj<size, big_endian>::do_local_has_got_offset(
    unsigned int symndx, unsigned int got_type) const
{
  typename Local_got_offsets::const_iterator p =
    this->local_got_offsets_.find(symndx);
  return (p != this->local_got_offsets_.end()
	  && p->second->get_offset(got_type) != -1U);
}

// Asserts that the entry exists; a caller that is not sure asks do_local_has_got_offset first.
template<int size, bool big_endian>
unsigned int
Sized_relobj<size, big_endian>::do_local_got_offset(
    unsigned int symndx, unsigned int got_type) const
{
  typename Local_got_offsets::const_iterator p =
    this->local_got_offsets_.find(symndx);
  varn_assert(p != this->local_got_offsets_.end());
  unsigned int off = p->second->get_offset(got_type);
  varn_assert(off != -1U);
  return off;
}

// An existing list takes the new type or has the offset of a known type replaced. Otherwise a list
// is made for the symbol, owned by the map from then on.
template<int size, bool big_endian>
void
Sized_relobj<size, big_endian>::do_set_local_got_offset(
    unsigned int symndx, unsigned int got_type, unsigned int got_offset)
{
  typename Local_got_offsets::const_iterator p =
    this->local_got_offsets_.find(symndx);
  if (p != this->local_got_offsets_.end())
    p->second->set_offset(got_type, got_offset);
  else
    {
      Got_offset_list* g = new Got_offset_list(got_type, got_offset);
      std::pair<typename Local_got_offsets::iterator, bool> ins =
	this->local_got_offsets_.insert(std::make_pair(symndx, g));
      varn_assert(ins.second);
    }
}

// Counts through the symbol indexes rather than through the map, so that the visitor meets the
// entries in ascending symbol order whatever the order of the map.
template<int size, bool big_endian>
void
Sized_relobj<size, big_endian>::do_for_all_local_got_entries(
    Got_offset_list::Visitor* v) const
{
  unsigned int nsyms = this->local_symbol_count();
  for (unsigned int i = 0; i < nsyms; i++)
    {
      typename Local_got_offsets::const_iterator p =
	this->local_got_offsets_.find(i);
      if (p != this->local_got_offsets_.end())
	p->second->for_all_got_offsets(v);
    }
}

// Sized_relobj_file.

template<int size, bool big_endian>
Sized_relobj_file<size, big_endian>::Sized_relobj_file(
    const std::string& name, Input_file* input_file, off_t offset,
    const elfcpp::Ehdr<size, big_endian>& ehdr)
  : Sized_relobj<size, big_endian>(name, input_file, offset),
    elf_file_(this, ehdr), e_type_(ehdr.get_e_type()), symtab_shndx_(-1U),
    local_symbol_count_(0), output_local_symbol_count_(0),
    output_local_dynsym_count_(0), symbols_(), defined_count_(0),
    local_symbol_offset_(0), local_dynsym_offset_(0), local_plt_offsets_(),
    has_eh_frame_(false), discarded_eh_frame_shndx_(-1U),
    compressed_sections_(NULL)
{
}

template<int size, bool big_endian>
Sized_relobj_file<size, big_endian>::~Sized_relobj_file()
{
  // The map's entries hold plain pointers to inflated contents. They have to be freed first, as
  // deleting the map would not do it.
  if (this->compressed_sections_ != NULL)
    {
      this->do_discard_decompressed_sections();
      delete this->compressed_sections_;
    }
}

template<int size, bool big_endian>
void
Sized_relobj_file<size, big_endian>::do_setup()
{
  const unsigned int shnum = this->elf_file_.shnum();
  this->set_shnum(shnum);
}

// Sets symtab_shndx_ to the symbol table's index, or to 0 when there is none; until then it is
// -1U, which other methods assert against. The walk goes from the last section down and stops at
// the first symbol table it meets.
template<int size, bool big_endian>
void
Sized_relobj_file<size, big_endian>::find_symtab(const unsigned char* pshdrs)
{
  const unsigned int shnum = this->shnum();
  this->symtab_shndx_ = 0;
  if (shnum == 0)
    return;

  unsigned int xindex_shndx = 0;
  unsigned int xindex_link = 0;
  const unsigned char* p = pshdrs + shdr_size * (shnum - 1);
  for (unsigned int i = shnum; i > 0; --i, p -= shdr_size)
    {
      elfcpp::Shdr<size, big_endian> shdr(p);
      if (shdr.get_sh_type() == elfcpp::SHT_SYMTAB)
	{
	  this->symtab_shndx_ = i - 1;
	  // An extended-index section placed after the symbol table has been passed by now and is read
	  // at once if it links here. One placed before it has not been seen; do_initialize_xindex
	  // finds it when a symbol needs it.
	  if (xindex_shndx > 0 && xindex_link == this->symtab_shndx_)
	    {
	      // Owned by the object before it is read.
	      Xindex* xindex =
		new Xindex(this->elf_file_.large_shndx_offset());
	      this->set_xindex(xindex);
	      xindex->read_symtab_xindex<size, big_endian>(this, xindex_shndx,
							   pshdrs);
	    }
	  break;
	}
      if (shdr.get_sh_type() == elfcpp::SHT_SYMTAB_SHNDX)
	{
	  xindex_shndx = i - 1;
	  xindex_link = this->adjust_shndx(shdr.get_sh_link());
	}
    }
}

// A symbol without an ordinary section, or with an index out of range, counts as not being in an
// unplaced section. So does one whose section was left out of the output.
template<int size, bool big_endian>
bool
Sized_relobj_file<size, big_endian>::local_in_unplaced_output(
    unsigned int symndx) const
{
  bool is_ordinary;
  unsigned int shndx = this->local_symbol(symndx)->input_shndx(&is_ordinary);
  if (!is_ordinary || shndx >= this->shnum())
    return false;
  const Output_section* os = this->output_section(shndx);
  return os != NULL && !os->is_placed();
}

template<int size, bool big_endian>
Xindex*
Sized_relobj_file<size, big_endian>::do_initialize_xindex()
{
  varn_assert(this->symtab_shndx_ != -1U);
  // Held by the smart pointer while the table is read, so that it is freed if the reading is ended
  // by an exception.
  std::unique_ptr<Xindex> xindex(
      new Xindex(this->elf_file_.large_shndx_offset()));
  xindex->initialize_symtab_xindex<size, big_endian>(this,
						     this->symtab_shndx_);
  return xindex.release();
}

// Sets has_eh_frame_ and compressed_sections_, and returns whether the local symbols have to be
// read together with the global ones: for exception frames, and for --gdb-index in a link that is
// not relocatable.
template<int size, bool big_endian>
bool
Sized_relobj_file<size, big_endian>::do_find_special_sections(
    Read_symbols_data* sd)
{
  const unsigned char* const pshdrs = sd->section_headers->data();
  const char* names = (sd->section_names == NULL
		       ? ""
		       : reinterpret_cast<const char*>(
			   sd->section_names->data()));
  section_size_type names_size = sd->section_names_size;

  // Each header's name is compared once; a table that starts with the
  // name counts too, as for find_shdr.
  static const char eh_frame[] = ".eh_frame";
  // The size includes the NUL, 10 bytes in all, so that .eh_frame_hdr does not match.
  const size_t eh_len = sizeof eh_frame;
  if (names_size >= eh_len && memcmp(names, eh_frame, eh_len) == 0)
    this->has_eh_frame_ = true;
  const int shdr_size = elfcpp::Elf_sizes<size>::shdr_size;
  for (unsigned int i = 1; i < this->shnum() && !this->has_eh_frame_; ++i)
    {
      elfcpp::Shdr<size, big_endian> shdr(pshdrs + i * shdr_size);
      section_size_type sh_name = shdr.get_sh_name();
      if (sh_name < names_size
	  && names_size - sh_name >= eh_len
	  && memcmp(names + sh_name, eh_frame, eh_len) == 0)
	this->has_eh_frame_ = true;
    }

  this->compressed_sections_ =
    build_compressed_section_map<size, big_endian>(pshdrs, this->shnum(),
						   names, names_size, this);
  // NULL instead of an empty map lets the queries about compressed sections return without a
  // search.
  if (this->compressed_sections_->empty())
    {
      delete this->compressed_sections_;
      this->compressed_sections_ = NULL;
    }

  if (this->has_eh_frame_)
    return true;
  // --gdb-index reads the local symbols as well.
  return (!parameters->options().relocatable()
	  && parameters->options().gdb_index());
}

// The bytes of the input file from OBJECT's start on.
static uint64_t
room_in_file(Object* object)
{
  const off_t file_size = object->input_file()->file().filesize();
  // Compared before subtracting, so that an object said to start past the end of its file has no
  // room instead of a huge amount.
  return (file_size > object->offset()
	  ? static_cast<uint64_t>(file_size - object->offset())
	  : 0);
}

// Whether the contents of the section of SHDR lie in the ROOM bytes of
// its file, computed without overflow.
template<int size, bool big_endian>
static bool
contents_in_file(const elfcpp::Shdr<size, big_endian>& shdr, uint64_t room)
{
  // Subtracting from ROOM cannot wrap once OFFSET is known to be within it, whereas offset plus
  // size could. With 100 bytes of room, offset 90 and size 20, the test is 20 <= 10 and fails. A
  // NOBITS section passes with any size, as it has no bytes in the file.
  const uint64_t offset = shdr.get_sh_offset();
  return (shdr.get_sh_type() == elfcpp::SHT_NOBITS
	  || (offset <= room && shdr.get_sh_size() <= room - offset));
}

// Fills SD for the passes that follow. The symbol table is checked before a size from it is used,
// because local_values_ is allocated from the local count. find_symtab and
// do_find_special_sections need the headers mapped first, and the latter decides whether the view
// of the symbols starts at the local or the global ones.
template<int size, bool big_endian>
void
Sized_relobj_file<size, big_endian>::do_read_symbols(Read_symbols_data* sd)
{
  this->read_section_data(&this->elf_file_, sd);

  const unsigned char* const pshdrs = sd->section_headers->data();

  this->find_symtab(pshdrs);

  const bool need_local_symbols = this->do_find_special_sections(sd);

  // Set before the first return below, so that an object without symbols leaves SD in a state the
  // later passes can test.
  sd->symbols = NULL;
  sd->symbols_size = 0;
  sd->external_symbols_offset = 0;
  sd->symbol_names = NULL;
  sd->symbol_names_size = 0;

  if (this->symtab_shndx_ == 0)
    return;

  const unsigned char* p = pshdrs + this->symtab_shndx_ * shdr_size;
  elfcpp::Shdr<size, big_endian> symtabshdr(p);
  varn_assert(symtabshdr.get_sh_type() == elfcpp::SHT_SYMTAB);

  // A table outside the file, or a local count beyond the table's size,
  // is reported, and the object is read as one without symbols.
  if (!contents_in_file(symtabshdr, room_in_file(this)))
    {
      this->error(_("section %u extends past the end of the file"),
		  this->symtab_shndx_);
      this->symtab_shndx_ = 0;
      return;
    }
  const uint64_t symtab_size = symtabshdr.get_sh_size();
  const uint64_t loccount = symtabshdr.get_sh_info();
  // Both factors are taken in 64 bits; the count comes from a 32-bit field, so the product cannot
  // overflow.
  if (loccount * sym_size > symtab_size)
    {
      this->error(_("symbol table has %llu local symbols, more than its "
		    "%llu entries"),
		  static_cast<unsigned long long>(loccount),
		  static_cast<unsigned long long>(symtab_size / sym_size));
      this->symtab_shndx_ = 0;
      return;
    }
  this->local_symbol_count_ = loccount;
  this->local_values_.resize(loccount);

  const off_t locsize = this->local_symbol_count_ * sym_size;
  off_t dataoff = symtabshdr.get_sh_offset();
  section_size_type datasize = symtab_size;
  // Local symbols come first in the table. With 24-byte entries, 100 symbols and 10 of them local,
  // LOCSIZE is 240 and the global part is the 2160 bytes from DATAOFF + 240 on.
  off_t extoff = dataoff + locsize;
  section_size_type extsize = datasize - locsize;

  off_t readoff = need_local_symbols ? dataoff : extoff;
  section_size_type readsize = need_local_symbols ? datasize : extsize;

  // The names are checked even without symbols to read now: the local
  // symbols are read through them later.
  unsigned int strtab_shndx = this->adjust_shndx(symtabshdr.get_sh_link());
  if (strtab_shndx >= this->shnum())
    {
      this->error(_("invalid symbol table name index: %u"), strtab_shndx);
      return;
    }
  elfcpp::Shdr<size, big_endian> strtabshdr(pshdrs + strtab_shndx * shdr_size);
  if (strtabshdr.get_sh_type() != elfcpp::SHT_STRTAB)
    {
      this->error(_("symbol table name section has wrong type: %u"),
		  static_cast<unsigned int>(strtabshdr.get_sh_type()));
      return;
    }

  // SD's symbols stay NULL when there is nothing to read, which do_add_symbols takes as nothing to
  // add.
  if (readsize == 0)
    return;

  // Each view is SD's as soon as it is made, whatever stops the reading.
  sd->symbols = this->get_lasting_view(readoff, readsize, true, false);
  sd->symbols_size = readsize;
  // The global symbols start this far into the view: behind the local ones when those were read
  // too, at its beginning otherwise. Users of the view have to add it.
  sd->external_symbols_offset = need_local_symbols ? locsize : 0;
  sd->symbol_names = this->get_lasting_view(strtabshdr.get_sh_offset(),
					    strtabshdr.get_sh_size(),
					    false, true);
  sd->symbol_names_size = strtabshdr.get_sh_size();
}

// Adding the global symbols to the symbol table is the symbol table's
// work; here the table is checked and the views are released.

template<int size, bool big_endian>
void
Sized_relobj_file<size, big_endian>::do_add_symbols(Symbol_table* symtab,
						     Read_symbols_data* sd,
						     Layout*)
{
  if (sd->symbols == NULL)
    {
      varn_assert(sd->symbol_names == NULL);
      return;
    }

  const section_size_type symsize =
    sd->symbols_size - sd->external_symbols_offset;
  // A size that is no whole number of entries is reported, and no symbol is added, but the views
  // are still released below.
  if (symsize % sym_size != 0)
    this->error(_("size of symbols is not multiple of symbol size"));
  else
    {
      const size_t symcount = symsize / sym_size;
      // One slot for each global symbol has to exist before the call, which gets the vector
      // together with the defined count.
      this->symbols_.resize(symcount);
      const char* sym_names =
	reinterpret_cast<const char*>(sd->symbol_names->data());
      symtab->add_from_relobj(this,
			      sd->symbols->data() + sd->external_symbols_offset,
			      symcount, this->local_symbol_count_,
			      sym_names, sd->symbol_names_size,
			      &this->symbols_, &this->defined_count_);
    }

  delete sd->symbols;
  sd->symbols = NULL;
  delete sd->symbol_names;
  sd->symbol_names = NULL;
}

// Asks for each defined symbol of an archive member whether the link wants it, and stops at the
// first that does. The answer is otherwise UNKNOWN and not a refusal, also when no symbols were
// read.
template<int size, bool big_endian>
int
Sized_relobj_file<size, big_endian>::do_should_include_member(
    Symbol_table* symtab, Layout* layout, Read_symbols_data* sd,
    std::string* why)
{
  if (sd->symbols == NULL || sd->symbol_names == NULL)
    return Library_base::SHOULD_INCLUDE_UNKNOWN;
  char* tmpbuf = NULL;
  size_t tmpbuflen = 0;
  const char* sym_names =
    reinterpret_cast<const char*>(sd->symbol_names->data());
  const unsigned char* syms =
    sd->symbols->data() + sd->external_symbols_offset;
  const size_t symcount =
    (sd->symbols_size - sd->external_symbols_offset) / sym_size;

  const unsigned char* p = syms;
  for (size_t i = 0; i < symcount; ++i, p += sym_size)
    {
      elfcpp::Sym<size, big_endian> sym(p);
      unsigned int st_shndx = sym.get_st_shndx();
      // A symbol the member itself leaves undefined cannot satisfy a reference, so it gives no
      // reason to include the member.
      if (st_shndx == elfcpp::SHN_UNDEF)
	continue;
      unsigned int st_name = sym.get_st_name();
      if (st_name >= sd->symbol_names_size)
	continue;
      const char* name = sym_names + st_name;
      // The name is used as a C string from here on, so its NUL has to lie within the table.
      // Symbols with bad names are passed over without a message.
      if (memchr(name, '\0', sd->symbol_names_size - st_name) == NULL)
	continue;
      Symbol* symbol;
      Library_base::Should_include t =
	Library_base::should_include_member(symtab, layout, name, &symbol,
					    why, &tmpbuf, &tmpbuflen);
      if (t == Library_base::SHOULD_INCLUDE_YES)
	{
	  delete[] tmpbuf;
	  return t;
	}
    }
  delete[] tmpbuf;
  return Library_base::SHOULD_INCLUDE_UNKNOWN;
}

// Local symbols.

template<int size, bool big_endian>
bool
Sized_relobj_file<size, big_endian>::local_symbol_views(
    bool cache, const unsigned char** psyms, const char** pnames,
    section_size_type* strtab_size)
{
  varn_assert(this->symtab_shndx_ != -1U);
  // 0 means that there is no symbol table, or that it was refused when read. The outputs are then
  // not set and the caller has to stop.
  if (this->symtab_shndx_ == 0)
    return false;

  const unsigned int loccount = this->local_symbol_count_;
  typename elfcpp::Shdr<size, big_endian> symtabshdr(
      this->get_view(this->elf_file_.shoff()
		     + this->symtab_shndx_ * shdr_size, shdr_size, true,
		     true));
  varn_assert(symtabshdr.get_sh_type() == elfcpp::SHT_SYMTAB);
  // The header is read again, and its count must agree with the one kept earlier: local_values_
  // has that many entries, and callers loop up to it.
  varn_assert(loccount == symtabshdr.get_sh_info());

  *psyms = this->get_view(symtabshdr.get_sh_offset(), loccount * sym_size,
			  true, cache);
  *pnames = reinterpret_cast<const char*>(
      this->section_contents(this->adjust_shndx(symtabshdr.get_sh_link()),
			     strtab_size, cache));
  return true;
}

// Decides which local symbols go to which output table, adds their names to the pools and counts
// them. It needs the output sections from the layout, since symbols of left-out sections are
// dropped. The two counts fix the size of this object's part of the tables, so indexes given later
// have to follow the same decisions.
template<int size, bool big_endian>
void
Sized_relobj_file<size, big_endian>::do_count_local_symbols(
    Stringpool_template<char>* pool, Stringpool_template<char>* dynpool)
{
  const unsigned char* psyms;
  const char* pnames;
  section_size_type strtab_size;
  if (!this->local_symbol_views(true, &psyms, &pnames, &strtab_size))
    return;

  const unsigned int loccount = this->local_symbol_count_;
  const unsigned int shnum = this->shnum();

  const General_options& options = parameters->options();
  const bool strip_all = options.strip_all();
  const bool discard_all = options.discard_all();
  const bool discard_locals = options.discard_locals();

  unsigned int count = 0;
  unsigned int dyncount = 0;
  // Keeps each name's key in the pool so that writing need not search for the name again. 0 stays
  // for symbols without a name here, and write_local_symbols looks those up by name.
  this->local_name_keys_.assign(loccount, 0);
  const unsigned char* psym = psyms + sym_size;
  // Entry 0 is the null symbol that ELF puts first; the loops over local symbols in this class
  // start at 1 for that reason.
  for (unsigned int i = 1; i < loccount; ++i, psym += sym_size)
    {
      elfcpp::Sym<size, big_endian> sym(psym);
      Symbol_value<size>& lv(this->local_values_[i]);

      bool is_ordinary;
      unsigned int shndx = this->adjust_sym_shndx(i, sym.get_st_shndx(),
						  &is_ordinary);
      lv.set_input_shndx(shndx, is_ordinary);

      // A damaged object can make a dynamic relocation refer to a section
      // symbol, or to a symbol of a left-out section, as to a symbol of
      // its own: refused (the link stops before writing, unless
      // --noinhibit-exec wants the output all the same).
      const bool needs_dynsym = lv.needs_output_dynsym_entry();
      if (sym.get_st_type() == elfcpp::STT_SECTION)
	{
	  if (needs_dynsym)
	    this->error(_("dynamic relocation refers to local symbol %u, "
			  "a section symbol"), i);
	  else
	    lv.set_is_section_symbol();
	}
      else if (sym.get_st_type() == elfcpp::STT_TLS)
	lv.set_is_tls_symbol();
      else if (sym.get_st_type() == elfcpp::STT_GNU_IFUNC)
	lv.set_is_ifunc_symbol();

      lv.set_input_value(sym.get_st_value());

      // Every symbol given a dynamic index has its entry, also one
      // refused here, so that the table's entries follow their indexes.
      const char* name = (sym.get_st_name() < strtab_size
			  ? pnames + sym.get_st_name()
			  : "");
      if (needs_dynsym)
	{
	  dynpool->add(name, true, NULL);
	  ++dyncount;
	}

      // Symbols of left-out sections appear in no table.
      const bool discarded =
	((shndx < shnum && this->output_section(shndx) == NULL)
	 || shndx == this->discarded_eh_frame_shndx_);
      // A section symbol gets no entry of its own in the table, but its value is still computed
      // later, because relocations refer to it.
      if (discarded || sym.get_st_type() == elfcpp::STT_SECTION
	  || !this->adjust_local_symbol(&lv))
	{
	  lv.drop_output_symtab_entry();
	  if (needs_dynsym && sym.get_st_type() != elfcpp::STT_SECTION)
	    this->error(_("dynamic relocation refers to local symbol %u, "
			  "which is not in the output"), i);
	  continue;
	}

      if (sym.get_st_name() >= strtab_size)
	{
	  this->error(_("local symbol %u section name out of range: %u >= %u"),
		      i, sym.get_st_name(),
		      static_cast<unsigned int>(strtab_size));
	  lv.drop_output_symtab_entry();
	  continue;
	}

      // A symbol that relocations still refer to keeps its entry.
      const bool must_have = !lv.may_be_discarded_from_output_symtab();
      // Reached by symbols that could go to the table. --strip-all and --discard-all drop any that
      // is not required; --discard-locals drops those the target takes for compiler-made labels,
      // except file symbols and those in the dynamic table. A symbol not listed to be retained
      // goes as well.
      if (!must_have
	  && (strip_all
	      || discard_all
	      || (discard_locals
		  && sym.get_st_type() != elfcpp::STT_FILE
		  && !lv.needs_output_dynsym_entry()
		  && parameters->target().is_local_label_name(name))
	      || !options.should_retain_symbol(name)))
	{
	  lv.set_no_output_symtab_entry();
	  continue;
	}

      Stringpool::Key key;
      pool->add(name, true, &key);
      // Keys past 32 bits are refused by the pool itself.
      this->local_name_keys_[i] = static_cast<uint32_t>(key);
      ++count;
    }

  this->output_local_symbol_count_ = count;
  this->output_local_dynsym_count_ = dyncount;
}

// Numbers the dynamic local symbols from INDEX on and returns the next free index, so that objects
// can be numbered one after the other. The ascending order is the one in which write_local_symbols
// writes the entries.
template<int size, bool big_endian>
unsigned int
Sized_relobj_file<size, big_endian>::do_set_local_dynsym_indexes(
    unsigned int index)
{
  for (unsigned int i = 1; i < this->local_symbol_count_; ++i)
    {
      Symbol_value<size>& lv(this->local_values_[i]);
      if (lv.needs_output_dynsym_entry())
	{
	  lv.set_output_dynsym_index(index);
	  ++index;
	}
    }
  return index;
}

// Computes the final value of the local symbols and numbers those that go to the symbol table,
// returning the next free index. Output section addresses have to be known, as values are made
// from them. OFF is where this object's entries begin within the table.
template<int size, bool big_endian>
unsigned int
Sized_relobj_file<size, big_endian>::do_finalize_local_symbols(
    unsigned int index, off_t off, Symbol_table* symtab)
{
  // The entries need the alignment of an address: 32 >> 3 = 4 bytes, 64 >> 3 = 8.
  varn_assert(off == static_cast<off_t>(align_address(off, size >> 3)));
  this->local_symbol_offset_ = off;

  for (unsigned int i = 1; i < this->local_symbol_count_; ++i)
    {
      Symbol_value<size>& lv(this->local_values_[i]);
      Compute_final_local_value_status cflv_status =
	this->compute_final_local_value(i, &lv, &lv, symtab);
      switch (cflv_status)
	{
	case CFLV_OK:
	  // A symbol that counting left out has its index set to "none" already and keeps that. One
	  // whose section is gone or whose value failed gets no index, so fewer entries may be written
	  // than were counted.
	  if (!lv.is_output_symtab_index_set())
	    {
	      lv.set_output_symtab_index(index);
	      ++index;
	    }
	  break;
	case CFLV_DISCARDED:
	case CFLV_ERROR:
	  break;
	default:
	  varn_unreachable();
	}
    }
  return index;
}

template<int size, bool big_endian>
unsigned int
Sized_relobj_file<size, big_endian>::do_set_local_dynsym_offset(off_t off)
{
  varn_assert(off == static_cast<off_t>(align_address(off, size >> 3)));
  this->local_dynsym_offset_ = off;
  return this->output_local_dynsym_count_;
}

// Works out where a local symbol ends up. The order of the tests matters: symbols without an
// ordinary section first, then folded sections, then sections with one offset, and last those
// whose pieces were moved separately. LV_IN and LV_OUT may be the same object, as in
// do_finalize_local_symbols. Errors set the value to 0 so that it is defined anyway.
template<int size, bool big_endian>
typename Sized_relobj_file<size, big_endian>::Compute_final_local_value_status
Sized_relobj_file<size, big_endian>::compute_final_local_value(
    unsigned int r_sym, const Symbol_value<size>* lv_in,
    Symbol_value<size>* lv_out, const Symbol_table* symtab)
{
  varn_assert(lv_out->has_output_value());
  const bool relocatable = parameters->options().relocatable();
  bool is_ordinary;
  unsigned int shndx = lv_in->input_shndx(&is_ordinary);

  if (!is_ordinary)
    {
      // Absolute and common symbols have no input section to move with, so their value is carried
      // over unchanged.
      if (shndx == elfcpp::SHN_ABS || Symbol::is_common_shndx(shndx))
	{
	  lv_out->set_output_value(lv_in->input_value());
	  return CFLV_OK;
	}
      this->error(_("unknown section index %u for local symbol %u"),
		  shndx, r_sym);
      lv_out->set_output_value(0);
      return CFLV_ERROR;
    }

  if (shndx >= this->shnum())
    {
      this->error(_("local symbol %u section index %u out of range"),
		  r_sym, shndx);
      lv_out->set_output_value(0);
      return CFLV_ERROR;
    }

  Output_section* os = this->output_sections()[shndx];
  Address secoffset = this->section_offsets()[shndx];
  if (symtab->is_section_folded(this, shndx))
    {
      // The value is taken from the section kept in its place.
      Section_id folded = symtab->icf()->get_folded_section(this, shndx);
      Relobj* folded_obj = const_cast<Relobj*>(folded.first);
      os = folded_obj->output_section(folded.second);
      // The section kept by folding must itself be placed and have one offset; a section moved in
      // pieces cannot take the place of another.
      varn_assert(os != NULL);
      secoffset = folded_obj->output_section_offset(folded.second);
      varn_assert(secoffset != this->invalid_address);
    }

  if (os == NULL)
    return CFLV_DISCARDED;

  if (secoffset != this->invalid_address)
    {
      // The value of a thread-local symbol counts from the start of the TLS segment, not from
      // address 0. For other symbols a relocatable link counts from the start of the output
      // section, a final link from 0: at address 0x1000, offset 0x20 and input value 4, that gives
      // 0x24 or 0x1024.
      if (lv_in->is_tls_symbol())
	lv_out->set_output_value(os->tls_offset() + secoffset
				 + lv_in->input_value());
      else
	lv_out->set_output_value((relocatable ? 0 : os->address())
				 + secoffset + lv_in->input_value());
      return CFLV_OK;
    }

  if (shndx == this->discarded_eh_frame_shndx_)
    {
      varn_assert(this->has_eh_frame_);
      return CFLV_DISCARDED;
    }

  // A relocatable link copies relocation sections whole: a symbol in one
  // names no place of the output.
  const unsigned int sh_type = this->section_type(shndx);
  if (sh_type == elfcpp::SHT_REL || sh_type == elfcpp::SHT_RELA)
    {
      this->error(_("local symbol %u lies in relocation section %u"),
		  r_sym, shndx);
      lv_out->set_output_value(0);
      return CFLV_ERROR;
    }

  // From here on the section has no single offset. A symbol with a name marks one place, which can
  // be translated now. A section symbol stands for any place in the section, depending on the
  // addend of the relocation, so it needs more than one value.
  if (!lv_in->is_section_symbol())
    {
      lv_out->set_output_value(os->output_address(this, shndx,
						  lv_in->input_value()));
      return CFLV_OK;
    }

  uint64_t start;
  // The section was merged. The symbol's value then becomes an object that maps an input offset to
  // its output address once the addend is known.
  if (os->find_starting_output_address(this, shndx, &start))
    {
      Address adjusted_start = (relocatable ? start - os->address() : start);
      lv_out->set_merged_symbol_value(
	  new Merged_symbol_value<size>(lv_in->input_value(),
					adjusted_start));
      return CFLV_OK;
    }

  // A section the target has replaced with a relaxed one has an address of its own. Failing that,
  // the start of the output section is used.
  Output_relaxed_input_section* poris =
    os->find_relaxed_input_section(this, shndx);
  if (poris != NULL)
    {
      Address value = poris->address();
      lv_out->set_output_value(relocatable ? value - os->address() : value);
    }
  else
    lv_out->set_output_value(os->address());
  return CFLV_OK;
}

// Writes the entries that the earlier passes counted and numbered, in the same ascending order, so
// that the position of an entry agrees with its index. It reads the input symbols again and takes
// names, sizes and types from them, but the value from local_values_.
template<int size, bool big_endian>
void
Sized_relobj_file<size, big_endian>::write_local_symbols(
    Output_file* of, const Stringpool_template<char>* sympool,
    const Stringpool_template<char>* dynpool,
    Output_symtab_xindex* symtab_xindex,
    Output_symtab_xindex* dynsym_xindex, off_t symtab_off)
{
  // --strip-all empties the symbol table only. Entries in the dynamic table may still be the
  // targets of dynamic relocations, so with some of those the method goes on.
  if (parameters->options().strip_all())
    {
      if (this->output_local_dynsym_count_ == 0)
	return;
      this->output_local_symbol_count_ = 0;
    }

  const unsigned char* psyms;
  const char* pnames;
  section_size_type strtab_size;
  if (!this->local_symbol_views(false, &psyms, &pnames, &strtab_size))
    return;

  const unsigned int loccount = this->local_symbol_count_;

  // Only the indexes given out are written: a symbol whose value could
  // not be computed has none.
  const off_t output_size = this->output_local_symbol_count_ * sym_size;
  unsigned char* oview = NULL;
  if (output_size > 0)
    oview = of->get_output_view(symtab_off + this->local_symbol_offset_,
				output_size);
  const off_t dyn_output_size = this->output_local_dynsym_count_ * sym_size;
  unsigned char* dyn_oview = NULL;
  if (dyn_output_size > 0)
    dyn_oview = of->get_output_view(this->local_dynsym_offset_,
				    dyn_output_size);

  // A copy is taken, so the loop does not depend on the object's own vector while it runs.
  const std::vector<Output_section*> out_sections(this->output_sections());
  varn_assert(this->local_values_.size() == loccount);

  unsigned char* ov = oview;
  unsigned char* dyn_ov = dyn_oview;
  const unsigned char* psym = psyms + sym_size;
  for (unsigned int i = 1; i < loccount; ++i, psym += sym_size)
    {
      elfcpp::Sym<size, big_endian> isym(psym);
      const Symbol_value<size>& lv(this->local_values_[i]);

      bool is_ordinary;
      unsigned int st_shndx = this->adjust_sym_shndx(i, isym.get_st_shndx(),
						     &is_ordinary);
      // An unknown or left-out section was reported when the symbols
      // were counted; a dynamic entry given out is still written.
      bool in_output = true;
      if (is_ordinary
	  && (st_shndx >= out_sections.size()
	      || out_sections[st_shndx] == NULL))
	{
	  in_output = false;
	  st_shndx = elfcpp::SHN_UNDEF;
	}
      else if (is_ordinary)
	{
	  st_shndx = out_sections[st_shndx]->out_shndx();
	  // An output index in the reserved range would be misread in the 16-bit field of the symbol.
	  // The real one goes to the extended-index table under the symbol's output index, and the
	  // field says SHN_XINDEX.
	  if (st_shndx >= elfcpp::SHN_LORESERVE)
	    {
	      if (lv.is_output_symtab_index_set()
		  && lv.has_output_symtab_entry())
		symtab_xindex->add(lv.output_symtab_index(), st_shndx);
	      if (lv.needs_output_dynsym_entry()
		  && lv.has_output_dynsym_entry())
		dynsym_xindex->add(lv.output_dynsym_index(), st_shndx);
	      st_shndx = elfcpp::SHN_XINDEX;
	    }
	}

      // One entry of either table, named from POOL (a name out of range
      // was reported when counting): by the key counting kept when POOL
      // is the one it counted into.
      const char* name = (isym.get_st_name() < strtab_size
			  ? pnames + isym.get_st_name()
			  : "");
      auto write_entry = [&](unsigned char* p,
			     const Stringpool_template<char>* pool,
			     Stringpool::Key key) {
	elfcpp::Sym_write<size, big_endian> osym(p);
	osym.put_st_name(key != 0
			 ? pool->get_offset_from_key(key)
			 : pool->get_offset(name));
	osym.put_st_value(lv.value(this, 0));
	osym.put_st_size(isym.get_st_size());
	osym.put_st_info(isym.get_st_info());
	osym.put_st_other(isym.get_st_other());
	osym.put_st_shndx(st_shndx);
      };

      // The bounds also cover --strip-all, where the count was set to 0 and there is no view.
      if (in_output
	  && lv.is_output_symtab_index_set() && lv.has_output_symtab_entry()
	  && ov != NULL && ov < oview + output_size)
	{
	  write_entry(ov, sympool,
		      i < this->local_name_keys_.size()
		      ? this->local_name_keys_[i] : 0);
	  ov += sym_size;
	}

      if (lv.needs_output_dynsym_entry() && lv.has_output_dynsym_entry())
	{
	  varn_assert(dyn_ov < dyn_oview + dyn_output_size);
	  // The keys kept in local_name_keys_ belong to the other pool, so the dynamic name is looked
	  // up.
	  write_entry(dyn_ov, dynpool, 0);
	  dyn_ov += sym_size;
	}
    }

  // Dynamic entries are never skipped once counted, so their part has to be filled exactly; the
  // symbol table part has no such check because symbols without a value leave it shorter.
  varn_assert(dyn_ov - dyn_oview == dyn_output_size);
  // Swapping with an empty vector gives the memory back, which clear would not have to do.
  std::vector<uint32_t>().swap(this->local_name_keys_);
  if (output_size > 0)
    of->write_output_view(symtab_off + this->local_symbol_offset_,
			  output_size, oview);
  if (dyn_output_size > 0)
    of->write_output_view(this->local_dynsym_offset_, dyn_output_size,
			  dyn_oview);
}

// Reads one symbol straight from the table, without the values computed for the link: *VALUE is
// the one in the input file. The symbol may be local or global, and an index past the table is an
// assertion failure.
template<int size, bool big_endian>
unsigned int
Sized_relobj_file<size, big_endian>::symbol_section_and_value(
    unsigned int symndx, Address* value, bool* is_ordinary)
{
  section_size_type symbols_size;
  const unsigned char* symbols =
    this->section_contents(this->symtab_shndx_, &symbols_size, false);
  varn_assert(symndx < symbols_size / sym_size);
  elfcpp::Sym<size, big_endian> sym(symbols + symndx * sym_size);
  *value = sym.get_st_value();
  return this->adjust_sym_shndx(symndx, sym.get_st_shndx(), is_ordinary);
}

// Notes in the object whether its code uses split stacks or has parts that do not. Returns true
// for the two marker names so that the caller can leave the section out.
bool
Object::handle_split_stack_section(const char* name)
{
  if (strcmp(name, ".note.GNU-split-stack") == 0)
    {
      this->set_uses_split_stack(true);
      return true;
    }
  if (strcmp(name, ".note.GNU-no-split-stack") == 0)
    {
      this->set_has_no_split_stack(true);
      return true;
    }
  return false;
}

// Section layout.

template<int size, bool big_endian>
void
Sized_relobj_file<size, big_endian>::do_layout(Symbol_table* symtab,
					       Layout* layout,
					       Read_symbols_data* sd)
{
  // The second pass of a two-pass link follows garbage collection and
  // folding; without them every section was placed in the one pass.
  if (sd == NULL)
    {
      this->gc_layout_second_pass(symtab, layout);
      return;
    }

  const unsigned int shnum = this->shnum();
  if (shnum == 0)
    return;

  const unsigned char* pshdrs = sd->section_headers->data();
  const char* pnames =
    reinterpret_cast<const char*>(sd->section_names->data());
  const section_size_type names_size = sd->section_names_size;

  // The relocation section of each section.
  std::vector<unsigned int> reloc_shndx;
  std::vector<unsigned int> reloc_type;
  // Also reports relocation sections that point to an unsuitable target, even for an object that
  // gives only its symbols.
  this->map_reloc_sections(pshdrs, &reloc_shndx, &reloc_type, true);

  std::vector<Output_section*>& out_sections = this->output_sections();
  std::vector<Address>& out_section_offsets = this->section_offsets();
  // Sized before the returns below, so that a query about any section finds a null output section
  // in an object that gives none.
  out_sections.resize(shnum);
  out_section_offsets.resize(shnum);

  if (this->just_symbols())
    {
      delete sd->section_headers;
      sd->section_headers = NULL;
      delete sd->section_names;
      sd->section_names = NULL;
      return;
    }

  // A bad name, or contents outside the file, are reported before
  // anything is laid out, and the object then gives no sections: no later
  // pass meets a section left half placed (collection's pending sections
  // among them) or trusts a size the file cannot hold.
  const uint64_t room = room_in_file(this);
  // This loop goes on with the next section only from the branch that found nothing wrong; all
  // others fall through to the release of the views and the return, so the first bad section ends
  // the layout of the object.
  const unsigned char* p = pshdrs + shdr_size;
  for (unsigned int i = 1; i < shnum; ++i, p += shdr_size)
    {
      typename elfcpp::Shdr<size, big_endian> shdr(p);
      const uint64_t sh_name = shdr.get_sh_name();
      // (A symbol table outside the file was reported when the symbols
      // were read.)
      const bool inside = (contents_in_file(shdr, room)
			   || (shdr.get_sh_type() == elfcpp::SHT_SYMTAB
			       && this->symtab_shndx_ == 0));
      if (inside
	  && sh_name < names_size
	  && memchr(pnames + sh_name, '\0', names_size - sh_name) != NULL)
	{
	  // An alignment whose padding alone would make an output of
	  // gigabytes, or overrun its address space, is refused here,
	  // before anything is placed or allocated.
	  const uint64_t align
	    = this->inflated_section_addralign(i, shdr.get_sh_addralign());
	  const elfcpp::Elf_Word sh_type = shdr.get_sh_type();
	  // The loader runs only arrays of functions that are loaded.
	  if ((sh_type == elfcpp::SHT_INIT_ARRAY
	       || sh_type == elfcpp::SHT_FINI_ARRAY
	       || sh_type == elfcpp::SHT_PREINIT_ARRAY)
	      && (shdr.get_sh_flags() & elfcpp::SHF_ALLOC) == 0)
	    this->error(_("section %s: array of functions (type %u) "
			  "without SHF_ALLOC"),
			pnames + sh_name, static_cast<unsigned int>(sh_type));
	  else if (align <= max_input_section_alignment)
	    continue;
	  else
	    this->error(_("section %s: alignment %#llx is too large "
			  "(at most %#llx)"),
			pnames + sh_name,
			static_cast<unsigned long long>(align),
			static_cast<unsigned long long>(
			  max_input_section_alignment));
	}
      else if (!inside)
	this->error(_("section %u extends past the end of the file"), i);
      else if (sh_name >= names_size)
	this->error(_("bad section name offset for section %u: %lu"),
		    i, static_cast<unsigned long>(sh_name));
      else
	this->error(_("missing null terminator for name of section %u"), i);
      delete sd->section_headers;
      sd->section_headers = NULL;
      delete sd->section_names;
      sd->section_names = NULL;
      return;
    }

  const General_options& options = parameters->options();
  const bool relocatable = options.relocatable();
  const bool emit_relocs = relocatable || options.emit_relocs();
  std::vector<unsigned int> reloc_sections;
  // Sections that must not be placed. A group that is not kept marks its members here, and the
  // loop acts on the mark when it reaches them, which is why a group has to come before its
  // members.
  std::vector<bool> omit(shnum, false);
  std::vector<unsigned int> eh_frame_sections;
  bool registered = false;
  bool seen_gnu_stack = false;
  uint64_t gnu_stack_flags = 0;

  p = pshdrs + shdr_size;
  for (unsigned int i = 1; i < shnum; ++i, p += shdr_size)
    {
      typename elfcpp::Shdr<size, big_endian> shdr(p);
      const char* name = pnames + shdr.get_sh_name();

      // The names below all begin with ".g" or ".n", those of most
      // sections with neither.
      if (name[0] == '.' && (name[1] == 'g' || name[1] == 'n'))
	{
	  // Warning texts and split-stack markers are consumed by the link that makes an executable. A
	  // relocatable or shared output keeps them, as a later link may need them.
	  if (this->handle_gnu_warning_section(name, i, symtab)
	      && !relocatable && !options.shared())
	    omit[i] = true;
	  if (strcmp(name, ".note.GNU-stack") == 0)
	    {
	      // The section itself is dropped in every kind of link. Its flags are gathered and handed
	      // to layout_gnu_stack at the end, along with whether it was there at all.
	      seen_gnu_stack = true;
	      gnu_stack_flags |= shdr.get_sh_flags();
	      omit[i] = true;
	    }
	  if (this->handle_split_stack_section(name)
	      && !relocatable && !options.shared())
	    omit[i] = true;
	  if (strcmp(name, ".gnu.attributes") == 0)
	    omit[i] = true;
	}
      if (parameters->target().is_attributes_section(name))
	omit[i] = true;

      bool discard = omit[i];
      if (!discard)
	{
	  // A group is kept or dropped as a whole. A member of one is not judged by its name as well:
	  // only a section outside any group can be a linkonce section.
	  if (shdr.get_sh_type() == elfcpp::SHT_GROUP)
	    discard = !this->include_section_group(symtab, layout, i, name,
						   pshdrs, pnames,
						   names_size, &omit);
	  else if ((shdr.get_sh_flags() & elfcpp::SHF_GROUP) == 0
		   && Layout::is_linkonce(name))
	    discard = !this->include_linkonce_section(layout, i, name, shdr);
	}

      if (discard)
	{
	  out_sections[i] = NULL;
	  out_section_offsets[i] = this->invalid_address;
	  continue;
	}
      // For a compressed section the inflated size is recorded, which section_is_compressed stores
      // in SH_SIZE; for others the size from the header stands.
      if (layout->incremental_inputs() != NULL
	  && can_incremental_update(shdr.get_sh_type()))
	{
	  section_size_type sh_size = shdr.get_sh_size();
	  this->section_is_compressed(i, &sh_size);
	  layout->incremental_inputs()->report_input_section(this, i, name,
							     sh_size);
	}

      // Relocation sections are copied once their data sections are
      // placed; kept groups are made by include_section_group.
      if (emit_relocs
	  && (shdr.get_sh_type() == elfcpp::SHT_REL
	      || shdr.get_sh_type() == elfcpp::SHT_RELA))
	{
	  reloc_sections.push_back(i);
	  continue;
	}
      // Reached when relocations are not copied: they are applied to their sections instead and
      // have no place of their own.
      if (shdr.get_sh_type() == elfcpp::SHT_REL
	  || shdr.get_sh_type() == elfcpp::SHT_RELA
	  || shdr.get_sh_type() == elfcpp::SHT_GROUP)
	{
	  out_sections[i] = NULL;
	  out_section_offsets[i] = this->invalid_address;
	  continue;
	}

      if (this->defer_section_layout(layout, &registered, i, name,
				     p, reloc_shndx[i], reloc_type[i]))
	continue;

      // With garbage collection or folding a section is only recorded here. Whether it stays is
      // known after all objects were read, and the call with a null SD then places it.
      if (symtab->gc() != NULL || symtab->icf() != NULL)
	this->gc_layout_first_pass(symtab, layout, i, name,
				   shdr.get_sh_type());
      // Frames come last, once the parser can tell which code stays.
      else if (this->is_mergeable_eh_frame(name, shdr.get_sh_type(),
					   shdr.get_sh_flags()))
	eh_frame_sections.push_back(i);
      else
	this->layout_section(layout, i, name, shdr, reloc_shndx[i],
			     reloc_type[i]);
    }

  for (unsigned int i : eh_frame_sections)
    this->layout_eh_frame_section(
	layout, sd->symbols == NULL ? NULL : sd->symbols->data(),
	sd->symbols_size,
	sd->symbol_names == NULL ? NULL : sd->symbol_names->data(),
	sd->symbol_names_size, i, pshdrs + i * shdr_size, reloc_shndx[i],
	reloc_type[i]);

  // With collection or folding the data sections are placed in the
  // second pass, and their relocation sections after them.
  if (!reloc_sections.empty())
    {
      if (symtab->gc() != NULL || symtab->icf() != NULL)
	this->deferred_reloc_sections_.swap(reloc_sections);
      else
	this->layout_relocation_sections(layout, pshdrs, reloc_sections);
    }

  // Called even without a stack note, since its absence is information too.
  layout->layout_gnu_stack(seen_gnu_stack, gnu_stack_flags, this);

  // --gdb-index reads the debug information of the laid-out object: the
  // compilation units first, so that type units sharing their names
  // tables need no walk.
  if (options.gdb_index() && !relocatable)
    {
      const unsigned char* symbols = (sd->symbols != NULL
				      ? sd->symbols->data() : NULL);
      for (int types = 0; types < 2; ++types)
	{
	  p = pshdrs + shdr_size;
	  for (unsigned int i = 1; i < shnum; ++i, p += shdr_size)
	    {
	      typename elfcpp::Shdr<size, big_endian> shdr(p);
	      // Skips sections that were left out or that are loaded at run time, as debug information
	      // is not.
	      if (out_sections[i] == NULL
		  || (shdr.get_sh_flags() & elfcpp::SHF_ALLOC) != 0)
		continue;
	      const char* name = pnames + shdr.get_sh_name();
	      if (types
		  ? (strcmp(name, ".debug_types") == 0
		     || strcmp(name, ".zdebug_types") == 0)
		  : (strcmp(name, ".debug_info") == 0
		     || strcmp(name, ".zdebug_info") == 0))
		layout->add_to_gdb_index(types != 0, this, symbols,
					 sd->symbols_size, i,
					 (reloc_shndx[i] == -1U
					  ? 0 : reloc_shndx[i]),
					 reloc_type[i]);
	    }
	}
    }

  // The second pass and the collection still need headers and names, which are released just
  // below, so the views are duplicated first.
  if ((symtab->gc() != NULL || symtab->icf() != NULL)
      && this->get_symbols_data() == NULL)
    {
      Symbols_data* gc_sd = new Symbols_data;
      this->copy_symbols_data(gc_sd, sd, shnum * shdr_size);
      this->set_symbols_data(gc_sd);
    }

  delete sd->section_headers;
  sd->section_headers = NULL;
  delete sd->section_names;
  sd->section_names = NULL;
}

// Places relocation sections for a link that copies them. Their data sections must have been
// placed already, because a relocation section goes with the output section of its data and is
// left out when there is none.
template<int size, bool big_endian>
void
Sized_relobj_file<size, big_endian>::layout_relocation_sections(
    Layout* layout, const unsigned char* pshdrs,
    const std::vector<unsigned int>& reloc_sections)
{
  const unsigned int shnum = this->shnum();
  std::vector<Output_section*>& out_sections = this->output_sections();
  std::vector<Address>& out_section_offsets = this->section_offsets();
  this->size_relocatable_relocs();
  for (unsigned int i : reloc_sections)
    {
      typename elfcpp::Shdr<size, big_endian> shdr(pshdrs + i * shdr_size);
      unsigned int data_shndx = this->adjust_shndx(shdr.get_sh_info());
      out_section_offsets[i] = this->invalid_address;
      if (data_shndx >= shnum || out_sections[data_shndx] == NULL)
	{
	  out_sections[i] = NULL;
	  continue;
	}
      Relocatable_relocs* rr = new Relocatable_relocs();
      this->set_relocatable_relocs(i, rr);
      out_sections[i] = layout->layout_reloc(this, i, shdr,
					     out_sections[data_shndx], rr);
    }
}

// Finds the relocation section of each section of the headers PSHDRS:
// its index (all ones when there are several) and type; reports bad
// target indexes when REPORT.

// Whether the section at PSHDR has contents that relocations may apply
// to: not a relocation section (the one at hand among them), a symbol or
// string table, a group or a section without contents.

template<int size, bool big_endian>
static bool
has_relocatable_contents(const unsigned char* pshdr)
{
  switch (typename elfcpp::Shdr<size, big_endian>(pshdr).get_sh_type())
    {
    case elfcpp::SHT_NULL:
    case elfcpp::SHT_SYMTAB:
    case elfcpp::SHT_STRTAB:
    case elfcpp::SHT_RELA:
    case elfcpp::SHT_REL:
    case elfcpp::SHT_DYNSYM:
    case elfcpp::SHT_GROUP:
    case elfcpp::SHT_SYMTAB_SHNDX:
    case elfcpp::SHT_NOBITS:
      return false;
    default:
      return true;
    }
}

// The target comes from the relocation section's sh_info. Without REPORT the same bad targets are
// skipped silently, which suits a second walk over headers that were reported once.
template<int size, bool big_endian>
void
Sized_relobj_file<size, big_endian>::map_reloc_sections(
    const unsigned char* pshdrs, std::vector<unsigned int>* reloc_shndx,
    std::vector<unsigned int>* reloc_type, bool report)
{
  const unsigned int shnum = this->shnum();
  reloc_shndx->assign(shnum, 0);
  reloc_type->assign(shnum, elfcpp::SHT_NULL);
  const unsigned char* p = pshdrs + shdr_size;
  for (unsigned int i = 1; i < shnum; ++i, p += shdr_size)
    {
      typename elfcpp::Shdr<size, big_endian> shdr(p);
      unsigned int sh_type = shdr.get_sh_type();
      if (sh_type != elfcpp::SHT_REL && sh_type != elfcpp::SHT_RELA)
	continue;
      unsigned int target_shndx = this->adjust_shndx(shdr.get_sh_info());
      if (target_shndx == 0 || target_shndx >= shnum
	  || !has_relocatable_contents<size, big_endian>(
	      pshdrs + target_shndx * shdr_size))
	{
	  if (report)
	    this->error(_("relocation section %u has bad info %u"),
			i, target_shndx);
	  continue;
	}
      // An entry is 0 at first, then the index of the one relocation section, then -1U. If
      // sections 6 and 9 both apply to 5, entry 5 goes from 0 to 6 to -1U, and a third one leaves
      // it there. The type stays that of the first.
      if ((*reloc_shndx)[target_shndx] != 0)
	(*reloc_shndx)[target_shndx] = -1U;
      else
	{
	  (*reloc_shndx)[target_shndx] = i;
	  (*reloc_type)[target_shndx] = sh_type;
	}
    }
}

template<int size, bool big_endian>
void
Sized_relobj_file<size, big_endian>::layout_section(
    Layout* layout, unsigned int shndx, const char* name,
    const elfcpp::Shdr<size, big_endian>& shdr, unsigned int reloc_shndx,
    unsigned int reloc_type)
{
  off_t offset;
  Output_section* os = layout->layout(this, shndx, name, shdr, reloc_shndx,
				      reloc_type, &offset);
  this->set_section_placement(shndx, os, offset, reloc_shndx);
}

// Records the result of the layout for a section, in the one place that turns the layout's -1 into
// invalid_address. That constant has the width of a target address, so the two must not be
// compared directly.
template<int size, bool big_endian>
void
Sized_relobj_file<size, big_endian>::set_section_placement(
    unsigned int shndx, Output_section* os, off_t offset,
    unsigned int reloc_shndx)
{
  this->output_sections()[shndx] = os;
  if (offset == -1)
    this->section_offsets()[shndx] = this->invalid_address;
  else
    this->section_offsets()[shndx] = static_cast<Address>(offset);
  // Without one offset for the whole section its pieces are moved when it is written, so its
  // relocations have to wait for the write.
  if (offset == -1 && reloc_shndx != 0)
    this->set_relocs_must_follow_section_writes();
}

// Tells whether the section's frames are to be parsed and merged instead of copied. A relocatable
// or incremental link treats it as an ordinary section, as it does one that is not loaded.
template<int size, bool big_endian>
bool
Sized_relobj_file<size, big_endian>::is_mergeable_eh_frame(
    const char* name, unsigned int sh_type, uint64_t sh_flags) const
{
  return (!parameters->options().relocatable()
	  && !parameters->incremental()
	  && strcmp(name, ".eh_frame") == 0
	  && (sh_type == elfcpp::SHT_PROGBITS
	      || sh_type == elfcpp::SHT_X86_64_UNWIND)
	  && (sh_flags & elfcpp::SHF_ALLOC) != 0);
}

template<int size, bool big_endian>
void
Sized_relobj_file<size, big_endian>::layout_eh_frame_section(
    Layout* layout, const unsigned char* symbols, off_t symbols_size,
    const unsigned char* symbol_names, off_t symbol_names_size,
    unsigned int shndx, const unsigned char* pshdr, unsigned int reloc_shndx,
    unsigned int reloc_type)
{
  typename elfcpp::Shdr<size, big_endian> shdr(pshdr);
  off_t offset;
  Output_section* os = layout->layout_eh_frame(
      this, symbols, symbols_size, symbol_names, symbol_names_size, shndx,
      shdr, reloc_shndx, reloc_type, &offset);
  this->set_section_placement(shndx, os, offset, reloc_shndx);
}

// Decides whether this object's copy of a group is used. The first COMDAT group with a given
// signature wins across the link; in later ones the members are marked in OMIT and, where
// possible, tied to the kept copies. A group without the COMDAT flag is included without a search.
// On an error the group is not included, but its members are not marked.
template<int size, bool big_endian>
bool
Sized_relobj_file<size, big_endian>::include_section_group(
    Symbol_table* symtab, Layout* layout, unsigned int index, const char* name,
    const unsigned char* shdrs, const char* section_names,
    section_size_type section_names_size, std::vector<bool>* omit)
{
  const unsigned int shnum = this->shnum();
  elfcpp::Shdr<size, big_endian> shdr(shdrs + index * shdr_size);

  // A group shorter than its flags word has no members.
  section_size_type contents_size = shdr.get_sh_size();
  const unsigned char* pcon = NULL;
  elfcpp::Elf_Word flags = 0;
  // The contents are 4-byte words, flags first and then member indexes: 12 bytes mean flags and
  // two members, so the loop over members starts at 1.
  size_t count = contents_size / 4;
  if (count > 0)
    {
      pcon = this->get_view(shdr.get_sh_offset(), count * 4, true, false);
      flags = elfcpp::Swap<32, big_endian>::readval(pcon);
    }

  // The signature: the name of the group's symbol.
  unsigned int symshndx = this->adjust_shndx(shdr.get_sh_link());
  if (symshndx >= shnum)
    {
      this->error(_("section group %u link %u out of range"), index,
		  symshndx);
      return false;
    }
  elfcpp::Shdr<size, big_endian> symshdr(shdrs + symshndx * shdr_size);
  // sh_info gives the index of the signature symbol in the table that sh_link names.
  unsigned int symndx = shdr.get_sh_info();
  if (symndx >= symshdr.get_sh_size() / sym_size)
    {
      this->error(_("section group %u info %u out of range"), index, symndx);
      return false;
    }
  const unsigned char* psym =
    this->get_view(symshdr.get_sh_offset() + symndx * sym_size, sym_size,
		   true, false);
  elfcpp::Sym<size, big_endian> sym(psym);
  unsigned int strtab_shndx = this->adjust_shndx(symshdr.get_sh_link());
  if (strtab_shndx >= shnum)
    {
      this->error(_("symbol %u name offset %u out of range"), symndx,
		  sym.get_st_name());
      return false;
    }
  section_size_type strtab_size;
  const unsigned char* psymnamesu =
    this->section_contents(strtab_shndx, &strtab_size, true);
  const char* psymnames = reinterpret_cast<const char*>(psymnamesu);
  if (sym.get_st_name() >= strtab_size)
    {
      this->error(_("symbol %u name offset %u out of range"), symndx,
		  sym.get_st_name());
      return false;
    }
  const char* start = psymnames + sym.get_st_name();
  const void* end = memchr(start, '\0', strtab_size - sym.get_st_name());
  std::string_view signature(start, end == NULL
			     ? strtab_size - sym.get_st_name()
			     : static_cast<const char*>(end) - start);

  // The signature may be a section symbol, which has no name of its own. The name of its section
  // is used then, since an empty signature would make unrelated groups look alike.
  if (signature.empty() && sym.get_st_type() == elfcpp::STT_SECTION)
    {
      bool is_ordinary;
      unsigned int sym_shndx = this->adjust_sym_shndx(symndx,
						      sym.get_st_shndx(),
						      &is_ordinary);
      if (!is_ordinary || sym_shndx >= shnum)
	{
	  this->error(_("symbol %u invalid section index %u"), symndx,
		      sym_shndx);
	  return false;
	}
      elfcpp::Shdr<size, big_endian> member_shdr(shdrs
						 + sym_shndx * shdr_size);
      if (member_shdr.get_sh_name() < section_names_size)
	signature = section_names + member_shdr.get_sh_name();
    }

  Kept_section* kept_section = NULL;
  bool include_group;
  bool is_comdat;
  if ((flags & elfcpp::GRP_COMDAT) != 0)
    {
      include_group = layout->find_or_add_kept_section(signature, this, index,
						       true, true,
						       &kept_section);
      is_comdat = true;
    }
  else
    {
      include_group = true;
      is_comdat = false;
    }

  // Group sections appear in relocatable output only; a final link needs the members but not the
  // grouping.
  const bool relocate_group = (include_group
			       && parameters->options().relocatable());
  std::vector<unsigned int> shndxes;
  if (relocate_group && count > 1)
    shndxes.reserve(count - 1);
  for (size_t i = 1; i < count; ++i)
    {
      unsigned int shndx =
	this->adjust_shndx(elfcpp::Swap<32, big_endian>::readval(pcon
								 + i * 4));
      if (relocate_group)
	shndxes.push_back(shndx);
      if (shndx >= shnum)
	{
	  this->error(_("section %u in section group %u out of range"),
		      shndx, index);
	  continue;
	}
      // Members before the group have already been through the loop of do_layout, so marking them
      // in OMIT would come too late.
      if (shndx < index)
	this->error(_("invalid section group %u refers to earlier "
		      "section %u"), index, shndx);

      elfcpp::Shdr<size, big_endian> member_shdr(shdrs + shndx * shdr_size);
      if (member_shdr.get_sh_name() >= section_names_size)
	continue;
      const char* mname = section_names + member_shdr.get_sh_name();

      if (include_group)
	{
	  // The members of the kept group are stored by name with their sizes, to be found by the
	  // groups dropped later. The name is saved first, because the view of the section names goes
	  // away after the layout.
	  if (is_comdat)
	    kept_section->add_comdat_section(layout->save_signature(mname),
					     shndx, member_shdr.get_sh_size());
	}
      else
	{
	  (*omit)[shndx] = true;
	  if (is_comdat)
	    {
	      // Ties a dropped section to the kept one, so that references to it, from debug
	      // information for instance, can be redirected by map_to_kept_section. Equal sizes are
	      // required, since an offset into the one must mean the same place in the other. If a
	      // linkonce section was kept instead of a group, only a group with a single member, count
	      // 2 with the flags word, can correspond to it.
	      Relobj* kept_object = kept_section->object();
	      if (kept_section->is_comdat())
		{
		  unsigned int kept_shndx;
		  uint64_t kept_size;
		  if (kept_section->find_comdat_section(mname, &kept_shndx,
							&kept_size)
		      && kept_size == member_shdr.get_sh_size())
		    this->set_kept_comdat_section(shndx, kept_object,
						  kept_shndx);
		}
	      else if (count == 2
		       && kept_section->linkonce_size()
			  == member_shdr.get_sh_size())
		this->set_kept_comdat_section(shndx, kept_object,
					      kept_section->shndx());
	    }
	}
    }

  if (relocate_group)
    layout->layout_group(symtab, this, index, name,
			 std::string(signature).c_str(), shdr, flags,
			 &shndxes);

  if (include_group && layout->incremental_inputs() != NULL)
    layout->incremental_inputs()->report_comdat_group(
	this, std::string(signature).c_str());
  return include_group;
}

// Linkonce sections are the older way to keep one copy of a function or variable. The section is
// checked under two signatures: the symbol's name, which COMDAT groups use, and its own full name,
// which other linkonce sections use. It is included only when neither is taken.
template<int size, bool big_endian>
bool
Sized_relobj_file<size, big_endian>::include_linkonce_section(
    Layout* layout, unsigned int index, const char* name,
    const elfcpp::Shdr<size, big_endian>& shdr)
{
  uint64_t sh_size = shdr.get_sh_size();
  const char* const linkonce_t = ".gnu.linkonce.t.";
  const char* symname;
  if (strncmp(name, linkonce_t, strlen(linkonce_t)) == 0)
    symname = name + strlen(linkonce_t);
  else
    symname = strrchr(name, '.') + 1;
  // For .gnu.linkonce.t.foo.part.0 the symbol is foo.part.0, all that follows the prefix. For
  // other kinds it is what follows the last dot, so .gnu.linkonce.r.bar gives bar.
  std::string sig1(symname);
  std::string sig2(name);
  Kept_section* kept1;
  Kept_section* kept2;
  // Both signatures are registered before either answer is used; the second call must not depend
  // on the first, or later sections would miss this name.
  bool include1 = layout->find_or_add_kept_section(sig1, this, index, false,
						   false, &kept1);
  bool include2 = layout->find_or_add_kept_section(sig2, this, index, false,
						   true, &kept2);

  // The full name was taken, so the kept copy is a linkonce section with the same name, and it can
  // stand in if the sizes agree.
  if (!include2)
    {
      if (kept2->object() != NULL && !kept2->is_comdat()
	  && kept2->linkonce_size() == sh_size)
	this->set_kept_comdat_section(index, kept2->object(),
				      kept2->shndx());
    }
  else if (!include1)
    {
      // Only the symbol's name was taken, by a COMDAT group perhaps. Which member corresponds is
      // clear only if the group has a single one.
      unsigned int kept_shndx;
      uint64_t kept_size;
      if (kept1->object() != NULL && kept1->is_comdat()
	  && kept1->find_single_comdat_section(&kept_shndx, &kept_size)
	  && kept_size == sh_size)
	this->set_kept_comdat_section(index, kept1->object(), kept_shndx);
    }
  else
    {
      // A signature a group named first keeps its members instead.
      if (!kept1->is_comdat())
	kept1->set_linkonce_size(sh_size);
      if (!kept2->is_comdat())
	kept2->set_linkonce_size(sh_size);
    }

  return include1 && include2;
}

// *DEFINED is what this object offered when its symbols were added, and *USED is how many of those
// the link took from it. Symbols that another object ended up defining make the difference.
template<int size, bool big_endian>
void
Sized_relobj_file<size, big_endian>::do_get_global_symbol_counts(
    const Symbol_table*, size_t* defined, size_t* used) const
{
  *defined = this->defined_count_;
  size_t count = 0;
  for (Symbol* sym : this->symbols_)
    if (sym != NULL
	&& sym->source() == Symbol::FROM_OBJECT
	&& sym->object() == this
	&& sym->is_defined())
      ++count;
  *used = count;
}

// The symbol must have a PLT offset already; there is no value for "none".
template<int size, bool big_endian>
unsigned int
Sized_relobj_file<size, big_endian>::do_local_plt_offset(
    unsigned int symndx) const
{
  typename Local_plt_offsets::const_iterator p =
    this->local_plt_offsets_.find(symndx);
  varn_assert(p != this->local_plt_offsets_.end());
  return p->second;
}

template<int size, bool big_endian>
const unsigned char*
Sized_relobj_file<size, big_endian>::do_section_contents(
    unsigned int shndx, section_size_type* plen, bool cache)
{
  typename Object::Location loc(this->elf_file_.section_contents(shndx));
  *plen = loc.data_size;
  // An empty section gets a static byte instead of a view, so callers receive a pointer that is
  // not null and need not map zero bytes.
  if (loc.data_size == 0)
    {
      static const unsigned char empty[1] = { '\0' };
      return empty;
    }
  return this->get_view(loc.file_offset, *plen, true, cache);
}

// The section's flags; a compressed section is read inflated and loses
// SHF_COMPRESSED.

template<int size, bool big_endian>
uint64_t
Sized_relobj_file<size, big_endian>::do_section_flags(unsigned int shndx)
{
  // The headers kept for collection are used when they are there, which spares reading the file
  // again.
  uint64_t flags;
  Symbols_data* sd = this->get_symbols_data();
  if (sd != NULL)
    {
      const unsigned char* p = sd->section_headers_data + shndx * shdr_size;
      elfcpp::Shdr<size, big_endian> shdr(p);
      flags = shdr.get_sh_flags();
    }
  else
    flags = this->elf_file_.section_flags(shndx);
  if (this->compressed_sections_ != NULL
      && this->compressed_sections_->count(shndx) != 0)
    flags &= ~static_cast<uint64_t>(elfcpp::SHF_COMPRESSED);
  return flags;
}

// Works only while the headers are kept in the symbols data, as with garbage collection or
// folding; it has no path that reads the file.
template<int size, bool big_endian>
uint64_t
Sized_relobj_file<size, big_endian>::do_section_entsize(unsigned int shndx)
{
  Symbols_data* sd = this->get_symbols_data();
  varn_assert(sd != NULL);
  const unsigned char* p = sd->section_headers_data + shndx * shdr_size;
  elfcpp::Shdr<size, big_endian> shdr(p);
  return shdr.get_sh_entsize();
}

// The header of a compressed section gives the alignment of the compressed bytes; that of the
// contents is in the compression header and replaces it here. An entry with 0, as .zdebug sections
// have, leaves ADDRALIGN as it is.
template<int size, bool big_endian>
uint64_t
Sized_relobj_file<size, big_endian>::inflated_section_addralign(
    unsigned int shndx, uint64_t addralign) const
{
  if (this->compressed_sections_ == NULL)
    return addralign;
  Compressed_section_map::const_iterator p =
    this->compressed_sections_->find(shndx);
  if (p == this->compressed_sections_->end() || p->second.addralign == 0)
    return addralign;
  return p->second.addralign;
}

// Gives the address of the section that was kept in place of the dropped section SHNDX. *FOUND
// tells a real address from the 0 returned when there is no such section, or when it has no output
// section or no single offset.
template<int size, bool big_endian>
typename elfcpp::Elf_types<size>::Elf_Addr
Sized_relobj_file<size, big_endian>::map_to_kept_section(unsigned int shndx,
							 bool* found) const
{
  *found = false;
  Relobj* kept_object;
  unsigned int kept_shndx;
  if (!this->get_kept_comdat_section(shndx, &kept_object, &kept_shndx))
    return 0;
  Sized_relobj<size, big_endian>* kept
    = static_cast<Sized_relobj<size, big_endian>*>(kept_object);
  varn_assert(kept_shndx < kept->shnum());
  Output_section* os = kept->output_section(kept_shndx);
  uint64_t offset = kept->get_output_section_offset(kept_shndx);
  if (os == NULL
      || offset == Sized_relobj<size, big_endian>::invalid_address)
    return 0;
  *found = true;
  return os->address() + offset;
}

// *UNCOMPRESSED_SIZE is left alone for a section that is not compressed, so a caller may put the
// plain size there first, as do_layout does. The pointer may be null.
template<int size, bool big_endian>
bool
Sized_relobj_file<size, big_endian>::do_section_is_compressed(
    unsigned int shndx, section_size_type* uncompressed_size) const
{
  if (this->compressed_sections_ == NULL)
    return false;
  Compressed_section_map::const_iterator p =
    this->compressed_sections_->find(shndx);
  if (p == this->compressed_sections_->end())
    return false;
  if (uncompressed_size != NULL)
    *uncompressed_size = p->second.size;
  return true;
}

// Gives a section's contents inflated if needed. *IS_NEW tells who owns them: when true the buffer
// was made for this call and the caller has to delete[] it; when false it is a view of the file or
// a buffer kept in the map and must not be freed. *PLEN is the size of what is returned, not of
// the section in the file.
template<int size, bool big_endian>
const unsigned char*
Sized_relobj_file<size, big_endian>::do_decompressed_section_contents(
    unsigned int shndx, section_size_type* plen, bool* is_new)
{
  section_size_type buffer_size;
  const unsigned char* buffer = this->do_section_contents(shndx,
							  &buffer_size,
							  false);

  if (this->compressed_sections_ == NULL)
    {
      *plen = buffer_size;
      *is_new = false;
      return buffer;
    }

  Compressed_section_map::const_iterator p =
    this->compressed_sections_->find(shndx);
  if (p == this->compressed_sections_->end())
    {
      *plen = buffer_size;
      *is_new = false;
      return buffer;
    }

  section_size_type uncompressed_size = p->second.size;
  // Inflated while the object was read and still kept, so it can be shared.
  if (p->second.contents != NULL)
    {
      *plen = uncompressed_size;
      *is_new = false;
      return p->second.contents;
    }

  // The size comes from the input and may be very large, so a failed allocation is turned into the
  // linker's own out-of-memory error instead of an exception.
  unsigned char* uncompressed_data =
    new (std::nothrow) unsigned char[uncompressed_size];
  if (uncompressed_data == NULL)
    varn_nomem();
  unsigned int skip = p->second.stream_offset;
  // The size is compared with the skipped header first, because the subtraction would wrap for a
  // section shorter than that. A size of 0 needs no inflating.
  if (uncompressed_size > 0
      && (buffer_size < skip
	  || !decompress_zlib_streams(buffer + skip, buffer_size - skip,
				      uncompressed_data, uncompressed_size)))
    {
      // What could not be inflated is zeros.
      this->error(_("could not decompress section %s"),
		  this->do_section_name(shndx).c_str());
      memset(uncompressed_data, 0, uncompressed_size);
    }

  *plen = uncompressed_size;
  *is_new = true;
  return uncompressed_data;
}

// Frees the kept buffers but not the map, so sizes and alignments can still be asked for. The
// pointers are set to NULL, and a later request inflates the section again.
template<int size, bool big_endian>
void
Sized_relobj_file<size, big_endian>::do_discard_decompressed_sections()
{
  if (this->compressed_sections_ == NULL)
    return;
  for (Compressed_section_map::iterator p =
	 this->compressed_sections_->begin();
       p != this->compressed_sections_->end();
       ++p)
    {
      delete[] p->second.contents;
      p->second.contents = NULL;
    }
}

// NAME has to begin with ".zdebug", which is skipped unchecked: ".zdebug_str" leaves "_str" and
// then "str". That is the one section kept inflated, for an index that looks into the string table
// from many places.
bool
need_decompressed_section(const char* name)
{
  name += sizeof ".zdebug" - 1;
  if (*name != '_')
    return false;
  ++name;
  return (strcmp(name, "str") == 0
	  && !parameters->incremental()
	  && parameters->options().gdb_index());
}

// The compressed sections: non-allocated progbits named ".zdebug*" with a
// "ZLIB" header, and sections with SHF_COMPRESSED and a zlib compression
// header, which are read the same way.

template<int size, bool big_endian>
Compressed_section_map*
build_compressed_section_map(const unsigned char* pshdrs, unsigned int shnum,
			     const char* names, section_size_type names_size,
			     Sized_relobj_file<size, big_endian>* obj)
{
  const int shdr_size = elfcpp::Elf_sizes<size>::shdr_size;
  const int chdr_size = elfcpp::Elf_sizes<size>::chdr_size;
  // Freed when a fatal error ends the reading and returns to a caller.
  std::unique_ptr<Compressed_section_map> uncompressed_map(
      new Compressed_section_map());
  const unsigned char* p = pshdrs + shdr_size;

  for (unsigned int i = 1; i < shnum; ++i, p += shdr_size)
    {
      typename elfcpp::Shdr<size, big_endian> shdr(p);
      const bool is_compressed_flag =
	(shdr.get_sh_flags() & elfcpp::SHF_COMPRESSED) != 0;
      // A .zdebug section is recognised by name and must be unallocated progbits. One with the
      // SHF_COMPRESSED flag is taken whatever its type, and its name serves for messages.
      if (!is_compressed_flag
	  && (shdr.get_sh_type() != elfcpp::SHT_PROGBITS
	      || (shdr.get_sh_flags() & elfcpp::SHF_ALLOC) != 0))
	continue;

      if (shdr.get_sh_name() >= names_size)
	{
	  obj->error(_("bad section name offset for section %u: %lu"),
		     i, static_cast<unsigned long>(shdr.get_sh_name()));
	  continue;
	}
      const char* name = names + shdr.get_sh_name();
      // The name must end inside the table.
      if (memchr(name, '\0', names_size - shdr.get_sh_name()) == NULL)
	{
	  obj->error(_("missing null terminator for name of section %u"), i);
	  continue;
	}

      bool zdebug = !is_compressed_flag && is_compressed_debug_section(name);
      if (!is_compressed_flag && !zdebug)
	continue;

      // A section without file contents has nothing to inflate.
      if (shdr.get_sh_type() == elfcpp::SHT_NOBITS)
	{
	  if (is_compressed_flag)
	    obj->error(_("section %s has a corrupt compression header"),
		       name);
	  continue;
	}

      section_size_type len;
      const unsigned char* contents = obj->section_contents(i, &len, false);
      uint64_t uncompressed_size;
      unsigned int stream_offset;
      if (zdebug)
	{
	  uncompressed_size = get_uncompressed_size(contents, len);
	  // The old header is the four letters ZLIB and the size in 8 bytes, so the stream starts at
	  // 12.
	  stream_offset = 12;
	  // Without a header the section is read as it stands; a header
	  // whose size no stream reaches is reported below.
	  if (uncompressed_size == -1ULL
	      && (len < stream_offset || memcmp(contents, "ZLIB", 4) != 0))
	    continue;
	}
      else
	{
	  if (len < static_cast<section_size_type>(chdr_size))
	    {
	      obj->error(_("section %s has a corrupt compression header"),
			 name);
	      continue;
	    }
	  elfcpp::Chdr<size, big_endian> chdr(contents);
	  if (chdr.get_ch_type() != elfcpp::ELFCOMPRESS_ZLIB)
	    {
	      obj->error(_("section %s is compressed with unsupported "
			   "type %u"),
			 name, static_cast<unsigned int>(chdr.get_ch_type()));
	      continue;
	    }
	  // The size and the alignment of the inflated contents come from the compression header, and
	  // the zlib stream follows directly behind it.
	  uncompressed_size = chdr.get_ch_size();
	  stream_offset = chdr_size;
	}

      Compressed_section_info info;
      info.contents = NULL;
      info.stream_offset = stream_offset;
      info.addralign = 0;
      if (!zdebug)
	info.addralign
	  = elfcpp::Chdr<size, big_endian>(contents).get_ch_addralign();
      if (!plausible_uncompressed_size(len - stream_offset,
				       uncompressed_size))
	{
	  // No stream of this size inflates that far: read as empty.
	  obj->error(_("could not decompress section %s"), name);
	  // The section stays in the map with size 0, so it still counts as compressed and its raw
	  // bytes are not taken for contents.
	  uncompressed_size = 0;
	}
      info.size = uncompressed_size;

      // The map owns the buffer, and do_discard_decompressed_sections frees it. If inflating
      // fails, the contents stay NULL, and the error is reported when the section is asked for.
      if (zdebug && uncompressed_size > 0 && need_decompressed_section(name))
	{
	  unsigned char* uncompressed_data =
	    new (std::nothrow) unsigned char[uncompressed_size];
	  if (uncompressed_data == NULL)
	    varn_nomem();
	  if (decompress_input_section(contents, len, uncompressed_data,
				       uncompressed_size))
	    info.contents = uncompressed_data;
	  else
	    delete[] uncompressed_data;
	}
      Compressed_section_map::iterator old = uncompressed_map->find(i);
      if (old != uncompressed_map->end())
	delete[] old->second.contents;
      (*uncompressed_map)[i] = info;
    }
  return uncompressed_map.release();
}

// Input_objects.

bool
Input_objects::add_object(Object* obj)
{
  if (parameters->options().trace())
    varn_info("%s", obj->name().c_str());

  // A shared object is listed once per soname: if the insertion finds the name already there, the
  // object is in no list, and false is returned. Relocatable objects have no such check, so the
  // same one may be added twice.
  if (!obj->is_dynamic())
    this->relobj_list_.push_back(static_cast<Relobj*>(obj));
  else
    {
      Dynobj* dynobj = obj->dynobj();
      varn_assert(dynobj != NULL);
      if (!this->sonames_.insert(dynobj->soname()).second)
	return false;
      this->dynobj_list_.push_back(dynobj);
    }
  this->add_to_cref(obj);
  return true;
}

// Object creation.

bool
is_elf_object(Input_file* input_file, off_t offset,
	      const unsigned char** start, int* read_size)
{
  off_t filesize = input_file->file().filesize();
  int want = elfcpp::Elf_recognizer::max_header_size;
  // Near the end of the file less than a full header is left; with 20 bytes to go, 20 are read.
  // Below 4 bytes not even the ELF magic fits, and *START is NULL.
  if (filesize - offset < want)
    want = filesize - offset;
  *read_size = want;
  if (want < 4)
    {
      *start = NULL;
      return false;
    }
  const unsigned char* p = input_file->file().get_view(offset, 0, want,
						       true, false);
  *start = p;
  return elfcpp::Elf_recognizer::is_elf_file(p, want);
}

namespace
{

template<int size, bool big_endian>
Object*
make_sized_elf_object(Target* target, const std::string& name,
		      Input_file* input_file, off_t offset,
		      const unsigned char* p)
{
  return target->make_elf_object<size, big_endian>(
      name, input_file, offset, elfcpp::Ehdr<size, big_endian>(p));
}

} // End anonymous namespace.

// Makes the object for the ELF header at P, or returns NULL after an error. The first object
// settles the target of the link, and later ones have to match it. With PUNCONFIGURED given, a
// mismatch is returned in it and not reported, so that the caller can pass over the file, for
// example in a library search.
Object*
make_elf_object(const std::string& name, Input_file* input_file, off_t offset,
		const unsigned char* p, section_offset_type bytes,
		bool* punconfigured)
{
  if (punconfigured != NULL)
    *punconfigured = false;

  std::string error;
  bool big_endian = false;
  int size = 0;
  if (!elfcpp::Elf_recognizer::is_valid_header(p, bytes, &size, &big_endian,
					       &error))
    {
      varn_error(_("%s: %s"), name.c_str(), error.c_str());
      return NULL;
    }

  int machine;
  // The machine field can be read only once class and byte order are known, so the header is
  // viewed through the matching one of four types.
  if (size == 32)
    machine = (big_endian
	       ? elfcpp::Ehdr<32, true>(p).get_e_machine()
	       : elfcpp::Ehdr<32, false>(p).get_e_machine());
  else
    machine = (big_endian
	       ? elfcpp::Ehdr<64, true>(p).get_e_machine()
	       : elfcpp::Ehdr<64, false>(p).get_e_machine());

  // An ELF --oformat names the target before the first input does, so
  // that a variant named only there (NaCl) is the one the inputs find.
  if (!parameters->target_valid()
      && parameters->options_valid()
      && parameters->options().user_set_oformat()
      && (parameters->options().oformat_enum()
	  == General_options::OBJECT_FORMAT_ELF))
    parameters_force_valid_target();

  Target* target = select_target(input_file, offset, machine, size,
				 big_endian, p[elfcpp::EI_OSABI],
				 p[elfcpp::EI_ABIVERSION]);
  if (target == NULL)
    varn_fatal(_("%s: unsupported ELF machine number %d"), name.c_str(),
	       machine);

  // Targets are compared by identity: the object must lead select_target to the very same target,
  // so even the same machine in another byte order is refused.
  if (!parameters->target_valid())
    set_parameters_target(target);
  else if (target != &parameters->target())
    {
      if (punconfigured != NULL)
	*punconfigured = true;
      else
	varn_error(_("%s: incompatible target"), name.c_str());
      return NULL;
    }

  // From here on size and byte order are template arguments, and the object's methods need no
  // tests for them.
  if (size == 32)
    return (big_endian
	    ? make_sized_elf_object<32, true>(target, name, input_file, offset,
					      p)
	    : make_sized_elf_object<32, false>(target, name, input_file,
					       offset, p));
  if (size == 64)
    return (big_endian
	    ? make_sized_elf_object<64, true>(target, name, input_file, offset,
					      p)
	    : make_sized_elf_object<64, false>(target, name, input_file,
					       offset, p));
  varn_unreachable();
}

template<int size>
typename Merged_symbol_value<size>::Value
Merged_symbol_value<size>::value_from_output_section(
    const Relobj* object, unsigned int input_shndx, Value input_offset) const
{
  // NULL as the merge map accepts the ranges of any merge section. The input section alone is
  // enough to find them here.
  Object_merge_map* map = object->object_merge_map();
  section_offset_type output_offset;
  if (map != NULL
      && map->get_output_offset(NULL, input_shndx, input_offset,
				&output_offset))
    {
      // A piece that was dropped has no address; 0 stands for it, as it does in the map filled
      // below.
      if (output_offset == -1)
	return 0;
      // The recorded offset counts from the start of the merged data: with a start of 0x1000, an
      // input piece that went to offset 0x20 gets 0x1020.
      return this->output_start_address_ + output_offset;
    }
  // A piece no merge data recorded (past the section's end, say).
  return this->output_start_address_ + input_offset;
}

// Fills output_addresses_ with the start of each recorded range, so that lookups of whole strings
// or constants need no search of the object's record. A section without ranges leaves it empty.
template<int size>
void
Merged_symbol_value<size>::initialize_input_to_output_map(
    const Relobj* object, unsigned int input_shndx)
{
  Object_merge_map* map = object->object_merge_map();
  if (map == NULL)
    return;
  // The count is an upper bound, because ranges that share a start are passed on once, and so it
  // is enough for the reservation.
  const size_t count = map->range_count(input_shndx);
  if (count == 0)
    return;
  this->output_addresses_.reserve(count);
  const Value start = this->output_start_address_;
  Merged_address_map<Value>* cache = &this->output_addresses_;
  map->initialize_input_to_output_map(
      input_shndx,
      [start, cache](section_offset_type input_offset,
		     section_offset_type output_offset)
      {
	// The lambda holds the start address by value and the map by pointer, and is used only during
	// this call.
	cache->insert(input_offset,
		      output_offset == -1 ? 0 : start + output_offset);
      });
}

// These values depend on the size of an address but not on byte order, so two instances cover the
// four kinds of object.
template class Merged_symbol_value<32>;
template class Merged_symbol_value<64>;

// The templates are defined in this source file, so other sources can link to them only if they
// are instantiated here. A new member template of Object or Xindex that is used elsewhere has to
// be added to this list; members of the two classes come with the class.
#define VARN_INSTANTIATE(size, big_endian)				\
  template class Sized_relobj<size, big_endian>;			\
  template class Sized_relobj_file<size, big_endian>;			\
  template void								\
  Object::read_section_data<size, big_endian>(				\
      elfcpp::Elf_file<size, big_endian, Object>*, Read_symbols_data*);	\
  template const unsigned char*						\
  Object::find_shdr<size, big_endian>(const unsigned char*, const char*, \
				      const char*, section_size_type,	\
				      const unsigned char*) const;	\
  template void								\
  Xindex::initialize_symtab_xindex<size, big_endian>(Object*,		\
						     unsigned int);	\
  template void								\
  Xindex::read_symtab_xindex<size, big_endian>(Object*, unsigned int,	\
					       const unsigned char*);	\
  template Compressed_section_map*					\
  build_compressed_section_map<size, big_endian>(			\
      const unsigned char*, unsigned int, const char*,			\
      section_size_type, Sized_relobj_file<size, big_endian>*);

// One line for each combination of address size and byte order, the same four that make_elf_object
// chooses from.
VARN_INSTANTIATE(32, false)
VARN_INSTANTIATE(32, true)
VARN_INSTANTIATE(64, false)
VARN_INSTANTIATE(64, true)

#undef VARN_INSTANTIATE

} // End namespace varn.
