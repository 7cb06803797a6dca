// Logons and sessions with MD5 and RMCP+ against the fake BMC: the way the worker takes, the SEL
// procedures through the seal, the handshake's failures with their reasons, and replies the seal
// must drop.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "protocol/rmcp_plus.h"
#include "tests/support/temp_dir.h"
#include "tests/support/worker_harness.h"

namespace tovrin::testing {
namespace {

std::vector<std::array<std::uint8_t, 16>> three_records() {
    return {{0, 0, 0x02, 1, 2, 3, 4, 0x20, 0, 4, 7, 0x10, 0x6F, 2, 0xFF, 0xFF},
            {0, 0, 0x02, 5, 6, 7, 8, 0x20, 0, 4, 7, 0x11, 0x6F, 2, 0xFF, 0xFF},
            {0, 0, 0xE0, 'O', 'E', 'M', '!', 0, 1, 2, 3, 4, 5, 6, 7, 8}};
}

// Logs on as `auth` asks, dumps the SEL into `file`, clears it and disconnects.
void dump_then_clear(WorkerRig& rig, const std::string& file) {
    std::strcpy(rig.control.dump_path, file.c_str());
    rig.control.dump_requested = 1;
    rig.link.on_notify = [&rig](std::uint32_t code) {
        if (code == UM_SEL_SAVED) {
            rig.control.clear_requested = 1;
        } else if (code == UM_SEL_CLEARED) {
            rig.control.abort_requested = 1;
        }
    };
    rig.run();
}

bool said(const RecordingLink& link, const std::string& text) {
    for (const LinkEvent& event : link.events()) {
        if (event.code == 0 && event.text == text) {
            return true;
        }
    }
    return false;
}

TEST(AuthenticatedSession, EveryWayGivesTheSameDumpAndClear) {
    const struct {
        const char* name;
        AuthChoice auth;
        std::uint8_t cipher_suite;
        AuthOffer offer;
        const char* says;  // what the status line says of the choice; empty: nothing
        std::uint8_t session_auth_type;
    } cases[] = {
        {"asked: MD5 beside straight password", AuthChoice::AUTO, 0, AuthOffer{},
         "Authentication: MD5", AUTH_TYPE_MD5},
        {"asked: IPMI v2.0, suite 17 the strongest", AuthChoice::AUTO, 0,
         AuthOffer{.md5 = true, .rmcp_plus = true}, "Cipher suite 17", AUTH_TYPE_RMCP_PLUS},
        {"asked: IPMI v2.0 with suite 3 only", AuthChoice::AUTO, 0,
         AuthOffer{.rmcp_plus = true, .cipher_suites = {3}}, "Cipher suite 3", AUTH_TYPE_RMCP_PLUS},
        {"asked: an older BMC refuses the IPMI v2.0 bit", AuthChoice::AUTO, 0,
         AuthOffer{.straight = false, .md5 = true, .refuse_extended_bit = true},
         "Authentication: MD5", AUTH_TYPE_MD5},
        {"MD5", AuthChoice::MD5, 0, AuthOffer{.straight = false, .md5 = true}, "", AUTH_TYPE_MD5},
        {"RMCP+ suite 3", AuthChoice::RMCP_PLUS, 3, AuthOffer{.rmcp_plus = true}, "Cipher suite 3",
         AUTH_TYPE_RMCP_PLUS},
        {"RMCP+ suite 17", AuthChoice::RMCP_PLUS, 17, AuthOffer{.rmcp_plus = true},
         "Cipher suite 17", AUTH_TYPE_RMCP_PLUS},
        {"straight password", AuthChoice::STRAIGHT_PASSWORD, 0,
         AuthOffer{.md5 = true, .rmcp_plus = true}, "", AUTH_TYPE_STRAIGHT_PASSWORD},
    };
    std::string expected_dump;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        WorkerRig rig;
        rig.bmc.set_auth_offer(c.offer);
        rig.bmc.set_sel(sel_chain(three_records()));
        rig.control.settings.auth = c.auth;
        rig.control.settings.cipher_suite = c.cipher_suite;
        rig.control.settings.reply_timeout_ms = 2000;
        dump_then_clear(rig, dir.path("sel.txt").string());

        EXPECT_EQ(rig.link.notifications(),
                  (std::vector<std::uint32_t>{UM_CONNECTED, UM_SEL_SAVED, UM_SEL_CLEARED,
                                              UM_DISCONNECTED}));
        if (*c.says != '\0') {
            EXPECT_TRUE(said(rig.link, c.says));
        }
        EXPECT_TRUE(rig.bmc.sel().empty());
        const std::string dump = read_file(dir.path("sel.txt"));
        if (expected_dump.empty()) {
            expected_dump = dump;
            EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 3);
        }
        EXPECT_EQ(dump, expected_dump) << "the dump file does not depend on the way of logging on";
        const std::vector<Request> sent = rig.bmc.requests();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back().command, CMD_CLEAR_SEL);
        EXPECT_EQ(sent.back().auth_type, c.session_auth_type);
    }
}

