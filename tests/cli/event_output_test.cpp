// The three printed forms of a decoded event: the JSON object with its stable names (README), CSV
// quoted by RFC 4180, and the table's aligned columns.
#include "cli/event_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/hex_bytes.h"

namespace tovrin {
namespace {

SelEvent decode_hex(const char* hex) {
    const testing::Bytes bytes = testing::from_hex(hex);
    std::uint8_t record[SEL_RECORD_SIZE] = {};
    std::copy(bytes.begin(), bytes.end(), record);
    SelEvent event;
    decode_sel_record(record, event);
    return event;
}

// The README's list of the JSON object's members, in order.
const std::vector<std::string> README_FIELDS = {"record_id",
                                                "record_type",
                                                "kind",
                                                "time",
                                                "time_note",
                                                "timestamp",
                                                "generator",
                                                "generator_id",
                                                "sensor_type",
                                                "sensor_type_code",
                                                "sensor_number",
                                                "event_reading_type",
                                                "direction",
                                                "event",
                                                "event_data",
                                                "detail",
                                                "manufacturer_id",
                                                "oem_data",
                                                "raw",
                                                "sensor_name",
                                                "entity",
                                                "unit",
                                                "reading",
                                                "threshold",
                                                "generator_name"};

TEST(EventJson, ThresholdEvent) {
    EXPECT_EQ(event_json(decode_hex("010002D51C4366200004013001595A55")),
              R"({"record_id":1,"record_type":2,"kind":"system event",)"
              R"("time":"2024-05-14T08:12:05Z","time_note":null,"timestamp":1715674325,)"
              R"("generator":"IPMB slave address 20h, LUN 0, channel 0","generator_id":32,)"
              R"("sensor_type":"Temperature","sensor_type_code":1,"sensor_number":48,)"
              R"("event_reading_type":1,"direction":"Asserted",)"
              R"("event":"Upper Critical - going high","event_data":"595A55",)"
              R"("detail":"trigger reading 5Ah; threshold 55h","manufacturer_id":null,)"
              R"("oem_data":null,"raw":"010002D51C4366200004013001595A55",)"
              R"("sensor_name":null,"entity":null,"unit":null,"reading":null,"threshold":null,)"
              R"("generator_name":null})");
}

TEST(EventJson, OemRecordsPreInitAndUnknown) {
    EXPECT_EQ(event_json(decode_hex("0600C07DA35D66570100102030405060")),
              R"({"record_id":6,"record_type":192,"kind":"OEM timestamped",)"
              R"("time":"2024-06-03T11:05:33Z","time_note":null,"timestamp":1717412733,)"
              R"("generator":null,"generator_id":null,"sensor_type":null,)"
              R"("sensor_type_code":null,"sensor_number":null,"event_reading_type":null,)"
              R"("direction":null,"event":null,"event_data":null,"detail":null,)"
              R"("manufacturer_id":343,"oem_data":"102030405060",)"
              R"("raw":"0600C07DA35D66570100102030405060",)"
              R"("sensor_name":null,"entity":null,"unit":null,"reading":null,"threshold":null,)"
              R"("generator_name":null})");
    EXPECT_EQ(event_json(decode_hex("0800E04F454D206E6F2074696D652100")),
              R"({"record_id":8,"record_type":224,"kind":"OEM non-timestamped","time":null,)"
              R"("time_note":null,"timestamp":null,"generator":null,"generator_id":null,)"
              R"("sensor_type":null,"sensor_type_code":null,"sensor_number":null,)"
              R"("event_reading_type":null,"direction":null,"event":null,"event_data":null,)"
              R"("detail":null,"manufacturer_id":null,"oem_data":"4F454D206E6F2074696D652100",)"
              R"("raw":"0800E04F454D206E6F2074696D652100",)"
              R"("sensor_name":null,"entity":null,"unit":null,"reading":null,"threshold":null,)"
              R"("generator_name":null})");
    const nlohmann::json pre_init =
        nlohmann::json::parse(event_json(decode_hex("0A000210000000010004082AEF01FFFF")));
    EXPECT_TRUE(pre_init["time"].is_null());
    EXPECT_EQ(pre_init["time_note"], "pre-init");
    EXPECT_EQ(pre_init["timestamp"], 16);
    EXPECT_EQ(pre_init["generator"], "BIOS (software ID 00h), channel 0");
    EXPECT_EQ(pre_init["direction"], "Deasserted");
    const nlohmann::json unspecified =
        nlohmann::json::parse(event_json(decode_hex("0B0002FFFFFFFF20000401306F00FFFF")));
    EXPECT_TRUE(unspecified["time"].is_null());
    EXPECT_EQ(unspecified["time_note"], "unspecified");
    const nlohmann::json unknown =
        nlohmann::json::parse(event_json(decode_hex("0C0001D51C4366200004013001595A55")));
    EXPECT_EQ(unknown["kind"], "unknown");
    EXPECT_TRUE(unknown["time"].is_null());
    EXPECT_TRUE(unknown["event"].is_null());
    EXPECT_EQ(unknown["raw"], "0C0001D51C4366200004013001595A55");
}

// Every member is there, null where the record has no such thing, never missing.
TEST(EventJson, EveryFieldInTheReadmesOrder) {
    ASSERT_EQ(EVENT_FIELD_COUNT, README_FIELDS.size());
    for (const char* hex :
         {"010002D51C4366200004013001595A55", "0600C07DA35D66570100102030405060",
          "0800E04F454D206E6F2074696D652100", "0C0001D51C4366200004013001595A55"}) {
        const nlohmann::ordered_json object =
            nlohmann::ordered_json::parse(event_json(decode_hex(hex)));
        std::vector<std::string> names;
        for (const auto& item : object.items()) {
            names.push_back(item.key());
        }
        EXPECT_EQ(names, README_FIELDS) << hex;
    }
}

// RFC 4180: fields with a comma or a double quote are quoted and their quotes doubled; the
// columns are the JSON object's members.
TEST(EventCsv, QuotingByRfc4180) {
    EXPECT_EQ(event_csv(decode_hex("0B00021D2C3B4A20000422016F000FFF")),
              "11,2,system event,2009-06-19T06:11:41Z,,1245391901,"
              "\"IPMB slave address 20h, LUN 0, channel 0\",32,System ACPI Power State,34,1,"
              "111,Asserted,\"S0 / G0 "
              "\"\"working\"\"\",000FFF,,,,0B00021D2C3B4A20000422016F000FFF,,,,,,");
}

TEST(EventWriter, CsvHeaderRowAndCrLf) {
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    EventWriter writer(stream, EventFormat::CSV, false);
    EXPECT_TRUE(writer.write(decode_hex("0600C07DA35D66570100102030405060")));
    EXPECT_TRUE(writer.finish());
    std::rewind(stream);
    std::string text;
    for (int c; (c = std::fgetc(stream)) != EOF;) {
        text += static_cast<char>(c);
    }
    std::fclose(stream);
    EXPECT_EQ(text,
              "record_id,record_type,kind,time,time_note,timestamp,generator,generator_id,"
              "sensor_type,sensor_type_code,sensor_number,event_reading_type,direction,event,"
              "event_data,detail,manufacturer_id,oem_data,raw,sensor_name,entity,unit,reading,"
              "threshold,generator_name\r\n"
              "6,192,OEM timestamped,2024-06-03T11:05:33Z,,1717412733,,,,,,,,,,,343,102030405060,"
              "0600C07DA35D66570100102030405060,,,,,,\r\n");
}

// With its sensor known, an event is named in every form, and its readings are printed with the
// places the conversion gives: 0.1 + 0.2 in binary is 0.30000000000000004, printed 0.3.
TEST(EventOutput, TheSensorsNameAndReadingsInEveryForm) {
    const SelEvent event = decode_hex("010002D51C4366200004013001595A55");
    const EventSensor sensor{.known = true,
                             .name = "CPU1 Temp",
                             .entity = "Processor 1",
                             .unit = "degrees C",
                             .reading = 0.1 + 0.2,
                             .threshold = 85.0,
                             .decimals = 1,
                             .generator_name = "BMC"};
    const nlohmann::json object = nlohmann::json::parse(event_json(event, &sensor));
    EXPECT_EQ(object["sensor_name"], "CPU1 Temp");
    EXPECT_EQ(object["reading"].dump(), "0.3");
    EXPECT_EQ(object["threshold"].dump(), "85.0");
    EXPECT_EQ(object["detail"], "trigger reading 5Ah; threshold 55h");
    const std::string csv = event_csv(event, &sensor);
    EXPECT_EQ(csv.substr(csv.rfind("595A55,")),
              "595A55,CPU1 Temp,Processor 1,degrees C,0.3,85.0,BMC");
    EXPECT_EQ(event_table_row(event, &sensor),
              "    1  2024-05-14T08:12:05Z  CPU1 Temp                                 Asserted    "
              "Upper Critical - going high (trigger reading 0.3 degrees C; threshold 85.0 degrees "
              "C)");
}

TEST(EventWriter, JsonLinesHaveNoHeaderAndTheHeaderComesAloneForNoEvent) {
    for (const EventFormat format : {EventFormat::JSON, EventFormat::TABLE, EventFormat::CSV}) {
        std::FILE* stream = std::tmpfile();
        ASSERT_NE(stream, nullptr);
        EventWriter writer(stream, format, true);
        EXPECT_TRUE(writer.finish());
        EXPECT_EQ(std::ftell(stream) == 0, format == EventFormat::JSON);
        std::fclose(stream);
    }
}

// The table: ID right-aligned, then time, sensor and direction in fixed columns, whatever the
// sensor type; the event and its detail last.
TEST(EventTable, ColumnsLineUp) {
    EXPECT_EQ(event_table_header(),
              "   ID  Time                  Sensor                                    Direction   "
              "Event");
    EXPECT_EQ(event_table_row(decode_hex("010002D51C4366200004013001595A55")),
              "    1  2024-05-14T08:12:05Z  Temperature #48                           Asserted    "
              "Upper Critical - going high (trigger reading 5Ah; threshold 55h)");
    EXPECT_EQ(event_table_row(decode_hex("0600C07DA35D66570100102030405060")),
              "    6  2024-06-03T11:05:33Z  OEM record type C0h                       -           "
              "manufacturer 343 (000157h), OEM data 10 20 30 40 50 60");
    EXPECT_EQ(event_table_row(decode_hex("FFFFE04F454D206E6F2074696D652100")),
              "65535  -                     OEM record type E0h                       -           "
              "OEM data 4F 45 4D 20 6E 6F 20 74 69 6D 65 21 00");
    EXPECT_EQ(event_table_row(decode_hex("0A000210000000010004082AEF01FFFF")),
              "   10  pre-init +16 s        Power Supply #42                          Deasserted  "
              "Power Supply Failure detected");
    const std::size_t direction = event_table_header().find("Direction");
    for (unsigned type = 0; type < 256; ++type) {
        char hex[40];
        std::snprintf(hex, sizeof hex, "FFFF02FFFFFFFF200004%02XFF%02X000000", type, 0x80 | 0x6F);
        const std::string row = event_table_row(decode_hex(hex));
        EXPECT_EQ(row.find("Deasserted"), direction) << row;
    }
}

}  // namespace
}  // namespace tovrin
