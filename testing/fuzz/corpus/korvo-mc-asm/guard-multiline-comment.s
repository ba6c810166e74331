($p1) add $r1 = $r2, $r3 /* a comment
that ends here */
sub $r4 = $r1, $r6
