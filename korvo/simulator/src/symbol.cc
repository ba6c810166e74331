#include "symbol.h"

#include <algorithm>
#include <sstream>

namespace korvo
{
  void symbol_map_t::sort()
  {
    std::sort(Symbols.begin(), Symbols.end());
  }

  std::string symbol_map_t::find(word_t address) const
  {
    if (address == 0 || Symbols.empty())
      return std::string();
    std::ostringstream os;
    print(os, address, false);
    return os.str();
  }

  word_t symbol_map_t::find(const std::string &name) const
  {
    for (const symbol_info_t &s : Symbols)
      if (s.Name == name)
        return s.Address;
    return (word_t)0xFFFFFFFF;
  }

  bool symbol_map_t::contains(const std::string &name) const
  {
    for (const symbol_info_t &s : Symbols)
      if (s.Name == name)
        return s.Address != (word_t)0xFFFFFFFF;
    return false;
  }

  bool symbol_map_t::contains(word_t address) const
  {
    // Labels have size 0 (or less) and sort before sized symbols at the
    // same address.
    symbol_info_t key(address, 0, false, std::string());
    symbols_t::const_iterator i = std::lower_bound(Symbols.begin(),
                                                   Symbols.end(), key);
    // Sizes below zero sort before the key.
    symbols_t::const_iterator j = std::lower_bound(Symbols.begin(), i,
        symbol_info_t(address, INT32_MIN, false, std::string()));
    for (; j != Symbols.end() && j->Address == address; ++j)
      if (j->Size <= 0)
        return true;
      else
        break;
    return false;
  }

  bool symbol_map_t::covers(word_t symbol, word_t address) const
  {
    if (address < symbol)
      return false;
    symbol_info_t key(symbol, 0, false, std::string());
    symbols_t::const_iterator i = std::lower_bound(Symbols.begin(),
                                                   Symbols.end(), key);
    for (; i != Symbols.end() && i->Address == symbol; ++i)
      if ((dword_t)address < (dword_t)symbol + (dword_t)i->Size)
        return true;
    return false;
  }

  std::ostream &symbol_map_t::print(std::ostream &os, word_t address,
                                    bool only_functions) const
  {
    if (address == 0 || Symbols.empty())
      return os;

    const symbol_info_t *E = nullptr;
    const symbol_info_t *L = nullptr;
    for (const symbol_info_t &s : Symbols)
    {
      if (s.Address > address)
        break;
      dword_t end = (dword_t)s.Address + (dword_t)s.Size;
      if (s.Size != 0 && s.Address <= address && (dword_t)address < end)
      {
        if (only_functions && !s.IsFunc)
          continue;
        os << (E ? ":" : "<") << s.Name;
        E = &s;
      }
      else if (E && s.Size == 0)
      {
        if (only_functions)
          continue;
        if (L && L->Address == address)
          os << ":" << L->Name;
        L = &s;
      }
      else if (s.Address == address)
      {
        if (only_functions && !s.IsFunc)
          continue;
        os << "<" << s.Name;
        E = &s;
      }
    }

    if (!E)
      return os;

    word_t d;
    if (L)
    {
      os << ":" << L->Name;
      d = (word_t)((uword_t)address - (uword_t)L->Address);
    }
    else
      d = (word_t)((uword_t)address - (uword_t)E->Address);

    if (!only_functions && d != 0)
      os << " + 0x" << std::hex << (uword_t)d << std::dec;
    os << ">";
    return os;
  }

  bool reloc_info_t::get_value(const symbol_map_t &symbols, word_t &value,
                               word_t PC) const
  {
    word_t A = symbols.find(SymA);
    if (A == (word_t)0xFFFFFFFF)
      return false;
    if (!SymB.empty())
    {
      word_t B = symbols.find(SymB);
      if (B == (word_t)0xFFFFFFFF)
        return false;
      A = (word_t)((uword_t)A - (uword_t)B);
    }
    word_t v = Relative ? (word_t)((uword_t)A - (uword_t)PC) : A;
    v = v >> Shift;
    v = (word_t)((uword_t)v + (uword_t)Addend);
    if (Size < 32)
      v = (word_t)((uword_t)v & ((1u << Size) - 1));
    value = (word_t)((uword_t)v << Offset);
    return true;
  }
}
