// The cache file: what is written is read back whole; a file damaged in any way is refused whole.
#include "sdr/sdr_cache.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/sdr_records.h"
#include "tests/support/temp_dir.h"

namespace tovrin {
namespace {

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

SdrCacheFile sample() {
    SdrCacheFile cache;
    cache.bmc = "127.0.0.1 623";
    cache.repository.last_addition = 0x66433D50;
    cache.repository.last_erase = 0x00000001;
    cache.repository.records.push_back(testing::full_record({.number = 0x30, .name = "CPU1"}));
    cache.repository.records.push_back(testing::mc_locator_record(0x20, "BMC"));
    return cache;
}

TEST(SdrCache, WrittenAndReadBackInTheDocumentedFormat) {
    testing::TempDir dir;
    const std::string path = dir.path("sdr.txt").string();
    ASSERT_TRUE(write_sdr_cache(path, sample()));
    const std::string text = file_text(path);
    EXPECT_EQ(text.rfind("tovrin-sdr 1\nbmc 127.0.0.1 623\nlast-addition 66433D50\n"
                         "last-erase 00000001\nrecord 000051012F",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("\nend 2\n"), std::string::npos);

    SdrCacheFile read;
    ASSERT_EQ(read_sdr_cache(path, read), SdrCacheRead::READ);
    EXPECT_EQ(read.bmc, "127.0.0.1 623");
    EXPECT_EQ(read.repository.last_addition, 0x66433D50u);
    EXPECT_EQ(read.repository.last_erase, 1u);
    EXPECT_EQ(read.repository.records, sample().repository.records);
    // Written over an older copy, nothing of the older one is left.
    SdrCacheFile smaller = sample();
    smaller.repository.records.pop_back();
    ASSERT_TRUE(write_sdr_cache(path, smaller));
    ASSERT_EQ(read_sdr_cache(path, read), SdrCacheRead::READ);
    EXPECT_EQ(read.repository.records.size(), 1u);
    EXPECT_EQ(read_sdr_cache(dir.path("none.txt").string(), read), SdrCacheRead::MISSING);
}

TEST(SdrCache, ADamagedFileIsRefusedWhole) {
    testing::TempDir dir;
    const std::string path = dir.path("sdr.txt").string();
    ASSERT_TRUE(write_sdr_cache(path, sample()));
    const std::string good = file_text(path);
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"cut short", good.substr(0, good.size() / 2)},
        {"no end line", good.substr(0, good.find("end 2"))},
        {"another format", replaced("tovrin-sdr 1", "tovrin-sdr 2")},
        {"a count that disagrees", replaced("end 2", "end 3")},
        {"a byte lost from a record", replaced("record 000051", "record 0051")},
        {"not hex", replaced("record 0000", "record 00G0")},
        {"a time stamp too short", replaced("66433D50", "6643D50")},
        {"lower-case hex", replaced("66433D50", "66433d50")},
        {"something after the end", good + "record 0000511200\n"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
        SdrCacheFile read;
        EXPECT_EQ(read_sdr_cache(path, read), SdrCacheRead::DAMAGED);
    }
}

TEST(SdrCache, FileNamesHoldNoColons) {
    EXPECT_EQ(std::filesystem::path(sdr_cache_path("/c", "fe80::1", 623)).filename().string(),
              "sdr-fe80__1-623.txt");
    EXPECT_EQ(std::filesystem::path(sdr_cache_path("/c", "10.0.0.7", 6230)).filename().string(),
              "sdr-10.0.0.7-6230.txt");
}

}  // namespace
}  // namespace tovrin
