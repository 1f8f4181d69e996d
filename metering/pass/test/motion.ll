; The clean-up moves charges to fewer places, where nothing can read the accumulators in between:
; down from a block that makes no call into the targets that have it as their only predecessor,
; and up from a block into predecessors that branch only to it, after splitting the edge of a
; branch that goes forward. In the loop below the head's and the latch's charges move into the
; three arms (the default edge gets a block of its own): one update per pass, of the summed cost
; and the folded constants. Blocks: entry 1, head 1 (the switch), zero 2, one 3, latch 3, exit 1.
; RUN: %opt -load-pass-plugin=%plugin -passes=talvex-metering-cleanup -S %s | FileCheck %s

target datalayout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128"
target triple = "x86_64-unknown-linux-gnu"

declare void @side()

; CHECK-LABEL: define i32 @count_kinds(
; CHECK: head:
; CHECK-NOT: add i64
; CHECK: switch i32 %v, label %[[DEFAULT:.*]] [
; CHECK: [[DEFAULT]]:
; Head and latch: 1 + 3; constants 0x7ba5acb9b0d9ea55 ^ 0x353a1aa6536b919c.
; CHECK-NEXT: add i64 %{{.*}}, 4
; CHECK-NEXT: xor i64 %{{.*}}, 5665447104335739849
; CHECK-NEXT: br label %latch
; CHECK: zero:
; CHECK-NEXT: add i64 %{{.*}}, 6
; CHECK-NEXT: xor i64 %{{.*}}, -8654089310076665540
; CHECK: one:
; CHECK-NEXT: add i64 %{{.*}}, 7
; CHECK-NEXT: xor i64 %{{.*}}, 561300172351788282
; CHECK: latch:
; CHECK-NOT: add i64 %__thread_local
; CHECK-NOT: xor i64
; CHECK: br i1 %more, label %head, label %exit
define i32 @count_kinds(ptr %p, i64 %n) {
entry:
  br label %head
head:
  %i = phi i64 [ 0, %entry ], [ %next, %latch ]
  %acc = phi i32 [ 0, %entry ], [ %acc.next, %latch ]
  %e = getelementptr i32, ptr %p, i64 %i
  %v = load i32, ptr %e
  switch i32 %v, label %latch [
    i32 0, label %zero
    i32 1, label %one
  ]
zero:
  %z = add i32 %acc, 1
  br label %latch
one:
  %o = add i32 %acc, 2
  %o2 = mul i32 %o, 3
  br label %latch
latch:
  %acc.next = phi i32 [ %acc, %head ], [ %z, %zero ], [ %o2, %one ]
  %next = add i64 %i, 1
  %more = icmp ult i64 %next, %n
  br i1 %more, label %head, label %exit
exit:
  ret i32 %acc.next
}

; A charge that moves up into a block that calls goes after the call, which must see only the
; charges made before it: entry's 5 before @side, join's 3 after it.
; CHECK-LABEL: define void @call_then_join(
; CHECK: add i64 %{{.*}}, 5
; CHECK: store i64 %{{.*}}, ptr @__thread_local_fuel_used
; CHECK: call void @side()
; CHECK-NEXT: load i64, ptr @__thread_local_fuel_used
; CHECK-NEXT: load i64, ptr @__thread_local_runtime_signature
; CHECK-NEXT: add i64 %{{.*}}, 3
; CHECK-NEXT: xor i64 %{{.*}}, 704442610772555375
; CHECK: notail call void @__commit_tls()
define void @call_then_join() {
entry:
  %x = add i32 1, 2
  call void @side()
  br label %join
join:
  %y = add i32 3, 4
  %z = add i32 %y, 5
  ret void
}

; Charges move on through several blocks: down from entry into both arms, and up from the return
; through join (and mid) into them, so that each path makes one update of its whole cost, every
; block costing 1 here: entry, left, join, exit on the left; entry, right, mid, join, exit on the
; right.
; CHECK-LABEL: define void @paths(
; CHECK: entry:
; CHECK-NOT: add i64
; CHECK: left:
; CHECK-NEXT: add i64 %{{.*}}, 4
; CHECK: right:
; CHECK-NEXT: add i64 %{{.*}}, 5
; CHECK-NOT: add i64
; CHECK: notail call void @__commit_tls()
define void @paths(i1 %c) {
entry:
  br i1 %c, label %left, label %right
left:
  br label %join
right:
  br label %mid
mid:
  br label %join
join:
  br label %exit
exit:
  ret void
}
