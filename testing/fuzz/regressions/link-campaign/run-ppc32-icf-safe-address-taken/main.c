/*
 * Runs both reports in order on unbuffered output, so lines already printed survive a crash, then
 * prints 2399139 and returns 9.
 */
#include <stdio.h>
#include <string.h>
void m0_report(void);
void m1_report(void);
int main(void)
{
  unsigned h = 48962u;
  setvbuf(stdout, 0, _IONBF, 0);
  m0_report();
  h = h * 7u + 0u;
  m1_report();
  h = h * 7u + 1u;
  printf("end %u\n", h);
  return (int)(h % 61u);
}
