; A musttail call must stay the last action of its function, so no commit could follow it: the
; compilation stops and names the function.
; RUN: not %metering %s -o /dev/null 2>&1 | FileCheck %s
; CHECK: talvex-metering: function 'forwards' contains a musttail call

declare i32 @target(i32)

define i32 @forwards(i32 %x) {
  %r = musttail call i32 @target(i32 %x)
  ret i32 %r
}
