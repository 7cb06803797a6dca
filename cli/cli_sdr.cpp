#include "cli/cli_sdr.h"

#include <filesystem>
#include <system_error>

#include "cli/cache_folder.h"

namespace tovrin {

namespace {

std::string bmc_of(const CliOptions& options) {
    return options.address + " " + std::to_string(options.port);
}

}  // namespace

CliSdr::CliSdr(const CliOptions& options, StatusLine status)
    : options_(options), status_(std::move(status)) {
    copy_.bmc = bmc_of(options);
    if (options.operation != CliOperation::LIST) {
        return;
    }
    const std::string folder = user_cache_folder();
    if (folder.empty()) {
        return;
    }
    cache_path_ = sdr_cache_path(folder, options.address, options.port);
    if (!options.use_sdr_cache) {
        return;
    }
    SdrCacheFile cached;
    switch (read_sdr_cache(cache_path_, cached)) {
        case SdrCacheRead::MISSING:
            return;
        case SdrCacheRead::DAMAGED:
            status_("SDR cache ignored, damaged: " + cache_path_);
            return;
        case SdrCacheRead::READ:
            break;
    }
    if (cached.bmc != copy_.bmc) {
        status_("SDR cache ignored, another BMC's: " + cache_path_);
        return;
    }
    copy_ = std::move(cached);
    cache_loaded_ = true;
}

bool CliSdr::sdr_copy_current(std::uint32_t last_addition, std::uint32_t last_erase) {
    return cache_loaded_ && copy_.repository.last_addition == last_addition &&
           copy_.repository.last_erase == last_erase;
}

void CliSdr::begin_sdr_read(std::uint32_t last_addition, std::uint32_t last_erase) {
    fresh_ = true;
    copy_.repository = SdrRepository{last_addition, last_erase, {}};
}

void CliSdr::take_sdr_record(const std::uint8_t* record, std::size_t length) {
    copy_.repository.records.emplace_back(record, record + length);
}

void CliSdr::end_sdr_read(bool complete) {
    complete_ = complete;
}

bool CliSdr::finish_read() {
    if (!complete_) {
        status_(options_.operation == CliOperation::SDR_SAVE
                    ? "SDR repository not saved"
                    : "Events without sensor names: the SDR repository was not read");
        return false;
    }
    index_ = std::make_unique<SensorIndex>(copy_.repository);
    const std::string count = std::to_string(copy_.repository.records.size());
    if (options_.operation == CliOperation::SDR_SAVE) {
        if (!write_sdr_cache(options_.sdr_file, copy_)) {
            status_("Error, Unable to write file " + options_.sdr_file);
            return false;
        }
        status_("SDR saved: " + count + " records");
        return true;
    }
    if (!fresh_) {
        status_("Sensor names from the cache: " + count + " records");
        return true;
    }
    status_("SDR repository read: " + count + " records");
    if (!cache_path_.empty()) {
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(cache_path_).parent_path(),
                                            ignored);
        if (!write_sdr_cache(cache_path_, copy_)) {
            status_("SDR cache not written: " + cache_path_);
        }
    }
    return true;
}

}  // namespace tovrin
