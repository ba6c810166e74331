; Frames, calls, control flow and memory for the interpreter tests.
target datalayout = "e-m:e-i64:64-f80:128-n8:16:32:64-S128"

@order = global i32 0
@hi = private constant [4 x i8] c"hi\0A\00"
; Unnamed globals, one of them reached through another's initializer: each
; has memory of its own.
@0 = global i32 0
@1 = private constant [3 x i8] c"%u\00"
@2 = global i8* getelementptr ([3 x i8], [3 x i8]* @1, i32 0, i32 0)

declare i32 @printf(i8*, ...)
declare i32 @atexit(void ()*)
declare i32 @__gxx_personality_v0(...)

; Two PHI nodes that swap their values on every pass through the loop.
define i32 @swap(i32 %n) {
entry:
  br label %loop
loop:
  %a = phi i32 [ 1, %entry ], [ %b, %loop ]
  %b = phi i32 [ 2, %entry ], [ %a, %loop ]
  %i = phi i32 [ 0, %entry ], [ %i1, %loop ]
  %i1 = add i32 %i, 1
  %c = icmp ult i32 %i1, %n
  br i1 %c, label %loop, label %done
done:
  %t = mul i32 %a, 10
  %r = add i32 %t, %b
  ret i32 %r
}

define i32 @cases(i64 %x) {
entry:
  switch i64 %x, label %other [ i64 1, label %first
                                i64 -1, label %second ]
first:
  ret i32 10
second:
  ret i32 20
other:
  ret i32 30
}

define i32 @fact(i32 %n) {
entry:
  %z = icmp ule i32 %n, 1
  br i1 %z, label %one, label %rec
one:
  ret i32 1
rec:
  %m = sub i32 %n, 1
  %f = call i32 @fact(i32 %m)
  %r = mul i32 %n, %f
  ret i32 %r
}

; Pointer differences of a GEP by -1 at three index widths, as 1 + 100 + 10000
; elements of four bytes.
define i64 @gepneg() {
entry:
  %base = alloca [4 x i32]
  %p = getelementptr [4 x i32], [4 x i32]* %base, i64 0, i64 2
  %q16 = getelementptr i32, i32* %p, i16 -1
  %q32 = getelementptr i32, i32* %p, i32 -1
  %q64 = getelementptr i32, i32* %p, i64 -1
  %ip = ptrtoint i32* %p to i64
  %i16 = ptrtoint i32* %q16 to i64
  %i32 = ptrtoint i32* %q32 to i64
  %i64 = ptrtoint i32* %q64 to i64
  %d16 = sub i64 %ip, %i16
  %d32 = sub i64 %ip, %i32
  %d64 = sub i64 %ip, %i64
  %m32 = mul i64 %d32, 100
  %m64 = mul i64 %d64, 10000
  %s = add i64 %d16, %m32
  %r = add i64 %s, %m64
  ret i64 %r
}

; Field offsets with padding: {i8, i32} field 1 and {i8, i64} field 1.
define i64 @fields() {
entry:
  %a = alloca { i8, i32 }
  %b = alloca { i8, i64 }
  %fa = getelementptr { i8, i32 }, { i8, i32 }* %a, i32 0, i32 1
  %fb = getelementptr { i8, i64 }, { i8, i64 }* %b, i32 0, i32 1
  %ia = ptrtoint { i8, i32 }* %a to i64
  %ib = ptrtoint { i8, i64 }* %b to i64
  %ja = ptrtoint i32* %fa to i64
  %jb = ptrtoint i64* %fb to i64
  %da = sub i64 %ja, %ia
  %db = sub i64 %jb, %ib
  %t = mul i64 %da, 10
  %r = add i64 %t, %db
  ret i64 %r
}

; An alloca of zero elements still gets memory of its own.
define i1 @zeroalloca() {
entry:
  %z = alloca i32, i32 0
  %o = alloca i32
  store i32 7, i32* %o
  %r = icmp ne i32* %z, %o
  ret i1 %r
}

