// Sessions over a network that loses, duplicates and delays datagrams: the lossy relay between the
// worker and the fake BMC. Every run logs on, dumps a 200-record log, clears it and disconnects;
// the dump must be the one a clean network gives, byte for byte. The kinds of session take turns
// over the seeds; a short resend floor keeps the runs quick.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tests/support/lossy_relay.h"
#include "tests/support/temp_dir.h"
#include "tests/support/worker_harness.h"

namespace tovrin::testing {
namespace {

constexpr int RECORDS = 200;
constexpr int SEEDS = 20;
constexpr std::uint32_t TEST_RESEND_FLOOR_MS = 10;

std::vector<std::array<std::uint8_t, 16>> records() {
    std::vector<std::array<std::uint8_t, 16>> out;
    for (int i = 0; i < RECORDS; ++i) {
        out.push_back({0, 0, 0x02, static_cast<std::uint8_t>(i), 0x2C, 0x3B, 0x4A, 0x20, 0x00, 0x04,
                       0x07, static_cast<std::uint8_t>(i >> 8), 0x6F, 0x02, 0xFF, 0xFF});
    }
    return out;
}

struct RunResult {
    std::vector<std::uint32_t> notifications;
    std::string dump;
    bool log_empty = false;
    std::string reason;  // the status line before the last notification
    RelayCounts network;
};

// Logon, dump, clear, disconnect, with the relay (when given faults) between worker and BMC.
RunResult dump_and_clear(AuthChoice auth, const LinkFaults* to_bmc, const LinkFaults* to_console,
                         std::uint32_t seed) {
    const TempDir dir;
    WorkerRig rig;
    rig.bmc.set_auth_offer(AuthOffer{.md5 = true, .rmcp_plus = true});
    rig.bmc.set_sel(sel_chain(records()));
    std::optional<LossyRelay> relay;
    if (to_bmc != nullptr) {
        relay.emplace(rig.bmc.port(), *to_bmc, *to_console, seed);
        rig.control.settings.port = relay->port();
    }
    rig.control.settings.auth = auth;
    rig.control.settings.reply_timeout_ms = 20000;
    rig.control.settings.resend_floor_ms = TEST_RESEND_FLOOR_MS;
    std::strcpy(rig.control.dump_path, dir.path("sel.txt").string().c_str());
    rig.control.dump_requested = 1;
    rig.link.on_notify = [&rig](std::uint32_t code) {
        if (code == UM_SEL_SAVED) {
            rig.control.clear_requested = 1;
        } else if (code != UM_CONNECTED) {
            rig.control.abort_requested = 1;
        }
    };
    rig.run();
    return RunResult{rig.link.notifications(), read_file(dir.path("sel.txt")),
                     rig.bmc.sel().empty(), rig.link.reason_before_the_end(),
                     relay ? relay->counts() : RelayCounts{}};
}

TEST(LossyNetwork, EveryRunCompletesWithTheExactDump) {
    const AuthChoice kinds[] = {AuthChoice::STRAIGHT_PASSWORD, AuthChoice::MD5,
                                AuthChoice::RMCP_PLUS};
    const std::string clean = dump_and_clear(AuthChoice::MD5, nullptr, nullptr, 0).dump;
    ASSERT_EQ(std::count(clean.begin(), clean.end(), '\n'), RECORDS);
    const LinkFaults one_percent{.loss = 0.01};
    const LinkFaults five_percent{.loss = 0.05};
    // Nothing lost: copies of datagrams both ways, and answers held back past later ones.
    const LinkFaults copies{.duplicate = 0.1};
    const LinkFaults copies_late{
        .duplicate = 0.1, .delay = 0.1, .longest_delay = std::chrono::milliseconds(30)};
    const struct {
        const char* name;
        LinkFaults to_bmc;
        LinkFaults to_console;
    } networks[] = {
        {"1 % loss both ways", one_percent, one_percent},
        {"5 % loss both ways", five_percent, five_percent},
        {"duplicated and delayed", copies, copies_late},
    };
    for (const auto& network : networks) {
        RelayCounts seen;
        for (std::uint32_t seed = 1; seed <= SEEDS; ++seed) {
            const AuthChoice auth = kinds[seed % 3];
            SCOPED_TRACE(std::string(network.name) + ", seed " + std::to_string(seed) +
                         ", session kind " + std::to_string(static_cast<int>(auth)));
            const RunResult run = dump_and_clear(auth, &network.to_bmc, &network.to_console, seed);
            EXPECT_EQ(run.notifications,
                      (std::vector<std::uint32_t>{UM_CONNECTED, UM_SEL_SAVED, UM_SEL_CLEARED,
                                                  UM_DISCONNECTED}))
                << run.reason;
            EXPECT_EQ(run.dump, clean);
            EXPECT_TRUE(run.log_empty);
            seen.passed += run.network.passed;
            seen.lost += run.network.lost;
            seen.duplicated += run.network.duplicated;
            seen.delayed += run.network.delayed;
        }
        // The network did what it is there for.
        EXPECT_EQ(seen.lost > 0, network.to_bmc.loss > 0) << network.name;
        EXPECT_EQ(seen.duplicated > 0, network.to_bmc.duplicate > 0) << network.name;
        EXPECT_EQ(seen.delayed > 0, network.to_console.delay > 0) << network.name;
        std::printf("%s: %u datagrams, %u lost, %u duplicated, %u delayed\n", network.name,
                    seen.passed, seen.lost, seen.duplicated, seen.delayed);
    }
}

}  // namespace
}  // namespace tovrin::testing
