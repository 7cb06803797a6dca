#include "tests/support/lossy_relay.h"

#include <algorithm>
#include <vector>

namespace tovrin::testing {

namespace {

using Clock = std::chrono::steady_clock;

// No wait lasts longer, so that a stop is seen soon (and under Wine a wait that began as a
// datagram arrived, which now and then never sees it, ends).
constexpr std::chrono::milliseconds SLICE(50);

struct Held {
    Clock::time_point due;
    std::vector<std::uint8_t> bytes;
};

}  // namespace

LossyRelay::LossyRelay(std::uint16_t bmc_port, LinkFaults to_bmc, LinkFaults to_console,
                       std::uint32_t seed, std::uint16_t port)
    : console_side_(LOOPBACK_ADDRESS, port), bmc_{LOOPBACK_ADDRESS, bmc_port} {
    to_bmc_ = std::thread(
        [this, to_bmc, seed] { forward(console_side_, bmc_side_, to_bmc, seed * 2, true); });
    to_console_ = std::thread([this, to_console, seed] {
        forward(bmc_side_, console_side_, to_console, seed * 2 + 1, false);
    });
}

LossyRelay::~LossyRelay() {
    stopping_ = true;
    console_side_.wake();
    bmc_side_.wake();
    to_bmc_.join();
    to_console_.join();
}

RelayCounts LossyRelay::counts() const {
    std::lock_guard lock(mutex_);
    return counts_;
}

void LossyRelay::forward(LoopbackSocket& from, LoopbackSocket& to, const LinkFaults& faults,
                         std::uint32_t seed, bool towards_bmc) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    std::uniform_int_distribution<long> delay_ms(1,
                                                 std::max<long>(faults.longest_delay.count(), 1));
    std::vector<Held> held;  // ordered by due time
    const auto hold = [&](const std::vector<std::uint8_t>& bytes) {
        Clock::time_point due = Clock::now();
        if (chance(generator) < faults.delay) {
            due += std::chrono::milliseconds(delay_ms(generator));
            std::lock_guard lock(mutex_);
            ++counts_.delayed;
        }
        const auto at = std::upper_bound(held.begin(), held.end(), due,
                                         [](auto time, const Held& h) { return time < h.due; });
        held.insert(at, Held{due, bytes});
    };
    for (;;) {
        std::chrono::milliseconds limit = SLICE;
        if (!held.empty()) {
            limit = std::clamp(
                std::chrono::ceil<std::chrono::milliseconds>(held.front().due - Clock::now()),
                std::chrono::milliseconds(0), SLICE);
        }
        std::optional<Datagram> datagram = from.receive(limit);
        if (stopping_) {
            return;
        }
        if (datagram && (towards_bmc || datagram->from == bmc_)) {
            bool lost = false;
            bool twice = false;
            {
                std::lock_guard lock(mutex_);
                if (towards_bmc) {
                    console_ = datagram->from;
                }
                ++counts_.passed;
                lost = chance(generator) < faults.loss;
                twice = !lost && chance(generator) < faults.duplicate;
                counts_.lost += lost;
                counts_.duplicated += twice;
            }
            if (!lost) {
                hold(datagram->bytes);
                if (twice) {
                    hold(datagram->bytes);
                }
            }
        }
        std::optional<Endpoint> destination = bmc_;
        if (!towards_bmc) {
            std::lock_guard lock(mutex_);
            destination = console_;
        }
        const Clock::time_point now = Clock::now();
        while (!held.empty() && held.front().due <= now) {
            if (destination) {
                to.send_to(held.front().bytes, *destination);
            }
            held.erase(held.begin());
        }
    }
}

}  // namespace tovrin::testing
