// cfgquery: tells build scripts how to compile and link against this
// build's LLVM (version, directories, flags and component libraries).
#include "OutputCheck.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringMap.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

using namespace llvm;

// Fixed when the program is configured.
#ifndef CFGQUERY_OBJ_ROOT
#error "CFGQUERY_OBJ_ROOT must be defined"
#endif
#ifndef CFGQUERY_SRC_ROOT
#error "CFGQUERY_SRC_ROOT must be defined"
#endif

// The two roots come from the build as macros. main compares the object root with the program's
// own location to tell a build tree from an installed copy.
static const char CfgObjRoot[] = CFGQUERY_OBJ_ROOT;
static const char CfgSrcRoot[] = CFGQUERY_SRC_ROOT;
// Serves as a path component in two of the build tree layouts and is also what --build-mode
// prints.
static const char CfgBuildMode[] = "";
static const char CfgVersion[] = "3.4svn";
static const char CfgHostTarget[] = "x86_64-unknown-linux-gnu";
static const char CfgTargetsBuilt[] = "Korvo ARM";
static const char CfgLdFlags[] = "";
static const char CfgSystemLibs[] = "-lrt -ldl -ltinfo -lpthread -lz";
static const char CfgCppFlags[] =
    "   -D_GNU_SOURCE -D__STDC_CONSTANT_MACROS -D__STDC_FORMAT_MACROS "
    "-D__STDC_LIMIT_MACROS";
static const char CfgCFlags[] =
    " -fPIC -Wall -W -Wno-unused-parameter -Wwrite-strings "
    "-Wno-missing-field-initializers -pedantic -Wno-long-long   "
    "-D_GNU_SOURCE -D__STDC_CONSTANT_MACROS -D__STDC_FORMAT_MACROS "
    "-D__STDC_LIMIT_MACROS";
static const char CfgCxxFlags[] =
    " -fPIC -fvisibility-inlines-hidden -Wall -W -Wno-unused-parameter "
    "-Wwrite-strings -Wno-missing-field-initializers -pedantic "
    "-Wno-long-long -Wno-maybe-uninitialized -Wnon-virtual-dtor   "
    "-D_GNU_SOURCE -D__STDC_CONSTANT_MACROS -D__STDC_FORMAT_MACROS "
    "-D__STDC_LIMIT_MACROS";

namespace {

// One node of the dependency graph. Requirements are given by name and resolved through a map at
// run time, so a misspelt one is not caught by the compiler.
struct AvailableComponent {
  const char *Name;
  const char *Library; // null for a pure grouping
  // False for gtest and gtest_main only; such components are listed and linked only when the
  // program runs from a build tree.
  bool IsInstalled;
  // Fifteen slots leave room for fourteen names and the null that stops the walk. The entry "all"
  // uses every slot, so giving it another requirement needs a larger array.
  const char *RequiredLibraries[15]; // ended by a null entry
};

} // namespace

