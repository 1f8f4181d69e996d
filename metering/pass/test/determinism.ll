; Block constants depend only on the function's name and the block's position: two runs give the
; same output, a module read under another name gets the same constants, and functions with the
; same body but different names get different ones.
; RUN: %metering %s -o %t.first
; RUN: %metering %s -o %t.second
; RUN: diff %t.first %t.second
; RUN: %metering < %s > %t.stdin
; RUN: cat %t.first %t.stdin | FileCheck %s

; CHECK: ModuleID = '{{.*}}determinism.ll'
; CHECK-LABEL: define void @one(
; CHECK: xor i64 %signature, [[ONE0:-?[0-9]+]]{{$}}
; CHECK-NOT: , [[ONE0]]{{$}}
; CHECK: xor i64 %signature{{[0-9]+}}, [[ONE1:-?[0-9]+]]{{$}}
; CHECK-LABEL: define void @two(
; CHECK-NOT: , [[ONE0]]{{$}}
; CHECK-NOT: , [[ONE1]]{{$}}
; CHECK: ret void
; CHECK-NEXT: }

; CHECK: ModuleID = '<stdin>'
; CHECK-LABEL: define void @one(
; CHECK: xor i64 %signature, [[ONE0]]{{$}}
; CHECK: xor i64 %signature{{[0-9]+}}, [[ONE1]]{{$}}

define void @one() {
entry:
  br label %next
next:
  ret void
}

define void @two() {
entry:
  br label %next
next:
  ret void
}
