/* A test plugin that claims text files starting with "PLUGSRC" and
   reports what the linker tells it.

   A claimed file holds one symbol per line: KIND NAME [SIZE] [VIS]
   [comdat=KEY], KIND one of def, weakdef, undef, weakundef, common, VIS
   one of default, protected, internal, hidden.  A line "noname" adds a
   symbol without a name.

   Options (--plugin-opt):
     report=PATH   append every observation to PATH
     add=PATH      add PATH as an input file once all symbols are read
     lib=NAME      add library NAME then; libpath=DIR sets its directory
     twice         call add_symbols a second time for each claimed file
     foreign       call add_symbols with a handle that is not being claimed
     nosyms        claim without adding symbols
     v2            ask for the resolutions through get_symbols_v2
     msg=LEVEL:TEXT  send TEXT through the message callback at onload
     fatal-at-read send a fatal message from the all-symbols-read handler
     remove=PATH   remove PATH in the cleanup handler
     elf=TEXT      claim ELF objects whose name holds TEXT, without symbols */

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "plugin-api.h"
#include "report.h"

#define MAX_FILES 16
#define MAX_SYMS 32
#define MAX_ADDS 8

/* One claimed input, kept from claim_file until all_symbols_read, which passes the same syms array
   back so that the linker can fill in each resolution. */
struct claimed
{
  char name[256];
  /* Identifies the input in later linker calls. It is handed back as received and printed as a
     number in the report. */
  void* handle;
  /* Counts the symbols parsed, not those the linker accepted, so it keeps its value under nosyms
     as well. */
  int nsyms;
  struct ld_plugin_symbol syms[MAX_SYMS];
};

static struct claimed files[MAX_FILES];
static int nfiles;

static const char* adds[MAX_ADDS];
static int nadds;
static const char* libs[MAX_ADDS];
static int nlibs;
static const char* libpath;
static const char* remove_path;
static const char* claim_elf;
static int opt_twice, opt_foreign, opt_nosyms, opt_v2, opt_fatal_at_read;

/* Linker callbacks, filled in by onload from the transfer vector and used by the handlers
   afterwards. */
static ld_plugin_message message;
static ld_plugin_add_symbols add_symbols;
static ld_plugin_get_symbols get_symbols;
static ld_plugin_get_symbols get_symbols_v2;
static ld_plugin_add_input_file add_input_file;
static ld_plugin_add_input_library add_input_library;
static ld_plugin_set_extra_library_path set_extra_library_path;
static ld_plugin_get_view get_view;
static ld_plugin_get_input_file get_input_file;
static ld_plugin_release_input_file release_input_file;
static ld_plugin_get_input_section_count get_section_count;
static ld_plugin_get_input_section_type get_section_type;

/* Returns a malloc'd, NUL-terminated copy of N bytes, so S itself need not be terminated. The
   caller owns the result. */
static char*
copy(const char* s, size_t n)
{
  char* p = malloc(n + 1);
  memcpy(p, s, n);
  p[n] = '\0';
  return p;
}

static int
kind_of(const char* word)
{
  /* The order follows enum ld_plugin_symbol_kind, because the index is stored directly as the
     symbol's def: "undef" gives 2, which is LDPK_UNDEF. */
  static const char* const kinds[] =
    { "def", "weakdef", "undef", "weakundef", "common" };
  int i;
  for (i = 0; i < 5; ++i)
    if (strcmp(word, kinds[i]) == 0)
      return i;
  return -1;
}

static int
vis_of(const char* word)
{
  /* The order follows enum ld_plugin_symbol_visibility, where protected is 1 and hidden is 3,
     unlike the ELF STV_ numbering. */
  static const char* const vis[] =
    { "default", "protected", "internal", "hidden" };
  int i;
  for (i = 0; i < 4; ++i)
    if (strcmp(word, vis[i]) == 0)
      return i;
  return -1;
}

