// Reading an object's debugging information into the model: stabs from
// sections, then the COFF symbol table, with a ring of the last stabs
// passed to the stabs reader for the context of a failure.
#define HAVE_DECL_BASENAME 1
#include "bucomm.h"
#include "debug.h"

#include <libiberty.h>

#include <cinttypes>
#include <cstdlib>
#include <cstring>

namespace
{
  // One slot of the ring. The string is a heap copy owned by the slot, and NULL marks a slot that
  // holds no entry.
  struct saved_stab
  {
    int type;
    int desc;
    bfd_vma value;
    char *string;
  };

  const int SAVE_STABS_COUNT = 16;
  saved_stab saved_stabs[SAVE_STABS_COUNT];
  // The slot written next. Once the ring is full it is also the oldest entry, which is why
  // stab_context starts its walk here.
  int saved_stabs_index;

  // Keeps a copy of the text, so the slot can free it later whoever owns the string passed in. The
  // ring is static and starts zeroed, so freeing a slot not yet used gets a null pointer and does
  // nothing.
  void save_stab(int type, int desc, bfd_vma value, const char *string)
  {
    saved_stab &s = saved_stabs[saved_stabs_index];
    free(s.string);
    s.type = type;
    s.desc = desc;
    s.value = value;
    s.string = xstrdup(string);
    // After slot 15 the index returns to 0, and from then on a call replaces the oldest entry.
    saved_stabs_index = (saved_stabs_index + 1) % SAVE_STABS_COUNT;
  }

  void stab_context()
  {
    fprintf(stderr, _("Last stabs entries before error:\n"));
    fprintf(stderr, "n_type n_desc n_value  string\n");
    int i = saved_stabs_index;
    // The walk starts and ends at the same index, so the test has to stand at the bottom; at the
    // top it would end the loop before the first entry.
    do
    {
      saved_stab *stabp = &saved_stabs[i];
      if (stabp->string != NULL)
      {
        const char *s = bfd_get_stab_name(stabp->type);
        if (s != NULL)
          fprintf(stderr, "%-6s", s);
        else if (stabp->type == 0)
          fprintf(stderr, "HdrSym");
        else
          fprintf(stderr, "%-6d", stabp->type);
        fprintf(stderr, " %-6d ", stabp->desc);
        fprintf(stderr, "%016" PRIx64, (uint64_t)stabp->value);
        if (stabp->type != 0)
          fprintf(stderr, " %s", stabp->string);
        fprintf(stderr, "\n");
      }
      i = (i + 1) % SAVE_STABS_COUNT;
    } while (i != saved_stabs_index);
  }

  // Runs after a section or the symbol table has been read, and after a failure has been printed,
  // so that a later context cannot show entries of an earlier source.
  void free_saved_stabs()
  {
    for (int i = 0; i < SAVE_STABS_COUNT; i++)
    {
      free(saved_stabs[i].string);
      saved_stabs[i].string = NULL;
    }
    saved_stabs_index = 0;
  }

  const struct
  {
    const char *secname;
    const char *strsecname;
  } stab_names[] = {{".stab", ".stabstr"},
                    {"LC_SYMTAB.stabs", "LC_SYMTAB.stabstr"},
                    {"$GDB_SYMBOLS$", "$GDB_STRINGS$"}};

