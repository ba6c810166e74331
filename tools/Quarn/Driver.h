//===- Driver.h - Pieces of the quarn main program --------------*- C++ -*-===//
#ifndef QUARN_DRIVER_H
#define QUARN_DRIVER_H

#include <string>
#include <vector>

namespace llvm {
class Function;
class FunctionPass;
class Module;
}

namespace quarn {

class PatternDesc;
class QrnCtx;

// Registers LLVM's pass groups and every target (Korvo's where built).
void InitializeLLVM();

// Enables the patterns the command line asks for.
void InitializePattern(QrnCtx &GCtx);

// The wrapper Name(argc, argv) that reads the input with scanf("%u") and
// returns QuarnMain's result.
llvm::Function *CreateMainWrapper(QrnCtx &GCtx, llvm::Function *QuarnMain,
                                  const std::string &Name);

// The pattern tree of the main function's descriptors as a dot graph.
std::string PatternTreeDot(const QrnCtx &GCtx,
                           const std::vector<PatternDesc *> &Descs);

// LLVM's fatal-error report: "LLVM ERROR: " and the message on standard
// error; files still being written are removed; exit status 1.
[[noreturn]] void FatalError(const std::string &Msg);

// Keeps closed standard descriptors from being taken by files opened later,
// and makes a failed write of standard output or error, found when the
// process ends, one line ("cannot write standard output: ...") and exit
// status 1 instead of a crash report.
void GuardStandardStreams();

// Makes running out of memory end the run with "quarn: out of memory" and
// status 1, removing the output files being written. Replaces LLVM's
// handlers, which abort.
void HandleOutOfMemory();

// The same end, for an allocation failure that arrives as an exception.
[[noreturn]] void OutOfMemory();

// The pass that writes the CFG dot file of each function, as LLVM's CFG
// printer (with function bodies) or CFG-only printer does.
llvm::FunctionPass *CreateCFGDotWriter(bool CFGOnly);

// CFG dot files are named "cfg.<function>.dot" unless the command line
// chose another prefix.
void SetCFGFilePrefix();

// Writes Content to Path, or stops with LLVM's fatal-error report.
void WriteOutputFile(const std::string &Path, const std::string &Content);

namespace debug {
void DumpRegisteredPasses();
}

} // namespace quarn

#endif
