// gdb-index.cc -- the .gdb_index section.

#include "gdb-index.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

// libiberty declares basename unless told the C library does.
#ifndef HAVE_DECL_BASENAME
#define HAVE_DECL_BASENAME 1
#endif
#include <libiberty/demangle.h>

#include "dwarf_reader.h"
#include "errors.h"
#include "mapfile.h"
#include "object.h"
#include "options.h"
#include "output.h"
#include "parameters.h"
#include "varn.h"

namespace varn
{

namespace
{

// Deeper DIE nesting than any real program is not walked.
const int max_die_depth = 256;

// What the index does with a DIE: names it (functions, variables,
// constants, enumerators, base types), names it and records it as a
// scope of further names (types and namespaces), or nothing.
enum Die_kind
{
  OTHER_DIE,
  NAMED_DIE,
  SCOPE_DIE
};

// Maps a tag to its treatment in both walkers. Neither walker descends into a NAMED_DIE or an
// OTHER_DIE, so variables local to a function, or DIEs under a tag not listed here, never reach
// the index. Moving a tag between the groups changes both what is named and what is walked.
Die_kind
die_kind(unsigned int tag)
{
  switch (tag)
    {
    case elfcpp::DW_TAG_subprogram:
    case elfcpp::DW_TAG_constant:
    case elfcpp::DW_TAG_variable:
    case elfcpp::DW_TAG_enumerator:
    case elfcpp::DW_TAG_base_type:
      return NAMED_DIE;
    case elfcpp::DW_TAG_typedef:
    case elfcpp::DW_TAG_union_type:
    case elfcpp::DW_TAG_class_type:
    case elfcpp::DW_TAG_interface_type:
    case elfcpp::DW_TAG_structure_type:
    case elfcpp::DW_TAG_namespace:
    case elfcpp::DW_TAG_enumeration_type:
    case elfcpp::DW_TAG_subrange_type:
      return SCOPE_DIE;
    default:
      return OTHER_DIE;
    }
}

// Whether RANGE of OBJECT's debug information covers output code: the
// code of a section that collection removed or folding merged into
// another (whose own range is listed) is not in the output.
bool
range_is_output(const Dwarf_range_list::Range& range, Relobj* object)
{
  // Section 0 means the range has no input section, so its addresses stand by themselves and the
  // range is kept. Both set_final_data_size and write_to_buffer filter with this test. They must
  // get the same answers, or the address area would not have the size reserved for it.
  return (range.shndx == 0
	  || (range.shndx < object->shnum()
	      && object->output_section(range.shndx) != NULL));
}

// Whether LANGUAGE (a DW_AT_language) is one of C++'s: its types and
// enumerators belong to the program, not to their unit.
bool
is_cplus(int64_t language)
{
  switch (language)
    {
    case elfcpp::DW_LANG_C_plus_plus:
    case elfcpp::DW_LANG_C_plus_plus_03:
    case elfcpp::DW_LANG_C_plus_plus_11:
    case elfcpp::DW_LANG_C_plus_plus_14:
      return true;
    default:
      return false;
    }
}

} // End anonymous namespace.

// The walker of one debug section for the index.

class Gdb_index_info_reader : public Dwarf_info_reader
{
 public:
  // The reader keeps its own is_type_unit_ because the base class's member of that name is
  // private. One reader serves one section, while gdb_index outlives it and gathers the results of
  // all sections.
  Gdb_index_info_reader(bool is_type_unit, Relobj* object,
			const unsigned char* symbols, off_t symbols_size,
			unsigned int shndx, unsigned int reloc_shndx,
			unsigned int reloc_type, Gdb_index* gdb_index)
    : Dwarf_info_reader(is_type_unit, object, symbols, symbols_size, shndx,
			reloc_shndx, reloc_type),
      gdb_index_(gdb_index), cu_index_(0), cu_language_(-1),
      is_type_unit_(is_type_unit), declarations_(), depth_(0)
  { }

  // These counters are static because each scanned section gets a reader of its own; print_stats
  // reports the totals after the readers are gone.
  static unsigned int dwarf_cu_count;
  static unsigned int dwarf_cu_nopubnames_count;
  static unsigned int dwarf_tu_count;
  static unsigned int dwarf_tu_nopubnames_count;

 protected:
  void
  visit_compilation_unit(off_t cu_offset, off_t cu_length, Dwarf_die* root)
  {
    // The unit is added before its top DIE is looked at, so that cu_index_ is valid for every
    // range and name recorded during the visit. With two units already listed, the third gets
    // index 2.
    ++dwarf_cu_count;
    this->gdb_index_->add_comp_unit(cu_offset, cu_length);
    this->cu_index_ = this->gdb_index_->comp_unit_count() - 1;
    this->visit_top_die(root);
  }

  void
  visit_type_unit(off_t tu_offset, off_t type_offset, uint64_t signature,
		  Dwarf_die* root)
  {
    // Type units count downwards from -1: the first gets -1, the second -2. That keeps them apart
    // from compilation units, which count up from 0, while both lists are still growing. The
    // writer passes these numbers through written_index and written_entry.
    ++dwarf_tu_count;
    this->gdb_index_->add_type_unit(tu_offset, type_offset, signature);
    this->cu_index_ = -static_cast<int>(this->gdb_index_->type_unit_count());
    this->visit_top_die(root);
  }

