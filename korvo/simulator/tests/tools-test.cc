// End-to-end runs of korvodis and korvocheck on raw images and ELF files.
#include "korvo-test-elf.h"

#include "korvo-run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

using korvo_test::elf_writer_t;

namespace
{
  struct run_t
  {
    int Status;
    std::string Out;
    std::string Err;
  };

  using korvo::testing::read_file;

  /// A file name private to the running test.
  std::string tmp(const std::string &name)
  {
    // The directory is static, so the tests of one process share it, and the suite and test names
    // in the file name keep their files apart. The same `name` within one test gives the same
    // path, which lets a test call tmp() again to find a file it wrote. Call it from a running
    // test, since current_test_info() is null outside one.
    static korvo::testing::TempDir dir("korvo-tools");
    const ::testing::TestInfo *t =
        ::testing::UnitTest::GetInstance()->current_test_info();
    return dir.file(std::string(t->test_suite_name()) + "-" + t->name() +
                    "-" + name);
  }

  void write_file(const std::string &path, const std::vector<uint8_t> &b)
  {
    // Building the string from a range keeps zero bytes, which instruction words are full of.
    korvo::testing::write_file(path, std::string(b.begin(), b.end()));
  }

  // Writes the words as an image without any header and returns its path, ready to be used as a
  // tool argument.
  std::string raw(const std::string &name, const std::vector<uint32_t> &w)
  {
    std::string path = tmp(name);
    write_file(path, korvo_test::words(w));
    return path;
  }

  /// Run a program of the build; `input` names a file fed on its standard
  /// input.
  run_t run(const std::string &program, const std::vector<std::string> &args,
            const std::string &input = "")
  {
    // The input file is read here and its contents are handed over, so the tool does not get the
    // file itself as standard input. A test that needs a particular kind of descriptor there has
    // to go through a shell.
    korvo::testing::run_result_t r = korvo::testing::run_program(
        korvo::testing::bin_path(program), args,
        input.empty() ? "" : read_file(input));
    return run_t{r.status, r.out, r.err};
  }
}

TEST(Korvodis, ListsARawImage)
{
  // The destination register sits at bit 17, the first source at bit 12 and the predicate from bit
  // 27 up, with bit 30 negating it: 0x4ac00000 >> 27 is 9, that is 8 + 1, shown as !p1. The first
  // word gets no special treatment and is decoded like the rest, so 0x10 is listed as an add of
  // 16.
  std::string image = raw("listing.bin", {
    0x00000010,                                     // size word
    0x00400000,                                     // nop
    0x87c00000 | (3 << 17) | (4 << 12), 0xfffffff0, // addl r3 = r4, -16
    0x80000000 | (1 << 17) | (1 << 12) | 5,         // bundle: addi ||
    0x02000001 | (3 << 17) | (2 << 12),             //         sub
    0x04400040,                                     // call 64
    0x10400000 | (2 << 17),                         // (p2) subi r2 = r0, 0
    0x4ac00000 | (5 << 12) | 4,                     // (!p1) sws
    0x06400000,                                     // ret
  });
  // Ten words make eight lines, because the long immediate at 0x08 and the bundle at 0x10 take two
  // words each; the addresses step by 8 there. A long immediate fills the second slot, which is
  // shown as a bubble.
  const std::string listing =
      "  0x00000000:        addil r0 = r0, 16;\n"
      "  0x00000004:        subil r0 = r0, 0;\n"
      "  0x00000008:        addil r3 = r4, -16 || bubble;\n"
      "  0x00000010:        addil r1 = r1, 5 ||       sub r3 = r2, r0;\n"
      "  0x00000018:        call 64;\n"
      "  0x0000001c:  ( p2) subil r2 = r0, 0;\n"
      "  0x00000020:  (!p1) sws [r5 + 4] = r0;\n"
      "  0x00000024:        ret;\n";
  run_t r = run("korvodis", {image, "-"});
  EXPECT_EQ(0, r.Status);
  EXPECT_EQ(listing, r.Out);
  // The summary goes to standard error, so the listing on standard output can be compared or piped
  // as it is.
  EXPECT_EQ("Disassembled: 10 words\nErrors : 0\n", r.Err);

  // The listing can go to a file as well.
  r = run("korvodis", {image, tmp("listing.txt")});
  EXPECT_EQ(0, r.Status);
  EXPECT_EQ("", r.Out);
  EXPECT_EQ(listing, read_file(tmp("listing.txt")));
}

