// dbginfoprint: prints the DWARF debug information of object files, or the
// source line, function and inlining chain of one address.
#include "OutputCheck.h"
#include "ToolStart.h"

#include "llvm/DebugInfo/DIContext.h"
#include "llvm/DebugInfo/DWARF/DWARFContext.h"
#include "llvm/Object/ObjectFile.h"
#include "llvm/Support/CommandLine.h"
#include "llvm/Support/Error.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/TargetSelect.h"
#include "llvm/Support/WithColor.h"
#include "llvm/Support/raw_ostream.h"

#include <string>

using namespace llvm;
using namespace llvm::object;

namespace {

// The section selections of the command line, numbered as they always
// were; each selects this version's sections of that kind (".dwo" ones
// included).
enum DumpKind {
  DumpAll = 1,
  DumpAbbrev = 2,
  DumpAbbrevDwo = 3,
  DumpAranges = 4,
  DumpFrames = 5,
  DumpInfo = 6,
  DumpInfoDwo = 7,
  DumpTypes = 8,
  DumpLine = 9,
  DumpLoc = 10,
  DumpRanges = 11,
  DumpPubnames = 12,
  DumpPubtypes = 13,
  DumpGnuPubnames = 14,
  DumpGnuPubtypes = 15,
  DumpStr = 16,
  DumpStrDwo = 17,
  DumpStrOffsetsDwo = 18
};

} // namespace

static cl::list<std::string> InputFilenames(cl::Positional,
                                            cl::desc("<input object files>"),
                                            cl::ZeroOrMore);

static cl::opt<unsigned long long>
    Address("address", cl::init(-1ULL),
            cl::desc("Print line information for a given address"));

static cl::opt<bool> PrintFunctions(
    "functions", cl::init(false),
    cl::desc("Print function names as well as line information for a given "
             "address"));

static cl::opt<bool>
    PrintInlining("inlining", cl::init(false),
                  cl::desc("Print all inlined frames for a given address"));

static cl::opt<DumpKind> DumpType(
    "debug-dump", cl::init(DumpAll), cl::desc("Dump of debug sections:"),
    cl::values(clEnumValN(DumpAll, "all", "Dump all debug sections"),
               clEnumValN(DumpAbbrev, "abbrev", ".debug_abbrev"),
               clEnumValN(DumpAbbrevDwo, "abbrev.dwo", ".debug_abbrev.dwo"),
               clEnumValN(DumpAranges, "aranges", ".debug_aranges"),
               clEnumValN(DumpInfo, "info", ".debug_info"),
               clEnumValN(DumpInfoDwo, "info.dwo", ".debug_info.dwo"),
               clEnumValN(DumpTypes, "types", ".debug_types"),
               clEnumValN(DumpLine, "line", ".debug_line"),
               clEnumValN(DumpLoc, "loc", ".debug_loc"),
               clEnumValN(DumpFrames, "frames", ".debug_frame"),
               clEnumValN(DumpRanges, "ranges", ".debug_ranges"),
               clEnumValN(DumpPubnames, "pubnames", ".debug_pubnames"),
               clEnumValN(DumpPubtypes, "pubtypes", ".debug_pubtypes"),
               clEnumValN(DumpGnuPubnames, "gnu_pubnames",
                          ".debug_gnu_pubnames"),
               clEnumValN(DumpGnuPubtypes, "gnu_pubtypes",
                          ".debug_gnu_pubtypes"),
               clEnumValN(DumpStr, "str", ".debug_str"),
               clEnumValN(DumpStrDwo, "str.dwo", ".debug_str.dwo"),
               clEnumValN(DumpStrOffsetsDwo, "str_offsets.dwo",
                          ".debug_str_offsets.dwo")));

// The dump flags of this version for a selection.
static uint64_t dumpFlags(DumpKind K) {
  switch (K) {
  case DumpAll:
    return DIDT_All;
  case DumpAbbrev:
  case DumpAbbrevDwo:
    return DIDT_DebugAbbrev;
  case DumpAranges:
    return DIDT_DebugAranges;
  case DumpFrames:
    return DIDT_DebugFrame;
  case DumpInfo:
  case DumpInfoDwo:
    return DIDT_DebugInfo;
  case DumpTypes:
    return DIDT_DebugTypes;
  case DumpLine:
    return DIDT_DebugLine;
  case DumpLoc:
    return DIDT_DebugLoc;
  case DumpRanges:
    return DIDT_DebugRanges;
  case DumpPubnames:
    return DIDT_DebugPubnames;
  case DumpPubtypes:
    return DIDT_DebugPubtypes;
  case DumpGnuPubnames:
    return DIDT_DebugGnuPubnames;
  case DumpGnuPubtypes:
    return DIDT_DebugGnuPubtypes;
  case DumpStr:
  case DumpStrDwo:
    return DIDT_DebugStr;
  case DumpStrOffsetsDwo:
    return DIDT_DebugStrOffsets;
  }
  return DIDT_All;
}

