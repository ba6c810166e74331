SECTIONS
{
  printf = (BLOCK(0x8) % sym_7);
  .rela.text : {
  } ,
  .rela.data.rel : {
  } 
  .tdata : ALIGN(0x10000) {
    printf -= (ABSOLUTE(CONSTANT(COMMONPAGESIZE)) > .);
  } = 0x1122334455667788
}
SECTIONS
{
  .tbss : {
  } 
  .data.rel : {
  } 
  .rodata . + 0x100 () : AT(21883) ALIGN(153) ONLY_IF_RO {
  } ,
  .rodata : {
  } = 0xff
}
VERSION { VERS_0.0 { global: _end; __ehdr_start; "quoted*"; local: x*; } ; V1 { global: __start_x; __start_x; } VERS_0.0; V2 { global: _end; printf; "quoted*"; local: x*; } ; }