/* Parses the claimed text into F's symbols.  */
static void
parse(struct claimed* f, const char* text, size_t len)
{
  /* strtok_r writes into its input and needs a terminator, so the parse runs on a private copy.
     The symbol strings are copied again below, which lets this buffer be freed at the end. */
  char* buf = copy(text, len);
  char* save = NULL;
  char* line;
  for (line = strtok_r(buf, "\n", &save); line != NULL;
       line = strtok_r(NULL, "\n", &save))
    {
      char* wsave = NULL;
      char* word = strtok_r(line, " ", &wsave);
      struct ld_plugin_symbol* s;
      int kind;
      /* A line of only spaces yields no word. Once the table holds MAX_SYMS symbols, further lines
         are ignored. */
      if (word == NULL || f->nsyms == MAX_SYMS)
	continue;
      /* The slot is only taken when nsyms is incremented. A line rejected after this point leaves
         it to the next line, and the memset clears whatever was stored there. */
      s = &f->syms[f->nsyms];
      memset(s, 0, sizeof *s);
      if (strcmp(word, "noname") == 0)
	{
	  /* An empty string rather than NULL, so that the name can still be printed with %s. */
	  s->name = copy("", 0);
	  ++f->nsyms;
	  continue;
	}
      kind = kind_of(word);
      if (kind < 0)
	continue;
      s->def = kind;
      word = strtok_r(NULL, " ", &wsave);
      if (word == NULL)
	continue;
      s->name = copy(word, strlen(word));
      /* The optional words may come in any order. A word that is neither a comdat key nor a
         visibility is read as the size, with base 0 accepting hex: "def foo 0x10 hidden" gives
         size 16 and visibility 3. */
      while ((word = strtok_r(NULL, " ", &wsave)) != NULL)
	{
	  if (strncmp(word, "comdat=", 7) == 0)
	    s->comdat_key = copy(word + 7, strlen(word + 7));
	  else if (vis_of(word) >= 0)
	    s->visibility = vis_of(word);
	  else
	    s->size = strtoull(word, NULL, 0);
	}
      ++f->nsyms;
    }
  free(buf);
}

/* Called by the linker for an input file. Returning LDPS_OK without setting *claimed declines the
   file; LDPS_ERR is returned only when the view cannot be had. */
static enum ld_plugin_status
claim_file(const struct ld_plugin_input_file* file, int* claimed)
{
  const void* view;
  struct claimed* f;
  /* Seven bytes is the length of the "PLUGSRC" marker, so the memcmp below stays within the view.
     A full table declines the file as well. */
  if (file->filesize < 7 || nfiles == MAX_FILES)
    return LDPS_OK;
  if (get_view(file->handle, &view) != LDPS_OK)
    return LDPS_ERR;
  if (claim_elf != NULL && strstr(file->name, claim_elf) != NULL)
    {
      /* An ELF object claimed without symbols: its handle names the
	 plugin object from then on.  */
      unsigned int before = 0, after = 0, type = 0;
      /* The calls are separate statements because C leaves the evaluation order of arguments open,
         and the section count has to be asked once before and once after add_symbols. */
      struct ld_plugin_section s;
      int st_before = get_section_count(file->handle, &before);
      int st_add = add_symbols(file->handle, 0, NULL);
      int st_after = get_section_count(file->handle, &after);
      s.handle = file->handle;
      /* Index 0 is the reserved null section in ELF, so 1 is the first real one. */
      s.shndx = 1;
      report("claim-elf handle %lu count %d %u add %d count %d type %d",
	     (unsigned long) (size_t) file->handle, st_before, before, st_add,
	     st_after, get_section_type(s, &type));
      *claimed = 1;
      /* This file gets no entry in files, so all_symbols_read does not ask for its symbols. */
      return LDPS_OK;
    }
  if (memcmp(view, "PLUGSRC", 7) != 0)
    return LDPS_OK;

  f = &files[nfiles++];
  /* The offset tells apart members of one archive, which can share a file name: a member at offset
     120 of libx.a becomes "libx.a@120". */
  snprintf(f->name, sizeof f->name, "%s@%lld", file->name,
	   (long long) file->offset);
  f->handle = file->handle;
  parse(f, (const char*) view + 7, file->filesize - 7);
  *claimed = 1;
  report("claim %s handle %lu", f->name, (unsigned long) (size_t) f->handle);

  /* One past the real handle stands for a file not being claimed. This runs before the regular
     call, and only the returned status is recorded. */
  if (opt_foreign)
    report("add_symbols foreign handle: %d",
	   add_symbols((char*) file->handle + 1, f->nsyms, f->syms));
  if (!opt_nosyms)
    report("add_symbols: %d", add_symbols(file->handle, f->nsyms, f->syms));
  if (opt_twice)
    report("add_symbols again: %d",
	   add_symbols(file->handle, f->nsyms, f->syms));
  return LDPS_OK;
}

