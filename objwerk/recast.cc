// recast and strip: copy an object file or archive, converting and
// stripping it on the way.
#define HAVE_DECL_BASENAME 1
#include "recast.h"

#include "bucomm.h"
#include "debug.h"
#include "recast-fixup.h"
#include "output-file.h"
#include "rename.h"

#include <hashtab.h>
#include <libiberty.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <fnmatch.h>
#include <getopt.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{
  // ------------------------------------------------------------ settings

  enum strip_action
  {
    // No strip option was given. strip_main then turns this into STRIP_ALL and copy_main into
    // STRIP_NONE. Both leave it as it is when -x or -X was given, strip_main also when a symbol
    // was named for removal, and it then strips nothing by itself.
    STRIP_UNDEF,
    STRIP_NONE,
    STRIP_DEBUG,
    // Treats debugging sections and debugging symbols as STRIP_DEBUG does. In filter_symbols it
    // also drops ordinary local symbols and, outside relocatable files, global ones, unless
    // BSF_KEEP marks them as named by a relocation or a group.
    STRIP_UNNEEDED,
    // Allocated sections are still made, but setup_section takes the contents and load flags from
    // those that are not ELF notes. They keep their addresses and sizes and lose their bytes,
    // while the debugging sections stay whole.
    STRIP_NONDEBUG,
    STRIP_DWO,
    // Keeps the sections whose names end in ".dwo" and drops the others.
    // copy_relocations_in_section also writes no relocations in this mode, whatever the input
    // section has.
    STRIP_NONDWO,
    STRIP_ALL
  };
  // LOCALS_START_L drops the labels that bfd_is_local_label recognises, LOCALS_ALL drops ordinary
  // local symbols whatever their names. LOCALS_ALL has a second effect: is_strip_section_1 then
  // removes the debugging sections too.
  enum locals_action { LOCALS_UNDEF, LOCALS_START_L, LOCALS_ALL };
  // KEEP is resolved for each output by set_long_section_mode from the format of the input and
  // from whether a PE input already uses long names.
  enum long_section_name_handling { DISABLE, ENABLE, KEEP };
  enum debug_section_action { nothing, compress, decompress };

  enum
  {
    // Bits that may be combined in one entry, with two rules that find_section_list enforces: a
    // pattern cannot be both removed and copied, and one address cannot be both set and altered.
    // An option that changes both addresses of a section passes the VMA and the LMA bit together.
    SECTION_CONTEXT_REMOVE = 1,
    SECTION_CONTEXT_COPY = 2,
    SECTION_CONTEXT_SET_VMA = 4,
    SECTION_CONTEXT_ALTER_VMA = 8,
    SECTION_CONTEXT_SET_LMA = 16,
    SECTION_CONTEXT_ALTER_LMA = 32,
    SECTION_CONTEXT_SET_FLAGS = 64
  };

  // One entry for each pattern named on the command line; options that repeat a pattern share its
  // entry and add their bits to `context`. New entries go to the front of the list, so where
  // several patterns fit a section, the newest entry is found first.
  struct section_list
  {
    section_list *next;
    const char *pattern;
    // Set when a lookup by section name matches, not when an option makes the entry. At the end
    // copy_main warns of address changes whose entry still has false here.
    bool used;
    unsigned context;
    // With a SET bit this is the address itself, with an ALTER bit a difference to add. A decrease
    // is stored negated: "-0x10" becomes 2^64 - 0x10 in 64 bits, and the unsigned addition wraps
    // round to the lower address. `lma_val` follows the same rule.
    bfd_vma vma_val;
    bfd_vma lma_val;
    flagword flags;
  };

  // The contents are read while the options are parsed, so an unreadable file ends the run before
  // an output is begun. `section` belongs to the output being written and is set anew by
  // copy_object, which for an archive means once per member that is an object.
  struct section_add
  {
    section_add *next;
    const char *name;
    const char *filename;
    size_t size;
    bfd_byte *contents;
    asection *section;
  };

  // Old names are compared as plain text, not as patterns. `flags` with all bits set means that
  // the option named no flags and the section keeps those of the input.
  struct section_rename
  {
    const char *old_name;
    const char *new_name;
    flagword flags;
    section_rename *next;
  };

  // The node has copies of both names, so the text they came from may be freed. filter_symbols
  // gives `target` itself to a symbol as its name, so a node must stay until the output has been
  // written.
  struct redefine_node
  {
    char *source;
    char *target;
    redefine_node *next;
  };

  strip_action strip_symbols = STRIP_UNDEF;
  locals_action discard_locals = LOCALS_UNDEF;
  // Interleaving is on when this is 0 or more: out of every `interleave` bytes, the `copy_width`
  // bytes from byte `copy_byte` on are kept. With byte 1, interleave 4 and width 2, the bytes 1,
  // 2, 5, 6, 9 and 10 are copied.
  int copy_byte = -1;
  int interleave = 0;
  int copy_width = 1;
  bool verbose;
  bool preserve_dates;
  // -1 means that neither -D nor -U was given. Both main functions turn that into 0 before
  // copying, so that copy_archive can test the value as a plain yes or no.
  int deterministic = -1;
  // The exit status, and also a stop signal: while it is not 0, skip_section passes over the
  // remaining sections and copy_archive leaves its loop. strip_main therefore clears it before
  // each input and puts the former value back after a success.
  int status;

  section_list *change_sections;
  bool sections_removed;
  bool sections_copied;
  bfd_vma change_start;
  // A flag of its own is needed because 0 is an address that may be asked for. `gap_fill_set` and
  // `pad_to_set` exist for the same reason.
  bool set_start_set;
  bfd_vma set_start;
  // Added to the VMA and the LMA of sections that have no change of their own for that address. An
  // entry in `change_sections` takes its place; the two are not added up.
  bfd_vma change_section_address;
  bool gap_fill_set;
  bfd_byte gap_fill;
  bool pad_to_set;
  bfd_vma pad_to;
  unsigned long use_alt_mach_code;
  // The options that touch WP_TEXT and D_PAGED set the bit in one of these masks and clear it in
  // the other, so the last option given decides. copy_object applies this mask first and the
  // clearing one second.
  flagword bfd_flags_to_set;
  flagword bfd_flags_to_clear;
  section_add *add_sections;
  const char *gnu_debuglink_filename;
  bool convert_debugging;
  debug_section_action do_debug_sections = nothing;
  bool change_leading_char;
  bool remove_leading_char;
  bool wildcard;
  bool localize_hidden;
  bool change_warn = true;

  // These tables store the pointers they are given and make no copies of the names. Option
  // arguments stay for the whole run, and add_specific_symbols keeps the buffer of a file it has
  // read. An empty table matches no name.
  htab_t strip_specific_htab;
  htab_t strip_unneeded_htab;
  htab_t keep_specific_htab;
  htab_t localize_specific_htab;
  htab_t globalize_specific_htab;
  // An empty table sets no limit. Once it has an entry, filter_symbols turns the defined global
  // and weak symbols that it does not match into local ones.
  htab_t keepglobal_specific_htab;
  htab_t weaken_specific_htab;

  redefine_node *redefine_sym_list;
  bool weaken;
  bool keep_file_symbols;
  bool extract_symbol;
  const char *prefix_symbols_string;
  const char *prefix_sections_string;
  const char *prefix_alloc_sections_string;
  int reverse_bytes;
  long_section_name_handling long_section_names = KEEP;
  section_rename *section_rename_list;

  // Marks a PE value that was not given. It has all bits set because 0 could be a value the user
  // asks for, and it is also what recast_write_pe_settings takes as "leave alone".
  const bfd_vma pe_unset = (bfd_vma)-1;
  bfd_vma pe_file_alignment = pe_unset;
  bfd_vma pe_heap_commit = pe_unset;
  bfd_vma pe_heap_reserve = pe_unset;
  bfd_vma pe_image_base = pe_unset;
  bfd_vma pe_section_alignment = pe_unset;
  bfd_vma pe_stack_commit = pe_unset;
  bfd_vma pe_stack_reserve = pe_unset;
  short pe_subsystem = -1;
  short pe_major_subsystem_version = -1;
  short pe_minor_subsystem_version = -1;
  // Whether the alignments were given (the defaults are only settings).
  bool pe_file_alignment_given;
  bool pe_section_alignment_given;

  // The output being written; removed when a fatal error ends the run.
  const char *pending_output;

  // Symbol arrays of the current object.
  asymbol **isympp;
  // The same array as `isympp` when no option touches the symbols, an array of its own after
  // filter_symbols. Code that frees them has to tell the two cases apart, or one array would be
  // freed twice.
  asymbol **osympp;
  // Counts the input's symbols until filter_symbols has run and the output's afterwards.
  // group_signature uses it as the bound of `isympp`, so groups have to be judged and set up
  // before the symbols are filtered.
  long symcount;
}

// S-record writer settings of the object library.
extern "C" {
extern unsigned int _bfd_srec_len;
extern bool _bfd_srec_forceS3;
}

namespace
{
  // ----------------------------------------------------------- helpers

  bool is_elf(const bfd *abfd)
  {
    return bfd_get_flavour(abfd) == bfd_target_elf_flavour;
  }

  bool is_coff(const bfd *abfd)
  {
    return bfd_get_flavour(abfd) == bfd_target_coff_flavour;
  }

  // The table's entries are plain C strings owned by others: no delete function is given, so
  // removing an entry or the table would leave the names alone. The initial size of 16 is no
  // limit, as the table grows.
  htab_t create_symbol_htab()
  {
    return htab_create_alloc(16, htab_hash_string,
                             [](const void *a, const void *b) {
                               // The table expects a nonzero answer for equal entries, which is
                               // the reverse of strcmp; hence the comparison with 0.
                               return (int)(strcmp((const char *)a,
                                                   (const char *)b)
                                            == 0);
                             },
                             NULL, xcalloc, free);
  }

  // For a name that is already there the lookup returns its slot, and the pointer in it is
  // replaced by the new one. A repeated name therefore does no harm and does not raise the element
  // count.
  void add_specific_symbol(const char *name, htab_t htab)
  {
    *htab_find_slot(htab, name, INSERT) = (void *)name;
  }

  // Fits the callback type of scan_symbol_list, whose untyped `data` carries the table to fill.
  void add_to_htab(const char *name, void *data)
  {
    add_specific_symbol(name, (htab_t)data);
  }

  void add_specific_symbols(const char *filename, htab_t htab)
  {
    off_t size = get_file_size(filename);
    // An empty file is an empty list.
    if (size == 0)
      return;
    FILE *f = fopen(filename, "r");
    if (f == NULL)
      fatal(_("cannot open '%s': %s"), filename, strerror(errno));
    if (size < 0)
      size = 0;
    // Two bytes more than the file: a line end, so that a last line without one is still complete,
    // and the NUL at which scan_symbol_list stops.
    char *buffer = (char *)xmalloc(size + 2);
    if (fread(buffer, 1, size, f) == 0 && size != 0)
      fatal(_("%s: fread failed"), filename);
    fclose(f);
    buffer[size] = '\n';
    buffer[size + 1] = '\0';
    scan_symbol_list(filename, buffer, add_to_htab, htab);
    // The table points into the buffer, which stays.
  }

  struct wildcard_match
  {
    const char *name;
    bool found;
  };

  // Callback of htab_traverse, where returning 0 ends the walk and 1 goes on. An entry "!foo*"
  // accepts the names that do not fit "foo*". One accepting entry is enough, so entries do not
  // narrow each other: "a*" together with "!ab" still accepts "ab".
  int is_specified_symbol_predicate(void **slot, void *data)
  {
    wildcard_match *d = (wildcard_match *)data;
    const char *pattern = (const char *)*slot;
    if (*pattern == '!')
    {
      if (fnmatch(pattern + 1, d->name, 0) != 0)
      {
        d->found = true;
        return 0;
      }
    }
    else if (fnmatch(pattern, d->name, 0) == 0)
    {
      d->found = true;
      return 0;
    }
    return 1;
  }

  // The test for an empty table comes first, since most calls end there for options that were not
  // used. With `wildcard` the patterns are tried one after another instead of one hashed lookup.
  // The flag is read at lookup time, so -w may come before or after the names it applies to.
  bool is_specified_symbol(const char *name, htab_t htab)
  {
    if (htab_elements(htab) == 0)
      return false;
    if (wildcard)
    {
      wildcard_match data = {name, false};
      htab_traverse(htab, is_specified_symbol_predicate, &data);
      return data.found;
    }
    return htab_find(htab, name) != NULL;
  }

  // Works in two modes. Without `add` it takes `name` as a section name, tries the stored patterns
  // that have one of the bits in `context`, and returns NULL when none fits. With `add` it takes
  // `name` as a pattern, looks for an entry with the same text, and merges into it or makes a new
  // one; a contradiction ends the run.
  section_list *find_section_list(const char *name, bool add, unsigned context)
  {
    section_list *p;
    if (!add)
    {
      for (p = change_sections; p != NULL; p = p->next)
        if ((p->context & context) != 0 && fnmatch(p->pattern, name, 0) == 0)
        {
          p->used = true;
          return p;
        }
      return NULL;
    }

    for (p = change_sections; p != NULL; p = p->next)
      if (strcmp(p->pattern, name) == 0)
        break;
    if (p != NULL)
    {
      // The bits are merged before the tests so that the old and the new request are seen
      // together. For the VMA, ".text=0x1000" followed by ".text+0x10" gives SET and ALTER on one
      // entry and ends the run.
      unsigned both = p->context | context;
      if (((p->context & SECTION_CONTEXT_REMOVE)
           && (context & SECTION_CONTEXT_COPY))
          || ((context & SECTION_CONTEXT_REMOVE)
              && (p->context & SECTION_CONTEXT_COPY)))
        fatal(_("error: %s both copied and removed"), name);
      if ((both & SECTION_CONTEXT_SET_VMA) && (both & SECTION_CONTEXT_ALTER_VMA))
        fatal(_("error: %s both sets and alters VMA"), name);
      if ((both & SECTION_CONTEXT_SET_LMA) && (both & SECTION_CONTEXT_ALTER_LMA))
        fatal(_("error: %s both sets and alters LMA"), name);
      p->context = both;
      return p;
    }
    if ((context & SECTION_CONTEXT_SET_VMA)
        && (context & SECTION_CONTEXT_ALTER_VMA))
      fatal(_("error: %s both sets and alters VMA"), name);
    if ((context & SECTION_CONTEXT_SET_LMA)
        && (context & SECTION_CONTEXT_ALTER_LMA))
      fatal(_("error: %s both sets and alters LMA"), name);
    p = (section_list *)xcalloc(1, sizeof *p);
    // The pointer is stored, not a copy. Callers that allocated `name` compare it with `pattern`
    // of the returned entry and free it when they differ, which means that an older entry was
    // used.
    p->pattern = name;
    p->context = context;
    p->next = change_sections;
    change_sections = p;
    return p;
  }

  // Reads words separated by commas and joins their flags with OR, so order and repetition make no
  // difference. An unknown word ends the run after the list of known ones has been printed.
  flagword parse_flags(const char *s)
  {
    flagword ret = SEC_NO_FLAGS;
    do
    {
      const char *snext = strchr(s, ',');
      size_t len;
      if (snext == NULL)
        len = strlen(s);
      else
      {
        len = snext - s;
        ++snext;
      }
      static const struct
      {
        const char *name;
        flagword flag;
      } words[] = {
        {"alloc", SEC_ALLOC},       {"load", SEC_LOAD},
        {"noload", SEC_NEVER_LOAD}, {"readonly", SEC_READONLY},
        {"debug", SEC_DEBUGGING},   {"code", SEC_CODE},
        {"data", SEC_DATA},         {"rom", SEC_ROM},
        {"share", SEC_COFF_SHARED}, {"contents", SEC_HAS_CONTENTS},
        {"merge", SEC_MERGE},       {"strings", SEC_STRINGS},
      };
      bool found = false;
      // The comparison covers just the length of the given word, so a word may be shortened, in
      // upper or lower case. The first fit in table order wins: "co" means "code", which stands
      // before "contents", while "con" can mean "contents" alone.
      for (const auto &w : words)
        if (strncasecmp(w.name, s, len) == 0)
        {
          ret |= w.flag;
          found = true;
          break;
        }
      if (!found)
      {
        char *copy = (char *)xmalloc(len + 1);
        memcpy(copy, s, len);
        copy[len] = '\0';
        non_fatal(_("unrecognized section flag `%s'"), copy);
        fatal(_("supported flags: %s"),
              "alloc, load, noload, readonly, debug, code, data, rom, share, "
              "contents, merge, strings");
      }
      s = snext;
    } while (s != NULL);
    return ret;
  }

  // Walks the links rather than the nodes, so `p` ends at the link where the new node belongs and
  // the order of the options is kept. Two sources may not share a target, since two symbols would
  // end up with one name.
  void redefine_list_append(const char *cause, const char *source,
                            const char *target)
  {
    redefine_node **p;
    for (p = &redefine_sym_list; *p != NULL; p = &(*p)->next)
    {
      // Both tests look at the whole list, so a clash is found whether the pairs came from
      // --redefine-sym, from a file or from both. `cause` tells the user which of them brought the
      // second one.
      if (strcmp(source, (*p)->source) == 0)
        fatal(_("%s: Multiple redefinition of symbol \"%s\""), cause, source);
      if (strcmp(target, (*p)->target) == 0)
        fatal(_("%s: Symbol \"%s\" is target of more than one redefinition"),
              cause, target);
    }
    redefine_node *n = (redefine_node *)xmalloc(sizeof *n);
    n->source = xstrdup(source);
    n->target = xstrdup(target);
    n->next = NULL;
    *p = n;
  }

  void add_redefine_syms_file(const char *filename)
  {
    FILE *f = fopen(filename, "r");
    if (f == NULL)
      fatal(_("couldn't open symbol redefinition file %s (error: %s)"),
            filename, strerror(errno));
    std::string text;
    char buf[8192];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
      text.append(buf, n);
    fclose(f);
    // The file name is passed twice: as the name for syntax messages and, through `data`, as the
    // `cause` that redefine_list_append puts into its own. A duplicate thus ends the run from
    // inside the callback, a syntax error after the parser has returned.
    std::string err = parse_redefine_text(
      filename, text.data(), text.size(),
      [](const char *source, const char *target, void *cause) {
        redefine_list_append((const char *)cause, source, target);
      },
      (void *)filename);
    if (!err.empty())
      fatal("%s", err.c_str());
  }

  // Repeating a rename exactly is accepted and adds nothing; the same old name with another new
  // name or other flags ends the run. The list keeps the pointers it is given, so the caller must
  // not free them.
  void add_section_rename(const char *old_name, const char *new_name,
                          flagword flags)
  {
    for (section_rename *s = section_rename_list; s != NULL; s = s->next)
      if (strcmp(s->old_name, old_name) == 0)
      {
        if (strcmp(s->new_name, new_name) == 0 && s->flags == flags)
          return;
        fatal(_("Multiple renames of section %s"), old_name);
      }
    section_rename *s = (section_rename *)xmalloc(sizeof *s);
    s->old_name = old_name;
    s->new_name = new_name;
    s->flags = flags;
    s->next = section_rename_list;
    section_rename_list = s;
  }

  // Returns `old_name` itself when no rename applies, so callers can use the result without a
  // test. `*flags` must hold the section's own flags on entry, since it is changed only when the
  // rename option named flags.
  const char *find_section_rename(const char *old_name, flagword *flags)
  {
    for (section_rename *s = section_rename_list; s != NULL; s = s->next)
      if (strcmp(s->old_name, old_name) == 0)
      {
        if (s->flags != (flagword)-1)
          *flags = s->flags;
        return s->new_name;
      }
    return old_name;
  }

  // --------------------------------------------------------- help texts

  // One help row: the synopsis, padded to column 36 (or broken onto a line
  // of its own when too long), then the text; a second text piece goes on
  // the next line from column 38.
  void help_row(FILE *stream, const char *synopsis, const char *text,
                const char *more = NULL)
  {
    // 34 characters is the longest synopsis that still leaves a blank before the text: padded to
    // 35 columns it is followed by column 36. From 35 on, the text moves to the next line behind
    // 35 blanks.
    size_t len = strlen(synopsis);
    if (len < 35)
      fprintf(stream, "%-35s%s\n", synopsis, text);
    else
      fprintf(stream, "%s\n%35s%s\n", synopsis, "", text);
    if (more)
      fprintf(stream, "%37s%s\n", "", more);
  }

  // Does not return, so the cases that call it in the option switch need no break. The line about
  // bug reports is printed for a requested help text, not after a usage error.
  [[noreturn]] void strip_usage(FILE *stream, int exit_status)
  {
    fprintf(stream, _("Usage: %s <option(s)> in-file(s)\n"), program_name);
    fprintf(stream, _(" Removes symbols and sections from files\n"));
    fprintf(stream, _(" The options are:\n"));
    help_row(stream, "  -I --input-target=<bfdname>",
             _("Assume input file is in format <bfdname>"));
    help_row(stream, "  -O --output-target=<bfdname>",
             _("Create an output file in format <bfdname>"));
    help_row(stream, "  -F --target=<bfdname>",
             _("Set both input and output format to <bfdname>"));
    help_row(stream, "  -p --preserve-dates",
             _("Copy modified/access timestamps to the output"));
    help_row(stream, "  -D --enable-deterministic-archives",
             _("Produce deterministic output when stripping archives"));
    help_row(stream, "  -U --disable-deterministic-archives",
             _("Disable -D behavior (default)"));
    help_row(stream, "  -R --remove-section=<name>",
             _("Remove section <name> from the output"));
    help_row(stream, "  -s --strip-all",
             _("Remove all symbol and relocation information"));
    help_row(stream, "  -g -S -d --strip-debug",
             _("Remove all debugging symbols & sections"));
    help_row(stream, "     --strip-dwo", _("Remove all DWO sections"));
    help_row(stream, "     --strip-unneeded",
             _("Remove all symbols not needed by relocations"));
    help_row(stream, "     --only-keep-debug",
             _("Strip everything but the debug information"));
    help_row(stream, "  -N --strip-symbol=<name>",
             _("Do not copy symbol <name>"));
    help_row(stream, "  -K --keep-symbol=<name>",
             _("Do not strip symbol <name>"));
    help_row(stream, "     --keep-file-symbols",
             _("Do not strip file symbol(s)"));
    help_row(stream, "  -w --wildcard",
             _("Permit wildcard in symbol comparison"));
    help_row(stream, "  -x --discard-all", _("Remove all non-global symbols"));
    help_row(stream, "  -X --discard-locals",
             _("Remove any compiler-generated symbols"));
    help_row(stream, "  -v --verbose", _("List all object files modified"));
    help_row(stream, "  -V --version",
             _("Display this program's version number"));
    help_row(stream, "  -h --help", _("Display this output"));
    help_row(stream, "     --info",
             _("List object formats & architectures supported"));
    help_row(stream, "  -o <file>", _("Place stripped output into <file>"));
    list_supported_targets(program_name, stream);
    if (exit_status == 0)
      fprintf(stream, _("Report bugs to %s\n"), report_bugs_to);
    exit(exit_status);
  }

