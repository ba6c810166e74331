// fileread.h -- reading input files through cached views.

#ifndef VARN_FILEREAD_H
#define VARN_FILEREAD_H

#include <sys/types.h>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "varn.h"
#include "token.h"

namespace varn
{

class Dirsearch;
class Input_file_argument;
class Position_dependent_options;
class File_view;

// A modification time.

struct Timespec
{
  Timespec()
    : seconds(0), nanoseconds(0)
  { }

  Timespec(int64_t a_seconds, int32_t a_nanoseconds)
    : seconds(a_seconds), nanoseconds(a_nanoseconds)
  { }

  int64_t seconds;
  int32_t nanoseconds;
};

// The modification time of FILENAME; false when it cannot be read.
extern bool
get_mtime(const char* filename, Timespec* mtime);

// The only road by which the linker reads an input file's bytes.

class File_read
{
 public:
  File_read();

  ~File_read();

  // Opens NAME for TASK, which then holds the file.  False with errno set
  // when it cannot be opened.
  bool
  open(const Task* task, const std::string& name);

  // Takes SIZE bytes of CONTENTS, which outlive the file, as the file NAME.
  bool
  open(const Task* task, const std::string& name,
       const unsigned char* contents, off_t size);

  const std::string&
  filename() const
  { return this->name_; }

  off_t
  filesize() const
  { return this->size_; }

  // The descriptor, taken from the pool again when it was given back.
  int
  descriptor()
  {
    this->reopen_descriptor();
    return this->descriptor_;
  }

  Task_token*
  token()
  { return &this->token_; }

  // Objects built over this file (several for an archive).
  void
  add_object()
  { ++this->object_count_; }

  void
  remove_object()
  { --this->object_count_; }

  // Records that an archive member of SIZE bytes starts at OFFSET: views
  // into it are taken from the file in place, whatever their alignment.
  void
  set_member_size(off_t offset, off_t size)
  { this->member_sizes_[offset] = size; }

  void
  lock(const Task* task);

  void
  unlock(const Task* task);

  bool
  is_locked() const;

  // The end of one use: frees what need not stay and gives the
  // descriptor back.
  void
  release();

  // SIZE bytes at file offset OFFSET + START, valid until the next
  // release.  ALIGNED puts the byte at OFFSET on an address aligned to the
  // target's word; CACHE keeps the view across clear_uncached_views.
  const unsigned char*
  get_view(off_t offset, off_t start, section_size_type size, bool aligned,
	   bool cache);

  // The same bytes, pinned until the returned view is destroyed.
  File_view*
  get_lasting_view(off_t offset, off_t start, section_size_type size,
		   bool aligned, bool cache);

  // Copies SIZE bytes at START into P.
  void
  read(off_t start, section_size_type size, void* p);

  // One range of a batch read.
  struct Read_multiple_entry
  {
    Read_multiple_entry(off_t a_file_offset, section_size_type a_size,
			unsigned char* a_buffer)
      : file_offset(a_file_offset), size(a_size), buffer(a_buffer)
    { }

    off_t file_offset;
    section_size_type size;
    unsigned char* buffer;
  };

  typedef std::vector<Read_multiple_entry> Read_multiple;

  // Copies each range at BASE + its offset into its buffer; the ranges are
  // sorted and do not overlap.
  void
  read_multiple(off_t base, const Read_multiple& rm);

  void
  clear_view_cache_marks();

  void
  clear_uncached_views()
  { this->clear_views(CLEAR_VIEWS_ARCHIVE); }

  Timespec
  get_mtime();

  static void
  print_stats();

  // The granule of views, whatever the system's page size.
  static const section_size_type page_size = 8192;

  static const size_t max_readv_entries = 128;

 private:
  friend class File_view;

  enum Data_ownership
  {
    DATA_NOT_OWNED,
    DATA_ALLOCATED_ARRAY,
    DATA_MMAPPED
  };

  // One contiguous read-only buffer of file bytes.
  class View
  {
   public:
    View(off_t start, section_size_type size, const unsigned char* data,
	 unsigned int byteshift, bool cache, Data_ownership data_ownership)
      : start_(start), size_(size), data_(data), lock_count_(0),
	byteshift_(byteshift), cache_(cache),
	data_ownership_(data_ownership), accessed_(true)
    { }

    ~View();

    off_t
    start() const
    { return this->start_; }

    section_size_type
    size() const
    { return this->size_; }

    const unsigned char*
    data() const
    { return this->data_; }

    unsigned int
    byteshift() const
    { return this->byteshift_; }

    void
    lock()
    { ++this->lock_count_; }

    void
    unlock();

    bool
    is_locked() const
    { return this->lock_count_ > 0; }

    void
    set_cache()
    { this->cache_ = true; }

    void
    clear_cache()
    { this->cache_ = false; }

    bool
    should_cache() const
    { return this->cache_; }

    void
    set_accessed()
    { this->accessed_ = true; }

    void
    clear_accessed()
    { this->accessed_ = false; }

    bool
    accessed() const
    { return this->accessed_; }

    bool
    is_permanent_view() const
    { return this->data_ownership_ == DATA_NOT_OWNED; }

