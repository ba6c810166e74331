MEMORY
{
  rom (rx) : org = 020, l = 140737488355328
}
SECTIONS
{
  .rel.text : ONLY_IF_RW {
    SQUAD((ASSERT((.), "assertion 60") != (0x10)))
  } > rom
  .comment (42751 < BLOCK(0x100)) : {
  } > rom = 0x100 ,
  .rel.text : ALIGN(0x800) ONLY_IF_RO {
  } > rom
  .s3 : {
  } > rom ,
}