/* Indexed by the value of enum ld_plugin_symbol_resolution, so the order must match it; 9 is the
   last entry. */
static const char* const resolutions[] =
  { "UNKNOWN", "UNDEF", "PREVAILING_DEF", "PREVAILING_DEF_IRONLY",
    "PREEMPTED_REG", "PREEMPTED_IR", "RESOLVED_IR", "RESOLVED_EXEC",
    "RESOLVED_DYN", "PREVAILING_DEF_IRONLY_EXP" };

/* Runs once the linker has read its inputs: reports the resolutions for every entry in files, then
   adds the files and libraries requested by options. */
static enum ld_plugin_status
all_symbols_read(void)
{
  int i, j;
  for (i = 0; i < nfiles; ++i)
    {
      struct claimed* f = &files[i];
      struct ld_plugin_input_file in;
      enum ld_plugin_status st =
	(opt_v2 ? get_symbols_v2 : get_symbols)(f->handle, f->nsyms, f->syms);
      report("get_symbols %s: %d", f->name, st);
      if (st == LDPS_OK)
	for (j = 0; j < f->nsyms; ++j)
	  {
	    int r = f->syms[j].resolution;
	    report("  %s %s", f->syms[j].name,
		   r >= 0 && r <= 9 ? resolutions[r] : "?");
	  }
      /* Asks for one symbol more than was parsed, to record the status. This goes through
         get_symbols even when v2 is set. */
      report("get_symbols too many: %d",
	     get_symbols(f->handle, f->nsyms + 1, f->syms));
      st = get_input_file(f->handle, &in);
      report("get_input_file: %d offset %lld size %lld", st,
	     (long long) in.offset, (long long) in.filesize);
      /* Only a successful get_input_file is paired with a release. */
      if (st == LDPS_OK)
	release_input_file(f->handle);
    }
  report("get_input_file past the end: %d",
	 get_input_file((void*) (size_t) 100000, NULL));
  /* Set before the libraries are added, so that the directory is known when they are looked up. */
  if (libpath != NULL)
    set_extra_library_path(libpath);
  for (i = 0; i < nadds; ++i)
    report("add_input_file %s: %d", adds[i], add_input_file(adds[i]));
  for (i = 0; i < nlibs; ++i)
    report("add_input_library %s: %d", libs[i], add_input_library(libs[i]));
  /* Comes last so that the observations above are already reported when the fatal message is sent. */
  if (opt_fatal_at_read)
    message(LDPL_FATAL, "plugin gives up");
  return LDPS_OK;
}

static enum ld_plugin_status
cleanup(void)
{
  report("cleanup");
  if (remove_path != NULL)
    unlink(remove_path);
  return LDPS_OK;
}

/* Stores pointers into OPT rather than copies, so the linker's option strings must stay valid
   until cleanup. Unknown options, and add or lib beyond MAX_ADDS, are ignored; msg= is handled in
   onload. */
static void
option(const char* opt)
{
  if (strncmp(opt, "report=", 7) == 0)
    report_path = opt + 7;
  else if (strncmp(opt, "add=", 4) == 0 && nadds < MAX_ADDS)
    adds[nadds++] = opt + 4;
  else if (strncmp(opt, "lib=", 4) == 0 && nlibs < MAX_ADDS)
    libs[nlibs++] = opt + 4;
  else if (strncmp(opt, "libpath=", 8) == 0)
    libpath = opt + 8;
  else if (strncmp(opt, "remove=", 7) == 0)
    remove_path = opt + 7;
  else if (strncmp(opt, "elf=", 4) == 0)
    claim_elf = opt + 4;
  else if (strcmp(opt, "twice") == 0)
    opt_twice = 1;
  else if (strcmp(opt, "foreign") == 0)
    opt_foreign = 1;
  else if (strcmp(opt, "nosyms") == 0)
    opt_nosyms = 1;
  else if (strcmp(opt, "v2") == 0)
    opt_v2 = 1;
  else if (strcmp(opt, "fatal-at-read") == 0)
    opt_fatal_at_read = 1;
}

