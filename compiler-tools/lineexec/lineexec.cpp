// lineexec: writes the line-by-line coverage report of a coverage notes
// file and, optionally, its data file.
#include "OutputCheck.h"
#include "ToolStart.h"
#include "llvm-output-file.h"

#include "llvm/ProfileData/GCOV.h"
#include "llvm/Support/CommandLine.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/raw_ostream.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace llvm;

static cl::opt<bool> DumpGCOV("dump", cl::init(false),
                              cl::desc("dump gcov file"));

static cl::opt<std::string> InputGCNO("gcno", cl::desc("<input gcno file>"),
                                      cl::init(""));

static cl::opt<std::string> InputGCDA("gcda", cl::desc("<input gcda file>"),
                                      cl::init(""));

static cl::opt<std::string>
    OutputFile("o", cl::desc("<output lineexec file>"), cl::init("-"));

// GCC 12 and later put one more word (a checksum) after the stamp of both
// headers, which this reader does not know: such files are read without
// it.
static bool hasExtraHeaderWord(StringRef Data) {
  if (Data.size() < 16)
    return false;
  std::string Version = Data.substr(4, 4).str();
  if (Data.startswith("oncg") || Data.startswith("adcg"))
    std::reverse(Version.begin(), Version.end());
  if (Version[0] < 'A')
    return false;
  int Ver = (Version[0] - 'A') * 100 + (Version[1] - '0') * 10 +
            (Version[2] - '0');
  return Ver >= 120;
}

static std::unique_ptr<MemoryBuffer> withoutHeaderWord(const MemoryBuffer &B) {
  StringRef Data = B.getBuffer();
  return MemoryBuffer::getMemBufferCopy(
      (Data.substr(0, 12) + Data.substr(16)).str(), B.getBufferIdentifier());
}

// Reads a notes or data file into the coverage file; false after its error
// line. DropWord tells, and for a notes file finds out, whether the headers
// carry the extra word.
static bool readInto(std::unique_ptr<GCOVFile> &GF, StringRef Name, bool Notes,
                     bool &DropWord) {
  ErrorOr<std::unique_ptr<MemoryBuffer>> Buff =
      MemoryBuffer::getFileOrSTDIN(Name);
  if (std::error_code EC = Buff.getError()) {
    errs() << Name << ": " << EC.message() << "\n";
    return false;
  }
  if (Notes) {
    GCOVBuffer Buffer(Buff->get());
    if (GF->readGCNO(Buffer)) {
      DropWord = false;
      return true;
    }
    if (hasExtraHeaderWord((*Buff)->getBuffer())) {
      std::unique_ptr<MemoryBuffer> Stripped = withoutHeaderWord(**Buff);
      GCOVBuffer Retry(Stripped.get());
      GF = std::make_unique<GCOVFile>();
      if (GF->readGCNO(Retry)) {
        DropWord = true;
        return true;
      }
    }
    errs() << "Invalid .gcno File!\n";
    return false;
  }
  std::unique_ptr<MemoryBuffer> Data = std::move(*Buff);
  if (DropWord && hasExtraHeaderWord(Data->getBuffer()))
    Data = withoutHeaderWord(*Data);
  GCOVBuffer Buffer(Data.get());
  if (!GF->readGCDA(Buffer)) {
    errs() << "Invalid .gcda File!\n";
    return false;
  }
  return true;
}

// How far the child got; told over a pipe.
enum Stage : char { NotesRead = 'n' };

static void tellStage(int StageFD, Stage S) {
  if (write(StageFD, &S, 1) != 1)
    return;
}