 private:
  // What a later DIE needs from a declaration it refers to, or from the scope around it: enough to
  // build the qualified name and the linkage without reading the earlier DIE again.
  struct Declaration_pair
  {
    Declaration_pair(off_t parent_offset, const std::string& name,
		     bool is_external)
      : parent_offset_(parent_offset), name_(name),
	is_external_(is_external)
    { }
    // The enclosing declaration; 0: none; -1: name_ is a full name.
    off_t parent_offset_;
    std::string name_;
    // DW_AT_external, which definitions take from their declaration.
    bool is_external_;
  };

  // Keyed by DIE offset, and valid for one unit only: visit_top_die clears it before each unit.
  typedef std::unordered_map<off_t, Declaration_pair> Declaration_map;

  void
  visit_top_die(Dwarf_die* die);

  // Visits the children of PARENT (stopping at the end-of-children
  // entry); FOR_DECLS records declarations only, with PARENT as context.
  void
  walk_children(Dwarf_die* parent, Dwarf_die* context, bool for_decls);

  void
  visit_children(Dwarf_die* parent, Dwarf_die* context)
  { this->walk_children(parent, context, false); }

  void
  visit_die(Dwarf_die* die, Dwarf_die* context);

  void
  visit_children_for_decls(Dwarf_die* parent)
  { this->walk_children(parent, parent, true); }

  void
  visit_die_for_decls(Dwarf_die* die, Dwarf_die* context);

  std::string
  guess_full_class_name(Dwarf_die* die);

  void
  add_declaration(Dwarf_die* die, Dwarf_die* context);

  void
  add_declaration_with_full_name(Dwarf_die* die, const std::string& name);

  // The name of DIE and its parent's offset, taken from its
  // specification or abstract origin when that was recorded.
  const char*
  name_and_parent(Dwarf_die* die, Dwarf_die* context, off_t* parent_offset,
		  std::string* storage);

  std::string
  get_qualified_name(Dwarf_die* die, Dwarf_die* context);

  // Whether DIE, or the declaration it completes, is external.
  bool
  is_external(Dwarf_die* die);

  // The attributes of DIE's name in the index (Gdb_index::add_symbol).
  unsigned int
  symbol_attributes(Dwarf_die* die);

  std::string
  get_context(off_t die_offset, int depth);

  void
  record_cu_ranges(Dwarf_die* die);

  bool
  read_pubnames_and_pubtypes(Dwarf_die* die);

  bool
  read_pubtable(Dwarf_pubnames_table* table, off_t offset);

