// strings: prints the runs of printable characters in files.
#define HAVE_DECL_BASENAME 1
#include "bucomm.h"

#include <libiberty.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <string>
#include <sys/stat.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace
{
  // These options and the ones below are plain globals: main fills them while parsing arguments,
  // and the scanning code only reads them. A run_scanner must be built after encoding,
  // encoding_bytes and string_min have their final values, because its constructor tabulates the
  // encoding. main rejects a string_min below 1, and the scanner relies on that.
  int string_min = 4;
  bool print_addresses;
  int address_radix = 8;
  bool print_filenames;
  bool datasection_only = true;
  const char *target;
  char encoding = 's';
  int encoding_bytes = 1;
  // Set by strings_a_section once a section's contents have been read and scanned;
  // strings_object_file clears it for each file and returns it.
  bool got_a_section;

  // Passed to strings_a_section for every section of one file, so that the file's size is looked
  // up once and then reused.
  struct filename_and_size_t
  {
    const char *filename;
    // Zero means the size has not been looked up yet.
    bfd_size_type filesize;
  };

  // Never returns, so the option cases that call it need no break after the call.
  [[noreturn]] void usage(FILE *stream, int status)
  {
    fprintf(stream, _("Usage: %s [option(s)] [file(s)]\n"), program_name);
    fprintf(stream, _(" Display printable strings in [file(s)] (stdin by default)\n"));
    fprintf(stream, _(" The options are:\n\
  -a - --all                Scan the entire file, not just the data section\n\
  -f --print-file-name      Print the name of the file before each string\n\
  -n --bytes=[number]       Locate & print any NUL-terminated sequence of at\n\
  -<number>                   least [number] characters (default 4).\n\
  -t --radix={o,d,x}        Print the location of the string in base 8, 10 or 16\n\
  -o                        An alias for --radix=o\n\
  -T --target=<BFDNAME>     Specify the binary file format\n\
  -e --encoding={s,S,b,l,B,L} Select character size and endianness:\n\
                            s = 7-bit, S = 8-bit, {b,l} = 16-bit, {B,L} = 32-bit\n\
  @<file>                   Read options from <file>\n\
  -h --help                 Display this information\n\
  -v -V --version           Print the program's version number\n"));
    list_supported_targets(program_name, stream);
    if (status == 0)
      fprintf(stream, _("Report bugs to %s\n"), report_bugs_to);
    exit(status);
  }

  // Base 0 lets the prefix choose the radix: "16", "0x10" and "020" all give 16. Trailing
  // characters and an empty argument are fatal, while values too large for an int are clamped
  // instead of wrapping.
  int integer_arg(const char *s)
  {
    char *end;
    long value = strtol(s, &end, 0);
    if (*end != '\0' || end == s)
      fatal(_("invalid integer argument %s"), s);
    if (value > 0x7fffffff)
      value = 0x7fffffff;
    if (value < -0x7fffffff)
      value = -0x7fffffff;
    return (int)value;
  }

  // Defines which values may be in a run: tab and space to '~', plus 128 to 255 under encoding
  // 'S'. Wide units come here as whole values, so 0x0141 is rejected although its low byte is a
  // letter. graphic_mask repeats this rule in SSE2 form, and the two must stay in step.
  inline bool string_isgraphic(long c)
  {
    return c >= 0 && c <= 255
           && (c == '\t' || (c >= ' ' && c <= '~')
               || (encoding == 'S' && c > 127));
  }

  // Finds the runs in bytes handed over piece by piece; a run or a
  // character unit may go on from one piece into the next.
  class run_scanner
  {
  public:
    // address is the file offset of the first byte to be scanned, so printed locations count from
    // the start of the file even when only a section is scanned.
    explicit run_scanner(const char *filename, file_ptr address)
      : filename_(filename), address_(address), start_(address)
    {
      for (int c = 0; c < 256; c++)
        graphic_[c] = string_isgraphic(c);
    }

    // May be called repeatedly with consecutive pieces. Bytes of a wide unit are gathered first
    // byte highest, and a unit split between two pieces is completed by the next call; one left
    // incomplete at the end of input is dropped.
    void scan(const unsigned char *p, size_t n)
    {
      if (encoding_bytes == 1)
        scan_bytes(p, n);
      else
        for (size_t i = 0; i < n; i++)
        {
          unit_ = (unit_ << 8) | p[i];
          if (++unit_bytes_ == encoding_bytes)
            take_unit();
        }
    }

    // Input ended: a run being printed gets its newline.
    void finish()
    {
      if (printing_)
        putchar_unlocked('\n');
      printing_ = false;
    }

  private:
    // Runs at the moment a candidate reaches string_min, when start_ still holds the offset of its
    // first character.
    void print_prefix()
    {
      if (print_filenames)
        printf("%s: ", filename_);
      if (print_addresses)
        switch (address_radix)
        {
        case 8:
          printf("%7lo ", (unsigned long)start_);
          break;
        case 10:
          printf("%7ld ", (long)start_);
          break;
        case 16:
          printf("%7lx ", (unsigned long)start_);
          break;
        }
    }

    // Bit k set when p[k] may be in a run, for 64 bytes.
    uint64_t graphic_mask(const unsigned char *p) const
    {
#ifdef __SSE2__
      uint64_t mask = 0;
      const __m128i tab = _mm_set1_epi8('\t');
      // Adding this moves ' ' to -128, the lowest signed byte, so one signed comparison tests the
      // whole range. '~' (0x7e) becomes 0xde, or -34, just under the limit of -33; 0x7f becomes
      // -33 and fails, and bytes from 0x80 up wrap to -32 or above and fail too.
      const __m128i shift = _mm_set1_epi8((char)(0x80 - ' '));
      const __m128i limit = _mm_set1_epi8((char)(-128 + ('~' - ' ' + 1)));
      for (int k = 0; k < 4; k++)
      {
        __m128i v = _mm_loadu_si128((const __m128i *)(p + 16 * k));
        __m128i in = _mm_or_si128(
          _mm_cmpeq_epi8(v, tab),
          _mm_cmplt_epi8(_mm_add_epi8(v, shift), limit));
        // As signed bytes, 128 to 255 are exactly the negative ones.
        if (encoding == 'S')
          in = _mm_or_si128(in, _mm_cmplt_epi8(v, _mm_setzero_si128()));
        mask |= (uint64_t)(uint16_t)_mm_movemask_epi8(in) << (16 * k);
      }
      return mask;
#else
      uint64_t mask = 0;
      for (int k = 0; k < 64; k++)
        mask |= (uint64_t)graphic_[p[k]] << k;
      return mask;
#endif
    }

    // Bit k set when bits k to k + string_min - 1 of mask all are.
    static uint64_t run_starts(uint64_t mask)
    {
      // A set bit stands for a run of at least have characters starting there, and each pass at
      // most doubles have. For string_min 5 the shifts are 1, 2 and 1, taking have from 1 to 2, 4
      // and 5. Shifts bring in zeros at the top, so a run that leaves the 64 bytes before reaching
      // the minimum is not reported.
      int have = 1;
      while (have < string_min)
      {
        int step = have < string_min - have ? have : string_min - have;
        mask &= mask >> step;
        have += step;
      }
      return mask;
    }

    // Alternates between two states: while printing_ is set it copies bytes until the run ends,
    // otherwise it looks for the next run of string_min bytes. Throughout the loop address_ is the
    // offset of p[0]; it moves on only after the loop.
    void scan_bytes(const unsigned char *p, size_t n)
    {
      size_t i = 0;
      while (i < n)
      {
        size_t j = i;
        if (printing_)
        {
          for (;;)
          {
            if (j + 64 <= n)
            {
              uint64_t mask = graphic_mask(p + j);
              if (mask == ~(uint64_t)0)
              {
                j += 64;
                continue;
              }
              // The lowest clear bit is the first byte outside the run. The mask is not all ones
              // here, so the count is defined.
              j += __builtin_ctzll(~mask);
              break;
            }
            while (j < n && graphic_[p[j]])
              j++;
            break;
          }
          fwrite_unlocked(p + i, 1, j - i, stdout);
          // The piece ended inside the run, so printing_ stays set and no newline is written; the
          // next piece or finish() carries on from there.
          if (j == n)
            break;
          putchar_unlocked('\n');
          printing_ = false;
        }
        else
        {
          // Pending bytes mean the candidate began in an earlier piece and must continue at p[i],
          // so nothing may be skipped. A minimum above 64 can't be found in one mask and is left
          // to the byte loop below.
          if (pending_.empty() && string_min <= 64)
          {
            // A candidate starts at i: skip 64 bytes at a time while no
            // run of string_min fits in them.
            while (i + 64 <= n)
            {
              uint64_t mask = graphic_mask(p + i);
              // If no run fits, the mask can't be all ones, as string_min is at most 64. So ~mask
              // is nonzero for the count below and i moves on by at least one byte. With
              // string_min 4 and the last two bytes printable, i advances 62 and those two open
              // the next block.
              uint64_t starts = run_starts(mask);
              if (starts != 0)
              {
                i += __builtin_ctzll(starts);
                break;
              }
              // A trailing part shorter than string_min may go on.
              i += 64 - __builtin_clzll(~mask);
            }
            start_ = address_ + i;
            j = i;
          }
          // At least 1, since pending_ is kept shorter than string_min. With a minimum of 4 and
          // "ab" pending, two more characters complete the run.
          size_t need = string_min - pending_.size();
          while (j < n && j - i < need && graphic_[p[j]])
            j++;
          if (j - i == need)
          {
            print_prefix();
            fwrite_unlocked(pending_.data(), 1, pending_.size(), stdout);
            fwrite_unlocked(p + i, 1, need, stdout);
            pending_.clear();
            printing_ = true;
            i = j;
            continue;
          }
          if (j == n)
          {
            // The candidate reached the end of the piece: its bytes are saved because the caller
            // reuses the buffer, and start_ keeps pointing at its first byte.
            pending_.append((const char *)p + i, j - i);
            break;
          }
          pending_.clear();
        }
        // p[j] ends the run or the candidate; the next one starts after it.
        i = j + 1;
        start_ = address_ + i;
      }
      address_ += n;
    }

    // Handles one complete wide unit with the same pending_ and printing_ states as scan_bytes,
    // one character at a time.
    void take_unit()
    {
      long c = unit_;
      unit_ = 0;
      unit_bytes_ = 0;
      // Advanced before the test, so that after an unprintable unit start_ is the offset of the
      // next one.
      address_ += encoding_bytes;
      switch (encoding)
      {
      case 'l':
        // Units were gathered as big-endian, so little-endian ones are swapped: bytes 41 00 arrive
        // as 0x4100 and become 0x41.
        c = ((c & 0xff) << 8) | ((c & 0xff00) >> 8);
        break;
      case 'L':
        c = ((c & 0xff) << 24) | ((c & 0xff00) << 8) | ((c & 0xff0000) >> 8)
            | ((c & 0xff000000) >> 24);
        break;
      }
      if (!string_isgraphic(c))
      {
        if (printing_)
          putchar_unlocked('\n');
        printing_ = false;
        pending_.clear();
        start_ = address_;
        return;
      }
      if (printing_)
      {
        putchar_unlocked(c);
        return;
      }
      pending_.push_back((char)c);
      if (pending_.size() == (size_t)string_min)
      {
        print_prefix();
        fwrite_unlocked(pending_.data(), 1, pending_.size(), stdout);
        pending_.clear();
        printing_ = true;
      }
    }

    const char *filename_;
    file_ptr address_;
    file_ptr start_;
    bool printing_ = false;
    // The candidate run, shorter than the minimum.
    std::string pending_;
    unsigned long unit_ = 0;
    int unit_bytes_ = 0;
    bool graphic_[256];
  };

  // Scans magiccount bytes of memory and then the stream, if there is one, as a single continuous
  // input. Sections come in as memory without a stream, files and standard input as a stream with
  // no memory.
  void print_strings(const char *filename, FILE *stream, file_ptr address,
                     bfd_size_type magiccount, const char *magic)
  {
    run_scanner scanner(filename, address);
    scanner.scan((const unsigned char *)magic, magiccount);
    if (stream != NULL)
    {
      static unsigned char buffer[1 << 16];
      size_t n;
      while ((n = fread(buffer, 1, sizeof buffer, stream)) > 0)
        scanner.scan(buffer, n);
    }
    scanner.finish();
  }

  // Scans one section if it is allocated, loaded and has contents in the file; other sections are
  // passed over silently.
  void strings_a_section(bfd *abfd, asection *sect, filename_and_size_t *fas)
  {
    flagword flags = bfd_section_flags(sect);
    const flagword wanted = SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS;
    if ((flags & wanted) != wanted)
      return;
    bfd_size_type sectsize = bfd_section_size(sect);
    if (sectsize == 0)
      return;
    if (fas->filesize == 0)
    {
      struct stat st;
      if (bfd_stat(abfd, &st) != 0)
        return;
      fas->filesize = st.st_size;
    }
    // The size comes from the file's own headers, so it is checked against the real file size
    // before it decides how much to allocate.
    if (sectsize >= fas->filesize)
      return;
    char *mem = (char *)xmalloc(sectsize);
    if (bfd_get_section_contents(abfd, sect, mem, 0, sectsize))
    {
      got_a_section = true;
      print_strings(fas->filename, NULL, sect->filepos, sectsize, mem);
    }
    free(mem);
  }

  // Returns false when the file is not an object BFD recognises or none of its sections was
  // scanned; strings_file then scans the whole file instead.
  bool strings_object_file(const char *file)
  {
    bfd *abfd = bfd_openr(file, target);
    if (abfd == NULL)
      return false;
    if (!bfd_check_format(abfd, bfd_object))
    {
      bfd_close(abfd);
      return false;
    }
    // Left over from an earlier file, a true value would suppress the whole-file scan for this
    // one.
    got_a_section = false;
    filename_and_size_t fas = {file, 0};
    for (asection *s = abfd->sections; s != NULL; s = s->next)
      strings_a_section(abfd, s, &fas);
    if (!bfd_close(abfd))
    {
      bfd_nonfatal(file);
      return false;
    }
    return got_a_section;
  }

  bool strings_file(const char *file)
  {
    struct stat st;
    if (stat_or_report(file, &st) < 0)
      return false;
    // A directory reads as nothing at all; devices and pipes are scanned.
    if (S_ISDIR(st.st_mode))
    {
      non_fatal(_("Warning: '%s' is not an ordinary file"), file);
      return false;
    }
    if (!datasection_only || !strings_object_file(file))
    {
      FILE *stream = fopen(file, "rb");
      if (stream == NULL)
      {
        fprintf(stderr, "%s: ", program_name);
        perror(file);
        return false;
      }
      print_strings(file, stream, 0, 0, NULL);
      if (fclose(stream) == EOF)
      {
        fprintf(stderr, "%s: ", program_name);
        perror(file);
        return false;
      }
    }
    return true;
  }

  // Each long option returns the letter of its short form, so the switch in main handles both
  // spellings.
  const struct option long_options[] = {
    {"all", no_argument, NULL, 'a'},
    {"print-file-name", no_argument, NULL, 'f'},
    {"bytes", required_argument, NULL, 'n'},
    {"radix", required_argument, NULL, 't'},
    {"encoding", required_argument, NULL, 'e'},
    {"target", required_argument, NULL, 'T'},
    {"help", no_argument, NULL, 'h'},
    {"version", no_argument, NULL, 'v'},
    {NULL, 0, NULL, 0},
  };
}

