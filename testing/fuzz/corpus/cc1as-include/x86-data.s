.text
.globl f
f:
  movl $1, %eax
  ret
.data
.long 1, 2, (3+4)*5
