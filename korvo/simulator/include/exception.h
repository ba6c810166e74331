// The exception object that ends every simulation: halts and errors alike.
#ifndef KORVO_EXCEPTION_H
#define KORVO_EXCEPTION_H

#include "basic-types.h"

#include <string>

namespace korvo
{
  class symbol_map_t;

  class simulation_exception_t
  {
  public:
    // Every int is a kind; those without a name print as unknown.
    enum kind_t : int
    {
      HALT = 0,
      ILLEGAL = 1,
      UNMAPPED = 2,
      ILLEGAL_ACCESS = 3,
      STACK_EXCEEDED = 4,
      CODE_EXCEEDED = 5,
      ILLEGAL_PC = 6,
      UNALIGNED = 7
    };

  private:
    kind_t Kind;
    /// Exit code of a halt, otherwise the offending word or address.
    uword_t Info;
    uword_t PC;
    uword_t Cycle;
    std::string Message;

  public:
    simulation_exception_t(kind_t kind, uword_t info, uword_t pc = 0,
                           uword_t cycle = 0)
      : Kind(kind), Info(info), PC(pc), Cycle(cycle) {}

    simulation_exception_t(kind_t kind, const std::string &message,
                           uword_t pc = 0, uword_t cycle = 0)
      : Kind(kind), Info(0), PC(pc), Cycle(cycle), Message(message) {}

    void set_cycle(uword_t cycle, uword_t pc)
    {
      Cycle = cycle;
      PC = pc;
    }

    kind_t get_kind() const { return Kind; }
    uword_t get_info() const { return Info; }
    uword_t get_pc() const { return PC; }
    uword_t get_cycle() const { return Cycle; }

    /// The message, or the info word as eight hexadecimal digits.
    std::string get_message() const;

    /// One line describing the exception, ending in a newline.
    std::string to_string(const symbol_map_t &symbols) const;

    [[noreturn]] static void halt(uword_t exit_code);
    [[noreturn]] static void illegal(uword_t instruction_word);
    [[noreturn]] static void illegal(const std::string &message);
    [[noreturn]] static void unmapped(uword_t address);
    [[noreturn]] static void illegal_access(uword_t address);
    [[noreturn]] static void illegal_access(const std::string &message);
    [[noreturn]] static void stack_exceeded(const std::string &message);
    [[noreturn]] static void code_exceeded(uword_t address);
    [[noreturn]] static void illegal_pc(uword_t address);
    [[noreturn]] static void illegal_pc(const std::string &message);
    [[noreturn]] static void unaligned(uword_t address);
  };
}

#endif // KORVO_EXCEPTION_H
