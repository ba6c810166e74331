//===- GuardPrepass.cpp - Guarded statements for LLVM's assembly parser ---===//
#include "Korvo/GuardPrepass.h"
#include "llvm/MC/MCContext.h"
#include "llvm/Support/raw_ostream.h"
#include <algorithm>
#include <cctype>
#include <cstring>

using namespace llvm;

namespace korvo {

namespace {

bool isLabelChar(char C) {
  return std::isalnum(static_cast<unsigned char>(C)) || C == '_' || C == '.' ||
         C == '$' || C == '@';
}

// Splits off the lines of a text: (offset, length without the line end).
std::vector<std::pair<size_t, size_t>> splitLines(StringRef T) {
  std::vector<std::pair<size_t, size_t>> Lines;
  size_t Start = 0;
  while (Start <= T.size()) {
    size_t End = T.find('\n', Start);
    if (End == StringRef::npos) {
      Lines.push_back({Start, T.size() - Start});
      break;
    }
    Lines.push_back({Start, End - Start});
    Start = End + 1;
  }
  return Lines;
}

// The pieces of the text as the assembler's lexer sees them: what ends a
// statement, what it skips, and code.
enum class Piece { Blank, StatementEnd, Separator, BlockComment, Code };

// The piece starting at I (I < T.size()); End is set past it.
Piece nextPiece(StringRef T, size_t I, size_t &End) {
  size_t N = T.size();
  char C = T[I];
  End = I + 1;
  switch (C) {
  case ' ':
  case '\t':
    return Piece::Blank;
  case '\n':
    return Piece::StatementEnd;
  case '\r':
    if (End < N && T[End] == '\n')
      ++End;
    return Piece::StatementEnd;
  case ';':
    return Piece::Separator;
  case '#':
    break;
  case '/':
    if (End < N && T[End] == '*') {
      size_t Close = T.find("*/", I + 2);
      End = Close == StringRef::npos ? N : Close + 2;
      return Piece::BlockComment;
    }
    if (End < N && T[End] == '/')
      break;
    return Piece::Code;
  case '"':
    // A string runs to its closing quote, over line ends too; a backslash
    // escapes the next character.
    while (End < N && T[End] != '"')
      End += T[End] == '\\' ? 2 : 1;
    End = std::min(End + 1, N);
    return Piece::Code;
  case '\'':
    // A character literal: one character or an escaped one, then a quote.
    if (End < N && T[End] == '\\')
      ++End;
    if (End < N)
      ++End;
    if (End < N && T[End] == '\'')
      ++End;
    return Piece::Code;
  default:
    return Piece::Code;
  }
  // A line comment, with its line end.
  while (End < N && T[End] != '\n' && T[End] != '\r')
    ++End;
  if (End < N && T[End] == '\r')
    ++End;
  if (End < N && T[End] == '\n')
    ++End;
  return Piece::StatementEnd;
}

} // namespace

GuardPrepass::GuardPrepass(StringRef Src) : Source(Src.str()) {
  SourceLines = splitLines(Source);
  Insertions.resize(SourceLines.size());
  StringRef T(Source);
  size_t N = T.size();

  // Edits in text order: Text inserted at Offset, or replacing the one blank
  // there.
  struct Edit {
    size_t Offset;
    const char *Text;
    bool Replace;
  };
  std::vector<Edit> Edits;
  bool InBraces = false;

  size_t I = 0;
  while (I < N) {
    // One statement from I: its code characters (first offsets of code
    // pieces, and single characters), its last code end, its braces.
    size_t StmtStart = I;
    std::vector<size_t> CodeAt;
    size_t LastCodeEnd = StringRef::npos;
    bool HasClose = false;
    size_t Next = N;
    while (I < N) {
      size_t End;
      Piece P = nextPiece(T, I, End);
      if (P == Piece::StatementEnd || P == Piece::Separator) {
        Next = End;
        break;
      }
      if (P == Piece::Code) {
        CodeAt.push_back(I);
        LastCodeEnd = End;
        if (T[I] == '}' && End == I + 1)
          HasClose = true;
      }
      I = End;
    }

    // The first token after labels.
    size_t J = 0;
    for (;;) {
      size_t K = J;
      while (K < CodeAt.size() && isLabelChar(T[CodeAt[K]]) &&
             (K == J || CodeAt[K] == CodeAt[K - 1] + 1))
        ++K;
      if (K > J && K < CodeAt.size() && T[CodeAt[K]] == ':') {
        J = K + 1;
        continue;
      }
      break;
    }

    if (J < CodeAt.size()) {
      size_t G = CodeAt[J];
      if (T[G] == '(' && !(HasClose && !InBraces)) {
        const char *Marker = InBraces ? "*" : "{";
        if (G > StmtStart && (T[G - 1] == ' ' || T[G - 1] == '\t'))
          Edits.push_back({G - 1, Marker, true});
        else
          Edits.push_back({G, Marker, false});
        // The one-instruction bundle closes after the statement's last
        // code, before blanks and comments.
        if (!InBraces)
          Edits.push_back({LastCodeEnd, " }", false});
        Changed = true;
      } else if (T[G] == '{') {
        InBraces = true;
      }
    }
    if (HasClose)
      InBraces = false;
    I = Next;
  }

  // Apply the edits; insertions are kept per line for the column map.
  size_t Copied = 0, Line = 0;
  for (const Edit &E : Edits) {
    Text.append(Source, Copied, E.Offset - Copied);
    while (Line + 1 < SourceLines.size() && SourceLines[Line + 1].first <= E.Offset)
      ++Line;
    Text += E.Text;
    if (E.Replace) {
      Copied = E.Offset + 1;
    } else {
      Copied = E.Offset;
      Insertions[Line].push_back({unsigned(E.Offset - SourceLines[Line].first),
                                  unsigned(std::strlen(E.Text))});
    }
  }
  Text.append(Source, Copied, StringRef::npos);
  TextLines = splitLines(Text);
}

std::unique_ptr<MemoryBuffer> GuardPrepass::makeBuffer(StringRef Name) const {
  return MemoryBuffer::getMemBufferCopy(Text, Name);
}

unsigned GuardPrepass::originalColumn(unsigned Line, unsigned Column) const {
  if (Line == 0 || Line > Insertions.size())
    return Column;
  unsigned Acc = 0;
  for (const Insertion &In : Insertions[Line - 1]) {
    unsigned NewPos = In.Column + Acc;
    if (Column < NewPos)
      break;
    if (Column < NewPos + In.Length)
      return In.Column;
    Acc += In.Length;
  }
  return Column - Acc;
}

StringRef GuardPrepass::originalLine(unsigned Line) const {
  if (Line == 0 || Line > SourceLines.size())
    return StringRef();
  return StringRef(Source).substr(SourceLines[Line - 1].first,
                                  SourceLines[Line - 1].second);
}

SMDiagnostic GuardPrepass::translate(const SMDiagnostic &D) const {
  int Line = D.getLineNo();
  if (Line <= 0 || size_t(Line) > TextLines.size())
    return D;
  StringRef Rewritten = StringRef(Text).substr(TextLines[Line - 1].first,
                                               TextLines[Line - 1].second);
  if (D.getLineContents() != Rewritten)
    return D;
  std::vector<std::pair<unsigned, unsigned>> Ranges;
  for (const auto &R : D.getRanges())
    Ranges.push_back({originalColumn(Line, R.first), originalColumn(Line, R.second)});
  int Col = D.getColumnNo() < 0 ? D.getColumnNo()
                                : int(originalColumn(Line, D.getColumnNo()));
  return SMDiagnostic(*D.getSourceMgr(), D.getLoc(), D.getFilename(), Line, Col,
                      D.getKind(), D.getMessage(), originalLine(Line), Ranges,
                      D.getFixIts());
}

void GuardPrepass::installDiagHandler(SourceMgr &SM, raw_ostream &OS) const {
  DiagOS = &OS;
  SM.setDiagHandler(
      [](const SMDiagnostic &D, void *Ctx) {
        const auto *PP = static_cast<const GuardPrepass *>(Ctx);
        PP->translate(D).print(nullptr, *PP->DiagOS, /*ShowColors=*/false);
      },
      const_cast<GuardPrepass *>(this));
}

void GuardPrepass::installDiagHandler(MCContext &Ctx, raw_ostream &OS) const {
  DiagOS = &OS;
  Ctx.setDiagnosticHandler([this](const SMDiagnostic &D, bool, const SourceMgr &,
                                  std::vector<const MDNode *> &) {
    translate(D).print(nullptr, *DiagOS, /*ShowColors=*/false);
  });
}

} // namespace korvo
