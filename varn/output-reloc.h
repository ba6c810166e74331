// output-reloc.h -- output relocation records and relocation sections.

#ifndef VARN_OUTPUT_RELOC_H
#define VARN_OUTPUT_RELOC_H

#include <algorithm>
#include <vector>

#include "elfcpp.h"
#include "output.h"

namespace varn
{

// Builds the entries of ELF relocation sections, with or without an explicit addend, and puts them
// in a fixed order. Each typed add method of a section forms one compact record and passes it,
// with the Output_data it belongs to, to the record list in the common base class. A record holds
// pointers and indexes instead of final numbers, so the symbol index and address are worked out
// when asked for. For sorting, sort_key condenses a record into a plain key, and sort_reloc_keys
// visits the positions in key order without moving the records. Since the keys ask for symbol
// indexes and addresses, those must be settled before the sort.
class Relobj;
class Symbol;
class Output_section;
template<int size, bool big_endian>
class Sized_relobj;

// The order of a sorted dynamic relocation section, computed once for
// each entry: relative entries first, then by symbol index, address,
// type and addend; ties keep the input order.

struct Output_reloc_sort_key
{
  // Compared as a signed number, so a 64-bit address with its top bit set comes before address 0.
  int64_t address;
  // Set to 0 for REL entries, so it decides nothing between them.
  uint64_t addend;
  // 0 for a relative entry and the symbol index plus one for others, which alone puts the relative
  // entries first.
  uint32_t sym;
  uint32_t type;
  // The position in the input. It is filled in by sort_reloc_keys; the sort_key methods of the
  // records leave it unset.
  uint32_t index;

