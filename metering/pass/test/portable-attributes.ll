; The functions' target attributes come back after the pipeline, also on a function that the
; pipeline adds; functions that disagree on one are refused.
; RUN: %opt -load-pass-plugin=%plugin -passes='talvex-metering-portable<O2>' -S %s | FileCheck %s
; RUN: sed 's/^attributes #1 = .*/attributes #1 = { "target-cpu"="haswell" }/' %s > %t.ll
; RUN: not %opt -load-pass-plugin=%plugin -passes='talvex-metering-portable<O2>' -disable-output %t.ll 2>&1 | FileCheck %s --check-prefix=REFUSED

target datalayout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128"
target triple = "x86_64-unknown-linux-gnu"

; CHECK: define i32 @first({{.*}} #[[OWN:[0-9]+]]
; CHECK: define i32 @second({{.*}} #[[OWN]]
; CHECK: attributes #[[OWN]] = {{{.*}}"target-cpu"="x86-64" "target-features"="+sse2"{{.*}}}
; REFUSED: error: talvex-metering: function 'second' has a target-cpu of its own (haswell): its code would depend on the target

define i32 @first(i32 %x) #0 {
  %y = add i32 %x, 1
  ret i32 %y
}

define i32 @second(i32 %x) #1 {
  %y = mul i32 %x, 3
  ret i32 %y
}

attributes #0 = { "target-cpu"="x86-64" "target-features"="+sse2" }
attributes #1 = { "target-cpu"="x86-64" "target-features"="+sse2" }
