; With TALVEX_METERING_MANIFEST_DIR set, the pass writes one line per charged block into a file
; named after the module's source file (fields separated by tabs), and the generated code is the same as without it.
; RUN: rm -rf %t && mkdir -p %t
; RUN: env TALVEX_METERING_MANIFEST_DIR=%t/manifests %metering %s -o %t/with-manifest.ll
; RUN: %metering %s -o %t/without-manifest.ll
; RUN: diff %t/with-manifest.ll %t/without-manifest.ll
; RUN: FileCheck %s --strict-whitespace --match-full-lines \
; RUN:   --input-file=%t/manifests/example_unit_cpp.998175c6.manifest.tsv

; CHECK:first	0	2	0x{{([0-9a-f]{16})}}
; CHECK-NEXT:first	1	7	0x{{([0-9a-f]{16})}}
; CHECK-NEXT:first	2	1	0x{{([0-9a-f]{16})}}
; CHECK-NEXT:_ZN3vek6secondEv	0	1	0x{{([0-9a-f]{16})}}
; CHECK-NOT:{{.+}}

source_filename = "lib/example-unit.cpp"

declare i32 @callee(i32, i32, i32)

define i32 @first(i32 %x) {
entry:
  %c = icmp eq i32 %x, 0
  br i1 %c, label %call, label %done
call:
  %r = call i32 @callee(i32 %x, i32 %x, i32 %x)
  ret i32 %r
done:
  ret i32 0
}

define void @_ZN3vek6secondEv() {
  ret void
}
