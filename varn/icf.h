// icf.h -- identical code folding.

#ifndef VARN_ICF_H
#define VARN_ICF_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "output.h"
#include "section-numbers.h"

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
  typedef std::unordered_set<Section_id, Section_id_hash> Secn_fptr_taken_set;

  // What one relocation of a tracked section refers to.
  struct Reloc_info
  {
    // The target section's object, or null when there is none.
    const Relobj* object;
    // The global symbol, or null for a local one.
    Symbol* symbol;
    long long symval;
    long long addend;
    uint64_t offset;
    unsigned int shndx;
    unsigned int addend_size;
  };

  // Relocation records in blocks of a fixed size: growing never moves
  // them.
  class Reloc_info_blocks
  {
   public:
    Reloc_info_blocks()
      : blocks_(), size_(0)
    { }

    size_t
    size() const
    { return this->size_; }

    Reloc_info&
    operator[](size_t i)
    { return this->blocks_[i >> block_bits][i & (block_size - 1)]; }

    void
    push_back(const Reloc_info& info)
    {
      if ((this->size_ >> block_bits) == this->blocks_.size())
	this->blocks_.emplace_back(new Reloc_info[block_size]);
      (*this)[this->size_++] = info;
    }

    void
    swap(Reloc_info_blocks& other)
    {
      this->blocks_.swap(other.blocks_);
      std::swap(this->size_, other.size_);
    }

   private:
    static const int block_bits = 15;
    static const size_t block_size = static_cast<size_t>(1) << block_bits;

    std::vector<std::unique_ptr<Reloc_info[]>> blocks_;
    size_t size_;
  };

  // The relocations of every tracked section, in one run of records per
  // relocation section walked.
  class Reloc_info_list
  {
   public:
    // Starts the run of the relocations of SECN.
    void
    start_section(const Section_id& secn)
    { this->runs_.push_back(Run(secn, this->records_.size())); }

    void
    push_back(const Reloc_info& info)
    { this->records_.push_back(info); }

    bool
    empty() const
    { return this->runs_.empty(); }

   private:
    friend class Icf;

    struct Run
    {
      Run(const Section_id& s, size_t b)
	: secn(s), begin(b)
      { }

      Section_id secn;
      size_t begin;
    };

    Reloc_info_blocks records_;
    std::vector<Run> runs_;
  };

  Icf()
    : icf_ready_(false)
  { }

  // Decides which sections are folded.
  void
  find_identical_sections(const Input_objects*, Symbol_table*);

  // Whether section SHNDX of OBJ was folded into another.
  bool
  is_section_folded(Relobj* obj, unsigned int shndx)
  {
    unsigned int n = this->candidate(Section_id(obj, shndx));
    return n != -1U && this->kept_section_id_[n] != n;
  }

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

  void
  icf_ready()
  { this->icf_ready_ = true; }

  bool
  is_icf_ready() const
  { return this->icf_ready_; }

 private:
  struct Passes;

  void
  assign_records(Passes*);

  const unsigned char*
  candidate_bytes(unsigned int n, const Passes*, section_size_type* plen);

  bool
  same_bytes(unsigned int a, unsigned int b, const Passes*);

  void
  preprocess_for_unique_sections(bool first_iteration, Passes*);

  void
  get_section_contents(bool first_iteration, unsigned int n, Passes*,
		       std::string* refs);

  void
  prune_reloc_info(unsigned int n, bool unique, Passes*);

  bool
  match_sections(unsigned int iteration_num, Passes*);

  // The candidate number of SECN, or -1U.
  unsigned int
  candidate(const Section_id& secn) const
  {
    unsigned int n = this->numbers_.find(secn);
    return (n < this->candidate_of_.size() ? this->candidate_of_[n] : -1U);
  }

  std::vector<Section_id> id_section_;
  // Candidate numbers by section number; -1U for other sections.
  Section_numbers numbers_;
  std::vector<unsigned int> candidate_of_;
  std::vector<unsigned int> kept_section_id_;
  Secn_fptr_taken_set fptr_section_id_;
  bool icf_ready_;
  Reloc_info_list reloc_info_list_;
};

// Whether a section named NAME may be folded.
bool
is_section_foldable_candidate(std::string_view name);

// The hash of LEN bytes at P that sorts sections into candidate classes,
// continued from SEED.
uint64_t
icf_hash(const unsigned char* p, size_t len, uint64_t seed = 0);

} // End namespace varn.

#endif // !defined(VARN_ICF_H)
