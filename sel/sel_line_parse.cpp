#include "sel/sel_line_parse.h"

#include <cstring>
#include <limits>

namespace tovrin {

namespace {

// " XX" for each of the 16 bytes at the end of every dump line.
constexpr std::size_t RAW_FIELD_LENGTH = 3 * SEL_RECORD_SIZE;
constexpr std::size_t HEX_DIGITS = 2 * SEL_RECORD_SIZE;

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

bool parse_hex_line(std::string_view line, std::uint8_t (&record)[SEL_RECORD_SIZE]) {
    std::size_t digits = 0;
    std::size_t token_digits = 0;
    for (const char c : line) {
        if (is_blank(c)) {
            if (token_digits % 2 != 0) {
                return false;
            }
            token_digits = 0;
            continue;
        }
        const int value = hex_value(c);
        if (value < 0 || digits == HEX_DIGITS) {
            return false;
        }
        std::uint8_t& byte = record[digits / 2];
        byte = digits % 2 == 0 ? static_cast<std::uint8_t>(value << 4)
                               : static_cast<std::uint8_t>(byte | value);
        ++digits;
        ++token_digits;
    }
    return digits == HEX_DIGITS && token_digits % 2 == 0;
}

bool parse_dump_line(std::string_view line, std::uint8_t (&record)[SEL_RECORD_SIZE]) {
    if (line.size() < RAW_FIELD_LENGTH) {
        return false;
    }
    const std::string_view raw = line.substr(line.size() - RAW_FIELD_LENGTH);
    for (std::size_t i = 0; i < SEL_RECORD_SIZE; ++i) {
        const int high = hex_value(raw[3 * i + 1]);
        const int low = hex_value(raw[3 * i + 2]);
        if (raw[3 * i] != ' ' || high < 0 || low < 0) {
            return false;
        }
        record[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    std::int64_t number = 0;
    std::size_t i = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        number = number * 10 + (line[i] - '0');
        if (number > std::numeric_limits<std::int32_t>::max()) {
            return false;
        }
    }
    if (i == 0 || number == 0 || i >= line.size() || line[i] != '=') {
        return false;
    }
    SelLine expected;
    write_record_line(record, expected, static_cast<std::int32_t>(number));
    const std::size_t length = expected.length - 2;  // without its CR LF
    return line.size() == length && std::memcmp(line.data(), expected.text, length) == 0;
}

}  // namespace

SelLineParse parse_sel_line(std::string_view line, std::uint8_t (&record)[SEL_RECORD_SIZE]) {
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
    }
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    std::size_t first = 0;
    while (first < line.size() && is_blank(line[first])) {
        ++first;
    }
    if (first == line.size()) {
        return SelLineParse::BLANK;
    }
    if (parse_dump_line(line, record) || parse_hex_line(line, record)) {
        return SelLineParse::RECORD;
    }
    return SelLineParse::NO_RECORD;
}

}  // namespace tovrin
