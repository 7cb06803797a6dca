#include "cli/cli_options.h"

#include <getopt.h>

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "protocol/datagram_channel.h"

namespace tovrin {

std::string cli_usage() {
    return "Usage:\n"
           "  tovrin-cli [OPTIONS] ADDRESS logon [SECONDS]\n"
           "  tovrin-cli [OPTIONS] ADDRESS dump FILE [--clear]   (FILE \"-\" writes the dump to "
           "standard output)\n"
           "  tovrin-cli [OPTIONS] ADDRESS clear\n"
           "  tovrin-cli [OPTIONS] ADDRESS list [--json|--csv] [--clear]   (the SEL's events, "
           "decoded, on\n"
           "                           standard output)\n"
           "  tovrin-cli decode [--json|--csv] [--sdr F] FILE...  (saved dump files decoded; FILE "
           "\"-\" is standard input)\n"
           "  tovrin-cli [OPTIONS] ADDRESS sdr-save FILE   (the SDR repository, in the cache's "
           "format)\n"
           "ADDRESS: an IPv4 address (192.168.0.120), an IPv6 address (fd00::12) or a host name,\n"
           "  looked up once at the start (the status line says which address is used)\n"
           "Options:\n"
           "  -U, --user NAME          user name, 1 to 16 characters (required)\n"
           "      --password-file F    the password is the first line of F\n"
           "                           (otherwise the TOVRIN_PASSWORD environment variable, "
           "otherwise a prompt\n"
           "                           without echo when standard input is a terminal, "
           "otherwise an error);\n"
           "                           up to 20 characters for RMCP+, 16 for MD5 and straight\n"
           "      --kg-file F          RMCP+: the BMC key (K_G) is the first line of F, as the "
           "BMC shows it:\n"
           "                           40 hex digits (or up to 40 after 0x) or up to 20 "
           "characters;\n"
           "                           without it the password serves as the key\n"
           "  -L, --privilege LEVEL    user, operator or administrator (default): the session's "
           "privilege;\n"
           "                           dump and list need user, clear needs operator\n"
           "  -p, --port PORT          UDP port of the BMC, default " +
           std::to_string(RMCP_PORT) +
           "\n"
           "      --pace MS            pause after each SEL request, default " +
           std::to_string(CLI_DEFAULT_PACE_MS) +
           " (a gentler run for a BMC\n"
           "                           that needs one)\n"
           "      --timeout SECONDS    longest wait for the answer to any one request, resends\n"
           "                           included, default " +
           std::to_string(CLI_DEFAULT_TIMEOUT_SECONDS) +
           " (0: no limit)\n"
           "      --auth METHOD        auto (default), rmcp+, md5 or straight; auto asks the BMC "
           "and takes\n"
           "                           RMCP+ (IPMI v2.0), else MD5, never straight password\n"
           "  -C, --cipher-suite N     RMCP+ cipher suite 3 or 17; default the strongest the BMC "
           "offers\n"
           "  -q, --quiet              no status lines\n"
           "      --json               list, decode: JSON Lines, one object per record\n"
           "      --csv                list, decode: CSV (RFC 4180) with a header row\n"
           "      --clear              dump, list: clear the SEL after saving every record, once "
           "the log\n"
           "                           has stood still; records added meanwhile are saved "
           "first\n"
           "      --no-sdr             list: no sensor names (the SDR repository is not read)\n"
           "      --no-sdr-cache       list: read the SDR repository afresh, not from the cache\n"
           "      --sdr FILE           decode: the sensors' names from FILE (written by "
           "sdr-save)\n"
           "  -h, --help    --version\n"
           "The password and the BMC key are wiped from memory once the logon has used them, and\n"
           "TOVRIN_PASSWORD is removed from the environment once read; the process cannot be\n"
           "dumped or read by others (Linux). A repeated Ctrl-C or termination signal within a\n"
           "second still ends the session cleanly; one later ends the program at once.\n"
           "Exit status: 0 success, 1 the operation failed, 2 usage error.\n";
}

namespace {

constexpr std::size_t ADDRESS_LIMIT = 255;  // the longest host name
constexpr std::size_t NAME_LIMIT = 16;
constexpr const char* CLEAR_IS_FOR =
    "--clear is for dump and list (the clear operation clears alone)";

// A whole decimal number within [low, high], nothing else.
bool parse_number(const char* text, std::uint64_t low, std::uint64_t high, std::uint64_t& value) {
    if (*text == '\0' || std::strlen(text) > 10) {
        return false;
    }
    value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return false;
        }
        value = value * 10 + static_cast<std::uint64_t>(*p - '0');
    }
    return value >= low && value <= high;
}

