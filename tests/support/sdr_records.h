// Sensor data records for the tests, laid out byte by byte as IPMI v2.0's record tables have them
// (written here from those tables, apart from the product's parsers). Record IDs are left 0: the
// fake BMC numbers its records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tovrin::testing {

using SdrBytes = std::vector<std::uint8_t>;

inline void put_id_string(SdrBytes& record, const std::string& name) {
    record.push_back(static_cast<std::uint8_t>(0xC0 | name.size()));  // 8-bit ASCII + Latin-1
    record.insert(record.end(), name.begin(), name.end());
    record[4] = static_cast<std::uint8_t>(record.size() - 5);
}

struct FullSensor {
    std::uint8_t owner_id = 0x20;
    std::uint8_t owner_lun = 0x00;
    std::uint8_t number = 0;
    std::uint8_t entity_id = 0x03;
    std::uint8_t entity_instance = 1;
    std::uint8_t sensor_type = 0x01;
    std::uint8_t event_reading_type = 0x01;
    std::uint8_t units_1 = 0x00;  // analog format in bits 7-6
    std::uint8_t base_unit = 1;   // degrees C
    std::uint8_t linearization = 0;
    int m = 1;   // 10-bit signed
    int b = 0;   // 10-bit signed
    int k1 = 0;  // B exponent, 4-bit signed
    int k2 = 0;  // R exponent, 4-bit signed
    std::string name;
};

// Full Sensor Record (01h): 47 bytes before the ID string.
inline SdrBytes full_record(const FullSensor& s) {
    SdrBytes r(47, 0x00);
    r[2] = 0x51;
    r[3] = 0x01;
    r[5] = s.owner_id;
    r[6] = s.owner_lun;
    r[7] = s.number;
    r[8] = s.entity_id;
    r[9] = s.entity_instance;
    r[12] = s.sensor_type;
    r[13] = s.event_reading_type;
    r[20] = s.units_1;
    r[21] = s.base_unit;
    r[23] = s.linearization;
    const unsigned m = static_cast<unsigned>(s.m) & 0x3FF;
    const unsigned b = static_cast<unsigned>(s.b) & 0x3FF;
    r[24] = static_cast<std::uint8_t>(m & 0xFF);
    r[25] = static_cast<std::uint8_t>((m >> 8) << 6);
    r[26] = static_cast<std::uint8_t>(b & 0xFF);
    r[27] = static_cast<std::uint8_t>((b >> 8) << 6);
    r[29] = static_cast<std::uint8_t>((static_cast<unsigned>(s.k2) & 0x0F) << 4 |
                                      (static_cast<unsigned>(s.k1) & 0x0F));
    put_id_string(r, s.name);
    return r;
}

struct SharedSensor {
    std::uint8_t owner_id = 0x20;
    std::uint8_t number = 0;
    std::uint8_t entity_id = 0x20;
    std::uint8_t entity_instance = 0;
    std::uint8_t sensor_type = 0x0C;
    std::uint8_t event_reading_type = 0x6F;
    std::uint8_t share_count = 1;
    bool alpha = false;
    std::uint8_t modifier_offset = 0;
    bool instance_increments = false;
    std::string name;
};

// Compact Sensor Record (02h): 31 bytes before the ID string.
inline SdrBytes compact_record(const SharedSensor& s) {
    SdrBytes r(31, 0x00);
    r[2] = 0x51;
    r[3] = 0x02;
    r[5] = s.owner_id;
    r[7] = s.number;
    r[8] = s.entity_id;
    r[9] = s.entity_instance;
    r[12] = s.sensor_type;
    r[13] = s.event_reading_type;
    r[23] = static_cast<std::uint8_t>((s.alpha ? 0x10 : 0x00) | s.share_count);
    r[24] = static_cast<std::uint8_t>((s.instance_increments ? 0x80 : 0x00) | s.modifier_offset);
    put_id_string(r, s.name);
    return r;
}

// Event-Only Record (03h): 16 bytes before the ID string.
inline SdrBytes event_only_record(const SharedSensor& s) {
    SdrBytes r(16, 0x00);
    r[2] = 0x51;
    r[3] = 0x03;
    r[5] = s.owner_id;
    r[7] = s.number;
    r[8] = s.entity_id;
    r[9] = s.entity_instance;
    r[10] = s.sensor_type;
    r[11] = s.event_reading_type;
    r[12] = static_cast<std::uint8_t>((s.alpha ? 0x10 : 0x00) | s.share_count);
    r[13] = static_cast<std::uint8_t>((s.instance_increments ? 0x80 : 0x00) | s.modifier_offset);
    put_id_string(r, s.name);
    return r;
}

// Management Controller Device Locator Record (12h): 15 bytes before the ID string.
inline SdrBytes mc_locator_record(std::uint8_t slave_address, const std::string& name) {
    SdrBytes r(15, 0x00);
    r[2] = 0x51;
    r[3] = 0x12;
    r[5] = slave_address;
    r[12] = 0x06;  // system management module
    r[13] = 0x01;
    put_id_string(r, name);
    return r;
}

}  // namespace tovrin::testing
