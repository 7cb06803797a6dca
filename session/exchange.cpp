#include "session/exchange.h"

#include <algorithm>
#include <bitset>
#include <chrono>
#include <cstdio>

#include "protocol/ipmi_commands.h"

namespace tovrin {

namespace {

using Clock = std::chrono::steady_clock;

// Transmits the request once more; false when it could not be sent (said on the status line).
using Transmit = std::function<bool()>;
// Takes a received datagram (true) or drops it (false); may rewrite it.
using Accept = std::function<bool(ReplyBuffer&)>;

struct Wait {
    const std::atomic<std::uint32_t>& abort_requested;
    std::uint32_t timeout_ms;  // for all transmissions together; NO_REPLY_TIMEOUT: none
    bool say_why;              // on the status line, when it gives up
    int transmissions = 0;     // after this many in silence, the wait ends unanswered; 0: no limit
};

void say_why_not(Session& session, int received, std::uint32_t timeout_ms) {
    if (received == AWAIT_TIMED_OUT) {
        const unsigned seconds = (timeout_ms + 999) / 1000;
        char text[64];
        std::snprintf(text, sizeof text, "No reply within %u second%s", seconds,
                      seconds == 1 ? "" : "s");
        set_status(session, text);
    } else if (received == AWAIT_UNREACHABLE) {
        set_status(session, "The BMC's port is unreachable");
    } else if (received == AWAIT_FAILED && session.control->abort_requested.load() == 0) {
        set_status(session, "Cannot receive from the BMC");
    }
}

enum class Outcome { ANSWERED, FAILED, UNANSWERED };

// Transmits, then waits for the datagram `accept` takes, transmitting again whenever the resend
// interval passes in silence, until the time-out. Only the round trip of a request sent once is
// measured: an answer after a resend may answer either transmission.
Outcome transact(Session& session, const Wait& wait, const Transmit& transmit,
                 const Accept& accept) {
    const Clock::time_point start = Clock::now();
    const ReplyDeadline give_up = wait.timeout_ms == NO_REPLY_TIMEOUT
                                      ? ReplyDeadline::max()
                                      : start + std::chrono::milliseconds(wait.timeout_ms);
    for (int transmission = 1;; ++transmission) {
        if (!transmit()) {
            return Outcome::FAILED;
        }
        const Clock::time_point sent = Clock::now();
        const ReplyDeadline resend_at =
            std::min(give_up, sent + resend_interval(session.resend, transmission));
        int received = 0;
        do {
            received = await_reply(session.channel, session.reply, wait.abort_requested, resend_at);
        } while (received >= 0 && !accept(session.reply));
        if (received >= 0) {
            if (transmission == 1) {
                take_round_trip(session.resend,
                                std::chrono::duration_cast<microseconds>(Clock::now() - sent));
            }
            return Outcome::ANSWERED;
        }
        if (received != AWAIT_TIMED_OUT || resend_at >= give_up) {
            if (wait.say_why) {
                say_why_not(session, received, wait.timeout_ms);
            }
            return Outcome::FAILED;
        }
        if (transmission == wait.transmissions) {
            return Outcome::UNANSWERED;
        }
    }
}

bool send_bytes(Session& session, const std::uint8_t* bytes, std::size_t length) {
    if (send_datagram(session.channel, bytes, length)) {
        return true;
    }
    set_status(session, "Cannot send to the BMC");
    return false;
}

// A repeat of Reserve SEL (or Reserve SDR Repository) is a new reservation that cancels the one
// before: only the answer to the latest transmission holds a live one. Every other request of ours
// is safe to repeat.
bool answers_only_latest(const RequestFrame& frame) {
    return request_netfn(frame) == NETFN_STORAGE_REQUEST &&
           (request_command(frame) == CMD_RESERVE_SEL ||
            request_command(frame) == CMD_RESERVE_SDR_REPOSITORY);
}

// 1 to 63 in turn: 0 is what every request carries until the session needs its own.
std::uint8_t next_rq_seq(Session& session) {
    session.rq_seq = static_cast<std::uint8_t>(session.rq_seq % (RQ_SEQ_LIMIT - 1) + 1);
    return session.rq_seq;
}

bool exchange_frame(Session& session, std::size_t length, const Wait& wait) {
    const bool latest_only = answers_only_latest(session.frame);
    std::uint64_t outstanding = 0;  // bit n: a transmission with rqSeq n is answered by this
    bool first = true;
    const Transmit transmit = [&] {
        if (!first) {
            // The network lost something: from now on every transmission carries its own rqSeq.
            session.own_rq_seq = true;
            if (session.activated) {
                put_session_sequence(session.frame, next_sequence(session));
            }
        }
        std::uint8_t rq_seq = 0;
        if (session.own_rq_seq) {
            rq_seq = next_rq_seq(session);
            restamp_request(session.frame, length, rq_seq);
        }
        first = false;
        outstanding = (latest_only ? 0 : outstanding) | std::uint64_t{1} << rq_seq;
        const std::uint8_t* bytes = nullptr;
        std::size_t sealed_length = 0;
        if (!seal_request(session.seal, session.frame, length, bytes, sealed_length)) {
            set_status(session, "Cannot seal the request");
            return false;
        }
        return send_bytes(session, bytes, sealed_length);
    };
    const Accept accept = [&](ReplyBuffer& reply) {
        if (!open_reply(session.seal, reply) || !answers_request(reply, session.frame) ||
            (outstanding >> reply_rq_seq(reply) & 1) == 0) {
            return false;
        }
        if (taken_before(session.answers, reply)) {
            session.own_rq_seq = true;  // the network duplicates datagrams
            return false;
        }
        remember_answer(session.answers, reply);
        return true;
    };
    return transact(session, wait, transmit, accept) == Outcome::ANSWERED;
}

}  // namespace

bool exchange(Session& session, std::size_t length) {
    const WorkerControl& control = *session.control;
    return exchange_frame(session, length,
                          Wait{control.abort_requested, control.settings.reply_timeout_ms, true});
}

void exchange_quietly(Session& session, std::size_t length, std::uint32_t timeout_ms) {
    const std::atomic<std::uint32_t> never_aborted{0};
    exchange_frame(session, length, Wait{never_aborted, timeout_ms, false});
}

bool exchange_handshake(Session& session, const BuildHandshake& build, const ReadHandshake& read,
                        bool latest_only, HandshakeReply& result, int transmissions) {
    std::bitset<256> outstanding;  // the tags whose answers count
    WireDatagram message;
    const Transmit transmit = [&] {
        const std::uint8_t tag = ++session.handshake_tag;
        if (latest_only) {
            outstanding.reset();
        }
        outstanding.set(tag);
        if (!build(message, tag)) {
            set_status(session, "Cannot build the handshake message");
            return false;
        }
        return send_bytes(session, message.bytes.data(), message.length);
    };
    const Accept accept = [&](ReplyBuffer& reply) {
        std::uint8_t tag = 0;
        if (!handshake_answer_tag(reply, tag) || !outstanding.test(tag)) {
            return false;
        }
        result = read(reply, tag);
        return result != HandshakeReply::NOT_OURS;
    };
    const WorkerControl& control = *session.control;
    const Wait wait{control.abort_requested, control.settings.reply_timeout_ms, true,
                    transmissions};
    switch (transact(session, wait, transmit, accept)) {
        case Outcome::ANSWERED:
            return true;
        case Outcome::UNANSWERED:
            result = HandshakeReply::NOT_OURS;
            return true;
        case Outcome::FAILED:
            break;
    }
    return false;
}

bool send_once(Session& session, const WireDatagram& message) {
    return send_bytes(session, message.bytes.data(), message.length);
}

}  // namespace tovrin