static void PrintDILineInfo(DILineInfo dli) {
  if (PrintFunctions)
    outs() << (dli.FunctionName.empty() ? "<unknown>" : dli.FunctionName)
           << "\n";
  outs() << (dli.FileName.empty() ? "<unknown>" : dli.FileName) << ':'
         << dli.Line << ':' << dli.Column << '\n';
}

static void DumpInput(StringRef Filename) {
  ErrorOr<std::unique_ptr<MemoryBuffer>> BuffOrErr =
      MemoryBuffer::getFileOrSTDIN(Filename);
  if (std::error_code EC = BuffOrErr.getError()) {
    outs().flush();
    errs() << Filename << ": " << EC.message() << "\n";
    return;
  }
  std::unique_ptr<MemoryBuffer> Buff = std::move(*BuffOrErr);

  Expected<std::unique_ptr<ObjectFile>> ObjOrErr =
      ObjectFile::createObjectFile(Buff->getMemBufferRef());
  if (!ObjOrErr) {
    consumeError(ObjOrErr.takeError());
    outs().flush();
    errs() << Filename << ": Unknown object file format\n";
    return;
  }
  std::unique_ptr<ObjectFile> Obj = std::move(*ObjOrErr);

  // Problems inside the data are reported and the dump goes on.
  std::unique_ptr<DWARFContext> DICtx = DWARFContext::create(
      *Obj, DWARFContext::ProcessDebugRelocations::Process, nullptr, "",
      WithColor::defaultErrorHandler, WithColor::defaultWarningHandler);

  if (Address == -1ULL) {
    // Registers by their names where LLVM knows the target (not Korvo).
    consumeError(DICtx->loadRegisterInfo(*Obj));
    outs() << Filename << ":\tfile format " << Obj->getFileFormatName()
           << "\n\n";
    DIDumpOptions Opts;
    Opts.DumpType = dumpFlags(DumpType);
    // Every entry of a unit, not only the unit's own.
    Opts.ShowChildren = true;
    DICtx->dump(outs(), Opts);
    return;
  }

  // Print line info for the specified address.
  DILineInfoSpecifier Spec(
      DILineInfoSpecifier::FileLineInfoKind::AbsoluteFilePath,
      PrintFunctions ? DILineInfoSpecifier::FunctionNameKind::LinkageName
                     : DILineInfoSpecifier::FunctionNameKind::None);
  // A linked program is looked up without a section. In a relocatable
  // object every code section starts at 0: the address is an offset into
  // the first code section that holds it and has an answer for it.
  object::SectionedAddress Addr{Address, object::SectionedAddress::UndefSection};
  if (Obj->isRelocatableObject()) {
    for (const SectionRef &Sec : Obj->sections()) {
      if (!Sec.isText() || Address < Sec.getAddress() ||
          Address - Sec.getAddress() >= Sec.getSize())
        continue;
      object::SectionedAddress InSection{Address, Sec.getIndex()};
      if (!DICtx->getLineInfoForAddress(InSection, Spec).FileName.empty() ||
          DICtx->getInliningInfoForAddress(InSection, Spec)
                  .getNumberOfFrames() > 0) {
        Addr = InSection;
        break;
      }
    }
  }
  if (!PrintInlining) {
    PrintDILineInfo(DICtx->getLineInfoForAddress(Addr, Spec));
    return;
  }
  DIInliningInfo InliningInfo = DICtx->getInliningInfoForAddress(Addr, Spec);
  uint32_t n = InliningInfo.getNumberOfFrames();
  if (n == 0) {
    // Print one empty debug line info in any case.
    PrintDILineInfo(DILineInfo());
  } else {
    for (uint32_t i = 0; i < n; i++)
      PrintDILineInfo(InliningInfo.getFrame(i));
  }
}

int main(int argc, char **argv) {
  korvo_tools::ToolStart Start(argc, argv);
  korvo_tools::exitOnOutputError(argv[0]);
  cl::ParseCommandLineOptions(argc, argv, "llvm dwarf dumper\n");
  // The targets' register names for the dumps.
  InitializeAllTargetInfos();
  InitializeAllTargetMCs();

  // Defaults to a.out if no filenames specified.
  if (InputFilenames.size() == 0)
    InputFilenames.push_back("a.out");

  // Malformed debug information can crash the reader: such an input is
  // reported and skipped like the others. Output that cannot be written
  // ends the run; a closed pipe is such a write error, not a crash.
  for (const std::string &F : InputFilenames) {
    int Status = korvo_tools::runIsolatedWriting([&] {
      DumpInput(F);
      return 0;
    });
    if (Status < 0)
      errs() << F << ": malformed debug information\n";
    else if (Status != 0)
      return Status;
  }

  return 0;
}
