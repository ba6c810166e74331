// Helpers of the debug-information tests.
#ifndef OBJWERK_TESTS_DEBUG_TEST_H
#define OBJWERK_TESTS_DEBUG_TEST_H

#include "debug.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace debug_test
{
  /// The C-like listing (or the tags file) of a model.
  inline std::string print(void *dhandle, bool tags = false)
  {
    char *buf = NULL;
    size_t size = 0;
    FILE *f = open_memstream(&buf, &size);
    EXPECT_TRUE(print_debugging_info(f, dhandle, NULL, NULL, NULL, tags));
    fclose(f);
    std::string out(buf, size);
    free(buf);
    return out;
  }
}

#endif
