SECTIONS
{
  .text : {
  } = 0xf897
  .text : {
  } 
  .s2 (NOLOAD) : {
    __stop_x = _start;
    INCLUDE inc1.t
    be32.o(.data SORT_BY_ALIGNMENT(SORT_BY_NAME(.rel.text)) .[dt]*)
  } 
  .text : ALIGN(0x8000) {
  } 
  .s5 : ONLY_IF_RW {
  } 
}