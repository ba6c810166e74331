// End-to-end tests of dbginfoprint, yamlify, dynloadcheck and lineexec.
#include "ToolTests.h"

#include "llvm/Object/COFF.h"
#include "llvm/ObjectYAML/COFFYAML.h"
#include "llvm/ObjectYAML/yaml2obj.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/YAMLTraits.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using korvo::testing::bin_path;
using korvo::testing::read_file;
using korvo::testing::run_options_t;
using korvo::testing::run_program;
using korvo::testing::run_result_t;
using korvo::testing::TempDir;
using tooltests::lines;
using tooltests::runIn;

namespace {

// Compiles a test input with the host's gcc inside D. A failed ASSERT leaves only this function,
// not the calling test, so after a compile error the test goes on and its later checks fail too;
// the first failure printed, with gcc's own messages, is the one to read.
void gcc(const TempDir &D, const std::vector<std::string> &Args) {
  run_result_t R = runIn(D, "/usr/bin/gcc", Args);
  ASSERT_EQ(R.status, 0) << R.err;
}

// ---- dbginfoprint ----

const char *const InlineSource = R"(volatile int sink;
static inline void helper(int x) {
  sink = x;
  sink = x * 7;
}
__attribute__((noinline)) void outer(int y) {
  helper(y + 1);
  sink = 0;
}
int main(void) {
  outer(3);
  return 0;
}
)";

// The first address of the line table whose row has the given line.
std::string addressOfLine(const TempDir &D, const std::string &File,
                          unsigned Line) {
  // Works on the tool's own text dump, so the address queries that use the result also depend on
  // --debug-dump=line working. The address is returned as printed, with its 0x, ready to be
  // appended to --address=.
  run_result_t R = runIn(D, "dbginfoprint", {"--debug-dump=line", File});
  for (const std::string &L : lines(R.out)) {
    std::istringstream In(L);
    std::string Addr;
    unsigned Row;
    if (In >> Addr >> Row && Addr.rfind("0x", 0) == 0 && Row == Line)
      return Addr;
  }
  // The empty string means no row has that line. Callers assert on it, since a bare "--address="
  // would test something else.
  return "";
}

TEST(Dbginfoprint, DumpsEachInputAndGoesOnAfterBadOnes) {
  TempDir D;
  D.write("inl.c", InlineSource);
  gcc(D, {"-O2", "-gdwarf-4", "-c", "inl.c", "-o", "inl.o"});
  D.write("text.txt", "not an object\n");
  // The two bad inputs come first on purpose: the good one is reached only if the tool carries on
  // after each failure, and the exit status stays 0 all the same.
  run_result_t R = runIn(D, "dbginfoprint", {"--debug-dump=info", "missing.o",
                                             "text.txt", "inl.o"});
  EXPECT_EQ(R.status, 0);
  // rfind with position 0 can match only at the start, so this is a "starts with" test, used
  // throughout these tests. Here it also shows that the bad inputs left nothing on standard
  // output.
  EXPECT_EQ(R.out.rfind("inl.o:\tfile format elf64-x86-64\n\n", 0), 0u)
      << R.out;
  EXPECT_NE(R.out.find("\n.debug_info contents:\n"), std::string::npos);
  EXPECT_NE(R.out.find("DW_TAG_inlined_subroutine"), std::string::npos);
  // Asking for one section must leave the others out, although the object has line information.
  EXPECT_EQ(R.out.find(".debug_line contents:"), std::string::npos);
  EXPECT_NE(R.err.find("missing.o: No such file or directory\n"),
            std::string::npos)
      << R.err;
  EXPECT_NE(R.err.find("text.txt: Unknown object file format\n"),
            std::string::npos);

  // Without inputs: a.out.
  D.write("a.out", read_file(D.file("inl.o")));
  // No file is named, so the copy made above under the default name has to be picked up.
  run_result_t A = runIn(D, "dbginfoprint", {"--debug-dump=line"});
  EXPECT_EQ(A.out.rfind("a.out:\tfile format elf64-x86-64\n\n", 0), 0u);
  EXPECT_NE(A.out.find("\n.debug_line contents:\n"), std::string::npos);
}

// Register numbers mean different registers on each target: the dump
// names them as the object's target does.
TEST(Dbginfoprint, RegistersByTheirNames) {
  TempDir D;
  D.write("r.c", "volatile int sink;\n"
                 "__attribute__((noinline)) int f(int a, int b) {\n"
                 "  sink = a;\n"
                 "  sink = b;\n"
                 "  return a * b;\n"
                 "}\n");
  // The same role has another DWARF number on each target: the stack pointer is 7 on x86-64, 4 on
  // i386 and 13 on ARM. At function entry the x86 calls have pushed a return address of 8 or 4
  // bytes, hence CFA=RSP+8 and ESP+4; an ARM call pushes nothing, hence SP +0.
  struct {
    const char *Triple;
    std::vector<std::string> Expected;
  } Cases[] = {
      {"x86_64-linux-gnu",
       {"(DW_OP_reg7 RSP)", "(DW_OP_reg5 RDI)", "DW_CFA_def_cfa: RSP +8\n",
        "CFA=RSP+8: RIP=[CFA-8]\n"}},
      {"i686-linux-gnu",
       {"(DW_OP_reg4 ESP)", "DW_CFA_def_cfa: ESP +4\n",
        "CFA=ESP+4: EIP=[CFA-4]\n"}},
      {"arm-linux-gnueabihf",
       {"(DW_OP_reg13 SP)", "(DW_OP_reg0 R0)", "DW_CFA_def_cfa: SP +0\n"}},
  };
  for (const auto &C : Cases) {
    // Each round overwrites r.o, so the dump below must follow its own compile directly.
    run_result_t Cc = runIn(D, "clang", {"-target", C.Triple, "-O2",
                                         "-gdwarf-4", "-c", "r.c", "-o", "r.o"});
    ASSERT_EQ(Cc.status, 0) << Cc.err;
    run_result_t R = runIn(D, "dbginfoprint", {"r.o"});
    EXPECT_EQ(R.status, 0) << C.Triple << R.err;
    for (const std::string &E : C.Expected)
      EXPECT_NE(R.out.find(E), std::string::npos) << C.Triple << ": " << E;
    // A register printed by number in an unwind row would show up in this form, even where the
    // expected strings are present elsewhere in the dump.
    EXPECT_EQ(R.out.find("CFA=reg"), std::string::npos) << C.Triple;
  }
}

