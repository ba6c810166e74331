PHDRS
{
}
SECTIONS
{
  .eh_frame : {
  } 
  .comment : {
  } 
  .text.__x86.get_pc_thunk.bx : AT((.)) {
  } :interp
}
SECTIONS
{
  ".note.GNU-stack" : {
  } :interp
  .s3 ALIGN(0x1000) : AT((65536 == -(DEFINED(main)))) {
  } :nophdr
  .data.rel : {
    *(.text)
  } :data :interp
  /DISCARD/ : { *(*) }
}