// shelver and shelfindex: create, change and list archives, and build
// their symbol maps.
#define HAVE_DECL_BASENAME 1
#include "shelver.h"

#include "bucomm.h"
#include "output-file.h"
#include "rename.h"

#include <libiberty.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <getopt.h>
#include <set>
#include <stdio_ext.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

// Runs an archive tool under two command lines: one that edits, lists, prints or extracts members,
// and one that only rebuilds or re-dates symbol maps. open_inarch reads an archive into a chain of
// handles linked by archive_next, the operations read or relink that chain, and write_archive
// writes it to a temporary file that is renamed over the old archive. Option parsing fills the
// globals below, so it has to come before an archive is opened. output_filename and
// created_archive name what remove_output deletes at exit, and they are cleared once the file in
// question is complete.
int operation_alters_arch;
int verbose;
int mri_mode;
// Set from isatty in script mode; it decides whether maybequit returns to its caller or ends the
// run.
int interactive;
const char *target;
const char *plugin_target;
// Minus one means that neither D (1) nor U (0) was given. Plain truth tests such as the one in
// write_archive take -1 for true, so a default has to be stored as 0.
int deterministic = -1;
// Three states: 1 after s, -1 after S, and 0 when neither was given. write_archive asks for a map
// when the value is not negative, so 0 gives a map as well.
int write_armap;
int make_thin_archive;
// The exit status of the run. A member that is refused or truncated sets it to 1 while the
// remaining members are still handled.
int operation_status;

namespace
{
  // These start above the codes of the option letters, so getopt_long can return either kind and
  // one switch can tell them apart.
  enum { OPTION_PLUGIN_ = 201, OPTION_TARGET_ };

  // The one operation of the run. set_operation relies on none meaning that no operation letter
  // has been seen yet.
  enum operation_t
  {
    none,
    del,
    replace,
    print_table,
    print_files,
    extract,
    move,
    quick_append
  } operation = none;

  // A value other than pos_default overrides the position that a caller passes to get_pos_bfd;
  // posname then holds the member to look for.
  pos postype = pos_default;
  const char *posname;
  int newer_only;
  int preserve_dates;
  int silent_create;
  int full_pathname;
  int shelver_truncate;
  int counted_name_mode;
  // Counts matches from 1, and is read only when counted_name_mode is set.
  int counted_name_counter;
  int show_help;
  int show_version;

  // The file to delete if the run stops now, or null. open_inarch, write_archive and extract_file
  // set it while their output is incomplete.
  const char *output_filename;
  // An archive this run created, removed at exit until it is written
  // whole (or the run ends with it as created).
  const char *created_archive;
  // Non-null only while write_archive is writing, so that remove_output can close the file before
  // it is deleted.
  bfd *output_bfd;
  FILE *output_file;

  // ----------------------------------------------------------- usage

  [[noreturn]] void usage(int help)
  {
    // Requested help goes to standard output with status 0; a usage error prints the same text to
    // standard error with status 1.
    FILE *s = help ? stdout : stderr;
    fprintf(s, _("Usage: %s [emulation options] [-]{dmpqrstx}[abcDfilMNoPsSTuvV] [--plugin <name>] [member-name] [count] archive-file file...\n"),
            program_name);
    fprintf(s, _("       %s -M [<mri-script]\n"), program_name);
    fprintf(s, _(" commands:\n"));
    fprintf(s, _("  d            - delete file(s) from the archive\n"));
    fprintf(s, _("  m[ab]        - move file(s) in the archive\n"));
    fprintf(s, _("  p            - print file(s) found in the archive\n"));
    fprintf(s, _("  q[f]         - quick append file(s) to the archive\n"));
    fprintf(s, _("  r[ab][f][u]  - replace existing or insert new file(s) into the archive\n"));
    fprintf(s, _("  s            - act as shelfindex\n"));
    fprintf(s, _("  t            - display contents of archive\n"));
    fprintf(s, _("  x[o]         - extract file(s) from the archive\n"));
    fprintf(s, _(" command specific modifiers:\n"));
    fprintf(s, _("  [a]          - put file(s) after [member-name]\n"));
    fprintf(s, _("  [b]          - put file(s) before [member-name] (same as [i])\n"));
    fprintf(s, _("  [D]          - use zero for timestamps and uids/gids\n"));
    fprintf(s, _("  [U]          - use actual timestamps and uids/gids (default)\n"));
    fprintf(s, _("  [N]          - use instance [count] of name\n"));
    fprintf(s, _("  [f]          - truncate inserted file names\n"));
    fprintf(s, _("  [P]          - use full path names when matching\n"));
    fprintf(s, _("  [o]          - preserve original dates\n"));
    fprintf(s, _("  [u]          - only replace files that are newer than current archive contents\n"));
    fprintf(s, _(" generic modifiers:\n"));
    fprintf(s, _("  [c]          - do not warn if the library had to be created\n"));
    fprintf(s, _("  [s]          - create an archive index (cf. shelfindex)\n"));
    fprintf(s, _("  [S]          - do not build a symbol table\n"));
    fprintf(s, _("  [T]          - make a thin archive\n"));
    fprintf(s, _("  [v]          - be verbose\n"));
    fprintf(s, _("  [V]          - display the version number\n"));
    fprintf(s, _("  @<file>      - read options from <file>\n"));
    fprintf(s, _("  --target=BFDNAME - specify the target object format as BFDNAME\n"));
    fprintf(s, _(" optional:\n"));
    fprintf(s, _("  --plugin <p> - load the specified plugin\n"));
    fprintf(s, _(" emulation options: \n"));
    fprintf(s, _("  No emulation specific options\n"));
    list_supported_targets(program_name, s);
    if (help)
      fprintf(s, _("Report bugs to %s\n"), report_bugs_to);
    xexit(help ? 0 : 1);
    abort();
  }

