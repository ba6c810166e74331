.long 1
.include "main.s"
