# puts: writes the zero-terminated text at $r3 to the UART (status at
# 0xF0080000, data at +4) and returns. See hello-start.s.

        .text
        .globl  puts
        .fstart puts, .Lend - puts, 16
puts:
        li      $r4 = 0xF0080000
.Lnext:
        lbuc    $r5 = [$r3]
        add     $r3 = $r3, 1
        cmpneq  $p1 = $r5, $r0          # the text ends with a zero byte
        ($p1) swl [$r4 + 1] = $r5       # the transmitter is always ready
        ($p1) br .Lnext
        nop
        nop
        ret
        nop
        nop
        nop
.Lend:
