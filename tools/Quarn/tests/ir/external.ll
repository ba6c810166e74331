; External functions and fatal conditions for the interpreter tests.
@stderr = external global i8*
@fmt = private constant [6 x i8] c"x=%d!\00"
@bye = private constant [9 x i8] c"handler\0A\00"
@pct = private constant [8 x i8] c"%d%%\\n\0A\00"
@num = private constant [4 x i8] c"%ld\00"

declare i32 @printf(i8*, ...)
declare i32 @sprintf(i8*, i8*, ...)
declare i32 @fprintf(i8*, i8*, ...)
declare i32 @sscanf(i8*, i8*, ...)
declare i32 @atexit(void ()*)
declare void @exit(i64)
declare i32 @puts(i8*)
declare void @__main()
declare i8* @memset(i8*, i32, i64)
declare i8* @memcpy(i8*, i8*, i64)
declare void @llvm.memset.p0i8.i64(i8*, i8, i64, i1)

define i32 @sp(i8* %buf) {
entry:
  %r = call i32 (i8*, i8*, ...) @sprintf(i8* %buf, i8* getelementptr ([6 x i8], [6 x i8]* @fmt, i32 0, i32 0), i32 42)
  ret i32 %r
}

define i32 @pf() {
entry:
  %a = call i32 (i8*, ...) @printf(i8* getelementptr ([8 x i8], [8 x i8]* @pct, i32 0, i32 0), i32 100)
  %b = call i32 (i8*, ...) @printf(i8* getelementptr ([4 x i8], [4 x i8]* @num, i32 0, i32 0), i64 -1)
  %r = add i32 %a, %b
  ret i32 %r
}

; memset and memcpy return their destination; the intrinsic is lowered to
; a call of memset and goes on after it.
define i32 @mem() {
entry:
  %a = alloca [4 x i8]
  %b = alloca [4 x i8]
  %pa = getelementptr [4 x i8], [4 x i8]* %a, i32 0, i32 0
  %pb = getelementptr [4 x i8], [4 x i8]* %b, i32 0, i32 0
  %s = call i8* @memset(i8* %pa, i32 65, i64 4)
  %c = call i8* @memcpy(i8* %pb, i8* %pa, i64 4)
  call void @llvm.memset.p0i8.i64(i8* %pa, i8 66, i64 2, i1 false)
  %okS = icmp eq i8* %s, %pa
  %okC = icmp eq i8* %c, %pb
  %l0 = load i8, i8* %pa
  %p3 = getelementptr i8, i8* %pa, i32 3
  %l3 = load i8, i8* %p3
  %p1 = getelementptr i8, i8* %pb, i32 1
  %l1 = load i8, i8* %p1
  %both = and i1 %okS, %okC
  %z = zext i1 %both to i32
  ; 1 B A A as 1*1000000 + 66*10000 + 65*100 + 65 (digits of the pairs)
  %e0 = zext i8 %l0 to i32
  %e3 = zext i8 %l3 to i32
  %e1 = zext i8 %l1 to i32
  %t0 = mul i32 %z, 1000000
  %t1 = mul i32 %e0, 10000
  %t2 = mul i32 %e3, 100
  %u0 = add i32 %t0, %t1
  %u1 = add i32 %u0, %t2
  %r = add i32 %u1, %e1
  ret i32 %r
}

define void @handler() {
entry:
  %e = load i8*, i8** @stderr
  %r = call i32 (i8*, i8*, ...) @fprintf(i8* %e, i8* getelementptr ([9 x i8], [9 x i8]* @bye, i32 0, i32 0))
  ret void
}

define void @exits() {
entry:
  %a = call i32 @atexit(void ()* @handler)
  call void @exit(i64 4294967299)
  unreachable
}

define void @unknown() {
entry:
  %r = call i32 @puts(i8* getelementptr ([6 x i8], [6 x i8]* @fmt, i32 0, i32 0))
  ret void
}

define i32 @skipsmain() {
entry:
  call void @__main()
  ret i32 5
}

declare void @llvm.nothing()
define void @unknownintrinsic() {
entry:
  call void @llvm.nothing()
  ret void
}

