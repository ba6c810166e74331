// backends.h -- registration of the back ends' target selectors.

// Each back end provides one function that constructs its selectors in
// its own order; target-select.cc calls them from a fixed table.

#ifndef VARN_BACKENDS_H
#define VARN_BACKENDS_H

namespace varn
{

extern void register_target_i386();
extern void register_target_x86_64();
extern void register_target_sparc();
extern void register_target_powerpc();
extern void register_target_arm();
extern void register_target_tilegx();
extern void register_target_korvo();

} // End namespace varn.

#endif // !defined(VARN_BACKENDS_H)
