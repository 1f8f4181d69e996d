; The pipeline that clang runs: whichever target the module is for, the code reaching the
; metering is the target platform's, so the manifests of two targets are the same, and the module
; gets its own triple and data layout back afterwards.
; RUN: rm -rf %t.x86 %t.arm
; RUN: env TALVEX_METERING_MANIFEST_DIR=%t.x86 %opt -load-pass-plugin=%plugin -mtriple=x86_64-unknown-linux-gnu -passes='talvex-metering-portable<O2>' -S %s | FileCheck %s --check-prefix=X86
; RUN: env TALVEX_METERING_MANIFEST_DIR=%t.arm %opt -load-pass-plugin=%plugin -mtriple=aarch64-unknown-linux-gnu -passes='talvex-metering-portable<O2>' -S %s | FileCheck %s --check-prefix=ARM
; RUN: diff -r %t.x86 %t.arm

; X86: target datalayout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128"
; X86: target triple = "x86_64-unknown-linux-gnu"
; ARM: target datalayout = "e-m:e-i8:8:32-i16:16:32-i64:64-i128:128-n32:64-S128-Fn32"
; ARM: target triple = "aarch64-unknown-linux-gnu"

; The helper is inlined before the metering: one function, charged once per block.
; X86-LABEL: define {{.*}}@caller(
; X86-NOT: call i64 @helper
; X86: load i64, ptr @__thread_local_fuel_used
; X86: notail call void @__commit_tls()

; A count of leading zeros poison at zero, as clang writes it for x86-64, takes the form defined
; at zero that it has for 64-bit ARM.
; X86-LABEL: define {{.*}}@leading(
; X86: call {{.*}}@llvm.ctlz.i64(i64 %x, i1 false)
; ARM-LABEL: define {{.*}}@leading(
; ARM: call {{.*}}@llvm.ctlz.i64(i64 %x, i1 false)

define internal i64 @helper(i64 %a, i64 %b) {
  %s = add i64 %a, %b
  %m = mul i64 %s, 3
  ret i64 %m
}

define i64 @caller(i64 %x, i64 %y) {
entry:
  %c = icmp ult i64 %x, %y
  br i1 %c, label %less, label %done
less:
  %h = call i64 @helper(i64 %x, i64 %y)
  br label %done
done:
  %r = phi i64 [ %h, %less ], [ %x, %entry ]
  ret i64 %r
}

define i64 @leading(i64 %x) {
  %z = call i64 @llvm.ctlz.i64(i64 %x, i1 true)
  ret i64 %z
}

declare i64 @llvm.ctlz.i64(i64, i1)
