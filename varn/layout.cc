// layout.cc -- the output layout.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fnmatch.h>
#include <fstream>
#include <limits>
#include <unordered_set>

#include "layout.h"
#include "mapfile.h"

#include "compressed_output.h"
#include "ehframe.h"
#include "errors.h"
#include "gc.h"
#include "gdb-index.h"
#include "incremental.h"
#include "object.h"
#include "options.h"
#include "output.h"
#include "parameters.h"
#include "phases.h"
#include "reduced_debug_output.h"
#include "reloc.h"
#include "symtab.h"
#include "target.h"

namespace varn
{

namespace
{

// ".ctors" and ".dtors" inputs of more than one word placed in
// ".init_array" and ".fini_array"; their words are written reversed.
std::unordered_set<Section_id, Section_id_hash> ctors_sections_in_init_array;

// Whether NAME begins with PREFIX. The comparison stops after the prefix's length, so an empty
// prefix matches every name, and a name shorter than the prefix fails at its terminating null.
bool
has_prefix(const char* name, const char* prefix)
{ return strncmp(name, prefix, strlen(prefix)) == 0; }

// Whether the section's name ends in SUFFIX.
bool
has_suffix(const char* name, const char* suffix)
{
  // The lengths are compared before the pointer is formed: for a suffix longer than the name, NAME
  // + LEN - SLEN would point in front of the string.
  size_t len = strlen(name);
  size_t slen = strlen(suffix);
  return len >= slen && strcmp(name + len - slen, suffix) == 0;
}

// Whether the output section name marks a stab string section.
bool
is_stabstr_name(const char* name)
{ return has_prefix(name, ".stab") && has_suffix(name, "str"); }

// Whether NAME is one of the names in LIST.
bool
is_in_list(const char* name, const char* const* list, size_t count)
{
  for (size_t i = 0; i < count; ++i)
    if (strcmp(name, list[i]) == 0)
      return true;
  return false;
}

// The debug sections kept by --strip-debug-non-line.
const char* const lines_only_debug_sections[] =
{
  "abbrev",
  "info",
  "line",
  "line_str",
  "str",
};

// The debug sections kept by --strip-debug-gdb.
const char* const gdb_sections[] =
{
  "abbrev",
  "addr",
  "frame",
  "info",
  "types",
  "line",
  "line_str",
  "loc",
  "macinfo",
  "macro",
  "ranges",
  "str",
};

// The debug sections that --gdb-index makes redundant.
const char* const gdb_fast_lookup_sections[] =
{
  "aranges",
  "pubnames",
  "pubtypes",
};

// Works on true arrays alone. A list passed as a pointer has lost its size, which is why
// is_in_list and debug_suffix_in take a separate count.
#define COUNT_OF(a) (sizeof(a) / sizeof((a)[0]))

// Whether NAME is a debug section whose suffix is (or, with NEGATE, is
// not) in LIST.
bool
debug_suffix_in(const char* name, const char* const* list, size_t count,
		bool* is_debug)
{
  // The result and *IS_DEBUG answer two questions. A caller that drops the sections not on its
  // list must test both, since false also comes back for a name that is no debug section at all.
  // *IS_DEBUG is set on each path, so a caller may leave it uninitialised.
  const char* suffix;
  if (has_prefix(name, ".debug_"))
    suffix = name + strlen(".debug_");
  else if (has_prefix(name, ".zdebug_"))
    suffix = name + strlen(".zdebug_");
  else
    {
      *is_debug = false;
      return false;
    }
  *is_debug = true;
  // The prefix is gone by now, so ".debug_line" and ".zdebug_line" both look up "line". The match
  // is on the whole suffix: "line_str" needs its own list entry.
  return is_in_list(suffix, list, count);
}

} // End anonymous namespace.

// ---- The name table.

#define MAPPING_INIT(f, t) { f, sizeof(f) - 1, t, sizeof(t) - 1 }
// A FROM length of 0 marks an entry that must match the whole name; output_section_name uses
// strcmp for it. The other macro stores the prefix length and gives a strncmp match.
#define MAPPING_INIT_EXACT(f, t) { f, 0, t, sizeof(t) - 1 }
// The first match wins, so a longer prefix must stand before a shorter one that also fits.
// ".data.rel.ro.local.x" fits ".data.rel.ro.local.", ".data.rel.ro." and ".data.": moved below
// either of the others, its entry would never be reached. The exact entries serve the bare names:
// without its own, ".data.rel.ro.local" would match the prefix ".data.rel.ro." and lose its local
// part.
const Layout::Section_name_mapping Layout::section_name_mapping[] =
{
  MAPPING_INIT(".text.", ".text"),
  MAPPING_INIT(".rodata.", ".rodata"),
  MAPPING_INIT(".data.rel.ro.local.", ".data.rel.ro.local"),
  MAPPING_INIT_EXACT(".data.rel.ro.local", ".data.rel.ro.local"),
  MAPPING_INIT(".data.rel.ro.", ".data.rel.ro"),
  MAPPING_INIT_EXACT(".data.rel.ro", ".data.rel.ro"),
  MAPPING_INIT(".data.", ".data"),
  MAPPING_INIT(".bss.", ".bss"),
  MAPPING_INIT(".tdata.", ".tdata"),
  MAPPING_INIT(".tbss.", ".tbss"),
  MAPPING_INIT(".init_array.", ".init_array"),
  MAPPING_INIT(".fini_array.", ".fini_array"),
  MAPPING_INIT(".sdata.", ".sdata"),
  MAPPING_INIT(".sbss.", ".sbss"),
  // ".sdata2." and ".sbss2." are small read-only data.
  MAPPING_INIT(".sdata2.", ".sdata"),
  MAPPING_INIT(".sbss2.", ".sbss"),
  MAPPING_INIT(".lrodata.", ".lrodata"),
  MAPPING_INIT(".ldata.", ".ldata"),
  MAPPING_INIT(".lbss.", ".lbss"),
  MAPPING_INIT(".gcc_except_table.", ".gcc_except_table"),
  MAPPING_INIT(".gnu.linkonce.d.rel.ro.local.", ".data.rel.ro.local"),
  MAPPING_INIT(".gnu.linkonce.d.rel.ro.", ".data.rel.ro"),
  MAPPING_INIT(".gnu.linkonce.t.", ".text"),
  MAPPING_INIT(".gnu.linkonce.r.", ".rodata"),
  MAPPING_INIT(".gnu.linkonce.d.", ".data"),
  MAPPING_INIT(".gnu.linkonce.b.", ".bss"),
  MAPPING_INIT(".gnu.linkonce.s.", ".sdata"),
  MAPPING_INIT(".gnu.linkonce.sb.", ".sbss"),
  MAPPING_INIT(".gnu.linkonce.s2.", ".sdata"),
  MAPPING_INIT(".gnu.linkonce.sb2.", ".sbss"),
  MAPPING_INIT(".gnu.linkonce.wi.", ".debug_info"),
  MAPPING_INIT(".gnu.linkonce.td.", ".tdata"),
  MAPPING_INIT(".gnu.linkonce.tb.", ".tbss"),
  MAPPING_INIT(".gnu.linkonce.lr.", ".lrodata"),
  MAPPING_INIT(".gnu.linkonce.l.", ".ldata"),
  MAPPING_INIT(".gnu.linkonce.lb.", ".lbss"),
  MAPPING_INIT(".ARM.extab", ".ARM.extab"),
  MAPPING_INIT(".gnu.linkonce.armextab.", ".ARM.extab"),
  MAPPING_INIT(".ARM.exidx", ".ARM.exidx"),
  MAPPING_INIT(".gnu.linkonce.armexidx.", ".ARM.exidx"),
};
#undef MAPPING_INIT
#undef MAPPING_INIT_EXACT

// Counted here because the array's size is known once its initialiser has been seen.
const int Layout::section_name_mapping_count =
  COUNT_OF(Layout::section_name_mapping);

// ---- Construction.

Layout::Layout(int number_of_input_files, Script_options* script_options)
  : number_of_input_files_(number_of_input_files),
    script_options_(script_options), namepool_(1), sympool_(1), dynpool_(1),
    signature_nodes_(),
    signatures_(0, std::hash<std::string_view>(),
		std::equal_to<std::string_view>(),
		Signatures::allocator_type(&this->signature_nodes_)),
    section_name_map_(), segment_list_(), section_list_(),
    unattached_section_list_(), special_output_list_(),
    relax_output_list_(), section_headers_(NULL), tls_segment_(NULL),
    relro_segment_(NULL), interp_segment_(NULL), increase_relro_(0),
    symtab_section_(NULL), symtab_xindex_(NULL), dynsym_section_(NULL),
    dynsym_xindex_(NULL), dynamic_section_(NULL), dynamic_symbol_(NULL),
    dynamic_data_(NULL), eh_frame_section_(NULL), eh_frame_data_(NULL),
    added_eh_frame_data_(false), incremental_fde_count_(0),
    gdb_index_data_(NULL),
    build_id_note_(NULL), array_of_hashes_(NULL),
    size_of_array_of_hashes_(0), input_view_(NULL), debug_abbrev_(NULL),
    debug_info_(NULL), group_signatures_(), output_file_size_(-1),
    have_added_input_section_(false), sections_are_attached_(false),
    input_requires_executable_stack_(false),
    input_with_gnu_stack_note_(false),
    input_without_gnu_stack_note_(false), has_static_tls_(false),
    any_postprocessing_sections_(false), resized_signatures_(false),
    have_stabstr_section_(false), section_ordering_specified_(false),
    unique_segment_for_sections_specified_(false),
    incremental_inputs_(NULL),
    record_output_section_data_from_script_(false),
    script_output_section_data_list_(), section_order_map_(),
    section_segment_map_(), input_section_position_(),
    input_section_glob_(), incremental_base_(NULL), free_list_()
{
  // These reservations only save reallocations; neither list is bounded by them. finalize puts at
  // most two entries in the special list: the file header and, outside a relocatable link, the
  // segment headers.
  this->segment_list_.reserve(12);
  this->special_output_list_.reserve(2);
  // The pointer stays NULL in an ordinary link, and the destructor's delete of NULL does nothing.
  if (parameters->incremental())
    this->incremental_inputs_ = new Incremental_inputs();
  this->namepool_.set_optimize();
}

// The output sections and segments stay until the program exits; the
// headers and fills finalize made go with the layout.
Layout::~Layout()
{
  // Made by the constructor for incremental links and owned by the layout from then on.
  delete this->incremental_inputs_;
  for (Output_data* od : this->special_output_list_)
    delete od;
  for (Output_data* od : this->relax_output_list_)
    delete od;
  delete this->section_headers_;
  // An index never attached to its section, when the link stopped first.
  delete this->gdb_index_data_;
  delete this->ehdr_segment_;
  this->free_relaxation_states();
}

// Makes this link an update of BASE. Many later steps test the pointer: NULL, the constructor's
// value, means there is no previous output to fit into. The layout does not own BASE; the
// destructor leaves it alone.
void
Layout::set_incremental_base(Incremental_binary* base)
{ this->incremental_base_ = base; }

// ---- Output sections.

elfcpp::Elf_Xword
Layout::get_output_section_flags(elfcpp::Elf_Xword input_section_flags)
{
  // The masks are 32 bits wide: flags above bit 31 go too.
  elfcpp::Elf_Word mask = ~(elfcpp::SHF_INFO_LINK
			    | elfcpp::SHF_GROUP
			    | elfcpp::SHF_MERGE
			    | elfcpp::SHF_STRINGS);
  // The dropped flags describe one input's form, so inputs that differ in nothing else can share
  // an output section. With SHF_ALLOC 0x2, SHF_MERGE 0x10 and SHF_STRINGS 0x20, an input of flags
  // 0x32 and a plain one of flags 0x2 both come out as 0x2.
  input_section_flags &= mask;
  // A relocatable output is the input of another link, which still needs to see the ordering
  // request; a final output has no further use for it.
  if (!parameters->options().relocatable())
    input_section_flags &= static_cast<elfcpp::Elf_Word>(
	~elfcpp::SHF_LINK_ORDER);
  return input_section_flags;
}

// The slot of the section named NAME whose hash is HASH, or else the
// empty slot where it belongs.
Layout::Section_name_slot*
Layout::find_section_name_slot(std::vector<Section_name_slot>* table,
			       size_t hash, const char* name)
{
  // The masking needs a size that is a power of two, which find_output_section ensures by starting
  // at 64 and doubling. The table must have at least one slot, and an empty one among them, or the
  // search for an absent name would not end.
  size_t mask = table->size() - 1;
  for (size_t i = hash & mask; ; i = (i + 1) & mask)
    {
      Section_name_slot* slot = &(*table)[i];
      // The stored hash is compared first, so strcmp runs just for a likely match. An empty slot
      // ends the search: slots are not freed one by one, so a name cannot lie beyond a hole.
      if (slot->os == NULL
	  || (slot->hash == hash && strcmp(slot->os->name(), name) == 0))
	return slot;
    }
}

// The earliest section of section_list_ called NAME, or NULL. The lookup goes through a hash table
// that is brought up to date here, on demand: section_list_ entries below
// sections_indexed_by_name_ are in it already, and the loop adds the ones made since the last
// call.
Output_section*
Layout::find_output_section(const char* name) const
{
  std::vector<Section_name_slot>& table(this->section_first_by_name_);
  // The slots hold hashes of the names as they were when indexed. A change in the rename count, or
  // a list shorter than what was indexed, makes the whole table stale, so it is emptied and filled
  // again from the start.
  unsigned int renames = Output_section::name_changes();
  if (renames != this->section_names_indexed_at_
      || this->sections_indexed_by_name_ > this->section_list_.size())
    {
      table.clear();
      this->sections_indexed_by_name_ = 0;
      this->section_names_indexed_at_ = renames;
    }
  for (; this->sections_indexed_by_name_ < this->section_list_.size();
       ++this->sections_indexed_by_name_)
    {
      // Keeps the table at most half full, counting sections and not distinct names. The first
      // section makes 2 * 1 > 0 true and gives 64 slots; these last for 32 sections, and the 33rd
      // (66 > 64) doubles them to 128.
      if (2 * (this->sections_indexed_by_name_ + 1) > table.size())
	{
	  // Names are distinct in the table, so moving a slot needs no
	  // name comparison.
	  std::vector<Section_name_slot> bigger(
	      std::max<size_t>(64, 2 * table.size()), Section_name_slot{0, NULL});
	  // The stored hashes are enough to place the old slots anew: a larger mask takes in one more
	  // bit of the hash, and a collision moves on to the next free slot.
	  size_t mask = bigger.size() - 1;
	  for (const Section_name_slot& slot : table)
	    if (slot.os != NULL)
	      {
		size_t i = slot.hash & mask;
		while (bigger[i].os != NULL)
		  i = (i + 1) & mask;
		bigger[i] = slot;
	      }
	  table.swap(bigger);
	}
      Output_section* os = this->section_list_[this->sections_indexed_by_name_];
      const char* osname = os->name();
      size_t hash = std::hash<std::string_view>()(osname);
      Section_name_slot* slot = find_section_name_slot(&table, hash, osname);
      // A name already there keeps its earlier section.
      if (slot->os == NULL)
	*slot = Section_name_slot{hash, os};
    }
  // Still empty means that the layout has no output section yet. The slot search relies on a table
  // with slots, so it must not be reached.
  if (table.empty())
    return NULL;
  Section_name_slot* slot
    = find_section_name_slot(&table, std::hash<std::string_view>()(name),
			     name);
  // NULL when the search ended at an empty slot, which is how an unknown name is reported.
  return slot->os;
}

// Returns the one output section for this name, type and flags, making it at the first request.
// The sharing is decided here, by section_name_map_; make_output_section makes a new section on
// every call. NAME_KEY must be the name pool's key of NAME, since the map compares keys and not
// strings.
Output_section*
Layout::get_output_section(const char* name, Stringpool::Key name_key,
			   elfcpp::Elf_Word type, elfcpp::Elf_Xword flags,
			   Output_section_order order, bool is_relro)
{
  // The three array types are looked up as SHT_PROGBITS, so an ".init_array" input of either type
  // lands in the same output section. The real type is kept for make_output_section.
  elfcpp::Elf_Word lookup_type = type;
  if (lookup_type == elfcpp::SHT_INIT_ARRAY
      || lookup_type == elfcpp::SHT_FINI_ARRAY
      || lookup_type == elfcpp::SHT_PREINIT_ARRAY)
    lookup_type = elfcpp::SHT_PROGBITS;

  // Sections that differ only in write or execute permission share one
  // output section.
  elfcpp::Elf_Xword lookup_flags
    = static_cast<elfcpp::Elf_Word>(flags & ~(elfcpp::SHF_WRITE
					      | elfcpp::SHF_EXECINSTR));

  // One try_emplace both searches and reserves the entry. Until a section is found or made below,
  // the entry holds NULL.
  const Key key(name_key, std::make_pair(lookup_type, lookup_flags));
  std::pair<Section_name_map::iterator, bool> ins
    = this->section_name_map_.try_emplace(key, nullptr);
  if (!ins.second)
    return ins.first->second;

  if (lookup_type == elfcpp::SHT_PROGBITS)
    {
      // This tests the flags as given, not the reduced lookup flags: a section with just SHF_WRITE
      // goes to the other branch although its lookup flags are 0 too.
      if (flags == 0)
	{
	  // A flagless section joins an existing one of the same name.
	  Output_section* same_name = this->find_output_section(name);
	  // Thread-local sections are kept out, since their contents are a template for each thread
	  // and cannot be mixed with ordinary data.
	  if (same_name != NULL
	      && (same_name->type() == elfcpp::SHT_PROGBITS
		  || same_name->type() == elfcpp::SHT_INIT_ARRAY
		  || same_name->type() == elfcpp::SHT_FINI_ARRAY
		  || same_name->type() == elfcpp::SHT_PREINIT_ARRAY)
	      && (same_name->flags() & elfcpp::SHF_TLS) == 0)
	    {
	      // Recorded under the new key as well, so that the next request with these flags is
	      // answered by the map at once.
	      ins.first->second = same_name;
	      return same_name;
	    }
	}
      else if ((flags & elfcpp::SHF_TLS) == 0)
	{
	  // A flagged section joins an earlier flagless one.
	  const Key zero_key(name_key,
			     std::make_pair(lookup_type, elfcpp::Elf_Xword(0)));
	  Section_name_map::iterator p
	    = this->section_name_map_.find(zero_key);
	  // The NULL test matters when FLAGS is just SHF_WRITE or SHF_EXECINSTR. The lookup flags are
	  // then 0, so the zero key is the very key entered above, and the search finds that entry,
	  // still empty.
	  if (p != this->section_name_map_.end() && p->second != NULL)
	    {
	      ins.first->second = p->second;
	      return p->second;
	    }
	}
    }

  // The type and flags go in as the caller gave them; the reduced forms serve the map alone. The
  // section therefore keeps its array type and its write and execute permissions.
  Output_section* os = this->make_output_section(name, type, flags, order,
						 is_relro);
  // The map may have been rehashed while the section was made.
  this->section_name_map_[key] = os;
  return os;
}

// Makes a new output section, whether or not one of that name exists, and enters it in
// section_list_. The steps build on each other: the class and final type come first, then the
// relro mark, then the order, which depends on that mark, and last the attachment to a segment if
// the segments exist already. The section stays after the layout is gone.
Output_section*
Layout::make_output_section(const char* name, elfcpp::Elf_Word type,
			    elfcpp::Elf_Xword flags,
			    Output_section_order order, bool is_relro)
{
  const General_options& options(parameters->options());
  Output_section* os;
  // Compression is asked about first. With it on, ".debug_abbrev" and ".debug_info" become
  // compressed sections even under --strip-debug-non-line, and debug_abbrev_ and debug_info_ stay
  // NULL. Allocated sections are left alone, as the running program reads them directly.
  if ((flags & elfcpp::SHF_ALLOC) == 0
      && strcmp(options.compress_debug_sections(), "none") != 0
      && is_prefix_of(".debug", name))
    os = new Output_compressed_section(&options, name, type, flags);
  else if ((flags & elfcpp::SHF_ALLOC) == 0
	   && options.strip_debug_non_line()
	   && strcmp(".debug_abbrev", name) == 0)
    {
      this->debug_abbrev_
	= new Output_reduced_debug_abbrev_section(name, type, flags);
      os = this->debug_abbrev_;
      // The reduced info section needs the abbreviations, and the two can be made in either order.
      // Whichever comes second makes the connection; the other branch holds the mirror image of
      // this test.
      if (this->debug_info_ != NULL)
	this->debug_info_->set_abbreviations(this->debug_abbrev_);
    }
  else if ((flags & elfcpp::SHF_ALLOC) == 0
	   && options.strip_debug_non_line()
	   && strcmp(".debug_info", name) == 0)
    {
      this->debug_info_
	= new Output_reduced_debug_info_section(name, type, flags);
      os = this->debug_info_;
      if (this->debug_abbrev_ != NULL)
	this->debug_info_->set_abbreviations(this->debug_abbrev_);
    }
  else
    {
      // The array type follows the name, priority suffix or not.
      if (type == elfcpp::SHT_PROGBITS)
	{
	  if (is_prefix_of(".init_array", name))
	    type = elfcpp::SHT_INIT_ARRAY;
	  else if (is_prefix_of(".preinit_array", name))
	    type = elfcpp::SHT_PREINIT_ARRAY;
	  else if (is_prefix_of(".fini_array", name))
	    type = elfcpp::SHT_FINI_ARRAY;
	}
      // The hook lets a back end supply its own section class. The cast is needed because the
      // parameters hand out a const target.
      os = const_cast<Target&>(parameters->target())
	     .make_output_section(name, type, flags);
    }

  // Relro marks by name are for the default layout; under a SECTIONS clause just the caller's
  // IS_RELRO counts. Both allocation and write permission are required, as a read-only section has
  // nothing to protect after relocation.
  bool is_relro_local = false;
  bool marked_relro = false;
  if (!this->script_options_->saw_sections_clause()
      && options.relro()
      && (flags & elfcpp::SHF_ALLOC) != 0
      && (flags & elfcpp::SHF_WRITE) != 0)
    {
      // TYPE may have been changed above: an ".init_array" that came in as SHT_PROGBITS is
      // SHT_INIT_ARRAY by now and is marked by the array test below, not by this list of names.
      if (type == elfcpp::SHT_PROGBITS)
	{
	  if ((flags & elfcpp::SHF_TLS) != 0
	      || strcmp(name, ".data.rel.ro") == 0
	      || strcmp(name, ".ctors") == 0
	      || strcmp(name, ".dtors") == 0
	      || strcmp(name, ".jcr") == 0)
	    marked_relro = true;
	  else if (strcmp(name, ".data.rel.ro.local") == 0)
	    {
	      marked_relro = true;
	      is_relro_local = true;
	    }
	}
      else if (type == elfcpp::SHT_INIT_ARRAY
	       || type == elfcpp::SHT_FINI_ARRAY
	       || type == elfcpp::SHT_PREINIT_ARRAY)
	marked_relro = true;
    }
  // Must come before default_section_order is called, which asks the section whether it is relro.
  // Marked later, the section would be ordered as plain data.
  if (marked_relro || is_relro)
    os->set_is_relro();

  // A caller's explicit order wins. An unallocated section keeps ORDER_INVALID;
  // attach_allocated_section_to_segment gives it an order if it becomes allocated later.
  if (order == ORDER_INVALID && (flags & elfcpp::SHF_ALLOC) != 0)
    order = this->default_section_order(os, is_relro_local);
  os->set_order(order);

  parameters->target().new_output_section(os);

  this->section_list_.push_back(os);

  if (!this->script_options_->saw_sections_clause())
    {
      if (!options.relocatable())
	{
	  // At this point the section is still empty, so this mark depends on its name alone. Whether
	  // some input demands sorting shows later, in mark_input_section_for_sorting.
	  if (strcmp(name, ".init_array") == 0
	      || strcmp(name, ".fini_array") == 0)
	    os->set_may_sort_attached_input_sections();
	  else if (!options.ctors_in_init_array()
		   && (strcmp(name, ".ctors") == 0
		       || strcmp(name, ".dtors") == 0))
	    os->set_may_sort_attached_input_sections();
	}
      // The same for ".text", whose special inputs are ranked by
      // special_ordering_of_input_section. A section-ordering file switches this off, since the
      // user's positions take the place of the built-in ones.
      if (options.text_reorder()
	  && !this->section_ordering_specified_
	  && !options.relocatable()
	  && strcmp(name, ".text") == 0)
	os->set_may_sort_attached_input_sections();
    }
  // Outside the test above on purpose: a user who asks for sorting by name gets it with a SECTIONS
  // clause and in a relocatable link too.
  if (strcmp(options.sort_section(), "name") == 0)
    os->set_must_sort_attached_input_sections();

  // Spares link_stabs_sections its walk over the sections in a link without stabs.
  if (type == elfcpp::SHT_STRTAB && is_stabstr_name(name))
    this->have_stabstr_section_ = true;

  // Patch space for incremental updates.  A section named like an
  // identifier gets none: its __start_ and __stop_ symbols bound it; nor
  // does one where a SECTIONS clause places the sections from their sizes.
  if ((type == elfcpp::SHT_PROGBITS || type == elfcpp::SHT_NOBITS)
      && !is_cident(name)
      && !this->script_options_->saw_sections_clause()
      && order != ORDER_INTERP
      && order != ORDER_INIT
      && order != ORDER_PLT
      && order != ORDER_FINI
      && order != ORDER_RELRO_LAST
      && order != ORDER_NON_RELRO_FIRST
      && strcmp(name, ".ctors") != 0
      && strcmp(name, ".dtors") != 0
      && strcmp(name, ".jcr") != 0)
    {
      // Free space inside these sections would be read by consumers that walk them record by
      // record, so each gets a filler that knows its format. The argument of
      // Output_fill_debug_info tells ".debug_types" (true) from ".debug_info" (false).
      os->set_is_patch_space_allowed();
      if (strcmp(name, ".debug_info") == 0)
	os->set_free_space_fill(new Output_fill_debug_info(false));
      else if (strcmp(name, ".debug_types") == 0)
	os->set_free_space_fill(new Output_fill_debug_info(true));
      else if (strcmp(name, ".debug_line") == 0)
	os->set_free_space_fill(new Output_fill_debug_line());
      else if (strcmp(name, ".eh_frame") == 0)
	os->set_free_space_fill(new Output_fill_eh_frame());
    }

  // Sections made after attach_sections_to_segments ran, the symbol and string tables among them,
  // missed its loop and have to be attached here. Otherwise they would be in no segment and not in
  // unattached_section_list_ either, and would get no place in the file.
  if (this->sections_are_attached_)
    this->attach_section_to_segment(&parameters->target(), os);

  return os;
}

// Derives the place of allocated section OS among its segment's sections from its type,
// permissions and name. The tests run from the most specific to the most general and the first hit
// decides. IS_RELRO_LOCAL has an effect just for a section already marked relro.
Output_section_order
Layout::default_section_order(Output_section* os, bool is_relro_local)
{
  varn_assert((os->flags() & elfcpp::SHF_ALLOC) != 0);
  bool is_write = (os->flags() & elfcpp::SHF_WRITE) != 0;
  bool is_execinstr = (os->flags() & elfcpp::SHF_EXECINSTR) != 0;
  bool is_tls = (os->flags() & elfcpp::SHF_TLS) != 0;
  bool is_bss = false;

  switch (os->type())
    {
    default:
    case elfcpp::SHT_PROGBITS:
      break;
    case elfcpp::SHT_NOBITS:
      is_bss = true;
      break;
    case elfcpp::SHT_RELA:
    // Read-only relocations and dynamic linking tables have fixed places. Writable ones leave the
    // switch and are ordered by the tests below like other writable data, so a writable dynamic
    // section marked relro goes with the relro data.
    case elfcpp::SHT_REL:
      if (!is_write)
	return ORDER_DYNAMIC_RELOCS;
      break;
    case elfcpp::SHT_HASH:
    case elfcpp::SHT_DYNAMIC:
    case elfcpp::SHT_SHLIB:
    case elfcpp::SHT_DYNSYM:
    case elfcpp::SHT_GNU_HASH:
    case elfcpp::SHT_GNU_verdef:
    case elfcpp::SHT_GNU_verneed:
    case elfcpp::SHT_GNU_versym:
      if (!is_write)
	return ORDER_DYNAMIC_LINKER;
      break;
    case elfcpp::SHT_NOTE:
      return is_write ? ORDER_RW_NOTE : ORDER_RO_NOTE;
    }

  // Thread-local data are settled before the relro test: the TLS segment has to cover them as one
  // run, so they must not be scattered among other relro sections.
  if (is_tls)
    return is_bss ? ORDER_TLS_BSS : ORDER_TLS_DATA;

  // A section without contents skips this block even when it is not writable, and ends up among
  // the bss orders below.
  if (!is_bss && !is_write)
    {
      if (is_execinstr)
	{
	  if (strcmp(os->name(), ".init") == 0)
	    return ORDER_INIT;
	  else if (strcmp(os->name(), ".fini") == 0)
	    return ORDER_FINI;
	  return ORDER_TEXT;
	}
      return ORDER_READONLY;
    }

  // Asked before the small and large data tests, because the relro sections must lie together for
  // one range of pages to be protected.
  if (os->is_relro())
    return is_relro_local ? ORDER_RELRO_LOCAL : ORDER_RELRO;

  if (os->is_small_section())
    return is_bss ? ORDER_SMALL_BSS : ORDER_SMALL_DATA;
  if (os->is_large_section())
    return is_bss ? ORDER_LARGE_BSS : ORDER_LARGE_DATA;

  return is_bss ? ORDER_BSS : ORDER_DATA;
}

// Puts POSD, data made by the linker, into the output section chosen for NAME and returns that
// section. On NULL the data were attached to nothing and remain the caller's concern.
Output_section*
Layout::add_output_section_data(const char* name, elfcpp::Elf_Word type,
				elfcpp::Elf_Xword flags,
				Output_section_data* posd,
				Output_section_order order, bool is_relro)
{
  Output_section* os = this->choose_output_section(NULL, name, type, flags,
						   false, order, is_relro);
  // The back ends' own sections (GOT, PLT, their relocations) stay where
  // a script discards them: the program needs them.
  if (os == NULL && this->script_options_->saw_sections_clause())
    os = this->choose_output_section(NULL, name, type, flags, false, order,
				     is_relro, false);
  if (os != NULL)
    os->add_output_section_data(posd);
  return os;
}

// Makes the output section of a script statement before an input has matched it. It starts out as
// SHT_PROGBITS with just SHF_ALLOC; sections placed in it later add their flags through
// update_flags_for_input_section.
Output_section*
Layout::make_output_section_for_script(
    const char* name, Script_sections::Section_type section_type)
{
  name = this->namepool_.add(name, false, NULL);
  // A NOLOAD section starts without SHF_ALLOC, so it is treated as lying outside memory unless
  // allocated contents join it.
  elfcpp::Elf_Xword sh_flags = elfcpp::SHF_ALLOC;
  if (section_type == Script_sections::ST_NOLOAD)
    sh_flags = 0;
  Output_section* os = this->make_output_section(name, elfcpp::SHT_PROGBITS,
						 sh_flags, ORDER_INVALID,
						 false);
  os->set_found_in_sections_clause();
  if (section_type == Script_sections::ST_NOLOAD)
    os->set_is_noload();
  return os;
}

// Recreates a section of the previous output from its header SHDR, at the same address, file
// offset and size. NULL means that the section is not carried over: its type cannot be updated in
// place, or it is rebuilt in full. The caller's map of old to new sections must allow for such
// gaps.
template<int size, bool big_endian>
Output_section*
Layout::init_fixed_output_section(const char* name,
				  elfcpp::Shdr<size, big_endian>& shdr)
{
  unsigned int sh_type = shdr.get_sh_type();

  if (!can_incremental_update(sh_type))
    return NULL;

  // The index is rebuilt.
  if (parameters->options().gdb_index()
      && sh_type == elfcpp::SHT_PROGBITS
      && strcmp(name, ".gdb_index") == 0)
    return NULL;

  uint64_t sh_addr = shdr.get_sh_addr();
  off_t sh_offset = shdr.get_sh_offset();
  off_t sh_size = shdr.get_sh_size();
  uint64_t sh_addralign = shdr.get_sh_addralign();
  elfcpp::Elf_Xword sh_flags = shdr.get_sh_flags();

  // The key is needed because the section goes through get_output_section, so that changed inputs
  // of the same name find this fixed section and not a second one.
  Stringpool::Key name_key;
  name = this->namepool_.add(name, true, &name_key);
  // Looked up as input sections are: a section whose pieces were all
  // mergeable keeps SHF_MERGE in the base.
  Output_section* os = this->get_output_section(
      name, name_key, sh_type, this->get_output_section_flags(sh_flags),
      ORDER_INVALID, false);
  // Two sections of a damaged base can claim one output section.
  if (os->has_fixed_layout())
    varn_fallback(_("section %s appears twice in the previous output; "
		    "relink with --incremental-full"), name);
  // The unchanged inputs are not read again: their pieces' entry size
  // and mergeable marks come from the base.
  os->update_flags_for_input_section(
      sh_flags & (elfcpp::SHF_MERGE | elfcpp::SHF_STRINGS));
  os->set_fixed_layout(sh_addr, sh_offset, sh_size, sh_addralign);
  if (shdr.get_sh_entsize() != 0)
    os->set_entsize(shdr.get_sh_entsize());
  // The file range of the section is taken out of the free space, or a later allocation could be
  // placed over it. A section without file contents has no such range: its offset and size
  // describe memory.
  if (sh_type != elfcpp::SHT_NOBITS)
    this->free_list_.remove(sh_offset, sh_offset + sh_size);
  // What closes the section stays where the full link put it.
  const Output_fill* fill = os->free_space_fill();
  // With a section of 0x100 bytes and a trailer of 4, the 4 bytes from 0xfc on are reserved, so
  // that new pieces go in front of the closing bytes. A section smaller than the trailer has
  // nothing to reserve.
  if (fill != NULL && fill->trailer_size() > 0
      && static_cast<uint64_t>(sh_size) >= fill->trailer_size())
    os->reserve(sh_size - fill->trailer_size(), fill->trailer_size());
  return os;
}

// Whether the words of this input must be written in reverse. The answer comes from the set that
// mark_input_section_for_sorting fills; a list of a single word is not in it, as reversing it
// changes nothing.
bool
Layout::is_ctors_in_init_array(Relobj* relobj, unsigned int shndx) const
{
  return (ctors_sections_in_init_array.find(Section_id(relobj, shndx))
	  != ctors_sections_in_init_array.end());
}

// ---- Choosing the output section of an input section.

template<int size, bool big_endian>
bool
Layout::include_section(Sized_relobj_file<size, big_endian>*,
			const char* name,
			const elfcpp::Shdr<size, big_endian>& shdr)
{
  // Decides by type, flags and name alone whether an input section takes part in the link.
  // SHF_EXCLUDE addresses the final link: a relocatable output passes the section on.
  const General_options& options(parameters->options());
  if (!options.relocatable()
      && (shdr.get_sh_flags() & elfcpp::SHF_EXCLUDE) != 0)
    return false;

  switch (shdr.get_sh_type())
    {
    // The output gets symbol, hash and dynamic tables of its own, built from the merged symbols;
    // copies of the inputs' tables would describe the wrong file.
    case elfcpp::SHT_NULL:
    case elfcpp::SHT_SYMTAB:
    case elfcpp::SHT_DYNSYM:
    case elfcpp::SHT_HASH:
    case elfcpp::SHT_DYNAMIC:
    case elfcpp::SHT_SYMTAB_SHNDX:
      return false;

    case elfcpp::SHT_STRTAB:
      // The linker makes its own string tables.
      return (strcmp(name, ".dynstr") != 0
	      && strcmp(name, ".strtab") != 0
	      && strcmp(name, ".shstrtab") != 0);

    case elfcpp::SHT_RELA:
    case elfcpp::SHT_REL:
    case elfcpp::SHT_GROUP:
      // These never reach layout in a relocatable link.
      varn_assert(!options.relocatable());
      // In a final link relocations are applied and groups resolved, so neither becomes a section
      // through this path.
      return false;

    case elfcpp::SHT_PROGBITS:
      // The strip options look at unallocated sections alone: what the program loads stays,
      // whatever its name.
      if ((shdr.get_sh_flags() & elfcpp::SHF_ALLOC) == 0)
	{
	  bool is_debug;
	  if (options.strip_debug() && is_debug_info_section(name))
	    return false;
	  // debug_suffix_in sets IS_DEBUG before the && looks at it, so the order of the two tests
	  // counts. ".debug_loc" is not on the list and is a debug section, so it is dropped;
	  // ".comment" is not on the list either, but IS_DEBUG is false and it stays.
	  if (options.strip_debug_non_line()
	      && !debug_suffix_in(name, lines_only_debug_sections,
				  COUNT_OF(lines_only_debug_sections),
				  &is_debug)
	      && is_debug)
	    return false;
	  if (options.strip_debug_gdb()
	      && !debug_suffix_in(name, gdb_sections, COUNT_OF(gdb_sections),
				  &is_debug)
	      && is_debug)
	    return false;
	  // No look at IS_DEBUG is needed here: this list names what to drop, and true is returned for
	  // debug sections alone.
	  if (options.gdb_index()
	      && debug_suffix_in(name, gdb_fast_lookup_sections,
				 COUNT_OF(gdb_fast_lookup_sections),
				 &is_debug))
	    return false;
	  if (options.strip_lto_sections()
	      && !options.relocatable()
	      && has_prefix(name, ".gnu.lto_"))
	    return false;
	}
      // The linker makes no use of the debug link of an input.
      if (strcmp(name, ".gnu_debuglink") == 0)
	return false;
      return true;

    default:
      // Notes, bss, arrays, the unassigned types 12 and 13 and every
      // type above 18 stay in the link.
      return true;
    }
}

// Notes what the name of one input section implies for the order of its output section's contents.
// layout calls it once OS is chosen and before the section is added. Under a SECTIONS clause the
// script sets the order, and a relocatable link leaves it to the final one.
template<int size, bool big_endian>
void
Layout::mark_input_section_for_sorting(
    Sized_relobj_file<size, big_endian>* object, unsigned int shndx,
    const char* name, const elfcpp::Shdr<size, big_endian>& shdr,
    Output_section* os)
{
  const General_options& options(parameters->options());
  if (this->script_options_->saw_sections_clause() || options.relocatable())
    return;

  // The names of constructor and destructor lists all begin ".c", ".d",
  // ".i" or ".f": that rules out most sections at once.
  const char second = name[0] == '.' ? name[1] : '\0';
  if ((second == 'c' || second == 'd' || second == 'i' || second == 'f')
      && (is_prefix_of(".ctors.", name)
	  || is_prefix_of(".dtors.", name)
	  || is_prefix_of(".init_array.", name)
	  || is_prefix_of(".fini_array.", name)
	  || (options.ctors_in_init_array()
	      && (strcmp(name, ".ctors") == 0
		  || strcmp(name, ".dtors") == 0))))
    os->set_must_sort_attached_input_sections();

  // A result of -1 means that the name has no special rank. One ranked input is enough to have the
  // whole output section sorted.
  if (options.text_reorder()
      && !this->section_ordering_specified_
      && special_ordering_of_input_section(name) >= 0)
    os->set_must_sort_attached_input_sections();

  // A constructor list of more than one word read backwards.
  if (shdr.get_sh_size() > size / 8
      && (second == 'c' || second == 'd')
      && (((strcmp(name, ".ctors") == 0 || is_prefix_of(".ctors.", name))
	   && strcmp(os->name(), ".init_array") == 0)
	  || ((strcmp(name, ".dtors") == 0 || is_prefix_of(".dtors.", name))
	      && strcmp(os->name(), ".fini_array") == 0)))
    ctors_sections_in_init_array.insert(Section_id(object, shndx));
}

// Adds an input section to OS unmerged and returns the offset it got. Shared by layout and by
// layout_eh_frame for frames that are not merged.
template<int size, bool big_endian>
off_t
Layout::add_plain_input_section(Output_section* os,
				Sized_relobj_file<size, big_endian>* object,
				unsigned int shndx, const char* name,
				const elfcpp::Shdr<size, big_endian>& shdr,
				unsigned int reloc_shndx)
{
  // add_input_section can widen the section's flags, so the old ones are saved for comparison. If
  // a writable input joins a so far read-only section, the two values differ in SHF_WRITE and the
  // order is worked out anew, for instance from ORDER_READONLY to ORDER_DATA. Without that,
  // writable data would keep a place among the read-only sections.
  elfcpp::Elf_Xword orig_flags = os->flags();
  off_t off = os->add_input_section(this, object, shndx, name, shdr,
				    reloc_shndx,
				    this->script_options_->saw_sections_clause());
  // The permissions decide the order of an allocated section, also of
  // one that an allocated input section made allocated.
  if ((shdr.get_sh_flags() & elfcpp::SHF_ALLOC) != 0
      && ((orig_flags ^ os->flags())
	  & (elfcpp::SHF_WRITE | elfcpp::SHF_EXECINSTR
	     | elfcpp::SHF_ALLOC)) != 0)
    os->set_order(this->default_section_order(os, false));
  this->have_added_input_section_ = true;
  return off;
}

// Finds the output section of one input section and places it there, leaving its offset in *OFF.
// NULL means that the section is left out of the output: refused by include_section, discarded by
// the script, or an empty frame terminator of an incremental link. Frames to be merged come in
// through layout_eh_frame instead.
template<int size, bool big_endian>
Output_section*
Layout::layout(Sized_relobj_file<size, big_endian>* object, unsigned int shndx,
	       const char* name, const elfcpp::Shdr<size, big_endian>& shdr,
	       unsigned int reloc_shndx, unsigned int, off_t* off)
{
  *off = 0;

  if (!this->include_section(object, name, shdr))
    return NULL;

  elfcpp::Elf_Word sh_type = shdr.get_sh_type();
  // Compressed input is inflated when read; no output section is
  // written in the compressed form.
  elfcpp::Elf_Xword sh_flags
    = shdr.get_sh_flags() & ~static_cast<elfcpp::Elf_Xword>(
	elfcpp::SHF_COMPRESSED);

  Output_section* os;
  // The user may have asked, through insert_section_segment_map, for this very section to have a
  // segment to itself. The map is keyed by object and section index, since names repeat between
  // objects.
  std::pair<const Object*, unsigned int> secn(object, shndx);
  Unique_segment_map::const_iterator unique
    = this->section_segment_map_.find(secn);

  if (parameters->options().relocatable()
      && (sh_flags & elfcpp::SHF_GROUP) != 0)
    {
      // A member the SECTIONS clause discards is left out like any
      // discarded section; its group lists it as 0.
      bool keep;
      if (this->is_discarded_by_script(object, name, &keep))
	return NULL;
      // Every group member gets an output section of its own.
      name = this->namepool_.add(name, true, NULL);
      // Going around section_name_map_ is what keeps group members apart: two members with the
      // same name and flags would otherwise be merged, and the groups could no longer be discarded
      // one without the other.
      os = this->make_output_section(name, sh_type, sh_flags, ORDER_INVALID,
				     false);
    }
  else if (unique != this->section_segment_map_.end())
    {
      // The section is collected under the name the user chose and not under its own, so that
      // inputs listed together meet in one output section.
      const Unique_segment_info* info = unique->second;
      Stringpool::Key name_key;
      const char* segment_name = this->namepool_.add(info->name, true,
						     &name_key);
      os = this->get_output_section(segment_name, name_key, sh_type,
				    get_output_section_flags(sh_flags),
				    ORDER_INVALID, false);
      // The first input to arrive sets the segment's extra flags and alignment; the others with
      // the same name, type and flags find the mark and leave them as they are.
      if (!os->is_unique_segment())
	{
	  os->set_is_unique_segment();
	  os->set_extra_segment_flags(info->flags);
	  os->set_segment_alignment(info->align);
	}
    }
  else
    {
      os = this->choose_output_section(object, name, sh_type, sh_flags, true,
				       ORDER_INVALID, false);
      if (os == NULL)
	return NULL;
    }

  // NAME is still the input's own name here, priority suffix included, which the sorting rules
  // need. The output section's name has lost it.
  this->mark_input_section_for_sorting(object, shndx, name, shdr, os);

  // The frame entries of an incremental link stay as the inputs have
  // them.  The zero word that ends them closes the output section after
  // its free space, so an input of zeros only is left out.
  const bool incremental_eh_frame = (parameters->incremental()
				     && strcmp(os->name(), ".eh_frame") == 0
				     && sh_type != elfcpp::SHT_NOBITS);
  const unsigned char* contents = NULL;
  section_size_type len = 0;
  if (incremental_eh_frame)
    {
      contents = object->section_contents(shndx, &len, false);
      // Relocations can fill in bytes that are zero in the file, so a section that has them is not
      // judged by its contents. An empty section is not a terminator and goes on to be placed.
      if (len != 0 && reloc_shndx == 0
	  && std::all_of(contents, contents + len,
			 [](unsigned char c) { return c == 0; }))
	return NULL;
    }

  *off = this->add_plain_input_section(os, object, shndx, name, shdr,
				       reloc_shndx);
  // Counted just for inputs that were placed: make_incremental_eh_frame_hdr sizes its table from
  // the sum.
  if (incremental_eh_frame)
    this->count_incremental_fdes(contents, len);
  return os;
}

// Whether a section of TYPE that the linker makes is a table whose
// output section must hold it alone: its size counts entries, or its
// header links it to another section.
static bool
is_linker_table_type(elfcpp::Elf_Word type)
{
  switch (type)
    {
    case elfcpp::SHT_SYMTAB:
    case elfcpp::SHT_STRTAB:
    case elfcpp::SHT_RELA:
    case elfcpp::SHT_HASH:
    case elfcpp::SHT_DYNAMIC:
    case elfcpp::SHT_REL:
    case elfcpp::SHT_DYNSYM:
    case elfcpp::SHT_SYMTAB_SHNDX:
    case elfcpp::SHT_GNU_HASH:
    case elfcpp::SHT_GNU_verdef:
    case elfcpp::SHT_GNU_verneed:
    case elfcpp::SHT_GNU_versym:
      return true;
    default:
      return false;
    }
}

// Whether a script statement may add data of its own to OS. It may unless choose_output_section
// has recorded a linker table there; then an error naming the table is reported and false comes
// back, as extra bytes would be read as table entries.
bool
Layout::script_may_add_data(const Output_section* os) const
{
  auto p = this->script_tables_.find(os);
  if (p == this->script_tables_.end())
    return true;
  varn_error(_("linker script adds data to output section %s, which holds "
	       "the linker's %s"), os->name(), p->second.name);
  return false;
}

// Maps a section name to its output section in three stages. A SECTIONS clause is asked first and
// can discard the section, give its own output section or leave it an orphan. An orphan, and every
// section without such a clause, then gets a default name, and get_output_section finds or makes
// the section. NULL means discarded or refused. BY_SCRIPT false skips the first stage; the calls
// this function makes to itself pass false, so they go one level deep.
Output_section*
Layout::choose_output_section(const Relobj* relobj, const char* name,
			      elfcpp::Elf_Word type, elfcpp::Elf_Xword flags,
			      bool is_input_section,
			      Output_section_order order, bool is_relro,
			      bool by_script)
{
  // No input section may come after the segments are made.
  varn_assert(!is_input_section || !this->sections_are_attached_);

  // Done before the script stage, so that a section made for a script statement and one made by
  // name carry flags reduced in the same way.
  flags = this->get_output_section_flags(flags);

  if (by_script && this->script_options_->saw_sections_clause())
    {
      Script_sections* ss = this->script_options_->script_sections();
      const char* file_name = relobj == NULL ? NULL : relobj->name().c_str();
      Output_section** output_section_slot;
      Script_sections::Section_type script_section_type;
      bool keep;
      // Three outcomes matter: no name means that the script discards the section, a name with a
      // slot means that a statement of the script takes it, and a name without a slot makes it an
      // orphan, which goes on to the default naming below.
      const char* script_name = ss->output_section_name(file_name, name,
							&output_section_slot,
							&script_section_type,
							&keep);
      // The tables of dynamic linking stay where a script discards
      // them: the dynamic relocations and entries need them.
      if (script_name == NULL && !is_input_section && relobj == NULL
	  && !parameters->options().relocatable()
	  && is_linker_table_type(type))
	return this->choose_output_section(relobj, name, type, flags,
					   is_input_section, order, is_relro,
					   false);
      // The message is for script debugging alone: a discard is a normal result, not an error.
      if (script_name == NULL)
	{
	  if (is_debugging_enabled(DEBUG_SCRIPT))
	    parameters->errors()->debug(
		_("Unable to create output section '%s' because it is not "
		  "allowed by the SECTIONS clause of the linker script"),
		name);
	  return NULL;
	}
      // NAME becomes the output section's name, but the table record and the error messages need
      // the name of the section being placed.
      const char* section_name = name;
      name = script_name;

      if (script_section_type != Script_sections::ST_NONE)
	{
	  varn_assert(script_section_type == Script_sections::ST_NOLOAD);
	  // A NOLOAD section keeps nothing but whether it is allocated.
	  flags &= elfcpp::SHF_ALLOC;
	}

      // A table the linker makes (an object's relocations among them)
      // has an output section of its own; relocation tables of one type
      // may share one. A section that the script would put beside such
      // a table is an error; one the linker makes is then placed as an
      // orphan, so that the link can stop at the error in order.
      const bool is_table = (!is_input_section
			     && (relobj != NULL
				 || !parameters->options().relocatable())
			     && is_linker_table_type(type));
      // The name is kept in script_tables_ after this call returns, so it has to come from the
      // pool and not from the caller's buffer.
      if (is_table)
	section_name = this->namepool_.add(section_name, true, NULL);
      Output_section* os = (output_section_slot != NULL
			    ? *output_section_slot : NULL);
      if (os != NULL)
	{
	  // The table itself again, or relocations of the same type.
	  auto table = this->script_tables_.find(os);
	  // ".rela.dyn" and ".rela.plt" may share an output section, both being SHT_RELA, and the same
	  // table may come back for more data. A SHT_REL table and a SHT_RELA one may not share: the
	  // entry sizes differ.
	  const bool relocs_together
	    = (is_table && table != this->script_tables_.end()
	       && (strcmp(table->second.name, section_name) == 0
		   || ((type == elfcpp::SHT_REL || type == elfcpp::SHT_RELA)
		       && table->second.type == type)));
	  bool conflict = false;
	  if (!relocs_together && table != this->script_tables_.end())
	    {
	      if (relobj != NULL)
		varn_error(_("linker script puts %s(%s) into output section "
			     "%s, which holds the linker's %s"),
			   relobj->name().c_str(), section_name, os->name(),
			   table->second.name);
	      else
		varn_error(_("linker script puts the linker's %s into output "
			     "section %s, which holds the linker's %s"),
			   section_name, os->name(), table->second.name);
	      conflict = true;
	    }
	  else if (!relocs_together && is_table
		   && !os->input_sections().empty())
	    {
	      varn_error(_("linker script puts the linker's %s into output "
			   "section %s, which holds other sections"),
			 section_name, os->name());
	      conflict = true;
	    }
	  // After the error an object's section is simply left out. A table of the linker's own still
	  // gets a section, because code that runs before the link stops goes on to use it.
	  if (conflict && relobj != NULL)
	    return NULL;
	  if (conflict)
	    return this->choose_output_section(relobj, section_name, type,
					       flags, is_input_section, order,
					       is_relro, false);
	  else
	    {
	      // The first table to arrive claims the section. Later arrivals of other kinds are
	      // checked against this record, and script_may_add_data consults it too.
	      if (is_table && table == this->script_tables_.end())
		this->script_tables_[os] = Script_table{section_name, type};
	      os->update_flags_for_input_section(flags);
	      return os;
	    }
	}

      // The statement matched but has no section yet. The one made here is stored in the script's
      // slot, so the next match takes the path above.
      if (output_section_slot != NULL)
	{
	  name = this->namepool_.add(name, false, NULL);
	  os = this->make_output_section(name, type, flags, order, is_relro);
	  os->set_found_in_sections_clause();
	  if (script_section_type == Script_sections::ST_NOLOAD)
	    {
	      os->set_is_noload();
	      // A section outside memory may already have been given address 0, as the assertion
	      // spells out. That address is withdrawn so that the script can set the one it wants.
	      if ((os->flags() & elfcpp::SHF_ALLOC) == 0
		  && os->is_address_valid())
		{
		  varn_assert(os->address() == 0
			      && !os->is_offset_valid()
			      && !os->is_data_size_valid());
		  os->reset_address_and_file_offset();
		}
	    }
	  *output_section_slot = os;
	  if (is_table)
	    this->script_tables_[os] = Script_table{section_name, type};
	  return os;
	}
    }

  // From here on the name is a pointer with a length, which the naming functions can change
  // together without copying the string.
  size_t len = strlen(name);
  std::string uncompressed_name;
  bool synthetic_zdebug = false;
  // NAME + 2 skips ".z", and a new dot goes in front: ".zdebug_info" of 12 characters becomes
  // ".debug_info" of 11, hence the shorter length. The std::string must live until the pool has
  // taken the name below.
  if (is_compressed_debug_section(name))
    {
      // ".zdebug_info" is placed as ".debug_info".
      uncompressed_name = std::string(".") + (name + 2);
      name = uncompressed_name.c_str();
      len -= 1;
      synthetic_zdebug = !is_input_section;
    }

  // Just input sections under the default layout are renamed. Sections made by the linker carry
  // their final names already, and a relocatable link keeps names such as ".text.foo" apart for
  // the final link.
  if (is_input_section
      && !synthetic_zdebug
      && !this->script_options_->saw_sections_clause()
      && !parameters->options().relocatable())
    {
      // The back end goes first and returns NULL for names it has no rule for; the general table
      // then decides.
      const char* target_name
	= parameters->target().output_section_name(relobj, name, &len);
      if (target_name != NULL)
	name = target_name;
      else
	name = Layout::output_section_name(relobj, name, &len);
    }

  Stringpool::Key name_key;
  // Yields the pool's own string and its key. The key is what get_output_section compares, so
  // equal names from different objects meet in one section.
  name = this->namepool_.add_with_length(name, len, true, &name_key);

  return this->get_output_section(name, name_key, type, flags, order,
				  is_relro);
}

// The default output name of an input section, with its length in *PLEN. When no rule applies,
// NAME itself comes back and *PLEN is not touched, so the caller has to set it to the name's
// length beforehand.
const char*
Layout::output_section_name(const Relobj* relobj, const char* name,
			    size_t* plen)
{
  for (int i = 0; i < section_name_mapping_count; ++i)
    {
      const Section_name_mapping* psnm = &section_name_mapping[i];
      // A nonzero length asks for a prefix match, 0 for a match of the whole name. ".text.main"
      // meets ".text." and becomes ".text"; plain ".text" has no trailing dot, matches no entry
      // and returns unchanged.
      if (psnm->fromlen > 0)
	{
	  if (strncmp(name, psnm->from, psnm->fromlen) == 0)
	    {
	      *plen = psnm->tolen;
	      return psnm->to;
	    }
	}
      else if (strcmp(name, psnm->from) == 0)
	{
	  *plen = psnm->tolen;
	  return psnm->to;
	}
    }

  const bool ctors_in_init_array
    = parameters->options().ctors_in_init_array();
  if (is_prefix_of(".ctors.", name) || is_prefix_of(".dtors.", name))
    {
      // The letter after the dot tells the lists apart: ".ctors.65535" has 'c', ".dtors.65535" has
      // 'd'.
      bool is_ctors = name[1] == 'c';
      // The lengths are those of the names returned: 11 for ".init_array" and ".fini_array", 6 for
      // ".ctors" and ".dtors". They must change along with the strings.
      if (ctors_in_init_array)
	{
	  *plen = 11;
	  return is_ctors ? ".init_array" : ".fini_array";
	}
      *plen = 6;
      return is_ctors ? ".ctors" : ".dtors";
    }

  if (!ctors_in_init_array)
    return name;

  if (strcmp(name, ".ctors") == 0 || strcmp(name, ".dtors") == 0)
    {
      // The run-time's own lists keep their names.
      if (relobj != NULL
	  && (match_file_name(relobj, "crtbegin")
	      || match_file_name(relobj, "crtend")))
	return name;
      *plen = 11;
      // Here the bare ".ctors" of an ordinary object becomes part of ".init_array". When it is
      // longer than one word, mark_input_section_for_sorting records it for reversal, as the two
      // kinds of list run in opposite directions.
      return name[1] == 'c' ? ".init_array" : ".fini_array";
    }

  return name;
}

// Whether the object's file is named MATCH, with at most one more character, and ".o".
// "crtbegin.o" and "crtbeginS.o" both match "crtbegin"; "mycrtbegin.o" and "crtbegin_x.o" do not.
bool
Layout::match_file_name(const Relobj* relobj, const char* match)
{
  const std::string& file_name(relobj->name());
  // The directory part is cut off at the last slash; a name without a slash is used whole.
  const char* base_name = strrchr(file_name.c_str(), '/');
  base_name = base_name == NULL ? file_name.c_str() : base_name + 1;
  size_t match_len = strlen(match);
  if (strncmp(base_name, match, match_len) != 0)
    return false;
  size_t base_len = strlen(base_name);
  // For "crtbegin", of 8 characters, the allowed lengths are 10 and 11. The check also ensures
  // that two characters are there for the comparison of the ending.
  if (base_len != match_len + 2 && base_len != match_len + 3)
    return false;
  return memcmp(base_name + base_len - 2, ".o", 2) == 0;
}

// Whether the script discards the section. *KEEP is set too and tells whether a KEEP statement
// holds the section. Without a SECTIONS clause nothing is discarded and *KEEP is false.
bool
Layout::is_discarded_by_script(const Relobj* relobj, const char* section_name,
			       bool* keep)
{
  *keep = false;
  if (!this->script_options_->saw_sections_clause())
    return false;

  // The slot and the section type are asked for because the lookup delivers them; just the missing
  // name and *KEEP count here. No output section is made by asking.
  Script_sections* ss = this->script_options_->script_sections();
  const char* file_name = relobj == NULL ? NULL : relobj->name().c_str();
  Output_section** output_section_slot;
  Script_sections::Section_type script_section_type;
  const char* name = ss->output_section_name(file_name, section_name,
					     &output_section_slot,
					     &script_section_type, keep);
  return name == NULL;
}

// Whether a KEEP statement of the script protects the section. KEEP is read last in the chain,
// after the call that sets it; a discarded section is not kept.
bool
Layout::keep_input_section(const Relobj* relobj, const char* section_name)
{
  bool keep;
  return (this->script_options_->saw_sections_clause()
	  && !this->is_discarded_by_script(relobj, section_name, &keep)
	  && keep);
}

// The rank of a function section whose name shows how its code is used: 0 for unlikely, 1 for
// exit, 2 for startup, 3 for hot, and -1 for other names. The rank is the position in the array,
// so moving an entry changes the order of the code.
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
  // All of them begin ".text." and go on with one of these letters.
  if (strncmp(name, ".text.", 6) != 0 || strchr("uesh", name[6]) == NULL
      || name[6] == '\0')
    return -1;
  // A prefix match, so that ".text.hot.foo" ranks with ".text.hot".
  for (size_t i = 0; i < COUNT_OF(text_section_sort); ++i)
    if (is_prefix_of(text_section_sort[i], name))
      return i;
  return -1;
}

