// The reading conversion against values worked out apart from the code. Each expected value is
// y = f((M x + B 10^K1) 10^K2) computed by hand, checked with this Python line:
//   python3 -c "import math; print((2*90-10*10)*0.1, math.log(20), math.e**2, 10**1.5,
//               1/(4*10**-2), (5*10+25*10**-1)*10**2)"
//   -> 8.0 2.995732273553991 7.3890560989306495 31.622776601683793 25.0 5250.0
#include "sdr/sdr_conversion.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

SensorConversion factors(AnalogFormat format, std::uint8_t linearization, int m, int b, int k1,
                         int k2) {
    SensorConversion c;
    c.format = format;
    c.linearization = linearization;
    c.m = static_cast<std::int16_t>(m);
    c.b = static_cast<std::int16_t>(b);
    c.b_exponent = static_cast<std::int8_t>(k1);
    c.r_exponent = static_cast<std::int8_t>(k2);
    return c;
}

constexpr AnalogFormat U = AnalogFormat::UNSIGNED;
constexpr AnalogFormat ONES = AnalogFormat::ONES_COMPLEMENT;
constexpr AnalogFormat TWOS = AnalogFormat::TWOS_COMPLEMENT;

TEST(SdrConversion, EachLinearizationFormatAndExponentSign) {
    const struct {
        const char* what;
        SensorConversion c;
        std::uint8_t raw;
        double expected;
    } cases[] = {
        // (2*90 + -10*10^1) * 10^-1: K1 positive, K2 negative.
        {"linear", factors(U, LINEAR_LINEAR, 2, -10, 1, -1), 0x5A, 8.0},
        // (5*10 + 25*10^-1) * 10^2: K1 negative, K2 positive.
        {"linear, K1 < 0, K2 > 0", factors(U, LINEAR_LINEAR, 5, 25, -1, 2), 10, 5250.0},
        {"linear, M negative", factors(U, LINEAR_LINEAR, -2, 0, 0, 0), 10, -20.0},
        // F6h in 2's complement is -10.
        {"2's complement", factors(TWOS, LINEAR_LINEAR, 1, 0, 0, 0), 0xF6, -10.0},
        {"2's complement, positive", factors(TWOS, LINEAR_LINEAR, 1, 0, 0, 0), 0x7F, 127.0},
        // F5h in 1's complement is -(0Ah) = -10; times 3, times 10^1.
        {"1's complement", factors(ONES, LINEAR_LINEAR, 3, 0, 0, 1), 0xF5, -300.0},
        // FFh in 1's complement is -0: only B remains.
        {"1's complement -0", factors(ONES, LINEAR_LINEAR, 1, 5, 0, 0), 0xFF, 5.0},
        {"unsigned, top bit set", factors(U, LINEAR_LINEAR, 1, 0, 0, 0), 0xF6, 246.0},
        {"ln", factors(U, LINEAR_LN, 1, 0, 0, 0), 20, 2.995732273553991},
        {"log10", factors(U, LINEAR_LOG10, 1, 0, 0, 0), 100, 2.0},
        {"log2", factors(U, LINEAR_LOG2, 2, 0, 0, 0), 32, 6.0},  // log2(64)
        {"e", factors(U, LINEAR_E, 1, 0, 0, 0), 2, 7.3890560989306495},
        {"exp10", factors(U, LINEAR_EXP10, 1, 0, 0, -1), 15, 31.622776601683793},  // 10^1.5
        {"exp2", factors(U, LINEAR_EXP2, 1, 0, 0, 0), 10, 1024.0},
        {"1/x", factors(U, LINEAR_1_X, 1, 0, 0, -2), 4, 25.0},  // 1/0.04
        {"sqr", factors(U, LINEAR_SQR, 1, 0, 0, 0), 12, 144.0},
        {"cube", factors(TWOS, LINEAR_CUBE, 1, 0, 0, 0), 0xFD, -27.0},  // (-3)^3
        {"sqrt", factors(U, LINEAR_SQRT, 1, 0, 0, 0), 81, 9.0},
        {"cube root", factors(TWOS, LINEAR_CUBE_ROOT, 1, 0, 0, 0), 0xE5, -3.0},  // -27
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<double> y = convert_reading(c.c, c.raw);
        ASSERT_TRUE(y.has_value());
        EXPECT_NEAR(*y, c.expected, 1e-9 * std::max(1.0, std::abs(c.expected)));
    }
}

TEST(SdrConversion, NoValueWhereThereIsNone) {
    EXPECT_FALSE(convert_reading(factors(AnalogFormat::NONE, LINEAR_LINEAR, 1, 0, 0, 0), 5));
    EXPECT_FALSE(convert_reading(factors(U, 0x70, 1, 0, 0, 0), 5)) << "OEM linearisation";
    EXPECT_FALSE(convert_reading(factors(U, LINEAR_LN, 1, 0, 0, 0), 0)) << "ln 0";
    EXPECT_FALSE(convert_reading(factors(U, LINEAR_1_X, 1, 0, 0, 0), 0)) << "1/0";
}

TEST(SdrConversion, PrintedWithThePlacesTheFactorsGive) {
    // M 1, K2 -2: steps of 0.01.
    const SensorConversion volts = factors(U, LINEAR_LINEAR, 1, 0, 0, -2);
    EXPECT_EQ(reading_decimals(volts), 2);
    EXPECT_EQ(reading_text(*convert_reading(volts, 123), reading_decimals(volts)), "1.23");
    // B 5 at 10^-3, times 10^1: the offset needs two places.
    EXPECT_EQ(reading_decimals(factors(U, LINEAR_LINEAR, 1, 5, -3, 1)), 2);
    EXPECT_EQ(reading_decimals(factors(U, LINEAR_LINEAR, 1, 0, 0, 2)), 0);
    EXPECT_EQ(reading_text(-0.0001, 2), "0.00");
}

TEST(SdrUnits, NamesFromTheTableWithModifiersRateAndPercentage) {
    EXPECT_EQ(units_text({0x00, 1, 0}), "degrees C");
    EXPECT_EQ(units_text({0x00, 18, 0}), "RPM");
    EXPECT_EQ(units_text({0x00, 92, 0}), "grams");  // the table's last
    EXPECT_EQ(units_text({0x00, 93, 0}), "unit 5Dh");
    EXPECT_EQ(units_text({0x01, 4, 0}), "% Volts");
    EXPECT_EQ(units_text({0x02, 5, 4}), "Amps/Volts");       // modifier divides
    EXPECT_EQ(units_text({0x04, 6, 24}), "Watts*hour");      // modifier multiplies
    EXPECT_EQ(units_text({0x28, 7, 0}), "Joules per hour");  // rate 5
}

}  // namespace
}  // namespace tovrin
