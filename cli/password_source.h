// Where the command line takes the password and the BMC key from: never an argument, so that they
// stay out of process listings and shell histories. Both are held in buffers of their own, never in
// strings that leave copies behind as they grow, and wiped once used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "cli/cli_options.h"

namespace tovrin {

// Room for the line a secret is read from: a longer one is refused, never cut.
constexpr std::size_t SECRET_LINE_CAPACITY = 256;

struct Secret {
    std::uint8_t bytes[SECRET_LINE_CAPACITY] = {};
    std::size_t length = 0;

    Secret() = default;
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    ~Secret() { wipe(); }
    void wipe();
};

// From --password-file (its first line), else TOVRIN_PASSWORD, else a prompt without echo when
// standard input is a terminal. TOVRIN_PASSWORD leaves the environment whichever is used. Up to 20
// bytes (RMCP+), 16 for MD5 and straight password. On failure `error` holds a one-line explanation.
bool read_password(const CliOptions& options, Secret& password, std::string& error);

// The BMC key from the first line of --kg-file, as BMCs show it: 40 hex digits, or up to 40 after
// "0x", or text of up to 20 characters.
bool read_bmc_key(const CliOptions& options, Secret& key, std::string& error);

// The warning for a key file that group or others may read, or an empty text.
std::string key_file_warning(const std::string& path);

}  // namespace tovrin
