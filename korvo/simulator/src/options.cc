/*
 * Converts option text to simulator settings and back, and opens, reads and ends the streams that
 * options name. The extraction operators take one word and either match it against a spelling
 * table or parse it as a number; bad text throws invalid_option_value. The insertion operators for
 * plain enums print from the same tables. Streams come from get_stream, and an output stream ends
 * in free_stream, close_stream or discard_stream, a choice that decides whether new content may
 * replace the named file. Input is read into a container under a byte limit.
 */
#include "options.h"
#include "symbol.h"

#include "output-file.h"

#include <boost/program_options/errors.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <vector>
#include <sys/stat.h>

namespace korvo
{
  namespace
  {
    struct spelling_t
    {
      const char *Word;
      int Value;
    };

    [[noreturn]] void invalid(const std::string &text)
    {
      throw boost::program_options::invalid_option_value(text);
    }

    std::string lower(std::string s)
    {
      // The cast matters because std::tolower is undefined for negative values, which a plain char
      // can hold.
      for (char &c : s)
        c = (char)std::tolower((unsigned char)c);
      return s;
    }

    // Reads one word and stores the value of its table row. With no word left, v is untouched and
    // just the stream state tells; an unknown word throws with the text as typed.
    template<typename E, size_t N>
    std::istream &read_enum(std::istream &in, E &v,
                            const spelling_t (&words)[N], const char *error)
    {
      std::string word;
      if (!(in >> word))
        return in;
      // The input is lowercased but the table is not, so table words must be written in lower
      // case.
      std::string l = lower(word);
      for (const spelling_t &s : words)
        if (l == s.Word)
        {
          v = (E)s.Value;
          return in;
        }
      invalid(error + word);
    }

    // Prints the first row that has the value and prints nothing for a value missing from the
    // table.
    template<size_t N>
    std::ostream &write_enum(std::ostream &os, int v,
                             const spelling_t (&words)[N])
    {
      for (const spelling_t &s : words)
        if (s.Value == v)
          return os << s.Word;
      return os;
    }

    const spelling_t debug_format_words[] = {
      {"short", DF_SHORT}, {"trace", DF_TRACE}, {"instr", DF_INSTRUCTIONS},
      {"blocks", DF_BLOCKS}, {"calls", DF_CALLS},
      {"calls-indent", DF_CALLS_INDENT}, {"default", DF_DEFAULT},
      {"long", DF_LONG}, {"all", DF_ALL}};
    const spelling_t debug_cache_words[] = {
      {"none", DC_NONE}, {"miss", DC_MISS}, {"all", DC_ALL}};
    // Several words may share a value. The first row is the one printed, so MCK_ERROR can be read
    // from err or error but prints as err.
    const spelling_t mem_check_words[] = {
      {"none", MCK_NONE}, {"warn", MCK_WARN}, {"err", MCK_ERROR},
      {"error", MCK_ERROR}, {"warn-addr", MCK_WARN_ADDR},
      {"err-addr", MCK_ERROR_ADDR}, {"error-addr", MCK_ERROR_ADDR}};
    const spelling_t instr_cache_words[] = {
      {"mcache", IC_MCACHE}, {"icache", IC_ICACHE}};
    const spelling_t method_cache_words[] = {
      {"ideal", MC_IDEAL}, {"lru", MC_LRU}, {"fifo", MC_FIFO}};
    const spelling_t stack_cache_words[] = {
      {"ideal", SC_IDEAL}, {"block", SC_BLOCK}, {"dcache", SC_DCACHE},
      {"ablock", SC_ABLOCK}, {"lblock", SC_LBLOCK}};
    const spelling_t main_memory_words[] = {
      {"simple", GM_SIMPLE}, {"ddr3", GM_RAMUL_DDR3},
      {"ddr4", GM_RAMUL_DDR4}, {"lpddr3", GM_RAMUL_LPDDR3},
      {"lpddr4", GM_RAMUL_LPDDR4}};

