{ add $r1 = $r2, $r3
 nop }
li $r1 = 5000
