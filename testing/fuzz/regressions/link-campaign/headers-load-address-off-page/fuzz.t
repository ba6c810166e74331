MEMORY
{
  rom (rx) : ORIGIN = 0x20000000, l = 0x100000
}
SECTIONS
{
  .ARM.attributes : ALIGN(0x4000) {
  } 
  .text . + 0x100 : {
    *(.text .text.*)
  } ,
  . = ALIGN(CONSTANT(MAXPAGESIZE)) + (. & (CONSTANT(MAXPAGESIZE) - 1));
}