  [[noreturn]] void shelfindex_usage(int help)
  {
    FILE *s = help ? stdout : stderr;
    fprintf(s, _("Usage: %s [options] archive\n"), program_name);
    fprintf(s, _(" Generate an index to speed access to archives\n"));
    fprintf(s, _(" The options are:\n\
  @<file>                      Read options from <file>\n"));
    fprintf(s, _("  --plugin <name>              Load the specified plugin\n"));
    fprintf(s, _("\
  -D                           Use zero for symbol map timestamp\n\
  -U                           Use actual symbol map timestamp (default)\n"));
    fprintf(s, _("\
  -t                           Update the archive's symbol map timestamp\n\
  -h --help                    Print this help message\n\
  -v --version                 Print version information\n"));
    list_supported_targets(program_name, s);
    if (help)
      fprintf(s, _("Report bugs to %s\n"), report_bugs_to);
    xexit(help ? 0 : 1);
    abort();
  }

  // ------------------------------------------------------------ names

  // The base name, cut to the format's limit with f.
  const char *normalize(const char *file, bfd *abfd)
  {
    // P is tested first, so with both P and f the path is neither stripped nor cut.
    if (full_pathname)
      return file;
    const char *filename = lbasename(file);
    if (shelver_truncate && abfd != NULL)
    {
      // Names of the common archive format hold 15 characters.
      size_t limit = 15;
      size_t len = strlen(filename);
      if (len > limit)
      {
        // With f, a_very_long_name.o becomes a_very_long_nam. Only this branch allocates;
        // otherwise the result points into the argument, so a caller cannot free it without
        // knowing which case applied.
        char *s = (char *)xmalloc(limit + 1);
        memcpy(s, filename, limit);
        s[limit] = '\0';
        filename = s;
      }
    }
    return filename;
  }

  bool name_matches(const char *given, const char *stored)
  {
    return strcmp(given, stored) == 0;
  }

  // ----------------------------------------------------------- output

  void remove_output()
  {
    // This is the hook that xexit runs, on success as well as on failure, so a finished file
    // survives only because its name was cleared beforehand. For a newly created archive both
    // names can be the same, and then the second unlink simply finds nothing.
    if (output_filename != NULL)
    {
      if (output_bfd != NULL)
        bfd_cache_close(output_bfd);
      if (output_file != NULL)
        fclose(output_file);
      unlink_if_ordinary(output_filename);
    }
    if (created_archive != NULL)
      unlink_if_ordinary(created_archive);
  }

  // --------------------------------------------------------- positions

  bfd **get_pos_bfd(bfd **contents, pos default_pos, const char *default_posname)
  {
    // Returns the address of a link, not a member, so that callers can splice there without a
    // special case for the head of the chain. In the chain A, B, C, pos_after B gives the link
    // inside B and pos_before B gives the link inside A.
    bfd **after_bfd = contents;
    pos realpos = default_pos;
    const char *realposname = default_posname;
    if (postype != pos_default)
    {
      realpos = postype;
      realposname = posname;
    }
    if (realpos == pos_end)
    {
      while (*after_bfd)
        after_bfd = &(*after_bfd)->archive_next;
    }
    else
    {
      // When no member has the name, the loop stops on the null link at the end, so the insertion
      // becomes an append.
      for (; *after_bfd; after_bfd = &(*after_bfd)->archive_next)
        if (strcmp(bfd_get_filename(*after_bfd), realposname) == 0)
        {
          if (realpos == pos_after)
            after_bfd = &(*after_bfd)->archive_next;
          break;
        }
    }
    return after_bfd;
  }

  // ------------------------------------------------------ member actions

  void print_descr(bfd *abfd)
  {
    if (archive_member_truncated(abfd))
    {
      operation_status = 1;
      return;
    }
    print_arelt_descr(stdout, abfd, verbose);
  }

  void print_contents(bfd *abfd)
  {
    struct stat buf;
    if (bfd_stat_arch_elt(abfd, &buf) != 0)
      fatal(_("internal stat error on %s"), bfd_get_filename(abfd));
    if (verbose)
      printf("\n<%s>\n\n", bfd_get_filename(abfd));
    bfd_seek(abfd, 0, SEEK_SET);
    std::vector<char> cbuf(8192);
    // The size comes from the member's header and bounds the loop: 20000 bytes are copied as 8192,
    // 8192 and 3616. A short read therefore means that the archive ends before the member does.
    bfd_size_type size = buf.st_size;
    while (size > 0)
    {
      bfd_size_type tocopy = size < 8192 ? size : 8192;
      bfd_size_type nread = bfd_bread(cbuf.data(), tocopy, abfd);
      if (nread != tocopy)
        fatal(_("%s is not a valid archive"),
              bfd_get_filename(abfd->my_archive));
      if (fwrite(cbuf.data(), 1, nread, stdout) != nread)
      {
        // Reported here: what is left in the buffer must not make the
        // check at exit report the failure a second time.
        const int err = errno;
        __fpurge(stdout);
        clearerr(stdout);
        fatal("stdout: %s", strerror(err));
      }
      size -= tocopy;
    }
  }

  typedef void (*member_action)(bfd *);

  void map_over_members(bfd *arch, member_action function, char **files,
                        int count)
  {
    // Without names the action runs on each member in chain order. Counting and the set of used
    // members apply only to named requests.
    if (count == 0)
    {
      for (bfd *head = arch->archive_next; head; head = head->archive_next)
        function(head);
      return;
    }
    // A member serves one request at most. Asking for a.o twice in an archive that holds two of
    // them handles the first and then the second, instead of the first one twice.
    std::set<bfd *> used;
    for (; count > 0; files++, count--)
    {
      bool found = false;
      int match_count = 0;
      const char *wanted = normalize(*files, arch);
      for (bfd *head = arch->archive_next; head; head = head->archive_next)
      {
        const char *filename = bfd_get_filename(head);
        if (filename == NULL)
          continue;
        // Members of a thin archive are named by path, so the stored name is reduced in the same
        // way as the wanted one before they are compared.
        if (bfd_is_thin_archive(arch))
          filename = normalize(filename, arch);
        // Used members are skipped before they are counted. With a count of 2 and the same name
        // given twice, the first request takes the second match and the next request takes the
        // third.
        if (used.count(head) || !name_matches(wanted, filename))
          continue;
        ++match_count;
        if (counted_name_mode && match_count != counted_name_counter)
          continue;
        found = true;
        used.insert(head);
        function(head);
        break;
      }
      // A missing name is reported and the remaining names are still handled; operation_status is
      // not changed.
      if (!found)
        fprintf(stderr, _("no entry %s in archive\n"), *files);
    }
  }

