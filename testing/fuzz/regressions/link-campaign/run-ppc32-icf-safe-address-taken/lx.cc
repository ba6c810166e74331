/*
 * Raises and catches exceptions behind C-linkage functions, so that they cross between separately
 * compiled units, and exposes a value set by a static constructor.
 */
#include <stdexcept>
#include <string>
struct Base { virtual ~Base() {} virtual unsigned v() const { return 1u; } };
struct Lib_error : std::runtime_error { unsigned code; Lib_error(unsigned c) : std::runtime_error("lib error"), code(c) {} };
// Inputs 3, 4 and 5 take the three paths: Lib_error with code 3, a thrown 8, and a plain return of
// 5.
extern "C" unsigned lib_throw(unsigned x) { if (x % 3u == 0) throw Lib_error(x); if (x % 3u == 1) throw x * 2u; return x; }
// The offset tells the paths apart: a what() text of 7 characters gives 1007, a thrown 2 gives
// 2002.
extern "C" unsigned lib_guard(unsigned (*cb)(unsigned), unsigned x) { try { return cb(x); } catch (const std::exception &e) { return 1000u + (unsigned)std::string(e.what()).size(); } catch (unsigned v) { return 2000u + v; } }
static struct Lib_init { unsigned v; Lib_init() : v(46228u) {} } lib_init;
extern "C" unsigned lib_init_v(void) { return lib_init.v; }
