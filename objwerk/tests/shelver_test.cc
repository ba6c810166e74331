// End-to-end tests of shelver and shelfindex; archive structure is
// checked through libelf.
#include "ar-view.h"
#include "archive-writer.h"
#include "elf-builder.h"
#include "objwerk-test.h"

#include <fcntl.h>
#include <libelf.h>
#include <unistd.h>
#include <utime.h>

using namespace objwerk_test;

namespace
{
  // Linear search without regard to order, so a test can ask whether a symbol is in an archive map
  // without fixing where it stands.
  bool contains(const std::vector<std::string> &v, const std::string &s)
  {
    return std::find(v.begin(), v.end(), s) != v.end();
  }

  // Shared setup for the tests on compiled objects. The framework builds a new fixture for each
  // test, so a.o, b.o and x.o are there at every start and a test may delete or redate them
  // without disturbing another.
  class Shelver : public Utility
  {
  protected:
    void SetUp() override
    {
      compile("a", "int fa(void){return 1;}\n");
      // gb has no initialiser and is not a function, so finding it in the map shows that data
      // symbols are indexed along with functions.
      compile("b", "int fb(void){return 2;}\nint gb;\n");
      compile("x", "int fx(void){return 3;}\n");
    }

    // Returns the whole file as bytes, so two archives, or one archive before and after a command,
    // can be compared with a plain string equality.
    std::string slurp(const std::string &name)
    {
      return korvo::testing::read_file(dir.file(name));
    }

    void set_mtime(const std::string &name, time_t t)
    {
      // Access and modification time both become t, in whole seconds.
      struct utimbuf tb = {t, t};
      utime(dir.file(name).c_str(), &tb);
    }
  };