bool
Layout::is_debug_info_section(const char* name)
{
  // Prefixes only, so that compressed, linkonce, old ".line" and stabs sections count as debug
  // information too. include_section asks this for unallocated sections.
  return (has_prefix(name, ".debug")
	  || has_prefix(name, ".zdebug")
	  || has_prefix(name, ".gnu.linkonce.wi.")
	  || has_prefix(name, ".line")
	  || has_prefix(name, ".stab"));
}

// ---- The section-ordering file.

void
Layout::read_layout_from_file()
{
  // Reads the user's list of section names, one to a line. Exact names and patterns both go into
  // input_section_position_; patterns are also put on input_section_glob_, in file order, for
  // find_section_order_index. A file that cannot be opened ends the link.
  const char* filename = parameters->options().section_ordering_file();
  std::ifstream in;
  in.open(filename);
  if (!in)
    varn_fatal(_("unable to open --section-ordering-file file %s: %s"),
	       filename, strerror(errno));

  // From now on the built-in ordering of ".text" is off: make_output_section and
  // mark_input_section_for_sorting both look at this flag.
  this->set_section_ordering_specified();

  // Positions start at 1 because find_section_order_index uses 0 for a section the file does not
  // list.
  unsigned int position = 1;
  std::string line;
  while (std::getline(in, line))
    {
      // A file with CR LF line ends leaves the CR on the line, where it would spoil each name.
      if (!line.empty() && line[line.length() - 1] == '\r')
	line.resize(line.length() - 1);
      // Comment lines take no position.
      if (!line.empty() && line[0] == '#')
	continue;
      // A name listed twice keeps its last position. A blank line is stored like a name and uses
      // up a position, which leaves a gap but does not change the order of the others.
      this->input_section_position_[line] = position;
      if (line.find_first_of("?*[") != std::string::npos)
	this->input_section_glob_.push_back(line);
      ++position;
    }
}

