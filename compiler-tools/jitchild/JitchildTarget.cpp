/*
 * Runs code on behalf of a parent process: it maps memory, fills it with bytes from the input
 * descriptor, calls into it and sends back the result. initialize() announces the child, then the
 * caller alternates waitForIncomingMessage() and handleMessage() for as long as the outcome is
 * Continue. Handlers take their fields through readFully() and answer through writeMessage(), with
 * integers in host byte order. allocate() records each mapping in Regions, and loads and executes
 * are checked against it, so the parent must allocate before it loads and load before it executes.
 */
#include "JitchildTarget.h"

#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace jitchild {

static uint64_t pageSize() {
  static const uint64_t Size = getpagesize();
  return Size;
}

JitchildTarget::JitchildTarget(int InputFD, int OutputFD) {
  Conn.InputPipe = InputFD;
  Conn.OutputPipe = OutputFD;
}

JitchildTarget::~JitchildTarget() = default;

void JitchildTarget::initialize() { sendChildActive(); }

int JitchildTarget::waitForIncomingMessage() {
  uint32_t MsgType;
  if (!readFully(&MsgType, sizeof(MsgType)))
    return -1;
  return int(MsgType);
}

JitchildTarget::Outcome JitchildTarget::handleMessage(uint32_t MsgType) {
  switch (MsgType) {
  case AllocateSpace:
    return handleAllocateSpace();
  case LoadCodeSection:
    return handleLoadSection(true);
  case LoadDataSection:
    return handleLoadSection(false);
  case Execute:
    return handleExecute();
  case Terminate:
    handleTerminate();
    return Finished;
  default:
    // Other types carry nothing we read.
    return Continue;
  }
}

JitchildTarget::Outcome JitchildTarget::handleAllocateSpace() {
  uint32_t DataSize, Alignment, AllocSize;
  if (!readFully(&DataSize, 4) || !readFully(&Alignment, 4) ||
      !readFully(&AllocSize, 4))
    return Finished;
  // A failed mapping is reported as address 0, and serving goes on.
  sendAllocationResult(allocate(Alignment, AllocSize));
  return Continue;
}

JitchildTarget::Outcome JitchildTarget::handleLoadSection(bool IsCode) {
  uint32_t DataSize;
  uint64_t Addr;
  if (!readFully(&DataSize, 4))
    return Finished;
  // Keeps the subtraction below from wrapping: 4 - 8 would give 4294967292. A DataSize of 24 means
  // 16 bytes of contents.
  if (DataSize < 8)
    return fault("load message of " + std::to_string(DataSize) +
                 " bytes is shorter than its address");
  if (!readFully(&Addr, 8))
    return Finished;
  uint32_t BufferSize = DataSize - 8;
  // Must precede the read, which stores straight at Addr. A refused load leaves its contents
  // unread, so the next input bytes are not a message type.
  if (!insideRegion(Addr, BufferSize))
    return fault("load of " + std::to_string(BufferSize) +
                 " bytes at 0x" + [&] {
                   char B[32];
                   snprintf(B, sizeof B, "%llx", (unsigned long long)Addr);
                   return std::string(B);
                 }() + " lies outside every allocated region");
  if (!readFully(reinterpret_cast<void *>(uintptr_t(Addr)), BufferSize))
    return Finished;
  if (IsCode)
    makeSectionExecutable(Addr, BufferSize);
  sendLoadComplete();
  return Continue;
}

JitchildTarget::Outcome JitchildTarget::handleExecute() {
  uint32_t DataSize;
  uint64_t Addr;
  if (!readFully(&DataSize, 4) || !readFully(&Addr, 8))
    return Finished;
  // Size 1 demands that the entry byte itself be inside; size 0 would accept a region's end
  // address.
  if (!insideRegion(Addr, 1)) {
    char B[32];
    snprintf(B, sizeof B, "%llx", (unsigned long long)Addr);
    return fault(std::string("execute at 0x") + B +
                 " lies outside every allocated region");
  }
  int64_t Result = runFunction(Addr);
  sendExecutionComplete(Result);
  return Continue;
}

int32_t JitchildTarget::runFunction(uint64_t Addr) {
  int (*fn)(void) = reinterpret_cast<int (*)(void)>(uintptr_t(Addr));
  return fn();
}

void JitchildTarget::handleTerminate() {
  for (const auto &R : Regions)
    releaseMemory(R.first, R.second);
  Regions.clear();
}

