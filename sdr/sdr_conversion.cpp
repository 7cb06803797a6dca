#include "sdr/sdr_conversion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tovrin {

namespace {

constexpr double TEN = 10.0;
constexpr double HALF = 0.5;
constexpr int SIGN_BIT = 0x80;
constexpr int BYTE_RANGE = 0x100;
constexpr int ONES_COMPLEMENT_OFFSET = 0xFF;

// The raw byte as the analog data format reads it.
int signed_raw(AnalogFormat format, std::uint8_t raw) {
    switch (format) {
        case AnalogFormat::ONES_COMPLEMENT:
            return raw & SIGN_BIT ? raw - ONES_COMPLEMENT_OFFSET : raw;
        case AnalogFormat::TWOS_COMPLEMENT:
            return raw & SIGN_BIT ? raw - BYTE_RANGE : raw;
        case AnalogFormat::UNSIGNED:
        case AnalogFormat::NONE:
            break;
    }
    return raw;
}

std::optional<double> linearize(std::uint8_t function, double x) {
    switch (function) {
        case LINEAR_LINEAR:
            return x;
        case LINEAR_LN:
            return std::log(x);
        case LINEAR_LOG10:
            return std::log10(x);
        case LINEAR_LOG2:
            return std::log2(x);
        case LINEAR_E:
            return std::exp(x);
        case LINEAR_EXP10:
            return std::pow(TEN, x);
        case LINEAR_EXP2:
            return std::exp2(x);
        case LINEAR_1_X:
            return 1.0 / x;
        case LINEAR_SQR:
            return x * x;
        case LINEAR_CUBE:
            return x * x * x;
        case LINEAR_SQRT:
            return std::sqrt(x);
        case LINEAR_CUBE_ROOT:
            return std::cbrt(x);
        default:
            return std::nullopt;
    }
}

// Rate units (Units 1 bits 5-3) and the modifier's use (bits 2-1).
constexpr unsigned RATE_SHIFT = 3;
constexpr unsigned RATE_MASK = 0x07;
constexpr unsigned MODIFIER_SHIFT = 1;
constexpr unsigned MODIFIER_MASK = 0x03;
constexpr unsigned MODIFIER_DIVIDES = 1;
constexpr unsigned MODIFIER_MULTIPLIES = 2;
constexpr unsigned PERCENTAGE = 0x01;
constexpr const char* RATE_TEXTS[] = {"",
                                      " per microsecond",
                                      " per millisecond",
                                      " per second",
                                      " per minute",
                                      " per hour",
                                      " per day",
                                      ""};

// Table 43-15, the unit type codes.
constexpr const char* UNIT_NAMES[] = {
    "unspecified",
    "degrees C",
    "degrees F",
    "degrees K",
    "Volts",
    "Amps",
    "Watts",
    "Joules",
    "Coulombs",
    "VA",
    "Nits",
    "lumen",
    "lux",
    "Candela",
    "kPa",
    "PSI",
    "Newton",
    "CFM",
    "RPM",
    "Hz",
    "microsecond",
    "millisecond",
    "second",
    "minute",
    "hour",
    "day",
    "week",
    "mil",
    "inches",
    "feet",
    "cu in",
    "cu feet",
    "mm",
    "cm",
    "m",
    "cu cm",
    "cu m",
    "liters",
    "fluid ounce",
    "radians",
    "steradians",
    "revolutions",
    "cycles",
    "gravities",
    "ounce",
    "pound",
    "ft-lb",
    "oz-in",
    "gauss",
    "gilberts",
    "henry",
    "millihenry",
    "farad",
    "microfarad",
    "ohms",
    "siemens",
    "mole",
    "becquerel",
    "PPM",
    "reserved",
    "Decibels",
    "DbA",
    "DbC",
    "gray",
    "sievert",
    "color temp deg K",
    "bit",
    "kilobit",
    "megabit",
    "gigabit",
    "byte",
    "kilobyte",
    "megabyte",
    "gigabyte",
    "word",
    "dword",
    "qword",
    "line",
    "hit",
    "miss",
    "retry",
    "reset",
    "overrun / overflow",
    "underrun",
    "collision",
    "packets",
    "messages",
    "characters",
    "error",
    "correctable error",
    "uncorrectable error",
    "fatal error",
    "grams",
};
constexpr std::size_t UNIT_COUNT = sizeof UNIT_NAMES / sizeof UNIT_NAMES[0];

}  // namespace

std::optional<double> convert_reading(const SensorConversion& c, std::uint8_t raw) {
    if (c.format == AnalogFormat::NONE) {
        return std::nullopt;
    }
    const double x = signed_raw(c.format, raw);
    const double linear =
        (c.m * x + c.b * std::pow(TEN, c.b_exponent)) * std::pow(TEN, c.r_exponent);
    const std::optional<double> y = linearize(c.linearization, linear);
    if (!y || !std::isfinite(*y)) {
        return std::nullopt;
    }
    return y;
}

int reading_decimals(const SensorConversion& c) {
    if (c.linearization != LINEAR_LINEAR) {
        return 3;  // a curve's result has no step of its own: three places say enough
    }
    return std::max({0, -c.r_exponent, -(c.r_exponent + c.b_exponent)});
}

std::string reading_text(double value, int decimals) {
    if (std::fabs(value) < HALF * std::pow(TEN, -decimals)) {
        value = 0.0;  // no minus sign on a value that rounds to zero
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string unit_name(std::uint8_t code) {
    if (code < UNIT_COUNT) {
        return UNIT_NAMES[code];
    }
    char text[16];
    std::snprintf(text, sizeof text, "unit %02Xh", code);
    return text;
}

std::string units_text(const SensorUnits& units) {
    std::string out = (units.units_1 & PERCENTAGE) != 0 ? "% " : "";
    out += unit_name(units.base);
    switch (units.units_1 >> MODIFIER_SHIFT & MODIFIER_MASK) {
        case MODIFIER_DIVIDES:
            out += "/" + unit_name(units.modifier);
            break;
        case MODIFIER_MULTIPLIES:
            out += "*" + unit_name(units.modifier);
            break;
        default:
            break;
    }
    out += RATE_TEXTS[units.units_1 >> RATE_SHIFT & RATE_MASK];
    return out;
}

}  // namespace tovrin
