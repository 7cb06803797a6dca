// The SDR record reader on any bytes a BMC's Get SDR answers or a cache file may carry: the parser
// with its ID string, and for a record that converts readings, every raw reading converted and
// written out with its units.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sdr/sdr_conversion.h"
#include "sdr/sdr_record.h"
#include "tests/fuzz/fuzz_support.h"

namespace tovrin::fuzz {

namespace {

// An ID string holds at most 31 bytes, and none of its forms makes more than two bytes of text of
// one (Latin-1 in UTF-8, BCD plus).
constexpr std::size_t LONGEST_ID_TEXT = 2 * 31;

}  // namespace

}  // namespace tovrin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovrin;
    using namespace tovrin::fuzz;
    // A heap copy of just the record's length, so that a read past its end is reported.
    const std::vector<std::uint8_t> bytes(data, data + size);
    SdrRecord record;
    if (!parse_sdr_record(bytes.data(), bytes.size(), record)) {
        return 0;
    }
    FUZZ_EXPECT(record.id_string.size() <= LONGEST_ID_TEXT);
    units_text(record.units);
    if (record.has_conversion) {
        const int decimals = reading_decimals(record.conversion);
        for (int raw = 0; raw <= 0xFF; ++raw) {
            if (const auto value =
                    convert_reading(record.conversion, static_cast<std::uint8_t>(raw))) {
                reading_text(*value, decimals);
            }
        }
    }
    return 0;
}
