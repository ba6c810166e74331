SECTIONS
{
  .rel.ARM.exidx.text.c 0x1000 : ALIGN(0x100) {
    *(.rel.ARM.exidx.text.c)
    *(SORT_BY_ALIGNMENT(SORT_BY_NAME(.ARM.exidx.text.b)))
  } = 0x90909090
  .ARM.exidx.text.c () : {
  } = 0xdeadbeef
}