// Sample sources of the debug-information tests, and the comparison of
// listings across a round trip through written stabs.
#ifndef OBJWERK_TESTS_STABS_LISTING_H
#define OBJWERK_TESTS_STABS_LISTING_H

#include <regex>
#include <string>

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

namespace stabs_listing
{
  /// C and C++ sources whose stabs round-trip through the writer.
  inline const char c_source[] =
    "struct node { int value; struct node *next; };\n"
    "typedef struct node node_t;\n"
    "enum color { RED, GREEN = 5 };\n"
    "enum color paint = GREEN;\n"
    "static int counter;\n"
    "char buffer[16];\n"
    "node_t *list;\n"
    "unsigned char small;\n"
    "long long big;\n"
    "double ratio;\n"
    DEBUG_TEST_SUM_FUNCTION;

  inline const char cxx_source[] =
    DEBUG_TEST_CLASSES
    "int use(Base &r) { Derived d; return r.get() + d.get(); }\n";

  /// The round trips tested: each source compiled for 64 and 32 bits.
  struct round_trip_case
  {
    const char *name;
    const char *source;
    const char *flag;
    bool cxx;
  };
  inline const round_trip_case round_trip_cases[] = {
    {"c64", c_source, "-m64", false},
    {"c32", c_source, "-m32", false},
    {"x64", cxx_source, "-m64", true},
    {"x32", cxx_source, "-m32", true}};

  /// A listing without what a round trip through an object's unrelocated
  /// stabs cannot keep: every function of such an object starts at 0 and
  /// the writer writes no function-end entry, so function ends and with
  /// them the placement of line records differ. Line records are counted
  /// instead.
  inline std::string comparable(const std::string &listing, size_t *lines)
  {
    std::string out;
    *lines = 0;
    size_t pos = 0;
    while (pos < listing.size())
    {
      size_t nl = listing.find('\n', pos);
      std::string line = listing.substr(pos, nl - pos);
      pos = nl + 1;
      if (line.find("/* file ") != std::string::npos)
      {
        ++*lines;
        continue;
      }
      if (line.compare(0, 5, "} /* ") == 0)
        continue;
      out += line + "\n";
    }
    // A typedef naming a tagged class shares the class's number, so uses
    // through the typedef read back as the class tag: class names are
    // compared without their tag decoration.
    out = std::regex_replace(out, std::regex("(\\w+) /\\* id [0-9]+ \\*/"),
                             "$1");
    out = std::regex_replace(out, std::regex("class (\\w+)( [^{]|[^ \\w])"),
                             "$1$2");
    return out;
  }

  /// The listing of a model read back, without the unit line the writer
  /// adds (the output's name, with the source as its first source file).
  inline std::string without_output_unit(const std::string &listing)
  {
    size_t nl = listing.find('\n');
    std::string rest = listing.substr(nl + 1);
    if (!rest.empty() && rest[0] == ' ')
      rest.erase(0, 1);
    return rest;
  }
}

#endif
