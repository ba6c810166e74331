MEMORY
{
  m (!rx) : ORIGIN = 22861, len = 0x10000000
}
SECTIONS
{
  .sdata : {
    *(EXCLUDE_FILE(*crt*.o z.o), SORT_BY_ALIGNMENT(*))
  } 
}