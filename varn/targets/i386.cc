// i386.cc -- the i386 back end: its descriptions, selectors, code fill,
// local labels, split-stack prologues, relocation scanning and
// application, and the relaxation of thread-local accesses.

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "x86-code-fill.h"
#include "x86-common.h"
#include "backends.h"
#include "copy-relocs.h"
#include "mapfile.h"
#include "output-got.h"
#include "output-reloc.h"
#include "elfcpp.h"
#include "i386.h"
#include "errors.h"
#include "gc.h"
#include "gc-relocs.h"
#include "layout.h"
#include "nacl.h"
#include "object.h"
#include "options.h"
#include "output.h"
#include "parameters.h"
#include "reloc.h"
#include "symtab.h"
#include "target.h"
#include "target-reloc.h"
#include "target-relocatable.h"
#include "target-select.h"
#include "tls.h"

namespace varn
{

namespace
{

const Target::Target_info i386_info =
{
  32, false, elfcpp::EM_386, false, false, true, true, true, '\0',
  "/usr/lib/libc.so.1", 0x08048000, 0x1000, 0x1000, false, 0,
  elfcpp::SHN_UNDEF, elfcpp::SHN_UNDEF, 0, 0, NULL, NULL, "_start"
};

const Target::Target_info i386_nacl_info =
{
  32, false, elfcpp::EM_386, false, false, true, true, true, '\0',
  "/lib/ld-nacl-x86-32.so.1", 0x20000, 0x10000, 0x10000, true, 0x10000000,
  elfcpp::SHN_UNDEF, elfcpp::SHN_UNDEF, 0, 0, NULL, NULL, "_start"
};

typedef Relocate_functions<32, false> Funcs;

// Adds VALUE to the 32-bit field at VIEW (the field holds the addend);
// 32-bit fields wrap with the address space.
inline void
add32(unsigned char* view, uint32_t value)
{ Funcs::rel32(view, value); }

// Whether VALUE, read as a 32-bit quantity, fits a BITS-bit field: read
// signed when SIGNED_ONLY, else signed or unsigned.
template<int bits>
bool
fits_small(uint32_t value, bool signed_only)
{
  const int64_t lim = static_cast<int64_t>(1) << (bits - 1);
  const int64_t s = static_cast<int32_t>(value);
  const bool fits_signed = s >= -lim && s < lim;
  const bool fits_unsigned = (value >> bits) == 0;
  return signed_only ? fits_signed : (fits_signed || fits_unsigned);
}

// The ten thread-local types this back end relaxes or applies.
bool
is_tls_reloc(unsigned int r_type)
{
  switch (r_type)
    {
    case elfcpp::R_386_TLS_IE:
    case elfcpp::R_386_TLS_GOTIE:
    case elfcpp::R_386_TLS_LE:
    case elfcpp::R_386_TLS_GD:
    case elfcpp::R_386_TLS_LDM:
    case elfcpp::R_386_TLS_LDO_32:
    case elfcpp::R_386_TLS_IE_32:
    case elfcpp::R_386_TLS_LE_32:
    case elfcpp::R_386_TLS_GOTDESC:
    case elfcpp::R_386_TLS_DESC_CALL:
      return true;
    default:
      return false;
    }
}

// The size of the field a relocation patches, for the relocatable scan
// and section GC.
class Relocatable_size_for_reloc
{
 public:
  static unsigned int
  get_size_for_reloc(unsigned int r_type, Relobj* object)
  {
    if (is_tls_reloc(r_type))
      return 0;
    switch (r_type)
      {
      case elfcpp::R_386_NONE:
      case elfcpp::R_386_GNU_VTINHERIT:
      case elfcpp::R_386_GNU_VTENTRY:
	return 0;
      case elfcpp::R_386_32:
      case elfcpp::R_386_PC32:
      case elfcpp::R_386_GOT32:
      case elfcpp::R_386_GOT32X:
      case elfcpp::R_386_PLT32:
      case elfcpp::R_386_GOTOFF:
      case elfcpp::R_386_GOTPC:
	return 4;
      case elfcpp::R_386_16:
      case elfcpp::R_386_PC16:
	return 2;
      case elfcpp::R_386_8:
      case elfcpp::R_386_PC8:
	return 1;
      case elfcpp::R_386_COPY:
      case elfcpp::R_386_GLOB_DAT:
      case elfcpp::R_386_JUMP_SLOT:
      case elfcpp::R_386_RELATIVE:
      case elfcpp::R_386_IRELATIVE:
      case elfcpp::R_386_TLS_TPOFF:
      case elfcpp::R_386_TLS_DTPMOD32:
      case elfcpp::R_386_TLS_DTPOFF32:
      case elfcpp::R_386_TLS_TPOFF32:
      case elfcpp::R_386_TLS_DESC:
	object->error(_("unexpected reloc %u in object file"), r_type);
	return 0;
      default:
	object->error(_("unsupported reloc %u in object file"), r_type);
	return 0;
      }
  }
};

typedef Output_data_reloc<elfcpp::SHT_REL, true, 32, false> Reloc_section;

// The code of one kind of table. The unused bytes of an entry are nops.
// A position-dependent table (ABSOLUTE) reaches .got.plt by address, a
// position-independent one through %ebx.
struct I386_plt_variant
{
  unsigned int entry_size;
  bool absolute;
  // Entry 0 pushes word 1 of .got.plt and jumps through word 2 (whose
  // addresses an absolute table patches in at 2 and 8).
  const char* first;
  unsigned int first_len;
  // An entry jumps through its .got.plt word (the field at 2); its lazy
  // path, at ENTRY_LAZY, pushes the offset of its relocation and jumps
  // back to entry 0.
  const char* entry;
  unsigned int entry_len;
  unsigned int entry_lazy;
  // The FDE of the table's code.
  const unsigned char* fde;
};

const unsigned char standard_plt_fde[32] =
{
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0e, 8, 0x46, 0x0e, 0x0c, 0x4a, 0x0f,
  0x0b, 0x74, 4, 0x78, 0, 0x3f, 0x1a, 0x3b, 0x2a, 0x32, 0x24, 0x22,
  0, 0, 0, 0
};

// The NaCl entries: indirect jumps masked to 32-byte bundles.
const unsigned char nacl_plt_fde[32] =
{
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0e, 8, 0x46, 0x0e, 0x0c, 0x7a, 0x0f,
  0x0d, 0x74, 4, 0x78, 0, 8, 0x3f, 0x1a, 8, 0x25, 0x2a, 0x32, 0x24, 0x22,
  0, 0
};

const I386_plt_variant i386_exec_plt =
{
  16, true,
  "\xff\x35\0\0\0\0\xff\x25\0\0\0\0\0\0\0\0", 16,
  "\xff\x25\0\0\0\0", 6, 6, standard_plt_fde
};

const I386_plt_variant i386_dyn_plt =
{
  16, false,
  "\xff\xb3\x04\0\0\0\xff\xa3\x08\0\0\0\0\0\0\0", 16,
  "\xff\xa3\0\0\0\0", 6, 6, standard_plt_fde
};

const I386_plt_variant i386_nacl_exec_plt =
{
  64, true,
  "\xff\x35\0\0\0\0\x8b\x0d\0\0\0\0\x83\xe1\xe0\xff\xe1", 17,
  "\x8b\x0d\0\0\0\0\x83\xe1\xe0\xff\xe1", 11, 32, nacl_plt_fde
};

const I386_plt_variant i386_nacl_dyn_plt =
{
  64, false,
  "\xff\xb3\x04\0\0\0\x8b\x4b\x08\x83\xe1\xe0\xff\xe1", 14,
  "\x8b\x8b\0\0\0\0\x83\xe1\xe0\xff\xe1", 11, 32, nacl_plt_fde
};

// The .plt contents, with the matching words of .got.plt and the .rel.plt
// relocations.  Entry 0 calls the resolver; then the lazily bound
// entries; then the entries of IFUNC symbols resolved at load time.

class Output_data_plt_i386 : public Output_data_plt_x86<32, elfcpp::SHT_REL>
{
 public:
  Output_data_plt_i386(const I386_plt_variant* variant, Layout* layout,
		       Output_data_space* got_plt,
		       Output_data_space* got_irelative)
    : Output_data_plt_x86(variant->entry_size, layout, got_plt,
			  got_irelative),
      variant_(variant), global_ifuncs_(), local_ifuncs_()
  { }

  void
  add_entry(Symbol_table* symtab, Layout* layout, Symbol* gsym);

  unsigned int
  add_local_ifunc_entry(Symbol_table* symtab, Layout* layout,
			Sized_relobj_file<32, false>* object,
			unsigned int local_sym_index);

  unsigned int
  get_plt_entry_size() const
  { return this->variant_->entry_size; }

  uint64_t
  address_for_global(const Symbol* gsym) const
  {
    uint64_t offset = 0;
    if (gsym->type() == elfcpp::STT_GNU_IFUNC
	&& gsym->can_use_relative_reloc(false))
      offset = (this->count_ + 1) * this->get_plt_entry_size();
    return this->address() + offset + gsym->plt_offset();
  }

  uint64_t
  address_for_local(const Relobj* object, unsigned int r_sym) const
  {
    return (this->address()
	    + (this->count_ + 1) * this->get_plt_entry_size()
	    + object->local_plt_offset(r_sym));
  }

