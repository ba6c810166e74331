// yamltimer: prints the tokens or a canonical form of a YAML file, and
// times the YAML scanner and parser on JSON texts it builds.
#include "JSONText.h"
#include "OutputCheck.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/Support/Casting.h"
#include "llvm/Support/CommandLine.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/Timer.h"
#include "llvm/Support/YAMLParser.h"
#include "llvm/Support/raw_ostream.h"

using namespace llvm;
using yamltimer::createJSONText;

static cl::opt<bool> DumpTokens("tokens",
                                cl::desc("Print the tokenization of the file."),
                                cl::init(false));

static cl::opt<bool>
    DumpCanonical("canonical",
                  cl::desc("Print the canonical YAML for this file."),
                  cl::init(false));

// There is no default here: main tells a missing argument from a given one by getNumOccurrences.
static cl::opt<std::string> Input(cl::Positional, cl::desc("<input>"));

static cl::opt<bool> Verify(
    "verify",
    cl::desc("Run a quick verification useful for regression testing"),
    cl::init(false));

static cl::opt<unsigned> MemoryLimitMB("memory-limit",
                                       cl::desc("Do not use more megabytes "
                                                "of memory"),
                                       cl::init(1000));

namespace {
// Wraps a nesting depth so that it can be streamed; the operator below writes two spaces for each
// level.
struct indent {
  unsigned distance;
  indent(unsigned d) : distance(d) {}
};
} // namespace

static raw_ostream &operator<<(raw_ostream &os, const indent &in) {
  for (unsigned i = 0; i < in.distance; ++i)
    os << "  ";
  return os;
}

// The tag with its standard prefix shortened to "!!".
static std::string prettyTag(yaml::Node *N) {
  std::string Tag = N->getVerbatimTag();
  if (StringRef(Tag).startswith("tag:yaml.org,2002:")) {
    std::string Ret = "!!";
    // The prefix is 18 characters long, so "tag:yaml.org,2002:str" becomes "!!str".
    Ret += StringRef(Tag).substr(18);
    return Ret;
  }
  // Tags outside the standard prefix keep their full text in YAML's verbatim form, "!<...>".
  std::string Ret = "!<";
  Ret += Tag;
  Ret += ">";
  return Ret;
}

// Prints a node and, by recursion, its children. SuppressFirstIndent is set for keys and values,
// which follow "? " or ": " on a line already indented. A null node prints nothing.
static void dumpNode(yaml::Node *n, unsigned Indent = 0,
                     bool SuppressFirstIndent = false) {
  if (!n)
    return;
  if (!SuppressFirstIndent)
    outs() << indent(Indent);
  StringRef Anchor = n->getAnchor();
  if (!Anchor.empty())
    outs() << "&" << Anchor << " ";
  if (yaml::ScalarNode *sn = dyn_cast<yaml::ScalarNode>(n)) {
    // getValue may build the unescaped text in Storage and return a reference to it, so Storage
    // has to outlive Val.
    SmallString<32> Storage;
    StringRef Val = sn->getValue(Storage);
    outs() << prettyTag(n) << " \"" << yaml::escape(Val) << "\"";
  } else if (yaml::SequenceNode *sn = dyn_cast<yaml::SequenceNode>(n)) {
    outs() << prettyTag(n) << " [\n";
    ++Indent;
    for (yaml::SequenceNode::iterator i = sn->begin(), e = sn->end(); i != e;
         ++i) {
      dumpNode(&*i, Indent);
      outs() << ",\n";
    }
    // Back to the parent's level, so that the closing bracket lines up with the line that opened
    // the sequence.
    --Indent;
    outs() << indent(Indent) << "]";
  } else if (yaml::MappingNode *mn = dyn_cast<yaml::MappingNode>(n)) {
    outs() << prettyTag(n) << " {\n";
    ++Indent;
    for (yaml::MappingNode::iterator i = mn->begin(), e = mn->end(); i != e;
         ++i) {
      outs() << indent(Indent) << "? ";
      // The parser reads its input as the nodes are visited, so the key has to be fetched and
      // printed before the value.
      dumpNode(i->getKey(), Indent, true);
      outs() << "\n";
      outs() << indent(Indent) << ": ";
      dumpNode(i->getValue(), Indent, true);
      outs() << ",\n";
    }
    --Indent;
    outs() << indent(Indent) << "}";
  } else if (yaml::AliasNode *an = dyn_cast<yaml::AliasNode>(n)) {
    // An alias is printed by name and not followed, so the anchored node is not written a second
    // time.
    outs() << "*" << an->getName();
  } else if (isa<yaml::NullNode>(n)) {
    outs() << prettyTag(n) << " null";
  }
}

static void dumpStream(yaml::Stream &stream) {
  for (yaml::document_iterator di = stream.begin(), de = stream.end(); di != de;
       ++di) {
    outs() << "%YAML 1.2\n"
           << "---\n";
    yaml::Node *n = di->getRoot();
    // A document without a root ends the whole walk: neither its "..." line nor later documents
    // are printed.
    if (n)
      dumpNode(n);
    else
      break;
    outs() << "\n...\n";
  }
}

// Times three passes over the same text: a plain loop over the bytes, the scanner alone, and the
// full parser. The loop gives the cost of merely touching the memory, against which the other two
// can be read. Group collects the timers for one report.
static void benchmark(TimerGroup &Group, StringRef Name, StringRef JSONText) {
  Timer BaseLine((Name + ": Loop").str(), (Name + ": Loop").str(), Group);
  BaseLine.startTimer();
  char C = 0;
  for (StringRef::iterator I = JSONText.begin(), E = JSONText.end(); I != E;
       ++I)
    C += *I;
  BaseLine.stopTimer();
  // The volatile store uses the sum, without which the optimizer could drop the loop and leave
  // nothing to time.
  volatile char DontOptimizeOut = C;
  (void)DontOptimizeOut;

  Timer Tokenizing((Name + ": Tokenizing").str(),
                   (Name + ": Tokenizing").str(), Group);
  Tokenizing.startTimer();
  {
    yaml::scanTokens(JSONText);
  }
  Tokenizing.stopTimer();

  Timer Parsing((Name + ": Parsing").str(), (Name + ": Parsing").str(),
                Group);
  Parsing.startTimer();
  {
    // The inner scope ends before stopTimer, so tearing down the stream and its SourceMgr is timed
    // as well. SM is declared first because the stream refers to it.
    SourceMgr SM;
    yaml::Stream stream(JSONText, SM);
    // Creating a stream does not parse the documents; skip walks through them all without
    // printing.
    stream.skip();
  }
  Parsing.stopTimer();
}

int main(int argc, char **argv) {
  // A dump that cannot be written ends with the write error, status 1.
  korvo_tools::exitOnOutputError(argv[0]);
  cl::ParseCommandLineOptions(argc, argv);
  if (Input.getNumOccurrences()) {
    ErrorOr<std::unique_ptr<MemoryBuffer>> BufOrErr =
        MemoryBuffer::getFileOrSTDIN(Input);
    if (!BufOrErr)
      return 1;
    MemoryBuffer &Buf = **BufOrErr;

    if (DumpTokens) {
      yaml::dumpTokens(Buf.getBuffer(), outs());
    }

    if (DumpCanonical) {
      // The canonical dump opens its own stream, so it can follow a token dump of the same buffer
      // when both options are given.
      SourceMgr sm;
      yaml::Stream stream(Buf.getBuffer(), sm);
      dumpStream(stream);
    }
  }

  if (Verify) {
    TimerGroup Group("yamltimer", "YAML parser benchmark");
    // The temporary string lives until the call returns, which is long enough for the StringRef
    // parameter. This run uses one 10 MiB text and returns before the larger ones.
    benchmark(Group, "Fast", createJSONText(10, 500));
    return 0;
  }

  if (DumpCanonical || DumpTokens)
    return 0;

  TimerGroup Group("yamltimer", "YAML parser benchmark");
  // The three texts have about the same size but values of 5, 500 and 50000 characters, so the
  // number of tokens per megabyte falls from one run to the next.
  benchmark(Group, "Small Values", createJSONText(MemoryLimitMB, 5));
  benchmark(Group, "Medium Values", createJSONText(MemoryLimitMB, 500));
  benchmark(Group, "Large Values", createJSONText(MemoryLimitMB, 50000));

  return 0;
}
