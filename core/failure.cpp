#include "core/failure.h"

#include "core/failure_payload.h"
#include "core/text.h"

#include <pthread.h>
#include <unistd.h>

#include <utility>

namespace vek::core {
namespace {

// Linux limits thread names to 15 bytes and a terminator.
constexpr std::uint64_t kThreadNameCapacity = 16;

void append_thread_name(Text& report) {
    char name[kThreadNameCapacity] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0 || name[0] == '\0') {
        report.append("<unnamed>");
        return;
    }
    report.append(std::string_view(name));
}

// Best effort: a report that cannot be written changes nothing about the failure itself.
void write_to_standard_error(const Text& report) noexcept {
    std::string_view rest = report.view();
    while (!rest.empty()) {
        ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (written <= 0) {
            return;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace

void fail(Text&& message, SourceLocation where) {
    Text report;
    report.append("thread '");
    append_thread_name(report);
    report.append("' failed at ");
    report.append(std::string_view(where.file));
    report.push(':');
    report.append_decimal(where.line);
    report.push(':');
    report.append_decimal(where.column);
    report.append(":\n");
    report.append(message.view());
    report.push('\n');
    write_to_standard_error(report);
    throw Failure{std::move(message)};
}

void fail(std::string_view message, SourceLocation where) {
    Text owned;
    owned.append(message);
    fail(std::move(owned), where);
}

void fail_index_out_of_bounds(std::uint64_t length, std::uint64_t index, SourceLocation where) {
    Text message;
    message.append("index out of bounds: the len is ");
    message.append_decimal(length);
    message.append(" but the index is ");
    message.append_decimal(index);
    fail(std::move(message), where);
}

void fail_capacity_overflow(SourceLocation where) {
    fail("capacity overflow", where);
}

} // namespace vek::core
