# Line assembler and the korvoasm program.