  Gdb_index* gdb_index_;
  // The unit being visited: 0 or more for a compilation unit, negative for a type unit.
  int cu_index_;
  int64_t cu_language_;
  bool is_type_unit_;
  Declaration_map declarations_;
  // How many walk_children calls are active, whichever of the two walks they belong to.
  int depth_;
};

unsigned int Gdb_index_info_reader::dwarf_cu_count = 0;
unsigned int Gdb_index_info_reader::dwarf_cu_nopubnames_count = 0;
unsigned int Gdb_index_info_reader::dwarf_tu_count = 0;
unsigned int Gdb_index_info_reader::dwarf_tu_nopubnames_count = 0;

// Tries the cheap source of names first: when the pubnames and pubtypes tables supply them, the
// DIE tree is not walked. Address ranges do not come from those tables, so they are recorded for a
// compilation unit in either case.
void
Gdb_index_info_reader::visit_top_die(Dwarf_die* die)
{
  this->declarations_.clear();

  switch (die->tag())
    {
    case elfcpp::DW_TAG_compile_unit:
    case elfcpp::DW_TAG_type_unit:
      break;
    default:
      varn_warning(_("%s: top level DIE is not DW_TAG_compile_unit or "
		     "DW_TAG_type_unit"),
		   this->object()->name().c_str());
      // The unit has already been added to the index by the caller, so it stays listed, without
      // ranges or names. The same holds for the unsupported languages below.
      return;
    }

  // Must be set before any name is added from the DIEs, since symbol_attributes decides from it
  // whether types and enumerators are local to their unit.
  this->cu_language_ = die->int_attribute(elfcpp::DW_AT_language);
  switch (this->cu_language_)
    {
    case elfcpp::DW_LANG_Ada83:
    case elfcpp::DW_LANG_Fortran77:
    case elfcpp::DW_LANG_Fortran90:
    case elfcpp::DW_LANG_Java:
    case elfcpp::DW_LANG_Ada95:
    case elfcpp::DW_LANG_Fortran95:
      varn_warning(_("%s: --gdb-index currently supports only C and C++ "
		     "languages"),
		   this->object()->name().c_str());
      return;
    default:
      break;
    }

  if (die->tag() == elfcpp::DW_TAG_compile_unit)
    this->record_cu_ranges(die);

  if (!this->read_pubnames_and_pubtypes(die))
    {
      if (die->tag() == elfcpp::DW_TAG_compile_unit)
	++dwarf_cu_nopubnames_count;
      else
	++dwarf_tu_nopubnames_count;
      this->visit_children(die, NULL);
    }
}

void
Gdb_index_info_reader::walk_children(Dwarf_die* parent, Dwarf_die* context,
				     bool for_decls)
{
  // Bounds the recursion through visit_die and visit_die_for_decls, so deeply nested input cannot
  // exhaust the stack. Children below the limit are left out. The return comes before the
  // increment, which keeps depth_ balanced.
  if (this->depth_ >= max_die_depth)
    return;
  ++this->depth_;
  off_t next_offset = 0;
  for (off_t die_offset = parent->child_offset();
       die_offset != 0;
       die_offset = next_offset)
    {
      Dwarf_die die(this, die_offset, parent);
      // A tag of 0 is the entry that closes a list of children, or a DIE whose abbreviation was
      // not found; neither has a usable sibling.
      if (die.tag() == 0)
	break;
      // In the declarations walk the direct parent is always the context. In the full walk the
      // caller chooses it: visit_top_die passes NULL, so that the unit's own DIE never becomes
      // part of a name.
      if (for_decls)
	this->visit_die_for_decls(&die, parent);
      else
	this->visit_die(&die, context);
      next_offset = die.sibling_offset();
      // Offsets must strictly increase. A sibling of 0 ends the list, and a corrupt one pointing
      // backwards stops the walk instead of looping forever.
      if (next_offset <= die_offset)
	break;
    }
  --this->depth_;
}

void
Gdb_index_info_reader::visit_die(Dwarf_die* die, Dwarf_die* context)
{
  switch (die_kind(die->tag()))
    {
    case NAMED_DIE:
      // A declaration gives no index entry of its own; it is only remembered, so that a definition
      // naming it through DW_AT_specification can take its name and scope.
      if (die->is_declaration())
	this->add_declaration(die, context);
      else
	{
	  std::string name = this->get_qualified_name(die, context);
	  if (!name.empty())
	    this->gdb_index_->add_symbol(this->cu_index_, name.c_str(),
					 this->symbol_attributes(die));
	}
      break;
    case SCOPE_DIE:
      {
	// A class at the top of the unit has no enclosing DIE to qualify its name, so the mangled
	// names of its member functions are asked for the full one. It stays empty when they do not
	// tell, and the DIE's own name is used.
	std::string full_name;
	if ((die->tag() == elfcpp::DW_TAG_class_type
	     || die->tag() == elfcpp::DW_TAG_structure_type
	     || die->tag() == elfcpp::DW_TAG_union_type)
	    && context == NULL)
	  full_name = this->guess_full_class_name(die);
	// The scope has to be recorded before its children are visited below, because they find their
	// qualifier by looking up its offset.
	if (!full_name.empty())
	  this->add_declaration_with_full_name(die, full_name);
	else
	  this->add_declaration(die, context);
	if (die->tag() == elfcpp::DW_TAG_namespace || !die->is_declaration())
	  {
	    std::string name = (full_name.empty()
				? this->get_qualified_name(die, context)
				: full_name);
	    if (!name.empty())
	      this->gdb_index_->add_symbol(this->cu_index_, name.c_str(),
					   this->symbol_attributes(die));
	  }
	// Names inside a namespace or an enumeration are indexed themselves, with this DIE as their
	// context. The members of other scopes are not; only their declarations are collected, for
	// definitions that appear later in the unit.
	if (die->tag() == elfcpp::DW_TAG_namespace
	    || die->tag() == elfcpp::DW_TAG_enumeration_type)
	  this->visit_children(die, die);
	else
	  this->visit_children_for_decls(die);
      }
      break;
    default:
      break;
    }
}

// Records declarations and adds nothing to the index. It goes down into every scope, even one that
// is not itself a declaration, since member declarations may sit deeper.
void
Gdb_index_info_reader::visit_die_for_decls(Dwarf_die* die,
					   Dwarf_die* context)
{
  switch (die_kind(die->tag()))
    {
    case NAMED_DIE:
      if (die->is_declaration())
	this->add_declaration(die, context);
      break;
    case SCOPE_DIE:
      if (die->is_declaration())
	this->add_declaration(die, context);
      this->visit_children_for_decls(die);
      break;
    default:
      break;
    }
}

namespace
{

// The class of the member function whose mangled name is LINKAGE_NAME
// ("ns::C" for ns::C::f()), or "".
std::string
class_name_of(const char* linkage_name)
{
  // The component tree lives in this block, so it must not be freed until the name has been
  // printed. Starting from NULL keeps the free on the failure path harmless.
  void* storage = NULL;
  demangle_component* tree = cplus_demangle_v3_components(linkage_name,
							  DMGL_NO_OPTS,
							  &storage);
  if (tree == NULL)
    {
      free(storage);
      return "";
    }

  // Qualifiers, then the typed name or template around the name.
  demangle_component* comp = tree;
  for (;;)
    {
      switch (comp->type)
	{
	case DEMANGLE_COMPONENT_RESTRICT:
	case DEMANGLE_COMPONENT_VOLATILE:
	case DEMANGLE_COMPONENT_CONST:
	case DEMANGLE_COMPONENT_RESTRICT_THIS:
	case DEMANGLE_COMPONENT_VOLATILE_THIS:
	case DEMANGLE_COMPONENT_CONST_THIS:
	case DEMANGLE_COMPONENT_VENDOR_TYPE_QUAL:
	  comp = comp->u.s_binary.left;
	  continue;
	default:
	  break;
	}
      break;
    }
  if (comp != NULL
      && (comp->type == DEMANGLE_COMPONENT_TYPED_NAME
	  || comp->type == DEMANGLE_COMPONENT_TEMPLATE))
    comp = comp->u.s_binary.left;

  // Follows the right-hand side down to the innermost name, with prev on the node that qualifies
  // it. For "ns::C::f" that leaves last on "f" and prev on the node joining "ns::C" with "f". A
  // plain "f" has no such node, prev stays NULL and the result is empty.
  demangle_component* prev = NULL;
  demangle_component* last = comp;
  while (last != NULL
	 && (last->type == DEMANGLE_COMPONENT_QUAL_NAME
	     || last->type == DEMANGLE_COMPONENT_LOCAL_NAME))
    {
      prev = last;
      last = last->u.s_binary.right;
    }

  std::string ret;
  if (prev != NULL && last != NULL
      && (last->type == DEMANGLE_COMPONENT_NAME
	  || last->type == DEMANGLE_COMPONENT_TEMPLATE
	  || last->type == DEMANGLE_COMPONENT_CTOR
	  || last->type == DEMANGLE_COMPONENT_DTOR
	  || last->type == DEMANGLE_COMPONENT_OPERATOR)
      && prev->u.s_binary.left != NULL)
    {
      // Drop the last component: the qualifying node becomes its scope.
      *prev = *prev->u.s_binary.left;
      // The overwrite above went into the tree itself, so printing from comp now shows the scope
      // alone: "ns::C::f" prints as "ns::C". The text is a separate malloc block, freed apart from
      // the tree.
      size_t allocated;
      char* text = cplus_demangle_print(DMGL_NO_OPTS, comp, 30, &allocated);
      if (text != NULL)
	{
	  ret = text;
	  free(text);
	}
    }
  free(storage);
  return ret;
}

} // End anonymous namespace.

// Looks through the direct children for the first member function whose linkage name yields a
// class, and stops there. Functions without a linkage name, or with one that cannot be taken
// apart, are passed over.
std::string
Gdb_index_info_reader::guess_full_class_name(Dwarf_die* die)
{
  // Reading the children ahead moves the relocation cursor past them.
  uint64_t checkpoint = this->get_reloc_checkpoint();
  std::string full_name;
  off_t next_offset = 0;
  for (off_t child_offset = die->child_offset();
       child_offset != 0;
       child_offset = next_offset)
    {
      Dwarf_die child(this, child_offset, die);
      if (child.tag() == 0)
	break;
      if (child.tag() == elfcpp::DW_TAG_subprogram)
	{
	  const char* linkage_name = child.linkage_name();
	  if (linkage_name != NULL)
	    {
	      full_name = class_name_of(linkage_name);
	      if (!full_name.empty())
		break;
	    }
	}
      next_offset = child.sibling_offset();
      if (next_offset <= child_offset)
	break;
    }
  // Every way out of the loop comes through here. Without the reset, the forward-only cursor would
  // stay beyond these children, and the walk that visits them next would miss their relocations.
  this->reset_relocs(checkpoint);
  return full_name;
}

const char*
Gdb_index_info_reader::name_and_parent(Dwarf_die* die, Dwarf_die* context,
				       off_t* parent_offset,
				       std::string* storage)
{
  // By default the DIE's own name and context apply. They are replaced together when the DIE
  // refers to a recorded declaration, since an out-of-class definition stands outside the scope it
  // belongs to. The returned pointer may point into *storage, so the caller must keep that string
  // alive and unchanged while using the name.
  const char* name = die->name();
  *parent_offset = context != NULL ? context->offset() : 0;
  off_t spec = die->specification();
  if (spec == 0)
    spec = die->abstract_origin();
  if (spec > 0)
    {
      // Only declarations visited earlier in the same unit are found. A reference to any other DIE
      // leaves the name and parent as they were.
      Declaration_map::const_iterator it = this->declarations_.find(spec);
      if (it != this->declarations_.end())
	{
	  *parent_offset = it->second.parent_offset_;
	  *storage = it->second.name_;
	  name = storage->c_str();
	}
    }
  return name;
}

void
Gdb_index_info_reader::add_declaration(Dwarf_die* die, Dwarf_die* context)
{
  off_t parent_offset;
  std::string storage;
  const char* name = this->name_and_parent(die, context, &parent_offset,
					   &storage);
  // An unnamed scope still needs some text, because names inside it are built from this entry. The
  // placeholder goes only into declarations_; get_qualified_name returns an empty string for an
  // unnamed DIE other than a namespace, which keeps it out of the index.
  if (name == NULL)
    {
      if (die->tag() == elfcpp::DW_TAG_namespace)
	name = "(anonymous namespace)";
      else if (die->tag() == elfcpp::DW_TAG_union_type)
	name = "(anonymous union)";
      else
	name = "(unknown)";
    }
  this->declarations_.insert(
      std::make_pair(die->offset(),
		     Declaration_pair(parent_offset, name,
				      this->is_external(die))));
}

void
Gdb_index_info_reader::add_declaration_with_full_name(Dwarf_die* die,
						      const std::string& name)
{
  // The parent of -1 stops get_context and get_qualified_name from putting a scope in front, as
  // both add one only for offsets above 0.
  this->declarations_.insert(
      std::make_pair(die->offset(), Declaration_pair(-1, name, false)));
}

// Gives the name as stored in the index, or an empty string for a DIE that should not be added. A
// variable "v" whose context is a top-level namespace "ns" becomes "ns::v"; with a parent of 0 or
// -1 the name is returned as it is.
std::string
Gdb_index_info_reader::get_qualified_name(Dwarf_die* die, Dwarf_die* context)
{
  off_t parent_offset;
  std::string storage;
  const char* name = this->name_and_parent(die, context, &parent_offset,
					   &storage);
  if (name == NULL && die->tag() == elfcpp::DW_TAG_namespace)
    name = "(anonymous namespace)";
  if (name == NULL)
    return "";

  // An enumerator belongs to the scope around its enumeration.
  if (die->tag() == elfcpp::DW_TAG_enumerator && parent_offset > 0)
    {
      // Steps over the enumeration: for an enumerator "A" of enumeration "E" in namespace "ns",
      // the parent moves from E's offset to that of ns, giving "ns::A" and not "ns::E::A".
      Declaration_map::const_iterator it
	= this->declarations_.find(parent_offset);
      if (it != this->declarations_.end())
	parent_offset = it->second.parent_offset_;
    }

  if (parent_offset > 0)
    return this->get_context(parent_offset, 0) + "::" + name;
  return name;
}

bool
Gdb_index_info_reader::is_external(Dwarf_die* die)
{
  if (die->flag_attribute(elfcpp::DW_AT_external))
    return true;
  off_t spec = die->specification();
  if (spec == 0)
    spec = die->abstract_origin();
  if (spec <= 0)
    return false;
  Declaration_map::const_iterator it = this->declarations_.find(spec);
  return it != this->declarations_.end() && it->second.is_external_;
}

// The second argument of Gdb_index::symbol_attributes tells that the name is local to its unit.
// Functions and variables take it from their linkage, types and enumerators from the unit's
// language: the same structure is local in a C unit and global in a C++ one.
unsigned int
Gdb_index_info_reader::symbol_attributes(Dwarf_die* die)
{
  const bool cplus = is_cplus(this->cu_language_);
  switch (die->tag())
    {
    case elfcpp::DW_TAG_subprogram:
      return Gdb_index::symbol_attributes(Gdb_index::KIND_FUNCTION,
					  !this->is_external(die));
    case elfcpp::DW_TAG_variable:
    case elfcpp::DW_TAG_constant:
      return Gdb_index::symbol_attributes(Gdb_index::KIND_VARIABLE,
					  !this->is_external(die));
    case elfcpp::DW_TAG_enumerator:
      return Gdb_index::symbol_attributes(Gdb_index::KIND_VARIABLE, !cplus);
    case elfcpp::DW_TAG_namespace:
      return Gdb_index::symbol_attributes(Gdb_index::KIND_TYPE, false);
    case elfcpp::DW_TAG_class_type:
    case elfcpp::DW_TAG_structure_type:
    case elfcpp::DW_TAG_union_type:
    case elfcpp::DW_TAG_enumeration_type:
    case elfcpp::DW_TAG_interface_type:
      return Gdb_index::symbol_attributes(Gdb_index::KIND_TYPE, !cplus);
    default:
      // Base types, typedefs and subranges stay in their unit.
      return Gdb_index::symbol_attributes(Gdb_index::KIND_TYPE, true);
    }
}

// Builds the qualified name of a recorded scope from the outside in. With "a" at the top and "b"
// inside it, the call for b first gets "a", then appends "::" and "b". An unrecorded offset gives
// an empty string, and so does a chain longer than max_die_depth, which bounds the recursion.
std::string
Gdb_index_info_reader::get_context(off_t die_offset, int depth)
{
  Declaration_map::const_iterator it = this->declarations_.find(die_offset);
  if (it == this->declarations_.end() || depth > max_die_depth)
    return "";
  std::string context;
  off_t parent_offset = it->second.parent_offset_;
  if (parent_offset > 0)
    {
      context = this->get_context(parent_offset, depth + 1);
      context.append("::");
    }
  context.append(it->second.name_);
  return context;
}

void
Gdb_index_info_reader::record_cu_ranges(Dwarf_die* die)
{
  unsigned int shndx = 0;
  // DW_AT_ranges is preferred, and -1 means it is absent. When it is present but its list cannot
  // be read, the unit gets no ranges; low_pc and high_pc are not tried instead.
  off_t ranges_offset = die->ref_attribute(elfcpp::DW_AT_ranges, &shndx);
  if (ranges_offset != -1)
    {
      Dwarf_range_list* ranges = this->read_range_list(shndx, ranges_offset);
      if (ranges != NULL)
	this->gdb_index_->add_address_range_list(this->object(),
						 this->cu_index_, ranges);
      return;
    }

  unsigned int shndx2 = 0;
  off_t low_pc = die->address_attribute(elfcpp::DW_AT_low_pc, &shndx);
  // The result is -1 when DW_AT_high_pc does not hold an address. It is then read as a length: a
  // low_pc of 0x1000 and a value of 0x40 give an end of 0x1040, in the section of low_pc.
  off_t high_pc = die->address_attribute(elfcpp::DW_AT_high_pc, &shndx2);
  if (high_pc == -1)
    {
      // An offset from low_pc; addresses wrap.
      high_pc = dwarf_add_offsets(
	  static_cast<off_t>(die->uint_attribute(elfcpp::DW_AT_high_pc)),
	  low_pc);
      shndx2 = shndx;
    }
  // A low_pc of 0 is normal in a relocatable object, where it is an offset into the section, so
  // only a pair that is 0 on both sides counts as no range.
  if ((low_pc != 0 || high_pc != 0) && low_pc != -1)
    {
      if (shndx != shndx2)
	{
	  varn_warning(_("%s: DWARF info may be corrupt; low_pc and high_pc "
			 "are in different sections"),
		       this->object()->name().c_str());
	  return;
	}
      if (shndx == 0
	  || (shndx < this->object()->output_sections().size()
	      && this->object()->output_sections()[shndx] != NULL))
	{
	  // The index takes ownership of the list and deletes it in its destructor, as it does with
	  // lists from read_range_list.
	  Dwarf_range_list* ranges = new Dwarf_range_list();
	  ranges->add(shndx, low_pc, high_pc);
	  this->gdb_index_->add_address_range_list(this->object(),
						   this->cu_index_, ranges);
	}
    }
}

bool
Gdb_index_info_reader::read_pubtable(Dwarf_pubnames_table* table,
				     off_t offset)
{
  if (table == NULL || offset == -1)
    return false;
  // Positions the table on the set at offset; the next_name calls below then run to the end of
  // that set only.
  if (!table->read_header(offset))
    return false;
  for (const char* name = table->next_name();
       name != NULL;
       name = table->next_name())
    this->gdb_index_->add_symbol(this->cu_index_, name);
  // A set without names still counts as read. False is kept for a missing table, a unit that has
  // no set, or an unreadable header.
  return true;
}

bool
Gdb_index_info_reader::read_pubnames_and_pubtypes(Dwarf_die* die)
{
  unsigned int shndx;
  // Together with the object, the line table offset identifies a compilation unit and the type
  // units that go with it.
  off_t stmt_list = die->ref_attribute(elfcpp::DW_AT_stmt_list, &shndx);
  // The attribute may be a reference or a plain flag depending on the producer, so it is asked for
  // in both ways and either one is enough.
  off_t pubnames_ref = die->ref_attribute(elfcpp::DW_AT_GNU_pubnames,
					  &shndx);
  uint64_t pubnames_flag = die->uint_attribute(elfcpp::DW_AT_GNU_pubnames);
  if (pubnames_ref == -1 && pubnames_flag == 0)
    {
      // A type unit's names came with its compilation unit's tables.
      if (this->is_type_unit_)
	return this->gdb_index_->pubnames_read(this->object(), stmt_list);
      return false;
    }

  // The names for this line table are already in the index under the unit that read them first, so
  // the DIEs need no walk.
  if (this->gdb_index_->pubnames_read(this->object(), stmt_list))
    return true;
  this->gdb_index_->set_pubnames_read(this->object(), stmt_list);

  // Both tables are read before the results are combined. Joining the two calls directly with ||
  // would skip the types whenever the names were found.
  bool names = this->read_pubtable(
      this->gdb_index_->pubnames_table(),
      this->gdb_index_->find_pubname_offset(this->cu_offset()));
  bool types = this->read_pubtable(
      this->gdb_index_->pubtypes_table(),
      this->gdb_index_->find_pubtype_offset(this->cu_offset()));
  return names || types;
}

// Gdb_index.

Gdb_index::Gdb_index(Output_section* gdb_index_section)
  : Output_section_data(4), cu_pubname_map_(), cu_pubtype_map_(),
    pubnames_table_(NULL), pubtypes_table_(NULL),
    gdb_index_section_(gdb_index_section), comp_units_(), type_units_(),
    ranges_(), gdb_symtab_(), cu_vector_list_(), cu_vector_offsets_(),
    stringpool_(1), tu_offset_(0), addr_offset_(0), symtab_offset_(0),
    cu_pool_offset_(0), stringpool_offset_(0), pubnames_object_(NULL),
    stmt_list_offset_(-1), is_complete_(true)
{ }

// The index owns the unit vectors, the range lists handed to add_address_range_list and the two
// current tables. The symbols belong to the hash table, which deletes them itself.
Gdb_index::~Gdb_index()
{
  for (Cu_vector* v : this->cu_vector_list_)
    delete v;
  for (Per_cu_range_list& r : this->ranges_)
    delete r.ranges;
  delete this->pubnames_table_;
  delete this->pubtypes_table_;
}

Gdb_index::Gdb_hashtab::~Gdb_hashtab()
{
  for (Gdb_symbol* s : this->hashtab_)
    delete s;
}

// Returns the slot holding the symbol's name, or the empty slot where it belongs. The masks need a
// capacity that is a power of two; the step is forced odd so that probing then reaches every slot.
// The loop ends only because add keeps some slots empty. Equality is decided by name_key, so
// symbols must get their keys from the same string pool.
Gdb_index::Gdb_symbol**
Gdb_index::Gdb_hashtab::find(const Gdb_symbol* symbol)
{
  size_t mask = this->capacity_ - 1;
  size_t index = symbol->hashval & mask;
  size_t step = ((symbol->hashval * 17) & mask) | 1;
  for (;;)
    {
      Gdb_symbol* s = this->hashtab_[index];
      if (s == NULL || s->name_key == symbol->name_key)
	return &this->hashtab_[index];
      index = (index + step) & mask;
    }
}

// Doubles the table and places each symbol anew, since its slot depends on the capacity. Slot
// pointers obtained from find before this call are no longer valid.
void
Gdb_index::Gdb_hashtab::expand()
{
  std::vector<Gdb_symbol*> old;
  old.swap(this->hashtab_);
  this->capacity_ = this->capacity_ == 0 ? initial_size : this->capacity_ * 2;
  this->hashtab_.assign(this->capacity_, NULL);
  for (Gdb_symbol* s : old)
    if (s != NULL)
      *this->find(s) = s;
}

Gdb_index::Gdb_symbol*
Gdb_index::Gdb_hashtab::add(Gdb_symbol* symbol)
{
  // Growth comes before the lookup, so the first add never probes a table of capacity 0. The table
  // expands at three quarters full: with 1024 slots, 767 symbols give 1022 and stay, 768 give 1024
  // and expand.
  if (this->size_ * 4 / 3 >= this->capacity_)
    this->expand();
  Gdb_symbol** slot = this->find(symbol);
  if (*slot == NULL)
    {
      ++this->size_;
      *slot = symbol;
    }
  // The result differs from the argument when the name was already present; the argument then
  // still belongs to the caller, and add_symbol deletes it.
  return *slot;
}

// Readers of the index compute the same hash to find a name, so the formula is part of the format.
// Case is folded, so "Main" and "main" share a hash, but they stay separate symbols because find
// compares keys. The arithmetic wraps at 32 bits.
uint32_t
Gdb_index::hash_name(const char* name)
{
  uint32_t h = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
       *p != '\0';
       ++p)
    h = h * 67 + tolower(*p) - 113;
  return h;
}

