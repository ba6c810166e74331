{ add $r1 = $r2, $r3
.data
.word 1
