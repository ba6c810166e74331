; A benchmark for the checker: its worst-case path is
; entry, loop, call, callee, call, tail.
@g = global i32 5

declare void @llvm.loopbound(i32, i32)

define i32 @quarn_main(i32 %quarn_arg) {
entry:
  %v = alloca i32
  %f = alloca float
  store i32 %quarn_arg, i32* %v
  store float 2.5, float* %f
  br label %loop

loop:
  %i = phi i32 [ 0, %entry ], [ %i1, %loop ]
  call void @llvm.loopbound(i32 0, i32 3)
  %i1 = add i32 %i, 1
  %c = icmp ult i32 %i1, 3
  br i1 %c, label %loop, label %call

call:
  %x = call i32 @callee(i32 %i1)
  br label %tail

tail:
  %l = load i32, i32* %v
  %gl = load i32, i32* @g
  %fl = load float, float* %f
  %s = add i32 %l, %x
  ret i32 %s
}

define i32 @callee(i32 %a) {
callee:
  %r = add i32 %a, 1
  ret i32 %r
}
