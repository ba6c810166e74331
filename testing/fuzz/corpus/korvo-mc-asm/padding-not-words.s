nop
.half 1
.p2align 2
nop
.half 1
.fstart f, 4, 4
f: nop
