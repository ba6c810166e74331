.text
f:
  add r0, r0, r1
  bx lr
.ifndef once
.set once, 1
.include "inc.s"
.endif
