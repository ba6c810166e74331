// gc.h -- garbage collection of unreferenced input sections, and the
// relocation walk it shares with identical code folding.

#ifndef VARN_GC_H
#define VARN_GC_H

#include <map>
#include <queue>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "output.h"
#include "section-numbers.h"

namespace varn
{

class Relobj;

class Garbage_collection
{
 public:
  typedef std::unordered_set<Section_id, Section_id_hash> Sections_reachable;
  typedef std::queue<Section_id> Worklist_type;
  typedef Worklist_type Worklist;
  typedef std::map<std::string, Sections_reachable> Cident_section_map;

  Garbage_collection()
    : is_worklist_ready_(false)
  { }

  // The sections known to be kept whose references are not followed
  // yet.
  Worklist_type&
  worklist()
  { return this->work_list_; }

  bool
  is_worklist_ready() const
  { return this->is_worklist_ready_; }

  void
  worklist_ready()
  { this->is_worklist_ready_ = true; }

  Cident_section_map*
  cident_sections()
  { return &this->cident_sections_; }

  void
  add_cident_section(const std::string& name, Section_id secn)
  { this->cident_sections_[name].insert(secn); }

  // Records that section SRC_SHNDX of SRC_OBJECT refers to section
  // DST_SHNDX of DST_OBJECT.
  void
  add_reference(Relobj* src_object, unsigned int src_shndx,
		Relobj* dst_object, unsigned int dst_shndx)
  {
    this->add_edge(this->section_number(src_object, src_shndx),
		   this->section_number(dst_object, dst_shndx));
  }

  // The number the reference graph knows section SHNDX of OBJECT by.
  unsigned int
  section_number(const Relobj* object, unsigned int shndx)
  { return this->numbers_.number(Section_id(object, shndx)); }

  // The numbers of OBJECT's sections, as Section_numbers::object_base.
  unsigned int
  object_base(const Relobj* object, unsigned int* count)
  { return this->numbers_.object_base(object, count); }

  // Records that the section numbered SRC refers to the one numbered DST.
  void
  add_edge(unsigned int src, unsigned int dst)
  { this->edges_.push_back(Edge(src, dst)); }

  bool
  is_section_garbage(Relobj* object, unsigned int shndx) const
  {
    unsigned int n = this->numbers_.find(Section_id(object, shndx));
    return n >= this->reached_.size() || !this->reached_[n];
  }

  // Marks every section reachable from the roots on the work list.
  void
  do_transitive_closure();

 private:
  typedef std::pair<unsigned int, unsigned int> Edge;

  Worklist_type work_list_;
  bool is_worklist_ready_;
  // The references between sections, by number.
  std::vector<Edge> edges_;
  Section_numbers numbers_;
  // By number: whether the section was reached.
  std::vector<bool> reached_;
  Cident_section_map cident_sections_;
};

// Whether NAME is made only of letters, digits and underscores (the
// empty name is).
bool
is_cident(const char* name);

// The relocation classifier of back ends that keep no addend in the
// section contents.
class Gc_no_addend_field
{
 public:
  unsigned int
  get_size_for_reloc(unsigned int, Relobj*)
  { return 0; }
};

} // End namespace varn.

#include "gc-relocs.h"

#endif // !defined(VARN_GC_H)
