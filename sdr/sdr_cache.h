// The SDR cache file: a copy of one BMC's repository, the format `sdr-save` writes and `decode
// --sdr` reads. Text, one item a line (LF):
//
//   tovrin-sdr 1
//   bmc 192.168.0.120 623
//   last-addition 66433D50
//   last-erase 00000000
//   record 0100510133...        (each record's bytes, header first, in upper-case hex)
//   end 2                       (the number of records)
//
// Time stamps as Get SDR Repository Info gives them, 8 hex digits. A file that departs from this in
// any way is not read at all: a damaged copy is never half trusted.
#pragma once

#include <string>

#include "sdr/sdr_repository.h"

namespace tovrin {

struct SdrCacheFile {
    std::string bmc;  // "ADDRESS PORT", whose repository this is
    SdrRepository repository;
};

// Written to a new file beside `path` and renamed over it, so that a reader sees the old copy or
// the new one, never half of one. False when it cannot be written.
bool write_sdr_cache(const std::string& path, const SdrCacheFile& cache);

enum class SdrCacheRead { READ, MISSING, DAMAGED };

SdrCacheRead read_sdr_cache(const std::string& path, SdrCacheFile& cache);

// The cache file's name for a BMC inside `folder`: characters that a file name cannot hold on every
// platform (an IPv6 address's colons) become '_'.
std::string sdr_cache_path(const std::string& folder, const std::string& address, unsigned port);

}  // namespace tovrin