  [[noreturn]] void copy_usage(FILE *stream, int exit_status)
  {
    fprintf(stream, _("Usage: %s [option(s)] in-file [out-file]\n"),
            program_name);
    fprintf(stream,
            _(" Copies a binary file, possibly transforming it in the process\n"));
    fprintf(stream, _(" The options are:\n"));
    // The entries are marked with N_ and translated when they are printed, because the initialiser
    // of a static table cannot hold the result of a translation at run time. The optional third
    // text is the second line of a row.
    static const char *const rows[][3] = {
      {"  -I --input-target <bfdname>", N_("Assume input file is in format <bfdname>")},
      {"  -O --output-target <bfdname>", N_("Create an output file in format <bfdname>")},
      {"  -B --binary-architecture <arch>", N_("Set output arch, when input is arch-less")},
      {"  -F --target <bfdname>", N_("Set both input and output format to <bfdname>")},
      {"     --debugging", N_("Convert debugging information, if possible")},
      {"  -p --preserve-dates", N_("Copy modified/access timestamps to the output")},
      {"  -D --enable-deterministic-archives", N_("Produce deterministic output when stripping archives")},
      {"  -U --disable-deterministic-archives", N_("Disable -D behavior (default)")},
      {"  -j --only-section <name>", N_("Only copy section <name> into the output")},
      {"     --add-gnu-debuglink=<file>", N_("Add section .gnu_debuglink linking to <file>")},
      {"  -R --remove-section <name>", N_("Remove section <name> from the output")},
      {"  -S --strip-all", N_("Remove all symbol and relocation information")},
      {"  -g --strip-debug", N_("Remove all debugging symbols & sections")},
      {"     --strip-dwo", N_("Remove all DWO sections")},
      {"     --strip-unneeded", N_("Remove all symbols not needed by relocations")},
      {"  -N --strip-symbol <name>", N_("Do not copy symbol <name>")},
      {"     --strip-unneeded-symbol <name>", N_("Do not copy symbol <name> unless needed by"), N_("relocations")},
      {"     --only-keep-debug", N_("Strip everything but the debug information")},
      {"     --extract-dwo", N_("Copy only DWO sections")},
      {"     --extract-symbol", N_("Remove section contents but keep symbols")},
      {"  -K --keep-symbol <name>", N_("Do not strip symbol <name>")},
      {"     --keep-file-symbols", N_("Do not strip file symbol(s)")},
      {"     --localize-hidden", N_("Turn all ELF hidden symbols into locals")},
      {"  -L --localize-symbol <name>", N_("Force symbol <name> to be marked as a local")},
      {"     --globalize-symbol <name>", N_("Force symbol <name> to be marked as a global")},
      {"  -G --keep-global-symbol <name>", N_("Localize all symbols except <name>")},
      {"  -W --weaken-symbol <name>", N_("Force symbol <name> to be marked as a weak")},
      {"     --weaken", N_("Force all global symbols to be marked as weak")},
      {"  -w --wildcard", N_("Permit wildcard in symbol comparison")},
      {"  -x --discard-all", N_("Remove all non-global symbols")},
      {"  -X --discard-locals", N_("Remove any compiler-generated symbols")},
      {"  -i --interleave [<number>]", N_("Only copy N out of every <number> bytes")},
      {"     --interleave-width <number>", N_("Set N for --interleave")},
      {"  -b --byte <num>", N_("Select byte <num> in every interleaved block")},
      {"     --gap-fill <val>", N_("Fill gaps between sections with <val>")},
      {"     --pad-to <addr>", N_("Pad the last section up to address <addr>")},
      {"     --set-start <addr>", N_("Set the start address to <addr>")},
      {"    {--change-start|--adjust-start} <incr>", N_("Add <incr> to the start address")},
      {"    {--change-addresses|--adjust-vma} <incr>", N_("Add <incr> to LMA, VMA and start addresses")},
      {"    {--change-section-address|--adjust-section-vma} <name>{=|+|-}<val>", N_("Change LMA and VMA of section <name> by <val>")},
      {"     --change-section-lma <name>{=|+|-}<val>", N_("Change the LMA of section <name> by <val>")},
      {"     --change-section-vma <name>{=|+|-}<val>", N_("Change the VMA of section <name> by <val>")},
      {"    {--[no-]change-warnings|--[no-]adjust-warnings}", N_("Warn if a named section does not exist")},
      {"     --set-section-flags <name>=<flags>", N_("Set section <name>'s properties to <flags>")},
      {"     --add-section <name>=<file>", N_("Add section <name> found in <file> to output")},
      {NULL, NULL},
      {"     --long-section-names {enable|disable|keep}", N_("Handle long section names in Coff objects.")},
      {"     --change-leading-char", N_("Force output format's leading character style")},
      {"     --remove-leading-char", N_("Remove leading character from global symbols")},
      {"     --reverse-bytes=<num>", N_("Reverse <num> bytes at a time, in output sections with content")},
      {"     --redefine-sym <old>=<new>", N_("Redefine symbol name <old> to <new>")},
      {"     --redefine-syms <file>", N_("--redefine-sym for all symbol pairs "), N_("listed in <file>")},
      {"     --srec-len <number>", N_("Restrict the length of generated Srecords")},
      {"     --srec-forceS3", N_("Restrict the type of generated Srecords to S3")},
      {"     --strip-symbols <file>", N_("-N for all symbols listed in <file>")},
      {"     --strip-unneeded-symbols <file>", N_("--strip-unneeded-symbol for all symbols listed"), N_("in <file>")},
      {"     --keep-symbols <file>", N_("-K for all symbols listed in <file>")},
      {"     --localize-symbols <file>", N_("-L for all symbols listed in <file>")},
      {"     --globalize-symbols <file>", N_("--globalize-symbol for all in <file>")},
      {"     --keep-global-symbols <file>", N_("-G for all symbols listed in <file>")},
      {"     --weaken-symbols <file>", N_("-W for all symbols listed in <file>")},
      {"     --alt-machine-code <index>", N_("Use the target's <index>'th alternative machine")},
      {"     --writable-text", N_("Mark the output text as writable")},
      {"     --readonly-text", N_("Make the output text write protected")},
      {"     --pure", N_("Mark the output file as demand paged")},
      {"     --impure", N_("Mark the output file as impure")},
      {"     --prefix-symbols <prefix>", N_("Add <prefix> to start of every symbol name")},
      {"     --prefix-sections <prefix>", N_("Add <prefix> to start of every section name")},
      {"     --prefix-alloc-sections <prefix>", N_("Add <prefix> to start of every allocatable"), N_("section name")},
      {"     --file-alignment <num>", N_("Set PE file alignment to <num>")},
      {"     --heap <reserve>[,<commit>]", N_("Set PE reserve/commit heap to <reserve>/"), N_("<commit>")},
      {"     --image-base <address>", N_("Set PE image base to <address>")},
      {"     --section-alignment <num>", N_("Set PE section alignment to <num>")},
      {"     --stack <reserve>[,<commit>]", N_("Set PE reserve/commit stack to <reserve>/"), N_("<commit>")},
      {"     --subsystem <name>[:<version>]", N_("Set PE subsystem to <name> [& <version>]")},
      {"     --compress-debug-sections", N_("Compress DWARF debug sections using zlib")},
      {"     --decompress-debug-sections", N_("Decompress DWARF debug sections using zlib")},
      {"  -v --verbose", N_("List all object files modified")},
      {"  @<file>", N_("Read options from <file>")},
      {"  -V --version", N_("Display this program's version number")},
      {"  -h --help", N_("Display this output")},
      {"     --info", N_("List object formats & architectures supported")},
    };
    for (const auto &row : rows)
    {
      // The empty row holds the place of --rename-section in the order of the list. Its synopsis
      // and text are printed with one blank between them instead of in the two columns of
      // help_row.
      if (row[0] == NULL)
      {
        fprintf(stream, "     --rename-section <old>=<new>[,<flags>] %s\n",
                _("Rename section <old> to <new>"));
        continue;
      }
      help_row(stream, row[0], _(row[1]), row[2] ? _(row[2]) : NULL);
    }
    list_supported_targets(program_name, stream);
    if (exit_status == 0)
      fprintf(stream, _("Report bugs to %s\n"), report_bugs_to);
    exit(exit_status);
  }

  // ------------------------------------------------- ELF details by hand

  // The object library keeps ELF section headers private; the few fields
  // needed here are read from the file through the handle (which also
  // works for archive members), once per input. A section is found again
  // by its name and file offset.
  struct elf_shdr_info
  {
    // Valid until the headers of another input are read, because that replaces `shdr_names`. It is
    // an empty string when the name cannot be found.
    const char *name;  // in shdr_names
    unsigned type;
    unsigned link;
    unsigned info;
    bfd_vma offset;
    bfd_vma size;
    bfd_vma entsize;
  };

  // The handle's address alone does not identify an input: after a handle is closed a later one
  // can get the same address. The `id` that the library counts up for each handle tells them
  // apart.
  const bfd *shdrs_owner;
  unsigned shdrs_owner_id;
  std::vector<elf_shdr_info> shdrs;
  std::string shdr_names;
  // (file offset, index into shdrs), sorted.
  std::vector<std::pair<bfd_vma, size_t>> shdrs_by_offset;

  // Returns false when there are no usable headers. The owner is recorded before anything is read,
  // so a failure is remembered as well and a damaged input is not read again for each section.
  bool read_elf_shdrs(bfd *abfd)
  {
    if (shdrs_owner == abfd && shdrs_owner_id == abfd->id)
      return !shdrs.empty();
    shdrs_owner = abfd;
    shdrs_owner_id = abfd->id;
    shdrs.clear();
    shdrs_by_offset.clear();
    if (!is_elf(abfd))
      return false;
    unsigned char ehdr[64];
    // 64 bytes is the size of the 64-bit ELF header and 52 that of the 32-bit one. Asking for 64
    // and accepting 52 lets a very small 32-bit file pass.
    if (bfd_seek(abfd, 0, SEEK_SET) != 0
        || bfd_bread(ehdr, sizeof ehdr, abfd) < 52)
      return false;
    bool is64 = ehdr[4] == 2;
    bool big = ehdr[5] == 2;
    // Captures the byte order of this file, so the field reads below need just an address and a
    // width. The positions they use are those of the two ELF classes, with the 64-bit one first.
    auto get = [big](const unsigned char *p, int n) {
      return big ? byte_get_big_endian(p, n) : byte_get_little_endian(p, n);
    };
    unsigned entry = is64 ? 64 : 40;
    bfd_vma shoff = is64 ? get(ehdr + 40, 8) : get(ehdr + 32, 4);
    unsigned shentsize = get(ehdr + (is64 ? 58 : 46), 2);
    bfd_vma shnum = get(ehdr + (is64 ? 60 : 48), 2);
    unsigned shstrndx = get(ehdr + (is64 ? 62 : 50), 2);
    // A larger entry size than expected is accepted and used as the step between headers; a
    // smaller one would make the field reads below run into the next header or past the table.
    if (shentsize < entry || shoff == 0)
      return false;
    // Header 0 is read by itself first because the size of the table may be recorded in it, and
    // the table cannot be read before its size is known.
    std::vector<unsigned char> sh(entry);
    if (bfd_seek(abfd, shoff, SEEK_SET) != 0
        || bfd_bread(sh.data(), entry, abfd) != entry)
      return false;
    // Counts and indexes too large for their fields live in header 0.
    if (shnum == 0)
      shnum = is64 ? get(sh.data() + 32, 8) : get(sh.data() + 20, 4);
    if (shstrndx == 0xffff)
      shstrndx = get(sh.data() + (is64 ? 40 : 24), 4);
    ufile_ptr file_size = bfd_get_file_size(abfd);
    // Dividing the file size avoids the overflow that multiplying a damaged count could cause, and
    // it bounds the allocation below by the size of the file. `shentsize` is at least `entry`
    // here, so it is not 0.
    if (shnum > file_size / shentsize)
      return false;
    if (shnum == 0)
      return true;
    // The whole table in one read.
    bfd_size_type span = (shnum - 1) * shentsize + entry;
    // The last header needs `entry` bytes and no full step, so a file that ends right after it can
    // still be read. With 3 headers, step 64 and entry 64 the span is 192.
    std::vector<unsigned char> table(span);
    if (bfd_seek(abfd, shoff, SEEK_SET) != 0
        || bfd_bread(table.data(), span, abfd) != span)
      return false;
    // The name offsets wait here until all headers are read, because the section that holds the
    // names can stand anywhere in the table.
    std::vector<unsigned> name_offsets;
    for (bfd_vma i = 0; i < shnum; ++i)
    {
      const unsigned char *p = table.data() + i * shentsize;
      elf_shdr_info info;
      info.name = "";
      name_offsets.push_back(get(p, 4));
      info.type = get(p + 4, 4);
      info.offset = is64 ? get(p + 24, 8) : get(p + 16, 4);
      info.size = is64 ? get(p + 32, 8) : get(p + 20, 4);
      info.link = get(p + (is64 ? 40 : 24), 4);
      info.info = get(p + (is64 ? 44 : 28), 4);
      info.entsize = is64 ? get(p + 56, 8) : get(p + 36, 4);
      shdrs.push_back(info);
    }
    // An index out of range, or a name table that cannot be read, is no error: the sections then
    // keep empty names, and find_elf_shdr does not match them to named sections.
    if (shstrndx < shdrs.size())
    {
      const elf_shdr_info &strtab = shdrs[shstrndx];
      if (strtab.size < file_size && strtab.offset < file_size)
      {
        std::string &names = shdr_names;
        // A std::string is followed by a NUL of its own, so a name at the very end of a table that
        // lacks the final NUL still ends. `names` must not be resized after pointers into it have
        // been handed out.
        names.assign(strtab.size, '\0');
        if (bfd_seek(abfd, strtab.offset, SEEK_SET) == 0
            && bfd_bread(&names[0], strtab.size, abfd) == strtab.size)
          for (size_t i = 0; i < shdrs.size(); ++i)
            if (name_offsets[i] < names.size())
              shdrs[i].name = names.c_str() + name_offsets[i];
      }
    }
    shdrs_by_offset.reserve(shdrs.size());
    for (size_t i = 0; i < shdrs.size(); ++i)
      shdrs_by_offset.emplace_back(shdrs[i].offset, i);
    // Pairs sort by offset and then by index, so headers with the same offset stay in file order.
    // find_elf_shdr needs that to start at the first of them.
    std::sort(shdrs_by_offset.begin(), shdrs_by_offset.end());
    return true;
  }

  // Both keys are needed: empty sections can share a file offset with their neighbour, and several
  // sections can share a name. The result points into `shdrs` and is valid until headers of
  // another input are read.
  const elf_shdr_info *find_elf_shdr(asection *sec)
  {
    if (!read_elf_shdrs(sec->owner))
      return nullptr;
    // The first header in order with the section's offset and name.
    const bfd_vma offset = sec->filepos;
    for (auto it = std::lower_bound(shdrs_by_offset.begin(),
                                    shdrs_by_offset.end(),
                                    std::make_pair(offset, (size_t)0));
         it != shdrs_by_offset.end() && it->first == offset; ++it)
      if (strcmp(shdrs[it->second].name, bfd_section_name(sec)) == 0)
        return &shdrs[it->second];
    return nullptr;
  }

  const unsigned SHT_SYMTAB_ = 2;
  const unsigned SHT_RELA_ = 4;
  const unsigned SHT_NOTE_ = 7;
  const unsigned SHT_REL_ = 9;

  bool is_elf_note(asection *sec)
  {
    const elf_shdr_info *h = find_elf_shdr(sec);
    return h != nullptr && h->type == SHT_NOTE_;
  }

  // The library's private ELF symbol record begins with the generic symbol
  // and the symbol-table entry; only the visibility byte is read.
  struct elf_symbol_prefix
  {
    // The cast in is_hidden_symbol reads memory that the library laid out, so the fields up to
    // `st_other` must keep this order and these types. It fits symbols of ELF inputs;
    // filter_symbols tests is_elf before it asks.
    asymbol symbol;
    bfd_vma st_value;
    bfd_vma st_size;
    unsigned long st_name;
    unsigned char st_info;
    unsigned char st_other;
  };

  // The low two bits of `st_other` hold the visibility. Internal symbols count as hidden, since
  // they too cannot be reached from outside their module; protected ones (3) do not.
  bool is_hidden_symbol(asymbol *sym)
  {
    const elf_symbol_prefix *e = (const elf_symbol_prefix *)sym;
    unsigned vis = e->st_other & 3;
    return vis == 2 /* hidden */ || vis == 1 /* internal */;
  }

  // In an ELF group section `link` is the index of the symbol table and `info` the number of the
  // signature symbol in it. NULL is returned when either does not lead to a symbol; the callers
  // then do without a signature. It needs `isympp` and `symcount` of the same input, so it must
  // not run before the symbols are read.
  asymbol *group_signature(asection *group)
  {
    const elf_shdr_info *ghdr = find_elf_shdr(group);
    if (ghdr == nullptr || ghdr->link >= shdrs.size())
      return NULL;
    const elf_shdr_info &symhdr = shdrs[ghdr->link];
    if (symhdr.type != SHT_SYMTAB_)
      return NULL;
    bfd_vma count = symhdr.entsize ? symhdr.size / symhdr.entsize : 0;
    // Symbol 0 of an ELF table is the null symbol, which the library leaves out of its array;
    // number 5 is therefore found at index 4. The second bound guards against a table of which the
    // library read fewer symbols than its header claims.
    if (ghdr->info != 0 && ghdr->info < count && (long)ghdr->info <= symcount)
      return isympp[ghdr->info - 1];
    return NULL;
  }

  // The signature of an output group comes from the group record of the
  // section data the library keeps per ELF section; the record's place is
  // found on a grouped input section, whose group name the library gives.
  long group_slot = -1;

  void set_group_id(bfd *ibfd, asection *group, asymbol *sym)
  {
    if (group_slot < 0)
    {
      // The record is recognised by comparing pointers, not text: the word sought is the one that
      // holds the very pointer bfd_group_name returns. Once found, its index is kept for later
      // groups and later inputs.
      for (asection *s = ibfd->sections; s != NULL && group_slot < 0;
           s = s->next)
      {
        if (s->flags & SEC_GROUP)
          continue;
        const char *name = bfd_group_name(ibfd, s);
        if (name == NULL || s->used_by_bfd == NULL)
          continue;
        void **words = (void **)s->used_by_bfd;
        for (int i = 8; i < 64; ++i)
          if (words[i] == (const void *)name)
          {
            group_slot = i;
            break;
          }
      }
    }
    // Without a known slot nothing is stored and the group goes on without its signature set here.
    // The symbol goes into the input section's record, which is why setup_section calls this
    // before it copies the private section data.
    if (group_slot >= 0 && group->used_by_bfd != NULL)
      ((void **)group->used_by_bfd)[group_slot] = sym;
  }

  // -------------------------------------------------------- sections

  bool is_dwo_section(asection *sec)
  {
    // The length is tested first, because the comparison starts four characters before the end of
    // the name and a shorter name would begin before its start.
    const char *name = bfd_section_name(sec);
    size_t len = name ? strlen(name) : 0;
    return len >= 4 && strcmp(name + len - 4, ".dwo") == 0;
  }

  // Judges a section by itself, without regard to groups. Sections named by -R and -j are decided
  // first, then debugging sections by the strip mode, and the rest stay unless only DWO sections
  // are wanted. compute_strip_section calls it for the members of a group.
  bool is_strip_section_1(asection *sec)
  {
    const char *name = bfd_section_name(sec);
    if (sections_removed || sections_copied)
    {
      // Both lookups are made so that a clash between different patterns is seen, such as -R ".t*"
      // with -j ".text". find_section_list notices a clash by itself only when both options give
      // the same pattern text.
      section_list *remove = find_section_list(name, false, SECTION_CONTEXT_REMOVE);
      section_list *copy = find_section_list(name, false, SECTION_CONTEXT_COPY);
      if (remove && copy)
        fatal(_("error: section %s matches both remove and copy options"), name);
      if (remove)
        return true;
      // Once a section has been named by -j, those that no -j pattern fits are removed, debugging
      // sections included.
      if (sections_copied && !copy)
        return true;
    }
    // Reached for sections that -R and -j have not removed. A section kept by -j can therefore
    // still go here because of a strip mode that removes debugging information.
    if (bfd_section_flags(sec) & SEC_DEBUGGING)
    {
      if (strip_symbols == STRIP_DEBUG || strip_symbols == STRIP_UNNEEDED
          || strip_symbols == STRIP_ALL || discard_locals == LOCALS_ALL
          || convert_debugging)
      {
        // The PE relocations sometimes carry the debug flag.
        if (strcmp(name, ".reloc") != 0)
          return true;
      }
      if (strip_symbols == STRIP_DWO)
        return is_dwo_section(sec);
      if (strip_symbols == STRIP_NONDEBUG)
        return false;
    }
    // Stands outside the test for debugging sections, so that code and data are removed as well
    // when just the DWO sections are to be copied.
    if (strip_symbols == STRIP_NONDWO)
      return !is_dwo_section(sec);
    return false;
  }

  // The grouped sections of an input by group name, in section order,
  // gathered once per input.
  const bfd *groups_owner;
  // Goes with `groups_owner` as the id does with the header cache above: a new handle at an old
  // address must not be given the former input's groups.
  unsigned groups_owner_id;
  // (group name, section), sorted by name and then section order.
  std::vector<std::pair<const char *, asection *>> group_members;

  // std::equal_range compares an element with the name and the name with an element, so the
  // comparison is needed in both orders. Both must agree with the strcmp order used for sorting,
  // or groups would be missed.
  struct by_group_name
  {
    bool operator()(const std::pair<const char *, asection *> &a,
                    const char *name) const
    {
      return strcmp(a.first, name) < 0;
    }
    bool operator()(const char *name,
                    const std::pair<const char *, asection *> &a) const
    {
      return strcmp(name, a.first) < 0;
    }
  };

  // The grouped sections of `owner` whose group is `name`, in order.
  std::pair<const std::pair<const char *, asection *> *,
            const std::pair<const char *, asection *> *>
  members_of_group(bfd *owner, const char *name)
  {
    // A list made once per input replaces a walk over the sections for each group, which would
    // grow with groups times sections in objects that have thousands of both.
    if (groups_owner != owner || groups_owner_id != owner->id)
    {
      groups_owner = owner;
      groups_owner_id = owner->id;
      group_members.clear();
      for (asection *s = owner->sections; s != NULL; s = s->next)
      {
        if (s->flags & SEC_GROUP)
          continue;
        if (const char *g = bfd_group_name(owner, s))
          group_members.emplace_back(g, s);
      }
      // The stable sort keeps sections with equal group names in the order of the file, as the
      // description of `group_members` promises.
      std::stable_sort(group_members.begin(), group_members.end(),
                       [](const std::pair<const char *, asection *> &a,
                          const std::pair<const char *, asection *> &b) {
                         return strcmp(a.first, b.first) < 0;
                       });
    }
    auto range = std::equal_range(group_members.begin(), group_members.end(),
                                  name, by_group_name());
    // Plain pointers serve as the range. For an unknown name both are equal and the caller's loop
    // does not run. The range is valid until members of another input are asked for.
    return {group_members.data() + (range.first - group_members.begin()),
            group_members.data() + (range.second - group_members.begin())};
  }

  // Adds the rules for groups to is_strip_section_1. A group goes when its signature is to be
  // stripped, when symbols are stripped altogether and the signature is not on the keep list, or
  // when no member of it would remain. It needs the input's symbols for the signature.
  bool compute_strip_section(asection *sec)
  {
    if (is_strip_section_1(sec))
      return true;
    if ((bfd_section_flags(sec) & SEC_GROUP) != 0)
    {
      asymbol *gsym = group_signature(sec);
      // Without a signature symbol the name of the section stands in for it, so that -N and -K can
      // still be matched against something.
      const char *gname = gsym ? gsym->name : bfd_section_name(sec);
      if ((htab_elements(strip_specific_htab) != 0
           && is_specified_symbol(gname, strip_specific_htab))
          || (strip_symbols == STRIP_ALL
              && !is_specified_symbol(gname, keep_specific_htab)))
        return true;
      // Dropped when all its members are; the member ring is the
      // library's, so the members are found by their group name.
      const char *group_name = gsym ? gsym->name : NULL;
      bool any = false, all = true;
      // Members are judged by is_strip_section_1 because they are not group sections themselves.
      // One that stays is enough to keep the group. A group without a signature finds no members,
      // leaves `any` false and is dropped.
      if (group_name)
        for (auto members = members_of_group(sec->owner, group_name);
             members.first != members.second; ++members.first)
        {
          asection *s = members.first->second;
          if (s == sec)
            continue;
          any = true;
          if (!is_strip_section_1(s))
          {
            all = false;
            break;
          }
        }
      if (!any || all)
        return true;
    }
    return false;
  }

