lws $r1 = [$r2 + $r3]
sws [$r2 + $r9] = $r3
call ($r3)
add $r1 = $r2, 5 + $r3
.word $r1