  bool
  operator<(const Output_reloc_sort_key& k) const
  {
    if (this->sym != k.sym)
      return this->sym < k.sym;
    if (this->address != k.address)
      return this->address < k.address;
    if (this->type != k.type)
      return this->type < k.type;
    if (this->addend != k.addend)
      return this->addend < k.addend;
    // Positions differ, so two entries of one list never compare equal. Without this step entries
    // alike in the other fields would come out in an unspecified order, because std::sort is not
    // stable.
    return this->index < k.index;
  }
};

// Calls VISIT with each of the positions 0 to N-1 in the order of their
// keys; KEY_AT(I, &KEY) computes the key of position I.  The order is
// total, so the result does not depend on how it is sorted.  Symbol and
// address are packed into one word and sorted by a radix sort on the
// digits that differ; positions equal there are ordered by their whole
// keys.  Keys that do not pack, and short lists, go through std::sort.
template<typename Key_at, typename Visit>
void
sort_reloc_keys(size_t n, Key_at key_at, Visit visit)
{
  // Computes every key before the first visit, then sorts whole keys. It serves both the early
  // exit and the case where the keys turn out too wide to pack.
  auto by_std_sort = [&]() {
    std::vector<Output_reloc_sort_key> keys(n);
    for (size_t i = 0; i < n; ++i)
      {
	key_at(i, &keys[i]);
	// Set after KEY_AT, which need not touch this field.
	keys[i].index = i;
      }
    std::sort(keys.begin(), keys.end());
    for (const Output_reloc_sort_key& k : keys)
      visit(k.index);
  };
  // An empty list leaves here too, with no visit, so the code below may rely on from[0] being
  // there.
  if (n < 256 || n > 0xffffffffU)
    {
      by_std_sort();
      return;
    }

  struct Packed
  {
    // Holds the bare address at first, and later symbol and address together, with the symbol in
    // the high bits.
    uint64_t word;
    // Holds the symbol index from the key during the first pass, and the input position once the
    // word is packed.
    uint32_t pos;
  };
  // First each address, sign bit flipped so that signed order becomes
  // unsigned order, with its symbol; then the packed words.
  std::vector<Packed> from(n);
  // Used first to keep the raw address and symbol of each position, then as the target of each
  // sorting pass.
  std::vector<Packed> to(n);
  // With this bit flipped, address -1 becomes 0x7fffffffffffffff and address 0 becomes
  // 0x8000000000000000, so an unsigned comparison keeps the signed order.
  const uint64_t sign = uint64_t(1) << 63;
  uint32_t max_sym = 0;
  // The two limits start at the opposite extremes, so the first entry sets both of them.
  uint64_t min_addr = ~uint64_t(0);
  uint64_t max_addr = 0;
  for (size_t i = 0; i < n; ++i)
    {
      Output_reloc_sort_key k;
      key_at(i, &k);
      const uint64_t a = static_cast<uint64_t>(k.address) ^ sign;
      to[i].word = a;
      // Saving the symbol here means the packing loop can work from this array, with no second
      // KEY_AT call for each position.
      to[i].pos = k.sym;
      max_sym = std::max(max_sym, k.sym);
      min_addr = std::min(min_addr, a);
      max_addr = std::max(max_addr, a);
    }
  // The number of bits needed to hold V: bits(5) is 3 and bits(0) is 0, so a field that is zero
  // throughout takes no room in the word.
  auto bits = [](uint64_t v) {
    unsigned int b = 0;
    for (; v != 0; v >>= 1)
      ++b;
    return b;
  };
  // Only the spread of the addresses counts, not their size. Addresses 0x1000 to 0x1010 have a
  // spread of 0x10 and need 5 bits; with a highest symbol value of 5, which needs 3 bits, the key
  // has 8 bits.
  const unsigned int addr_bits = bits(max_addr - min_addr);
  const unsigned int key_bits = addr_bits + bits(max_sym);
  // Symbol and address would overlap in one word, so whole keys have to be compared.
  if (key_bits > 64)
    {
      // Swapping with an empty vector gives the memory back, which clear() need not do, before the
      // fallback allocates its own array of keys.
      std::vector<Packed>().swap(from);
      std::vector<Packed>().swap(to);
      by_std_sort();
      return;
    }
  for (size_t i = 0; i < n; ++i)
    {
      // Taking off the lowest address keeps the order and makes the value fit in addr_bits.
      const uint64_t a = to[i].word - min_addr;
      // Shifting a 64-bit value by 64 is undefined. When the address takes all 64 bits, the check
      // above has made sure that max_sym is 0, so leaving the symbol out loses nothing. Otherwise,
      // with 5 address bits, symbol value 5 at offset 0x10 packs to (5 << 5) | 0x10, which is
      // 0xb0.
      from[i].word = (addr_bits == 64
		      ? a
		      : (static_cast<uint64_t>(to[i].pos) << addr_bits) | a);
      // From here on the input position travels with its word through the passes.
      from[i].pos = static_cast<uint32_t>(i);
    }

  // Stable passes from the lowest digit; a digit all entries share is
  // skipped.
  const unsigned int digit_bits = 11;
  // 2048 buckets, a power of two, so that buckets - 1 serves as the mask for one digit.
  const size_t buckets = size_t(1) << digit_bits;
  std::vector<uint32_t> count(buckets);
  // An 8-bit key takes one pass; a 64-bit key takes six, the last at shift 55, so the shift stays
  // below the width of the word. If all words are equal key_bits is 0, no pass runs, and the whole
  // list is ordered as one run further down.
  for (unsigned int shift = 0; shift < key_bits; shift += digit_bits)
    {
      // The pass before has turned the counts into positions, so they must be cleared.
      std::fill(count.begin(), count.end(), 0);
      for (const Packed& p : from)
	++count[(p.word >> shift) & (buckets - 1)];
      // If the bucket of the first entry holds all N, the pass would only copy the entries in the
      // order they already have.
      if (count[(from[0].word >> shift) & (buckets - 1)] == n)
	continue;
      // Turns the counts into the start of each bucket: counts 2, 0, 3 become 0, 2, 2.
      uint32_t sum = 0;
      for (uint32_t& c : count)
	{
	  const uint32_t here = c;
	  c = sum;
	  sum += here;
	}
      // Reading from front to back and advancing the bucket start keeps entries with equal digits
      // in their present order. The order made by the lower digits depends on this.
      for (const Packed& p : from)
	to[count[(p.word >> shift) & (buckets - 1)]++] = p;
      // After each pass FROM again holds the current order, whatever number of passes ran or were
      // skipped.
      from.swap(to);
    }
  // The scratch array is no longer needed, so its memory is released before the runs are handled.
  std::vector<Packed>().swap(to);

  // Kept outside the loop so that its storage is reused from one run to the next.
  std::vector<Output_reloc_sort_key> run;
  // Walks over runs of equal words. Equal words mean the same symbol and address, so only type,
  // addend and input position are left to order within a run.
  for (size_t i = 0; i < n; )
    {
      size_t j = i + 1;
      while (j < n && from[j].word == from[i].word)
	++j;
      // A word that occurs once already has its final place, and its key is not computed again.
      if (j - i == 1)
	visit(from[i].pos);
      else
	{
	  run.resize(j - i);
	  for (size_t k = i; k < j; ++k)
	    {
	      // KEY_AT is called a second time for these positions, and earlier runs have been visited
	      // by now. It must therefore give the same key as before, and VISIT must not change
	      // anything that KEY_AT reads.
	      key_at(from[k].pos, &run[k - i]);
	      run[k - i].index = from[k].pos;
	    }
	  std::sort(run.begin(), run.end());
	  for (const Output_reloc_sort_key& k : run)
	    visit(k.index);
	}
      // J is at least I + 1, so the loop moves forward each time.
      i = j;
    }
}

// One relocation entry of the output; SH_TYPE is SHT_REL or SHT_RELA,
// DYNAMIC chooses the dynamic or the static symbol table.

template<int sh_type, bool dynamic, int size, bool big_endian>
class Output_reloc;

// An entry without an addend field. What the entry refers to is kept in u1_ and told apart by
// local_sym_index_; where it applies is kept in u2_ and told apart by shndx_. This class also does
// the shared work for the RELA form, which contains one of these.
template<bool dynamic, int size, bool big_endian>
class Output_reloc<elfcpp::SHT_REL, dynamic, size, big_endian>
{
 public:
  typedef typename elfcpp::Elf_types<size>::Elf_Addr Address;
  // The same unsigned type as Address, so a negative addend is held in its wrapped form.
  typedef typename elfcpp::Elf_types<size>::Elf_Addr Addend;

  // All bits set, the highest value an Address can hold: 0xffffffff for 32 bits.
  static const Address invalid_address = static_cast<Address>(0) - 1;

  // Both selectors get INVALID_CODE, so such a record counts neither as a section symbol nor as
  // target-specific, and get_relobj returns NULL for it.
  Output_reloc()
    : local_sym_index_(INVALID_CODE), type_(0), is_relative_(false),
      is_symbolless_(false), is_section_symbol_(false),
      use_plt_offset_(false), shndx_(INVALID_CODE)
  {
    this->u1_.relobj = NULL;
    this->u2_.od = NULL;
    this->address_ = 0;
  }

  // A global symbol.
  Output_reloc(Symbol* gsym, unsigned int type, Output_data* od,
	       Address address, bool is_relative, bool is_symbolless,
	       bool use_plt_offset);

