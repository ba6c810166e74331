// markupdump: prints machine-code markup text without its tags, or lists
// the tags.
#include "MarkupParser.h"
#include "ToolStart.h"

#include "llvm/Support/CommandLine.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdlib>
#include <string>

using namespace llvm;
using namespace markupdump;

static cl::list<std::string> InputFilenames(cl::Positional,
                                            cl::desc("<input files>"),
                                            cl::ZeroOrMore);

static cl::opt<bool> DumpTags("dump-tags",
                              cl::desc("List all tags encountered in input"));

// Set in main before the first input is read, as parseMCMarkup puts it in front of its error
// messages.
static StringRef ToolName;

namespace {

class Printer : public MarkupHandler {
public:
  void startTag(const MarkupTag &Tag) override { processStartTag(Tag); }
  void endTag(const MarkupTag &Tag) override { processEndTag(Tag); }
  void text(char C) override {
    if (!DumpTags)
      outs() << C;
  }

private:
  static void processStartTag(const MarkupTag &Tag) {
    if (DumpTags) {
      outs() << Tag.Name;
      if (!Tag.Modifiers.empty())
        outs() << ' ' << Tag.Modifiers;
      outs() << '\n';
      return;
    }
    // Color codes are written only where the output supports them. Tags other than reg and imm
    // leave the current color as it is.
    if (!outs().has_colors())
      return;
    if (Tag.Name == "reg")
      outs().changeColor(raw_ostream::RED);
    else if (Tag.Name == "imm")
      outs().changeColor(raw_ostream::CYAN);
  }

  // An end tag switches to white and does not go back to the color of an enclosing tag, which is
  // why the tag itself is not looked at.
  static void processEndTag(const MarkupTag &) {
    if (!DumpTags && outs().has_colors())
      outs().changeColor(raw_ostream::WHITE);
  }
};

} // namespace

static void parseMCMarkup(StringRef Filename) {
  ErrorOr<std::unique_ptr<MemoryBuffer>> BufferOrErr =
      MemoryBuffer::getFileOrSTDIN(Filename);
  if (std::error_code EC = BufferOrErr.getError()) {
    // An input that cannot be opened is reported and passed over; the loop in main goes on with
    // the next name.
    errs() << ToolName << ": " << EC.message() << '\n';
    return;
  }
  SourceMgr SrcMgr;
  unsigned ID = SrcMgr.AddNewSourceBuffer(std::move(*BufferOrErr), SMLoc());
  Printer P;
  // A fatal parse error ends the whole program, so inputs named after this one are not read.
  if (!parseMarkup(SrcMgr, ID, P)) {
    outs().flush();
    exit(1);
  }
}

int main(int argc, char **argv) {
  korvo_tools::ToolStart Start(argc, argv);
  cl::ParseCommandLineOptions(argc, argv, "llvm MC markup parser\n");

  ToolName = argv[0];

  // "-" makes getFileOrSTDIN read standard input.
  if (InputFilenames.empty())
    InputFilenames.push_back("-");

  for (const std::string &Name : InputFilenames)
    parseMCMarkup(Name);
  return 0;
}
