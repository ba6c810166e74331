// A C++ main program whose call of middle(int), defined elsewhere,
// throws: it prints "caught " and the exception's text.

#ifndef VARN_TARGETS_TESTS_ARM_UNWIND_SOURCES_H
#define VARN_TARGETS_TESTS_ARM_UNWIND_SOURCES_H

namespace varn_test
{

inline const char* const catching_main_cc =
  "#include <cstdio>\n"
  "#include <stdexcept>\n"
  "int middle(int);\n"
  "int main() {\n"
  "  try { middle(3); } catch (const std::exception& e) {\n"
  "    std::printf(\"caught %s\\n\", e.what()); return 0; }\n"
  "  return 1;\n"
  "}\n";

} // End namespace varn_test.

#endif // !defined(VARN_TARGETS_TESTS_ARM_UNWIND_SOURCES_H)