void JitchildTarget::sendChildActive() { writeMessage(ChildActive, nullptr, 0); }

void JitchildTarget::sendAllocationResult(uint64_t Addr) {
  writeMessage(AllocationResult, &Addr, 8);
}

void JitchildTarget::sendLoadComplete() { writeMessage(LoadComplete, nullptr, 0); }

void JitchildTarget::sendExecutionComplete(int64_t Result) {
  writeMessage(ExecutionResult, &Result, 8);
}

uint64_t JitchildTarget::allocate(uint32_t Alignment, uint32_t Size) {
  uint64_t Align = Alignment ? Alignment : 16;
  uint64_t Page = pageSize();
  // Rounds up to whole pages: with 4096-byte pages, 5000 becomes 8192. Widening first keeps a Size
  // near 4 GiB from wrapping.
  uint64_t Length = (uint64_t(Size) + Page - 1) / Page * Page;
  // An alignment above the page size needs room to move the start.
  if (Align > Page)
    Length += Align;
  void *Mem = mmap(nullptr, Length, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (Mem == MAP_FAILED)
    return 0;
  uint64_t Base = reinterpret_cast<uintptr_t>(Mem);
  // Keyed by the mapping's own start, not the aligned address returned, because munmap() needs the
  // original start and length.
  Regions[Base] = Length;
  // With Align 0x2000, a Base of 0x7000 yields 0x8000.
  return (Base + Align - 1) / Align * Align;
}

void JitchildTarget::makeSectionExecutable(uint64_t Addr, uint32_t Size) {
  // mprotect wants a page-aligned start.
  uint64_t Page = pageSize();
  uint64_t Start = Addr & ~(Page - 1);
  uint64_t End = Addr + Size;
  // The pages stay writable because later sections may be loaded into them.
  mprotect(reinterpret_cast<void *>(uintptr_t(Start)), End - Start,
           PROT_READ | PROT_WRITE | PROT_EXEC);
  InvalidateInstructionCache(reinterpret_cast<void *>(uintptr_t(Addr)), Size);
}

// Coherent instruction caches on this host: nothing to do.
void JitchildTarget::InvalidateInstructionCache(const void *, size_t) {}

void JitchildTarget::releaseMemory(uint64_t Addr, uint64_t Size) {
  munmap(reinterpret_cast<void *>(uintptr_t(Addr)), Size);
}

bool JitchildTarget::insideRegion(uint64_t Addr, uint64_t Size) const {
  // Finds the first region starting above Addr, so only the one before it can contain Addr. If
  // that is begin(), as in an empty map, there is none.
  auto It = Regions.upper_bound(Addr);
  if (It == Regions.begin())
    return false;
  --It;
  uint64_t Start = It->first, End = It->first + It->second;
  // Comparing with End - Addr avoids Addr + Size, which could wrap.
  return Addr >= Start && Addr <= End && Size <= End - Addr;
}

JitchildTarget::Outcome JitchildTarget::fault(const std::string &Text) {
  FaultText = Text;
  return Fault;
}

bool JitchildTarget::readFully(void *Data, size_t Size) {
  char *P = static_cast<char *>(Data);
  // A pipe may deliver fewer bytes than asked for, so reading continues until Size reaches 0.
  while (Size) {
    int N = ReadBytes(P, Size);
    if (N <= 0)
      return false;
    P += N;
    Size -= N;
  }
  return true;
}

int JitchildTarget::ReadBytes(void *Data, size_t Size) {
  ssize_t N;
  // A signal that interrupts the read is not a failure, so the call is repeated.
  do
    N = read(Conn.InputPipe, Data, Size);
  while (N < 0 && errno == EINTR);
  return int(N);
}

int JitchildTarget::WriteBytes(const void *Data, size_t Size) {
  return int(write(Conn.OutputPipe, Data, Size));
}

void JitchildTarget::writeMessage(uint32_t Type, const void *Payload,
                                  uint32_t Size) {
  // One write per message, so that a parent never sees half of one.
  char Buf[16];
  // Type at offset 0, size at 4, payload at 8. Buf leaves room for 8 payload bytes, the most the
  // senders above pass.
  memcpy(Buf, &Type, 4);
  memcpy(Buf + 4, &Size, 4);
  if (Size)
    memcpy(Buf + 8, Payload, Size);
  WriteBytes(Buf, 8 + Size);
}

} // namespace jitchild
