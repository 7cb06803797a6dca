// How a session's request frame becomes a datagram and a datagram becomes a reply: as built for
// straight password, with the MD5 authentication code for IPMI v1.5 MD5, wrapped, encrypted and
// integrity-protected for IPMI v2.0 RMCP+. Chosen once at logon; everything above it reads replies
// in the same positions whichever it is.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/lan_frame.h"
#include "protocol/rmcp_plus.h"

namespace tovrin {

enum class SealKind { STRAIGHT_PASSWORD, MD5, RMCP_PLUS };

struct Seal {
    SealKind kind = SealKind::STRAIGHT_PASSWORD;
    std::uint8_t password[CREDENTIAL_FIELD_SIZE] = {};  // MD5's key, as 16 bytes
    RmcpPlusSession rmcp_plus;
    WireDatagram wrapped;  // the last RMCP+ datagram sealed
};

// Makes the datagram for the frame's first `length` bytes; `bytes` and `out_length` then name it
// (the frame itself, or the seal's own buffer). False when it cannot be made.
bool seal_request(Seal& seal, RequestFrame& frame, std::size_t length, const std::uint8_t*& bytes,
                  std::size_t& out_length);

// Opens the datagram in `reply` in place. False when it is to be dropped, as a stranger's datagram
// is: an authentication or integrity code that does not verify, a stale sequence number, a
// malformed wrapper.
bool open_reply(Seal& seal, ReplyBuffer& reply);

}  // namespace tovrin
