/*
 * Catches exceptions thrown by library code and passes a throwing callback back into it, adding
 * every outcome into one sum.
 */
#include <cstdio>
#include <stdexcept>
// Must stay identical to the definition in lx.cc, or the handler would no longer describe the
// thrown object.
struct Lib_error : std::runtime_error { unsigned code; Lib_error(unsigned c) : std::runtime_error("lib error"), code(c) {} };
extern "C" unsigned lib_throw(unsigned);
extern "C" unsigned lib_guard(unsigned (*)(unsigned), unsigned);
extern "C" unsigned lib_init_v(void);
static unsigned app_thrower(unsigned x) { if (x & 1u) throw std::logic_error("odd one"); if (x & 2u) throw x; return x + 1u; }
// The rounds add 1, 1009, 2004, 1307, 13 and 1012, so the line reads 5346 46228. Lib_error needs
// its own handler because its code is weighted by 100.
extern "C" void x_report(void) { unsigned s = 0; for (unsigned i = 0; i < 6u; i++) { try { s += lib_throw(i); } catch (const Lib_error &e) { s += 100u * e.code; } catch (unsigned v) { s += v; } s += lib_guard(app_thrower, i); } std::printf("cxx %u %u\n", s, lib_init_v()); }
