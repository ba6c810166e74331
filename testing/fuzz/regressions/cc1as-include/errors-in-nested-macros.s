.ifnde, once
.set once, 1
.macro m
.include "inc.s"
.endm
.rept 300
m
.endr
.ince
6long 1
.exitm
.endif
