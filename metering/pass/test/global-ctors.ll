; Static initialisers would run metered code when the library is loaded: the compilation stops.
; An empty constructor list is accepted.
; RUN: not %metering %s -o /dev/null 2>&1 | FileCheck %s
; RUN: %metering %S/Inputs/empty-global-ctors.ll | FileCheck %s --check-prefix=EMPTY
; CHECK: talvex-metering: module '{{.*}}global-ctors.ll' has static initialisers (llvm.global_ctors, first 'init')
; EMPTY: define void @plain()
; EMPTY-NEXT: load i64, ptr @__thread_local_fuel_used

@llvm.global_ctors = appending global [1 x { i32, ptr, ptr }] [{ i32, ptr, ptr } { i32 65535, ptr @init, ptr null }]

define void @init() {
  ret void
}
