// dynloadcheck: loads object files with LLVM's run-time dynamic loader and
// either calls an entry function in them or prints the source lines of
// every function.
#include "OutputCheck.h"
#include "ToolStart.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/DebugInfo/DIContext.h"
#include "llvm/DebugInfo/DWARF/DWARFContext.h"
#include "llvm/ExecutionEngine/RTDyldMemoryManager.h"
#include "llvm/ExecutionEngine/RuntimeDyld.h"
#include "llvm/Object/ObjectFile.h"
#include "llvm/Object/SymbolSize.h"
#include "llvm/Support/CommandLine.h"
#include "llvm/Support/DynamicLibrary.h"
#include "llvm/Support/Memory.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/raw_ostream.h"

#include <system_error>

using namespace llvm;
using namespace llvm::object;

// Loads object files through RuntimeDyld into memory mapped by TrivialMemoryManager, then calls an
// entry symbol or prints line entries per function. Execution puts all inputs into one loader, so
// that they can use each other's symbols, and runs the result in this process. Printing gives each
// input its own loader inside an isolated call, so inputs are not linked together. On both paths
// relocations are resolved after loading and before the code is called or its debug data is read.
static cl::list<std::string> InputFileList(cl::Positional, cl::ZeroOrMore,
                                           cl::desc("<input file>"));

enum ActionType { AC_Execute, AC_PrintLineInfo };

static cl::opt<ActionType> Action(
    cl::desc("Action to perform:"), cl::init(AC_Execute),
    cl::values(clEnumValN(AC_Execute, "execute",
                          "Load, link, and execute the inputs."),
               clEnumValN(AC_PrintLineInfo, "printline",
                          "Load, link, and print line information for each "
                          "function.")));

// Looked up exactly as spelled. Mach-O gives a C main the leading underscore; an ELF object
// normally needs -entry=main.
static cl::opt<std::string>
    EntryPoint("entry", cl::desc("Function to call as entry point."),
               cl::init("_main"));

static StringRef ProgramName;

namespace {

// Memory for the loader: read, write and execute rights on every block,
// no alignment applied, no outside function found by name. Outside symbols
// come from the process (the inherited lookup).
class TrivialMemoryManager : public RTDyldMemoryManager {
public:
  // Every block handed to the loader is recorded here or in DataMemory, which is how the
  // destructor finds it. Public because executeInput walks the code blocks.
  SmallVector<sys::MemoryBlock, 16> FunctionMemory;
  SmallVector<sys::MemoryBlock, 16> DataMemory;

  uint8_t *allocateCodeSection(uintptr_t Size, unsigned Alignment,
                               unsigned SectionID,
                               StringRef SectionName) override;
  uint8_t *allocateDataSection(uintptr_t Size, unsigned Alignment,
                               unsigned SectionID, StringRef SectionName,
                               bool IsReadOnly) override;

  void *getPointerToNamedFunction(const std::string &Name,
                                  bool AbortOnFailure = true) override {
    return nullptr;
  }

  // False means success in this interface. There are no rights left to apply, since allocate
  // grants the final ones at once.
  bool finalizeMemory(std::string *ErrMsg) override { return false; }

  void invalidateInstructionCache();

  // Unmaps all loaded code and data, so no address obtained from the loader may be used after the
  // manager is gone.
  ~TrivialMemoryManager() override {
    for (sys::MemoryBlock &B : FunctionMemory)
      sys::Memory::releaseMappedMemory(B);
    for (sys::MemoryBlock &B : DataMemory)
      sys::Memory::releaseMappedMemory(B);
  }

private:
  // Write access is needed beyond allocation: the loader first copies section bytes in and later
  // patches relocations. Execute access lets executeInput call straight into the block.
  static sys::MemoryBlock allocate(uintptr_t Size) {
    std::error_code EC;
    return sys::Memory::allocateMappedMemory(
        Size, nullptr,
        sys::Memory::MF_READ | sys::Memory::MF_WRITE | sys::Memory::MF_EXEC,
        EC);
  }
};

} // namespace

// Alignment goes unused; a new mapping starts on a page boundary, which already satisfies
// alignments up to the page size.
uint8_t *TrivialMemoryManager::allocateCodeSection(uintptr_t Size,
                                                   unsigned Alignment,
                                                   unsigned SectionID,
                                                   StringRef SectionName) {
  sys::MemoryBlock MB = allocate(Size);
  FunctionMemory.push_back(MB);
  return (uint8_t *)MB.base();
}

// IsReadOnly changes nothing: read-only sections stay writable and executable like the rest.
uint8_t *TrivialMemoryManager::allocateDataSection(uintptr_t Size,
                                                   unsigned Alignment,
                                                   unsigned SectionID,
                                                   StringRef SectionName,
                                                   bool IsReadOnly) {
  sys::MemoryBlock MB = allocate(Size);
  DataMemory.push_back(MB);
  return (uint8_t *)MB.base();
}

