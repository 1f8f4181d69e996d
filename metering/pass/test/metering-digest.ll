; The digest of a unit's metering: the same for the forms that two targets' front ends give one
; program, another for another program, and kept in the object as 32 bytes of data in a section
; of its own. This file is the unit as clang writes it for x86-64; Inputs/digest-aarch64.ll is the
; same source as clang writes it for 64-bit ARM: its triple, data layout, frame pointer, module
; flags, alignments, argument extension, and a pointer carried as a 64-bit integer.
; RUN: rm -rf %t && mkdir -p %t
; RUN: env TALVEX_METERING_MANIFEST_DIR=%t/x86 %opt -load-pass-plugin=%plugin -passes='talvex-metering-portable<O0>' -S %s -o %t/x86.ll
; RUN: env TALVEX_METERING_MANIFEST_DIR=%t/arm %opt -load-pass-plugin=%plugin -passes='talvex-metering-portable<O0>' -S %S/Inputs/digest-aarch64.ll -o %t/arm.ll
; RUN: diff %t/x86/example_unit_cpp.998175c6.metering.sha256 %t/arm/example_unit_cpp.998175c6.metering.sha256
; RUN: FileCheck %s --input-file=%t/x86.ll
; RUN: FileCheck %s --check-prefix=DIGEST --match-full-lines --input-file=%t/x86/example_unit_cpp.998175c6.metering.sha256
;
; Another constant in the code is another program, though its manifest is the same.
; RUN: sed 's/mul i64 %%n, 35/mul i64 %%n, 36/' %s > %t/other.ll
; RUN: env TALVEX_METERING_MANIFEST_DIR=%t/other %opt -load-pass-plugin=%plugin -passes='talvex-metering-portable<O0>' -disable-output %t/other.ll
; RUN: diff %t/x86/example_unit_cpp.998175c6.manifest.tsv %t/other/example_unit_cpp.998175c6.manifest.tsv
; RUN: not diff %t/x86/example_unit_cpp.998175c6.metering.sha256 %t/other/example_unit_cpp.998175c6.metering.sha256

; CHECK: @talvex.metering = private constant [32 x i8] c"{{.+}}", section ".talvex_metering", align 1
; CHECK: @llvm.used = appending global [1 x ptr] [ptr @talvex.metering], section "llvm.metadata"
; DIGEST: {{([0-9a-f]{64})}}

source_filename = "lib/example-unit.cpp"
target datalayout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128"
target triple = "x86_64-unknown-linux-gnu"

@name = private unnamed_addr constant [5 x i8] c"unit\00", align 1

define i64 @budget(i64 %n, ptr %slot, ptr %from) #0 {
  %flips = mul i64 %n, 35
  store ptr @name, ptr %slot, align 8
  %p = load ptr, ptr %from, align 8
  %b = load i8, ptr %p, align 16
  %w = zext i8 %b to i64
  %r = add i64 %flips, %w
  ret i64 %r
}

define zeroext i8 @same(i8 zeroext %b) #0 {
  ret i8 %b
}

attributes #0 = { "frame-pointer"="none" "min-legal-vector-width"="0" "target-cpu"="x86-64" }

!llvm.module.flags = !{!0, !1}
!0 = !{i32 1, !"wchar_size", i32 4}
!1 = !{i32 7, !"frame-pointer", i32 0}
