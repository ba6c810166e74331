// astcheck: runs the Clang front end over source files with the commands
// of a compilation database: a syntax check, a listing, dump or print of
// the syntax tree, the static analyser, or fix-its applied in place.
#include "OutputCheck.h"
#include "ToolStart.h"
#include "output-file.h"

#include "clang/AST/ASTConsumer.h"
#include "clang/Driver/Options.h"
#include "clang/Frontend/ASTConsumers.h"
#include "clang/Frontend/CompilerInstance.h"
#include "clang/Rewrite/Frontend/FixItRewriter.h"
#include "clang/Rewrite/Frontend/FrontendActions.h"
#include "clang/StaticAnalyzer/Frontend/FrontendActions.h"
#include "clang/Tooling/ArgumentsAdjusters.h"
#include "clang/Tooling/CommonOptionsParser.h"
#include "clang/Tooling/Tooling.h"
#include "llvm/Option/OptTable.h"
#include "llvm/Support/CommandLine.h"
#include "llvm/Support/Signals.h"
#include "llvm/Support/WithColor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <vector>

using namespace clang::driver;
using namespace clang::tooling;
using namespace llvm;

static cl::OptionCategory AstcheckCategory("astcheck options");

static cl::extrahelp CommonHelp(CommonOptionsParser::HelpMessage);
static cl::extrahelp MoreHelp(
    "\tFor example, to run astcheck on all files in a subtree of the\n"
    "\tsource tree, use:\n"
    "\n"
    "\t  find path/in/subtree -name '*.cpp'|xargs astcheck\n"
    "\n"
    "\tor using a specific build path:\n"
    "\n"
    "\t  find path/in/subtree -name '*.cpp'|xargs astcheck -p build/path\n"
    "\n"
    "\tNote, that path/in/subtree and current directory should follow the\n"
    "\trules described above.\n"
    "\n");

// The driver's option table, for the help texts.
static const opt::OptTable &Options = getDriverOptTable();

static cl::opt<bool>
    ASTDump("ast-dump", cl::desc(Options.getOptionHelpText(options::OPT_ast_dump)),
            cl::cat(AstcheckCategory));
static cl::opt<bool>
    ASTList("ast-list", cl::desc(Options.getOptionHelpText(options::OPT_ast_list)),
            cl::cat(AstcheckCategory));
static cl::opt<bool>
    ASTPrint("ast-print",
             cl::desc(Options.getOptionHelpText(options::OPT_ast_print)),
             cl::cat(AstcheckCategory));
static cl::opt<std::string> ASTDumpFilter(
    "ast-dump-filter",
    cl::desc(Options.getOptionHelpText(options::OPT_ast_dump_filter)),
    cl::cat(AstcheckCategory));
static cl::opt<bool>
    Analyze("analyze", cl::desc(Options.getOptionHelpText(options::OPT_analyze)),
            cl::cat(AstcheckCategory));
static cl::opt<bool>
    Fixit("fixit", cl::desc(Options.getOptionHelpText(options::OPT_fixit)),
          cl::cat(AstcheckCategory));
static cl::opt<bool> FixWhatYouCan(
    "fix-what-you-can",
    cl::desc(Options.getOptionHelpText(options::OPT_fix_what_you_can)),
    cl::cat(AstcheckCategory));

// "extra-arg" and "extra-arg-before" belong to the common options parser,
// which inserts them into every compile command it hands out.

namespace {

// Fixes are written into the source files themselves: each fixed text
// goes to a new file beside its source, moved over it once complete, so
// that a failed write leaves the source as it was.
class FixItOptions : public clang::FixItOptions {
public:
  FixItOptions() { FixWhatYouCan = ::FixWhatYouCan; }

  std::string RewriteFilename(const std::string &filename, int &fd) override {
    fd = -1;
    Fixed F{filename, std::make_unique<korvo_common::Replacement_file>()};
    if (!F.File->open(filename) || F.File->in_place())
      return filename;
    fd = ::open(F.File->path().c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0)
      Files.push_back(std::move(F));
    return filename;
  }

  // Moves the fixed texts, written and closed, into place; an error names
  // the source that cannot be replaced.
  void commit(clang::DiagnosticsEngine &Diags) {
    for (Fixed &F : Files)
      if (!F.File->commit()) {
        unsigned ID = Diags.getCustomDiagID(clang::DiagnosticsEngine::Error,
                                            "cannot write %0: %1");
        Diags.Report(ID) << F.Source << strerror(errno);
      }
    Files.clear();
  }

private:
  struct Fixed {
    std::string Source;
    std::unique_ptr<korvo_common::Replacement_file> File;
  };
  std::vector<Fixed> Files;
};

// Diagnostics whose fix-its are applied count as neither errors nor
// warnings.
class FixItRewriter : public clang::FixItRewriter {
public:
  FixItRewriter(clang::DiagnosticsEngine &Diags,
                clang::SourceManager &SourceMgr,
                const clang::LangOptions &LangOpts,
                clang::FixItOptions *FixItOpts)
      : clang::FixItRewriter(Diags, SourceMgr, LangOpts, FixItOpts) {}

