#include "sel/sel_save_clear.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/worker_harness.h"

namespace tovrin::testing {
namespace {

using Codes = std::vector<std::uint32_t>;
using Record = std::array<std::uint8_t, 16>;

constexpr int LOGGED_BEFORE = 3;

// Opens for writing and takes no byte, as a full disk; Wine has it under its Z: drive.
#ifdef _WIN32
constexpr const char* FULL_DISK = "Z:\\dev\\full";
#else
constexpr const char* FULL_DISK = "/dev/full";
#endif

// A system event whose sensor number tells it apart; bytes 0-1 carry the record ID, as the fake
// stores them.
Record event(int id) {
    return {static_cast<std::uint8_t>(id),
            0,
            0x02,
            0x10,
            0x2C,
            0x3B,
            0x4A,
            0x20,
            0x00,
            0x04,
            0x07,
            static_cast<std::uint8_t>(0x40 + id),
            0x6F,
            0x02,
            0xFF,
            0xFF};
}

// The record bytes of each line of the dump file, in order.
std::vector<Record> records_in(const std::string& content) {
    std::vector<Record> records;
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t end = content.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "a line without its end: " << content.substr(start);
            break;
        }
        const std::string line = content.substr(start, end - start);
        Record record{};
        const std::size_t bytes = line.size() - 16 * 3;
        for (std::size_t i = 0; i < 16; ++i) {
            record[i] = static_cast<std::uint8_t>(
                std::stoul(line.substr(bytes + 3 * i + 1, 2), nullptr, 16));
        }
        records.push_back(record);
        start = end + 2;
    }
    return records;
}

// A save that clears after it, of a log of LOGGED_BEFORE records, into a file of the test's own.
struct SaveClearRig {
    explicit SaveClearRig(int records = LOGGED_BEFORE) {
        std::vector<Record> log;
        for (int id = 1; id <= records; ++id) {
            log.push_back(event(id));
        }
        rig.bmc.set_sel(sel_chain(log));
        use_path(dir.path("sel.txt").string());
        rig.control.settings.clear_after_dump = true;
        // The run ends with the save-and-clear's last report.
        rig.link.on_notify = [this](std::uint32_t code) {
            if (code != UM_CONNECTED && code != UM_SEL_SAVED) {
                rig.control.abort_requested = 1;
            }
        };
    }

    void use_path(const std::string& path) {
        std::strncpy(rig.control.dump_path, path.c_str(), sizeof rig.control.dump_path - 1);
    }

    void run() {
        rig.control.dump_requested = 1;
        rig.run();
    }

    std::vector<Record> saved() const { return records_in(read_file(dir.path("sel.txt"))); }

    int requests_of(std::uint8_t command) const {
        int count = 0;
        for (const Request& request : rig.bmc.requests()) {
            count += request.command == command && !request.repeated;
        }
        return count;
    }

    TempDir dir;
    WorkerRig rig;
};

std::vector<Record> events(int first, int last) {
    std::vector<Record> records;
    for (int id = first; id <= last; ++id) {
        records.push_back(event(id));
    }
    return records;
}

