// End-to-end tests of irtext, irencode, irpluck, capiprobe, astcheck and
// refmigprobe, and the programs' failed writes to standard output.
#include "ToolTests.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using korvo::testing::bin_path;
using korvo::testing::read_file;
using korvo::testing::run_options_t;
using korvo::testing::run_program;
using korvo::testing::run_result_t;
using korvo::testing::TempDir;
using tooltests::exists;
using tooltests::lines;
using tooltests::runIn;

namespace {

const char *const SampleIR = R"(@g = global i32 5
@h = external global i64
@a = alias i32, i32* @g

define i32 @test1(i32 %a) !dbg !5 {
entry:
  %p = alloca i32
  call void @llvm.dbg.declare(metadata i32* %p, metadata !9, metadata !DIExpression()), !dbg !8
  store i32 %a, i32* %p, !dbg !11
  %r = call i32 @helper(i32 %a), !dbg !8
  ret i32 %r
}

define i32 @test2() {
  ret i32 2
}

define i32 @helper(i32 %x) {
  %y = add i32 %x, 1
  ret i32 %y
}

declare i32 @ext(i32)

declare void @llvm.dbg.declare(metadata, metadata, metadata)

!llvm.dbg.cu = !{!0}
!llvm.module.flags = !{!3, !4}

!0 = distinct !DICompileUnit(language: DW_LANG_C99, file: !1, producer: "t", isOptimized: false, runtimeVersion: 0, emissionKind: FullDebug)
!1 = !DIFile(filename: "x.c", directory: "/tmp")
!3 = !{i32 2, !"Debug Info Version", i32 3}
!4 = !{i32 7, !"Dwarf Version", i32 4}
!5 = distinct !DISubprogram(name: "test1", scope: !1, file: !1, line: 1, type: !6, unit: !0, spFlags: DISPFlagDefinition)
!6 = !DISubroutineType(types: !7)
!7 = !{null}
!8 = !DILocation(line: 3, column: 7, scope: !5)
!9 = !DILocalVariable(name: "pv", scope: !5, file: !1, line: 2, type: !10)
!10 = !DIBasicType(name: "int", size: 32, encoding: DW_ATE_signed)
!11 = !DILocation(line: 4, column: 2, scope: !5, inlinedAt: !8)
)";

// ---- irencode and irtext ----

TEST(IrTools, OutputNamesAndRoundTrip) {
  TempDir D;
  // The same text goes in under two names because the output name depends on the suffix: x.ll
  // becomes x.bc, while x.txt keeps its whole name and becomes x.txt.bc.
  D.write("x.ll", SampleIR);
  D.write("x.txt", SampleIR);
  run_result_t E = runIn(D, "irencode", {"x.ll"});
  ASSERT_EQ(E.status, 0) << E.err;
  EXPECT_TRUE(exists(D.file("x.bc")));
  ASSERT_EQ(runIn(D, "irencode", {"x.txt"}).status, 0);
  EXPECT_TRUE(exists(D.file("x.txt.bc")));
  // Bitcode files start with these four bytes. compare returns 0 for equal text, so this checks
  // the file's magic and not just that a file appeared.
  EXPECT_EQ(read_file(D.file("x.bc")).compare(0, 4, "BC\xC0\xDE"), 0);

  // irtext on x.bc writes x.ll; a round trip of its text is stable.
  ASSERT_EQ(runIn(D, "irtext", {"x.bc"}).status, 0);
  // irtext has just replaced the hand-written x.ll with its own printing, so T1 is generated text
  // and the baseline for the rest of the test. Encoding and printing it once more has to give the
  // same bytes.
  std::string T1 = read_file(D.file("x.ll"));
  EXPECT_NE(T1.find("define i32 @test1(i32 %a)"), std::string::npos);
  ASSERT_EQ(runIn(D, "irencode", {"x.ll"}).status, 0);
  ASSERT_EQ(runIn(D, "irtext", {"x.bc"}).status, 0);
  EXPECT_EQ(read_file(D.file("x.ll")), T1);

  // Names without ".bc" get ".ll" appended, short ones too.
  D.write("ab", read_file(D.file("x.bc")));
  ASSERT_EQ(runIn(D, "irtext", {"ab"}).status, 0);
  EXPECT_TRUE(exists(D.file("ab.ll")));

  // Standard input to standard output.
  run_result_t S = runIn(D, "irtext", {}, read_file(D.file("x.bc")));
  ASSERT_EQ(S.status, 0);
  // The first line of the text is a comment naming the module's input, which differs between
  // standard input and x.bc, so both sides are compared from the first newline on. A missing
  // newline makes substr throw, which fails the test too.
  EXPECT_EQ(S.out.substr(S.out.find('\n')), T1.substr(T1.find('\n')));
  run_result_t SE = runIn(D, "irencode", {"-o", "-", "-f"}, SampleIR);
  EXPECT_EQ(SE.out.compare(0, 4, "BC\xC0\xDE"), 0);
  run_result_t SB = runIn(D, "irtext", {}, SE.out);
  // This module was first read from standard input instead of x.ll, and the header before the
  // first global can name that source as well. The comparison therefore starts at "@g =".
  EXPECT_EQ(SB.out.substr(SB.out.find("@g =")), T1.substr(T1.find("@g =")));

  // -disable-output reads everything and writes nothing.
  D.write("y.bc", read_file(D.file("x.bc")));
  run_result_t N = runIn(D, "irtext", {"-disable-output", "y.bc"});
  EXPECT_EQ(N.status, 0);
  EXPECT_EQ(N.out, "");
  EXPECT_FALSE(exists(D.file("y.ll")));
  EXPECT_EQ(runIn(D, "irencode", {"-disable-output", "x.txt", "-o", "z.bc"})
                .status,
            0);
  EXPECT_FALSE(exists(D.file("z.bc")));
}

// Prints the sample with annotations and checks them line by line. The expectations sit inside
// conditions on the line's text, so a line that is missing would skip its check unnoticed; the
// four flags, tested together at the end, turn that into a failure.
TEST(IrTools, Annotations) {
  TempDir D;
  D.write("x.ll", SampleIR);
  ASSERT_EQ(runIn(D, "irencode", {"x.ll"}).status, 0);
  run_result_t R = runIn(D, "irtext", {"-show-annotations", "x.bc", "-o", "-"});
  ASSERT_EQ(R.status, 0) << R.err;
  bool SawUses = false, SawStore = false, SawVar = false, SawFn = false;
  for (const std::string &L : lines(R.out)) {
    // rfind with position 0 can match only at the start of the string, so comparing its result
    // with 0 means "starts with". The tests use this form throughout. Here the use count must
    // already have been seen, because it is printed above the function it belongs to.
    if (L.rfind("define i32 @helper", 0) == 0)
      EXPECT_TRUE(SawFn);
    // test1 and test2 come before helper and have no callers in the sample, so a count of one seen
    // by the time helper is reached is helper's own.
    if (L == "; [#uses=1]")
      SawFn = true; // helper is called once
    if (L.find("%r = call i32 @helper") != std::string::npos) {
      // The result %r is used once, by the ret, and its location !8 gives 3:7. The offset 50 is
      // the padded column where the comment starts, so the check covers the alignment as well as
      // the words.
      EXPECT_EQ(L.find("; [#uses=1 type=i32] [debug line = 3:7]"), 50u) << L;
      SawUses = true;
    }
    if (L.find("store i32 %a") != std::string::npos) {
      // No value type: ";" at column 50, then the inlined location.
      EXPECT_EQ(L.find("; [debug line = 4:2@3:7]"), 50u) << L;
      SawStore = true;
    }
    // Both conditions are needed: the declaration of llvm.dbg.declare near the end of the module
    // also contains the first text, but it is no call and carries neither a location nor a
    // variable.
    if (L.find("llvm.dbg.declare(metadata") != std::string::npos &&
        L.find("call") != std::string::npos) {
      EXPECT_NE(L.find(" [debug line = 3:7] [debug variable = pv]"),
                std::string::npos)
          << L;
      SawVar = true;
    }
  }
  EXPECT_TRUE(SawUses && SawStore && SawVar && SawFn) << R.out;
}

