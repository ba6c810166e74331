// Replacing an output file by a finished temporary file, and copying file
// times.
#ifndef OBJWERK_RENAME_H
#define OBJWERK_RENAME_H

#include <cstddef>
#include <sys/stat.h>

/// Moves `from` over `to`, keeping the destination's permissions and
/// owner; a link, a non-regular, read-only or multiply linked destination
/// is overwritten by copying. 0 on success. When the copy fails the
/// temporary file is kept and its name reported.
int smart_rename(const char *from, const char *to, int preserve_dates);
/// Copies `from` onto `to` (created or truncated); 0, or -1 with errno
/// kept from the failing call.
int simple_copy(const char *from, const char *to);
/// Writes the `n` bytes of `buf` to `fd`, again after an interruption;
/// false with errno set (ENOSPC for a write of nothing) when one fails.
bool write_all(int fd, const char *buf, size_t n);
/// Access and modification times of `st` onto `destination`.
void set_times(const char *destination, const struct stat *st);

#endif