   private:
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    off_t start_;
    section_size_type size_;
    const unsigned char* data_;
    int lock_count_;
    unsigned int byteshift_;
    bool cache_;
    Data_ownership data_ownership_;
    bool accessed_;
  };

  enum Clear_views_mode
  {
    CLEAR_VIEWS_NORMAL,
    CLEAR_VIEWS_ARCHIVE,
    CLEAR_VIEWS_ALL
  };

  // Any byteshift, in a lookup.
  static const unsigned int any_byteshift = -1U;

  File_read(const File_read&) = delete;
  File_read& operator=(const File_read&) = delete;

  void
  reopen_descriptor();

  // True when SIZE bytes at START lie inside the file.
  bool
  is_inside(off_t start, off_t size) const;

  View*
  find_view(off_t start, section_size_type size, unsigned int byteshift,
	    View** vshifted) const;

  View*
  make_view(off_t start, section_size_type size, unsigned int byteshift,
	    bool cache);

  void
  add_view(View* v);

  View*
  find_or_make_view(off_t offset, off_t start, section_size_type size,
		    bool aligned, bool cache);

  void
  do_read(off_t start, section_size_type size, void* p);

  void
  do_readv(off_t base, const Read_multiple& rm, size_t start, size_t count);

  void
  clear_views(Clear_views_mode mode);

  static off_t
  page_offset(off_t start)
  { return start & ~static_cast<off_t>(page_size - 1); }

  static section_size_type
  pages(section_size_type size)
  { return (size + page_size - 1) & ~(page_size - 1); }

  typedef std::pair<off_t, unsigned int> View_key;
  typedef std::map<View_key, View*> Views;
  typedef std::unordered_map<off_t, off_t> Member_sizes;
  typedef std::list<View*> Saved_views;

  std::string name_;
  int descriptor_;
  bool is_descriptor_opened_;
  int object_count_;
  off_t size_;
  Task_token token_;
  Views views_;
  Saved_views saved_views_;
  section_size_type mapped_bytes_;
  bool released_;
  View* whole_file_view_;
  // Sizes of the archive members read from this file, by their offset.
  Member_sizes member_sizes_;
  // The member offset last found in member_sizes_, or -1.
  off_t member_offset_seen_;

  static unsigned long long total_mapped_bytes;
  static unsigned long long current_mapped_bytes;
  static unsigned long long maximum_mapped_bytes;
};

// A view that stays valid until it is destroyed, which must happen while
// its file is locked.

class File_view
{
 public:
  ~File_view();

  const unsigned char*
  data() const
  { return this->data_; }

  // Another hold on the same bytes; the file must be locked.
  File_view*
  duplicate() const
  {
    this->view_->lock();
    return new File_view(this->file_, this->view_, this->data_);
  }

 private:
  friend class File_read;

  File_view(File_read& file, File_read::View* view, const unsigned char* data)
    : file_(file), view_(view), data_(data)
  { }

  File_view(const File_view&) = delete;
  File_view& operator=(const File_view&) = delete;

  File_read& file_;
  File_read::View* view_;
  const unsigned char* data_;
};

// One input of the link: its argument, the name it was found under, and
// the open file.

class Input_file
{
 public:
  enum Format
  {
    FORMAT_NONE,
    FORMAT_ELF,
    FORMAT_BINARY
  };

  Input_file(const Input_file_argument* input_argument)
    : input_argument_(input_argument), owns_argument_(false), found_name_(),
      file_(), is_in_sysroot_(false), format_(FORMAT_NONE)
  { }

  // An input of its own argument for NAME; the caller opens file().
  Input_file(const char* name);

  ~Input_file();

  // Finds and opens the file for TASK; *PINDEX is the search position,
  // read and updated.
  bool
  open(const Dirsearch&, const Task*, int* pindex);

  const Input_file_argument*
  input_file_argument() const
  { return this->input_argument_; }

  const char*
  name() const;

  const Position_dependent_options&
  options() const;

  const std::string&
  filename() const
  { return this->file_.filename(); }

  const std::string&
  found_name() const
  { return this->found_name_; }

  bool
  is_in_sysroot() const
  { return this->is_in_sysroot_; }

  Format
  format() const
  { return this->format_; }

  File_read&
  file()
  { return this->file_; }

  // Whether the name is looked up along a search path.
  bool
  will_search_for() const;

  bool
  just_symbols() const;

  bool
  is_in_system_directory() const;

  // The search alone: the path in *PNAME, the name matched in
  // *FOUND_NAME.
  static bool
  find_file(const Dirsearch& dirpath, int* pindex,
	    const Input_file_argument* input_argument, bool* is_in_sysroot,
	    std::string* found_name, std::string* pname);

  // One probe of the argument's extra search directory for FILENAME.
  static bool
  try_extra_search_path(int* pindex,
			const Input_file_argument* input_argument,
			const std::string& filename, std::string* found_name,
			std::string* pname);

 private:
  Input_file(const Input_file&) = delete;
  Input_file& operator=(const Input_file&) = delete;

  bool
  open_binary(const Task* task, const std::string& name);

  const Input_file_argument* input_argument_;
  bool owns_argument_;
  std::string found_name_;
  File_read file_;
  bool is_in_sysroot_;
  Format format_;
};

} // End namespace varn.

#endif // !defined(VARN_FILEREAD_H)
