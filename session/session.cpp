#include "session/session.h"

#include <algorithm>
#include <thread>

#include "protocol/crypto.h"
#include "protocol/reply_reason.h"
#include "session/exchange.h"

namespace tovrin {

void set_status(Session& session, const char* text) {
    session.control->dialog->set_status(text);
}

void notify(Session& session, std::uint32_t code) {
    session.control->dialog->notify(code);
}

std::uint32_t next_sequence(Session& session) {
    return ++session.session_sequence;
}

bool check_answer(Session& session, CheckMode mode) {
    if (check_reply(session.reply, mode)) {
        return true;
    }
    char text[REPLY_REASON_SIZE];
    if (mode == CHECK_CODE) {
        describe_refusal(session.frame, session.reply, text);
    } else {
        describe_failed_reply(session.frame, session.reply, text);
    }
    set_status(session, text);
    return false;
}

bool reply_too_short(Session& session) {
    char text[REPLY_REASON_SIZE];
    describe_short_reply(session.frame, text);
    set_status(session, text);
    return false;
}

void close_session(Session& session) {
    const std::uint32_t timeout_ms = session.control->settings.reply_timeout_ms;
    // The session ends because of an abort, most often: this wait must not end on it.
    exchange_quietly(
        session,
        build_close_session(session.frame, next_sequence(session), session.seal.session_id),
        timeout_ms == NO_REPLY_TIMEOUT ? CLOSE_SESSION_WAIT_MS
                                       : std::min(timeout_ms, CLOSE_SESSION_WAIT_MS));
}

void pause_ms(std::uint32_t milliseconds) {
    if (milliseconds > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

void end_worker(Session& session, std::uint32_t last_notification) {
    notify(session, last_notification);
    close_channel(session.channel);
    wipe_bytes(session.seal.password, sizeof session.seal.password);
    wipe_bytes(&session.seal.rmcp_plus.keys, sizeof session.seal.rmcp_plus.keys);
    wipe_bytes(session.frame.bytes.data(), session.frame.bytes.size());
    wipe_bytes(session.reply.bytes.data(), session.reply.bytes.size());
}

}  // namespace tovrin