// A reader that has gone is a write error, reported once; the input is not
// to blame and the inputs after it are not read.
TEST(Dbginfoprint, ClosedPipeIsAWriteError) {
  TempDir D;
  // Far more DWARF text than a pipe holds.
  std::string Src;
  // The amount matters: output that fitted into the pipe's buffer could be written in full before
  // the reader exits, and no write would fail.
  for (int I = 0; I < 1500; ++I)
    Src += "int fn" + std::to_string(I) + "(int a, int b) { return a * " +
           std::to_string(I) + " + b; }\n";
  D.write("big.c", Src);
  gcc(D, {"-O0", "-gdwarf-4", "-c", "big.c", "-o", "big.o"});
  // The word after the script becomes $0, which passes the tool's path in without quoting it into
  // the script. "true" exits without reading. The status is echoed to standard error because
  // standard output is the closed pipe.
  run_result_t R = runIn(
      D, "/bin/sh",
      {"-c", "{ \"$0\" --debug-dump=info big.o big.o; echo \"status $?\" >&2; "
             "} | true",
       bin_path("dbginfoprint")});
  // The whole text is compared, so a second message for the second big.o would fail the test.
  // Status 1 also shows that the tool ends by itself: a process killed by SIGPIPE would be
  // reported by the shell as 141.
  EXPECT_EQ(R.err, "dbginfoprint: error: cannot write standard output: "
                   "Broken pipe\nstatus 1\n");
}

TEST(Dbginfoprint, SplitDwarfObjects) {
  TempDir D;
  D.write("inl.c", InlineSource);
  // With -gsplit-dwarf gcc writes sp.dwo next to sp.o; most of the debug information is in that
  // second file, in sections whose names end in .dwo.
  gcc(D, {"-O2", "-gdwarf-4", "-gsplit-dwarf", "-c", "inl.c", "-o", "sp.o"});
  run_result_t R = runIn(D, "dbginfoprint", {"--debug-dump=info.dwo", "sp.dwo"});
  EXPECT_EQ(R.status, 0);
  EXPECT_NE(R.out.find(".debug_info.dwo contents:"), std::string::npos)
      << R.out;
  EXPECT_NE(R.out.find("DW_AT_GNU_dwo_id"), std::string::npos);
  run_result_t S = runIn(D, "dbginfoprint", {"--debug-dump=str.dwo", "sp.dwo"});
  EXPECT_NE(S.out.find(".debug_str.dwo contents:"), std::string::npos);
}

TEST(Dbginfoprint, AddressQueries) {
  TempDir D;
  D.write("inl.c", InlineSource);
  gcc(D, {"-O2", "-gdwarf-4", "inl.c", "-o", "inl"});
  std::string Addr = addressOfLine(D, "inl", 4);
  ASSERT_FALSE(Addr.empty());
  std::string Src = D.file("inl.c");

  run_result_t R = runIn(D, "dbginfoprint",
                         {"--address=" + Addr, "--functions", "--inlining",
                          "inl"});
  ASSERT_EQ(R.status, 0);
  std::vector<std::string> L = lines(R.out);
  ASSERT_EQ(L.size(), 4u) << R.out;
  EXPECT_EQ(L[0], "helper");
  // The column is left open here, since it depends on which instruction of the line the address
  // belongs to. The call site below has one fixed column, 3.
  EXPECT_EQ(L[1].rfind(Src + ":4:", 0), 0u) << L[1];
  EXPECT_EQ(L[2], "outer");
  EXPECT_EQ(L[3], Src + ":7:3");

  // Without --inlining only the innermost frame is given, and without --functions only its
  // location: one line instead of four.
  run_result_t One = runIn(D, "dbginfoprint", {"--address=" + Addr, "inl"});
  EXPECT_EQ(lines(One.out).size(), 1u);
  EXPECT_EQ(One.out.rfind(Src + ":4:", 0), 0u);

  // No code of the program has this address. The answer keeps its shape: a name line only with
  // --functions, and a single placeholder frame even with --inlining.
  run_result_t None = runIn(D, "dbginfoprint",
                            {"--address=0x10", "--functions", "--inlining",
                             "inl"});
  EXPECT_EQ(None.out, "<invalid>\n<invalid>:0:0\n");
  run_result_t NoFn = runIn(D, "dbginfoprint",
                            {"--address=0x10", "--inlining", "inl"});
  EXPECT_EQ(NoFn.out, "<invalid>:0:0\n");
}