TEST(AuthenticatedSession, HandshakeFailuresSayWhy) {
    const struct {
        const char* name;
        std::uint8_t cipher_suite;
        std::uint8_t scripted_payload;  // 0: none
        Reply reply;
        const char* user_name;
        const char* password;
        const char* reason;
    } cases[] = {
        {"RAKP 2 code altered", 0, PAYLOAD_RAKP_2, Reply{.bad_auth_code = true}, nullptr, nullptr,
         "RAKP Message 2 does not verify: the password (or the user name) was not accepted"},
        {"the BMC keeps another password", 0, 0, Reply{}, nullptr, "N0T-CH4NGEME",
         "RAKP Message 2 does not verify: the password (or the user name) was not accepted"},
        // RAKP 2 has verified the password by then.
        {"RAKP 4 value altered", 0, PAYLOAD_RAKP_4, Reply{.bad_auth_code = true}, nullptr, nullptr,
         "RAKP Message 4 does not verify: the BMC key (K_G) is missing or wrong (--kg-file), or "
         "the BMC is faulty"},
        {"unknown user", 0, 0, Reply{}, "ADMIN", nullptr,
         "RAKP Message 2 refused: unauthorized name (0Dh)"},
        {"no session slot", 0, PAYLOAD_OPEN_SESSION_RESPONSE,
         Reply{.completion_code = RMCP_PLUS_STATUS_INSUFFICIENT_RESOURCES}, nullptr, nullptr,
         "Open Session refused: insufficient resources to create a session (01h)"},
        {"suite 17 asked of a BMC without it", 17, 0, Reply{}, nullptr, nullptr,
         "Open Session refused: no cipher suite match with proposed security algorithms (11h)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerRig rig;
        rig.bmc.set_auth_offer(AuthOffer{.rmcp_plus = true, .cipher_suites = {3}});
        if (c.scripted_payload != 0) {
            rig.bmc.script_handshake(c.scripted_payload, c.reply);
        }
        if (c.user_name != nullptr) {
            rig.bmc.set_user_name(c.user_name);
        }
        if (c.password != nullptr) {
            rig.bmc.set_password(c.password);
        }
        rig.control.settings.auth = AuthChoice::RMCP_PLUS;
        rig.control.settings.cipher_suite = c.cipher_suite;
        rig.control.settings.reply_timeout_ms = 2000;
        rig.run();
        EXPECT_EQ(rig.link.notifications(), std::vector<std::uint32_t>{UM_LOGON_ABORTED});
        EXPECT_EQ(rig.link.reason_before_the_end(), c.reason);
        for (const Request& request : rig.bmc.requests()) {
            EXPECT_EQ(request.payload_type, request.command == 0 ? request.payload_type : 0)
                << "no IPMI message goes out before the session is open";
            EXPECT_NE(request.command, CMD_SET_PRIVILEGE_LEVEL);
        }
    }
}

// The capabilities answer is not authenticated: whatever it says, the password never goes out in
// the clear unless straight password was asked for by name.
TEST(AuthenticatedSession, AutoNeverTakesStraightPassword) {
    const struct {
        const char* name;
        AuthOffer offer;
        std::optional<std::vector<std::uint8_t>> forged_answer;
        const char* reason;
    } cases[] = {
        {"a BMC of straight password only", AuthOffer{.md5 = false}, std::nullopt,
         "The BMC offers only straight password, which sends the password in the clear: choose "
         "it by name (--auth straight, or \"Straight password\" in the dialog)"},
        {"a forged answer to a BMC of MD5 and RMCP+", AuthOffer{.md5 = true, .rmcp_plus = true},
         std::vector<std::uint8_t>{0x01, 0x10, 0x04, 0x00, 0, 0, 0, 0},
         "The BMC offers only straight password, which sends the password in the clear: choose "
         "it by name (--auth straight, or \"Straight password\" in the dialog)"},
        {"nothing offered", AuthOffer{.straight = false, .md5 = false}, std::nullopt,
         "The BMC offers neither RMCP+, MD5 nor straight password"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerRig rig;
        rig.bmc.set_auth_offer(c.offer);
        if (c.forged_answer) {
            rig.bmc.script(CMD_GET_CHANNEL_AUTH_CAPABILITIES, Reply{.data = c.forged_answer});
        }
        rig.control.settings.auth = AuthChoice::AUTO;
        rig.control.settings.reply_timeout_ms = 2000;
        rig.run();
        EXPECT_EQ(rig.link.notifications(), std::vector<std::uint32_t>{UM_LOGON_ABORTED});
        EXPECT_EQ(rig.link.reason_before_the_end(), c.reason);
        const std::string password = FakeBmc::DEFAULT_PASSWORD;
        for (const Request& request : rig.bmc.requests()) {
            EXPECT_EQ(request.command, CMD_GET_CHANNEL_AUTH_CAPABILITIES);
            const std::string bytes(request.bytes.begin(), request.bytes.end());
            EXPECT_EQ(bytes.find(password), std::string::npos);
        }
    }
}

// A BMC that opened the session on RAKP Message 3 but whose RAKP Message 4 never arrives (and that
// does not answer RAKP Message 3 again) is found in the session itself.
TEST(AuthenticatedSession, RakpMessage4LostIsNoFailedLogon) {
    WorkerRig rig;
    rig.bmc.set_auth_offer(AuthOffer{.rmcp_plus = true});
    for (int i = 0; i < 3; ++i) {
        rig.bmc.script_handshake(PAYLOAD_RAKP_4, Reply{.silent = true});
    }
    rig.control.settings.auth = AuthChoice::RMCP_PLUS;
    rig.control.settings.reply_timeout_ms = 5000;
    ASSERT_TRUE(rig.connect()) << rig.link.reason_before_the_end();
    const std::vector<Request> sent = rig.bmc.requests();
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                            [](const Request& r) { return r.payload_type == PAYLOAD_RAKP_3; }),
              3);
    EXPECT_EQ(sent.back().command, CMD_SET_PRIVILEGE_LEVEL);
}