// The position the ordering file gives SECTION_NAME, or 0 for none. An exact line beats a pattern
// wherever it stands. With ".text.a*" at 1 and ".text.ab" at 2, section ".text.ab" gets 2 and
// ".text.ac" gets 1.
unsigned int
Layout::find_section_order_index(const std::string& section_name)
{
  std::unordered_map<std::string, unsigned int>::const_iterator p
    = this->input_section_position_.find(section_name);
  if (p != this->input_section_position_.end())
    return p->second;

  // Among patterns the first in the file that matches decides. FNM_NOESCAPE makes a backslash an
  // ordinary character.
  for (const std::string& pattern : this->input_section_glob_)
    if (fnmatch(pattern.c_str(), section_name.c_str(), FNM_NOESCAPE) == 0)
      {
	// The position is looked up under the pattern's own text, which read_layout_from_file stored
	// next to the glob entry; hence the assertion.
	p = this->input_section_position_.find(pattern);
	varn_assert(p != this->input_section_position_.end());
	return p->second;
      }
  return 0;
}

// ---- COMDAT groups and linkonce sections.

// Byte order of the names of two entries.
static int
compare_names(const char* n1, size_t l1, const char* n2, size_t l2)
{
  // The common length is compared first and the shorter name wins a tie, so ".text" comes before
  // ".text.a". With a length of 0 memcmp is not called at all, since a name's pointer may then be
  // NULL.
  size_t n = std::min(l1, l2);
  int c = n == 0 ? 0 : memcmp(n1, n2, n);
  if (c != 0)
    return c;
  return l1 < l2 ? -1 : l1 > l2 ? 1 : 0;
}

// The first entry of the group called NAME, or NULL. Groups of up to 16 entries are scanned; a
// larger one gets a sorted index at its first search, so that repeated lookups do not cost a full
// scan each.
const Kept_section::Comdat_group::Entry*
Kept_section::Comdat_group::find(const char* name) const
{
  const size_t len = strlen(name);
  // Small groups, nearly all of them, are searched in order.
  if (this->count_ <= 16)
    {
      for (size_t i = 0; i < this->count_; ++i)
	if (name_is(this->entry(i), name, len))
	  return &this->entry(i);
      return NULL;
    }

  if (this->sorted_.empty())
    {
      // The index holds entry numbers, not entries, so the group's own order stays as it was.
      this->sorted_.resize(this->count_);
      for (unsigned int i = 0; i < this->sorted_.size(); ++i)
	this->sorted_[i] = i;
      // The sort is stable so that entries with equal names stay in their original order. The
      // binary search then lands on the first of them, the same one the scan of a small group
      // would return.
      std::stable_sort(this->sorted_.begin(), this->sorted_.end(),
		       [this](unsigned int a, unsigned int b) {
			 const Entry& ea = this->entry(a);
			 const Entry& eb = this->entry(b);
			 return compare_names(ea.name, ea.name_length,
					      eb.name, eb.name_length) < 0;
		       });
    }
  auto p = std::lower_bound(this->sorted_.begin(), this->sorted_.end(), name,
			    [this, len](unsigned int a, const char* n) {
			      const Entry& ea = this->entry(a);
			      return compare_names(ea.name, ea.name_length,
						   n, len) < 0;
			    });
  // lower_bound gives the first entry not less than NAME, which may be a different, greater name;
  // the comparison settles it.
  if (p == this->sorted_.end() || !name_is(this->entry(*p), name, len))
    return NULL;
  return &this->entry(*p);
}

// The entry whose name stands for the whole group when the group has just one name, however many
// entries carry it. NULL for an empty group or for differing names.
const Kept_section::Comdat_group::Entry*
Kept_section::Comdat_group::find_single() const
{
  if (this->count_ == 0)
    return NULL;
  const Entry& first = this->first_;
  for (const Entry& e : this->more_)
    if (!name_is(e, first.name, first.name_length))
      return NULL;
  return &first;
}