TEST(Dbginfoprint, AddressQueriesInRelocatableObjects) {
  TempDir D;
  D.write("inl.c", InlineSource);
  std::string Src = D.file("inl.c");
  // Addresses are offsets into the code section that holds them; with one
  // section per function, the first one that has an answer.
  for (const char *Split : {"-fno-function-sections", "-ffunction-sections"}) {
    gcc(D, {"-O2", "-gdwarf-4", Split, "-c", "inl.c", "-o", "inl.o"});
    std::string Addr = addressOfLine(D, "inl.o", 4);
    ASSERT_FALSE(Addr.empty()) << Split;
    run_result_t R = runIn(D, "dbginfoprint",
                           {"--address=" + Addr, "--functions", "--inlining",
                            "inl.o"});
    ASSERT_EQ(R.status, 0);
    std::vector<std::string> L = lines(R.out);
    ASSERT_EQ(L.size(), 4u) << Split << R.out;
    EXPECT_EQ(L[0], "helper");
    EXPECT_EQ(L[1].rfind(Src + ":4:", 0), 0u) << L[1];
    EXPECT_EQ(L[2], "outer");
    EXPECT_EQ(L[3], Src + ":7:3");
    run_result_t One = runIn(D, "dbginfoprint", {"--address=" + Addr, "inl.o"});
    EXPECT_EQ(One.out.rfind(Src + ":4:", 0), 0u) << One.out;
  }
  // Past the end of every code section: no answer.
  run_result_t None = runIn(D, "dbginfoprint",
                            {"--address=0x100000", "--functions", "inl.o"});
  EXPECT_EQ(None.out, "<invalid>\n<invalid>:0:0\n");
}

// ---- yamlify ----

const char *const CoffSource = R"(int counter = 3;
__attribute__((section(".abcdefg"))) int eight = 8;
__attribute__((section(".averylongname"))) int longer = 9;
extern int ext(int);
static int local(int x) { return x + 1; }
int func(int a) { return ext(a) + counter + local(a); }
)";

// Returns the object's bytes and also leaves w.obj in D, which callers pass to the tool by name. A
// function that returns a value cannot use ASSERT, so a failed compile is recorded and the caller
// goes on.
std::string coffObject(const TempDir &D) {
  D.write("w.c", CoffSource);
  run_result_t R = runIn(D, "clang", {"-target", "x86_64-pc-windows-msvc",
                                      "-c", "w.c", "-o", "w.obj"});
  EXPECT_EQ(R.status, 0) << R.err;
  return read_file(D.file("w.obj"));
}

TEST(Yamlify, YamlDescribesEveryPartOfTheObject) {
  TempDir D;
  // Bytes has to outlive Obj below: a MemoryBufferRef only points at the data. In the same way the
  // names in Y refer to text held by R.out and In.
  std::string Bytes = coffObject(D);
  run_result_t R = runIn(D, "yamlify", {"w.obj"});
  ASSERT_EQ(R.status, 0) << R.err;

  llvm::COFFYAML::Object Y;
  // The tool's output is read back with LLVM's own COFF mapping, so the checks compare values and
  // not the layout of the text.
  llvm::yaml::Input In(R.out);
  In >> Y;
  ASSERT_FALSE(In.error());

  auto Obj = llvm::object::COFFObjectFile::create(
      llvm::MemoryBufferRef(Bytes, "w.obj"));
  ASSERT_TRUE(bool(Obj));
  EXPECT_EQ(Y.Header.Machine, (*Obj)->getMachine());

  std::vector<std::string> Names;
  size_t I = 0;
  for (const llvm::object::SectionRef &S : (*Obj)->sections()) {
    ASSERT_LT(I, Y.Sections.size());
    const llvm::object::coff_section *CS = (*Obj)->getCOFFSection(S);
    const llvm::COFFYAML::Section &YS = Y.Sections[I++];
    // The name field is 8 bytes with no terminator when it is full, as with ".abcdefg"; without
    // strnlen the read would run on into the next field.
    EXPECT_EQ(YS.Name, llvm::StringRef(CS->Name, strnlen(CS->Name, 8)));
    Names.push_back(YS.Name.str());
    // The alignment bits stand apart, as the alignment.
    EXPECT_EQ(YS.Header.Characteristics, CS->Characteristics & ~0x00F00000u);
    // The four bits hold the exponent plus one: 5 gives 1 << 4 = 16 bytes, 1 gives 1 byte. 0 means
    // that no alignment is stated, and must not reach the shift, where it would become -1.
    unsigned Bits = (CS->Characteristics >> 20) & 0xF;
    EXPECT_EQ(YS.Alignment, Bits ? 1u << (Bits - 1) : 0u);
    llvm::ArrayRef<uint8_t> Data;
    // The returned Error converts to true on failure, so false means that Data is filled.
    ASSERT_FALSE(bool((*Obj)->getSectionContents(CS, Data)));
    std::string Text;
    llvm::raw_string_ostream OS(Text);
    YS.SectionData.writeAsBinary(OS);
    OS.flush();
    EXPECT_EQ(Text, std::string(Data.begin(), Data.end())) << YS.Name.str();
    size_t J = 0;
    for (const llvm::object::RelocationRef &Rel : S.relocations()) {
      ASSERT_LT(J, YS.Relocations.size());
      const llvm::COFFYAML::Relocation &YR = YS.Relocations[J++];
      EXPECT_EQ(YR.VirtualAddress, Rel.getOffset());
      EXPECT_EQ(YR.Type, Rel.getType());
      // A relocation names its symbol in one of two ways: by table index when that field is set,
      // otherwise by name. Both are checked against the same relocation of the object.
      if (YR.SymbolTableIndex)
        EXPECT_EQ(*YR.SymbolTableIndex,
                  (*Obj)->getCOFFRelocation(Rel)->SymbolTableIndex);
      else
        EXPECT_EQ(YR.SymbolName, llvm::cantFail(Rel.getSymbol()->getName()));
    }
    EXPECT_EQ(J, YS.Relocations.size());
  }
  EXPECT_EQ(I, Y.Sections.size());
  // Eight characters whole; longer names as their string-table reference.
  EXPECT_EQ(std::count(Names.begin(), Names.end(), ".abcdefg"), 1);
  EXPECT_EQ(std::count(Names.begin(), Names.end(), ".averylongname"), 0);
  // A long name is stored in the header as a slash and a decimal offset into the string table,
  // such as "/4" for the first string after the table's 4-byte size.
  EXPECT_TRUE(std::any_of(Names.begin(), Names.end(), [](const std::string &N) {
    return N.size() > 1 && N[0] == '/';
  }));

  I = 0;
  bool SawSectionAux = false, SawFile = false;
  for (const llvm::object::SymbolRef &S : (*Obj)->symbols()) {
    ASSERT_LT(I, Y.Symbols.size());
    llvm::object::COFFSymbolRef CS = (*Obj)->getCOFFSymbol(S);
    const llvm::COFFYAML::Symbol &YS = Y.Symbols[I++];
    EXPECT_EQ(YS.Name, llvm::cantFail((*Obj)->getSymbolName(CS)));
    EXPECT_EQ(YS.Header.Value, CS.getValue());
    EXPECT_EQ(YS.Header.SectionNumber, CS.getSectionNumber());
    EXPECT_EQ(YS.Header.StorageClass, CS.getStorageClass());
    EXPECT_EQ(unsigned(YS.SimpleType), CS.getBaseType());
    EXPECT_EQ(unsigned(YS.ComplexType), CS.getComplexType());
    if (YS.SectionDefinition) {
      SawSectionAux = true;
      // An auxiliary record is 18 bytes. Shorter data gives a null pointer, which the ASSERT below
      // turns into a failure before anything is read through it.
      const llvm::object::coff_aux_section_definition *Aux =
          (*Obj)->getSymbolAuxData(CS).size() >= 18
              ? reinterpret_cast<const llvm::object::coff_aux_section_definition *>(
                    (*Obj)->getSymbolAuxData(CS).data())
              : nullptr;
      ASSERT_NE(Aux, nullptr);
      // The record's fields are packed little-endian types; the casts turn them into plain
      // integers for comparing and printing.
      EXPECT_EQ(YS.SectionDefinition->Length, uint32_t(Aux->Length));
      EXPECT_EQ(YS.SectionDefinition->NumberOfRelocations,
                uint16_t(Aux->NumberOfRelocations));
      EXPECT_EQ(YS.SectionDefinition->CheckSum, uint32_t(Aux->CheckSum));
    }
    if (!YS.File.empty()) {
      SawFile = true;
      EXPECT_EQ(YS.File, "w.c");
    }
  }
  EXPECT_EQ(I, Y.Symbols.size());
  // The checks on auxiliary data sit inside conditions, so they would pass unnoticed if the YAML
  // had none. The two flags demand that each kind was met at least once.
  EXPECT_TRUE(SawSectionAux);
  EXPECT_TRUE(SawFile);
}

