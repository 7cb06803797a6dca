// Writes a dump file of COUNT records in the dump's own line format, the records walking through
// the sensor types, event/reading types and offsets, for timing tovrin-cli decode (tools/bench).
//
//   make_dump_file FILE COUNT
#include <cstdio>
#include <cstdlib>

#include "sel/sel_text.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_dump_file FILE COUNT\n");
        return 2;
    }
    const long count = std::atol(argv[2]);
    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr || count <= 0) {
        std::fprintf(stderr, "make_dump_file: cannot write %s\n", argv[1]);
        return 1;
    }
    constexpr unsigned char EVENT_TYPES[] = {0x01, 0x03, 0x07, 0x0B, 0x6F, 0x6F, 0x6F, 0x72};
    constexpr unsigned char RECORD_TYPES[] = {0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0xC0, 0xE0};
    tovrin::SelLine line;
    for (long i = 0; i < count; ++i) {
        const auto n = static_cast<std::uint8_t>(i);
        const std::uint32_t t = 0x66431CD5u + static_cast<std::uint32_t>(i) * 37u;
        const std::uint8_t record[16] = {
            n,
            static_cast<std::uint8_t>(i >> 8),
            RECORD_TYPES[i % 8],
            static_cast<std::uint8_t>(t),
            static_cast<std::uint8_t>(t >> 8),
            static_cast<std::uint8_t>(t >> 16),
            static_cast<std::uint8_t>(t >> 24),
            0x20,
            0x00,
            0x04,
            static_cast<std::uint8_t>(i % 0x30),
            n,
            static_cast<std::uint8_t>(EVENT_TYPES[i / 8 % 8] | (i & 0x80)),
            static_cast<std::uint8_t>(0xF0 | (i / 64 % 16)),
            0x21,
            0x13};
        tovrin::write_record_line(record, line, static_cast<std::int32_t>(i + 1));
        if (std::fwrite(line.text, 1, line.length, file) != line.length) {
            std::fprintf(stderr, "make_dump_file: cannot write %s\n", argv[1]);
            return 1;
        }
    }
    return std::fclose(file) == 0 ? 0 : 1;
}
