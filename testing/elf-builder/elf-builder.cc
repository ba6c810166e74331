// Test helper: text description to an ELF relocatable object.
#include "elf-builder.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace korvo_test
{
namespace
{
  // One section, either described by a statement or generated by the builder. Link and Info stay
  // as text until the section headers are written, so a statement can refer to a section that
  // comes later or to a generated one such as .symtab. Name_offset and Offset are filled in only
  // during layout.
  struct section_t
  {
    std::string Name;
    // The defaults describe an empty progbits section, which is what a fill statement inserts.
    uint32_t Type = 1;
    uint64_t Flags = 0;
    uint64_t Align = 1;
    uint64_t Addr = 0;
    uint64_t Entsize = 0;
    // Becomes the header's size only for type 8 (nobits); other types take their size from Data.
    uint64_t Nobits_size = 0;
    std::string Link, Info;
    std::vector<uint8_t> Data;
    uint32_t Name_offset = 0;
    uint64_t Offset = 0;
  };

  // One symbol, global and untyped by default. Section remains a name until the indexes are known;
  // empty counts as undefined.
  struct symbol_t
  {
    std::string Name;
    uint64_t Value = 0, Size = 0;
    unsigned Bind = 1, Type = 0, Other = 0;
    std::string Section;
  };

  // One relocation entry. Symbol is kept as text because the symbols are reordered after parsing,
  // which changes their indexes.
  struct reloc_t
  {
    uint64_t Offset;
    std::string Symbol;
    uint32_t Type;
    int64_t Addend;
  };

  [[noreturn]] void fail(unsigned line, const std::string &what)
  {
    throw std::runtime_error("elf description line " + std::to_string(line) +
                             ": " + what);
  }

  // Parses signed first, so -4 becomes its 64-bit two's complement form. Base 0 takes 0x as hex
  // and also a leading 0 as octal, so 010 is 8. Trailing characters are an error.
  uint64_t number(unsigned line, const std::string &s)
  {
    try
      {
        size_t used = 0;
        long long v = std::stoll(s, &used, 0);
        if (used != s.size())
          fail(line, "bad number " + s);
        return static_cast<uint64_t>(v);
      }
    catch (const std::logic_error &)
      {
        // Values from 2^63 up overflow stoll and arrive here, so 0xffffffffffffffff is still
        // accepted. Empty or non-numeric text fails both conversions and ends in fail().
        try
          {
            size_t used = 0;
            unsigned long long v = std::stoull(s, &used, 0);
            if (used == s.size())
              return v;
          }
        catch (const std::logic_error &)
          {
          }
        fail(line, "bad number " + s);
      }
  }

  uint32_t section_type(unsigned line, const std::string &s)
  {
    static const std::map<std::string, uint32_t> names = {
        {"null", 0},        {"progbits", 1},       {"symtab", 2},
        {"strtab", 3},      {"rela", 4},           {"hash", 5},
        {"dynamic", 6},     {"note", 7},           {"nobits", 8},
        {"rel", 9},         {"dynsym", 11},        {"init_array", 14},
        {"fini_array", 15}, {"preinit_array", 16}, {"group", 17},
        {"symtab_shndx", 18}};
    auto i = names.find(s);
    // A word outside the table must be a number, which lets a description use processor-specific
    // or invalid types.
    return i != names.end() ? i->second : static_cast<uint32_t>(number(line, s));
  }

  // A leading digit selects the numeric form for the whole word; otherwise the letters are ORed
  // together, so "wa" gives 0x3. An empty value gives 0.
  uint64_t section_flags(unsigned line, const std::string &s)
  {
    if (!s.empty() && isdigit(static_cast<unsigned char>(s[0])))
      return number(line, s);
    uint64_t f = 0;
    for (char c : s)
      switch (c)
        {
        case 'w': f |= 0x1; break;
        case 'a': f |= 0x2; break;
        case 'x': f |= 0x4; break;
        case 'M': f |= 0x10; break;
        case 'S': f |= 0x20; break;
        case 'G': f |= 0x200; break;
        case 'T': f |= 0x400; break;
        case 'C': f |= 0x800; break;
        case 'E': f |= 0x80000000u; break;
        default: fail(line, std::string("bad flag ") + c);
        }
    return f;
  }

  // Each pair of digits goes through number() with an 0x prefix, so "7f45" gives the bytes 0x7f
  // and 0x45, and a non-hex digit is reported with its line.
  std::vector<uint8_t> hex_bytes(unsigned line, const std::string &s)
  {
    if (s.size() % 2 != 0)
      fail(line, "odd hex string");
    std::vector<uint8_t> out;
    for (size_t i = 0; i < s.size(); i += 2)
      out.push_back(static_cast<uint8_t>(number(line, "0x" + s.substr(i, 2))));
    return out;
  }

  std::vector<uint8_t> text_bytes(const std::string &s)
  {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < s.size(); ++i)
      {
        char c = s[i];
        if (c == '\\' && i + 1 < s.size())
          {
            char e = s[++i];
            c = e == '0' ? '\0' : e == 'n' ? '\n' : e == 't' ? '\t' : e;
          }
        out.push_back(static_cast<uint8_t>(c));
      }
    return out;
  }

  /// Key=value words after the first N words of a statement.
  std::map<std::string, std::string>
  keys(unsigned line, const std::vector<std::string> &w, size_t first)
  {
    // A map hands the keys back in sorted order, not in the order written, and a repeated key
    // keeps its last value.
    std::map<std::string, std::string> out;
    for (size_t i = first; i < w.size(); ++i)
      {
        // Only the first '=' splits the word, so a value may itself contain '='.
        size_t eq = w[i].find('=');
        if (eq == std::string::npos)
          fail(line, "expected key=value: " + w[i]);
        out[w[i].substr(0, eq)] = w[i].substr(eq + 1);
      }
    return out;
  }

  // A growing byte buffer that stores integers in the target's byte order. Bytes is public because
  // the layout step also appends raw section contents to it.
  class image_t
  {
  public:
    image_t(bool be) : Be(be) {}
    std::vector<uint8_t> Bytes;

    // Writes the low n bytes of v at offset `at`, growing the buffer with zeros when needed and
    // overwriting what is there. With n = 2, 0x1234 is stored as 12 34 for msb and 34 12 for lsb.
    void put(uint64_t at, uint64_t v, unsigned n)
    {
      if (Bytes.size() < at + n)
        Bytes.resize(at + n);
      // Bytes past the eighth are written as 0, because shifting a 64-bit value by 64 or more is
      // undefined. This lets put() clear whole headers with a large n.
      for (unsigned i = 0; i < n; ++i)
        Bytes[at + (Be ? n - 1 - i : i)] =
            i < 8 ? static_cast<uint8_t>(v >> (8 * i)) : 0;
    }

  private:
    bool Be;
  };
}

