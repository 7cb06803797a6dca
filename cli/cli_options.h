// The command line of tovrin-cli: what to do, with which controller, and how.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/event_output.h"
#include "session/worker_control.h"

namespace tovrin {

constexpr std::uint32_t CLI_DEFAULT_TIMEOUT_SECONDS = 10;
// The exchange is lock-step, one request outstanding, so no BMC is hurried by leaving the pause
// out.
constexpr std::uint32_t CLI_DEFAULT_PACE_MS = 0;

enum class CliOperation { LOGON, DUMP, CLEAR, LIST, DECODE, SDR_SAVE };

struct CliOptions {
    CliOperation operation = CliOperation::LOGON;
    std::string address;  // an IPv4 or IPv6 address or a host name
    std::string user_name;
    std::string password_file;  // empty: TOVRIN_PASSWORD, else a prompt
    std::string kg_file;        // empty: no BMC key
    std::string dump_file;      // "-" is standard output
    std::uint32_t logon_seconds = 0;
    std::uint16_t port = RMCP_PORT;
    std::uint32_t pace_ms = CLI_DEFAULT_PACE_MS;
    std::uint32_t timeout_seconds = CLI_DEFAULT_TIMEOUT_SECONDS;  // 0: wait for every reply
    AuthChoice auth = AuthChoice::AUTO;
    std::uint8_t cipher_suite = 0;  // 0: the strongest the BMC offers of 17 and 3
    std::uint8_t privilege = PRIVILEGE_ADMINISTRATOR;
    bool quiet = false;
    EventFormat format = EventFormat::TABLE;  // list and decode
    bool clear_after_save = false;            // dump and list: --clear
    std::vector<std::string> decode_files;    // "-" is standard input
    // The SDR repository: list names the sensors unless --no-sdr, from the cache while it is
    // current unless --no-sdr-cache; sdr-save writes it to sdr_file, decode --sdr reads it there.
    bool use_sdr = true;
    bool use_sdr_cache = true;
    std::string sdr_file;
};

enum class CliParse { RUN, HELP, VERSION, USAGE_ERROR };

// On USAGE_ERROR, `error` holds a one-line explanation. May be called more than once.
CliParse parse_cli_options(int argc, const char* const* argv, CliOptions& options,
                           std::string& error);

// The --help text, with the defaults the options really have.
std::string cli_usage();

}  // namespace tovrin
