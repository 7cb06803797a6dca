// A scripted BMC on a real UDP socket at 127.0.0.1 (an ephemeral port, so fakes run side by side)
// or at a chosen loopback address and port. It tells a console which logons and cipher suites it
// offers (Get Channel Authentication Capabilities, Get Channel Cipher Suites), opens IPMI
// v1.5 sessions (straight password, MD5) and IPMI v2.0 RMCP+ sessions (cipher suites 3 and 17),
// answers the keep-alive and SEL requests the way a controller does, keeps the session, the SEL and
// its reservation, and lets a test bend single answers: wrong, late, doubled, cut short, from
// another port, with a bad code or never. Its own side of every code and key is computed here from
// the crypto primitives alone, so that a fault in the product's session code cannot cancel out.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "protocol/ipmi_commands.h"
#include "tests/support/loopback_socket.h"

namespace tovrin::testing {

struct SelEntry {
    std::uint16_t record_id = 0;
    std::uint16_t next_record_id = 0xFFFF;  // FFFFh: no record follows
    std::array<std::uint8_t, 16> record{};
};

// An SDR repository: the records (header and body) in order; the fake numbers them 1..n, writing
// each one's ID into its bytes 0-1, and chains them.
struct SdrRepositoryContent {
    std::vector<std::vector<std::uint8_t>> records;
    std::uint32_t last_addition = 0x66433D50;
    std::uint32_t last_erase = 0x66400000;
    // Get SDR for more bytes than this at once is answered CAh, as a BMC with a small buffer does.
    std::size_t max_read = 0xFF;
};

// Record IDs 1..n, each naming the next and the last naming FFFFh; bytes 0-1 of each record are
// overwritten with its ID, as a controller stores them.
std::vector<SelEntry> sel_chain(const std::vector<std::array<std::uint8_t, 16>>& records);

// A record the BMC logs by itself while it serves the console: when the `nth` request with
// `command` arrives (1 the first; a repeated datagram does not count), before that request is
// carried out. It goes at the end of the log, with the next free record ID. With
// `cancels_reservation` the reservation ends then, as some controllers have it; others keep it.
struct SelAddition {
    std::uint8_t command = 0;
    int nth = 1;
    std::array<std::uint8_t, 16> record{};
    bool cancels_reservation = false;
};

// What the BMC lets a console log on with; the default is an IPMI v1.5 controller of straight
// passwords and MD5.
// A console that tries what is not offered is recorded with a `problem`: Activate Session is
// answered with CCh, an RMCP+ datagram is dropped (an IPMI v1.5 controller cannot read one), and
// Open Session for a suite not offered gets status 11h (no problem: a console cannot know the
// suites before it asks).
struct AuthOffer {
    bool straight = true;
    bool md5 = true;
    bool rmcp_plus = false;
    std::vector<std::uint8_t> cipher_suites{3, 17};  // those of 3 and 17 that Open Session takes
    // As older IPMI v1.5 controllers do: Get Channel Authentication Capabilities with the IPMI v2.0
    // bit set is refused with CCh (without it, it is answered).
    bool refuse_extended_bit = false;
};

// How to answer one request. A default Reply gives the controller's normal answer; the request is
// carried out (reservation taken, erase advanced, session opened) whatever the Reply changes on the
// wire. On an RMCP+ handshake answer (script_handshake), `completion_code` is its status code
// (non-zero: the 8-byte error answer unless `data` is set), `data` the whole payload, and the
// checksum and `command` fields mean nothing.
struct Reply {
    // A non-zero code drops the response data unless `data` is set too.
    std::optional<std::uint8_t> completion_code{};
    std::optional<std::vector<std::uint8_t>> data{};  // response data after the completion code
    bool silent = false;                              // no answer at all
    bool bad_checksum = false;                        // trailing checksum off by one
    bool bad_header_checksum = false;                 // header checksum off by one
    int copies = 1;                                   // the same datagram this many times
    std::chrono::milliseconds delay{0};  // sent late; other requests are served meanwhile
    bool from_other_port = false;        // sent from a second socket at its address, another port
    std::optional<std::uint8_t> command{};     // a well-formed answer to another command
    std::optional<std::size_t> truncate_to{};  // the datagram cut to this many bytes
    // One bit of the reply's code flipped after it was computed: the MD5 (or straight password)
    // authentication code, the RMCP+ integrity code, RAKP 2's key exchange code or RAKP 4's
    // integrity check value.
    bool bad_auth_code = false;
    // Sent with the session sequence number of the previous reply the fake sent (0 before the
    // first), its codes computed over it.
    bool stale_sequence = false;
    // Forgeries in place of the answer (the request is carried out all the same): the datagram the
    // fake sent before this one, byte for byte; an IPMI v1.5 answer without authentication (type
    // 00h, no code); an IPMI v1.5 answer that names another session, its code computed over that.
    bool replay_previous = false;
    bool unauthenticated = false;
    bool other_session = false;
};

// One datagram the fake received. For an RMCP+ session datagram the message fields are read from
// the decrypted IPMI message; an RMCP+ handshake message has command 0. In an RMCP+ session the
// console's sequence numbers must run 1, 2, 3...: any other, like a code that does not verify, is
// a `problem` and goes unanswered.
struct Request {
    std::vector<std::uint8_t> bytes;  // as received
    std::uint8_t auth_type = 0;       // byte 4: 00h, 02h MD5, 04h straight password, 06h RMCP+
    std::uint8_t payload_type = 0;    // RMCP+: byte 5 without the encrypted and authenticated bits
    std::uint8_t netfn = 0;
    std::uint8_t command = 0;
    std::uint32_t sequence = 0;      // session sequence number of the session header
    std::vector<std::uint8_t> data;  // request data, between the command and the checksum
    // Why a correct console would not have sent this request; empty when nothing is wrong. A frame
    // that is malformed or does not belong to the session is not answered, as a controller drops
    // what it cannot authenticate; bad request data is answered with C7h or CCh.
    std::string problem;
    Endpoint from;
    // The same bytes from the same console as a datagram received before: the network duplicated
    // it. It is not carried out again; the answer sent for the first copy, if any, goes out again
    // as it was.
    bool repeated = false;
};

// The correct answer datagram (no fault) to an IPMI v1.5 `request` with this completion code and
// data, in the layout of the request's authentication type, with sequence number 0 and the
// request's authentication code (so not a valid MD5 one); empty when the request holds no command
// byte or is an RMCP+ datagram.
std::vector<std::uint8_t> reply_datagram(const std::vector<std::uint8_t>& request,
                                         std::uint8_t completion_code,
                                         const std::vector<std::uint8_t>& data);

class FakeBmc {
  public:
    // What the logon replies hand out unless a script changes their data; distinct bytes, so that a
    // byte-order slip shows. The fake then expects what its replies really carried.
    static constexpr std::array<std::uint8_t, 4> TEMPORARY_SESSION_ID{0x1A, 0x2B, 0x3C, 0x4D};
    static constexpr std::array<std::uint8_t, 4> SESSION_ID{0xA1, 0xB2, 0xC3, 0xD4};
    static constexpr std::array<std::uint8_t, 16> CHALLENGE{0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5,
                                                            0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB,
                                                            0xCC, 0xCD, 0xCE, 0xCF};
    // What RAKP 2 names the managed system; the RMCP+ session ID it hands out is SESSION_ID.
    static constexpr std::array<std::uint8_t, 16> GUID{0x47, 0x55, 0x49, 0x44, 0x10, 0x21,
                                                       0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                                                       0x98, 0xA9, 0xBA, 0xCB};
    static constexpr const char* DEFAULT_USER_NAME = "USERID";
    static constexpr const char* DEFAULT_PASSWORD = "CH4NGEME";

