// Parser of machine-code markup: "<name modifiers:content>" tags, with
// "<<" and ">>" standing for literal brackets.
#pragma once

#include "llvm/ADT/StringRef.h"
#include "llvm/Support/SMLoc.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/raw_ostream.h"

namespace markupdump {

class MarkupLexer {
  const char *Start, *CurPtr, *End;

public:
  MarkupLexer(llvm::StringRef Source)
      : Start(Source.begin()), CurPtr(Source.begin()), End(Source.end()) {}

  bool isEOF() const { return CurPtr == End; }
  // The next byte (0-255) and advance; -1 at the end.
  int getNextChar() {
    if (CurPtr == End)
      return -1;
    return (unsigned char)*CurPtr++;
  }
  int peekNextChar() const {
    if (CurPtr == End)
      return -1;
    return (unsigned char)*CurPtr;
  }
  const char *getPosition() const { return CurPtr; }
  const char *getStart() const { return Start; }
};

struct MarkupTag {
  llvm::StringRef Name;
  llvm::StringRef Modifiers;
  llvm::SMLoc StartLoc;
};

// What happens at the tags and text of one input.
class MarkupHandler {
public:
  virtual ~MarkupHandler();
  virtual void startTag(const MarkupTag &Tag) = 0;
  virtual void endTag(const MarkupTag &Tag) = 0;
  virtual void text(char C) = 0;
};

class MarkupParser {
  MarkupLexer &Lex;
  llvm::SourceMgr &SM;
  bool Failed = false;

public:
  MarkupParser(MarkupLexer &Lex, llvm::SourceMgr &SrcMgr)
      : Lex(Lex), SM(SrcMgr) {}

  // Reports a fatal error; the caller stops at once and exits with 1.
  void FatalError(llvm::SMLoc Loc, llvm::StringRef Msg);
  bool failed() const { return Failed; }

  // Reads a tag whose "<" was just consumed. False after a fatal error.
  bool parseTag(MarkupTag &Tag);
};

// Runs the parser over the buffer SM holds under BufferID. Tags left open
// at the end are reported, not fatal. Returns false after a fatal error.
bool parseMarkup(llvm::SourceMgr &SM, unsigned BufferID, MarkupHandler &H);

} // namespace markupdump
