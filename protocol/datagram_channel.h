// One UDP socket per worker, connected to the controller: request datagrams out, and a wait for the
// datagrams that come back. The socket layer of each platform lives in its own source file.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "protocol/lan_frame.h"

namespace tovrin {

struct DatagramChannel {
    std::intptr_t socket = -1;
};

// await_reply's failures; a result of 0 or more is the length of the datagram received.
constexpr int AWAIT_FAILED = -1;       // a receive error, or an abort seen while nothing was queued
constexpr int AWAIT_TIMED_OUT = -2;    // the deadline passed with nothing queued
constexpr int AWAIT_UNREACHABLE = -3;  // the controller's host said its port is closed (ICMP)

constexpr int AWAIT_SLICE_MS = 20;  // longest kernel wait before abort_requested is read again

using ReplyDeadline = std::chrono::steady_clock::time_point;

// How long await_reply's next kernel wait may last: AWAIT_SLICE_MS, or less to end at the deadline;
// negative once the deadline has passed.
int next_wait_slice_ms(ReplyDeadline deadline);

// An address as numbers: the longest IPv6 address with a scope (fe80::1%eth0) fits.
constexpr std::size_t ADDRESS_TEXT_SIZE = 64;
constexpr std::size_t RESOLVE_REASON_SIZE = 128;

// Looks `name` up once: an IPv4 or IPv6 address stands for itself, a host name goes to the system's
// resolver, whose first answer is taken. Writes that address as numbers; false with the resolver's
// reason ("Name or service not known").
bool resolve_address(const char* name, char (&address)[ADDRESS_TEXT_SIZE],
                     char (&reason)[RESOLVE_REASON_SIZE]);

// Takes an IPv4 address (four strict decimal octets, neither 0.0.0.0 nor 255.255.255.255) or an
// IPv6 address, never a name: nothing is looked up here. Fails for any other text and when no
// socket can be made. Only the controller's datagrams get through.
bool open_channel(DatagramChannel& channel, const char* address_text, std::uint16_t port);

// Sends `length` bytes as one datagram. What is queued stays queued: a late answer to an earlier
// transmission of the same request is still its answer, and the exchange tells the rest apart.
bool send_datagram(DatagramChannel& channel, const std::uint8_t* bytes, std::size_t length);

void set_nonblocking(DatagramChannel& channel);

// Waits in the kernel, in slices of AWAIT_SLICE_MS, for one datagram and copies it into `reply`.
// A datagram already queued wins over an abort request. Pass ReplyDeadline::max() to wait until
// the abort.
int await_reply(DatagramChannel& channel, ReplyBuffer& reply,
                const std::atomic<std::uint32_t>& abort_requested, ReplyDeadline deadline);

void close_channel(DatagramChannel& channel);

// Four decimal octets 0-255 without leading zeros, signs or blanks; the result in host order.
bool parse_ipv4_address(const char* text, std::uint32_t& address);

}  // namespace tovrin