// Names are in lower case because requested names are lowered before the lookup. The bound equals
// the number of entries: a larger one would leave entries with a null name for the loops over this
// table. An entry may have neither library nor requirements, as "native" does; it is then a valid
// name that adds nothing.
static const AvailableComponent AvailableComponents[55] = {
    {"all", nullptr, true,
     {"mcjit", "archive", "native", "instrumentation", "mcdisassembler",
      "irreader", "engine", "option", "debuginfo", "nativecodegen",
      "tablegen", "gtest_main", "all-targets", "lto", nullptr}},
    {"all-targets", nullptr, true, {"korvo", "arm", nullptr}},
    {"analysis", "libLLVMAnalysis.a", true,
     {"core", "support", "target", nullptr}},
    {"archive", "libLLVMArchive.a", true,
     {"bitreader", "core", "support", nullptr}},
    {"arm", nullptr, true,
     {"armasmprinter", "arminfo", "armdesc", "armasmparser", "armcodegen",
      "armdisassembler", nullptr}},
    {"armasmparser", "libLLVMARMAsmParser.a", true,
     {"armdesc", "arminfo", "mc", "mcparser", "support", nullptr}},
    {"armasmprinter", "libLLVMARMAsmPrinter.a", true,
     {"mc", "support", nullptr}},
    {"armcodegen", "libLLVMARMCodeGen.a", true,
     {"armasmprinter", "armdesc", "arminfo", "analysis", "asmprinter",
      "codegen", "core", "mc", "selectiondag", "support", "target", nullptr}},
    {"armdesc", "libLLVMARMDesc.a", true,
     {"armasmprinter", "arminfo", "mc", "support", nullptr}},
    {"armdisassembler", "libLLVMARMDisassembler.a", true,
     {"armdesc", "arminfo", "mc", "support", nullptr}},
    {"arminfo", "libLLVMARMInfo.a", true,
     {"mc", "support", "target", nullptr}},
    {"asmparser", "libLLVMAsmParser.a", true, {"core", "support", nullptr}},
    {"asmprinter", "libLLVMAsmPrinter.a", true,
     {"analysis", "codegen", "core", "mc", "mcparser", "support", "target",
      nullptr}},
    {"bitreader", "libLLVMBitReader.a", true, {"core", "support", nullptr}},
    {"bitwriter", "libLLVMBitWriter.a", true, {"core", "support", nullptr}},
    {"codegen", "libLLVMCodeGen.a", true,
     {"analysis", "bitwriter", "core", "mc", "scalaropts", "support",
      "target", "transformutils", "objcarcopts", nullptr}},
    {"core", "libLLVMCore.a", true, {"support", nullptr}},
    {"debuginfo", "libLLVMDebugInfo.a", true,
     {"object", "support", nullptr}},
    {"engine", nullptr, true, {"interpreter", nullptr}},
    {"executionengine", "libLLVMExecutionEngine.a", true,
     {"core", "mc", "support", "target", nullptr}},
    {"gtest", "libgtest.a", false, {"support", nullptr}},
    {"gtest_main", "libgtest_main.a", false, {"gtest", nullptr}},
    {"instcombine", "libLLVMInstCombine.a", true,
     {"analysis", "core", "support", "target", "transformutils", nullptr}},
    {"instrumentation", "libLLVMInstrumentation.a", true,
     {"analysis", "core", "support", "transformutils", nullptr}},
    {"interpreter", "libLLVMInterpreter.a", true,
     {"codegen", "core", "executionengine", "support", "target", nullptr}},
    {"ipa", "libLLVMipa.a", true, {"analysis", "core", "support", nullptr}},
    {"ipo", "libLLVMipo.a", true,
     {"analysis", "core", "ipa", "instcombine", "scalaropts", "vectorize",
      "support", "target", "transformutils", "objcarcopts", nullptr}},
    {"irreader", "libLLVMIRReader.a", true,
     {"asmparser", "bitreader", "core", "support", nullptr}},
    {"jit", "libLLVMJIT.a", true,
     {"codegen", "core", "executionengine", "mc", "runtimedyld", "support",
      "target", nullptr}},
    {"linker", "libLLVMLinker.a", true,
     {"core", "support", "transformutils", nullptr}},
    {"lto", "libLLVMLTO.a", true,
     {"analysis", "bitreader", "bitwriter", "core", "ipo", "linker", "mc",
      "mcparser", "scalaropts", "support", "target", "vectorize", nullptr}},
    {"mc", "libLLVMMC.a", true, {"object", "support", nullptr}},
    {"mcdisassembler", "libLLVMMCDisassembler.a", true,
     {"mc", "mcparser", "support", nullptr}},
    {"mcjit", "libLLVMMCJIT.a", true,
     {"core", "executionengine", "runtimedyld", "support", "target", "jit",
      nullptr}},
    {"mcparser", "libLLVMMCParser.a", true, {"mc", "support", nullptr}},
    {"native", nullptr, true, {nullptr}},
    {"nativecodegen", nullptr, true, {nullptr}},
    {"objcarcopts", "libLLVMObjCARCOpts.a", true,
     {"analysis", "core", "support", "transformutils", nullptr}},
    {"object", "libLLVMObject.a", true, {"support", nullptr}},
    {"option", "libLLVMOption.a", true, {"support", nullptr}},
    {"korvo", nullptr, true,
     {"korvoasmprinter", "korvoinfo", "korvodesc", "korvodisassembler",
      "korvocodegen", "korvoasmparser", nullptr}},
    {"korvoasmparser", "libLLVMKorvoAsmParser.a", true,
     {"mc", "mcparser", "support", "korvodesc", "korvoinfo", "korvocodegen",
      nullptr}},
    {"korvoasmprinter", "libLLVMKorvoAsmPrinter.a", true,
     {"mc", "support", nullptr}},
    {"korvocodegen", "libLLVMKorvoCodeGen.a", true,
     {"korvodisassembler", "korvoasmprinter", "korvodesc", "korvoinfo",
      "analysis", "asmprinter", "codegen", "core", "mc", "selectiondag",
      "support", "target", nullptr}},
    {"korvodesc", "libLLVMKorvoDesc.a", true,
     {"korvoasmprinter", "korvoinfo", "mc", "support", nullptr}},
    {"korvodisassembler", "libLLVMKorvoDisassembler.a", true,
     {"mc", "support", "korvoinfo", nullptr}},
    {"korvoinfo", "libLLVMKorvoInfo.a", true,
     {"mc", "support", "target", nullptr}},
    {"runtimedyld", "libLLVMRuntimeDyld.a", true,
     {"object", "support", nullptr}},
    {"scalaropts", "libLLVMScalarOpts.a", true,
     {"analysis", "core", "instcombine", "support", "target",
      "transformutils", nullptr}},
    {"selectiondag", "libLLVMSelectionDAG.a", true,
     {"analysis", "codegen", "core", "mc", "support", "target",
      "transformutils", nullptr}},
    {"support", "libLLVMSupport.a", true, {nullptr}},
    {"tablegen", "libLLVMTableGen.a", true, {"support", nullptr}},
    {"target", "libLLVMTarget.a", true, {"core", "mc", "support", nullptr}},
    {"transformutils", "libLLVMTransformUtils.a", true,
     {"analysis", "core", "ipa", "support", "target", nullptr}},
    {"vectorize", "libLLVMVectorize.a", true,
     {"analysis", "core", "instcombine", "support", "target",
      "transformutils", nullptr}},
};

