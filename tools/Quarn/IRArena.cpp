//===- IRArena.cpp - The quarn program's global operator new --------------===//
//
// Places the IR objects the generator builds side by side (see
// helper/IRPlacement.h): while a placement flag is set, the objects chosen
// are bump-allocated from one reserved region, committed a megabyte at a
// time; everything else goes to malloc. IR lives until the end of the
// process, so a region object's delete does nothing. A full region or a
// failed reservation falls back to malloc.
//
// Instructions, functions, globals and constants all get their memory from
// one of User's allocation functions in the LLVM library, which calls this
// operator new through the library's import: such a call is recognised by
// its return address. Other allocations of the library while generating
// (dominator trees, maps, temporaries) keep going to malloc.
//
//===----------------------------------------------------------------------===//
#include "helper/IRPlacement.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>

namespace {

constexpr size_t RegionSize = size_t(4) << 30;
constexpr size_t CommitStep = size_t(1) << 20;
constexpr size_t MaxPlaced = 512;
constexpr size_t Align = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

std::atomic_flag Lock = ATOMIC_FLAG_INIT;
std::atomic<char *> Base{nullptr};
char *Cur, *Committed, *End;
bool Ready, Failed;

// Code ranges of User's allocation functions.
struct Range {
  uintptr_t Lo = 0, Hi = 0;
};
Range Allocators[3];

void FindAllocators() {
  const char *Names[] = {"_ZN4llvm4UsernwEm", "_ZN4llvm4UsernwEmj",
                         "_ZN4llvm4UsernwEmjj"};
  for (size_t I = 0; I != 3; ++I) {
    void *Addr = dlsym(RTLD_DEFAULT, Names[I]);
    Dl_info Info;
    void *Entry = nullptr;
    if (Addr && dladdr1(Addr, &Info, &Entry, RTLD_DL_SYMENT) && Entry &&
        Info.dli_saddr) {
      const auto *Sym = static_cast<const ElfW(Sym) *>(Entry);
      Allocators[I].Lo = reinterpret_cast<uintptr_t>(Info.dli_saddr);
      Allocators[I].Hi = Allocators[I].Lo + Sym->st_size;
    }
  }
}

bool FromAllocator(uintptr_t ReturnAddress) {
  for (const Range &R : Allocators)
    if (ReturnAddress - R.Lo < R.Hi - R.Lo)
      return true;
  return false;
}

// Called with the lock held.
void Reserve() {
  Failed = true;
  void *P = mmap(nullptr, RegionSize, PROT_NONE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (P == MAP_FAILED)
    return;
  Cur = Committed = static_cast<char *>(P);
  End = Cur + RegionSize;
  Base.store(Cur, std::memory_order_release);
  Failed = false;
}

void *Place(size_t N) {
  N = (std::max<size_t>(N, 1) + Align - 1) & ~(Align - 1); // distinct, even for 0
  while (Lock.test_and_set(std::memory_order_acquire)) {
  }
  void *P = nullptr;
  if (!Ready) {
    Ready = true;
    Reserve();
  }
  if (!Failed) {
    if (size_t(Committed - Cur) < N && size_t(End - Committed) >= CommitStep) {
      if (mprotect(Committed, CommitStep, PROT_READ | PROT_WRITE) == 0)
        Committed += CommitStep;
      else
        Failed = true;
    }
    if (!Failed && size_t(Committed - Cur) >= N) {
      P = Cur;
      Cur += N;
    }
  }
  Lock.clear(std::memory_order_release);
  return P;
}

bool Placed(void *P) {
  const char *B = Base.load(std::memory_order_acquire);
  return B && static_cast<char *>(P) >= B &&
         static_cast<char *>(P) < B + RegionSize;
}

void *Allocate(size_t N) {
  for (;;) {
    if (void *P = std::malloc(N ? N : 1))
      return P;
    std::new_handler H = std::get_new_handler();
    if (!H)
      throw std::bad_alloc();
    H();
  }
}

struct FindAllocatorsAtStart {
  FindAllocatorsAtStart() { FindAllocators(); }
} FindAtStart;

} // namespace

void *operator new(size_t N) {
  using quarn::IRPlacement;
  if ((IRPlacement::Block || IRPlacement::Generating) && N <= MaxPlaced &&
      (IRPlacement::Block ||
       FromAllocator(reinterpret_cast<uintptr_t>(__builtin_return_address(0)))))
    if (void *P = Place(N))
      return P;
  return Allocate(N);
}

void operator delete(void *P) noexcept {
  if (!Placed(P))
    std::free(P);
}

void operator delete(void *P, size_t) noexcept { operator delete(P); }

// The array, aligned and nothrow forms keep the library's definitions: the
// array and nothrow forms reach the two above, the aligned ones never see
// region memory.
