SECTIONS
{
  .shstrtab : {
  } ,
  /DISCARD/ : { *(*) }
}