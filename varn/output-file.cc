// output-file.cc -- the free list of file space and the output file.

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "output.h"
#include "output-file.h"

#include "errors.h"
#include "options.h"
#include "parameters.h"

namespace varn
{

// ---- Free_list.

unsigned int Free_list::num_lists = 0;
unsigned int Free_list::num_nodes = 0;
unsigned int Free_list::num_removes = 0;
unsigned int Free_list::num_remove_visits = 0;
unsigned int Free_list::num_allocates = 0;
unsigned int Free_list::num_allocate_visits = 0;

void
Free_list::init(off_t len, bool extend)
{
  this->list_.push_front(Free_list_node(0, len));
  this->last_remove_ = this->list_.begin();
  this->extend_ = extend;
  this->length_ = len;
  ++Free_list::num_lists;
  ++Free_list::num_nodes;
}

Free_list::Iterator
Free_list::take(Iterator p, off_t start, off_t end, off_t fuzz)
{
  if (p->start_ + fuzz >= start && p->end_ <= end + fuzz)
    {
      // Nothing worth keeping is left.
      if (p == this->last_remove_)
	++this->last_remove_;
      return this->list_.erase(p);
    }
  if (p->start_ + fuzz >= start)
    p->start_ = end;
  else if (p->end_ <= end + fuzz)
    p->end_ = start;
  else
    {
      this->list_.insert(p, Free_list_node(p->start_, start));
      p->start_ = end;
      ++Free_list::num_nodes;
    }
  return p;
}

void
Free_list::remove(off_t start, off_t end)
{
  if (start == end)
    return;
  varn_assert(start < end);

  ++Free_list::num_removes;

  Iterator p = this->last_remove_;
  if (p == this->list_.end() || p->start_ > start)
    p = this->list_.begin();

  for (; p != this->list_.end(); ++p)
    {
      ++Free_list::num_remove_visits;
      if (p->start_ <= start && p->end_ >= end)
	{
	  this->last_remove_ = this->take(p, start, end, 3);
	  return;
	}
    }

  if (is_debugging_enabled(DEBUG_INCREMENTAL))
    parameters->errors()->debug("Free_list::remove(%d,%d) not found",
				static_cast<int>(start),
				static_cast<int>(end));
}

off_t
Free_list::allocate(off_t len, uint64_t align, off_t minoff)
{
  if (is_debugging_enabled(DEBUG_INCREMENTAL))
    parameters->errors()->debug("Free_list::allocate(%08lx, %d, %08lx)",
				static_cast<long>(len),
				static_cast<int>(align),
				static_cast<long>(minoff));
  if (len == 0)
    return align_address(minoff, align);

  ++Free_list::num_allocates;

  // With a minimum hole size every hole is tracked exactly.
  off_t fuzz = this->min_hole_ > 0 ? 0 : 3;

  for (Iterator p = this->list_.begin(); p != this->list_.end(); ++p)
    {
      ++Free_list::num_allocate_visits;
      off_t start = p->start_ > minoff ? p->start_ : minoff;
      start = align_address(start, align);
      // A hole left in front must be big enough to be filled as well.
      if (this->min_hole_ > 0
	  && start > p->start_
	  && start - p->start_ < this->min_hole_)
	start = align_address(p->start_ + this->min_hole_, align);
      off_t end = start + len;
      if (end > p->end_ && p->end_ == this->length_ && this->extend_)
	{
	  this->length_ = end;
	  p->end_ = end;
	}
      if (end == p->end_ || end <= p->end_ - this->min_hole_)
	{
	  this->take(p, start, end, fuzz);
	  return start;
	}
    }

  if (this->extend_)
    {
      off_t start = align_address(this->length_, align);
      this->length_ = start + len;
      return start;
    }

  return -1;
}

void
Free_list::dump()
{
  varn_info("Free list:\n     start      end   length");
  for (const Free_list_node& n : this->list_)
    varn_info("  %08lx %08lx %08lx", static_cast<long>(n.start_),
	      static_cast<long>(n.end_),
	      static_cast<long>(n.end_ - n.start_));
}

void
Free_list::print_stats()
{
  fprintf(stderr, _("%s: total free lists: %u\n"),
	  program_name, Free_list::num_lists);
  fprintf(stderr, _("%s: total free list nodes: %u\n"),
	  program_name, Free_list::num_nodes);
  fprintf(stderr, _("%s: calls to Free_list::remove: %u\n"),
	  program_name, Free_list::num_removes);
  fprintf(stderr, _("%s: nodes visited: %u\n"),
	  program_name, Free_list::num_remove_visits);
  fprintf(stderr, _("%s: calls to Free_list::allocate: %u\n"),
	  program_name, Free_list::num_allocates);
  fprintf(stderr, _("%s: nodes visited: %u\n"),
	  program_name, Free_list::num_allocate_visits);
}

// ---- The operating-system calls of the output file.

namespace
{

int
sys_open(const char* name, int flags, mode_t mode)
{ return ::open(name, flags, mode); }

void*
sys_mremap(void* old, size_t old_len, size_t new_len, int flags)
{ return ::mremap(old, old_len, new_len, flags); }

ssize_t
sys_copy_file_range(int in_fd, off_t* in_offset, int out_fd,
		    off_t* out_offset, size_t len, unsigned int flags)
{
  return ::copy_file_range(in_fd, in_offset, out_fd, out_offset, len,
			   flags);
}

const Output_file_system_calls real_system_calls =
{
  sys_open,
  ::close,
  ::fstat,
  ::posix_fallocate,
  ::fallocate,
  ::ftruncate,
  ::mmap,
  ::munmap,
  sys_mremap,
  ::read,
  ::write,
  ::calloc,
  ::fstatvfs,
  sys_copy_file_range,
  ::pread
};

const Output_file_system_calls* sys = &real_system_calls;

// Reads SIZE bytes of file O, named NAME, into IMAGE.
bool
read_image(int o, unsigned char* image, off_t size, const char* name)
{
  off_t bytes_read = 0;
  while (bytes_read < size)
    {
      ssize_t n = sys->read(o, image + bytes_read, size - bytes_read);
      if (n < 0 && errno == EINTR)
	continue;
      if (n < 0)
	{
	  varn_info(_("%s: read failed: %s"), name, strerror(errno));
	  return false;
	}
      if (n == 0)
	{
	  varn_info(_("%s: file too short: read only %lld of %lld bytes"),
		    name, static_cast<long long>(bytes_read),
		    static_cast<long long>(size));
	  return false;
	}
      bytes_read += n;
    }
  return true;
}

// Writes SIZE bytes of IMAGE to file O, reported as NAME. A write cut
// short by a signal is retried; any other failure is reported once and
// ends the pass, so a full disk or a closed pipe never loops.
bool
write_image(int o, const unsigned char* image, size_t size, const char* name)
{
  size_t offset = 0;
  while (offset < size)
    {
      ssize_t n = sys->write(o, image + offset, size - offset);
      if (n < 0 && errno == EINTR)
	continue;
      if (n == 0)
	{
	  varn_error(_("%s: write: unexpected 0 return-value"), name);
	  return false;
	}
      if (n < 0)
	{
	  varn_error(_("%s: write: %s"), name, strerror(errno));
	  return false;
	}
      offset += n;
    }
  return true;
}

// Sets CLEAN[I] for each page I of the SIZE bytes at IMAGE, a private
// mapping of a file, that still shows the file: never written, it is
// either not in memory or in memory as the file's page (a page written
// once is the process's own, in memory or swapped). False when the page
// map cannot be read.
bool
unwritten_file_pages(const unsigned char* image, off_t size, long page,
		     std::vector<bool>* clean)
{
  const uint64_t present = 1ULL << 63;
  const uint64_t swapped = 1ULL << 62;
  const uint64_t file_page = 1ULL << 61;
  const size_t pages = (size + page - 1) / page;
  clean->assign(pages, false);
  int fd = sys->open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0)
    return false;
  const uint64_t first = reinterpret_cast<uintptr_t>(image) / page;
  std::vector<uint64_t> entries(std::min(pages, static_cast<size_t>(65536)));
  bool ok = true;
  for (size_t done = 0; ok && done < pages; )
    {
      const size_t count = std::min(pages - done, entries.size());
      const size_t bytes = count * sizeof(uint64_t);
      ssize_t n = sys->pread(fd, entries.data(), bytes,
			     (first + done) * sizeof(uint64_t));
      if (n < 0 && errno == EINTR)
	continue;
      if (n != static_cast<ssize_t>(bytes))
	{
	  ok = false;
	  break;
	}
      for (size_t i = 0; i < count; ++i)
	(*clean)[done + i] = ((entries[i] & file_page) != 0
			      || (entries[i] & (present | swapped)) == 0);
      done += count;
    }
  sys->close(fd);
  return ok;
}

// Sets CLEAN[I] as well for each page I of the SIZE bytes at IMAGE that
// was written with the bytes file FROM has there, as an update writes
// most sections it keeps.
void
unchanged_file_pages(int from, const unsigned char* image, off_t size,
		     long page, std::vector<bool>* clean)
{
  struct stat st;
  if (std::find(clean->begin(), clean->end(), false) == clean->end()
      || sys->fstat(from, &st) != 0)
    return;
  size = std::min(size, st.st_size);
  if (size <= 0)
    return;
  void* map = sys->mmap(NULL, size, PROT_READ, MAP_SHARED, from, 0);
  if (map == MAP_FAILED)
    return;
  const unsigned char* file = static_cast<const unsigned char*>(map);
  for (size_t i = 0; i < clean->size(); ++i)
    {
      const off_t start = static_cast<off_t>(i) * page;
      if (!(*clean)[i] && start < size)
	(*clean)[i] = memcmp(image + start, file + start,
			     std::min<off_t>(page, size - start)) == 0;
    }
  sys->munmap(map, size);
}

// Copies [*OFFSET, END) of file FROM to the current position of file O,
// advancing *OFFSET; the output is reported as NAME. False with *FAILED
// set on a failure of the output's file system or device; false alone
// when the kernel cannot copy between these files or FROM ends early, so
// that the caller writes the rest itself.
bool
copy_file_bytes(int from, off_t* offset, off_t end, int o, const char* name,
		bool* failed)
{
  // A copy that starts between two 64 KiB boundaries goes up to the next
  // one first: the kernel copies a run that stays off them much slower.
  const off_t grain = 64 * 1024;
  while (*offset < end)
    {
      const off_t stop = (*offset % grain == 0
			  ? end : std::min(end, (*offset / grain + 1) * grain));
      ssize_t n = sys->copy_file_range(from, offset, o, NULL,
				       stop - *offset, 0);
      if (n > 0)
	continue;
      if (n == 0)
	return false;
      if (errno == EINTR)
	continue;
      if (errno == ENOSPC || errno == EDQUOT || errno == EIO
	  || errno == EFBIG)
	{
	  varn_error(_("%s: write: %s"), name, strerror(errno));
	  *failed = true;
	}
      return false;
    }
  return true;
}

// Writes the SIZE bytes of IMAGE, a private mapping of file FROM whose
// first FILE_SIZE bytes it shows, to the current position of file O,
// reported as NAME. The runs of pages that still hold the file's bytes
// are copied from FROM by the kernel; the rest, and everything from
// where that cannot be done, is written from the image.
bool
write_file_image(int from, off_t file_size, int o,
		 const unsigned char* image, off_t size, const char* name)
{
  const long page = ::sysconf(_SC_PAGESIZE);
  const off_t from_end = std::min(size, file_size);
  std::vector<bool> clean;
  bool copy = (from_end > 0
	       && unwritten_file_pages(image, from_end, page, &clean));
  // Pages written with the bytes they had are copied as well.
  if (copy)
    unchanged_file_pages(from, image, from_end, page, &clean);
  off_t pos = 0;
  while (pos < size)
    {
      // A run of pages of one kind, the last cut at the file's end.
      const bool from_file = copy && pos < from_end && clean[pos / page];
      off_t end = pos;
      do
	end = std::min((end / page + 1) * page, from_file ? from_end : size);
      while (end < size
	     && (copy && end < from_end && clean[end / page]) == from_file);
      if (from_file)
	{
	  bool failed = false;
	  off_t offset = pos;
	  if (copy_file_bytes(from, &offset, end, o, name, &failed))
	    {
	      pos = end;
	      continue;
	    }
	  if (failed)
	    return false;
	  // Written from here on.
	  copy = false;
	  pos = offset;
	}
      if (!write_image(o, image + pos, end - pos, name))
	return false;
      pos = end;
    }
  return true;
}

} // End anonymous namespace.

