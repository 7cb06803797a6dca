// A UDP relay on loopback between a console and a BMC that behaves as a busy or flaky LAN does: it
// loses, duplicates and delays datagrams, each by a chance drawn from a seeded generator, so that a
// failing run can be had again with its seed. The console sends to the relay's port; the relay
// passes datagrams on to the BMC at 127.0.0.1 and the BMC's answers back to whoever sent last.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "tests/support/loopback_socket.h"

namespace tovrin::testing {

// What happens to the datagrams of one direction; chances from 0 to 1.
struct LinkFaults {
    double loss = 0;
    double duplicate = 0;  // the datagram arrives twice; each copy meets its own delay
    double delay = 0;      // held back by up to longest_delay, while later ones pass it
    std::chrono::milliseconds longest_delay{0};
};

struct RelayCounts {
    std::uint32_t passed = 0;  // datagrams received from either side
    std::uint32_t lost = 0;
    std::uint32_t duplicated = 0;
    std::uint32_t delayed = 0;
};

class LossyRelay {
  public:
    // Listens at 127.0.0.1:`port` (0: one of the system's choosing); throws std::system_error when
    // it cannot bind.
    LossyRelay(std::uint16_t bmc_port, LinkFaults to_bmc, LinkFaults to_console, std::uint32_t seed,
               std::uint16_t port = 0);
    ~LossyRelay();
    LossyRelay(const LossyRelay&) = delete;
    LossyRelay& operator=(const LossyRelay&) = delete;

    std::uint16_t port() const { return console_side_.port(); }
    RelayCounts counts() const;

  private:
    void forward(LoopbackSocket& from, LoopbackSocket& to, const LinkFaults& faults,
                 std::uint32_t seed, bool towards_bmc);

    LoopbackSocket console_side_;
    LoopbackSocket bmc_side_;
    Endpoint bmc_;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::optional<Endpoint> console_;
    RelayCounts counts_;
    std::thread to_bmc_;
    std::thread to_console_;
};

}  // namespace tovrin::testing
