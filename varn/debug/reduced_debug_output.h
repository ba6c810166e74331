// reduced_debug_output.h -- ".debug_abbrev" and ".debug_info" reduced to
// what line lookups need: the top DIE of every unit and the abbreviations
// of such DIEs.

#ifndef VARN_REDUCED_DEBUG_OUTPUT_H
#define VARN_REDUCED_DEBUG_OUTPUT_H

#include <map>
#include <utility>
#include <vector>

#include "output.h"

namespace varn
{

class Output_reduced_debug_info_section;

class Output_reduced_debug_abbrev_section : public Output_section
{
 public:
  Output_reduced_debug_abbrev_section(const char* name, elfcpp::Elf_Word type,
				      elfcpp::Elf_Xword flags)
    : Output_section(name, type, flags), data_(), abbrev_mapping_(),
      sized_(false), abbrev_count_(0), failed_(false), reduced_(false),
      unreduced_size_(0), info_(NULL)
  { this->set_requires_postprocessing(); }

  // Replaces *ABBREV_NUMBER (a code of the table at ABBREV_OFFSET) by its
  // new code; the answer is its attribute list, or null when the code
  // has no reduced abbreviation.
  const unsigned char*
  get_new_abbrev(uint64_t* abbrev_number, uint64_t abbrev_offset);

  // The section written unreduced, with REASON (if any) as a warning.
  void
  failed(const char* reason);

  // Reduces the contents (once).
  void
  reduce();

  bool
  is_failed() const
  { return this->failed_; }

  void
  set_info_section(Output_reduced_debug_info_section* info)
  { this->info_ = info; }

  void
  set_final_data_size();

  // The reduced table (also for tests) and its end.
  const std::vector<unsigned char>&
  reduced_data() const
  { return this->data_; }

  const unsigned char*
  reduced_data_end() const
  { return this->data_.data() + this->data_.size(); }

 protected:
  void
  do_write(Output_file*);

 private:
  typedef std::pair<uint64_t, uint64_t> Abbrev_key;
  typedef std::pair<uint64_t, size_t> Abbrev_value;

  std::vector<unsigned char> data_;
  std::map<Abbrev_key, Abbrev_value> abbrev_mapping_;
  bool sized_;
  int abbrev_count_;
  bool failed_;
  bool reduced_;
  off_t unreduced_size_;
  Output_reduced_debug_info_section* info_;
};

class Output_reduced_debug_info_section : public Output_section
{
 public:
  Output_reduced_debug_info_section(const char* name, elfcpp::Elf_Word type,
				    elfcpp::Elf_Xword flags)
    : Output_section(name, type, flags), data_(), associated_abbrev_(NULL),
      failed_(false), reduced_(false), unreduced_size_(0)
  { this->set_requires_postprocessing(); }

  void
  set_abbreviations(Output_reduced_debug_abbrev_section* abbrevs)
  {
    this->associated_abbrev_ = abbrevs;
    abbrevs->set_info_section(this);
  }

  // The section written unreduced, with REASON (if any) as a warning;
  // the abbreviations are then written unreduced too.
  void
  failed(const char* reason);

  // Reduces the contents (once).
  void
  reduce();

  bool
  is_failed() const
  { return this->failed_; }

  void
  set_final_data_size();

  // The end of the DIE whose attribute list is ABBREV (before
  // ABBREV_END) and whose attributes start at DIE, before BUFFER_END.
  static bool
  get_die_end(const unsigned char* die, const unsigned char* abbrev,
	      const unsigned char* abbrev_end, const unsigned char** die_end,
	      const unsigned char* buffer_end, int address_size,
	      int ref_addr_size, bool is64);

  const std::vector<unsigned char>&
  reduced_data() const
  { return this->data_; }

 protected:
  void
  do_write(Output_file*);

 private:
  std::vector<unsigned char> data_;
  Output_reduced_debug_abbrev_section* associated_abbrev_;
  bool failed_;
  bool reduced_;
  off_t unreduced_size_;
};

} // End namespace varn.

#endif // !defined(VARN_REDUCED_DEBUG_OUTPUT_H)