// Each failing run must give status 1 and a message that points at the cause, and the runs with a
// module to write must leave no output file. Every case uses its own file name, so a file left by
// one case cannot hide the failure of another.
TEST(IrTools, Errors) {
  TempDir D;
  // The function promises i32 and returns i64. The mismatch stands on the second line, which is
  // why the message has to start with bad.ll:2.
  D.write("bad.ll", "define i32 @f() {\n  ret i64 0\n}\n");
  run_result_t Parse = runIn(D, "irencode", {"bad.ll"});
  EXPECT_EQ(Parse.status, 1);
  EXPECT_EQ(Parse.err.rfind("irencode: bad.ll:2:", 0), 0u) << Parse.err;
  EXPECT_FALSE(exists(D.file("bad.bc")));

  // %x uses %y before %y is defined. The parser accepts forward references, so the text parses and
  // it is the verifier that refuses it. With -disable-verify the same file is encoded.
  D.write("unverified.ll", "define i32 @f() {\n  %x = add i32 %y, 1\n"
                          "  %y = add i32 %x, 1\n  ret i32 %x\n}\n");
  run_result_t V = runIn(D, "irencode", {"unverified.ll"});
  EXPECT_EQ(V.status, 1);
  EXPECT_EQ(V.err.rfind(
                "irencode: assembly parsed, but does not verify as correct!\n",
                0),
            0u);
  // The headline is 59 characters long with its newline, so a size above 60 shows that the
  // verifier's own explanation follows it.
  EXPECT_GT(V.err.size(), 60u);
  EXPECT_FALSE(exists(D.file("unverified.bc")));
  EXPECT_EQ(runIn(D, "irencode", {"-disable-verify", "unverified.ll"}).status,
            0);

  // The reader's own check of a module with debug information is fatal:
  // an error, not a crash.
  D.write("broken.ll", "@h = external global i32\n@a = alias i32, i32* @h\n"
                       "!llvm.module.flags = !{!0}\n"
                       "!0 = !{i32 2, !\"Debug Info Version\", i32 3}\n");
  // The alias refers to an external declaration, which is not allowed, and the module flag marks
  // the module as having debug information. The option turns off irencode's verification but not
  // the reader's. The message has the wording that fatalError in ToolStart.cpp prints; it is
  // searched for anywhere in the text because the details of the check may come before it.
  run_result_t Broken = runIn(D, "irencode", {"-disable-verify", "broken.ll"});
  EXPECT_EQ(Broken.status, 1);
  EXPECT_NE(Broken.err.find("LLVM ERROR: Broken module found"),
            std::string::npos)
      << Broken.err;
  EXPECT_FALSE(exists(D.file("broken.bc")));

  D.write("junk.bc", "not bitcode at all");
  run_result_t J = runIn(D, "irtext", {"junk.bc"});
  EXPECT_EQ(J.status, 1);
  EXPECT_EQ(J.err.rfind("irtext: ", 0), 0u);
  EXPECT_FALSE(exists(D.file("junk.ll")));
  run_result_t M = runIn(D, "irtext", {"missing.bc"});
  EXPECT_EQ(M.status, 1);
  EXPECT_EQ(M.err.rfind("irtext: ", 0), 0u);

  // Truncated bitcode.
  D.write("x.ll", SampleIR);
  ASSERT_EQ(runIn(D, "irencode", {"x.ll"}).status, 0);
  std::string BC = read_file(D.file("x.bc"));
  // Half of a valid file still has the right first bytes, so unlike junk.bc it cannot be refused
  // by its magic alone; the error has to come from reading the contents.
  D.write("cut.bc", BC.substr(0, BC.size() / 2));
  EXPECT_EQ(runIn(D, "irtext", {"cut.bc"}).status, 1);
}

// ---- irpluck ----

std::vector<std::string> definitions(const std::string &IR) {
  // Reduces a printed module to its functions, declarations, globals and aliases in printed order,
  // without bodies, so that a test can compare the whole result of a selection with one list.
  std::vector<std::string> D;
  // The line is cut at whichever comes first, the body or the debug attachment: "define i32
  // @test1(i32 %a) !dbg !5 {" becomes "define i32 @test1(i32 %a)". A global has neither mark, both
  // searches give npos, and substr keeps the whole line.
  for (const std::string &L : lines(IR))
    if (L.rfind("define ", 0) == 0 || L.rfind("declare ", 0) == 0 ||
        L.rfind("@", 0) == 0)
      D.push_back(L.substr(0, std::min(L.find(" {"), L.find(" !dbg"))));
  return D;
}

// Runs irpluck with each selection and compares everything left in the module, so a symbol too
// many fails as surely as one too few. Functions that are called but not selected stay as
// declarations, as helper does when test1 is picked, and unused declarations such as ext
// disappear.
TEST(Irpluck, Selections) {
  TempDir D;
  D.write("x.ll", SampleIR);
  ASSERT_EQ(runIn(D, "irencode", {"x.ll"}).status, 0);
  // Points the table covers: naming test1 twice selects it once; "^[gh]$" matches g and h, but h
  // is an unused external declaration and leaves no line; a deleted g stays as an external
  // declaration while the alias a still refers to it.
  struct Case {
    std::vector<std::string> Args;
    std::vector<std::string> Defs;
  } Cases[] = {
      {{"-func", "test1", "-func", "test1"},
       {"define i32 @test1(i32 %a)", "declare i32 @helper(i32)",
        "declare void @llvm.dbg.declare(metadata, metadata, metadata) #0"}},
      {{"-delete", "-rfunc", "^test"},
       {"@g = global i32 5", "@a = alias i32, i32* @g",
        "define i32 @helper(i32 %x)"}},
      {{"-glob", "g"}, {"@g = global i32 5"}},
      {{"-rglob", "^[gh]$"}, {"@g = global i32 5"}},
      // An alias comes with what it aliases.
      {{"-alias", "a"}, {"@g = global i32 5", "@a = alias i32, i32* @g"}},
      {{"-delete", "-glob", "g", "-func", "test1"},
       {"@g = external global i32", "@a = alias i32, i32* @g",
        "define i32 @test2()", "define i32 @helper(i32 %x)"}},
  };
  for (const Case &C : Cases) {
    std::vector<std::string> Args = C.Args;
    // The input comes after the selection here and before it in the run further down, so both
    // orders are covered. Without -o the text goes to standard output, where definitions() reads
    // it.
    Args.insert(Args.end(), {"-S", "x.bc"});
    run_result_t R = runIn(D, "irpluck", Args);
    ASSERT_EQ(R.status, 0) << C.Args[0] << R.err;
    EXPECT_EQ(definitions(R.out), C.Defs) << C.Args[1] << "\n" << R.out;
  }

  // Text input and bitcode output into a file.
  ASSERT_EQ(runIn(D, "irpluck", {"x.ll", "-func", "test2", "-o", "t2.bc"})
                .status,
            0);
  run_result_t T = runIn(D, "irtext", {"t2.bc", "-o", "-"});
  EXPECT_EQ(definitions(T.out),
            (std::vector<std::string>{"define i32 @test2()"}));
}

