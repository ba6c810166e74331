// gc.h -- garbage collection of unreferenced input sections, and the
// relocation walk it shares with identical code folding.

#ifndef VARN_GC_H
#define VARN_GC_H

#include <map>
#include <queue>
#include <string>
#include <unordered_set>
#include <utility>

#include "output.h"

namespace varn
{

class Relobj;

class Garbage_collection
{
 public:
  typedef std::unordered_set<Section_id, Section_id_hash> Sections_reachable;
  typedef std::map<Section_id, Sections_reachable> Section_ref;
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

  Section_ref&
  section_reloc_map()
  { return this->section_reloc_map_; }

  Sections_reachable&
  referenced_list()
  { return this->referenced_list_; }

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
    this->references_from(src_object, src_shndx)
      .insert(Section_id(dst_object, dst_shndx));
  }

  // The set of sections that section SRC_SHNDX of SRC_OBJECT refers to,
  // made empty when absent.
  Sections_reachable&
  references_from(Relobj* src_object, unsigned int src_shndx)
  { return this->section_reloc_map_[Section_id(src_object, src_shndx)]; }

  bool
  is_section_garbage(Relobj* object, unsigned int shndx) const
  {
    return (this->referenced_list_.find(Section_id(object, shndx))
	    == this->referenced_list_.end());
  }

  // Marks every section reachable from the roots on the work list.
  void
  do_transitive_closure();

 private:
  Worklist_type work_list_;
  bool is_worklist_ready_;
  Section_ref section_reloc_map_;
  Sections_reachable referenced_list_;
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
