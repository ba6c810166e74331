// Fixture of the debug-writer tests: objects made and opened in a
// temporary directory, closed at the end of each test.
#ifndef OBJWERK_TESTS_OBJECT_TEST_H
#define OBJWERK_TESTS_OBJECT_TEST_H

#include "korvo-run.h"

#include <bfd.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

/// A function of the sample C sources: a loop with a nested block over a
/// linked list (`node_t` with `value` and `next`, and `counter`).
#define DEBUG_TEST_SUM_FUNCTION                                              \
  "int sum(node_t *n, int limit)\n"                                          \
  "{\n"                                                                      \
  "  int total = 0;\n"                                                       \
  "  for (; n; n = n->next)\n"                                               \
  "    {\n"                                                                  \
  "      int v = n->value;\n"                                                \
  "      total += v;\n"                                                      \
  "    }\n"                                                                  \
  "  return total + limit + counter;\n"                                      \
  "}\n"

/// Classes of the sample C++ sources: a base with virtual methods and its
/// own virtual-table pointer, and a derived class with a static member.
#define DEBUG_TEST_CLASSES                                                   \
  "struct Base { virtual ~Base() {} virtual int get() const { return 1; }"   \
  " int b; };\n"                                                             \
  "struct Derived : Base { int get() const { return d; }"                    \
  " static int count; int d; };\n"                                           \
  "int Derived::count;\n"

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
