#include "AsmLimits.h"
#include "output-file.h"

#include "llvm/MC/MCContext.h"
#include "llvm/MC/MCExpr.h"
#include "llvm/MC/MCParser/AsmLexer.h"
#include "llvm/MC/MCParser/MCAsmParser.h"
#include "llvm/MC/MCParser/MCAsmParserExtension.h"
#include "llvm/MC/MCStreamer.h"
#include "llvm/Support/Errc.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Signals.h"
#include "llvm/Support/SourceMgr.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <pthread.h>
#include <random>
#include <string>
#include <vector>
#include <unistd.h>

using namespace llvm;

namespace korvo_clang {

ErrorOr<std::unique_ptr<MemoryBuffer>> readAssemblySource(StringRef Path) {
  int FD = 0;
  if (Path != "-")
    if (std::error_code EC = sys::fs::openFileForRead(Path, FD))
      return EC;
  auto Close = [&] {
    if (Path != "-")
      ::close(FD);
  };
  sys::fs::file_status St;
  if (!sys::fs::status(FD, St) &&
      St.type() == sys::fs::file_type::regular_file) {
    Close();
    if (St.getSize() > MaxAssemblySource)
      return make_error_code(errc::file_too_large);
    return MemoryBuffer::getFileOrSTDIN(Path, /*IsText=*/true);
  }
  // Pipes and devices tell no size: read up to the limit.
  std::string Data;
  char Chunk[1 << 16];
  for (;;) {
    ssize_t N = ::read(FD, Chunk, sizeof Chunk);
    if (N < 0 && errno == EINTR)
      continue;
    if (N < 0) {
      std::error_code EC(errno, std::generic_category());
      Close();
      return EC;
    }
    if (N == 0)
      break;
    if (Data.size() + N > MaxAssemblySource) {
      Close();
      return make_error_code(errc::file_too_large);
    }
    // Grown by doubling, never past the limit.
    if (Data.size() + N > Data.capacity())
      Data.reserve(std::min<uint64_t>(
          std::max<uint64_t>(2 * Data.capacity(), 1 << 20),
          MaxAssemblySource));
    Data.append(Chunk, N);
  }
  Close();
  return MemoryBuffer::getMemBufferCopy(Data, Path == "-" ? "<stdin>" : Path);
}

namespace {

// The checked .include hands an accepted file to the parser's own .include
// under a second name, through a small buffer included in place of the
// directive: the parser then reads the file and returns from it as usual,
// to a marker that closes the file for the depth count. The second name
// carries a random part, so a source cannot call it and pass the checks.
const char *const ForwardBuffer = "<.include>";
const char *const EndDirective = ".korvo_include_end";
const char *const ProbeNote = "<open .include files>";

std::string forwardDirective() {
  std::random_device R;
  uint64_t Nonce = uint64_t(R()) << 32 | R();
  return (".korvo_checked_include_" + Twine::utohexstr(Nonce)).str();
}

// Handlers are found by the exact name, the parser's own directives
// whatever their case: every spelling of directive NAME is checked.
std::vector<std::string> spellings(const std::string &Name) {
  std::vector<std::string> All;
  for (unsigned Mask = 0; Mask < 1u << Name.size(); ++Mask) {
    std::string Spelling = ".";
    for (size_t I = 0; I < Name.size(); ++I)
      Spelling += (Mask >> I & 1) ? char(Name[I] - 'a' + 'A') : Name[I];
    All.push_back(Spelling);
  }
  return All;
}

class IncludeLimit : public MCAsmParserExtension {
  std::vector<std::string> Dirs;
  const std::string Forward = forwardDirective();
  unsigned Includes = 0;
  uint64_t IncludedBytes = 0;
  bool Refused = false;
  // The forward buffers of the included files not yet left, oldest first.
  // Buffer numbers grow with time, so this is sorted.
  std::vector<unsigned> Open;
  // Open as the last recount found it.
  std::vector<unsigned> Counted;
  std::vector<bool> IsForward;
  // Buffers by their first byte, for finding a location's buffer without
  // a walk over every buffer.
  std::map<const char *, unsigned> Starts;
  unsigned Indexed = 0;