  // Places the entry by an input section, SHNDX of RELOBJ, instead of by an Output_data. The other
  // kinds of entry come in the same two forms.
  Output_reloc(Symbol* gsym, unsigned int type,
	       Sized_relobj<size, big_endian>* relobj, unsigned int shndx,
	       Address address, bool is_relative, bool is_symbolless,
	       bool use_plt_offset);

  // A local symbol, or with IS_SECTION_SYMBOL the section symbol of
  // input section LOCAL_SYM_INDEX.
  Output_reloc(Sized_relobj<size, big_endian>* relobj,
	       unsigned int local_sym_index, unsigned int type,
	       Output_data* od, Address address, bool is_relative,
	       bool is_symbolless, bool is_section_symbol,
	       bool use_plt_offset);

  Output_reloc(Sized_relobj<size, big_endian>* relobj,
	       unsigned int local_sym_index, unsigned int type,
	       unsigned int shndx, Address address, bool is_relative,
	       bool is_symbolless, bool is_section_symbol,
	       bool use_plt_offset);

  // The section symbol of an output section.
  Output_reloc(Output_section* os, unsigned int type, Output_data* od,
	       Address address, bool is_relative);

  Output_reloc(Output_section* os, unsigned int type,
	       Sized_relobj<size, big_endian>* relobj, unsigned int shndx,
	       Address address, bool is_relative);

  // No symbol: absolute or relative.
  Output_reloc(unsigned int type, Output_data* od, Address address,
	       bool is_relative);

  Output_reloc(unsigned int type, Sized_relobj<size, big_endian>* relobj,
	       unsigned int shndx, Address address, bool is_relative);

  // Target-specific: the back end gives symbol index and addend.
  Output_reloc(unsigned int type, void* arg, Output_data* od,
	       Address address);

  Output_reloc(unsigned int type, void* arg,
	       Sized_relobj<size, big_endian>* relobj, unsigned int shndx,
	       Address address);

  unsigned int
  type() const
  { return this->type_; }

  bool
  is_relative() const
  { return this->is_relative_; }

  bool
  is_symbolless() const
  { return this->is_symbolless_; }

  bool
  is_local_section_symbol() const
  {
    // The flag alone is not enough: local_sym_index_ may hold one of the marker codes, and only
    // when it holds none of them is it an index that belongs to a local entry.
    return (this->local_sym_index_ != GSYM_CODE
	    && this->local_sym_index_ != SECTION_CODE
	    && this->local_sym_index_ != INVALID_CODE
	    && this->local_sym_index_ != TARGET_CODE
	    && this->is_section_symbol_);
  }

  bool
  is_target_specific() const
  { return this->local_sym_index_ == TARGET_CODE; }

  void*
  target_arg() const;

  // Gives the object that goes with shndx_, from the place of the entry. It is not the object of a
  // local symbol, which is the separate u1_.relobj.
  Sized_relobj<size, big_endian>*
  get_relobj() const
  {
    // Here u2_ holds an Output_data, so reading u2_.relobj would misread the union.
    if (this->shndx_ == INVALID_CODE)
      return NULL;
    return this->u2_.relobj;
  }

  void
  set_needs_dynsym_index();

  unsigned int
  get_symbol_index() const;

  Address
  get_address() const;

  Address
  local_section_offset(Addend addend) const;

  Address
  symbol_value(Addend addend) const;

  void
  write(unsigned char* pov) const;

  // Writes the offset and info fields of a REL or RELA entry.
  template<typename Write_rel>
  void
  write_rel(Write_rel* wr) const;

  // Negative when this entry goes before R2; zero leaves the decision to the caller, as the RELA
  // form does with its addend.
  int
  compare(const Output_reloc& r2) const;

  bool
  sort_before(const Output_reloc& r2) const
  { return this->compare(r2) < 0; }

  // The fields that compare orders by.
  void
  sort_key(Output_reloc_sort_key* key) const
  {
    // A relative entry is not asked for its symbol index, since its place in the order does not
    // depend on one.
    unsigned int sym_index = this->is_relative_ ? 0 : this->get_symbol_index();
    // Adding one to 0xffffffff would wrap to 0 and place the entry among the relative ones.
    varn_assert(sym_index < 0xffffffffU);
    // Symbol index 0 becomes 1, so an entry that is not relative still sorts after those that are.
    key->sym = this->is_relative_ ? 0 : 1 + sym_index;
    // Widened without sign first: the 32-bit address 0xfffffff0 stays 4294967280 and sorts high,
    // while a 64-bit address such as 0xffffffffff600000 becomes negative and sorts before 0.
    key->address = static_cast<int64_t>(static_cast<uint64_t>(
	this->get_address()));
    key->type = this->type_;
    // There is no addend field here; the RELA form overwrites this after calling this method.
    key->addend = 0;
  }

 private:
  // Marker values for local_sym_index_, taken from the top of the unsigned range. Real indexes
  // must stay below 0xfffffffc, the lowest of them. INVALID_CODE also marks an unused shndx_.
  static const unsigned int GSYM_CODE = -1U;
  static const unsigned int SECTION_CODE = -2U;
  static const unsigned int TARGET_CODE = -3U;
  static const unsigned int INVALID_CODE = -4U;

  // OBJ, when known, is the object whose relocation the record copies:
  // a type too wide for the record is reported against it.
  void
  set_type(unsigned int type, const Object* obj = NULL);

