// The event decoder against IPMI v2.0's own tables. Every expected text below is
// typed from the table named beside it (Table 42-1 event/reading type code ranges, Table 42-2
// generic event/reading type codes, Table 42-3 sensor type codes, Table 29-6 event request
// message event data field contents, Table 5-4 system software IDs, section 32 SEL record formats,
// section 37.1 SEL time stamps), not from the decoder's own tables.
#include "sel/sel_event.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tovrin {
namespace {

using Record = std::uint8_t[SEL_RECORD_SIZE];

struct SystemEvent {
    std::uint8_t sensor_type = 0x01;
    std::uint8_t sensor_number = 0x30;
    std::uint8_t dir_type = 0x6F;  // bit 7 deassertion, bits 6-0 event/reading type
    std::uint8_t data_1 = 0x00;
    std::uint8_t data_2 = 0xFF;
    std::uint8_t data_3 = 0xFF;
    std::uint32_t timestamp = 0x4A3B2C1D;  // 2009-06-19T06:11:41Z
    std::uint8_t generator[2] = {0x20, 0x00};
    std::uint8_t revision = 0x04;
};

SelEvent decode(const SystemEvent& e) {
    const Record record = {0x34,
                           0x12,
                           0x02,
                           static_cast<std::uint8_t>(e.timestamp),
                           static_cast<std::uint8_t>(e.timestamp >> 8),
                           static_cast<std::uint8_t>(e.timestamp >> 16),
                           static_cast<std::uint8_t>(e.timestamp >> 24),
                           e.generator[0],
                           e.generator[1],
                           e.revision,
                           e.sensor_type,
                           e.sensor_number,
                           e.dir_type,
                           e.data_1,
                           e.data_2,
                           e.data_3};
    SelEvent event;
    decode_sel_record(record, event);
    return event;
}

SelEvent decode_bytes(const std::vector<std::uint8_t>& bytes) {
    Record record = {};
    for (std::size_t i = 0; i < SEL_RECORD_SIZE; ++i) {
        record[i] = bytes[i];
    }
    SelEvent event;
    decode_sel_record(record, event);
    return event;
}

// Table 42-3: every sensor type and its name.
TEST(SelEvent, EverySensorTypeOfTable42_3) {
    const std::vector<std::pair<std::uint8_t, const char*>> names = {
        {0x01, "Temperature"},
        {0x02, "Voltage"},
        {0x03, "Current"},
        {0x04, "Fan"},
        {0x05, "Physical Security"},
        {0x06, "Platform Security Violation Attempt"},
        {0x07, "Processor"},
        {0x08, "Power Supply"},
        {0x09, "Power Unit"},
        {0x0A, "Cooling Device"},
        {0x0B, "Other Units-based Sensor"},
        {0x0C, "Memory"},
        {0x0D, "Drive Slot (Bay)"},
        {0x0E, "POST Memory Resize"},
        {0x0F, "System Firmware Progress"},
        {0x10, "Event Logging Disabled"},
        {0x11, "Watchdog 1"},
        {0x12, "System Event"},
        {0x13, "Critical Interrupt"},
        {0x14, "Button / Switch"},
        {0x15, "Module / Board"},
        {0x16, "Microcontroller / Coprocessor"},
        {0x17, "Add-in Card"},
        {0x18, "Chassis"},
        {0x19, "Chip Set"},
        {0x1A, "Other FRU"},
        {0x1B, "Cable / Interconnect"},
        {0x1C, "Terminator"},
        {0x1D, "System Boot / Restart Initiated"},
        {0x1E, "Boot Error"},
        {0x1F, "Base OS Boot / Installation Status"},
        {0x20, "OS Stop / Shutdown"},
        {0x21, "Slot / Connector"},
        {0x22, "System ACPI Power State"},
        {0x23, "Watchdog 2"},
        {0x24, "Platform Alert"},
        {0x25, "Entity Presence"},
        {0x26, "Monitor ASIC / IC"},
        {0x27, "LAN"},
        {0x28, "Management Subsystem Health"},
        {0x29, "Battery"},
        {0x2A, "Session Audit"},
        {0x2B, "Version Change"},
        {0x2C, "FRU State"},
    };
    ASSERT_EQ(names.size(), 0x2Cu);
    for (const auto& [code, name] : names) {
        const SelEvent event = decode({.sensor_type = code});
        EXPECT_STREQ(event.sensor_type, name) << std::hex << int{code};
        EXPECT_EQ(event.sensor_type_code, code);
    }
}

// Table 42-3: 00h reserved, 2Dh-BFh not listed, C0h-FFh OEM reserved.
TEST(SelEvent, ReservedAndOemSensorTypes) {
    EXPECT_STREQ(decode({.sensor_type = 0x00}).sensor_type, "reserved (00h)");
    EXPECT_STREQ(decode({.sensor_type = 0x2D}).sensor_type, "reserved (2Dh)");
    EXPECT_STREQ(decode({.sensor_type = 0xBF}).sensor_type, "reserved (BFh)");
    EXPECT_STREQ(decode({.sensor_type = 0xC0}).sensor_type, "OEM (C0h)");
    EXPECT_STREQ(decode({.sensor_type = 0xFF}).sensor_type, "OEM (FFh)");
    // A sensor-specific offset of an OEM sensor type is the OEM's.
    EXPECT_STREQ(decode({.sensor_type = 0xC5, .data_1 = 0x03}).event,
                 "OEM sensor-specific offset 3h");
}

struct SensorOffsets {
    std::uint8_t sensor_type;
    std::vector<const char*> offsets;  // from 00h; nullptr: reserved
};

// Table 42-3: every sensor-specific offset (event/reading type 6Fh).
const std::vector<SensorOffsets> SENSOR_SPECIFIC_OFFSETS = {
    {0x05,
     {"General Chassis Intrusion", "Drive Bay intrusion", "I/O Card area intrusion",
      "Processor area intrusion", "LAN Leash Lost (system is unplugged from LAN)",
      "Unauthorized dock", "FAN area intrusion"}},
    {0x06,
     {"Secure Mode (Front Panel Lockout) Violation attempt",
      "Pre-boot Password Violation - user password",
      "Pre-boot Password Violation attempt - setup password",
      "Pre-boot Password Violation - network boot password", "Other pre-boot Password Violation",
      "Out-of-band Access Password Violation"}},
    {0x07,
     {"IERR", "Thermal Trip", "FRB1/BIST failure", "FRB2/Hang in POST failure",
      "FRB3/Processor Startup/Initialization failure", "Configuration Error",
      "SM BIOS 'Uncorrectable CPU-complex Error'", "Processor Presence detected",
      "Processor disabled", "Terminator Presence Detected", "Processor Automatically Throttled",
      "Machine Check Exception (Uncorrectable)", "Correctable Machine Check Error"}},
    {0x08,
     {"Presence detected", "Power Supply Failure detected", "Predictive Failure",
      "Power Supply input lost (AC/DC)", "Power Supply input lost or out-of-range",
      "Power Supply input out-of-range, but present", "Configuration error",
      "Power Supply Inactive (in standby state)"}},
    {0x09,
     {"Power Off / Power Down", "Power Cycle", "240VA Power Down", "Interlock Power Down",
      "AC lost / Power input lost", "Soft Power Control Failure", "Power Unit Failure detected",
      "Predictive Failure"}},
    {0x0C,
     {"Correctable ECC / other correctable memory error",
      "Uncorrectable ECC / other uncorrectable memory error", "Parity",
      "Memory Scrub Failed (stuck bit)", "Memory Device Disabled",
      "Correctable ECC / other correctable memory error logging limit reached", "Presence detected",
      "Configuration error", "Spare", "Memory Automatically Throttled",
      "Critical Overtemperature"}},
    {0x0D,
     {"Drive Presence", "Drive Fault", "Predictive Failure", "Hot Spare",
      "Consistency Check / Parity Check in progress", "In Critical Array", "In Failed Array",
      "Rebuild/Remap in progress", "Rebuild/Remap Aborted (was not completed normally)"}},
    {0x0F,
     {"System Firmware Error (POST Error)", "System Firmware Hang", "System Firmware Progress"}},
    {0x10,
     {"Correctable Memory Error Logging Disabled", "Event 'Type' Logging Disabled",
      "Log Area Reset/Cleared", "All Event Logging Disabled", "SEL Full", "SEL Almost Full",
      "Correctable Machine Check Error Logging Disabled"}},
    {0x11,
     {"BIOS Watchdog Reset", "OS Watchdog Reset", "OS Watchdog Shut Down", "OS Watchdog Power Down",
      "OS Watchdog Power Cycle", "OS Watchdog NMI / Diagnostic Interrupt",
      "OS Watchdog Expired, status only", "OS Watchdog pre-timeout Interrupt, non-NMI"}},
    {0x12,
     {"System Reconfigured", "OEM System Boot Event", "Undetermined system hardware failure",
      "Entry added to Auxiliary Log", "PEF Action", "Timestamp Clock Synch"}},
    {0x13,
     {"Front Panel NMI / Diagnostic Interrupt", "Bus Timeout", "I/O channel check NMI",
      "Software NMI", "PCI PERR", "PCI SERR", "EISA Fail Safe Timeout", "Bus Correctable Error",
      "Bus Uncorrectable Error", "Fatal NMI (port 61h, bit 7)", "Bus Fatal Error",
      "Bus Degraded (bus operating in a degraded performance state)"}},
    {0x14,
     {"Power Button pressed", "Sleep Button pressed", "Reset Button pressed", "FRU latch open",
      "FRU service request button"}},
    {0x19, {"Soft Power Control Failure", "Thermal Trip"}},
    {0x1B,
     {"Cable/Interconnect is connected",
      "Configuration Error - Incorrect cable connected / Incorrect interconnection"}},
    {0x1D,
     {"Initiated by power up", "Initiated by hard reset", "Initiated by warm reset",
      "User requested PXE boot", "Automatic boot to diagnostic",
      "OS / run-time software initiated hard reset", "OS / run-time software initiated warm reset",
      "System Restart"}},
    {0x1E,
     {"No bootable media", "Non-bootable diskette left in drive", "PXE Server not found",
      "Invalid boot sector", "Timeout waiting for user selection of boot source"}},
    {0x1F,
     {"A: boot completed", "C: boot completed", "PXE boot completed", "Diagnostic boot completed",
      "CD-ROM boot completed", "ROM boot completed", "boot completed - boot device not specified",
      "Base OS/Hypervisor Installation started", "Base OS/Hypervisor Installation completed",
      "Base OS/Hypervisor Installation aborted", "Base OS/Hypervisor Installation failed"}},
    {0x20,
     {"Critical stop during OS load / initialization", "Run-time Critical Stop", "OS Graceful Stop",
      "OS Graceful Shutdown", "Soft Shutdown initiated by PEF", "Agent Not Responding"}},
    {0x21,
     {"Fault Status asserted", "Identify Status asserted",
      "Slot / Connector Device installed/attached",
      "Slot / Connector Ready for Device Installation", "Slot/Connector Ready for Device Removal",
      "Slot Power is Off", "Slot / Connector Device Removal Request", "Interlock asserted",
      "Slot is Disabled", "Slot holds spare device"}},
    {0x22,
     {"S0 / G0 \"working\"", "S1 \"sleeping with system h/w & processor context maintained\"",
      "S2 \"sleeping, processor context lost\"",
      "S3 \"sleeping, processor & h/w context lost, memory retained.\"",
      "S4 \"non-volatile sleep / suspend-to disk\"", "S5 / G2 \"soft-off\"",
      "S4 / S5 soft-off, particular S4 / S5 state cannot be determined", "G3 / Mechanical Off",
      "Sleeping in an S1, S2, or S3 states", "G1 sleeping (S1-S4 state cannot be determined)",
      "S5 entered by override", "Legacy ON state", "Legacy OFF state", nullptr, "Unknown"}},
    {0x23,
     {"Timer expired, status only (no action, no interrupt)", "Hard Reset", "Power Down",
      "Power Cycle", nullptr, nullptr, nullptr, nullptr, "Timer interrupt"}},
    {0x24,
     {"platform generated page", "platform generated LAN alert",
      "Platform Event Trap generated, formatted per IPMI PET specification",
      "platform generated SNMP trap, OEM format"}},
    {0x25, {"Entity Present", "Entity Absent", "Entity Disabled"}},
    {0x27, {"LAN Heartbeat Lost", "LAN Heartbeat"}},
    {0x28,
     {"sensor access degraded or unavailable", "controller access degraded or unavailable",
      "management controller off-line", "management controller unavailable", "Sensor failure",
      "FRU failure"}},
    {0x29, {"battery low (predictive failure)", "battery failed", "battery presence detected"}},
    {0x2A,
     {"Session Activated", "Session Deactivated", "Invalid Username or Password",
      "Invalid password disable"}},
    {0x2B,
     {"Hardware change detected with associated Entity",
      "Firmware or software change detected with associated Entity",
      "Hardware incompatibility detected with associated Entity",
      "Firmware or software incompatibility detected with associated Entity",
      "Entity is of an invalid or unsupported hardware version",
      "Entity contains an invalid or unsupported firmware or software version",
      "Hardware Change detected with associated Entity was successful",
      "Software or F/W Change detected with associated Entity was successful"}},
    {0x2C,
     {"FRU Not Installed", "FRU Inactive", "FRU Activation Requested", "FRU Activation In Progress",
      "FRU Active", "FRU Deactivation Requested", "FRU Deactivation In Progress",
      "FRU Communication Lost"}},
};

TEST(SelEvent, EverySensorSpecificOffsetOfTable42_3) {
    std::size_t listed = 0;
    for (const SensorOffsets& type : SENSOR_SPECIFIC_OFFSETS) {
        for (std::uint8_t offset = 0; offset < 16; ++offset) {
            SCOPED_TRACE(testing::Message() << std::hex << "sensor type " << int{type.sensor_type}
                                            << " offset " << int{offset});
            const SelEvent event = decode({.sensor_type = type.sensor_type, .data_1 = offset});
            EXPECT_EQ(event.event_reading_type, 0x6F);
            EXPECT_EQ(event.event_offset, offset);
            const char* expected = offset < type.offsets.size() ? type.offsets[offset] : nullptr;
            if (expected != nullptr) {
                EXPECT_STREQ(event.event, expected);
                ++listed;
            } else {
                char reserved[40];
                std::snprintf(reserved, sizeof reserved, "reserved sensor-specific offset %Xh",
                              offset);
                EXPECT_STREQ(event.event, reserved);
            }
        }
    }
    EXPECT_EQ(listed, 204u);
}

// Table 42-3: the types whose readings are thresholds or generic states list no sensor-specific
// offset.
TEST(SelEvent, TypesWithoutSensorSpecificOffsets) {
    for (const std::uint8_t type :
         {0x01, 0x02, 0x03, 0x04, 0x0A, 0x0B, 0x0E, 0x15, 0x16, 0x17, 0x18, 0x1A, 0x1C, 0x26}) {
        EXPECT_STREQ(decode({.sensor_type = type, .data_1 = 0x00}).event,
                     "reserved sensor-specific offset 0h")
            << std::hex << int{type};
    }
}

// Table 42-2: the threshold offsets (event/reading type 01h).
TEST(SelEvent, EveryThresholdOffsetOfTable42_2) {
    const char* const expected[] = {
        "Lower Non-critical - going low",    "Lower Non-critical - going high",
        "Lower Critical - going low",        "Lower Critical - going high",
        "Lower Non-recoverable - going low", "Lower Non-recoverable - going high",
        "Upper Non-critical - going low",    "Upper Non-critical - going high",
        "Upper Critical - going low",        "Upper Critical - going high",
        "Upper Non-recoverable - going low", "Upper Non-recoverable - going high",
    };
    for (std::uint8_t offset = 0; offset < 12; ++offset) {
        EXPECT_STREQ(decode({.dir_type = 0x01, .data_1 = offset}).event, expected[offset]);
    }
    for (std::uint8_t offset = 12; offset < 16; ++offset) {
        char reserved[24];
        std::snprintf(reserved, sizeof reserved, "reserved offset %Xh", offset);
        EXPECT_STREQ(decode({.dir_type = 0x01, .data_1 = offset}).event, reserved);
    }
}

// Table 42-2: the generic discrete offsets, event/reading types 02h-0Ch.
TEST(SelEvent, EveryGenericOffsetOfTable42_2) {
    const std::vector<std::pair<std::uint8_t, std::vector<const char*>>> generic = {
        {0x02, {"Transition to Idle", "Transition to Active", "Transition to Busy"}},
        {0x03, {"State Deasserted", "State Asserted"}},
        {0x04, {"Predictive Failure deasserted", "Predictive Failure asserted"}},
        {0x05, {"Limit Not Exceeded", "Limit Exceeded"}},
        {0x06, {"Performance Met", "Performance Lags"}},
        {0x07,
         {"transition to OK", "transition to Non-Critical from OK",
          "transition to Critical from less severe",
          "transition to Non-recoverable from less severe",
          "transition to Non-Critical from more severe",
          "transition to Critical from Non-recoverable", "transition to Non-recoverable", "Monitor",
          "Informational"}},
        {0x08, {"Device Removed / Device Absent", "Device Inserted / Device Present"}},
        {0x09, {"Device Disabled", "Device Enabled"}},
        {0x0A,
         {"transition to Running", "transition to In Test", "transition to Power Off",
          "transition to On Line", "transition to Off Line", "transition to Off Duty",
          "transition to Degraded", "transition to Power Save", "Install Error"}},
        {0x0B,
         {"Fully Redundant", "Redundancy Lost", "Redundancy Degraded",
          "Non-redundant: Sufficient Resources from Redundant",
          "Non-redundant: Sufficient Resources from Insufficient Resources",
          "Non-redundant: Insufficient Resources", "Redundancy Degraded from Fully Redundant",
          "Redundancy Degraded from Non-redundant"}},
        {0x0C, {"D0 Power State", "D1 Power State", "D2 Power State", "D3 Power State"}},
    };
    ASSERT_EQ(generic.size(), 11u);
    for (const auto& [type, offsets] : generic) {
        for (std::uint8_t offset = 0; offset < 16; ++offset) {
            SCOPED_TRACE(testing::Message()
                         << std::hex << "type " << int{type} << " offset " << int{offset});
            const SelEvent event =
                decode({.sensor_type = 0x07, .dir_type = type, .data_1 = offset});
            if (offset < offsets.size()) {
                EXPECT_STREQ(event.event, offsets[offset]);
            } else {
                char reserved[24];
                std::snprintf(reserved, sizeof reserved, "reserved offset %Xh", offset);
                EXPECT_STREQ(event.event, reserved);
            }
        }
    }
}

// Table 42-1: 00h unspecified, 70h-7Fh OEM, the rest reserved.
TEST(SelEvent, EventReadingTypeRangesOfTable42_1) {
    EXPECT_STREQ(decode({.dir_type = 0x00, .data_1 = 0x02}).event,
                 "unspecified event/reading type, offset 2h");
    EXPECT_STREQ(decode({.dir_type = 0x70, .data_1 = 0x01}).event,
                 "OEM event/reading type 70h, offset 1h");
    EXPECT_STREQ(decode({.dir_type = 0x7F, .data_1 = 0x0F}).event,
                 "OEM event/reading type 7Fh, offset Fh");
    EXPECT_STREQ(decode({.dir_type = 0x0D, .data_1 = 0x00}).event,
                 "reserved event/reading type 0Dh, offset 0h");
    EXPECT_STREQ(decode({.dir_type = 0x6E, .data_1 = 0x00}).event,
                 "reserved event/reading type 6Eh, offset 0h");
}

// Section 32.1: bit 7 of the event dir / type byte.
TEST(SelEvent, BothDirections) {
    const SelEvent asserted = decode({.dir_type = 0x01, .data_1 = 0x09});
    EXPECT_FALSE(asserted.deasserted);
    EXPECT_STREQ(sel_direction_text(asserted), "Asserted");
    const SelEvent deasserted = decode({.dir_type = 0x81, .data_1 = 0x09});
    EXPECT_TRUE(deasserted.deasserted);
    EXPECT_STREQ(sel_direction_text(deasserted), "Deasserted");
    EXPECT_EQ(deasserted.event_reading_type, 0x01);
    EXPECT_STREQ(deasserted.event, "Upper Critical - going high");
}

// Table 29-6: a threshold event's trigger reading and threshold, raw.
TEST(SelEvent, ThresholdTriggerReadingAndThreshold) {
    EXPECT_STREQ(decode({.dir_type = 0x01, .data_1 = 0x59, .data_2 = 0x5A, .data_3 = 0x55}).detail,
                 "trigger reading 5Ah; threshold 55h");
    EXPECT_STREQ(decode({.dir_type = 0x01, .data_1 = 0x49, .data_2 = 0x5A}).detail,
                 "trigger reading 5Ah");
    EXPECT_STREQ(decode({.dir_type = 0x01, .data_1 = 0xA9, .data_2 = 0x12, .data_3 = 0x34}).detail,
                 "OEM code 12h in event data 2; OEM code 34h in event data 3");
    const SelEvent unspecified = decode({.dir_type = 0x01, .data_1 = 0x09});
    EXPECT_FALSE(unspecified.has_detail);
    EXPECT_STREQ(unspecified.detail, "");
}

// Table 29-6: a discrete event's previous state and severity (a Table 42-2 type 07h offset).
TEST(SelEvent, DiscretePreviousStateAndSeverity) {
    EXPECT_STREQ(decode({.dir_type = 0x0A, .data_1 = 0x42, .data_2 = 0x21}).detail,
                 "previous state: transition to In Test; "
                 "severity: transition to Critical from less severe");
    EXPECT_STREQ(decode({.sensor_type = 0x08, .data_1 = 0x41, .data_2 = 0xF0}).detail,
                 "previous state: Presence detected");
    EXPECT_STREQ(decode({.sensor_type = 0x08, .data_1 = 0x41, .data_2 = 0x8F}).detail,
                 "severity: Informational");
    EXPECT_FALSE(decode({.sensor_type = 0x08, .data_1 = 0x41, .data_2 = 0xFF}).has_detail);
    EXPECT_STREQ(decode({.dir_type = 0x72, .data_1 = 0x40, .data_2 = 0x13}).detail,
                 "previous state: offset 3h; severity: transition to Non-Critical from OK");
}

// Table 29-6: the uses of event data 2 and 3 it reserves for discrete and OEM events.
TEST(SelEvent, ReservedUsesOfEventData) {
    EXPECT_STREQ(decode({.sensor_type = 0x08, .data_1 = 0x11, .data_3 = 0x12}).detail,
                 "event data 3 12h (reserved use)");
    EXPECT_STREQ(decode({.dir_type = 0x75, .data_1 = 0xF0, .data_2 = 0x34, .data_3 = 0x56}).detail,
                 "event data 2 34h (reserved use); event data 3 56h (reserved use)");
    EXPECT_STREQ(decode({.dir_type = 0x75, .data_1 = 0xA0, .data_2 = 0x34, .data_3 = 0x56}).detail,
                 "OEM code 34h in event data 2; OEM code 56h in event data 3");
    // Types without a layout of event data 1 (00h and the reserved ones) say nothing more.
    EXPECT_FALSE(decode({.dir_type = 0x00, .data_1 = 0xF0}).has_detail);
    EXPECT_FALSE(decode({.dir_type = 0x20, .data_1 = 0xF0}).has_detail);
}

struct Extension {
    const char* table;  // where the text comes from
    SystemEvent event;
    const char* detail;
};

// Table 42-3: every event data 2 and 3 extension the sensor types define (event data 1 bits 7-6
// and 5-4 set to 11b, "sensor-specific event extension code", Table 29-6).
TEST(SelEvent, SensorSpecificExtensionsOfTable42_3) {
    const Extension cases[] = {
        {"05h offset 04h: network controller, 00h the first",
         {.sensor_type = 0x05, .data_1 = 0xC4, .data_2 = 2},
         "network controller 3"},
        {"19h offset 00h: requested power state and the state at the request",
         {.sensor_type = 0x19, .data_1 = 0xF0, .data_2 = 0x05, .data_3 = 0x00},
         "requested power state: S5 / G2 \"soft-off\"; power state at time of request: S0 / G0 "
         "\"working\""},
        {"19h offset 00h: 0Dh reserved in event data 2, unknown in event data 3",
         {.sensor_type = 0x19, .data_1 = 0xF0, .data_2 = 0x0D, .data_3 = 0x0D},
         "requested power state: reserved (0Dh); power state at time of request: unknown"},
        {"28h offset 00h: the failed sensor's number",
         {.sensor_type = 0x28, .data_1 = 0xC0, .data_2 = 0x10},
         "sensor number 16"},
        {"2Ch: hot swap push button",
         {.sensor_type = 0x2C, .data_1 = 0xC2, .data_2 = 0x31},
         "cause: State Change due to operator pressing the hot swap push button, previous state: "
         "FRU Inactive"},
        {"08h offset 06h: event data 3 error type",
         {.sensor_type = 0x08, .data_1 = 0x36, .data_3 = 0x03},
         "error type: Power Supply rating mismatch"},
        {"08h offset 06h: vendor mismatch",
         {.sensor_type = 0x08, .data_1 = 0x36, .data_3 = 0x00},
         "error type: Vendor mismatch"},
        {"0Ch: memory module in event data 3",
         {.sensor_type = 0x0C, .data_1 = 0x30, .data_3 = 0x02},
         "memory module/device 2"},
        {"0Fh offset 00h: System Firmware Error codes",
         {.sensor_type = 0x0F, .data_1 = 0xC0, .data_2 = 0x01},
         "error: No system memory is physically installed in the system"},
        {"0Fh offset 00h",
         {.sensor_type = 0x0F, .data_1 = 0xC0, .data_2 = 0x0B},
         "error: Firmware (BIOS) ROM corruption detected"},
        {"0Fh offset 00h",
         {.sensor_type = 0x0F, .data_1 = 0xC0, .data_2 = 0x0D},
         "error: CPU speed matching failure"},
        {"0Fh offset 00h, reserved code",
         {.sensor_type = 0x0F, .data_1 = 0xC0, .data_2 = 0x0E},
         "error: reserved (0Eh)"},
        {"0Fh offset 01h: progress codes",
         {.sensor_type = 0x0F, .data_1 = 0xC1, .data_2 = 0x01},
         "progress: Memory initialization"},
        {"0Fh offset 02h",
         {.sensor_type = 0x0F, .data_1 = 0xC2, .data_2 = 0x13},
         "progress: Starting operating system boot process, e.g. calling Int 19h"},
        {"0Fh offset 02h",
         {.sensor_type = 0x0F, .data_1 = 0xC2, .data_2 = 0x19},
         "progress: Primary processor initialization"},
        {"0Fh offset 02h, 15h reserved",
         {.sensor_type = 0x0F, .data_1 = 0xC2, .data_2 = 0x15},
         "progress: reserved (15h)"},
        {"10h offset 00h: memory module",
         {.sensor_type = 0x10, .data_1 = 0xC0, .data_2 = 0x04},
         "memory module/device 4"},
        {"10h offset 01h: type and offset",
         {.sensor_type = 0x10, .data_1 = 0xF1, .data_2 = 0x6F, .data_3 = 0x13},
         "event/reading type 6Fh; offset 3h assertion events"},
        {"10h offset 01h: all events",
         {.sensor_type = 0x10, .data_1 = 0xF1, .data_2 = 0x01, .data_3 = 0x20},
         "event/reading type 01h; all events of the type"},
        {"10h offset 05h: % full",
         {.sensor_type = 0x10, .data_1 = 0x35, .data_3 = 0x5A},
         "90% full"},
        {"10h offset 06h",
         {.sensor_type = 0x10, .data_1 = 0xF6, .data_2 = 0x01, .data_3 = 0x80},
         "processor 1; vendor-specific processor number"},
        {"12h offset 03h: auxiliary log",
         {.sensor_type = 0x12, .data_1 = 0xC3, .data_2 = 0x30},
         "log entry action: log cleared, log type: MCA Log"},
        {"12h offset 04h: PEF actions",
         {.sensor_type = 0x12, .data_1 = 0xC4, .data_2 = 0x25},
         "PEF actions: Alert, reset, Diagnostic Interrupt (NMI)"},
        {"12h offset 05h: clock synch",
         {.sensor_type = 0x12, .data_1 = 0xC5, .data_2 = 0x81},
         "second of pair, clock: SDR Timestamp Clock updated"},
        {"1Dh offset 07h: restart cause and channel",
         {.sensor_type = 0x1D, .data_1 = 0xF7, .data_2 = 0x04, .data_3 = 0x01},
         "restart cause: Watchdog expiration; channel 1"},
        {"1Dh offset 07h",
         {.sensor_type = 0x1D, .data_1 = 0xC7, .data_2 = 0x0A},
         "restart cause: soft reset (e.g. CTRL-ALT-DEL)"},
        {"21h: slot type and number",
         {.sensor_type = 0x21, .data_1 = 0xF2, .data_2 = 0x09, .data_3 = 0x03},
         "slot/connector type: PCI Express; slot/connector number 3"},
        {"23h: interrupt and timer use",
         {.sensor_type = 0x23, .data_1 = 0xC1, .data_2 = 0x24},
         "interrupt: NMI, timer use: SMS/OS"},
        {"23h: unspecified",
         {.sensor_type = 0x23, .data_1 = 0xC8, .data_2 = 0xFF},
         "interrupt: unspecified, timer use: unspecified"},
        {"23h: BIOS FRB2",
         {.sensor_type = 0x23, .data_1 = 0xC0, .data_2 = 0x01},
         "interrupt: none, timer use: BIOS FRB2"},
        {"28h offset 04h: sensor number",
         {.sensor_type = 0x28, .data_1 = 0xC4, .data_2 = 0x42},
         "sensor number 66"},
        {"28h offset 05h: logical FRU",
         {.sensor_type = 0x28, .data_1 = 0xF5, .data_2 = 0x89, .data_3 = 0x07},
         "logical FRU device, LUN 1, private bus 1; FRU device ID 7"},
        {"28h offset 05h: FRU at a slave address",
         {.sensor_type = 0x28, .data_1 = 0xF5, .data_2 = 0x02, .data_3 = 0xA1},
         "not a logical FRU device, LUN 0, private bus 2; FRU slave address A0h"},
        {"2Ah: user and deactivation cause",
         {.sensor_type = 0x2A, .data_1 = 0xF1, .data_2 = 0x03, .data_3 = 0x21},
         "user ID 3; cause: session deactivated by timeout, channel 1"},
        {"2Ah: activation",
         {.sensor_type = 0x2A, .data_1 = 0xF0, .data_2 = 0x00, .data_3 = 0x0E},
         "user ID unspecified; cause: session deactivation cause unspecified, channel 14"},
        {"2Ah: configuration change",
         {.sensor_type = 0x2A, .data_1 = 0x31, .data_3 = 0x31},
         "cause: session deactivated by configuration change, channel 1"},
        {"2Bh: version change type",
         {.sensor_type = 0x2B, .data_1 = 0xC1, .data_2 = 0x09},
         "version change type: system firmware (EFI / BIOS) change"},
        {"2Bh",
         {.sensor_type = 0x2B, .data_1 = 0xC1, .data_2 = 0x02},
         "version change type: management controller firmware revision"},
        {"2Ch: cause and previous state",
         {.sensor_type = 0x2C, .data_1 = 0xC4, .data_2 = 0x23},
         "cause: State Change due to operator changing a Handle latch, previous state: FRU "
         "Activation In Progress"},
        {"2Ch: cause unknown",
         {.sensor_type = 0x2C, .data_1 = 0xC7, .data_2 = 0xF4},
         "cause: State Change, Cause Unknown, previous state: FRU Active"},
        // No extension defined for these: the raw code, said as such.
        {"11h defines none",
         {.sensor_type = 0x11, .data_1 = 0xC0, .data_2 = 0x12},
         "sensor-specific extension 12h in event data 2"},
        {"05h offset 00h defines none",
         {.sensor_type = 0x05, .data_1 = 0x30, .data_3 = 0x07},
         "sensor-specific extension 07h in event data 3"},
    };
    for (const Extension& c : cases) {
        SCOPED_TRACE(c.table);
        const SelEvent event = decode(c.event);
        EXPECT_TRUE(event.has_detail);
        EXPECT_STREQ(event.detail, c.detail);
    }
}

// Section 32.1 generator ID and Table 5-4 system software IDs.
TEST(SelEvent, GeneratorIds) {
    const struct {
        std::uint8_t bytes[2];
        std::uint8_t revision;
        const char* text;
    } cases[] = {
        {{0x20, 0x00}, 0x04, "IPMB slave address 20h, LUN 0, channel 0"},
        {{0x2C, 0x13}, 0x04, "IPMB slave address 2Ch, LUN 3, channel 1"},
        {{0x01, 0x00}, 0x04, "BIOS (software ID 00h), channel 0"},
        {{0x21, 0x00}, 0x04, "SMI handler (software ID 10h), channel 0"},
        {{0x41, 0x00}, 0x04, "system management software (software ID 20h), channel 0"},
        {{0x61, 0x00}, 0x04, "OEM (software ID 30h), channel 0"},
        {{0x81, 0x00}, 0x04, "remote console software 1 (software ID 40h), channel 0"},
        {{0x8D, 0x00}, 0x04, "remote console software 7 (software ID 46h), channel 0"},
        {{0x8F, 0xE0}, 0x04, "terminal mode remote console software (software ID 47h), channel 14"},
        {{0x91, 0x00}, 0x04, "reserved software ID (software ID 48h), channel 0"},
        {{0x20, 0x00}, 0x03, "IPMB slave address 20h, LUN 0, channel 0 (IPMI 1.0 event message)"},
        {{0x20, 0x00},
         0x05,
         "IPMB slave address 20h, LUN 0, channel 0 (event message revision 05h)"},
    };
    for (const auto& c : cases) {
        const SelEvent event =
            decode({.generator = {c.bytes[0], c.bytes[1]}, .revision = c.revision});
        EXPECT_STREQ(event.generator, c.text);
        EXPECT_EQ(event.generator_id, c.bytes[0] | c.bytes[1] << 8);
        EXPECT_EQ(event.evm_revision, c.revision);
    }
}

// Section 37.1: 00000000h-20000000h count from the controller's start, FFFFFFFFh is unspecified.
TEST(SelEvent, ReservedTimeStamps) {
    const struct {
        std::uint32_t t;
        SelTimeNote note;
        const char* time;
    } cases[] = {
        {0x00000000, SelTimeNote::PRE_INIT, ""},
        {0x00001234, SelTimeNote::PRE_INIT, ""},
        {0x20000000, SelTimeNote::PRE_INIT, ""},
        {0x20000001, SelTimeNote::NONE, "1987-01-05T18:48:33Z"},
        {0x4A3B2C1D, SelTimeNote::NONE, "2009-06-19T06:11:41Z"},
        {0x7FFFFFFF, SelTimeNote::NONE, "2038-01-19T03:14:07Z"},
        {0xF4D41F80, SelTimeNote::NONE, "2100-03-01T00:00:00Z"},  // 2100 is no leap year
        {0xFFFFFFFE, SelTimeNote::NONE, "2106-02-07T06:28:14Z"},
        {0xFFFFFFFF, SelTimeNote::UNSPECIFIED, ""},
    };
    for (const auto& c : cases) {
        const SelEvent event = decode({.timestamp = c.t});
        EXPECT_TRUE(event.has_time);
        EXPECT_EQ(event.timestamp, c.t);
        EXPECT_EQ(event.time_note, c.note) << std::hex << c.t;
        EXPECT_STREQ(event.time, c.time) << std::hex << c.t;
    }
    EXPECT_STREQ(sel_time_note_text(SelTimeNote::PRE_INIT), "pre-init");
    EXPECT_STREQ(sel_time_note_text(SelTimeNote::UNSPECIFIED), "unspecified");
    EXPECT_EQ(sel_time_note_text(SelTimeNote::NONE), nullptr);
}

// Section 32.2 and 32.3: the OEM record ranges.
TEST(SelEvent, OemRecordRanges) {
    for (const std::uint8_t type : {0xC0, 0xC1, 0xDF}) {
        const SelEvent event = decode_bytes({0x06, 0x00, type, 0x7D, 0xA3, 0x5D, 0x66, 0x57, 0x01,
                                             0x00, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60});
        EXPECT_EQ(event.kind, SelRecordKind::OEM_TIMESTAMPED);
        EXPECT_STREQ(sel_kind_text(event.kind), "OEM timestamped");
        EXPECT_TRUE(event.has_time);
        EXPECT_STREQ(event.time, "2024-06-03T11:05:33Z");
        EXPECT_TRUE(event.has_manufacturer);
        EXPECT_EQ(event.manufacturer_id, 0x000157u);
        EXPECT_EQ(event.oem_first, 10);
        EXPECT_EQ(event.oem_length, 6);
        EXPECT_FALSE(event.is_system_event);
    }
    for (const std::uint8_t type : {0xE0, 0xF0, 0xFF}) {
        const SelEvent event = decode_bytes({0x08, 0x00, type, 0x4F, 0x45, 0x4D, 0x20, 0x6E, 0x6F,
                                             0x20, 0x74, 0x69, 0x6D, 0x65, 0x21, 0x00});
        EXPECT_EQ(event.kind, SelRecordKind::OEM_NON_TIMESTAMPED);
        EXPECT_STREQ(sel_kind_text(event.kind), "OEM non-timestamped");
        EXPECT_FALSE(event.has_time);
        EXPECT_FALSE(event.has_manufacturer);
        EXPECT_EQ(event.oem_first, 3);
        EXPECT_EQ(event.oem_length, 13);
    }
    for (const std::uint8_t type : {0x00, 0x01, 0x03, 0xBF}) {
        const SelEvent event =
            decode_bytes({0x09, 0x00, type, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
        EXPECT_EQ(event.kind, SelRecordKind::UNKNOWN);
        EXPECT_STREQ(sel_kind_text(event.kind), "unknown");
        EXPECT_FALSE(event.has_time);
        EXPECT_FALSE(event.is_system_event);
        EXPECT_EQ(event.record_type, type);
        EXPECT_EQ(event.raw[15], 13);
    }
}

// The record ID and every byte kept as read.
TEST(SelEvent, RecordIdAndRawBytes) {
    const SelEvent event = decode({});
    EXPECT_EQ(event.record_id, 0x1234);
    EXPECT_EQ(event.record_type, 0x02);
    EXPECT_EQ(event.kind, SelRecordKind::SYSTEM_EVENT);
    EXPECT_STREQ(sel_kind_text(event.kind), "system event");
    EXPECT_EQ(event.raw[0], 0x34);
    EXPECT_EQ(event.raw[2], 0x02);
    EXPECT_EQ(event.sensor_number, 0x30);
}

// Every one of the 2^16 values of the bytes that choose the tables decodes into terminated texts.
TEST(SelEvent, EveryTypeAndOffsetDecodes) {
    for (unsigned sensor_type = 0; sensor_type < 256; ++sensor_type) {
        for (unsigned dir_type = 0; dir_type < 256; ++dir_type) {
            const SelEvent event =
                decode({.sensor_type = static_cast<std::uint8_t>(sensor_type),
                        .dir_type = static_cast<std::uint8_t>(dir_type),
                        .data_1 = static_cast<std::uint8_t>(sensor_type ^ dir_type)});
            ASSERT_GT(std::strlen(event.event), 0u);
            ASSERT_LT(std::strlen(event.detail), sizeof event.detail);
        }
    }
}

}  // namespace
}  // namespace tovrin