// Uninitialized data, and section symbols that share a name: each COMDAT
// section of a constant or string has its own ".rdata" symbol, and a jump
// table lies in yet another ".rdata".
const char *const ComdatSource = R"(int zeros[64];
double scale(double x) { return x * 2.5 + 0.75; }
const char *name(int i) { return i ? "first" : "second"; }
int sw(int i) {
  switch (i) {
  case 0: return 11; case 1: return zeros[3]; case 2: return 37;
  case 3: return zeros[i]; case 4: return 99; case 5: return 7;
  default: return 0;
  }
}
)";

TEST(Yamlify, RebuiltObjectHasTheSameSectionsAndRelocations) {
  TempDir D;
  D.write("c.c", ComdatSource);
  // The i386 jump table relocates against its ".rdata" section symbol.
  struct {
    // The i386 target puts an underscore before C names, so the same array has a different symbol
    // name on each target. SharedName tells whether a relocation against a symbol called ".rdata"
    // is expected.
    const char *Triple, *Zeros;
    bool SharedName;
  } Targets[] = {{"i686-pc-windows-msvc", "_zeros", true},
                 {"x86_64-pc-windows-msvc", "zeros", false}};
  for (const auto &T : Targets) {
    const char *Triple = T.Triple;
    run_result_t C = runIn(D, "clang", {"-target", Triple, "-O1", "-c", "c.c",
                                        "-o", "c.obj"});
    ASSERT_EQ(C.status, 0) << C.err;
    std::string Bytes = read_file(D.file("c.obj"));
    run_result_t R = runIn(D, "yamlify", {"c.obj"});
    ASSERT_EQ(R.status, 0) << R.err;

    // The object that the YAML describes, built by LLVM's own writer.
    std::string Rebuilt;
    llvm::raw_string_ostream OS(Rebuilt);
    llvm::yaml::Input In(R.out);
    std::string Diag;
    // Messages from the conversion are collected in Diag and shown only if it fails.
    ASSERT_TRUE(llvm::yaml::convertYAML(
        In, OS, [&](const llvm::Twine &M) { Diag += M.str() + "\n"; }))
        << Diag;
    OS.flush();

    auto Old = llvm::object::COFFObjectFile::create(
        llvm::MemoryBufferRef(Bytes, "c.obj"));
    auto New = llvm::object::COFFObjectFile::create(
        llvm::MemoryBufferRef(Rebuilt, "rebuilt.obj"));
    ASSERT_TRUE(Old && New);
    auto OldSections = (*Old)->sections(), NewSections = (*New)->sections();
    // Equal counts are required first, because the loop below advances N without comparing it with
    // the end.
    ASSERT_EQ(std::distance(OldSections.begin(), OldSections.end()),
              std::distance(NewSections.begin(), NewSections.end()));
    bool SawBss = false, SawSharedName = false;
    auto N = NewSections.begin();
    for (const llvm::object::SectionRef &O : OldSections) {
      const llvm::object::coff_section *OldSec = (*Old)->getCOFFSection(O);
      const llvm::object::coff_section *NewSec = (*New)->getCOFFSection(*N);
      std::string Name(OldSec->Name, strnlen(OldSec->Name, 8));
      // Uninitialized data has a size but no bytes in the file, so the size survives only if the
      // YAML states it. For "int zeros[64]" it is 64 * 4 = 256.
      EXPECT_EQ(NewSec->SizeOfRawData, OldSec->SizeOfRawData)
          << Triple << " " << Name;
      if (Name == ".bss") {
        SawBss = true;
        EXPECT_EQ(OldSec->SizeOfRawData, 256u) << Triple;
      }
      auto NR = N->relocations().begin();
      for (const llvm::object::RelocationRef &OR : O.relocations()) {
        // Stops before NR is used past the end when the rebuilt section has fewer relocations; the
        // comparison after the loop finds the opposite case.
        ASSERT_NE(NR, N->relocations().end()) << Triple << " " << Name;
        EXPECT_EQ(NR->getOffset(), OR.getOffset());
        EXPECT_EQ(NR->getType(), OR.getType());
        uint32_t Index = (*Old)->getCOFFRelocation(OR)->SymbolTableIndex;
        // The index is compared and not the name: several symbols are called ".rdata", and a
        // relocation that had moved to the wrong one would still show the right name.
        EXPECT_EQ((*New)->getCOFFRelocation(*NR)->SymbolTableIndex, Index)
            << Triple << " " << Name << " at " << OR.getOffset();
        SawSharedName |= llvm::cantFail(OR.getSymbol()->getName()) == ".rdata";
        ++NR;
      }
      EXPECT_EQ(NR, N->relocations().end());
      ++N;
    }
    EXPECT_TRUE(SawBss) << Triple;
    // Compared for equality, so the test also fails if a compiler change removes the shared-name
    // case from i386 or brings it to x86-64, and the case cannot drop out unnoticed.
    EXPECT_EQ(SawSharedName, T.SharedName) << Triple;
    // Names that identify one symbol stay names.
    EXPECT_NE(R.out.find("SymbolName:      " + std::string(T.Zeros) + "\n"),
              std::string::npos)
        << Triple;
  }
}

