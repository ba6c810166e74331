// script.cc -- the script lexer, the parser closure and its callbacks,
// script options and the script readers.

#include <fnmatch.h>
#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// The C library declares basename already.
#define HAVE_DECL_BASENAME 1
#include <libiberty/demangle.h>

#include "varn.h"
#include "dirsearch.h"
#include "fileread.h"
#include "layout.h"
#include "options.h"
#include "parameters.h"
#include "placeholders.h"
#include "readsyms.h"
#include "script.h"
#include "script-sections.h"
#include "symtab.h"
#include "target-select.h"
#include "token.h"
#include "yyscript.h"

namespace varn
{

// Reading the text of a script file.

void
Lex::read_file(Input_file* input_file, std::string* contents)
{
  // The size is read once before the loop and bounds both the reservation and the reads. Bytes are
  // appended by length, so a NUL inside the file reaches *CONTENTS, where Lex::next_token later
  // turns it into an invalid token.
  off_t filesize = input_file->file().filesize();
  contents->clear();
  contents->reserve(filesize);

  off_t off = 0;
  unsigned char buf[8192];
  while (off < filesize)
    {
      // Each pass copies at most one buffer: a file of 10000 bytes takes a read of 8192 and then
      // one of 1808. An empty file skips the loop and leaves *CONTENTS empty.
      off_t get = sizeof buf;
      if (get > filesize - off)
	get = filesize - off;
      input_file->file().read(off, get, buf);
      contents->append(reinterpret_cast<char*>(&buf[0]), get);
      off += get;
    }
}

// Name characters.

static inline bool
is_letter(char c)
{ return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The range test is independent of the locale, and it gives a defined answer for negative char
// values, which isdigit does not.
static inline bool
is_digit(char c)
{ return c >= '0' && c <= '9'; }

static inline bool
is_hex_digit(char c)
{
  return (is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

// How many characters at P continue a name in MODE: 0, 1, or 2 for a
// "::" pair in version scripts and dynamic lists.
static int
name_continuation_length(Lex::Mode mode, const char* p)
{
  // Letters, digits, '_', '.' and '$' continue a name whatever the mode. The rest depends on the
  // mode, because the same character is an operator in one context and part of a file name or a
  // pattern in another.
  char c = *p;
  if (is_letter(c) || is_digit(c) || c == '_' || c == '.' || c == '$')
    return 1;
  // In LINKER_SCRIPT mode "x=1" is therefore a single name, while in EXPRESSION mode it splits
  // into "x", "=" and "1". In the same way "a-b" is a subtraction only in EXPRESSION mode.
  switch (c)
    {
    case '/':
    case '\\':
    case '~':
    case '=':
    case '+':
    case ',':
      return mode == Lex::LINKER_SCRIPT ? 1 : 0;
    case '*':
    case '[':
    case '?':
    case '-':
    case ']':
      return mode != Lex::EXPRESSION ? 1 : 0;
    case '^':
      return (mode == Lex::VERSION_SCRIPT || mode == Lex::DYNAMIC_LIST)
	      ? 1 : 0;
    case ':':
      if (mode == Lex::LINKER_SCRIPT)
	return 1;
      // Only a double colon joins a name here: "std::foo" stays whole, while "global:" ends before
      // its colon and leaves ':' as an operator. Reading p[1] stays within the text, since *P is
      // not its terminating NUL.
      if ((mode == Lex::VERSION_SCRIPT || mode == Lex::DYNAMIC_LIST)
	  && p[1] == ':')
	return 2;
      return 0;
    default:
      return 0;
    }
}

bool
Lex::can_continue_name(const char* p)
{ return name_continuation_length(this->mode_, p) > 0; }

// Narrower than the test for continuing a name: digits start numbers, and '-', '+' or '=' at the
// start of a token are operators. C2 is the character after C and decides the ambiguous cases.
bool
Lex::can_start_name(char c, char c2)
{
  if (is_letter(c) || c == '_' || c == '.' || c == '$')
    return true;
  switch (c)
    {
    case '/':
    case '\\':
      return this->mode_ == LINKER_SCRIPT;
    case '~':
      // C2 is a single character, so the callee must not look past it. That holds because this
      // call is reached in LINKER_SCRIPT mode, where name_continuation_length examines one
      // character and does not look for a "::" pair.
      return this->mode_ == LINKER_SCRIPT && this->can_continue_name(&c2);
    case '*':
    case '[':
      // In a linker script '*' is a pattern if a name character follows and an operator otherwise:
      // "*.o" is a name, but the '*' of "*(.text)" comes out alone. In version scripts and dynamic
      // lists it starts a name even when it stands by itself.
      return (this->mode_ == VERSION_SCRIPT
	      || this->mode_ == DYNAMIC_LIST
	      || (this->mode_ == LINKER_SCRIPT
		  && this->can_continue_name(&c2)));
    default:
      return false;
    }
}

// Multi-character operators, longest first.

struct Lex_operator
{
  const char* text;
  int code;
};

// These must be tried before the two-character table, or "<<=" would be read as "<<" followed by
// "=".
static const Lex_operator three_char_operators[] =
{
  { "<<=", LSHIFTEQ },
  { ">>=", RSHIFTEQ }
};

// Tried before the single characters for the same reason. The order of the entries within this
// table is free, since all have the same length and differ from each other.
static const Lex_operator two_char_operators[] =
{
  { "+=", PLUSEQ },
  { "-=", MINUSEQ },
  { "*=", MULTEQ },
  { "/=", DIVEQ },
  { "&=", ANDEQ },
  { "|=", OREQ },
  { "||", OROR },
  { "&&", ANDAND },
  { "==", EQ },
  { "!=", NE },
  { "<=", LE },
  { ">=", GE },
  { "<<", LSHIFT },
  { ">>", RSHIFT }
};

// The code of such a token is the character itself, so the grammar refers to it as a character
// literal.
static const char one_char_operators[] = "+-*/%!&|^~<>=(){}[],;:?";

// Skips blanks and comments, then tries a name, a quoted string, a number and an operator, in that
// order. *PP is left just behind the token. The text has to end in a NUL, which stops every scan
// below.
Token
Lex::get_token(const char** pp)
{
  const char* p = *pp;

  while (true)
    {
      // Blanks and newlines.
      if (*p == ' ' || *p == '\t' || *p == '\r')
	{
	  // A carriage return counts as a blank, so scripts with CRLF line ends read like others.
	  ++p;
	  continue;
	}
      if (*p == '\n')
	{
	  ++p;
	  ++this->lineno_;
	  // Character positions are computed from the start of the current line, so wherever a newline
	  // is consumed, linestart_ has to move together with lineno_.
	  this->linestart_ = p;
	  continue;
	}

      if (*p == '\0')
	{
	  *pp = p;
	  // *PP stays on the NUL instead of passing it. A further call gives end of file again, and
	  // next_token can compare the position with the real end of the text.
	  return this->make_token(Token::TOKEN_EOF, p);
	}

      // C comments, in every mode.
      if (p[0] == '/' && p[1] == '*')
	{
	  // The position is saved first because the scan below moves lineno_ and linestart_. An
	  // unterminated comment is then reported where it opens, not at the end of the file. Comments
	  // must be recognized before names, as '/' can start a name in a linker script.
	  int lineno = this->lineno_;
	  int charpos = static_cast<int>(p - this->linestart_ + 1);
	  const char* q = p + 2;
	  while (*q != '\0' && !(q[0] == '*' && q[1] == '/'))
	    {
	      if (*q == '\n')
		{
		  ++this->lineno_;
		  this->linestart_ = q + 1;
		}
	      ++q;
	    }
	  if (*q == '\0')
	    {
	      *pp = q;
	      // The token is built directly from the saved numbers, since by now the lexer's own line
	      // data describes the end of the text.
	      return Token(Token::TOKEN_INVALID, lineno, charpos);
	    }
	  p = q + 2;
	  continue;
	}

      // Line comments.
      if (*p == '#')
	{
	  // The comment runs through its newline, which is counted here because the loop above will
	  // not see it. On a last line without a newline the comment ends in an end-of-file token.
	  const char* q = p + 1;
	  while (*q != '\0' && *q != '\n')
	    ++q;
	  if (*q == '\0')
	    {
	      *pp = q;
	      return this->make_token(Token::TOKEN_EOF, p);
	    }
	  p = q + 1;
	  ++this->lineno_;
	  this->linestart_ = p;
	  continue;
	}

      break;
    }

  const char* start = p;

  // Names.
  if (this->can_start_name(p[0], p[1]))
    {
      const char* q = p + 1;
      int n;
      while ((n = name_continuation_length(this->mode_, q)) > 0)
	q += n;
      *pp = q;
      return this->make_token(Token::TOKEN_STRING, start, q - start, start);
    }

  // Quoted strings.
  if (*p == '"')
    {
      // A quoted string has no escape sequences and cannot span lines. A newline or the end of the
      // text before the closing quote makes the token invalid.
      const char* q = p + 1;
      while (*q != '"' && *q != '\n' && *q != '\0')
	++q;
      if (*q != '"')
	{
	  *pp = q;
	  return this->make_token(Token::TOKEN_INVALID, start);
	}
      *pp = q + 1;
      // The value leaves out both quotes and may be empty, while the position is that of the
      // opening quote. The quoted type keeps words such as "SECTIONS" from being looked up as
      // keywords in yylex.
      return this->make_token(Token::TOKEN_QUOTED_STRING, p + 1, q - (p + 1),
			      start);
    }

  // Numbers.
  if (is_digit(*p))
    {
      const char* q;
      // A hex digit must follow the "0x". Without one, as in "0xz", the number ends after the 0
      // and "xz" is left for the next call.
      if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && is_hex_digit(p[2]))
	{
	  q = p + 2;
	  while (is_hex_digit(*q))
	    ++q;
	}
      else
	{
	  q = p;
	  while (is_digit(*q))
	    ++q;
	}
      // One size suffix belongs to the token, so "64K" is a single number. Token::integer_value
      // strips it and applies it.
      if (*q == 'K' || *q == 'k' || *q == 'M' || *q == 'm')
	++q;
      *pp = q;
      return this->make_token(Token::TOKEN_INTEGER, start, q - start, start);
    }

  // Operators.
  for (const Lex_operator& op : three_char_operators)
    if (strncmp(p, op.text, 3) == 0)
      {
	*pp = p + 3;
	return this->make_token(op.code, start);
      }
  for (const Lex_operator& op : two_char_operators)
    if (strncmp(p, op.text, 2) == 0)
      {
	*pp = p + 2;
	return this->make_token(op.code, start);
      }
  // strchr would also find the terminating NUL of the list, but *P cannot be NUL here, as that
  // case returned as end of file above.
  if (strchr(one_char_operators, *p) != NULL)
    {
      *pp = p + 1;
      return this->make_token(static_cast<unsigned char>(*p), start);
    }

  *pp = p + 1;
  // *PP has moved past the unknown byte, so a caller that goes on after the error makes progress.
  return this->make_token(Token::TOKEN_INVALID, start);
}

// The result points to a member that the next call overwrites. Whatever is needed from a token
// must be taken before asking for another.
const Token*
Lex::next_token()
{
  // The first call returns an artificial token that selects the grammar's starting rule, such as
  // PARSING_LINKER_SCRIPT or PARSING_DEFSYM. This is how one parser serves linker scripts, version
  // scripts, dynamic lists and --defsym. Clearing the field makes it happen once.
  if (this->first_token_ != 0)
    {
      this->token_ = Token(this->first_token_, 0, 0);
      this->first_token_ = 0;
      return &this->token_;
    }

  // get_token takes a NUL for the end of the text. If the position is still short of
  // input_length_, the NUL lies inside the file, and the token becomes invalid below so that the
  // rest of the script is not dropped without a message.
  this->token_ = this->get_token(&this->current_);

  // A NUL byte inside the text.
  if (this->token_.is_eof()
      && this->current_ < this->input_string_ + this->input_length_)
    this->token_ = Token(Token::TOKEN_INVALID, this->token_.lineno(),
			 this->token_.charpos());

  return &this->token_;
}

// Converts the spelling of a number, suffix included. "0x10K" gives 16 * 1024 = 16384 and "2M"
// gives 2097152. The token must be an integer, whose spelling starts with a digit, so len is at
// least 1.
uint64_t
Token::integer_value(bool* ok) const
{
  varn_assert(this->classification_ == TOKEN_INTEGER);
  size_t len = this->value_length_;
  uint64_t multiplier = 1;
  char last = this->value_[len - 1];
  if (last == 'K' || last == 'k')
    {
      multiplier = 1024;
      --len;
    }
  else if (last == 'M' || last == 'm')
    {
      multiplier = 1024 * 1024;
      --len;
    }
  // The spelling points into the script text and is not NUL-terminated, so strtoull needs a copy,
  // cut before the suffix.
  std::string digits(this->value_, len);
  char* end;
  errno = 0;
  // Base 0 follows C: "0x" means hex and a leading 0 means octal, so "010" is 8.
  unsigned long long v = strtoull(digits.c_str(), &end, 0);
  // The conversion must have used every digit. For "08" it stops at the 8, which is no octal
  // digit, and *OK becomes false.
  if (ok != NULL)
    *ok = (end == digits.c_str() + len);
  return static_cast<uint64_t>(v) * multiplier;
}

// Keyword tables.

int
Keyword_to_parsecode::keyword_to_parsecode(const char* keyword,
					   size_t len) const
{
  // A binary search over the half-open range [lo, hi), which is why the tables have to be sorted.
  // The result is 0 for a word that is not a keyword, so no keyword may have parse code 0.
  int lo = 0;
  int hi = this->keyword_count_;
  while (lo < hi)
    {
      int mid = lo + (hi - lo) / 2;
      const char* word = this->keyword_parsecodes_[mid].keyword;
      int cmp = strncmp(keyword, word, len);
      // KEYWORD has a length and no terminator, so strncmp also reports equality when it is just
      // the beginning of a longer table word. "AS" against "ASSERT" compares equal over 2
      // characters; as word[2] is 'S', the shorter word sorts first and the search goes left.
      if (cmp == 0 && word[len] != '\0')
	cmp = -1;
      if (cmp < 0)
	hi = mid;
      else if (cmp > 0)
	lo = mid + 1;
      else
	return this->keyword_parsecodes_[mid].parsecode;
    }
  return 0;
}

// Entries must stay in strcmp order, or the binary search misses some of them. In ASCII the
// capitals come before '_' and '_' before the small letters, hence ASSERT before AS_NEEDED and the
// lower-case words at the end. Several spellings may share a code: "l" and "len" both mean LENGTH,
// "o" and "org" mean ORIGIN.
static const Keyword_parsecode script_keyword_parsecodes[] =
{
  { "ABSOLUTE", ABSOLUTE },
  { "ADDR", ADDR },
  { "ALIGN", ALIGN_K },
  { "ALIGNOF", ALIGNOF },
  { "ASSERT", ASSERT_K },
  { "AS_NEEDED", AS_NEEDED },
  { "AT", AT },
  { "BIND", BIND },
  { "BLOCK", BLOCK },
  { "BYTE", BYTE },
  { "CONSTANT", CONSTANT },
  { "CONSTRUCTORS", CONSTRUCTORS },
  { "COPY", COPY },
  { "CREATE_OBJECT_SYMBOLS", CREATE_OBJECT_SYMBOLS },
  { "DATA_SEGMENT_ALIGN", DATA_SEGMENT_ALIGN },
  { "DATA_SEGMENT_END", DATA_SEGMENT_END },
  { "DATA_SEGMENT_RELRO_END", DATA_SEGMENT_RELRO_END },
  { "DEFINED", DEFINED },
  { "DSECT", DSECT },
  { "ENTRY", ENTRY },
  { "EXCLUDE_FILE", EXCLUDE_FILE },
  { "EXTERN", EXTERN },
  { "FILL", FILL },
  { "FLOAT", FLOAT },
  { "FORCE_COMMON_ALLOCATION", FORCE_COMMON_ALLOCATION },
  { "GROUP", GROUP },
  { "HLL", HLL },
  { "INCLUDE", INCLUDE },
  { "INFO", INFO },
  { "INHIBIT_COMMON_ALLOCATION", INHIBIT_COMMON_ALLOCATION },
  { "INPUT", INPUT },
  { "KEEP", KEEP },
  { "LENGTH", LENGTH },
  { "LOADADDR", LOADADDR },
  { "LONG", LONG },
  { "MAP", MAP },
  { "MAX", MAX_K },
  { "MEMORY", MEMORY },
  { "MIN", MIN_K },
  { "NEXT", NEXT },
  { "NOCROSSREFS", NOCROSSREFS },
  { "NOFLOAT", NOFLOAT },
  { "NOLOAD", NOLOAD },
  { "ONLY_IF_RO", ONLY_IF_RO },
  { "ONLY_IF_RW", ONLY_IF_RW },
  { "OPTION", OPTION },
  { "ORIGIN", ORIGIN },
  { "OUTPUT", OUTPUT },
  { "OUTPUT_ARCH", OUTPUT_ARCH },
  { "OUTPUT_FORMAT", OUTPUT_FORMAT },
  { "OVERLAY", OVERLAY },
  { "PHDRS", PHDRS },
  { "PROVIDE", PROVIDE },
  { "PROVIDE_HIDDEN", PROVIDE_HIDDEN },
  { "QUAD", QUAD },
  { "SEARCH_DIR", SEARCH_DIR },
  { "SECTIONS", SECTIONS },
  { "SEGMENT_START", SEGMENT_START },
  { "SHORT", SHORT },
  { "SIZEOF", SIZEOF },
  { "SIZEOF_HEADERS", SIZEOF_HEADERS },
  { "SORT", SORT_BY_NAME },
  { "SORT_BY_ALIGNMENT", SORT_BY_ALIGNMENT },
  { "SORT_BY_NAME", SORT_BY_NAME },
  { "SPECIAL", SPECIAL },
  { "SQUAD", SQUAD },
  { "STARTUP", STARTUP },
  { "SUBALIGN", SUBALIGN },
  { "SYSLIB", SYSLIB },
  { "TARGET", TARGET_K },
  { "TRUNCATE", TRUNCATE },
  { "VERSION", VERSIONK },
  { "global", GLOBAL },
  { "l", LENGTH },
  { "len", LENGTH },
  { "local", LOCAL },
  { "o", ORIGIN },
  { "org", ORIGIN },
  { "sizeof_headers", SIZEOF_HEADERS },
};

static const Keyword_to_parsecode
script_keywords(script_keyword_parsecodes,
		sizeof(script_keyword_parsecodes)
		/ sizeof(script_keyword_parsecodes[0]));

// The same sorting rule applies here. The table is used when the parse itself started in
// version-script mode; a VERSION block inside a linker script is looked up in the linker-script
// table.
static const Keyword_parsecode version_script_keyword_parsecodes[] =
{
  { "extern", EXTERN },
  { "global", GLOBAL },
  { "local", LOCAL }
};

static const Keyword_to_parsecode
version_script_keywords(version_script_keyword_parsecodes,
			sizeof(version_script_keyword_parsecodes)
			/ sizeof(version_script_keyword_parsecodes[0]));

static const Keyword_parsecode dynamic_list_keyword_parsecodes[] =
{
  { "extern", EXTERN }
};

static const Keyword_to_parsecode
dynamic_list_keywords(dynamic_list_keyword_parsecodes,
		      sizeof(dynamic_list_keyword_parsecodes)
		      / sizeof(dynamic_list_keyword_parsecodes[0]));

// The state of one parse.

class Parser_closure
{
 public:
  // Both stacks get a bottom entry, so lex_mode() and get_current_language() have something to
  // return before the first push. LEX and SCRIPT_OPTIONS are dereferenced here and must not be
  // null; COMMAND_LINE and SCRIPT_INFO may be.
  Parser_closure(const char* filename,
		 const Position_dependent_options& posdep_options,
		 bool parsing_defsym, bool in_group, bool is_in_sysroot,
		 Command_line* command_line, Script_options* script_options,
		 Lex* lex, bool skip_on_incompatible_target,
		 Script_info* script_info)
    : filename_(filename), posdep_options_(posdep_options),
      parsing_defsym_(parsing_defsym), in_group_(in_group),
      is_in_sysroot_(is_in_sysroot),
      skip_on_incompatible_target_(skip_on_incompatible_target),
      found_incompatible_target_(false), command_line_(command_line),
      script_options_(script_options),
      version_script_info_(script_options->version_script_info()),
      lex_(lex), lineno_(0), charpos_(0), lex_mode_stack_(),
      language_stack_(), inputs_(NULL), script_info_(script_info)
  {
    this->lex_mode_stack_.push_back(lex->mode());
    this->language_stack_.push_back(Version_script_info::LANGUAGE_C);
  }

  const char*
  filename() const
  { return this->filename_; }

  // Refers to the closure's own copy. AS_NEEDED and TARGET statements change it for the files
  // named after them in this script and leave the caller's options as they were.
  Position_dependent_options&
  position_dependent_options()
  { return this->posdep_options_; }

  bool
  parsing_defsym() const
  { return this->parsing_defsym_; }

  bool
  in_group() const
  { return this->in_group_; }

  bool
  is_in_sysroot() const
  { return this->is_in_sysroot_; }

  bool
  skip_on_incompatible_target() const
  { return this->skip_on_incompatible_target_; }

  // Called once the script has had an effect beyond naming its format. From then on an unsuitable
  // OUTPUT_FORMAT no longer makes the search pass over the file, because what was already recorded
  // could not be taken back.
  void
  clear_skip_on_incompatible_target()
  { this->skip_on_incompatible_target_ = false; }

  bool
  found_incompatible_target() const
  { return this->found_incompatible_target_; }

  // Tells a parse that stopped over an unsuitable OUTPUT_FORMAT from one that failed on a syntax
  // error. read_input_script treats the first as a reason to search on and the second as a
  // failure.
  void
  set_found_incompatible_target()
  { this->found_incompatible_target_ = true; }

  Command_line*
  command_line()
  { return this->command_line_; }

  Script_options*
  script_options()
  { return this->script_options_; }

  Version_script_info*
  version_script()
  { return this->version_script_info_; }

  Lex*
  lex()
  { return this->lex_; }

  int
  lineno() const
  { return this->lineno_; }

  int
  charpos() const
  { return this->charpos_; }

  // yylex records the place of the token it is about to return. Messages from grammar actions use
  // it, so they point at the last token read, which can be one past the construct they concern.
  void
  set_position(int lineno, int charpos)
  {
    this->lineno_ = lineno;
    this->charpos_ = charpos;
  }

  // Saves the mode the lexer is leaving and switches it at once. The change affects tokens not yet
  // read; a token the parser already holds as lookahead was read in the old mode.
  void
  push_lex_mode(Lex::Mode mode)
  {
    this->lex_mode_stack_.push_back(this->lex_->mode());
    this->lex_->set_mode(mode);
  }

  void
  pop_lex_mode()
  {
    // The bottom entry from the constructor has to stay, because lex_mode() reads the top of the
    // stack without a check. A pop without a matching push fails here.
    varn_assert(this->lex_mode_stack_.size() > 1);
    this->lex_->set_mode(this->lex_mode_stack_.back());
    this->lex_mode_stack_.pop_back();
  }

  // The top of the stack is the mode saved by the last push, not the one the lexer is in. After a
  // switch from LINKER_SCRIPT to EXPRESSION this still gives LINKER_SCRIPT, so yylex goes on
  // recognizing words such as ADDR and SIZEOF inside expressions.
  Lex::Mode
  lex_mode() const
  { return this->lex_mode_stack_.back(); }

  void
  push_language(Version_script_info::Language lang)
  { this->language_stack_.push_back(lang); }

  void
  pop_language()
  {
    varn_assert(!this->language_stack_.empty());
    this->language_stack_.pop_back();
  }

  // The language that version_script_push_lang put in force for the patterns being read;
  // script_new_vers_pattern stamps it on each of them. Outside an extern block it is C.
  Version_script_info::Language
  get_current_language() const
  { return this->language_stack_.back(); }

  // The inputs the script names: those of the command line for scripts
  // read during command-line processing, else the parse's own list,
  // made on first use.
  Input_arguments*
  inputs()
  {
    if (this->command_line_ != NULL)
      return &this->command_line_->inputs();
    if (this->inputs_ == NULL)
      this->inputs_ = new Input_arguments();
    return this->inputs_;
  }

  // Lets a caller supply a list that the script's inputs are appended to. Null means that inputs()
  // makes one when the script first names a file.
  void
  set_inputs(Input_arguments* inputs)
  { this->inputs_ = inputs; }

  // Looks at the parse's own list. Files that went to the command line's list are not counted.
  bool
  saw_inputs() const
  { return this->inputs_ != NULL && !this->inputs_->empty(); }

  // Null if the script named no input and no list was supplied. The closure does not delete the
  // list, so whoever ran the parse takes it over.
  Input_arguments*
  own_inputs() const
  { return this->inputs_; }

  Script_info*
  script_info() const
  { return this->script_info_; }

 private:
  const char* filename_;
  Position_dependent_options posdep_options_;
  bool parsing_defsym_;
  bool in_group_;
  bool is_in_sysroot_;
  bool skip_on_incompatible_target_;
  bool found_incompatible_target_;
  Command_line* command_line_;
  Script_options* script_options_;
  Version_script_info* version_script_info_;
  Lex* lex_;
  int lineno_;
  int charpos_;
  std::vector<Lex::Mode> lex_mode_stack_;
  std::vector<Version_script_info::Language> language_stack_;
  Input_arguments* inputs_;
  Script_info* script_info_;
};

// Reads FILENAME (as a -T script, a version script, a dynamic list or
// an INCLUDE) into SCRIPT_OPTIONS.

static bool
read_script_file(const char* filename, Command_line* cmdline,
		 Script_options* script_options, int first_token,
		 Lex::Mode lex_mode)
{
  // CMDLINE is used without a test here, so callers must have one. script_include_directive checks
  // for that before it calls.
  std::string name = filename;
  if (name[0] != '/')
    name = Dirsearch::find_file_in_dir_list(name,
					    cmdline->options().library_path(),
					    ".");

  // A script is text, whatever format the inputs around it have.
  Position_dependent_options posdep = cmdline->position_dependent_options();
  // Under a binary input format the script file would otherwise be opened as raw data to be
  // wrapped, not as text to be parsed. The change is made to a copy, so the option stays in force
  // for the real inputs.
  if (posdep.format_enum() == General_options::OBJECT_FORMAT_BINARY)
    posdep.set_format_enum(General_options::OBJECT_FORMAT_ELF);
  Input_file_argument input_argument(name.c_str(), INPUT_FILE_TYPE_FILE, "",
				     false, posdep);
  Input_file input_file(&input_argument);
  Dirsearch no_search;
  // Such files are read before the task queue runs: a task of no work
  // holds the file.
  Placeholder_task task(NULL, NULL, "read_script_file");
  int dirindex = 0;
  if (!input_file.open(no_search, &task, &dirindex))
    return false;

  // The scripts being read, outermost first: a script that INCLUDEs
  // itself, directly or through others, would never end.
  static std::vector<std::pair<dev_t, ino_t> > reading;
  struct stat st;
  // Without an identity the file gets inode 0, which the loop below does not compare. Otherwise
  // two files whose fstat failed would pass for the same one.
  if (fstat(input_file.file().descriptor(), &st) != 0)
    st.st_dev = st.st_ino = 0;
  const std::pair<dev_t, ino_t> id(st.st_dev, st.st_ino);
  for (const std::pair<dev_t, ino_t>& r : reading)
    if (r == id && id.second != 0)
      {
	varn_error(_("%s: script includes itself"), name.c_str());
	// The guard that unlocks the file is constructed further down, so this early return has to
	// release the lock by hand.
	input_file.file().unlock(&task);
	return false;
      }
  // Files are compared by device and inode, so a script reached through another path or a link is
  // still recognized. Including the same file twice in succession is allowed, since its entry is
  // gone once the first reading has ended.
  reading.push_back(id);
  // Undone however the reading ends, a fatal error thrown through it too.
  struct Done
  {
    Input_file& file;
    const Task* task;
    ~Done()
    {
      // The entries form a stack: a nested INCLUDE pushes and pops its own before control comes
      // back, so the last one belongs to this file. The lock is tested because it may have been
      // released in the meantime, and unlocking twice would be an error.
      reading.pop_back();
      if (this->file.file().is_locked())
	this->file.file().unlock(this->task);
    }
  } done{input_file, &task};

  std::string input_string;
  Lex::read_file(&input_file, &input_string);
  // The name goes on as the user wrote it, not as the search resolved it. Messages show it, and
  // script_add_file takes the script's directory from it.
  return parse_script_text(filename, input_string, cmdline,
			   script_options, first_token, lex_mode,
			   input_file.is_in_sysroot());
}

// Each call sets up its own lexer and closure, so an INCLUDE in the middle of a parse runs to its
// end without disturbing the outer one. The result is true when the grammar accepted the text;
// errors reported from grammar actions do not by themselves make it false.
bool
parse_script_text(const char* filename, const std::string& text,
		  Command_line* cmdline, Script_options* script_options,
		  int first_token, Lex::Mode lex_mode, bool is_in_sysroot)
{
  // The lexer works on the characters of TEXT in place, so the string must stay unchanged until
  // yyparse returns.
  Lex lex(text.c_str(), text.length(), first_token);
  lex.set_mode(lex_mode);

  Position_dependent_options posdep;
  // CMDLINE may be null, in which case the default options apply and the statements that need a
  // command line are refused with a warning.
  if (cmdline != NULL)
    posdep = cmdline->position_dependent_options();
  Parser_closure closure(filename, posdep, false, false, is_in_sysroot,
			 cmdline, script_options, &lex, false, NULL);
  return yyparse(&closure) == 0;
}

bool
read_commandline_script(const char* filename, Command_line* cmdline)
{
  return read_script_file(filename, cmdline, &cmdline->script_options(),
			  PARSING_LINKER_SCRIPT, Lex::LINKER_SCRIPT);
}

bool
read_version_script(const char* filename, Command_line* cmdline)
{
  return read_script_file(filename, cmdline, &cmdline->script_options(),
			  PARSING_VERSION_SCRIPT, Lex::VERSION_SCRIPT);
}

bool
read_dynamic_list(const char* filename, Command_line* cmdline,
		  Script_options* dynamic_list)
{
  return read_script_file(filename, cmdline, dynamic_list,
			  PARSING_DYNAMIC_LIST, Lex::DYNAMIC_LIST);
}

// Parses a script found among the inputs. The closure gets no command line, so the files it names
// collect in *INPUTS, and INCLUDE, OPTION and SEARCH_DIR are ignored with a warning.
bool
parse_input_script_text(const char* filename, const std::string& text,
			Script_options* script_options,
			const Position_dependent_options& posdep,
			bool is_in_sysroot, bool skip_on_incompatible_target,
			bool in_group, Input_arguments** inputs,
			Script_info* script_info, bool* found_incompatible)
{
  Lex lex(text.c_str(), text.length(), PARSING_LINKER_SCRIPT);
  lex.set_mode(Lex::LINKER_SCRIPT);
  Parser_closure closure(filename, posdep, false, in_group, is_in_sysroot,
			 NULL, script_options, &lex,
			 skip_on_incompatible_target, script_info);
  closure.set_inputs(*inputs);
  // *INPUTS and *FOUND_INCOMPATIBLE are filled in after a failed parse too, so the caller has to
  // release the list in both cases.
  bool ok = yyparse(&closure) == 0;
  *inputs = closure.own_inputs();
  *found_incompatible = closure.found_incompatible_target();
  return ok;
}

// Layout::have_added_input_section: whether input sections were laid out
// already.  In the reading phase only input sections make output
// sections.
static bool
layout_has_input_sections(const Layout* layout)
{
  // Hook: Layout::have_added_input_section once the layout provides it.
  return !layout->section_list().empty();
}

bool
read_input_script(Workqueue* workqueue, Symbol_table* symtab, Layout* layout,
		  Dirsearch* dirsearch, int dirindex,
		  Input_objects* input_objects, Mapfile* mapfile,
		  Input_group* input_group,
		  const Input_argument* input_argument,
		  Input_file* input_file, Task_token* next_blocker,
		  bool* used_next_blocker)
{
  *used_next_blocker = false;

  // A script that names itself, directly or through other scripts,
  // would be read for ever.
  std::pair<uint64_t, uint64_t> id(0, 0);
  // If fstat fails the id stays (0, 0), and the loop below does not run, as it requires a nonzero
  // inode.
  struct stat st;
  if (fstat(input_file->file().descriptor(), &st) == 0)
    id = std::make_pair(static_cast<uint64_t>(st.st_dev),
			static_cast<uint64_t>(st.st_ino));
  // Walks from this argument up through the scripts that named it. Every step compares the file of
  // the naming script with the file now open, so a cycle is found however many scripts it passes
  // through.
  for (const Input_argument* a = input_argument;
       a != NULL && id.second != 0;
       a = a->parent())
    if (a->parent() != NULL && a->parent_file() == id)
      {
	varn_error(_("%s: script includes itself"),
		   input_file->filename().c_str());
	// The error has been reported, so the file counts as dealt with. *USED_NEXT_BLOCKER is still
	// false; it becomes true only on the path that queues the script's inputs.
	return true;
      }

  std::string input_string;
  Lex::read_file(input_file, &input_string);

  Script_info* script_info = NULL;
  // An incremental link records the script and its modification time. The Script_info made here
  // also goes to the parse, which attaches it to the files the script names.
  if (layout->incremental_inputs() != NULL)
    {
      script_info = new Script_info(input_file->filename());
      layout->incremental_inputs()->report_script(
	  script_info, input_argument->file().arg_serial(),
	  input_file->file().get_mtime());
    }

  Script_options* script_options = layout->script_options();
  // Taken before the parse, so that the check below concerns only the script that brings in the
  // first SECTIONS clause. Later ones do not repeat the error.
  bool old_saw_sections_clause = script_options->saw_sections_clause();

  Input_arguments* inputs = NULL;
  bool found_incompatible = false;
  if (!parse_input_script_text(input_file->filename().c_str(), input_string,
			       script_options,
			       input_argument->file().options(),
			       input_file->is_in_sysroot(),
			       input_file->will_search_for(),
			       input_group != NULL, &inputs, script_info,
			       &found_incompatible))
    {
      // A failed parse may already have collected inputs; none of them has been queued, so the
      // list can go.
      delete inputs;
      if (!found_incompatible)
	return false;
      // A search found a script for another target: search on.
      Read_symbols::incompatible_warning(input_argument, input_file);
      // The search resumes from DIRINDEX for the same argument, and the new task takes over
      // next_blocker, so the argument keeps its place in the order of inputs.
      Read_symbols::requeue(workqueue, input_objects, symtab, layout,
			    dirsearch, dirindex, mapfile, input_argument,
			    input_group, next_blocker);
      return true;
    }

  if (!old_saw_sections_clause
      && script_options->saw_sections_clause()
      && layout_has_input_sections(layout))
    varn_error(_("%s: SECTIONS seen after other input files; "
		 "try -T/--script"),
	       input_file->filename().c_str());

  if (inputs == NULL || inputs->empty())
    {
      // Deleting is possible here because no task refers to the list, and doing it to a null
      // pointer has no effect.
      delete inputs;
      return true;
    }

  // Links the new arguments to this one and to its file identity. The cycle check above follows
  // this link when one of them turns out to be a script as well.
  inputs->set_parent(input_argument, id);

  // The inputs are added in order, the last one releasing the script's
  // place in the chain; the reading tasks refer to the list for the rest
  // of the link.
  Task_token* this_blocker = NULL;
  for (Input_arguments::const_iterator p = inputs->begin();
       p != inputs->end();
       ++p)
    {
      // The tasks form a chain. With inputs A, B and C, A gets no blocker and releases T1, B waits
      // for T1 and releases T2, and C waits for T2 and releases next_blocker. Symbols are thus
      // added in script order, although the files are opened as separate tasks.
      Task_token* nb;
      if (p + 1 == inputs->end())
	nb = next_blocker;
      else
	{
	  nb = new Task_token(true);
	  // The blocker is added before the task that releases it is queued, so the following input
	  // cannot start early.
	  nb->add_blocker();
	}
      workqueue->queue_soon(new Read_symbols(input_objects, symtab, layout,
					     dirsearch, 0, mapfile, &*p,
					     input_group, NULL, this_blocker,
					     nb));
      this_blocker = nb;
    }
  *used_next_blocker = true;
  return true;
}

// --defsym.

bool
Script_options::define_symbol(const char* definition)
{
  // The definition is lexed as an expression from the start, so the characters of file names and
  // patterns act as operators: "a=b-1" gives five tokens. No linker-script keyword is recognized
  // either, so a symbol may be called ALIGN here.
  Lex lex(definition, strlen(definition), PARSING_DEFSYM);
  lex.set_mode(Lex::EXPRESSION);

  Position_dependent_options posdep;
  Parser_closure closure("command line", posdep, true, false, false, NULL,
			 this, &lex, false, NULL);
  return yyparse(&closure) == 0;
}

} // End namespace varn.

using namespace varn;

// The parser's lexer and error reporter.

int
yylex(YYSTYPE* lvalp, void* closurev)
{
  // Passes one token to the parser and stores its value in *LVALP. Strings are handed over as a
  // pointer into the script text with a length and are not NUL-terminated, so callbacks that keep
  // one have to copy it.
  Parser_closure* closure = static_cast<Parser_closure*>(closurev);
  const Token* token = closure->lex()->next_token();
  // Set before the token is examined, so that the errors raised below already carry its position.
  closure->set_position(token->lineno(), token->charpos());

  switch (token->classification())
    {
    case Token::TOKEN_INVALID:
      yyerror(closurev, "invalid character");
      // To the parser 0 means the end of the input. After a bad token nothing more is read from
      // this text.
      return 0;

    case Token::TOKEN_EOF:
      return 0;

    case Token::TOKEN_STRING:
      {
	size_t len;
	const char* str = token->string_value(&len);
	int parsecode = 0;
	// The table follows closure->lex_mode(), which gives the mode saved by the last push, and not
	// the lexer's present mode. Where that is EXPRESSION, as for --defsym, parsecode stays 0 and
	// each word is an ordinary name.
	switch (closure->lex_mode())
	  {
	  case Lex::LINKER_SCRIPT:
	    parsecode = script_keywords.keyword_to_parsecode(str, len);
	    break;
	  case Lex::VERSION_SCRIPT:
	    parsecode = version_script_keywords.keyword_to_parsecode(str, len);
	    break;
	  case Lex::DYNAMIC_LIST:
	    parsecode = dynamic_list_keywords.keyword_to_parsecode(str, len);
	    break;
	  default:
	    break;
	  }
	if (parsecode != 0)
	  return parsecode;
	lvalp->string.value = str;
	lvalp->string.length = len;
	return STRING;
      }

    case Token::TOKEN_QUOTED_STRING:
      // No keyword lookup takes place, so quoting is the way to use a keyword as a file, section
      // or symbol name.
      lvalp->string.value = token->string_value(&lvalp->string.length);
      return QUOTED_STRING;

    case Token::TOKEN_OPERATOR:
      return token->operator_value();

    case Token::TOKEN_INTEGER:
      {
	bool ok;
	lvalp->integer = token->integer_value(&ok);
	if (!ok)
	  {
	    // Digits the base rejects, such as "08".
	    yyerror(closurev, "invalid number");
	    // Ends the parse as an invalid token does, instead of going on with the part of the number
	    // that could be converted.
	    return 0;
	  }
	return INTEGER;
      }

    default:
      varn_unreachable();
    }
}

void
yyerror(void* closurev, const char* message)
{
  Parser_closure* closure = static_cast<Parser_closure*>(closurev);
  varn_error(_("%s:%d:%d: %s"), closure->filename(), closure->lineno(),
	     closure->charpos(), message);
}

// The callbacks of the grammar actions.

static Parser_closure*
as_closure(void* closurev)
{ return static_cast<Parser_closure*>(closurev); }

extern "C" void
script_add_file(void* closurev, const char* name, size_t length)
{
  Parser_closure* closure = as_closure(closurev);
  std::string name_string(name, length);
  std::string extra_search_path = ".";

  if (name_string[0] == '/')
    {
      // An absolute name in a script from the sysroot is meant relative to it: with sysroot "/sr",
      // "/lib/libc.so.6" becomes "/sr/lib/libc.so.6". In other scripts it is taken as it stands.
      if (closure->is_in_sysroot())
	{
	  const std::string& sysroot(parameters->options().sysroot());
	  varn_assert(!sysroot.empty());
	  name_string = sysroot + name_string;
	}
    }
  else
    {
      // A relative name is looked for beside the script first.
      const char* slash = strrchr(closure->filename(), '/');
      // The directory keeps its trailing slash: for the script "/usr/lib/libc.so" the first 9
      // characters, "/usr/lib/", are used. A script named without a directory keeps ".".
      if (slash != NULL)
	extra_search_path.assign(closure->filename(),
				 slash + 1 - closure->filename());
    }

  Input_file_argument file(name_string.c_str(), INPUT_FILE_TYPE_FILE,
			   extra_search_path.c_str(), false,
			   closure->position_dependent_options());
  // The list stores its own copy of the argument and returns a reference to it. The script info
  // has to be set on that copy, and the cast is there because the reference is const.
  const Input_argument& arg = closure->inputs()->add_file(file);
  const_cast<Input_argument&>(arg).set_script_info(closure->script_info());
}

extern "C" void
script_add_library(void* closurev, const char* name, size_t length)
{
  Parser_closure* closure = as_closure(closurev);
  std::string name_string(name, length);

  // The lexer returns the '-' as an operator of its own, as it cannot start a name. For "-lm" the
  // name that arrives here is thus "lm", and the library looked for is "m".
  if (name_string[0] != 'l')
    varn_error(_("library name must be prefixed with -l"));

  Input_file_argument file(name_string.c_str() + 1, INPUT_FILE_TYPE_LIBRARY,
			   "", false, closure->position_dependent_options());
  const Input_argument& arg = closure->inputs()->add_file(file);
  const_cast<Input_argument&>(arg).set_script_info(closure->script_info());
}

extern "C" void
script_start_group(void* closurev)
{
  Parser_closure* closure = as_closure(closurev);
  // A script that is itself inside a group on the command line opens no second one: its files
  // simply join the outer group. script_end_group makes the same test, so the two calls stay
  // paired.
  if (!closure->in_group())
    closure->inputs()->start_group();
}

extern "C" void
script_end_group(void* closurev)
{
  Parser_closure* closure = as_closure(closurev);
  if (!closure->in_group())
    closure->inputs()->end_group();
}

extern "C" void
script_start_as_needed(void* closurev)
{ as_closure(closurev)->position_dependent_options().set_as_needed(true); }

extern "C" void
script_end_as_needed(void* closurev)
{ as_closure(closurev)->position_dependent_options().set_as_needed(false); }

extern "C" void
script_include_directive(void* closurev, const char* filename, size_t length)
{
  Parser_closure* closure = as_closure(closurev);
  std::string name(filename, length);
  Command_line* cmdline = closure->command_line();
  // Scripts met among the inputs are parsed without a command line and end here. The statement is
  // skipped with a warning and the parse goes on.
  if (cmdline == NULL)
    {
      varn_warning(_("%s:%d:%d: ignoring INCLUDE; INCLUDE is only valid for "
		     "scripts specified via -T/--script"),
		   closure->filename(), closure->lineno(), closure->charpos());
      return;
    }
  read_script_file(name.c_str(), cmdline, &cmdline->script_options(),
		   PARSING_LINKER_SCRIPT, Lex::LINKER_SCRIPT);
}

extern "C" void
script_parse_option(void* closurev, const char* option, size_t length)
{
  Parser_closure* closure = as_closure(closurev);
  Command_line* cmdline = closure->command_line();
  if (cmdline == NULL)
    varn_warning(_("%s:%d:%d: ignoring command OPTION; OPTION is only valid "
		   "for scripts specified via -T/--script"),
		 closure->filename(), closure->lineno(), closure->charpos());
  else
    {
      // The option parser may keep pointers into the text.
      std::string* text = new std::string(option, length);
      // The option is passed as an argument vector of one, so its value has to be in the same
      // word, as in "--entry=main" or "-L/lib".
      const char* argv[1] = { text->c_str() };
      bool no_more_options = false;
      cmdline->process_one_option(1, argv, 0, &no_more_options);
    }
  closure->clear_skip_on_incompatible_target();
}

extern "C" void
script_set_common_allocation(void* closurev, int set)
{
  const char* option = set ? "--define-common" : "--no-define-common";
  script_parse_option(closurev, option, strlen(option));
}

extern "C" void
script_set_entry(void* closurev, const char* entry, size_t length)
{
  // ENTRY is turned into the command-line option, so both are handled in one place. It also means
  // that in an input script, parsed without a command line, ENTRY has no effect beyond the warning
  // about OPTION.
  std::string option = "--entry=" + std::string(entry, length);
  script_parse_option(closurev, option.c_str(), option.length());
}

extern "C" void
script_add_search_dir(void* closurev, const char* option, size_t length)
{
  Parser_closure* closure = as_closure(closurev);
  if (closure->command_line() == NULL)
    varn_warning(_("%s:%d:%d: ignoring SEARCH_DIR; SEARCH_DIR is only valid "
		   "for scripts specified via -T/--script"),
		 closure->filename(), closure->lineno(), closure->charpos());
  else if (!closure->command_line()->options().nostdlib())
    {
      std::string s = "-L" + std::string(option, length);
      script_parse_option(closurev, s.c_str(), s.size());
    }
  // SEARCH_DIR counts as a statement of the script in every case.
  closure->clear_skip_on_incompatible_target();
}

extern "C" int
script_check_output_format(void* closurev, const char* default_name,
			   size_t default_length, const char*, size_t,
			   const char*, size_t)
{
  Parser_closure* closure = as_closure(closurev);
  std::string name(default_name, default_length);
  // The default name alone decides; the two other format names of the statement are not looked at.
  Target* target = select_target_by_bfd_name(name.c_str());
  if (target == NULL || !parameters->is_compatible_target(target))
    {
      if (closure->skip_on_incompatible_target())
	{
	  // The flag has to be set before returning 0, since it is what tells the caller to search on
	  // instead of failing. In all other cases the answer is 1 and the parse continues, even if
	  // the format does not suit the target.
	  closure->set_found_incompatible_target();
	  return 0;
	}
    }
  return 1;
}

extern "C" void
script_set_target(void* closurev, const char* target, size_t length)
{
  Parser_closure* closure = as_closure(closurev);
  std::string s(target, length);
  // Applies to the files this script names from here on. Arguments already added carry their own
  // options.
  closure->position_dependent_options().set_format_enum(
      General_options::string_to_object_format(s.c_str()));
}

extern "C" void
script_set_symbol(void* closurev, const char* name, size_t length,
		  Expression* value, int providei, int hiddeni)
{
  Parser_closure* closure = as_closure(closurev);
  // The value expression is stored, not evaluated, because it can depend on addresses that are
  // unknown until layout.
  closure->script_options()->add_symbol_assignment(name, length,
						   closure->parsing_defsym(),
						   value, providei != 0,
						   hiddeni != 0);
  closure->clear_skip_on_incompatible_target();
}

extern "C" void
script_add_assertion(void* closurev, Expression* check, const char* message,
		     size_t messagelen)
{
  Parser_closure* closure = as_closure(closurev);
  closure->script_options()->add_assertion(check, message, messagelen);
  closure->clear_skip_on_incompatible_target();
}

extern "C" void
script_add_extern(void* closurev, const char* name, size_t length)
{ as_closure(closurev)->script_options()->add_symbol_reference(name, length); }

extern "C" Expression*
script_symbol(void* closurev, const char* name, size_t length)
{
  Parser_closure* closure = as_closure(closurev);
  // The dot is the location counter and not a symbol, so it is not noted as a reference. Other
  // names are recorded because the link must know of symbols that script expressions use.
  if (length != 1 || name[0] != '.')
    closure->script_options()->add_symbol_reference(name, length);
  return script_exp_string(name, length);
}

extern "C" void
script_push_lex_into_expression_mode(void* closurev)
{ as_closure(closurev)->push_lex_mode(Lex::EXPRESSION); }

extern "C" void
script_push_lex_into_version_mode(void* closurev)
{
  Parser_closure* closure = as_closure(closurev);
  if (closure->version_script()->is_finalized())
    varn_error(_("%s:%d:%d: invalid use of VERSION in input file"),
	       closure->filename(), closure->lineno(), closure->charpos());
  // The mode is pushed even after the error, because the matching script_pop_lex_mode asserts that
  // there is something to pop. Once finalized, the lookup tables are not built again, so a late
  // version block could have no effect.
  closure->push_lex_mode(Lex::VERSION_SCRIPT);
}

extern "C" void
script_pop_lex_mode(void* closurev)
{ as_closure(closurev)->pop_lex_mode(); }

extern "C" void
script_start_sections(void* closurev)
{
  Parser_closure* closure = as_closure(closurev);
  closure->script_options()->script_sections()->start_sections();
  closure->clear_skip_on_incompatible_target();
}

extern "C" void
script_finish_sections(void* closurev)
{ as_closure(closurev)->script_options()->script_sections()->finish_sections(); }

extern "C" void
script_start_output_section(void* closurev, const char* name, size_t namelen,
			    const Parser_output_section_header* header)
{
  Script_sections* ss = as_closure(closurev)->script_options()->script_sections();
  ss->start_output_section(name, namelen, header);
}

extern "C" void
script_finish_output_section(void* closurev,
			     const Parser_output_section_trailer* trailer)
{
  Script_sections* ss = as_closure(closurev)->script_options()->script_sections();
  ss->finish_output_section(trailer);
}

extern "C" void
script_add_data(void* closurev, int data_token, Expression* val)
{
  // Sizes are in bytes. The sign is needed later when the value is checked or extended; QUAD is
  // the single unsigned kind here, and SQUAD differs from it in nothing else.
  int size;
  bool is_signed = true;
  switch (data_token)
    {
    case QUAD:
      size = 8;
      is_signed = false;
      break;
    case SQUAD:
      size = 8;
      break;
    case LONG:
      size = 4;
      break;
    case SHORT:
      size = 2;
      break;
    case BYTE:
      size = 1;
      break;
    default:
      varn_unreachable();
    }
  Script_sections* ss = as_closure(closurev)->script_options()->script_sections();
  ss->add_data(size, is_signed, val);
}

extern "C" void
script_add_fill(void* closurev, Expression* val)
{ as_closure(closurev)->script_options()->script_sections()->add_fill(val); }

extern "C" void
script_add_input_section(void* closurev, const Input_section_spec* spec,
			 int keepi)
{
  Script_sections* ss = as_closure(closurev)->script_options()->script_sections();
  ss->add_input_section(spec, keepi != 0);
}

// The SECTIONS state when a SECTIONS clause was seen, else null after
// reporting that FUNCTION stands outside one.
static Script_sections*
sections_clause_for(void* closurev, const char* function)
{
  Parser_closure* closure = as_closure(closurev);
  Script_sections* ss = closure->script_options()->script_sections();
  if (ss->saw_sections_clause())
    return ss;
  varn_error(_("%s:%d:%d: %s not in SECTIONS clause"), closure->filename(),
	     closure->lineno(), closure->charpos(), function);
  return NULL;
}

extern "C" void
script_data_segment_align(void* closurev)
{
  Script_sections* ss = sections_clause_for(closurev, "DATA_SEGMENT_ALIGN");
  if (ss != NULL)
    ss->data_segment_align();
}

extern "C" void
script_data_segment_relro_end(void* closurev)
{
  Script_sections* ss = sections_clause_for(closurev,
					    "DATA_SEGMENT_RELRO_END");
  if (ss != NULL)
    ss->data_segment_relro_end();
}

extern "C" void
script_saw_segment_start_expression(void* closurev)
{
  Script_sections* ss = as_closure(closurev)->script_options()->script_sections();
  ss->set_saw_segment_start_expression(true);
}

extern "C" void
script_set_section_region(void* closurev, const char* name, size_t namelen,
			  int set_vma)
{
  Parser_closure* closure = as_closure(closurev);
  Script_sections* ss = closure->script_options()->script_sections();
  Memory_region* mr = ss->find_memory_region(name, namelen);
  if (mr == NULL)
    {
      // The name is printed with a precision because it points into the script text and has no
      // terminator of its own.
      varn_error(_("%s:%d:%d: MEMORY region '%.*s' not declared"),
		 closure->filename(), closure->lineno(), closure->charpos(),
		 static_cast<int>(namelen), name);
      return;
    }
  // The same callback serves both region forms of an output section: a nonzero SET_VMA sets the
  // region of its address, zero that of its load address.
  ss->set_memory_region(mr, set_vma != 0);
}

extern "C" void
script_add_memory(void* closurev, const char* name, size_t namelen,
		  unsigned int attrs, Expression* origin, Expression* length)
{
  Script_sections* ss = as_closure(closurev)->script_options()->script_sections();
  ss->add_memory_region(name, namelen, attrs, origin, length);
}

extern "C" unsigned int
script_parse_memory_attr(void* closurev, const char* attrs, size_t attrlen,
			 int invert)
{
  // Letters add up, in either case and any order: "rx" gives 4 | 1 = 5, and "w" gives 6, because
  // writeable memory is taken to be readable too. An unknown letter is reported and skipped.
  unsigned int attributes = 0;
  for (size_t i = 0; i < attrlen; ++i)
    {
      switch (attrs[i])
	{
	case 'a':
	case 'A':
	  attributes |= MEM_ALLOCATABLE;
	  break;
	case 'i':
	case 'I':
	case 'l':
	case 'L':
	  attributes |= MEM_INITIALIZED;
	  break;
	case 'r':
	case 'R':
	  attributes |= MEM_READABLE;
	  break;
	case 'w':
	case 'W':
	  attributes |= MEM_READABLE | MEM_WRITEABLE;
	  break;
	case 'x':
	case 'X':
	  attributes |= MEM_EXECUTABLE;
	  break;
	default:
	  yyerror(closurev, _("unknown MEMORY attribute"));
	  break;
	}
    }
  if (invert)
    attributes = (~attributes) & MEM_ATTR_MASK;
  return attributes;
}

// The origin or length expression of a MEMORY region; WHAT names the
// function in the message for an undeclared region.
static Expression*
memory_region_expression(void* closurev, const char* name, size_t namelen,
			 bool origin, const char* what)
{
  Script_sections* ss = as_closure(closurev)->script_options()->script_sections();
  Expression* e = (origin
		   ? ss->find_memory_region_origin(name, namelen)
		   : ss->find_memory_region_length(name, namelen));
  if (e == NULL)
    {
      varn_error(_("undefined memory region '%s' referenced "
		   "in %s expression"), std::string(name, namelen).c_str(),
		 what);
      // A constant 0 stands in for the missing value, so that the grammar can finish building the
      // surrounding expression and report further errors. A null here would end up as an operand.
      return script_exp_integer(0);
    }
  return e;
}

extern "C" Expression*
script_exp_function_origin(void* closurev, const char* name, size_t namelen)
{ return memory_region_expression(closurev, name, namelen, true, "ORIGIN"); }

extern "C" Expression*
script_exp_function_length(void* closurev, const char* name, size_t namelen)
{ return memory_region_expression(closurev, name, namelen, false, "LENGTH"); }

extern "C" void
script_add_phdr(void* closurev, const char* name, size_t namelen,
		unsigned int type, const Phdr_info* info)
{
  Parser_closure* closure = as_closure(closurev);
  Script_sections* ss = closure->script_options()->script_sections();
  // A program has at most one program header segment and one
  // interpreter.
  if ((type == elfcpp::PT_PHDR || type == elfcpp::PT_INTERP)
      && ss->phdrs_elements() != NULL)
    for (const Phdrs_element* e : *ss->phdrs_elements())
      if (e->type() == type)
	{
	  yyerror(closurev, (type == elfcpp::PT_PHDR
			     ? _("PHDRS has a second PT_PHDR segment")
			     : _("PHDRS has a second PT_INTERP segment")));
	  // Left out, so that a link going on past errors lays out one.
	  closure->clear_skip_on_incompatible_target();
	  // The script still counts as having had an effect, so the skip flag is cleared on this path
	  // just as on the normal one.
	  return;
	}
  ss->add_phdr(name, namelen, type, info->includes_filehdr != 0,
	       info->includes_phdrs != 0, info->is_flags_valid != 0,
	       info->flags, info->load_address);
  closure->clear_skip_on_incompatible_target();
}

extern "C" unsigned int
script_phdr_string_to_type(void* closurev, const char* name, size_t namelen)
{
  static const struct
  {
    const char* name;
    unsigned int type;
  } types[] =
  {
    { "PT_NULL", 0 },
    { "PT_LOAD", 1 },
    { "PT_DYNAMIC", 2 },
    { "PT_INTERP", 3 },
    { "PT_NOTE", 4 },
    { "PT_SHLIB", 5 },
    { "PT_PHDR", 6 },
    { "PT_TLS", 7 },
    { "PT_GNU_EH_FRAME", 0x6474e550 },
    { "PT_GNU_STACK", 0x6474e551 },
    { "PT_GNU_RELRO", 0x6474e552 }
  };
  // The length is compared first, since strncmp alone would accept a mere beginning such as
  // "PT_GNU" as a match.
  for (const auto& t : types)
    if (namelen == strlen(t.name) && strncmp(name, t.name, namelen) == 0)
      return t.type;
  yyerror(closurev, _("unknown PHDR type (try integer)"));
  // The value equals PT_NULL, so the error message is the only sign that the name was unknown.
  return 0;
}

extern "C" String_list_ptr
script_new_string_list(const char* str, size_t len)
{ return new std::vector<std::string>(1, std::string(str, len)); }

extern "C" String_list_ptr
script_string_list_push_back(String_list_ptr pv, const char* str, size_t len)
{
  // A null list means an empty one, so the grammar can start a list with its first element and
  // needs no separate case.
  if (pv == NULL)
    return script_new_string_list(str, len);
  pv->push_back(std::string(str, len));
  return pv;
}

extern "C" String_list_ptr
script_string_list_append(String_list_ptr pv1, String_list_ptr pv2)
{
  // Either list may be null. Otherwise the strings of PV2 are copied behind those of PV1, and the
  // result is PV1 itself.
  if (pv1 == NULL)
    return pv2;
  if (pv2 != NULL)
    pv1->insert(pv1->end(), pv2->begin(), pv2->end());
  return pv1;
}

extern "C" String_sort_list_ptr
script_new_string_sort_list(const Wildcard_section* string_sort)
{ return new std::vector<Wildcard_section>(1, *string_sort); }

extern "C" String_sort_list_ptr
script_string_sort_list_add(String_sort_list_ptr pv,
			    const Wildcard_section* string_sort)
{
  if (pv == NULL)
    return script_new_string_sort_list(string_sort);
  // The entry is copied, so STRING_SORT may be a temporary of the grammar. The names inside it are
  // copied just as pointers if it holds pointers.
  pv->push_back(*string_sort);
  return pv;
}

// Version trees.

extern "C" Version_tree*
script_new_vers_node(void* closurev, Version_expression_list* global,
		     Version_expression_list* local)
{
  // The tree belongs to the Version_script_info, which frees it in clear(). The two lists come
  // from the same owner through script_new_vers_pattern, and either may be null if the node has no
  // such part.
  Version_tree* tree = as_closure(closurev)->version_script()
    ->allocate_version_tree();
  tree->global = global;
  tree->local = local;
  return tree;
}

extern "C" void
script_register_vers_node(void*, const char* tag, size_t taglen,
			  Version_tree* tree, Version_dependency_list* deps)
{
  varn_assert(tree != NULL);
  tree->dependencies = deps;
  // A version node without a name keeps an empty tag. get_versions() leaves such nodes out, and
  // lookups return the empty string as their version.
  if (tag != NULL)
    tree->tag = std::string(tag, taglen);
}

extern "C" Version_dependency_list*
script_add_vers_depend(void* closurev, Version_dependency_list* all_deps,
		       const char* depend_to_add, size_t deplen)
{
  if (all_deps == NULL)
    all_deps = as_closure(closurev)->version_script()
      ->allocate_dependency_list();
  all_deps->dependencies.push_back(std::string(depend_to_add, deplen));
  return all_deps;
}

extern "C" Version_expression_list*
script_new_vers_pattern(void* closurev, Version_expression_list* expressions,
			const char* pattern, size_t patlen, int exact_match)
{
  Parser_closure* closure = as_closure(closurev);
  if (expressions == NULL)
    expressions = closure->version_script()->allocate_expression_list();
  expressions->expressions.push_back(
      Version_expression(std::string(pattern, patlen),
			 closure->get_current_language(), exact_match != 0));
  return expressions;
}

extern "C" Version_expression_list*
script_merge_expressions(Version_expression_list* a,
			 Version_expression_list* b)
{
  a->expressions.insert(a->expressions.end(), b->expressions.begin(),
			b->expressions.end());
  // B stays allocated, as the Version_script_info owns it and frees it later. Emptying it keeps
  // its patterns from existing in two lists. Both arguments must be non-null.
  b->expressions.clear();
  return a;
}

extern "C" void
version_script_push_lang(void* closurev, const char* lang, size_t langlen)
{
  Parser_closure* closure = as_closure(closurev);
  std::string language(lang, langlen);
  Version_script_info::Language code;
  if (language.empty() || language == "C")
    code = Version_script_info::LANGUAGE_C;
  else if (language == "C++")
    code = Version_script_info::LANGUAGE_CXX;
  else if (language == "Java")
    code = Version_script_info::LANGUAGE_JAVA;
  else
    {
      char* buf = new char[langlen + 100];
      // The size argument limits the write whatever the length of the translated text is; a longer
      // message is cut off.
      snprintf(buf, langlen + 100,
	       _("unrecognized version script language '%s'"),
	       language.c_str());
      yyerror(closurev, buf);
      delete[] buf;
      // An unknown language is treated as C after the error. A language must be pushed in every
      // case, because version_script_pop_lang will remove one at the end of the block.
      code = Version_script_info::LANGUAGE_C;
    }
  closure->push_language(code);
}

extern "C" void
version_script_pop_lang(void* closurev)
{ as_closure(closurev)->pop_language(); }


namespace varn
{

// Symbol-table services of script assignments; each is one call of the
// named neighbour interface.
namespace script_hooks
{

// Symbol_table::define_as_constant (name, no version, origin DEFSYM or
// SCRIPT, value 0, size 0, STT_NOTYPE, STB_GLOBAL, STV_HIDDEN or
// STV_DEFAULT, no other visibility bits, only_if_ref = PROVIDE,
// force_override).
static Symbol*
define_script_symbol(Symbol_table* symtab, const std::string& name,
		     bool is_defsym, bool hidden, bool provide)
{
  return symtab->define_as_constant(name.c_str(), NULL,
				    (is_defsym
				     ? Symbol_table::DEFSYM
				     : Symbol_table::SCRIPT),
				    0, 0, elfcpp::STT_NOTYPE,
				    elfcpp::STB_GLOBAL,
				    (hidden
				     ? elfcpp::STV_HIDDEN
				     : elfcpp::STV_DEFAULT),
				    0, provide, true);
}

// Sized_symbol::set_value at the target's address width (a 32-bit
// target keeps the low 32 bits) and Symbol::set_output_section.
static void
set_symbol_value(Symbol_table* symtab, Symbol* sym, uint64_t value,
		 Output_section* section)
{
  // The symbol object has a different type for each address width, so the width picks the cast. A
  // null SECTION leaves the symbol's section as it was, which is the case for absolute values.
  if (parameters->target().get_size() == 32)
    symtab->get_sized_symbol<32>(sym)->set_value(
	static_cast<elfcpp::Elf_types<32>::Elf_Addr>(value));
  else if (parameters->target().get_size() == 64)
    symtab->get_sized_symbol<64>(sym)->set_value(value);
  else
    varn_unreachable();
  if (section != NULL)
    sym->set_output_section(section);
}

} // End namespace script_hooks.

// Symbol_assignment.

void
Symbol_assignment::add_to_table(Symbol_table* symtab)
{
  // The value is 0 for now, and a real one is set during layout. For a PROVIDE whose name nothing
  // refers to, no symbol is defined and sym_ stays null; the later steps test for that.
  this->sym_ = script_hooks::define_script_symbol(symtab, this->name_,
						  this->is_defsym_,
						  this->hidden_,
						  this->provide_);
  // The mark is how replaced_by_link() later notices that a definition in the link's own data has
  // taken the place of this one, in which case the assignment must leave the symbol alone.
  if (this->provide_ && this->sym_ != NULL)
    this->sym_->set_is_provided();
}

// Whether the link defined the symbol of a PROVIDE in its own data since.
bool
Symbol_assignment::replaced_by_link() const
{ return this->provide_ && !this->sym_->is_provided(); }

// For assignments outside SECTIONS, where there is no location counter. finalize_with_dot is the
// form for statements inside the clause.
void
Symbol_assignment::finalize(Symbol_table* symtab, const Layout* layout)
{ this->finalize_maybe_dot(symtab, layout, false, 0, NULL); }

void
Symbol_assignment::finalize_with_dot(Symbol_table* symtab,
				     const Layout* layout,
				     uint64_t dot_value,
				     Output_section* dot_section)
{ this->finalize_maybe_dot(symtab, layout, true, dot_value, dot_section); }

void
Symbol_assignment::finalize_maybe_dot(Symbol_table* symtab,
				      const Layout* layout,
				      bool is_dot_available,
				      uint64_t dot_value,
				      Output_section* dot_section)
{
  if (this->sym_ == NULL)
    {
      // Only a PROVIDE may be left without a symbol. For a plain assignment a null here means that
      // add_to_table was not called first.
      varn_assert(this->provide_);
      return;
    }
  if (this->replaced_by_link())
    return;
  Output_section* section;
  uint64_t final_val = this->val_->eval_maybe_dot(symtab, layout, true,
						  is_dot_available,
						  dot_value, dot_section,
						  &section, NULL, false);
  // SECTION was filled in by the evaluation and is null for an absolute result. For a
  // section-relative one the symbol is tied to that section as well.
  script_hooks::set_symbol_value(symtab, this->sym_, final_val, section);
}

// Gives symbols a provisional value while addresses are still being computed, so that later
// address expressions can use them. finalize() sets the lasting value afterwards.
void
Symbol_assignment::set_if_absolute(Symbol_table* symtab, const Layout* layout,
				   bool is_dot_available, uint64_t dot_value,
				   Output_section* dot_section)
{
  if (this->sym_ == NULL || this->replaced_by_link())
    return;
  Output_section* val_section;
  uint64_t val = this->val_->eval_maybe_dot(symtab, layout, false,
					    is_dot_available, dot_value,
					    dot_section, &val_section, NULL,
					    false);
  // A value relative to a section other than the current one is left for finalize(), because that
  // section's address may still change. Absolute values and those relative to dot_section are
  // taken now.
  if (val_section != NULL && val_section != dot_section)
    return;
  script_hooks::set_symbol_value(symtab, this->sym_, val, val_section);
}

void
Symbol_assignment::print(FILE* f) const
{
  if (this->provide_ && this->hidden_)
    fprintf(f, "PROVIDE_HIDDEN(");
  else if (this->provide_)
    fprintf(f, "PROVIDE(");
  fprintf(f, "%s = ", this->name_.c_str());
  this->val_->print(f);
  if (this->provide_)
    fprintf(f, ")");
  fprintf(f, "\n");
}

// Script_assertion.

void
Script_assertion::check(const Symbol_table* symtab, const Layout* layout)
{
  // Follows the linker-script rule for ASSERT: a nonzero value passes and zero reports the
  // message. The link goes on, so several failing assertions can be reported in one run.
  if (!this->check_->eval(symtab, layout, true))
    varn_error("%s", this->message_.c_str());
}

void
Script_assertion::check_with_dot(const Symbol_table* symtab,
				 const Layout* layout, uint64_t dot_value,
				 Output_section* dot_section)
{
  if (!this->check_->eval_with_dot(symtab, layout, true, dot_value,
				   dot_section, NULL, NULL, false))
    varn_error("%s", this->message_.c_str());
}

void
Script_assertion::print(FILE* f) const
{
  fprintf(f, "ASSERT(");
  this->check_->print(f);
  fprintf(f, ", \"%s\")\n", this->message_.c_str());
}

// Script_options.

Script_options::Script_options()
  : symbol_assignments_(), symbol_definitions_(), symbol_references_(),
    assertions_(), version_script_info_(), script_sections_()
{ }

// The expressions stay: nodes may be shared and are never freed.
Script_options::~Script_options()
{
  // The assignments and assertions held here are those written outside SECTIONS. Those inside the
  // clause went to script_sections_ and are not in these lists.
  for (Symbol_assignment* sa : this->symbol_assignments_)
    delete sa;
  for (Script_assertion* sa : this->assertions_)
    delete sa;
}

void
Script_options::add_symbol_assignment(const char* name, size_t length,
				      bool is_defsym, Expression* value,
				      bool provide, bool hidden)
{
  // An assignment to the dot goes to the section statements whether or not a SECTIONS clause is
  // open, since it moves the location counter and defines no symbol.
  if (length == 1 && name[0] == '.')
    {
      if (provide)
	varn_error(_("invalid use of PROVIDE for dot symbol"));
      this->script_sections_.add_dot_assignment(value);
      return;
    }

  if (this->script_sections_.in_sections_clause())
    {
      // Inside the clause the position of an assignment matters, as its value can depend on the
      // dot at that point. It is therefore kept among the section statements and not in the list
      // here.
      varn_assert(!is_defsym);
      this->script_sections_.add_symbol_assignment(name, length, value,
						   provide, hidden);
    }
  else
    this->symbol_assignments_.push_back(
	new Symbol_assignment(name, length, is_defsym, value, provide,
			      hidden));

  // symbol_references_ holds the names that scripts use but do not define. Erasing here and the
  // test in add_symbol_reference() together give the same set whichever comes first, the use or
  // the definition. A PROVIDE is left out because it may end up defining nothing.
  if (!provide)
    {
      std::string n(name, length);
      this->symbol_definitions_.insert(n);
      this->symbol_references_.erase(n);
    }
}

void
Script_options::add_symbol_reference(const char* name, size_t length)
{
  if (length == 1 && name[0] == '.')
    return;
  std::string n(name, length);
  if (this->symbol_definitions_.count(n) == 0)
    this->symbol_references_.insert(n);
}

void
Script_options::add_assertion(Expression* check, const char* message,
			      size_t messagelen)
{
  // An assertion inside the clause can refer to the dot, so it takes its place among the section
  // statements. The others wait until the end of finalize_symbols().
  if (this->script_sections_.in_sections_clause())
    this->script_sections_.add_assertion(check, message, messagelen);
  else
    this->assertions_.push_back(new Script_assertion(check, message,
						     messagelen));
}

bool
Script_options::is_pending_assignment(const char* name)
{
  // Covers assignments outside SECTIONS only. Names assigned inside the clause are not found.
  for (const Symbol_assignment* sa : this->symbol_assignments_)
    if (sa->name() == name)
      return true;
  return false;
}

void
Script_options::create_script_sections(Layout* layout)
{
  if (this->saw_sections_clause())
    this->script_sections_.create_sections(layout);
}

void
Script_options::add_symbols_to_table(Symbol_table* symtab)
{
  for (Symbol_assignment* sa : this->symbol_assignments_)
    sa->add_to_table(symtab);
  this->script_sections_.add_symbols_to_table(symtab);
}

Output_segment*
Script_options::set_section_addresses(Symbol_table* symtab, Layout* layout)
{
  // Runs before the sections are placed, so that address expressions can use symbols such as a
  // base address assigned outside the clause. No dot exists at this point. What cannot be settled
  // yet waits for finalize_symbols().
  for (Symbol_assignment* sa : this->symbol_assignments_)
    sa->set_if_absolute(symtab, layout, false, 0, NULL);
  return this->script_sections_.set_section_addresses(symtab, layout);
}

void
Script_options::finalize_symbols(Symbol_table* symtab, const Layout* layout)
{
  // The order matters: symbols inside the clause are fixed first, then those outside, which may be
  // computed from them. The assertions come last, when the values they test are final.
  this->script_sections_.finalize_symbols(symtab, layout);
  for (Symbol_assignment* sa : this->symbol_assignments_)
    sa->finalize(symtab, layout);
  for (Script_assertion* sa : this->assertions_)
    sa->check(symtab, layout);
}

void
Script_options::print(FILE* f) const
{
  fprintf(f, "%s: Dumping linker script\n", program_name);
  for (const Symbol_assignment* sa : this->symbol_assignments_)
    sa->print(f);
  for (const Script_assertion* sa : this->assertions_)
    sa->print(f);
  this->script_sections_.print(f);
  this->version_script_info_.print(f);
}

// Version_script_info.

Version_script_info::Version_script_info()
  : dependency_lists_(), expression_lists_(), version_trees_(), globs_(),
    default_version_(NULL), default_is_global_(false), is_finalized_(false)
{
  for (int i = 0; i < LANGUAGE_COUNT; ++i)
    this->exact_[i] = NULL;
}

Version_script_info::~Version_script_info()
{
  this->clear();
  for (int i = 0; i < LANGUAGE_COUNT; ++i)
    delete this->exact_[i];
}

void
Version_script_info::clear()
{
  // The lookup tables, the globs and default_version_ hold pointers into these trees and lists, so
  // no symbol may be looked up after this.
  for (Version_dependency_list* p : this->dependency_lists_)
    delete p;
  this->dependency_lists_.clear();
  for (Version_tree* p : this->version_trees_)
    delete p;
  this->version_trees_.clear();
  for (Version_expression_list* p : this->expression_lists_)
    delete p;
  this->expression_lists_.clear();
}

void
Version_script_info::finalize()
{
  // The tables are built once, and further calls do nothing. All version scripts must have been
  // read by then, and get_symbol_version() asserts that this step has happened.
  if (!this->is_finalized_)
    {
      this->build_lookup_tables();
      this->is_finalized_ = true;
    }
}

Version_dependency_list*
Version_script_info::allocate_dependency_list()
{
  this->dependency_lists_.push_back(new Version_dependency_list);
  return this->dependency_lists_.back();
}

Version_expression_list*
Version_script_info::allocate_expression_list()
{
  this->expression_lists_.push_back(new Version_expression_list);
  return this->expression_lists_.back();
}

Version_tree*
Version_script_info::allocate_version_tree()
{
  this->version_trees_.push_back(new Version_tree);
  return this->version_trees_.back();
}

std::vector<std::string>
Version_script_info::get_versions() const
{
  std::vector<std::string> ret;
  for (const Version_tree* v : this->version_trees_)
    if (!v->tag.empty())
      ret.push_back(v->tag);
  return ret;
}

std::vector<std::string>
Version_script_info::get_dependencies(const char* version) const
{
  std::vector<std::string> ret;
  // The first tree with that tag decides, even if it has no dependencies. An unknown version gives
  // the same empty result as one without dependencies.
  for (const Version_tree* v : this->version_trees_)
    if (v->tag == version)
      {
	if (v->dependencies != NULL)
	  ret = v->dependencies->dependencies;
	return ret;
      }
  return ret;
}

// Removes backslash escapes from *PATTERN; true when an unescaped
// wildcard character remains.
static bool
unquote(std::string* pattern)
{
  bool saw_wildcard = false;
  std::string s;
  s.reserve(pattern->length());
  for (size_t i = 0; i < pattern->length(); ++i)
    {
      char c = (*pattern)[i];
      // The escaped character is copied without the wildcard test, which is what makes it literal:
      // "foo\*" becomes the plain name "foo*". A backslash at the very end is dropped.
      if (c == '\\')
	{
	  ++i;
	  if (i < pattern->length())
	    s += (*pattern)[i];
	  continue;
	}
      if (c == '*' || c == '?' || c == '[')
	saw_wildcard = true;
      s += c;
    }
  // If a wildcard was found, *PATTERN keeps its original spelling, escapes included; the unescaped
  // form is stored for plain names only.
  if (!saw_wildcard)
    *pattern = s;
  return saw_wildcard;
}

void
Version_script_info::build_lookup_tables()
{
  for (const Version_tree* v : this->version_trees_)
    {
      // The order has an effect on lookup. The globs are searched from the back, so the global
      // patterns of a version win over its local ones, and later versions win over earlier ones.
      this->build_expression_list_lookup(v->local, v, false);
      this->build_expression_list_lookup(v->global, v, true);
    }
}

void
Version_script_info::build_expression_list_lookup(
    const Version_expression_list* explist, const Version_tree* version,
    bool is_global)
{
  if (explist == NULL)
    return;
  for (const Version_expression& exp : explist->expressions)
    {
      // A lone "*" matches every name, so it is kept out of the globs and becomes the fallback
      // that is used when nothing else fits. If there are several, the last one read stays in
      // force, after a warning or an error if they disagree.
      if (exp.pattern.length() == 1 && exp.pattern[0] == '*')
	{
	  if (this->default_version_ != NULL
	      && this->default_version_->tag != version->tag)
	    varn_warning(_("wildcard match appears in both version '%s' "
			   "and '%s' in script"),
			 this->default_version_->tag.c_str(),
			 version->tag.c_str());
	  else if (this->default_version_ != NULL
		   && this->default_is_global_ != is_global)
	    varn_error(_("wildcard match appears as both global and local "
			 "in version '%s' in script"),
		       version->tag.c_str());
	  this->default_version_ = version;
	  this->default_is_global_ = is_global;
	  continue;
	}

      std::string pattern = exp.pattern;
      // Patterns with live wildcards have to be tried one by one, so they go to the list. The
      // others go to a hash or tree lookup by name, one table for each language and made when
      // first needed.
      if (!exp.exact_match && unquote(&pattern))
	{
	  this->globs_.push_back(Glob(&exp, version, is_global));
	  continue;
	}

      if (this->exact_[exp.language] == NULL)
	this->exact_[exp.language] = new Exact();
      this->add_exact_match(pattern, version, is_global, &exp,
			    this->exact_[exp.language]);
    }
}

void
Version_script_info::add_exact_match(const std::string& match,
				     const Version_tree* v, bool is_global,
				     const Version_expression* expression,
				     Exact* pe)
{
  auto ins = pe->insert(std::make_pair(match,
				       Version_tree_match(v, is_global,
							  expression)));
  // The name was new. Otherwise insert() left the existing entry in place and returned it, so the
  // first version to claim a name keeps it.
  if (ins.second)
    return;

  Version_tree_match& vtm(ins.first->second);
  // Repeating a name within one version is harmless unless it is global in one place and local in
  // the other.
  if (vtm.real->tag == v->tag)
    {
      if (vtm.is_global != is_global)
	varn_error(_("'%s' appears as both a global and a local symbol "
		     "for version '%s' in script"),
		   match.c_str(), v->tag.c_str());
      return;
    }
  // Two versions claim the name. This is merely noted, and the warning comes from
  // get_symbol_version() if a symbol of that name really turns up. A third claim adds nothing.
  if (vtm.ambiguous == NULL)
    vtm.ambiguous = v;
}

namespace
{

// Demangles a name at most once, on first use.
class Lazy_demangler
{
 public:
  Lazy_demangler(const char* symbol, int options)
    : symbol_(symbol), options_(options), demangled_(NULL), did_demangle_(false)
  { }

  // cplus_demangle returns memory from malloc, or null for a name that is not mangled; free
  // accepts both.
  ~Lazy_demangler()
  { free(this->demangled_); }

  const char*
  get()
  {
    // A separate flag is needed because null is a valid result. Testing demangled_ would repeat
    // the attempt for each plain C name.
    if (!this->did_demangle_)
      {
	this->demangled_ = cplus_demangle(this->symbol_, this->options_);
	this->did_demangle_ = true;
      }
    return this->demangled_;
  }

 private:
  const char* symbol_;
  int options_;
  char* demangled_;
  bool did_demangle_;
};

} // End anonymous namespace.

bool
Version_script_info::get_symbol_version(const char* symbol_name,
					std::string* pversion,
					bool* p_is_global) const
{
  // Looks for an exact name first, then for a glob, then takes the lone "*". The first hit ends
  // the search, so an exact local entry beats a global wildcard. Either output pointer may be
  // null, and both are left untouched if nothing matches.
  varn_assert(this->is_finalized_);

  Lazy_demangler cpp_demangled_name(symbol_name, DMGL_ANSI | DMGL_PARAMS);
  Lazy_demangler java_demangled_name(symbol_name,
				     DMGL_ANSI | DMGL_PARAMS | DMGL_JAVA);

  for (int i = 0; i < LANGUAGE_COUNT; ++i)
    {
      Exact* exact = this->exact_[i];
      if (exact == NULL)
	continue;

      const char* name_to_match;
      switch (i)
	{
	case LANGUAGE_C:
	  name_to_match = symbol_name;
	  break;
	case LANGUAGE_CXX:
	  name_to_match = cpp_demangled_name.get();
	  break;
	default:
	  name_to_match = java_demangled_name.get();
	  break;
	}
      // A name that cannot be demangled has no spelling in that language, so the patterns of that
      // language cannot match it.
      if (name_to_match == NULL)
	continue;

      Exact::const_iterator pe = exact->find(name_to_match);
      if (pe != exact->end())
	{
	  const Version_tree_match& vtm(pe->second);
	  if (vtm.ambiguous != NULL)
	    varn_warning(_("using '%s' as version for '%s' which is also "
			   "named in version '%s' in script"),
			 vtm.real->tag.c_str(), name_to_match,
			 vtm.ambiguous->tag.c_str());
	  if (pversion != NULL)
	    *pversion = vtm.real->tag;
	  if (p_is_global != NULL)
	    *p_is_global = vtm.is_global;
	  // Remembers that the pattern has found its symbol, so check_unmatched_names() will not
	  // report it. A query that does not ask whether the symbol is global leaves no mark.
	  if (vtm.is_global && p_is_global != NULL)
	    vtm.expression->was_matched_by_symbol = true;
	  return true;
	}
    }

  for (auto p = this->globs_.rbegin(); p != this->globs_.rend(); ++p)
    {
      const char* name_to_match;
      switch (p->expression->language)
	{
	case LANGUAGE_C:
	  name_to_match = symbol_name;
	  break;
	case LANGUAGE_CXX:
	  name_to_match = cpp_demangled_name.get();
	  break;
	default:
	  name_to_match = java_demangled_name.get();
	  break;
	}
      if (name_to_match == NULL)
	continue;
      if (fnmatch(p->expression->pattern.c_str(), name_to_match,
		  FNM_NOESCAPE) == 0)
	{
	  if (pversion != NULL)
	    *pversion = p->version->tag;
	  if (p_is_global != NULL)
	    *p_is_global = p->is_global;
	  return true;
	}
    }

  // Reached when neither a name nor a glob fitted. Without a lone "*" in the script the result is
  // false, meaning that the version script says nothing about the symbol.
  if (this->default_version_ != NULL)
    {
      if (pversion != NULL)
	*pversion = this->default_version_->tag;
      if (p_is_global != NULL)
	*p_is_global = this->default_is_global_;
      return true;
    }

  return false;
}

// Reports names that a version script exports but the link does not define. It relies on the marks
// left by get_symbol_version(), so it belongs after the symbols have been given their versions.
void
Version_script_info::check_unmatched_names(const Symbol_table* symtab) const
{
  for (const Version_tree* vt : this->version_trees_)
    {
      if (vt->global == NULL)
	continue;
      for (const Version_expression& expression : vt->global->expressions)
	{
	  // Patterns in other languages are left out, since they are demangled spellings and the
	  // symbol table is searched by the mangled ones.
	  if (expression.was_matched_by_symbol
	      || expression.language != LANGUAGE_C)
	    continue;
	  std::string name = expression.pattern;
	  // A wildcard need not match anything, so it is no error if it does not. For a plain name,
	  // unquote() has meanwhile removed the escapes, and NAME is the real symbol name.
	  if (!expression.exact_match && unquote(&name))
	    continue;
	  if (symtab->lookup(name.c_str(), vt->tag.c_str()) == NULL)
	    varn_error(_("version script assignment of %s to symbol %s "
			 "failed: symbol not defined"),
		       vt->tag.c_str(), name.c_str());
	}
    }
}

void
Version_script_info::print(FILE* f) const
{
  if (this->version_trees_.empty())
    return;

  fprintf(f, "VERSION {");
  for (const Version_tree* vt : this->version_trees_)
    {
      if (vt->tag.empty())
	fprintf(f, "  {\n");
      else
	fprintf(f, "  %s {\n", vt->tag.c_str());

      if (vt->global != NULL)
	{
	  fprintf(f, "    global :\n");
	  this->print_expression_list(f, vt->global);
	}
      if (vt->local != NULL)
	{
	  fprintf(f, "    local :\n");
	  this->print_expression_list(f, vt->local);
	}

      fprintf(f, "  }");
      if (vt->dependencies != NULL)
	{
	  const std::vector<std::string>& deps = vt->dependencies->dependencies;
	  for (size_t j = 0; j < deps.size(); ++j)
	    {
	      if (j < deps.size() - 1)
		fprintf(f, "\n");
	      fprintf(f, "    %s", deps[j].c_str());
	    }
	}
      fprintf(f, ";\n");
    }
  fprintf(f, "}\n");
}

void
Version_script_info::print_expression_list(
    FILE* f, const Version_expression_list* vel) const
{
  int current_language = LANGUAGE_C;
  for (const Version_expression& ve : vel->expressions)
    {
      // The list is flat, with a language on each pattern, so the extern blocks are rebuilt here:
      // a change of language closes the block that is open and starts the next. C patterns stand
      // outside such blocks.
      if (ve.language != current_language)
	{
	  if (current_language != LANGUAGE_C)
	    fprintf(f, "      }\n");
	  switch (ve.language)
	    {
	    case LANGUAGE_CXX:
	      fprintf(f, "      extern \"C++\" {\n");
	      break;
	    case LANGUAGE_JAVA:
	      fprintf(f, "      extern \"Java\" {\n");
	      break;
	    default:
	      break;
	    }
	  current_language = ve.language;
	}

      fprintf(f, "      ");
      if (current_language != LANGUAGE_C)
	fprintf(f, "  ");
      if (ve.exact_match)
	fprintf(f, "\"");
      fprintf(f, "%s", ve.pattern.c_str());
      if (ve.exact_match)
	fprintf(f, "\"");
      fprintf(f, "\n");
    }
  // The last block has no following pattern to close it, so that is done here.
  if (current_language != LANGUAGE_C)
    fprintf(f, "      }\n");
}

} // End namespace varn.
