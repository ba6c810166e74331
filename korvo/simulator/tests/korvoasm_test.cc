// End-to-end tests of the korvoasm program.

#include "korvo-run.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
  using korvo::testing::read_file;

  // Drives the built korvoasm binary with small sources and checks its exit status, both output
  // streams and the exact bytes of the image. Most tests go through assemble(), which stores the
  // source, calls run() and returns the image. run() leaves its results in status, out and err,
  // and the next run() overwrites them, so a test checks them in between. gtest builds a new
  // fixture for each test, so no results carry over. The last test also passes the image to
  // korvodis.
  class Korvoasm : public ::testing::Test
  {
  protected:
    korvo::testing::TempDir tmp{"korvoasm-test"};
    // Initialised from tmp, so it must stay declared after it: members are initialised in
    // declaration order.
    const std::string dir = tmp.path();
    int status = -1;
    std::string out, err;

    std::string path(const std::string &name) { return tmp.file(name); }

    void write(const std::string &name, const std::string &text)
    {
      tmp.write(name, text);
    }

    /// Runs a program of the build, capturing both streams.
    void run(const char *name, const std::vector<std::string> &args,
             const std::string &input = "")
    {
      korvo::testing::run_result_t r = korvo::testing::run_program(
          korvo::testing::bin_path(name), args, input);
      status = r.status;
      out = r.out;
      err = r.err;
    }

    /// Assembles `source` into "a.bin" and returns the image.
    std::string assemble(const std::string &source)
    {
      write("a.s", source);
      run("korvoasm", {path("a.s"), path("a.bin")});
      return read_file(path("a.bin"));
    }
  };

  TEST_F(Korvoasm, OneWord)
  {
    // Words are stored big-endian. The explicit length is needed because a plain literal would end
    // at its first NUL byte.
    EXPECT_EQ(assemble(".word 1\n"), std::string("\0\0\0\1", 4));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "Emitted: 4 bytes\nErrors : 0\n");
  }

  TEST_F(Korvoasm, CommentsBlankLinesAndTabs)
  {
    std::string image = assemble("# a comment\n"
                                 "   # an indented comment\n"
                                 "\n"
                                 "    \t \n"
                                 "\tnop # the rest is ignored\n"
                                 "halt#\n");
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(image, std::string("\x00\x40\x00\x00\x05\x40\x00\x00", 8));
    EXPECT_EQ(err, "Emitted: 8 bytes\nErrors : 0\n");
  }

  TEST_F(Korvoasm, BadLinesAreReportedWithACaret)
  {
    std::string image = assemble("nop\n"
                                 "\taddi r1 = r2, 4096 # too large\n"
                                 "nop\n"
                                 "bogus\n");
    // The exit status is the number of errors, here the oversized immediate and the unknown
    // opcode.
    EXPECT_EQ(status, 2);
    // The echoed line has its tab expanded to eight spaces and its comment cut off.
    EXPECT_EQ(err, "Invalid Korvo assembly line:\n"
                   "    2: '        addi r1 = r2, 4096 '\n"
                   "                                   "
                   "^ immediate value too large.\n"
                   "Invalid Korvo assembly line:\n"
                   "    4: 'bogus'\n"
                   "        ^ unknown opcode.\n"
                   "Emitted: 8 bytes\nErrors : 2\n");
    // The image is written without the failed statements.
    EXPECT_EQ(image, std::string("\x00\x40\x00\x00\x00\x40\x00\x00", 8));
  }

  TEST_F(Korvoasm, UndefinedLabelIsAnError)
  {
    // The call still takes up its word, so the image keeps 8 bytes although the label is never
    // defined.
    std::string image = assemble("call nowhere\nnop\n");
    EXPECT_EQ(out, "Undefined Label: nowhere\n");
    EXPECT_EQ(err, "Emitted: 8 bytes\nErrors : 1\n");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(image.size(), 8u);
  }

  TEST_F(Korvoasm, StatusIsCappedAt255)
  {
    std::string source;
    // An exit status holds eight bits, so 256 errors passed on unchanged would arrive as 0 and
    // look like success.
    for (int i = 0; i < 256; i++)
      source += "bogus\n";
    assemble(source);
    EXPECT_EQ(status, 255);
    EXPECT_NE(err.find("Errors : 256\n"), std::string::npos);
  }

  TEST_F(Korvoasm, CommandLineAndStreams)
  {
    run("korvoasm", {path("x")});
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "Usage: korvoasm <input> <output>\n");
    run("korvoasm", {"a", "b", "c"});
    EXPECT_EQ(status, 1);

    run("korvoasm", {path("missing.s"), path("a.bin")});
    EXPECT_EQ(status, 255);
    // rfind with position 0 tests for a prefix, leaving the rest of the message open.
    EXPECT_EQ(err.rfind("Failed to open file: " + path("missing.s"), 0), 0u)
        << err;
    // A failed run must not create the output; nothing earlier in this test has written a.bin.
    EXPECT_NE(access(path("a.bin").c_str(), F_OK), 0);

    // Both paths can be opened but fail on the first read: a directory with EISDIR, /proc/self/mem
    // with EIO because address 0 is not mapped.
    for (const std::string &unreadable : {dir, std::string("/proc/self/mem")})
    {
      run("korvoasm", {unreadable, path("a.bin")});
      EXPECT_EQ(status, 255);
      EXPECT_EQ(err, "Failed to read file: " + unreadable + ": "
                         + (unreadable == dir ? "Is a directory\n"
                                              : "Input/output error\n"));
      EXPECT_NE(access(path("a.bin").c_str(), F_OK), 0);
    }

    write("in.s", "nop\n");
    // Every write to /dev/full fails with "no space left on device".
    run("korvoasm", {path("in.s"), "/dev/full"});
    EXPECT_EQ(status, 255);
    EXPECT_EQ(err, "Failed to write output\n");
    // The failed run must not remove the device node it was given as output.
    EXPECT_EQ(access("/dev/full", F_OK), 0);

    // "-" stands for the standard streams.
    write("in.s", ".word 0x41424344\n");
    run("korvoasm", {"-", "-"}, read_file(path("in.s")));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "ABCD");
  }

  TEST_F(Korvoasm, ShippedExample)
  {
    const char *source = getenv("KORVO_SOURCE_DIR");
    // The environment variable takes precedence over the path compiled in.
    if (!source)
      source = KORVO_SOURCE_TREE;
    run("korvoasm", {std::string(source) + "/korvo/simulator/examples/sum.s",
                     path("a.bin")});
    EXPECT_EQ(status, 0) << err;
    // 48 bytes are the 4-byte size word plus 0x2c = 44 bytes of code.
    EXPECT_EQ(err, "Emitted: 48 bytes\nErrors : 0\n");
    // The first word is the size of the code after it.
    EXPECT_EQ(read_file(path("a.bin")).substr(0, 4), std::string("\0\0\0\x2c", 4));
  }

  TEST_F(Korvoasm, ProgramIsListedBackByTheDisassembler)
  {
    std::string image = assemble("start: nop\n"
                                 "add r1 = r2, 5\n"
                                 "add r1 = r2, r3\n"
                                 "br start\n");
    ASSERT_EQ(status, 0) << err;
    // The immediate 5 fills a word of its own, so the second bundle takes 8 bytes and the third
    // starts at 0x0c. The branch at 0x10 goes back 16 bytes to 0, stored as -4 words (the trailing
    // ff fc).
    EXPECT_EQ(image, std::string("\x00\x40\x00\x00"
                                 "\x87\xc2\x20\x00"
                                 "\x00\x00\x00\x05"
                                 "\x02\x02\x21\x80"
                                 "\x04\xff\xff\xfc", 20));

    run("korvodis", {path("a.bin"), "-"});
    EXPECT_EQ(status, 0) << err;
    std::istringstream listing(out);
    std::string line;
    const char *addresses[] = {"  0x00000000:  ", "  0x00000004:  ",
                               "  0x0000000c:  ", "  0x00000010:  "};
    for (const char *a : addresses)
    {
      ASSERT_TRUE(std::getline(listing, line)) << out;
      EXPECT_EQ(line.rfind(a, 0), 0u) << line;
    }
    // Four bundles give exactly four lines; the long immediate gets none of its own.
    EXPECT_FALSE(std::getline(listing, line)) << out;
    EXPECT_NE(out.find(" || bubble;"), std::string::npos) << out;
    EXPECT_NE(out.find("br "), std::string::npos) << out;
  }
}
