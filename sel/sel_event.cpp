#include "sel/sel_event.h"

#include <cstring>

namespace tovrin {

namespace {

// Byte positions in a SEL record (IPMI v2.0 section 32).
constexpr int RECORD_ID = 0;
constexpr int RECORD_TYPE = 2;
constexpr int TIMESTAMP = 3;
constexpr int GENERATOR_ID = 7;
constexpr int EVM_REVISION = 9;
constexpr int SENSOR_TYPE = 10;
constexpr int SENSOR_NUMBER = 11;
constexpr int EVENT_DIR_TYPE = 12;
constexpr int EVENT_DATA = 13;
constexpr int MANUFACTURER_ID = 7;
constexpr int OEM_TIMESTAMPED_DATA = 10;
constexpr int OEM_NON_TIMESTAMPED_DATA = 3;

constexpr unsigned DEASSERTION_BIT = 0x80;
constexpr unsigned EVENT_TYPE_MASK = 0x7F;
constexpr unsigned OFFSET_MASK = 0x0F;

// Generator ID (section 32.1): first byte bit 0 says slave address (0) or software ID (1), bits
// 7-1 hold it; second byte bits 7-4 the channel, bits 1-0 the LUN.
constexpr unsigned GENERATOR_SOFTWARE_BIT = 0x01;
constexpr unsigned GENERATOR_ID_SHIFT = 1;
constexpr unsigned CHANNEL_SHIFT = 4;
constexpr unsigned LUN_MASK = 0x03;

// System software IDs (section 5.5, Table 5-4), 7-bit.
constexpr unsigned FIRST_REMOTE_CONSOLE = 0x40;  // remote console 1; up to 7 of them
constexpr unsigned TERMINAL_REMOTE_CONSOLE = 0x47;
struct SoftwareIdRange {
    unsigned first;
    unsigned last;
    const char* kind;
};
constexpr SoftwareIdRange SOFTWARE_IDS[] = {
    {0x00, 0x0F, "BIOS"},
    {0x10, 0x1F, "SMI handler"},
    {0x20, 0x2F, "system management software"},
    {0x30, 0x3F, "OEM"},
    {FIRST_REMOTE_CONSOLE, TERMINAL_REMOTE_CONSOLE - 1, "remote console software"},
    {TERMINAL_REMOTE_CONSOLE, TERMINAL_REMOTE_CONSOLE, "terminal mode remote console software"},
};

// Event data 1 (section 29.7, Table 29-6): bits 7-6 say what event data 2 holds, bits 5-4 what
// event data 3 holds.
constexpr unsigned DATA_2_SHIFT = 6;
constexpr unsigned DATA_3_SHIFT = 4;
constexpr unsigned DATA_USE_MASK = 0x03;
enum DataUse : unsigned {
    DATA_UNSPECIFIED = 0,
    DATA_READING_OR_STATE = 1,  // threshold: trigger reading (2) / threshold (3); discrete:
                                // previous state and severity (2), reserved (3)
    DATA_OEM = 2,
    DATA_SENSOR_SPECIFIC = 3,
};
// Previous state and severity in event data 2: bits 7-4 a severity offset (Table 42-2, type 07h),
// bits 3-0 the previous state's offset; Fh is unspecified in both.
constexpr unsigned SEVERITY_SHIFT = 4;
constexpr unsigned STATE_UNSPECIFIED = 0x0F;

constexpr unsigned HEX_BYTE = 2;
constexpr unsigned HEX_NIBBLE = 1;

constexpr std::uint32_t SECONDS_PER_DAY = 86400;

void set_text(char* target, std::size_t capacity, const EventText& text) {
    const std::size_t n = text.length < capacity ? text.length : capacity - 1;
    std::memcpy(target, text.text, n);
    target[n] = '\0';
}

template <std::size_t N>
void set_text(char (&target)[N], const EventText& text) {
    set_text(target, N, text);
}

std::uint32_t little_endian(const std::uint8_t* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

void describe_generator(SelEvent& event) {
    const unsigned first = event.raw[GENERATOR_ID];
    const unsigned second = event.raw[GENERATOR_ID + 1];
    const unsigned channel = second >> CHANNEL_SHIFT;
    EventText text;
    if ((first & GENERATOR_SOFTWARE_BIT) == 0) {
        text.append("IPMB slave address ");
        text.append_hex(first, HEX_BYTE);
        text.append("h, LUN ");
        text.append_decimal(second & LUN_MASK);
    } else {
        const unsigned id = first >> GENERATOR_ID_SHIFT;
        const char* kind = "reserved software ID";
        for (const SoftwareIdRange& range : SOFTWARE_IDS) {
            if (id >= range.first && id <= range.last) {
                kind = range.kind;
            }
        }
        text.append(kind);
        if (id >= FIRST_REMOTE_CONSOLE && id < TERMINAL_REMOTE_CONSOLE) {
            text.append(" ");
            text.append_decimal(id - FIRST_REMOTE_CONSOLE + 1);
        }
        text.append(" (software ID ");
        text.append_hex(id, HEX_BYTE);
        text.append("h)");
    }
    text.append(", channel ");
    text.append_decimal(channel);
    if (event.evm_revision == SEL_EVM_REVISION_IPMI_1_0) {
        text.append(" (IPMI 1.0 event message)");
    } else if (event.evm_revision != SEL_EVM_REVISION_IPMI_1_5) {
        text.append(" (event message revision ");
        text.append_hex(event.evm_revision, HEX_BYTE);
        text.append("h)");
    }
    set_text(event.generator, text);
}

void describe_sensor_type(SelEvent& event) {
    EventText text;
    if (const char* name = sensor_type_name(event.sensor_type_code)) {
        text.append(name);
    } else {
        text.append(event.sensor_type_code >= SENSOR_FIRST_OEM ? "OEM (" : "reserved (");
        text.append_hex(event.sensor_type_code, HEX_BYTE);
        text.append("h)");
    }
    set_text(event.sensor_type, text);
}

bool is_generic(unsigned type) {
    return type >= EVENT_TYPE_THRESHOLD && type <= EVENT_TYPE_LAST_GENERIC;
}

bool is_oem_type(unsigned type) {
    return type >= EVENT_TYPE_FIRST_OEM && type <= EVENT_TYPE_LAST_OEM;
}

// The text of `offset` in the table the event's type points to; nullptr where there is none.
const char* offset_text(const SelEvent& event, std::uint8_t offset) {
    if (is_generic(event.event_reading_type)) {
        return generic_offset_text(event.event_reading_type, offset);
    }
    if (event.event_reading_type == EVENT_TYPE_SENSOR_SPECIFIC) {
        return sensor_specific_offset_text(event.sensor_type_code, offset);
    }
    return nullptr;
}

void describe_event(SelEvent& event) {
    const unsigned type = event.event_reading_type;
    EventText text;
    if (const char* found = offset_text(event, event.event_offset)) {
        text.append(found);
    } else {
        if (type == EVENT_TYPE_UNSPECIFIED) {
            text.append("unspecified event/reading type, ");
        } else if (is_oem_type(type)) {
            text.append("OEM event/reading type ");
            text.append_hex(type, HEX_BYTE);
            text.append("h, ");
        } else if (type == EVENT_TYPE_SENSOR_SPECIFIC) {
            text.append(event.sensor_type_code >= SENSOR_FIRST_OEM ? "OEM sensor-specific "
                                                                   : "reserved sensor-specific ");
        } else if (is_generic(type)) {
            text.append("reserved ");
        } else {
            text.append("reserved event/reading type ");
            text.append_hex(type, HEX_BYTE);
            text.append("h, ");
        }
        text.append("offset ");
        text.append_hex(event.event_offset, HEX_NIBBLE);
        text.append("h");
    }
    set_text(event.event, text);
}

void separate(EventText& text) {
    if (text.length > 0) {
        text.append("; ");
    }
}

void append_state(EventText& text, const SelEvent& event, unsigned offset) {
    if (const char* found = offset_text(event, static_cast<std::uint8_t>(offset))) {
        text.append(found);
    } else {
        text.append("offset ");
        text.append_hex(offset, HEX_NIBBLE);
        text.append("h");
    }
}

// Event data 2 as previous state and severity.
void describe_previous_state(EventText& text, const SelEvent& event) {
    const unsigned data = event.event_data[1];
    const unsigned severity = data >> SEVERITY_SHIFT;
    const unsigned previous = data & OFFSET_MASK;
    if (previous != STATE_UNSPECIFIED) {
        separate(text);
        text.append("previous state: ");
        append_state(text, event, previous);
    }
    if (severity != STATE_UNSPECIFIED) {
        separate(text);
        text.append("severity: ");
        if (const char* found =
                generic_offset_text(EVENT_TYPE_SEVERITY, static_cast<std::uint8_t>(severity))) {
            text.append(found);
        } else {
            text.append("offset ");
            text.append_hex(severity, HEX_NIBBLE);
            text.append("h");
        }
    }
}

void describe_raw(EventText& text, const char* what, int byte, unsigned value) {
    separate(text);
    text.append(what);
    text.append(" ");
    text.append_hex(value, HEX_BYTE);
    text.append("h in event data ");
    text.append_decimal(static_cast<unsigned>(byte));
}

// A use of event data 2 or 3 that Table 29-6 reserves for this class of event.
void describe_reserved(EventText& text, int byte, unsigned value) {
    separate(text);
    text.append("event data ");
    text.append_decimal(static_cast<unsigned>(byte));
    text.append(" ");
    text.append_hex(value, HEX_BYTE);
    text.append("h (reserved use)");
}

void describe_detail(SelEvent& event) {
    const unsigned type = event.event_reading_type;
    const bool threshold = type == EVENT_TYPE_THRESHOLD;
    const bool discrete = (is_generic(type) && !threshold) || type == EVENT_TYPE_SENSOR_SPECIFIC;
    const bool oem = is_oem_type(type);
    if (!threshold && !discrete && !oem) {
        return;  // event data 1 has no defined layout for this type
    }
    const unsigned data_1 = event.event_data[0];
    const unsigned data_2 = event.event_data[1];
    const unsigned data_3 = event.event_data[2];
    const unsigned use_2 = data_1 >> DATA_2_SHIFT & DATA_USE_MASK;
    const unsigned use_3 = data_1 >> DATA_3_SHIFT & DATA_USE_MASK;
    EventText text;

    switch (use_2) {
        case DATA_READING_OR_STATE:
            if (threshold) {
                text.append("trigger reading ");
                text.append_hex(data_2, HEX_BYTE);
                text.append("h");
            } else {
                describe_previous_state(text, event);
            }
            break;
        case DATA_OEM:
            describe_raw(text, "OEM code", 2, data_2);
            break;
        case DATA_SENSOR_SPECIFIC:
            if (oem) {
                describe_reserved(text, 2, data_2);
                break;
            }
            if (type == EVENT_TYPE_SENSOR_SPECIFIC) {
                EventText part;
                if (describe_event_data_2(event.sensor_type_code, event.event_offset,
                                          event.event_data[1], part)) {
                    separate(text);
                    text.append(part.text);
                    break;
                }
            }
            describe_raw(text, "sensor-specific extension", 2, data_2);
            break;
        default:
            break;
    }

    switch (use_3) {
        case DATA_READING_OR_STATE:
            if (threshold) {
                separate(text);
                text.append("threshold ");
                text.append_hex(data_3, HEX_BYTE);
                text.append("h");
            } else {
                describe_reserved(text, 3, data_3);
            }
            break;
        case DATA_OEM:
            describe_raw(text, "OEM code", 3, data_3);
            break;
        case DATA_SENSOR_SPECIFIC:
            if (oem) {
                describe_reserved(text, 3, data_3);
                break;
            }
            if (type == EVENT_TYPE_SENSOR_SPECIFIC) {
                EventText part;
                if (describe_event_data_3(event.sensor_type_code, event.event_offset,
                                          event.event_data[1], event.event_data[2], part)) {
                    separate(text);
                    text.append(part.text);
                    break;
                }
            }
            describe_raw(text, "sensor-specific extension", 3, data_3);
            break;
        default:
            break;
    }

    if (text.length > 0) {
        event.has_detail = true;
        set_text(event.detail, text);
    }
}

void decode_time(SelEvent& event) {
    event.has_time = true;
    event.timestamp = little_endian(&event.raw[TIMESTAMP], 4);
    if (event.timestamp == SEL_TIME_UNSPECIFIED) {
        event.time_note = SelTimeNote::UNSPECIFIED;
    } else if (event.timestamp <= SEL_TIME_LAST_PRE_INIT) {
        event.time_note = SelTimeNote::PRE_INIT;
    } else {
        write_iso_time(event.timestamp, event.time);
    }
}

void decode_system_event(SelEvent& event) {
    event.is_system_event = true;
    event.generator_id = static_cast<std::uint16_t>(little_endian(&event.raw[GENERATOR_ID], 2));
    event.evm_revision = event.raw[EVM_REVISION];
    event.sensor_type_code = event.raw[SENSOR_TYPE];
    event.sensor_number = event.raw[SENSOR_NUMBER];
    event.deasserted = (event.raw[EVENT_DIR_TYPE] & DEASSERTION_BIT) != 0;
    event.event_reading_type = event.raw[EVENT_DIR_TYPE] & EVENT_TYPE_MASK;
    for (int i = 0; i < 3; ++i) {
        event.event_data[i] = event.raw[EVENT_DATA + i];
    }
    event.event_offset = event.event_data[0] & OFFSET_MASK;
    describe_generator(event);
    describe_sensor_type(event);
    describe_event(event);
    describe_detail(event);
}

}  // namespace

void decode_sel_record(const std::uint8_t (&record)[SEL_RECORD_SIZE], SelEvent& event) {
    event = SelEvent{};
    std::memcpy(event.raw, record, SEL_RECORD_SIZE);
    event.record_id = static_cast<std::uint16_t>(little_endian(&record[RECORD_ID], 2));
    event.record_type = record[RECORD_TYPE];
    const unsigned type = event.record_type;
    if (type == SEL_RECORD_SYSTEM_EVENT) {
        event.kind = SelRecordKind::SYSTEM_EVENT;
        decode_time(event);
        decode_system_event(event);
    } else if (type >= SEL_RECORD_FIRST_OEM_TIMESTAMPED &&
               type <= SEL_RECORD_LAST_OEM_TIMESTAMPED) {
        event.kind = SelRecordKind::OEM_TIMESTAMPED;
        decode_time(event);
        event.has_manufacturer = true;
        event.manufacturer_id = little_endian(&record[MANUFACTURER_ID], 3);
        event.oem_first = OEM_TIMESTAMPED_DATA;
        event.oem_length = SEL_RECORD_SIZE - OEM_TIMESTAMPED_DATA;
    } else if (type >= SEL_RECORD_FIRST_OEM_NON_TIMESTAMPED) {
        event.kind = SelRecordKind::OEM_NON_TIMESTAMPED;
        event.oem_first = OEM_NON_TIMESTAMPED_DATA;
        event.oem_length = SEL_RECORD_SIZE - OEM_NON_TIMESTAMPED_DATA;
    } else {
        event.kind = SelRecordKind::UNKNOWN;
    }
}

const char* sel_direction_text(const SelEvent& event) {
    return event.deasserted ? "Deasserted" : "Asserted";
}

const char* sel_kind_text(SelRecordKind kind) {
    switch (kind) {
        case SelRecordKind::SYSTEM_EVENT:
            return "system event";
        case SelRecordKind::OEM_TIMESTAMPED:
            return "OEM timestamped";
        case SelRecordKind::OEM_NON_TIMESTAMPED:
            return "OEM non-timestamped";
        case SelRecordKind::UNKNOWN:
            break;
    }
    return "unknown";
}

const char* sel_time_note_text(SelTimeNote note) {
    switch (note) {
        case SelTimeNote::PRE_INIT:
            return "pre-init";
        case SelTimeNote::UNSPECIFIED:
            return "unspecified";
        case SelTimeNote::NONE:
            break;
    }
    return nullptr;
}

void write_iso_time(std::uint32_t t, char (&text)[24]) {
    // Days since 1970-01-01 to a Gregorian date, in 400-year eras starting on 1 March.
    constexpr std::int64_t DAYS_1970_FROM_0000_03_01 = 719468;
    constexpr std::int64_t DAYS_PER_ERA = 146097;
    const std::int64_t days = t / SECONDS_PER_DAY + DAYS_1970_FROM_0000_03_01;
    const std::uint32_t second_of_day = t % SECONDS_PER_DAY;
    const std::int64_t era = days / DAYS_PER_ERA;
    const std::int64_t day_of_era = days - era * DAYS_PER_ERA;
    const std::int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::int64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t month_from_march = (5 * day_of_year + 2) / 153;
    const unsigned day = static_cast<unsigned>(day_of_year - (153 * month_from_march + 2) / 5 + 1);
    const unsigned month =
        static_cast<unsigned>(month_from_march < 10 ? month_from_march + 3 : month_from_march - 9);
    const unsigned year = static_cast<unsigned>(year_of_era + era * 400 + (month <= 2 ? 1 : 0));

    EventText out;
    const auto two = [&out](unsigned v) {
        out.append_decimal(v / 10);
        out.append_decimal(v % 10);
    };
    out.append_decimal(year);
    out.append("-");
    two(month);
    out.append("-");
    two(day);
    out.append("T");
    two(second_of_day / 3600);
    out.append(":");
    two(second_of_day / 60 % 60);
    out.append(":");
    two(second_of_day % 60);
    out.append("Z");
    set_text(text, out);
}

}  // namespace tovrin