    /// Digits of the base, all of them, into 32 bits; false when a
    /// character is no digit of the base or the value does not fit.
    bool parse_number(const std::string &text, unsigned base, uword_t &v)
    {
      if (text.empty())
        return false;
      udword_t r = 0;
      for (char c : text)
      {
        unsigned d;
        if (c >= '0' && c <= '9')
          d = c - '0';
        else if (c >= 'a' && c <= 'f')
          d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
          d = c - 'A' + 10;
        else
          return false;
        // Refuses 8 in octal and the letters in decimal, which the digit decoding above lets
        // through.
        if (d >= base)
          return false;
        // The limit is checked after each digit, so r is at most 32 bits wide here and one more
        // step cannot wrap the wider type.
        r = r * base + d;
        if (r > 0xFFFFFFFFull)
          return false;
      }
      v = (uword_t)r;
      return true;
    }
  }

  // This and the enum operators that follow differ just in table and error text, so a new row
  // makes a word both readable and printable.
  std::istream &operator>>(std::istream &in, debug_format_e &v)
  {
    return read_enum(in, v, debug_format_words,
                     "Unknown debug output option: ");
  }

  std::istream &operator>>(std::istream &in, debug_cache_e &v)
  {
    return read_enum(in, v, debug_cache_words,
                     "Unknown debug-cache option: ");
  }

  std::istream &operator>>(std::istream &in, mem_check_e &v)
  {
    return read_enum(in, v, mem_check_words, "Unknown mem-check option: ");
  }

  std::istream &operator>>(std::istream &in, instr_cache_e &v)
  {
    return read_enum(in, v, instr_cache_words,
                     "Unknown instruction cache kind: ");
  }

  std::istream &operator>>(std::istream &in, method_cache_e &v)
  {
    return read_enum(in, v, method_cache_words,
                     "Unknown method cache kind: ");
  }

  std::istream &operator>>(std::istream &in, stack_cache_e &v)
  {
    return read_enum(in, v, stack_cache_words, "Unknown stack cache kind: ");
  }

  std::istream &operator>>(std::istream &in, main_memory_kind_e &v)
  {
    return read_enum(in, v, main_memory_words, "Unknown main memory kind: ");
  }

  std::ostream &operator<<(std::ostream &os, debug_format_e v)
  {
    return write_enum(os, v, debug_format_words);
  }

  std::ostream &operator<<(std::ostream &os, debug_cache_e v)
  {
    return write_enum(os, v, debug_cache_words);
  }

  std::ostream &operator<<(std::ostream &os, mem_check_e v)
  {
    return write_enum(os, v, mem_check_words);
  }

  std::ostream &operator<<(std::ostream &os, instr_cache_e v)
  {
    return write_enum(os, v, instr_cache_words);
  }

  std::ostream &operator<<(std::ostream &os, method_cache_e v)
  {
    return write_enum(os, v, method_cache_words);
  }

  std::ostream &operator<<(std::ostream &os, stack_cache_e v)
  {
    return write_enum(os, v, stack_cache_words);
  }

  std::ostream &operator<<(std::ostream &os, main_memory_kind_e v)
  {
    return write_enum(os, v, main_memory_words);
  }

  // Accepts ideal, no, dm, and lru or fifo with an optional way count: lru4 gives SAC_LRU with 4.
  // The bare words lru and fifo store an associativity of 0 and skip the range check.
  std::istream &operator>>(std::istream &in, set_assoc_cache_type &v)
  {
    std::string word;
    if (!(in >> word))
      return in;
    std::string l = lower(word);
    std::string assoc;

    if (l == "ideal" || l == "no" || l == "dm")
    {
      // These kinds take no count; the fixed 1 goes through the same check as typed digits.
      v.policy = l == "ideal" ? SAC_IDEAL : l == "no" ? SAC_NO : SAC_DM;
      assoc = "1";
    }
    else if (l == "lru" || l == "fifo")
    {
      v.policy = l == "lru" ? SAC_LRU : SAC_FIFO;
      v.associativity = 0;
      return in;
    }
    else if (l.compare(0, 3, "lru") == 0)
    {
      v.policy = SAC_LRU;
      assoc = l.substr(3, 8);
    }
    else if (l.compare(0, 4, "fifo") == 0)
    {
      v.policy = SAC_FIFO;
      assoc = l.substr(4, 8);
    }
    else
      invalid("Unknown set-associative cache kind: " + word);

    // Leading digits count; what follows them is ignored.
    udword_t n = 0;
    for (char c : assoc)
    {
      if (c < '0' || c > '9')
        break;
      n = n * 10 + (c - '0');
      if (n > 0xFFFFFFFFull)
        break;
    }
    // A power of two shares no bit with its predecessor: 4 & 3 is 0, but 6 & 5 is 4. Zero would
    // pass that test, so it is refused by itself, which also catches a suffix without leading
    // digits such as lru-4.
    if (n == 0 || n > 256 || (n & (n - 1)) != 0)
      invalid("Invalid associativity (power of two <= 256)" + word);
    v.associativity = (uword_t)n;
    return in;
  }

