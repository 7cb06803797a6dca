#include "cli/event_output.h"

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "sdr/sdr_conversion.h"
#include "sel/file_sync.h"

namespace tovrin {

namespace {

enum Field : std::size_t {
    FIELD_RECORD_ID,
    FIELD_RECORD_TYPE,
    FIELD_KIND,
    FIELD_TIME,
    FIELD_TIME_NOTE,
    FIELD_TIMESTAMP,
    FIELD_GENERATOR,
    FIELD_GENERATOR_ID,
    FIELD_SENSOR_TYPE,
    FIELD_SENSOR_TYPE_CODE,
    FIELD_SENSOR_NUMBER,
    FIELD_EVENT_READING_TYPE,
    FIELD_DIRECTION,
    FIELD_EVENT,
    FIELD_EVENT_DATA,
    FIELD_DETAIL,
    FIELD_MANUFACTURER_ID,
    FIELD_OEM_DATA,
    FIELD_RAW,
    FIELD_SENSOR_NAME,
    FIELD_ENTITY,
    FIELD_UNIT,
    FIELD_READING,
    FIELD_THRESHOLD,
    FIELD_GENERATOR_NAME,
    FIELD_COUNT,
};

// A field's value: null, a number, a text or a reading (printed with its places).
struct Value {
    std::optional<std::uint32_t> number;
    std::optional<std::string> text;
    std::optional<double> reading;
    int decimals = 0;
};

Value number(std::uint32_t n) {
    return Value{n, std::nullopt, std::nullopt};
}

Value text(std::string t) {
    return Value{std::nullopt, std::move(t), std::nullopt};
}

Value reading(double value, int decimals) {
    return Value{std::nullopt, std::nullopt, value, decimals};
}

constexpr const char* HEX_DIGITS = "0123456789ABCDEF";
constexpr unsigned NIBBLE_BITS = 4;
constexpr unsigned NIBBLE = 0x0F;

// Upper-case hex of `count` bytes, two digits each, `separator` between them.
std::string hex_bytes(const std::uint8_t* bytes, std::size_t count, const char* separator = "") {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            out += separator;
        }
        out += HEX_DIGITS[bytes[i] >> NIBBLE_BITS];
        out += HEX_DIGITS[bytes[i] & NIBBLE];
    }
    return out;
}

std::string hex_number(std::uint32_t value, int digits) {
    std::string out(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = HEX_DIGITS[value & NIBBLE];
        value >>= NIBBLE_BITS;
    }
    return out;
}

constexpr int HEX_BYTE_DIGITS = 2;
constexpr int MANUFACTURER_DIGITS = 6;

// Every field of the event, null where the record has no such thing.
std::array<Value, FIELD_COUNT> fields_of(const SelEvent& event, const EventSensor* sensor) {
    std::array<Value, FIELD_COUNT> v{};
    v[FIELD_RECORD_ID] = number(event.record_id);
    v[FIELD_RECORD_TYPE] = number(event.record_type);
    v[FIELD_KIND] = text(sel_kind_text(event.kind));
    if (event.has_time) {
        v[FIELD_TIMESTAMP] = number(event.timestamp);
        if (const char* note = sel_time_note_text(event.time_note)) {
            v[FIELD_TIME_NOTE] = text(note);
        } else {
            v[FIELD_TIME] = text(event.time);
        }
    }
    if (event.is_system_event) {
        v[FIELD_GENERATOR] = text(event.generator);
        v[FIELD_GENERATOR_ID] = number(event.generator_id);
        v[FIELD_SENSOR_TYPE] = text(event.sensor_type);
        v[FIELD_SENSOR_TYPE_CODE] = number(event.sensor_type_code);
        v[FIELD_SENSOR_NUMBER] = number(event.sensor_number);
        v[FIELD_EVENT_READING_TYPE] = number(event.event_reading_type);
        v[FIELD_DIRECTION] = text(sel_direction_text(event));
        v[FIELD_EVENT] = text(event.event);
        v[FIELD_EVENT_DATA] = text(hex_bytes(event.event_data, sizeof event.event_data));
        if (event.has_detail) {
            v[FIELD_DETAIL] = text(event.detail);
        }
    }
    if (event.has_manufacturer) {
        v[FIELD_MANUFACTURER_ID] = number(event.manufacturer_id);
    }
    if (event.oem_length > 0) {
        v[FIELD_OEM_DATA] = text(hex_bytes(&event.raw[event.oem_first], event.oem_length));
    }
    v[FIELD_RAW] = text(hex_bytes(event.raw, SEL_RECORD_SIZE));
    if (sensor != nullptr && !sensor->generator_name.empty()) {
        v[FIELD_GENERATOR_NAME] = text(sensor->generator_name);
    }
    if (sensor != nullptr && sensor->known) {
        v[FIELD_SENSOR_NAME] = text(sensor->name);
        v[FIELD_ENTITY] = text(sensor->entity);
        if (!sensor->unit.empty()) {
            v[FIELD_UNIT] = text(sensor->unit);
        }
        if (sensor->reading) {
            v[FIELD_READING] = reading(*sensor->reading, sensor->decimals);
        }
        if (sensor->threshold) {
            v[FIELD_THRESHOLD] = reading(*sensor->threshold, sensor->decimals);
        }
    }
    return v;
}