; Memory keeps the byte order of the data layout.
define i8 @bytes() {
entry:
  %p = alloca i32
  store i32 305419896, i32* %p
  %b = bitcast i32* %p to i8*
  %r = load i8, i8* %b
  ret i8 %r
}

define i32 @twice(i32 %x) {
entry:
  %r = add i32 %x, %x
  ret i32 %r
}

define void @nothing() {
entry:
  ret void
}

define i32 @calls() {
entry:
  call void @nothing()
  %a = call i32 @twice(i32 21)
  %f = bitcast i32 (i32)* @twice to i32 (i32)*
  %p = alloca i32 (i32)*
  store i32 (i32)* %f, i32 (i32)** %p
  %g = load i32 (i32)*, i32 (i32)** %p
  %b = call i32 %g(i32 %a)
  ret i32 %b
}

; An invoke of an external function continues at the normal destination.
define i32 @invokes() personality i32 (...)* @__gxx_personality_v0 {
entry:
  %r = invoke i32 (i8*, ...) @printf(i8* getelementptr ([4 x i8], [4 x i8]* @hi, i32 0, i32 0))
          to label %ok unwind label %bad
ok:
  ret i32 %r
bad:
  %lp = landingpad { i8*, i32 } cleanup
  ret i32 -1
}

; At-exit handlers record their order as decimal digits in @order.
define void @record(i32 %d) {
entry:
  %o = load i32, i32* @order
  %m = mul i32 %o, 10
  %n = add i32 %m, %d
  store i32 %n, i32* @order
  ret void
}
define void @h1() {
entry:
  call void @record(i32 1)
  ret void
}
define void @h2() {
entry:
  call void @record(i32 2)
  %r = call i32 @atexit(void ()* @h3)
  ret void
}
define void @h3() {
entry:
  call void @record(i32 3)
  ret void
}
define void @setup() {
entry:
  %a = call i32 @atexit(void ()* @h1)
  %b = call i32 @atexit(void ()* @h2)
  ret void
}

; Allocas run on every pass of a loop: %e, whose address escapes (compared,
; passed through a PHI node), gets a fresh object each time, so the one of
; the pass before keeps its value; %k is only stored to and loaded from.
define i32 @loopallocas(i32 %n) {
entry:
  br label %loop
loop:
  %i = phi i32 [ 0, %entry ], [ %i1, %loop ]
  %prev = phi i32* [ null, %entry ], [ %e, %loop ]
  %same = phi i32 [ 0, %entry ], [ %same1, %loop ]
  %e = alloca i32
  %k = alloca i32
  store i32 %i, i32* %e
  store i32 %i, i32* %k
  %eq = icmp eq i32* %e, %prev
  %eqi = zext i1 %eq to i32
  %same1 = add i32 %same, %eqi
  %i1 = add i32 %i, 1
  %c = icmp ult i32 %i1, %n
  br i1 %c, label %loop, label %done
done:
  %pv = load i32, i32* %prev
  %kv = load i32, i32* %k
  %s = mul i32 %same1, 10000
  %p = mul i32 %pv, 100
  %sp = add i32 %s, %p
  %r = add i32 %sp, %kv
  ret i32 %r
}

; 37 ('%') + 117 ('u') + 1000 when the i32 keeps its value.
define i32 @unnamed() {
entry:
  store i32 -1, i32* @0
  %p = load i8*, i8** @2
  %c = load i8, i8* %p
  %q = getelementptr [3 x i8], [3 x i8]* @1, i32 0, i32 1
  %u = load i8, i8* %q
  %v = load i32, i32* @0
  %ok = icmp eq i32 %v, -1
  %k = select i1 %ok, i32 1000, i32 0
  %c32 = zext i8 %c to i32
  %u32 = zext i8 %u to i32
  %cu = add i32 %c32, %u32
  %r = add i32 %cu, %k
  ret i32 %r
}