  // What the entry refers to. Only the member that matches local_sym_index_ may be read.
  union
  {
    Sized_relobj<size, big_endian>* relobj;
    Symbol* gsym;
    Output_section* os;
    void* arg;
  } u1_;
  // Where the entry applies: od while shndx_ is INVALID_CODE, relobj otherwise.
  union
  {
    Sized_relobj<size, big_endian>* relobj;
    Output_data* od;
  } u2_;
  Address address_;
  // One of the codes above, or else a local symbol index; with is_section_symbol_ set it is the
  // index of an input section instead.
  unsigned int local_sym_index_;
  // The widest type that fits is 0xfffffff. With the four one-bit flags that follow this makes 32
  // bits, which keeps the record small; another flag would go beyond that.
  unsigned int type_ : 28;
  bool is_relative_ : 1;
  bool is_symbolless_ : 1;
  bool is_section_symbol_ : 1;
  bool use_plt_offset_ : 1;
  // Doubles as the selector for u2_, so the two must be set together.
  unsigned int shndx_;
};

// An entry with an explicit addend, made of a REL record and the addend beside it. The
// constructors match those of the REL form with ADDEND placed after the address, and questions
// about symbol, place and flags go to the inner record.
template<bool dynamic, int size, bool big_endian>
class Output_reloc<elfcpp::SHT_RELA, dynamic, size, big_endian>
{
 public:
  typedef typename elfcpp::Elf_types<size>::Elf_Addr Address;
  typedef typename elfcpp::Elf_types<size>::Elf_Addr Addend;
  typedef Output_reloc<elfcpp::SHT_REL, dynamic, size, big_endian> Rel;

  Output_reloc()
    : rel_(), addend_(0)
  { }

  Output_reloc(Symbol* gsym, unsigned int type, Output_data* od,
	       Address address, Addend addend, bool is_relative,
	       bool is_symbolless, bool use_plt_offset)
    : rel_(gsym, type, od, address, is_relative, is_symbolless,
	   use_plt_offset),
      addend_(addend)
  { }

  Output_reloc(Symbol* gsym, unsigned int type,
	       Sized_relobj<size, big_endian>* relobj, unsigned int shndx,
	       Address address, Addend addend, bool is_relative,
	       bool is_symbolless, bool use_plt_offset)
    : rel_(gsym, type, relobj, shndx, address, is_relative, is_symbolless,
	   use_plt_offset),
      addend_(addend)
  { }

  Output_reloc(Sized_relobj<size, big_endian>* relobj,
	       unsigned int local_sym_index, unsigned int type,
	       Output_data* od, Address address, Addend addend,
	       bool is_relative, bool is_symbolless, bool is_section_symbol,
	       bool use_plt_offset)
    : rel_(relobj, local_sym_index, type, od, address, is_relative,
	   is_symbolless, is_section_symbol, use_plt_offset),
      addend_(addend)
  { }

  Output_reloc(Sized_relobj<size, big_endian>* relobj,
	       unsigned int local_sym_index, unsigned int type,
	       unsigned int shndx, Address address, Addend addend,
	       bool is_relative, bool is_symbolless, bool is_section_symbol,
	       bool use_plt_offset)
    : rel_(relobj, local_sym_index, type, shndx, address, is_relative,
	   is_symbolless, is_section_symbol, use_plt_offset),
      addend_(addend)
  { }

  Output_reloc(Output_section* os, unsigned int type, Output_data* od,
	       Address address, Addend addend, bool is_relative)
    : rel_(os, type, od, address, is_relative), addend_(addend)
  { }

  Output_reloc(Output_section* os, unsigned int type,
	       Sized_relobj<size, big_endian>* relobj, unsigned int shndx,
	       Address address, Addend addend, bool is_relative)
    : rel_(os, type, relobj, shndx, address, is_relative), addend_(addend)
  { }

  Output_reloc(unsigned int type, Output_data* od, Address address,
	       Addend addend, bool is_relative)
    : rel_(type, od, address, is_relative), addend_(addend)
  { }

  Output_reloc(unsigned int type, Sized_relobj<size, big_endian>* relobj,
	       unsigned int shndx, Address address, Addend addend,
	       bool is_relative)
    : rel_(type, relobj, shndx, address, is_relative), addend_(addend)
  { }

  Output_reloc(unsigned int type, void* arg, Output_data* od,
	       Address address, Addend addend)
    : rel_(type, arg, od, address), addend_(addend)
  { }

  Output_reloc(unsigned int type, void* arg,
	       Sized_relobj<size, big_endian>* relobj, unsigned int shndx,
	       Address address, Addend addend)
    : rel_(type, arg, relobj, shndx, address), addend_(addend)
  { }

  bool
  is_relative() const
  { return this->rel_.is_relative(); }

  bool
  is_symbolless() const
  { return this->rel_.is_symbolless(); }

  Sized_relobj<size, big_endian>*
  get_relobj() const
  { return this->rel_.get_relobj(); }

  void
  write(unsigned char* pov) const;

  // Orders by the REL fields, then by addend. The addend is unsigned, so -8 in its wrapped form
  // comes after 8.
  bool
  sort_before(const Output_reloc& r2) const
  {
    int i = this->rel_.compare(r2.rel_);
    if (i != 0)
      return i < 0;
    return this->addend_ < r2.addend_;
  }

  void
  sort_key(Output_reloc_sort_key* key) const
  {
    // This must come first, because the REL method sets the addend to 0. The fields set here have
    // to follow the same order as sort_before, or the two ways of sorting would disagree.
    this->rel_.sort_key(key);
    key->addend = this->addend_;
  }

