// The life of a process that serves call after call of the module, forked from a process that
// holds it loaded. Before each call it puts the five globals back to their load values (the
// budget is then stored as in a call's own process), so that a call of a module that keeps
// nothing else from one call to the next gives the figures of a call in a fresh process. After
// each call it flushes its standard output and error, which land in that call's captures, and
// answers whether it can serve another: it ends itself instead when the call left the module's
// memory counter other than a fresh process shows it (0, or lower by the capacity of the text it
// was given), left blocks in the host heap, or when it has served its share of calls or grown
// too large. Fuel exhaustion, a refused request or a crash end it inside the call.
#pragma once

namespace vek::host {

class ResidentModule;

// The answers it sends after a call that returned: one byte each.
inline constexpr char kServesAgain = 'K';
inline constexpr char kEndsAfterThisCall = 'E';

// Reads calls from `calls` (each a u64 length, then append_call_head's bytes, the challenge's
// arrays waiting in `arrays_file`) until it ends, writes each call's report to `report_fd` and
// its answer to `calls`. Never returns.
[[noreturn]] void serve_calls(const ResidentModule& module, int calls, int report_fd,
                              int arrays_file) noexcept;

} // namespace vek::host
