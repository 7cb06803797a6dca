// The state one session worker owns for its whole life, the reports it sends to the front end, and
// the session's end.
#pragma once

#include <cstdint>

#include "protocol/datagram_channel.h"
#include "protocol/lan_frame.h"
#include "session/answer_history.h"
#include "session/resend_timer.h"
#include "session/seal.h"
#include "session/worker_control.h"

namespace tovrin {

struct Session {
    WorkerControl* control = nullptr;
    DatagramChannel channel;
    RequestFrame frame;
    ReplyBuffer reply;
    Seal seal;  // straight password until the logon chooses
    std::uint32_t session_sequence = 0;
    std::uint32_t idle_ticks = 0;
    bool activated = false;  // the BMC may have opened a session: it is to be closed at the end
    // Every request carries rqSeq 00h until the network has lost or duplicated a datagram of this
    // session (always, in MD5 and RMCP+ sessions); from then on each transmission carries its own.
    bool own_rq_seq = false;
    std::uint8_t rq_seq = 0;         // the last one sent
    std::uint8_t handshake_tag = 0;  // the last RMCP+ message tag sent
    ResendTimer resend;
    AnswerHistory answers;
};

// The longest wait for the answer to Close Session, whose answer changes nothing.
constexpr std::uint32_t CLOSE_SESSION_WAIT_MS = 1000;

void set_status(Session& session, const char* text);
void notify(Session& session, std::uint32_t code);

// Adds 1 to session_sequence and returns it: every request after logon carries the next number.
std::uint32_t next_sequence(Session& session);

// check_reply in `mode`; a reply that fails it is described on the status line (the controller's
// refusal with its completion code, or a damaged reply).
bool check_answer(Session& session, CheckMode mode = CHECK_FULL);

// Says on the status line that the answer to the frame's request ended too soon; returns false.
bool reply_too_short(Session& session);

// Sends Close Session for the seal's session and waits for its answer at most one reply time-out
// or CLOSE_SESSION_WAIT_MS, whichever is shorter, whatever abort_requested says. The answer is not
// looked at.
void close_session(Session& session);

// Sleeps on the worker thread; 0 does not sleep.
void pause_ms(std::uint32_t milliseconds);

// Sends the worker's last notification (UM_LOGON_ABORTED or UM_DISCONNECTED), then closes the
// channel and wipes what the session kept of the password and keys: the seal's keys, and the
// frame and reply, where a straight-password session carries the password in every message.
void end_worker(Session& session, std::uint32_t last_notification);

}  // namespace tovrin
