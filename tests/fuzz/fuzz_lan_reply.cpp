// The LAN reply readers on any datagram: the checks and the request match on every input, and each
// reader that takes bytes at fixed positions only behind the guards the logon and the session put
// before it.
#include <cstring>

#include "protocol/auth_capabilities.h"
#include "protocol/ipmi_commands.h"
#include "protocol/reply_reason.h"
#include "protocol/rmcp_plus.h"
#include "tests/fuzz/fuzz_support.h"

namespace tovrin::fuzz {

namespace {

enum class Reader { NONE, CHALLENGE, ACTIVATE, CAPABILITIES };

struct Request {
    RequestFrame frame;
    Reader reader = Reader::NONE;
};

// Every request the tool sends, built the way a session builds them one after the other in the
// one frame, so each carries the header the earlier ones left.
struct Requests {
    Request list[16];
    int count = 0;

    void add(const RequestFrame& frame, Reader reader = Reader::NONE) {
        list[count].frame = frame;
        list[count].reader = reader;
        ++count;
    }

    Requests() {
        RequestFrame frame;
        build_get_channel_auth_capabilities(frame, false);
        add(frame, Reader::CAPABILITIES);
        build_get_channel_auth_capabilities(frame, true);
        add(frame, Reader::CAPABILITIES);
        for (const std::uint8_t auth_type : {AUTH_TYPE_STRAIGHT_PASSWORD, AUTH_TYPE_MD5}) {
            const LogonFrames logon = build_logon_frames(auth_type);
            add(logon.challenge, Reader::CHALLENGE);
            add(logon.activate, Reader::ACTIVATE);
            add(logon.privilege);
        }
        // An RMCP+ session opens without Activate Session.
        frame = RequestFrame{};
        start_session_frame(frame, AUTH_TYPE_RMCP_PLUS, 0x0A0B0C0D);
        build_set_privilege_level(frame, 1);
        add(frame);
        frame = build_logon_frames(AUTH_TYPE_STRAIGHT_PASSWORD).privilege;
        build_get_session_info(frame, 2);
        add(frame);
        build_reserve_sel(frame, 3);
        add(frame);
        build_get_sel_entry(frame, 4, 0x00, 0x00);
        add(frame);
        build_clear_sel_initiate(frame, 5, 0x12, 0x34);
        add(frame);
        build_clear_sel_status(frame, 6);
        add(frame);
        build_close_session(frame, 7, 0x12345678);
        add(frame);
    }
};

// The bytes the message length at byte b promises: a checksum test that holds must have read
// only these.
void check_modes(const ReplyBuffer& reply) {
    const bool full = check_reply(reply, CHECK_FULL);
    const bool sum = check_reply(reply, CHECK_SUM);
    const bool code = check_reply(reply, CHECK_CODE);
    FUZZ_EXPECT(full == (sum && code));
    if (sum || code) {
        const int b = message_length_position(reply);
        if (sum) {
            FUZZ_EXPECT(reply.bytes[b] >= 8 && reply_holds(reply, b + reply.bytes[b]));
        }
        if (code) {
            FUZZ_EXPECT(reply_holds(reply, b + 7) && reply.bytes[b + 7] == CC_OK);
        }
    }
}

// What check_answer says of a reply that fails its check, in both modes the session uses.
void describe(const Request& request, const ReplyBuffer& reply) {
    char text[REPLY_REASON_SIZE];
    if (!check_reply(reply, CHECK_CODE)) {
        describe_refusal(request.frame, reply, text);
        FUZZ_EXPECT(std::strlen(text) > 0);
    }
    if (!check_reply(reply, CHECK_FULL)) {
        describe_failed_reply(request.frame, reply, text);
        FUZZ_EXPECT(std::strlen(text) > 0);
    }
    describe_short_reply(request.frame, text);
}

// The readers of one request's answer, each behind the guards its caller puts before it.
void read_answer(const Request& request, const ReplyBuffer& reply) {
    RequestFrame next = request.frame;
    switch (request.reader) {
        case Reader::NONE:
            break;
        case Reader::CHALLENGE:
            if (check_reply(reply, CHECK_CODE) && reply.length >= CHALLENGE_REPLY_MIN_LENGTH) {
                build_activate_session(next, reply, PASSWORD);
            }
            break;
        case Reader::ACTIVATE:
            if (check_reply(reply, CHECK_FULL) && reply.length >= ACTIVATE_REPLY_MIN_LENGTH) {
                const std::uint32_t granted = granted_sequence(reply);
                build_set_privilege_level(next, reply, granted != 0 ? granted : 1);
            }
            break;
        case Reader::CAPABILITIES:
            if (check_reply(reply, CHECK_FULL)) {
                ChannelAuthCapabilities offer;
                read_channel_auth_capabilities(reply, offer);
            }
            break;
    }
}

}  // namespace

}  // namespace tovrin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovrin;
    using namespace tovrin::fuzz;
    static const Requests requests;
    PoisonedReply poisoned(data, size);
    const ReplyBuffer& reply = poisoned.reply;
    check_modes(reply);
    // The session reads nothing of a datagram that does not answer its request.
    for (int i = 0; i < requests.count; ++i) {
        const Request& request = requests.list[i];
        if (!answers_request(reply, request.frame)) {
            continue;
        }
        describe(request, reply);
        read_answer(request, reply);
    }
    return 0;
}