// A selection that matches nothing is an error with status 1 and no output file. The exact texts
// matter: both pattern options in the table report a missing "global", -ralias included, while the
// options taking plain names say which kind was not found.
TEST(Irpluck, Errors) {
  TempDir D;
  D.write("x.ll", SampleIR);
  struct Case {
    std::vector<std::string> Args;
    std::string Err;
  } Cases[] = {
      {{"-rfunc", "^zz"}, "program doesn't contain global named '^zz'!\n"},
      {{"-ralias", "^zz"}, "program doesn't contain global named '^zz'!\n"},
      {{"-func", "nope"}, "program doesn't contain function named 'nope'!\n"},
      {{"-glob", "nope"}, "program doesn't contain global named 'nope'!\n"},
      {{"-alias", "nope"}, "program doesn't contain alias named 'nope'!\n"},
  };
  for (const Case &C : Cases) {
    std::vector<std::string> Args = C.Args;
    // The output file is named so that the loop can check that it was not created. No case removes
    // it, so it would also show up in the cases after the one that wrote it.
    Args.insert(Args.end(), {"x.ll", "-o", "out.bc"});
    run_result_t R = runIn(D, "irpluck", Args);
    EXPECT_EQ(R.status, 1);
    EXPECT_EQ(R.err, "irpluck: " + C.Err);
    EXPECT_FALSE(exists(D.file("out.bc")));
  }
  // A pattern that does not compile warns and is still applied.
  run_result_t Bad = runIn(D, "irpluck", {"-rfunc", "(", "-S", "x.ll"});
  EXPECT_EQ(Bad.status, 1);
  EXPECT_EQ(Bad.err.rfind("irpluck: '(' invalid regex: ", 0), 0u);
  EXPECT_NE(Bad.err.find("global named '('"), std::string::npos);

  run_result_t Missing = runIn(D, "irpluck", {"missing.bc"});
  EXPECT_EQ(Missing.status, 1);
  EXPECT_EQ(Missing.err.rfind("irpluck: ", 0), 0u);
}

// ---- capiprobe ----

TEST(Capiprobe, Usage) {
  // No command, two commands and an unknown command all count as misuse: each prints the command
  // list on standard error with status 1. The second search takes a passage from the middle, so a
  // list that stops after its first entry fails.
  for (std::vector<std::string> Args :
       {std::vector<std::string>{}, {"--calc", "--calc"}, {"--bogus"}}) {
    run_result_t R = run_program(bin_path("capiprobe"), Args);
    EXPECT_EQ(R.status, 1);
    EXPECT_EQ(R.err.rfind("capiprobe command\n\n Commands:\n  * --module-dump\n",
                          0),
              0u);
    EXPECT_NE(R.err.find("    Read object file form stdin - list symbols "
                         "(like symlist)\n\n  * --disassemble\n"),
              std::string::npos);
  }
}

// A target that can run code in process has "(+jit)" after its name. The text expected for korvo
// has the newline directly after the name, so it also checks that this mark is absent there.
TEST(Capiprobe, TargetsList) {
  run_result_t R = run_program(bin_path("capiprobe"), {"--targets-list"});
  ASSERT_EQ(R.status, 0);
  EXPECT_NE(R.out.find("korvo\n - Korvo [experimental]\n"), std::string::npos)
      << R.out;
  EXPECT_NE(R.out.find("arm (+jit)\n - ARM\n"), std::string::npos);
  EXPECT_NE(R.out.find("thumb (+jit)\n - Thumb\n"), std::string::npos);
}

// Each input line is a name and a postfix expression, and becomes a function of that name;
// comments and empty lines are skipped. For "f 2 3 -" the operand popped first is the left one, so
// the result is 3 - 2 = 1, folded to a constant. "0 @" loads element 0 of the argument array.
TEST(Capiprobe, Calc) {
  run_result_t R = run_program(bin_path("capiprobe"), {"--calc"},
                               "; a comment\n\nf 2 3 -\ng 0 @\nh 1 +\n"
                               "k 5 x7\nm -5\n");
  ASSERT_EQ(R.status, 0);
  EXPECT_NE(R.out.find("define i64 @f(i64* %in) {\nentry:\n  ret i64 1\n}"),
            std::string::npos)
      << R.out;
  EXPECT_NE(R.out.find("define i64 @g(i64* %in) {\nentry:\n"
                       "  %0 = getelementptr i64, i64* %in, i64 0\n"
                       "  %1 = load i64, i64* %0"),
            std::string::npos)
      << R.out;
  // The messages share standard output with the printed functions, so they are picked out by their
  // words. In order they belong to h, whose + finds one operand; to k, where x7 is no number; and
  // to m, where the "-" of "-5" is taken as the operator and finds an empty stack.
  std::vector<std::string> Msgs;
  for (const std::string &L : lines(R.out))
    if (L.find("stack") != std::string::npos ||
        L.find("error") != std::string::npos)
      Msgs.push_back(L);
  EXPECT_EQ(Msgs, (std::vector<std::string>{"stack underflow",
                                            "error parsing number",
                                            "stack underflow"}));
  // The operands are not reversed by folding: 10 4 / is 4 / 10.
  run_result_t Div = run_program(bin_path("capiprobe"), {"--calc"},
                                 "d 10 4 /\n");
  // 4 / 10 is 0 in integer division, while 10 / 4 would be 2, so the constant tells the two orders
  // apart.
  EXPECT_NE(Div.out.find("ret i64 0"), std::string::npos) << Div.out;

  // 33 operands are pushed with no operator to take any off. The whole output has to be the one
  // message, so no half-built function may be printed along with it.
  std::string Deep = "z";
  for (int I = 0; I < 33; ++I)
    Deep += " 1";
  run_result_t Over = run_program(bin_path("capiprobe"), {"--calc"}, Deep + "\n");
  EXPECT_EQ(Over.out, "stack overflow\n");
}

