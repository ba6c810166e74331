// table-memory.h -- memory for large hash tables.

#ifndef VARN_TABLE_MEMORY_H
#define VARN_TABLE_MEMORY_H

#include <cstddef>
#include <new>

namespace varn
{

// A large table probed at random touches a new page on almost every
// lookup; on small pages the address translations miss as often as the
// data.  Tables of at least table_memory_threshold bytes get memory of
// their own, aligned to and rounded up to a huge page and offered to
// the system for huge pages; smaller ones come from the heap.

const size_t table_memory_threshold = size_t(1) << 20;

void*
allocate_table_memory(size_t bytes);

void
free_table_memory(void* p, size_t bytes);

template<typename T>
class Table_allocator
{
 public:
  typedef T value_type;

  Table_allocator() = default;

  template<typename U>
  Table_allocator(const Table_allocator<U>&)
  { }

  T*
  allocate(size_t n)
  {
    const size_t bytes = n * sizeof(T);
    if (bytes < table_memory_threshold)
      return static_cast<T*>(::operator new(bytes));
    return static_cast<T*>(allocate_table_memory(bytes));
  }

  void
  deallocate(T* p, size_t n)
  {
    const size_t bytes = n * sizeof(T);
    if (bytes < table_memory_threshold)
      ::operator delete(p);
    else
      free_table_memory(p, bytes);
  }

  template<typename U>
  bool
  operator==(const Table_allocator<U>&) const
  { return true; }

  template<typename U>
  bool
  operator!=(const Table_allocator<U>&) const
  { return false; }
};

} // End namespace varn.

#endif // !defined(VARN_TABLE_MEMORY_H)
