// archive.h -- archives and library groups.

#ifndef VARN_ARCHIVE_H
#define VARN_ARCHIVE_H

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fileread.h"
#include "readsyms.h"
#include "workqueue.h"

namespace varn
{

class Dirsearch;
class Input_argument;
class Input_file;
class Input_group;
class Input_file_lib;
class Input_objects;
class Layout;
class Read_symbols_data;
class Mapfile;
class Object;
class Symbol;
class Symbol_table;
class Task;

// The base of libraries whose members are included on demand.

class Library_base
{
 public:
  enum Should_include
  {
    SHOULD_INCLUDE_NO = 0,
    SHOULD_INCLUDE_YES = 1,
    SHOULD_INCLUDE_UNKNOWN = 2
  };

  Library_base(Task* task)
    : task_(task)
  { }

  virtual
  ~Library_base()
  { }

  // Whether the symbol NAME of a library makes its member worth
  // including; *SYMP is the table's symbol, *WHY the reason.  *TMPBUFP
  // of *TMPBUFLEN bytes is scratch space shared by the calls.
  static Should_include
  should_include_member(Symbol_table* symtab, Layout* layout,
			const char* name, Symbol** symp, std::string* why,
			char** tmpbufp, size_t* tmpbuflen);

  // The same once SYM, the table's symbol for NAME (or null), is known.
  static Should_include
  should_include_symbol(Layout* layout, const char* name, Symbol* sym,
			std::string* why);

 protected:
  Task* task_;
};

// One archive, normal or thin.

class Archive : public Library_base
{
 public:
  Archive(const std::string& name, Input_file* input_file,
	  bool is_thin_archive, Dirsearch* dirpath, Task* task);

  ~Archive();

  static const char armag[8];
  static const char armagt[8];
  static const int sarmag = 8;
  static const char arfmag[2];

  // Reads the symbol index and the extended name table.
  void
  setup();

  // Includes the members that define needed symbols; false when the
  // first member needed is for another target.
  bool
  add_symbols(Symbol_table* symtab, Layout* layout,
	      Input_objects* input_objects, Mapfile* mapfile);

  bool
  include_all_members(Symbol_table* symtab, Layout* layout,
		      Input_objects* input_objects, Mapfile* mapfile);

  // Whether the symbol index names SYM (for the plugins' rescan).
  bool
  defines_symbol(Symbol* sym) const;

  // The member whose header is at OFF in the file: its file, data
  // offset and size and its name.
  bool
  get_file_and_offset(off_t off, Input_file** input_file, off_t* memoff,
		      off_t* memsize, std::string* member_name);

  // The number of members of a walk.
  unsigned int
  count_members();

  void
  unlock_nested_archives();

  // The names of the symbol index whose member was not linked in.
  void
  unused_symbol_names(std::vector<std::string>* names) const;

  // The number of members linked in so far.
  size_t
  included_member_count() const
  { return this->seen_offsets_.size(); }

  const std::string&
  name() const
  { return this->name_; }

  const std::string&
  filename() const
  { return this->input_file_->filename(); }

  Input_file*
  input_file() const
  { return this->input_file_; }

  File_read&
  file()
  { return this->input_file_->file(); }

  bool
  is_thin_archive() const
  { return this->is_thin_archive_; }

  bool
  no_export() const
  { return this->no_export_; }

  bool
  searched_for() const
  { return this->input_file_->will_search_for(); }

  void
  lock(const Task* task)
  { this->file().lock(task); }

  void
  unlock(const Task* task)
  { this->file().unlock(task); }

  Task_token*
  token()
  { return this->file().token(); }

  void
  release()
  { this->file().release(); }

  static void
  print_stats();

 private:
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  struct Symbol_index_entry
  {
    off_t name_offset;
    off_t file_offset;
    // For a name without a version, its length and name pool hash, taken
    // when the index is read (NAME_HASHED).
    size_t name_hash;
    uint32_t name_length;
    bool name_hashed;
  };

  // The member header at OFF: its size, or -1 after an error.
  off_t
  read_header(off_t off, bool cache, std::string* pname, off_t* nested_off);

  off_t
  interpret_header(const unsigned char* hdr, off_t off, std::string* pname,
		   off_t* nested_off) const;

  void
  read_symbol_index(off_t start, off_t size);

  bool
  include_member(Symbol_table* symtab, Layout* layout,
		 Input_objects* input_objects, off_t off, Mapfile* mapfile,
		 Symbol* sym, const char* why);

  Object*
  get_elf_object_for_member(off_t off, bool* punconfigured);

  template<typename Visit>
  bool
  walk_members(Visit visit);

  void
  release_symbol_index_view();

