// A row of 32 LEDs, printed as a line whenever the pattern changes.
#ifndef KORVO_LEDS_H
#define KORVO_LEDS_H

#include "memory-map.h"

#include <ostream>

namespace korvo
{
  class led_t : public mapped_device_t
  {
    std::ostream &Out_stream;
    uword_t Curr_state = 0;

  public:
    led_t(uword_t base_address, std::ostream &out_stream);

    bool read(core_view_t &s, uword_t address, byte_t *value,
              uword_t size) override;
    bool write(core_view_t &s, uword_t address, byte_t *value,
               uword_t size) override;
  };
}

#endif // KORVO_LEDS_H