TEST(Korvodis, UnknownWordsAndBadCommandLines)
{
  // An unknown word still counts as a word in the summary, and it turns the exit status to 1.
  run_t r = run("korvodis", {raw("unknown.bin", {0x03400000}), "-"});
  EXPECT_EQ(1, r.Status);
  EXPECT_EQ("", r.Out);
  EXPECT_EQ("Unknown instruction in bundle: 0x00000000: 0x03400000\n"
            "Disassembled: 1 words\nErrors : 1\n", r.Err);

  // Decoding resynchronises after the unknown word.
  r = run("korvodis", {raw("unknown2.bin", {0x00400000, 0x03400000,
                                            0x06400000}),
                        "-"});
  // Nothing is listed for 0x04. Decoding goes on one word later, and the addresses keep counting,
  // so ret appears at 0x08.
  EXPECT_EQ(1, r.Status);
  EXPECT_EQ("  0x00000000:        subil r0 = r0, 0;\n"
            "  0x00000008:        ret;\n", r.Out);

  // Exactly two arguments are accepted; one, none and three are tried here.
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"a"}, std::vector<std::string>{},
        std::vector<std::string>{"a", "b", "c"}})
  {
    r = run("korvodis", args);
    EXPECT_EQ(1, r.Status) << args.size();
    EXPECT_EQ("Usage: korvodis <input> <output>\n", r.Err) << args.size();
  }

  r = run("korvodis", {tmp("does-not-exist"), "-"});
  // A file that cannot be opened ends with 255, apart from the 1 used for bad usage and unknown
  // words.
  EXPECT_EQ(255, r.Status);
  EXPECT_EQ("Failed to open file: " + tmp("does-not-exist") + "\n", r.Err);

  // Standard input as "-".
  r = run("korvodis", {"-", "-"}, raw("stdin.bin", {0x06000000}));
  EXPECT_EQ(0, r.Status);
  EXPECT_EQ("  0x00000000:        retnd;\n", r.Out);
}

TEST(Korvodis, ElfExecutablesPrintSymbolically)
{
  elf_writer_t w;
  w.Entry = 0x100;
  // The targets resolve to main in different ways. The call is absolute in words: 64 * 4 = 0x100.
  // The add immediate is taken as a byte address: 260 = 0x104. The branch is relative to its own
  // address in words: 0xf8 + 2 * 4 = 0x100.
  w.add_code(".text", 0xf0, {
    0x04400040,                          // call 64
    0x00000000 | (1 << 17) | 0x104,      // addi r1 = r0, 260
    0x04c00002,                          // br 2
    0x00400000,
  });
  // The four words of .text end at 0x100, so this section continues without a gap and the listing
  // runs on through both.
  w.add_code(".text.main", 0x100, {0x06400000, 0x02800100 | (1 << 17)});
  w.add_symbol("main", 0x100, 8, 2);
  w.add_symbol("loop", 0xf8, 0, 0);
  std::string path = tmp("sym.elf");
  ASSERT_TRUE(w.write(path));

  run_t r = run("korvodis", {path, "-"});
  // Zero immediates, as in the nop and the load, get no symbol. The label loop does not show up
  // either, since no instruction here refers to 0xf8.
  EXPECT_EQ(0, r.Status);
  EXPECT_EQ("  0x000000f0:        call 64<main>;\n"
            "  0x000000f4:        addil r1 = r0, 260<main + 0x4>;\n"
            "  0x000000f8:        br 2<main>;\n"
            "  0x000000fc:        subil r0 = r0, 0;\n"
            "  0x00000100:        ret;\n"
            "  0x00000104:        lwc r1 = [r0 + 0];\n", r.Out);
  EXPECT_EQ("Disassembled: 6 words\nErrors : 0\n", r.Err);

  // No code sections: nothing to list.
  elf_writer_t data;
  // The four data bytes are neither decoded nor counted, and an image without code is still a
  // success.
  data.add_section(".data", 1, 3, 0x400, {1, 2, 3, 4});
  data.write(tmp("data.elf"));
  r = run("korvodis", {tmp("data.elf"), "-"});
  EXPECT_EQ(0, r.Status);
  EXPECT_EQ("", r.Out);
  EXPECT_EQ("Disassembled: 0 words\nErrors : 0\n", r.Err);
}

