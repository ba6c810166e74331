/*
 * Simulates a one-word LED register: a write stores the value and prints its 32 bits as a row of
 * marks, but only when it differs from the stored one, which a read returns.
 */
#include "leds.h"

#include "exception.h"

namespace korvo
{
  led_t::led_t(uword_t base_address, std::ostream &out_stream)
    : mapped_device_t(base_address, 4), Out_stream(out_stream)
  {
  }

  bool led_t::read(core_view_t &, uword_t address, byte_t *value,
                   uword_t size)
  {
    if (!is_word_access(address, size, 0))
      simulation_exception_t::unmapped(address);
    set_word(value, size, Curr_state);
    return true;
  }

  bool led_t::write(core_view_t &, uword_t address, byte_t *value,
                    uword_t size)
  {
    if (!is_word_access(address, size, 0))
      simulation_exception_t::unmapped(address);
    uword_t state = get_word(value, size);
    if (state != Curr_state)
    {
      char line[] = "--- LEDs: [- - - - - - - - - - - - - - - - - - - - - - "
                    "- - - - - - - - - -] ---\n";
      // Bit 0 is the leftmost mark, at index 11 just after the bracket; bit 31 lands at 11 + 62 =
      // 73.
      for (int bit = 0; bit < 32; bit++)
        if ((state >> bit) & 1)
          line[11 + 2 * bit] = 'X';
      Out_stream << line;
      Curr_state = state;
    }
    return true;
  }
}
