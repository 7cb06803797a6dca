// IPMI v2.0 Table 42-3, Sensor Type Codes: each type's name, its sensor-specific offsets (event/
// reading type 6Fh) and the event data 2 and 3 extension codes the table defines for them.
#include "sel/event_tables.h"

namespace tovrin {

namespace {

struct SensorType {
    SensorTypeCode code;
    const char* name;
    const char* offsets[EVENT_OFFSETS];  // nullptr: reserved
};

// The rows in code order, 01h to 2Ch: the row of code c stands at index c - 1.
constexpr SensorType SENSOR_TYPES[] = {
    {SENSOR_TEMPERATURE, "Temperature", {}},
    {SENSOR_VOLTAGE, "Voltage", {}},
    {SENSOR_CURRENT, "Current", {}},
    {SENSOR_FAN, "Fan", {}},
    {SENSOR_PHYSICAL_SECURITY,
     "Physical Security",
     {"General Chassis Intrusion", "Drive Bay intrusion", "I/O Card area intrusion",
      "Processor area intrusion", "LAN Leash Lost (system is unplugged from LAN)",
      "Unauthorized dock", "FAN area intrusion"}},
    {SENSOR_PLATFORM_SECURITY,
     "Platform Security Violation Attempt",
     {"Secure Mode (Front Panel Lockout) Violation attempt",
      "Pre-boot Password Violation - user password",
      "Pre-boot Password Violation attempt - setup password",
      "Pre-boot Password Violation - network boot password", "Other pre-boot Password Violation",
      "Out-of-band Access Password Violation"}},
    {SENSOR_PROCESSOR,
     "Processor",
     {"IERR", "Thermal Trip", "FRB1/BIST failure", "FRB2/Hang in POST failure",
      "FRB3/Processor Startup/Initialization failure", "Configuration Error",
      "SM BIOS 'Uncorrectable CPU-complex Error'", "Processor Presence detected",
      "Processor disabled", "Terminator Presence Detected", "Processor Automatically Throttled",
      "Machine Check Exception (Uncorrectable)", "Correctable Machine Check Error"}},
    {SENSOR_POWER_SUPPLY,
     "Power Supply",
     {"Presence detected", "Power Supply Failure detected", "Predictive Failure",
      "Power Supply input lost (AC/DC)", "Power Supply input lost or out-of-range",
      "Power Supply input out-of-range, but present", "Configuration error",
      "Power Supply Inactive (in standby state)"}},
    {SENSOR_POWER_UNIT,
     "Power Unit",
     {"Power Off / Power Down", "Power Cycle", "240VA Power Down", "Interlock Power Down",
      "AC lost / Power input lost", "Soft Power Control Failure", "Power Unit Failure detected",
      "Predictive Failure"}},
    {SENSOR_COOLING_DEVICE, "Cooling Device", {}},
    {SENSOR_OTHER_UNITS, "Other Units-based Sensor", {}},
    {SENSOR_MEMORY,
     "Memory",
     {"Correctable ECC / other correctable memory error",
      "Uncorrectable ECC / other uncorrectable memory error", "Parity",
      "Memory Scrub Failed (stuck bit)", "Memory Device Disabled",
      "Correctable ECC / other correctable memory error logging limit reached", "Presence detected",
      "Configuration error", "Spare", "Memory Automatically Throttled",
      "Critical Overtemperature"}},
    {SENSOR_DRIVE_SLOT,
     "Drive Slot (Bay)",
     {"Drive Presence", "Drive Fault", "Predictive Failure", "Hot Spare",
      "Consistency Check / Parity Check in progress", "In Critical Array", "In Failed Array",
      "Rebuild/Remap in progress", "Rebuild/Remap Aborted (was not completed normally)"}},
    {SENSOR_POST_MEMORY_RESIZE, "POST Memory Resize", {}},
    {SENSOR_SYSTEM_FIRMWARE_PROGRESS,
     "System Firmware Progress",
     {"System Firmware Error (POST Error)", "System Firmware Hang", "System Firmware Progress"}},
    {SENSOR_EVENT_LOGGING_DISABLED,
     "Event Logging Disabled",
     {"Correctable Memory Error Logging Disabled", "Event 'Type' Logging Disabled",
      "Log Area Reset/Cleared", "All Event Logging Disabled", "SEL Full", "SEL Almost Full",
      "Correctable Machine Check Error Logging Disabled"}},
    {SENSOR_WATCHDOG_1,
     "Watchdog 1",
     {"BIOS Watchdog Reset", "OS Watchdog Reset", "OS Watchdog Shut Down", "OS Watchdog Power Down",
      "OS Watchdog Power Cycle", "OS Watchdog NMI / Diagnostic Interrupt",
      "OS Watchdog Expired, status only", "OS Watchdog pre-timeout Interrupt, non-NMI"}},
    {SENSOR_SYSTEM_EVENT,
     "System Event",
     {"System Reconfigured", "OEM System Boot Event", "Undetermined system hardware failure",
      "Entry added to Auxiliary Log", "PEF Action", "Timestamp Clock Synch"}},
    {SENSOR_CRITICAL_INTERRUPT,
     "Critical Interrupt",
     {"Front Panel NMI / Diagnostic Interrupt", "Bus Timeout", "I/O channel check NMI",
      "Software NMI", "PCI PERR", "PCI SERR", "EISA Fail Safe Timeout", "Bus Correctable Error",
      "Bus Uncorrectable Error", "Fatal NMI (port 61h, bit 7)", "Bus Fatal Error",
      "Bus Degraded (bus operating in a degraded performance state)"}},
    {SENSOR_BUTTON_SWITCH,
     "Button / Switch",
     {"Power Button pressed", "Sleep Button pressed", "Reset Button pressed", "FRU latch open",
      "FRU service request button"}},
    {SENSOR_MODULE_BOARD, "Module / Board", {}},
    {SENSOR_MICROCONTROLLER, "Microcontroller / Coprocessor", {}},
    {SENSOR_ADD_IN_CARD, "Add-in Card", {}},
    {SENSOR_CHASSIS, "Chassis", {}},
    {SENSOR_CHIP_SET, "Chip Set", {"Soft Power Control Failure", "Thermal Trip"}},
    {SENSOR_OTHER_FRU, "Other FRU", {}},
    {SENSOR_CABLE_INTERCONNECT,
     "Cable / Interconnect",
     {"Cable/Interconnect is connected",
      "Configuration Error - Incorrect cable connected / Incorrect interconnection"}},
    {SENSOR_TERMINATOR, "Terminator", {}},
    {SENSOR_SYSTEM_BOOT,
     "System Boot / Restart Initiated",
     {"Initiated by power up", "Initiated by hard reset", "Initiated by warm reset",
      "User requested PXE boot", "Automatic boot to diagnostic",
      "OS / run-time software initiated hard reset", "OS / run-time software initiated warm reset",
      "System Restart"}},
    {SENSOR_BOOT_ERROR,
     "Boot Error",
     {"No bootable media", "Non-bootable diskette left in drive", "PXE Server not found",
      "Invalid boot sector", "Timeout waiting for user selection of boot source"}},
    {SENSOR_OS_BOOT,
     "Base OS Boot / Installation Status",
     {"A: boot completed", "C: boot completed", "PXE boot completed", "Diagnostic boot completed",
      "CD-ROM boot completed", "ROM boot completed", "boot completed - boot device not specified",
      "Base OS/Hypervisor Installation started", "Base OS/Hypervisor Installation completed",
      "Base OS/Hypervisor Installation aborted", "Base OS/Hypervisor Installation failed"}},
    {SENSOR_OS_STOP,
     "OS Stop / Shutdown",
     {"Critical stop during OS load / initialization", "Run-time Critical Stop", "OS Graceful Stop",
      "OS Graceful Shutdown", "Soft Shutdown initiated by PEF", "Agent Not Responding"}},
    {SENSOR_SLOT_CONNECTOR,
     "Slot / Connector",
     {"Fault Status asserted", "Identify Status asserted",
      "Slot / Connector Device installed/attached",
      "Slot / Connector Ready for Device Installation", "Slot/Connector Ready for Device Removal",
      "Slot Power is Off", "Slot / Connector Device Removal Request", "Interlock asserted",
      "Slot is Disabled", "Slot holds spare device"}},
    {SENSOR_ACPI_POWER_STATE,
     "System ACPI Power State",
     {"S0 / G0 \"working\"", "S1 \"sleeping with system h/w & processor context maintained\"",
      "S2 \"sleeping, processor context lost\"",
      "S3 \"sleeping, processor & h/w context lost, memory retained.\"",
      "S4 \"non-volatile sleep / suspend-to disk\"", "S5 / G2 \"soft-off\"",
      "S4 / S5 soft-off, particular S4 / S5 state cannot be determined", "G3 / Mechanical Off",
      "Sleeping in an S1, S2, or S3 states", "G1 sleeping (S1-S4 state cannot be determined)",
      "S5 entered by override", "Legacy ON state", "Legacy OFF state", nullptr, "Unknown"}},
    {SENSOR_WATCHDOG_2,
     "Watchdog 2",
     {"Timer expired, status only (no action, no interrupt)", "Hard Reset", "Power Down",
      "Power Cycle", nullptr, nullptr, nullptr, nullptr, "Timer interrupt"}},
    {SENSOR_PLATFORM_ALERT,
     "Platform Alert",
     {"platform generated page", "platform generated LAN alert",
      "Platform Event Trap generated, formatted per IPMI PET specification",
      "platform generated SNMP trap, OEM format"}},
    {SENSOR_ENTITY_PRESENCE,
     "Entity Presence",
     {"Entity Present", "Entity Absent", "Entity Disabled"}},
    {SENSOR_MONITOR_ASIC, "Monitor ASIC / IC", {}},
    {SENSOR_LAN, "LAN", {"LAN Heartbeat Lost", "LAN Heartbeat"}},
    {SENSOR_MANAGEMENT_HEALTH,
     "Management Subsystem Health",
     {"sensor access degraded or unavailable", "controller access degraded or unavailable",
      "management controller off-line", "management controller unavailable", "Sensor failure",
      "FRU failure"}},
    {SENSOR_BATTERY,
     "Battery",
     {"battery low (predictive failure)", "battery failed", "battery presence detected"}},
    {SENSOR_SESSION_AUDIT,
     "Session Audit",
     {"Session Activated", "Session Deactivated", "Invalid Username or Password",
      "Invalid password disable"}},
    {SENSOR_VERSION_CHANGE,
     "Version Change",
     {"Hardware change detected with associated Entity",
      "Firmware or software change detected with associated Entity",
      "Hardware incompatibility detected with associated Entity",
      "Firmware or software incompatibility detected with associated Entity",
      "Entity is of an invalid or unsupported hardware version",
      "Entity contains an invalid or unsupported firmware or software version",
      "Hardware Change detected with associated Entity was successful",
      "Software or F/W Change detected with associated Entity was successful"}},
    {SENSOR_FRU_STATE,
     "FRU State",
     {"FRU Not Installed", "FRU Inactive", "FRU Activation Requested", "FRU Activation In Progress",
      "FRU Active", "FRU Deactivation Requested", "FRU Deactivation In Progress",
      "FRU Communication Lost"}},
};

static_assert(sizeof SENSOR_TYPES / sizeof SENSOR_TYPES[0] == SENSOR_LAST_STANDARD);

constexpr bool rows_in_code_order() {
    for (std::size_t i = 0; i < sizeof SENSOR_TYPES / sizeof SENSOR_TYPES[0]; ++i) {
        if (SENSOR_TYPES[i].code != i + 1) {
            return false;
        }
    }
    return true;
}
static_assert(rows_in_code_order());

const SensorType* row_of(std::uint8_t sensor_type) {
    if (sensor_type == SENSOR_RESERVED || sensor_type > SENSOR_LAST_STANDARD) {
        return nullptr;
    }
    return &SENSOR_TYPES[sensor_type - 1];
}

// A text from a table indexed by a code, nullptr past its end.
template <std::size_t N>
const char* entry(const char* const (&table)[N], unsigned code) {
    return code < N ? table[code] : nullptr;
}

// The sensor-specific offsets that carry an extension in event data 2 or 3.
enum SensorSpecificOffset : std::uint8_t {
    PHYSICAL_SECURITY_LAN_LEASH_LOST = 0x04,
    POWER_SUPPLY_CONFIGURATION_ERROR = 0x06,
    FIRMWARE_ERROR = 0x00,
    FIRMWARE_HANG = 0x01,
    FIRMWARE_PROGRESS = 0x02,
    LOGGING_MEMORY_ERRORS_DISABLED = 0x00,
    LOGGING_TYPE_DISABLED = 0x01,
    LOGGING_SEL_ALMOST_FULL = 0x05,
    LOGGING_MACHINE_CHECK_DISABLED = 0x06,
    SYSTEM_EVENT_AUXILIARY_LOG = 0x03,
    SYSTEM_EVENT_PEF_ACTION = 0x04,
    SYSTEM_EVENT_CLOCK_SYNCH = 0x05,
    SYSTEM_BOOT_RESTART = 0x07,
    CHIP_SET_SOFT_POWER_CONTROL_FAILURE = 0x00,
    MANAGEMENT_SENSOR_ACCESS_DEGRADED = 0x00,
    MANAGEMENT_SENSOR_FAILURE = 0x04,
    MANAGEMENT_FRU_FAILURE = 0x05,
};

// Table 42-3, Power Supply, offset 06h: event data 3 bits 3-0, the configuration error type.
constexpr const char* POWER_SUPPLY_ERROR_TYPES[] = {
    "Vendor mismatch", "Revision mismatch", "Processor missing", "Power Supply rating mismatch",
    "Voltage rating mismatch"};

// Table 42-3, System Firmware Progress, offset 00h: the System Firmware Error (POST error) codes in
// event data 2.
constexpr const char* FIRMWARE_ERRORS[] = {
    "Unspecified",
    "No system memory is physically installed in the system",
    "No usable system memory, all installed memory has experienced an unrecoverable failure",
    "Unrecoverable hard-disk/ATAPI/IDE device failure",
    "Unrecoverable system-board failure",
    "Unrecoverable diskette subsystem failure",
    "Unrecoverable hard-disk controller failure",
    "Unrecoverable PS/2 or USB keyboard failure",
    "Removable boot media not found",
    "Unrecoverable video controller failure",
    "No video device detected",
    "Firmware (BIOS) ROM corruption detected",
    ("CPU voltage mismatch (processors that share same supply have mismatched voltage "
     "requirements)"),
    "CPU speed matching failure",
};

// Table 42-3, System Firmware Progress, offsets 01h and 02h: the progress codes in event data 2.
constexpr const char* FIRMWARE_PROGRESS_CODES[] = {
    "Unspecified",
    "Memory initialization",
    "Hard-disk initialization",
    "Secondary processor(s) initialization",
    "User authentication",
    "User-initiated system setup",
    "USB resource configuration",
    "PCI resource configuration",
    "Option ROM initialization",
    "Video initialization",
    "Cache initialization",
    "SM Bus initialization",
    "Keyboard controller initialization",
    "Embedded controller/management controller initialization",
    "Docking station attachment",
    "Enabling docking station",
    "Docking station ejection",
    "Disabling docking station",
    "Calling operating system wake-up vector",
    "Starting operating system boot process, e.g. calling Int 19h",
    "Baseboard or motherboard initialization",
    nullptr,
    "Floppy initialization",
    "Keyboard test",
    "Pointing device test",
    "Primary processor initialization",
};

// Table 42-3, System Event, offset 03h, event data 2: bits 7-4 the log entry action, bits 3-0 the
// log type.
constexpr const char* AUXILIARY_LOG_ACTIONS[] = {
    "entry added",
    "entry added because event did not be map to standard IPMI event",
    "entry added along with one or more corresponding SEL entries",
    "log cleared",
    "log disabled",
    "log enabled",
};
constexpr const char* AUXILIARY_LOG_TYPES[] = {"MCA Log", "OEM 1", "OEM 2"};

// Table 42-3, System Event, offset 04h, event data 2: the PEF actions, bit 0 first.
constexpr const char* PEF_ACTIONS[] = {"Alert",       "power off",  "reset",
                                       "power cycle", "OEM action", "Diagnostic Interrupt (NMI)"};

// Table 42-3, System Event, offset 05h, event data 2 bits 3-0.
constexpr const char* CLOCK_TYPES[] = {"SEL Timestamp Clock updated",
                                       "SDR Timestamp Clock updated"};

// Table 42-3, System Boot / Restart Initiated, offset 07h, event data 2 bits 3-0: the restart
// cause, as Get System Restart Cause reports it.
constexpr const char* RESTART_CAUSES[] = {
    "unknown",
    "Chassis Control command",
    "reset via pushbutton",
    "power-up via power pushbutton",
    "Watchdog expiration",
    "OEM",
    "automatic power-up on AC being applied due to 'always restore' power restore policy",
    ("automatic power-up on AC being applied due to 'restore previous power state' power restore "
     "policy"),
    "reset via PEF",
    "power-cycle via PEF",
    "soft reset (e.g. CTRL-ALT-DEL)",
    "power-up via RTC (system real time clock) wakeup",
};

// Table 42-3, Slot / Connector, event data 2 bits 6-0: the slot/connector type.
constexpr const char* SLOT_TYPES[] = {
    "PCI",
    "Drive Array",
    "External Peripheral Connector",
    "Docking",
    "other standard internal expansion slot",
    "slot associated with entity specified by Entity ID for sensor",
    "AdvancedTCA",
    "DIMM/memory device",
    "FAN",
    "PCI Express",
    "SCSI (parallel)",
    "SATA / SAS",
};

// Table 42-3, Watchdog 2, event data 2: bits 7-4 the interrupt type, bits 3-0 the timer use at
// expiration; Fh is "unspecified" in both.
constexpr const char* WATCHDOG_INTERRUPTS[] = {"none", "SMI", "NMI", "Messaging Interrupt"};
constexpr const char* WATCHDOG_TIMER_USES[] = {nullptr,   "BIOS FRB2", "BIOS/POST",
                                               "OS Load", "SMS/OS",    "OEM"};
constexpr unsigned WATCHDOG_UNSPECIFIED = 0x0F;

// Table 42-3, Session Audit, event data 3 bits 5-4: the deactivation cause.
constexpr const char* DEACTIVATION_CAUSES[] = {
    "session deactivation cause unspecified", "session deactivated by Close Session command",
    "session deactivated by timeout", "session deactivated by configuration change"};

// Table 42-3, Version Change, event data 2: the version change type.
constexpr const char* VERSION_CHANGE_TYPES[] = {
    "unspecified",
    "management controller device ID (change in one or more fields from Get Device ID)",
    "management controller firmware revision",
    "management controller device revision",
    "management controller manufacturer ID",
    "management controller IPMI version",
    "management controller auxiliary firmware ID",
    "management controller firmware boot block",
    "other management controller firmware",
    "system firmware (EFI / BIOS) change",
    "SMBIOS change",
    "operating system change",
    "operating system loader change",
    "service or diagnostic partition change",
    "management software agent change",
    "management software application change",
    "management software middleware change",
    "programmable hardware change (e.g. FPGA)",
    "board/FRU module change (change of a module plugged into associated entity)",
    ("board/FRU component change (addition or removal of a replaceable component on the board/FRU "
     "that is not tracked as a FRU)"),
    "board/FRU replaced with equivalent version",
    "board/FRU replaced with newer version",
    "board/FRU replaced with older version",
    "board/FRU hardware configuration change (e.g. strap, jumper, cable change, etc.)",
};

// Table 42-3, FRU State, event data 2 bits 7-4: the cause of the state change; Fh is "unknown".
constexpr const char* FRU_STATE_CAUSES[] = {
    "Normal State Change",
    "Change Commanded by software external to FRU",
    "State Change due to operator changing a Handle latch",
    "State Change due to operator pressing the hot swap push button",
    "State Change due to FRU programmatic action",
    "Communication Lost",
    "Communication Lost due to local failure",
    "State Change due to unexpected extraction",
    "State Change due to operator intervention/update",
    "Unable to compute IPMB address",
    "Unexpected Deactivation",
};
constexpr unsigned FRU_STATE_CAUSE_UNKNOWN = 0x0F;

constexpr unsigned HIGH_NIBBLE_SHIFT = 4;
constexpr unsigned NIBBLE = 0x0F;
constexpr unsigned SLOT_TYPE_MASK = 0x7F;
constexpr unsigned USER_ID_MASK = 0x3F;
constexpr unsigned DEACTIVATION_CAUSE_SHIFT = 4;
constexpr unsigned DEACTIVATION_CAUSE_MASK = 0x03;
constexpr unsigned LOGGING_ALL_EVENTS_BIT = 0x20;
constexpr unsigned LOGGING_ASSERTION_BIT = 0x10;
constexpr unsigned MACHINE_CHECK_VENDOR_NUMBER_BIT = 0x80;
constexpr unsigned CLOCK_SECOND_OF_PAIR_BIT = 0x80;
constexpr unsigned FRU_LOGICAL_BIT = 0x80;
constexpr unsigned FRU_LUN_SHIFT = 3;
constexpr unsigned FRU_LUN_MASK = 0x03;
constexpr unsigned FRU_PRIVATE_BUS_MASK = 0x07;
constexpr unsigned SLAVE_ADDRESS_SHIFT = 1;

// The code's text where the table gives one, otherwise the code said as reserved, in hex.
void append_or_reserved(EventText& out, const char* text, unsigned code, int hex_digits) {
    if (text != nullptr) {
        out.append(text);
    } else {
        out.append("reserved (");
        out.append_hex(code, hex_digits);
        out.append("h)");
    }
}

// "name: text", or "name: XXh" where the table has no text for the code.
template <std::size_t N>
void append_coded(EventText& out, const char* name, const char* const (&table)[N], unsigned code) {
    out.append(name);
    out.append(": ");
    append_or_reserved(out, entry(table, code), code, 2);
}

// Table 42-3, Chip Set, offset 00h: event data 2 (requested) and 3 (at the time of the request)
// hold a system power state, 00h-0Ch as the System ACPI Power State offsets say them; 0Dh is
// reserved in event data 2 and "unknown" in event data 3.
constexpr unsigned LAST_REQUESTED_POWER_STATE = 0x0C;
constexpr unsigned POWER_STATE_UNKNOWN = 0x0D;

void append_power_state(EventText& out, const char* name, unsigned code, const char* unknown) {
    out.append(name);
    out.append(": ");
    if (code <= LAST_REQUESTED_POWER_STATE) {
        out.append(
            sensor_specific_offset_text(SENSOR_ACPI_POWER_STATE, static_cast<std::uint8_t>(code)));
    } else if (code == POWER_STATE_UNKNOWN && unknown != nullptr) {
        out.append(unknown);
    } else {
        append_or_reserved(out, nullptr, code, 2);
    }
}

void append_hex_byte(EventText& out, unsigned value) {
    out.append_hex(value, 2);
    out.append("h");
}

}  // namespace

void EventText::append(const char* s) {
    for (; *s != '\0' && length + 1 < CAPACITY; ++s) {
        text[length++] = *s;
    }
    text[length] = '\0';
}

void EventText::append_hex(unsigned value, int digits) {
    constexpr const char* HEX_DIGITS = "0123456789ABCDEF";
    char buffer[9] = {};
    for (int i = digits - 1; i >= 0; --i) {
        buffer[i] = HEX_DIGITS[value & NIBBLE];
        value >>= HIGH_NIBBLE_SHIFT;
    }
    append(buffer);
}

void EventText::append_decimal(unsigned value) {
    char buffer[11] = {};
    int i = 10;
    do {
        buffer[--i] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    append(&buffer[i]);
}

const char* sensor_type_name(std::uint8_t sensor_type) {
    const SensorType* row = row_of(sensor_type);
    return row != nullptr ? row->name : nullptr;
}

const char* sensor_specific_offset_text(std::uint8_t sensor_type, std::uint8_t offset) {
    const SensorType* row = row_of(sensor_type);
    return row != nullptr ? entry(row->offsets, offset) : nullptr;
}

bool describe_event_data_2(std::uint8_t sensor_type, std::uint8_t offset, std::uint8_t data_2,
                           EventText& out) {
    const unsigned high = data_2 >> HIGH_NIBBLE_SHIFT;
    const unsigned low = data_2 & NIBBLE;
    switch (sensor_type) {
        case SENSOR_PHYSICAL_SECURITY:
            if (offset != PHYSICAL_SECURITY_LAN_LEASH_LOST) {
                return false;
            }
            // 00h is the first (or only) network controller.
            out.append("network controller ");
            out.append_decimal(data_2 + 1U);
            return true;
        case SENSOR_SYSTEM_FIRMWARE_PROGRESS:
            if (offset == FIRMWARE_ERROR) {
                append_coded(out, "error", FIRMWARE_ERRORS, data_2);
                return true;
            }
            if (offset == FIRMWARE_HANG || offset == FIRMWARE_PROGRESS) {
                append_coded(out, "progress", FIRMWARE_PROGRESS_CODES, data_2);
                return true;
            }
            return false;
        case SENSOR_EVENT_LOGGING_DISABLED:
            if (offset == LOGGING_MEMORY_ERRORS_DISABLED) {
                out.append("memory module/device ");
                out.append_decimal(data_2);
                return true;
            }
            if (offset == LOGGING_TYPE_DISABLED) {
                out.append("event/reading type ");
                append_hex_byte(out, data_2);
                return true;
            }
            if (offset == LOGGING_MACHINE_CHECK_DISABLED) {
                out.append("processor ");
                out.append_decimal(data_2);
                return true;
            }
            return false;
        case SENSOR_SYSTEM_EVENT:
            if (offset == SYSTEM_EVENT_AUXILIARY_LOG) {
                append_coded(out, "log entry action", AUXILIARY_LOG_ACTIONS, high);
                out.append(", ");
                append_coded(out, "log type", AUXILIARY_LOG_TYPES, low);
                return true;
            }
            if (offset == SYSTEM_EVENT_PEF_ACTION) {
                out.append("PEF actions:");
                bool any = false;
                for (unsigned bit = 0; bit < sizeof PEF_ACTIONS / sizeof PEF_ACTIONS[0]; ++bit) {
                    if ((data_2 >> bit & 1U) != 0) {
                        out.append(any ? ", " : " ");
                        out.append(PEF_ACTIONS[bit]);
                        any = true;
                    }
                }
                if (!any) {
                    out.append(" none");
                }
                return true;
            }
            if (offset == SYSTEM_EVENT_CLOCK_SYNCH) {
                out.append((data_2 & CLOCK_SECOND_OF_PAIR_BIT) != 0 ? "second of pair, "
                                                                    : "first of pair, ");
                append_coded(out, "clock", CLOCK_TYPES, low);
                return true;
            }
            return false;
        case SENSOR_CHIP_SET:
            if (offset != CHIP_SET_SOFT_POWER_CONTROL_FAILURE) {
                return false;
            }
            append_power_state(out, "requested power state", data_2, nullptr);
            return true;
        case SENSOR_SYSTEM_BOOT:
            if (offset != SYSTEM_BOOT_RESTART) {
                return false;
            }
            append_coded(out, "restart cause", RESTART_CAUSES, low);
            return true;
        case SENSOR_SLOT_CONNECTOR:
            append_coded(out, "slot/connector type", SLOT_TYPES, data_2 & SLOT_TYPE_MASK);
            return true;
        case SENSOR_WATCHDOG_2:
            out.append("interrupt: ");
            if (high == WATCHDOG_UNSPECIFIED) {
                out.append("unspecified");
            } else {
                append_or_reserved(out, entry(WATCHDOG_INTERRUPTS, high), high, 1);
            }
            out.append(", timer use: ");
            if (low == WATCHDOG_UNSPECIFIED) {
                out.append("unspecified");
            } else {
                append_or_reserved(out, entry(WATCHDOG_TIMER_USES, low), low, 1);
            }
            return true;
        case SENSOR_MANAGEMENT_HEALTH:
            // The failed sensor's number, for offsets 04h and 00h.
            if (offset == MANAGEMENT_SENSOR_FAILURE ||
                offset == MANAGEMENT_SENSOR_ACCESS_DEGRADED) {
                out.append("sensor number ");
                out.append_decimal(data_2);
                return true;
            }
            if (offset == MANAGEMENT_FRU_FAILURE) {
                out.append((data_2 & FRU_LOGICAL_BIT) != 0 ? "logical FRU device"
                                                           : "not a logical FRU device");
                out.append(", LUN ");
                out.append_decimal(data_2 >> FRU_LUN_SHIFT & FRU_LUN_MASK);
                out.append(", private bus ");
                out.append_decimal(data_2 & FRU_PRIVATE_BUS_MASK);
                return true;
            }
            return false;
        case SENSOR_SESSION_AUDIT:
            out.append("user ID ");
            if ((data_2 & USER_ID_MASK) == 0) {
                out.append("unspecified");
            } else {
                out.append_decimal(data_2 & USER_ID_MASK);
            }
            return true;
        case SENSOR_VERSION_CHANGE:
            append_coded(out, "version change type", VERSION_CHANGE_TYPES, data_2);
            return true;
        case SENSOR_FRU_STATE:
            out.append("cause: ");
            if (high == FRU_STATE_CAUSE_UNKNOWN) {
                out.append("State Change, Cause Unknown");
            } else {
                append_or_reserved(out, entry(FRU_STATE_CAUSES, high), high, 1);
            }
            out.append(", previous state: ");
            append_or_reserved(
                out, sensor_specific_offset_text(SENSOR_FRU_STATE, static_cast<std::uint8_t>(low)),
                low, 1);
            return true;
        default:
            return false;
    }
}

bool describe_event_data_3(std::uint8_t sensor_type, std::uint8_t offset, std::uint8_t data_2,
                           std::uint8_t data_3, EventText& out) {
    switch (sensor_type) {
        case SENSOR_POWER_SUPPLY:
            if (offset != POWER_SUPPLY_CONFIGURATION_ERROR) {
                return false;
            }
            append_coded(out, "error type", POWER_SUPPLY_ERROR_TYPES, data_3 & NIBBLE);
            return true;
        case SENSOR_MEMORY:
            out.append("memory module/device ");
            out.append_decimal(data_3);
            return true;
        case SENSOR_EVENT_LOGGING_DISABLED:
            if (offset == LOGGING_TYPE_DISABLED) {
                if ((data_3 & LOGGING_ALL_EVENTS_BIT) != 0) {
                    out.append("all events of the type");
                } else {
                    out.append("offset ");
                    out.append_hex(data_3 & NIBBLE, 1);
                    out.append((data_3 & LOGGING_ASSERTION_BIT) != 0 ? "h assertion events"
                                                                     : "h deassertion events");
                }
                return true;
            }
            if (offset == LOGGING_SEL_ALMOST_FULL) {
                out.append_decimal(data_3);
                out.append("% full");
                return true;
            }
            if (offset == LOGGING_MACHINE_CHECK_DISABLED) {
                out.append((data_3 & MACHINE_CHECK_VENDOR_NUMBER_BIT) != 0
                               ? "vendor-specific processor number"
                               : "entity instance number");
                return true;
            }
            return false;
        case SENSOR_SYSTEM_BOOT:
            if (offset != SYSTEM_BOOT_RESTART) {
                return false;
            }
            out.append("channel ");
            out.append_decimal(data_3);
            return true;
        case SENSOR_CHIP_SET:
            if (offset != CHIP_SET_SOFT_POWER_CONTROL_FAILURE) {
                return false;
            }
            append_power_state(out, "power state at time of request", data_3, "unknown");
            return true;
        case SENSOR_SLOT_CONNECTOR:
            out.append("slot/connector number ");
            out.append_decimal(data_3);
            return true;
        case SENSOR_MANAGEMENT_HEALTH:
            if (offset != MANAGEMENT_FRU_FAILURE) {
                return false;
            }
            // Event data 2 says which of the two event data 3 holds.
            if ((data_2 & FRU_LOGICAL_BIT) != 0) {
                out.append("FRU device ID ");
                out.append_decimal(data_3);
            } else {
                out.append("FRU slave address ");
                append_hex_byte(out, data_3 >> SLAVE_ADDRESS_SHIFT << SLAVE_ADDRESS_SHIFT);
            }
            return true;
        case SENSOR_SESSION_AUDIT:
            append_coded(out, "cause", DEACTIVATION_CAUSES,
                         data_3 >> DEACTIVATION_CAUSE_SHIFT & DEACTIVATION_CAUSE_MASK);
            out.append(", channel ");
            out.append_decimal(data_3 & NIBBLE);
            return true;
        default:
            return false;
    }
}

}  // namespace tovrin