// The listings read bitcode from standard input. For test1 the five instructions are the alloca,
// the two calls, the store and the ret, and the calls appear in the order of the code. Definitions
// and declarations follow the order of the module.
TEST(Capiprobe, ModuleListings) {
  TempDir D;
  D.write("x.ll", SampleIR);
  ASSERT_EQ(runIn(D, "irencode", {"x.ll"}).status, 0);
  std::string BC = read_file(D.file("x.bc"));
  run_result_t F = run_program(bin_path("capiprobe"),
                               {"--module-list-functions"}, BC);
  ASSERT_EQ(F.status, 0);
  EXPECT_EQ(F.out, "FunctionDefinition: test1 [#bb=1]\n"
                   " calls: llvm.dbg.declare\n calls: helper\n"
                   " #isn: 5\n #bb: 1\n\n"
                   "FunctionDefinition: test2 [#bb=1]\n #isn: 1\n #bb: 1\n\n"
                   "FunctionDefinition: helper [#bb=1]\n #isn: 2\n #bb: 1\n\n"
                   "FunctionDeclaration: ext\n"
                   "FunctionDeclaration: llvm.dbg.declare\n");
  run_result_t G = run_program(bin_path("capiprobe"), {"--module-list-globals"},
                               BC);
  // Globals are listed with the type of their address, hence i32* for a global i32. The alias a is
  // not part of this list.
  EXPECT_EQ(G.out, "GlobalDefinition: g i32*\nGlobalDeclaration: h i64*\n");
  run_result_t M = run_program(bin_path("capiprobe"), {"--module-dump"}, BC);
  EXPECT_NE(M.out.find("define i32 @test2() {"), std::string::npos);

  run_result_t Bad = run_program(bin_path("capiprobe"), {"--module-dump"},
                                 "junk");
  EXPECT_EQ(Bad.status, 1);
  EXPECT_EQ(Bad.err.rfind("Error parsing bitcode: ", 0), 0u);
}

// Lists the sections and symbols of an object built by the system's gcc. v is an initialized int,
// so it is 4 bytes in .data, which holds nothing else; e is only declared, so it has size 0 and an
// empty section name. Offsets that depend on the compiler are left open in the expected texts.
TEST(Capiprobe, ObjectListings) {
  TempDir D;
  D.write("g.c", "int v = 3;\nextern int e;\nint f(void) { return e + v; }\n");
  run_result_t CC = run_program("/usr/bin/gcc", {"-c", D.file("g.c"), "-o",
                                                  D.file("g.o")});
  ASSERT_EQ(CC.status, 0) << CC.err;
  std::string Obj = read_file(D.file("g.o"));
  run_result_t S = run_program(bin_path("capiprobe"),
                               {"--object-list-sections"}, Obj);
  ASSERT_EQ(S.status, 0);
  EXPECT_NE(S.out.find("'.data': @0x00000000 +4\n"), std::string::npos)
      << S.out;
  EXPECT_NE(S.out.find("'.text': @0x00000000 +"), std::string::npos);
  run_result_t Y = run_program(bin_path("capiprobe"),
                               {"--object-list-symbols"}, Obj);
  ASSERT_EQ(Y.status, 0);
  // The newline in front ties the match to a whole name; without it, any symbol ending in "v"
  // would do.
  EXPECT_NE(Y.out.find("\nv @0x00000000/0x"), std::string::npos) << Y.out;
  EXPECT_NE(Y.out.find(" +4 (.data)\n"), std::string::npos) << Y.out;
  EXPECT_NE(Y.out.find("\ne @0x00000000/0x00000000 +0 ()\n"),
            std::string::npos)
      << Y.out;

  // A symbol table claiming far more than the file holds is refused, not
  // walked entry by entry.
  auto get = [&](size_t Off, int N) {
    // Reads N bytes at Off as a little-endian number, starting from the last and most significant
    // byte: the bytes 40 02 give 0x02 << 8 | 0x40 = 0x240. The cast to uint8_t keeps bytes above
    // 0x7f from being sign-extended and spoiling the higher bits.
    uint64_t V = 0;
    for (int I = N - 1; I >= 0; --I)
      V = V << 8 | uint8_t(Obj[Off + I]);
    return V;
  };
  // Positions in a 64-bit ELF header: the offset of the section header table, the size of one
  // entry and the number of entries. A gcc that produces 32-bit or big-endian objects would need
  // other offsets and another get.
  uint64_t ShOff = get(0x28, 8), ShEnt = get(0x3A, 2), ShNum = get(0x3C, 2);
  std::string Huge = Obj;
  bool Patched = false;
  for (uint64_t I = 0; I < ShNum; ++I) {
    size_t Sh = ShOff + I * ShEnt;
    if (get(Sh + 4, 4) == 2 /* symbol table */) {
      // Within a section header the type is at offset 4 and the size, eight bytes, at offset 32.
      // The nonzero byte is the fifth, so the claimed size is 0xa4 << 32, far beyond the file. The
      // length 8 must be given because the text starts with zero bytes, where a plain literal
      // would end.
      Huge.replace(Sh + 32, 8, std::string("\x00\x00\x00\x00\xa4\x00\x00\x00", 8));
      Patched = true;
    }
  }
  // Without a patched symbol table the next run would get a valid object, and its result would say
  // nothing about the size check.
  ASSERT_TRUE(Patched);
  run_result_t Claim = run_program(bin_path("capiprobe"),
                                   {"--object-list-symbols"}, Huge);
  EXPECT_EQ(Claim.status, 1);
  EXPECT_EQ(Claim.err, "Error reading object\n");

  run_result_t Bad = run_program(bin_path("capiprobe"),
                                 {"--object-list-sections"}, "junk");
  EXPECT_EQ(Bad.status, 1);
  EXPECT_EQ(Bad.err, "Error reading object\n");
}

// A Korvo object from the integrated assembler.
std::string korvoObject(const TempDir &D) {
  // Assembles two instructions in one packet, a predicated one and a data word, four bytes each.
  // The 16 bytes of .text that the tests below rely on come from here, and so does the final word,
  // chosen because it does not decode as an instruction.
  D.write("k.s", "        .text\n        .globl  scale\nscale:\n"
                 "        { add $r1 = $r2, $r3\n"
                 "          sub $r4 = $r5, 7 }\n"
                 "        ($p2) add $r6 = $r6, 1\n"
                 "        .word   0xffffffff\n");
  run_result_t R = run_program(bin_path("clang"),
                               {"-cc1as", "-triple", "korvo-unknown-elf",
                                "-filetype", "obj", "-o", D.file("k.o"),
                                D.file("k.s")});
  // ASSERT_EQ can be used only in functions returning void, so a failed assembly is recorded here
  // and the caller still gets whatever the file holds.
  EXPECT_EQ(R.status, 0) << R.err;
  return read_file(D.file("k.o"));
}

// .text starts at file offset 0x34, directly after the 52-byte header of a 32-bit ELF file, and
// this is the second number printed for scale. The symbol's size is 0 because the source has no
// .size directive.
TEST(Capiprobe, KorvoObject) {
  TempDir D;
  std::string Obj = korvoObject(D);
  run_result_t S = run_program(bin_path("capiprobe"),
                               {"--object-list-sections"}, Obj);
  ASSERT_EQ(S.status, 0);
  EXPECT_NE(S.out.find("'.text': @0x00000000 +16\n"), std::string::npos)
      << S.out;
  run_result_t Y = run_program(bin_path("capiprobe"),
                               {"--object-list-symbols"}, Obj);
  EXPECT_NE(Y.out.find("scale @0x00000000/0x00000034 +0 (.text)\n"),
            std::string::npos)
      << Y.out;
}

