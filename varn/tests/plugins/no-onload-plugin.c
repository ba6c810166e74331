/* A test plugin library without the "onload" entry point.  */

int
not_the_entry_point(void)
{
  return 0;
}
