// symtab.cc -- global symbols and the symbol table.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

// <cstring> already declares basename.
#define HAVE_DECL_BASENAME 1
#include <libiberty/demangle.h>

#include "symtab.h"
#include "dynobj.h"
#include "gc.h"
#include "icf.h"
#include "layout.h"
#include "object.h"
#include "options.h"
#include "output.h"
#include "parameters.h"
#include "target.h"

namespace varn
{

// Symbol.

void
Symbol::init_fields(const char* name, const char* version, elfcpp::STT type,
		    elfcpp::STB binding, elfcpp::STV visibility,
		    unsigned char nonvis)
{
  // Sets the fields that are common to symbols from any source. source_ and the union u_ are left
  // alone, so an init_base function has to fill them after this call. It belongs on a fresh
  // symbol: the flags go back to false and the indexes to 0, whatever they held before.
  this->name_ = name;
  this->version_ = version;
  this->symtab_index_ = 0;
  this->dynsym_index_ = 0;
  // Placement new builds the list in the symbol's own storage without destroying what was there,
  // one more reason not to run this on a symbol whose offsets are in use. The PLT offset below
  // starts at -1U and not 0, since 0 can be a real offset into a PLT.
  new (&this->got_offsets_) Got_offset_list();
  this->plt_offset_ = -1U;
  this->type_ = type;
  this->binding_ = binding;
  this->visibility_ = visibility;
  this->nonvis_ = nonvis;
  this->is_def_ = false;
  this->is_forwarder_ = false;
  this->has_alias_ = false;
  this->needs_dynsym_entry_ = false;
  this->in_reg_ = false;
  this->in_dyn_ = false;
  this->needs_dynsym_value_ = false;
  this->has_warning_ = false;
  this->is_copied_from_dynobj_ = false;
  this->is_forced_local_ = false;
  this->is_ordinary_shndx_ = false;
  this->in_real_elf_ = false;
  this->is_defined_in_discarded_section_ = false;
  this->undef_binding_set_ = false;
  this->undef_binding_weak_ = false;
  this->is_predefined_ = false;
  this->is_provided_ = false;
  this->is_protected_in_dynobj_ = false;
}

// Shared by the four init_base functions for symbols that do not come from an input file. Such a
// symbol counts as seen in a regular object and in real ELF, because the linker itself stands
// behind it. init_fields has to come first, since it clears in_reg_, in_real_elf_ and
// is_predefined_.
void
Symbol::init_linker_made(const char* name, const char* version,
			 Source source, elfcpp::STT type, elfcpp::STB binding,
			 elfcpp::STV visibility, unsigned char nonvis,
			 bool is_predefined)
{
  this->init_fields(name, version, type, binding, visibility, nonvis);
  this->source_ = source;
  this->in_reg_ = true;
  this->in_real_elf_ = true;
  this->is_predefined_ = is_predefined;
}

// Takes type, binding and visibility from SYM but the section index from ST_SHNDX. The two can
// differ: the callers resolve extended indexes, turn a discarded section into SHN_UNDEF and may
// replace a section by SHN_ABS before they get here.
template<int size, bool big_endian>
void
Symbol::init_base_object(const char* name, const char* version,
			 Object* object,
			 const elfcpp::Sym<size, big_endian>& sym,
			 unsigned int st_shndx, bool is_ordinary)
{
  this->init_fields(name, version, sym.get_st_type(), sym.get_st_bind(),
		    sym.get_st_visibility(), sym.get_st_nonvis());
  this->u_.from_object.object = object;
  this->u_.from_object.shndx = st_shndx;
  this->is_ordinary_shndx_ = is_ordinary;
  this->source_ = FROM_OBJECT;
  // Exactly one of in_reg_ and in_dyn_ starts out true, depending on the kind of file.
  // in_real_elf_ stays false for a plugin's claimed file, which holds no ELF section behind the
  // symbol.
  this->in_reg_ = !object->is_dynamic();
  this->in_dyn_ = object->is_dynamic();
  this->in_real_elf_ = object->pluginobj() == NULL;
}

// OD and the direction flag say what the value is relative to. With OFFSET_IS_FROM_END the value
// counts from the end of OD, so value 0 means the end itself; without it, value 0 means the start.
void
Symbol::init_base_output_data(const char* name, const char* version,
			      Output_data* od, elfcpp::STT type,
			      elfcpp::STB binding, elfcpp::STV visibility,
			      unsigned char nonvis, bool offset_is_from_end,
			      bool is_predefined)
{
  this->init_linker_made(name, version, IN_OUTPUT_DATA, type, binding,
			 visibility, nonvis, is_predefined);
  this->u_.in_output_data.output_data = od;
  this->u_.in_output_data.offset_is_from_end = offset_is_from_end;
}

// OFFSET_BASE selects the point of the segment that the value is added to. The table in_segment
// below uses the start, the end, and the place where the segment's bss begins.
void
Symbol::init_base_output_segment(const char* name, const char* version,
				 Output_segment* os, elfcpp::STT type,
				 elfcpp::STB binding, elfcpp::STV visibility,
				 unsigned char nonvis,
				 Segment_offset_base offset_base,
				 bool is_predefined)
{
  this->init_linker_made(name, version, IN_OUTPUT_SEGMENT, type, binding,
			 visibility, nonvis, is_predefined);
  this->u_.in_output_segment.output_segment = os;
  this->u_.in_output_segment.offset_base = offset_base;
}

// A constant needs no member of u_: its whole meaning is the value that Sized_symbol stores.
// set_output_section can later turn such a symbol into one relative to an output section.
void
Symbol::init_base_constant(const char* name, const char* version,
			   elfcpp::STT type, elfcpp::STB binding,
			   elfcpp::STV visibility, unsigned char nonvis,
			   bool is_predefined)
{
  this->init_linker_made(name, version, IS_CONSTANT, type, binding,
			 visibility, nonvis, is_predefined);
}

void
Symbol::init_base_undefined(const char* name, const char* version,
			    elfcpp::STT type, elfcpp::STB binding,
			    elfcpp::STV visibility, unsigned char nonvis)
{
  this->init_linker_made(name, version, IS_UNDEFINED, type, binding,
			 visibility, nonvis, false);
  // This has to follow init_linker_made, which goes through init_fields and would set the index
  // back to 0.
  this->dynsym_index_ = -1U;
}

// The sized init functions split the work in two: the base part records where the symbol lives,
// and this class adds value and size, whose width depends on the target. For a common symbol the
// value stored here is the alignment until allocate_common replaces it.
template<int size>
template<bool big_endian>
void
Sized_symbol<size>::init_object(const char* name, const char* version,
				Object* object,
				const elfcpp::Sym<size, big_endian>& sym,
				unsigned int st_shndx, bool is_ordinary)
{
  this->init_base_object(name, version, object, sym, st_shndx, is_ordinary);
  this->value_ = sym.get_st_value();
  this->symsize_ = sym.get_st_size();
}

template<int size>
void
Sized_symbol<size>::init_output_data(const char* name, const char* version,
				     Output_data* od, Value_type value,
				     Size_type symsize, elfcpp::STT type,
				     elfcpp::STB binding,
				     elfcpp::STV visibility,
				     unsigned char nonvis,
				     bool offset_is_from_end,
				     bool is_predefined)
{
  this->init_base_output_data(name, version, od, type, binding, visibility,
			      nonvis, offset_is_from_end, is_predefined);
  this->value_ = value;
  this->symsize_ = symsize;
}

template<int size>
void
Sized_symbol<size>::init_output_segment(const char* name,
					const char* version,
					Output_segment* os, Value_type value,
					Size_type symsize, elfcpp::STT type,
					elfcpp::STB binding,
					elfcpp::STV visibility,
					unsigned char nonvis,
					Segment_offset_base offset_base,
					bool is_predefined)
{
  this->init_base_output_segment(name, version, os, type, binding,
				 visibility, nonvis, offset_base,
				 is_predefined);
  this->value_ = value;
  this->symsize_ = symsize;
}

template<int size>
void
Sized_symbol<size>::init_constant(const char* name, const char* version,
				  Value_type value, Size_type symsize,
				  elfcpp::STT type, elfcpp::STB binding,
				  elfcpp::STV visibility, unsigned char nonvis,
				  bool is_predefined)
{
  this->init_base_constant(name, version, type, binding, visibility, nonvis,
			   is_predefined);
  this->value_ = value;
  this->symsize_ = symsize;
}

template<int size>
void
Sized_symbol<size>::init_undefined(const char* name, const char* version,
				   elfcpp::STT type, elfcpp::STB binding,
				   elfcpp::STV visibility,
				   unsigned char nonvis)
{
  this->init_base_undefined(name, version, type, binding, visibility,
			    nonvis);
  this->value_ = 0;
  this->symsize_ = 0;
}

// Gives a common symbol its place in OD. Until now value_ held the required alignment, so the
// caller must have read that before this call overwrites it with the offset. The size is kept as
// it was.
template<int size>
void
Sized_symbol<size>::allocate_common(Output_data* od, Value_type value)
{
  this->allocate_base_common(od);
  this->value_ = value;
}

// Allocates from the C heap and not from an arena, which pairs with the free call in
// delete_symbol. The memory is zeroed before the constructor runs, and running out of it ends in
// varn_nomem, so the caller gets no null pointer from here.
template<int size>
Sized_symbol<size>*
new_zeroed_symbol()
{
  void* p = calloc(1, sizeof(Sized_symbol<size>));
  if (p == NULL)
    varn_nomem();
  return new (p) Sized_symbol<size>();
}

// A new symbol: the back end's own, or a plain one from ARENA; null
// when the back end declines.
template<int size, bool big_endian>
static Sized_symbol<size>*
make_new_symbol(Arena* arena)
{
  // The same has_make_symbol test decides in delete_symbol how the memory is given back. Both have
  // to agree: a plain symbol returns to the arena, while a back end's symbol goes to free, so
  // make_symbol has to hand out memory that free accepts.
  if (!parameters->target().has_make_symbol())
    {
      void* p = arena->allocate_zeroed(sizeof(Sized_symbol<size>));
      return new (p) Sized_symbol<size>();
    }
  return parameters->sized_target<size, big_endian>()->make_symbol();
}

// Frees a symbol made for a definition that was not needed.
template<int size>
static void
delete_symbol(Sized_symbol<size>* sym, Arena* arena)
{
  // The destructor is called by hand because neither path below runs it: free and the arena deal
  // in raw memory. SYM must not be reachable from the table any more, or the table would keep a
  // dangling pointer.
  sym->~Sized_symbol<size>();
  if (parameters->target().has_make_symbol())
    free(sym);
  else
    arena->recycle(sym, sizeof(Sized_symbol<size>));
}

// Joins name and version in the usual notation: for name foo and version V1 the result is foo@@V1
// when this is the default version and foo@V1 when it is not. The version must be set, since
// appending a null pointer to a string is undefined.
std::string
Symbol::versioned_name() const
{
  varn_assert(this->version_ != NULL);
  std::string ret = this->name_;
  ret += '@';
  if (this->is_def_)
    ret += '@';
  ret += this->version_;
  return ret;
}

// The name demangled when demangling is on, else as it stands.
static std::string
demangle(const char* name)
{
  // cplus_demangle returns a string from malloc, or null when the name is not a mangled one. The
  // text is copied into a std::string before the buffer is freed, and a name that does not
  // demangle comes back as it stands.
  if (!parameters->options().do_demangle())
    return name;
  char* demangled = cplus_demangle(name, DMGL_ANSI | DMGL_PARAMS);
  if (demangled == NULL)
    return name;
  std::string ret(demangled);
  free(demangled);
  return ret;
}

std::string
Symbol::demangled_name() const
{ return demangle(this->name_); }

bool
Symbol::is_from_dynobj() const
{
  return (this->source_ == FROM_OBJECT
	  && this->u_.from_object.object->is_dynamic());
}

// Merges in another file's visibility and keeps the stricter one. Apart from STV_DEFAULT, which is
// 0 and places no limit, a smaller ELF value is stricter: internal 1, hidden 2, protected 3. So
// protected followed by hidden gives hidden, and a later protected or default leaves it hidden.
void
Symbol::override_visibility(elfcpp::STV visibility)
{
  if (visibility != elfcpp::STV_DEFAULT
      && (this->visibility_ == elfcpp::STV_DEFAULT
	  || visibility < this->visibility_))
    this->visibility_ = visibility;
}

// Turns the symbol into a weak reference made by OBJECT, which must be a regular object. The index
// SHN_UNDEF counts as an ordinary one, which is what the tests for an undefined symbol look at. An
// IFUNC type is dropped to a plain function because there is no resolver left to call, and the
// version goes with the definition it named.
void
Symbol::make_base_weak_undefined(Object* object)
{
  varn_assert(!object->is_dynamic());
  this->source_ = FROM_OBJECT;
  this->u_.from_object.object = object;
  this->u_.from_object.shndx = elfcpp::SHN_UNDEF;
  this->is_ordinary_shndx_ = true;
  this->binding_ = elfcpp::STB_WEAK;
  if (this->type_ == elfcpp::STT_GNU_IFUNC)
    this->type_ = elfcpp::STT_FUNC;
  this->version_ = NULL;
  this->is_def_ = false;
}

// Remembers whether the references seen so far are all weak. The first call records its binding;
// after that a weak record can still become strong, but a strong one stays. Weak then global ends
// as not weak, and global then weak ends as not weak too.
void
Symbol::set_undef_binding(elfcpp::STB binding)
{
  if (!this->undef_binding_set_ || this->undef_binding_weak_)
    {
      this->undef_binding_set_ = true;
      this->undef_binding_weak_ = binding == elfcpp::STB_WEAK;
    }
}

void
Symbol::set_needs_dynsym_value()
{
  // A shared object's symbol, or an IFUNC a program defines whose
  // address is its PLT entry.
  varn_assert(this->source_ == FROM_OBJECT
	      && (this->u_.from_object.object->is_dynamic()
		  || this->type_ == elfcpp::STT_GNU_IFUNC));
  this->needs_dynsym_value_ = true;
}

// Meaningful for an index that is not ordinary. With extended section numbering an ordinary
// section can have the same number as SHN_COMMON, so a caller checks is_ordinary first, as
// add_from_relobj does.
bool
Symbol::is_common_shndx(unsigned int shndx)
{
  if (shndx == elfcpp::SHN_COMMON)
    return true;
  const Target& target = parameters->target();
  return (shndx == target.small_common_shndx()
	  || shndx == target.large_common_shndx());
}

// Tells whether the address is fixed at link time. Position-independent and relocatable output
// rule that out at once. After that a definition in a regular object or by the linker is known,
// one in a shared object is not, and an undefined symbol is settled only in a static link, where
// no dynamic linker can supply it later.
bool
Symbol::final_value_is_known() const
{
  if (parameters->options().output_is_position_independent()
      || parameters->options().relocatable())
    return false;

  if (this->source_ == FROM_OBJECT)
    {
      if (this->object()->is_dynamic())
	return false;
      bool is_ordinary;
      unsigned int shndx = this->shndx(&is_ordinary);
      if (is_ordinary && shndx == elfcpp::SHN_UNDEF)
	return parameters->doing_static_link();
      return true;
    }
  if (this->source_ == IS_UNDEFINED)
    return parameters->doing_static_link();
  return true;
}

// Tells whether another module may replace this definition at run time. The assertion demands a
// definition of our own, so a caller has to rule out shared-object and undefined symbols first.
bool
Symbol::is_preemptible() const
{
  varn_assert(!this->is_from_dynobj() && !this->is_undefined());
  if (this->visibility_ != elfcpp::STV_DEFAULT)
    return false;
  if (this->is_forced_local_)
    return false;
  if (!parameters->options().shared())
    return false;
  if (parameters->options().Bsymbolic())
    return false;
  // With -Bsymbolic-functions data objects stay preemptible, while symbols of other types are
  // bound inside the library. Without the option the last line gives true for those as well.
  if (this->type_ == elfcpp::STT_OBJECT)
    return true;
  return !parameters->options().Bsymbolic_functions();
}

// From a shared object, undefined, or preemptible.
static bool
from_outside(const Symbol* sym)
{
  // The order matters: is_preemptible asserts that the symbol is neither from a shared object nor
  // undefined, and the two tests before it return early in exactly those cases.
  return (sym->is_from_dynobj() || sym->is_undefined()
	  || sym->is_preemptible());
}

// Decides from type and kind of link. The IFUNC test stands before the static-link test because an
// IFUNC is reached through the PLT even in a static program. An undefined symbol outside a shared
// library is turned away before that, whatever its type.
bool
Symbol::needs_plt_entry() const
{
  if (this->is_undefined() && !parameters->options().shared())
    return false;
  if (this->type_ == elfcpp::STT_GNU_IFUNC)
    return true;
  if (this->type_ != elfcpp::STT_FUNC)
    return false;
  if (parameters->doing_static_link() || parameters->options().pie())
    return false;
  return from_outside(this);
}

// Tells whether a reference of the kind given by FLAGS must be left to the dynamic linker. The
// tests run from general to special and the first match decides, so reordering them changes
// answers: an absolute symbol, for example, has to be turned away before the ABSOLUTE_REF test,
// since its value does not move with the load address.
bool
Symbol::needs_dynamic_reloc(int flags) const
{
  if (parameters->doing_static_link())
    return false;
  if (this->is_undefined() && !parameters->options().shared())
    return false;
  if (this->is_absolute())
    return false;
  bool pic = parameters->options().output_is_position_independent();
  if ((flags & ABSOLUTE_REF) != 0 && pic)
    return true;
  // Once a PLT entry exists, a call can go there and needs no relocation of its own. In output
  // that is not position-independent the same holds for other references, because the PLT entry's
  // fixed address can stand for the function, except under FUNC_DESC_ABI, where a function's
  // address is not simply that of its code.
  if ((flags & FUNCTION_CALL) != 0 && this->has_plt_offset())
    return false;
  if ((flags & FUNC_DESC_ABI) == 0 && !pic && this->has_plt_offset())
    return false;
  return from_outside(this);
}

// Tells whether a reference resolves to the PLT entry instead of the symbol's own value. Take a
// preemptible function in a shared library that has an entry: with FUNCTION_CALL,
// needs_dynamic_reloc says false and the call uses the PLT; with ABSOLUTE_REF it says true, so the
// address is left to the dynamic linker and the PLT is not used.
bool
Symbol::use_plt_offset(int flags) const
{
  if (!this->has_plt_offset())
    return false;
  if (this->type_ == elfcpp::STT_GNU_IFUNC)
    return true;
  if (this->needs_dynamic_reloc(flags))
    return false;
  if (this->is_from_dynobj())
    return true;
  if (parameters->options().shared()
      && (this->is_undefined() || this->is_preemptible()))
    return true;
  return (flags & FUNCTION_CALL) != 0 && this->is_weak_undefined();
}

// A relative relocation adds the load address to a value fixed at link time. That works for a
// symbol bound inside the output, and for a call through a PLT entry, since the entry itself is
// part of the output wherever the function lives.
bool
Symbol::can_use_relative_reloc(bool is_function_call) const
{
  if (is_function_call && this->has_plt_offset())
    return true;
  return !from_outside(this);
}

// A copy relocation gives the program its own copy of a library's variable, so that code with
// fixed addresses can reach it. Functions are excluded because a PLT entry serves them instead.
bool
Symbol::may_need_copy_reloc() const
{
  return (!parameters->options().output_is_position_independent()
	  && parameters->options().copyreloc()
	  && this->is_from_dynobj()
	  && !this->is_func());
}

bool
Symbol::is_in_unplaced_output() const
{
  switch (this->source_)
    {
    case FROM_OBJECT:
      {
	// Shared objects and plugin files are answered first, since output_section asserts that the
	// object is neither of them.
	Object* object = this->u_.from_object.object;
	if (object->is_dynamic() || object->pluginobj() != NULL)
	  return false;
	const Output_section* os = this->output_section();
	return os != NULL && !os->is_placed();
      }
    case IN_OUTPUT_DATA:
      {
	const Output_data* od = this->u_.in_output_data.output_data;
	const Output_section* os = od->output_section();
	// Data may lack an address even when it belongs to no output section, so both tests are
	// needed. Data without an output section but with a valid address counts as placed.
	return (!od->is_address_valid()
		|| (os != NULL && !os->is_placed()));
      }
    default:
      return false;
    }
}

// Gives null for a symbol that has no output section: undefined, absolute, common, constant or
// relative to a segment. A null can also come from the object's own map when the input section was
// left out of the output.
Output_section*
Symbol::output_section() const
{
  switch (this->source_)
    {
    case FROM_OBJECT:
      {
	unsigned int shndx = this->u_.from_object.shndx;
	// This test comes before the assertions, so an undefined or non-ordinary symbol of a shared
	// object gets null, while asking for the section of one defined there stops the link.
	if (shndx == elfcpp::SHN_UNDEF || !this->is_ordinary_shndx_)
	  return NULL;
	Object* object = this->u_.from_object.object;
	varn_assert(!object->is_dynamic() && object->pluginobj() == NULL);
	Relobj* relobj = static_cast<Relobj*>(object);
	varn_assert(shndx < relobj->output_sections().size());
	return relobj->output_section(shndx);
      }
    case IN_OUTPUT_DATA:
      return this->u_.in_output_data.output_data->output_section();
    case IN_OUTPUT_SEGMENT:
    case IS_CONSTANT:
    case IS_UNDEFINED:
      return NULL;
    default:
      varn_unreachable();
    }
}

// Attaches the symbol to OS. For one from an object this is just a check that it is there already.
// A constant changes its kind to IN_OUTPUT_DATA, and u_ has to be filled in the same step because
// it held nothing useful before. The value is not touched here, so making it relative to the
// section is up to the caller.
void
Symbol::set_output_section(Output_section* os)
{
  switch (this->source_)
    {
    case FROM_OBJECT:
      varn_assert(this->output_section() == os);
      break;
    case IN_OUTPUT_DATA:
      // A script that assigns the symbol again in another section moves
      // it there.
      if (this->output_section() != os)
	{
	  this->u_.in_output_data.output_data = os;
	  this->u_.in_output_data.offset_is_from_end = false;
	}
      break;
    case IS_CONSTANT:
      this->source_ = IN_OUTPUT_DATA;
      this->u_.in_output_data.output_data = os;
      this->u_.in_output_data.offset_is_from_end = false;
      break;
    default:
      varn_unreachable();
    }
}

// The base half of allocate_common. The assertion has to run before source_ changes, since after
// that the symbol is defined in output data and no longer counts as common.
void
Symbol::allocate_base_common(Output_data* od)
{
  varn_assert(this->is_common());
  this->source_ = IN_OUTPUT_DATA;
  this->u_.in_output_data.output_data = od;
  this->u_.in_output_data.offset_is_from_end = false;
}

// Symbol_table.

Symbol_table::Symbol_table(unsigned int count,
			   const Version_script_info& version_script)
  : saw_undefined_(0), arena_(),
    table_(count, Symbol_table_hash(), std::equal_to<Symbol_table_key>(),
	   Symbol_table_type::allocator_type(&this->arena_)),
    namepool_(), forwarders_(),
    weak_aliases_(), commons_(), tls_commons_(), small_commons_(),
    large_commons_(), forced_locals_(), candidate_odr_violations_(),
    copied_symbol_dynobjs_(), version_script_(version_script), gc_(NULL),
    icf_(NULL)
{
  // COUNT is generous for the table; most inputs define far fewer names,
  // and a pool four times too large costs a cache miss per lookup.  The
  // pool doubles when it needs to.
  this->namepool_.reserve(count / 4);
}

// Makes room ahead of a large batch of adds. The pool gets a quarter of the table's count, the
// same ratio the constructor uses: reserve(100000) asks for 100000 table entries and 25000 names.
void
Symbol_table::reserve(unsigned int count)
{
  this->table_.reserve(count);
  this->namepool_.reserve(count / 4);
}

Symbol_table::~Symbol_table()
{
}

// Enters the pair of name and version, and for a default version the bare name as well. Version
// key 0 stands for no version. A fresh entry holds a null symbol, which the caller must fill in or
// erase, because later lookups take an entry to have a symbol. When there is no default version,
// INSDEFAULT is the end iterator and must not be followed.
void
Symbol_table::insert_entries(Stringpool::Key name_key,
			     Stringpool::Key version_key,
			     bool is_default_version, Insert_result* ins,
			     Insert_result* insdefault)
{
  // try_emplace makes no node for a key already present.
  *ins = this->table_.try_emplace(Symbol_table_key(name_key, version_key),
				  nullptr);
  *insdefault = std::make_pair(this->table_.end(), false);
  if (is_default_version)
    *insdefault = this->table_.try_emplace(Symbol_table_key(name_key, 0),
					   nullptr);
}

// Table keys are made of pool keys, so a name or version that the pool does not know cannot be in
// the table, and the search stops there. find is used and not add, so that asking for a name does
// not enter it. The match is exact: asking for foo without a version does not search foo's
// versions.
Symbol*
Symbol_table::lookup(const char* name, const char* version) const
{
  Stringpool::Key name_key;
  name = this->namepool_.find(name, &name_key);
  if (name == NULL)
    return NULL;
  Stringpool::Key version_key = 0;
  if (version != NULL)
    {
      version = this->namepool_.find(version, &version_key);
      if (version == NULL)
	return NULL;
    }
  Symbol_table_type::const_iterator p =
    this->table_.find(Symbol_table_key(name_key, version_key));
  if (p == this->table_.end())
    return NULL;
  return p->second;
}

// The same search without a version, for a caller that has hashed the name already. HASH must be
// the pool's own string hash of just the first LENGTH bytes, as add_from_relobj computes it; with
// another hash the name would be missed.
Symbol*
Symbol_table::lookup_hashed(const char* name, size_t length,
			    size_t hash) const
{
  Stringpool::Key name_key;
  if (this->namepool_.find_hashed(name, length, hash, &name_key) == NULL)
    return NULL;
  Symbol_table_type::const_iterator p =
    this->table_.find(Symbol_table_key(name_key, 0));
  if (p == this->table_.end())
    return NULL;
  return p->second;
}

// The target of a forwarder is kept in a side map and not in the symbol, because few symbols need
// one. make_forwarder sets the flag and the map entry together, which is why a missing entry is an
// internal error here.
Symbol*
Symbol_table::resolve_forwards(const Symbol* from) const
{
  varn_assert(from->is_forwarder());
  auto p = this->forwarders_.find(from);
  varn_assert(p != this->forwarders_.end());
  return p->second;
}

// Needed when two table entries turn out to be one symbol: objects read earlier still hold
// pointers to FROM, and resolve_forwards leads them to TO. Neither may be a forwarder at this
// point, and FROM must not be freed as long as such pointers exist.
void
Symbol_table::make_forwarder(Symbol* from, Symbol* to)
{
  varn_assert(from != to);
  varn_assert(!from->is_forwarder() && !to->is_forwarder());
  this->forwarders_[from] = to;
  from->set_forwarder();
}

// Gives false while icf_ is null, even with folding enabled, so it can be called before folding
// has been set up, as add_from_relobj may do.
bool
Symbol_table::is_section_folded(Relobj* obj, unsigned int shndx) const
{
  return (parameters->options().icf_enabled()
	  && this->icf_ != NULL
	  && this->icf_->is_section_folded(obj, shndx));
}

// Replaces the pair by the section that was kept in its place, and leaves it as it is when the
// section was not folded. Object and index belong together: the lookup reads both before either is
// overwritten.
void
Symbol_table::follow_folded_section(Relobj** pobj,
				    unsigned int* pshndx) const
{
  if (!this->is_section_folded(*pobj, *pshndx))
    return;
  Section_id folded = this->icf_->get_folded_section(*pobj, *pshndx);
  *pobj = const_cast<Relobj*>(folded.first);
  *pshndx = folded.second;
}

// The flag and the map entry are both set in define_with_copy_reloc, for the symbol and for its
// aliases, so a copied symbol has an entry here. The map is needed because after the copy the
// symbol no longer points to its shared object.
Dynobj*
Symbol_table::get_copy_source(const Symbol* sym) const
{
  varn_assert(sym->is_copied_from_dynobj());
  auto p = this->copied_symbol_dynobjs_.find(sym);
  varn_assert(p != this->copied_symbol_dynobjs_.end());
  return p->second;
}

// Applies --wrap to an undefined reference. With --wrap=malloc, malloc becomes __wrap_malloc and
// __real_malloc becomes malloc. The new name comes from the pool, so it outlives the local string.
// NAME_KEY is written just when the name changes, and the caller detects a change by comparing
// pointers.
const char*
Symbol_table::wrap_symbol(const char* name, Stringpool::Key* name_key)
{
  const char* s = name;
  std::string prefix;
  char wrap_char = parameters->target().wrap_char();
  // A target may put a character before the names. It is set aside for the match and put back in
  // front: with the character _ the name _malloc becomes ___wrap_malloc, that is _ followed by
  // __wrap_ and malloc.
  if (wrap_char != '\0' && *s == wrap_char)
    {
      prefix = wrap_char;
      ++s;
    }

  const General_options& options = parameters->options();
  if (options.is_wrap(s))
    {
      std::string wrapped = prefix + "__wrap_" + s;
      return this->namepool_.add(wrapped.c_str(), true, name_key);
    }
  const char* const real_prefix = "__real_";
  const size_t real_len = strlen(real_prefix);
  if (strncmp(s, real_prefix, real_len) == 0 && options.is_wrap(s + real_len))
    {
      std::string unwrapped = prefix + (s + real_len);
      return this->namepool_.add(unwrapped.c_str(), true, name_key);
    }
  return name;
}

// Keeps the section of a definition in a regular object when a shared object refers to the same
// name. No relocation in the input shows that use, so garbage collection would otherwise drop the
// section.
void
Symbol_table::gc_mark_dyn_syms(Symbol* sym)
{
  if (parameters->options().gc_sections()
      && sym->in_dyn()
      && sym->source() == Symbol::FROM_OBJECT
      && !sym->object()->is_dynamic())
    this->gc_mark_symbol(sym);
}

// The common path for symbols from all kinds of input. It finds or makes the table entry, then
// resolves the new symbol against the old one, or initializes a new one. After that it looks at
// what changed, to count undefined symbols, to list commons and to force hidden definitions local.
// ST_SHNDX is the section as the caller adjusted it, ORIG_ST_SHNDX the one before a discard. The
// result is null when the back end declines to make a symbol.
template<int size, bool big_endian>
Sized_symbol<size>*
Symbol_table::add_from_object(Object* object, const char* name,
			      Stringpool::Key name_key, const char* version,
			      Stringpool::Key version_key,
			      bool is_default_version,
			      const elfcpp::Sym<size, big_endian>& sym,
			      unsigned int st_shndx, bool is_ordinary,
			      unsigned int orig_st_shndx, Symbol* known)
{
  const General_options& options = parameters->options();
  if (options.any_trace_symbol() && options.is_trace_symbol(name))
    {
      // The original index is used here and in the wrap test below. A definition whose section was
      // discarded arrives with ST_SHNDX undefined, but it is still reported as a definition and is
      // not renamed by --wrap.
      if (orig_st_shndx == elfcpp::SHN_UNDEF)
	varn_info(_("%s: reference to %s"), object->name().c_str(), name);
      else
	varn_info(_("%s: definition of %s"), object->name().c_str(), name);
    }

  if (orig_st_shndx == elfcpp::SHN_UNDEF && options.any_wrap())
    {
      const char* wrap_name = this->wrap_symbol(name, &name_key);
      if (wrap_name != name)
	{
	  // A wrapped name has no version of its own, so the key falls back to 0 along with the
	  // version. Keeping the old key would enter the new name under a version that belongs to
	  // another symbol.
	  name = wrap_name;
	  version = NULL;
	  version_key = 0;
	}
    }

  // KNOWN, when not null, is the symbol of the table's entry of the
  // name without a version, which the caller looked up before.
  Insert_result ins;
  Insert_result insdefault;
  // KNOWN stands in for the lookup of the entry with version key 0. With a version or a default
  // version there would be other entries to find or fill, so it is not allowed then.
  varn_assert(known == NULL || (version_key == 0 && !is_default_version));
  if (known == NULL)
    this->insert_entries(name_key, version_key, is_default_version, &ins,
			 &insdefault);

  Sized_symbol<size>* ret;
  bool was_undefined;
  bool was_common;
  // The entry exists, so the new symbol is resolved against the one in it. was_undefined and
  // was_common have to be read before resolve, which changes the symbol in place; the bookkeeping
  // at the end compares before and after.
  if (known != NULL || !ins.second)
    {
      ret = this->get_sized_symbol<size>(known != NULL
					 ? known : ins.first->second);
      varn_assert(ret != NULL);
      was_undefined = ret->is_undefined();
      was_common = ret->is_common();
      this->resolve(ret, sym, st_shndx, is_ordinary, orig_st_shndx, object,
		    version);
      this->gc_mark_dyn_syms(ret);
      if (is_default_version)
	this->define_default_version<size, big_endian>(
	    ret, insdefault.second, &insdefault.first->second);
    }
  else if (is_default_version && !insdefault.second)
    {
      // The versioned entry is new but the bare name is known, say a reference to foo followed by
      // a definition of foo@@V1. The definition resolves into the existing symbol, and the
      // versioned entry then points to it too, so that both keys lead to one symbol.
      ret = this->get_sized_symbol<size>(insdefault.first->second);
      varn_assert(ret != NULL);
      was_undefined = ret->is_undefined();
      was_common = ret->is_common();
      this->resolve(ret, sym, st_shndx, is_ordinary, orig_st_shndx, object,
		    version);
      this->gc_mark_dyn_syms(ret);
      ins.first->second = ret;
      ret->set_is_default();
    }
  else
    {
      was_undefined = false;
      was_common = false;
      ret = make_new_symbol<size, big_endian>(&this->arena_);
      if (ret == NULL)
	{
	  // The back end declined, so the entries made a moment ago go away again. Left in place with
	  // a null symbol, they would fail the assertion at the next add of the same name.
	  this->table_.erase(ins.first);
	  if (is_default_version)
	    this->table_.erase(Symbol_table_key(name_key, 0));
	  return NULL;
	}
      ret->init_object(name, version, object, sym, st_shndx, is_ordinary);
      ins.first->second = ret;
      if (is_default_version)
	{
	  varn_assert(insdefault.second);
	  insdefault.first->second = ret;
	  ret->set_is_default();
	}
    }

  // Counts the moments when a symbol becomes undefined, not how many are undefined now: a
  // definition that arrives later does not lower the count. A further reference to a symbol
  // already undefined is not counted again, and the plugins hear of it once.
  if (!was_undefined && ret->is_undefined())
    {
      ++this->saw_undefined_;
      if (options.has_plugins())
	options.plugins()->new_undefined_symbol(ret);
    }

  if (!was_common && ret->is_common())
    {
      // A symbol is listed when it turns common, not at each further common definition, so that it
      // is not allocated twice. TLS commons come first because they need a TLS section whatever
      // their index says. The tests against 0 keep index 0 from matching a target that gives 0 for
      // a small or large common section.
      const Target& target = parameters->target();
      if (ret->type() == elfcpp::STT_TLS)
	this->tls_commons_.push_back(ret);
      else if (is_ordinary)
	this->commons_.push_back(ret);
      else if (st_shndx != 0 && st_shndx == target.small_common_shndx())
	this->small_commons_.push_back(ret);
      else if (st_shndx != 0 && st_shndx == target.large_common_shndx())
	this->large_commons_.push_back(ret);
      else
	this->commons_.push_back(ret);
    }

  // A hidden or internal symbol must not be seen from outside the output, so it becomes local. In
  // a relocatable link the next link still has to see it as global. force_local ignores a symbol
  // that is merely referenced; when the definition arrives, control comes through here again.
  if ((ret->visibility() == elfcpp::STV_HIDDEN
       || ret->visibility() == elfcpp::STV_INTERNAL)
      && (ret->binding() == elfcpp::STB_GLOBAL
	  || ret->binding() == elfcpp::STB_GNU_UNIQUE
	  || ret->binding() == elfcpp::STB_WEAK)
      && !options.relocatable())
    this->force_local(ret);

  return ret;
}

// False means that the script says nothing about NAME. The empty test comes first to spare the
// pattern search in links without a script. PVERSION and PIS_GLOBAL are worth reading just when
// the result is true.
bool
Symbol_table::version_script_lookup(const char* name, std::string* pversion,
				    bool* pis_global) const
{
  if (this->version_script_.empty())
    return false;
  return this->version_script_.get_symbol_version(name, pversion,
						  pis_global);
}

// Adds the global symbols of a regular object in two passes over the same raw table: one to hash
// the names, one to adjust and add them. SYMS points to the first global, whose index in the file
// is SYMNDX_OFFSET. A bad symbol is reported and leaves null in its place in SYMPOINTERS, and the
// loop goes on with the next.
template<int size, bool big_endian>
void
Symbol_table::add_from_relobj(Sized_relobj_file<size, big_endian>* relobj,
			      const unsigned char* syms, size_t count,
			      size_t symndx_offset, const char* sym_names,
			      size_t sym_name_size,
			      Object::Symbols* sympointers, size_t* defined)
{
  *defined = 0;
  varn_assert(size == parameters->target().get_size());

  const int sym_size = elfcpp::Elf_sizes<size>::sym_size;
  const bool just_symbols = relobj->just_symbols();
  const bool versions_in_names = !parameters->incremental_update();

  // First the names' lengths (up to an "@" version) and hashes, starting
  // the loads of their table slots; the second pass finds them loaded.
  std::vector<Name_hash>& hashes = this->name_hashes_;
  // The vector is a member so that its memory is reused from one object to the next. resize keeps
  // old values, so a symbol with a bad name offset, skipped below, may leave a stale hash behind.
  // That hash can reach a prefetch but not an add, because the second pass turns the symbol away
  // by the same test.
  hashes.resize(count);
  const unsigned char* p = syms;
  for (size_t i = 0; i < count; ++i, p += sym_size)
    {
      elfcpp::Sym<size, big_endian> sym(p);
      unsigned int st_name = sym.get_st_name();
      if (st_name >= sym_name_size)
	continue;
      const char* name = sym_names + st_name;
      const char* at = versions_in_names ? strchr(name, '@') : NULL;
      size_t len = at != NULL ? at - name : strlen(name);
      hashes[i].length = len;
      hashes[i].hash = Stringpool::string_hash(name, len);
      this->namepool_.prefetch_slot(hashes[i].hash);
    }

  // How far ahead of the one added an entry is loaded.
  const size_t ahead = 8;
  p = syms;
  for (size_t i = 0; i < count; ++i, p += sym_size)
    {
      (*sympointers)[i] = NULL;
      // The bound keeps the index inside the vector for the last entries. With 10 symbols the
      // loads run for i of 0 and 1, covering entries 8 and 9, and then stop.
      if (i + ahead < count)
	this->namepool_.prefetch_entry(hashes[i + ahead].hash);

      elfcpp::Sym<size, big_endian> sym(p);
      unsigned int st_name = sym.get_st_name();
      if (st_name >= sym_name_size)
	{
	  relobj->error(_("bad global symbol name offset %u at %zu"),
			st_name, i);
	  continue;
	}
      const char* name = sym_names + st_name;

      bool is_ordinary;
      // Symbol indexes in an extended section table count from the start of the file's symbol
      // table, locals included. Hence the offset: global number 3 of a file whose globals start at
      // 20 is looked up as 23.
      unsigned int st_shndx = relobj->adjust_sym_shndx(i + symndx_offset,
						       sym.get_st_shndx(),
						       &is_ordinary);
      // A common symbol's value is its alignment: held to the limit of a
      // section's, for the same reason.
      if ((sym.get_st_type() == elfcpp::STT_COMMON
	   || (!is_ordinary && Symbol::is_common_shndx(st_shndx)))
	  && sym.get_st_value() > max_input_section_alignment)
	{
	  relobj->error(_("common symbol %s: alignment %#llx is too large "
			  "(at most %#llx)"),
			name,
			static_cast<unsigned long long>(sym.get_st_value()),
			static_cast<unsigned long long>(
			  max_input_section_alignment));
	  continue;
	}
      // Kept from before the discard test below changes st_shndx. An index that is not ordinary,
      // such as that of an absolute or common symbol, is recorded here as SHN_UNDEF; the code
      // below therefore tests is_ordinary as well where the difference counts.
      unsigned int orig_st_shndx = st_shndx;
      if (!is_ordinary)
	orig_st_shndx = elfcpp::SHN_UNDEF;
      if (st_shndx != elfcpp::SHN_UNDEF)
	++*defined;

      bool is_defined_in_discarded_section = false;
      if (st_shndx != elfcpp::SHN_UNDEF && is_ordinary)
	{
	  if (st_shndx >= relobj->output_sections().size())
	    {
	      relobj->error(_("bad section index %u for global symbol %zu"),
			    st_shndx, i);
	      continue;
	    }
	  // A section without an output section was discarded, for example as a duplicate of a group,
	  // and its symbol becomes a reference that another file may satisfy. A folded section has no
	  // output section either, but its contents live on in the section kept instead, so its symbol
	  // stays defined.
	  if (relobj->output_section(st_shndx) == NULL
	      && !this->is_section_folded(relobj, st_shndx))
	    {
	      st_shndx = elfcpp::SHN_UNDEF;
	      is_defined_in_discarded_section = true;
	    }
	}

      // The version after an "@", where the first pass stopped.
      const size_t namelen = hashes[i].length;
      const char* ver = name[namelen] == '@' ? name + namelen : NULL;
      Stringpool::Key ver_key = 0;
      bool is_default_version = false;
      bool is_forced_local = false;
      if (ver != NULL)
	{
	  // One @ names a version and two mark it as the default. In foo@@V1 the first pass stopped
	  // after foo, ver steps over both signs, and V1 goes into the pool. In foo@V1 just one is
	  // skipped and is_default_version stays false.
	  ++ver;
	  if (*ver == '@')
	    {
	      is_default_version = true;
	      ++ver;
	    }
	  ver = this->namepool_.add(ver, true, &ver_key);
	}
      else
	{
	  std::string version;
	  bool is_global;
	  // The version script applies to definitions without a version in the name. A local match is
	  // remembered until the symbol exists; a global one with a version makes that the default; a
	  // global one without a version changes nothing.
	  if (st_shndx != elfcpp::SHN_UNDEF
	      && this->version_script_lookup(name, &version, &is_global))
	    {
	      if (!is_global)
		is_forced_local = true;
	      else if (!version.empty())
		{
		  ver = this->namepool_.add_with_length(version.c_str(),
							version.length(),
							true, &ver_key);
		  is_default_version = true;
		}
	    }
	}

      // psym selects what is added: the file's own entry, or the changed copy in symbuf. sym2 is a
      // view of symbuf, which has no contents until one of the two blocks below copies the entry
      // in, so it must not be read before that.
      elfcpp::Sym<size, big_endian>* psym = &sym;
      unsigned char symbuf[sym_size];
      elfcpp::Sym<size, big_endian> sym2(symbuf);
      if (just_symbols)
	{
	  memcpy(symbuf, p, sym_size);
	  elfcpp::Sym_write<size, big_endian> sw(symbuf);
	  // A relocatable file's values count from the start of their section, while an absolute
	  // symbol needs the full address: value 0x20 in a section at 0x1000 becomes 0x1020. In other
	  // file types the value is an address already. The original index is used because a discard
	  // may have set st_shndx to undefined.
	  if (orig_st_shndx != elfcpp::SHN_UNDEF && is_ordinary
	      && relobj->e_type() == elfcpp::ET_REL)
	    sw.put_st_value(sym.get_st_value()
			    + relobj->section_address(orig_st_shndx));
	  st_shndx = elfcpp::SHN_ABS;
	  is_ordinary = false;
	  psym = &sym2;
	}

      if (relobj->no_export()
	  && (orig_st_shndx != elfcpp::SHN_UNDEF || !is_ordinary))
	{
	  // The copy is made just when the block above did not make one; copying again would lose the
	  // address it computed. Default and protected become hidden, while hidden and internal are
	  // strict enough as they are. add_from_object then forces the hidden definition local.
	  if (psym != &sym2)
	    memcpy(symbuf, p, sym_size);
	  elfcpp::STV visibility = sym2.get_st_visibility();
	  if (visibility == elfcpp::STV_DEFAULT
	      || visibility == elfcpp::STV_PROTECTED)
	    {
	      elfcpp::Sym_write<size, big_endian> sw(symbuf);
	      unsigned char nonvis = sym2.get_st_nonvis();
	      sw.put_st_other(elfcpp::STV_HIDDEN, nonvis);
	    }
	  psym = &sym2;
	}

      Stringpool::Key name_key;
      // The length from the first pass ends the name at the @, so foo@@V1 is entered as foo. The
      // hash was made over the same length, which it must be for the pool to find the name.
      name = this->namepool_.add_hashed(name, namelen, hashes[i].hash, true,
					&name_key);

      Sized_symbol<size>* res =
	this->add_from_object(relobj, name, name_key, ver, ver_key,
			      is_default_version, *psym, st_shndx,
			      is_ordinary, orig_st_shndx);
      if (res == NULL)
	continue;

      // Has to wait until the symbol is in the table, since the script's local applies to the
      // resolved symbol and not to the file's entry.
      if (is_forced_local)
	this->force_local(res);

      // A symbol that other modules can see is a root for garbage collection: its users may be
      // outside this link, so no relocation here would keep its section. In a plain executable
      // without --export-dynamic there are no such users.
      if (parameters->options().gc_sections()
	  && res->is_externally_visible()
	  && !res->is_from_dynobj()
	  && (parameters->options().shared()
	      || parameters->options().export_dynamic()))
	this->gc_mark_symbol(res);

      if (is_defined_in_discarded_section)
	res->set_is_defined_in_discarded_section();

      (*sympointers)[i] = res;
    }
}

// Adds the symbols of a shared object. VERSYM, when present, runs in parallel with SYMS, two bytes
// for each symbol, and gives an index into VERSION_MAP. Steps in the loop header keep the two in
// line when a symbol is skipped. SYMPOINTERS may be null when the caller does not need the result.
template<int size, bool big_endian>
void
Symbol_table::add_from_dynobj(Dynobj* dynobj, const unsigned char* syms,
			      size_t count, const char* sym_names,
			      size_t sym_name_size,
			      const unsigned char* versym,
			      size_t versym_size,
			      const std::vector<const char*>* version_map,
			      Object::Symbols* sympointers, size_t* defined)
{
  *defined = 0;
  varn_assert(size == parameters->target().get_size());

  if (dynobj->just_symbols())
    {
      varn_error(_("--just-symbols does not make sense with a shared "
		   "object"));
      return;
    }

  // Checked once, so that the loop can read a version for each symbol without a bound of its own.
  // For 10 symbols 20 bytes are needed; 19 bytes give 19 / 2 = 9, which is less than 10, and the
  // file is refused.
  if (versym != NULL && versym_size / 2 < count)
    {
      dynobj->error(_("too few symbol versions"));
      return;
    }

  const int sym_size = elfcpp::Elf_sizes<size>::sym_size;
  std::vector<Sized_symbol<size>*> object_symbols;
  const unsigned char* p = syms;
  const unsigned char* vs = versym;
  for (size_t i = 0; i < count;
       ++i, p += sym_size, vs = vs != NULL ? vs + 2 : NULL)
    {
      if (sympointers != NULL)
	(*sympointers)[i] = NULL;

      elfcpp::Sym<size, big_endian> psym(p);
      // Local, internal and hidden symbols cannot be reached from outside the shared object, so
      // they must not satisfy a reference here.
      if (psym.get_st_bind() == elfcpp::STB_LOCAL
	  || psym.get_st_visibility() == elfcpp::STV_INTERNAL
	  || psym.get_st_visibility() == elfcpp::STV_HIDDEN)
	continue;

      unsigned char symbuf[sym_size];
      elfcpp::Sym<size, big_endian> sym2(symbuf);
      // Protected restricts the library's own references and not ours, so the symbol is added as a
      // default one; otherwise the merged visibility would carry over to a definition in the
      // output. psym still has the original visibility for the test further down. sym may look
      // into symbuf, so both have to live until the end of the pass.
      elfcpp::Sym<size, big_endian> sym = psym;
      if (psym.get_st_visibility() == elfcpp::STV_PROTECTED)
	{
	  memcpy(symbuf, p, sym_size);
	  elfcpp::Sym_write<size, big_endian> sw(symbuf);
	  sw.put_st_other(elfcpp::STV_DEFAULT, psym.get_st_nonvis());
	  sym = sym2;
	}

      unsigned int st_name = sym.get_st_name();
      if (st_name >= sym_name_size)
	{
	  dynobj->error(_("bad symbol name offset %u at %zu"), st_name, i);
	  continue;
	}
      const char* name = sym_names + st_name;

      bool is_ordinary;
      unsigned int st_shndx = dynobj->adjust_sym_shndx(i, sym.get_st_shndx(),
						       &is_ordinary);
      if (st_shndx != elfcpp::SHN_UNDEF)
	++*defined;

      Sized_symbol<size>* res;
      if (versym == NULL)
	{
	  Stringpool::Key name_key;
	  name = this->namepool_.add(name, true, &name_key);
	  res = this->add_from_object(dynobj, name, name_key, NULL, 0,
				      false, sym, st_shndx, is_ordinary,
				      st_shndx);
	}
      else
	{
	  // The top bit marks a version as hidden and the rest is the index: 0x8002 is the hidden
	  // version 2, and 2 alone is the same version as the default. Indexes 0 and 1 are reserved
	  // for local and global and name no version.
	  unsigned int v = elfcpp::Swap<16, big_endian>::readval(vs);
	  bool hidden = (v & elfcpp::VER_NDX_HIDDEN) != 0;
	  v &= ~static_cast<unsigned int>(elfcpp::VER_NDX_HIDDEN);

	  // A definition marked local is not offered to others. An undefined symbol with index 0 goes
	  // on, as a reference without a version.
	  if (v == static_cast<unsigned int>(elfcpp::VER_NDX_LOCAL)
	      && st_shndx != elfcpp::SHN_UNDEF)
	    continue;

	  Stringpool::Key name_key;
	  name = this->namepool_.add(name, true, &name_key);

	  if (v == static_cast<unsigned int>(elfcpp::VER_NDX_LOCAL)
	      || v == static_cast<unsigned int>(elfcpp::VER_NDX_GLOBAL))
	    res = this->add_from_object(dynobj, name, name_key, NULL, 0,
					false, sym, st_shndx, is_ordinary,
					st_shndx);
	  else
	    {
	      if (v >= version_map->size())
		{
		  dynobj->error(_("versym for symbol %zu out of range: %u"),
				i, v);
		  continue;
		}
	      const char* version = (*version_map)[v];
	      if (version == NULL)
		{
		  dynobj->error(_("versym for symbol %zu has no name: %u"),
				i, v);
		  continue;
		}
	      Stringpool::Key version_key;
	      version = this->namepool_.add(version, true, &version_key);

	      // The object defines an absolute symbol for each version, with the version as its name.
	      // Such a symbol is added without a version, so that V1 does not become V1@@V1. Both
	      // strings come from the same pool, so equal keys mean equal text.
	      if (st_shndx == elfcpp::SHN_ABS && !is_ordinary
		  && name_key == version_key)
		res = this->add_from_object(dynobj, name, name_key, NULL, 0,
					    false, sym, st_shndx, is_ordinary,
					    st_shndx);
	      else
		{
		  // Just a definition can be a default version. A reference names the version it wants,
		  // and treating it as default would tie the bare name to that version.
		  const bool is_default_version =
		    !hidden && st_shndx != elfcpp::SHN_UNDEF;
		  res = this->add_from_object(dynobj, name, name_key, version,
					      version_key, is_default_version,
					      sym, st_shndx, is_ordinary,
					      st_shndx);
		}
	    }
	}

      if (res == NULL)
	continue;

      // The scan of a program's relocations still needs to know that
      // the library binds this definition to itself.
      if (psym.get_st_visibility() == elfcpp::STV_PROTECTED
	  && st_shndx != elfcpp::SHN_UNDEF
	  && res->source() == Symbol::FROM_OBJECT
	  && res->object() == dynobj)
	res->set_is_protected_in_dynobj();

      // Candidates for weak aliases: data that this object defines in an ordinary section. The
      // test of source and object leaves out names for which an earlier file's definition was
      // kept. Functions are not collected, because the aliases matter for copy relocations, which
      // move data.
      if (st_shndx != elfcpp::SHN_UNDEF && is_ordinary
	  && sym.get_st_type() == elfcpp::STT_OBJECT
	  && res->source() == Symbol::FROM_OBJECT
	  && res->object() == dynobj)
	object_symbols.push_back(res);

      if (sympointers != NULL)
	(*sympointers)[i] = res;
    }

  this->record_weak_aliases(&object_symbols);
}

// Adds a symbol that a plugin reports for a file it has claimed. There is no extended section
// table here, so an index below SHN_LORESERVE is ordinary, and the absolute and common indexes are
// not. A version passed in is not a default one; one found in the version script is.
template<int size, bool big_endian>
Symbol*
Symbol_table::add_from_pluginobj(Object* obj, const char* name,
				 const char* ver,
				 elfcpp::Sym<size, big_endian>* sym)
{
  unsigned int st_shndx = sym->get_st_shndx();
  bool is_ordinary = st_shndx < elfcpp::SHN_LORESERVE;

  Stringpool::Key ver_key = 0;
  bool is_default_version = false;
  bool is_forced_local = false;
  if (ver != NULL)
    ver = this->namepool_.add(ver, true, &ver_key);
  else
    {
      std::string version;
      bool is_global;
      if (st_shndx != elfcpp::SHN_UNDEF
	  && this->version_script_lookup(name, &version, &is_global))
	{
	  if (!is_global)
	    is_forced_local = true;
	  else if (!version.empty())
	    {
	      ver = this->namepool_.add_with_length(version.c_str(),
						    version.length(), true,
						    &ver_key);
	      is_default_version = true;
	    }
	}
    }

  Stringpool::Key name_key;
  name = this->namepool_.add(name, true, &name_key);
  Sized_symbol<size>* res =
    this->add_from_object(obj, name, name_key, ver, ver_key,
			  is_default_version, *sym, st_shndx, is_ordinary,
			  st_shndx);
  if (res != NULL && is_forced_local)
    this->force_local(res);
  return res;
}

// Adds a symbol while reusing work from earlier calls with the same name. POOLED, if given,
// carries the pool's copy of the name, its key and the symbol found without a version; the first
// call fills it and later ones skip the pool and the table. HASHED spares the hashing when the
// pool has to be asked.
template<int size, bool big_endian>
Sized_symbol<size>*
Symbol_table::add_from_incrobj(Object* obj, const char* name,
			       const char* ver, bool is_default_version,
			       elfcpp::Sym<size, big_endian>* sym,
			       Pooled_name* pooled, const Name_hash* hashed)
{
  unsigned int st_shndx = sym->get_st_shndx();
  bool is_ordinary = st_shndx < elfcpp::SHN_LORESERVE;
  Stringpool::Key name_key;
  if (pooled != NULL && pooled->name != NULL)
    {
      name = pooled->name;
      name_key = pooled->key;
    }
  else
    {
      name = (hashed != NULL
	      ? this->namepool_.add_hashed(name, hashed->length,
					   hashed->hash, true, &name_key)
	      : this->namepool_.add(name, true, &name_key));
      if (pooled != NULL)
	{
	  pooled->name = name;
	  pooled->key = name_key;
	}
    }
  Stringpool::Key ver_key = 0;
  // Without a version there is no default version either. If the flag stayed set with key 0,
  // insert_entries would enter the same key twice, and the second try would find the null symbol
  // of the first.
  if (ver != NULL)
    ver = this->namepool_.add(ver, true, &ver_key);
  else
    is_default_version = false;
  // A later input's add of the same name without a version resolves
  // against the symbol the first one found, unless that one gave its
  // entry to a default version or names are wrapped.
  const bool unversioned = pooled != NULL && ver == NULL;
  Symbol* known = NULL;
  // A forwarder no longer stands for the entry, so the table is asked again. Under --wrap,
  // add_from_object may change the name after this point, and the stored symbol would belong to
  // the name before the change.
  if (unversioned && pooled->symbol != NULL
      && !pooled->symbol->is_forwarder()
      && !parameters->options().any_wrap())
    known = pooled->symbol;
  Sized_symbol<size>* res
    = this->add_from_object(obj, name, name_key, ver, ver_key,
			    is_default_version, *sym, st_shndx,
			    is_ordinary, st_shndx, known);
  if (unversioned)
    pooled->symbol = res;
  return res;
}

// The order of weak-alias candidates: section, value, weak first, name.
template<int size>
class Weak_alias_sorter
{
 public:
  // Symbols at one address end up next to each other with a weak one in front, which is what
  // record_weak_aliases relies on. The name comes last as a tie-breaker that does not depend on
  // pointer values, so the order is the same from run to run. The symbols must have ordinary
  // sections.
  bool
  operator()(const Sized_symbol<size>* s1,
	     const Sized_symbol<size>* s2) const
  {
    bool is_ordinary;
    unsigned int s1_shndx = s1->shndx(&is_ordinary);
    varn_assert(is_ordinary);
    unsigned int s2_shndx = s2->shndx(&is_ordinary);
    varn_assert(is_ordinary);
    if (s1_shndx != s2_shndx)
      return s1_shndx < s2_shndx;
    if (s1->value() != s2->value())
      return s1->value() < s2->value();
    if (s1->binding() != s2->binding())
      {
	if (s1->binding() == elfcpp::STB_WEAK)
	  return true;
	if (s2->binding() == elfcpp::STB_WEAK)
	  return false;
      }
    return strcmp(s1->name(), s2->name()) < 0;
  }
};

// Links the data symbols that share an address into a ring in weak_aliases_, provided one of them
// is weak. for_each_alias can then start at any member and reach the others. For weak w and strong
// a and b at one address the entries are w to a, a to b and b to w.
template<int size>
void
Symbol_table::record_weak_aliases(std::vector<Sized_symbol<size>*>* symbols)
{
  // A later entry of the same name may have replaced an earlier one's
  // definition: keep each symbol once, and only while its section is
  // still an ordinary one.
  std::sort(symbols->begin(), symbols->end());
  symbols->erase(std::unique(symbols->begin(), symbols->end()),
		 symbols->end());
  symbols->erase(std::remove_if(symbols->begin(), symbols->end(),
				[](const Sized_symbol<size>* sym)
				{
				  // The comma makes shndx run first to fill in is_ordinary, which the right side
				  // then reads. The source test stands before it because a symbol that no longer
				  // comes from an object has no section index to ask for.
				  bool is_ordinary;
				  return (sym->source() != Symbol::FROM_OBJECT
					  || (sym->shndx(&is_ordinary),
					      !is_ordinary));
				}),
		 symbols->end());
  std::sort(symbols->begin(), symbols->end(), Weak_alias_sorter<size>());

  typename std::vector<Sized_symbol<size>*>::const_iterator p =
    symbols->begin();
  while (p != symbols->end())
    {
      Sized_symbol<size>* from_sym = *p;
      ++p;
      // Weak symbols sort to the front of their address, so a strong one met here belongs to a
      // group without a weak member, and it is passed over.
      if (from_sym->binding() != elfcpp::STB_WEAK)
	continue;

      bool is_ordinary;
      unsigned int shndx = from_sym->shndx(&is_ordinary);
      Sized_symbol<size>* prev = from_sym;
      while (p != symbols->end())
	{
	  // Takes in the whole run of symbols with the same section and value, linking each to the one
	  // before it. p moves past them, so the outer loop continues with the next address and no
	  // symbol lands in two rings.
	  Sized_symbol<size>* sym = *p;
	  if (sym->shndx(&is_ordinary) != shndx
	      || sym->value() != from_sym->value())
	    break;
	  this->weak_aliases_[prev] = sym;
	  prev->set_has_alias();
	  prev = sym;
	  ++p;
	}
      // Closes the ring. A weak symbol that is alone at its address gets no entry and no flag.
      if (prev != from_sym)
	{
	  this->weak_aliases_[prev] = from_sym;
	  prev->set_has_alias();
	}
    }
}

// Linker-defined symbols.

template<int size, bool big_endian>
Sized_symbol<size>*
Symbol_table::define_special_symbol(const char** pname, const char** pversion,
				    bool only_if_ref,
				    Sized_symbol<size>** poldsym,
				    bool* resolve_oldsym)
{
  *resolve_oldsym = false;
  *poldsym = NULL;

  // The version script may give the name a default version.
  std::string v;
  // A version passed in by the caller wins over the script. A script that makes the name local is
  // not acted on here; finish_special_definition looks the name up again and forces the symbol
  // local.
  bool is_default_version = false;
  if (*pversion == NULL)
    {
      bool is_global;
      if (this->version_script_lookup(*pname, &v, &is_global)
	  && is_global && !v.empty())
	is_default_version = true;
    }

  Symbol* oldsym;
  Sized_symbol<size>* sym;
  bool add_to_table = false;
  Symbol_table_type::iterator add_loc = this->table_.end();
  bool add_def_to_table = false;
  Symbol_table_type::iterator add_def_loc = this->table_.end();

  // Here nothing is entered: the name must be in the table already and be undefined, or the
  // definition is not wanted and the result is null. The script's version is tried first and then
  // the bare name, since a reference in an object normally carries no version.
  if (only_if_ref)
    {
      oldsym = this->lookup(*pname, is_default_version ? v.c_str()
			    : *pversion);
      if (oldsym == NULL && is_default_version)
	oldsym = this->lookup(*pname, NULL);
      if (oldsym == NULL || !oldsym->is_undefined())
	return NULL;

      *pname = oldsym->name();
      if (is_default_version)
	*pversion = this->namepool_.add(v.c_str(), true, NULL);
      else
	*pversion = oldsym->version();
    }
  else
    {
      Stringpool::Key name_key;
      *pname = this->namepool_.add(*pname, true, &name_key);

      Stringpool::Key version_key = 0;
      if (is_default_version)
	*pversion = this->namepool_.add(v.c_str(), true, &version_key);
      else if (*pversion != NULL)
	*pversion = this->namepool_.add(*pversion, true, &version_key);

      Insert_result ins;
      Insert_result insdefault;
      this->insert_entries(name_key, version_key, is_default_version, &ins,
			   &insdefault);

      // The name and version are known, so the new definition competes with oldsym. With a default
      // version the entry of the bare name is brought together with it first, in the same way as
      // for a definition from an object.
      if (!ins.second)
	{
	  oldsym = ins.first->second;
	  varn_assert(oldsym != NULL);
	  if (is_default_version)
	    {
	      Sized_symbol<size>* soldsym =
		this->get_sized_symbol<size>(oldsym);
	      this->define_default_version<size, big_endian>(
		  soldsym, insdefault.second, &insdefault.first->second);
	    }
	}
      else
	{
	  varn_assert(ins.first->second == NULL);
	  add_to_table = true;
	  add_loc = ins.first;
	  // The versioned entry is new while the bare name has a symbol, as when objects refer to foo
	  // and the script puts foo in V1. The new symbol takes the versioned entry and oldsym keeps
	  // the bare one. resolve_oldsym tells the caller that both stay, so the new symbol must not
	  // be freed.
	  if (is_default_version && !insdefault.second)
	    {
	      oldsym = insdefault.first->second;
	      *resolve_oldsym = true;
	    }
	  else
	    {
	      oldsym = NULL;
	      if (is_default_version)
		{
		  add_def_to_table = true;
		  add_def_loc = insdefault.first;
		}
	    }
	}
    }

  sym = make_new_symbol<size, big_endian>(&this->arena_);
  if (sym == NULL)
    return NULL;

  // From here the table points to a symbol whose fields are not set yet, so the caller has to
  // initialize it before it looks anything up. When no entry was added there has to be an old
  // symbol for the new one to override.
  if (add_to_table)
    add_loc->second = sym;
  else
    varn_assert(oldsym != NULL);
  if (add_def_to_table)
    add_def_loc->second = sym;

  *poldsym = oldsym != NULL ? this->get_sized_symbol<size>(oldsym) : NULL;
  return sym;
}

// Byte order matters here because define_default_version builds a symbol entry in the target's
// format, and a back end makes its symbols by size and byte order.
template<int size>
Sized_symbol<size>*
Symbol_table::define_special_symbol(const char** pname,
				    const char** pversion, bool only_if_ref,
				    Sized_symbol<size>** poldsym,
				    bool* resolve_oldsym)
{
  if (parameters->target().is_big_endian())
    return this->define_special_symbol<size, true>(pname, pversion,
						   only_if_ref, poldsym,
						   resolve_oldsym);
  return this->define_special_symbol<size, false>(pname, pversion,
						  only_if_ref, poldsym,
						  resolve_oldsym);
}

// A linker-made definition: the shared first step, INIT on the new
// symbol with the pooled name and version, then the override.  A zero
// constant whose name is its version is the symbol of a version.
template<int size, typename Init>
Sized_symbol<size>*
Symbol_table::define_linker_symbol(const char* name, const char* version,
				   Defined defined, bool only_if_ref,
				   bool force_override, bool zero_constant,
				   Init init)
{
  Sized_symbol<size>* oldsym;
  bool resolve_oldsym;
  Sized_symbol<size>* sym =
    this->define_special_symbol<size>(&name, &version, only_if_ref, &oldsym,
				      &resolve_oldsym);
  if (sym == NULL)
    return NULL;
  // define_special_symbol has replaced name and version by the pool's copies, which is why they
  // are handed to INIT in place of the caller's strings. It also makes the comparison of pointers
  // below enough to tell whether the two texts are equal.
  init(sym, name, version);
  bool is_version_symbol = (zero_constant && version != NULL
			    && name == version);
  return this->finish_special_definition(name, version, defined, sym,
					 oldsym, resolve_oldsym,
					 force_override, is_version_symbol);
}

// Decides what becomes of the new symbol. Without an old one it is the definition. Otherwise it
// may override the old symbol, and then it is freed, unless it holds a table entry of its own. The
// caller has to go on with the result and not with SYM.
template<int size>
Sized_symbol<size>*
Symbol_table::finish_special_definition(const char* name,
					const char* version,
					Defined defined,
					Sized_symbol<size>* sym,
					Sized_symbol<size>* oldsym,
					bool resolve_oldsym,
					bool force_override,
					bool is_version_symbol)
{
  if (oldsym == NULL)
    {
      // A symbol that stands for a version is returned untouched: it is neither made local by the
      // script's patterns nor marked as a default version.
      if (is_version_symbol)
	return sym;
      std::string v;
      bool is_global;
      if (sym->binding() == elfcpp::STB_LOCAL
	  || (this->version_script_lookup(name, &v, &is_global)
	      && !is_global))
	this->force_local(sym);
      else if (version != NULL)
	sym->set_is_default();
      return sym;
    }

  // The override copies the new definition into the old symbol, so pointers that objects hold to
  // the old one see it. If the old definition stands, oldsym is returned unchanged.
  if (force_override
      || this->should_override_with_special(oldsym, sym->type(), defined))
    this->override_with_special(oldsym, sym);

  if (resolve_oldsym)
    return sym;

  delete_symbol(sym, &this->arena_);
  return oldsym;
}

// Picks the version for the target's word size. In a 32-bit link the value and size are narrowed
// to 32 bits on the way.
Symbol*
Symbol_table::define_in_output_data(const char* name, const char* version,
				    Defined defined, Output_data* od,
				    uint64_t value, uint64_t symsize,
				    elfcpp::STT type, elfcpp::STB binding,
				    elfcpp::STV visibility,
				    unsigned char nonvis,
				    bool offset_is_from_end,
				    bool only_if_ref)
{
  if (parameters->target().get_size() == 32)
    return this->do_define_in_output_data<32>(name, version, defined, od,
					      value, symsize, type, binding,
					      visibility, nonvis,
					      offset_is_from_end,
					      only_if_ref);
  if (parameters->target().get_size() == 64)
    return this->do_define_in_output_data<64>(name, version, defined, od,
					      value, symsize, type, binding,
					      visibility, nonvis,
					      offset_is_from_end,
					      only_if_ref);
  varn_unreachable();
}

template<int size>
Sized_symbol<size>*
Symbol_table::do_define_in_output_data(
    const char* name, const char* version, Defined defined,
    Output_data* od, typename elfcpp::Elf_types<size>::Elf_Addr value,
    typename elfcpp::Elf_types<size>::Elf_WXword symsize, elfcpp::STT type,
    elfcpp::STB binding, elfcpp::STV visibility, unsigned char nonvis,
    bool offset_is_from_end, bool only_if_ref)
{
  // The link's own data is where such a symbol belongs, even when a
  // script's PROVIDE defined it first (the script cannot know where the
  // linker puts its data inside an output section).
  bool force_override = false;
  // ONLY_IF_REF would refuse a name that is defined already, and PROVIDE has defined this one. The
  // condition is therefore lifted, and the override is forced so that the ordinary precedence
  // rules do not keep the script's value.
  if (only_if_ref)
    {
      Symbol* old = this->lookup(name, version);
      if (old != NULL && old->is_provided())
	{
	  only_if_ref = false;
	  force_override = true;
	}
    }
  return this->define_linker_symbol<size>(
      name, version, defined, only_if_ref, force_override, false,
      [&](Sized_symbol<size>* sym, const char* pname, const char* pversion) {
	sym->init_output_data(pname, pversion, od, value, symsize, type,
			      binding, visibility, nonvis,
			      offset_is_from_end, defined == PREDEFINED);
      });
}

Symbol*
Symbol_table::define_in_output_segment(const char* name, const char* version,
				       Defined defined, Output_segment* os,
				       uint64_t value, uint64_t symsize,
				       elfcpp::STT type, elfcpp::STB binding,
				       elfcpp::STV visibility,
				       unsigned char nonvis,
				       Symbol::Segment_offset_base offset_base,
				       bool only_if_ref)
{
  if (parameters->target().get_size() == 32)
    return this->do_define_in_output_segment<32>(name, version, defined, os,
						 value, symsize, type,
						 binding, visibility, nonvis,
						 offset_base, only_if_ref);
  if (parameters->target().get_size() == 64)
    return this->do_define_in_output_segment<64>(name, version, defined, os,
						 value, symsize, type,
						 binding, visibility, nonvis,
						 offset_base, only_if_ref);
  varn_unreachable();
}

// Unlike the output-data variant, this one does not look for a script's PROVIDE: with ONLY_IF_REF
// set, a name the script has defined keeps that definition. The lambda captures by reference,
// which works because it runs before this call returns.
template<int size>
Sized_symbol<size>*
Symbol_table::do_define_in_output_segment(
    const char* name, const char* version, Defined defined,
    Output_segment* os, typename elfcpp::Elf_types<size>::Elf_Addr value,
    typename elfcpp::Elf_types<size>::Elf_WXword symsize, elfcpp::STT type,
    elfcpp::STB binding, elfcpp::STV visibility, unsigned char nonvis,
    Symbol::Segment_offset_base offset_base, bool only_if_ref)
{
  return this->define_linker_symbol<size>(
      name, version, defined, only_if_ref, false, false,
      [&](Sized_symbol<size>* sym, const char* pname, const char* pversion) {
	sym->init_output_segment(pname, pversion, os, value, symsize, type,
				 binding, visibility, nonvis, offset_base,
				 defined == PREDEFINED);
      });
}

Symbol*
Symbol_table::define_as_constant(const char* name, const char* version,
				 Defined defined, uint64_t value,
				 uint64_t symsize, elfcpp::STT type,
				 elfcpp::STB binding, elfcpp::STV visibility,
				 unsigned char nonvis, bool only_if_ref,
				 bool force_override)
{
  if (parameters->target().get_size() == 32)
    return this->do_define_as_constant<32>(name, version, defined, value,
					   symsize, type, binding,
					   visibility, nonvis, only_if_ref,
					   force_override);
  if (parameters->target().get_size() == 64)
    return this->do_define_as_constant<64>(name, version, defined, value,
					   symsize, type, binding,
					   visibility, nonvis, only_if_ref,
					   force_override);
  varn_unreachable();
}

// Passes on whether the value is zero, since just a zero constant can be the symbol of a version.
// define_linker_symbol makes the final decision by comparing the name with the version.
template<int size>
Sized_symbol<size>*
Symbol_table::do_define_as_constant(
    const char* name, const char* version, Defined defined,
    typename elfcpp::Elf_types<size>::Elf_Addr value,
    typename elfcpp::Elf_types<size>::Elf_WXword symsize, elfcpp::STT type,
    elfcpp::STB binding, elfcpp::STV visibility, unsigned char nonvis,
    bool only_if_ref, bool force_override)
{
  return this->define_linker_symbol<size>(
      name, version, defined, only_if_ref, force_override, value == 0,
      [&](Sized_symbol<size>* sym, const char* pname, const char* pversion) {
	sym->init_constant(pname, pversion, value, symsize, type, binding,
			   visibility, nonvis, defined == PREDEFINED);
      });
}

// Defines a table of symbols relative to output sections. When the section is missing the symbol
// becomes the constant 0, so that references still link. For a pair such as __init_array_start and
// __init_array_end both are then 0, and a loop from one to the other does nothing.
void
Symbol_table::define_symbols(const Layout* layout, int count,
			     const Define_symbol_in_section* rows,
			     bool only_if_ref)
{
  for (int i = 0; i < count; ++i, ++rows)
    {
      const Define_symbol_in_section* p = rows;
      Output_section* os = layout->find_output_section(p->output_section);
      bool ref = only_if_ref || p->only_if_ref;
      if (os != NULL)
	this->define_in_output_data(p->name, NULL, PREDEFINED, os, p->value,
				    p->size, p->type, p->binding,
				    p->visibility, p->nonvis,
				    p->offset_is_from_end, ref);
      else
	this->define_as_constant(p->name, NULL, PREDEFINED, 0, p->size,
				 p->type, p->binding, p->visibility,
				 p->nonvis, ref, false);
    }
}

// The same for segments. A segment must have the wanted type, have the flags in segment_flags_set
// and lack those in segment_flags_clear: etext asks for PF_X set and PF_W clear, and so finds the
// code. Without a match the symbol is the constant 0.
void
Symbol_table::define_symbols(const Layout* layout, int count,
			     const Define_symbol_in_segment* rows,
			     bool only_if_ref)
{
  for (int i = 0; i < count; ++i, ++rows)
    {
      const Define_symbol_in_segment* p = rows;
      Output_segment* os = layout->find_output_segment(p->segment_type,
						       p->segment_flags_set,
						       p->segment_flags_clear);
      bool ref = only_if_ref || p->only_if_ref;
      if (os != NULL)
	this->define_in_output_segment(p->name, NULL, PREDEFINED, os,
				       p->value, p->size, p->type,
				       p->binding, p->visibility, p->nonvis,
				       p->offset_base, ref);
      else
	this->define_as_constant(p->name, NULL, PREDEFINED, 0, p->size,
				 p->type, p->binding, p->visibility,
				 p->nonvis, ref, false);
    }
}

// Moves a shared object's variable into the output at POSD plus VALUE, to be filled by a copy
// relocation. The definition goes in under the same name and version, so it meets CSYM in the
// table and overrides it in place.
template<int size>
void
Symbol_table::define_with_copy_reloc(
    Sized_symbol<size>* csym, Output_data* posd,
    typename elfcpp::Elf_types<size>::Elf_Addr value)
{
  varn_assert(csym->is_from_dynobj());
  varn_assert(!csym->is_copied_from_dynobj());
  // The object has to be read now. The definition below replaces the symbol's source, after which
  // it no longer leads to the shared object that the copy is made from.
  Object* object = csym->object();
  varn_assert(object->is_dynamic());
  Dynobj* dynobj = static_cast<Dynobj*>(object);

  // The output now holds the variable itself, so the definition is made a strong one.
  elfcpp::STB binding = csym->binding();
  if (binding == elfcpp::STB_WEAK)
    binding = elfcpp::STB_GLOBAL;

  this->define_in_output_data(csym->name(), csym->version(), COPY, posd,
			      value, csym->symsize(), csym->type(), binding,
			      csym->visibility(), csym->nonvis(), false,
			      false);

  // Set after the definition, which changes the symbol's other fields. The dynamic entry is needed
  // so that the shared object binds to the copy and not to its own variable.
  csym->set_is_copied_from_dynobj();
  csym->set_needs_dynsym_entry();
  this->copied_symbol_dynobjs_[csym] = dynobj;

  // Other names for the same variable have to follow, or the library could write through one name
  // and the program read another place through the other. The assertion shows that the override
  // has already moved the aliases to POSD; what is left is to mark them and note their source.
  this->for_each_alias(csym, [&](Symbol* sym) {
      varn_assert(sym->output_data() == posd);
      sym->set_is_copied_from_dynobj();
      this->copied_symbol_dynobjs_[sym] = dynobj;
    });
}

// Makes the bare name and the default version lead to one symbol, SYM. A symbol already under the
// bare name, say from a reference to foo seen before foo@@V1, is resolved into SYM and then
// forwards to it.
template<int size, bool big_endian>
void
Symbol_table::define_default_version(Sized_symbol<size>* sym,
				     bool default_is_new, Symbol** pdef)
{
  if (default_is_new)
    {
      *pdef = sym;
      sym->set_is_default();
      return;
    }

  Sized_symbol<size>* symdef = this->get_sized_symbol<size>(*pdef);
  if (symdef == sym)
    return;

  // The default entry has a version already: another one, or this one
  // given to an object's reference by an earlier definition of the
  // linker's or a script's.
  if (symdef->version() != NULL)
    return;

  // A shared object's symbol with a visibility other than default does not take part in binding
  // across modules, so the two entries stay apart.
  if (sym->visibility() != elfcpp::STV_DEFAULT && sym->is_from_dynobj())
    return;
  if (symdef->visibility() != elfcpp::STV_DEFAULT
      && symdef->is_from_dynobj())
    return;

  // Only an object's definition has an input section to resolve with;
  // a linker-made one stays as it is.
  if (symdef->source() != Symbol::FROM_OBJECT)
    return;

  // resolve expects an entry as found in a file, so the old symbol is written back into that form
  // in a buffer. The section index is passed separately as well, because the 16-bit field cannot
  // hold an extended index.
  bool is_ordinary;
  unsigned int shndx = symdef->shndx(&is_ordinary);
  unsigned char buf[elfcpp::Elf_sizes<size>::sym_size];
  elfcpp::Sym_write<size, big_endian> esym(buf);
  esym.put_st_name(0);
  esym.put_st_value(symdef->value());
  esym.put_st_size(symdef->symsize());
  esym.put_st_info(symdef->binding(), symdef->type());
  esym.put_st_other(symdef->visibility(), symdef->nonvis());
  esym.put_st_shndx(shndx);
  elfcpp::Sym<size, big_endian> rsym(buf);
  this->resolve(sym, rsym, shndx, is_ordinary, shndx, symdef->object(),
		symdef->version());
  // The entry written above cannot tell which kinds of file have mentioned the old symbol, so
  // these marks are carried over by hand. gc_mark_dyn_syms reads in_dyn and has to come after
  // them.
  if (symdef->in_reg())
    sym->set_in_reg();
  if (symdef->in_dyn())
    sym->set_in_dyn();
  this->gc_mark_dyn_syms(sym);
  // Objects that hold symdef now reach SYM through the forwarder, and the table entry changes as
  // well, so that later lookups find SYM directly.
  this->make_forwarder(symdef, sym);
  *pdef = sym;
  sym->set_is_default();
}

// Enters names that are wanted without an object asking for them, so that archives can be searched
// for them. gc_mark_undef_symbols relies on this having run, since it asserts that the names are
// in the table.
void
Symbol_table::add_undefined_symbols_from_command_line(Layout* layout)
{
  const General_options& options = parameters->options();
  if (!options.any_undefined() && !layout->script_options()->any_unreferenced())
    return;
  // Without any input object no target exists yet, and nothing could
  // refer to these symbols.
  if (!parameters->target_valid())
    return;
  if (parameters->target().get_size() == 32)
    this->do_add_undefined_symbols_from_command_line<32>(layout);
  else if (parameters->target().get_size() == 64)
    this->do_add_undefined_symbols_from_command_line<64>(layout);
  else
    varn_unreachable();
}

// Enters a single name as an undefined reference. It needs a valid target, because the word size
// decides which template is used.
void
Symbol_table::add_undefined_reference(const char* name)
{
  if (parameters->target().get_size() == 32)
    this->add_undefined_symbol_from_command_line<32>(name);
  else
    this->add_undefined_symbol_from_command_line<64>(name);
}

template<int size>
void
Symbol_table::do_add_undefined_symbols_from_command_line(Layout* layout)
{
  const General_options& options = parameters->options();
  for (auto p = options.undefined_begin(); p != options.undefined_end();
       ++p)
    this->add_undefined_symbol_from_command_line<size>(p->c_str());
  for (auto p = options.export_dynamic_symbol_begin();
       p != options.export_dynamic_symbol_end();
       ++p)
    this->add_undefined_symbol_from_command_line<size>(p->c_str());
  const Script_options* so = layout->script_options();
  for (auto p = so->referenced_begin(); p != so->referenced_end(); ++p)
    this->add_undefined_symbol_from_command_line<size>(p->c_str());
}

// Adds NAME as an undefined global unless the table has it. A name that is present, defined or
// not, is left alone, so repeated options do no harm.
template<int size>
void
Symbol_table::add_undefined_symbol_from_command_line(const char* name)
{
  if (this->lookup(name) != NULL)
    return;

  const char* version = NULL;
  Sized_symbol<size>* oldsym;
  bool resolve_oldsym;
  Sized_symbol<size>* sym =
    this->define_special_symbol<size>(&name, &version, false, &oldsym,
				      &resolve_oldsym);
  if (sym == NULL)
    return;
  // With resolve_oldsym the new symbol already sits in the table under its version, so it is
  // initialized and kept. Otherwise nothing refers to it and it is freed. In both cases the name
  // was known before, so it does not add to the count of undefined symbols.
  if (oldsym != NULL)
    {
      // The version script gave the name a version the table already
      // holds: the name is present.
      if (!resolve_oldsym)
	delete_symbol(sym, &this->arena_);
      else
	sym->init_undefined(name, version, elfcpp::STT_NOTYPE,
			    elfcpp::STB_GLOBAL, elfcpp::STV_DEFAULT, 0);
      return;
    }

  sym->init_undefined(name, version, elfcpp::STT_NOTYPE, elfcpp::STB_GLOBAL,
		      elfcpp::STV_DEFAULT, 0);
  ++this->saw_undefined_;
}

// Makes a definition local to the output. A plain reference is left alone, as there is nothing to
// hide yet. The flag is checked so that a symbol enters forced_locals_ once, however many files
// mention it.
void
Symbol_table::force_local(Symbol* sym)
{
  if (!sym->is_defined() && !sym->is_common())
    return;
  if (sym->is_forced_local())
    return;
  sym->set_is_forced_local();
  this->forced_locals_.push_back(sym);
}

// Puts the symbol's section on the worklist from which garbage collection starts. The object must
// not be a shared one, because of the cast to Relobj; the callers in this part of the linker test
// for that first. The target's hook runs even when there is no section to push.
void
Symbol_table::gc_mark_symbol(Symbol* sym)
{
  // A symbol that no input defines (such as one named only by -u) has
  // no section to keep.
  if (sym->source() == Symbol::FROM_OBJECT)
    {
      bool is_ordinary;
      unsigned int shndx = sym->shndx(&is_ordinary);
      if (is_ordinary && shndx != elfcpp::SHN_UNDEF)
	{
	  varn_assert(this->gc_ != NULL);
	  Relobj* relobj = static_cast<Relobj*>(sym->object());
	  this->gc_->worklist().push(Section_id(relobj, shndx));
	}
    }
  parameters->target().gc_mark_symbol(this, sym);
}

// Marks the sections of names given by -u, by --export-dynamic-symbol and in the linker script as
// roots. It belongs after add_undefined_symbols_from_command_line and after the inputs are read,
// since a definition not yet seen cannot be marked.
void
Symbol_table::gc_mark_undef_symbols(Layout* layout)
{
  // Without a target no input object was read: the names were not
  // entered, and nothing defines them.
  if (!parameters->target_valid())
    return;
  const General_options& options = parameters->options();
  for (auto p = options.undefined_begin(); p != options.undefined_end();
       ++p)
    {
      Symbol* sym = this->lookup(p->c_str());
      varn_assert(sym != NULL);
      if (sym->source() == Symbol::FROM_OBJECT
	  && !sym->object()->is_dynamic())
	this->gc_mark_symbol(sym);
    }
  for (auto p = options.export_dynamic_symbol_begin();
       p != options.export_dynamic_symbol_end();
       ++p)
    {
      // A name that is not in the table is passed over here, while for -u and for the script's
      // names it would be an internal error. Symbols still undefined, or defined in a shared
      // object, have no section of ours to keep.
      Symbol* sym = this->lookup(p->c_str());
      if (sym != NULL && sym->source() == Symbol::FROM_OBJECT
	  && !sym->object()->is_dynamic())
	this->gc_mark_symbol(sym);
    }
  const Script_options* so = layout->script_options();
  for (auto p = so->referenced_begin(); p != so->referenced_end(); ++p)
    {
      Symbol* sym = this->lookup(p->c_str());
      varn_assert(sym != NULL);
      if (sym->source() == Symbol::FROM_OBJECT
	  && !sym->object()->is_dynamic())
	this->gc_mark_symbol(sym);
    }
}

void
Symbol_table::print_stats() const
{
  fprintf(stderr, _("%s: symbol table entries: %zu; buckets: %zu\n"),
	  program_name, this->table_.size(), this->table_.bucket_count());
  this->namepool_.print_stats("symbol table stringpool");
}

// The standard symbols.

static const Define_symbol_in_section in_section[] =
{
  { "__preinit_array_start", ".preinit_array", 0, 0, elfcpp::STT_NOTYPE,
    elfcpp::STB_GLOBAL, elfcpp::STV_HIDDEN, 0, false, true },
  { "__preinit_array_end", ".preinit_array", 0, 0, elfcpp::STT_NOTYPE,
    elfcpp::STB_GLOBAL, elfcpp::STV_HIDDEN, 0, true, true },
  { "__init_array_start", ".init_array", 0, 0, elfcpp::STT_NOTYPE,
    elfcpp::STB_GLOBAL, elfcpp::STV_HIDDEN, 0, false, true },
  { "__init_array_end", ".init_array", 0, 0, elfcpp::STT_NOTYPE,
    elfcpp::STB_GLOBAL, elfcpp::STV_HIDDEN, 0, true, true },
  { "__fini_array_start", ".fini_array", 0, 0, elfcpp::STT_NOTYPE,
    elfcpp::STB_GLOBAL, elfcpp::STV_HIDDEN, 0, false, true },
  { "__fini_array_end", ".fini_array", 0, 0, elfcpp::STT_NOTYPE,
    elfcpp::STB_GLOBAL, elfcpp::STV_HIDDEN, 0, true, true },
  { "__stack", ".stack", 0, 0, elfcpp::STT_NOTYPE, elfcpp::STB_GLOBAL,
    elfcpp::STV_DEFAULT, 0, false, true }
};

// Each row gives a segment by type, flags to be set and flags to be clear, then value, size and
// the symbol's attributes, then the base. The last field says whether the symbol is made just on
// reference: _edata, __bss_start and _end are false, so they exist even when nothing refers to
// them, while edata and end leave those names to the program unless it refers to them.
static const Define_symbol_in_segment in_segment[] =
{
  { "__executable_start", elfcpp::PT_LOAD, elfcpp::PF(0), elfcpp::PF(0),
    0, 0, elfcpp::STT_NOTYPE, elfcpp::STB_GLOBAL, elfcpp::STV_DEFAULT, 0,
    Symbol::SEGMENT_START, true },
  { "etext", elfcpp::PT_LOAD, elfcpp::PF_X, elfcpp::PF_W, 0, 0,
    elfcpp::STT_NOTYPE, elfcpp::STB_GLOBAL, elfcpp::STV_DEFAULT, 0,
    Symbol::SEGMENT_END, true },
  { "_etext", elfcpp::PT_LOAD, elfcpp::PF_X, elfcpp::PF_W, 0, 0,
    elfcpp::STT_NOTYPE, elfcpp::STB_GLOBAL, elfcpp::STV_DEFAULT, 0,
    Symbol::SEGMENT_END, true },
  { "__etext", elfcpp::PT_LOAD, elfcpp::PF_X, elfcpp::PF_W, 0, 0,
    elfcpp::STT_NOTYPE, elfcpp::STB_GLOBAL, elfcpp::STV_DEFAULT, 0,
    Symbol::SEGMENT_END, true },
  { "_edata", elfcpp::PT_LOAD, elfcpp::PF_W, elfcpp::PF(0), 0, 0,
    elfcpp::STT_NOTYPE, elfcpp::STB_GLOBAL, elfcpp::STV_DEFAULT, 0,
    Symbol::SEGMENT_BSS, false },
  { "edata", elfcpp::PT_LOAD, elfcpp::PF_W, elfcpp::PF(0), 0, 0,
    elfcpp::STT_NOTYPE, elfcpp::STB_GLOBAL, elfcpp::STV_DEFAULT, 0,
    Symbol::SEGMENT_BSS, true },
  { "__bss_start", elfcpp::PT_LOAD, elfcpp::PF_W, elfcpp::PF(0), 0, 0,
    elfcpp::STT_NOTYPE, elfcpp::STB_GLOBAL, elfcpp::STV_DEFAULT, 0,
    Symbol::SEGMENT_BSS, false },
  { "_end", elfcpp::PT_LOAD, elfcpp::PF_W, elfcpp::PF(0), 0, 0,
    elfcpp::STT_NOTYPE, elfcpp::STB_GLOBAL, elfcpp::STV_DEFAULT, 0,
    Symbol::SEGMENT_END, false },
  { "end", elfcpp::PT_LOAD, elfcpp::PF_W, elfcpp::PF(0), 0, 0,
    elfcpp::STT_NOTYPE, elfcpp::STB_GLOBAL, elfcpp::STV_DEFAULT, 0,
    Symbol::SEGMENT_END, true }
};

// When the script has a SECTIONS clause it normally defines the layout symbols itself, so the
// linker's versions are made just for names still undefined. This overrides the false entries of
// in_segment. Sections and segments must exist in LAYOUT by now, or the symbols become the
// constant 0.
void
define_standard_symbols(Symbol_table* symtab, const Layout* layout)
{
  bool saw_sections_clause = layout->script_options()->saw_sections_clause();
  symtab->define_symbols(layout, sizeof in_section / sizeof in_section[0],
			 in_section, saw_sections_clause);
  symtab->define_symbols(layout, sizeof in_segment / sizeof in_segment[0],
			 in_segment, saw_sections_clause);
}

// Instantiations.

#define VARN_INSTANTIATE_SIZE(size)					\
  template class Sized_symbol<size>;					\
  template Sized_symbol<size>* new_zeroed_symbol<size>();		\
  template void Symbol_table::record_weak_aliases<size>(		\
      std::vector<Sized_symbol<size>*>*);				\
  template void Symbol_table::define_with_copy_reloc<size>(		\
      Sized_symbol<size>*, Output_data*,				\
      elfcpp::Elf_types<size>::Elf_Addr);

// The template bodies are in this source, so the combinations that other sources use have to be
// instantiated here. A new member template called from elsewhere needs a line in this macro, or in
// the one above if it depends on size alone; without it the program does not link.
#define VARN_INSTANTIATE(size, big_endian)				\
  template void								\
  Sized_symbol<size>::init_object<big_endian>(				\
      const char*, const char*, Object*,				\
      const elfcpp::Sym<size, big_endian>&, unsigned int, bool);	\
  template Sized_symbol<size>*						\
  Symbol_table::add_from_object<size, big_endian>(			\
      Object*, const char*, Stringpool::Key, const char*,		\
      Stringpool::Key, bool, const elfcpp::Sym<size, big_endian>&,	\
      unsigned int, bool, unsigned int, Symbol*);			\
  template void								\
  Symbol_table::add_from_relobj<size, big_endian>(			\
      Sized_relobj_file<size, big_endian>*, const unsigned char*,	\
      size_t, size_t, const char*, size_t, Object::Symbols*, size_t*);	\
  template void								\
  Symbol_table::add_from_dynobj<size, big_endian>(			\
      Dynobj*, const unsigned char*, size_t, const char*, size_t,	\
      const unsigned char*, size_t, const std::vector<const char*>*,	\
      Object::Symbols*, size_t*);					\
  template Symbol*							\
  Symbol_table::add_from_pluginobj<size, big_endian>(			\
      Object*, const char*, const char*,				\
      elfcpp::Sym<size, big_endian>*);					\
  template Sized_symbol<size>*						\
  Symbol_table::add_from_incrobj<size, big_endian>(			\
      Object*, const char*, const char*, bool,				\
      elfcpp::Sym<size, big_endian>*, Pooled_name*, const Name_hash*);			\
  template void								\
  Symbol_table::define_default_version<size, big_endian>(		\
      Sized_symbol<size>*, bool, Symbol**);

// The size macro is used once for each word size and the other once for each pair of size and byte
// order. Putting the size-only templates into the second macro would instantiate them twice, which
// is an error.
VARN_INSTANTIATE_SIZE(32)
VARN_INSTANTIATE_SIZE(64)
VARN_INSTANTIATE(32, false)
VARN_INSTANTIATE(32, true)
VARN_INSTANTIATE(64, false)
VARN_INSTANTIATE(64, true)

#undef VARN_INSTANTIATE
#undef VARN_INSTANTIATE_SIZE

} // End namespace varn.