  // The place in the IRELATIVE block of the entry of GSYM, or of local
  // symbol R_SYM of OBJECT (which has one); -1U for an ordinary entry or
  // none.
  unsigned int
  irelative_index(const Symbol* gsym) const
  {
    if (!gsym->has_plt_offset()
	|| gsym->type() != elfcpp::STT_GNU_IFUNC
	|| !gsym->can_use_relative_reloc(false))
      return -1U;
    return gsym->plt_offset() / this->get_plt_entry_size();
  }

  unsigned int
  irelative_index(const Relobj* object, unsigned int r_sym) const
  { return object->local_plt_offset(r_sym) / this->get_plt_entry_size(); }

  void
  add_eh_frame(Layout* layout)
  {
    layout->add_eh_frame_for_plt(this, plt_eh_frame_cie, 16,
				 this->variant_->fde, 32);
  }

 protected:
  static const unsigned char plt_eh_frame_cie[16];

  void
  fill_first_plt_entry(unsigned char* pov, uint32_t got_address)
  {
    const I386_plt_variant* v = this->variant_;
    memset(pov, 0x90, v->entry_size);
    memcpy(pov, v->first, v->first_len);
    if (v->absolute)
      {
	elfcpp::Swap<32, false>::writeval(pov + 2, got_address + 4);
	elfcpp::Swap<32, false>::writeval(pov + 8, got_address + 8);
      }
  }

  // Fills one entry; returns the offset of its lazy push.
  unsigned int
  fill_plt_entry(unsigned char* pov, uint32_t got_address,
		 unsigned int got_offset, unsigned int plt_offset,
		 unsigned int plt_rel_offset)
  {
    const I386_plt_variant* v = this->variant_;
    memset(pov, 0x90, v->entry_size);
    memcpy(pov, v->entry, v->entry_len);
    elfcpp::Swap<32, false>::writeval(pov + 2, (v->absolute ? got_address
						: 0) + got_offset);
    const unsigned int lazy = v->entry_lazy;
    pov[lazy] = 0x68;
    elfcpp::Swap<32, false>::writeval(pov + lazy + 1, plt_rel_offset);
    pov[lazy + 5] = 0xe9;
    elfcpp::Swap<32, false>::writeval(pov + lazy + 6,
				      -(plt_offset + lazy + 10));
    return lazy;
  }

  void
  set_final_data_size()
  {
    this->set_data_size((this->count_ + this->irelative_count_ + 1)
			* this->get_plt_entry_size());
  }

  void
  do_adjust_output_section(Output_section* os)
  { os->set_entsize(4); }

  void
  do_print_to_mapfile(Mapfile* mapfile) const
  { mapfile->print_output_data(this, _("** PLT")); }

  void
  do_write(Output_file* of);

 private:
  struct Global_ifunc
  {
    Symbol* sym;
    unsigned int got_offset;
  };

  struct Local_ifunc
  {
    Sized_relobj_file<32, false>* object;
    unsigned int local_sym_index;
    unsigned int got_offset;
  };

  const I386_plt_variant* variant_;
  std::vector<Global_ifunc> global_ifuncs_;
  std::vector<Local_ifunc> local_ifuncs_;
};

const unsigned char Output_data_plt_i386::plt_eh_frame_cie[16] =
{
  1, 'z', 'R', 0, 1, 0x7c, 8, 1, 0x1b,
  0x0c, 4, 4, 0x88, 1, 0, 0
};

void
Output_data_plt_i386::add_entry(Symbol_table* symtab, Layout* layout,
				Symbol* gsym)
{
  varn_assert(!gsym->has_plt_offset());
  const unsigned int entsize = this->get_plt_entry_size();
  if (gsym->type() == elfcpp::STT_GNU_IFUNC
      && gsym->can_use_relative_reloc(false))
    {
      gsym->set_plt_offset(this->irelative_count_ * entsize);
      ++this->irelative_count_;
      const unsigned int g = this->got_irelative_->current_data_size();
      this->got_irelative_->set_current_data_size(g + 4);
      this->rel_irelative(symtab, layout)->add_symbolless_global_addend(
	  gsym, elfcpp::R_386_IRELATIVE, this->got_irelative_, g);
      this->global_ifuncs_.push_back(Global_ifunc{gsym, g});
    }
  else
    {
      gsym->set_plt_offset((this->count_ + 1) * entsize);
      ++this->count_;
      const unsigned int g = this->got_plt_->current_data_size();
      this->got_plt_->set_current_data_size(g + 4);
      gsym->set_needs_dynsym_entry();
      this->rel_->add_global(gsym, elfcpp::R_386_JUMP_SLOT, this->got_plt_,
			     g);
    }
}

unsigned int
Output_data_plt_i386::add_local_ifunc_entry(
    Symbol_table* symtab, Layout* layout,
    Sized_relobj_file<32, false>* object, unsigned int local_sym_index)
{
  const unsigned int plt_offset
    = this->irelative_count_ * this->get_plt_entry_size();
  ++this->irelative_count_;
  const unsigned int g = this->got_irelative_->current_data_size();
  this->got_irelative_->set_current_data_size(g + 4);
  this->rel_irelative(symtab, layout)->add_symbolless_local_addend(
      object, local_sym_index, elfcpp::R_386_IRELATIVE,
      this->got_irelative_, g);
  this->local_ifuncs_.push_back(Local_ifunc{object, local_sym_index, g});
  return plt_offset;
}

void
Output_data_plt_i386::do_write(Output_file* of)
{
  const off_t offset = this->offset();
  const section_size_type oview_size = this->data_size();
  unsigned char* const oview = of->get_output_view(offset, oview_size);

  const off_t got_file_offset = this->got_plt_->offset();
  varn_assert(parameters->incremental_update()
	      || (got_file_offset + this->got_plt_->data_size()
		  == this->got_irelative_->offset()));
  const section_size_type got_size = (this->got_plt_->data_size()
				      + this->got_irelative_->data_size());
  unsigned char* const got_view = of->get_output_view(got_file_offset,
						       got_size);

  unsigned char* pov = oview;
  const uint32_t plt_address = this->address();
  const uint32_t got_address = this->got_plt_->address();

  this->fill_first_plt_entry(pov, got_address);
  const unsigned int entsize = this->get_plt_entry_size();
  pov += entsize;

  Output_section* dynamic = this->layout_->dynamic_section();
  elfcpp::Swap<32, false>::writeval(got_view,
				    dynamic == NULL ? 0 : dynamic->address());
  elfcpp::Swap<32, false>::writeval(got_view + 4, 0);
  elfcpp::Swap<32, false>::writeval(got_view + 8, 0);
  unsigned char* got_pov = got_view + 12;

  unsigned int plt_offset = entsize;
  unsigned int got_offset = 12;
  const unsigned int count = this->count_ + this->irelative_count_;
  for (unsigned int i = 0; i < count; ++i)
    {
      const unsigned int lazy
	= this->fill_plt_entry(pov, got_address, got_offset, plt_offset,
			       i * 8);
      elfcpp::Swap<32, false>::writeval(got_pov,
					plt_address + plt_offset + lazy);
      pov += entsize;
      got_pov += 4;
      plt_offset += entsize;
      got_offset += 4;
    }

  // The IRELATIVE words hold the resolvers' addresses.
  const section_size_type irel_base = this->got_plt_->data_size();
  for (const Global_ifunc& f : this->global_ifuncs_)
    {
      const Sized_symbol<32>* ssym
	= static_cast<const Sized_symbol<32>*>(f.sym);
      elfcpp::Swap<32, false>::writeval(got_view + irel_base + f.got_offset,
					ssym->value());
    }
  for (const Local_ifunc& f : this->local_ifuncs_)
    {
      const Symbol_value<32>* psymval
	= f.object->local_symbol(f.local_sym_index);
      elfcpp::Swap<32, false>::writeval(got_view + irel_base + f.got_offset,
					psymval->value(f.object, 0));
    }

  varn_assert(static_cast<section_size_type>(pov - oview) == oview_size);
  of->write_output_view(offset, oview_size, oview);
  of->write_output_view(got_file_offset, got_size, got_view);
}

// The addresses of a position-independent output's own IFUNCs, for the
// references that take one. Its PLT entries reach .got.plt through %ebx,
// which a caller in another module (or one that never loaded it) does
// not hold; a stub here reads the IRELATIVE word of its entry
// PC-relatively and goes where it points, keeping every register and the
// flags:
//   push %eax; call 1f; 1: pop %eax; mov (word-1b)(%eax),%eax;
//   xchg %eax,(%esp); ret

class Output_data_ifunc_stubs_i386 : public Output_section_data
{
 public:
  static const unsigned int stub_size = 32;

  explicit Output_data_ifunc_stubs_i386(Output_data_space* got_irelative)
    : Output_section_data(16), got_irelative_(got_irelative)
  { }

  // Makes the stub of IRELATIVE entry INDEX unless it has one.
  void
  add(unsigned int index)
  {
    if (this->by_index_.emplace(index, this->indexes_.size()).second)
      this->indexes_.push_back(index);
  }

  // The address of the stub of IRELATIVE entry INDEX; 0 when it has none.
  uint64_t
  address_for(unsigned int index) const
  {
    auto p = this->by_index_.find(index);
    if (p == this->by_index_.end())
      return 0;
    return this->address() + p->second * stub_size;
  }

 protected:
  void
  set_final_data_size()
  { this->set_data_size(this->indexes_.size() * stub_size); }

  void
  do_print_to_mapfile(Mapfile* mapfile) const
  { mapfile->print_output_data(this, _("** IFUNC ADDRESSES")); }

  void
  do_write(Output_file* of);

