#include <cstdint>

#include "cli/event_output.h"
#include "sdr/sdr_conversion.h"

namespace tovrin {

namespace {

constexpr std::uint8_t EVENT_READING_THRESHOLD = 0x01;
// Event data 1 of a threshold event: bits 7-6 and 5-4 say what event data 2 and 3 hold.
constexpr unsigned DATA_2_SHIFT = 6;
constexpr unsigned DATA_3_SHIFT = 4;
constexpr unsigned USE_MASK = 0x03;
constexpr unsigned HOLDS_TRIGGER = 0x01;  // the trigger reading (2), the trigger threshold (3)

}  // namespace

std::optional<EventSensor> event_sensor(const SelEvent& event, const SensorIndex* repository) {
    if (repository == nullptr || !event.is_system_event) {
        return std::nullopt;
    }
    const SensorIndex& index = *repository;
    EventSensor sensor;
    if (const std::optional<std::string> controller = index.controller_name(event.generator_id)) {
        sensor.generator_name = *controller;
    }
    const std::optional<SensorName> found = index.find(event.generator_id, event.sensor_number);
    if (!found) {
        return sensor.generator_name.empty() ? std::nullopt : std::optional<EventSensor>(sensor);
    }
    sensor.known = true;
    sensor.name = found->name;
    sensor.entity = found->entity;
    sensor.unit = found->unit;
    const SdrRecord& record = *found->record;
    if (event.event_reading_type != EVENT_READING_THRESHOLD || !record.has_conversion) {
        return sensor;
    }
    sensor.decimals = reading_decimals(record.conversion);
    if ((event.event_data[0] >> DATA_2_SHIFT & USE_MASK) == HOLDS_TRIGGER) {
        sensor.reading = convert_reading(record.conversion, event.event_data[1]);
    }
    if ((event.event_data[0] >> DATA_3_SHIFT & USE_MASK) == HOLDS_TRIGGER) {
        sensor.threshold = convert_reading(record.conversion, event.event_data[2]);
    }
    return sensor;
}

}  // namespace tovrin
