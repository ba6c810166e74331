MEMORY
{
  rom  : o = 0x8000000, LENGTH = 0
}

ENTRY(_etext)
INCLUDE inc0.t
SECTIONS
{
  . = 0x20000 + SIZEOF_HEADERS;
  .text . + 0x100 : {
    *(.text .text.*)
    SORT_BY_NAME(sparc-hello.o)(.rela.data)
    KEEP(h*.o(SORT_BY_NAME(SORT_BY_ALIGNMENT(*)), SORT_BY_ALIGNMENT(SORT_BY_NAME(.init)), SORT_BY_NAME(.dtors)))
  } 
  .interp 0x60000000 : SUBALIGN(0x400000) {
    *(.interp)
    *(.debug_line)
    *crt*(SORT_BY_ALIGNMENT(.text) SORT_BY_ALIGNMENT(.s?ata) .init_array*)
    FILL(0x12345)
    *(SORT_BY_NAME(.symtab), SORT_BY_NAME(.rela.init), .tdata, EXCLUDE_FILE(z.o sparc-crt1.o))
  } > rom
  .text.__sparc_get_pc_thunk.l7 : {
    *(.text.__sparc_get_pc_thunk.l7 .text.__sparc_get_pc_thunk.l7.*)
    . = MAX(0x100, 0x0);
    *.o(SORT_BY_NAME(SORT_BY_ALIGNMENT(.toc*)))
    *.o(.[dt]*)
    INCLUDE inc1.t
  } 
  sym_2 = ORIGIN(rom);
  . = ALIGN(CONSTANT(MAXPAGESIZE)) + (. & (CONSTANT(MAXPAGESIZE) - 1));
  .rela.init . + 0x100 : {
    *(.rela.init .rela.init.*)
    SQUAD(1)
  } > rom
  .bss : SUBALIGN(0x800) {
    *(.bss .bss.*)
    SORT_BY_NAME(*)(.bss)
    *(*, SORT_BY_ALIGNMENT(.tdata), SORT_BY_ALIGNMENT(SORT_BY_NAME(.note.ABI-tag*)))
  } = 0
}