  // The answers for the sections of the input being copied: they depend
  // only on the options, the section and the input's symbols, and are
  // asked for several times per section and per symbol.
  // By section index, for the sections of strip_answers_owner (id):
  // -1 not yet known.
  std::vector<signed char> strip_answers;
  const bfd *strip_answers_owner;
  unsigned strip_answers_owner_id;

  // Has to be called for each input after its symbols are read. Answers worked out before that
  // would judge groups without their signatures and would then stay in use for the whole copy.
  void forget_strip_answers(bfd *ibfd)
  {
    strip_answers.assign(bfd_count_sections(ibfd), -1);
    strip_answers_owner = ibfd;
    strip_answers_owner_id = ibfd->id;
  }

  // Falls back to working the answer out when the table does not belong to the section's file.
  // That covers the library's shared sections for absolute, common and undefined symbols, which
  // have no owner and which filter_symbols asks about as well.
  bool is_strip_section(asection *sec)
  {
    if (sec->owner != strip_answers_owner || sec->owner == NULL
        || sec->owner->id != strip_answers_owner_id
        || sec->index >= strip_answers.size())
      return compute_strip_section(sec);
    // A reference into the table, so the assignment below stores the answer. The table holds one
    // signed byte per section: -1 for unknown, then 0 or 1.
    signed char &known = strip_answers[sec->index];
    if (known < 0)
      known = compute_strip_section(sec);
    return known;
  }

  // Tells whether relocations and contents of a section are passed over. That is so after an
  // earlier failure, when just symbols are extracted, and for removed, group and empty sections.
  // It must run after setup_section, which fills in `output_section`.
  bool skip_section(asection *isection)
  {
    if (status != 0 || extract_symbol)
      return true;
    if (is_strip_section(isection))
      return true;
    if ((bfd_section_flags(isection) & SEC_GROUP) != 0)
      return true;
    asection *osection = isection->output_section;
    return bfd_section_size(isection) == 0 || osection == NULL;
  }

  // Output section name of each input section, for the relocation fixup.
  std::vector<std::pair<std::string, std::string>> section_names;

  // Callback that makes the output section for one input section and gives it flags, size,
  // addresses and private data. It runs for all sections before symbols, relocations or contents
  // are handled, because those find their place through `output_section`. A failure is reported
  // and recorded in `status`, not returned.
  void setup_section(bfd *ibfd, asection *isection, void *obfdarg)
  {
    bfd *obfd = (bfd *)obfdarg;
    const char *err = NULL;

    if (is_strip_section(isection))
      return;

    flagword flags = bfd_section_flags(isection);
    // `flags` goes in with the input's flags and may come back with those of the rename option.
    // The renamed section is still looked up by its old name further down, so the other options
    // refer to names in the input.
    const char *name = find_section_rename(bfd_section_name(isection), &flags);

    // The prefix for allocated sections wins over the general one, and the two are not joined. A
    // section that is not allocated gets the general prefix if there is one. The prefix goes in
    // front of the new name when the section is also renamed.
    const char *prefix = NULL;
    if (prefix_alloc_sections_string
        && (bfd_section_flags(isection) & SEC_ALLOC) != 0)
      prefix = prefix_alloc_sections_string;
    else if (prefix_sections_string)
      prefix = prefix_sections_string;
    if (prefix)
      name = concat(prefix, name, (char *)NULL);

    section_list *p = find_section_list(bfd_section_name(isection), false,
                                        SECTION_CONTEXT_SET_FLAGS);
    // Flags given by the user replace those of the input except for two: whether the section has
    // contents and whether it has relocations are facts of the input, and copy_section and the
    // relocation copy depend on them.
    if (p != NULL)
      flags = p->flags | (flags & (SEC_HAS_CONTENTS | SEC_RELOC));
    else if (strip_symbols == STRIP_NONDEBUG
             && (flags & (SEC_ALLOC | SEC_GROUP)) != 0
             && !(is_elf(ibfd) && is_elf_note(isection)))
      // The output section differs from the input in its flags, so the
      // library gives it the no-bits type of its own.
      flags &= ~(SEC_HAS_CONTENTS | SEC_LOAD | SEC_GROUP);

    // Makes a new section even when the output already has one of that name, which object files
    // with several sections called ".text" or ".group" need.
    asection *osection = bfd_make_section_anyway_with_flags(obfd, name, flags);
    if (osection == NULL)
    {
      err = _("failed to create output section");
      goto loser;
    }

    {
      bfd_size_type size = bfd_section_size(isection);
      // With interleaving the number of blocks is rounded up: a size of 10 with interleave 4 and
      // width 2 gives (10 + 3) / 4 = 3 blocks and a size of 6. When just symbols are extracted,
      // the section exists with size 0.
      if (copy_byte >= 0)
        size = (size + interleave - 1) / interleave * copy_width;
      else if (extract_symbol)
        size = 0;
      if (!bfd_set_section_size(osection, size))
      {
        err = _("failed to set size");
        goto loser;
      }
    }

    {
      bfd_vma vma = bfd_section_vma(isection);
      p = find_section_list(bfd_section_name(isection), false,
                            SECTION_CONTEXT_ALTER_VMA | SECTION_CONTEXT_SET_VMA);
      // An entry of the section's own wins over the general change. With a SET bit the stored
      // value is the address; otherwise it is added to the input's address. The LMA below is
      // worked out separately from its own entry, so the two may move differently.
      if (p != NULL)
        vma = (p->context & SECTION_CONTEXT_SET_VMA) ? p->vma_val
                                                     : vma + p->vma_val;
      else
        vma += change_section_address;
      bfd_set_section_vma(osection, vma);

      bfd_vma lma = isection->lma;
      p = find_section_list(bfd_section_name(isection), false,
                            SECTION_CONTEXT_ALTER_LMA | SECTION_CONTEXT_SET_LMA);
      if (p != NULL)
        lma = (p->context & SECTION_CONTEXT_ALTER_LMA) ? lma + p->lma_val
                                                       : p->lma_val;
      else
        lma += change_section_address;
      osection->lma = lma;
    }

    bfd_set_section_alignment(osection, bfd_section_alignment(isection));
    osection->entsize = isection->entsize;
    // This link is what marks a section as copied: mark_symbols_used_in_relocations and
    // skip_section both pass over sections where it is still NULL.
    isection->output_section = osection;
    isection->output_offset = 0;
    // Holds the output name first and the input name second, the order in which
    // recast_fixup_relocations expects them.
    section_names.emplace_back(name, bfd_section_name(isection));

    if (extract_symbol)
      return;

    if ((isection->flags & SEC_GROUP) != 0)
    {
      asymbol *gsym = group_signature(isection);
      if (gsym != NULL)
      {
        // The mark makes filter_symbols keep the signature symbol even when no relocation names
        // it, since a group without its signature could not be written.
        gsym->flags |= BSF_KEEP;
        if (is_elf(ibfd))
          set_group_id(ibfd, isection, gsym);
      }
    }

    if (!bfd_copy_private_section_data(ibfd, isection, obfd, osection))
    {
      err = _("failed to copy private data");
      goto loser;
    }
    return;

  loser:
    // A status of 1 makes skip_section pass over the remaining work on sections, so the copy runs
    // on to its end without writing more contents.
    status = 1;
    bfd_nonfatal_message(NULL, obfd, osection, "%s", err);
  }

  // Callback that sets BSF_KEEP on the symbols that relocations of copied sections refer to. It
  // has to run over all sections before filter_symbols reads the marks. Relocations of removed
  // sections do not count, so symbols needed by those alone can go.
  void mark_symbols_used_in_relocations(bfd *ibfd, asection *isection,
                                        void *symbolsarg)
  {
    asymbol **symbols = (asymbol **)symbolsarg;
    if (isection->output_section == NULL)
      return;
    long relsize = bfd_get_reloc_upper_bound(ibfd, isection);
    if (relsize < 0)
    {
      // This error means that the section or format has no relocations to offer, which is no
      // failure. Other errors end the run.
      if (bfd_get_error() == bfd_error_invalid_operation)
        return;
      bfd_fatal(bfd_get_filename(ibfd));
    }
    if (relsize == 0)
      return;
    arelent **relpp = (arelent **)xmalloc(relsize);
    long relcount = bfd_canonicalize_reloc(ibfd, isection, relpp, symbols);
    if (relcount < 0)
      bfd_fatal(bfd_get_filename(ibfd));
    for (long i = 0; i < relcount; i++)
    {
      asymbol **sp = relpp[i]->sym_ptr_ptr;
      if (sp == NULL || *sp == NULL)
        continue;
      // Every symbol a relocation names is needed, undefined ones
      // included; only the special sections' own symbols are left alone.
      asymbol *sym = *sp;
      // The special sections' symbols are shared by all files the library handles, so a mark set
      // on them would stay and affect later inputs.
      if (sym != bfd_com_section_ptr->symbol
          && sym != bfd_abs_section_ptr->symbol
          && sym != bfd_und_section_ptr->symbol)
        sym->flags |= BSF_KEEP;
    }
    free(relpp);
  }

  bool used_in_reloc_flag(asymbol *sym)
  {
    return (sym->flags & BSF_KEEP) != 0;
  }

  // A symbol named for removal was kept because a relocation needs it.
  bool kept_needed_symbol;

  // Applies the symbol options in a fixed order: new names first, then the choice of what stays,
  // then changes of binding for what stays. It writes the kept symbols to `osyms` in their old
  // order with a NULL behind them, so `osyms` needs room for `count` + 1 entries, and returns
  // their number. The symbols themselves are shared with the input and changed in place.
  unsigned filter_symbols(bfd *abfd, bfd *obfd, asymbol **osyms,
                          asymbol **isyms, long count)
  {
    unsigned dst = 0;
    // In a file that is neither an executable nor a shared library, global symbols are still
    // needed for linking. They are therefore kept below even with --strip-unneeded.
    bool relocatable = (abfd->flags & (EXEC_P | DYNAMIC)) == 0;

    for (long src = 0; src < count; src++)
    {
      asymbol *sym = isyms[src];
      // A copy taken before any change. The tests for binding further down use it, so a symbol
      // that -L has just made local is not picked up by --globalize-symbol, and one that has just
      // been weakened can still be made local.
      flagword flags = sym->flags;
      char *name = (char *)bfd_asymbol_name(sym);
      bool keep;
      bool used_in_reloc = false;
      bool undefined;
      bool rem_leading_char, add_leading_char;

      undefined = bfd_is_und_section(bfd_asymbol_section(sym));

      // Renaming comes first, so the options below that name symbols see the new name: after
      // --redefine-sym a=b, the symbol is found by -K b and not by -K a. The search stops at the
      // first fit, so a=b and b=c do not turn a into c.
      for (redefine_node *n = redefine_sym_list; n != NULL; n = n->next)
        if (strcmp(n->source, name) == 0)
        {
          name = n->target;
          bfd_set_asymbol_name(sym, name);
          break;
        }

      char in_lead = bfd_get_symbol_leading_char(abfd);
      char out_lead = bfd_get_symbol_leading_char(obfd);
      // Two options can remove the leading character of the input format. --change-leading-char
      // does it for all symbols that have one, --remove-leading-char just for global, weak,
      // undefined and common ones.
      rem_leading_char
        = in_lead != '\0' && name[0] == in_lead
          && (change_leading_char
              || (remove_leading_char
                  && ((flags & (BSF_GLOBAL | BSF_WEAK)) != 0 || undefined
                      || bfd_is_com_section(bfd_asymbol_section(sym)))));
      add_leading_char = change_leading_char && out_lead != '\0'
                         && (in_lead == '\0' || name[0] == in_lead);
      // One character is exchanged for another, so the length stays the same. The name is copied
      // first because the old text belongs to the library or to a redefinition.
      if (rem_leading_char && add_leading_char && !prefix_symbols_string)
      {
        name = xstrdup(name);
        name[0] = out_lead;
        bfd_set_asymbol_name(sym, name);
      }
      else
      {
        // The character is skipped before the new front is put on. With '_' in both formats,
        // --change-leading-char and the prefix "p_", "_main" becomes "main" and then "_p_main":
        // the prefix goes behind the leading character.
        if (rem_leading_char)
          ++name;
        if (add_leading_char || prefix_symbols_string)
        {
          // As a string of no or one character it can be passed to concat, which joins its
          // arguments up to the NULL. An empty string adds nothing there.
          char lead[2] = {add_leading_char ? out_lead : '\0', '\0'};
          name = concat(lead, prefix_symbols_string ? prefix_symbols_string : "",
                        name, (char *)NULL);
        }
        if (rem_leading_char || add_leading_char || prefix_symbols_string)
          bfd_set_asymbol_name(sym, name);
      }

      // The first test that applies decides. Stripping everything comes first and ignores the
      // relocation marks; a symbol can then still be brought back by the keep list below.
      if (strip_symbols == STRIP_ALL)
        keep = false;
      else if ((flags & BSF_KEEP) != 0
               || ((flags & BSF_SECTION_SYM) != 0
                   && (bfd_asymbol_section(sym)->symbol->flags & BSF_KEEP) != 0))
      {
        // Reached for symbols that a relocation or a group names, and for section symbols whose
        // section's own symbol carries the mark, since the library may hold more than one symbol
        // for the same section.
        keep = true;
        used_in_reloc = true;
      }
      else if (relocatable
               && ((flags & (BSF_GLOBAL | BSF_WEAK)) != 0
                   || bfd_is_com_section(bfd_asymbol_section(sym))))
        keep = true;
      else if (bfd_decode_symclass(sym) == 'I')
        keep = true;
      else if ((flags & (BSF_GLOBAL | BSF_WEAK)) != 0 || undefined
               || bfd_is_com_section(bfd_asymbol_section(sym)))
        keep = strip_symbols != STRIP_UNNEEDED;
      else if ((flags & BSF_DEBUGGING) != 0)
        keep = strip_symbols != STRIP_DEBUG && strip_symbols != STRIP_UNNEEDED
               && !convert_debugging;
      else if (is_coff(abfd)
               && (bfd_asymbol_section(sym)->flags & SEC_LINK_ONCE) != 0)
        // COFF COMDAT sections are the link-once ones here.
        keep = true;
      else
        keep = strip_symbols != STRIP_UNNEEDED
               && (discard_locals != LOCALS_ALL
                   && (discard_locals != LOCALS_START_L
                       || !bfd_is_local_label(abfd, sym)));

      if (keep && is_specified_symbol(name, strip_specific_htab))
      {
        // A relocation wins over -N, because removing the symbol would leave the relocation
        // without a target. The user is told by the warning.
        if (used_in_reloc)
        {
          non_fatal(_("not stripping symbol `%s' because it is named in a relocation"),
                    name);
          // The copy goes on; the exit status tells of it at the end.
          kept_needed_symbol = true;
        }
        else
          keep = false;
      }

      // Differs from -N in what happens to a symbol that is still needed: it is left in place
      // without a message.
      if (keep && (flags & BSF_KEEP) == 0
          && is_specified_symbol(name, strip_unneeded_htab))
        keep = false;

      // The keep options come after the removals, so a name given to both -N and -K stays.
      // --keep-file-symbols brings back the symbols that name source files in the same way.
      if (!keep
          && ((keep_file_symbols && (flags & BSF_FILE))
              || is_specified_symbol(name, keep_specific_htab)))
        keep = true;

      // Comes last among the choices, so that not even -K can keep a symbol whose section is
      // removed; it would refer to a section that the output does not have.
      if (keep && is_strip_section(bfd_asymbol_section(sym)))
        keep = false;

      if (keep)
      {
        // Weakening applies to symbols that are global on input. Undefined ones are included,
        // unlike in the two tests that follow.
        if ((flags & BSF_GLOBAL) != 0
            && (weaken || is_specified_symbol(name, weaken_specific_htab)))
        {
          sym->flags &= ~BSF_GLOBAL;
          sym->flags |= BSF_WEAK;
        }
        // Undefined symbols are left out, because a local symbol has to be defined in its own
        // file. With -G the test is turned round: what is not on that list becomes local.
        if (!undefined && (flags & (BSF_GLOBAL | BSF_WEAK))
            && (is_specified_symbol(name, localize_specific_htab)
                || (htab_elements(keepglobal_specific_htab) != 0
                    && !is_specified_symbol(name, keepglobal_specific_htab))
                || (localize_hidden && is_elf(abfd)
                    && is_hidden_symbol(sym))))
        {
          sym->flags &= ~(BSF_GLOBAL | BSF_WEAK);
          sym->flags |= BSF_LOCAL;
        }
        // The test uses the flags from the input, so this affects symbols that were local from the
        // start.
        if (!undefined && (flags & BSF_LOCAL)
            && is_specified_symbol(name, globalize_specific_htab))
        {
          sym->flags &= ~BSF_LOCAL;
          sym->flags |= BSF_GLOBAL;
        }
        osyms[dst++] = sym;
      }
    }
    osyms[dst] = NULL;
    return dst;
  }

  // Callback that hands the relocations of one section to the output, and drops the SEC_RELOC flag
  // where none are left. It must run after the symbol table is set and before contents are
  // written, as the first write fixes the layout of the file.
  void copy_relocations_in_section(bfd *ibfd, asection *isection,
                                   void *obfdarg)
  {
    bfd *obfd = (bfd *)obfdarg;
    if (skip_section(isection))
      return;
    asection *osection = isection->output_section;
    long relsize;
    // Core files and the DWO-only copy carry no relocations, so the input is not asked for any.
    if (bfd_get_format(obfd) == bfd_core || strip_symbols == STRIP_NONDWO)
      relsize = 0;
    else
    {
      relsize = bfd_get_reloc_upper_bound(ibfd, isection);
      if (relsize < 0)
      {
        if (bfd_get_error() == bfd_error_invalid_operation)
          relsize = 0;
        else
        {
          status = 1;
          bfd_nonfatal_message(NULL, ibfd, isection, NULL);
          return;
        }
      }
    }

    if (relsize == 0)
    {
      bfd_set_reloc(obfd, osection, NULL, 0);
      // The flag came from the input with the other section flags. Left set, it would announce
      // relocations that the section does not have.
      osection->flags &= ~SEC_RELOC;
      return;
    }

    arelent **relpp = (arelent **)xmalloc(relsize);
    // The relocations refer to symbols through entries of `isympp`, the unfiltered table. That
    // array therefore has to stay until the output is closed; copy_object frees it when the next
    // copy begins.
    long relcount = bfd_canonicalize_reloc(ibfd, isection, relpp, isympp);
    if (relcount < 0)
    {
      status = 1;
      bfd_nonfatal_message(NULL, ibfd, isection, _("relocation count is negative"));
      free(relpp);
      return;
    }
    if (strip_symbols == STRIP_ALL)
    {
      // When all symbols are stripped, just relocations whose symbol is on the keep list survive,
      // as the others would have nothing to refer to. The new array has room for all of them,
      // because the number left is not known beforehand.
      arelent **kept = (arelent **)xmalloc(relsize);
      long n = 0;
      for (long i = 0; i < relcount; i++)
      {
        asymbol **sp = relpp[i]->sym_ptr_ptr;
        if (sp && *sp
            && is_specified_symbol(bfd_asymbol_name(*sp), keep_specific_htab))
          kept[n++] = relpp[i];
      }
      free(relpp);
      relpp = kept;
      relcount = n;
    }
    if (relcount == 0)
    {
      bfd_set_reloc(obfd, osection, NULL, 0);
      osection->flags &= ~SEC_RELOC;
      free(relpp);
      return;
    }
    // The library keeps the array until the output is written.
    bfd_set_reloc(obfd, osection, relpp, relcount);
  }

  // Writes a section's contents; a format that refuses them without
  // naming a cause cannot represent the section.
  bool set_output_contents(bfd *obfd, asection *osection, const void *data,
                           bfd_size_type size)
  {
    // The error is cleared first, so that after a failure "no error" can be read as a refusal
    // without a cause rather than as something left over from an earlier call.
    bfd_set_error(bfd_error_no_error);
    if (bfd_set_section_contents(obfd, osection, data, 0, size))
      return true;
    if (bfd_get_error() == bfd_error_no_error)
      bfd_set_error(bfd_error_nonrepresentable_section);
    return false;
  }

  // Callback that writes the bytes of one section, reversed or interleaved when asked. It needs
  // the size that setup_section gave the output section, and it ends without writing when
  // skip_section says so.
  void copy_section(bfd *ibfd, asection *isection, void *obfdarg)
  {
    bfd *obfd = (bfd *)obfdarg;
    if (skip_section(isection))
      return;
    asection *osection = isection->output_section;
    bfd_size_type size = bfd_section_size(isection);

    // Both sides must have contents. --only-keep-debug takes the flag from output sections, and
    // --set-section-flags may add it to a section that has no bytes in the input; the second case
    // is handled in the other branch.
    if ((bfd_section_flags(isection) & SEC_HAS_CONTENTS)
        && (bfd_section_flags(osection) & SEC_HAS_CONTENTS))
    {
      bfd_byte *memhunk = NULL;
      // The buffer pointer is NULL on entry, which makes the library allocate one of the right
      // size. It is ours to free, also after a failure.
      if (!bfd_get_full_section_contents(ibfd, isection, &memhunk))
      {
        status = 1;
        bfd_nonfatal_message(NULL, ibfd, isection, NULL);
        free(memhunk);
        return;
      }
      if (reverse_bytes)
      {
        // A rest of fewer bytes than one unit could not be reversed, so the run ends here; the
        // check runs before a single byte has been moved.
        if (size % reverse_bytes != 0)
          fatal(_("cannot reverse bytes: length of section %s must be evenly divisible by %d"),
                bfd_section_name(isection), reverse_bytes);
        // Swaps the outer bytes of each unit and works inwards, so half a unit of steps is enough.
        // With 4 the bytes 01 02 03 04 become 04 03 02 01. Reversal comes before interleaving,
        // which then selects from the reversed bytes.
        for (bfd_size_type i = 0; i < size; i += reverse_bytes)
          for (int j = 0; j < reverse_bytes / 2; j++)
          {
            bfd_byte b = memhunk[i + j];
            memhunk[i + j] = memhunk[i + reverse_bytes - 1 - j];
            memhunk[i + reverse_bytes - 1 - j] = b;
          }
      }
      if (copy_byte >= 0)
      {
        // The selected bytes are moved to the front of the same buffer. This works in one pass
        // because `to` cannot get ahead of the byte being read, as no more bytes are kept than are
        // passed over.
        bfd_byte *from = memhunk + copy_byte;
        bfd_byte *to = memhunk;
        bfd_byte *end = memhunk + size;
        for (; from < end; from += interleave)
          for (int i = 0; i < copy_width && from + i < end; i++)
            *to++ = from[i];
        // Counts the blocks that have a byte at `copy_byte`. For a size of 10 and interleave 4,
        // byte 1 gives (10 + 3 - 1) / 4 = 3 blocks (bytes 1, 5, 9), and byte 2 gives 2 (bytes 2,
        // 6).
        size = (size + interleave - 1 - copy_byte) / interleave * copy_width;
        // The kept bytes are packed together, so the load address shrinks by the same factor: with
        // interleave 4 a section at 0x1000 goes to 0x400. The VMA stays as it was.
        osection->lma /= interleave;
      }
      if (!set_output_contents(obfd, osection, memhunk, size))
      {
        status = 1;
        bfd_nonfatal_message(NULL, obfd, osection, NULL);
        free(memhunk);
        return;
      }
      free(memhunk);
    }
    else
    {
      section_list *p = find_section_list(bfd_section_name(isection), false,
                                          SECTION_CONTEXT_SET_FLAGS);
      // The user gave the "contents" flag to a section that has no bytes to copy, so it is filled
      // with zeros. Without this the output would claim contents that were not written.
      if (p != NULL && (p->flags & SEC_HAS_CONTENTS) != 0)
      {
        void *memhunk = xcalloc(1, size);
        if (!set_output_contents(obfd, osection, memhunk, size))
        {
          status = 1;
          bfd_nonfatal_message(NULL, obfd, osection, NULL);
        }
        free(memhunk);
      }
    }
  }

