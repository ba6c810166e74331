        .text
        .globl  f
f:      { add $r1 = $r2, $r3
          sub $r4 = $r5, 7 }
        (!$p1) add $r1 = $r0, 4096
        ($p2) sub $r6 = $r6, 1
        ret
        .word   0x12345678