  // ------------------------------------------------------- operations

  void delete_members(bfd *arch, char **files_to_delete)
  {
    bool something_changed = false;
    if (!files_to_delete || !*files_to_delete)
      return;
    for (; *files_to_delete != NULL; ++files_to_delete)
    {
      // This name stands for the symbol map and not for a member, so the chain is not searched.
      // The -1 makes write_archive leave the map out when it writes the archive.
      if (strcmp(*files_to_delete, "__.SYMDEF") == 0)
      {
        arch->has_armap = false;
        write_armap = -1;
        continue;
      }
      bool found = false;
      int match_count = 0;
      const char *wanted = normalize(*files_to_delete, arch);
      // The walk holds the address of the link that leads to the current member, so removing the
      // first member is the same single assignment as removing a later one. The loop is left right
      // after the unlinking, because the link already leads to the next member.
      for (bfd **current_ptr_ptr = &arch->archive_next; *current_ptr_ptr;
           current_ptr_ptr = &(*current_ptr_ptr)->archive_next)
      {
        if (name_matches(wanted, bfd_get_filename(*current_ptr_ptr)))
        {
          ++match_count;
          if (counted_name_mode && match_count != counted_name_counter)
            continue;
          found = true;
          something_changed = true;
          if (verbose)
            printf("d - %s\n", *files_to_delete);
          *current_ptr_ptr = (*current_ptr_ptr)->archive_next;
          break;
        }
      }
      if (verbose && !found)
        printf(_("No member named `%s'\n"), *files_to_delete);
    }
    // The archive is rewritten once, after the last name; if no member was removed, the file on
    // disk is left alone.
    if (something_changed)
      write_archive(arch);
  }

  void move_members(bfd *arch, char **files_to_move)
  {
    if (files_to_move == NULL || *files_to_move == NULL)
      return;
    for (; *files_to_move; ++files_to_move)
    {
      bfd **current_ptr_ptr = &arch->archive_next;
      const char *wanted = normalize(*files_to_move, arch);
      bool found = false;
      while (*current_ptr_ptr)
      {
        bfd *current_ptr = *current_ptr_ptr;
        if (name_matches(wanted, bfd_get_filename(current_ptr)))
        {
          // Unlink it, then put it at the position.
          *current_ptr_ptr = current_ptr->archive_next;
          // The position is looked up after the unlinking, so the link returned can never be the
          // one inside the member being moved. By default A, B, C with A moved becomes B, C, A.
          // With a position after P, moving x and then y gives P, y, x, since each one goes
          // directly behind P.
          bfd **after_bfd = get_pos_bfd(&arch->archive_next, pos_end, NULL);
          current_ptr->archive_next = *after_bfd;
          *after_bfd = current_ptr;
          if (verbose)
            printf("m - %s\n", *files_to_move);
          found = true;
          break;
        }
        current_ptr_ptr = &current_ptr->archive_next;
      }
      // This ends the run before write_archive is reached, so one wrong name leaves the archive on
      // disk as it was, including the moves already made in the chain.
      if (!found)
        fatal(_("no entry %s in archive %s!"), *files_to_move,
              bfd_get_filename(arch));
    }
    write_archive(arch);
  }

  bfd *open_member_file(const char *file_name)
  {
    // A directory opens, but no byte of it reads.
    struct stat st;
    if (stat(file_name, &st) == 0 && S_ISDIR(st.st_mode))
    {
      // bfd_fatal reports the library's error, so the cause is stored as a system call error with
      // errno set before the call.
      errno = EISDIR;
      bfd_set_error(bfd_error_system_call);
      bfd_fatal(file_name);
    }
    // Small files are read once, whole: the symbol map and the contents
    // are then taken from memory.
    bfd *temp = open_file_in_memory(file_name, target, (size_t)1 << 20,
                                    (size_t)256 << 20);
    // If the file is not taken into memory, it is opened in the ordinary way; the run ends only
    // when that fails too.
    if (temp == NULL)
      temp = bfd_openr(file_name, target);
    if (temp == NULL)
      bfd_fatal(file_name);
    return temp;
  }

  bool append_bfd(bfd **after_bfd, bfd *new_bfd, bool flatten)
  {
    // Flattening puts the members of an archive into the chain in place of the archive itself, and
    // recursion does the same for archives nested in it. An archive without members adds nothing
    // and returns false, so the caller does not count it as a change.
    if (flatten && bfd_check_format(new_bfd, bfd_archive))
    {
      bool added = false;
      for (bfd *elt = bfd_openr_next_archived_file(new_bfd, NULL); elt;
           elt = bfd_openr_next_archived_file(new_bfd, elt))
        if (append_bfd(after_bfd, elt, true))
        {
          added = true;
          // The insertion point moves behind the element just added. Without this step each
          // element would land in front of the one before, and the members would come out
          // reversed.
          after_bfd = &(*after_bfd)->archive_next;
        }
      return added;
    }
    if (verbose)
      printf("a - %s\n", bfd_get_filename(new_bfd));
    new_bfd->archive_next = *after_bfd;
    *after_bfd = new_bfd;
    return true;
  }

  bool shelver_emul_append(bfd **after_bfd, const char *file_name, bool flatten)
  {
    return append_bfd(after_bfd, open_member_file(file_name), flatten);
  }

