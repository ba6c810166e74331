// shelver and shelfindex: one set of sources; is_shelfindex, fixed per
// build, picks the command line. Shared between the command line, the
// member operations and the librarian script mode.
#ifndef OBJWERK_SHELVER_H
#define OBJWERK_SHELVER_H

#include <bfd.h>

#include <cstdio>

/// 1 in shelfindex, 0 in shelver.
extern int is_shelfindex;

enum pos { pos_default, pos_before, pos_after, pos_end };

extern int operation_alters_arch;
extern int verbose;
extern int mri_mode;
extern int interactive;
extern const char *target;
extern const char *plugin_target;
extern int deterministic;
extern int write_armap;
extern int make_thin_archive;
/// Exit status of operations that go on after a refused member.
extern int operation_status;

/// The archive with its members listed through archive_next; null when a
/// missing archive is reported in the interactive script mode.
bfd *open_inarch(const char *archive_filename, const char *file);
void write_archive(bfd *iarch);
/// Extracts one member into the current directory.
void extract_file(bfd *abfd);
/// Exit with status 9 unless the script is read from a terminal.
void maybequit();
/// Closes the librarian script's open output, if any, without writing it
/// and removes its temporary file.
void mri_discard_output();

/// The librarian script mode on standard input.
void mri_emul();

#endif
