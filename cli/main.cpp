// tovrin-cli: log on to a BMC, dump, list or clear its System Event Log, and decode saved dumps,
// from scripts and terminals.
#include <atomic>
#include <cstdio>

#include "cli/cli_decode.h"
#include "cli/cli_options.h"
#include "cli/cli_run.h"
#include "cli/console.h"
#include "cli/password_source.h"

int main(int argc, char** argv) {
    tovrin::prepare_standard_streams();
    tovrin::CliOptions options;
    std::string error;
    switch (tovrin::parse_cli_options(argc, argv, options, error)) {
        case tovrin::CliParse::HELP:
            std::fputs(tovrin::cli_usage().c_str(), stdout);
            return tovrin::CLI_EXIT_SUCCESS;
        case tovrin::CliParse::VERSION:
            std::puts("tovrin-cli " TOVRIN_VERSION);
            return tovrin::CLI_EXIT_SUCCESS;
        case tovrin::CliParse::USAGE_ERROR:
            std::fprintf(stderr, "tovrin-cli: %s (see tovrin-cli --help)\n", error.c_str());
            return tovrin::CLI_EXIT_USAGE;
        case tovrin::CliParse::RUN:
            break;
    }
    if (options.operation == tovrin::CliOperation::DECODE) {
        tovrin::set_binary_standard_output();
        return tovrin::run_cli_decode(options);
    }
    // Before the password is in memory.
    tovrin::keep_memory_private();
    tovrin::Secret password;
    tovrin::Secret bmc_key;
    if (!tovrin::read_password(options, password, error) ||
        (!options.kg_file.empty() && !tovrin::read_bmc_key(options, bmc_key, error))) {
        std::fprintf(stderr, "tovrin-cli: %s\n", error.c_str());
        return tovrin::CLI_EXIT_USAGE;
    }
    for (const std::string* key_file : {&options.password_file, &options.kg_file}) {
        if (key_file->empty() || options.quiet) {
            continue;
        }
        if (const std::string warning = tovrin::key_file_warning(*key_file); !warning.empty()) {
            std::fprintf(stderr, "%s\n", warning.c_str());
        }
    }
    if ((options.operation == tovrin::CliOperation::DUMP && options.dump_file == "-") ||
        options.operation == tovrin::CliOperation::LIST) {
        tovrin::set_binary_standard_output();
    }
    // Static: a console's handler may still run as the process exits.
    static std::atomic<bool> interrupted{false};
    tovrin::install_interrupt_handler(interrupted);
    return tovrin::run_cli_operation(options, password, bmc_key, interrupted);
}
