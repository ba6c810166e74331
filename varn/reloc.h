// reloc.h -- the relocation tasks, the context of relocating a section
// and the relocation cursor.

#ifndef VARN_RELOC_H
#define VARN_RELOC_H

#include <cstdio>
#include <string>
#include <vector>

#include "object.h"
#include "output.h"

namespace varn
{

class Layout;
class Mapfile;
class Output_file;
class Symbol_table;

// The symbols that replace those of single relocations of one section
// (split-stack calls redirected); a null slot changes nothing.
struct Reloc_symbol_changes
{
  Reloc_symbol_changes(size_t count)
    : vec_(count, NULL)
  { }

  void
  set(size_t i, Symbol* sym)
  { this->vec_[i] = sym; }

  Symbol*
  operator[](size_t i) const
  { return this->vec_[i]; }

  std::vector<Symbol*> vec_;
};

// How the relocations of one section go into -r or --emit-relocs output:
// one strategy per input relocation.

class Relocatable_relocs
{
 public:
  enum Reloc_strategy
  {
    // Copied, the symbol index mapped to the output symbol table.
    RELOC_COPY,
    // Moved to the output section's symbol, the RELA addend adjusted.
    RELOC_ADJUST_FOR_SECTION_RELA,
    // Moved to the output section's symbol; no field to adjust.
    RELOC_ADJUST_FOR_SECTION_0,
    // Moved, the field of 1, 2, 4 or 8 bytes adjusted in place.
    RELOC_ADJUST_FOR_SECTION_1,
    RELOC_ADJUST_FOR_SECTION_2,
    RELOC_ADJUST_FOR_SECTION_4,
    RELOC_ADJUST_FOR_SECTION_8,
    RELOC_ADJUST_FOR_SECTION_4_UNALIGNED,
    // Not written.
    RELOC_DISCARD,
    // Written by the back end.
    RELOC_SPECIAL
  };

  Relocatable_relocs()
    : reloc_strategies_(), output_reloc_count_(0), posd_(NULL)
  { }

  void
  set_reloc_count(size_t count)
  { this->reloc_strategies_.reserve(count); }

  void
  set_next_reloc_strategy(Reloc_strategy strategy)
  {
    this->reloc_strategies_.push_back(static_cast<unsigned char>(strategy));
    if (strategy != RELOC_DISCARD)
      ++this->output_reloc_count_;
  }

  // The data that writes these relocations; set once.
  void
  set_output_data(Output_data* posd)
  {
    varn_assert(this->posd_ == NULL);
    this->posd_ = posd;
  }

  Output_data*
  output_data() const
  { return this->posd_; }

  Reloc_strategy
  strategy(unsigned int i) const
  {
    varn_assert(i < this->reloc_strategies_.size());
    return static_cast<Reloc_strategy>(this->reloc_strategies_[i]);
  }

  size_t
  output_reloc_count() const
  { return this->output_reloc_count_; }

 private:
  std::vector<unsigned char> reloc_strategies_;
  size_t output_reloc_count_;
  Output_data* posd_;
};

// The map line of a part of an output relocation section (mapfile.cc).
void
print_relocs_to_mapfile(Mapfile*, const Output_data*);

// The relocation records of one input section in an output relocation
// section.

template<int sh_type, int size, bool big_endian>
class Output_relocatable_relocs : public Output_section_data
{
 public:
  Output_relocatable_relocs(Relocatable_relocs* rr)
    : Output_section_data(Output_data::default_alignment_for_size(size)),
      rr_(rr)
  { }

  void
  set_final_data_size()
  {
    size_t reloc_size = (sh_type == elfcpp::SHT_REL
			 ? elfcpp::Elf_sizes<size>::rel_size
			 : elfcpp::Elf_sizes<size>::rela_size);
    this->set_data_size(this->rr_->output_reloc_count() * reloc_size);
  }

 protected:
  // The records are written with the relocated sections.
  void
  do_write(Output_file*)
  { }

  void
  do_print_to_mapfile(Mapfile* mapfile) const
  { print_relocs_to_mapfile(mapfile, this); }

 private:
  Relocatable_relocs* rr_;
};

// Where OFFSET of section SHNDX lies, in a form for diagnostics;
// without KNOWN_SECTION only the object and the offset.
template<int size, bool big_endian>
std::string
relocation_location(Sized_relobj_file<size, big_endian>* object,
		    unsigned int shndx, off_t offset, bool known_section);

// The context of relocating one section.

template<int size, bool big_endian>
struct Relocate_info
{
  const Symbol_table* symtab;
  const Layout* layout;
  Sized_relobj_file<size, big_endian>* object;
  unsigned int reloc_shndx;
  const unsigned char* reloc_shdr;
  unsigned int data_shndx;
  const unsigned char* data_shdr;

