#include "protocol/lan_frame.h"

#include "protocol/ipmi_commands.h"

namespace tovrin {

namespace {

// The netFn/LUN byte: netFn in the upper six bits, LUN 0.
constexpr std::uint8_t NETFN_APP = NETFN_APP_REQUEST << 2;
constexpr std::uint8_t NETFN_STORAGE = NETFN_STORAGE_REQUEST << 2;

// The authenticated layout's message header (bytes 29-35); the header checksum is the constant
// that netFn 18h or 28h with rsSA 20h always gives.
void put_message_header(RequestFrame& frame, std::uint8_t message_length, std::uint8_t netfn,
                        std::uint8_t command) {
    frame.bytes[29] = message_length;
    frame.bytes[30] = 0x20;
    frame.bytes[31] = netfn;
    frame.bytes[32] = netfn == NETFN_APP ? 0xC8 : 0xB8;
    frame.bytes[33] = 0x21;
    frame.bytes[34] = 0x00;
    frame.bytes[35] = command;
}

// Where the message starts: the authenticated layout's at byte 30, the plain one's at 14.
constexpr int SESSION_MESSAGE_POSITION = 30;
constexpr int SESSION_ID_POSITION = 9;
constexpr int ACTIVATED_SESSION_ID_POSITION = 38;
constexpr int PLAIN_MESSAGE_POSITION = 14;

// The trailing checksum covers the message from rqAddr (message + 3) to the byte before it.
std::size_t put_trailing_checksum(RequestFrame& frame, std::size_t length, int message) {
    const int last = static_cast<int>(length) - 1;
    frame.bytes[last] = ipmi_checksum(frame.bytes.data(), message + 3, last - 1);
    return length;
}

int request_message_position(const RequestFrame& frame) {
    return frame.bytes[4] == AUTH_TYPE_NONE ? PLAIN_MESSAGE_POSITION : SESSION_MESSAGE_POSITION;
}

std::size_t finish_session_request(RequestFrame& frame, std::size_t length) {
    return put_trailing_checksum(frame, length, SESSION_MESSAGE_POSITION);
}

}  // namespace

std::uint32_t read_u32_le(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void write_u32_le(std::uint8_t* bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::uint8_t ipmi_checksum(const std::uint8_t* bytes, int first, int last) {
    std::uint8_t sum = 0;
    for (int i = first; i <= last; ++i) {
        sum = static_cast<std::uint8_t>(sum + bytes[i]);
    }
    return static_cast<std::uint8_t>(0x100 - sum);
}

int reply_shift(const ReplyBuffer& reply) {
    return reply.bytes[4] != 0 ? 16 : 0;
}

bool reply_holds(const ReplyBuffer& reply, int position) {
    return position >= 0 && static_cast<std::size_t>(position) < reply.length;
}

int completion_code_position(const ReplyBuffer& reply) {
    return 20 + reply_shift(reply);
}

int message_length_position(const ReplyBuffer& reply) {
    return 13 + reply_shift(reply);
}

int trailing_checksum_position(const ReplyBuffer& reply) {
    const int length_position = message_length_position(reply);
    return length_position + reply.bytes[length_position];
}

bool check_reply(const ReplyBuffer& reply, CheckMode mode) {
    if (!reply_holds(reply, 4)) {
        return false;
    }
    const int b = message_length_position(reply);
    const bool code_holds = reply_holds(reply, b + 7) && reply.bytes[b + 7] == 0x00;
    bool sum_holds = false;
    if (reply_holds(reply, b)) {
        const int message_length = reply.bytes[b];
        // The message runs from b + 1 to b + L; it must reach the completion code (b + 7) and a
        // trailing checksum after it.
        if (message_length >= 8 && reply_holds(reply, b + message_length)) {
            sum_holds = ipmi_checksum(reply.bytes.data(), b + 1, b + message_length - 1) ==
                        reply.bytes[b + message_length];
        }
    }
    switch (mode) {
        case CHECK_FULL:
            return sum_holds && code_holds;
        case CHECK_SUM:
            return sum_holds;
        case CHECK_CODE:
            return code_holds;
    }
    return false;
}

void put_session_sequence(RequestFrame& frame, std::uint32_t sequence) {
    write_u32_le(&frame.bytes[5], sequence);
}

std::uint8_t request_netfn(const RequestFrame& frame) {
    return frame.bytes[request_message_position(frame) + 1] >> 2;
}

std::uint8_t request_command(const RequestFrame& frame) {
    return frame.bytes[request_message_position(frame) + 5];
}

bool answers_request(const ReplyBuffer& reply, const RequestFrame& frame) {
    if (!reply_holds(reply, 4)) {
        return false;
    }
    const int k = reply_shift(reply);
    if (!reply_holds(reply, 19 + k)) {
        return false;
    }
    const int reply_netfn = reply.bytes[15 + k] >> 2;
    return reply_netfn == request_netfn(frame) + 1 && reply.bytes[19 + k] == request_command(frame);
}

std::uint8_t reply_rq_seq(const ReplyBuffer& reply) {
    return reply.bytes[18 + reply_shift(reply)] >> 2;
}

void restamp_request(RequestFrame& frame, std::size_t length, std::uint8_t rq_seq) {
    const int message = request_message_position(frame);
    frame.bytes[message + 4] = static_cast<std::uint8_t>(rq_seq << 2);  // rqLUN 0
    put_trailing_checksum(frame, length, message);
}

bool activated_session_id(const ReplyBuffer& activate_reply, std::uint32_t& session_id) {
    if (!reply_holds(activate_reply, ACTIVATED_SESSION_ID_POSITION + 3)) {
        return false;
    }
    session_id = read_u32_le(&activate_reply.bytes[ACTIVATED_SESSION_ID_POSITION]);
    return true;
}

std::uint32_t frame_session_id(const RequestFrame& frame) {
    return read_u32_le(&frame.bytes[SESSION_ID_POSITION]);
}

void put_session_id(RequestFrame& frame, std::uint32_t session_id) {
    write_u32_le(&frame.bytes[SESSION_ID_POSITION], session_id);
}

std::uint32_t granted_sequence(const ReplyBuffer& activate_reply) {
    return read_u32_le(&activate_reply.bytes[42]);
}

std::size_t start_plain_request(RequestFrame& frame, std::uint8_t command,
                                std::size_t data_length) {
    auto& b = frame.bytes;
    b[0] = 0x06;
    b[1] = 0x00;
    b[2] = 0xFF;
    b[3] = 0x07;
    for (int i = 4; i <= 12; ++i) {
        b[i] = 0x00;  // no authentication, sequence number 0, session ID 0
    }
    b[13] = static_cast<std::uint8_t>(7 + data_length);
    b[14] = 0x20;
    b[15] = NETFN_APP;
    b[16] = ipmi_checksum(b.data(), 14, 15);
    b[17] = 0x21;
    b[18] = 0x00;
    b[19] = command;
    return 21 + data_length;
}

std::size_t finish_plain_request(RequestFrame& frame, std::size_t length) {
    return put_trailing_checksum(frame, length, PLAIN_MESSAGE_POSITION);
}

std::size_t build_get_session_challenge(RequestFrame& frame, const char (&user_name)[17],
                                        std::uint8_t auth_type) {
    const std::size_t length =
        start_plain_request(frame, CMD_GET_SESSION_CHALLENGE, 1 + CREDENTIAL_FIELD_SIZE);
    frame.bytes[20] = auth_type;
    for (std::size_t i = 0; i < CREDENTIAL_FIELD_SIZE; ++i) {
        frame.bytes[21 + i] = static_cast<std::uint8_t>(user_name[i]);
    }
    return finish_plain_request(frame, length);
}

std::size_t build_activate_session(RequestFrame& frame, const ReplyBuffer& challenge_reply,
                                   const char (&password)[17], std::uint8_t auth_type,
                                   std::uint8_t privilege) {
    auto& b = frame.bytes;
    b[4] = auth_type;
    for (int i = 0; i < 4; ++i) {
        b[9 + i] = challenge_reply.bytes[21 + i];  // temporary session ID, as it stands
    }
    for (std::size_t i = 0; i < CREDENTIAL_FIELD_SIZE; ++i) {
        b[13 + i] = static_cast<std::uint8_t>(password[i]);
    }
    // MD5's code takes this field's place when the request is sealed.
    put_message_header(frame, 0x1D, NETFN_APP, CMD_ACTIVATE_SESSION);
    b[36] = auth_type;
    b[37] = privilege;
    for (int i = 0; i < 16; ++i) {
        b[38 + i] = challenge_reply.bytes[25 + i];
    }
    b[54] = 0x01;  // initial outbound sequence number 1
    b[55] = 0x00;
    b[56] = 0x00;
    b[57] = 0x00;
    return finish_session_request(frame, ACTIVATE_SESSION_LENGTH);
}

std::size_t build_set_privilege_level(RequestFrame& frame, const ReplyBuffer& activate_reply,
                                      std::uint32_t sequence) {
    put_session_id(frame, read_u32_le(&activate_reply.bytes[ACTIVATED_SESSION_ID_POSITION]));
    return build_set_privilege_level(frame, sequence);
}

void start_session_frame(RequestFrame& frame, std::uint8_t auth_type, std::uint32_t session_id) {
    auto& b = frame.bytes;
    b[0] = 0x06;
    b[1] = 0x00;
    b[2] = 0xFF;
    b[3] = 0x07;
    b[4] = auth_type;
    put_session_sequence(frame, 0);
    write_u32_le(&b[9], session_id);
    for (std::size_t i = 0; i < CREDENTIAL_FIELD_SIZE; ++i) {
        b[13 + i] = 0x00;
    }
}

std::size_t build_set_privilege_level(RequestFrame& frame, std::uint32_t sequence,
                                      std::uint8_t privilege) {
    put_session_sequence(frame, sequence);
    put_message_header(frame, 0x08, NETFN_APP, CMD_SET_PRIVILEGE_LEVEL);
    frame.bytes[36] = privilege;
    return finish_session_request(frame, SET_PRIVILEGE_LEVEL_LENGTH);
}

std::size_t build_get_session_info(RequestFrame& frame, std::uint32_t sequence) {
    put_session_sequence(frame, sequence);
    put_message_header(frame, 0x08, NETFN_APP, CMD_GET_SESSION_INFO);
    frame.bytes[36] = 0x00;  // the session carrying the request
    return finish_session_request(frame, GET_SESSION_INFO_LENGTH);
}

namespace {

// A Storage request of no data: the message is its header and checksum alone.
std::size_t build_bare_storage_request(RequestFrame& frame, std::uint32_t sequence,
                                       std::uint8_t command, std::size_t length) {
    put_session_sequence(frame, sequence);
    put_message_header(frame, 0x07, NETFN_STORAGE, command);
    return finish_session_request(frame, length);
}

}  // namespace

std::size_t build_get_sel_info(RequestFrame& frame, std::uint32_t sequence) {
    return build_bare_storage_request(frame, sequence, CMD_GET_SEL_INFO, GET_SEL_INFO_LENGTH);
}

std::size_t build_reserve_sel(RequestFrame& frame, std::uint32_t sequence) {
    return build_bare_storage_request(frame, sequence, CMD_RESERVE_SEL, RESERVE_SEL_LENGTH);
}

std::size_t build_get_sel_entry(RequestFrame& frame, std::uint32_t sequence,
                                std::uint8_t record_id_low, std::uint8_t record_id_high) {
    put_session_sequence(frame, sequence);
    put_message_header(frame, 0x0D, NETFN_STORAGE, CMD_GET_SEL_ENTRY);
    frame.bytes[36] = 0x00;  // no reservation
    frame.bytes[37] = 0x00;
    frame.bytes[38] = record_id_low;
    frame.bytes[39] = record_id_high;
    frame.bytes[40] = 0x00;  // from the record's first byte
    frame.bytes[41] = 0xFF;  // the whole record
    return finish_session_request(frame, GET_SEL_ENTRY_LENGTH);
}

namespace {

std::size_t build_clear_sel(RequestFrame& frame, std::uint32_t sequence, std::uint8_t action) {
    put_session_sequence(frame, sequence);
    put_message_header(frame, 0x0D, NETFN_STORAGE, CMD_CLEAR_SEL);
    frame.bytes[38] = 'C';
    frame.bytes[39] = 'L';
    frame.bytes[40] = 'R';
    frame.bytes[41] = action;
    return finish_session_request(frame, CLEAR_SEL_LENGTH);
}

}  // namespace

std::size_t build_clear_sel_initiate(RequestFrame& frame, std::uint32_t sequence,
                                     std::uint8_t reservation_low, std::uint8_t reservation_high) {
    frame.bytes[36] = reservation_low;
    frame.bytes[37] = reservation_high;
    return build_clear_sel(frame, sequence, 0xAA);
}

std::size_t build_clear_sel_status(RequestFrame& frame, std::uint32_t sequence) {
    return build_clear_sel(frame, sequence, 0x00);
}

std::size_t build_close_session(RequestFrame& frame, std::uint32_t sequence,
                                std::uint32_t session_id) {
    put_session_sequence(frame, sequence);
    put_message_header(frame, 0x0B, NETFN_APP, CMD_CLOSE_SESSION);
    write_u32_le(&frame.bytes[36], session_id);
    return finish_session_request(frame, CLOSE_SESSION_LENGTH);
}

std::size_t build_get_sdr_repository_info(RequestFrame& frame, std::uint32_t sequence) {
    return build_bare_storage_request(frame, sequence, CMD_GET_SDR_REPOSITORY_INFO,
                                      GET_SDR_REPOSITORY_INFO_LENGTH);
}

std::size_t build_reserve_sdr_repository(RequestFrame& frame, std::uint32_t sequence) {
    return build_bare_storage_request(frame, sequence, CMD_RESERVE_SDR_REPOSITORY,
                                      RESERVE_SDR_REPOSITORY_LENGTH);
}

std::size_t build_get_sdr(RequestFrame& frame, std::uint32_t sequence, std::uint16_t reservation,
                          std::uint16_t record_id, std::uint8_t offset, std::uint8_t count) {
    put_session_sequence(frame, sequence);
    put_message_header(frame, 0x0D, NETFN_STORAGE, CMD_GET_SDR);
    frame.bytes[36] = static_cast<std::uint8_t>(reservation & 0xFF);
    frame.bytes[37] = static_cast<std::uint8_t>(reservation >> 8);
    frame.bytes[38] = static_cast<std::uint8_t>(record_id & 0xFF);
    frame.bytes[39] = static_cast<std::uint8_t>(record_id >> 8);
    frame.bytes[40] = offset;
    frame.bytes[41] = count;
    return finish_session_request(frame, GET_SDR_LENGTH);
}

}  // namespace tovrin
