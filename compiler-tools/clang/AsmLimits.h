// Bounds of the integrated assembler on hostile sources: the size of a
// source file, the depth of nested .include files and the stack that the
// expression and macro parsers recurse on.
#pragma once

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/ErrorOr.h"
#include "llvm/Support/MemoryBuffer.h"

#include <cstdint>
#include <memory>
#include <string>

namespace llvm {
class MCAsmParser;
class MCAsmParserExtension;
class MCContext;
class SMDiagnostic;
class SourceMgr;
} // namespace llvm

namespace korvo_clang {

// Largest assembly source read (regular files, pipes and devices alike),
// and most bytes of the files .include reads in all.
constexpr uint64_t MaxAssemblySource = uint64_t(1) << 31;

// Reads PATH ("-" for standard input) as text: errc::file_too_large for a
// source over MaxAssemblySource, found while reading.
llvm::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>>
readAssemblySource(llvm::StringRef Path);

// Deepest chain of .include files, and most .include directives in a run.
constexpr unsigned MaxIncludeDepth = 200;
constexpr unsigned MaxIncludes = 10000;

// Checks every .include of PARSER against the limits above before the
// parser reads the file (found as is or in INCLUDEDIRS), which must be a
// regular file; the extension must outlive the parse.
std::unique_ptr<llvm::MCAsmParserExtension>
limitIncludes(llvm::MCAsmParser &Parser,
              llvm::ArrayRef<std::string> IncludeDirs);

// Most bytes that .rept and .rep directives may expand to in all, each
// repetition counted one byte more than its body.
constexpr uint64_t MaxRepeatedBytes = uint64_t(1) << 26;

// Checks every .rept of PARSER against MaxRepeatedBytes before the parser
// expands it; the extension must outlive the parse. Not for a parse that
// makes debugging information: its line records would look for the
// repeated lines in the wrong buffer.
std::unique_ptr<llvm::MCAsmParserExtension>
limitRepetitions(llvm::MCAsmParser &Parser);

// Most errors the assembler reports; the next one ends it.
constexpr unsigned MaxErrors = 20;

// Counts the errors the parser reports through the source manager SM's
// handler, or with none through the context CTX, which still print them.
// In place of one past MaxErrors it prints PREFIX and a message and ends
// as after a fatal error. Install before the parser is made; the result
// must outlive it.
class ErrorLimit {
public:
  ErrorLimit(llvm::SourceMgr &SM, llvm::MCContext &Ctx, const char *Prefix);

private:
  static void handle(const llvm::SMDiagnostic &D, void *Context);

  const char *Prefix;
  void (*Previous)(const llvm::SMDiagnostic &, void *);
  void *PreviousContext;
  unsigned Errors = 0;
};

// Runs WORK on a thread with a stack of STACKSIZE bytes. Should the stack
// still run out there, the process prints PREFIX and a message to
// standard error, removes the files registered for removal, unfinished
// output files and REMOVE (when given) and exits with status 1.
bool runWithStack(llvm::function_ref<bool()> Work, size_t StackSize,
                  const char *Prefix, const char *Remove = nullptr);

// Whether the caller runs as the work of runWithStack.
bool inStackWork();

// Ends the assembler after a fatal error, by default the process with
// STATUS. A fuzz harness ends only the work of runWithStack instead, which
// then counts as failed.
extern void (*FatalErrorExit)(int Status);

} // namespace korvo_clang
