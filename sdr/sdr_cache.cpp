#include "sdr/sdr_cache.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

namespace tovrin {

namespace {

constexpr const char* MAGIC = "tovrin-sdr 1";
constexpr const char* HEX_DIGITS = "0123456789ABCDEF";
constexpr int TIME_DIGITS = 8;
constexpr unsigned NIBBLE_BITS = 4;
constexpr unsigned NIBBLE = 0x0F;
constexpr int HEX_BASE = 16;

std::string hex_time(std::uint32_t t) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(t));
    return text;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool read_hex_time(const std::string& text, std::uint32_t& t) {
    if (text.size() != TIME_DIGITS) {
        return false;
    }
    t = 0;
    for (const char c : text) {
        const int d = hex_digit(c);
        if (d < 0) {
            return false;
        }
        t = t * HEX_BASE + static_cast<std::uint32_t>(d);
    }
    return true;
}

bool read_record(const std::string& hex, std::vector<std::uint8_t>& record) {
    if (hex.size() % 2 != 0 || hex.size() / 2 < SDR_HEADER_SIZE ||
        hex.size() / 2 > SDR_MAX_RECORD_SIZE) {
        return false;
    }
    record.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hex_digit(hex[i]);
        const int low = hex_digit(hex[i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        record.push_back(static_cast<std::uint8_t>(high << NIBBLE_BITS | low));
    }
    // The header's length must account for every byte.
    return record.size() == SDR_HEADER_SIZE + record[SDR_HEADER_SIZE - 1];
}

// The line's value after `key` and one space; false when the line has another key.
bool value_of(const std::string& line, const std::string& key, std::string& value) {
    if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0 ||
        line[key.size()] != ' ') {
        return false;
    }
    value = line.substr(key.size() + 1);
    return true;
}

}  // namespace

bool write_sdr_cache(const std::string& path, const SdrCacheFile& cache) {
    std::string text = std::string(MAGIC) + "\n";
    text += "bmc " + cache.bmc + "\n";
    text += "last-addition " + hex_time(cache.repository.last_addition) + "\n";
    text += "last-erase " + hex_time(cache.repository.last_erase) + "\n";
    for (const auto& record : cache.repository.records) {
        text += "record ";
        for (const std::uint8_t b : record) {
            text += HEX_DIGITS[b >> NIBBLE_BITS];
            text += HEX_DIGITS[b & NIBBLE];
        }
        text += "\n";
    }
    text += "end " + std::to_string(cache.repository.records.size()) + "\n";

    // A name of this writer's own: two runs against one BMC must not write into one new file.
    const std::string fresh = path + "." + std::to_string(std::random_device{}()) + ".new";
    {
        std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
        if (!(out << text) || !out.flush()) {
            out.close();
            std::error_code ignored;
            std::filesystem::remove(fresh, ignored);
            return false;
        }
    }
    std::error_code failed;
    std::filesystem::rename(fresh, path, failed);
    if (failed) {
        std::filesystem::remove(fresh, failed);
        return false;
    }
    return true;
}

SdrCacheRead read_sdr_cache(const std::string& path, SdrCacheFile& cache) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return SdrCacheRead::MISSING;
    }
    std::string line;
    std::string value;
    SdrCacheFile read;
    if (!std::getline(in, line) || line != MAGIC || !std::getline(in, line) ||
        !value_of(line, "bmc", read.bmc) || !std::getline(in, line) ||
        !value_of(line, "last-addition", value) ||
        !read_hex_time(value, read.repository.last_addition) || !std::getline(in, line) ||
        !value_of(line, "last-erase", value) || !read_hex_time(value, read.repository.last_erase)) {
        return SdrCacheRead::DAMAGED;
    }
    while (std::getline(in, line)) {
        if (value_of(line, "end", value)) {
            // The count, and nothing after it.
            if (value != std::to_string(read.repository.records.size()) ||
                in.peek() != std::char_traits<char>::eof()) {
                return SdrCacheRead::DAMAGED;
            }
            cache = std::move(read);
            return SdrCacheRead::READ;
        }
        std::vector<std::uint8_t> record;
        if (!value_of(line, "record", value) || !read_record(value, record)) {
            return SdrCacheRead::DAMAGED;
        }
        read.repository.records.push_back(std::move(record));
    }
    return SdrCacheRead::DAMAGED;  // cut short before its end line
}

std::string sdr_cache_path(const std::string& folder, const std::string& address, unsigned port) {
    std::string name = "sdr-";
    for (const char c : address) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                           (c >= 'A' && c <= 'Z') || c == '.' || c == '-';
        name += plain ? c : '_';
    }
    name += "-" + std::to_string(port) + ".txt";
    return (std::filesystem::path(folder) / name).string();
}

}  // namespace tovrin
