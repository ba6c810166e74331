SECTIONS
{
  .rela.dyn : SUBALIGN(names) {
  } = SEGMENT_START("rodata-segment", (SIZEOF_HEADERS / DEFINED(second))) ,
  .comment (43538 ? (SIZEOF(.data) / LOADADDR(.comment)) : 0x0) : {
    *(SORT_BY_ALIGNMENT(.ARM.exidx), SORT_BY_ALIGNMENT(SORT_BY_NAME(.[dt]*)))
  } 
  .rodata.str1.1 : ALIGN(0x20) {
  } 
}