  bool IncludeInDiagnosticCounts() const override { return false; }
};

class FixItAction : public clang::FixItAction {
public:
  bool BeginSourceFileAction(clang::CompilerInstance &CI) override {
    FixItOpts.reset(new FixItOptions);
    Rewriter.reset(new FixItRewriter(CI.getDiagnostics(),
                                     CI.getSourceManager(), CI.getLangOpts(),
                                     FixItOpts.get()));
    return true;
  }

  void EndSourceFileAction() override {
    clang::FixItAction::EndSourceFileAction();
    static_cast<FixItOptions &>(*FixItOpts)
        .commit(getCompilerInstance().getDiagnostics());
  }
};

// Inserts extra arguments right after the program name, or at the end.
class InsertAdjuster {
public:
  enum Position { BEGIN, END };

  InsertAdjuster(const CommandLineArguments &Extra, Position Pos)
      : Extra(Extra), Pos(Pos) {}
  InsertAdjuster(const char *Extra, Position Pos) : Extra(1, Extra), Pos(Pos) {}

  CommandLineArguments Adjust(const CommandLineArguments &Args) const {
    CommandLineArguments Return(Args);
    CommandLineArguments::iterator I;
    if (Pos == END) {
      I = Return.end();
    } else {
      I = Return.begin();
      if (I != Return.end())
        ++I; // To leave the program name in place
    }
    Return.insert(I, Extra.begin(), Extra.end());
    return Return;
  }

  operator ArgumentsAdjuster() const {
    InsertAdjuster Copy = *this;
    return [Copy](const CommandLineArguments &Args, StringRef) {
      return Copy.Adjust(Args);
    };
  }

private:
  const CommandLineArguments Extra;
  const Position Pos;
};

} // namespace

namespace astcheck {

class AstcheckActionFactory {
public:
  std::unique_ptr<clang::ASTConsumer> newASTConsumer() {
    if (ASTList)
      return clang::CreateASTDeclNodeLister();
    if (ASTDump)
      return clang::CreateASTDumper(nullptr /*Dump to stdout.*/, ASTDumpFilter,
                                    /*DumpDecls=*/true,
                                    /*Deserialize=*/false,
                                    /*DumpLookups=*/false,
                                    /*DumpDeclTypes=*/false,
                                    clang::ADOF_Default);
    if (ASTPrint)
      return clang::CreateASTPrinter(nullptr, ASTDumpFilter);
    return std::make_unique<clang::ASTConsumer>();
  }
};

} // namespace astcheck

int main(int argc, const char **argv) {
  sys::PrintStackTraceOnErrorSignal(argv[0]);
  korvo_tools::exitOnFatalError();
  korvo_tools::exitOnOutputError(argv[0]);

  Expected<CommonOptionsParser> OptionsParser =
      CommonOptionsParser::create(argc, argv, AstcheckCategory);
  if (!OptionsParser) {
    WithColor::error() << toString(OptionsParser.takeError());
    return 1;
  }
  ClangTool Tool(OptionsParser->getCompilations(),
                 OptionsParser->getSourcePathList());

  // The commands arrive as: program, "extra-arg-before" values, the
  // database's arguments, "extra-arg" values. The switch below goes right
  // after the program name.
  Tool.clearArgumentsAdjusters();
  Tool.appendArgumentsAdjuster(getClangStripOutputAdjuster());
  if (Analyze)
    Tool.appendArgumentsAdjuster(
        InsertAdjuster("--analyze", InsertAdjuster::BEGIN));
  else
    Tool.appendArgumentsAdjuster(
        InsertAdjuster("-fsyntax-only", InsertAdjuster::BEGIN));

  std::unique_ptr<FrontendActionFactory> FrontendFactory;

  if (Analyze)
    FrontendFactory = newFrontendActionFactory<clang::ento::AnalysisAction>();
  else if (Fixit)
    FrontendFactory = newFrontendActionFactory<FixItAction>();
  else {
    static astcheck::AstcheckActionFactory CheckFactory;
    FrontendFactory = newFrontendActionFactory(&CheckFactory);
  }

  return Tool.run(FrontendFactory.get());
}
