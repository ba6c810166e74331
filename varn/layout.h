// layout.h -- the output layout and the write tasks (the least the driver
// needs until output layout exists).

#ifndef VARN_LAYOUT_H
#define VARN_LAYOUT_H

#include <cstring>
#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "elfcpp.h"
#include "placeholders.h"
#include "workqueue.h"

namespace varn
{

template<typename Stringpool_char>
class Stringpool_template;
typedef Stringpool_template<char> Stringpool;
class General_options;
class Incremental_binary;
class Incremental_inputs;
class Input_objects;
class Mapfile;
class Output_file;
class Output_section;
class Output_segment;
class Relobj;
class Script_options;
class Symbol_table;
class Target;
struct Section_layout_order;

// Where an output section goes among the others.
enum Output_section_order
{
  ORDER_INVALID
};

class Output_section_data;
class Object;

template<int size, bool big_endian>
class Sized_relobj_file;

// The copy of a COMDAT group or linkonce section that the link keeps.

class Kept_section
{
 public:
  Kept_section()
    : object_(NULL), shndx_(0), is_comdat_(false), is_group_name_(false),
      linkonce_size_(0), comdat_sections_()
  { }

  Relobj*
  object() const
  { return this->object_; }

  void
  set_object(Relobj* object)
  { this->object_ = object; }

  unsigned int
  shndx() const
  { return this->shndx_; }

  void
  set_shndx(unsigned int shndx)
  { this->shndx_ = shndx; }

  bool
  is_comdat() const
  { return this->is_comdat_; }

  void
  set_is_comdat()
  { this->is_comdat_ = true; }

  bool
  is_group_name() const
  { return this->is_group_name_; }

  void
  set_is_group_name()
  { this->is_group_name_ = true; }

  uint64_t
  linkonce_size() const
  {
    varn_assert(!this->is_comdat_);
    return this->linkonce_size_;
  }

  void
  set_linkonce_size(uint64_t size)
  {
    varn_assert(!this->is_comdat_);
    this->linkonce_size_ = size;
  }

  // The members of a kept group, by name; the first of a name stays.
  void
  add_comdat_section(const std::string& name, unsigned int shndx,
		     uint64_t size)
  {
    varn_assert(this->is_comdat_);
    this->comdat_sections_.insert(std::make_pair(name,
						 std::make_pair(shndx, size)));
  }

  bool
  find_comdat_section(const std::string& name, unsigned int* pshndx,
		      uint64_t* psize) const
  {
    varn_assert(this->is_comdat_);
    auto p = this->comdat_sections_.find(name);
    if (p == this->comdat_sections_.end())
      return false;
    *pshndx = p->second.first;
    *psize = p->second.second;
    return true;
  }

  bool
  find_single_comdat_section(unsigned int* pshndx, uint64_t* psize) const
  {
    varn_assert(this->is_comdat_);
    if (this->comdat_sections_.size() != 1)
      return false;
    *pshndx = this->comdat_sections_.begin()->second.first;
    *psize = this->comdat_sections_.begin()->second.second;
    return true;
  }

 private:
  Relobj* object_;
  unsigned int shndx_;
  bool is_comdat_;
  bool is_group_name_;
  uint64_t linkonce_size_;
  std::map<std::string, std::pair<unsigned int, uint64_t> > comdat_sections_;
};

// The one output layout of a link.

class Layout
{
 public:
  typedef std::vector<Output_section*> Section_list;

  Layout(int number_of_input_files, Script_options* script_options);

  Incremental_inputs*
  incremental_inputs() const
  { return this->incremental_inputs_; }

  Incremental_binary*
  incremental_base() const
  { return this->incremental_base_; }

  void
  set_incremental_base(Incremental_binary* base)
  { this->incremental_base_ = base; }

  Script_options*
  script_options() const
  { return this->script_options_; }

  // Reads the --section-ordering-file.
  void
  read_layout_from_file()
  { }

  // The middle-phase steps.

  void
  create_notes()
  { }

  void
  create_initial_dynamic_sections(Symbol_table*)
  { }

  void
  attach_sections_to_segments(const Target*)
  { }

  void
  define_section_symbols(Symbol_table*)
  { }

  void
  define_group_signatures(Symbol_table*)
  { }

  const Section_list&
  section_list() const
  { return this->section_list_; }

  // Places input section SHNDX of OBJECT; null with *OFF 0 when the
  // section is left out, else its output section and its offset there
  // (-1 when the output section transforms the data).
  template<int size, bool big_endian>
  Output_section*
  layout(Sized_relobj_file<size, big_endian>* object, unsigned int shndx,
	 const char* name, const elfcpp::Shdr<size, big_endian>& shdr,
	 unsigned int reloc_shndx, unsigned int reloc_type, off_t* off);

  // Records whether an input had a ".note.GNU-stack" section.
  void
  layout_gnu_stack(bool seen_gnu_stack, uint64_t gnu_stack_flags,
		   const Object* object);