// Every session the BMC opened is closed, also when the logon fails after it: the slots of a small
// session table stay free.
TEST(AuthenticatedSession, FailedLogonsLeaveNoSessionOpen) {
    {
        SCOPED_TRACE("10 wrong-password RMCP+ logons, then a good one, on 4 slots");
        FakeBmc bmc;
        bmc.set_auth_offer(AuthOffer{.rmcp_plus = true});
        bmc.set_session_slots(4);
        for (int i = 0; i < 10; ++i) {
            WorkerRig rig(bmc);
            std::strcpy(rig.control.logon.password, "NOT-CH4NGEME");
            rig.control.settings.auth = AuthChoice::RMCP_PLUS;
            rig.control.settings.reply_timeout_ms = 2000;
            rig.run();
            EXPECT_EQ(rig.link.notifications(), std::vector<std::uint32_t>{UM_LOGON_ABORTED});
        }
        WorkerRig rig(bmc);
        rig.control.settings.auth = AuthChoice::RMCP_PLUS;
        rig.control.settings.reply_timeout_ms = 2000;
        rig.control.settings.close_session = true;
        ASSERT_TRUE(rig.connect()) << rig.link.reason_before_the_end();
    }
    const struct {
        const char* name;
        AuthChoice auth;
        std::uint8_t command;  // 0: a handshake answer
        Reply reply;
    } cases[] = {
        {"Activate Session accepted with a short answer", AuthChoice::MD5, CMD_ACTIVATE_SESSION,
         Reply{.data = std::vector<std::uint8_t>{AUTH_TYPE_MD5, 0xA1, 0xB2, 0xC3, 0xD4, 0x01}}},
        {"RAKP Message 4 that does not verify", AuthChoice::RMCP_PLUS, 0,
         Reply{.bad_auth_code = true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerRig rig;
        rig.bmc.set_auth_offer(AuthOffer{.md5 = true, .rmcp_plus = true});
        rig.bmc.set_session_slots(1);
        if (c.command != 0) {
            rig.bmc.script(c.command, c.reply);
        } else {
            rig.bmc.script_handshake(PAYLOAD_RAKP_4, c.reply);
        }
        rig.control.settings.auth = c.auth;
        rig.control.settings.reply_timeout_ms = 2000;
        rig.control.settings.close_session = true;
        rig.run();
        EXPECT_EQ(rig.link.notifications(), std::vector<std::uint32_t>{UM_LOGON_ABORTED});
        const std::vector<Request> sent = rig.bmc.requests();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back().command, CMD_CLOSE_SESSION);
        EXPECT_EQ(sent.back().data, std::vector<std::uint8_t>(FakeBmc::SESSION_ID.begin(),
                                                              FakeBmc::SESSION_ID.end()));
        WorkerRig next(rig.bmc);
        next.control.settings.auth = c.auth;
        next.control.settings.reply_timeout_ms = 2000;
        next.control.settings.close_session = true;
        EXPECT_TRUE(next.connect()) << "the one slot is free again";
    }
}

// A forged, replayed or altered datagram in place of the second record's answer is dropped like a
// stranger's; the request goes out again and the dump is the same as without it.
TEST(AuthenticatedSession, ForgedRepliesAreDroppedAndTheDumpStaysExact) {
    const struct {
        const char* name;
        AuthChoice auth;
        Reply reply;
    } cases[] = {
        {"RMCP+ integrity code altered", AuthChoice::RMCP_PLUS, Reply{.bad_auth_code = true}},
        {"RMCP+ sequence number seen before", AuthChoice::RMCP_PLUS, Reply{.stale_sequence = true}},
        {"RMCP+ answer replayed", AuthChoice::RMCP_PLUS, Reply{.replay_previous = true}},
        {"MD5 code altered", AuthChoice::MD5, Reply{.bad_auth_code = true}},
        {"MD5 answer without authentication", AuthChoice::MD5, Reply{.unauthenticated = true}},
        {"MD5 answer of another session", AuthChoice::MD5, Reply{.other_session = true}},
        {"MD5 sequence number seen before", AuthChoice::MD5, Reply{.stale_sequence = true}},
        {"MD5 answer replayed", AuthChoice::MD5, Reply{.replay_previous = true}},
        {"straight password answer of another session", AuthChoice::STRAIGHT_PASSWORD,
         Reply{.other_session = true}},
        {"straight password answer replayed", AuthChoice::STRAIGHT_PASSWORD,
         Reply{.replay_previous = true}},
    };
    std::string expected_dump;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        WorkerRig rig;
        rig.bmc.set_auth_offer(AuthOffer{.md5 = true, .rmcp_plus = true});
        rig.bmc.set_sel(sel_chain(three_records()));
        rig.bmc.script(CMD_GET_SEL_ENTRY, Reply{});
        rig.bmc.script(CMD_GET_SEL_ENTRY, c.reply);
        rig.control.settings.auth = c.auth;
        rig.control.settings.reply_timeout_ms = 5000;
        rig.control.settings.pace_ms = 0;
        std::strcpy(rig.control.dump_path, dir.path("sel.txt").string().c_str());
        rig.control.dump_requested = 1;
        rig.link.on_notify = [&rig](std::uint32_t code) {
            if (code != UM_CONNECTED) {
                rig.control.abort_requested = 1;
            }
        };
        rig.run();
        EXPECT_EQ(rig.link.notifications(),
                  (std::vector<std::uint32_t>{UM_CONNECTED, UM_SEL_SAVED, UM_DISCONNECTED}));
        const std::string dump = read_file(dir.path("sel.txt"));
        if (expected_dump.empty()) {
            expected_dump = dump;
            EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 3);
        }
        EXPECT_EQ(dump, expected_dump);
        const std::vector<Request> sent = rig.bmc.requests();
        EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                                [](const Request& r) { return r.command == CMD_GET_SEL_ENTRY; }),
                  4)
            << "the second record asked for again";
    }
}

}  // namespace
}  // namespace tovrin::testing
