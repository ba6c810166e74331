/* A test plugin that claims nothing: it looks at the sections of every
   ELF object offered and puts the ".text.*" sections into the reverse of
   the order it met them.

   Options (--plugin-opt): report=PATH appends every observation to PATH;
   order asks for the reverse order (dup: its first section listed again
   last); segment=NAME asks for a segment of its own for the ".text.*"
   sections.  */

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "plugin-api.h"
#include "report.h"

#define MAX_SECTIONS 64

static const char* segment_name;
static int opt_order, opt_dup;

static ld_plugin_get_input_section_count get_count;
static ld_plugin_get_input_section_type get_type;
static ld_plugin_get_input_section_name get_name;
static ld_plugin_get_input_section_contents get_contents;
static ld_plugin_update_section_order update_order;
static ld_plugin_allow_section_ordering allow_ordering;
static ld_plugin_allow_unique_segment_for_sections allow_segment;
static ld_plugin_unique_segment_for_sections unique_segment;

static struct ld_plugin_section texts[MAX_SECTIONS];
static unsigned int ntexts;
static const void* first_handle;
static int seen_any;

static enum ld_plugin_status
claim_file(const struct ld_plugin_input_file* file, int* claimed)
{
  unsigned int count = 0, i, type;
  struct ld_plugin_section s;
  char* name;
  const unsigned char* contents;
  size_t len;

  (void) claimed;
  if (get_count(file->handle, &count) != LDPS_OK)
    {
      report("not ELF: %s", file->name);
      return LDPS_OK;
    }
  report("object %s handle %lu sections %u", file->name,
	 (unsigned long) (size_t) file->handle, count);
  s.handle = file->handle;
  for (i = 1; i < count; ++i)
    {
      s.shndx = i;
      if (get_type(s, &type) != LDPS_OK || get_name(s, &name) != LDPS_OK)
	{
	  report("section %u refused", i);
	  continue;
	}
      if (strncmp(name, ".text.", 6) == 0)
	{
	  get_contents(s, &contents, &len);
	  report("  %s type %u size %zu", name, type, len);
	  if (ntexts < MAX_SECTIONS)
	    texts[ntexts++] = s;
	}
      free(name);
    }

  /* Out of range, past the end of the list, an earlier object.  */
  s.shndx = count;
  report("index past the count: type %d", get_type(s, &type));
  s.shndx = 1;
  /* Handles are opaque and may be null: offset them as integers.  */
  s.handle = (const void*) ((uintptr_t) file->handle + 1000);
  report("handle past the end: type %d", get_type(s, &type));
  report("handle past the end: count %d",
	 get_count(s.handle, &count));
  if (seen_any)
    {
      s.handle = first_handle;
      report("earlier object: name %d", get_name(s, &name));
    }
  else
    {
      first_handle = file->handle;
      seen_any = 1;
    }
  return LDPS_OK;
}

static enum ld_plugin_status
all_symbols_read(void)
{
  unsigned int count;
  struct ld_plugin_section rev[MAX_SECTIONS + 1];
  unsigned int i;

  report("count outside the claim: %d", get_count(first_handle, &count));
  report("empty order: %d", update_order(NULL, 0));
  report("null order: %d", update_order(NULL, 1));
  for (i = 0; i < ntexts; ++i)
    rev[i] = texts[ntexts - 1 - i];
  if (opt_order)
    {
      /* With dup the first listed comes again at the end.  */
      unsigned int n = ntexts;
      if (opt_dup && n > 0)
	rev[n++] = rev[0];
      report("order: %d", update_order(rev, n));
    }
  if (segment_name != NULL)
    report("segment: %d",
	   unique_segment(segment_name, 5, 0x1000, texts, ntexts));
  return LDPS_OK;
}

enum ld_plugin_status
onload(struct ld_plugin_tv* tv)
{
  struct ld_plugin_tv* p;
  ld_plugin_register_claim_file reg_claim = NULL;
  ld_plugin_register_all_symbols_read reg_read = NULL;

  for (p = tv; p->tv_tag != LDPT_NULL; ++p)
    switch (p->tv_tag)
      {
      case LDPT_OPTION:
	if (strncmp(p->tv_u.tv_string, "report=", 7) == 0)
	  report_path = p->tv_u.tv_string + 7;
	else if (strcmp(p->tv_u.tv_string, "order") == 0)
	  opt_order = 1;
	else if (strcmp(p->tv_u.tv_string, "dup") == 0)
	  opt_dup = 1;
	else if (strncmp(p->tv_u.tv_string, "segment=", 8) == 0)
	  segment_name = p->tv_u.tv_string + 8;
	break;
      case LDPT_REGISTER_CLAIM_FILE_HOOK:
	reg_claim = p->tv_u.tv_register_claim_file;
	break;
      case LDPT_REGISTER_ALL_SYMBOLS_READ_HOOK:
	reg_read = p->tv_u.tv_register_all_symbols_read;
	break;
      case LDPT_GET_INPUT_SECTION_COUNT:
	get_count = p->tv_u.tv_get_input_section_count;
	break;
      case LDPT_GET_INPUT_SECTION_TYPE:
	get_type = p->tv_u.tv_get_input_section_type;
	break;
      case LDPT_GET_INPUT_SECTION_NAME:
	get_name = p->tv_u.tv_get_input_section_name;
	break;
      case LDPT_GET_INPUT_SECTION_CONTENTS:
	get_contents = p->tv_u.tv_get_input_section_contents;
	break;
      case LDPT_UPDATE_SECTION_ORDER:
	update_order = p->tv_u.tv_update_section_order;
	break;
      case LDPT_ALLOW_SECTION_ORDERING:
	allow_ordering = p->tv_u.tv_allow_section_ordering;
	break;
      case LDPT_ALLOW_UNIQUE_SEGMENT_FOR_SECTIONS:
	allow_segment = p->tv_u.tv_allow_unique_segment_for_sections;
	break;
      case LDPT_UNIQUE_SEGMENT_FOR_SECTIONS:
	unique_segment = p->tv_u.tv_unique_segment_for_sections;
	break;
      default:
	break;
      }

  if (opt_order)
    allow_ordering();
  if (segment_name != NULL)
    allow_segment();
  reg_claim(claim_file);
  reg_read(all_symbols_read);
  return LDPS_OK;
}