 private:
  Rel rel_;
  Addend addend_;
};

// The parts of a relocation section that do not depend on its records.

class Output_data_reloc_generic : public Output_section_data_build
{
 public:
  // SIZE is the ELF class, 32 or 64, and sets the alignment of the section. The count of relative
  // entries starts at 0.
  Output_data_reloc_generic(int size, bool sort_relocs)
    : Output_section_data_build(Output_data::default_alignment_for_size(
				    size)),
      relative_reloc_count_(0), sort_relocs_(sort_relocs)
  { }

  size_t
  relative_reloc_count() const
  { return this->relative_reloc_count_; }

  bool
  sort_relocs() const
  { return this->sort_relocs_; }

  // The generic methods take plain 64-bit values and an unsized Relobj, so that code not templated
  // on size and byte order can add entries through this base class. The sized classes below
  // implement them.
  virtual void
  add_global_generic(Symbol* gsym, unsigned int type, Output_data* od,
		     uint64_t address, uint64_t addend) = 0;

  virtual void
  add_global_generic(Symbol* gsym, unsigned int type, Output_data* od,
		     Relobj* relobj, unsigned int shndx, uint64_t address,
		     uint64_t addend) = 0;

  virtual void
  add_local_generic(Relobj* relobj, unsigned int local_sym_index,
		    unsigned int type, Output_data* od, uint64_t address,
		    uint64_t addend) = 0;

  virtual void
  add_local_generic(Relobj* relobj, unsigned int local_sym_index,
		    unsigned int type, Output_data* od, unsigned int shndx,
		    uint64_t address, uint64_t addend) = 0;

  virtual void
  add_output_section_generic(Output_section* os, unsigned int type,
			     Output_data* od, uint64_t address,
			     uint64_t addend) = 0;

  virtual void
  add_output_section_generic(Output_section* os, unsigned int type,
			     Output_data* od, Relobj* relobj,
			     unsigned int shndx, uint64_t address,
			     uint64_t addend) = 0;

 protected:
  // The count is private and this is the one way to change it, so it can only grow, one entry at a
  // time.
  void
  bump_relative_reloc_count()
  { ++this->relative_reloc_count_; }

 private:
  size_t relative_reloc_count_;
  bool sort_relocs_;
};

// The record list of a relocation section, and its writing.

template<int sh_type, bool dynamic, int size, bool big_endian>
class Output_data_reloc_base : public Output_data_reloc_generic
{
 public:
  typedef Output_reloc<sh_type, dynamic, size, big_endian> Output_reloc_type;
  typedef typename Output_reloc_type::Address Address;
  // Bytes that one entry takes in the file: 8 for REL and 12 for RELA in 32-bit ELF, 16 and 24 in
  // 64-bit ELF.
  static const int reloc_size =
    (sh_type == elfcpp::SHT_REL
     ? elfcpp::Elf_sizes<size>::rel_size
     : elfcpp::Elf_sizes<size>::rela_size);

  Output_data_reloc_base(bool sort_relocs)
    : Output_data_reloc_generic(size, sort_relocs), relocs_()
  { }

 protected:
  void
  do_adjust_output_section(Output_section* os);

  void
  do_write(Output_file* of);

  void
  do_print_to_mapfile(Mapfile* mapfile) const;

  // The common end of the typed add methods in the derived classes. OD is passed apart from the
  // record because a record placed by object and section index does not hold it.
  void
  add(Output_data* od, const Output_reloc_type& reloc);

 private:
  // Kept in chunks: growing never copies the records.
  typedef Chunked_vector<Output_reloc_type> Relocs;