// Processors with separate instruction and data caches may otherwise fetch stale bytes after code
// was written as data. Data blocks are covered too, as they are also mapped executable.
void TrivialMemoryManager::invalidateInstructionCache() {
  for (const sys::MemoryBlock &B : FunctionMemory)
    sys::Memory::InvalidateInstructionCache(B.base(), B.allocatedSize());
  for (const sys::MemoryBlock &B : DataMemory)
    sys::Memory::InvalidateInstructionCache(B.base(), B.allocatedSize());
}

static void Message(const char *Type, const Twine &Msg) {
  errs() << ProgramName << ": " << Type << ": " << Msg << "\n";
}

// Returns 1 so that callers can pass it on as exit status. They write ::Error because the using
// directive also brings in the class llvm::Error, which makes the bare name ambiguous.
static int Error(const Twine &Msg) {
  Message("error", Msg);
  return 1;
}

// Reads one input; an error message (or none) explains a failure.
static std::unique_ptr<ObjectFile>
readInput(StringRef File, std::unique_ptr<MemoryBuffer> &Buffer,
          std::string &ErrorText) {
  ErrorOr<std::unique_ptr<MemoryBuffer>> InputBuffer =
      MemoryBuffer::getFileOrSTDIN(File);
  if (std::error_code EC = InputBuffer.getError()) {
    ErrorText = "unable to read input: '" + EC.message() + "'";
    return nullptr;
  }
  // The object file refers to these bytes without copying them, so the caller's Buffer must
  // outlive the returned object.
  Buffer = std::move(*InputBuffer);
  Expected<std::unique_ptr<ObjectFile>> Obj =
      ObjectFile::createObjectFile(Buffer->getMemBufferRef());
  if (!Obj) {
    ErrorText = toString(Obj.takeError());
    return nullptr;
  }
  return std::move(*Obj);
}

// Loads one input and prints the lines of its functions: the exit status.
static int printLineInfo(const std::string &File) {
  TrivialMemoryManager MemMgr;
  // The manager serves twice, as memory source and as symbol resolver. It is declared first so
  // that it outlives the loader.
  RuntimeDyld Dyld(MemMgr, MemMgr);

  std::unique_ptr<MemoryBuffer> Buffer;
  std::string ErrorText;
  std::unique_ptr<ObjectFile> Obj = readInput(File, Buffer, ErrorText);
  if (!Obj)
    return ::Error(ErrorText);

  std::unique_ptr<RuntimeDyld::LoadedObjectInfo> LoadedObjInfo =
      Dyld.loadObject(*Obj);
  if (Dyld.hasError() || !LoadedObjInfo)
    return ::Error(Dyld.getErrorString());

  // Unresolved symbols do not stop this path, because the loaded code is only described, not
  // called.
  Dyld.resolveRelocations();

  // The object as it lies in memory: its sections at their load
  // addresses.
  OwningBinary<ObjectFile> DebugObj =
      LoadedObjInfo->getObjectForDebug(*Obj);
  // Without a debug copy from the loader, the file's own object is used, with the addresses it
  // states.
  const ObjectFile &LoadedObj = DebugObj.getBinary() ? *DebugObj.getBinary()
                                                     : *Obj;
  std::unique_ptr<DIContext> Context = DWARFContext::create(LoadedObj);

  for (const auto &P : computeSymbolSizes(LoadedObj)) {
    const SymbolRef &Sym = P.first;
    Expected<SymbolRef::Type> Type = Sym.getType();
    if (!Type) {
      consumeError(Type.takeError());
      continue;
    }
    if (*Type != SymbolRef::ST_Function)
      continue;
    Expected<StringRef> Name = Sym.getName();
    Expected<uint64_t> Addr = Sym.getAddress();
    // Either result or both may hold an error, and LLVM requires each to be consumed; taking the
    // error of a successful one is harmless.
    if (!Name || !Addr) {
      consumeError(Name.takeError());
      consumeError(Addr.takeError());
      continue;
    }
    uint64_t Size = P.second;
    if (!Size)
      continue;

    outs() << "Function: " << *Name << ", Size = " << Size << "\n";

    // Stays undefined for a symbol without a section. Otherwise the index tells apart equal
    // addresses in different sections.
    uint64_t SectionIndex = SectionedAddress::UndefSection;
    if (Expected<section_iterator> Sec = Sym.getSection()) {
      if (*Sec != LoadedObj.section_end())
        SectionIndex = (*Sec)->getIndex();
    } else {
      consumeError(Sec.takeError());
    }
    DILineInfoTable Lines = Context->getLineInfoForAddressRange(
        {*Addr, SectionIndex}, Size,
        DILineInfoSpecifier(
            DILineInfoSpecifier::FileLineInfoKind::RawValue,
            DILineInfoSpecifier::FunctionNameKind::None));
    // Offsets are decimal and relative to the function: an entry at 0x1010 in a function at 0x1000
    // prints as 16.
    for (const auto &L : Lines)
      outs() << "  Line info @ " << L.first - *Addr << ": "
             << L.second.FileName << ", line:" << L.second.Line << "\n";
  }
  return 0;
}