  static unsigned int total_archives;
  static unsigned int total_members;
  static unsigned int total_members_loaded;

  std::string name_;
  Input_file* input_file_;
  std::vector<Symbol_index_entry> symbol_index_;
  // The index's name block, in the pinned view of the index.
  const char* symbol_index_names_;
  File_view* symbol_index_view_;
  std::string extended_names_;
  std::vector<bool> symbol_index_checked_;
  std::unordered_set<off_t> seen_offsets_;
  bool is_thin_archive_;
  bool included_member_;
  std::unordered_map<std::string, Archive*> nested_archives_;
  Dirsearch* dirpath_;
  unsigned int num_members_;
  bool no_export_;
  bool included_all_members_;
};

// One member slot of a --start-lib group, filled by its reading task.

struct Archive_member
{
  Archive_member()
    : obj_(NULL), sd_(NULL), arg_serial_(0)
  { }

  Object* obj_;
  Read_symbols_data* sd_;
  unsigned int arg_serial_;
};

// The objects between --start-lib and --end-lib, included on demand like
// archive members.

class Lib_group : public Library_base
{
 public:
  Lib_group(const Input_file_lib* lib, Task* task);

  Archive_member*
  get_member(int i)
  { return &this->members_[i]; }

  void
  add_symbols(Symbol_table* symtab, Layout* layout,
	      Input_objects* input_objects);

  // The defined global symbols of the members not linked in.
  void
  unused_symbol_names(std::vector<std::string>* names) const;

  static void
  print_stats();

 private:
  Lib_group(const Lib_group&) = delete;
  Lib_group& operator=(const Lib_group&) = delete;

  void
  include_member(Symbol_table* symtab, Layout* layout,
		 Input_objects* input_objects, const Archive_member& member);

  static unsigned int total_lib_groups;
  static unsigned int total_members;
  static unsigned int total_members_loaded;

  std::vector<Archive_member> members_;
};

// Adds the symbols of a lib group once all its members were read.

class Add_lib_group_symbols : public Task
{
 public:
  Add_lib_group_symbols(Symbol_table* symtab, Layout* layout,
			Input_objects* input_objects, Lib_group* lib,
			Task_token* next_blocker)
    : symtab_(symtab), layout_(layout), input_objects_(input_objects),
      lib_(lib), readsyms_blocker_(NULL), this_blocker_(NULL),
      next_blocker_(next_blocker)
  { }

  ~Add_lib_group_symbols();

  void
  set_blocker(Task_token* readsyms_blocker, Task_token* this_blocker)
  {
    varn_assert(this->readsyms_blocker_ == NULL
		&& this->this_blocker_ == NULL);
    this->readsyms_blocker_ = readsyms_blocker;
    this->this_blocker_ = this_blocker;
  }

  Task_token*
  is_runnable();

  void
  locks(Task_locker* tl)
  { tl->add(this, this->next_blocker_); }

  void
  run(Workqueue*);

  std::string
  get_name() const
  { return "Add_lib_group_symbols"; }

 private:
  Symbol_table* symtab_;
  Layout* layout_;
  Input_objects* input_objects_;
  Lib_group* lib_;
  Task_token* readsyms_blocker_;
  Task_token* this_blocker_;
  Task_token* next_blocker_;
};

// Adds the symbols of an archive in command-line order.

class Add_archive_symbols : public Waiting_task
{
 public:
  Add_archive_symbols(Symbol_table* symtab, Layout* layout,
		      Input_objects* input_objects, Dirsearch* dirpath,
		      int dirindex, Mapfile* mapfile,
		      const Input_argument* input_argument, Archive* archive,
		      Input_group* input_group, Task_token* this_blocker,
		      Task_token* next_blocker)
    : Waiting_task(this_blocker), symtab_(symtab), layout_(layout),
      input_objects_(input_objects), dirpath_(dirpath), dirindex_(dirindex),
      mapfile_(mapfile), input_argument_(input_argument), archive_(archive),
      input_group_(input_group), next_blocker_(next_blocker)
  { }

  void
  locks(Task_locker*);

  void
  run(Workqueue*);

  std::string
  get_name() const
  {
    if (this->archive_ == NULL)
      return "Add_archive_symbols";
    return "Add_archive_symbols " + this->archive_->filename();
  }

 private:
  Symbol_table* symtab_;
  Layout* layout_;
  Input_objects* input_objects_;
  Dirsearch* dirpath_;
  int dirindex_;
  Mapfile* mapfile_;
  const Input_argument* input_argument_;
  Archive* archive_;
  Input_group* input_group_;
  Task_token* next_blocker_;
};

} // End namespace varn.

#endif // !defined(VARN_ARCHIVE_H)
