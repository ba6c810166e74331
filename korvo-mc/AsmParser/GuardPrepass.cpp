//===- GuardPrepass.cpp - Guarded statements for LLVM's assembly parser ---===//
#include "Korvo/GuardPrepass.h"
#include "llvm/MC/MCContext.h"
#include "llvm/Support/raw_ostream.h"
#include <cctype>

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

} // namespace

GuardPrepass::GuardPrepass(StringRef Src) : Source(Src.str()) {
  SourceLines = splitLines(Source);
  Insertions.resize(SourceLines.size());
  bool InBraces = false, InBlockComment = false;

  for (size_t L = 0; L < SourceLines.size(); ++L) {
    std::string Line = Source.substr(SourceLines[L].first, SourceLines[L].second);
    std::string Out;
    std::vector<Insertion> &Ins = Insertions[L];
    size_t I = 0, N = Line.size();
    size_t Copied = 0; // characters of Line already in Out

    auto copyTo = [&](size_t Pos) {
      Out.append(Line, Copied, Pos - Copied);
      Copied = Pos;
    };

    while (I <= N) {
      // One statement: [StmtStart, StmtEnd); it ends at ";", a comment or
      // the line end.
      size_t StmtStart = I;
      size_t Pos = I;
      size_t CommentAt = StringRef::npos;
      bool HasClose = false;
      size_t End = I;
      // Scan the statement once for its end and its braces.
      {
        size_t J = I;
        bool InString = false;
        while (J < N) {
          char C = Line[J];
          if (InBlockComment) {
            if (C == '*' && J + 1 < N && Line[J + 1] == '/') {
              InBlockComment = false;
              ++J;
            }
          } else if (InString) {
            // A backslash at the line end escapes nothing.
            if (C == '\\' && J + 1 < N)
              ++J;
            else if (C == '"')
              InString = false;
          } else if (C == '"') {
            InString = true;
          } else if (C == '#' || (C == '/' && J + 1 < N && Line[J + 1] == '/')) {
            CommentAt = J;
            break;
          } else if (C == '/' && J + 1 < N && Line[J + 1] == '*') {
            InBlockComment = true;
            ++J;
          } else if (C == ';') {
            break;
          } else if (C == '}') {
            HasClose = true;
          }
          ++J;
        }
        End = J;
      }

      // The first token, after blanks and labels.
      for (;;) {
        while (Pos < End && (Line[Pos] == ' ' || Line[Pos] == '\t'))
          ++Pos;
        size_t K = Pos;
        while (K < End && isLabelChar(Line[K]))
          ++K;
        size_t C = K;
        while (C < End && (Line[C] == ' ' || Line[C] == '\t'))
          ++C;
        if (K > Pos && C < End && Line[C] == ':') {
          Pos = C + 1;
          continue;
        }
        break;
      }

      if (Pos < End && Line[Pos] == '(' && !(HasClose && !InBraces)) {
        char Marker = InBraces ? '*' : '{';
        if (Pos > StmtStart && (Line[Pos - 1] == ' ' || Line[Pos - 1] == '\t')) {
          copyTo(Pos - 1);
          Out += Marker;
          Copied = Pos;
        } else {
          copyTo(Pos);
          Out += Marker;
          Ins.push_back({unsigned(Pos), 1});
        }
        if (!InBraces) {
          // Close the one-instruction bundle at the statement's end, before
          // trailing blanks.
          size_t CloseAt = End;
          while (CloseAt > Pos && (Line[CloseAt - 1] == ' ' || Line[CloseAt - 1] == '\t' ||
                                   Line[CloseAt - 1] == '\r'))
            --CloseAt;
          copyTo(CloseAt);
          Out += " }";
          Ins.push_back({unsigned(CloseAt), 2});
        }
        Changed = true;
      } else if (Pos < End && Line[Pos] == '{') {
        InBraces = true;
      }
      if (HasClose)
        InBraces = false;

      if (CommentAt != StringRef::npos || End >= N)
        break;
      I = End + 1; // past the ";"
    }
    copyTo(N);
    Text += Out;
    if (L + 1 < SourceLines.size())
      Text += '\n';
  }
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