void
Gdb_index::add_symbol(int cu_index, const char* sym_name,
		      unsigned int attributes)
{
  Gdb_symbol* sym = new Gdb_symbol;
  this->stringpool_.add(sym_name, true, &sym->name_key);
  sym->hashval = hash_name(sym_name);
  sym->cu_vector_index = 0;
  Gdb_symbol* found = this->gdb_symtab_.add(sym);
  if (found == sym)
    {
      // A new name gets the next free vector number. The vector is added in the same step, so that
      // the number is valid for the lookup below.
      sym->cu_vector_index = this->cu_vector_list_.size();
      this->cu_vector_list_.push_back(new Cu_vector());
    }
  else
    delete sym;
  // A unit's entries are the last ones while it is walked: each pair of
  // unit and attributes is added once.
  Cu_vector* v = this->cu_vector_list_[found->cu_vector_index];
  for (Cu_vector::const_reverse_iterator p = v->rbegin();
       p != v->rend() && p->cu_index == cu_index;
       ++p)
    if (p->attributes == attributes)
      return;
  Cu_entry entry = { cu_index, attributes };
  v->push_back(entry);
}

void
Gdb_index::add_address_range_list(Relobj* object, int cu_index,
				  Dwarf_range_list* ranges)
{
  Per_cu_range_list r = { object, cu_index, ranges };
  this->ranges_.push_back(r);
}

