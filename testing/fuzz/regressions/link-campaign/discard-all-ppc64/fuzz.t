MEMORY
{
}
SECTIONS
{
  /DISCARD/ : { *(*) }
}