 private:
  Output_data_space* got_irelative_;
  // The IRELATIVE entry of each stub, and the stub of each entry.
  std::vector<unsigned int> indexes_;
  std::map<unsigned int, unsigned int> by_index_;
};

void
Output_data_ifunc_stubs_i386::do_write(Output_file* of)
{
  static const unsigned char code[17] =
  {
    0x50,				// push %eax
    0xe8, 0, 0, 0, 0,			// call 1f
    0x58,				// 1: pop %eax
    0x8b, 0x80, 0, 0, 0, 0,		// mov (word-1b)(%eax),%eax
    0x87, 0x04, 0x24,			// xchg %eax,(%esp)
    0xc3				// ret
  };
  const off_t offset = this->offset();
  const section_size_type size = this->data_size();
  unsigned char* const view = of->get_output_view(offset, size);
  memset(view, 0xcc, size);
  const uint32_t words = this->got_irelative_->address();
  for (size_t i = 0; i < this->indexes_.size(); ++i)
    {
      unsigned char* pov = view + i * stub_size;
      memcpy(pov, code, sizeof code);
      const uint32_t label = this->address() + i * stub_size + 6;
      elfcpp::Swap<32, false>::writeval(
	  pov + 9, words + 4 * this->indexes_[i] - label);
    }
  of->write_output_view(offset, size, view);
}

} // End anonymous namespace.

// The i386 target.

class Target_i386
  : public Target_x86<Target_i386, 32, 32, elfcpp::SHT_REL,
		      Output_data_plt_i386>
{
 public:
  typedef Target_x86<Target_i386, 32, 32, elfcpp::SHT_REL,
		     Output_data_plt_i386> X86;
  typedef X86::Address Address;
  typedef X86::Offset Offset;
  // Section GC and -r read the addends in the fields.
  typedef Relocatable_size_for_reloc Gc_field;
  typedef Relocatable_size_for_reloc Size_for_reloc;

  // The kinds of GOT entry a symbol can own.
  enum Got_type
  {
    GOT_TYPE_STANDARD = 0,	// address
    GOT_TYPE_TLS_NOFFSET = 1,	// negated offset from the thread pointer
    GOT_TYPE_TLS_OFFSET = 2,	// offset from the thread pointer
    GOT_TYPE_TLS_PAIR = 3,	// module index and offset
    GOT_TYPE_TLS_DESC = 4	// descriptor
  };

  Target_i386(const Target::Target_info* info = &i386_info)
    : X86(info, elfcpp::R_386_COPY, i386_nops, "___tls_get_addr")
  { }

  // The relaxation chosen for a thread-local access of type R_TYPE to a
  // symbol whose value is final when IS_FINAL.
  static tls::Tls_optimization
  optimize_tls_reloc(bool is_final, int r_type);

  void
  make_plt_section(Symbol_table* symtab, Layout* layout);

  // In a position-independent output, makes the stub that is the
  // address of its own IFUNC GSYM, or of local IFUNC R_SYM of OBJECT,
  // whose PLT entry is made. False where the entry stays the address (a
  // position-dependent program, an ordinary entry).
  bool
  make_ifunc_stub(Layout* layout, const Symbol* gsym)
  {
    return this->make_ifunc_stub(layout,
				 this->plt_section()->irelative_index(gsym));
  }

  bool
  make_local_ifunc_stub(Layout* layout, const Relobj* object,
			unsigned int r_sym)
  {
    return this->make_ifunc_stub(
	layout, this->plt_section()->irelative_index(object, r_sym));
  }

  // Nothing besides what the x86 targets share.
  void
  do_finalize_target(Layout*, Symbol_table*)
  { }

  // What each relocation needs besides its field.
  class Scan;

  // Applies one relocation.
  class Relocate;

 protected:
  // The code of the PLT: 16-byte entries, %ebx-relative when DYN.
  virtual const I386_plt_variant*
  plt_variant(bool dyn) const
  { return dyn ? &i386_dyn_plt : &i386_exec_plt; }

  // Whether a stub may stand for a PLT entry as an IFUNC's address.
  virtual bool
  has_ifunc_stubs() const
  { return true; }

  // The address of an IFUNC whose PLT entry has a stub is the stub, in
  // .dynsym too; Relocate still sends a call to the entry.
  uint64_t
  do_plt_address_for_global(const Symbol* gsym) const
  {
    const uint64_t stub
      = this->ifunc_stub(this->plt_section()->irelative_index(gsym));
    return stub != 0 ? stub : X86::do_plt_address_for_global(gsym);
  }

  uint64_t
  do_plt_address_for_local(const Relobj* object, unsigned int r_sym) const
  {
    const uint64_t stub = this->ifunc_stub(
	this->plt_section()->irelative_index(object, r_sym));
    return (stub != 0 ? stub
	    : X86::do_plt_address_for_local(object, r_sym));
  }

  bool
  do_is_local_label_name(const char* name) const
  {
    // .X labels are local too.
    if (name[0] == '.' && name[1] == 'X')
      return true;
    return Target::do_is_local_label_name(name);
  }

  bool
  do_can_check_for_function_pointers() const
  { return true; }

  bool
  do_is_call_to_non_split(const Symbol* sym, unsigned int) const
  {
    return (sym->type() == elfcpp::STT_FUNC
	    && strncmp(sym->name(), "__i686.get_pc_thunk.", 20) != 0);
  }

  void
  do_calls_non_split(Relobj* object, unsigned int shndx,
		     section_offset_type fnoffset, section_size_type fnsize,
		     unsigned char* view, section_size_type view_size,
		     std::string* from, std::string* to) const;

 private:
  friend class Output_data_plt_i386;

  Output_data_plt_i386*
  plt_section() const
  {
    varn_assert(this->plt_ != NULL);
    return this->plt_;
  }

  Got*
  got_tlsdesc_section() const
  {
    varn_assert(this->got_tlsdesc_ != NULL);
    return this->got_tlsdesc_;
  }

  Reloc_section*
  rel_tls_desc_section(Layout* layout)
  { return this->plt_section()->rel_tls_desc(layout); }

  bool
  make_ifunc_stub(Layout* layout, unsigned int index);

  // The stub of IRELATIVE entry INDEX; 0 when it has none.
  uint64_t
  ifunc_stub(unsigned int index) const
  {
    if (this->ifunc_stubs_ == NULL || index == -1U)
      return 0;
    return this->ifunc_stubs_->address_for(index);
  }

  Output_data_ifunc_stubs_i386* ifunc_stubs_ = NULL;
};

// The NaCl variant: other addresses and page sizes, and code fill made
// only of one-byte no-ops.

class Target_i386_nacl : public Target_i386
{
 public:
  Target_i386_nacl()
    : Target_i386(&i386_nacl_info)
  { }

 protected:
  std::string
  do_code_fill(section_size_type length) const
  { return std::string(length, '\x90'); }

  const I386_plt_variant*
  plt_variant(bool dyn) const
  { return dyn ? &i386_nacl_dyn_plt : &i386_nacl_exec_plt; }

  // A stub would leave the sandbox's bundles.
  bool
  has_ifunc_stubs() const
  { return false; }
};

void
Target_i386::make_plt_section(Symbol_table* symtab, Layout* layout)
{
  if (this->plt_ != NULL)
    return;
  this->got_section(symtab, layout);
  const bool dyn = parameters->options().output_is_position_independent();
  this->plt_ = new Output_data_plt_i386(this->plt_variant(dyn), layout,
					this->got_plt_, this->got_irelative_);
  if (parameters->options().ld_generated_unwind_info())
    this->plt_->add_eh_frame(layout);
  layout->add_output_section_data(".plt", elfcpp::SHT_PROGBITS,
				  elfcpp::SHF_ALLOC | elfcpp::SHF_EXECINSTR,
				  this->plt_, ORDER_PLT, false);
  // The PLT's relocations apply to the PLT.
  this->plt_->rel_plt()->output_section()->set_info_section(
      this->plt_->output_section());
}

bool
Target_i386::make_ifunc_stub(Layout* layout, unsigned int index)
{
  const Parameters* p = parameters;
  if (index == -1U || !this->has_ifunc_stubs()
      || !p->options().output_is_position_independent())
    return false;
  if (this->ifunc_stubs_ == NULL)
    {
      this->ifunc_stubs_
	= new Output_data_ifunc_stubs_i386(this->got_irelative_);
      layout->add_output_section_data(".plt", elfcpp::SHT_PROGBITS,
				      (elfcpp::SHF_ALLOC
				       | elfcpp::SHF_EXECINSTR),
				      this->ifunc_stubs_, ORDER_PLT, false);
    }
  this->ifunc_stubs_->add(index);
  return true;
}

tls::Tls_optimization
Target_i386::optimize_tls_reloc(bool is_final, int r_type)
{
  if (parameters->options().shared())
    return tls::TLSOPT_NONE;
  switch (r_type)
    {
    case elfcpp::R_386_TLS_GD:
    case elfcpp::R_386_TLS_GOTDESC:
    case elfcpp::R_386_TLS_DESC_CALL:
      return is_final ? tls::TLSOPT_TO_LE : tls::TLSOPT_TO_IE;
    case elfcpp::R_386_TLS_LDM:
    case elfcpp::R_386_TLS_LDO_32:
      return tls::TLSOPT_TO_LE;
    case elfcpp::R_386_TLS_IE:
    case elfcpp::R_386_TLS_GOTIE:
    case elfcpp::R_386_TLS_IE_32:
      return is_final ? tls::TLSOPT_TO_LE : tls::TLSOPT_NONE;
    case elfcpp::R_386_TLS_LE:
    case elfcpp::R_386_TLS_LE_32:
      return tls::TLSOPT_NONE;
    default:
      varn_unreachable();
    }
}

void
Target_i386::do_calls_non_split(Relobj* object, unsigned int shndx,
				section_offset_type fnoffset,
				section_size_type fnsize,
				unsigned char* view,
				section_size_type view_size,
				std::string* from, std::string* to) const
{
  // cmp %gs:NN,%esp, or lea NN(%esp),%ecx or %edx.
  this->x86_calls_non_split(object, shndx, fnoffset, fnsize, view,
			    view_size, from, to, "\x65\x3b\x25", 3,
			    "\x8d\x8c\x24", "\x8d\x94\x24", 3);
}

// Scans the relocations of one section.

class Target_i386::Scan
{
 public:
  static int
  get_reference_flags(unsigned int r_type)
  {
    if (is_tls_reloc(r_type))
      return Symbol::TLS_REF;
    switch (r_type)
      {
      case elfcpp::R_386_32:
      case elfcpp::R_386_GOT32:
      case elfcpp::R_386_GOT32X:
      case elfcpp::R_386_16:
      case elfcpp::R_386_8:
	return Symbol::ABSOLUTE_REF;
      case elfcpp::R_386_PC32:
      case elfcpp::R_386_GOTOFF:
      case elfcpp::R_386_PC16:
      case elfcpp::R_386_PC8:
	return Symbol::RELATIVE_REF;
      case elfcpp::R_386_PLT32:
	return Symbol::FUNCTION_CALL | Symbol::RELATIVE_REF;
      default:
	return 0;
      }
  }

