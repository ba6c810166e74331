// icf.h -- identical code folding (the least the driver needs until it
// exists).

#ifndef VARN_ICF_H
#define VARN_ICF_H

namespace varn
{

class Input_objects;
class Symbol_table;

class Icf
{
 public:
  // Decides which sections are folded.
  void
  find_identical_sections(const Input_objects*, Symbol_table*)
  { }
};

} // End namespace varn.

#endif // !defined(VARN_ICF_H)
