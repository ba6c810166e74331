// fileread.cc -- reading input files through cached views.

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "fileread.h"
#include "descriptors.h"
#include "errors.h"
#include "options.h"
#include "parameters.h"
#include "target.h"
#include "binary.h"
#include "dirsearch.h"

namespace varn
{

// Finds and opens the input files and serves their bytes through cached views. Input_file::open
// turns an argument into a path and opens its File_read, either on a descriptor or on an image in
// memory. A request for bytes is checked against the file size, looked up in views_ by page and
// byteshift, and mapped or read when no view covers it. A file is used between lock() and
// unlock(); releasing it may drop views and gives back the descriptor, which is reopened on the
// next need. A pointer that must outlive that needs a lasting view.
bool
get_mtime(const char* filename, Timespec* mtime)
{
  struct stat file_stat;
  if (::stat(filename, &file_stat) < 0)
    return false;
  mtime->seconds = file_stat.st_mtim.tv_sec;
  mtime->nanoseconds = static_cast<int32_t>(file_stat.st_mtim.tv_nsec);
  return true;
}

namespace
{

// The lock of the mapping statistics, made once the options are known.
Lock* file_counts_lock = NULL;
// The lock pointer stays null until initialize() succeeds, which is why the statistics code takes
// it through Hold_optional_lock.
Initialize_lock file_counts_initialize_lock(&file_counts_lock);

// Statistics are kept while the options are unknown or --stats is on.
bool
keep_stats()
{ return !parameters->options_valid() || parameters->options().stats(); }

// A failed allocation comes back as null and ends the process through varn_nomem, so callers need
// no check. They hand the array to a DATA_ALLOCATED_ARRAY view, whose destructor frees it with
// delete[].
unsigned char*
allocate_bytes(size_t size)
{
  unsigned char* p = new (std::nothrow) unsigned char[size];
  if (p == NULL)
    varn_nomem();
  return p;
}

} // End anonymous namespace.

// Totals over all files. release() raises the three of them, and destroying a mapped view lowers
// the current one.
unsigned long long File_read::total_mapped_bytes;
unsigned long long File_read::current_mapped_bytes;
unsigned long long File_read::maximum_mapped_bytes;

// File_read::View.

File_read::View::~View()
{
  // A locked view still has a File_view pointing into it, whose pointer would dangle.
  varn_assert(!this->is_locked());
  switch (this->data_ownership_)
    {
    case DATA_ALLOCATED_ARRAY:
      delete[] this->data_;
      break;
    case DATA_MMAPPED:
      // A mapped view has byteshift 0, so data_ is the very address mmap returned and size_ the
      // length it was given.
      if (::munmap(const_cast<unsigned char*>(this->data_), this->size_) != 0)
	varn_warning(_("munmap failed: %s"), strerror(errno));
      if (keep_stats())
	{
	  file_counts_initialize_lock.initialize();
	  Hold_optional_lock hl(file_counts_lock);
	  current_mapped_bytes -= this->size_;
	}
      break;
    case DATA_NOT_OWNED:
      break;
    }
}

void
File_read::View::unlock()
{
  varn_assert(this->lock_count_ > 0);
  --this->lock_count_;
}

// File_read.

File_read::File_read()
  : name_(), descriptor_(-1), is_descriptor_opened_(false), object_count_(0),
    size_(0), token_(false), views_(), saved_views_(), mapped_bytes_(0),
    released_(true), whole_file_view_(NULL),
    member_offset_seen_(-1)
{
}

// No task may hold the file any more. CLEAR_VIEWS_ALL also asserts that no replaced view is still
// locked, so the lasting views must be gone first.
File_read::~File_read()
{
  varn_assert(this->token_.is_writable());
  if (this->is_descriptor_opened_)
    {
      release_descriptor(this->descriptor_, true);
      this->descriptor_ = -1;
      this->is_descriptor_opened_ = false;
    }
  this->name_.clear();
  this->clear_views(CLEAR_VIEWS_ALL);
  // What stays are views of contents the file does not own.
  for (Views::iterator p = this->views_.begin(); p != this->views_.end(); ++p)
    delete p->second;
}

// A File_read is opened once: the name must still be empty. On success the file is left locked by
// TASK. On failure no writer is added, and the caller reads errno, so nothing that could change it
// belongs between the failed open and the return.
bool
File_read::open(const Task* task, const std::string& name)
{
  varn_assert(this->token_.is_writable()
	      && this->descriptor_ < 0
	      && !this->is_descriptor_opened_
	      && this->name_.empty());
  this->name_ = name;

  this->descriptor_ = open_descriptor(-1, this->name_.c_str(), O_RDONLY);
  if (this->descriptor_ < 0)
    return false;
  this->is_descriptor_opened_ = true;

  struct stat s;
  if (::fstat(this->descriptor_, &s) < 0)
    {
      // Size 0: every later view request fails cleanly.
      varn_error(_("%s: fstat failed: %s"), this->name_.c_str(),
		 strerror(errno));
      this->size_ = 0;
    }
  else
    this->size_ = s.st_size;

  if (is_debugging_enabled(DEBUG_FILES))
    parameters->errors()->debug(_("Attempt to open %s succeeded"),
				this->name_.c_str());

  this->token_.add_writer(task);
  return true;
}

// Serves the file from CONTENTS, entered as a whole-file view that is not owned: the caller must
// keep the bytes alive as long as this object. do_read copies from that view before it would turn
// to a descriptor.
bool
File_read::open(const Task* task, const std::string& name,
		const unsigned char* contents, off_t size)
{
  varn_assert(this->token_.is_writable()
	      && this->descriptor_ < 0
	      && !this->is_descriptor_opened_
	      && this->name_.empty());
  this->name_ = name;
  this->whole_file_view_ = new View(0, size, contents, 0, false,
				    DATA_NOT_OWNED);
  this->add_view(this->whole_file_view_);
  this->size_ = size;
  this->token_.add_writer(task);
  return true;
}

// release() gives the descriptor back, so this has to run before any direct use of descriptor_; it
// does nothing while the descriptor is open.
void
File_read::reopen_descriptor()
{
  if (!this->is_descriptor_opened_)
    {
      this->descriptor_ = open_descriptor(this->descriptor_,
					  this->name_.c_str(), O_RDONLY);
      if (this->descriptor_ < 0)
	varn_fatal(_("could not reopen file %s"), this->name_.c_str());
      this->is_descriptor_opened_ = true;
    }
}

void
File_read::lock(const Task* task)
{
  varn_assert(this->released_);
  this->token_.add_writer(task);
  this->released_ = false;
}

void
File_read::unlock(const Task* task)
{
  // Must come before the writer is removed: release() asserts that the file is locked, and after
  // open() released_ is still true, so only the writer in the token shows the lock.
  this->release();
  this->token_.remove_writer(task);
}

bool
File_read::is_locked() const
{
  if (!this->token_.is_writable())
    return true;
  // A lock taken without a task leaves the token writable.
  return !this->released_;
}

void
File_read::release()
{
  varn_assert(this->is_locked());

  if (keep_stats())
    {
      file_counts_initialize_lock.initialize();
      Hold_optional_lock hl(file_counts_lock);
      // The new bytes are added before clear_views runs below. Unmapping subtracts a view's size
      // from the unsigned current count, which would wrap around if that size had not been added
      // yet.
      total_mapped_bytes += this->mapped_bytes_;
      current_mapped_bytes += this->mapped_bytes_;
      if (current_mapped_bytes > maximum_mapped_bytes)
	maximum_mapped_bytes = current_mapped_bytes;
    }
  // Back to zero, so that the next release adds only what is mapped from now on.
  this->mapped_bytes_ = 0;

  // Archive members share the file: its owner clears the views.
  if (this->object_count_ <= 1)
    {
      this->clear_views(CLEAR_VIEWS_NORMAL);
      if (this->is_descriptor_opened_)
	{
	  // Mapped views that were kept stay usable, since a mapping does not need its descriptor to
	  // remain open.
	  release_descriptor(this->descriptor_, false);
	  this->is_descriptor_opened_ = false;
	}
    }

  this->released_ = true;
}

// Compares SIZE with what is left after START instead of adding the two, so huge values cannot
// overflow. In a file of 100 bytes, start 90 allows a size of 10 but not 11, and start 100 allows
// only size 0.
bool
File_read::is_inside(off_t start, off_t size) const
{
  return (start >= 0 && size >= 0 && start <= this->size_
	  && size <= this->size_ - start);
}

// Returns a cached view that covers the range with the wanted byteshift, or null. If only views
// with another byteshift cover it, the first of them goes to *VSHIFTED, so that the caller can
// copy it instead of reading the file again.
File_read::View*
File_read::find_view(off_t start, section_size_type size,
		     unsigned int byteshift, View** vshifted) const
{
  varn_assert(this->is_inside(start, size));

  if (vshifted != NULL)
    *vshifted = NULL;

  // The range is known to lie inside the file, so the whole-file view covers it without a further
  // check. It has byteshift 0 and so cannot serve a request for another shift.
  if (this->whole_file_view_ != NULL
      && (byteshift == any_byteshift || byteshift == 0))
    return this->whole_file_view_;

  // Only views that begin on the page of START are considered; a longer view from an earlier page
  // is not found. Byteshift 0 is the lowest key of a page, so the loop sees all its views.
  off_t page = page_offset(start);
  for (Views::const_iterator p = this->views_.lower_bound(View_key(page, 0));
       p != this->views_.end() && p->first.first == page;
       ++p)
    {
      View* v = p->second;
      // A view that begins on the right page can still end too early for the request.
      if (v->start() + static_cast<off_t>(v->size())
	  < start + static_cast<off_t>(size))
	continue;
      if (byteshift == any_byteshift || v->byteshift() == byteshift)
	{
	  v->set_accessed();
	  return v;
	}
      if (vshifted != NULL && *vshifted == NULL)
	*vshifted = v;
    }
  return NULL;
}

File_read::View*
File_read::make_view(off_t start, section_size_type size,
		     unsigned int byteshift, bool cache)
{
  varn_assert(size > 0 && this->is_inside(start, size));

  // Widens the range to whole pages and cuts it at the end of the file, as do_read treats reading
  // past the end as fatal. With pages of 4096 bytes, 100 bytes at 5000 in a file of 6000 give poff
  // 4096 and a psize of 4096, cut to 1904.
  off_t poff = page_offset(start);
  section_size_type psize = pages(size + (start - poff));
  if (poff + static_cast<off_t>(psize) >= this->size_)
    psize = this->size_ - poff;

  View* v;
  // A mapping begins on a page boundary and cannot be shifted, so a shifted view is a copy with
  // BYTESHIFT zero bytes in front of the first file byte.
  if (byteshift != 0)
    {
      unsigned char* p = allocate_bytes(psize + byteshift);
      memset(p, 0, byteshift);
      this->do_read(poff, psize, p + byteshift);
      v = new View(poff, psize, p, byteshift, cache, DATA_ALLOCATED_ARRAY);
    }
  else
    {
      this->reopen_descriptor();
      void* p = ::mmap(NULL, psize, PROT_READ, MAP_PRIVATE,
		       this->descriptor_, poff);
      if (p != MAP_FAILED)
	{
	  // Only real mappings are counted. When mmap fails, the same range is read into an array
	  // instead, which the statistics leave out.
	  this->mapped_bytes_ += psize;
	  v = new View(poff, psize, static_cast<const unsigned char*>(p), 0,
		       cache, DATA_MMAPPED);
	}
      else
	{
	  unsigned char* pbytes = allocate_bytes(psize);
	  this->do_read(poff, psize, pbytes);
	  v = new View(poff, psize, pbytes, 0, cache, DATA_ALLOCATED_ARRAY);
	}
    }

  this->add_view(v);
  return v;
}

// Enters V in the cache; a smaller view with the same key moves to the
// saved list, since it may still be in use.

void
File_read::add_view(View* v)
{
  std::pair<Views::iterator, bool> ins =
    this->views_.insert(Views::value_type(View_key(v->start(),
						   v->byteshift()),
					  v));
  if (ins.second)
    return;

  View* vold = ins.first->second;
  // Had the old view been large enough, find_view would have returned it, so a second view with
  // the same key is always larger.
  varn_assert(vold->size() < v->size());
  // The cache mark moves to the view that stays in the table, so the larger one inherits the wish
  // to be kept.
  if (vold->should_cache())
    {
      v->set_cache();
      vold->clear_cache();
    }
  this->saved_views_.push_back(vold);
  ins.first->second = v;
}

// OFFSET is where the contents begin in the file, nonzero for an archive member, and START counts
// from there. A range outside the file ends the link; otherwise a covering view is returned, from
// the cache if possible.
File_read::View*
File_read::find_or_make_view(off_t offset, off_t start,
			     section_size_type size, bool aligned, bool cache)
{
  off_t ssize = static_cast<off_t>(size);
  // The size is compared with LLONG_MAX first, since a larger one would turn negative as an off_t.
  // START and OFFSET are each checked against the file size before their sum is.
  if (size > static_cast<section_size_type>(LLONG_MAX)
      || !this->is_inside(start, ssize)
      || offset < 0
      || offset > this->size_
      || !this->is_inside(offset + start, ssize))
    varn_fatal(_("%s: attempt to map %lld bytes at offset %lld exceeds "
		 "size of file; the file may be corrupt"),
	       this->name_.c_str(), static_cast<long long>(size),
	       static_cast<long long>(start));

  unsigned int byteshift = 0;
  if (offset != 0)
    {
      unsigned int target_size = (!parameters->target_valid()
				  ? 64
				  : parameters->target().get_size());
      unsigned int w = target_size / 8;
      // Finds the padding that puts the first byte of the contents on a word boundary. For a
      // 64-bit target and offset 68, 68 & 7 is 4 and the byteshift becomes 8 - 4 = 4, as 68 + 4 is
      // a multiple of 8. For a 32-bit target 68 is already aligned and the byteshift stays 0.
      // Without a target, 64 bits are assumed, the stricter case.
      byteshift = offset & (w - 1);
      if (byteshift != 0)
	byteshift = w - byteshift;
    }

  // An empty file is left out because make_view requires a size above zero.
  if (this->whole_file_view_ == NULL
      && this->size_ > 0
      && parameters->options_valid()
      && parameters->options().map_whole_files())
    {
      // A pinned view of the whole file may have outlived the last one.
      View* v = this->find_view(0, this->size_, 0, NULL);
      this->whole_file_view_ = (v != NULL
				? v
				: this->make_view(0, this->size_, 0, cache));
    }

  // Archive members are read in place: every reader of their contents
  // copes with unaligned data.
  if (aligned && byteshift != 0)
    {
      // The views of one member are taken one after the other.
      if (offset == this->member_offset_seen_)
	aligned = false;
      else if (this->member_sizes_.find(offset) != this->member_sizes_.end())
	{
	  this->member_offset_seen_ = offset;
	  aligned = false;
	}
    }

  off_t poff = offset + start;
  View* vshifted;
  // A request that need not be aligned takes any byteshift, so vshifted can come back set only for
  // an aligned one.
  View* v = this->find_view(poff, size,
			    aligned ? byteshift : any_byteshift, &vshifted);
  if (v != NULL)
    {
      // The mark is only ever added here: a later request without CACHE does not take it away from
      // a view that another caller wanted kept.
      if (cache)
	v->set_cache();
      return v;
    }

  if (vshifted == NULL)
    return this->make_view(poff, size, aligned ? byteshift : 0, cache);

  // A view of the right bytes with another byteshift: copy it.
  unsigned char* pbytes = allocate_bytes(vshifted->size() + byteshift);
  // Replaces the padding: the old view's own shift is skipped and the new one put in front. Going
  // from shift 0 to shift 4, file byte 0 of the view moves from index 0 to index 4.
  memset(pbytes, 0, byteshift);
  memcpy(pbytes + byteshift, vshifted->data() + vshifted->byteshift(),
	 vshifted->size());
  v = new View(vshifted->start(), vshifted->size(), pbytes, byteshift, cache,
	       DATA_ALLOCATED_ARRAY);
  this->add_view(v);
  return v;
}

// The pointer is good only until the view is dropped, which release() may do; get_lasting_view is
// for longer use.
const unsigned char*
File_read::get_view(off_t offset, off_t start, section_size_type size,
		    bool aligned, bool cache)
{
  View* v = this->find_or_make_view(offset, start, size, aligned, cache);
  // Turns a file position into an index in the view. For offset 68 and start 10, a view that
  // starts at 0 with byteshift 4 gives index 78 - 0 + 4 = 82.
  return v->data() + (offset + start - v->start() + v->byteshift());
}

File_view*
File_read::get_lasting_view(off_t offset, off_t start,
			    section_size_type size, bool aligned, bool cache)
{
  View* v = this->find_or_make_view(offset, start, size, aligned, cache);
  // A locked view survives clear_views in every mode. The File_view returned takes over this lock
  // and drops it in its destructor, so the caller must delete it before the file goes away.
  v->lock();
  return new File_view(*this, v,
		       (v->data()
			+ (offset + start - v->start() + v->byteshift())));
}

void
File_read::read(off_t start, section_size_type size, void* p)
{
  // A range an input names without a check of its own ends the link
  // rather than reading outside the file.
  if (!this->is_inside(start, static_cast<off_t>(size)))
    varn_fatal(_("%s: file too short: read only %lld of %lld bytes at %lld"),
	       this->name_.c_str(),
	       static_cast<long long>(start >= 0 && start < this->size_
				      ? this->size_ - start
				      : 0),
	       static_cast<long long>(size), static_cast<long long>(start));
  // An empty read inside the file succeeds without looking for a view or needing the descriptor.
  if (size == 0)
    return;

  View* pv = this->find_view(start, size, any_byteshift, NULL);
  if (pv != NULL)
    {
      memcpy(p, pv->data() + (start - pv->start() + pv->byteshift()), size);
      return;
    }
  this->do_read(start, size, p);
}

// Reads without consulting views_, so make_view can fill a new view with it. It delivers all SIZE
// bytes or ends the link.
void
File_read::do_read(off_t start, section_size_type size, void* p)
{
  if (this->whole_file_view_ != NULL)
    {
      if (this->is_inside(start, static_cast<off_t>(size)))
	{
	  // No byteshift is added, because the whole-file view starts at 0 and is created with
	  // byteshift 0 wherever it is set.
	  memcpy(p, this->whole_file_view_->data() + start, size);
	  return;
	}
      long long got = (start >= 0 && start < this->size_
		       ? this->size_ - start
		       : 0);
      varn_fatal(_("%s: file too short: read only %lld of %lld bytes at %lld"),
		 this->name_.c_str(), got, static_cast<long long>(size),
		 static_cast<long long>(start));
    }

  this->reopen_descriptor();
  section_size_type bytes = 0;
  while (bytes < size)
    {
      // pread may return fewer bytes than asked for, so the loop goes on behind those already
      // read. An interrupted call is repeated, and 0 bytes mean that the file ended early.
      ssize_t got = ::pread(this->descriptor_,
			    static_cast<unsigned char*>(p) + bytes,
			    size - bytes, start + bytes);
      if (got < 0)
	{
	  if (errno == EINTR)
	    continue;
	  varn_fatal(_("%s: pread failed: %s"), this->name_.c_str(),
		     strerror(errno));
	}
      if (got == 0)
	varn_fatal(_("%s: file too short: read only %lld of %lld bytes "
		     "at %lld"),
		   this->name_.c_str(), static_cast<long long>(bytes),
		   static_cast<long long>(size),
		   static_cast<long long>(start));
      bytes += got;
    }
}

// Reads the entries of RM, which must be sorted by file offset and must not overlap. Entries that
// lie close together are gathered into one group and read with a single call; a lone entry goes
// through read().
void
File_read::read_multiple(off_t base, const Read_multiple& rm)
{
  size_t count = rm.size();
  size_t i = 0;
  while (i < count)
    {
      off_t i_off = rm[i].file_offset;
      off_t end = i_off + static_cast<off_t>(rm[i].size);
      size_t j;
      for (j = i + 1; j < count; ++j)
	{
	  if (j - i >= max_readv_entries)
	    break;
	  const Read_multiple_entry& j_entry(rm[j]);
	  varn_assert(j_entry.file_offset >= end);
	  off_t j_end = j_entry.file_offset + static_cast<off_t>(j_entry.size);
	  // Measures the gap and the next entry together, so a gap inside a group is below page_size
	  // and fits the discard buffer of do_readv. With pages of 4096 bytes, 100 bytes at 0 and 50
	  // at 200 join, as 250 - 100 is 150; an entry of 10 bytes at 9000 starts a new group, as 9010
	  // - 250 is 8760.
	  if (j_end - end >= static_cast<off_t>(page_size))
	    break;
	  end = j_end;
	}

      if (j == i + 1)
	this->read(base + i_off, rm[i].size, rm[i].buffer);
      else
	{
	  if (!this->is_inside(base + i_off, end - i_off))
	    varn_fatal(_("%s: file too short: read only %lld of %lld bytes "
			 "at %lld"),
		       this->name_.c_str(),
		       static_cast<long long>(base + i_off < this->size_
					      ? this->size_ - (base + i_off)
					      : 0),
		       static_cast<long long>(end - i_off),
		       static_cast<long long>(base + i_off));
	  // A cached view must cover the whole span from the first entry to the last, gaps included;
	  // then each entry is copied out of it and the file is not read.
	  View* view = this->find_view(base + i_off, end - i_off,
				       any_byteshift, NULL);
	  if (view == NULL)
	    this->do_readv(base, rm, i, j - i);
	  else
	    {
	      for (size_t k = i; k < j; ++k)
		memcpy(rm[k].buffer,
		       (view->data()
			+ (base + rm[k].file_offset - view->start()
			   + view->byteshift())),
		       rm[k].size);
	    }
	}

      i = j;
    }
}

// Fills COUNT buffers from entry START on with one readv, which reads a contiguous range: the
// bytes between two entries go to a discard buffer that all gaps share, since nobody looks at it.
void
File_read::do_readv(off_t base, const Read_multiple& rm, size_t start,
		    size_t count)
{
  unsigned char discard[page_size];
  iovec iov[max_readv_entries * 2];
  size_t iov_index = 0;

  off_t first_offset = rm[start].file_offset;
  off_t last_offset = first_offset;
  ssize_t want = 0;
  for (size_t i = 0; i < count; ++i)
    {
      const Read_multiple_entry& e(rm[start + i]);

      if (e.file_offset > last_offset)
	{
	  size_t skip = e.file_offset - last_offset;
	  varn_assert(skip <= sizeof discard);
	  iov[iov_index].iov_base = discard;
	  iov[iov_index].iov_len = skip;
	  ++iov_index;
	  want += skip;
	}

      iov[iov_index].iov_base = e.buffer;
      iov[iov_index].iov_len = e.size;
      ++iov_index;
      want += e.size;

      last_offset = e.file_offset + e.size;
    }

  // Each entry takes one slot and each gap one more, but nothing precedes the first entry, so
  // three entries need at most five slots and the array is never quite full.
  varn_assert(iov_index < sizeof iov / sizeof iov[0]);

  this->reopen_descriptor();
  // readv starts at the descriptor's file position, unlike pread, so the position must be set
  // first.
  if (::lseek(this->descriptor_, base + first_offset, SEEK_SET) < 0)
    varn_fatal(_("%s: lseek failed: %s"), this->name_.c_str(),
	       strerror(errno));

  ssize_t got = ::readv(this->descriptor_, iov, iov_index);
  if (got < 0)
    varn_fatal(_("%s: readv failed: %s"), this->name_.c_str(),
	       strerror(errno));
  if (got != want)
    varn_fatal(_("%s: file too short: read only %zd of %zd bytes at %lld"),
	       this->name_.c_str(), got, want,
	       static_cast<long long>(base + first_offset));
}

// Decides by the first rule that fits. Locked and permanent views stay in every mode, and
// CLEAR_VIEWS_ALL drops the rest. With keep_files_mapped, views marked for caching and the
// whole-file view stay. In a file shared by several objects, a view accessed since the last
// clearing stays, except in CLEAR_VIEWS_ARCHIVE mode. Whatever is left is deleted.
void
File_read::clear_views(Clear_views_mode mode)
{
  bool keep_files_mapped = (parameters->options_valid()
			    && parameters->options().keep_files_mapped());
  Views::iterator p = this->views_.begin();
  while (p != this->views_.end())
    {
      View* v = p->second;
      bool should_delete;
      if (v->is_locked() || v->is_permanent_view())
	should_delete = false;
      else if (mode == CLEAR_VIEWS_ALL)
	should_delete = true;
      else if ((v->should_cache() || v == this->whole_file_view_)
	       && keep_files_mapped)
	should_delete = false;
      else if (this->object_count_ > 1
	       && v->accessed()
	       && mode != CLEAR_VIEWS_ARCHIVE)
	should_delete = false;
      else
	should_delete = true;

      if (should_delete)
	{
	  // find_view and do_read use this pointer without looking in views_, so it must not outlive
	  // the view.
	  if (v == this->whole_file_view_)
	    this->whole_file_view_ = NULL;
	  delete v;
	  p = this->views_.erase(p);
	}
      else
	{
	  // A view kept for having been accessed gets one more round: unless find_view marks it again,
	  // the next clearing can drop it.
	  v->clear_accessed();
	  ++p;
	}
    }

  Saved_views::iterator q = this->saved_views_.begin();
  while (q != this->saved_views_.end())
    {
      // Replaced views can no longer be found by a lookup, so only a lock is a reason to keep
      // them.
      if (!(*q)->is_locked())
	{
	  delete *q;
	  q = this->saved_views_.erase(q);
	}
      else
	{
	  varn_assert(mode != CLEAR_VIEWS_ALL);
	  ++q;
	}
    }
}

// Takes back the wish to be kept, so that a later clear_views can drop these views even with
// keep_files_mapped. A file shared by several objects is left alone, as the marks may belong to
// another member.
void
File_read::clear_view_cache_marks()
{
  if (this->object_count_ > 1)
    return;
  for (Views::iterator p = this->views_.begin(); p != this->views_.end(); ++p)
    p->second->clear_cache();
  for (Saved_views::iterator p = this->saved_views_.begin();
       p != this->saved_views_.end();
       ++p)
    (*p)->clear_cache();
}

// Asks the open descriptor and not the path, so the time belongs to the file that is being read. A
// failure ends the link.
Timespec
File_read::get_mtime()
{
  this->reopen_descriptor();
  struct stat file_stat;
  if (::fstat(this->descriptor_, &file_stat) < 0)
    varn_fatal(_("%s: stat failed: %s"), this->name_.c_str(),
	       strerror(errno));
  return Timespec(file_stat.st_mtim.tv_sec,
		  static_cast<int32_t>(file_stat.st_mtim.tv_nsec));
}

// The figures are gathered in release(), so mappings of a file that has not been released since
// are missing from them.
void
File_read::print_stats()
{
  fprintf(stderr, _("%s: total bytes mapped for read: %llu\n"),
	  program_name, total_mapped_bytes);
  fprintf(stderr, _("%s: maximum bytes mapped for read at one time: %llu\n"),
	  program_name, maximum_mapped_bytes);
}

// File_view.

File_view::~File_view()
{
  // The file must be locked while the view's lock count changes. The view itself is not deleted
  // here; a later clear_views does that.
  varn_assert(this->file_.is_locked());
  this->view_->unlock();
}

// Input_file.

Input_file::Input_file(const char* name)
  : input_argument_(NULL), owns_argument_(true), found_name_(), file_(),
    is_in_sysroot_(false), format_(FORMAT_NONE)
{
  // This argument is made here and not passed in, so owns_argument_ is set and the destructor
  // deletes it.
  this->input_argument_ =
    new Input_file_argument(name, INPUT_FILE_TYPE_FILE, "", false,
			    Position_dependent_options());
}

Input_file::~Input_file()
{
  if (this->owns_argument_)
    delete this->input_argument_;
}

const char*
Input_file::name() const
{
  return this->input_argument_->name();
}

const Position_dependent_options&
Input_file::options() const
{
  return this->input_argument_->options();
}

// Has to agree with the first test in find_file, which takes exactly the names rejected here as
// they stand. An absolute path is never searched for, even as a library.
bool
Input_file::will_search_for() const
{
  return (this->input_argument_->name()[0] != '/'
	  && (this->input_argument_->is_lib()
	      || this->input_argument_->is_searched_file()
	      || this->input_argument_->extra_search_path() != NULL));
}

bool
Input_file::just_symbols() const
{
  return this->input_argument_->just_symbols();
}

// find_file fills in is_in_sysroot_ during open(), so the answer is meaningful only after that.
bool
Input_file::is_in_system_directory() const
{
  if (this->is_in_sysroot_)
    return true;
  return parameters->options().is_in_system_directory(this->filename());
}

// Looks for FILENAME in the argument's own extra directory. On success *FOUND_NAME gets the bare
// name and *PNAME the full path: "dir" and "a.o" give "a.o" and "dir/a.o".
bool
Input_file::try_extra_search_path(int* pindex,
				  const Input_file_argument* input_argument,
				  const std::string& filename,
				  std::string* found_name, std::string* pname)
{
  if (input_argument->extra_search_path() == NULL)
    return false;

  std::string name = input_argument->extra_search_path();
  if (name.empty() || name[name.size() - 1] != '/')
    name += '/';
  name += filename;

  struct stat st;
  // A search resumed at a position above 0 has this directory behind it already, so it is not
  // tried again.
  if (*pindex > 0 || ::stat(name.c_str(), &st) < 0)
    return false;

  *found_name = filename;
  *pname = name;
  return true;
}

// Works out the path to open and returns false, with an error reported, when a search finds
// nothing. Absolute names, and plain ones with nothing to search, are passed on without testing
// that the file exists; opening them shows that.
bool
Input_file::find_file(const Dirsearch& dirpath, int* pindex,
		      const Input_file_argument* input_argument,
		      bool* is_in_sysroot, std::string* found_name,
		      std::string* pname)
{
  std::string name;
  if (input_argument->name()[0] == '/'
      || (!input_argument->is_lib()
	  && !input_argument->is_searched_file()
	  && input_argument->extra_search_path() == NULL))
    {
      name = input_argument->name();
      *found_name = name;
      *pname = name;
      return true;
    }

  if (input_argument->is_lib() || input_argument->is_searched_file())
    {
      std::vector<std::string> names;
      if (input_argument->is_lib())
	{
	  std::string prefix = "lib";
	  prefix += input_argument->name();
	  // The order of the names is the order of preference: for "foo", libfoo.so comes before
	  // libfoo.a, and a static link or one without Bdynamic at this argument considers only
	  // libfoo.a.
	  if (parameters->options().is_static()
	      || !input_argument->options().Bdynamic())
	    names.push_back(prefix + ".a");
	  else
	    {
	      names.push_back(prefix + ".so");
	      names.push_back(prefix + ".a");
	    }
	}
      else
	names.push_back(input_argument->name());

      for (const std::string& n : names)
	if (try_extra_search_path(pindex, input_argument, n, found_name,
				  pname))
	  return true;

      name = dirpath.find(names, is_in_sysroot, pindex, found_name);
      if (name.empty())
	{
	  varn_error(_("cannot find %s%s"),
		     input_argument->is_lib() ? "-l" : "",
		     input_argument->name());
	  return false;
	}
      *pname = name;
      return true;
    }

  // A relative file with an extra search directory, which counts as
  // position 0 of the search.
  if (try_extra_search_path(pindex, input_argument, input_argument->name(),
			    found_name, pname))
    return true;

  std::vector<std::string> names;
  names.push_back(input_argument->name());
  // Positions are shifted by one against DIRPATH, because 0 stands for the extra directory: a
  // *PINDEX of 3 resumes at index 2, and the index that find leaves is stored plus one. Any new
  // exit must keep this shift in mind.
  int index = *pindex > 0 ? *pindex - 1 : 0;
  name = dirpath.find(names, is_in_sysroot, &index, found_name);
  if (name.empty())
    {
      varn_error(_("cannot find %s"), input_argument->name());
      *pindex = index;
      return false;
    }
  *pname = name;
  *pindex = index + 1;
  return true;
}

bool
Input_file::open(const Dirsearch& dirpath, const Task* task, int* pindex)
{
  std::string name;
  // Also records the name found and whether it lies in the sysroot, which filename-based questions
  // rely on later.
  if (!find_file(dirpath, pindex, this->input_argument_,
		 &this->is_in_sysroot_, &this->found_name_, &name))
    return false;

  bool ok;
  General_options::Object_format format =
    this->input_argument_->options().format_enum();
  if (format == General_options::OBJECT_FORMAT_ELF)
    {
      ok = this->file_.open(task, name);
      this->format_ = FORMAT_ELF;
    }
  else if (format == General_options::OBJECT_FORMAT_BINARY)
    {
      ok = this->open_binary(task, name);
      this->format_ = FORMAT_BINARY;
    }
  else
    varn_unreachable();

  if (!ok)
    {
      // errno is read right after the failed open, and format_ goes back to FORMAT_NONE since the
      // branches above set it before the result was known.
      varn_error(_("cannot open %s: %s"), name.c_str(), strerror(errno));
      this->format_ = FORMAT_NONE;
      return false;
    }
  return true;
}

bool
Input_file::open_binary(const Task* task, const std::string& name)
{
  // The raw bytes are wrapped in an object for the target's machine, word size and byte order, so
  // a target has to be settled before parameters->target() is asked for.
  parameters_force_valid_target();
  const Target& target = parameters->target();
  Binary_to_elf binary_to_elf(target.machine_code(), target.get_size(),
			      target.is_big_endian(), name);
  // The converted image is then opened as contents in memory, so later reads see the generated
  // object and not the raw file.
  if (!binary_to_elf.convert(task))
    return false;
  // The image lives as long as the link.
  return this->file_.open(task, name, binary_to_elf.converted_data_leak(),
			  binary_to_elf.converted_size());
}

} // End namespace varn.
