MEMORY
{
  ROM (rx) : ORIGIN = 0x2a730000, LENGTH = 0x400000
  RAM (rwx) : ORIGIN = 0x2b130f80, LENGTH = 0x800000
}
SECTIONS
{
  .text : { *(.text .text.*) } > ROM
  .rodata : ALIGN(0x100) { __ro_lo = .; *(.rodata .rodata.*) *(.lay.ro) __ro_hi = .; } > ROM
  .data : { __d_lo = .; *(.data .data.*) *(.lay.rw) __d_hi = .; } > RAM AT> ROM
  __d_load = LOADADDR(.data);
  .bss : ALIGN(0x40) { __b_lo = .; *(.bss .bss.*) *(COMMON) __b_hi = .; } > RAM
  /DISCARD/ : { *(.comment) *(.note.*) *(.eh_frame) }
}
