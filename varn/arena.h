// arena.h -- bump allocation of many small records owned by one table.

// A link makes hundreds of thousands of small records (symbols, hash
// table nodes) that live as long as the table holding them.  An arena
// hands them out from large blocks: no per-record malloc header and no
// search of the allocator's free lists.  A record given back is kept
// on a list for its size and handed out again.

#ifndef VARN_ARENA_H
#define VARN_ARENA_H

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "varn.h"
#include "memory-hints.h"

namespace varn
{

class Arena
{
 public:
  Arena()
    : free_(NULL), room_(0)
  { memset(this->recycled_, 0, sizeof this->recycled_); }

  ~Arena()
  {
    for (void* b : this->blocks_)
      free(b);
  }

  // SIZE bytes aligned to 8, not initialized.
  void*
  allocate(size_t size)
  {
    size = round(size);
    if (size <= max_recycled)
      {
	Free_record* r = this->recycled_[size / 8];
	if (r != NULL)
	  {
	    this->recycled_[size / 8] = r->next;
	    return r;
	  }
      }
    if (size > this->room_)
      this->new_block(size);
    char* p = this->free_;
    this->free_ += size;
    this->room_ -= size;
    return p;
  }

  // SIZE bytes, always zero-filled.
  void*
  allocate_zeroed(size_t size)
  {
    void* p = this->allocate(size);
    memset(p, 0, size);
    return p;
  }

  // Gives back P, SIZE bytes from allocate.
  void
  recycle(void* p, size_t size)
  {
    size = round(size);
    if (size > max_recycled)
      return;
    Free_record* r = static_cast<Free_record*>(p);
    r->next = this->recycled_[size / 8];
    this->recycled_[size / 8] = r;
  }

 private:
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  struct Free_record
  {
    Free_record* next;
  };

  static const size_t max_recycled = 256;
  // Blocks double from first_block_size up to block_size, so that an
  // arena holding a few records stays small.
  static const size_t first_block_size = 4096;
  static const size_t block_size = 1024 * 1024;
  static const size_t huge_block_size = 4 * 1024 * 1024;

  static size_t
  round(size_t size)
  { return (size + 7) & ~size_t(7); }

  void
  new_block(size_t size)
  {
    size_t bytes = block_size;
    if (this->blocks_.size() < 8)
      bytes = first_block_size << this->blocks_.size();
    if (size > bytes)
      bytes = size;
    void* b = malloc(bytes);
    if (b == NULL)
      varn_nomem();
    // A table's bucket array, read at random.
    if (bytes >= huge_block_size)
      advise_huge_pages(b, bytes);
    this->blocks_.push_back(b);
    this->free_ = static_cast<char*>(b);
    this->room_ = bytes;
  }

  std::vector<void*> blocks_;
  char* free_;
  size_t room_;
  Free_record* recycled_[max_recycled / 8 + 1];
};

// An allocator for node-based containers: single nodes come from an
// arena, arrays (bucket tables) from the heap.
template<typename T>
class Arena_allocator
{
 public:
  typedef T value_type;

  explicit Arena_allocator(Arena* arena)
    : arena_(arena)
  { }

  template<typename U>
  Arena_allocator(const Arena_allocator<U>& a)
    : arena_(a.arena())
  { }

  T*
  allocate(size_t n)
  {
    static_assert(alignof(T) <= 8, "arena records are 8-byte aligned");
    if (n == 1)
      return static_cast<T*>(this->arena_->allocate(sizeof(T)));
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }

  void
  deallocate(T* p, size_t n)
  {
    if (n == 1)
      this->arena_->recycle(p, sizeof(T));
    else
      ::operator delete(p);
  }

  Arena*
  arena() const
  { return this->arena_; }

  template<typename U>
  bool
  operator==(const Arena_allocator<U>& a) const
  { return this->arena_ == a.arena(); }

  template<typename U>
  bool
  operator!=(const Arena_allocator<U>& a) const
  { return this->arena_ != a.arena(); }

 private:
  Arena* arena_;
};

} // End namespace varn.

#endif // !defined(VARN_ARENA_H)