// Parses the entire description before producing any bytes, so class, data and relkind apply to
// the whole object wherever they appear. After that the order matters: sort symbols, build
// relocation sections, assign indexes, build the symbol and name tables, lay out contents, write
// headers, and apply overrides last.
std::vector<uint8_t> build_elf_object(const std::string &description)
{
  unsigned cls = 64, machine = 62, type = 1, osabi = 0;
  uint32_t eflags = 0;
  bool be = false, rela = true, with_symtab = true;
  std::vector<section_t> sections;
  std::vector<symbol_t> symbols;
  std::vector<std::pair<std::string, reloc_t>> relocs;
  std::vector<std::pair<std::string, uint64_t>> overrides;

  std::istringstream in(description);
  std::string text;
  unsigned line = 0;
  while (std::getline(in, text))
    {
      ++line;
      // The cut comes before the line is split into words, so a '#' inside a str= value also
      // starts a comment.
      size_t hash = text.find('#');
      if (hash != std::string::npos)
        text.erase(hash);
      std::istringstream ws(text);
      std::vector<std::string> w;
      for (std::string s; ws >> s;)
        w.push_back(s);
      if (w.empty())
        continue;
      const std::string &op = w[0];
      // The count includes the statement word itself: need(2) asks for one operand.
      auto need = [&](size_t n) {
        if (w.size() < n)
          fail(line, "too few words for " + op);
      };
      if (op == "class")
        {
          need(2);
          cls = static_cast<unsigned>(number(line, w[1]));
          if (cls != 32 && cls != 64)
            fail(line, "class must be 32 or 64");
        }
      else if (op == "data")
        {
          need(2);
          be = w[1] == "msb";
        }
      else if (op == "machine")
        need(2), machine = static_cast<unsigned>(number(line, w[1]));
      else if (op == "type")
        need(2), type = static_cast<unsigned>(number(line, w[1]));
      else if (op == "osabi")
        need(2), osabi = static_cast<unsigned>(number(line, w[1]));
      else if (op == "flags")
        need(2), eflags = static_cast<uint32_t>(number(line, w[1]));
      else if (op == "relkind")
        need(2), rela = w[1] == "rela";
      else if (op == "nosymtab")
        with_symtab = false;
      else if (op == "section")
        {
          need(3);
          section_t s;
          s.Name = w[1];
          s.Type = section_type(line, w[2]);
          for (const auto &kv : keys(line, w, 3))
            {
              const std::string &k = kv.first, &v = kv.second;
              if (k == "flags")
                s.Flags = section_flags(line, v);
              else if (k == "align")
                s.Align = number(line, v);
              else if (k == "addr")
                s.Addr = number(line, v);
              else if (k == "entsize")
                s.Entsize = number(line, v);
              else if (k == "size")
                s.Nobits_size = number(line, v);
              else if (k == "link")
                s.Link = v;
              else if (k == "info")
                s.Info = v;
              else if (k == "hex")
                {
                  // Sorted keys bring hex before str, and both append: str=a hex=01 gives the
                  // bytes 01 61.
                  auto b = hex_bytes(line, v);
                  s.Data.insert(s.Data.end(), b.begin(), b.end());
                }
              else if (k == "str")
                {
                  auto b = text_bytes(v);
                  s.Data.insert(s.Data.end(), b.begin(), b.end());
                }
              else
                fail(line, "unknown section key " + k);
            }
          sections.push_back(s);
        }
      else if (op == "fill")
        {
          need(2);
          uint64_t n = number(line, w[1]);
          section_t s;
          s.Name = w.size() > 2 ? w[2] : ".f";
          // The copies share one name, so a reference by that name finds the first section that
          // bears it; the others can be reached by number.
          sections.insert(sections.end(), n, s);
        }
      else if (op == "symbol")
        {
          need(2);
          symbol_t s;
          s.Name = w[1];
          for (const auto &kv : keys(line, w, 2))
            {
              const std::string &k = kv.first, &v = kv.second;
              if (k == "value")
                s.Value = number(line, v);
              else if (k == "size")
                s.Size = number(line, v);
              else if (k == "bind")
                s.Bind = v == "local" ? 0 : v == "global" ? 1 : v == "weak"
                    ? 2 : static_cast<unsigned>(number(line, v));
              else if (k == "type")
                {
                  static const std::map<std::string, unsigned> t = {
                      {"notype", 0}, {"object", 1}, {"func", 2},
                      {"section", 3}, {"file", 4}, {"common", 5},
                      {"tls", 6}};
                  auto i = t.find(v);
                  s.Type = i != t.end() ? i->second
                                        : static_cast<unsigned>(number(line, v));
                }
              else if (k == "section")
                s.Section = v;
              else if (k == "other")
                s.Other = static_cast<unsigned>(number(line, v));
              else
                fail(line, "unknown symbol key " + k);
            }
          symbols.push_back(s);
        }
      else if (op == "reloc")
        {
          need(5);
          reloc_t r;
          r.Offset = number(line, w[2]);
          r.Symbol = w[3];
          r.Type = static_cast<uint32_t>(number(line, w[4]));
          // A negative addend survives the trip through the unsigned result of number(), so -4 is
          // stored as -4.
          r.Addend = w.size() > 5 ? static_cast<int64_t>(number(line, w[5])) : 0;
          relocs.push_back({w[1], r});
        }
      else if (op == "header")
        {
          // Values are parsed now, while the line is known; field names are checked only when the
          // overrides are applied.
          for (const auto &kv : keys(line, w, 1))
            overrides.push_back({kv.first, number(line, kv.second)});
        }
      else
        fail(line, "unknown statement " + op);
    }

  // The width in bytes of an address-sized field, 4 or 8. Writing later offsets in terms of it
  // lets one formula serve both classes.
  const unsigned A = cls / 8;
  const unsigned shdr_size = cls == 32 ? 40 : 64;
  const unsigned sym_size = cls == 32 ? 16 : 24;

  // Stable order of symbols: locals first; index 0 is the null symbol.
  std::stable_partition(symbols.begin(), symbols.end(),
                        [](const symbol_t &s) { return s.Bind == 0; });
  // Becomes the symbol table's sh_info, the index of the first non-local symbol. It starts at 1
  // for the null symbol, so two locals give 3.
  unsigned first_global = 1;
  for (const symbol_t &s : symbols)
    if (s.Bind == 0)
      ++first_global;

  // Valid only after the partition above, since an index is the position in the list plus one. For
  // duplicate names the first match wins, so a local is preferred to a global. "@N" is not checked
  // against the symbol count, so a test can refer to a symbol that does not exist.
  auto symbol_index = [&](unsigned line, const std::string &name) -> uint32_t {
    if (name == "-")
      return 0;
    if (name.size() > 1 && name[0] == '@')
      return static_cast<uint32_t>(number(line, name.substr(1)));
    for (size_t i = 0; i < symbols.size(); ++i)
      if (symbols[i].Name == name)
        return static_cast<uint32_t>(i + 1);
    fail(line, "unknown symbol " + name);
  };

  // Relocation sections, one per target section, in first-use order.
  std::vector<std::string> reloc_targets;
  for (const auto &r : relocs)
    if (std::find(reloc_targets.begin(), reloc_targets.end(), r.first) ==
        reloc_targets.end())
      reloc_targets.push_back(r.first);
  // These sections must be appended before index_of is filled, or nothing could refer to them by
  // name.
  for (const std::string &target : reloc_targets)
    {
      section_t s;
      s.Name = (rela ? ".rela" : ".rel") + target;
      s.Type = rela ? 4 : 9;
      // SHF_INFO_LINK: sh_info holds a section index, here that of the section being relocated.
      s.Flags = 0x40;
      s.Align = A;
      s.Entsize = rela ? 3 * A : 2 * A;
      // Resolved when headers are written. Under nosymtab the name is found only if the
      // description defines its own .symtab; otherwise the build fails.
      s.Link = ".symtab";
      s.Info = target;
      image_t img(be);
      for (const auto &r : relocs)
        if (r.first == target)
          {
            uint64_t at = img.Bytes.size();
            uint64_t sym = symbol_index(0, r.second.Symbol);
            // The 32-bit form keeps the type in the low 8 bits, the 64-bit form in the low 32:
            // symbol 5 with type 2 gives 0x502 or 0x500000002.
            uint64_t info = cls == 32 ? (sym << 8) | (r.second.Type & 0xff)
                                      : (sym << 32) | r.second.Type;
            img.put(at, r.second.Offset, A);
            img.put(at + A, info, A);
            if (rela)
              img.put(at + 2 * A, static_cast<uint64_t>(r.second.Addend), A);
          }
      s.Data = img.Bytes;
      sections.push_back(s);
    }

  // Every section's index: user and relocation sections from 1, then
  // .symtab, .symtab_shndx, .strtab and .shstrtab.
  std::map<std::string, unsigned> index_of;
  // Header 0 is the null section, hence i + 1. insert() keeps the existing entry, so the first of
  // several sections with one name wins.
  for (size_t i = 0; i < sections.size(); ++i)
    index_of.insert({sections[i].Name, static_cast<unsigned>(i + 1)});
  // Looks in index_of at the time of the call, so sections added later are found once headers are
  // written. A name takes precedence over a number, and a number is used without a range check.
  auto section_index = [&](const std::string &ref) -> uint64_t {
    if (ref.empty())
      return 0;
    auto i = index_of.find(ref);
    if (i != index_of.end())
      return i->second;
    return number(0, ref);
  };

  // Holds because .symtab is the first section appended after the described and relocation
  // sections.
  const unsigned symtab_index = static_cast<unsigned>(sections.size() + 1);
  bool need_shndx = false;
  // Parallel to the symbol table, with entry 0 for the null symbol. It is filled before the
  // generated tables have indexes, so symbols can name only described and relocation sections.
  std::vector<uint32_t> sym_shndx(symbols.size() + 1, 0);
  for (size_t i = 0; i < symbols.size(); ++i)
    {
      const std::string &sec = symbols[i].Section;
      // 0xfff1 and 0xfff2 are the reserved indexes SHN_ABS and SHN_COMMON.
      uint64_t n = sec.empty() || sec == "undef" ? 0
          : sec == "abs" ? 0xfff1 : sec == "common" ? 0xfff2
          : section_index(sec);
      sym_shndx[i + 1] = static_cast<uint32_t>(n);
      // Only a reference by name triggers the extra table. A raw number such as section=0xff05
      // does not, so a test can put a reserved value directly into st_shndx.
      if (n >= 0xff00 && sec != "abs" && sec != "common" &&
          index_of.count(sec) != 0)
        need_shndx = true;
    }

  if (with_symtab)
    {
      section_t symtab, shndx, strtab;
      symtab.Name = ".symtab";
      symtab.Type = 2;
      symtab.Align = A;
      symtab.Entsize = sym_size;
      symtab.Link = ".strtab";
      symtab.Info = std::to_string(first_global);
      strtab.Name = ".strtab";
      strtab.Type = 3;
      shndx.Name = ".symtab_shndx";
      shndx.Type = 18;
      shndx.Align = 4;
      shndx.Entsize = 4;
      shndx.Link = ".symtab";

      image_t syms(be), xs(be);
      // The leading zero byte makes offset 0 the empty name, used by unnamed symbols and "-".
      strtab.Data.push_back(0);
      syms.put(0, 0, sym_size);
      xs.put(0, 0, 4);
      for (size_t i = 0; i < symbols.size(); ++i)
        {
          const symbol_t &s = symbols[i];
          uint64_t at = (i + 1) * sym_size;
          uint32_t name = 0;
          if (!s.Name.empty() && s.Name != "-")
            {
              name = static_cast<uint32_t>(strtab.Data.size());
              strtab.Data.insert(strtab.Data.end(), s.Name.begin(),
                                 s.Name.end());
              strtab.Data.push_back(0);
            }
          uint32_t shndx_value = sym_shndx[i + 1];
          bool extended = need_shndx && shndx_value >= 0xff00 &&
                          shndx_value != 0xfff1 && shndx_value != 0xfff2;
          // 0xffff is SHN_XINDEX, which sends readers to the parallel table: section 0xff05 is
          // stored as 0xffff here and as 0xff05 in .symtab_shndx.
          uint16_t st_shndx = extended ? 0xffff : static_cast<uint16_t>(shndx_value);
          // Binding goes in the high four bits and type in the low four: a global function is
          // 0x12.
          uint8_t info = static_cast<uint8_t>((s.Bind << 4) | (s.Type & 0xf));
          syms.put(at, name, 4);
          // The classes order the fields differently; the 64-bit entry puts the small fields first
          // so that value and size fall on 8-byte boundaries.
          if (cls == 32)
            {
              syms.put(at + 4, s.Value, 4);
              syms.put(at + 8, s.Size, 4);
              syms.put(at + 12, info, 1);
              syms.put(at + 13, s.Other, 1);
              syms.put(at + 14, st_shndx, 2);
            }
          else
            {
              syms.put(at + 4, info, 1);
              syms.put(at + 5, s.Other, 1);
              syms.put(at + 6, st_shndx, 2);
              syms.put(at + 8, s.Value, 8);
              syms.put(at + 16, s.Size, 8);
            }
          // Each symbol gets a word, zero when unused, because the table is indexed by symbol
          // number.
          xs.put((i + 1) * 4, extended ? shndx_value : 0, 4);
        }
      symtab.Data = syms.Bytes;
      shndx.Data = xs.Bytes;
      sections.push_back(symtab);
      index_of.insert({".symtab", symtab_index});
      if (need_shndx)
        {
          sections.push_back(shndx);
          // After the push, size() equals the new section's index, since the null header is not in
          // the list.
          index_of.insert({".symtab_shndx",
                           static_cast<unsigned>(sections.size())});
        }
      sections.push_back(strtab);
      index_of.insert({".strtab", static_cast<unsigned>(sections.size())});
    }

  // Must be the last section added: its contents are assigned through sections.back(), and its
  // index is taken from the list size.
  section_t shstrtab;
  shstrtab.Name = ".shstrtab";
  shstrtab.Type = 3;
  sections.push_back(shstrtab);
  const unsigned shstrndx = static_cast<unsigned>(sections.size());
  index_of.insert({".shstrtab", shstrndx});

  // Section names, each distinct name stored once.
  std::map<std::string, uint32_t> name_offsets;
  std::vector<uint8_t> names(1, 0);
  // The loop includes .shstrtab itself, so the table's contents can be assigned only afterwards.
  // Sharing keeps large fills small: thousands of sections named .f cost three bytes in total.
  for (section_t &s : sections)
    {
      auto i = name_offsets.find(s.Name);
      if (i == name_offsets.end())
        {
          i = name_offsets.insert({s.Name, static_cast<uint32_t>(names.size())})
                  .first;
          names.insert(names.end(), s.Name.begin(), s.Name.end());
          names.push_back(0);
        }
      s.Name_offset = i->second;
    }
  sections.back().Data = names;

  // Layout: header, section contents, section headers.
  image_t img(be);
  const uint64_t ehdr_size = cls == 32 ? 52 : 64;
  // Reserves the ELF header as zeros; its fields are filled once the position of the section
  // headers is known.
  img.put(0, 0, static_cast<unsigned>(ehdr_size));
  uint64_t pos = ehdr_size;
  for (section_t &s : sections)
    {
      // File offsets follow the alignment up to a page: a hostile one of
      // gigabytes only needs to stand in the header.
      uint64_t align = s.Align == 0 ? 1 : std::min<uint64_t>(s.Align, 4096);
      // Rounds up to a multiple of align: position 65 with alignment 16 becomes 80. The division
      // works for alignments that are not powers of two.
      pos = (pos + align - 1) / align * align;
      s.Offset = pos;
      // Nobits and empty sections still get an offset but add no bytes.
      if (s.Type != 8 && !s.Data.empty())
        {
          // Pads with zeros up to the aligned offset; without it the contents would land before
          // the s.Offset recorded for them.
          img.Bytes.resize(pos);
          img.Bytes.insert(img.Bytes.end(), s.Data.begin(), s.Data.end());
          pos += s.Data.size();
        }
    }
  pos = (pos + 7) / 8 * 8;
  const uint64_t shoff = pos;
  const uint64_t shnum = sections.size() + 1;
  // Header 0 is all zeros unless extended numbering or an override fills it.
  img.put(shoff, 0, static_cast<unsigned>(shdr_size));
  for (size_t i = 0; i < sections.size(); ++i)
    {
      const section_t &s = sections[i];
      uint64_t at = shoff + (i + 1) * shdr_size;
      uint64_t size = s.Type == 8 ? s.Nobits_size : s.Data.size();
      img.put(at, s.Name_offset, 4);
      img.put(at + 4, s.Type, 4);
      // From here the offsets depend on the class: flags, addr, offset and size are A bytes wide,
      // link and info always 4. Link, for example, falls at 24 for 32-bit and at 40 for 64-bit.
      img.put(at + 8, s.Flags, A);
      img.put(at + 8 + A, s.Addr, A);
      img.put(at + 8 + 2 * A, s.Offset, A);
      img.put(at + 8 + 3 * A, size, A);
      img.put(at + 8 + 4 * A, section_index(s.Link), 4);
      img.put(at + 12 + 4 * A, section_index(s.Info), 4);
      // The alignment as described, not the value capped for layout.
      img.put(at + 16 + 4 * A, s.Align, A);
      img.put(at + 16 + 5 * A, s.Entsize, A);
    }

  // Extended numbering goes into section header 0.
  uint64_t e_shnum = shnum, e_shstrndx = shstrndx;
  // From 0xff00 on, the real count goes into header 0's sh_size and e_shnum is 0. The count is one
  // more than shstrndx, so at exactly 0xff00 sections only this branch applies.
  if (shnum >= 0xff00)
    {
      img.put(shoff + 8 + 3 * A, shnum, A);
      e_shnum = 0;
    }
  // The name table's index goes into header 0's sh_link, and 0xffff in e_shstrndx tells readers to
  // look there.
  if (shstrndx >= 0xff00)
    {
      img.put(shoff + 8 + 4 * A, shstrndx, 4);
      e_shstrndx = 0xffff;
    }

  // A reference, so the single-byte writes here and the put() calls below change the same buffer.
  std::vector<uint8_t> &b = img.Bytes;
  b[0] = 0x7f, b[1] = 'E', b[2] = 'L', b[3] = 'F';
  b[4] = cls == 32 ? 1 : 2;
  b[5] = be ? 2 : 1;
  b[6] = 1;
  b[7] = static_cast<uint8_t>(osabi);
  img.put(16, type, 2);
  img.put(18, machine, 2);
  img.put(20, 1, 4);
  // Fields before offset 24 sit alike in both classes; from there the three address-sized fields
  // shift the rest. e_shoff is at 32 for 32-bit and 40 for 64-bit. The entry point and program
  // header fields remain zero.
  img.put(24 + 2 * A, shoff, A);
  img.put(24 + 3 * A, eflags, 4);
  img.put(28 + 3 * A, ehdr_size, 2);
  img.put(34 + 3 * A, shdr_size, 2);
  img.put(36 + 3 * A, e_shnum, 2);
  img.put(38 + 3 * A, e_shstrndx, 2);

  // Applied last so they replace computed values, with later statements winning. They change only
  // the named field: ei_class=1 on a 64-bit object leaves the 64-bit layout, and ei_data does not
  // alter the byte order already used.
  for (const auto &o : overrides)
    {
      const std::string &f = o.first;
      uint64_t v = o.second;
      if (f == "e_ehsize")
        img.put(28 + 3 * A, v, 2);
      else if (f == "e_shentsize")
        img.put(34 + 3 * A, v, 2);
      else if (f == "e_shnum")
        img.put(36 + 3 * A, v, 2);
      else if (f == "e_shstrndx")
        img.put(38 + 3 * A, v, 2);
      else if (f == "e_shoff")
        img.put(24 + 2 * A, v, A);
      else if (f == "e_version")
        img.put(20, v, 4);
      else if (f == "ei_class")
        b[4] = static_cast<uint8_t>(v);
      else if (f == "ei_data")
        b[5] = static_cast<uint8_t>(v);
      else if (f == "ei_version")
        b[6] = static_cast<uint8_t>(v);
      else if (f == "sh0_size")
        img.put(shoff + 8 + 3 * A, v, A);
      else if (f == "sh0_link")
        img.put(shoff + 8 + 4 * A, v, 4);
      else
        fail(0, "unknown header field " + f);
    }
  return b;
}

// The object is built before the file is opened, so a bad description throws without truncating an
// existing file. A failed open leaves the stream in a failed state, which gives false.
bool write_elf_object(const std::string &path, const std::string &description)
{
  std::vector<uint8_t> b = build_elf_object(description);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(b.data()),
            static_cast<std::streamsize>(b.size()));
  return static_cast<bool>(out);
}
}