    // Bound and serving on return; throws std::system_error when it cannot bind.
    FakeBmc();
    // At `loopback_address` (dotted, in 127.0.0.0/8, or "::1"; std::invalid_argument for any other)
    // and `port`; port 0 takes one of the system's choosing.
    FakeBmc(const char* loopback_address, std::uint16_t port);
    ~FakeBmc();
    FakeBmc(const FakeBmc&) = delete;
    FakeBmc& operator=(const FakeBmc&) = delete;

    std::uint16_t port() const { return socket_.port(); }

    void set_auth_offer(AuthOffer offer);
    // RMCP+ looks the user up by name; IPMI v1.5 logons do not name one here.
    void set_user_name(std::string name);
    // The key of MD5 and RMCP+ sessions. A straight-password session takes whatever password the
    // console opens it with and then expects that one.
    void set_password(std::string password);

    // The two-key logon of RMCP+: the session integrity key comes from this BMC key (K_G, up to 20
    // bytes) instead of the password, while RAKP Messages 2 and 3 stay keyed by the password.
    void set_bmc_key(std::string key);
    // The highest privilege level the account may have (default Administrator). Above it, RAKP
    // Message 1 is answered with status 0Ah, Activate Session with 86h and Set Session Privilege
    // Level with 81h, all refusals, not problems. Clear SEL needs Operator of the session's level,
    // which Set Session Privilege Level sets: below it the clear is refused with D4h.
    void set_user_privilege(std::uint8_t privilege);

