#include "worker/logon.h"

#include <cstdio>
#include <cstring>

#include "protocol/auth_capabilities.h"
#include "protocol/ipmi_commands.h"
#include "protocol/reply_reason.h"
#include "session/exchange.h"

namespace tovrin {

namespace {

const char* privilege_name(std::uint8_t privilege) {
    switch (privilege) {
        case PRIVILEGE_USER:
            return "User";
        case PRIVILEGE_OPERATOR:
            return "Operator";
        default:
            return "Administrator";
    }
}

// Completion codes with which Activate Session and Set Session Privilege Level refuse a privilege
// level the user or the channel does not allow.
bool privilege_refusal(std::uint8_t command, std::uint8_t code) {
    switch (command) {
        case CMD_ACTIVATE_SESSION:
            return code == CC_ACTIVATE_PRIVILEGE_OVER_LIMIT;
        case CMD_SET_PRIVILEGE_LEVEL:
            return code == CC_PRIVILEGE_NOT_AVAILABLE || code == CC_PRIVILEGE_OVER_LIMIT;
        default:
            return false;
    }
}

// Get Channel Authentication Capabilities, first with the IPMI v2.0 bit and, when the BMC refuses
// that bit, once more without it.
bool ask_auth_capabilities(Session& session, ChannelAuthCapabilities& offer) {
    set_status(session, "Get Channel Authentication Capabilities");
    for (const bool extended : {true, false}) {
        if (!exchange(session, build_get_channel_auth_capabilities(
                                   session.frame, extended, session.control->settings.privilege))) {
            return false;
        }
        if (check_reply(session.reply, CHECK_FULL)) {
            return read_channel_auth_capabilities(session.reply, offer) || reply_too_short(session);
        }
        const bool refused = check_reply(session.reply, CHECK_SUM);
        if (!extended || !refused) {
            return check_answer(session);
        }
    }
    return false;
}

// RMCP+, else MD5. The offer itself is not authenticated, so it never talks the console down to
// sending the password in the clear: straight password is used only when asked for by name.
bool choose_auth(Session& session, const ChannelAuthCapabilities& offer, AuthChoice& auth) {
    if (offer.ipmi_v2) {
        set_status(session, "Authentication: RMCP+");
        auth = AuthChoice::RMCP_PLUS;
        return true;
    }
    if (offer.md5) {
        set_status(session, "Authentication: MD5");
        auth = AuthChoice::MD5;
        return true;
    }
    set_status(session, offer.straight_password
                            ? "The BMC offers only straight password, which sends the password in "
                              "the clear: choose it by name (--auth straight, or \"Straight "
                              "password\" in the dialog)"
                            : "The BMC offers neither RMCP+, MD5 nor straight password");
    return false;
}

// Get Session Challenge, Activate Session and Set Session Privilege Level. On success the
// session header (authentication type, session ID, code) stays in the frame for every later
// request, and the seal fills in the code where MD5 needs one.
bool log_on_ipmi_v15(Session& session, AuthChoice auth) {
    const LogonFields& fields = session.control->logon;
    const std::uint8_t privilege = session.control->settings.privilege;
    if (session.control->secrets.long_password_length > 0) {
        set_status(session, "The password is longer than 16 characters, which only RMCP+ takes");
        return false;
    }
    std::uint8_t auth_type = AUTH_TYPE_STRAIGHT_PASSWORD;
    if (auth == AuthChoice::MD5) {
        auth_type = AUTH_TYPE_MD5;
        session.seal.kind = SealKind::MD5;
        std::memcpy(session.seal.password, fields.password, CREDENTIAL_FIELD_SIZE);
    }

    set_status(session, "Get Session Challenge");
    if (!exchange(session,
                  build_get_session_challenge(session.frame, fields.user_name, auth_type))) {
        return false;
    }
    // The challenge reply carries no authentication code and no checksum is asked of it; a refusal
    // (an unknown user, say) ends the logon here, where it can still be told apart.
    if (!check_answer(session, CHECK_CODE)) {
        return false;
    }
    if (session.reply.length < CHALLENGE_REPLY_MIN_LENGTH) {
        return reply_too_short(session);
    }

    std::size_t length =
        build_activate_session(session.frame, session.reply, fields.password, auth_type, privilege);
    set_status(session, "Activate Session Request");
    if (!exchange(session, length) || !check_logon_answer(session)) {
        return false;
    }
    // Accepted: the BMC has opened a session, and it is closed at the end even when this answer is
    // too short to go on with. Replies must now belong to it.
    session.activated = true;
    std::uint32_t session_id = frame_session_id(session.frame);  // the temporary one, until then
    activated_session_id(session.reply, session_id);
    put_session_id(session.frame, session_id);
    seal_session_opened(session.seal, session_id);
    if (session.reply.length < ACTIVATE_REPLY_MIN_LENGTH) {
        return reply_too_short(session);
    }

    // A controller that hands out a starting sequence number drops requests outside its window;
    // one that hands out 0 leaves the count to us, starting at 1.
    const std::uint32_t granted = granted_sequence(session.reply);
    session.session_sequence = granted != 0 ? granted : 1;
    set_status(session, "Set Privilege Level");
    return exchange(session, build_set_privilege_level(session.frame, session.session_sequence,
                                                       privilege)) &&
           check_logon_answer(session);
}

}  // namespace

bool check_logon_answer(Session& session) {
    if (check_reply(session.reply, CHECK_FULL)) {
        return true;
    }
    if (check_reply(session.reply, CHECK_SUM) &&
        privilege_refusal(request_command(session.frame),
                          session.reply.bytes[completion_code_position(session.reply)])) {
        char refusal[REPLY_REASON_SIZE];
        describe_refusal(session.frame, session.reply, refusal);
        return say_privilege_refused(session, refusal);
    }
    return check_answer(session);
}

bool say_privilege_refused(Session& session, const char* refusal) {
    char text[REPLY_REASON_SIZE + 48];
    std::snprintf(text, sizeof text, "%s: the account lacks %s privilege", refusal,
                  privilege_name(session.control->settings.privilege));
    set_status(session, text);
    return false;
}

bool log_on(Session& session) {
    const WorkerSettings& settings = session.control->settings;
    const char* address =
        settings.address != nullptr ? settings.address : session.control->logon.address_text;
    if (!open_channel(session.channel, address, settings.port)) {
        return false;
    }
    // The socket is connected, so it has its local port before anything is sent.
    set_nonblocking(session.channel);
    // Only the straight-password exchange keeps rqSeq 00h while the network keeps every datagram.
    session.own_rq_seq = settings.auth != AuthChoice::STRAIGHT_PASSWORD;

    AuthChoice auth = settings.auth;
    if (auth == AuthChoice::AUTO) {
        ChannelAuthCapabilities offer;
        if (!ask_auth_capabilities(session, offer) || !choose_auth(session, offer, auth)) {
            return false;
        }
    }
    const bool connected =
        auth == AuthChoice::RMCP_PLUS ? log_on_rmcp_plus(session) : log_on_ipmi_v15(session, auth);
    if (connected) {
        session.idle_ticks = 0;
    }
    return connected;
}

}  // namespace tovrin
