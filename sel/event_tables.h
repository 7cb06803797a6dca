// The IPMI v2.0 event tables the decoder reads: sensor types with their sensor-specific offsets and
// event-data extensions (Table 42-3), the event/reading type ranges (Table 42-1), the threshold and
// generic discrete offsets (Table 42-2). Every code is named here once; the texts are the tables'.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tovrin {

// Table 42-1, event/reading type code ranges.
enum EventReadingType : std::uint8_t {
    EVENT_TYPE_UNSPECIFIED = 0x00,
    EVENT_TYPE_THRESHOLD = 0x01,
    EVENT_TYPE_DMI_USAGE = 0x02,
    EVENT_TYPE_DIGITAL_STATE = 0x03,
    EVENT_TYPE_PREDICTIVE_FAILURE = 0x04,
    EVENT_TYPE_LIMIT = 0x05,
    EVENT_TYPE_PERFORMANCE = 0x06,
    EVENT_TYPE_SEVERITY = 0x07,
    EVENT_TYPE_PRESENCE = 0x08,
    EVENT_TYPE_ENABLED = 0x09,
    EVENT_TYPE_AVAILABILITY = 0x0A,
    EVENT_TYPE_REDUNDANCY = 0x0B,
    EVENT_TYPE_ACPI_POWER = 0x0C,
    EVENT_TYPE_LAST_GENERIC = EVENT_TYPE_ACPI_POWER,
    EVENT_TYPE_SENSOR_SPECIFIC = 0x6F,
    EVENT_TYPE_FIRST_OEM = 0x70,
    EVENT_TYPE_LAST_OEM = 0x7F,
};

// Table 42-3, sensor type codes.
enum SensorTypeCode : std::uint8_t {
    SENSOR_RESERVED = 0x00,
    SENSOR_TEMPERATURE = 0x01,
    SENSOR_VOLTAGE = 0x02,
    SENSOR_CURRENT = 0x03,
    SENSOR_FAN = 0x04,
    SENSOR_PHYSICAL_SECURITY = 0x05,
    SENSOR_PLATFORM_SECURITY = 0x06,
    SENSOR_PROCESSOR = 0x07,
    SENSOR_POWER_SUPPLY = 0x08,
    SENSOR_POWER_UNIT = 0x09,
    SENSOR_COOLING_DEVICE = 0x0A,
    SENSOR_OTHER_UNITS = 0x0B,
    SENSOR_MEMORY = 0x0C,
    SENSOR_DRIVE_SLOT = 0x0D,
    SENSOR_POST_MEMORY_RESIZE = 0x0E,
    SENSOR_SYSTEM_FIRMWARE_PROGRESS = 0x0F,
    SENSOR_EVENT_LOGGING_DISABLED = 0x10,
    SENSOR_WATCHDOG_1 = 0x11,
    SENSOR_SYSTEM_EVENT = 0x12,
    SENSOR_CRITICAL_INTERRUPT = 0x13,
    SENSOR_BUTTON_SWITCH = 0x14,
    SENSOR_MODULE_BOARD = 0x15,
    SENSOR_MICROCONTROLLER = 0x16,
    SENSOR_ADD_IN_CARD = 0x17,
    SENSOR_CHASSIS = 0x18,
    SENSOR_CHIP_SET = 0x19,
    SENSOR_OTHER_FRU = 0x1A,
    SENSOR_CABLE_INTERCONNECT = 0x1B,
    SENSOR_TERMINATOR = 0x1C,
    SENSOR_SYSTEM_BOOT = 0x1D,
    SENSOR_BOOT_ERROR = 0x1E,
    SENSOR_OS_BOOT = 0x1F,
    SENSOR_OS_STOP = 0x20,
    SENSOR_SLOT_CONNECTOR = 0x21,
    SENSOR_ACPI_POWER_STATE = 0x22,
    SENSOR_WATCHDOG_2 = 0x23,
    SENSOR_PLATFORM_ALERT = 0x24,
    SENSOR_ENTITY_PRESENCE = 0x25,
    SENSOR_MONITOR_ASIC = 0x26,
    SENSOR_LAN = 0x27,
    SENSOR_MANAGEMENT_HEALTH = 0x28,
    SENSOR_BATTERY = 0x29,
    SENSOR_SESSION_AUDIT = 0x2A,
    SENSOR_VERSION_CHANGE = 0x2B,
    SENSOR_FRU_STATE = 0x2C,
    SENSOR_LAST_STANDARD = SENSOR_FRU_STATE,
    SENSOR_FIRST_OEM = 0xC0,
};

// A fixed-capacity text that appends never overrun; what does not fit is dropped.
struct EventText {
    static constexpr std::size_t CAPACITY = 192;
    char text[CAPACITY] = {};
    std::size_t length = 0;

    void append(const char* s);
    void append_hex(unsigned value, int digits);  // upper case, no suffix
    void append_decimal(unsigned value);
    void clear() {
        length = 0;
        text[0] = '\0';
    }
};

// An event offset is four bits (event data 1, bits 3-0).
constexpr std::size_t EVENT_OFFSETS = 16;

// The sensor type's name; nullptr for a code the table reserves (00h, 2Dh-BFh) and for the OEM
// range C0h-FFh.
const char* sensor_type_name(std::uint8_t sensor_type);

// The text of a sensor-specific offset (event/reading type 6Fh); nullptr where the table has none.
const char* sensor_specific_offset_text(std::uint8_t sensor_type, std::uint8_t offset);

// The text of a threshold offset (type 01h) or a generic discrete offset (types 02h-0Ch); nullptr
// where the table has none.
const char* generic_offset_text(std::uint8_t event_reading_type, std::uint8_t offset);

// Appends to `out` what a sensor-specific extension code in event data 2 or 3 says for this
// sensor type and offset, as Table 42-3 defines it; false, with nothing appended, where the table
// defines no extension for that byte.
bool describe_event_data_2(std::uint8_t sensor_type, std::uint8_t offset, std::uint8_t data_2,
                           EventText& out);
// Event data 3's text may depend on event data 2 (a FRU failure's logical bit).
bool describe_event_data_3(std::uint8_t sensor_type, std::uint8_t offset, std::uint8_t data_2,
                           std::uint8_t data_3, EventText& out);

}  // namespace tovrin