  void
  local(Symbol_table* symtab, Layout* layout, Target_i386* target,
	Sized_relobj_file<32, false>* object, unsigned int data_shndx,
	Output_section* output_section, const elfcpp::Rel<32, false>& reloc,
	unsigned int r_type, const elfcpp::Sym<32, false>& lsym, bool);

  void
  global(Symbol_table* symtab, Layout* layout, Target_i386* target,
	 Sized_relobj_file<32, false>* object, unsigned int data_shndx,
	 Output_section* output_section,
	 const elfcpp::Rel<32, false>& reloc, unsigned int r_type,
	 Symbol* gsym);

  bool
  local_reloc_may_be_function_pointer(Symbol_table*, Layout*, Target_i386*,
				      Sized_relobj_file<32, false>*,
				      unsigned int, Output_section*,
				      const elfcpp::Rel<32, false>&,
				      unsigned int r_type,
				      const elfcpp::Sym<32, false>&)
  { return may_be_function_pointer(r_type); }

  bool
  global_reloc_may_be_function_pointer(Symbol_table*, Layout*,
				       Target_i386*,
				       Sized_relobj_file<32, false>*,
				       unsigned int, Output_section*,
				       const elfcpp::Rel<32, false>&,
				       unsigned int r_type, Symbol*)
  { return may_be_function_pointer(r_type); }

 private:
  static bool
  may_be_function_pointer(unsigned int r_type)
  {
    switch (r_type)
      {
      case elfcpp::R_386_32:
      case elfcpp::R_386_16:
      case elfcpp::R_386_8:
      case elfcpp::R_386_GOTOFF:
      case elfcpp::R_386_GOT32:
      case elfcpp::R_386_GOT32X:
	return true;
      default:
	return false;
      }
  }

  // Whether a reference of R_TYPE takes the address of its symbol,
  // rather than calling it.
  static bool
  takes_address(unsigned int r_type)
  {
    return (get_reference_flags(r_type) == Symbol::ABSOLUTE_REF
	    || r_type == elfcpp::R_386_GOTOFF);
  }

  static bool
  is_unexpected(unsigned int r_type)
  {
    switch (r_type)
      {
      case elfcpp::R_386_COPY:
      case elfcpp::R_386_GLOB_DAT:
      case elfcpp::R_386_JUMP_SLOT:
      case elfcpp::R_386_RELATIVE:
      case elfcpp::R_386_TLS_TPOFF:
      case elfcpp::R_386_TLS_DTPMOD32:
      case elfcpp::R_386_TLS_DTPOFF32:
      case elfcpp::R_386_TLS_TPOFF32:
      case elfcpp::R_386_TLS_DESC:
      case elfcpp::R_386_IRELATIVE:
	return true;
      default:
	return false;
      }
  }

  static bool
  reloc_needs_plt_for_ifunc(Sized_relobj_file<32, false>* object,
			    unsigned int r_type)
  {
    return x86_reloc_needs_plt_for_ifunc(object, r_type,
					 get_reference_flags(r_type));
  }

  static void
  unsupported_reloc_local(Sized_relobj_file<32, false>* object,
			  unsigned int r_type)
  {
    varn_error(_("%s: unsupported reloc %u against local symbol"),
	       object->name().c_str(), r_type);
  }

  static void
  unsupported_reloc_global(Sized_relobj_file<32, false>* object,
			   unsigned int r_type, Symbol* gsym)
  {
    varn_error(_("%s: unsupported reloc %u against global symbol %s"),
	       object->name().c_str(), r_type,
	       gsym->demangled_name().c_str());
  }

  // The section index of a local symbol, extended through the object's
  // index table; false (with MSG reported) for another reserved one.
  static bool
  local_shndx(Sized_relobj_file<32, false>* object, unsigned int r_sym,
	      const elfcpp::Sym<32, false>& lsym, const char* msg,
	      unsigned int* shndx)
  {
    bool is_ordinary;
    *shndx = object->adjust_sym_shndx(r_sym, lsym.get_st_shndx(),
				      &is_ordinary);
    if (!is_ordinary)
      {
	object->error(msg, r_sym, *shndx);
	return false;
      }
    return true;
  }

