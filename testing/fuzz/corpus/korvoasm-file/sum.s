# Sums the numbers 1 to 10 and halts with the sum, 55, in r1: the
# simulator's exit status. A raw image is loaded at 0 and started at 4;
# the first word is the size of the code, which the method cache reads.

        .word end - start

start:  addi r1 = r0, 0 || addi r2 = r0, 10     # sum and counter
loop:   add r1 = r1, r2
        subi r2 = r2, 1
        cmpineq p1 = r2, 0
        nop
        (p1) brnd loop                          # no delay slots
        halt                                    # three delay slots follow
        nop
        nop
        nop
end:
