// A copy of a BMC's SDR repository (its records as read, with the time stamps it was read at) and
// the index that finds the sensor a system event names: by its generator (owner ID and LUN) and
// sensor number, Compact and Event-Only records standing for every sensor they share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sdr/sdr_record.h"

namespace tovrin {

struct SdrRepository {
    std::uint32_t last_addition = 0;
    std::uint32_t last_erase = 0;
    std::vector<std::vector<std::uint8_t>> records;  // header and body, in the repository's order
};

// One sensor as a person reads it.
struct SensorName {
    std::string name;    // the ID string with its instance modifier: "CPU1 Temp", "DIMM B"
    std::string entity;  // "Processor 1"
    std::string unit;    // "degrees C"; empty for a sensor without units (discrete, Event-Only)
    const SdrRecord* record = nullptr;  // for the conversion of a Full record's readings
};

// The entity ID's name (Table 43-13); "entity NNh" for codes the table lacks.
std::string entity_name(std::uint8_t entity_id);

class SensorIndex {
  public:
    explicit SensorIndex(const SdrRepository& repository);
    SensorIndex(const SensorIndex&) = delete;  // its names point into its own records
    SensorIndex& operator=(const SensorIndex&) = delete;

    // `generator_id` as the SEL record carries it (first byte low): owner ID, then channel and LUN.
    std::optional<SensorName> find(std::uint16_t generator_id, std::uint8_t sensor_number) const;

    // The name a Management Controller Device Locator record gives the controller that logged an
    // event (an IPMB slave address in the generator ID's first byte).
    std::optional<std::string> controller_name(std::uint16_t generator_id) const;

    std::size_t size() const { return sensors_.size(); }

  private:
    std::vector<SdrRecord> records_;
    std::map<std::uint32_t, SensorName> sensors_;      // by owner ID, LUN and sensor number
    std::map<std::uint8_t, std::string> controllers_;  // by slave address
};

}  // namespace tovrin
