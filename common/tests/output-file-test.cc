// Output files replaced whole.
#include "output-file.h"

#include "korvo-run.h"

#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using korvo::testing::read_file;
using korvo::testing::TempDir;
using korvo::testing::write_file;
using korvo_common::Replacement_file;

namespace
{
  std::set<std::string> entries(const std::string &dir)
  {
    std::set<std::string> names;
    DIR *d = opendir(dir.c_str());
    while (dirent *e = d ? readdir(d) : nullptr)
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
        names.insert(e->d_name);
    if (d)
      closedir(d);
    return names;
  }

  void put(const std::string &path, const std::string &text)
  {
    std::ofstream(path, std::ios::binary) << text;
  }

  mode_t mode_of(const std::string &path)
  {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
}

// The old file stays whole until the new one is committed; a discarded
// or abandoned new file leaves nothing behind.
TEST(ReplacementFile, OldFileStaysUntilCommit)
{
  TempDir d;
  const std::string out = d.file("out");
  write_file(out, "old");
  chmod(out.c_str(), 0640);
  {
    Replacement_file r;
    ASSERT_TRUE(r.open(out));
    EXPECT_FALSE(r.in_place());
    EXPECT_NE(out, r.path());
    put(r.path(), "half");
    EXPECT_EQ("old", read_file(out));
    r.discard();
  }
  EXPECT_EQ("old", read_file(out));
  EXPECT_EQ(std::set<std::string>{"out"}, entries(d.path()));
  {
    Replacement_file r;
    ASSERT_TRUE(r.open(out));
    put(r.path(), "forgotten");
  }
  EXPECT_EQ("old", read_file(out));
  EXPECT_EQ(std::set<std::string>{"out"}, entries(d.path()));

  Replacement_file r;
  ASSERT_TRUE(r.open(out));
  put(r.path(), "new");
  ASSERT_TRUE(r.commit());
  EXPECT_EQ("new", read_file(out));
  EXPECT_EQ(0640u, mode_of(out));
  EXPECT_EQ(std::set<std::string>{"out"}, entries(d.path()));

  // A new name gets the mode less the mask.
  const mode_t old_mask = umask(022);
  Replacement_file n;
  ASSERT_TRUE(n.open(d.file("fresh"), 0777));
  put(n.path(), "x");
  ASSERT_TRUE(n.commit());
  umask(old_mask);
  EXPECT_EQ(0755u, mode_of(d.file("fresh")));
}

// Devices are written in place; a symbolic link keeps pointing at its
// target, which is replaced.
TEST(ReplacementFile, DevicesAndLinks)
{
  Replacement_file dev;
  ASSERT_TRUE(dev.open("/dev/null"));
  EXPECT_TRUE(dev.in_place());
  EXPECT_EQ("/dev/null", dev.path());
  EXPECT_TRUE(dev.commit());

  TempDir d;
  mkdir(d.file("sub").c_str(), 0755);
  write_file(d.file("sub/target"), "old");
  ASSERT_EQ(0, symlink("sub/target", d.file("link").c_str()));
  Replacement_file r;
  ASSERT_TRUE(r.open(d.file("link")));
  EXPECT_EQ(0u, r.path().find(d.path() + "/sub/"));
  put(r.path(), "new");
  ASSERT_TRUE(r.commit());
  struct stat st;
  ASSERT_EQ(0, lstat(d.file("link").c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ("new", read_file(d.file("sub/target")));

  Replacement_file missing;
  errno = 0;
  EXPECT_FALSE(missing.open(d.file("no/such/dir/out")));
  EXPECT_EQ(ENOENT, errno);
}

// A process that ends without committing, by exit or by a fatal path
// calling discard_unfinished_files, leaves no new file.
TEST(ReplacementFile, UnfinishedFilesGoAtExit)
{
  TempDir d;
  write_file(d.file("out"), "old");
  for (bool explicit_discard : {false, true})
  {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
      static Replacement_file r;
      if (!r.open(d.file("out")))
        _exit(2);
      put(r.path(), "half");
      if (explicit_discard)
      {
        korvo_common::discard_unfinished_files();
        _exit(entries(d.path()).size() == 1 ? 0 : 3);
      }
      exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(std::set<std::string>{"out"}, entries(d.path()));
    EXPECT_EQ("old", read_file(d.file("out")));
  }
}

// SIGINT, SIGTERM and SIGHUP remove the unfinished files and directories
// (with what they hold) and the process dies by the signal; a signal the
// parent set to be ignored stays ignored.
TEST(ReplacementFile, SignalsRemoveUnfinishedFiles)
{
  TempDir d;
  write_file(d.file("out"), "old");
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, 0})
  {
    SCOPED_TRACE(sig);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
      if (sig == 0)
        signal(SIGHUP, SIG_IGN);
      static Replacement_file r;
      std::string tree;
      if (!r.open(d.file("out")) ||
          !korvo_common::create_unfinished_directory(d.file("stXXXXXX"),
                                                     &tree) ||
          mkdir((tree + "/inner").c_str(), 0755) != 0)
        _exit(2);
      put(r.path(), "half");
      put(tree + "/member.o", "x");
      put(tree + "/inner/member.o", "y");
      raise(sig == 0 ? SIGHUP : sig);
      // Only the ignored signal gets here; the files go at exit.
      exit(entries(d.path()).size() == 3 ? 0 : 3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (sig == 0)
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    else
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_EQ(std::set<std::string>{"out"}, entries(d.path()));
    EXPECT_EQ("old", read_file(d.file("out")));
  }
}

// More unfinished files and directories than the signal-safe table
// holds: exit still removes every one, a directory with what it holds.
TEST(ReplacementFile, ExitRemovesUnfinishedFilesPastTheTable)
{
  TempDir d;
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0)
  {
    for (int i = 0; i < 80; i++)
    {
      std::string tree, file;
      if (!korvo_common::create_unfinished_directory(d.file("stXXXXXX"),
                                                     &tree))
        _exit(2);
      put(tree + "/member.o", "x");
      const int fd =
          korvo_common::create_unfinished_file(d.file("fXXXXXX"), 0644, &file);
      if (fd < 0)
        _exit(2);
      ::close(fd);
    }
    exit(entries(d.path()).size() == 160 ? 0 : 3);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(std::set<std::string>{}, entries(d.path()));
}
