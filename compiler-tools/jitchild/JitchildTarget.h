// The child side of remote execution: serves allocate, load and execute
// requests of a parent over two descriptors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace jitchild {

enum MessageType : uint32_t {
  ChildActive = 0,
  AllocateSpace = 1,
  AllocationResult = 2,
  LoadCodeSection = 3,
  LoadDataSection = 4,
  LoadComplete = 5,
  Execute = 6,
  ExecutionResult = 7,
  Terminate = 8
};

struct ConnectionData_t {
  int InputPipe;
  int OutputPipe;
};

class JitchildTarget {
public:
  // What follows a handled message.
  enum Outcome {
    Continue, // serve the next message
    Finished, // terminate, or the input ended
    Fault     // the request was refused; see faultMessage()
  };

  JitchildTarget(int InputFD = 0, int OutputFD = 1);
  virtual ~JitchildTarget();

  void initialize();
  // The next message type; -1 when the input ended or failed.
  int waitForIncomingMessage();
  Outcome handleMessage(uint32_t MsgType);
  const std::string &faultMessage() const { return FaultText; }

  // Regions in address order: mapping start -> mapping length.
  const std::map<uint64_t, uint64_t> &regions() const { return Regions; }

protected:
  // Calls the function at Addr; the fuzzer replaces this.
  virtual int32_t runFunction(uint64_t Addr);

private:
  Outcome handleAllocateSpace();
  Outcome handleLoadSection(bool IsCode);
  Outcome handleExecute();
  void handleTerminate();

  void sendChildActive();
  void sendAllocationResult(uint64_t Addr);
  void sendLoadComplete();
  void sendExecutionComplete(int64_t Result);

  uint64_t allocate(uint32_t Alignment, uint32_t Size);
  void makeSectionExecutable(uint64_t Addr, uint32_t Size);
  void InvalidateInstructionCache(const void *Addr, size_t Len);
  void releaseMemory(uint64_t Addr, uint64_t Size);

  // Whether [Addr, Addr + Size) lies inside one region.
  bool insideRegion(uint64_t Addr, uint64_t Size) const;
  Outcome fault(const std::string &Text);

  // Reads exactly Size bytes; false at end of input or on a read error.
  bool readFully(void *Data, size_t Size);
  int ReadBytes(void *Data, size_t Size);
  int WriteBytes(const void *Data, size_t Size);
  void writeMessage(uint32_t Type, const void *Payload, uint32_t Size);

  ConnectionData_t Conn;
  std::map<uint64_t, uint64_t> Regions;
  std::string FaultText;
};

} // namespace jitchild
