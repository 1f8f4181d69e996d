; metering-digest.ll's unit as clang writes it for 64-bit ARM.
source_filename = "lib/example-unit.cpp"
target datalayout = "e-m:e-i8:8:32-i16:16:32-i64:64-i128:128-n32:64-S128-Fn32"
target triple = "aarch64-unknown-linux-gnu"

@name = private unnamed_addr constant [5 x i8] c"unit\00"

define i64 @budget(i64 %n, ptr %slot, ptr %from) #0 {
  %flips = mul i64 %n, 35
  store i64 ptrtoint (ptr @name to i64), ptr %slot, align 8
  %pi = load i64, ptr %from, align 8
  %p = inttoptr i64 %pi to ptr
  %b = load i8, ptr %p, align 1
  %w = zext i8 %b to i64
  %r = add i64 %flips, %w
  ret i64 %r
}

define i8 @same(i8 %b) #0 {
  ret i8 %b
}

attributes #0 = { "frame-pointer"="non-leaf" "target-cpu"="generic" "target-features"="+neon" }

!llvm.module.flags = !{!0, !1, !2}
!0 = !{i32 1, !"wchar_size", i32 4}
!1 = !{i32 7, !"frame-pointer", i32 1}
!2 = !{i32 8, !"branch-target-enforcement", i32 0}