// Writes each byte as a space and two hex digits, the form --disassemble reads: the bytes 01 ff
// become " 01 ff". The loop variable is unsigned so that ff is not widened to a negative int and
// printed as ffffffff. Three characters and the final zero fill B exactly.
std::string hexBytes(const std::string &Bytes) {
  std::string H;
  char B[4];
  for (unsigned char C : Bytes) {
    snprintf(B, sizeof B, " %02x", C);
    H += B;
  }
  return H;
}

// Feeds three lines to one run, each a triple followed by bytes: Korvo code, an unknown triple and
// an overlong ARM line. The unknown triple gives an error line in the output, but the run goes on
// to the next line and still ends with status 0.
TEST(Capiprobe, Disassemble) {
  TempDir D;
  std::string Obj = korvoObject(D);
  ASSERT_GE(Obj.size(), 0x34u + 16);
  // 0x34 is where .text starts in this object, as the test above checks through the symbol
  // listing. The size is asserted first because substr would quietly return fewer bytes.
  std::string Text = Obj.substr(0x34, 16);
  std::string In = "korvo-unknown-elf" + hexBytes(Text) + "\n" +
                   "bogus-unknown-none 00\n";
  In += "armv7-none-eabi";
  for (int I = 0; I < 130; ++I)
    In += " 00";
  In += "\n";
  run_result_t R = run_program(bin_path("capiprobe"), {"--disassemble"}, In);
  ASSERT_EQ(R.status, 0);
  std::vector<std::string> L = lines(R.out);
  ASSERT_GE(L.size(), 9u) << R.out;
  EXPECT_EQ(L[0], "triple: korvo-unknown-elf");
  // The 35 characters are the address with its colon and two spaces (7), four bytes in hex (11),
  // padding (16) and the tab. substr(1) drops the leading space that hexBytes writes. The
  // instruction text after the tab is checked only loosely below.
  EXPECT_EQ(L[1].substr(0, 35), "0000:  " +
                                    hexBytes(Text.substr(0, 4)).substr(1) +
                                    std::string(16, ' ') + "\t");
  EXPECT_NE(L[1].find("add"), std::string::npos);
  EXPECT_NE(L[2].find("sub"), std::string::npos);
  EXPECT_NE(L[3].find("$p2)"), std::string::npos);
  // The last word does not decode: one "???" line per byte.
  for (int I = 0; I < 4; ++I) {
    char Want[64];
    snprintf(Want, sizeof Want, "%04x:  ff                         \t???",
             12 + I);
    EXPECT_EQ(L[4 + I], Want);
  }
  EXPECT_EQ(L[8], "triple: bogus-unknown-none");
  EXPECT_EQ(L[9],
            "ERROR: Couldn't create disassebler for triple bogus-unknown-none");
  EXPECT_EQ(L[10], "triple: armv7-none-eabi");
  // 128 of the 130 bytes: 32 instructions, one warning.
  EXPECT_EQ(L.size(), 11u + 32u);
  EXPECT_EQ(L.back().substr(0, 6), "007c: ");
  EXPECT_EQ(R.err, "Warning: Too long line, truncating\n");
}

// ---- astcheck ----

struct Project {
  // A small project with a compilation database, created anew for each test because --fixit
  // rewrites its sources.
  TempDir D{"astcheck"};
  Project() {
    // Columns and names in this text are checked below. g passes a null pointer to f, which the
    // analyzer has to follow to the dereference at 1:24, and the #error shows whether X was
    // defined on the command line.
    D.write("a.c", "int f(int *p) { return *p; }\n"
                   "int g(void) { int *q = 0; return f(q); }\n"
                   "#ifdef X\n#error X defined\n#endif\n");
    // p is a pointer, so "p.x" is an error at 2:30, and one for which the compiler offers a fix:
    // "->" in place of the dot.
    D.write("fix.c", "struct s { int x; };\n"
                     "int h(struct s *p) { return p.x; }\n");
    // The directory has to be the temporary one, since the file names in the entries are relative
    // to it.
    D.write("compile_commands.json",
            "[{\"directory\": \"" + D.path() +
                "\", \"command\": \"cc -c a.c -o a.o\", \"file\": \"a.c\"},\n"
                " {\"directory\": \"" +
                D.path() +
                "\", \"command\": \"cc -c fix.c\", \"file\": \"fix.c\"}]\n");
  }
  run_result_t run(std::vector<std::string> Args) {
    // Every run gets the project's database through -p, placed before the test's own arguments so
    // that these can end with "--".
    Args.insert(Args.begin(), {"-p", D.path()});
    return runIn(D, "astcheck", Args);
  }
};

// Without a mode the tool just checks the syntax: silence and status 0, or the error and status 1.
// When several modes are given one wins: the list over the dump, and the dump over the printed
// source.
TEST(Astcheck, SyntaxCheckAndAstModes) {
  Project P;
  run_result_t Ok = P.run({"a.c"});
  EXPECT_EQ(Ok.status, 0) << Ok.err;
  EXPECT_EQ(Ok.out, "");

  run_result_t Bad = P.run({"fix.c"});
  EXPECT_EQ(Bad.status, 1);
  EXPECT_NE(Bad.err.find("fix.c:2:30: error:"), std::string::npos) << Bad.err;

  run_result_t List = P.run({"a.c", "--ast-list", "--ast-dump"});
  EXPECT_EQ(List.status, 0);
  EXPECT_EQ(List.out, "f\np\ng\nq\n");

  run_result_t Dump = P.run({"a.c", "--ast-dump", "--ast-print"});
  EXPECT_NE(Dump.out.find("FunctionDecl"), std::string::npos);
  // With the filter "g", the printed source must contain g and its body but not the definition of
  // f. The last check looks for "int f(" because "f(" alone also occurs in the call inside g.
  run_result_t Print = P.run({"a.c", "--ast-print", "--ast-dump-filter", "g"});
  EXPECT_NE(Print.out.find("int g()"), std::string::npos) << Print.out;
  EXPECT_NE(Print.out.find("return f(q);"), std::string::npos);
  EXPECT_EQ(Print.out.find("int f("), std::string::npos) << Print.out;
}

// The compiler lets the last of -D and -U decide, so swapping the two arguments swaps the result:
// -DX=1 then -UX leaves X undefined and the check passes, while the reverse order reaches the
// #error in a.c. A tool that reversed the arguments would fail both runs.
TEST(Astcheck, ExtraArgumentsBeforeKeepTheirOrder) {
  Project P;
  run_result_t Undef = P.run({"a.c", "--extra-arg-before=-DX=1",
                              "--extra-arg-before=-UX"});
  EXPECT_EQ(Undef.status, 0) << Undef.err;
  run_result_t Def = P.run({"a.c", "--extra-arg-before=-UX",
                            "--extra-arg-before=-DX=1"});
  EXPECT_EQ(Def.status, 1);
  EXPECT_NE(Def.err.find("X defined"), std::string::npos);
  // Arguments after come after the database's own.
  run_result_t After = P.run({"a.c", "--extra-arg=-DX"});
  EXPECT_EQ(After.status, 1);
}

