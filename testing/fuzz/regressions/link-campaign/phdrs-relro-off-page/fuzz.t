MEMORY
{
  flash  : o = 0x10000, len = 0
}
PHDRS
{
  data PT_GNU_RELRO FILEHDR;
}
SECTIONS
{
  .s2 : {
  } > flash
  .rel.text : {
  } :p2
  .rel.text : {
  } > flash :p2
}