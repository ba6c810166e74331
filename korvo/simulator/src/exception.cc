/*
 * Carries a simulator failure from the place that detects it to whoever reports it, as a C++
 * exception. The static functions build an object from a kind plus either one number or a text and
 * throw it, so control never returns to their caller. Later, to_string turns the object into one
 * line of text, with get_message supplying the detail at its end.
 */
#include "exception.h"
#include "symbol.h"

#include <boost/format.hpp>

namespace korvo
{
  std::string simulation_exception_t::get_message() const
  {
    // A text given by the thrower wins; otherwise Info is shown with at least eight hex digits, so
    // 0x1234 reads 00001234.
    if (!Message.empty())
      return Message;
    return (boost::format("%1$08x") % Info).str();
  }

  std::string simulation_exception_t::to_string(
      const symbol_map_t &symbols) const
  {
    // Kind is the index into this table, so the strings must stay in the order of the enumerators,
    // with UNALIGNED no higher than 7.
    static const char *const kind_text[] = {
      "Halt called",
      "Illegal instruction",
      "Unmapped memory access",
      "Illegal memory access",
      "Stack size exceeded",
      "Method cache size exceeded",
      "Program counter outside current method",
      "Unaligned memory access",
    };

    // The cast also sends a negative Kind here, since it becomes a large unsigned number.
    if ((unsigned)Kind > UNALIGNED)
      return "Unknown simulation error: " + get_message() + "\n";

    return (boost::format("Cycle %1%: %2% at %3$08x%4%: %5%\n")
            % Cycle % kind_text[Kind] % PC % symbols.find((word_t)PC)
            % get_message()).str();
  }

  void simulation_exception_t::halt(uword_t exit_code)
  {
    throw simulation_exception_t(HALT, exit_code);
  }

  void simulation_exception_t::illegal(uword_t instruction_word)
  {
    throw simulation_exception_t(ILLEGAL, instruction_word);
  }

  void simulation_exception_t::illegal(const std::string &message)
  {
    throw simulation_exception_t(ILLEGAL, message);
  }

  void simulation_exception_t::unmapped(uword_t address)
  {
    throw simulation_exception_t(UNMAPPED, address);
  }

  void simulation_exception_t::illegal_access(uword_t address)
  {
    throw simulation_exception_t(ILLEGAL_ACCESS, address);
  }

  void simulation_exception_t::illegal_access(const std::string &message)
  {
    throw simulation_exception_t(ILLEGAL_ACCESS, message);
  }

  void simulation_exception_t::stack_exceeded(const std::string &message)
  {
    throw simulation_exception_t(STACK_EXCEEDED, message);
  }

  void simulation_exception_t::code_exceeded(uword_t address)
  {
    throw simulation_exception_t(CODE_EXCEEDED, address);
  }

  void simulation_exception_t::illegal_pc(uword_t address)
  {
    throw simulation_exception_t(ILLEGAL_PC, address);
  }

  void simulation_exception_t::illegal_pc(const std::string &message)
  {
    throw simulation_exception_t(ILLEGAL_PC, message);
  }

  void simulation_exception_t::unaligned(uword_t address)
  {
    throw simulation_exception_t(UNALIGNED, address);
  }
}
