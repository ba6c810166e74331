/* c
 */ ($p1) nop
/* c */ ($p2) nop // }
($p3) nop # }
