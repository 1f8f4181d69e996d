#include "core/failure.h"

#include "core/failure_payload.h"
#include "core/text.h"

#include <pthread.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <utility>

namespace vek::core {
namespace {

// Linux limits thread names to 15 bytes and a terminator.
constexpr std::size_t kThreadNameCapacity = 16;
constexpr char kUnnamedThread[] = "<unnamed>";

// Writes "thread 'NAME' failed at FILE:LINE:COLUMN:\nMESSAGE\n" to standard error, best effort.
//
// What this costs in fuel depends on nothing but the failure: not on the thread's name, nor on
// whether standard error is open, full or a pipe. So the code here does fixed-cost work only (a
// fixed-size buffer that the C library fills with the name, a choice without a branch) and leaves
// everything of variable length, formatting and writing, to the C library, outside the metering.
void write_report(const std::string_view& message, const SourceLocation& where) noexcept {
    char name[kThreadNameCapacity] = {};
    // Its result is not looked at: a name that cannot be read stays empty.
    pthread_getname_np(pthread_self(), name, sizeof name);
    name[kThreadNameCapacity - 1] = '\0';
    // The placeholder's empty tail for a named thread, the whole placeholder otherwise.
    const char* placeholder =
        kUnnamedThread + (sizeof kUnnamedThread - 1) * static_cast<std::size_t>(name[0] != '\0');
    int length = static_cast<int>(std::min<std::uint64_t>(message.size(), INT_MAX));
    dprintf(STDERR_FILENO, "thread '%s%s' failed at %s:%u:%u:\n%.*s\n", name, placeholder,
            where.file, where.line, where.column, length, message.data());
}

} // namespace

void fail(Text&& message, const SourceLocation& where) {
    write_report(message.view(), where);
    throw Failure{std::move(message)};
}

void fail(const std::string_view& message, const SourceLocation& where) {
    Text owned;
    owned.append(message);
    fail(std::move(owned), where);
}

void fail_index_out_of_bounds(std::uint64_t length, std::uint64_t index,
                              const SourceLocation& where) {
    Text message;
    message.append("index out of bounds: the len is ");
    message.append_decimal(length);
    message.append(" but the index is ");
    message.append_decimal(index);
    fail(std::move(message), where);
}

void fail_capacity_overflow(const SourceLocation& where) {
    fail("capacity overflow", where);
}

} // namespace vek::core
