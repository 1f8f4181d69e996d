; Debug info never changes a cost: @with_debug is @plain with debug intrinsics and locations, and
; charges the same. The charge takes the location of the instruction that it precedes, the commit
; that of its return.
; RUN: %metering %s | FileCheck %s
; The same with debug info held as intrinsic calls rather than records.
; RUN: %metering --experimental-debuginfo-iterators=false --write-experimental-debuginfo=false %s \
; RUN:   | FileCheck %s

target triple = "x86_64-unknown-linux-gnu"

declare i32 @callee(i32)

; CHECK-LABEL: define i32 @plain(
; CHECK: add i64 %fuel, [[ENTRY:[0-9]+]]
; CHECK: add i64 %fuel{{[0-9]+}}, [[CALL:[0-9]+]]
; CHECK: add i64 %fuel{{[0-9]+}}, [[JOIN:[0-9]+]]
define i32 @plain(i32 %x) {
entry:
  %y = mul nsw i32 %x, 3
  %c = icmp sgt i32 %y, 7
  br i1 %c, label %call, label %join
call:
  %r = call i32 @callee(i32 %y)
  br label %join
join:
  %v = phi i32 [ %r, %call ], [ %y, %entry ]
  ret i32 %v
}

; CHECK-LABEL: define i32 @with_debug(
; CHECK: add i64 %fuel, [[ENTRY]], !dbg [[MUL:![0-9]+]]
; CHECK: add i64 %fuel{{[0-9]+}}, [[CALL]]
; CHECK: add i64 %fuel{{[0-9]+}}, [[JOIN]]
; CHECK: notail call void @__commit_tls(), !dbg [[RET:![0-9]+]]
; CHECK-NEXT: ret i32 %v, !dbg [[RET]]
define i32 @with_debug(i32 %x) !dbg !10 {
entry:
  call void @llvm.dbg.value(metadata i32 %x, metadata !15, metadata !DIExpression()), !dbg !17
  %y = mul nsw i32 %x, 3, !dbg !18
  call void @llvm.dbg.value(metadata i32 %y, metadata !16, metadata !DIExpression()), !dbg !17
  %c = icmp sgt i32 %y, 7, !dbg !18
  br i1 %c, label %call, label %join, !dbg !18
call:
  call void @llvm.dbg.value(metadata i32 %y, metadata !16, metadata !DIExpression()), !dbg !17
  %r = call i32 @callee(i32 %y), !dbg !19
  br label %join, !dbg !19
join:
  %v = phi i32 [ %r, %call ], [ %y, %entry ], !dbg !20
  call void @llvm.dbg.value(metadata i32 %v, metadata !16, metadata !DIExpression()), !dbg !17
  ret i32 %v, !dbg !20
}

; CHECK: [[MUL]] = !DILocation(line: 2, column: 26
; CHECK: [[RET]] = !DILocation(line: 2, column: 65

declare void @llvm.dbg.value(metadata, metadata, metadata)

!llvm.dbg.cu = !{!0}
!llvm.module.flags = !{!2, !3}

!0 = distinct !DICompileUnit(language: DW_LANG_C11, file: !1, isOptimized: true, runtimeVersion: 0, emissionKind: FullDebug)
!1 = !DIFile(filename: "debug.c", directory: "")
!2 = !{i32 7, !"Dwarf Version", i32 5}
!3 = !{i32 2, !"Debug Info Version", i32 3}
!10 = distinct !DISubprogram(name: "with_debug", scope: !1, file: !1, line: 2, type: !11, scopeLine: 2, spFlags: DISPFlagDefinition | DISPFlagOptimized, unit: !0, retainedNodes: !14)
!11 = !DISubroutineType(types: !12)
!12 = !{!13, !13}
!13 = !DIBasicType(name: "int", size: 32, encoding: DW_ATE_signed)
!14 = !{!15, !16}
!15 = !DILocalVariable(name: "x", arg: 1, scope: !10, file: !1, line: 2, type: !13)
!16 = !DILocalVariable(name: "y", scope: !10, file: !1, line: 2, type: !13)
!17 = !DILocation(line: 0, scope: !10)
!18 = !DILocation(line: 2, column: 26, scope: !10)
!19 = !DILocation(line: 2, column: 49, scope: !10)
!20 = !DILocation(line: 2, column: 65, scope: !10)
