// reduced_debug_output.h -- ".debug_abbrev" and ".debug_info" reduced to
// line information (the least the layout needs until the rewriting
// exists: the sections are copied unchanged).

#ifndef VARN_REDUCED_DEBUG_OUTPUT_H
#define VARN_REDUCED_DEBUG_OUTPUT_H

#include "output.h"

namespace varn
{

class Output_reduced_debug_abbrev_section : public Output_section
{
 public:
  Output_reduced_debug_abbrev_section(const char* name, elfcpp::Elf_Word type,
				      elfcpp::Elf_Xword flags)
    : Output_section(name, type, flags)
  { }
};

class Output_reduced_debug_info_section : public Output_section
{
 public:
  Output_reduced_debug_info_section(const char* name, elfcpp::Elf_Word type,
				    elfcpp::Elf_Xword flags)
    : Output_section(name, type, flags), abbrevs_(NULL)
  { }

  void
  set_abbreviations(Output_reduced_debug_abbrev_section* abbrevs)
  { this->abbrevs_ = abbrevs; }

 private:
  Output_reduced_debug_abbrev_section* abbrevs_;
};

} // End namespace varn.

#endif // !defined(VARN_REDUCED_DEBUG_OUTPUT_H)
