// tovrin-cli and the SDR repository as a script sees them: list naming the events' sensors with
// their readings in units, in the three forms; the cache file that spares a second read; sdr-save
// and decode --sdr for a support desk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/cli/cli_process.h"
#include "tests/support/fake_bmc.h"
#include "tests/support/sdr_records.h"
#include "tests/support/temp_dir.h"

namespace tovrin::testing {
namespace {

using Args = std::vector<std::string>;
using Json = nlohmann::json;

// A temperature crossing its threshold (sensor 30h, event data 59h 5Ah 55h: trigger reading 5Ah,
// threshold 55h), a power supply failure (sensor 51h), and a memory error from the BIOS (generator
// 0001h), whose sensor the repository does not hold.
std::vector<std::array<std::uint8_t, 16>> events() {
    return {
        {0, 0, 0x02, 0xD5, 0x1C, 0x43, 0x66, 0x20, 0x00, 0x04, 0x01, 0x30, 0x01, 0x59, 0x5A, 0x55},
        {0, 0, 0x02, 0x26, 0x8C, 0x4B, 0x66, 0x20, 0x00, 0x04, 0x08, 0x51, 0x6F, 0x01, 0xFF, 0xFF},
        {0, 0, 0x02, 0x38, 0xE7, 0x5B, 0x66, 0x01, 0x00, 0x04, 0x0C, 0x60, 0x6F, 0x30, 0xFF, 0x02},
    };
}

// CPU1 Temp: M 5, K2 -1, so 5Ah (90) reads 45.0 and 55h (85) reads 42.5 degrees C.
SdrRepositoryContent repository(std::uint32_t last_addition = 0x66433D50) {
    SdrRepositoryContent content;
    content.records = {
        mc_locator_record(0x20, "BMC"),
        full_record({.number = 0x30, .m = 5, .k2 = -1, .name = "CPU1 Temp"}),
        event_only_record({.number = 0x51,
                           .entity_id = 0x0A,
                           .entity_instance = 1,
                           .sensor_type = 0x08,
                           .name = "PSU1 Status"}),
        compact_record({.owner_id = 0x20, .number = 0x60, .share_count = 2, .name = "DIMM"}),
    };
    content.last_addition = last_addition;
    content.max_read = 24;
    return content;
}

class CliSdrTest : public ::testing::Test {
  protected:
    CliSdrTest() {
        bmc.set_sel(sel_chain(events()));
        bmc.set_sdr(repository());
        // The cache folder of this test alone, on either platform.
        environment = {{"TOVRIN_PASSWORD", "CH4NGEME"},
                       {"XDG_CACHE_HOME", dir.path("cache").string()},
                       {"LOCALAPPDATA", dir.path("cache").string()}};
    }

    CliResult list(Args extra = {}) {
        Args args = {"127.0.0.1", "list"};
        args.insert(args.end(), extra.begin(), extra.end());
        return run_cli(bmc_args(bmc, args), environment);
    }

    int count(std::uint8_t command) const {
        int n = 0;
        for (const Request& r : bmc.requests()) {
            n += r.command == command;
        }
        return n;
    }

    std::string cache_file() const {
        return (dir.path("cache") / "tovrin" /
                ("sdr-127.0.0.1-" + std::to_string(bmc.port()) + ".txt"))
            .string();
    }

