// The lossy relay as a program, for scripts that put a network between a console and a BMC
// simulator:
//   lossy_relay BMC_PORT LOSS DUPLICATE DELAY LONGEST_DELAY_MS SEED [SECONDS]
// Chances from 0 to 1, the same both ways. Prints its own port on a line of its own, then relays
// until it is terminated or SECONDS (default 600) have passed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "tests/support/lossy_relay.h"

int main(int argc, char** argv) {
    using namespace tovrin::testing;
    if (argc < 7 || argc > 8) {
        std::fprintf(stderr,
                     "usage: lossy_relay BMC_PORT LOSS DUPLICATE DELAY LONGEST_DELAY_MS SEED "
                     "[SECONDS]\n");
        return 2;
    }
    LinkFaults faults;
    faults.loss = std::atof(argv[2]);
    faults.duplicate = std::atof(argv[3]);
    faults.delay = std::atof(argv[4]);
    faults.longest_delay = std::chrono::milliseconds(std::atol(argv[5]));
    const auto seconds = std::chrono::seconds(argc == 8 ? std::atol(argv[7]) : 600);
    LossyRelay relay(static_cast<std::uint16_t>(std::atoi(argv[1])), faults, faults,
                     static_cast<std::uint32_t>(std::strtoul(argv[6], nullptr, 10)));
    std::printf("%u\n", static_cast<unsigned>(relay.port()));
    std::fflush(stdout);
    std::this_thread::sleep_for(seconds);
    return 0;
}