// Also covers which mode wins: --analyze over --fixit and --ast-list, and --fixit over --ast-list;
// the empty standard output shows that the list was not printed. A warning from the analyzer
// leaves the status at 0, and so does an error that has been fixed.
TEST(Astcheck, AnalyzeAndFixit) {
  Project P;
  run_result_t A = P.run({"a.c", "--analyze", "--fixit", "--ast-list"});
  EXPECT_EQ(A.status, 0) << A.err;
  EXPECT_NE(A.err.find("a.c:1:24: warning: Dereference of null pointer"),
            std::string::npos)
      << A.err;
  EXPECT_EQ(A.out, "");

  run_result_t F = P.run({"fix.c", "--fixit", "--ast-list"});
  EXPECT_EQ(F.status, 0) << F.err;
  EXPECT_EQ(read_file(P.D.file("fix.c")),
            "struct s { int x; };\nint h(struct s *p) { return p->x; }\n");
  EXPECT_EQ(F.out, "");
  // The plain check failed on this file before the fix, so passing now shows that the source on
  // disk was really repaired.
  EXPECT_EQ(P.run({"fix.c"}).status, 0);

  // A fixed text past the file-size limit leaves the source as it was and
  // no other file; without the limit the source is replaced, its mode kept.
  const std::string Big = "struct s { int x; };\n"
                          "int h(struct s *p) { return p.x; }\n// " +
                          std::string(8192, 'z') + "\n";
  std::string BigPath = P.D.write("big.c", Big);
  ASSERT_EQ(chmod(BigPath.c_str(), 0640), 0);
  // The listing is taken after big.c exists and compared after both the failed and the successful
  // run, so a temporary file left behind by either is noticed.
  const std::vector<std::string> Before =
      korvo::testing::list_directory(P.D.path());
  run_options_t O;
  O.cwd = P.D.path();
  O.file_size_limit = 4096;
  // big.c is not in the database; the "--" with nothing after it makes the tool compile it without
  // one and without extra flags. The comment of 8192 characters puts the text past the limit of
  // 4096 bytes.
  run_result_t L =
      run_program(bin_path("astcheck"), {"big.c", "--fixit", "--"}, "", O);
  EXPECT_EQ(L.status, 1);
  const std::string Failure =
      "LLVM ERROR: IO failure on output stream: File too large\n";
  // The compiler's own diagnostics about p.x come before the failure, so only the end of the text
  // is compared. The size is asserted first because the subtraction in the next check would wrap
  // around on shorter text.
  ASSERT_GE(L.err.size(), Failure.size()) << L.err;
  EXPECT_EQ(L.err.substr(L.err.size() - Failure.size()), Failure) << L.err;
  EXPECT_EQ(read_file(BigPath), Big);
  EXPECT_EQ(korvo::testing::list_directory(P.D.path()), Before);
  ASSERT_EQ(P.run({"big.c", "--fixit", "--"}).status, 0);
  EXPECT_NE(read_file(BigPath).find("return p->x;"), std::string::npos);
  struct stat St;
  ASSERT_EQ(stat(BigPath.c_str(), &St), 0);
  // The mask drops the file-type bits of st_mode and keeps the permission bits, which have to be
  // those set by chmod above although the content was replaced.
  EXPECT_EQ(St.st_mode & 07777, 0640u);
  EXPECT_EQ(korvo::testing::list_directory(P.D.path()), Before);
}

// ---- refmigprobe ----

// libclang gives its worker thread an alternate signal stack of its own,
// which an address-sanitized program then fails to release: sanitized
// runs leave the thread's stack alone.
run_result_t refmigprobe(const std::vector<std::string> &Args,
                         bool NoThreads = false,
                         run_options_t O = run_options_t()) {
  const char *Asan = getenv("ASAN_OPTIONS");
  // Options already in the environment are kept and the new one is added after a colon: "a=1"
  // becomes "a=1:use_sigaltstack=0", while an unset or empty variable gives just the new option. O
  // is a copy, so the caller's options stay unchanged.
  O.env.push_back(std::string("ASAN_OPTIONS=") + (Asan ? Asan : "") +
                  (Asan && *Asan ? ":" : "") + "use_sigaltstack=0");
  if (NoThreads)
    O.env.push_back("CINDEXTEST_NOTHREADS=1");
  return run_program(bin_path("refmigprobe"), Args, "", O);
}

// Covers both ways of giving remappings: a migration directory, for which source and replacement
// are printed as a pair, and edit files, which are applied. The edit runs are done with and
// without libclang's worker thread and must give the same result.
TEST(Refmigprobe, RemappingsFromDirectoryAndFiles) {
  TempDir D;
  std::string Src = D.write("a.m", "int x;\n");
  std::string Out = D.write("a.m.new", "int y;\n");
  struct stat St;
  // The remap entry consists of the source, its modification time and the replacement, one per
  // line. The time is read after the source is written, since another write could change it.
  ASSERT_EQ(stat(Src.c_str(), &St), 0);
  mkdir(D.file("mig").c_str(), 0755);
  D.write("mig/remap", Src + "\n" + std::to_string(St.st_mtime) + "\n" + Out +
                           "\n");
  run_result_t R = refmigprobe({"-mt-migrate-directory", D.file("mig")});
  EXPECT_EQ(R.status, 0);
  EXPECT_EQ(R.out, Src + "\n" + Out + "\n");

  // The migrator's edit lists: the transformed text lands in a new file.
  std::string Edits = D.write(
      "edits", "---\n- file: '" + Src +
                   "'\n  offset: 4\n  remove: 1\n  text: 'z'\n...\n");
  for (bool NoThreads : {false, true}) {
    run_result_t L = refmigprobe({Edits}, NoThreads);
    EXPECT_EQ(L.status, 0);
    std::vector<std::string> Lines = lines(L.out);
    ASSERT_EQ(Lines.size(), 2u) << L.out;
    EXPECT_EQ(Lines[0], Src);
    EXPECT_EQ(read_file(Lines[1]), "int z;\n");
    // TMPDIR is left alone in this test, so the new file need not be inside D and is removed by
    // the path the program printed. The size check above must stop the test first if there is no
    // second line.
    unlink(Lines[1].c_str());
  }
}

// Wrong use, a missing directory and a failed write all end with status 1 and, where it is
// checked, nothing on standard output, so a caller cannot take a partial list for a result.
TEST(Refmigprobe, UsageAndFailures) {
  run_result_t R = refmigprobe({});
  EXPECT_EQ(R.status, 1);
  EXPECT_EQ(R.err, "usage: refmigprobe -mt-migrate-directory <path>\n"
                   "       refmigprobe <remap-file-path1> "
                   "<remap-file-path2> ...\n\n\n");
  TempDir D;
  run_result_t Missing = refmigprobe({"-mt-migrate-directory", D.file("none")});
  EXPECT_EQ(Missing.status, 1);
  EXPECT_EQ(Missing.out, "");

  // A transformed text past the file-size limit: LLVM's message, status 1.
  std::string Src = D.write("big.m", "int x;\n// " + std::string(8192, 'y') +
                                         "\n");
  std::string Edits = D.write(
      "edits", "---\n- file: '" + Src +
                   "'\n  offset: 4\n  remove: 1\n  text: 'z'\n...\n");
  for (bool NoThreads : {false, true}) {
    run_options_t O;
    // Keeps the new file of the transformed text, which fails half-way here, inside the test's own
    // directory. refmigprobe() adds its sanitizer setting to this list.
    O.env = {"TMPDIR=" + D.path()};
    O.file_size_limit = 4096;
    run_result_t R = refmigprobe({Edits}, NoThreads, O);
    EXPECT_EQ(R.status, 1);
    EXPECT_EQ(R.err,
              "LLVM ERROR: IO failure on output stream: File too large\n");
    EXPECT_EQ(R.out, "");
  }
}