  // Where relocation RELNUM at RELOFFSET lies: the object and the place
  // in the data section.
  std::string
  location(size_t, off_t reloffset) const
  {
    return relocation_location(this->object, this->data_shndx, reloffset,
			       this->data_shdr != NULL);
  }
};

// Reads an object's relocations and local symbols, then queues the
// garbage-collection pass or the scan.

class Read_relocs : public Task
{
 public:
  Read_relocs(Symbol_table* symtab, Layout* layout, Relobj* object,
	      Task_token* this_blocker, Task_token* next_blocker)
    : symtab_(symtab), layout_(layout), object_(object),
      this_blocker_(this_blocker), next_blocker_(next_blocker)
  { }

  Task_token*
  is_runnable();

  void
  locks(Task_locker* tl);

  void
  run(Workqueue*);

  std::string
  get_name() const
  { return "Read_relocs " + this->object_->name(); }

 private:
  Symbol_table* symtab_;
  Layout* layout_;
  Relobj* object_;
  Task_token* this_blocker_;
  Task_token* next_blocker_;
};

// The second stage of an object's relocations: the garbage-collection
// pass or the scan. Runs after the previous object's second stage (it
// owns and deletes THIS_BLOCKER) and holds NEXT_BLOCKER.

class Relocs_stage_task : public Task
{
 public:
  Relocs_stage_task(Symbol_table* symtab, Layout* layout, Relobj* object,
		    Read_relocs_data* rd, Task_token* this_blocker,
		    Task_token* next_blocker)
    : symtab_(symtab), layout_(layout), object_(object), rd_(rd),
      this_blocker_(this_blocker), next_blocker_(next_blocker)
  { }

  ~Relocs_stage_task()
  { delete this->this_blocker_; }

  Task_token*
  is_runnable();

  void
  locks(Task_locker* tl);

 protected:
  Symbol_table* symtab_;
  Layout* layout_;
  Relobj* object_;
  Read_relocs_data* rd_;

 private:
  Task_token* this_blocker_;
  Task_token* next_blocker_;
};

// Scans an object's relocations through the back end, then frees them.

class Scan_relocs : public Relocs_stage_task
{
 public:
  Scan_relocs(Symbol_table* symtab, Layout* layout, Relobj* object,
	      Read_relocs_data* rd, Task_token* this_blocker,
	      Task_token* next_blocker)
    : Relocs_stage_task(symtab, layout, object, rd, this_blocker,
			next_blocker)
  { }

  void
  run(Workqueue*);

  std::string
  get_name() const
  { return "Scan_relocs " + this->object_->name(); }
};

// Records section references for garbage collection and folding; the
// data stays for the later scan.

class Gc_process_relocs : public Relocs_stage_task
{
 public:
  Gc_process_relocs(Symbol_table* symtab, Layout* layout, Relobj* object,
		    Read_relocs_data* rd, Task_token* this_blocker,
		    Task_token* next_blocker)
    : Relocs_stage_task(symtab, layout, object, rd, this_blocker,
			next_blocker)
  { }

  void
  run(Workqueue*);

  std::string
  get_name() const
  { return "Gc_process_relocs " + this->object_->name(); }
};

// Copies an object's sections into the output and relocates them.

class Relocate_task : public Task
{
 public:
  Relocate_task(const Symbol_table* symtab, const Layout* layout,
		Relobj* object, Output_file* of,
		Task_token* input_sections_blocker,
		Task_token* output_sections_blocker,
		Task_token* final_blocker)
    : symtab_(symtab), layout_(layout), object_(object), of_(of),
      input_sections_blocker_(input_sections_blocker),
      output_sections_blocker_(output_sections_blocker),
      final_blocker_(final_blocker)
  { }

  Task_token*
  is_runnable();

  void
  locks(Task_locker* tl);

  void
  run(Workqueue*);

  std::string
  get_name() const
  { return "Relocate_task " + this->object_->name(); }

 private:
  const Symbol_table* symtab_;
  const Layout* layout_;
  Relobj* object_;
  Output_file* of_;
  Task_token* input_sections_blocker_;
  Task_token* output_sections_blocker_;
  Task_token* final_blocker_;
};

// Walks the relocation section of one input section in file order, for
// readers that go through the section's contents sequentially.

template<int size, bool big_endian>
class Track_relocs
{
 public:
  Track_relocs()
    : prelocs_(NULL), len_(0), pos_(0), reloc_size_(0)
  { }

  // Points the cursor at relocation section RELOC_SHNDX of type
  // RELOC_TYPE (0: none, an empty cursor; -1U: several, unusable).
  bool
  initialize(Object* object, unsigned int reloc_shndx,
	     unsigned int reloc_type);

  // The offset of the current record, or -1 at the end.
  off_t
  next_offset() const;

  // The symbol index of the current record, or -1U at the end.
  unsigned int
  next_symndx() const;

  // The addend of the current record; 0 for REL records and at the end.
  uint64_t
  next_addend() const;

  // Moves past every record whose offset is below OFFSET; returns how
  // many it passed.
  int
  advance(off_t offset);

  section_offset_type
  checkpoint() const
  { return this->pos_; }

  void
  reset(section_offset_type pos)
  { this->pos_ = pos; }

 private:
  const unsigned char* prelocs_;
  section_size_type len_;
  section_offset_type pos_;
  int reloc_size_;
};

} // End namespace varn.

#endif // !defined(VARN_RELOC_H)
