. = 0x10000;
PROVIDE(sym_5 = (((32 >> SEGMENT_START("unknown-segment", sym_5)))));
SECTIONS
{
  . = 0x10000 + SIZEOF_HEADERS;
  ENTRY(_Z13shared_inlinei)
  .rodata : {
    FILL(0x90)
    *.o(EXCLUDE_FILE(*crt*.o), .rel.dyn*)
    *crt*(.bss._ZZ13shared_inlineiE5calls)
  } 
  ".note.GNU-stack" 0xd8 : {
    *(".note.GNU-stack")
  } 
  . = ALIGN(CONSTANT(MAXPAGESIZE)) + (. & (CONSTANT(MAXPAGESIZE) - 1));
  .rela.text._Z13shared_inlinei : ALIGN(0x1) {
    *(.rela.text._Z13shared_inlinei)
    QUAD((BLOCK(0x4) && DATA_SEGMENT_ALIGN(CONSTANT(MAXPAGESIZE), CONSTANT(COMMONPAGESIZE))))
    INCLUDE inc0.t
    *(SORT_BY_ALIGNMENT(.comment*) .ARM.exidx* .gcc_except_table)
    . = ALIGN(0x1000);
    KEEP(*(.bss*))
    KEEP(*(.got.plt))
  } 
}