  bool shelver_emul_replace(bfd **after_bfd, const char *file_name)
  {
    // The file is linked in as a single member even if it is an archive itself; only the append
    // path looks inside.
    bfd *temp = open_member_file(file_name);
    if (verbose)
      printf("r - %s\n", file_name);
    temp->archive_next = *after_bfd;
    *after_bfd = temp;
    return true;
  }

  // The members read from the archive by normalised name, each list in
  // member order: replacing and adding files never reorders them, so the
  // first one left in a list is the first match in the member chain.
  struct original_members
  {
    std::unordered_map<std::string, std::vector<bfd *>> by_name;
    // Index of the first member of each name that has not been replaced yet. With three members
    // a.o it starts at 0, and after one drop_first the next lookup returns the second of them.
    std::unordered_map<std::string, size_t> first_left;

    void add(bfd *arch, bfd *member)
    {
      // Only a member read from an archive has arelt_data; a file opened directly from disk has
      // none. This keeps a file added in this run from being replaced by a later argument with the
      // same base name.
      if (member->arelt_data != NULL)
        by_name[normalize(bfd_get_filename(member), arch)].push_back(member);
    }

    bfd *first(const char *name)
    {
      auto it = by_name.find(name);
      if (it == by_name.end())
        return NULL;
      // The subscript creates a zero entry at the first lookup, so a name starts with its first
      // member. Once the index passes the end of the list, the result is null and the caller
      // appends.
      size_t i = first_left[name];
      return i < it->second.size() ? it->second[i] : NULL;
    }

    void drop_first(const char *name) { ++first_left[name]; }
  };

  void replace_members(bfd *arch, char **files_to_move, bool quick)
  {
    bool changed = false;
    if (files_to_move == NULL)
      return;
    // Flattened archives add members that can match later files; in the
    // chain they sit at the end unless a position was given.
    bool indexed = !(make_thin_archive && postype != pos_default);
    original_members originals;
    if (indexed)
      for (bfd *m = arch->archive_next; m != NULL; m = m->archive_next)
        originals.add(arch, m);
    // The link at the end of the chain while it is known, else null.
    bfd **tail = NULL;
    for (; *files_to_move; ++files_to_move)
    {
      bfd **current_ptr = &arch->archive_next;
      // A quick append never looks for a match, so it can leave several members of the same name.
      if (!quick && *current_ptr != NULL)
      {
        const char *wanted = normalize(*files_to_move, arch);
        bool done = false;
        // Asking the index first spares the walk through the chain for a file that has no match.
        // When there is one, the walk is still needed to find the link that leads to it.
        bfd *match = indexed ? originals.first(wanted) : NULL;
        while (*current_ptr && (!indexed || match != NULL))
        {
          bfd *current = *current_ptr;
          if (indexed ? current == match
                      : current->arelt_data != NULL
                          && name_matches(wanted,
                                          normalize(bfd_get_filename(current), arch)))
          {
            // Set before the date is compared, so a file that is missing or not newer leaves the
            // old member in place and is not appended either.
            done = true;
            if (newer_only)
            {
              struct stat fsbuf, asbuf;
              if (stat(*files_to_move, &fsbuf) != 0)
              {
                if (errno != ENOENT)
                  bfd_fatal(*files_to_move);
                break;
              }
              if (bfd_stat_arch_elt(current, &asbuf) != 0)
                fatal(_("internal stat error on %s"), bfd_get_filename(current));
              // Equal dates count as not newer, so a second run over unchanged files replaces
              // nothing.
              if (fsbuf.st_mtime <= asbuf.st_mtime)
                break;
            }
            // Without a position option the new member goes in right behind the old one, which is
            // then unlinked, so it takes over the old place: A, B, C becomes A, B, new B, C and
            // then A, new B, C.
            bfd **after_bfd = get_pos_bfd(&arch->archive_next, pos_after,
                                          bfd_get_filename(current));
            if (shelver_emul_replace(after_bfd, *files_to_move))
            {
              // The old member goes.
              *current_ptr = (*current_ptr)->archive_next;
              changed = true;
              if (indexed)
                originals.drop_first(wanted);
              // The remembered end may be the link inside the member just removed, so it is
              // forgotten and looked up again when needed.
              tail = NULL;
            }
            break;
          }
          current_ptr = &current->archive_next;
        }
        if (done)
          continue;
      }
      bfd **after_bfd;
      // The remembered end spares a walk over the whole chain for each file added. With a given
      // position the place is searched anew for each file, so adding x and y after P gives P, y,
      // x.
      if (postype == pos_default && tail != NULL && *tail == NULL)
        after_bfd = tail;
      else
        after_bfd = get_pos_bfd(&arch->archive_next, pos_end, NULL);
      if (shelver_emul_append(after_bfd, *files_to_move, make_thin_archive))
        changed = true;
      tail = NULL;
      if (postype == pos_default)
      {
        // What was added sits at the end: index it and find the new end.
        for (tail = after_bfd; *tail != NULL; tail = &(*tail)->archive_next)
          if (indexed && make_thin_archive)
            originals.add(arch, *tail);
      }
    }
    if (changed)
      write_archive(arch);
  }

  int shelfindex_only(const char *archname)
  {
    // The map is rebuilt by writing the whole archive again with its members unchanged.
    write_armap = 1;
    bfd *arch = open_inarch(archname, NULL);
    if (arch == NULL)
      xexit(1);
    write_archive(arch);
    return 0;
  }

  int shelfindex_touch(const char *archname)
  {
    // Opened for reading and writing, because the date in the map is changed inside the existing
    // file and no new archive is written.
    int f = open(archname, O_RDWR, 0);
    if (f < 0)
    {
      bfd_set_error(bfd_error_system_call);
      bfd_fatal(archname);
    }
    bfd *arch = bfd_fdopenr(archname, NULL, f);
    if (arch == NULL)
      bfd_fatal(archname);
    char **matching;
    if (!bfd_check_format_matches(arch, bfd_archive, &matching))
    {
      bfd_nonfatal(archname);
      // The list of matching formats is filled in only for this error, so it is printed and freed
      // only here.
      if (bfd_get_error() == bfd_error_file_ambiguously_recognized)
      {
        list_matching_formats(matching);
        free(matching);
      }
      return 1;
    }
    // There is no date to change without a map, and this path does not build one.
    if (!bfd_has_map(arch))
      fatal(_("%s: no archive map to update"), archname);
    if (deterministic)
      arch->flags |= BFD_DETERMINISTIC_OUTPUT;
    bfd_update_armap_timestamp(arch);
    if (!bfd_close(arch))
      bfd_fatal(archname);
    return 0;
  }

  const struct option long_options[] = {
    {"help", no_argument, &show_help, 1},
    {"plugin", required_argument, NULL, OPTION_PLUGIN_},
    {"target", required_argument, NULL, OPTION_TARGET_},
    {"version", no_argument, &show_version, 1},
    {NULL, no_argument, NULL, 0}};
}

// ----------------------------------------------------------- shared steps

void maybequit()
{
  // Returns only in an interactive session, so a caller must be able to carry on afterwards;
  // otherwise the run ends here with status 9.
  if (!interactive)
  {
    // A script that ends here leaves no temporary archive behind.
    mri_discard_output();
    xexit(9);
  }
}

// Opens an archive and links its members into a chain that starts at its own archive_next. A
// missing archive is created when the operation changes archives. Null is returned only for a
// missing archive in an interactive session; the other failures end the run.
bfd *open_inarch(const char *archive_filename, const char *file)
{
  bfd_set_error(bfd_error_no_error);
  if (target == NULL)
    target = plugin_target;

  struct stat sbuf;
  // One value covers both kinds of failure: stat's own error, or EISDIR for a directory, on which
  // stat itself succeeds.
  int stat_error = stat(archive_filename, &sbuf) != 0 ? errno
                   : S_ISDIR(sbuf.st_mode)             ? EISDIR
                                                       : 0;
  if (stat_error != 0)
  {
    if (stat_error != ENOENT)
    {
      errno = stat_error;
      bfd_set_error(bfd_error_system_call);
      bfd_fatal(archive_filename);
    }
    // An operation that only reads must not create anything. Standard output is flushed first, so
    // that earlier listings appear ahead of the message.
    if (!operation_alters_arch)
    {
      flush_standard_output();
      fprintf(stderr, "%s: %s: %s\n", program_name, archive_filename,
              strerror(stat_error));
      maybequit();
      return NULL;
    }

    // The archive is created, in the format of its first member when
    // that is an object.
    if (target == NULL && file != NULL)
    {
      bfd *obj = bfd_openr(file, target);
      if (obj != NULL)
      {
        if (bfd_check_format(obj, bfd_object))
          target = bfd_get_target(obj);
        // The handle stays open: the target name lives in it.
      }
    }
    // Stored before the file exists, so that the exit hook also removes an archive whose creation
    // fails halfway.
    created_archive = archive_filename;
    // An empty archive is written and closed at once, so that the code below can open a new
    // archive in the same way as an old one.
    bfd *arch = bfd_openw(archive_filename, target);
    if (arch == NULL || !bfd_set_format(arch, bfd_archive)
        || !bfd_close(arch))
      bfd_fatal(archive_filename);
    // Until it is written whole it goes with the run, also by a signal.
    korvo_common::add_unfinished_file(archive_filename);
    if (!silent_create)
      non_fatal(_("creating %s"), archive_filename);
    // Until the archive is written it is the output.
    output_filename = archive_filename;
  }

  bfd *arch = bfd_openr(archive_filename, target);
  if (arch == NULL)
    bfd_fatal(archive_filename);
  char **matching;
  if (!bfd_check_format_matches(arch, bfd_archive, &matching))
  {
    bfd_nonfatal(archive_filename);
    if (bfd_get_error() == bfd_error_file_ambiguously_recognized)
    {
      list_matching_formats(matching);
      free(matching);
    }
    xexit(1);
  }

  // Only an archive that already has a member is held to its kind, so an empty one may still
  // become thin or normal.
  if ((operation == replace || operation == quick_append)
      && bfd_openr_next_archived_file(arch, NULL) != NULL)
  {
    if (make_thin_archive && !bfd_is_thin_archive(arch))
      fatal(_("Cannot convert existing library %s to thin format"),
            bfd_get_filename(arch));
    if (!make_thin_archive && bfd_is_thin_archive(arch))
      fatal(_("Cannot convert existing thin library %s to normal format"),
            bfd_get_filename(arch));
  }

  // last_one is the address of the link to fill next. It starts at the archive's own link, so the
  // first member needs no special case, and an empty archive ends up with a null chain.
  bfd **last_one = &arch->archive_next;
  for (bfd *next_one = bfd_openr_next_archived_file(arch, NULL); next_one;
       next_one = bfd_openr_next_archived_file(arch, next_one))
  {
    *last_one = next_one;
    last_one = &next_one->archive_next;
  }
  *last_one = NULL;
  // The loop ends with null both after the last member and at one that cannot be read, and only
  // the error code tells them apart. Carrying on after a read error would drop the later members
  // at the next write.
  if (bfd_get_error() != bfd_error_no_more_archived_files)
    bfd_fatal(archive_filename);
  return arch;
}

