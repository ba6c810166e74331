/*
 * Turns a buffer of marked-up text into calls on a handler, one byte at a time. parseMarkup reads
 * the bytes and hands over to parseTag just after an opening "<"; both advance the same lexer, so
 * parseTag must leave it on the first byte of the content. Open tags wait on a stack, so each ">"
 * closes the innermost one.
 */
#include "MarkupParser.h"

#include <vector>

using namespace llvm;

namespace markupdump {

MarkupHandler::~MarkupHandler() = default;

void MarkupParser::FatalError(SMLoc Loc, StringRef Msg) {
  SM.PrintMessage(Loc, SourceMgr::DK_Error, Msg, None, None, true);
  Failed = true;
}

bool MarkupParser::parseTag(MarkupTag &Tag) {
  const char *Begin = Lex.getPosition();
  Tag.StartLoc = SMLoc::getFromPointer(Begin - 1);
  for (;;) {
    int C = Lex.getNextChar();
    if (C == -1) {
      FatalError(SMLoc::getFromPointer(Begin), "unterminated markup tag");
      return false;
    }
    if (C == ':')
      break;
  }
  // The position is already past the colon, hence the minus one. "<mem size=4:" gives the name
  // "mem" and the modifiers "size=4"; "<reg:" has no space and leaves the modifiers empty. Both
  // point into the source buffer.
  StringRef Text(Begin, Lex.getPosition() - 1 - Begin);
  std::pair<StringRef, StringRef> Split = Text.split(' ');
  Tag.Name = Split.first;
  Tag.Modifiers = Split.second;
  return true;
}

bool parseMarkup(SourceMgr &SM, unsigned BufferID, MarkupHandler &H) {
  MarkupLexer Lex(SM.getMemoryBuffer(BufferID)->getBuffer());
  MarkupParser Parser(Lex, SM);
  std::vector<MarkupTag> TagStack;

  for (int C = Lex.getNextChar(); C != -1; C = Lex.getNextChar()) {
    int Next = Lex.peekNextChar();
    if (C == '<' && Next != '<') {
      MarkupTag Tag;
      if (!Parser.parseTag(Tag))
        return false;
      TagStack.push_back(Tag);
      H.startTag(Tag);
    } else if (C == '>' && Next != '>') {
      if (TagStack.empty()) {
        Parser.FatalError(SMLoc::getFromPointer(Lex.getPosition() - 1),
                          "'>' without matching '<'");
        return false;
      }
      H.endTag(TagStack.back());
      TagStack.pop_back();
    } else {
      if (C == '<' || C == '>')
        Lex.getNextChar(); // the second of "<<" or ">>"
      H.text(char(C));
    }
  }

  // Tags still open, innermost first.
  while (!TagStack.empty()) {
    SM.PrintMessage(TagStack.back().StartLoc, SourceMgr::DK_Error,
                    "unterminated markup tag");
    TagStack.pop_back();
  }
  return true;
}

} // namespace markupdump
