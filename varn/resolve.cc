// resolve.cc -- resolving a symbol that is already in the table.

#include <cstdio>
#include <cstring>
#include <string>

#include "symtab.h"
#include "object.h"
#include "options.h"
#include "options-neighbours.h"
#include "parameters.h"
#include "target.h"

namespace varn
{

// The kind bits.
static const unsigned int global_or_weak_shift = 0;
// A kind is a binding bit, an origin bit and a two-bit state, ORed together. The flags with value
// 0 exist so that each choice can be spelled out. A weak undefined symbol of a shared object gives
// 1 + 2 + 4 = 7, which is DYN_WEAK_UNDEF in the table below.
static const unsigned int global_flag = 0 << global_or_weak_shift;
static const unsigned int weak_flag = 1 << global_or_weak_shift;
static const unsigned int regular_or_dynamic_shift = 1;
static const unsigned int regular_flag = 0 << regular_or_dynamic_shift;
static const unsigned int dynamic_flag = 1 << regular_or_dynamic_shift;
static const unsigned int def_undef_or_common_shift = 2;
static const unsigned int def_flag = 0 << def_undef_or_common_shift;
static const unsigned int undef_flag = 1 << def_undef_or_common_shift;
// The state adds 0, 4 or 8 and the two low bits add at most 3, so kinds run from 0 to 11.
static const unsigned int common_flag = 2 << def_undef_or_common_shift;

// Reduces a symbol to its kind, used as a row or a column of the decision table. IS_ORDINARY tells
// a real section index from a reserved one with the same number.
unsigned int
symbol_to_bits(elfcpp::STB binding, bool is_dynamic, unsigned int shndx,
	       bool is_ordinary, elfcpp::STT type)
{
  unsigned int bits;
  switch (binding)
    {
    case elfcpp::STB_GLOBAL:
    case elfcpp::STB_GNU_UNIQUE:
      bits = global_flag;
      break;
    case elfcpp::STB_WEAK:
      bits = weak_flag;
      break;
    case elfcpp::STB_LOCAL:
      // After the error the symbol counts as global, so resolution can go on and report further
      // problems.
      varn_error(_("invalid STB_LOCAL symbol in external symbols"));
      bits = global_flag;
      break;
    default:
      varn_error(_("unsupported symbol binding %d"), static_cast<int>(binding));
      bits = global_flag;
      break;
    }

  bits |= is_dynamic ? dynamic_flag : regular_flag;

  // Undefined is tested first, so a reference of type STT_COMMON stays a reference and does not
  // become a common. What none of the tests catches, absolute symbols included, is a definition.
  if (shndx == elfcpp::SHN_UNDEF)
    bits |= undef_flag;
  else if (shndx == elfcpp::SHN_COMMON && !is_ordinary)
    bits |= common_flag;
  else if (type == elfcpp::STT_COMMON)
    bits |= common_flag;
  else if (!is_ordinary && Symbol::is_common_shndx(shndx))
    bits |= common_flag;
  else
    bits |= def_flag;
  return bits;
}

// The decision for an existing kind (row) and a new kind (column).
enum Resolution
{
  // KEEP values make should_override return false and TAKE values true; the suffix names the extra
  // report or adjustment.
  KEEP,
  TAKE,
  KEEP_MULDEF,		// a second strong definition
  KEEP_WC3,		// a common after a definition
  TAKE_WC1,		// a definition after a common
  TAKE_WC2,		// a definition after a dynamic common
  KEEP_SIZE,		// commons: the larger size and alignment
  TAKE_SIZE,
  KEEP_UB,		// record the binding of undefined references
  TAKE_UB
};

// The order of rows and columns is fixed by the flag values above, so neither can change alone.
// For example, an existing regular common (8) meeting a strong regular definition (0) reads
// decisions[8][0], TAKE_WC1: the definition wins, with a report under --warn-common.
static const Resolution decisions[12][12] =
{
  // DEF, WEAK_DEF, DYN_DEF, DYN_WEAK_DEF,
  // UNDEF, WEAK_UNDEF, DYN_UNDEF, DYN_WEAK_UNDEF,
  // COMMON, WEAK_COMMON, DYN_COMMON, DYN_WEAK_COMMON
  /* DEF */
  { KEEP_MULDEF, KEEP, KEEP, KEEP, KEEP, KEEP, KEEP, KEEP,
    KEEP_WC3, KEEP, KEEP, KEEP },
  /* WEAK_DEF */
  { TAKE, KEEP, KEEP, KEEP, KEEP, KEEP, KEEP, KEEP,
    TAKE, KEEP, KEEP, KEEP },
  /* DYN_DEF */
  { TAKE, TAKE, KEEP, KEEP, KEEP_UB, KEEP_UB, KEEP, KEEP,
    TAKE, KEEP, KEEP, KEEP },
  /* DYN_WEAK_DEF */
  { TAKE, TAKE, KEEP, KEEP, KEEP_UB, KEEP_UB, KEEP, KEEP,
    TAKE, KEEP, KEEP, KEEP },
  /* UNDEF */
  { TAKE, TAKE, TAKE, TAKE_UB, KEEP, KEEP, KEEP, KEEP,
    TAKE, TAKE, TAKE, TAKE },
  /* WEAK_UNDEF */
  { TAKE, TAKE, TAKE_UB, TAKE_UB, TAKE, KEEP, KEEP, KEEP,
    TAKE, TAKE, TAKE, TAKE },
  /* DYN_UNDEF */
  { TAKE, TAKE, TAKE, TAKE, TAKE, KEEP, KEEP, KEEP,
    TAKE, TAKE, TAKE, TAKE },
  /* DYN_WEAK_UNDEF */
  { TAKE, TAKE, TAKE, TAKE, TAKE, TAKE, KEEP, KEEP,
    TAKE, TAKE, TAKE, TAKE },
  /* COMMON */
  { TAKE_WC1, KEEP, KEEP, KEEP, KEEP, KEEP, KEEP, KEEP,
    KEEP_SIZE, KEEP, KEEP_SIZE, KEEP_SIZE },
  /* WEAK_COMMON */
  { TAKE_WC1, KEEP, KEEP, KEEP, KEEP, KEEP, KEEP, KEEP,
    TAKE, KEEP, KEEP_SIZE, KEEP_SIZE },
  /* DYN_COMMON */
  { TAKE_WC1, TAKE_WC2, KEEP, KEEP, KEEP, KEEP, KEEP, KEEP,
    TAKE_SIZE, KEEP, KEEP_SIZE, KEEP_SIZE },
  /* DYN_WEAK_COMMON */
  { TAKE_WC1, TAKE_WC2, KEEP, KEEP, KEEP, KEEP, KEEP, KEEP,
    TAKE_SIZE, KEEP, KEEP_SIZE, KEEP_SIZE },
};

// The --warn-common report of a definition meeting a common.
static const char*
warn_common_message(Resolution resolution)
{
  switch (resolution)
    {
    case KEEP_WC3:
      return _("common '%s' overridden by previous definition");
    case TAKE_WC1:
      return _("definition of '%s' overriding common");
    case TAKE_WC2:
      return _("definition of '%s' overriding dynamic common definition");
    default:
      varn_unreachable();
    }
}

// Decides whether a new symbol of kind FROMBITS replaces TO, without changing TO. It computes the
// kind of TO, looks up the pair and reports conflicts. The two output flags ask the caller to
// merge common sizes or to record the binding of a reference; at most one of them is set.
bool
Symbol_table::should_override(const Symbol* to, unsigned int frombits,
			      elfcpp::STT fromtype, Defined defined,
			      Object* object, bool* adjust_common_sizes,
			      bool* adjust_dyndef)
{
  *adjust_common_sizes = false;
  *adjust_dyndef = false;

  unsigned int tobits;
  // Symbols that do not come from an object have no section index to ask for, so one is supplied:
  // undefined ones count as regular references, the others as regular absolute definitions.
  if (to->source() == Symbol::IS_UNDEFINED)
    tobits = symbol_to_bits(to->binding(), false, elfcpp::SHN_UNDEF, true,
			    to->type());
  else if (to->source() != Symbol::FROM_OBJECT)
    tobits = symbol_to_bits(to->binding(), false, elfcpp::SHN_ABS, false,
			    to->type());
  else
    {
      bool is_ordinary;
      unsigned int shndx = to->shndx(&is_ordinary);
      tobits = symbol_to_bits(to->binding(), to->object()->is_dynamic(),
			      shndx, is_ordinary, to->type());
    }

  // Reported when exactly one side is thread-local. A TO that came from a plugin object is exempt,
  // as its type is not reliable. The decision below is still made after the error.
  if ((to->type() == elfcpp::STT_TLS) ^ (fromtype == elfcpp::STT_TLS)
      && !(to->source() == Symbol::FROM_OBJECT
	   && to->object()->pluginobj() != NULL))
    this->report_resolve_problem(true,
				 _("symbol '%s' used as both __thread and "
				   "non-__thread"),
				 to, defined, object);

  varn_assert(tobits < 12 && frombits < 12);
  switch (decisions[tobits][frombits])
    {
    case KEEP:
      return false;
    case TAKE:
      return true;
    case KEEP_MULDEF:
      {
	bool to_is_just_symbols =
	  (to->source() == Symbol::FROM_OBJECT
	   && to->object()->just_symbols());
	// OBJECT is NULL when the new symbol is a special one, so it must be tested before use.
	bool from_is_just_symbols = object != NULL && object->just_symbols();
	if (!to_is_just_symbols && !from_is_just_symbols
	    && !parameters->options().muldefs())
	  this->report_resolve_problem(true,
				       _("multiple definition of '%s'"),
				       to, defined, object);
	// The first definition stays in place, whether or not the clash was reported.
	return false;
      }
    case KEEP_WC3:
    case TAKE_WC1:
    case TAKE_WC2:
      if (parameters->options().warn_common())
	this->report_resolve_problem(false,
				     warn_common_message(
				       decisions[tobits][frombits]),
				     to, defined, object);
      // The three cases share the report and differ in the result: only KEEP_WC3 keeps the
      // existing symbol.
      return decisions[tobits][frombits] != KEEP_WC3;
    case KEEP_SIZE:
      *adjust_common_sizes = true;
      return false;
    case TAKE_SIZE:
      *adjust_common_sizes = true;
      return true;
    // Reached when a definition from a shared object meets a regular reference. The definition
    // stays, but the caller must note whether the reference was weak.
    case KEEP_UB:
      *adjust_dyndef = true;
      return false;
    case TAKE_UB:
      *adjust_dyndef = true;
      return true;
    default:
      varn_unreachable();
    }
}

// Asks the same question for a symbol that no input object supplies, treating it as a strong
// regular definition.
bool
Symbol_table::should_override_with_special(const Symbol* to,
					   elfcpp::STT fromtype,
					   Defined defined)
{
  bool adjust_common_sizes;
  bool adjust_dyndef;
  unsigned int frombits = global_flag | regular_flag | def_flag;
  bool ret = this->should_override(to, frombits, fromtype, defined, NULL,
				   &adjust_common_sizes, &adjust_dyndef);
  // The new kind is 0, and column 0 of the table holds only KEEP_MULDEF, TAKE and TAKE_WC1, none
  // of which asks for an adjustment. A change to that column could break this.
  varn_assert(!adjust_common_sizes && !adjust_dyndef);
  return ret;
}

// Formats MSG, which must contain exactly one %s for the symbol name, and prefixes the origin of
// the new symbol. DEFINED selects that origin; OBJECT is read only when DEFINED is OBJECT and must
// then not be NULL.
void
Symbol_table::report_resolve_problem(bool is_error, const char* msg,
				     const Symbol* to, Defined defined,
				     Object* object)
{
  std::string demangled(to->demangled_name());
  // The name replaces the two characters of %s, so the extra 10 leaves room for the final null.
  // For "multiple definition of '%s'" and the name foo, len is 27 + 3 + 10 = 40, and 29 bytes are
  // used.
  size_t len = strlen(msg) + demangled.length() + 10;
  char* buf = new char[len];
  snprintf(buf, len, msg, demangled.c_str());

  const char* objname;
  switch (defined)
    {
    case OBJECT:
      objname = object->name().c_str();
      break;
    case COPY:
      objname = _("COPY reloc");
      break;
    case DEFSYM:
    case UNDEFINED:
      objname = _("command line");
      break;
    case SCRIPT:
      objname = _("linker script");
      break;
    case PREDEFINED:
    case INCREMENTAL_BASE:
      objname = _("linker defined");
      break;
    default:
      varn_unreachable();
    }

  if (is_error)
    varn_error("%s: %s", objname, buf);
  else
    varn_warning("%s: %s", objname, buf);

  delete[] buf;

  if (to->source() == Symbol::FROM_OBJECT)
    objname = to->object()->name().c_str();
  else
    objname = _("command line");
  varn_info("%s: %s: previous definition here", program_name, objname);
}

// Merges a new occurrence SYM from OBJECT into the existing symbol TO. It first handles the cases
// that bypass the decision table, then records where the symbol was seen, and finally lets
// should_override choose between replacing TO and keeping it with adjustments.
template<int size, bool big_endian>
void
Symbol_table::resolve(Sized_symbol<size>* to,
		      const elfcpp::Sym<size, big_endian>& sym,
		      unsigned int st_shndx, bool is_ordinary,
		      unsigned int orig_st_shndx, Object* object,
		      const char* version)
{
  // The same definition again.
  bool to_is_ordinary;
  // Without this exit, a strong definition entered twice from one object would be reported as a
  // multiple definition. The call to shndx sets to_is_ordinary, so it must stay ahead of the test
  // that reads it.
  if (to->source() == Symbol::FROM_OBJECT
      && to->object() == object
      && is_ordinary
      && to->is_defined()
      && to->shndx(&to_is_ordinary) == st_shndx
      && to_is_ordinary
      && st_shndx != 0
      && to->value() == sym.get_st_value())
    return;

  // A target with its own rules takes over completely; none of the bookkeeping below is done for
  // it.
  if (parameters->target().has_resolve())
    {
      Sized_target<size, big_endian>* sized_target =
	parameters->sized_target<size, big_endian>();
      sized_target->resolve(to, sym, object, version);
      return;
    }

  if (!object->is_dynamic())
    to->set_in_reg();
  else if (st_shndx == elfcpp::SHN_UNDEF
	   && (to->visibility() == elfcpp::STV_HIDDEN
	       || to->visibility() == elfcpp::STV_INTERNAL))
    {
      // A shared object cannot refer to a hidden symbol.
      const char* defined_in =
	(to->source() == Symbol::FROM_OBJECT
	 ? to->object()->name().c_str()
	 : _("command line"));
      varn_warning(_("%s symbol '%s' in %s is referenced by DSO %s"),
		   (to->visibility() == elfcpp::STV_HIDDEN
		    ? "hidden" : "internal"),
		   to->demangled_name().c_str(), defined_in,
		   object->name().c_str());
      return;
    }
  else
    to->set_in_dyn();

  // Plugin objects and shared objects are left out, so this marks symbols seen in a regular object
  // that is not a plugin's.
  if (object->pluginobj() == NULL && !object->is_dynamic())
    to->set_in_real_elf();

  // The real object now replaces the plugin's placeholder without consulting the table, where two
  // strong definitions would keep the placeholder and report a clash.
  if (to->source() == Symbol::FROM_OBJECT
      && to->object()->pluginobj() != NULL
      && parameters->options().has_plugins()
      && parameters->options().plugins()->in_replacement_phase())
    {
      this->override(to, sym, st_shndx, is_ordinary, object, version);
      return;
    }

  // Candidates for one-definition violations.
  if (parameters->options().detect_odr_violations()
      && (sym.get_st_bind() == elfcpp::STB_WEAK
	  || to->binding() == elfcpp::STB_WEAK)
      && orig_st_shndx != elfcpp::SHN_UNDEF
      && to->source() == Symbol::FROM_OBJECT
      && to->shndx(&to_is_ordinary) != elfcpp::SHN_UNDEF
      && to_is_ordinary
      && sym.get_st_size() != 0
      && to->symsize() != 0
      && (to->type() != sym.get_st_type()
	  || to->symsize() != sym.get_st_size())
      && strncmp(to->name(), "_Z", 2) == 0)
    {
      // Both places are stored under the symbol's name. This must happen before the override
      // below, which makes TO describe the new object and loses the old location.
      Symbol_location fromloc =
	{ object, orig_st_shndx, static_cast<off_t>(sym.get_st_value()) };
      Symbol_location toloc =
	{ to->object(), to->shndx(&to_is_ordinary),
	  static_cast<off_t>(to->value()) };
      this->candidate_odr_violations_[to->name()].insert(fromloc);
      this->candidate_odr_violations_[to->name()].insert(toloc);
    }

  // A plugin's placeholder types mean nothing.
  elfcpp::STT fromtype = (object->pluginobj() != NULL
			  ? to->type()
			  : sym.get_st_type());
  // For a plugin symbol fromtype equals the type of TO, so the thread-local check in
  // should_override cannot find a mismatch.
  unsigned int frombits = symbol_to_bits(sym.get_st_bind(),
					 object->is_dynamic(),
					 st_shndx, is_ordinary, fromtype);

  bool adjust_common_sizes;
  bool adjust_dyndef;
  // Size, value and binding are saved now because override replaces all three, and the adjustments
  // below need the old ones.
  typename Sized_symbol<size>::Size_type tosize = to->symsize();
  typename Sized_symbol<size>::Value_type tovalue = to->value();
  elfcpp::STB tobinding = to->binding();
  if (Symbol_table::should_override(to, frombits, fromtype, OBJECT, object,
				    &adjust_common_sizes, &adjust_dyndef))
    {
      this->override(to, sym, st_shndx, is_ordinary, object, version);
      if (adjust_common_sizes)
	{
	  // The new common was taken, but the merged one must satisfy both. For a common the value is
	  // its alignment, so size and value are raised separately: an old 16 aligned to 8 and a new 8
	  // aligned to 16 give 16 aligned to 16.
	  if (tosize > to->symsize())
	    to->set_symsize(tosize);
	  if (tovalue > to->value())
	    to->set_value(tovalue);
	}
      // TO was a reference and now holds a definition from a shared object, so the binding of the
      // reference survives only in the saved copy.
      if (adjust_dyndef)
	to->set_undef_binding(tobinding);
    }
  else
    {
      if (adjust_common_sizes)
	{
	  // The existing common stays and only grows: size 4 aligned to 4, meeting size 8 aligned to
	  // 2, becomes size 8 aligned to 4.
	  if (sym.get_st_size() > tosize)
	    to->set_symsize(sym.get_st_size());
	  if (sym.get_st_value() > tovalue)
	    to->set_value(sym.get_st_value());
	}
      if (adjust_dyndef)
	to->set_undef_binding(sym.get_st_bind());
      // Visibility is merged even when the new occurrence loses, because a mere reference can also
      // restrict it.
      to->override_visibility(sym.get_st_visibility());
    }

  if (adjust_common_sizes && parameters->options().warn_common())
    {
      // The saved size is compared because TO already holds the merged one: after 4 meets 8,
      // to->symsize() is 8 and would look equal to the new size.
      if (tosize > sym.get_st_size())
	this->report_resolve_problem(false,
				     _("common of '%s' overriding smaller "
				       "common"),
				     to, OBJECT, object);
      else if (tosize < sym.get_st_size())
	this->report_resolve_problem(false,
				     _("common of '%s' overidden by larger "
				       "common"),
				     to, OBJECT, object);
      else
	this->report_resolve_problem(false,
				     _("multiple common of '%s'"),
				     to, OBJECT, object);
    }
}

// Rewrites the symbol in place, so pointers already held to it stay valid. Value and size are left
// to the caller, since their width depends on the ELF class.
template<int size, bool big_endian>
void
Symbol::override_base(const elfcpp::Sym<size, big_endian>& sym,
		      unsigned int st_shndx, bool is_ordinary,
		      Object* object, const char* version)
{
  varn_assert(this->source_ == FROM_OBJECT);
  this->u_.from_object.object = object;
  this->override_version(version);
  this->u_.from_object.shndx = st_shndx;
  this->is_ordinary_shndx_ = is_ordinary;
  // A plugin object supplies no usable type, so the existing one is kept.
  if (object->pluginobj() == NULL)
    this->type_ = sym.get_st_type();
  this->binding_ = sym.get_st_bind();
  this->override_visibility(sym.get_st_visibility());
  this->nonvis_ = sym.get_st_nonvis();
  this->is_protected_in_dynobj_ = false;
  // The flags are only added to: a symbol seen first in a shared object and then in a regular one
  // has both set.
  if (object->is_dynamic())
    this->in_dyn_ = true;
  else
    this->in_reg_ = true;
}

// A NULL version is stored as well and leaves the symbol unversioned.
void
Symbol::override_version(const char* version)
{
  // A symbol reached through its unversioned entry may carry another
  // version: the new occurrence's version wins.
  this->version_ = version;
}

// Replaces the symbol and all its aliases with the new occurrence. Aliases are separate symbols
// for one definition, and one left out would keep pointing at the old object and value.
template<int size, bool big_endian>
void
Symbol_table::override(Sized_symbol<size>* tosym,
		       const elfcpp::Sym<size, big_endian>& fromsym,
		       unsigned int st_shndx, bool is_ordinary,
		       Object* object, const char* version)
{
  auto take = [&](Sized_symbol<size>* sym) {
    sym->override_base(fromsym, st_shndx, is_ordinary, object, version);
    sym->set_value(fromsym.get_st_value());
    sym->set_symsize(fromsym.get_st_size());
  };
  take(tosym);
  this->for_each_alias(tosym, [&](Symbol* sym) {
      take(this->get_sized_symbol<size>(sym));
    });
}

// Takes over the origin and attributes of the special symbol FROM. Value and size are set by
// override_with_special, which also calls this for each alias.
void
Symbol::override_base_with_special(const Symbol* from)
{
  // Only an alias may differ in name from FROM; the result decides below whether the version is
  // taken.
  bool same_name = this->name_ == from->name_;
  varn_assert(same_name || this->has_alias());

  this->source_ = from->source_;
  switch (from->source_)
    {
    case FROM_OBJECT:
    case IN_OUTPUT_DATA:
    case IN_OUTPUT_SEGMENT:
      this->u_ = from->u_;
      break;
    // These sources have nothing to copy in the union; a constant's value arrives through
    // set_value.
    case IS_CONSTANT:
    case IS_UNDEFINED:
      break;
    default:
      varn_unreachable();
    }

  // An alias keeps its own version, since the version of FROM belongs to the name of FROM.
  if (same_name)
    this->version_ = from->version_;
  this->type_ = from->type_;
  this->binding_ = from->binding_;
  this->override_visibility(from->visibility_);
  this->nonvis_ = from->nonvis_;

  // A special symbol counts as a regular definition. The dynamic symbol needs that follow are only
  // added, so a need recorded earlier for this symbol is not lost.
  this->in_reg_ = true;
  if (from->needs_dynsym_entry_)
    this->needs_dynsym_entry_ = true;
  if (from->needs_dynsym_value_)
    this->needs_dynsym_value_ = true;
  this->is_predefined_ = from->is_predefined_;
  this->is_provided_ = false;
  this->is_protected_in_dynobj_ = false;

  // These states are not transferred above, so a FROM that had one would lose it without notice.
  // Code that starts setting one must also handle it here.
  varn_assert(!from->is_forwarder_);
  varn_assert(!from->has_plt_offset());
  varn_assert(!from->has_warning_);
  varn_assert(!from->is_copied_from_dynobj_);
  varn_assert(!from->is_forced_local_);
}

// Replaces TOSYM and its aliases with a special symbol, then makes TOSYM local if its new
// attributes require it.
template<int size>
void
Symbol_table::override_with_special(Sized_symbol<size>* tosym,
				    const Sized_symbol<size>* fromsym)
{
  auto take = [&](Sized_symbol<size>* sym) {
    sym->override_base_with_special(fromsym);
    sym->set_value(fromsym->value());
    sym->set_symsize(fromsym->symsize());
  };
  take(tosym);
  this->for_each_alias(tosym, [&](Symbol* sym) {
      take(this->get_sized_symbol<size>(sym));
    });

  // This follows the override because it tests the resulting binding and visibility. Hidden and
  // internal symbols cannot be seen outside the output, but a -r output is linked again and other
  // objects may still refer to them, so there they stay global.
  if (tosym->binding() == elfcpp::STB_LOCAL
      || ((tosym->visibility() == elfcpp::STV_HIDDEN
	   || tosym->visibility() == elfcpp::STV_INTERNAL)
	  && (tosym->binding() == elfcpp::STB_GLOBAL
	      || tosym->binding() == elfcpp::STB_GNU_UNIQUE
	      || tosym->binding() == elfcpp::STB_WEAK)
	  && !parameters->options().relocatable()))
    this->force_local(tosym);
}

#define VARN_INSTANTIATE_SIZE(size)					\
  template void Symbol_table::override_with_special<size>(		\
      Sized_symbol<size>*, const Sized_symbol<size>*);

#define VARN_INSTANTIATE(size, big_endian)				\
  template void Symbol_table::resolve<size, big_endian>(		\
      Sized_symbol<size>*, const elfcpp::Sym<size, big_endian>&,	\
      unsigned int, bool, unsigned int, Object*, const char*);		\
  template void Symbol_table::override<size, big_endian>(		\
      Sized_symbol<size>*, const elfcpp::Sym<size, big_endian>&,	\
      unsigned int, bool, Object*, const char*);			\
  template void Symbol::override_base<size, big_endian>(		\
      const elfcpp::Sym<size, big_endian>&, unsigned int, bool,		\
      Object*, const char*);

// override_with_special depends only on the size, so it is instantiated once per size; the others
// read input symbols and also need each byte order.
VARN_INSTANTIATE_SIZE(32)
VARN_INSTANTIATE_SIZE(64)
VARN_INSTANTIATE(32, false)
VARN_INSTANTIATE(32, true)
VARN_INSTANTIATE(64, false)
VARN_INSTANTIATE(64, true)

#undef VARN_INSTANTIATE
#undef VARN_INSTANTIATE_SIZE

} // End namespace varn.