// ---- a full standard output ----

// Every program's writes to a full standard output, or to a file past the
// file-size limit, end in one message naming the cause and status 1,
// whether the text comes from the work itself, from a child process or from
// the option parser's --help; an output file past the limit leaves an
// old one as it was.
TEST(FailedWrite, FullDeviceAndFileSizeLimit) {
  TempDir D;
  D.write("x.ll", SampleIR);
  D.write("a.c", "int f(void) { return 1; }\n");
  ASSERT_EQ(runIn(D, "irencode", {"x.ll", "-o", "x.bc"}).status, 0);
  std::string Bitcode = read_file(D.file("x.bc"));
  ASSERT_EQ(run_program("/usr/bin/gcc", {"-c", "-g", "-gdwarf-4",
                                         D.file("a.c"), "-o", D.file("a.o")})
                .status,
            0);
  // The coverage notes a.gcno.
  ASSERT_EQ(run_program("/usr/bin/gcc", {"-c", "--coverage", D.file("a.c"),
                                         "-o", D.file("a.gcov.o")})
                .status,
            0);
  ASSERT_TRUE(exists(D.file("a.gcov.gcno")));
  // Each entry is a program, its arguments and its standard input. The relative file names work
  // because every run has the temporary directory as its working directory.
  struct {
    const char *Prog;
    std::vector<std::string> Args;
    std::string In;
  } Cases[] = {
      {"irtext", {"x.bc", "-o", "-"}, ""},
      {"irtext", {"--help"}, ""},
      {"irpluck", {"--func=test2", "-S", "x.bc", "-o", "-"}, ""},
      {"irpluck", {"--help"}, ""},
      {"capiprobe", {"--targets-list"}, ""},
      {"capiprobe", {"--module-list-functions"}, Bitcode},
      {"astcheck", {"a.c", "--ast-dump", "--"}, ""},
      {"astcheck", {"--help"}, ""},
      {"clang", {"--version"}, ""},
      {"clang", {"-cc1as", "-version"}, ""},
      {"cfgquery", {"--version"}, ""},
      {"yamlify", {"--help"}, ""},
      {"dbginfoprint", {"a.o"}, ""},
      {"dbginfoprint", {"--help"}, ""},
      {"lineexec", {"-gcno", "a.gcov.gcno"}, ""},
      {"lineexec", {"--help"}, ""},
      {"dynloadcheck", {"-printline", "a.o"}, ""},
      {"dynloadcheck", {"--help"}, ""},
  };
  // The signal of the limit is left at its default: the programs make the
  // write fail instead. Past one byte, the shortest text fails too.
  struct {
    const char *To, *Cause;
    unsigned long Limit;
  } Targets[] = {{"/dev/full", "No space left on device", 0},
                 {"limited.txt", "File too large", 1}};
  for (const auto &T : Targets)
    for (const auto &C : Cases) {
      SCOPED_TRACE(std::string(C.Prog) + " " + C.Args[0] + " > " + T.To);
      // Emptied before every run, so each program starts at offset 0 and not with the byte an
      // earlier one may have got through under the limit.
      korvo::testing::write_file(D.file("limited.txt"), "");
      run_options_t O;
      O.cwd = D.path();
      // The messages start with the name the program was called by, so it is given the bare name
      // and not the full path of the binary.
      O.argv0 = C.Prog;
      O.stdout_to = T.To[0] == '/' ? T.To : D.file(T.To);
      O.file_size_limit = T.Limit;
      run_result_t R = run_program(bin_path(C.Prog), C.Args, C.In, O);
      EXPECT_EQ(R.status, 1) << R.err;
      // Comparing the whole text also rules out a second report of the same failure, for instance
      // one from the work and another from the check at exit.
      EXPECT_EQ(R.err, std::string(C.Prog) +
                           ": error: cannot write standard output: " +
                           T.Cause + "\n");
    }
  unlink(D.file("limited.txt").c_str());

  // Output files the programs name (the last argument): a write past the
  // limit fails with a message naming the file and its cause, and leaves
  // an old file of that name as it was and no temporary beside it; a write
  // that succeeds replaces it, keeping its mode, and a new file gets the
  // mode the file-creation mask leaves.
  const auto Cannot = [](const char *Prog, const char *File) {
    return std::string(Prog) + ": error: cannot write " + File +
           ": File too large\n";
  };
  // Err is the complete text expected on standard error under the limit. Not all programs use the
  // common wording, and filerefresh names the file twice, which matters when the texts for
  // /dev/full are derived below. The output name must stay the last argument, because the loop
  // reads and replaces it there.
  struct {
    const char *Prog;
    std::vector<std::string> Args;
    std::string Err;
  } Files[] = {
      {"irtext", {"x.bc", "-o", "out.ll"}, Cannot("irtext", "out.ll")},
      {"irencode", {"x.ll", "-o", "out.bc"}, Cannot("irencode", "out.bc")},
      {"irpluck", {"--func=test1", "x.bc", "-o", "out.bc"},
       Cannot("irpluck", "out.bc")},
      {"irpluck", {"--func=test1", "-S", "x.bc", "-o", "out.ll"},
       Cannot("irpluck", "out.ll")},
      {"filerefresh", {"-input-file=x.ll", "out.ll"},
       "filerefresh: Updating 'out.ll', contents changed.\n"
       "filerefresh: Unable to write output 'out.ll': File too large\n"},
      {"lineexec", {"-gcno", "a.gcov.gcno", "-o", "out.txt"},
       "out.txt: File too large\n"},
  };
  // The mask can be read only by setting it, so it is set to 0 and put back at once.
  const mode_t Mask = umask(0);
  umask(Mask);
  const std::string Old = "an older output\n";
  for (const auto &C : Files) {
    SCOPED_TRACE(std::string(C.Prog) + " " + C.Args[0]);
    const std::string Out = D.file(C.Args.back());
    korvo::testing::write_file(Out, Old);
    // 0604 is a mode that a new file would not get under the usual masks, so finding it after a
    // successful write shows that it was carried over from the old file.
    ASSERT_EQ(chmod(Out.c_str(), 0604), 0);
    const std::vector<std::string> Inputs =
        korvo::testing::list_directory(D.path());
    run_options_t O;
    O.cwd = D.path();
    O.argv0 = C.Prog;
    O.env = {"TMPDIR=" + D.path()};
    // A small limit that still lets the first bytes through. The check that the complete output is
    // larger than 64 bytes, further down, confirms that each program really had to hit it.
    O.file_size_limit = 64;
    run_result_t R = run_program(bin_path(C.Prog), C.Args, "", O);
    EXPECT_EQ(R.status, 1) << R.err;
    // Death by the limit's signal would show up here; the program must turn it into an ordinary
    // exit.
    EXPECT_EQ(R.signal, 0);
    EXPECT_EQ(R.err, C.Err);
    EXPECT_EQ(read_file(Out), Old);
    EXPECT_EQ(korvo::testing::list_directory(D.path()), Inputs);

    O.file_size_limit = 0;
    R = run_program(bin_path(C.Prog), C.Args, "", O);
    EXPECT_EQ(R.status, 0) << R.err;
    const std::string New = read_file(Out);
    EXPECT_GT(New.size(), 64u);
    struct stat St;
    ASSERT_EQ(stat(Out.c_str(), &St), 0);
    EXPECT_EQ(St.st_mode & 07777, 0604u);
    EXPECT_EQ(korvo::testing::list_directory(D.path()), Inputs);

    // Devices are written in place: /dev/null takes the output and stays
    // what it is, /dev/full fails like the limit, with its own cause.
    std::vector<std::string> Args = C.Args;
    Args.back() = "/dev/null";
    EXPECT_EQ(run_program(bin_path(C.Prog), Args, "", O).status, 0);
    Args.back() = "/dev/full";
    R = run_program(bin_path(C.Prog), Args, "", O);
    EXPECT_EQ(R.status, 1);
    EXPECT_EQ(R.signal, 0);
    std::string Full = C.Err;
    // Derives the /dev/full message from the limit's: "cannot write out.ll: File too large"
    // becomes "cannot write /dev/full: No space left on device". The loop replaces every mention
    // of the file and ends because the new name does not contain the old one. 14 is the length of
    // "File too large".
    for (size_t At; (At = Full.find(C.Args.back())) != std::string::npos;)
      Full.replace(At, C.Args.back().size(), "/dev/full");
    Full.replace(Full.rfind("File too large"), 14, "No space left on device");
    EXPECT_EQ(R.err, Full);
    EXPECT_EQ(korvo::testing::list_directory(D.path()), Inputs);

    unlink(Out.c_str());
    R = run_program(bin_path(C.Prog), C.Args, "", O);
    EXPECT_EQ(R.status, 0) << R.err;
    EXPECT_EQ(read_file(Out), New);
    ASSERT_EQ(stat(Out.c_str(), &St), 0);
    // With no old file to take a mode from, the result is 0666 without the mask's bits: a mask of
    // 022 gives 0644.
    EXPECT_EQ(St.st_mode & 07777, 0666u & ~Mask);
    unlink(Out.c_str());
  }
  // A program that replaced its output by renaming a finished file over it could, given the
  // rights, turn the device into a regular file.
  struct stat Null;
  ASSERT_EQ(stat("/dev/null", &Null), 0);
  EXPECT_TRUE(S_ISCHR(Null.st_mode));
}

