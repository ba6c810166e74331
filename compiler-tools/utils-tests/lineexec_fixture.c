/* A program whose coverage data the coverage report tests read. */
#include <stdio.h>

static int twice(int x) { return 2 * x; }

int main(int argc, char **argv) {
  int i, sum = 0;
  for (i = 0; i < 3; ++i)
    sum += twice(i);
  if (argc > 5)
    puts(argv[0]);
  return sum == 6 ? 0 : 1;
}