int main(int argc, char **argv)
{
  setlocale(LC_ALL, "");
  init_messages();
  init_program(&argc, &argv);

  int numeric_opt = 0;
  int c;
  while ((c = getopt_long(argc, argv, "afhHn:ot:e:T:Vv0123456789",
                          long_options, (int *)0))
         != EOF)
  {
    switch (c)
    {
    case 'a':
      datasection_only = false;
      break;
    case 'f':
      print_filenames = true;
      break;
    case 'H':
    case 'h':
      usage(stdout, 0);
    case 'n':
      string_min = integer_arg(optarg);
      break;
    case 'o':
      print_addresses = true;
      address_radix = 8;
      break;
    case 't':
      print_addresses = true;
      if (optarg[1] != '\0')
        usage(stderr, 1);
      switch (optarg[0])
      {
      case 'o':
        address_radix = 8;
        break;
      case 'd':
        address_radix = 10;
        break;
      case 'x':
        address_radix = 16;
        break;
      default:
        usage(stderr, 1);
      }
      break;
    case 'T':
      target = optarg;
      break;
    case 'e':
      if (optarg[1] != '\0')
        usage(stderr, 1);
      encoding = optarg[0];
      break;
    case 'V':
    case 'v':
      print_version("strings");
    case '?':
      usage(stderr, 1);
    default:
      // A digit: the last word of digits is the minimum length.
      numeric_opt = optind;
      break;
    }
  }

  // For "-12", getopt has moved optind past the word by its last digit, so the word before
  // numeric_opt is "-12" and the text after the dash is "12". Applied after the loop, this
  // overrides -n wherever that stood.
  if (numeric_opt != 0)
    string_min = integer_arg(argv[numeric_opt - 1] + 1);
  if (string_min <= 0)
    fatal(_("invalid minimum string length %d"), string_min);

  // Rejects unknown encoding letters and sets the unit width, which decides whether scan works on
  // bytes or gathers units.
  switch (encoding)
  {
  case 'S':
  case 's':
    encoding_bytes = 1;
    break;
  case 'b':
  case 'l':
    encoding_bytes = 2;
    break;
  case 'B':
  case 'L':
    encoding_bytes = 4;
    break;
  default:
    usage(stderr, 1);
  }

  init_object_library();

  if (optind >= argc)
  {
    datasection_only = false;
    print_strings("{standard input}", stdin, 0, 0, NULL);
    return 0;
  }

  bool files_given = false;
  int exit_status = 0;
  for (; optind < argc; ++optind)
  {
    // A "-" operand reads nothing; it switches the files after it to whole-file scanning. It does
    // not count as a file, so giving nothing else ends in the usage message.
    if (strcmp(argv[optind], "-") == 0)
      datasection_only = false;
    else
    {
      files_given = true;
      // One failed file makes the exit status 1, but the remaining files are still processed.
      exit_status |= !strings_file(argv[optind]);
    }
  }
  if (!files_given)
    usage(stderr, 1);
  return exit_status;
}
