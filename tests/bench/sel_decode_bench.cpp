// Decoding speed: SEL records decoded per second, and dump lines read back, decoded and printed as
// JSON per second, over records that walk through the sensor types and offsets.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "cli/event_output.h"
#include "sel/sel_event.h"
#include "sel/sel_line_parse.h"
#include "sel/sel_text.h"

namespace tovrin {
namespace {

constexpr std::size_t SAMPLE = 4096;

// Records of every sensor type 00h-2Fh and event/reading types threshold, generic and
// sensor-specific, with event data that asks for the extensions.
std::vector<std::array<std::uint8_t, 16>> sample_records() {
    constexpr std::uint8_t EVENT_TYPES[] = {0x01, 0x03, 0x07, 0x0B, 0x6F, 0x6F, 0x6F, 0x72};
    std::vector<std::array<std::uint8_t, 16>> records;
    for (std::size_t i = 0; i < SAMPLE; ++i) {
        const auto n = static_cast<std::uint8_t>(i);
        records.push_back({n, static_cast<std::uint8_t>(i >> 8), 0x02, 0x1D, 0x2C, 0x3B, 0x4A, 0x20,
                           0x00, 0x04, static_cast<std::uint8_t>(i % 0x30), n,
                           static_cast<std::uint8_t>(EVENT_TYPES[i % 8] | (i & 0x80)),
                           static_cast<std::uint8_t>(0xF0 | (i / 8 % 16)), 0x21, 0x13});
    }
    return records;
}

void BM_DecodeSelRecord(benchmark::State& state) {
    const auto records = sample_records();
    SelEvent event;
    std::size_t next = 0;
    for (auto _ : state) {
        std::uint8_t record[16];
        std::copy(records[next].begin(), records[next].end(), record);
        decode_sel_record(record, event);
        benchmark::DoNotOptimize(event);
        next = (next + 1) % SAMPLE;
    }
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeSelRecord);

// What decode --json does per line, short of the write.
void BM_DumpLineToJson(benchmark::State& state) {
    std::vector<SelLine> lines(SAMPLE);
    const auto records = sample_records();
    for (std::size_t i = 0; i < SAMPLE; ++i) {
        write_record_line(records[i].data(), lines[i], static_cast<std::int32_t>(i + 1));
    }
    SelEvent event;
    std::size_t next = 0;
    for (auto _ : state) {
        std::uint8_t record[16];
        const SelLine& line = lines[next];
        benchmark::DoNotOptimize(parse_sel_line({line.text, line.length}, record));
        decode_sel_record(record, event);
        benchmark::DoNotOptimize(event_json(event));
        next = (next + 1) % SAMPLE;
    }
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DumpLineToJson);

}  // namespace
}  // namespace tovrin
