// The Korvo core: architectural state and the pipeline.
#ifndef KORVO_SIMULATION_CORE_H
#define KORVO_SIMULATION_CORE_H

#include "basic-types.h"
#include "instruction.h"
#include "registers.h"

#include <ostream>

namespace korvo
{
  /// Pipeline stages; SXX means no stall.
  enum Pipeline_t
  {
    SXX = -1,
    SIF = 0,
    SDR = 1,
    SEX = 2,
    SMW = 3,
    NUM_STAGES = 4
  };

  std::ostream &operator<<(std::ostream &os, Pipeline_t p);

  /// Architectural state and pipeline of one core. The cycle loop and the
  /// memory hierarchy are attached by the core's constructor.
  class simulator_t
  {
  public:
    uword_t Freq = 0;
    udword_t Cycle = 0;
    udword_t Instr = 0;

    uword_t BASE = 0;
    uword_t PC = 0;
    uword_t nPC = 0;

    GPR_t GPR;
    PRR_t PRR;
    SPR_t SPR;

    Pipeline_t Stall = SXX;
    bool Disable_IF = false;

    instruction_data_t Pipeline[NUM_STAGES][2];

    bool Halt = false;

    void pipeline_stall(Pipeline_t pst)
    {
      if (pst > Stall)
        Stall = pst;
    }

    bool is_stalling(Pipeline_t pst) const { return Stall >= pst; }

    void pipeline_flush(Pipeline_t pst)
    {
      for (int i = SIF; i < pst; i++)
        Pipeline[i][0] = Pipeline[i][1] = instruction_data_t();
    }

    void halt() { Halt = true; }
    bool is_halting() const { return Halt; }
  };
}

#endif // KORVO_SIMULATION_CORE_H