    FakeBmc bmc;
    TempDir dir;
    std::map<std::string, std::string> environment;
};

TEST_F(CliSdrTest, ListNamesTheSensorsAndGivesReadingsInUnitsInEveryForm) {
    const CliResult json = list({"--json"});
    ASSERT_EQ(json.exit_status, 0) << json.err;
    const auto objects = out_lines(json.out);
    ASSERT_EQ(objects.size(), 3u) << json.out;
    const Json temp = Json::parse(objects[0]);
    EXPECT_EQ(temp["sensor_name"], "CPU1 Temp");
    EXPECT_EQ(temp["entity"], "Processor 1");
    EXPECT_EQ(temp["unit"], "degrees C");
    EXPECT_EQ(temp["reading"], 45.0);
    EXPECT_EQ(temp["threshold"], 42.5);
    EXPECT_EQ(temp["detail"], "trigger reading 5Ah; threshold 55h") << "the raw values stay";
    EXPECT_EQ(temp["generator_name"], "BMC") << "the controller's locator record";
    const Json psu = Json::parse(objects[1]);
    EXPECT_EQ(psu["sensor_name"], "PSU1 Status");
    EXPECT_EQ(psu["entity"], "Power supply 1");
    EXPECT_TRUE(psu["unit"].is_null() && psu["reading"].is_null());
    const Json memory = Json::parse(objects[2]);
    EXPECT_TRUE(memory["sensor_name"].is_null()) << "no SDR for the BIOS's sensor";
    EXPECT_TRUE(memory["generator_name"].is_null()) << "the BIOS has no locator";
    EXPECT_EQ(memory["event"], "Correctable ECC / other correctable memory error");

    const CliResult table = list();
    ASSERT_EQ(table.exit_status, 0) << table.err;
    const auto rows = out_lines(table.out);
    ASSERT_EQ(rows.size(), 4u) << table.out;
    EXPECT_EQ(rows[1],
              "    1  2024-05-14T08:12:05Z  CPU1 Temp                                 Asserted    "
              "Upper Critical - going high (trigger reading 45.0 degrees C; threshold 42.5 degrees "
              "C)");
    EXPECT_NE(rows[3].find("Memory #96"), std::string::npos) << rows[3];

    const CliResult csv = list({"--csv"});
    ASSERT_EQ(csv.exit_status, 0) << csv.err;
    const auto records = out_lines(csv.out);
    ASSERT_EQ(records.size(), 4u) << csv.out;
    EXPECT_NE(records[0].find(",raw,sensor_name,entity,unit,reading,threshold,generator_name"),
              std::string::npos);
    EXPECT_NE(records[1].find(",CPU1 Temp,Processor 1,degrees C,45.0,42.5,BMC"), std::string::npos)
        << records[1];
    EXPECT_NE(records[3].find("6F30FF02,,,,,,"), std::string::npos) << records[3];
}

TEST_F(CliSdrTest, NoSdrReadsNoRepository) {
    const CliResult result = list({"--json", "--no-sdr"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(count(CMD_GET_SDR_REPOSITORY_INFO), 0);
    EXPECT_TRUE(Json::parse(out_lines(result.out)[0])["sensor_name"].is_null());
}

// The cache spares the second read; a changed time stamp, --no-sdr-cache, a damaged file and
// another BMC's each bring a fresh one, and every run names the sensors all the same.
TEST_F(CliSdrTest, TheCacheIsUsedWhileTheRepositoryIsUnchanged) {
    const auto run_and_expect = [&](Args extra, bool reads, const std::string& says) {
        const int gets_before = count(CMD_GET_SDR);
        extra.push_back("--json");
        const CliResult result = list(extra);
        ASSERT_EQ(result.exit_status, 0) << result.err;
        EXPECT_EQ(count(CMD_GET_SDR) > gets_before, reads) << result.err;
        EXPECT_NE(result.err.find(says), std::string::npos) << result.err;
        EXPECT_EQ(Json::parse(out_lines(result.out)[0])["sensor_name"], "CPU1 Temp");
    };
    {
        SCOPED_TRACE("first");
        run_and_expect({}, true, "SDR repository read: 4 records");
    }
    ASSERT_TRUE(std::filesystem::exists(cache_file()));
    {
        SCOPED_TRACE("second");
        run_and_expect({}, false, "Sensor names from the cache: 4 records");
    }
    bmc.set_sdr(repository(0x66433D51));
    {
        SCOPED_TRACE("a record added");
        run_and_expect({}, true, "SDR repository read");
    }
    {
        SCOPED_TRACE("current again");
        run_and_expect({}, false, "from the cache");
    }
    {
        SCOPED_TRACE("--no-sdr-cache");
        run_and_expect({"--no-sdr-cache"}, true, "SDR repository read");
    }
    const auto cached_text = [&] {
        std::ifstream in(cache_file(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::string text = cached_text();
    text.insert(text.find("record ") + 10, "X");  // one character too many in a record
    std::ofstream(cache_file(), std::ios::binary | std::ios::trunc) << text;
    {
        SCOPED_TRACE("damaged");
        run_and_expect({}, true, "SDR cache ignored, damaged: " + cache_file());
    }
    // Another BMC's copy in this BMC's file (copied by hand, say) is never taken for this one's.
    text = cached_text();
    const std::string bmc_line = "bmc 127.0.0.1 " + std::to_string(bmc.port());
    text.replace(text.find(bmc_line), bmc_line.size(), "bmc 10.0.0.7 623");
    std::ofstream(cache_file(), std::ios::binary | std::ios::trunc) << text;
    {
        SCOPED_TRACE("another BMC's");
        run_and_expect({}, true, "SDR cache ignored, another BMC's: " + cache_file());
    }
}

TEST_F(CliSdrTest, SdrSaveThenDecodeWithItGivesWhatListGives) {
    const std::string sdr = dir.path("bmc.sdr").string();
    const CliResult saved = run_cli(bmc_args(bmc, {"127.0.0.1", "sdr-save", sdr}), environment);
    ASSERT_EQ(saved.exit_status, 0) << saved.err;
    EXPECT_NE(saved.err.find("SDR saved: 4 records"), std::string::npos) << saved.err;
    EXPECT_EQ(count(CMD_GET_SEL_ENTRY), 0);

    const std::string dump = dir.path("sel.txt").string();
    ASSERT_EQ(run_cli(bmc_args(bmc, {"-q", "127.0.0.1", "dump", dump}), environment).exit_status,
              0);
    const CliResult listed = list({"--json"});
    const CliResult decoded = run_cli({"decode", "--json", "--sdr", sdr, dump});
    ASSERT_EQ(decoded.exit_status, 0) << decoded.err;
    EXPECT_EQ(decoded.out, listed.out);

    const CliResult missing = run_cli({"decode", "--sdr", dir.path("none").string(), dump});
    EXPECT_EQ(missing.exit_status, 1);
    EXPECT_NE(missing.err.find("not an SDR file"), std::string::npos) << missing.err;
}

TEST(CliSdrArguments, EachSdrOptionWhereItBelongs) {
    const struct {
        Args args;
        const char* says;
    } cases[] = {
        {{"decode", "--no-sdr", "f"}, "--no-sdr is for list"},
        {{"-U", "u", "127.0.0.1", "dump", "f", "--no-sdr-cache"}, "--no-sdr-cache is for list"},
        {{"-U", "u", "--sdr", "x", "127.0.0.1", "list"}, "--sdr is for decode"},
        {{"-U", "u", "127.0.0.1", "sdr-save"}, "sdr-save takes one FILE"},
    };
    for (const auto& c : cases) {
        const CliResult result = run_cli(c.args, {{"TOVRIN_PASSWORD", "x"}});
        SCOPED_TRACE(result.err);
        EXPECT_EQ(result.exit_status, 2);
        EXPECT_NE(result.err.find(c.says), std::string::npos);
    }
}

}  // namespace
}  // namespace tovrin::testing
