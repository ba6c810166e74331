($p1) add $r1 = $r2, '}'
($p1) add $r1 = $r2, '#'
($p1) add $r1 = $r2, ';'
($p1) add $r1 = $r2, '\''
