// table-memory.cc -- memory for large hash tables.

#include "table-memory.h"

#include <cstdint>
#include <sys/mman.h>

namespace varn
{

namespace
{

const size_t huge_page = size_t(2) << 20;

size_t
rounded(size_t bytes)
{ return (bytes + huge_page - 1) & ~(huge_page - 1); }

} // End anonymous namespace.

void*
allocate_table_memory(size_t bytes)
{
  const size_t len = rounded(bytes);
  // Mapped a huge page larger, then cut to an aligned start.
  void* m = ::mmap(NULL, len + huge_page, PROT_READ | PROT_WRITE,
		   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED)
    throw std::bad_alloc();
  char* const base = static_cast<char*>(m);
  const uintptr_t at = reinterpret_cast<uintptr_t>(base);
  char* const start = base + (((at + huge_page - 1) & ~(huge_page - 1)) - at);
  if (start > base)
    ::munmap(base, start - base);
  char* const end = start + len;
  if (base + len + huge_page > end)
    ::munmap(end, base + len + huge_page - end);
#ifdef MADV_HUGEPAGE
  ::madvise(start, len, MADV_HUGEPAGE);
#endif
  return start;
}

void
free_table_memory(void* p, size_t bytes)
{
  ::munmap(p, rounded(bytes));
}

} // End namespace varn.
