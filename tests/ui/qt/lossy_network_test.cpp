// The Qt dialog on a network that loses datagrams: its straight-password session resends and
// matches like every other, and on a clean network its requests stay the ones it always sent.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <algorithm>
#include <string>

#include "tests/support/lossy_relay.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/qt/dialog_rig.h"

namespace tovrin::testing {
namespace {

// Records whose own first two bytes do not repeat the chain's record IDs, as some BMCs keep them.
std::vector<SelEntry> log_of(int count) {
    std::vector<SelEntry> entries;
    for (int i = 0; i < count; ++i) {
        SelEntry entry;
        entry.record_id = static_cast<std::uint16_t>(0x0100 + i);
        entry.next_record_id = i + 1 == count ? 0xFFFF : static_cast<std::uint16_t>(0x0101 + i);
        entry.record = {0x77, 0x77, 0x02, static_cast<std::uint8_t>(i),
                        0x2C, 0x3B, 0x4A, 0x20,
                        0x00, 0x04, 0x07, 0x0C,
                        0x6F, 0x02, 0xFF, 0xFF};
        entries.push_back(entry);
    }
    return entries;
}

// Logs on, dumps into `file` through the chooser, and says how the dump ended.
std::string dump(DialogRig& rig, const TempDir& dir, const std::string& file) {
    if (!rig.connect()) {
        return rig.text(IDC_STATUS).toStdString();
    }
    when_active([&](QFileDialog& chooser) {
        chooser.setDirectory(QString::fromStdString(dir.path("").string()));
        enter_file_name(chooser, QString::fromStdString(file));
    });
    rig.press(IDC_DUMP);
    wait_until([&] { return rig.enabled(IDC_DUMP); });
    return rig.text(IDC_STATUS).toStdString();
}

TEST(LossyNetwork, TheDialogsDumpIsExactThroughFivePercentLoss) {
    TempDir dir;
    DialogRig clean;
    clean.bmc.set_sel(log_of(60));
    ASSERT_EQ(dump(clean, dir, "clean.txt"), "SEL Save Complete");
    const std::string lines = read_file(dir.path("clean.txt"));
    ASSERT_EQ(std::count(lines.begin(), lines.end(), '\n'), 60);

    // On a network that loses nothing, every request is the one built for it: rqSeq 00h, each
    // session sequence number once and in turn.
    const std::vector<Request> sent = clean.bmc.requests();
    ASSERT_GE(sent.size(), 63u);
    std::uint32_t sequence = sent[2].sequence;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const Request& request = sent[i];
        EXPECT_FALSE(request.repeated);
        const std::size_t rq_seq_position = request.auth_type == AUTH_TYPE_NONE ? 18 : 34;
        ASSERT_GT(request.bytes.size(), rq_seq_position);
        EXPECT_EQ(request.bytes[rq_seq_position], 0x00) << "request " << i;
        if (i >= 2) {
            EXPECT_EQ(request.sequence, sequence++) << "request " << i;
        }
    }

    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        DialogRig rig;
        rig.bmc.set_sel(log_of(60));
        const LinkFaults five_percent{.loss = 0.05};
        LossyRelay relay(rig.bmc.port(), five_percent, five_percent, seed);
        rig.control.settings.port = relay.port();
        rig.control.settings.resend_floor_ms = 10;
        const std::string file = "lossy-" + std::to_string(seed) + ".txt";
        EXPECT_EQ(dump(rig, dir, file), "SEL Save Complete");
        EXPECT_EQ(read_file(dir.path(file)), read_file(dir.path("clean.txt")));
    }
}

}  // namespace
}  // namespace tovrin::testing
