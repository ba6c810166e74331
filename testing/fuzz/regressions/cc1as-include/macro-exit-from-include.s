.ifndef once
.set once, 1
.macro m
.include "inc.s"
.endm
.rept 300
m
.endr
.else
.long 1
.exitm
.endif