// RFC 4180: a field holding a comma, a double quote or a line break is quoted, its quotes doubled.
std::string csv_field(const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        return field;
    }
    std::string out = "\"";
    for (const char c : field) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    out += '"';
    return out;
}

// The table's columns: ID, time, sensor, direction, then the event with its detail, which alone
// may run long.
constexpr std::size_t ID_WIDTH = 5;     // record IDs up to 65535
constexpr std::size_t TIME_WIDTH = 20;  // "2009-06-19T06:11:41Z"
// "Platform Security Violation Attempt #255", the longest sensor type name and number.
constexpr std::size_t SENSOR_WIDTH = 40;
constexpr std::size_t DIRECTION_WIDTH = 10;  // "Deasserted"
constexpr const char* COLUMN_GAP = "  ";

void pad_right(std::string& out, std::string_view text, std::size_t width) {
    out += text;
    if (text.size() < width) {
        out.append(width - text.size(), ' ');
    }
    out += COLUMN_GAP;
}

void pad_left(std::string& out, std::string_view text, std::size_t width) {
    if (text.size() < width) {
        out.append(width - text.size(), ' ');
    }
    out += text;
    out += COLUMN_GAP;
}

std::string table_time(const SelEvent& event) {
    if (!event.has_time) {
        return "-";
    }
    switch (event.time_note) {
        case SelTimeNote::PRE_INIT:
            return "pre-init +" + std::to_string(event.timestamp) + " s";
        case SelTimeNote::UNSPECIFIED:
            return "unspecified";
        case SelTimeNote::NONE:
            break;
    }
    return event.time;
}

// "trigger reading 90 degrees C; threshold 85 degrees C"
std::string readings_text(const EventSensor& sensor) {
    const std::string unit = sensor.unit.empty() ? "" : " " + sensor.unit;
    std::string out;
    if (sensor.reading) {
        out = "trigger reading " + reading_text(*sensor.reading, sensor.decimals) + unit;
    }
    if (sensor.threshold) {
        out += out.empty() ? "" : "; ";
        out += "threshold " + reading_text(*sensor.threshold, sensor.decimals) + unit;
    }
    return out;
}

}  // namespace

const char* const EVENT_FIELDS[] = {
    "record_id",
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
    "generator_name",
};
const std::size_t EVENT_FIELD_COUNT = sizeof EVENT_FIELDS / sizeof EVENT_FIELDS[0];
static_assert(sizeof EVENT_FIELDS / sizeof EVENT_FIELDS[0] == FIELD_COUNT);

std::string event_json(const SelEvent& event, const EventSensor* sensor) {
    const auto values = fields_of(event, sensor);
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (std::size_t i = 0; i < FIELD_COUNT; ++i) {
        const Value& value = values[i];
        if (value.number) {
            object[EVENT_FIELDS[i]] = *value.number;
        } else if (value.text) {
            object[EVENT_FIELDS[i]] = *value.text;
        } else if (value.reading) {
            // The number as printed, so that JSON says 90.5 and not 90.50000000000001.
            object[EVENT_FIELDS[i]] = std::stod(reading_text(*value.reading, value.decimals));
        } else {
            object[EVENT_FIELDS[i]] = nullptr;
        }
    }
    return object.dump();
}

std::string event_csv(const SelEvent& event, const EventSensor* sensor) {
    const auto values = fields_of(event, sensor);
    std::string out;
    for (std::size_t i = 0; i < FIELD_COUNT; ++i) {
        if (i > 0) {
            out += ',';
        }
        if (values[i].number) {
            out += std::to_string(*values[i].number);
        } else if (values[i].text) {
            out += csv_field(*values[i].text);
        } else if (values[i].reading) {
            out += reading_text(*values[i].reading, values[i].decimals);
        }
    }
    return out;
}

std::string event_table_header() {
    std::string out;
    pad_left(out, "ID", ID_WIDTH);
    pad_right(out, "Time", TIME_WIDTH);
    pad_right(out, "Sensor", SENSOR_WIDTH);
    pad_right(out, "Direction", DIRECTION_WIDTH);
    out += "Event";
    return out;
}

std::string event_table_row(const SelEvent& event, const EventSensor* sensor) {
    std::string out;
    pad_left(out, std::to_string(event.record_id), ID_WIDTH);
    pad_right(out, table_time(event), TIME_WIDTH);
    const std::string type = "type " + hex_number(event.record_type, HEX_BYTE_DIGITS) + "h";
    switch (event.kind) {
        case SelRecordKind::SYSTEM_EVENT:
            pad_right(out,
                      sensor != nullptr && sensor->known ? sensor->name
                                                         : std::string(event.sensor_type) + " #" +
                                                               std::to_string(event.sensor_number),
                      SENSOR_WIDTH);
            pad_right(out, sel_direction_text(event), DIRECTION_WIDTH);
            out += event.event;
            if (sensor != nullptr && (sensor->reading || sensor->threshold)) {
                out += " (" + readings_text(*sensor) + ")";
            } else if (event.has_detail) {
                out += " (";
                out += event.detail;
                out += ")";
            }
            break;
        case SelRecordKind::OEM_TIMESTAMPED:
        case SelRecordKind::OEM_NON_TIMESTAMPED:
            pad_right(out, "OEM record " + type, SENSOR_WIDTH);
            pad_right(out, "-", DIRECTION_WIDTH);
            if (event.has_manufacturer) {
                out += "manufacturer " + std::to_string(event.manufacturer_id) + " (" +
                       hex_number(event.manufacturer_id, MANUFACTURER_DIGITS) + "h), ";
            }
            out += "OEM data " + hex_bytes(&event.raw[event.oem_first], event.oem_length, " ");
            break;
        case SelRecordKind::UNKNOWN:
            pad_right(out, "unknown record " + type, SENSOR_WIDTH);
            pad_right(out, "-", DIRECTION_WIDTH);
            out += "bytes " + hex_bytes(event.raw, SEL_RECORD_SIZE, " ");
            break;
    }
    // A row never ends in spaces.
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out;
}

bool EventWriter::put(const std::string& line) {
    if (failed_) {
        return false;
    }
    const char* end = format_ == EventFormat::CSV ? "\r\n" : "\n";
    if (std::fputs(line.c_str(), stream_) == EOF || std::fputs(end, stream_) == EOF ||
        (flush_each_line_ && std::fflush(stream_) != 0)) {
        failed_ = true;
    }
    return !failed_;
}

bool EventWriter::header() {
    if (header_written_ || format_ == EventFormat::JSON) {
        return !failed_;
    }
    header_written_ = true;
    if (format_ == EventFormat::TABLE) {
        return put(event_table_header());
    }
    std::string names;
    for (std::size_t i = 0; i < FIELD_COUNT; ++i) {
        names += i > 0 ? "," : "";
        names += EVENT_FIELDS[i];
    }
    return put(names);
}

bool EventWriter::keep() {
    return !failed_ && sync_to_disk(stream_);
}

bool EventWriter::finish() {
    if (header() && std::fflush(stream_) != 0) {
        failed_ = true;
    }
    return !failed_;
}

bool EventWriter::write(const SelEvent& event, const EventSensor* sensor) {
    if (!header()) {
        return false;
    }
    switch (format_) {
        case EventFormat::TABLE:
            return put(event_table_row(event, sensor));
        case EventFormat::JSON:
            return put(event_json(event, sensor));
        case EventFormat::CSV:
            return put(event_csv(event, sensor));
    }
    return false;
}

}  // namespace tovrin
