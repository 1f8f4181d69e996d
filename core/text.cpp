#include "core/text.h"

namespace vek::core {

void Text::append_decimal(std::uint64_t value) {
    char digits[20];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) {
        push(digits[--count]);
    }
}

void Text::append_decimal_signed(std::int64_t value) {
    if (value < 0) {
        push('-');
        // Negate in unsigned arithmetic: the smallest value has no positive counterpart.
        append_decimal(~static_cast<std::uint64_t>(value) + 1);
        return;
    }
    append_decimal(static_cast<std::uint64_t>(value));
}

} // namespace vek::core