  std::ostream &operator<<(std::ostream &os, set_assoc_cache_type v)
  {
    switch (v.policy)
    {
      case SAC_IDEAL: return os << "ideal";
      case SAC_NO: return os << "no";
      case SAC_DM: return os << "dm";
      case SAC_LRU: os << "lru"; break;
      case SAC_FIFO: os << "fifo"; break;
      default: return os;
    }
    // An associativity of 0 prints the bare word, which reads back as 0.
    if (v.associativity)
      os << v.associativity;
    return os;
  }

  // Reads digits with an optional binary unit in either case: 16k and 16KB both give 16384. A word
  // without a leading digit is refused.
  std::istream &operator>>(std::istream &in, byte_size_t &v)
  {
    std::string word;
    if (!(in >> word))
      return in;

    size_t digits = 0;
    while (digits < word.size() && word[digits] >= '0' && word[digits] <= '9')
      digits++;
    uword_t n;
    if (digits == 0 || !parse_number(word.substr(0, digits), 10, n))
      invalid("Invalid size: " + word);

    std::string unit = word.substr(digits);
    std::string l = lower(unit);
    unsigned shift;
    if (l.empty())
      shift = 0;
    else if (l == "k" || l == "kb")
      shift = 10;
    else if (l == "m" || l == "mb")
      shift = 20;
    else if (l == "g" || l == "gb")
      shift = 30;
    else
      invalid("Unknown unit: " + unit);

    // Shifted in the wider type so that an excess is seen rather than lost: 3g still fits in 32
    // bits, 4g is refused.
    udword_t size = (udword_t)n << shift;
    if (size > 0xFFFFFFFFull)
      invalid("Size does not fit in 32 bits: " + word);
    v = byte_size_t((uword_t)size);
    return in;
  }

  std::ostream &operator<<(std::ostream &os, const byte_size_t &v)
  {
    uword_t n = v.value();
    // Zero is divisible by each unit and would otherwise print as 0g.
    if (n == 0)
      return os << "0";
    // Picks the largest unit that divides exactly, so no digits are lost: 1572864 is not a whole
    // number of m and prints as 1536k.
    if (n % (1u << 30) == 0)
      return os << (n >> 30) << "g";
    if (n % (1u << 20) == 0)
      return os << (n >> 20) << "m";
    if (n % (1u << 10) == 0)
      return os << (n >> 10) << "k";
    return os << n;
  }

  // The prefix chooses the base: 0x10 is 16, 010 is 8 and 10 is 10. A word that does not start
  // with a digit is kept as a symbol for address_t::parse to resolve. A lone 0 is read as decimal,
  // while 0x without digits falls to the octal case and is refused.
  std::istream &operator>>(std::istream &in, address_t &a)
  {
    std::string word;
    if (!(in >> word))
      return in;

    bool ok;
    uword_t v = 0;
    if (word.size() > 2 && word[0] == '0' && word[1] == 'x')
      ok = parse_number(word.substr(2), 16, v);
    else if (word.size() >= 2 && word[0] == '0')
      ok = parse_number(word.substr(1), 8, v);
    else if (!(word[0] >= '0' && word[0] <= '9'))
    {
      a.symbol = word;
      return in;
    }
    else
      ok = parse_number(word, 10, v);

    if (!ok)
      invalid("Invalid address: " + word);
    a.V = v;
    a.symbol.clear();
    return in;
  }

  std::ostream &operator<<(std::ostream &os, const address_t &a)
  {
    // std::hex stays set on a stream, so the flags are saved and restored for whatever the caller
    // prints next.
    std::ios_base::fmtflags f = os.flags();
    os << "0x" << std::hex << a.value();
    os.flags(f);
    return os;
  }

