// tovrin-cli decode: saved SEL dump files (or files of 16 hex record bytes a line) decoded offline,
// no BMC and no password, the events on standard output in the chosen form.
#pragma once

#include "cli/cli_options.h"

namespace tovrin {

// Every line that holds no record is named on standard error with its file and line number and
// the others are still decoded. CLI_EXIT_FAILED when a line was refused, a file could not be read
// or the output could not be written.
int run_cli_decode(const CliOptions& options);

}  // namespace tovrin
