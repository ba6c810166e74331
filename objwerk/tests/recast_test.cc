// End-to-end tests of recast and strip; structure is checked through
// libelf.
#include "ar-view.h"
#include "archive-writer.h"
#include "elf-builder.h"
#include "korvo-test-elf.h"
#include "objwerk-test.h"
#include "stabs-listing.h"

#include <algorithm>
#include <dlfcn.h>
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <map>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <utime.h>

using namespace objwerk_test;

namespace
{
  // What the tests compare of one section: fields of its header and its bytes. The two can
  // disagree on length, since a section without file contents keeps its header size in `size`
  // while `data` stays empty.
  struct elf_section
  {
    unsigned type = 0;
    uint64_t addr = 0, size = 0;
    std::string data;
  };

  // Relocation: target section, offset, type, symbol name, addend.
  typedef std::tuple<std::string, uint64_t, unsigned, std::string, int64_t>
    elf_reloc;

  // The parts of an ELF file that have to survive a copy, held by name and not by index. A copy
  // may renumber its sections and symbols, so views of the input and the output can be compared
  // directly.
  struct elf_view
  {
    // Stays false when the file can't be opened or has no readable ELF header. The other fields
    // are then empty, and an empty view also satisfies a check that something is absent; this flag
    // tells the two cases apart.
    bool ok = false;
    unsigned machine = 0;
    // Keyed by name, so of two sections with one name the later one is kept. Looking up a missing
    // name with `[]` inserts an entry of type 0 and size 0, which then fails a comparison with a
    // real type; `count` tests for presence without inserting.
    std::map<std::string, elf_section> sections;
    // In file order, by relocation section and then by entry, so comparing two of these vectors
    // checks the order as well as the contents.
    std::vector<elf_reloc> relocs;
    // Names from the SHT_SYMTAB table in table order, without the null symbol at index 0. Nameless
    // symbols appear as empty strings, and the dynamic symbol table is not included.
    std::vector<std::string> symbols;
    std::vector<std::string> group_signatures;
  };

  // Collects the view in two walks over the sections: the first records headers, bytes, group
  // signatures and symbols, the second resolves relocations to names. Everything is copied into
  // strings, so the view outlives the libelf handle.
  elf_view read_elf(const std::string &path)
  {
    elf_view v;
    // libelf requires this call before `elf_begin`, which fails without it.
    elf_version(EV_CURRENT);
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
      return v;
    Elf *e = elf_begin(fd, ELF_C_READ, nullptr);
    size_t shstrndx;
    GElf_Ehdr eh;
    // `elf_begin` also gives a handle for a file that is not ELF, so it is the successful read of
    // the ELF header that decides whether the view counts as valid.
    if (e && gelf_getehdr(e, &eh) && elf_getshdrstrndx(e, &shstrndx) == 0)
    {
      v.ok = true;
      v.machine = eh.e_machine;
      // Gives the name of a section by index, for relocation targets and section symbols. An index
      // without a section behind it, such as the reserved value of an absolute symbol, gives an
      // empty string.
      auto name_of = [&](size_t index) {
        GElf_Shdr sh;
        Elf_Scn *s = elf_getscn(e, index);
        return s && gelf_getshdr(s, &sh)
                 ? std::string(elf_strptr(e, shstrndx, sh.sh_name))
                 : std::string();
      };
      // Starting from a null section yields section 1, so the reserved section 0 never enters the
      // map.
      for (Elf_Scn *s = elf_nextscn(e, nullptr); s; s = elf_nextscn(e, s))
      {
        GElf_Shdr sh;
        gelf_getshdr(s, &sh);
        std::string name = elf_strptr(e, shstrndx, sh.sh_name);
        // The entry goes in before its bytes are read, so a SHT_NOBITS section still reports its
        // size and type, with empty data.
        v.sections[name] = {sh.sh_type, sh.sh_addr, sh.sh_size, ""};
        // Raw data is the file's own bytes, without conversion to the host's byte order. Sections
        // of big-endian objects therefore compare byte for byte too.
        if (Elf_Data *d = sh.sh_type == SHT_NOBITS ? nullptr
                                                   : elf_rawdata(s, nullptr))
          v.sections[name].data.assign((const char *)d->d_buf, d->d_size);
        if (sh.sh_type == SHT_GROUP)
        {
          // For a group section, `sh_link` is the index of the symbol table and `sh_info` the
          // index of the signature symbol in it. A copy that renumbers symbols has to update
          // `sh_info`; resolving it to a name here makes a stale index show up as a different
          // signature.
          Elf_Scn *symscn = elf_getscn(e, sh.sh_link);
          GElf_Shdr symsh;
          GElf_Sym sym;
          if (symscn && gelf_getshdr(symscn, &symsh)
              && gelf_getsym(elf_getdata(symscn, nullptr), sh.sh_info, &sym))
            v.group_signatures.push_back(
              elf_strptr(e, symsh.sh_link, sym.st_name));
        }
        if (sh.sh_type == SHT_SYMTAB)
        {
          Elf_Data *d = elf_getdata(s, nullptr);
          // Index 0 is the reserved null symbol, so a table of 5 entries gives 4 names.
          for (size_t i = 1; i < sh.sh_size / sh.sh_entsize; ++i)
          {
            GElf_Sym sym;
            gelf_getsym(d, i, &sym);
            v.symbols.push_back(elf_strptr(e, sh.sh_link, sym.st_name));
          }
        }
      }
      for (Elf_Scn *s = elf_nextscn(e, nullptr); s; s = elf_nextscn(e, s))
      {
        GElf_Shdr sh;
        gelf_getshdr(s, &sh);
        // Both kinds are read into the same tuples. Which kind a section has is still visible in
        // its recorded type.
        if (sh.sh_type != SHT_REL && sh.sh_type != SHT_RELA)
          continue;
        // For a relocation section, `sh_link` gives the symbol table its entries index and
        // `sh_info` the section they apply to.
        Elf_Scn *symscn = elf_getscn(e, sh.sh_link);
        GElf_Shdr symsh;
        gelf_getshdr(symscn, &symsh);
        Elf_Data *syms = elf_getdata(symscn, nullptr);
        Elf_Data *d = elf_getdata(s, nullptr);
        for (size_t i = 0; i < sh.sh_size / sh.sh_entsize; ++i)
        {
          // Zeroed because a REL entry has no addend field: its addend lies in the bytes being
          // relocated and is reported here as 0. A test that cares about REL addends has to
          // compare the target section's data as well.
          GElf_Rela r{};
          if (sh.sh_type == SHT_RELA)
            gelf_getrela(d, i, &r);
          else
          {
            GElf_Rel rel;
            gelf_getrel(d, i, &rel);
            r.r_offset = rel.r_offset;
            r.r_info = rel.r_info;
          }
          GElf_Sym sym;
          gelf_getsym(syms, GELF_R_SYM(r.r_info), &sym);
          std::string symname = elf_strptr(e, symsh.sh_link, sym.st_name);
          // Section symbols usually have no name of their own. Using the section's name keeps a
          // relocation against, say, `.data` distinct from one against `.text`, which would
          // otherwise both show an empty symbol.
          if (symname.empty() && GELF_ST_TYPE(sym.st_info) == STT_SECTION)
            symname = name_of(sym.st_shndx);
          v.relocs.emplace_back(name_of(sh.sh_info), r.r_offset,
                                (unsigned)GELF_R_TYPE(r.r_info), symname,
                                r.r_addend);
        }
      }
    }
    // The handle is released before its descriptor is closed, since libelf may read from the
    // descriptor for as long as the handle lives.
    if (e)
      elf_end(e);
    close(fd);
    return v;
  }

  // Tests run the programs inside the scratch directory, so command lines use bare file names
  // while the checks go through `dir.file`. googletest builds a new fixture for each test, so no
  // files carry over from one test to the next.
  class Recast : public Utility
  {
  protected:
    // Copies a file into the scratch directory with plain `cp`, which follows a symbolic link
    // given as its source. A library reached through a versioned link thus becomes a regular file
    // that can be stripped in place.
    std::string copy_of(const std::string &from, const std::string &name)
    {
      std::string to = dir.file(name);
      run_result_t r = korvo::testing::run_program("/bin/cp", {from, to});
      EXPECT_EQ(r.status, 0) << r.err;
      return to;
    }

    std::string slurp(const std::string &path)
    {
      return korvo::testing::read_file(path);
    }
  };

  // Strips a freshly built program and a copy of a system one in a single run, then executes both.
  // The exit status 3 and the output come from the program's own code, so a file that no longer
  // loads can't be mistaken for a working one.
  TEST_F(Recast, StrippedProgramRunsAsBefore)
  {
    std::string src = dir.write("hello.c", "#include <stdio.h>\n"
                                           "int main(){puts(\"hello\");return 3;}\n");
    run_result_t r = korvo::testing::run_program(
      "/usr/bin/gcc", {"-g", src, "-o", dir.file("hello")});
    ASSERT_EQ(r.status, 0) << r.err;
    copy_of("/usr/bin/ls", "ls");

    // Without `-o` each named file is rewritten in place, which is why the checks below read the
    // same names again.
    r = run("strip", {"hello", "ls"});
    ASSERT_EQ(r.status, 0) << r.err;
    elf_view v = read_elf(dir.file("hello"));
    EXPECT_EQ(v.sections.count(".debug_info"), 0u);
    EXPECT_EQ(v.sections.count(".symtab"), 0u);
    r = korvo::testing::run_program(dir.file("hello"), {});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "hello\n");
    r = korvo::testing::run_program(dir.file("ls"), {"-d", "/"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "/\n");
  }

