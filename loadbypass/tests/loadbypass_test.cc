// End-to-end tests of loadbypass on small hand-made executables.

#include "korvo-run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
  typedef std::vector<unsigned char> bytes_t;

  // Layout of the test executable: one code segment of eight words at
  // 0x1000, file offset 0x60, entry point at its second word.
  const uint32_t seg_vaddr = 0x1000;
  // The 52-byte ELF header and one 32-byte program header end at 0x54, so the words start clear of
  // both and the bytes between stay zero.
  const uint32_t seg_offset = 0x60;
  // The word at 0x1000 lies in the segment but before the entry point, which lets AddressChecks
  // tell the start of the segment from the start of the accepted range.
  const uint32_t entry = 0x1004;

  // Builds a load instruction from its fields. With the defaults, ldt(2) is 0x02800000 | 0x20000 |
  // 0x2000 | 0x100 | 3 = 0x02822103. Adding one to the type adds 0x80, so ldt(3) is 0x02822183.
  uint32_t ldt(unsigned type, unsigned rd = 1, unsigned ra = 2,
               unsigned imm = 3)
  {
    return 0x02800000u | rd << 17 | ra << 12 | type << 7 | imm;
  }

  // The defaults describe a file the program accepts. RefusedFilesStayUnchanged changes one field
  // at a time, so each refusal has a single cause.
  struct elf_options_t
  {
    unsigned char elf_class = 1;  // ELFCLASS32
    unsigned char data = 2;       // ELFDATA2MSB
    uint16_t machine = 0xBEEB;
    uint32_t flags = 5;           // PF_R | PF_X
  };

  // Stores the low n bytes of v at offset at. The loop goes from the least significant byte up and
  // mirrors the index for big-endian, so 0x1004 in four bytes becomes 00 00 10 04. The vector must
  // already be long enough.
  void put(bytes_t &b, size_t at, uint64_t v, int n, bool big)
  {
    for (int i = 0; i < n; i++)
      b[at + (big ? n - 1 - i : i)] = (v >> (8 * i)) & 0xff;
  }

  // A 32-bit executable with one loadable segment holding `words`.
  bytes_t make_elf(const std::vector<uint32_t> &words,
                   const elf_options_t &o = elf_options_t())
  {
    bool big = o.data == 2;
    bytes_t b(seg_offset + 4 * words.size(), 0);
    const unsigned char ident[] = {0x7f, 'E', 'L', 'F', o.elf_class, o.data, 1};
    std::copy(std::begin(ident), std::end(ident), b.begin());
    put(b, 16, 2, 2, big);          // e_type: executable
    put(b, 18, o.machine, 2, big);
    put(b, 20, 1, 4, big);          // e_version
    put(b, 24, entry, 4, big);
    // The program header follows the ELF header directly, so its fields below start at offset 52.
    put(b, 28, 52, 4, big);         // e_phoff
    put(b, 40, 52, 2, big);         // e_ehsize
    put(b, 42, 32, 2, big);         // e_phentsize
    put(b, 44, 1, 2, big);          // e_phnum
    put(b, 46, 40, 2, big);         // e_shentsize
    put(b, 52, 1, 4, big);          // p_type: PT_LOAD
    put(b, 56, seg_offset, 4, big);
    put(b, 60, seg_vaddr, 4, big);
    put(b, 64, seg_vaddr, 4, big);
    put(b, 68, 4 * words.size(), 4, big);
    put(b, 72, 4 * words.size(), 4, big);
    put(b, 76, o.flags, 4, big);
    put(b, 80, 4, 4, big);
    // Instruction words are big-endian even when the headers are written little-endian, which
    // matches how word_at reads them back.
    for (size_t i = 0; i < words.size(); i++)
      put(b, seg_offset + 4 * i, words[i], 4, true);
    return b;
  }

  struct result_t
  {
    int status;
    std::string err;
  };

  class LoadBypass : public ::testing::Test
  {
  protected:
    // googletest builds a new fixture object for each test, so each test has its own directory
    // object and can reuse the name a.elf.
    korvo::testing::TempDir dir{"loadbypass-test"};

    std::string path(const std::string &name) { return dir.file(name); }

    void write(const std::string &name, const bytes_t &bytes)
    {
      dir.write(name, std::string(bytes.begin(), bytes.end()));
    }

    bytes_t read(const std::string &name)
    {
      std::string b = korvo::testing::read_file(path(name));
      return bytes_t(b.begin(), b.end());
    }

    // Maps the address to a file offset through the segment, so 0x1008 is read at 0x60 + 8 = 0x68.
    // The address must lie inside the words passed to make_elf, as the index is not checked.
    uint32_t word_at(const std::string &name, uint32_t address)
    {
      bytes_t b = read(name);
      size_t at = seg_offset + address - seg_vaddr;
      // The first byte is cast before the shift because it would otherwise be promoted to int,
      // where a value of 0x80 or more reaches the sign bit.
      return uint32_t(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 |
             b[at + 3];
    }

    result_t run(const std::string &file, const std::string &input)
    {
      korvo::testing::run_result_t r = korvo::testing::run_program(
          korvo::testing::bin_path("loadbypass"), {path(file)}, input);
      return {r.status, r.err};
    }
  };

  TEST_F(LoadBypass, RewritesCachedLoadAndWarnsOnSecondRun)
  {
    // The third word sits at 0x1000 + 2 * 4 = 0x1008. Eight words give the filesz of 0x20 in the
    // expected text.
    write("a.elf", make_elf({0, 0, ldt(2), 0, 0, 0, 0, 0}));
    result_t r = run("a.elf", "0x1008\n");
    EXPECT_EQ(r.status, 0) << r.err;
    // The whole of stderr is compared here, so this is the place that pins the exact format. The
    // opcode is the word shifted right by 22: 0x02822103 gives 0xa.
    EXPECT_EQ(r.err,
              "Info: ELF entry=1004 vaddr=1000 offset=60 filesz=20\n"
              "--\nInfo: Read 0x02822103 at address 0x1008\n"
              "Info: opc=0xa ldtype=0x2\n"
              "Info: Rewritten instruction to 0x02822183\n");
    EXPECT_EQ(word_at("a.elf", 0x1008), ldt(3));

    bytes_t before = read("a.elf");
    // 4104 is 0x1008 in decimal, so the second run also covers input without a base prefix.
    r = run("a.elf", "4104\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("Warning: instruction is already a bypass load\n"),
              std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Rewritten"), std::string::npos);
    EXPECT_EQ(read("a.elf"), before);
  }

  // Each case puts its word at the entry point and checks the status, the message and the word
  // left in the file. Types 2, 6, 18 and 20 are the cached loads here, and each turns into the
  // type one higher.
  TEST_F(LoadBypass, RewriteRulePerLoadType)
  {
    struct case_t
    {
      uint32_t word;
      uint32_t expect;  // the word afterwards
      int status;
      const char *message;  // expected in stderr, "" for none
    } cases[] = {
      // lbuc becomes lbum; guard, bundle bit and operands are kept.
      {0xa8000000u | ldt(18, 31, 7, 127), 0xa8000000u | ldt(19, 31, 7, 127),
       0, "Rewritten instruction to 0xaabe79ff"},
      {ldt(6), ldt(7), 0, "Rewritten"},
      {ldt(0), ldt(0), 1, "Error: instruction is not a load from cache\n"},
      {ldt(1), ldt(1), 1, "Error: instruction is not a load from cache\n"},
      {ldt(20), ldt(21), 0, "Rewritten"},
      {ldt(21), ldt(21), 0, ""},
      {ldt(30), ldt(30), 1, "Error: unused load type"},
      {0x02c40000u, 0x02c40000u, 1,
       "Error: instruction is not a load instruction\n"},
    };
    for (const case_t &c : cases)
    {
      SCOPED_TRACE(c.word);
      write("a.elf", make_elf({0, c.word}));
      result_t r = run("a.elf", "0x1004\n");
      EXPECT_EQ(r.status, c.status) << r.err;
      // An empty message is found at position 0, so cases with "" pass here and rest on the other
      // checks.
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      // Type 21 must be accepted without a warning, unlike type 3 in the test above.
      EXPECT_EQ(r.err.find("Warning"), std::string::npos) << r.err;
      EXPECT_EQ(word_at("a.elf", 0x1004), c.expect);
    }
  }

  // The accepted range runs from the entry point 0x1004 to the end of the segment at 0x1020,
  // exclusive, so 0x101c is the last good word. The other cases cover number syntax, alignment and
  // the line end that must follow each number. Empty input succeeds and changes nothing.
  TEST_F(LoadBypass, AddressChecks)
  {
    struct case_t
    {
      const char *input;
      int status;
      const char *message;
    } cases[] = {
      {"0x1004\n", 0, "Rewritten"},
      {"0x101c\n", 0, "Rewritten"},
      {"010034\n", 0, "Rewritten"},  // octal 0x101c
      {"  0x1004\n", 0, "Rewritten"},
      {"0x1000\n", 1, "Error: address 0x1000 out of range\n"},
      {"0x1020\n", 1, "Error: address 0x1020 out of range\n"},
      {"0x1006\n", 1, "Error: address 0x1006 unaligned (required: 4)\n"},
      {"0x1004 \n", 1, "Error: trailing characters\n"},
      {"0x1004", 1, "Error: trailing characters\n"},
      {"0x00000000001004\n", 1, "Error: trailing characters\n"},
      {"\n", 1, "Error: no digits were found\n"},
      {"-4\n", 1, "Error: negative address\n"},
      {"99999999999999\n", 1, "Error: address 0x5af3107a3fff out of range"},
      {"", 0, ""},
    };
    // Every word is a cached load, so a refusal can come only from the address or its syntax.
    std::vector<uint32_t> words(8, ldt(2));
    for (const case_t &c : cases)
    {
      SCOPED_TRACE(c.input);
      // The file is made anew for each case. Otherwise a repeated 0x1004 would find a bypass load
      // and print a warning in place of "Rewritten".
      write("a.elf", make_elf(words));
      result_t r = run("a.elf", c.input);
      EXPECT_EQ(r.status, c.status) << r.err;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      if (c.status != 0)
        EXPECT_EQ(r.err.find("Rewritten"), std::string::npos) << r.err;
    }
  }

  // Every address is checked before any word is written: a bad address,
  // a word that is no cached load or a bad line after good ones leaves the
  // file as it was.
  TEST_F(LoadBypass, AnErrorAnywhereLeavesTheFileUnchanged)
  {
    // The words lie at 0x1000 to 0x100c. After a good first address, the inputs fail in turn on a
    // word of type 0, on the address just past the segment, and on a line that is no number.
    for (const char *input : {"0x1004\n0x1008\n", "0x1004\n0x1010\n",
                              "0x1004\n0x100c\nzz\n"})
    {
      SCOPED_TRACE(input);
      bytes_t b = make_elf({0, ldt(2), ldt(0), ldt(2)});
      write("a.elf", b);
      result_t r = run("a.elf", input);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(read("a.elf"), b);
      EXPECT_EQ(r.err.find("Rewritten"), std::string::npos) << r.err;
    }

    // The same word twice: rewritten once, then found already bypassing.
    write("a.elf", make_elf({0, ldt(2), ldt(0), ldt(2)}));
    result_t r = run("a.elf", "0x1004\n0x100c\n0x1004\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(word_at("a.elf", 0x1004), ldt(3));
    EXPECT_EQ(word_at("a.elf", 0x100c), ldt(3));
    EXPECT_NE(r.err.find("Warning: instruction is already a bypass load\n"),
              std::string::npos) << r.err;
  }

  TEST_F(LoadBypass, ReadPastEndOfFileIsFatal)
  {
    bytes_t b = make_elf({0, ldt(2), ldt(2)});
    // Cuts the last word but leaves the segment size in the header at 12 bytes. Address 0x1008
    // therefore passes the range check, while its word at file offset 0x68 is past the end of the
    // file.
    b.resize(b.size() - 4);
    write("a.elf", b);
    result_t r = run("a.elf", "0x1008\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Error: cannot read file"), std::string::npos)
        << r.err;
    EXPECT_EQ(read("a.elf"), b);
  }

  TEST_F(LoadBypass, RefusedFilesStayUnchanged)
  {
    std::vector<uint32_t> words(8, ldt(2));
    elf_options_t little, wide, other, writable;
    little.data = 1;
    wide.elf_class = 2;
    other.machine = 62;
    // Adds PF_W to the read and execute flags, which is enough for the segment not to count as
    // code.
    writable.flags = 7;
    std::string true_bytes = korvo::testing::read_file("/bin/true");
    // The expected message for this case relies on /bin/true being an ELF file of a class other
    // than 32-bit.
    bytes_t host(true_bytes.begin(), true_bytes.end());
    bytes_t text = {'h', 'e', 'l', 'l', 'o', '\n'};
    bytes_t truncated = make_elf(words);
    // 40 bytes keep the identification bytes but cut into the 52-byte ELF header.
    truncated.resize(40);

    struct case_t
    {
      const char *name;
      bytes_t bytes;
      const char *message;
    } cases[] = {
      {"host", host, "ec == ELFCLASS32"},
      {"text", text, "ek == ELF_K_ELF"},
      {"truncated", truncated, "Error: ELF check failed"},
      {"little", make_elf(words, little), "ELFDATA2MSB"},
      {"wide", make_elf(words, wide), "ec == ELFCLASS32"},
      {"machine", make_elf(words, other), "0xBEEB"},
      {"nocode", make_elf(words, writable), "PT_LOAD"},
    };
    for (const case_t &c : cases)
    {
      SCOPED_TRACE(c.name);
      write(c.name, c.bytes);
      result_t r = run(c.name, "0x1004\n");
      EXPECT_NE(r.status, 0);
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      // The segment line starts with "Info:", so its absence shows that the refusal came before
      // any address was handled.
      EXPECT_EQ(r.err.find("Info:"), std::string::npos) << r.err;
      EXPECT_EQ(read(c.name), c.bytes);
    }
  }

  TEST_F(LoadBypass, CommandLineAndOpenErrors)
  {
    result_t r = run("", "");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Error: cannot open file: "), std::string::npos);

    korvo::testing::run_result_t u = korvo::testing::run_program(
        korvo::testing::bin_path("loadbypass"), {});
    EXPECT_EQ(u.status, 1);
    std::string line = u.err.substr(0, u.err.find('\n'));
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(line.rfind("Usage: ", 0), 0u);
    EXPECT_NE(line.find("loadbypass file"), std::string::npos);
  }
}
