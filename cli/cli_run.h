// One run of tovrin-cli: a session worker carries out the operation while the main thread serves
// its reports, prints the status lines and decides the exit status.
#pragma once

#include <atomic>
#include <string>

#include "cli/cli_options.h"
#include "cli/password_source.h"

namespace tovrin {

constexpr int CLI_EXIT_SUCCESS = 0;
constexpr int CLI_EXIT_FAILED = 1;
constexpr int CLI_EXIT_USAGE = 2;

// `interrupted` is set from outside (Ctrl-C); the session then ends cleanly and the run fails.
// `password` and `bmc_key` (length 0: none) are wiped as soon as the worker has its copies, which
// are wiped in turn once the logon is over.
int run_cli_operation(const CliOptions& options, Secret& password, Secret& bmc_key,
                      const std::atomic<bool>& interrupted);

}  // namespace tovrin
