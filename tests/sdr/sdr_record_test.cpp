// The record parsers and the sensor index: a Full record laid out by hand, the sharing of Compact
// and Event-Only records, the locator, the ID string's packings, and records that are refused.
#include <gtest/gtest.h>

#include "sdr/sdr_conversion.h"
#include "sdr/sdr_repository.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/sdr_records.h"

namespace tovrin {
namespace {

// Hex with spaces between the bytes, as the record tables are written.
testing::Bytes bytes_of(std::string_view spaced) {
    std::string hex;
    for (const char c : spaced) {
        if (c != ' ') {
            hex += c;
        }
    }
    return testing::from_hex(hex);
}

// Record 0007h, Full, "CPU1 Temp": owner 20h LUN 0, sensor 30h, processor 1, temperature,
// threshold; 2's complement, degrees C; M = -3 (3FDh: FDh, top bits 11b in byte 25, tolerance 5),
// B = 300 (12Ch: 2Ch, top bits 01b in byte 27, accuracy 0Ah), K2 = -2 and K1 = 1 (E1h).
const char* const CPU1_TEMP =
    "07 00 51 01 34 20 00 30 03 01 7F 68 01 01 00 00 00 00 00 00 80 01 00 00 FD C5 2C 4A 00 E1 "
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 C9 43 50 55 31 20 54 65 6D 70";

TEST(SdrRecord, FullRecordFieldsAndConversionFactors) {
    const auto bytes = bytes_of(CPU1_TEMP);
    ASSERT_EQ(bytes.size(), 57u);
    SdrRecord r;
    ASSERT_TRUE(parse_sdr_record(bytes.data(), bytes.size(), r));
    EXPECT_EQ(r.record_id, 7);
    EXPECT_EQ(r.type, SDR_FULL_SENSOR);
    EXPECT_EQ(r.owner_id, 0x20);
    EXPECT_EQ(r.sensor_number, 0x30);
    EXPECT_EQ(r.entity_id, 0x03);
    EXPECT_EQ(r.sensor_type, 0x01);
    EXPECT_EQ(r.event_reading_type, 0x01);
    EXPECT_EQ(r.id_string, "CPU1 Temp");
    EXPECT_EQ(units_text(r.units), "degrees C");
    ASSERT_TRUE(r.has_conversion);
    EXPECT_EQ(r.conversion.format, AnalogFormat::TWOS_COMPLEMENT);
    EXPECT_EQ(r.conversion.m, -3);
    EXPECT_EQ(r.conversion.b, 300);
    EXPECT_EQ(r.conversion.b_exponent, 1);
    EXPECT_EQ(r.conversion.r_exponent, -2);
    // (-3 * 10 + 300 * 10^1) * 10^-2 = 29.7, by hand.
    EXPECT_NEAR(*convert_reading(r.conversion, 0x0A), 29.7, 1e-9);

    // Cut short anywhere, the record is refused rather than read from bytes it does not have.
    for (std::size_t length : {std::size_t{4}, std::size_t{30}, bytes.size() - 1}) {
        EXPECT_FALSE(parse_sdr_record(bytes.data(), length, r)) << length;
    }
}

TEST(SdrRecord, IdStringPackings) {
    // 6-bit packed "ABCD" (21h 22h 23h 24h, low bits first): A1h 38h 92h.
    const std::uint8_t packed[] = {0xA1, 0x38, 0x92};
    EXPECT_EQ(sdr_id_string(0x83, packed, sizeof packed), "ABCD");
    // BCD plus "12.5-" and a space: 12h C5h BAh.
    const std::uint8_t bcd[] = {0x12, 0xC5, 0xBA};
    EXPECT_EQ(sdr_id_string(0x43, bcd, sizeof bcd), "12.5-");
    // Latin-1 becomes UTF-8; the length never reaches past the record.
    const std::uint8_t latin[] = {'F', 0xE9, 'e'};
    EXPECT_EQ(sdr_id_string(0xC5, latin, sizeof latin),
              "F\xC3\xA9"
              "e");
}

TEST(SdrIndex, SharedRecordsNameEachSensorAndLocatorsTheirController) {
    SdrRepository repository;
    repository.records.push_back(testing::compact_record({.number = 0x60,
                                                          .entity_instance = 1,
                                                          .share_count = 3,
                                                          .alpha = true,
                                                          .instance_increments = true,
                                                          .name = "DIMM "}));
    repository.records.push_back(testing::event_only_record({.number = 0x51,
                                                             .entity_id = 0x0A,
                                                             .entity_instance = 1,
                                                             .sensor_type = 0x08,
                                                             .share_count = 2,
                                                             .modifier_offset = 1,
                                                             .name = "PSU"}));
    repository.records.push_back(testing::mc_locator_record(0x20, "BMC"));
    auto in_lun_1 = testing::full_record({.owner_lun = 0x01, .number = 0x30, .name = "LUN 1"});
    repository.records.push_back(in_lun_1);
    repository.records.push_back({0x00, 0x00, 0x51, 0xC0, 0x02, 0xAA, 0xBB});  // OEM: skipped
    const SensorIndex index(repository);
    EXPECT_EQ(index.size(), 3u + 2u + 1u);

    const struct {
        std::uint16_t generator;
        std::uint8_t number;
        const char* name;
        const char* entity;
    } found[] = {
        {0x0020, 0x60, "DIMM A", "Memory device 1"}, {0x0020, 0x62, "DIMM C", "Memory device 3"},
        {0x0020, 0x51, "PSU1", "Power supply 1"},    {0x0020, 0x52, "PSU2", "Power supply 1"},
        {0x0120, 0x30, "LUN 1", "Processor 1"},  // LUN 1 in the generator's second byte
    };
    for (const auto& f : found) {
        SCOPED_TRACE(f.name);
        const auto sensor = index.find(f.generator, f.number);
        ASSERT_TRUE(sensor.has_value());
        EXPECT_EQ(sensor->name, f.name);
        EXPECT_EQ(sensor->entity, f.entity);
    }
    EXPECT_FALSE(index.find(0x0020, 0x63)) << "past the shared range";
    EXPECT_FALSE(index.find(0x0020, 0x30)) << "LUN 0 is another sensor";
    EXPECT_FALSE(index.find(0x0022, 0x60)) << "another owner";
    EXPECT_EQ(index.controller_name(0x0020), "BMC");
    EXPECT_FALSE(index.controller_name(0x0021)) << "software ID 10h, not slave address 20h";
    EXPECT_FALSE(index.controller_name(0x0022));

    SdrRecord locator;
    const auto bytes = testing::mc_locator_record(0x20, "BMC");
    ASSERT_TRUE(parse_sdr_record(bytes.data(), bytes.size(), locator));
    EXPECT_EQ(locator.type, SDR_MC_DEVICE_LOCATOR);
    EXPECT_EQ(locator.owner_id, 0x20);
    EXPECT_EQ(locator.id_string, "BMC");
}

}  // namespace
}  // namespace tovrin
