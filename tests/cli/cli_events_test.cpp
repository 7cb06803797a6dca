// tovrin-cli list and decode as a script sees them: decoded events on standard output in the three
// forms, live from the fake BMC and offline from saved dump files, with their exit statuses.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/cli/cli_process.h"
#include "tests/support/fake_bmc.h"
#include "tests/support/temp_dir.h"

namespace tovrin::testing {
namespace {

using Args = std::vector<std::string>;
using Lines = std::vector<std::string>;

const std::map<std::string, std::string> PASSWORD = {{"TOVRIN_PASSWORD", "CH4NGEME"}};

// The dump file's example lines, as the dump writes them.
const char* const EXAMPLE_LINES[] = {
    "3=   Fri Jun 19 06:11:41 2009, #12  svc02026F07a 01 00 02 1D 2C 3B 4A 20 00 04 07 0C 6F 02 FF "
    "FF",
    "10=  Fri Jun 19 06:11:41 2009, #48  svc02070101d 5A 01 02 1D 2C 3B 4A 20 00 04 01 30 81 07 52 "
    "4E",
    "100= Fri Jun 19 06:11:41 2009, #0   svcC13E      2C 03 C1 1D 2C 3B 4A 57 01 00 3E 11 22 33 44 "
    "55",
    "1=                           , #0   svcE00BA5    40 00 E0 0B A5 01 02 03 04 05 06 07 08 09 0A "
    "0B",
    "2=   Fri Jun 19 06:11:41 2009,  41 00 C5 1D 2C 3B 4A 57 01 00 3E 11 22 33 44 55",
    "4=                           ,  42 00 F0 1D 2C 3B 4A 57 01 00 3E 11 22 33 44 55",
};

// A log of real-looking events: thresholds both ways, a power supply failure, a memory error with
// its module, an OEM record of each kind.
std::vector<std::array<std::uint8_t, 16>> demo_log() {
    return {
        {0, 0, 0x02, 0xD5, 0x1C, 0x43, 0x66, 0x20, 0x00, 0x04, 0x01, 0x30, 0x01, 0x59, 0x5A, 0x55},
        {0, 0, 0x02, 0xF9, 0x1C, 0x43, 0x66, 0x20, 0x00, 0x04, 0x01, 0x30, 0x81, 0x59, 0x50, 0x55},
        {0, 0, 0x02, 0x26, 0x8C, 0x4B, 0x66, 0x20, 0x00, 0x04, 0x08, 0x51, 0x6F, 0x01, 0xFF, 0xFF},
        {0, 0, 0x02, 0x38, 0xE7, 0x5B, 0x66, 0x01, 0x00, 0x04, 0x0C, 0x60, 0x6F, 0x30, 0xFF, 0x02},
        {0, 0, 0xC0, 0x7D, 0xA3, 0x5D, 0x66, 0x57, 0x01, 0x00, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60},
        {0, 0, 0xE0, 0x4F, 0x45, 0x4D, 0x20, 0x6E, 0x6F, 0x20, 0x74, 0x69, 0x6D, 0x65, 0x21, 0x00},
    };
}

class CliEventsTest : public ::testing::Test {
  protected:
    std::string write(const std::string& name, const std::string& text) {
        const std::string file = dir.path(name).string();
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

    FakeBmc bmc;
    TempDir dir;
};

std::string example_file_text() {
    std::string text;
    for (const char* line : EXAMPLE_LINES) {
        text += std::string(line) + "\r\n";
    }
    return text;
}

TEST_F(CliEventsTest, DecodeTheDumpFormatsExampleLines) {
    const std::string file = write("sel.txt", example_file_text());
    const CliResult result = run_cli({"decode", file});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const Lines rows = out_lines(result.out);
    ASSERT_EQ(rows.size(), 7u) << result.out;
    EXPECT_EQ(rows[0].rfind("   ID  Time", 0), 0u);
    EXPECT_EQ(rows[1],
              "    1  2009-06-19T06:11:41Z  Processor #12                             Asserted    "
              "FRB1/BIST failure");
    EXPECT_EQ(rows[2],
              "  346  2009-06-19T06:11:41Z  Temperature #48                           Deasserted  "
              "Upper Non-critical - going high");
    // Standard output carries LF line ends on every platform.
    EXPECT_EQ(result.out.find('\r'), std::string::npos);
}

// A damaged line is named with its file and line number; the others are still decoded.
TEST_F(CliEventsTest, DecodeNamesADamagedLineAndGoesOn) {
    std::string text = example_file_text();
    // Line 3 loses its last byte, as a file cut in a mail would.
    const std::size_t third = text.find("100=");
    text.erase(text.find("\r\n", third) - 3, 3);
    const std::string file = write("damaged.txt", text);
    const CliResult result = run_cli({"decode", "--json", file});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(lines(result.err), Lines{"tovrin-cli: " + file + ":3: no SEL record on this line"});
    const Lines objects = out_lines(result.out);
    ASSERT_EQ(objects.size(), 5u) << result.out;
    const std::vector<int> ids = {1, 346, 64, 65, 66};
    for (std::size_t i = 0; i < objects.size(); ++i) {
        EXPECT_EQ(nlohmann::json::parse(objects[i])["record_id"], ids[i]);
    }
}

// Lines of just the 16 bytes in hex, and several files in one run; a file that cannot be read is
// named and the rest still decoded.
TEST_F(CliEventsTest, DecodeHexLinesAndSeveralFiles) {
    const std::string hex = write("hex.txt",
                                  "01 00 02 d5 1c 43 66 20 00 04 01 30 01 59 5a 55\n"
                                  "\n"
                                  "0600C07DA35D66570100102030405060\n");
    const std::string dump = write("sel.txt", example_file_text());
    const std::string missing = dir.path("missing.txt").string();
    const CliResult result = run_cli({"decode", "--csv", hex, missing, dump});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(lines(result.err), Lines{"tovrin-cli: " + missing + ": cannot open the file"});
    const Lines rows = out_lines(result.out);
    ASSERT_EQ(rows.size(), 1u + 2u + 6u) << result.out;
    EXPECT_EQ(rows[0].rfind("record_id,record_type,kind,", 0), 0u);
    EXPECT_EQ(rows[1].rfind("1,2,system event,2024-05-14T08:12:05Z,", 0), 0u) << rows[1];
    EXPECT_EQ(rows[2].rfind("6,192,OEM timestamped,", 0), 0u) << rows[2];
    // CSV rows end in CR LF (RFC 4180).
    EXPECT_NE(result.out.find("\r\n6,192,"), std::string::npos);
}

TEST_F(CliEventsTest, DecodeOfAnEmptyStandardInput) {
    const CliResult result = run_cli({"decode", "--csv", "-"});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(out_lines(result.out).size(), 1u) << "the header row alone";
}

TEST(CliEventsArguments, MistakesAreOneLineAndExitStatusTwo) {
    const struct {
        Args args;
        const char* says;
    } cases[] = {
        {{"decode"}, "decode takes one or more FILEs"},
        {{"decode", "--json", "--csv", "f"}, "one of --json and --csv"},
        {{"-U", "u", "--json", "127.0.0.1", "dump", "f"}, "--json and --csv are for list"},
        {{"-U", "u", "127.0.0.1", "list", "now"}, "list takes no further values"},
        {{"127.0.0.1", "list"}, "user name is required"},
    };
    for (const auto& c : cases) {
        const CliResult result = run_cli(c.args, PASSWORD);
        SCOPED_TRACE(result.err);
        EXPECT_EQ(result.exit_status, 2);
        ASSERT_EQ(lines(result.err).size(), 1u);
        EXPECT_NE(result.err.find(c.says), std::string::npos);
    }
}

// list prints what decode prints for the dump of the same log, object for object.
TEST_F(CliEventsTest, ListEqualsDecodeOfTheDump) {
    bmc.set_sel(sel_chain(demo_log()));
    const std::string file = dir.path("sel.txt").string();
    const CliResult dumped = run_cli(bmc_args(bmc, {"-q", "127.0.0.1", "dump", file}), PASSWORD);
    ASSERT_EQ(dumped.exit_status, 0) << dumped.err;
    for (const char* form : {"--json", "--csv", ""}) {
        SCOPED_TRACE(form);
        Args list = {"127.0.0.1", "list"};
        Args decode = {"decode", file};
        if (*form != '\0') {
            list.push_back(form);
            decode.insert(decode.begin() + 1, form);
        }
        const CliResult listed = run_cli(bmc_args(bmc, list), PASSWORD);
        const CliResult decoded = run_cli(decode);
        EXPECT_EQ(listed.exit_status, 0) << listed.err;
        EXPECT_EQ(decoded.exit_status, 0) << decoded.err;
        EXPECT_EQ(listed.out, decoded.out);
        const bool json = std::string(form) == "--json";
        EXPECT_EQ(out_lines(listed.out).size(), demo_log().size() + (json ? 0 : 1));
        const Lines said = lines(listed.err);
        ASSERT_GE(said.size(), 2u);
        EXPECT_EQ(said[said.size() - 2], "SEL Read Complete") << listed.err;
    }
}

TEST_F(CliEventsTest, ListShowsTheEventsDecoded) {
    bmc.set_sel(sel_chain(demo_log()));
    const CliResult result = run_cli(bmc_args(bmc, {"-q", "127.0.0.1", "list"}), PASSWORD);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "") << "quiet";
    EXPECT_EQ(out_lines(result.out),
              (Lines{"   ID  Time                  Sensor                                    "
                     "Direction   Event",
                     "    1  2024-05-14T08:12:05Z  Temperature #48                           "
                     "Asserted    Upper Critical - going high (trigger reading 5Ah; threshold 55h)",
                     "    2  2024-05-14T08:12:41Z  Temperature #48                           "
                     "Deasserted  Upper Critical - going high (trigger reading 50h; threshold 55h)",
                     "    3  2024-05-20T17:45:10Z  Power Supply #81                          "
                     "Asserted    Power Supply Failure detected",
                     "    4  2024-06-02T03:30:00Z  Memory #96                                "
                     "Asserted    Correctable ECC / other correctable memory error (memory "
                     "module/device 2)",
                     "    5  2024-06-03T11:05:33Z  OEM record type C0h                       -     "
                     "      manufacturer 343 (000157h), OEM data 10 20 30 40 50 60",
                     "    6  -                     OEM record type E0h                       -     "
                     "      OEM data 4F 45 4D 20 6E 6F 20 74 69 6D 65 21 00"}));
}

// A read that fails part way still prints the events read before it, and exits 1.
TEST_F(CliEventsTest, ListThatFailsPartWayPrintsWhatItRead) {
    bmc.set_sel(sel_chain(demo_log()));
    bmc.script(CMD_GET_SEL_ENTRY, Reply{});
    bmc.script(CMD_GET_SEL_ENTRY, Reply{});
    bmc.script(CMD_GET_SEL_ENTRY, Reply{.bad_checksum = true});
    const CliResult result = run_cli(bmc_args(bmc, {"127.0.0.1", "list", "--json"}), PASSWORD);
    EXPECT_EQ(result.exit_status, 1);
    const Lines objects = out_lines(result.out);
    ASSERT_EQ(objects.size(), 2u) << result.out;
    EXPECT_EQ(nlohmann::json::parse(objects[1])["direction"], "Deasserted");
    EXPECT_NE(result.err.find("Get SEL Entry reply damaged"), std::string::npos) << result.err;
}

TEST_F(CliEventsTest, ListOfAnEmptyLog) {
    const CliResult result = run_cli(bmc_args(bmc, {"127.0.0.1", "list", "--csv"}), PASSWORD);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(out_lines(result.out).size(), 1u) << "the header row alone";
    EXPECT_NE(result.err.find("SEL is Empty"), std::string::npos);
}

}  // namespace
}  // namespace tovrin::testing