    // Queued per command byte: the next answered requests with that command take them in order.
    void script(std::uint8_t command, Reply reply);
    // Every request with that command from now on, once the queued ones are used up.
    void script_every(std::uint8_t command, Reply reply);
    // Queued per answer payload type (PAYLOAD_OPEN_SESSION_RESPONSE, PAYLOAD_RAKP_2 or
    // PAYLOAD_RAKP_4), likewise.
    void script_handshake(std::uint8_t payload_type, Reply reply);
    // How many sessions the BMC holds at once, pending (Open Session answered) or active; 0 (the
    // default) has no limit. Beyond it Activate Session is refused with 81h and Open Session with
    // status 01h. A slot is freed by Close Session, by a RAKP 3 that carries an error status and by
    // a RAKP 3 whose code does not verify; a pending session that a new Open Session abandons keeps
    // its slot, as a BMC's does until it times out.
    void set_session_slots(int slots);
    // The initial inbound sequence number that Activate Session grants (default 0).
    void set_granted_sequence(std::uint32_t sequence);
    void set_sel(std::vector<SelEntry> entries);
    void add_sel_record_on(SelAddition addition);
    // Without one the fake is a controller without an SDR repository: its commands get C1h.
    // Reserve SDR Repository hands out reservations of its own; Get SDR with a non-zero offset
    // needs the latest (C5h otherwise), and a read past the record's end is a problem (CCh).
    void set_sdr(SdrRepositoryContent content);
    // How many erase replies say "in progress" before one says "completed" and the log is emptied;
    // the initiating reply counts (default 0: it already says completed).
    void set_erase_in_progress_polls(int count);

    // Sends `bytes` to wherever the last request came from; false when none has come yet.
    bool send_unsolicited(const std::vector<std::uint8_t>& bytes, bool from_other_port = false);

