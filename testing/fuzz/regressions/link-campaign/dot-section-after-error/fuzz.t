PHDRS
{
}
SECTIONS
{
  .data . + 0x100 : {
    . = twice;
    . = (4);
  } :tls :interp = 0xff
  .rodata : ALIGN(0x40) {
  } :ehhdr :data
  .s5 : {
  } :note = 0xcc
}