// Walks the graph depth first and appends a component's library only after those of its
// requirements. For "bitreader" it goes down through "core" to "support" and appends support,
// core, bitreader. The caller reverses the finished list, so that each library stands before the
// ones it needs, the order a linker wants when it scans static archives once.
static void VisitComponent(StringRef Name,
                           const StringMap<const AvailableComponent *> &NameMap,
                           std::set<const AvailableComponent *> &VisitedComponents,
                           std::vector<StringRef> &RequiredLibs,
                           bool IncludeNonInstalled) {
  const AvailableComponent *AC = NameMap.lookup(Name);
  // A required name that is missing from the table is passed over silently; only names from the
  // command line are checked, in ComputeLibsForComponents.
  if (!AC)
    return;
  // A component is handled once, however many others require it. This keeps duplicates out of the
  // list and would also end the recursion if requirements ever formed a cycle.
  if (!VisitedComponents.insert(AC).second)
    return;
  // Leaving here drops the requirements too: outside a build tree "gtest_main" adds neither its
  // own library nor anything reached through it.
  if (!AC->IsInstalled && !IncludeNonInstalled)
    return;
  for (unsigned I = 0; AC->RequiredLibraries[I]; ++I)
    VisitComponent(AC->RequiredLibraries[I], NameMap, VisitedComponents,
                   RequiredLibs, IncludeNonInstalled);
  // Pure groupings such as "engine" add only what they require.
  if (AC->Library)
    RequiredLibs.push_back(AC->Library);
}

// Appends to RequiredLibs the libraries of all the named components, dependents first. The
// references point at string literals in the table, so they outlive the local map and the lowered
// names.
static void ComputeLibsForComponents(const std::vector<StringRef> &Components,
                                     std::vector<StringRef> &RequiredLibs,
                                     bool IncludeNonInstalled) {
  // Shared by all requested components, so asking for both "core" and "support" still yields the
  // support library once.
  std::set<const AvailableComponent *> VisitedComponents;
  StringMap<const AvailableComponent *> ComponentMap;
  for (const AvailableComponent &AC : AvailableComponents)
    ComponentMap[AC.Name] = &AC;

  for (StringRef Component : Components) {
    std::string Lower = Component.lower();
    // VisitComponent would ignore an unknown name, so it is caught here and ends the program with
    // status 1 before any library is printed.
    if (!ComponentMap.count(Lower)) {
      errs() << "cfgquery: unknown component name: " << Component << "\n";
      exit(1);
    }
    VisitComponent(Lower, ComponentMap, VisitedComponents, RequiredLibs,
                   IncludeNonInstalled);
  }
  // Done once, after the last component. Reversing after each one would mix up the order between
  // components that share requirements.
  std::reverse(RequiredLibs.begin(), RequiredLibs.end());
}

