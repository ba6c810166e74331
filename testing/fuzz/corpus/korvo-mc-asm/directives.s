        .text
        .fstart f, .Lend-f, 32
f:      li $r1 = sym
        nop
        ($p1) add $r1 = $r2, $r3
        { nop
          add $r1 = $r2, 4096 }
        ret
.Lend:
        .cfi_startproc
        .cfi_offset $r30, -8
        .cfi_endproc
        .data
        .word 1, 2, sym+4
