// The repository read through a real session against the fake BMC: the chain of every record type,
// pieces no larger than the BMC returns, a reservation lost mid-record, a copy that is current,
// and a controller without a repository.
#include "sdr/sdr_read.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "tests/support/sdr_records.h"
#include "tests/support/worker_harness.h"

namespace tovrin::testing {
namespace {

// What the worker hands over, kept for the test (the worker has finished with it by UM_SDR_READ).
class RecordingSdrSink : public SdrSink {
  public:
    bool sdr_copy_current(std::uint32_t last_addition, std::uint32_t last_erase) override {
        addition = last_addition;
        erase = last_erase;
        return current;
    }
    void begin_sdr_read(std::uint32_t, std::uint32_t) override { ++reads_begun; }
    void take_sdr_record(const std::uint8_t* record, std::size_t length) override {
        records.emplace_back(record, record + length);
    }
    void end_sdr_read(bool was_complete) override { complete = was_complete; }

    bool current = false;
    std::uint32_t addition = 0;
    std::uint32_t erase = 0;
    int reads_begun = 0;
    std::vector<std::vector<std::uint8_t>> records;
    std::atomic<bool> complete{false};
};

// One record of each type, the Full one longer than two pieces of 20 bytes.
std::vector<SdrBytes> every_type() {
    return {
        mc_locator_record(0x20, "BMC"),
        full_record({.number = 0x30, .m = 2, .k2 = -1, .name = "CPU1 Temp"}),
        compact_record({.number = 0x60, .share_count = 4, .alpha = true, .name = "DIMM "}),
        event_only_record({.number = 0x51, .entity_id = 0x0A, .name = "PSU1 Status"}),
    };
}

// The records as the fake numbers them: IDs 1..n in bytes 0-1.
std::vector<SdrBytes> numbered(std::vector<SdrBytes> records) {
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i][0] = static_cast<std::uint8_t>(i + 1);
    }
    return records;
}

struct SdrRig {
    SdrRig() {
        rig.control.sdr_sink = &sink;
        rig.control.sdr_requested = 1;
    }

    // Logs on, reads, and waits for the end of the read.
    bool read() { return rig.connect() && rig.link.wait_for(UM_SDR_READ); }

    std::vector<Request> get_sdr_requests() const {
        std::vector<Request> out;
        for (const Request& r : rig.bmc.requests()) {
            if (r.command == CMD_GET_SDR) {
                out.push_back(r);
            }
        }
        return out;
    }

    RecordingSdrSink sink;
    WorkerRig rig;
};

TEST(SdrRead, EveryRecordOfTheChainInPiecesTheBmcCanReturn) {
    SdrRig t;
    t.rig.bmc.set_sdr({every_type(), 0x11223344, 0x55667788, 20});
    ASSERT_TRUE(t.read());
    EXPECT_TRUE(t.sink.complete);
    EXPECT_EQ(t.sink.addition, 0x11223344u);
    EXPECT_EQ(t.sink.erase, 0x55667788u);
    EXPECT_EQ(t.sink.records, numbered(every_type()));
    // Header first (5 bytes), then pieces: 32 asked once and refused (CAh), 16 from then on.
    bool refused_once = false;
    for (const Request& r : t.get_sdr_requests()) {
        ASSERT_EQ(r.data.size(), 6u);
        if (r.data[5] > 20) {
            EXPECT_FALSE(refused_once) << "a refused size is not asked again";
            refused_once = true;
        }
        EXPECT_NE(r.data[5], 0xFF) << "read in pieces";
    }
    EXPECT_TRUE(refused_once);
    EXPECT_EQ(t.rig.link.notifications(), (std::vector<std::uint32_t>{UM_CONNECTED, UM_SDR_READ}));
}

TEST(SdrRead, AReservationLostMidRecordIsTakenAgainAndTheRecordReadAgain) {
    SdrRig t;
    t.rig.bmc.set_sdr({every_type(), 1, 2, 0xFF});
    // Header of record 1, its body, header of record 2, then the loss.
    for (int i = 0; i < 3; ++i) {
        t.rig.bmc.script(CMD_GET_SDR, Reply{});
    }
    t.rig.bmc.script(CMD_GET_SDR, Reply{.completion_code = CC_RESERVATION_CANCELLED});
    ASSERT_TRUE(t.read());
    EXPECT_TRUE(t.sink.complete);
    EXPECT_EQ(t.sink.records, numbered(every_type()));
    int reservations = 0;
    for (const Request& r : t.rig.bmc.requests()) {
        reservations += r.command == CMD_RESERVE_SDR_REPOSITORY;
    }
    EXPECT_EQ(reservations, 2);
    // After the loss, record 2 again from its header, with the new reservation (0002h).
    const std::vector<Request> gets = t.get_sdr_requests();
    ASSERT_GE(gets.size(), 6u);
    EXPECT_EQ(gets[4].data, (std::vector<std::uint8_t>{0x02, 0x00, 0x02, 0x00, 0x00, 0x05}));
}

TEST(SdrRead, ACurrentCopyIsNotReadAgain) {
    SdrRig t;
    t.sink.current = true;
    t.rig.bmc.set_sdr({every_type(), 1, 2, 0xFF});
    ASSERT_TRUE(t.read());
    EXPECT_TRUE(t.sink.complete);
    EXPECT_EQ(t.sink.reads_begun, 0);
    EXPECT_TRUE(t.get_sdr_requests().empty());
    EXPECT_FALSE(t.rig.bmc.received(CMD_RESERVE_SDR_REPOSITORY));
}

// A controller without a repository, and one that goes silent mid-read: the first is said and
// the session goes on; the second ends the session.
TEST(SdrRead, ARefusalLeavesTheSessionAndSilenceEndsIt) {
    {
        SdrRig t;  // the fake has no repository: C1h
        ASSERT_TRUE(t.read());
        EXPECT_FALSE(t.sink.complete);
        EXPECT_NE(t.rig.link.last_status().find("C1h"), std::string::npos)
            << t.rig.link.last_status();
    }
    {
        SdrRig t;
        t.rig.control.settings.reply_timeout_ms = 300;
        t.rig.control.settings.resend_floor_ms = 20;
        t.rig.bmc.set_sdr({every_type(), 1, 2, 0xFF});
        t.rig.bmc.script(CMD_GET_SDR, Reply{});
        t.rig.bmc.script_every(CMD_GET_SDR, Reply{.silent = true});
        ASSERT_TRUE(t.rig.connect());
        ASSERT_TRUE(t.rig.link.wait_for(UM_DISCONNECTED));
        EXPECT_FALSE(t.sink.complete);
        EXPECT_EQ(t.rig.link.notifications(),
                  (std::vector<std::uint32_t>{UM_CONNECTED, UM_DISCONNECTED}));
    }
}

}  // namespace
}  // namespace tovrin::testing
