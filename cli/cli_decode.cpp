#include "cli/cli_decode.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "cli/cli_run.h"
#include "sdr/sdr_cache.h"
#include "sel/sel_line_parse.h"

namespace tovrin {

namespace {

// Decodes every line of `in`; false when a line held no record.
bool decode_stream(std::istream& in, const std::string& name, EventWriter& writer,
                   const SensorIndex* index) {
    bool all_read = true;
    std::string line;
    std::uint8_t record[SEL_RECORD_SIZE];
    SelEvent event;
    std::optional<EventSensor> sensor;
    for (unsigned long number = 1; std::getline(in, line); ++number) {
        switch (parse_sel_line(line, record)) {
            case SelLineParse::RECORD:
                decode_sel_record(record, event);
                sensor = event_sensor(event, index);
                writer.write(event, sensor ? &*sensor : nullptr);
                break;
            case SelLineParse::BLANK:
                break;
            case SelLineParse::NO_RECORD:
                std::fprintf(stderr, "tovrin-cli: %s:%lu: no SEL record on this line\n",
                             name.c_str(), number);
                all_read = false;
                break;
        }
    }
    if (in.bad()) {
        std::fprintf(stderr, "tovrin-cli: %s: read error\n", name.c_str());
        return false;
    }
    return all_read;
}

}  // namespace

int run_cli_decode(const CliOptions& options) {
    // A support desk's copy of the BMC's repository, as sdr-save wrote it.
    SdrCacheFile sdr;
    std::unique_ptr<SensorIndex> index;
    if (!options.sdr_file.empty()) {
        if (read_sdr_cache(options.sdr_file, sdr) != SdrCacheRead::READ) {
            std::fprintf(stderr, "tovrin-cli: %s: not an SDR file that sdr-save wrote\n",
                         options.sdr_file.c_str());
            return CLI_EXIT_FAILED;
        }
        index = std::make_unique<SensorIndex>(sdr.repository);
    }
    EventWriter writer(stdout, options.format, false);
    bool succeeded = true;
    for (const std::string& name : options.decode_files) {
        if (name == "-") {
            succeeded =
                decode_stream(std::cin, "(standard input)", writer, index.get()) && succeeded;
            continue;
        }
        std::ifstream file(name, std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "tovrin-cli: %s: cannot open the file\n", name.c_str());
            succeeded = false;
            continue;
        }
        succeeded = decode_stream(file, name, writer, index.get()) && succeeded;
    }
    if (!writer.finish()) {
        std::fprintf(stderr, "tovrin-cli: cannot write to standard output\n");
        succeeded = false;
    }
    return succeeded ? CLI_EXIT_SUCCESS : CLI_EXIT_FAILED;
}

}  // namespace tovrin
