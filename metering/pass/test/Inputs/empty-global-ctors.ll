; An empty list of static initialisers, as some tools leave behind.
@llvm.global_ctors = appending global [0 x { i32, ptr, ptr }] zeroinitializer

define void @plain() {
  ret void
}