// Copies a signature into storage of the layout and returns the copy. The keys of signatures_
// point into these blocks, so a block must stay where it is as long as the table is in use. The
// copy has no terminating null; its length comes with the view.
std::string_view
Layout::save_signature(std::string_view name)
{
  if (name.size() > this->signature_room_)
    {
      // Blocks of 256 KiB (262144 bytes) serve many names with one allocation. A name longer than
      // that gets a block of its exact size. What was left of the previous block is not used
      // again.
      const size_t block = std::max<size_t>(name.size(), 256 * 1024);
      this->signature_blocks_.emplace_back(new char[block]);
      this->signature_free_ = this->signature_blocks_.back().get();
      this->signature_room_ = block;
    }
  char* p = this->signature_free_;
  // memcpy must not be given a NULL source, which an empty view can have, even for 0 bytes.
  if (!name.empty())
    memcpy(p, name.data(), name.size());
  this->signature_free_ += name.size();
  this->signature_room_ -= name.size();
  return std::string_view(p, name.size());
}

// Decides whether a COMDAT group or linkonce section called NAME stays in the link. True tells the
// caller to include it, false that an equivalent was kept before. *KEPT_SECTION, if asked for,
// gets the entry under that name in either case, so that a caller can find the kept copy.
bool
Layout::find_or_add_kept_section(std::string_view name, Relobj* object,
				 unsigned int shndx, bool is_comdat,
				 bool is_group_name,
				 Kept_section** kept_section)
{
  // Grow the table once, as soon as it is more than trivial.
  if (!this->resized_signatures_ && this->signatures_.size() > 4)
    {
      // An estimate of 64 signatures for each input file. The wait for a few entries keeps links
      // without groups from paying for a large table.
      this->signatures_.reserve(this->number_of_input_files_ * 64);
      this->resized_signatures_ = true;
    }

  // A signature seen before makes no new entry.
  std::pair<Signatures::iterator, bool> ins(this->signatures_.find(name),
					    false);
  // The search is done first so that the name is copied into the signature blocks just for a new
  // entry; most links repeat the same names in many objects.
  if (ins.first == this->signatures_.end())
    ins = this->signatures_.emplace(std::piecewise_construct,
				    std::forward_as_tuple(
					this->save_signature(name)),
				    std::forward_as_tuple());
  Kept_section& kept = ins.first->second;
  if (kept_section != NULL)
    *kept_section = &kept;

  if (ins.second)
    {
      // The first one to use the name becomes its owner, and later copies are measured against it.
      kept.set_object(object);
      kept.set_shndx(shndx);
      if (is_comdat)
	kept.set_is_comdat();
      if (is_group_name)
	kept.set_is_group_name();
      return true;
    }

  if (kept.is_group_name())
    {
      // A plugin's placeholder is taken over by the real object.
      Plugin_manager* plugins = parameters->options().plugins();
      // An entry without an object was made for a plugin's file, which has no sections of its own.
      // In the replacement phase the object the plugin delivers steps in and is included.
      if (kept.object() == NULL
	  && plugins != NULL
	  && plugins->in_replacement_phase())
	{
	  kept.set_object(object);
	  kept.set_shndx(shndx);
	  return true;
	}
      // The name belongs to a group already, so this copy is a duplicate, be it a group or a
      // linkonce section.
      return false;
    }

  // Only the symbol part of a linkonce name was seen so far.
  if (is_group_name)
    {
      // A linkonce section brought in this symbol before. The group counts as its duplicate and is
      // dropped, and the mark makes later users of the name duplicates as well.
      kept.set_is_group_name();
      return false;
    }
  // Both are linkonce sections with the same symbol part. Different kinds may share it, as in
  // ".gnu.linkonce.t.f" and ".gnu.linkonce.r.f", so the symbol alone is no reason to drop one.
  return true;
}

// Passes a section group of OBJECT on to a relocatable output. The members are laid out
// separately, each in an output section of its own; this makes the group section, settles which
// symbol is its signature and adds the list of members.
template<int size, bool big_endian>
void
Layout::layout_group(Symbol_table* symtab,
		     Sized_relobj_file<size, big_endian>* object,
		     unsigned int, const char* group_section_name,
		     const char* signature,
		     const elfcpp::Shdr<size, big_endian>& shdr,
		     elfcpp::Elf_Word flags,
		     std::vector<unsigned int>* shndxes)
{
  varn_assert(parameters->options().relocatable());
  varn_assert(shdr.get_sh_type() == elfcpp::SHT_GROUP);
  group_section_name = this->namepool_.add(group_section_name, true, NULL);
  // A group is never loaded: a damaged object's claim is refused.
  elfcpp::Elf_Xword group_flags = shdr.get_sh_flags();
  if ((group_flags & elfcpp::SHF_ALLOC) != 0)
    {
      object->error(_("section group %s is marked allocated"),
		    group_section_name);
      group_flags &= ~static_cast<elfcpp::Elf_Xword>(elfcpp::SHF_ALLOC);
    }
  // Made directly, not through get_output_section: groups often share one section name, and each
  // must remain a section of its own.
  Output_section* os = this->make_output_section(group_section_name,
						 elfcpp::SHT_GROUP,
						 group_flags,
						 ORDER_INVALID, false);

  // The signature is the symbol that sh_info names. When it is not in the symbol table yet, the
  // group is put aside and define_group_signatures finishes it.
  Symbol* sym = symtab->lookup(signature, NULL);
  if (sym != NULL)
    os->set_info_symndx(sym);
  else
    {
      // The symbol may still come; settled by define_group_signatures.
      if (this->group_signatures_.empty())
	this->group_signatures_.reserve(this->number_of_input_files_ * 16);
      this->group_signatures_.push_back(Group_signature(os, signature));
    }

  // For a group the header link names the symbol table and each entry is a 4-byte word.
  os->set_should_link_to_symtab();
  os->set_entsize(4);

  // The count includes the leading flag word: a group of 12 bytes has 3 entries, the flags and two
  // members.
  section_size_type entry_count
    = static_cast<section_size_type>(shdr.get_sh_size() / 4);
  Output_section_data* posd
    = new Output_data_group<size, big_endian>(object, entry_count, flags,
					      shndxes);
  os->add_output_section_data(posd);
}

// Settles the groups whose signature was unknown in layout_group. It has to run after the symbols
// were read, or a symbol that is still to come would be missed.
void
Layout::define_group_signatures(Symbol_table* symtab)
{
  for (Group_signature& gs : this->group_signatures_)
    {
      Symbol* sym = symtab->lookup(gs.signature.c_str(), NULL);
      if (sym != NULL)
	gs.section->set_info_symndx(sym);
      else
	{
	  // The group section's own section symbol carries the name.
	  if (strcmp(gs.section->name(), gs.signature.c_str()) != 0)
	    {
	      const char* name = this->namepool_.add(gs.signature.c_str(),
						     true, NULL);
	      gs.section->set_name(name);
	    }
	  // Without a symbol of the signature's name, the section symbol takes its part. The request
	  // for a symbol table index must be made before create_symtab_sections hands the indexes out.
	  gs.section->set_needs_symtab_index();
	  gs.section->set_info_section_symndx(gs.section);
	}
    }
  // The entries are used up, so a further call finds nothing to do.
  this->group_signatures_.clear();
}

// ---- Special input sections.

Output_section*
Layout::make_eh_frame_section(const Relobj* object)
{
  // Frames that a script leaves to orphan placement join the merged
  // ones, wherever the script put those, or else the script's .eh_frame
  // statement, so that the merged frames are those the script places.
  Output_section* os = NULL;
  if (this->script_options_->saw_sections_clause())
    {
      Script_sections* ss = this->script_options_->script_sections();
      Output_section** slot;
      Script_sections::Section_type section_type;
      bool keep;
      const char* n = ss->output_section_name(
	  object == NULL ? NULL : object->name().c_str(), ".eh_frame", &slot,
	  &section_type, &keep);
      // A name without a slot: the script neither discards these frames nor has a statement that
      // matches them.
      if (n != NULL && slot == NULL)
	{
	  if (this->eh_frame_section_ != NULL)
	    return this->eh_frame_section_;
	  Output_section** named = ss->output_section_slot(".eh_frame");
	  if (named != NULL && *named == NULL)
	    {
	      *named = this->make_output_section(
		  this->namepool_.add(".eh_frame", false, NULL),
		  elfcpp::SHT_PROGBITS, elfcpp::SHF_ALLOC, ORDER_EHFRAME,
		  false);
	      (*named)->set_found_in_sections_clause();
	    }
	  // Still NULL when the script has no ".eh_frame" statement; the frames are then placed like
	  // any orphan.
	  if (named != NULL)
	    os = *named;
	}
    }

  if (os == NULL)
    os = this->choose_output_section(object, ".eh_frame",
				     elfcpp::SHT_PROGBITS, elfcpp::SHF_ALLOC,
				     false, ORDER_EHFRAME, false);
  // The merged data and the header below are made once, for the first section found. A later call
  // may return a section other than eh_frame_section_, and callers have to compare the two.
  if (os == NULL || this->eh_frame_section_ != NULL)
    return os;

  // From here on eh_frame_section_ is where merged frames live, and eh_frame_data_ collects the
  // entries of the inputs and of the PLT.
  this->eh_frame_section_ = os;
  this->eh_frame_data_ = new Eh_frame();

  // The merged entries come first, so that their offsets are section
  // offsets.
  if (!parameters->options().relocatable() && !parameters->incremental()
      && !this->added_eh_frame_data_)
    {
      os->add_output_section_data(this->eh_frame_data_);
      this->added_eh_frame_data_ = true;
    }

  // An incremental link makes its header once the entries are placed.
  if (parameters->options().eh_frame_hdr() && !parameters->incremental())
    {
      Output_section* hdr_os
	= this->choose_output_section(NULL, ".eh_frame_hdr",
				      elfcpp::SHT_PROGBITS, elfcpp::SHF_ALLOC,
				      false, ORDER_EHFRAME, false);
      // A script may discard the header section; the frames then do without the lookup table.
      if (hdr_os != NULL)
	{
	  Eh_frame_hdr* hdr_posd = new Eh_frame_hdr(os, this->eh_frame_data_);
	  hdr_os->add_output_section_data(hdr_posd);
	  // The header's table is built from the finished frame entries, so it has to be written after
	  // them.
	  hdr_os->set_after_input_sections();

	  // With a PHDRS clause the script alone says which segments exist; otherwise the run-time
	  // finds the header through this segment.
	  if (!this->script_has_phdrs())
	    {
	      Output_segment* hdr_oseg
		= this->make_output_segment(elfcpp::PT_GNU_EH_FRAME,
					    elfcpp::PF_R);
	      hdr_oseg->add_output_section_to_nonload(hdr_os, elfcpp::PF_R);
	    }
	  // Connects the two both ways: the header was given the frame data above, and the frame data
	  // now learn of the header they report to.
	  this->eh_frame_data_->set_eh_frame_hdr(hdr_posd);
	}
    }
  return os;
}

// Places a ".eh_frame" input, merging its entries with those of the other objects when possible.
// *OFF is -1 for merged frames, which have no single offset, since their entries can move apart. A
// section that is not merged gets an ordinary offset. NULL means that the script discards it.
template<int size, bool big_endian>
Output_section*
Layout::layout_eh_frame(Sized_relobj_file<size, big_endian>* object,
			const unsigned char* symbols, off_t symbols_size,
			const unsigned char* symbol_names,
			off_t symbol_names_size, unsigned int shndx,
			const elfcpp::Shdr<size, big_endian>& shdr,
			unsigned int reloc_shndx, unsigned int reloc_type,
			off_t* off)
{
  // The callers sort the sections out beforehand: just allocated frame sections of these two types
  // may come here.
  varn_assert(shdr.get_sh_type() == elfcpp::SHT_PROGBITS
	      || shdr.get_sh_type() == elfcpp::SHT_X86_64_UNWIND);
  varn_assert((shdr.get_sh_flags() & elfcpp::SHF_ALLOC) != 0);

  Output_section* os = this->make_eh_frame_section(object);
  if (os == NULL)
    return NULL;
  // A script that sends this object's frames to another output section
  // than the merged ones gets them as they are.
  if (os != this->eh_frame_section_)
    {
      *off = this->add_plain_input_section(os, object, shndx, ".eh_frame",
					   shdr, reloc_shndx);
      return os;
    }

  // Saved to see below whether this input brings in write or execute permission.
  elfcpp::Elf_Xword orig_flags = os->flags();

  // add_ehframe_input_section returns false for a section it does not take over, and the frames
  // are then added as plain contents by the branches below. An incremental link skips the merging
  // altogether, because an update has to find each input's entries where they were.
  if (!parameters->incremental()
      && this->eh_frame_data_->add_ehframe_input_section(object, symbols,
							 symbols_size,
							 symbol_names,
							 symbol_names_size,
							 shndx, reloc_shndx,
							 reloc_type))
    {
      os->update_flags_for_input_section(shdr.get_sh_flags());

      // A writable merged frame section is read-only after relocation.
      if (((orig_flags ^ os->flags())
	   & (elfcpp::SHF_WRITE | elfcpp::SHF_EXECINSTR)) != 0)
	{
	  os->set_is_relro();
	  os->set_order(ORDER_RELRO);
	}

      // In a relocatable link make_eh_frame_section did not add the merged data. They join the
      // section here, with the first input that is merged, and the flag keeps them from being
      // added twice.
      if (!this->added_eh_frame_data_)
	{
	  os->add_output_section_data(this->eh_frame_data_);
	  this->added_eh_frame_data_ = true;
	}
      *off = -1;
    }
  else if (shdr.get_sh_size() == 0)
    {
      // An empty frame list (the start files' marker) sits at the
      // section's start, before every entry.
      os->update_flags_for_input_section(shdr.get_sh_flags());
      *off = 0;
    }
  else
    *off = this->add_plain_input_section(os, object, shndx, ".eh_frame",
					 shdr, reloc_shndx);
  return os;
}

void
Layout::count_incremental_fdes(const unsigned char* contents, size_t len)
{
  // The counts add up over the inputs. The entries are read in the target's byte order, which is a
  // template argument of the counter and has to be chosen at run time.
  this->incremental_fde_count_
    += (parameters->target().is_big_endian()
	? Eh_frame_hdr::count_fdes<true>(contents, len)
	: Eh_frame_hdr::count_fdes<false>(contents, len));
}

// The header of an incremental link has room for the FDEs of its inputs;
// the base's, of an update, keeps its place.

void
Layout::make_incremental_eh_frame_hdr()
{
  if (!parameters->options().eh_frame_hdr() || parameters->options().relocatable())
    return;
  // Frames placed by layout in an incremental link do not set eh_frame_section_, so the section is
  // then looked up by its name.
  Output_section* os = (this->eh_frame_section_ != NULL
			? this->eh_frame_section_
			: this->find_output_section(".eh_frame"));
  if (os == NULL || os->type() != elfcpp::SHT_PROGBITS)
    return;
  Output_section* hdr_os = this->choose_output_section(NULL, ".eh_frame_hdr",
						       elfcpp::SHT_PROGBITS,
						       elfcpp::SHF_ALLOC,
						       false, ORDER_EHFRAME,
						       false);
  if (hdr_os == NULL)
    return;
  // There are no merged data to take the entries from, so the table gets its size from the number
  // of FDEs counted while the inputs were laid out. finalize calls this before sizes and addresses
  // are settled.
  Eh_frame_hdr* hdr = new Eh_frame_hdr(os, this->incremental_fde_count_);
  hdr->finalize_data_size();
  hdr_os->add_output_section_data(hdr);
  hdr_os->set_after_input_sections();
  if (!this->script_has_phdrs())
    {
      Output_segment* hdr_oseg = this->make_output_segment(
	  elfcpp::PT_GNU_EH_FRAME, elfcpp::PF_R);
      hdr_oseg->add_output_section_to_nonload(hdr_os, elfcpp::PF_R);
    }
}

// Adds unwind information for a PLT, given as one CIE and one FDE, to the merged frames. An
// incremental link has no merged frames, so the PLT goes without there.
void
Layout::add_eh_frame_for_plt(Output_data* plt, const unsigned char* cie_data,
			     size_t cie_length, const unsigned char* fde_data,
			     size_t fde_length)
{
  if (parameters->incremental())
    return;
  Output_section* os = this->make_eh_frame_section(NULL);
  if (os == NULL)
    return;
  // The section returned above may be one that a script chose for other frames; the merged data
  // belong to eh_frame_section_.
  os = this->eh_frame_section_;
  this->eh_frame_data_->add_ehframe_for_plt(plt, cie_data, cie_length,
					    fde_data, fde_length);
  // Needed when no input has brought in the merged data so far. The flag is shared with
  // make_eh_frame_section and layout_eh_frame, so whoever comes first adds them.
  if (!this->added_eh_frame_data_)
    {
      os->add_output_section_data(this->eh_frame_data_);
      this->added_eh_frame_data_ = true;
    }
}

// Makes the output relocation section for DATA_SECTION's relocations, with --emit-relocs or in a
// relocatable link. RR learns where its records go. NULL means that a script discards them, and RR
// then has no output data.
template<int size, bool big_endian>
Output_section*
Layout::layout_reloc(Sized_relobj_file<size, big_endian>* object,
		     unsigned int,
		     const elfcpp::Shdr<size, big_endian>& shdr,
		     Output_section* data_section, Relocatable_relocs* rr)
{
  const General_options& options(parameters->options());
  varn_assert(options.relocatable() || options.emit_relocs());

  int sh_type = shdr.get_sh_type();

  std::string name;
  if (sh_type == elfcpp::SHT_REL)
    name = ".rel";
  else if (sh_type == elfcpp::SHT_RELA)
    name = ".rela";
  else
    varn_unreachable();
  // The name follows the output section, not the input: relocations of a ".text.foo" that went
  // into ".text" land in ".rela.text".
  name += data_section->name();

  Output_section* os;
  if (options.relocatable()
      && (data_section->flags() & elfcpp::SHF_GROUP) != 0)
    {
      // Each group member's relocations stay apart.
      const char* n = this->namepool_.add(name.c_str(), true, NULL);
      os = this->make_output_section(n, sh_type, shdr.get_sh_flags(),
				     ORDER_INVALID, false);
    }
  else
    {
      os = this->choose_output_section(object, name.c_str(), sh_type,
				       shdr.get_sh_flags(), false,
				       ORDER_INVALID, false);
      // A script that discards the relocations discards them whole: the
      // records are not written anywhere.
      if (os == NULL)
	return NULL;
    }

  // Output sections of one name but of other types or flags each keep
  // their relocations in a section of their own.
  if (os->info_section() != NULL && os->info_section() != data_section)
    {
      // The header of a relocation section can name one data section, so a shared name is not
      // enough. The list is searched for a section of the same name and type that already belongs
      // to DATA_SECTION, and a new one is made when there is none.
      Output_section* own = NULL;
      for (Output_section* p : this->section_list_)
	if (p->info_section() == data_section && p->type() == os->type()
	    && strcmp(p->name(), os->name()) == 0)
	  own = p;
      if (own == NULL)
	own = this->make_output_section(os->name(), sh_type,
					shdr.get_sh_flags(), ORDER_INVALID,
					false);
      os = own;
    }

  // sh_link and sh_info of a relocation section name the symbol table and the section being
  // relocated. Both are set once; later inputs for the same data section find them in place.
  if (!os->should_link_to_symtab())
    os->set_should_link_to_symtab();
  if (os->info_section() == NULL)
    os->set_info_section(data_section);

  Output_section_data* posd;
  if (sh_type == elfcpp::SHT_REL)
    {
      os->set_entsize(elfcpp::Elf_sizes<size>::rel_size);
      posd = new Output_relocatable_relocs<elfcpp::SHT_REL, size,
					   big_endian>(rr);
    }
  else
    {
      os->set_entsize(elfcpp::Elf_sizes<size>::rela_size);
      posd = new Output_relocatable_relocs<elfcpp::SHT_RELA, size,
					   big_endian>(rr);
    }

  os->add_output_section_data(posd);
  // The records are filled in through RR when the objects are relocated, so it has to know the
  // output data made for it.
  rr->set_output_data(posd);

  return os;
}

// Notes what one object says about an executable stack. Nothing is decided yet: the three input
// flags collect the answers of the objects, and create_executable_stack_info draws the conclusion.
void
Layout::layout_gnu_stack(bool seen_gnu_stack, uint64_t gnu_stack_flags,
			 const Object* obj)
{
  const General_options& options(parameters->options());
  if (seen_gnu_stack)
    {
      this->input_with_gnu_stack_note_ = true;
      if ((gnu_stack_flags & elfcpp::SHF_EXECINSTR) != 0)
	{
	  this->input_requires_executable_stack_ = true;
	  if (options.warn_execstack() || options.is_stack_executable())
	    varn_warning(_("%s: requires executable stack"),
			 obj->name().c_str());
	}
    }
  else
    {
      // An object without the note leaves the question to the back end's default, so the warning
      // is given just where that default is an executable stack.
      this->input_without_gnu_stack_note_ = true;
      if (options.warn_execstack()
	  && parameters->target().is_default_stack_executable())
	varn_warning(_("%s: missing .note.GNU-stack section"
		       " implies executable stack"),
		     obj->name().c_str());
    }
}

// Turns the collected stack notes into a segment, or into a note section in a relocatable link. An
// option wins over the inputs. If no input has a note, nothing is made. Otherwise one input that
// needs an executable stack decides; after that, an input without a note brings in the back end's
// default; and if every input has a harmless note, the stack is not executable.
void
Layout::create_executable_stack_info()
{
  const General_options& options(parameters->options());
  bool is_stack_executable;
  if (options.is_execstack_set())
    is_stack_executable = options.is_stack_executable();
  else if (!this->input_with_gnu_stack_note_)
    return;
  else if (this->input_requires_executable_stack_)
    is_stack_executable = true;
  else if (this->input_without_gnu_stack_note_)
    is_stack_executable = parameters->target().is_default_stack_executable();
  else
    is_stack_executable = false;

  if (options.relocatable())
    {
      static const char* const name = ".note.GNU-stack";
      elfcpp::Elf_Xword flags = 0;
      if (is_stack_executable)
	flags |= elfcpp::SHF_EXECINSTR;
      // The output is an input for another link, so the answer is passed on in the form
      // layout_gnu_stack reads there: the execute flag of the note section.
      this->make_output_section(name, elfcpp::SHT_PROGBITS, flags,
				ORDER_INVALID, false);
    }
  else
    {
      if (this->script_has_phdrs())
	return;
      // The segment has no sections; its flags are the whole message to the loader.
      int flags = elfcpp::PF_R | elfcpp::PF_W;
      if (is_stack_executable)
	flags |= elfcpp::PF_X;
      this->make_output_segment(elfcpp::PT_GNU_STACK, flags);
    }
}

