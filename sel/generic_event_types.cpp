// IPMI v2.0 Table 42-2, Generic Event/Reading Type Codes: the threshold offsets (type 01h) and
// the offsets of the generic discrete types 02h-0Ch.
#include "sel/event_tables.h"

namespace tovrin {

namespace {

struct GenericType {
    EventReadingType code;
    const char* offsets[EVENT_OFFSETS];  // nullptr: reserved
};

// The rows in code order, 01h to 0Ch: the row of code c stands at index c - 1.
constexpr GenericType GENERIC_TYPES[] = {
    {EVENT_TYPE_THRESHOLD,
     {"Lower Non-critical - going low", "Lower Non-critical - going high",
      "Lower Critical - going low", "Lower Critical - going high",
      "Lower Non-recoverable - going low", "Lower Non-recoverable - going high",
      "Upper Non-critical - going low", "Upper Non-critical - going high",
      "Upper Critical - going low", "Upper Critical - going high",
      "Upper Non-recoverable - going low", "Upper Non-recoverable - going high"}},
    {EVENT_TYPE_DMI_USAGE, {"Transition to Idle", "Transition to Active", "Transition to Busy"}},
    {EVENT_TYPE_DIGITAL_STATE, {"State Deasserted", "State Asserted"}},
    {EVENT_TYPE_PREDICTIVE_FAILURE,
     {"Predictive Failure deasserted", "Predictive Failure asserted"}},
    {EVENT_TYPE_LIMIT, {"Limit Not Exceeded", "Limit Exceeded"}},
    {EVENT_TYPE_PERFORMANCE, {"Performance Met", "Performance Lags"}},
    {EVENT_TYPE_SEVERITY,
     {"transition to OK", "transition to Non-Critical from OK",
      "transition to Critical from less severe", "transition to Non-recoverable from less severe",
      "transition to Non-Critical from more severe", "transition to Critical from Non-recoverable",
      "transition to Non-recoverable", "Monitor", "Informational"}},
    {EVENT_TYPE_PRESENCE, {"Device Removed / Device Absent", "Device Inserted / Device Present"}},
    {EVENT_TYPE_ENABLED, {"Device Disabled", "Device Enabled"}},
    {EVENT_TYPE_AVAILABILITY,
     {"transition to Running", "transition to In Test", "transition to Power Off",
      "transition to On Line", "transition to Off Line", "transition to Off Duty",
      "transition to Degraded", "transition to Power Save", "Install Error"}},
    {EVENT_TYPE_REDUNDANCY,
     {"Fully Redundant", "Redundancy Lost", "Redundancy Degraded",
      "Non-redundant: Sufficient Resources from Redundant",
      "Non-redundant: Sufficient Resources from Insufficient Resources",
      "Non-redundant: Insufficient Resources", "Redundancy Degraded from Fully Redundant",
      "Redundancy Degraded from Non-redundant"}},
    {EVENT_TYPE_ACPI_POWER,
     {"D0 Power State", "D1 Power State", "D2 Power State", "D3 Power State"}},
};

static_assert(sizeof GENERIC_TYPES / sizeof GENERIC_TYPES[0] == EVENT_TYPE_LAST_GENERIC);

constexpr bool rows_in_code_order() {
    for (std::size_t i = 0; i < sizeof GENERIC_TYPES / sizeof GENERIC_TYPES[0]; ++i) {
        if (GENERIC_TYPES[i].code != i + 1) {
            return false;
        }
    }
    return true;
}
static_assert(rows_in_code_order());

}  // namespace

const char* generic_offset_text(std::uint8_t event_reading_type, std::uint8_t offset) {
    if (event_reading_type < EVENT_TYPE_THRESHOLD || event_reading_type > EVENT_TYPE_LAST_GENERIC ||
        offset >= EVENT_OFFSETS) {
        return nullptr;
    }
    return GENERIC_TYPES[event_reading_type - 1].offsets[offset];
}

}  // namespace tovrin
