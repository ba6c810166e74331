// x86_64-plt.h -- the x86-64 and x32 procedure linkage table: lazy
// entries bound through .got.plt, IFUNC entries resolved by IRELATIVE
// relocations, and the unwind records of the table.

#ifndef VARN_X86_64_PLT_H
#define VARN_X86_64_PLT_H

#include <cstring>

#include "elfcpp.h"
#include "layout.h"
#include "mapfile.h"
#include "output.h"
#include "output-got.h"
#include "output-reloc.h"
#include "symtab.h"
#include "x86-common.h"

namespace varn
{

// The code of one kind of table. Each patched field is a 32-bit value;
// a pc-relative one counts from the end of its field.
struct X86_64_plt_variant
{
  unsigned int entry_size;
  // Entry 0: pushes word 1 of .got.plt and jumps through word 2.
  const char* first;
  unsigned int first_push, first_jump;
  // An entry: jumps through its .got.plt word; the lazy path pushes the
  // index of its relocation (at ENTRY_INDEX, the push at ENTRY_LAZY) and
  // jumps back to entry 0.
  const char* entry;
  unsigned int entry_jump, entry_index, entry_back, entry_lazy;
  // The lazy descriptor entry: pushes word 1 and jumps through the .got
  // word reserved for the resolver.
  const char* tlsdesc;
  unsigned int tlsdesc_push, tlsdesc_jump;
  // The FDE of the table's code.
  unsigned char fde[32];
};

// The ordinary table: 16-byte entries.
inline constexpr X86_64_plt_variant x86_64_standard_plt =
{
  16,
  "\xff\x35\0\0\0\0\xff\x25\0\0\0\0\x90\x90\x90\x90", 2, 8,
  "\xff\x25\0\0\0\0\x68\0\0\0\0\xe9\0\0\0\0", 2, 7, 12, 6,
  "\xff\x35\0\0\0\0\xff\x25\0\0\0\0\x0f\x1f\x40\0", 2, 8,
  { 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x0e, 0x10, 0x46, 0x0e, 0x18, 0x4a,
    0x0f, 0x0b, 0x77, 0x08, 0x80, 0x00, 0x3f, 0x1a, 0x3b, 0x2a, 0x33,
    0x24, 0x22, 0x00, 0x00, 0x00, 0x00 }
};

// The sandbox's table: 64-byte entries whose indirect jumps mask their
// targets to a bundle and add the sandbox base.
inline constexpr X86_64_plt_variant x86_64_nacl_plt =
{
  64,
  "\xff\x35\0\0\0\0"
  "\x4c\x8b\x1d\0\0\0\0"
  "\x41\x83\xe3\xe0"
  "\x4d\x01\xfb"
  "\x41\xff\xe3"
  "\x66\x0f\x1f\x84\0\0\0\0\0"
  "\x66\x66\x66\x66\x66\x66\x2e\x0f\x1f\x84\0\0\0\0\0"
  "\x66\x66\x66\x66\x66\x66\x2e\x0f\x1f\x84\0\0\0\0\0"
  "\x66\x90", 2, 9,
  "\x4c\x8b\x1d\0\0\0\0"
  "\x41\x83\xe3\xe0"
  "\x4d\x01\xfb"
  "\x41\xff\xe3"
  "\x66\x66\x66\x66\x66\x66\x2e\x0f\x1f\x84\0\0\0\0\0"
  "\x68\0\0\0\0"
  "\xe9\0\0\0\0"
  "\x66\x66\x66\x66\x66\x66\x2e\x0f\x1f\x84\0\0\0\0\0"
  "\x0f\x1f\x80\0\0\0\0", 3, 33, 38, 32,
  "\xff\x35\0\0\0\0"
  "\x4c\x8b\x1d\0\0\0\0"
  "\x41\x83\xe3\xe0"
  "\x4d\x01\xfb"
  "\x41\xff\xe3"
  "\x66\x66\x66\x66\x66\x66\x2e\x0f\x1f\x84\0\0\0\0\0"
  "\x66\x66\x66\x66\x66\x66\x2e\x0f\x1f\x84\0\0\0\0\0"
  "\x66\x66\x2e\x0f\x1f\x84\0\0\0\0\0", 2, 9,
  { 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x0e, 0x10, 0x46, 0x0e, 0x18, 0x7a,
    0x0f, 0x0d, 0x77, 0x08, 0x80, 0x00, 0x08, 0x3f, 0x1a, 0x08, 0x25,
    0x2a, 0x33, 0x24, 0x22, 0x00, 0x00 }
};

template<int size>
class Output_data_plt_x86_64
  : public Output_data_plt_x86<size, elfcpp::SHT_RELA>
{
 public:
  typedef Output_data_plt_x86<size, elfcpp::SHT_RELA> Base;
  typedef typename Base::Reloc_section Reloc_section;

  Output_data_plt_x86_64(const X86_64_plt_variant* variant, Layout* layout,
			 Output_data_got<64, false>* got,
			 Output_data_space* got_plt,
			 Output_data_space* got_irelative)
    : Base(variant->entry_size, layout, got_plt, got_irelative),
      variant_(variant), got_(got), tlsdesc_got_offset_(-1U), free_list_(),
      push_index_()
  { }

  // An incremental update's table of PLT_COUNT entries after the first,
  // all free.
  Output_data_plt_x86_64(const X86_64_plt_variant* variant, Layout* layout,
			 Output_data_got<64, false>* got,
			 Output_data_space* got_plt,
			 Output_data_space* got_irelative,
			 unsigned int plt_count)
    : Base((plt_count + 1) * variant->entry_size, variant->entry_size,
	   layout, got_plt, got_irelative, plt_count),
      variant_(variant), got_(got), tlsdesc_got_offset_(-1U), free_list_(),
      push_index_(plt_count, -1U)
  {
    this->free_list_.init((plt_count + 1) * variant->entry_size, false);
    this->free_list_.remove(0, variant->entry_size);
  }

  // Whether GSYM gets an IRELATIVE entry rather than a lazy one.
  static bool
  is_local_ifunc(const Symbol* gsym)
  {
    return (gsym->type() == elfcpp::STT_GNU_IFUNC && !gsym->is_from_dynobj()
	    && !gsym->is_undefined() && !gsym->is_preemptible());
  }

  // Whether this is an incremental update's table of fixed size.
  bool
  is_fixed() const
  { return this->is_data_size_fixed(); }

  void
  add_entry(Symbol_table* symtab, Layout* layout, Symbol* gsym)
  {
    varn_assert(!gsym->has_plt_offset());
    if (this->is_fixed())
      {
	// A free slot of the base's table; its .got.plt word follows the
	// three reserved ones in slot order.
	const unsigned int entry_size = this->get_plt_entry_size();
	off_t plt_offset = this->free_list_.allocate(entry_size, entry_size,
						     0);
	if (plt_offset == -1)
	  varn_fallback(_("out of patch space (PLT); "
			  "relink with --incremental-full"));
	gsym->set_plt_offset(plt_offset);
	this->add_relocation(symtab, layout, gsym,
			     (plt_offset / entry_size + 2) * 8);
	return;
      }
    unsigned int got_offset;
    if (is_local_ifunc(gsym))
      {
	gsym->set_plt_offset(this->irelative_count_ * this->get_plt_entry_size());
	got_offset = this->irelative_count_ * 8;
	++this->irelative_count_;
	varn_assert(got_offset == this->got_irelative_->current_data_size());
	this->got_irelative_->set_current_data_size(got_offset + 8);
      }
    else
      {
	gsym->set_plt_offset((this->count_ + 1) * this->get_plt_entry_size());
	got_offset = (this->count_ + 3) * 8;
	++this->count_;
	varn_assert(got_offset == this->got_plt_->current_data_size());
	this->got_plt_->set_current_data_size(got_offset + 8);
      }
    this->add_relocation(symtab, layout, gsym, got_offset);
  }

  // Keeps entry PLT_INDEX of an incremental update's table.
  void
  reserve_slot(unsigned int plt_index)
  {
    const unsigned int entry_size = this->get_plt_entry_size();
    this->free_list_.remove((plt_index + 1) * entry_size,
			    (plt_index + 2) * entry_size);
  }

  // The dynamic relocation of GSYM's entry, whose word is at GOT_OFFSET
  // in .got.plt.
  void
  add_relocation(Symbol_table* symtab, Layout* layout, Symbol* gsym,
		 unsigned int got_offset)
  {
    if (is_local_ifunc(gsym))
      {
	this->rel_irelative(symtab, layout)
	  ->add_symbolless_global_addend(gsym, elfcpp::R_X86_64_IRELATIVE,
					 (this->is_fixed() ? this->got_plt_
					  : this->got_irelative_),
					 got_offset, 0);
	return;
      }
    if (this->is_fixed())
      {
	// The lazy entry pushes the index of its relocation, whatever the
	// order in which the update registers the entries.
	const unsigned int slot = got_offset / 8 - 3;
	varn_assert(slot < this->push_index_.size());
	this->push_index_[slot] = this->jump_slot_count_++;
      }
    gsym->set_needs_dynsym_entry();
    this->rel_->add_global(gsym, elfcpp::R_X86_64_JUMP_SLOT, this->got_plt_,
			   got_offset, 0);
  }

  unsigned int
  add_local_ifunc_entry(Symbol_table* symtab, Layout* layout,
			Sized_relobj_file<size, false>* relobj,
			unsigned int local_sym_index)
  {
    if (this->is_fixed())
      varn_fallback(_("out of patch space (PLT); "
		      "relink with --incremental-full"));
    unsigned int plt_offset = this->irelative_count_ * this->get_plt_entry_size();
    unsigned int got_offset = this->irelative_count_ * 8;
    ++this->irelative_count_;
    this->got_irelative_->set_current_data_size(got_offset + 8);
    this->rel_irelative(symtab, layout)
      ->add_symbolless_local_addend(relobj, local_sym_index,
				    elfcpp::R_X86_64_IRELATIVE,
				    this->got_irelative_, got_offset, 0);
    return plt_offset;
  }

  void
  reserve_tlsdesc_entry(unsigned int got_offset)
  { this->tlsdesc_got_offset_ = got_offset; }

  bool
  has_tlsdesc_entry() const
  { return this->tlsdesc_got_offset_ != -1U; }

  unsigned int
  get_tlsdesc_got_offset() const
  { return this->tlsdesc_got_offset_; }

  unsigned int
  get_tlsdesc_plt_offset() const
  { return (this->entry_count() + 1) * this->get_plt_entry_size(); }

  uint64_t
  address_for_global(const Symbol* gsym) const
  {
    uint64_t offset = 0;
    // An incremental update's offsets all count from the table's start.
    if (is_local_ifunc(gsym) && !this->is_fixed())
      offset = (this->count_ + 1) * this->get_plt_entry_size();
    return this->address() + offset + gsym->plt_offset();
  }

  uint64_t
  address_for_local(const Relobj* object, unsigned int r_sym) const
  {
    return (this->address() + (this->count_ + 1) * this->get_plt_entry_size()
	    + object->local_plt_offset(r_sym));
  }

  unsigned int
  get_plt_entry_size() const
  { return this->variant_->entry_size; }

  // The CIE and FDE of the table's code.
  void
  add_eh_frame(Layout* layout)
  {
    layout->add_eh_frame_for_plt(this, plt_eh_frame_cie,
				 sizeof plt_eh_frame_cie, this->variant_->fde,
				 sizeof this->variant_->fde);
  }

 protected:
  // The CIE shared by both variants, from its version byte.
  static const unsigned char plt_eh_frame_cie[16];

  // Writes the 32-bit pc-relative field at OFFSET of the entry at POV,
  // whose address is ENTRY_ADDRESS, to reach TARGET.
  static void
  put_pcrel(unsigned char* pov, unsigned int offset, uint64_t entry_address,
	    uint64_t target)
  {
    elfcpp::Swap<32, false>::writeval(pov + offset,
				      target - (entry_address + offset + 4));
  }

  void
  fill_first_plt_entry(unsigned char* pov, uint64_t got_address,
		       uint64_t plt_address)
  {
    const X86_64_plt_variant* v = this->variant_;
    memcpy(pov, v->first, v->entry_size);
    put_pcrel(pov, v->first_push, plt_address, got_address + 8);
    put_pcrel(pov, v->first_jump, plt_address, got_address + 16);
  }

  // Writes one entry; returns the offset of its push within it.
  unsigned int
  fill_plt_entry(unsigned char* pov, uint64_t got_address,
		 uint64_t plt_address, unsigned int got_offset,
		 unsigned int plt_offset, unsigned int plt_index)
  {
    const X86_64_plt_variant* v = this->variant_;
    memcpy(pov, v->entry, v->entry_size);
    put_pcrel(pov, v->entry_jump, plt_address + plt_offset,
	      got_address + got_offset);
    elfcpp::Swap<32, false>::writeval(pov + v->entry_index, plt_index);
    elfcpp::Swap<32, false>::writeval(pov + v->entry_back,
				      -(plt_offset + v->entry_back + 4));
    return v->entry_lazy;
  }

  void
  fill_tlsdesc_entry(unsigned char* pov, uint64_t got_address,
		     uint64_t plt_address, uint64_t got_base,
		     unsigned int tlsdesc_got_offset, unsigned int plt_offset)
  {
    const X86_64_plt_variant* v = this->variant_;
    memcpy(pov, v->tlsdesc, v->entry_size);
    put_pcrel(pov, v->tlsdesc_push, plt_address + plt_offset,
	      got_address + 8);
    put_pcrel(pov, v->tlsdesc_jump, plt_address + plt_offset,
	      got_base + tlsdesc_got_offset);
  }

 protected:
  void
  set_final_data_size()
  {
    this->set_data_size((this->entry_count() + 1
			 + (this->has_tlsdesc_entry() ? 1 : 0)) * this->get_plt_entry_size());
  }

  void
  do_adjust_output_section(Output_section* os)
  { os->set_entsize(this->get_plt_entry_size()); }

  void
  do_print_to_mapfile(Mapfile* mapfile) const
  { mapfile->print_output_data(this, _("** PLT")); }

  void
  do_write(Output_file* of)
  {
    const off_t offset = this->offset();
    const section_size_type oview_size
      = static_cast<section_size_type>(this->data_size());
    unsigned char* const oview = of->get_output_view(offset, oview_size);

    const off_t got_file_offset = this->got_plt_->offset();
    varn_assert(this->is_fixed()
		|| (got_file_offset + this->got_plt_->data_size()
		    == this->got_irelative_->offset()));
    const section_size_type got_size
      = static_cast<section_size_type>(this->got_plt_->data_size()
				       + (this->is_fixed() ? 0
					  : this->got_irelative_->data_size()));
    unsigned char* const got_view = of->get_output_view(got_file_offset,
							got_size);

    const uint64_t plt_address = this->address();
    const uint64_t got_address = this->got_plt_->address();

    const unsigned int entry_size = this->get_plt_entry_size();
    unsigned char* pov = oview;
    this->fill_first_plt_entry(pov, got_address, plt_address);
    pov += entry_size;

    unsigned char* got_pov = got_view;
    const Output_section* dynamic = this->layout_->dynamic_section();
    elfcpp::Swap<64, false>::writeval(got_pov,
				      dynamic == NULL ? 0
				      : dynamic->address());
    memset(got_pov + 8, 0, 16);
    got_pov += 24;

    unsigned int plt_offset = entry_size;
    unsigned int got_offset = 24;
    const unsigned int count = this->entry_count();
    for (unsigned int i = 0; i < count; ++i)
      {
	unsigned int push = i;
	if (this->is_fixed() && this->push_index_[i] != -1U)
	  push = this->push_index_[i];
	unsigned int lazy = this->fill_plt_entry(pov, got_address,
						 plt_address, got_offset,
						 plt_offset, push);
	elfcpp::Swap<64, false>::writeval(got_pov,
					  plt_address + plt_offset + lazy);
	pov += entry_size;
	got_pov += 8;
	plt_offset += entry_size;
	got_offset += 8;
      }

    if (this->has_tlsdesc_entry())
      {
	// Pushes word 1 and jumps through the .got word reserved for the
	// lazy resolver.
	this->fill_tlsdesc_entry(pov, got_address, plt_address,
				 this->got_->address(),
				 this->tlsdesc_got_offset_, plt_offset);
	pov += entry_size;
      }

    varn_assert(static_cast<section_size_type>(pov - oview) == oview_size);
    varn_assert(static_cast<section_size_type>(got_pov - got_view)
		== got_size);
    of->write_output_view(offset, oview_size, oview);
    of->write_output_view(got_file_offset, got_size, got_view);
  }

 private:
  const X86_64_plt_variant* variant_;
  Output_data_got<64, false>* got_;
  unsigned int tlsdesc_got_offset_;
  // Free entries of an incremental update's table.
  Free_list free_list_;
  // Per entry of an incremental update's table: the index of its
  // jump-slot relocation, -1U while it has none.
  std::vector<unsigned int> push_index_;
  unsigned int jump_slot_count_ = 0;
};

template<int size>
const unsigned char Output_data_plt_x86_64<size>::plt_eh_frame_cie[16] =
{
  0x01, 0x7a, 0x52, 0x00, 0x01, 0x78, 0x10, 0x01, 0x1b, 0x0c, 0x07, 0x08,
  0x90, 0x01, 0x00, 0x00
};

} // End namespace varn.

#endif // !defined(VARN_X86_64_PLT_H)