// Links each stab section to its string section by name. This needs the sections all made, so
// finalize does it and not make_output_section.
void
Layout::link_stabs_sections()
{
  if (!this->have_stabstr_section_)
    return;

  for (Output_section* os : this->section_list_)
    {
      if (os->type() != elfcpp::SHT_STRTAB || !is_stabstr_name(os->name()))
	continue;
      // Cutting "str" off gives the partner's name: ".stabstr" becomes ".stab" and
      // ".stab.indexstr" becomes ".stab.index".
      std::string name(os->name(), strlen(os->name()) - 3);
      Output_section* osstab = this->find_output_section(name.c_str());
      if (osstab != NULL)
	osstab->set_link_section(os);
    }
}

// Feeds one debug section into the index. The index is made on first use, so a link without debug
// information ends up with none, and attach_gdb_index then returns at once.
template<int size, bool big_endian>
void
Layout::add_to_gdb_index(bool is_type_unit,
			 Sized_relobj<size, big_endian>* object,
			 const unsigned char* symbols, off_t symbols_size,
			 unsigned int shndx, unsigned int reloc_shndx,
			 unsigned int reloc_type)
{
  // The section is made once every object was read (attach_gdb_index).
  if (this->gdb_index_data_ == NULL)
    this->gdb_index_data_ = new Gdb_index(NULL);

  this->gdb_index_data_->scan_debug_info(is_type_unit, object, symbols,
					 symbols_size, shndx, reloc_shndx,
					 reloc_type);
}

// Gives the finished index its output section, or drops it. To be called once, after the last
// object was scanned: gdb_index_data_ is NULL afterwards in either case, and a later
// add_to_gdb_index would start a new index.
void
Layout::attach_gdb_index()
{
  Gdb_index* index = this->gdb_index_data_;
  if (index == NULL)
    return;
  Output_section* os = NULL;
  // An index with gaps would make a debugger miss symbols without notice, while without an index
  // it reads the debug information itself.
  if (!index->is_complete())
    varn_warning(_("--gdb-index: some debug information could not be "
		   "indexed; no .gdb_index section written"));
  else
    os = this->choose_output_section(NULL, ".gdb_index",
				     elfcpp::SHT_PROGBITS, 0, false,
				     ORDER_INVALID, false);
  if (os == NULL)
    {
      // Nothing else holds the index here, so it is freed at once.
      delete index;
      this->gdb_index_data_ = NULL;
      return;
    }
  index->set_gdb_index_section(os);
  os->add_output_section_data(index);
  // The output section has the index now. Clearing the pointer keeps the destructor from deleting
  // it as well.
  this->gdb_index_data_ = NULL;
  os->set_after_input_sections();
}

// ---- Segments.

void
Layout::attach_sections_to_segments(const Target* target)
{
  // The first distribution of sections to segments, in the order the sections were made.
  // Unallocated sections go on a list of their own.
  for (Output_section* os : this->section_list_)
    this->attach_section_to_segment(target, os);

  // Set after the loop. It tells make_output_section to attach later sections itself, and
  // choose_output_section to accept no more input sections.
  this->sections_are_attached_ = true;
}

void
Layout::attach_section_to_segment(const Target* target, Output_section* os)
{
  // Sections outside memory get their file offsets from set_section_offsets after the segments are
  // placed. finalize looks at the list once more, for sections that have become allocated.
  if ((os->flags() & elfcpp::SHF_ALLOC) == 0)
    this->unattached_section_list_.push_back(os);
  else
    this->attach_allocated_section_to_segment(target, os);
}

// Puts an allocated section into a load segment, the first compatible one or a new one, and into
// the special segments that must cover it as well: notes, thread-local data, relro and the
// interpreter. A relocatable output has no segments, so nothing is done there.
void
Layout::attach_allocated_section_to_segment(const Target* target,
					    Output_section* os)
{
  elfcpp::Elf_Xword flags = os->flags();
  varn_assert((flags & elfcpp::SHF_ALLOC) != 0);

  const General_options& options(parameters->options());
  if (options.relocatable())
    return;

  // A SECTIONS clause attaches its sections itself.
  if (this->script_options_->saw_sections_clause())
    return;

  // A section made without SHF_ALLOC that an allocated input joined later
  // has no order yet.
  if (os->order() == ORDER_INVALID)
    os->set_order(this->default_section_order(os, false));

  elfcpp::Elf_Word seg_flags = Layout::section_flags_to_segment(flags);
  // A section with a segment of its own may bring flags the user asked for, beyond what its
  // section flags imply.
  seg_flags |= os->extra_segment_flags();

  uint64_t section_start = 0;
  bool have_section_start = options.section_start(os->name(),
						  &section_start);

  Segment_list::const_iterator p = this->segment_list_.end();
  // A section that wants a segment to itself skips the search, and P stays at the end of the list,
  // which leads to a new segment below. The loop in turn passes over segments reserved in this
  // way.
  if (!os->is_unique_segment())
    {
      for (p = this->segment_list_.begin();
	   p != this->segment_list_.end();
	   ++p)
	{
	  Output_segment* seg = *p;
	  if (seg->type() != elfcpp::PT_LOAD || seg->is_unique_segment())
	    continue;
	  // Writable and read-only sections do not mix, except with -N, where text and data share one
	  // writable segment.
	  if (!options.omagic()
	      && ((seg->flags() & elfcpp::PF_W)
		  != (seg_flags & elfcpp::PF_W)))
	    continue;
	  // Kept apart from data just on request: without these settings, read-only data and code may
	  // share a segment.
	  if ((target->isolate_execinstr() || options.rosegment())
	      && ((seg->flags() & elfcpp::PF_X)
		  != (seg_flags & elfcpp::PF_X)))
	    continue;
	  // With -Tbss the bss sections get a segment of their own.
	  if (options.user_set_Tbss())
	    {
	      // A bss section looks for a segment that has no data sections, a section with contents
	      // for one that has them, so that -Tbss can move the former on its own.
	      if (os->type() == elfcpp::SHT_NOBITS
		  ? seg->has_any_data_sections()
		  : !seg->has_any_data_sections())
		continue;
	    }
	  if (seg->is_large_data_segment() != os->is_large_data_section())
	    continue;
	  // A segment has one start address. If an earlier section fixed it, this section needs
	  // another segment for its own.
	  if (have_section_start && seg->are_addresses_set())
	    continue;
	  break;
	}
    }

  if (p != this->segment_list_.end())
    {
      Output_segment* seg = *p;
      if (have_section_start)
	{
	  // The section goes to the front of the segment and the segment starts at the requested
	  // address, so that the section itself gets this address. Sections already there follow after
	  // it.
	  seg->add_initial_output_data(os);
	  seg->update_flags_for_output_section(seg_flags);
	  seg->set_addresses(section_start, section_start);
	}
      else
	seg->add_output_section_to_load(this, os, seg_flags);
    }
  else
    {
      Output_segment* seg = this->make_output_segment(elfcpp::PT_LOAD,
						      seg_flags);
      if (os->is_large_data_section())
	seg->set_is_large_data_segment();
      seg->add_output_section_to_load(this, os, seg_flags);
      // Here the section is the first in its segment, so setting the segment's address is enough.
      if (have_section_start)
	seg->set_addresses(section_start, section_start);
      if (os->is_unique_segment())
	{
	  seg->set_is_unique_segment();
	  // An alignment of 0 means that the user gave none.
	  if (os->segment_alignment() != 0)
	    seg->set_minimum_p_align(os->segment_alignment());
	}
    }

  // A note also goes into a note segment of the same writability.
  if (os->type() == elfcpp::SHT_NOTE)
    {
      Output_segment* note_seg = NULL;
      for (Output_segment* seg : this->segment_list_)
	if (seg->type() == elfcpp::PT_NOTE
	    && (seg->flags() & elfcpp::PF_W) == (seg_flags & elfcpp::PF_W))
	  {
	    note_seg = seg;
	    break;
	  }
      if (note_seg == NULL)
	note_seg = this->make_output_segment(elfcpp::PT_NOTE, seg_flags);
      // Non-load segments describe memory that a load segment already holds; adding the section
      // here does not place it a second time.
      note_seg->add_output_section_to_nonload(os, seg_flags);
    }

  if ((flags & elfcpp::SHF_TLS) != 0)
    {
      // make_output_segment stores the new segment in tls_segment_, which is why its result can be
      // ignored here. relro_segment_ and interp_segment_ work the same way below.
      if (this->tls_segment_ == NULL)
	this->make_output_segment(elfcpp::PT_TLS, seg_flags);
      this->tls_segment_->add_output_section_to_nonload(os, seg_flags);
    }

  // With -N code and data share one segment: no page to protect.
  if (os->is_relro() && options.relro() && !options.omagic())
    {
      // The relro segment is writable data that turns read-only after relocation. An executable or
      // read-only section here would mean a wrong relro mark.
      varn_assert(seg_flags == (elfcpp::PF_R | elfcpp::PF_W));
      if (this->relro_segment_ == NULL)
	this->make_output_segment(elfcpp::PT_GNU_RELRO, seg_flags);
      this->relro_segment_->add_output_section_to_nonload(os, seg_flags);
    }

  if (strcmp(os->name(), ".interp") == 0
      && !this->script_has_phdrs())
    {
      if (this->interp_segment_ == NULL)
	this->make_output_segment(elfcpp::PT_INTERP, seg_flags);
      else
	varn_warning(_("multiple '.interp' sections in input files "
		       "may cause confusing PT_INTERP segment"));
      this->interp_segment_->add_output_section_to_nonload(os, seg_flags);
    }
}

// Makes a segment and enters it in segment_list_. For the TLS, relro and interpreter types the
// layout's pointer is set too, and callers rely on that. If a second one of such a type is made,
// the pointer moves on to it.
Output_segment*
Layout::make_output_segment(elfcpp::Elf_Word type, elfcpp::Elf_Word flags)
{
  varn_assert(!parameters->options().relocatable());
  Output_segment* oseg = new Output_segment(type, flags);
  this->segment_list_.push_back(oseg);

  if (type == elfcpp::PT_TLS)
    this->tls_segment_ = oseg;
  else if (type == elfcpp::PT_GNU_RELRO)
    this->relro_segment_ = oseg;
  else if (type == elfcpp::PT_INTERP)
    this->interp_segment_ = oseg;

  return oseg;
}

// The segment permissions a section needs. Reading is granted throughout: SHF_ALLOC alone gives
// PF_R, with SHF_WRITE it is PF_R | PF_W, and SHF_EXECINSTR adds PF_X.
elfcpp::Elf_Word
Layout::section_flags_to_segment(elfcpp::Elf_Xword flags)
{
  elfcpp::Elf_Word ret = elfcpp::PF_R;
  if ((flags & elfcpp::SHF_WRITE) != 0)
    ret |= elfcpp::PF_W;
  if ((flags & elfcpp::SHF_EXECINSTR) != 0)
    ret |= elfcpp::PF_X;
  return ret;
}

// The first segment of TYPE whose flags include all of SET and none of CLEAR, or NULL. A SET or
// CLEAR of 0 asks for nothing.
Output_segment*
Layout::find_output_segment(elfcpp::PT type, elfcpp::Elf_Word set,
			    elfcpp::Elf_Word clear) const
{
  for (Output_segment* seg : this->segment_list_)
    if (static_cast<elfcpp::PT>(seg->type()) == type
	&& (seg->flags() & set) == set
	&& (seg->flags() & clear) == 0)
      return seg;
  return NULL;
}

// How many segments there will be. The sections of a SECTIONS clause are attached late, so the
// list alone is too short then and the script's own estimate is added.
size_t
Layout::expected_segment_count() const
{
  size_t ret = this->segment_list_.size();
  if (this->script_options_->saw_sections_clause())
    ret += this->script_options_->script_sections()
	     ->expected_segment_count(this);
  return ret;
}

// Chooses the load segment that will hold the file header and program headers. An address fixed by
// the user comes first; otherwise it is the earliest read-only segment in the order of
// segment_precedes, and if there is none a new one is made for the headers alone. So the result is
// not NULL.
Output_segment*
Layout::find_first_load_seg(const Target* target)
{
  // The headers lie at file offset 0, where the first loadable segment
  // starts: a segment that an address fixed by --section-start puts
  // first takes them, below that address when there is room.
  if (!target->isolate_execinstr())
    {
      Output_segment* first = NULL;
      for (Output_segment* seg : this->segment_list_)
	if (seg->type() == elfcpp::PT_LOAD
	    && (first == NULL || this->segment_precedes(seg, first)))
	  first = seg;
      if (first != NULL && first->are_addresses_set())
	return first;
    }

  Output_segment* best = NULL;
  for (Output_segment* seg : this->segment_list_)
    {
      // The headers should be readable but not writable, and not in a code segment on a target
      // that keeps code apart. With -N the one segment is writable and has to do.
      if (seg->type() == elfcpp::PT_LOAD
	  && (seg->flags() & elfcpp::PF_R) != 0
	  && (parameters->options().omagic()
	      || (seg->flags() & elfcpp::PF_W) == 0)
	  && (!target->isolate_execinstr()
	      || (seg->flags() & elfcpp::PF_X) == 0))
	{
	  if (best == NULL || this->segment_precedes(seg, best))
	    best = seg;
	}
    }
  if (best != NULL)
    return best;

  // With a PHDRS clause the script lists the segments, and none may be added behind its back.
  varn_assert(!this->script_has_phdrs());

  Output_segment* load_seg = this->make_output_segment(elfcpp::PT_LOAD,
						       elfcpp::PF_R);
  return load_seg;
}

// The address of the first section of non-loadable segment SEG, 0 for
// one without sections (whose addresses follow from its sections).
static uint64_t
segment_start_address(const Output_segment* seg)
{
  if (seg->output_section_count() == 0)
    return 0;
  const Output_section* os = seg->first_section();
  return os->is_address_valid() ? os->address() : 0;
}

// The order of the program headers and, for load segments, of their placement. Used by the stable
// sort in set_segment_offsets and to pick the segment for the headers. It has to be a strict
// order: for two segments that are alike it answers false both ways, and the sort leaves them in
// creation order.
bool
Layout::segment_precedes(const Output_segment* seg1,
			 const Output_segment* seg2)
{
  elfcpp::Elf_Word type1 = seg1->type();
  elfcpp::Elf_Word type2 = seg2->type();

  // The program header segment and the interpreter come first.
  if (type1 == elfcpp::PT_PHDR)
    {
      varn_assert(type2 != elfcpp::PT_PHDR);
      return true;
    }
  if (type2 == elfcpp::PT_PHDR)
    return false;
  if (type1 == elfcpp::PT_INTERP)
    {
      varn_assert(type2 != elfcpp::PT_INTERP);
      return true;
    }
  if (type2 == elfcpp::PT_INTERP)
    return false;

  // Loadable segments before all others.
  if (type1 == elfcpp::PT_LOAD && type2 != elfcpp::PT_LOAD)
    return true;
  if (type1 != elfcpp::PT_LOAD && type2 == elfcpp::PT_LOAD)
    return false;

  elfcpp::Elf_Word flags1 = seg1->flags();
  elfcpp::Elf_Word flags2 = seg2->flags();

  const bool script_phdrs = this->script_has_phdrs();

  // Neither segment is loadable in this block, since the mixed cases returned above.
  if (type1 != elfcpp::PT_LOAD)
    {
      // TLS and then relro come after every other kind.
      if (type1 != type2)
	{
	  if (type1 == elfcpp::PT_GNU_RELRO)
	    return false;
	  if (type2 == elfcpp::PT_GNU_RELRO)
	    return true;
	  if (type1 == elfcpp::PT_TLS)
	    return false;
	  if (type2 == elfcpp::PT_TLS)
	    return true;
	  // The other kinds go by type number: PT_DYNAMIC (2) comes before PT_NOTE (4), and the GNU
	  // types with their large numbers follow.
	  return type1 < type2;
	}
      if (flags1 != flags2)
	return flags1 < flags2;
      // Equal for the sort, so the segments stay in the order the script lists them.
      if (script_phdrs)
	return false;
      // A SECTIONS clause makes one segment per run of note sections:
      // by address, then in creation order.
      varn_assert(this->script_options_->saw_sections_clause());
      return segment_start_address(seg1) < segment_start_address(seg2);
    }

  // Segments with fixed addresses come first, by address.
  if (seg1->are_addresses_set())
    {
      if (!seg2->are_addresses_set())
	return true;

      unsigned int section_count1 = seg1->output_section_count();
      unsigned int section_count2 = seg2->output_section_count();
      // A segment without sections holds at most headers, and the headers start the file, so it
      // goes before those that have sections.
      if (section_count1 == 0 && section_count2 > 0)
	return true;
      if (section_count1 > 0 && section_count2 == 0)
	return false;

      uint64_t paddr1 = seg1->paddr();
      uint64_t paddr2 = seg2->paddr();
      // Equal load addresses decide nothing; the rules on contents and permissions below go on to
      // separate the two.
      if (paddr1 != paddr2)
	return paddr1 < paddr2;
    }
  else if (seg2->are_addresses_set())
    return false;

  // Large data after everything else.
  bool large1 = seg1->is_large_data_segment();
  bool large2 = seg2->is_large_data_segment();
  if (large1 != large2)
    return large2;

  // Read-only before writable.
  if ((flags1 & elfcpp::PF_W) != (flags2 & elfcpp::PF_W))
    return (flags1 & elfcpp::PF_W) == 0;

  // Writable data before bss.
  if ((flags1 & elfcpp::PF_W) != 0 && (flags2 & elfcpp::PF_W) != 0)
    {
      // The file bytes of the data come first, and the memory of the bss, which has none, can
      // follow the last of them.
      bool has_data1 = seg1->has_any_data_sections();
      bool has_data2 = seg2->has_any_data_sections();
      if (has_data1 != has_data2)
	return has_data1;
    }

  // Executable before non-executable.
  if ((flags1 & elfcpp::PF_X) != (flags2 & elfcpp::PF_X))
    return (flags1 & elfcpp::PF_X) != 0;

  // With the other permissions equal, a segment without PF_R comes before one that has it.
  if ((flags1 & elfcpp::PF_R) != (flags2 & elfcpp::PF_R))
    return (flags1 & elfcpp::PF_R) == 0;

  // Segments the rules cannot tell apart.
  varn_assert(script_phdrs
	      || this->script_options_->saw_sections_clause()
	      || parameters->options().any_section_start()
	      || this->unique_segment_for_sections_specified_);
  // The remaining ties come from scripts or from addresses and segments the user set; creation
  // order stands.
  return false;
}

// Records the user's wish for section SECN. layout follows the pointer S when the section arrives,
// so S must still exist then. The flag has to be set before, as the segment order depends on it
// too.
void
Layout::insert_section_segment_map(std::pair<const Object*, unsigned int> secn,
				   Unique_segment_info* s)
{
  varn_assert(this->unique_segment_for_sections_specified_);
  this->section_segment_map_[secn] = s;
}

// Appends to LIST without clearing it; what the caller had in there stays.
void
Layout::get_allocated_sections(Section_list* list) const
{
  for (Output_section* os : this->section_list_)
    if ((os->flags() & elfcpp::SHF_ALLOC) != 0)
      list->push_back(os);
}

void
Layout::get_executable_sections(Section_list* list) const
{
  // Both bits must be set: executable contents outside memory do not count.
  for (Output_section* os : this->section_list_)
    if ((os->flags() & (elfcpp::SHF_ALLOC | elfcpp::SHF_EXECINSTR))
	== (elfcpp::SHF_ALLOC | elfcpp::SHF_EXECINSTR))
      list->push_back(os);
}

// ---- The four size and byte-order instances.

#define VARN_LAYOUT_INSTANTIATE(SIZE, BIG)				\
  template bool								\
  Layout::include_section<SIZE, BIG>(					\
      Sized_relobj_file<SIZE, BIG>*, const char*,			\
      const elfcpp::Shdr<SIZE, BIG>&);					\
  template Output_section*						\
  Layout::layout<SIZE, BIG>(						\
      Sized_relobj_file<SIZE, BIG>*, unsigned int, const char*,		\
      const elfcpp::Shdr<SIZE, BIG>&, unsigned int, unsigned int,	\
      off_t*);								\
  template Output_section*						\
  Layout::layout_eh_frame<SIZE, BIG>(					\
      Sized_relobj_file<SIZE, BIG>*, const unsigned char*, off_t,	\
      const unsigned char*, off_t, unsigned int,			\
      const elfcpp::Shdr<SIZE, BIG>&, unsigned int, unsigned int,	\
      off_t*);								\
  template Output_section*						\
  Layout::layout_reloc<SIZE, BIG>(					\
      Sized_relobj_file<SIZE, BIG>*, unsigned int,			\
      const elfcpp::Shdr<SIZE, BIG>&, Output_section*,			\
      Relocatable_relocs*);						\
  template void								\
  Layout::layout_group<SIZE, BIG>(					\
      Symbol_table*, Sized_relobj_file<SIZE, BIG>*, unsigned int,	\
      const char*, const char*, const elfcpp::Shdr<SIZE, BIG>&,		\
      elfcpp::Elf_Word, std::vector<unsigned int>*);			\
  template void								\
  Layout::add_to_gdb_index<SIZE, BIG>(					\
      bool, Sized_relobj<SIZE, BIG>*, const unsigned char*, off_t,	\
      unsigned int, unsigned int, unsigned int);			\
  template Output_section*						\
  Layout::init_fixed_output_section<SIZE, BIG>(				\
      const char*, elfcpp::Shdr<SIZE, BIG>&);