// Gives the start of the set for the unit at cu_offset, or -1 when there is none, which
// read_pubtable takes as nothing to read.
off_t
Gdb_index::find_pubname_offset(off_t cu_offset)
{
  Pubname_offset_map::const_iterator it = this->cu_pubname_map_.find(cu_offset);
  return it == this->cu_pubname_map_.end() ? -1 : it->second;
}

off_t
Gdb_index::find_pubtype_offset(off_t cu_offset)
{
  Pubname_offset_map::const_iterator it = this->cu_pubtype_map_.find(cu_offset);
  return it == this->cu_pubtype_map_.end() ? -1 : it->second;
}

void
Gdb_index::map_pubtable_to_dies(bool is_pubtypes,
				Gdb_index_info_reader* dwinfo,
				Relobj* object, const unsigned char* symbols,
				off_t symbols_size)
{
  Pubname_offset_map* map = (is_pubtypes
			     ? &this->cu_pubtype_map_
			     : &this->cu_pubname_map_);
  Dwarf_pubnames_table** table = (is_pubtypes
				  ? &this->pubtypes_table_
				  : &this->pubnames_table_);
  // The map and the table describe a single object, so what is left of the previous one goes
  // first. If the section cannot be read, the map stays empty and the table NULL, and units fall
  // back on their DIEs.
  map->clear();
  delete *table;
  *table = new Dwarf_pubnames_table(dwinfo, is_pubtypes);
  if (!(*table)->read_section(object, symbols, symbols_size))
    {
      delete *table;
      *table = NULL;
      return;
    }
  off_t subsection_offset = 0;
  while ((*table)->read_header(subsection_offset))
    {
      // Reading the headers alone tells which unit each set describes; the names are read later,
      // when that unit is visited. If two sets name the same unit, insert keeps the first.
      map->insert(std::make_pair((*table)->cu_offset(), subsection_offset));
      // A size of 0 or less would read the same header again or move backwards, so the scan ends.
      if ((*table)->subsection_size() <= 0)
	break;
      subsection_offset += (*table)->subsection_size();
    }
}

