# The start of a two-object Korvo program: _start prints a line through
# puts (in hello-puts.s) and halts with exit status 42.
#   clang -cc1as -triple korvo-unknown-elf -filetype obj -o hello-start.o hello-start.s
#   clang -cc1as -triple korvo-unknown-elf -filetype obj -o hello-puts.o hello-puts.s
#   varn -o hello hello-start.o hello-puts.o
#   korvosim -v hello            (prints the line, exit status 42)

        .text
        .globl  _start
        .fstart _start, .Lend - _start, 16
_start:
        li      $r3 = greeting          # the argument of puts
        call    puts                    # a call into the other object
        nop                             # the call's three delay slots
        nop
        nop
        li      $r1 = 42                # the exit status
        brcf    0                       # halt
        nop
        nop
        nop
.Lend:

        .data
greeting:
        .asciz  "Hello from two Korvo objects!\n"