  // Fills the model from the pairs in stab_names. A pair with one section missing is passed over,
  // and an object without a complete pair still gives true with *pfound false. A read or parse
  // failure gives false.
  bool read_section_stabs_debugging_info(bfd *abfd, asymbol **syms,
                                         long symcount, void *dhandle,
                                         bool *pfound)
  {
    *pfound = false;
    void *shandle = NULL;
    for (const auto &names : stab_names)
    {
      asection *sec = bfd_get_section_by_name(abfd, names.secname);
      asection *strsec = bfd_get_section_by_name(abfd, names.strsecname);
      if (sec == NULL || strsec == NULL)
        continue;
      bfd_size_type stabsize = bfd_section_size(sec);
      bfd_size_type strsize = bfd_section_size(strsec);
      // Sizes the file cannot hold are refused before anything is
      // allocated for them.
      for (asection *s : {sec, strsec})
        if (section_contents_past_end(abfd, s))
        {
          bfd_set_error(bfd_error_file_truncated);
          fprintf(stderr, "%s: %s: %s\n", bfd_get_filename(abfd),
                  bfd_section_name(s), bfd_errmsg(bfd_get_error()));
          return false;
        }
      bfd_byte *stabs = static_cast<bfd_byte *>(xmalloc(stabsize + 1));
      if (!bfd_get_section_contents(abfd, sec, stabs, 0, stabsize))
      {
        fprintf(stderr, "%s: %s: %s\n", bfd_get_filename(abfd), names.secname,
                bfd_errmsg(bfd_get_error()));
        free(stabs);
        return false;
      }
      // One byte more than the section, always NUL: a text without its
      // NUL ends at the section's end. The buffer lives as long as the
      // model, whose texts may point into it.
      bfd_byte *strings = static_cast<bfd_byte *>(xmalloc(strsize + 1));
      strings[strsize] = 0;
      if (!bfd_get_section_contents(abfd, strsec, strings, 0, strsize))
      {
        fprintf(stderr, "%s: %s: %s\n", bfd_get_filename(abfd),
                names.strsecname, bfd_errmsg(bfd_get_error()));
        free(stabs);
        free(strings);
        return false;
      }
      // Started at the first pair whose contents could be read, then shared by the later pairs, so
      // finish_stab runs once after the last of them.
      if (shandle == NULL)
      {
        shandle = start_stab(dhandle, abfd, true, syms, symcount);
        if (shandle == NULL)
        {
          free(stabs);
          return false;
        }
      }
      *pfound = true;

      // An entry of type 0 opens a new unit and gives the size of its strings; strx counts from
      // the start of that unit's strings. With units of 100 and 50 bytes, the first header sets
      // stroff 0 and next_stroff 100, the second sets 100 and 150.
      bfd_size_type stroff = 0, next_stroff = 0;
      // A partial last entry is ignored.
      bfd_byte *end = stabs + stabsize / 12 * 12;
      for (bfd_byte *stab = stabs; stab < end; stab += 12)
      {
        // An entry has 12 bytes: strx in 4 at offset 0, the type in 1 at 4, desc in 2 at 6 and
        // value in 4 at 8, read in the object's byte order.
        unsigned strx = bfd_get_32(abfd, stab);
        int type = bfd_get_8(abfd, stab + 4);
        if (type == 0)
        {
          stroff = next_stroff;
          next_stroff += bfd_get_32(abfd, stab + 8);
          continue;
        }
        // A bad string offset costs only this entry: it is reported, and reading goes on with the
        // next.
        if (stroff + strx >= strsize)
        {
          fprintf(stderr,
                  "%s: %s: stab entry %ld is corrupt, strx = 0x%x, "
                  "type = %d\n",
                  bfd_get_filename(abfd), names.secname,
                  (long)((stab - stabs) / 12), strx, type);
          continue;
        }
        int desc = bfd_get_16(abfd, stab + 6);
        bfd_vma value = bfd_get_32(abfd, stab + 8);
        char *s = reinterpret_cast<char *>(strings) + stroff + strx;
        size_t len;
        // A final backslash is replaced by the next entry's text. For "ab\" and "cd", len is 3,
        // two bytes are copied, and 3 + 2 bytes hold "abcd" with its NUL. Type, desc and value
        // stay those of the first entry. In the last entry the backslash stays in the text.
        while ((len = strlen(s)) > 0 && s[len - 1] == '\\'
               && stab + 12 < end)
        {
          // A continued text: the next entry's text follows, checked
          // like the first.
          stab += 12;
          unsigned strx2 = bfd_get_32(abfd, stab);
          const char *p = "";
          if (stroff + strx2 < strsize)
            p = reinterpret_cast<char *>(strings) + stroff + strx2;
          else
            fprintf(stderr,
                    "%s: %s: stab entry %ld is corrupt, strx = 0x%x, "
                    "type = %d\n",
                    bfd_get_filename(abfd), names.secname,
                    (long)((stab - stabs) / 12), strx2,
                    bfd_get_8(abfd, stab + 4));
          char *joined = static_cast<char *>(xmalloc(len + strlen(p)));
          memcpy(joined, s, len - 1);
          strcpy(joined + len - 1, p);
          // Earlier joined texts stay: the model may point into them.
          s = joined;
        }
        // Saved before parsing, so that the entry that fails is itself the last one printed by
        // stab_context.
        save_stab(type, desc, value, s);
        if (!parse_stab(dhandle, shandle, type, desc, value, s))
        {
          stab_context();
          free_saved_stabs();
          free(stabs);
          return false;
        }
      }
      free_saved_stabs();
      free(stabs);
    }
    if (shandle != NULL && !finish_stab(dhandle, shandle))
      return false;
    return true;
  }
}

/// Stabs kept as debugging symbols of an a.out object.
static bool read_symbol_stabs_debugging_info(bfd *abfd, asymbol **syms,
                                             long symcount, void *dhandle,
                                             bool *pfound)
{
  *pfound = false;
  // Stays null until the first stab symbol turns up, so a symbol table without stabs starts no
  // reader and needs no finish_stab.
  void *shandle = NULL;
  for (long i = 0; i < symcount; i++)
  {
    symbol_info info;
    bfd_get_symbol_info(abfd, syms[i], &info);
    // The class letter '-' marks a stab among the symbols; ordinary symbols are passed over.
    if (info.type != '-')
      continue;
    if (shandle == NULL)
    {
      shandle = start_stab(dhandle, abfd, false, syms, symcount);
      if (shandle == NULL)
        return false;
    }
    *pfound = true;
    const char *s = info.name;
    size_t len;
    // Joins texts as the section reader does. Advancing i here also keeps the outer loop from
    // taking the continuation as a stab of its own.
    while ((len = strlen(s)) > 0 && s[len - 1] == '\\' && i + 1 < symcount)
    {
      const char *p = bfd_asymbol_name(syms[++i]);
      char *joined = static_cast<char *>(xmalloc(len + strlen(p)));
      memcpy(joined, s, len - 1);
      strcpy(joined + len - 1, p);
      s = joined;
    }
    save_stab(info.stab_type, info.stab_desc, info.value, s);
    if (!parse_stab(dhandle, shandle, info.stab_type, info.stab_desc,
                    info.value, s))
    {
      stab_context();
      free_saved_stabs();
      return false;
    }
  }
  free_saved_stabs();
  if (shandle != NULL && !finish_stab(dhandle, shandle))
    return false;
  return true;
}

// Returns the filled model, or NULL when reading failed or nothing was recognized. Stab sections
// are tried first, then a.out symbols, which add to the same model; the COFF symbol table is read
// only if neither gave stabs.
void *read_debugging_info(bfd *abfd, asymbol **syms, long symcount,
                          bool no_messages)
{
  void *dhandle = debug_init();
  bool found = false;
  if (!read_section_stabs_debugging_info(abfd, syms, symcount, dhandle,
                                         &found))
    return NULL;
  if (bfd_get_flavour(abfd) == bfd_target_aout_flavour)
  {
    bool found_symbols;
    if (!read_symbol_stabs_debugging_info(abfd, syms, symcount, dhandle,
                                          &found_symbols))
      return NULL;
    found = found || found_symbols;
  }
  // IEEE-695 records come only with IEEE objects, a flavour the object
  // library of this build does not have.
  if (found)
    return dhandle;
  if (bfd_get_flavour(abfd) == bfd_target_coff_flavour && symcount > 0)
  {
    if (parse_coff(abfd, syms, symcount, dhandle))
      return dhandle;
    return NULL;
  }
  // Only the case of nothing recognized is silenced by no_messages; the readers print their own
  // failures regardless.
  if (!no_messages)
    non_fatal(_("%s: no recognized debugging information"),
              bfd_get_filename(abfd));
  return NULL;
}
