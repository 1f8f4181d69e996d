; The clean-up after the instrumentation keeps the accumulators in registers between blocks: the
; loop below reads neither accumulator, and both are stored before the call and the commit, where
; their values count.
; RUN: %opt -load-pass-plugin=%plugin -passes=talvex-metering-cleanup -S %s | FileCheck %s

target datalayout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128"
target triple = "x86_64-unknown-linux-gnu"

declare void @side()

; CHECK-LABEL: define i32 @sum_odd(
; CHECK: entry:
; CHECK: load i64, ptr @__thread_local_fuel_used
; CHECK: load i64, ptr @__thread_local_runtime_signature
; CHECK: loop:
; CHECK-NOT: load i64, ptr @__thread_local
; CHECK: exit:
; CHECK-NOT: load i64, ptr @__thread_local
; CHECK: store i64 %{{.*}}, ptr @__thread_local_fuel_used
; CHECK-NOT: load i64, ptr @__thread_local
; CHECK: store i64 %{{.*}}, ptr @__thread_local_runtime_signature
; CHECK-NEXT: call void @side()
; CHECK-NEXT: notail call void @__commit_tls()
; CHECK-NEXT: ret i32 %r
define i32 @sum_odd(ptr %p, i32 %n) {
entry:
  %empty = icmp eq i32 %n, 0
  br i1 %empty, label %exit, label %loop
loop:
  %i = phi i32 [ 0, %entry ], [ %next, %latch ]
  %acc = phi i32 [ 0, %entry ], [ %acc.next, %latch ]
  %e = getelementptr i32, ptr %p, i32 %i
  %v = load i32, ptr %e
  %odd = and i32 %v, 1
  %isodd = icmp ne i32 %odd, 0
  br i1 %isodd, label %add, label %latch
add:
  %w = add i32 %acc, %v
  br label %latch
latch:
  %acc.next = phi i32 [ %acc, %loop ], [ %w, %add ]
  %next = add i32 %i, 1
  %more = icmp ult i32 %next, %n
  br i1 %more, label %loop, label %exit
exit:
  %r = phi i32 [ 0, %entry ], [ %acc.next, %latch ]
  call void @side()
  ret i32 %r
}