  // Whether a COPY relocation may stand for a dynamic one against GSYM.
  static bool
  may_need_copy_reloc(Symbol* gsym)
  {
    return (!parameters->options().output_is_position_independent()
	    && parameters->options().copyreloc()
	    && gsym->is_from_dynobj()
	    && gsym->type() != elfcpp::STT_FUNC
	    && gsym->type() != elfcpp::STT_GNU_IFUNC);
  }
};

void
Target_i386::Scan::local(Symbol_table* symtab, Layout* layout,
			 Target_i386* target,
			 Sized_relobj_file<32, false>* object,
			 unsigned int data_shndx,
			 Output_section* output_section,
			 const elfcpp::Rel<32, false>& reloc,
			 unsigned int r_type,
			 const elfcpp::Sym<32, false>& lsym, bool)
{
  const unsigned int r_sym = elfcpp::elf_r_sym<32>(reloc.get_r_info());
  const bool pic = parameters->options().output_is_position_independent();
  // Symbol 0 names no function, whatever its type says.
  const bool is_ifunc = (r_sym != 0
			 && lsym.get_st_type() == elfcpp::STT_GNU_IFUNC);
  if (is_ifunc && reloc_needs_plt_for_ifunc(object, r_type))
    target->make_local_ifunc_plt_entry(symtab, layout, object, r_sym);
  if (is_ifunc && takes_address(r_type))
    target->make_local_ifunc_stub(layout, object, r_sym);

  if (is_unexpected(r_type))
    {
      varn_error(_("%s: unexpected reloc %u in object file"),
		 object->name().c_str(), r_type);
      return;
    }

  switch (r_type)
    {
    case elfcpp::R_386_NONE:
    case elfcpp::R_386_PC32:
    case elfcpp::R_386_PLT32:
    case elfcpp::R_386_PC16:
    case elfcpp::R_386_PC8:
    case elfcpp::R_386_GNU_VTINHERIT:
    case elfcpp::R_386_GNU_VTENTRY:
      break;

    case elfcpp::R_386_32:
      if (pic)
	target->rel_dyn_section(layout)->add_local_relative(
	    object, r_sym, elfcpp::R_386_RELATIVE, output_section, data_shndx,
	    reloc.get_r_offset());
      break;

    case elfcpp::R_386_16:
    case elfcpp::R_386_8:
      if (pic)
	{
	  Reloc_section* rel_dyn = target->rel_dyn_section(layout);
	  if (lsym.get_st_type() != elfcpp::STT_SECTION)
	    rel_dyn->add_local(object, r_sym, r_type, output_section,
			       data_shndx, reloc.get_r_offset());
	  else
	    {
	      if (lsym.get_st_value() != 0)
		object->error(_("section symbol %u has a value that is not 0"),
			      r_sym);
	      unsigned int shndx;
	      if (local_shndx(object, r_sym, lsym,
			      _("section symbol %u has bad shndx %u"),
			      &shndx))
		rel_dyn->add_local_section(object, shndx, r_type,
					   output_section, data_shndx,
					   reloc.get_r_offset());
	    }
	}
      break;

    case elfcpp::R_386_GOT32:
    case elfcpp::R_386_GOT32X:
      {
	Output_data_got<32, false>* got = target->got_section(symtab, layout);
	const bool is_new = (is_ifunc
			     ? got->add_local_plt(object, r_sym,
						  GOT_TYPE_STANDARD)
			     : got->add_local(object, r_sym,
					      GOT_TYPE_STANDARD));
	if (is_new && pic)
	  target->rel_dyn_section(layout)->add_local_relative(
	      object, r_sym, elfcpp::R_386_RELATIVE, got,
	      object->local_got_offset(r_sym, GOT_TYPE_STANDARD));
      }
      break;

    case elfcpp::R_386_GOTOFF:
    case elfcpp::R_386_GOTPC:
      target->got_section(symtab, layout);
      break;

    default:
      if (!is_tls_reloc(r_type))
	{
	  unsupported_reloc_local(object, r_type);
	  break;
	}
      {
	const bool output_is_shared = parameters->options().shared();
	const tls::Tls_optimization opt
	  = optimize_tls_reloc(!output_is_shared, r_type);
	switch (r_type)
	  {
	  case elfcpp::R_386_TLS_GD:
	    if (opt == tls::TLSOPT_NONE)
	      {
		Output_data_got<32, false>* got
		  = target->got_section(symtab, layout);
		unsigned int shndx;
		if (local_shndx(object, r_sym, lsym,
				_("local symbol %u has bad shndx %u"),
				&shndx))
		  got->add_local_pair_with_rel(object, r_sym, shndx,
					       GOT_TYPE_TLS_PAIR,
					       target->rel_dyn_section(layout),
					       elfcpp::R_386_TLS_DTPMOD32);
	      }
	    else if (opt != tls::TLSOPT_TO_LE)
	      unsupported_reloc_local(object, r_type);
	    break;

	  case elfcpp::R_386_TLS_GOTDESC:
	    target->define_tls_base_symbol(symtab, layout);
	    if (opt == tls::TLSOPT_NONE)
	      {
		target->got_section(symtab, layout);
		// The descriptor relocations need the PLT's container.
		target->make_plt_section(symtab, layout);
		if (!object->local_has_got_offset(r_sym, GOT_TYPE_TLS_DESC))
		  {
		    // The second word holds the symbol's offset in the TLS
		    // block; the relocation names no symbol, so that the
		    // loader adds the offset once.
		    Output_data_got<32, false>* got
		      = target->got_tlsdesc_section();
		    unsigned int got_offset = got->add_constant(0);
		    got->add_local(object, r_sym, GOT_TYPE_TLS_DESC);
		    object->set_local_got_offset(r_sym, GOT_TYPE_TLS_DESC,
						 got_offset);
		    target->rel_tls_desc_section(layout)->add_absolute(
			elfcpp::R_386_TLS_DESC, got, got_offset);
		  }
	      }
	    else if (opt != tls::TLSOPT_TO_LE)
	      unsupported_reloc_local(object, r_type);
	    break;

	  case elfcpp::R_386_TLS_DESC_CALL:
	  case elfcpp::R_386_TLS_LDO_32:
	    break;

	  case elfcpp::R_386_TLS_LDM:
	    if (opt == tls::TLSOPT_NONE)
	      target->got_mod_index_entry(symtab, layout, object,
					  elfcpp::R_386_TLS_DTPMOD32);
	    else if (opt != tls::TLSOPT_TO_LE)
	      unsupported_reloc_local(object, r_type);
	    break;

	  case elfcpp::R_386_TLS_IE:
	  case elfcpp::R_386_TLS_GOTIE:
	  case elfcpp::R_386_TLS_IE_32:
	    layout->set_has_static_tls();
	    if (opt == tls::TLSOPT_NONE)
	      {
		Reloc_section* rel_dyn = target->rel_dyn_section(layout);
		// The field holds an absolute GOT address.
		if (r_type == elfcpp::R_386_TLS_IE && output_is_shared)
		  rel_dyn->add_local_relative(object, r_sym,
					      elfcpp::R_386_RELATIVE,
					      output_section, data_shndx,
					      reloc.get_r_offset());
		Output_data_got<32, false>* got
		  = target->got_section(symtab, layout);
		if (r_type == elfcpp::R_386_TLS_IE_32)
		  got->add_local_with_rel(object, r_sym, GOT_TYPE_TLS_OFFSET,
					  rel_dyn, elfcpp::R_386_TLS_TPOFF32);
		else
		  got->add_local_with_rel(object, r_sym, GOT_TYPE_TLS_NOFFSET,
					  rel_dyn, elfcpp::R_386_TLS_TPOFF);
	      }
	    else if (opt != tls::TLSOPT_TO_LE)
	      unsupported_reloc_local(object, r_type);
	    break;

	  case elfcpp::R_386_TLS_LE:
	  case elfcpp::R_386_TLS_LE_32:
	    layout->set_has_static_tls();
	    if (output_is_shared
		&& lsym.get_st_type() == elfcpp::STT_SECTION)
	      object->error(_("thread-local relocation against section "
			      "symbol %u"), r_sym);
	    else if (output_is_shared)
	      {
		target->rel_dyn_section(layout)->add_local(
		    object, r_sym,
		    (r_type == elfcpp::R_386_TLS_LE_32
		     ? elfcpp::R_386_TLS_TPOFF32 : elfcpp::R_386_TLS_TPOFF),
		    output_section, data_shndx, reloc.get_r_offset());
	      }
	    break;

	  default:
	    varn_unreachable();
	  }
      }
      break;

    }
}

void
Target_i386::Scan::global(Symbol_table* symtab, Layout* layout,
			  Target_i386* target,
			  Sized_relobj_file<32, false>* object,
			  unsigned int data_shndx,
			  Output_section* output_section,
			  const elfcpp::Rel<32, false>& reloc,
			  unsigned int r_type, Symbol* gsym)
{
  // A reference typed IFUNC that nothing defines is an ordinary undefined
  // symbol: a static program has no dynamic entry for it.
  const bool is_ifunc = (gsym->type() == elfcpp::STT_GNU_IFUNC
			 && !gsym->is_undefined());
  if (is_ifunc && reloc_needs_plt_for_ifunc(object, r_type)
      && !gsym->has_plt_offset())
    target->make_plt_entry(symtab, layout, gsym);
  // A reference that takes the address of a program's own IFUNC makes
  // its PLT entry its address: the other modules see that one too.
  // (Position-dependent code calls with R_386_PC32.) The entries of a
  // position-independent output reach the GOT through %ebx, so there a
  // stub that needs no %ebx is the address; a shared library's IFUNC
  // that others see stays one they resolve.
  if (is_ifunc && !gsym->is_from_dynobj() && takes_address(r_type)
      && (!parameters->options().output_is_position_independent()
	  || (target->make_ifunc_stub(layout, gsym)
	      && !parameters->options().shared())))
    gsym->set_needs_dynsym_value();

  if (is_unexpected(r_type))
    {
      varn_error(_("%s: unexpected reloc %u in object file"),
		 object->name().c_str(), r_type);
      return;
    }

  switch (r_type)
    {
    case elfcpp::R_386_NONE:
    case elfcpp::R_386_GNU_VTINHERIT:
    case elfcpp::R_386_GNU_VTENTRY:
      break;

    case elfcpp::R_386_32:
    case elfcpp::R_386_16:
    case elfcpp::R_386_8:
      if (gsym->needs_plt_entry())
	{
	  target->make_plt_entry(symtab, layout, gsym);
	  if (gsym->is_from_dynobj() && !parameters->options().shared())
	    make_canonical_plt_address(object, gsym);
	}
      if (gsym->needs_dynamic_reloc(get_reference_flags(r_type)))
	{
	  Reloc_section* rel_dyn = target->rel_dyn_section(layout);
	  if (may_need_copy_reloc(gsym))
	    target->copy_reloc(symtab, layout, object, data_shndx,
			       output_section, gsym, reloc);
	  else if (r_type != elfcpp::R_386_32)
	    rel_dyn->add_global(gsym, r_type, output_section, object,
				data_shndx, reloc.get_r_offset());
	  // An executable's own IFUNC keeps its PLT entry as its address
	  // everywhere, the GOT-relative references included.
	  else if (is_ifunc && parameters->options().shared()
		   && gsym->can_use_relative_reloc(false)
		   && !gsym->is_from_dynobj() && !gsym->is_undefined()
		   && !gsym->is_preemptible())
	    target->rel_irelative_section(layout)
	      ->add_symbolless_global_addend(gsym, elfcpp::R_386_IRELATIVE,
					     output_section, object,
					     data_shndx,
					     reloc.get_r_offset());
	  else if (gsym->can_use_relative_reloc(false))
	    rel_dyn->add_global_relative(gsym, elfcpp::R_386_RELATIVE,
					 output_section, object, data_shndx,
					 reloc.get_r_offset());
	  else
	    rel_dyn->add_global(gsym, r_type, output_section, object,
				data_shndx, reloc.get_r_offset());
	}
      break;

    case elfcpp::R_386_PC32:
    case elfcpp::R_386_PC16:
    case elfcpp::R_386_PC8:
      if (gsym->needs_plt_entry()
	  && (!parameters->options().shared()
	      || r_type != elfcpp::R_386_PC32))
	target->make_plt_entry(symtab, layout, gsym);
      if (gsym->needs_dynamic_reloc(Symbol::RELATIVE_REF))
	{
	  if (may_need_copy_reloc(gsym))
	    target->copy_reloc(symtab, layout, object, data_shndx,
			       output_section, gsym, reloc);
	  else
	    target->rel_dyn_section(layout)->add_global(
		gsym, r_type, output_section, object, data_shndx,
		reloc.get_r_offset());
	}
      break;

    case elfcpp::R_386_GOT32:
    case elfcpp::R_386_GOT32X:
      // An executable's own IFUNC keeps its PLT entry as its address in
      // the GOT too; only a shared library's is bound at load time.
      x86_global_got_entry(target->got_section(symtab, layout),
			   target->rel_dyn_section(layout), gsym, is_ifunc,
			   parameters->options().shared(), GOT_TYPE_STANDARD,
			   elfcpp::R_386_GLOB_DAT, elfcpp::R_386_RELATIVE);
      break;

    case elfcpp::R_386_PLT32:
      x86_plt_call(target, symtab, layout, gsym);
      break;

    case elfcpp::R_386_GOTOFF:
    case elfcpp::R_386_GOTPC:
      target->got_section(symtab, layout);
      break;

    default:
      if (!is_tls_reloc(r_type))
	{
	  unsupported_reloc_global(object, r_type, gsym);
	  break;
	}
      {
	const bool is_final = gsym->final_value_is_known();
	const tls::Tls_optimization opt = optimize_tls_reloc(is_final,
							     r_type);
	switch (r_type)
	  {
	  case elfcpp::R_386_TLS_GD:
	  case elfcpp::R_386_TLS_GOTDESC:
	    if (r_type == elfcpp::R_386_TLS_GOTDESC)
	      target->define_tls_base_symbol(symtab, layout);
	    if (opt == tls::TLSOPT_NONE && r_type == elfcpp::R_386_TLS_GD)
	      target->got_section(symtab, layout)->add_global_pair_with_rel(
		  gsym, GOT_TYPE_TLS_PAIR, target->rel_dyn_section(layout),
		  elfcpp::R_386_TLS_DTPMOD32, elfcpp::R_386_TLS_DTPOFF32);
	    else if (opt == tls::TLSOPT_NONE)
	      {
		target->got_section(symtab, layout);
		// The descriptor relocations need the PLT's container.
		target->make_plt_section(symtab, layout);
		target->got_tlsdesc_section()->add_global_pair_with_rel(
		    gsym, GOT_TYPE_TLS_DESC,
		    target->rel_tls_desc_section(layout),
		    elfcpp::R_386_TLS_DESC, 0);
	      }
	    else if (opt == tls::TLSOPT_TO_IE)
	      target->got_section(symtab, layout)->add_global_with_rel(
		  gsym, GOT_TYPE_TLS_NOFFSET, target->rel_dyn_section(layout),
		  elfcpp::R_386_TLS_TPOFF);
	    else if (opt != tls::TLSOPT_TO_LE)
	      unsupported_reloc_global(object, r_type, gsym);
	    break;

	  case elfcpp::R_386_TLS_DESC_CALL:
	  case elfcpp::R_386_TLS_LDO_32:
	    break;

	  case elfcpp::R_386_TLS_LDM:
	    if (opt == tls::TLSOPT_NONE)
	      target->got_mod_index_entry(symtab, layout, object,
					  elfcpp::R_386_TLS_DTPMOD32);
	    else if (opt != tls::TLSOPT_TO_LE)
	      unsupported_reloc_global(object, r_type, gsym);
	    break;

	  case elfcpp::R_386_TLS_IE:
	  case elfcpp::R_386_TLS_GOTIE:
	  case elfcpp::R_386_TLS_IE_32:
	    layout->set_has_static_tls();
	    if (opt == tls::TLSOPT_NONE)
	      {
		Reloc_section* rel_dyn = target->rel_dyn_section(layout);
		if (r_type == elfcpp::R_386_TLS_IE
		    && parameters->options().shared())
		  rel_dyn->add_global_relative(gsym, elfcpp::R_386_RELATIVE,
					       output_section, object,
					       data_shndx,
					       reloc.get_r_offset());
		Output_data_got<32, false>* got
		  = target->got_section(symtab, layout);
		if (r_type == elfcpp::R_386_TLS_IE_32)
		  got->add_global_with_rel(gsym, GOT_TYPE_TLS_OFFSET, rel_dyn,
					   elfcpp::R_386_TLS_TPOFF32);
		else
		  got->add_global_with_rel(gsym, GOT_TYPE_TLS_NOFFSET,
					   rel_dyn, elfcpp::R_386_TLS_TPOFF);
	      }
	    else if (opt != tls::TLSOPT_TO_LE)
	      unsupported_reloc_global(object, r_type, gsym);
	    break;

	  case elfcpp::R_386_TLS_LE:
	  case elfcpp::R_386_TLS_LE_32:
	    layout->set_has_static_tls();
	    tls::check_local_exec_tls(object,
				 (r_type == elfcpp::R_386_TLS_LE_32
				  ? "R_386_TLS_LE_32" : "R_386_TLS_LE"),
				 gsym);
	    if (parameters->options().shared())
	      target->rel_dyn_section(layout)->add_global(
		  gsym,
		  (r_type == elfcpp::R_386_TLS_LE_32
		   ? elfcpp::R_386_TLS_TPOFF32 : elfcpp::R_386_TLS_TPOFF),
		  output_section, object, data_shndx, reloc.get_r_offset());
	    break;

	  default:
	    varn_unreachable();
	  }
      }
      break;

    }
}

// Applies the relocations of one section.

class Target_i386::Relocate : public X86_relocate_base<32>
{
 public:

  // The width in bytes of the field a relocation type writes; 0 for the
  // types that write nothing.
  static section_offset_type
  field_size(unsigned int r_type)
  {
    switch (r_type)
      {
      case elfcpp::R_386_16:
      case elfcpp::R_386_PC16:
      case elfcpp::R_386_TLS_DESC_CALL:
	return 2;
      case elfcpp::R_386_8:
      case elfcpp::R_386_PC8:
	return 1;
      case elfcpp::R_386_NONE:
      case elfcpp::R_386_GNU_VTINHERIT:
      case elfcpp::R_386_GNU_VTENTRY:
	return 0;
      default:
	return r_type <= elfcpp::R_386_GOT32X ? 4 : 0;
      }
  }

  bool
  relocate(const Relocate_info<32, false>* relinfo, Target_i386*,
	   Output_section*, size_t relnum, const unsigned char* preloc,
	   unsigned int r_type, const Sized_symbol<32>* gsym,
	   const Symbol_value<32>* psymval, unsigned char* view,
	   Address address, section_size_type view_size);

 private:
  static bool
  should_apply_static_reloc(const Sized_symbol<32>* gsym,
			    unsigned int r_type, bool is_32bit,
			    Output_section* output_section);

  void
  relocate_tls(const Relocate_info<32, false>* relinfo, Target_i386*,
	       size_t relnum, Address r_offset, unsigned int r_sym,
	       unsigned int r_type, const Sized_symbol<32>* gsym,
	       const Symbol_value<32>* psymval, unsigned char* view,
	       section_size_type view_size);


  // TO_IE: to initial exec, VALUE the GOT entry's offset; else to local
  // exec, VALUE the thread-pointer offset.
  void
  tls_gd_to_le(const Relocate_info<32, false>*, size_t relnum,
	       Address r_offset, unsigned char* view, uint32_t value,
	       section_size_type view_size, bool to_ie = false);

  void
  tls_ld_to_le(const Relocate_info<32, false>*, size_t relnum,
	       Address r_offset, unsigned char* view,
	       section_size_type view_size);

  void
  tls_ie_to_le(const Relocate_info<32, false>*, size_t relnum,
	       Address r_offset, unsigned int r_type, unsigned char* view,
	       uint32_t value, section_size_type view_size);

