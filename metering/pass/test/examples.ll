; Worked examples of block costs: each function shows one block, checked by the cost it charges.
; RUN: %metering %s | FileCheck %s

target triple = "x86_64-unknown-linux-gnu"

@counter = global i32 0
@table = global [256 x i8] zeroinitializer

declare i32 @f3(i32, i32, i32)
declare void @fail0() noreturn
declare void @index_out_of_range(i64, i64, ptr) noreturn
declare void @may_throw()
declare i32 @__gxx_personality_v0(...)

; Compare a value with 0 and branch on the result: 2.
; CHECK-LABEL: define void @compare_and_branch(
; CHECK-NEXT: entry:
; CHECK-NEXT: load i64, ptr @__thread_local_fuel_used
; CHECK-NEXT: add i64 %fuel, 2{{$}}
define void @compare_and_branch(i32 %x) {
entry:
  %z = icmp eq i32 %x, 0
  br i1 %z, label %a, label %b
a:
  ret void
b:
  ret void
}

; Add 1 to a counter, store it, compare it with a limit, branch: 3.
; CHECK-LABEL: define void @count_and_branch(
; CHECK-NEXT: entry:
; CHECK-NEXT: load i64, ptr @__thread_local_fuel_used
; CHECK-NEXT: add i64 %fuel, 3{{$}}
define void @count_and_branch(i32 %limit) {
entry:
  %v = load i32, ptr @counter
  %n = add i32 %v, 1
  store i32 %n, ptr @counter
  %more = icmp ult i32 %n, %limit
  br i1 %more, label %a, label %b
a:
  ret void
b:
  ret void
}

; Load a byte from a table, test it with a multi-way branch: 1.
; CHECK-LABEL: define void @table_switch(
; CHECK-NEXT: entry:
; CHECK-NEXT: load i64, ptr @__thread_local_fuel_used
; CHECK-NEXT: add i64 %fuel, 1{{$}}
define void @table_switch(i64 %i) {
entry:
  %p = getelementptr [256 x i8], ptr @table, i64 0, i64 %i
  %b = load i8, ptr %p
  switch i8 %b, label %other [ i8 0, label %zero
                               i8 1, label %one ]
zero:
  ret void
one:
  ret void
other:
  ret void
}

; Call a function of 3 arguments and return its result: 7.
; CHECK-LABEL: define i32 @call_and_return(
; CHECK: add i64 %fuel, 7{{$}}
define i32 @call_and_return(i32 %a, i32 %b, i32 %c) {
  %r = call i32 @f3(i32 %a, i32 %b, i32 %c)
  ret i32 %r
}

; Call a function of 0 arguments that never returns, then the unreachable marker: 4.
; CHECK-LABEL: define void @fail_without_arguments(
; CHECK: add i64 %fuel, 4{{$}}
define void @fail_without_arguments() {
  call void @fail0()
  unreachable
}

; Call a function of 3 arguments that never returns (an index-out-of-range report with index,
; length and source location): 7.
; CHECK-LABEL: define void @index_failure(
; CHECK: add i64 %fuel, 7{{$}}
define void @index_failure(i64 %index, i64 %length, ptr %location) {
  call void @index_out_of_range(i64 %index, i64 %length, ptr %location)
  unreachable
}

; Load an operations table entry and call through it with 3 arguments, then return its result: 9.
; CHECK-LABEL: define i32 @call_through_table(
; CHECK: add i64 %fuel, 9{{$}}
define i32 @call_through_table(ptr %ops, i32 %a, i32 %b, i32 %c) {
  %slot = getelementptr ptr, ptr %ops, i64 2
  %fn = load ptr, ptr %slot
  %r = call i32 %fn(i32 %a, i32 %b, i32 %c)
  ret i32 %r
}

; Store a value, then call with an exception edge: 1.
; CHECK-LABEL: define void @store_and_invoke(
; CHECK-NEXT: entry:
; CHECK-NEXT: load i64, ptr @__thread_local_fuel_used
; CHECK-NEXT: add i64 %fuel, 1{{$}}
define void @store_and_invoke(ptr %p) personality ptr @__gxx_personality_v0 {
entry:
  store i32 1, ptr %p
  invoke void @may_throw() to label %done unwind label %pad
done:
  ret void
pad:
  %lp = landingpad { ptr, i32 } cleanup
  resume { ptr, i32 } %lp
}

; Copy a block of memory and return: 1.
; CHECK-LABEL: define void @copy_and_return(
; CHECK: add i64 %fuel, 1{{$}}
define void @copy_and_return(ptr %d, ptr %s) {
  call void @llvm.memcpy.p0.p0.i64(ptr %d, ptr %s, i64 64, i1 false)
  ret void
}

; A return that only passes on merged values: 1.
; CHECK-LABEL: define i32 @return_merged(
; CHECK: join:
; CHECK-NEXT: %v = phi
; CHECK-NEXT: load i64, ptr @__thread_local_fuel_used
; CHECK-NEXT: add i64 %fuel{{[0-9]+}}, 1{{$}}
define i32 @return_merged(i1 %c, i32 %x, i32 %y) {
entry:
  br i1 %c, label %join, label %other
other:
  br label %join
join:
  %v = phi i32 [ %x, %entry ], [ %y, %other ]
  ret i32 %v
}