  // Order for qsort: sections that are not loaded from the file come first, then the loaded ones
  // by load address. The gap code relies on this: loaded sections become neighbours, and the last
  // entry is the one that --pad-to extends.
  int compare_section_lma(const void *arg1, const void *arg2)
  {
    const asection *sec1 = *(const asection *const *)arg1;
    const asection *sec2 = *(const asection *const *)arg2;
    const flagword want = SEC_HAS_CONTENTS | SEC_LOAD;
    if ((sec1->flags & want) != want)
      return (sec2->flags & want) != want ? 0 : -1;
    if ((sec2->flags & want) != want)
      return 1;
    if (sec1->lma < sec2->lma)
      return -1;
    if (sec1->lma > sec2->lma)
      return 1;
    // At the same address the smaller section comes first. An empty section then stands before the
    // one that fills the space, and the gap after the larger one is measured to the section that
    // really follows.
    if (sec1->size < sec2->size)
      return -1;
    if (sec1->size > sec2->size)
      return 1;
    return 0;
  }

  // PE settings asked for by the command line, written into the closed
  // output (the library keeps its optional header private).
  bool pe_settings_pending;
  // An e_machine value to store into the written ELF header, or 0.
  unsigned long pending_e_machine;
  // Whether the output being written gets long section names: -1 not a
  // COFF output, else 0 or 1. The library keeps its own switch private, so
  // the names are set in the written file (`finish_output`).
  int long_names_wanted = -1;

  /// Converted debugging information: the ".stab" and ".stabstr"
  /// sections of the output and their contents.
  struct stabs_output
  {
    // Both stay NULL unless debugging information is converted, which is how write_stabs_contents
    // knows that there is nothing to write.
    asection *stab = NULL, *stabstr = NULL;
    bfd_byte *syms = NULL, *strings = NULL;
    bfd_size_type symsize = 0, stringsize = 0;
    // Frees the two buffers on every way out of copy_object. They have to live until
    // write_stabs_contents has handed them to the library.
    ~stabs_output()
    {
      free(syms);
      free(strings);
    }
  };

  /// The name of the output being written, as the user gave it.
  const char *output_shown;

  /// The output just written is an executable or a shared library.
  bool output_executable;

  /// Writes the model `dhandle` for `obfd` and makes the sections that
  /// will hold it. Their contents are written with the other contents
  /// (`write_stabs_contents`), once the relocations and symbols are set.
  bool make_stabs_sections(bfd *obfd, void *dhandle, stabs_output *out)
  {
    if (bfd_get_flavour(obfd) != bfd_target_coff_flavour
        && bfd_get_flavour(obfd) != bfd_target_elf_flavour)
    {
      non_fatal(_("don't know how to write debugging information for %s"),
                bfd_get_target(obfd));
      return false;
    }
    // The unit is named after the output, not the new file it is
    // written to first.
    if (!write_stabs_in_sections_debugging_info(obfd, dhandle, &out->syms,
                                                &out->symsize, &out->strings,
                                                &out->stringsize,
                                                output_shown))
      return false;

    // The two sections get the same flags. SEC_DEBUGGING marks them for later runs of strip, which
    // recognises debugging sections by that flag.
    const flagword flags = SEC_HAS_CONTENTS | SEC_READONLY | SEC_DEBUGGING;
    out->stab = bfd_make_section_with_flags(obfd, ".stab", flags);
    out->stabstr = bfd_make_section_with_flags(obfd, ".stabstr", flags);
    // Sizes must be set before contents are written anywhere in the file. Alignments are given as
    // powers of two: 2 stands for 4 bytes, and 0 stands for none.
    if (out->stab == NULL || out->stabstr == NULL
        || !bfd_set_section_size(out->stab, out->symsize)
        || !bfd_set_section_size(out->stabstr, out->stringsize)
        || !bfd_set_section_alignment(out->stab, 2)
        || !bfd_set_section_alignment(out->stabstr, 0))
    {
      bfd_nonfatal_message(NULL, obfd, NULL,
                           _("can't create debugging section"));
      return false;
    }
    return true;
  }

  bool write_stabs_contents(bfd *obfd, const stabs_output &out)
  {
    if (out.stab == NULL)
      return true;
    if (!bfd_set_section_contents(obfd, out.stab, out.syms, 0, out.symsize)
        || !bfd_set_section_contents(obfd, out.stabstr, out.strings, 0,
                                     out.stringsize))
    {
      bfd_nonfatal_message(NULL, obfd, NULL,
                           _("can't set debugging section contents"));
      return false;
    }
    return true;
  }

  // An ELF section whose bytes the headers place past the end of the file
  // is reported before anything trusts its size.
  bool section_past_end(bfd *ibfd, asection *isection)
  {
    // The test is made for ELF inputs alone, and the call on the right is not made for other
    // formats.
    if (bfd_get_flavour(ibfd) != bfd_target_elf_flavour
        || !section_contents_past_end(ibfd, isection))
      return false;
    bfd_set_error(bfd_error_file_truncated);
    bfd_nonfatal_message(NULL, ibfd, isection, NULL);
    return true;
  }

  // The largest alignment a section of the copy may ask for: 256 MiB, as
  // the linker allows an input section. A larger one would pad the output
  // with gigabytes of file.
  const unsigned max_section_alignment_power = 28;

  // A section aligned past that limit is reported before the copy lays
  // its output out.
  bool alignment_too_large(bfd *ibfd, asection *isection)
  {
    const unsigned power = bfd_section_alignment(isection);
    if (power <= max_section_alignment_power)
      return false;
    // 2 to the power 28 is 0x10000000, the limit as it appears in the messages.
    const unsigned long long most = 1ULL << max_section_alignment_power;
    bfd_set_error(bfd_error_bad_value);
    // Shifting a 64-bit value by 64 or more is undefined in C++, and a damaged header can hold
    // such a power. The exponent is printed instead of the alignment then.
    if (power < 64)
      bfd_nonfatal_message(NULL, ibfd, isection,
                           _("alignment %#llx is too large (at most %#llx)"),
                           1ULL << power, most);
    else
      bfd_nonfatal_message(NULL, ibfd, isection,
                           _("alignment 2**%u is too large (at most %#llx)"),
                           power, most);
    return true;
  }

  // A relocation section that the library hands over as plain contents
  // (it links to no symbol table, or applies to no section that can have
  // relocations) would keep symbol numbers that the copy renumbers or
  // drops: such an input is refused. Allocated ones (dynamic relocations)
  // are copied as they stand, with their own symbol table.
  bool stray_relocation_section(bfd *ibfd, asection *isection)
  {
    if (!is_elf(ibfd) || (isection->flags & SEC_ALLOC) != 0)
      return false;
    const elf_shdr_info *h = find_elf_shdr(isection);
    if (h == nullptr || (h->type != SHT_REL_ && h->type != SHT_RELA_))
      return false;
    bfd_set_error(bfd_error_bad_value);
    // The tests go from the outside in, and each index is checked before it is used on `shdrs`.
    // The first that applies names the reason; when none does, the target exists but is of a kind
    // the library did not accept.
    if (h->link >= shdrs.size() || shdrs[h->link].type != SHT_SYMTAB_)
      bfd_nonfatal_message(NULL, ibfd, isection,
                           _("relocations link to no symbol table"));
    else if (h->info == 0 || h->info >= shdrs.size())
      bfd_nonfatal_message(NULL, ibfd, isection,
                           _("relocations apply to no section"));
    else if (shdrs[h->info].type == SHT_REL_
             || shdrs[h->info].type == SHT_RELA_)
      bfd_nonfatal_message(NULL, ibfd, isection,
                           _("relocations apply to relocation section `%s'"),
                           shdrs[h->info].name);
    else
      bfd_nonfatal_message(NULL, ibfd, isection,
                           _("relocations cannot apply to section `%s'"),
                           shdrs[h->info].name);
    return true;
  }

  // Copies one object in an order the library requires: format, flags and architecture, then
  // symbols, sections, relocations, contents and last the private data of the file. It returns
  // false when the output must be given up; smaller failures are recorded in `status` and the
  // function may still return true, so callers check both. It does not close either handle.
  bool copy_object(bfd *ibfd, bfd *obfd, const bfd_arch_info_type *input_arch)
  {
    // Section contents are copied without knowing the width of the values in them, so they cannot
    // be turned into another byte order. Formats with no byte order of their own, such as raw
    // binary, fit with either.
    if (ibfd->xvec->byteorder != obfd->xvec->byteorder
        && ibfd->xvec->byteorder != BFD_ENDIAN_UNKNOWN
        && obfd->xvec->byteorder != BFD_ENDIAN_UNKNOWN)
      fatal(_("Unable to change endianness of input file(s)"));

    if (!bfd_set_format(obfd, bfd_get_format(ibfd)))
    {
      bfd_nonfatal_message(NULL, obfd, NULL, NULL);
      return false;
    }

    if (verbose)
      printf(_("copy from `%s' [%s] to `%s' [%s]\n"),
             bfd_get_archive_filename(ibfd), bfd_get_target(ibfd),
             bfd_get_filename(obfd), bfd_get_target(obfd));

    // An increment given with --change-start is added even to an address from --set-start,
    // whatever the order of the options. When just symbols are extracted, counting starts from 0.
    bfd_vma start = extract_symbol ? 0
                    : set_start_set ? set_start
                                    : bfd_get_start_address(ibfd);
    start += change_start;

    if (bfd_get_format(obfd) != bfd_core)
    {
      flagword flags = bfd_get_file_flags(ibfd);
      flags |= bfd_flags_to_set;
      flags &= ~bfd_flags_to_clear;
      // The mask comes after the user's changes, so flags that the output format does not know are
      // dropped, whether they came from the input or from an option.
      flags &= bfd_applicable_file_flags(obfd);
      if (strip_symbols == STRIP_ALL)
        flags &= ~HAS_RELOC;
      if (!bfd_set_start_address(obfd, start) || !bfd_set_file_flags(obfd, flags))
      {
        bfd_nonfatal_message(NULL, ibfd, NULL, NULL);
        return false;
      }
    }

    enum bfd_architecture iarch = bfd_get_arch(ibfd);
    unsigned long imach = bfd_get_mach(ibfd);
    // -B fills in an architecture for inputs that have none, such as raw binary files. For an
    // input that has its own, the option is ignored with a message.
    if (input_arch)
    {
      if (bfd_get_arch_info(ibfd) == NULL
          || bfd_get_arch_info(ibfd)->arch == bfd_arch_unknown)
      {
        iarch = input_arch->arch;
        imach = input_arch->mach;
      }
      else
        non_fatal(_("Input file `%s' ignores binary architecture parameter."),
                  bfd_get_archive_filename(ibfd));
    }
    // An ELF input of a machine the library does not know goes through
    // its generic ELF target; the machine fields are restored after the
    // write.
    // Raw formats (binary, S-records, hex) record no architecture at all.
    enum bfd_flavour of = bfd_get_flavour(obfd);
    bool generic_elf
      = iarch == bfd_arch_unknown && is_elf(ibfd)
        && (is_elf(obfd) || of == bfd_target_unknown_flavour
            || of == bfd_target_srec_flavour || of == bfd_target_ihex_flavour
            || of == bfd_target_tekhex_flavour);
    // A refusal by the output format is no failure by itself. It ends the copy when the input's
    // format was guessed or the two architectures differ, and not for the generic ELF case above.
    if (!bfd_set_arch_mach(obfd, iarch, imach) && !generic_elf
        && (ibfd->target_defaulted || bfd_get_arch(ibfd) != bfd_get_arch(obfd)))
    {
      if (bfd_get_arch(ibfd) == bfd_arch_unknown)
        non_fatal(_("Unable to recognise the format of the input file `%s'"),
                  bfd_get_archive_filename(ibfd));
      else
        non_fatal(_("Output file cannot represent architecture `%s'"),
                  bfd_printable_arch_mach(bfd_get_arch(ibfd), bfd_get_mach(ibfd)));
      return false;
    }

    if (!bfd_set_format(obfd, bfd_get_format(ibfd)))
    {
      bfd_nonfatal_message(NULL, ibfd, NULL, NULL);
      return false;
    }

    if (is_coff(obfd) && strncmp(bfd_get_target(obfd), "pei-", 4) == 0)
    {
      // The input's own header is carried over by the library's private
      // data copy; the settings follow once the output is written.
      if (pe_file_alignment == pe_unset)
        pe_file_alignment = 512;
      // The defaults here serve the comparison below. finish_output writes an alignment into the
      // header only if the user gave it or an EFI choice set it, so the image otherwise keeps its
      // own.
      if (pe_section_alignment == pe_unset)
        pe_section_alignment = 4096;
      // Picked up and cleared by prepare_after_close. The values themselves can be written once
      // the library has closed the file.
      pe_settings_pending = true;
      if (pe_file_alignment > pe_section_alignment)
      {
        char file_align[20], section_align[20];
        snprintf(file_align, sizeof file_align, "%016llx",
                 (unsigned long long)pe_file_alignment);
        snprintf(section_align, sizeof section_align, "%016llx",
                 (unsigned long long)pe_section_alignment);
        non_fatal(_("warning: file alignment (0x%s) > section alignment (0x%s)"),
                  file_align, section_align);
      }
    }

    // Arrays of the previous archive member. They could not be freed earlier, because the library
    // used the symbols and relocations until that output was closed. When both names mean one
    // array, it is freed once.
    free(isympp);
    if (osympp != isympp)
      free(osympp);
    isympp = NULL;
    osympp = NULL;

    symcount = 0;
    // A size in bytes, not a number of symbols, and it includes the NULL that the library puts
    // behind the last one. Negative values mean an error.
    long symsize = bfd_get_symtab_upper_bound(ibfd);
    if (symsize < 0)
    {
      bfd_nonfatal_message(NULL, ibfd, NULL, NULL);
      return false;
    }
    osympp = isympp = (asymbol **)xmalloc(symsize);
    symcount = bfd_canonicalize_symtab(ibfd, isympp);
    // Done right after the symbols are read, so that the first answer about a group can already
    // see its signature.
    forget_strip_answers(ibfd);
    if (symcount < 0)
    {
      bfd_nonfatal_message(NULL, ibfd, NULL, NULL);
      return false;
    }

    // Sections claiming bytes past the end of the file, stray relocation
    // sections and sections aligned past the limit stop the copy (after
    // the symbols are read: groups are judged by their signatures).
    bool damaged = false;
    // The loop goes on after a fault, so that the user sees the first fault of each bad section in
    // one run. Removed sections are not tested: a damaged section can be taken out with -R.
    for (asection *s = ibfd->sections; s != NULL; s = s->next)
      if (!is_strip_section(s)
          && (section_past_end(ibfd, s) || stray_relocation_section(ibfd, s)
              || alignment_too_large(ibfd, s)))
        damaged = true;
    if (damaged)
      return false;

    // Starts afresh for each object, since the list is used to fix up the relocations of this
    // output alone.
    section_names.clear();
    bfd_map_over_sections(ibfd, setup_section, obfd);

    if (!extract_symbol && !bfd_copy_private_header_data(ibfd, obfd))
    {
      status = 1;
      bfd_nonfatal_message(NULL, ibfd, NULL, _("error in private header data"));
    }

    // Added sections are made after the copied ones, so that a clash of names is noticed. Their
    // contents follow later with the others, because all sizes have to be known before the first
    // write.
    for (section_add *padd = add_sections; padd != NULL; padd = padd->next)
    {
      flagword flags = SEC_HAS_CONTENTS | SEC_READONLY | SEC_DATA;
      section_list *p = find_section_list(padd->name, false,
                                          SECTION_CONTEXT_SET_FLAGS);
      // Flags given with --set-section-flags replace the default ones, but the contents flag is
      // put back: the section has bytes from a file.
      if (p != NULL)
        flags = p->flags | SEC_HAS_CONTENTS;
      flags |= SEC_LINKER_CREATED;

      if (bfd_get_section_by_name(obfd, padd->name))
      {
        bfd_nonfatal_message(NULL, obfd, NULL, _("can't add section '%s'"),
                             padd->name);
        return false;
      }
      padd->section = bfd_make_section_with_flags(obfd, padd->name, flags);
      if (padd->section == NULL)
      {
        bfd_nonfatal_message(NULL, obfd, NULL, _("can't create section `%s'"),
                             padd->name);
        return false;
      }
      if (!bfd_set_section_size(padd->section, padd->size))
      {
        bfd_nonfatal_message(NULL, obfd, padd->section, NULL);
        return false;
      }
      p = find_section_list(padd->name, false,
                            SECTION_CONTEXT_SET_VMA | SECTION_CONTEXT_ALTER_VMA);
      // The value is taken as the address for "=" and "+" alike, as a new section has no earlier
      // address to add to. The LMA follows the VMA unless the next lookup finds a value of its own
      // for it.
      if (p)
      {
        bfd_set_section_vma(padd->section, p->vma_val);
        padd->section->lma = p->vma_val;
      }
      p = find_section_list(padd->name, false,
                            SECTION_CONTEXT_SET_LMA | SECTION_CONTEXT_ALTER_LMA);
      if (p)
        padd->section->lma = p->lma_val;
    }

    asection *debuglink = NULL;
    if (gnu_debuglink_filename != NULL)
    {
      if (bfd_get_section_by_name(obfd, ".gnu_debuglink"))
      {
        non_fatal(_("%s: debuglink section already exists"),
                  bfd_get_filename(obfd));
        // Clearing the name also switches off the step further down that fills the section, where
        // `debuglink` would be NULL.
        gnu_debuglink_filename = NULL;
      }
      else
      {
        debuglink = bfd_create_gnu_debuglink_section(obfd, gnu_debuglink_filename);
        if (debuglink == NULL)
        {
          bfd_nonfatal_message(NULL, obfd, NULL,
                               _("cannot create debug link section `%s'"),
                               gnu_debuglink_filename);
          return false;
        }
        if (is_coff(obfd))
        {
          // COFF images need an address for the new section, and it must lie behind the others.
          // Sections at address 0 are passed over, as they are not placed in memory.
          bfd_vma highest = 0;
          asection *highest_section = NULL;
          for (asection *s = obfd->sections; s != NULL; s = s->next)
            if (s->vma != 0 && (highest_section == NULL || s->vma > highest))
            {
              highest = s->vma;
              highest_section = s;
            }
          bfd_vma vma = 0x1000;
          if (highest_section)
          {
            bfd_vma end = highest + highest_section->size;
            // Rounds up to the next multiple of 4096. A highest section at 0x3000 with size 0x234
            // ends at 0x3234 and gives 0x4000. If the sum runs past the largest address, the
            // result is smaller than `end`, and the highest address is used instead.
            bfd_vma rounded = (end + 0xfff) & ~(bfd_vma)0xfff;
            vma = rounded < end ? (bfd_vma)-1 : rounded;
          }
          bfd_set_section_vma(debuglink, vma);
          debuglink->lma = vma;
        }
      }
    }

    std::vector<asection *> gaps_sections;
    std::vector<bfd_size_type> gaps;
    bfd_size_type max_gap = 0;
    unsigned c = bfd_count_sections(obfd);
    if (c != 0 && (gap_fill_set || pad_to_set))
    {
      gaps_sections.reserve(c);
      for (asection *s = obfd->sections; s != NULL; s = s->next)
        gaps_sections.push_back(s);
      c = gaps_sections.size();
      // Sorted by load address, neighbours in the array are neighbours in the output, which the
      // two steps below need.
      qsort(gaps_sections.data(), c, sizeof(asection *), compare_section_lma);
      gaps.assign(c, 0);
      if (gap_fill_set)
        for (unsigned i = 0; i + 1 < c; i++)
        {
          flagword flags = bfd_section_flags(gaps_sections[i]);
          if ((flags & SEC_HAS_CONTENTS) && (flags & SEC_LOAD))
          {
            // A gap is closed by making the section before it larger. At 0x100 with size 0x30 and
            // the next section at 0x200, the size becomes 0x100 and 0xd0 is recorded in `gaps`.
            // The bytes follow after the contents are copied; the size has to be changed now,
            // before the library lays out the file.
            bfd_size_type size = bfd_section_size(gaps_sections[i]);
            bfd_vma gap_start = gaps_sections[i]->lma + size;
            bfd_vma gap_stop = gaps_sections[i + 1]->lma;
            if (gap_start < gap_stop)
            {
              if (!bfd_set_section_size(gaps_sections[i],
                                        size + (gap_stop - gap_start)))
              {
                bfd_nonfatal_message(NULL, obfd, gaps_sections[i],
                                     _("Can't fill gap after section"));
                status = 1;
                break;
              }
              gaps[i] = gap_stop - gap_start;
              if (max_gap < gaps[i])
                max_gap = gaps[i];
            }
          }
        }
      if (pad_to_set)
      {
        // The order puts loaded sections last, so this is the one with the highest load address.
        // If it ends at or behind `pad_to`, nothing is added.
        asection *last = gaps_sections[c - 1];
        bfd_vma lma = last->lma;
        bfd_size_type size = bfd_section_size(last);
        if (lma + size < pad_to)
        {
          if (!bfd_set_section_size(last, pad_to - lma))
          {
            bfd_nonfatal_message(NULL, obfd, last, _("can't add padding"));
            status = 1;
          }
          else
          {
            // Replaces the 0 that the gap step left here, since that step does not look at the
            // last section. With an LMA of 0x1000, a size of 0x200 and a target of 0x2000 the
            // padding is 0xe00.
            gaps[c - 1] = pad_to - (lma + size);
            if (max_gap < gaps[c - 1])
              max_gap = gaps[c - 1];
          }
        }
      }
    }

    void *dhandle = NULL;
    // Reads the input's debugging information while its symbols are still complete;
    // filter_symbols, which runs next, would remove the debugging symbols.
    if (convert_debugging)
      dhandle = read_debugging_info(ibfd, isympp, symcount, true);

    // Lists the options that can change a symbol or the choice of symbols. If none is in use, the
    // input's array goes to the output as it is, and marking and filtering are saved. A new option
    // with an effect on symbols must be added here.
    if (strip_symbols == STRIP_DEBUG || strip_symbols == STRIP_ALL
        || strip_symbols == STRIP_UNNEEDED || strip_symbols == STRIP_NONDEBUG
        || strip_symbols == STRIP_DWO || strip_symbols == STRIP_NONDWO
        || discard_locals != LOCALS_UNDEF || localize_hidden
        || htab_elements(strip_specific_htab) != 0
        || htab_elements(strip_unneeded_htab) != 0
        || htab_elements(keep_specific_htab) != 0
        || htab_elements(localize_specific_htab) != 0
        || htab_elements(globalize_specific_htab) != 0
        || htab_elements(keepglobal_specific_htab) != 0
        || htab_elements(weaken_specific_htab) != 0 || prefix_symbols_string
        || sections_removed || sections_copied || convert_debugging
        || change_leading_char || remove_leading_char || redefine_sym_list
        || weaken)
    {
      // With all symbols stripped the marks would not be looked at, so reading the relocations for
      // them is saved.
      if (strip_symbols != STRIP_ALL)
        bfd_map_over_sections(ibfd, mark_symbols_used_in_relocations, isympp);
      // The library may return 0 symbols; the extra entry for the closing NULL makes the array
      // usable in that case too.
      osympp = (asymbol **)xmalloc((symcount + 1) * sizeof(asymbol *));
      // From here on `symcount` is the number of output symbols and no longer fits `isympp`.
      symcount = filter_symbols(ibfd, obfd, osympp, isympp, symcount);
    }

    stabs_output stabs;
    // Comes after the filter, and before the first contents are written, since the two sections it
    // makes have to be part of the layout.
    if (convert_debugging && dhandle != NULL
        && !make_stabs_sections(obfd, dhandle, &stabs))
    {
      status = 1;
      return false;
    }

    // The relocations set in the next step refer to these symbols, and the library numbers them
    // when it writes the table.
    bfd_set_symtab(obfd, osympp, symcount);

    // Two separate passes over the sections: the library fixes the file positions at the first
    // write of contents, and by then it must know how many relocations each section has.
    bfd_map_over_sections(ibfd, copy_relocations_in_section, obfd);
    bfd_map_over_sections(ibfd, copy_section, obfd);

    for (section_add *padd = add_sections; padd != NULL; padd = padd->next)
      if (!bfd_set_section_contents(obfd, padd->section, padd->contents, 0,
                                    padd->size))
      {
        bfd_nonfatal_message(NULL, obfd, padd->section, NULL);
        return false;
      }

    if (!write_stabs_contents(obfd, stabs))
    {
      status = 1;
      return false;
    }

    // The library works out the checksum of the linked file here and writes it with the name.
    // `debuglink` is set whenever the name still is.
    if (gnu_debuglink_filename != NULL
        && !bfd_fill_in_gnu_debuglink_section(obfd, debuglink,
                                              gnu_debuglink_filename))
    {
      bfd_nonfatal_message(NULL, obfd, NULL,
                           _("cannot fill debug link section `%s'"),
                           gnu_debuglink_filename);
      return false;
    }

    if (max_gap != 0)
    {
      // Large gaps are written in pieces of at most 8192 bytes, smaller ones with a buffer of the
      // size of the largest gap. With --pad-to alone the fill byte is 0.
      bfd_size_type buf_size = max_gap < 8192 ? max_gap : 8192;
      std::vector<bfd_byte> buf(buf_size, gap_fill_set ? gap_fill : 0);
      for (unsigned i = 0; i < c; i++)
        if (gaps[i] != 0)
        {
          bfd_size_type left = gaps[i];
          // The section's size already includes the gap, so subtracting the gap gives the end of
          // the real contents: 0x100 - 0xd0 = 0x30 in the example above.
          file_ptr off = bfd_section_size(gaps_sections[i]) - left;
          while (left > 0)
          {
            bfd_size_type now = left < buf_size ? left : buf_size;
            if (!bfd_set_section_contents(obfd, gaps_sections[i], buf.data(),
                                          off, now))
            {
              bfd_nonfatal_message(NULL, obfd, gaps_sections[i], NULL);
              return false;
            }
            left -= now;
            off += now;
          }
        }
    }

    // An output of bare symbols takes no private data from the input, just as the header data was
    // left out above.
    if (extract_symbol)
      return true;

    if (!bfd_copy_private_bfd_data(ibfd, obfd))
    {
      bfd_nonfatal_message(NULL, obfd, NULL, _("error copying private BFD data"));
      return false;
    }

    // The number is first taken as an index into the alternatives that the target knows. For ELF,
    // a number that fits none is kept as a machine value and written into the header after the
    // file is closed.
    if (use_alt_mach_code != 0 && !bfd_alt_mach_code(obfd, use_alt_mach_code))
    {
      non_fatal(_("this target does not support %lu alternative machine codes"),
                use_alt_mach_code);
      if (is_elf(obfd))
      {
        non_fatal(_("treating that number as an absolute e_machine value instead"));
        pending_e_machine = use_alt_mach_code;
      }
      else
        non_fatal(_("ignoring the alternative value"));
    }
    return true;
  }