TEST(Tools, RejectForeignAndMalformedElfFiles)
{
  elf_writer_t little;
  little.Little_endian = true;
  little.add_code(".text", 0, {0x00400000});
  little.write(tmp("little.elf"));

  std::vector<uint8_t> cut = elf_writer_t().build();
  // Even the 32-bit ELF header takes 52 bytes, so a file of 40 bytes ends inside it.
  cut.resize(40);
  write_file(tmp("cut.elf"), cut);

  // An empty Message means that the exact text is left open and just the "imgscan: " prefix is
  // checked. The first entry is overwritten below, once the path of the built tool is known.
  struct { std::string File; std::string Message; } cases[] = {
    {"/proc/self/exe", ""},
    {tmp("little.elf"), "imgscan: unsupported architecture: ELF file is not "
                        "a big-endian Korvo ELF file.\n"},
    {tmp("cut.elf"), ""},
  };
  // The host program running the tools is an x86-64 executable.
  const char *self = std::getenv("KORVO_BIN_DIR");
  cases[0].File = std::string(self ? self : ".") + "/korvodis";
  cases[0].Message = "imgscan: unsupported architecture: ELF file is not a "
                     "Korvo ELF file.\n";

  for (const auto &c : cases)
  {
    for (const char *tool : {"korvodis", "korvocheck"})
    {
      // korvodis leaves no listing behind for a file it refuses.
      const std::string listing = tmp("refused.lst");
      // korvocheck takes the input alone, while korvodis also needs an output name.
      std::vector<std::string> args{c.File};
      if (std::string(tool) == "korvodis")
        args.push_back(listing);
      run_t r = run(tool, args);
      // These refusals are reported on standard output with status 1, unlike read failures, which
      // go to standard error with 255.
      EXPECT_EQ(1, r.Status) << tool << " " << c.File;
      // access() must fail, which shows that no file was created. The name is shared by the cases
      // of this test, so a leftover would be noticed in the following rounds too.
      EXPECT_NE(0, access(listing.c_str(), F_OK)) << tool << " " << c.File;
      if (!c.Message.empty())
        EXPECT_EQ(c.Message, r.Out) << tool;
      else
        EXPECT_EQ(0u, r.Out.find("imgscan: ")) << tool << " " << r.Out;
    }
  }
}