void
Gdb_index::scan_debug_info_section(bool is_type_unit, Relobj* object,
				   const unsigned char* symbols,
				   off_t symbols_size, unsigned int shndx,
				   unsigned int reloc_shndx,
				   unsigned int reloc_type)
{
  Gdb_index_info_reader dwinfo(is_type_unit, object, symbols, symbols_size,
			       shndx, reloc_shndx, reloc_type, this);
  // The tables are built once per object and reused for its further sections. This has to happen
  // before parse, whose unit visits look up their sets in the maps.
  if (object != this->pubnames_object_)
    {
      this->set_pubnames_read(object, -1);
      this->map_pubtable_to_dies(false, &dwinfo, object, symbols,
				 symbols_size);
      this->map_pubtable_to_dies(true, &dwinfo, object, symbols,
				 symbols_size);
    }
  dwinfo.parse();
  // One unreadable unit is enough to mark the whole index incomplete, and later sections do not
  // undo it.
  if (dwinfo.any_unit_skipped())
    this->is_complete_ = false;
}

void
Gdb_index::set_final_data_size()
{
  // Fixes the place of each name and the size of the pool, both needed below and in
  // write_to_buffer. Names must not be added after this.
  this->stringpool_.set_string_offsets();

  // Each vector takes a count and one word per entry. Vectors of 1 and 3 entries start at 0 and 8
  // and fill 24 bytes, so the strings start at 24, counted from the start of the pool.
  off_t cu_pool_size = 0;
  this->cu_vector_offsets_.resize(this->cu_vector_list_.size());
  for (size_t i = 0; i < this->cu_vector_list_.size(); ++i)
    {
      this->cu_vector_offsets_[i] = cu_pool_size;
      cu_pool_size += 4 + 4 * this->cu_vector_list_[i]->size();
    }
  this->stringpool_offset_ = cu_pool_size;

  // The sizes here mirror what write_to_buffer emits: six header words, two 8-byte values per
  // compilation unit, three per type unit, and 20 bytes per address range. With 2 compilation
  // units and 1 type unit, the type units start at 56 and the ranges at 80. Change both methods
  // together.
  this->tu_offset_ = 24 + 16 * this->comp_units_.size();
  this->addr_offset_ = this->tu_offset_ + 24 * this->type_units_.size();
  off_t addr_size = 0;
  for (const Per_cu_range_list& r : this->ranges_)
    for (size_t i = 0; i < r.ranges->size(); ++i)
      if (range_is_output((*r.ranges)[i], r.object))
	addr_size += 20;
  this->symtab_offset_ = this->addr_offset_ + addr_size;
  this->cu_pool_offset_ = (this->symtab_offset_
			   + 8 * this->gdb_symtab_.capacity());
  this->set_data_size(this->cu_pool_offset_ + this->stringpool_offset_
		      + this->stringpool_.get_strtab_size());
}

