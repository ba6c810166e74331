// Fixture of the debug-writer tests: objects made and opened in a
// temporary directory, closed at the end of each test.
#ifndef OBJWERK_TESTS_OBJECT_TEST_H
#define OBJWERK_TESTS_OBJECT_TEST_H

#include "korvo-run.h"
#include "stabs-listing.h"

#include <bfd.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace debug_test
{
  class ObjectTest : public ::testing::Test
  {
  protected:
    explicit ObjectTest(const char *prefix) : dir(prefix) {}

    korvo::testing::TempDir dir;
    std::vector<bfd *> open_bfds;

    void SetUp() override { bfd_init(); }
    void TearDown() override
    {
      for (bfd *b : open_bfds)
        bfd_close(b);
    }

    /// Opens an object, closed with the test.
    bfd *open(const std::string &path)
    {
      bfd *abfd = bfd_openr(path.c_str(), NULL);
      EXPECT_NE(abfd, nullptr) << path;
      EXPECT_TRUE(bfd_check_format(abfd, bfd_object)) << path;
      open_bfds.push_back(abfd);
      return abfd;
    }
  };
}

#endif
