// Symbols of a program and symbolic printing of addresses.
#ifndef KORVO_SYMBOL_H
#define KORVO_SYMBOL_H

#include "basic-types.h"

#include <ostream>
#include <string>
#include <vector>

namespace korvo
{
  /// One symbol: a function, an object or a plain label (size 0).
  struct symbol_info_t
  {
    word_t Address;
    word_t Size;
    bool IsFunc;
    std::string Name;

    symbol_info_t(word_t address, word_t size, bool is_func,
                  const std::string &name)
      : Address(address), Size(size), IsFunc(is_func), Name(name) {}

    /// Order by address, then by size (both signed).
    bool operator<(const symbol_info_t &o) const
    {
      return Address < o.Address || (Address == o.Address && Size < o.Size);
    }
  };

  class symbol_map_t
  {
  public:
    typedef std::vector<symbol_info_t> symbols_t;

  private:
    symbols_t Symbols;

  public:
    void add(const symbol_info_t &symbol) { Symbols.push_back(symbol); }

    /// Sort the symbols; needed before any lookup by address.
    void sort();

    /// Symbolic text of an address, empty for 0 or when nothing applies.
    std::string find(word_t address) const;

    /// Address of the first symbol with the name, 0xFFFFFFFF if none.
    word_t find(const std::string &name) const;

    bool contains(const std::string &name) const;

    /// True when a label (size <= 0) sits exactly at the address.
    bool contains(word_t address) const;

    /// True when a symbol starting at `symbol` spans `address`.
    bool covers(word_t symbol, word_t address) const;

    std::ostream &print(std::ostream &os, word_t address,
                        bool only_functions = false) const;

    const symbols_t &symbols() const { return Symbols; }
    bool empty() const { return Symbols.empty(); }
  };

  /// A symbolic operand: (SymA - SymB [- PC]) >> Shift + Addend, masked to
  /// Size bits and placed at bit Offset.
  struct reloc_info_t
  {
    std::string SymA;
    std::string SymB;
    word_t Addend = 0;
    unsigned Size = 0;
    unsigned Offset = 0;
    unsigned Shift = 0;
    bool Relative = false;

    void set_format(unsigned size, unsigned offset, unsigned shift,
                    bool relative)
    {
      Size = size;
      Offset = offset;
      Shift = shift;
      Relative = relative;
    }

    bool get_value(const symbol_map_t &symbols, word_t &value,
                   word_t PC) const;
  };
}

#endif // KORVO_SYMBOL_H