namespace
{

// Writes little-endian whatever the target's byte order, as the index format requires, and moves
// the pointer on. Unaligned access is needed because the 20-byte range records leave later values
// off their natural alignment.
void
put32(unsigned char** p, uint32_t v)
{
  elfcpp::Swap_unaligned<32, false>::writeval(*p, v);
  *p += 4;
}

void
put64(unsigned char** p, uint64_t v)
{
  elfcpp::Swap_unaligned<64, false>::writeval(*p, v);
  *p += 8;
}

} // End anonymous namespace.

// Emits the parts in exactly the order and sizes laid out by set_final_data_size, which must have
// run before. The pointer is not checked against the end of the buffer, so the two methods have to
// agree.
void
Gdb_index::write_to_buffer(unsigned char* oview)
{
  unsigned char* p = oview;
  put32(&p, version);
  put32(&p, 24);
  put32(&p, this->tu_offset_);
  put32(&p, this->addr_offset_);
  put32(&p, this->symtab_offset_);
  put32(&p, this->cu_pool_offset_);

  for (const Comp_unit& cu : this->comp_units_)
    {
      put64(&p, cu.cu_offset);
      put64(&p, cu.cu_length);
    }
  for (const Type_unit& tu : this->type_units_)
    {
      put64(&p, tu.tu_offset);
      put64(&p, tu.type_offset);
      put64(&p, tu.type_signature);
    }

  for (const Per_cu_range_list& r : this->ranges_)
    for (size_t i = 0; i < r.ranges->size(); ++i)
      {
	const Dwarf_range_list::Range& range = (*r.ranges)[i];
	if (!range_is_output(range, r.object))
	  continue;
	// Range values are offsets within their input section, so the section's final address is
	// added. A section placed at 0x400000 plus 0x100 turns the range 0 to 0x40 into 0x400100 to
	// 0x400140. Ranges of section 0 keep a base of 0.
	uint64_t base = 0;
	if (range.shndx != 0)
	  {
	    Output_section* os = r.object->output_section(range.shndx);
	    uint64_t off = r.object->output_section_offset(range.shndx);
	    if (os != NULL && off != -1ULL)
	      base = os->address() + off;
	  }
	put64(&p, base + range.start);
	put64(&p, base + range.end);
	put32(&p, this->written_index(r.cu_index));
      }

  // The slots are written in table order, empty ones included, because a reader probes them by
  // hash just as find does.
  for (size_t i = 0; i < this->gdb_symtab_.capacity(); ++i)
    {
      const Gdb_symbol* sym = this->gdb_symtab_[i];
      if (sym == NULL)
	{
	  // Two zero words mark an empty slot. A used slot cannot look like this: each symbol has a
	  // vector in the pool, and the strings follow the vectors, so its name offset is above 0.
	  put32(&p, 0);
	  put32(&p, 0);
	  continue;
	}
      put32(&p, (this->stringpool_offset_
		 + this->stringpool_.get_offset_from_key(sym->name_key)));
      put32(&p, this->cu_vector_offsets_[sym->cu_vector_index]);
    }

  for (const Cu_vector* v : this->cu_vector_list_)
    {
      put32(&p, v->size());
      for (const Cu_entry& entry : *v)
	put32(&p, this->written_entry(entry));
    }

  this->stringpool_.write_to_buffer(p, this->stringpool_.get_strtab_size());
}

void
Gdb_index::do_write(Output_file* of)
{
  const off_t off = this->offset();
  const off_t oview_size = this->data_size();
  unsigned char* const oview = of->get_output_view(off, oview_size);
  this->write_to_buffer(oview);
  of->write_output_view(off, oview_size, oview);
}

void
Gdb_index::do_print_to_mapfile(Mapfile* mapfile) const
{
  mapfile->print_output_data(this, _("** gdb_index"));
}

void
Gdb_index::print_stats()
{
  if (parameters->options().gdb_index())
    {
      fprintf(stderr, _("%s: DWARF CUs: %u\n"), program_name,
	      Gdb_index_info_reader::dwarf_cu_count);
      fprintf(stderr, _("%s: DWARF CUs without pubnames/pubtypes: %u\n"),
	      program_name, Gdb_index_info_reader::dwarf_cu_nopubnames_count);
      fprintf(stderr, _("%s: DWARF TUs: %u\n"), program_name,
	      Gdb_index_info_reader::dwarf_tu_count);
      fprintf(stderr, _("%s: DWARF TUs without pubnames/pubtypes: %u\n"),
	      program_name, Gdb_index_info_reader::dwarf_tu_nopubnames_count);
    }
}

} // End namespace varn.
