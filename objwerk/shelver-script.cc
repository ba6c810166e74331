// Scanner and parser of the librarian script language. Each line is one
// command; a command's action runs as soon as the command is complete, a
// line that does not parse gives one syntax-error message and is skipped
// up to its newline.
#include "shelver-script.h"

#include "elfcomm.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
  // What the scanner hands to the parser. Only the names carry a value, left in scanner::text;
  // blanks, comments and continued line ends give no token at all.
  enum token_kind
  {
    T_EOF,
    T_NEWLINE,
    T_LPAREN,
    T_RPAREN,
    T_COMMA,
    T_FILENAME,
    T_ADDLIB,
    T_ADDMOD,
    T_CLEAR,
    T_CREATE,
    T_DELETE,
    T_DIRECTORY,
    T_END,
    T_EXTRACT,
    T_FULLDIR,
    T_HELP,
    T_LIST,
    T_OPEN,
    T_REPLACE,
    T_VERBOSE,
    T_SAVE
  };

  // A command matches in all capitals or all small letters: OPEN and open are keywords, Open is a
  // file name.
  const struct
  {
    const char *upper, *lower;
    token_kind kind;
  } keywords[] = {
    {"ADDLIB", "addlib", T_ADDLIB},       {"ADDMOD", "addmod", T_ADDMOD},
    {"CLEAR", "clear", T_CLEAR},          {"CREATE", "create", T_CREATE},
    {"DELETE", "delete", T_DELETE},       {"DIRECTORY", "directory", T_DIRECTORY},
    {"END", "end", T_END},                {"EXTRACT", "extract", T_EXTRACT},
    {"FULLDIR", "fulldir", T_FULLDIR},    {"HELP", "help", T_HELP},
    {"LIST", "list", T_LIST},             {"OPEN", "open", T_OPEN},
    {"REPLACE", "replace", T_REPLACE},    {"VERBOSE", "verbose", T_VERBOSE},
    {"SAVE", "save", T_SAVE},
  };

  // Commas, parentheses, '+', '*' and ';' are left out, so they end a name even without a blank:
  // a.o;note is the name a.o and a comment.
  bool is_name_char(int c)
  {
    return isalnum(c) || c == '$' || c == '-' || c == '.' || c == '/'
           || c == ':' || c == '\\' || c == '_';
  }

  // Works with one character of lookahead. Characters that fit no token, a tab among them, are
  // echoed to the output stream and skipped, not reported as errors.
  class scanner
  {
  public:
    scanner(FILE *in, FILE *out) : in_(in), out_(out) {}

    /// Newlines read so far.
    int lines = 0;
    // The last name read, keyword or file name. The next one overwrites it, so the parser copies
    // it before asking for another token.
    std::string text;

    token_kind next()
    {
      for (;;)
      {
        int c = get();
        if (c == EOF)
          return T_EOF;
        if (c == ' ')
          continue;
        if (c == '+')
        {
          // Lines are joined only when the newline directly follows the plus. It is counted but
          // gives no token, so the command goes on and no prompt appears.
          int d = get();
          if (d == '\n')
          {
            ++lines;
            continue;
          }
          unget(d);
          putc(c, out_);
          continue;
        }
        if (c == '*' || c == ';')
        {
          // A comment, up to the end of the line.
          while ((c = get()) != EOF && c != '\n')
            ;
          // The newline goes back so that it still ends the command before the comment.
          unget(c);
          continue;
        }
        if (c == '\n')
        {
          ++lines;
          return T_NEWLINE;
        }
        if (c == '(')
          return T_LPAREN;
        if (c == ')')
          return T_RPAREN;
        if (c == ',')
          return T_COMMA;
        if (is_name_char(c))
        {
          text.assign(1, (char)c);
          while ((c = get()) != EOF && is_name_char(c))
            text += (char)c;
          unget(c);
          // Compared once the whole name is read: list.o is a file name, but a bare list is the
          // command even where a file name is expected.
          for (const auto &k : keywords)
            if (text == k.upper || text == k.lower)
              return k.kind;
          return T_FILENAME;
        }
        putc(c, out_);
      }
    }

  private:
    int get()
    {
      if (pushed_ != -2)
      {
        int c = pushed_;
        pushed_ = -2;
        return c;
      }
      return getc(in_);
    }
    // There is one slot: a second call before the next get() would lose the first character.
    void unget(int c) { pushed_ = c; }

    FILE *in_;
    FILE *out_;
    // -2 marks the slot as empty. EOF could not, as it is itself pushed back when a name or
    // comment runs to the end of input.
    int pushed_ = -2;
  };

  // Gathers a command's arguments, runs its action, and only then checks that the line ends. So
  // OPEN x.a y opens x.a first and reports the syntax error afterwards.
  class parser
  {
  public:
    parser(FILE *in, FILE *out, const script_actions &a)
      : scan_(in, out), out_(out), a_(a)
    {
    }

    void run()
    {
      a_.prompt();
      for (;;)
      {
        token_kind t = scan_.next();
        switch (t)
        {
        // The end of input does not call the end action; only END does.
        case T_EOF:
          return;
        case T_NEWLINE:
          a_.prompt();
          continue;
        case T_END:
          // Stops the script at once, with the rest of the line unread.
          a_.end();
          return;
        case T_FILENAME:
          // A lone file name is a line of its own kind: the message, and
          // the line must end there.
          syntax_error();
          if (!finish_line())
            return;
          continue;
        case T_OPEN:
        case T_CREATE:
        {
          token_kind n = scan_.next();
          if (n != T_FILENAME)
          {
            if (!recover(n))
              return;
            continue;
          }
          // The second argument is 1 for CREATE and 0 for OPEN. The parser must not free the copy:
          // shelver_open keeps the pointer for SAVE.
          a_.open(copy(), t == T_CREATE);
          if (!finish_line())
            return;
          continue;
        }
        case T_CLEAR:
        case T_LIST:
        case T_SAVE:
        case T_VERBOSE:
          if (t == T_CLEAR)
            a_.clear();
          else if (t == T_LIST)
            a_.list_();
          else if (t == T_SAVE)
            a_.save();
          else
            a_.verbose();
          if (!finish_line())
            return;
          continue;
        case T_ADDMOD:
        case T_DELETE:
        case T_REPLACE:
        case T_EXTRACT:
        {
          list *names = nullptr;
          bool bad;
          // Having no names is no error: DELETE alone on a line runs its action with a null list.
          // n is the token after the names.
          token_kind n = names_(&names, scan_.next(), &bad);
          if (bad)
          {
            // Nothing is run for a bad list, even if its first names were read.
            if (!recover(n))
              return;
            continue;
          }
          if (t == T_ADDMOD)
            a_.addmod(names);
          else if (t == T_DELETE)
            a_.delete_(names);
          else if (t == T_REPLACE)
            a_.replace(names);
          else
            a_.extract(names);
          if (!end_of_line(n))
            return;
          continue;
        }
        case T_ADDLIB:
        case T_DIRECTORY:
        {
          token_kind n = scan_.next();
          if (n != T_FILENAME)
          {
            if (!recover(n))
              return;
            continue;
          }
          char *name = copy();
          list *names = nullptr;
          n = scan_.next();
          // Without parentheses names stays null, which map_over_list takes as every member; an
          // empty pair has the same effect.
          if (n == T_LPAREN)
          {
            bool bad;
            n = names_(&names, scan_.next(), &bad);
            if (bad || n != T_RPAREN)
            {
              if (!recover(n))
                return;
              continue;
            }
            // Moves past the parenthesis, so that with or without a list n is the first token
            // after it.
            n = scan_.next();
          }
          if (t == T_ADDLIB)
          {
            a_.addlib(name, names);
            if (!end_of_line(n))
              return;
            continue;
          }
          char *output = nullptr;
          // Only DIRECTORY takes a name here. In ADDLIB x.a y, the library is added and y then
          // gives a syntax error.
          if (n == T_FILENAME)
          {
            output = copy();
            n = scan_.next();
          }
          a_.directory(name, names, output);
          if (!end_of_line(n))
            return;
          continue;
        }
        default:
          // HELP, FULLDIR and stray punctuation start no command.
          if (!recover(t))
            return;
          continue;
        }
      }
    }

  private:
    char *copy() { return strdup(scan_.text.c_str()); }

    // names: names [","] file-name | empty. Returns the token after them.
    // A comma not followed by a file name sets `bad`.
    token_kind names_(list **names, token_kind t, bool *bad)
    {
      *bad = false;
      for (;;)
      {
        if (t == T_COMMA)
        {
          token_kind n = scan_.next();
          if (n != T_FILENAME)
          {
            *bad = true;
            return n;
          }
          t = n;
        }
        if (t != T_FILENAME)
          return t;
        list *l = (list *)malloc(sizeof *l);
        l->name = copy();
        // Prepending turns the order round: a.o, b.o is stored as b.o, a.o. shelver_addmod
        // prepends once more and so restores it.
        l->next = *names;
        *names = l;
        t = scan_.next();
      }
    }

    void syntax_error()
    {
      // The count covers newlines already read: with a token of the third line in hand it is 2,
      // and 3 is printed.
      fprintf(out_, _("Syntax error in archive script, line %d\n"),
              scan_.lines + 1);
    }

    // The message for the offending token, then everything up to the
    // newline goes. False at the end of input.
    bool recover(token_kind t)
    {
      syntax_error();
      // When the offending token is the newline itself nothing is skipped; reading on would
      // swallow the next command.
      while (t != T_NEWLINE && t != T_EOF)
        t = scan_.next();
      if (t == T_EOF)
        return false;
      a_.prompt();
      return true;
    }

    // For commands that had to read one token too far, which is passed in. Input ending without a
    // newline counts as a syntax error, although the action has already run.
    bool end_of_line(token_kind t)
    {
      if (t == T_NEWLINE)
      {
        a_.prompt();
        return true;
      }
      if (t == T_EOF)
      {
        syntax_error();
        return false;
      }
      return recover(t);
    }

    // For commands whose last token read is still their own, so the one after it must be fetched.
    bool finish_line() { return end_of_line(scan_.next()); }

    scanner scan_;
    FILE *out_;
    // A reference, so the table must outlive the parser.
    const script_actions &a_;
  };
}

// The result is 0 even after syntax errors, which show only as messages on `out`.
int run_script(FILE *in, FILE *out, const script_actions &actions)
{
  parser p(in, out, actions);
  p.run();
  return 0;
}
