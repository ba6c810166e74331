//===- KorvoMCAsmInfo.cpp - Korvo assembly syntax description -------------===//
#include "KorvoMCAsmInfo.h"
#include "llvm/Support/CommandLine.h"

using namespace llvm;

// Describes the Korvo assembly syntax to LLVM and carries the print-bytes option to the
// instruction printer as the assembler dialect.
static cl::opt<PrintBytesLevel> PrintBytes(
    "fkorvo-print-bytes", cl::desc("Print immediates as bytes in assembler"),
    cl::init(PrintBytesNone),
    cl::values(clEnumValN(PrintBytesNone, "none", "Print immediates as stored"),
               clEnumValN(PrintBytesCall, "call", "Print call immediates in bytes"),
               clEnumValN(PrintBytesAll, "all", "Print all immediates in bytes")));

KorvoMCAsmInfo::KorvoMCAsmInfo(const Triple &) {
  CodePointerSize = 4;
  CalleeSaveStackSlotSize = 4;
  IsLittleEndian = false;
  StackGrowsUp = false;
  // A long-immediate instruction takes two 32-bit words.
  MaxInstLength = 8;
  SeparatorString = ";";
  CommentString = "#";
  LabelSuffix = ":";
  PrivateGlobalPrefix = ".L";
  PrivateLabelPrefix = ".L";
  Data16bitsDirective = "\t.half\t";
  Data32bitsDirective = "\t.word\t";
  // The option is read once, here, so the command line must be parsed before this object is built.
  AssemblerDialect = PrintBytes;
  SupportsDebugInformation = true;
}

KorvoMCAsmInfo::~KorvoMCAsmInfo() = default;