TEST(Tools, InputsThatCannotBeReadAndOutputsThatCannotBeWritten)
{
  // A directory opens but yields no bytes; a full device takes none.
  const std::string dir = tmp("dir");
  ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
  const std::string image = raw("ok.bin", {0x00400000});
  // Reading /proc/self/mem from its start fails with EIO.
  const std::string unreadable = "/proc/self/mem";
  // Failures to read and to write both end with 255. The message carries the system's reason for a
  // read, but not for a write.
  struct
  {
    const char *Tool;
    std::vector<std::string> Args;
    std::string Err;
  } cases[] = {
    {"korvodis", {dir, "-"},
     "Failed to read file: " + dir + ": Is a directory\n"},
    {"korvocheck", {dir},
     "Failed to read file: " + dir + ": Is a directory\n"},
    {"korvodis", {unreadable, "-"},
     "Failed to read file: /proc/self/mem: Input/output error\n"},
    {"korvocheck", {unreadable},
     "Failed to read file: /proc/self/mem: Input/output error\n"},
    {"korvodis", {image, "/dev/full"}, "Failed to write output\n"},
  };
  for (const auto &c : cases)
  {
    run_t r = run(c.Tool, c.Args);
    EXPECT_EQ(255, r.Status) << c.Tool << " " << c.Args[0];
    EXPECT_EQ(c.Err, r.Err) << c.Tool << " " << c.Args[0];
  }
  // A directory on standard input.
  const struct
  {
    // With sh -c, the arguments after the command become $0 and $1, here the tool and the
    // directory. The shell opens the directory itself, which run() cannot do because it passes
    // file contents.
    const char *Tool, *Command;
  } on_stdin[] = {{"korvocheck", "\"$0\" < \"$1\""},
                  {"korvodis", "\"$0\" - - < \"$1\""}};
  for (const auto &c : on_stdin)
  {
    korvo::testing::run_result_t r = korvo::testing::run_program(
        "/bin/sh", {"-c", c.Command, korvo::testing::bin_path(c.Tool), dir});
    EXPECT_EQ(255, r.status) << c.Tool;
    EXPECT_EQ("Failed to read file: standard input: Is a directory\n", r.err)
        << c.Tool;
  }
  // A failed listing never removes a device it was written to.
  EXPECT_EQ(0, access("/dev/full", F_OK));
}

TEST(Korvocheck, DelaySlotRules)
{
  // A call has three delay slots. With the call at 0x0, a branch at 0xc is still inside and one at
  // 0x10 is outside. callnd and brnd open no such window, so another control flow instruction may
  // follow them directly.
  const uint32_t nop = 0x00400000, call = 0x04400040, callnd = 0x04000040,
                 br = 0x04c00002, brnd = 0x04800002, bundle = 0x80000000,
                 ret = 0x06400000;
  // Err and Status are independent. A second slot or a long immediate in a call's window is
  // reported but leaves the status at 0, whereas control flow in a delay slot or an unknown word
  // makes it 1.
  struct
  {
    const char *Name;
    std::vector<uint32_t> Words;
    int Status;
    const char *Err;
  } cases[] = {
    {"branch in delay slot", {nop, call, nop, br}, 1,
     " 0xc: Control flow instruction inside branch delay slot.\n"},
    {"branch after the window", {call, nop, nop, nop, br}, 0, ""},
    {"branch in the last slot", {call, nop, nop, ret}, 1,
     " 0xc: Control flow instruction inside branch delay slot.\n"},
    {"non-delayed branches", {brnd, brnd, callnd, ret}, 0, ""},
    {"bundle without control flow", {bundle | nop, 0x02000000, nop}, 0, ""},
    {"bundle holding the call", {bundle | call, nop, nop}, 0,
     " 0x0: Instruction in second slot in call delay slot.\n"},
    {"long immediate after a call",
     {call, 0x87c00000, 0x1234, nop, nop}, 0,
     " 0x4: Long load found in call delay slot.\n"},
    {"bundle in a call window", {call, nop, bundle | nop, nop}, 0,
     " 0x8: Instruction in second slot in call delay slot.\n"},
    {"unknown word", {nop, 0x03400000, nop}, 1,
     "Unknown instruction in bundle: 0x00000004: 0x03400000\n"},
    {"empty image", {}, 0, ""},
  };
  for (const auto &c : cases)
  {
    // The same file is rewritten for each case, which works because run() has finished before the
    // next one starts.
    run_t r = run("korvocheck", {raw("check.bin", c.Words)});
    EXPECT_EQ(c.Status, r.Status) << c.Name;
    EXPECT_EQ(c.Err, r.Err) << c.Name;
    EXPECT_EQ("", r.Out) << c.Name;
  }
}