/* Entry point called by the linker with a vector ended by LDPT_NULL. The first pass collects
   callbacks and options, the second reports. The three registration entries must be present, as
   they are called unconditionally. */
enum ld_plugin_status
onload(struct ld_plugin_tv* tv)
{
  struct ld_plugin_tv* p;
  const char* msgs[4];
  int nmsgs = 0, count = 0, i;
  ld_plugin_register_claim_file reg_claim = NULL;
  ld_plugin_register_all_symbols_read reg_read = NULL;
  ld_plugin_register_cleanup reg_cleanup = NULL;

  for (p = tv; p->tv_tag != LDPT_NULL; ++p)
    {
      ++count;
      switch (p->tv_tag)
	{
	case LDPT_OPTION:
	  option(p->tv_u.tv_string);
	  /* Keeps the text after "msg=" for later, since the LDPT_MESSAGE entry may follow the options
	     in the vector. At most four are kept. */
	  if (strncmp(p->tv_u.tv_string, "msg=", 4) == 0 && nmsgs < 4)
	    msgs[nmsgs++] = p->tv_u.tv_string + 4;
	  break;
	case LDPT_MESSAGE: message = p->tv_u.tv_message; break;
	case LDPT_REGISTER_CLAIM_FILE_HOOK:
	  reg_claim = p->tv_u.tv_register_claim_file;
	  break;
	case LDPT_REGISTER_ALL_SYMBOLS_READ_HOOK:
	  reg_read = p->tv_u.tv_register_all_symbols_read;
	  break;
	case LDPT_REGISTER_CLEANUP_HOOK:
	  reg_cleanup = p->tv_u.tv_register_cleanup;
	  break;
	case LDPT_ADD_SYMBOLS: add_symbols = p->tv_u.tv_add_symbols; break;
	case LDPT_GET_SYMBOLS: get_symbols = p->tv_u.tv_get_symbols; break;
	case LDPT_GET_SYMBOLS_V2:
	  get_symbols_v2 = p->tv_u.tv_get_symbols;
	  break;
	case LDPT_ADD_INPUT_FILE:
	  add_input_file = p->tv_u.tv_add_input_file;
	  break;
	case LDPT_ADD_INPUT_LIBRARY:
	  add_input_library = p->tv_u.tv_add_input_library;
	  break;
	case LDPT_SET_EXTRA_LIBRARY_PATH:
	  set_extra_library_path = p->tv_u.tv_set_extra_library_path;
	  break;
	case LDPT_GET_VIEW: get_view = p->tv_u.tv_get_view; break;
	case LDPT_GET_INPUT_SECTION_COUNT:
	  get_section_count = p->tv_u.tv_get_input_section_count;
	  break;
	case LDPT_GET_INPUT_SECTION_TYPE:
	  get_section_type = p->tv_u.tv_get_input_section_type;
	  break;
	case LDPT_GET_INPUT_FILE:
	  get_input_file = p->tv_u.tv_get_input_file;
	  break;
	case LDPT_RELEASE_INPUT_FILE:
	  release_input_file = p->tv_u.tv_release_input_file;
	  break;
	default:
	  break;
	}
    }

  /* A second pass, because report_path is set by an option that may come after entries to be
     reported. */
  for (p = tv; p->tv_tag != LDPT_NULL; ++p)
    switch (p->tv_tag)
      {
      case LDPT_API_VERSION:
      case LDPT_VARN_VERSION:
      case LDPT_LINKER_OUTPUT:
	report("tv %d %d", p->tv_tag, p->tv_u.tv_val);
	break;
      case LDPT_OUTPUT_NAME:
      case LDPT_OPTION:
	report("tv %d %s", p->tv_tag, p->tv_u.tv_string);
	break;
      default:
	break;
      }
  /* The loop stops before counting the LDPT_NULL terminator, hence the extra one. */
  report("tv entries %d", count + 1);

  /* The level is a single digit followed by a colon: "msg=1:hello" was stored as "1:hello", giving
     level 1 and the text "hello" from index 2. Passing the text through %s keeps percent signs in
     it literal. */
  for (i = 0; i < nmsgs; ++i)
    message(msgs[i][0] - '0', "%s from plugin", msgs[i] + 2);

  reg_claim(claim_file);
  reg_read(all_symbols_read);
  reg_cleanup(cleanup);
  return LDPS_OK;
}
