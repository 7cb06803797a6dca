// Sensor data records as IPMI v2.0 lays them out (section 43): the Full (01h), Compact (02h) and
// Event-Only (03h) sensor records and the Management Controller Device Locator (12h), read from the
// record's bytes into one value each. Pure: no I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tovrin {

constexpr std::uint8_t SDR_FULL_SENSOR = 0x01;
constexpr std::uint8_t SDR_COMPACT_SENSOR = 0x02;
constexpr std::uint8_t SDR_EVENT_ONLY = 0x03;
constexpr std::uint8_t SDR_MC_DEVICE_LOCATOR = 0x12;

constexpr std::size_t SDR_HEADER_SIZE = 5;        // record ID, SDR version, type, length
constexpr std::size_t SDR_MAX_RECORD_SIZE = 260;  // the header and a body of up to 255 bytes

// How a Full record turns a raw reading into a value in its units (section 36.3).
enum class AnalogFormat { UNSIGNED, ONES_COMPLEMENT, TWOS_COMPLEMENT, NONE };

struct SensorConversion {
    AnalogFormat format = AnalogFormat::NONE;
    std::uint8_t linearization = 0;  // 00h linear ... 0Bh cube root; 70h-7Fh OEM
    std::int16_t m = 0;              // 10-bit signed
    std::int16_t b = 0;              // 10-bit signed
    std::int8_t b_exponent = 0;      // K1, 4-bit signed
    std::int8_t r_exponent = 0;      // K2, 4-bit signed
};

struct SensorUnits {
    std::uint8_t units_1 = 0;  // analog format, rate, modifier use, percentage
    std::uint8_t base = 0;
    std::uint8_t modifier = 0;
};

// What a record says of one sensor (Full, Compact, Event-Only) or of a controller (locator).
struct SdrRecord {
    std::uint16_t record_id = 0;
    std::uint8_t type = 0;
    std::uint8_t owner_id = 0;   // the slave address (bit 0 clear) or software ID (bit 0 set)
    std::uint8_t owner_lun = 0;  // LUN in bits 1-0, channel in bits 7-4
    std::uint8_t sensor_number = 0;
    std::uint8_t entity_id = 0;
    std::uint8_t entity_instance = 0;
    std::uint8_t sensor_type = 0;
    std::uint8_t event_reading_type = 0;
    SensorUnits units;
    bool has_conversion = false;  // Full records with an analog reading
    SensorConversion conversion;
    // Compact and Event-Only records: this many sensors from sensor_number on, each named by the
    // ID string and its instance modifier.
    std::uint8_t share_count = 1;
    bool modifier_alpha = false;
    std::uint8_t modifier_offset = 0;
    bool entity_instance_increments = false;
    std::string id_string;
};

// False for a record of another type or one too short for its own fields.
bool parse_sdr_record(const std::uint8_t* bytes, std::size_t length, SdrRecord& record);

// The ID string's text: 8-bit ASCII + Latin-1 as it stands (Latin-1 turned into UTF-8), 6-bit
// packed ASCII and BCD plus unpacked; Unicode is not decoded ("" then).
std::string sdr_id_string(std::uint8_t type_length, const std::uint8_t* bytes,
                          std::size_t available);

}  // namespace tovrin
