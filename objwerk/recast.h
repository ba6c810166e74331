// recast and strip: one set of sources; is_strip, fixed per build, picks
// the command line.
#ifndef OBJWERK_RECAST_H
#define OBJWERK_RECAST_H

#include <cstddef>
#include <string>

/// 0 in recast, 1 in strip.
extern int is_strip;

/// Reads a symbol rename file (`--redefine-syms`) held in `text`, giving
/// each pair to `pair`; the message of the first error, or "".
std::string parse_redefine_text(const char *file_name, const char *text,
                                size_t size,
                                void (*pair)(const char *source,
                                             const char *target, void *data),
                                void *data);
/// Cuts a symbol-list file held in `buffer` (newline and NUL appended by
/// the caller) into names, each passed to `add`.
void scan_symbol_list(const char *file_name, char *buffer,
                      void (*add)(const char *name, void *data), void *data);

#endif
