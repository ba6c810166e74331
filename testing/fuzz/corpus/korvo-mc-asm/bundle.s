# A Korvo function with a two-instruction bundle, guarded instructions and
# a long immediate. Assemble with
#   clang -cc1as -triple korvo-unknown-elf -filetype obj -o bundle.o bundle.s
        .text
        .globl  scale
scale:
        { add $r1 = $r2, $r3
          sub $r4 = $r5, 7 }
        ($p2) add $r6 = $r6, 1
        (!$p1) add $r1 = $r0, 4096
        .word   0x12345678
