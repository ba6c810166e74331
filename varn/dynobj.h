// dynobj.h -- shared-object inputs and the output's dynamic hash tables.

#ifndef VARN_DYNOBJ_H
#define VARN_DYNOBJ_H

#include <memory>
#include <string>
#include <vector>

#include "archive.h"
#include "object.h"

namespace varn
{

// Holds what is known about a shared library given to the link and declares the static builders of
// the two dynamic symbol hash tables. The base class keeps the facts that do not depend on address
// size or byte order: the soname, the needed names and a three-state flag about unknown needed
// entries. The sized subclass answers section queries through its ELF file reader and hands out
// the library's global symbols from the list it owns. The hash builders work on the symbol list
// they are passed and use no state of any one library.
class Symbol;

class Dynobj : public Object
{
 public:
  typedef std::vector<std::string> Needed;

  Dynobj(const std::string& name, Input_file* input_file, off_t offset = 0);

  virtual
  ~Dynobj()
  { }

  // The pointer leads into soname_, so it lasts only as long as this object and until the next
  // set_soname_string.
  const char*
  soname() const
  { return this->soname_.c_str(); }

  const Needed&
  needed() const
  { return this->needed_; }

  // The answer must have been set first; asking earlier fails the assertion instead of reading as
  // false.
  bool
  has_unknown_needed_entries() const
  {
    varn_assert(this->unknown_needed_ != UNKNOWN_NEEDED_UNSET);
    return this->unknown_needed_ == UNKNOWN_NEEDED_TRUE;
  }

  // May be called once per library. A second call fails the assertion even when it repeats the
  // same value.
  void
  set_has_unknown_needed_entries(bool set)
  {
    varn_assert(this->unknown_needed_ == UNKNOWN_NEEDED_UNSET);
    this->unknown_needed_ = set ? UNKNOWN_NEEDED_TRUE : UNKNOWN_NEEDED_FALSE;
  }

  // The hash functions of ".hash" and ".gnu.hash".
  static uint32_t
  elf_hash(const char* name);

  static uint32_t
  gnu_hash(const char* name);

  // The bucket count for HASHCODES.size() symbols.
  static unsigned int
  compute_bucket_count(const std::vector<uint32_t>& hashcodes,
		       bool for_gnu_hash_table);

  // Build ".hash" for the numbered global dynamic symbols.
  static void
  create_elf_hash_table(const std::vector<Symbol*>& dynsyms,
			unsigned int local_dynsym_count,
			unsigned char** pphash, unsigned int* phashlen);

  // Build ".gnu.hash"; renumbers DYNSYMS.
  static void
  create_gnu_hash_table(const std::vector<Symbol*>& dynsyms,
			unsigned int local_dynsym_count,
			unsigned char** pphash, unsigned int* phashlen);

 protected:
  Dynobj*
  do_dynobj()
  { return this; }

  void
  set_soname_string(const char* s)
  { this->soname_.assign(s); }

  // Copies S, so the caller's string table may go away afterwards. Order is kept and duplicates
  // are not filtered out.
  void
  add_needed(const char* s)
  { this->needed_.push_back(std::string(s)); }

 private:
  // Three states and not a bool, so that "not worked out yet" cannot be mistaken for "no".
  enum Unknown_needed
  {
    UNKNOWN_NEEDED_UNSET,
    UNKNOWN_NEEDED_TRUE,
    UNKNOWN_NEEDED_FALSE
  };

  template<bool big_endian>
  static void
  sized_create_elf_hash_table(const std::vector<uint32_t>& bucket,
			      const std::vector<uint32_t>& chain,
			      unsigned char* phash, unsigned int hashlen);

  // SIZE is a parameter here, unlike for ".hash", because the Bloom filter of ".gnu.hash" is made
  // of address-sized words. The buffer and its length come back through PPHASH and PHASHLEN, while
  // the ".hash" variant fills a buffer that already exists.
  template<int size, bool big_endian>
  static void
  sized_create_gnu_hash_table(const std::vector<Symbol*>& hashed_dynsyms,
			      const std::vector<uint32_t>& dynsym_hashvals,
			      unsigned int unhashed_dynsym_count,
			      unsigned char** pphash, unsigned int* phashlen);

  std::string soname_;
  Needed needed_;
  Unknown_needed unknown_needed_;
};

// A shared library of one address size and byte order.

template<int size, bool big_endian>
class Sized_dynobj : public Dynobj
{
 public:
  // The elements are bare pointers, so the strings they lead to must outlive the map.
  typedef std::vector<const char*> Version_map;