  unsigned bufferOf(SMLoc Loc) {
    const SourceMgr &SM = getParser().getSourceManager();
    for (; Indexed < SM.getNumBuffers(); ++Indexed)
      Starts[SM.getMemoryBuffer(Indexed + 1)->getBufferStart()] = Indexed + 1;
    const char *P = Loc.getPointer();
    auto It = Starts.upper_bound(P);
    if (It == Starts.begin())
      return 0;
    --It;
    return P <= SM.getMemoryBuffer(It->second)->getBufferEnd() ? It->second
                                                                : 0;
  }

  bool isForward(unsigned Buf) const {
    return Buf < IsForward.size() && IsForward[Buf];
  }

  // Forward buffers on the chain of parent buffers from LOC's; the chain
  // stops at the main file or at the body of a .rept, .irp or macro, which
  // tells no parent. TOP is where it stops.
  std::vector<unsigned> chain(SMLoc Loc, unsigned &Top) {
    const SourceMgr &SM = getParser().getSourceManager();
    std::vector<unsigned> Chain;
    Top = 0;
    for (unsigned Buf = bufferOf(Loc); Buf;) {
      if (isForward(Buf))
        Chain.push_back(Buf);
      Top = Buf;
      SMLoc Parent = SM.getParentIncludeLoc(Buf);
      Buf = Parent.isValid() ? bufferOf(Parent) : 0;
    }
    return Chain;
  }

  // Files open around the directive at LOC, the main file included. Every
  // file opened after the top of LOC's chain and still open is on the
  // chain; older ones are counted from Open, which the end markers keep.
  unsigned depth(SMLoc Loc) {
    const SourceMgr &SM = getParser().getSourceManager();
    unsigned Top;
    std::vector<unsigned> Chain = chain(Loc, Top);
    unsigned Since = Top == SM.getMainFileID() ? 0 : Top;
    Open.erase(std::upper_bound(Open.begin(), Open.end(), Since), Open.end());
    Open.insert(Open.end(), Chain.rbegin(), Chain.rend());
    if (Open.size() + 1 >= MaxIncludeDepth && Open != Counted)
      recount(Loc);
    return Open.size() + 1;
  }

  // A file left through a macro's exit from inside it never reaches its
  // end marker and stays in Open. Before a refusal, Open is made exact
  // from the chains of every active .rept, .irp or macro, which the
  // parser lists after a note.
  struct Probe {
    SourceMgr::DiagHandlerTy Handler;
    void *Context;
    bool Marked = false;
    std::vector<SMLoc> Instantiations;
  };

  static void probeHandler(const SMDiagnostic &D, void *Context) {
    auto *P = static_cast<Probe *>(Context);
    if (P->Marked)
      P->Instantiations.push_back(D.getLoc());
    else if (D.getKind() == SourceMgr::DK_Note && D.getMessage() == ProbeNote)
      P->Marked = true;
    else if (P->Handler)
      P->Handler(D, P->Context);
  }

  void recount(SMLoc Loc) {
    SourceMgr &SM = getParser().getSourceManager();
    Probe P{SM.getDiagHandler(), SM.getDiagContext()};
    SM.setDiagHandler(probeHandler, &P);
    getParser().Note(Loc, ProbeNote);
    SM.setDiagHandler(P.Handler, P.Context);
    if (!P.Marked)
      return;
    unsigned Top;
    std::vector<unsigned> Exact = chain(Loc, Top);
    for (SMLoc L : P.Instantiations) {
      std::vector<unsigned> C = chain(L, Top);
      Exact.insert(Exact.end(), C.begin(), C.end());
    }
    std::sort(Exact.begin(), Exact.end());
    Exact.erase(std::unique(Exact.begin(), Exact.end()), Exact.end());
    Open = Counted = std::move(Exact);
  }