  // ------------------------------------------------------------ files

  // Outputs are written under temporary names; the library's own
  // messages about them name the file the user asked for instead.
  std::vector<std::pair<std::string, std::string>> shown_names;
  bfd_error_handler_type default_error_handler;
  // Set by library_error_handler and cleared by close_output, which can then tell whether a failed
  // close has already been explained to the user.
  bool library_reported;

  // Compares names rather than handles, because the pairs in `shown_names` are recorded by name. A
  // file without an entry is shown under its own name.
  std::string shown_name(const bfd *abfd)
  {
    if (abfd == NULL)
      return "(null)";
    const char *name = bfd_get_archive_filename(abfd);
    for (const auto &n : shown_names)
      if (n.first == name)
        return n.second;
    return name;
  }

  // Formats one message of the library: its own %pA (section) and %pB
  // (file) conversions and the plain printf ones.
  void library_error_handler(const char *fmt, va_list ap)
  {
    // A '$' can mean numbered arguments, as translated messages use them. They may be out of
    // order, which the single pass below over the argument list cannot follow, so such messages go
    // to the library's own handler.
    if (strchr(fmt, '$') != NULL)
    {
      library_reported = true;
      default_error_handler(fmt, ap);
      return;
    }
    std::string text;
    for (const char *p = fmt; *p;)
    {
      if (*p != '%')
      {
        text += *p++;
        continue;
      }
      if (p[1] == '%')
      {
        text += '%';
        p += 2;
        continue;
      }
      // Has to be tested before the standard conversions: printf would read "%pA" as a pointer
      // followed by the letter A.
      if (p[1] == 'p' && (p[2] == 'A' || p[2] == 'B'))
      {
        if (p[2] == 'A')
        {
          const asection *sec = va_arg(ap, const asection *);
          text += sec ? bfd_section_name(sec) : "(null)";
        }
        else
          text += shown_name(va_arg(ap, const bfd *));
        p += 3;
        continue;
      }
      // One standard conversion: flags, width, precision, length, kind.
      std::string spec = "%";
      const char *q = p + 1;
      while (*q && strchr("-+ #0", *q))
        spec += *q++;
      // Room for the two '*' a conversion can have, one as width and one as precision. Their
      // values are taken from the list at once, as they come before the value itself.
      int stars[2], nstars = 0;
      for (int part = 0; part < 2; ++part)
      {
        if (part == 1)
        {
          if (*q != '.')
            break;
          spec += *q++;
        }
        if (*q == '*')
        {
          stars[nstars++] = va_arg(ap, int);
          spec += *q++;
        }
        else
          while (*q >= '0' && *q <= '9')
            spec += *q++;
      }
      // The length decides how much is read from the argument list. Reading one argument with the
      // wrong size would shift all that follow.
      int longs = 0;
      bool size_t_arg = false;
      while (*q && strchr("hlLqjzt", *q))
      {
        if (*q == 'l' || *q == 'L' || *q == 'q' || *q == 'j')
          longs++;
        if (*q == 'z' || *q == 't')
          size_t_arg = true;
        spec += *q++;
      }
      char kind = *q ? *q++ : '\0';
      spec += kind;
      char buf[512];
      // Formats one value with the rebuilt conversion, passing on the '*' values that it contains.
      // snprintf cuts a single value at 511 characters; the message as a whole has no limit.
      auto put = [&](auto value) {
        if (nstars == 2)
          snprintf(buf, sizeof buf, spec.c_str(), stars[0], stars[1], value);
        else if (nstars == 1)
          snprintf(buf, sizeof buf, spec.c_str(), stars[0], value);
        else
          snprintf(buf, sizeof buf, spec.c_str(), value);
        text += buf;
      };
      switch (kind)
      {
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X':
      case 'o':
        if (size_t_arg)
          put(va_arg(ap, size_t));
        else if (longs >= 2)
          put(va_arg(ap, long long));
        else if (longs == 1)
          put(va_arg(ap, long));
        else
          put(va_arg(ap, int));
        break;
      case 'c':
        put(va_arg(ap, int));
        break;
      case 's':
      {
        const char *str = va_arg(ap, const char *);
        put(str ? str : "(null)");
        break;
      }
      case 'p':
        put(va_arg(ap, void *));
        break;
      case 'e':
      case 'f':
      case 'g':
        if (longs)
          put(va_arg(ap, long double));
        else
          put(va_arg(ap, double));
        break;
      default:
        // An unknown kind is copied as text, and no argument is taken for it.
        text += spec;
        break;
      }
      p = q;
    }
    library_reported = true;
    // Standard output is buffered and standard error is not. Without the flush, lines printed
    // earlier could appear after this message when both go to the same place.
    flush_standard_output();
    fprintf(stderr, "%s: %s\n", program_name, text.c_str());
  }

  // Closes an output written under `temp`; a failure is reported under
  // the name the user gave, `shown`.
  bool close_output(bfd *obfd, const char *temp, const char *shown)
  {
    // Most of the writing happens inside bfd_close, so this is where the library's messages about
    // the output arise. The pair of names is registered just for that call, and our own message
    // follows if the library gave none.
    library_reported = false;
    shown_names.emplace_back(temp, shown);
    bool ok = bfd_close(obfd);
    shown_names.pop_back();
    if (!ok && !library_reported)
      bfd_nonfatal_message(shown, NULL, NULL, NULL);
    return ok;
  }


  // Work to do on an output once the library has written and closed it.
  struct after_close
  {
    // Filled by prepare_after_close while both handles are open and used by finish_output when the
    // output is a plain file again. An empty `input` means that no relocations need repair.
    std::vector<unsigned char> input;  // the ELF input whose relocations
                                       // the library could not type
    bool pe = false;
    unsigned long e_machine = 0;
    int long_names = -1;                    // as `long_names_wanted`
    std::vector<std::string> section_names;  // of a COFF output, in order
    bool pe_image = false;
  };

  void prepare_after_close(bfd *ibfd, bfd *obfd, after_close *ac)
  {
    // Must run between copy_object and the close: it asks the output's handle for its sections and
    // target. It also resets the pending globals, so that settings for one archive member do not
    // carry over to the next.
    ac->pe = pe_settings_pending;
    pe_settings_pending = false;
    ac->e_machine = pending_e_machine;
    pending_e_machine = 0;
    ac->long_names = long_names_wanted;
    long_names_wanted = -1;
    // The library makes header entries in the order of its section list, so these names can be
    // matched to the headers by position.
    if (ac->long_names >= 0)
      for (asection *s = obfd->sections; s != NULL; s = s->next)
        ac->section_names.push_back(bfd_section_name(s));
    ac->pe_image = is_coff(obfd) && strncmp(bfd_get_target(obfd), "pei-", 4) == 0;
    if (recast_fixup_needs_input(ibfd, obfd))
      recast_fixup_read_input(ibfd, &ac->input);
  }

  // Whether finish_output rewrites parts of the output.
  bool changes_after_close(const after_close &ac)
  {
    // copy_archive asks this before closing. If the file will be changed afterwards, it needs its
    // real bytes on disk, and a copy held in memory would no longer match it.
    return !ac.input.empty() || ac.e_machine != 0 || ac.pe
           || ac.long_names >= 0 || ac.pe_image;
  }

  // Whether the relocation sections of the written object (in `bytes`
  // when they hold it) refer to what it holds; the library copies some
  // damaged ones as plain bytes, whose symbol numbers the copy does not
  // follow. Reported for the input.
  bool output_relocations_sound(bfd *ibfd, const char *output_name,
                                const std::vector<char> *bytes = NULL)
  {
    std::string section, fault;
    // Inputs that are not ELF pass without a look at the output. An empty or missing `bytes` means
    // that the written file is read instead.
    if (!is_elf(ibfd)
        || (bytes != NULL && !bytes->empty()
              ? recast_relocations_sound(*bytes, &section, &fault)
              : recast_relocations_sound(output_name, &section, &fault)))
      return true;
    // The message names the input and the section in the form the library uses for its own, since
    // the fault lies in what was read.
    const std::string where
      = std::string(bfd_get_archive_filename(ibfd)) + "[" + section + "]";
    bfd_set_error(bfd_error_bad_value);
    bfd_nonfatal_message(where.c_str(), NULL, NULL, "%s", fault.c_str());
    return false;
  }

  // Restores what the library left out of a written output; false when
  // the output cannot be trusted. `shown` names the output in messages.
  bool finish_output(const char *output_name, const char *shown,
                     after_close *ac)
  {
    // Each step works on the closed file and ends the function at its first failure, after which
    // the caller throws the output away. The checksum has to remain the last step.
    if (!ac->input.empty())
    {
      std::vector<std::pair<std::string, std::string>> names = section_names;
      std::string err;
      if (!recast_fixup_relocations(output_name, ac->input, names, &err))
      {
        non_fatal("%s: %s", shown, err.c_str());
        return false;
      }
    }
    if (ac->e_machine != 0)
    {
      std::string err;
      if (!recast_set_elf_machine(output_name, ac->e_machine, &err))
      {
        non_fatal("%s: %s", shown, err.c_str());
        return false;
      }
    }
    if (ac->pe)
    {
      pe_header_settings s;
      // Just alignments that were really given are passed on. The defaults that copy_object put
      // into the variables would otherwise overwrite those the image already has.
      s.file_alignment = pe_file_alignment_given ? pe_file_alignment : pe_unset;
      s.section_alignment = pe_section_alignment_given ? pe_section_alignment
                                                       : pe_unset;
      s.heap_commit = pe_heap_commit;
      s.heap_reserve = pe_heap_reserve;
      s.stack_commit = pe_stack_commit;
      s.stack_reserve = pe_stack_reserve;
      s.image_base = pe_image_base;
      s.subsystem = pe_subsystem;
      s.major_subsystem_version = pe_major_subsystem_version;
      s.minor_subsystem_version = pe_minor_subsystem_version;
      std::string err;
      if (!recast_write_pe_settings(output_name, s, &err))
      {
        non_fatal("%s: %s", shown, err.c_str());
        return false;
      }
    }
    std::string err;
    if (ac->long_names >= 0
        && !recast_set_coff_long_names(output_name, ac->long_names == 1,
                                       ac->section_names, &err))
    {
      non_fatal("%s: %s", shown, err.c_str());
      return false;
    }
    // The image's checksum covers every change made above.
    if (ac->pe_image && !recast_update_pe_checksum(output_name, &err))
    {
      non_fatal("%s: %s", shown, err.c_str());
      return false;
    }
    return true;
  }

  void set_long_section_mode(bfd *output, bfd *input,
                             long_section_name_handling style)
  {
    // Reset first, so that a value for a former output cannot stay. An archive has no section
    // names itself; its members get their own call from copy_archive.
    long_names_wanted = -1;
    if (!is_coff(output) || bfd_get_format(input) == bfd_archive)
      return;
    if (style == ENABLE)
      long_names_wanted = 1;
    else if (style == DISABLE)
      long_names_wanted = 0;
    else if (!is_coff(input))
      long_names_wanted = 1;
    else
    {
      // The input's own setting: on by default except in PE images, and
      // on wherever the input uses long names.
      std::vector<unsigned char> bytes;
      // The file is read only for PE images, the one case in which the format alone does not
      // settle the question. If it cannot be read, short names are used.
      long_names_wanted = strncmp(bfd_get_target(input), "pei-", 4) != 0
                          || (recast_fixup_read_input(input, &bytes)
                              && recast_coff_uses_long_names(bytes));
    }
  }

  // The library seeks before it writes each section of a member, and its
  // stream turns every seek into a write, a seek and a read of the block
  // back. A member is gathered in memory instead and reaches its file in
  // one write when the library closes the stream.
  struct member_sink
  {
    // A duplicate of the output's descriptor that sink_close closes, or -1 for a member without a
    // file.
    int fd;
    size_t pos;
    std::vector<char> bytes;
    std::vector<char> *keep;  // receives the bytes once written, or null
    // The file only gets the size of the bytes, which are then read from
    // `keep` alone: nothing reads or changes the file but for its stat.
    bool size_only = false;
  };

  // Write function of the stream. Data may land inside the gathered bytes, at their end or behind
  // it, as the library goes back to fill in headers. It cannot fail short of running out of
  // memory, so it reports `n` written.
  ssize_t sink_write(void *cookie, const char *buf, size_t n)
  {
    member_sink *s = (member_sink *)cookie;
    std::vector<char> &bytes = s->bytes;
    // Past the end only a gap is filled with zeros.
    if (s->pos >= bytes.size())
    {
      // For 10 bytes held and a position of 16 this adds 6 zeros, as a file would read after such
      // a seek; at the very end it changes nothing.
      bytes.resize(s->pos);
      bytes.insert(bytes.end(), buf, buf + n);
    }
    else
    {
      // The part that overlaps is overwritten and the rest is appended. With 10 bytes held,
      // position 8 and 5 new bytes, 2 replace the last ones and 3 are added, which makes 13.
      size_t over = std::min(n, bytes.size() - s->pos);
      memcpy(bytes.data() + s->pos, buf, over);
      bytes.insert(bytes.end(), buf + over, buf + n);
    }
    s->pos += n;
    return n;
  }

  // A seek among `size` bytes from `*pos`, as lseek would make it; -1
  // with EINVAL for a place before the start.
  int seek_in_bytes(size_t *pos, size_t size, off64_t *offset, int whence)
  {
    off64_t base = whence == SEEK_CUR   ? (off64_t)*pos
                   : whence == SEEK_END ? (off64_t)size
                                        : 0;
    // Tested before the sum is stored, since `*pos` is unsigned and a negative result would become
    // a huge position. Going past the end is allowed, as it is for files.
    if (*offset < -base)
    {
      errno = EINVAL;
      return -1;
    }
    *pos = base + *offset;
    *offset = *pos;
    return 0;
  }

  int sink_seek(void *cookie, off64_t *offset, int whence)
  {
    // Moves the position and leaves the bytes alone; a gap that this opens is filled by the next
    // write.
    member_sink *s = (member_sink *)cookie;
    return seek_in_bytes(&s->pos, s->bytes.size(), offset, whence);
  }

  int sink_close(void *cookie)
  {
    // Runs when the library closes the stream, and this is the moment at which the file is really
    // written. A failure is passed back through the return value, so that closing the output
    // fails. The sink is deleted here, so pointers to it end with the close.
    member_sink *s = (member_sink *)cookie;
    int status = 0;
    // A member with no file (fd -1) is only kept.
    if (s->fd >= 0)
    {
      status = (s->size_only && s->keep != NULL
                  ? ftruncate(s->fd, s->bytes.size()) == 0
                  : write_all(s->fd, s->bytes.data(), s->bytes.size()))
                 ? 0
                 : -1;
      // Keeps the cause of a failed write, which close could replace. The error of close itself
      // counts only when the write went well.
      int saved = errno;
      if (close(s->fd) != 0 && status == 0)
        status = -1;
      else
        errno = saved;
    }
    // Moved without copying, and only after success: a receiver that is still empty tells the
    // caller that there are no bytes to rely on.
    if (status == 0 && s->keep != NULL)
      *s->keep = std::move(s->bytes);
    delete s;
    return status;
  }

  // `expected`: the likely size of the member, reserved up front; `keep`,
  // when not null, receives the bytes written, which go to the output's
  // file unless `to_file` is false. The sink, or null when the stream
  // stays the library's.
  member_sink *write_member_by_offset(bfd *obfd, off_t expected,
                                      std::vector<char> *keep,
                                      bool to_file = true)
  {
    FILE *stream = (FILE *)obfd->iostream;
    // The exchange is possible just at the start, before the library has written something into
    // its own stream. Otherwise that stream stays in use and NULL is returned, which callers with
    // a file accept.
    if (stream == NULL || ftell(stream) != 0)
      return NULL;
    // A second descriptor for the same file is needed because closing the library's stream below
    // closes the first.
    int fd = to_file ? dup(fileno(stream)) : -1;
    if (to_file && fd < 0)
      return NULL;
    member_sink *sink = new member_sink{fd, 0, {}, keep};
    // Reserving saves repeated growth. The size comes from the input's archive header, so values
    // of 1 GiB and more are not believed and the bytes grow as needed.
    if (expected > 0 && expected < (off_t)1 << 30)
      sink->bytes.reserve(expected);
    cookie_io_functions_t io = {NULL, sink_write, sink_seek, sink_close};
    FILE *replacement = fopencookie(sink, "w", io);
    if (replacement == NULL)
    {
      if (fd >= 0)
        close(fd);
      delete sink;
      return NULL;
    }
    // The sink is memory: the stream's own buffer would copy twice.
    setvbuf(replacement, NULL, _IONBF, 0);
    // The old stream is closed only when the new one stands, so a failure on the way leaves the
    // output usable as it was.
    fclose(stream);
    obfd->iostream = replacement;
    return sink;
  }

  // A member whose copy is kept in memory has no file: the copied archive
  // reads it from a temporary archive in memory, whose header for it holds
  // what a new file of the copy in the temporary directory would have
  // given.
  const char ar_magic[] = "!<arch>\n";

  struct new_file_owner
  {
    uid_t uid;
    gid_t gid;
  };

  // The owner of a new file in `dir`: the effective user, and the group
  // of `dir` where it is set-group-ID, the effective group otherwise.
  bool owner_of_new_file(const char *dir, new_file_owner *owner)
  {
    struct stat st;
    if (stat(dir, &st) != 0)
      return false;
    owner->uid = geteuid();
    // This is the rule by which the system gives a new file its group. It is worked out here
    // because members held in memory have no file that could be asked.
    owner->gid = (st.st_mode & S_ISGID) != 0 ? st.st_gid : getegid();
    return true;
  }

  // A member header as the library writes it: `name` and the date, owner,
  // group, mode and size fields, each left-aligned and cut to its width.
  std::string member_header(const std::string &name, long long date,
                            long owner, long group, mode_t mode, size_t size)
  {
    char octal[24];
    snprintf(octal, sizeof octal, "%lo", (unsigned long)mode);
    std::string header;
    // Padding first and cutting afterwards gives exactly `width` characters for short and long
    // texts alike. The fields add up to 16 + 12 + 6 + 6 + 8 + 10 + 2 = 60 bytes, the size of an
    // archive member header.
    auto put = [&header](const std::string &text, size_t width) {
      header += (text + std::string(width, ' ')).substr(0, width);
    };
    put(name, 16);
    put(std::to_string(date), 12);
    put(std::to_string(owner), 6);
    put(std::to_string(group), 6);
    put(octal, 8);
    put(std::to_string(size), 10);
    put("`\n", 2);
    return header;
  }

  // An output named `shown` whose bytes the library writes into `keep`
  // only; null when it cannot be made.
  bfd *open_memory_output(const char *shown, const char *target,
                          int null_fd, off_t expected,
                          std::vector<char> *keep)
  {
    // The library closes the descriptor it is given together with the output, so each member gets
    // a duplicate and `null_fd` stays open for the next.
    int fd = dup(null_fd);
    if (fd < 0)
      return NULL;
    bfd *obfd = bfd_fdopenw(shown, target, fd);
    if (obfd == NULL)
      return NULL;
    // Here the exchange of the stream must succeed: without the sink the bytes would go to the
    // null device and be lost. `false` keeps them from being written there as well.
    if (write_member_by_offset(obfd, expected, keep, false) == NULL)
    {
      bfd_close_all_done(obfd);
      return NULL;
    }
    return obfd;
  }

