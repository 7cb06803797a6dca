// The exchange every procedure of a session goes through: one call sends a request and returns
// with its own answer. While the answer does not come it sends the request again, as a new
// transmission, each time the resend interval passes; it drops whatever else arrives: strangers'
// datagrams, replies the seal does not open, answers to other requests and copies of answers taken
// before. It gives up at the reply time-out (none for the dialogs: they wait until the user
// aborts), on an abort, a send or receive error or an unreachable port, and says why on the status
// line (not for the user's abort).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "protocol/rmcp_plus.h"
#include "session/session.h"

namespace tovrin {

// Sends the frame's first `length` bytes as a request and waits for its answer, in session.reply.
// A new transmission carries the next session sequence number once the session is active, and its
// own rqSeq. The answer to any transmission is taken, except for Reserve SEL: a reservation
// cancels the one before, so only the answer to the latest transmission holds a live one.
bool exchange(Session& session, std::size_t length);

// An RMCP+ handshake step outside any session: `build` writes the message for a message tag,
// `read` judges a datagram as the answer to the message with that tag. Each transmission takes a
// new tag. `latest_only`: take only the answer to the latest transmission (the BMC keeps only the
// state of the last message it answered). With `transmissions` (0: no limit), the wait ends after
// that many transmissions in silence, true with `result` NOT_OURS.
using BuildHandshake = std::function<bool(WireDatagram& message, std::uint8_t tag)>;
using ReadHandshake = std::function<HandshakeReply(const ReplyBuffer& reply, std::uint8_t tag)>;
bool exchange_handshake(Session& session, const BuildHandshake& build, const ReadHandshake& read,
                        bool latest_only, HandshakeReply& result, int transmissions = 0);

// Sends a datagram built outside the frame once, expecting no answer; false when it cannot be sent.
bool send_once(Session& session, const WireDatagram& message);

// Close Session's exchange: at most `timeout_ms`, whatever abort_requested says, and silent.
void exchange_quietly(Session& session, std::size_t length, std::uint32_t timeout_ms);

}  // namespace tovrin