TEST(Yamlify, AlignmentBitsZeroGiveNoAlignment) {
  TempDir D;
  std::string Bytes = coffObject(D);
  ASSERT_GT(Bytes.size(), 60u);
  // The first section header's characteristics lose their alignment bits.
  size_t OptSize = uint8_t(Bytes[16]) | uint8_t(Bytes[17]) << 8;
  // Section headers follow the optional header, with the characteristics at offset 36. With no
  // optional header that is 20 + 0 + 36 = 56.
  size_t Chars = 20 + OptSize + 36;
  // Byte 2 of the little-endian word holds bits 16 to 23; keeping its low half clears just bits 20
  // to 23, the alignment.
  Bytes[Chars + 2] = char(uint8_t(Bytes[Chars + 2]) & 0x0F);
  D.write("noalign.obj", Bytes);
  run_result_t R = runIn(D, "yamlify", {"noalign.obj"});
  ASSERT_EQ(R.status, 0);
  size_t Text = R.out.find("  - Name:            .text\n");
  ASSERT_NE(Text, std::string::npos);
  // Starting 4 characters further on keeps the search from finding the same entry again. If .text
  // is the last entry, Next is npos and substr simply runs to the end of the text.
  size_t Next = R.out.find("  - Name:", Text + 4);
  std::string Block = R.out.substr(Text, Next - Text);
  // No alignment: written as 0 or left out.
  size_t Align = Block.find("    Alignment:");
  if (Align != std::string::npos)
    EXPECT_EQ(Block.substr(Align, Block.find('\n', Align) - Align),
              "    Alignment:       0");
  // The entry must still be complete: the missing alignment takes only its own key away.
  EXPECT_NE(Block.find("SectionData:"), std::string::npos);
}

