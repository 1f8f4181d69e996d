/*
 * Takes over the host's text buffer, has it parsed into a map, and turns a rejection into a
 * failure that unwinds to the caller.
 */
#include "src/hyperparameters.h"

#include "core/failure.h"
#include "metering/runtime/accounting.h"

#include <utility>

namespace vek::module {
namespace {

// Where a rejected text is reported: the location hosts match in the report on standard error.
constexpr core::SourceLocation kRejectedTextLocation{"src/entry_point.cpp", 25, 102};

[[noreturn]] void reject_text(const json::Diagnostic& diagnostic) {
    core::Text message;
    message.append("invalid hyperparameters: Error(");
    json::append_quoted(message, diagnostic.message.view());
    message.append(", line: ");
    message.append_decimal(diagnostic.line);
    message.append(", column: ");
    message.append_decimal(diagnostic.column);
    message.push(')');
    core::fail(std::move(message), kRejectedTextLocation);
}

} // namespace

HyperparameterText::HyperparameterText(const TalvexHyperparameters* record) noexcept {
    if (record == nullptr || record->capacity == TALVEX_NO_HYPERPARAMETERS) {
        return;
    }
    // Set apart from the capacity: a record with capacity 0 still counts as given, though there is
    // nothing to release.
    given_ = true;
    capacity_ = record->capacity;
    bytes_ = record->bytes;
    length_ = record->length;
}

void HyperparameterText::release() noexcept {
    if (capacity_ != 0) {
        metering::release(bytes_, capacity_, 1);
    }
    // Zeroing the capacity turns the destructor's later call into a no-op.
    capacity_ = 0;
    length_ = 0;
}

json::Map take_hyperparameters(HyperparameterText& text) {
    core::Text scratch;
    json::IntakeResult intake = json::read_hyperparameters(text.bytes(), scratch);
    if (!intake.accepted) {
        // Does not return; the text stays with its owner, which releases it during unwinding.
        reject_text(intake.diagnostic);
    }
    scratch.release();
    text.release();
    return std::move(intake.map);
}

} // namespace vek::module