void write_archive(bfd *iarch)
{
  // Copied because the name is still needed for the rename, after iarch has been closed.
  char *old_name = xstrdup(bfd_get_filename(iarch));
  // The new archive is built in a separate file, so the old one stays whole if writing fails, and
  // its members can still be read as the source.
  char *new_name = make_tempname(old_name);
  if (new_name == NULL)
  {
    bfd_set_error(bfd_error_system_call);
    bfd_fatal(_("could not create temporary file whilst writing archive"));
  }

  // Written under the archive's own name: a thin archive's member paths
  // and the library's messages are those of the archive.
  output_filename = new_name;
  int fd = open(new_name, O_RDWR | O_TRUNC | O_CLOEXEC);
  // Recorded as a system call error so that the bfd_fatal below prints the reason why the open
  // failed.
  if (fd < 0)
    bfd_set_error(bfd_error_system_call);
  bfd *obfd = fd < 0 ? NULL : bfd_fdopenw(old_name, bfd_get_target(iarch), fd);
  if (obfd == NULL)
    bfd_fatal(old_name);
  output_bfd = obfd;
  std::vector<char> buffer;
  buffer_output(obfd, buffer, (size_t)1 << 20);

  bfd_set_format(obfd, bfd_archive);
  obfd->has_armap = write_armap >= 0;
  if (shelver_truncate)
    obfd->flags |= BFD_TRADITIONAL_FORMAT;
  if (deterministic)
    obfd->flags |= BFD_DETERMINISTIC_OUTPUT;
  // A thin archive stays thin when it is rewritten, even without T; its members would otherwise be
  // copied in whole.
  if (make_thin_archive || bfd_is_thin_archive(iarch))
    obfd->is_thin_archive = true;

  // The output gets the same chain of handles, not copies. Members kept from the old archive still
  // read their contents through iarch.
  if (!bfd_set_archive_head(obfd, iarch->archive_next))
    bfd_fatal(old_name);
  // Closing is what writes the members and the map, so errors in reading or writing them show up
  // here, and iarch has to be open until it returns.
  if (!bfd_close(obfd))
    bfd_fatal(old_name);
  output_bfd = NULL;
  output_filename = NULL;

  // Closed only now that its members have been copied. The handle is dead for the caller too, so
  // nothing may use the archive after write_archive.
  bfd_close(iarch);
  if (smart_rename(new_name, old_name, 0) != 0)
    xexit(1);
  // The created archive stops counting as unfinished only after the rename, since until then its
  // name leads to the empty file made by open_inarch.
  if (created_archive != NULL)
    korvo_common::finish_unfinished_file(created_archive);
  created_archive = NULL;
  free(new_name);
  free(old_name);
}