// Long options answer with codes of their own, so that an error can tell "--user" from "-U".
enum LongOption : int {
    LONG_USER = 0x100,
    LONG_PASSWORD_FILE,
    LONG_KG_FILE,
    LONG_PRIVILEGE,
    LONG_PORT,
    LONG_PACE,
    LONG_TIMEOUT,
    LONG_AUTH,
    LONG_CIPHER_SUITE,
    LONG_QUIET,
    LONG_JSON,
    LONG_CSV,
    LONG_CLEAR,
    LONG_HELP,
    LONG_VERSION,
    LONG_NO_SDR,
    LONG_NO_SDR_CACHE,
    LONG_SDR,
};

constexpr option LONG_OPTIONS[] = {
    {"user", required_argument, nullptr, LONG_USER},
    {"password-file", required_argument, nullptr, LONG_PASSWORD_FILE},
    {"kg-file", required_argument, nullptr, LONG_KG_FILE},
    {"privilege", required_argument, nullptr, LONG_PRIVILEGE},
    {"port", required_argument, nullptr, LONG_PORT},
    {"pace", required_argument, nullptr, LONG_PACE},
    {"timeout", required_argument, nullptr, LONG_TIMEOUT},
    {"auth", required_argument, nullptr, LONG_AUTH},
    {"cipher-suite", required_argument, nullptr, LONG_CIPHER_SUITE},
    {"quiet", no_argument, nullptr, LONG_QUIET},
    {"json", no_argument, nullptr, LONG_JSON},
    {"csv", no_argument, nullptr, LONG_CSV},
    {"clear", no_argument, nullptr, LONG_CLEAR},
    {"help", no_argument, nullptr, LONG_HELP},
    {"version", no_argument, nullptr, LONG_VERSION},
    {"no-sdr", no_argument, nullptr, LONG_NO_SDR},
    {"no-sdr-cache", no_argument, nullptr, LONG_NO_SDR_CACHE},
    {"sdr", required_argument, nullptr, LONG_SDR},
    {nullptr, 0, nullptr, 0},
};

// "-": operands come back in order (code 1) wherever they stand among the options, whatever
// POSIXLY_CORRECT says. ":": a missing value is told apart from an unknown option.
constexpr char SHORT_OPTIONS[] = "-:U:L:p:C:qh";

struct AuthName {
    const char* name;
    AuthChoice choice;
};

constexpr AuthName AUTH_NAMES[] = {
    {"auto", AuthChoice::AUTO},
    {"rmcp+", AuthChoice::RMCP_PLUS},
    {"md5", AuthChoice::MD5},
    {"straight", AuthChoice::STRAIGHT_PASSWORD},
};

struct PrivilegeName {
    const char* name;
    std::uint8_t level;
};

constexpr PrivilegeName PRIVILEGE_NAMES[] = {
    {"user", PRIVILEGE_USER},
    {"operator", PRIVILEGE_OPERATOR},
    {"administrator", PRIVILEGE_ADMINISTRATOR},
};

// Only digits and dots: meant as an IPv4 address, and never handed to the resolver as a name.
bool looks_like_ipv4(const std::string& text) {
    return text.find_first_not_of("0123456789.") == std::string::npos;
}