TEST(Korvocheck, CommandLine)
{
  std::string image = raw("cl.bin", {0x00400000});
  // The image may be named by an option, given as "-", or left out; the last two read standard
  // input.
  run_t r = run("korvocheck", {"--binary", image});
  EXPECT_EQ(0, r.Status);
  r = run("korvocheck", {"-b", "-"}, image);
  EXPECT_EQ(0, r.Status);
  r = run("korvocheck", {}, image);
  EXPECT_EQ(0, r.Status);

  // Help also exits with 1, but its text goes to standard output. An unknown option puts the same
  // help on standard error together with the name of the option.
  r = run("korvocheck", {"--help"});
  EXPECT_EQ(1, r.Status);
  EXPECT_NE(std::string::npos, r.Out.find("produce help message"));
  EXPECT_NE(std::string::npos,
            r.Out.find("binary or elf-executable file (stdin: -)"));

  r = run("korvocheck", {"--frobnicate"});
  EXPECT_EQ(1, r.Status);
  EXPECT_NE(std::string::npos, r.Err.find("produce help message"));
  EXPECT_NE(std::string::npos, r.Err.find("frobnicate"));
  EXPECT_EQ("\n\n", r.Err.substr(r.Err.size() - 2));

  // At most one input file is accepted.
  r = run("korvocheck", {image, image});
  EXPECT_EQ(1, r.Status);

  r = run("korvocheck", {tmp("missing")});
  EXPECT_EQ(255, r.Status);
  EXPECT_EQ("Failed to open file: " + tmp("missing") + "\n", r.Err);
}

TEST(Korvodis, ShippedExample)
{
  // The environment variable takes precedence over the source directory compiled into the test.
  const char *src = std::getenv("KORVO_SOURCE_DIR");
  if (!src)
    src = KORVO_TEST_SOURCE_DIR;
  std::string image = std::string(src) + "/examples/korvo-sum.bin";
  run_t r = run("korvodis", {image, "-"});
  EXPECT_EQ(0, r.Status);
  // The whole listing is compared with the stored one, so a change to the output format needs the
  // .lst file updated as well.
  EXPECT_EQ(read_file(std::string(src) + "/examples/korvo-sum.lst"), r.Out);
  EXPECT_EQ("Disassembled: 15 words\nErrors : 0\n", r.Err);
  EXPECT_EQ(0, run("korvocheck", {image}).Status);
}

// A pipe tells no size and is read in pieces: an image of several pieces
// comes out whole and in order, as from a file.
TEST(Tools, PipedImagesOfSeveralPieces)
{
  std::vector<uint32_t> w(300000, 0x00400000);  // nops, 1.2 MB
  // The first word is the image size in bytes, 300000 * 4 = 1200000. It differs from the nops, as
  // do the two words set below. Without such marks, swapped pieces would go unnoticed, because the
  // listing counts its addresses itself.
  w[0] = w.size() * 4;
  w[262144] = 0x06400000;                        // ret, at 1 MiB
  w.back() = 0x04400040;                         // call 64
  std::string image = raw("big.bin", w);
  // The same bytes go in once by path and once through standard input, and the two listings must
  // match.
  run_t from_file = run("korvodis", {image, tmp("file.lst")});
  run_t from_pipe = run("korvodis", {"-", tmp("pipe.lst")}, image);
  EXPECT_EQ(0, from_file.Status);
  EXPECT_EQ(0, from_pipe.Status);
  EXPECT_EQ("Disassembled: 300000 words\nErrors : 0\n", from_pipe.Err);
  std::string listing = read_file(tmp("pipe.lst"));
  EXPECT_EQ(read_file(tmp("file.lst")), listing);
  EXPECT_NE(listing.find("  0x00100000:        ret;\n"), std::string::npos);
  // The last word has index 299999, so its address is 1199996 = 0x124f7c.
  const std::string last = "  0x00124f7c:        call 64;\n";
  // Stops the test on a listing that is too short; the unsigned subtraction below would wrap
  // around and substr() would throw.
  ASSERT_GE(listing.size(), last.size());
  EXPECT_EQ(last, listing.substr(listing.size() - last.size()));
  EXPECT_EQ(0, run("korvocheck", {"-"}, image).Status);
}