  // Looks the symbol up while V is zero and stores the result, so the symbol table must be filled
  // before the first call. A nonzero V is returned without a lookup.
  uword_t address_t::parse(const symbol_map_t &symbols)
  {
    if (V == 0)
      V = (uword_t)symbols.find(symbol);
    return V;
  }

  // -------------------------------------------------------------------
  // Streams.

  namespace
  {
    /// A stream failure whose text is exactly the message given.
    class stream_failure_t : public std::ios_base::failure
    {
      // Kept separately because what() of std::ios_base::failure may add the text of an error
      // code.
      std::string Message;

    public:
      explicit stream_failure_t(const std::string &message)
        : std::ios_base::failure(message), Message(message) {}

      const char *what() const noexcept override { return Message.c_str(); }
    };
  }

  // An empty name selects def and a dash the standard stream, neither of which is newly owned.
  // Otherwise the caller receives a heap-allocated stream that it must release.
  template<typename FS, typename S>
  static S *open_stream(const std::string &name, S &def, S &standard)
  {
    if (name.empty())
      return &def;
    if (name == "-")
      return &standard;
    FS *fs = new FS(name.c_str());
    if (!fs->good())
    {
      delete fs;
      throw stream_failure_t("Failed to open file: " + name);
    }
    return fs;
  }

  std::istream *get_stream(const std::string &name, std::istream &def)
  {
    std::istream *is = open_stream<std::ifstream>(name, def, std::cin);
    // A directory opens, but no byte of it reads.
    struct stat st;
    // The pointer comparisons keep the caller's default and std::cin from being checked or
    // deleted.
    if (is != &def && is != &std::cin && stat(name.c_str(), &st) == 0
        && S_ISDIR(st.st_mode))
    {
      delete is;
      throw stream_failure_t(read_failure_message(name, EISDIR));
    }
    return is;
  }

  bool read_failed(const std::istream &is)
  {
    // A read error on std::cin can look like a plain end of input, because it passes through C
    // stdio; the error flag of stdin tells the two apart.
    return is.bad() || (&is == &std::cin && std::ferror(stdin));
  }

  std::string read_failure_message(const std::string &name, int error)
  {
    // An error of 0 means that no cause is known and is reported as EIO, since strerror(0) would
    // describe success.
    return "Failed to read file: "
           + (name.empty() || name == "-" ? std::string("standard input")
                                          : name)
           + ": " + std::strerror(error != 0 ? error : EIO);
  }

  namespace
  {
    /// An output file written to a new file beside the named one, which
    /// takes its place only when the stream is released whole.
    class replacing_ofstream_t : public std::ofstream
    {
    public:
      korvo_common::Replacement_file File;
    };
  }

  std::ostream *get_stream(const std::string &name, std::ostream &def)
  {
    if (name.empty())
      return &def;
    if (name == "-")
      return &std::cout;
    replacing_ofstream_t *fs = new replacing_ofstream_t;
    // If File.open fails, the stream stays closed, and the test below reports it the same way as a
    // path that does not open.
    if (fs->File.open(name))
      fs->open(fs->File.path().c_str());
    if (!fs->is_open() || !fs->good())
    {
      delete fs;
      throw stream_failure_t("Failed to open file: " + name);
    }
    return fs;
  }

  // Deletes anything but std::cin, so a default stream that get_stream handed back may come here
  // only if it is std::cin or was allocated with new.
  void free_stream(std::istream *is)
  {
    if (is && is != &std::cin)
      delete is;
  }

  void free_stream(std::ostream *os)
  {
    if (!os || os == &std::cout || os == &std::cerr)
      return;
    if (replacing_ofstream_t *fs = dynamic_cast<replacing_ofstream_t *>(os))
    {
      // Closing writes out the last buffered bytes, so an error such as a full disk may show only
      // now. The commit must wait for that result, or a truncated file could replace the old one.
      fs->close();
      if (!fs->fail())
        fs->File.commit();
    }
    // An uncommitted new file goes with its stream.
    delete os;
  }

  // Ends a stream as free_stream does, but tells the caller whether the output was written. A null
  // stream counts as success.
  bool close_stream(std::ostream *os)
  {
    if (!os)
      return true;
    os->flush();
    bool written = bool(*os);
    if (replacing_ofstream_t *fs = dynamic_cast<replacing_ofstream_t *>(os))
    {
      fs->close();
      // The stream's fail state persists, so an earlier write error also prevents the commit. This
      // result replaces the one taken after the flush.
      written = !fs->fail() && fs->File.commit();
    }
    if (os != &std::cout && os != &std::cerr)
      delete os;
    return written;
  }

