MEMORY
{
  m  : ORIGIN = 0x400000, len = 64K
}
PHDRS
{
  text PT_LOAD FILEHDR PHDRS;
  data PT_LOAD ;
}
SECTIONS
{
  . = 0x400000 + SIZEOF_HEADERS;
  .tdata : {
    *(.tdata .tdata.*)
  } 
  .got 20623 : ALIGN(0x8000) {
  } :data
  .data ALIGN(0x1000) : AT((0164630)) {
  } > m :data ,
}