TEST(SaveAndClear, EveryRecordAddedBeforeTheClearIsSavedAndTheLogCleared) {
    const struct {
        const char* name;
        std::vector<SelAddition> additions;
        int saved;  // records in the file: all that the log held when the clear went out
    } cases[] = {
        {"a log that stands still", {}, 3},
        {"added while the read runs",
         {{.command = CMD_GET_SEL_ENTRY, .nth = 2, .record = event(4)}},
         4},
        {"added after the last record was read",
         {{.command = CMD_GET_SEL_INFO, .nth = 2, .record = event(4)}},
         4},
        {"added then, cancelling the reservation",
         {{.command = CMD_GET_SEL_INFO, .nth = 2, .record = event(4), .cancels_reservation = true}},
         4},
        {"added as the clear arrives, cancelling the reservation",
         {{.command = CMD_CLEAR_SEL, .nth = 1, .record = event(4), .cancels_reservation = true}},
         4},
        {"added in three looks running",
         {{.command = CMD_GET_SEL_INFO, .nth = 2, .record = event(4)},
          {.command = CMD_GET_SEL_INFO, .nth = 3, .record = event(5)},
          {.command = CMD_GET_SEL_INFO, .nth = 4, .record = event(6)}},
         6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SaveClearRig s;
        for (const SelAddition& addition : c.additions) {
            s.rig.bmc.add_sel_record_on(addition);
        }
        s.run();
        EXPECT_EQ(s.rig.link.notifications(),
                  (Codes{UM_CONNECTED, UM_SEL_SAVED, UM_SEL_CLEARED, UM_DISCONNECTED}));
        EXPECT_EQ(s.saved(), events(1, c.saved));
        EXPECT_TRUE(s.rig.bmc.sel().empty());
    }
}

// The one moment that stays open: a record that a controller which keeps the reservation logs
// after the last look, as the clear's first request arrives, is erased unread.
TEST(SaveAndClear, TheWindowThatRemainsIsTheClearsFirstExchange) {
    SaveClearRig s;
    s.rig.bmc.add_sel_record_on({.command = CMD_CLEAR_SEL, .nth = 1, .record = event(4)});
    s.run();
    EXPECT_EQ(s.saved(), events(1, 3));
    EXPECT_TRUE(s.rig.bmc.sel().empty());
}

TEST(SaveAndClear, SaysWhatWasSavedBeforeItClears) {
    SaveClearRig s;
    s.rig.bmc.add_sel_record_on({.command = CMD_GET_SEL_INFO, .nth = 2, .record = event(4)});
    s.run();
    const std::vector<LinkEvent> all = s.rig.link.events();
    const std::vector<LinkEvent> expected = {
        status("4 records saved, 1 of them added during the save"), note(UM_SEL_SAVED),
        status("Sending Clear SEL Request"), note(UM_SEL_CLEARED)};
    const auto at = std::search(all.begin(), all.end(), expected.begin(), expected.end());
    EXPECT_NE(at, all.end()) << "the reports in order";
}

TEST(SaveAndClear, NothingIsErasedWhenTheSaveCannotBeTrusted) {
    const struct {
        const char* name;
        int records;
        std::vector<SelAddition> additions;
        std::vector<std::pair<std::uint8_t, Reply>> scripts;  // every answer to the command
        const char* path;                                     // nullptr: the test's own file
        std::uint32_t report;
        const char* reason;  // the status line before the report
    } cases[] = {
        {"a log that keeps growing",
         LOGGED_BEFORE,
         {{.command = CMD_GET_SEL_INFO, .nth = 2, .record = event(4)},
          {.command = CMD_GET_SEL_INFO, .nth = 3, .record = event(5)},
          {.command = CMD_GET_SEL_INFO, .nth = 4, .record = event(6)},
          {.command = CMD_GET_SEL_INFO, .nth = 5, .record = event(7)}},
         {},
         nullptr,
         UM_SEL_FAILED,
         "SEL not cleared: the log did not stay still long enough"},
        {"a count that does not add up",
         LOGGED_BEFORE,
         {},
         {{CMD_GET_SEL_INFO,
           Reply{.data = std::vector<std::uint8_t>{0x51, 0x05, 0x00, 0x00, 0x08, 1, 0, 0, 0x5A, 2,
                                                   0, 0, 0x5A, 0x02}}}},
         nullptr,
         UM_SEL_FAILED,
         "SEL not cleared: the BMC counts 5 records, 3 were saved"},
        {"Get SEL Info refused",
         LOGGED_BEFORE,
         {},
         {{CMD_GET_SEL_INFO, Reply{.completion_code = CC_INVALID_COMMAND}}},
         nullptr,
         UM_SEL_FAILED,
         "SEL not cleared: without Get SEL Info the log cannot be seen to stand still"},
        {"a full disk",
         LOGGED_BEFORE,
         {},
         {},
         FULL_DISK,
         UM_SEL_FAILED,
         "Error, Unable to write file"},
        {"a folder that is not there",
         LOGGED_BEFORE,
         {},
         {},
         "/nonexistent/sel.txt",
         UM_SEL_FAILED,
         "Error, Unable to open file"},
        {"an empty log", 0, {}, {}, nullptr, UM_SEL_EMPTY, "Requesting SEL data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SaveClearRig s(c.records);
        for (const SelAddition& addition : c.additions) {
            s.rig.bmc.add_sel_record_on(addition);
        }
        for (const auto& [command, reply] : c.scripts) {
            s.rig.bmc.script_every(command, reply);
        }
        if (c.path != nullptr) {
            s.use_path(c.path);
        }
        const std::vector<SelEntry> before_any_addition = s.rig.bmc.sel();
        s.run();
        EXPECT_EQ(s.rig.link.notifications(), (Codes{UM_CONNECTED, c.report, UM_DISCONNECTED}));
        EXPECT_EQ(s.rig.link.reason_before_the_end(), c.reason);
        EXPECT_EQ(s.requests_of(CMD_CLEAR_SEL), 0);
        EXPECT_GE(s.rig.bmc.sel().size(), before_any_addition.size());
        if (c.path == nullptr && c.records > 0) {
            EXPECT_EQ(s.saved(), events(1, static_cast<int>(s.rig.bmc.sel().size())));
        }
    }
}

}  // namespace
}  // namespace tovrin::testing
