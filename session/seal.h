// How a session's request frame becomes a datagram and a datagram becomes a reply: as built for
// straight password, with the MD5 authentication code for IPMI v1.5 MD5, wrapped, encrypted and
// integrity-protected for IPMI v2.0 RMCP+. Chosen once at logon; everything above it reads replies
// in the same positions whichever it is.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/lan_frame.h"
#include "protocol/rmcp_plus.h"
#include "protocol/sequence_window.h"

namespace tovrin {

enum class SealKind { STRAIGHT_PASSWORD, MD5, RMCP_PLUS };

struct Seal {
    SealKind kind = SealKind::STRAIGHT_PASSWORD;
    std::uint8_t password[CREDENTIAL_FIELD_SIZE] = {};  // MD5's key, as 16 bytes
    // Set once the BMC has opened the session; from then on a reply must belong to it.
    bool session_open = false;
    std::uint32_t session_id = 0;  // the BMC's ID of the session, which Close Session names
    SequenceWindow inbound{IPMI_V15_SEQUENCE_WINDOW};  // the sequence numbers of MD5 replies
    RmcpPlusSession rmcp_plus;
    WireDatagram wrapped;  // the last RMCP+ datagram sealed
};

// From now on only replies of the session `session_id` are taken: for straight password those
// that carry its ID; for MD5 those that also carry the MD5 type, a code that verifies and a
// sequence number not taken before; RMCP+ checks its own in unwrap_ipmi_message.
void seal_session_opened(Seal& seal, std::uint32_t session_id);

// Makes the datagram for the frame's first `length` bytes; `bytes` and `out_length` then name it
// (the frame itself, or the seal's own buffer). False when it cannot be made.
bool seal_request(Seal& seal, RequestFrame& frame, std::size_t length, const std::uint8_t*& bytes,
                  std::size_t& out_length);

// Opens the datagram in `reply` in place. False when it is to be dropped, as a stranger's datagram
// is: another session's or no session's, an authentication or integrity code that does not verify,
// a sequence number taken before, a malformed wrapper.
bool open_reply(Seal& seal, ReplyBuffer& reply);

}  // namespace tovrin
