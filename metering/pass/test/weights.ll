; The weight of every kind of instruction. Each function holds the instructions of one row of the
; weight table in a block that ends in `ret` (weight 1), so its charge is the row's total plus 1.
; RUN: %metering %s | FileCheck %s

target datalayout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128"
target triple = "x86_64-unknown-linux-gnu"

@tls = thread_local global i32 0
@table = global [4 x ptr] zeroinitializer
@alias_of_named = alias void (i32), ptr @aliasee

declare void @named(i32)
define void @aliasee(i32 %x) {
  ret void
}
declare void @variadic(i32, ...)
declare void @noreturn() noreturn
declare i32 @__gxx_personality_v0(...)

; Value merges: 0.
; CHECK-LABEL: define i32 @phi(
; CHECK: merge:
; CHECK-NEXT: %a = phi
; CHECK-NEXT: %b = phi
; CHECK-NEXT: %fuel{{[0-9]*}} = load
; CHECK-NEXT: add i64 %fuel{{[0-9]*}}, 1{{$}}
define i32 @phi(i1 %c) {
entry:
  br i1 %c, label %merge, label %merge
merge:
  %a = phi i32 [ 1, %entry ], [ 1, %entry ]
  %b = phi i32 [ 2, %entry ], [ 2, %entry ]
  ret i32 %a
}

; Memory reads and writes, plain and atomic, and fences: 0.
; CHECK-LABEL: define void @memory(
; CHECK: add i64 %fuel, 1{{$}}
define void @memory(ptr %p) {
  %v = load i32, ptr %p
  store i32 %v, ptr %p
  %va = load atomic i32, ptr %p acquire, align 4
  store atomic i32 %va, ptr %p release, align 4
  %old = atomicrmw add ptr %p, i32 1 seq_cst
  %pair = cmpxchg ptr %p, i32 0, i32 1 seq_cst seq_cst
  fence seq_cst
  ret void
}

; Block copy, move and fill, whatever the size: 0.
; CHECK-LABEL: define void @block_memory(
; CHECK: add i64 %fuel, 1{{$}}
define void @block_memory(ptr %d, ptr %s, i64 %n) {
  call void @llvm.memcpy.p0.p0.i64(ptr %d, ptr %s, i64 %n, i1 false)
  call void @llvm.memmove.p0.p0.i64(ptr %d, ptr %s, i64 %n, i1 false)
  call void @llvm.memset.p0.i64(ptr %d, i8 0, i64 %n, i1 false)
  call void @llvm.memcpy.inline.p0.p0.i64(ptr %d, ptr %s, i64 16, i1 false)
  call void @llvm.memset.inline.p0.i64(ptr %d, i8 0, i64 16, i1 false)
  ret void
}

; Element addresses and stack slots: 0.
; CHECK-LABEL: define ptr @addresses(
; CHECK: add i64 %fuel, 1{{$}}
define ptr @addresses(ptr %p, i64 %i) {
  %slot = alloca i64
  %dynamic = alloca i8, i64 %i
  %e = getelementptr inbounds [4 x i32], ptr %p, i64 %i, i64 2
  ret ptr %e
}

; Conversions between widths or representations of the same value: 0.
; CHECK-LABEL: define void @same_value_casts(
; CHECK: add i64 %fuel, 1{{$}}
define void @same_value_casts(i32 %x, ptr %p, float %f, double %d) {
  %t = trunc i32 %x to i8
  %z = zext i32 %x to i64
  %s = sext i32 %x to i64
  %b = bitcast i32 %x to float
  %pi = ptrtoint ptr %p to i64
  %ip = inttoptr i64 %pi to ptr
  %as = addrspacecast ptr %p to ptr addrspace(1)
  %fe = fpext float %f to double
  %ft = fptrunc double %d to float
  ret void
}

; Conversions between integers and floating point compute: 1 each.
; CHECK-LABEL: define void @numeric_casts(
; CHECK: add i64 %fuel, 5{{$}}
define void @numeric_casts(i32 %x, double %d) {
  %a = fptosi double %d to i32
  %b = fptoui double %d to i32
  %c = sitofp i32 %x to double
  %e = uitofp i32 %x to double
  ret void
}

; Placing values into or taking them out of aggregates and vectors: 0; a shuffle computes: 1.
; CHECK-LABEL: define void @aggregates(
; CHECK: add i64 %fuel, 2{{$}}
define void @aggregates({ i32, i64 } %agg, <4 x i32> %v) {
  %f = extractvalue { i32, i64 } %agg, 1
  %g = insertvalue { i32, i64 } %agg, i64 %f, 1
  %e = extractelement <4 x i32> %v, i32 0
  %w = insertelement <4 x i32> %v, i32 %e, i32 3
  %s = shufflevector <4 x i32> %v, <4 x i32> %w, <4 x i32> <i32 0, i32 5, i32 2, i32 7>
  ret void
}

; Markers and hints that produce no machine code, and intrinsics that fold to constants: 0.
; CHECK-LABEL: define void @markers(
; CHECK: add i64 %fuel, 1{{$}}
define void @markers(i1 %c, ptr %ap, ptr %aq, ...) {
  %slot = alloca i32
  call void @llvm.lifetime.start.p0(i64 4, ptr %slot)
  %t = call ptr @llvm.threadlocal.address.p0(ptr @tls)
  call void @llvm.assume(i1 %c)
  call void @llvm.experimental.noalias.scope.decl(metadata !0)
  call void @llvm.pseudoprobe(i64 1, i64 1, i32 0, i64 -1)
  call void @llvm.sideeffect()
  call void @llvm.donothing()
  %x = call i1 @llvm.expect.i1(i1 %c, i1 true)
  %k = call i1 @llvm.is.constant.i32(i32 3)
  %size = call i64 @llvm.objectsize.i64.p0(ptr %slot, i1 false, i1 false, i1 false)
  %l = call ptr @llvm.launder.invariant.group.p0(ptr %slot)
  %id = call i32 @llvm.eh.typeid.for.p0(ptr @tls)
  call void @llvm.va_start.p0(ptr %ap)
  call void @llvm.va_copy.p0(ptr %aq, ptr %ap)
  call void @llvm.va_end.p0(ptr %aq)
  call void @llvm.lifetime.end.p0(i64 4, ptr %slot)
  ret void
}

; A named call: 3 + its arguments, also through an alias or with another function type than the
; callee's, also variadic.
; CHECK-LABEL: define void @named_calls(
; CHECK: add i64 %fuel, 26{{$}}
define void @named_calls(i32 %x) {
  call void @named(i32 %x)                          ; 4
  call void @alias_of_named(i32 %x)                 ; 4
  %mismatch = call i32 @named(i32 %x)               ; 4
  call void @noreturn()                             ; 3
  call void (i32, ...) @variadic(i32 %x, i32 1, i64 2) ; 6
  call void @named(i32 %x) #0                       ; 4, attributes do not matter
  ret void
}

; A call through an address: 5 + its arguments.
; CHECK-LABEL: define void @indirect_calls(
; CHECK: add i64 %fuel, 13{{$}}
define void @indirect_calls(ptr %fp, i64 %i) {
  %slot = getelementptr [4 x ptr], ptr @table, i64 0, i64 %i
  %entry = load ptr, ptr %slot
  call void %entry(i32 1, i32 2)                    ; 7
  call void %fp()                                   ; 5
  ret void
}

; Arithmetic, bit operations, comparisons, selections and computing intrinsics: 1 each. So are
; any other intrinsic, inline assembly and va_arg (19 in all).
; CHECK-LABEL: define void @operations(
; CHECK: add i64 %fuel, 20{{$}}
define void @operations(i32 %x, i32 %y, float %f, ptr %ap) {
  %a = add i32 %x, %y
  %b = udiv i32 %a, %y
  %c = shl i32 %b, 3
  %d = xor i32 %c, %x
  %e = fmul float %f, %f
  %g = fneg float %e
  %h = icmp slt i32 %d, %y
  %i = fcmp olt float %g, %f
  %j = select i1 %h, i32 %x, i32 %y
  %k = call i32 @llvm.ctlz.i32(i32 %j, i1 false)
  %l = call i32 @llvm.bswap.i32(i32 %k)
  %m = call i32 @llvm.fshl.i32(i32 %l, i32 %l, i32 7)
  %n = call i32 @llvm.smin.i32(i32 %m, i32 %x)
  %o = call i32 @llvm.abs.i32(i32 %n, i1 false)
  %p = call { i32, i1 } @llvm.uadd.with.overflow.i32(i32 %o, i32 1)
  %q = call float @llvm.fabs.f32(float %f)
  %r = call ptr @llvm.stacksave.p0()
  call void asm sideeffect "nop", ""()
  %s = va_arg ptr %ap, i32
  ret void
}

; Freezing produces no code: 0.
; CHECK-LABEL: define i32 @freeze(
; CHECK: add i64 %fuel, 1{{$}}
define i32 @freeze(i32 %x) {
  %f = freeze i32 %x
  ret i32 %f
}

; Every terminator weighs 1, and a call with an exception edge counts only as the terminator;
; the exception-receiving instruction weighs 0.
; CHECK-LABEL: define void @terminators(
; CHECK: entry:
; CHECK: add i64 %fuel, 1{{$}}
; CHECK: branch:
; CHECK: add i64 %fuel{{[0-9]+}}, 1{{$}}
; CHECK: switch:
; CHECK: add i64 %fuel{{[0-9]+}}, 1{{$}}
; CHECK: indirect:
; CHECK: add i64 %fuel{{[0-9]+}}, 1{{$}}
; CHECK: invoke:
; CHECK: add i64 %fuel{{[0-9]+}}, 1{{$}}
; CHECK: done:
; CHECK: add i64 %fuel{{[0-9]+}}, 1{{$}}
; CHECK: pad:
; CHECK: add i64 %fuel{{[0-9]+}}, 1{{$}}
; CHECK: dead:
; CHECK: add i64 %fuel{{[0-9]+}}, 1{{$}}
define void @terminators(i1 %c, i32 %x, ptr %target) personality ptr @__gxx_personality_v0 {
entry:
  br label %branch
branch:
  br i1 %c, label %switch, label %dead
switch:
  switch i32 %x, label %indirect [ i32 0, label %invoke
                                   i32 1, label %done ]
indirect:
  indirectbr ptr %target, [label %invoke, label %done]
invoke:
  invoke void @variadic(i32 %x, i32 1, i32 2, i32 3, i32 4) to label %done unwind label %pad
done:
  ret void
pad:
  %lp = landingpad { ptr, i32 } cleanup
  resume { ptr, i32 } %lp
dead:
  unreachable
}

attributes #0 = { nounwind memory(none) }

!0 = !{!1}
!1 = distinct !{!1, !2}
!2 = distinct !{!2}
