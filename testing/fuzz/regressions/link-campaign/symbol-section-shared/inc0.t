SECTIONS
{
  .fini : AT(ALIGN(CONSTANT(COMMONPAGESIZE), 0x4000)) {
  } 
  .bss : SUBALIGN(0x10) {
    _end = tv;
  } 
  .s4 : {
  } :stack :p1
}