  Relocs relocs_;
};

template<int sh_type, bool dynamic, int size, bool big_endian>
class Output_data_reloc;

// The section for entries without an addend. Its add methods differ mainly in the flags they hand
// to the record, in the order relative, symbolless, section symbol (local forms only) and PLT
// offset. The PLT flag is false in each of them.
template<bool dynamic, int size, bool big_endian>
class Output_data_reloc<elfcpp::SHT_REL, dynamic, size, big_endian>
  : public Output_data_reloc_base<elfcpp::SHT_REL, dynamic, size, big_endian>
{
 private:
  typedef Output_data_reloc_base<elfcpp::SHT_REL, dynamic, size,
				 big_endian> Base;

 public:
  typedef typename Base::Output_reloc_type Output_reloc_type;
  typedef typename Output_reloc_type::Address Address;

  Output_data_reloc(bool sr)
    : Base(sr)
  { }

  void
  add_global(Symbol* gsym, unsigned int type, Output_data* od,
	     Address address)
  { this->add(od, Output_reloc_type(gsym, type, od, address, false, false,
				    false)); }

  // The record keeps RELOBJ and SHNDX as its place, and OD goes only to add(). The other overloads
  // with a SHNDX work the same way.
  void
  add_global(Symbol* gsym, unsigned int type, Output_data* od,
	     Sized_relobj<size, big_endian>* relobj, unsigned int shndx,
	     Address address)
  { this->add(od, Output_reloc_type(gsym, type, relobj, shndx, address,
				    false, false, false)); }

  // Sets both the relative and the symbolless flag. The relative flag is what moves the entry to
  // the front of a sorted section.
  void
  add_global_relative(Symbol* gsym, unsigned int type, Output_data* od,
		      Address address)
  { this->add(od, Output_reloc_type(gsym, type, od, address, true, true,
				    false)); }

  void
  add_global_relative(Symbol* gsym, unsigned int type, Output_data* od,
		      Sized_relobj<size, big_endian>* relobj,
		      unsigned int shndx, Address address)
  { this->add(od, Output_reloc_type(gsym, type, relobj, shndx, address,
				    true, true, false)); }

  // Symbolless but not relative. The sort key looks only at the relative flag, so such an entry is
  // ordered by its symbol index among the ordinary ones.
  void
  add_symbolless_global_addend(Symbol* gsym, unsigned int type,
			       Output_data* od, Address address)
  { this->add(od, Output_reloc_type(gsym, type, od, address, false, true,
				    false)); }

  void
  add_symbolless_global_addend(Symbol* gsym, unsigned int type,
			       Output_data* od,
			       Sized_relobj<size, big_endian>* relobj,
			       unsigned int shndx, Address address)
  { this->add(od, Output_reloc_type(gsym, type, relobj, shndx, address,
				    false, true, false)); }

  void
  add_local(Sized_relobj<size, big_endian>* relobj,
	    unsigned int local_sym_index, unsigned int type, Output_data* od,
	    Address address)
  { this->add(od, Output_reloc_type(relobj, local_sym_index, type, od,
				    address, false, false, false, false)); }

  // This overload and the one above differ only in SHNDX. In the record constructor that value
  // takes the position of OD, so its type, integer or pointer, picks the constructor.
  void
  add_local(Sized_relobj<size, big_endian>* relobj,
	    unsigned int local_sym_index, unsigned int type, Output_data* od,
	    unsigned int shndx, Address address)
  { this->add(od, Output_reloc_type(relobj, local_sym_index, type, shndx,
				    address, false, false, false, false)); }

  void
  add_local_relative(Sized_relobj<size, big_endian>* relobj,
		     unsigned int local_sym_index, unsigned int type,
		     Output_data* od, Address address)
  { this->add(od, Output_reloc_type(relobj, local_sym_index, type, od,
				    address, true, true, false, false)); }

  void
  add_local_relative(Sized_relobj<size, big_endian>* relobj,
		     unsigned int local_sym_index, unsigned int type,
		     Output_data* od, unsigned int shndx, Address address)
  { this->add(od, Output_reloc_type(relobj, local_sym_index, type, shndx,
				    address, true, true, false, false)); }

  void
  add_symbolless_local_addend(Sized_relobj<size, big_endian>* relobj,
			      unsigned int local_sym_index,
			      unsigned int type, Output_data* od,
			      Address address)
  { this->add(od, Output_reloc_type(relobj, local_sym_index, type, od,
				    address, false, true, false, false)); }

  void
  add_symbolless_local_addend(Sized_relobj<size, big_endian>* relobj,
			      unsigned int local_sym_index,
			      unsigned int type, Output_data* od,
			      unsigned int shndx, Address address)
  { this->add(od, Output_reloc_type(relobj, local_sym_index, type, shndx,
				    address, false, true, false, false)); }

  // INPUT_SHNDX travels in the slot of the local symbol index, and the section symbol flag tells
  // the record to read it as a section. It names the section referred to, while SHNDX in the next
  // overload belongs to the place of the entry.
  void
  add_local_section(Sized_relobj<size, big_endian>* relobj,
		    unsigned int input_shndx, unsigned int type,
		    Output_data* od, Address address)
  { this->add(od, Output_reloc_type(relobj, input_shndx, type, od,
				    address, false, false, true, false)); }

  void
  add_local_section(Sized_relobj<size, big_endian>* relobj,
		    unsigned int input_shndx, unsigned int type,
		    Output_data* od, unsigned int shndx, Address address)
  { this->add(od, Output_reloc_type(relobj, input_shndx, type, shndx,
				    address, false, false, true, false)); }

  void
  add_output_section(Output_section* os, unsigned int type, Output_data* od,
		     Address address)
  { this->add(od, Output_reloc_type(os, type, od, address, false)); }

  void
  add_output_section(Output_section* os, unsigned int type, Output_data* od,
		     Sized_relobj<size, big_endian>* relobj,
		     unsigned int shndx, Address address)
  { this->add(od, Output_reloc_type(os, type, relobj, shndx, address,
				    false)); }

  // Output section entries have a relative flag but no symbolless argument, unlike the global and
  // local ones.
  void
  add_output_section_relative(Output_section* os, unsigned int type,
			      Output_data* od, Address address)
  { this->add(od, Output_reloc_type(os, type, od, address, true)); }

  void
  add_output_section_relative(Output_section* os, unsigned int type,
			      Output_data* od,
			      Sized_relobj<size, big_endian>* relobj,
			      unsigned int shndx, Address address)
  { this->add(od, Output_reloc_type(os, type, relobj, shndx, address,
				    true)); }

  // Shares a record constructor with add_relative; the last argument alone tells the two apart.
  void
  add_absolute(unsigned int type, Output_data* od, Address address)
  { this->add(od, Output_reloc_type(type, od, address, false)); }

  void
  add_absolute(unsigned int type, Output_data* od,
	       Sized_relobj<size, big_endian>* relobj, unsigned int shndx,
	       Address address)
  { this->add(od, Output_reloc_type(type, relobj, shndx, address, false)); }

  void
  add_relative(unsigned int type, Output_data* od, Address address)
  { this->add(od, Output_reloc_type(type, od, address, true)); }

  void
  add_relative(unsigned int type, Output_data* od,
	       Sized_relobj<size, big_endian>* relobj, unsigned int shndx,
	       Address address)
  { this->add(od, Output_reloc_type(type, relobj, shndx, address, true)); }

  // ARG goes into the record as an untyped pointer, so whatever it points to must stay valid for
  // as long as the record may use it.
  void
  add_target_specific(unsigned int type, void* arg, Output_data* od,
		      Address address)
  { this->add(od, Output_reloc_type(type, arg, od, address)); }

  void
  add_target_specific(unsigned int type, void* arg, Output_data* od,
		      Sized_relobj<size, big_endian>* relobj,
		      unsigned int shndx, Address address)
  { this->add(od, Output_reloc_type(type, arg, relobj, shndx, address)); }

  // ADDEND is part of the common interface, but a REL record has no field to keep it in.
  void
  add_global_generic(Symbol* gsym, unsigned int type, Output_data* od,
		     uint64_t address, uint64_t addend);

  void
  add_global_generic(Symbol* gsym, unsigned int type, Output_data* od,
		     Relobj* relobj, unsigned int shndx, uint64_t address,
		     uint64_t addend);

  void
  add_local_generic(Relobj* relobj, unsigned int local_sym_index,
		    unsigned int type, Output_data* od, uint64_t address,
		    uint64_t addend);

  void
  add_local_generic(Relobj* relobj, unsigned int local_sym_index,
		    unsigned int type, Output_data* od, unsigned int shndx,
		    uint64_t address, uint64_t addend);

  void
  add_output_section_generic(Output_section* os, unsigned int type,
			     Output_data* od, uint64_t address,
			     uint64_t addend);

  void
  add_output_section_generic(Output_section* os, unsigned int type,
			     Output_data* od, Relobj* relobj,
			     unsigned int shndx, uint64_t address,
			     uint64_t addend);
};

// The section for entries with an explicit addend. It offers the same kinds of entry as the REL
// form, each taking an addend that is stored in the record. Its global and local relative methods
// also let the caller choose the PLT offset flag.
template<bool dynamic, int size, bool big_endian>
class Output_data_reloc<elfcpp::SHT_RELA, dynamic, size, big_endian>
  : public Output_data_reloc_base<elfcpp::SHT_RELA, dynamic, size,
				  big_endian>
{
 private:
  typedef Output_data_reloc_base<elfcpp::SHT_RELA, dynamic, size,
				 big_endian> Base;

 public:
  typedef typename Base::Output_reloc_type Output_reloc_type;
  typedef typename Output_reloc_type::Address Address;
  typedef typename Output_reloc_type::Addend Addend;

  Output_data_reloc(bool sr)
    : Base(sr)
  { }

  void
  add_global(Symbol* gsym, unsigned int type, Output_data* od,
	     Address address, Addend addend)
  { this->add(od, Output_reloc_type(gsym, type, od, address, addend, false,
				    false, false)); }

  void
  add_global(Symbol* gsym, unsigned int type, Output_data* od,
	     Sized_relobj<size, big_endian>* relobj, unsigned int shndx,
	     Address address, Addend addend)
  { this->add(od, Output_reloc_type(gsym, type, relobj, shndx, address,
				    addend, false, false, false)); }

  // Relative and symbolless are fixed to true here; only USE_PLT_OFFSET is left to the caller. The
  // plain and symbolless methods pass false for it.
  void
  add_global_relative(Symbol* gsym, unsigned int type, Output_data* od,
		      Address address, Addend addend, bool use_plt_offset)
  { this->add(od, Output_reloc_type(gsym, type, od, address, addend, true,
				    true, use_plt_offset)); }

  void
  add_global_relative(Symbol* gsym, unsigned int type, Output_data* od,
		      Sized_relobj<size, big_endian>* relobj,
		      unsigned int shndx, Address address, Addend addend,
		      bool use_plt_offset)
  { this->add(od, Output_reloc_type(gsym, type, relobj, shndx, address,
				    addend, true, true, use_plt_offset)); }

  // The relative flag stays false, so this entry is not sorted to the front although it is marked
  // symbolless.
  void
  add_symbolless_global_addend(Symbol* gsym, unsigned int type,
			       Output_data* od, Address address,
			       Addend addend)
  { this->add(od, Output_reloc_type(gsym, type, od, address, addend, false,
				    true, false)); }

  void
  add_symbolless_global_addend(Symbol* gsym, unsigned int type,
			       Output_data* od,
			       Sized_relobj<size, big_endian>* relobj,
			       unsigned int shndx, Address address,
			       Addend addend)
  { this->add(od, Output_reloc_type(gsym, type, relobj, shndx, address,
				    addend, false, true, false)); }

  void
  add_local(Sized_relobj<size, big_endian>* relobj,
	    unsigned int local_sym_index, unsigned int type, Output_data* od,
	    Address address, Addend addend)
  { this->add(od, Output_reloc_type(relobj, local_sym_index, type, od,
				    address, addend, false, false, false,
				    false)); }

  void
  add_local(Sized_relobj<size, big_endian>* relobj,
	    unsigned int local_sym_index, unsigned int type, Output_data* od,
	    unsigned int shndx, Address address, Addend addend)
  { this->add(od, Output_reloc_type(relobj, local_sym_index, type, shndx,
				    address, addend, false, false, false,
				    false)); }

  // The flag before USE_PLT_OFFSET is the section symbol flag, false here because LOCAL_SYM_INDEX
  // is a symbol index. The flags are plain bools, so the compiler would not notice if two were
  // swapped.
  void
  add_local_relative(Sized_relobj<size, big_endian>* relobj,
		     unsigned int local_sym_index, unsigned int type,
		     Output_data* od, Address address, Addend addend,
		     bool use_plt_offset)
  { this->add(od, Output_reloc_type(relobj, local_sym_index, type, od,
				    address, addend, true, true, false,
				    use_plt_offset)); }

  void
  add_local_relative(Sized_relobj<size, big_endian>* relobj,
		     unsigned int local_sym_index, unsigned int type,
		     Output_data* od, unsigned int shndx, Address address,
		     Addend addend, bool use_plt_offset)
  { this->add(od, Output_reloc_type(relobj, local_sym_index, type, shndx,
				    address, addend, true, true, false,
				    use_plt_offset)); }

  void
  add_symbolless_local_addend(Sized_relobj<size, big_endian>* relobj,
			      unsigned int local_sym_index,
			      unsigned int type, Output_data* od,
			      Address address, Addend addend)
  { this->add(od, Output_reloc_type(relobj, local_sym_index, type, od,
				    address, addend, false, true, false,
				    false)); }

  void
  add_symbolless_local_addend(Sized_relobj<size, big_endian>* relobj,
			      unsigned int local_sym_index,
			      unsigned int type, Output_data* od,
			      unsigned int shndx, Address address,
			      Addend addend)
  { this->add(od, Output_reloc_type(relobj, local_sym_index, type, shndx,
				    address, addend, false, true, false,
				    false)); }

  // The third flag marks INPUT_SHNDX as a section index rather than a symbol index.
  void
  add_local_section(Sized_relobj<size, big_endian>* relobj,
		    unsigned int input_shndx, unsigned int type,
		    Output_data* od, Address address, Addend addend)
  { this->add(od, Output_reloc_type(relobj, input_shndx, type, od, address,
				    addend, false, false, true, false)); }

  void
  add_local_section(Sized_relobj<size, big_endian>* relobj,
		    unsigned int input_shndx, unsigned int type,
		    Output_data* od, unsigned int shndx, Address address,
		    Addend addend)
  { this->add(od, Output_reloc_type(relobj, input_shndx, type, shndx,
				    address, addend, false, false, true,
				    false)); }

  void
  add_output_section(Output_section* os, unsigned int type, Output_data* od,
		     Address address, Addend addend)
  { this->add(od, Output_reloc_type(os, type, od, address, addend, false)); }

  void
  add_output_section(Output_section* os, unsigned int type, Output_data* od,
		     Sized_relobj<size, big_endian>* relobj,
		     unsigned int shndx, Address address, Addend addend)
  { this->add(od, Output_reloc_type(os, type, relobj, shndx, address,
				    addend, false)); }

  void
  add_output_section_relative(Output_section* os, unsigned int type,
			      Output_data* od, Address address,
			      Addend addend)
  { this->add(od, Output_reloc_type(os, type, od, address, addend, true)); }

  void
  add_output_section_relative(Output_section* os, unsigned int type,
			      Output_data* od,
			      Sized_relobj<size, big_endian>* relobj,
			      unsigned int shndx, Address address,
			      Addend addend)
  { this->add(od, Output_reloc_type(os, type, relobj, shndx, address,
				    addend, true)); }

  void
  add_absolute(unsigned int type, Output_data* od, Address address,
	       Addend addend)
  { this->add(od, Output_reloc_type(type, od, address, addend, false)); }

  void
  add_absolute(unsigned int type, Output_data* od,
	       Sized_relobj<size, big_endian>* relobj, unsigned int shndx,
	       Address address, Addend addend)
  { this->add(od, Output_reloc_type(type, relobj, shndx, address, addend,
				    false)); }

  // Takes no symbol at all, so the type, the place and the addend are all the caller supplies.
  void
  add_relative(unsigned int type, Output_data* od, Address address,
	       Addend addend)
  { this->add(od, Output_reloc_type(type, od, address, addend, true)); }

  void
  add_relative(unsigned int type, Output_data* od,
	       Sized_relobj<size, big_endian>* relobj, unsigned int shndx,
	       Address address, Addend addend)
  { this->add(od, Output_reloc_type(type, relobj, shndx, address, addend,
				    true)); }

  // Takes no relative flag, unlike the absolute and relative entries above.
  void
  add_target_specific(unsigned int type, void* arg, Output_data* od,
		      Address address, Addend addend)
  { this->add(od, Output_reloc_type(type, arg, od, address, addend)); }

  void
  add_target_specific(unsigned int type, void* arg, Output_data* od,
		      Sized_relobj<size, big_endian>* relobj,
		      unsigned int shndx, Address address, Addend addend)
  { this->add(od, Output_reloc_type(type, arg, relobj, shndx, address,
				    addend)); }

  // ADDRESS and ADDEND arrive as 64-bit values, while the records of a 32-bit output hold 32 bits
  // of each.
  void
  add_global_generic(Symbol* gsym, unsigned int type, Output_data* od,
		     uint64_t address, uint64_t addend);

  void
  add_global_generic(Symbol* gsym, unsigned int type, Output_data* od,
		     Relobj* relobj, unsigned int shndx, uint64_t address,
		     uint64_t addend);

  void
  add_local_generic(Relobj* relobj, unsigned int local_sym_index,
		    unsigned int type, Output_data* od, uint64_t address,
		    uint64_t addend);

  void
  add_local_generic(Relobj* relobj, unsigned int local_sym_index,
		    unsigned int type, Output_data* od, unsigned int shndx,
		    uint64_t address, uint64_t addend);

  void
  add_output_section_generic(Output_section* os, unsigned int type,
			     Output_data* od, uint64_t address,
			     uint64_t addend);

  void
  add_output_section_generic(Output_section* os, unsigned int type,
			     Output_data* od, Relobj* relobj,
			     unsigned int shndx, uint64_t address,
			     uint64_t addend);
};

} // End namespace varn.

#endif // !defined(VARN_OUTPUT_RELOC_H)
