; A module that uses a runtime symbol's name for something else cannot be metered.
; RUN: not %metering %s -o /dev/null 2>&1 | FileCheck %s
; CHECK: talvex-metering: '__thread_local_fuel_used' is already defined, but not as a thread-local i64 variable

@__thread_local_fuel_used = global i64 0

define void @f() {
  ret void
}