static const char *const UsageLines =
    "usage: cfgquery <OPTION>... [<COMPONENT>...]\n"
    "\n"
    "Get various configuration information needed to compile programs which "
    "use\n"
    "LLVM.  Typically called from 'configure' scripts.  Examples:\n"
    "  cfgquery --cxxflags\n"
    "  cfgquery --ldflags\n"
    "  cfgquery --libs engine bcreader scalaropts\n"
    "\n"
    "Options:\n"
    "  --version         Print LLVM version.\n"
    "  --prefix          Print the installation prefix.\n"
    "  --src-root        Print the source root LLVM was built from.\n"
    "  --obj-root        Print the object root used to build LLVM.\n"
    "  --bindir          Directory containing LLVM executables.\n"
    "  --includedir      Directory containing LLVM headers.\n"
    "  --libdir          Directory containing LLVM libraries.\n"
    "  --cppflags        C preprocessor flags for files that include LLVM "
    "headers.\n"
    "  --cflags          C compiler flags for files that include LLVM "
    "headers.\n"
    "  --cxxflags        C++ compiler flags for files that include LLVM "
    "headers.\n"
    "  --ldflags         Print Linker flags.\n"
    "  --libs            Libraries needed to link against LLVM components.\n"
    "  --libnames        Bare library names for in-tree builds.\n"
    "  --libfiles        Fully qualified library filenames for makefile "
    "depends.\n"
    "  --components      List of all possible components.\n"
    "  --targets-built   List of all targets currently built.\n"
    "  --host-target     Target triple used to configure LLVM.\n"
    "  --build-mode      Print build mode of LLVM tree (e.g. Debug or "
    "Release).\n"
    "Typical components:\n"
    "  all               All LLVM libraries (default).\n"
    "  engine            Either a native JIT or a bitcode interpreter.\n";

// Never returns. Standard output is buffered and the error stream is not, so flushing first keeps
// answers already given ahead of the usage text.
static void usage() {
  outs().flush();
  errs() << UsageLines;
  exit(1);
}

static std::string GetExecutablePath(const char *Argv0) {
  // Any address of this program will do for the lookup.
  void *P = (void *)(intptr_t)GetExecutablePath;
  return sys::fs::getMainExecutable(Argv0, P);
}

// Compares the files themselves and not the spelling of the paths, so a symbolic link or an extra
// slash makes no difference. equivalent() returns an error code that is false on success; if a
// path can't be examined, for instance because it doesn't exist, the answer is false.
static bool sameFile(const Twine &A, const Twine &B) {
  bool Result = false;
  return !sys::fs::equivalent(A, B, Result) && Result;
}