  // Writes `bytes` to the new file `path`.
  bool write_new_file(const char *path, const std::vector<char> &bytes)
  {
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
      return false;
    bool ok = write_all(fd, bytes.data(), bytes.size());
    // The close comes first in the expression so that the descriptor is released after a failed
    // write too. An error reported by close alone also counts as a failure.
    return close(fd) == 0 && ok;
  }

  // Files and directories to remove at the end. New entries go to the front, so a file made in a
  // subdirectory is removed before that directory, which must be empty by then.
  struct name_list
  {
    name_list *next;
    const char *name;
    bfd *obfd;
    bool on_disk;  // false: `name` was never made
  };

  // Member names that must not be used as paths: absolute ones, those
  // with a ".." component and those that name no file get a generated name
  // in the output.
  bool is_unsafe_member_name(const char *name)
  {
    if (name == NULL || *name == '\0' || name[0] == '/')
      return true;
    // Looks at whole components between slashes: "a/../b" is refused, while "a..b" is an ordinary
    // name.
    for (const char *p = name; *p;)
    {
      const char *end = strchrnul(p, '/');
      if (end - p == 2 && p[0] == '.' && p[1] == '.')
        return true;
      p = *end ? end + 1 : end;
    }
    // Catches names that end in a slash, such as "a/", and those whose last part is "."; neither
    // could be created as a file.
    const char *base = lbasename(name);
    return *base == '\0' || strcmp(base, ".") == 0;
  }

  // Opens the file `path` for writing an output in `target`. Written
  // under a temporary name, the output carries the name the user gave:
  // formats that record their file's name and the library's messages
  // show that one.
  bfd *open_output(const char *path, const char *shown, const char *target)
  {
    // Without another name to show, the library opens the file itself. Otherwise the file is
    // opened here and handed over by descriptor, so that the path and the recorded name can
    // differ.
    if (shown == NULL || strcmp(path, shown) == 0)
      return bfd_openw(path, target);
    int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
    {
      bfd_set_error(bfd_error_system_call);
      return NULL;
    }
    return bfd_fdopenw(shown, target, fd);
  }

  // Execute permission wherever the file-creation mask allows it.
  void make_executable(const char *path)
  {
    struct stat st;
    // The mask can be read only by setting a new one, so it is set to 0 and put back at once. With
    // a mask of 022 a file of mode 0644 becomes 0755.
    const mode_t mask = umask(0);
    umask(mask);
    if (stat(path, &st) == 0)
      chmod(path, (st.st_mode | (0111 & ~mask)) & 07777);
  }

  // Copies the members one by one, links the copies into the chain of the new archive and closes
  // it, which writes it. It takes over both handles and closes them on each path. Results go to
  // `status`; a member that fails ends the loop, and the archive is not finished then.
  void copy_archive(bfd *ibfd, bfd *obfd, const char *output_path,
                    const char *output_target, bool force_output_target,
                    const bfd_arch_info_type *input_arch)
  {
    name_list *list = NULL;
    bfd *this_element;
    // Copies of the finished members, alive until they are closed, up to
    // a bound.
    std::deque<std::vector<char>> member_copies;
    size_t kept_bytes = 0;
    // 256 MiB. Past this sum members are no longer kept in memory and are read back from their
    // files in the temporary directory.
    const size_t max_kept_bytes = (size_t)256 << 20;
    char *dir = make_tempdir(output_path);
    unsigned unnamed = 0;
    // One entry for each member in archive order, the form in which recast_set_member_names wants
    // them.
    std::vector<std::string> member_names;
    std::unordered_set<std::string> made_in_dir;
    bool keep_names = false;
    bool closed_output = false;

    if (dir == NULL)
      fatal(_("cannot create tempdir for archive copying (error: %s)"),
            strerror(errno));
    // Where the output's archives have the common form, copies of objects
    // are held in a temporary archive in memory, `held`, up to the bound
    // of kept bytes; a null in `members` stands for the next of them.
    new_file_owner owner;
    large_block held;
    // Also serves as the switch for the memory path: it is -1 when one of the conditions fails,
    // and the members then go through files. The extra 1 MiB leaves room for copies that grow
    // beyond their input.
    const int null_fd =
      bfd_get_flavour(obfd) == bfd_target_elf_flavour
          && owner_of_new_file(dir, &owner)
          && held.map(std::min((size_t)bfd_get_size(ibfd), max_kept_bytes)
                      + ((size_t)1 << 20))
          && held.append(ar_magic, 8)
        ? open("/dev/null", O_RDWR | O_CLOEXEC)
        : -1;
    std::vector<std::string> held_names;  // long ones, set once read back
    bfd *held_archive = NULL;
    std::vector<bfd *> members;
    const mode_t mask = umask(0);
    umask(mask);

    // A symbol map lists the global symbols of the members; with all symbols stripped there is
    // nothing to list.
    if (strip_symbols == STRIP_ALL)
      obfd->has_armap = false;
    else
      obfd->has_armap = ibfd->has_armap;
    // A thin archive only names its members' files, and the copies of them
    // live in the temporary directory, which goes at the end: the copy of
    // a thin archive is a normal archive that holds the copied members.
    bool thin_input = bfd_is_thin_archive(ibfd);
    obfd->is_thin_archive = false;
    if (deterministic)
      obfd->flags |= BFD_DETERMINISTIC_OUTPUT;

    this_element = bfd_openr_next_archived_file(ibfd, NULL);

    if (!bfd_set_format(obfd, bfd_get_format(ibfd)))
    {
      status = 1;
      bfd_nonfatal_message(NULL, obfd, NULL, NULL);
      goto cleanup;
    }

    while (!status && this_element != NULL)
    {
      const char *member_name = bfd_get_filename(this_element);
      char *output_name;
      bfd *output_bfd;
      bfd *last_element;
      struct stat buf;
      int stat_status = 0;
      // Stays true until a copy has succeeded. It decides below whether the member's file is given
      // up.
      bool del = true;
      bool ok_object;

      // The member's file in the directory has the last part of its name;
      // the output archive gets the whole name back once written. A thin
      // archive's member is a path to a file: its copy is named by the
      // file's name alone.
      if (thin_input && !is_unsafe_member_name(lbasename(member_name)))
      {
        output_name = concat(dir, "/", lbasename(member_name), (char *)NULL);
        member_names.push_back(lbasename(member_name));
      }
      else if (thin_input || is_unsafe_member_name(member_name))
      {
        char generated[32];
        snprintf(generated, sizeof generated, "member%u", ++unnamed);
        output_name = concat(dir, "/", generated, (char *)NULL);
        member_names.push_back(generated);
      }
      else
      {
        output_name = concat(dir, "/", lbasename(member_name), (char *)NULL);
        member_names.push_back(member_name);
        keep_names |= strchr(member_name, '/') != NULL;
      }

      // The directory is ours: what is in it, we made.
      if (!made_in_dir.insert(output_name).second)
      {
        // Two members can share a last part, such as "a/x.o" and "b/x.o". The second then gets a
        // directory of its own, so that its file does not overwrite the first, which is still
        // needed.
        char *tmpdir = make_tempdir(output_name);
        free(output_name);
        if (tmpdir == NULL)
          fatal(_("cannot create tempdir for archive copying (error: %s)"),
                strerror(errno));
        made_in_dir.insert(tmpdir);
        name_list *l = (name_list *)xmalloc(sizeof *l);
        l->name = tmpdir;
        l->next = list;
        l->obfd = NULL;
        l->on_disk = true;
        list = l;
        output_name = concat(tmpdir, "/",
                             lbasename(member_names.back().c_str()),
                             (char *)NULL);
      }

      if (preserve_dates)
      {
        stat_status = bfd_stat_arch_elt(this_element, &buf);
        if (stat_status != 0)
          non_fatal(_("internal stat error on %s"), member_name);
      }

      // Entered in the list before the file is made, so that the cleanup finds it whatever goes
      // wrong from here on.
      name_list *l = (name_list *)xmalloc(sizeof *l);
      l->name = output_name;
      l->next = list;
      l->obfd = NULL;
      l->on_disk = true;
      list = l;

      ok_object = bfd_check_format(this_element, bfd_object);
      if (!ok_object)
        bfd_nonfatal_message(NULL, this_element, NULL,
                             _("Unable to recognise the format of file"));

      // The member's copy carries the name it has in the output.
      const std::string shown = std::string(output_shown ? output_shown
                                                         : output_path)
                                + "(" + member_name + ")";
      // Without an output format from the user each object keeps its own, so an archive with mixed
      // members stays mixed. A member that is no object uses the archive's target.
      const char *member_target = ok_object && !force_output_target
                                    ? bfd_get_target(this_element)
                                    : output_target;
      // NULL once the bound is reached. A deque is used for the copies because adding one leaves
      // the others in place, and sinks and handles refer to them by address.
      std::vector<char> *copy = NULL;
      if (kept_bytes < max_kept_bytes)
        copy = &member_copies.emplace_back();
      member_sink *sink = NULL;
      struct stat member_stat;
      // An estimate for reserving memory, nothing more: the copy can turn out smaller or larger,
      // and 0 stands for unknown.
      const off_t expected = bfd_stat_arch_elt(this_element, &member_stat) == 0
                               ? member_stat.st_size
                               : 0;
      // The copy of an object is written in memory, and held there when
      // nothing is to change it after the library wrote it.
      output_bfd = null_fd >= 0 && ok_object && copy != NULL
                     ? open_memory_output(shown.c_str(), member_target,
                                          null_fd, expected, copy)
                     : NULL;
      const bool memory_output = output_bfd != NULL;
      bool is_held = false;
      // Used at two places: here when no memory output is wanted or possible, and below when a
      // member that was begun in memory has to be copied as plain bytes.
      auto open_file_output = [&]() {
        output_bfd = open_output(output_name, shown.c_str(), member_target);
        if (output_bfd != NULL)
          sink = write_member_by_offset(output_bfd, expected, copy);
        return output_bfd != NULL;
      };
      if (output_bfd == NULL && !open_file_output())
      {
        bfd_nonfatal_message(shown.c_str(), NULL, NULL, NULL);
        status = 1;
        goto cleanup;
      }
      if (ok_object)
        set_long_section_mode(output_bfd, this_element, long_section_names);

      if (ok_object)
      {
        // Lives for one member, so nothing learned about it can reach the next one.
        after_close ac;
        del = !copy_object(this_element, output_bfd, input_arch);
        if (!del)
          prepare_after_close(this_element, output_bfd, &ac);
        // When the copy failed and the architecture is unknown, the output is left open here, and
        // the member is copied as plain bytes further down. In other cases it is closed now, even
        // after a failure.
        if (!del || bfd_get_arch(this_element) != bfd_arch_unknown)
        {
          // Asked for now, because closing the output releases its handle.
          const bool executable =
            (bfd_get_file_flags(output_bfd) & (EXEC_P | DYNAMIC)) != 0;
          bool on_disk = !memory_output;
          // If nothing changes the file after the close, its bytes are taken from memory later and
          // the file needs just its size, which saves writing it.
          if (sink != NULL)
            sink->size_only = !del && !changes_after_close(ac);
          // The close is also what moves the gathered bytes into `*copy`, so the branches below
          // can use them only after it.
          if (!close_output(output_bfd, output_name, shown.c_str()))
            status = 1;
          else if (!del
                   && !output_relocations_sound(this_element, output_name,
                                                copy))
            status = 1;
          else if (!del && memory_output && !changes_after_close(ac)
                   && 60 + copy->size() + 1 <= held.capacity - held.size)
          {
            // The header a new file of the copy would have given. A long
            // name is set once the copy is read back: the library then puts
            // the name's place in its table over the first 15 bytes of the
            // name field only, and the 16th stays blank.
            const std::string base = lbasename(output_name);
            // A name of up to 15 characters fits the field with its closing slash. A longer one
            // gets a placeholder of the same form: "verylongmember.o" has 16 characters and
            // becomes "verylongmember/".
            const std::string name =
              base.size() > 15 ? base.substr(0, 14) + "/" : base + "/";
            const size_t size = copy->size();
            const std::string header =
              deterministic
                ? member_header(name, 0, 0, 0, 0644, size)
                : member_header(name,
                                preserve_dates && stat_status == 0
                                  ? (long long)buf.st_mtime
                                  : (long long)time(NULL),
                                owner.uid, owner.gid,
                                S_IFREG | ((executable ? 0777 : 0666) & ~mask),
                                size);
            held.append(header.data(), header.size());
            held.append(copy->data(), size);
            // Archive members start at even offsets, so a newline follows a member of odd size. It
            // is not counted in the size field.
            if (size & 1)
              held.append("\n", 1);
            held_names.push_back(base.size() > 15 ? base : "");
            kept_bytes += size;
            // Exchanging with an empty vector gives the memory back; clear would keep it reserved
            // until the whole archive is done.
            std::vector<char>().swap(*copy);
            is_held = true;
          }
          else if (!del && memory_output)
          {
            // Its file takes the copy, to be changed there or for want of
            // room.
            on_disk = true;
            if (!write_new_file(output_name, *copy))
            {
              bfd_set_error(bfd_error_system_call);
              bfd_nonfatal_message(shown.c_str(), NULL, NULL, NULL);
              status = 1;
            }
          }
          if (on_disk && !status)
          {
            if (!del && !finish_output(output_name, shown.c_str(), &ac))
              status = 1;
            // The file was changed after it was written.
            if (!del && copy != NULL && changes_after_close(ac))
              copy->clear();
            else if (!del && executable)
              make_executable(output_name);
          }
          if (del || status)
          {
            if (on_disk)
              unlink(output_name);
            // Also reached when copy_object returned false without setting `status` itself;
            // setting it here is what ends the loop.
            status = 1;
          }
        }
      }

      if (!ok_object || (del && bfd_get_arch(this_element) == bfd_arch_unknown
                         && !status))
      {
        // Not an object, or one the library cannot copy: the bytes.
        bool failed = false;
        struct stat st;
        if (memory_output)
        {
          // Its file takes them.
          bfd_close_all_done(output_bfd);
          if (!open_file_output())
          {
            bfd_nonfatal_message(shown.c_str(), NULL, NULL, NULL);
            status = 1;
            goto cleanup;
          }
        }
        if (bfd_stat_arch_elt(this_element, &st) != 0)
        {
          bfd_nonfatal_message(NULL, this_element, NULL, NULL);
          failed = true;
        }
        else if (st.st_size < 0)
        {
          non_fatal(_("stat returns negative size for `%s'"),
                    bfd_get_archive_filename(this_element));
          failed = true;
        }
        else if (bfd_seek(this_element, 0, SEEK_SET) != 0)
        {
          bfd_nonfatal(bfd_get_archive_filename(this_element));
          failed = true;
        }
        else
        {
          if (verbose)
            printf(_("copy from `%s' [unknown] to `%s' [unknown]\n"),
                   bfd_get_archive_filename(this_element), output_name);
          std::vector<char> cbuf(8192);
          bfd_size_type left = st.st_size;
          while (left > 0 && !failed)
          {
            // Copies in pieces of 8192 bytes, the last one shorter. A member of 10000 bytes takes
            // two rounds, of 8192 and 1808.
            bfd_size_type now = left < 8192 ? left : 8192;
            if (bfd_bread(cbuf.data(), now, this_element) != now)
            {
              bfd_nonfatal_message(NULL, this_element, NULL, NULL);
              failed = true;
            }
            else if (bfd_bwrite(cbuf.data(), now, output_bfd) != now)
            {
              bfd_nonfatal_message(NULL, output_bfd, NULL, NULL);
              failed = true;
            }
            left -= now;
          }
          // The member's mode goes to its file, from which the library takes it for the new
          // header. Read permission for the owner is added because the file has to be opened
          // again.
          if (!failed)
            chmod(output_name, st.st_mode | S_IRUSR);
        }
        if (failed)
        {
          bfd_close_all_done(output_bfd);
          unlink(output_name);
          status = 1;
        }
        else
        {
          // The plain copy is complete and will not be changed, so the file again needs just its
          // size, provided that the bytes are kept.
          if (sink != NULL)
            sink->size_only = true;
          // Closes without the library's final step, which would write headers and tables of an
          // object format over bytes that are to stay as they are.
          if (!bfd_close_all_done(output_bfd))
          {
            bfd_nonfatal_message(shown.c_str(), NULL, NULL, NULL);
            status = 1;
          }
          else
            del = false;
        }
      }

      if (status)
      {
        bfd_close(this_element);
        break;
      }

      if (is_held)
      {
        // There is no file to remove for this one. The NULL in `members` keeps its place in the
        // order until the held archive can be read.
        l->on_disk = false;
        members.push_back(NULL);
      }
      else
      {
        // The library takes a member's date from its file when it writes the archive, so the time
        // has to be set by then.
        if (preserve_dates && stat_status == 0)
          set_times(output_name, &buf);

        // A member whose bytes were kept is read from them (its file may
        // hold only its size).
        if (copy != NULL && !copy->empty())
        {
          kept_bytes += copy->size();
          // The bytes are moved out of `*copy`, so they exist once. The handle carries the name of
          // the member's file, from which the name in the archive is formed.
          l->obfd = open_bytes_in_memory(output_name, output_target,
                                         std::move(*copy));
        }
        else
          l->obfd = bfd_openr(output_name, output_target);
        if (l->obfd == NULL)
        {
          bfd_nonfatal_message(shown.c_str(), NULL, NULL, NULL);
          status = 1;
          bfd_close(this_element);
          break;
        }
        members.push_back(l->obfd);
      }

      last_element = this_element;
      // The next member is found from the current one, so the current one may be closed only after
      // this call.
      this_element = bfd_openr_next_archived_file(ibfd, last_element);
      bfd_close(last_element);
    }

    // The held copies, read back as members of their archive, take their
    // places among the others; the library copies their headers but for
    // the names, which it makes from the members' names.
    if (!status && !held_names.empty())
    {
      const char *shown = output_shown ? output_shown : output_path;
      held_archive = open_block_in_memory(shown, output_target,
                                          std::move(held));
      if (held_archive == NULL || !bfd_check_format(held_archive, bfd_archive))
      {
        bfd_nonfatal_message(shown, NULL, NULL, NULL);
        status = 1;
      }
      bfd *next = NULL;
      size_t h = 0;
      // Works by reference, so each NULL is replaced in place. Members were added to the held
      // archive in the same order as the NULLs, so reading it in sequence gives the right one, and
      // `h` finds its long name.
      for (bfd *&m : members)
        if (!status && m == NULL)
        {
          next = m = bfd_openr_next_archived_file(held_archive, next);
          if (m == NULL
              || (!held_names[h].empty()
                  && !bfd_set_filename(m, held_names[h].c_str())))
          {
            bfd_nonfatal_message(shown, NULL, NULL, NULL);
            status = 1;
          }
          ++h;
        }
    }
    {
      // Builds the singly linked chain from which the library writes an archive. `ptr` is the link
      // to fill next; after the loop the last one gets NULL.
      bfd **ptr = &obfd->archive_head;
      for (bfd *m : members)
        if (!status)
        {
          *ptr = m;
          ptr = &m->archive_next;
        }
      *ptr = NULL;
    }

    if (!status)
    {
      // Set before the call, because bfd_close releases the handle even when it fails and the
      // cleanup must not close it again.
      closed_output = true;
      const char *shown = output_shown ? output_shown : output_path;
      std::string err;
      // The close reads the members and writes the archive. Full names with slashes are put in
      // afterwards and only where one was seen, since the library stores the last part alone.
      if (!close_output(obfd, output_path, shown))
        status = 1;
      else if (keep_names
               && !recast_set_member_names(output_path, member_names, &err))
      {
        non_fatal("%s: %s", shown, err.c_str());
        status = 1;
      }
    }

  cleanup:
    // The unfinished output goes first, since its chain may refer to members that are closed
    // below. Nothing is written for it.
    if (!closed_output)
      bfd_close_all_done(obfd);
    if (held_archive != NULL)
      bfd_close(held_archive);
    if (null_fd >= 0)
      close(null_fd);
    if (!bfd_close(ibfd))
    {
      status = 1;
      bfd_nonfatal_message(NULL, NULL, NULL, NULL);
    }
    // The temporary directory goes on every path.
    while (list != NULL)
    {
      name_list *next = list->next;
      if (!list->on_disk)
        ;
      else if (list->obfd != NULL)
      {
        bfd_close(list->obfd);
        unlink(list->name);
      }
      else
      {
        // The entry can be a file that was not opened again or a directory. Both calls are made,
        // and the one that does not fit fails without effect.
        unlink(list->name);
        rmdir(list->name);
        korvo_common::finish_unfinished_file(list->name);
      }
      free((char *)list->name);
      free(list);
      list = next;
    }
    // Works only on an empty directory and therefore comes after the loop that removes what was
    // made in it.
    rmdir(dir);
    korvo_common::finish_unfinished_file(dir);
    free(dir);
  }

  // Opens one input, finds out whether it is an archive, an object or a core file, and copies it
  // to `output_filename`. The outcome is left in `status`. For an archive both handles pass to
  // copy_archive; otherwise they are closed here on each path.
  void copy_file(const char *input_filename, const char *output_filename,
                 const char *input_target, const char *output_target,
                 const bfd_arch_info_type *input_arch)
  {
    char **obj_matching;
    char **core_matching;
    off_t size = get_file_size(input_filename);

    if (size < 1)
    {
      if (size == 0)
        non_fatal(_("error: the input file '%s' is empty"), input_filename);
      status = 1;
      return;
    }

    bfd *ibfd = bfd_openr(input_filename, input_target);
    if (ibfd == NULL)
    {
      bfd_nonfatal_message(input_filename, NULL, NULL, NULL);
      status = 1;
      return;
    }

    // The flags have to be set before the format is checked, because the library looks at the
    // sections and decides on compression at that time.
    switch (do_debug_sections)
    {
    case compress:
      ibfd->flags |= BFD_COMPRESS;
      break;
    case decompress:
      ibfd->flags |= BFD_DECOMPRESS;
      break;
    default:
      break;
    }

    if (bfd_check_format(ibfd, bfd_archive))
    {
      // Members are read without a seek before every read.
      if (bfd *again = open_pread_bfd(input_filename, input_target))
      {
        // The second handle starts without the compression flags, so they are carried over. It
        // replaces the first one only if it is recognised as an archive too; otherwise the copy
        // goes on with the first.
        again->flags |= ibfd->flags & (BFD_COMPRESS | BFD_DECOMPRESS);
        if (bfd_check_format(again, bfd_archive))
        {
          bfd_close(ibfd);
          ibfd = again;
        }
        else
          bfd_close(again);
      }
      bool force_output_target;
      if (output_target == NULL)
      {
        // The archive's own target is used for the archive file, while the flag tells copy_archive
        // that members may keep theirs.
        output_target = bfd_get_target(ibfd);
        force_output_target = false;
      }
      else
        force_output_target = true;

      bfd *obfd = open_output(output_filename, output_shown, output_target);
      if (obfd == NULL)
      {
        bfd_nonfatal_message(output_shown ? output_shown : output_filename,
                             NULL, NULL, NULL);
        status = 1;
        bfd_close(ibfd);
        return;
      }
      // The archive is written front to back: in large pieces.
      std::vector<char> buffer;
      // `buffer` must outlive the handle that writes through it. That holds because copy_archive
      // closes the output before it returns.
      buffer_output(obfd, buffer, (size_t)1 << 20);
      set_long_section_mode(obfd, ibfd, long_section_names);
      copy_archive(ibfd, obfd, output_filename, output_target,
                   force_output_target, input_arch);
      return;
    }

    bfd_error_type obj_error, core_error;
    // Object files are tried first and core files second. On an ambiguous result the library
    // allocates the list of fitting formats, which then has to be freed here.
    if (bfd_check_format_matches(ibfd, bfd_object, &obj_matching))
    {
      obj_error = bfd_error_no_error;
    }
    else
    {
      obj_error = bfd_get_error();
      if (obj_error == bfd_error_file_ambiguously_recognized)
        ;
      else
        obj_matching = NULL;

      if (bfd_check_format_matches(ibfd, bfd_core, &core_matching))
      {
        // The list from the first attempt is no longer needed once the file is known to be a core
        // file.
        if (obj_error == bfd_error_file_ambiguously_recognized)
          free(obj_matching);
        obj_error = bfd_error_no_error;
      }
      else
      {
        core_error = bfd_get_error();
        // The second attempt replaced the error of the first. The first is put back for the
        // message, as it tells more about a file that was meant to be an object.
        if (core_error != obj_error)
          bfd_set_error(obj_error);
        bfd_nonfatal_message(input_filename, NULL, NULL, NULL);
        if (obj_error == bfd_error_file_ambiguously_recognized)
        {
          list_matching_formats(obj_matching);
          free(obj_matching);
        }
        if (core_error == bfd_error_file_ambiguously_recognized)
        {
          list_matching_formats(core_matching);
          free(core_matching);
        }
        status = 1;
        bfd_close(ibfd);
        return;
      }
    }

    if (output_target == NULL)
      output_target = bfd_get_target(ibfd);

    bfd *obfd = open_output(output_filename, output_shown, output_target);
    if (obfd == NULL)
    {
      bfd_nonfatal_message(output_shown ? output_shown : output_filename,
                           NULL, NULL, NULL);
      status = 1;
      bfd_close(ibfd);
      return;
    }
    set_long_section_mode(obfd, ibfd, long_section_names);

    after_close ac;
    if (!copy_object(ibfd, obfd, input_arch))
    {
      // Requests that copy_object left for the time after the close are withdrawn, because there
      // will be no finished file to apply them to.
      pe_settings_pending = false;
      pending_e_machine = 0;
      status = 1;
      bfd_close_all_done(obfd);
      bfd_close(ibfd);
      return;
    }
    prepare_after_close(ibfd, obfd, &ac);
    // Taken from the handle before it is closed; copy_through_new_file uses it to choose the mode
    // of a new file.
    output_executable = (bfd_get_file_flags(obfd) & (EXEC_P | DYNAMIC)) != 0;
    if (!close_output(obfd, output_filename,
                      output_shown ? output_shown : output_filename))
    {
      status = 1;
      bfd_close(ibfd);
      return;
    }
    // The relocations are checked before the file is touched, and the input is closed after both
    // steps because the first still asks for its format and name.
    if (!output_relocations_sound(ibfd, output_filename)
        || !finish_output(output_filename,
                          output_shown ? output_shown : output_filename, &ac))
      status = 1;
    if (!bfd_close(ibfd))
    {
      status = 1;
      bfd_nonfatal_message(input_filename, NULL, NULL, NULL);
    }
  }