  // The two spellings are compared byte for byte with D in both, so times of writing cannot make
  // them differ. lib.a is made without D and is therefore checked by its structure instead.
  TEST_F(Shelver, KeyLettersEqualSeparateOptions)
  {
    run_result_t r = run("shelver", {"rcs", "lib.a", "a.o", "b.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    r = run("shelver", {"-r", "-c", "-s", "-D", "lib2.a", "a.o", "b.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run("shelver", {"rcsD", "lib3.a", "a.o", "b.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp("lib2.a"), slurp("lib3.a"));

    ar_view v = read_ar(dir.file("lib.a"));
    ASSERT_TRUE(v.ok);
    EXPECT_EQ(v.names(), (std::vector<std::string>{"a.o", "b.o"}));
    EXPECT_EQ(v.members[0].data, slurp("a.o"));
    EXPECT_TRUE(contains(v.map, "fa"));
    EXPECT_TRUE(contains(v.map, "fb"));
    EXPECT_TRUE(contains(v.map, "gb"));

    r = run("symlist", {"-s", "lib.a"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The searched text ends after fb, so the listing may go on with gb without the test depending
    // on what follows.
    EXPECT_NE(r.out.find("Archive index:\nfa in a.o\nfb in b.o\n"),
              std::string::npos) << r.out;

    // Without c the creation is reported.
    r = run("shelver", {"r", "new.a", "a.o"});
    // The notice goes to the error stream but is not a failure: the status stays 0.
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("creating new.a"), std::string::npos) << r.err;
  }

  TEST_F(Shelver, KorvoObjectsGetASymbolMap)
  {
    std::string clang = korvo::testing::bin_path("clang");
    if (!file_exists(clang))
      GTEST_SKIP() << "clang is not part of this build";
    // Only scale is declared global, which is why the map is expected to hold exactly that one
    // name.
    dir.write("k.s", "  .text\n  .globl scale\nscale:\n  add $r1 = $r2, $r3\n");
    run_result_t r = korvo::testing::run_program(
      clang, {"-cc1as", "-triple", "korvo-unknown-elf", "-filetype", "obj",
              "-o", dir.file("k.o"), dir.file("k.s")});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run("shelver", {"rcs", "k.a", "k.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    ar_view v = read_ar(dir.file("k.a"));
    EXPECT_EQ(v.names(), std::vector<std::string>{"k.o"});
    EXPECT_EQ(v.map, std::vector<std::string>{"scale"});
    r = run("symlist", {"-s", "k.a"});
    EXPECT_NE(r.out.find("scale in k.o"), std::string::npos) << r.out;
  }

  TEST_F(Shelver, OperationErrors)
  {
    // The second case repeats the same letter: r given twice is refused just like two different
    // operations.
    for (auto args : {std::vector<std::string>{"-rd", "lib.a", "x.o"},
                      std::vector<std::string>{"-r", "-r", "lib.a", "x.o"}})
    {
      run_result_t r = run("shelver", args);
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("two different operation options specified"),
                std::string::npos) << r.err;
    }
    run_result_t r = run("shelver", {"t", "missing.a"});
    EXPECT_EQ(r.status, 9);
    // Besides checking that a name may be given twice, this creates the lib.a that the cases below
    // work on.
    r = run("shelver", {"rc", "lib.a", "a.o", "x.o", "a.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The count 2 is an operand of its own, placed between the key letters and the archive. It is
    // well formed here, so the refusal comes from combining N with t.
    r = run("shelver", {"tN", "2", "lib.a", "a.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("`N' is only meaningful with the `x' and `d' options."),
              std::string::npos);
    r = run("shelver", {"rT", "lib.a", "b.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Cannot convert existing library lib.a to thin format"),
              std::string::npos) << r.err;
    r = run("shelver", {"ru", "lib.a", "b.o", "-D"});
    EXPECT_EQ(r.status, 1);
    r = run("shelver", {"tu", "lib.a"});
    EXPECT_NE(r.err.find("`u' is only meaningful with the `r' option."),
              std::string::npos);
  }

  // An archive or member that cannot be read is named with the system's
  // reason: a missing archive of a listing operation ends with status 9,
  // any other reason with status 1, and no archive is written.
  TEST_F(Shelver, UnreadableArchivesNameTheCause)
  {
    ASSERT_EQ(run("shelver", {"rc", "lib.a", "a.o"}).status, 0);
    // Snapshot taken before the failing commands. Each row below must leave these bytes alone,
    // including the q row, where b.o is readable and comes before the directory that fails.
    const std::string before = slurp("lib.a");
    mkdir(dir.file("adir").c_str(), 0755);
    // Each message starts at the colon after the program's name and ends with the newline, so the
    // prefix is left open while nothing may follow the system's reason.
    struct
    {
      std::vector<std::string> args;
      int status;
      const char *message;
    } cases[] = {
      {{"t", "nothere.a"}, 9, ": nothere.a: No such file or directory\n"},
      {{"x", "nothere.a"}, 9, ": nothere.a: No such file or directory\n"},
      {{"p", "nothere.a", "a.o"}, 9, ": nothere.a: No such file or directory\n"},
      {{"t", "adir"}, 1, ": adir: Is a directory\n"},
      {{"r", "adir", "a.o"}, 1, ": adir: Is a directory\n"},
      {{"t", "a.o/lib.a"}, 1, ": a.o/lib.a: Not a directory\n"},
      {{"r", "lib.a", "adir"}, 1, ": adir: Is a directory\n"},
      {{"q", "lib.a", "b.o", "adir"}, 1, ": adir: Is a directory\n"},
    };
    for (const auto &c : cases)
    {
      SCOPED_TRACE(c.args[0] + " " + c.args[1]);
      run_result_t r = run("shelver", c.args);
      EXPECT_EQ(r.status, c.status);
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      // "Success" is the C library's text for error number 0. It would show up if the reason were
      // lost between the failing call and the message.
      EXPECT_EQ(r.err.find("Success"), std::string::npos) << r.err;
      // A failed r or q must not create the archive either, so the missing name is looked for
      // after every row.
      EXPECT_FALSE(file_exists(dir.file("nothere.a")));
      EXPECT_EQ(slurp("lib.a"), before);
    }
    // The same missing file reached through a script's ADDLIB must give the same status 9 as the
    // listing operations above.
    run_result_t r
      = run("shelver", {"-M"}, "CREATE new.a\nADDLIB nothere.a\nSAVE\n");
    EXPECT_EQ(r.status, 9);
    EXPECT_NE(r.err.find(": nothere.a: No such file or directory\n"),
              std::string::npos) << r.err;
  }

  // One archive is carried through all steps, so each expected list depends on the one before: a
  // b, then a x b, then a x b y. Moving a.o gives x b y a, and deleting x.o leaves b y a.
  TEST_F(Shelver, PositionsAndReplacing)
  {
    run_result_t r = run("shelver", {"rc", "lib.a", "a.o", "b.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    // With b in the key letters, the first operand is the member to insert before; the archive
    // comes second and the files after it.
    r = run("shelver", {"rb", "b.o", "lib.a", "x.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_ar(dir.file("lib.a")).names(),
              (std::vector<std::string>{"a.o", "x.o", "b.o"}));

    // The position member is absent: the file goes to the end.
    compile("y", "int fy(void){return 4;}\n");
    r = run("shelver", {"rb", "nothere.o", "lib.a", "y.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_ar(dir.file("lib.a")).names(),
              (std::vector<std::string>{"a.o", "x.o", "b.o", "y.o"}));

    // ru with a file that is not newer leaves the archive unwritten.
    set_mtime("a.o", 1000);
    // Two signs of a rewrite are watched: a new inode if a temporary file was renamed over the
    // archive, and a later modification time if it was written in place.
    struct stat before, after;
    stat(dir.file("lib.a").c_str(), &before);
    std::string bytes = slurp("lib.a");
    // st_mtime counts whole seconds, so without this pause a rewrite within the same second would
    // look like no write at all.
    sleep(1);
    r = run("shelver", {"ru", "lib.a", "a.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    stat(dir.file("lib.a").c_str(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtime, after.st_mtime);
    EXPECT_EQ(bytes, slurp("lib.a"));

    // m moves to the end, d deletes.
    r = run("shelver", {"m", "lib.a", "a.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run("shelver", {"dv", "lib.a", "x.o", "gone.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Under v a missing member is reported on standard output, between the other lines, and does
    // not change the status.
    EXPECT_EQ(r.out, "d - x.o\nNo member named `gone.o'\n");
    EXPECT_EQ(read_ar(dir.file("lib.a")).names(),
              (std::vector<std::string>{"b.o", "y.o", "a.o"}));
  }

  TEST_F(Shelver, ListingExtractingAndCountedNames)
  {
    // The archive is built by hand because the test needs two members of the same name with
    // different contents, to tell which of them was taken.
    korvo::testing::write_file(
      dir.file("two.a"),
      make_archive({{"m.o", "first\n"}, {"m.o", "second\n"}, {"t.txt", "text\n"}}));
    run_result_t r = run("shelver", {"t", "two.a", "missing.o", "t.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "t.txt\n");
    // A name that is not in the archive is reported on the error stream, yet the other names are
    // still listed and the status stays 0.
    EXPECT_EQ(r.err, "no entry missing.o in archive\n");

    r = run("shelver", {"xN", "2", "two.a", "m.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp("m.o"), "second\n");
    // With the name given twice the file must end up with the later member's contents, not with
    // "first".
    r = run("shelver", {"x", "two.a", "m.o", "m.o"});
    EXPECT_EQ(slurp("m.o"), "second\n");

    r = run("shelver", {"p", "two.a", "t.txt"});
    EXPECT_EQ(r.out, "text\n");

    // o gives the extracted file the member's date.
    r = run("shelver", {"rc", "dated.a", "a.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The date is read from the archive's header and a.o is then removed, so the file examined
    // below can only be the extracted one. The original had the same date and would pass the check
    // without any extraction.
    time_t member_date = read_ar(dir.file("dated.a")).members[0].date;
    unlink(dir.file("a.o").c_str());
    r = run("shelver", {"xo", "dated.a", "a.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st;
    ASSERT_EQ(stat(dir.file("a.o").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, member_date);

    // d with only __.SYMDEF leaves the file untouched.
    r = run("shelver", {"rcs", "map.a", "b.o"});
    std::string bytes = slurp("map.a");
    // The pause lets a rewrite that stamps the current time show up as a difference in the bytes.
    sleep(1);
    r = run("shelver", {"d", "map.a", "__.SYMDEF"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp("map.a"), bytes);
    // Named together with a real member, __.SYMDEF no longer makes the command a no-op: b.o was
    // the only member, and no map may remain.
    r = run("shelver", {"d", "map.a", "__.SYMDEF", "b.o"});
    EXPECT_FALSE(read_ar(dir.file("map.a")).has_map);
  }

  // One way of extracting members: shelver's arguments and its input.
  struct extraction
  {
    // The first argument, x or -M, also serves as the trace label that tells a failing round
    // apart.
    std::vector<std::string> args;
    // Text given to the program as its input; empty for x, which takes its work from the
    // arguments.
    std::string script;
  };

  /// x of every member of `archive`, and a script's EXTRACT of `names`.
  std::vector<extraction> extractions(const std::string &archive,
                                      const std::string &names)
  {
    // x gets no member names and so takes the whole archive, while EXTRACT takes only the names
    // listed. Callers must list in `names` every member whose extraction they check, or the script
    // round fails.
    return {{{"x", archive}, ""},
            {{"-M"}, "OPEN " + archive + "\nEXTRACT " + names + "\nEND\n"}};
  }

  TEST_F(Shelver, ExtractionStaysInTheCurrentDirectory)
  {
    // good.o comes last on purpose: its extraction shows that refusing a bad name does not stop
    // the members after it. The absolute name is met only by x, since the script does not list it.
    korvo::testing::write_file(
      dir.file("evil.a"),
      make_archive({{"../outside-member-name.o", "bad\n"},
                    {"/tmp/absolute-member-name.o", "bad\n"},
                    {"good.o", "good\n"}}));
    // The same refusal and status from x and from a script's EXTRACT.
    for (const extraction &w :
         extractions("evil.a", "../outside-member-name.o good.o"))
    {
      SCOPED_TRACE(w.args[0]);
      // Removes the file left by the previous round, so that each round must extract good.o
      // itself.
      unlink(dir.file("good.o").c_str());
      run_result_t r = run("shelver", w.args, w.script);
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("illegal pathname found in archive member: "
                           "../outside-member-name.o"),
                std::string::npos)
        << r.err;
      EXPECT_FALSE(file_exists(dir.file("../outside-member-name.o")));
      EXPECT_EQ(slurp("good.o"), "good\n");
    }
  }

  // A symbolic link planted at a member's name is replaced by the member;
  // the file it points to stays as it was.
  TEST_F(Shelver, ExtractionReplacesSymbolicLinks)
  {
    korvo::testing::write_file(dir.file("evil.a"),
                               make_archive({{"good.o", "member\n"}}));
    for (const extraction &w : extractions("evil.a", "good.o"))
    {
      SCOPED_TRACE(w.args[0]);
      // Both files are set up anew in each round: the victim gets its known text back, and good.o,
      // a regular file after the first round, must go before symlink can create the name again.
      korvo::testing::write_file(dir.file("victim"), "precious\n");
      unlink(dir.file("good.o").c_str());
      ASSERT_EQ(symlink("victim", dir.file("good.o").c_str()), 0);
      run_result_t r = run("shelver", w.args, w.script);
      EXPECT_EQ(r.status, 0) << r.err;
      struct stat st;
      // lstat looks at the name itself. stat would follow a surviving link and report the regular
      // file behind it.
      ASSERT_EQ(lstat(dir.file("good.o").c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(slurp("good.o"), "member\n");
      EXPECT_EQ(slurp("victim"), "precious\n");
    }
  }

  // A member under a directory: extracted into a real directory, refused
  // under a symbolic link (nothing written where it leads).
  TEST_F(Shelver, ExtractionNeverEntersSymbolicLinks)
  {
    korvo::testing::write_file(
      dir.file("sub.a"),
      make_archive({{"sub/long-member-name.o", "member\n"}, {"plain.o", "plain\n"}}));
    // Each round runs the same command twice, first with sub as a real directory and then with sub
    // as a link to elsewhere. The first run shows that the refusal in the second is due to the
    // link and not to the slash in the name.
    for (const extraction &w : extractions("sub.a", "sub/long-member-name.o plain.o"))
    {
      SCOPED_TRACE(w.args[0]);
      // In the second round this removes the link left by the first. In the first round there is
      // nothing to remove and the failure is ignored.
      unlink(dir.file("sub").c_str());
      ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
      run_result_t r = run("shelver", w.args, w.script);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(slurp("sub/long-member-name.o"), "member\n");
      // The member has to go first because rmdir removes only empty directories, and sub must be
      // free before the link can take its name.
      unlink(dir.file("sub/long-member-name.o").c_str());
      rmdir(dir.file("sub").c_str());

      // Fails harmlessly in the second round, when the directory already exists.
      mkdir(dir.file("elsewhere").c_str(), 0755);
      ASSERT_EQ(symlink("elsewhere", dir.file("sub").c_str()), 0);
      unlink(dir.file("plain.o").c_str());
      r = run("shelver", w.args, w.script);
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("sub/long-member-name.o: not extracted: sub is "
                           "a symbolic link"),
                std::string::npos)
        << r.err;
      EXPECT_FALSE(file_exists(dir.file("elsewhere/long-member-name.o")));
      // The refused member makes the status 1, but the plain one after it is still extracted.
      EXPECT_EQ(slurp("plain.o"), "plain\n");
    }
  }

  TEST_F(Shelver, ThinArchives)
  {
    run_result_t r = run("shelver", {"rc", "inner.a", "a.o", "b.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    // inner.a is added to a thin archive, and the listing below shows its members a.o and b.o in
    // its place, not the name inner.a.
    r = run("shelver", {"qcT", "thin.a", "inner.a", "x.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The first 8 bytes are the magic string that marks a thin archive, as opposed to the
    // "!<arch>\n" of a normal one.
    EXPECT_EQ(slurp("thin.a").compare(0, 8, "!<thin>\n"), 0);
    r = run("shelver", {"t", "thin.a"});
    EXPECT_EQ(r.out, "a.o\nb.o\nx.o\n");
    r = run("shelver", {"x", "thin.a"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("`x' cannot be used on thin archives."),
              std::string::npos);
  }

  TEST_F(Shelver, LibrarianScripts)
  {
    // Scripts are passed as the program's input. The output is built in a file named tmp- plus the
    // archive's name, which must be gone after every way a script can end.
    run_result_t r = run("shelver", {"-M"},
                         "CREATE lib.a\nADDMOD a.o b.o\nSAVE\nEND\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_ar(dir.file("lib.a")).names(),
              (std::vector<std::string>{"a.o", "b.o"}));
    EXPECT_TRUE(read_ar(dir.file("lib.a")).has_map);
    EXPECT_FALSE(file_exists(dir.file("tmp-lib.a")));

    // A missing module: status 9 before the save.
    std::string bytes = slurp("lib.a");
    // lib.a holds a.o and b.o only, so DELETE fails and the SAVE after it must not take effect:
    // the archive keeps its bytes.
    r = run("shelver", {"-M"}, "OPEN lib.a\nDELETE x.o\nSAVE\n");
    EXPECT_EQ(r.status, 9);
    EXPECT_NE(r.err.find("can't find module file x.o"), std::string::npos);
    EXPECT_EQ(slurp("lib.a"), bytes);
    EXPECT_FALSE(file_exists(dir.file("tmp-lib.a")));
    // a.o is added before nothere.o fails, so there is a partly filled output that has to be
    // discarded.
    r = run("shelver", {"-M"}, "CREATE new.a\nADDMOD a.o nothere.o\nSAVE\n");
    EXPECT_EQ(r.status, 9);
    EXPECT_FALSE(file_exists(dir.file("tmp-new.a")));
    EXPECT_FALSE(file_exists(dir.file("new.a")));

    // Syntax errors name their line and the next line still runs; a tab
    // is echoed; END drops an unsaved output.
    r = run("shelver", {"-M"},
            "help\nOPEN lib.a\nAddLib\ndelete a.o\n\tSAVE\nCREATE z.a\nEND\n"
            "CREATE never.a\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Syntax error in archive script, line 1\n"
                     "Syntax error in archive script, line 3\n\t");
    // a.o is gone, which proves that the delete and the save after the two syntax errors were
    // carried out.
    EXPECT_EQ(read_ar(dir.file("lib.a")).names(), std::vector<std::string>{"b.o"});
    EXPECT_FALSE(file_exists(dir.file("tmp-z.a")));
    EXPECT_FALSE(file_exists(dir.file("never.a")));
    EXPECT_FALSE(file_exists(dir.file("tmp-never.a")));

    // ADDLIB, continuation lines, comments and DIRECTORY into a file.
    r = run("shelver", {"-M"},
            "create all.a ; a comment\naddlib lib.a\naddmod +\nx.o\nsave\n"
            "directory all.a (x.o) listing.txt\n");
    ASSERT_EQ(r.status, 0) << r.err;
    // lib.a contributes b.o first, yet x.o stands before it: the later command's module goes in
    // front of what is already there. Within a single ADDMOD the names keep their order, as a.o
    // b.o did above.
    EXPECT_EQ(read_ar(dir.file("all.a")).names(),
              (std::vector<std::string>{"x.o", "b.o"}));
    // The parentheses limit the listing to x.o, so b.o must not appear in the file.
    EXPECT_EQ(slurp("listing.txt"), "x.o\n");
  }

  TEST_F(Shelver, Shelfindex)
  {
    // S suppresses the map, giving an archive on which -t has nothing to update and must fail.
    run_result_t r = run("shelver", {"rcS", "nomap.a", "a.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(read_ar(dir.file("nomap.a")).has_map);
    r = run("shelfindex", {"-t", "nomap.a"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("nomap.a: no archive map to update"), std::string::npos)
      << r.err;

    // The missing archive comes first, so finding fa in nomap.a below shows that the error did not
    // stop the second one. The status still reports the failure.
    r = run("shelfindex", {"missing.a", "nomap.a"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("missing.a"), std::string::npos);
    ar_view v = read_ar(dir.file("nomap.a"));
    EXPECT_TRUE(contains(v.map, "fa"));
    // The same command that failed above now succeeds, because the previous step has added a map.
    r = run("shelfindex", {"-t", "nomap.a"});
    EXPECT_EQ(r.status, 0) << r.err;

    // s with t: the map only, nothing listed.
    r = run("shelver", {"rcS", "again.a", "b.o"});
    r = run("shelver", {"ts", "again.a"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(read_ar(dir.file("again.a")).has_map);
  }
}

namespace
{
  // A 64-bit FNV-1a hash, for comparing archives with the bytes today's
  // programs write.
  uint64_t fnv1a(const std::string &bytes)
  {
    // The offset basis, which is also the result for an empty string. The unsigned bytes in the
    // loop keep values above 0x7f from being sign-extended before the xor, and the multiplication
    // wraps modulo 2^64.
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes)
      h = (h ^ c) * 0x100000001b3ull;
    return h;
  }

  // Objects are written from a description instead of being compiled, so their bytes do not change
  // with the compiler. The fixed archive hashes below rely on that.
  class ShelverMany : public Utility
  {
  protected:
    // NAME.o defining the function SYMBOL.
    void member(const std::string &name, const std::string &symbol)
    {
      // Each object defines two symbols, SYMBOL and SYMBOL_data. Writing the same NAME again with
      // another SYMBOL changes the file's contents, which is how the tests tell a replaced member
      // from an old one.
      korvo_test::write_elf_object(
        dir.file(name + ".o"),
        "section .text progbits flags=ax hex=b801000000c3\n"
        "section .data progbits flags=wa hex=2a000000\n"
        "symbol " + symbol + " section=.text size=6 type=func\n"
        "symbol " + symbol + "_data section=.data size=4 type=object\n");
    }

    std::string hash_of(const std::string &archive)
    {
      // Sixteen digits and the terminator take 17 bytes. The zero padding keeps a hash with
      // leading zeros at full width, so it compares equal to the literal in the test.
      char h[20];
      snprintf(h, sizeof h, "%016llx",
               (unsigned long long)fnv1a(korvo::testing::read_file(dir.file(archive))));
      return h;
    }
  };

  // Many members added, replaced and appended, with and without positions,
  // into normal and thin archives: the members end where they must, and
  // the archives are byte for byte those today's programs write.
  TEST_F(ShelverMany, AddingAndReplacingKeepOrderAndBytes)
  {
    // `files` holds the arguments of the first command. `names` is the expected member order and
    // is edited by hand alongside each command that changes it, so the steps cannot be reordered.
    std::vector<std::string> files, names;
    for (int i = 0; i < 300; i++)
    {
      // The names run from m000 to m299: four characters and the terminator fit in 8 bytes.
      char n[8];
      snprintf(n, sizeof n, "m%03d", i);
      member(n, std::string("f_") + n);
      files.push_back(std::string(n) + ".o");
    }
    names = files;
    std::vector<std::string> args = {"rcsD", "lib.a"};
    args.insert(args.end(), files.begin(), files.end());
    run_result_t r = run("shelver", args);
    ASSERT_EQ(r.status, 0) << r.err;
    ar_view v = read_ar(dir.file("lib.a"));
    ASSERT_TRUE(v.ok);
    EXPECT_EQ(v.names(), names);
    // 300 objects with two symbols each.
    EXPECT_EQ(v.map.size(), 600u);
    // The hash stays the same between runs only because each command that writes a hashed archive
    // has D. An intended change of the archive format, or of the objects written by member(),
    // needs new values here and below.
    EXPECT_EQ(hash_of("lib.a"), "c864c45d6d8ed054");

    // Replaced members stay in place, new ones go to the end.
    member("m005", "g_m005");
    member("m010", "g_m010");
    member("new", "f_new");
    // new.o stands between the two replaced files, so a mix-up of their positions would show in
    // the order.
    r = run("shelver", {"rD", "lib.a", "m005.o", "new.o", "m010.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    names.push_back("new.o");
    v = read_ar(dir.file("lib.a"));
    EXPECT_EQ(v.names(), names);
    EXPECT_EQ(v.members[5].data, korvo::testing::read_file(dir.file("m005.o")));
    EXPECT_TRUE(contains(v.map, "g_m010"));
    EXPECT_FALSE(contains(v.map, "f_m010"));

    // Before a named member: a new file, and a replaced one moved there.
    member("late", "f_late");
    r = run("shelver", {"rbD", "m003.o", "lib.a", "late.o", "m007.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The erase comes first, while m007.o is still at index 7; index 3 is not affected by it. The
    // list then reads m000 m001 m002 late m007 m003 and so on.
    names.erase(names.begin() + 7);
    names.insert(names.begin() + 3, {"late.o", "m007.o"});
    v = read_ar(dir.file("lib.a"));
    EXPECT_EQ(v.names(), names);

    // q appends a second member of a name; r replaces the first, and
    // given twice both, the second after the first.
    r = run("shelver", {"qD", "lib.a", "m001.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    names.push_back("m001.o");
    // Rewritten after q has stored the old contents, so the first and last members of this name
    // can be told apart by their data.
    member("m001", "g_m001");
    r = run("shelver", {"rD", "lib.a", "m001.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    v = read_ar(dir.file("lib.a"));
    EXPECT_EQ(v.names(), names);
    const std::string m001 = korvo::testing::read_file(dir.file("m001.o"));
    EXPECT_EQ(v.members[1].data, m001);
    EXPECT_NE(v.members.back().data, m001);
    r = run("shelver", {"rD", "lib.a", "m001.o", "m001.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The copy that q put at the end moves to index 2, right behind the first one at index 1. The
    // number of members does not change.
    names.pop_back();
    names.insert(names.begin() + 2, "m001.o");
    v = read_ar(dir.file("lib.a"));
    EXPECT_EQ(v.names(), names);
    EXPECT_EQ(v.members[2].data, m001);
    EXPECT_EQ(hash_of("lib.a"), "78244d169a2bb495");

    // A thin archive made from an archive holds its members, which later
    // files of the same name replace.
    r = run("shelver", {"rcTD", "thin.a", "lib.a", "extra.o"});
    // extra.o was never written, so the command has to fail.
    EXPECT_NE(r.status, 0);
    r = run("shelver", {"rcTD", "thin.a", "lib.a", "late.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Both names are already in the thin archive and are replaced where they stand, so `names`
    // needs no change and also describes thin.a.
    r = run("shelver", {"rTD", "thin.a", "m004.o", "new.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run("shelver", {"t", "thin.a"});
    EXPECT_EQ(lines(r.out), names);
    EXPECT_EQ(hash_of("thin.a"), "783398543135f89a");
  }
}

namespace
{
  // Without D each member's header holds its file's date, owner, group,
  // mode and size, whether the file is small, large or empty, and its
  // bytes follow the header.
  TEST_F(ShelverMany, MembersCarryTheirFilesHeaders)
  {
    member("small", "f_small");
    // 1572864 + 7 = 1572871 bytes. The odd size also means a padding byte before the next header,
    // because members start at even offsets.
    dir.write("large.bin", std::string((3 << 19) + 7, 'x'));
    dir.write("empty.bin", "");
    const std::vector<std::pair<std::string, mode_t>> files = {
      {"small.o", 0640}, {"large.bin", 0600}, {"empty.bin", 0755}};
    // Each file gets its own date, 1000 seconds after the last, and its own mode, so a header
    // given to the wrong member would not match.
    time_t date = 1234567;
    for (const auto &f : files)
    {
      chmod(dir.file(f.first).c_str(), f.second);
      struct utimbuf tb = {date, date};
      utime(dir.file(f.first).c_str(), &tb);
      date += 1000;
    }
    run_result_t r = run("shelver", {"rc", "lib.a", "small.o", "large.bin",
                                     "empty.bin"});
    ASSERT_EQ(r.status, 0) << r.err;

    std::vector<std::string> names;
    for (const ar_raw_member &m :
         read_ar_headers(korvo::testing::read_file(dir.file("lib.a"))))
    {
      // The member named "/" is the symbol map, which has no file to compare with.
      if (m.name == "/")
        continue;
      names.push_back(m.name);
      // The stored name ends in a slash that is not part of the file's name: "small.o/" becomes
      // "small.o".
      const std::string file = m.name.substr(0, m.name.size() - 1);
      struct stat st;
      ASSERT_EQ(stat(dir.file(file).c_str(), &st), 0) << file;
      EXPECT_EQ(m.date, std::to_string(st.st_mtime)) << file;
      EXPECT_EQ(m.uid, std::to_string(st.st_uid)) << file;
      EXPECT_EQ(m.gid, std::to_string(st.st_gid)) << file;
      char mode[16];
      // The whole st_mode is compared, including the file type bits: a regular file with mode 0640
      // gives "100640".
      snprintf(mode, sizeof mode, "%lo", (unsigned long)st.st_mode);
      EXPECT_EQ(m.mode, mode) << file;
      EXPECT_EQ(m.data, korvo::testing::read_file(dir.file(file))) << file;
    }
    // Also catches a missing member, or an empty header list, for which the loop above would check
    // nothing.
    EXPECT_EQ(names, (std::vector<std::string>{"small.o/", "large.bin/",
                                                "empty.bin/"}));
  }
}