// Letters, digits, '-' and '.' for a name; ':' and '%' (with a scope) for an IPv6 address.
bool address_characters(const std::string& text) {
    return !text.empty() && text.find_first_not_of(
                                "abcdefghijklmnopqrstuvwxyz"
                                "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                "0123456789-.:%_") == std::string::npos;
}

const option* long_option(int code) {
    for (const option& o : LONG_OPTIONS) {
        if (o.name != nullptr && o.val == code) {
            return &o;
        }
    }
    return nullptr;
}

// getopt_long takes any unambiguous abbreviation ("--password" for "--password-file"); only the
// whole name is this tool's interface.
bool spelled_out(std::string_view element, const option& o) {
    if (element.substr(0, 2) != "--") {
        return false;
    }
    element.remove_prefix(2);
    return element.substr(0, element.find('=')) == o.name;
}

class Parser {
  public:
    Parser(int argc, const char* const* argv, CliOptions& options, std::string& error)
        : argv_(argv, argv + argc), options_(options), error_(error) {
        // getopt_long may reorder the array it is given: it gets a copy, never the caller's.
        argv_.push_back(nullptr);
    }

    CliParse run() {
        std::vector<const char*> operands;
        bool user_given = false;
        bool format_given = false;
        const int argc = static_cast<int>(argv_.size()) - 1;
        char* const* argv = const_cast<char* const*>(argv_.data());
        opterr = 0;  // the errors are said here, in one line
        optind = 0;  // a full fresh start, however getopt was left by an earlier call
        for (;;) {
            const int code = ::getopt_long(argc, argv, SHORT_OPTIONS, LONG_OPTIONS, nullptr);
            if (code == -1) {
                break;
            }
            if (code == 1) {
                operands.push_back(optarg);
                continue;
            }
            if (code == ':') {
                return missing_value();
            }
            if (code == '?') {
                return unknown_option();
            }
            if (code >= LONG_USER && !spelled_out(option_element(code), *long_option(code))) {
                return fail(std::string("unknown option ") + option_element(code));
            }
            switch (code) {
                case 'h':
                case LONG_HELP:
                    return CliParse::HELP;
                case LONG_VERSION:
                    return CliParse::VERSION;
                case 'U':
                case LONG_USER:
                    options_.user_name = optarg;
                    user_given = true;
                    break;
                case LONG_PASSWORD_FILE:
                    options_.password_file = optarg;
                    break;
                case LONG_KG_FILE:
                    options_.kg_file = optarg;
                    break;
                case 'L':
                case LONG_PRIVILEGE:
                    if (!privilege_level(optarg)) {
                        return CliParse::USAGE_ERROR;
                    }
                    break;
                case 'p':
                case LONG_PORT:
                    if (!number(optarg, 1, 65535, "--port takes a UDP port, 1 to 65535",
                                options_.port)) {
                        return CliParse::USAGE_ERROR;
                    }
                    break;
                case LONG_PACE:
                    if (!number(optarg, 0, 60000, "--pace takes milliseconds, 0 to 60000",
                                options_.pace_ms)) {
                        return CliParse::USAGE_ERROR;
                    }
                    break;
                case LONG_TIMEOUT:
                    if (!number(optarg, 0, 86400, "--timeout takes seconds, 0 to 86400",
                                options_.timeout_seconds)) {
                        return CliParse::USAGE_ERROR;
                    }
                    break;
                case LONG_AUTH:
                    if (!auth_method(optarg)) {
                        return CliParse::USAGE_ERROR;
                    }
                    break;
                case 'C':
                case LONG_CIPHER_SUITE:
                    if (std::strcmp(optarg, "3") != 0 && std::strcmp(optarg, "17") != 0) {
                        return fail("--cipher-suite takes 3 or 17");
                    }
                    options_.cipher_suite = static_cast<std::uint8_t>(std::atoi(optarg));
                    break;
                case 'q':
                case LONG_QUIET:
                    options_.quiet = true;
                    break;
                case LONG_JSON:
                case LONG_CSV:
                    if (format_given) {
                        return fail("give one of --json and --csv");
                    }
                    format_given = true;
                    options_.format = code == LONG_JSON ? EventFormat::JSON : EventFormat::CSV;
                    break;
                case LONG_CLEAR:
                    options_.clear_after_save = true;
                    break;
                case LONG_NO_SDR:
                    options_.use_sdr = false;
                    sdr_option_ = "--no-sdr";
                    break;
                case LONG_NO_SDR_CACHE:
                    options_.use_sdr_cache = false;
                    sdr_option_ = "--no-sdr-cache";
                    break;
                case LONG_SDR:
                    options_.sdr_file = optarg;
                    break;
            }
        }
        // After "--" everything left is an operand.
        for (int i = optind; i < argc; ++i) {
            operands.push_back(argv_[static_cast<std::size_t>(i)]);
        }
        // decode needs no BMC: no address, no user.
        if (!operands.empty() && std::strcmp(operands[0], "decode") == 0) {
            options_.operation = CliOperation::DECODE;
            options_.decode_files.assign(operands.begin() + 1, operands.end());
            if (options_.decode_files.empty()) {
                return fail("decode takes one or more FILEs (\"-\" for standard input)");
            }
            if (options_.clear_after_save) {
                return fail(CLEAR_IS_FOR);
            }
            if (!sdr_option_.empty()) {
                return fail(sdr_option_ + " is for list");
            }
            return CliParse::RUN;
        }
        if (!options_.sdr_file.empty()) {
            return fail("--sdr is for decode (sdr-save FILE writes one)");
        }
        if (!user_given) {
            return fail("a user name is required (-U NAME)");
        }
        if (options_.cipher_suite != 0 && options_.auth != AuthChoice::RMCP_PLUS &&
            options_.auth != AuthChoice::AUTO) {
            return fail("--cipher-suite is for RMCP+ sessions (--auth rmcp+ or auto)");
        }
        if (!options_.kg_file.empty() && options_.auth != AuthChoice::RMCP_PLUS &&
            options_.auth != AuthChoice::AUTO) {
            return fail("--kg-file is for RMCP+ sessions (--auth rmcp+ or auto)");
        }
        if (options_.user_name.empty() || options_.user_name.size() > NAME_LIMIT) {
            return fail("the user name must be 1 to 16 characters");
        }
        return operands_of(operands);
    }

  private:
    CliParse fail(const std::string& message) {
        error_ = message;
        return CliParse::USAGE_ERROR;
    }

    // The argument that held the option getopt_long just returned: the one before its value when
    // the value came as the next argument.
    const char* option_element(int code) const {
        const char* last = argv_[static_cast<std::size_t>(optind - 1)];
        const bool separate_value =
            long_option(code)->has_arg == required_argument && optarg == last;
        return separate_value ? argv_[static_cast<std::size_t>(optind - 2)] : last;
    }

    // A long option's argument is the last one taken; a short one is named by its letter.
    CliParse missing_value() {
        const option* long_form = long_option(optopt);
        if (long_form == nullptr) {
            return fail(std::string("-") + static_cast<char>(optopt) + " needs a value");
        }
        const char* element = argv_[static_cast<std::size_t>(optind - 1)];
        if (!spelled_out(element, *long_form)) {
            return fail(std::string("unknown option ") + element);
        }
        return fail(std::string(element) + " needs a value");
    }

    // optopt is 0 for an unknown or ambiguous long option, a long option's code when it was given
    // a value it does not take, else the unknown letter.
    CliParse unknown_option() {
        if (optopt == 0 || long_option(optopt) != nullptr) {
            return fail(std::string("unknown option ") +
                        argv_[static_cast<std::size_t>(optind - 1)]);
        }
        return fail(std::string("unknown option -") + static_cast<char>(optopt));
    }

    bool privilege_level(const char* text) {
        for (const PrivilegeName& entry : PRIVILEGE_NAMES) {
            if (std::strcmp(text, entry.name) == 0) {
                options_.privilege = entry.level;
                return true;
            }
        }
        error_ =
            std::string("--privilege takes user, operator or administrator, not '") + text + "'";
        return false;
    }

    bool auth_method(const char* text) {
        for (const AuthName& entry : AUTH_NAMES) {
            if (std::strcmp(text, entry.name) == 0) {
                options_.auth = entry.choice;
                return true;
            }
        }
        error_ = std::string("--auth takes auto, rmcp+, md5 or straight, not '") + text + "'";
        return false;
    }

    // An option's number; false, with the error said, when it is out of range.
    template <typename Number>
    bool number(const char* text, std::uint64_t low, std::uint64_t high, const char* message,
                Number& target) {
        std::uint64_t value = 0;
        if (!parse_number(text, low, high, value)) {
            error_ = message;
            return false;
        }
        target = static_cast<Number>(value);
        return true;
    }

    CliParse operands_of(const std::vector<const char*>& operands) {
        if (operands.size() < 2) {
            return fail("give an ADDRESS and an operation: logon, dump, clear, list or sdr-save");
        }
        options_.address = operands[0];
        std::uint32_t ignored = 0;
        if (looks_like_ipv4(options_.address) &&
            !parse_ipv4_address(options_.address.c_str(), ignored)) {
            return fail("'" + options_.address + "' is not an IPv4 address such as 192.168.0.120");
        }
        if (options_.address.size() > ADDRESS_LIMIT || !address_characters(options_.address)) {
            return fail("'" + options_.address +
                        "' is neither an IPv4 or IPv6 address nor a host name");
        }
        const std::string operation = operands[1];
        const std::size_t extra = operands.size() - 2;
        if (operation == "logon") {
            options_.operation = CliOperation::LOGON;
            if (extra > 1) {
                return fail("logon takes at most one value, the SECONDS to stay connected");
            }
            std::uint64_t seconds = 0;
            if (extra == 1 && !parse_number(operands[2], 0, 86400, seconds)) {
                return fail("logon SECONDS must be a whole number from 0 to 86400");
            }
            options_.logon_seconds = static_cast<std::uint32_t>(seconds);
        } else if (operation == "dump") {
            options_.operation = CliOperation::DUMP;
            if (extra != 1) {
                return fail("dump takes one FILE (\"-\" for standard output)");
            }
            options_.dump_file = operands[2];
            if (options_.dump_file.empty() || options_.dump_file.size() >= DUMP_PATH_SIZE) {
                return fail("the dump FILE name must be 1 to 259 characters");
            }
        } else if (operation == "list") {
            options_.operation = CliOperation::LIST;
            if (extra != 0) {
                return fail("list takes no further values (--json or --csv choose the form)");
            }
        } else if (operation == "clear") {
            options_.operation = CliOperation::CLEAR;
            if (extra != 0) {
                return fail("clear takes no further values");
            }
        } else if (operation == "sdr-save") {
            options_.operation = CliOperation::SDR_SAVE;
            if (extra != 1) {
                return fail("sdr-save takes one FILE");
            }
            options_.sdr_file = operands[2];
        } else {
            return fail("unknown operation '" + operation +
                        "': use logon, dump, clear, list or sdr-save");
        }
        if (!sdr_option_.empty() && options_.operation != CliOperation::LIST) {
            return fail(sdr_option_ + " is for list");
        }
        if (options_.format != EventFormat::TABLE && options_.operation != CliOperation::LIST) {
            return fail("--json and --csv are for list and decode");
        }
        if (options_.clear_after_save && options_.operation != CliOperation::DUMP &&
            options_.operation != CliOperation::LIST) {
            return fail(CLEAR_IS_FOR);
        }
        return CliParse::RUN;
    }

    std::vector<const char*> argv_;
    CliOptions& options_;
    std::string& error_;
    std::string sdr_option_;  // the last of --no-sdr and --no-sdr-cache given
};

}  // namespace

CliParse parse_cli_options(int argc, const char* const* argv, CliOptions& options,
                           std::string& error) {
    return Parser(argc, argv, options, error).run();
}

}  // namespace tovrin
