#include "protocol/datagram_channel.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/closed_port.h"
#include "tests/support/loopback_socket.h"

namespace tovrin {
namespace {

using testing::Endpoint;
using testing::LoopbackSocket;
using testing::wait_until_readable;

constexpr std::chrono::seconds PATIENCE(10);  // a missing datagram fails the test, not hangs it

// A plain UDP socket on 127.0.0.1 standing in for the controller.
class Peer {
  public:
    std::uint16_t port() const { return socket_.port(); }

    // Receives one datagram and remembers who sent it.
    std::vector<std::uint8_t> receive() {
        std::optional<testing::Datagram> datagram = socket_.receive(PATIENCE);
        if (!datagram) {
            return {};
        }
        client_ = datagram->from;
        return datagram->bytes;
    }
    void send(const std::vector<std::uint8_t>& bytes) { socket_.send_to(bytes, client_); }
    Endpoint client() const { return client_; }

  private:
    LoopbackSocket socket_;
    Endpoint client_;
};

TEST(ParseIpv4Address, AcceptsOnlyFourStrictDecimalOctets) {
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {
        {"127.0.0.1", true},   {"10.20.30.40", true}, {"255.255.255.254", true},
        {"0.0.0.1", true},     {"0.0.0.0", false},    {"255.255.255.255", false},
        {"127.0.0.01", false}, {"0x7f.0.0.1", false}, {"127.1", false},
        {"127.0.0", false},    {"127.0.0.1.", false}, {"127.0.0.256", false},
        {" 127.0.0.1", false}, {"127.0.0.1 ", false}, {"+1.2.3.4", false},
        {"1..2.3", false},     {"", false},           {"localhost", false},
        {"1.2.3.4444", false}, {"2130706433", false},
    };
    for (const auto& c : cases) {
        std::uint32_t address = 0;
        EXPECT_EQ(parse_ipv4_address(c.text, address), c.accepted) << '"' << c.text << '"';
    }
    std::uint32_t address = 0;
    ASSERT_TRUE(parse_ipv4_address("192.168.1.2", address));
    EXPECT_EQ(address, 0xC0A80102u);
}

TEST(OpenChannel, RefusesAnAddressItCannotTakeStrictly) {
    // Names are looked up before, never here.
    for (const char* text : {"127.0.0.1x", "localhost", "::1x", "1::2::3", ""}) {
        DatagramChannel channel;
        EXPECT_FALSE(open_channel(channel, text, 623)) << text;
        EXPECT_EQ(channel.socket, -1);
    }
}

TEST(OpenChannel, CarriesDatagramsOverIpv6) {
    LoopbackSocket peer(Endpoint{testing::LOOPBACK_ADDRESS, 0, true});
    DatagramChannel channel;
    ASSERT_TRUE(open_channel(channel, "::1", peer.port()));
    set_nonblocking(channel);
    const std::uint8_t request[] = {6, 0, 0xFF, 7};
    ASSERT_TRUE(send_datagram(channel, request, sizeof request));
    const std::optional<testing::Datagram> received = peer.receive(PATIENCE);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->bytes.size(), sizeof request);
    EXPECT_TRUE(received->from.ipv6);
    peer.send_to({1, 2, 3}, received->from);
    ReplyBuffer reply;
    const std::atomic<std::uint32_t> never{0};
    EXPECT_EQ(await_reply(channel, reply, never, std::chrono::steady_clock::now() + PATIENCE), 3);
    close_channel(channel);
}

// Only numbers and the names of the hosts file: no name server is asked.
TEST(ResolveAddress, NumbersStandForThemselvesAndNamesComeFromTheResolver) {
    char address[ADDRESS_TEXT_SIZE];
    char reason[RESOLVE_REASON_SIZE];
    ASSERT_TRUE(resolve_address("127.0.0.1", address, reason)) << reason;
    EXPECT_STREQ(address, "127.0.0.1");
    ASSERT_TRUE(resolve_address("0:0::1", address, reason)) << reason;
    EXPECT_STREQ(address, "::1");
    ASSERT_TRUE(resolve_address("localhost", address, reason)) << reason;
    EXPECT_TRUE(std::string(address) == "127.0.0.1" || std::string(address) == "::1") << address;
    // With a colon it is an IPv6 address or nothing, never a name.
    EXPECT_FALSE(resolve_address("fd00::zz", address, reason));
    EXPECT_STRNE(reason, "");
}

class ChannelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(open_channel(channel, "127.0.0.1", peer.port()));
        frame.bytes.fill(0x5A);
        ASSERT_TRUE(send_datagram(channel, frame.bytes.data(), 38));
        ASSERT_EQ(peer.receive().size(), 38u);
        set_nonblocking(channel);
    }
    void TearDown() override { close_channel(channel); }

    int await(ReplyDeadline deadline = ReplyDeadline::max()) {
        return await_reply(channel, reply, abort_requested, deadline);
    }

    Peer peer;
    DatagramChannel channel;
    RequestFrame frame;
    ReplyBuffer reply;
    std::atomic<std::uint32_t> abort_requested{0};
};

