#include "simulation-core.h"

namespace korvo
{
  std::ostream &operator<<(std::ostream &os, Pipeline_t p)
  {
    switch (p)
    {
      case SIF: return os << "IF";
      case SDR: return os << "DR";
      case SEX: return os << "EX";
      case SMW: return os << "MW";
      default: return os;
    }
  }
}