// The member templates are defined in this file alone, so the instances that other files call have
// to be produced here.
VARN_LAYOUT_INSTANTIATE(32, false)
VARN_LAYOUT_INSTANTIATE(32, true)
VARN_LAYOUT_INSTANTIATE(64, false)
VARN_LAYOUT_INSTANTIATE(64, true)

#undef VARN_LAYOUT_INSTANTIATE

// ---- Finalisation.

off_t
Layout::finalize(const Input_objects* input_objects, Symbol_table* symtab,
		 Target* target, const Task* task)
{
  // Turns the attached sections into a finished layout and returns the size of the output file, or
  // 0 with layout_failed_ set when placement failed. The order is fixed by dependencies: sections
  // must be complete before addresses, addresses before symbol values, and the symbol table before
  // the section headers, which come last.
  const General_options& options(parameters->options());
  if (this->incremental_base() != NULL)
    check_update_arrays(this, input_objects, task);
  // Comes before the back end finishes its sections and before the dynamic sections are made, so
  // that the header is one of the sections to be placed.
  if (parameters->incremental())
    this->make_incremental_eh_frame_hdr();
  target->finalize_sections(this, input_objects, symtab);
  create_incremental_sections(this, symtab);
  // The counting puts names into the dynamic string pool as well, and create_dynamic_output sizes
  // the dynamic sections next.
  this->count_local_symbols(task, input_objects);
  this->link_stabs_sections();

  Output_segment* phdr_seg = this->create_dynamic_output(input_objects,
							symtab, target);

  // A script can give a section made without SHF_ALLOC allocated
  // contents after the sections were attached: it leaves the sections
  // outside memory.
  for (auto p = this->unattached_section_list_.begin();
       p != this->unattached_section_list_.end();)
    {
      Output_section* os = *p;
      if ((os->flags() & elfcpp::SHF_ALLOC) == 0)
	++p;
      else
	{
	  // The section leaves the list here and joins a segment instead; on both, it would be given
	  // two places in the file. erase returns the next element, so the loop does not step on.
	  p = this->unattached_section_list_.erase(p);
	  // Its address 0 was that of a section outside memory.
	  if (os->is_address_valid())
	    os->reset_address_and_file_offset();
	  this->attach_allocated_section_to_segment(target, os);
	}
    }

  Output_segment_headers* segment_headers = NULL;
  if (!options.relocatable())
    segment_headers = new Output_segment_headers(this->segment_list_);
  // The file header is the first entry of the special list. When no segment holds the headers,
  // set_segment_offsets places the list in order, and the file header must be at offset 0.
  Output_file_header* file_header
    = new Output_file_header(target, symtab, segment_headers);
  this->special_output_list_.push_back(file_header);
  if (segment_headers != NULL)
    this->special_output_list_.push_back(segment_headers);

  if (target->may_relax())
    this->prepare_for_relaxation();

  // Errors in placing the sections and segments (a script's, mostly)
  // leave a layout that cannot be finished: it stops at them.
  const int errors_before = parameters->errors()->error_count();
  // True once this layout has reported an error of its own; errors from before finalize do not
  // count. The answer stays in layout_failed_, where Layout_task_runner looks before it writes
  // anything.
  auto failed = [this, errors_before]()
  {
    this->layout_failed_ = (parameters->errors()->error_count()
			    > errors_before);
    return this->layout_failed_;
  };

  // Address passes, repeated while the back end relaxes.
  Output_segment* load_seg = NULL;
  unsigned int shndx;
  off_t off;
  int pass = 0;
  // A pass can set phdr_seg to NULL, so each one starts again from the segment that
  // create_dynamic_output returned.
  Output_segment* const initial_phdr_seg = phdr_seg;
  do
  {
  // Restores the state prepare_for_relaxation saved: the addresses and the data added in the
  // previous pass would otherwise pile up.
  if (pass > 0)
    this->clean_up_after_relaxation();
  phdr_seg = initial_phdr_seg;
  load_seg = NULL;
  const bool by_script = this->script_options_->saw_sections_clause();
  // A script assigns the addresses itself and tells which segment can hold the headers. Otherwise
  // the segment is just chosen here, and set_segment_offsets computes the addresses.
  if (by_script)
    load_seg = this->set_section_addresses_from_script(symtab, file_header,
						       segment_headers);
  else if (!options.relocatable())
    load_seg = this->find_first_load_seg(target);
  if (failed())
    return 0;
  // An output in another format has no ELF headers in its image, so no segment is asked to make
  // room for them.
  if (options.oformat_enum() != General_options::OBJECT_FORMAT_ELF)
    load_seg = NULL;
  // The headers start a file page and so must start a memory page. A text address inside a page
  // leaves no room for that, and the headers are kept out of memory together with the segment that
  // describes them.
  if (!by_script
      && !target->isolate_execinstr()
      && options.user_set_Ttext()
      && options.Ttext() % target->abi_pagesize() != 0)
    {
      load_seg = NULL;
      phdr_seg = NULL;
    }

  // Headers below an address fixed by --section-start.
  uint64_t header_gap = 0;
  if (load_seg != NULL
      && load_seg->are_addresses_set()
      && !this->script_options_->saw_sections_clause()
      && !options.relocatable())
    {
      file_header->finalize_data_size();
      segment_headers->finalize_data_size();
      uint64_t sizeof_headers = (file_header->data_size()
				 + segment_headers->data_size());
      const uint64_t abi_pagesize = target->abi_pagesize();
      // The segment is moved down by whole pages until the headers fit below the fixed address.
      // With that address at 0x10000, headers of 0x200 bytes and pages of 0x1000, 0xfe00 rounds
      // down to 0xf000. The segment starts 0x1000 lower, and the 0xe00 bytes between headers and
      // section become header_gap.
      uint64_t hdr_paddr = load_seg->paddr() - sizeof_headers;
      hdr_paddr &= ~(abi_pagesize - 1);
      uint64_t subtract = load_seg->paddr() - hdr_paddr;
      // The first test catches a subtraction that wrapped: an address of 0x100 with 0x200 bytes of
      // headers gives a huge value. The second does the same for the run address. In both cases
      // the headers stay out of memory.
      if (hdr_paddr > load_seg->paddr() || load_seg->vaddr() < subtract)
	load_seg = NULL;
      else
	{
	  load_seg->set_addresses(load_seg->vaddr() - subtract,
				  load_seg->paddr() - subtract);
	  header_gap = subtract - sizeof_headers;
	}
    }

  if (!options.relocatable())
    {
      varn_assert(segment_headers != NULL);
      // Each call puts its data in front of what the segment has, so the calls run backwards: the
      // gap, then the program headers, then the file header, which ends up at the very start. The
      // gap keeps the first section at its fixed address.
      if (header_gap != 0 && load_seg != NULL)
	{
	  Output_data_zero_fill* z = new Output_data_zero_fill(header_gap, 1);
	  load_seg->add_initial_output_data(z);
	  // Made anew on each relaxation pass: the pass's clean-up frees it.
	  this->new_output_section_data_from_script(z);
	}
      if (load_seg != NULL)
	load_seg->add_initial_output_data(segment_headers);
      if (phdr_seg != NULL)
	phdr_seg->add_initial_output_data(segment_headers);
      if (load_seg != NULL)
	load_seg->add_initial_output_data(file_header);
    }

  // Section index 0 is reserved by ELF, so the numbering starts at 1, and anew in each pass.
  shndx = 1;
  if (options.relocatable())
    off = this->set_relocatable_section_offsets(file_header, &shndx);
  else
    off = this->set_segment_offsets(target, load_seg, &shndx);
  if (failed())
    return 0;
  this->check_relaxation_pass(pass);
  ++pass;
  }
  // The back end sees a complete layout before it decides. When its changes need new addresses it
  // returns true and everything from the clean-up on is repeated; PASS is 1 at the first question.
  while (target->may_relax()
	 && target->relax(pass, input_objects, symtab, this, task));

  // A script or --defsym may have given it another definition since.
  if (this->ehdr_start_ != NULL
      && (this->ehdr_start_->source() != Symbol::IN_OUTPUT_SEGMENT
	  || this->ehdr_start_->output_segment() != this->ehdr_segment_))
    this->ehdr_start_ = NULL;
  else if (this->ehdr_start_ != NULL)
    {
      if (load_seg != NULL)
	this->ehdr_start_->set_output_segment(load_seg);
      else
	{
	  // The headers found no room below an address fixed by
	  // --section-start: nothing defines the symbol.
	  this->ehdr_start_->set_is_constant();
	  // A weak reference may stay undefined and reads as 0, so it is no error.
	  if (!this->ehdr_start_weak_)
	    varn_error(_("undefined reference to '%s'"), "__ehdr_start");
	}
    }
  else if (load_seg != NULL)
    symtab->define_in_output_segment("__ehdr_start", NULL,
				     Symbol_table::PREDEFINED, load_seg, 0, 0,
				     elfcpp::STT_NOTYPE, elfcpp::STB_GLOBAL,
				     elfcpp::STV_HIDDEN, 0,
				     Symbol::SEGMENT_START, true);

  off = update_first_free_offset(this, off);
  // Unattached sections follow the segments in the file. The sections whose contents depend on
  // later steps are passed over by this pass.
  off = this->set_section_offsets(off, BEFORE_INPUT_SECTIONS_PASS);
  shndx = this->set_section_indexes(shndx);
  // The section count goes in because a large one calls for an extended index table beside the
  // symbol table.
  this->create_symtab_sections(input_objects, symtab, shndx, &off);
  this->assign_local_dynsym_offsets(input_objects);
  this->script_options_->finalize_symbols(symtab, this);

  Output_section* shstrtab_section = this->create_shstrtab();
  // Repeated for the sections made since the first call: the symbol string table gets its place
  // now, and the new sections get their indexes. Sections that have both already are skipped.
  off = this->set_section_offsets(off, BEFORE_INPUT_SECTIONS_PASS);
  shndx = this->set_section_indexes(shndx);
  this->create_shdrs(shstrtab_section, &off);

  // Without sections written after the input sections, the rest is
  // placed now.
  if (!this->any_postprocessing_sections_)
    {
      // The string tables come after the other late sections, because those can still add names.
      off = this->set_section_offsets(off, POSTPROCESSING_SECTIONS_PASS);
      off = this->set_section_offsets(off,
				      STRTAB_AFTER_POSTPROCESSING_SECTIONS_PASS);
    }
  else if (parameters->incremental())
    {
      // The relocation tasks write the incremental relocation records
      // before the postprocessed sections get their places.
      off = this->set_section_offsets(off, INCREMENTAL_SECTIONS_PASS);
    }
  file_header->set_section_info(this->section_headers_, shstrtab_section);

  // Done before the size is returned, thus before an output file is opened or an old one
  // overwritten.
  this->check_output_fits(input_objects, off);
  this->output_file_size_ = off;
  return off;
}

// The name of the first output section of segment P, for messages.
static const char*
first_section_name(const Output_segment* p)
{
  return (p->output_section_count() > 0
	  ? p->first_section()->name() : "(headers)");
}

// Refuses a layout the output cannot hold before its file is opened: a
// section whose addresses run past the target's address space, or whose
// file offsets run past what the ELF class can express.  The input
// section that crosses the limit is named when there is one.
void
Layout::check_output_fits(const Input_objects* input_objects,
			  off_t file_size) const
{
  const int size = parameters->target().get_size();
  // LAST is the highest valid address or offset, not one past it, so that the full 64-bit range
  // can be expressed. The test compares LEN - 1 and never forms START + LEN, which could wrap: for
  // 32 bits, 0xfffff000 with 0x1000 bytes gives 0xfff <= 0xfff and fits, one byte more does not.
  const uint64_t last = size == 32 ? 0xffffffffULL : ~0ULL;
  // Whether [START, START + LEN) stays within the limit.
  auto fits = [last](uint64_t start, uint64_t len)
  { return len == 0 || (start <= last && len - 1 <= last - start); };

  for (const Output_section* os : this->section_list_)
    {
      // Sections written after the inputs may have no size yet; there is nothing to check for them
      // here.
      if (!os->is_data_size_valid())
	continue;
      const uint64_t len = os->data_size();
      // A section can break one limit and not the other. Bss takes memory but no file space, and
      // debug sections take file space but no memory.
      const bool in_memory = ((os->flags() & elfcpp::SHF_ALLOC) != 0
			      && os->is_address_valid());
      const bool in_file = (os->type() != elfcpp::SHT_NOBITS
			    && os->is_offset_valid());
      if ((!in_memory || fits(os->address(), len))
	  && (!in_file || fits(os->offset(), len)))
	continue;
      // The address is looked at first. The first letter of this text also selects the base below,
      // so the two strings must go on differing in it.
      const char* what = ((in_memory && !fits(os->address(), len))
			  ? "address space" : "file offsets");
      const uint64_t base = (what[0] == 'a'
			     ? os->address()
			     : static_cast<uint64_t>(os->offset()));
      for (Input_objects::Relobj_iterator p = input_objects->relobj_begin();
	   p != input_objects->relobj_end();
	   ++p)
	for (unsigned int i = 1; i < (*p)->shnum(); ++i)
	  {
	    if ((*p)->output_section(i) != os)
	      continue;
	    const uint64_t off = (*p)->output_section_offset(i);
	    // An offset of -1 marks a section whose pieces were merged or moved, which has no single
	    // place to report.
	    if (off == -1ULL)
	      continue;
	    // The first input that crosses the limit is blamed and the link ends here. The offset is
	    // tested against the room above BASE first, so that BASE + OFF cannot wrap in the second
	    // test.
	    if (off > last - std::min(base, last)
		|| !fits(base + off, (*p)->section_size(i)))
	      varn_fatal(_("%s: section %s: placed at %#llx with size %#llx, "
			   "it runs past the %d-bit %s of the output"),
			 (*p)->name().c_str(), (*p)->section_name(i).c_str(),
			 static_cast<unsigned long long>(base + off),
			 static_cast<unsigned long long>(
			   (*p)->section_size(i)),
			 size, what);
	  }
      // Reached when no single input crosses the limit, for instance when data made by the linker
      // do.
      varn_fatal(_("output section %s: placed at %#llx with size %#llx, it "
		   "runs past the %d-bit %s of the output"),
		 os->name(), static_cast<unsigned long long>(base),
		 static_cast<unsigned long long>(len), size, what);
    }
  // The section headers and symbol table add to the file as well, so the total is tested after the
  // single sections.
  if (size == 32 && static_cast<uint64_t>(file_size) > last)
    varn_fatal(_("output of %#llx bytes runs past the 32-bit file offsets "
		 "of the output"),
	       static_cast<unsigned long long>(file_size));

  // A load segment of sections without contents, or one loaded
  // elsewhere, may still lie past a 32-bit address space.
  const bool binary = (parameters->options().oformat_enum()
		       == General_options::OBJECT_FORMAT_BINARY);
  for (const Output_segment* p : this->segment_list_)
    {
      if (p->type() != elfcpp::PT_LOAD || !p->are_addresses_set())
	continue;
      const char* name = first_section_name(p);
      // The load address is checked along with the run address, since the two can differ and
      // either can go past the end.
      if (p->vaddr() > last || p->paddr() > last
	  || !fits(p->vaddr(), p->memsz()) || !fits(p->paddr(), p->memsz()))
	varn_fatal(_("load segment of output section %s: placed at %#llx, "
		     "loaded at %#llx, with size %#llx, it runs past the "
		     "%d-bit address space of the output"),
		   name, static_cast<unsigned long long>(p->vaddr()),
		   static_cast<unsigned long long>(p->paddr()),
		   static_cast<unsigned long long>(p->memsz()), size);
      // A binary output holds each segment at its load address.
      const uint64_t max_off = std::numeric_limits<off_t>::max();
      // write_binary uses the load address as file offset, so address plus size must be a valid
      // off_t. The subtraction is safe because the first test has already ruled out addresses
      // above MAX_OFF.
      if (binary && p->filesz() > 0
	  && (p->paddr() > max_off
	      || static_cast<uint64_t>(p->filesz()) > max_off - p->paddr()))
	varn_fatal(_("load segment of output section %s: loaded at %#llx "
		     "with %#llx bytes of contents, it runs past the file "
		     "offsets of a binary output"),
		   name, static_cast<unsigned long long>(p->paddr()),
		   static_cast<unsigned long long>(p->filesz()));
    }
}

// Ends the link when segment P ran past the top of the 64-bit address space while it was laid out.
// LOWEST is the address it was to start at or after; LOWEST_PAST_END says that the segment before
// it filled the space to the last byte.
void
Layout::check_segment_wraps(const Output_segment* p, uint64_t lowest,
			    bool lowest_past_end) const
{
  const int size = parameters->target().get_size();
  const uint64_t vaddr = p->vaddr();
  if (lowest_past_end || vaddr < lowest)
    {
      // Its start wrapped while it was moved up from LOWEST.
      varn_fatal(_("output section %s: placed after %#llx, it runs past "
		   "the %d-bit address space of the output"),
		 first_section_name(p),
		 static_cast<unsigned long long>(lowest_past_end
						 ? ~0ULL : lowest),
		 size);
    }

  // Whether LEN bytes at START + REL stay below 2^64.
  auto fits = [](uint64_t start, uint64_t rel, uint64_t len)
  {
    // REL is a distance from START. Each comparison is made by subtraction from the top, so that
    // no sum can wrap. A length of 0 always fits once the position does.
    return (rel <= ~0ULL - start
	    && (len == 0 || len - 1 <= ~0ULL - start - rel));
  };
  const uint64_t memsz = p->memsz();
  if (fits(vaddr, 0, memsz) && fits(p->paddr(), 0, memsz))
    return;
  // The first section that crosses the end, one with contents first.
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < ORDER_MAX; ++i)
      for (const Output_data* od : p->output_list(i))
	{
	  if (!od->is_section() || !od->is_address_valid())
	    continue;
	  // Unsigned subtraction gives the true distance from the segment's start even when the
	  // section's own address has wrapped round to a small number.
	  const uint64_t rel = od->address() - vaddr;
	  const uint64_t len = (od->is_data_size_valid()
				? od->data_size() : 0);
	  // In the first round empty sections are passed over, since a section with bytes is the
	  // better culprit; the second round accepts them.
	  if (fits(vaddr, rel, len) || (pass == 0 && len == 0))
	    continue;
	  const char* name = od->output_section()->name();
	  // The section starts inside the address space and just its end lies outside, so its address
	  // can be printed. Otherwise the sum does not fit, and the message shows the two parts.
	  if (rel <= ~0ULL - vaddr)
	    varn_fatal(_("output section %s: placed at %#llx with size "
			 "%#llx, it runs past the %d-bit address space of "
			 "the output"),
		       name, static_cast<unsigned long long>(vaddr + rel),
		       static_cast<unsigned long long>(len), size);
	  varn_fatal(_("output section %s: placed at %#llx + %#llx with size "
		       "%#llx, it runs past the %d-bit address space of the "
		       "output"),
		     name, static_cast<unsigned long long>(vaddr),
		     static_cast<unsigned long long>(rel),
		     static_cast<unsigned long long>(len), size);
	}
  // No section of the segment crosses the end by itself, for instance when the load address is
  // what runs past it; the segment as a whole is named.
  varn_fatal(_("load segment of output section %s: placed at %#llx, "
	       "loaded at %#llx, with size %#llx, it runs past the %d-bit "
	       "address space of the output"),
	     first_section_name(p), static_cast<unsigned long long>(vaddr),
	     static_cast<unsigned long long>(p->paddr()),
	     static_cast<unsigned long long>(memsz), size);
}

void
Layout::count_local_symbols(const Task* task,
			    const Input_objects* input_objects)
{
  // A rough size for the name pool, half the number of local symbols: many names repeat and some
  // are dropped. A wrong guess costs time, not correctness.
  size_t symcount = 0;
  for (Input_objects::Relobj_iterator p = input_objects->relobj_begin();
       p != input_objects->relobj_end();
       ++p)
    symcount += (*p)->local_symbol_count();
  symcount /= 2;
  this->sympool_.reserve(symcount);

  for (Input_objects::Relobj_iterator p = input_objects->relobj_begin();
       p != input_objects->relobj_end();
       ++p)
    {
      // Counting reads the object's file, which other tasks may want as well, so each object is
      // locked for its own turn.
      Task_lock_obj<Object> tlo(task, *p);
      (*p)->count_local_symbols(&this->sympool_, &this->dynpool_);
    }
}