  const char *const input_too_large_message =
      "Input larger than 4 GiB, the Korvo address space";

  namespace
  {
    /// Reads the rest of the stream after the bytes data already holds,
    /// all of them at most limit bytes; see read_input.
    template <typename Container>
    bool read_rest(std::istream &is, Container &data, udword_t limit,
                   udword_t &size)
    {
      // A false return means over the limit, with data emptied; size then holds the total if the
      // stream could tell it and 0 if not. A read error still returns true, so callers must test
      // the stream as well.
      size = 0;
      // Bytes already held count against the limit. This test also keeps limit - data.size() below
      // from wrapping.
      if (data.size() > limit)
      {
        // Swapping with a temporary releases the memory, whereas clear() may keep the capacity.
        Container().swap(data);
        return false;
      }
      // A stream that cannot be read (a directory) is left bad, whatever
      // size it claims.
      is.peek();
      if (is.bad())
        return true;
      std::streampos here = is.tellg();
      if (here != std::streampos(-1))
      {
        // Seeking on the buffer leaves the stream's state flags alone if a pipe refuses. The old
        // position is restored right after.
        std::streampos end = is.rdbuf()->pubseekoff(0, std::ios::end,
                                                    std::ios::in);
        is.rdbuf()->pubseekpos(here, std::ios::in);
        if (end != std::streampos(-1) && end > here)
        {
          udword_t known = udword_t(end - here);
          // With a limit of 100 and 30 bytes held, 70 may follow; a file with 80 left is refused
          // before any of it is copied, and size reports 110.
          if (known > limit - data.size())
          {
            size = data.size() + known;
            Container().swap(data);
            return false;
          }
          // Read into place; a file that grew meanwhile goes on below.
          size_t old = data.size();
          data.resize(old + known);
          is.read(reinterpret_cast<char *>(&data[old]), known);
          // Cuts off the unfilled tail if the file shrank between measuring and reading.
          data.resize(old + is.gcount());
        }
      }
      // Devices and pipes tell no size: read pieces of bounded size until
      // the end or the limit, then put them together once.
      const size_t piece_size = size_t(1) << 20;
      std::vector<std::unique_ptr<char[]>> pieces;
      udword_t total = data.size(), last = 0;
      // A complete read in place has not met the end of the file yet, so one more read runs here
      // to find it or to pick up growth. A short one has already set the fail state, which skips
      // the loop.
      while (is && !is.eof())
      {
        std::unique_ptr<char[]> piece(new char[piece_size]);
        is.read(piece.get(), piece_size);
        last = is.gcount();
        if (total + last > limit)
        {
          // Size stays 0 on this path, because the stream's full length is not known.
          Container().swap(data);
          return false;
        }
        total += last;
        if (last)
          pieces.push_back(std::move(piece));
      }
      data.reserve(total);
      for (size_t i = 0; i < pieces.size(); i++)
      {
        size_t n = i + 1 < pieces.size() ? piece_size : last;
        data.insert(data.end(), pieces[i].get(), pieces[i].get() + n);
        pieces[i].reset();
      }
      return true;
    }
  }

  bool read_input(std::istream &is, std::string &data)
  {
    // Only this overload starts from an empty container; the other two append to what the caller
    // passes in.
    data.clear();
    udword_t size;
    return read_rest(is, data, max_input_size, size);
  }

  bool read_input(std::istream &is, std::vector<unsigned char> &data,
                  udword_t limit, udword_t &size)
  {
    return read_rest(is, data, limit, size);
  }

  bool read_input(std::istream &is, std::string &data, udword_t limit,
                  udword_t &size)
  {
    return read_rest(is, data, limit, size);
  }

  // Ends an output stream without the commit that free_stream and close_stream attempt, so partial
  // output does not replace the named file.
  void discard_stream(const std::string &, std::ostream *os)
  {
    // The new file goes; the named one stays as it was, and a device
    // written in place stays too.
    if (os && os != &std::cout && os != &std::cerr)
      delete os;
  }
}
