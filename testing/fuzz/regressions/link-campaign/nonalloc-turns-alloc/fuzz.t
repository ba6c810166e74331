SECTIONS
{
  .eh_frame . + 0x100 : {
  } 
  .comment (NOLOAD) : {
  } 
  /DISCARD/ : { *(*) }
}