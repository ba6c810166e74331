.rept 1.
include "inc.s"
.endr
.r>pt 1
.include "inc.ÿÿÿÿÿÿÿÿÿÿÿs"
.endr