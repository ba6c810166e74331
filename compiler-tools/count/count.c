/* count: checks that standard input has the expected number of lines. */
#include <stdio.h>
#include <stdlib.h>

/* Counts newline bytes on standard input, so an unterminated last line is not counted. Exit status
   is 0 on a match, 1 on a mismatch, 2 for wrong usage. */
int main(int argc, char **argv) {
  int Count, NumLines;
  size_t NumRead;
  char Buffer[4096], *End;

  if (argc != 2) {
    fprintf(stderr, "usage: %s <expected line count>\n", argv[0]);
    return 2;
  }

  Count = (int)strtol(argv[1], &End, 10);
  if (*End != '\0' && End != argv[1]) {
    fprintf(stderr, "%s: invalid count argument '%s'\n", argv[0], argv[1]);
    return 2;
  }

  NumLines = 0;
  do {
    size_t i;

    NumRead = fread(Buffer, 1, sizeof(Buffer), stdin);

    for (i = 0; i != NumRead; ++i)
      if (Buffer[i] == '\n')
        ++NumLines;
  } while (NumRead == sizeof(Buffer));

  /* A short read ends the loop at end of file and on error alike; feof tells them apart. */
  if (!feof(stdin)) {
    fprintf(stderr, "%s: error reading stdin\n", argv[0]);
    return 3;
  }

  if (Count != NumLines) {
    fprintf(stderr, "Expected %d lines, got %d.\n", Count, NumLines);
    return 1;
  }

  return 0;
}
