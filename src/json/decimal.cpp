#include "src/json/decimal.h"

#include "core/failure.h"

#include <array>
#include <bit>
#include <cstdint>

namespace vek::json {
namespace {

// A decimal exactly halfway between two doubles has at most 767 significant digits. Digits past
// the first kKeptDigits only decide on which side of such a point the number lies, so they are
// kept as one nonzero digit after the others when any of them is nonzero.
constexpr std::uint64_t kKeptDigits = 780;
// Exponents beyond this magnitude give infinity or zero whatever the digits.
constexpr std::int64_t kExponentLimit = 1'000'000'000;

// The quotient that rounding starts from has 54 or 55 bits: 53 of the double, a rounding bit,
// and the bits below it.
constexpr std::int64_t kQuotientBits = 54;
constexpr int kMantissaBits = 53;
constexpr std::int64_t kSmallestExponent = -1074; // of the smallest subnormal, 2^-1074
constexpr std::int64_t kExponentBias = 1075;      // biased exponent of m * 2^b: b + 1075
constexpr std::int64_t kInfiniteBiasedExponent = 2047;

// 4096 bits hold every integer the conversion forms: a numerator of at most 2^3729 (a divisor of
// 10^1105 scaled to a 54-bit quotient) and a denominator of at most as many bits.
constexpr std::uint32_t kLimbs = 128;

// A natural number in 32-bit limbs, least significant first, without leading zero limbs.
class Natural {
public:
    explicit Natural(std::uint32_t value) noexcept {
        if (value != 0) {
            limbs_[0] = value;
            size_ = 1;
        }
    }

    bool is_zero() const noexcept { return size_ == 0; }

    std::uint64_t bit_length() const noexcept {
        if (size_ == 0) {
            return 0;
        }
        return 32 * std::uint64_t{size_ - 1} + std::uint64_t(std::bit_width(limbs_[size_ - 1]));
    }

    // this = this * factor + addend.
    void multiply_add(std::uint32_t factor, std::uint32_t addend) {
        std::uint64_t carry = addend;
        for (std::uint32_t at = 0; at < size_; ++at) {
            const std::uint64_t product = std::uint64_t{limbs_[at]} * factor + carry;
            limbs_[at] = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0) {
            grow_to(size_ + 1);
            limbs_[size_ - 1] = static_cast<std::uint32_t>(carry);
        }
    }

    void multiply_by_power_of_ten(std::uint64_t power) {
        constexpr std::uint32_t kPowers[] = {1,      10,      100,      1000,      10000,
                                             100000, 1000000, 10000000, 100000000, 1000000000};
        for (; power >= 9; power -= 9) {
            multiply_add(kPowers[9], 0);
        }
        multiply_add(kPowers[power], 0);
    }

    void shift_left(std::uint64_t bits) {
        if (size_ == 0) {
            return;
        }
        const std::uint64_t limb_shift = bits / 32;
        const unsigned bit_shift = bits % 32;
        const std::uint32_t old_size = size_;
        grow_to(old_size + limb_shift + 1);
        // From the top down, so that every limb is read before it is written.
        for (std::uint64_t at = size_; at-- > limb_shift;) {
            const std::uint64_t source = at - limb_shift;
            std::uint32_t limb = source < old_size ? limbs_[source] << bit_shift : 0;
            if (bit_shift != 0 && source >= 1 && source - 1 < old_size) {
                limb |= limbs_[source - 1] >> (32 - bit_shift);
            }
            limbs_[at] = limb;
        }
        for (std::uint64_t at = 0; at < limb_shift; ++at) {
            limbs_[at] = 0;
        }
        trim();
    }

    void halve() noexcept {
        for (std::uint32_t at = 0; at < size_; ++at) {
            const std::uint32_t above = at + 1 < size_ ? limbs_[at + 1] << 31 : 0;
            limbs_[at] = (limbs_[at] >> 1) | above;
        }
        trim();
    }

    // Whether this is at least `other`.
    bool at_least(const Natural& other) const noexcept {
        if (size_ != other.size_) {
            return size_ > other.size_;
        }
        for (std::uint32_t at = size_; at-- > 0;) {
            if (limbs_[at] != other.limbs_[at]) {
                return limbs_[at] > other.limbs_[at];
            }
        }
        return true;
    }