static int printLineInfoForInput() {
  if (InputFileList.empty())
    InputFileList.push_back("-");
  for (const std::string &File : InputFileList) {
    // Each input gets its own memory and loader, in a child process: a
    // malformed object can crash the loader or the debug-information
    // reader. A closed pipe is a failed write, not a crash.
    int Status =
        korvo_tools::runIsolatedWriting([&] { return printLineInfo(File); });
    // A negative status means the isolated call did not finish normally, so the message is issued
    // here. A positive one is passed on without a further message. Both end the run before later
    // inputs.
    if (Status < 0)
      return ::Error("malformed input: '" + File + "'");
    if (Status != 0)
      return Status;
  }
  return 0;
}

static int executeInput() {
  // One memory manager and one loader serve all inputs.
  TrivialMemoryManager MemMgr;
  RuntimeDyld Dyld(MemMgr, MemMgr);

  if (InputFileList.empty())
    InputFileList.push_back("-");
  // Declared before Objects, so destroyed after them: each object still points into its buffer.
  std::vector<std::unique_ptr<MemoryBuffer>> Buffers;
  std::vector<std::unique_ptr<ObjectFile>> Objects;
  // Relocations wait until this loop ends, so the first input may use a symbol that the last one
  // defines. One failing input ends the run before any code is called.
  for (const std::string &File : InputFileList) {
    std::unique_ptr<MemoryBuffer> Buffer;
    std::string ErrorText;
    std::unique_ptr<ObjectFile> Obj = readInput(File, Buffer, ErrorText);
    if (!Obj)
      return ::Error(ErrorText);
    std::unique_ptr<RuntimeDyld::LoadedObjectInfo> Info = Dyld.loadObject(*Obj);
    if (Dyld.hasError() || !Info)
      return ::Error(Dyld.getErrorString());
    Buffers.push_back(std::move(Buffer));
    Objects.push_back(std::move(Obj));
  }

  // An unresolved symbol leaves code unrelocated: it must never run.
  Dyld.resolveRelocations();
  if (Dyld.hasError())
    return ::Error(Dyld.getErrorString());
  // Must follow resolveRelocations, which still writes into the code.
  MemMgr.invalidateInstructionCache();

  void *MainAddress = Dyld.getSymbolLocalAddress(EntryPoint);
  if (!MainAddress)
    return ::Error("no definition for '" + EntryPoint + "'");

  // The blocks already allow execution; only the caches need a word.
  for (const sys::MemoryBlock &Data : MemMgr.FunctionMemory) {
    sys::Memory::InvalidateInstructionCache(Data.base(), Data.allocatedSize());
    if (std::error_code EC = sys::Memory::protectMappedMemory(
            Data, sys::Memory::MF_READ | sys::Memory::MF_WRITE |
                      sys::Memory::MF_EXEC))
      return ::Error("unable to mark function executable: '" + EC.message() +
                   "'");
  }

  // Goes to standard error, leaving standard output to the loaded program.
  errs() << "loaded '" << EntryPoint << "' at: " << MainAddress << "\n";

  // Nothing checks the symbol's real signature; the entry must accept these two parameters and
  // return int.
  int (*Main)(int, const char **) = (int (*)(int, const char **))MainAddress;
  // The first input's name stands as the program name.
  const char *Argv[2] = {InputFileList[0].c_str(), nullptr};
  // Runs while MemMgr and the buffers are still alive. The returned value becomes this tool's exit
  // status.
  return Main(1, Argv);
}

int main(int argc, char **argv) {
  korvo_tools::ToolStart Start(argc, argv);
  korvo_tools::exitOnOutputError(argv[0]);
  // Set before either action runs, since Message puts it in front of each error.
  ProgramName = argv[0];
  cl::ParseCommandLineOptions(argc, argv, "llvm MC-JIT tool\n");
  // The loaded code calls into this process and its C library.
  sys::DynamicLibrary::LoadLibraryPermanently(nullptr);

  switch (Action) {
  case AC_Execute:
    return executeInput();
  case AC_PrintLineInfo:
    return printLineInfoForInput();
  }
  return 1;
}