// A reader that stops after the first line (as `head -1` does) leaves the
// rest of a long text to a pipe without a reader: a failed write, not a
// bad input, even though the text is written by a child process.
TEST(StandardOutput, ClosedPipeIsAnError) {
  TempDir D;
  std::string IR;
  // The text has to be far longer than a pipe can buffer, or the writer would finish before the
  // reader's exit could matter. The shortest line here has 19 characters, so the globals alone
  // make at least 380000 bytes, against the 64 KiB a Linux pipe holds by default.
  for (int I = 0; I != 20000; ++I)
    IR += "@g" + std::to_string(I) + " = global i32 " + std::to_string(I) +
          "\n";
  for (int I = 0; I != 2000; ++I)
    IR += "define i32 @f" + std::to_string(I) +
          "(i32 %a) {\n  %b = add i32 %a, 1\n  ret i32 %b\n}\n";
  D.write("big.ll", IR);
  ASSERT_EQ(runIn(D, "irencode", {"big.ll", "-o", "big.bc"}).status, 0);
  const std::string Bitcode = read_file(D.file("big.bc"));
  // Long coverage reports and line listings from C: big.gcno, big.o.
  std::string CSource;
  for (int I = 0; I != 3000; ++I)
    CSource += "int function_with_a_rather_long_name_" + std::to_string(I) +
               "(int a) {\n  if (a > 1)\n    a += " + std::to_string(I) +
               ";\n  return a;\n}\n";
  D.write("big.c", CSource);
  ASSERT_EQ(run_program("/usr/bin/gcc", {"-c", "--coverage", D.file("big.c"),
                                         "-o", D.file("big.gcov.o")})
                .status,
            0);
  ASSERT_EQ(run_program("/usr/bin/gcc", {"-c", "-g", "-gdwarf-4",
                                         D.file("big.c"), "-o", D.file("big.o")})
                .status,
            0);
  // The 300000 bytes have the value 10, a newline, so the reader that stops after one line finds
  // its line end early even in an object file, with most of the data still to come.
  D.write("big.s", ".data\n.fill 300000, 1, 10\n");
  // The compiler driver's crash reports would go here.
  mkdir(D.file("tmp").c_str(), 0755);
  struct {
    const char *Prog;
    std::vector<std::string> Args;
    std::string In;
    const char *Err = nullptr; // else the tools' common wording
  } Cases[] = {
      {"irtext", {"big.bc", "-o", "-"}, ""},
      {"irpluck", {"-rglob=.*", "big.bc", "-S", "-o", "-"}, ""},
      {"capiprobe", {"--module-dump"}, Bitcode},
      {"capiprobe", {"--module-list-globals"}, Bitcode},
      {"lineexec", {"-gcno", "big.gcov.gcno"}, ""},
      {"dynloadcheck", {"-printline", "big.o"}, ""},
      // The driver's compiler and assembler run as child processes.
      {"clang", {"-E", "big.c"}, "",
       "fatal error: error in backend: cannot write standard output: "
       "Broken pipe\n"},
      {"clang", {"-S", "-o", "-", "big.c"}, "",
       "fatal error: error in backend: cannot write standard output: "
       "Broken pipe\n"},
      {"clang", {"-c", "-o", "-", "big.s"}, "",
       "clang -cc1as: fatal error: error in backend: cannot write standard "
       "output: Broken pipe\n"},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(std::string(C.Prog) + " " + C.Args[0]);
    run_options_t O;
    O.cwd = D.path();
    O.argv0 = C.Prog;
    O.env = {"TMPDIR=" + D.file("tmp")};
    O.close_stdout_after_line = true;
    run_result_t R = run_program(bin_path(C.Prog), C.Args, C.In, O);
    // Status 1 also rules out death by SIGPIPE, the default fate of a program writing to a pipe
    // without a reader.
    EXPECT_EQ(R.status, 1) << R.err;
    EXPECT_EQ(R.err, C.Err ? std::string(C.Err)
                           : std::string(C.Prog) +
                                 ": error: cannot write standard output: "
                                 "Broken pipe\n");
    // Some text did arrive before the pipe was closed, so the failure came in the middle of the
    // output. The empty directory below shows that neither temporaries nor crash reports were left
    // behind.
    EXPECT_FALSE(R.out.empty());
    EXPECT_TRUE(korvo::testing::list_directory(D.file("tmp")).empty());
  }
}

} // namespace
