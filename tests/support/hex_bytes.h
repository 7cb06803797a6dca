// Byte strings written as hex in the tests' tables.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tovrin::testing {

using Bytes = std::vector<std::uint8_t>;

// "0a1B" -> {0x0A, 0x1B}; pairs of hex digits, nothing else.
inline Bytes from_hex(std::string_view hex) {
    const auto nibble = [](char c) {
        return static_cast<std::uint8_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    };
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
    }
    return out;
}

}  // namespace tovrin::testing
