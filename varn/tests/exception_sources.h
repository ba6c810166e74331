// A C++ program that throws its own exception type from one function and
// catches it in main, whole and split into two objects.  Built -O0 and
// position-dependent, its objects refer to the personality routine
// directly and repeat CIEs and inline members of the other objects.

#ifndef VARN_TESTS_EXCEPTION_SOURCES_H
#define VARN_TESTS_EXCEPTION_SOURCES_H

namespace varn_test
{

#define VARN_TEST_MYERR \
  "#include <cstdio>\n#include <stdexcept>\n" \
  "struct MyErr : std::runtime_error\n" \
  "{ MyErr() : std::runtime_error(\"mine\") { } };\n"

#define VARN_TEST_MYERR_MAIN \
  "int main()\n" \
  "{\n" \
  "  try { thr(); }\n" \
  "  catch (const MyErr& e) { std::printf(\"caught %s\\n\", e.what());" \
  " return 0; }\n" \
  "  return 1;\n" \
  "}\n"

inline const char* const myerr_whole =
  VARN_TEST_MYERR "void thr() { throw MyErr(); }\n" VARN_TEST_MYERR_MAIN;
inline const char* const myerr_thrower =
  VARN_TEST_MYERR "void thr() { throw MyErr(); }\n";
inline const char* const myerr_catcher =
  VARN_TEST_MYERR "void thr();\n" VARN_TEST_MYERR_MAIN;

#undef VARN_TEST_MYERR
#undef VARN_TEST_MYERR_MAIN

// What the program prints.
inline const char* const myerr_caught = "caught mine\n";

} // End namespace varn_test.

#endif // !defined(VARN_TESTS_EXCEPTION_SOURCES_H)
