// The three printed forms of decoded SEL events: a table a person reads at a terminal, JSON Lines
// (one object per record) and CSV (RFC 4180, with a header row). Each is one way of printing the
// decoder's event value, nothing more.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "sdr/sdr_repository.h"
#include "sel/sel_event.h"

namespace tovrin {

enum class EventFormat { TABLE, JSON, CSV };

// What the SDR repository says of an event: its sensor's name, entity and unit, for a threshold
// event of a sensor with a conversion its trigger reading and threshold in that unit, and the name
// of the controller that logged it.
struct EventSensor {
    bool known = false;  // the repository holds the sensor
    std::string name;
    std::string entity;
    std::string unit;
    std::optional<double> reading;
    std::optional<double> threshold;
    int decimals = 0;  // the places the readings are printed with
    std::string generator_name;
};

// Nothing without a repository (null), for a record that is not a system event, or of which the
// repository says nothing.
std::optional<EventSensor> event_sensor(const SelEvent& event, const SensorIndex* index);

// The names of the JSON object's members and of the CSV columns, in their order.
extern const char* const EVENT_FIELDS[];
extern const std::size_t EVENT_FIELD_COUNT;

// One event as one JSON object on one line, without the line end.
std::string event_json(const SelEvent& event, const EventSensor* sensor = nullptr);

// One event as one CSV record, without the line end.
std::string event_csv(const SelEvent& event, const EventSensor* sensor = nullptr);

// One event as one table row, without the line end; the columns line up with event_table_header().
std::string event_table_row(const SelEvent& event, const EventSensor* sensor = nullptr);
std::string event_table_header();

// Writes the header (table, CSV) before the first event and every event as one line: LF for the
// table and JSON Lines, CR LF for CSV as RFC 4180 has it. Written to a binary stream, so the bytes
// are the same on every platform. With flush_each_line (events read live from a BMC) each line is
// flushed as it is written. False once a write failed.
class EventWriter {
  public:
    EventWriter(std::FILE* stream, EventFormat format, bool flush_each_line)
        : stream_(stream), format_(format), flush_each_line_(flush_each_line) {}

    bool write(const SelEvent& event, const EventSensor* sensor = nullptr);
    // Every line written so far is where it goes (on disk, for a file); false once a write failed.
    bool keep();
    // The header, when no event brought it yet (a run that found none), and the last flush.
    bool finish();

  private:
    bool header();
    bool put(const std::string& line);

    std::FILE* stream_;
    EventFormat format_;
    bool flush_each_line_;
    bool header_written_ = false;
    bool failed_ = false;
};

}  // namespace tovrin