; An indirect call of an address that is no function's.
define i32 @badcall() {
entry:
  %f = inttoptr i64 4096 to i32 ()*
  %r = call i32 %f()
  ret i32 %r
}

define void @unreach() {
entry:
  unreachable
}

define i32 @div(i32 %a, i32 %b) {
entry:
  %r = sdiv i32 %a, %b
  ret i32 %r
}

define i64 @rem64(i64 %a, i64 %b) {
entry:
  %r = srem i64 %a, %b
  ret i64 %r
}

define i32 @udiv(i32 %a, i32 %b) {
entry:
  %r = udiv i32 %a, %b
  ret i32 %r
}

define void @hugealloca() {
entry:
  %p = alloca i64, i64 -1
  ret void
}

define <2 x i32> @badinsert(i32 %k) {
entry:
  %r = insertelement <2 x i32> zeroinitializer, i32 1, i32 %k
  ret <2 x i32> %r
}

define i32 @scanmany(i8* %in) {
entry:
  %p = alloca i32
  %r = call i32 (i8*, i8*, ...) @sscanf(i8* %in, i8* getelementptr ([6 x i8], [6 x i8]* @fmt, i32 0, i32 0), i32* %p, i32* %p, i32* %p, i32* %p, i32* %p, i32* %p, i32* %p, i32* %p, i32* %p)
  ret i32 %r
}

define i32 @vsum(i32 %n, ...) {
entry:
  %ap = alloca i8*
  %ap1 = bitcast i8** %ap to i8*
  call void @llvm.va_start(i8* %ap1)
  %a = va_arg i8** %ap, i32
  %b = va_arg i8** %ap, i32
  call void @llvm.va_end(i8* %ap1)
  %r = add i32 %a, %b
  ret i32 %r
}
declare void @llvm.va_start(i8*)
declare void @llvm.va_end(i8*)

define i32 @vcall2() {
entry:
  %r = call i32 (i32, ...) @vsum(i32 2, i32 40, i32 2)
  ret i32 %r
}

define i32 @vcall1() {
entry:
  %r = call i32 (i32, ...) @vsum(i32 1, i32 40)
  ret i32 %r
}

define i32 @volatiles(i32* %p) {
entry:
  store volatile i32 3, i32* %p
  %r = load volatile i32, i32* %p
  ret i32 %r
}

; Lowered intrinsics in a function on its first call, on its second, and
; in a recursion whose frames run it on both.
define i32 @memfill(i8 %v) {
entry:
  %a = alloca [4 x i8]
  %pa = getelementptr [4 x i8], [4 x i8]* %a, i32 0, i32 0
  call void @llvm.memset.p0i8.i64(i8* %pa, i8 %v, i64 4, i1 false)
  %p3 = getelementptr i8, i8* %pa, i32 3
  %l = load i8, i8* %p3
  %r = zext i8 %l to i32
  ret i32 %r
}

define i32 @memrec(i32 %n) {
entry:
  %a = alloca [4 x i8]
  %pa = getelementptr [4 x i8], [4 x i8]* %a, i32 0, i32 0
  %v = trunc i32 %n to i8
  %c = icmp eq i32 %n, 0
  br i1 %c, label %base, label %deep
base:
  call void @llvm.memset.p0i8.i64(i8* %pa, i8 7, i64 4, i1 false)
  br label %done
deep:
  %m = sub i32 %n, 1
  %r = call i32 @memrec(i32 %m)
  call void @llvm.memset.p0i8.i64(i8* %pa, i8 %v, i64 4, i1 false)
  br label %done
done:
  %acc = phi i32 [ 0, %base ], [ %r, %deep ]
  %l = load i8, i8* %pa
  %e = zext i8 %l to i32
  %t = mul i32 %acc, 10
  %s = add i32 %t, %e
  ret i32 %s
}

define i32 @memcalls() {
entry:
  %x = call i32 @memfill(i8 3)
  %y = call i32 @memfill(i8 4)
  %z = call i32 @memrec(i32 2)
  %x1 = mul i32 %x, 10000
  %y1 = mul i32 %y, 1000
  %s = add i32 %x1, %y1
  %t = add i32 %s, %z
  ret i32 %t
}
