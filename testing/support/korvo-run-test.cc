// The run helper itself: large streams in both directions, environment,
// working directory, exit statuses, time limit and scratch-directory removal.
#include "korvo-run.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace korvo::testing;

TEST(RunProgram, StreamsStatusEnvironmentAndDirectory)
{
  // More than a pipe holds, so that feeding and draining must interleave.
  std::string big(1 << 20, 'x');
  for (size_t i = 0; i < big.size(); i += 97)
    big[i] = char('a' + i % 26);
  run_result_t r = run_program("/bin/cat", {}, big);
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(big, r.out);
  EXPECT_EQ("", r.err);

  TempDir dir("korvo-run-test");
  run_options_t o;
  o.cwd = dir.path();
  o.env = {"KORVO_RUN_TEST=a b", "HOME"};
  o.argv0 = "named";
  r = run_program("/bin/sh",
                  {"-c", "echo \"$0|$KORVO_RUN_TEST|${HOME-unset}\"; pwd; "
                         "echo err >&2; exit 3"},
                  "", o);
  EXPECT_EQ(3, r.status);
  EXPECT_EQ("named|a b|unset\n" + dir.path() + "\n", r.out);
  EXPECT_EQ("err\n", r.err);

  EXPECT_EQ(127, run_program(dir.file("missing"), {}).status);
  EXPECT_EQ(-1, run_program("/bin/sh", {"-c", "kill -SEGV $$"}).status);

  // Standard output to a full device, standard error closed.
  o = run_options_t();
  o.stdout_to = "/dev/full";
  o.stderr_to = "-";
  r = run_program("/bin/sh",
                  {"-c", "echo x || exit 4; exit 5"}, "", o);
  EXPECT_EQ(4, r.status);
  EXPECT_EQ("", r.out);
  o.stdout_to = "";
  r = run_program("/bin/sh", {"-c", "echo err >&2 && exit 6; exit 7"}, "", o);
  EXPECT_EQ(7, r.status);

  o = run_options_t();
  o.timeout = 1;
  EXPECT_EQ(-2, run_program("/bin/sleep", {"30"}, "", o).status);

  // A signal once a condition holds; the death by it is reported.
  o = run_options_t();
  o.cwd = dir.path();
  o.send_signal = SIGTERM;
  o.signal_when = [&] { return list_directory(dir.path()).size() == 1; };
  r = run_program("/bin/sh", {"-c", "touch marker; exec sleep 30"}, "", o);
  EXPECT_TRUE(r.signal_sent);
  EXPECT_EQ(-1, r.status);
  EXPECT_EQ(SIGTERM, r.signal);
  EXPECT_EQ(std::vector<std::string>{"marker"}, list_directory(dir.path()));
  o.signal_when = [] { return false; };
  r = run_program("/bin/sh", {"-c", "exit 3"}, "", o);
  EXPECT_FALSE(r.signal_sent);
  EXPECT_EQ(3, r.status);
  EXPECT_EQ(0, r.signal);
}

TEST(TempDir, RemovesItsWholeTree)
{
  std::string path;
  {
    TempDir dir("korvo-run-test");
    path = dir.path();
    ASSERT_EQ(0, mkdir(dir.file("sub").c_str(), 0700));
    dir.write("sub/file", "data");
    EXPECT_EQ("data", read_file(dir.file("sub/file")));
    ASSERT_EQ(0, chmod(dir.file("sub").c_str(), 0));
  }
  EXPECT_NE(0, access(path.c_str(), F_OK));
}
