// Reading record bytes back from the lines `decode` takes: the dump file's lines and
// lines of 16 hex bytes.
#include "sel/sel_line_parse.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace tovrin {
namespace {

using Bytes = std::array<std::uint8_t, SEL_RECORD_SIZE>;

Bytes bytes_of(const std::uint8_t (&record)[SEL_RECORD_SIZE]) {
    Bytes out{};
    std::copy(std::begin(record), std::end(record), out.begin());
    return out;
}

// The dump format's six example lines, each with CR LF, LF or no line end.
TEST(SelLineParse, TheDumpFormatsExampleLines) {
    const struct {
        const char* line;
        Bytes record;
    } examples[] = {
        {"3=   Fri Jun 19 06:11:41 2009, #12  svc02026F07a 01 00 02 1D 2C 3B 4A 20 00 04 07 0C 6F "
         "02 FF FF",
         {0x01, 0x00, 0x02, 0x1D, 0x2C, 0x3B, 0x4A, 0x20, 0x00, 0x04, 0x07, 0x0C, 0x6F, 0x02, 0xFF,
          0xFF}},
        {"10=  Fri Jun 19 06:11:41 2009, #48  svc02070101d 5A 01 02 1D 2C 3B 4A 20 00 04 01 30 81 "
         "07 52 4E",
         {0x5A, 0x01, 0x02, 0x1D, 0x2C, 0x3B, 0x4A, 0x20, 0x00, 0x04, 0x01, 0x30, 0x81, 0x07, 0x52,
          0x4E}},
        {"100= Fri Jun 19 06:11:41 2009, #0   svcC13E      2C 03 C1 1D 2C 3B 4A 57 01 00 3E 11 22 "
         "33 44 55",
         {0x2C, 0x03, 0xC1, 0x1D, 0x2C, 0x3B, 0x4A, 0x57, 0x01, 0x00, 0x3E, 0x11, 0x22, 0x33, 0x44,
          0x55}},
        {"1=                           , #0   svcE00BA5    40 00 E0 0B A5 01 02 03 04 05 06 07 08 "
         "09 0A 0B",
         {0x40, 0x00, 0xE0, 0x0B, 0xA5, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
          0x0B}},
        {"2=   Fri Jun 19 06:11:41 2009,  41 00 C5 1D 2C 3B 4A 57 01 00 3E 11 22 33 44 55",
         {0x41, 0x00, 0xC5, 0x1D, 0x2C, 0x3B, 0x4A, 0x57, 0x01, 0x00, 0x3E, 0x11, 0x22, 0x33, 0x44,
          0x55}},
        {"4=                           ,  42 00 F0 1D 2C 3B 4A 57 01 00 3E 11 22 33 44 55",
         {0x42, 0x00, 0xF0, 0x1D, 0x2C, 0x3B, 0x4A, 0x57, 0x01, 0x00, 0x3E, 0x11, 0x22, 0x33, 0x44,
          0x55}},
    };
    for (const auto& example : examples) {
        for (const char* end : {"\r\n", "\n", ""}) {
            const std::string line = std::string(example.line) + end;
            std::uint8_t record[SEL_RECORD_SIZE] = {};
            ASSERT_EQ(parse_sel_line(line, record), SelLineParse::RECORD) << line;
            EXPECT_EQ(bytes_of(record), example.record) << line;
        }
    }
}

// Every line the dump writes reads back as its own bytes.
TEST(SelLineParse, WhatTheDumpWritesReadsBack) {
    std::uint8_t record[SEL_RECORD_SIZE];
    for (unsigned type = 0; type < 256; ++type) {
        for (std::size_t i = 0; i < SEL_RECORD_SIZE; ++i) {
            record[i] = static_cast<std::uint8_t>(type * 7 + i * 13);
        }
        record[2] = static_cast<std::uint8_t>(type);
        for (const std::int32_t number : {1, 9, 10, 99, 100, 1000, 2147483647}) {
            SelLine line;
            write_record_line(record, line, number);
            std::uint8_t back[SEL_RECORD_SIZE] = {};
            ASSERT_EQ(parse_sel_line(std::string_view(line.text, line.length), back),
                      SelLineParse::RECORD)
                << std::string(line.text, line.length);
            ASSERT_EQ(bytes_of(back), bytes_of(record));
        }
    }
}

TEST(SelLineParse, HexLines) {
    const Bytes expected = {0x01, 0x00, 0x02, 0xD5, 0x1C, 0x43, 0x66, 0x20,
                            0x00, 0x04, 0x01, 0x30, 0x01, 0x59, 0x5A, 0x55};
    for (const char* line : {
             "01 00 02 d5 1c 43 66 20 00 04 01 30 01 59 5a 55",
             "01 00 02 D5 1C 43 66 20 00 04 01 30 01 59 5A 55\r\n",
             "010002D51C436620000401300159 5A55",
             "0100 02 D51C4366 2000 04 01 30 01 59 5A 55\n",
             "\t01 00 02 d5 1c 43 66 20 00 04 01 30 01 59 5a 55  ",
         }) {
        std::uint8_t record[SEL_RECORD_SIZE] = {};
        ASSERT_EQ(parse_sel_line(line, record), SelLineParse::RECORD) << line;
        EXPECT_EQ(bytes_of(record), expected) << line;
    }
}

TEST(SelLineParse, BlankLines) {
    std::uint8_t record[SEL_RECORD_SIZE];
    for (const char* line : {"", "\r\n", "\n", "   ", " \t \r\n"}) {
        EXPECT_EQ(parse_sel_line(line, record), SelLineParse::BLANK) << line;
    }
}

// A damaged line is refused whole: the dump line must be exactly the one its bytes give.
TEST(SelLineParse, DamagedLinesHoldNoRecord) {
    std::uint8_t record[SEL_RECORD_SIZE];
    for (const char* line : {
             // a byte short, a byte too many
             "3=   Fri Jun 19 06:11:41 2009, #12  svc02026F07a 01 00 02 1D 2C 3B 4A 20 00 04 07 0C "
             "6F 02 FF",
             "3=   Fri Jun 19 06:11:41 2009, #12  svc02026F07a 01 00 02 1D 2C 3B 4A 20 00 04 07 0C "
             "6F 02 FF FF FF",
             // the svc column does not match the bytes (sensor number, direction)
             "3=   Fri Jun 19 06:11:41 2009, #13  svc02026F07a 01 00 02 1D 2C 3B 4A 20 00 04 07 0C "
             "6F 02 FF FF",
             "3=   Fri Jun 19 06:11:41 2009, #12  svc02026F07d 01 00 02 1D 2C 3B 4A 20 00 04 07 0C "
             "6F 02 FF FF",
             // the time text does not match the time stamp bytes
             "3=   Fri Jun 19 06:11:42 2009, #12  svc02026F07a 01 00 02 1D 2C 3B 4A 20 00 04 07 0C "
             "6F 02 FF FF",
             // the record number field
             "3=  Fri Jun 19 06:11:41 2009, #12  svc02026F07a 01 00 02 1D 2C 3B 4A 20 00 04 07 0C "
             "6F 02 FF FF",
             "0=   Fri Jun 19 06:11:41 2009, #12  svc02026F07a 01 00 02 1D 2C 3B 4A 20 00 04 07 0C "
             "6F 02 FF FF",
             "99999999999= Fri Jun 19 06:11:41 2009, #12  svc02026F07a 01 00 02 1D 2C 3B 4A 20 00 "
             "04 "
             "07 0C 6F 02 FF FF",
             // a character that is no hex digit
             "3=   Fri Jun 19 06:11:41 2009, #12  svc02026F07a 01 00 02 1D 2C 3B 4A 20 00 04 07 0C "
             "6F 02 FF FG",
             // hex lines: 15 or 17 bytes, an odd digit, other text
             "01 00 02 d5 1c 43 66 20 00 04 01 30 01 59 5a",
             "01 00 02 d5 1c 43 66 20 00 04 01 30 01 59 5a 55 00",
             "01 00 02 d5 1c 43 66 20 00 04 01 30 01 59 5a 5 5",
             "SEL dump of 2024-05-14",
             "record: 01 00 02 d5 1c 43 66 20 00 04 01 30 01 59 5a 55",
         }) {
        EXPECT_EQ(parse_sel_line(line, record), SelLineParse::NO_RECORD) << line;
    }
}

}  // namespace
}  // namespace tovrin