    std::vector<Request> requests() const;
    // Whether a request with this command has arrived.
    bool received(std::uint8_t command) const;
    std::vector<SelEntry> sel() const;
    // True once `count` requests have arrived; false after `limit`.
    bool wait_for_requests(std::size_t count,
                           std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

  private:
    struct Outgoing;
    struct Answer;
    struct Handshake;

    // An RMCP+ session from Open Session on; its keys outlive Close Session for the last reply.
    struct RmcpPlus {
        // CLOSED: Close Session was answered; a repeat of it (its answer may have been lost) is
        // answered with 87h.
        enum Stage { NONE, OPENED, RAKP_2_SENT, ACTIVE, CLOSED } stage = NONE;
        std::uint8_t suite = 0;
        std::uint8_t max_privilege = 0;
        std::array<std::uint8_t, 4> console_session_id{};
        std::array<std::uint8_t, 16> console_random{};
        std::array<std::uint8_t, 16> bmc_random{};
        std::uint8_t role = 0;
        std::vector<std::uint8_t> user_name;
        std::vector<std::uint8_t> k1;
        std::vector<std::uint8_t> k2;
        std::vector<std::uint8_t> sik;
        std::uint32_t inbound_highest = 0;  // the console's numbers must rise
        std::uint32_t outbound_next = 1;
        std::uint32_t last_sent = 0;
    };

    static constexpr std::uint32_t SEL_CLOCK_START = 0x5A000000;

    void serve();
    void add_scheduled_records(std::uint8_t command);
    std::optional<Outgoing> respond(Datagram datagram);
    bool slot_free() const { return session_slots_ == 0 || sessions_held_ < session_slots_; }
    std::optional<std::vector<std::uint8_t>> answer_v15(Request& request, Reply& reply);
    std::optional<Answer> carry_out_v15(Request& request);
    std::optional<std::vector<std::uint8_t>> answer_rmcp_plus(Request& request, Reply& reply);
    std::optional<Handshake> open_session(Request& request);
    std::optional<Handshake> rakp_1(Request& request);
    std::optional<Handshake> rakp_3(Request& request);
    std::optional<std::vector<std::uint8_t>> unwrap(Request& request);
    std::vector<std::uint8_t> wrap(const std::vector<std::uint8_t>& message, std::uint32_t sequence,
                                   bool bad_code) const;
    Answer serve_command(Request& request, bool rmcp_plus);
    Answer serve_sdr_command(Request& request);
    // The refusal the account's or the session's privilege level calls for, if any.
    std::optional<std::uint8_t> privilege_refusal(const Request& request);
    void remember_handed_out(const Request& request, const std::vector<std::uint8_t>& reply);
    void send_datagram(const std::vector<std::uint8_t>& bytes, bool from_other_port,
                       const Endpoint& to) const;

    LoopbackSocket socket_;
    LoopbackSocket other_socket_;
    std::atomic<bool> stopping_{false};

    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<Request> requests_;
    std::size_t console_start_ = 0;  // the first request of the console logged on now
    std::map<std::uint8_t, std::deque<Reply>> scripts_;
    std::map<std::uint8_t, std::deque<Reply>> handshake_scripts_;
    std::map<std::uint8_t, Reply> every_scripts_;
    // The answers sent, by the console's port and the request's bytes.
    std::map<std::pair<std::uint16_t, std::vector<std::uint8_t>>, std::vector<std::uint8_t>>
        answers_sent_;
    std::vector<std::uint8_t> last_answer_;
    int session_slots_ = 0;
    int sessions_held_ = 0;
    bool session_closed_ = false;  // the IPMI v1.5 session was closed by Close Session
    AuthOffer offer_;
    std::string user_name_ = DEFAULT_USER_NAME;
    std::string password_ = DEFAULT_PASSWORD;
    std::string bmc_key_;  // empty: none, the password serves
    std::uint8_t user_privilege_ = PRIVILEGE_ADMINISTRATOR;
    std::uint8_t session_privilege_ = PRIVILEGE_ADMINISTRATOR;
    std::vector<SelEntry> sel_;
    std::vector<SelAddition> additions_;
    std::map<std::uint8_t, int> served_;  // requests carried out, by command
    // Get SEL Info's time stamps: a clock that ticks once per addition or erase.
    std::uint32_t sel_clock_ = SEL_CLOCK_START;
    std::uint32_t last_addition_ = SEL_CLOCK_START;
    std::uint32_t last_erase_ = SEL_CLOCK_START;
    std::optional<SdrRepositoryContent> sdr_;
    std::uint16_t last_sdr_reservation_ = 0;  // 0: nothing reserved yet
    std::uint32_t granted_sequence_ = 0;
    int in_progress_polls_ = 0;
    int in_progress_left_ = 0;
    bool erasing_ = false;
    std::uint16_t last_reservation_ = 0;  // 0: nothing reserved yet
    bool reservation_cancelled_ = false;  // by an addition, until the next Reserve SEL
    std::array<std::uint8_t, 4> temporary_session_id_ = TEMPORARY_SESSION_ID;
    std::array<std::uint8_t, 16> challenge_ = CHALLENGE;
    std::array<std::uint8_t, 4> session_id_ = SESSION_ID;
    bool session_active_ = false;
    std::uint8_t session_auth_type_ = AUTH_TYPE_STRAIGHT_PASSWORD;
    std::array<std::uint8_t, 16> session_auth_code_{};
    std::uint32_t outbound_sequence_ = 0;
    std::uint32_t last_sent_sequence_ = 0;
    RmcpPlus rmcp_;
    std::optional<Endpoint> client_;  // where the last request came from

    std::thread thread_;
};

}  // namespace tovrin::testing
