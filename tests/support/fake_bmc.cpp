#include "tests/support/fake_bmc.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "protocol/crypto.h"
#include "protocol/datagram_channel.h"
#include "protocol/ipmi_commands.h"
#include "protocol/rmcp_plus.h"

namespace tovrin::testing {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t BMC_ADDRESS = 0x20;

constexpr std::chrono::milliseconds SERVE_SLICE(50);

constexpr std::size_t SEQUENCE_POSITION = 5;
constexpr std::size_t SESSION_ID_POSITION = 9;
constexpr std::size_t AUTH_CODE_POSITION = 13;
constexpr std::size_t AUTH_CODE_SIZE = 16;
constexpr std::size_t AUTHENTICATED_MESSAGE_POSITION = 30;
constexpr std::size_t RECORD_SIZE = 16;

constexpr std::uint8_t CC_NO_SESSION_SLOT = 0x81;  // Activate Session's

constexpr std::uint8_t ERASE_INITIATE = 0xAA;
constexpr std::uint8_t ERASE_STATUS = 0x00;
constexpr std::uint8_t ERASE_IN_PROGRESS = 0x00;
constexpr std::uint8_t ERASE_COMPLETED = 0x01;
constexpr std::uint8_t SEL_VERSION = 0x51;  // IPMI v1.5 and v2.0
constexpr std::uint16_t SEL_FREE_BYTES = 0x0800;
constexpr std::uint8_t SEL_RESERVE_SUPPORTED = 0x02;  // operation support bit 1

constexpr std::uint8_t CHANNEL_NUMBER = 0x01;
constexpr std::uint8_t CHANNEL_THIS_ONE = 0x0E;
constexpr std::uint8_t CAPABILITIES_EXTENDED = 0x80;  // request byte 0 and reply byte 2, bit 7
constexpr std::uint8_t CAPABILITIES_MD5 = 0x04;
constexpr std::uint8_t CAPABILITIES_STRAIGHT = 0x10;
// Per-message and user-level authentication on, users with non-null names, no anonymous login.
constexpr std::uint8_t CAPABILITIES_LOGIN_STATUS = 0x04;
constexpr std::uint8_t CAPABILITIES_IPMI_V15 = 0x01;
constexpr std::uint8_t CAPABILITIES_IPMI_V20 = 0x02;
constexpr std::uint8_t CIPHER_SUITES_BY_SUITE = 0x80;  // list index bit 7
constexpr std::size_t CIPHER_SUITE_LIST_SLICE = 16;    // record bytes per list index

// The IPMI v2.0 session header, from byte 4 on.
constexpr std::size_t V2_PAYLOAD_TYPE_POSITION = 5;
constexpr std::size_t V2_SESSION_ID_POSITION = 6;
constexpr std::size_t V2_SEQUENCE_POSITION = 10;
constexpr std::size_t V2_LENGTH_POSITION = 14;
constexpr std::size_t V2_PAYLOAD_POSITION = 16;
constexpr std::uint8_t PAYLOAD_TYPE_MASK = 0x3F;
constexpr std::uint8_t PAYLOAD_SEALED = 0xC0;  // encrypted and authenticated
constexpr std::uint8_t NEXT_HEADER = 0x07;
constexpr std::size_t RAKP_1_FIXED_SIZE = 28;
constexpr std::size_t RAKP_3_FIXED_SIZE = 8;
constexpr std::size_t OPEN_SESSION_REQUEST_SIZE = 32;
// Tag, status, a byte, a reserved byte, the console's session ID: all a refusal needs to carry.
constexpr std::size_t HANDSHAKE_ERROR_SIZE = 8;
constexpr std::uint8_t ROLE_NAME_ONLY = 0x10;
constexpr std::size_t KEY_CONSTANT_SIZE = 20;  // K1 and K2's constants, for SHA-256 as well

// Kept apart from the product's checksum so that a fault there cannot cancel out here.
std::uint8_t twos_complement_sum(const std::uint8_t* first, const std::uint8_t* last) {
    std::uint8_t sum = 0;
    for (; first != last; ++first) {
        sum = static_cast<std::uint8_t>(sum + *first);
    }
    return static_cast<std::uint8_t>(-sum);
}

// Position of the message length byte: the authentication code sits before it when byte 4 says so.
std::size_t length_position(const Bytes& datagram) {
    return datagram.size() > 4 && datagram[4] != AUTH_TYPE_NONE ? 29 : 13;
}

std::uint32_t little_endian(const std::uint8_t* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

void put_little_endian(Bytes& out, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

template <std::size_t N>
void append(Bytes& out, const std::array<std::uint8_t, N>& bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

template <std::size_t N>
bool holds_at(const Bytes& bytes, std::size_t position, const std::array<std::uint8_t, N>& wanted) {
    return bytes.size() >= position + N &&
           std::equal(wanted.begin(), wanted.end(), bytes.begin() + position);
}

std::string hex_byte(std::uint8_t value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02Xh", value);
    return text;
}

std::string bytes_problem(const char* what, std::size_t count) {
    return std::string(what) + " of " + std::to_string(count) + " bytes";
}

std::string length_problem(const Bytes& data, std::size_t length) {
    return data.size() == length ? std::string{}
                                 : "request data of " + std::to_string(data.size()) +
                                       " bytes, not " + std::to_string(length);
}

// A failing crypto library is the machine's fault, not the console's: the run stops and says so.
void require(bool ok, const char* step) {
    if (!ok) {
        std::fprintf(stderr, "fake BMC: %s failed\n", step);
        std::abort();
    }
}

ByteView byte_view(const std::uint8_t& byte) {
    return ByteView(&byte, 1);
}

HmacHash suite_hash(std::uint8_t suite) {
    return suite == 17 ? HmacHash::SHA256 : HmacHash::SHA1;
}

// HMAC-SHA1-96 or HMAC-SHA256-128, for the integrity codes and RAKP 4's check value.
std::size_t integrity_size(std::uint8_t suite) {
    return suite == 17 ? 16 : 12;
}

Bytes hmac(HmacHash hash, ByteView key, std::initializer_list<ByteView> parts,
           std::size_t keep = LARGEST_DIGEST_SIZE) {
    std::uint8_t digest[LARGEST_DIGEST_SIZE];
    require(hmac_digest(hash, key, parts, digest), "HMAC");
    return Bytes(digest, digest + std::min(keep, hmac_size(hash)));
}

// MD5(password | session ID | message | sequence number | password) over an authenticated-layout
// datagram, the password as 16 bytes.
std::array<std::uint8_t, AUTH_CODE_SIZE> md5_code(const std::string& password,
                                                  const Bytes& datagram) {
    std::array<std::uint8_t, AUTH_CODE_SIZE> key{};
    std::copy_n(password.begin(), std::min(password.size(), key.size()), key.begin());
    std::uint8_t digest[MD5_DIGEST_SIZE];
    require(md5_digest({key, ByteView(&datagram[SESSION_ID_POSITION], 4),
                        ByteView(datagram.data() + AUTHENTICATED_MESSAGE_POSITION,
                                 datagram.size() - AUTHENTICATED_MESSAGE_POSITION),
                        ByteView(&datagram[SEQUENCE_POSITION], 4), key},
                       digest),
            "MD5");
    std::array<std::uint8_t, AUTH_CODE_SIZE> code{};
    std::copy_n(digest, code.size(), code.begin());
    return code;
}

std::string rmcp_header_problem(const Bytes& bytes) {
    if (bytes[0] != 0x06 || bytes[1] != 0x00 || bytes[2] != 0xFF || bytes[3] != 0x07) {
        return "RMCP header is not 06h 00h FFh 07h";
    }
    return {};
}

// What makes an IPMI message (rsSA through the trailing checksum) unreadable; empty when nothing.
std::string message_problem(const std::uint8_t* message, std::size_t length) {
    if (length < 7) {
        return bytes_problem("message", length);
    }
    if (message[0] != BMC_ADDRESS) {
        return "rsSA " + hex_byte(message[0]);
    }
    if (twos_complement_sum(message, message + 3) != 0) {
        return "header checksum";
    }
    if (twos_complement_sum(message + 3, message + length) != 0) {
        return "trailing checksum";
    }
    return {};
}

// What makes an IPMI v1.5 frame unreadable for a controller; empty when it is well-formed.
std::string frame_problem(const Bytes& bytes) {
    if (bytes.size() < AUTH_CODE_POSITION + 1) {
        return bytes_problem("datagram", bytes.size());
    }
    if (auto wrong = rmcp_header_problem(bytes); !wrong.empty()) {
        return wrong;
    }
    if (bytes[4] != AUTH_TYPE_NONE && bytes[4] != AUTH_TYPE_MD5 &&
        bytes[4] != AUTH_TYPE_STRAIGHT_PASSWORD) {
        return "authentication type " + hex_byte(bytes[4]);
    }
    const std::size_t base = length_position(bytes);
    if (bytes.size() <= base) {
        return bytes_problem("datagram", bytes.size());
    }
    const std::size_t length = bytes[base];
    if (bytes.size() != base + 1 + length) {
        return "message length " + std::to_string(length) + " in a datagram of " +
               std::to_string(bytes.size()) + " bytes";
    }
    return message_problem(bytes.data() + base + 1, length);
}

void parse_v15(Request& request) {
    const Bytes& bytes = request.bytes;
    request.problem = frame_problem(bytes);
    if (bytes.size() > 4) {
        request.auth_type = bytes[4];
    }
    if (bytes.size() >= 9) {
        request.sequence = little_endian(&bytes[SEQUENCE_POSITION], 4);
    }
    const std::size_t base = length_position(bytes);
    if (bytes.size() > base + 6) {
        request.netfn = bytes[base + 2] >> 2;
        request.command = bytes[base + 6];
    }
    if (request.problem.empty()) {
        request.data.assign(bytes.begin() + base + 7, bytes.end() - 1);
    }
}

void read_message(Request& request, const Bytes& message) {
    if (message.size() >= 6) {
        request.netfn = message[1] >> 2;
        request.command = message[5];
    }
    request.problem = message_problem(message.data(), message.size());
    if (request.problem.empty()) {
        request.data.assign(message.begin() + 6, message.end() - 1);
    }
}

// The answer to the well-formed request `message`, from rqAddr through the trailing checksum; it
// takes the request's addresses, LUNs and sequence.
Bytes reply_message(const std::uint8_t* message, std::uint8_t command, std::uint8_t completion_code,
                    const Bytes& data) {
    const std::uint8_t rq_lun = message[4] & 0x03;
    const std::uint8_t rs_lun = message[1] & 0x03;
    Bytes out{message[3],  // the requester's own address
              static_cast<std::uint8_t>(((message[1] >> 2) + 1) << 2 | rq_lun)};
    out.push_back(twos_complement_sum(out.data(), out.data() + 2));
    out.push_back(BMC_ADDRESS);
    out.push_back(static_cast<std::uint8_t>((message[4] & 0xFC) | rs_lun));
    out.push_back(command);
    out.push_back(completion_code);
    out.insert(out.end(), data.begin(), data.end());
    out.push_back(twos_complement_sum(out.data() + 3, out.data() + out.size()));
    return out;
}

// The answer message as the script bends it. The checksum faults go in before any authentication
// code or encryption, which then cover them: each fault is only itself.
Bytes scripted_message(const std::uint8_t* request_message, std::uint8_t command,
                       std::uint8_t completion_code, Bytes data, const Reply& reply) {
    const std::uint8_t code = reply.completion_code.value_or(completion_code);
    if (reply.completion_code && code != CC_OK) {
        data.clear();
    }
    Bytes out = reply_message(request_message, reply.command.value_or(command), code,
                              reply.data.value_or(data));
    if (reply.bad_header_checksum) {
        ++out[2];
    }
    if (reply.bad_checksum) {
        ++out.back();
    }
    return out;
}

// `request` is a well-formed IPMI v1.5 frame; the reply takes its layout and session ID. Its
// authentication code is the MD5 one when `md5_password` is given and the layout is MD5's, else
// the request's own.
Bytes frame_v15(const Bytes& request, const Bytes& message, std::uint32_t sequence,
                const std::string* md5_password) {
    const std::size_t base = length_position(request);
    Bytes out{0x06, 0x00, 0xFF, 0x07, request[4]};
    put_little_endian(out, sequence, 4);
    out.insert(out.end(), request.begin() + SESSION_ID_POSITION, request.begin() + base);
    out.push_back(static_cast<std::uint8_t>(message.size()));
    out.insert(out.end(), message.begin(), message.end());
    if (request[4] == AUTH_TYPE_MD5 && md5_password) {
        const auto code = md5_code(*md5_password, out);
        std::copy(code.begin(), code.end(), out.begin() + AUTH_CODE_POSITION);
    }
    return out;
}

// A handshake message outside any session: session ID 0, sequence 0.
Bytes handshake_datagram(std::uint8_t payload_type, const Bytes& payload) {
    Bytes out{0x06, 0x00, 0xFF, 0x07, AUTH_TYPE_RMCP_PLUS, payload_type};
    out.insert(out.end(), 8, 0x00);
    put_little_endian(out, static_cast<std::uint32_t>(payload.size()), 2);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes handshake_error(std::uint8_t tag, std::uint8_t status,
                      const std::array<std::uint8_t, 4>& console_session_id) {
    Bytes out{tag, status, 0x00, 0x00};
    append(out, console_session_id);
    return out;
}

Reply take_script(std::map<std::uint8_t, std::deque<Reply>>& scripts, std::uint8_t key,
                  const std::map<std::uint8_t, Reply>& every = {}) {
    Reply reply;
    if (auto queued = scripts.find(key); queued != scripts.end() && !queued->second.empty()) {
        reply = std::move(queued->second.front());
        queued->second.pop_front();
    } else if (auto always = every.find(key); always != every.end()) {
        reply = always->second;
    }
    return reply;
}

Endpoint loopback_endpoint(const char* text, std::uint16_t port) {
    if (std::string_view(text) == "::1") {
        return {LOOPBACK_ADDRESS, port, true};
    }
    std::uint32_t address = 0;
    if (!parse_ipv4_address(text, address) || !is_loopback(address)) {
        throw std::invalid_argument(std::string("fake BMC address ") + text +
                                    " is neither in 127.0.0.0/8 nor ::1");
    }
    return {address, port};
}

}  // namespace

std::vector<SelEntry> sel_chain(const std::vector<std::array<std::uint8_t, 16>>& records) {
    std::vector<SelEntry> entries;
    for (std::size_t i = 0; i < records.size(); ++i) {
        SelEntry entry{static_cast<std::uint16_t>(i + 1),
                       static_cast<std::uint16_t>(i + 1 == records.size() ? 0xFFFF : i + 2),
                       records[i]};
        entry.record[0] = static_cast<std::uint8_t>(entry.record_id);
        entry.record[1] = static_cast<std::uint8_t>(entry.record_id >> 8);
        entries.push_back(entry);
    }
    return entries;
}

std::vector<std::uint8_t> reply_datagram(const std::vector<std::uint8_t>& request,
                                         std::uint8_t completion_code,
                                         const std::vector<std::uint8_t>& data) {
    const std::size_t base = length_position(request);
    if (request.size() <= base + 6 || request[4] == AUTH_TYPE_RMCP_PLUS) {
        return {};
    }
    return frame_v15(request,
                     reply_message(&request[base + 1], request[base + 6], completion_code, data), 0,
                     nullptr);
}

struct FakeBmc::Outgoing {
    std::chrono::steady_clock::time_point due;
    std::vector<std::uint8_t> bytes;
    bool from_other_port = false;
    int copies = 1;
    Endpoint to;
};

struct FakeBmc::Answer {
    std::uint8_t completion_code = CC_OK;
    std::vector<std::uint8_t> data;
    std::uint32_t sequence = 0;  // the controller's outbound session sequence number
};

struct FakeBmc::Handshake {
    std::uint8_t payload_type = 0;
    Bytes payload;
    std::size_t code_position = 0;  // where its key exchange code or check value starts; 0: none
};

FakeBmc::FakeBmc() : FakeBmc("127.0.0.1", 0) {}

FakeBmc::FakeBmc(const char* loopback_address_text, std::uint16_t port)
    : socket_(loopback_endpoint(loopback_address_text, port)),
      other_socket_(Endpoint{socket_.local().address, 0, socket_.local().ipv6}) {
    thread_ = std::thread([this] { serve(); });
}

FakeBmc::~FakeBmc() {
    stopping_ = true;
    socket_.wake();
    thread_.join();
}

void FakeBmc::script(std::uint8_t command, Reply reply) {
    std::lock_guard lock(mutex_);
    scripts_[command].push_back(std::move(reply));
}

void FakeBmc::script_every(std::uint8_t command, Reply reply) {
    std::lock_guard lock(mutex_);
    every_scripts_[command] = std::move(reply);
}

void FakeBmc::set_session_slots(int slots) {
    std::lock_guard lock(mutex_);
    session_slots_ = slots;
}

void FakeBmc::script_handshake(std::uint8_t payload_type, Reply reply) {
    std::lock_guard lock(mutex_);
    handshake_scripts_[payload_type].push_back(std::move(reply));
}

void FakeBmc::set_auth_offer(AuthOffer offer) {
    std::lock_guard lock(mutex_);
    offer_ = std::move(offer);
}

void FakeBmc::set_user_name(std::string name) {
    std::lock_guard lock(mutex_);
    user_name_ = std::move(name);
}

void FakeBmc::set_password(std::string password) {
    std::lock_guard lock(mutex_);
    password_ = std::move(password);
}

void FakeBmc::set_bmc_key(std::string key) {
    std::lock_guard lock(mutex_);
    bmc_key_ = std::move(key);
}

void FakeBmc::set_user_privilege(std::uint8_t privilege) {
    std::lock_guard lock(mutex_);
    user_privilege_ = privilege;
}

void FakeBmc::set_granted_sequence(std::uint32_t sequence) {
    std::lock_guard lock(mutex_);
    granted_sequence_ = sequence;
}

void FakeBmc::set_sel(std::vector<SelEntry> entries) {
    std::lock_guard lock(mutex_);
    sel_ = std::move(entries);
}

void FakeBmc::add_sel_record_on(SelAddition addition) {
    std::lock_guard lock(mutex_);
    additions_.push_back(addition);
}

void FakeBmc::add_scheduled_records(std::uint8_t command) {
    const int nth = ++served_[command];
    for (const SelAddition& addition : additions_) {
        if (addition.command != command || addition.nth != nth) {
            continue;
        }
        std::uint16_t id = 1;
        for (const SelEntry& entry : sel_) {
            id = std::max<std::uint16_t>(id, static_cast<std::uint16_t>(entry.record_id + 1));
        }
        if (!sel_.empty()) {
            sel_.back().next_record_id = id;
        }
        SelEntry entry{id, 0xFFFF, addition.record};
        entry.record[0] = static_cast<std::uint8_t>(id);
        entry.record[1] = static_cast<std::uint8_t>(id >> 8);
        sel_.push_back(entry);
        last_addition_ = ++sel_clock_;
        if (addition.cancels_reservation) {
            reservation_cancelled_ = true;
        }
    }
}

void FakeBmc::set_sdr(SdrRepositoryContent content) {
    for (std::size_t i = 0; i < content.records.size(); ++i) {
        content.records[i].at(0) = static_cast<std::uint8_t>(i + 1);
        content.records[i].at(1) = static_cast<std::uint8_t>((i + 1) >> 8);
    }
    std::lock_guard lock(mutex_);
    sdr_ = std::move(content);
}

void FakeBmc::set_erase_in_progress_polls(int count) {
    std::lock_guard lock(mutex_);
    in_progress_polls_ = count;
}

bool FakeBmc::send_unsolicited(const std::vector<std::uint8_t>& bytes, bool from_other_port) {
    std::optional<Endpoint> client;
    {
        std::lock_guard lock(mutex_);
        client = client_;
    }
    if (client) {
        send_datagram(bytes, from_other_port, *client);
    }
    return client.has_value();
}

std::vector<Request> FakeBmc::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool FakeBmc::received(std::uint8_t command) const {
    std::lock_guard lock(mutex_);
    return std::any_of(requests_.begin(), requests_.end(),
                       [command](const Request& request) { return request.command == command; });
}

std::vector<SelEntry> FakeBmc::sel() const {
    std::lock_guard lock(mutex_);
    return sel_;
}

bool FakeBmc::wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

void FakeBmc::send_datagram(const std::vector<std::uint8_t>& bytes, bool from_other_port,
                            const Endpoint& to) const {
    // A lost datagram is what the test asked for or will see as a missing reply.
    (from_other_port ? other_socket_ : socket_).send_to(bytes, to);
}

void FakeBmc::serve() {
    std::vector<Outgoing> pending;  // ordered by due time; equal times keep their order
    for (;;) {
        // Under Wine a wait that starts as a datagram arrives now and then never sees it (the stop
        // wake or a request, with the test hung behind it); a fresh wait finds it queued, so no
        // wait lasts longer than a slice.
        std::chrono::milliseconds limit = SERVE_SLICE;
        if (!pending.empty()) {
            limit = std::clamp(std::chrono::ceil<std::chrono::milliseconds>(
                                   pending.front().due - std::chrono::steady_clock::now()),
                               std::chrono::milliseconds(0), SERVE_SLICE);
        }
        std::optional<Datagram> datagram = socket_.receive(limit);
        if (stopping_) {
            return;
        }
        if (datagram) {
            if (auto outgoing = respond(std::move(*datagram))) {
                const auto at = std::upper_bound(
                    pending.begin(), pending.end(), outgoing->due,
                    [](auto due, const Outgoing& other) { return due < other.due; });
                pending.insert(at, std::move(*outgoing));
            }
        }
        const auto now = std::chrono::steady_clock::now();
        while (!pending.empty() && pending.front().due <= now) {
            const Outgoing& out = pending.front();
            for (int i = 0; i < out.copies; ++i) {
                send_datagram(out.bytes, out.from_other_port, out.to);
            }
            pending.erase(pending.begin());
        }
    }
}

std::optional<FakeBmc::Outgoing> FakeBmc::respond(Datagram datagram) {
    const Endpoint from = datagram.from;
    Request request;
    request.bytes = std::move(datagram.bytes);
    request.from = from;
    std::lock_guard lock(mutex_);
    client_ = from;
    // A console that logs on after the last session was closed is a new one, even on the port the
    // system gave the last one: its requests, byte for byte those of the last one, are not the
    // network's copies of them.
    const Bytes& bytes = request.bytes;
    const bool starts_logon =
        bytes.size() > V2_PAYLOAD_TYPE_POSITION &&
        (bytes[4] == AUTH_TYPE_NONE ||
         (bytes[4] == AUTH_TYPE_RMCP_PLUS &&
          (bytes[V2_PAYLOAD_TYPE_POSITION] & PAYLOAD_TYPE_MASK) == PAYLOAD_OPEN_SESSION_REQUEST));
    if (starts_logon && (session_closed_ || rmcp_.stage == RmcpPlus::CLOSED)) {
        console_start_ = requests_.size();
    }
    const auto repeated =
        std::find_if(requests_.begin() + static_cast<long>(console_start_), requests_.end(),
                     [&](const Request& r) { return r.from == from && r.bytes == request.bytes; });
    if (repeated != requests_.end()) {
        Request copy = *repeated;
        copy.repeated = true;
        requests_.push_back(std::move(copy));
        arrived_.notify_all();
        const auto sent = answers_sent_.find({from.port, request.bytes});
        if (sent == answers_sent_.end()) {
            return std::nullopt;
        }
        return Outgoing{std::chrono::steady_clock::now(), sent->second, false, 1, from};
    }
    Reply reply;
    std::optional<Bytes> out = request.bytes.size() > 4 && request.bytes[4] == AUTH_TYPE_RMCP_PLUS
                                   ? answer_rmcp_plus(request, reply)
                                   : answer_v15(request, reply);
    const Bytes received = request.bytes;
    requests_.push_back(std::move(request));
    arrived_.notify_all();
    if (!out) {
        return std::nullopt;
    }
    if (reply.truncate_to && *reply.truncate_to < out->size()) {
        out->resize(*reply.truncate_to);
    }
    if (reply.replay_previous) {
        *out = last_answer_;
    }
    last_answer_ = *out;
    answers_sent_[{from.port, received}] = *out;
    return Outgoing{std::chrono::steady_clock::now() + reply.delay, std::move(*out),
                    reply.from_other_port, reply.copies, from};
}

std::optional<Bytes> FakeBmc::answer_v15(Request& request, Reply& reply) {
    parse_v15(request);
    std::optional<Answer> answer;
    if (request.problem.empty()) {
        answer = carry_out_v15(request);
    }
    if (!answer) {
        return std::nullopt;
    }
    reply = take_script(scripts_, request.command, every_scripts_);
    if (reply.silent) {
        return std::nullopt;
    }
    const Bytes& bytes = request.bytes;
    const Bytes message = scripted_message(&bytes[length_position(bytes) + 1], request.command,
                                           answer->completion_code, answer->data, reply);
    const std::uint32_t sequence = reply.stale_sequence ? last_sent_sequence_ : answer->sequence;
    last_sent_sequence_ = sequence;
    Bytes out = frame_v15(bytes, message, sequence, &password_);
    remember_handed_out(request, out);
    if (reply.unauthenticated) {
        out.erase(out.begin() + AUTH_CODE_POSITION,
                  out.begin() + AUTH_CODE_POSITION + AUTH_CODE_SIZE);
        out[4] = AUTH_TYPE_NONE;
    } else if (reply.other_session && out[4] != AUTH_TYPE_NONE) {
        out[SESSION_ID_POSITION] ^= 0x01;
        if (out[4] == AUTH_TYPE_MD5) {
            const auto code = md5_code(password_, out);
            std::copy(code.begin(), code.end(), out.begin() + AUTH_CODE_POSITION);
        }
    }
    if (reply.bad_auth_code && out[4] != AUTH_TYPE_NONE) {
        out[AUTH_CODE_POSITION] ^= 0x01;
    }
    return out;
}

std::optional<Bytes> FakeBmc::answer_rmcp_plus(Request& request, Reply& reply) {
    const Bytes& bytes = request.bytes;
    request.auth_type = AUTH_TYPE_RMCP_PLUS;
    if (bytes.size() < V2_PAYLOAD_POSITION) {
        request.problem = bytes_problem("datagram", bytes.size());
        return std::nullopt;
    }
    request.payload_type = bytes[V2_PAYLOAD_TYPE_POSITION] & PAYLOAD_TYPE_MASK;
    request.sequence = little_endian(&bytes[V2_SEQUENCE_POSITION], 4);
    const std::size_t length = little_endian(&bytes[V2_LENGTH_POSITION], 2);
    if (auto wrong = rmcp_header_problem(bytes); !wrong.empty()) {
        request.problem = wrong;
        return std::nullopt;
    }
    if (!offer_.rmcp_plus) {
        // A controller of IPMI v1.5 only cannot read the datagram at all.
        request.problem = "RMCP+ datagram, and RMCP+ is not offered";
        return std::nullopt;
    }

    if (request.payload_type == PAYLOAD_IPMI) {
        std::optional<Bytes> message = unwrap(request);
        if (!message) {
            return std::nullopt;
        }
        read_message(request, *message);
        if (rmcp_.stage == RmcpPlus::CLOSED && request.command != CMD_CLOSE_SESSION) {
            request.problem = "not in the active session";
        }
        if (!request.problem.empty()) {
            return std::nullopt;
        }
        Answer answer;
        if (rmcp_.stage == RmcpPlus::CLOSED) {
            answer.completion_code = CC_INVALID_SESSION_ID;  // Close Session again
        } else {
            answer = serve_command(request, true);
        }
        answer.sequence = rmcp_.outbound_next++;
        reply = take_script(scripts_, request.command, every_scripts_);
        if (reply.silent) {
            return std::nullopt;
        }
        const std::uint32_t sequence = reply.stale_sequence ? rmcp_.last_sent : answer.sequence;
        rmcp_.last_sent = sequence;
        return wrap(scripted_message(message->data(), request.command, answer.completion_code,
                                     answer.data, reply),
                    sequence, reply.bad_auth_code);
    }

    if (bytes[V2_PAYLOAD_TYPE_POSITION] != request.payload_type || request.sequence != 0 ||
        !holds_at(bytes, V2_SESSION_ID_POSITION, std::array<std::uint8_t, 4>{})) {
        request.problem = "handshake message " + hex_byte(request.payload_type) +
                          " not sent plain outside a session";
        return std::nullopt;
    }
    if (bytes.size() != V2_PAYLOAD_POSITION + length) {
        request.problem = "payload length " + std::to_string(length) + " in a datagram of " +
                          std::to_string(bytes.size()) + " bytes";
        return std::nullopt;
    }
    std::optional<Handshake> answer;
    switch (request.payload_type) {
        case PAYLOAD_OPEN_SESSION_REQUEST:
            answer = open_session(request);
            break;
        case PAYLOAD_RAKP_1:
            answer = rakp_1(request);
            break;
        case PAYLOAD_RAKP_3:
            answer = rakp_3(request);
            break;
        default:
            request.problem = "payload type " + hex_byte(request.payload_type);
            break;
    }
    if (!answer) {
        return std::nullopt;
    }
    reply = take_script(handshake_scripts_, answer->payload_type);
    if (reply.silent) {
        return std::nullopt;
    }
    Bytes payload = std::move(answer->payload);
    if (reply.completion_code) {
        if (*reply.completion_code != RMCP_PLUS_STATUS_OK) {
            payload.resize(HANDSHAKE_ERROR_SIZE);
        }
        payload[1] = *reply.completion_code;
    }
    if (reply.data) {
        payload = *reply.data;
    } else if (reply.bad_auth_code && answer->code_position != 0 &&
               answer->code_position < payload.size()) {
        payload[answer->code_position] ^= 0x01;
    }
    return handshake_datagram(answer->payload_type, payload);
}

std::optional<FakeBmc::Handshake> FakeBmc::open_session(Request& request) {
    const Bytes& bytes = request.bytes;
    const std::size_t length = bytes.size() - V2_PAYLOAD_POSITION;
    if (length != OPEN_SESSION_REQUEST_SIZE) {
        request.problem = bytes_problem("Open Session Request", length);
        return std::nullopt;
    }
    const std::uint8_t* p = &bytes[V2_PAYLOAD_POSITION];
    rmcp_ = RmcpPlus{};  // a new handshake abandons any earlier session
    std::array<std::uint8_t, 4> console_id{};
    std::copy_n(p + 4, 4, console_id.begin());
    const auto refuse = [&](std::uint8_t status, std::string why) {
        request.problem = std::move(why);
        return Handshake{PAYLOAD_OPEN_SESSION_RESPONSE, handshake_error(p[0], status, console_id)};
    };
    for (std::uint8_t i = 0; i < 3; ++i) {
        if (p[8 + 8 * i] != i || p[8 + 8 * i + 3] != 0x08) {
            return refuse(RMCP_PLUS_STATUS_ILLEGAL_PARAMETER,
                          "algorithm payload " + std::to_string(i) + " is not type " +
                              std::to_string(i) + " of 8 bytes");
        }
    }
    if (console_id == std::array<std::uint8_t, 4>{}) {
        return refuse(RMCP_PLUS_STATUS_ILLEGAL_PARAMETER, "remote console session ID 0");
    }
    const std::uint8_t privilege = p[1] & 0x0F;
    if (privilege > PRIVILEGE_ADMINISTRATOR) {
        return refuse(RMCP_PLUS_STATUS_INVALID_ROLE, "requested privilege " + hex_byte(p[1]));
    }
    const std::uint8_t authentication = p[12], integrity = p[20], confidentiality = p[28];
    std::uint8_t suite = 0;
    if (authentication == 0x01 && integrity == 0x01 && confidentiality == 0x01) {
        suite = 3;
    } else if (authentication == 0x03 && integrity == 0x04 && confidentiality == 0x01) {
        suite = 17;
    } else {
        return refuse(RMCP_PLUS_STATUS_NO_CIPHER_SUITE_MATCH,
                      "algorithms " + hex_byte(authentication) + " " + hex_byte(integrity) + " " +
                          hex_byte(confidentiality) + " are neither suite 3 nor 17");
    }
    if (std::find(offer_.cipher_suites.begin(), offer_.cipher_suites.end(), suite) ==
        offer_.cipher_suites.end()) {
        // A console cannot know the suites before it asks: a refusal, not a fault.
        return Handshake{PAYLOAD_OPEN_SESSION_RESPONSE,
                         handshake_error(p[0], RMCP_PLUS_STATUS_NO_CIPHER_SUITE_MATCH, console_id)};
    }
    if (!slot_free()) {
        return Handshake{
            PAYLOAD_OPEN_SESSION_RESPONSE,
            handshake_error(p[0], RMCP_PLUS_STATUS_INSUFFICIENT_RESOURCES, console_id)};
    }
    ++sessions_held_;
    rmcp_.stage = RmcpPlus::OPENED;
    rmcp_.suite = suite;
    rmcp_.console_session_id = console_id;
    rmcp_.max_privilege = privilege == 0 ? PRIVILEGE_ADMINISTRATOR : privilege;
    Bytes out{p[0], RMCP_PLUS_STATUS_OK, rmcp_.max_privilege, 0x00};
    append(out, console_id);
    append(out, SESSION_ID);
    for (std::uint8_t i = 0; i < 3; ++i) {
        out.insert(out.end(), {i, 0x00, 0x00, 0x08, p[12 + 8 * i], 0x00, 0x00, 0x00});
    }
    return Handshake{PAYLOAD_OPEN_SESSION_RESPONSE, std::move(out)};
}

std::optional<FakeBmc::Handshake> FakeBmc::rakp_1(Request& request) {
    const Bytes& bytes = request.bytes;
    const std::size_t length = bytes.size() - V2_PAYLOAD_POSITION;
    const std::uint8_t* p = &bytes[V2_PAYLOAD_POSITION];
    if (length < RAKP_1_FIXED_SIZE ||
        (p[27] <= RMCP_PLUS_USER_NAME_LIMIT && length != RAKP_1_FIXED_SIZE + p[27])) {
        request.problem = bytes_problem("RAKP 1", length);
        return std::nullopt;
    }
    const std::uint8_t tag = p[0], role = p[24], name_length = p[27];
    const auto refuse = [&](std::uint8_t status, std::string why) {
        request.problem = std::move(why);
        return Handshake{PAYLOAD_RAKP_2, handshake_error(tag, status, rmcp_.console_session_id)};
    };
    if ((rmcp_.stage != RmcpPlus::OPENED && rmcp_.stage != RmcpPlus::RAKP_2_SENT) ||
        !holds_at(bytes, V2_PAYLOAD_POSITION + 4, SESSION_ID)) {
        return refuse(RMCP_PLUS_STATUS_INVALID_SESSION_ID, "RAKP 1 for no session being opened");
    }
    if (name_length > RMCP_PLUS_USER_NAME_LIMIT) {
        return refuse(RMCP_PLUS_STATUS_INVALID_NAME_LENGTH,
                      "user name length " + std::to_string(name_length));
    }
    const std::uint8_t privilege = role & 0x0F;
    if ((role & ~(ROLE_NAME_ONLY | 0x0F)) != 0 || privilege == 0 ||
        privilege > rmcp_.max_privilege) {
        return refuse(RMCP_PLUS_STATUS_INVALID_ROLE, "role " + hex_byte(role));
    }
    if (privilege > user_privilege_) {
        // More than the account may have: a refusal, not a fault.
        return Handshake{PAYLOAD_RAKP_2, handshake_error(tag, RMCP_PLUS_STATUS_UNAUTHORIZED_ROLE,
                                                         rmcp_.console_session_id)};
    }
    const Bytes name(p + RAKP_1_FIXED_SIZE, p + RAKP_1_FIXED_SIZE + name_length);
    if (name != Bytes(user_name_.begin(), user_name_.end())) {
        // Someone a console may well name: a refusal, not a fault.
        return Handshake{PAYLOAD_RAKP_2, handshake_error(tag, RMCP_PLUS_STATUS_UNAUTHORIZED_NAME,
                                                         rmcp_.console_session_id)};
    }
    std::copy_n(p + 8, rmcp_.console_random.size(), rmcp_.console_random.begin());
    rmcp_.role = role;
    rmcp_.user_name = name;
    require(random_bytes(rmcp_.bmc_random.data(), rmcp_.bmc_random.size()), "random bytes");
    rmcp_.stage = RmcpPlus::RAKP_2_SENT;

    const ByteView password(reinterpret_cast<const std::uint8_t*>(password_.data()),
                            password_.size());
    Bytes out{tag, RMCP_PLUS_STATUS_OK, 0x00, 0x00};
    append(out, rmcp_.console_session_id);
    append(out, rmcp_.bmc_random);
    append(out, GUID);
    const std::size_t code_position = out.size();
    const Bytes code =
        hmac(suite_hash(rmcp_.suite), password,
             {rmcp_.console_session_id, SESSION_ID, rmcp_.console_random, rmcp_.bmc_random, GUID,
              byte_view(rmcp_.role), byte_view(name_length), rmcp_.user_name});
    out.insert(out.end(), code.begin(), code.end());
    return Handshake{PAYLOAD_RAKP_2, std::move(out), code_position};
}

std::optional<FakeBmc::Handshake> FakeBmc::rakp_3(Request& request) {
    const Bytes& bytes = request.bytes;
    const std::size_t length = bytes.size() - V2_PAYLOAD_POSITION;
    if (length < RAKP_3_FIXED_SIZE) {
        request.problem = bytes_problem("RAKP 3", length);
        return std::nullopt;
    }
    const std::uint8_t* p = &bytes[V2_PAYLOAD_POSITION];
    const std::uint8_t tag = p[0];
    const std::array<std::uint8_t, 4> console_id = rmcp_.console_session_id;
    if (p[1] != RMCP_PLUS_STATUS_OK) {
        // The console gives up and says why; nothing to answer, and the slot is free.
        if (rmcp_.stage == RmcpPlus::OPENED || rmcp_.stage == RmcpPlus::RAKP_2_SENT) {
            --sessions_held_;
        }
        rmcp_ = RmcpPlus{};
        return std::nullopt;
    }
    // RAKP 3 again once RAKP 4 went out is answered again: that RAKP 4 may have been lost.
    if ((rmcp_.stage != RmcpPlus::RAKP_2_SENT && rmcp_.stage != RmcpPlus::ACTIVE) ||
        !holds_at(bytes, V2_PAYLOAD_POSITION + 4, SESSION_ID)) {
        request.problem = "RAKP 3 for no session being opened";
        return Handshake{PAYLOAD_RAKP_4,
                         handshake_error(tag, RMCP_PLUS_STATUS_INVALID_SESSION_ID, console_id)};
    }
    const HmacHash hash = suite_hash(rmcp_.suite);
    if (length != RAKP_3_FIXED_SIZE + hmac_size(hash)) {
        request.problem = bytes_problem("RAKP 3", length);
        return std::nullopt;
    }
    const ByteView password(reinterpret_cast<const std::uint8_t*>(password_.data()),
                            password_.size());
    const auto name_length = static_cast<std::uint8_t>(rmcp_.user_name.size());
    const Bytes expected = hmac(hash, password,
                                {rmcp_.bmc_random, console_id, byte_view(rmcp_.role),
                                 byte_view(name_length), rmcp_.user_name});
    if (!std::equal(expected.begin(), expected.end(), p + RAKP_3_FIXED_SIZE)) {
        // A wrong password looks just like this; the session and its slot are gone.
        --sessions_held_;
        rmcp_ = RmcpPlus{};
        return Handshake{
            PAYLOAD_RAKP_4,
            handshake_error(tag, RMCP_PLUS_STATUS_INVALID_INTEGRITY_CHECK, console_id)};
    }
    if (rmcp_.stage == RmcpPlus::RAKP_2_SENT) {
        // The key generating key: the BMC key when one is set, else the user's password.
        const ByteView key_generating_key =
            bmc_key_.empty()
                ? password
                : ByteView(reinterpret_cast<const std::uint8_t*>(bmc_key_.data()), bmc_key_.size());
        rmcp_.sik = hmac(hash, key_generating_key,
                         {rmcp_.console_random, rmcp_.bmc_random, byte_view(rmcp_.role),
                          byte_view(name_length), rmcp_.user_name});
        const std::array<std::uint8_t, KEY_CONSTANT_SIZE> const_1 = [] {
            std::array<std::uint8_t, KEY_CONSTANT_SIZE> c{};
            c.fill(0x01);
            return c;
        }();
        const std::array<std::uint8_t, KEY_CONSTANT_SIZE> const_2 = [] {
            std::array<std::uint8_t, KEY_CONSTANT_SIZE> c{};
            c.fill(0x02);
            return c;
        }();
        rmcp_.k1 = hmac(hash, rmcp_.sik, {const_1});
        rmcp_.k2 = hmac(hash, rmcp_.sik, {const_2});
        rmcp_.stage = RmcpPlus::ACTIVE;
        rmcp_.inbound_highest = 0;
        rmcp_.outbound_next = 1;
        rmcp_.last_sent = 0;
    }
    Bytes out{tag, RMCP_PLUS_STATUS_OK, 0x00, 0x00};
    append(out, console_id);
    const std::size_t code_position = out.size();
    const Bytes check = hmac(hash, rmcp_.sik, {rmcp_.console_random, SESSION_ID, GUID},
                             integrity_size(rmcp_.suite));
    out.insert(out.end(), check.begin(), check.end());
    return Handshake{PAYLOAD_RAKP_4, std::move(out), code_position};
}

std::optional<Bytes> FakeBmc::unwrap(Request& request) {
    const Bytes& bytes = request.bytes;
    const auto drop = [&](std::string why) {
        request.problem = std::move(why);
        return std::nullopt;
    };
    if (bytes[V2_PAYLOAD_TYPE_POSITION] != PAYLOAD_SEALED) {
        return drop("IPMI payload with byte 5 " + hex_byte(bytes[V2_PAYLOAD_TYPE_POSITION]) +
                    ", not encrypted and authenticated");
    }
    if ((rmcp_.stage != RmcpPlus::ACTIVE && rmcp_.stage != RmcpPlus::CLOSED) ||
        !holds_at(bytes, V2_SESSION_ID_POSITION, SESSION_ID)) {
        return drop("not in the active session");
    }
    // Payload, integrity pad of FFh, pad length, next header, integrity code: the pad makes the
    // bytes from the authentication type through the next header a multiple of 4.
    const std::size_t length = little_endian(&bytes[V2_LENGTH_POSITION], 2);
    const std::size_t code_size = integrity_size(rmcp_.suite);
    const std::size_t payload_end = V2_PAYLOAD_POSITION + length;
    if (bytes.size() < payload_end + 2 + code_size) {
        return drop("payload length " + std::to_string(length) + " in a datagram of " +
                    std::to_string(bytes.size()) + " bytes");
    }
    const std::size_t next_header = bytes.size() - code_size - 1;
    const std::size_t pad = next_header - 1 - payload_end;
    if (bytes[next_header] != NEXT_HEADER || bytes[next_header - 1] != pad || pad > 3 ||
        (next_header + 1 - 4) % 4 != 0 ||
        !std::all_of(bytes.begin() + payload_end, bytes.begin() + payload_end + pad,
                     [](std::uint8_t b) { return b == 0xFF; })) {
        return drop("integrity pad, pad length or next header");
    }
    const Bytes code = hmac(suite_hash(rmcp_.suite), rmcp_.k1,
                            {ByteView(bytes.data() + 4, next_header + 1 - 4)}, code_size);
    if (!std::equal(code.begin(), code.end(), bytes.begin() + next_header + 1)) {
        return drop("integrity code does not verify");
    }
    if (request.sequence <= rmcp_.inbound_highest) {
        return drop("session sequence number " + std::to_string(request.sequence) + ", not above " +
                    std::to_string(rmcp_.inbound_highest));
    }
    if (length < 2 * AES128_BLOCK_SIZE || length % AES128_BLOCK_SIZE != 0) {
        return drop(bytes_problem("encrypted payload", length));
    }
    std::uint8_t key[AES128_KEY_SIZE];
    std::uint8_t iv[AES128_BLOCK_SIZE];
    std::copy_n(rmcp_.k2.begin(), AES128_KEY_SIZE, key);
    std::copy_n(bytes.begin() + V2_PAYLOAD_POSITION, AES128_BLOCK_SIZE, iv);
    Bytes plain(length - AES128_BLOCK_SIZE);
    require(aes128_cbc_decrypt(key, iv, bytes.data() + V2_PAYLOAD_POSITION + AES128_BLOCK_SIZE,
                               plain.size(), plain.data()),
            "AES-CBC decryption");
    const std::size_t confidentiality_pad = plain.back();
    bool pad_ok = confidentiality_pad < AES128_BLOCK_SIZE;
    for (std::size_t i = 0; pad_ok && i < confidentiality_pad; ++i) {
        pad_ok = plain[plain.size() - 1 - confidentiality_pad + i] == i + 1;
    }
    if (!pad_ok) {
        return drop("confidentiality pad");
    }
    rmcp_.inbound_highest = request.sequence;
    plain.resize(plain.size() - 1 - confidentiality_pad);
    return plain;
}

Bytes FakeBmc::wrap(const Bytes& message, std::uint32_t sequence, bool bad_code) const {
    Bytes plain = message;
    const std::size_t pad =
        (AES128_BLOCK_SIZE - (message.size() + 1) % AES128_BLOCK_SIZE) % AES128_BLOCK_SIZE;
    for (std::size_t i = 1; i <= pad; ++i) {
        plain.push_back(static_cast<std::uint8_t>(i));
    }
    plain.push_back(static_cast<std::uint8_t>(pad));
    std::uint8_t key[AES128_KEY_SIZE];
    std::uint8_t iv[AES128_BLOCK_SIZE];
    std::copy_n(rmcp_.k2.begin(), AES128_KEY_SIZE, key);
    require(random_bytes(iv, sizeof iv), "random bytes");
    Bytes cipher(plain.size());
    require(aes128_cbc_encrypt(key, iv, plain.data(), plain.size(), cipher.data()),
            "AES-CBC encryption");

    Bytes out{0x06, 0x00, 0xFF, 0x07, AUTH_TYPE_RMCP_PLUS, PAYLOAD_SEALED | PAYLOAD_IPMI};
    append(out, rmcp_.console_session_id);
    put_little_endian(out, sequence, 4);
    put_little_endian(out, static_cast<std::uint32_t>(sizeof iv + cipher.size()), 2);
    out.insert(out.end(), iv, iv + sizeof iv);
    out.insert(out.end(), cipher.begin(), cipher.end());
    const std::size_t integrity_pad = (4 - (out.size() - 4 + 2) % 4) % 4;
    out.insert(out.end(), integrity_pad, 0xFF);
    out.push_back(static_cast<std::uint8_t>(integrity_pad));
    out.push_back(NEXT_HEADER);
    Bytes code = hmac(suite_hash(rmcp_.suite), rmcp_.k1, {ByteView(out.data() + 4, out.size() - 4)},
                      integrity_size(rmcp_.suite));
    if (bad_code) {
        code[0] ^= 0x01;
    }
    out.insert(out.end(), code.begin(), code.end());
    return out;
}

void FakeBmc::remember_handed_out(const Request& request, const std::vector<std::uint8_t>& reply) {
    if (request.netfn != NETFN_APP_REQUEST) {
        return;
    }
    const std::size_t data = length_position(reply) + 8;
    if (request.command == CMD_GET_SESSION_CHALLENGE && reply.size() > data + 20) {
        std::copy_n(reply.begin() + data, 4, temporary_session_id_.begin());
        std::copy_n(reply.begin() + data + 4, 16, challenge_.begin());
    }
    if (request.command == CMD_ACTIVATE_SESSION && reply.size() > data + 5) {
        std::copy_n(reply.begin() + data + 1, 4, session_id_.begin());
    }
}

std::optional<FakeBmc::Answer> FakeBmc::carry_out_v15(Request& request) {
    const Bytes& bytes = request.bytes;
    const Bytes& data = request.data;
    const std::uint8_t auth_type = bytes[4];
    const bool app = request.netfn == NETFN_APP_REQUEST;
    const bool challenge = app && request.command == CMD_GET_SESSION_CHALLENGE;
    const bool activate = app && request.command == CMD_ACTIVATE_SESSION;
    // Asked before any session, and answered inside one too.
    const bool sessionless = app && auth_type == AUTH_TYPE_NONE &&
                             (request.command == CMD_GET_CHANNEL_AUTH_CAPABILITIES ||
                              request.command == CMD_GET_CHANNEL_CIPHER_SUITES);
    const auto carries = [&](const std::array<std::uint8_t, 4>& id) {
        return holds_at(bytes, SESSION_ID_POSITION, id);
    };
    const auto auth_code = [&] {
        std::array<std::uint8_t, AUTH_CODE_SIZE> code{};
        std::copy_n(bytes.begin() + AUTH_CODE_POSITION, code.size(), code.begin());
        return code;
    };
    const auto md5_verifies = [&] { return md5_code(password_, bytes) == auth_code(); };

    // Session checks: a controller drops what it cannot place in a session.
    if (challenge || sessionless) {
        if (auth_type != AUTH_TYPE_NONE || !carries({}) || request.sequence != 0) {
            request.problem =
                "command " + hex_byte(request.command) + " not sent outside a session";
        }
    } else if (auth_type != AUTH_TYPE_STRAIGHT_PASSWORD && auth_type != AUTH_TYPE_MD5) {
        request.problem = "no authentication code";
    } else if (activate) {
        if (!carries(temporary_session_id_)) {
            request.problem = "Activate Session without the temporary session ID";
        } else if (request.sequence != 0) {
            request.problem = "Activate Session with a non-zero sequence number";
        } else if (auth_type == AUTH_TYPE_MD5 && !md5_verifies()) {
            request.problem = "authentication code does not verify";
        }
    } else if (session_closed_ && carries(session_id_) && request.command == CMD_CLOSE_SESSION) {
        // Close Session again: the answer to the first may have been lost.
        Answer answer;
        answer.completion_code = CC_INVALID_SESSION_ID;
        answer.sequence = outbound_sequence_++;
        return answer;
    } else if (!session_active_ || !carries(session_id_)) {
        request.problem = "not in the active session";
    } else if (auth_type != session_auth_type_) {
        request.problem = "authentication type " + hex_byte(auth_type) + " in a session of " +
                          hex_byte(session_auth_type_);
    } else if (auth_type == AUTH_TYPE_STRAIGHT_PASSWORD && auth_code() != session_auth_code_) {
        request.problem = "authentication code differs from the one the session was opened with";
    } else if (auth_type == AUTH_TYPE_MD5 && !md5_verifies()) {
        request.problem = "authentication code does not verify";
    }
    if (!request.problem.empty()) {
        return std::nullopt;
    }

    Answer answer;
    const auto reject = [&](std::uint8_t code, std::string why) {
        request.problem = std::move(why);
        answer.completion_code = code;
        return answer;
    };
    if (challenge) {
        if (auto wrong = length_problem(data, 17); !wrong.empty()) {
            return reject(CC_BAD_DATA_LENGTH, wrong);
        }
        append(answer.data, TEMPORARY_SESSION_ID);
        append(answer.data, CHALLENGE);
        return answer;
    }
    if (activate) {
        if (auto wrong = length_problem(data, 22); !wrong.empty()) {
            return reject(CC_BAD_DATA_LENGTH, wrong);
        }
        if (!std::equal(challenge_.begin(), challenge_.end(), data.begin() + 2)) {
            request.problem = "Activate Session without the challenge string";
            return std::nullopt;
        }
        if (data[0] != auth_type) {
            return reject(CC_INVALID_FIELD, "Activate Session for authentication type " +
                                                hex_byte(data[0]) + " sent as " +
                                                hex_byte(auth_type));
        }
        if (!(auth_type == AUTH_TYPE_MD5 ? offer_.md5 : offer_.straight)) {
            return reject(CC_INVALID_FIELD, "Activate Session for authentication type " +
                                                hex_byte(auth_type) + ", which is not offered");
        }
        if (data[1] > user_privilege_) {
            answer.completion_code = CC_ACTIVATE_PRIVILEGE_OVER_LIMIT;
            return answer;
        }
        if (!session_active_) {
            if (!slot_free()) {
                answer.completion_code = CC_NO_SESSION_SLOT;
                return answer;
            }
            ++sessions_held_;  // Activate Session again for the same challenge: the same session
        }
        session_active_ = true;
        session_closed_ = false;
        session_auth_type_ = auth_type;
        session_auth_code_ = auth_code();
        outbound_sequence_ = little_endian(&data[18], 4);
        answer.data = {auth_type};
        append(answer.data, SESSION_ID);
        put_little_endian(answer.data, granted_sequence_, 4);
        answer.data.push_back(PRIVILEGE_ADMINISTRATOR);
        return answer;
    }
    answer = serve_command(request, false);
    if (!sessionless) {
        answer.sequence = outbound_sequence_++;
    }
    return answer;
}

std::optional<std::uint8_t> FakeBmc::privilege_refusal(const Request& request) {
    const std::uint8_t command = request.command;
    if (request.netfn == NETFN_APP_REQUEST && command == CMD_SET_PRIVILEGE_LEVEL &&
        request.data.size() == 1 && request.data[0] > user_privilege_ &&
        request.data[0] <= PRIVILEGE_ADMINISTRATOR) {
        return CC_PRIVILEGE_OVER_LIMIT;
    }
    // Of the SEL's commands only the erase needs Operator; reading and reserving take User.
    if (request.netfn == NETFN_STORAGE_REQUEST && command == CMD_CLEAR_SEL &&
        session_privilege_ < PRIVILEGE_OPERATOR) {
        return CC_INSUFFICIENT_PRIVILEGE;
    }
    return std::nullopt;
}

FakeBmc::Answer FakeBmc::serve_command(Request& request, bool rmcp_plus) {
    const Bytes& data = request.data;
    Answer answer;
    const auto reject = [&](std::uint8_t code, std::string why) {
        request.problem = std::move(why);
        answer.completion_code = code;
        return answer;
    };
    const auto expect_length = [&](std::size_t length) { return length_problem(data, length); };
    add_scheduled_records(request.command);

    if (const std::optional<std::uint8_t> refusal = privilege_refusal(request)) {
        answer.completion_code = *refusal;
        return answer;
    }
    switch (request.netfn << 8 | request.command) {
        case NETFN_APP_REQUEST << 8 | CMD_GET_CHANNEL_AUTH_CAPABILITIES: {
            if (auto wrong = expect_length(2); !wrong.empty()) {
                return reject(CC_BAD_DATA_LENGTH, wrong);
            }
            const std::uint8_t channel = data[0] & 0x0F;
            if ((data[0] & 0x70) != 0 ||
                (channel != CHANNEL_THIS_ONE && channel != CHANNEL_NUMBER)) {
                return reject(CC_INVALID_FIELD, "channel byte " + hex_byte(data[0]));
            }
            const std::uint8_t privilege = data[1] & 0x0F;
            if ((data[1] & 0xF0) != 0 || privilege == 0 || privilege > PRIVILEGE_ADMINISTRATOR) {
                return reject(CC_INVALID_FIELD, "privilege level " + hex_byte(data[1]));
            }
            const bool extended = (data[0] & CAPABILITIES_EXTENDED) != 0;
            if (extended && offer_.refuse_extended_bit) {
                answer.completion_code = CC_INVALID_FIELD;  // a correct console may ask
                return answer;
            }
            std::uint8_t support = 0;
            if (extended && offer_.rmcp_plus) {
                support |= CAPABILITIES_EXTENDED;
            }
            if (offer_.md5) {
                support |= CAPABILITIES_MD5;
            }
            if (offer_.straight) {
                support |= CAPABILITIES_STRAIGHT;
            }
            std::uint8_t connections = 0;
            if (extended) {
                connections = CAPABILITIES_IPMI_V15;
                if (offer_.rmcp_plus) {
                    connections |= CAPABILITIES_IPMI_V20;
                }
            }
            // Channel, types, login status, connections, OEM ID (3), OEM auxiliary data.
            answer.data = {CHANNEL_NUMBER, support, CAPABILITIES_LOGIN_STATUS,
                           connections,    0x00,    0x00,
                           0x00,           0x00};
            return answer;
        }
        case NETFN_APP_REQUEST << 8 | CMD_GET_CHANNEL_CIPHER_SUITES: {
            if (auto wrong = expect_length(3); !wrong.empty()) {
                return reject(CC_BAD_DATA_LENGTH, wrong);
            }
            if (!offer_.rmcp_plus) {
                answer.completion_code = CC_INVALID_COMMAND;  // an IPMI v1.5 controller's answer
                return answer;
            }
            const std::uint8_t channel = data[0] & 0x0F;
            if ((data[0] & 0xF0) != 0 ||
                (channel != CHANNEL_THIS_ONE && channel != CHANNEL_NUMBER)) {
                return reject(CC_INVALID_FIELD, "channel byte " + hex_byte(data[0]));
            }
            if (data[1] != PAYLOAD_IPMI) {
                return reject(CC_INVALID_FIELD, "payload type " + hex_byte(data[1]));
            }
            if ((data[2] & CIPHER_SUITES_BY_SUITE) == 0) {
                return reject(CC_INVALID_FIELD,
                              "the list by algorithm, which this fake does not give");
            }
            // One record per suite offered: start of record, suite ID, then the authentication,
            // integrity and confidentiality algorithms, each tagged in its top two bits.
            Bytes records;
            for (const std::uint8_t suite : offer_.cipher_suites) {
                if (suite == 3) {
                    records.insert(records.end(), {0xC0, 0x03, 0x01, 0x41, 0x81});
                } else if (suite == 17) {
                    records.insert(records.end(), {0xC0, 0x11, 0x03, 0x44, 0x81});
                }
            }
            const std::size_t first =
                std::min<std::size_t>(records.size(), (data[2] & 0x3F) * CIPHER_SUITE_LIST_SLICE);
            const std::size_t count = std::min(records.size() - first, CIPHER_SUITE_LIST_SLICE);
            answer.data = {CHANNEL_NUMBER};
            answer.data.insert(answer.data.end(), records.begin() + first,
                               records.begin() + first + count);
            return answer;
        }
        case NETFN_APP_REQUEST << 8 | CMD_SET_PRIVILEGE_LEVEL:
            if (auto wrong = expect_length(1); !wrong.empty()) {
                return reject(CC_BAD_DATA_LENGTH, wrong);
            }
            if (data[0] == 0 || data[0] > PRIVILEGE_ADMINISTRATOR) {
                return reject(CC_INVALID_FIELD, "privilege level " + hex_byte(data[0]));
            }
            answer.data = {data[0]};
            session_privilege_ = data[0];
            return answer;
        case NETFN_APP_REQUEST << 8 | CMD_GET_SESSION_INFO:
            if (auto wrong = expect_length(1); !wrong.empty()) {
                return reject(CC_BAD_DATA_LENGTH, wrong);
            }
            // Handle, slots, sessions active, user ID, privilege, channel.
            answer.data = {0x01, 0x04, 0x01, 0x02, PRIVILEGE_ADMINISTRATOR, 0x01};
            return answer;
        case NETFN_APP_REQUEST << 8 | CMD_CLOSE_SESSION: {
            if (auto wrong = expect_length(4); !wrong.empty()) {
                return reject(CC_BAD_DATA_LENGTH, wrong);
            }
            const std::array<std::uint8_t, 4>& own = rmcp_plus ? SESSION_ID : session_id_;
            if (!std::equal(own.begin(), own.end(), data.begin())) {
                return reject(CC_INVALID_SESSION_ID, "Close Session for another session");
            }
            // Whatever comes after it is outside any session; the keys stay for this answer and
            // for a repeat of the request.
            if (rmcp_plus) {
                rmcp_.stage = RmcpPlus::CLOSED;
            } else {
                session_active_ = false;
                session_closed_ = true;
            }
            --sessions_held_;
            return answer;
        }
        case NETFN_STORAGE_REQUEST << 8 | CMD_GET_SEL_INFO:
            if (auto wrong = expect_length(0); !wrong.empty()) {
                return reject(CC_BAD_DATA_LENGTH, wrong);
            }
            answer.data = {SEL_VERSION};
            put_little_endian(answer.data, static_cast<std::uint32_t>(sel_.size()), 2);
            put_little_endian(answer.data, SEL_FREE_BYTES, 2);
            put_little_endian(answer.data, last_addition_, 4);
            put_little_endian(answer.data, last_erase_, 4);
            answer.data.push_back(SEL_RESERVE_SUPPORTED);
            return answer;
        case NETFN_STORAGE_REQUEST << 8 | CMD_RESERVE_SEL:
            if (auto wrong = expect_length(0); !wrong.empty()) {
                return reject(CC_BAD_DATA_LENGTH, wrong);
            }
            last_reservation_ = static_cast<std::uint16_t>(last_reservation_ + 1);
            if (last_reservation_ == 0) {
                last_reservation_ = 1;  // 0000h never names a reservation
            }
            reservation_cancelled_ = false;
            put_little_endian(answer.data, last_reservation_, 2);
            return answer;
        case NETFN_STORAGE_REQUEST << 8 | CMD_GET_SEL_ENTRY: {
            if (auto wrong = expect_length(6); !wrong.empty()) {
                return reject(CC_BAD_DATA_LENGTH, wrong);
            }
            const std::uint16_t wanted = static_cast<std::uint16_t>(little_endian(&data[2], 2));
            const auto entry = wanted == 0
                                   ? sel_.begin()
                                   : std::find_if(sel_.begin(), sel_.end(), [&](const SelEntry& e) {
                                         return e.record_id == wanted;
                                     });
            if (entry == sel_.end()) {
                answer.completion_code = CC_NOT_PRESENT;
                return answer;
            }
            const std::size_t offset = data[4];
            const std::size_t count =
                data[5] == 0xFF ? RECORD_SIZE - std::min(offset, RECORD_SIZE) : data[5];
            if (offset >= RECORD_SIZE || offset + count > RECORD_SIZE) {
                answer.completion_code = CC_CANNOT_RETURN_BYTES;
                return answer;
            }
            put_little_endian(answer.data, entry->next_record_id, 2);
            answer.data.insert(answer.data.end(), entry->record.begin() + offset,
                               entry->record.begin() + offset + count);
            return answer;
        }
        case NETFN_STORAGE_REQUEST << 8 | CMD_CLEAR_SEL: {
            if (auto wrong = expect_length(6); !wrong.empty()) {
                return reject(CC_BAD_DATA_LENGTH, wrong);
            }
            if (data[2] != 'C' || data[3] != 'L' || data[4] != 'R') {
                return reject(CC_INVALID_FIELD, "Clear SEL without the letters CLR");
            }
            if (data[5] != ERASE_INITIATE && data[5] != ERASE_STATUS) {
                return reject(CC_INVALID_FIELD, "Clear SEL action " + hex_byte(data[5]));
            }
            if (last_reservation_ == 0 || reservation_cancelled_ ||
                little_endian(&data[0], 2) != last_reservation_) {
                answer.completion_code = CC_RESERVATION_CANCELLED;
                return answer;
            }
            if (data[5] == ERASE_INITIATE && !erasing_) {
                erasing_ = true;
                in_progress_left_ = in_progress_polls_;
            }
            if (erasing_ && in_progress_left_ > 0) {
                --in_progress_left_;
                answer.data = {ERASE_IN_PROGRESS};
                return answer;
            }
            if (erasing_) {
                erasing_ = false;
                sel_.clear();
                last_erase_ = ++sel_clock_;
            }
            answer.data = {ERASE_COMPLETED};
            return answer;
        }
        case NETFN_STORAGE_REQUEST << 8 | CMD_GET_SDR_REPOSITORY_INFO:
        case NETFN_STORAGE_REQUEST << 8 | CMD_RESERVE_SDR_REPOSITORY:
        case NETFN_STORAGE_REQUEST << 8 | CMD_GET_SDR:
            return serve_sdr_command(request);
        default:
            answer.completion_code = CC_INVALID_COMMAND;
            return answer;
    }
}

FakeBmc::Answer FakeBmc::serve_sdr_command(Request& request) {
    const Bytes& data = request.data;
    Answer answer;
    if (!sdr_) {
        answer.completion_code = CC_INVALID_COMMAND;
        return answer;
    }
    const auto reject = [&](std::uint8_t code, std::string why) {
        request.problem = std::move(why);
        answer.completion_code = code;
        return answer;
    };
    const auto& records = sdr_->records;
    switch (request.command) {
        case CMD_GET_SDR_REPOSITORY_INFO:
            if (auto wrong = length_problem(data, 0); !wrong.empty()) {
                return reject(CC_BAD_DATA_LENGTH, wrong);
            }
            // SDR version 51h, record count, free space, the two time stamps, operations.
            answer.data = {0x51};
            put_little_endian(answer.data, records.size(), 2);
            put_little_endian(answer.data, 0x1000, 2);
            put_little_endian(answer.data, sdr_->last_addition, 4);
            put_little_endian(answer.data, sdr_->last_erase, 4);
            answer.data.push_back(0x02);  // Reserve SDR Repository supported
            return answer;
        case CMD_RESERVE_SDR_REPOSITORY:
            if (auto wrong = length_problem(data, 0); !wrong.empty()) {
                return reject(CC_BAD_DATA_LENGTH, wrong);
            }
            last_sdr_reservation_ = static_cast<std::uint16_t>(last_sdr_reservation_ + 1);
            if (last_sdr_reservation_ == 0) {
                last_sdr_reservation_ = 1;
            }
            put_little_endian(answer.data, last_sdr_reservation_, 2);
            return answer;
        default: {  // Get SDR
            if (auto wrong = length_problem(data, 6); !wrong.empty()) {
                return reject(CC_BAD_DATA_LENGTH, wrong);
            }
            const std::size_t wanted = little_endian(&data[2], 2);
            const std::size_t index = wanted == 0 ? 0 : wanted - 1;
            if (index >= records.size()) {
                answer.completion_code = CC_NOT_PRESENT;
                return answer;
            }
            const std::size_t offset = data[4];
            if (offset != 0 && (last_sdr_reservation_ == 0 ||
                                little_endian(&data[0], 2) != last_sdr_reservation_)) {
                answer.completion_code = CC_RESERVATION_CANCELLED;
                return answer;
            }
            const Bytes& record = records[index];
            const std::size_t count =
                data[5] == 0xFF ? record.size() - std::min(offset, record.size()) : data[5];
            if (offset + count > record.size()) {
                return reject(CC_INVALID_FIELD, "Get SDR past the record's end");
            }
            if (count > sdr_->max_read) {
                answer.completion_code = CC_CANNOT_RETURN_BYTES;
                return answer;
            }
            put_little_endian(answer.data, index + 1 == records.size() ? 0xFFFF : index + 2, 2);
            answer.data.insert(answer.data.end(), record.begin() + static_cast<long>(offset),
                               record.begin() + static_cast<long>(offset + count));
            return answer;
        }
    }
}

}  // namespace tovrin::testing