// Works in three stages: it finds out where the program runs from, derives the directories from
// that, and then answers the options. The libraries come last because components may stand
// anywhere on the command line.
int main(int argc, char **argv) {
  korvo_tools::exitOnOutputError(argv[0]);
  std::vector<StringRef> Components;
  bool PrintLibs = false, PrintLibNames = false, PrintLibFiles = false;
  bool HasAnyOption = false;

  // The program is expected in a "bin" directory: the prefix is the parent
  // of the directory that holds it.
  SmallString<256> ExePath(GetExecutablePath(argv[0]));
  // Made absolute first, so that taking the parent twice has enough components to work on.
  sys::fs::make_absolute(ExePath);
  std::string CurrentPath = ExePath.str().str();
  // For example, /opt/llvm/bin/cfgquery gives /opt/llvm. This is plain text work on the path and
  // touches no file.
  std::string CurrentExecPrefix =
      sys::path::parent_path(sys::path::parent_path(CurrentPath)).str();

  enum { None, MakefileStyle, CMakeStyle, CMakeBuildModeStyle } DevelopmentTreeLayout;
  bool IsInDevelopmentTree;
  std::string ActiveObjRoot;
  std::string ObjRoot = CfgObjRoot;
  // The first match decides the layout, so the order of these tests matters. With an object root
  // of /work/build, a program at /work/build/bin/Release/cfgquery has the prefix /work/build/bin
  // and matches the third test. If none matches, the program counts as installed.
  if (sameFile(CurrentExecPrefix, ObjRoot + "/" + CfgBuildMode)) {
    IsInDevelopmentTree = true;
    DevelopmentTreeLayout = MakefileStyle;
    // An object root named BuildTools lies inside the real one, so its parent is used:
    // /work/obj/BuildTools becomes /work/obj.
    if (sys::path::filename(ObjRoot) == "BuildTools")
      ActiveObjRoot = sys::path::parent_path(ObjRoot).str();
    else
      ActiveObjRoot = ObjRoot;
  } else if (sameFile(CurrentExecPrefix, ObjRoot)) {
    IsInDevelopmentTree = true;
    DevelopmentTreeLayout = CMakeStyle;
    ActiveObjRoot = ObjRoot;
  } else if (sameFile(CurrentExecPrefix, ObjRoot + "/bin")) {
    IsInDevelopmentTree = true;
    DevelopmentTreeLayout = CMakeBuildModeStyle;
    ActiveObjRoot = ObjRoot;
  } else {
    IsInDevelopmentTree = false;
    DevelopmentTreeLayout = None;
  }

  std::string ActivePrefix, ActiveBinDir, ActiveIncludeDir, ActiveLibDir;
  std::string ActiveIncludeOption;
  if (IsInDevelopmentTree) {
    // In a build tree the headers are still those of the source directory, as nothing has been
    // copied to an installation.
    ActiveIncludeDir = std::string(CfgSrcRoot) + "/include";
    ActivePrefix = CurrentExecPrefix;
    // Only the places of the executables and libraries depend on the layout: the build mode comes
    // before bin and lib, is absent, or comes after them.
    switch (DevelopmentTreeLayout) {
    case MakefileStyle:
      ActiveBinDir = ActiveObjRoot + "/" + CfgBuildMode + "/bin";
      ActiveLibDir = ActiveObjRoot + "/" + CfgBuildMode + "/lib";
      break;
    case CMakeStyle:
      ActiveBinDir = ActiveObjRoot + "/bin";
      ActiveLibDir = ActiveObjRoot + "/lib";
      break;
    case CMakeBuildModeStyle:
      ActiveBinDir = ActiveObjRoot + "/bin/" + CfgBuildMode;
      ActiveLibDir = ActiveObjRoot + "/lib/" + CfgBuildMode;
      break;
    // Can't occur inside this branch, because None is set only together with a false
    // IsInDevelopmentTree; the case completes the switch.
    case None:
      break;
    }
    // Two include directories are needed here, since LLVM's build writes its generated headers
    // under the object root, away from those in the source tree.
    ActiveIncludeOption =
        "-I" + ActiveIncludeDir + " " + "-I" + ActiveObjRoot + "/include";
  } else {
    // An installed copy is described relative to the program itself, so the whole prefix can be
    // moved: /opt/llvm gives /opt/llvm/include, /opt/llvm/bin and /opt/llvm/lib.
    ActivePrefix = CurrentExecPrefix;
    ActiveIncludeDir = ActivePrefix + "/include";
    ActiveBinDir = ActivePrefix + "/bin";
    ActiveLibDir = ActivePrefix + "/lib";
    ActiveIncludeOption = "-I" + ActiveIncludeDir;
  }

  raw_ostream &OS = outs();
  // Most options are answered at once, one line each in the order given. The three library options
  // only set a flag, so their single line comes last: "--libs core --version" prints the version
  // first.
  for (int i = 1; i != argc; ++i) {
    StringRef Arg = argv[i];
    if (Arg.startswith("-")) {
      HasAnyOption = true;
      if (Arg == "--version") {
        OS << CfgVersion << '\n';
      } else if (Arg == "--prefix") {
        OS << ActivePrefix << '\n';
      } else if (Arg == "--bindir") {
        OS << ActiveBinDir << '\n';
      } else if (Arg == "--includedir") {
        OS << ActiveIncludeDir << '\n';
      } else if (Arg == "--libdir") {
        OS << ActiveLibDir << '\n';
      } else if (Arg == "--cppflags") {
        OS << ActiveIncludeOption << ' ' << CfgCppFlags << '\n';
      } else if (Arg == "--cflags") {
        OS << ActiveIncludeOption << ' ' << CfgCFlags << '\n';
      } else if (Arg == "--cxxflags") {
        OS << ActiveIncludeOption << ' ' << CfgCxxFlags << '\n';
      } else if (Arg == "--ldflags") {
        // The system libraries are printed with the linker flags and are not repeated by --libs.
        OS << "-L" << ActiveLibDir << ' ' << CfgLdFlags << ' '
           << CfgSystemLibs << '\n';
      } else if (Arg == "--libs") {
        PrintLibs = true;
      } else if (Arg == "--libnames") {
        PrintLibNames = true;
      } else if (Arg == "--libfiles") {
        PrintLibFiles = true;
      } else if (Arg == "--components") {
        for (const AvailableComponent &AC : AvailableComponents) {
          // Applies the same rule as the library computation, so that a component is listed only
          // if asking for it can have an effect in this kind of tree.
          if (!AC.IsInstalled && !IsInDevelopmentTree)
            continue;
          OS << ' ' << AC.Name;
        }
        OS << '\n';
      } else if (Arg == "--targets-built") {
        OS << CfgTargetsBuilt << '\n';
      } else if (Arg == "--host-target") {
        OS << CfgHostTarget << '\n';
      } else if (Arg == "--build-mode") {
        OS << CfgBuildMode << '\n';
      } else if (Arg == "--obj-root") {
        // Prints the configured root, not ActiveObjRoot, so a BuildTools ending is kept here.
        OS << CfgObjRoot << '\n';
      } else if (Arg == "--src-root") {
        OS << CfgSrcRoot << '\n';
      } else {
        // An unknown option ends the program at once, but answers to the options before it have
        // been written by then.
        usage();
      }
    } else {
      // Kept as typed. Names are checked only if a library option was given.
      Components.push_back(Arg);
    }
  }

  // Component names alone ask for nothing, so they get the usage text just as an empty command
  // line does.
  if (!HasAnyOption)
    usage();

  if (PrintLibs || PrintLibNames || PrintLibFiles) {
    // A library option without components means everything, as the usage text says.
    if (Components.empty())
      Components.push_back("all");

    std::vector<StringRef> RequiredLibs;
    // The libraries that are never installed can only be found in a build tree, so they are
    // included only there.
    ComputeLibsForComponents(Components, RequiredLibs,
                             /*IncludeNonInstalled=*/IsInDevelopmentTree);

    // The list may be empty, as with "--libs native", and then only the line end is printed.
    for (unsigned i = 0, e = RequiredLibs.size(); i != e; ++i) {
      StringRef Lib = RequiredLibs[i];
      if (i)
        OS << ' ';
      // If several library options are given, one form is printed: bare names win over full paths,
      // and those win over linker flags.
      if (PrintLibNames) {
        OS << Lib;
      } else if (PrintLibFiles) {
        OS << ActiveLibDir << '/' << Lib;
      } else if (Lib.startswith("lib") && Lib.endswith(".a")) {
        // Cuts the three characters of "lib" and the two of ".a": libLLVMCore.a has 13 characters,
        // so slice(3, 11) leaves LLVMCore and the output is -lLLVMCore.
        OS << "-l" << Lib.slice(3, Lib.size() - 2);
      } else {
        // A name that doesn't follow the lib*.a pattern can't be expressed with -l and is given by
        // its full path.
        OS << ActiveLibDir << '/' << Lib;
      }
    }
    OS << '\n';
  } else if (!Components.empty()) {
    // Answers to earlier options go out before the error message, as in usage(), which then ends
    // the program with status 1.
    OS.flush();
    errs() << "cfgquery: error: components given, but unused\n\n";
    usage();
  }

  return 0;
}
