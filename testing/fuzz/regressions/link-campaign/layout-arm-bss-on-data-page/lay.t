MEMORY
{
  ROM (rx) : ORIGIN = 0x21dc0860, LENGTH = 0x400000
  RAM (rwx) : ORIGIN = 0x240c11a0, LENGTH = 0x800000
}
SECTIONS
{
  .text : { *(.text .text.*) } > ROM
  .rodata : ALIGN(0x10000) { __ro_lo = .; *(.rodata .rodata.*) *(.lay.ro) __ro_hi = .; } > ROM
  .data : { __d_lo = .; *(.data .data.*) *(.lay.rw) __d_hi = .; } > RAM AT> ROM
  __d_load = LOADADDR(.data);
  .bss (NOLOAD) : { __b_lo = .; *(.bss .bss.*) *(COMMON) __b_hi = .; } > RAM
  /DISCARD/ : { *(.comment) *(.note.*) *(.eh_frame) }
}