TEST(Yamlify, Errors) {
  TempDir D;
  D.write("inl.c", InlineSource);
  gcc(D, {"-c", "inl.c", "-o", "inl.o"});
  // An ELF object is well formed but of the wrong kind. It has to be refused before any YAML is
  // written, so standard output is empty.
  run_result_t Elf = runIn(D, "yamlify", {"inl.o"});
  EXPECT_EQ(Elf.status, 1);
  EXPECT_EQ(Elf.out, "");
  EXPECT_EQ(Elf.err.rfind("LLVM ERROR: ", 0), 0u) << Elf.err;

  std::string Bytes = coffObject(D);
  // Without an optional header, 100 bytes are the file header and two section headers, 20 + 2 *
  // 40; the data and tables they point to are cut off.
  D.write("cut.obj", Bytes.substr(0, 100));
  run_result_t Cut = runIn(D, "yamlify", {"cut.obj"});
  EXPECT_EQ(Cut.status, 1);
  EXPECT_EQ(Cut.out, "");

  // Tables that point outside the file end with a fatal error, never a
  // crash: a symbol count whose table size wraps in 32 bits, a relocation
  // of a symbol past the table, relocations in a section with an address.
  auto patch32 = [](std::string B, size_t Off, uint32_t V) {
    for (int I = 0; I < 4; ++I)
      B[Off + I] = char(V >> (8 * I));
    return B;
  };
  size_t OptSize = uint8_t(Bytes[16]) | uint8_t(Bytes[17]) << 8;
  size_t Text = 20 + OptSize; // .text comes first
  // Offset 24 of a section header is the file position of its relocations. The three low bytes are
  // enough for an object below 16 MiB. The ASSERT makes sure that .text has relocations, without
  // which the second and third cases would test nothing.
  uint32_t RelOff = uint8_t(Bytes[Text + 24]) | uint8_t(Bytes[Text + 25]) << 8 |
                    uint8_t(Bytes[Text + 26]) << 16;
  ASSERT_NE(RelOff, 0u);
  struct {
    const char *Name;
    std::string Bytes;
    const char *Message;
  } Broken[] = {
      {"count.obj", patch32(Bytes, 12, 0xFFFFFFEC),
       "the symbol table lies outside the file"},
      {"reloc.obj", patch32(Bytes, RelOff + 4, 0x7FFFFFF0),
       "relocation refers to no symbol"},
      {"address.obj", patch32(Bytes, Text + 12, 0x1000),
       "Sections with relocations should have an address of 0"},
  };
  for (const auto &B : Broken) {
    D.write(B.Name, B.Bytes);
    run_result_t R = runIn(D, "yamlify", {B.Name});
    EXPECT_EQ(R.status, 1) << B.Name;
    EXPECT_EQ(R.out, "") << B.Name;
    EXPECT_EQ(R.err, std::string("LLVM ERROR: ") + B.Message + "\n");
  }

  // A file that cannot be opened is reported in another form and leaves the status at 0, unlike
  // the broken objects above.
  run_result_t Missing = runIn(D, "yamlify", {"none.obj"});
  EXPECT_EQ(Missing.status, 0);
  EXPECT_EQ(Missing.err,
            "Error: 'No such file or directory' opening file 'none.obj'\n");
}

// ---- dynloadcheck ----

struct LoaderInputs {
  TempDir D{"dynload"};
  // Builds the two objects that the loader tests share: main in m.o calls helper in h.o, so
  // neither the call nor the test works unless the loader links the inputs to each other. Failures
  // are recorded with EXPECT because ASSERT cannot be used in a constructor.
  LoaderInputs() {
    D.write("h.c", "int helper(int x) { return x * 2; }\n");
    D.write("m.c", "int helper(int);\n"
                   "int main(int argc, char **argv) {\n"
                   "  return helper(20) + argc + (argv[0][0] == 'h');\n"
                   "}\n");
    for (const char *F : {"h", "m"}) {
      // The debug information is there for the line test; the others do not look at it.
      run_result_t R = runIn(D, "clang", {"-c", "-g", "-gdwarf-4",
                                          std::string(F) + ".c", "-o",
                                          std::string(F) + ".o"});
      EXPECT_EQ(R.status, 0) << R.err;
    }
  }
};

TEST(Dynloadcheck, ExecutesTheEntryOfTheSecondInput) {
  LoaderInputs In;
  run_result_t R = runIn(In.D, "dynloadcheck", {"h.o", "m.o", "-entry=main"});
  // main's return value becomes the exit status: helper(20) is 40, argc of 1 makes 41, and an
  // argv[0] that starts with 'h', as the first input's name does, makes 42.
  EXPECT_EQ(R.status, 42) << R.err;
  EXPECT_EQ(R.err.rfind("loaded 'main' at: 0x", 0), 0u) << R.err;

  // Without -entry the name looked up is "_main". ELF objects have C names without an underscore,
  // so it is not found, although main is there.
  run_result_t Absent = runIn(In.D, "dynloadcheck", {"h.o", "m.o"});
  EXPECT_EQ(Absent.status, 1);
  EXPECT_EQ(Absent.err, "dynloadcheck: error: no definition for '_main'\n");

  run_result_t Missing = runIn(In.D, "dynloadcheck", {"h.o", "none.o"});
  EXPECT_EQ(Missing.status, 1);
  EXPECT_EQ(Missing.err, "dynloadcheck: error: unable to read input: "
                         "'No such file or directory'\n");
  // A file that exists but is C source, not an object: only the start of the message is checked,
  // since the rest is the object reader's wording.
  run_result_t Text = runIn(In.D, "dynloadcheck", {"h.c"});
  EXPECT_EQ(Text.status, 1);
  EXPECT_EQ(Text.err.rfind("dynloadcheck: error: ", 0), 0u);
}

TEST(Dynloadcheck, CallsIntoTheCLibrary) {
  TempDir D{"dynload"};
  D.write("p.c", "#include <stdio.h>\n"
                 "#include <string.h>\n"
                 "int main(void) {\n"
                 "  fputs(\"to stderr\\n\", stderr);\n"
                 "  printf(\"hello %d\\n\", (int)strlen(\"1234567\"));\n"
                 "  return 7;\n"
                 "}\n");
  D.write("u.c", "int absent_function(int);\n"
                 "int main(void) { return absent_function(3); }\n");
  // Objects of the host compiler and of ours.
  for (const char *Cc : {"/usr/bin/gcc", "clang"}) {
    for (const char *F : {"p", "u"}) {
      run_result_t C = runIn(D, Cc, {"-c", std::string(F) + ".c", "-o",
                                     std::string(F) + ".o"});
      ASSERT_EQ(C.status, 0) << Cc << C.err;
    }
    // Covers a library function, a library variable (stderr) and a returned value. The length of
    // "1234567" gives the 7 in "hello 7", and the status 7 comes from main.
    run_result_t R = runIn(D, "dynloadcheck", {"-entry=main", "p.o"});
    EXPECT_EQ(R.status, 7) << Cc << R.err;
    // Output to a pipe or file is buffered, so this text arrives only if standard output is
    // flushed after the loaded main has returned.
    EXPECT_EQ(R.out, "hello 7\n") << Cc;
    EXPECT_EQ(R.err.rfind("loaded 'main' at: 0x", 0), 0u) << Cc << R.err;
    // The newline in front places the program's text after the "loaded" line, so that line was
    // already out when main started.
    EXPECT_NE(R.err.find("\nto stderr\n"), std::string::npos) << Cc << R.err;

    // An unresolved symbol is an error naming it; nothing runs.
    run_result_t U = runIn(D, "dynloadcheck", {"-entry=main", "u.o"});
    EXPECT_EQ(U.status, 1) << Cc << U.err;
    EXPECT_EQ(U.out, "");
    EXPECT_EQ(U.err.rfind("dynloadcheck: error: ", 0), 0u) << Cc << U.err;
    EXPECT_NE(U.err.find("absent_function"), std::string::npos) << U.err;
    // The "loaded" line comes just before the run, so its absence shows that the error stopped the
    // tool earlier.
    EXPECT_EQ(U.err.find("loaded '"), std::string::npos) << U.err;
  }
}

