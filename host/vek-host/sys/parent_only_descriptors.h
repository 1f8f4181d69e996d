// Descriptors that a forked child must not keep: the sweep's output holds its lock through its
// open file, and a fork shares that file with the child, so a child that outlives the parent by
// a moment would keep a rerun from the lock. Close-on-exec does not help: the tool's children
// run the module without exec. Every child the tool forks closes them first thing.
#pragma once

namespace vek::host {

// Registers the descriptor; without a free slot it stays open in children.
void keep_from_children(int descriptor) noexcept;
// Unregisters it, before the descriptor is closed.
void stop_keeping_from_children(int descriptor) noexcept;
// In a freshly forked child: closes the registered descriptors and forgets them, so that the
// child's own children do not close the numbers again once they have been reused.
void close_parent_only_descriptors() noexcept;

} // namespace vek::host
