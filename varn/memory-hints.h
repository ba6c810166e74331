// memory-hints.h -- telling the processor and the system how memory is used.

#ifndef VARN_MEMORY_HINTS_H
#define VARN_MEMORY_HINTS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <sys/mman.h>

#include "varn.h"

namespace varn
{

// Asks for huge pages for the LEN bytes at P, where the system has them.
inline void
advise_huge_pages(void* p, size_t len)
{
#ifdef MADV_HUGEPAGE
  const uintptr_t huge = uintptr_t(2) << 20;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(p) + huge - 1)
			  & ~(huge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + len) & ~(huge - 1);
  if (start < end)
    ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
  (void) p;
  (void) len;
#endif
}

// Memory for large arrays read at random: on huge pages where the system
// gives them, so that a lookup seldom misses the address cache.
template<typename T>
struct Large_array_allocator
{
  typedef T value_type;
  static const size_t huge = size_t(2) << 20;

  Large_array_allocator() = default;
  template<typename U>
  Large_array_allocator(const Large_array_allocator<U>&) { }

  T*
  allocate(size_t n)
  {
    const size_t bytes = n * sizeof(T);
    if (bytes < huge)
      return std::allocator<T>().allocate(n);
    const size_t len = (bytes + huge - 1) / huge * huge;
    void* p = ::mmap(NULL, len, PROT_READ | PROT_WRITE,
		     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
      varn_nomem();
    advise_huge_pages(p, len);
    return static_cast<T*>(p);
  }

  void
  deallocate(T* p, size_t n)
  {
    const size_t bytes = n * sizeof(T);
    if (bytes < huge)
      std::allocator<T>().deallocate(p, n);
    else
      ::munmap(p, (bytes + huge - 1) / huge * huge);
  }

  bool operator==(const Large_array_allocator&) const { return true; }
  bool operator!=(const Large_array_allocator&) const { return false; }
};

// Copies LEN bytes of SRC to P in an output image. With KEEP (an update
// over an image of the old file) bytes already in place are not stored
// again, so that their page stays the file's.
inline void
store_unless_same(unsigned char* p, const void* src, size_t len, bool keep)
{
  if (!keep || memcmp(p, src, len) != 0)
    memcpy(p, src, len);
}

// Starts loading the cache line at P. GCC drops some inlined
// __builtin_prefetch calls at -O2; an asm statement stays.
inline void
load_soon(const void* p)
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  __asm__ volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
  __builtin_prefetch(p);
#endif
}

} // End namespace varn.

#endif // !defined(VARN_MEMORY_HINTS_H)
