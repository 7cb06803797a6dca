// Two records, a system event and an OEM record without a time stamp, and the lines a dump of them
// writes: the log the dialogs' tests dump.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tovrin::testing {

inline const std::vector<std::array<std::uint8_t, 16>> SAMPLE_RECORDS = {
    {0, 0, 0x02, 0x1D, 0x2C, 0x3B, 0x4A, 0x20, 0x00, 0x04, 0x07, 0x0C, 0x6F, 0x02, 0xFF, 0xFF},
    {0, 0, 0xE0, 0x0B, 0xA5, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B},
};

inline const std::string SAMPLE_DUMP =
    "1=   Fri Jun 19 06:11:41 2009, #12  svc02026F07a"
    " 01 00 02 1D 2C 3B 4A 20 00 04 07 0C 6F 02 FF FF\r\n"
    "2=   " +
    std::string(24, ' ') +
    ", #0   svcE00BA5   "
    " 02 00 E0 0B A5 01 02 03 04 05 06 07 08 09 0A 0B\r\n";

}  // namespace tovrin::testing
