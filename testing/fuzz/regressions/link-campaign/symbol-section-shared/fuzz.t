PHDRS
{
}
INCLUDE inc0.t
SECTIONS
{
  .eh_frame_hdr : {
    SORT_BY_NAME(*)(SORT_BY_NAME(.rela.dyn) .j?r EXCLUDE_FILE(sparc-hello.o sparc-hello.o))
    _end = BLOCK(0x4000);
  } :relro
}
SECTIONS
{
  .text : AT(134217728) ALIGN(0x10000) {
  } ,
  .sdata : ALIGN(0x40) {
  } :note
  .rela.text : {
  } :tls :interp
  .bss 33554432 : {
  } :note
  .text.__sparc_get_pc_thunk.l7 (0x6c7a >> ALIGN(0x20)) : {
  } 
  .text.__sparc_get_pc_thunk.l7 : {
  } :text :ehhdr
}