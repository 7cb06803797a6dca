// The SDR repository as tovrin-cli uses it: for list, the cached copy of the BMC's repository
// (used while the BMC's time stamps say it is current, replaced when they change) and the index
// that names the events' sensors; for sdr-save, the repository read afresh and written to a file.
// The worker fills it on its thread; the main thread looks at it only on UM_SDR_READ, while the
// worker waits, and the worker's event sink afterwards.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "cli/cli_options.h"
#include "sdr/sdr_cache.h"
#include "sdr/sdr_repository.h"
#include "session/worker_control.h"

namespace tovrin {

using StatusLine = std::function<void(const std::string&)>;

class CliSdr : public SdrSink {
  public:
    // list: loads the cache (a damaged or foreign one is ignored, said through `status`).
    CliSdr(const CliOptions& options, StatusLine status);

    bool sdr_copy_current(std::uint32_t last_addition, std::uint32_t last_erase) override;
    void begin_sdr_read(std::uint32_t last_addition, std::uint32_t last_erase) override;
    void take_sdr_record(const std::uint8_t* record, std::size_t length) override;
    void end_sdr_read(bool complete) override;

    // On UM_SDR_READ: writes the cache (list) or the file (sdr-save) and builds the index. False
    // when sdr-save could not read or write the repository.
    bool finish_read();

    // Null until a complete repository is known.
    const SensorIndex* index() const { return index_.get(); }

  private:
    const CliOptions& options_;
    StatusLine status_;
    std::string cache_path_;
    bool cache_loaded_ = false;
    bool fresh_ = false;  // read from the BMC in this run, not taken from the cache
    bool complete_ = false;
    SdrCacheFile copy_;
    std::unique_ptr<SensorIndex> index_;
};

}  // namespace tovrin