  void
  tls_desc_gd_to_le(const Relocate_info<32, false>*, size_t relnum,
		    Address r_offset, unsigned int r_type,
		    unsigned char* view, uint32_t value,
		    section_size_type view_size, bool to_ie = false);
};

bool
Target_i386::Relocate::relocate(
    const Relocate_info<32, false>* relinfo, Target_i386* target,
    Output_section* output_section, size_t relnum,
    const unsigned char* preloc, unsigned int r_type,
    const Sized_symbol<32>* gsym, const Symbol_value<32>* psymval,
    unsigned char* view, Address address, section_size_type view_size)
{
  const elfcpp::Rel<32, false> rel(preloc);
  const Address r_offset = rel.get_r_offset();
  const unsigned int r_sym = elfcpp::elf_r_sym<32>(rel.get_r_info());

  if (this->skips_tls_get_addr_call(
	  relinfo, relnum, r_offset, r_type, gsym, "___tls_get_addr",
	  [](unsigned int t)
	  { return t == elfcpp::R_386_PLT32 || t == elfcpp::R_386_PC32; }))
    return false;

  if (view == NULL)
    return true;

  const Sized_relobj_file<32, false>* object = relinfo->object;

  // A call through the PLT goes to the entry; an absolute reference to a
  // local IFUNC definition of a shared library keeps the resolver (its
  // IRELATIVE says so).
  Symbol_value<32> symval;
  if (gsym != NULL
      && gsym->type() == elfcpp::STT_GNU_IFUNC
      && r_type == elfcpp::R_386_32
      && parameters->options().shared()
      && gsym->needs_dynamic_reloc(Scan::get_reference_flags(r_type))
      && gsym->can_use_relative_reloc(false)
      && !gsym->is_from_dynobj()
      && !gsym->is_undefined()
      && !gsym->is_preemptible())
    ;
  else
    psymval = plt_value(target, object, r_sym, gsym, psymval,
			Scan::get_reference_flags(r_type), &symval);
  // A call goes to the PLT entry itself, not to the stub that may be the
  // IFUNC's address.
  if (psymval == &symval && r_type == elfcpp::R_386_PLT32
      && target->ifunc_stubs_ != NULL)
    symval.set_output_value(
	gsym != NULL
	? target->plt_section()->address_for_global(gsym)
	: target->plt_section()->address_for_local(object, r_sym));

  // Every field holds its addend, which goes through the symbol's value
  // (a merged section maps it to the place its piece went).
  bool ok = true;
  switch (r_type)
    {
    case elfcpp::R_386_NONE:
    case elfcpp::R_386_GNU_VTINHERIT:
    case elfcpp::R_386_GNU_VTENTRY:
      break;
    case elfcpp::R_386_32:
      if (should_apply_static_reloc(gsym, r_type, true, output_section))
	Funcs::rel32(view, object, psymval);
      break;
    case elfcpp::R_386_PC32:
      if (should_apply_static_reloc(gsym, r_type, true, output_section))
	Funcs::pcrel32(view, object, psymval, address);
      break;
    case elfcpp::R_386_16:
      if (should_apply_static_reloc(gsym, r_type, false, output_section))
	ok = fits_small<16>(Funcs::rel16(view, object, psymval), false);
      break;
    case elfcpp::R_386_PC16:
      if (should_apply_static_reloc(gsym, r_type, false, output_section))
	ok = fits_small<16>(Funcs::pcrel16(view, object, psymval, address),
			    true);
      break;
    case elfcpp::R_386_8:
      if (should_apply_static_reloc(gsym, r_type, false, output_section))
	ok = fits_small<8>(Funcs::rel8(view, object, psymval), false);
      break;
    case elfcpp::R_386_PC8:
      if (should_apply_static_reloc(gsym, r_type, false, output_section))
	ok = fits_small<8>(Funcs::pcrel8(view, object, psymval, address),
			   true);
      break;
    case elfcpp::R_386_PLT32:
      // A place that scanning did not see has no PLT entry.
      if (gsym == NULL || gsym->has_plt_offset()
	  || gsym->final_value_is_known()
	  || (gsym->is_defined() && !gsym->is_from_dynobj()
	      && !gsym->is_preemptible()))
	Funcs::pcrel32(view, object, psymval, address);
      else
	varn_error_at_location(relinfo, relnum, r_offset,
			       _("PLT relocation without PLT entry"));
      break;

    case elfcpp::R_386_GOT32:
    case elfcpp::R_386_GOT32X:
      {
	unsigned int got_offset;
	// A place that scanning did not see has no entry.
	if (gsym != NULL
	    ? !gsym->has_got_offset(GOT_TYPE_STANDARD)
	    : !object->local_has_got_offset(r_sym, GOT_TYPE_STANDARD))
	  {
	    varn_error_at_location(relinfo, relnum, r_offset,
				   _("GOT relocation without GOT entry"));
	    break;
	  }
	if (gsym != NULL)
	  got_offset = gsym->got_offset(GOT_TYPE_STANDARD);
	else
	  got_offset = object->local_got_offset(r_sym, GOT_TYPE_STANDARD);
	add32(view, got_offset - target->got_size_bytes());
      }
      break;
    case elfcpp::R_386_GOTOFF:
    case elfcpp::R_386_GOTPC:
      if (!target->has_got_plt_section())
	varn_error_at_location(relinfo, relnum, r_offset,
			       _("relocation needs a GOT, but none was made"));
      else if (r_type == elfcpp::R_386_GOTOFF)
	// S(A) measured from _GLOBAL_OFFSET_TABLE_.
	Funcs::pcrel32(view, object, psymval,
		       target->got_plt_section()->address());
      else
	add32(view, (target->got_plt_section()->address()
		     - static_cast<uint32_t>(address)));
      break;

    case elfcpp::R_386_COPY:
    case elfcpp::R_386_GLOB_DAT:
    case elfcpp::R_386_JUMP_SLOT:
    case elfcpp::R_386_RELATIVE:
    case elfcpp::R_386_IRELATIVE:
    case elfcpp::R_386_TLS_TPOFF:
    case elfcpp::R_386_TLS_DTPMOD32:
    case elfcpp::R_386_TLS_DTPOFF32:
    case elfcpp::R_386_TLS_TPOFF32:
    case elfcpp::R_386_TLS_DESC:
      varn_error_at_location(relinfo, relnum, r_offset,
			     _("unexpected reloc %u in object file"),
			     r_type);
      break;

    default:
      if (is_tls_reloc(r_type))
	this->relocate_tls(relinfo, target, relnum, r_offset, r_sym, r_type,
			   gsym, psymval, view, view_size);
      else
	unsupported(relinfo, relnum, r_offset, r_type);
      break;
    }
  return applied(relinfo, relnum, r_offset, ok);
}

bool
Target_i386::Relocate::should_apply_static_reloc(
    const Sized_symbol<32>* gsym, unsigned int r_type, bool is_32bit,
    Output_section* output_section)
{
  // No dynamic relocation was made for an unallocated section.
  if (output_section == NULL
      || (output_section->flags() & elfcpp::SHF_ALLOC) == 0)
    return true;
  const int ref_flags = Scan::get_reference_flags(r_type);
  if (gsym == NULL)
    return !(parameters->options().output_is_position_independent()
	     && (ref_flags & Symbol::ABSOLUTE_REF) != 0
	     && !is_32bit);
  return (!gsym->needs_dynamic_reloc(ref_flags)
	  || ((ref_flags & Symbol::ABSOLUTE_REF) != 0
	      && gsym->can_use_relative_reloc(
		  (ref_flags & Symbol::FUNCTION_CALL) != 0)));
}

void
Target_i386::Relocate::relocate_tls(
    const Relocate_info<32, false>* relinfo, Target_i386* target,
    size_t relnum, Address r_offset, unsigned int r_sym,
    unsigned int r_type, const Sized_symbol<32>* gsym,
    const Symbol_value<32>* psymval, unsigned char* view,
    section_size_type view_size)
{
  const Sized_relobj_file<32, false>* object = relinfo->object;
  Output_segment* tls_segment = relinfo->layout->tls_segment();
  const elfcpp::Shdr<32, false> data_shdr(relinfo->data_shdr);
  const bool exec
    = (data_shdr.get_sh_flags() & elfcpp::SHF_EXECINSTR) != 0;
  const uint32_t value = psymval->value(object, 0);
  const bool is_final = (gsym == NULL
			 ? !parameters->options().shared()
			 : gsym->final_value_is_known());
  const tls::Tls_optimization opt = optimize_tls_reloc(is_final, r_type);

  // A relaxed access needs the TLS segment.  Without one a global symbol
  // is reported as undefined (unless errors came already); a local one
  // is reported here, and the field is left alone.
  auto need_tls_segment = [&]() -> bool
  {
    if (tls_segment != NULL)
      return true;
    if (gsym == NULL)
      varn_error_at_location(relinfo, relnum, r_offset,
			     _("TLS reference in a link without TLS "
			       "segment"));
    else if (parameters->errors()->error_count() == 0)
      varn_undefined_symbol_at_location(gsym, relinfo, relnum, r_offset);
    return false;
  };
  // The GOT offset of the symbol's entry of TYPE.
  // A place that scanning did not see has none: the link fails.
  auto got_offset = [&](unsigned int type) -> uint32_t
  {
    if (gsym != NULL ? !gsym->has_got_offset(type)
	: !object->local_has_got_offset(r_sym, type))
      {
	varn_error_at_location(relinfo, relnum, r_offset,
			       _("TLS relocation without GOT entry"));
	return 0;
      }
    if (gsym != NULL)
      return gsym->got_offset(type);
    return object->local_got_offset(r_sym, type);
  };

  switch (r_type)
    {
    case elfcpp::R_386_TLS_GD:
      if (opt == tls::TLSOPT_TO_LE)
	{
	  if (need_tls_segment())
	    this->tls_gd_to_le(relinfo, relnum, r_offset, view,
			       tls_segment->memsz() - value, view_size);
	}
      else if (opt == tls::TLSOPT_TO_IE)
	this->tls_gd_to_le(relinfo, relnum, r_offset, view,
			   (got_offset(GOT_TYPE_TLS_NOFFSET)
			    - target->got_size_bytes()),
			   view_size, true);
      else
	add32(view, got_offset(GOT_TYPE_TLS_PAIR) - target->got_size_bytes());
      break;

    case elfcpp::R_386_TLS_GOTDESC:
    case elfcpp::R_386_TLS_DESC_CALL:
      if (opt == tls::TLSOPT_TO_LE)
	{
	  if (need_tls_segment())
	    this->tls_desc_gd_to_le(relinfo, relnum, r_offset, r_type, view,
				    value - tls_segment->memsz(),
				    view_size);
	}
      else if (opt == tls::TLSOPT_TO_IE)
	// The GOT entry holds the offset: no TLS segment of our own needed.
	this->tls_desc_gd_to_le(relinfo, relnum, r_offset, r_type, view,
				(r_type == elfcpp::R_386_TLS_GOTDESC
				 ? (got_offset(GOT_TYPE_TLS_NOFFSET)
				    - target->got_size_bytes())
				 : 0),
				view_size, true);
      else if (r_type == elfcpp::R_386_TLS_GOTDESC
	       && !target->has_got_plt_section())
	varn_error_at_location(relinfo, relnum, r_offset,
			       _("TLS relocation without GOT entry"));
      else if (r_type == elfcpp::R_386_TLS_GOTDESC)
	add32(view, (target->got_plt_section()->data_size()
		     + target->got_irelative_->data_size()
		     + got_offset(GOT_TYPE_TLS_DESC)));
      break;

    case elfcpp::R_386_TLS_LDM:
      if (opt == tls::TLSOPT_TO_LE)
	{
	  if (need_tls_segment())
	    this->tls_ld_to_le(relinfo, relnum, r_offset, view, view_size);
	}
      else if (!target->has_got_mod_index_entry())
	varn_error_at_location(relinfo, relnum, r_offset,
			       _("TLS relocation without GOT entry"));
      else
	add32(view, (target->got_mod_index_entry(NULL, NULL, NULL, 0)
		     - target->got_size_bytes()));
      break;

    case elfcpp::R_386_TLS_LDO_32:
      {
	uint32_t v = value;
	if (opt == tls::TLSOPT_TO_LE && exec)
	  {
	    if (!need_tls_segment())
	      break;
	    v -= tls_segment->memsz();
	  }
	add32(view, v);
      }
      break;

    case elfcpp::R_386_TLS_IE:
    case elfcpp::R_386_TLS_GOTIE:
    case elfcpp::R_386_TLS_IE_32:
      if (opt == tls::TLSOPT_TO_LE)
	{
	  if (need_tls_segment())
	    this->tls_ie_to_le(relinfo, relnum, r_offset, r_type, view,
			       tls_segment->memsz() - value, view_size);
	}
      else
	{
	  uint32_t offset = got_offset(r_type == elfcpp::R_386_TLS_IE_32
				       ? GOT_TYPE_TLS_OFFSET
				       : GOT_TYPE_TLS_NOFFSET);
	  // This form wants the entry's absolute address.
	  if (r_type == elfcpp::R_386_TLS_IE && target->has_got_plt_section())
	    offset += target->got_plt_section()->address();
	  add32(view, offset - target->got_size_bytes());
	}
      break;

    case elfcpp::R_386_TLS_LE:
      if (!parameters->options().shared() && need_tls_segment())
	add32(view, value - tls_segment->memsz());
      break;

    case elfcpp::R_386_TLS_LE_32:
      if (!parameters->options().shared() && need_tls_segment())
	add32(view, tls_segment->memsz() - value);
      break;

    default:
      varn_unreachable();
    }
}

// Global dynamic to local exec:
//   leal foo@tlsgd(,%ebx,1),%eax; call ___tls_get_addr@plt
//   leal foo@tlsgd(%reg),%eax; call ___tls_get_addr@plt [; nop]
// become
//   movl %gs:0,%eax; subl $foo@tpoff,%eax
// or, to initial exec (the SIB form only),
//   movl %gs:0,%eax; addl foo@gotntpoff(%ebx),%eax

void
Target_i386::Relocate::tls_gd_to_le(
    const Relocate_info<32, false>* relinfo, size_t relnum,
    Address r_offset, unsigned char* view, uint32_t value,
    section_size_type view_size, bool to_ie)
{
  if (!check_range(relinfo, relnum, r_offset, view_size, -2)
      || !check_range(relinfo, relnum, r_offset, view_size, 9))
    return;
  const unsigned char op1 = view[-1];
  const unsigned char op2 = view[-2];
  check_insn(relinfo, relnum, r_offset, op2 == 0x8d || op2 == 0x04);
  check_insn(relinfo, relnum, r_offset, view[4] == 0xe8);

  int roff = 5;
  if (op2 == 0x04)
    {
      if (!check_range(relinfo, relnum, r_offset, view_size, -3))
	return;
      check_insn(relinfo, relnum, r_offset, view[-3] == 0x8d);
      check_insn(relinfo, relnum, r_offset,
		 (op1 & 0xc7) == 0x05 && op1 != (4 << 3));
      memcpy(view - 3,
	     (to_ie
	      ? "\x65\xa1\0\0\0\0\x03\x83\0\0\0\0"
	      : "\x65\xa1\0\0\0\0\x81\xe8\0\0\0\0"),
	     12);
    }
  else if (to_ie)
    {
      check_insn(relinfo, relnum, r_offset, false);
      return;
    }
  else
    {
      check_insn(relinfo, relnum, r_offset,
		 (op1 & 0xf8) == 0x80 && (op1 & 7) != 4);
      if (r_offset + 9 < view_size && view[9] == 0x90)
	{
	  // The trailing nop makes room for the long subl.
	  memcpy(view - 2, "\x65\xa1\0\0\0\0\x81\xe8\0\0\0\0", 12);
	  roff = 6;
	}
      else
	memcpy(view - 2, "\x65\xa1\0\0\0\0\x2d\0\0\0\0", 11);
    }
  add32(view + roff, value);
  this->skip_call_tls_get_addr_ = true;
}

// Local dynamic to local exec:
//   leal foo@tlsldm(%reg),%eax; call ___tls_get_addr@plt
// becomes
//   movl %gs:0,%eax; nop; leal 0(%esi,1),%esi

void
Target_i386::Relocate::tls_ld_to_le(
    const Relocate_info<32, false>* relinfo, size_t relnum,
    Address r_offset, unsigned char* view, section_size_type view_size)
{
  if (!check_range(relinfo, relnum, r_offset, view_size, -2)
      || !check_range(relinfo, relnum, r_offset, view_size, 9))
    return;
  check_insn(relinfo, relnum, r_offset,
	     view[-2] == 0x8d && view[-1] == 0x83);
  check_insn(relinfo, relnum, r_offset, view[4] == 0xe8);
  memcpy(view - 2, "\x65\xa1\0\0\0\0\x90\x8d\x74\x26\0", 11);
  this->skip_call_tls_get_addr_ = true;
}

// Initial exec to local exec: a load, add or subtraction of the GOT
// entry becomes an immediate move, add or subtraction.

void
Target_i386::Relocate::tls_ie_to_le(
    const Relocate_info<32, false>* relinfo, size_t relnum,
    Address r_offset, unsigned int r_type, unsigned char* view,
    uint32_t value, section_size_type view_size)
{
  if (!check_range(relinfo, relnum, r_offset, view_size, -1)
      || !check_range(relinfo, relnum, r_offset, view_size, 4))
    return;
  const unsigned char op1 = view[-1];
  if (r_type == elfcpp::R_386_TLS_IE)
    {
      if (op1 == 0xa1)
	// movl foo,%eax -> movl $foo,%eax
	view[-1] = 0xb8;
      else
	{
	  if (!check_range(relinfo, relnum, r_offset, view_size, -2))
	    return;
	  const unsigned char op2 = view[-2];
	  if (op2 == 0x8b || op2 == 0x03)
	    {
	      check_insn(relinfo, relnum, r_offset, (op1 & 0xc7) == 0x05);
	      view[-2] = op2 == 0x8b ? 0xc7 : 0x81;
	      view[-1] = 0xc0 | ((op1 >> 3) & 7);
	    }
	  else
	    check_insn(relinfo, relnum, r_offset, false);
	}
    }
  else
    {
      if (!check_range(relinfo, relnum, r_offset, view_size, -2))
	return;
      const unsigned char op2 = view[-2];
      check_insn(relinfo, relnum, r_offset,
		 (op1 & 0xc0) == 0x80 && (op1 & 7) != 4);
      if (op2 == 0x8b)
	{
	  view[-2] = 0xc7;
	  view[-1] = 0xc0 | ((op1 >> 3) & 7);
	}
      else if (op2 == 0x2b)
	{
	  view[-2] = 0x81;
	  view[-1] = 0xe8 | ((op1 >> 3) & 7);
	}
      else if (op2 == 0x03)
	{
	  view[-2] = 0x81;
	  view[-1] = 0xc0 | ((op1 >> 3) & 7);
	}
      else
	check_insn(relinfo, relnum, r_offset, false);
    }
  if (r_type == elfcpp::R_386_TLS_IE || r_type == elfcpp::R_386_TLS_GOTIE)
    value = -value;
  add32(view, value);
}

// Descriptor to local exec (or, to initial exec, movl foo@gotntpoff):
//   leal foo@tlsdesc(%ebx),%eax -> leal foo@ntpoff,%eax
//   call *foo@tlscall(%eax)     -> xchg %ax,%ax

void
Target_i386::Relocate::tls_desc_gd_to_le(
    const Relocate_info<32, false>* relinfo, size_t relnum,
    Address r_offset, unsigned int r_type, unsigned char* view,
    uint32_t value, section_size_type view_size, bool to_ie)
{
  if (r_type == elfcpp::R_386_TLS_GOTDESC)
    {
      if (!check_range(relinfo, relnum, r_offset, view_size, -2)
	  || !check_range(relinfo, relnum, r_offset, view_size, 4))
	return;
      check_insn(relinfo, relnum, r_offset,
		 view[-2] == 0x8d && view[-1] == 0x83);
      // To initial exec the entry holding the offset is loaded instead.
      if (to_ie)
	view[-2] = 0x8b;
      else
	view[-1] = 0x05;
      add32(view, value);
    }
  else
    {
      if (!check_range(relinfo, relnum, r_offset, view_size, 2))
	return;
      check_insn(relinfo, relnum, r_offset,
		 view[0] == 0xff && view[1] == 0x10);
      view[0] = 0x66;
      view[1] = 0x90;
    }
}

namespace
{

// Registers the back end under its names; an input with the NaCl note
// or the NaCl output-format name makes the NaCl variant.

class Target_selector_i386 : public Target_selector_freebsd
{
 public:
  Target_selector_i386()
    : Target_selector_freebsd(elfcpp::EM_386, 32, false, "elf32-i386",
			      "elf32-i386-freebsd", "elf_i386")
  { }

 protected:
  Target*
  do_instantiate_target()
  { return new Target_i386(); }
};

class Target_selector_i386_nacl
  : public Target_selector_nacl<Target_selector_i386, Target_i386_nacl>
{
 public:
  Target_selector_i386_nacl()
    : Target_selector_nacl<Target_selector_i386, Target_i386_nacl>(
	"x86-32", "elf32-i386-nacl", "elf_i386_nacl")
  { }
};

} // End anonymous namespace.

void
register_target_i386()
{
  new Target_selector_i386_nacl();
}

} // End namespace varn.
