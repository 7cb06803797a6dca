#include "cli/password_source.h"

#include <cstdio>
#include <cstdlib>

#include "cli/console.h"
#include "protocol/crypto.h"
#include "protocol/lan_frame.h"
#include "protocol/rmcp_plus.h"

namespace tovrin {

namespace {

constexpr char PROMPT[] = "Password: ";
constexpr char PASSWORD_VARIABLE[] = "TOVRIN_PASSWORD";
constexpr std::size_t HEX_KEY_DIGITS = 2 * RMCP_PLUS_KEY_SIZE;

// Past the buffer, the length stops one above its size: too long, whatever the rest.
void append(Secret& line, int c) {
    if (line.length < sizeof line.bytes) {
        line.bytes[line.length] = static_cast<std::uint8_t>(c);
    }
    if (line.length <= sizeof line.bytes) {
        ++line.length;
    }
}

// The first line of the file, its line end left out; false for an empty file. The file's bytes
// pass through a buffer of ours, so that no copy stays behind in the C library's.
bool read_first_line(const std::string& path, Secret& line) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    Secret buffer;
    std::setvbuf(file, reinterpret_cast<char*>(buffer.bytes), _IOFBF, sizeof buffer.bytes);
    int c = std::fgetc(file);
    const bool any = c != EOF;
    for (; c != EOF && c != '\n'; c = std::fgetc(file)) {
        append(line, c);
    }
    const bool read = any && !std::ferror(file);
    std::fclose(file);
    return read;
}

void drop_line_end(Secret& line) {
    while (line.length > 0 && line.length <= sizeof line.bytes &&
           (line.bytes[line.length - 1] == '\r' || line.bytes[line.length - 1] == '\n')) {
        --line.length;
    }
}

int hex_value(std::uint8_t c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
        return (c | 0x20) - 'a' + 10;
    }
    return -1;
}

// Hex digits two by two into bytes, in place; false when one is not a hex digit.
bool decode_hex(Secret& key, std::size_t first) {
    const std::size_t digits = key.length - first;
    for (std::size_t i = 0; i < digits / 2; ++i) {
        const int high = hex_value(key.bytes[first + 2 * i]);
        const int low = hex_value(key.bytes[first + 2 * i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        key.bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    wipe_bytes(key.bytes + digits / 2, key.length - digits / 2);
    key.length = digits / 2;
    return true;
}

}  // namespace

void Secret::wipe() {
    wipe_bytes(bytes, sizeof bytes);
    length = 0;
}

bool read_password(const CliOptions& options, Secret& password, std::string& error) {
    const char* from_environment = std::getenv(PASSWORD_VARIABLE);
    if (!options.password_file.empty()) {
        if (!read_first_line(options.password_file, password)) {
            error = "cannot read a password from " + options.password_file;
            return false;
        }
    } else if (from_environment != nullptr) {
        for (const char* c = from_environment; *c != '\0'; ++c) {
            append(password, static_cast<unsigned char>(*c));
        }
    } else if (standard_input_is_terminal()) {
        switch (prompt_without_echo(PROMPT, reinterpret_cast<char*>(password.bytes),
                                    sizeof password.bytes, password.length)) {
            case PromptResult::READ:
                break;
            case PromptResult::NO_ECHO_CONTROL:
                error = "cannot turn the terminal's echo off for the password prompt";
                return false;
            case PromptResult::NOTHING_READ:
                password.wipe();
                error = "no password was typed";
                return false;
        }
    } else {
        error = "no password: use --password-file F or the TOVRIN_PASSWORD environment variable";
        return false;
    }
    if (from_environment != nullptr) {
        forget_environment_variable(PASSWORD_VARIABLE);
    }
    drop_line_end(password);
    const bool ipmi_v15 =
        options.auth == AuthChoice::MD5 || options.auth == AuthChoice::STRAIGHT_PASSWORD;
    const std::size_t limit = ipmi_v15 ? CREDENTIAL_FIELD_SIZE : RMCP_PLUS_KEY_SIZE;
    if (password.length == 0 || password.length > limit) {
        password.wipe();
        error = ipmi_v15 ? "the password must be 1 to 16 characters for MD5 and straight password "
                           "(RMCP+ takes up to 20)"
                         : "the password must be 1 to 20 characters";
        return false;
    }
    return true;
}

bool read_bmc_key(const CliOptions& options, Secret& key, std::string& error) {
    if (!read_first_line(options.kg_file, key)) {
        error = "cannot read a BMC key from " + options.kg_file;
        return false;
    }
    drop_line_end(key);
    const bool prefixed = key.length > 2 && key.bytes[0] == '0' && (key.bytes[1] | 0x20) == 'x';
    const std::size_t digits = prefixed ? key.length - 2 : key.length;
    bool taken = false;
    if (prefixed) {
        taken = digits % 2 == 0 && digits <= HEX_KEY_DIGITS && decode_hex(key, 2);
    } else if (!prefixed && digits == HEX_KEY_DIGITS) {
        taken = decode_hex(key, 0);
    } else {
        taken = key.length >= 1 && key.length <= RMCP_PLUS_KEY_SIZE;
    }
    if (!taken) {
        key.wipe();
        error = "the BMC key in " + options.kg_file +
                " must be 40 hex digits, up to 40 after 0x, or 1 to 20 characters";
    }
    return taken;
}

std::string key_file_warning(const std::string& path) {
    if (!readable_by_others(path.c_str())) {
        return {};
    }
    return "Warning: " + path + " can be read by group or others (chmod 600 " + path + ")";
}

}  // namespace tovrin
