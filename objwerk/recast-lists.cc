// Readers of the symbol files of recast and strip: symbol lists and
// symbol rename files.
#include "recast.h"

#include "bucomm.h"

#include <cstdio>
#include <cstring>

// Splits the text in place: it writes NULs over line ends, comments and whatever follows the name,
// so `add` gets pointers into `buffer`. The caller must pass writable text that ends in NUL and
// keep it for as long as the names are used. A blank or comment-only line causes no call of `add`.
void scan_symbol_list(const char *filename, char *buffer,
                      void (*add)(const char *name, void *data), void *data)
{
  int line_count = 1;
  char *line = buffer;
  while (*line != '\0')
  {
    char *eol = line;
    while (*eol != '\n' && *eol != '\r' && *eol != '\0')
      ++eol;
    char *next = eol;
    if (*eol == '\n' || *eol == '\r')
    {
      // "\n", "\r", "\r\n" and "\n\r" each end one line.
      char other = *eol == '\n' ? '\r' : '\n';
      // The next line has to be found before the line end is overwritten with NUL. With "a\r\nb"
      // `eol` is at 1, the other character follows it, and `next` becomes 3.
      next = eol[1] == other ? eol + 2 : eol + 1;
    }
    *eol = '\0';
    char *hash = strchr(line, '#');
    if (hash)
      *hash = '\0';
    char *name = line;
    while (*name == ' ' || *name == '\t')
      ++name;
    char *name_end = name;
    while (*name_end != '\0' && *name_end != ' ' && *name_end != '\t')
      ++name_end;
    if (*name_end != '\0')
    {
      char *extra = name_end;
      while (*extra == ' ' || *extra == '\t')
        ++extra;
      if (*extra != '\0')
        non_fatal(_("%s:%d: Ignoring rubbish found on this line"), filename,
                  line_count);
      *name_end = '\0';
    }
    if (name_end > name)
      add(name, data);
    line = next;
    ++line_count;
  }
}

// Returns an empty string on success and a finished message with file name and line number
// otherwise. Pairs are handed over line by line, so those before a faulty line have already
// reached `pair`; the names passed are valid only during that call.
std::string parse_redefine_text(const char *filename, const char *text,
                                size_t size,
                                void (*pair)(const char *source,
                                             const char *target, void *data),
                                void *data)
{
  char message[100];
  auto failure = [&](const char *format, int line) {
    snprintf(message, sizeof message, "%d", line);
    std::string out = format;
    size_t f = out.find("%s");
    out.replace(f, 2, filename);
    size_t d = out.find("%d");
    out.replace(d, 2, message);
    return out;
  };
  size_t pos = 0;
  int lineno = 1;
  // The cast matters: a byte 0xff held in a signed char would equal EOF and end the file early.
  // Positions past the end give EOF, so the loops below need no bounds test of their own.
  auto at = [&](size_t i) { return i < size ? (int)(unsigned char)text[i] : EOF; };
  auto is_blank = [](int c) { return c == ' ' || c == '\t'; };
  auto ends_name = [&](int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\0'
           || c == '#' || c == EOF;
  };
  while (at(pos) != EOF)
  {
    int c = at(pos);
    if (c == '#')
    {
      // Comment line.
      while (at(pos) != EOF && at(pos) != '\n')
        ++pos;
      if (at(pos) == '\n')
        ++pos;
      ++lineno;
      continue;
    }
    size_t old_start = pos;
    while (!ends_name(at(pos)))
      ++pos;
    std::string old_name(text + old_start, pos - old_start);
    if (at(pos) == EOF)
      return failure(_("%s:%d: premature end of file"), lineno);
    bool hash_after_old = !old_name.empty() && at(pos) == '#';
    while (is_blank(at(pos)))
      ++pos;
    c = at(pos);
    if (hash_after_old || c == '#' || c == '\n' || c == '\r' || c == '\0')
      return failure(_("%s:%d: missing new symbol name"), lineno);
    if (c == EOF)
      return failure(_("%s:%d: premature end of file"), lineno);
    size_t new_start = pos;
    while (!ends_name(at(pos)))
      ++pos;
    std::string new_name(text + new_start, pos - new_start);
    if (at(pos) == EOF)
      return failure(_("%s:%d: premature end of file"), lineno);
    if (at(pos) != '#')
    {
      while (is_blank(at(pos)))
        ++pos;
    }
    c = at(pos);
    if (c == '#')
    {
      while (at(pos) != EOF && at(pos) != '\n')
        ++pos;
      c = at(pos);
    }
    // A '\r' is accepted here just as the first half of "\r\n"; alone it stays in `c` and is
    // reported as garbage.
    if (c == '\r' && at(pos + 1) == '\n')
      ++pos, c = '\n';
    if (c == '\n')
      ++pos;
    else if (c != EOF)
      return failure(_("%s:%d: garbage found at end of line"), lineno);
    if (!old_name.empty())
      pair(old_name.c_str(), new_name.c_str(), data);
    ++lineno;
  }
  return std::string();
}

