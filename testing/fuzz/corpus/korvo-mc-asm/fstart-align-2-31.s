.fstart f, 4, 2147483648
f: nop