  // The file the parser's .include reads for NAME: the first of NAME and
  // NAME in each include directory that is there and is no directory (a
  // directory fails to read, and the parser tries the next). ST is its
  // status; empty when there is none.
  std::string find(const std::string &Name, sys::fs::file_status &St) const {
    std::vector<std::string> Places{Name};
    for (const std::string &Dir : Dirs)
      Places.push_back(Dir + "/" + Name);
    for (const std::string &Place : Places)
      if (!sys::fs::status(Place, St) &&
          St.type() != sys::fs::file_type::directory_file)
        return Place;
    return "";
  }

  bool parseInclude(StringRef, SMLoc DirLoc) {
    MCAsmParser &P = getParser();
    SourceMgr &SM = P.getSourceManager();
    if (getLexer().isNot(AsmToken::String))
      return TokError("expected string in '.include' directive");
    AsmToken Name = getTok();
    std::string Filename;
    if (P.parseEscapedString(Filename))
      return true;
    if (getLexer().isNot(AsmToken::EndOfStatement))
      return TokError("unexpected token in '.include' directive");
    sys::fs::file_status St;
    std::string Path = find(Filename, St);
    if (Path.empty())
      return Error(Name.getLoc(),
                   "Could not find include file '" + Filename + "'");
    // Devices and pipes tell no size: the parser would read them without
    // end.
    if (St.type() != sys::fs::file_type::regular_file)
      return Error(Name.getLoc(), "'" + Path + "' is not a regular file");
    // Past a limit once, the assembly has failed: later .include
    // directives are skipped without a message each.
    if (Refused)
      return true;
    if (depth(DirLoc) >= MaxIncludeDepth) {
      Refused = true;
      return Error(DirLoc, "'.include' nested too deeply (more than " +
                               Twine(MaxIncludeDepth) + " files)");
    }
    if (++Includes > MaxIncludes) {
      Refused = true;
      return Error(DirLoc, "too many '.include' directives (more than " +
                               Twine(MaxIncludes) + ")");
    }
    IncludedBytes += St.getSize();
    if (IncludedBytes > MaxAssemblySource) {
      Refused = true;
      return Error(DirLoc, "'.include' files larger than " +
                               Twine(MaxAssemblySource) + " bytes in all");
    }
    // The end of this statement stays the current token, as the parser's
    // own .include leaves it: the next statement comes from the new buffer.
    std::string Text = (Twine(Forward) + " " + Name.getString() + "\n" +
                        EndDirective + "\n")
                           .str();
    unsigned Buf = SM.AddNewSourceBuffer(
        MemoryBuffer::getMemBufferCopy(Text, ForwardBuffer),
        getLexer().getLoc());
    IsForward.resize(Buf + 1);
    IsForward[Buf] = true;
    Open.push_back(Buf);
    static_cast<AsmLexer &>(getLexer())
        .setBuffer(SM.getMemoryBuffer(Buf)->getBuffer());
    return false;
  }

  // Back in a forward buffer: its file and every file opened since are
  // left.
  bool parseIncludeEnd(StringRef, SMLoc DirLoc) {
    unsigned Buf = bufferOf(DirLoc);
    if (!isForward(Buf))
      return Error(DirLoc, "unknown directive");
    auto It = std::lower_bound(Open.begin(), Open.end(), Buf);
    Open.erase(It, Open.end());
    return false;
  }

public:
  explicit IncludeLimit(ArrayRef<std::string> Dirs) : Dirs(Dirs) {}

  void Initialize(MCAsmParser &P) override {
    MCAsmParserExtension::Initialize(P);
    P.addAliasForDirective(Forward, ".include");
    P.addDirectiveHandler(
        EndDirective,
        std::make_pair(this, HandleDirective<IncludeLimit,
                                             &IncludeLimit::parseIncludeEnd>));
    for (const std::string &Spelling : spellings("include"))
      P.addDirectiveHandler(
          Spelling,
          std::make_pair(this, HandleDirective<IncludeLimit,
                                               &IncludeLimit::parseInclude>));
  }
};

// The checked .rept finds its body as the parser would, then hands the
// parser's own .rept a copy of it, after a line with the count, in a buffer
// of its own. A directive after the copy returns to the original source
// past the body. Messages located in the copy are moved to the original.
class RepeatLimit : public MCAsmParserExtension {
  const std::string Forward = forwardDirective() + "_rept";
  const std::string Return = forwardDirective() + "_back";
  uint64_t Repeated = 0;

  struct Copy {
    const char *Start;     // the copied body in the buffer
    const char *End;       // end of the copied body
    const char *Directive; // the .rept in the source
    const char *Body;      // the body in the source
    StringRef Source;      // the source buffer
  };
  // Copies by the start of their buffer.
  std::map<const char *, Copy> Copies;

  SourceMgr *SM = nullptr;
  SourceMgr::DiagHandlerTy Handler = nullptr;
  void *HandlerContext = nullptr;

  const Copy *copyOf(const char *P) const {
    auto It = Copies.upper_bound(P);
    if (It == Copies.begin())
      return nullptr;
    --It;
    // A copy ends with its return directive and a newline.
    const char *BufEnd = It->second.End + Return.size() + 2;
    return P <= BufEnd ? &It->second : nullptr;
  }

  static void moveDiagnostic(const SMDiagnostic &D, void *Context) {
    auto *L = static_cast<RepeatLimit *>(Context);
    const SourceMgr *SM = D.getSourceMgr();
    const Copy *C = SM ? L->copyOf(D.getLoc().getPointer()) : nullptr;
    if (!C) {
      L->Handler(D, L->HandlerContext);
      return;
    }
    const char *P = D.getLoc().getPointer();
    const char *To = P < C->Start ? C->Directive
                     : P < C->End ? C->Body + (P - C->Start)
                                  : C->Body + (C->End - C->Start);
    L->Handler(SM->GetMessage(SMLoc::getFromPointer(To), D.getKind(),
                              D.getMessage()),
               L->HandlerContext);
  }

  // The next token, past comments, as the parser reads them.
  const AsmToken &next() {
    MCAsmLexer &Lexer = getLexer();
    Lexer.Lex();
    while (Lexer.is(AsmToken::Comment))
      Lexer.Lex();
    return Lexer.getTok();
  }

  bool parseRept(StringRef Dir, SMLoc DirLoc) {
    MCAsmParser &P = getParser();
    MCAsmLexer &Lexer = getLexer();
    const MCExpr *CountExpr;
    SMLoc CountLoc = getTok().getLoc();
    if (P.parseExpression(CountExpr))
      return true;
    int64_t Count;
    if (!CountExpr->evaluateAsAbsolute(Count, getStreamer().getAssemblerPtr()))
      return Error(CountLoc, "unexpected token in '" + Dir + "' directive");
    if (Count < 0)
      return Error(CountLoc, "Count is negative");
    if (Lexer.isNot(AsmToken::EndOfStatement))
      return TokError("unexpected token in '" + Dir + "' directive");

    // The body, up to the .endr that matches, within this buffer.
    const char *SourceStart = Lexer.getLoc().getPointer();
    const char *Body = next().getLoc().getPointer();
    const char *End = nullptr;
    for (unsigned Nest = 0;;) {
      if (Lexer.is(AsmToken::Eof)) {
        Error(DirLoc, "no matching '.endr' in definition");
        // Past the end of an included file, as the parser goes on.
        P.Lex();
        return true;
      }
      if (Lexer.is(AsmToken::Identifier)) {
        StringRef Id = getTok().getIdentifier();
        if (Id == ".rep" || Id == ".rept" || Id == ".irp" || Id == ".irpc")
          ++Nest;
        else if (Id == ".endr" && Nest-- == 0) {
          if (next().isNot(AsmToken::EndOfStatement))
            return TokError("unexpected token in '.endr' directive");
          End = getTok().getLoc().getPointer();
          break;
        }
      }
      P.eatToEndOfStatement();
    }

    // The lexer now stands on the end of the .endr line: a refused
    // repetition is skipped whole.
    uint64_t Cost;
    if (__builtin_mul_overflow(uint64_t(Count) + 1, uint64_t(End - Body) + 1,
                               &Cost) ||
        Cost > MaxRepeatedBytes - Repeated)
      return Error(DirLoc, "'" + Dir + "' repetitions larger than " +
                               Twine(MaxRepeatedBytes) + " bytes in all");
    Repeated += Cost;

    SourceMgr &SM = P.getSourceManager();
    unsigned SourceBuf = SM.FindBufferContainingLoc(DirLoc);
    std::string Text = (Twine(Forward) + " " + Twine(Count) + "\n").str();
    size_t BodyAt = Text.size();
    Text.append(Body, End);
    Text += "\n" + Return + "\n";
    unsigned Buf = SM.AddNewSourceBuffer(
        MemoryBuffer::getMemBufferCopy(Text, "<.rept>"),
        SMLoc::getFromPointer(SourceStart));
    StringRef Copied = SM.getMemoryBuffer(Buf)->getBuffer();
    Copies[Copied.begin()] = {Copied.begin() + BodyAt,
                              Copied.begin() + BodyAt + (End - Body),
                              DirLoc.getPointer(), Body,
                              SM.getMemoryBuffer(SourceBuf)->getBuffer()};
    // The end of the .endr line stays the current token: the next
    // statement comes from the copy.
    static_cast<AsmLexer &>(Lexer).setBuffer(Copied);
    return false;
  }

