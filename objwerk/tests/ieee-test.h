// Record fields of the IEEE-695 tests, built with the writer's encoders.
#ifndef OBJWERK_TESTS_IEEE_TEST_H
#define OBJWERK_TESTS_IEEE_TEST_H

#include "ieee.h"

#include <gtest/gtest.h>

#include <string>

namespace ieee_test
{
  inline std::string num(bfd_vma v)
  {
    std::string s;
    ieee_write_number(s, v);
    return s;
  }
  inline std::string id(const std::string &name)
  {
    std::string s;
    EXPECT_TRUE(ieee_write_id(s, name));
    return s;
  }
  const std::string BB = "\xf8", BE = "\xf9", NN = "\xf0", ATN = "\xf1\xce",
                    ASN = "\xe2\xce", TY = "\xf2";
}

#endif
