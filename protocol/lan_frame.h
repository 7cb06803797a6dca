// IPMI v1.5 LAN frames: the one request buffer a worker builds every request in, the reply buffer
// every datagram lands in, the checksums, the reply checks and one builder per request we send.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "protocol/ipmi_commands.h"

namespace tovrin {

constexpr std::size_t REQUEST_FRAME_CAPACITY = 59;  // Activate Session, the longest request
constexpr std::size_t REPLY_BUFFER_CAPACITY = 1024;
constexpr std::size_t CREDENTIAL_FIELD_SIZE = 16;  // user name and password travel as 16 bytes

// Frame lengths of the requests.
constexpr std::size_t GET_SESSION_CHALLENGE_LENGTH = 38;
constexpr std::size_t ACTIVATE_SESSION_LENGTH = 59;
constexpr std::size_t SET_PRIVILEGE_LEVEL_LENGTH = 38;
constexpr std::size_t GET_SESSION_INFO_LENGTH = 38;
constexpr std::size_t GET_SEL_INFO_LENGTH = 37;
constexpr std::size_t RESERVE_SEL_LENGTH = 37;
constexpr std::size_t GET_SEL_ENTRY_LENGTH = 43;
constexpr std::size_t CLEAR_SEL_LENGTH = 43;
constexpr std::size_t CLOSE_SESSION_LENGTH = 41;
constexpr std::size_t GET_SDR_REPOSITORY_INFO_LENGTH = 37;
constexpr std::size_t RESERVE_SDR_REPOSITORY_LENGTH = 37;
constexpr std::size_t GET_SDR_LENGTH = 43;

// Never cleared: each request rewrites only its own bytes and the rest carry over from earlier
// requests. What carries over on purpose is the session header written at logon (authentication
// type, session ID, and for straight password the password), which travels with every later
// request.
struct RequestFrame {
    std::array<std::uint8_t, REQUEST_FRAME_CAPACITY> bytes{};
};

// Each datagram is copied in from byte 0; `length` is how many bytes the last one held. Bytes past
// it are left from earlier datagrams and are never read as data.
struct ReplyBuffer {
    std::array<std::uint8_t, REPLY_BUFFER_CAPACITY> bytes{};
    std::size_t length = 0;
};

enum CheckMode { CHECK_FULL = 0, CHECK_SUM = 1, CHECK_CODE = 2 };

// The four bytes of a 32-bit number, least significant first, as IPMI lays sequence numbers and
// session IDs on the wire.
std::uint32_t read_u32_le(const std::uint8_t* bytes);
void write_u32_le(std::uint8_t* bytes, std::uint32_t value);

// Two's complement of the 8-bit sum of bytes[first..last]; 0 for an empty range.
std::uint8_t ipmi_checksum(const std::uint8_t* bytes, int first, int last);

// 16 when the reply carries an authentication code (byte 4 non-zero), else 0.
int reply_shift(const ReplyBuffer& reply);

// True when the datagram holds byte `position`.
bool reply_holds(const ReplyBuffer& reply, int position);

// Position of the message length byte (13 + shift).
int message_length_position(const ReplyBuffer& reply);

// The sum test holds only for a message that lies wholly inside the datagram and is at least
// 8 bytes long; the code test only when the completion code lies inside the datagram.
bool check_reply(const ReplyBuffer& reply, CheckMode mode);

// Position of the completion code (20 + shift); the response data start right after it.
int completion_code_position(const ReplyBuffer& reply);

// Position of the trailing checksum, where the response data end, as the message length gives it;
// for a reply that passed check_reply's sum test.
int trailing_checksum_position(const ReplyBuffer& reply);

// The network function and command of the request the frame holds.
std::uint8_t request_netfn(const RequestFrame& frame);
std::uint8_t request_command(const RequestFrame& frame);

// Writes the session sequence number of the session header (bytes 5-8).
void put_session_sequence(RequestFrame& frame, std::uint32_t sequence);

// True when the reply is a response to the request in `frame`: response netFn (request netFn + 1)
// and the same command byte.
bool answers_request(const ReplyBuffer& reply, const RequestFrame& frame);

// The requester's sequence number (rqSeq, 6 bits) that a reply echoes; for a reply that
// answers_request took.
std::uint8_t reply_rq_seq(const ReplyBuffer& reply);

constexpr std::uint8_t RQ_SEQ_LIMIT = 64;  // rqSeq takes 0 to 63

// Gives the frame's first `length` bytes, a request built by one of the builders below, another
// rqSeq, and its trailing checksum anew.
void restamp_request(RequestFrame& frame, std::size_t length, std::uint8_t rq_seq);

// Logon replies are read at fixed positions: the challenge reply's temporary session ID (21-24)
// and challenge (25-40), the Activate Session reply's session ID (38-41) and the sequence number
// the controller wants next (42-45). A shorter datagram does not hold them.
constexpr std::size_t CHALLENGE_REPLY_MIN_LENGTH = 41;
constexpr std::size_t ACTIVATE_REPLY_MIN_LENGTH = 46;
std::uint32_t granted_sequence(const ReplyBuffer& activate_reply);
// The session ID an Activate Session reply hands out; false when the datagram ends before it.
bool activated_session_id(const ReplyBuffer& activate_reply, std::uint32_t& session_id);

// The session ID the frame's session header carries (bytes 9-12), and a new one for it.
std::uint32_t frame_session_id(const RequestFrame& frame);
void put_session_id(RequestFrame& frame, std::uint32_t session_id);

// Requests outside any session (plain layout, App netFn): the start writes bytes 0-19 for
// `command` with `data_length` data bytes from byte 20 and returns the frame length; the caller
// writes the data, then the finish writes the trailing checksum and returns the length again.
std::size_t start_plain_request(RequestFrame& frame, std::uint8_t command, std::size_t data_length);
std::size_t finish_plain_request(RequestFrame& frame, std::size_t length);

// Builders. Each writes exactly the bytes its request owns, trailing checksum last, and returns
// the frame length to send.
// `auth_type` is the IPMI v1.5 authentication the session is to use: straight password or MD5;
// `privilege` the session's privilege level (Activate Session asks for it as the maximum).
std::size_t build_get_session_challenge(RequestFrame& frame, const char (&user_name)[17],
                                        std::uint8_t auth_type = AUTH_TYPE_STRAIGHT_PASSWORD);
std::size_t build_activate_session(RequestFrame& frame, const ReplyBuffer& challenge_reply,
                                   const char (&password)[17],
                                   std::uint8_t auth_type = AUTH_TYPE_STRAIGHT_PASSWORD,
                                   std::uint8_t privilege = PRIVILEGE_ADMINISTRATOR);
std::size_t build_set_privilege_level(RequestFrame& frame, const ReplyBuffer& activate_reply,
                                      std::uint32_t sequence);
// For a session opened without Activate Session (RMCP+): the frame's session header takes the
// authentication type and the session ID (least significant byte first); the authentication code
// field is zeroed. Every request after it is built in the authenticated layout.
void start_session_frame(RequestFrame& frame, std::uint8_t auth_type, std::uint32_t session_id);
// Keeps the session ID the frame carries.
std::size_t build_set_privilege_level(RequestFrame& frame, std::uint32_t sequence,
                                      std::uint8_t privilege = PRIVILEGE_ADMINISTRATOR);
std::size_t build_get_session_info(RequestFrame& frame, std::uint32_t sequence);
std::size_t build_get_sel_info(RequestFrame& frame, std::uint32_t sequence);
std::size_t build_reserve_sel(RequestFrame& frame, std::uint32_t sequence);
std::size_t build_get_sel_entry(RequestFrame& frame, std::uint32_t sequence,
                                std::uint8_t record_id_low, std::uint8_t record_id_high);
std::size_t build_clear_sel_initiate(RequestFrame& frame, std::uint32_t sequence,
                                     std::uint8_t reservation_low, std::uint8_t reservation_high);
// A status poll keeps the reservation ID that the initiating request wrote.
std::size_t build_clear_sel_status(RequestFrame& frame, std::uint32_t sequence);
std::size_t build_close_session(RequestFrame& frame, std::uint32_t sequence,
                                std::uint32_t session_id);
std::size_t build_get_sdr_repository_info(RequestFrame& frame, std::uint32_t sequence);
std::size_t build_reserve_sdr_repository(RequestFrame& frame, std::uint32_t sequence);
// `count` bytes of the record from `offset`; FFh reads the whole record.
std::size_t build_get_sdr(RequestFrame& frame, std::uint32_t sequence, std::uint16_t reservation,
                          std::uint16_t record_id, std::uint8_t offset, std::uint8_t count);

}  // namespace tovrin