  // Shows that the dynamic symbols and relocations survive `--strip-unneeded` by loading the
  // result into the test process itself.
  TEST_F(Recast, LibzAfterStripUnneededStillLoads)
  {
    std::string lib = copy_of("/usr/lib/x86_64-linux-gnu/libz.so.1", "libz.so.1");
    run_result_t r = run("strip", {"--strip-unneeded", "libz.so.1"});
    ASSERT_EQ(r.status, 0) << r.err;
    // RTLD_NOW resolves the library's function references during the load, so a reference broken
    // by stripping fails here and not at some later call. The full path selects the stripped copy
    // and not the system's library.
    void *h = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    auto version = (const char *(*)())dlsym(h, "zlibVersion");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version()[0], '1');
    dlclose(h);
  }

  // Covers three kinds of symbol: `e` is undefined but named by a relocation, `f` is a defined
  // global, and `nobody` is a local without references. The first two must stay and the last must
  // go.
  TEST_F(Recast, StripUnneededKeepsWhatRelocationsName)
  {
    // The `used` attribute makes the compiler emit `nobody` although nothing calls it; otherwise
    // it might be missing before strip ever ran and the last check would prove nothing.
    compile("u", "extern int e;\n"
                 "__attribute__((used)) static int nobody(void){return 1;}\n"
                 "int f(void){return e;}\n");
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"strip", "--strip-unneeded", "u.o", "-o",
                                   "u2.o"},
          std::vector<std::string>{"recast", "--strip-unneeded", "u.o",
                                   "u2.o"}})
    {
      // The first element is the program and the rest its arguments. The two command lines differ
      // because strip takes its output through `-o` and recast as a second file name.
      run_result_t r = run(args[0], {args.begin() + 1, args.end()});
      ASSERT_EQ(r.status, 0) << args[0] << r.err;
      std::vector<std::string> syms = read_elf(dir.file("u2.o")).symbols;
      EXPECT_NE(std::find(syms.begin(), syms.end(), "e"), syms.end());
      EXPECT_NE(std::find(syms.begin(), syms.end(), "f"), syms.end());
      EXPECT_EQ(std::find(syms.begin(), syms.end(), "nobody"), syms.end());
    }

    // A symbol that must go with its section: the library's message names
    // the user's file, in place as well, and the file stays as it was.
    compile("d", "int g = 1;\nint f(void){return g;}\n");
    // Taken before the failing run, so the comparison at the end shows that an unsuccessful
    // in-place strip leaves the file alone.
    std::string before = slurp(dir.file("d.o"));
    // `g` is defined in `.data`, which is being removed, while the code of `f` still has a
    // relocation against it. The symbol can be neither dropped nor placed, so the run has to fail.
    run_result_t r = run("strip", {"--strip-unneeded", "-R", ".data", "d.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("strip: d.o: symbol `g' required but not present"),
              std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("no symbols"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(dir.file("d.o")), before);
  }

  // Strips a whole C library and links a static program against the result, which exercises the
  // archive's symbol map and relocations across many members.
  TEST_F(Recast, StripUnneededLibcStillLinks)
  {
    copy_of(libc_a, "libc.a");
    run_result_t r = run("strip", {"--strip-unneeded", "libc.a"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The smaller size shows that the run removed something; a plain copy would pass the link and
    // run checks below just as well.
    EXPECT_LT(slurp(dir.file("libc.a")).size(), slurp(libc_a).size());
    std::string src = dir.write(
      "m.c", "#include <stdio.h>\n#include <string.h>\n"
             "int main(void){char b[32];\n"
             "snprintf(b, sizeof b, \"%d-%s\", 42, \"ok\");\n"
             "puts(b); return (int)strlen(b);}\n");
    // `-L` puts the scratch directory ahead of the default ones, and `--trace` makes the linker
    // print the files it uses. The check on the output then proves that the stripped copy was
    // linked and not the system's library.
    r = korvo::testing::run_program(
      "/usr/bin/gcc", {"-static", src, "-L", dir.path(), "-Wl,--trace",
                       "-o", dir.file("m")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(dir.file("libc.a")), std::string::npos) << r.out;
    r = korvo::testing::run_program(dir.file("m"), {});
    // The program formats "42-ok" and returns its length, so status 5 confirms `snprintf` and
    // `strlen`, and the printed line confirms `puts`.
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.out, "42-ok\n");
  }

  // A COMDAT group names its signature by symbol index, and stripping renumbers symbols. The test
  // checks that the index is carried along for three ways of stripping, and that a plain copy
  // still links.
  TEST_F(Recast, GroupSignaturesSurvive)
  {
    compile("g",
            "inline int twice(int x){return 2*x;}\n"
            "template <class T> T thrice(T x){return 3*x;}\n"
            "int use(int y){return twice(y)+thrice(y);}\n",
            {"-g"}, true);
    elf_view in = read_elf(dir.file("g.o"));
    // The inline function and the template instance each get a group of their own, because the
    // linker must be able to merge equal definitions from several objects. Hence two signatures, a
    // precondition for the comparisons below.
    ASSERT_EQ(in.group_signatures.size(), 2u);
    for (const char *option : {"-g", "--strip-unneeded", "-x"})
    {
      run_result_t r = run("strip", {option, "g.o", "-o", "s.o"});
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(read_elf(dir.file("s.o")).group_signatures, in.group_signatures)
        << option;
    }
    // A plain copy links like the original.
    run_result_t r = run("recast", {"g.o", "c.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string main_src = dir.write(
      "m.cc", "int use(int);\nint main(){return use(1) == 5 ? 0 : 1;}\n");
    // `use(1)` is `twice(1) + thrice(1)`, 2 + 3 = 5, so the linked program exits with 0 when both
    // group members were linked properly.
    r = korvo::testing::run_program(
      "/usr/bin/g++", {main_src, dir.file("c.o"), "-o", dir.file("m")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(korvo::testing::run_program(dir.file("m"), {}).status, 0);
  }

  // An in-place strip must change the contents behind a name without changing what kind of name it
  // is: a symbolic link stays a link to its target, and hard links go on sharing one file.
  TEST_F(Recast, LinksKeepTheirShape)
  {
    compile("a", "int a_global(void){return 1;}\n", {"-g"});
    copy_of(dir.file("a.o"), "b.o");
    // The link's target is relative and resolves against the directory holding the link, so
    // `sym.o` leads to the `a.o` beside it.
    symlink("a.o", dir.file("sym.o").c_str());
    link(dir.file("b.o").c_str(), dir.file("hard.o").c_str());

    run_result_t r = run("strip", {"-g", "sym.o", "hard.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st;
    // `lstat` examines the link itself, where `stat` would follow it and report the regular file
    // behind it.
    ASSERT_EQ(lstat(dir.file("sym.o").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read_elf(dir.file("a.o")).sections.count(".debug_info"), 0u);
    ASSERT_EQ(stat(dir.file("b.o").c_str(), &st), 0);
    // The count stays 2 only if the file was rewritten as it stands. Renaming a new file over
    // `hard.o` would leave `b.o` with one link and with its debugging sections.
    EXPECT_EQ(st.st_nlink, 2u);
    EXPECT_EQ(slurp(dir.file("b.o")), slurp(dir.file("hard.o")));
    EXPECT_EQ(read_elf(dir.file("b.o")).sections.count(".debug_info"), 0u);
  }

  // Checks the wording of errors together with what they leave on disk: conflicting section
  // options, malformed rename files, and symbols that can't be removed because a relocation names
  // them.
  TEST_F(Recast, Messages)
  {
    compile("a", "int used_here; int f(void){return used_here;}\n"
                 "static int s(void){return 2;}\nint g(void){return s();}\n");
    // The pattern `.te*` matches `.text`, which `-j` also asks to copy, so the two options
    // contradict each other for one section.
    run_result_t r = run("recast", {"-R", ".te*", "-j", ".text", "a.o", "x.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("error: section .text matches both remove and copy options"),
              std::string::npos) << r.err;
    EXPECT_FALSE(file_exists(dir.file("x.o")));

    // Both orders are tried, since the conflict has to be noticed whether the absolute address or
    // the offset is given first.
    for (auto order : {std::vector<std::string>{"--change-section-vma", ".text=0x10",
                                                "--change-section-vma", ".text+4"},
                       std::vector<std::string>{"--change-section-vma", ".text+4",
                                                "--change-section-vma", ".text=0x10"}})
    {
      order.insert(order.end(), {"a.o", "x.o"});
      r = run("recast", order);
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("error: .text both sets and alters VMA"),
                std::string::npos) << r.err;
    }

    // Rename files: no line end after the last pair; an empty line.
    dir.write("ren1", "a b\nc d");
    r = run("recast", {"--redefine-syms", "ren1", "a.o", "x.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ren1:2: premature end of file"), std::string::npos)
      << r.err;
    // The counterpart of the file above: the last pair now has a line end, and its trailing space
    // is harmless. The object has no symbol called `a` or `c`, so this also shows that a rename
    // which matches nothing is not an error.
    dir.write("ren2", "a b\nc d \n");
    r = run("recast", {"--redefine-syms", "ren2", "a.o", "x.o"});
    EXPECT_EQ(r.status, 0) << r.err;
    dir.write("ren3", "a b\n\nc d\n");
    r = run("recast", {"--redefine-syms", "ren3", "a.o", "x.o"});
    EXPECT_NE(r.err.find("ren3:2: missing new symbol name"), std::string::npos)
      << r.err;

    // A symbol that a relocation names is kept, with status 1: the run
    // failed, so neither program writes anything. An input stripped in
    // place stays as it was, as does an old output; a new one is not made.
    r = run("recast", {"-N", "used_here", "-N", "s", "a.o", "y.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("not stripping symbol `used_here' because it is "
                         "named in a relocation"),
              std::string::npos) << r.err;
    EXPECT_FALSE(file_exists(dir.file("y.o")));
    // Reference state for all the cases below: the bytes of the input and the names in the
    // directory, taken while `y.o` does not exist.
    const std::string input = slurp(dir.file("a.o"));
    const std::vector<std::string> before = listing();
    const struct
    {
      const char *program;
      std::vector<std::string> args;
      // What `y.o` holds before the run and must still hold after it; null means that there is no
      // such file beforehand and none may appear.
      const char *old_output;
    } cases[] = {
      {"recast", {"-N", "used_here", "-g", "a.o", "y.o"}, nullptr},
      {"recast", {"-N", "used_here", "-g", "a.o", "y.o"}, "old y.o"},
      {"recast", {"-N", "used_here", "-g", "a.o"}, nullptr},
      {"strip", {"-N", "used_here", "-g", "a.o", "-o", "y.o"}, nullptr},
      {"strip", {"-N", "used_here", "-g", "a.o", "-o", "y.o"}, "old y.o"},
      {"strip", {"-N", "used_here", "a.o"}, nullptr},
    };
    for (const auto &c : cases)
    {
      SCOPED_TRACE(std::string(c.program) + " " + c.args.back() +
                   (c.old_output ? " over an old file" : ""));
      // Clears the output of the previous case, so the old file of one case can't be taken for a
      // new output of the next.
      unlink(dir.file("y.o").c_str());
      if (c.old_output)
        dir.write("y.o", c.old_output);
      r = run(c.program, c.args);
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("not stripping symbol `used_here'"),
                std::string::npos) << r.err;
      EXPECT_EQ(slurp(dir.file("a.o")), input);
      if (c.old_output)
        EXPECT_EQ(slurp(dir.file("y.o")), c.old_output);
      else
        EXPECT_FALSE(file_exists(dir.file("y.o")));
      // `y.o` is taken out because it rightly exists in the cases with an old output. Any other
      // difference from the earlier listing would be a working file left behind by the failed run.
      std::vector<std::string> after = listing();
      after.erase(std::remove(after.begin(), after.end(), "y.o"), after.end());
      EXPECT_EQ(after, before);
    }
  }

  // Removes one symbol by name, passes empty symbol lists, and renames a symbol through a list
  // file.
  TEST_F(Recast, StripOnlyNamedSymbolAndRedefine)
  {
    compile("a", "int keep_me(void){return 1;}\nint drop_me(void){return 2;}\n");
    run_result_t r = run("strip", {"-N", "drop_me", "a.o", "-o", "b.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    elf_view v = read_elf(dir.file("b.o"));
    EXPECT_NE(std::find(v.symbols.begin(), v.symbols.end(), "keep_me"),
              v.symbols.end());
    EXPECT_EQ(std::find(v.symbols.begin(), v.symbols.end(), "drop_me"),
              v.symbols.end());

    // An empty list file is an empty list.
    dir.write("none", "");
    for (const char *option : {"--keep-symbols=none", "--strip-symbols=none"})
    {
      // An empty keep list does not mean that nothing is kept: the symbols must come out unchanged
      // and in the same order, as with an empty strip list.
      r = run("recast", {option, "a.o", "e.o"});
      EXPECT_EQ(r.status, 0) << option << r.err;
      EXPECT_EQ(read_elf(dir.file("e.o")).symbols, read_elf(dir.file("a.o")).symbols)
        << option;
    }

    // Exercises the syntax of rename files: a line that is all comment, several spaces between the
    // names, a comment after a pair, and a carriage return before the newline. None of it may end
    // up in the new name.
    dir.write("ren", "# comment\nkeep_me  kept   # trailing\r\n");
    r = run("recast", {"--redefine-syms", "ren", "a.o", "c.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    v = read_elf(dir.file("c.o"));
    EXPECT_NE(std::find(v.symbols.begin(), v.symbols.end(), "kept"),
              v.symbols.end());
  }

  // Lays out two small sections at set addresses in a raw binary and checks each byte, including
  // the filling between them.
  TEST_F(Recast, GapFillAndBinaryOutput)
  {
    std::string s = dir.write("g.s", ".section .a,\"a\"\n.fill 16,1,1\n"
                                     ".section .b,\"a\"\n.fill 4,1,2\n");
    run_result_t r = korvo::testing::run_program(
      "/usr/bin/gcc", {"-c", s, "-o", dir.file("g.o")});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run("recast", {"-O", "binary", "-j", ".a", "-j", ".b",
                       "--change-section-address", ".a=0x1000",
                       "--change-section-address", ".b=0x2000",
                       "--gap-fill", "0xff", "g.o", "g.bin"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string bin = slurp(dir.file("g.bin"));
    // A raw image starts at the lowest address copied, 0x1000, and ends after `.b` at 0x2004,
    // which makes 0x1004 bytes. The first 16 are `.a`, the next 0x1000 - 16 = 0xff0 are the gap,
    // and the last 4 are `.b`.
    ASSERT_EQ(bin.size(), 0x1004u);
    EXPECT_EQ(bin.substr(0, 16), std::string(16, '\1'));
    EXPECT_EQ(bin.substr(16, 0xff0), std::string(0xff0, '\xff'));
    EXPECT_EQ(bin.substr(0x1000), std::string(4, '\2'));
  }

  // The new file an output is written to never shows: formats that carry
  // a file name carry the output's, so runs with the same arguments write
  // the same bytes, and messages name the output the user gave.
  TEST_F(Recast, OutputsAndMessagesNameTheOutput)
  {
    compile("p", c_source);
    std::string first_srec, first_sym;
    // The second round repeats the first with the same arguments and overwrites its outputs, so a
    // name that varied between runs would show as a difference. The `copy` outputs have a
    // different name in each round instead.
    for (int i = 0; i < 2; i++)
    {
      ASSERT_EQ(run("recast", {"-O", "srec", "p.o", "out.srec"}).status, 0);
      ASSERT_EQ(run("recast", {"-O", "symbolsrec", "p.o", "out.sym"}).status,
                0);
      ASSERT_EQ(run("recast", {"-O", "srec", "p.o", "copy" + std::to_string(i)}).status,
                0);
      if (i == 0)
      {
        first_srec = slurp(dir.file("out.srec"));
        first_sym = slurp(dir.file("out.sym"));
      }
    }
    EXPECT_EQ(slurp(dir.file("out.srec")), first_srec);
    EXPECT_EQ(slurp(dir.file("out.sym")), first_sym);
    // S0: the count, address 0000, the name in hexadecimal, the checksum.
    EXPECT_EQ(lines(slurp(dir.file("out.srec")))[0], "S00B00006F75742E73726563C1\r");
    EXPECT_EQ(lines(slurp(dir.file("out.sym")))[0], "$$ out.sym\r");
    std::vector<std::string> copy0 = lines(slurp(dir.file("copy0")));
    std::vector<std::string> copy1 = lines(slurp(dir.file("copy1")));
    ASSERT_GT(copy0.size(), 2u);
    // The count 08 covers two address bytes, five for "copy0" and the checksum. The bytes from the
    // count on add up to 0x1F3, and the complement of the low byte F3 is 0C.
    EXPECT_EQ(copy0[0], "S0080000636F7079300C\r");
    // The header line is left out because it holds the differing output names; the data records
    // after it must be equal.
    EXPECT_EQ(std::vector<std::string>(copy0.begin() + 1, copy0.end()),
              std::vector<std::string>(copy1.begin() + 1, copy1.end()));

    const struct
    {
      const char *program;
      std::vector<std::string> args;
      // The start of the expected error output, compared as a prefix, so the program may print
      // more after it. The last argument of each case is the output that must not exist
      // afterwards.
      std::string err;
    } failures[] = {
      {"recast", {"-O", "srec", "p.o", "no/dir/x.srec"},
       "recast:no/dir/x.srec: No such file or directory\n"},
      {"strip", {"p.o", "-o", "no/dir/x.o"},
       "strip:no/dir/x.o: No such file or directory\n"},
      {"recast", {"-O", "tekhex", "p.o", "o.tek"},
       "recast:o.tek[.comment]: nonrepresentable section on output\n"},
    };
    for (const auto &f : failures)
    {
      run_result_t r = run(f.program, f.args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err.substr(0, f.err.size()), f.err);
      EXPECT_FALSE(file_exists(dir.file(f.args.back())));
    }
    // Verbose copies name both files.
    run_result_t r = run("strip", {"-v", "-g", "p.o", "-o", "q.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("to `q.o'"), std::string::npos) << r.out;
    compile("m", "int m(void){return 1;}\n");
    ASSERT_EQ(run("shelver", {"rc", "l.a", "m.o"}).status, 0);
    r = run("recast", {"-v", "l.a", "l2.a"});
    ASSERT_EQ(r.status, 0) << r.err;
    // For an archive the message names the member inside the output archive, and not the working
    // file its copy was written to.
    EXPECT_NE(r.out.find("to `l2.a(m.o)'"), std::string::npos) << r.out;
    // Names beginning with "st" are taken to be the programs' working files, so the test's own
    // files must not begin that way.
    for (const std::string &name : listing())
      EXPECT_NE(name.compare(0, 2, "st"), 0) << name;
  }

  // A new output gets the mode of a newly created file, with execute
  // permission for an executable; an output that replaces a file keeps
  // that file's mode, also when written in place.
  TEST_F(Recast, ModesOfNewAndReplacedOutputs)
  {
    compile("p", c_source);
    ASSERT_EQ(korvo::testing::run_program(
                "/usr/bin/gcc", {dir.file("p.o"), "-o", dir.file("p")}).status,
              0);
    // A fixed mask makes the expected modes exact: a new plain file gets 0666 & ~022 = 0644 and a
    // new executable 0777 & ~022 = 0755. The mask belongs to the whole process, so it is put back
    // at the end.
    const mode_t old_mask = umask(022);
    const struct
    {
      const char *program;
      std::vector<std::string> args;
      const char *output;
      mode_t old_mode;  // 0: no old file
      mode_t mode;
    } cases[] = {
      {"recast", {"p.o", "new.o"}, "new.o", 0, 0644},
      {"recast", {"p", "new"}, "new", 0, 0755},
      {"recast", {"-O", "srec", "p", "new.srec"}, "new.srec", 0, 0644},
      {"strip", {"-o", "new", "p"}, "new", 0, 0755},
      {"strip", {"-g", "-o", "new.o", "p.o"}, "new.o", 0, 0644},
      {"recast", {"p", "old"}, "old", 0604, 0604},
      {"recast", {"p.o", "old"}, "old", 0750, 0750},
      {"strip", {"-o", "old", "p"}, "old", 0640, 0640},
      {"strip", {"old"}, "old", 0700, 0700},
      {"strip", {"-g", "old"}, "old", 0604, 0604},
    };
    for (const auto &c : cases)
    {
      std::string trace = c.program;
      for (const std::string &a : c.args)
        trace += " " + a;
      SCOPED_TRACE(trace);
      const std::string out = dir.file(c.output);
      // `new`, `new.o` and `old` each serve several cases, and a file left from an earlier one
      // would turn a new output into a replaced one.
      unlink(out.c_str());
      // The number of arguments chooses the old file: `-o old p` has three and gets plain text to
      // replace, while `old` and `-g old` strip in place and need a real program. `recast p old`
      // also has two, so it replaces a copy of the program.
      if (c.old_mode != 0)
      {
        // An executable to strip in place, else an old file to replace.
        if (c.args.size() <= 2)
          copy_of(dir.file("p"), c.output);
        else
          dir.write(c.output, "old");
        // Set explicitly because `chmod` is not subject to the mask, unlike the mode a file is
        // created with.
        chmod(out.c_str(), c.old_mode);
      }
      run_result_t r = run(c.program, c.args);
      ASSERT_EQ(r.status, 0) << r.err;
      struct stat st;
      ASSERT_EQ(stat(out.c_str(), &st), 0);
      // The mask 07777 drops the file type bits, leaving the permissions and the set-id and sticky
      // bits.
      EXPECT_EQ(st.st_mode & 07777, c.mode);
    }
    umask(old_mask);
  }

  // A debug file has to describe the same layout as its program without holding the code. Sections
  // such as `.text` therefore become SHT_NOBITS with their size unchanged, while the debugging
  // sections keep their contents.
  TEST_F(Recast, OnlyKeepDebug)
  {
    std::string src = dir.write("p.c", "int main(){return 0;}\n");
    // The build ID is requested explicitly so that it doesn't depend on the compiler's defaults.
    // It is what lets a debugger match `p.debug` to `p`, which is why its note has to stay a real
    // note.
    run_result_t r = korvo::testing::run_program(
      "/usr/bin/gcc", {"-g", "-Wl,--build-id", src, "-o", dir.file("p")});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run("recast", {"--only-keep-debug", "p", "p.debug"});
    ASSERT_EQ(r.status, 0) << r.err;
    elf_view in = read_elf(dir.file("p"));
    elf_view v = read_elf(dir.file("p.debug"));
    ASSERT_TRUE(v.ok);
    EXPECT_EQ(v.sections[".text"].type, (unsigned)SHT_NOBITS);
    EXPECT_EQ(v.sections[".text"].size, in.sections[".text"].size);
    EXPECT_EQ(v.sections[".note.gnu.build-id"].type, (unsigned)SHT_NOTE);
    EXPECT_EQ(v.sections[".debug_info"].type, (unsigned)SHT_PROGBITS);
  }

  /// The listing part of `binview -g` output (after the file header).
  std::string debug_listing(const std::string &out)
  {
    // Searches for the blank line after the "file format" heading and returns what follows it. If
    // the heading is missing, the second search starts past the end and fails as well, so the
    // result is an empty string.
    size_t format = out.find("file format");
    size_t start = out.find("\n\n", format);
    return start == std::string::npos ? "" : out.substr(start + 2);
  }

  // Reads the debugging information of each sample, writes it out again as stabs and compares how
  // binview shows the two files. It then checks that the ordinary symbols and relocations came
  // through unchanged.
  TEST_F(Recast, DebuggingWritesStabsThatReadBack)
  {
    for (const auto &c : stabs_listing::round_trip_cases)
    {
      std::string in = c.name + std::string(".o");
      std::string out = c.name + std::string("-out.o");
      // The sources are built with GNU extended stabs for C++ and with plain stabs for C; each
      // case adds one flag of its own.
      compile(c.name, c.source, {c.cxx ? "-gstabs+" : "-gstabs", c.flag},
              c.cxx);
      run_result_t r = run("recast", {"--debugging", in, out});
      ASSERT_EQ(r.status, 0) << c.name << r.err;
      run_result_t a = run("binview", {"-g", in});
      run_result_t b = run("binview", {"-g", out});
      ASSERT_EQ(a.status, 0) << a.err;
      ASSERT_EQ(b.status, 0) << b.err;
      std::string original = debug_listing(a.out);
      std::string again = debug_listing(b.out);
      // Guards the comparison below: two listings without a single block would be equal while
      // proving nothing.
      ASSERT_NE(original.find("{ /* 0x0 */"), std::string::npos) << a.out;
      // The written unit is named after the output; the input's unit is
      // its first source file.
      EXPECT_EQ(again.substr(0, again.find('\n')), out + ":") << c.name;
      size_t lines_original, lines_again;
      EXPECT_EQ(stabs_listing::comparable(
                  stabs_listing::without_output_unit(again), &lines_again),
                stabs_listing::comparable(original, &lines_original))
        << c.name;
      EXPECT_EQ(lines_again, lines_original) << c.name;

      // Symbols but the debugging one (the file symbol) and the
      // relocations of code and data are copied; the old stabs and their
      // relocations are replaced.
      elf_view vi = read_elf(dir.file(in)), vo = read_elf(dir.file(out));
      ASSERT_FALSE(vi.symbols.empty());
      // The compiler puts the file symbol first, and `read_elf` has already skipped the null
      // entry, so it is at index 0. It is dropped from the expectation because it belongs to the
      // debugging information being replaced.
      EXPECT_EQ(vi.symbols[0], c.name + std::string(c.cxx ? ".cc" : ".c"));
      vi.symbols.erase(vi.symbols.begin());
      EXPECT_EQ(vo.symbols, vi.symbols) << c.name;
      // Filters by the section a relocation applies to, which is the first tuple element.
      // Relocations of code and data that refer to any symbol stay in the comparison.
      auto not_stab = [](const std::vector<elf_reloc> &relocs) {
        std::vector<elf_reloc> kept;
        for (const elf_reloc &x : relocs)
          if (std::get<0>(x) != ".stab")
            kept.push_back(x);
        return kept;
      };
      EXPECT_EQ(not_stab(vo.relocs), not_stab(vi.relocs)) << c.name;
      EXPECT_EQ(vo.sections.count(".rela.stab"), 0u) << c.name;
      EXPECT_EQ(vo.sections.count(".rel.stab"), 0u) << c.name;
      EXPECT_EQ(vo.sections[".stab"].type, (unsigned)SHT_PROGBITS);
      // A stabs entry is 12 bytes: a 4-byte string offset, a type byte, another byte, a 2-byte
      // description and a 4-byte value. A remainder would mean a truncated entry.
      EXPECT_EQ(vo.sections[".stab"].size % 12, 0u);
    }

    // Formats without a stabs writer keep the message; nothing is written.
    run_result_t r = run("recast", {"-O", "binary", "--debugging", "c64.o",
                                    "c64.bin"});
    // The input `c64.o` is left over from the loop above, so the list of round-trip cases must
    // keep an entry of that name.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("don't know how to write debugging information "
                         "for binary"),
              std::string::npos) << r.err;
    EXPECT_FALSE(file_exists(dir.file("c64.bin")));
  }

  // Converts an ELF program to a PE image with explicit header settings and reads them back from
  // the fixed offsets of the PE32+ headers.
  TEST_F(Recast, PeSettingsReadBack)
  {
    std::string src = dir.write("p.c", "int main(){return 0;}\n");
    run_result_t r = korvo::testing::run_program(
      "/usr/bin/gcc", {src, "-o", dir.file("p")});
    ASSERT_EQ(r.status, 0) << r.err;
    // In `--heap 0x200000.0x1000` the part before the dot is the reserve and the part after it the
    // commit size. The version after the colon of `--subsystem` is split in the same way into
    // major and minor.
    r = run("recast", {"-O", "pei-x86-64", "--subsystem", "efi-app:1.2",
                       "--heap", "0x200000.0x1000", "--stack", "0x300000",
                       "--image-base", "0x140000000", "p", "p.efi"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string pe = slurp(dir.file("p.efi"));
    // Makes sure that the fixed header offsets read below lie inside the file, since `le` indexes
    // the string without checking bounds.
    ASSERT_GT(pe.size(), 0x200u);
    auto le = [&](size_t at, int n) {
      uint64_t v = 0;
      for (int i = 0; i < n; ++i)
        v |= (uint64_t)(unsigned char)pe[at + i] << (8 * i);
      return v;
    };
    // Offset 0x3c holds the position of the PE signature. Adding 4 bytes of signature and 20 of
    // COFF header gives the optional header, where the offsets below start.
    size_t opt = le(0x3c, 4) + 24;
    // The length is passed because the signature contains two zero bytes, at which a plain C
    // string would end.
    ASSERT_EQ(pe.substr(opt - 24, 4), std::string("PE\0\0", 4));
    // 0x20b marks the 64-bit form of the optional header (PE32+). The offsets and 8-byte widths
    // that follow hold for that form and differ in the 32-bit one.
    EXPECT_EQ(le(opt, 2), 0x20bu);
    EXPECT_EQ(le(opt + 24, 8), 0x140000000u);
    // The major and minor subsystem version, 1 and 2 from `:1.2`. Further on, subsystem 10 is the
    // value of an EFI application.
    EXPECT_EQ(le(opt + 48, 2), 1u);
    EXPECT_EQ(le(opt + 50, 2), 2u);
    EXPECT_EQ(le(opt + 68, 2), 10u);
    EXPECT_EQ(le(opt + 72, 8), 0x300000u);
    EXPECT_EQ(le(opt + 88, 8), 0x200000u);
    EXPECT_EQ(le(opt + 96, 8), 0x1000u);

    // A comma is no separator here, so the whole text is rejected as a reserve value and quoted in
    // the message.
    r = run("recast", {"--heap", "1,2", "p", "q"});
    EXPECT_NE(r.err.find("1,2: invalid reserve value for --heap"),
              std::string::npos) << r.err;
    r = run("recast", {"--subsystem", "5", "p", "q"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("unknown PE subsystem: 5"), std::string::npos);
  }

  /// Little-endian field of `bytes`.
  uint64_t le_field(const std::string &bytes, size_t at, int n)
  {
    // Assembles up to 8 bytes, lowest first; bytes past the end of the string count as zero. At
    // the last byte of a file of odd length a 2-byte read thus gives that byte alone, which
    // `pe_checksum_right` depends on.
    uint64_t v = 0;
    for (int i = 0; i < n && at + i < bytes.size(); ++i)
      v |= (uint64_t)(unsigned char)bytes[at + i] << (8 * i);
    return v;
  }

  /// The section names of a COFF object or PE image as its headers hold
  /// them: "/N" names are shown as "/N=" and the name from the string
  /// table.
  std::vector<std::string> coff_section_names(const std::string &f)
  {
    // `at` is the offset of the COFF header: 0 in an object, and just after the 4-byte PE
    // signature in an image, whose start is recognized by "MZ".
    size_t at = 0;
    if (f.compare(0, 2, "MZ") == 0)
      at = le_field(f, 0x3c, 4) + 4;
    unsigned n = le_field(f, at + 2, 2);
    // The string table follows the symbol table directly, and each symbol record takes 18 bytes.
    // For a symbol table at 1000 with 10 records the strings start at 1180.
    size_t strings = le_field(f, at + 8, 4) + le_field(f, at + 12, 4) * 18;
    // The section headers come after the 20-byte COFF header and the optional header, whose size
    // is stored at offset 16 and is normally 0 in an object.
    size_t headers = at + 20 + le_field(f, at + 16, 2);
    std::vector<std::string> names;
    for (unsigned i = 0; i < n; ++i)
    {
      // The name field is 8 bytes, padded with zeros when shorter. A name that fills it has no
      // terminator, in which case the search finds nothing and all 8 characters are kept.
      std::string name = f.substr(headers + 40 * i, 8);
      name = name.substr(0, name.find('\0'));
      // "/4" refers to offset 4 of the string table, the lowest possible one, because the table
      // begins with its own 4-byte length.
      if (name[0] == '/')
        name += "=" + std::string(f.c_str() + strings + std::stoul(name.substr(1)));
      names.push_back(name);
    }
    return names;
  }

  /// Whether the checksum of the PE image `f` is right.
  bool pe_checksum_right(const std::string &f)
  {
    // The checksum field lies 64 bytes into the optional header, which itself starts 24 bytes
    // after the PE signature.
    size_t field = le_field(f, 0x3c, 4) + 24 + 64;
    uint64_t sum = 0;
    for (size_t i = 0; i < f.size(); i += 2)
    {
      // The sum is taken over 16-bit little-endian words with the checksum field counted as zero,
      // since the stored value can't include itself. The field takes up two words, both skipped
      // here.
      sum += i >= field && i < field + 4 ? 0 : le_field(f, i, 2);
      // Adds the carry back into the low 16 bits: 0xffff + 2 = 0x10001 becomes 0x0001 + 1 = 2.
      // After the folding the file length is added to give the stored value.
      sum = (sum & 0xffff) + (sum >> 16);
    }
    sum = (sum & 0xffff) + (sum >> 16);
    return le_field(f, field, 4) == sum + f.size();
  }

  // COFF headers have room for 8 characters of a section name; longer ones go through the string
  // table or are cut. The test covers the three modes for an object and an image, and checks the
  // image checksum after each change.
  TEST_F(Recast, LongSectionNamesAndPeChecksum)
  {
    assemble("l", ".section .mylongsection,\"a\"\n.long 1\n.text\nf: ret\n");
    compile("p", "int main(void){return 0;}\n", {"-g"});
    run_result_t r = korvo::testing::run_program(
      "/usr/bin/gcc", {dir.file("p.o"), "-o", dir.file("p")});
    ASSERT_EQ(r.status, 0) << r.err;
    auto has = [](const std::vector<std::string> &names, const std::string &n) {
      return std::find(names.begin(), names.end(), n) != names.end();
    };
    // An object: long names unless disabled.
    for (const char *mode : {"keep", "enable", "disable"})
    {
      r = run("recast", {"--long-section-names", mode, "-O", "pe-x86-64", "l.o",
                         "l.obj"});
      ASSERT_EQ(r.status, 0) << r.err;
      std::vector<std::string> names = coff_section_names(slurp(dir.file("l.obj")));
      // The long name is the only one in the string table and so sits at offset 4. With `disable`
      // it is cut to its first 8 characters, ".mylongs".
      EXPECT_EQ(has(names, "/4=.mylongsection"), mode[0] != 'd') << mode;
      EXPECT_EQ(has(names, ".mylongs"), mode[0] == 'd') << mode;
    }
    // An image: short names unless enabled, or kept from an input that
    // has them; the checksum covers every change.
    for (const char *mode : {"disable", "enable", "keep"})
    {
      // The order of the modes matters: `keep` reads the image that the `enable` round has just
      // written, an input that already has long names.
      std::string in = mode[0] == 'k' ? "p-enable.efi" : "p";
      std::string out = std::string("p-") + mode + ".efi";
      r = run("recast", {"--long-section-names", mode, "-O", "pei-x86-64",
                         "--subsystem", "efi-app", in, out});
      ASSERT_EQ(r.status, 0) << r.err;
      std::string image = slurp(dir.file(out));
      std::vector<std::string> names = coff_section_names(image);
      bool wanted = mode[0] != 'd';
      // Searches for the name behind the "=" and not for a certain "/N", because the offset
      // depends on what else is in the string table.
      EXPECT_EQ(std::count_if(names.begin(), names.end(),
                              [](const std::string &n) {
                                return n.find("=.debug_info") != std::string::npos;
                              }),
                wanted ? 1 : 0)
        << mode;
      EXPECT_EQ(has(names, ".debug_i"), !wanted) << mode;
      EXPECT_TRUE(pe_checksum_right(image)) << mode;
      EXPECT_EQ(le_field(image, le_field(image, 0x3c, 4) + 24 + 68, 2), 10u);
    }
    // ELF outputs have no such names: the option changes nothing.
    r = run("recast", {"--long-section-names", "disable", "l.o", "l1.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run("recast", {"l.o", "l2.o"});
    EXPECT_EQ(slurp(dir.file("l1.o")), slurp(dir.file("l2.o")));
  }

  // Copies an archive with two members of the same name and one that is not an object, checking
  // that the order, the contents and the symbol map survive.
  TEST_F(Recast, ArchiveRoundTrip)
  {
    compile("one", "int one(void){return 1;}\n", {"-g"});
    // Read before the next compilation writes to the same file. This gives two different objects
    // that are both called `one.o`.
    std::string o1 = slurp(dir.file("one.o"));
    compile("one", "int two(void){return 2;}\n", {"-g"});
    std::string o2 = slurp(dir.file("one.o"));
    korvo::testing::write_file(
      dir.file("in.a"),
      make_archive({{"one.o", o1}, {"one.o", o2}, {"notes.txt", "plain text\n"}},
                   false, {"one", "two"}, {0, 1}));

    run_result_t r = run("recast", {"in.a", "out.a"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The text member can't be read as an object: the program reports it, copies it unchanged and
    // still succeeds.
    EXPECT_NE(r.err.find("Unable to recognise the format of file"),
              std::string::npos);
    ar_view v = read_ar(dir.file("out.a"));
    ASSERT_EQ(v.members.size(), 3u);
    EXPECT_EQ(v.members[0].name, "one.o");
    EXPECT_EQ(v.members[1].name, "one.o");
    EXPECT_EQ(v.members[2].name, "notes.txt");
    EXPECT_EQ(v.members[2].data, "plain text\n");
    EXPECT_NE(v.members[0].data.find("one"), std::string::npos);
    // Both objects come from a source called one.c, so "one" could occur in either, but "two" is
    // found in the second alone. It shows that the members sharing a name were not mixed up.
    EXPECT_NE(v.members[1].data.find("two"), std::string::npos);
    EXPECT_TRUE(v.has_map);

    // No temporary directory is left behind.
    run_result_t ls = korvo::testing::run_program("/bin/ls", {dir.path()});
    EXPECT_EQ(ls.out.find("st"), std::string::npos) << ls.out;

    // strip -s drops the map.
    r = run("strip", {"-s", "out.a"});
    ASSERT_EQ(r.status, 0) << r.err;
    v = read_ar(dir.file("out.a"));
    EXPECT_FALSE(v.has_map);
    EXPECT_EQ(v.members.size(), 3u);
  }

  // A 64-bit FNV-1a hash, for comparing outputs with the bytes today's
  // programs write.
  std::string fnv1a(const std::string &bytes)
  {
    uint64_t h = 0xcbf29ce484222325ull;
    // The loop variable is unsigned so that bytes from 0x80 up are not sign-extended before the
    // exclusive or.
    for (unsigned char c : bytes)
      h = (h ^ c) * 0x100000001b3ull;
    char out[20];
    snprintf(out, sizeof out, "%016llx", (unsigned long long)h);
    return out;
  }

  // Stripping archives of objects with groups, debugging sections and
  // relocations, with a member that is not an object among them, two
  // members of one name and names up to and past the 15 bytes a header
  // holds: the members' sections go as the options say, and the archives
  // are byte for byte those today's programs write.
  TEST_F(Recast, StrippedArchivesMatchTodaysBytes)
  {
    // Builds object number `i`, whose symbols, code and data vary with the number, so that
    // exchanged members would change the archive's bytes. The group's words after the flag, 2, 3
    // and 4, are section indexes: the three lines after the group must keep their order.
    auto object = [](int i) {
      std::string n = std::to_string(i);
      char hex[3];
      snprintf(hex, sizeof hex, "%02x", i);
      std::string x = hex;
      return korvo_test::build_elf_object(
        std::string("section .group group link=.symtab info=1 entsize=4 "
                    "hex=01000000020000000300000004000000\n") +
        "section .text.g progbits flags=axG hex=e800000000c3\n"
        "section .debug_info.g progbits flags=G hex=0102030405\n"
        "section .data.g progbits flags=waG hex=" + x + "000000\n"
        "section .text progbits flags=ax hex=b8" + x + "000000c3\n"
        "section .data progbits flags=wa hex=2a000000\n"
        "section .debug_info progbits hex=0700000004000000000008" + x + "\n"
        "section .debug_abbrev progbits hex=00\n"
        "section .debug_str progbits flags=MS str=producer\\0\n"
        "section .note.GNU-stack progbits\n"
        "symbol g_" + n + " section=.text.g bind=weak type=func\n"
        "symbol f_" + n + " section=.text size=6 type=func\n"
        "symbol d_" + n + " section=.data size=4 type=object\n"
        "symbol u section=undef\n"
        "reloc .text.g 1 u 4 -4\n"
        "reloc .text 1 d_" + n + " 10 0\n"
        "reloc .debug_info 8 f_" + n + " 1 0\n");
    };
    std::vector<ar_member> members;
    for (int i = 0; i < 40; i++)
    {
      std::vector<uint8_t> o = object(i);
      // "fifteen-chars.o" is the longest name that fits the 16-byte header field together with its
      // closing slash. "sixteen-chars1.o" is one character too long and needs the archive's table
      // of long names.
      std::string name = "m" + std::to_string(i) + ".o";
      if (i == 7)
        name = "m1.o";
      else if (i == 12)
        name = "fifteen-chars.o";
      else if (i == 13)
        name = "sixteen-chars1.o";
      else if (i == 20)
        name = "a-member-with-a-long-name.o";
      members.push_back({name, std::string(o.begin(), o.end())});
    }
    // Inserted once the objects are in place: those numbered 30 to 39 move up by one and the
    // archive has 41 members. The checks below use index 30 for this text file, while index 7 is
    // unaffected.
    members.insert(members.begin() + 30, {"notes.txt", "plain text\n"});
    korvo::testing::write_file(dir.file("in.a"), make_archive(members));

    struct
    {
      std::vector<std::string> options;
      // Hash of the complete output archive; a deliberate change to the output format has to
      // update it. The first two cases share a value, since the objects have no local symbols for
      // `--strip-unneeded` to remove beyond what `-g` does.
      const char *hash;
    } cases[] = {
      {{"-g"}, "b875f5955a8d86c0"},
      {{"--strip-unneeded"}, "b875f5955a8d86c0"},
      {{"-s"}, "bcdea2e3a3d3c704"},
      {{"-g", "-R", ".data.g", "-K", "g_3"}, "e036f8532ed87de0"},
    };
    for (const auto &c : cases)
    {
      SCOPED_TRACE(c.options[0]);
      std::vector<std::string> args = c.options;
      // `-D` keeps dates, owners and the runner's file modes out of the member headers. Without it
      // the hashes would depend on when and by whom the test is run.
      args.insert(args.end(), {"-D", "-o", "out.a", "in.a"});
      run_result_t r = run("strip", args);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "strip:in.a(notes.txt): Unable to recognise the format "
                       "of file: file format not recognized\n");
      std::string out = slurp(dir.file("out.a"));
      EXPECT_EQ(fnv1a(out), c.hash);
      ar_view v = read_ar(dir.file("out.a"));
      ASSERT_EQ(v.members.size(), members.size());
      EXPECT_EQ(v.members[7].name, "m1.o");
      EXPECT_EQ(v.members[30].data, "plain text\n");
      // Section names are stored as text in the object, so a plain search of the member's bytes is
      // enough. It also catches `.debug_info.g`, the debugging section inside the group.
      for (size_t i = 0; i < v.members.size(); i++)
        if (i != 30)
          EXPECT_EQ(v.members[i].data.find(".debug_info"), std::string::npos) << i;
    }
  }

  // Without D each member's header holds what the file of its copy gave:
  // the date it was written (with -p the member's own), the runner's owner
  // and group, the mode of a new file, executable for a program (a
  // non-object keeps its own, made readable by its owner), and the copy's
  // bytes.
  TEST_F(Recast, StrippedArchiveMemberHeaders)
  {
    compile("a", "int fa(void){return 1;}\n", {"-g"});
    compile("b", "int fb(void){return 2;}\n", {"-g"});
    compile("p", "int main(void){return 0;}\n", {"-g"});
    ASSERT_EQ(korvo::testing::run_program(
                "/usr/bin/gcc", {dir.file("p.o"), "-o", dir.file("p")}).status,
              0);
    dir.write("notes.txt", "plain text\n");
    chmod(dir.file("notes.txt").c_str(), 0204);
    const std::vector<std::string> files = {"a.o", "b.o", "p", "notes.txt"};
    // Gives the files the dates 1000000, 2000000, 3000000 and 4000000, far from the present and
    // all different. This has to happen before the archive is made, because the member headers
    // take their dates from the files.
    for (size_t i = 0; i < files.size(); i++)
    {
      struct utimbuf tb = {(time_t)(1000000 * (i + 1)),
                           (time_t)(1000000 * (i + 1))};
      utime(dir.file(files[i]).c_str(), &tb);
    }
    run_result_t r =
      run("shelver", {"rc", "in.a", "a.o", "b.o", "p", "notes.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The mask can be read only by setting it, so it is set to 0 and put back at once.
    const mode_t mask = umask(0);
    umask(mask);
    char object_mode[16], program_mode[16];
    // Archive headers hold the mode in octal with the file type included: for a mask of 022 an
    // object gives "100644" and a program "100755".
    snprintf(object_mode, sizeof object_mode, "%lo",
             (unsigned long)(S_IFREG | (0666 & ~mask)));
    snprintf(program_mode, sizeof program_mode, "%lo",
             (unsigned long)(S_IFREG | (0777 & ~mask)));
    for (bool preserve : {false, true})
    {
      SCOPED_TRACE(preserve ? "-p" : "no -p");
      std::vector<std::string> args = {"-g", "-o", "out.a", "in.a"};
      if (preserve)
        args.insert(args.begin(), "-p");
      // The clock is read on both sides of the run, because the exact second at which a member's
      // copy is written can't be known. Both limits are inclusive.
      const time_t before = time(nullptr);
      r = run("strip", args);
      const time_t after = time(nullptr);
      ASSERT_EQ(r.status, 0) << r.err;
      std::vector<ar_raw_member> members =
        read_ar_headers(slurp(dir.file("out.a")));
      // The symbol map, named "/", and the four files. File `i` is therefore member `i + 1`.
      ASSERT_EQ(members.size(), 5u);
      EXPECT_EQ(members[0].name, "/");
      for (size_t i = 0; i < files.size(); i++)
      {
        const ar_raw_member &m = members[i + 1];
        EXPECT_EQ(m.name, files[i] + "/");
        const time_t date = strtol(m.date.c_str(), nullptr, 10);
        if (preserve)
          EXPECT_EQ(date, (time_t)(1000000 * (i + 1))) << i;
        else
          EXPECT_TRUE(date >= before && date <= after) << i << " " << date;
        EXPECT_EQ(m.uid, std::to_string(getuid())) << i;
        EXPECT_EQ(m.gid, std::to_string(getgid())) << i;
        // The text file had mode 0204, and adding read permission for the owner makes it 0604.
        // With the regular file type in front this is "100604", whatever the mask.
        EXPECT_EQ(m.mode, i < 2    ? object_mode
                          : i == 2 ? program_mode
                                   : "100604")
          << i;
      }
      EXPECT_EQ(members[4].data, "plain text\n");
      for (size_t i = 1; i < 4; i++)
      {
        EXPECT_EQ(members[i].data.compare(0, 4, "\177ELF"), 0) << i;
        EXPECT_EQ(members[i].data.find(".debug_info"), std::string::npos) << i;
      }
    }
  }

  // Copies larger than the members they come from, the second past what
  // the copy holds in memory for the whole archive: each member gets the
  // new section and the header a file of its copy gives, in its place.
  TEST_F(Recast, ArchiveCopiesThatOutgrowTheInput)
  {
    compile("a", "int fa(void){return 1;}\n");
    compile("b", "int fb(void){return 2;}\n");
    // The contents of the added section follow a pattern in which bytes 4096 apart differ by 16 or
    // 17 modulo 256. A block written at the wrong place therefore shows in the comparison, which a
    // constant filling would hide.
    std::string big(3000000, 'x'), section(2500000, '\0');
    for (size_t i = 0; i < section.size(); i++)
      section[i] = (char)(i * 7 + i / 251);
    dir.write("big.txt", big);
    dir.write("sec.bin", section);
    run_result_t r = run("shelver", {"rc", "in.a", "big.txt", "a.o", "b.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    const time_t before = time(nullptr);
    r = run("recast", {"--add-section", ".big=sec.bin", "in.a", "out.a"});
    const time_t after = time(nullptr);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "recast:in.a(big.txt): Unable to recognise the format "
                     "of file: file format not recognized\n");
    std::vector<ar_raw_member> members =
      read_ar_headers(slurp(dir.file("out.a")));
    // The symbol map comes first, then the three files in the order they were archived: the text
    // at 1 and the objects at 2 and 3.
    ASSERT_EQ(members.size(), 4u);
    EXPECT_EQ(members[1].name, "big.txt/");
    EXPECT_EQ(members[1].data, big);
    const mode_t mask = umask(0);
    umask(mask);
    char object_mode[16];
    snprintf(object_mode, sizeof object_mode, "%lo",
             (unsigned long)(S_IFREG | (0666 & ~mask)));
    for (size_t i : {2, 3})
    {
      const ar_raw_member &m = members[i];
      EXPECT_EQ(m.name, i == 2 ? "a.o/" : "b.o/");
      const time_t date = strtol(m.date.c_str(), nullptr, 10);
      EXPECT_TRUE(date >= before && date <= after) << i << " " << date;
      EXPECT_EQ(m.uid, std::to_string(getuid())) << i;
      EXPECT_EQ(m.gid, std::to_string(getgid())) << i;
      EXPECT_EQ(m.mode, object_mode) << i;
      // `read_elf` takes a path, so the member's bytes go into a file of their own first.
      korvo::testing::write_file(dir.file("m.o"), m.data);
      EXPECT_EQ(read_elf(dir.file("m.o")).sections[".big"].data, section) << i;
    }
  }

  // A member name that climbs out of the directory must not decide where its working copy is
  // written. The checks look at the places one and two levels above the scratch directory.
  TEST_F(Recast, ArchiveMemberNamesStayInside)
  {
    compile("one", "int one(void){return 1;}\n");
    korvo::testing::write_file(
      dir.file("in.a"),
      make_archive({{"../../escape.o", slurp(dir.file("one.o"))}}));
    run_result_t r = run("recast", {"in.a", "out.a"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(file_exists(dir.file("../escape.o")));
    EXPECT_FALSE(file_exists(dir.file("../../escape.o")));
  }

  TEST_F(Recast, ArchiveMemberNamesWithDirectoriesAreKept)
  {
    compile("f", "int f(void){return 42;}\n");
    compile("g", "int g(void){return 1;}\n");
    compile("h", "int h(void){return 2;}\n");
    korvo::testing::write_file(
      dir.file("in.a"),
      make_archive({{"sub/dir/inner-part.o", slurp(dir.file("f.o"))},
                    {"up/../../../escape.o", slurp(dir.file("g.o"))},
                    {"h.o", slurp(dir.file("h.o"))}},
                   false, {"f", "g", "h"}, {0, 1, 2}));
    // The second name climbs further up than it goes down, so it is replaced by "member" and its
    // position counted from 0. A name that merely has directories in it is kept whole.
    std::vector<std::string> want = {"sub/dir/inner-part.o", "member1", "h.o"};
    run_result_t r = run("recast", {"in.a", "out.a"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_ar(dir.file("out.a")).names(), want);
    r = run("strip", {"-g", "in.a"});
    ASSERT_EQ(r.status, 0) << r.err;
    ar_view v = read_ar(dir.file("in.a"));
    EXPECT_EQ(v.names(), want);
    EXPECT_TRUE(v.has_map);
    // The symbol map still leads to the members.
    std::string m = dir.write("m.c", "int f(void);\nint main(void){return f();}\n");
    r = korvo::testing::run_program(
      "/usr/bin/gcc", {m, dir.file("in.a"), "-o", dir.file("m")});
    ASSERT_EQ(r.status, 0) << r.err;
    // `f` returns 42. The link finds it through the symbol map of the stripped archive, so a map
    // that led to another member would fail here or at the link.
    EXPECT_EQ(korvo::testing::run_program(dir.file("m"), {}).status, 42);
  }

  // A copy of a thin archive holds the copied members: the files a thin
  // copy would name are the run's temporary ones. It lists and links
  // after the original member files are gone.
  TEST_F(Recast, ThinArchiveCopiesHoldTheirMembers)
  {
    // `compile` writes its files under the given name, so the directories have to exist first.
    // They allow two different files that are both called `a.o`.
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0777), 0);
    ASSERT_EQ(mkdir(dir.file("lib").c_str(), 0777), 0);
    compile("sub/a", "int a(void){return 40;}\n", {"-g"});
    compile("b", "int a(void);\nint b(void){return a() + 1;}\n", {"-g"});
    compile("lib/a", "int c(void){return 1;}\n", {"-g"});
    run_result_t r = run("shelver", {"rcT", "thin.a", "sub/a.o", "b.o",
                                     "lib/a.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(slurp(dir.file("thin.a")).compare(0, 8, "!<thin>\n"), 0);

    // The in-place strip comes last, as it turns `thin.a` itself into an ordinary archive. The two
    // runs before it need the thin form as their input.
    r = run("recast", {"thin.a", "copy.a"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run("strip", {"-g", "thin.a", "-o", "nodebug.a"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run("strip", {"-g", "thin.a"});
    ASSERT_EQ(r.status, 0) << r.err;
    // With the original objects gone, a copy that merely referred to them could be neither listed
    // nor linked below.
    for (const char *gone : {"sub/a.o", "b.o", "lib/a.o"})
      ASSERT_EQ(unlink(dir.file(gone).c_str()), 0) << gone;
    run_result_t ls = korvo::testing::run_program("/bin/ls", {dir.path()});
    EXPECT_EQ(ls.out.find("st"), std::string::npos) << ls.out;

    std::string m = dir.write(
      "m.c", "int b(void);\nint c(void);\nint main(void){return b() + c();}\n");
    const struct
    {
      const char *archive;
      bool debug;
    } cases[] = {{"copy.a", true}, {"nodebug.a", false}, {"thin.a", false}};
    for (const auto &c : cases)
    {
      SCOPED_TRACE(c.archive);
      ar_view v = read_ar(dir.file(c.archive));
      ASSERT_TRUE(v.ok);
      // Members carry the bare file name, so the objects from `sub` and `lib` look alike and are
      // told apart by position.
      EXPECT_EQ(v.names(), std::vector<std::string>({"a.o", "b.o", "a.o"}));
      EXPECT_TRUE(v.has_map);
      ASSERT_EQ(v.members.size(), 3u);
      EXPECT_EQ(v.members[0].data.find(".debug_info") != std::string::npos,
                c.debug);

      r = run("symlist", {c.archive});
      ASSERT_EQ(r.status, 0) << r.err;
      // `b` calls `a`, so besides the three definitions the listing has one undefined reference, "
      // U a", from `b.o`.
      for (const char *sym : {" T a\n", " T b\n", " T c\n", " U a\n"})
        EXPECT_NE(r.out.find(sym), std::string::npos) << sym << r.out;

      r = korvo::testing::run_program(
        "/usr/bin/gcc", {m, dir.file(c.archive), "-o", dir.file("m")});
      ASSERT_EQ(r.status, 0) << r.err;
      // `b()` is 40 + 1 and `c()` is 1, which makes 42 only if both members called `a.o` kept
      // their own code.
      EXPECT_EQ(korvo::testing::run_program(dir.file("m"), {}).status, 42);
    }
  }

  // Strips objects of targets other than the host and checks that their relocations survive with
  // kind, order and addends, first as single files and then as archive members.
  TEST_F(Recast, CrossTargetRelocationsSurviveStripDebug)
  {
    std::string clang = korvo::testing::bin_path("clang");
    if (!file_exists(clang))
      GTEST_SKIP() << "clang is not part of this build";
    std::string arm = cross_compile(
      "arm", "int ext(int);\nint v;\nint f(int x){return ext(x)+v;}\n",
      "armv7-linux-gnueabi");
    // A small assembler file whose data holds two words to relocate: one against an undefined
    // symbol, one against a defined symbol with an addend of 4.
    dir.write("k.s", "  .text\n  .globl scale\nscale:\n  add $r1 = $r2, $r3\n"
                     "  .data\n  .word ext\n  .word scale + 4\n");
    run_result_t r = korvo::testing::run_program(
      clang, {"-cc1as", "-triple", "korvo-unknown-elf", "-filetype", "obj",
              "-o", dir.file("k.o"), dir.file("k.s")});
    ASSERT_EQ(r.status, 0) << r.err;
    // With debugging information the ARM object has relocations in its
    // debug sections too: only those go.
    r = korvo::testing::run_program(
      clang, {"--target=armv7-linux-gnueabi", "-g", "-c", dir.file("arm.c"),
              "-o", dir.file("armg.o")});
    ASSERT_EQ(r.status, 0) << r.err;

    for (const char *name : {"arm.o", "armg.o", "k.o"})
    {
      std::string out = std::string("s-") + name;
      r = run("strip", {"-g", name, "-o", out});
      ASSERT_EQ(r.status, 0) << name << r.err;
      elf_view in = read_elf(dir.file(name)), got = read_elf(dir.file(out));
      ASSERT_TRUE(got.ok);
      EXPECT_EQ(got.machine, in.machine);
      // The expected list is the input's own, less the relocations that apply to debugging
      // sections. It must not be empty, or the comparison would hold without testing anything.
      std::vector<elf_reloc> want;
      for (const elf_reloc &x : in.relocs)
        if (std::get<0>(x).compare(0, 7, ".debug_") != 0)
          want.push_back(x);
      EXPECT_FALSE(want.empty());
      EXPECT_EQ(got.relocs, want) << name;
      // Each relocation section keeps its kind and name, and the code
      // keeps the addends it holds in place.
      for (const auto &s : in.sections)
        if ((s.second.type == SHT_REL || s.second.type == SHT_RELA)
            && s.first.find(".debug_") == std::string::npos)
          EXPECT_EQ(got.sections[s.first].type, s.second.type)
            << name << " " << s.first;
      // The ARM object uses REL entries, whose addends lie in the code, and `read_elf` reports
      // those as 0. This comparison of the bytes is what would reveal a lost addend.
      EXPECT_EQ(got.sections[".text"].data, in.sections[".text"].data) << name;
    }
    EXPECT_EQ(read_elf(dir.file("s-arm.o")).sections[".rel.text"].type,
              (unsigned)SHT_REL);

    // The same inside an archive: each member is repaired on its own.
    korvo::testing::write_file(
      dir.file("k.a"), make_archive({{"k.o", slurp(dir.file("k.o"))},
                                     {"arm.o", slurp(dir.file("armg.o"))}}));
    r = run("strip", {"-g", "k.a"});
    ASSERT_EQ(r.status, 0) << r.err;
    ar_view v = read_ar(dir.file("k.a"));
    ASSERT_EQ(v.members.size(), 2u);
    korvo::testing::write_file(dir.file("m0.o"), v.members[0].data);
    korvo::testing::write_file(dir.file("m1.o"), v.members[1].data);
    // Member 0 was built from `k.o` and member 1 from `armg.o`, so each has to match the file
    // stripped on its own above.
    EXPECT_EQ(read_elf(dir.file("m0.o")).relocs, read_elf(dir.file("s-k.o")).relocs);
    EXPECT_EQ(read_elf(dir.file("m1.o")).relocs,
              read_elf(dir.file("s-armg.o")).relocs);
  }

  // Strips two hand-written objects in place, links them and runs the result in the simulator,
  // which shows that what strip leaves is still enough for the linker.
  TEST_F(Recast, StrippedKorvoObjectsLinkAndRun)
  {
    std::string clang = korvo::testing::bin_path("clang");
    std::string varn = korvo::testing::bin_path("varn");
    std::string sim = korvo::testing::bin_path("korvosim");
    if (!file_exists(clang) || !file_exists(varn) || !file_exists(sim))
      GTEST_SKIP() << "clang, varn or korvosim is not part of this build";
    // The example sources are found through this environment variable. It has to be set when the
    // tools are built; otherwise the test fails and is not skipped.
    const char *src = getenv("KORVO_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    for (const char *name : {"hello-start", "hello-puts"})
    {
      std::string s = std::string(src) + "/varn/examples/" + name + ".s";
      run_result_t r = korvo::testing::run_program(
        clang, {"-cc1as", "-triple", "korvo-unknown-elf", "-filetype", "obj",
                "-o", dir.file(std::string(name) + ".o"), s});
      ASSERT_EQ(r.status, 0) << r.err;
      r = run("strip", {"-g", std::string(name) + ".o"});
      ASSERT_EQ(r.status, 0) << r.err;
    }
    run_result_t r = korvo::testing::run_program(
      varn, {"-o", dir.file("hello"), dir.file("hello-start.o"),
             dir.file("hello-puts.o")});
    ASSERT_EQ(r.status, 0) << r.err;
    r = korvo::testing::run_program(sim, {dir.file("hello")});
    EXPECT_EQ(r.status, 42) << r.err;
    EXPECT_EQ(r.out, "Hello from two Korvo objects!\n");
  }

  // Turns a small ELF program into a raw image and runs both forms, which must give the same
  // status and output.
  TEST_F(Recast, KorvoBinaryRunsInSimulator)
  {
    std::string sim = korvo::testing::bin_path("korvosim");
    if (!file_exists(sim))
      GTEST_SKIP() << "korvosim is not part of this build";
    // A raw image starts at 4 after the size word; the program halts with
    // 42 in r1, the exit status.
    std::vector<uint32_t> code = {5 * 4, (1 << 17) | 42, 0x05400000,
                                  0x00400000, 0x00400000, 0x00400000};
    korvo_test::elf_writer_t w;
    // The first word of the code is the size, 5 * 4 = 20 for the five words after it, so execution
    // starts at byte 4.
    w.Entry = 4;
    w.add_code(".text", 0, code);
    w.add_segment(0, korvo_test::words(code), code.size() * 4);
    ASSERT_TRUE(w.write(dir.file("t.elf")));
    run_result_t r = run("recast", {"-O", "binary", "t.elf", "t.bin"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The raw image must be the six words as the target stores them, 24 bytes in all. The
    // temporary returned by `words` lives until the end of the statement, long enough for the
    // string to copy it.
    EXPECT_EQ(slurp(dir.file("t.bin")), std::string((const char *)korvo_test::words(code).data(), 24));
    run_result_t a = korvo::testing::run_program(sim, {"-b", dir.file("t.elf")});
    run_result_t b = korvo::testing::run_program(sim, {"-b", dir.file("t.bin")});
    EXPECT_EQ(a.status, 42) << a.err;
    EXPECT_EQ(a.status, b.status) << a.err << "|" << b.err << "|" << a.out << "|" << b.out;
    EXPECT_EQ(a.out, b.out);
  }

  // Covers the command line itself: a missing operand, the help text, a bad byte number, an empty
  // input, and an output that is the same file as the input.
  TEST_F(Recast, UsageAndDefaults)
  {
    run_result_t r = run("recast", {});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Usage: recast [option(s)] in-file [out-file]"),
              std::string::npos);
    r = run("strip", {"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("  -I --input-target=<bfdname>      Assume input file"),
              std::string::npos) << r.out;
    // No interleave is given, so byte 1 has nothing to be smaller than. The input `x` does not
    // exist either, so the expected message comes from checking the options and not from reading
    // the file.
    r = run("recast", {"-b", "1", "x"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("byte number must be less than interleave"),
              std::string::npos);
    dir.write("empty.o", "");
    r = run("recast", {"empty.o", "x.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("error: the input file 'empty.o' is empty"),
              std::string::npos);

    // Output equal to input: replaced through a temporary file.
    compile("a", "int f(void){return 1;}\n", {"-g"});
    r = run("recast", {"-g", "a.o", "a.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_elf(dir.file("a.o")).sections.count(".debug_info"), 0u);
  }
  TEST_F(Recast, LibcArchiveStripDebugKeepsMembersAndMap)
  {
    copy_of(libc_a, "libc.a");
    // Read in full before the run, because the archive is about to be stripped in place.
    ar_view before = read_ar(dir.file("libc.a"));
    run_result_t r = run("strip", {"-g", "-D", "libc.a"});
    ASSERT_EQ(r.status, 0) << r.err;
    ar_view after = read_ar(dir.file("libc.a"));
    ASSERT_EQ(after.members.size(), before.members.size());
    for (size_t i = 0; i < after.members.size(); ++i)
      ASSERT_EQ(after.members[i].name, before.members[i].name);
    EXPECT_TRUE(after.has_map);
  }

  // Splits an object with its `.dwo` sections inside into two files: one with those sections and
  // one with the rest. The second part checks which symbols `-x` keeps in a COFF object.
  TEST_F(Recast, DwoSectionsAndCoffComdat)
  {
    std::string clang = korvo::testing::bin_path("clang");
    if (!file_exists(clang))
      GTEST_SKIP() << "clang is not part of this build";
    std::string src = dir.write("d.c", "int f(int x){return x*2;}\n");
    // With `=single` the split debugging sections stay in the object itself and don't go to a
    // separate file, so both options have something to work on.
    run_result_t r = korvo::testing::run_program(
      clang, {"-g", "-gsplit-dwarf=single", "-c", src, "-o", dir.file("d.o")});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run("recast", {"--extract-dwo", "d.o", "only.dwo"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run("recast", {"--strip-dwo", "d.o", "nodwo.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto ends_dwo = [](const std::string &n) {
      return n.size() >= 4 && n.compare(n.size() - 4, 4, ".dwo") == 0;
    };
    elf_view in = read_elf(dir.file("d.o"));
    elf_view dwo = read_elf(dir.file("only.dwo"));
    elf_view rest = read_elf(dir.file("nodwo.o"));
    size_t in_dwo = 0, got_dwo = 0;
    // Each match adds 1. The view is keyed by name, so this counts distinct names, in the same way
    // for the input and the extracted file.
    for (const auto &s : in.sections)
      in_dwo += ends_dwo(s.first);
    ASSERT_GT(in_dwo, 0u);
    for (const auto &s : dwo.sections)
    {
      got_dwo += ends_dwo(s.first);
      // Besides the `.dwo` sections the extracted file may hold just what any ELF file needs: the
      // string and symbol tables and a nameless section.
      EXPECT_TRUE(ends_dwo(s.first) || s.first.empty() || s.first == ".shstrtab"
                  || s.first == ".symtab" || s.first == ".strtab")
        << s.first;
    }
    EXPECT_EQ(got_dwo, in_dwo);
    for (const auto &s : rest.sections)
      EXPECT_FALSE(ends_dwo(s.first)) << s.first;
    // The plain `.debug_info` is the skeleton that refers to the split part, so it has to stay in
    // the stripped file.
    EXPECT_EQ(rest.sections.count(".debug_info"), 1u);
    EXPECT_TRUE(rest.sections.count(".text"));

    // COFF: symbols of COMDAT (link-once) sections stay under -x, the
    // section symbols of the plain data section go.
    std::string cc = dir.write("c.cc", "inline int f(int x){return x+1;}\n"
                                       "int g(int y){return f(y);}\n"
                                       "int d = 1;\n");
    r = korvo::testing::run_program(
      clang, {"--target=x86_64-pc-windows-msvc", "-c", cc, "-o", dir.file("c.obj")});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run("recast", {"-x", "c.obj", "c2.obj"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run("symlist", {"c2.obj"});
    ASSERT_EQ(r.status, 0) << r.err;
    // `?f@@YAHH@Z` is `int f(int)` in Microsoft's mangling. Being inline, the function gets a
    // COMDAT `.text` section of its own, whose section symbol is the one expected in the next
    // check.
    EXPECT_NE(r.out.find(" T ?f@@YAHH@Z\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" t .text\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(" d .data\n"), std::string::npos) << r.out;
  }
}

namespace
{
  // The object of `description` with the size of its one progbits section
  // replaced by `size`.
  std::vector<uint8_t> with_claimed_size(const std::string &description,
                                         uint64_t size)
  {
    std::vector<uint8_t> o = korvo_test::build_elf_object(description);
    // Byte 4 of an ELF file is its class, 2 for 64-bit, and byte 5 its byte order, 2 for
    // big-endian. The offsets and widths below depend on them.
    bool is64 = o[4] == 2, big = o[5] == 2;
    // Reads a number in the object's own byte order. In a big-endian file a 4-byte field has its
    // lowest byte at `at + 3`, so the index runs backwards.
    auto get = [&](size_t at, int n) {
      uint64_t v = 0;
      for (int i = 0; i < n; i++)
        v |= (uint64_t)o[at + (big ? n - 1 - i : i)] << (8 * i);
      return v;
    };
    // Finds the section header table from the ELF header: its offset at 40 or 32, the size of an
    // entry at 58 or 46 and the number of entries at 60 or 48, for 64-bit and 32-bit files.
    uint64_t shoff = is64 ? get(40, 8) : get(32, 4);
    unsigned shentsize = get(is64 ? 58 : 46, 2), shnum = get(is64 ? 60 : 48, 2);
    for (unsigned i = 1; i < shnum; i++)
    {
      size_t sh = shoff + i * shentsize;
      // Type 1 is SHT_PROGBITS. The loop changes every section of that type, so the description
      // should hold a single one.
      if (get(sh + 4, 4) != 1)
        continue;
      // The size field is at byte 32 of a 64-bit section header and 8 bytes wide, or at byte 20
      // and 4 bytes wide in a 32-bit one. Higher bytes of `size` are dropped in the narrow form.
      size_t at = sh + (is64 ? 32 : 20);
      int n = is64 ? 8 : 4;
      for (int b = 0; b < n; b++)
        o[at + (big ? n - 1 - b : b)] = (uint8_t)(size >> (8 * b));
    }
    return o;
  }

  // A section that claims more bytes than the file holds is reported
  // before anything is allocated for it, for Korvo (through the generic
  // ELF target) and x86 objects alike; nothing is written.
  TEST_F(Recast, ClaimedSizePastTheEndOfTheFile)
  {
    struct
    {
      const char *name;
      const char *header;
    } inputs[] = {
      {"korvo.o", "class 32\ndata msb\nmachine 0xbeeb\n"},
      {"x86.o", "class 64\ndata lsb\nmachine 62\n"},
    };
    for (const auto &in : inputs)
    {
      SCOPED_TRACE(in.name);
      // The claimed size, 0xfff00000, is just below 4 GiB: it fits the 32-bit header field and is
      // far more than the four bytes the section really has.
      std::vector<uint8_t> bytes = with_claimed_size(
        std::string(in.header)
          + "nosymtab\nsection .text progbits flags=ax hex=00112233\n",
        0xfff00000);
      std::string original(bytes.begin(), bytes.end());
      dir.write(in.name, original);
      for (const char *program : {"recast", "strip"})
      {
        SCOPED_TRACE(program);
        std::vector<std::string> args = {in.name, "out.o"};
        // The second letter tells "strip" from "recast", since strip needs `-o` before its output
        // name.
        if (program[1] == 't')
          args = {in.name, "-o", "out.o"};
        run_result_t r = run(program, args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(std::string(program) + ":" + in.name
                             + "[.text]: file truncated\n"),
                  std::string::npos)
          << r.err;
        // Either message would mean that the claimed size had reached an allocation before being
        // compared with the length of the file.
        EXPECT_EQ(r.err.find("too large"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("out of memory"), std::string::npos) << r.err;
        EXPECT_FALSE(file_exists(dir.file("out.o")));
      }
      // In place: the input stays as it was.
      run_result_t r = run("strip", {in.name});
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_EQ(korvo::testing::read_file(dir.file(in.name)), original);
    }
  }
}

namespace
{
  // A relocation section that the object library hands over as plain
  // bytes (it links to no symbol table, or its sh_info names itself,
  // another relocation section, or nothing) stops the copy, naming the
  // section: its symbol numbers would not survive the new symbol table.
  TEST_F(Recast, StrayRelocationSectionsAreRefused)
  {
    // .text 1, .data 2, .rela.text 3, .rela.data 4, .symtab 5, .strtab 6.
    // One R_X86_64_PC32 at 1 against symbol 2 ("here").
    const std::string one_reloc
      = "hex=010000000000000002000000020000000000000000000000";
    // Describes an object whose relocation sections can be given wrong links and targets. The
    // numbers in the cases refer to the order of sections listed above, so adding a section here
    // would shift them: "5" is the symbol table and "6" the string table.
    auto object = [&](const std::string &text_link,
                      const std::string &text_info,
                      const std::string &data_info) {
      return "section .text progbits flags=ax hex=e800000000c3\n"
             "section .data progbits flags=wa hex=0000000000000000\n"
             "section .rela.text rela entsize=24 link="
             + text_link + " info=" + text_info + " " + one_reloc + "\n"
             + "section .rela.data rela link=5 entsize=24 info=" + data_info
             + " " + one_reloc + "\n"
             + "symbol t.c type=file section=abs bind=local\n"
               "symbol here section=.text bind=local type=func\n"
               "symbol main section=.text bind=global type=func size=6\n";
    };
    struct
    {
      const char *text_link, *text_info, *data_info;
      // The text expected after the program and file name, so the full message reads, for example,
      // "strip:in.o[.rela.text]: relocations apply to no section".
      const char *message;
    } cases[] = {
      {"5", ".rela.data", ".rela.text",
       "[.rela.text]: relocations apply to relocation section `.rela.data'"},
      {"5", ".rela.text", ".data",
       "[.rela.text]: relocations apply to relocation section `.rela.text'"},
      {"5", "0", ".data", "[.rela.text]: relocations apply to no section"},
      {"6", ".text", ".data",
       "[.rela.text]: relocations link to no symbol table"},
      {"0", ".text", ".data",
       "[.rela.text]: relocations link to no symbol table"},
    };
    for (const auto &c : cases)
    {
      SCOPED_TRACE(std::string(c.text_link) + " " + c.text_info);
      std::vector<uint8_t> bytes = korvo_test::build_elf_object(
        object(c.text_link, c.text_info, c.data_info));
      std::string original(bytes.begin(), bytes.end());
      dir.write("in.o", original);
      // The same input serves all these runs, the in-place strip included, because a refused copy
      // must leave it unchanged.
      const std::vector<std::vector<std::string>> runs = {
        {"strip", "-D", "-o", "out.o", "in.o"},
        {"strip", "--strip-unneeded", "-o", "out.o", "in.o"},
        {"strip", "in.o"},
        {"recast", "in.o", "out.o"},
        {"recast", "--strip-unneeded", "in.o", "out.o"},
      };
      for (const auto &argv : runs)
      {
        SCOPED_TRACE(argv[1]);
        run_result_t r
          = run(argv[0], std::vector<std::string>(argv.begin() + 1, argv.end()));
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(argv[0] + ":in.o" + c.message), std::string::npos)
          << r.err;
        EXPECT_FALSE(file_exists(dir.file("out.o")));
        EXPECT_EQ(korvo::testing::read_file(dir.file("in.o")), original);
      }
    }
    // As an archive member: the archive stays as it was.
    ASSERT_EQ(run("shelver", {"rc", "lib.a", "in.o"}).status, 0);
    const std::string archive = korvo::testing::read_file(dir.file("lib.a"));
    run_result_t r = run("strip", {"lib.a"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("strip:lib.a(in.o)[.rela.text]: "), std::string::npos)
      << r.err;
    EXPECT_EQ(korvo::testing::read_file(dir.file("lib.a")), archive);

    // The same relocations on their own sections copy as ever.
    std::vector<uint8_t> sound
      = korvo_test::build_elf_object(object("5", ".text", ".data"));
    dir.write("in.o", std::string(sound.begin(), sound.end()));
    r = run("strip", {"--strip-unneeded", "-o", "out.o", "in.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    elf_view v = read_elf(dir.file("out.o"));
    ASSERT_TRUE(v.ok);
    // One relocation from each of the two sections: both are kept, although `--strip-unneeded`
    // rebuilds the symbol table they refer to.
    EXPECT_EQ(v.relocs.size(), 2u);
  }
}

namespace
{
  // A section of a type the object library does not know, named like a
  // relocation section and with relocations of its own, comes out as a
  // relocation section of stale bytes: the written copy is checked, and
  // refused naming the section.
  TEST_F(Recast, UnsoundRelocationsOfTheCopyAreRefused)
  {
    // The type 0x800004 is none of the standard ones, so nothing but the name suggests
    // relocations. The last line gives the section a relocation of its own, which creates a second
    // relocation section, `.rela.rela.foo`.
    std::vector<uint8_t> bytes = korvo_test::build_elf_object(
      "section .text progbits flags=ax hex=e800000000c3\n"
      "section .rela.foo 0x800004 entsize=24 "
      "hex=010000000000000002000000020000000000000000000000\n"
      "symbol t.c type=file section=abs bind=local\n"
      "symbol here section=.text bind=local type=func\n"
      "symbol main section=.text bind=global type=func size=6\n"
      "reloc .text 1 here 2 -4\n"
      "reloc .rela.foo 0 here 1\n");
    const std::string original(bytes.begin(), bytes.end());
    dir.write("in.o", original);
    const struct
    {
      std::vector<std::string> argv;
      // The two programs report different sections: strip names `.rela.foo` itself, recast the
      // relocations that apply to it.
      const char *message;
    } runs[] = {
      {{"strip", "-o", "out.o", "in.o"},
       "strip:in.o[.rela.foo]: relocations link to no symbol table"},
      {{"strip", "in.o"},
       "strip:in.o[.rela.foo]: relocations link to no symbol table"},
      {{"recast", "in.o", "out.o"},
       "recast:in.o[.rela.rela.foo]: relocations apply to relocation "
       "section `.rela.foo'"},
    };
    for (const auto &c : runs)
    {
      SCOPED_TRACE(c.argv.back());
      run_result_t r = run(c.argv[0], std::vector<std::string>(
                                        c.argv.begin() + 1, c.argv.end()));
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      EXPECT_FALSE(file_exists(dir.file("out.o")));
      EXPECT_EQ(korvo::testing::read_file(dir.file("in.o")), original);
      // Only the user's files are named.
      EXPECT_EQ(r.err.find(": st"), std::string::npos) << r.err;
    }
    // As an archive member: the archive stays as it was.
    ASSERT_EQ(run("shelver", {"rc", "lib.a", "in.o"}).status, 0);
    const std::string archive = korvo::testing::read_file(dir.file("lib.a"));
    run_result_t r = run("strip", {"lib.a"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("strip:lib.a(in.o)[.rela.foo]: relocations link to "
                         "no symbol table"),
              std::string::npos)
      << r.err;
    EXPECT_EQ(korvo::testing::read_file(dir.file("lib.a")), archive);
  }
}

namespace
{
  // A section aligned past 256 MiB would place the copy's sections that
  // far into the output: the copy is refused naming the file and the
  // section, and writes nothing; a section removed from the copy does not
  // count.
  TEST_F(Recast, AbsurdAlignmentsAreRefused)
  {
    // The common start of the x86 cases. It also serves further down to tell them from the Korvo
    // case, by comparing the beginning of the description.
    const std::string x86 = "class 64\ndata lsb\nmachine 62\n"
                            "section .text progbits flags=ax hex=c3\n"
                            "symbol main section=.text type=func size=1\n";
    struct
    {
      std::string object;
      // Given as far as it is checked: one case leaves out the limit at the end of its message,
      // which the search still finds as a part.
      const char *section, *message;
    } cases[] = {
      {x86 + "section .comment progbits flags=MS entsize=1 "
             "align=0x10000000000 str=note\\0\n",
       ".comment", "alignment 0x10000000000 is too large (at most 0x10000000)"},
      {x86 + "section .bss nobits flags=wa size=16 align=0x80000000\n",
       ".bss", "alignment 0x80000000 is too large (at most 0x10000000)"},
      {x86 + "section .data progbits flags=wa hex=01 align=0x4000000000000000\n",
       ".data", "alignment 0x4000000000000000 is too large"},
      {"class 32\ndata msb\nmachine 0xbeeb\n"
       "section .text progbits flags=ax hex=00000000\n"
       "section .data progbits flags=wa hex=00000001 align=0x20000000\n"
       "symbol main section=.text type=func size=4\n",
       ".data", "alignment 0x20000000 is too large (at most 0x10000000)"},
    };
    for (const auto &c : cases)
    {
      SCOPED_TRACE(c.section);
      std::vector<uint8_t> bytes = korvo_test::build_elf_object(c.object);
      const std::string original(bytes.begin(), bytes.end());
      dir.write("in.o", original);
      // Removing `.text` doesn't help, because the section with the large alignment is still
      // copied. The last run strips in place and must leave the input as it was.
      const std::vector<std::vector<std::string>> runs = {
        {"recast", "in.o", "out.o"},
        {"recast", "-R", ".text", "in.o", "out.o"},
        {"strip", "-K", "main", "--strip-unneeded", "-o", "out.o", "in.o"},
        {"strip", "in.o"},
      };
      for (const auto &argv : runs)
      {
        SCOPED_TRACE(argv[1]);
        run_result_t r
          = run(argv[0], std::vector<std::string>(argv.begin() + 1, argv.end()));
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(argv[0] + ":in.o[" + c.section + "]: "
                             + c.message),
                  std::string::npos)
          << r.err;
        EXPECT_FALSE(file_exists(dir.file("out.o")));
        // Comparing inside `EXPECT_TRUE` keeps the binary contents out of the failure message,
        // which `EXPECT_EQ` would print.
        EXPECT_TRUE(korvo::testing::read_file(dir.file("in.o")) == original);
      }
      // Without the section the copy goes through, and stays small.
      run_result_t r = run("recast", {"-R", c.section, "in.o", "out.o"});
      EXPECT_EQ(r.status, 0) << r.err;
      elf_view v = read_elf(dir.file("out.o"));
      EXPECT_TRUE(v.ok);
      EXPECT_EQ(v.sections.count(c.section), 0u);
      // A section placed at a multiple of its huge alignment would make the file at least that
      // long; staying under 64 KiB shows that no such padding was written.
      EXPECT_LT(korvo::testing::read_file(dir.file("out.o")).size(), 65536u);
      // The next case expects its refused runs to leave no `out.o`, so the one from this
      // successful copy has to go.
      std::remove(dir.file("out.o").c_str());
      // As an archive member: the archive stays as it was. (A member of
      // an architecture the library does not know is copied byte for
      // byte when its copy fails.)
      if (c.object.compare(0, x86.size(), x86) != 0)
        continue;
      // With an archive left from an earlier case, `rc` would update it instead of creating a new
      // one.
      std::remove(dir.file("lib.a").c_str());
      ASSERT_EQ(run("shelver", {"rc", "lib.a", "in.o"}).status, 0);
      const std::string archive = korvo::testing::read_file(dir.file("lib.a"));
      r = run("strip", {"lib.a"});
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find(std::string("strip:lib.a(in.o)[") + c.section
                           + "]: " + c.message),
                std::string::npos)
        << r.err;
      EXPECT_TRUE(korvo::testing::read_file(dir.file("lib.a")) == archive);
    }
  }

  // Large alignments that programs use (64 KiB and 2 MiB data, a section
  // at the 256 MiB limit) copy as ever: the copies keep them, a copy of a
  // copy is the same file, and the stripped object links and runs.
  TEST_F(Recast, LargeSaneAlignmentsCopyAndRun)
  {
    std::string varn = korvo::testing::bin_path("varn");
    if (!file_exists(varn))
      GTEST_SKIP() << "varn is not part of this build";
    // `page` has an initial value and goes to `.data`; `huge` has none and goes to `.bss`, where
    // `-fno-common` makes sure it is placed. The program prints each address modulo its alignment,
    // which is 0 when the linker has honoured it.
    compile("big",
            "#include <stdio.h>\n"
            "#include <stdint.h>\n"
            "char page[64] __attribute__((aligned(0x10000))) = {1};\n"
            "char huge[64] __attribute__((aligned(0x200000)));\n"
            "int main(void)\n"
            "{\n"
            "  huge[1] = 2;\n"
            "  printf(\"%d %d %d\\n\", (int)((uintptr_t)page % 0x10000),\n"
            "         (int)((uintptr_t)huge % 0x200000), page[0] + huge[1]);\n"
            "  return 0;\n"
            "}\n",
            {"-O1", "-fno-pie", "-fno-common"});
    // Walks the sections as `read_elf` does but records `sh_addralign`, which the view doesn't
    // hold.
    auto alignments = [](const std::string &path) {
      std::map<std::string, uint64_t> out;
      elf_version(EV_CURRENT);
      int fd = open(path.c_str(), O_RDONLY);
      Elf *e = elf_begin(fd, ELF_C_READ, nullptr);
      size_t shstrndx = 0;
      if (e && elf_getshdrstrndx(e, &shstrndx) == 0)
        for (Elf_Scn *s = elf_nextscn(e, nullptr); s; s = elf_nextscn(e, s))
        {
          GElf_Shdr sh;
          gelf_getshdr(s, &sh);
          out[elf_strptr(e, shstrndx, sh.sh_name)] = sh.sh_addralign;
        }
      if (e)
        elf_end(e);
      close(fd);
      return out;
    };
    std::map<std::string, uint64_t> in = alignments(dir.file("big.o"));
    // Preconditions on the compiler's output: 64 KiB for `.data` and 2 MiB for `.bss`. Without
    // them the checks on the copies would say nothing about large alignments.
    ASSERT_EQ(in[".data"], 0x10000u);
    ASSERT_EQ(in[".bss"], 0x200000u);
    // The order matters: both rounds write `c1.o`, and the link below needs the stripped one, so
    // strip has to come last.
    for (const std::vector<std::string> &argv :
         {std::vector<std::string>{"recast", "big.o", "c1.o"},
          std::vector<std::string>{"strip", "--strip-unneeded", "-o", "c1.o",
                                   "big.o"}})
    {
      SCOPED_TRACE(argv[1]);
      run_result_t r
        = run(argv[0], std::vector<std::string>(argv.begin() + 1, argv.end()));
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(alignments(dir.file("c1.o"))[".data"], 0x10000u);
      EXPECT_EQ(alignments(dir.file("c1.o"))[".bss"], 0x200000u);
      // Applies the same program to its own output. A second pass has nothing left to change, so
      // the files must be identical.
      r = run(argv[0], argv[0] == "recast"
                         ? std::vector<std::string>{"c1.o", "c2.o"}
                         : std::vector<std::string>{"--strip-unneeded", "-o",
                                                    "c2.o", "c1.o"});
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(korvo::testing::read_file(dir.file("c2.o"))
                  == korvo::testing::read_file(dir.file("c1.o")));
    }
    // The stripped object in a static program linked by varn.
    auto gcc_file = [](const std::string &name) {
      // gcc prints the full path of the file followed by a newline, which has to be removed before
      // the path can serve as an argument.
      std::string s = korvo::testing::run_program(
                        "/usr/bin/gcc", {"-print-file-name=" + name})
                        .out;
      while (!s.empty() && s.back() == '\n')
        s.pop_back();
      return s;
    };
    // Follows the usual order of a static link: the start files first, then the object and the
    // libraries, and the closing files last. The group lets the linker go over the libraries
    // repeatedly, since they refer to each other.
    run_result_t r = korvo::testing::run_program(
      varn, {"-static", "-o", dir.file("big"), gcc_file("crt1.o"),
             gcc_file("crti.o"), gcc_file("crtbeginT.o"), dir.file("c1.o"),
             "--start-group", gcc_file("libgcc.a"), gcc_file("libgcc_eh.a"),
             gcc_file("libc.a"), "--end-group", gcc_file("crtend.o"),
             gcc_file("crtn.o")});
    ASSERT_EQ(r.status, 0) << r.err;
    r = korvo::testing::run_program(dir.file("big"), {});
    EXPECT_EQ(r.status, 0) << r.err;
    // Two remainders of 0 for the aligned addresses, then `page[0] + huge[1]`, which is 1 + 2.
    EXPECT_EQ(r.out, "0 0 3\n");

    // A section at the limit itself is copied.
    std::vector<uint8_t> bytes = korvo_test::build_elf_object(
      "section .text progbits flags=ax hex=c3\n"
      "section .bss nobits flags=wa size=16 align=0x10000000\n"
      "symbol main section=.text type=func size=1\n");
    dir.write("limit.o", std::string(bytes.begin(), bytes.end()));
    r = run("strip", {"-K", "main", "--strip-unneeded", "-o", "c3.o",
                      "limit.o"});
    EXPECT_EQ(r.status, 0) << r.err;
    // 0x10000000 is 256 MiB and still allowed, while the refused cases start at twice that. A
    // section without file contents keeps the input small in spite of the alignment.
    EXPECT_EQ(alignments(dir.file("c3.o"))[".bss"], 0x10000000u);
  }
}
