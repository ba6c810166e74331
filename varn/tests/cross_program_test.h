// A scratch directory for programs of other machines: compiled by the
// project's clang, linked by varn and run under the emulator.

#ifndef VARN_TESTS_CROSS_PROGRAM_TEST_H
#define VARN_TESTS_CROSS_PROGRAM_TEST_H

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cross-kit.h"
#include "host_elf.h"
#include "korvo-run.h"
#include "program_fixture.h"
#include "protected_imports.h"
#include "weak_imports.h"

namespace varn_test
{

// Whether the project's clang is built.
inline bool
have_clang()
{
  return !korvo::testing::read_file(korvo::testing::cross::clang()).empty();
}

class Cross_program_test : public Varn_program_test
{
 protected:
  using Result = korvo::testing::run_result_t;
  using Target = korvo::testing::cross::Target;

  explicit Cross_program_test(const char* dir_prefix)
    : Varn_program_test(dir_prefix)
  { }

  // Compiles or assembles (NAME ending in .s) SOURCE for T into NAME.o.
  std::string
  cc(const Target& t, const std::string& name, const std::string& source,
     bool cxx = false, const std::vector<std::string>& flags = {})
  {
    const std::string src = this->dir_.write(name, source);
    const std::string obj = name + ".o";
    Result r = korvo::testing::cross::compile(t, src, this->path(obj), cxx,
					      flags);
    EXPECT_EQ(0, r.status) << name << ": " << r.err;
    return obj;
  }

  // Links, expecting success without diagnostics.
  void
  link(const std::vector<std::string>& args)
  {
    Result r = this->run(args);
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
  }

  // Gives symbol 0 of the ELF-class-SIZE object OBJ the IFUNC type.
  void
  type_null_symbol_ifunc(const std::string& obj, int size)
  {
    Host_image in(this->path(obj));
    std::string bytes = korvo::testing::read_file(this->path(obj));
    bytes[in.sections[".symtab"].offset + (size == 64 ? 4 : 12)] = 10;
    this->dir_.write(obj, bytes);
  }

  // Links OBJ static and expects none of the sections ABSENT and a zero
  // first word (SIZE bits) of .data.
  void
  expect_plain_static_link(const std::string& obj, int size,
			   const std::vector<std::string>& absent)
  {
    const std::string out = obj.substr(0, obj.size() - 2);
    this->link({"-static", "-o", out, obj});
    Host_image img(this->path(out));
    for (const std::string& name : absent)
      EXPECT_EQ(0u, img.sections.count(name)) << name;
    EXPECT_EQ(0u, img.get(img.sections[".data"].offset, size / 8));
  }

  // Runs program NAME of the scratch directory under T's emulator.
  Result
  exec(const Target& t, const std::string& name)
  {
    return korvo::testing::cross::run(t, this->path(name),
				      this->dir_.path());
  }

  // The word at address ADDR of IMG.
  static uint32_t
  word_at(const Host_image& img, uint64_t addr)
  { return img.get_in(img.bytes_at(addr, 4), 0, 4); }

  // The RELA records of section NAME.
  static std::vector<Host_rela>
  relocs(const Host_image& img, const std::string& name)
  { return host_relas(img, name); }

  // The value of dynamic tag TAG of IMG, or all ones.
  static uint64_t
  dynamic_tag(const Host_image& img, uint64_t tag)
  {
    auto p = img.sections.find(".dynamic");
    if (p == img.sections.end())
      return ~0ull;
    const int w = img.is64 ? 8 : 4;
    for (uint64_t o = 0; o + 2 * w <= p->second.size; o += 2 * w)
      if (img.get(p->second.offset + o, w) == tag)
	return img.get(p->second.offset + o + w, w);
    return ~0ull;
  }

  // A way to build and link the program of weak_imports.h.
  struct Weak_import_mode
  {
    const char* name;
    korvo::testing::cross::Link kind;
    std::vector<std::string> flags;
  };

  // Links the program of weak_imports.h for T in each of MODES and in
  // each of its cases, and runs it (the caller checks NEED_RUN).
  void
  expect_weak_import_runs(const Target& t,
			  const std::vector<Weak_import_mode>& modes)
  {
    const std::string lib = this->cc(t, "sh.c", weak_import_library_c,
				     false, {"-fPIC"});
    this->link({"-shared", "-soname", "libsh.so", "-o", "libsh.so", lib});
    for (const Weak_import_mode& m : modes)
      {
	const std::string n = m.name;
	const std::string obj = this->cc(t, "weak-" + n + ".c",
					 weak_import_user_c, false, m.flags);
	const std::string strong = this->cc(t, "strong-" + n + ".c",
					    weak_import_strong_c, false,
					    m.flags);
	for (const Weak_import_case& c : weak_import_cases())
	  {
	    SCOPED_TRACE(std::string(t.name) + " " + n + " " + c.name);
	    std::vector<std::string> objs = {obj};
	    const std::vector<std::string> libs = weak_import_args(c, strong);
	    objs.insert(objs.end(), libs.begin(), libs.end());
	    objs.insert(objs.end(), {"-rpath", this->dir_.path()});
	    this->link(korvo::testing::cross::link_args(t, m.kind, "w", objs));
	    Result r = this->exec(t, "w");
	    EXPECT_EQ(c.status, r.status) << r.err;
	    EXPECT_EQ(c.out, r.out);
	    expect_weak_import_output(Host_image(this->path("w")), c);
	  }
      }
  }

  // A program that takes its own IFUNC's address, linked as KIND with
  // FLAGS, with libf.so or else exported by -E.
  struct Ifunc_export_program
  {
    const char* name;
    korvo::testing::cross::Link kind;
    std::vector<std::string> flags;
    bool with_lib;
  };