  // --------------------------------------------------------- options

  enum command_line_switch
  {
    // Options without a letter are numbered from 150, above the ASCII letters that getopt_long
    // returns for the others, so both kinds can share one switch.
    OPTION_ADD_SECTION = 150,
    OPTION_CHANGE_ADDRESSES,
    OPTION_CHANGE_LEADING_CHAR,
    OPTION_CHANGE_START,
    OPTION_CHANGE_SECTION_ADDRESS,
    OPTION_CHANGE_SECTION_LMA,
    OPTION_CHANGE_SECTION_VMA,
    OPTION_CHANGE_WARNINGS,
    OPTION_COMPRESS_DEBUG_SECTIONS,
    OPTION_DEBUGGING,
    OPTION_DECOMPRESS_DEBUG_SECTIONS,
    OPTION_GAP_FILL,
    OPTION_NO_CHANGE_WARNINGS,
    OPTION_PAD_TO,
    OPTION_REMOVE_LEADING_CHAR,
    OPTION_SET_SECTION_FLAGS,
    OPTION_SET_START,
    OPTION_STRIP_UNNEEDED,
    OPTION_WEAKEN,
    OPTION_REDEFINE_SYM,
    OPTION_REDEFINE_SYMS,
    OPTION_SREC_LEN,
    OPTION_SREC_FORCES3,
    OPTION_STRIP_SYMBOLS,
    OPTION_STRIP_UNNEEDED_SYMBOL,
    OPTION_STRIP_UNNEEDED_SYMBOLS,
    OPTION_KEEP_SYMBOLS,
    OPTION_LOCALIZE_HIDDEN,
    OPTION_LOCALIZE_SYMBOLS,
    OPTION_LONG_SECTION_NAMES,
    OPTION_GLOBALIZE_SYMBOL,
    OPTION_GLOBALIZE_SYMBOLS,
    OPTION_KEEPGLOBAL_SYMBOLS,
    OPTION_WEAKEN_SYMBOLS,
    OPTION_RENAME_SECTION,
    OPTION_ALT_MACH_CODE,
    OPTION_PREFIX_SYMBOLS,
    OPTION_PREFIX_SECTIONS,
    OPTION_PREFIX_ALLOC_SECTIONS,
    OPTION_FORMATS_INFO,
    OPTION_ADD_GNU_DEBUGLINK,
    OPTION_ONLY_KEEP_DEBUG,
    OPTION_KEEP_FILE_SYMBOLS,
    OPTION_READONLY_TEXT,
    OPTION_WRITABLE_TEXT,
    OPTION_PURE,
    OPTION_IMPURE,
    OPTION_EXTRACT_SYMBOL,
    OPTION_REVERSE_BYTES,
    OPTION_FILE_ALIGNMENT,
    OPTION_HEAP,
    OPTION_IMAGE_BASE,
    OPTION_SECTION_ALIGNMENT,
    OPTION_STACK,
    OPTION_INTERLEAVE_WIDTH,
    OPTION_SUBSYSTEM,
    OPTION_EXTRACT_DWO,
    OPTION_STRIP_DWO
  };

  // Long options of both command lines, then those of each.
  const struct option shared_long_options[] = {
    {"disable-deterministic-archives", no_argument, 0, 'U'},
    {"discard-all", no_argument, 0, 'x'},
    {"discard-locals", no_argument, 0, 'X'},
    {"enable-deterministic-archives", no_argument, 0, 'D'},
    {"format", required_argument, 0, 'F'},
    {"help", no_argument, 0, 'h'},
    {"info", no_argument, 0, OPTION_FORMATS_INFO},
    {"input-format", required_argument, 0, 'I'},
    {"input-target", required_argument, 0, 'I'},
    {"keep-file-symbols", no_argument, 0, OPTION_KEEP_FILE_SYMBOLS},
    {"keep-symbol", required_argument, 0, 'K'},
    {"only-keep-debug", no_argument, 0, OPTION_ONLY_KEEP_DEBUG},
    {"output-format", required_argument, 0, 'O'},
    {"output-target", required_argument, 0, 'O'},
    {"preserve-dates", no_argument, 0, 'p'},
    {"remove-section", required_argument, 0, 'R'},
    {"strip-dwo", no_argument, 0, OPTION_STRIP_DWO},
    {"strip-symbol", required_argument, 0, 'N'},
    {"strip-unneeded", no_argument, 0, OPTION_STRIP_UNNEEDED},
    {"target", required_argument, 0, 'F'},
    {"verbose", no_argument, 0, 'v'},
    {"version", no_argument, 0, 'V'},
    {"wildcard", no_argument, 0, 'w'},
  };

  // The letters are those of strip's own switch: here 's' strips everything and 'S' strips
  // debugging information.
  const struct option strip_only_options[] = {
    {"output-file", required_argument, 0, 'o'},
    {"strip-all", no_argument, 0, 's'},
    {"strip-debug", no_argument, 0, 'S'},
  };

  // The same long names have other letters than in strip: --strip-all gives 'S' and --strip-debug
  // gives 'g'. They must agree with copy_main's switch, where 's' means the input target.
  const struct option copy_only_options[] = {
    {"add-gnu-debuglink", required_argument, 0, OPTION_ADD_GNU_DEBUGLINK},
    {"add-section", required_argument, 0, OPTION_ADD_SECTION},
    {"adjust-start", required_argument, 0, OPTION_CHANGE_START},
    {"adjust-vma", required_argument, 0, OPTION_CHANGE_ADDRESSES},
    {"adjust-section-vma", required_argument, 0, OPTION_CHANGE_SECTION_ADDRESS},
    {"adjust-warnings", no_argument, 0, OPTION_CHANGE_WARNINGS},
    {"alt-machine-code", required_argument, 0, OPTION_ALT_MACH_CODE},
    {"binary-architecture", required_argument, 0, 'B'},
    {"byte", required_argument, 0, 'b'},
    {"change-addresses", required_argument, 0, OPTION_CHANGE_ADDRESSES},
    {"change-leading-char", no_argument, 0, OPTION_CHANGE_LEADING_CHAR},
    {"change-section-address", required_argument, 0, OPTION_CHANGE_SECTION_ADDRESS},
    {"change-section-lma", required_argument, 0, OPTION_CHANGE_SECTION_LMA},
    {"change-section-vma", required_argument, 0, OPTION_CHANGE_SECTION_VMA},
    {"change-start", required_argument, 0, OPTION_CHANGE_START},
    {"change-warnings", no_argument, 0, OPTION_CHANGE_WARNINGS},
    {"compress-debug-sections", no_argument, 0, OPTION_COMPRESS_DEBUG_SECTIONS},
    {"debugging", no_argument, 0, OPTION_DEBUGGING},
    {"decompress-debug-sections", no_argument, 0, OPTION_DECOMPRESS_DEBUG_SECTIONS},
    {"extract-dwo", no_argument, 0, OPTION_EXTRACT_DWO},
    {"extract-symbol", no_argument, 0, OPTION_EXTRACT_SYMBOL},
    {"file-alignment", required_argument, 0, OPTION_FILE_ALIGNMENT},
    {"gap-fill", required_argument, 0, OPTION_GAP_FILL},
    {"globalize-symbol", required_argument, 0, OPTION_GLOBALIZE_SYMBOL},
    {"globalize-symbols", required_argument, 0, OPTION_GLOBALIZE_SYMBOLS},
    {"heap", required_argument, 0, OPTION_HEAP},
    {"image-base", required_argument, 0, OPTION_IMAGE_BASE},
    {"impure", no_argument, 0, OPTION_IMPURE},
    {"interleave", optional_argument, 0, 'i'},
    {"interleave-width", required_argument, 0, OPTION_INTERLEAVE_WIDTH},
    {"keep-global-symbol", required_argument, 0, 'G'},
    {"keep-global-symbols", required_argument, 0, OPTION_KEEPGLOBAL_SYMBOLS},
    {"keep-symbols", required_argument, 0, OPTION_KEEP_SYMBOLS},
    {"localize-hidden", no_argument, 0, OPTION_LOCALIZE_HIDDEN},
    {"localize-symbol", required_argument, 0, 'L'},
    {"localize-symbols", required_argument, 0, OPTION_LOCALIZE_SYMBOLS},
    {"long-section-names", required_argument, 0, OPTION_LONG_SECTION_NAMES},
    {"no-adjust-warnings", no_argument, 0, OPTION_NO_CHANGE_WARNINGS},
    {"no-change-warnings", no_argument, 0, OPTION_NO_CHANGE_WARNINGS},
    {"only-section", required_argument, 0, 'j'},
    {"pad-to", required_argument, 0, OPTION_PAD_TO},
    {"prefix-alloc-sections", required_argument, 0, OPTION_PREFIX_ALLOC_SECTIONS},
    {"prefix-sections", required_argument, 0, OPTION_PREFIX_SECTIONS},
    {"prefix-symbols", required_argument, 0, OPTION_PREFIX_SYMBOLS},
    {"pure", no_argument, 0, OPTION_PURE},
    {"readonly-text", no_argument, 0, OPTION_READONLY_TEXT},
    {"redefine-sym", required_argument, 0, OPTION_REDEFINE_SYM},
    {"redefine-syms", required_argument, 0, OPTION_REDEFINE_SYMS},
    {"remove-leading-char", no_argument, 0, OPTION_REMOVE_LEADING_CHAR},
    {"rename-section", required_argument, 0, OPTION_RENAME_SECTION},
    {"reverse-bytes", required_argument, 0, OPTION_REVERSE_BYTES},
    {"section-alignment", required_argument, 0, OPTION_SECTION_ALIGNMENT},
    {"set-section-flags", required_argument, 0, OPTION_SET_SECTION_FLAGS},
    {"set-start", required_argument, 0, OPTION_SET_START},
    {"srec-len", required_argument, 0, OPTION_SREC_LEN},
    {"srec-forceS3", no_argument, 0, OPTION_SREC_FORCES3},
    {"stack", required_argument, 0, OPTION_STACK},
    {"strip-all", no_argument, 0, 'S'},
    {"strip-debug", no_argument, 0, 'g'},
    {"strip-symbols", required_argument, 0, OPTION_STRIP_SYMBOLS},
    {"strip-unneeded-symbol", required_argument, 0, OPTION_STRIP_UNNEEDED_SYMBOL},
    {"strip-unneeded-symbols", required_argument, 0, OPTION_STRIP_UNNEEDED_SYMBOLS},
    {"subsystem", required_argument, 0, OPTION_SUBSYSTEM},
    {"weaken", no_argument, 0, OPTION_WEAKEN},
    {"weaken-symbol", required_argument, 0, 'W'},
    {"weaken-symbols", required_argument, 0, OPTION_WEAKEN_SYMBOLS},
    {"writable-text", no_argument, 0, OPTION_WRITABLE_TEXT},
  };

  // Joins the shared table with that of one command. The result has to live as long as getopt_long
  // is called with its data.
  template <size_t N>
  std::vector<struct option> long_options(const struct option (&own)[N])
  {
    std::vector<struct option> all(std::begin(shared_long_options),
                                   std::end(shared_long_options));
    all.insert(all.end(), std::begin(own), std::end(own));
    // getopt_long finds the end of the table by this entry of zeros.
    all.push_back({0, no_argument, 0, 0});
    return all;
  }

  // Must run before options are parsed, as they add to the tables, and before a copy, which asks
  // each table for its element count.
  void create_symbol_htabs()
  {
    strip_specific_htab = create_symbol_htab();
    strip_unneeded_htab = create_symbol_htab();
    keep_specific_htab = create_symbol_htab();
    localize_specific_htab = create_symbol_htab();
    globalize_specific_htab = create_symbol_htab();
    keepglobal_specific_htab = create_symbol_htab();
    weaken_specific_htab = create_symbol_htab();
  }

  // The options strip and recast share; false for any other.
  bool shared_option(int c, const char **input_target,
                     const char **output_target, bool *formats_info)
  {
    // Sets the shared globals and the caller's variables from `optarg`. Of several strip options
    // the last one wins, because each simply overwrites `strip_symbols`. A false result passes the
    // letter on to the command's own switch.
    switch (c)
    {
    case 'I':
      *input_target = optarg;
      return true;
    case 'O':
      *output_target = optarg;
      return true;
    case 'F':
      *input_target = *output_target = optarg;
      return true;
    case 'R':
      // `optarg` itself becomes the pattern. It points into the arguments of the program and so
      // stays for the whole run.
      find_section_list(optarg, true, SECTION_CONTEXT_REMOVE);
      sections_removed = true;
      return true;
    case OPTION_STRIP_DWO:
      strip_symbols = STRIP_DWO;
      return true;
    case OPTION_STRIP_UNNEEDED:
      strip_symbols = STRIP_UNNEEDED;
      return true;
    case OPTION_ONLY_KEEP_DEBUG:
      strip_symbols = STRIP_NONDEBUG;
      return true;
    case OPTION_KEEP_FILE_SYMBOLS:
      keep_file_symbols = true;
      return true;
    case 'K':
      add_specific_symbol(optarg, keep_specific_htab);
      return true;
    case 'N':
      add_specific_symbol(optarg, strip_specific_htab);
      return true;
    case 'p':
      preserve_dates = true;
      return true;
    case 'D':
      deterministic = 1;
      return true;
    case 'U':
      deterministic = 0;
      return true;
    case 'w':
      wildcard = true;
      return true;
    case 'x':
      discard_locals = LOCALS_ALL;
      return true;
    case 'X':
      discard_locals = LOCALS_START_L;
      return true;
    case 'v':
      verbose = true;
      return true;
    case OPTION_FORMATS_INFO:
      *formats_info = true;
      return true;
    default:
      return false;
    }
  }

  // A device or other special destination is written in place; a
  // regular one through a new file beside it.
  bool special_file(const char *name)
  {
    struct stat st;
    // A name that does not exist gives false, so a new output is written through a temporary file
    // like a replaced one.
    return stat(name, &st) == 0 && !S_ISREG(st.st_mode);
  }

  // Copies `input` to `destination` through a new file beside it, which
  // takes the destination's place only when the copy succeeded: a failed
  // copy leaves the input and an old output as they were. A new output
  // gets the mode a newly created file gets (executable for an executable
  // or shared library); one that replaces a file keeps that file's mode.
  // False, with errno set, when no new file can be made; the copy's
  // result is in `status`.
  bool copy_through_new_file(const char *input, const char *destination,
                             const char *input_target,
                             const char *output_target,
                             const bfd_arch_info_type *input_arch,
                             const struct stat *times)
  {
    const bool in_place = special_file(destination);
    char *tmpname = in_place ? xstrdup(destination)
                             : make_tempname(destination);
    if (tmpname == NULL)
      return false;
    struct stat old;
    // Looked at before the copy, because the old mode is needed afterwards and the question
    // whether a file was there cannot be answered later.
    const bool replaces = !in_place && stat(destination, &old) == 0;

    // From here until it is cleared again, the exit handler set up in main removes this file if a
    // fatal error ends the run.
    pending_output = tmpname;
    output_shown = destination;
    output_executable = false;
    kept_needed_symbol = false;
    copy_file(input, tmpname, input_target, output_target, input_arch);
    pending_output = NULL;
    // A symbol that was named for removal but is still needed counts as a failure of the copy: the
    // new file is removed below and the destination is not replaced.
    if (kept_needed_symbol)
      status = 1;
    kept_needed_symbol = false;

    // The library makes an executable it wrote executable through the
    // name it was given, which is the old output's.
    struct stat now;
    if (replaces && stat(destination, &now) == 0
        && now.st_mode != old.st_mode)
      chmod(destination, old.st_mode & 07777);

    // unlink_if_ordinary leaves devices alone, which matters when the destination was written in
    // place and `tmpname` is its own name.
    if (status != 0)
      unlink_if_ordinary(tmpname);
    else
    {
      // Applies when no file was there before. With a mask of 022 an executable gets 0777 & ~022 =
      // 0755 and another file 0644.
      if (!in_place && !replaces)
      {
        const mode_t mask = umask(0);
        umask(mask);
        chmod(tmpname, (output_executable ? 0777 : 0666) & ~mask);
      }
      if (times != NULL)
        set_times(tmpname, times);
      // The rename is the last step, after mode and times are set, so the finished file appears
      // under its name at once. If it fails, `status` becomes 1.
      if (!in_place)
        status = (smart_rename(tmpname, destination, preserve_dates) != 0);
    }
    korvo_common::finish_unfinished_file(tmpname);
    free(tmpname);
    return true;
  }

  // A new file for `output` could not be made: the output and the cause.
  void report_unwritable_output(const char *output)
  {
    // Takes the cause from errno, so nothing that could change errno may be called between the
    // failure and this function.
    bfd_set_error(bfd_error_system_call);
    bfd_nonfatal_message(output, NULL, NULL, NULL);
  }

  // Parses the options of strip and copies each input over itself, or a single one to the file
  // given with -o. A bad input does not stop the others; the result is 0 only if all went well.
  int strip_main(int argc, char *argv[])
  {
    std::vector<struct option> strip_options = long_options(strip_only_options);
    const char *input_target = NULL;
    const char *output_target = NULL;
    const char *output_file = NULL;
    bool formats_info = false;
    int c;

    while ((c = getopt_long(argc, argv, "I:O:F:K:N:R:o:sSpdgxXHhVvwDU",
                            strip_options.data(), (int *)0))
           != EOF)
    {
      if (shared_option(c, &input_target, &output_target, &formats_info))
        continue;
      switch (c)
      {
      case 's':
        strip_symbols = STRIP_ALL;
        break;
      case 'S':
      case 'g':
      case 'd':
        strip_symbols = STRIP_DEBUG;
        break;
      case 'o':
        output_file = optarg;
        break;
      case 'V':
        print_version("strip");
        break;
      case 0:
        break;
      case 'H':
      case 'h':
        strip_usage(stdout, 0);
      default:
        strip_usage(stderr, 1);
      }
    }

    if (formats_info)
    {
      display_info();
      return status;
    }

    if (deterministic < 0)
      deterministic = 0;

    // Plain strip removes all symbols. This also applies when just -R was given, since removing a
    // section is not counted as a choice of symbols.
    if (strip_symbols == STRIP_UNDEF && discard_locals == LOCALS_UNDEF
        && htab_elements(strip_specific_htab) == 0)
      strip_symbols = STRIP_ALL;

    if (output_target == NULL)
      output_target = input_target;

    int i = optind;
    // An output file can take just one input, so -o with two or more is a usage error, as is an
    // empty list.
    if (i == argc || (output_file != NULL && (i + 1) < argc))
      strip_usage(stderr, 1);

    for (; i < argc; i++)
    {
      // Remembers failures of earlier inputs. `status` has to be 0 at the start of each copy, or
      // skip_section would leave out its sections; the old value returns after a success.
      int hold_status = status;
      struct stat statbuf;

      if (get_file_size(argv[i]) < 1)
      {
        status = 1;
        continue;
      }

      // The times are read before the copy, since the input itself is replaced when no output file
      // is given.
      if (preserve_dates)
        stat(argv[i], &statbuf);

      const char *destination = output_file ? output_file : argv[i];
      status = 0;
      if (!copy_through_new_file(argv[i], destination, input_target,
                                 output_target, NULL,
                                 preserve_dates ? &statbuf : NULL))
      {
        bfd_set_error(bfd_error_system_call);
        if (output_file)
          report_unwritable_output(output_file);
        else
          bfd_nonfatal_message(argv[i], NULL, NULL,
                               _("could not create temporary file to hold stripped copy"));
        status = 1;
        continue;
      }
      if (status == 0)
        status = hold_status;
    }

    return status;
  }

  // Sets PE subsystem values from "NAME[:MAJOR[.MINOR]]".
  void parse_subsystem(const char *arg)
  {
    // The numbers are those of the PE header's subsystem field. `efi` marks the entries that also
    // need alignments for an image.
    static const struct
    {
      const char *name;
      short value;
      bool efi;
    } v[] = {
      {"native", 1, false},   {"windows", 2, false}, {"console", 3, false},
      {"posix", 7, false},    {"wince", 9, false},   {"efi-app", 10, true},
      {"efi-bsd", 11, true},  {"efi-rtd", 12, true}, {"sal-rtd", 13, true},
      {"xbox", 14, false},
    };
    std::string subsystem(arg);
    size_t colon = subsystem.find(':');
    if (colon != std::string::npos)
    {
      const char *version = arg + colon + 1;
      char *end;
      // Base 0 accepts decimal, hexadecimal and octal numbers. For "console:6.1" the major version
      // is 6, parsing stops at the '.', and the minor version becomes 1.
      pe_major_subsystem_version = strtoul(version, &end, 0);
      if (*end == '.')
        pe_minor_subsystem_version = strtoul(end + 1, &end, 0);
      if (*end != '\0')
        non_fatal(_("%s: bad version in PE subsystem"), arg);
      subsystem.resize(colon);
    }
    char *end;
    unsigned long num = strtoul(subsystem.c_str(), &end, 0);
    int found = -1;
    // The text before the colon is taken as a number if all of it parses as one, and as a name
    // otherwise. A number has to be in the table too: "3" is accepted as console, while "5" ends
    // the run.
    for (unsigned i = 0; i < sizeof v / sizeof v[0]; i++)
    {
      if (*end == '\0' && !subsystem.empty() ? (unsigned long)v[i].value == num
                                             : subsystem == v[i].name)
      {
        found = i;
        break;
      }
    }
    if (found < 0)
      fatal(_("unknown PE subsystem: %s"), subsystem.c_str());
    pe_subsystem = v[found].value;
    if (v[found].efi)
    {
      // The defaults apply only where the user gave no alignment. They are then marked as given,
      // so that finish_output writes them into the header, unlike the defaults in copy_object.
      if (pe_file_alignment == pe_unset)
        pe_file_alignment = 512;
      if (pe_section_alignment == pe_unset)
        pe_section_alignment = 4096;
      pe_file_alignment_given = pe_section_alignment_given = true;
    }
  }

