# Prints a greeting through the UART, shows a pattern on the LEDs and halts
# with exit status 0. Run: korvoasm hello.s hello.bin && korvosim -v hello.bin

        .word end - start

start:  addl r2 = r0, msg               # the text, one character per byte
        addl r4 = r0, 0xF0080000        # UART: status at +0, data at +4
next:   lbuc r3 = [r2 + 0]
        addi r2 = r2, 1
        cmpineq p1 = r3, 0              # the text ends with a zero byte
        (p1) swl [r4 + 1] = r3          # the transmitter is always ready
        (p1) brnd next
        addl r5 = r0, 0xF0090000        # LEDs
        addi r6 = r0, 0x55
        swl [r5 + 0] = r6
        addi r1 = r0, 0
        halt
        nop
        nop
        nop
msg:    .word 0x48656c6c                # "Hell"
        .word 0x6f2c204b                # "o, K"
        .word 0x6f72766f                # "orvo"
        .word 0x210a0000                # "!\n"
end:
