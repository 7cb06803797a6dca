#include "sdr/sdr_record.h"

#include <algorithm>

namespace tovrin {

namespace {

constexpr std::size_t RECORD_TYPE_POSITION = 3;
constexpr std::size_t RECORD_LENGTH_POSITION = 4;

// Positions shared by the three sensor records.
constexpr std::size_t OWNER_ID_POSITION = 5;
constexpr std::size_t OWNER_LUN_POSITION = 6;
constexpr std::size_t SENSOR_NUMBER_POSITION = 7;
constexpr std::size_t ENTITY_ID_POSITION = 8;
constexpr std::size_t ENTITY_INSTANCE_POSITION = 9;

// Full and Compact records.
constexpr std::size_t SENSOR_TYPE_POSITION = 12;
constexpr std::size_t EVENT_READING_TYPE_POSITION = 13;
constexpr std::size_t UNITS_1_POSITION = 20;
constexpr std::size_t UNITS_2_POSITION = 21;
constexpr std::size_t UNITS_3_POSITION = 22;

// Full records.
constexpr std::size_t LINEARIZATION_POSITION = 23;
constexpr std::size_t M_POSITION = 24;  // low 8 bits; bits 7-6 of the next byte are the top two
constexpr std::size_t B_POSITION = 26;  // likewise
constexpr std::size_t EXPONENTS_POSITION = 29;  // R (K2) in bits 7-4, B (K1) in bits 3-0
constexpr std::size_t FULL_ID_POSITION = 47;

// Compact records.
constexpr std::size_t COMPACT_SHARING_POSITION = 23;
constexpr std::size_t COMPACT_ID_POSITION = 31;

// Event-Only records.
constexpr std::size_t EVENT_ONLY_SENSOR_TYPE_POSITION = 10;
constexpr std::size_t EVENT_ONLY_EVENT_READING_TYPE_POSITION = 11;
constexpr std::size_t EVENT_ONLY_SHARING_POSITION = 12;
constexpr std::size_t EVENT_ONLY_ID_POSITION = 16;

// Management Controller Device Locator records.
constexpr std::size_t LOCATOR_SLAVE_ADDRESS_POSITION = 5;
constexpr std::size_t LOCATOR_CHANNEL_POSITION = 6;
constexpr std::size_t LOCATOR_ENTITY_ID_POSITION = 12;
constexpr std::size_t LOCATOR_ENTITY_INSTANCE_POSITION = 13;
constexpr std::size_t LOCATOR_ID_POSITION = 15;

constexpr std::uint8_t ID_LENGTH_MASK = 0x1F;
constexpr unsigned ID_TYPE_SHIFT = 6;
constexpr std::uint8_t ID_TYPE_BCD_PLUS = 1;
constexpr std::uint8_t ID_TYPE_PACKED_ASCII = 2;
constexpr std::uint8_t ID_TYPE_LATIN_1 = 3;
constexpr char PACKED_ASCII_FIRST = ' ';  // 6-bit value 0
constexpr unsigned PACKED_ASCII_BITS = 6;
constexpr unsigned PACKED_ASCII_MASK = 0x3F;
constexpr const char* BCD_PLUS = "0123456789 -.:,_";
constexpr unsigned ASCII_LIMIT = 0x80;
constexpr unsigned UTF8_TWO_BYTE_LEAD = 0xC0;
constexpr unsigned UTF8_CONTINUATION = 0x80;
constexpr unsigned UTF8_CONTINUATION_BITS = 6;
constexpr unsigned UTF8_CONTINUATION_MASK = 0x3F;

constexpr unsigned ANALOG_FORMAT_SHIFT = 6;
constexpr std::uint8_t LINEARIZATION_MASK = 0x7F;
constexpr unsigned TOP_TWO_SHIFT = 6;
constexpr int TEN_BIT_SIGN = 0x200;
constexpr int TEN_BIT_RANGE = 0x400;
constexpr int FOUR_BIT_SIGN = 0x8;
constexpr int FOUR_BIT_RANGE = 0x10;
constexpr std::uint8_t NIBBLE = 0x0F;
constexpr unsigned NIBBLE_BITS = 4;

constexpr std::uint8_t SHARE_COUNT_MASK = 0x0F;
constexpr std::uint8_t MODIFIER_TYPE_MASK = 0x30;
constexpr std::uint8_t MODIFIER_ALPHA = 0x10;
constexpr std::uint8_t INSTANCE_INCREMENTS = 0x80;
constexpr std::uint8_t MODIFIER_OFFSET_MASK = 0x7F;

std::int16_t ten_bit_signed(std::uint8_t low, std::uint8_t high_byte) {
    const int value = low | (high_byte >> TOP_TWO_SHIFT) << 8;
    return static_cast<std::int16_t>(value >= TEN_BIT_SIGN ? value - TEN_BIT_RANGE : value);
}

std::int8_t four_bit_signed(std::uint8_t nibble) {
    return static_cast<std::int8_t>(nibble >= FOUR_BIT_SIGN ? nibble - FOUR_BIT_RANGE : nibble);
}

void append_latin_1(std::string& out, std::uint8_t c) {
    if (c < ASCII_LIMIT) {
        out += static_cast<char>(c);
        return;
    }
    out += static_cast<char>(UTF8_TWO_BYTE_LEAD | c >> UTF8_CONTINUATION_BITS);
    out += static_cast<char>(UTF8_CONTINUATION | (c & UTF8_CONTINUATION_MASK));
}

// The common fields of the sensor records and the ID string at `id_position`.
bool read_sensor_fields(const std::uint8_t* bytes, std::size_t length, std::size_t id_position,
                        SdrRecord& record) {
    if (length <= id_position) {
        return false;
    }
    record.owner_id = bytes[OWNER_ID_POSITION];
    record.owner_lun = bytes[OWNER_LUN_POSITION];
    record.sensor_number = bytes[SENSOR_NUMBER_POSITION];
    record.entity_id = bytes[ENTITY_ID_POSITION];
    record.entity_instance = bytes[ENTITY_INSTANCE_POSITION];
    record.id_string =
        sdr_id_string(bytes[id_position], bytes + id_position + 1, length - id_position - 1);
    return true;
}

void read_units(const std::uint8_t* bytes, SdrRecord& record) {
    record.units.units_1 = bytes[UNITS_1_POSITION];
    record.units.base = bytes[UNITS_2_POSITION];
    record.units.modifier = bytes[UNITS_3_POSITION];
}

void read_sharing(const std::uint8_t* sharing, SdrRecord& record) {
    const std::uint8_t count = sharing[0] & SHARE_COUNT_MASK;
    record.share_count = count == 0 ? 1 : count;
    record.modifier_alpha = (sharing[0] & MODIFIER_TYPE_MASK) == MODIFIER_ALPHA;
    record.entity_instance_increments = (sharing[1] & INSTANCE_INCREMENTS) != 0;
    record.modifier_offset = sharing[1] & MODIFIER_OFFSET_MASK;
}

}  // namespace

std::string sdr_id_string(std::uint8_t type_length, const std::uint8_t* bytes,
                          std::size_t available) {
    const std::size_t length = std::min<std::size_t>(type_length & ID_LENGTH_MASK, available);
    std::string out;
    switch (type_length >> ID_TYPE_SHIFT) {
        case ID_TYPE_LATIN_1:
            for (std::size_t i = 0; i < length && bytes[i] != 0; ++i) {
                append_latin_1(out, bytes[i]);
            }
            break;
        case ID_TYPE_PACKED_ASCII: {
            // Four characters in every three bytes, the first in the low bits.
            unsigned bits = 0;
            unsigned held = 0;
            for (std::size_t i = 0; i < length; ++i) {
                bits |= static_cast<unsigned>(bytes[i]) << held;
                held += 8;
                while (held >= PACKED_ASCII_BITS) {
                    out += static_cast<char>(PACKED_ASCII_FIRST + (bits & PACKED_ASCII_MASK));
                    bits >>= PACKED_ASCII_BITS;
                    held -= PACKED_ASCII_BITS;
                }
            }
            break;
        }
        case ID_TYPE_BCD_PLUS:
            for (std::size_t i = 0; i < length; ++i) {
                out += BCD_PLUS[bytes[i] >> NIBBLE_BITS];
                out += BCD_PLUS[bytes[i] & NIBBLE];
            }
            break;
        default:
            break;
    }
    // The packed forms fill their last byte with spaces; a Latin-1 name's own spaces stay (a
    // shared record's "DIMM " takes its instance modifier after them).
    if ((type_length >> ID_TYPE_SHIFT) != ID_TYPE_LATIN_1) {
        while (!out.empty() && out.back() == ' ') {
            out.pop_back();
        }
    }
    return out;
}

bool parse_sdr_record(const std::uint8_t* bytes, std::size_t length, SdrRecord& record) {
    if (length < SDR_HEADER_SIZE ||
        length < SDR_HEADER_SIZE + static_cast<std::size_t>(bytes[RECORD_LENGTH_POSITION])) {
        return false;
    }
    length = SDR_HEADER_SIZE + bytes[RECORD_LENGTH_POSITION];
    record = SdrRecord{};
    record.record_id = static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
    record.type = bytes[RECORD_TYPE_POSITION];
    switch (record.type) {
        case SDR_FULL_SENSOR: {
            if (!read_sensor_fields(bytes, length, FULL_ID_POSITION, record)) {
                return false;
            }
            record.sensor_type = bytes[SENSOR_TYPE_POSITION];
            record.event_reading_type = bytes[EVENT_READING_TYPE_POSITION];
            read_units(bytes, record);
            SensorConversion& c = record.conversion;
            c.format = static_cast<AnalogFormat>(record.units.units_1 >> ANALOG_FORMAT_SHIFT);
            c.linearization = bytes[LINEARIZATION_POSITION] & LINEARIZATION_MASK;
            c.m = ten_bit_signed(bytes[M_POSITION], bytes[M_POSITION + 1]);
            c.b = ten_bit_signed(bytes[B_POSITION], bytes[B_POSITION + 1]);
            c.r_exponent = four_bit_signed(bytes[EXPONENTS_POSITION] >> NIBBLE_BITS);
            c.b_exponent = four_bit_signed(bytes[EXPONENTS_POSITION] & NIBBLE);
            record.has_conversion = c.format != AnalogFormat::NONE;
            return true;
        }
        case SDR_COMPACT_SENSOR:
            if (!read_sensor_fields(bytes, length, COMPACT_ID_POSITION, record)) {
                return false;
            }
            record.sensor_type = bytes[SENSOR_TYPE_POSITION];
            record.event_reading_type = bytes[EVENT_READING_TYPE_POSITION];
            read_units(bytes, record);
            read_sharing(bytes + COMPACT_SHARING_POSITION, record);
            return true;
        case SDR_EVENT_ONLY:
            if (!read_sensor_fields(bytes, length, EVENT_ONLY_ID_POSITION, record)) {
                return false;
            }
            record.sensor_type = bytes[EVENT_ONLY_SENSOR_TYPE_POSITION];
            record.event_reading_type = bytes[EVENT_ONLY_EVENT_READING_TYPE_POSITION];
            read_sharing(bytes + EVENT_ONLY_SHARING_POSITION, record);
            return true;
        case SDR_MC_DEVICE_LOCATOR:
            if (length <= LOCATOR_ID_POSITION) {
                return false;
            }
            record.owner_id = bytes[LOCATOR_SLAVE_ADDRESS_POSITION];
            record.owner_lun = bytes[LOCATOR_CHANNEL_POSITION] << NIBBLE_BITS;
            record.entity_id = bytes[LOCATOR_ENTITY_ID_POSITION];
            record.entity_instance = bytes[LOCATOR_ENTITY_INSTANCE_POSITION];
            record.id_string =
                sdr_id_string(bytes[LOCATOR_ID_POSITION], bytes + LOCATOR_ID_POSITION + 1,
                              length - LOCATOR_ID_POSITION - 1);
            return true;
        default:
            return false;
    }
}

}  // namespace tovrin