  // `*commit` is left alone when just the reserve is given. It then keeps pe_unset, and the header
  // keeps its own commit value.
  void parse_reserve_commit(const char *arg, const char *option,
                            bfd_vma *reserve, bfd_vma *commit)
  {
    char *end;
    *reserve = strtoul(arg, &end, 0);
    if (end == arg || (*end != '.' && *end != '\0'))
      non_fatal(_("%s: invalid reserve value for %s"), arg, option);
    else if (*end != '\0')
    {
      const char *c = end + 1;
      *commit = strtoul(c, &end, 0);
      if (*end != '\0')
        non_fatal(_("%s: invalid commit value for %s"), arg, option);
    }
  }

  // "efi-app-ia32" and friends to the PE names; returns the subsystem.
  short convert_efi_target(std::string *target, const char *message)
  {
    std::string rest = target->substr(4);
    // 10, 11 and 12 are the values that parse_subsystem has for "efi-app", "efi-bsd" and
    // "efi-rtd". copy_main uses the result for an output target and ignores it for an input
    // target.
    short subsystem;
    if (rest.compare(0, 4, "app-") == 0)
      subsystem = 10;
    else if (rest.compare(0, 6, "bsdrv-") == 0)
    {
      subsystem = 11;
      rest = rest.substr(2);
    }
    else if (rest.compare(0, 6, "rtdrv-") == 0)
    {
      subsystem = 12;
      rest = rest.substr(2);
    }
    else
      fatal(message, target->c_str());
    std::string t = "efi-" + rest;
    t.replace(0, 4, "pei-");
    std::string tail = t.substr(4);
    // Past the "app-" or "drv-" part: the machine.
    size_t dash = tail.find('-');
    std::string machine = dash == std::string::npos ? tail : tail.substr(dash + 1);
    std::string kind = dash == std::string::npos ? "" : tail.substr(0, dash + 1);
    if (machine == "ia32")
      machine = "i386";
    else if (machine == "x86_64")
      machine = "x86-64";
    *target = "pei-" + kind + machine;
    return subsystem;
  }

  // Parses the options of recast, checks how they fit together, and makes one copy. Checks that
  // involve several options wait until all are read, so that the order on the command line does
  // not matter to them.
  int copy_main(int argc, char *argv[])
  {
    std::vector<struct option> copy_options = long_options(copy_only_options);
    const char *input_filename;
    const char *output_filename;
    const char *input_target = NULL;
    const char *output_target = NULL;
    const bfd_arch_info_type *input_arch = NULL;
    bool show_version = false;
    bool change_warn_set = true;
    bool formats_info = false;
    int c;
    struct stat statbuf;

    while ((c = getopt_long(argc, argv,
                            "b:B:i:I:j:K:N:s:O:d:F:L:G:R:SpgxXHhVvW:wDU",
                            copy_options.data(), (int *)0))
           != EOF)
    {
      // -s and -d name the targets here.
      if (shared_option(c == 's' ? 'I' : c == 'd' ? 'O' : c, &input_target,
                        &output_target, &formats_info))
        continue;
      switch (c)
      {
      case 'b':
        // -1 is the value for "not given", so negative numbers must not get in here.
        copy_byte = atoi(optarg);
        if (copy_byte < 0)
          fatal(_("byte number must be non-negative"));
        break;
      case 'B':
        input_arch = bfd_scan_arch(optarg);
        if (input_arch == NULL)
          fatal(_("architecture %s unknown"), optarg);
        break;
      case 'i':
        if (optarg)
        {
          // A given number must be at least 1, which leaves 0 free to mean that no interleaving
          // was asked for. Without an argument, blocks of 4 bytes are used.
          interleave = atoi(optarg);
          if (interleave < 1)
            fatal(_("interleave must be positive"));
        }
        else
          interleave = 4;
        break;
      case OPTION_INTERLEAVE_WIDTH:
        copy_width = atoi(optarg);
        if (copy_width < 1)
          fatal(_("interleave width must be positive"));
        break;
      case 'j':
        find_section_list(optarg, true, SECTION_CONTEXT_COPY);
        sections_copied = true;
        break;
      case 'S':
        strip_symbols = STRIP_ALL;
        break;
      case 'g':
        strip_symbols = STRIP_DEBUG;
        break;
      case OPTION_ADD_GNU_DEBUGLINK:
        // The name ".gnu_debuglink" has 14 characters and does not fit the 8 of a COFF section
        // header, so long names are switched on along with it.
        long_section_names = ENABLE;
        gnu_debuglink_filename = optarg;
        break;
      case OPTION_STRIP_UNNEEDED_SYMBOL:
        add_specific_symbol(optarg, strip_unneeded_htab);
        break;
      case 'L':
        add_specific_symbol(optarg, localize_specific_htab);
        break;
      case OPTION_GLOBALIZE_SYMBOL:
        add_specific_symbol(optarg, globalize_specific_htab);
        break;
      case 'G':
        add_specific_symbol(optarg, keepglobal_specific_htab);
        break;
      case 'W':
        add_specific_symbol(optarg, weaken_specific_htab);
        break;
      case 'V':
        show_version = true;
        break;
      case OPTION_WEAKEN:
        weaken = true;
        break;
      case OPTION_ADD_SECTION:
      {
        const char *s = strchr(optarg, '=');
        if (s == NULL)
          fatal(_("bad format for %s"), "--add-section");
        section_add *pa = (section_add *)xmalloc(sizeof *pa);
        pa->name = xstrndup(optarg, s - optarg);
        pa->filename = s + 1;
        FILE *f = fopen(pa->filename, "rb");
        if (f == NULL)
          fatal(_("cannot open: %s: %s"), pa->filename, strerror(errno));
        size_t alloc = 4096, off = 0;
        bfd_byte *contents = (bfd_byte *)xmalloc(alloc);
        for (;;)
        {
          // A read that does not fill the buffer means the end of the file or an error; a full one
          // means that more may follow. A file of 5000 bytes fills 4096, the buffer grows to 8192,
          // and the next read of 904 ends the loop.
          size_t got = fread(contents + off, 1, alloc - off, f);
          off += got;
          if (off < alloc)
          {
            if (ferror(f))
              fatal(_("%s: fread failed"), pa->filename);
            break;
          }
          alloc *= 2;
          contents = (bfd_byte *)xrealloc(contents, alloc);
        }
        fclose(f);
        pa->size = off;
        pa->contents = contents;
        pa->section = NULL;
        // Added at the front, so the sections appear in the output in the reverse order of the
        // options.
        pa->next = add_sections;
        add_sections = pa;
        break;
      }
      case OPTION_CHANGE_START:
        change_start = parse_vma(optarg, "--change-start");
        break;
      case OPTION_CHANGE_SECTION_ADDRESS:
      case OPTION_CHANGE_SECTION_LMA:
      case OPTION_CHANGE_SECTION_VMA:
      {
        const char *option = c == OPTION_CHANGE_SECTION_ADDRESS
                               ? "--change-section-address"
                             : c == OPTION_CHANGE_SECTION_LMA
                               ? "--change-section-lma"
                               : "--change-section-vma";
        // '=' is looked for first, so a section name may itself contain '+' or '-' when an address
        // is set. For a change, the first '+' wins, and '-' is tried when there is none.
        const char *s = strchr(optarg, '=');
        unsigned context;
        if (s != NULL)
          context = c == OPTION_CHANGE_SECTION_ADDRESS
                      ? SECTION_CONTEXT_SET_VMA | SECTION_CONTEXT_SET_LMA
                    : c == OPTION_CHANGE_SECTION_LMA ? SECTION_CONTEXT_SET_LMA
                                                     : SECTION_CONTEXT_SET_VMA;
        else
        {
          s = strchr(optarg, '+');
          if (s == NULL)
          {
            s = strchr(optarg, '-');
            if (s == NULL)
              fatal(_("bad format for %s"), option);
          }
          context = c == OPTION_CHANGE_SECTION_ADDRESS
                      ? SECTION_CONTEXT_ALTER_VMA | SECTION_CONTEXT_ALTER_LMA
                    : c == OPTION_CHANGE_SECTION_LMA ? SECTION_CONTEXT_ALTER_LMA
                                                     : SECTION_CONTEXT_ALTER_VMA;
        }
        char *name = xstrndup(optarg, s - optarg);
        section_list *p = find_section_list(name, true, context);
        // An equal pattern from an earlier option already has its own text, so the new copy is not
        // needed. Otherwise the list now uses it.
        if (p->pattern != name)
          free(name);
        bfd_vma val = parse_vma(s + 1, option);
        // The negation wraps round in unsigned arithmetic, so the later addition of the value
        // subtracts it.
        if (*s == '-')
          val = -val;
        // The option for both addresses passes both tests and fills both values; the other two
        // fill one each.
        if (c != OPTION_CHANGE_SECTION_LMA)
          p->vma_val = val;
        if (c != OPTION_CHANGE_SECTION_VMA)
          p->lma_val = val;
        break;
      }
      case OPTION_CHANGE_ADDRESSES:
        // Moves the start address together with the sections, so that it still points at the same
        // code. A later --change-start replaces that part.
        change_section_address = parse_vma(optarg, "--change-addresses");
        change_start = change_section_address;
        break;
      case OPTION_CHANGE_WARNINGS:
        change_warn = true;
        break;
      case OPTION_CHANGE_LEADING_CHAR:
        change_leading_char = true;
        break;
      case OPTION_COMPRESS_DEBUG_SECTIONS:
        do_debug_sections = compress;
        break;
      case OPTION_DEBUGGING:
        convert_debugging = true;
        break;
      case OPTION_DECOMPRESS_DEBUG_SECTIONS:
        do_debug_sections = decompress;
        break;
      case OPTION_GAP_FILL:
      {
        bfd_vma gap_fill_vma = parse_vma(optarg, "--gap-fill");
        gap_fill = (bfd_byte)gap_fill_vma;
        // Compares the value with its lowest byte: 0x1ff is cut to 0xff and reported, while 0xff
        // passes without a message.
        if ((bfd_vma)gap_fill != gap_fill_vma)
        {
          char buff[20];
          snprintf(buff, sizeof buff, "%016llx", (unsigned long long)gap_fill_vma);
          non_fatal(_("Warning: truncating gap-fill from 0x%s to 0x%x"), buff,
                    gap_fill);
        }
        gap_fill_set = true;
        break;
      }
      case OPTION_NO_CHANGE_WARNINGS:
        change_warn = false;
        break;
      case OPTION_PAD_TO:
        pad_to = parse_vma(optarg, "--pad-to");
        pad_to_set = true;
        break;
      case OPTION_REMOVE_LEADING_CHAR:
        remove_leading_char = true;
        break;
      case OPTION_REDEFINE_SYM:
      {
        const char *s = strchr(optarg, '=');
        if (s == NULL)
          fatal(_("bad format for %s"), "--redefine-sym");
        char *source = xstrndup(optarg, s - optarg);
        // redefine_list_append makes copies, so the source can be freed right away.
        redefine_list_append("--redefine-sym", source, s + 1);
        free(source);
        break;
      }
      case OPTION_REDEFINE_SYMS:
        add_redefine_syms_file(optarg);
        break;
      case OPTION_SET_SECTION_FLAGS:
      {
        const char *s = strchr(optarg, '=');
        if (s == NULL)
          fatal(_("bad format for %s"), "--set-section-flags");
        char *name = xstrndup(optarg, s - optarg);
        section_list *p = find_section_list(name, true, SECTION_CONTEXT_SET_FLAGS);
        // Freed when an earlier option with the same pattern already made the entry; the flags are
        // then replaced by the new ones, not joined.
        if (p->pattern != name)
          free(name);
        p->flags = parse_flags(s + 1);
        break;
      }
      case OPTION_RENAME_SECTION:
      {
        const char *eq = strchr(optarg, '=');
        // Both names must be there: "=.b", ".a=" and ".a=,code" are all refused. The last test
        // catches flags without a new name.
        if (eq == NULL || eq == optarg || eq[1] == '\0' || eq[1] == ',')
          fatal(_("bad format for %s"), "--rename-section");
        char *old_name = xstrndup(optarg, eq - optarg);
        const char *s = eq + 1;
        const char *comma = strchr(s, ',');
        char *new_name;
        flagword flags;
        if (comma)
        {
          new_name = xstrndup(s, comma - s);
          flags = parse_flags(comma + 1);
        }
        else
        {
          new_name = xstrdup(s);
          // Tells find_section_rename that no flags were given and the input's are to stay.
          flags = (flagword)-1;
        }
        add_section_rename(old_name, new_name, flags);
        break;
      }
      case OPTION_SET_START:
        set_start = parse_vma(optarg, "--set-start");
        set_start_set = true;
        break;
      case OPTION_SREC_LEN:
        _bfd_srec_len = parse_vma(optarg, "--srec-len");
        break;
      case OPTION_SREC_FORCES3:
        _bfd_srec_forceS3 = true;
        break;
      case OPTION_STRIP_SYMBOLS:
        add_specific_symbols(optarg, strip_specific_htab);
        break;
      case OPTION_STRIP_UNNEEDED_SYMBOLS:
        add_specific_symbols(optarg, strip_unneeded_htab);
        break;
      case OPTION_KEEP_SYMBOLS:
        add_specific_symbols(optarg, keep_specific_htab);
        break;
      case OPTION_LOCALIZE_HIDDEN:
        localize_hidden = true;
        break;
      case OPTION_LOCALIZE_SYMBOLS:
        add_specific_symbols(optarg, localize_specific_htab);
        break;
      case OPTION_LONG_SECTION_NAMES:
        if (strcmp(optarg, "enable") == 0)
          long_section_names = ENABLE;
        else if (strcmp(optarg, "disable") == 0)
          long_section_names = DISABLE;
        else if (strcmp(optarg, "keep") == 0)
          long_section_names = KEEP;
        else
          fatal(_("unknown long section names option '%s'"), optarg);
        break;
      case OPTION_GLOBALIZE_SYMBOLS:
        add_specific_symbols(optarg, globalize_specific_htab);
        break;
      case OPTION_KEEPGLOBAL_SYMBOLS:
        add_specific_symbols(optarg, keepglobal_specific_htab);
        break;
      case OPTION_WEAKEN_SYMBOLS:
        add_specific_symbols(optarg, weaken_specific_htab);
        break;
      case OPTION_ALT_MACH_CODE:
        use_alt_mach_code = strtoul(optarg, NULL, 0);
        if (use_alt_mach_code == 0)
          fatal(_("unable to parse alternative machine code"));
        break;
      case OPTION_PREFIX_SYMBOLS:
        prefix_symbols_string = optarg;
        break;
      case OPTION_PREFIX_SECTIONS:
        prefix_sections_string = optarg;
        break;
      case OPTION_PREFIX_ALLOC_SECTIONS:
        prefix_alloc_sections_string = optarg;
        break;
      case OPTION_READONLY_TEXT:
        // Setting the bit in one mask and clearing it in the other undoes an earlier
        // --writable-text. The three cases below work the same way.
        bfd_flags_to_set |= WP_TEXT;
        bfd_flags_to_clear &= ~WP_TEXT;
        break;
      case OPTION_WRITABLE_TEXT:
        bfd_flags_to_clear |= WP_TEXT;
        bfd_flags_to_set &= ~WP_TEXT;
        break;
      case OPTION_PURE:
        bfd_flags_to_set |= D_PAGED;
        bfd_flags_to_clear &= ~D_PAGED;
        break;
      case OPTION_IMPURE:
        bfd_flags_to_clear |= D_PAGED;
        bfd_flags_to_set &= ~D_PAGED;
        break;
      case OPTION_EXTRACT_DWO:
        strip_symbols = STRIP_NONDWO;
        break;
      case OPTION_EXTRACT_SYMBOL:
        extract_symbol = true;
        break;
      case OPTION_REVERSE_BYTES:
      {
        int prev = reverse_bytes;
        reverse_bytes = atoi(optarg);
        // The number must be even because copy_section swaps the two halves of a unit; a value of
        // 0 would also divide by zero there.
        if (reverse_bytes <= 0 || (reverse_bytes % 2) != 0)
          fatal(_("number of bytes to reverse must be positive and even"));
        if (prev && prev != reverse_bytes)
          non_fatal(_("Warning: ignoring previous --reverse-bytes value of %d"),
                    prev);
        break;
      }
      case OPTION_FILE_ALIGNMENT:
        pe_file_alignment = parse_vma(optarg, "--file-alignment");
        pe_file_alignment_given = true;
        break;
      case OPTION_HEAP:
        parse_reserve_commit(optarg, "--heap", &pe_heap_reserve, &pe_heap_commit);
        break;
      case OPTION_IMAGE_BASE:
        pe_image_base = parse_vma(optarg, "--image-base");
        break;
      case OPTION_SECTION_ALIGNMENT:
        pe_section_alignment = parse_vma(optarg, "--section-alignment");
        pe_section_alignment_given = true;
        break;
      case OPTION_STACK:
        parse_reserve_commit(optarg, "--stack", &pe_stack_reserve,
                             &pe_stack_commit);
        break;
      case OPTION_SUBSYSTEM:
        parse_subsystem(optarg);
        break;
      case 0:
        break;
      case 'H':
      case 'h':
        copy_usage(stdout, 0);
      default:
        copy_usage(stderr, 1);
      }
    }

    if (formats_info)
    {
      display_info();
      return status;
    }
    if (show_version)
      print_version("recast");

    // Without a byte number there is no telling which part of each block is wanted.
    if (interleave && copy_byte == -1)
      fatal(_("interleave start byte must be set with --byte"));
    // Also catches --byte without --interleave, where `interleave` is still 0. With neither
    // option, -1 is compared with 0 and passes.
    if (copy_byte >= interleave)
      fatal(_("byte number must be less than interleave"));
    // The selected bytes must lie in one block: with interleave 4 and byte 2, a width of 2 still
    // fits and 3 does not. With no interleaving the comparison is 1 > 0 + 1 and passes.
    if (copy_width > interleave - copy_byte)
      fatal(_("interleave width must be less than or equal to interleave - byte`"));

    if (optind == argc || optind + 2 < argc)
      copy_usage(stderr, 1);

    input_filename = argv[optind];
    if (optind + 1 < argc)
      output_filename = argv[optind + 1];
    else
      output_filename = NULL;

    if (deterministic < 0)
      deterministic = 0;

    if (strip_symbols == STRIP_UNDEF && discard_locals == LOCALS_UNDEF)
      strip_symbols = STRIP_NONE;

    if (output_target == NULL)
      output_target = input_target;

    // These strings own the converted names. They are declared at this level because the target
    // pointers refer to their text until the copy is done.
    std::string input_efi, output_efi;
    if (input_target != NULL && strncmp(input_target, "efi-", 4) == 0)
    {
      input_efi = input_target;
      convert_efi_target(&input_efi, _("unknown input EFI target: %s"));
      input_target = input_efi.c_str();
    }
    if (output_target != NULL && strncmp(output_target, "efi-", 4) == 0)
    {
      output_efi = output_target;
      short subsystem
        = convert_efi_target(&output_efi, _("unknown output EFI target: %s"));
      output_target = output_efi.c_str();
      // A subsystem given with --subsystem wins over the one that follows from the name of the
      // target. The alignments below are treated the same way.
      if (pe_subsystem == -1)
        pe_subsystem = subsystem;
      if (pe_file_alignment == pe_unset)
      {
        pe_file_alignment = 512;
        pe_file_alignment_given = true;
      }
      if (pe_section_alignment == pe_unset)
      {
        pe_section_alignment = 4096;
        pe_section_alignment_given = true;
      }
    }

    // The times have to be read before the copy, which may replace this very file.
    if (preserve_dates && stat(input_filename, &statbuf) < 0)
      fatal(_("warning: could not locate '%s'.  System error message: %s"),
            input_filename, strerror(errno));

    // With one file name the copy takes the place of the input. This is possible because the
    // output is written to a new file first.
    const char *destination = output_filename ? output_filename : input_filename;
    if (!copy_through_new_file(input_filename, destination, input_target,
                               output_target, input_arch,
                               preserve_dates ? &statbuf : NULL))
    {
      // errno still holds the reason why no new file could be made. In the other case the output's
      // name is known to the user and is reported with the cause.
      if (output_filename == NULL)
        fatal(_("warning: could not create temporary file whilst copying '%s', (error: %s)"),
              input_filename, strerror(errno));
      report_unwritable_output(output_filename);
      return 1;
    }

    if (change_warn && change_warn_set)
    {
      for (section_list *p = change_sections; p != NULL; p = p->next)
      {
        // An entry is used once a section name has matched it, so what is left are address changes
        // that had no effect.
        if (p->used)
          continue;
        char buff[20];
        if (p->context & (SECTION_CONTEXT_SET_VMA | SECTION_CONTEXT_ALTER_VMA))
        {
          // 16 hexadecimal digits and the NUL fit the 20 bytes. A decrease is shown as the
          // addition it was stored as: "-0x10" appears as "+0xfffffffffffffff0".
          snprintf(buff, sizeof buff, "%016llx", (unsigned long long)p->vma_val);
          non_fatal(_("%s %s%c0x%s never used"), "--change-section-vma",
                    p->pattern,
                    (p->context & SECTION_CONTEXT_SET_VMA) ? '=' : '+', buff);
        }
        if (p->context & (SECTION_CONTEXT_SET_LMA | SECTION_CONTEXT_ALTER_LMA))
        {
          snprintf(buff, sizeof buff, "%016llx", (unsigned long long)p->lma_val);
          non_fatal(_("%s %s%c0x%s never used"), "--change-section-lma",
                    p->pattern,
                    (p->context & SECTION_CONTEXT_SET_LMA) ? '=' : '+', buff);
        }
      }
    }
    return status;
  }
}

int main(int argc, char *argv[])
{
  init_messages();
  init_program(&argc, &argv);
  // Starts both modes from "not given", so that strip_main and copy_main can each put in their own
  // default.
  strip_symbols = STRIP_UNDEF;
  discard_locals = LOCALS_UNDEF;
  init_object_library();
  // The handler in place before is kept, because library_error_handler passes messages with
  // numbered arguments on to it.
  default_error_handler = bfd_set_error_handler(library_error_handler);
  create_symbol_htabs();
  // Removes a half-written output when the run ends in the middle of a copy. copy_through_new_file
  // sets the name before the copy and clears it after, so a finished output is not touched.
  xatexit([] {
    if (pending_output != NULL)
      unlink_if_ordinary(pending_output);
  });
  // One program serves both commands, and `is_strip` chooses between them. The value returned
  // becomes the exit status.
  return is_strip ? strip_main(argc, argv) : copy_main(argc, argv);
}
