// What a BMC says before any session: the two requests' bytes, the authentication types read from
// the capabilities answer, and the cipher suites found in the records list.
#include "protocol/auth_capabilities.h"

#include <gtest/gtest.h>

#include "tests/support/hex_bytes.h"

namespace tovrin::testing {
namespace {

Bytes frame_bytes(const RequestFrame& frame, std::size_t length) {
    return Bytes(frame.bytes.begin(), frame.bytes.begin() + length);
}

// A plain-layout answer to an App request with these data bytes after completion code 00h.
ReplyBuffer answer(std::uint8_t command, const Bytes& data) {
    Bytes message = from_hex("811c632000");
    message.push_back(command);
    message.push_back(0x00);
    for (const std::uint8_t byte : data) {
        message.push_back(byte);
    }
    std::uint8_t sum = 0;
    for (std::size_t i = 3; i < message.size(); ++i) {
        sum = static_cast<std::uint8_t>(sum + message[i]);
    }
    message.push_back(static_cast<std::uint8_t>(-sum));
    Bytes datagram = from_hex("0600ff07000000000000000000");
    datagram.push_back(static_cast<std::uint8_t>(message.size()));
    datagram.insert(datagram.end(), message.begin(), message.end());
    ReplyBuffer reply;
    reply.bytes.fill(0xEE);  // what an earlier datagram left is never read as this one's
    std::copy(datagram.begin(), datagram.end(), reply.bytes.begin());
    reply.length = datagram.size();
    return reply;
}

TEST(AuthCapabilities, RequestsOutsideAnySession) {
    RequestFrame frame;
    EXPECT_EQ(frame_bytes(frame, build_get_channel_auth_capabilities(frame, true)),
              from_hex("0600ff07"
                       "00"
                       "00000000"
                       "00000000"
                       "09"
                       "2018c8"
                       "2100388e04"
                       "15"));
    EXPECT_EQ(frame_bytes(frame, build_get_channel_auth_capabilities(frame, false)),
              from_hex("0600ff07"
                       "00"
                       "00000000"
                       "00000000"
                       "09"
                       "2018c8"
                       "2100380e04"
                       "95"));
    EXPECT_EQ(frame_bytes(frame, build_get_channel_cipher_suites(frame, 2)), from_hex("0600ff07"
                                                                                      "00"
                                                                                      "00000000"
                                                                                      "00000000"
                                                                                      "0a"
                                                                                      "2018c8"
                                                                                      "2100540e0082"
                                                                                      "fb"));
}

TEST(AuthCapabilities, TheOfferAsTheAnswerGivesIt) {
    const struct {
        const char* name;
        std::uint8_t types;
        std::uint8_t extended;
        bool straight, md5, ipmi_v2;
    } cases[] = {
        {"IPMI v1.5, straight password and MD5", 0x14, 0x00, true, true, false},
        {"IPMI v2.0 announced", 0x84, 0x03, false, true, true},
        {"extended data without IPMI v2.0", 0x90, 0x01, true, false, false},
        {"IPMI v2.0 bit without the extended-data flag", 0x10, 0x02, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelAuthCapabilities offer;
        ASSERT_TRUE(read_channel_auth_capabilities(
            answer(0x38, {0x01, c.types, 0x04, c.extended, 0, 0, 0, 0}), offer));
        EXPECT_EQ(offer.straight_password, c.straight);
        EXPECT_EQ(offer.md5, c.md5);
        EXPECT_EQ(offer.ipmi_v2, c.ipmi_v2);
    }
    // The trailing checksum right after the third data byte is no extended capabilities byte.
    ChannelAuthCapabilities offer;
    EXPECT_FALSE(read_channel_auth_capabilities(answer(0x38, {0x01, 0x94, 0x04}), offer));
}

TEST(CipherSuites, RecordsOfAReply) {
    int first = 0;
    std::size_t count = 0;
    const Bytes full = from_hex(
        "01"
        "c000004080"
        "c003014181"
        "c011034481"
        "c0");
    ASSERT_TRUE(read_cipher_suite_records(answer(0x54, full), first, count));
    EXPECT_EQ(count, 16u) << "after the channel number";
    ASSERT_TRUE(read_cipher_suite_records(answer(0x54, from_hex("01"
                                                                "c0030141")),
                                          first, count));
    EXPECT_EQ(count, 4u);
    ASSERT_TRUE(read_cipher_suite_records(answer(0x54, from_hex("01")), first, count));
    EXPECT_EQ(count, 0u);
}

TEST(CipherSuites, FoundOnlyInAStandardRecordsSuiteByte) {
    const struct {
        const char* records;
        std::uint8_t suite;
        bool listed;
    } cases[] = {
        {"c003014181", 3, true},
        {"c003014181", 17, false},
        {"c000004080"
         "c003014181"
         "c011034481",
         17, true},
        {"c111570100034481", 17, false},  // an OEM's own suite 17
        {"c105c01100014181", 17, false},  // C0h 11h inside an OEM record's IANA number
        {"8081c0", 17, false},            // a record cut off after its start
        {"", 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.records);
        const Bytes records = from_hex(c.records);
        EXPECT_EQ(cipher_suite_listed(records.data(), records.size(), c.suite), c.listed);
    }
}

}  // namespace
}  // namespace tovrin::testing
