// icf.h -- identical code folding (the least the driver needs until it
// exists).

#ifndef VARN_ICF_H
#define VARN_ICF_H

namespace varn
{

class Input_objects;
class Relobj;
class Symbol_table;

class Icf
{
 public:
  // Decides which sections are folded.
  void
  find_identical_sections(const Input_objects*, Symbol_table*)
  { }

  // Whether section SHNDX of OBJ was folded into another.
  bool
  is_section_folded(Relobj*, unsigned int) const
  { return false; }
};

} // End namespace varn.

#endif // !defined(VARN_ICF_H)
