MEMORY
{
  rom (w) : ORIGIN = 0x10000, l = 0x100000
}
SECTIONS
{
  /DISCARD/ : {
  } = 0
  .interp : {
    *(EXCLUDE_FILE(ppc-hello.o ppc-crti.o), SORT_BY_NAME(.eh_frame), SORT_BY_NAME(.init*))
  } > rom ,
}