TEST_F(ChannelTest, DeliversDatagramsWhole) {
    peer.send({1, 2, 3});
    EXPECT_EQ(await(), 3);
    EXPECT_EQ(reply.length, 3u);
    EXPECT_EQ(reply.bytes[2], 3);

    peer.send(std::vector<std::uint8_t>(1024, 0xAB));
    EXPECT_EQ(await(), 1024);

    peer.send({});
    EXPECT_EQ(await(), 0);
    EXPECT_EQ(reply.length, 0u);
    EXPECT_EQ(reply.bytes[0], 0xAB)
        << "the buffer keeps earlier bytes; the length says they are gone";
}

TEST_F(ChannelTest, QueuedDatagramWinsOverAnAbort) {
    peer.send({7, 7});
    // The datagram is on its way; wait for it to be queued without taking it.
    ASSERT_TRUE(wait_until_readable(channel.socket, PATIENCE));
    abort_requested = 1;
    EXPECT_EQ(await(), 2);
    EXPECT_EQ(await(), AWAIT_FAILED) << "nothing queued any more: the abort is seen";
}

TEST_F(ChannelTest, AbortEndsAWaitForASilentPeer) {
    std::thread aborter([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        abort_requested = 1;
    });
    EXPECT_EQ(await(), AWAIT_FAILED);
    aborter.join();
}

TEST_F(ChannelTest, DeadlineEndsTheWait) {
    EXPECT_EQ(await(std::chrono::steady_clock::now() + std::chrono::milliseconds(30)),
              AWAIT_TIMED_OUT);
}

TEST_F(ChannelTest, IgnoresDatagramsFromAnyoneButTheController) {
    LoopbackSocket().send_to({9, 9, 9}, peer.client());  // the controller's address, another port
    peer.send({4, 4});
    EXPECT_EQ(await(), 2);
    EXPECT_EQ(reply.bytes[0], 4);
}

// A datagram queued before a send may be the late answer to an earlier transmission of the same
// request: it stays, in order.
TEST_F(ChannelTest, SendingKeepsWhatIsQueued) {
    peer.send({1});
    ASSERT_TRUE(wait_until_readable(channel.socket, PATIENCE));
    ASSERT_TRUE(send_datagram(channel, frame.bytes.data(), 37));
    EXPECT_EQ(peer.receive().size(), 37u);
    peer.send({2, 2});
    EXPECT_EQ(await(), 1);
    EXPECT_EQ(await(), 2);
}

TEST(OpenChannel, ClosedPortIsReportedAsUnreachable) {
    DatagramChannel channel;
    ASSERT_TRUE(open_channel(channel, "127.0.0.1", testing::closed_loopback_port()));
    set_nonblocking(channel);
    RequestFrame frame;
    ASSERT_TRUE(send_datagram(channel, frame.bytes.data(), 38));
    ReplyBuffer reply;
    const std::atomic<std::uint32_t> never{0};
    EXPECT_EQ(await_reply(channel, reply, never,
                          std::chrono::steady_clock::now() + std::chrono::seconds(20)),
              AWAIT_UNREACHABLE);
    close_channel(channel);
}

}  // namespace
}  // namespace tovrin
