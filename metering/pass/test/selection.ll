; Which functions are instrumented, and how the runtime's symbols are found. This module defines
; the runtime's routines and accumulators itself: the accumulators and the commit are used as
; they are, and the routines stay unmetered, as do bodies that are not emitted here
; (available_externally) and naked functions.
; RUN: %metering %s | FileCheck %s

target triple = "x86_64-unknown-linux-gnu"

; CHECK: @__thread_local_fuel_used = hidden thread_local(initialexec) global i64 0
; CHECK: @__thread_local_runtime_signature = hidden thread_local(initialexec) global i64 0
; CHECK-NOT: @__thread_local_{{.*}}.1
@__thread_local_fuel_used = hidden thread_local(initialexec) global i64 0, align 8
@__thread_local_runtime_signature = hidden thread_local(initialexec) global i64 0, align 8

; CHECK-LABEL: define hidden void @__check_fuel(
; CHECK-NEXT: ret void
define hidden void @__check_fuel(i64 %amount) {
  ret void
}

; CHECK-LABEL: define hidden void @__commit_tls(
; CHECK-NEXT: call void @__check_fuel(i64 1)
; CHECK-NEXT: ret void
define hidden void @__commit_tls() {
  call void @__check_fuel(i64 1)
  ret void
}

; CHECK-LABEL: define available_externally i32 @inline_copy(
; CHECK-NEXT: ret i32 1
define available_externally i32 @inline_copy() {
  ret i32 1
}

; CHECK-LABEL: define void @bare(
; CHECK-NEXT: call void asm
; CHECK-NEXT: unreachable
define void @bare() naked {
  call void asm sideeffect "ret", ""()
  unreachable
}

; A function that promised to touch no memory and to return now writes the accumulators and
; commits; the promises go, from the function and from its calls, so that later passes do not
; drop or merge its calls and their charges.
; CHECK-LABEL: define i32 @pure(
; CHECK-SAME: i32 %x) [[NOUNWIND:#[0-9]+]] {
; CHECK-NEXT: load i64, ptr @__thread_local_fuel_used
; CHECK: notail call void @__commit_tls()
define i32 @pure(i32 %x) memory(none) willreturn nounwind {
  %y = mul i32 %x, %x
  ret i32 %y
}

; CHECK-LABEL: define i32 @user(
; CHECK-NEXT: load i64, ptr @__thread_local_fuel_used
; CHECK: %a = call i32 @pure(i32 %x){{$}}
; CHECK-NEXT: %b = call i32 @pure(i32 %x) [[NOUNWIND]]{{$}}
; CHECK: notail call void @__commit_tls()
define i32 @user(i32 %x) {
  %a = call i32 @pure(i32 %x) memory(none)
  %b = call i32 @pure(i32 %x) memory(none) nounwind
  %s = add i32 %a, %b
  ret i32 %s
}

; CHECK: attributes [[NOUNWIND]] = { nounwind }
