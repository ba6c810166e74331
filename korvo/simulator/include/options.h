// Value types of the simulator's command-line options, and the helpers that
// turn a file-name option into a stream.
#ifndef KORVO_OPTIONS_H
#define KORVO_OPTIONS_H

#include "basic-types.h"
#include "memory.h"

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace korvo
{
  class symbol_map_t;

  enum debug_format_e
  {
    DF_SHORT = 0,
    DF_TRACE = 1,
    DF_INSTRUCTIONS = 2,
    DF_BLOCKS = 3,
    DF_CALLS = 4,
    DF_CALLS_INDENT = 5,
    DF_DEFAULT = 6,
    DF_LONG = 7,
    DF_ALL = 8
  };

  enum debug_cache_e
  {
    DC_NONE = 0,
    DC_MISS = 1,
    DC_ALL = 2
  };

  enum instr_cache_e
  {
    IC_MCACHE = 0,
    IC_ICACHE = 1
  };

  enum method_cache_e
  {
    MC_IDEAL = 0,
    MC_LRU = 1,
    MC_FIFO = 2
  };

  enum stack_cache_e
  {
    SC_IDEAL = 0,
    SC_BLOCK = 1,
    SC_DCACHE = 2,
    SC_ABLOCK = 3,
    SC_LBLOCK = 4
  };

  enum main_memory_kind_e
  {
    GM_SIMPLE = 0,
    GM_RAMUL_DDR3 = 1,
    GM_RAMUL_DDR4 = 2,
    GM_RAMUL_LPDDR3 = 3,
    GM_RAMUL_LPDDR4 = 4
  };

  enum set_assoc_policy_e
  {
    SAC_IDEAL = 0,
    SAC_NO = 1,
    SAC_DM = 2,
    SAC_LRU = 3,
    SAC_FIFO = 4
  };

  struct set_assoc_cache_type
  {
    set_assoc_policy_e policy = SAC_IDEAL;
    /// Number of ways; 0 when none was given.
    uword_t associativity = 0;

    set_assoc_cache_type() {}
    set_assoc_cache_type(set_assoc_policy_e policy, uword_t associativity)
      : policy(policy), associativity(associativity) {}
  };

  /// A size in bytes, written with an optional unit (k, m, g).
  class byte_size_t
  {
    uword_t V;

  public:
    byte_size_t(uword_t v = 0) : V(v) {}
    uword_t value() const { return V; }
  };

  /// An address given as a number or as a symbol name.
  class address_t
  {
    uword_t V;
    std::string symbol;

  public:
    address_t(uword_t v = 0) : V(v) {}

    void set_symbol(const std::string &name) { symbol = name; }
    const std::string &get_symbol() const { return symbol; }
    uword_t value() const { return V; }

    /// Resolve a symbolic address once the program's symbols are known.
    uword_t parse(const symbol_map_t &symbols);

    friend std::istream &operator>>(std::istream &in, address_t &a);
  };

  std::istream &operator>>(std::istream &in, debug_format_e &v);
  std::istream &operator>>(std::istream &in, debug_cache_e &v);
  std::istream &operator>>(std::istream &in, mem_check_e &v);
  std::istream &operator>>(std::istream &in, instr_cache_e &v);
  std::istream &operator>>(std::istream &in, method_cache_e &v);
  std::istream &operator>>(std::istream &in, stack_cache_e &v);
  std::istream &operator>>(std::istream &in, main_memory_kind_e &v);
  std::istream &operator>>(std::istream &in, set_assoc_cache_type &v);
  std::istream &operator>>(std::istream &in, byte_size_t &v);
  std::istream &operator>>(std::istream &in, address_t &a);

  std::ostream &operator<<(std::ostream &os, debug_format_e v);
  std::ostream &operator<<(std::ostream &os, debug_cache_e v);
  std::ostream &operator<<(std::ostream &os, mem_check_e v);
  std::ostream &operator<<(std::ostream &os, instr_cache_e v);
  std::ostream &operator<<(std::ostream &os, method_cache_e v);
  std::ostream &operator<<(std::ostream &os, stack_cache_e v);
  std::ostream &operator<<(std::ostream &os, main_memory_kind_e v);
  std::ostream &operator<<(std::ostream &os, set_assoc_cache_type v);
  std::ostream &operator<<(std::ostream &os, const byte_size_t &v);
  std::ostream &operator<<(std::ostream &os, const address_t &a);

  /// The default stream for an empty name, the standard stream for "-",
  /// otherwise a newly opened file (std::ios_base::failure if that fails,
  /// or if an input names a directory).
  std::istream *get_stream(const std::string &name, std::istream &def);
  std::ostream *get_stream(const std::string &name, std::ostream &def);

  /// An output file is written to a new file beside the named one, which
  /// takes the name's place only when the stream is released whole: a
  /// failed run leaves the old file as it was, or none. Devices and other
  /// special files are written in place.

  /// "Failed to read file: NAME: REASON" for an input that could not be
  /// read, the reason being the system's text for error (standard input
  /// for an empty name or "-").
  std::string read_failure_message(const std::string &name, int error);
  /// Whether reading the stream failed with an error (not just at its end);
  /// standard input may report it through the C library alone.
  bool read_failed(const std::istream &is);

  /// Release a stream from get_stream; standard streams are kept. An output
  /// file whose writes all went through takes its name's place.
  void free_stream(std::istream *is);
  void free_stream(std::ostream *os);
  /// Flush and release an output stream from get_stream: true when every
  /// write went through and the file took its place, false otherwise.
  bool close_stream(std::ostream *os);
  /// Release an output stream from get_stream after a failure, so that no
  /// partial output is left behind: the named file stays as it was.
  void discard_stream(const std::string &name, std::ostream *os);

  /// The largest input of the tools: a Korvo image fills at most the
  /// 32-bit address space.
  const udword_t max_input_size = udword_t(1) << 32;
  extern const char *const input_too_large_message;

  /// Reads the rest of the stream into data; false, with data empty, when
  /// it holds more than max_input_size bytes (a file that tells its size
  /// is refused before it is read). Read errors leave the stream bad.
  bool read_input(std::istream &is, std::string &data);

  /// Appends the rest of the stream to data, with data at most limit bytes
  /// in all; false, with data empty, when there is more. A stream that
  /// tells its size is refused before it is read, and size is then the
  /// whole size (data's bytes included); otherwise size is 0 and reading
  /// stops at the first byte beyond the limit.
  bool read_input(std::istream &is, std::string &data, udword_t limit,
                  udword_t &size);
  bool read_input(std::istream &is, std::vector<unsigned char> &data,
                  udword_t limit, udword_t &size);
}

#endif // KORVO_OPTIONS_H