void extract_file(bfd *abfd)
{
  const char *name = bfd_get_filename(abfd);

  // Members are extracted into the current directory only.
  bool unsafe = name == NULL || *name == '\0' || name[0] == '/';
  // Looks at the name piece by piece between slashes. The name a/../b is refused for its middle
  // piece, while a..b passes because the whole piece has to be two dots.
  for (const char *p = name; !unsafe && p && *p;)
  {
    const char *slash = strchr(p, '/');
    size_t len = slash ? (size_t)(slash - p) : strlen(p);
    if (len == 2 && p[0] == '.' && p[1] == '.')
      unsafe = true;
    p = slash ? slash + 1 : p + len;
  }
  if (unsafe)
  {
    non_fatal(_("illegal pathname found in archive member: %s"),
              name ? name : "");
    operation_status = 1;
    return;
  }

  struct stat buf;
  if (bfd_stat_arch_elt(abfd, &buf) != 0)
    fatal(_("internal stat error on %s"), name);
  bfd_size_type size = buf.st_size;

  if (verbose)
    printf("x - %s\n", name);

  // The directories of the name are entered one at a time, never through
  // a symbolic link: a member under one is refused.
  int dir_fd = AT_FDCWD;
  const char *leaf = name;
  // For d/e/f.o this opens d, then e relative to d, and leaves leaf at f.o. Nothing here creates
  // directories, so a member whose directory is missing is reported and skipped.
  for (const char *slash; (slash = strchr(leaf, '/')) != NULL; leaf = slash + 1)
  {
    // An empty piece, as in d//f.o, names no directory and is passed over.
    if (slash == leaf)
      continue;
    std::string part(leaf, slash - leaf);
    int fd = openat(dir_fd, part.c_str(),
                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Saved at once, because the fstatat below can overwrite errno before the message is printed.
    int err = errno;
    struct stat st;
    bool is_link = fd < 0 && fstatat(dir_fd, part.c_str(), &st,
                                     AT_SYMLINK_NOFOLLOW) == 0 &&
                   S_ISLNK(st.st_mode);
    // The parent has done its work once the next directory has been tried, so one descriptor at
    // most stays open; AT_FDCWD is a constant and must not be closed.
    if (dir_fd != AT_FDCWD)
      close(dir_fd);
    dir_fd = fd;
    if (fd < 0)
    {
      if (is_link)
        non_fatal(_("%s: not extracted: %s is a symbolic link"), name,
                  std::string(name, slash - name).c_str());
      else
        non_fatal("%s: %s", name, strerror(err));
      operation_status = 1;
      return;
    }
  }
  // Closes the last directory on every return from here on. It is needed until the end of the
  // copy, because open_output works relative to it.
  struct DirCloser
  {
    int fd;
    ~DirCloser()
    {
      if (fd != AT_FDCWD)
        close(fd);
    }
  } dir_closer{dir_fd};

  bfd_seek(abfd, 0, SEEK_SET);
  output_file = NULL;
  std::vector<char> cbuf(8192);
  // Called only after the first block has been read, so a member that cannot be read does not
  // truncate an existing file of that name.
  auto open_output = [&] {
    // A symbolic link of the member's name is replaced, never written
    // through.
    struct stat st;
    if (fstatat(dir_fd, leaf, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode))
      unlinkat(dir_fd, leaf, 0);
    // The file is opened relative to the directory already entered, so the path is not followed a
    // second time. O_NOFOLLOW makes the open fail if a link stands there again after the check
    // above.
    int fd = openat(dir_fd, leaf,
                    O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                    0666);
    output_file = fd < 0 ? NULL : fdopen(fd, "w");
    if (output_file == NULL)
    {
      perror(name);
      xexit(1);
    }
    // Set only once the file is open, so a failed open does not make the exit hook delete
    // something this run did not write.
    output_filename = name;
    korvo_common::add_unfinished_file(name);
  };
  // The loop below does not run for an empty member, yet the steps after it need an open file.
  if (size == 0)
    open_output();
  while (size > 0)
  {
    bfd_size_type tocopy = size < 8192 ? size : 8192;
    bfd_size_type nread = bfd_bread(cbuf.data(), tocopy, abfd);
    if (nread != tocopy)
      fatal(_("%s is not a valid archive"), bfd_get_filename(abfd->my_archive));
    if (output_file == NULL)
      open_output();
    if (fwrite(cbuf.data(), 1, nread, output_file) != nread)
      fatal("%s: %s", output_filename, strerror(errno));
    size -= tocopy;
  }
  // The mode and dates go to the file written, whatever its name now
  // leads to.
  fflush(output_file);
  int out_fd = fileno(output_file);
  fchmod(out_fd, buf.st_mode);
  // The flush above has to come before the dates are set: data left for fclose to write would move
  // the modification time to the present again.
  if (preserve_dates)
  {
    // Both times become the member's date.
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = buf.st_mtime;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    if (futimens(out_fd, times) != 0)
      non_fatal(_("%s: cannot set time: %s"), name, strerror(errno));
  }
  if (fclose(output_file) != 0)
    fatal("%s: %s", name, strerror(errno));
  korvo_common::finish_unfinished_file(name);
  output_file = NULL;
  output_filename = NULL;
}

// ------------------------------------------------------------------ main

namespace
{
  int shelfindex_main(int argc, char **argv)
  {
    int arg_index, status = 0;
    bool touch = false;
    int c;

    // A call without arguments is a usage error; the help options below print the same text with
    // status 0.
    if (argc < 2)
      shelfindex_usage(0);
    while ((c = getopt_long(argc, argv, "DhHUvVt", long_options, NULL)) != EOF)
    {
      switch (c)
      {
      case 'h':
      case 'H':
        show_help = 1;
        break;
      case 't':
        touch = true;
        break;
      case 'U':
        deterministic = false;
        break;
      case 'D':
        deterministic = true;
        break;
      // Both letters ask for the version here, whereas in shelver_main the small v means verbose.
      case 'v':
      case 'V':
        show_version = 1;
        break;
      case OPTION_PLUGIN_:
        bfd_plugin_set_plugin(optarg);
        plugin_target = "plugin";
        break;
      // getopt_long returns 0 for --help and --version after setting their flags itself. A
      // --target is accepted here, but its value is not used.
      case 0:
      case OPTION_TARGET_:
        break;
      default:
        // Unknown options are accepted and ignored.
        break;
      }
    }
    if (show_help)
      shelfindex_usage(1);
    if (show_version)
      print_version("shelfindex");
    if (deterministic < 0)
      deterministic = 0;

    arg_index = optind;
    while (arg_index < argc)
    {
      const char *archname = argv[arg_index++];
      // An archive whose size is below 1 is skipped with status 1, and the ones after it are still
      // handled.
      if (get_file_size(archname) < 1)
        status = 1;
      else if (touch)
        status |= shelfindex_touch(archname);
      else
        status |= shelfindex_only(archname);
    }
    return status;
  }

  void set_operation(operation_t op)
  {
    // A second operation letter is refused even when it repeats the first, so both dr and dd stop
    // here.
    if (operation != none)
      fatal(_("two different operation options specified"));
    operation = op;
  }

  // The order of the steps matters: options first, then script mode, then the call that only
  // builds a map. Only after these are the remaining arguments taken, as position name, count,
  // archive and files.
  int shelver_main(int argc, char **argv)
  {
    int c;
    if (argc < 2)
      usage(0);

    // A first argument without a dash is a group of key letters.
    std::vector<char *> args(argv, argv + argc);
    std::vector<std::string> storage;
    // The call "rcs lib.a x.o" is turned into "-r -c -s lib.a x.o", so that getopt_long can parse
    // both styles.
    if (argv[1][0] != '-')
    {
      std::vector<char *> expanded;
      expanded.push_back(argv[0]);
      for (const char *p = argv[1]; *p; ++p)
        storage.push_back(std::string("-") + *p);
      // The pointers are taken in a second loop, after the last push_back: while storage grows its
      // strings can move, which would leave earlier pointers dangling.
      for (std::string &s : storage)
        expanded.push_back(&s[0]);
      for (int i = 2; i < argc; ++i)
        expanded.push_back(argv[i]);
      args = expanded;
    }
    // The null keeps the convention that argv[argc] is null, and the loops over file names stop at
    // it. It is left out of argc.
    args.push_back(NULL);
    argc = args.size() - 1;
    argv = args.data();

    // GNU getopt_long moves the other arguments behind the options, so an option after the archive
    // name is still found; optind then points at the first of the others.
    while ((c = getopt_long(argc, argv, "hdmpqrtxlcoVsSuvabiMNfPTDU",
                            long_options, NULL))
           != EOF)
    {
      switch (c)
      {
      case 'd':
      case 'm':
      case 'p':
      case 'q':
      case 'r':
      case 't':
      case 'x':
        set_operation(c == 'd'   ? del
                      : c == 'm' ? move
                      : c == 'p' ? print_files
                      : c == 'q' ? quick_append
                      : c == 'r' ? replace
                      : c == 't' ? print_table
                                 : extract);
        // This is what allows open_inarch to create a missing archive.
        if (c == 'd' || c == 'm' || c == 'q' || c == 'r')
          operation_alters_arch = true;
        break;
      case 'l':
        break;
      case 'c':
        silent_create = 1;
        break;
      case 'o':
        preserve_dates = 1;
        break;
      case 'V':
        show_version = true;
        break;
      case 's':
        write_armap = 1;
        break;
      case 'S':
        write_armap = -1;
        break;
      case 'u':
        newer_only = 1;
        break;
      case 'v':
        verbose = 1;
        break;
      case 'a':
        postype = pos_after;
        break;
      case 'b':
      case 'i':
        postype = pos_before;
        break;
      case 'M':
        mri_mode = 1;
        break;
      case 'N':
        counted_name_mode = true;
        break;
      case 'f':
        shelver_truncate = true;
        break;
      case 'P':
        full_pathname = true;
        break;
      case 'T':
        make_thin_archive = true;
        break;
      case 'D':
        deterministic = true;
        break;
      case 'U':
        deterministic = false;
        break;
      case OPTION_PLUGIN_:
        bfd_plugin_set_plugin(optarg);
        plugin_target = "plugin";
        break;
      case OPTION_TARGET_:
        target = optarg;
        break;
      case 'h':
        show_help = 1;
        break;
      case 0:
        break;
      default:
        usage(0);
      }
    }

    if (show_help)
      usage(1);
    if (show_version)
      print_version("shelver");

    if (mri_mode)
    {
      // Typed input lets the session go on after an error through maybequit; the same commands
      // from a pipe or a file end the run there.
      interactive = isatty(fileno(stdin));
      if (deterministic < 0)
        deterministic = 0;
      mri_emul();
      // A refused member name is an error here as in x.
      xexit(operation_status);
    }

    // Both s and S make write_armap non-zero, so with either of them q searches for members to
    // replace as r does. This comes before the test of u, so u is accepted in that case.
    if (operation == quick_append && write_armap)
      operation = replace;
    if (newer_only && operation != replace)
      fatal(_("`u' is only meaningful with the `r' option."));
    if (newer_only && deterministic > 0)
      fatal(_("`u' is not meaningful with the `D' option."));

    int arg_index = optind;
    // With s alone, or s together with t, the map is rebuilt and the run ends here; no member is
    // listed.
    if ((operation == none || operation == print_table) && write_armap == 1)
    {
      if (arg_index >= argc)
        usage(0);
      if (get_file_size(argv[arg_index]) < 1)
        xexit(1);
      xexit(shelfindex_only(argv[arg_index]));
    }
    if (operation == none)
      fatal(_("no operation specified"));

    if (deterministic < 0)
      deterministic = 0;

    if (postype != pos_default)
    {
      // For "ra b.o lib.a c.o" this takes b.o, the archive is then lib.a, and c.o remains as the
      // file to insert.
      if (arg_index >= argc)
        usage(0);
      posname = argv[arg_index++];
    }
    if (counted_name_mode)
    {
      if (operation != extract && operation != del)
        fatal(_("`N' is only meaningful with the `x' and `d' options."));
      if (arg_index >= argc)
        usage(0);
      // atoi gives 0 for text that is not a number, so such an argument is refused by the same
      // test as a zero or negative count.
      counted_name_counter = atoi(argv[arg_index++]);
      if (counted_name_counter <= 0)
        fatal(_("Value for `N' must be positive."));
    }
    if (arg_index >= argc)
      usage(0);
    const char *inarch_filename = argv[arg_index++];
    // Null means that no files were named. Otherwise the list ends with the null added to args,
    // which the changing operations rely on, while map_over_members goes by file_count.
    char **files = arg_index < argc ? argv + arg_index : NULL;
    int file_count = argc - arg_index;

    if (files != NULL)
      limit_library_streams(64, argc - arg_index);
    bfd *arch = open_inarch(inarch_filename, files == NULL ? NULL : files[0]);
    if (arch == NULL)
      xexit(1);

    if (operation == extract && bfd_is_thin_archive(arch))
      fatal(_("`x' cannot be used on thin archives."));

    switch (operation)
    {
    case print_table:
    {
      map_over_members(arch, print_descr, files, file_count);
      // Finds the last member, or null when the archive is empty. The question is asked of the
      // archive's end even when only some members were listed.
      bfd *last = arch->archive_next;
      while (last != NULL && last->archive_next != NULL)
        last = last->archive_next;
      if (archive_truncated_after(last))
        operation_status = 1;
      break;
    }
    case print_files:
      map_over_members(arch, print_contents, files, file_count);
      break;
    case extract:
      map_over_members(arch, extract_file, files, file_count);
      break;
    case del:
      // Without names there is nothing to delete, and clearing output_filename lets an archive
      // created by this very call survive the exit.
      if (files != NULL)
        delete_members(arch, files);
      else
        output_filename = NULL;
      break;
    case move:
      // With c a move is a replace.
      if (silent_create)
      {
        if (files != NULL)
          replace_members(arch, files, false);
        else
          output_filename = NULL;
        break;
      }
      if (files != NULL)
        move_members(arch, files);
      else
        output_filename = NULL;
      break;
    case replace:
    case quick_append:
      if (files != NULL || write_armap > 0)
        replace_members(arch, files, operation == quick_append);
      else
        output_filename = NULL;
      break;
    case none:
      break;
    }
    // Archives only read are closed here (written ones are closed when
    // written), which also releases the nested archives of a thin one.
    if (operation == print_table || operation == print_files
        || operation == extract)
      bfd_close(arch);
    // A new archive that nothing was written into stays as created.
    output_filename = NULL;
    // Still set only when this run created the archive and did not rewrite it. Clearing it keeps
    // the exit hook from removing the empty archive.
    if (created_archive != NULL)
      korvo_common::finish_unfinished_file(created_archive);
    created_archive = NULL;
    return operation_status;
  }
}

int main(int argc, char **argv)
{
  init_messages();
  init_program(&argc, &argv);
  bfd_plugin_set_program_name(program_name);
  init_object_library();
  // Registered before either command line runs, so that each exit through xexit from there on
  // cleans up unfinished output.
  xatexit(remove_output);
  int status = is_shelfindex ? shelfindex_main(argc, argv)
                             : shelver_main(argc, argv);
  // The run leaves through xexit even on success, because that is the call that runs the hooks
  // registered with xatexit.
  xexit(status);
  return status;
}