TEST(Dynloadcheck, PrintsLineInformation) {
  LoaderInputs In;
  run_result_t R = runIn(In.D, "dynloadcheck", {"-printline", "h.o", "m.o"});
  // Status 0 and not 42: with -printline the functions are listed and main is not run.
  ASSERT_EQ(R.status, 0) << R.err;
  std::vector<std::string> L = lines(R.out);
  ASSERT_GE(L.size(), 4u);
  EXPECT_EQ(L[0].rfind("Function: helper, Size = ", 0), 0u) << R.out;
  EXPECT_EQ(L[1], "  Line info @ 0: h.c, line:1");
  size_t Main = R.out.find("Function: main, Size = ");
  ASSERT_NE(Main, std::string::npos);
  EXPECT_NE(R.out.find("  Line info @ 0: m.c, line:2\n", Main),
            std::string::npos);
  EXPECT_NE(R.out.find(": m.c, line:3\n", Main), std::string::npos);
}

// ---- lineexec ----

#ifdef LINEEXEC_FIXTURE_DIR
// The fixture's notes file from the build, and a data file from one run
// of it.
struct Coverage {
  TempDir D{"coverage"};
  std::string Gcno = std::string(LINEEXEC_FIXTURE_DIR) + "/lineexec_fixture.c.gcno";
  std::string Gcda;
  Coverage() {
    run_options_t O;
    // The coverage runtime puts the prefix before the data file's full path, and a strip count of
    // 0 keeps all of its directories. The file thus lands below D and starts out fresh, so earlier
    // runs of the fixture cannot add to the counts.
    O.env = {"GCOV_PREFIX=" + D.path(), "GCOV_PREFIX_STRIP=0"};
    run_result_t R = run_program(LINEEXEC_FIXTURE, {}, "", O);
    EXPECT_EQ(R.status, 0);
    // The two paths are joined without a separator, so LINEEXEC_FIXTURE_DIR has to be an absolute
    // path.
    Gcda = D.path() + LINEEXEC_FIXTURE_DIR + "/lineexec_fixture.c.gcda";
  }
};

// lineexec run where the fixture was compiled: the notes name its source
// relative to there.
run_result_t lineexecAtBuild(const std::vector<std::string> &Args) {
  // Argument paths must not depend on the test's own directory, because the tool runs elsewhere;
  // the Coverage members and D.file are used for that.
  run_options_t O;
  O.cwd = LINEEXEC_BUILD_DIR;
  O.argv0 = "lineexec";
  return run_program(bin_path("lineexec"), Args, "", O);
}

TEST(Lineexec, ReportsFromNotesAloneAndWithData) {
  Coverage C;
  struct stat St;
  // Both files are looked for first, so that a fixture that was not built or wrote no data shows
  // up as a missing path and not as a wrong report.
  ASSERT_EQ(stat(C.Gcno.c_str(), &St), 0) << C.Gcno;
  ASSERT_EQ(stat(C.Gcda.c_str(), &St), 0) << C.Gcda;

  // With no data file the data name is empty, the run count is 0, and lines that have code are
  // marked ##### as never executed.
  run_result_t Notes = lineexecAtBuild({"-gcno", C.Gcno});
  ASSERT_EQ(Notes.status, 0) << Notes.err;
  EXPECT_NE(Notes.out.find("        -:    0:Graph:" + C.Gcno + "\n"),
            std::string::npos)
      << Notes.out;
  EXPECT_NE(Notes.out.find("        -:    0:Data:\n        -:    0:Runs:0\n"),
            std::string::npos);
  EXPECT_NE(Notes.out.find("    #####:    8:  for (i = 0; i < 3; ++i)\n"),
            std::string::npos)
      << Notes.out;

  run_result_t Data = lineexecAtBuild({"-gcno", C.Gcno, "-gcda", C.Gcda});
  ASSERT_EQ(Data.status, 0) << Data.err;
  EXPECT_NE(Data.out.find("        -:    0:Runs:1\n"), std::string::npos)
      << Data.out;
  EXPECT_NE(Data.out.find("        3:    9:    sum += twice(i);\n"),
            std::string::npos)
      << Data.out;
  EXPECT_NE(Data.out.find("    #####:   11:    puts(argv[0]);\n"),
            std::string::npos);

  // The same report into a file.
  run_result_t File = lineexecAtBuild({"-gcno", C.Gcno, "-gcda", C.Gcda, "-o",
                                       C.D.file("report.txt")});
  EXPECT_EQ(File.status, 0);
  EXPECT_EQ(File.out, "");
  // The file is compared with the text printed above, so -o may change only where the report goes.
  EXPECT_EQ(read_file(C.D.file("report.txt")), Data.out);
}
#endif

