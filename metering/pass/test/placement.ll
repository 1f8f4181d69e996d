; Where charges and commits go: a charge opens every block (after its PHIs and its landingpad),
; fuel before signature; a commit immediately precedes every `ret`, and nothing else commits.
; RUN: %metering %s | FileCheck %s

target triple = "x86_64-unknown-linux-gnu"

; The accumulators and the commit are declared the way the runtime defines them.
; CHECK: @__thread_local_fuel_used = external hidden thread_local(initialexec) global i64, align 8
; CHECK: @__thread_local_runtime_signature = external hidden thread_local(initialexec) global i64, align 8

declare i32 @callee(i32)
declare void @side()
declare void @abort() noreturn
declare i32 @__gxx_personality_v0(...)

; A block that only calls and returns: charge, call, commit, return. The charge is made before
; the call, so the callee's commit flushes it.
; CHECK-LABEL: define i32 @call_and_return(
; CHECK-NEXT: [[F:%fuel[0-9]*]] = load i64, ptr @__thread_local_fuel_used, align 8
; CHECK-NEXT: [[FC:%fuel.charged[0-9]*]] = add i64 [[F]], 5
; CHECK-NEXT: store i64 [[FC]], ptr @__thread_local_fuel_used, align 8
; CHECK-NEXT: [[S:%signature[0-9]*]] = load i64, ptr @__thread_local_runtime_signature, align 8
; CHECK-NEXT: [[SF:%signature.folded[0-9]*]] = xor i64 [[S]], {{-?[1-9][0-9]*}}
; CHECK-NEXT: store i64 [[SF]], ptr @__thread_local_runtime_signature, align 8
; CHECK-NEXT: %r = call i32 @callee(i32 %x)
; CHECK-NEXT: notail call void @__commit_tls()
; CHECK-NEXT: ret i32 %r
define i32 @call_and_return(i32 %x) {
  %r = call i32 @callee(i32 %x)
  ret i32 %r
}

; Several returns: a commit before each of them, and only there; a switch charges every arm.
; CHECK-LABEL: define i32 @several_returns(
; CHECK-NOT: @__commit_tls
; CHECK: zero:
; CHECK-NEXT: load i64, ptr @__thread_local_fuel_used
; CHECK-NOT: @__commit_tls
; CHECK: notail call void @__commit_tls()
; CHECK-NEXT: ret i32 0
; CHECK: one:
; CHECK-NEXT: load i64, ptr @__thread_local_fuel_used
; CHECK-NOT: @__commit_tls
; CHECK: notail call void @__commit_tls()
; CHECK-NEXT: ret i32 1
; CHECK: other:
; CHECK-NEXT: load i64, ptr @__thread_local_fuel_used
; CHECK-NOT: @__commit_tls
; CHECK: notail call void @__commit_tls()
; CHECK-NEXT: ret i32 %x
; CHECK-NEXT: }
define i32 @several_returns(i32 %x) {
entry:
  switch i32 %x, label %other [ i32 0, label %zero
                                i32 1, label %one ]
zero:
  ret i32 0
one:
  ret i32 1
other:
  call void @side()
  ret i32 %x
}

; A loop: the header's charge follows its PHI; the back-edge does not commit.
; CHECK-LABEL: define void @loop(
; CHECK: loop:
; CHECK-NEXT: %i = phi i32
; CHECK-NEXT: load i64, ptr @__thread_local_fuel_used
; CHECK-NOT: @__commit_tls
; CHECK: exit:
; CHECK-NEXT: load i64, ptr @__thread_local_fuel_used
; CHECK-NOT: @__commit_tls
; CHECK: notail call void @__commit_tls()
; CHECK-NEXT: ret void
define void @loop(i32 %n) {
entry:
  br label %loop
loop:
  %i = phi i32 [ 0, %entry ], [ %next, %loop ]
  %next = add i32 %i, 1
  %more = icmp ult i32 %next, %n
  br i1 %more, label %loop, label %exit
exit:
  ret void
}

; An invoke and its landing pad: the pad's charge follows the landingpad; resuming the unwinding
; does not commit.
; CHECK-LABEL: define void @landing_pad(
; CHECK: pad:
; CHECK-NEXT: %lp = landingpad { ptr, i32 }
; CHECK-NEXT: cleanup
; CHECK-NEXT: load i64, ptr @__thread_local_fuel_used
; CHECK-NOT: @__commit_tls
; CHECK: resume { ptr, i32 } %lp
; CHECK-NEXT: }
define void @landing_pad() personality ptr @__gxx_personality_v0 {
entry:
  invoke void @side() to label %done unwind label %pad
done:
  ret void
pad:
  %lp = landingpad { ptr, i32 } cleanup
  call void @side()
  resume { ptr, i32 } %lp
}

; A function that never returns commits nowhere; its blocks are still charged.
; CHECK-LABEL: define void @never_returns(
; CHECK-NEXT: load i64, ptr @__thread_local_fuel_used
; CHECK-NOT: @__commit_tls
; CHECK: unreachable
; CHECK-NEXT: }
define void @never_returns() {
  call void @side()
  call void @abort()
  unreachable
}

; The call in tail position loses its tail marker and the commit follows it; markers that
; produce no code do not hide it. A tail call elsewhere keeps its marker.
; CHECK-LABEL: define i32 @tail_calls(
; CHECK: tail call void @side()
; CHECK-NEXT: %r = call i32 @callee(i32 %x)
; CHECK-NEXT: call void @llvm.lifetime.end.p0(
; CHECK-NEXT: notail call void @__commit_tls()
; CHECK-NEXT: ret i32 %r
define i32 @tail_calls(i32 %x) {
  %slot = alloca i32
  call void @llvm.lifetime.start.p0(i64 4, ptr %slot)
  tail call void @side()
  %r = tail call i32 @callee(i32 %x)
  call void @llvm.lifetime.end.p0(i64 4, ptr %slot)
  ret i32 %r
}

; optnone functions are instrumented too.
; CHECK-LABEL: define void @not_optimised(
; CHECK-NEXT: load i64, ptr @__thread_local_fuel_used
; CHECK: notail call void @__commit_tls()
; CHECK-NEXT: ret void
define void @not_optimised() noinline optnone {
  ret void
}

; CHECK: declare hidden void @__commit_tls() [[COMMIT:#[0-9]+]]
; CHECK: attributes [[COMMIT]] = { nounwind }
