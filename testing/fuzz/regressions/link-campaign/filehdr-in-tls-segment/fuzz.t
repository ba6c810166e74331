PHDRS
{
  seg PT_TLS FILEHDR;
}
SECTIONS
{
  .s5 (NOLOAD) : {
  } 
  .rela.text : {
  } 
  .text : {
  } 
  /DISCARD/ 562949953421312 : AT((ABSOLUTE(212))) {
  } 
}