  // The table of COMDAT and linkonce signatures: true when the caller's
  // copy is the one kept.
  bool
  find_or_add_kept_section(const std::string& name, Relobj* object,
			   unsigned int shndx, bool is_comdat,
			   bool is_group_name, Kept_section** kept_section);

  // Whether a linker script keeps the input section NAME of OBJECT.
  bool
  keep_input_section(const Relobj*, const char*)
  { return false; }

  static bool
  is_linkonce(const char* name)
  { return strncmp(name, ".gnu.linkonce", sizeof(".gnu.linkonce") - 1) == 0; }

  // Finds or makes the output section NAME and appends POSD to it.
  Output_section*
  add_output_section_data(const char* name, elfcpp::Elf_Word type,
			  elfcpp::Elf_Xword flags, Output_section_data* posd,
			  Output_section_order order, bool is_relro);

  // The first output section named NAME, or null.
  Output_section*
  find_output_section(const char* name) const;

  // The first segment of TYPE with every flag of SET and none of CLEAR,
  // or null.
  Output_segment*
  find_output_segment(elfcpp::PT type, elfcpp::Elf_Word set,
		      elfcpp::Elf_Word clear) const;

  const Section_layout_order*
  get_section_order_map() const
  { return NULL; }

  bool
  is_unique_segment_for_sections_specified() const
  { return false; }

  bool
  is_section_ordering_specified() const
  { return false; }

  // The position of an input section name in the section-ordering file,
  // or 0.
  unsigned int
  find_section_order_index(const std::string&)
  { return 0; }

  // True when the base name of RELOBJ's file is MATCH followed by ".o",
  // or by one more character and ".o".
  static bool
  match_file_name(const Relobj* relobj, const char* match);

  // The group of a ".text" input section name, or -1.
  static int
  special_ordering_of_input_section(const char* name);

  bool
  any_postprocessing_sections() const
  { return false; }

  off_t
  output_file_size() const
  { return 0; }

  const Stringpool*
  sympool() const
  { return NULL; }

  const Stringpool*
  dynpool() const
  { return NULL; }

  // Returns the token the closing task must wait on.
  Task_token*
  queue_build_id_tasks(Workqueue*, Task_token* build_id_blocker,
		       Output_file*)
  { return build_id_blocker; }

  void
  print_stats() const
  { }

 private:
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;

  Script_options* script_options_;
  Incremental_inputs* incremental_inputs_;
  Incremental_binary* incremental_base_;
  // The output section NAME of TYPE and FLAGS, made on first use.
  Output_section*
  get_output_section(const char* name, elfcpp::Elf_Word type,
		     elfcpp::Elf_Xword flags);

  typedef std::unordered_map<std::string, Kept_section> Signatures;

  Section_list section_list_;
  Signatures signatures_;
  // The names of the output sections made here.
  std::list<std::string> section_names_;
};

// Finalises the layout, opens the output file and queues the final
// tasks.

class Layout_task_runner : public Task_function_runner
{
 public:
  Layout_task_runner(const General_options& options,
		     const Input_objects* input_objects,
		     Symbol_table* symtab, Target*, Layout* layout,
		     Mapfile*)
    : options_(options), input_objects_(input_objects), symtab_(symtab),
      layout_(layout)
  { }

  void
  run(Workqueue*, const Task*);

 private:
  const General_options& options_;
  const Input_objects* input_objects_;
  Symbol_table* symtab_;
  Layout* layout_;
};

// Closes the output file.

class Close_task_runner : public Task_function_runner
{
 public:
  Close_task_runner(const General_options*, const Layout*, Output_file* of)
    : of_(of)
  { }

  void
  run(Workqueue*, const Task*);

 private:
  Output_file* of_;
};

class Write_symbols_task : public Placeholder_task
{
 public:
  Write_symbols_task(Layout*, Symbol_table*, const Input_objects*,
		     const Stringpool*, const Stringpool*, Output_file*,
		     Task_token* final_blocker)
    : Placeholder_task(NULL, final_blocker, "Write_symbols_task")
  { }
};

class Write_sections_task : public Placeholder_task
{
 public:
  Write_sections_task(const Layout*, Output_file*,
		      Task_token* output_sections_blocker,
		      Task_token* final_blocker)
    : Placeholder_task(NULL, output_sections_blocker, "Write_sections_task",
		       final_blocker)
  { }
};

class Write_data_task : public Placeholder_task
{
 public:
  Write_data_task(const Layout*, const Symbol_table*, Output_file*,
		  Task_token* final_blocker)
    : Placeholder_task(NULL, final_blocker, "Write_data_task")
  { }
};

class Write_after_input_sections_task : public Placeholder_task
{
 public:
  Write_after_input_sections_task(Layout*, Output_file*,
				  Task_token* input_sections_blocker,
				  Task_token* final_blocker)
    : Placeholder_task(input_sections_blocker, final_blocker,
		       "Write_after_input_sections_task")
  { }
};

} // End namespace varn.

#endif // !defined(VARN_LAYOUT_H)