    // this = this - other, which is at most this.
    void subtract(const Natural& other) noexcept {
        std::uint64_t borrow = 0;
        for (std::uint32_t at = 0; at < size_; ++at) {
            const std::uint64_t taken = (at < other.size_ ? other.limbs_[at] : 0) + borrow;
            borrow = limbs_[at] < taken ? 1 : 0;
            limbs_[at] = static_cast<std::uint32_t>(limbs_[at] + (borrow << 32) - taken);
        }
        trim();
    }

private:
    // New limbs are zero.
    void grow_to(std::uint64_t size) {
        if (size > kLimbs) {
            core::fail("the decimal conversion outgrew its integers");
        }
        for (std::uint32_t at = size_; at < size; ++at) {
            limbs_[at] = 0;
        }
        size_ = static_cast<std::uint32_t>(size);
    }

    void trim() noexcept {
        while (size_ > 0 && limbs_[size_ - 1] == 0) {
            --size_;
        }
    }

    std::array<std::uint32_t, kLimbs> limbs_{};
    std::uint32_t size_ = 0;
};

// A literal's value as digits * 10^exponent.
struct Decimal {
    Natural digits{0};
    std::uint64_t count = 0; // significant digits in `digits`
    std::int64_t exponent = 0;
    bool negative = false;
};

bool is_decimal_digit(char byte) noexcept {
    return byte >= '0' && byte <= '9';
}

// The significant digits of the part before the exponent, in groups of up to nine.
void read_digits(const std::string_view& literal, std::size_t& at, Decimal& number) {
    bool in_fraction = false;
    bool dropped_nonzero = false;
    std::uint32_t group = 0;
    std::uint32_t group_size = 0;
    auto flush = [&] {
        constexpr std::uint32_t kScale[] = {1,      10,      100,      1000,      10000,
                                            100000, 1000000, 10000000, 100000000, 1000000000};
        number.digits.multiply_add(kScale[group_size], group);
        group = 0;
        group_size = 0;
    };
    for (; at < literal.size() && (is_decimal_digit(literal[at]) || literal[at] == '.'); ++at) {
        const char byte = literal[at];
        if (byte == '.') {
            in_fraction = true;
            continue;
        }
        const auto digit = static_cast<std::uint32_t>(byte - '0');
        if (number.count == kKeptDigits) {
            // A dropped digit of the integer part still scales the value by ten.
            dropped_nonzero = dropped_nonzero || digit != 0;
            number.exponent += in_fraction ? 0 : 1;
            continue;
        }
        number.exponent -= in_fraction ? 1 : 0;
        if (number.count == 0 && digit == 0) {
            continue;
        }
        group = group * 10 + digit;
        ++group_size;
        ++number.count;
        if (group_size == 9) {
            flush();
        }
    }
    if (dropped_nonzero) {
        group = group * 10 + 1;
        ++group_size;
        ++number.count;
        --number.exponent;
    }
    flush();
}

// The explicit exponent, held within kExponentLimit.
std::int64_t read_exponent(const std::string_view& literal, std::size_t at) noexcept {
    if (at == literal.size()) {
        return 0;
    }
    ++at; // 'e' or 'E'
    const bool negative = literal[at] == '-';
    at += literal[at] == '-' || literal[at] == '+' ? 1 : 0;
    std::int64_t magnitude = 0;
    for (; at < literal.size(); ++at) {
        if (magnitude < kExponentLimit) {
            magnitude = magnitude * 10 + (literal[at] - '0');
        }
    }
    return negative ? -magnitude : magnitude;
}

Decimal read_decimal(const std::string_view& literal) {
    Decimal number;
    std::size_t at = 0;
    number.negative = literal[0] == '-';
    at += number.negative ? 1 : 0;
    read_digits(literal, at, number);
    number.exponent += read_exponent(literal, at);
    return number;
}

struct Quotient {
    std::uint64_t value = 0;   // 54 or 55 bits
    std::int64_t exponent = 0; // the number is (value + fraction) * 2^exponent
    bool inexact = false;      // the fraction is not zero
};

// floor(numerator / denominator), which must lie in [2^53, 2^55): the numerator becomes the
// remainder.
void divide(Natural& numerator, const Natural& denominator, Quotient& quotient) {
    Natural step = denominator;
    step.shift_left(kQuotientBits);
    for (std::int64_t bit = kQuotientBits; bit >= 0; --bit) {
        if (numerator.at_least(step)) {
            numerator.subtract(step);
            quotient.value |= std::uint64_t{1} << bit;
        }
        step.halve();
    }
    quotient.inexact = !numerator.is_zero();
}

// The number as a quotient of 54 or 55 bits times a power of two. It lies within the range where
// the integers stay below kLimbs limbs (see nearest_double).
void scale_to_quotient(Decimal& number, Quotient& quotient) {
    Natural denominator(1);
    if (number.exponent >= 0) {
        number.digits.multiply_by_power_of_ten(static_cast<std::uint64_t>(number.exponent));
    } else {
        denominator.multiply_by_power_of_ten(static_cast<std::uint64_t>(-number.exponent));
    }
    const std::int64_t shift =
        kQuotientBits - (static_cast<std::int64_t>(number.digits.bit_length()) -
                         static_cast<std::int64_t>(denominator.bit_length()));
    if (shift >= 0) {
        number.digits.shift_left(static_cast<std::uint64_t>(shift));
    } else {
        denominator.shift_left(static_cast<std::uint64_t>(-shift));
    }
    quotient.exponent = -shift;
    divide(number.digits, denominator, quotient);
}

// The bits of the double nearest to the quotient's number, without the sign.
std::uint64_t round_to_double(const Quotient& quotient) noexcept {
    const auto bits = static_cast<std::int64_t>(std::bit_width(quotient.value));
    // The exponent of the mantissa's last bit: 53 bits kept, fewer for a subnormal.
    std::int64_t exponent = quotient.exponent + bits - kMantissaBits;
    if (exponent < kSmallestExponent) {
        exponent = kSmallestExponent;
    }
    const std::int64_t dropped = exponent - quotient.exponent;
    if (dropped > bits) {
        return 0; // below half the smallest subnormal
    }
    std::uint64_t mantissa = quotient.value >> dropped;
    const std::uint64_t half = std::uint64_t{1} << (dropped - 1);
    const bool above_half =
        (quotient.value & half) != 0 && ((quotient.value & (half - 1)) != 0 || quotient.inexact);
    const bool tie = (quotient.value & half) != 0 && !above_half;
    if (above_half || (tie && (mantissa & 1) != 0)) {
        ++mantissa;
    }
    if (mantissa == std::uint64_t{1} << kMantissaBits) {
        mantissa >>= 1;
        ++exponent;
    }
    constexpr std::uint64_t kHidden = std::uint64_t{1} << (kMantissaBits - 1);
    if (mantissa < kHidden) {
        return mantissa; // a subnormal: biased exponent 0
    }
    const std::int64_t biased = exponent + kExponentBias;
    if (biased >= kInfiniteBiasedExponent) {
        return std::uint64_t(kInfiniteBiasedExponent) << (kMantissaBits - 1);
    }
    return (std::uint64_t(biased) << (kMantissaBits - 1)) | (mantissa - kHidden);
}

} // namespace

double nearest_double(const std::string_view& literal) {
    Decimal number = read_decimal(literal);
    std::uint64_t bits = 0;
    // The number lies in [10^(position - 1), 10^position).
    const std::int64_t position = static_cast<std::int64_t>(number.count) + number.exponent;
    if (number.count == 0 || position < -324) {
        bits = 0; // below 10^-325, less than half of 2^-1074
    } else if (position > 310) {
        bits = std::uint64_t(kInfiniteBiasedExponent) << (kMantissaBits - 1); // 10^309 and up
    } else {
        Quotient quotient;
        scale_to_quotient(number, quotient);
        bits = round_to_double(quotient);
    }
    if (number.negative) {
        bits |= std::uint64_t{1} << 63;
    }
    return std::bit_cast<double>(bits);
}

} // namespace vek::json