  // Builds libf.so of LIB_SOURCE for T with LIB_FLAGS, links each of
  // PROGRAMS of SOURCE and expects it to see the IFUNC at one address.
  void
  expect_exported_ifunc_runs(const Target& t, const char* lib_source,
			     const std::vector<std::string>& lib_flags,
			     const char* source,
			     const std::vector<Ifunc_export_program>& programs)
  {
    namespace cross = korvo::testing::cross;
    const std::string lib = this->cc(t, "flib.c", lib_source, false,
				     lib_flags);
    this->link(cross::link_args(t, cross::Link::shared, "libf.so", {lib}));
    for (const Ifunc_export_program& p : programs)
      {
	SCOPED_TRACE(p.name);
	const std::string o = this->cc(t, std::string(p.name) + ".c", source,
				       false, p.flags);
	std::vector<std::string> objs = {o};
	if (p.with_lib)
	  objs.insert(objs.end(), {"libf.so", "-rpath", this->dir_.path()});
	std::vector<std::string> args
	  = cross::link_args(t, p.kind, p.name, objs);
	if (!p.with_lib)
	  args.insert(args.begin(), "-E");
	this->link(args);
	Result r = this->exec(t, p.name);
	EXPECT_EQ(0, r.status) << r.err;
	EXPECT_EQ("1 1 126 44\n", r.out) << p.with_lib;
      }
  }

  // Runs the programs of protected_imports.h for T; LE_RELOC names T's
  // first relocation of a local-exec access, COPIES_DATA tells whether
  // T's position-dependent code needs copies of a library's data.
  void
  expect_protected_import_runs(const Target& t, const std::string& le_reloc,
			       bool copies_data = true)
  {
    namespace cross = korvo::testing::cross;
    SCOPED_TRACE(t.name);
    Protected_import_hooks h;
    h.compile = [this, &t](const std::string& name, const std::string& source,
			   const std::vector<std::string>& flags)
    { return this->cc(t, name, source, false, flags); };
    h.link_shared = [this, &t](const std::string& out,
			       const std::vector<std::string>& objs)
    { return this->run(cross::link_args(t, cross::Link::shared, out, objs)); };
    h.link_program = [this, &t](const std::string& out,
				std::vector<std::string> objs, bool pie)
    {
      objs.insert(objs.end(), {"libp.so", "-rpath", this->dir_.path()});
      return this->run(cross::link_args(
	  t, pie ? cross::Link::pie : cross::Link::dynamic, out, objs));
    };
    h.exec = [this, &t](const std::string& out)
    { return this->exec(t, out); };
    h.read = [this](const std::string& name)
    { return korvo::testing::read_file(this->path(name)); };
    expect_protected_imports(h, le_reloc, copies_data);
  }

  // Expects the link to fail with MESSAGE once and no output of its own:
  // an old output stays as it was.
  void
  expect_error(const std::vector<std::string>& args,
	       const std::string& message, const std::string& output)
  {
    const std::string before = korvo::testing::read_file(this->path(output));
    Result r = this->run(args);
    EXPECT_EQ(1, r.status);
    const size_t at = r.err.find(message);
    EXPECT_NE(std::string::npos, at) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find(message, at + 1)) << r.err;
    EXPECT_EQ(before, korvo::testing::read_file(this->path(output)));
  }
};

// A C program that allocates, copies and prints through the C library,
// with data that needs relocating; it exits with 3.
inline const char* const hello_c =
  "#include <stdio.h>\n"
  "#include <stdlib.h>\n"
  "#include <string.h>\n"
  "static int table[] = { 10, 20, 30 };\n"
  "int *second = &table[1];\n"
  "const char *names[] = { \"zero\", \"one\" };\n"
  "int main(int argc, char **argv)\n"
  "{\n"
  "  char *p = malloc(32);\n"
  "  strcpy(p, names[argc]);\n"
  "  printf(\"%s %d %s\\n\", p, *second + argc, argv[0] ? \"ok\" : \"no\");\n"
  "  free(p);\n"
  "  return 3;\n"
  "}\n";

// A C++ program whose exception, thrown through two frames, is caught;
// it prints "caught deep 3" when run without arguments.
inline const char* const throw_cc =
  "#include <cstdio>\n#include <stdexcept>\n#include <string>\n"
  "__attribute__((noinline)) void thrower(int n)\n"
  "{ if (n > 2) throw std::runtime_error(\"deep \" +\n"
  "                                     std::to_string(n)); }\n"
  "__attribute__((noinline)) int middle(int n)\n"
  "{ std::string keep(\"x\"); thrower(n); return n; }\n"
  "int main(int argc, char**)\n"
  "{\n"
  "  try { middle(argc + 2); }\n"
  "  catch (const std::exception& e) { std::printf(\"caught %s\\n\",\n"
  "                                               e.what()); }\n"
  "  return 0;\n"
  "}\n";

} // End namespace varn_test.

// Skips a test when T's emulator or libraries are missing.
#define NEED_RUN(t)							\
  do									\
    {									\
      const std::string lacking_ = korvo::testing::cross::missing(t);	\
      if (!lacking_.empty())						\
	GTEST_SKIP() << lacking_;					\
    }									\
  while (0)

// Skips a test when the project's clang is not built.
#define NEED_CLANG()							\
  do									\
    {									\
      if (!varn_test::have_clang())					\
	GTEST_SKIP() << "clang is not built";				\
    }									\
  while (0)

#endif // !defined(VARN_TESTS_CROSS_PROGRAM_TEST_H)