const Output_file_system_calls*
Output_file::set_system_calls(const Output_file_system_calls* calls)
{
  const Output_file_system_calls* old = sys;
  sys = calls != NULL ? calls : &real_system_calls;
  return old;
}

// ---- Output_file.

Output_file::Output_file(const char* name)
  : name_(name), o_(-1), file_size_(0), base_(NULL),
    map_is_anonymous_(false), map_is_allocated_(false),
    is_temporary_(false), replace_on_close_(false), mode_(0),
    mapped_file_size_(0)
{ }

bool
Output_file::open_base_file(const char* base_name, bool writable)
{
  if (strcmp(this->name_, "-") == 0)
    return false;

  bool use_base_file = base_name != NULL;
  if (!use_base_file)
    base_name = this->name_;
  else if (strcmp(base_name, this->name_) == 0)
    varn_fatal(_("%s: incremental base and output file name are the same"),
	       base_name);

  struct stat s;
  if (::stat(base_name, &s) != 0)
    {
      varn_info(_("%s: stat: %s"), base_name, strerror(errno));
      return false;
    }
  if (s.st_size == 0)
    {
      varn_info(_("%s: incremental base file is empty"), base_name);
      return false;
    }

  if (use_base_file)
    {
      int o = sys->open(base_name, O_RDONLY | O_CLOEXEC, 0);
      if (o < 0)
	{
	  varn_info(_("%s: open: %s"), base_name, strerror(errno));
	  return false;
	}
      this->open(s.st_size);
      const bool ok = read_image(o, this->base_, s.st_size, base_name);
      sys->close(o);
      return ok;
    }

  // The file itself is only read: an update works on a private image
  // of it, so that a link that fails leaves it as it was.
  int o = sys->open(base_name, O_RDONLY | O_CLOEXEC, 0);
  if (o < 0)
    {
      varn_info(_("%s: open: %s"), base_name, strerror(errno));
      return false;
    }
  this->o_ = o;
  this->file_size_ = s.st_size;
  this->mode_ = s.st_mode & 07777;
  if (writable ? !this->map_private_copy() : !this->map_no_anonymous(false))
    {
      sys->close(o);
      this->o_ = -1;
      this->file_size_ = 0;
      return false;
    }
  return true;
}

