#include "sdr/sdr_repository.h"

#include <cstdio>

#include "sdr/sdr_conversion.h"

namespace tovrin {

namespace {

constexpr std::uint8_t LUN_MASK = 0x03;
constexpr std::uint8_t SOFTWARE_ID = 0x01;  // bit 0 of an owner or generator ID
constexpr std::uint8_t INSTANCE_MASK = 0x7F;
constexpr int ALPHABET = 26;

std::uint32_t sensor_key(std::uint8_t owner_id, std::uint8_t lun, std::uint8_t sensor_number) {
    return static_cast<std::uint32_t>(owner_id) << 16 | (lun & LUN_MASK) << 8 | sensor_number;
}

// The instance modifier of a shared record: numeric (0, 1, ...) or alpha (A ... Z, AA, AB, ...).
std::string instance_modifier(bool alpha, int n) {
    if (!alpha) {
        return std::to_string(n);
    }
    std::string out;
    for (++n; n > 0; n = (n - 1) / ALPHABET) {
        out.insert(out.begin(), static_cast<char>('A' + (n - 1) % ALPHABET));
    }
    return out;
}

// Table 43-13, the entity ID codes.
constexpr const char* ENTITY_NAMES[] = {
    "unspecified",
    "other",
    "unknown",
    "Processor",
    "Disk or disk bay",
    "Peripheral bay",
    "System management module",
    "System board",
    "Memory module",
    "Processor module",
    "Power supply",
    "Add-in card",
    "Front panel board",
    "Back panel board",
    "Power system board",
    "Drive backplane",
    "System internal expansion board",
    "Other system board",
    "Processor board",
    "Power unit / power domain",
    "Power module / DC-to-DC converter",
    "Power management / power distribution board",
    "Chassis back panel board",
    "System chassis",
    "Sub-chassis",
    "Other chassis board",
    "Disk drive bay",
    "Peripheral bay",
    "Device bay",
    "Fan / cooling device",
    "Cooling unit / cooling domain",
    "Cable / interconnect",
    "Memory device",
    "System management software",
    "System firmware",
    "Operating system",
    "System bus",
    "Group",
    "Remote management communication device",
    "External environment",
    "Battery",
    "Processing blade",
    "Connectivity switch",
    "Processor/memory module",
    "I/O module",
    "Processor/IO module",
    "Management controller firmware",
    "IPMI channel",
    "PCI bus",
    "PCI Express bus",
    "SCSI bus (parallel)",
    "SATA / SAS bus",
    "Processor / front-side bus",
    "Real time clock (RTC)",
    nullptr,
    "Air inlet",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "Air inlet",
    "Processor",
    "Baseboard",
};
constexpr std::size_t ENTITY_COUNT = sizeof ENTITY_NAMES / sizeof ENTITY_NAMES[0];

}  // namespace

std::string entity_name(std::uint8_t entity_id) {
    if (entity_id < ENTITY_COUNT && ENTITY_NAMES[entity_id] != nullptr) {
        return ENTITY_NAMES[entity_id];
    }
    char text[16];
    std::snprintf(text, sizeof text, "entity %02Xh", entity_id);
    return text;
}

SensorIndex::SensorIndex(const SdrRepository& repository) {
    records_.reserve(repository.records.size());
    for (const auto& bytes : repository.records) {
        SdrRecord record;
        if (!parse_sdr_record(bytes.data(), bytes.size(), record)) {
            continue;
        }
        if (record.type == SDR_MC_DEVICE_LOCATOR) {
            controllers_.emplace(record.owner_id, record.id_string);
        } else {
            records_.push_back(std::move(record));
        }
    }
    // Indexed once the vector no longer moves: each name points at its record.
    for (const SdrRecord& record : records_) {
        const bool has_units = record.type != SDR_EVENT_ONLY && record.event_reading_type == 0x01;
        for (int i = 0; i < record.share_count; ++i) {
            SensorName sensor;
            sensor.name = record.id_string;
            if (record.share_count > 1) {
                sensor.name += instance_modifier(record.modifier_alpha, record.modifier_offset + i);
            }
            const int instance = (record.entity_instance & INSTANCE_MASK) +
                                 (record.entity_instance_increments ? i : 0);
            sensor.entity = entity_name(record.entity_id) + " " + std::to_string(instance);
            if (has_units) {
                sensor.unit = units_text(record.units);
            }
            sensor.record = &record;
            const auto number = static_cast<std::uint8_t>(record.sensor_number + i);
            // The first record for a sensor holds; a repository should not name one twice.
            sensors_.emplace(sensor_key(record.owner_id, record.owner_lun, number),
                             std::move(sensor));
        }
    }
}

std::optional<std::string> SensorIndex::controller_name(std::uint16_t generator_id) const {
    const auto slave_address = static_cast<std::uint8_t>(generator_id & 0xFF);
    if ((slave_address & SOFTWARE_ID) != 0) {
        return std::nullopt;
    }
    const auto found = controllers_.find(slave_address);
    if (found == controllers_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<SensorName> SensorIndex::find(std::uint16_t generator_id,
                                            std::uint8_t sensor_number) const {
    const auto owner_id = static_cast<std::uint8_t>(generator_id & 0xFF);
    const auto lun = static_cast<std::uint8_t>(generator_id >> 8);
    const auto found = sensors_.find(sensor_key(owner_id, lun, sensor_number));
    if (found == sensors_.end()) {
        return std::nullopt;
    }
    return found->second;
}

}  // namespace tovrin
