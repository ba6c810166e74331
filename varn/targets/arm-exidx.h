// arm-exidx.h -- ARM exception-index tables: the EXIDX input sections of
// an object, and the rebuild of the ".ARM.exidx" output section that
// orders its entries by the address of their text, marks text without
// unwinding information with EXIDX_CANTUNWIND entries and merges
// redundant entries.

#ifndef VARN_ARM_EXIDX_H
#define VARN_ARM_EXIDX_H

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "output.h"

namespace varn
{

class Input_objects;
class Layout;
class Relobj;
class Task;

// One EXIDX input section and the text section it covers.

class Arm_exidx_input_section
{
 public:
  static const section_offset_type invalid_offset =
    static_cast<section_offset_type>(-1);

  Arm_exidx_input_section(Relobj* relobj, unsigned int shndx,
			  unsigned int link, uint32_t size,
			  uint32_t addralign, uint32_t text_size)
    : relobj_(relobj), shndx_(shndx), link_(link), size_(size),
      addralign_(addralign), text_size_(text_size), has_errors_(false)
  { }

  Relobj*
  relobj() const
  { return this->relobj_; }

  unsigned int
  shndx() const
  { return this->shndx_; }

  unsigned int
  link() const
  { return this->link_; }

  uint32_t
  size() const
  { return this->size_; }

  uint32_t
  addralign() const
  { return this->addralign_; }

  uint32_t
  text_size() const
  { return this->text_size_; }

  bool
  has_errors() const
  { return this->has_errors_; }

  void
  set_has_errors()
  { this->has_errors_ = true; }

 private:
  Relobj* relobj_;
  unsigned int shndx_;
  unsigned int link_;
  uint32_t size_;
  uint32_t addralign_;
  uint32_t text_size_;
  bool has_errors_;
};

// Input offset -> output offset (-1: dropped). Only the last offset of
// each kept or dropped run is entered; an offset takes the first entry
// at or above it.
typedef std::map<section_offset_type, section_offset_type>
  Arm_exidx_section_offset_map;

// What the rebuild asks of the link's ARM objects.

class Arm_exidx_objects
{
 public:
  virtual
  ~Arm_exidx_objects()
  { }

  // The EXIDX section of OBJECT that covers text section SHNDX, or null.
  virtual const Arm_exidx_input_section*
  exidx_by_link(Relobj* object, unsigned int shndx) const = 0;

  // The record of EXIDX section SHNDX of OBJECT, or null.
  virtual const Arm_exidx_input_section*
  exidx_by_shndx(Relobj* object, unsigned int shndx) const = 0;

  // The EXIDX sections of OBJECT, ascending.
  virtual void
  exidx_shndx_list(Relobj* object, std::vector<unsigned int>* list) const
    = 0;

  // OBJECT lost or shrank an EXIDX section: its local symbols are
  // counted again.
  virtual void
  set_local_symbols_need_recount(Relobj* object) = 0;
};

// An EXIDX_CANTUNWIND entry that covers the end of a text section.

class Arm_exidx_cantunwind : public Output_section_data
{
 public:
  Arm_exidx_cantunwind(const Arm_exidx_input_section* exidx,
		       bool big_endian)
    : Output_section_data(8, 4, true), exidx_(exidx),
      big_endian_(big_endian)
  { }

  Relobj*
  relobj() const
  { return this->exidx_->relobj(); }

  unsigned int
  shndx() const
  { return this->exidx_->link(); }

 protected:
  void
  do_write(Output_file* of);

  void
  do_print_to_mapfile(Mapfile* mapfile) const;

 private:
  const Arm_exidx_input_section* exidx_;
  bool big_endian_;
};

// An EXIDX input section some of whose entries were merged away.

class Arm_exidx_merged_section : public Output_relaxed_input_section
{
 public:
  Arm_exidx_merged_section(const Arm_exidx_input_section& exidx_input_section,
			   Arm_exidx_section_offset_map section_offset_map,
			   uint32_t deleted_bytes);

  // Copies the kept runs of CONTENTS.
  void
  build_contents(const unsigned char* contents, section_size_type len);

  const unsigned char*
  contents() const
  { return this->section_contents_.data(); }

 protected:
  bool
  do_output_offset(const Relobj* object, unsigned int shndx,
		   section_offset_type offset,
		   section_offset_type* poutput) const;

  void
  do_write(Output_file* of);

 private:
  const Arm_exidx_input_section& exidx_input_section_;
  const Arm_exidx_section_offset_map section_offset_map_;
  std::vector<unsigned char> section_contents_;
};

// The state of one rebuild.

class Arm_exidx_fixup
{
 public:
  enum Unwind_type
  {
    UT_NONE,
    UT_EXIDX_CANTUNWIND,
    UT_INLINED_ENTRY,
    UT_NORMAL_ENTRY
  };

  Arm_exidx_fixup(Output_section* exidx_output_section,
		  bool merge_exidx_entries, bool big_endian)
    : exidx_output_section_(exidx_output_section),
      last_unwind_type_(UT_NONE), last_inlined_entry_(0),
      last_input_section_(NULL), section_offset_map_(NULL),
      first_output_text_section_(NULL),
      merge_exidx_entries_(merge_exidx_entries), big_endian_(big_endian),
      made_()
  { }

  ~Arm_exidx_fixup()
  { delete this->section_offset_map_; }

  Arm_exidx_fixup(const Arm_exidx_fixup&) = delete;
  Arm_exidx_fixup& operator=(const Arm_exidx_fixup&) = delete;

  // Appends an EXIDX_CANTUNWIND entry for the text of the last section
  // processed, unless the last entry is one.
  void
  add_exidx_cantunwind_as_needed();

  // Processes the SIZE bytes of CONTENTS of EXIDX; returns the bytes
  // deleted and hands over its offset map, if any, in *PMAP.
  uint32_t
  process_exidx_section(const Arm_exidx_input_section* exidx,
			const unsigned char* contents, section_size_type size,
			Arm_exidx_section_offset_map** pmap);

  Output_section*
  first_output_text_section() const
  { return this->first_output_text_section_; }

  // The EXIDX_CANTUNWIND entries made, for their owner.
  const std::vector<Output_section_data*>&
  made() const
  { return this->made_; }

 private:
  // Whether the entry with second word WORD is deleted.
  bool
  process_exidx_entry(uint32_t word);

  void
  update_offset_map(section_offset_type input_offset,
		    section_size_type deleted_bytes, bool delete_entry);

  Output_section* exidx_output_section_;
  Unwind_type last_unwind_type_;
  uint32_t last_inlined_entry_;
  const Arm_exidx_input_section* last_input_section_;
  Arm_exidx_section_offset_map* section_offset_map_;
  Output_section* first_output_text_section_;
  bool merge_exidx_entries_;
  bool big_endian_;
  std::vector<Output_section_data*> made_;
};

// Rebuilds EXIDX_OUTPUT_SECTION, the link's one EXIDX output section,
// so that it follows the text in address order. The entries and merged
// sections it makes are appended to *MADE, which owns them.
void
fix_exidx_coverage(Layout* layout, const Input_objects* input_objects,
		   Output_section* exidx_output_section,
		   Arm_exidx_objects* objects, bool merge_exidx_entries,
		   bool big_endian, const Task* task,
		   std::vector<std::unique_ptr<Output_section_data> >* made);

} // End namespace varn.

#endif // !defined(VARN_ARM_EXIDX_H)
