// The decimal conversion of the hyperparameter reader: the nearest double, ties to even, at the
// edges of the range and of the kept digits, and against the C library's strtod.
#include "src/json/decimal.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace {

using vek::json::nearest_double;

std::uint64_t bits_of(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

// 2^1024 - 2^970, halfway between the largest double and 2^1024.
const std::string kHalfwayToInfinity =
    "17976931348623158079372897140530341507993413271003782693617377898044496829276475094664901797"
    "75872070963302864166928879109465555478519404026306574886715058206819089020007083836762738548"
    "45817711531764475730270069855571366959622842914819860834936475292719074168444365510704342711"
    "559699508093042880177904174497792";

struct Case {
    std::string literal;
    double expected;
};

TEST(DecimalTest, GivesTheNearestDoubleWithTiesToEven) {
    const double smallest = std::numeric_limits<double>::denorm_min();
    const double largest = std::numeric_limits<double>::max();
    const double infinity = std::numeric_limits<double>::infinity();
    const std::string kept_tie = "1.00000000000000011102230246251565404236316680908203125";
    const Case cases[] = {
        {"0", 0.0},
        {"-0.0e-5", -0.0},
        {"1.5", 1.5},
        {"1E+2", 100.0},
        {"-12.5e-1", -1.25},
        {"9007199254740993", 9007199254740992.0}, // a tie, to the even neighbour below
        {"9007199254740995", 9007199254740996.0}, // a tie, to the even neighbour above
        {kept_tie, 1.0},
        {kept_tie + "000000000000001", std::nextafter(1.0, 2.0)},
        // Beyond the kept digits, only whether one is not zero decides.
        {kept_tie + std::string(800, '0'), 1.0},
        {kept_tie + std::string(800, '0') + "1", std::nextafter(1.0, 2.0)},
        {"1" + std::string(400, '0') + "e-400", 1.0},
        {"4.9406564584124654e-324", smallest},
        {"2.4703282292062327e-324", 0.0},
        {"2.4703282292062328e-324", smallest},
        {"2.2250738585072011e-308", DBL_MIN - smallest},
        {"2.2250738585072014e-308", DBL_MIN},
        {"1.7976931348623157e308", largest},
        {"179769313486231580793728971405303415079934132710037826936173778980444968292764750946649"
         "017977587207096330286416692887910946555547851940402630657488671505820681908902000708383"
         "676273854845817711531764475730270069855571366959622842914819860834936475292719074168444"
         "365510704342711559699508093042880177904174497791",
         largest},
        {kHalfwayToInfinity, infinity},
        {"1e309", infinity},
        {"1e99999999999999999999", infinity},
        {"-1e99999999999999999999", -infinity},
        {"1e-99999999999999999999", 0.0},
        {"0e99999999999999999999", 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bits_of(nearest_double(c.literal)), bits_of(c.expected)) << c.literal;
    }
}

// Literals of every shape the grammar allows (long fractions past the kept digits among them),
// and the exact midpoints between neighbouring doubles across the range, subnormals included.
TEST(DecimalTest, AgreesWithTheCLibrary) {
    std::mt19937_64 random(20240517);
    auto digits = [&](std::size_t count) {
        std::string text;
        for (std::size_t at = 0; at < count; ++at) {
            text += static_cast<char>('0' + random() % 10);
        }
        return text;
    };
    for (int round = 0; round < 4000; ++round) {
        std::string literal = random() % 4 == 0 ? "-" : "";
        const std::size_t integer_digits = random() % 24;
        literal += integer_digits == 0
                       ? "0"
                       : std::to_string(1 + random() % 9) + digits(integer_digits - 1);
        if (random() % 2 == 0) {
            literal += "." + digits(1 + random() % (random() % 8 == 0 ? 900 : 24));
        }
        if (random() % 2 == 0) {
            literal += std::string(random() % 2 == 0 ? "e" : "E") + (random() % 2 == 0 ? "-" : "") +
                       std::to_string(random() % 700);
        }
        EXPECT_EQ(bits_of(nearest_double(literal)), bits_of(std::strtod(literal.c_str(), nullptr)))
            << literal;

        // Halfway between a double and the next one up, written out in full.
        const std::uint64_t exponent = random() % 4 == 0 ? random() % 2 : random() % 2046;
        const double below = std::bit_cast<double>((exponent << 52) | (random() >> 12));
        const long double halfway = (static_cast<long double>(below) +
                                     static_cast<long double>(std::nextafter(
                                         below, std::numeric_limits<double>::infinity()))) /
                                    2;
        char text[1200];
        std::snprintf(text, sizeof text, "%.1100Le", halfway);
        EXPECT_EQ(bits_of(nearest_double(text)), bits_of(std::strtod(text, nullptr))) << text;
    }
}

} // namespace
