// A Full sensor record's raw reading (one byte, as a threshold event carries it) turned into a
// value in the sensor's units, and the units said in words (IPMI v2.0 sections 36.3 and 43.17).
// Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sdr/sdr_record.h"

namespace tovrin {

// The linearisation functions.
enum SdrLinearization : std::uint8_t {
    LINEAR_LINEAR = 0x00,
    LINEAR_LN = 0x01,
    LINEAR_LOG10 = 0x02,
    LINEAR_LOG2 = 0x03,
    LINEAR_E = 0x04,
    LINEAR_EXP10 = 0x05,
    LINEAR_EXP2 = 0x06,
    LINEAR_1_X = 0x07,
    LINEAR_SQR = 0x08,
    LINEAR_CUBE = 0x09,
    LINEAR_SQRT = 0x0A,
    LINEAR_CUBE_ROOT = 0x0B,
};

// y = f((M x + B 10^K1) 10^K2); nothing for a sensor without an analog reading, an OEM (or
// unknown) linearisation, or a result that is not a finite number (ln of 0, 1/0, ...).
std::optional<double> convert_reading(const SensorConversion& conversion, std::uint8_t raw);

// How many digits after the decimal point the value of a linear conversion can carry.
int reading_decimals(const SensorConversion& conversion);

// The value rounded to `decimals` places, as printed.
std::string reading_text(double value, int decimals);

// The base unit's name ("degrees C", "Volts", "RPM"); "unit NNh" for codes the table lacks.
std::string unit_name(std::uint8_t code);

// The whole unit: the base, the modifier unit (divided or multiplied), the rate and the percentage,
// e.g. "Watts", "% Volts", "Joules per hour", "Amps/Volts".
std::string units_text(const SensorUnits& units);

}  // namespace tovrin