// Lays out the symbol table and makes its sections. The entries come in the order ELF demands,
// locals before globals: the null symbol, the section symbols, the local symbols object by object,
// then the globals. OFF and the index advance together. SHNUM is the number of sections so far,
// and *POFF moves past the table.
void
Layout::create_symtab_sections(const Input_objects* input_objects,
			       Symbol_table* symtab, unsigned int shnum,
			       off_t* poff)
{
  int symsize;
  unsigned int align;
  if (parameters->target().get_size() == 32)
    {
      symsize = elfcpp::Elf_sizes<32>::sym_size;
      align = 4;
    }
  else if (parameters->target().get_size() == 64)
    {
      symsize = elfcpp::Elf_sizes<64>::sym_size;
      align = 8;
    }
  else
    varn_unreachable();

  // The entry for index 0 is the null symbol, so the first real one has index 1 and starts one
  // entry in, at offset 24 in a 64-bit output.
  off_t off = symsize;
  unsigned int local_symbol_index = 1;
  for (Output_section* os : this->section_list_)
    {
      // A section that no relocation or group refers to gets the index -1, which marks that it has
      // no symbol.
      if (os->needs_symtab_index())
	{
	  os->set_symtab_index(local_symbol_index);
	  ++local_symbol_index;
	  off += symsize;
	}
      else
	os->set_symtab_index(-1U);
    }

  for (Input_objects::Relobj_iterator p = input_objects->relobj_begin();
       p != input_objects->relobj_end();
       ++p)
    {
      // Each object numbers its locals from the index it is given and returns the next free one.
      // The difference times the entry size moves the offset.
      unsigned int index = (*p)->finalize_local_symbols(local_symbol_index,
							off, symtab);
      off += (index - local_symbol_index) * symsize;
      local_symbol_index = index;
    }

  // A copy is taken because symtab->finalize may raise the count of locals, while
  // local_symbol_index is still needed to find where the symbol table's own part begins.
  unsigned int local_symcount = local_symbol_index;
  varn_assert(static_cast<off_t>(local_symcount * symsize) == off);

  off_t dynoff = 0;
  size_t dyn_global_index = 0;
  size_t dyncount = 0;
  if (this->dynsym_section_ != NULL)
    {
      // The dynamic table starts with its null, section and local symbols, which are left aside
      // here: DYNOFF and DYNCOUNT describe the global part alone.
      dyn_global_index = this->dynsym_symbols_start_;
      off_t locsize = dyn_global_index * this->dynsym_section_->entsize();
      dynoff = this->dynsym_section_->offset() + locsize;
      off_t dynsize = this->dynsym_section_->data_size() - locsize;
      varn_assert(dynsize % symsize == 0);
      dyncount = dynsize / symsize;
    }

  off = symtab->finalize(off, dynoff, dyn_global_index, dyncount,
			 &this->sympool_, &local_symcount);

  // Returns this late because the symbols need their final values even when the table itself is
  // not written.
  if (parameters->options().strip_all())
    return;

  // Fixes the string offsets; the names must all be in the pool by now.
  this->sympool_.set_string_offsets();

  const char* symtab_name = this->namepool_.add(".symtab", false, NULL);
  Output_section* osymtab = this->make_output_section(symtab_name,
						      elfcpp::SHT_SYMTAB, 0,
						      ORDER_INVALID, false);
  this->symtab_section_ = osymtab;
  Output_section_data* pos = new Output_data_fixed_space(off, align,
							 "** symtab");
  osymtab->add_output_section_data(pos);

  // An ordinary symbol has 16 bits for its section index, and values from SHN_LORESERVE on have
  // special meanings. With that many sections the real indexes go into a parallel table of 4-byte
  // words, one for each symbol.
  if (shnum >= elfcpp::SHN_LORESERVE)
    {
      const char* shndx_name = this->namepool_.add(".symtab_shndx", false,
						   NULL);
      Output_section* osymtab_xindex
	= this->make_output_section(shndx_name, elfcpp::SHT_SYMTAB_SHNDX, 0,
				    ORDER_INVALID, false);
      size_t symcount = off / symsize;
      this->symtab_xindex_ = new Output_symtab_xindex(symcount);
      osymtab_xindex->add_output_section_data(this->symtab_xindex_);
      osymtab_xindex->set_link_section(osymtab);
      osymtab_xindex->set_addralign(4);
      osymtab_xindex->set_entsize(4);
      // The index table is filled while the symbols are written, so it has to be written itself
      // after them. Setting the postprocessing flag makes finalize leave its place to the late
      // passes.
      osymtab_xindex->set_after_input_sections();
      this->any_postprocessing_sections_ = true;
    }

  const char* strtab_name = this->namepool_.add(".strtab", false, NULL);
  Output_section* ostrtab = this->make_output_section(strtab_name,
						      elfcpp::SHT_STRTAB, 0,
						      ORDER_INVALID, false);
  ostrtab->add_output_section_data(new Output_data_strtab(&this->sympool_));

  // In an update the table may fit into a gap of the old file, so the offset returned can lie
  // before *POFF. A result of -1 says that no gap is large enough.
  off_t symtab_off = update_place_unloaded(this, off, align, *poff);
  if (symtab_off == -1)
    varn_fallback(_("out of patch space for symbol table; "
		    "relink with --incremental-full"));
  if (this->incremental_base() != NULL
      && is_debugging_enabled(DEBUG_INCREMENTAL))
    parameters->errors()->debug("create_symtab_sections: %08lx %08lx .symtab",
				static_cast<long>(symtab_off),
				static_cast<long>(off));
  // The symbol table writes its part after the entries of the objects and sections. With 64-bit
  // entries and 10 indexes used up, that part starts 240 bytes into the table.
  symtab->set_file_offset(symtab_off + local_symbol_index * symsize);
  osymtab->set_file_offset(symtab_off);
  osymtab->finalize_data_size();
  osymtab->set_link_section(ostrtab);
  // sh_info is the index of the first symbol that is not local. It uses the count as
  // symtab->finalize left it, which includes symbols that became local there.
  osymtab->set_info(local_symcount);
  osymtab->set_entsize(symsize);

  // *POFF moves forward only: a table placed in an earlier gap does not pull the end of the file
  // back.
  if (symtab_off + off > *poff)
    *poff = symtab_off + off;
}

Output_section*
Layout::create_shstrtab()
{
  const char* name = this->namepool_.add(".shstrtab", false, NULL);
  Output_section* os = this->make_output_section(name, elfcpp::SHT_STRTAB, 0,
						 ORDER_INVALID, false);
  // Its size is known only when every name is in the pool.
  os->set_after_input_sections();
  // The contents come straight from namepool_, which holds the section names; this section's own
  // name was added just above.
  os->add_output_section_data(new Output_data_strtab(&this->namepool_));
  return os;
}

void
Layout::create_shdrs(const Output_section* shstrtab_section, off_t* poff)
{
  // Makes the section header table, the last part of the fixed layout. It must come after the
  // other sections were made, since its size depends on their number, and the two section lists
  // give the order of the entries.
  Output_section_headers* oshdrs
    = new Output_section_headers(this, &this->segment_list_,
				 &this->section_list_,
				 &this->unattached_section_list_,
				 &this->namepool_, shstrtab_section);
  off_t off = update_place_unloaded(this, oshdrs->current_data_size(),
				    oshdrs->addralign(), *poff);
  if (off == -1)
    varn_fallback(_("out of patch space for section header table; "
		    "relink with --incremental-full"));
  // The address 0 stands for a table that is not loaded.
  oshdrs->set_address_and_file_offset(0, off);
  if (this->incremental_base() != NULL
      && is_debugging_enabled(DEBUG_INCREMENTAL))
    parameters->errors()->debug("create_shdrs: %08lx %08lx "
				"(section header table)",
				static_cast<long>(off),
				static_cast<long>(off + oshdrs->data_size()));
  off += oshdrs->data_size();
  if (off > *poff)
    *poff = off;
  // Kept apart from the special outputs because it is written last, by
  // write_sections_after_input_sections, when the late sections have their sizes. The destructor
  // frees it.
  this->section_headers_ = oshdrs;
}

// The name of what segment SEG holds in the memory from START to END:
// its first output section there, or its headers; where the segment
// only begins there, its first section above.
static const char*
segment_data_name(const Output_segment* seg, uint64_t start, uint64_t end)
{
  const Output_section* above = NULL;
  for (int i = 0; i < ORDER_MAX; ++i)
    for (const Output_data* od : seg->output_list(i))
      {
	if (!od->is_address_valid())
	  continue;
	const Output_section* os = od->output_section();
	// An empty section counts as one byte long, so that one lying in the range can still be named.
	if (od->address() < end
	    && start < (od->address()
			+ std::max<uint64_t>(od->current_data_size(), 1)))
	  {
	    if (od->is_section() && os != NULL)
	      return os->name();
	    // Data in the range that belong to no output section are the headers.
	    if (os == NULL)
	      return "the file and program headers";
	  }
	// Remembers the lowest section above the range, for a segment whose page begins before its
	// first section.
	if (od->is_section() && os != NULL && od->address() >= end
	    && (above == NULL || od->address() < above->address()))
	  above = os;
      }
  return above != NULL ? above->name() : "the file and program headers";
}

// Whether load segment ZERO maps zero pages (its memory past the pages
// of its file bytes, or all of it without file bytes) on a page where
// FILE has file bytes; the first such page in *PAGE. The later of the
// two mappings replaces that page.
static bool
zero_page_on_file_page(const Output_segment* zero, const Output_segment* file,
		       uint64_t pagesize, uint64_t* page)
{
  // Without file bytes on one side or memory beyond the file bytes on the other there can be no
  // such page.
  if (file->filesz() == 0 || zero->memsz() <= zero->filesz())
    return false;
  const uint64_t mask = ~(pagesize - 1);
  // The zero pages start at the first page boundary after the file bytes; the rest of the last
  // file page is cleared, not replaced. For ZERO at 0x2000 with 0x100 file bytes, 0x3000 of memory
  // and pages of 0x1000, they run from 0x3000 to 0x5000. A FILE segment with bytes at 0x4800
  // occupies page 0x4000, which lies in that range.
  const uint64_t zero_start =
    (zero->filesz() == 0
     ? zero->vaddr() & mask
     : (zero->vaddr() + zero->filesz() + pagesize - 1) & mask);
  const uint64_t zero_end =
    (zero->vaddr() + zero->memsz() + pagesize - 1) & mask;
  const uint64_t file_start = file->vaddr() & mask;
  const uint64_t file_end =
    (file->vaddr() + file->filesz() + pagesize - 1) & mask;
  *page = std::max(zero_start, file_start);
  // Both ranges consist of whole pages, so they meet exactly when the later start is before the
  // earlier end, and that start is the first page they share.
  return *page < std::min(zero_end, file_end);
}

// Loadable segments that take memory never share load addresses
// (checked unless --no-check-sections). With PAGE_CHECK (script
// layouts, pages of PAGESIZE), two of them never map one page with
// different permissions or, both from the file, different file bytes:
// the later mapping would replace the earlier one.
static void
check_load_segments(const std::vector<Output_segment*>& segments,
		    uint64_t pagesize, bool page_check)
{
  std::vector<const Output_segment*> loads;
  for (const Output_segment* p : segments)
    if (p->type() == elfcpp::PT_LOAD && p->memsz() != 0)
      loads.push_back(p);
  // In order of load address, so that for each pair below B starts at or after A and one
  // comparison tells whether they overlap.
  std::stable_sort(loads.begin(), loads.end(),
		   [](const Output_segment* a, const Output_segment* b)
		   { return a->paddr() < b->paddr(); });

  const bool check_sections = parameters->options().check_sections();
  for (size_t i = 0; i < loads.size(); ++i)
    for (size_t j = i + 1; j < loads.size(); ++j)
      {
	const Output_segment* a = loads[i];
	const Output_segment* b = loads[j];
	// Every pair is compared, not just neighbours: a long segment can reach over several that
	// follow it.
	if (check_sections && b->paddr() < a->paddr() + a->memsz())
	  {
	    unsigned long long lb1 = a->paddr();
	    unsigned long long le1 = lb1 + a->memsz();
	    unsigned long long lb2 = b->paddr();
	    unsigned long long le2 = lb2 + b->memsz();
	    varn_error(_("load segment overlap [0x%llx -> 0x%llx] and "
			 "[0x%llx -> 0x%llx]"),
		       lb1, le1, lb2, le2);
	  }
	if (!page_check || pagesize == 0)
	  continue;
	const uint64_t mask = ~(pagesize - 1);
	uint64_t start = std::max(a->vaddr() & mask, b->vaddr() & mask);
	const uint64_t end =
	  std::min((a->vaddr() + a->memsz() + pagesize - 1) & mask,
		   (b->vaddr() + b->memsz() + pagesize - 1) & mask);
	// The two ranges of whole pages do not meet, so the loader cannot map one over the other.
	if (start >= end)
	  continue;
	bool conflict = a->flags() != b->flags();
	// With equal distances between file offset and address, both mappings show the same file page
	// at the shared address, and the order of mapping makes no difference.
	if (!conflict
	    && a->offset() - a->vaddr() != b->offset() - b->vaddr())
	  {
	    // The file bytes of both reach the shared pages.
	    const uint64_t a_file_end = a->vaddr() + a->filesz();
	    const uint64_t b_file_end = b->vaddr() + b->filesz();
	    conflict = (a->filesz() != 0 && b->filesz() != 0
			&& a->vaddr() < end && start < a_file_end
			&& b->vaddr() < end && start < b_file_end);
	  }
	if (!conflict)
	  {
	    // Zero pages of one mapped over file bytes of the other, or
	    // the other way round: one of them reads wrong either way.
	    uint64_t page_a, page_b;
	    const bool zero_a = zero_page_on_file_page(a, b, pagesize,
							&page_a);
	    const bool zero_b = zero_page_on_file_page(b, a, pagesize,
							&page_b);
	    conflict = zero_a || zero_b;
	    // The error names the first page that goes wrong, which need not be the first shared one.
	    if (conflict)
	      start = (!zero_b ? page_a
		       : !zero_a ? page_b : std::min(page_a, page_b));
	  }
	if (!conflict)
	  continue;
	// Name what lies on the first shared page.
	const uint64_t page_end = start + pagesize;
	varn_error(_("%s and %s share the page at 0x%llx in load segments "
		     "with different permissions or contents"),
		   segment_data_name(a, start, page_end),
		   segment_data_name(b, start, page_end),
		   static_cast<unsigned long long>(start));
      }
}

// Whether P, a load segment of bss alone just laid out after load
// segment Q, starts on a page of PAGESIZE bytes that holds Q's file
// bytes, where the loader's zero pages for P would replace them, and can
// be part of Q instead: same permissions, above Q's memory, no alignment
// that Q's place in the file does not keep.
static bool
bss_segment_joins(Output_segment* q, Output_segment* p, uint64_t pagesize,
		  bool magic)
{
  // Each condition keeps the joined segment equivalent to the two separate ones. Equal distances
  // between load and run address matter because a segment has one such distance; segments the user
  // wanted alone stay alone.
  if (pagesize == 0 || p->filesz() != 0 || p->memsz() == 0
      || q->filesz() == 0 || p->flags() != q->flags()
      || p->is_large_data_segment() != q->is_large_data_segment()
      || p->is_unique_segment() || q->is_unique_segment()
      || p->paddr() - p->vaddr() != q->paddr() - q->vaddr()
      || p->vaddr() < q->vaddr() + q->memsz())
    return false;
  const uint64_t mask = ~(pagesize - 1);
  // P must begin on a page that still holds file bytes of Q. If Q has 0x234 file bytes at 0x1000
  // and pages are 0x1000 long, a P at 0x1240 qualifies, while at 0x2000 there is no conflict and P
  // stays separate.
  if ((p->vaddr() & mask)
      >= ((q->vaddr() + q->filesz() + pagesize - 1) & mask))
    return false;
  if (p->maximum_alignment()
      > std::max<uint64_t>(q->maximum_alignment(), magic ? 1 : pagesize))
    return false;
  // Asked last, after the cheap tests: a segment may have no file bytes and still hold something
  // other than bss.
  return p->holds_bss_alone();
}

// Gives addresses, file offsets and section indexes to the load segments in their sorted order,
// then settles the others from their sections. LOAD_SEG is the one that holds the headers, or NULL
// when they are not loaded. *PSHNDX advances past the sections numbered here. Returns the file
// offset after the last one.
off_t
Layout::set_segment_offsets(const Target* target, Output_segment* load_seg,
			    unsigned int* pshndx)
{
  const General_options& options(parameters->options());
  // A bss segment that joined another one in an earlier relaxation
  // pass is back in the restored state of that other one's lists: it
  // is laid out again as itself first.
  if (this->segment_states_ != NULL)
    for (const auto& state : *this->segment_states_)
      {
	Output_segment* seg = const_cast<Output_segment*>(state.first);
	if (std::find(this->segment_list_.begin(), this->segment_list_.end(),
		      seg) == this->segment_list_.end())
	  {
	    *seg = *state.second;
	    this->segment_list_.push_back(seg);
	  }
      }
  // The loop below places each segment after the one before it, so the sort decides the memory
  // map. It is stable because segments that segment_precedes cannot tell apart must keep their
  // order.
  std::stable_sort(this->segment_list_.begin(), this->segment_list_.end(),
		   [this](const Output_segment* a, const Output_segment* b)
		   { return this->segment_precedes(a, b); });

  // The headers start the file: their segment is the first one loaded
  // (a script can give them one that is not).
  if (load_seg != NULL && this->script_options_->saw_sections_clause())
    for (const Output_segment* p : this->segment_list_)
      if (p->type() == elfcpp::PT_LOAD)
	{
	  if (p != load_seg && load_seg->are_addresses_set()
	      && p->are_addresses_set())
	    varn_error(_("the segment with the file and program headers, "
			 "loaded at %#llx, is not the first loaded segment: "
			 "another one is loaded at %#llx"),
		       static_cast<unsigned long long>(load_seg->paddr()),
		       static_cast<unsigned long long>(p->paddr()));
	  break;
	}

  uint64_t start_addr;
  // The start of the first segment: the user's text address as given, 0 for an output that can be
  // loaded anywhere, or else the back end's default.
  if (options.user_set_Ttext())
    start_addr = options.Ttext();
  else if (options.output_is_position_independent())
    start_addr = 0;
  else
    {
      // The headers at file offset 0 begin the first segment: its
      // address must lie on a page boundary, also of a page size
      // larger than the back end's (rounding up keeps it off page 0).
      start_addr = align_address(target->default_text_segment_address(),
				 target->abi_pagesize());
    }
  uint64_t addr = start_addr;
  off_t off = 0;

  if (load_seg == NULL)
    for (Output_data* od : this->special_output_list_)
      {
	// No segment carries the headers, so they are placed here at the start of the file, with the
	// address 0 of something not in memory. The segments' offsets begin after them.
	off = align_address(off, od->addralign());
	od->set_address_and_file_offset(0, off);
	off += od->data_size();
      }

  unsigned int increase_relro = this->increase_relro_;
  // A script places its relro sections itself and allows for no extra bytes.
  if (this->script_options_->saw_sections_clause())
    increase_relro = 0;
  const bool magic = options.nmagic() || options.omagic();
  Output_segment* last_load = NULL;
  bool relro_padded = false;

  // A target that keeps code apart from its headers places the header
  // segment at file offset 0 after the code segments; those are given
  // their file offsets again at the end.
  Output_segment* const header_seg = load_seg;
  const bool isolate = target->isolate_execinstr() && header_seg != NULL;
  bool offsets_before_header = false;
  const unsigned int shndx_begin = *pshndx;

  // The previous segment ends at the top of the address space: nothing
  // placed after it fits.
  bool addr_past_end = false;
  // The bss segments that became part of the segment before them.
  std::vector<Output_segment*> joined;
  for (Output_segment* p : this->segment_list_)
    {
      if (p->type() != elfcpp::PT_LOAD)
	continue;
      // Segments of code were placed before this one. The headers must begin the file all the
      // same, so the offset starts over, and the code segments get new offsets after the loop.
      if (isolate && p == header_seg && off != 0)
	{
	  off = 0;
	  offsets_before_header = true;
	}
      load_seg = NULL;
      const uint64_t prev_end = addr;

      bool are_set;
      uint64_t orig_addr;
      const bool writable = (p->flags() & elfcpp::PF_W) != 0;
      // Where the segment starts, from the strongest claim to the weakest: an address already set,
      // then the options for text, read-only data, data and bss, and last the end of the previous
      // segment. In the first cases the address is taken as it is; in the last it may be moved for
      // alignment.
      if (p->are_addresses_set())
	{
	  // File offsets follow the run address; a load address only
	  // sets the segment's physical address.
	  are_set = true;
	  orig_addr = p->vaddr();
	}
      // Read-only data kept apart from code start on a page of their
      // own, -Ttext or not, also under -N.
      else if (options.user_set_Ttext()
	       && (options.omagic() || !writable)
	       && ((p->flags() & elfcpp::PF_X) != 0
		   || (!target->isolate_execinstr()
		       && !options.rosegment())))
	{
	  are_set = true;
	  orig_addr = addr;
	}
      else if (options.user_set_Trodata_segment()
	       && (p->flags() & (elfcpp::PF_W | elfcpp::PF_X)) == 0)
	{
	  are_set = true;
	  orig_addr = options.Trodata_segment();
	}
      else if (options.user_set_Tdata() && writable
	       && (!options.user_set_Tbss() || p->has_any_data_sections()))
	{
	  are_set = true;
	  orig_addr = options.Tdata();
	}
      else if (options.user_set_Tbss() && writable
	       && !p->has_any_data_sections())
	{
	  are_set = true;
	  orig_addr = options.Tbss();
	}
      else
	{
	  // No address was asked for. ADDR is where the previous segment ended, or the start address
	  // for the first one.
	  are_set = false;
	  orig_addr = addr;
	  // Data start a fixed distance after isolated code, on a page of
	  // their own.
	  if (isolate && last_load != NULL
	      && (last_load->flags() & elfcpp::PF_X) != 0
	      && (p->flags() & elfcpp::PF_X) == 0)
	    orig_addr = align_address(addr + target->rosegment_gap(),
				      target->abi_pagesize());
	}
      off_t orig_off = off;

      uint64_t abi_pagesize = target->abi_pagesize();
      uint64_t common_pagesize = target->common_pagesize();
      // With -n and -N a segment need not start on a page, so just the alignment of its sections
      // counts.
      if (!magic)
	p->set_minimum_p_align(abi_pagesize);

      uint64_t aligned_addr = 0;
      if (are_set)
	addr = orig_addr;
      else
	{
	  // An address inside a page is moved one page up but keeps its place in the page, so that the
	  // file needs no padding: the same file page is mapped at both addresses with different
	  // permissions. With ORIG_ADDR 0x401234, offset 0x1234, an alignment of 0x40 and pages of
	  // 0x1000, the aligned address is 0x401240, ADDR becomes 0x402240 and the offset 0x1240.
	  aligned_addr = align_address(orig_addr, p->maximum_alignment());
	  if (aligned_addr % abi_pagesize == 0)
	    addr = aligned_addr;
	  else
	    addr = aligned_addr + abi_pagesize;
	  off = orig_off + ((addr - orig_addr) & (abi_pagesize - 1));
	}

      // The file offset is congruent to the address modulo the
      // segment's alignment (and the page size unless -n or -N), so
      // that aligned offsets give aligned addresses.
      {
	uint64_t a = std::max<uint64_t>(p->maximum_alignment(), 1);
	if (!magic)
	  a = std::max(a, abi_pagesize);
	off_t old_off = off;
	// Takes the block of A bytes that OFF lies in and sets the address's remainder there, or in
	// the next block if that would go backwards. With A 0x1000 and an address ending in 0x240,
	// offset 0x1235 becomes 0x1240 and offset 0x1300 becomes 0x2240.
	off = (off & ~static_cast<off_t>(a - 1)) + (addr & (a - 1));
	if (off < old_off)
	  off += a;
      }

      // Kept for the second attempt below, which has to number the same sections again from the
      // same index.
      unsigned int shndx_hold = *pshndx;
      bool has_relro = false;
      uint64_t new_addr = p->set_section_addresses(target, this, false, addr,
						   &increase_relro,
						   &has_relro, &off, pshndx);

      // Starting inside a page can cost a page of memory at each end. When the two partial pages
      // would fit into one, the segment is laid out again from a page boundary. Fixed addresses
      // and relro segments are left alone, and so is an incremental link.
      if (!are_set && !has_relro && aligned_addr != addr
	  && !parameters->incremental())
	{
	  // The bytes in the first and last partial page. If the aligned address is 0x401f00, the
	  // segment 0x200 bytes long and the page 0x1000, it was placed at 0x402f00 and ends at
	  // 0x403100, so both values are 0x100. Together they fit in one page, and the second attempt
	  // starts at 0x402000.
	  uint64_t first_off = (common_pagesize
				- (aligned_addr & (common_pagesize - 1)));
	  uint64_t last_off = new_addr & (common_pagesize - 1);
	  if (first_off > 0 && last_off > 0
	      && ((aligned_addr & ~(common_pagesize - 1))
		  != (new_addr & ~(common_pagesize - 1)))
	      && first_off + last_off <= common_pagesize)
	    {
	      *pshndx = shndx_hold;
	      addr = align_address(aligned_addr, common_pagesize);
	      addr = align_address(addr, p->maximum_alignment());
	      if ((addr & (abi_pagesize - 1)) != 0)
		addr += abi_pagesize;
	      // The offset is worked out again from the saved value, since the first attempt has moved
	      // it.
	      off = orig_off + ((addr - orig_addr) & (abi_pagesize - 1));
	      off_t old_off = off;
	      off = ((off & ~static_cast<off_t>(abi_pagesize - 1))
		     + (addr & (abi_pagesize - 1)));
	      if (off < old_off)
		off += abi_pagesize;
	      // The first attempt may have changed the relro allowance as well, so it goes back to its
	      // starting value.
	      increase_relro = this->increase_relro_;
	      if (this->script_options_->saw_sections_clause())
		increase_relro = 0;
	      has_relro = false;
	      // The argument true, where the first attempt had false, lets the addresses assigned
	      // there be replaced.
	      new_addr = p->set_section_addresses(target, this, true, addr,
						  &increase_relro, &has_relro,
						  &off, pshndx);
	    }
	}

      // For a segment with a fixed address the limit is that address, for another one the end of
      // its predecessor.
      this->check_segment_wraps(p, are_set ? orig_addr : prev_end,
				!are_set && addr_past_end);

      // The loader would map zero pages for a bss segment over the file
      // bytes of the segment before it on a shared page: the bss
      // belongs to that segment, at the addresses it has now.
      if (last_load != NULL && !parameters->incremental()
	  && bss_segment_joins(last_load, p, abi_pagesize, magic))
	{
	  // The sections move over with their addresses. The offset goes back to where it was before
	  // this segment, since bss takes no file space, and P now names the segment that took them
	  // in, so the code below records that one.
	  last_load->take_sections_of(p);
	  off = orig_off;
	  joined.push_back(p);
	  p = last_load;
	}

      // An end of exactly 2^64 wraps to 0. That is still valid for this segment, but nothing can
      // follow it, which the next check_segment_wraps needs to know.
      addr_past_end = (p->memsz() > 0 && p->vaddr() + p->memsz() == 0);
      addr = new_addr;
      last_load = p;
      relro_padded = relro_padded || has_relro;
    }

  if (!joined.empty())
    {
      // Taken out after the loop, because erasing while the loop walks the list would invalidate
      // its position.
      for (Output_segment* seg : joined)
	this->segment_list_.erase(std::find(this->segment_list_.begin(),
					    this->segment_list_.end(), seg));
      // The program headers shrink in place.
      for (Output_data* od : this->special_output_list_)
	if (dynamic_cast<Output_segment_headers*>(od) != NULL
	    && od->is_address_valid() && od->is_offset_valid())
	  {
	    // The size was fixed when the headers were placed. Resetting and setting the same address
	    // and offset makes it be worked out again for fewer segments.
	    const uint64_t od_addr = od->address();
	    const off_t od_off = od->offset();
	    od->reset_address_and_file_offset();
	    od->set_address_and_file_offset(od_addr, od_off);
	  }
    }

  if (offsets_before_header)
    {
      // The code segments follow everything else in the file, at the
      // addresses they already have.
      unsigned int shndx = shndx_begin;
      // The addresses stay and just the file offsets change: each code segment goes to the next
      // offset whose place within the page matches its address.
      const uint64_t abi_pagesize = target->abi_pagesize();
      // Only code segments pad themselves; they do so anew.
      for (Output_data* od : this->relax_output_list_)
	delete od;
      // The objects were deleted in the loop above, so the list must not be used before it is
      // reset.
      this->reset_relax_output();
      for (Output_segment* p : this->segment_list_)
	{
	  // The code segments are the ones that sort before the header segment, so the walk stops
	  // there.
	  if (p == header_seg)
	    break;
	  if (p->type() != elfcpp::PT_LOAD)
	    continue;
	  const uint64_t old_addr = p->vaddr();
	  off_t old_off = off;
	  off = ((off & ~static_cast<off_t>(abi_pagesize - 1))
		 + (old_addr & (abi_pagesize - 1)));
	  if (off < old_off)
	    off += abi_pagesize;
	  bool has_relro = false;
	  unsigned int relro = 0;
	  // The indexes start again from the value on entry, so *PSHNDX keeps what the main loop left
	  // in it.
	  p->set_section_addresses(target, this, true, old_addr, &relro,
				   &has_relro, &off, &shndx);
	}
    }

  // Addresses the user fixed may put two segments on one page.
  const bool fixed = (this->script_options_->saw_sections_clause()
		      || options.user_set_Ttext()
		      || options.user_set_Tdata()
		      || options.user_set_Tbss()
		      || options.user_set_Trodata_segment()
		      || options.any_section_start());
  // With default placement the code above keeps segments off each other's pages, so the page check
  // runs just when the user chose addresses, and not under -n or -N, where sharing is intended.
  check_load_segments(this->segment_list_, target->abi_pagesize(),
		      fixed && !magic);

  // These segments take their addresses and offsets from sections that the load segments have
  // placed by now, so they cannot be done earlier.
  for (Output_segment* p : this->segment_list_)
    if (p->type() != elfcpp::PT_LOAD)
      p->set_offset(p->type() == elfcpp::PT_GNU_RELRO ? increase_relro : 0,
		    this->script_has_phdrs(), relro_padded);

  // Thread-local offsets count from the start of the TLS segment, which has its address now.
  if (this->tls_segment_ != NULL)
    this->tls_segment_->set_tls_offsets();

  return off;
}