void
Output_file::open(off_t file_size)
{
  this->file_size_ = file_size;

  if (!this->is_temporary_)
    {
      if (strcmp(this->name_, "-") == 0)
	this->o_ = STDOUT_FILENO;
      else
	{
	  // A new or non-empty regular output is written to a new file
	  // beside it and renamed over it at close: a failed link leaves
	  // the old file, and links to one name never mix their bytes.
	  // An empty file stays and is written in place, as are devices,
	  // pipes and the target of a dangling symbolic link.
	  int mode = parameters->options().relocatable() ? 0666 : 0777;
	  struct stat s;
	  struct stat ls;
	  const bool exists = ::stat(this->name_, &s) == 0;
	  bool in_place;
	  if (exists)
	    in_place = !S_ISREG(s.st_mode) || s.st_size == 0;
	  else
	    in_place = (::lstat(this->name_, &ls) == 0
			&& S_ISLNK(ls.st_mode));
	  if (exists && S_ISREG(s.st_mode) && s.st_size == 0
	      && !parameters->options().relocatable())
	    {
	      // An empty file stays; it becomes executable wherever it is
	      // readable, within the file-creation mask.
	      mode_t mask = ::umask(0);
	      ::umask(mask);
	      s.st_mode |= (s.st_mode & 0444) >> 2;
	      ::chmod(this->name_, s.st_mode & ~mask);
	    }

	  if (in_place || !this->open_new_file(mode))
	    {
	      int o = sys->open(this->name_,
				O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
	      if (o < 0)
		varn_fatal(_("%s: open: %s"), this->name_, strerror(errno));
	      this->o_ = o;
	      record_output_file_opened(this->name_);
	    }
	  this->check_free_space(this->file_size_);
	}
    }

  this->map();
}

// Creates the new file of the output beside it, under a name no other
// link uses; false when none can be made there (the caller then reports
// the output itself).
bool
Output_file::open_new_file(int mode)
{
  mode_t mask = ::umask(0);
  ::umask(mask);
  int o = korvo_common::create_unfinished_file(
      std::string(this->name_) + ".XXXXXX", mode & ~mask, &this->new_name_);
  if (o < 0)
    return false;
  this->o_ = o;
  record_output_file_opened(this->new_name_.c_str());
  return true;
}

// Puts the new file in the output's place when WRITTEN and the link
// wants an output; else removes it, leaving the old output as it was.
void
Output_file::finish_new_file(bool written)
{
  const std::string name = this->new_name_;
  this->new_name_.clear();
  if (written && output_wanted())
    {
      if (defer_output_rename(name, this->name_))
	return;
      if (::rename(name.c_str(), this->name_) == 0)
	{
	  korvo_common::finish_unfinished_file(name);
	  record_output_file_opened(this->name_);
	  return;
	}
      varn_error(_("%s: rename: %s"), this->name_, strerror(errno));
    }
  ::unlink(name.c_str());
  korvo_common::finish_unfinished_file(name);
}

// Stops before any space is reserved or written when the output's file
// system cannot hold it, rather than filling the disk first.
void
Output_file::check_free_space(off_t file_size) const
{
  struct stat st;
  struct statvfs v;
  if (sys->fstat(this->o_, &st) != 0
      || !S_ISREG(st.st_mode)
      || sys->fstatvfs(this->o_, &v) != 0
      || v.f_frsize == 0)
    return;
  const unsigned long long blocks = (::geteuid() == 0
				     ? v.f_bfree : v.f_bavail);
  const unsigned long long need = static_cast<unsigned long long>(
      file_size);
  if (need / v.f_frsize > blocks)
    varn_fatal(_("%s: %s"), this->name_, strerror(ENOSPC));
}

void
Output_file::map()
{
  if (parameters->options().mmap_output_file()
      && this->map_no_anonymous(true))
    return;
  if (this->map_anonymous())
    return;
  varn_fatal(_("%s: mmap: failed to allocate %lu bytes for output file: %s"),
	     this->name_, static_cast<unsigned long>(this->file_size_),
	     strerror(errno));
}

bool
Output_file::map_anonymous()
{
  void* base = sys->mmap(NULL, this->file_size_, PROT_READ | PROT_WRITE,
			 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED)
    {
      // A heap block of at least one byte, so that an empty image is
      // not mistaken for a failure.
      base = sys->calloc(this->file_size_ > 0 ? this->file_size_ : 1, 1);
      if (base == NULL)
	return false;
      this->map_is_allocated_ = true;
    }
  this->base_ = static_cast<unsigned char*>(base);
  this->map_is_anonymous_ = true;
  return true;
}

bool
Output_file::map_no_anonymous(bool writable)
{
  const int o = this->o_;

  if (o == STDOUT_FILENO || o == STDERR_FILENO || this->is_temporary_)
    return false;
  struct stat st;
  if (sys->fstat(o, &st) != 0 || !S_ISREG(st.st_mode))
    return false;

  // Reserve the space now, so that a full disk is reported here and not
  // as a fault while writing into the mapping.
  if (writable)
    {
      int err;
      if (parameters->options().posix_fallocate())
	err = sys->posix_fallocate(o, 0, this->file_size_);
      else
	{
	  // Only a file system that cannot allocate is given the file's
	  // size without its blocks; a full disk is reported.
	  err = 0;
	  if (sys->fallocate(o, 0, 0, this->file_size_) < 0)
	    {
	      err = errno;
	      if ((err == EOPNOTSUPP || err == ENOSYS)
		  && sys->ftruncate(o, this->file_size_) == 0)
		err = 0;
	      else if (err == EOPNOTSUPP || err == ENOSYS)
		err = errno;
	    }
	}
      if (err != 0)
	varn_fatal(_("%s: %s"), this->name_, strerror(err));
    }

  int prot = PROT_READ;
  if (writable)
    prot |= PROT_WRITE;
  void* base = sys->mmap(NULL, this->file_size_, prot, MAP_SHARED, o, 0);
  if (base == MAP_FAILED)
    return false;

  if (writable)
    this->prefault_.start(base, this->file_size_);
  this->map_is_anonymous_ = false;
  this->base_ = static_cast<unsigned char*>(base);
  return true;
}

void
Output_file::resize(off_t file_size)
{
  this->prefault_.wait();
  // An update that grows the output is held to the same room as a link
  // that creates it; one that writes a new file beside the old one needs
  // room for all of it.
  if ((file_size > this->file_size_ || this->replace_on_close_)
      && this->o_ >= 0)
    this->check_free_space(file_size);
  if (this->replace_on_close_ && !this->map_is_anonymous_)
    this->resize_private_copy(file_size);
  else if (!this->map_is_anonymous_)
    {
      this->unmap();
      this->file_size_ = file_size;
      if (!this->map_no_anonymous(true))
	varn_fatal(_("%s: mmap: %s"), this->name_, strerror(errno));
    }
  else if (this->map_is_allocated_)
    {
      void* base = realloc(this->base_, file_size > 0 ? file_size : 1);
      if (base == NULL)
	varn_nomem();
      this->base_ = static_cast<unsigned char*>(base);
      if (file_size > this->file_size_)
	memset(this->base_ + this->file_size_, 0,
	       file_size - this->file_size_);
    }
  else
    {
      void* base = sys->mremap(this->base_, this->file_size_, file_size,
			       MREMAP_MAYMOVE);
      if (base == MAP_FAILED)
	varn_fatal(_("%s: mremap: %s"), this->name_, strerror(errno));
      this->base_ = static_cast<unsigned char*>(base);
      // New pages are clear; the rest of the old last page may not be.
      const off_t page = ::sysconf(_SC_PAGESIZE);
      const off_t end = std::min(file_size, ((this->file_size_ + page - 1)
					     / page * page));
      if (end > this->file_size_)
	memset(this->base_ + this->file_size_, 0, end - this->file_size_);
    }
  this->file_size_ = file_size;
}

void
Output_file::close()
{
  if (this->replace_on_close_)
    this->replace_file();

  // An anonymous image goes out in one pass.
  bool written = true;
  if (this->map_is_anonymous_
      && !this->is_temporary_
      && this->base_ != NULL)
    written = write_image(this->o_, this->base_, this->file_size_,
			  this->name_);

  this->unmap();

  if (this->o_ >= 0
      && this->o_ != STDOUT_FILENO
      && this->o_ != STDERR_FILENO
      && !this->is_temporary_)
    {
      if (sys->close(this->o_) < 0)
	{
	  varn_error(_("%s: close: %s"), this->name_, strerror(errno));
	  written = false;
	}
    }
  this->o_ = -1;
  if (!this->new_name_.empty())
    this->finish_new_file(written);
}

void
Output_file::unmap()
{
  // Anonymous memory is left to the end of the process; its contents
  // are already written.
  this->prefault_.wait();
  if (!this->map_is_anonymous_ && this->base_ != NULL)
    {
      if (sys->munmap(this->base_, this->file_size_) < 0)
	varn_error(_("%s: munmap: %s"), this->name_, strerror(errno));
    }
  else if (this->map_is_allocated_)
    {
      free(this->base_);
      this->map_is_allocated_ = false;
    }
  this->base_ = NULL;
}

// ---- The private image of an updated file.

bool
Output_file::map_private_copy()
{
  void* base = sys->mmap(NULL, this->file_size_, PROT_READ | PROT_WRITE,
			 MAP_PRIVATE, this->o_, 0);
  if (base != MAP_FAILED)
    {
      this->base_ = static_cast<unsigned char*>(base);
      this->map_is_anonymous_ = false;
    }
  else if (!this->map_anonymous()
	   || !read_image(this->o_, this->base_, this->file_size_,
			  this->name_))
    {
      this->unmap();
      return false;
    }
  this->mapped_file_size_ = this->file_size_;
  this->replace_on_close_ = true;
  return true;
}

void
Output_file::resize_private_copy(off_t file_size)
{
  const off_t old_size = this->file_size_;
  const off_t page = ::sysconf(_SC_PAGESIZE);
  const off_t file_pages = ((this->mapped_file_size_ + page - 1)
			    / page * page);
  // Within the file's pages the mapping grows or shrinks where it is;
  // what it shows past the old end is cleared.
  if (file_size > 0 && file_size <= file_pages)
    {
      void* base = sys->mremap(this->base_, old_size, file_size,
			       MREMAP_MAYMOVE);
      if (base != MAP_FAILED)
	{
	  this->base_ = static_cast<unsigned char*>(base);
	  if (file_size > old_size)
	    memset(this->base_ + old_size, 0, file_size - old_size);
	  this->file_size_ = file_size;
	  return;
	}
    }
  // Past them the image moves to memory of its own.
  unsigned char* old = this->base_;
  this->file_size_ = file_size;
  if (!this->map_anonymous())
    varn_fatal(_("%s: mmap: failed to allocate %lu bytes for output file: "
		 "%s"), this->name_, static_cast<unsigned long>(file_size),
	       strerror(errno));
  memcpy(this->base_, old, std::min(old_size, file_size));
  sys->munmap(old, old_size);
}

// Writes the image to a new file beside the old one, with its mode, and
// renames it over the old one; a link that failed, or a failure on the
// way, leaves the old file as it was and no new one.
void
Output_file::replace_file()
{
  this->replace_on_close_ = false;
  if (output_wanted() && this->base_ != NULL)
    {
      std::string tmp;
      int o = korvo_common::create_unfinished_file(
	  std::string(this->name_) + ".XXXXXX", this->mode_, &tmp);
      if (o < 0)
	varn_error(_("%s: open: %s"), this->name_, strerror(errno));
      else
	{
	  bool ok = (this->map_is_anonymous_
		     ? write_image(o, this->base_, this->file_size_,
				   this->name_)
		     : write_file_image(this->o_, this->mapped_file_size_, o,
					this->base_, this->file_size_,
					this->name_));
	  if (sys->close(o) < 0 && ok)
	    {
	      varn_error(_("%s: close: %s"), this->name_, strerror(errno));
	      ok = false;
	    }
	  // Unless renamed at the end of the run:
	  if (!ok || !defer_output_rename(tmp, this->name_))
	    {
	      if (ok && ::rename(tmp.c_str(), this->name_) < 0)
		{
		  varn_error(_("%s: rename: %s"), this->name_,
			     strerror(errno));
		  ok = false;
		}
	      if (!ok)
		::unlink(tmp.c_str());
	      korvo_common::finish_unfinished_file(tmp);
	    }
	}
    }
  this->unmap();
  if (this->o_ >= 0)
    sys->close(this->o_);
  this->o_ = -1;
}

} // End namespace varn.
