.rept 2
.include "main.s"
.endr
