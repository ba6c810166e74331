// output-reloc.cc -- output relocation records and relocation sections.

#include "varn.h"

#include <algorithm>

#include "mapfile.h"
#include "object.h"
#include "output-reloc.h"
#include "parameters.h"
#include "symtab.h"
#include "target.h"

namespace varn
{


// Output_reloc for SHT_REL.

template<bool dynamic, int size, bool big_endian>
void
Output_reloc<elfcpp::SHT_REL, dynamic, size, big_endian>::set_type(
    unsigned int type, const Object* obj)
{
  // The bound leaves 28 bits for the type. A refused type becomes 0, so the record stays well
  // formed until the reported error ends the link.
  if (type > 0x0fffffff)
    {
      // A damaged object's type copied by a back end: refused (the link
      // stops before writing).
      if (obj != NULL)
	obj->error(_("relocation type %u is out of range"), type);
      else
	varn_error(_("relocation type %u is out of range"), type);
      type = 0;
    }
  this->type_ = type;
}

// Relocation against a global symbol, at an offset in output data. Across the constructors,
// local_sym_index_ says which member of u1_ is in use: gsym for GSYM_CODE, os for SECTION_CODE,
// arg for TARGET_CODE, otherwise relobj. shndx_ does the same for u2_: INVALID_CODE means od, and
// another value means relobj with that input section. The other methods read the members on that
// basis, so a constructor has to keep codes and members consistent.
template<bool dynamic, int size, bool big_endian>
Output_reloc<elfcpp::SHT_REL, dynamic, size, big_endian>::Output_reloc(
    Symbol* gsym, unsigned int type, Output_data* od, Address address,
    bool is_relative, bool is_symbolless, bool use_plt_offset)
  : address_(address), local_sym_index_(GSYM_CODE), type_(0),
    is_relative_(is_relative), is_symbolless_(is_symbolless),
    is_section_symbol_(false), use_plt_offset_(use_plt_offset),
    shndx_(INVALID_CODE)
{
  // Only a symbol that came from an object has one to name in the error message.
  this->set_type(type, (gsym->source() == Symbol::FROM_OBJECT
			 ? gsym->object()
			 : NULL));
  this->u1_.gsym = gsym;
  this->u2_.od = od;
  // A dynamic relocation asks for its symbol's dynsym entry now, since get_symbol_index needs the
  // index when the record is written. The call reads u1_, so it has to come after the assignments.
  if (dynamic)
    this->set_needs_dynsym_index();
}

template<bool dynamic, int size, bool big_endian>
Output_reloc<elfcpp::SHT_REL, dynamic, size, big_endian>::Output_reloc(
    Symbol* gsym, unsigned int type, Sized_relobj<size, big_endian>* relobj,
    unsigned int shndx, Address address, bool is_relative,
    bool is_symbolless, bool use_plt_offset)
  : address_(address), local_sym_index_(GSYM_CODE), type_(0),
    is_relative_(is_relative), is_symbolless_(is_symbolless),
    is_section_symbol_(false), use_plt_offset_(use_plt_offset),
    shndx_(shndx)
{
  // INVALID_CODE as a section index would make get_address read u2_ as output data instead of an
  // object.
  varn_assert(shndx != INVALID_CODE);
  this->set_type(type, relobj);
  this->u1_.gsym = gsym;
  this->u2_.relobj = relobj;
  if (dynamic)
    this->set_needs_dynsym_index();
}

// Relocation against a local symbol. With is_section_symbol set, local_sym_index is not a symbol
// index but the number of an input section, whose output section supplies the symbol.
template<bool dynamic, int size, bool big_endian>
Output_reloc<elfcpp::SHT_REL, dynamic, size, big_endian>::Output_reloc(
    Sized_relobj<size, big_endian>* relobj, unsigned int local_sym_index,
    unsigned int type, Output_data* od, Address address, bool is_relative,
    bool is_symbolless, bool is_section_symbol, bool use_plt_offset)
  : address_(address), local_sym_index_(local_sym_index), type_(0),
    is_relative_(is_relative), is_symbolless_(is_symbolless),
    is_section_symbol_(is_section_symbol), use_plt_offset_(use_plt_offset),
    shndx_(INVALID_CODE)
{
  varn_assert(local_sym_index != GSYM_CODE
	      && local_sym_index != INVALID_CODE);
  this->set_type(type, relobj);
  this->u1_.relobj = relobj;
  this->u2_.od = od;
  if (dynamic)
    this->set_needs_dynsym_index();
  if (dynamic && is_symbolless && local_sym_index == 0 && relobj != NULL)
    relobj->error(_("dynamic relocation of type %u refers to symbol 0"),
		  type);
}

// As above, but address counts from the start of input section shndx. The one object both owns the
// symbol and holds the place, so it goes into u1_ and u2_ alike.
template<bool dynamic, int size, bool big_endian>
Output_reloc<elfcpp::SHT_REL, dynamic, size, big_endian>::Output_reloc(
    Sized_relobj<size, big_endian>* relobj, unsigned int local_sym_index,
    unsigned int type, unsigned int shndx, Address address,
    bool is_relative, bool is_symbolless, bool is_section_symbol,
    bool use_plt_offset)
  : address_(address), local_sym_index_(local_sym_index), type_(0),
    is_relative_(is_relative), is_symbolless_(is_symbolless),
    is_section_symbol_(is_section_symbol), use_plt_offset_(use_plt_offset),
    shndx_(shndx)
{
  varn_assert(local_sym_index != GSYM_CODE
	      && local_sym_index != INVALID_CODE);
  varn_assert(shndx != INVALID_CODE);
  this->set_type(type, relobj);
  this->u1_.relobj = relobj;
  this->u2_.relobj = relobj;
  if (dynamic)
    this->set_needs_dynsym_index();
  // Symbol 0 has no place the loader could add the base to: a damaged
  // object, refused (the link fails before writing).
  if (dynamic && is_symbolless && local_sym_index == 0 && relobj != NULL)
    relobj->error(_("section %u: relocation of type %u at offset %#llx "
		    "refers to symbol 0 in position-independent output"),
		  shndx, type, static_cast<unsigned long long>(address));
}

// Relocation against an output section's own symbol. A relative one is also symbolless, so it asks
// for no dynsym entry and is written with symbol index 0.
template<bool dynamic, int size, bool big_endian>
Output_reloc<elfcpp::SHT_REL, dynamic, size, big_endian>::Output_reloc(
    Output_section* os, unsigned int type, Output_data* od, Address address,
    bool is_relative)
  : address_(address), local_sym_index_(SECTION_CODE), type_(0),
    is_relative_(is_relative), is_symbolless_(is_relative),
    is_section_symbol_(true), use_plt_offset_(false), shndx_(INVALID_CODE)
{
  this->set_type(type);
  this->u1_.os = os;
  this->u2_.od = od;
  // set_needs_dynsym_index covers only the dynamic table, so a static record has to ask for the
  // section's symtab index itself.
  if (dynamic)
    this->set_needs_dynsym_index();
  else
    os->set_needs_symtab_index();
}

template<bool dynamic, int size, bool big_endian>
Output_reloc<elfcpp::SHT_REL, dynamic, size, big_endian>::Output_reloc(
    Output_section* os, unsigned int type,
    Sized_relobj<size, big_endian>* relobj, unsigned int shndx,
    Address address, bool is_relative)
  : address_(address), local_sym_index_(SECTION_CODE), type_(0),
    is_relative_(is_relative), is_symbolless_(is_relative),
    is_section_symbol_(true), use_plt_offset_(false), shndx_(shndx)
{
  varn_assert(shndx != INVALID_CODE);
  this->set_type(type, relobj);
  this->u1_.os = os;
  this->u2_.relobj = relobj;
  if (dynamic)
    this->set_needs_dynsym_index();
  else
    os->set_needs_symtab_index();
}

// Relocation with no symbol at all. local_sym_index_ is 0, so get_symbol_index gives 0, and
// is_symbolless_ stays false, so a SHT_RELA record keeps its addend instead of having a symbol's
// value worked in.
template<bool dynamic, int size, bool big_endian>
Output_reloc<elfcpp::SHT_REL, dynamic, size, big_endian>::Output_reloc(
    unsigned int type, Output_data* od, Address address, bool is_relative)
  : address_(address), local_sym_index_(0), type_(0),
    is_relative_(is_relative), is_symbolless_(false),
    is_section_symbol_(false), use_plt_offset_(false), shndx_(INVALID_CODE)
{
  this->set_type(type);
  this->u1_.relobj = NULL;
  this->u2_.od = od;
}

template<bool dynamic, int size, bool big_endian>
Output_reloc<elfcpp::SHT_REL, dynamic, size, big_endian>::Output_reloc(
    unsigned int type, Sized_relobj<size, big_endian>* relobj,
    unsigned int shndx, Address address, bool is_relative)
  : address_(address), local_sym_index_(0), type_(0),
    is_relative_(is_relative), is_symbolless_(false),
    is_section_symbol_(false), use_plt_offset_(false), shndx_(shndx)
{
  varn_assert(shndx != INVALID_CODE);
  this->set_type(type, relobj);
  this->u1_.relobj = NULL;
  this->u2_.relobj = relobj;
}

// Relocation whose meaning belongs to the target. arg is stored unread and handed back to
// reloc_symbol_index, and to reloc_addend for SHT_RELA, when the record is written, so what the
// target reads through it must last until then.
template<bool dynamic, int size, bool big_endian>
Output_reloc<elfcpp::SHT_REL, dynamic, size, big_endian>::Output_reloc(
    unsigned int type, void* arg, Output_data* od, Address address)
  : address_(address), local_sym_index_(TARGET_CODE), type_(0),
    is_relative_(false), is_symbolless_(false), is_section_symbol_(false),
    use_plt_offset_(false), shndx_(INVALID_CODE)
{
  this->set_type(type);
  this->u1_.arg = arg;
  this->u2_.od = od;
}

template<bool dynamic, int size, bool big_endian>
Output_reloc<elfcpp::SHT_REL, dynamic, size, big_endian>::Output_reloc(
    unsigned int type, void* arg, Sized_relobj<size, big_endian>* relobj,
    unsigned int shndx, Address address)
  : address_(address), local_sym_index_(TARGET_CODE), type_(0),
    is_relative_(false), is_symbolless_(false), is_section_symbol_(false),
    use_plt_offset_(false), shndx_(shndx)
{
  varn_assert(shndx != INVALID_CODE);
  this->set_type(type, relobj);
  this->u1_.arg = arg;
  this->u2_.relobj = relobj;
}

template<bool dynamic, int size, bool big_endian>
void*
Output_reloc<elfcpp::SHT_REL, dynamic, size, big_endian>::target_arg() const
{
  // With another code u1_ holds a different member, and reading arg would give a wrong pointer.
  varn_assert(this->local_sym_index_ == TARGET_CODE);
  return this->u1_.arg;
}

// Makes sure the symbol this record names will have a dynamic symbol table index. A symbolless
// record is written with index 0, so it asks for nothing.
template<bool dynamic, int size, bool big_endian>
void
Output_reloc<elfcpp::SHT_REL, dynamic, size, big_endian>::
set_needs_dynsym_index()
{
  if (this->is_symbolless_)
    return;
  switch (this->local_sym_index_)
    {
    case INVALID_CODE:
      varn_unreachable();

    case GSYM_CODE:
      this->u1_.gsym->set_needs_dynsym_entry();
      break;

    case SECTION_CODE:
      this->u1_.os->set_needs_dynsym_index();
      break;

    // The target supplies its own index when the record is written, and symbol 0 needs no entry.
    case TARGET_CODE:
    case 0:
      break;

    default:
      {
	const unsigned int lsi = this->local_sym_index_;
	Sized_relobj_file<size, big_endian>* relobj =
	  this->u1_.relobj->sized_relobj();
	varn_assert(relobj != NULL);
	if (!this->is_section_symbol_)
	  relobj->set_needs_output_dynsym_entry(lsi);
	else
	  {
	    // lsi is an input section number here. The range test comes before the lookup; a number
	    // out of range and a section left out of the output both end as NULL and are reported.
	    Output_section* os = (lsi < relobj->shnum()
				  ? relobj->output_section(lsi)
				  : NULL);
	    if (os != NULL)
	      os->set_needs_dynsym_index();
	    else
	      relobj->error(_("dynamic relocation refers to section %u, "
			      "which is not in the output"), lsi);
	  }
      }
      break;
    }
}

// Follows the same cases as set_needs_dynsym_index and reads the index that was requested there,
// so it works only after the symbol tables have been numbered. Static records use the ordinary
// symbol table's index instead.
template<bool dynamic, int size, bool big_endian>
unsigned int
Output_reloc<elfcpp::SHT_REL, dynamic, size, big_endian>::get_symbol_index()
  const
{
  if (this->is_symbolless_)
    return 0;

  unsigned int index;
  switch (this->local_sym_index_)
    {
    case INVALID_CODE:
      varn_unreachable();

    case GSYM_CODE:
      if (this->u1_.gsym == NULL)
	index = 0;
      else if (dynamic)
	index = this->u1_.gsym->dynsym_index();
      else
	index = this->u1_.gsym->symtab_index();
      break;

    case SECTION_CODE:
      if (dynamic)
	index = this->u1_.os->dynsym_index();
      else
	index = this->u1_.os->symtab_index();
      break;

    case TARGET_CODE:
      index = parameters->target().reloc_symbol_index(this->u1_.arg,
						      this->type_);
      break;

    case 0:
      return 0;

    default:
      {
	const unsigned int lsi = this->local_sym_index_;
	Sized_relobj_file<size, big_endian>* relobj =
	  this->u1_.relobj->sized_relobj();
	varn_assert(relobj != NULL);
	if (!this->is_section_symbol_)
	  {
	    if (dynamic)
	      index = relobj->dynsym_index(lsi);
	    else
	      index = relobj->symtab_index(lsi);
	  }
	else
	  {
	    // The index is that of the output section's symbol, not of the input section's, which is
	    // why SHT_RELA addends are rebased by local_section_offset.
	    Output_section* os = relobj->output_section(lsi);
	    varn_assert(os != NULL);
	    if (dynamic)
	      index = os->dynsym_index();
	    else
	      index = os->symtab_index();
	  }
      }
      break;
    }
  // Stops -1U from being packed into r_info as if it were a real index.
  varn_assert(index != -1U);
  return index;
}

// Gives the value for r_offset. The place is either an offset in output data or an offset in an
// input section, which has to be mapped to its output position. For an output section at 0x1000,
// an input section placed at 0x40 in it and address_ 0x8, the result is 0x1048.
template<bool dynamic, int size, bool big_endian>
typename Output_reloc<elfcpp::SHT_REL, dynamic, size, big_endian>::Address
Output_reloc<elfcpp::SHT_REL, dynamic, size, big_endian>::get_address() const
{
  if (this->shndx_ == INVALID_CODE)
    {
      // Without output data, address_ is taken to be the full address already.
      if (this->u2_.od == NULL)
	return this->address_;
      return this->u2_.od->address() + this->address_;
    }

  Sized_relobj<size, big_endian>* relobj = this->u2_.relobj;
  Output_section* os = relobj->output_section(this->shndx_);
  Address off = relobj->get_output_section_offset(this->shndx_);
  // A single offset exists only when the input section was placed as one piece. Otherwise, as with
  // merged contents, the output section has to map this exact place.
  if (os != NULL && off != invalid_address)
    return os->address() + off + this->address_;

  Sized_relobj_file<size, big_endian>* relobj_file = relobj->sized_relobj();
  varn_assert(relobj_file != NULL);
  Address address = (os == NULL
		     ? invalid_address
		     : os->output_address(relobj_file, this->shndx_,
					  this->address_));
  if (address == invalid_address)
    {
      // A damaged object's relocation of a place that was left out (a
      // section relocated twice, say): the link fails.
      relobj->error(_("section %u: dynamic relocation at offset %#llx "
		      "applies to a place not in the output"),
		    this->shndx_,
		    static_cast<unsigned long long>(this->address_));
      return 0;
    }
  return address;
}

// Turns an addend relative to an input section into one relative to its output section, because
// the record's symbol index names the latter. For a section placed whole at 0x40, addend 0x8
// becomes 0x48. Section number 0 is excluded, since that value stands for no symbol.
template<bool dynamic, int size, bool big_endian>
typename Output_reloc<elfcpp::SHT_REL, dynamic, size, big_endian>::Address
Output_reloc<elfcpp::SHT_REL, dynamic, size, big_endian>::
local_section_offset(Addend addend) const
{
  varn_assert(this->is_local_section_symbol()
	      && this->local_sym_index_ != 0);
  const unsigned int lsi = this->local_sym_index_;
  Sized_relobj<size, big_endian>* relobj = this->u1_.relobj;
  Output_section* os = relobj->output_section(lsi);
  varn_assert(os != NULL);
  Address offset = relobj->get_output_section_offset(lsi);
  if (offset != invalid_address)
    return offset + addend;

  // Merged data: the record names the output section's symbol, so the
  // addend counts from the section's start.
  Sized_relobj_file<size, big_endian>* relobj_file = relobj->sized_relobj();
  varn_assert(relobj_file != NULL);
  // The addend picks a place in the input section, and different addends may land in unrelated
  // parts of the merged data. If the place maps to 0x2030 and the output section starts at 0x2000,
  // the result is 0x30.
  Address address = os->output_address(relobj_file, lsi, addend);
  varn_assert(address != invalid_address);
  return address - os->address();
}

// Computes symbol plus addend at link time. The SHT_RELA write stores the result as the addend of
// a symbolless record, which has no symbol index for the loader to use.
template<bool dynamic, int size, bool big_endian>
typename Output_reloc<elfcpp::SHT_REL, dynamic, size, big_endian>::Address
Output_reloc<elfcpp::SHT_REL, dynamic, size, big_endian>::symbol_value(
    Addend addend) const
{
  if (this->local_sym_index_ == GSYM_CODE)
    {
      const Sized_symbol<size>* sym =
	static_cast<const Sized_symbol<size>*>(this->u1_.gsym);
      // With use_plt_offset_ the symbol is represented by the address of its PLT entry. A global
      // without such an entry falls back to its own value.
      if (this->use_plt_offset_ && sym->has_plt_offset())
	return parameters->target().plt_address_for_global(sym) + addend;
      return sym->value() + addend;
    }
  if (this->local_sym_index_ == SECTION_CODE)
    {
      varn_assert(!this->use_plt_offset_);
      return this->u1_.os->address() + addend;
    }
  // Symbol 0 (refused when the record was made) has the value 0.
  if (this->local_sym_index_ == 0)
    return addend;
  // From here on lsi must be a real symbol index. A symbolless record made with is_section_symbol
  // for a non-zero local index would stop at this check, because its number is that of a section.
  varn_assert(this->local_sym_index_ != TARGET_CODE
	      && this->local_sym_index_ != INVALID_CODE
	      && !this->is_section_symbol_);
  const unsigned int lsi = this->local_sym_index_;
  Sized_relobj_file<size, big_endian>* relobj =
    this->u1_.relobj->sized_relobj();
  varn_assert(relobj != NULL);
  if (this->use_plt_offset_)
    return parameters->target().plt_address_for_local(relobj, lsi) + addend;
  const Symbol_value<size>* symval = relobj->local_symbol(lsi);
  // The addend is passed in rather than added to the result, so the symbol value can map the two
  // together.
  return symval->value(relobj, addend);
}

// Writes the two fields that SHT_REL and SHT_RELA records share. elf_r_info packs index and type
// by ELF class: symbol 3 and type 7 give 0x307 in 32-bit output and 0x300000007 in 64-bit.
template<bool dynamic, int size, bool big_endian>
template<typename Write_rel>
void
Output_reloc<elfcpp::SHT_REL, dynamic, size, big_endian>::write_rel(
    Write_rel* wr) const
{
  wr->put_r_offset(this->get_address());
  unsigned int sym_index = this->get_symbol_index();
  wr->put_r_info(elfcpp::elf_r_info<size>(sym_index, this->type_));
}

template<bool dynamic, int size, bool big_endian>
void
Output_reloc<elfcpp::SHT_REL, dynamic, size, big_endian>::write(
    unsigned char* pov) const
{
  elfcpp::Rel_write<size, big_endian> orel(pov);
  this->write_rel(&orel);
}

// Orders relative records before the rest, then by symbol index, address and type. Relative
// records need no symbol lookup, so a loader can process them as one block, and records with the
// same symbol side by side let it reuse a lookup. Two relative records go straight to the address
// comparison. The result is 0 only if the remaining keys are equal too.
template<bool dynamic, int size, bool big_endian>
int
Output_reloc<elfcpp::SHT_REL, dynamic, size, big_endian>::compare(
    const Output_reloc& r2) const
{
  if (this->is_relative_)
    {
      if (!r2.is_relative_)
	return -1;
    }
  else if (r2.is_relative_)
    return 1;
  else
    {
      unsigned int sym1 = this->get_symbol_index();
      unsigned int sym2 = r2.get_symbol_index();
      if (sym1 < sym2)
	return -1;
      else if (sym1 > sym2)
	return 1;
    }

  // Going through uint64_t zero-extends a 32-bit address, so 0x80000000 sorts after 0x7fffffff. A
  // 64-bit address with its top bit set becomes negative and sorts first.
  int64_t addr1 = static_cast<int64_t>(static_cast<uint64_t>(
      this->get_address()));
  int64_t addr2 = static_cast<int64_t>(static_cast<uint64_t>(
      r2.get_address()));
  if (addr1 < addr2)
    return -1;
  else if (addr1 > addr2)
    return 1;

  if (this->type_ < r2.type_)
    return -1;
  else if (this->type_ > r2.type_)
    return 1;
  return 0;
}

// Output_reloc for SHT_RELA.

template<bool dynamic, int size, bool big_endian>
void
Output_reloc<elfcpp::SHT_RELA, dynamic, size, big_endian>::write(
    unsigned char* pov) const
{
  elfcpp::Rela_write<size, big_endian> orel(pov);
  this->rel_.write_rel(&orel);
  Addend addend;
  // What the addend means depends on what the record names. A symbolless record has index 0, so
  // the addend carries the whole value: a symbol at 0x1200 with addend 0x34 gives 0x1234. A local
  // section symbol is written as the output section's, so its addend is rebased. A target record
  // leaves the choice to the target, and the rest keep the addend as given.
  if (this->rel_.is_target_specific())
    addend = parameters->target().reloc_addend(this->rel_.target_arg(),
					       this->rel_.type(),
					       this->addend_);
  else if (this->rel_.is_symbolless())
    addend = this->rel_.symbol_value(this->addend_);
  else if (this->rel_.is_local_section_symbol())
    addend = this->rel_.local_section_offset(this->addend_);
  else
    addend = this->addend_;
  orel.put_r_addend(addend);
}

// Output_data_reloc_base.

template<int sh_type, bool dynamic, int size, bool big_endian>
void
Output_data_reloc_base<sh_type, dynamic, size, big_endian>::add(
    Output_data* od, const Output_reloc_type& reloc)
{
  // A dynamic record is counted against the data it applies to, so od is required; a static record
  // may pass NULL.
  varn_assert(!dynamic || od != NULL);
  this->relocs_.push_back(reloc);
  // The size follows the record count, so layout sees it before anything is written: three 24-byte
  // records make 72 bytes.
  this->set_current_data_size(this->relocs_.size() * reloc_size);
  if (dynamic)
    od->add_dynamic_reloc();
  if (reloc.is_relative())
    this->bump_relative_reloc_count();
  Sized_relobj<size, big_endian>* relobj = reloc.get_relobj();
  // The object is given the record's position in relocs_, in order of adding. Sorting in do_write
  // may put the record elsewhere in the file.
  if (relobj != NULL)
    relobj->add_dyn_reloc(this->relocs_.size() - 1);
}

template<int sh_type, bool dynamic, int size, bool big_endian>
void
Output_data_reloc_base<sh_type, dynamic, size, big_endian>::
do_adjust_output_section(Output_section* os)
{
  os->set_entsize(reloc_size);
  // sh_link must name the table that the symbol indexes refer to. Output_section::write_header
  // asserts that a dynamic symbol table exists when the dynsym mark is set, so a static link,
  // which may have none, leaves the mark off.
  if (!dynamic)
    os->set_should_link_to_symtab();
  else if (!parameters->doing_static_link())
    os->set_should_link_to_dynsym();
}

// Writes the records in order of adding, or sorted, and empties relocs_ afterwards, so it can run
// only once. Symbol indexes and addresses have to be final, because writing a record looks them
// up.
template<int sh_type, bool dynamic, int size, bool big_endian>
void
Output_data_reloc_base<sh_type, dynamic, size, big_endian>::do_write(
    Output_file* of)
{
  const off_t off = this->offset();
  const off_t oview_size = this->data_size();
  if (oview_size == 0)
    {
      this->relocs_.clear();
      return;
    }
  unsigned char* const oview = of->get_output_view(off, oview_size);

  unsigned char* pov = oview;
  if (this->sort_relocs())
    {
      varn_assert(dynamic);
      varn_assert(this->relocs_.size() < 0xffffffffU);
      // The first callback fills in the key of record i, and the second writes record i at the
      // next free slot. Records reach the file in the order of the second callback's calls, while
      // relocs_ itself is not rearranged, so the index i stays valid throughout.
      sort_reloc_keys(this->relocs_.size(),
		      [this](size_t i, Output_reloc_sort_key* key)
		      { this->relocs_[i].sort_key(key); },
		      [this, &pov](size_t i)
		      {
			this->relocs_[i].write(pov);
			pov += reloc_size;
		      });
    }
  else
    for (size_t i = 0; i < this->relocs_.size(); ++i)
      {
	this->relocs_[i].write(pov);
	pov += reloc_size;
      }
  // The size set by add must equal the bytes written, or the section would overlap its neighbour
  // or leave a gap.
  varn_assert(pov - oview == oview_size);

  of->write_output_view(off, oview_size, oview);
  this->relocs_.clear();
}

template<int sh_type, bool dynamic, int size, bool big_endian>
void
Output_data_reloc_base<sh_type, dynamic, size, big_endian>::
do_print_to_mapfile(Mapfile* mapfile) const
{
  if (dynamic)
    mapfile->print_output_data(this, _("** dynamic relocs"));
  else
    mapfile->print_output_data(this, _("** relocs"));
}

// The generic adds.

template<bool dynamic, int size, bool big_endian>
void
Output_data_reloc<elfcpp::SHT_REL, dynamic, size, big_endian>::
add_global_generic(Symbol* gsym, unsigned int type, Output_data* od,
		   uint64_t address, uint64_t addend)
{
  // SHT_REL records have no addend field, so a non-zero addend would be lost without notice; it
  // has to be in the relocated contents instead. Records made by the generic adds are neither
  // relative nor symbolless and do not use the PLT address.
  varn_assert(addend == 0);
  this->add(od, Output_reloc_type(gsym, type, od,
				  static_cast<Address>(address), false, false,
				  false));
}

template<bool dynamic, int size, bool big_endian>
void
Output_data_reloc<elfcpp::SHT_REL, dynamic, size, big_endian>::
add_global_generic(Symbol* gsym, unsigned int type, Output_data* od,
		   Relobj* relobj, unsigned int shndx, uint64_t address,
		   uint64_t addend)
{
  varn_assert(addend == 0);
  // The cast is not checked: relobj must be an object of this size and byte order.
  Sized_relobj<size, big_endian>* sized_relobj =
    static_cast<Sized_relobj<size, big_endian>*>(relobj);
  this->add(od, Output_reloc_type(gsym, type, sized_relobj, shndx,
				  static_cast<Address>(address), false, false,
				  false));
}

template<bool dynamic, int size, bool big_endian>
void
Output_data_reloc<elfcpp::SHT_REL, dynamic, size, big_endian>::
add_local_generic(Relobj* relobj, unsigned int local_sym_index,
		  unsigned int type, Output_data* od, uint64_t address,
		  uint64_t addend)
{
  varn_assert(addend == 0);
  Sized_relobj<size, big_endian>* sized_relobj =
    static_cast<Sized_relobj<size, big_endian>*>(relobj);
  // The last two flags are false, so local_sym_index is taken as a symbol index and not as a
  // section number.
  this->add(od, Output_reloc_type(sized_relobj, local_sym_index, type, od,
				  static_cast<Address>(address), false, false,
				  false, false));
}

template<bool dynamic, int size, bool big_endian>
void
Output_data_reloc<elfcpp::SHT_REL, dynamic, size, big_endian>::
add_local_generic(Relobj* relobj, unsigned int local_sym_index,
		  unsigned int type, Output_data* od, unsigned int shndx,
		  uint64_t address, uint64_t addend)
{
  varn_assert(addend == 0);
  Sized_relobj<size, big_endian>* sized_relobj =
    static_cast<Sized_relobj<size, big_endian>*>(relobj);
  // od serves only for the count in add; the place itself is given by the object and shndx.
  this->add(od, Output_reloc_type(sized_relobj, local_sym_index, type, shndx,
				  static_cast<Address>(address), false, false,
				  false, false));
}

template<bool dynamic, int size, bool big_endian>
void
Output_data_reloc<elfcpp::SHT_REL, dynamic, size, big_endian>::
add_output_section_generic(Output_section* os, unsigned int type,
			   Output_data* od, uint64_t address,
			   uint64_t addend)
{
  varn_assert(addend == 0);
  // With is_relative false the record is not symbolless either, so the section's symbol is asked
  // for in dynsym or symtab.
  this->add(od, Output_reloc_type(os, type, od,
				  static_cast<Address>(address), false));
}

template<bool dynamic, int size, bool big_endian>
void
Output_data_reloc<elfcpp::SHT_REL, dynamic, size, big_endian>::
add_output_section_generic(Output_section* os, unsigned int type,
			   Output_data* od, Relobj* relobj,
			   unsigned int shndx, uint64_t address,
			   uint64_t addend)
{
  varn_assert(addend == 0);
  Sized_relobj<size, big_endian>* sized_relobj =
    static_cast<Sized_relobj<size, big_endian>*>(relobj);
  // os supplies only the symbol. The place is input section shndx of the object, which may end up
  // in a different output section.
  this->add(od, Output_reloc_type(os, type, sized_relobj, shndx,
				  static_cast<Address>(address), false));
}

template<bool dynamic, int size, bool big_endian>
void
Output_data_reloc<elfcpp::SHT_RELA, dynamic, size, big_endian>::
add_global_generic(Symbol* gsym, unsigned int type, Output_data* od,
		   uint64_t address, uint64_t addend)
{
  // The addend arrives as uint64_t and is narrowed to Addend. Where that is 32 bits wide,
  // 0xfffffffffffffffc becomes 0xfffffffc, which still acts as -4 in 32-bit arithmetic.
  this->add(od, Output_reloc_type(gsym, type, od,
				  static_cast<Address>(address),
				  static_cast<Addend>(addend), false, false,
				  false));
}

template<bool dynamic, int size, bool big_endian>
void
Output_data_reloc<elfcpp::SHT_RELA, dynamic, size, big_endian>::
add_global_generic(Symbol* gsym, unsigned int type, Output_data* od,
		   Relobj* relobj, unsigned int shndx, uint64_t address,
		   uint64_t addend)
{
  Sized_relobj<size, big_endian>* sized_relobj =
    static_cast<Sized_relobj<size, big_endian>*>(relobj);
  this->add(od, Output_reloc_type(gsym, type, sized_relobj, shndx,
				  static_cast<Address>(address),
				  static_cast<Addend>(addend), false, false,
				  false));
}

template<bool dynamic, int size, bool big_endian>
void
Output_data_reloc<elfcpp::SHT_RELA, dynamic, size, big_endian>::
add_local_generic(Relobj* relobj, unsigned int local_sym_index,
		  unsigned int type, Output_data* od, uint64_t address,
		  uint64_t addend)
{
  Sized_relobj<size, big_endian>* sized_relobj =
    static_cast<Sized_relobj<size, big_endian>*>(relobj);
  // The symbol keeps its own index in the file, so its addend is written unchanged; write rebases
  // addends only for section symbols.
  this->add(od, Output_reloc_type(sized_relobj, local_sym_index, type, od,
				  static_cast<Address>(address),
				  static_cast<Addend>(addend), false, false,
				  false, false));
}

template<bool dynamic, int size, bool big_endian>
void
Output_data_reloc<elfcpp::SHT_RELA, dynamic, size, big_endian>::
add_local_generic(Relobj* relobj, unsigned int local_sym_index,
		  unsigned int type, Output_data* od, unsigned int shndx,
		  uint64_t address, uint64_t addend)
{
  Sized_relobj<size, big_endian>* sized_relobj =
    static_cast<Sized_relobj<size, big_endian>*>(relobj);
  // address is an offset within input section shndx, which get_address maps to the output only
  // when the record is written.
  this->add(od, Output_reloc_type(sized_relobj, local_sym_index, type, shndx,
				  static_cast<Address>(address),
				  static_cast<Addend>(addend), false, false,
				  false, false));
}

template<bool dynamic, int size, bool big_endian>
void
Output_data_reloc<elfcpp::SHT_RELA, dynamic, size, big_endian>::
add_output_section_generic(Output_section* os, unsigned int type,
			   Output_data* od, uint64_t address,
			   uint64_t addend)
{
  // The addend counts from the start of os, since the symbol written is that of the output section
  // itself.
  this->add(od, Output_reloc_type(os, type, od,
				  static_cast<Address>(address),
				  static_cast<Addend>(addend), false));
}

template<bool dynamic, int size, bool big_endian>
void
Output_data_reloc<elfcpp::SHT_RELA, dynamic, size, big_endian>::
add_output_section_generic(Output_section* os, unsigned int type,
			   Output_data* od, Relobj* relobj,
			   unsigned int shndx, uint64_t address,
			   uint64_t addend)
{
  Sized_relobj<size, big_endian>* sized_relobj =
    static_cast<Sized_relobj<size, big_endian>*>(relobj);
  this->add(od, Output_reloc_type(os, type, sized_relobj, shndx,
				  static_cast<Address>(address),
				  static_cast<Addend>(addend), false));
}

// The class templates are defined in this source file, so each combination of section type, static
// or dynamic use, size and byte order that is used elsewhere needs an explicit instantiation here.
#define VARN_INSTANTIATE_ONE(sh_type, dynamic, size, big_endian)	\
  template class Output_reloc<sh_type, dynamic, size, big_endian>;	\
  template class Output_data_reloc_base<sh_type, dynamic, size,		\
					big_endian>;			\
  template class Output_data_reloc<sh_type, dynamic, size, big_endian>;

#define VARN_INSTANTIATE(size, big_endian)				\
  VARN_INSTANTIATE_ONE(elfcpp::SHT_REL, false, size, big_endian)	\
  VARN_INSTANTIATE_ONE(elfcpp::SHT_REL, true, size, big_endian)		\
  VARN_INSTANTIATE_ONE(elfcpp::SHT_RELA, false, size, big_endian)	\
  VARN_INSTANTIATE_ONE(elfcpp::SHT_RELA, true, size, big_endian)

VARN_INSTANTIATE(32, false)
VARN_INSTANTIATE(32, true)
VARN_INSTANTIATE(64, false)
VARN_INSTANTIATE(64, true)

#undef VARN_INSTANTIATE
#undef VARN_INSTANTIATE_ONE

} // End namespace varn.