  static const int shdr_size = elfcpp::Elf_sizes<size>::shdr_size;
  static const int sym_size = elfcpp::Elf_sizes<size>::sym_size;
  static const int dyn_size = elfcpp::Elf_sizes<size>::dyn_size;

  Sized_dynobj(const std::string& name, Input_file* input_file, off_t offset,
	       const elfcpp::Ehdr<size, big_endian>&);

  void
  setup();

 protected:
  void
  do_read_symbols(Read_symbols_data*);

  void
  do_layout(Symbol_table*, Layout*, Read_symbols_data*);

  void
  do_add_symbols(Symbol_table*, Read_symbols_data*, Layout*);

  // A shared library is taken whole, so the answer is yes without a look at the symbols, and the
  // string argument stays untouched.
  int
  do_should_include_member(Symbol_table*, Layout*, Read_symbols_data*,
			   std::string*)
  { return Library_base::SHOULD_INCLUDE_YES; }

  // The visitor is not called, since a shared library brings no local GOT entries to the output.
  void
  do_for_all_local_got_entries(Got_offset_list::Visitor*) const
  { }

  const unsigned char*
  do_section_contents(unsigned int shndx, section_size_type* plen,
		      bool cache);

  uint64_t
  do_section_size(unsigned int shndx)
  { return this->elf_file_.section_size(shndx); }

  std::string
  do_section_name(unsigned int shndx)
  { return this->elf_file_.section_name(shndx); }

  uint64_t
  do_section_flags(unsigned int shndx)
  { return this->elf_file_.section_flags(shndx); }

  uint64_t
  do_section_entsize(unsigned int)
  { varn_unreachable(); }

  uint64_t
  do_section_address(unsigned int shndx)
  { return this->elf_file_.section_addr(shndx); }

  unsigned int
  do_section_type(unsigned int shndx)
  { return this->elf_file_.section_type(shndx); }

  unsigned int
  do_section_link(unsigned int shndx)
  { return this->elf_file_.section_link(shndx); }

  unsigned int
  do_section_info(unsigned int shndx)
  { return this->elf_file_.section_info(shndx); }

  uint64_t
  do_section_addralign(unsigned int shndx)
  { return this->elf_file_.section_addralign(shndx); }

  Xindex*
  do_initialize_xindex();

  void
  do_get_global_symbol_counts(const Symbol_table*, size_t* defined,
			      size_t* used) const;

  // The list stays owned by symbols_; the result is null while none is held.
  const Symbols*
  do_get_global_symbols() const
  { return this->symbols_.get(); }

 private:
  // Indexes below SHN_LORESERVE (0xff00) pass unchanged, so 0xfeff stays 0xfeff, while 0xff00 and
  // above move up by the file's large_shndx_offset.
  unsigned int
  adjust_shndx(unsigned int shndx)
  {
    if (shndx >= elfcpp::SHN_LORESERVE)
      shndx += this->elf_file_.large_shndx_offset();
    return shndx;
  }

  void
  find_dynsym_sections(const unsigned char* pshdrs,
		       unsigned int* pversym_shndx,
		       unsigned int* pverdef_shndx,
		       unsigned int* pverneed_shndx,
		       unsigned int* pdynamic_shndx);

  void
  read_dynsym_section(const unsigned char* pshdrs, unsigned int shndx,
		      elfcpp::SHT type, unsigned int link,
		      File_view** view, section_size_type* view_size,
		      unsigned int* view_info);

  void
  read_dynamic(const unsigned char* pshdrs, unsigned int dynamic_shndx,
	       unsigned int strtab_shndx, const unsigned char* strtabu,
	       off_t strtab_size);

  void
  make_version_map(Read_symbols_data* sd, Version_map*) const;

  void
  make_verdef_map(Read_symbols_data* sd, Version_map*) const;

  void
  make_verneed_map(Read_symbols_data* sd, Version_map*) const;

  void
  set_version_map(Version_map*, unsigned int ndx, const char* name) const;

  void
  make_xindex(unsigned int xindex_shndx, const unsigned char* pshdrs);

  elfcpp::Elf_file<size, big_endian, Object> elf_file_;
  unsigned int dynsym_shndx_;
  std::unique_ptr<Symbols> symbols_;
  size_t defined_count_;
};

} // End namespace varn.

#endif // !defined(VARN_DYNOBJ_H)