// Reads the files and writes the report (in the child process): status 0,
// or 1 after a message. StageFD learns how far the reading got.
static int report(int ReportFD, int StageFD) {
  auto GF = std::make_unique<GCOVFile>();
  bool DropWord = false;
  bool Read = readInto(GF, InputGCNO, true, DropWord);
  if (Read)
    tellStage(StageFD, NotesRead);
  if (Read && !InputGCDA.empty())
    Read = readInto(GF, InputGCDA, false, DropWord);
  if (!Read) {
    // No report: no report file either (the new one goes unkept).
    if (ReportFD >= 0)
      close(ReportFD);
    return 1;
  }

  if (DumpGCOV)
    GF->print(errs());

  GCOV::Options Options(/*AllBlocks=*/false, /*BranchInfo=*/false,
                        /*BranchCount=*/false, /*FuncCoverage=*/false,
                        /*PreservePaths=*/false, /*UncondBranch=*/false,
                        /*Intermediate=*/false, /*LongFileNames=*/false,
                        /*Demangle=*/false, /*NoOutput=*/false,
                        /*RelativeOnly=*/false, /*UseStdout=*/true,
                        /*HashFilenames=*/false, /*SourcePrefix=*/"");

  int SavedStdout = -1;
  if (ReportFD >= 0) {
    outs().flush();
    fflush(stdout);
    SavedStdout = dup(STDOUT_FILENO);
    dup2(ReportFD, STDOUT_FILENO);
    close(ReportFD);
  }
  gcovOneInput(Options, InputGCNO, InputGCNO, InputGCDA, *GF);
  outs().flush();
  if (SavedStdout >= 0) {
    fflush(stdout);
    dup2(SavedStdout, STDOUT_FILENO);
    close(SavedStdout);
    // The failed write was the report file's, not standard output's.
    if (outs().has_error()) {
      errs() << OutputFile << ": " << outs().error().message() << "\n";
      outs().clear_error();
      return 1;
    }
  }
  return 0;
}

// LLVM's reader of these files crashes on some malformed ones: the work
// runs in a child process, and a child killed by a signal is reported as
// an invalid notes or data file (a closed pipe is a failed write).
static int runReport(korvo_common::Llvm_output_file &Report) {
  // -1 for standard output, which leaves Report unopened.
  const int ReportFD = Report.fd();
  int Stage[2] = {-1, -1};
  if (pipe(Stage) != 0)
    Stage[0] = Stage[1] = -1;
  // A few bytes of notes can claim billions of blocks: the reader gets
  // 1 GiB of address space, far beyond what real files need.
  int Status = korvo_tools::runIsolatedWriting(
      [&] {
        if (Stage[0] >= 0)
          close(Stage[0]);
        return report(ReportFD, Stage[1]);
      },
      uint64_t(1) << 30);
  if (Stage[1] >= 0)
    close(Stage[1]);
  char Reached = 0;
  if (Stage[0] < 0 || read(Stage[0], &Reached, 1) != 1)
    Reached = 0;
  if (Stage[0] >= 0)
    close(Stage[0]);
  if (Status == 0) {
    // The report file replaces an old one only now, complete.
    if (std::error_code EC = Report.keep()) {
      errs() << OutputFile << ": " << EC.message() << "\n";
      return 1;
    }
  }
  if (Status >= 0)
    return Status;
  // Data that do not fit the notes file count against the data file.
  errs() << (Reached == NotesRead && !InputGCDA.empty()
                 ? "Invalid .gcda File!\n"
                 : "Invalid .gcno File!\n");
  return 1;
}

int main(int argc, char **argv) {
  korvo_tools::ToolStart Start(argc, argv);
  korvo_tools::exitOnOutputError(argv[0]);
  cl::ParseCommandLineOptions(argc, argv, "llvm coverage tool\n");

  // The report goes to standard output; an output file takes its place
  // for the time of the report.
  korvo_common::Llvm_output_file Report;
  if (OutputFile != "-") {
    if (std::error_code EC = Report.open(OutputFile)) {
      errs() << EC.message() << "\n";
      return 1;
    }
  }

  if (InputGCNO.empty())
    errs() << " " << argv[0] << ": No gcov input file!\n";

  return runReport(Report);
}
