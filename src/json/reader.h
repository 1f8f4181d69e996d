// The recursive reader of JSON values (RFC 8259) over a cursor, with its nesting budget.
#pragma once

#include "core/list.h"
#include "core/text.h"
#include "src/json/cursor.h"
#include "src/json/value.h"

#include <cstdint>
#include <string_view>

namespace vek::json {

// Containers open at once, the hyperparameter object included, may use at most this many units
// less one: opening a container that would use the last unit is refused, so containers nest at
// most 127 deep. The budget also bounds the depth of the reader's recursion.
inline constexpr std::uint32_t kNestingBudget = 128;

class ValueReader {
public:
    ValueReader(Cursor& cursor, core::Text& scratch) noexcept
        : cursor_(cursor), scratch_(scratch) {}

    // Skips whitespace, then reads one value.
    [[nodiscard]] bool read_value(Value& value);
    // Reads the object whose opening brace is under the cursor, through its closing brace.
    [[nodiscard]] bool read_object(Map& map);

private:
    // Each reads the value whose first byte is under the cursor.
    bool read_literal(const std::string_view& name, Value meaning, Value& value);
    bool read_string_value(Value& value);
    bool read_array(Value& value);
    bool read_nested_object(Value& value);

    bool read_elements(core::List<Value>& items);
    bool read_members(Map& map);
    bool read_member(core::List<Entry>& members);
    // Takes a unit of the budget for the container whose opening bracket is under the cursor,
    // and consumes the bracket.
    bool open_container();
    void close_container() noexcept { ++unused_budget_; }

    Cursor& cursor_;
    core::Text& scratch_;
    std::uint32_t unused_budget_ = kNestingBudget;
};

} // namespace vek::json