// The placement for a relocatable link, which has no segments: the file header, then the allocated
// and the group sections in list order. The other sections are left to set_section_offsets and
// set_section_indexes, which finalize calls next. Returns the offset after the last section
// placed.
off_t
Layout::set_relocatable_section_offsets(Output_data* file_header,
					unsigned int* pshndx)
{
  file_header->set_address_and_file_offset(0, 0);
  off_t off = file_header->data_size();
  for (Output_section* os : this->section_list_)
    {
      if ((os->flags() & elfcpp::SHF_ALLOC) == 0
	  && os->type() != elfcpp::SHT_GROUP)
	continue;
      off = align_address(off, os->addralign());
      // Sections of a relocatable file start at address 0 unless a script gave them an address.
      if (!os->is_address_valid())
	os->set_address(0);
      os->set_file_offset(off);
      os->finalize_data_size();
      // A section without contents has an offset but takes no space, so the next one may get the
      // same offset.
      if (os->type() != elfcpp::SHT_NOBITS)
	off += os->data_size();
      os->set_out_shndx(*pshndx);
      ++*pshndx;
    }
  return off;
}

// Places the unattached sections that are due in PASS, from OFF on, and returns the highest end
// reached. The passes divide the sections by when their size becomes known: before the inputs are
// written, after postprocessing, and the string tables last. It may be called again for the same
// pass, as sections that have a place are skipped.
off_t
Layout::set_section_offsets(off_t off, Section_offset_pass pass)
{
  off_t maxoff = off;
  for (Output_section* os : this->unattached_section_list_)
    {
      // create_symtab_sections places the symbol table itself, once the number of symbols is
      // known.
      if (os == this->symtab_section_)
	continue;
      if (os->is_offset_valid() && os->is_data_size_valid())
	continue;

      if (pass == BEFORE_INPUT_SECTIONS_PASS)
	{
	  // Such a section is collected in memory first, since its final size follows from its
	  // contents, as with compression. The flag tells finalize to leave the late passes for after
	  // the inputs are written.
	  if (os->requires_postprocessing())
	    {
	      os->create_postprocessing_buffer();
	      this->any_postprocessing_sections_ = true;
	    }
	  if (os->after_input_sections())
	    continue;
	}
      else if (pass == POSTPROCESSING_SECTIONS_PASS)
	{
	  if (!os->after_input_sections()
	      || os->type() == elfcpp::SHT_STRTAB)
	    continue;
	}
      else if (pass == INCREMENTAL_SECTIONS_PASS)
	{
	  // Just the linker's own incremental tables, known by their range of section types.
	  if (!os->after_input_sections()
	      || os->type() < elfcpp::SHT_GNU_INCREMENTAL_INPUTS
	      || os->type() > elfcpp::SHT_GNU_INCREMENTAL_GOT_PLT)
	    continue;
	}
      else
	{
	  // What remains are the late string tables.
	  if (!os->after_input_sections()
	      || os->type() != elfcpp::SHT_STRTAB)
	    continue;
	}

      // In an update the section may go into a gap of the old file, so OFF can come back smaller
      // than it went in; MAXOFF keeps the true end.
      off = update_place_unloaded_section(this, os, off);
      if (this->incremental_base() != NULL
	  && is_debugging_enabled(DEBUG_INCREMENTAL))
	parameters->errors()->debug("set_section_offsets: %08lx %08lx %s",
				    static_cast<long>(off),
				    static_cast<long>(os->data_size()),
				    os->name());
      off += os->data_size();
      if (off > maxoff)
	maxoff = off;

      // In the last pass the section name table gets its size, and the pool behind it must not
      // grow after that.
      if (pass != STRTAB_AFTER_POSTPROCESSING_SECTIONS_PASS)
	this->namepool_.add(os->name(), false, NULL);
    }
  return maxoff;
}

// Numbers the unattached sections from SHNDX on and returns the next free index. Sections numbered
// before keep their index, so the call can be repeated after new sections were made.
unsigned int
Layout::set_section_indexes(unsigned int shndx)
{
  for (Output_section* os : this->unattached_section_list_)
    if (!os->has_out_shndx())
      {
	os->set_out_shndx(shndx);
	++shndx;
      }
  return shndx;
}

// ---- Writing.

void
Layout::write_output_sections(Output_file* of) const
{
  // The sections marked to come after the inputs are left to write_sections_after_input_sections,
  // as their contents are not ready yet.
  for (Output_section* os : this->section_list_)
    if (!os->after_input_sections())
      os->write(of);
}

void
Layout::write_data(const Symbol_table* symtab, Output_file* of) const
{
  // Section symbols have no object to write them, so the layout does. With strip_all there is no
  // symbol table section and the step is left out.
  if (!parameters->options().strip_all())
    {
      const Output_section* symtab_section = this->symtab_section_;
      for (const Output_section* os : this->section_list_)
	if (os->needs_symtab_index())
	  {
	    varn_assert(symtab_section != NULL);
	    unsigned int index = os->symtab_index();
	    // Index 0 is the null symbol and -1 means that create_symtab_sections gave the section
	    // none; either would write to a wrong place.
	    varn_assert(index > 0 && index != -1U);
	    // The same arithmetic by which create_symtab_sections handed out the indexes: entry INDEX
	    // starts INDEX entries into the table.
	    off_t off = (symtab_section->offset()
			 + index * symtab_section->entsize());
	    symtab->write_section_symbol(os, this->symtab_xindex_, of, off);
	  }
    }

  // The file header and the segment headers.
  for (Output_data* od : this->special_output_list_)
    od->write(of);
  // Data that the back end added while the addresses were settled.
  for (Output_data* od : this->relax_output_list_)
    od->write(of);
}

// The last stage of writing. It has to wait until the input sections are written, since the
// sections handled here are derived from them.
void
Layout::write_sections_after_input_sections(Output_file* of)
{
  // The sizes are known now, so the passes that finalize skipped are made up for, starting from
  // the size the file was opened with.
  if (this->any_postprocessing_sections_)
    {
      off_t off = this->set_section_offsets(this->output_file_size_,
					    POSTPROCESSING_SECTIONS_PASS);
      off = this->set_section_offsets(off,
				      STRTAB_AFTER_POSTPROCESSING_SECTIONS_PASS);
      if (off > this->output_file_size_)
	{
	  // The file was opened before these sections had a size and has to grow before they are
	  // written into it.
	  of->resize(off);
	  this->output_file_size_ = off;
	}
    }

  for (Output_section* os : this->section_list_)
    if (os->after_input_sections())
      os->write(of);

  // Written last because the offsets and sizes of the late sections have just been filled in.
  this->section_headers_->write(of);
}

void
Write_symbols_task::run(Workqueue*)
{
  // The extended index tables are NULL unless the output needs them, and are filled here as the
  // symbols are written. That is why they count as sections after the inputs.
  this->symtab_->write_globals(this->sympool_, this->dynpool_,
			       this->layout_->symtab_xindex(),
			       this->layout_->dynsym_xindex(), this->layout_,
			       this->of_);
}

// The step between reading the inputs and writing the output: finishes the layout, opens the
// output file and queues the tasks that fill it. It returns early, with no file opened, when the
// link has failed.
void
Layout_task_runner::run(Workqueue* workqueue, const Task* task)
{
  if (this->options_.detect_odr_violations())
    this->symtab_->detect_odr_violations(task,
					 this->options_.output_file_name());

  // A link that already failed writes nothing, so that no earlier file
  // of that name is lost, unless the output is wanted despite errors.
  if (!output_wanted())
    return;

  off_t file_size = this->layout_->finalize(this->input_objects_,
					    this->symtab_, this->target_,
					    task);
  // Nor does a link that failed while laying out.
  if (this->layout_->layout_failed() || !output_wanted())
    return;
  if (this->mapfile_ != NULL)
    {
      this->mapfile_->print_discarded_sections(this->input_objects_, task);
      this->layout_->print_to_mapfile(this->mapfile_);
    }
  // An update keeps unchanged objects as they are, so references that the previous link did not
  // have are checked against the base before the file is touched.
  if (this->layout_->incremental_base() != NULL)
    check_new_library_references(this->input_objects_, this->symtab_,
				 this->layout_->incremental_base());
  // Gives the old output, opened for change in place, or NULL when a new file has to be written.
  Output_file* of = update_output_file(this->layout_, this->symtab_,
				       file_size);
  if (of == NULL)
    {
      of = new Output_file(this->options_.output_file_name());
      // Another format is produced from a complete ELF image. That image is just an intermediate
      // here, and write_binary writes the file the user asked for.
      if (this->options_.oformat_enum() != General_options::OBJECT_FORMAT_ELF)
	of->set_is_temporary();
      of->open(file_size);
    }
  // From here on the file belongs to the queued tasks; Close_task_runner deletes it at the end.
  queue_final_tasks(this->options_, this->input_objects_, this->symtab_,
		    this->layout_, workqueue, of);
}

// The runner is the last user of the file and of the blocker that held it back, so it frees both.
Close_task_runner::~Close_task_runner()
{
  delete this->of_;
  delete this->output_sections_blocker_;
}

void
Close_task_runner::run(Workqueue*, const Task*)
{
  // The build ID can be a hash of the finished file, so it is written after everything else, but
  // before write_binary copies the contents.
  const_cast<Layout*>(this->layout_)->write_build_id(this->of_);
  if (this->options_->oformat_enum() != General_options::OBJECT_FORMAT_ELF)
    this->layout_->write_binary(this->of_);
  this->of_->close();
}

// Writes the loadable contents of the ELF image IN as a plain memory image. File offset 0 stands
// for load address 0, so each segment lies at its physical address and the gaps between segments
// stay unwritten.
void
Layout::write_binary(Output_file* in) const
{
  varn_assert(parameters->options().oformat_enum()
	      == General_options::OBJECT_FORMAT_BINARY);

  // Finalisation refused segments past the largest file offset.
  uint64_t max_load_address = 0;
  // The file ends with the highest segment that has contents. With segments of 0x200 bytes at
  // 0x1000 and 0x100 bytes at 0x3000 it is 0x3100 bytes long. Bss takes no part.
  for (const Output_segment* seg : this->segment_list_)
    if (seg->type() == elfcpp::PT_LOAD && seg->filesz() > 0)
      {
	uint64_t end = seg->paddr() + seg->filesz();
	varn_assert(end >= seg->paddr()
		    && end <= static_cast<uint64_t>(
			 std::numeric_limits<off_t>::max()));
	if (end > max_load_address)
	  max_load_address = end;
      }

  // Opened with its full size, because the segments are written by position and their list need
  // not be in order of load address.
  Output_file out(parameters->options().output_file_name());
  out.open(max_load_address);
  for (const Output_segment* seg : this->segment_list_)
    if (seg->type() == elfcpp::PT_LOAD && seg->filesz() > 0)
      {
	// The two sides use different positions: the offset in the ELF file for reading, the load
	// address for writing. Just the file size is copied, so bss at a segment's end is not written
	// out.
	const unsigned char* vin = in->get_input_view(seg->offset(),
						      seg->filesz());
	unsigned char* vout = out.get_output_view(seg->paddr(),
						  seg->filesz());
	memcpy(vout, vin, seg->filesz());
	out.write_output_view(seg->paddr(), seg->filesz(), vout);
	in->free_input_view(seg->offset(), seg->filesz(), vin);
      }
  out.close();
}

// __start_NAME and __stop_NAME for every output section named like an
// identifier, where something refers to them.

void
Layout::define_section_symbols(Symbol_table* symtab)
{
  // Such a name can be part of a C symbol: "my_table" gives __start_my_table and __stop_my_table,
  // while ".text", with its dot, gives nothing.
  for (Output_section* os : this->section_list_)
    {
      const char* name = os->name();
      if (!is_cident(name))
	continue;
      const std::string start_name = std::string("__start_") + name;
      const std::string stop_name = std::string("__stop_") + name;
      symtab->define_in_output_data(start_name.c_str(), NULL,
				    Symbol_table::PREDEFINED, os, 0, 0,
				    elfcpp::STT_NOTYPE, elfcpp::STB_GLOBAL,
				    elfcpp::STV_DEFAULT, 0, false, true);
      // The same call as above but for the flag before the last, which makes the value count from
      // the end of the section. Both symbols follow the section's final address and size.
      symtab->define_in_output_data(stop_name.c_str(), NULL,
				    Symbol_table::PREDEFINED, os, 0, 0,
				    elfcpp::STT_NOTYPE, elfcpp::STB_GLOBAL,
				    elfcpp::STV_DEFAULT, 0, true, true);
    }
}

// The relocations against "__ehdr_start" must see the symbol as what it
// will be, defined in the output, or one read through the GOT would get
// an entry for an undefined symbol.  Without a SECTIONS clause the
// headers are loaded unless the output is not ELF or -Ttext puts them
// off a page boundary; the segment is known only at finalisation, so the
// symbol stands in an empty segment of address 0 until then.

void
Layout::define_ehdr_start(Symbol_table* symtab)
{
  const General_options& options = parameters->options();
  const Target& target = parameters->target();
  // The cases in which the headers may not be in memory or a script defines the symbol itself. The
  // -Ttext test is the same as in finalize; if the two differed, the symbol could be promised here
  // and then have no segment.
  if (this->script_options_->saw_sections_clause()
      || options.relocatable()
      || options.oformat_enum() != General_options::OBJECT_FORMAT_ELF
      || (!target.isolate_execinstr()
	  && options.user_set_Ttext()
	  && options.Ttext() % target.abi_pagesize() != 0))
    return;
  // Defined just on demand: a symbol nobody refers to, or one an input defines itself, is left
  // alone.
  Symbol* ref = symtab->lookup("__ehdr_start");
  if (ref == NULL || !ref->is_undefined())
    return;
  // The definition replaces the reference's binding, so it is noted first. finalize needs it to
  // tell whether a missing header segment is an error.
  const bool weak = ref->binding() == elfcpp::STB_WEAK;
  Output_segment* seg = new Output_segment(elfcpp::PT_LOAD, elfcpp::PF_R);
  Symbol* sym = symtab->define_in_output_segment("__ehdr_start", NULL,
						 Symbol_table::PREDEFINED,
						 seg, 0, 0,
						 elfcpp::STT_NOTYPE,
						 elfcpp::STB_GLOBAL,
						 elfcpp::STV_HIDDEN, 0,
						 Symbol::SEGMENT_START, true);
  // Another definition took precedence, and nothing points to the new segment, so it can be freed.
  if (sym == NULL || sym->source() != Symbol::IN_OUTPUT_SEGMENT
      || sym->output_segment() != seg)
    {
      delete seg;
      return;
    }
  this->ehdr_start_ = sym;
  this->ehdr_segment_ = seg;
  this->ehdr_start_weak_ = weak;
}

void
Layout::print_stats() const
{
  this->namepool_.print_stats("section name pool");
  this->sympool_.print_stats("output symbol name pool");
  this->dynpool_.print_stats("dynamic name pool");

  for (Output_section* os : this->section_list_)
    os->print_merge_stats();
}

} // End namespace varn.
