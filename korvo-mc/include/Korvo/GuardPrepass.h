//===- GuardPrepass.h - Guarded statements for LLVM's assembly parser ------===//
//
// LLVM 14's generic assembly parser rejects a statement that begins with
// "(". Every program that assembles Korvo text runs its source through this
// pre-pass first:
//   - a guarded statement outside braces, "($p1) add ...", becomes the
//     equivalent one-instruction bundle "{($p1) add ... }";
//   - a guarded statement inside an open bundle gets a "*" in front, a
//     statement start that the Korvo parser reads as "guard follows".
// Lines keep their numbers; a column map leads diagnostics of the rewritten
// text back to the user's text.
//
// Typical use:
//   korvo::GuardPrepass PP(Input->getBuffer());
//   PP.installDiagHandler(SrcMgr, errs());          // before the parser
//   PP.installDiagHandler(Ctx, errs());             // the MCContext
//   SrcMgr.AddNewSourceBuffer(PP.makeBuffer(Input->getBufferIdentifier()),
//                             SMLoc());
//
//===----------------------------------------------------------------------===//
#ifndef KORVO_GUARDPREPASS_H
#define KORVO_GUARDPREPASS_H

#include "llvm/ADT/StringRef.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace llvm {
class MCContext;
class raw_ostream;
} // namespace llvm

namespace korvo {

class GuardPrepass {
public:
  explicit GuardPrepass(llvm::StringRef Source);

  /// The rewritten text.
  const std::string &text() const { return Text; }
  /// True when some statement was rewritten.
  bool changed() const { return Changed; }
  /// A buffer holding the rewritten text under the given name.
  std::unique_ptr<llvm::MemoryBuffer> makeBuffer(llvm::StringRef Name) const;

  /// The 0-based column of the user's line (1-based line number) that a
  /// column of the rewritten line stands for.
  unsigned originalColumn(unsigned Line, unsigned Column) const;
  /// The user's text of a line (1-based), without its line end.
  llvm::StringRef originalLine(unsigned Line) const;

  /// The diagnostic as it reads against the user's text: column, ranges
  /// and line contents mapped back. Diagnostics of other text pass as they
  /// are.
  llvm::SMDiagnostic translate(const llvm::SMDiagnostic &D) const;

  /// Makes the source manager print every diagnostic, translated, to OS.
  /// Install it before the assembly parser is created; the prepass object
  /// must outlive the source manager's use.
  void installDiagHandler(llvm::SourceMgr &SM, llvm::raw_ostream &OS) const;
  /// The same for the errors that the machine-code context reports while
  /// the object is written (fixups, relocations, layout).
  void installDiagHandler(llvm::MCContext &Ctx, llvm::raw_ostream &OS) const;

private:
  struct Insertion {
    unsigned Column; // in the user's line
    unsigned Length; // characters inserted before it
  };
  std::string Source;
  std::string Text;
  std::vector<std::pair<size_t, size_t>> SourceLines; // offset, length
  std::vector<std::pair<size_t, size_t>> TextLines;
  std::vector<std::vector<Insertion>> Insertions;     // per line
  bool Changed = false;
  mutable llvm::raw_ostream *DiagOS = nullptr;
};

} // namespace korvo

#endif
