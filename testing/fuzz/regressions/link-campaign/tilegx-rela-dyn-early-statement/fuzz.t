ENTRY(_start)
SECTIONS
{
  PROVIDE_HIDDEN(sym_5 = +(0x54));
  .rela.dyn 0x60000000 (NOLOAD) : ONLY_IF_RW {
    *(.rela.dyn)
    INCLUDE inc0.t
  } 
  . = ALIGN(CONSTANT(MAXPAGESIZE)) + (. & (CONSTANT(MAXPAGESIZE) - 1));
}

VERSION { { global: _start; }; }
