; The shadows keep the accumulators in registers also in a loop that stores 64-bit values through
; a pointer, which alias analysis alone cannot separate from the accumulators. They are written
; back before every call and before unwinding resumes, and read again after every call and on
; entry to a landing pad.
; RUN: %opt -load-pass-plugin=%plugin -passes=talvex-metering-cleanup -S %s | FileCheck %s

target datalayout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128"
target triple = "x86_64-unknown-linux-gnu"

declare void @side()
declare i32 @__gxx_personality_v0(...)

; CHECK-LABEL: define void @fill(
; CHECK: loop:
; CHECK-NOT: @__thread_local
; CHECK: exit:
; CHECK: store i64 %{{.*}}, ptr @__thread_local_fuel_used
; CHECK: store i64 %{{.*}}, ptr @__thread_local_runtime_signature
; CHECK-NEXT: call void @side()
; Nothing is charged between the call and the commit: the write-back before it is redundant.
; CHECK-NEXT: notail call void @__commit_tls()
; CHECK-NEXT: ret void
define void @fill(ptr %p, i64 %n) {
entry:
  br label %loop
loop:
  %i = phi i64 [ 0, %entry ], [ %next, %loop ]
  %e = getelementptr i64, ptr %p, i64 %i
  store i64 %i, ptr %e
  %next = add i64 %i, 1
  %more = icmp ult i64 %next, %n
  br i1 %more, label %loop, label %exit
exit:
  call void @side()
  ret void
}

; CHECK-LABEL: define void @guarded(
; CHECK: store i64 %{{.*}}, ptr @__thread_local_runtime_signature
; CHECK-NEXT: invoke void @side()
; CHECK: load i64, ptr @__thread_local_fuel_used
; CHECK: notail call void @__commit_tls()
; CHECK: landingpad
; CHECK-NEXT: cleanup
; CHECK-NEXT: load i64, ptr @__thread_local_fuel_used
; CHECK: store i64 %{{.*}}, ptr @__thread_local_runtime_signature
; CHECK-NEXT: resume
define void @guarded() personality ptr @__gxx_personality_v0 {
entry:
  invoke void @side() to label %done unwind label %pad
done:
  ret void
pad:
  %lp = landingpad { ptr, i32 } cleanup
  resume { ptr, i32 } %lp
}
