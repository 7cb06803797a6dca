// The event decoder: the 16 bytes of one SEL record turned into an event as IPMI v2.0 defines the
// SEL record formats (section 32) and the event tables (section 42). Pure: no I/O, no allocation;
// every text lives in the event value or in the tables.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sel/event_tables.h"
#include "sel/sel_text.h"

namespace tovrin {

// Record types (section 32.1-32.3).
constexpr std::uint8_t SEL_RECORD_SYSTEM_EVENT = 0x02;
constexpr std::uint8_t SEL_RECORD_FIRST_OEM_TIMESTAMPED = 0xC0;
constexpr std::uint8_t SEL_RECORD_LAST_OEM_TIMESTAMPED = 0xDF;
constexpr std::uint8_t SEL_RECORD_FIRST_OEM_NON_TIMESTAMPED = 0xE0;

enum class SelRecordKind { SYSTEM_EVENT, OEM_TIMESTAMPED, OEM_NON_TIMESTAMPED, UNKNOWN };

// Time stamps IPMI reserves (section 37.1): 00000000h-20000000h count from the controller's start
// ("pre-init"), FFFFFFFFh is "unspecified".
constexpr std::uint32_t SEL_TIME_LAST_PRE_INIT = 0x20000000;
constexpr std::uint32_t SEL_TIME_UNSPECIFIED = 0xFFFFFFFF;

enum class SelTimeNote { NONE, PRE_INIT, UNSPECIFIED };

// Event message revision (byte 9 of a system event record).
constexpr std::uint8_t SEL_EVM_REVISION_IPMI_1_5 = 0x04;  // IPMI v1.5 and v2.0
constexpr std::uint8_t SEL_EVM_REVISION_IPMI_1_0 = 0x03;

struct SelEvent {
    std::uint8_t raw[SEL_RECORD_SIZE] = {};
    std::uint16_t record_id = 0;
    std::uint8_t record_type = 0;
    SelRecordKind kind = SelRecordKind::UNKNOWN;

    // System event and OEM timestamped records carry a time stamp.
    bool has_time = false;
    std::uint32_t timestamp = 0;
    SelTimeNote time_note = SelTimeNote::NONE;
    char time[24] = {};  // "2009-06-19T06:11:41Z" when has_time and time_note is NONE

    // System event records.
    bool is_system_event = false;
    std::uint16_t generator_id = 0;
    char generator[96] = {};
    std::uint8_t evm_revision = 0;
    std::uint8_t sensor_type_code = 0;
    char sensor_type[48] = {};
    std::uint8_t sensor_number = 0;
    std::uint8_t event_reading_type = 0;
    bool deasserted = false;
    std::uint8_t event_offset = 0;
    std::uint8_t event_data[3] = {};
    char event[96] = {};
    bool has_detail = false;
    char detail[EventText::CAPACITY] = {};

    // OEM records: the manufacturer (timestamped ones) and the OEM bytes.
    bool has_manufacturer = false;
    std::uint32_t manufacturer_id = 0;
    std::uint8_t oem_first = 0;   // position of the first OEM byte in raw
    std::uint8_t oem_length = 0;  // 6 (timestamped) or 13 (non-timestamped)
};

// Fills `event` from the record bytes; every byte value yields an event.
void decode_sel_record(const std::uint8_t (&record)[SEL_RECORD_SIZE], SelEvent& event);

// "Asserted" or "Deasserted".
const char* sel_direction_text(const SelEvent& event);

// "system event", "OEM timestamped", "OEM non-timestamped", "unknown".
const char* sel_kind_text(SelRecordKind kind);

// "pre-init", "unspecified"; nullptr for NONE.
const char* sel_time_note_text(SelTimeNote note);

// Writes the ISO 8601 UTC text of t ("2009-06-19T06:11:41Z", 20 characters and a zero) into
// `text`, Gregorian calendar (2100 is not a leap year).
void write_iso_time(std::uint32_t t, char (&text)[24]);

}  // namespace tovrin