  // At the end of a copy: back to the source past the body.
  bool parseReturn(StringRef, SMLoc DirLoc) {
    const Copy *C = copyOf(DirLoc.getPointer());
    if (!C || DirLoc.getPointer() < C->End)
      return Error(DirLoc, "unknown directive");
    static_cast<AsmLexer &>(getLexer())
        .setBuffer(C->Source, C->Body + (C->End - C->Start));
    return false;
  }

public:
  // The parser, gone first, has put back the handler it found.
  ~RepeatLimit() override {
    if (SM && SM->getDiagHandler() == moveDiagnostic &&
        SM->getDiagContext() == this)
      SM->setDiagHandler(Handler, HandlerContext);
  }

  void Initialize(MCAsmParser &P) override {
    MCAsmParserExtension::Initialize(P);
    P.addAliasForDirective(Forward, ".rept");
    P.addDirectiveHandler(
        Return,
        std::make_pair(this, HandleDirective<RepeatLimit,
                                             &RepeatLimit::parseReturn>));
    for (const char *Name : {"rept", "rep"})
      for (const std::string &Spelling : spellings(Name))
        P.addDirectiveHandler(
            Spelling,
            std::make_pair(this, HandleDirective<RepeatLimit,
                                                 &RepeatLimit::parseRept>));
    SM = &P.getSourceManager();
    Handler = SM->getDiagHandler();
    HandlerContext = SM->getDiagContext();
    if (Handler)
      SM->setDiagHandler(moveDiagnostic, this);
  }
};

// The stack of the thread that runs the work, for the overflow handler.
struct StackGuard {
  bool Running = false;
  pthread_t Thread;
  uintptr_t Low = 0;
  const char *Prefix = "";
  const char *Remove = nullptr;
  struct sigaction Previous;
};
StackGuard Guard;

// A fault just below the work's stack is its overflow; any other fault goes
// to the handler that was there before.
void onSegv(int, siginfo_t *Info, void *) {
  uintptr_t Addr = reinterpret_cast<uintptr_t>(Info->si_addr);
  bool Overflow = pthread_equal(pthread_self(), Guard.Thread) &&
                  Addr + (1 << 20) >= Guard.Low && Addr < Guard.Low + (1 << 16);
  if (!Overflow) {
    sigaction(SIGSEGV, &Guard.Previous, nullptr);
    return;
  }
  static const char Text[] =
      "error: the source nests too deeply (expressions, macros or "
      "repetitions) for the assembler's stack\n";
  ssize_t Ignored = write(2, Guard.Prefix, strlen(Guard.Prefix));
  Ignored = write(2, ": ", 2);
  Ignored = write(2, Text, sizeof Text - 1);
  (void)Ignored;
  sys::RunInterruptHandlers();
  korvo_common::discard_unfinished_files_in_signal_handler();
  if (Guard.Remove)
    unlink(Guard.Remove);
  _exit(1);
}

struct ThreadWork {
  function_ref<bool()> Work;
  bool Result = false;
};

void *runThread(void *Arg) {
  auto *W = static_cast<ThreadWork *>(Arg);
  pthread_attr_t Attr;
  void *Addr = nullptr;
  size_t Size = 0;
  if (!pthread_getattr_np(pthread_self(), &Attr)) {
    pthread_attr_getstack(&Attr, &Addr, &Size);
    pthread_attr_destroy(&Attr);
  }
  Guard.Thread = pthread_self();
  Guard.Low = reinterpret_cast<uintptr_t>(Addr);

  // The handler runs on a stack of its own.
  // Undone also when the work ends the thread.
  struct Handler {
    std::unique_ptr<char[]> AltStack{new char[1 << 16]};
    stack_t SS = {};
    Handler() {
      SS.ss_sp = AltStack.get();
      SS.ss_size = 1 << 16;
      sigaltstack(&SS, nullptr);
      struct sigaction SA = {};
      SA.sa_sigaction = onSegv;
      SA.sa_flags = SA_SIGINFO | SA_ONSTACK;
      sigemptyset(&SA.sa_mask);
      sigaction(SIGSEGV, &SA, &Guard.Previous);
      Guard.Running = true;
    }
    ~Handler() {
      Guard.Running = false;
      sigaction(SIGSEGV, &Guard.Previous, nullptr);
      SS.ss_flags = SS_DISABLE;
      sigaltstack(&SS, nullptr);
    }
  } Installed;

  W->Result = W->Work();
  return nullptr;
}

} // namespace

ErrorLimit::ErrorLimit(SourceMgr &SM, MCContext &Ctx, const char *Prefix)
    : Prefix(Prefix), Previous(SM.getDiagHandler()),
      PreviousContext(SM.getDiagContext()) {
  // Without a handler of the source manager, the parser hands each
  // message to the context, which prints it.
  if (Previous)
    SM.setDiagHandler(handle, this);
  else
    Ctx.setDiagnosticHandler([this](const SMDiagnostic &D, bool,
                                    const SourceMgr &,
                                    std::vector<const MDNode *> &) {
      handle(D, this);
    });
}

void ErrorLimit::handle(const SMDiagnostic &D, void *Context) {
  auto *L = static_cast<ErrorLimit *>(Context);
  if (D.getKind() == SourceMgr::DK_Error && ++L->Errors > MaxErrors) {
    errs() << L->Prefix << ": error: too many errors emitted, stopping now\n";
    sys::RunInterruptHandlers();
    FatalErrorExit(1);
    return;
  }
  if (L->Previous)
    L->Previous(D, L->PreviousContext);
  else
    D.print(nullptr, errs());
}

void (*FatalErrorExit)(int) = [](int Status) { std::exit(Status); };

bool inStackWork() {
  return Guard.Running && pthread_equal(pthread_self(), Guard.Thread);
}

std::unique_ptr<MCAsmParserExtension>
limitIncludes(MCAsmParser &Parser, ArrayRef<std::string> IncludeDirs) {
  auto Limit = std::make_unique<IncludeLimit>(IncludeDirs);
  Limit->Initialize(Parser);
  return Limit;
}

std::unique_ptr<MCAsmParserExtension>
limitRepetitions(MCAsmParser &Parser) {
  auto Limit = std::make_unique<RepeatLimit>();
  Limit->Initialize(Parser);
  return Limit;
}

bool runWithStack(function_ref<bool()> Work, size_t StackSize,
                  const char *Prefix, const char *Remove) {
  ThreadWork W{Work};
  Guard.Prefix = Prefix;
  Guard.Remove = Remove;
  pthread_attr_t Attr;
  pthread_t Thread;
  if (pthread_attr_init(&Attr) || pthread_attr_setstacksize(&Attr, StackSize) ||
      pthread_create(&Thread, &Attr, runThread, &W)) {
    // No thread: the work runs here, on the ordinary stack.
    pthread_attr_destroy(&Attr);
    return Work();
  }
  pthread_attr_destroy(&Attr);
  pthread_join(Thread, nullptr);
  return W.Result;
}

} // namespace korvo_clang
