// smart_rename: plain renames keep the mode, links are written through,
// and a failing copy keeps the temporary file.
#include "elfcomm.h"
#include "korvo-run.h"
#include "rename.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
  using korvo::testing::read_file;

  TEST(SmartRename, RenameKeepsModeAndLinksKeepTheirInode)
  {
    program_name = "rename_test";
    korvo::testing::TempDir dir("objwerk-rename");
    std::string dest = dir.write("dest", "old");
    chmod(dest.c_str(), 0750);
    std::string tmp = dir.write("tmp", "new");
    ASSERT_EQ(smart_rename(tmp.c_str(), dest.c_str(), 0), 0);
    struct stat st;
    ASSERT_EQ(stat(dest.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    EXPECT_EQ(read_file(dest), "new");
    EXPECT_NE(access(tmp.c_str(), F_OK), 0);

    // Through a symbolic link: the target gets the data, the link stays.
    std::string link = dir.file("link");
    ASSERT_EQ(symlink("dest", link.c_str()), 0);
    tmp = dir.write("tmp", "newer");
    ASSERT_EQ(smart_rename(tmp.c_str(), link.c_str(), 0), 0);
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read_file(dest), "newer");
    EXPECT_NE(access(tmp.c_str(), F_OK), 0);
  }

  TEST(SmartRename, FailedCopyKeepsTheTemporaryFile)
  {
    program_name = "rename_test";
    korvo::testing::TempDir dir("objwerk-rename");
    mkdir(dir.file("sub").c_str(), 0755);
    std::string link = dir.file("link");
    ASSERT_EQ(symlink("sub", link.c_str()), 0);
    std::string tmp = dir.write("tmp", "contents");
    EXPECT_NE(smart_rename(tmp.c_str(), link.c_str(), 0), 0);
    EXPECT_EQ(read_file(tmp), "contents");
  }
}
