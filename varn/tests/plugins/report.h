/* The test plugins' report file: each observation appended as a line.  */

#ifndef VARN_TEST_PLUGIN_REPORT_H
#define VARN_TEST_PLUGIN_REPORT_H

#include <stdarg.h>
#include <stdio.h>

/* Set from the plugin's report=PATH option; null: nothing is written.  */
static const char* report_path;

static void
report(const char* format, ...)
{
  FILE* f;
  va_list args;
  if (report_path == NULL)
    return;
  f = fopen(report_path, "a");
  if (f == NULL)
    return;
  va_start(args, format);
  vfprintf(f, format, args);
  va_end(args);
  fputc('\n', f);
  fclose(f);
}

#endif /* !defined(VARN_TEST_PLUGIN_REPORT_H) */
