SECTIONS
{
  .rodata : {
  } 
  .rela.text._Z13shared_inlinei : AT(SEGMENT_START("bss-segment", 0x80000)) {
  } 
  .debug_str : SUBALIGN(0x4000) {
  } 
  .comment : AT(((((LOADADDR(.text._Z13shared_inlinei) ? SIZEOF_HEADERS : 0x89cd))) | (+(_ZZ13shared_inlineiE5calls) != SIZEOF_HEADERS))) {
  } ,
  .rodata . + 0x100 : {
  } 
}