MEMORY
{
  m (ai) : ORIGIN = 0, LENGTH = 4194304
  m1 (r) : org = 0, len = 0
  ram  : o = 0x20000000, l = 16M
}
SECTIONS
{
  .rodata . : AT(ALIGN(((SEGMENT_START("rodata-segment", 0x4) <= .) != 1048576), 0x1)) {
  } > m
  .data CONSTANT(COMMONPAGESIZE) : {
  } AT > m
  .s5 : {
  } 
  .symtab () : {
  } > m1
  .s5 (NOLOAD) : {
  } > ram
  .data : {
  } 
  .data : {
    *(*)
  } > m = 0x1122334455667788
}