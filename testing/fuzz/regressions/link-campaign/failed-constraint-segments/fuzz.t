SECTIONS
{
  .bss : {
  } 
  .data : {
  } ,
  .bss : AT(ASSERT(BLOCK(1), "assertion 60")) {
  } 
}
SECTIONS
{
  .data : ONLY_IF_RO {
  } 
  .fini 0x10 : {
  } 
  .data ALIGN(0x200) : SUBALIGN(0x4) ONLY_IF_RW {
    SHORT(ABSOLUTE(((_fini * (CONSTANT(COMMONPAGESIZE))) & ALIGNOF(.data))))
  } 
  .init ALIGN(0x1000) : ALIGN(0x2) {
  } 
  .s4 : {
  } 
}