// icf.h -- identical code folding.

#ifndef VARN_ICF_H
#define VARN_ICF_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "output.h"

namespace varn
{

class Input_objects;
class Relobj;
class Symbol;
class Symbol_table;
class Target;

class Icf
{
 public:
  typedef std::vector<Section_id> Sections_reachable_info;
  typedef std::vector<Symbol*> Symbol_info;
  typedef std::vector<std::pair<long long, long long> > Addend_info;
  typedef std::vector<uint64_t> Offset_info;
  typedef std::vector<unsigned int> Reloc_addend_size_info;
  typedef std::unordered_map<Section_id, unsigned int, Section_id_hash>
    Uniq_secn_id_map;
  typedef std::unordered_set<Section_id, Section_id_hash> Secn_fptr_taken_set;

  // What the relocations of one tracked section refer to, one element
  // per relocation.
  struct Reloc_info
  {
    Sections_reachable_info section_info;
    Symbol_info symbol_info;
    Addend_info addend_info;
    Offset_info offset_info;
    Reloc_addend_size_info reloc_addend_size_info;

    // Room for N more records.
    void
    reserve(size_t n)
    {
      n += this->section_info.size();
      this->section_info.reserve(n);
      this->symbol_info.reserve(n);
      this->addend_info.reserve(n);
      this->offset_info.reserve(n);
      this->reloc_addend_size_info.reserve(n);
    }
  };

  typedef std::unordered_map<Section_id, Reloc_info, Section_id_hash>
    Reloc_info_list;

  Icf()
    : icf_ready_(false)
  { }

  // Decides which sections are folded.
  void
  find_identical_sections(const Input_objects*, Symbol_table*);

  // Whether section SHNDX of OBJ was folded into another.
  bool
  is_section_folded(Relobj* obj, unsigned int shndx);

  // The section that section SHNDX of OBJ (folded) was folded into.
  Section_id
  get_folded_section(Relobj* obj, unsigned int shndx);

  // Keeps section SHNDX of OBJ in the output.
  void
  unfold_section(Relobj* obj, unsigned int shndx);

  // Whether relocations in a section named SECTION_NAME are checked for
  // function pointers.
  bool
  check_section_for_function_pointers(const std::string& section_name,
				      Target* target);

  bool
  section_has_function_pointers(Relobj* obj, unsigned int shndx)
  {
    return (this->fptr_section_id_.find(Section_id(obj, shndx))
	    != this->fptr_section_id_.end());
  }

  void
  set_section_has_function_pointers(Relobj* obj, unsigned int shndx)
  { this->fptr_section_id_.insert(Section_id(obj, shndx)); }

  Reloc_info_list&
  reloc_info_list()
  { return this->reloc_info_list_; }

  Uniq_secn_id_map&
  section_to_int_map()
  { return this->section_id_; }

  void
  icf_ready()
  { this->icf_ready_ = true; }

  bool
  is_icf_ready() const
  { return this->icf_ready_; }

 private:
  std::vector<Section_id> id_section_;
  Uniq_secn_id_map section_id_;
  std::vector<unsigned int> kept_section_id_;
  Secn_fptr_taken_set fptr_section_id_;
  bool icf_ready_;
  Reloc_info_list reloc_info_list_;
};

// Whether a section named NAME may be folded.
bool
is_section_foldable_candidate(const std::string& name);

// The checksum of LEN bytes at P that sorts sections into candidate
// classes: the most-significant-bit-first CRC-32 of polynomial 0x04c11db7
// started from CRC (0xffffffff for a fresh checksum; a checksum given
// as CRC continues it over the next bytes), without a final inversion.
uint32_t
icf_checksum(const unsigned char* p, size_t len, uint32_t crc = 0xffffffffU);

} // End namespace varn.

#endif // !defined(VARN_ICF_H)