TEST(Lineexec, NotesFromGccAndErrors) {
  TempDir D;
  D.write("cov.c", "int f(int x) {\n  if (x)\n    return 1;\n  return 0;\n}\n");
  // With --coverage gcc writes cov.gcno while compiling. The program is never run, so there are
  // notes but no data file.
  gcc(D, {"--coverage", "-c", "cov.c", "-o", "cov.o"});
  run_result_t R = runIn(D, "lineexec", {"-gcno", "cov.gcno"});
  ASSERT_EQ(R.status, 0) << R.err;
  EXPECT_NE(R.out.find("    #####:    2:  if (x)\n"), std::string::npos)
      << R.out;

  // The text starts with the four bytes of a notes file written on a little-endian machine, so the
  // refusal has to come from what follows them and not from the file's first word.
  D.write("bad.gcno", "oncg garbage that is no notes file");
  run_result_t Bad = runIn(D, "lineexec", {"-gcno", "bad.gcno", "-o", "r.txt"});
  EXPECT_EQ(Bad.status, 1);
  EXPECT_NE(Bad.err.find("Invalid .gcno File!\n"), std::string::npos);
  struct stat St;
  // The output file must not be created when the input turns out to be unusable.
  EXPECT_NE(stat(D.file("r.txt").c_str(), &St), 0);

  // Here the notes are good and only the data is bad; the message has to name the right one of the
  // two.
  run_result_t BadData = runIn(D, "lineexec", {"-gcno", "cov.gcno", "-gcda",
                                               "bad.gcno"});
  EXPECT_EQ(BadData.status, 1);
  EXPECT_NE(BadData.err.find("Invalid .gcda File!\n"), std::string::npos);

  // An arc to a block far past the function's blocks: the library's reader
  // does not survive it, the program does.
  std::string Notes = read_file(D.file("cov.gcno"));
  // The explicit length is needed because the text begins with zero bytes, which would otherwise
  // end it. These are the bytes of the tag that opens an arcs record, low byte first.
  size_t Arcs = Notes.find(std::string("\x00\x00\x43\x01", 4));
  ASSERT_NE(Arcs, std::string::npos);
  // After the tag come the record's length and the source block, 4 bytes each, so offset 12 is the
  // first arc's target block. It becomes 0x7FFFFFFF, and the file's size does not change.
  Notes.replace(Arcs + 12, 4, std::string("\xff\xff\xff\x7f", 4));
  D.write("arcs.gcno", Notes);
  // No report is left, and an old one of that name stays as it was, with
  // no temporary beside it.
  const std::vector<std::string> Listing =
      korvo::testing::list_directory(D.path());
  run_result_t Arc = runIn(D, "lineexec", {"-gcno", "arcs.gcno", "-o", "a.txt"});
  EXPECT_EQ(Arc.status, 1);
  EXPECT_EQ(Arc.err, "Invalid .gcno File!\n");
  // The listing was taken after arcs.gcno was written and before the run, so an a.txt or a
  // temporary file left behind would make a difference.
  EXPECT_EQ(korvo::testing::list_directory(D.path()), Listing);
  D.write("a.txt", "old report\n");
  Arc = runIn(D, "lineexec", {"-gcno", "arcs.gcno", "-o", "a.txt"});
  EXPECT_EQ(Arc.status, 1);
  EXPECT_EQ(read_file(D.file("a.txt")), "old report\n");
  // The one extra entry is a.txt, which the test itself wrote.
  EXPECT_EQ(korvo::testing::list_directory(D.path()).size(),
            Listing.size() + 1);

  // A handful of bytes claiming two billion blocks: refused quickly, with
  // no exhausted machine (address-sanitized builds set no memory limit).
#if defined(__SANITIZE_ADDRESS__)
#define TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// GCC announces the sanitizer with a macro, Clang through __has_feature. The test of the feature
// stands in its own #if because a compiler without __has_feature could not parse it as part of the
// #elif.
#define TEST_ASAN 1
#endif
#endif
#ifndef TEST_ASAN
  std::string Huge = read_file(D.file("cov.gcno"));
  size_t Blocks = Huge.find(std::string("\x00\x00\x41\x01", 4));
  ASSERT_NE(Blocks, std::string::npos);
  // The block count follows the tag and the length, 4 bytes each, so it is at offset 8. It becomes
  // 0x7FFFFFF0, that is 2,147,483,632, while the file stays as small as before.
  Huge.replace(Blocks + 8, 4, std::string("\xf0\xff\xff\x7f", 4));
  D.write("blocks.gcno", Huge);
  run_result_t Many = runIn(D, "lineexec", {"-gcno", "blocks.gcno"});
  EXPECT_EQ(Many.status, 1);
  EXPECT_EQ(Many.err, "Invalid .gcno File!\n");
#endif

  run_result_t None = runIn(D, "lineexec", {});
  EXPECT_EQ(None.status, 1);
  EXPECT_EQ(None.err.rfind(" lineexec: No gcov input file!\n", 0), 0u)
      << None.err;
  // More text has to follow the message, but what it says is left open.
  EXPECT_GT(None.err.size(), std::string(" lineexec: No gcov input file!\n").size());

  // The notes are good, so the failure comes from the output path alone: the directory is not
  // created, and the system's reason is passed on.
  run_result_t NoOut = runIn(D, "lineexec", {"-gcno", "cov.gcno", "-o",
                                             D.file("no/dir/r.txt")});
  EXPECT_EQ(NoOut.status, 1);
  EXPECT_NE(NoOut.err.find("No such file or directory"), std::string::npos);
}

} // namespace
