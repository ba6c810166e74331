.rept 1
.include "inc.s"
.endr
