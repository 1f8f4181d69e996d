; A global mod/ref summary made before the instrumentation says that a function which only reads
; its argument writes no global. After instrumentation it commits, so a caller must read the
; accumulators again after calling it; forwarding the value written back before the call would
; debit the caller's charges once more at its next commit.
; RUN: %opt -load-pass-plugin=%plugin -passes='require<globals-aa>,talvex-metering-cleanup' -S %s | FileCheck %s

target datalayout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128"
target triple = "x86_64-unknown-linux-gnu"

define internal i64 @read_one(ptr %p) noinline {
  %v = load i64, ptr %p
  ret i64 %v
}

; CHECK-LABEL: define i64 @sum_chunks(
; CHECK: loop:
; CHECK: store i64 %{{.*}}, ptr @__thread_local_fuel_used
; CHECK: call i64 @read_one(
; CHECK-NEXT: load i64, ptr @__thread_local_fuel_used
define i64 @sum_chunks(ptr %p, i64 %n) {
entry:
  br label %loop
loop:
  %i = phi i64 [ 0, %entry ], [ %next, %loop ]
  %sum = phi i64 [ 0, %entry ], [ %total, %loop ]
  %e = getelementptr i64, ptr %p, i64 %i
  %v = call i64 @read_one(ptr %e)
  %total = add i64 %sum, %v
  %next = add i64 %i, 1
  %more = icmp ult i64 %next, %n
  br i1 %more, label %loop, label %exit
exit:
  ret i64 %total
}
