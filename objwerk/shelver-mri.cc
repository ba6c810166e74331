// The commands of the librarian script mode: one output archive at a
// time, written through a temporary file beside it.
#define HAVE_DECL_BASENAME 1
#include "bucomm.h"
#include "rename.h"
#include "shelver-script.h"
#include "shelver.h"

#include <libiberty.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{
  // The open output archive, or null when there is none. OPEN and CREATE set it, the editing
  // commands only relink the chain that starts at its archive_head, and SAVE or END closes it and
  // resets it to null.
  bfd *obfd;
  // The name SAVE renames the temporary file to. It is the caller's pointer, not a copy, so the
  // string must live until SAVE.
  char *real_name;
  // Where shelver_directory_doer prints; a variable because the callback signature has no room for
  // a stream.
  FILE *outfile;

  void prompt()
  {
    if (interactive)
    {
      printf("SHELVER >");
      flush_standard_output();
    }
  }

  // With null names every member is passed on, with a null predecessor. Otherwise the archive is
  // walked once per name and not left at the first match, so members sharing a name are all handed
  // over.
  void map_over_list(bfd *arch, void (*function)(bfd *, bfd *), list *names)
  {
    if (names == NULL)
    {
      bfd *next;
      for (bfd *head = arch->archive_next; head; head = next)
      {
        // Read before the call: shelver_addlib_doer points archive_next into the output's chain,
        // and following it afterwards would leave this archive.
        next = head->archive_next;
        function(head, NULL);
      }
      return;
    }
    // Each name picks the members of that name.
    for (list *ptr = names; ptr; ptr = ptr->next)
    {
      bool found = false;
      bfd *prev = arch;
      bfd *next;
      for (bfd *head = arch->archive_next; head; head = next)
      {
        next = head->archive_next;
        if (bfd_get_filename(head) != NULL
            && strcmp(ptr->name, bfd_get_filename(head)) == 0)
        {
          found = true;
          function(head, prev);
        }
        prev = head;
      }
      if (!found)
        fprintf(stderr, _("No entry %s in archive.\n"), ptr->name);
    }
  }

  void shelver_directory_doer(bfd *abfd, bfd *)
  {
    print_arelt_descr(outfile, abfd, verbose);
  }

  void shelver_open(char *name, int t)
  {
    const char *fname = lbasename(name);
    int len = fname - name;
    // Room for "tmp-" and the NUL. For lib/x.a, len is 4 and tname becomes lib/tmp-x.a; being in
    // the target's directory lets SAVE use a plain rename where it can.
    char *tname = (char *)xmalloc(strlen(name) + 10);
    sprintf(tname, "%.*stmp-%s", len, name, fname);
    obfd = bfd_openw(tname, NULL);
    if (!obfd)
    {
      fprintf(stderr, _("%s: Can't open output archive %s\n"), program_name,
              tname);
      maybequit();
      free(tname);
      return;
    }
    // No output is open after a failed OPEN.
    auto give_up = [&] {
      // unlink needs tname before it is freed, and maybequit comes last so that the cleanup is
      // complete whatever it does.
      bfd_close_all_done(obfd);
      unlink(tname);
      obfd = NULL;
      free(tname);
      maybequit();
    };
    // Nonzero for CREATE, which leaves out the old members; OPEN loads them.
    if (!t)
    {
      bfd *ibfd = bfd_openr(name, NULL);
      if (!ibfd)
      {
        fprintf(stderr, _("%s: Can't open input archive %s\n"), program_name,
                name);
        give_up();
        return;
      }
      if (!bfd_check_format(ibfd, bfd_archive))
      {
        fprintf(stderr, _("%s: file %s is not an archive\n"), program_name,
                name);
        bfd_close(ibfd);
        give_up();
        return;
      }
      // The link to fill next, so members keep their order. ibfd stays open, as the chained
      // members still read from it.
      bfd **ptr = &obfd->archive_head;
      for (bfd *element = bfd_openr_next_archived_file(ibfd, NULL); element;
           element = bfd_openr_next_archived_file(ibfd, element))
      {
        *ptr = element;
        ptr = &element->archive_next;
      }
      *ptr = NULL;
    }
    bfd_set_format(obfd, bfd_archive);
    obfd->has_armap = 1;
    obfd->is_thin_archive = 0;
    real_name = name;
    free(tname);
  }

  // The message must hold one %s, for program_name. Callers must return on false, since obfd is
  // null then.
  bool need_output(const char *message)
  {
    if (obfd != NULL)
      return true;
    fprintf(stderr, message, program_name);
    maybequit();
    return false;
  }

  // A module file, or null after the message.
  bfd *open_module(const char *name)
  {
    bfd *abfd = bfd_openr(name, NULL);
    if (!abfd)
    {
      fprintf(stderr, _("%s: can't open file %s\n"), program_name, name);
      maybequit();
    }
    return abfd;
  }

  // Prepending one at a time reverses the order: a whole library of a, b, c ends up as c, b, a
  // ahead of what was there.
  void shelver_addlib_doer(bfd *abfd, bfd *prev)
  {
    // Unlink it from the library's list, put it at the front of ours.
    if (prev != NULL)
      prev->archive_next = abfd->archive_next;
    abfd->archive_next = obfd->archive_head;
    obfd->archive_head = abfd;
  }

  void shelver_addlib(char *name, list *names)
  {
    if (!need_output(_("%s: no output archive specified yet\n")))
      return;
    bfd *arch = open_inarch(name, NULL);
    if (arch != NULL)
      map_over_list(arch, shelver_addlib_doer, names);
  }

  // Adds in front. The parser delivers the names last first, so ADDMOD a.o, b.o puts b.o in front,
  // then a.o, and the chain begins a.o, b.o.
  void shelver_addmod(list *names)
  {
    if (!need_output(_("%s: no open output archive\n")))
      return;
    for (; names; names = names->next)
    {
      bfd *abfd = open_module(names->name);
      if (abfd)
      {
        abfd->archive_next = obfd->archive_head;
        obfd->archive_head = abfd;
      }
    }
  }

  // The output stays open and can be filled afresh. With none open this does nothing and, unlike
  // the other editing commands, prints no message.
  void shelver_clear()
  {
    if (obfd)
      obfd->archive_head = NULL;
  }

  void shelver_delete(list *names)
  {
    if (!need_output(_("%s: no open output archive\n")))
      return;
    for (; names; names = names->next)
    {
      bool found = false;
      // The link to the current member rather than the member, so removing the first needs no
      // special case. After a removal it stays put and the successor is tested: deleting x from x,
      // x, y leaves y.
      bfd **prev = &obfd->archive_head;
      while (*prev)
      {
        if (strcmp(names->name, bfd_get_filename(*prev)) == 0)
        {
          found = true;
          *prev = (*prev)->archive_next;
        }
        else
          prev = &(*prev)->archive_next;
      }
      if (!found)
      {
        fprintf(stderr, _("%s: can't find module file %s\n"), program_name,
                names->name);
        maybequit();
      }
    }
  }

  void shelver_save()
  {
    if (!need_output(_("%s: no open output archive\n")))
      return;
    // Copied because bfd_close frees the name with the bfd. The close has to precede the rename:
    // it is what writes the members to the temporary file.
    std::string ofilename = bfd_get_filename(obfd);
    bfd_close(obfd);
    smart_rename(ofilename.c_str(), real_name, 0);
    obfd = NULL;
  }

  void shelver_replace(list *names)
  {
    if (!need_output(_("%s: no open output archive\n")))
      return;
    for (; names; names = names->next)
    {
      bfd **prev = &obfd->archive_head;
      bool found = false;
      while (*prev)
      {
        if (strcmp(names->name, bfd_get_filename(*prev)) == 0)
        {
          // If the file cannot be opened the old member stays, yet the name still counts as found.
          bfd *abfd = open_module(names->name);
          if (abfd)
          {
            // Replace in place.
            abfd->archive_next = (*prev)->archive_next;
            *prev = abfd;
          }
          found = true;
        }
        // Steps past the new member. It bears the same name, so without this the loop would
        // replace it again and again.
        if (*prev)
          prev = &(*prev)->archive_next;
      }
      if (!found)
      {
        fprintf(stderr, _("%s: can't find module file %s\n"), program_name,
                names->name);
        // prev is now the null link at the end, so a module with no namesake is appended: REPLACE
        // c on a, b gives a, b, c.
        bfd *abfd = open_module(names->name);
        if (abfd)
          *prev = abfd;
      }
    }
  }

  void shelver_list()
  {
    if (!need_output(_("%s: no open output archive\n")))
      return;
    verbose = 1;
    // Shows the temporary name, such as lib/tmp-x.a, under which obfd was opened.
    printf(_("Current open archive is %s\n"), bfd_get_filename(obfd));
    for (bfd *abfd = obfd->archive_head; abfd; abfd = abfd->archive_next)
      print_arelt_descr(stdout, abfd, true);
  }

  // Abandons the output: the bfd is closed without writing the members and the temporary file is
  // removed, while the archive called real_name is not touched.
  void shelver_end()
  {
    if (obfd)
    {
      std::string name = bfd_get_filename(obfd);
      bfd_close_all_done(obfd);
      unlink_if_ordinary(name.c_str());
      obfd = NULL;
    }
  }

  // Takes the first member of each name, where shelver_delete takes them all. It searches the
  // chain in memory, so modules added since OPEN are found too. A missing name does not stop the
  // rest.
  void shelver_extract(list *names)
  {
    if (!need_output(_("%s: no open archive\n")))
      return;
    for (; names; names = names->next)
    {
      bfd *file = obfd->archive_head;
      bool found = false;
      for (; file && !found; file = file->archive_next)
        if (strcmp(bfd_get_filename(file), names->name) == 0)
        {
          extract_file(file);
          found = true;
        }
      if (!found)
        fprintf(stderr, _("%s: can't find module file %s\n"), program_name,
                names->name);
    }
  }

  // Opens the named archive by itself, so it needs no open output and leaves obfd alone.
  void shelver_directory(char *ar_name, list *names, char *output)
  {
    bfd *arch = open_inarch(ar_name, NULL);
    if (arch == NULL)
      return;
    outfile = stdout;
    if (output)
    {
      outfile = fopen(output, "w");
      if (outfile == NULL)
      {
        outfile = stdout;
        fprintf(stderr, _("Can't open file %s\n"), output);
        // Null from here on means stdout is in use, which keeps the fclose below from closing it.
        output = NULL;
      }
    }
    map_over_list(arch, shelver_directory_doer, names);
    bfd_close(arch);
    if (output)
      fclose(outfile);
  }

  void toggle_verbose()
  {
    verbose = !verbose;
  }
}

// The parser holds only a reference to the table, which lives here until run_script returns. An
// output still open at the end of input is neither saved nor removed by this function.
void mri_emul()
{
  script_actions a;
  a.open = shelver_open;
  a.addlib = shelver_addlib;
  a.addmod = shelver_addmod;
  a.clear = shelver_clear;
  a.delete_ = shelver_delete;
  a.save = shelver_save;
  a.replace = shelver_replace;
  a.list_ = shelver_list;
  a.end = shelver_end;
  a.extract = shelver_extract;
  a.directory = shelver_directory;
  a.verbose = toggle_verbose;
  a.prompt = prompt;
  run_script(stdin, stdout, a);
}

// The same as END, for callers outside, who cannot reach obfd. After SAVE or END obfd is null and
// nothing happens.
void mri_discard_output()
{
  shelver_end();
}
