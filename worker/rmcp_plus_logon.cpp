// The RMCP+ logon: Open Session, RAKP Messages 1 to 4, then Set Session Privilege Level inside the
// new session.
#include <cstring>
#include <span>

#include "protocol/auth_capabilities.h"
#include "protocol/crypto.h"
#include "protocol/reply_reason.h"
#include "protocol/rmcp_plus.h"
#include "session/exchange.h"
#include "worker/logon.h"

namespace tovrin {

namespace {

// Open Session statuses that say the BMC does not speak the proposed suite.
bool suite_not_offered(std::uint8_t status) {
    switch (status) {
        case RMCP_PLUS_STATUS_INVALID_AUTHENTICATION_ALGORITHM:
        case RMCP_PLUS_STATUS_INVALID_INTEGRITY_ALGORITHM:
        case RMCP_PLUS_STATUS_NO_MATCHING_AUTHENTICATION_PAYLOAD:
        case RMCP_PLUS_STATUS_NO_MATCHING_INTEGRITY_PAYLOAD:
        case RMCP_PLUS_STATUS_INVALID_CONFIDENTIALITY_ALGORITHM:
        case RMCP_PLUS_STATUS_NO_CIPHER_SUITE_MATCH:
            return true;
        default:
            return false;
    }
}

bool say(Session& session, const char* text) {
    set_status(session, text);
    return false;
}

// Statuses with which a BMC refuses the role (the privilege level) asked for.
bool role_refused(std::uint8_t status) {
    return status == RMCP_PLUS_STATUS_INVALID_ROLE || status == RMCP_PLUS_STATUS_UNAUTHORIZED_ROLE;
}

// Says why a handshake answer ended the logon. RAKP Message 2 has verified the password by the
// time RAKP Message 4 comes, so a RAKP Message 4 that does not verify points at the key that only
// the session integrity key uses.
bool handshake_failed(Session& session, const char* answer_name, HandshakeReply result,
                      std::uint8_t status) {
    char text[REPLY_REASON_SIZE];
    const bool rakp_4 = std::strcmp(answer_name, "RAKP Message 4") == 0;
    switch (result) {
        case HandshakeReply::REFUSED:
            describe_handshake_refusal(answer_name, status, text);
            if (role_refused(status)) {
                return say_privilege_refused(session, text);
            }
            break;
        case HandshakeReply::BAD_CODE:
            std::snprintf(text, sizeof text,
                          rakp_4 ? "%s does not verify: the BMC key (K_G) is missing or wrong "
                                   "(--kg-file), or the BMC is faulty"
                                 : "%s does not verify: the password (or the user name) was not "
                                   "accepted",
                          answer_name);
            break;
        default:
            std::snprintf(text, sizeof text, "%s malformed", answer_name);
            break;
    }
    return say(session, text);
}

bool fill_logon(Session& session, RmcpPlusLogon& logon) {
    const LogonFields& fields = session.control->logon;
    const LogonSecrets& secrets = session.control->secrets;
    logon.role = RMCP_PLUS_NAME_ONLY_LOOKUP | session.control->settings.privilege;
    logon.user_name_length =
        static_cast<std::uint8_t>(strnlen(fields.user_name, RMCP_PLUS_USER_NAME_LIMIT));
    std::memcpy(logon.user_name, fields.user_name, logon.user_name_length);
    if (secrets.long_password_length > 0) {
        std::memcpy(logon.password, secrets.long_password, secrets.long_password_length);
    } else {
        std::memcpy(logon.password, fields.password,
                    strnlen(fields.password, CREDENTIAL_FIELD_SIZE));
    }
    if (secrets.bmc_key_given) {
        std::memcpy(logon.bmc_key, secrets.bmc_key, RMCP_PLUS_KEY_SIZE);
        logon.bmc_key_set = true;
    }
    std::uint8_t id[4] = {};
    while (id[0] == 0 && id[1] == 0 && id[2] == 0 && id[3] == 0) {  // 0 names no session
        if (!random_bytes(id, sizeof id)) {
            return false;
        }
    }
    logon.console_session_id = read_u32_le(id);
    return random_bytes(logon.console_random, RAKP_RANDOM_SIZE);
}

constexpr CipherSuite STRONGEST_FIRST[] = {CipherSuite::SUITE_17, CipherSuite::SUITE_3};

// RAKP Message 3 goes out this many times before the session itself is tried.
constexpr int RAKP_3_TRANSMISSIONS = 3;

// The suites to propose, strongest first: the one chosen in the settings; else 17 when the BMC's
// list of cipher suites names it and 3 when it does not; both, for a BMC that keeps its list to
// itself. Some BMCs do not answer an Open Session for a suite they lack at all, so the list is
// asked first.
bool choose_suites(Session& session, std::span<const CipherSuite>& suites) {
    switch (session.control->settings.cipher_suite) {
        case 17:
            suites = std::span(STRONGEST_FIRST, 1);
            return true;
        case 3:
            suites = std::span(STRONGEST_FIRST + 1, 1);
            return true;
    }
    std::uint8_t records[CIPHER_SUITE_RECORDS_PER_REPLY * (CIPHER_SUITE_LIST_INDEX_LIMIT + 1)];
    std::size_t length = 0;
    set_status(session, "Get Channel Cipher Suites");
    for (std::uint8_t index = 0; index <= CIPHER_SUITE_LIST_INDEX_LIMIT; ++index) {
        if (!exchange(session, build_get_channel_cipher_suites(session.frame, index))) {
            return false;
        }
        if (!check_reply(session.reply, CHECK_FULL)) {
            if (!check_reply(session.reply, CHECK_SUM)) {
                return check_answer(session);  // damaged
            }
            suites = std::span(STRONGEST_FIRST);
            return true;
        }
        int first = 0;
        std::size_t count = 0;
        if (!read_cipher_suite_records(session.reply, first, count)) {
            return reply_too_short(session);
        }
        std::memcpy(records + length, &session.reply.bytes[first], count);
        length += count;
        if (count < CIPHER_SUITE_RECORDS_PER_REPLY) {
            break;
        }
    }
    suites = cipher_suite_listed(records, length, 17) ? std::span(STRONGEST_FIRST, 1)
                                                      : std::span(STRONGEST_FIRST + 1, 1);
    return true;
}

// Open Session with each suite in turn, the next one only when the BMC says it lacks the one
// before.
bool open_session(Session& session, RmcpPlusLogon& logon) {
    std::span<const CipherSuite> suites;
    if (!choose_suites(session, suites)) {
        return false;
    }
    for (const CipherSuite suite : suites) {
        logon.suite = suite;
        HandshakeReply result = HandshakeReply::NOT_OURS;
        std::uint8_t status = 0;
        set_status(session, "Open Session Request");
        if (!exchange_handshake(
                session,
                [&](WireDatagram& message, std::uint8_t tag) {
                    build_open_session_request(message, tag, logon);
                    return true;
                },
                [&](const ReplyBuffer& reply, std::uint8_t tag) {
                    return read_open_session_response(reply, tag, logon, status);
                },
                false, result)) {
            return false;
        }
        if (result == HandshakeReply::ACCEPTED) {
            char text[48];
            std::snprintf(text, sizeof text, "Cipher suite %u", static_cast<unsigned>(suite));
            set_status(session, text);
            return true;
        }
        const bool another_left = suite != suites.back();
        if (!(result == HandshakeReply::REFUSED && suite_not_offered(status) && another_left)) {
            return handshake_failed(session, "Open Session", result, status);
        }
    }
    return false;
}

// Open Session and RAKP Messages 1 to 4: the session is open on success, sealed with its keys.
bool run_handshake(Session& session, RmcpPlusLogon& logon) {
    if (!open_session(session, logon)) {
        return false;
    }
    // Each RAKP Message 1 makes the BMC draw a new random number: only the answer to the latest
    // one fits the BMC's state.
    HandshakeReply result = HandshakeReply::NOT_OURS;
    std::uint8_t status = 0;
    set_status(session, "RAKP Message 1");
    if (!exchange_handshake(
            session,
            [&](WireDatagram& message, std::uint8_t tag) {
                build_rakp_1(message, tag, logon);
                return true;
            },
            [&](const ReplyBuffer& reply, std::uint8_t tag) {
                return read_rakp_2(reply, tag, logon, status);
            },
            true, result)) {
        return false;
    }
    if (result == HandshakeReply::BAD_CODE) {
        // The BMC holds a slot for this session until the handshake ends: end it.
        WireDatagram refusal;
        build_rakp_3_refusal(refusal, ++session.handshake_tag, logon,
                             RMCP_PLUS_STATUS_INVALID_INTEGRITY_CHECK);
        send_once(session, refusal);
    }
    if (result != HandshakeReply::ACCEPTED) {
        return handshake_failed(session, "RAKP Message 2", result, status);
    }

    SessionKeys keys;
    if (!derive_session_keys(logon, keys)) {
        return say(session, "Cannot derive the session keys");
    }
    // From RAKP Message 3 on the BMC may hold the session open, whatever answer comes back: it is
    // closed at the end, sealed with these keys. Every later request travels sealed in it.
    start_rmcp_plus_session(session.seal.rmcp_plus, logon, keys);
    wipe_bytes(&keys, sizeof keys);  // the seal holds them now
    session.seal.kind = SealKind::RMCP_PLUS;
    seal_session_opened(session.seal, logon.bmc_session_id);
    start_session_frame(session.frame, AUTH_TYPE_RMCP_PLUS, logon.bmc_session_id);
    session.activated = true;
    set_status(session, "RAKP Message 3");
    if (!exchange_handshake(
            session,
            [&](WireDatagram& message, std::uint8_t tag) {
                return build_rakp_3(message, tag, logon);
            },
            [&](const ReplyBuffer& reply, std::uint8_t tag) {
                return read_rakp_4(reply, tag, logon, session.seal.rmcp_plus.keys, status);
            },
            false, result, RAKP_3_TRANSMISSIONS)) {
        return false;
    }
    // No RAKP Message 4 at all: it may have been lost after the BMC opened the session, and a BMC
    // need not answer RAKP Message 3 again once it has. The session's first request tells: an
    // answer whose integrity code verifies proves the BMC holds the session keys, as RAKP Message
    // 4's check value would have.
    return result == HandshakeReply::ACCEPTED || result == HandshakeReply::NOT_OURS ||
           handshake_failed(session, "RAKP Message 4", result, status);
}

}  // namespace

bool log_on_rmcp_plus(Session& session) {
    RmcpPlusLogon logon;
    const bool opened = fill_logon(session, logon)
                            ? run_handshake(session, logon)
                            : say(session, "No random numbers from the system");
    // Nothing after RAKP Message 3 needs the password or the BMC key.
    wipe_bytes(logon.password, sizeof logon.password);
    wipe_bytes(logon.bmc_key, sizeof logon.bmc_key);
    if (!opened) {
        return false;
    }
    session.session_sequence = 1;
    set_status(session, "Set Privilege Level");
    return exchange(session, build_set_privilege_level(session.frame, session.session_sequence,
                                                       session.control->settings.privilege)) &&
           check_logon_answer(session);
}

}  // namespace tovrin
